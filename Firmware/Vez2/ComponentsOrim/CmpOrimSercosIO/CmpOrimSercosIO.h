#pragma once
// The device components of the I/O modules reached over Sercos: one row
// each on the device component template.

#include "CmpOrimDevice.h"

// The object factories; set by the module of the object's class.
struct CL_CmpOrimSercosIONeighbours {
  static PF_CMP_ORIM_DEVICE_NEW m_pfnNewSercosIOMIn;
  static PF_CMP_ORIM_DEVICE_NEW m_pfnNewSercosIOTvr48;
};

struct S_CmpOrimSercosIOMInRow : public S_CmpOrimDeviceRowDefaults {
  static constexpr CLASSID kClassId = 0x201F;
  static constexpr RTS_UI16 kModuleType = 0x8093;
  static constexpr const char* kName = "CmpOrimSercosIOMIn";
  static constexpr const char* kDriverName = "IoDrvOrimSercosIOMIn";
  static constexpr int kDebugModule = 116;
  static constexpr E_CMP_ORIM_BASE_RTP_CYCLE_CONFIG kCycleConfig = RTP_CYCLE_CONFIG_IOMIN;
  static PF_CMP_ORIM_DEVICE_NEW& Factory() { return CL_CmpOrimSercosIONeighbours::m_pfnNewSercosIOMIn; }
};
struct S_CmpOrimSercosIOTvr48Row : public S_CmpOrimDeviceRowDefaults {
  static constexpr CLASSID kClassId = 0x2019;
  static constexpr RTS_UI16 kModuleType = 0x808D;
  static constexpr const char* kName = "CmpOrimSercosIOTvr48";
  static constexpr const char* kDriverName = "IoDrvOrimSercosIOTvr48";
  static constexpr int kDebugModule = 110;
  static constexpr E_CMP_ORIM_BASE_RTP_CYCLE_CONFIG kCycleConfig = RTP_CYCLE_CONFIG_RTREAD;
  static PF_CMP_ORIM_DEVICE_NEW& Factory() { return CL_CmpOrimSercosIONeighbours::m_pfnNewSercosIOTvr48; }
};

using ICmpOrimSercosIOMIn = ICmpOrimDevice;
using CCmpOrimSercosIOMIn = CCmpOrimDevice<S_CmpOrimSercosIOMInRow>;
using ICmpOrimSercosIOTvr48 = ICmpOrimDevice;
using CCmpOrimSercosIOTvr48 = CCmpOrimDevice<S_CmpOrimSercosIOTvr48Row>;

CMP_DECLARE_ENTRY(CmpOrimSercosIOMIn)
CMP_DECLARE_ENTRY(CmpOrimSercosIOTvr48)
