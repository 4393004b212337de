#pragma once
// For tests whose task sleeps: on the virtual clock a low-priority task
// moves time while the test's tasks wait; on the real clock time moves by
// itself and the ticker does nothing. One ticker at a time.

#include "kernelHost.h"
#include "semLib.h"
#include "taskLib.h"

class VirtualTicker {
 public:
  // A ticker above the test's tasks also moves time while one of them
  // spins without sleeping (the tick ends its share of the processor).
  explicit VirtualTicker(int lPriority = 250) {
    if (host::kernelClockMode() != host::ClockMode::Virtual) return;
    s_bRun = true;
    s_semDone = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
    taskSpawn("tTicker", lPriority, 0, 64 * 1024, reinterpret_cast<FUNCPTR>(Run));
  }
  ~VirtualTicker() {
    if (s_semDone == nullptr) return;
    s_bRun = false;
    semTake(s_semDone, WAIT_FOREVER);
    semDelete(s_semDone);
    s_semDone = nullptr;
  }

 private:
  static int Run() {
    while (s_bRun) host::vclockAdvance(1);
    semGive(s_semDone);
    return 0;
  }
  static inline volatile bool s_bRun = false;
  static inline SEM_ID s_semDone = nullptr;
};

// Runs f in a task of the priority with a ticker beside it, and waits
// for it.
template <class F>
void RunWithTicker(F&& f, int lTaskPriority) {
  host::runInTaskFn(
      [&] {
        VirtualTicker ticker;
        f();
      },
      lTaskPriority);
}
