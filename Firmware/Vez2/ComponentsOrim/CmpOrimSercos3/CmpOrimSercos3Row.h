#pragma once
// The Sercos III master's component as a row of the device component
// template: the master per 0x8086 connector, the phase event created at
// CH_INIT2, the master-library hooks exported by name, and the diagnosis
// flag the master's application sets on the master's connectors.

#include "CmpOrimDevice.h"
#include "CmpOrimSercos3.h"

struct CmpOrimSercos3Row : public S_CmpOrimDeviceRowDefaults {
  static constexpr CLASSID kClassId = CLASSID_CCmpOrimSercos3;
  static constexpr RTS_UI16 kModuleType = 0x8086;
  static constexpr const char* kName = "CmpOrimSercos3";
  static constexpr const char* kDriverName = "IoDrvOrimSercos3";
  static constexpr int kDebugModule = 95;
  static constexpr E_CMP_ORIM_DEVICE_LAYOUT kLayout = E_CMP_ORIM_DEVICE_LAYOUT::COM;
  using OwnItf = ICmpOrimSercos3;

  // The phase event, created at CH_INIT2 and kept for the runtime's life;
  // null while it does not exist (also when its creation failed).
  static RTS_HANDLE s_hEventConnectSlaves;

  static PF_CMP_ORIM_DEVICE_NEW& Factory();
  static RTS_RESULT AfterHook(RTS_UI32 ulHook, RTS_UINTPTR ulParam1, RTS_UINTPTR ulParam2);
  static RTS_RESULT ExportFunctions(PF_REGISTER_API2 pfRegisterAPI2);
  static RTS_RESULT SetResetDeviceDiagState(IoDrvInfo* pInfo, RTS_UI32 ulState, bool bSet);
  static void ResetStatics();
};

using CCmpOrimSercos3 = CCmpOrimDevice<CmpOrimSercos3Row>;
