// The main component's event callbacks: the application manager's
// events bracket the controller object's stop and reset, the scheduler's
// bind IEC tasks with an external event to the maker's trigger sources,
// and the own life-cycle events refresh project data.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "CmpOrimBase.h"
#include "CmpOrimImports.h"
#include "CmpTraceMgr.h"
#include "Diag.h"
#include "GlobalSeams.h"
#include "IoDrvOrim.h"
#include "ObjVerwBootStatus.h"
#include "ObjVerwObjektContr.h"
#include "Quorvane.h"
#include "Vez2.h"
#include "semLib.h"
#include "sysLib.h"
#include "taskLib.h"

namespace {

constexpr CMPID kProviderApp = 2;
constexpr CMPID kProviderSchedule = 25;
constexpr int kNameChars = 14;
constexpr int kCodeOnlineChange = 56;
constexpr int kCodeDownload = 333;
constexpr int kLogAdrController = 0x12000000;
constexpr RTS_I16 kTaskCyclic = 0;
constexpr RTS_I16 kTaskExternal = 2;
constexpr RTS_I32 kSlotOverrunCheck = 75000;
constexpr RTS_UI32 kTraceTriggerOnProperty = 64;

struct Trigger {
  const char* pcName;
  int lEnum;
};
// s_arrpstVez2ExtenalEvent2TaskConfigText with the numbers of
// s_arrlVez2ExtenalEvent2TaskConfigEnum; 11 is not used.
constexpr Trigger kTriggers[] = {
    {"INIRQ1", 1},   {"INIRQ2", 2},   {"INIRQ3", 3},          {"INIRQ4", 4},           {"INIRQ1_4", 5},
    {"CLOCK", 6},    {"RTP_READ", 7}, {"RTP_MENC", 8},        {"RTP_LENC", 9},         {"RTP_AXIS", 10},
    {"CAMSWITCHGROUP0", 12}, {"CAMSWITCHGROUP1", 13}, {"MDT_WRITE_ACCESS", 14},
};

// The application: the first word of the event's record.
APPLICATION* AppOf(const EventParam* p) {
  const auto* ppApp = static_cast<const Ptr32<APPLICATION>*>(p->pParamData.get());
  return ppApp != nullptr ? ppApp->get() : nullptr;
}

// The application's name, at most its first 14 characters.
void AppName(const EventParam* p, char* pc, size_t n) {
  if (n == 0) return;
  pc[0] = '\0';
  APPLICATION* pApp = AppOf(p);
  if (pApp == nullptr) return;
  const size_t nCopy = strnlen(pApp->szName, std::min(n - 1, static_cast<size_t>(kNameChars)));
  memcpy(pc, pApp->szName, nCopy);
  pc[nCopy] = '\0';
}

// Whether an application's stop, reset or download reaches the Sercos
// devices. They are the axes of the application that holds the I/O
// configuration: the life cycle of any other application (one without a
// configuration of its own) leaves them alone while that one runs.
// Without such an application, for its own events and for those of an
// application it derives from or that derives from it, every device is
// reached, as with a single application.
bool ReachesAxes(const EventParam* p) {
  const APPLICATION* pApp = AppOf(p);
  ICmpIoMgr* pIoMgr = CL_Vez2::GetICmpIoMgrRef();
  ICmpApp* pApps = CL_Vez2::GetICmpAppRef();
  char szOwner[APP_NAME_LEN + 1] = "";
  int iLen = static_cast<int>(sizeof szOwner);
  if (pApp == nullptr || pIoMgr == nullptr || pApps == nullptr ||
      pIoMgr->IIoMgrGetConfigApplication(szOwner, &iLen) != ERR_OK)
    return true;
  szOwner[sizeof szOwner - 1] = '\0';
  if (strcmp(szOwner, pApp->szName) == 0) return true;
  RTS_RESULT r = ERR_FAILED;
  const APPLICATION* pOwner = pApps->IAppFindApplicationByName(szOwner, &r);
  if (pOwner == nullptr || r != ERR_OK || pOwner == pApp) return true;
  if (pApp->pParent.get() == pOwner || pOwner->pParent.get() == pApp) return true;
  return __atomic_load_n(&pOwner->ulState, __ATOMIC_SEQ_CST) != AS_RUN;
}

void IOAreaRegistry(int lOperation) {
  if (CL_IoDrvOrim::m_pfnIOAreaResetController != nullptr) CL_IoDrvOrim::m_pfnIOAreaResetController(lOperation);
}

bool BootComplete() { return CL_ObjVerwBootStatus::GetQuorvaneBootState(); }

int TicksPerSecond() {
  const int l = g_pQuorvane != nullptr ? g_pQuorvane->GetSysClkRate() : 0;
  return l > 0 ? l : sysClkRateGet();
}

void SoftwareError(const char* pcFormat, const char* pcWhere) {
  char ac[96];
  snprintf(ac, sizeof ac, pcFormat, pcWhere);
  if (g_pDiag != nullptr) g_pDiag->InsertMsgText(CL_Diag::kCodeSoftwareError, 0, GLOBAL_MSG_TYPE_DEFAULT, ac);
}

void EmptyName(TraceName* p) {
  char* pc = p->bAllocated != 0 ? p->psz : p->sz;
  if (pc != nullptr) pc[0] = '\0';
}

}  // namespace

int32_t CL_IoDrvOrim::m_lOnlineChangeCounter = 0;
GLOBAL_SEAM_DEFINE(CL_IoDrvOrim, m_pfnSetFastSyncTask, "fast-task binding", 15, E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_IoDrvOrim, m_pfnCamSwitchGroupTicks, "cam switch groups", 13, E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_IoDrvOrim, m_pfnIOAreaResetController, "I/O-area reset registry", 15,
                   E_SeamNeed::WhenProviderBuilt);

int CL_IoDrvOrim::TriggerOfExternalEvent(const char* pcName) {
  if (pcName == nullptr) return -1;
  for (const Trigger& t : kTriggers)
    if (strcmp(t.pcName, pcName) == 0) return t.lEnum;
  return -1;
}

void CL_IoDrvOrim::IEventCallback(EventParam* pEventParam) {
  if (pEventParam == nullptr) return;
  switch (pEventParam->ulProvider) {
    case kProviderSchedule: IEventCallbackCmpSchedule(pEventParam); break;
    case kProviderApp: IEventCallbackCmpApp(pEventParam); break;
    case CLASSID_CCmpOrim:
      if (pEventParam->ulEvent == EVT_ORIM_AfterSetParFirst) SetPojectInfoData();
      if (pEventParam->ulEvent == EVT_ORIM_AfterSetParEnd) SetParameterReferenzPointerMeth();
      break;
    default: break;
  }
}

void CL_IoDrvOrim::IEventCallbackCmpApp(EventParam* p) {
  const RTS_UI16 usVersion = p->usParamVersion;
  char acName[kNameChars + 1];
  switch (p->ulEvent) {
    case 0x10003:  // PrepareStop
      if (usVersion == 1 && g_pQuorvane != nullptr && ReachesAxes(p)) g_pQuorvane->StopIECPrgBegin();
      break;
    case 0x10004:  // StopDone
      if (usVersion != 1) break;
      if (g_pQuorvane != nullptr && ReachesAxes(p)) g_pQuorvane->StopIECPrgEnd();
      IOAreaRegistry(kIOAreaStopIECPrgEnd);
      break;
    case 0x10005:  // PrepareReset
      if (usVersion != 2) break;
      if (AppOf(p) != nullptr) EventUnregisterAllIEC(AppOf(p));
      if (g_pQuorvane != nullptr && ReachesAxes(p)) g_pQuorvane->ResetIECPrgBegin();
      if (deleteAllPropertiesfromTrace() != 0 && g_pDiag != nullptr)
        g_pDiag->InsertMsg(CL_Diag::kCodeSoftwareError, 0, GLOBAL_MSG_TYPE_DEFAULT, "506");
      break;
    case 0x10006:  // ResetDone
      if (usVersion != 2) break;
      SetParameterReferenzPointerMeth();
      if (g_pQuorvane != nullptr) g_pQuorvane->ResetIECPrgEnd(ReachesAxes(p));
      IOAreaRegistry(kIOAreaResetIO);
      break;
    case 0x10008:  // OnlineChangeDone
      AppName(p, acName, sizeof acName);
      if (g_pDiag != nullptr)
        g_pDiag->InsertMsg(kCodeOnlineChange, kLogAdrController, GLOBAL_MSG_TYPE_0X1000, acName);
      SetPojectInfoData();
      m_lOnlineChangeCounter++;
      break;
    case 0x10009:  // PrepareDownload
      CL_Vez2::SetResetRelevant(false);
      if (usVersion == 1 && g_pQuorvane != nullptr && ReachesAxes(p)) g_pQuorvane->ResetIECPrgBegin();
      break;
    case 0x1000A:  // DownloadDone
      if (usVersion != 1) break;
      if (p->usParamKind == 1) {
        AppName(p, acName, sizeof acName);
        if (BootComplete() && g_pDiag != nullptr)
          g_pDiag->InsertMsg(kCodeDownload, kLogAdrController, GLOBAL_MSG_TYPE_0X1000, acName);
        SetParameterReferenzPointerMeth();
      }
      if (BootComplete() && !ConfigChangeNeedsReset() && g_pObjVerwObjektContr != nullptr) {
        g_pObjVerwObjektContr->ParSetzenVez2();
        g_pObjVerwObjektContr->ObjNameSetzen();
      }
      if (g_pQuorvane != nullptr) g_pQuorvane->ResetIECPrgEnd(ReachesAxes(p));
      IOAreaRegistry(kIOAreaDownloadIECPrg);
      break;
    case 0x10019:  // AllBootprojectsLoaded
      if (usVersion == 1) EventAllBootProjectsLoaded(p);
      break;
    case 0x10014: {  // DenyStartBootproject
      auto* pDeny = static_cast<EVTPARAM_CmpApp_Deny*>(p->pParamData.get());
      APPLICATION* pApp = pDeny != nullptr ? pDeny->pApp.get() : nullptr;
      if (pApp != nullptr && HoldBootproject(pApp->szName)) pDeny->bDeny = 1;
      break;
    }
    default: break;
  }
}

void CL_IoDrvOrim::IEventCallbackCmpSchedule(EventParam* p) {
  if (p->usParamKind != 1 || p->usParamVersion != 1) return;
  auto* pRec = static_cast<EVTPARAM_CmpSchedule*>(p->pParamData.get());
  Task_Desc* ptd = pRec != nullptr ? pRec->pTaskDesc.get() : nullptr;
  if (ptd == nullptr || ptd->pInfo == nullptr) return;
  switch (p->ulEvent) {
    case EVT_SchedTaskCreateDone:
      if (GetICmpIecTask() != nullptr)
        GetICmpIecTask()->IIecTaskRegisterSlotCallback(ptd, kSlotOverrunCheck,
                                                   reinterpret_cast<void*>(CmpOrimBaseOverrunCheckCallback), 0);
      ptd->pInfo->bOverrunReported = 0;
      break;
    case EVT_ExternalEventTaskCreateDone: {
      const int lTrigger = TriggerOfExternalEvent(ptd->pInfo->pszExternalEvent.get());
      if (lTrigger >= 0) SetExternalEvent(pRec, lTrigger, 0);
      break;
    }
    case EVT_PrepareExternalEventTaskDelete: {
      // At any time, not only after the boot: a tag left behind would
      // later bind a deleted task and write into its freed record.
      Vez2EventConnectionTag key;
      key.pCSysEvent = EventCellOf(pRec);
      auto it = m_setEventConnection.find(key);
      if (it == m_setEventConnection.end()) break;
      Vez2EventConnectionTag tag = *it;
      ResetExternSysEvent(&tag);
      m_setEventConnection.erase(it);
      break;
    }
    default: break;
  }
}

RTS_HANDLE* CL_IoDrvOrim::EventCellOf(EVTPARAM_CmpSchedule* pRec) {
  Task_Desc* ptd = pRec != nullptr ? pRec->pTaskDesc.get() : nullptr;
  if (ptd == nullptr || ptd->hSched == RTS_INVALID_HANDLE || ptd->hSched == nullptr) return nullptr;
  return &static_cast<SchedTaskTag*>(ptd->hSched)->hEvent;
}

int CL_IoDrvOrim::SetExternalEvent(EVTPARAM_CmpSchedule* pEvent, int lTrigger, int lArgument) {
  Vez2EventConnectionTag tag;
  tag.pCSysEvent = EventCellOf(pEvent);
  if (tag.pCSysEvent == nullptr) return -1;
  Task_Desc* ptd = pEvent->pTaskDesc.get();
  const char* pcName = ptd->pInfo != nullptr ? ptd->pInfo->pszName.get() : nullptr;
  const TASK_ID tid = pcName != nullptr ? taskNameToId(pcName) : TASK_ID_ERROR;
  tag.lTriggerEnum = lTrigger;
  tag.lTaskId = tid;
  tag.lTriggerArgument = lArgument;
  auto ins = m_setEventConnection.insert(tag);
  // The set orders by the event cell only: a cell bound again takes the
  // new trigger and argument in place, and keeps its own semaphore.
  auto* pTag = const_cast<Vez2EventConnectionTag*>(&*ins.first);
  if (!ins.second) {
    pTag->lTriggerEnum = lTrigger;
    pTag->lTriggerArgument = lArgument;
    if (tid != TASK_ID_ERROR) pTag->lTaskId = tid;
  }
  if (!BootComplete()) return 0;
  return ReplaceExternVezEvent(pTag);
}

int CL_IoDrvOrim::ReplaceExternVezEvent(Vez2EventConnectionTag* pTag) {
  if (pTag == nullptr) {
    SoftwareError("plzs2EventConnection = 0 %s", "ReplaceExternVezEvent");
    return 0;
  }
  // The task's own semaphore is taken at the first binding only: the
  // cell holds a trigger's from then on.
  if (pTag->semidOld == RTS_INVALID_HANDLE) pTag->semidOld = *pTag->pCSysEvent;
  RTS_HANDLE hSem = nullptr;
  const int r = m_pfnSetFastSyncTask != nullptr
                    ? m_pfnSetFastSyncTask(pTag->lTaskId, 0, pTag->semidOld, &hSem, pTag->lTriggerEnum,
                                           pTag->lTriggerArgument, 0)
                    : -1;
  // Trigger 0 puts the task back on its own event, whatever the binder
  // answered: no task is left on a trigger it was taken off.
  if (pTag->lTriggerEnum == 0)
    *pTag->pCSysEvent = pTag->semidOld;
  else if (r == 0 && hSem != nullptr && hSem != RTS_INVALID_HANDLE)
    *pTag->pCSysEvent = hSem;
  // A task already waiting on its own event returns and waits on the
  // trigger's from its next cycle on.
  if (pTag->semidOld != nullptr && pTag->semidOld != RTS_INVALID_HANDLE)
    semFlush(static_cast<SEM_ID>(pTag->semidOld));
  return r;
}

void CL_IoDrvOrim::ResetExternSysEvent(Vez2EventConnectionTag* pTag) {
  if (pTag == nullptr) {
    SoftwareError("pVez2EventConnection = 0 %s", "ResetExternSysEvent");
    return;
  }
  if (pTag->semidOld != RTS_INVALID_HANDLE && pTag->pCSysEvent != nullptr) *pTag->pCSysEvent = pTag->semidOld;
}

void CL_IoDrvOrim::ReplaceExternVezEvents() {
  for (const Vez2EventConnectionTag& t : m_setEventConnection)
    ReplaceExternVezEvent(const_cast<Vez2EventConnectionTag*>(&t));
}

int CL_IoDrvOrim::VezTaskGetCurrentIntervalIec() {
  Task_Desc* ptd = GetCurrentIecTaskDesc();
  if (ptd == nullptr || ptd->pInfo == nullptr) return -2;
  if (ptd->pInfo->KindOfTask == kTaskCyclic) return static_cast<int>(ptd->pInfo->tInterval);
  if (ptd->pInfo->KindOfTask != kTaskExternal) return -2;
  const int lTrigger = TriggerOfExternalEvent(ptd->pInfo->pszExternalEvent.get());
  switch (lTrigger) {
    case 1: case 2: case 3: case 4: case 5: return -1;
    case 6: return 1000000 / TicksPerSecond();
    case 7: case 8: case 9: case 10: case 14:
      return g_pObjVerwObjektContr != nullptr ? CL_ObjVerwObjektContr::s_lSercosCycleTime * 1000 : 1000;
    case 12: case 13: {
      int32_t lTicks = 0;
      // A group that does not exist has no interval.
      if (m_pfnCamSwitchGroupTicks == nullptr || !m_pfnCamSwitchGroupTicks(lTrigger - 12, &lTicks)) return -2;
      return static_cast<int>(static_cast<int64_t>(lTicks) * 1000000 / TicksPerSecond());
    }
    default: return -2;
  }
}

int CL_IoDrvOrim::deleteAllPropertiesfromTrace() {
  int lResult = 0;
  RTS_RESULT r = ERR_FAILED;
  for (RTS_HANDLE hPacket = TraceMgrPacketGetFirst(&r); hPacket != RTS_INVALID_HANDLE && r == ERR_OK;
       hPacket = TraceMgrPacketGetNext(hPacket, &r)) {
    auto* pPacket = static_cast<TracePacket*>(hPacket);
    if (pPacket->Trigger.Flags == kTraceTriggerOnProperty) {
      TraceMgrPacketStop(hPacket);
      EmptyName(&pPacket->TriggerVariableName);
      pPacket->Trigger.Flags = 1;
      pPacket->Trigger.Edge = 0;
      pPacket->Trigger.Position = 0;
      pPacket->Trigger.UpdatesAfterTrigger = 0;
      pPacket->Trigger.Variable.Address.AddrFlags = 0;
      pPacket->Trigger.Variable.Address.aulWord[0] = 0;
      pPacket->Trigger.Variable.Class = 29;
      pPacket->Trigger.Variable.Size = 0x0FFFFFFF;
      TraceMgrPacketStart(hPacket);
    }
    RTS_RESULT rRec = ERR_FAILED;
    RTS_HANDLE hRecord = TraceMgrRecordGetFirst(hPacket, &rRec);
    while (hRecord != RTS_INVALID_HANDLE && rRec == ERR_OK) {
      RTS_HANDLE hNext = TraceMgrRecordGetNext(hPacket, hRecord, &rRec);
      TraceRecordConfiguration cfg{};
      if (TraceMgrRecordGetConfig(hPacket, hRecord, &cfg) == ERR_OK &&
          (cfg.Address.AddrFlags & TRACE_ADDR_PROPERTY) != 0)
        lResult = TraceMgrRecordRemove(hPacket, hRecord);
      hRecord = hNext;
    }
  }
  return lResult;
}
