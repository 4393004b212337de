#include "CmpOrimSercos3Row.h"

#include <cstdio>
#include <new>

#include "CM.h"
#include "CmpLog.h"
#include "GlobalDebug.h"
#include "GlobalSeams.h"
#include "Sercos3.h"
#include "Sercos3IecHooks.h"
#include "Sercos3IntRoutines.h"

using Cmp = CL_CmpOrimDevice<CmpOrimSercos3Row>;

RTS_HANDLE CmpOrimSercos3Row::s_hEventConnectSlaves = nullptr;

namespace {

CL_Sercos3* NewMaster(S_LogicalAddress stLogAdr) { return new CL_Sercos3(stLogAdr); }

unsigned Low32(const void* p) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(p)); }

void LogNoMaster(int iId, const char* pcWhy, int lCode) {
  // On the console too: the runtime's log may not be up to take it.
  char ac[96];
  snprintf(ac, sizeof ac, "IoDrvOrimSercos3 %d: no Sercos III master (%s %d)", iId, pcWhy, lCode);
  printf("%s\n", ac);
  fflush(stdout);
  if (Cmp::pICmpLog != nullptr)
    Cmp::pICmpLog->ILogAdd(nullptr, CMPID_CmpOrimSercos3, LOG_ERROR, ERR_FAILED, 0, "%s", ac);
}

// The master's constructor throws when its slave list cannot be made or
// initialised; that must not leave the runtime's start-up: the instance
// goes on without a master and the log says why. The controller drives
// one master core: a second connector of the type gets no master.
CL_Kel7ObjMitPar* BuildMaster(S_LogicalAddress st) {
  const int iId = static_cast<int>(st.ulInstance);
  if (g_pSercos3 != nullptr) {
    LogNoMaster(iId, "one exists", 0);
    return nullptr;
  }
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

PF_CMP_ORIM_DEVICE_NEW s_pfBuildMaster = BuildMaster;

// The phase event exists before CH_INIT_COMM, where the Sercos device
// components open it as they create their instances. A refused create
// leaves no handle behind that the master could post on.
void CreatePhaseEvent() {
  if (Cmp::pICmpEventMgr == nullptr) return;
  RTS_RESULT r = 99;
  RTS_HANDLE h = Cmp::pICmpEventMgr->IEventCreate(EVT_CmpOrimSercos3_Phase, CLASSID_CCmpOrimSercos3, &r);
  if (CL_GlobalDebug::m_bGlobalDebug) {
    CL_GlobalDebug::InsertM(CmpOrimSercos3Row::kDebugModule, CmpOrimSercos3Row::kDebugSubmodule, 8, 0x1000, __LINE__,
                            "Result %d \n", static_cast<int>(r));
    CL_GlobalDebug::InsertM(CmpOrimSercos3Row::kDebugModule, CmpOrimSercos3Row::kDebugSubmodule, 8, 0x1000, __LINE__,
                            "s_hEventConnectSlaves %x \n", Low32(h));
  }
  if (r == ERR_OK && h != nullptr && h != RTS_INVALID_HANDLE) {
    CmpOrimSercos3Row::s_hEventConnectSlaves = h;
    return;
  }
  CmpOrimSercos3Row::s_hEventConnectSlaves = nullptr;
  if (r == ERR_OK) r = ERR_FAILED;
  if (Cmp::pICmpLog != nullptr)
    Cmp::pICmpLog->ILogAdd(nullptr, CMPID_CmpOrimSercos3, LOG_ERROR, r, 0,
                           "Sercos III phase event 0x%x of 0x%x not created (result %d)", EVT_CmpOrimSercos3_Phase,
                           CLASSID_CCmpOrimSercos3, static_cast<int>(r));
}

}  // namespace

GLOBAL_SEAM_DEFINE_DEFAULT(CL_CmpOrimSercos3Neighbours, m_pfnNewMaster, NewMaster, "Sercos III master", 10);

PF_CMP_ORIM_DEVICE_NEW& CmpOrimSercos3Row::MasterFactory() { return s_pfBuildMaster; }

RTS_RESULT CmpOrimSercos3Row::AfterHook(RTS_UI32 ulHook, RTS_UINTPTR, RTS_UINTPTR) {
  if (ulHook == CH_INIT2) CreatePhaseEvent();
  return ERR_OK;
}

// The flags go on the master's connectors: the one its driver claimed and
// that connector's father.
RTS_RESULT CmpOrimSercos3Row::SetResetDeviceDiagState(IoDrvInfo* pInfo, RTS_UI32 ulState, bool bSet) {
  if (pInfo == reinterpret_cast<IoDrvInfo*>(RTS_INVALID_HANDLE) || pInfo == nullptr || Cmp::pICmpIoMgr == nullptr)
    return ERR_OK;
  auto* pObj = reinterpret_cast<CL_Kel7ObjMitPar*>(static_cast<uintptr_t>(pInfo->hSpecific));
  IoConfigConnector* pConnector = pObj != nullptr ? pObj->m_pIoDrvConnector : nullptr;
  for (int i = 0; i < 2 && pConnector != nullptr; i++, pConnector = pConnector->pFather.get()) {
    if (bSet)
      Cmp::pICmpIoMgr->IIoMgrConfigSetDiagnosis(pConnector, ulState);
    else
      Cmp::pICmpIoMgr->IIoMgrConfigResetDiagnosis(pConnector, ulState);
  }
  return ERR_OK;
}

void CmpOrimSercos3Row::ResetStatics() { s_hEventConnectSlaves = nullptr; }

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

// Applications link the hooks by name through the component manager. The
// manager's function keeps the name the export macro uses.
RTS_RESULT CmpOrimSercos3Row::ExportFunctions(PF_REGISTER_API2 s_pfCMRegisterAPI2) {
  CMPORIMSERCOS3_EXPORTS(CMP_EXPORT_ONE)
  return ERR_OK;
}

CMP_ORIM_DEVICE_ENTRY(CmpOrimSercos3)
