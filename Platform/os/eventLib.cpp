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
  bool ok = (options & EVENTS_WAIT_ANY) ? (reg & wanted) != 0 : (reg & wanted) == wanted;
  if (!ok) return false;
  if (options & EVENTS_RETURN_ALL) {
    *got = reg;
    t->pub.events = 0;
  } else {
    *got = reg & wanted;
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
  lockK();
  if (options & EVENTS_FETCH) {
    if (pEventsReceived) *pEventsReceived = self->pub.events;
    unlockK();
    return OK;
  }
  if (events == 0) {
    unlockK();
    errno = S_eventLib_ZERO_EVENTS;
    return ERROR;
  }
  UINT32 got = 0;
  if (satisfy(self, events, options, &got)) {
    unlockK();
    if (pEventsReceived) *pEventsReceived = got;
    return OK;
  }
  if (timeout == NO_WAIT || !callerIsRunningTask()) {
    if (pEventsReceived) *pEventsReceived = self->pub.events & events;
    unlockK();
    errno = S_objLib_OBJ_UNAVAILABLE;
    return ERROR;
  }
  self->evWanted = events;
  self->evOptions = options;
  self->evGot = 0;
  Wake w = pend(self, nullptr, nullptr, PendKind::Event, timeout);
  if (w == Wake::Ok) {
    got = self->evGot;
    unlockK();
    if (pEventsReceived) *pEventsReceived = got;
    return OK;
  }
  if (pEventsReceived) *pEventsReceived = self->pub.events & events;
  unlockK();
  errno = S_objLib_OBJ_TIMEOUT;
  return ERROR;
}

STATUS eventClear() {
  Tcb* self = t_self;
  if (!self || t_isr) return ERROR;
  host::preemptPoint();
  lockK();
  self->pub.events = 0;
  unlockK();
  return OK;
}
