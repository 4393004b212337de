// The scheduler.
//
// Records sit in the used list of the schedule pool, newest first. The
// tick walks the list without the pool's lock (it must not block in a
// timer's context); adding, removing, reset and start take the lock. The
// tick runs between layer calls of the tasks, so it never sees a list
// that is half changed. The task status bits live in the task manager's
// Task_Info.
#include "CmpSchedule.h"

#include <cstring>

#include "CMUtils.h"
#include "CmpEventMgr.h"
#include "CmpIecTask.h"
#include "CmpLog.h"
#include "CmpMemPool.h"
#include "CmpSettings.h"
#include "SysCpuHandling.h"
#include "SysEvent.h"
#include "SysExcept.h"
#include "SysMsgQ.h"
#include "SysTask.h"
#include "SysTime.h"
#include "SysTimer.h"

// Decides when IEC tasks run and carries their faults to the IEC task manager. SchedAddTask gives
// a task description an operating-system task whose body waits for an activation, then runs one
// cycle. A timer, or a task in its place, drives Tick, which checks watchdogs, sets the events of
// due tasks and measures load. Faults go through a queue to ExceptionTask, so the tick need not
// wait for their handling. The hooks depend on their order: pool and settings, then events and
// slicing, then tasks, and back again on exit.
CMP_CM_STATICS

typedef struct tagAPPLICATION APPLICATION;

// This one list is expanded three times: for the pointers below, for the import in ImportFunctions
// and for the reset in EntryInit. A component added here is covered in all three places.
#define CMPSCHEDULE_IMPORTS(I) \
  I(CmpEventMgr)               \
  I(CmpIecTask)                \
  I(CmpLog)                    \
  I(CmpSettings)               \
  I(SysTime)
CMP_IMPORT_POINTERS(CMPSCHEDULE_IMPORTS)

#define SCHED_STATIC_RECORDS 5
#define SCHED_FOREVER 0xFFFFFFFFu
#define SCHED_TICK_PRIORITY 5
#define SCHED_EXCEPTION_PRIORITY 31
#define SCHED_LOAD_PRIORITY 64
#define SCHED_IEC_PRIORITY_BASE 32
#define SCHED_EXCEPTION_QUEUE_LEN 4
#define SCHED_ET_QUEUE_LEN 10
#define SCHED_MSG_TICK 1u
#define SCHED_MSG_SLICE_BEGIN 4u
#define SCHED_MSG_SLICE_END 5u
#define SCHED_MSG_PRIO_NORMAL 1
#define SCHED_LOG_CLASS 0x80
#define SCHED_LOG_BACKEND_CLASS 260  // the file back end

// The scheduler's record with what it keeps beside the fields IEC code
// and other components read: the task object of the task layer.
typedef struct {
  // The handle given out is the record's address, so the tag has to stay the first member for that
  // address to be the tag's as well.
  SchedTaskTag tag;
  // Null while the record has no operating-system task, which happens between SchedPrepareReset
  // and SchedResetDone. It is set and cleared together with tag.hTask.
  ISysTask* pITask;
} SchedRecord;

// A message of the exception queue.
typedef struct {
  Ptr32<SchedRecord> pRecord;  // null: no task (processor load)
  RTS_UI32 ulException;
  RegContext Context;
} SchedExceptionMsg;
// The queue is created for messages of exactly this size and copies them as raw bytes, so a field
// added or widened here has to be a deliberate change.
static_assert(sizeof(SchedExceptionMsg) == 20, "exception message: five words");

// The processor-load record.
typedef struct {
  // Set by the tick to let the load task run once; the load task blocks on it for the rest of the
  // time.
  RTS_HANDLE hEvent;
  RTS_HANDLE hTask;
  // Start of the current measuring window in µs; 0 means that no window is open and that the next
  // tick opens one without computing a load.
  RTS_UI64 tWindowStart;
  // When the load task last got the processor, in µs; 0 means not yet in this window. Written by
  // the load task and read by the tick.
  volatile RTS_UI64 tLastIdle;
  // Sum in µs, over the window, of the spans from the load task's run to the following tick.
  RTS_UI32 ulIdleTime;
  RTS_UI32 ulTicks;
  // Runs of the load task in this window. Zero at the end of a window means that it never got the
  // processor, which counts as full load.
  volatile RTS_UI32 ulIdleRuns;
  RTS_UI32 ulInterval;  // ms
  RTS_UI32 ulMaximum;   // %
  RTS_UI32 ulLoad;
  // Set by the load task, cleared by the tick just before it wakes that task, so it tells whether
  // the task ran between two ticks.
  volatile RTS_UI32 bIdleRan;
  RTS_UI32 bEnabled;
} SchedProcessorLoad;

// Room for the first five records without dynamic memory. Once these blocks are taken,
// SchedAddTask extends the pool by one block at a time.
alignas(8) static RTS_UI8 s_SchedPoolMemory[MEM_GET_STATIC_LEN(SCHED_STATIC_RECORDS, sizeof(SchedRecord))];
static RTS_HANDLE s_hSchedPool = RTS_INVALID_HANDLE;
static RTS_I32 s_iNumOfRecords = 0;
// In µs. It is the period of the tick source and also the basis of the due rule, the nominal times
// and the slice lengths.
static RTS_UI32 s_ulSchedulerInterval = 1000;
static RTS_UI32 s_ulSchedulerPriority = 0;
// Gate of the tick: Tick returns at once while it is 0, so a timer that already fires during start
// or still fires during stop does no work.
static volatile RTS_UI32 s_bEnabled = 0;
// Set when the slice settings cannot be met; StartTasks then fails before it creates a tick
// source.
static RTS_UI32 s_bShutdown = 0;
static RTS_UI32 s_ulFreewheelingCycletime = 0;
static RTS_I32 s_bEnableLogger = 0;
static RTS_HANDLE s_hLogger = RTS_INVALID_HANDLE;
static ICmpLogBackend* s_pLogBackend = nullptr;

static RTS_HANDLE s_hTickTimer = RTS_INVALID_HANDLE;
static RTS_HANDLE s_hTickTask = RTS_INVALID_HANDLE;     // "Schedule" or "SchedTickET"
static RTS_HANDLE s_hSchedETTask = RTS_INVALID_HANDLE;  // "SchedET"
static RTS_HANDLE s_hETQueue = RTS_INVALID_HANDLE;
static RTS_HANDLE s_hExceptionTask = RTS_INVALID_HANDLE;
static RTS_HANDLE s_hExceptionQueue = RTS_INVALID_HANDLE;
static SchedProcessorLoad s_ProcessorLoad;
// The processor-load exception's reserved room in the exception queue:
// the tick cannot wait for room, so it marks the exception here and
// sends only a wake-up, which a full queue may drop; every message the
// exception task takes brings it back here.
static volatile RTS_UI32 s_bLoadExceptionPending = 0;

static RTS_I32 s_iTimeslicingMode = SCHED_TIMESLICING_NONE;
// Nonzero while due tasks may be started; while it is 0 and slicing is on, Activate only marks
// them as deferred.
static volatile RTS_UI32 s_bTimeslicePlc = 0;
static RTS_I32 s_TicksPlc = 0;
static RTS_I32 s_TicksOthers = 0;
// Ticks counted so far towards s_TicksPlc and, below, towards s_TicksOthers. Used in internal
// mode, where SliceBegin and SliceEnd reset them at each change of slice.
static RTS_I32 s_iIntervalPlcScheduleTicks = 0;
static RTS_I32 s_iIntervalOthersScheduleTicks = 0;
static RTS_I32 s_iPlcSlicePercent = 0;
static RTS_I32 s_iPlcSliceUs = 0;
static RTS_I32 s_bStartOnProcessorLoad = 0;

static RTS_HANDLE s_hEvtOpen = RTS_INVALID_HANDLE;
static RTS_HANDLE s_hEvtScheduleTick = RTS_INVALID_HANDLE;
static RTS_HANDLE s_hEvtScheduleTaskGap = RTS_INVALID_HANDLE;
// Parallel to s_ahEvents: the event with the id at index i has its handle at index i.
// PostTaskEvent and EventsCreate rely on that.
static const RTS_UI32 s_aulEventIds[] = {EVT_SchedTaskCreateDone, EVT_SchedPrepareTaskDelete,
                                         EVT_ExternalEventTaskCreateDone, EVT_PrepareExternalEventTaskDelete};
#define SCHED_NUM_OF_EVENTS (sizeof(s_aulEventIds) / sizeof(s_aulEventIds[0]))
static RTS_HANDLE s_ahEvents[SCHED_NUM_OF_EVENTS];

/* ---- helpers ------------------------------------------------------------- */

static SchedRecord* Rec(RTS_HANDLE h) {
  // Both null and RTS_INVALID_HANDLE count as no record, so the callers need a single null test. A
  // handle that is neither is taken as a record's address without a look into the list.
  return (h == RTS_INVALID_HANDLE || h == nullptr) ? nullptr : static_cast<SchedRecord*>(h);
}
// Stores the result if the caller wants one and passes the handle through, so that error paths can
// report and return in one statement.
static RTS_HANDLE SetResult(RTS_RESULT* pResult, RTS_RESULT r, RTS_HANDLE h = RTS_INVALID_HANDLE) {
  if (pResult != nullptr) *pResult = r;
  return h;
}
// The tick, the slices and most look-ups pass over a record that fails this test. SchedDeleteTask
// clears TS_VALID first, which takes the record out of their work before its task goes away.
static bool Valid(const SchedRecord* r) {
  return r->tag.ptd != nullptr && r->tag.ptd->pInfo != nullptr && IecTaskStateIs(r->tag.ptd, TS_VALID);
}
// Falls back to an empty string, so that the result can go into strcmp and the log formats without
// a null test.
static const char* NameOf(const SchedRecord* r) {
  const char* psz = r->tag.ptd != nullptr && r->tag.ptd->pInfo != nullptr ? r->tag.ptd->pInfo->pszName.get() : nullptr;
  return psz != nullptr ? psz : "";
}

static RTS_UI64 NowUs(void) {
  RTS_UI64 ull = 0;
  if (pISysTime != nullptr)
    pISysTime->ISysTimeGetUs(&ull);
  else
    SysTimeGetUs(&ull);
  return ull;
}

// A pool block is a header, RTS_BCB, followed directly by the record. The list links headers, so
// each step converts from header to record here and back again in NextRecord.
static SchedRecord* BlockData(RTS_BCB* b) {
  return b != nullptr ? reinterpret_cast<SchedRecord*>(reinterpret_cast<RTS_UI8*>(b) + sizeof(RTS_BCB)) : nullptr;
}
static SchedRecord* FirstRecord(void) {
  return s_hSchedPool != RTS_INVALID_HANDLE ? BlockData(static_cast<RTS_PCB*>(s_hSchedPool)->pUsed.get()) : nullptr;
}
static SchedRecord* NextRecord(SchedRecord* r) {
  // The link is read from the record's own header. A loop that removes the current record must
  // therefore not call this afterwards; StopTasks starts again at the first record instead.
  return BlockData(reinterpret_cast<RTS_BCB*>(reinterpret_cast<RTS_UI8*>(r) - sizeof(RTS_BCB))->pNext.get());
}
// Returns the first record the test accepts, or null at the end of the list. It takes no lock, as
// the tick's own walks do not. A test that returns false throughout turns it into a plain walk,
// which SchedGetNumOfTasks uses for counting.
template <class F>
static SchedRecord* FindRecord(F f) {
  for (SchedRecord* r = FirstRecord(); r != nullptr; r = NextRecord(r))
    if (f(r)) return r;
  return nullptr;
}
static void Lock(void) {
  if (s_hSchedPool != RTS_INVALID_HANDLE) MemPoolLock(s_hSchedPool);
}
static void Unlock(void) {
  if (s_hSchedPool != RTS_INVALID_HANDLE) MemPoolUnlock(s_hSchedPool);
}
// A null application stands for all applications.
static bool OfApp(const SchedRecord* r, APPLICATION* pAppl) {
  return pAppl == nullptr || (r->tag.ptd != nullptr && r->tag.ptd->pAppl == pAppl);
}

// Asks the task layer afresh on each call instead of trusting the stored handle, and returns null
// when there is no task or the layer rejects it. Callers must test for null.
static SYS_TASK_INFO* TaskInfo(const SchedRecord* r) {
  SYS_TASK_INFO* p = nullptr;
  if (r->tag.hTask == RTS_INVALID_HANDLE || SysTaskGetInfo(r->tag.hTask, &p) != ERR_OK) return nullptr;
  return p;
}
// The flag word is changed by other tasks, for instance by ExceptionTask, hence the atomic read.
// No information counts as no exception, so callers that need a live task have to check the
// pointer themselves.
static bool InException(const SYS_TASK_INFO* p) {
  return p != nullptr && (__atomic_load_n(&p->ulFlags, __ATOMIC_SEQ_CST) & SYSTASK_FLAG_EXCEPTION) != 0;
}

static void SchedLog(int iInfoId, const char* pszFormat, const char* pszTask = nullptr) {
  if (s_hLogger == RTS_INVALID_HANDLE || pICmpLog == nullptr) return;
  pICmpLog->ILogAdd(s_hLogger, CMPID_CmpSchedule, SCHED_LOG_CLASS, ERR_OK, iInfoId, pszFormat, pszTask);
}

// Finds the handle through the parallel arrays and posts with the record's current event. Without
// an event manager or a created event it does nothing, so callers need not check.
static void PostTaskEvent(RTS_UI32 ulEventId, SchedRecord* r) {
  RTS_HANDLE h = RTS_INVALID_HANDLE;
  for (size_t i = 0; i < SCHED_NUM_OF_EVENTS; i++)
    if (s_aulEventIds[i] == ulEventId) h = s_ahEvents[i];
  if (h == RTS_INVALID_HANDLE || pICmpEventMgr == nullptr) return;
  EVTPARAM_CmpSchedule rec;
  rec.pTaskDesc.set(r->tag.ptd);
  rec.hEvent = ToIecHandle(r->tag.hEvent);
  pICmpEventMgr->IEventPost2(h, EVTPARAMID_CmpSchedule, EVTVERSION_CmpSchedule, &rec);
}

// The tick events stay invalid until CBEventOpen creates them, so for an event that nobody opened
// this costs one comparison per tick.
static void PostTick(RTS_HANDLE hEvent, RTS_UI64* ptNow) {
  if (hEvent == RTS_INVALID_HANDLE || pICmpEventMgr == nullptr) return;
  EVTPARAM_CmpSchedule_Tick rec;
  rec.ptTick.set(ptNow);
  rec.ulScheduleInterval = s_ulSchedulerInterval;
  pICmpEventMgr->IEventPost2(hEvent, EVTPARAMID_CmpSchedule_Tick, EVTVERSION_CmpSchedule_Tick, &rec);
}

// The IEC task manager is addressed by the task description, not by the scheduler's record.
// RTS_INVALID_HANDLE goes out while the description has no IEC task handle. The description itself
// must not be null.
static RTS_HANDLE IecHandleOf(const SchedRecord* r) {
  return r->tag.ptd->hIecTask != RTS_INVALID_HANDLE ? static_cast<RTS_HANDLE>(r->tag.ptd) : RTS_INVALID_HANDLE;
}

/* ---- operating-system tasks of the records ----------------------------------- */

static void SchedIecTask(SYS_TASK_PARAM* ptp);
static RTS_RESULT SchedTasksExceptionHandler(ISysTask* pITask, RTS_UI32 ulException, RegContext Context);

// Takes the messages queued for the record out of the exception queue and
// puts the others back in their order: a watchdog or fault of the task
// the record had must not reach the task it gets next, nor a record that
// is gone.
static void DiscardExceptions(SchedRecord* r) {
  if (s_hExceptionQueue == RTS_INVALID_HANDLE) return;
  // The count is taken once. Messages that are put back would otherwise be met again, and the loop
  // would not end while a message of another record is queued.
  RTS_UI32 n = SysMsgQGetNumOfMsgs(s_hExceptionQueue, nullptr);
  for (RTS_UI32 i = 0; i < n; i++) {
    SchedExceptionMsg msg;
    RTS_RESULT rRecv = ERR_FAILED;
    SysMsgQRecv(s_hExceptionQueue, &msg, sizeof(msg), 0, &rRecv);
    if (rRecv != ERR_OK) break;
    if (msg.pRecord.get() == r) continue;
    // Sent back with normal priority, while QueueException sends urgent ones: the messages not yet
    // looked at stay ahead of those put back, so the loop meets each of them once.
    SysMsgQSend(s_hExceptionQueue, &msg, sizeof(msg), 0, SCHED_MSG_PRIO_NORMAL, nullptr);
  }
}

// Creates the operating-system task and ties it to the record. If it fails before the record is
// filled in, it gives up the task object itself. If the creation result is an error but the object
// is usable, pITask stays set in the record, and SchedAddTask ends the task through it.
static RTS_RESULT CreateOSTask(SchedRecord* r) {
  Task_Desc* ptd = r->tag.ptd;
  // The task starts out suspended; SchedStart looks for this bit and resumes the task.
  IecTaskStateSet(ptd, TS_SUSPENDED);
  RTS_RESULT rc = ERR_FAILED;
  IBase* pBase = s_pfCMCreateInstance != nullptr ? s_pfCMCreateInstance(CLASSID_CSysTask, nullptr) : nullptr;
  ISysTask* pITask = pBase != nullptr ? static_cast<ISysTask*>(pBase->QueryInterface(pBase, ITFID_ISysTask, nullptr)) : nullptr;
  // QueryInterface gave pITask a reference of its own, so the one held through pBase can go at
  // once.
  if (pBase != nullptr) pBase->Release(pBase);
  if (pITask == nullptr) return ERR_FAILED;
  pITask->ISysTaskCreate(ptd->pInfo->pszName.get(), SchedIecTask, r,
                         static_cast<RTS_UI32>(SCHED_IEC_PRIORITY_BASE + ptd->pInfo->nPriority), ptd->pInfo->tInterval,
                         ptd->ulStackSize, SchedTasksExceptionHandler, &rc);
  SYS_TASK_INFO* pInfo = nullptr;
  if (pITask->ISysTaskGetInfo(&pInfo) != ERR_OK || pInfo == nullptr) {
    pITask->Release(pITask);
    return ERR_FAILED;
  }
  // The upper half says the task times its interval itself: a cyclic task
  // then waits for its interval, not for the tick.
  if (static_cast<RTS_UI32>(rc) & 0xFFFF0000u) {
    // Without an event WaitForActivation uses ISysTaskWaitInterval, and IsDue turns the record
    // down, so the tick and the task's own timing cannot both start a cycle.
    if (r->tag.hEvent != RTS_INVALID_HANDLE) SysEventDelete(r->tag.hEvent);
    r->tag.hEvent = RTS_INVALID_HANDLE;
    rc = static_cast<RTS_RESULT>(static_cast<RTS_UI32>(rc) & 0xFFFFu);
  }
  r->pITask = pITask;
  r->tag.hTask = pInfo;
  if (rc == ERR_OK) {
    // Posted after pITask and hTask are in the record, so that a subscriber finds the new task
    // there.
    PostTaskEvent(EVT_SchedTaskCreateDone, r);
    if (ptd->pInfo->KindOfTask == TaskExternal) PostTaskEvent(EVT_ExternalEventTaskCreateDone, r);
  }
  return rc;
}

// Ends the operating-system task but keeps the record, which SchedResetDone can give a new task.
// The order matters: subscribers hear of it while the task is still there, then TS_VALID goes,
// then the exit request is set, and only then is the task woken. A task woken before the request
// would find bExit clear and go back to waiting.
static RTS_RESULT SchedDeleteTask(SchedRecord* r, RTS_UI32 ulTimeoutMs) {
  if (r == nullptr || r->tag.hTask == RTS_INVALID_HANDLE || r->pITask == nullptr) return ERR_PARAMETER;
  SYS_TASK_INFO* pInfo = TaskInfo(r);
  if (pInfo == nullptr) return ERR_FAILED;
  Task_Desc* ptd = r->tag.ptd;
  PostTaskEvent(EVT_SchedPrepareTaskDelete, r);
  if (ptd->pInfo->KindOfTask == TaskExternal) PostTaskEvent(EVT_PrepareExternalEventTaskDelete, r);
  IecTaskStateClear(ptd, TS_VALID);
  ISysTask* pITask = r->pITask;
  pITask->ISysTaskSetExit();
  // A task in exception is not woken, because its code must not run on from the place where it
  // faulted.
  if (!InException(pInfo)) {
    // A suspended task has to be resumed to see the exit request; one that waits for its
    // activation needs its event instead.
    if (IecTaskStateIs(ptd, TS_SUSPENDED)) {
      IecTaskStateClear(ptd, TS_SUSPENDED);
      pITask->ISysTaskResume();
    } else if (r->tag.hEvent != RTS_INVALID_HANDLE) {
      SysEventSet(r->tag.hEvent);
    }
  }
  // Cleared before the wait below, so that nobody reaches the ending task through the record. The
  // local pITask keeps the object reachable.
  r->tag.hTask = RTS_INVALID_HANDLE;
  r->pITask = nullptr;
  IecTaskStateSet(ptd, TS_DELETING);
  // The value -2 asks for a timeout that fits the task: two intervals, in ms. An interval of 50000
  // µs gives 100 ms. A task without an interval gets 2000 ms, and 20000 ms is the upper limit.
  if (ulTimeoutMs == static_cast<RTS_UI32>(-2)) {
    RTS_UI32 ulInterval = ptd->pInfo->tInterval;
    ulTimeoutMs = ulInterval != 0 ? 2 * ulInterval / 1000 : 2000;
    if (ulTimeoutMs > 20000) ulTimeoutMs = 20000;
  }
  return pITask->ISysTaskExit(ulTimeoutMs);
}

/* ---- tasks and records ----------------------------------------------------- */

RTS_RESULT SchedHasFeature(RTS_UI32 ulFeatures) { return (ulFeatures & 0x7u) != 0 ? ERR_OK : ERR_NOT_SUPPORTED; }

// Takes a block from the pool, extends the pool by one if it is empty, creates the task and lists
// the record last. Until it is listed the tick cannot find it, so the tick does not meet a
// half-built record. On failure everything made so far is undone.
RTS_HANDLE SchedAddTask(Task_Desc* pTaskDesc, RTS_RESULT* pResult) {
  if (pTaskDesc == nullptr || pTaskDesc->pInfo == nullptr) return SetResult(pResult, ERR_PARAMETER);
  if (s_hSchedPool == RTS_INVALID_HANDLE) return SetResult(pResult, ERR_NOTINITIALIZED);
  SchedRecord* r = static_cast<SchedRecord*>(MemPoolGetBlock(s_hSchedPool, nullptr));
  if (r == nullptr) {
    if (MemPoolExtendDynamic(s_hSchedPool, SCHED_COMPONENT_NAME, 1) != ERR_OK) return SetResult(pResult, ERR_NOMEMORY);
    r = static_cast<SchedRecord*>(MemPoolGetBlock(s_hSchedPool, nullptr));
    if (r == nullptr) return SetResult(pResult, ERR_FAILED);
  }
  // Blocks are reused, so what an earlier record left behind is wiped. Zero is not the invalid
  // handle, which is why hTask is set separately.
  memset(r, 0, sizeof(*r));
  r->tag.ptd = pTaskDesc;
  r->tag.hTask = RTS_INVALID_HANDLE;
  // Keeps the new task out of the due rule and the watchdog check until SchedResetDone or
  // SchedDebugLeave clears the bit.
  IecTaskStateSet(pTaskDesc, TS_DISABLED);
  r->tag.hEvent = SysEventCreate(nullptr, nullptr);
  // The task object knows its record before the create events go out:
  // their subscribers reach the task's event through it.
  pTaskDesc->hSched = r;
  if (CreateOSTask(r) != ERR_OK) {
    pTaskDesc->hSched = RTS_INVALID_HANDLE;
    if (r->pITask != nullptr) r->pITask->ISysTaskExit(0);
    if (r->tag.hEvent != RTS_INVALID_HANDLE) SysEventDelete(r->tag.hEvent);
    MemPoolPutBlock(r);
    return SetResult(pResult, ERR_FAILED);
  }
  Lock();
  MemPoolAddUsedBlock(r);
  s_iNumOfRecords++;
  Unlock();
  return SetResult(pResult, ERR_OK, r);
}

// Unlists the record first, so that the tick no longer meets it, then ends the task, drops its
// queued exceptions, and frees the event and the block last. The event must outlive the task,
// which may still be waiting on it. An endless timeout is refused.
RTS_RESULT SchedRemoveTask2(RTS_HANDLE hSched, RTS_UI32 ulTimeoutMs) {
  SchedRecord* r = Rec(hSched);
  if (r == nullptr || ulTimeoutMs == 0xFFFFFFFFu) return ERR_PARAMETER;
  Lock();
  bool bListed = MemPoolRemoveUsedBlock(r) == ERR_OK;
  if (bListed) s_iNumOfRecords--;
  Unlock();
  // Called without the lock, so that a wait for the task's end does not hold up other users of the
  // list. A record without a task only yields an error here, which does not stop the removal.
  SchedDeleteTask(r, ulTimeoutMs);
  DiscardExceptions(r);
  // The task object forgets the record, whoever removes it.
  if (r->tag.ptd != nullptr && r->tag.ptd->hSched == static_cast<RTS_HANDLE>(r)) r->tag.ptd->hSched = RTS_INVALID_HANDLE;
  if (r->tag.hEvent != RTS_INVALID_HANDLE) SysEventDelete(r->tag.hEvent);
  r->tag.hEvent = RTS_INVALID_HANDLE;
  MemPoolPutBlock(r);
  return ERR_OK;
}

// The value -2 lets SchedDeleteTask derive the timeout from the task's interval.
RTS_RESULT SchedRemoveTask(RTS_HANDLE hSched) { return SchedRemoveTask2(hSched, static_cast<RTS_UI32>(-2)); }

/* ---- timeslicing ----------------------------------------------------------- */

static void ResumeSliced(void) {
  for (SchedRecord* r = FirstRecord(); r != nullptr; r = NextRecord(r)) {
    if (!Valid(r) || r->pITask == nullptr) continue;
    Task_Desc* ptd = r->tag.ptd;
    RTS_UI16 us = IecTaskState(ptd);
    if ((us & TS_EXCEPTION) || ((us & TS_DISABLED) && !(us & TS_DEBUG)) || !(us & TS_SUSPENDED)) continue;
    // The bit is cleared before the task runs, so that a resumed task does not find itself marked
    // as suspended.
    IecTaskStateClear(ptd, TS_SUSPENDED);
    r->pITask->ISysTaskResume();
    SchedLog(7, "    <task>%s</task>: Resumed-&gt;", NameOf(r));
  }
}

// Stops the tasks that would use processor time in the other slice. A task waiting for its
// activation needs no stop, since Activate holds back its event.
static void SuspendSliced(void) {
  for (SchedRecord* r = FirstRecord(); r != nullptr; r = NextRecord(r)) {
    if (!Valid(r) || r->pITask == nullptr) continue;
    Task_Desc* ptd = r->tag.ptd;
    RTS_UI16 us = IecTaskState(ptd);
    if ((us & TS_EXCEPTION) || ((us & TS_DISABLED) && !(us & TS_DEBUG))) continue;
    // A freewheeling task without a fixed cycle time of at least 1000 µs hardly waits under
    // slicing, so it is suspended whatever its state bits say.
    bool bFree = ptd->pInfo->KindOfTask == TaskFreewheeling && s_ulFreewheelingCycletime <= 999;
    bool bBusy = !(us & TS_SUSPENDED) && (us & (TS_IN_CYCLE | TS_ACTIVATED));
    if (!bFree && !bBusy) continue;
    IecTaskStateSet(ptd, TS_SUSPENDED);
    r->pITask->ISysTaskSuspend();
    SchedLog(8, "    <task>%s</task>: Suspended &lt;-", NameOf(r));
  }
}

static void TickWork(RTS_UI64* ptNow);

// Resumes the tasks and opens the slice in which activations start. In internal mode tasks are
// resumed on the first tick, but the slice opens only after s_TicksPlc ticks. With 3 and 1 ticks:
// ticks 1 and 2 resume, tick 3 also opens the slice, and tick 4 suspends and closes it. The tasks
// thus have the processor from tick 1 to tick 4, three intervals out of four.
static void SliceBegin(bool bInternal, RTS_UI64* ptNow) {
  // A repeated begin has no effect, so in external mode the caller may ask twice without a second
  // round of activations.
  if (s_bTimeslicePlc) return;
  ResumeSliced();
  if (bInternal) {
    if (++s_iIntervalPlcScheduleTicks < s_TicksPlc) return;
    s_iIntervalPlcScheduleTicks = 0;
  }
  SchedLog(11, "#### Timeslice Plc begin >>>>");
  // Set before TickWork, so that the activations deferred so far are started right now and do not
  // wait for the next tick.
  s_bTimeslicePlc = 1;
  TickWork(ptNow);
}

static void Activation(RTS_UI64* ptNow);

// Suspends the busy tasks at once, then closes the slice after s_TicksOthers ticks in internal
// mode, or directly in external mode. With 2 ticks, both suspend and the second one closes; the
// tick after that resumes the tasks through SliceBegin.
static void SliceEnd(bool bInternal, RTS_UI64* ptNow) {
  if (!s_bTimeslicePlc) return;
  SuspendSliced();
  if (bInternal) {
    if (++s_iIntervalOthersScheduleTicks < s_TicksOthers) return;
    s_iIntervalOthersScheduleTicks = 0;
  }
  SchedLog(12, "#### Timeslice Plc end <<<<");
  // Cleared before Activation, so that tasks due on this tick are marked as deferred instead of
  // started, and are not lost.
  s_bTimeslicePlc = 0;
  Activation(ptNow);
}

static void PostSliceMessage(RTS_UI32 ulMsg, RTS_UI32 ulTimeoutMs) {
  if (s_hETQueue == RTS_INVALID_HANDLE) return;
  SysMsgQSend(s_hETQueue, &ulMsg, sizeof(ulMsg), ulTimeoutMs, SCHED_MSG_PRIO_NORMAL, nullptr);
}

// Only for external mode. The change of slice is carried out by SchedETTask, in order with the
// ticks. If the queue is full, the caller waits for room.
RTS_RESULT SchedTimeslicePlcBegin(void) {
  if (s_iTimeslicingMode != SCHED_TIMESLICING_EXTERNAL) return ERR_FAILED;
  PostSliceMessage(SCHED_MSG_SLICE_BEGIN, SCHED_FOREVER);
  return ERR_OK;
}

RTS_RESULT SchedTimeslicePlcEnd(void) {
  if (s_iTimeslicingMode != SCHED_TIMESLICING_EXTERNAL) return ERR_FAILED;
  PostSliceMessage(SCHED_MSG_SLICE_END, SCHED_FOREVER);
  return ERR_OK;
}

// Ticks of the PLC slice and of the others from the percentage P and the
// slice length U in µs; false when U is no whole number of ticks.
static bool PrepareTimeslicing(void) {
  RTS_I32 P = s_iPlcSlicePercent;
  RTS_I32 U = s_iPlcSliceUs;
  RTS_I32 I = static_cast<RTS_I32>(s_ulSchedulerInterval);
  // When slicing starts on overload, the share follows from the load limit, rounded down to tens:
  // a limit of 85 gives 80.
  if (s_bStartOnProcessorLoad) P = (static_cast<RTS_I32>(s_ProcessorLoad.ulMaximum) / 10) * 10;
  if (P > 0) {
    // The smallest whole numbers of ticks for the share: 80 gives 4 and 1, 75 gives 3 and 1, 50
    // gives 1 and 1, and 30 gives 3 and 7. Short slices keep the pause between two runs of a task
    // small.
    if (P % 20 == 0) {
      s_TicksPlc = P / 20;
      s_TicksOthers = 5 - s_TicksPlc;
    } else if (P == 25) {
      s_TicksPlc = 1;
      s_TicksOthers = 3;
    } else if (P == 50) {
      s_TicksPlc = 1;
      s_TicksOthers = 1;
    } else if (P == 75) {
      s_TicksPlc = 3;
      s_TicksOthers = 1;
    } else {
      s_TicksPlc = P / 10;
      s_TicksOthers = 10 - s_TicksPlc;
    }
  }
  if (U > 0) {
    // The tick is the finest step for a slice change, so 2500 µs cannot be kept with an interval
    // of 1000 µs. False leads to s_bShutdown and a failed start.
    if (U % I != 0 || U < I) {
      if (pICmpLog != nullptr)
        pICmpLog->ILogAdd(nullptr, CMPID_CmpSchedule, LOG_ERROR, ERR_FAILED, 2,
                          "Plc timeslice is not a multiple of schedule interval: <timesliceplc>%d</timesliceplc> us, "
                          "<interval>%d</interval> us",
                          U, I);
      return false;
    }
    s_TicksPlc = U / I;
    // A slice length without a share means half the time. P is now at least 10, because
    // SlicePercent and the rounding above yield 0 or at least 10, so P / 10 does not become zero.
    if (P == 0) P = 50;
    // The others' ticks follow from the share: 8000 µs at 1000 µs per tick and 80 percent give 8
    // ticks, and 8 / 8 * 2 gives 2 for the others.
    s_TicksOthers = (s_TicksPlc / (P / 10)) * ((100 - P) / 10);
  }
  // Neither length nor share given: three ticks for the PLC and one for the others.
  if (U == 0 && P == 0) {
    s_TicksPlc = 3;
    s_TicksOthers = 1;
  }
  return true;
}

void SchedGetTimeslicing(RTS_I32* piMode, RTS_I32* piTicksPlc, RTS_I32* piTicksOthers) {
  if (piMode != nullptr) *piMode = s_iTimeslicingMode;
  if (piTicksPlc != nullptr) *piTicksPlc = s_TicksPlc;
  if (piTicksOthers != nullptr) *piTicksOthers = s_TicksOthers;
}

/* ---- processor load -------------------------------------------------------- */

static void QueueException(SchedRecord* r, RTS_UI32 ulException, const RegContext& ctx, RTS_UI32 ulTimeoutMs) {
  if (s_hExceptionQueue == RTS_INVALID_HANDLE) return;
  SchedExceptionMsg msg;
  msg.pRecord.set(r);
  msg.ulException = ulException;
  msg.Context = ctx;
  SysMsgQSend(s_hExceptionQueue, &msg, sizeof(msg), ulTimeoutMs, SYSMSGQ_PRIO_URGENT, nullptr);
}

// A window start of 0 makes the next tick open a new window, so the load that raised the alarm is
// not counted into the next one.
static void LoadWindowReset(void) {
  s_ProcessorLoad.tWindowStart = 0;
  s_ProcessorLoad.tLastIdle = 0;
  s_ProcessorLoad.ulIdleTime = 0;
  s_ProcessorLoad.ulTicks = 0;
}

// Measures idle time with a task of low priority. Each tick wakes it; when it gets the processor
// it notes the time, and the span up to the next tick counts as idle. If it runs 200 µs after a
// tick and the next tick comes at 1000 µs, 800 µs were idle. A window of 1000000 µs with 800000 µs
// idle gives 100 - 80, a load of 20 percent.
static void ProcessorLoad(void) {
  SchedProcessorLoad& L = s_ProcessorLoad;
  if (!L.bEnabled || L.hTask == RTS_INVALID_HANDLE) return;
  RTS_UI64 tNow = NowUs();
  RTS_UI64 tLastIdle = L.tLastIdle;
  if (L.bIdleRan && tLastIdle != 0) L.ulIdleTime += static_cast<RTS_UI32>(tNow - tLastIdle);
  // The difference is unsigned: if the clock was set back it becomes huge, so the window ends at
  // once instead of staying open for a long time.
  if (L.tWindowStart == 0 || tNow - L.tWindowStart >= static_cast<RTS_UI64>(L.ulInterval) * 1000) {
    bool bWindow = L.tWindowStart != 0;
    if (bWindow && L.ulIdleRuns == 0) {
      L.ulLoad = 100;
    } else if (L.tWindowStart >= tNow) {
      L.ulLoad = 1;
    } else if (bWindow) {
      // Idle time is widened to 64 bits before the multiplication by 100, which would overflow 32
      // bits after about 43 seconds of idle time.
      RTS_I32 iWindow = static_cast<RTS_I32>(static_cast<RTS_UI32>(tNow - L.tWindowStart));
      RTS_I32 iFree = static_cast<RTS_I32>(static_cast<RTS_UI64>(L.ulIdleTime) * 100 / static_cast<RTS_UI32>(iWindow));
      // The idle sum may exceed the window slightly, so the free share is limited to 100 to keep
      // the load from going negative.
      L.ulLoad = static_cast<RTS_UI32>(100 - (iFree < 100 ? iFree : 100));
    }
    if (L.ulLoad > 100) L.ulLoad = 100;
    L.ulIdleTime = 0;
    L.ulTicks = 0;
    L.ulIdleRuns = 0;
    L.tLastIdle = 0;
    L.tWindowStart = NowUs();
  }
  L.ulTicks++;
  // Cleared before the event is set. The other way round, the load task could run in between and
  // its mark would be lost.
  L.bIdleRan = 0;
  if (L.hEvent != RTS_INVALID_HANDLE) SysEventSet(L.hEvent);
  // A limit of 0 means that no limit is set. A load equal to the limit is still accepted.
  if (L.ulMaximum == 0 || L.ulLoad <= L.ulMaximum) return;
  if (s_bStartOnProcessorLoad) {
    // Overload does not raise an exception here but turns on internal slicing, which the next tick
    // picks up. The tick counts were prepared for this at start.
    s_iTimeslicingMode = SCHED_TIMESLICING_INTERNAL;
  } else {
    RegContext ctx = {0, 0, 0};
    // Marked before the message goes out: ExceptionTask may run as soon as it is sent and has to
    // find the mark.
    __atomic_store_n(&s_bLoadExceptionPending, 1u, __ATOMIC_SEQ_CST);
    QueueException(nullptr, RTSEXCPT_PROCESSORLOAD_WATCHDOG, ctx, 0);
  }
  L.ulLoad = 0;
  LoadWindowReset();
}

// Runs at the scheduler's lowest urgency, so it gets the processor when the IEC tasks leave it.
// How soon after the tick that happens is the measurement.
static void ProcessorLoadTask(SYS_TASK_PARAM* ptp) {
  SchedProcessorLoad& L = s_ProcessorLoad;
  while (!ptp->bExit) {
    SysEventWait(L.hEvent, -1);
    // Counted before the exit test and apart from the time stamp: the end of a window needs to
    // know whether this task ran at all.
    L.ulIdleRuns = L.ulIdleRuns + 1;
    if (ptp->bExit) break;
    // The time is written before the mark, so that a tick that sees bIdleRan also finds a matching
    // time.
    L.tLastIdle = NowUs();
    L.bIdleRan = 1;
  }
  SysTaskEnd(FromIecHandle(ptp->hTask), 0);
}

// Returns the load of the last complete window, or 0 with ERR_NOTINITIALIZED when the load task
// does not exist. The value falls back to 0 after the limit was exceeded.
RTS_UI32 SchedGetProcessorLoad(RTS_RESULT* pResult) {
  if (s_ProcessorLoad.hTask == RTS_INVALID_HANDLE) {
    SetResult(pResult, ERR_NOTINITIALIZED);
    return 0;
  }
  SetResult(pResult, ERR_OK);
  return s_ProcessorLoad.ulLoad;
}

/* ---- the tick -------------------------------------------------------------- */

static bool IsDue(SchedRecord* r, RTS_UI64 tNow) {
  Task_Desc* ptd = r->tag.ptd;
  if (ptd == nullptr || ptd->pInfo == nullptr) return false;
  RTS_UI16 us = IecTaskState(ptd);
  if (us & (TS_DISABLED | TS_IN_CYCLE)) return false;
  // An activation not yet taken up is not repeated. Before the first cycle, while tCycleStart is
  // 0, it may be, so a new task can get its event again.
  if (ptd->tCycleStart != 0 && (us & TS_ACTIVATED)) return false;
  if (r->tag.hEvent == RTS_INVALID_HANDLE || r->tag.hTask == RTS_INVALID_HANDLE) return false;
  // A deferred activation was already found due, and its time was stamped then. Measuring the
  // interval again would find too little time passed.
  if (us & TS_DEFERRED) return true;
  SYS_TASK_INFO* pInfo = TaskInfo(r);
  if (pInfo == nullptr || InException(pInfo) || (us & TS_EXCEPTION)) return false;
  switch (ptd->pInfo->KindOfTask) {
    case TaskCyclic: {
      RTS_UI64 I = ptd->pInfo->tInterval;
      RTS_UI64 Q = static_cast<RTS_UI64>(static_cast<RTS_I32>(s_ulSchedulerInterval) / 4);
      // The nominal time of the last activation may lie just ahead of a
      // tick, by up to a quarter of the scheduler's interval: the tick an
      // interval after it is due, exactly as the nominal time counts it. A
      // strict bound would find it not yet due when the two grids lie that
      // quarter apart, and every other activation would be lost.
      RTS_UI64 ullSince = tNow > r->tag.tLastActivate ? tNow - r->tag.tLastActivate : 0;
      // With a tick of 1000 µs Q is 250. A task of 4000 µs last activated at 10000 is due at
      // 13800, as 3800 is at least 3750, but not at 13700. The test against 0 keeps one tick from
      // activating a task twice when its interval equals Q.
      return I >= Q ? ullSince != 0 && ullSince >= I - Q : ullSince > I;
    }
    case TaskEvent: {
      RTS_VOID_FCTPTR pf = SysCpuIecCellEntry(ptd->pInfo->dwEventFunctionPointer.get());
      if (pf == nullptr) return false;
      RTS_UI32 ulBlock = 0;
      // The application's code runs guarded: a fault ends this call, puts
      // the task in exception (it is not asked again) and goes to the
      // exception task, the tick goes on.
      RTS_UI32 ulException = RTSEXCPT_UNKNOWN;
      if (SysExceptCallIecGuarded(pf, &ulBlock, sizeof(ulBlock), &ulException) == ERR_EXCEPTION) {
        IecTaskStateSet(ptd, TS_EXCEPTION);
        RegContext ctx = {0, 0, 0};
        QueueException(r, ulException, ctx, 0);
        return false;
      }
      // The condition's result is a one-byte BOOL; the other bytes of the block do not count.
      return (ulBlock & 0xFF) != 0;
    }
    default:
      return false;
  }
}

// The nominal time of an activation due at tNow. A cyclic task keeps the
// grid of its first activation: a late tick must not move every later
// cycle, or the next tick finds the task not yet due and an activation is
// lost. Periods missed meanwhile are dropped, not queued.
static RTS_UI64 NominalActivation(SchedRecord* r, RTS_UI64 tNow) {
  Task_Desc* ptd = r->tag.ptd;
  RTS_UI64 tLast = r->tag.tLastActivate;
  // The first activation, a clock that went back and tasks that are not cyclic have no grid to
  // keep; they take the tick's time.
  if (ptd->pInfo->KindOfTask != TaskCyclic || tLast == 0 || tNow <= tLast) return tNow;
  RTS_UI64 I = ptd->pInfo->tInterval;
  RTS_UI64 Q = static_cast<RTS_UI64>(static_cast<RTS_I32>(s_ulSchedulerInterval) / 4);
  if (I == 0) return tNow;
  // A tick up to a quarter of the scheduler's interval early counts for
  // the grid point it precedes, as the due rule does.
  RTS_UI64 k = (tNow - tLast + (I >= Q ? Q : 0)) / I;
  if (k == 0) return tNow;
  // An interval of whole ticks keeps to the tick's grid: a grid point of
  // its own off the tick's (the tick's grid moved) would stamp every later
  // activation up to an interval behind the tick that makes it.
  RTS_UI64 S = s_ulSchedulerInterval;
  RTS_UI64 t = tLast + k * I;
  // For example a last time of 10200, an interval of 4000 and a tick at 14000: the grid point
  // 14200 is 200 off the tick, so 14000 is taken and the task is on the tick's grid from then on.
  if (S != 0 && I % S == 0 && (t > tNow ? t - tNow : tNow - t) % S != 0) return tNow;
  return t;
}

// Stamps the activation and sets the task's event, or only marks it while the slice belongs to the
// others. The stamp comes before the slice test, so a deferred activation is timed by when it fell
// due.
static void Activate(SchedRecord* r, RTS_UI64 tNow) {
  Task_Desc* ptd = r->tag.ptd;
  if (!IecTaskStateIs(ptd, TS_DEFERRED | TS_ACTIVATED)) r->tag.tLastActivate = NominalActivation(r, tNow);
  if (s_iTimeslicingMode != SCHED_TIMESLICING_NONE && !s_bTimeslicePlc) {
    IecTaskStateSet(ptd, TS_DEFERRED);
    return;
  }
  // The state changes before the event is set, because the task may start its cycle as soon as the
  // event is there.
  IecTaskStateSet(ptd, TS_ACTIVATED);
  IecTaskStateClear(ptd, TS_DEFERRED);
  SysEventSet(r->tag.hEvent);
}

// The tick's place on the tick timer's grid. Activations are timed by it,
// not by when the tick was served: a tick served late counts for the grid
// point it was due at, the last one before it; the ticks due while it
// waited count for that one too (they are not queued). A single late tick
// never moves the grid: taken as a grid of its own, it would map the next
// tick, on time, to the same point (an activation lost) and every later
// one to a point behind it, so each start would serve an activation an
// interval old. The grid moves only when the clock's does: two ticks an
// interval apart, both off the grid by as much. The first tick and time
// going back start the grid anew.
static RTS_UI64 s_tTickNominal = 0;
// Time of the last tick that was off the grid, or 0 if the last tick was on it. A second one an
// interval later moves the grid.
static RTS_UI64 s_tTickOffGrid = 0;
static RTS_UI64 NominalTick(RTS_UI64 tNow) {
  // Example with an interval of 1000, so q is 250, and a last grid point of 10000: a tick at 10900
  // counts as 11000. One at 11300 is off the grid and also counts as 11000. If the next comes at
  // 12000 the grid stays; if it comes at 12300 the grid moves there. A second call with the same
  // time returns the same point, which matters when a slice opens and TickWork runs twice in one
  // tick.
  RTS_UI64 I = s_ulSchedulerInterval, q = I / 4;
  if (I == 0) return tNow;
  if (s_tTickNominal == 0 || tNow + q < s_tTickNominal) {
    s_tTickOffGrid = 0;
    return s_tTickNominal = tNow;
  }
  RTS_UI64 d = tNow + q - s_tTickNominal;
  if (d % I <= 2 * q) {  // on the grid, up to a quarter early or late
    s_tTickOffGrid = 0;
    // Adds whole intervals, so skipped ticks advance the grid without shifting it.
    return s_tTickNominal += d / I * I;
  }
  RTS_UI64 tPrev = s_tTickOffGrid;
  s_tTickOffGrid = tNow;
  // The distance to the previous off-grid tick has to be one interval, give or take a quarter.
  // Written with sums so that the unsigned terms do not drop below zero.
  if (tPrev != 0 && tNow > tPrev && tNow - tPrev + q >= I && tNow - tPrev <= I + q) {
    s_tTickOffGrid = 0;
    return s_tTickNominal = tNow;
  }
  return s_tTickNominal += (tNow - s_tTickNominal) / I * I;
}

// Tests the records against the nominal time of the tick, while the event's subscribers get the
// time as measured.
static void Activation(RTS_UI64* ptNow) {
  int nInCycle = 0;
  const RTS_UI64 tTick = NominalTick(*ptNow);
  for (SchedRecord* r = FirstRecord(); r != nullptr; r = NextRecord(r)) {
    if (!Valid(r)) continue;
    if (IsDue(r, tTick)) Activate(r, tTick);
    if (IecTaskStateIs(r->tag.ptd, TS_IN_CYCLE)) nInCycle++;
  }
  // The gap event tells that none of the valid tasks is inside a cycle at this moment. Tasks just
  // activated count only if they have entered their cycle already.
  if (nInCycle == 0) PostTick(s_hEvtScheduleTaskGap, ptNow);
}

// Disabled tasks are left out, so a task halted by the debugger does not run into its watchdog.
// The decision about an overrun lies with the IEC task manager.
static void WatchdogCheck(RTS_UI64* ptNow) {
  if (pICmpIecTask == nullptr) return;
  for (SchedRecord* r = FirstRecord(); r != nullptr; r = NextRecord(r)) {
    if (!Valid(r) || IecTaskStateIs(r->tag.ptd, TS_DISABLED) || r->tag.hTask == RTS_INVALID_HANDLE) continue;
    pICmpIecTask->IIecTaskCheckWatchdog(IecHandleOf(r), ptNow);
  }
}

// The watchdogs come before the activations, so running cycles are judged before new ones are
// started.
static void TickWork(RTS_UI64* ptNow) {
  WatchdogCheck(ptNow);
  Activation(ptNow);
  ProcessorLoad();
}

static void Tick(void) {
  if (!s_bEnabled) return;
  RTS_UI64 tNow = NowUs();
  // With internal slicing a tick either closes or opens a slice. The closing path returns early,
  // because SliceEnd has already gone through the activations and the processor is meant for the
  // others.
  if (s_iTimeslicingMode == SCHED_TIMESLICING_INTERNAL) {
    if (s_bTimeslicePlc) {
      SliceEnd(true, &tNow);
      PostTick(s_hEvtScheduleTick, &tNow);
      return;
    }
    SliceBegin(true, &tNow);
  } else {
    SchedLog(13, "#### Schedule tick ####");
  }
  PostTick(s_hEvtScheduleTick, &tNow);
  TickWork(&tNow);
}

// The calling IEC task waits for its next activation.
static void WaitForActivation(SchedRecord* r) {
  Task_Desc* ptd = r->tag.ptd;
  bool bLog = s_iTimeslicingMode == SCHED_TIMESLICING_NONE;
  if (bLog) SchedLog(9, "    <task>%s</task>: Task end &lt;-", NameOf(r));
  RTS_UI64 ullUs = 0;
  switch (ptd->pInfo->KindOfTask) {
    case TaskCyclic:
      // A task that times itself has lost its event in CreateOSTask and waits for its own
      // interval.
      if (r->tag.hEvent != RTS_INVALID_HANDLE)
        SysEventWait(r->tag.hEvent, -1);
      else if (r->pITask != nullptr)
        r->pITask->ISysTaskWaitInterval();
      break;
    case TaskEvent:
    case TaskExternal:
      SysEventWait(r->tag.hEvent, -1);
      break;
    case TaskFreewheeling: {
      RTS_UI32 ulFixed = s_ulFreewheelingCycletime;
      if (ulFixed >= 1000) {
        // Cut down to whole milliseconds, the unit of the event wait below: 2500 becomes 2000.
        ullUs = (ulFixed / 1000) * 1000ull;
      } else if (ulFixed == 0 && s_iTimeslicingMode == SCHED_TIMESLICING_NONE) {
        RTS_UI64 L = s_ProcessorLoad.ulMaximum != 0 ? s_ProcessorLoad.ulMaximum : 80;
        // The pause leaves room in proportion to the last cycle. With no limit set, 80 percent is
        // assumed: a cycle of 10000 µs gives 2000, plus half gives 3000, plus two spare
        // milliseconds gives a pause of 5 ms. The shortest pause is 3 ms.
        RTS_UI64 w = static_cast<RTS_UI64>(ptd->pInfo->tCycleTime) * (100 - L) / 100;
        w += w / 2;
        if (w < 1000) w = 1000;
        ullUs = (w / 1000 + 2) * 1000;
      }
      break;
    }
    default:
      // An unknown kind of task pauses 100 ms, so that its loop does not take the whole processor.
      ullUs = 100000;
      break;
  }
  // The pause waits on the task's event, which its delete sets: a task
  // that no activation woke yet ends at once, not after its pause (on a
  // clock that stands still, never).
  if (ullUs != 0 && r->tag.hEvent != RTS_INVALID_HANDLE)
    SysEventWait(r->tag.hEvent, static_cast<RTS_I32>(ullUs / 1000));
  else if (ullUs != 0)
    SysTaskWaitSleepUs(RTS_INVALID_HANDLE, &ullUs);
  if (bLog) SchedLog(10, "    <task>%s</task>: Task start-&gt;", NameOf(r));
}

// Common entry for the tasks and the tick sources. The handle matters for the waiting modes and
// the debug loop, which refuse an invalid one; the tick and the slices work on the whole list. An
// unknown mode is accepted without effect.
RTS_RESULT Schedule(RTS_HANDLE hSched, int iMode) {
  RTS_UI64 tNow = 0;
  switch (iMode) {
    case SCHED_MODE_WAIT:
    case SCHED_MODE_WAIT2:
      if (Rec(hSched) == nullptr) return ERR_PARAMETER;
      WaitForActivation(Rec(hSched));
      return ERR_OK;
    case SCHED_MODE_TICK:
      Tick();
      return ERR_OK;
    case SCHED_MODE_DEBUG_LOOP: {
      if (Rec(hSched) == nullptr) return ERR_PARAMETER;
      RTS_UI64 ullUs = 100000;
      SysTaskWaitSleepUs(RTS_INVALID_HANDLE, &ullUs);
      return ERR_OK;
    }
    case SCHED_MODE_SLICE_BEGIN:
      tNow = NowUs();
      SliceBegin(s_iTimeslicingMode == SCHED_TIMESLICING_INTERNAL, &tNow);
      return ERR_OK;
    case SCHED_MODE_SLICE_END:
      tNow = NowUs();
      SliceEnd(s_iTimeslicingMode == SCHED_TIMESLICING_INTERNAL, &tNow);
      return ERR_OK;
    default:
      return ERR_OK;
  }
}

// Body of every IEC task's operating-system task; its parameter is the
// scheduler's record.
static void SchedIecTask(SYS_TASK_PARAM* ptp) {
  SchedRecord* r = reinterpret_cast<SchedRecord*>(static_cast<uintptr_t>(ptp->pParam));
  ISysTask* pITask = reinterpret_cast<ISysTask*>(static_cast<uintptr_t>(ptp->hTask));
  pITask->ISysTaskEnter();
  // The task may run before its record is valid, so it looks again every 10 ms. The exit request
  // ends this wait too.
  while (!ptp->bExit && !Valid(r)) {
    RTS_UI64 ullUs = 10000;
    SysTaskWaitSleepUs(RTS_INVALID_HANDLE, &ullUs);
  }
  Task_Desc* ptd = r->tag.ptd;
  while (!ptp->bExit) {
    Schedule(r, SCHED_MODE_WAIT2);
    // Waiting may have ended because of a delete. Without this test one more cycle would run in a
    // task that is being removed.
    if (ptp->bExit) break;
    // Tested again after the wait: the task may have been disabled between its activation and this
    // point.
    if (!IecTaskStateIs(ptd, TS_DISABLED) && pICmpIecTask != nullptr) pICmpIecTask->IIecTaskCycle(ptd);
  }
  pITask->ISysTaskLeave();
  pITask->ISysTaskEnd(0);
}

/* ---- debugger, reset, start and stop -------------------------------------- */

RTS_RESULT SchedDebugEnter(RTS_HANDLE hSched) {
  SchedRecord* r = Rec(hSched);
  if (r == nullptr) return ERR_PARAMETER;
  IecTaskStateSet(r->tag.ptd, TS_DISABLED);
  return ERR_SCHED_DEBUG_HALT;
}

RTS_RESULT SchedDebugLeave(RTS_HANDLE hSched) {
  SchedRecord* r = Rec(hSched);
  if (r == nullptr) return ERR_PARAMETER;
  IecTaskStateClear(r->tag.ptd, TS_DISABLED);
  return ERR_OK;
}

// Ends the tasks that cannot start afresh from where they are: those in exception, suspended or
// inside a cycle. A task that waits for its activation keeps its operating-system task. The
// records stay listed, and SchedResetDone fills them again.
RTS_RESULT SchedPrepareReset(APPLICATION* pAppl, int) {
  Lock();
  for (SchedRecord* r = FirstRecord(); r != nullptr; r = NextRecord(r)) {
    if (!OfApp(r, pAppl) || !Valid(r) || r->tag.hTask == RTS_INVALID_HANDLE) continue;
    SYS_TASK_INFO* pInfo = TaskInfo(r);
    bool bSuspended = pInfo != nullptr && (__atomic_load_n(&pInfo->ulFlags, __ATOMIC_SEQ_CST) & SYSTASK_FLAG_SUSPENDED);
    if (InException(pInfo) || bSuspended || IecTaskStateIs(r->tag.ptd, TS_IN_CYCLE)) SchedDeleteTask(r, static_cast<RTS_UI32>(-2));
  }
  Unlock();
  return ERR_OK;
}

// Second half of a reset. Records that lost their task get a new one, unless the reset goes back
// to the origin, and are marked as valid again. External tasks that are disabled stay so.
RTS_RESULT SchedResetDone(APPLICATION* pAppl, int bResetOrigin) {
  Lock();
  for (SchedRecord* r = FirstRecord(); r != nullptr; r = NextRecord(r)) {
    Task_Desc* ptd = r->tag.ptd;
    if (!OfApp(r, pAppl) || ptd == nullptr || ptd->pInfo == nullptr) continue;
    if (r->tag.hTask == RTS_INVALID_HANDLE) {
      if (!bResetOrigin) {
        // A task that timed itself gave up its event, so the new one needs an event to start with.
        if (r->tag.hEvent == RTS_INVALID_HANDLE) r->tag.hEvent = SysEventCreate(nullptr, nullptr);
        // Left-over bits of the old task would keep the new one from being found due, or have it
        // started for an old activation.
        IecTaskStateClear(ptd, TS_IN_CYCLE | TS_ACTIVATED | TS_DEFERRED);
        // Before the new task exists: a watchdog of the old task still in the queue names the same
        // record and would stop the new one.
        DiscardExceptions(r);
        CreateOSTask(r);
      }
      IecTaskStateClear(ptd, TS_DELETING);
      IecTaskStateSet(ptd, TS_VALID);
    }
    if (IecTaskStateIs(ptd, TS_DISABLED) && ptd->pInfo->KindOfTask != TaskExternal) IecTaskStateClear(ptd, TS_DISABLED);
  }
  Unlock();
  return ERR_OK;
}

// Resumes the tasks that were created suspended. External slicing also begins here with a first
// slice message, since SliceBegin is otherwise called only on request.
RTS_RESULT SchedStart(APPLICATION* pAppl) {
  if (s_hLogger != RTS_INVALID_HANDLE && pICmpLog != nullptr) pICmpLog->ILogEnable(s_hLogger);
  Lock();
  for (SchedRecord* r = FirstRecord(); r != nullptr; r = NextRecord(r)) {
    if (!OfApp(r, pAppl) || !Valid(r) || r->pITask == nullptr || !IecTaskStateIs(r->tag.ptd, TS_SUSPENDED)) continue;
    IecTaskStateClear(r->tag.ptd, TS_SUSPENDED);
    r->pITask->ISysTaskResume();
  }
  Unlock();
  if (s_ProcessorLoad.ulMaximum > 0) s_ProcessorLoad.bEnabled = 1;
  if (s_iTimeslicingMode == SCHED_TIMESLICING_EXTERNAL) PostSliceMessage(SCHED_MSG_SLICE_BEGIN, SCHED_FOREVER);
  return ERR_OK;
}

RTS_RESULT SchedStop(APPLICATION*, RTS_HANDLE) {
  if (s_iTimeslicingMode == SCHED_TIMESLICING_EXTERNAL) PostSliceMessage(SCHED_MSG_SLICE_END, SCHED_FOREVER);
  return ERR_OK;
}

/* ---- look-up and intervals ------------------------------------------------- */

RTS_HANDLE SchedGetCurrentTask(Task_Desc** ppTaskDesc, RTS_RESULT* pResult) {
  RTS_HANDLE hSelf = RTS_INVALID_HANDLE;
  RTS_RESULT r = SysTaskGetCurrent(&hSelf);
  SchedRecord* pRec = r == ERR_OK ? FindRecord([&](SchedRecord* x) { return x->tag.hTask == hSelf && Valid(x); }) : nullptr;
  if (pRec == nullptr) return SetResult(pResult, ERR_OK);
  if (ppTaskDesc != nullptr) *ppTaskDesc = pRec->tag.ptd;
  return SetResult(pResult, ERR_OK, pRec);
}

RTS_I32 SchedGetNumOfTasks(APPLICATION* pAppl, RTS_RESULT* pResult) {
  RTS_I32 n = 0;
  FindRecord([&](SchedRecord* r) {
    n += (OfApp(r, pAppl) && Valid(r)) ? 1 : 0;
    return false;
  });
  SetResult(pResult, ERR_OK);
  return n;
}

// The index counts valid tasks of the application only, because i++ is reached after the other two
// tests. As the list runs from newest to oldest, index 0 is the task added last, and indexes shift
// when tasks are added or removed.
RTS_HANDLE SchedGetTaskHandleByIndex(APPLICATION* pAppl, RTS_I32 iIndex, RTS_RESULT* pResult) {
  RTS_I32 i = 0;
  SchedRecord* r = FindRecord([&](SchedRecord* x) { return OfApp(x, pAppl) && Valid(x) && i++ == iIndex; });
  if (r == nullptr) return SetResult(pResult, ERR_FAILED);
  return SetResult(pResult, ERR_OK, r);
}

Task_Desc* SchedGetTaskDescByIndex(APPLICATION* pAppl, RTS_I32 iIndex, RTS_RESULT* pResult) {
  SchedRecord* r = Rec(SchedGetTaskHandleByIndex(pAppl, iIndex, pResult));
  return r != nullptr ? r->tag.ptd : nullptr;
}

Task_Desc* SchedGetTaskDescByHandle(RTS_HANDLE hSched, RTS_RESULT* pResult) {
  SchedRecord* r = Rec(hSched);
  SetResult(pResult, r != nullptr ? ERR_OK : ERR_PARAMETER);
  return r != nullptr ? r->tag.ptd : nullptr;
}

RTS_HANDLE SchedGetTaskHandleByName(const char* pszName, RTS_RESULT* pResult) {
  SchedRecord* r =
      pszName == nullptr ? nullptr : FindRecord([&](SchedRecord* x) { return Valid(x) && strcmp(NameOf(x), pszName) == 0; });
  if (r == nullptr) return SetResult(pResult, ERR_FAILED);
  return SetResult(pResult, ERR_OK, r);
}

RTS_HANDLE SchedGetTaskEventByHandle(RTS_HANDLE hSched, RTS_RESULT* pResult) {
  SchedRecord* r = Rec(hSched);
  if (r == nullptr) return SetResult(pResult, ERR_FAILED);
  return SetResult(pResult, ERR_OK, r->tag.hEvent);
}

// Prefers the interval the task layer reports and falls back to the configured one if there is no
// task or the layer has none. ERR_OK comes back in both cases.
RTS_RESULT SchedGetTaskInterval(RTS_HANDLE hSched, RTS_UI32* pulIntervalUs) {
  SchedRecord* r = Rec(hSched);
  if (r == nullptr || pulIntervalUs == nullptr) return ERR_PARAMETER;
  if (r->tag.hTask == RTS_INVALID_HANDLE || SysTaskGetInterval(r->tag.hTask, pulIntervalUs) != ERR_OK)
    *pulIntervalUs = r->tag.ptd->pInfo->tInterval;
  return ERR_OK;
}

// The task layer goes first. If it refuses, the configured interval stays as it was, so the two do
// not drift apart.
RTS_RESULT SchedSetTaskInterval(RTS_HANDLE hSched, RTS_UI32 ulIntervalUs) {
  SchedRecord* r = Rec(hSched);
  if (r == nullptr) return ERR_PARAMETER;
  if (r->tag.hTask == RTS_INVALID_HANDLE || SysTaskSetInterval(r->tag.hTask, ulIntervalUs) != ERR_OK)
    return ERR_NOTIMPLEMENTED;
  r->tag.ptd->pInfo->tInterval = ulIntervalUs;
  return ERR_OK;
}

// Takes the handle of the operating-system task, not the scheduler's, and updates only the
// configured interval, on which the due rule works.
RTS_RESULT SchedSetTaskIntervalByTaskHandle(RTS_HANDLE hSysTask, RTS_UI32 ulIntervalUs) {
  SchedRecord* r = FindRecord([&](SchedRecord* x) { return Valid(x) && x->tag.hTask == hSysTask; });
  if (r == nullptr) return ERR_FAILED;
  r->tag.ptd->pInfo->tInterval = ulIntervalUs;
  return ERR_OK;
}

RTS_UI32 SchedGetScheduleIntervalUs(RTS_RESULT* pResult) {
  SetResult(pResult, ERR_OK);
  return s_ulSchedulerInterval;
}

RTS_RESULT SchedSetScheduleIntervalUs(RTS_I32 iIntervalUs) {
  s_ulSchedulerInterval = static_cast<RTS_UI32>(iIntervalUs);
  return ERR_OK;
}

// Falls back to the wait in milliseconds if the finer one fails, but only for whole milliseconds:
// 3000 µs becomes 3 ms, while 2500 µs returns the error rather than a wrong duration.
RTS_RESULT SchedWaitSleep(RTS_UI64* ptUs) {
  if (ptUs == nullptr || *ptUs == 0) return ERR_PARAMETER;
  RTS_RESULT r = SysTaskWaitSleepUs(RTS_INVALID_HANDLE, ptUs);
  if (r != ERR_OK && *ptUs % 1000 == 0) r = SysTaskWaitSleep(RTS_INVALID_HANDLE, static_cast<RTS_UI32>(*ptUs / 1000));
  return r;
}

// Keeps the processor for the whole time, so tasks of lower urgency do not run meanwhile. The
// elapsed time is a difference, so the start value does not matter.
RTS_RESULT SchedWaitBusy(RTS_UI64* ptUs) {
  if (ptUs == nullptr || *ptUs == 0) return ERR_PARAMETER;
  RTS_UI64 tStart = NowUs();
  while (NowUs() - tStart < *ptUs) {
  }
  return ERR_OK;
}

/* ---- exceptions ------------------------------------------------------------ */

RTS_RESULT SchedWatchdogExceptionHandler(RTS_HANDLE hSched) {
  SchedRecord* r = Rec(hSched);
  if (r == nullptr || r->tag.hTask == RTS_INVALID_HANDLE) return ERR_PARAMETER;
  SYS_TASK_INFO* pInfo = TaskInfo(r);
  if (pInfo == nullptr) return ERR_FAILED;
  if (InException(pInfo)) return ERR_OK;
  RegContext ctx = {0, 0, 0};
  QueueException(r, RTSEXCPT_WATCHDOG, ctx, 0);
  return ERR_OK;
}

// Called by the task layer when an IEC task faults. A watchdog has already been through
// ExceptionTask, which generates it for the task, so it goes straight to the IEC task manager;
// queued again, it would be dropped because the task carries the exception flag by then. Other
// faults are queued and handled there.
static RTS_RESULT SchedTasksExceptionHandler(ISysTask* pITask, RTS_UI32 ulException, RegContext Context) {
  SYS_TASK_INFO* pInfo = nullptr;
  RTS_HANDLE hSysTask = RTS_INVALID_HANDLE;
  if (pITask != nullptr && pITask->ISysTaskGetInfo(&pInfo) == ERR_OK)
    hSysTask = pInfo;
  else
    SysTaskGetCurrent(&hSysTask);
  SchedRecord* r = FindRecord([&](SchedRecord* x) { return x->tag.hTask == hSysTask && Valid(x); });
  if (r == nullptr) return ERR_FAILED;
  if (ulException == RTSEXCPT_WATCHDOG) {
    if (pICmpIecTask != nullptr) pICmpIecTask->IIecTaskExceptionHandler(IecHandleOf(r), ulException, Context);
  } else {
    QueueException(r, ulException, Context, 0);
  }
  return ERR_OK;
}

// The task that handles the queued exceptions, above every IEC task.
static void ExceptionTask(SYS_TASK_PARAM* ptp) {
  while (!ptp->bExit) {
    SchedExceptionMsg msg;
    RTS_RESULT rRecv = ERR_FAILED;
    SysMsgQRecv(s_hExceptionQueue, &msg, sizeof(msg), SCHED_FOREVER, &rRecv);
    // Tested before the message is used, since StopTasks sends an empty one merely to end the
    // wait.
    if (ptp->bExit) break;
    if (rRecv != ERR_OK) continue;
    // Exchanged, not read and cleared in two steps, so that a load exception marked in between is
    // not lost. It is looked at on each message, because the wake-up sent for it may have been
    // dropped.
    if (__atomic_exchange_n(&s_bLoadExceptionPending, 0u, __ATOMIC_SEQ_CST) != 0 && pICmpIecTask != nullptr) {
      RegContext ctx = {0, 0, 0};
      pICmpIecTask->IIecTaskExceptionHandler(RTS_INVALID_HANDLE, RTSEXCPT_PROCESSORLOAD_WATCHDOG, ctx);
    }
    SchedRecord* r = msg.pRecord.get();
    // The load exception's own message: handled above through its mark.
    if (r == nullptr && msg.ulException == RTSEXCPT_PROCESSORLOAD_WATCHDOG) continue;
    // Faults other than watchdogs go to the IEC task manager with the context taken when they
    // happened. A record without a description still gets through, with an invalid handle.
    if (msg.ulException != RTSEXCPT_WATCHDOG) {
      if (pICmpIecTask != nullptr)
        pICmpIecTask->IIecTaskExceptionHandler(r != nullptr && r->tag.ptd != nullptr ? IecHandleOf(r) : RTS_INVALID_HANDLE,
                                               msg.ulException, msg.Context);
      continue;
    }
    SYS_TASK_INFO* pInfo = r != nullptr ? TaskInfo(r) : nullptr;
    if (pInfo == nullptr || r->pITask == nullptr) continue;
    // Ticks that found the cycle overrun before this task got here queued
    // the same watchdog again: it is raised once.
    if (InException(pInfo)) continue;
    // The task is stopped before its registers are read: the context of a running task would be
    // out of date at once.
    if (!IecTaskStateIs(r->tag.ptd, TS_SUSPENDED)) {
      IecTaskStateSet(r->tag.ptd, TS_SUSPENDED);
      r->pITask->ISysTaskSuspend();
    }
    // Set before the exception is generated, so that the tick neither activates the task nor
    // queues its watchdog again.
    __atomic_fetch_or(&pInfo->ulFlags, static_cast<RTS_UI32>(SYSTASK_FLAG_EXCEPTION), __ATOMIC_SEQ_CST);
    RegContext ctx = {0, 0, 0};
    r->pITask->ISysTaskGetContext(&ctx);
    ExceptionCode code = {RTSEXCPT_WATCHDOG, 0};
    SysExceptGenerateException(pInfo->ulOSHandle, code, ctx);
  }
  SysTaskEnd(FromIecHandle(ptp->hTask), 0);
}

static RTS_RESULT TickExceptionHandler(ISysTask* pITask, RTS_UI32 ulException, RegContext Context) {
  SYS_TASK_INFO* pInfo = nullptr;
  const char* pszTask = "Schedule";
  if (pITask != nullptr && pITask->ISysTaskGetInfo(&pInfo) == ERR_OK && pInfo != nullptr) pszTask = pInfo->szName;
  if (pICmpLog != nullptr)
    pICmpLog->ILogAdd(nullptr, CMPID_CmpSchedule, LOG_EXCEPTION, static_cast<RTS_RESULT>(ulException), 3,
                      "*EXCEPTION* <task>%s</task> <IP>0x%x</IP> <BP>0x%x</BP> <SP>0x%x</SP>", pszTask, Context.IP, Context.BP,
                      Context.SP);
  return ERR_OK;
}

// Counterpart of TickExceptionHandler for the timer, where there is no task object to take a name
// from.
static RTS_RESULT TimerExceptionHandler(RTS_HANDLE, RTS_UI32 ulException, RegContext Context) {
  if (pICmpLog != nullptr)
    pICmpLog->ILogAdd(nullptr, CMPID_CmpSchedule, LOG_EXCEPTION, static_cast<RTS_RESULT>(ulException), 3,
                      "*EXCEPTION* <timer>Schedule</timer> <IP>0x%x</IP> <BP>0x%x</BP> <SP>0x%x</SP>", Context.IP, Context.BP,
                      Context.SP);
  return ERR_OK;
}

/* ---- tick sources ---------------------------------------------------------- */

static void TimerTick(void*) { Tick(); }
// Runs in the timer's context, so it sends without waiting. A tick that finds the queue full is
// dropped; SchedETTask would have merged it with a later one anyway.
static void TimerTickET(void*) {
  RTS_UI32 ulMsg = SCHED_MSG_TICK;
  if (s_hETQueue != RTS_INVALID_HANDLE) SysMsgQSend(s_hETQueue, &ulMsg, sizeof(ulMsg), 0, SCHED_MSG_PRIO_NORMAL, nullptr);
}

static void TickTaskBody(SYS_TASK_PARAM* ptp) {
  RTS_HANDLE hSelf = FromIecHandle(ptp->hTask);
  // Read once: overload can change the mode to internal while this runs, but the ticks must keep
  // going to the same place.
  bool bET = s_iTimeslicingMode == SCHED_TIMESLICING_EXTERNAL;
  while (!ptp->bExit) {
    if (bET)
      TimerTickET(nullptr);
    else
      Tick();
    SysTaskWaitInterval(hSelf);
  }
  SysTaskEnd(hSelf, 0);
}

// Keeps at most the latest tick and the latest slice change, in the order
// in which these arrived.
static void Merge(RTS_UI32* aulKept, int* pn, RTS_UI32 ulMsg) {
  bool bTick = ulMsg == SCHED_MSG_TICK;
  if (!bTick && ulMsg != SCHED_MSG_SLICE_BEGIN && ulMsg != SCHED_MSG_SLICE_END) return;
  for (int i = 0; i < *pn; i++) {
    if ((aulKept[i] == SCHED_MSG_TICK) == bTick) {
      for (int j = i; j + 1 < *pn; j++) aulKept[j] = aulKept[j + 1];
      (*pn)--;
      break;
    }
  }
  aulKept[(*pn)++] = ulMsg;
}

// Carries out ticks and slice changes for external slicing. After the first message it empties the
// queue and merges, so a backlog costs one tick and one slice change, not one run per message.
static void SchedETTask(SYS_TASK_PARAM* ptp) {
  while (!ptp->bExit) {
    RTS_UI32 aulKept[2];
    int n = 0;
    RTS_UI32 ulMsg = 0;
    RTS_RESULT r = ERR_FAILED;
    SysMsgQRecv(s_hETQueue, &ulMsg, sizeof(ulMsg), SCHED_FOREVER, &r);
    if (ptp->bExit) break;
    if (r == ERR_OK) Merge(aulKept, &n, ulMsg);
    while (r == ERR_OK && SysMsgQGetNumOfMsgs(s_hETQueue, nullptr) > 0) {
      SysMsgQRecv(s_hETQueue, &ulMsg, sizeof(ulMsg), 0, &r);
      if (r == ERR_OK) Merge(aulKept, &n, ulMsg);
    }
    if (r != ERR_OK) continue;
    // The message number is used directly as the mode, so the SCHED_MSG values must stay equal to
    // the matching SCHED_MODE values.
    for (int i = 0; i < n; i++) Schedule(RTS_INVALID_HANDLE, static_cast<int>(aulKept[i]));
  }
  SysTaskEnd(FromIecHandle(ptp->hTask), 0);
}

static RTS_HANDLE StartTask(const char* pszName, PFSYS_TASK_FUNCTION pf, void* pParam, RTS_UI32 ulPriority, RTS_UI32 ulInterval,
                            PFSYS_TASK_EXCEPTION_HANDLER pfHandler) {
  RTS_RESULT r = ERR_OK;
  RTS_HANDLE h = SysTaskCreate(pszName, pf, pParam, ulPriority, ulInterval, 0, pfHandler, &r);
  if (h != RTS_INVALID_HANDLE) SysTaskResume(h);
  return h;
}

// A periodic timer running the callback, or when none can be had, a task
// of that name.
static void CreateTickSource(PFTIMERCALLBACK pfTimer, const char* pszTask) {
  // Falls back to a task when the platform has no timer callbacks, without a log entry in that
  // case; other errors are logged first. A timer that was created but does not start is deleted,
  // so that there are not two sources of ticks.
  RTS_RESULT r = ERR_OK;
  // The timer takes its period in a unit a thousand times finer than µs, hence the factor; widened
  // to 64 bits first, so that long intervals do not overflow.
  s_hTickTimer = SysTimerCreateCallback(pfTimer, nullptr, 0, static_cast<RTS_UI64>(s_ulSchedulerInterval) * 1000,
                                        s_ulSchedulerPriority, TimerExceptionHandler, &r);
  if (s_hTickTimer != RTS_INVALID_HANDLE && r == ERR_OK) {
    r = SysTimerStart(s_hTickTimer);
    if (r == ERR_OK) return;
    if (pICmpLog != nullptr)
      pICmpLog->ILogAdd(nullptr, CMPID_CmpSchedule, LOG_ERROR, r, 5, "Could not start the schedule timer, a task is used instead");
    SysTimerDelete(s_hTickTimer);
  } else if (r != ERR_NOTIMPLEMENTED && r != ERR_NOT_SUPPORTED && pICmpLog != nullptr) {
    pICmpLog->ILogAdd(nullptr, CMPID_CmpSchedule, LOG_ERROR, r, 5, "Could not create a timer to schedule, a task is used instead");
  }
  s_hTickTimer = RTS_INVALID_HANDLE;
  s_hTickTask = StartTask(pszTask, TickTaskBody, nullptr, SCHED_TICK_PRIORITY, s_ulSchedulerInterval, TickExceptionHandler);
}

// The queue exists before the task that receives from it, and the tick source comes last, because
// a tick uses everything else. On a failure s_bEnabled stays 0 and no tick source exists.
static RTS_RESULT StartTasks(void) {
  s_tTickNominal = 0;
  s_tTickOffGrid = 0;
  // The load task waits on this event as soon as it runs, so it has to be created first.
  s_ProcessorLoad.hEvent = SysEventCreate(nullptr, nullptr);
  s_ProcessorLoad.hTask = StartTask("SchedProcessorLoad", ProcessorLoadTask, nullptr, SCHED_LOAD_PRIORITY, 0, nullptr);
  s_hExceptionQueue = SysMsgQCreate(SCHED_EXCEPTION_QUEUE_LEN, sizeof(SchedExceptionMsg), SYSMSGQ_ORDER_PRIORITY, nullptr);
  s_hExceptionTask = StartTask("SchedException", ExceptionTask, nullptr, SCHED_EXCEPTION_PRIORITY, 0, nullptr);
  if (s_bShutdown) return ERR_FAILED;
  if (s_iTimeslicingMode == SCHED_TIMESLICING_EXTERNAL) {
    s_hETQueue = SysMsgQCreate(SCHED_ET_QUEUE_LEN, sizeof(RTS_UI32), SYSMSGQ_ORDER_PRIORITY, nullptr);
    if (s_hETQueue == RTS_INVALID_HANDLE) return ERR_FAILED;
    s_hSchedETTask = StartTask("SchedET", SchedETTask, nullptr, SCHED_TICK_PRIORITY, s_ulSchedulerInterval, TickExceptionHandler);
    RTS_UI64 ullUs = 100000;
    SysTaskWaitSleepUs(RTS_INVALID_HANDLE, &ullUs);
    CreateTickSource(TimerTickET, "SchedTickET");
  } else {
    CreateTickSource(TimerTick, "Schedule");
  }
  // Opens the gate once everything is in place; ticks that came earlier were ignored.
  s_bEnabled = 1;
  return ERR_OK;
}

static void EndTask(RTS_HANDLE* ph, RTS_UI32 ulTimeoutMs) {
  if (*ph != RTS_INVALID_HANDLE) {
    SysTaskSetExit(*ph);
    SysTaskExit(*ph, ulTimeoutMs);
  }
  *ph = RTS_INVALID_HANDLE;
}

// Takes things down from the source to the users: the load task, the tick, the exception task,
// then the records and last the queues. Tasks that block get their exit request first and then a
// wake-up; without the wake-up they would use up their timeout.
static void StopTasks(void) {
  s_bEnabled = 0;
  if (s_ProcessorLoad.hTask != RTS_INVALID_HANDLE) {
    SysTaskSetExit(s_ProcessorLoad.hTask);
    SysEventSet(s_ProcessorLoad.hEvent);
    EndTask(&s_ProcessorLoad.hTask, 1000);
  }
  if (s_hTickTimer != RTS_INVALID_HANDLE) {
    SysTimerStop(s_hTickTimer);
    SysTimerDelete(s_hTickTimer);
  }
  s_hTickTimer = RTS_INVALID_HANDLE;
  RTS_UI32 ulTickTimeout = 2 * s_ulSchedulerInterval;
  EndTask(&s_hTickTask, ulTickTimeout);
  if (s_hSchedETTask != RTS_INVALID_HANDLE) {
    SysTaskSetExit(s_hSchedETTask);
    // Sends a tick merely to wake the task, which tests bExit before it looks at the message.
    TimerTickET(nullptr);
    EndTask(&s_hSchedETTask, ulTickTimeout);
  }
  if (s_hExceptionTask != RTS_INVALID_HANDLE) {
    SysTaskSetExit(s_hExceptionTask);
    RegContext ctx = {0, 0, 0};
    // If the queue is full this message is dropped, but then the messages already there wake the
    // task just as well.
    QueueException(nullptr, 0, ctx, 0);
    EndTask(&s_hExceptionTask, 1000);
  }
  Lock();
  // Starts again at the first record each time, because SchedRemoveTask unlinks and frees the one
  // just handled. The lock is released meanwhile, as the removal takes it itself and may wait for
  // the task.
  for (SchedRecord* r = FirstRecord(); r != nullptr; r = FirstRecord()) {
    Unlock();
    SchedRemoveTask(r);
    Lock();
  }
  Unlock();
  // Deleted after the records, whose removal still searches the exception queue.
  RTS_HANDLE* aph[] = {&s_hExceptionQueue, &s_hETQueue};
  for (RTS_HANDLE* ph : aph) {
    if (*ph != RTS_INVALID_HANDLE) SysMsgQDelete(*ph);
    *ph = RTS_INVALID_HANDLE;
  }
  if (s_ProcessorLoad.hEvent != RTS_INVALID_HANDLE) SysEventDelete(s_ProcessorLoad.hEvent);
  s_ProcessorLoad.hEvent = RTS_INVALID_HANDLE;
}

/* ---- settings, logger, events ------------------------------------------------ */

static RTS_I32 GetInt(const char* pszKey, RTS_I32 iDefault) {
  RTS_I32 i = iDefault;
  if (pICmpSettings == nullptr || pICmpSettings->ISettgGetIntValue(SCHED_SETTINGS_SECTION, pszKey, &i, iDefault, 0) != ERR_OK)
    i = iDefault;
  return i;
}

// A percentage of the PLC slice: whole tens, or quarters, at most 90.
static RTS_I32 SlicePercent(RTS_I32 P) {
  if (P < 0) return 0;
  if (P % 25 != 0) P = (P / 10) * 10;
  return P > 90 ? 90 : P;
}

static void ReadSettings(void) {
  s_ulSchedulerInterval = static_cast<RTS_UI32>(GetInt("SchedulerInterval", 1000));
  // An interval of 0 would divide by zero when slices are checked, so it falls back to 1000 µs.
  if (s_ulSchedulerInterval == 0) s_ulSchedulerInterval = 1000;
  s_ulSchedulerPriority = static_cast<RTS_UI32>(GetInt("SchedulerPriority", 0));
  s_ulFreewheelingCycletime = static_cast<RTS_UI32>(GetInt("Task.Freewheeling.Cycletime", 0));
  s_bEnableLogger = GetInt("EnableLogger", 0);
  RTS_I32 iOld = 0;
  if (pICmpSettings != nullptr &&
      pICmpSettings->ISettgGetIntValue(SCHED_SETTINGS_SECTION, "MaxProcessorLoad", &iOld, 0, 0) == ERR_OK) {
    // Moves the value from the old key to the new one before the new one is read below, so that an
    // old configuration takes effect on this very start. The old key is removed, so later changes
    // to the new one are not overwritten.
    pICmpSettings->ISettgSetIntValue(SCHED_SETTINGS_SECTION, "ProcessorLoad.Maximum", iOld, 10);
    pICmpSettings->ISettgRemoveKey(SCHED_SETTINGS_SECTION, "MaxProcessorLoad");
  }
  RTS_I32 iMax = GetInt("ProcessorLoad.Maximum", 0);
  s_ProcessorLoad.ulMaximum = static_cast<RTS_UI32>(iMax < 0 ? 0 : (iMax > 100 ? 100 : iMax));
  s_ProcessorLoad.ulInterval = static_cast<RTS_UI32>(GetInt("ProcessorLoad.Interval", 1000));
  s_ProcessorLoad.bEnabled = s_ProcessorLoad.ulMaximum > 0 ? 1 : 0;
  char szMode[32] = "None";
  int iLen = sizeof(szMode);
  if (pICmpSettings != nullptr)
    pICmpSettings->ISettgGetStringValue(SCHED_SETTINGS_SECTION, "Timeslicing.Mode", szMode, &iLen, "None", 0);
  // Ends the text in the buffer even if the settings filled it completely.
  szMode[sizeof(szMode) - 1] = 0;
  s_iTimeslicingMode = strcmp(szMode, "Internal") == 0   ? SCHED_TIMESLICING_INTERNAL
                       : strcmp(szMode, "External") == 0 ? SCHED_TIMESLICING_EXTERNAL
                                                         : SCHED_TIMESLICING_NONE;
  // Internal mode has a share of 80 percent by default, 4 ticks to 1. In the other modes 0 leaves
  // the share open.
  s_iPlcSlicePercent =
      SlicePercent(GetInt("Timeslicing.PlcSlicePercent", s_iTimeslicingMode == SCHED_TIMESLICING_INTERNAL ? 80 : 0));
  s_iPlcSliceUs = GetInt("Timeslicing.PlcSliceUs", 0);
  s_bStartOnProcessorLoad = GetInt("Timeslicing.StartOnProcessorLoad", 0);
}

// Creates the optional log that SchedLog writes to. Without it s_hLogger stays invalid and
// SchedLog returns at once. A missing back end is no error; the log then works without one.
static void LoggerCreate(void) {
  if (!s_bEnableLogger || pICmpLog == nullptr) return;
  LogOptions opt;
  memset(&opt, 0, sizeof(opt));
  CMUtlSafeStrCpy(opt.szName, sizeof(opt.szName), "ScheduleLog");
  opt.bEnable = 1;
  opt.uiType = 0xFFFFFFFFu;
  opt.uiFilter = 0x841;
  opt.iMaxEntries = 4000;
  opt.iMaxFileSize = 1000000;
  opt.iMaxFiles = 1;
  s_hLogger = pICmpLog->ILogCreate(&opt, nullptr);
  if (s_hLogger == RTS_INVALID_HANDLE || s_pfCMCreateInstance == nullptr) return;
  IBase* pBase = s_pfCMCreateInstance(SCHED_LOG_BACKEND_CLASS, nullptr);
  s_pLogBackend = pBase != nullptr ? static_cast<ICmpLogBackend*>(pBase->QueryInterface(pBase, ITFID_ICmpLogBackend, nullptr)) : nullptr;
  if (pBase != nullptr) pBase->Release(pBase);
  if (s_pLogBackend != nullptr) pICmpLog->ILogRegisterInterface(s_hLogger, SCHED_LOG_BACKEND_CLASS, s_pLogBackend);
}

// The back end is unregistered and the log deleted before its last reference is released, so the
// log does not hold a pointer to a released object.
static void LoggerDelete(void) {
  if (s_hLogger != RTS_INVALID_HANDLE && pICmpLog != nullptr) {
    if (s_pLogBackend != nullptr) pICmpLog->ILogUnregisterInterface(s_hLogger, s_pLogBackend);
    pICmpLog->ILogDelete(s_hLogger);
  }
  if (s_pLogBackend != nullptr) s_pLogBackend->Release(s_pLogBackend);
  s_pLogBackend = nullptr;
  s_hLogger = RTS_INVALID_HANDLE;
}

// The tick events exist only once someone opens them.
static void CBEventOpen(EventParam* pEventParam) {
  const EVTPARAM_CmpEventMgr* p =
      pEventParam != nullptr ? static_cast<const EVTPARAM_CmpEventMgr*>(pEventParam->pParamData.get()) : nullptr;
  if (p == nullptr || p->ulProvider != CMPID_CmpSchedule || pICmpEventMgr == nullptr) return;
  if (p->ulEventId == EVT_ScheduleTick && s_hEvtScheduleTick == RTS_INVALID_HANDLE)
    s_hEvtScheduleTick = pICmpEventMgr->IEventCreate(EVT_ScheduleTick, CMPID_CmpSchedule, nullptr);
  if (p->ulEventId == EVT_ScheduleTaskGap && s_hEvtScheduleTaskGap == RTS_INVALID_HANDLE)
    s_hEvtScheduleTaskGap = pICmpEventMgr->IEventCreate2(EVT_ScheduleTaskGap, CMPID_CmpSchedule, 1, nullptr);
}

static void EventsCreate(void) {
  for (size_t i = 0; i < SCHED_NUM_OF_EVENTS && pICmpEventMgr != nullptr; i++)
    if (s_ahEvents[i] == RTS_INVALID_HANDLE) s_ahEvents[i] = pICmpEventMgr->IEventCreate(s_aulEventIds[i], CMPID_CmpSchedule, nullptr);
}

static void EventsDelete(void) {
  RTS_HANDLE* aph[] = {&s_hEvtScheduleTick, &s_hEvtScheduleTaskGap};
  for (RTS_HANDLE* ph : aph) {
    if (*ph != RTS_INVALID_HANDLE && pICmpEventMgr != nullptr) pICmpEventMgr->IEventDelete(*ph);
    *ph = RTS_INVALID_HANDLE;
  }
  for (RTS_HANDLE& h : s_ahEvents) {
    if (h != RTS_INVALID_HANDLE && pICmpEventMgr != nullptr) pICmpEventMgr->IEventDelete(h);
    h = RTS_INVALID_HANDLE;
  }
}

// The callback is unregistered with the same handle it was registered with, before that handle is
// closed. It runs in CH_EXIT3, ahead of EventsDelete, so no tick event is created after they have
// been deleted.
static void OpenNotification(bool bOpen) {
  if (pICmpEventMgr == nullptr) return;
  if (bOpen && s_hEvtOpen == RTS_INVALID_HANDLE) {
    s_hEvtOpen = pICmpEventMgr->IEventOpen(EVT_EventOpen, CMPID_CmpEventMgr, nullptr);
    if (s_hEvtOpen != RTS_INVALID_HANDLE) pICmpEventMgr->IEventRegisterCallbackFunction(s_hEvtOpen, CBEventOpen, 0);
  } else if (!bOpen && s_hEvtOpen != RTS_INVALID_HANDLE) {
    pICmpEventMgr->IEventUnregisterCallbackFunction(s_hEvtOpen, CBEventOpen);
    pICmpEventMgr->IEventClose(s_hEvtOpen);
    s_hEvtOpen = RTS_INVALID_HANDLE;
  }
}

/* ---- IEC externals --------------------------------------------------------- */

static void Out(const Ptr32<RTS_RESULT>& p, RTS_RESULT r) {
  if (p.get() != nullptr) *p.get() = r;
}
// This and the following functions are what IEC code calls. Each gets one structure with inputs
// and outputs, converts handles between their IEC and native forms and passes the call on to the
// function of the same name.
static void schedgettaskhandlebyindex(schedgettaskhandlebyindex_struct* p) {
  RTS_RESULT r = ERR_OK;
  p->hSched = ToIecHandle(SchedGetTaskHandleByIndex(p->pAppl.get(), p->iIndex, &r));
  Out(p->pResult, r);
}
static void schedgetprocessorload(schedgetprocessorload_struct* p) {
  RTS_RESULT r = ERR_OK;
  p->ulLoad = SchedGetProcessorLoad(&r);
  Out(p->pResult, r);
}
static void schedgetnumoftasks(schedgetnumoftasks_struct* p) {
  RTS_RESULT r = ERR_OK;
  p->iCount = SchedGetNumOfTasks(p->pAppl.get(), &r);
  Out(p->pResult, r);
}
static void schedgettaskhandlebyname(schedgettaskhandlebyname_struct* p) {
  RTS_RESULT r = ERR_OK;
  p->hSched = ToIecHandle(SchedGetTaskHandleByName(p->pszName.get(), &r));
  Out(p->pResult, r);
}
static void schedgettaskeventbyhandle(schedgettaskeventbyhandle_struct* p) {
  RTS_RESULT r = ERR_OK;
  p->hEvent = ToIecHandle(SchedGetTaskEventByHandle(FromIecHandle(p->hSched), &r));
  Out(p->pResult, r);
}
static void schedgettaskinterval(schedgettaskinterval_struct* p) {
  p->Result = SchedGetTaskInterval(FromIecHandle(p->hSched), p->pulInterval.get());
}
static void schedwaitbusy(schedwaitbusy_struct* p) { p->Result = SchedWaitBusy(p->ptUs.get()); }
static void schedgetcurrenttask(schedgetcurrenttask_struct* p) {
  RTS_RESULT r = ERR_OK;
  // IEC code gets the handle alone. An invalid handle with ERR_OK means that the call did not come
  // from an IEC task.
  p->hSched = ToIecHandle(SchedGetCurrentTask(nullptr, &r));
  Out(p->pResult, r);
}
static void schedsettaskinterval(schedsettaskinterval_struct* p) {
  p->Result = SchedSetTaskInterval(FromIecHandle(p->hSched), p->ulInterval);
}
static void schedwaitsleep(schedwaitsleep_struct* p) { p->Result = SchedWaitSleep(p->ptUs.get()); }

/* ---- hooks ----------------------------------------------------------------- */

static RTS_RESULT HookFunction(RTS_UI32 ulHook, RTS_UINTPTR, RTS_UINTPTR) {
  RTS_RESULT r = ERR_OK;
  switch (ulHook) {
    case CH_INIT:
      if (s_hSchedPool == RTS_INVALID_HANDLE)
        s_hSchedPool = MemPoolCreateStatic(sizeof(SchedRecord), sizeof(s_SchedPoolMemory), s_SchedPoolMemory, &r);
      ReadSettings();
      return r;
    case CH_INIT2:
      EventsCreate();
      // Has to follow ReadSettings, which provides interval, share and slice length, and come
      // before CH_INIT3, where StartTasks reads the outcome.
      s_bShutdown = PrepareTimeslicing() ? 0 : 1;
      LoggerCreate();
      break;
    case CH_INIT3:
      r = StartTasks();
      OpenNotification(true);
      return r;
    case CH_EXIT3:
      OpenNotification(false);
      break;
    case CH_EXIT2:
      // The records go before the logger and the events, because removing a task still posts its
      // delete event.
      StopTasks();
      LoggerDelete();
      EventsDelete();
      break;
    case CH_EXIT:
      // The last step: until then Lock, Unlock and the list walks still work on the pool.
      if (s_hSchedPool != RTS_INVALID_HANDLE) MemPoolDelete(s_hSchedPool, SCHED_COMPONENT_NAME);
      s_hSchedPool = RTS_INVALID_HANDLE;
      s_iNumOfRecords = 0;
      break;
    default:
      break;
  }
  return ERR_OK;
}

static RTS_RESULT ImportFunctions(void) {
  CMP_IMPORT_ALL(CMPSCHEDULE_IMPORTS);
  return ERR_OK;
}

// Puts the statics into their start state when the component is loaded. Handles need this
// explicitly, because a zeroed handle is not RTS_INVALID_HANDLE; EventsCreate, for one, creates an
// event only where it finds that value.
static void EntryInit(void) {
  s_hSchedPool = RTS_INVALID_HANDLE;
  s_iNumOfRecords = 0;
  s_ulSchedulerInterval = 1000;
  s_ulSchedulerPriority = 0;
  s_bEnabled = s_bShutdown = 0;
  s_ulFreewheelingCycletime = 0;
  s_bEnableLogger = 0;
  s_hLogger = RTS_INVALID_HANDLE;
  s_pLogBackend = nullptr;
  s_hTickTimer = s_hTickTask = s_hSchedETTask = s_hETQueue = RTS_INVALID_HANDLE;
  s_hExceptionTask = s_hExceptionQueue = RTS_INVALID_HANDLE;
  s_bLoadExceptionPending = 0;
  memset(&s_ProcessorLoad, 0, sizeof(s_ProcessorLoad));
  // Has to follow the memset, which leaves both handles at zero, a value the tests for an invalid
  // handle would take for a real one.
  s_ProcessorLoad.hEvent = s_ProcessorLoad.hTask = RTS_INVALID_HANDLE;
  s_ProcessorLoad.ulInterval = 1000;
  s_iTimeslicingMode = SCHED_TIMESLICING_NONE;
  s_bTimeslicePlc = 0;
  s_TicksPlc = s_TicksOthers = s_iIntervalPlcScheduleTicks = s_iIntervalOthersScheduleTicks = 0;
  s_iPlcSlicePercent = s_iPlcSliceUs = s_bStartOnProcessorLoad = 0;
  s_hEvtOpen = s_hEvtScheduleTick = s_hEvtScheduleTaskGap = RTS_INVALID_HANDLE;
  for (RTS_HANDLE& h : s_ahEvents) h = RTS_INVALID_HANDLE;
  CMP_IMPORT_RESET(CMPSCHEDULE_IMPORTS);
}

CMP_EXPORTS(CMPSCHEDULE_EXPORTS)
CMP_WRAPPER_CLASS(CCmpSchedule, ICmpSchedule, ITFID_ICmpSchedule, CMPSCHEDULE_API)
CMP_SINGLETON(CCmpSchedule, ICmpSchedule, CLASSID_CCmpSchedule)
CMP_VERSION(CMP_VERSION_CmpSchedule)
CMP_ENTRY_WITH(CmpSchedule, CMPID_CmpSchedule, CLASSID_CCmpSchedule, EntryInit)
