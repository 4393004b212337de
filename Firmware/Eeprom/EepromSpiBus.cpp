#include "EepromSpiBus.h"

#include <cstdio>
#include <new>

#include "GlobalDebug.h"
#include "SpiEepromType.h"

CL_EepromSpiBus::CL_EepromSpiBus() {
  m_pSpiEepromType = new (std::nothrow) CL_SpiEepromType();
  if (m_pSpiEepromType != nullptr && m_pSpiEepromType->m_uiNumberOfPages >= kReservedPages)
    m_ulConfigDataAddrBase = (m_pSpiEepromType->m_uiNumberOfPages - kReservedPages) * kPageAddressBytes;
}

CL_EepromSpiBus::~CL_EepromSpiBus() { delete m_pSpiEepromType; }

// In 64 bits: a huge word address must not wrap into the page.
bool CL_EepromSpiBus::InPage(uint32_t ulWord) const {
  if (m_pSpiEepromType == nullptr || m_pSpiEepromType->m_uiNumberOfPages < kReservedPages) return false;
  return 2 * static_cast<uint64_t>(ulWord) <= static_cast<uint64_t>(m_pSpiEepromType->m_lPageSize) - 1;
}

int32_t CL_EepromSpiBus::CheckAddress(uint32_t ulStart) {
  return InPage(ulStart) ? 0 : ERR_EEPROM_STARTADDRESS_INVALID;
}

int32_t CL_EepromSpiBus::CheckAddress(uint32_t ulStart, uint32_t ulEnd) {
  if (!InPage(ulStart)) return ERR_EEPROM_STARTADDRESS_INVALID;
  if (!InPage(ulEnd)) return ERR_EEPROM_ENDADDRESS_INVALID;
  return 0;
}

uint16_t CL_EepromSpiBus::ReadEepromWord(uint32_t ulAddress) {
  if (!InPage(ulAddress)) return 0;
  unsigned char auc[2] = {};
  m_pSpiEepromType->ReadEEPROM(static_cast<int>(m_ulConfigDataAddrBase + 2 * ulAddress), auc, 2);
  return static_cast<uint16_t>(auc[0] | auc[1] << 8);
}

int32_t CL_EepromSpiBus::WriteEepromWord(uint32_t ulAddress, uint16_t uwValue) {
  if (!InPage(ulAddress)) return ERR_EEPROM_STARTADDRESS_INVALID;
  unsigned char auc[2] = {static_cast<unsigned char>(uwValue), static_cast<unsigned char>(uwValue >> 8)};
  return m_pSpiEepromType->WriteEEPROM(static_cast<int>(m_ulConfigDataAddrBase + 2 * ulAddress), auc, 2, 1);
}

void CL_EepromSpiBus::Show() {
  printf("CL_EepromSpiBus::Show\n");
  printf("  m_pSpiEepromType           = %p\n", static_cast<void*>(m_pSpiEepromType));
  printf("  m_ulConfigDataAddrBase     = %u (page %u)\n", m_ulConfigDataAddrBase,
         m_ulConfigDataAddrBase / kPageAddressBytes);
  printf("  GetFirstReservedPageAddr() = %u\n", GetFirstReservedPageAddr());
  printf("----------------------------------------\n");
  fflush(stdout);
  if (m_pSpiEepromType != nullptr) m_pSpiEepromType->Show();
}

int ShowEepromSpiBus(void) {
  auto* p = new (std::nothrow) CL_EepromSpiBus();
  if (p == nullptr) return -1;
  p->Show();
  delete p;
  return 0;
}
