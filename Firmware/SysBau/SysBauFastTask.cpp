// Fast synchronous IEC tasks and the service tasks' priorities.
#include "SysBauFastTask.h"

#include <cstdio>
#include <cstring>

#include "Addr32.h"
#include "CamSwitchGroup.h"
#include "CamSwitchGroupContr.h"
#include "CmpApp.h"
#include "CmpIecTask.h"
#include "CmpOrimIecNeighbours.h"
#include "CmpSchedule.h"
#include "Diag.h"
#include "GlobalSeams.h"
#include "GlobalTask.h"
#include "IoDrvOrim.h"
#include "Quorvane.h"
#include "QuorvaneHwType.h"
#include "Rtp.h"
#include "SercosDeviceStaticContr.h"
#include "SysTask.h"
#include "Vez2.h"
#include "remLib.h"
#include "taskLib.h"

GLOBAL_SEAM_DEFINE(CL_SysBauFastTaskNeighbours, m_pfnFastInputSem, "fast digital inputs", 17,
                   E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_SysBauFastTaskNeighbours, m_pfnVezTaskGetSemControlTaskRef, "legacy runtime", 28,
                   E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_SysBauFastTaskNeighbours, m_pfnVezTaskSetControlTaskContinueFlag, "legacy runtime", 28,
                   E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_SysBauFastTaskNeighbours, m_pfnVezTaskGetTaskDefRef, "legacy runtime", 28,
                   E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_SysBauFastTaskNeighbours, m_pfnVezTaskGetIECTaskId, "legacy runtime", 28,
                   E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_SysBauFastTaskNeighbours, m_pfnVezTaskGetIECTaskIdByName, "legacy runtime", 28,
                   E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_SysBauFastTaskNeighbours, m_pfnVezTcpIpSetServerPrio, "legacy runtime", 28,
                   E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_SysBauFastTaskNeighbours, m_pfnI8250SetComServerPrio, "serial server", 18,
                   E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_SysBauFastTaskNeighbours, m_pfnPhyGebSetPriority, "physical encoders", 14,
                   E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE_DEFAULT(CL_SysBauFastTaskNeighbours, m_pfnTaskGet, TaskGet, "runtime tasks", 2);
GLOBAL_SEAM_DEFINE_DEFAULT(CL_SysBauFastTaskNeighbours, m_pfnTaskGetNumOfTasks, TaskGetNumOfTasks, "runtime tasks", 2);

namespace {

using N = CL_SysBauFastTaskNeighbours;

constexpr int32_t kLastTrigger = 14;
constexpr int32_t kLegacyTasks = 64;
constexpr int kNameChars = 20;
constexpr int kCodeClockNotSupported = 307;
constexpr int kCodeTaskPriority = 22;
constexpr uint16_t kLastKind = 135;

// The default priority of triggers 0..14; 12 and 13 follow their group.
constexpr int32_t kDefaultPriority[kLastTrigger + 1] = {0, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 220, 0, 0, 20};

uint32_t SemId(SEM_ID s) {
  uint32_t ul = 0;
  return s != nullptr && Addr32From(s, &ul) ? ul : 0;
}
SEM_ID SemOf(uint32_t ul) { return reinterpret_cast<SEM_ID>(static_cast<uintptr_t>(ul)); }

CL_CamSwitchGroup* GroupOf(int32_t lTrigger) {
  return lTrigger == E_VEZ_TASK_FAST_TRIGGER_CAMSWITCHGROUP0 || lTrigger == E_VEZ_TASK_FAST_TRIGGER_CAMSWITCHGROUP1
             ? g_pCamSwitchGroup[lTrigger - E_VEZ_TASK_FAST_TRIGGER_CAMSWITCHGROUP0]
             : nullptr;
}

// The refusals that bind nothing: 0, -2 or -3.
int CheckTrigger(int32_t lTrigger) {
  if (lTrigger < 0 || lTrigger > kLastTrigger) return -2;
  if ((lTrigger == E_VEZ_TASK_FAST_TRIGGER_CAMSWITCHGROUP0 || lTrigger == E_VEZ_TASK_FAST_TRIGGER_CAMSWITCHGROUP1) &&
      GroupOf(lTrigger) == nullptr)
    return -3;
  return 0;
}

int32_t TicksRule(int32_t lTicks, int32_t lNotPositive) { return lTicks > 0 ? lTicks : lNotPositive; }

// The task registry's entry with that address, so an id from a program
// is never read before it is known to be one.
SYS_TASK_INFO* RegisteredTask(SysBauVezIecTaskId id) {
  if (id == 0) return nullptr;
  const int n = N::m_pfnTaskGetNumOfTasks();
  for (int i = 0; i < n; i++) {
    SYS_TASK_INFO* p = N::m_pfnTaskGet(i);
    uint32_t ul = 0;
    if (p != nullptr && Addr32From(p, &ul) && ul == id) return p;
  }
  return nullptr;
}

// The IEC task whose scheduler record is the task's parameter; null for
// a task that is none. The parameter is only compared, never read.
Task_Desc* IecTaskOf(const SYS_TASK_INFO* p) {
  if (p == nullptr || p->tp.pParam == 0 || g_pCIoDrvOrim == nullptr) return nullptr;
  ICmpApp* pApp = g_pCIoDrvOrim->GetICmpAppRef();
  ICmpIecTask* pIecTask = g_pCIoDrvOrim->GetICmpIecTask();
  if (pApp == nullptr || pIecTask == nullptr) return nullptr;
  RTS_RESULT r = ERR_FAILED;
  for (APPLICATION* pAppl = pApp->IAppGetFirstApp(&r); pAppl != nullptr; pAppl = pApp->IAppGetNextApp(pAppl, &r)) {
    const RTS_I32 n = pIecTask->IIecTaskGetNumOfTasks(pAppl, &r);
    for (RTS_I32 i = 0; i < n; i++) {
      Task_Desc* ptd = pIecTask->IIecTaskGetByIndex(pAppl, i, &r);
      if (ptd == nullptr || ptd->hSched == nullptr || ptd->hSched == RTS_INVALID_HANDLE) continue;
      uint32_t ul = 0;
      if (Addr32From(ptd->hSched, &ul) && ul == p->tp.pParam) return ptd;
    }
  }
  return nullptr;
}

// The own priority of the operating-system task as the runtime created
// it; the current one for a task the runtime does not know.
int32_t OwnPriority(int32_t lTaskId) {
  const int n = N::m_pfnTaskGetNumOfTasks();
  for (int i = 0; i < n; i++) {
    const SYS_TASK_INFO* p = N::m_pfnTaskGet(i);
    if (p != nullptr && p->ulOSHandle == static_cast<uint32_t>(lTaskId)) return static_cast<int32_t>(p->ulOSPriority);
  }
  int lPriority = 0;
  taskPriorityGet(lTaskId, &lPriority);
  return lPriority;
}

// The main component's binding: (task id, 0, the task's current event,
// out: the trigger's semaphore, trigger, argument as priority, 0).
int BindForMainComponent(int lTaskId, int, RTS_HANDLE hSemCurrent, RTS_HANDLE* phSem, int lTrigger, int lArgument,
                         int) {
  uint32_t ulSem = 0;
  if (hSemCurrent != RTS_INVALID_HANDLE && hSemCurrent != nullptr) Addr32From(hSemCurrent, &ulSem);
  // The main component knows no own priority: undoing must not leave the
  // task at priority 0, above everything.
  SYSFUNC_FASTTASK_DEF_IN stIn{lTaskId, lTrigger == E_VEZ_TASK_FAST_TRIGGER_NONE ? OwnPriority(lTaskId) : 0, ulSem};
  SYSFUNC_FASTTASK_DEF_OUT stOut{};
  const int r = SetFastSyncTask(stIn, &stOut, lTrigger, lArgument, 0);
  if (phSem != nullptr) *phSem = stOut.pFastSem != 0 ? static_cast<RTS_HANDLE>(SemOf(stOut.pFastSem)) : nullptr;
  return r;
}

struct KindTask {
  uint16_t uwKind;
  const char* pcName;
};
// The kinds that set one task by its name.
constexpr KindTask kKindTasks[] = {
    {1, "tNet0"},           {2, "TskTCPMSrv"},        {11, "TskRs232Srv"},     {20, "TskMoni"},
    {21, "TskLogger"},      {22, "TskReorg"},         {25, "TskLed"},          {30, "TskCanServer"},
    {31, "TskCanErr"},      {71, "ipftps"},           {73, "ipcom_telnetd"},   {74, "tRlogind"},
    {75, "tRlogind"},       {77, "VezTaskCtrlServer"}, {80, "TskExc"},         {81, "TskDiag"},
    {83, "TskRtp"},         {90, "tExcTask"},         {91, "tLogTask"},        {92, "tWdbTask"},
    {93, "TskTrigIdleMes"}, {94, "TskIdle"},          {95, "TskUsv"},          {96, "TskCamSwitchGroup"},
    {97, "TskResMemoryContr"}, {98, "TskHilTcpSrv"},  {99, "TskHilMbSrv"},     {100, "TskSercosApp"},
    {101, "TskWinContr"},   {102, "TskWinServer"},    {103, "NetbiosServer"},  {104, "NetManageServer"},
    {106, "Audio"},         {107, "TskSercosExtDiag"}, {109, "TskSerDbg"},     {111, "TskSerSim"},
    {120, "TskDebugServer"}, {121, "AJob"},           {130, "TskPic"},         {131, "TaskLcdButton"},
    {132, "TskSyncRx"},     {133, "TskSyncClk"},      {134, "TskSyncApp"},     {135, "TskBatteryLowWarningDelay"},
};

int SetNamedTaskPriority(const char* pcName, int32_t lPriority) {
  const TASK_ID tid = taskNameToId(pcName);
  if (tid == TASK_ID_ERROR) return -1;
  return taskPrioritySet(tid, lPriority) == OK ? 0 : -1;
}

}  // namespace

GLOBAL_SEAM_LINK(CL_IoDrvOrim, m_pfnSetFastSyncTask, &BindForMainComponent);

extern "C" int SetFastSyncTask(SYSFUNC_FASTTASK_DEF_IN stIn, SYSFUNC_FASTTASK_DEF_OUT* pstOut, int32_t eTrigger,
                               int32_t lPriority, int32_t lTicks) {
  if (pstOut == nullptr) return -1;
  pstOut->eTrigger = eTrigger;
  const int rCheck = CheckTrigger(eTrigger);
  if (rCheck != 0) {
    pstOut->eTrigger = 0;
    return rCheck;
  }
  const int32_t lGiven = lPriority != 0 ? lPriority : kDefaultPriority[eTrigger];
  int32_t lNewPriority = lGiven;
  uint32_t ulSem = pstOut->pFastSem;
  int32_t lNewTicks = TicksRule(lTicks, -1);
  switch (eTrigger) {
    case E_VEZ_TASK_FAST_TRIGGER_NONE:
      lNewPriority = CL_Vez2::m_bIsStarted ? stIn.lPriorityOrg : GlobalTaskIecPrioToVxWorks(stIn.lPriorityOrg);
      ulSem = 0;
      lNewTicks = 0;
      break;
    case E_VEZ_TASK_FAST_TRIGGER_INIRQ1: case E_VEZ_TASK_FAST_TRIGGER_INIRQ2: case E_VEZ_TASK_FAST_TRIGGER_INIRQ3:
    case E_VEZ_TASK_FAST_TRIGGER_INIRQ4: case E_VEZ_TASK_FAST_TRIGGER_INIRQ1_4:
      // Only hardware type 0 has the fast inputs; elsewhere the task
      // keeps its own event.
      if (TestHwType(GLOBAL_HW_TYPE_0) && N::m_pfnFastInputSem != nullptr) ulSem = SemId(N::m_pfnFastInputSem(eTrigger));
      break;
    case E_VEZ_TASK_FAST_TRIGGER_CLOCK:
      ulSem = 0;
      lNewTicks = TicksRule(lTicks, 1);
      break;
    case E_VEZ_TASK_FAST_TRIGGER_CONTROL_TASK:
      ulSem = N::m_pfnVezTaskGetSemControlTaskRef != nullptr ? SemId(N::m_pfnVezTaskGetSemControlTaskRef()) : 0;
      break;
    case E_VEZ_TASK_FAST_TRIGGER_CAMSWITCHGROUP0: case E_VEZ_TASK_FAST_TRIGGER_CAMSWITCHGROUP1: {
      // Just above the group's own task, whatever was asked.
      const CL_CamSwitchGroup* pGroup = GroupOf(eTrigger);
      ulSem = SemId(pGroup->GetTriggerSem());
      lNewPriority = pGroup->m_lTaskPriority - 1;
      break;
    }
    default: {
      // The motion cycle's stages: read, master encoders, logical
      // encoders, axes, then the MDT write.
      const int lStage = eTrigger == E_VEZ_TASK_FAST_TRIGGER_MDT_WRITE_ACCESS ? 4 : eTrigger - 7;
      ulSem = g_pRtp != nullptr ? SemId(g_pRtp->m_pSemStage[lStage]) : 0;
      break;
    }
  }
  // A reader of the same record must never see the semaphore without its
  // ticks.
  taskLock();
  pstOut->pFastSem = ulSem;
  pstOut->lTicks = lNewTicks;
  taskUnlock();
  if (eTrigger == E_VEZ_TASK_FAST_TRIGGER_CLOCK && g_pDiag != nullptr)
    g_pDiag->InsertMsgText(kCodeClockNotSupported, 0, GLOBAL_MSG_TYPE_DEFAULT,
                           "E_VEZ_TASK_FAST_TRIGGER_CLOCK not supported");
  if (eTrigger == E_VEZ_TASK_FAST_TRIGGER_CONTROL_TASK && N::m_pfnVezTaskSetControlTaskContinueFlag != nullptr)
    N::m_pfnVezTaskSetControlTaskContinueFlag(false);
  // With pre-emption enabled again. A wrong task id is refused, so the
  // caller keeps the task on its own event.
  const bool bPriorityOk = taskPrioritySet(stIn.lVxWorksTaskId, lNewPriority) == OK;
  // A task waiting on the trigger runs once more, then on its own event.
  if (eTrigger == E_VEZ_TASK_FAST_TRIGGER_NONE && bPriorityOk && stIn.semidFastSemUsed != 0)
    semGive(SemOf(stIn.semidFastSemUsed));
  return bPriorityOk ? 0 : -1;
}

extern "C" int SetFastSyncTaskByVezTaskId(SysBauVezIecTaskId id, int16_t wTrigger, int32_t lPriority, int32_t) {
  EVTPARAM_CmpSchedule stEvent{};
  if (CL_Vez2::m_bIsStarted) {
    const SYS_TASK_INFO* pInfo = RegisteredTask(id);
    Task_Desc* ptd = IecTaskOf(pInfo);
    if (ptd == nullptr) return -1;
    stEvent.pTaskDesc.set(ptd);
    Addr32From(static_cast<SchedTaskTag*>(ptd->hSched)->hEvent, &stEvent.hEvent);
  } else {
    int32_t lTaskId = 0, lIecPriority = 0;
    uint32_t ulSem = 0;
    if (id >= static_cast<uint32_t>(kLegacyTasks) || N::m_pfnVezTaskGetTaskDefRef == nullptr ||
        !N::m_pfnVezTaskGetTaskDefRef(id, &lTaskId, &lIecPriority, &ulSem))
      return -1;
  }
  // The main component binds through its seam, once: here only the
  // refusals, so a refused trigger is never recorded.
  const int rCheck = CheckTrigger(wTrigger);
  if (rCheck != 0) return rCheck;
  return CL_Vez2::SetExternalEvent(&stEvent, wTrigger, lPriority);
}

extern "C" int SetFastSyncTaskIdSelf(uint16_t uwTrigger, int32_t lPriority, int32_t lTicks) {
  uint32_t id = 0;
  if (CL_Vez2::m_bIsStarted) {
    const SYS_TASK_INFO* p = CL_Vez2::GetCurrentSysTaskInfo();
    if (p == nullptr || !Addr32From(p, &id)) return -1;
  } else {
    const int32_t l = N::m_pfnVezTaskGetIECTaskId != nullptr ? N::m_pfnVezTaskGetIECTaskId(taskIdSelf()) : -1;
    if (l < 0) return -1;
    id = static_cast<uint32_t>(l);
  }
  return SetFastSyncTaskByVezTaskId(id, static_cast<int16_t>(uwTrigger), lPriority, lTicks);
}

extern "C" int SetFastSyncTaskByName(const char* pcName, uint16_t uwTrigger, int32_t lPriority, int32_t lTicks) {
  if (pcName == nullptr) return -1;
  uint32_t id = 0;
  if (!CL_Vez2::m_bIsStarted) {
    const int32_t l = N::m_pfnVezTaskGetIECTaskIdByName != nullptr ? N::m_pfnVezTaskGetIECTaskIdByName(pcName) : -1;
    if (l < 0) return -1;
    id = static_cast<uint32_t>(l);
  } else {
    const int n = N::m_pfnTaskGetNumOfTasks();
    for (int i = 0; i < n && id == 0; i++) {
      SYS_TASK_INFO* p = N::m_pfnTaskGet(i);
      if (p == nullptr || strncmp(p->szName, pcName, kNameChars) != 0) continue;
      const Task_Desc* ptd = IecTaskOf(p);
      if (ptd != nullptr && ptd->pAppl != nullptr) Addr32From(p, &id);
    }
    if (id == 0) return -1;
  }
  return SetFastSyncTaskByVezTaskId(id, static_cast<int16_t>(uwTrigger), lPriority, lTicks);
}

extern "C" int SetTaskPriorityIec(uint16_t uwKind, int32_t lPriority) {
  char acText[80];
  snprintf(acText, sizeof acText, "%u/%d", static_cast<unsigned>(uwKind), static_cast<int>(lPriority));
  const S_LogicalAddress stSource = g_pQuorvane != nullptr
                                        ? g_pQuorvane->GetLogAddrOfIecTask()
                                        : S_LogicalAddress{CL_Diag::kIecModuleType, static_cast<uint32_t>(taskIdSelf()), 0};
  if (g_pDiag != nullptr) g_pDiag->InsertMsg(kCodeTaskPriority, stSource, GLOBAL_MSG_TYPE_1, acText);
  if (uwKind > kLastKind) return -1;
  for (const KindTask& k : kKindTasks)
    if (k.uwKind == uwKind) return SetNamedTaskPriority(k.pcName, lPriority);
  switch (uwKind) {
    case 3:
      if (N::m_pfnVezTcpIpSetServerPrio != nullptr) N::m_pfnVezTcpIpSetServerPrio(lPriority);
      return 0;
    case 4: case 23: case 24: case 72: return 0;
    case 10:
      if (N::m_pfnI8250SetComServerPrio != nullptr) N::m_pfnI8250SetComServerPrio(lPriority);
      return 0;
    case 26: return N::m_pfnPhyGebSetPriority != nullptr && N::m_pfnPhyGebSetPriority(lPriority) ? 0 : -1;
    case 32:
      SetNamedTaskPriority("TskCopMaErr", lPriority);
      SetNamedTaskPriority("TskCopSlErr", lPriority);
      return 0;
    case 70:
      SetNamedTaskPriority("tShell0", lPriority);
      return 0;
    case 76:
      rlogTaskPriority = lPriority;
      return 0;
    case 82: case 110: return CL_SercosDeviceStaticContr::SetPriority(lPriority) ? 0 : -1;
    default: return -1;
  }
}
GLOBAL_SEAM_LINK(CL_CmpOrimIecNeighbours, m_pfnSetTaskPriority, &SetTaskPriorityIec);
