#pragma once
// The Sercos III master's component as a row of the device component
// template: the master per 0x8086 connector, the phase event created at
// CH_INIT2, the master-library hooks exported by name, and the diagnosis
// flag the master's application sets on the master's connectors.

#include "CmpOrimDevice.h"
#include "CmpOrimSercos3.h"

CMP_ORIM_DEVICE_ROW(Sercos3, "IoDrvOrimSercos3", MasterFactory(), CLASSID_CCmpOrimSercos3, 0x8086, 95,
                    (.eLayout = E_CMP_ORIM_DEVICE_LAYOUT::COM, .pfnAfterHook = &AfterHook,
                     .pfnSetResetDeviceDiagState = &SetResetDeviceDiagState,
                     .pfnExportFunctions = &ExportFunctions, .pfnResetStatics = &ResetStatics),
                    using OwnItf = ICmpOrimSercos3;
                    // The phase event, created at CH_INIT2 and kept for the runtime's life;
                    // null while it does not exist (also when its creation failed).
                    static RTS_HANDLE s_hEventConnectSlaves;
                    static PF_CMP_ORIM_DEVICE_NEW& MasterFactory();
                    static RTS_RESULT AfterHook(RTS_UI32 ulHook, RTS_UINTPTR ulParam1, RTS_UINTPTR ulParam2);
                    static RTS_RESULT ExportFunctions(PF_REGISTER_API2 pfRegisterAPI2);
                    static RTS_RESULT SetResetDeviceDiagState(IoDrvInfo* pInfo, RTS_UI32 ulState, bool bSet);
                    static void ResetStatics();)
