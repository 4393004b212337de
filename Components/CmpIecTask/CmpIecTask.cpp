// The IEC task manager.
//
// Tasks sit in the used list of the task pool in creation order; the
// pool's recursive lock guards changes of the list and the walks that act
// on tasks, while look-ups that only read walk it without the lock.
// A task made by __sys__setup__tasks is reached through its own handle
// (hIecTask holds it), so a reloaded task is always the one acted on.
#include "CmpIecTask.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <strings.h>

#include "CMUtils.h"
#include "CmpApp.h"
#include "CmpEventMgr.h"
#include "CmpLog.h"
#include "CmpMemPool.h"
#include "CmpSchedule.h"
#include "CmpSettings.h"
#include "SysCpuHandling.h"
#include "SysExcept.h"
#include "SysSem.h"
#include "SysTime.h"

// Creates, runs, supervises and removes the tasks of IEC applications on top of a separate
// scheduler. A task gets a descriptor from a pool, is handed to the scheduler and joins the list
// only when it is complete; a cycle then waits for exclusive sections, runs the generated code,
// checks the watchdog and updates the statistics. State flags in the task's info record tie these
// steps together, and stop, reset, debugger and exception handling read and change the same flags.
// The pools must exist before tasks are made, and the tasks must go before the pools are deleted.
CMP_CM_STATICS

#define CMPIECTASK_IMPORTS(I) \
  I(CmpApp)                   \
  I(CmpEventMgr)              \
  I(CmpLog)                   \
  I(CmpSchedule)              \
  I(CmpSettings)              \
  I(SysTime)
CMP_IMPORT_POINTERS(CMPIECTASK_IMPORTS)

static_assert(IECTASK_SLOT_POOL_LEN == MEM_GET_STATIC_LEN(IECTASK_STATIC_SLOTS, sizeof(SlotCallbackEntry)),
              "slot storage in the task object");

// One application's semaphore of its exclusive section.
typedef struct {
  APPLICATION* pAppl;
  // Owned by the entry: AppSemaphoreCreate makes it and AppSemaphoreDelete destroys it, with the
  // application's first and last task.
  RTS_HANDLE hSem;
} AppSemaphoreEntry;

// Static storage covers the first IECTASK_STATIC_TASKS tasks. IecTaskCreate extends the task pool
// by one block at a time beyond that, while AppSemaphoreCreate answers ERR_NOMEMORY when it gets
// no block.
alignas(8) static RTS_UI8 s_TaskPoolMemory[MEM_GET_STATIC_LEN(IECTASK_STATIC_TASKS, sizeof(Task_Desc))];
alignas(8) static RTS_UI8 s_SemPoolMemory[MEM_GET_STATIC_LEN(IECTASK_STATIC_APP_SEMAPHORES, sizeof(AppSemaphoreEntry))];

static RTS_HANDLE s_hTaskPool = RTS_INVALID_HANDLE;
static RTS_HANDLE s_hSemPool = RTS_INVALID_HANDLE;
static RTS_HANDLE s_hExclusiveSem = RTS_INVALID_HANDLE;
static RTS_I32 s_iNumOfTasks = 0;
// Spares the normal cycle a semaphore call: IecTaskCycle looks at the semaphores only while one of
// these flags is set. The second flag serves the per-application sections.
static volatile RTS_UI32 s_bTasksMustSync = 0;
static volatile RTS_UI32 s_bTasksMustSyncOnApp = 0;
// Used by IecTasksWaitForStop when its caller passes -2 as the timeout; ReadSettings can replace
// the default.
static RTS_I32 s_iWaitForStopTimeoutMs = 10000;
// A task whose name equals this one gets TF_VISU_TASK at creation, so an exception in it disables
// that task alone. An empty name marks no task.
static char s_szVisuTask[64];
static RTS_I32 s_bSimpleCycle = 0;
static RTS_HANDLE s_hEvtDownloadDone = RTS_INVALID_HANDLE;
static RTS_HANDLE s_hEvtPrepareDownload = RTS_INVALID_HANDLE;

// The events created at CH_INIT2, in the order of their ids.
static const RTS_UI32 s_aulEventIds[] = {EVT_AfterReadingInputs, EVT_BeforeWritingOutputs, EVT_BeforeReadingInputs,
                                         EVT_AfterWritingOutputs, EVT_ReloadInit,           EVT_TaskCreateDone,
                                         EVT_TaskPrepareDelete};
#define IECTASK_NUM_OF_EVENTS (sizeof(s_aulEventIds) / sizeof(s_aulEventIds[0]))
// Parallel to s_aulEventIds: the handle at index i belongs to the id at index i, which EventOf
// relies on.
static RTS_HANDLE s_ahEvents[IECTASK_NUM_OF_EVENTS];

/* ---- helpers ------------------------------------------------------------- */

static Task_Desc* Desc(RTS_HANDLE h) {
  // Filters just the two empty values; any other handle is taken as the descriptor's address.
  // Whether it still names a listed task is what InList answers.
  return (h == RTS_INVALID_HANDLE || h == nullptr) ? nullptr : static_cast<Task_Desc*>(h);
}
// The default for h lets an error path store its code and return the invalid handle in one
// statement; pResult may be null.
static RTS_HANDLE SetResult(RTS_RESULT* pResult, RTS_RESULT r, RTS_HANDLE h = RTS_INVALID_HANDLE) {
  if (pResult != nullptr) *pResult = r;
  return h;
}

static RTS_UI64 NowUs(void) {
  RTS_UI64 ull = 0;
  if (pISysTime != nullptr)
    pISysTime->ISysTimeGetUs(&ull);
  else
    SysTimeGetUs(&ull);
  return ull;
}
static RTS_UI32 NowMs(void) { return pISysTime != nullptr ? pISysTime->ISysTimeGetMs() : SysTimeGetMs(); }

// Does nothing while there is no pool, so callers need no test of their own before CH_INIT or
// after CH_EXIT. The lock is recursive, so code that holds it may call functions that take it
// again.
static void Lock(void) {
  if (s_hTaskPool != RTS_INVALID_HANDLE) MemPoolLock(s_hTaskPool);
}
static void Unlock(void) {
  if (s_hTaskPool != RTS_INVALID_HANDLE) MemPoolUnlock(s_hTaskPool);
}

// A pool block is an RTS_BCB header directly followed by its data, so the two are converted by
// adding or subtracting the header size. Null stays null, which is how the end of the used list
// ends a walk.
static Task_Desc* BlockData(RTS_BCB* b) {
  return b != nullptr ? reinterpret_cast<Task_Desc*>(reinterpret_cast<RTS_UI8*>(b) + sizeof(RTS_BCB)) : nullptr;
}
static RTS_BCB* HeaderOf(void* p) { return reinterpret_cast<RTS_BCB*>(static_cast<RTS_UI8*>(p) - sizeof(RTS_BCB)); }
static Task_Desc* FirstTask(void) {
  return s_hTaskPool != RTS_INVALID_HANDLE ? BlockData(static_cast<RTS_PCB*>(s_hTaskPool)->pUsed.get()) : nullptr;
}
static Task_Desc* NextTask(Task_Desc* p) { return BlockData(HeaderOf(p)->pNext.get()); }

// Walks the tasks of one application (every task when pAppl is null) in
// list order until f answers true; returns that task.
template <class F>
static Task_Desc* FindTask(APPLICATION* pAppl, F f) {
  // The next link is read after f returns, so f must not unlink or free the task it is given.
  // IecFreeTasks therefore searches from the head again after each deletion.
  for (Task_Desc* p = FirstTask(); p != nullptr; p = NextTask(p)) {
    if (pAppl != nullptr && p->pAppl != pAppl) continue;
    if (f(p)) return p;
  }
  return nullptr;
}
template <class F>
static void ForTasks(APPLICATION* pAppl, F f) {
  FindTask(pAppl, [&](Task_Desc* p) {
    f(p);
    return false;
  });
}

// Compares addresses only and reads nothing through pTask, so it can test a handle whose task may
// already be gone.
static bool InList(Task_Desc* pTask) {
  return pTask != nullptr && FindTask(nullptr, [&](Task_Desc* p) { return p == pTask; }) != nullptr;
}

static RTS_HANDLE EventOf(RTS_UI32 ulEventId) {
  for (size_t i = 0; i < IECTASK_NUM_OF_EVENTS; i++)
    if (s_aulEventIds[i] == ulEventId) return s_ahEvents[i];
  return RTS_INVALID_HANDLE;
}
// Stays silent when the event was not created or there is no event manager; task handling does not
// depend on anyone listening.
static void Post(RTS_UI32 ulEventId, void* pTask) {
  RTS_HANDLE h = EventOf(ulEventId);
  if (h == RTS_INVALID_HANDLE || pICmpEventMgr == nullptr) return;
  EVTPARAM_CmpIecTask rec;
  rec.pTask.set(static_cast<Task_Desc*>(pTask));
  pICmpEventMgr->IEventPost2(h, EVTPARAMID_CmpIecTask, EVTVERSION_CmpIecTask, &rec);
}

static const char* AppName(const APPLICATION* pAppl) { return pAppl != nullptr ? pAppl->szName : ""; }
static const char* TaskName(const Task_Desc* p) {
  const char* psz = p->pInfo != nullptr ? p->pInfo->pszName.get() : nullptr;
  return psz != nullptr ? psz : "";
}

/* ---- application semaphores ---------------------------------------------- */

template <class F>
static AppSemaphoreEntry* FindSem(F f) {
  // The pool is locked for the search only. The entry that comes back is used after the unlock,
  // and stays in place until the application's last task is deleted.
  if (s_hSemPool == RTS_INVALID_HANDLE) return nullptr;
  MemPoolLock(s_hSemPool);
  AppSemaphoreEntry* pFound = nullptr;
  for (RTS_BCB* b = static_cast<RTS_PCB*>(s_hSemPool)->pUsed.get(); b != nullptr && pFound == nullptr;
       b = b->pNext.get()) {
    AppSemaphoreEntry* e = reinterpret_cast<AppSemaphoreEntry*>(reinterpret_cast<RTS_UI8*>(b) + sizeof(RTS_BCB));
    if (f(e)) pFound = e;
  }
  MemPoolUnlock(s_hSemPool);
  return pFound;
}
static RTS_HANDLE AppSemaphore(APPLICATION* pAppl) {
  AppSemaphoreEntry* e = FindSem([&](AppSemaphoreEntry* x) { return x->pAppl == pAppl; });
  return e != nullptr ? e->hSem : RTS_INVALID_HANDLE;
}
// Fills the entry completely before linking it in, so a search cannot meet an entry without its
// semaphore. When no semaphore can be made, the block goes straight back, as it was not listed
// yet.
static RTS_RESULT AppSemaphoreCreate(APPLICATION* pAppl) {
  if (s_hSemPool == RTS_INVALID_HANDLE) return ERR_NOTINITIALIZED;
  AppSemaphoreEntry* e =
      static_cast<AppSemaphoreEntry*>(MemPoolGetBlock2(s_hSemPool, 0, IECTASK_COMPONENT_NAME, nullptr));
  if (e == nullptr) return ERR_NOMEMORY;
  RTS_RESULT r = ERR_OK;
  e->pAppl = pAppl;
  e->hSem = SysSemCreate(&r);
  if (e->hSem == RTS_INVALID_HANDLE) {
    MemPoolPutBlock(e);
    return ERR_FAILED;
  }
  MemPoolLock(s_hSemPool);
  MemPoolAddUsedBlock(e);
  MemPoolUnlock(s_hSemPool);
  return ERR_OK;
}
// Unlinks the entry before deleting the semaphore, so AppSemaphore can no longer hand out the
// handle while it is being destroyed.
static RTS_RESULT AppSemaphoreDelete(APPLICATION* pAppl) {
  AppSemaphoreEntry* e = FindSem([&](AppSemaphoreEntry* x) { return x->pAppl == pAppl; });
  if (e == nullptr) return ERR_PARAMETER;
  MemPoolLock(s_hSemPool);
  MemPoolRemoveUsedBlock(e);
  MemPoolUnlock(s_hSemPool);
  SysSemDelete(e->hSem);
  MemPoolPutBlock(e);
  return ERR_OK;
}

/* ---- creation and deletion ----------------------------------------------- */

RTS_I32 IecTaskCalculateId(APPLICATION* pAppl, RTS_I32 iIndex, RTS_RESULT* pResult) {
  if (pAppl == nullptr) {
    SetResult(pResult, ERR_PARAMETER);
    return -1;
  }
  SetResult(pResult, ERR_OK);
  // The upper 16 bits hold the application's id and the lower 16 the task index: application 3,
  // index 2 gives 3 * 65536 + 2 = 196610. The shift is done unsigned so that it cannot overflow a
  // signed value.
  return static_cast<RTS_I32>((static_cast<RTS_UI32>(pAppl->iId) << 16) + static_cast<RTS_UI32>(iIndex));
}

// Builds the descriptor outside the list, registers it with the scheduler and only then appends
// it. Until the append, an error needs no more than giving the block back, plus the semaphore if
// the application has no other task. The caller's pTaskInfo is kept by address and must outlive
// the task.
RTS_HANDLE IecTaskCreate(APPLICATION* pAppl, Task_Info* pTaskInfo, RTS_RESULT* pResult) {
  if (pAppl == nullptr || pTaskInfo == nullptr) return SetResult(pResult, ERR_PARAMETER);
  if (s_hTaskPool == RTS_INVALID_HANDLE) return SetResult(pResult, ERR_NOTINITIALIZED);
  RTS_RESULT r = ERR_OK;
  Task_Desc* p = static_cast<Task_Desc*>(MemPoolGetBlock(s_hTaskPool, nullptr));
  if (p == nullptr) {
    // The pool has no free block left: it grows by exactly one and the request is repeated.
    if (MemPoolExtendDynamic(s_hTaskPool, IECTASK_COMPONENT_NAME, 1) != ERR_OK) return SetResult(pResult, ERR_NOMEMORY);
    p = static_cast<Task_Desc*>(MemPoolGetBlock(s_hTaskPool, nullptr));
    if (p == nullptr) return SetResult(pResult, ERR_FAILED);
  }
  // A reused block still holds the previous task's data. The handle fields need RTS_INVALID_HANDLE
  // rather than the zeros set here, hence the assignments below.
  memset(p, 0, sizeof(*p));
  RTS_I32 iIndex = 0;
  // The index ends at the number of tasks the application already has in the list, because the new
  // task is not listed yet: with two tasks present, positions 0 and 1 answer and the new one gets
  // index 2.
  Lock();
  while (IecTaskGetByIndex(pAppl, iIndex, nullptr) != nullptr) iIndex++;
  p->iId = IecTaskCalculateId(pAppl, iIndex, nullptr);
  p->hIecTask = RTS_INVALID_HANDLE;
  p->hSched = RTS_INVALID_HANDLE;
  p->hSlotPOUPool = RTS_INVALID_HANDLE;
  p->pCppInstance = RTS_INVALID_HANDLE;
  p->pAppl = pAppl;
  p->pInfo = pTaskInfo;
  // The state flags live in the info record, which outlasts the descriptor; flags left by an
  // earlier task on the same record would otherwise carry over, for example after a reload.
  pTaskInfo->iState = 0;
  // Created with the application's first task and shared by its later ones. A failure here does
  // not stop the creation; IecTaskEnterExclusiveSection2 then answers ERR_FAILED for this
  // application.
  if (AppSemaphore(pAppl) == RTS_INVALID_HANDLE) AppSemaphoreCreate(pAppl);
  Unlock();
  // The scheduler knows the task from here on, but IecTaskCycle refuses it until TS_VALID is set
  // below.
  p->hSched = pICmpSchedule != nullptr ? pICmpSchedule->ISchedAddTask(p, &r) : RTS_INVALID_HANDLE;
  if (p->hSched == RTS_INVALID_HANDLE || r != ERR_OK) {
    MemPoolPutBlock(p);
    // The failed task was never listed, so a count of zero means the semaphore was made for this
    // task alone.
    if (IecTaskGetNumOfTasks(pAppl, nullptr) == 0) AppSemaphoreDelete(pAppl);
    return SetResult(pResult, ERR_FAILED);
  }
  Lock();
  s_iNumOfTasks++;
  if (s_szVisuTask[0] != 0 && strcmp(TaskName(p), s_szVisuTask) == 0) p->dwTaskFlags |= TF_VISU_TASK;
  IecTaskStateSet(p, TS_VALID);
  // Appending instead of adding at the head keeps creation order, on which the look-ups by index
  // rest.
  MemPoolAppendUsedBlock(p);
  Unlock();
  Post(EVT_TaskCreateDone, p);
  return SetResult(pResult, ERR_OK, p);
}

// Resets the handle as well, so a second call finds nothing to delete.
static void DeleteSlotPool(Task_Desc* p) {
  if (p->hSlotPOUPool != RTS_INVALID_HANDLE) MemPoolDelete(p->hSlotPOUPool, IECTASK_COMPONENT_NAME);
  p->hSlotPOUPool = RTS_INVALID_HANDLE;
}

// The task leaves the list and the scheduler; its slot pool stays when
// bKeepSlots is set (a reload hands it on).
static RTS_RESULT DeleteTask(Task_Desc* p, RTS_UI32 ulTimeoutMs, bool bKeepSlots) {
  // Listeners are told while the descriptor is still complete and listed.
  Post(EVT_TaskPrepareDelete, p);
  // Kept aside because the descriptor's block is given back before the count of the remaining
  // tasks needs the application.
  APPLICATION* pAppl = p->pAppl;
  // Without TS_VALID IecTaskCycle runs no further cycle of this task. It is then unlinked before
  // the scheduler removes it, so list walks stop finding it first.
  IecTaskStateClear(p, TS_VALID);
  Lock();
  bool bListed = MemPoolRemoveUsedBlock(p) == ERR_OK;
  Unlock();
  RTS_RESULT r = ERR_OK;
  if (pICmpSchedule != nullptr && p->hSched != RTS_INVALID_HANDLE) r = pICmpSchedule->ISchedRemoveTask2(p->hSched, ulTimeoutMs);
  p->hSched = RTS_INVALID_HANDLE;
  // The slot pool's storage is part of the descriptor, so the pool must be deleted before the
  // block goes back.
  if (!bKeepSlots) DeleteSlotPool(p);
  MemPoolPutBlock(p);
  Lock();
  // The counter covers listed tasks, so it drops only if the task really was in the list.
  if (bListed) s_iNumOfTasks--;
  bool bLast = IecTaskGetNumOfTasks(pAppl, nullptr) == 0;
  Unlock();
  if (bLast) AppSemaphoreDelete(pAppl);
  return r;
}

// A timeout of 0xFFFFFFFF is rejected before anything is touched. The result reports on the
// parameters; what the scheduler answered to the removal is not passed on.
RTS_RESULT IecTaskDelete2(RTS_HANDLE hTask, RTS_UI32 ulTimeoutMs) {
  Task_Desc* p = Desc(hTask);
  if (p == nullptr || ulTimeoutMs == 0xFFFFFFFFu) return ERR_PARAMETER;
  DeleteTask(p, ulTimeoutMs, false);
  return ERR_OK;
}

RTS_RESULT IecTaskDelete(RTS_HANDLE hTask) { return IecTaskDelete2(hTask, static_cast<RTS_UI32>(-2)); }

RTS_RESULT IecFreeTasks(APPLICATION* pAppl) {
  if (s_hTaskPool == RTS_INVALID_HANDLE) return ERR_FAILED;
  Lock();
  // Each pass takes the first task that is left and starts anew, since deleting unlinks the node
  // the walk stood on. The loop ends because every deletion shortens the list. A null pAppl frees
  // the tasks of all applications.
  for (;;) {
    Task_Desc* p = FindTask(pAppl, [](Task_Desc* x) { return x->pInfo != nullptr; });
    if (p == nullptr) break;
    IecTaskDelete(p->hIecTask != RTS_INVALID_HANDLE ? p->hIecTask : p);
  }
  Unlock();
  return ERR_OK;
}

// Deletes the task and creates it again from the same application and info record, then restores
// its slot callbacks and its own handle. The new descriptor may lie at another address, so callers
// must go on with the returned handle.
RTS_HANDLE IecTaskReload(RTS_HANDLE hTask, RTS_UI32 ulTimeoutMs, RTS_RESULT* pResult) {
  Task_Desc* p = Desc(hTask);
  if (p == nullptr || ulTimeoutMs == 0xFFFFFFFFu) return SetResult(pResult, ERR_PARAMETER);
  // The descriptor's block is returned to the pool by DeleteTask, so what is needed afterwards is
  // read from this copy.
  Task_Desc old;
  memcpy(&old, p, sizeof(old));
  // Remembers whether the task was reached through its own handle; the fresh descriptor starts
  // without one.
  bool bViaSetup = p->hIecTask != RTS_INVALID_HANDLE;
  // The slot pool lives inside the task object: its callbacks are copied
  // out before the object goes.
  SlotCallbackEntry aSlots[64];
  int nSlots = 0;
  if (p->hSlotPOUPool != RTS_INVALID_HANDLE)
    for (RTS_BCB* b = static_cast<RTS_PCB*>(p->hSlotPOUPool)->pUsed.get(); b != nullptr && nSlots < 64; b = b->pNext.get())
      aSlots[nSlots++] = *reinterpret_cast<SlotCallbackEntry*>(reinterpret_cast<RTS_UI8*>(b) + sizeof(RTS_BCB));
  RTS_RESULT r = DeleteTask(p, ulTimeoutMs, false);
  // Passes the copy, as the original descriptor is gone. It lives on this function's stack and is
  // valid only until the reload returns.
  Post(EVT_ReloadInit, &old);
  RTS_RESULT rCreate = ERR_OK;
  RTS_HANDLE hNew = IecTaskCreate(old.pAppl, old.pInfo, &rCreate);
  Task_Desc* pNew = Desc(hNew);
  if (r == ERR_OK && pNew != nullptr && rCreate == ERR_OK) {
    // Newest first in the pool: registering from the oldest keeps the order.
    for (int i = nSlots - 1; i >= 0; i--)
      if (aSlots[i].bActive) IecTaskRegisterSlotCallback(pNew, aSlots[i].iSlot, aSlots[i].pfCallback, aSlots[i].bIec);
    if (bViaSetup) {
      // Repeats what SetupTasks does for a new task; without pCppInstance, IecTaskGetFirst and
      // IecTaskGetNext would answer RTS_INVALID_HANDLE for it.
      pNew->hIecTask = pNew;
      pNew->pCppInstance = pNew;
    }
    r = IecTaskEnableScheduling(pNew);
    if (pICmpSchedule != nullptr) pICmpSchedule->ISchedStart(old.pAppl);
  }
  SetResult(pResult, r);
  return hNew;
}

/* ---- look-up ------------------------------------------------------------- */

Task_Desc* IecTaskGetByIndex(APPLICATION* pAppl, RTS_I32 iIndex, RTS_RESULT* pResult) {
  if (s_hTaskPool == RTS_INVALID_HANDLE || pAppl == nullptr || iIndex < 0) {
    SetResult(pResult, ERR_PARAMETER);
    return nullptr;
  }
  // Counts the application's tasks only, so the index is the position within the application: if
  // the list holds tasks of A, B, A, index 1 of A is the third entry. A deletion moves later tasks
  // down by one.
  RTS_I32 i = 0;
  Task_Desc* p = FindTask(pAppl, [&](Task_Desc*) { return i++ == iIndex; });
  SetResult(pResult, p != nullptr ? ERR_OK : ERR_PARAMETER);
  return p;
}

RTS_HANDLE IecTaskGetHandleByIndex(APPLICATION* pAppl, RTS_I32 iIndex, RTS_RESULT* pResult) {
  if (pAppl == nullptr) return SetResult(pResult, ERR_PARAMETER);
  if (s_hTaskPool == RTS_INVALID_HANDLE) return SetResult(pResult, ERR_FAILED);
  Task_Desc* p = IecTaskGetByIndex(pAppl, iIndex, pResult);
  return p != nullptr ? static_cast<RTS_HANDLE>(p) : RTS_INVALID_HANDLE;
}

// Needs no application, because the id already carries it in its upper half; the whole list is
// searched.
Task_Desc* IecTaskGetById(APPLICATION*, RTS_I32 iId, RTS_RESULT* pResult) {
  Task_Desc* p = FindTask(nullptr, [&](Task_Desc* x) { return x->iId == iId; });
  SetResult(pResult, p != nullptr ? ERR_OK : ERR_PARAMETER);
  return p;
}

RTS_I32 IecTaskGetNumOfTasks(APPLICATION* pAppl, RTS_RESULT* pResult) {
  if (s_hTaskPool == RTS_INVALID_HANDLE) {
    SetResult(pResult, ERR_FAILED);
    return 0;
  }
  RTS_I32 n = 0;
  ForTasks(pAppl, [&](Task_Desc*) { n++; });
  SetResult(pResult, ERR_OK);
  return n;
}

static APPLICATION* AppByName(const char* pszAppName, RTS_RESULT* pResult) {
  if (pICmpApp == nullptr) {
    SetResult(pResult, ERR_NOTINITIALIZED);
    return nullptr;
  }
  return pICmpApp->IAppFindApplicationByName(pszAppName, pResult);
}

// IecTaskGetNext accepts this value as its hPrevTask because setup and reload store the task's own
// address in it.
static RTS_HANDLE CppInstance(Task_Desc* p) { return p->pCppInstance != nullptr ? p->pCppInstance : RTS_INVALID_HANDLE; }

RTS_HANDLE IecTaskGetFirst(const char* pszAppName, RTS_RESULT* pResult) {
  if (s_hTaskPool == RTS_INVALID_HANDLE) return SetResult(pResult, ERR_NOTINITIALIZED);
  if (pszAppName == nullptr) return SetResult(pResult, ERR_PARAMETER);
  RTS_RESULT r = ERR_OK;
  APPLICATION* pAppl = AppByName(pszAppName, &r);
  if (pAppl == nullptr) return SetResult(pResult, r != ERR_OK ? r : ERR_NO_OBJECT);
  // The predicate accepts the first task offered, and FindTask has already passed over those of
  // other applications.
  Task_Desc* p = FindTask(pAppl, [](Task_Desc*) { return true; });
  if (p == nullptr) return SetResult(pResult, ERR_NO_OBJECT);
  return SetResult(pResult, ERR_OK, CppInstance(p));
}

RTS_HANDLE IecTaskGetNext(const char* pszAppName, RTS_HANDLE hPrevTask, RTS_RESULT* pResult) {
  if (s_hTaskPool == RTS_INVALID_HANDLE) return SetResult(pResult, ERR_NOTINITIALIZED);
  Task_Desc* pPrev = Desc(hPrevTask);
  // The handle comes from the caller's previous step and that task may have been deleted since, so
  // it must still be listed before its next link is followed.
  if (pszAppName == nullptr || pPrev == nullptr || !InList(pPrev)) return SetResult(pResult, ERR_PARAMETER);
  RTS_RESULT r = ERR_OK;
  APPLICATION* pAppl = AppByName(pszAppName, &r);
  if (pAppl == nullptr) return SetResult(pResult, r != ERR_OK ? r : ERR_NO_OBJECT);
  // Continues behind pPrev in the common list and skips tasks of other applications. Reaching the
  // end gives ERR_NO_OBJECT, which ends the caller's enumeration.
  for (Task_Desc* p = NextTask(pPrev); p != nullptr; p = NextTask(p))
    if (p->pAppl == pAppl) return SetResult(pResult, ERR_OK, CppInstance(p));
  return SetResult(pResult, ERR_NO_OBJECT);
}

// The task name must match exactly, including case; iectaskgetinfo, by contrast, ignores case and
// looks through all applications. If a name occurs twice, the task created first is found.
RTS_HANDLE IecTaskGetHandle(const char* pszAppName, const char* pszTaskName, RTS_RESULT* pResult) {
  if (pszAppName == nullptr || pszTaskName == nullptr) return SetResult(pResult, ERR_PARAMETER);
  APPLICATION* pAppl = AppByName(pszAppName, nullptr);
  if (pAppl == nullptr) return SetResult(pResult, ERR_PARAMETER);
  Task_Desc* p = FindTask(pAppl, [&](Task_Desc* x) { return strcmp(TaskName(x), pszTaskName) == 0; });
  if (p == nullptr) return SetResult(pResult, ERR_FAILED);
  return SetResult(pResult, ERR_OK, p);
}

Task_Desc* IecTaskGetDesc(RTS_HANDLE hTask) { return Desc(hTask); }

// Fails when the caller does not run in a task of the scheduler, or when that task comes without a
// descriptor.
RTS_HANDLE IecTaskGetCurrent(RTS_RESULT* pResult) {
  Task_Desc* p = nullptr;
  if (pICmpSchedule == nullptr || pICmpSchedule->ISchedGetCurrentTask(&p, nullptr) == RTS_INVALID_HANDLE || p == nullptr)
    return SetResult(pResult, ERR_FAILED);
  return SetResult(pResult, ERR_OK, p);
}

/* ---- slot callbacks ------------------------------------------------------ */

static SlotCallbackEntry* SlotOf(RTS_BCB* b) {
  return reinterpret_cast<SlotCallbackEntry*>(reinterpret_cast<RTS_UI8*>(b) + sizeof(RTS_BCB));
}
template <class F>
static SlotCallbackEntry* FindSlot(Task_Desc* p, F f) {
  // Takes no lock itself; registering and unregistering hold the slot pool's lock around it. The
  // task must already have a slot pool.
  for (RTS_BCB* b = static_cast<RTS_PCB*>(p->hSlotPOUPool)->pUsed.get(); b != nullptr; b = b->pNext.get())
    if (f(SlotOf(b))) return SlotOf(b);
  return nullptr;
}

// Adds a callback for one slot number. The same pair of slot and function is kept once, so
// registering it again answers ERR_OK without a second call per cycle; one function may still
// serve several slots.
RTS_RESULT IecTaskRegisterSlotCallback(RTS_HANDLE hTask, RTS_I32 iSlot, void* pfCallback, int bIec) {
  Task_Desc* p = Desc(hTask);
  if (p == nullptr || pfCallback == nullptr) return ERR_PARAMETER;
  // The pool is created with the first callback, in storage inside the descriptor itself. It
  // therefore has a fixed capacity, and a full pool answers ERR_NOMEMORY.
  if (p->hSlotPOUPool == RTS_INVALID_HANDLE) {
    RTS_RESULT r = ERR_OK;
    p->hSlotPOUPool = MemPoolCreateStatic(sizeof(SlotCallbackEntry), sizeof(p->StaticSlotPool), p->StaticSlotPool, &r);
    if (p->hSlotPOUPool == RTS_INVALID_HANDLE || r != ERR_OK) {
      p->hSlotPOUPool = RTS_INVALID_HANDLE;
      return ERR_NOMEMORY;
    }
  }
  MemPoolLock(p->hSlotPOUPool);
  RTS_RESULT r = ERR_OK;
  if (FindSlot(p, [&](SlotCallbackEntry* e) { return e->iSlot == iSlot && e->pfCallback == pfCallback; }) == nullptr) {
    SlotCallbackEntry* e =
        static_cast<SlotCallbackEntry*>(MemPoolGetBlock2(p->hSlotPOUPool, 0, IECTASK_COMPONENT_NAME, nullptr));
    if (e == nullptr) {
      r = ERR_NOMEMORY;
    } else {
      e->pfCallback = pfCallback;
      e->iSlot = iSlot;
      // Tells IecTaskCallSlots how to call the entry: 1 for an IEC function reached through its
      // cell, 0 for a native function taking the task handle.
      e->bIec = bIec != 0 ? 1 : 0;
      e->bActive = 1;
      MemPoolAddUsedBlock(e);
    }
  }
  MemPoolUnlock(p->hSlotPOUPool);
  return r;
}

// Slot and function must both match the registration. A pair that is not registered gives
// ERR_FAILED and changes nothing.
RTS_RESULT IecTaskUnregisterSlotCallback(RTS_HANDLE hTask, RTS_I32 iSlot, void* pfCallback, int) {
  Task_Desc* p = Desc(hTask);
  if (p == nullptr || p->hSlotPOUPool == RTS_INVALID_HANDLE) return ERR_FAILED;
  MemPoolLock(p->hSlotPOUPool);
  SlotCallbackEntry* e = FindSlot(p, [&](SlotCallbackEntry* x) { return x->iSlot == iSlot && x->pfCallback == pfCallback; });
  if (e != nullptr) {
    e->bActive = 0;
    MemPoolRemoveUsedBlock(e);
    MemPoolPutBlock(e);
  }
  MemPoolUnlock(p->hSlotPOUPool);
  return e != nullptr ? ERR_OK : ERR_FAILED;
}

// Holds the pool lock for the whole walk so that no task comes or goes meanwhile. Unlike ForTasks
// it rejects a null application, so it cannot act on all applications by accident.
template <class F>
static RTS_RESULT ForAppTasks(APPLICATION* pAppl, F f) {
  if (pAppl == nullptr) return ERR_PARAMETER;
  Lock();
  ForTasks(pAppl, f);
  Unlock();
  return ERR_OK;
}

RTS_RESULT IecTaskRegisterSlotCallbacks(APPLICATION* pAppl, RTS_I32 iSlot, void* pfCallback, int bIec) {
  // Results of the single tasks are not collected: ERR_OK means that the application was valid and
  // the walk was done.
  return ForAppTasks(pAppl, [&](Task_Desc* p) { IecTaskRegisterSlotCallback(p, iSlot, pfCallback, bIec); });
}

RTS_RESULT IecTaskUnregisterSlotCallbacks(APPLICATION* pAppl, RTS_I32 iSlot, void* pfCallback, int bIec) {
  return ForAppTasks(pAppl, [&](Task_Desc* p) { IecTaskUnregisterSlotCallback(p, iSlot, pfCallback, bIec); });
}

// Calls the active callbacks whose slot lies in iFrom..iTo, both ends included. They run in the
// order of the pool's list, not sorted by slot number; code that needs an order between slots must
// call their ranges one after the other.
void IecTaskCallSlots(RTS_HANDLE hTask, RTS_I32 iFrom, RTS_I32 iTo) {
  Task_Desc* p = Desc(hTask);
  if (p == nullptr || p->hSlotPOUPool == RTS_INVALID_HANDLE) return;
  for (RTS_BCB* b = static_cast<RTS_PCB*>(p->hSlotPOUPool)->pUsed.get(); b != nullptr; b = b->pNext.get()) {
    SlotCallbackEntry* e = SlotOf(b);
    if (!e->bActive || e->iSlot < iFrom || e->iSlot > iTo) continue;
    if (e->bIec) {
      // For IEC callbacks pfCallback is the address of a cell, and the entry point is read from
      // the cell at each call. A cell without an entry is passed over.
      RTS_VOID_FCTPTR pf = SysCpuIecCellEntry(static_cast<const RTS_UI32*>(e->pfCallback));
      if (pf != nullptr) SysCpuCallIecFuncWithParams(pf, nullptr, 0);
    } else {
      reinterpret_cast<void (*)(RTS_HANDLE)>(e->pfCallback)(p);
    }
  }
}

// The built-in callbacks around the generated code's input and output copy.
static void SlotBeforeReadingInputs(RTS_HANDLE hTask) { Post(EVT_BeforeReadingInputs, hTask); }
// The watchdog bit is set once the inputs are read and cleared before the outputs are written, so
// checks during the cycle cover the code between the two copies.
static void SlotAfterReadingInputs(RTS_HANDLE hTask) {
  IecTaskEnableWatchdog(hTask);
  Post(EVT_AfterReadingInputs, hTask);
}
static void SlotBeforeWritingOutputs(RTS_HANDLE hTask) {
  IecTaskDisableWatchdog(hTask);
  Post(EVT_BeforeWritingOutputs, hTask);
}
static void SlotAfterWritingOutputs(RTS_HANDLE hTask) { Post(EVT_AfterWritingOutputs, hTask); }

static const struct {
  RTS_I32 iSlot;
  void (*pf)(RTS_HANDLE);
} s_IoSlots[] = {
    {IECTASK_SLOT_BEFORE_READ_INPUTS, SlotBeforeReadingInputs},
    {IECTASK_SLOT_AFTER_READ_INPUTS, SlotAfterReadingInputs},
    {IECTASK_SLOT_BEFORE_WRITE_OUTPUTS, SlotBeforeWritingOutputs},
    {IECTASK_SLOT_AFTER_WRITE_OUTPUTS, SlotAfterWritingOutputs},
};

// Reacts to both download events: after a download it registers the built-in I/O callbacks with
// the application's tasks, before one it removes them. Other parameter kinds are ignored, since
// the record could not be read as EVTPARAM_CmpApp.
static void CBDownload(EventParam* pEventParam) {
  if (pEventParam == nullptr || pEventParam->usParamKind != EVTPARAMID_CmpApp || pEventParam->usParamVersion == 0) return;
  const EVTPARAM_CmpApp* pRec = static_cast<const EVTPARAM_CmpApp*>(pEventParam->pParamData.get());
  APPLICATION* pAppl = pRec != nullptr ? pRec->pApp.get() : nullptr;
  if (pAppl == nullptr) return;
  bool bRegister = pEventParam->ulEvent == EVT_DownloadDone;
  for (const auto& s : s_IoSlots) {
    // Both events must use the same pointer, because unregistering finds an entry by slot and
    // function address.
    void* pf = reinterpret_cast<void*>(s.pf);
    if (bRegister)
      IecTaskRegisterSlotCallbacks(pAppl, s.iSlot, pf, 0);
    else
      IecTaskUnregisterSlotCallbacks(pAppl, s.iSlot, pf, 0);
  }
}

/* ---- switches, context, exclusive sections ---------------------------------- */

static RTS_RESULT Switch(RTS_HANDLE hTask, RTS_UI16 usBit, bool bSet) {
  // Common body of the four switches below. TS_DISABLED works inversely: enabling the scheduling
  // clears the bit.
  Task_Desc* p = Desc(hTask);
  if (p == nullptr) return ERR_PARAMETER;
  if (bSet)
    IecTaskStateSet(p, usBit);
  else
    IecTaskStateClear(p, usBit);
  return ERR_OK;
}
RTS_RESULT IecTaskEnableScheduling(RTS_HANDLE hTask) { return Switch(hTask, TS_DISABLED, false); }
RTS_RESULT IecTaskDisableScheduling(RTS_HANDLE hTask) { return Switch(hTask, TS_DISABLED, true); }
RTS_RESULT IecTaskEnableWatchdog(RTS_HANDLE hTask) { return Switch(hTask, TS_WATCHDOG, true); }
RTS_RESULT IecTaskDisableWatchdog(RTS_HANDLE hTask) { return Switch(hTask, TS_WATCHDOG, false); }

RTS_RESULT IecTaskEnableSchedulingAll(APPLICATION* pAppl) {
  if (pAppl == nullptr) return ERR_PARAMETER;
  ForAppTasks(pAppl, [](Task_Desc* p) {
    // Tasks without TS_VALID are left alone, as they are being created or deleted.
    if (IecTaskStateIs(p, TS_VALID)) IecTaskStateClear(p, TS_DISABLED);
  });
  return pICmpSchedule != nullptr ? pICmpSchedule->ISchedStart(pAppl) : ERR_NOTINITIALIZED;
}

// With a task handle this stops that task alone; without one it stops the application's valid
// tasks, or those of all applications when pAppl is null. The flags are set before the scheduler
// is told, so a cycle that still starts is skipped by IecTaskCycle.
RTS_RESULT IecTaskDisableSchedulingAll(APPLICATION* pAppl, RTS_HANDLE hTask) {
  Task_Desc* pOnly = Desc(hTask);
  if (pOnly != nullptr) {
    IecTaskStateSet(pOnly, TS_DISABLED);
  } else {
    Lock();
    ForTasks(pAppl, [](Task_Desc* p) {
      if (IecTaskStateIs(p, TS_VALID)) IecTaskStateSet(p, TS_DISABLED);
    });
    Unlock();
  }
  if (pICmpSchedule == nullptr) return ERR_NOTINITIALIZED;
  return pICmpSchedule->ISchedStop(pAppl, pOnly != nullptr ? pOnly->hSched : RTS_INVALID_HANDLE);
}

RTS_RESULT IecTaskSetContext(RTS_HANDLE hTask, RegContext* pContext) {
  Task_Desc* p = Desc(hTask);
  if (p == nullptr || pContext == nullptr) return ERR_PARAMETER;
  p->Context = *pContext;
  return ERR_OK;
}

RTS_RESULT IecTaskGetContext(RTS_HANDLE hTask, RegContext* pContext) {
  Task_Desc* p = Desc(hTask);
  if (p == nullptr || pContext == nullptr) return ERR_PARAMETER;
  *pContext = p->Context;
  // The copy has been made either way, but a context without instruction, base or stack pointer
  // cannot be used for a call stack, so it is reported as a failure.
  return (p->Context.IP == 0 || p->Context.BP == 0 || p->Context.SP == 0) ? ERR_FAILED : ERR_OK;
}

// The flag is raised before the semaphore is taken, so a cycle starting from then on tests the
// semaphore. A cycle already past that test runs to its end; the section holds back new cycles and
// does not wait for running ones.
RTS_RESULT IecTaskEnterExclusiveSection(void) {
  s_bTasksMustSync = 1;
  SysSemEnter(s_hExclusiveSem);
  return ERR_OK;
}

RTS_RESULT IecTaskLeaveExclusiveSection(void) {
  // Releases the semaphore first, so tasks waiting at the start of their cycle go on; then later
  // cycles need not look at it any more.
  SysSemLeave(s_hExclusiveSem);
  s_bTasksMustSync = 0;
  return ERR_OK;
}

// Works like the global section, but on the semaphore of one application. Tasks of other
// applications test their own semaphore and pass. ERR_FAILED means that the application has no
// semaphore, as is the case when it has no tasks.
RTS_RESULT IecTaskEnterExclusiveSection2(APPLICATION* pAppl) {
  RTS_HANDLE hSem = AppSemaphore(pAppl);
  if (hSem == RTS_INVALID_HANDLE) return ERR_FAILED;
  s_bTasksMustSyncOnApp = 1;
  SysSemEnter(hSem);
  return ERR_OK;
}

RTS_RESULT IecTaskLeaveExclusiveSection2(APPLICATION* pAppl) {
  RTS_HANDLE hSem = AppSemaphore(pAppl);
  if (hSem == RTS_INVALID_HANDLE) return ERR_FAILED;
  SysSemLeave(hSem);
  s_bTasksMustSyncOnApp = 0;
  return ERR_OK;
}

/* ---- the cycle ------------------------------------------------------------- */

static RTS_UI32 AppState(APPLICATION* pAppl) {
  // Asks the application manager if it is there, and otherwise uses the state stored in the
  // application.
  return pICmpApp != nullptr ? pICmpApp->IAppGetState(pAppl, nullptr) : pAppl->ulState;
}

// One cycle of a task. A disabled task is skipped unless its application has PLC_STATE_RESET set;
// this exception allows the output cycle of IecTaskInitOutputs while the tasks are disabled for a
// reset.
RTS_RESULT IecTaskCycle(RTS_HANDLE hTask) {
  Task_Desc* p = Desc(hTask);
  if (p == nullptr || p->pInfo == nullptr || !IecTaskStateIs(p, TS_VALID)) return ERR_FAILED;
  APPLICATION* pAppl = p->pAppl;
  int bLoaded = 0;
  if (pICmpApp == nullptr || pICmpApp->IAppIsProgramLoaded(pAppl, &bLoaded) != ERR_OK || !bLoaded) return ERR_FAILED;
  // A skipped cycle still serves its activation: the scheduler activates
  // no task whose last activation is pending, so a mark left here would
  // keep the task from ever running again once its application starts.
  if (IecTaskStateIs(p, TS_DISABLED) && (pAppl->ulOperatingState & PLC_STATE_RESET) == 0) {
    IecTaskStateClear(p, TS_ACTIVATED);
    return ERR_OK;
  }
  // Outside AS_RUN the cycle normally goes on and the generated code is still called, but
  // TS_NOT_RUNNING keeps it out of the IEC cycle counter. The simple cycle setting turns this off
  // for AS_STOP.
  RTS_UI32 ulState = AppState(pAppl);
  if (ulState == AS_RUN)
    IecTaskStateClear(p, TS_NOT_RUNNING);
  else
    IecTaskStateSet(p, TS_NOT_RUNNING);
  // Halted at a breakpoint: the halted task waits in the debugger inside
  // its code; the application's other tasks must not change its outputs.
  if ((s_bSimpleCycle && ulState == AS_STOP) || ulState == AS_DEBUG_HALT_ON_BP) {
    IecTaskStateClear(p, TS_ACTIVATED);
    return ERR_OK;
  }
  // The entry point is read from the cell in every cycle rather than kept in the descriptor.
  RTS_VOID_FCTPTR pfCode = SysCpuIecCellEntry(p->pInfo->dwTaskEntryFunctionPointer.get());
  if (p->pInfo->dwTaskEntryFunctionPointer.get() == nullptr) return ERR_FAILED;
  // Cleared before the code runs, so an activation that arrives during the cycle is kept for the
  // next one.
  IecTaskStateClear(p, TS_ACTIVATED);
  if (s_bTasksMustSync) {
    // Entering and leaving at once just waits until the section is free. The task does not hold
    // the semaphore during its cycle, so tasks do not block each other here.
    SysSemEnter(s_hExclusiveSem);
    SysSemLeave(s_hExclusiveSem);
  }
  if (s_bTasksMustSyncOnApp) {
    RTS_HANDLE hSem = AppSemaphore(pAppl);
    if (hSem != RTS_INVALID_HANDLE) {
      SysSemEnter(hSem);
      SysSemLeave(hSem);
    }
  }
  // Set after the waits, so time spent waiting for an exclusive section counts neither as cycle
  // time nor against the watchdog, and a waiting task counts as stopped.
  IecTaskStateSet(p, TS_IN_CYCLE);
  SysCpuTestAndSet(&pAppl->ulConsistency, 0);
  RTS_UI64 tNow = NowUs();
  // Must come before the new start is stored: the jitter is measured from the previous start still
  // in tCycleStart. It must also precede the reset of bIgnoreWatchdogInCycle, which tells it that
  // the last cycle has no usable start time.
  IecTaskUpdateJitterTime(p, &tNow);
  p->tCycleStart = tNow;
  p->bIgnoreWatchdogInCycle = 0;
  if (pfCode != nullptr) {
    // Parameters of the generated entry function in four 32-bit fields: info record, application,
    // task handle and a zero.
    RTS_UI32 aulParams[4] = {0, 0, ToIecHandle(p), 0};
    Addr32From(p->pInfo, &aulParams[0]);
    Addr32From(pAppl, &aulParams[1]);
    SysCpuCallIecFuncWithParams(pfCode, aulParams, sizeof(aulParams));
  }
  RTS_UI64 tEnd = NowUs();
  // A cycle that asked to be ignored gets a start equal to its end during the check, so it shows
  // no elapsed time. The true start is put back afterwards for the statistics.
  RTS_UI64 tSavedStart = p->tCycleStart;
  if (p->bIgnoreWatchdogInCycle) p->tCycleStart = tEnd;
  // The check does nothing without this bit, and the callback before the outputs has normally
  // cleared it. Setting it here makes sure that the complete cycle is measured once at its end.
  IecTaskStateSet(p, TS_WATCHDOG);
  IecTaskCheckWatchdog(p, &tEnd);
  IecTaskStateClear(p, TS_WATCHDOG);
  if (p->bIgnoreWatchdogInCycle) p->tCycleStart = tSavedStart;
  IecTaskUpdateCycleTime(p, &tEnd);
  // A cycle within its time ends the series of overruns, so only consecutive late cycles add up.
  // After an ignored cycle tCycleStart is 0, the difference is huge and the count stays as it is.
  if (p->pInfo->bWatchdog && tEnd - p->tCycleStart <= p->pInfo->tWatchdogTime) p->iWatchdogHitCount = 0;
  IecTaskStateClear(p, TS_IN_CYCLE);
  // The state is read again because it may have changed while the code ran. In single cycle mode
  // the application is stopped as soon as one of its tasks has finished a cycle.
  if (AppState(pAppl) == AS_SINGLE_CYCLE && pICmpApp != nullptr) pICmpApp->IAppStopApplication(pAppl, -2, 7);
  return ERR_OK;
}

static RTS_RESULT ReportOverrun(Task_Desc* p) {
  // The scheduler is told about the overrun, and the ERR_FAILED that follows tells the caller that
  // the watchdog has struck.
  if (pICmpSchedule != nullptr) pICmpSchedule->ISchedWatchdogExceptionHandler(p->hSched);
  return ERR_FAILED;
}

// Decides whether the running cycle is too long. One cycle of tWatchdogTime times the sensitivity
// is reported at once; shorter overruns are counted per cycle. With 1000 µs and sensitivity 3, a
// cycle of 3000 µs is reported immediately, while one of 1200 µs only counts as a hit and the
// second such cycle in a row is reported.
RTS_RESULT IecTaskCheckWatchdog(RTS_HANDLE hTask, RTS_UI64* ptNow) {
  Task_Desc* p = Desc(hTask);
  if (p == nullptr) return ERR_PARAMETER;
  Task_Info* pInfo = p->pInfo;
  if (pInfo == nullptr || !IecTaskStateIs(p, TS_VALID) || !pInfo->bWatchdog || !IecTaskStateIs(p, TS_WATCHDOG) ||
      IecTaskStateIs(p, TS_EXCEPTION) || p->bIgnoreWatchdogInCycle)
    return ERR_OK;
  // A cycle marks itself as in its cycle just before it records its
  // start; until then (0 after a reset) there is nothing to measure.
  if (!IecTaskStateIs(p, TS_IN_CYCLE) || p->tCycleStart == 0) return ERR_OK;
  // The caller may pass its own time stamp, so that the check and the cycle statistics work with
  // the same end time.
  RTS_UI64 tNow = ptNow != nullptr ? *ptNow : NowUs();
  RTS_UI64 elapsed = tNow - p->tCycleStart;
  if (elapsed <= pInfo->tWatchdogTime) return ERR_OK;
  // Sensitivity 0 counts as 1; otherwise the product below would be zero.
  RTS_UI32 ulSens = pInfo->dwWatchdogSensitivity != 0 ? pInfo->dwWatchdogSensitivity : 1;
  if (static_cast<RTS_UI32>(elapsed) >= pInfo->tWatchdogTime * ulSens) return ReportOverrun(p);
  // dwCycleCount changes once per cycle, so repeated checks during one long cycle add a single
  // hit. With a sensitivity of at most 2, the first hit is already enough.
  if (p->ulWatchdogCycleCount != pInfo->dwCycleCount) {
    p->ulWatchdogCycleCount = pInfo->dwCycleCount;
    p->iWatchdogHitCount++;
    if (pInfo->dwWatchdogSensitivity <= 2) return ReportOverrun(p);
  }
  // Sensitivity 3 needs two hits, 4 needs three. IecTaskCycle sets the count back to 0 after a
  // cycle in time.
  if (p->iWatchdogHitCount >= static_cast<RTS_I32>(pInfo->dwWatchdogSensitivity) - 1) return ReportOverrun(p);
  return ERR_OK;
}

// Measures how far the distance between two cycle starts deviates from the interval and sorts the
// value into the task's histogram. It applies to cyclic tasks only, and needs a previous start: a
// tCycleStart of 0, as after creation or a reset, leaves the statistics untouched.
RTS_RESULT IecTaskUpdateJitterTime(RTS_HANDLE hTask, RTS_UI64* ptNow) {
  Task_Desc* p = Desc(hTask);
  if (p == nullptr || p->pInfo == nullptr) return ERR_PARAMETER;
  Task_Info* pInfo = p->pInfo;
  if (IecTaskStateIs(p, TS_FROZEN) || p->bIgnoreWatchdogInCycle) return ERR_FAILED;
  if (p->tCycleStart == 0 || pInfo->KindOfTask != TaskCyclic) return ERR_OK;
  RTS_UI64 tNow = ptNow != nullptr ? *ptNow : NowUs();
  // Positive means late, negative early: with an interval of 10000 µs, a distance of 10150 gives
  // 150 and one of 9900 gives -100. The unsigned subtraction wraps and the cast turns it into the
  // signed value.
  RTS_I32 iJitter = static_cast<RTS_I32>(static_cast<RTS_UI32>(tNow - p->tCycleStart) - pInfo->tInterval);
  pInfo->iJitter = iJitter;
  if (iJitter > pInfo->iJitterMax) pInfo->iJitterMax = iJitter;
  if (iJitter < pInfo->iJitterMin) pInfo->iJitterMin = iJitter;
  JitterDistribution* pDist = pInfo->pJitterDistribution.get();
  RTS_UI16 n = pInfo->wNumOfJitterDistributions;
  if (pDist == nullptr || n == 0) return ERR_OK;
  // The magnitude is formed unsigned, which also works for the smallest negative value.
  RTS_UI32 ulMag = iJitter < 0 ? 0u - static_cast<RTS_UI32>(iJitter) : static_cast<RTS_UI32>(iJitter);
  for (RTS_UI16 j = 0; j < n; j++) {
    // A limit is exclusive and the first larger one wins. With limits 50, 100, 150 and 200, a
    // jitter of -100 falls into the third range and raises its negative count.
    if (pDist[j].wRangeLimit > ulMag) {
      if (iJitter < 0)
        pDist[j].wCountNegative++;
      else
        pDist[j].wCountPositive++;
      return ERR_OK;
    }
  }
  // Past the last limit: new limits from the largest magnitude seen,
  // rounded up to 200 µs. Each new range takes the counts of the old
  // ranges whose limit lies at or below its own, so nothing is lost.
  RTS_UI32 ulMin = pInfo->iJitterMin < 0 ? 0u - static_cast<RTS_UI32>(pInfo->iJitterMin) : 0u;
  RTS_UI32 ulMax = pInfo->iJitterMax > 0 ? static_cast<RTS_UI32>(pInfo->iJitterMax) : 0u;
  // The larger of the two extremes counts, since the positive and the negative counts share the
  // same limits.
  RTS_UI32 M = ulMax > ulMin ? ulMax : ulMin;
  // With a largest magnitude of 430 and four ranges, 430 / 200 * 200 + 200 = 600 and the step is
  // 150, giving the limits 150, 300, 450 and 600.
  RTS_UI16 step = static_cast<RTS_UI16>(((M / 200) * 200 + 200) / n);
  RTS_UI32 aulNeg[256] = {0}, aulPos[256] = {0};
  RTS_UI16 nUse = n < 256 ? n : 256;
  for (RTS_UI16 j = 0; j < nUse; j++) {
    // Finds the first new range whose limit reaches the old one. With a step of 150, the old
    // limits 50, 100 and 150 go to the first new range and 200 goes to the second; whatever
    // exceeds all limits goes to the last.
    RTS_UI32 ulOld = pDist[j].wRangeLimit;
    RTS_UI16 k = 0;
    while (k + 1 < nUse && static_cast<RTS_UI32>(step) * (k + 1) < ulOld) k++;
    // Counts are gathered in separate arrays because the old table is still being read; the loop
    // below then overwrites it.
    aulNeg[k] += pDist[j].wCountNegative;
    aulPos[k] += pDist[j].wCountPositive;
  }
  for (RTS_UI16 j = 0; j < n; j++) {
    pDist[j].wRangeLimit = static_cast<RTS_UI16>(step * (j + 1));
    pDist[j].wCountNegative = j < nUse ? static_cast<RTS_UI16>(aulNeg[j]) : 0;
    pDist[j].wCountPositive = j < nUse ? static_cast<RTS_UI16>(aulPos[j]) : 0;
  }
  return ERR_OK;
}

// Closes the statistics of one cycle: last, smallest, largest and average time and the cycle
// counters. A frozen task keeps its values.
RTS_RESULT IecTaskUpdateCycleTime(RTS_HANDLE hTask, RTS_UI64* ptNow) {
  Task_Desc* p = Desc(hTask);
  if (p == nullptr || p->pInfo == nullptr) return ERR_PARAMETER;
  Task_Info* pInfo = p->pInfo;
  if (IecTaskStateIs(p, TS_FROZEN)) return ERR_FAILED;
  // Counts cycles in AS_RUN only, and only for info records whose version has this field.
  if (pInfo->dwVersion > 1 && !IecTaskStateIs(p, TS_NOT_RUNNING)) pInfo->dwIecCycleCount++;
  if (p->bIgnoreWatchdogInCycle) {
    // An ignored cycle is counted but not timed. Clearing the start also keeps the next cycle from
    // computing a jitter against it.
    p->tCycleStart = 0;
    if (pInfo->dwCycleCount == 0) p->tAccumulatedCycleTime = 0;
    pInfo->dwCycleCount++;
    return ERR_OK;
  }
  RTS_UI64 tNow = ptNow != nullptr ? *ptNow : NowUs();
  pInfo->tCycleTime = static_cast<RTS_UI32>(tNow - p->tCycleStart);
  if (pInfo->tCycleTime > pInfo->tMaxCycleTime) pInfo->tMaxCycleTime = pInfo->tCycleTime;
  // A minimum of 0 means that none has been recorded yet, so the first cycle sets it.
  if (pInfo->tMinCycleTime == 0 || pInfo->tMinCycleTime > pInfo->tCycleTime) pInfo->tMinCycleTime = pInfo->tCycleTime;
  // A cycle count of 0 starts a new series, so setting the counter to 0 from outside also restarts
  // the average.
  if (pInfo->dwCycleCount == 0) p->tAccumulatedCycleTime = 0;
  RTS_UI64 ullSum = p->tAccumulatedCycleTime + pInfo->tCycleTime;
  // An unsigned sum smaller than one of its parts has wrapped around.
  bool bOverflow = ullSum < p->tAccumulatedCycleTime;
  p->tAccumulatedCycleTime = ullSum;
  pInfo->dwCycleCount++;
  // If the counter or the sum wraps, both start again together with the extremes, because an
  // average of mismatched values would mean nothing. The last average stays until the next cycle.
  if (pInfo->dwCycleCount == 0 || bOverflow) {
    p->tAccumulatedCycleTime = 0;
    pInfo->tMaxCycleTime = 0;
    pInfo->tMinCycleTime = 0;
    pInfo->dwCycleCount = 0;
  }
  // The sum covers the cycles since the counter was last 0: 900 µs over 3 cycles gives 300.
  if (pInfo->dwCycleCount != 0) pInfo->tAverageCycleTime = static_cast<RTS_UI32>(p->tAccumulatedCycleTime / pInfo->dwCycleCount);
  return ERR_OK;
}

RTS_RESULT IecTaskInitOutputs(APPLICATION* pAppl) {
  // With the simple cycle setting a stopped application runs no cycle, so no output cycle is made
  // here either.
  if (s_bSimpleCycle) return ERR_OK;
  return ForAppTasks(pAppl, [](Task_Desc* p) {
    if (p->pInfo == nullptr || IecTaskStateIs(p, TS_NOT_RUNNING)) return;
    // IecTaskCycle refuses a task without TS_VALID, so the bit is lent for this one cycle and
    // taken back afterwards.
    bool bAdded = !IecTaskStateIs(p, TS_VALID);
    if (bAdded) IecTaskStateSet(p, TS_VALID);
    IecTaskStateClear(p, TS_WATCHDOG);
    IecTaskCycle(p);
    // The cycle ends with the watchdog bit cleared, so it is set again for the cycles that follow.
    IecTaskStateSet(p, TS_WATCHDOG);
    if (bAdded) IecTaskStateClear(p, TS_VALID);
  });
}

/* ---- exceptions ------------------------------------------------------------ */

static void LogException(RTS_UI32 ulException, const char* pszFormat, const char* pszApp, const char* pszTask) {
  char szException[33] = "";
  // An exception without a known name is logged by its number in hexadecimal.
  if (SysExceptConvertToString(ulException, szException, sizeof(szException)) != ERR_OK)
    snprintf(szException, sizeof(szException), "0x%x", ulException);
  if (pICmpLog != nullptr)
    pICmpLog->ILogAdd(nullptr, CMPID_CmpIecTask, LOG_EXCEPTION, static_cast<RTS_RESULT>(ulException), 3, pszFormat,
                      szException, pszApp, pszTask);
}

// Looks for the tasks that may have overloaded the processor: those without the watchdog bit whose
// average or last cycle took longer than the interval, such as 12000 µs at an interval of 10000.
// These get TS_EXCEPTION, and all tasks of the application are disabled. The answer is 1 if a task
// was marked and 0 otherwise, not an error code.
RTS_RESULT CheckForExceedingTasks(APPLICATION* pAppl) {
  RTS_RESULT bMarked = 0;
  Task_Desc* p = nullptr;
  for (RTS_I32 i = 0; (p = IecTaskGetByIndex(pAppl, i, nullptr)) != nullptr; i++) {
    Task_Info* pInfo = p->pInfo;
    if (!IecTaskStateIs(p, TS_WATCHDOG) && (pInfo->tAverageCycleTime > pInfo->tInterval || pInfo->tCycleTime > pInfo->tInterval)) {
      IecTaskStateSet(p, TS_EXCEPTION);
      bMarked = 1;
    }
    IecTaskStateSet(p, TS_DISABLED);
  }
  return bMarked;
}

// Handles an exception of one task or, without a valid task, a processor load watchdog for all
// applications. Any other exception without a valid task is answered with ERR_FAILED. Membership
// in the list is tested before the flags are read, as the handle may be stale.
RTS_RESULT IecTaskExceptionHandler(RTS_HANDLE hTask, RTS_UI32 ulException, RegContext Context) {
  Task_Desc* p = Desc(hTask);
  if (p != nullptr && InList(p) && IecTaskStateIs(p, TS_VALID)) {
    p->Context = Context;
    IecTaskStateSet(p, TS_EXCEPTION);
    if (p->dwTaskFlags & TF_VISU_TASK) {
      // The application itself is not told, so its other tasks keep running.
      IecTaskStateSet(p, TS_DISABLED);
      LogException(ulException, "*EXCEPTION* Visu <exception>%s</exception> <app>%s</app> <task>%s</task>",
                   AppName(p->pAppl), TaskName(p));
      return ERR_OK;
    }
    if (ulException == RTSEXCPT_WATCHDOG) {
      // The cycle was cut off before its normal end, so its time is recorded here; otherwise the
      // statistics would not show the overrun.
      p->pInfo->tCycleTime = static_cast<RTS_UI32>(NowUs() - p->tCycleStart);
      if (p->pInfo->tCycleTime > p->pInfo->tMaxCycleTime) p->pInfo->tMaxCycleTime = p->pInfo->tCycleTime;
    }
    LogException(ulException, "*EXCEPTION* <exception>%s</exception> <app>%s</app> <task>%s</task>", AppName(p->pAppl),
                 TaskName(p));
    if (pICmpApp != nullptr) pICmpApp->IAppExceptionHandler(p->pAppl, ulException, &Context);
    return ERR_OK;
  }
  if (ulException != RTSEXCPT_PROCESSORLOAD_WATCHDOG || pICmpApp == nullptr) return ERR_FAILED;
  for (APPLICATION* pAppl = pICmpApp->IAppGetFirstApp(nullptr); pAppl != nullptr;
       pAppl = pICmpApp->IAppGetNextApp(pAppl, nullptr)) {
    // The tasks at fault are marked before the application handles the exception, while
    // TS_EXCEPTION still tells them apart; afterwards all its tasks get the flag.
    CheckForExceedingTasks(pAppl);
    pICmpApp->IAppExceptionHandler(pAppl, ulException, &Context);
    ForAppTasks(pAppl, [](Task_Desc* x) { IecTaskStateSet(x, TS_EXCEPTION); });
  }
  LogException(ulException, "*EXCEPTION* <exception>%s</exception> <app>%s</app> <task>%s</task>", "all applications",
               "all tasks");
  return ERR_OK;
}

/* ---- debugger -------------------------------------------------------------- */

RTS_RESULT IecTaskDebugEnter(RTS_HANDLE hTask) {
  Task_Desc* p = Desc(hTask);
  if (p == nullptr) return ERR_PARAMETER;
  // TS_DEBUG is set before the scheduler changes over and cleared only after it has changed back,
  // so during the whole stay IecTasksWaitForStop treats the task as stopped.
  IecTaskStateSet(p, TS_DEBUG);
  return pICmpSchedule != nullptr ? pICmpSchedule->ISchedDebugEnter(p->hSched) : ERR_NOTINITIALIZED;
}

RTS_RESULT IecTaskDebugLeave(RTS_HANDLE hTask) {
  Task_Desc* p = Desc(hTask);
  if (p == nullptr) return ERR_PARAMETER;
  RTS_RESULT r = pICmpSchedule != nullptr ? pICmpSchedule->ISchedDebugLeave(p->hSched) : ERR_NOTINITIALIZED;
  IecTaskStateClear(p, TS_DEBUG);
  return r;
}

RTS_RESULT IecTaskDebugLoop(RTS_HANDLE hTask) {
  Task_Desc* p = Desc(hTask);
  if (p == nullptr) return ERR_PARAMETER;
  if (pICmpSchedule != nullptr) pICmpSchedule->ISchedule(p->hSched, SCHED_MODE_DEBUG_LOOP);
  return ERR_OK;
}

/* ---- reset protocol -------------------------------------------------------- */

RTS_RESULT IecTasksResetAllowed(APPLICATION* pAppl) {
  // Ends a reset that may still be pending in the scheduler before the question is answered. If a
  // task is held in the debugger, the scheduler's features decide; otherwise the reset is allowed.
  if (pICmpSchedule != nullptr) pICmpSchedule->ISchedResetDone(pAppl, 0);
  if (FindTask(pAppl, [](Task_Desc* p) { return IecTaskStateIs(p, TS_DEBUG); }) != nullptr)
    return pICmpSchedule != nullptr ? pICmpSchedule->ISchedHasFeature(1) : ERR_NOT_SUPPORTED;
  return ERR_OK;
}

RTS_RESULT IecTasksPrepareReset(APPLICATION* pAppl, int bResetOrigin) {
  // The tasks are disabled first, so no new cycle begins while the scheduler prepares.
  IecTaskDisableSchedulingAll(pAppl, RTS_INVALID_HANDLE);
  return pICmpSchedule != nullptr ? pICmpSchedule->ISchedPrepareReset(pAppl, bResetOrigin) : ERR_NOTINITIALIZED;
}

RTS_RESULT IecTasksResetDone(APPLICATION* pAppl, int bResetOrigin) {
  if (pICmpSchedule != nullptr) pICmpSchedule->ISchedResetDone(pAppl, bResetOrigin);
  ForAppTasks(pAppl, [](Task_Desc* p) {
    // A start of 0 makes both the watchdog and the jitter skip the time until the first new cycle,
    // so the duration of the reset is not taken for an overrun.
    p->tCycleStart = 0;
    IecTaskStateSet(p, TS_WATCHDOG | TS_VALID);
    IecTaskStateClear(p, TS_EXCEPTION);
  });
  return ERR_OK;
}

static bool Stopped(Task_Desc* p, RTS_HANDLE hSelf) {
  // One atomic read gives a consistent picture of all flags. Stopped means in exception, debugger
  // or deletion, suspended and disabled at once, or simply outside a cycle. The caller's own task
  // also counts, since waiting for itself could not succeed.
  RTS_UI16 us = __atomic_load_n(&p->pInfo->iState, __ATOMIC_SEQ_CST);
  return (us & (TS_EXCEPTION | TS_DEBUG | TS_DELETING)) || (us & (TS_SUSPENDED | TS_DISABLED)) == (TS_SUSPENDED | TS_DISABLED) ||
         (hSelf != RTS_INVALID_HANDLE && p->hSched == hSelf) || !(us & TS_IN_CYCLE);
}

// Ends and recreates the operating-system task of a task stuck in its
// cycle; the result of the wait.
static RTS_RESULT KillStuckTask(Task_Desc* p, APPLICATION* pAppl, int iMode) {
  // If the scheduler cannot remove the task within the 1000 ms, the descriptor keeps its scheduler
  // handle and the wait fails.
  if (pICmpSchedule == nullptr || pICmpSchedule->ISchedRemoveTask2(p->hSched, 1000) != ERR_OK) return ERR_FAILED;
  p->hSched = RTS_INVALID_HANDLE;
  RTS_RESULT r = ERR_OK;
  p->hSched = pICmpSchedule->ISchedAddTask(p, &r);
  if (p->hSched == RTS_INVALID_HANDLE || r != ERR_OK) return r != ERR_OK ? r : ERR_FAILED;
  // The removed task can no longer clear its own flags; if TS_IN_CYCLE stayed, the fresh task
  // would still look stuck.
  IecTaskStateClear(p, TS_DELETING | TS_IN_CYCLE);
  IecTaskStateSet(p, TS_VALID);
  if (iMode != 2) IecTaskEnableSchedulingAll(pAppl);
  // Even a successful replacement is reported as ERR_TIMEOUT, so the caller learns that a task did
  // not stop by itself.
  return ERR_TIMEOUT;
}

// Waits until no task of the application is in its cycle. The first pass waits and disables what
// still runs; if the time runs out, a second pass replaces every task that is still stuck. The
// timeout covers all tasks together, not each one. In mode 2 the tasks stay disabled afterwards.
RTS_RESULT IecTasksWaitForStop(APPLICATION* pAppl, RTS_UI32 ulTimeoutMs, int iMode) {
  RTS_UI32 ulStart = NowMs();
  RTS_RESULT r = ERR_OK;
  if (ulTimeoutMs == static_cast<RTS_UI32>(-2)) ulTimeoutMs = static_cast<RTS_UI32>(s_iWaitForStopTimeoutMs);
  RTS_HANDLE hSelf = pICmpSchedule != nullptr ? pICmpSchedule->ISchedGetCurrentTask(nullptr, nullptr) : RTS_INVALID_HANDLE;
  for (bool bKill = false;; bKill = true) {
    bool bAllStopped = true;
    Lock();
    Task_Desc* p = FirstTask();
    while (p != nullptr) {
      if (p->pAppl != pAppl || p->pInfo == nullptr || Stopped(p, hSelf)) {
        p = NextTask(p);
        continue;
      }
      // Keeps the task from starting another cycle once the current one has ended.
      IecTaskStateSet(p, TS_DISABLED);
      bAllStopped = false;
      if (bKill) {
        r = KillStuckTask(p, pAppl, iMode);
        p = NextTask(p);
        continue;
      }
      // The unsigned difference stays right when the counter wraps: start 0xFFFFFFF0 and now 0x10
      // give 32 ms. Leaving the walk here keeps bAllStopped false, which leads to the second pass.
      if (NowMs() - ulStart > ulTimeoutMs) break;
      // The lock is released while sleeping, as a running cycle may need it to come to its end.
      Unlock();
      RTS_UI64 ullUs = 1000;
      if (pICmpSchedule != nullptr) pICmpSchedule->ISchedWaitSleep(&ullUs);
      Lock();
      // The list may have changed meanwhile: from its head again.
      bAllStopped = true;
      p = FirstTask();
    }
    Unlock();
    // The second pass is the last one in any case, whether or not the replacement worked.
    if (bAllStopped || bKill) break;
  }
  if (iMode != 2) ForAppTasks(pAppl, [](Task_Desc* p) { IecTaskStateClear(p, TS_DISABLED); });
  return r;
}

/* ---- kernel shell ---------------------------------------------------------- */

static const char* KindName(RTS_I16 kind) {
  switch (kind) {
    case TaskCyclic:
      return "cyclic";
    case TaskEvent:
      return "event";
    case TaskExternal:
      return "external";
    case TaskFreewheeling:
      return "freewheeling";
    default:
      return "?";
  }
}

static void ShowTask(const Task_Desc* p) {
  const Task_Info* i = p->pInfo;
  if (i == nullptr) return;
  printf("  %s: priority %d, %s, interval %u us, watchdog %s %u us x%u, state 0x%04x\n", TaskName(p),
         static_cast<int>(i->nPriority), KindName(i->KindOfTask), i->tInterval, i->bWatchdog ? "on" : "off",
         i->tWatchdogTime, i->dwWatchdogSensitivity, static_cast<unsigned>(i->iState));
  printf("    cycles %u (IEC %u), cycle time %u us (average %u, min %u, max %u), jitter %d us (min %d, max %d)\n",
         i->dwCycleCount, i->dwIecCycleCount, i->tCycleTime, i->tAverageCycleTime, i->tMinCycleTime,
         i->tMaxCycleTime, static_cast<int>(i->iJitter), static_cast<int>(i->iJitterMin),
         static_cast<int>(i->iJitterMax));
}

// Prints the state and statistics of all tasks and returns how many there are, or -1 without an
// application manager.
extern "C" int IecTaskShow(void) {
  if (pICmpApp == nullptr) return -1;
  int n = 0;
  for (APPLICATION* pAppl = pICmpApp->IAppGetFirstApp(nullptr); pAppl != nullptr;
       pAppl = pICmpApp->IAppGetNextApp(pAppl, nullptr)) {
    printf("Application %s, state %u\n", AppName(pAppl), static_cast<unsigned>(AppState(pAppl)));
    Lock();
    ForTasks(pAppl, [&](Task_Desc* p) {
      ShowTask(p);
      n++;
    });
    Unlock();
  }
  fflush(stdout);
  return n;
}

/* ---- IEC externals --------------------------------------------------------- */

static void SetupTasks(sys_setup_tasks_struct* p) {
  const char* pszApp = p->pszAppName.get();
  APPLICATION* pAppl = pszApp != nullptr ? AppByName(pszApp, nullptr) : nullptr;
  if (pAppl == nullptr) {
    if (pICmpLog != nullptr)
      pICmpLog->ILogAdd(nullptr, CMPID_CmpIecTask, LOG_ERROR, ERR_FAILED, 1,
                        "No application <app>%s</app> found for __sys__setup__tasks", pszApp != nullptr ? pszApp : "");
    return;
  }
  // The old tasks are stopped and freed before new ones are made, because old and new tasks may
  // use the same info records.
  IecTaskDisableSchedulingAll(pAppl, RTS_INVALID_HANDLE);
  IecFreeTasks(pAppl);
  Ptr32<Task_Info>* ppInfo = p->ppTaskInfo.get();
  bool bFailed = false;
  for (RTS_I16 i = 0; ppInfo != nullptr && i < p->nCountTasks; i++) {
    Task_Info* pInfo = ppInfo[i].get();
    if (pInfo == nullptr) continue;
    JitterDistribution* pDist = pInfo->pJitterDistribution.get();
    // Limits are filled in only if the first one is still 0, so prepared or adapted tables stay as
    // they are. The defaults rise by 50 µs: 50, 100, 150 and so on.
    if (pInfo->wNumOfJitterDistributions > 0 && pDist != nullptr && pDist[0].wRangeLimit == 0)
      for (RTS_UI16 j = 0; j < pInfo->wNumOfJitterDistributions; j++) pDist[j].wRangeLimit = static_cast<RTS_UI16>(50 * (j + 1));
    RTS_RESULT r = ERR_OK;
    RTS_HANDLE hTask = IecTaskCreate(pAppl, pInfo, &r);
    if (hTask != RTS_INVALID_HANDLE && r == ERR_OK) {
      // Gives the task its own handle; the enumeration by IecTaskGetFirst and IecTaskGetNext
      // returns it from pCppInstance.
      Desc(hTask)->hIecTask = hTask;
      Desc(hTask)->pCppInstance = hTask;
      continue;
    }
    const char* pszTask = pInfo->pszName.get();
    if (pICmpLog != nullptr)
      pICmpLog->ILogAdd(nullptr, CMPID_CmpIecTask, LOG_ERROR, r, 2, "Creating Iec task failed: App=<app>%s</app> Task=<task>%s</task>",
                        AppName(pAppl), pszTask != nullptr ? pszTask : "");
    // A failed creation has no register state, so the application's exception handler gets an
    // empty context. The loop goes on with the remaining tasks, so each failure is logged.
    RegContext ctx = {0, 0, 0};
    if (pICmpApp != nullptr) pICmpApp->IAppExceptionHandler(pAppl, RTSEXCPT_IEC_TASK_CONFIG_ERROR, &ctx);
    bFailed = true;
  }
  // If one task is missing, none is started: an application runs with its complete set of tasks or
  // not at all.
  if (!bFailed) IecTaskEnableSchedulingAll(pAppl);
}

// The names of a record: NUL-terminated within their fields.
static void TerminatedNames(char* pszTask, char* pszApp) {
  // The records are filled by IEC code, and the string functions that read these names need a
  // terminator within the field. A name that fills the field loses its last character.
  pszTask[IECTASK_NAME_LEN - 1] = 0;
  pszApp[IECTASK_NAME_LEN - 1] = 0;
}

static void __sys__setup__tasks(sys_setup_tasks_struct* p) { SetupTasks(p); }
static void __sys__rts__cycle(sys_rts_cycle_struct* p) {
  TerminatedNames(p->szTaskName, p->szAppName);
  RTS_HANDLE h = IecTaskGetHandle(p->szAppName, p->szTaskName, nullptr);
  if (h != RTS_INVALID_HANDLE) IecTaskCallSlots(h, p->iFrom, p->iTo);
}
// Works by handle and so saves the search by name that __sys__rts__cycle does on each call.
static void __sys__rts__cycle__2(sys_rts_cycle_2_struct* p) { IecTaskCallSlots(FromIecHandle(p->hTask), p->iFrom, p->iTo); }
static void __sys__register__slot__pou(sys_slot_pou_struct* p) {
  TerminatedNames(p->szTaskName, p->szAppName);
  RTS_HANDLE h = IecTaskGetHandle(p->szAppName, p->szTaskName, nullptr);
  p->Result = h == RTS_INVALID_HANDLE ? ERR_FAILED : IecTaskRegisterSlotCallback(h, p->iSlot, p->pfCell.get(), 1);
}
static void __sys__unregister__slot__pou(sys_slot_pou_struct* p) {
  TerminatedNames(p->szTaskName, p->szAppName);
  RTS_HANDLE h = IecTaskGetHandle(p->szAppName, p->szTaskName, nullptr);
  p->Result = h == RTS_INVALID_HANDLE ? ERR_PARAMETER : IecTaskUnregisterSlotCallback(h, p->iSlot, p->pfCell.get(), 1);
}
static void iectaskgetcurrent(iectaskgetcurrent_struct* p) { p->hTask = ToIecHandle(IecTaskGetCurrent(p->pResult.get())); }
static void iectaskgetfirst(iectaskgetfirst_struct* p) {
  p->hTask = ToIecHandle(IecTaskGetFirst(p->pszAppName.get(), p->pResult.get()));
}
static void iectaskgetnext(iectaskgetnext_struct* p) {
  p->hTask = ToIecHandle(IecTaskGetNext(p->pszAppName.get(), FromIecHandle(p->hPrevTask), p->pResult.get()));
}
static void iectaskgetinfo2(iectaskgetinfo2_struct* p) {
  Task_Desc* pTask = Desc(FromIecHandle(p->hTask));
  // The handle comes from the application program, so it must be found in the list before the
  // task's flags are read.
  bool bValid = pTask != nullptr && InList(pTask) && IecTaskStateIs(pTask, TS_VALID);
  p->pInfo.set(bValid ? pTask->pInfo : nullptr);
  if (p->pResult.get() != nullptr) *p->pResult.get() = bValid ? ERR_OK : ERR_PARAMETER;
}
static void iectaskenablewatchdog(iectaskwatchdog_struct* p) {
  Task_Desc* pTask = Desc(FromIecHandle(p->hTask));
  if (pTask == nullptr) {
    p->Result = ERR_PARAMETER;
    return;
  }
  // Excludes the running cycle from the watchdog and from the time statistics, because its time so
  // far says nothing about the part to be watched. The next cycle clears the mark and is measured
  // normally.
  pTask->bIgnoreWatchdogInCycle = 1;
  p->Result = IecTaskEnableWatchdog(pTask);
}
static void iectaskdisablewatchdog(iectaskwatchdog_struct* p) { p->Result = IecTaskDisableWatchdog(FromIecHandle(p->hTask)); }
static void iectaskgetprofiling(iectaskgetprofiling_struct* p) {
  Task_Desc* pTask = Desc(IecTaskGetCurrent(nullptr));
  p->bProfiling = pTask != nullptr && pTask->pInfo != nullptr ? pTask->pInfo->bProfiling : 0;
}
// Rounds up, so a short but non-zero time does not show as 0: 1 µs gives 1 ms, 1000 give 1 and
// 1500 give 2. The 64-bit sum keeps the added 999 from overflowing.
static RTS_UI32 Ms(RTS_UI32 ulUs) { return static_cast<RTS_UI32>((static_cast<RTS_UI64>(ulUs) + 999) / 1000); }
static void iectaskgetinfo(iectaskgetinfo_struct* p) {
  const char* pszName = p->pszTaskName.get();
  IecTaskStatistics* pStat = p->pStatistics.get();
  Task_Desc* pTask =
      pszName == nullptr ? nullptr : FindTask(nullptr, [&](Task_Desc* x) { return strcasecmp(TaskName(x), pszName) == 0; });
  if (pTask == nullptr || pStat == nullptr) {
    p->Result = ERR_FAILED;
    return;
  }
  Task_Info* pInfo = pTask->pInfo;
  pStat->dwCycleCount = pInfo->dwCycleCount;
  pStat->dwCycleTime = Ms(pInfo->tCycleTime);
  pStat->dwMinCycleTime = Ms(pInfo->tMinCycleTime);
  pStat->dwMaxCycleTime = Ms(pInfo->tMaxCycleTime);
  pStat->dwAverageCycleTime = Ms(pInfo->tAverageCycleTime);
  // Idle here means that no activation is pending.
  pStat->wIdle = IecTaskStateIs(pTask, TS_ACTIVATED) ? 0 : 1;
  pStat->wRunState = AppState(pTask->pAppl) == AS_RUN ? 1 : 2;
  p->Result = ERR_OK;
}
static void iectaskgetconfig(iectaskgetconfig_struct* p) {
  Task_Desc* pTask = IecTaskGetById(nullptr, p->iId, nullptr);
  IecTaskConfig* pConfig = p->pConfig.get();
  if (pTask == nullptr || pConfig == nullptr) {
    p->Result = ERR_FAILED;
    return;
  }
  memset(pConfig, 0, sizeof(*pConfig));
  // Keeps the lowest byte of the id, which is the task index for the first 256 tasks: id 65538
  // (application 1, index 2) becomes 2.
  pConfig->byId = static_cast<RTS_UI8>(pTask->iId);
  pConfig->byPriority = static_cast<RTS_UI8>(pTask->pInfo->nPriority);
  // Whole milliseconds, rounded down: 2500 µs becomes 2.
  pConfig->dwIntervalMs = pTask->pInfo->tInterval / 1000;
  const char* pszName = TaskName(pTask);
  pConfig->dwNameLen = static_cast<RTS_UI32>(strlen(pszName));
  CMUtlSafeStrCpy(pConfig->szName, sizeof(pConfig->szName), pszName);
  p->Result = ERR_OK;
}
static void iectaskreload(iectaskreload_struct* p) {
  p->hNewTask = ToIecHandle(IecTaskReload(FromIecHandle(p->hTask), p->ulTimeoutMs, p->pResult.get()));
}

/* ---- hooks ----------------------------------------------------------------- */

static void ReadSettings(void) {
  if (pICmpSettings == nullptr) return;
  pICmpSettings->ISettgGetIntValue(IECTASK_SETTINGS_SECTION, "WaitForStopTimeoutMs", &s_iWaitForStopTimeoutMs, 10000, 0);
  // Passed by address together with the buffer, so it must hold the buffer's size before the call.
  // The terminator is set afterwards in any case, since strcmp reads the name later.
  int iLen = sizeof(s_szVisuTask);
  pICmpSettings->ISettgGetStringValue(IECTASK_SETTINGS_SECTION, "VisuTask", s_szVisuTask, &iLen, "", 0);
  s_szVisuTask[sizeof(s_szVisuTask) - 1] = 0;
  pICmpSettings->ISettgGetIntValue(IECTASK_SETTINGS_SECTION, "Simple_Cycle", &s_bSimpleCycle, 0, 0);
}

static RTS_RESULT CreatePools(void) {
  RTS_RESULT r = ERR_OK;
  // Each object is created only if it does not exist yet, and a failure skips the rest, so a
  // repeated call continues where the last one ended.
  if (s_hTaskPool == RTS_INVALID_HANDLE)
    s_hTaskPool = MemPoolCreateStatic(sizeof(Task_Desc), sizeof(s_TaskPoolMemory), s_TaskPoolMemory, &r);
  if (r == ERR_OK && s_hSemPool == RTS_INVALID_HANDLE)
    s_hSemPool = MemPoolCreateStatic(sizeof(AppSemaphoreEntry), sizeof(s_SemPoolMemory), s_SemPoolMemory, &r);
  if (r == ERR_OK && s_hExclusiveSem == RTS_INVALID_HANDLE) s_hExclusiveSem = SysSemCreate(&r);
  return r;
}

static void DeletePools(void) {
  // Must come first: deleting the tasks needs the task pool, and the last task of an application
  // deletes its semaphore through the semaphore pool.
  IecFreeTasks(nullptr);
  if (s_hTaskPool != RTS_INVALID_HANDLE) MemPoolDelete(s_hTaskPool, IECTASK_COMPONENT_NAME);
  if (s_hSemPool != RTS_INVALID_HANDLE) MemPoolDelete(s_hSemPool, IECTASK_COMPONENT_NAME);
  if (s_hExclusiveSem != RTS_INVALID_HANDLE) SysSemDelete(s_hExclusiveSem);
  s_hTaskPool = s_hSemPool = s_hExclusiveSem = RTS_INVALID_HANDLE;
  s_iNumOfTasks = 0;
}

static void EventsCreate(void) {
  // Events that exist already are kept. Without an event manager nothing is created and Post stays
  // silent.
  for (size_t i = 0; i < IECTASK_NUM_OF_EVENTS && pICmpEventMgr != nullptr; i++)
    if (s_ahEvents[i] == RTS_INVALID_HANDLE) s_ahEvents[i] = pICmpEventMgr->IEventCreate(s_aulEventIds[i], CMPID_CmpIecTask, nullptr);
}

static void EventsDelete(void) {
  for (RTS_HANDLE& h : s_ahEvents) {
    if (h != RTS_INVALID_HANDLE && pICmpEventMgr != nullptr) pICmpEventMgr->IEventDelete(h);
    h = RTS_INVALID_HANDLE;
  }
}

static void DownloadEventsOpen(void) {
  if (pICmpEventMgr == nullptr) return;
  s_hEvtDownloadDone = pICmpEventMgr->IEventOpen(EVT_DownloadDone, CMPID_CmpApp, nullptr);
  s_hEvtPrepareDownload = pICmpEventMgr->IEventOpen(EVT_PrepareDownload, CMPID_CmpApp, nullptr);
  // Both events lead to the same function, which tells them apart by the event id.
  for (RTS_HANDLE h : {s_hEvtDownloadDone, s_hEvtPrepareDownload})
    if (h != RTS_INVALID_HANDLE) pICmpEventMgr->IEventRegisterCallbackFunction(h, CBDownload, 0);
}

static void DownloadEventsClose(void) {
  for (RTS_HANDLE* ph : {&s_hEvtDownloadDone, &s_hEvtPrepareDownload}) {
    if (*ph != RTS_INVALID_HANDLE && pICmpEventMgr != nullptr) {
      // The callback is taken back before the handle it was registered with is closed.
      pICmpEventMgr->IEventUnregisterCallbackFunction(*ph, CBDownload);
      pICmpEventMgr->IEventClose(*ph);
    }
    *ph = RTS_INVALID_HANDLE;
  }
}

// Start and end mirror each other: what CH_INIT, CH_INIT2 and CH_INIT3 set up is undone in
// CH_EXIT, CH_EXIT2 and CH_EXIT3. Only the creation of the pools can make a hook fail; the other
// steps manage without the component they ask for.
static RTS_RESULT HookFunction(RTS_UI32 ulHook, RTS_UINTPTR, RTS_UINTPTR) {
  switch (ulHook) {
    case CH_INIT:
      return CreatePools();
    case CH_INIT2:
      // The settings come before any task is created from a download, as the visualisation name is
      // compared only at creation.
      ReadSettings();
      EventsCreate();
      break;
    case CH_INIT3:
      DownloadEventsOpen();
      break;
    case CH_EXIT_TASKS:
      // A null application stops the tasks of all applications; they are deleted later, with the
      // pools.
      IecTaskDisableSchedulingAll(nullptr, RTS_INVALID_HANDLE);
      break;
    case CH_EXIT3:
      DownloadEventsClose();
      break;
    case CH_EXIT2:
      EventsDelete();
      break;
    case CH_EXIT:
      DeletePools();
      break;
    default:
      break;
  }
  return ERR_OK;
}

static RTS_RESULT ImportFunctions(void) {
  CMP_IMPORT_ALL(CMPIECTASK_IMPORTS);
  return ERR_OK;
}

// Puts all module state back to its starting values before the hooks run. The create functions act
// only where they find RTS_INVALID_HANDLE, so handles left over or merely zero would keep them
// from creating anything.
static void EntryInit(void) {
  s_hTaskPool = s_hSemPool = s_hExclusiveSem = RTS_INVALID_HANDLE;
  s_hEvtDownloadDone = s_hEvtPrepareDownload = RTS_INVALID_HANDLE;
  for (RTS_HANDLE& h : s_ahEvents) h = RTS_INVALID_HANDLE;
  s_iNumOfTasks = 0;
  s_bTasksMustSync = 0;
  s_bTasksMustSyncOnApp = 0;
  s_iWaitForStopTimeoutMs = 10000;
  s_szVisuTask[0] = 0;
  s_bSimpleCycle = 0;
  CMP_IMPORT_RESET(CMPIECTASK_IMPORTS);
}

CMP_EXPORTS(CMPIECTASK_EXPORTS)
CMP_WRAPPER_CLASS(CCmpIecTask, ICmpIecTask, ITFID_ICmpIecTask, CMPIECTASK_API)
CMP_SINGLETON(CCmpIecTask, ICmpIecTask, CLASSID_CCmpIecTask)
CMP_VERSION(CMP_VERSION_CmpIecTask)
CMP_ENTRY_WITH(CmpIecTask, CMPID_CmpIecTask, CLASSID_CCmpIecTask, EntryInit)
