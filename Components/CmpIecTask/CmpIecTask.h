#pragma once
// The IEC task manager: one task object (Task_Desc) per IEC task of every
// application, made from the Task_Info records the application's code
// hands to __sys__setup__tasks; look-ups, slot callbacks, exclusive
// sections, the reset protocol, the task cycle with its watchdog and its
// jitter and cycle-time statistics, the component's events (provider 17),
// settings (section "CmpIecTask") and IEC externals.
//
// A task handle is the address of its Task_Desc; RTS_INVALID_HANDLE is
// invalid. Task_Info lives in the application's memory and is laid out by
// the programming system: its pointer fields are 32 bits wide.

#include "Addr32.h"
#include "CmpIecHandle.h"
#include "CmpItf.h"
#include "SysCpuHandling.h"  // RegContext

#define CMPID_CmpIecTask 17
#define CLASSID_CCmpIecTask 18
#define ITFID_ICmpIecTask 6
#define CMP_VERSION_CmpIecTask 0x03040300

#define IECTASK_COMPONENT_NAME "CmpIecTask"
#define IECTASK_SETTINGS_SECTION "CmpIecTask"


struct tagAPPLICATION;

// Kinds of task (KindOfTask).
#define TaskCyclic 0
#define TaskEvent 1
#define TaskExternal 2
#define TaskFreewheeling 3

// Task status bits (iState).
#define TS_VALID 0x0001
#define TS_IN_CYCLE 0x0002
#define TS_SUSPENDED 0x0004
#define TS_DELETING 0x0008
#define TS_EXCEPTION 0x0010
#define TS_DISABLED 0x0020
#define TS_WATCHDOG 0x0040
#define TS_FROZEN 0x0080
#define TS_ACTIVATED 0x0100
#define TS_DEFERRED 0x0200
#define TS_NOT_RUNNING 0x0400
#define TS_DEBUG 0x0800

// Task flags (dwTaskFlags).
#define TF_VISU_TASK 0x1

// Slots of the built-in I/O callbacks.
#define IECTASK_SLOT_BEFORE_READ_INPUTS 50
#define IECTASK_SLOT_AFTER_READ_INPUTS 15000
#define IECTASK_SLOT_BEFORE_WRITE_OUTPUTS 45000
#define IECTASK_SLOT_AFTER_WRITE_OUTPUTS 75000

// Events of provider 17; the record is EVTPARAM_CmpIecTask unless said.
#define EVT_AfterReadingInputs 0x00010001
#define EVT_BeforeWritingOutputs 0x00010002
#define EVT_BeforeReadingInputs 0x00010003
#define EVT_AfterWritingOutputs 0x00010004
#define EVT_ReloadInit 0x00010005  // record: the copy of the old task object
#define EVT_TaskCreateDone 0x00010006
#define EVT_TaskPrepareDelete 0x00010007
#define EVTPARAMID_CmpIecTask 1
#define EVTVERSION_CmpIecTask 1

// One entry of a jitter distribution.
#pragma pack(push, 2)
typedef struct {
  RTS_UI16 wRangeLimit;  // µs
  RTS_UI16 wCountNegative;
  RTS_UI16 wCountPositive;
} JitterDistribution;
#pragma pack(pop)
static_assert(sizeof(JitterDistribution) == 6, "jitter distribution entry");

// An IEC task's configuration and statistics, written by the application.
typedef struct {
  RTS_UI32 dwVersion;
  Ptr32<char> pszName;
  RTS_I16 nPriority;
  RTS_I16 KindOfTask;
  RTS_UI8 bWatchdog;
  RTS_UI8 bProfiling;
  // A spare byte of the record: the maker's overrun check marks here that
  // it has reported the task; the runtime never touches it.
  RTS_UI8 bOverrunReported;
  Ptr32<RTS_UI32> dwEventFunctionPointer;      // a cell holding the check function
  Ptr32<char> pszExternalEvent;
  Ptr32<RTS_UI32> dwTaskEntryFunctionPointer;  // a cell holding the task code
  RTS_UI32 dwWatchdogSensitivity;
  RTS_UI32 tInterval;
  RTS_UI32 tWatchdogTime;
  RTS_UI32 tCycleTime;
  RTS_UI32 tAverageCycleTime;
  RTS_UI32 tMaxCycleTime;
  RTS_UI32 tMinCycleTime;
  RTS_I32 iJitter;
  RTS_I32 iJitterMin;
  RTS_I32 iJitterMax;
  RTS_UI32 dwCycleCount;
  RTS_UI16 iState;
  RTS_UI16 wNumOfJitterDistributions;
  Ptr32<JitterDistribution> pJitterDistribution;
  RTS_UI32 dwReserved;
  RTS_UI32 dwIecCycleCount;
} Task_Info;
static_assert(offsetof(Task_Info, bWatchdog) == 12, "Task_Info");
static_assert(offsetof(Task_Info, bOverrunReported) == 14, "Task_Info");
static_assert(offsetof(Task_Info, dwEventFunctionPointer) == 16, "Task_Info");
static_assert(offsetof(Task_Info, dwWatchdogSensitivity) == 28, "Task_Info");
static_assert(offsetof(Task_Info, tCycleTime) == 40, "Task_Info");
static_assert(offsetof(Task_Info, iJitter) == 56, "Task_Info");
static_assert(offsetof(Task_Info, iState) == 72, "Task_Info");
static_assert(offsetof(Task_Info, pJitterDistribution) == 76, "Task_Info");
static_assert(offsetof(Task_Info, dwIecCycleCount) == 84, "Task_Info");
static_assert(sizeof(Task_Info) == 88, "Task_Info");

// One registered slot callback.
typedef struct tagSlotCallbackEntry {
  void* pfCallback;  // C function, or for IEC code the cell of the function
  RTS_I32 iSlot;
  RTS_UI32 bActive;
  RTS_UI32 bIec;
} SlotCallbackEntry;

#define IECTASK_STATIC_SLOTS 5
#define IECTASK_STATIC_TASKS 5
#define IECTASK_STATIC_APP_SEMAPHORES 8
// Static room of a task's slot pool (pool header and five blocks).
#define IECTASK_SLOT_POOL_LEN (20 + IECTASK_STATIC_SLOTS * (sizeof(SlotCallbackEntry) + 8))

// The runtime's object of one IEC task.
typedef struct tagTask_Desc {
  RTS_I32 iId;
  RTS_UI32 bIgnoreWatchdogInCycle;
  RTS_HANDLE hSlotPOUPool;
  RTS_HANDLE hIecTask;  // the task as created by __sys__setup__tasks; invalid when created directly
  RTS_HANDLE hSched;
  struct tagAPPLICATION* pAppl;
  Task_Info* pInfo;
  RegContext Context;
  RTS_UI64 tCycleStart;
  RTS_UI64 tAccumulatedCycleTime;
  RTS_UI32 ulStackSize;
  alignas(8) RTS_UI8 StaticSlotPool[IECTASK_SLOT_POOL_LEN];
  void* pCppInstance;
  RTS_UI32 ulWatchdogCycleCount;
  RTS_UI32 dwTaskFlags;
  RTS_I32 iWatchdogHitCount;
} Task_Desc;

// The status word is changed by the task, the scheduler's tick and the
// services at once: each change is one atomic read-modify-write.
inline RTS_UI16 IecTaskState(const Task_Desc* p) { return __atomic_load_n(&p->pInfo->iState, __ATOMIC_SEQ_CST); }
inline bool IecTaskStateIs(const Task_Desc* p, RTS_UI16 us) { return (IecTaskState(p) & us) != 0; }
inline void IecTaskStateSet(Task_Desc* p, RTS_UI16 us) { __atomic_fetch_or(&p->pInfo->iState, us, __ATOMIC_SEQ_CST); }
inline void IecTaskStateClear(Task_Desc* p, RTS_UI16 us) {
  __atomic_fetch_and(&p->pInfo->iState, static_cast<RTS_UI16>(~us), __ATOMIC_SEQ_CST);
}

// Record of the events of provider 17.
typedef struct {
  Ptr32<Task_Desc> pTask;
} EVTPARAM_CmpIecTask;

// The interface, in slot order. An interface object stands for no task:
// the per-task operations take the task handle.
#define CMPIECTASK_API(X)                                                                             \
  X(RTS_HANDLE, IecTaskCreate, (struct tagAPPLICATION * pAppl, Task_Info * pTaskInfo, RTS_RESULT * pResult), \
    (pAppl, pTaskInfo, pResult))                                                                      \
  X(RTS_RESULT, IecTaskDelete, (RTS_HANDLE hTask), (hTask))                                           \
  X(RTS_RESULT, IecTaskDelete2, (RTS_HANDLE hTask, RTS_UI32 ulTimeoutMs), (hTask, ulTimeoutMs))       \
  X(RTS_RESULT, IecFreeTasks, (struct tagAPPLICATION * pAppl), (pAppl))                               \
  X(RTS_RESULT, IecTaskCycle, (RTS_HANDLE hTask), (hTask))                                            \
  X(RTS_RESULT, IecTaskUpdateJitterTime, (RTS_HANDLE hTask, RTS_UI64 * ptNow), (hTask, ptNow))        \
  X(RTS_RESULT, IecTaskUpdateCycleTime, (RTS_HANDLE hTask, RTS_UI64 * ptNow), (hTask, ptNow))         \
  X(RTS_RESULT, IecTasksResetAllowed, (struct tagAPPLICATION * pAppl), (pAppl))                       \
  X(RTS_RESULT, IecTasksPrepareReset, (struct tagAPPLICATION * pAppl, int bResetOrigin), (pAppl, bResetOrigin)) \
  X(RTS_RESULT, IecTasksResetDone, (struct tagAPPLICATION * pAppl, int bResetOrigin), (pAppl, bResetOrigin)) \
  X(RTS_RESULT, IecTasksWaitForStop, (struct tagAPPLICATION * pAppl, RTS_UI32 ulTimeoutMs, int iMode), \
    (pAppl, ulTimeoutMs, iMode))                                                                      \
  X(RTS_RESULT, IecTaskInitOutputs, (struct tagAPPLICATION * pAppl), (pAppl))                         \
  X(RTS_RESULT, IecTaskEnterExclusiveSection, (void), ())                                             \
  X(RTS_RESULT, IecTaskLeaveExclusiveSection, (void), ())                                             \
  X(RTS_RESULT, IecTaskEnterExclusiveSection2, (struct tagAPPLICATION * pAppl), (pAppl))              \
  X(RTS_RESULT, IecTaskLeaveExclusiveSection2, (struct tagAPPLICATION * pAppl), (pAppl))              \
  X(RTS_RESULT, IecTaskRegisterSlotCallbacks,                                                         \
    (struct tagAPPLICATION * pAppl, RTS_I32 iSlot, void* pfCallback, int bIec), (pAppl, iSlot, pfCallback, bIec)) \
  X(RTS_RESULT, IecTaskUnregisterSlotCallbacks,                                                       \
    (struct tagAPPLICATION * pAppl, RTS_I32 iSlot, void* pfCallback, int bIec), (pAppl, iSlot, pfCallback, bIec)) \
  X(RTS_RESULT, IecTaskRegisterSlotCallback, (RTS_HANDLE hTask, RTS_I32 iSlot, void* pfCallback, int bIec), \
    (hTask, iSlot, pfCallback, bIec))                                                                 \
  X(RTS_RESULT, IecTaskUnregisterSlotCallback, (RTS_HANDLE hTask, RTS_I32 iSlot, void* pfCallback, int bIec), \
    (hTask, iSlot, pfCallback, bIec))                                                                 \
  X(Task_Desc*, IecTaskGetDesc, (RTS_HANDLE hTask), (hTask))                                          \
  X(RTS_HANDLE, IecTaskGetHandle, (const char* pszAppName, const char* pszTaskName, RTS_RESULT* pResult), \
    (pszAppName, pszTaskName, pResult))                                                               \
  X(RTS_HANDLE, IecTaskGetCurrent, (RTS_RESULT * pResult), (pResult))                                 \
  X(RTS_RESULT, IecTaskDebugLoop, (RTS_HANDLE hTask), (hTask))                                        \
  X(RTS_RESULT, IecTaskDebugEnter, (RTS_HANDLE hTask), (hTask))                                       \
  X(RTS_RESULT, IecTaskDebugLeave, (RTS_HANDLE hTask), (hTask))                                       \
  X(RTS_RESULT, IecTaskSetContext, (RTS_HANDLE hTask, RegContext * pContext), (hTask, pContext))      \
  X(RTS_RESULT, IecTaskGetContext, (RTS_HANDLE hTask, RegContext * pContext), (hTask, pContext))      \
  X(RTS_RESULT, IecTaskExceptionHandler, (RTS_HANDLE hTask, RTS_UI32 ulException, RegContext Context), \
    (hTask, ulException, Context))                                                                    \
  X(Task_Desc*, IecTaskGetByIndex, (struct tagAPPLICATION * pAppl, RTS_I32 iIndex, RTS_RESULT * pResult), \
    (pAppl, iIndex, pResult))                                                                         \
  X(RTS_HANDLE, IecTaskGetHandleByIndex, (struct tagAPPLICATION * pAppl, RTS_I32 iIndex, RTS_RESULT * pResult), \
    (pAppl, iIndex, pResult))                                                                         \
  X(Task_Desc*, IecTaskGetById, (struct tagAPPLICATION * pAppl, RTS_I32 iId, RTS_RESULT * pResult),  \
    (pAppl, iId, pResult))                                                                            \
  X(RTS_I32, IecTaskGetNumOfTasks, (struct tagAPPLICATION * pAppl, RTS_RESULT * pResult), (pAppl, pResult)) \
  X(RTS_RESULT, IecTaskEnableSchedulingAll, (struct tagAPPLICATION * pAppl), (pAppl))                 \
  X(RTS_RESULT, IecTaskDisableSchedulingAll, (struct tagAPPLICATION * pAppl, RTS_HANDLE hTask), (pAppl, hTask)) \
  X(RTS_RESULT, IecTaskEnableScheduling, (RTS_HANDLE hTask), (hTask))                                 \
  X(RTS_RESULT, IecTaskDisableScheduling, (RTS_HANDLE hTask), (hTask))                                \
  X(RTS_RESULT, IecTaskEnableWatchdog, (RTS_HANDLE hTask), (hTask))                                   \
  X(RTS_RESULT, IecTaskDisableWatchdog, (RTS_HANDLE hTask), (hTask))                                  \
  X(RTS_RESULT, IecTaskCheckWatchdog, (RTS_HANDLE hTask, RTS_UI64 * ptNow), (hTask, ptNow))           \
  X(RTS_HANDLE, IecTaskGetFirst, (const char* pszAppName, RTS_RESULT* pResult), (pszAppName, pResult)) \
  X(RTS_HANDLE, IecTaskGetNext, (const char* pszAppName, RTS_HANDLE hPrevTask, RTS_RESULT* pResult),  \
    (pszAppName, hPrevTask, pResult))                                                                 \
  X(RTS_HANDLE, IecTaskReload, (RTS_HANDLE hTask, RTS_UI32 ulTimeoutMs, RTS_RESULT * pResult),        \
    (hTask, ulTimeoutMs, pResult))                                                                    \
  X(RTS_I32, IecTaskCalculateId, (struct tagAPPLICATION * pAppl, RTS_I32 iIndex, RTS_RESULT * pResult), \
    (pAppl, iIndex, pResult))

CMP_DECLARE_API(CMPIECTASK_API)
CMP_DECLARE_ITF(ICmpIecTask, CMPIECTASK_API)
CMP_DECLARE_ENTRY(CmpIecTask)

/* ---- not in the interface ---------------------------------------------- */

// Marks the tasks of the application whose cycles outgrow their interval
// without an active watchdog as failed and disables all of them; 1 when
// one was marked.
RTS_RESULT CheckForExceedingTasks(struct tagAPPLICATION* pAppl);

// Kernel shell: each application's IEC tasks with their configuration and
// statistics, on standard output.
extern "C" int IecTaskShow(void);
// Calls the active slot callbacks of the task in [iFrom, iTo].
void IecTaskCallSlots(RTS_HANDLE hTask, RTS_I32 iFrom, RTS_I32 iTo);

/* ---- IEC externals: arguments as 32-bit fields, then the result ---------- */

#define IECTASK_NAME_LEN 50
typedef struct {
  RTS_UI16 usUnused;
  RTS_I16 nCountTasks;
  Ptr32<char> pszAppName;
  Ptr32<Ptr32<Task_Info>> ppTaskInfo;
} sys_setup_tasks_struct;
typedef struct {
  RTS_I32 iFrom;
  RTS_I32 iTo;
  char szTaskName[IECTASK_NAME_LEN];
  char szAppName[IECTASK_NAME_LEN];
} sys_rts_cycle_struct;
typedef struct {
  RTS_I32 iFrom;
  RTS_I32 iTo;
  RTS_UI32 hTask;
} sys_rts_cycle_2_struct;
typedef struct {
  char szTaskName[IECTASK_NAME_LEN];
  char szAppName[IECTASK_NAME_LEN];
  RTS_I32 iSlot;
  Ptr32<RTS_UI32> pfCell;
  RTS_RESULT Result;
} sys_slot_pou_struct;
typedef struct {
  Ptr32<RTS_RESULT> pResult;
  RTS_UI32 hTask;
} iectaskgetcurrent_struct;
typedef struct {
  Ptr32<char> pszAppName;
  Ptr32<RTS_RESULT> pResult;
  RTS_UI32 hTask;
} iectaskgetfirst_struct;
typedef struct {
  Ptr32<char> pszAppName;
  RTS_UI32 hPrevTask;
  Ptr32<RTS_RESULT> pResult;
  RTS_UI32 hTask;
} iectaskgetnext_struct;
typedef struct {
  RTS_UI32 hTask;
  Ptr32<RTS_RESULT> pResult;
  Ptr32<Task_Info> pInfo;
} iectaskgetinfo2_struct;
typedef struct {
  RTS_UI32 hTask;
  RTS_RESULT Result;
} iectaskwatchdog_struct;  // iectaskenablewatchdog, iectaskdisablewatchdog
typedef struct {
  RTS_UI8 bProfiling;
} iectaskgetprofiling_struct;
typedef struct {
  RTS_UI32 dwCycleCount;
  RTS_UI32 dwCycleTime;
  RTS_UI32 dwMinCycleTime;
  RTS_UI32 dwMaxCycleTime;
  RTS_UI32 dwAverageCycleTime;
  RTS_UI16 wIdle;
  RTS_UI16 wRunState;
} IecTaskStatistics;
typedef struct {
  Ptr32<char> pszTaskName;
  Ptr32<IecTaskStatistics> pStatistics;
  RTS_RESULT Result;
} iectaskgetinfo_struct;
#define IECTASK_CONFIG_NAME_LEN 80
typedef struct {
  RTS_UI8 byId;
  RTS_UI8 byPriority;
  RTS_UI16 wFill;
  RTS_UI32 dwIntervalMs;
  RTS_UI16 w8;
  RTS_UI16 wFill2;
  RTS_UI8 abyZero[8];
  RTS_UI16 w20;
  RTS_UI16 wFill3;
  RTS_UI32 dwNameLen;
  char szName[IECTASK_CONFIG_NAME_LEN];
} IecTaskConfig;
typedef struct {
  RTS_I32 iId;
  Ptr32<IecTaskConfig> pConfig;
  RTS_RESULT Result;
} iectaskgetconfig_struct;
typedef struct {
  RTS_UI32 hTask;
  RTS_UI32 ulTimeoutMs;
  Ptr32<RTS_RESULT> pResult;
  RTS_UI32 hNewTask;
} iectaskreload_struct;
static_assert(sizeof(sys_setup_tasks_struct) == 12, "IEC record of __sys__setup__tasks");
static_assert(sizeof(sys_rts_cycle_struct) == 108, "IEC record of __sys__rts__cycle");
static_assert(sizeof(sys_slot_pou_struct) == 112, "IEC record of __sys__register__slot__pou");
static_assert(sizeof(IecTaskStatistics) == 24, "statistics record of iectaskgetinfo");
static_assert(offsetof(IecTaskConfig, dwIntervalMs) == 4, "configuration record of iectaskgetconfig");
static_assert(offsetof(IecTaskConfig, w8) == 8, "configuration record of iectaskgetconfig");
static_assert(offsetof(IecTaskConfig, abyZero) == 12, "configuration record of iectaskgetconfig");
static_assert(offsetof(IecTaskConfig, w20) == 20, "configuration record of iectaskgetconfig");
static_assert(offsetof(IecTaskConfig, szName) == 28, "configuration record of iectaskgetconfig");

#define IECTASK_RELOAD_SIGNATURE 0x796FC828
#define IECTASK_RELOAD_VERSION 0x0303021E
#define CMPIECTASK_EXPORTS(E)                                          \
  E(__sys__rts__cycle__2, 0, 0)                                        \
  E(__sys__rts__cycle, 0, 0)                                           \
  E(__sys__unregister__slot__pou, 0, 0)                                \
  E(__sys__register__slot__pou, 0, 0)                                  \
  E(__sys__setup__tasks, 0, 0)                                         \
  E(iectaskdisablewatchdog, 0, 0)                                      \
  E(iectaskreload, IECTASK_RELOAD_SIGNATURE, IECTASK_RELOAD_VERSION)   \
  E(iectaskgetfirst, 0, 0)                                             \
  E(iectaskgetnext, 0, 0)                                              \
  E(iectaskgetinfo2, 0, 0)                                             \
  E(iectaskenablewatchdog, 0, 0)                                       \
  E(iectaskgetcurrent, 0, 0)                                           \
  E(iectaskgetprofiling, 0, 0)                                         \
  E(iectaskgetinfo, 0, 0)                                              \
  E(iectaskgetconfig, 0, 0)
