#include "GlobalParallelTasks.h"

#include <atomic>
#include <new>

namespace {

struct S_Shared {
  SEM_ID pLock = nullptr;
  SEM_ID pAllExited = nullptr;
  uint32_t ulCounter = 0;
  std::atomic<int> iReferences{1};
  CL_GlobalParallelTasks::Work work;

  void Release() {
    if (--iReferences == 0) {
      if (pLock != nullptr) semDelete(pLock);
      if (pAllExited != nullptr) semDelete(pAllExited);
      delete this;
    }
  }
};

int TaskEntry(_Vx_usr_arg_t argShared, _Vx_usr_arg_t argItem) {
  auto* p = reinterpret_cast<S_Shared*>(argShared);
  p->work(reinterpret_cast<void*>(argItem), p->ulCounter, p->pLock, p->pAllExited);
  p->Release();
  return 0;
}

}  // namespace

TASK_ID CL_GlobalParallelTasks::Spawn(const char* pcName, int iPriority, int iOptions, size_t uStackSize,
                                      FUNCPTR pEntry, _Vx_usr_arg_t arg1, _Vx_usr_arg_t arg2, _Vx_usr_arg_t arg3,
                                      _Vx_usr_arg_t arg4) {
  return taskSpawn(pcName, iPriority, iOptions, uStackSize, pEntry, arg1, arg2, arg3, arg4);
}

CL_GlobalParallelTasks::E_CountDown CL_GlobalParallelTasks::CountDown(uint32_t& rulCounter, SEM_ID pLock,
                                                                      SEM_ID pAllExited, int32_t lLockTicks) {
  if (semTake(pLock, lLockTicks) != OK) return LOCK_TIMEOUT;
  E_CountDown e = COUNTED_DOWN;
  if (rulCounter == 0)
    e = COUNTER_ZERO;
  else if (--rulCounter == 0)
    semGive(pAllExited);
  // Given back in either case: a task holding it would stall every other
  // one and the caller's wait.
  semGive(pLock);
  return e;
}

int CL_GlobalParallelTasks::Run(const std::vector<S_Task>& aTasks, const S_Settings& rSettings, Work work,
                                const std::function<void(void*)>& onSpawnFailure,
                                const std::function<void(E_Wait)>& onWaitTimeout) {
  auto* pShared = new (std::nothrow) S_Shared();
  if (pShared == nullptr) return -1;
  pShared->pLock = semBCreate(SEM_Q_FIFO, SEM_FULL);
  pShared->pAllExited = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
  pShared->work = std::move(work);
  if (pShared->pLock == nullptr || pShared->pAllExited == nullptr) {
    pShared->Release();
    return -1;
  }
  pShared->ulCounter = static_cast<uint32_t>(aTasks.size());
  int lFailed = 0;
  for (const S_Task& t : aTasks) {
    ++pShared->iReferences;
    const TASK_ID tid = rSettings.pfnSpawn(t.acName, rSettings.iPriority, rSettings.iOptions, rSettings.uStackSize,
                                           reinterpret_cast<FUNCPTR>(&TaskEntry),
                                           reinterpret_cast<_Vx_usr_arg_t>(pShared),
                                           reinterpret_cast<_Vx_usr_arg_t>(t.pItem), 0, 0);
    if (tid != TASK_ID_ERROR && tid != TASK_ID_NULL) continue;
    --pShared->iReferences;
    ++lFailed;
    if (onSpawnFailure) onSpawnFailure(t.pItem);
    // A task that never started counts itself down, so the all-exited
    // signal still comes when the started ones are through.
    CountDown(pShared->ulCounter, pShared->pLock, pShared->pAllExited, rSettings.lWaitTicks);
  }
  // Nothing to wait for without tasks: nobody would give the signal.
  if (!aTasks.empty()) {
    if (semTake(pShared->pAllExited, rSettings.lWaitTicks) != OK && onWaitTimeout) onWaitTimeout(WAIT_ALL_EXITED);
    if (semTake(pShared->pLock, rSettings.lWaitTicks) != OK) {
      if (onWaitTimeout) onWaitTimeout(WAIT_LOCK);
    } else {
      semGive(pShared->pLock);  // a task still running may yet pass it
    }
  }
  pShared->Release();
  return lFailed;
}
