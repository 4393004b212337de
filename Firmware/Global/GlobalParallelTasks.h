#pragma once
// One task per item, all started at once, and the caller's wait for them.
// What the caller shares with the tasks it started (the lock, the
// all-exited semaphore, the count of tasks still running) lives in one
// record that the last one to let go frees: a task that ends after its
// caller stopped waiting, or the caller after a failed start, never
// touches freed semaphores or a freed counter.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "semLib.h"
#include "taskLib.h"

class CL_GlobalParallelTasks {
 public:
  using SpawnFunction = TASK_ID (*)(const char* pcName, int iPriority, int iOptions, size_t uStackSize,
                                    FUNCPTR pEntry, _Vx_usr_arg_t arg1, _Vx_usr_arg_t arg2, _Vx_usr_arg_t arg3,
                                    _Vx_usr_arg_t arg4);
  // What one task runs: its item, then the shared count and semaphores,
  // which the work hands on to CountDown once it is through.
  using Work = std::function<void(void* pItem, uint32_t& rulCounter, SEM_ID pLock, SEM_ID pAllExited)>;
  // The caller's two waits, each of which may run out.
  enum E_Wait { WAIT_ALL_EXITED, WAIT_LOCK };
  // How a task left the bookkeeping.
  enum E_CountDown { COUNTED_DOWN, LOCK_TIMEOUT, COUNTER_ZERO };

  struct S_Task {
    char acName[32];
    void* pItem;
  };
  struct S_Settings {
    int iPriority;
    int iOptions;
    size_t uStackSize;
    int32_t lWaitTicks;  // the caller's wait, per semaphore
    SpawnFunction pfnSpawn;
  };

  // Starts a task per entry of aTasks, each running work, and waits for
  // the all-exited signal, then for the lock, each at most lWaitTicks;
  // onWaitTimeout hears of either wait running out (the caller goes on).
  // A task that could not be started goes to onSpawnFailure and counts
  // itself out of the wait. The number of tasks not started, -1 when the
  // shared record could not be made (nothing started).
  static int Run(const std::vector<S_Task>& aTasks, const S_Settings& rSettings, Work work,
                 const std::function<void(void* pItem)>& onSpawnFailure,
                 const std::function<void(E_Wait eWait)>& onWaitTimeout);

  // A task's bookkeeping after its work: under the lock (waiting at most
  // lLockTicks) one task fewer; the last one gives the all-exited
  // semaphore. The lock is always given back once taken.
  static E_CountDown CountDown(uint32_t& rulCounter, SEM_ID pLock, SEM_ID pAllExited, int32_t lLockTicks);

  // The operating system's spawn in the form above.
  static TASK_ID Spawn(const char* pcName, int iPriority, int iOptions, size_t uStackSize, FUNCPTR pEntry,
                       _Vx_usr_arg_t arg1, _Vx_usr_arg_t arg2, _Vx_usr_arg_t arg3, _Vx_usr_arg_t arg4);
};
