#include "PciSMBusPiix4.h"

#include <cstdio>

#include "GlobalDebug.h"

namespace {

#define SMBUSPIIX4_ENTRY()                                                                                   \
  do {                                                                                                       \
    if (CL_GlobalDebug::m_bGlobalDebug)                                                                      \
      CL_GlobalDebug::Insert(CL_PciSMBus::kDebugComponent, CL_PciSMBusPiix4::kDebugModule, 5, __LINE__,    \
                             "ENTRY %s\n", __PRETTY_FUNCTION__);                                             \
  } while (0)

}  // namespace

CL_PciSMBusPiix4::CL_PciSMBusPiix4() { SMBUSPIIX4_ENTRY(); }

CL_PciSMBusPiix4::~CL_PciSMBusPiix4() { SMBUSPIIX4_ENTRY(); }

INT32 CL_PciSMBusPiix4::InitMember() {
  SMBUSPIIX4_ENTRY();
  m_lBaseAddressReg = 0x90;
  m_lHostConfigReg = 0xD2;
  return 0;
}

INT32 SMBusPiix4DeviceShow(INT32 lVendorId, INT32 lDeviceId, INT32 lIndex) {
  CL_PciSMBusPiix4 o;
  return SMBusDeviceShow(o, lVendorId, lDeviceId, lIndex);
}

INT32 SmbPortReadsShow(UINT8 ucPort) {
  CL_PciSMBusPiix4 o;
  if (!SMBusInitShown(o)) return 0;
  printf("****************** SMBus - PortReads *********************\n");
  return SMBusShellGuard([&] { return o.ShowPortReads(ucPort); });
}
