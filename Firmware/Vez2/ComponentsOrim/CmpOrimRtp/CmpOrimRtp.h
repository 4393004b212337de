#pragma once
// The real-time cycle component: owns one event of the event manager per
// step of the real-time cycle, which the motion task posts through the
// static operations below; its subscribers run in that task. Its own
// callback lets the trace manager sample the "SystemMotionTask" traces
// at the end of each cycle.

#include <cstdint>

#include "CmpEventMgr.h"
#include "CmpIoMgr.h"
#include "CmpItf.h"

#define CMPID_CmpOrimRtp 0x10032009
#define CLASSID_CCmpOrimRtp 0x2009
#define ITFID_ICmpOrimRtp 0x2009
#define CMP_VERSION_CmpOrimRtp 1
#define EVTVERSION_CmpOrimRtp 1

// The fourteen events: name, id, parameter id, whether a post waits for
// a handle (0: not posted). Listed in the order CH_INIT2 creates them:
// the event manager announces each creation to its subscribers.
#define CMPORIMRTP_EVENTS(X)                                  \
  X(IncOutCycle, 0x1000E, 1, false)                           \
  X(SyncModulCycle, 0x1000D, 1, false)                        \
  X(IncInCycle, 0x1000C, 1, false)                            \
  X(AxisCycle, 0x10001, 1, false)                             \
  X(RTDataReadCycle, 0x10002, 2, false)                       \
  X(RTDataWriteCycle, 0x10003, 3, false)                      \
  X(PEncCycle, 0x10004, 4, false)                             \
  X(TolbusPCCycle, 0x10005, 5, false)                         \
  X(VerifyRealtimeDataCycle, 0x10007, 1, false)               \
  X(WaitOnRealtimeDataReceiviedCycle, 0x10006, 1, false)      \
  X(IOMInCycle, 0x10009, 1, false)                            \
  X(TraceSystemMotionTask, 0x10008, 1, false)                 \
  X(IecAxisCycle, 0x1000A, 1, true)                           \
  X(SyncCycle, 0x1000B, 1, true)

#define CMPORIMRTP_EVT_ID_(Name, id, kind, wait) constexpr RTS_UI32 EVT_CmpOrimRtp_##Name = (id);
CMPORIMRTP_EVENTS(CMPORIMRTP_EVT_ID_)
#undef CMPORIMRTP_EVT_ID_

// The poster's record of each event: one word, the poster's own.
#define CMPORIMRTP_EVTPARAM_(Name, id, kind, wait)                       \
  typedef struct {                                                      \
    RTS_UI32 ulValue;                                                   \
  } EVTPARAM_CmpOrimRtp_##Name;                                         \
  static_assert(sizeof(EVTPARAM_CmpOrimRtp_##Name) == 4, "EVTPARAM_CmpOrimRtp_" #Name);
CMPORIMRTP_EVENTS(CMPORIMRTP_EVTPARAM_)
#undef CMPORIMRTP_EVTPARAM_

// The component's view; the register, remove and post operations need no
// object. The thirteen cycle events' names end in "CycleCallback" (their
// event names end in "Cycle"), the motion trace's in "Callback".
struct ICmpOrimRtp : public IBase {
  virtual void IShow() = 0;

#define CMPORIMRTP_STATIC_OPS_(Name, id, kind, wait)                                                    \
  static RTS_RESULT IRegister##Name##Callback(ICmpEventCallback* pICallback, void* pUserParameter);     \
  static RTS_RESULT IUnRegister##Name##Callback(ICmpEventCallback* pICallback);                         \
  static RTS_RESULT ICall##Name##Callback(EVTPARAM_CmpOrimRtp_##Name* pevtUserParameter);
  CMPORIMRTP_EVENTS(CMPORIMRTP_STATIC_OPS_)
#undef CMPORIMRTP_STATIC_OPS_
};

// The component's object: an I/O driver serving no connector, the event
// callback, and the maker's view.
class CCmpOrimRtp : public ICmpIoDrv, public ICmpEventCallback, public ICmpOrimRtp {
 public:
  CCmpOrimRtp() = default;
  ~CCmpOrimRtp() override;
  CCmpOrimRtp(const CCmpOrimRtp&) = delete;
  CCmpOrimRtp& operator=(const CCmpOrimRtp&) = delete;

  RTS_I32 AddRef(IBase* pIBase) override;
  RTS_I32 Release(IBase* pIBase) override;
  void* QueryInterface(IBase* pIBase, ITFID iid, RTS_RESULT* pResult) override;

  RTS_HANDLE IIoDrvCreate(RTS_HANDLE hIoDrv, CLASSID ClassId, int iId, RTS_RESULT* pResult) override;
  RTS_RESULT IIoDrvDelete(RTS_HANDLE hIoDrv) override;
  RTS_RESULT IIoDrvGetInfo(IoDrvInfo** ppInfo) override;
  RTS_RESULT IIoDrvGetModuleDiagnosis(IoConfigConnector* pConnector) override;
  RTS_RESULT IIoDrvIdentify(IoConfigConnector* pConnector) override;
  RTS_RESULT IIoDrvReadInputs(IoConfigConnectorMap* pConnectorMapList, int nCount) override;
  RTS_RESULT IIoDrvScanModules(IoConfigConnector* pConnector, IoConfigConnector** ppConnectorList,
                               int* pnCount) override;
  RTS_RESULT IIoDrvStartBusCycle(IoConfigConnector* pConnector) override;
  RTS_RESULT IIoDrvUpdateConfiguration(IoConfigConnector* pConnectorList, int nCount) override;
  RTS_RESULT IIoDrvUpdateMapping(IoConfigTaskMap* pTaskMapList, int nCount) override;
  RTS_RESULT IIoDrvWatchdogTrigger(IoConfigConnector* pConnector) override;
  RTS_RESULT IIoDrvWriteOutputs(IoConfigConnectorMap* pConnectorMapList, int nCount) override;
  void IShow() override;
  void IEventCallback(EventParam* pEventParam) override;

  // 0xFFFFFFFF until the driver instance exists.
  IoDrvInfo* m_hIoDrv = reinterpret_cast<IoDrvInfo*>(RTS_INVALID_HANDLE);
  RTS_I32 m_iRefCount = 0;
};

CMP_DECLARE_ENTRY(CmpOrimRtp)

// The wrapper the last CreateInstance made; null without one.
extern CCmpOrimRtp* s_pCCmpOrimRtp;

extern "C" {
// Shell: posts the motion trace event with no record; the post's result.
int MyPostTrace(void);
}

// The motion trace's sampling: the trace manager's device task update
// unless a test puts its recorder here.
struct CL_CmpOrimRtpNeighbours {
  static RTS_RESULT (*m_pfnDeviceTaskUpdate)(const char* pszTaskName);
};
