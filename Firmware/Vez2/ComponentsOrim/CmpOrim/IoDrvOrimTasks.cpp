// The main component's answers about the calling IEC task, the overrun
// report's reset, the IEC entries for the call stack and the extended
// configuration, the one-tick wait and the instance's shell dump.
#include <cstdio>
#include <cstring>

#include "CmpOrimImports.h"
#include "Diag.h"
#include "IoDrvOrim.h"
#include "Quorvane.h"
#include "Vez2.h"
#include "taskLib.h"

namespace {

constexpr int kCodeUserCallStack = 26;
constexpr uint32_t kModuleTypeUserCallStack = 0x8013;
constexpr RTS_UI32 kExceptionUserCallStack = 0x2000;

Task_Info* CurrentInfo() {
  Task_Desc* p = g_pCIoDrvOrim != nullptr ? g_pCIoDrvOrim->GetCurrentIecTaskDesc() : nullptr;
  return p != nullptr ? p->pInfo : nullptr;
}

unsigned Addr(const void* p) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(p)); }

}  // namespace

int CL_IoDrvOrim::VezTaskGetCycleCountIec() {
  Task_Info* p = CurrentInfo();
  return p != nullptr ? static_cast<int>(p->dwCycleCount) : 0;
}

int CL_IoDrvOrim::VezTaskGetPriorityIec() {
  Task_Info* p = CurrentInfo();
  return p != nullptr ? p->nPriority : -1;
}

int CL_IoDrvOrim::VezTaskGetIntervalIec() {
  Task_Info* p = CurrentInfo();
  return p != nullptr ? static_cast<int>(p->tInterval / 1000) : -1;
}

SYS_TASK_INFO* CL_IoDrvOrim::GetCurrentSysTaskInfo() {
  ISysTask* pSysTask = GetISysTaskRef();
  if (pSysTask == nullptr) return nullptr;
  RTS_HANDLE hTask = nullptr;
  if (pSysTask->ISysTaskGetCurrent(&hTask) != ERR_OK || hTask == nullptr || hTask == RTS_INVALID_HANDLE)
    return nullptr;
  SYS_TASK_INFO* pInfo = nullptr;
  if (static_cast<ISysTask*>(hTask)->ISysTaskGetInfo(&pInfo) != ERR_OK) return nullptr;
  return pInfo;
}

void CL_IoDrvOrim::CmpOrimBaseResetOverrunDiag() {
  ICmpIecTask* pIecTask = g_pCIoDrvOrim != nullptr ? g_pCIoDrvOrim->GetICmpIecTask() : nullptr;
  if (pIecTask == nullptr) return;
  tagAPPLICATION* pAppl = CL_Vez2::GetApplicationWithConfig();
  RTS_RESULT r = ERR_FAILED;
  const RTS_I32 n = pIecTask->IIecTaskGetNumOfTasks(pAppl, &r);
  for (RTS_I32 i = 0; i < n; i++) {
    Task_Desc* p = pIecTask->IIecTaskGetByIndex(pAppl, i, &r);
    if (p != nullptr && p->pInfo != nullptr) p->pInfo->bOverrunReported = 0;
  }
}

int CL_IoDrvOrim::SysUserCallStackIec(int32_t lCode) {
  char ac[16];
  snprintf(ac, sizeof ac, "%d", static_cast<int>(lCode));
  const S_LogicalAddress st = {kModuleTypeUserCallStack, static_cast<uint32_t>(taskIdSelf()), 0};
  if (g_pDiag != nullptr) g_pDiag->InsertMsg(kCodeUserCallStack, st, ac);
  if (pISysExcept != nullptr) {
    ExceptionCode code{kExceptionUserCallStack, 0};
    RegContext ctx{};
    pISysExcept->ISysExceptGenerateException2(0xFFFFFFFFu, code, ctx, 1);
  }
  return 0;
}

int CL_IoDrvOrim::UpdateIoExtendedConfigurationIec(IoExtendedConfiguration* pList, int32_t lCount) {
  s_pCmpOrimExtendedConfig = pList;
  s_diCmpOrimExtendedConfigCount = lCount;
  return 1;
}

int CL_CmpOrimTask::SysTaskWaitSleepOneTick() { return taskDelay(1); }

extern "C" int OrimSysTaskWaitSleepOneTick(void) {
  CL_CmpOrimTask task;
  return task.SysTaskWaitSleepOneTick();
}

void CL_IoDrvOrim::Show() {
  auto* pInfo = hCmpOrim != RTS_INVALID_HANDLE ? reinterpret_cast<IoDrvInfo*>(hCmpOrim) : nullptr;
  printf("hCmpOrim 0x%x\n", Addr(pInfo));
  printf("iRefCount %d\n", static_cast<int>(iRefCount));
  printf("this 0x%x\n", Addr(this));
  printf("static_cast<ICmpOrim *>(this) 0x%x\n", Addr(static_cast<ICmpOrim*>(this)));
  printf("static_cast<ICmpIoDrv *>(this) 0x%x\n", Addr(static_cast<ICmpIoDrv*>(this)));
  printf("static_cast<ICmpIoDrvParameter *>(this) 0x%x\n", Addr(static_cast<ICmpIoDrvParameter*>(this)));
  RTS_RESULT r = ERR_FAILED;
  void* pPar = QueryInterface(nullptr, ITFID_ICmpIoDrvParameter, &r);
  // Undo the query's reference by hand: a dump must never free the object.
  if (pPar != nullptr) iRefCount--;
  printf("ITFID_ICmpIoDrvParameter QueryInterface: 0x%x\n", Addr(pPar));
  printf("static_cast<IBase *>(this) 0x%x\n", Addr(static_cast<IBase*>(static_cast<ICmpLogBackend*>(this))));
  printf("m_lTaskMapListCount %d\n", static_cast<int>(m_lTaskMapListCount));
  printf("m_pTaskMapListOrim %p\n", static_cast<void*>(m_pTaskMapListOrim));
  if (pInfo != nullptr) {
    printf("pInfo->wId 0x%x\n", pInfo->wId);
    printf("pInfo->wModuleType 0x%x\n", pInfo->wModuleType);
    printf("pInfo->hSpecific 0x%x\n", static_cast<unsigned>(pInfo->hSpecific));
    printf("pInfo->szDriverName %s\n", pInfo->szDriverName);
    printf("pInfo->szVendorName %s\n", pInfo->szVendorName);
    printf("pInfo->szDeviceName %s\n", pInfo->szDeviceName);
    printf("pInfo->szFirmwareVersion %.*s\n", static_cast<int>(sizeof pInfo->szFirmwareVersion),
           pInfo->szFirmwareVersion);
    printf("pInfo->dwVersion 0x%x\n", static_cast<unsigned>(pInfo->dwVersion));
  }
  printf("m_ulCrcConfigAll 0x%x\n", m_ulCrcConfigAll);
  printf("m_ulCrcConfigResetRelevant 0x%x\n", m_ulCrcConfigResetRelevant);
  printf("m_ulCrcConfigParaAll 0x%x\n", m_ulCrcConfigParaAll);
  printf("m_ulCrcConfigAllOld 0x%x\n", m_ulCrcConfigAllOld);
  printf("m_ulCrcConfigResetRelevantOld 0x%x\n", m_ulCrcConfigResetRelevantOld);
  printf("m_ulCrcConfigParaAllOld 0x%x\n", m_ulCrcConfigParaAllOld);
  printf("m_pcAppRetainBackup 0x%x\n", Addr(m_pcAppRetainBackup));
  printf("m_lAppRetainBackupSize %d\n", static_cast<int>(m_lAppRetainBackupSize));
  printf("m_setEventConnection.size() %d\n", static_cast<int>(m_setEventConnection.size()));
  for (const Vez2EventConnectionTag& t : m_setEventConnection) {
    printf("pCSysEvent 0x%x lTriggerEnum %d lTaskId 0x%x semidOld 0x%x\n", Addr(t.pCSysEvent),
           static_cast<int>(t.lTriggerEnum), static_cast<unsigned>(t.lTaskId), Addr(t.semidOld));
    // The scheduler's event is a semaphore of its own: no reference count.
    printf("pCSysEvent->hEvent 0x%x\n", t.pCSysEvent != nullptr ? Addr(*t.pCSysEvent) : 0u);
    printf("pCSysEvent->iRefCount 0x%x\n", 0u);
  }
  fflush(stdout);
}

extern "C" void IoDrvOrimShow(void) {
  if (g_pCIoDrvOrim != nullptr) g_pCIoDrvOrim->Show();
}
