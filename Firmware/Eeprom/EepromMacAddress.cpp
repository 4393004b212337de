#include "EepromMacAddress.h"

#include <cstdio>
#include <cstring>

#include "Diag.h"
#include "GlobalDebug.h"
#include "crc32Lib.h"
#include "portIo.h"
#include "regAccess.h"

namespace {

constexpr int kDebugComponent = 29;
constexpr int kDebugModule = 6;
constexpr int kDebugLevel = 8;
constexpr int kImageCrcBytes = 126;

volatile void* At(uint32_t ulAddress) { return reinterpret_cast<volatile void*>(static_cast<uintptr_t>(ulAddress)); }

constexpr uint16_t kStDefaultImage[CL_EepromMacAddress::kWords] = {
    0x0981, 0x0002, 0, 0, 0x8000, 0x00E1, 0x8F11, 0x00C8, 0x00FF, 0x0400, 0, 0, 0, 0, 0, 0x0100,
    0x2774, 0x104A, 0x1216, 0x1113, 0xFFFF, 0, 0, 0x800C, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x75A9};

}  // namespace

CL_EepromMacAddress::CL_EepromMacAddress(uint32_t ulRegister, int32_t lHighestAddress, uint8_t ucChipSelect,
                                         uint8_t ucClock, uint8_t ucDataOut, uint8_t ucDataIn)
    : CL_EepromMicroWireBus(ulRegister, lHighestAddress, ucChipSelect, ucClock, ucDataOut, ucDataIn) {
  ClearAllData();
}

void CL_EepromMacAddress::ClearAllData() { memset(m_arrwData, 0, sizeof m_arrwData); }

int32_t CL_EepromMacAddress::LoadAllData() {
  int32_t r = 0;
  for (int i = 0; i < kWords; ++i) {
    short w = 0;
    r = Read(static_cast<uint32_t>(i), &w);
    if (r == 0) m_arrwData[i] = static_cast<uint16_t>(w);
  }
  return r;
}

int32_t CL_EepromMacAddress::SaveAllData() {
  int32_t lFirst = 0;
  for (int i = 0; i < kWords; ++i) {
    const int32_t r = Write(static_cast<uint32_t>(i), m_arrwData[i]);
    if (lFirst == 0) lFirst = r;
  }
  return lFirst;
}

void CL_EepromMacAddress::SetEthernetAddr(uint8_t uc0, uint8_t uc1, uint8_t uc2, uint8_t uc3, uint8_t uc4,
                                          uint8_t uc5) {
  m_arrwData[kAddressWord] = static_cast<uint16_t>(uc0 | uc1 << 8);
  m_arrwData[kAddressWord + 1] = static_cast<uint16_t>(uc2 | uc3 << 8);
  m_arrwData[kAddressWord + 2] = static_cast<uint16_t>(uc4 | uc5 << 8);
}

void CL_EepromMacAddress::SetEthernetAddrCheckSum(uint16_t uwCheckSum) { m_arrwData[kCheckSumWord] = uwCheckSum; }

int32_t CL_EepromMacAddress::WriteMacAddressToEeprom(uint8_t uc0, uint8_t uc1, uint8_t uc2, uint8_t uc3, uint8_t uc4,
                                                     uint8_t uc5) {
  SetDefaultData();
  SetEthernetAddr(uc0, uc1, uc2, uc3, uc4, uc5);
  SetEthernetAddrCheckSum(CalcEthernetAddrCheckSum());
  m_arrwData[kCrcWord] = CalcCrc();
  return SaveAllData();
}

uint8_t CL_EepromMacAddress::ImageByte(int lIndex) const {
  const uint16_t w = m_arrwData[lIndex / 2];
  return static_cast<uint8_t>(lIndex % 2 == 0 ? w & 0xFF : w >> 8);
}

uint16_t CL_EepromMacAddress::ImageAddressCheckSum() const {
  uint8_t auc[6];
  for (int i = 0; i < 6; ++i) auc[i] = ImageByte(2 * kAddressWord + i);
  return AddressCheckSum(auc);
}

uint16_t CL_EepromMacAddress::AddressCheckSum(const uint8_t* pucAddress) {
  uint8_t c = 0;
  for (int i = 0; i < 6; ++i) c = static_cast<uint8_t>(static_cast<uint8_t>(c << 1 | c >> 7) + pucAddress[i]);
  return c;
}

uint16_t CL_EepromMacAddress::ImageCrc(const uint16_t* pwImage) {
  uint8_t auc[kImageCrcBytes];
  for (int i = 0; i < kImageCrcBytes; ++i)
    auc[i] = static_cast<uint8_t>(i % 2 == 0 ? pwImage[i / 2] & 0xFF : pwImage[i / 2] >> 8);
  return static_cast<uint16_t>(~host::crc32Register(~0u, auc, sizeof auc) & 0xFFFF);
}

void CL_EepromMacAddress::ShowEepromMacAddress() {
  for (int i = 0; i < kWords; ++i) printf(" m_arrwData[%d]:0x%04X\n", i, m_arrwData[i]);
  printf("****************************************\n");
  printf("Ethernet Adresse: ");
  for (int i = 0; i < 6; ++i) printf(i == 0 ? "%02X" : ": %02X", ImageByte(2 * kAddressWord + i));
  printf("\nCalcCrc(): 0x%04X\n", CalcCrc());
  fflush(stdout);
}

int CL_EepromMacAddress::WriteMacAddress(uint8_t uc0, uint8_t uc1, uint8_t uc2, uint8_t uc3, uint8_t uc4,
                                         uint8_t uc5) {
  if (CL_GlobalDebug::GetGlobalDebug()) {
    CL_GlobalDebug::Insert(kDebugComponent, kDebugModule, kDebugLevel, __LINE__,
                           "MAC-Address to Program: %X:%X:%X:%X:%X:%X\n", uc0, uc1, uc2, uc3, uc4, uc5);
  }
  return 0;
}

// ---- the 32-bit memory register ----

CL_EepromSt::CL_EepromSt(uint32_t ulRegister, int32_t lHighestAddress, uint8_t ucChipSelect, uint8_t ucClock,
                         uint8_t ucDataOut, uint8_t ucDataIn)
    : CL_EepromMacAddress(ulRegister, lHighestAddress, ucChipSelect, ucClock, ucDataOut, ucDataIn) {}

void CL_EepromSt::WriteLines(uint32_t ulPattern) { regWrite32(At(m_pucEepromAddress), ulPattern | kFixedBits); }

uint32_t CL_EepromSt::ReadLines() { return regRead32(At(m_pucEepromAddress)) & 0xFF; }

void CL_EepromSt::SetDefaultData() { memcpy(m_arrwData, kStDefaultImage, sizeof m_arrwData); }

uint16_t CL_EepromSt::CalcEthernetAddrCheckSum() { return ImageAddressCheckSum(); }

uint16_t CL_EepromSt::CalcCrc() { return ImageCrc(m_arrwData); }

// ---- the I/O port ----

CL_EepromKel7Mac::CL_EepromKel7Mac(uint32_t ulPort, int32_t lHighestAddress, uint8_t ucChipSelect, uint8_t ucClock,
                                   uint8_t ucDataOut, uint8_t ucDataIn)
    : CL_EepromMacAddress(ulPort, lHighestAddress, ucChipSelect, ucClock, ucDataOut, ucDataIn) {
  EnableEepromToWrite();
}

void CL_EepromKel7Mac::WriteLines(uint32_t ulPattern) {
  sysOutByte(m_pucEepromAddress, static_cast<uint8_t>(ulPattern));
}

uint32_t CL_EepromKel7Mac::ReadLines() { return sysInByte(m_pucEepromAddress); }

void CL_EepromKel7Mac::Deselect() { sysOutByte(m_pucEepromAddress, 0); }

void CL_EepromKel7Mac::SetDIBit(uint8_t ucBit) {
  printf("CL_EepromKel7Mac::SetDIBit %u\n", ucBit != 0 ? 1u : 0u);
  CL_EepromMicroWireBus::SetDIBit(ucBit);
}

uint8_t CL_EepromKel7Mac::GetDOBit(uint8_t ucIndex) {
  const uint8_t uc = CL_EepromMicroWireBus::GetDOBit(ucIndex);
  printf("CL_EepromKel7Mac::GetDOBit %u: %u\n", ucIndex, uc);
  return uc;
}

uint16_t CL_EepromKel7Mac::CalcEthernetAddrCheckSum() { return ImageAddressCheckSum(); }

uint16_t CL_EepromKel7Mac::CalcCrc() { return ImageCrc(m_arrwData); }

void CL_EepromKel7Mac::EnableEepromToWrite() {
  if (!HasControlB()) return;
  const uint32_t ulPort = m_pucEepromAddress - kControlBOffset;
  sysOutByte(ulPort, static_cast<uint8_t>(sysInByte(ulPort) | kWriteEnableBit));
}

void CL_EepromKel7Mac::DisableEepromToWrite() {
  if (!HasControlB()) return;
  const uint32_t ulPort = m_pucEepromAddress - kControlBOffset;
  sysOutByte(ulPort, static_cast<uint8_t>(sysInByte(ulPort) & ~kWriteEnableBit));
}

int SetStEeprom(int l0, int l1, int l2, int l3, int l4, int l5) {
  const uint8_t auc[6] = {static_cast<uint8_t>(l0), static_cast<uint8_t>(l1), static_cast<uint8_t>(l2),
                          static_cast<uint8_t>(l3), static_cast<uint8_t>(l4), static_cast<uint8_t>(l5)};
  CL_GlobalDebug::SetGlobalDebug(true);
  for (int m = 0; m <= g_ucMAX_MODULE_ID; ++m)
    CL_GlobalDebug::SetModuleLevel(kDebugComponent, static_cast<unsigned char>(m), 255);
  CL_GlobalDebug::Insert(kDebugComponent, kDebugModule, kDebugLevel, __LINE__,
                         "Programmieren des EEPROM des ST_Ethernetcontrollers!\n");
  CL_GlobalDebug::Insert(kDebugComponent, kDebugModule, kDebugLevel, __LINE__, "0x%X 0x%X 0x%X 0x%X 0x%X 0x%X \n",
                         auc[0], auc[1], auc[2], auc[3], auc[4], auc[5]);
  const int r = CL_EepromMacAddress::WriteMacAddress(auc[0], auc[1], auc[2], auc[3], auc[4], auc[5]);
  CL_GlobalDebug::Insert(kDebugComponent, kDebugModule, kDebugLevel, __LINE__,
                         r == 0 ? "Program was successful. Result: %d\n" : "Program wasn't successful. Result: %d\n",
                         r);
  CL_GlobalDebug::SetGlobalDebug(false);
  return r;
}
