#include "CmpAsyncMgr.h"

#include <cstdio>
#include <cstring>

#include "CmpEventMgr.h"
#include "CmpIecHandle.h"
#include "CmpMemPool.h"
#include "SysCpuHandling.h"
#include "SysEvent.h"
#include "SysTime.h"

CMP_CM_STATICS

// Tasks, system events, the clock and IEC calls are linked in directly.
#define CMPASYNCMGR_IMPORTS(I) \
  I(CmpEventMgr)               \
  I(CmpMemPool)
CMP_IMPORT_POINTERS(CMPASYNCMGR_IMPORTS)

#define ASYNC_CMP_NAME "CmpAsyncMgr"

// The manager's copy of a job; its address is the job handle. The marks
// are the manager's own: a removed job's state word belongs to its owner
// again, so the end of a job must not be read from it.
#define JOB_RUNNING 0x1          // its function is being called
#define JOB_REMOVED 0x2          // out of the list, record kept while it runs
#define JOB_RELEASE_ON_RETURN 0x4
#define JOB_KILLED 0x8           // forgotten: its state word and event stay as they are
typedef struct {
  ASYNCJOB_INFO2 Info;
  RTS_UI32 ulFlags;
  RTS_UI32 ulRunner;  // OS handle of the task calling it
  RTS_HANDLE hEvent;  // event mode: the opened event
} AsyncJob;

typedef struct tagASYNCTASK_INFO {
  RTS_HANDLE hTask;
  RTS_HANDLE hEvent;
  RTS_UI32 ulPriority;
  RTS_UI32 bEnd;
  RTS_UI32 bDeleting;  // ended from outside: the task leaves the record alone
  char szName[ASYNC_NAME_CHARS];
} ASYNCTASK_INFO;

alignas(8) static RTS_UI8 s_aJobMem[MEM_GET_STATIC_LEN(ASYNC_STATIC_RECORDS, sizeof(AsyncJob))];
alignas(8) static RTS_UI8 s_aWorkerMem[MEM_GET_STATIC_LEN(ASYNC_STATIC_RECORDS, sizeof(ASYNCTASK_INFO))];
static RTS_HANDLE s_hJobPool = RTS_INVALID_HANDLE;
static RTS_HANDLE s_hWorkerPool = RTS_INVALID_HANDLE;

static void* DataOf(RTS_BCB* b) { return reinterpret_cast<RTS_UI8*>(b) + sizeof(RTS_BCB); }
static RTS_BCB* FirstOf(RTS_HANDLE hPool) {
  return hPool != RTS_INVALID_HANDLE ? static_cast<RTS_PCB*>(hPool)->pUsed.get() : nullptr;
}
static bool Ready(void) { return s_hJobPool != RTS_INVALID_HANDLE && pICmpMemPool != nullptr; }
static void JobLock(void) { pICmpMemPool->IMemPoolLock(s_hJobPool); }
static void JobUnlock(void) { pICmpMemPool->IMemPoolUnlock(s_hJobPool); }
static void WorkerLock(void) { pICmpMemPool->IMemPoolLock(s_hWorkerPool); }
static void WorkerUnlock(void) { pICmpMemPool->IMemPoolUnlock(s_hWorkerPool); }

template <class T>
static T* Word(RTS_UI32 ul) {
  return reinterpret_cast<T*>(static_cast<uintptr_t>(ul));
}
static RTS_UI32 WordOf(const void* p) {
  RTS_UI32 ul = 0;
  Addr32From(p, &ul);
  return ul;
}
static void SetState(AsyncJob* j, RTS_UI32 ul) {
  RTS_UI32* p = j->Info.pulState.get();
  if (p != nullptr) __atomic_store_n(p, ul, __ATOMIC_SEQ_CST);
}
static RTS_UI32 State(const AsyncJob* j) {
  RTS_UI32* p = j->Info.pulState.get();
  return p != nullptr ? __atomic_load_n(p, __ATOMIC_SEQ_CST) : ASYNCSTATE_REMOVED;
}

static RTS_UI32 CurrentTask(void) {
  RTS_UI32 ul = 0;
  SysTaskGetCurrentOSHandle(&ul);
  return ul;
}

// A block of the pool, growing it by one heap block when it is empty.
static void* TakeBlock(RTS_HANDLE hPool, RTS_RESULT* pResult) {
  void* p = pICmpMemPool->IMemPoolGetBlock(hPool, pResult);
  if (p == nullptr) {
    RTS_RESULT r = pICmpMemPool->IMemPoolExtendDynamic(hPool, ASYNC_CMP_NAME, 1);
    if (r == ERR_OK) p = pICmpMemPool->IMemPoolGetBlock(hPool, pResult);
    else *pResult = r;
  }
  return p;
}

// Under the job lock: the record of that handle, taken out of the list or
// not, or null when the pool holds no such record.
static AsyncJob* FindJob(RTS_HANDLE hJob) {
  for (RTS_BCB* b = FirstOf(s_hJobPool); b != nullptr; b = b->pNext.get())
    if (DataOf(b) == hJob) return static_cast<AsyncJob*>(hJob);
  return nullptr;
}
static bool Registered(const AsyncJob* j) { return j != nullptr && (j->ulFlags & JOB_REMOVED) == 0; }

static void ReleaseJob(AsyncJob* j) {
  pICmpMemPool->IMemPoolRemoveUsedBlockFromPool(j, s_hJobPool);
  pICmpMemPool->IMemPoolPutBlock(j);
}

static ASYNCTASK_INFO* FindWorker(RTS_UI32 hTask) {
  ASYNCTASK_INFO* pFound = nullptr;
  WorkerLock();
  for (RTS_BCB* b = FirstOf(s_hWorkerPool); b != nullptr && pFound == nullptr; b = b->pNext.get()) {
    ASYNCTASK_INFO* w = static_cast<ASYNCTASK_INFO*>(DataOf(b));
    if (ToIecHandle(w->hTask) == hTask) pFound = w;
  }
  WorkerUnlock();
  return pFound;
}

static void ReleaseWorker(ASYNCTASK_INFO* w) {
  WorkerLock();
  pICmpMemPool->IMemPoolRemoveUsedBlockFromPool(w, s_hWorkerPool);
  pICmpMemPool->IMemPoolPutBlock(w);
  WorkerUnlock();
}

// Asks the worker to end and waits for it (destroyed after the time-out)
// unless the caller is the worker itself.
static void DeleteWorker(ASYNCTASK_INFO* w) {
  if (w->hTask != RTS_INVALID_HANDLE) {
    bool bSelf = ToIecHandle(w->hTask) != RTS_IEC_INVALID_HANDLE &&
                 static_cast<SYS_TASK_INFO*>(w->hTask)->ulOSHandle == CurrentTask();
    w->bDeleting = bSelf ? 0 : 1;
    SysTaskSetExit(w->hTask);
    if (w->hEvent != RTS_INVALID_HANDLE) SysEventSet(w->hEvent);
    if (!bSelf) SysTaskExit(w->hTask, ASYNC_WORKER_EXIT_MS);
  }
  if (w->hEvent != RTS_INVALID_HANDLE) SysEventDelete(w->hEvent);
  w->hTask = RTS_INVALID_HANDLE;
  w->hEvent = RTS_INVALID_HANDLE;
  ReleaseWorker(w);
}

// ---------------------------------------------------------------------
// Running jobs

static bool Matches(const AsyncJob* j, RTS_UI32 ulMode, RTS_UI32 ulKey, RTS_UI32 ulKey2, RTS_UI32 ulKey3) {
  const ASYNCJOB_PARAM* p = j->Info.pJobParam.get();
  switch (ulMode) {
    case ASYNCJOB_MODE_TASK:
      return p->hHandle == ulKey;
    case ASYNCJOB_MODE_EVENT:
      return p->ulKey == ulKey && p->ulPriority == ulKey2 && p->ulCmpId == ulKey3;
    default:
      return p->ulKey == ulKey;
  }
}

// The next waiting job of the mode with that key, set running; jobs whose
// time-out passed while they waited are marked and never run.
static AsyncJob* PickJob(RTS_UI32 ulMode, RTS_UI32 ulKey, RTS_UI32 ulKey2 = 0, RTS_UI32 ulKey3 = 0) {
  if (!Ready()) return nullptr;
  RTS_UI32 ulNow = SysTimeGetMs();
  AsyncJob* pFound = nullptr;
  JobLock();
  for (RTS_BCB* b = FirstOf(s_hJobPool); b != nullptr && pFound == nullptr; b = b->pNext.get()) {
    AsyncJob* j = static_cast<AsyncJob*>(DataOf(b));
    if (!Registered(j) || j->Info.ulMode != ulMode) continue;
    RTS_UI32 ulState = State(j);
    if (ulState == ASYNCSTATE_WAITING && j->Info.ulStartMs != 0 &&
        ulNow - j->Info.ulStartMs > j->Info.ulTimeoutMs) {
      SetState(j, ASYNCSTATE_TIMEOUT);
      continue;
    }
    if (ulState != ASYNCSTATE_WAITING || !Matches(j, ulMode, ulKey, ulKey2, ulKey3)) continue;
    SetState(j, ASYNCSTATE_RUNNING);
    j->ulFlags |= JOB_RUNNING;
    j->ulRunner = CurrentTask();
    pFound = j;
  }
  JobUnlock();
  return pFound;
}

static void CloseJobEvent(AsyncJob* j);

static void RunJob(AsyncJob* j) {
  if (j->Info.bIec != 0) {
    RTS_UI32 aBlock[3] = {j->Info.ulParam, 0, 0};
    int iSize = 8;
    RTS_UI32* pRet = &aBlock[1];
    if (j->Info.ulParam2 != 0) {
      aBlock[1] = j->Info.ulParam2;
      pRet = &aBlock[2];
      iSize = 12;
    }
    SysCpuCallIecFuncWithParams(Word<void()>(j->Info.pfJob), aBlock, iSize);
    j->Info.ulReturnValue = *pRet;
  } else {
    Word<void(void*)>(j->Info.pfJob)(Word<void>(j->Info.ulParam));
  }
  // A removal while it ran kept the record; one from the job itself, or a
  // kill, asked for its release now that nothing uses it.
  JobLock();
  j->ulFlags &= ~JOB_RUNNING;
  if ((j->ulFlags & JOB_RELEASE_ON_RETURN) != 0) {
    if ((j->ulFlags & JOB_KILLED) == 0) {
      CloseJobEvent(j);
      SetState(j, ASYNCSTATE_REMOVED);
    }
    ReleaseJob(j);
  } else if (Registered(j)) {
    SetState(j, ASYNCSTATE_DONE);
  }
  JobUnlock();
}

static void WorkerBody(SYS_TASK_PARAM* ptp) {
  RTS_HANDLE hTask = FromIecHandle(ptp->hTask);
  ASYNCTASK_INFO* w = Word<ASYNCTASK_INFO>(ptp->pParam);
  if (!Ready()) {
    SysTaskEnd(hTask, 0);
    return;
  }
  SysTaskEnter(hTask);
  bool bEndJobRan = false;
  while (__atomic_load_n(&ptp->bExit, __ATOMIC_SEQ_CST) == 0 && !bEndJobRan) {
    SysEventWait(w->hEvent, -1);
    AsyncJob* j;
    while ((j = PickJob(ASYNCJOB_MODE_TASK, ptp->hTask)) != nullptr) {
      RunJob(j);
      if (w->bEnd != 0) bEndJobRan = true;
    }
  }
  // Told to exit from outside: the one who asked releases the record.
  if (w->bDeleting == 0) DeleteWorker(w);
  SysTaskLeave(hTask);
  SysTaskEnd(hTask, 0);
}

static void EventCallback(EventParam* pEventParam) {
  if (pEventParam == nullptr) return;
  AsyncJob* j;
  while ((j = PickJob(ASYNCJOB_MODE_EVENT, EVENT_NUMBER(pEventParam->ulEvent),
                      EVENT_CLASS(pEventParam->ulEvent), pEventParam->ulProvider)) != nullptr)
    RunJob(j);
}

static RTS_RESULT WorkerException(ISysTask* pITask, RTS_UI32 ulException, RegContext Context);

static RTS_HANDLE CreateWorkerTask(ASYNCTASK_INFO* w, const char* pszName, RTS_RESULT* pResult) {
  char szName[ASYNC_NAME_CHARS + 16];
  if (pszName != nullptr && pszName[0] != 0)
    snprintf(szName, sizeof szName, "%s", pszName);
  else
    snprintf(szName, sizeof szName, "%s%ld", ASYNC_TASK_NAME, static_cast<long>(w->ulPriority));
  return SysTaskCreate(szName, WorkerBody, w, w->ulPriority, 0, 0, WorkerException, pResult);
}

// ---------------------------------------------------------------------
// Removing and killing

// Under the job lock. Unsubscribes an event job unless another job
// listens to the same event: the callback is registered once per event.
static void CloseJobEvent(AsyncJob* j) {
  if (j->hEvent == RTS_INVALID_HANDLE || pICmpEventMgr == nullptr) return;
  bool bShared = false;
  for (RTS_BCB* b = FirstOf(s_hJobPool); b != nullptr && !bShared; b = b->pNext.get()) {
    AsyncJob* o = static_cast<AsyncJob*>(DataOf(b));
    bShared = o != j && Registered(o) && o->hEvent == j->hEvent;
  }
  if (!bShared) pICmpEventMgr->IEventUnregisterCallbackFunction(j->hEvent, EventCallback);
  pICmpEventMgr->IEventClose(j->hEvent);
  j->hEvent = RTS_INVALID_HANDLE;
}

// Under the job lock.
static RTS_RESULT RemoveJob(AsyncJob* j) {
  if ((j->ulFlags & JOB_RUNNING) != 0) {
    j->ulFlags |= JOB_REMOVED;
    // A job removing itself ends in a moment: released when it returns.
    if (j->ulRunner != 0 && j->ulRunner == CurrentTask()) {
      j->ulFlags |= JOB_RELEASE_ON_RETURN;
      return ERR_OK;
    }
    // Never released while it runs: a later removal after its return does.
    return ERR_PENDING;
  }
  CloseJobEvent(j);
  SetState(j, ASYNCSTATE_REMOVED);
  ReleaseJob(j);
  return ERR_OK;
}

// Under the job lock. A running job's record stays until it returns,
// unless its dedicated worker was ended (or is the faulted one).
static void KillJob(AsyncJob* j, bool bFaulted) {
  bool bTaskGone = bFaulted;
  ASYNCJOB_PARAM* p = j->Info.pJobParam.get();
  if (j->Info.ulMode == ASYNCJOB_MODE_TASK) {
    ASYNCTASK_INFO* w = FindWorker(p->hHandle);
    if (w != nullptr && w->bEnd != 0 && w->hTask != RTS_INVALID_HANDLE &&
        static_cast<SYS_TASK_INFO*>(w->hTask)->ulOSHandle != CurrentTask()) {
      SysTaskDestroy(w->hTask);
      p->hHandle = RTS_IEC_INVALID_HANDLE;
      if (w->hEvent != RTS_INVALID_HANDLE) SysEventDelete(w->hEvent);
      ReleaseWorker(w);
      bTaskGone = true;
    }
  }
  j->ulFlags |= JOB_REMOVED | JOB_KILLED;
  if ((j->ulFlags & JOB_RUNNING) != 0 && !bTaskGone) {
    j->ulFlags |= JOB_RELEASE_ON_RETURN;
    return;
  }
  ReleaseJob(j);
}

// A worker's task raised an exception: its running job is lost, the
// worker gets a fresh task.
static RTS_RESULT WorkerException(ISysTask* pITask, RTS_UI32 ulException, RegContext Context) {
  if (!Ready()) return ERR_OK;
  // Tasks made without an interface object are handed in as null: the
  // handler runs in the faulting task.
  RTS_UI32 ulSelf = CurrentTask();
  ASYNCTASK_INFO* w = nullptr;
  WorkerLock();
  for (RTS_BCB* b = FirstOf(s_hWorkerPool); b != nullptr && w == nullptr; b = b->pNext.get()) {
    ASYNCTASK_INFO* o = static_cast<ASYNCTASK_INFO*>(DataOf(b));
    if (o->hTask == RTS_INVALID_HANDLE) continue;
    const SYS_TASK_INFO* t = static_cast<SYS_TASK_INFO*>(o->hTask);
    if (pITask != nullptr ? t->pItf.get() == pITask : t->ulOSHandle == ulSelf) w = o;
  }
  WorkerUnlock();
  if (w == nullptr) return ERR_OK;
  RTS_HANDLE hOld = w->hTask;
  bool bWorkerGone = false;
  JobLock();
  for (RTS_BCB* b = FirstOf(s_hJobPool); b != nullptr; b = b->pNext.get()) {
    AsyncJob* j = static_cast<AsyncJob*>(DataOf(b));
    if (!Registered(j) || j->Info.ulMode != ASYNCJOB_MODE_TASK ||
        j->Info.pJobParam->hHandle != ToIecHandle(hOld) || State(j) != ASYNCSTATE_RUNNING)
      continue;
    SetState(j, ASYNCSTATE_EXCEPTION);
    if (j->Info.pfException != 0)
      Word<RTS_RESULT(RTS_HANDLE, RTS_UI32, RegContext)>(j->Info.pfException)(hOld, ulException, Context);
    KillJob(j, true);
    bWorkerGone = FindWorker(ToIecHandle(hOld)) == nullptr;
    break;
  }
  JobUnlock();
  if (bWorkerGone) return ERR_OK;
  RTS_RESULT r = ERR_OK;
  RTS_HANDLE hNew = CreateWorkerTask(w, nullptr, &r);
  if (hNew == RTS_INVALID_HANDLE || (r & 0xFFFF) != ERR_OK) {
    if (w->hEvent != RTS_INVALID_HANDLE) SysEventDelete(w->hEvent);
    ReleaseWorker(w);
    return ERR_OK;
  }
  w->hTask = hNew;
  if (w->bEnd != 0) SysTaskAutoReleaseOnExit(hNew);
  SysTaskResume(hNew);
  return ERR_OK;
}

// ---------------------------------------------------------------------
// The API

static RTS_RESULT AddFail(AsyncJob* j, RTS_RESULT r) {
  j->Info.phJob.get()[0] = RTS_IEC_INVALID_HANDLE;
  JobLock();
  ReleaseJob(j);
  JobUnlock();
  return r;
}

static RTS_RESULT AddTaskJob(AsyncJob* j) {
  ASYNCJOB_PARAM* p = j->Info.pJobParam.get();
  if (s_pfCMCreateInstance == nullptr) return AddFail(j, ERR_NOT_SUPPORTED);
  const char* pszName = Word<const char>(p->ulKey);
  bool bNamed = pszName != nullptr && pszName[0] != 0;
  ASYNCTASK_INFO* w = nullptr;
  WorkerLock();
  for (RTS_BCB* b = FirstOf(s_hWorkerPool); b != nullptr && w == nullptr; b = b->pNext.get()) {
    ASYNCTASK_INFO* o = static_cast<ASYNCTASK_INFO*>(DataOf(b));
    if (o->hTask != RTS_INVALID_HANDLE && o->ulPriority == p->ulPriority &&
        (!bNamed || strcmp(o->szName, pszName) == 0))
      w = o;
  }
  bool bNew = w == nullptr;
  RTS_RESULT r = ERR_OK;
  if (!bNew) {
    p->bEnd = w->bEnd;
  } else {
    w = static_cast<ASYNCTASK_INFO*>(TakeBlock(s_hWorkerPool, &r));
    if (w == nullptr) {
      WorkerUnlock();
      return AddFail(j, r);
    }
    memset(w, 0, sizeof *w);
    w->hTask = RTS_INVALID_HANDLE;
    w->ulPriority = p->ulPriority;
    w->bEnd = p->bEnd;
    if (bNamed) snprintf(w->szName, sizeof w->szName, "%s", pszName);
    w->hEvent = SysEventCreate(nullptr, &r);
    if (w->hEvent == RTS_INVALID_HANDLE || w->hEvent == nullptr) {
      w->hEvent = RTS_INVALID_HANDLE;
      WorkerUnlock();
      ReleaseWorker(w);
      return AddFail(j, r != ERR_OK ? r : ERR_FAILED);
    }
    w->hTask = CreateWorkerTask(w, w->szName, &r);
    r &= 0xFFFF;
    if (w->hTask != RTS_INVALID_HANDLE && w->bEnd != 0) SysTaskAutoReleaseOnExit(w->hTask);
    pICmpMemPool->IMemPoolAppendUsedBlockToPool(w, s_hWorkerPool);
  }
  WorkerUnlock();
  p->hHandle = ToIecHandle(w->hTask);
  if (w->hTask == RTS_INVALID_HANDLE || r != ERR_OK) {
    if (w->hEvent != RTS_INVALID_HANDLE) SysEventDelete(w->hEvent);
    ReleaseWorker(w);
    return AddFail(j, r != ERR_OK ? r : ERR_FAILED);
  }
  JobLock();
  pICmpMemPool->IMemPoolAppendUsedBlockToPool(j, s_hJobPool);
  JobUnlock();
  if (bNew) SysTaskResume(w->hTask);
  SysEventSet(w->hEvent);
  return ERR_OK;
}

static RTS_RESULT AddEventJob(AsyncJob* j) {
  ASYNCJOB_PARAM* p = j->Info.pJobParam.get();
  p->hHandle = RTS_IEC_INVALID_HANDLE;
  if (pICmpEventMgr == nullptr) return AddFail(j, ERR_NOTIMPLEMENTED);
  RTS_RESULT r = ERR_OK;
  RTS_UI32 ulId = ((p->ulPriority & 0xFFFF) << 16) | (p->ulKey & 0xFFFF);
  RTS_HANDLE hEvent = pICmpEventMgr->IEventOpen(ulId, p->ulCmpId, &r);
  if (hEvent == RTS_INVALID_HANDLE || hEvent == nullptr || r != ERR_OK) return AddFail(j, ERR_NOTIMPLEMENTED);
  JobLock();
  r = pICmpEventMgr->IEventRegisterCallbackFunction(hEvent, EventCallback, 0);
  // The callback is registered once per event; further jobs share it.
  if (r == ERR_DUPLICATE) {
    for (RTS_BCB* b = FirstOf(s_hJobPool); b != nullptr && r != ERR_OK; b = b->pNext.get()) {
      AsyncJob* o = static_cast<AsyncJob*>(DataOf(b));
      if (Registered(o) && o->hEvent == hEvent) r = ERR_OK;
    }
  }
  if (r != ERR_OK) {
    JobUnlock();
    pICmpEventMgr->IEventClose(hEvent);
    return AddFail(j, ERR_NOTIMPLEMENTED);
  }
  j->hEvent = hEvent;
  p->hHandle = ToIecHandle(hEvent);
  pICmpMemPool->IMemPoolAppendUsedBlockToPool(j, s_hJobPool);
  JobUnlock();
  return ERR_OK;
}

RTS_RESULT AsyncAdd2(ASYNCJOB_INFO2* pJob) {
  if (pJob == nullptr || pJob->pfJob == 0 || !pJob->pJobParam || !pJob->pulState || !pJob->phJob ||
      pJob->ulMode > ASYNCJOB_MODE_HOOK)
    return ERR_PARAMETER;
  if (!Ready()) return ERR_NOTINITIALIZED;
  RTS_RESULT r = ERR_OK;
  JobLock();
  AsyncJob* j = static_cast<AsyncJob*>(TakeBlock(s_hJobPool, &r));
  JobUnlock();
  if (j == nullptr) return r != ERR_OK ? r : ERR_NOMEMORY;
  *j = AsyncJob{};
  j->Info = *pJob;
  j->Info.ulReturnValue = 0;
  j->hEvent = RTS_INVALID_HANDLE;
  *pJob->phJob.get() = WordOf(j);
  if (j->Info.bIec != 0) j->Info.pfJob = *Word<RTS_UI32>(pJob->pfJob);
  j->Info.ulStartMs = j->Info.ulTimeoutMs != 0 ? SysTimeGetMs() : 0;
  // A clock reading of 0 would mean "no time-out".
  if (j->Info.ulTimeoutMs != 0 && j->Info.ulStartMs == 0) j->Info.ulStartMs = 1;
  SetState(j, ASYNCSTATE_WAITING);
  switch (j->Info.ulMode) {
    case ASYNCJOB_MODE_EVENT:
      return AddEventJob(j);
    case ASYNCJOB_MODE_HOOK:
      JobLock();
      pICmpMemPool->IMemPoolAppendUsedBlockToPool(j, s_hJobPool);
      JobUnlock();
      return ERR_OK;
    default:
      return AddTaskJob(j);
  }
}

RTS_HANDLE AsyncAdd(PFASYNCJOB pfJob, RTS_UI32 ulParam, RTS_UI32 ulParam2, RTS_UI32* pulState, RTS_I32 bIec,
                    RTS_UI32 ulMode, RTS_UI32 ulTimeoutMs, ASYNCJOB_PARAM* pJobParam, RTS_RESULT* pResult) {
  ASYNCJOB_INFO2 info = {};
  RTS_UI32 hJob = RTS_IEC_INVALID_HANDLE;
  RTS_RESULT r = ERR_PARAMETER;
  if (Addr32From(reinterpret_cast<void*>(pfJob), &info.pfJob) && info.pulState.set(pulState) &&
      info.pJobParam.set(pJobParam) && info.phJob.set(&hJob)) {
    info.ulParam = ulParam;
    info.ulParam2 = ulParam2;
    info.bIec = bIec != 0 ? 1 : 0;
    info.ulMode = ulMode;
    info.ulTimeoutMs = ulTimeoutMs;
    r = AsyncAdd2(&info);
  }
  if (pResult != nullptr) *pResult = r;
  return r == ERR_OK ? AsyncJobHandle(hJob) : RTS_INVALID_HANDLE;
}

static bool BadHandle(RTS_HANDLE hJob) { return hJob == RTS_INVALID_HANDLE || hJob == nullptr; }

RTS_RESULT AsyncRemove(RTS_HANDLE hJob) {
  if (BadHandle(hJob)) return ERR_PARAMETER;
  if (!Ready()) return ERR_OK;
  JobLock();
  AsyncJob* j = FindJob(hJob);
  // Released already: nothing left to touch.
  RTS_RESULT r = j != nullptr ? RemoveJob(j) : ERR_OK;
  JobUnlock();
  return r;
}

RTS_RESULT AsyncRemoveAll(void) {
  if (!Ready()) return ERR_OK;
  JobLock();
  RTS_BCB* b = FirstOf(s_hJobPool);
  while (b != nullptr) {
    RTS_BCB* pNext = b->pNext.get();
    AsyncJob* j = static_cast<AsyncJob*>(DataOf(b));
    if (Registered(j)) RemoveJob(j);
    b = pNext;
  }
  JobUnlock();
  return ERR_OK;
}

RTS_RESULT AsyncKill(RTS_HANDLE hJob) {
  if (BadHandle(hJob) || !Ready()) return ERR_PARAMETER;
  JobLock();
  AsyncJob* j = FindJob(hJob);
  RTS_RESULT r = ERR_PARAMETER;
  if (Registered(j)) {
    KillJob(j, false);
    r = ERR_OK;
  }
  JobUnlock();
  return r;
}

RTS_RESULT AsyncGetJobReturnValue(RTS_HANDLE hJob, RTS_UI32* pulValue) {
  if (BadHandle(hJob) || pulValue == nullptr || !Ready()) return ERR_PARAMETER;
  JobLock();
  // A stale handle must not read a released record.
  AsyncJob* j = FindJob(hJob);
  if (j != nullptr) *pulValue = j->Info.ulReturnValue;
  JobUnlock();
  return j != nullptr ? ERR_OK : ERR_PARAMETER;
}

// ---------------------------------------------------------------------
// IEC functions

static void asyncadd(asyncadd_struct* p) {
  ASYNCJOB_INFO2 info = {};
  RTS_UI32 hJob = RTS_IEC_INVALID_HANDLE;
  info.pfJob = p->pfJob;
  info.ulParam = p->ulParam;
  info.ulParam2 = p->ulParam2;
  info.pulState.setRaw(p->pulState);
  info.bIec = p->bIec;
  info.ulMode = p->ulMode;
  info.ulTimeoutMs = p->ulTimeoutMs;
  info.pJobParam.setRaw(p->pJobParam);
  info.phJob.set(&hJob);
  RTS_RESULT r = AsyncAdd2(&info);
  if (p->pResult != 0) *Word<RTS_RESULT>(p->pResult) = r;
  p->AsyncAdd = r == ERR_OK ? hJob : RTS_IEC_INVALID_HANDLE;
}
static void asyncremove(asyncremove_struct* p) { p->AsyncRemove = AsyncRemove(AsyncJobHandle(p->hJob)); }
static void asynckill(asynckill_struct* p) { p->AsyncKill = AsyncKill(AsyncJobHandle(p->hJob)); }
static void asyncremoveall(asyncremoveall_struct* p) { p->AsyncRemoveAll = AsyncRemoveAll(); }
static void asyncgetjobreturnvalue(asyncgetjobreturnvalue_struct* p) {
  p->AsyncGetJobReturnValue = AsyncGetJobReturnValue(AsyncJobHandle(p->hJob), Word<RTS_UI32>(p->pulValue));
}

// ---------------------------------------------------------------------
// Hooks

static RTS_RESULT CreatePools(void) {
  if (pICmpMemPool == nullptr) return ERR_NOTINITIALIZED;
  RTS_RESULT r = ERR_OK;
  if (s_hJobPool == RTS_INVALID_HANDLE)
    s_hJobPool = pICmpMemPool->IMemPoolCreateStatic(sizeof(AsyncJob), sizeof(s_aJobMem), s_aJobMem, &r);
  if (s_hWorkerPool == RTS_INVALID_HANDLE)
    s_hWorkerPool =
        pICmpMemPool->IMemPoolCreateStatic(sizeof(ASYNCTASK_INFO), sizeof(s_aWorkerMem), s_aWorkerMem, &r);
  if (s_hJobPool == nullptr) s_hJobPool = RTS_INVALID_HANDLE;
  if (s_hWorkerPool == nullptr) s_hWorkerPool = RTS_INVALID_HANDLE;
  return r;
}

static void DeletePools(void) {
  if (pICmpMemPool == nullptr) return;
  if (s_hWorkerPool != RTS_INVALID_HANDLE) {
    RTS_BCB* b;
    while ((b = FirstOf(s_hWorkerPool)) != nullptr) DeleteWorker(static_cast<ASYNCTASK_INFO*>(DataOf(b)));
  }
  RTS_HANDLE hJobs = s_hJobPool;
  RTS_HANDLE hWorkers = s_hWorkerPool;
  s_hJobPool = RTS_INVALID_HANDLE;
  s_hWorkerPool = RTS_INVALID_HANDLE;
  if (hJobs != RTS_INVALID_HANDLE) pICmpMemPool->IMemPoolDelete(hJobs, ASYNC_CMP_NAME);
  if (hWorkers != RTS_INVALID_HANDLE) pICmpMemPool->IMemPoolDelete(hWorkers, ASYNC_CMP_NAME);
}

static RTS_RESULT HookFunction(RTS_UI32 ulHook, RTS_UINTPTR, RTS_UINTPTR) {
  RTS_RESULT r = ERR_OK;
  switch (ulHook) {
    case CH_INIT:
      r = CreatePools();
      break;
    case CH_EXIT:
      DeletePools();
      break;
    default:
      break;
  }
  AsyncJob* j;
  while ((j = PickJob(ASYNCJOB_MODE_HOOK, ulHook)) != nullptr) RunJob(j);
  return r;
}

static RTS_RESULT ImportFunctions(void) {
  CMP_IMPORT_ALL(CMPASYNCMGR_IMPORTS);
  return ERR_OK;
}

static void EntryInit(void) {
  CMP_IMPORT_RESET(CMPASYNCMGR_IMPORTS);
  s_hJobPool = RTS_INVALID_HANDLE;
  s_hWorkerPool = RTS_INVALID_HANDLE;
}

CMP_EXPORTS(CMPASYNCMGR_EXPORTS)
CMP_WRAPPER_CLASS(CCmpAsyncMgr, ICmpAsyncMgr, ITFID_ICmpAsyncMgr, CMPASYNCMGR_API)
CMP_SINGLETON(CCmpAsyncMgr, ICmpAsyncMgr, CLASSID_CCmpAsyncMgr)
CMP_VERSION(CMP_VERSION_CmpAsyncMgr)
CMP_ENTRY_WITH(CmpAsyncMgr, CMPID_CmpAsyncMgr, CLASSID_CCmpAsyncMgr, EntryInit)
