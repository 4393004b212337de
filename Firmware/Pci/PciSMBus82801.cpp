#include "PciSMBus82801.h"

#include <cstdio>

#include "GlobalDebug.h"

CL_PciSMBus82801* g_pPciSMBus82801 = nullptr;

namespace {

#define SMBUS82801_ENTRY()                                                                                   \
  do {                                                                                                       \
    if (CL_GlobalDebug::m_bGlobalDebug)                                                                      \
      CL_GlobalDebug::Insert(CL_PciSMBus::kDebugComponent, CL_PciSMBus82801::kDebugModule, 5, __LINE__,    \
                             "ENTRY %s\n", __PRETTY_FUNCTION__);                                             \
  } while (0)

}  // namespace

CL_PciSMBus82801::CL_PciSMBus82801() {
  SMBUS82801_ENTRY();
  g_pPciSMBus82801 = this;
}

CL_PciSMBus82801::~CL_PciSMBus82801() {
  SMBUS82801_ENTRY();
  // A shell's object that goes must not stay named for a later test.
  if (g_pPciSMBus82801 == this) g_pPciSMBus82801 = nullptr;
}

INT32 CL_PciSMBus82801::InitMember() {
  SMBUS82801_ENTRY();
  m_lBaseAddressReg = 0x20;
  m_lHostConfigReg = 0x40;
  m_ucStatusMask = 0x1F;
  return 0;
}

UINT8 CL_PciSMBus82801::SMBusTestFrame(INT32 lCommand, INT32, INT8) {
  SMBUS82801_ENTRY();
  UINT8 ucByte = 0;
  if (lCommand == 0x30 || lCommand == 0x31 || (lCommand >= 0x37 && lCommand <= 0x48))
    ucByte = ReadByte(kMicroAddress, static_cast<UINT16>(lCommand));
  else if ((lCommand >= 0x32 && lCommand <= 0x36) || lCommand == 0x50)
    WriteByte(kMicroAddress, static_cast<UINT16>(lCommand), kMicroConfirmation);
  printf("ucByte = 0x%x\n", ucByte);
  return ucByte;
}

INT32 SMBus82801DeviceShow(INT32 lVendorId, INT32 lDeviceId, INT32 lIndex) {
  CL_PciSMBus82801 o;
  return SMBusDeviceShow(o, lVendorId, lDeviceId, lIndex);
}

INT32 SMBusTest(INT32 lCommand, INT32 lArg2, INT8 cArg3) {
  CL_PciSMBus82801* p = g_pPciSMBus82801;
  if (p == nullptr) {
    printf("g_pPciSMBus82801 ungueltig\n");
    return -1;
  }
  return SMBusShellGuard([&] { return static_cast<INT32>(p->SMBusTestFrame(lCommand, lArg2, cArg3)); });
}
