// Task events.
#include "eventLib.h"

#include <cerrno>

#include "kernelCore.h"

using namespace kern;

namespace {

// Kernel lock held: whether the register satisfies the wait, and if so
// what is received and what stays.
bool satisfy(Tcb* t, UINT32 wanted, UINT8 options, UINT32* got) {
  UINT32 reg = t->pub.events;
  // With wanted 0x3 and 0x1 in the register, a wait for any is met and a wait for all is not; a
  // failed test leaves the register as it was.
  bool ok = (options & EVENTS_WAIT_ANY) ? (reg & wanted) != 0 : (reg & wanted) == wanted;
  if (!ok) return false;
  // Returning all clears the whole register, even when EVENTS_KEEP_UNWANTED is given too.
  if (options & EVENTS_RETURN_ALL) {
    *got = reg;
    t->pub.events = 0;
  } else {
    *got = reg & wanted;
    // Register 0x7 with wanted 0x3 gives 0x3 and leaves 0x4 when unwanted events are kept,
    // otherwise 0.
    t->pub.events = (options & EVENTS_KEEP_UNWANTED) ? (reg & ~wanted) : 0;
  }
  return true;
}

}  // namespace

STATUS eventSend(TASK_ID taskId, UINT32 events) {
  host::preemptPoint();
  lockK();
  Tcb* t = tcbFromId(taskId);
  if (!t) {
    unlockK();
    return ERROR;
  }
  t->pub.events |= events;
  UINT32 got = 0;
  // The sender consumes the events for the waiting task, so the result must travel in evGot: the
  // register no longer holds it.
  if (t->pendKind == PendKind::Event && satisfy(t, t->evWanted, t->evOptions, &got)) {
    t->evGot = got;
    wakeTask(t, Wake::Ok);
    schedule();
  }
  unlockK();
  return OK;
}

STATUS eventReceive(UINT32 events, UINT8 options, _Vx_ticks_t timeout, UINT32* pEventsReceived) {
  if (t_isr) {
    errno = S_intLib_NOT_ISR_CALLABLE;
    return ERROR;
  }
  Tcb* self = t_self;
  if (!self) {
    errno = S_objLib_OBJ_UNAVAILABLE;
    return ERROR;
  }
  host::preemptPoint();
  // The caller's cell is written once the kernel lock is let go.
  UINT32 got = 0;
  STATUS st = OK;
  int err = 0;
  lockK();
  // A fetch only looks: it consumes nothing and ignores the events argument, so zero is accepted
  // here.
  if (options & EVENTS_FETCH) {
    got = self->pub.events;
  } else if (events == 0) {
    unlockK();
    errno = S_eventLib_ZERO_EVENTS;
    return ERROR;
  } else if (!satisfy(self, events, options, &got)) {
    if (timeout == NO_WAIT || !callerIsRunningTask()) {
      got = self->pub.events & events;
      st = ERROR;
      err = S_objLib_OBJ_UNAVAILABLE;
    } else {
      // Stored under the same lock as the failed test, so no eventSend can slip in between unseen.
      self->evWanted = events;
      self->evOptions = options;
      self->evGot = 0;
      if (pend(self, nullptr, nullptr, PendKind::Event, timeout) == Wake::Ok) {
        got = self->evGot;
      } else {
        // A failed wait still reports which wanted events are present, without consuming them.
        got = self->pub.events & events;
        st = ERROR;
        err = S_objLib_OBJ_TIMEOUT;
      }
    }
  }
  unlockK();
  if (pEventsReceived) *pEventsReceived = got;
  if (st != OK) errno = err;
  return st;
}

STATUS eventClear() {
  Tcb* self = t_self;
  // This refusal leaves errno unset, unlike those of eventReceive.
  if (!self || t_isr) return ERROR;
  host::preemptPoint();
  lockK();
  self->pub.events = 0;
  unlockK();
  return OK;
}
