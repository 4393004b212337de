#pragma once
// Runtime tasks: operating-system tasks with a handle, a runtime priority
// (0 to 255 in eight classes of 32, mapped onto operating-system
// priorities by settings), an optional cycle interval and an exit
// protocol, listed newest first in one registry; sleeping in ms and µs,
// interval waits, per-task exception handlers and register contexts.

#include "Addr32.h"
#include "CmpItf.h"

#define CMPID_SysTask 276
#define CLASSID_CSysTask 276
#define ITFID_ISysTask 276
#define CMP_VERSION_SysTask 0x0304030A

// Register context of an exception: three 32-bit words; all zero is the
// empty context.
#ifndef REGCONTEXT_DEFINED
#define REGCONTEXT_DEFINED
typedef struct RegContexttag {
  RTS_UI32 IP;
  RTS_UI32 BP;
  RTS_UI32 SP;
} RegContext;
static_assert(sizeof(RegContext) == 12, "register context: three 32-bit words");
#endif

// Task flags.
#define SYSTASK_FLAG_ACTIVE 0x2     // inside its cycle (enter .. leave)
#define SYSTASK_FLAG_SUSPENDED 0x4  // suspended through this component
#define SYSTASK_FLAG_ENDED 0x8      // the task called SysTaskEnd
#define SYSTASK_FLAG_EXCEPTION 0x10 // an exception was reported
// Task options.
#define SYSTASK_OPTION_AUTORELEASE 0x1

// The creation result's bit that says the task can time its interval with
// one-shot wake-ups; creators take the result modulo 0x10000.
#define SYSTASK_RESULT_ONESHOT 0x10000000u

#define SYSTASK_DEFAULT_STACK 0x10000
#define SYSTASK_NAME_LEN 20

// Events of this component (provider 276), posted with parameter kind 1,
// version 1 and EVTPARAM_SysTask.
#define EVT_TaskCreate 0x00010001
#define EVT_TaskDelete 0x00010002
#define EVT_TaskSetInterval 0x00010003

// What a task function receives; IEC code reads it too: four 32-bit words.
typedef struct tagSYS_TASK_PARAM {
  RTS_UI32 hTask;       // the task object, or its interface object
  RTS_UI32 bExit;       // 1 once the task's end is requested
  RTS_UI32 ulReserved;
  RTS_UI32 pParam;      // the creator's user parameter
} SYS_TASK_PARAM;
static_assert(sizeof(SYS_TASK_PARAM) == 16, "task parameter record: four 32-bit words");

struct ISysTask;
typedef void (*PFSYS_TASK_FUNCTION)(SYS_TASK_PARAM* ptp);
// A task's exception handler: (its interface object, code, context).
typedef RTS_RESULT (*PFSYS_TASK_EXCEPTION_HANDLER)(ISysTask* pITask, RTS_UI32 ulException,
                                                   RegContext Context);

// The operating-system part's data of a task.
typedef struct OSTaskData_s {
  RTS_UI64 ullCycleStart;    // µs of the runtime's time base
  struct semaphore* pEnded;  // given once the task has ended (the OS's SEM_ID)
  RTS_UI32 ulExitWake;       // 1: an end request still owes the task a wake-up
} OSTaskData_s;

// The task object; its address is the task handle. The board's layout:
// every field 32 bits wide.
typedef struct tagSYS_TASK_INFO {
  RTS_UI32 ulOSHandle;  // the OS task; 0xFFFFFFFF while none exists
  RTS_UI32 ulFlags;     // SYSTASK_FLAG_*
  SYS_TASK_PARAM tp;
  RTS_UI32 ulPriority;
  RTS_UI32 ulOSPriority;
  RTS_UI32 ulInterval;  // µs; 0 = none
  RTS_UI32 ulStackSize;
  RTS_UI32 pfTaskFunction;
  char szName[SYSTASK_NAME_LEN];
  RTS_UI32 pfExceptionHandler;
  RegContext Context;   // of the last exception reported
  Ptr32<ISysTask> pItf; // the owning task object of the interface, or null
  Ptr32<OSTaskData_s> pOSData;
  RTS_UI32 ulOptions;   // SYSTASK_OPTION_*
} SYS_TASK_INFO;
static_assert(sizeof(SYS_TASK_INFO) == 92, "task object: the board's layout");
static_assert(offsetof(SYS_TASK_INFO, tp) == 8, "task object: parameter record");
static_assert(offsetof(SYS_TASK_INFO, szName) == 44, "task object: name");
static_assert(offsetof(SYS_TASK_INFO, pOSData) == 84, "task object: OS data");

// Record of the TaskCreate and TaskDelete events.
typedef struct {
  RTS_HANDLE hTask;
} EVTPARAM_SysTask;

#define SYSTASK_API(X)                                                                        \
  X(RTS_HANDLE, SysTaskCreate,                                                                \
    (const char* pszTaskName, PFSYS_TASK_FUNCTION pFunction, void* pParam,                    \
     RTS_UI32 ulPriority, RTS_UI32 ulInterval, RTS_UI32 ulStackSize,                          \
     PFSYS_TASK_EXCEPTION_HANDLER pExceptionHandler, RTS_RESULT* pResult),                    \
    (pszTaskName, pFunction, pParam, ulPriority, ulInterval, ulStackSize, pExceptionHandler,  \
     pResult))                                                                                \
  X(RTS_RESULT, SysTaskExit, (RTS_HANDLE hTask, RTS_UI32 ulTimeoutMs), (hTask, ulTimeoutMs))  \
  X(RTS_RESULT, SysTaskSetExit, (RTS_HANDLE hTask), (hTask))                                  \
  X(RTS_RESULT, SysTaskAutoReleaseOnExit, (RTS_HANDLE hTask), (hTask))                        \
  X(RTS_RESULT, SysTaskDestroy, (RTS_HANDLE hTask), (hTask))                                  \
  X(RTS_RESULT, SysTaskSuspend, (RTS_HANDLE hTask), (hTask))                                  \
  X(RTS_RESULT, SysTaskResume, (RTS_HANDLE hTask), (hTask))                                   \
  X(RTS_RESULT, SysTaskEnd, (RTS_HANDLE hTask, RTS_UI32 ulExitCode), (hTask, ulExitCode))     \
  X(RTS_RESULT, SysTaskWaitInterval, (RTS_HANDLE hTask), (hTask))                             \
  X(RTS_RESULT, SysTaskJoin, (RTS_HANDLE hTaskToJoin, RTS_UI32 ulTimeoutMs),                  \
    (hTaskToJoin, ulTimeoutMs))                                                               \
  X(RTS_RESULT, SysTaskGetCurrent, (RTS_HANDLE* phTask), (phTask))                            \
  X(RTS_RESULT, SysTaskGetCurrentOSHandle, (RTS_UI32* pulOSHandle), (pulOSHandle))            \
  X(RTS_RESULT, SysTaskSetPriority, (RTS_HANDLE hTask, RTS_UI32 ulPriority),                  \
    (hTask, ulPriority))                                                                      \
  X(RTS_RESULT, SysTaskGetPriority, (RTS_HANDLE hTask, RTS_UI32* pulPriority),                \
    (hTask, pulPriority))                                                                     \
  X(RTS_RESULT, SysTaskGetOSPriority, (RTS_HANDLE hTask, RTS_UI32* pulOSPriority),            \
    (hTask, pulOSPriority))                                                                   \
  X(RTS_RESULT, SysTaskGetInfo, (RTS_HANDLE hTask, SYS_TASK_INFO** ppInfo), (hTask, ppInfo))  \
  X(RTS_RESULT, SysTaskEnter, (RTS_HANDLE hTask), (hTask))                                    \
  X(RTS_RESULT, SysTaskLeave, (RTS_HANDLE hTask), (hTask))                                    \
  X(RTS_RESULT, SysTaskGetContext, (RTS_HANDLE hTask, RegContext* pContext),                  \
    (hTask, pContext))                                                                        \
  X(RTS_RESULT, SysTaskGenerateException,                                                     \
    (RTS_UI32 ulTaskOSHandle, RTS_UI32 ulException, RegContext Context),                      \
    (ulTaskOSHandle, ulException, Context))                                                   \
  X(RTS_RESULT, SysTaskCheckStack, (RTS_HANDLE hTask, RTS_UI32* pulSize), (hTask, pulSize))   \
  X(RTS_UI32, SysTaskGetOSHandle, (RTS_HANDLE hTask), (hTask))                                \
  X(RTS_HANDLE, SysTaskGetByOSHandle, (RTS_UI32 ulOSHandle), (ulOSHandle))                    \
  X(RTS_UI32, SysTaskGetConfiguredPriority, (RTS_UI32 ulPriority, RTS_RESULT* pResult),       \
    (ulPriority, pResult))                                                                    \
  X(RTS_RESULT, SysTaskGetInterval, (RTS_HANDLE hTask, RTS_UI32* pulInterval),                \
    (hTask, pulInterval))                                                                     \
  X(RTS_RESULT, SysTaskSetInterval, (RTS_HANDLE hTask, RTS_UI32 ulInterval),                  \
    (hTask, ulInterval))                                                                      \
  X(RTS_RESULT, SysTaskWaitSleep, (RTS_HANDLE hTask, RTS_UI32 ulMs), (hTask, ulMs))           \
  X(RTS_RESULT, SysTaskWaitSleepUs, (RTS_HANDLE hTask, RTS_UI64* pullUs), (hTask, pullUs))    \
  X(RTS_RESULT, SysTaskSetProcessPriority, (RTS_HANDLE hProcess, RTS_UI32 ulPriority),        \
    (hProcess, ulPriority))                                                                   \
  X(SYS_TASK_INFO*, TaskGet, (int iIndex), (iIndex))                                          \
  X(int, TaskGetNumOfTasks, (void), ())

CMP_DECLARE_API(SYSTASK_API)

// The one-shot wake-up of a sleeping task: sends it task event 0x1. Its
// parameter is the OS task id.
void wakeupSleeper(void* pOSHandle);

// The task object of the interface (class 276): one per instance.
struct ISysTask : public IBase {
  // Creates the task into this object and returns the object; the task's
  // parameter record and interface field then name the object.
  virtual ISysTask* ISysTaskCreate(const char* pszTaskName, PFSYS_TASK_FUNCTION pFunction,
                                   void* pParam, RTS_UI32 ulPriority, RTS_UI32 ulInterval,
                                   RTS_UI32 ulStackSize,
                                   PFSYS_TASK_EXCEPTION_HANDLER pExceptionHandler,
                                   RTS_RESULT* pResult) = 0;
  // Ends the task, then releases the object.
  virtual RTS_RESULT ISysTaskExit(RTS_UI32 ulTimeoutMs) = 0;
  virtual RTS_RESULT ISysTaskSetExit(void) = 0;
  virtual RTS_RESULT ISysTaskAutoReleaseOnExit(void) = 0;
  virtual RTS_RESULT ISysTaskDestroy(void) = 0;
  virtual RTS_RESULT ISysTaskSuspend(void) = 0;
  virtual RTS_RESULT ISysTaskResume(void) = 0;
  virtual RTS_RESULT ISysTaskEnd(RTS_UI32 ulExitCode) = 0;
  virtual RTS_RESULT ISysTaskWaitInterval(void) = 0;
  virtual RTS_RESULT ISysTaskJoin(RTS_HANDLE hTaskToJoin, RTS_UI32 ulTimeoutMs) = 0;
  // The calling task's interface object.
  virtual RTS_RESULT ISysTaskGetCurrent(RTS_HANDLE* phTask) = 0;
  virtual RTS_RESULT ISysTaskGetCurrentOSHandle(RTS_UI32* pulOSHandle) = 0;
  virtual RTS_RESULT ISysTaskSetPriority(RTS_UI32 ulPriority) = 0;
  virtual RTS_RESULT ISysTaskGetPriority(RTS_UI32* pulPriority) = 0;
  virtual RTS_RESULT ISysTaskGetOSPriority(RTS_UI32* pulOSPriority) = 0;
  virtual RTS_RESULT ISysTaskGetInfo(SYS_TASK_INFO** ppInfo) = 0;
  virtual RTS_RESULT ISysTaskEnter(void) = 0;
  virtual RTS_RESULT ISysTaskLeave(void) = 0;
  virtual RTS_RESULT ISysTaskGetContext(RegContext* pContext) = 0;
  virtual RTS_RESULT ISysTaskGenerateException(RTS_UI32 ulTaskOSHandle, RTS_UI32 ulException,
                                               RegContext Context) = 0;
  virtual RTS_RESULT ISysTaskCheckStack(RTS_UI32* pulSize) = 0;
  virtual RTS_UI32 ISysTaskGetOSHandle(void) = 0;
  virtual RTS_HANDLE ISysTaskGetByOSHandle(RTS_UI32 ulOSHandle) = 0;
  virtual RTS_UI32 ISysTaskGetConfiguredPriority(RTS_UI32 ulPriority, RTS_RESULT* pResult) = 0;
  virtual RTS_RESULT ISysTaskGetInterval(RTS_HANDLE hTask, RTS_UI32* pulInterval) = 0;
  virtual RTS_RESULT ISysTaskSetInterval(RTS_HANDLE hTask, RTS_UI32 ulInterval) = 0;
};

CMP_DECLARE_ENTRY(SysTask)

// Operating-system part.
RTS_RESULT SysTaskOSInit(INIT_STRUCT* pInit);
RTS_RESULT SysTaskOSHookFunction(RTS_UI32 ulHook, RTS_UINTPTR ulParam1, RTS_UINTPTR ulParam2);
// Common part: a new interface object that carries the task.
ISysTask* SysTaskNewInterface(RTS_HANDLE hTask);

// IEC-callable wrappers: handles, pointers and functions as 32-bit
// fields, the C function's arguments in order, then its result.
typedef struct {
  RTS_UI32 hTask;
  RTS_UI32 SysTaskGetTaskHandle;
} systaskgettaskhandle_struct;

typedef struct {
  RTS_UI32 hTask;
  Ptr32<RTS_UI32> pulValue;
  RTS_RESULT Result;
} systaskhandlevalue_struct;  // get(os)priority, getinterval
typedef systaskhandlevalue_struct systaskgetospriority_struct;
typedef systaskhandlevalue_struct systaskgetpriority_struct;
typedef systaskhandlevalue_struct systaskgetinterval_struct;
typedef systaskhandlevalue_struct systaskcheckstack_struct;

typedef struct {
  RTS_UI32 hTask;
  RTS_RESULT Result;
} systaskhandle_struct;  // destroy, resume, suspend, enter, leave, ...
typedef systaskhandle_struct systaskdestroy_struct;
typedef systaskhandle_struct systaskresume_struct;
typedef systaskhandle_struct systasksuspend_struct;
typedef systaskhandle_struct systaskenter_struct;
typedef systaskhandle_struct systaskleave_struct;
typedef systaskhandle_struct systaskwaitinterval_struct;
typedef systaskhandle_struct systasksetexit_struct;
typedef systaskhandle_struct systaskautoreleaseonexit_struct;

typedef struct {
  RTS_UI32 hTask;
  RTS_UI32 ulValue;
  RTS_RESULT Result;
} systaskhandlearg_struct;  // end, join, exit, setpriority, setinterval, waitsleep
typedef systaskhandlearg_struct systaskend_struct;
typedef systaskhandlearg_struct systaskjoin_struct;
typedef systaskhandlearg_struct systaskexit_struct;
typedef systaskhandlearg_struct systasksetpriority_struct;
typedef systaskhandlearg_struct systasksetinterval_struct;
typedef systaskhandlearg_struct systaskwaitsleep_struct;

typedef struct {
  RTS_UI32 hTask;
  Ptr32<RegContext> pContext;
  RTS_RESULT SysTaskGetContext;
} systaskgetcontext_struct;

typedef struct {
  Ptr32<RTS_UI32> phTask;
  RTS_RESULT SysTaskGetCurrent;
} systaskgetcurrent_struct;

typedef struct {
  Ptr32<RTS_UI32> pulOSHandle;
  RTS_RESULT SysTaskGetCurrentOSHandle;
} systaskgetcurrentoshandle_struct;

typedef struct {
  Ptr32<const char> pszTaskName;
  Ptr32<RTS_UI32> pFunction;  // a cell holding the task function
  RTS_UI32 pParam;
  RTS_UI32 ulPriority;
  RTS_UI32 ulInterval;
  RTS_UI32 ulStackSize;
  RTS_UI32 pExceptionHandler;
  Ptr32<RTS_UI32> phTask;
  RTS_RESULT SysTaskCreate;
} systaskcreate_struct;

typedef struct {
  Ptr32<const char> pszTaskName;
  Ptr32<RTS_UI32> pFunction;
  RTS_UI32 pParam;
  RTS_UI32 ulPriority;
  RTS_UI32 ulInterval;
  RTS_UI32 ulStackSize;
  RTS_UI32 pExceptionHandler;
  Ptr32<RTS_RESULT> pResult;
  RTS_UI32 SysTaskCreate2;
} systaskcreate2_struct;

typedef struct {
  RTS_UI32 hTask;
  RTS_UI32 SysTaskGetOSHandle;
} systaskgetoshandle_struct;

typedef struct {
  RTS_UI32 ulTaskOSHandle;
  RTS_UI32 ulException;
  RegContext Context;
  RTS_RESULT SysTaskGenerateException;
} systaskgenerateexception_struct;

typedef struct {
  RTS_UI32 hTask;
  Ptr32<Ptr32<SYS_TASK_INFO>> ppInfo;
  RTS_RESULT SysTaskGetInfo;
} systaskgetinfo_struct;

typedef struct {
  RTS_UI32 hTask;
  Ptr32<RTS_UI64> pullUs;
  RTS_RESULT SysTaskWaitSleepUs;
} systaskwaitsleepus_struct;

static_assert(sizeof(systaskcreate_struct) == 36, "IEC record of systaskcreate");
static_assert(sizeof(systaskgenerateexception_struct) == 24, "IEC record of systaskgenerateexception");

#define SYSTASK_EXPORTS(E)                                \
  E(systaskgettaskhandle, 0, 0)                           \
  E(systaskgetospriority, 0, 0)                           \
  E(systaskdestroy, 0, 0)                                 \
  E(systaskend, 0, 0)                                     \
  E(systaskgetcontext, 0, 0)                              \
  E(systaskresume, 0, 0)                                  \
  E(systaskjoin, 0, 0)                                    \
  E(systaskgetcurrent, 0, 0)                              \
  E(systaskgetpriority, 0, 0)                             \
  E(systaskenter, 0, 0)                                   \
  E(systaskwaitsleep, 0, 0)                               \
  E(systaskgetcurrentoshandle, 0, 0)                      \
  E(systaskexit, 0, 0)                                    \
  E(systasksuspend, 0, 0)                                 \
  E(systaskcreate, 0, 0)                                  \
  E(systaskcreate2, 0, 0)                                 \
  E(systaskleave, 0, 0)                                   \
  E(systaskgetoshandle, 0, 0)                             \
  E(systasksetpriority, 0, 0)                             \
  E(systaskcheckstack, 0, 0)                              \
  E(systasksetinterval, 0, 0)                             \
  E(systaskgetinterval, 0, 0)                             \
  E(systaskgenerateexception, 0, 0)                       \
  E(systaskwaitinterval, 0, 0)                            \
  E(systaskgetinfo, 0, 0)                                 \
  E(systaskwaitsleepus, 0, 0)                             \
  E(systasksetexit, 0, 0)                                 \
  E(systaskautoreleaseonexit, 0x3A77FA5D, 0x03040200)
