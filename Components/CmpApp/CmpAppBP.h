#pragma once
// The debugger of IEC applications: breakpoints patched into the machine
// code of an application (a call of the CPU handling's breakpoint
// handler in place of a few code bytes, which are kept to be put back),
// flow points whose monitored values are captured once per cycle of one
// task, the debug handler that halts, steps and continues a task, the
// call-stack walk, and the debugging services of group 18.
//
// A breakpoint position is {area, offset}; every position taken from a
// request is checked against the area's size before anything is patched.

#include "CmpApp.h"
#include "CmpBinTagUtil.h"
#include "CmpItf.h"

#define CMPID_CmpAppBP 115
#define CLASSID_CCmpAppBP 85
#define ITFID_ICmpAppBP 88
#define CMP_VERSION_CmpAppBP 0x03040300
#define APPBP_COMPONENT_NAME "CmpAppBP"
// Records the breakpoint and flow pools may take from the heap beyond their
// own room, all clients together: a setting, so that no client can take
// the memory the others and the firmware need.
#define APPBP_SETTINGS_SECTION "CmpAppBP"
#define APPBP_KEY_MAX_GROWN "Breakpoints.MaxGrownRecords"
#define APPBP_MAX_GROWN_DEFAULT 4096

#define APPBP_SRV_GROUP 18
#define APPBP_SRV_SET_BP 19
#define APPBP_SRV_DELETE_BP 21
#define APPBP_SRV_READ_CALLSTACK 22
#define APPBP_SRV_SET_NEXT_STATEMENT 25
#define APPBP_SRV_SINGLE_CYCLE 34
#define APPBP_SRV_DEFINE_FLOW 50
#define APPBP_SRV_READ_FLOW_VALUES 51

// Breakpoint kinds.
#define BP_NORMAL 1
#define BP_TEMPORARY 2
#define BP_STEP 3
#define BP_FLOW 4

// Hit-count conditions.
#define BP_CONDITION_NONE 0
#define BP_CONDITION_EQUAL 1
#define BP_CONDITION_MULTIPLE 2
#define BP_CONDITION_GREATER_EQUAL 3

#define BP_MAX_CODE 8
#define BP_STATIC_RECORDS 20
#define BP_STATIC_FLOWPOINTS 20
#define BP_FLOW_BUFFER_SIZE 10000
#define BP_FLOW_BUFFER_POOL_LEN 80092
#define BP_DEBUG_LOOP_BUSY 35  // the scheduler's answer to a debug enter

// Operation of class 2 that the component manager may have disabled.
#define APP_OPERATION_SET_BREAKPOINT 6

#define EVT_CodePatch 0x00010001
#define EVTPARAMID_CmpAppBP_CodePatch 1
#define EVTVERSION_CmpAppBP_CodePatch 1

typedef struct {
  RTS_UI16 usHit;  // flow point: usPassed
  RTS_UI16 usArea;
  RTS_UI32 ulOffset;
  RTS_UI32 ulNextOffset1;
  RTS_UI32 ulNextOffset2;
  RTS_UI32 ulType;
  RTS_UI32 ulSessionId;
  Ptr32<APPLICATION> pApp;
  RTS_UI32 ulCodeSize;
  RTS_UI32 ulHitCount;     // flow point: address of its monitoring tags
  RTS_I32 lHitCountValue;  // flow point: length of those tags
  RTS_UI16 usCondition;
  RTS_UI16 usInstanceArea;
  RTS_UI32 ulInstanceOffset;
  RTS_UI32 ulInstanceFrameOffset;
  RTS_UI32 ulTaskMask;
  RTS_UI8 abyBreakpointCode[BP_MAX_CODE];
  RTS_UI8 abySavedCode[BP_MAX_CODE];
} Breakpoint;
typedef Breakpoint Flowpoint;
static_assert(sizeof(Breakpoint) == 72, "breakpoint record");

typedef struct {
  RTS_UI32 ulCodeOffset;
  RTS_UI16 usCodeArea;
  RTS_UI32 ulInstanceOffset;
  RTS_UI16 usInstanceArea;
} CallstackEntry;

typedef struct {
  Ptr32<RTS_UI8> pbyDest;
  Ptr32<const RTS_UI8> pbySource;
  RTS_I32 iSize;
  RTS_I32 bBefore;
} EVTPARAM_CmpAppBP_CodePatch;
static_assert(sizeof(EVTPARAM_CmpAppBP_CodePatch) == 16, "code patch record");

// The interface, in slot order.
#define CMPAPPBP_API(X)                                                                          \
  X(RTS_RESULT, AppBPInit, (APPLICATION * pApp), (pApp))                                         \
  X(RTS_RESULT, AppBPExit, (APPLICATION * pApp), (pApp))                                         \
  X(RTS_UI32, AppDebugHandler, (RTS_UI32 ulCodeAddress, RTS_UI32 ulSP, RTS_UI32 ulBP),           \
    (ulCodeAddress, ulSP, ulBP))                                                                 \
  X(Breakpoint*, AppBPGetFirst, (APPLICATION * pApp, RTS_RESULT * pResult), (pApp, pResult))     \
  X(Breakpoint*, AppBPGetNext, (APPLICATION * pApp, Breakpoint * pBP, RTS_RESULT * pResult),     \
    (pApp, pBP, pResult))                                                                        \
  X(RTS_RESULT, AppBPSet,                                                                        \
    (APPLICATION * pApp, RTS_UI16 usArea, RTS_UI32 ulOffset, RTS_UI32 ulNextOffset1,             \
     RTS_UI32 ulNextOffset2, RTS_UI32 ulType, RTS_I32 iCodeSize, const RTS_UI8* pbyCode,         \
     RTS_UI32 ulSessionId, Breakpoint** ppBP),                                                   \
    (pApp, usArea, ulOffset, ulNextOffset1, ulNextOffset2, ulType, iCodeSize, pbyCode,           \
     ulSessionId, ppBP))                                                                         \
  X(RTS_RESULT, AppBPDelete, (APPLICATION * pApp, RTS_UI16 usArea, RTS_UI32 ulOffset, RTS_UI32 ulSessionId), \
    (pApp, usArea, ulOffset, ulSessionId))                                                       \
  X(RTS_RESULT, AppBPDeleteAll, (APPLICATION * pApp, RTS_UI32 ulSessionId), (pApp, ulSessionId)) \
  X(RTS_RESULT, AppBPLeave, (APPLICATION * pApp), (pApp))                                        \
  X(RTS_RESULT, AppBPStep, (APPLICATION * pApp), (pApp))                                         \
  X(RTS_RESULT, AppBPGetHitCount, (APPLICATION * pApp, RTS_UI32 * pulHitCount), (pApp, pulHitCount)) \
  X(RTS_RESULT, AppBPUpdate, (APPLICATION * pApp, RTS_UI32 ulMode), (pApp, ulMode))              \
  X(RTS_RESULT, AppBPGetFirstCallstackEntry,                                                     \
    (APPLICATION * pApp, RTS_UI32 * pulFrame, CallstackEntry * pEntry), (pApp, pulFrame, pEntry)) \
  X(RTS_RESULT, AppBPGetNextCallstackEntry,                                                      \
    (APPLICATION * pApp, RTS_UI32 * pulFrame, CallstackEntry * pEntry), (pApp, pulFrame, pEntry)) \
  X(RTS_RESULT, AppBPGetNextCallstackEntry2,                                                     \
    (APPLICATION * pApp, RTS_I32 iMode, RTS_UI32 * pulFrame, CallstackEntry * pEntry),           \
    (pApp, iMode, pulFrame, pEntry))                                                             \
  X(RTS_RESULT, AppBPServiceHandler2,                                                            \
    (RTS_HANDLE hContext, RTS_UI32 ulChannelId, HEADER_TAG * pHeader, PROTOCOL_DATA_UNIT pduRequest, \
     PROTOCOL_DATA_UNIT * pduReply),                                                             \
    (hContext, ulChannelId, pHeader, pduRequest, pduReply))

CMP_DECLARE_API(CMPAPPBP_API)
CMP_DECLARE_ITF(ICmpAppBP, CMPAPPBP_API)
CMP_DECLARE_ENTRY(CmpAppBP)

/* ---- not in the interface ---------------------------------------------- */

// The handler of group 18: answers the request itself.
RTS_RESULT AppBPServiceHandler(RTS_HANDLE hContext, RTS_UI32 ulChannelId, HEADER_TAG* pHeader,
                               PROTOCOL_DATA_UNIT pduRequest, PROTOCOL_DATA_UNIT pduReply);
RTS_RESULT AppBPDelete2(APPLICATION* pApp, Breakpoint* pBP);
RTS_RESULT AppPatchCode(RTS_UI8* pbyDest, const RTS_UI8* pbySource, RTS_I32 iSize);
RTS_RESULT AppBPCallHook(RTS_UI32 ulHook, RTS_UINTPTR ulParam1, RTS_UINTPTR ulParam2, int bReverse);

RTS_RESULT AppFlowSet(APPLICATION* pApp, RTS_UI16 usArea, RTS_UI32 ulOffset, RTS_UI32 ulNextOffset1,
                      RTS_UI32 ulNextOffset2, RTS_UI32 ulType, RTS_I32 iCodeSize, const RTS_UI8* pbyCode,
                      RTS_UI32 ulSessionId, Flowpoint** ppFlow);
RTS_RESULT AppFlowDeleteAll(APPLICATION* pApp);
Flowpoint* GetFlowByAreaOffset(APPLICATION* pApp, RTS_UI16 usArea, RTS_UI32 ulOffset, RTS_UI16 usInstanceArea,
                               RTS_UI32 ulInstanceOffset);
RTS_RESULT AppBPDeleteFlow(APPLICATION* pApp, RTS_UI16 usArea, RTS_UI32 ulOffset, RTS_UI32 ulSessionId);
RTS_RESULT AppDeleteAllFlowpointsFromBreakpoints(APPLICATION* pApp);
RTS_RESULT AppSetAllFlowpointsAsBreakpoints(APPLICATION* pApp);
// Slot callbacks of the flow task's cycle.
void AppFlowBeforeTask(RTS_HANDLE hTask);
void AppFlowAfterTask(RTS_HANDLE hTask);
// Reads (writer null: captures) the values of a flow point's monitoring
// tags; with a writer one tag 0x17 per value.
RTS_RESULT ReadFlowMonitoringValues(APPLICATION* pApp, BINTAGREADER* pReader, BINTAGWRITER* pWriter,
                                    RTS_UI16 usPassed);
