#pragma once
// Tests: firmware work that waits on the clock, run while the test moves
// the clock.

#include <functional>

#include "kernelHost.h"
#include "taskLib.h"

namespace host {

// Runs f in a layer task of its own (priority iPriority) while the calling
// task moves the clock a tick at a time (on the real clock: waits a tick
// at a time), at most uMaxTicks, calling onTick after each; true when f
// ended. A job that did not end keeps its record: its task may still use it.
inline bool runClocked(const std::function<void()>& f, unsigned uMaxTicks,
                       const std::function<void()>& onTick = nullptr, int iPriority = 120,
                       const char* pcName = "tClocked") {
  struct Job {
    std::function<void()> fn;
    volatile bool bDone = false;
  };
  auto* pJob = new Job{f};
  const TASK_ID tid = taskSpawn(pcName, iPriority, VX_FP_TASK, 256 * 1024,
                                reinterpret_cast<FUNCPTR>(+[](_Vx_usr_arg_t a) {
                                  auto* j = reinterpret_cast<Job*>(a);
                                  j->fn();
                                  j->bDone = true;
                                  return 0;
                                }),
                                reinterpret_cast<_Vx_usr_arg_t>(pJob));
  if (tid == TASK_ID_ERROR) {
    delete pJob;
    return false;
  }
  const bool bVirtual = kernelClockMode() == ClockMode::Virtual;
  for (unsigned i = 0; i < uMaxTicks && !pJob->bDone; ++i) {
    if (bVirtual)
      vclockAdvance(1);
    else
      taskDelay(1);
    if (onTick) onTick();
  }
  const bool bDone = pJob->bDone;
  if (bDone) delete pJob;
  return bDone;
}

}  // namespace host
