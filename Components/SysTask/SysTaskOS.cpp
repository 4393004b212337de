// Operating-system part of the task component: runtime tasks over tasks
// of the operating system, their registry, priority mapping, sleeping and
// interval waits, exception dispatch and register contexts.
#include "SysTask.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "CmpEventMgr.h"
#include "CmpMemPool.h"
#include "CmpSettings.h"
#include "SysExcept.h"
#include "SysTime.h"
#include "SysTimer.h"
#include "eventLib.h"
#include "intLib.h"
#include "semLib.h"
#include "sysLib.h"
#include "taskLib.h"

#define SYSTASK_MEM_NAME "SysTask"
#define SYSTASK_SETTINGS "SysTask"
#define SYSTASK_STATIC_TASKS 20
// The task event that wakes a sleeping task.
#define SYSTASK_WAKEUP_EVENT 0x1

static PF_CREATEINSTANCE s_pfCMCreateInstance = nullptr;
#define SYSTASK_OS_IMPORTS(I) I(CmpEventMgr) I(CmpSettings) I(SysExcept) I(SysTime)
CMP_IMPORT_POINTERS(SYSTASK_OS_IMPORTS)

// The registry: task objects are blocks of this pool, newest first.
static RTS_HANDLE s_hTaskPool = RTS_INVALID_HANDLE;
alignas(8) static RTS_UI8 s_StaticTaskList[MEM_GET_STATIC_LEN(SYSTASK_STATIC_TASKS, sizeof(SYS_TASK_INFO))];
static RTS_I32 s_iTasks = 0;
static SYS_TASK_INFO* s_pStartupTask = nullptr;

static RTS_HANDLE s_hEventTaskCreate = RTS_INVALID_HANDLE;
static RTS_HANDLE s_hEventTaskDelete = RTS_INVALID_HANDLE;
static RTS_HANDLE s_hEventTaskSetInterval = RTS_INVALID_HANDLE;

// Runtime priority classes: the settings that place each on the OS range.
static const char* const s_apszPriorityClass[8] = {"System", "Realtime",    "High", "AboveNormal",
                                                   "Normal", "BelowNormal", "Low",  "Lowest"};

static bool IsInvalid(RTS_HANDLE h) { return h == RTS_INVALID_HANDLE || h == nullptr; }

static SYS_TASK_INFO* Info(RTS_HANDLE h) { return static_cast<SYS_TASK_INFO*>(h); }

// The flag word is changed by the task itself and by others at once: one
// atomic read-modify-write per change.
static void FlagsSet(SYS_TASK_INFO* p, RTS_UI32 ulFlags) {
  __atomic_fetch_or(&p->ulFlags, ulFlags, __ATOMIC_SEQ_CST);
}

static void FlagsClear(SYS_TASK_INFO* p, RTS_UI32 ulFlags) {
  __atomic_fetch_and(&p->ulFlags, ~ulFlags, __ATOMIC_SEQ_CST);
}

static bool FlagIs(const SYS_TASK_INFO* p, RTS_UI32 ulFlag) {
  return (__atomic_load_n(&p->ulFlags, __ATOMIC_SEQ_CST) & ulFlag) != 0;
}

static RTS_UI64 NowUs(void) {
  RTS_UI64 ull = 0;
  if (pISysTime != nullptr)
    pISysTime->ISysTimeGetUs(&ull);
  else
    SysTimeGetUs(&ull);
  return ull;
}

static RTS_UI32 NowMs(void) {
  return pISysTime != nullptr ? pISysTime->ISysTimeGetMs() : SysTimeGetMs();
}

static TASK_ID OsTask(const SYS_TASK_INFO* p) { return static_cast<TASK_ID>(p->ulOSHandle); }

static RTS_I32 IntSetting(const char* pszKey, RTS_I32 iDefault, bool* pbPresent) {
  RTS_I32 i = iDefault;
  bool bPresent = false;
  if (pICmpSettings != nullptr)
    bPresent = pICmpSettings->ISettgGetIntValue(SYSTASK_SETTINGS, pszKey, &i, iDefault, 0) == ERR_OK;
  if (!bPresent) i = iDefault;
  if (pbPresent != nullptr) *pbPresent = bPresent;
  return i;
}

static void PostEvent(RTS_HANDLE hEvent, SYS_TASK_INFO* p) {
  if (pICmpEventMgr == nullptr || hEvent == RTS_INVALID_HANDLE) return;
  EVTPARAM_SysTask param = {p};
  pICmpEventMgr->IEventPost2(hEvent, 1, 1, &param);
}

// ---------------------------------------------------------------------
// Registry

static RTS_BCB* HeaderOf(SYS_TASK_INFO* p) {
  return reinterpret_cast<RTS_BCB*>(reinterpret_cast<RTS_UI8*>(p) - sizeof(RTS_BCB));
}

static SYS_TASK_INFO* BlockOf(RTS_BCB* pBcb) {
  return pBcb != nullptr ? reinterpret_cast<SYS_TASK_INFO*>(reinterpret_cast<RTS_UI8*>(pBcb) + sizeof(RTS_BCB))
                         : nullptr;
}

// Callers hold the pool lock.
static SYS_TASK_INFO* FirstTask(void) {
  RTS_PCB* pPool = MemPoolGetPCB(s_hTaskPool, nullptr);
  return pPool != nullptr ? BlockOf(pPool->pUsed.get()) : nullptr;
}

static SYS_TASK_INFO* NextTask(SYS_TASK_INFO* p) { return BlockOf(HeaderOf(p)->pNext.get()); }

// Takes a zeroed object and lists it first.
static SYS_TASK_INFO* TaskCreate(void) {
  SYS_TASK_INFO* p =
      static_cast<SYS_TASK_INFO*>(MemPoolGetBlock2(s_hTaskPool, 0, SYSTASK_MEM_NAME, nullptr));
  if (p == nullptr) return nullptr;
  p->ulOSHandle = 0xFFFFFFFFu;
  MemPoolLock(s_hTaskPool);
  MemPoolAddUsedBlock(p);
  s_iTasks++;
  MemPoolUnlock(s_hTaskPool);
  return p;
}

static void TaskDelete(SYS_TASK_INFO* p) {
  PostEvent(s_hEventTaskDelete, p);
  MemPoolLock(s_hTaskPool);
  bool bRemoved = MemPoolRemoveUsedBlock(p) == ERR_OK;
  if (bRemoved) s_iTasks--;
  MemPoolUnlock(s_hTaskPool);
  if (bRemoved) MemPoolPutBlock(p);
}

// Removes the object and releases its OS data. The end's semaphore goes
// only once the object is off the registry: a task signalling its end
// does so under the registry's lock, so it is done with it by then.
static void TaskRemove(SYS_TASK_INFO* p) {
  OSTaskData_s* pOSData = p->pOSData.get();
  TaskDelete(p);
  if (pOSData != nullptr && pOSData->pEnded != nullptr) semDelete(pOSData->pEnded);
  free(pOSData);
}

// Callers hold the pool lock: the object of that OS task, if listed.
static SYS_TASK_INFO* ListedTask(RTS_UI32 ulOSHandle) {
  SYS_TASK_INFO* p = FirstTask();
  while (p != nullptr && p->ulOSHandle != ulOSHandle) p = NextTask(p);
  return p;
}

// Marks the calling task ended and wakes whoever waits for its end. An
// object already removed (or reused) is not this task's any more.
static void SignalEnd(SYS_TASK_INFO* p) {
  MemPoolLock(s_hTaskPool);
  if (ListedTask(static_cast<RTS_UI32>(taskIdSelf())) == p) {
    FlagsSet(p, SYSTASK_FLAG_ENDED);
    OSTaskData_s* pOSData = p->pOSData.get();
    if (pOSData != nullptr && pOSData->pEnded != nullptr) semGive(pOSData->pEnded);
  }
  MemPoolUnlock(s_hTaskPool);
}

// The OS data of the runtime task this thread runs, from its frame: a
// sleep finds it without a call into the kernel, so a sleep costs the
// cycle no more than before. Its task is removed only once it has ended.
static thread_local OSTaskData_s* t_pOwnOSData = nullptr;

// The calling task's wake-up owed by an end request, taken at most once:
// the request ends one sleep, not every later one.
static bool ExitWakeTake(void) {
  OSTaskData_s* pOSData = t_pOwnOSData;
  return pOSData != nullptr && __atomic_exchange_n(&pOSData->ulExitWake, 0u, __ATOMIC_SEQ_CST) != 0;
}

SYS_TASK_INFO* TaskGet(int iIndex) {
  if (iIndex < 0) return nullptr;
  MemPoolLock(s_hTaskPool);
  SYS_TASK_INFO* p = FirstTask();
  for (int i = 0; i < iIndex && p != nullptr; i++) p = NextTask(p);
  MemPoolUnlock(s_hTaskPool);
  return p;
}

int TaskGetNumOfTasks(void) { return s_iTasks; }

// ---------------------------------------------------------------------
// Priorities

RTS_UI32 SysTaskGetConfiguredPriority(RTS_UI32 ulPriority, RTS_RESULT* pResult) {
  if (pResult != nullptr) *pResult = ERR_FAILED;
  if (ulPriority > 255) return ulPriority;
  const char* pszClass = s_apszPriorityClass[ulPriority / 32];
  char szKey[48];
  bool bPresent = false;
  snprintf(szKey, sizeof(szKey), "OSPriority.%s.Base", pszClass);
  RTS_UI32 ulBase = static_cast<RTS_UI32>(IntSetting(szKey, 0, &bPresent));
  if (!bPresent) return ulPriority;
  if (pResult != nullptr) *pResult = ERR_OK;
  RTS_UI32 r = ulPriority % 32;
  snprintf(szKey, sizeof(szKey), "OSPriority.%s.End", pszClass);
  RTS_UI32 ulEnd = static_cast<RTS_UI32>(IntSetting(szKey, 0, &bPresent));
  if (!bPresent) return ulBase + r;
  if (ulEnd <= ulBase || ulEnd - ulBase > 32) return ulBase;
  RTS_UI32 ulStep = 32 / (ulEnd - ulBase);
  return ulBase + r / ulStep;
}

RTS_RESULT SysTaskSetPriority(RTS_HANDLE hTask, RTS_UI32 ulPriority) {
  if (IsInvalid(hTask)) return ERR_PARAMETER;
  SYS_TASK_INFO* p = Info(hTask);
  p->ulPriority = ulPriority;
  p->ulOSPriority = SysTaskGetConfiguredPriority(ulPriority, nullptr);
  if (p->ulOSPriority > static_cast<RTS_UI32>(INT_MAX)) return ERR_FAILED;
  return taskPrioritySet(OsTask(p), static_cast<int>(p->ulOSPriority)) == OK ? ERR_OK : ERR_FAILED;
}

RTS_RESULT SysTaskGetPriority(RTS_HANDLE hTask, RTS_UI32* pulPriority) {
  if (IsInvalid(hTask) || pulPriority == nullptr) return ERR_PARAMETER;
  *pulPriority = Info(hTask)->ulPriority;
  return ERR_OK;
}

RTS_RESULT SysTaskGetOSPriority(RTS_HANDLE hTask, RTS_UI32* pulOSPriority) {
  if (IsInvalid(hTask) || pulOSPriority == nullptr) return ERR_PARAMETER;
  *pulOSPriority = Info(hTask)->ulOSPriority;
  return ERR_OK;
}

RTS_RESULT SysTaskSetProcessPriority(RTS_HANDLE, RTS_UI32) { return ERR_NOTIMPLEMENTED; }

// ---------------------------------------------------------------------
// Creation and the task frame

// The OS entry of every runtime task: it waits suspended for its start,
// then notes the start of its first cycle and runs the task function.
static int SysTaskFrame(_Vx_usr_arg_t aParam, _Vx_usr_arg_t aFunction, _Vx_usr_arg_t aOSData) {
  taskSuspend(0);
  PFSYS_TASK_FUNCTION pfFunction = reinterpret_cast<PFSYS_TASK_FUNCTION>(aFunction);
  if (pfFunction == nullptr) return 0;
  t_pOwnOSData = reinterpret_cast<OSTaskData_s*>(aOSData);
  t_pOwnOSData->ullCycleStart = NowUs();
  SYS_TASK_PARAM* ptp = reinterpret_cast<SYS_TASK_PARAM*>(aParam);
  pfFunction(ptp);
  t_pOwnOSData = nullptr;
  // A task function that returns has ended as one that calls SysTaskEnd.
  SignalEnd(reinterpret_cast<SYS_TASK_INFO*>(reinterpret_cast<RTS_UI8*>(ptp) - offsetof(SYS_TASK_INFO, tp)));
  return 0;
}

static RTS_HANDLE Refuse(RTS_RESULT* pResult, RTS_RESULT r) {
  if (pResult != nullptr) *pResult = r;
  return RTS_INVALID_HANDLE;
}

RTS_HANDLE SysTaskCreate(const char* pszTaskName, PFSYS_TASK_FUNCTION pFunction, void* pParam,
                         RTS_UI32 ulPriority, RTS_UI32 ulInterval, RTS_UI32 ulStackSize,
                         PFSYS_TASK_EXCEPTION_HANDLER pExceptionHandler, RTS_RESULT* pResult) {
  SYS_TASK_INFO* p = TaskCreate();
  if (p == nullptr) return Refuse(pResult, ERR_NOMEMORY);
  RTS_I32 iLoadBalancing = IntSetting("VxWorks.LoadBalancing", 0, nullptr);
  RTS_I32 iCpu = IntSetting("VxWorks.CPU", 0, nullptr);

  p->ulOSHandle = 0;
  p->ulPriority = ulPriority;
  p->ulInterval = ulInterval;
  p->ulStackSize = ulStackSize != 0 ? ulStackSize : SYSTASK_DEFAULT_STACK;
  p->ulFlags = 0;
  // Functions and the user parameter live in 32-bit fields, as on the
  // board: one that does not fit is refused rather than cut.
  bool bFits = Addr32From(reinterpret_cast<void*>(pFunction), &p->pfTaskFunction) &&
               Addr32From(reinterpret_cast<void*>(pExceptionHandler), &p->pfExceptionHandler) &&
               Addr32From(pParam, &p->tp.pParam) && Addr32From(p, &p->tp.hTask);
  if (!bFits) {
    TaskDelete(p);
    return Refuse(pResult, ERR_PARAMETER);
  }
  OSTaskData_s* pOSData = static_cast<OSTaskData_s*>(calloc(1, sizeof(OSTaskData_s)));
  if (pOSData != nullptr) pOSData->pEnded = semBCreate(SEM_Q_PRIORITY, SEM_EMPTY);
  if (pOSData == nullptr || pOSData->pEnded == nullptr || !p->pOSData.set(pOSData)) {
    if (pOSData != nullptr && pOSData->pEnded != nullptr) semDelete(pOSData->pEnded);
    free(pOSData);
    TaskDelete(p);
    return Refuse(pResult, ERR_NOMEMORY);
  }
  if (pszTaskName != nullptr) {
    strncpy(p->szName, pszTaskName, SYSTASK_NAME_LEN - 1);
    p->szName[SYSTASK_NAME_LEN - 1] = 0;
  }

  TASK_ID tid = TASK_ID_ERROR;
  if (ulPriority <= 255)
    tid = taskCreate(pszTaskName, static_cast<int>(ulPriority), VX_FP_TASK, p->ulStackSize,
                     reinterpret_cast<FUNCPTR>(SysTaskFrame),
                     reinterpret_cast<_Vx_usr_arg_t>(&p->tp),
                     reinterpret_cast<_Vx_usr_arg_t>(pFunction),
                     reinterpret_cast<_Vx_usr_arg_t>(pOSData));
  if (tid == TASK_ID_ERROR) {
    TaskRemove(p);
    return Refuse(pResult, ERR_FAILED);
  }
  p->ulOSHandle = static_cast<RTS_UI32>(tid);
  if (iLoadBalancing == 0 && iCpu >= 0 && iCpu < 32) {
    cpuset_t affinity;
    CPUSET_ZERO(affinity);
    CPUSET_SET(affinity, iCpu);
    taskCpuAffinitySet(tid, affinity);
  }
  // The frame suspends itself first of all; the priority is mapped only
  // once it stands there.
  taskActivate(tid);
  while (!taskIsSuspended(tid) && taskIdVerify(tid) == OK) taskDelay(1);
  SysTaskSetPriority(p, ulPriority);
  FlagsSet(p, SYSTASK_FLAG_SUSPENDED);
  PostEvent(s_hEventTaskCreate, p);
  if (pResult != nullptr)
    *pResult = (SysTimerOneShotStatus() == ERR_OK && ulInterval != 0) ? SYSTASK_RESULT_ONESHOT : ERR_OK;
  return p;
}

// ---------------------------------------------------------------------
// Running, suspending, ending

RTS_RESULT SysTaskResume(RTS_HANDLE hTask) {
  if (IsInvalid(hTask)) return ERR_PARAMETER;
  SYS_TASK_INFO* p = Info(hTask);
  if (!FlagIs(p, SYSTASK_FLAG_SUSPENDED)) return ERR_OK;
  if (taskResume(OsTask(p)) != OK) return ERR_FAILED;
  FlagsClear(p, SYSTASK_FLAG_SUSPENDED);
  return ERR_OK;
}

RTS_RESULT SysTaskSuspend(RTS_HANDLE hTask) {
  if (IsInvalid(hTask)) return ERR_PARAMETER;
  SYS_TASK_INFO* p = Info(hTask);
  if (FlagIs(p, SYSTASK_FLAG_SUSPENDED)) return ERR_OK;
  FlagsSet(p, SYSTASK_FLAG_SUSPENDED);
  return taskSuspend(OsTask(p)) == OK ? ERR_OK : ERR_FAILED;
}

RTS_RESULT SysTaskSetExit(RTS_HANDLE hTask) {
  if (IsInvalid(hTask)) return ERR_PARAMETER;
  SYS_TASK_INFO* p = Info(hTask);
  if (__atomic_exchange_n(&p->tp.bExit, 1u, __ATOMIC_SEQ_CST) != 0) return ERR_OK;
  // The first request ends the sleep the task is in, or its next one if
  // it is about to sleep: a task waiting out a long interval ends without
  // its time running out (on a clock that stands still, at all).
  OSTaskData_s* pOSData = p->pOSData.get();
  TASK_ID tid = OsTask(p);
  if (pOSData != nullptr && tid != 0 && tid != TASK_ID_ERROR && tid != taskIdSelf()) {
    __atomic_store_n(&pOSData->ulExitWake, 1u, __ATOMIC_SEQ_CST);
    eventSend(tid, SYSTASK_WAKEUP_EVENT);
  }
  return ERR_OK;
}

RTS_RESULT SysTaskAutoReleaseOnExit(RTS_HANDLE hTask) {
  if (IsInvalid(hTask)) return ERR_PARAMETER;
  __atomic_fetch_or(&Info(hTask)->ulOptions, static_cast<RTS_UI32>(SYSTASK_OPTION_AUTORELEASE),
                    __ATOMIC_SEQ_CST);
  return ERR_OK;
}

static _Vx_ticks_t TicksOf(RTS_UI32 ulMs) {
  RTS_UI64 ullRate = static_cast<RTS_UI64>(sysClkRateGet());
  RTS_UI64 ullTicks = (static_cast<RTS_UI64>(ulMs) * ullRate + 999) / 1000;
  if (ullTicks == 0) ullTicks = 1;
  if (ullTicks > static_cast<RTS_UI64>(INT_MAX)) ullTicks = INT_MAX;
  return static_cast<_Vx_ticks_t>(ullTicks);
}

// Waits for the task's signal of its end, the time-out as the bound: a
// waiter above the ending task goes on as soon as the task has ended,
// whatever the clock does meanwhile.
static void WaitForEnd(SYS_TASK_INFO* p, RTS_UI32 ulTimeoutMs) {
  OSTaskData_s* pOSData = p->pOSData.get();
  if (pOSData != nullptr && pOSData->pEnded != nullptr) {
    if (FlagIs(p, SYSTASK_FLAG_ENDED)) return;
    if (semTake(pOSData->pEnded, TicksOf(ulTimeoutMs)) == OK || errno == S_objLib_OBJ_TIMEOUT) return;
  }
  // No task to wait in (or no semaphore): by the clock.
  RTS_UI32 ulStart = NowMs();
  while (!FlagIs(p, SYSTASK_FLAG_ENDED) && NowMs() - ulStart < ulTimeoutMs)
    SysTaskWaitSleep(RTS_INVALID_HANDLE, ulTimeoutMs / 2);
}

// Lets the task end by itself within the time-out: true when it did.
static bool SysTryExit(SYS_TASK_INFO* p, RTS_UI32 ulTimeoutMs) {
  SysTaskSetExit(p);
  if (ulTimeoutMs == 0) ulTimeoutMs = 2 * (p->ulInterval / 1000);
  if (ulTimeoutMs == 0) ulTimeoutMs = 200;
  if (FlagIs(p, SYSTASK_FLAG_SUSPENDED)) return false;
  if (FlagIs(p, SYSTASK_FLAG_ENDED)) return true;
  WaitForEnd(p, ulTimeoutMs);
  if (FlagIs(p, SYSTASK_FLAG_ACTIVE) || taskIdVerify(OsTask(p)) == OK) return false;
  FlagsSet(p, SYSTASK_FLAG_ENDED);
  return true;
}

RTS_RESULT SysTaskExit(RTS_HANDLE hTask, RTS_UI32 ulTimeoutMs) {
  if (IsInvalid(hTask)) return ERR_PARAMETER;
  SYS_TASK_INFO* p = Info(hTask);
  if (SysTryExit(p, ulTimeoutMs)) {
    TaskRemove(p);
    return ERR_OK;
  }
  // A task that ended itself but has not yet left is not deleted by
  // SysTaskDestroy: its object is removed here all the same.
  bool bEnded = FlagIs(p, SYSTASK_FLAG_ENDED);
  if (SysTaskDestroy(p) == ERR_OK) {
    if (bEnded) TaskRemove(p);
    return ERR_OK;
  }
  TaskRemove(p);
  return ERR_FAILED;
}

RTS_RESULT SysTaskDestroy(RTS_HANDLE hTask) {
  if (IsInvalid(hTask)) return ERR_PARAMETER;
  SYS_TASK_INFO* p = Info(hTask);
  SysTaskSetExit(p);
  if (FlagIs(p, SYSTASK_FLAG_ENDED)) return ERR_OK;
  if (taskDelete(OsTask(p)) != OK) return ERR_FAILED;
  TaskRemove(p);
  return ERR_OK;
}

RTS_RESULT SysTaskEnd(RTS_HANDLE hTask, RTS_UI32 ulExitCode) {
  if (IsInvalid(hTask)) return ERR_PARAMETER;
  SYS_TASK_INFO* p = Info(hTask);
  bool bAutoRelease = (__atomic_load_n(&p->ulOptions, __ATOMIC_SEQ_CST) & SYSTASK_OPTION_AUTORELEASE) != 0;
  // Another task's handle: that one is marked, the caller ends.
  if (OsTask(p) != taskIdSelf()) FlagsSet(p, SYSTASK_FLAG_ENDED);
  // Once the end is signalled the waiter may remove the object at once:
  // nothing of it is read after.
  SignalEnd(p);
  if (bAutoRelease) TaskRemove(p);
  vx::exit(static_cast<int>(ulExitCode));
}

RTS_RESULT SysTaskJoin(RTS_HANDLE hTaskToJoin, RTS_UI32 ulTimeoutMs) {
  if (IsInvalid(hTaskToJoin)) return ERR_PARAMETER;
  // The object may go while this waits (auto-release): its OS task is
  // read once.
  TASK_ID tid = OsTask(Info(hTaskToJoin));
  RTS_HANDLE hSelf = RTS_INVALID_HANDLE;
  SysTaskGetCurrent(&hSelf);
  RTS_UI32 ulStart = NowMs();
  while (taskIdVerify(tid) == OK && NowMs() - ulStart < ulTimeoutMs) SysTaskWaitSleep(hSelf, 50);
  return taskIdVerify(tid) == OK ? ERR_FAILED : ERR_OK;
}

RTS_RESULT SysTaskEnter(RTS_HANDLE hTask) {
  if (IsInvalid(hTask)) return ERR_PARAMETER;
  FlagsSet(Info(hTask), SYSTASK_FLAG_ACTIVE);
  return ERR_OK;
}

RTS_RESULT SysTaskLeave(RTS_HANDLE hTask) {
  if (IsInvalid(hTask)) return ERR_PARAMETER;
  FlagsClear(Info(hTask), SYSTASK_FLAG_ACTIVE);
  return ERR_OK;
}

RTS_RESULT SysTaskGetInterval(RTS_HANDLE hTask, RTS_UI32* pulInterval) {
  if (IsInvalid(hTask) || pulInterval == nullptr) return ERR_PARAMETER;
  *pulInterval = Info(hTask)->ulInterval;
  return ERR_OK;
}

RTS_RESULT SysTaskSetInterval(RTS_HANDLE hTask, RTS_UI32 ulInterval) {
  if (IsInvalid(hTask)) return ERR_PARAMETER;
  Info(hTask)->ulInterval = ulInterval;
  return ERR_OK;
}

RTS_RESULT SysTaskGetInfo(RTS_HANDLE hTask, SYS_TASK_INFO** ppInfo) {
  if (IsInvalid(hTask) || ppInfo == nullptr) return ERR_PARAMETER;
  *ppInfo = Info(hTask);
  return ERR_OK;
}

RTS_RESULT SysTaskCheckStack(RTS_HANDLE, RTS_UI32*) { return ERR_NOTIMPLEMENTED; }

// ---------------------------------------------------------------------
// Lookups

RTS_HANDLE SysTaskGetByOSHandle(RTS_UI32 ulOSHandle) {
  MemPoolLock(s_hTaskPool);
  SYS_TASK_INFO* p = FirstTask();
  while (p != nullptr && p->ulOSHandle != ulOSHandle) p = NextTask(p);
  MemPoolUnlock(s_hTaskPool);
  return p;
}

RTS_RESULT SysTaskGetCurrent(RTS_HANDLE* phTask) {
  if (phTask == nullptr) return ERR_PARAMETER;
  RTS_HANDLE h = SysTaskGetByOSHandle(static_cast<RTS_UI32>(taskIdSelf()));
  if (h == nullptr) return ERR_FAILED;
  *phTask = h;
  return ERR_OK;
}

RTS_UI32 SysTaskGetOSHandle(RTS_HANDLE hTask) {
  if (IsInvalid(hTask)) return ERR_PARAMETER;
  return Info(hTask)->ulOSHandle;
}

RTS_RESULT SysTaskGetCurrentOSHandle(RTS_UI32* pulOSHandle) {
  if (pulOSHandle == nullptr) return ERR_PARAMETER;
  *pulOSHandle = static_cast<RTS_UI32>(taskIdSelf());
  return ERR_OK;
}

// ---------------------------------------------------------------------
// Sleeping

void wakeupSleeper(void* pOSHandle) {
  eventSend(static_cast<TASK_ID>(reinterpret_cast<uintptr_t>(pOSHandle)), SYSTASK_WAKEUP_EVENT);
}

RTS_RESULT SysTaskWaitSleepUs(RTS_HANDLE, RTS_UI64* pullUs) {
  if (intContext()) return ERR_FAILED;
  if (pullUs == nullptr) return ERR_PARAMETER;
  RTS_UI64 ullDuration = *pullUs;
  RTS_UI64 ullNow = NowUs();
  TASK_ID self = taskIdSelf();
  // A late wake-up of an earlier sleep must not end this one.
  eventClear();
  // An end requested before this sleep began has had its wake-up cleared
  // just now: it ends this sleep all the same.
  if (ExitWakeTake()) return ERR_OK;
  UINT32 ulReceived = 0;
  if (SysTimerOneShotRegister(wakeupSleeper, reinterpret_cast<void*>(static_cast<uintptr_t>(self)),
                              ullNow + ullDuration) == ERR_OK) {
    eventReceive(SYSTASK_WAKEUP_EVENT, EVENTS_WAIT_ANY, WAIT_FOREVER, &ulReceived);
    ExitWakeTake();
    eventClear();
    return ERR_OK;
  }
  // Without one-shot wake-ups: whole system ticks, or an end request.
  RTS_UI64 ullMs = ullDuration / 1000;
  RTS_UI64 ullRate = static_cast<RTS_UI64>(sysClkRateGet());
  RTS_UI64 ullTicks = 1;
  if (ullRate > 0 && 1000 / ullRate < ullMs) ullTicks = ullRate * ullMs / 1000;
  if (ullTicks == 0) ullTicks = 1;
  if (ullTicks > static_cast<RTS_UI64>(INT_MAX)) ullTicks = INT_MAX;
  eventReceive(SYSTASK_WAKEUP_EVENT, EVENTS_WAIT_ANY, static_cast<_Vx_ticks_t>(ullTicks), &ulReceived);
  ExitWakeTake();
  return ERR_OK;
}

RTS_RESULT SysTaskWaitSleep(RTS_HANDLE hTask, RTS_UI32 ulMs) {
  RTS_UI64 ullUs = static_cast<RTS_UI64>(ulMs) * 1000;
  SysTaskWaitSleepUs(hTask, &ullUs);
  return ERR_OK;
}

RTS_RESULT SysTaskWaitInterval(RTS_HANDLE hTask) {
  if (IsInvalid(hTask)) return ERR_PARAMETER;
  SYS_TASK_INFO* p = Info(hTask);
  OSTaskData_s* pOSData = p->pOSData.get();
  if (pOSData == nullptr) return ERR_PARAMETER;
  RTS_UI64 ullInterval = p->ulInterval;
  RTS_UI64 ullNow = NowUs();
  if (ullInterval == 0) {
    pOSData->ullCycleStart = ullNow;
    return ERR_OK;
  }
  // Cycles keep the grid of their first start: a late wake-up must not move
  // every later cycle. The stored start is the nominal one.
  RTS_UI64 ullNext = pOSData->ullCycleStart + ullInterval;
  // Whole-tick sleeping can end before the deadline: sleep again for the rest.
  // A task that overran starts at once. A task asked to end goes at once:
  // the wake-up of its request must not start the sleep again.
  while (ullNow < ullNext) {
    if (__atomic_load_n(&p->tp.bExit, __ATOMIC_SEQ_CST) != 0) return ERR_OK;
    RTS_UI64 ullRest = ullNext - ullNow;
    SysTaskWaitSleepUs(hTask, &ullRest);
    ullNow = NowUs();
  }
  // Late: the cycle starts on the latest grid point passed; the periods
  // missed meanwhile are dropped, not run in a burst.
  pOSData->ullCycleStart = ullNext + (ullNow - ullNext) / ullInterval * ullInterval;
  return ERR_OK;
}

// ---------------------------------------------------------------------
// Exceptions and register contexts

RTS_RESULT SysTaskGenerateException(RTS_UI32 ulTaskOSHandle, RTS_UI32 ulException,
                                    RegContext Context) {
  if (ulTaskOSHandle == 0xFFFFFFFFu) ulTaskOSHandle = static_cast<RTS_UI32>(taskIdSelf());
  SYS_TASK_INFO* p = Info(SysTaskGetByOSHandle(ulTaskOSHandle));
  if (p == nullptr) {
    MemPoolLock(s_hTaskPool);
    p = FirstTask();
    RTS_UI32 ul = 0;
    while (p != nullptr && !(Addr32From(p, &ul) && ul == ulTaskOSHandle)) p = NextTask(p);
    MemPoolUnlock(s_hTaskPool);
  }
  if (p == nullptr) return ERR_PARAMETER;
  FlagsSet(p, SYSTASK_FLAG_EXCEPTION);
  p->Context = Context;
  PFSYS_TASK_EXCEPTION_HANDLER pfHandler =
      reinterpret_cast<PFSYS_TASK_EXCEPTION_HANDLER>(static_cast<uintptr_t>(p->pfExceptionHandler));
  if (pfHandler == nullptr) return ERR_OK;
  return pfHandler(p->pItf.get(), ulException, Context);
}

RTS_RESULT SysTaskGetContext(RTS_HANDLE hTask, RegContext* pContext) {
  if (IsInvalid(hTask) || pContext == nullptr) return ERR_PARAMETER;
  TASK_ID tid = OsTask(Info(hTask));
  // 0 would name the calling task.
  WIND_TCB* pTcb = (tid != 0 && tid != TASK_ID_ERROR) ? taskTcb(tid) : nullptr;
  if (pTcb == nullptr) return ERR_PARAMETER;
  const REG_SET& regs = pTcb->pExcRegSet != nullptr ? *pTcb->pExcRegSet : pTcb->regs;
  pContext->IP = static_cast<RTS_UI32>(reinterpret_cast<uintptr_t>(regs.pc));
  pContext->BP = static_cast<RTS_UI32>(REG_SET_FP(regs));
  pContext->SP = static_cast<RTS_UI32>(REG_SET_SP(regs));
  return ERR_OK;
}

// ---------------------------------------------------------------------
// Hooks

static void Imports(void) {
  CMP_IMPORT_ALL(SYSTASK_OS_IMPORTS);
}

// The task that runs the start-up gets an object of its own: no name, no
// interval, no OS data, and no event.
static RTS_RESULT TaskInit(void) {
  RTS_RESULT r = ERR_OK;
  s_hTaskPool = MemPoolCreateStatic(sizeof(SYS_TASK_INFO), sizeof(s_StaticTaskList),
                                    s_StaticTaskList, &r);
  if (r != ERR_OK) return r;
  s_iTasks = 0;
  s_pStartupTask = TaskCreate();
  if (s_pStartupTask != nullptr) {
    s_pStartupTask->ulOSHandle = static_cast<RTS_UI32>(taskIdSelf());
    Addr32From(s_pStartupTask, &s_pStartupTask->tp.hTask);
    s_pStartupTask->pItf.set(SysTaskNewInterface(s_pStartupTask));
  }
  if (pISysExcept != nullptr) pISysExcept->ISysExceptRegisterInterface(SysTaskGenerateException);
  return ERR_OK;
}

static void TaskExit(void) {
  if (pISysExcept != nullptr) pISysExcept->ISysExceptUnregisterInterface(SysTaskGenerateException);
  if (s_pStartupTask != nullptr) {
    ISysTask* pItf = s_pStartupTask->pItf.get();
    if (pItf != nullptr) pItf->Release(pItf);
    s_pStartupTask = nullptr;
  }
  if (s_hTaskPool != RTS_INVALID_HANDLE) MemPoolDelete(s_hTaskPool, SYSTASK_MEM_NAME);
  s_hTaskPool = RTS_INVALID_HANDLE;
  s_iTasks = 0;
}

static void EventsCreate(void) {
  if (pICmpEventMgr == nullptr) return;
  s_hEventTaskCreate = pICmpEventMgr->IEventCreate(EVT_TaskCreate, CMPID_SysTask, nullptr);
  s_hEventTaskDelete = pICmpEventMgr->IEventCreate(EVT_TaskDelete, CMPID_SysTask, nullptr);
  s_hEventTaskSetInterval = pICmpEventMgr->IEventCreate(EVT_TaskSetInterval, CMPID_SysTask, nullptr);
}

static void EventsDelete(void) {
  RTS_HANDLE* aph[] = {&s_hEventTaskCreate, &s_hEventTaskDelete, &s_hEventTaskSetInterval};
  for (RTS_HANDLE* ph : aph) {
    if (pICmpEventMgr != nullptr && *ph != RTS_INVALID_HANDLE) pICmpEventMgr->IEventDelete(*ph);
    *ph = RTS_INVALID_HANDLE;
  }
}

RTS_RESULT SysTaskOSInit(INIT_STRUCT* pInit) {
  if (pInit == nullptr) return ERR_PARAMETER;
  s_pfCMCreateInstance = pInit->pfCMCreateInstance;
  CMP_IMPORT_RESET(SYSTASK_OS_IMPORTS);
  s_hTaskPool = RTS_INVALID_HANDLE;
  s_iTasks = 0;
  s_pStartupTask = nullptr;
  s_hEventTaskCreate = s_hEventTaskDelete = s_hEventTaskSetInterval = RTS_INVALID_HANDLE;
  return ERR_OK;
}

RTS_RESULT SysTaskOSHookFunction(RTS_UI32 ulHook, RTS_UINTPTR, RTS_UINTPTR) {
  switch (ulHook) {
    case CH_INIT_SYSTEM:
      Imports();
      break;
    case CH_INIT:
      Imports();
      return TaskInit();
    case CH_INIT2:
      EventsCreate();
      break;
    case CH_EXIT2:
      EventsDelete();
      break;
    case CH_EXIT:
      TaskExit();
      break;
    default:
      break;
  }
  return ERR_OK;
}
