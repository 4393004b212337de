#pragma once
// The device components of the controller and of its on-board outputs:
// one row each on the device component template.

#include "CmpOrimDevice.h"

// The object factories; set by the module of the object's class.
struct CL_CmpOrimQuorvaneNeighbours {
  static PF_CMP_ORIM_DEVICE_NEW m_pfnNewQuorvaneMx03;
  static PF_CMP_ORIM_DEVICE_NEW m_pfnNewQuorvaneOut;
  // The group is built by its default constructor; the address handed
  // in is the one that constructor gives it.
  static PF_CMP_ORIM_DEVICE_NEW m_pfnNewQuorvaneOutGrp;
};

// The controller: one instance even without a controller connector, and
// never a second one.
struct S_CmpOrimQuorvaneRow : public S_CmpOrimDeviceRowDefaults {
  static constexpr CLASSID kClassId = 0x200D;
  static constexpr RTS_UI16 kModuleType = 0x1000;
  static constexpr const char* kName = "CmpOrimQuorvane";
  static constexpr const char* kDriverName = "IoDrvOrimQuorvaneMx03";
  static constexpr int kDebugModule = 98;
  static constexpr E_CMP_ORIM_DEVICE_LAYOUT kLayout = E_CMP_ORIM_DEVICE_LAYOUT::COM;
  static constexpr int kMaxInstances = 1;
  static PF_CMP_ORIM_DEVICE_NEW& Factory() { return CL_CmpOrimQuorvaneNeighbours::m_pfnNewQuorvaneMx03; }
};
struct S_CmpOrimQuorvaneOutRow : public S_CmpOrimDeviceRowDefaults {
  static constexpr CLASSID kClassId = 0x2004;
  static constexpr RTS_UI16 kModuleType = 0x8040;
  static constexpr const char* kName = "CmpOrimQuorvaneOut";
  static constexpr const char* kDriverName = "IoDrvOrimQuorvaneOut";
  static constexpr int kDebugModule = 89;
  static constexpr int kDebugSubmodule = 3;
  static constexpr E_CMP_ORIM_DEVICE_LAYOUT kLayout = E_CMP_ORIM_DEVICE_LAYOUT::COM;
  static PF_CMP_ORIM_DEVICE_NEW& Factory() { return CL_CmpOrimQuorvaneNeighbours::m_pfnNewQuorvaneOut; }
};
// The board has one output group: every instance's object sits at its
// one address, whatever the instance index.
struct S_CmpOrimQuorvaneOutGrpRow : public S_CmpOrimDeviceRowDefaults {
  static constexpr CLASSID kClassId = 0x2003;
  static constexpr RTS_UI16 kModuleType = 0x803E;
  static constexpr const char* kName = "CmpOrimQuorvaneOutGrp";
  static constexpr const char* kDriverName = "IoDrvOrimQuorvaneOutGrp";
  static constexpr int kDebugModule = 89;
  static constexpr int kDebugSubmodule = 2;
  static constexpr E_CMP_ORIM_DEVICE_LAYOUT kLayout = E_CMP_ORIM_DEVICE_LAYOUT::COM;
  static constexpr int32_t kLogAdr = 0x3E010000;
  static S_LogicalAddress Address(int iId);
  static PF_CMP_ORIM_DEVICE_NEW& Factory() { return CL_CmpOrimQuorvaneNeighbours::m_pfnNewQuorvaneOutGrp; }
};

using ICmpOrimQuorvane = ICmpOrimDeviceDiag;
using CCmpOrimQuorvane = CCmpOrimDevice<S_CmpOrimQuorvaneRow>;
using ICmpOrimQuorvaneOut = ICmpOrimDeviceDiag;
using CCmpOrimQuorvaneOut = CCmpOrimDevice<S_CmpOrimQuorvaneOutRow>;
using ICmpOrimQuorvaneOutGrp = ICmpOrimDeviceDiag;
using CCmpOrimQuorvaneOutGrp = CCmpOrimDevice<S_CmpOrimQuorvaneOutGrpRow>;

CMP_DECLARE_ENTRY(CmpOrimQuorvane)
CMP_DECLARE_ENTRY(CmpOrimQuorvaneOut)
CMP_DECLARE_ENTRY(CmpOrimQuorvaneOutGrp)
