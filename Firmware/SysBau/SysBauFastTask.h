#pragma once
// Fast synchronous IEC tasks: an IEC task woken by one of the
// controller's own triggers (a fast input, a stage of the motion cycle,
// a cam switch group, the legacy control task) instead of its schedule
// event, at an operating-system priority fit for that trigger; trigger 0
// undoes the binding. Beside it the priorities of the system's service
// tasks by a kind number. The functions keep no state: the binding lives
// in the main component's list of event connections and in the task's
// priority. The binders are plain functions, found by their names in the
// symbol table.
//
// Triggers, kinds, task ids and names come from programs: each is
// checked before use, and a refusal binds nothing.

#include <cstdint>

#include "semLib.h"

struct tagSYS_TASK_INFO;

enum E_VezTaskFastTrigger : int32_t {
  E_VEZ_TASK_FAST_TRIGGER_NONE = 0,
  E_VEZ_TASK_FAST_TRIGGER_INIRQ1 = 1,
  E_VEZ_TASK_FAST_TRIGGER_INIRQ2 = 2,
  E_VEZ_TASK_FAST_TRIGGER_INIRQ3 = 3,
  E_VEZ_TASK_FAST_TRIGGER_INIRQ4 = 4,
  E_VEZ_TASK_FAST_TRIGGER_INIRQ1_4 = 5,
  E_VEZ_TASK_FAST_TRIGGER_CLOCK = 6,
  E_VEZ_TASK_FAST_TRIGGER_RTP_READ = 7,
  E_VEZ_TASK_FAST_TRIGGER_RTP_MENC = 8,
  E_VEZ_TASK_FAST_TRIGGER_RTP_LENC = 9,
  E_VEZ_TASK_FAST_TRIGGER_RTP_AXIS = 10,
  E_VEZ_TASK_FAST_TRIGGER_CONTROL_TASK = 11,
  E_VEZ_TASK_FAST_TRIGGER_CAMSWITCHGROUP0 = 12,
  E_VEZ_TASK_FAST_TRIGGER_CAMSWITCHGROUP1 = 13,
  E_VEZ_TASK_FAST_TRIGGER_MDT_WRITE_ACCESS = 14,
};
static_assert(sizeof(E_VezTaskFastTrigger) == 4, "32-bit enumeration");

// What the caller knows about the task.
struct SYSFUNC_FASTTASK_DEF_IN {
  int32_t lVxWorksTaskId;
  // Restored when the binding is undone: the operating-system priority
  // with the component runtime, the IEC priority 0..31 with the legacy
  // runtime.
  int32_t lPriorityOrg;
  uint32_t semidFastSemUsed;  // the semaphore the task waits on now, or 0
};
static_assert(sizeof(SYSFUNC_FASTTASK_DEF_IN) == 12, "three 32-bit fields");

// What the binding gives.
struct SYSFUNC_FASTTASK_DEF_OUT {
  int32_t eTrigger;   // 0 after a refused trigger
  uint32_t pFastSem;  // the trigger's semaphore id, 0 when it has none
  int32_t lTicks;
};
static_assert(sizeof(SYSFUNC_FASTTASK_DEF_OUT) == 12 && __builtin_offsetof(SYSFUNC_FASTTASK_DEF_OUT, lTicks) == 8,
              "three 32-bit fields");

// An IEC task: with the component runtime the address of its system task
// information, with the legacy runtime its task number 0..63.
using SysBauVezIecTaskId = uint32_t;

// The neighbours these functions reach; null until their subsystem is
// built (a fast input then has no semaphore, a legacy task id gives -1).
struct CL_SysBauFastTaskNeighbours {
  // Fast input 1..4, or 5 for any of them: the semaphore its interrupt
  // flushes.
  static SEM_ID (*m_pfnFastInputSem)(int lTrigger);
  static SEM_ID (*m_pfnVezTaskGetSemControlTaskRef)();
  static void (*m_pfnVezTaskSetControlTaskContinueFlag)(bool bContinue);
  // The legacy task's operating-system id, IEC priority and event
  // semaphore (0 for none); false for no such task.
  static bool (*m_pfnVezTaskGetTaskDefRef)(uint32_t ulTask, int32_t* plTaskId, int32_t* plIecPriority,
                                           uint32_t* pulSem);
  // The legacy task number of an operating-system task, of a name; -1
  // for none.
  static int32_t (*m_pfnVezTaskGetIECTaskId)(int32_t lTaskId);
  static int32_t (*m_pfnVezTaskGetIECTaskIdByName)(const char* pcName);
  static void (*m_pfnVezTcpIpSetServerPrio)(int32_t lPriority);
  static void (*m_pfnI8250SetComServerPrio)(int32_t lPriority);
  // The physical encoders' job server; false when refused.
  static bool (*m_pfnPhyGebSetPriority)(int32_t lPriority);
  // The runtime's task registry; tests double it.
  static tagSYS_TASK_INFO* (*m_pfnTaskGet)(int iIndex);
  static int (*m_pfnTaskGetNumOfTasks)();
};

extern "C" {
// 0; -2 for a trigger above 14, -3 for a missing cam switch group (both
// leave eTrigger 0); -1 when the task's priority cannot be set. A
// priority of 0 is the trigger's default.
int SetFastSyncTask(SYSFUNC_FASTTASK_DEF_IN stIn, SYSFUNC_FASTTASK_DEF_OUT* pstOut, int32_t eTrigger,
                    int32_t lPriority, int32_t lTicks);
// -1 for an id that is no IEC task; -2, -3 for a refused trigger; else
// the main component's result of recording (and, after the boot,
// making) the binding.
int SetFastSyncTaskByVezTaskId(SysBauVezIecTaskId id, int16_t wTrigger, int32_t lPriority, int32_t lTicks);
// The calling IEC task; -1 when the caller is none.
int SetFastSyncTaskIdSelf(uint16_t uwTrigger, int32_t lPriority, int32_t lTicks);
// The first IEC task whose name matches in its first 20 characters; -1
// for none.
int SetFastSyncTaskByName(const char* pcName, uint16_t uwTrigger, int32_t lPriority, int32_t lTicks);
// Sets a service task's priority by kind; records every call as
// diagnosis 22 "kind/priority". 0, or -1 for an unknown kind or a task
// that refuses.
int SetTaskPriorityIec(uint16_t uwKind, int32_t lPriority);
}
