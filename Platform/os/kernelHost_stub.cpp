// Temporary: no scheduler yet.
#include "kernelHost.h"
namespace host {
static bool s_started;
static ClockMode s_mode;
void kernelStart(ClockMode m) { s_started = true; s_mode = m; }
bool kernelStarted() { return s_started; }
ClockMode kernelClockMode() { return s_mode; }
void kernelShutdown() {}
// Calls fn directly on the caller's own thread, so priority and stack size have no effect and the
// return means that fn has ended.
void runInTask(void (*fn)(void*), void* arg, int, size_t) { fn(arg); }
void preemptPoint() {}
void hostWaitBegin() {}
void hostWaitEnd() {}
// Time stays where it is; no tick hook runs.
void vclockAdvance(uint64_t) {}
void intSimRaise(int) {}
void tickHookAdd(TickHook, void*) {}
void tickHookRemove(TickHook, void*) {}
void iecCodeAreaRegister(const void*, size_t) {}
void iecCodeAreaUnregister(const void*) {}
}  // namespace host
