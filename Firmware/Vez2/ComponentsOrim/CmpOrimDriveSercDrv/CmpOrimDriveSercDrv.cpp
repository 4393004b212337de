#include "DriveSercDrv.h"
#include "DriveSercDrvContr.h"
#include "SercosSlave.h"
// Behind the firmware's headers: the runtime's result macros.
#include "CmpOrimDriveSercDrv.h"

#include <new>

#include "CM.h"
#include "CmpLog.h"
#include "CmpOrim.h"
#include "CmpOrimBase.h"
#include "CmpOrimSercos3.h"
#include "GlobalDebug.h"

CMP_CM_STATICS

#define CMPORIMDRIVESERCDRV_IMPORTS(I) I(CmpLog) I(CmpIoMgr) I(CmpOrim) I(CmpEventMgr) I(CM)
CMP_IMPORT_POINTERS(CMPORIMDRIVESERCDRV_IMPORTS)

static IBase* CreateInstance(CLASSID cid, RTS_RESULT* pResult);

namespace {

constexpr int kDebugComponent = 96;
constexpr int kDebugModule = 1;
constexpr RTS_UI16 kModuleType = CL_DriveSercDrv::kModuleType;
constexpr const char* kDriverName = "IoDrvOrimDriveSercDrv";

#define CMPORIMDRIVESERCDRV_ENTRY()                                                                \
  do {                                                                                             \
    if (CL_GlobalDebug::m_bGlobalDebug)                                                            \
      CL_GlobalDebug::InsertM(kDebugComponent, kDebugModule, 5, 0x80000000, __LINE__, "ENTRY %s\n", \
                              __PRETTY_FUNCTION__);                                                \
  } while (0)

// The instance answers the master's phase events once that event exists
// (the Sercos III component creates it before the instances are made).
void RegisterPhaseEvent(ICmpEventCallback* pCallback) {
  if (pICmpEventMgr == nullptr || pCallback == nullptr) return;
  RTS_RESULT r = ERR_FAILED;
  RTS_HANDLE h = pICmpEventMgr->IEventOpen(EVT_CmpOrimSercos3_Phase, CLASSID_CCmpOrimSercos3, &r);
  if (h == RTS_INVALID_HANDLE || h == nullptr || r != ERR_OK) return;
  pICmpEventMgr->IEventRegisterCallback(h, pCallback);
}

}  // namespace

// ---- the component object ------------------------------------------------------

CCmpOrimDriveSercDrv::~CCmpOrimDriveSercDrv() = default;

RTS_I32 CCmpOrimDriveSercDrv::AddRef(IBase*) { return ++m_iRefCount; }

RTS_I32 CCmpOrimDriveSercDrv::Release(IBase*) {
  if (--m_iRefCount > 0) return m_iRefCount;
  delete this;
  return 0;
}

void* CCmpOrimDriveSercDrv::QueryInterface(IBase*, ITFID iid, RTS_RESULT* pResult) {
  void* p = nullptr;
  switch (iid) {
    case ITFID_IBase:
    case ITFID_ICmpIoDrv: p = static_cast<ICmpIoDrv*>(this); break;
    case ITFID_ICmpIoDrvParameter: p = static_cast<ICmpIoDrvParameter*>(this); break;
    case ITFID_ICmpEventCallback: p = static_cast<ICmpEventCallback*>(this); break;
    case ITFID_ICmpOrimDriveSercDrv: p = static_cast<ICmpOrimDriveSercDrv*>(this); break;
    default: break;
  }
  if (p != nullptr) AddRef(nullptr);
  if (pResult != nullptr) *pResult = p != nullptr ? ERR_OK : ERR_NOTIMPLEMENTED;
  return p;
}

CL_DriveSercDrv* CCmpOrimDriveSercDrv::Drive() const {
  if (m_hIoDrv == reinterpret_cast<IoDrvInfo*>(RTS_INVALID_HANDLE) || m_hIoDrv == nullptr) return nullptr;
  return dynamic_cast<CL_DriveSercDrv*>(
      reinterpret_cast<CL_Kel7ObjMitPar*>(static_cast<uintptr_t>(m_hIoDrv->hSpecific)));
}

RTS_HANDLE CCmpOrimDriveSercDrv::IIoDrvCreate(RTS_HANDLE hIoDrv, CLASSID ClassId, int iId, RTS_RESULT* pResult) {
  CMPORIMDRIVESERCDRV_ENTRY();
  IoDrvInfo* pInfo = CL_CmpOrimBase::IoDrvCreatePrepare(m_hIoDrv, hIoDrv, ClassId, iId, pResult);
  if (pInfo == nullptr) return nullptr;
  auto* pDrive = new (std::nothrow)
      CL_DriveSercDrv(CL_CmpOrimBase::CreatExtLogicalAddress(kModuleType, static_cast<uint32_t>(iId), 0));
  if (pDrive == nullptr && pResult != nullptr) *pResult = ERR_NOMEMORY;
  if (CL_DriveSercDrvContr* pContr = CL_DriveSercDrvContr::Instance(); pContr != nullptr && pDrive != nullptr)
    pContr->AddDrive(pDrive);
  CL_CmpOrimBase::IoDrvCreateEnd(pInfo, pDrive, kModuleType, 1, kDriverName, pICmpIoMgr);
  RegisterPhaseEvent(static_cast<ICmpEventCallback*>(this));
  return static_cast<ICmpOrimDriveSercDrv*>(this);
}

// The drive lives as long as the controller: only the block goes.
RTS_RESULT CCmpOrimDriveSercDrv::IIoDrvDelete(RTS_HANDLE) {
  CMPORIMDRIVESERCDRV_ENTRY();
  if (m_hIoDrv != reinterpret_cast<IoDrvInfo*>(RTS_INVALID_HANDLE)) delete m_hIoDrv;
  m_hIoDrv = reinterpret_cast<IoDrvInfo*>(RTS_INVALID_HANDLE);
  return ERR_OK;
}

RTS_RESULT CCmpOrimDriveSercDrv::IIoDrvGetInfo(IoDrvInfo** ppInfo) {
  if (ppInfo == nullptr) return ERR_PARAMETER;
  *ppInfo = m_hIoDrv;
  return ERR_OK;
}

RTS_RESULT CCmpOrimDriveSercDrv::IIoDrvGetModuleDiagnosis(IoConfigConnector*) { return ERR_OK; }
RTS_RESULT CCmpOrimDriveSercDrv::IIoDrvIdentify(IoConfigConnector*) { return ERR_OK; }
RTS_RESULT CCmpOrimDriveSercDrv::IIoDrvReadInputs(IoConfigConnectorMap*, int) { return ERR_OK; }
RTS_RESULT CCmpOrimDriveSercDrv::IIoDrvScanModules(IoConfigConnector*, IoConfigConnector**, int*) { return ERR_OK; }
RTS_RESULT CCmpOrimDriveSercDrv::IIoDrvStartBusCycle(IoConfigConnector*) { return ERR_OK; }

RTS_RESULT CCmpOrimDriveSercDrv::IIoDrvUpdateConfiguration(IoConfigConnector* pConnectorList, int nCount) {
  CMPORIMDRIVESERCDRV_ENTRY();
  return CL_CmpOrimBase::IIoDrvUpdateConfiguration(kModuleType, pICmpIoMgr, m_hIoDrv, static_cast<ICmpIoDrv*>(this),
                                                   pConnectorList, nCount);
}

RTS_RESULT CCmpOrimDriveSercDrv::IIoDrvUpdateMapping(IoConfigTaskMap*, int) { return ERR_OK; }
RTS_RESULT CCmpOrimDriveSercDrv::IIoDrvWatchdogTrigger(IoConfigConnector*) { return ERR_OK; }
RTS_RESULT CCmpOrimDriveSercDrv::IIoDrvWriteOutputs(IoConfigConnectorMap*, int) { return ERR_OK; }

RTS_RESULT CCmpOrimDriveSercDrv::IIoDrvReadParameter(IoConfigConnector* pConnector, IoConfigParameter* pParameter,
                                                     void* pData, RTS_UI32 dwBitSize, RTS_UI32 dwBitOffset) {
  return CL_CmpOrimBase::IoDrvReadParameter(pICmpIoMgr, m_hIoDrv, pConnector, pParameter, pData, dwBitSize,
                                            dwBitOffset);
}

RTS_RESULT CCmpOrimDriveSercDrv::IIoDrvWriteParameter(IoConfigConnector* pConnector, IoConfigParameter* pParameter,
                                                      void* pData, RTS_UI32 dwBitSize, RTS_UI32 dwBitOffset) {
  return CL_CmpOrimBase::IoDrvWriteParameter(pICmpIoMgr, m_hIoDrv, pConnector, pParameter, pData, dwBitSize,
                                             dwBitOffset);
}

void CCmpOrimDriveSercDrv::IEventCallback(EventParam* pEventParam) {
  if (pEventParam == nullptr) return;
  if (pEventParam->ulProvider == CLASSID_CCmpOrimSercos3) {
    if (CL_DriveSercDrv* p = Drive()) p->PhaseEvent(pEventParam);
    return;
  }
  CL_CmpOrimBase::EventCallback(pEventParam, CLASSID_CCmpOrimDriveSercDrv, kModuleType, pICM, m_hIoDrv);
}

void CCmpOrimDriveSercDrv::IShow() { CL_CmpOrimBase::Show(m_hIoDrv); }

// ---- the component's functions --------------------------------------------------

static RTS_RESULT ImportFunctions(void) {
  CMP_IMPORT_ALL(CMPORIMDRIVESERCDRV_IMPORTS);
  return ERR_OK;
}

// The drives' type controller exists with the component, drives or not.
static RTS_RESULT ExportFunctions(void) {
  CL_DriveSercDrvContr::Instance();
  return ERR_OK;
}

static RTS_UI32 CmpGetVersion(void) { return CMP_VERSION_CmpOrimDriveSercDrv; }

// One wrapper per driver instance; the hook asks at CH_INIT_COMM, once for
// each connector of the type.
static IBase* CreateInstance(CLASSID cid, RTS_RESULT* pResult) {
  if (cid != CLASSID_CCmpOrimDriveSercDrv) return nullptr;
  auto* pObj = new (std::nothrow) CCmpOrimDriveSercDrv();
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

static RTS_RESULT HookFunction(RTS_UI32 ulHook, RTS_UINTPTR ulParam1, RTS_UINTPTR ulParam2) {
  return CL_CmpOrimBase::HookFunction(CreateInstance, CLASSID_CCmpOrimDriveSercDrv, kModuleType, pICM, pICmpEventMgr,
                                      CLASSID_CCmpOrimDriveSercDrv, ulHook, ulParam1, ulParam2,
                                      RTP_CYCLE_CONFIG_AXIS_RTREAD_RTWRITE);
}

static void CmpOrimDriveSercDrvResetStatics() { CMP_IMPORT_RESET(CMPORIMDRIVESERCDRV_IMPORTS); }

CMP_ENTRY_WITH(CmpOrimDriveSercDrv, CMPID_CmpOrimDriveSercDrv, CLASSID_CCmpOrimDriveSercDrv,
               CmpOrimDriveSercDrvResetStatics)
