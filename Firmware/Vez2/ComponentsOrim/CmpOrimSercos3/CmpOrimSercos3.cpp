#include "CmpOrimSercos3.h"

#include <cstdio>
#include <new>

#include "CM.h"
#include "CmpLog.h"
#include "CmpOrim.h"
#include "CmpOrimBase.h"
#include "GlobalDebug.h"
#include "GlobalSeams.h"
#include "Sercos3.h"
#include "Sercos3IecHooks.h"
#include "Sercos3IntRoutines.h"

CMP_CM_STATICS

#define CMPORIMSERCOS3_IMPORTS(I) I(CmpLog) I(CmpIoMgr) I(CmpOrim) I(CmpEventMgr) I(CM)
CMP_IMPORT_POINTERS(CMPORIMSERCOS3_IMPORTS)

RTS_HANDLE CCmpOrimSercos3::s_hEventConnectSlaves = nullptr;

static IBase* CreateInstance(CLASSID cid, RTS_RESULT* pResult);

namespace {

constexpr int kDebugComponent = 95;
constexpr int kDebugModule = 1;
constexpr RTS_UI16 kModuleType = 0x8086;
constexpr const char* kDriverName = "IoDrvOrimSercos3";

CL_Sercos3* NewMaster(S_LogicalAddress stLogAdr) { return new CL_Sercos3(stLogAdr); }

template <class T>
void Trace(int lLevel, RTS_UI32 ulMask, int lLine, const char* pcFormat, T arg) {
  if (CL_GlobalDebug::m_bGlobalDebug)
    CL_GlobalDebug::InsertM(kDebugComponent, kDebugModule, lLevel, ulMask, lLine, pcFormat, arg);
}
#define CMPORIMSERCOS3_ENTRY()                                                                     \
  do {                                                                                             \
    if (CL_GlobalDebug::m_bGlobalDebug)                                                            \
      CL_GlobalDebug::InsertM(kDebugComponent, kDebugModule, 5, 0x80000000, __LINE__, "ENTRY %s\n", \
                              __PRETTY_FUNCTION__);                                                \
  } while (0)

unsigned Low32(const void* p) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(p)); }

void LogNoMaster(int iId, const char* pcWhy, int lCode) {
  // On the console too: the runtime's log may not be up to take it.
  char ac[96];
  snprintf(ac, sizeof ac, "IoDrvOrimSercos3 %d: no Sercos III master (%s %d)", iId, pcWhy, lCode);
  printf("%s\n", ac);
  fflush(stdout);
  if (pICmpLog != nullptr) pICmpLog->ILogAdd(nullptr, CMPID_CmpOrimSercos3, LOG_ERROR, ERR_FAILED, 0, "%s", ac);
}

// The master's constructor throws when its slave list cannot be made or
// initialised; that must not leave the runtime's start-up: the instance
// goes on without a master and the log says why. The controller drives
// one master core: a second connector of the type gets no master.
CL_Sercos3* BuildMaster(int iId) {
  if (g_pSercos3 != nullptr) {
    LogNoMaster(iId, "one exists", 0);
    return nullptr;
  }
  const S_LogicalAddress st = CL_CmpOrimBase::CreatExtLogicalAddress(kModuleType, static_cast<uint32_t>(iId), 0);
  const char* pcWhy = nullptr;
  int lCode = 0;
  try {
    return CL_CmpOrimSercos3Neighbours::m_pfnNewMaster != nullptr ? CL_CmpOrimSercos3Neighbours::m_pfnNewMaster(st)
                                                                   : nullptr;
  } catch (const std::bad_alloc&) {
    pcWhy = "out of memory";
  } catch (int l) {
    pcWhy = "slave list";
    lCode = l;
  } catch (...) {
    pcWhy = "exception";
  }
  LogNoMaster(iId, pcWhy, lCode);
  return nullptr;
}

}  // namespace

GLOBAL_SEAM_DEFINE_DEFAULT(CL_CmpOrimSercos3Neighbours, m_pfnNewMaster, NewMaster, "Sercos III master", 10);

// ---- the component object ------------------------------------------------------

CCmpOrimSercos3::~CCmpOrimSercos3() = default;

RTS_I32 CCmpOrimSercos3::AddRef(IBase*) { return ++m_iRefCount; }

RTS_I32 CCmpOrimSercos3::Release(IBase*) {
  if (--m_iRefCount > 0) return m_iRefCount;
  delete this;
  return 0;
}

void* CCmpOrimSercos3::QueryInterface(IBase*, ITFID iid, RTS_RESULT* pResult) {
  CMPORIMSERCOS3_ENTRY();
  void* p = nullptr;
  switch (iid) {
    case ITFID_IBase:
    case ITFID_ICmpIoDrv: p = static_cast<ICmpIoDrv*>(this); break;
    case ITFID_ICmpIoDrvParameter: p = static_cast<ICmpIoDrvParameter*>(this); break;
    case ITFID_ICmpIoDrvParameter2: p = static_cast<ICmpIoDrvParameter2*>(this); break;
    case ITFID_ICmpEventCallback: p = static_cast<ICmpEventCallback*>(this); break;
    case ITFID_ICmpOrimSercos3: p = static_cast<ICmpOrimSercos3*>(this); break;
    default: break;
  }
  if (p != nullptr) AddRef(nullptr);
  if (pResult != nullptr) *pResult = p != nullptr ? ERR_OK : ERR_NOTIMPLEMENTED;
  return p;
}

RTS_HANDLE CCmpOrimSercos3::IIoDrvCreate(RTS_HANDLE hIoDrv, CLASSID ClassId, int iId, RTS_RESULT* pResult) {
  CMPORIMSERCOS3_ENTRY();
  IoDrvInfo* pInfo = CL_CmpOrimBase::IoDrvCreatePrepare(m_hIoDrv, hIoDrv, ClassId, iId, pResult);
  if (pInfo == nullptr) return nullptr;
  CL_Sercos3* pMaster = BuildMaster(iId);
  if (pMaster == nullptr && pResult != nullptr) *pResult = ERR_FAILED;
  CL_CmpOrimBase::IoDrvCreateEnd(pInfo, pMaster, kModuleType, 1, kDriverName, pICmpIoMgr);
  Trace(5, 0x1000, __LINE__, "EXIT  %s\n", "IIoDrvCreate");
  return static_cast<ICmpOrimSercos3*>(this);
}

// The master lives as long as the controller: only the block goes.
RTS_RESULT CCmpOrimSercos3::IIoDrvDelete(RTS_HANDLE) {
  CMPORIMSERCOS3_ENTRY();
  if (m_hIoDrv != reinterpret_cast<IoDrvInfo*>(RTS_INVALID_HANDLE)) delete m_hIoDrv;
  m_hIoDrv = reinterpret_cast<IoDrvInfo*>(RTS_INVALID_HANDLE);
  return ERR_OK;
}

RTS_RESULT CCmpOrimSercos3::IIoDrvGetInfo(IoDrvInfo** ppInfo) {
  CMPORIMSERCOS3_ENTRY();
  if (ppInfo == nullptr) return ERR_PARAMETER;
  *ppInfo = m_hIoDrv;
  return ERR_OK;
}

RTS_RESULT CCmpOrimSercos3::IIoDrvGetModuleDiagnosis(IoConfigConnector*) {
  CMPORIMSERCOS3_ENTRY();
  return ERR_OK;
}
RTS_RESULT CCmpOrimSercos3::IIoDrvIdentify(IoConfigConnector*) {
  CMPORIMSERCOS3_ENTRY();
  return ERR_OK;
}
RTS_RESULT CCmpOrimSercos3::IIoDrvReadInputs(IoConfigConnectorMap*, int) {
  CMPORIMSERCOS3_ENTRY();
  return ERR_OK;
}
RTS_RESULT CCmpOrimSercos3::IIoDrvScanModules(IoConfigConnector*, IoConfigConnector**, int*) {
  CMPORIMSERCOS3_ENTRY();
  return ERR_OK;
}
RTS_RESULT CCmpOrimSercos3::IIoDrvStartBusCycle(IoConfigConnector*) {
  CMPORIMSERCOS3_ENTRY();
  return ERR_OK;
}

RTS_RESULT CCmpOrimSercos3::IIoDrvUpdateConfiguration(IoConfigConnector* pConnectorList, int nCount) {
  CMPORIMSERCOS3_ENTRY();
  return CL_CmpOrimBase::IIoDrvUpdateConfiguration(kModuleType, pICmpIoMgr, m_hIoDrv, static_cast<ICmpIoDrv*>(this),
                                                   pConnectorList, nCount);
}

RTS_RESULT CCmpOrimSercos3::IIoDrvUpdateMapping(IoConfigTaskMap*, int) {
  CMPORIMSERCOS3_ENTRY();
  return ERR_OK;
}
RTS_RESULT CCmpOrimSercos3::IIoDrvWatchdogTrigger(IoConfigConnector*) {
  CMPORIMSERCOS3_ENTRY();
  return ERR_OK;
}
RTS_RESULT CCmpOrimSercos3::IIoDrvWriteOutputs(IoConfigConnectorMap*, int) {
  CMPORIMSERCOS3_ENTRY();
  return ERR_OK;
}

RTS_RESULT CCmpOrimSercos3::IIoDrvReadParameter(IoConfigConnector* pConnector, IoConfigParameter* pParameter,
                                                void* pData, RTS_UI32 dwBitSize, RTS_UI32 dwBitOffset) {
  CMPORIMSERCOS3_ENTRY();
  return CL_CmpOrimBase::IoDrvReadParameter(pICmpIoMgr, m_hIoDrv, pConnector, pParameter, pData, dwBitSize,
                                            dwBitOffset);
}

RTS_RESULT CCmpOrimSercos3::IIoDrvWriteParameter(IoConfigConnector* pConnector, IoConfigParameter* pParameter,
                                                 void* pData, RTS_UI32 dwBitSize, RTS_UI32 dwBitOffset) {
  CMPORIMSERCOS3_ENTRY();
  return CL_CmpOrimBase::IoDrvWriteParameter(pICmpIoMgr, m_hIoDrv, pConnector, pParameter, pData, dwBitSize,
                                             dwBitOffset);
}

RTS_RESULT CCmpOrimSercos3::IIoDrvReadParameterById(IoConfigConnector* pConnector, RTS_UI32 dwParameterId,
                                                    void* pData, RTS_UI32 dwBitSize, RTS_UI32 dwBitOffset) {
  CMPORIMSERCOS3_ENTRY();
  return IIoDrvReadWriteParameterById(pConnector, dwParameterId, pData, dwBitSize, dwBitOffset, true);
}

RTS_RESULT CCmpOrimSercos3::IIoDrvWriteParameterById(IoConfigConnector* pConnector, RTS_UI32 dwParameterId,
                                                     void* pData, RTS_UI32 dwBitSize, RTS_UI32 dwBitOffset) {
  CMPORIMSERCOS3_ENTRY();
  return IIoDrvReadWriteParameterById(pConnector, dwParameterId, pData, dwBitSize, dwBitOffset, false);
}

RTS_RESULT CCmpOrimSercos3::IIoDrvReadWriteParameterById(IoConfigConnector* pConnector, RTS_UI32 dwParameterId,
                                                         void* pData, RTS_UI32 dwBitSize, RTS_UI32 dwBitOffset,
                                                         bool bRead) {
  CMPORIMSERCOS3_ENTRY();
  return CL_CmpOrimBase::IoDrvReadWriteParameterById(pICmpIoMgr, m_hIoDrv, pConnector, dwParameterId, pData,
                                                     dwBitSize, dwBitOffset, bRead);
}

void CCmpOrimSercos3::IEventCallback(EventParam* pEventParam) {
  CMPORIMSERCOS3_ENTRY();
  if (pEventParam == nullptr) return;
  CL_CmpOrimBase::EventCallback(pEventParam, CLASSID_CCmpOrimSercos3, kModuleType, pICM, m_hIoDrv);
}

// The flags go on the master's connectors: the one its driver claimed and
// that connector's father.
RTS_RESULT CCmpOrimSercos3::ISetResetDeviceDiagState(RTS_UI32 ulState, bool bSet) {
  CMPORIMSERCOS3_ENTRY();
  if (m_hIoDrv == reinterpret_cast<IoDrvInfo*>(RTS_INVALID_HANDLE) || m_hIoDrv == nullptr || pICmpIoMgr == nullptr)
    return ERR_OK;
  auto* pObj = reinterpret_cast<CL_Kel7ObjMitPar*>(static_cast<uintptr_t>(m_hIoDrv->hSpecific));
  IoConfigConnector* pConnector = pObj != nullptr ? pObj->m_pIoDrvConnector : nullptr;
  for (int i = 0; i < 2 && pConnector != nullptr; i++, pConnector = pConnector->pFather.get()) {
    if (bSet)
      pICmpIoMgr->IIoMgrConfigSetDiagnosis(pConnector, ulState);
    else
      pICmpIoMgr->IIoMgrConfigResetDiagnosis(pConnector, ulState);
  }
  return ERR_OK;
}

void CCmpOrimSercos3::IShow() {
  CMPORIMSERCOS3_ENTRY();
  CL_CmpOrimBase::Show(m_hIoDrv);
}

// ---- the component's functions --------------------------------------------------

static RTS_RESULT ImportFunctions(void) {
  CMP_IMPORT_ALL(CMPORIMSERCOS3_IMPORTS);
  return ERR_OK;
}

// ---- IEC functions of an IEC-side master library ----------------------------------

void WSMD_BeforeInitialize(WSMD_BeforeInitialize_struct* p) { p->Result = WSMD_BeforeInitializeIec(p->lInstance); }
void WSMD_AfterInitialize(WSMD_AfterInitialize_struct* p) { p->Result = WSMD_AfterInitializeIec(); }
void WSMD_BeforeSercosDoCycle(WSMD_BeforeSercosDoCycle_struct* p) {
  p->Result = WSMD_BeforeSercosDoCycleIec(p->wState);
}
void WSMD_AfterSercosDoCycle(WSMD_AfterSercosDoCycle_struct* p) { p->Result = WSMD_AfterSercosDoCycleIec(p->wState); }
void WSMD_FB_Exit(WSMD_FB_Exit_struct* p) { p->Result = WSMD_FB_ExitIec(); }
void WSMD_BeforeSercosInterruptHandler(WSMD_BeforeSercosInterruptHandler_struct* p) {
  p->Result = WSMD_BeforeSercosInterruptHandlerIec();
}
void WSMD_AfterSercosInterruptHandler(WSMD_AfterSercosInterruptHandler_struct* p) {
  p->Result = WSMD_AfterSercosInterruptHandlerIec();
}
void wsmd_configureslave(wsmd_configureslave_struct* p) { p->Result = wsmd_configureslaveIec(p->pConfig.get()); }

CMP_EXPORTS(CMPORIMSERCOS3_EXPORTS)

static RTS_UI32 CmpGetVersion(void) { return CMP_VERSION_CmpOrimSercos3; }

// One wrapper per driver instance; the hook asks at CH_INIT_COMM.
static IBase* CreateInstance(CLASSID cid, RTS_RESULT* pResult) {
  if (cid != CLASSID_CCmpOrimSercos3) return nullptr;
  auto* pObj = new (std::nothrow) CCmpOrimSercos3();
  if (pObj == nullptr) {
    if (pResult != nullptr) *pResult = ERR_NOMEMORY;
    return nullptr;
  }
  IBase* pBase = static_cast<ICmpIoDrv*>(pObj);
  return static_cast<IBase*>(static_cast<ICmpIoDrv*>(pBase->QueryInterface(pBase, ITFID_IBase, pResult)));
}

// Releases the caller's reference; the object goes with its last one, as
// the event manager and the I/O manager may still hold it.
static RTS_RESULT DeleteInstance(IBase* pIBase) {
  if (pIBase != nullptr) pIBase->Release(pIBase);
  return ERR_OK;
}

// The phase event exists before CH_INIT_COMM, where the Sercos device
// components open it as they create their instances.
static void CreatePhaseEvent() {
  if (pICmpEventMgr == nullptr) return;
  RTS_RESULT r = 99;
  CCmpOrimSercos3::s_hEventConnectSlaves =
      pICmpEventMgr->IEventCreate(EVT_CmpOrimSercos3_Phase, CLASSID_CCmpOrimSercos3, &r);
  Trace(8, 0x1000, __LINE__, "Result %d \n", static_cast<int>(r));
  Trace(8, 0x1000, __LINE__, "s_hEventConnectSlaves %x \n", Low32(CCmpOrimSercos3::s_hEventConnectSlaves));
}

static RTS_RESULT HookFunction(RTS_UI32 ulHook, RTS_UINTPTR ulParam1, RTS_UINTPTR ulParam2) {
  const RTS_RESULT r =
      CL_CmpOrimBase::HookFunction(CreateInstance, CLASSID_CCmpOrimSercos3, kModuleType, pICM, pICmpEventMgr,
                                   CLASSID_CCmpOrimSercos3, ulHook, ulParam1, ulParam2, RTP_CYCLE_CONFIG_NONE);
  if (ulHook == CH_INIT2) CreatePhaseEvent();
  return r;
}

static void CmpOrimSercos3ResetStatics() {
  CMP_IMPORT_RESET(CMPORIMSERCOS3_IMPORTS);
  CCmpOrimSercos3::s_hEventConnectSlaves = nullptr;
}

CMP_ENTRY_WITH(CmpOrimSercos3, CMPID_CmpOrimSercos3, CLASSID_CCmpOrimSercos3, CmpOrimSercos3ResetStatics)
