#include "SpiEepromType.h"

#include <cstdio>

#include "GlobalDebug.h"
#include "TimeOut.h"
#include "sysLib.h"
#include "taskLib.h"

namespace {

constexpr int kDebugComponent = 29;
constexpr int kDebugModule = 11;
constexpr int kPageAddressShift = 9;  // page x 512 + byte, either page size

const char* ManufacturerName(int32_t l) { return l == 0x1F ? "Atmel" : "?"; }
const char* DensityName(int32_t l) { return l == 4 ? "4MBit" : l == 5 ? "8MBit" : "?"; }

}  // namespace

CL_SpiEepromType::CL_SpiEepromType() {
  Init();
  unsigned char aucId[4] = {};
  unsigned char ucStatus = 0;
  ManufacturerDeviceRegisterRead(aucId);
  StatusRegisterRead(&ucStatus);
  m_lManufactureId = aucId[0];
  m_lFamilyCode = aucId[1] >> 5;
  m_lDensityCode = aucId[1] & 0x1F;
  m_lMLCCode = aucId[2] >> 5;
  m_lProductVersion = aucId[2] & 0x1F;
  m_lAdditionalByteCount = aucId[3];
  m_lStatusDensityCode = (ucStatus >> 2) & 0x0F;
  m_uiNumberOfPages = m_lDensityCode == 4 ? 2048 : m_lDensityCode == 5 ? 4096 : 0;
  m_lPageSize = (ucStatus & 0x01) != 0 ? 256 : 264;
  m_uiNumberOfBlocks = m_uiNumberOfPages / 8;
}

void CL_SpiEepromType::Begin(unsigned char ucOpcode) {
  m_pSpiBuffer->Flush();
  m_pSpiBuffer->PutData(ucOpcode);
  m_pSpi->InitReceiveDataArray(nullptr, 0);
}

void CL_SpiEepromType::PutAddress(int lAddress) {
  m_pSpiBuffer->PutData(static_cast<unsigned char>(lAddress >> 16));
  m_pSpiBuffer->PutData(static_cast<unsigned char>(lAddress >> 8));
  m_pSpiBuffer->PutData(static_cast<unsigned char>(lAddress));
}

void CL_SpiEepromType::Receive(unsigned char* pucTarget, int32_t lCount) {
  m_pSpi->InitReceiveDataArray(lCount > 0 ? pucTarget : nullptr, lCount > 0 ? lCount : 0);
}

void CL_SpiEepromType::DumpIfDebug() {
  if (CL_GlobalDebug::m_bGlobalDebug && CL_GlobalDebug::GetModuleLevel(kDebugComponent, kDebugModule) >= 8 &&
      (CL_GlobalDebug::GetModuleMask(kDebugComponent, kDebugModule) & 1u) == 0)
    m_pSpiBuffer->Show();
}

void CL_SpiEepromType::SendEEPROM_Command(unsigned char ucOpcode) {
  if (m_lInitialised == 0) return;
  Begin(ucOpcode);
  DumpIfDebug();
}

void CL_SpiEepromType::SendEEPROM_Command(unsigned char ucOpcode, unsigned char* pucTarget) {
  SendEEPROM_Command(ucOpcode, pucTarget, static_cast<unsigned char>(1));
}

void CL_SpiEepromType::SendEEPROM_Command(unsigned char ucOpcode, unsigned char* pucTarget, unsigned char ucCount) {
  if (m_lInitialised == 0) return;
  Begin(ucOpcode);
  Receive(pucTarget, ucCount);
  DumpIfDebug();
}

void CL_SpiEepromType::SendEEPROM_Command(unsigned char ucOpcode, int lAddress, int lCount) {
  if (m_lInitialised == 0) return;
  Begin(ucOpcode);
  PutAddress(lAddress);
  if (lCount >= 1)
    for (int i = 0; i < 4; ++i) m_pSpiBuffer->PutData(0x00);
  Receive(m_pucReadTarget, lCount);
  DumpIfDebug();
}

void CL_SpiEepromType::SendEEPROM_Command(unsigned char ucOpcode, int lAddress, short wCount) {
  if (m_lInitialised == 0) return;
  Begin(ucOpcode);
  PutAddress(lAddress);
  if (wCount >= 1)
    for (int i = 0; i < 4; ++i) m_pSpiBuffer->PutData(0x00);
  Receive(m_pucReadTarget, 2 * static_cast<int32_t>(wCount));
  DumpIfDebug();
}

void CL_SpiEepromType::SendEEPROM_Command(unsigned char ucOpcode, int lAddress, unsigned char* pucData, int lCount) {
  if (m_lInitialised == 0) return;
  Begin(ucOpcode);
  PutAddress(lAddress);
  for (int i = 0; pucData != nullptr && i < lCount; ++i) m_pSpiBuffer->PutData(pucData[i]);
  DumpIfDebug();
}

int32_t CL_SpiEepromType::ManufacturerDeviceRegisterRead(unsigned char* pucId) {
  SendEEPROM_Command(kCmdDeviceId, pucId, static_cast<unsigned char>(4));
  DataTransfer();
  return 0;
}

int32_t CL_SpiEepromType::StatusRegisterRead(unsigned char* pucStatus) {
  SendEEPROM_Command(kCmdStatus, pucStatus);
  DataTransfer();
  return 0;
}

int32_t CL_SpiEepromType::StatusRegisterReadRepeat(unsigned char* pucStatus, unsigned char ucCount) {
  SendEEPROM_Command(kCmdStatus, pucStatus, ucCount);
  DataTransfer();
  return 0;
}

// A negative length is refused like one beyond the page.
int32_t CL_SpiEepromType::TestAddress(int lOffset, int lLength) const {
  if (lLength > m_lPageSize || lLength < 0) return EEPROM_ERR_WRONG_SIZE;
  const int lMask = m_lPageSize == 256 ? 255 : 511;
  if ((lOffset & lMask) + lLength > m_lPageSize) return EEPROM_ERR_WRONG_ADDR_SIZE;
  return 0;
}

int32_t CL_SpiEepromType::ReadEEPROM(unsigned int uiPage, unsigned int uiOffset, unsigned char* pucData,
                                     int lLength) {
  const int32_t r = TestAddress(static_cast<int>(uiOffset), lLength);
  if (r != 0) return r;
  return ReadEEPROM(static_cast<int>((uiPage << kPageAddressShift) + uiOffset), pucData, lLength);
}

int32_t CL_SpiEepromType::ReadEEPROM(int lAddress, unsigned char* pucData, int lLength) {
  const int32_t r = TestAddress(lAddress, lLength);
  if (r != 0) return r;
  m_pucReadTarget = pucData;
  SendEEPROM_Command(kCmdPageRead, lAddress, lLength);
  DataTransfer();
  m_pucReadTarget = nullptr;
  return 0;
}

int32_t CL_SpiEepromType::WriteEEPROM(unsigned int uiPage, unsigned int uiOffset, unsigned char* pucData, int lLength,
                                      int lPreserve) {
  const int32_t r = TestAddress(static_cast<int>(uiOffset), lLength);
  if (r != 0) return r;
  return WriteEEPROM(static_cast<int>((uiPage << kPageAddressShift) + uiOffset), pucData, lLength, lPreserve);
}

// The whole sequence holds the port: another driver's commands between
// them would change buffer 1 under this page.
int32_t CL_SpiEepromType::WriteEEPROM(int lAddress, unsigned char* pucData, int lLength, int lPreserve) {
  const int32_t r = TestAddress(lAddress, lLength);
  if (r != 0) return r;
  m_pucReadTarget = nullptr;
  m_pSpi->InitReceiveDataArray(nullptr, 0);
  const int lPage = lAddress & ~((1 << kPageAddressShift) - 1);
  CL_SpiPortLock lock;
  if (lPreserve != 0) {
    SendEEPROM_Command(kCmdPageToBuffer1, lPage, 0);
    DataTransfer();
    if (WaitReady() != 0) return -1;
  }
  SendEEPROM_Command(kCmdPageProgramBuffer1, lAddress, pucData, lLength);
  DataTransfer();
  if (WaitReady() != 0) return -1;
  if (lPreserve != 0) {
    SendEEPROM_Command(kCmdAutoRewriteBuffer1, lPage, 0);
    DataTransfer();
    if (WaitReady() != 0) return -1;
  }
  return 0;
}

int32_t CL_SpiEepromType::WaitReady() {
  CL_TimeOut timeOut(kWaitReadyUs);
  unsigned char ucStatus = 0;
  bool bExpired = false;
  for (;;) {
    StatusRegisterRead(&ucStatus);
    if ((ucStatus & kStatusReady) != 0) break;
    bExpired = timeOut.IsTimeOutExpired();
    if (bExpired) break;
  }
  if (CL_GlobalDebug::m_bGlobalDebug)
    CL_GlobalDebug::Insert(kDebugComponent, kDebugModule, 8, __LINE__, "TimeOut.GetTimeWaited() %d us\n",
                           static_cast<int>(timeOut.GetTimeWaited()));
  return bExpired ? -1 : 0;
}

int32_t CL_SpiEepromType::EraseAt(unsigned char ucOpcode, int lAddress) {
  CL_SpiPortLock lock;
  SendEEPROM_Command(ucOpcode, lAddress, 0);
  DataTransfer();
  const int lTicks = sysClkRateGet() / 40;
  taskDelay(lTicks > 0 ? lTicks : 1);
  return WaitReady();
}

int32_t CL_SpiEepromType::PageErase(unsigned short uwPage) {
  if (uwPage >= m_uiNumberOfPages) return EEPROM_ERR_WRONG_SIZE;
  return EraseAt(kCmdPageErase, static_cast<int>(uwPage) << kPageAddressShift);
}

int32_t CL_SpiEepromType::BlockErase(unsigned short uwBlock) {
  if (uwBlock >= m_uiNumberOfBlocks) return EEPROM_ERR_WRONG_SIZE;
  return EraseAt(kCmdBlockErase, static_cast<int>(uwBlock) * 4096);
}

void CL_SpiEepromType::Show() {
  unsigned char aucId[4] = {};
  unsigned char ucStatus = 0;
  const int32_t lId = ManufacturerDeviceRegisterRead(aucId);
  const int32_t lStatus = StatusRegisterRead(&ucStatus);
  printf("CL_SpiEepromType::Show\n");
  printf("  ManufacturerDeviceRegisterRead %d: %02X %02X %02X %02X\n", lId, aucId[0], aucId[1], aucId[2], aucId[3]);
  printf("  StatusRegisterRead %d: %02X\n", lStatus, ucStatus);
  printf("  m_uiNumberOfPages      = %u\n", m_uiNumberOfPages);
  printf("  m_uiNumberOfBlocks     = %u\n", m_uiNumberOfBlocks);
  printf("  m_lPageSize            = %d\n", m_lPageSize);
  printf("  m_lManufactureId       = 0x%02X (%s)\n", m_lManufactureId, ManufacturerName(m_lManufactureId));
  printf("  m_lFamilyCode          = %d\n", m_lFamilyCode);
  printf("  m_lDensityCode         = %d (%s)\n", m_lDensityCode, DensityName(m_lDensityCode));
  printf("  m_lMLCCode             = %d\n", m_lMLCCode);
  printf("  m_lProductVersion      = %d\n", m_lProductVersion);
  printf("  m_lAdditionalByteCount = %d\n", m_lAdditionalByteCount);
  printf("  m_lStatusDensityCode   = %d\n", m_lStatusDensityCode);
  fflush(stdout);
}
