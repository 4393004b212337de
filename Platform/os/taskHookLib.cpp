// Task create, delete and switch hooks.
#include "taskHookLib.h"

#include <cerrno>

#include "kernelCore.h"

using namespace kern;

namespace {

// Packed in the order added; guarded by the kernel lock.
struct HookTable {
  FUNCPTR hook[VX_MAX_TASK_SWITCH_RTNS];
  int count;
};
HookTable s_create;
HookTable s_delete;
HookTable s_switch;
// The task the switch hooks last saw enter.
Tcb* s_switchCur = nullptr;

STATUS hookAdd(HookTable& t, FUNCPTR hook) {
  host::preemptPoint();
  if (!hook) {
    errno = S_taskLib_ILLEGAL_OPERATION;
    return ERROR;
  }
  lockK();
  if (t.count == VX_MAX_TASK_SWITCH_RTNS) {
    unlockK();
    errno = S_taskLib_TASK_HOOK_TABLE_FULL;
    return ERROR;
  }
  t.hook[t.count++] = hook;
  unlockK();
  return OK;
}

STATUS hookDelete(HookTable& t, FUNCPTR hook) {
  host::preemptPoint();
  lockK();
  for (int i = 0; i < t.count; ++i) {
    if (t.hook[i] != hook) continue;
    for (int j = i + 1; j < t.count; ++j) t.hook[j - 1] = t.hook[j];
    t.hook[--t.count] = nullptr;
    unlockK();
    return OK;
  }
  unlockK();
  errno = S_taskLib_TASK_HOOK_NOT_FOUND;
  return ERROR;
}

// Copied under the lock: create and delete hooks run outside it.
HookTable snapshot(const HookTable& t) {
  lockK();
  HookTable c = t;
  unlockK();
  return c;
}

}  // namespace

namespace kern {

bool switchHooksRun(Tcb* entering) {
  Tcb* leaving = s_switchCur;
  if (entering == leaving) return false;
  s_switchCur = entering;
  for (int i = 0; i < s_switch.count; ++i)
    s_switch.hook[i](leaving ? &leaving->pub : nullptr, &entering->pub);
  return s_switch.count > 0;
}

void switchHooksForget(Tcb* t) {
  if (s_switchCur == t) s_switchCur = nullptr;
}

void createHooksRun(Tcb* t) {
  HookTable c = snapshot(s_create);
  for (int i = 0; i < c.count; ++i) c.hook[i](&t->pub);
}

void deleteHooksRun(Tcb* t) {
  lockK();
  bool done = t->deleteHooksDone;
  t->deleteHooksDone = true;
  HookTable c = s_delete;
  unlockK();
  if (done) return;
  // The newest first, so each hook still finds what older ones set up.
  for (int i = c.count - 1; i >= 0; --i) c.hook[i](&t->pub);
}

}  // namespace kern

STATUS taskCreateHookAdd(FUNCPTR createHook) { return hookAdd(s_create, createHook); }
STATUS taskCreateHookDelete(FUNCPTR createHook) { return hookDelete(s_create, createHook); }
STATUS taskDeleteHookAdd(FUNCPTR deleteHook) { return hookAdd(s_delete, deleteHook); }
STATUS taskDeleteHookDelete(FUNCPTR deleteHook) { return hookDelete(s_delete, deleteHook); }
STATUS taskSwitchHookAdd(FUNCPTR switchHook) { return hookAdd(s_switch, switchHook); }
STATUS taskSwitchHookDelete(FUNCPTR switchHook) { return hookDelete(s_switch, switchHook); }
