#pragma once
// The device components of the incremental encoder inputs and outputs:
// one row each on the device component template.

#include "CmpOrimDevice.h"

// The object factories; set by the module of the object's class.
struct CL_CmpOrimIncNeighbours {
  static PF_CMP_ORIM_DEVICE_NEW m_pfnNewIncIn;
  static PF_CMP_ORIM_DEVICE_NEW m_pfnNewIncOut;
};

struct S_CmpOrimIncInRow : public S_CmpOrimDeviceRowDefaults {
  static constexpr CLASSID kClassId = 0x2025;
  static constexpr RTS_UI16 kModuleType = 0x8027;
  static constexpr const char* kName = "CmpOrimIncIn";
  static constexpr const char* kDriverName = "IoDrvOrimIncIn";
  static constexpr int kDebugModule = 124;
  static constexpr E_CMP_ORIM_BASE_RTP_CYCLE_CONFIG kCycleConfig = RTP_CYCLE_CONFIG_INCIN;
  static PF_CMP_ORIM_DEVICE_NEW& Factory() { return CL_CmpOrimIncNeighbours::m_pfnNewIncIn; }
};
struct S_CmpOrimIncOutRow : public S_CmpOrimDeviceRowDefaults {
  static constexpr CLASSID kClassId = 0x2028;
  static constexpr RTS_UI16 kModuleType = 0x8028;
  static constexpr const char* kName = "CmpOrimIncOut";
  static constexpr const char* kDriverName = "IoDrvOrimIncOut";
  static constexpr int kDebugModule = 127;
  static constexpr E_CMP_ORIM_BASE_RTP_CYCLE_CONFIG kCycleConfig = RTP_CYCLE_CONFIG_INCOUT;
  static PF_CMP_ORIM_DEVICE_NEW& Factory() { return CL_CmpOrimIncNeighbours::m_pfnNewIncOut; }
};

using ICmpOrimIncIn = ICmpOrimDevice;
using CCmpOrimIncIn = CCmpOrimDevice<S_CmpOrimIncInRow>;
using ICmpOrimIncOut = ICmpOrimDevice;
using CCmpOrimIncOut = CCmpOrimDevice<S_CmpOrimIncOutRow>;

CMP_DECLARE_ENTRY(CmpOrimIncIn)
CMP_DECLARE_ENTRY(CmpOrimIncOut)
