#pragma once
// The serial-port device components, the port and its IEC side: one row
// each on the device component template.

#include "CmpOrimDevice.h"

// The object factories; set by the module of the object's class.
struct CL_CmpOrimComNeighbours {
  static PF_CMP_ORIM_DEVICE_NEW m_pfnNewComCom;
  static PF_CMP_ORIM_DEVICE_NEW m_pfnNewComIec;
};

struct S_CmpOrimComRow : public S_CmpOrimDeviceRowDefaults {
  static constexpr CLASSID kClassId = 0x200B;
  static constexpr RTS_UI16 kModuleType = 0x8017;
  static constexpr const char* kName = "CmpOrimCom";
  static constexpr const char* kDriverName = "IoDrvOrimComCom";
  static constexpr int kDebugModule = 94;
  static constexpr E_CMP_ORIM_DEVICE_LAYOUT kLayout = E_CMP_ORIM_DEVICE_LAYOUT::COM;
  // The port needs nothing of the main component.
  static constexpr bool kImportOrim = false;
  static PF_CMP_ORIM_DEVICE_NEW& Factory() { return CL_CmpOrimComNeighbours::m_pfnNewComCom; }
};
struct S_CmpOrimComIecRow : public S_CmpOrimDeviceRowDefaults {
  static constexpr CLASSID kClassId = 0x200A;
  static constexpr RTS_UI16 kModuleType = 0x8018;
  static constexpr const char* kName = "CmpOrimComIec";
  static constexpr const char* kDriverName = "IoDrvOrimComIec";
  static constexpr int kDebugModule = 92;
  static constexpr E_CMP_ORIM_DEVICE_LAYOUT kLayout = E_CMP_ORIM_DEVICE_LAYOUT::COM;
  static PF_CMP_ORIM_DEVICE_NEW& Factory() { return CL_CmpOrimComNeighbours::m_pfnNewComIec; }
};

using ICmpOrimCom = ICmpOrimDeviceDiag;
using CCmpOrimCom = CCmpOrimDevice<S_CmpOrimComRow>;
using ICmpOrimComIec = ICmpOrimDeviceDiag;
using CCmpOrimComIec = CCmpOrimDevice<S_CmpOrimComIecRow>;

CMP_DECLARE_ENTRY(CmpOrimCom)
CMP_DECLARE_ENTRY(CmpOrimComIec)
