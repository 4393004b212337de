#pragma once
// The scheduler: one operating-system task per IEC task, which waits for
// its activation and runs one task cycle; the periodic tick that activates
// due cyclic and event tasks, supervises the watchdogs and measures the
// processor load; timeslicing; the exception path of IEC tasks; the
// component's events (provider 25), settings (section "CmpSchedule") and
// IEC externals.
//
// A scheduler handle is the address of its SchedTaskTag; RTS_INVALID_HANDLE
// is invalid.

#include "Addr32.h"
#include "CmpIecHandle.h"
#include "CmpItf.h"

#define CMPID_CmpSchedule 25
#define CLASSID_CCmpSchedule 27
#define ITFID_ICmpSchedule 28
#define CMP_VERSION_CmpSchedule 0x0304030A

#define SCHED_COMPONENT_NAME "CmpSchedule"
#define SCHED_SETTINGS_SECTION "CmpSchedule"

struct tagAPPLICATION;
struct tagTask_Desc;

// Modes of Schedule().
#define SCHED_MODE_WAIT 0
#define SCHED_MODE_TICK 1
#define SCHED_MODE_WAIT2 2
#define SCHED_MODE_DEBUG_LOOP 3
#define SCHED_MODE_SLICE_BEGIN 4
#define SCHED_MODE_SLICE_END 5

// Timeslicing modes.
#define SCHED_TIMESLICING_NONE 0
#define SCHED_TIMESLICING_INTERNAL 1
#define SCHED_TIMESLICING_EXTERNAL 2

// A debugger halt of the task itself (SchedDebugEnter).
#define ERR_SCHED_DEBUG_HALT 35

// The scheduler's record of one IEC task.
typedef struct tagSchedTaskTag {
  struct tagTask_Desc* ptd;
  RTS_UI64 tLastActivate;  // nominal time of the last activation, on the task's grid
  RTS_HANDLE hTask;        // the operating-system task (runtime task handle)
  RTS_HANDLE hEvent;       // the event the task waits on
} SchedTaskTag;

// Events of provider 25.
#define EVT_SchedTaskCreateDone 0x00010001
#define EVT_SchedPrepareTaskDelete 0x00010002
#define EVT_ExternalEventTaskCreateDone 0x00010003
#define EVT_PrepareExternalEventTaskDelete 0x00010004
#define EVT_ScheduleTick 0x00010005
#define EVT_ScheduleTaskGap 0x00010006
#define EVTPARAMID_CmpSchedule 1
#define EVTVERSION_CmpSchedule 1
#define EVTPARAMID_CmpSchedule_Tick 2
#define EVTVERSION_CmpSchedule_Tick 2

// Record of TaskCreateDone, PrepareTaskDelete and the external-event pair:
// what the owner of an external event needs to activate the task.
typedef struct {
  Ptr32<struct tagTask_Desc> pTaskDesc;
  RTS_UI32 hEvent;  // the task's OS event (32-bit handle field)
} EVTPARAM_CmpSchedule;
// Record of ScheduleTick and ScheduleTaskGap.
typedef struct {
  Ptr32<RTS_UI64> ptTick;  // µs
  RTS_UI32 ulScheduleInterval;
} EVTPARAM_CmpSchedule_Tick;

#define CMPSCHEDULE_API(X)                                                                             \
  X(RTS_RESULT, SchedHasFeature, (RTS_UI32 ulFeatures), (ulFeatures))                                  \
  X(RTS_HANDLE, SchedAddTask, (struct tagTask_Desc * pTaskDesc, RTS_RESULT * pResult), (pTaskDesc, pResult)) \
  X(RTS_RESULT, SchedRemoveTask, (RTS_HANDLE hSched), (hSched))                                        \
  X(RTS_RESULT, SchedRemoveTask2, (RTS_HANDLE hSched, RTS_UI32 ulTimeoutMs), (hSched, ulTimeoutMs))    \
  X(RTS_RESULT, Schedule, (RTS_HANDLE hSched, int iMode), (hSched, iMode))                             \
  X(RTS_RESULT, SchedDebugEnter, (RTS_HANDLE hSched), (hSched))                                        \
  X(RTS_RESULT, SchedDebugLeave, (RTS_HANDLE hSched), (hSched))                                        \
  X(RTS_RESULT, SchedPrepareReset, (struct tagAPPLICATION * pAppl, int bResetOrigin), (pAppl, bResetOrigin)) \
  X(RTS_RESULT, SchedResetDone, (struct tagAPPLICATION * pAppl, int bResetOrigin), (pAppl, bResetOrigin)) \
  X(RTS_RESULT, SchedStart, (struct tagAPPLICATION * pAppl), (pAppl))                                  \
  X(RTS_RESULT, SchedStop, (struct tagAPPLICATION * pAppl, RTS_HANDLE hSched), (pAppl, hSched))        \
  X(RTS_HANDLE, SchedGetCurrentTask, (struct tagTask_Desc * *ppTaskDesc, RTS_RESULT * pResult), (ppTaskDesc, pResult)) \
  X(RTS_I32, SchedGetNumOfTasks, (struct tagAPPLICATION * pAppl, RTS_RESULT * pResult), (pAppl, pResult)) \
  X(struct tagTask_Desc*, SchedGetTaskDescByIndex, (struct tagAPPLICATION * pAppl, RTS_I32 iIndex, RTS_RESULT * pResult), \
    (pAppl, iIndex, pResult))                                                                          \
  X(struct tagTask_Desc*, SchedGetTaskDescByHandle, (RTS_HANDLE hSched, RTS_RESULT * pResult), (hSched, pResult)) \
  X(RTS_HANDLE, SchedGetTaskHandleByIndex, (struct tagAPPLICATION * pAppl, RTS_I32 iIndex, RTS_RESULT * pResult), \
    (pAppl, iIndex, pResult))                                                                          \
  X(RTS_HANDLE, SchedGetTaskHandleByName, (const char* pszName, RTS_RESULT* pResult), (pszName, pResult)) \
  X(RTS_HANDLE, SchedGetTaskEventByHandle, (RTS_HANDLE hSched, RTS_RESULT * pResult), (hSched, pResult)) \
  X(RTS_RESULT, SchedTimeslicePlcBegin, (void), ())                                                    \
  X(RTS_RESULT, SchedTimeslicePlcEnd, (void), ())                                                      \
  X(RTS_UI32, SchedGetProcessorLoad, (RTS_RESULT * pResult), (pResult))                                \
  X(RTS_RESULT, SchedGetTaskInterval, (RTS_HANDLE hSched, RTS_UI32 * pulIntervalUs), (hSched, pulIntervalUs)) \
  X(RTS_RESULT, SchedSetTaskInterval, (RTS_HANDLE hSched, RTS_UI32 ulIntervalUs), (hSched, ulIntervalUs)) \
  X(RTS_RESULT, SchedWaitSleep, (RTS_UI64 * ptUs), (ptUs))                                             \
  X(RTS_RESULT, SchedWaitBusy, (RTS_UI64 * ptUs), (ptUs))                                              \
  X(RTS_RESULT, SchedWatchdogExceptionHandler, (RTS_HANDLE hSched), (hSched))                          \
  X(RTS_UI32, SchedGetScheduleIntervalUs, (RTS_RESULT * pResult), (pResult))                           \
  X(RTS_RESULT, SchedSetScheduleIntervalUs, (RTS_I32 iIntervalUs), (iIntervalUs))                      \
  X(RTS_RESULT, SchedSetTaskIntervalByTaskHandle, (RTS_HANDLE hSysTask, RTS_UI32 ulIntervalUs),        \
    (hSysTask, ulIntervalUs))

CMP_DECLARE_API(CMPSCHEDULE_API)
CMP_DECLARE_ITF(ICmpSchedule, CMPSCHEDULE_API)
CMP_DECLARE_ENTRY(CmpSchedule)

/* ---- not in the interface ---------------------------------------------- */

// Timeslicing as prepared from the settings: ticks of the PLC slice and
// of the other slice, and the mode.
void SchedGetTimeslicing(RTS_I32* piMode, RTS_I32* piTicksPlc, RTS_I32* piTicksOthers);

/* ---- IEC externals ------------------------------------------------------ */

typedef struct {
  Ptr32<struct tagAPPLICATION> pAppl;
  RTS_I32 iIndex;
  Ptr32<RTS_RESULT> pResult;
  RTS_UI32 hSched;
} schedgettaskhandlebyindex_struct;
typedef struct {
  Ptr32<RTS_RESULT> pResult;
  RTS_UI32 ulLoad;
} schedgetprocessorload_struct;
typedef struct {
  Ptr32<struct tagAPPLICATION> pAppl;
  Ptr32<RTS_RESULT> pResult;
  RTS_I32 iCount;
} schedgetnumoftasks_struct;
typedef struct {
  Ptr32<char> pszName;
  Ptr32<RTS_RESULT> pResult;
  RTS_UI32 hSched;
} schedgettaskhandlebyname_struct;
typedef struct {
  RTS_UI32 hSched;
  Ptr32<RTS_RESULT> pResult;
  RTS_UI32 hEvent;
} schedgettaskeventbyhandle_struct;
typedef struct {
  RTS_UI32 hSched;
  Ptr32<RTS_UI32> pulInterval;
  RTS_RESULT Result;
} schedgettaskinterval_struct;
typedef struct {
  Ptr32<RTS_UI64> ptUs;
  RTS_RESULT Result;
} schedwait_struct;  // schedwaitbusy, schedwaitsleep
typedef schedwait_struct schedwaitbusy_struct;
typedef schedwait_struct schedwaitsleep_struct;
typedef struct {
  Ptr32<RTS_RESULT> pResult;
  RTS_UI32 hSched;
} schedgetcurrenttask_struct;
typedef struct {
  RTS_UI32 hSched;
  RTS_UI32 ulInterval;
  RTS_RESULT Result;
} schedsettaskinterval_struct;

#define CMP_VERSION_CmpSchedule_Externals 0x03020000
#define CMPSCHEDULE_EXPORTS(E)                                                      \
  E(schedgettaskhandlebyindex, 0x96530574, CMP_VERSION_CmpSchedule_Externals)       \
  E(schedgetprocessorload, 0xD458FC16, CMP_VERSION_CmpSchedule_Externals)           \
  E(schedgetnumoftasks, 0xE61F97FD, CMP_VERSION_CmpSchedule_Externals)              \
  E(schedgettaskhandlebyname, 0x0FBFD668, CMP_VERSION_CmpSchedule_Externals)        \
  E(schedgettaskeventbyhandle, 0xCF74EFE9, CMP_VERSION_CmpSchedule_Externals)       \
  E(schedgettaskinterval, 0x247455BA, CMP_VERSION_CmpSchedule_Externals)            \
  E(schedwaitbusy, 0x34BA0AC2, CMP_VERSION_CmpSchedule_Externals)                   \
  E(schedgetcurrenttask, 0x4896EDD1, CMP_VERSION_CmpSchedule_Externals)             \
  E(schedsettaskinterval, 0x4DF2120E, CMP_VERSION_CmpSchedule_Externals)            \
  E(schedwaitsleep, 0xAD6B19D4, CMP_VERSION_CmpSchedule_Externals)
