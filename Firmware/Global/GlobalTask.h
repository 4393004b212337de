#pragma once
// Run-time measurement of tasks through the operating system's task
// hooks, and the mapping of IEC task priorities. Every task created after
// TcbCDHookAktivate carries a run-time record on its control block's
// spare1; the switch hook, installed on demand, adds up the running time
// of each measured task and publishes it when the task closes a cycle.
// Times are time-stamp counts.

#include <cstdint>

#include "vxWorks.h"

struct windTcb;

// One task's run-time record.
struct S_TcbOrim {
  bool bAktiv;                  // the task is measured
  unsigned char* pbRestart;     // set by the client: the next switch-in closes the cycle
  uint64_t udlTimeSwitchIn;     // when the task last got the processor
  uint64_t udlTimeCycleStart;   // when the current cycle began
  uint64_t udlTimeSum;          // running time in the current cycle
  uint64_t udlTimeLastCycle;    // length of the last closed cycle
  uint64_t udlResult;           // default destination of the published time
  uint64_t* pudlResult;         // where a closed cycle's running time goes
  unsigned char* pbFirstStart;  // while set, a closing cycle is not published
};

// The record on a control block, or null.
S_TcbOrim* TcbOrimOf(windTcb* pTcb);

// The switch hook is installed.
extern bool g_bTaskSwitchHookActiv;
// Serialises installing and removing the switch hook.
extern SEM_ID g_semidTaskSwitchHookActivFlag;
// Given at every task switch; the idle-time task waits on it.
extern SEM_ID g_semidGlobalTaskIdle;

// Clients whose first measured cycle would be incomplete when the switch
// hook comes: TcbSwitchHookAktivate calls each before installing it. 0,
// or -1 when the table is full.
int GlobalTaskFirstStartClientAdd(void (*pfnFirstStart)());

extern "C" {
// Adds the create and delete hooks (once) and creates both semaphores;
// true when the hooks are in place.
bool TcbCDHookAktivate(void);
// Removes both hooks; true when both were removed.
bool TcbCDHookDeaktivate(void);
// Attaches a new record to the task (spare1 stays 0 without memory).
void TaskCreateHook(windTcb* pTcb);
// Publishes 0 through the record's result pointer and frees the record.
void TaskDeleteHook(windTcb* pTcb);
// Installs the switch hook; true when it is installed afterwards.
bool TcbSwitchHookAktivate(void);
// Removes the switch hook; true when it is not installed afterwards.
bool TcbSwitchHookDeaktivate(void);
// Runs at every task switch inside the scheduler: no allocation, no layer
// call but the counter read and one give.
void TaskSwitchHook(windTcb* pOldTcb, windTcb* pNewTcb);
// 220 + p for IEC priorities 0 to 31, 251 for any other.
int GlobalTaskIecPrioToVxWorks(int lIecPrio);
// Shell: shows a task's control block and record, attaching a record
// when it has none; -1 when the id names no task.
int TcbTest(int lTaskId);
// Shell: prints the id of the named task.
int TaskIdByName(const char* pcName);
}
