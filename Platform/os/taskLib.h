#pragma once
// Tasks: each is a thread on a low stack, but only the highest-priority
// ready task runs (256 priorities, 0 highest).

#include "vxWorks.h"
#include "regsX86.h"

// Task options.
#define VX_SUPERVISOR_MODE 0x0000
#define VX_UNBREAKABLE 0x0002
#define VX_DEALLOC_STACK 0x0004
#define VX_PRIVATE_ENV 0x0080
#define VX_NO_STACK_FILL 0x0100
#define VX_TASK_NOACTIVATE 0x2000
#define VX_FP_TASK 0x01000000

// Task status bits (WIND_TCB.status); 0 is ready.
#define WIND_READY 0x00
#define WIND_SUSPEND 0x01
#define WIND_PEND 0x02
#define WIND_DELAY 0x04
#define WIND_DEAD 0x08
#define WIND_STOP 0x10
#define WIND_HOSTWAIT 0x40  // inside a blocking host call

// CPU sets for affinity (one bit per processor).
typedef UINT32 cpuset_t;
#define CPUSET_ZERO(set) ((set) = 0)
#define CPUSET_SET(set, n) ((set) |= (1u << (n)))
#define CPUSET_CLR(set, n) ((set) &= ~(1u << (n)))
#define CPUSET_ISSET(set, n) (((set) >> (n)) & 1u)

// The public part of a task's control block; the task id is its address.
typedef struct windTcb {
  char* name;
  int priority;       // current priority (raised by inheritance)
  int priNormal;      // priority set by the task's owner
  int status;         // WIND_* bits
  int options;
  int lockCnt;        // taskLock nesting
  int safeCnt;        // taskSafe nesting
  int errorStatus;    // error status at the task's end
  int exitCode;
  FUNCPTR entry;
  char* pStackBase;   // top of the stack (it grows down)
  char* pStackLimit;  // lowest usable byte
  size_t stackSize;
  cpuset_t affinity;
  UINT32 events;      // task event register
  REG_SET regs;       // saved when the task last gave up the processor
  EXC_INFO excInfo;   // last exception
  REG_SET* pExcRegSet;  // registers of the last exception, or null
  _Vx_usr_arg_t spare1, spare2, spare3, spare4;
} WIND_TCB;

// Stands in for taskSpawn: creates and activates a task; its id or ERROR.
TASK_ID taskSpawn(const char* name, int priority, int options, size_t stackSize, FUNCPTR entry,
                  _Vx_usr_arg_t arg1 = 0, _Vx_usr_arg_t arg2 = 0, _Vx_usr_arg_t arg3 = 0,
                  _Vx_usr_arg_t arg4 = 0, _Vx_usr_arg_t arg5 = 0, _Vx_usr_arg_t arg6 = 0,
                  _Vx_usr_arg_t arg7 = 0, _Vx_usr_arg_t arg8 = 0, _Vx_usr_arg_t arg9 = 0,
                  _Vx_usr_arg_t arg10 = 0);
// Stands in for taskCreate: the task stays suspended until taskActivate.
TASK_ID taskCreate(const char* name, int priority, int options, size_t stackSize, FUNCPTR entry,
                   _Vx_usr_arg_t arg1 = 0, _Vx_usr_arg_t arg2 = 0, _Vx_usr_arg_t arg3 = 0,
                   _Vx_usr_arg_t arg4 = 0, _Vx_usr_arg_t arg5 = 0, _Vx_usr_arg_t arg6 = 0,
                   _Vx_usr_arg_t arg7 = 0, _Vx_usr_arg_t arg8 = 0, _Vx_usr_arg_t arg9 = 0,
                   _Vx_usr_arg_t arg10 = 0);
// Stands in for taskActivate.
STATUS taskActivate(TASK_ID tid);
// Stands in for taskDelete: ends the task wherever it stands (also in IEC
// code); waits while the task is deletion-safe. 0 is the calling task.
STATUS taskDelete(TASK_ID tid);
// Stands in for taskDeleteForce: ignores deletion safety.
STATUS taskDeleteForce(TASK_ID tid);
// Stands in for taskSuspend / taskResume (0 is the calling task).
STATUS taskSuspend(TASK_ID tid);
STATUS taskResume(TASK_ID tid);
// Stands in for taskDelay: ticks >= 1 sleeps; 0 yields to tasks of equal
// priority.
STATUS taskDelay(_Vx_ticks_t ticks);
// Stands in for taskPrioritySet / taskPriorityGet.
STATUS taskPrioritySet(TASK_ID tid, int newPriority);
STATUS taskPriorityGet(TASK_ID tid, int* pPriority);
// Stands in for taskCpuAffinitySet / Get: stored; the one processor runs
// every task.
STATUS taskCpuAffinitySet(TASK_ID tid, cpuset_t newAffinity);
STATUS taskCpuAffinityGet(TASK_ID tid, cpuset_t* pAffinity);
// Stands in for taskLock / taskUnlock: no other task preempts the caller
// until the matching unlock (it still lets others run when it blocks).
STATUS taskLock();
STATUS taskUnlock();
// Stands in for taskCpuLock / taskCpuUnlock: the same on one processor.
STATUS taskCpuLock();
STATUS taskCpuUnlock();
// Stands in for taskSafe / taskUnsafe: protection from deletion.
STATUS taskSafe();
STATUS taskUnsafe();
// Stands in for taskIdSelf (in an interrupt: the interrupted task).
TASK_ID taskIdSelf();
// Stands in for taskIdVerify.
STATUS taskIdVerify(TASK_ID tid);
// Stands in for taskNameToId: the first task of that name, or ERROR.
TASK_ID taskNameToId(const char* name);
// Stands in for taskName: the task's name, or null.
char* taskName(TASK_ID tid);
// Stands in for taskTcb: the control block, or null (0: the caller).
WIND_TCB* taskTcb(TASK_ID tid);
// Stands in for taskIsReady / taskIsSuspended / taskIsPended /
// taskIsDelayed.
BOOL taskIsReady(TASK_ID tid);
BOOL taskIsSuspended(TASK_ID tid);
BOOL taskIsPended(TASK_ID tid);
BOOL taskIsDelayed(TASK_ID tid);
// Stands in for taskIdListGet: fills up to maxTasks ids, returns how many.
int taskIdListGet(TASK_ID idList[], int maxTasks);
// Stands in for taskOptionsGet.
STATUS taskOptionsGet(TASK_ID tid, int* pOptions);
// Stands in for taskRegsGet: the registers saved when the task last gave
// up the processor.
STATUS taskRegsGet(TASK_ID tid, REG_SET* pRegs);

namespace vx {
// Stands in for exit: ends the calling task only (never the process).
[[noreturn]] void exit(int code);
}  // namespace vx
