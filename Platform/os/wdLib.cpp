// Watchdog timers: routines run in interrupt context at their tick.
#include "wdLib.h"

#include <cerrno>

#include "kernelCore.h"

using namespace kern;

namespace {

Wd* wdFromId(WDOG_ID id) {
  auto* w = reinterpret_cast<Wd*>(id);
  if (!w || (reinterpret_cast<uintptr_t>(w) & 63) != 0 || !kobjContains(w) || w->magic != kMagicWd) {
    errno = S_objLib_OBJ_ID_ERROR;
    return nullptr;
  }
  return w;
}

// The watchdog of that id with the kernel lock held; null (and the lock
// released) when there is none.
Wd* lockWd(WDOG_ID id) {
  lockK();
  Wd* w = wdFromId(id);
  if (!w) unlockK();
  return w;
}

}  // namespace

WDOG_ID wdCreate() {
  if (t_isr) {
    errno = S_intLib_NOT_ISR_CALLABLE;
    return nullptr;
  }
  host::preemptPoint();
  auto* w = static_cast<Wd*>(kobjAlloc(sizeof(Wd)));
  if (!w) {
    errno = ENOMEM;
    return nullptr;
  }
  w->node.owner = w;
  w->node.isTask = false;
  w->magic = kMagicWd;
  return reinterpret_cast<WDOG_ID>(w);
}

STATUS wdStart(WDOG_ID wdId, int delay, FUNCPTR pRoutine, _Vx_usr_arg_t parameter) {
  if (delay < 0) {
    errno = S_wdLib_INVALID_DELAY;
    return ERROR;
  }
  host::preemptPoint();
  Wd* w = lockWd(wdId);
  if (!w) return ERROR;
  w->routine = pRoutine;
  w->arg = parameter;
  timerStart(&w->node, absTick() + static_cast<uint64_t>(delay > 0 ? delay : 1));
  unlockK();
  return OK;
}

STATUS wdCancel(WDOG_ID wdId) {
  host::preemptPoint();
  Wd* w = lockWd(wdId);
  if (!w) return ERROR;
  timerStop(&w->node);
  unlockK();
  return OK;
}

STATUS wdDelete(WDOG_ID wdId) {
  if (t_isr) {
    errno = S_intLib_NOT_ISR_CALLABLE;
    return ERROR;
  }
  host::preemptPoint();
  Wd* w = lockWd(wdId);
  if (!w) return ERROR;
  timerStop(&w->node);
  w->magic = 0;
  kobjFree(w, sizeof(Wd));
  unlockK();
  return OK;
}
