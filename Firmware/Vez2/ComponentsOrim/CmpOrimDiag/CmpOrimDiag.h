#pragma once
// The diagnosis component: a member of the device component family that
// drives no device. It makes no driver instance and no object; its own
// interface answers under 0x2022, not its class id. Each acknowledgement
// of diagnosis messages posts its DiagQuit event in the acknowledging
// task, so that other components can react to it.

#include "CmpOrimDevice.h"

#define CMPID_CmpOrimDiag 0x10032020
#define CLASSID_CCmpOrimDiag 0x2020
#define ITFID_ICmpOrimDiag 0x2022

// The DiagQuit event of provider CLASSID_CCmpOrimDiag, posted with
// parameter id 1, version 1 and an EVTPARAM_CmpOrimDiag_DiagQuit.
#define EVT_CmpOrimDiag_DiagQuit 0x10001
#define EVTPARAMID_CmpOrimDiag_DiagQuit 1
#define EVTVERSION_CmpOrimDiag_DiagQuit 1

// Carries no data: its sender sets nothing and no receiver reads it.
struct EVTPARAM_CmpOrimDiag_DiagQuit {};

// The own interface: the family's two operations, and the DiagQuit
// event's operations, which need no object.
struct ICmpOrimDiag : public ICmpOrimDevice {
  // The event manager's result; 0 without event manager.
  static RTS_RESULT IRegisterDiagQuitCallback(ICmpEventCallback* pICallback, void* pUserParameter);
  static RTS_RESULT IUnRegisterDiagQuitCallback(ICmpEventCallback* pICallback);
  // Posts the event, one acknowledgement at a time: the post's result; 0
  // when there is no event manager; -1 when nothing was posted because
  // the turn did not come or the calling task already holds it.
  static RTS_RESULT ICallDiagQuitCallback(EVTPARAM_CmpOrimDiag_DiagQuit* pParam);
};

CMP_ORIM_DEVICE_ROW(Diag, "", CmpOrimDeviceNoFactory(), CLASSID_CCmpOrimDiag, 0, 118,
                    (.ulItfId = ITFID_ICmpOrimDiag, .bNoObject = true, .pfnAfterHook = &AfterHook,
                     .pfnResetStatics = &ResetStatics),
                    using OwnItf = ICmpOrimDiag;
                    static RTS_RESULT AfterHook(RTS_UI32 ulHook, RTS_UINTPTR ulParam1, RTS_UINTPTR ulParam2);
                    static void ResetStatics();)
