#pragma once
// The device components of the controller and of its on-board outputs:
// one row each on the device component template.

#include "CmpApp.h"
#include "CmpOrimDevice.h"

// The object factories; set by the module of the object's class.
struct CL_CmpOrimQuorvaneNeighbours {
  static PF_CMP_ORIM_DEVICE_NEW m_pfnNewQuorvaneMx03;
  // The controller object while the board's class is not in the image.
  static PF_CMP_ORIM_DEVICE_NEW m_pfnNewQuorvaneStandIn;
  static PF_CMP_ORIM_DEVICE_NEW m_pfnNewQuorvaneOut;
  // The group is built by its default constructor; the address handed
  // in is the one that constructor gives it.
  static PF_CMP_ORIM_DEVICE_NEW m_pfnNewQuorvaneOutGrp;
  // Legacy runtime layer: (re)creates its dynamic IEC data area; the
  // result is not used.
  static int32_t (*m_pfnVezDynIECDataCreate)();

  // The board class's factory once it is there, else the stand-in's.
  static PF_CMP_ORIM_DEVICE_NEW& ControllerFactory();
};

// The controller: one instance even without a controller connector, and
// never a second one. A module scan answers with the whole configuration;
// the end of the object start-up creates the dynamic IEC data area. Of the
// application manager's events it takes the one it knows.
CMP_ORIM_DEVICE_ROW(Quorvane, "IoDrvOrimQuorvaneMx03", CL_CmpOrimQuorvaneNeighbours::ControllerFactory(), 0x200D,
                    0x1000, 98,
                    (.eLayout = E_CMP_ORIM_DEVICE_LAYOUT::COM, .bSingleInstance = true,
                     .ulOwnProvider = CLASSID_CCmpApp, .pfnAfterEvent = &AfterEvent,
                     .pfnOwnEventSupported = &OwnEventSupported, .pfnAfterHook = &AfterHook,
                     .pfnScanModules = &ScanModules),
                    static bool OwnEventSupported(RTS_UI32 ulEvent);
                    static RTS_RESULT ScanModules(IoDrvInfo* pInfo, IoConfigConnector* pConnector,
                                                  IoConfigConnector** ppConnectorList, int* pnCount);
                    static bool AfterEvent(EventParam* pEventParam, IoDrvInfo* pInfo);
                    static RTS_RESULT AfterHook(RTS_UI32 ulHook, RTS_UINTPTR ulParam1, RTS_UINTPTR ulParam2);)
// The controller's component instance while it lives: cleared when the
// instance goes.
inline CCmpOrimQuorvane*& s_pCCmpOrimQuorvane = CL_CmpOrimDevice<CmpOrimQuorvaneRow>::s_pSingle;

// The outputs subscribe to no real-time event: their trace has no branch
// for one.
CMP_ORIM_DEVICE_ROW(QuorvaneOut, "IoDrvOrimQuorvaneOut", CL_CmpOrimQuorvaneNeighbours::m_pfnNewQuorvaneOut, 0x2004,
                    0x8040, 89,
                    (.lDebugSubmodule = 3, .eLayout = E_CMP_ORIM_DEVICE_LAYOUT::COM, .bTraceRtp = false,
                     .bTraceEventId = true))
// The board has one output group: every instance's object sits at its
// one address, whatever the instance index.
CMP_ORIM_DEVICE_ROW(QuorvaneOutGrp, "IoDrvOrimQuorvaneOutGrp", CL_CmpOrimQuorvaneNeighbours::m_pfnNewQuorvaneOutGrp,
                    0x2003, 0x803E, 89,
                    (.lDebugSubmodule = 2, .eLayout = E_CMP_ORIM_DEVICE_LAYOUT::COM, .bTraceRtp = false,
                     .pfnAddress = &Address),
                    static constexpr int32_t kLogAdr = 0x3E010000; static S_LogicalAddress Address(int iId);)

// Shell functions of the two output components. They only look up: an
// index or flags from the shell user that name no instance call nothing.
// The diagnosis pair returns the instance's result, 0 without instance.
extern "C" {
int SetCmpOrimQuorvaneOutDiagFlags(RTS_UI32 ulFlags);
int ResetCmpOrimQuorvaneOutDiagFlags(RTS_UI32 ulFlags);
int SetCmpOrimQuorvaneOutGrpDiagFlags(RTS_UI32 ulFlags);
int ResetCmpOrimQuorvaneOutGrpDiagFlags(RTS_UI32 ulFlags);
// Index 0 shows instance 0, 1, ... up to the first missing one.
int ShowCmpOrimQuorvaneOut(int iIndex);
int ShowCmpOrimQuorvaneOutGrp(void);
int CmpOrimQuorvaneOutDebugOn(void);
int CmpOrimQuorvaneOutDebugOff(void);
int CmpOrimQuorvaneOutGrpDebugOn(void);
int CmpOrimQuorvaneOutGrpDebugOff(void);
}
