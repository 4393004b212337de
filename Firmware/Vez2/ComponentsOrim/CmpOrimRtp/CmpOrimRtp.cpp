#include "CmpOrimRtp.h"

#include <atomic>
#include <new>

#include "CM.h"
#include "CmpLog.h"
#include "CmpOrim.h"
#include "CmpOrimBase.h"
#include "CmpTraceMgr.h"
#include "GlobalDebug.h"
#include "GlobalSeams.h"

CMP_CM_STATICS

#define CMPORIMRTP_IMPORTS(I) I(CmpLog) I(CmpIoMgr) I(CmpOrim) I(CmpEventMgr) I(CM)
CMP_IMPORT_POINTERS(CMPORIMRTP_IMPORTS)

CCmpOrimRtp* s_pCCmpOrimRtp = nullptr;
GLOBAL_SEAM_DEFINE_DEFAULT(CL_CmpOrimRtpNeighbours, m_pfnDeviceTaskUpdate, TraceMgrDeviceTaskUpdate, "trace manager",
                           8);

static IBase* CreateInstance(CLASSID cid, RTS_RESULT* pResult);

namespace {

constexpr int kDebugComponent = 89;
constexpr int kDebugModule = 12;
constexpr const char* kMotionTaskName = "SystemMotionTask";

// Written at CH_INIT2 and, for IecAxisCycle, at each configuration
// update while the motion task posts: a post reads its handle once.
#define CMPORIMRTP_HANDLE_(Name, id, kind, wait) std::atomic<RTS_HANDLE> s_hEvent##Name{nullptr};
CMPORIMRTP_EVENTS(CMPORIMRTP_HANDLE_)
#undef CMPORIMRTP_HANDLE_

void Trace(int lLevel, int lLine, const char* pcFormat, const void* pArg) {
  if (CL_GlobalDebug::m_bGlobalDebug)
    CL_GlobalDebug::InsertM(kDebugComponent, kDebugModule, lLevel, 0x80000000, lLine, pcFormat,
                            static_cast<unsigned>(reinterpret_cast<uintptr_t>(pArg)));
}
#define CMPORIMRTP_ENTRY()                                                                        \
  do {                                                                                            \
    if (CL_GlobalDebug::m_bGlobalDebug)                                                           \
      CL_GlobalDebug::InsertM(kDebugComponent, kDebugModule, 5, 0x80000000, __LINE__, "ENTRY %s\n", \
                              __PRETTY_FUNCTION__);                                               \
  } while (0)

RTS_RESULT Register(const std::atomic<RTS_HANDLE>& h, ICmpEventCallback* pICallback, void* pUserParameter) {
  if (pICmpEventMgr == nullptr) return ERR_OK;
  return pICmpEventMgr->IEventRegisterCallback2(h.load(std::memory_order_acquire), pICallback, pUserParameter);
}

RTS_RESULT UnRegister(const std::atomic<RTS_HANDLE>& h, ICmpEventCallback* pICallback) {
  if (pICmpEventMgr == nullptr) return ERR_OK;
  return pICmpEventMgr->IEventUnregisterCallback(h.load(std::memory_order_acquire), pICallback);
}

// The record lives on the poster's stack; nothing here allocates or locks.
RTS_RESULT Post(const std::atomic<RTS_HANDLE>& rh, RTS_UI32 ulEvent, RTS_UI16 usParamId, bool bNeedsHandle,
                void* pRecord) {
  if (pICmpEventMgr == nullptr) return ERR_OK;
  RTS_HANDLE h = rh.load(std::memory_order_acquire);
  if (bNeedsHandle && h == nullptr) return ERR_OK;
  EventParam ep{};
  ep.ulEvent = ulEvent;
  ep.ulProvider = CLASSID_CCmpOrimRtp;
  ep.usParamKind = usParamId;
  ep.usParamVersion = EVTVERSION_CmpOrimRtp;
  ep.pParamData.set(pRecord);
  return pICmpEventMgr->IEventPost(h, &ep);
}

// The component object's own callback, or the given one without object.
ICmpEventCallback* MotionTraceCallback(ICmpEventCallback* pGiven) {
  if (s_pCCmpOrimRtp == nullptr) return pGiven;
  RTS_RESULT r = ERR_FAILED;
  IBase* pBase = static_cast<ICmpIoDrv*>(s_pCCmpOrimRtp);
  auto* p = static_cast<ICmpEventCallback*>(pBase->QueryInterface(pBase, ITFID_ICmpEventCallback, &r));
  // The component keeps its object for the runtime's life; the event
  // manager holds no reference of its own.
  if (p != nullptr) p->Release(p);
  return p;
}

void CreateEvents() {
  if (pICmpEventMgr == nullptr) return;
  RTS_RESULT r = ERR_FAILED;
#define CMPORIMRTP_CREATE_(Name, id, kind, wait)                                                      \
  s_hEvent##Name.store(pICmpEventMgr->IEventCreate((id), CLASSID_CCmpOrimRtp, &r), std::memory_order_release); \
  if (CL_GlobalDebug::m_bGlobalDebug) {                                                                  \
    CL_GlobalDebug::InsertM(kDebugComponent, kDebugModule, 8, 0x80000000, __LINE__, "Result %d \n", r);  \
    Trace(8, __LINE__, "s_hEvent" #Name " %x \n", s_hEvent##Name.load());                               \
  }
  CMPORIMRTP_EVENTS(CMPORIMRTP_CREATE_)
#undef CMPORIMRTP_CREATE_
}

}  // namespace

// ---- the static operations ----------------------------------------------------

#define CMPORIMRTP_OPS_(Name, id, kind, wait)                                                              \
  RTS_RESULT ICmpOrimRtp::IRegister##Name##Callback(ICmpEventCallback* pICallback, void* pUserParameter) { \
    CMPORIMRTP_ENTRY();                                                                                    \
    Trace(8, __LINE__, "pICallback 0x%x\n", pICallback);                                                   \
    Trace(8, __LINE__, "pUserParameter 0x%x\n", pUserParameter);                                           \
    if ((id) == EVT_CmpOrimRtp_TraceSystemMotionTask) pICallback = MotionTraceCallback(pICallback);        \
    return Register(s_hEvent##Name, pICallback, pUserParameter);                                           \
  }                                                                                                        \
  RTS_RESULT ICmpOrimRtp::IUnRegister##Name##Callback(ICmpEventCallback* pICallback) {                     \
    CMPORIMRTP_ENTRY();                                                                                    \
    Trace(8, __LINE__, "pICallback 0x%x\n", pICallback);                                                   \
    if ((id) == EVT_CmpOrimRtp_TraceSystemMotionTask) pICallback = MotionTraceCallback(pICallback);        \
    return UnRegister(s_hEvent##Name, pICallback);                                                         \
  }                                                                                                        \
  RTS_RESULT ICmpOrimRtp::ICall##Name##Callback(EVTPARAM_CmpOrimRtp_##Name* pevtUserParameter) {           \
    CMPORIMRTP_ENTRY();                                                                                    \
    Trace(8, __LINE__, "pevtUserParameter 0x%x\n", pevtUserParameter);                                     \
    return Post(s_hEvent##Name, (id), (kind), (wait), pevtUserParameter);                                  \
  }
CMPORIMRTP_EVENTS(CMPORIMRTP_OPS_)
#undef CMPORIMRTP_OPS_

int MyPostTrace(void) {
  CMPORIMRTP_ENTRY();
  return ICmpOrimRtp::ICallTraceSystemMotionTaskCallback(nullptr);
}

// ---- the component object ------------------------------------------------------

CCmpOrimRtp::~CCmpOrimRtp() {
  if (s_pCCmpOrimRtp == this) s_pCCmpOrimRtp = nullptr;
}

RTS_I32 CCmpOrimRtp::AddRef(IBase*) { return ++m_iRefCount; }

RTS_I32 CCmpOrimRtp::Release(IBase*) {
  if (--m_iRefCount > 0) return m_iRefCount;
  delete this;
  return 0;
}

void* CCmpOrimRtp::QueryInterface(IBase*, ITFID iid, RTS_RESULT* pResult) {
  CMPORIMRTP_ENTRY();
  void* p = nullptr;
  switch (iid) {
    case ITFID_IBase:
    case ITFID_ICmpIoDrv: p = static_cast<ICmpIoDrv*>(this); break;
    case ITFID_ICmpEventCallback: p = static_cast<ICmpEventCallback*>(this); break;
    case ITFID_ICmpOrimRtp: p = static_cast<ICmpOrimRtp*>(this); break;
    default: break;
  }
  if (p != nullptr) AddRef(nullptr);
  if (pResult != nullptr) *pResult = p != nullptr ? ERR_OK : ERR_NOTIMPLEMENTED;
  return p;
}

RTS_HANDLE CCmpOrimRtp::IIoDrvCreate(RTS_HANDLE hIoDrv, CLASSID ClassId, int iId, RTS_RESULT* pResult) {
  CMPORIMRTP_ENTRY();
  IoDrvInfo* pInfo = CL_CmpOrimBase::IoDrvCreatePrepare(m_hIoDrv, hIoDrv, ClassId, iId, pResult);
  if (pInfo == nullptr) return nullptr;
  CL_CmpOrimBase::IoDrvCreateEnd(pInfo, nullptr, 0, 1, "IoDrvOrimRtp", pICmpIoMgr);
  return static_cast<ICmpOrimRtp*>(this);
}

RTS_RESULT CCmpOrimRtp::IIoDrvDelete(RTS_HANDLE) {
  CMPORIMRTP_ENTRY();
  if (m_hIoDrv != reinterpret_cast<IoDrvInfo*>(RTS_INVALID_HANDLE)) delete m_hIoDrv;
  m_hIoDrv = reinterpret_cast<IoDrvInfo*>(RTS_INVALID_HANDLE);
  return ERR_OK;
}

RTS_RESULT CCmpOrimRtp::IIoDrvGetInfo(IoDrvInfo** ppInfo) {
  CMPORIMRTP_ENTRY();
  if (ppInfo == nullptr) return ERR_PARAMETER;
  *ppInfo = m_hIoDrv;
  return ERR_OK;
}

RTS_RESULT CCmpOrimRtp::IIoDrvGetModuleDiagnosis(IoConfigConnector*) {
  CMPORIMRTP_ENTRY();
  return ERR_OK;
}
RTS_RESULT CCmpOrimRtp::IIoDrvIdentify(IoConfigConnector*) {
  CMPORIMRTP_ENTRY();
  return ERR_OK;
}
RTS_RESULT CCmpOrimRtp::IIoDrvReadInputs(IoConfigConnectorMap*, int) {
  CMPORIMRTP_ENTRY();
  return ERR_OK;
}
RTS_RESULT CCmpOrimRtp::IIoDrvScanModules(IoConfigConnector*, IoConfigConnector**, int*) {
  CMPORIMRTP_ENTRY();
  return ERR_OK;
}
RTS_RESULT CCmpOrimRtp::IIoDrvStartBusCycle(IoConfigConnector*) {
  CMPORIMRTP_ENTRY();
  return ERR_OK;
}

// IecAxisCycle is posted only while the runtime has an I/O configuration.
RTS_RESULT CCmpOrimRtp::IIoDrvUpdateConfiguration(IoConfigConnector* pConnectorList, int nCount) {
  CMPORIMRTP_ENTRY();
  if (pICmpEventMgr == nullptr) return ERR_OK;
  if (pConnectorList == nullptr || nCount == 0) {
    s_hEventIecAxisCycle.store(nullptr, std::memory_order_release);
    return ERR_OK;
  }
  RTS_RESULT r = ERR_FAILED;
  s_hEventIecAxisCycle.store(pICmpEventMgr->IEventOpen(EVT_CmpOrimRtp_IecAxisCycle, CLASSID_CCmpOrimRtp, &r),
                             std::memory_order_release);
  return r;
}

RTS_RESULT CCmpOrimRtp::IIoDrvUpdateMapping(IoConfigTaskMap*, int) {
  CMPORIMRTP_ENTRY();
  return ERR_OK;
}
RTS_RESULT CCmpOrimRtp::IIoDrvWatchdogTrigger(IoConfigConnector*) {
  CMPORIMRTP_ENTRY();
  return ERR_OK;
}
RTS_RESULT CCmpOrimRtp::IIoDrvWriteOutputs(IoConfigConnectorMap*, int) {
  CMPORIMRTP_ENTRY();
  return ERR_OK;
}

void CCmpOrimRtp::IShow() {
  CMPORIMRTP_ENTRY();
  CL_CmpOrimBase::Show(m_hIoDrv);
}

void CCmpOrimRtp::IEventCallback(EventParam* pEventParam) {
  CMPORIMRTP_ENTRY();
  if (pEventParam == nullptr) return;
  CL_CmpOrimBase::EventCallback(pEventParam, CLASSID_CCmpOrimRtp, 0, pICM, m_hIoDrv);
  if (pEventParam->ulProvider == CLASSID_CCmpOrimRtp && pEventParam->ulEvent == EVT_CmpOrimRtp_TraceSystemMotionTask) {
    if (CL_CmpOrimRtpNeighbours::m_pfnDeviceTaskUpdate != nullptr)
      CL_CmpOrimRtpNeighbours::m_pfnDeviceTaskUpdate(kMotionTaskName);
    return;
  }
  if (CL_GlobalDebug::m_bGlobalDebug)
    CL_GlobalDebug::InsertM(kDebugComponent, kDebugModule, 8, 0x80000000, __LINE__,
                            "CmpIdProvider nicht unterst\xC3\xBCtzt\n");
}

// ---- the component's functions --------------------------------------------------

static RTS_RESULT ImportFunctions(void) {
  CMP_IMPORT_ALL(CMPORIMRTP_IMPORTS);
  return ERR_OK;
}

static RTS_RESULT ExportFunctions(void) { return ERR_OK; }

static RTS_UI32 CmpGetVersion(void) { return CMP_VERSION_CmpOrimRtp; }

// Every call makes a new wrapper; the hook asks once, at CH_INIT_COMM.
static IBase* CreateInstance(CLASSID cid, RTS_RESULT* pResult) {
  if (cid != CLASSID_CCmpOrimRtp) return nullptr;
  auto* pObj = new (std::nothrow) CCmpOrimRtp();
  if (pObj == nullptr) {
    if (pResult != nullptr) *pResult = ERR_NOMEMORY;
    return nullptr;
  }
  s_pCCmpOrimRtp = pObj;
  IBase* pBase = static_cast<ICmpIoDrv*>(pObj);
  return static_cast<IBase*>(static_cast<ICmpIoDrv*>(pBase->QueryInterface(pBase, ITFID_IBase, pResult)));
}

// Releases the caller's reference; the object goes with its last one, as
// the event manager may still call it.
static RTS_RESULT DeleteInstance(IBase* pIBase) {
  if (pIBase != nullptr) pIBase->Release(pIBase);
  return ERR_OK;
}

static RTS_RESULT HookFunction(RTS_UI32 ulHook, RTS_UINTPTR ulParam1, RTS_UINTPTR ulParam2) {
  const RTS_RESULT r =
      CL_CmpOrimBase::HookFunction(CreateInstance, CLASSID_CCmpOrimRtp, 0, pICM, pICmpEventMgr, CLASSID_CCmpOrimRtp,
                                   ulHook, ulParam1, ulParam2, RTP_CYCLE_CONFIG_NONE);
  if (ulHook == CH_INIT2) CreateEvents();
  return r;
}

static void CmpOrimRtpResetStatics() {
  CMP_IMPORT_RESET(CMPORIMRTP_IMPORTS);
#define CMPORIMRTP_RESET_(Name, id, kind, wait) s_hEvent##Name.store(nullptr);
  CMPORIMRTP_EVENTS(CMPORIMRTP_RESET_)
#undef CMPORIMRTP_RESET_
  s_pCCmpOrimRtp = nullptr;
}

CMP_ENTRY_WITH(CmpOrimRtp, CMPID_CmpOrimRtp, CLASSID_CCmpOrimRtp, CmpOrimRtpResetStatics)
