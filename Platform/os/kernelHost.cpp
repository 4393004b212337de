// Host side of the kernel: start and shutdown, preemption points, host
// waits, the virtual clock's stepping, IEC code areas and test tasks.
#include "kernelHost.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "kernelCore.h"
#include "sysLib.h"

using namespace kern;

namespace kern {

namespace {

pthread_mutex_t s_startLock = PTHREAD_MUTEX_INITIALIZER;
std::atomic<bool> s_shutdown{false};
// Readable once the kernel shuts down: wakes tasks in host input waits.
int s_shutdownFd = -1;

// Reaper: joins ended task threads, then frees their stacks and blocks.
pthread_mutex_t s_reapLock = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t s_reapCv = PTHREAD_COND_INITIALIZER;
Tcb* s_reapHead = nullptr;
std::atomic<int> s_liveThreads{0};
bool s_reaperRunning = false;

void* reaperMain(void*) {
  host::threadNameSet("tReaper");
  pthread_mutex_lock(&s_reapLock);
  for (;;) {
    while (!s_reapHead) pthread_cond_wait(&s_reapCv, &s_reapLock);
    Tcb* t = s_reapHead;
    s_reapHead = t->reapNext;
    pthread_mutex_unlock(&s_reapLock);
    pthread_join(t->thread, nullptr);
    lowmem::freeStack(t->stack);
    lowmem::freeStack(t->altStack);
    if (t->pub.name && t->pub.name != t->nameBuf)
      kobjFree(t->pub.name, std::strlen(t->pub.name) + 1);
    kobjFree(t, sizeof(Tcb));
    s_liveThreads.fetch_sub(1);
    pthread_mutex_lock(&s_reapLock);
  }
  return nullptr;
}

// IEC code areas, read lock-free by the preemption signal handler.
constexpr int kMaxIecAreas = 64;
std::atomic<uintptr_t> s_iecBegin[kMaxIecAreas];
std::atomic<uintptr_t> s_iecEnd[kMaxIecAreas];
std::atomic<int> s_iecCount{0};
pthread_mutex_t s_iecLock = PTHREAD_MUTEX_INITIALIZER;

// Virtual clock stepping.
pthread_cond_t s_idleCv;
pthread_cond_t s_driveCv = PTHREAD_COND_INITIALIZER;
bool s_driverBusy = false;  // one vclockAdvance at a time
constexpr long kBusyProbeNs = 2 * 1000 * 1000;

int64_t monoNs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Kernel lock held: until no task holds the processor (every ready task
// blocked or the tick's processor time used up). A task that makes no
// layer call for a while is asked where it stands: in IEC code it counts
// as busy until the next tick.
void waitTickDone() {
  while (g_running.load() != nullptr) {
    Tcb* r = g_running;
    uint64_t calls = r->layerCalls;
    timespec ts;
    int64_t until = monoNs() + kBusyProbeNs;
    ts.tv_sec = until / 1000000000;
    ts.tv_nsec = until % 1000000000;
    int rc = condWaitK(&s_idleCv, &ts);
    if (rc == ETIMEDOUT && g_running.load() == r && r->layerCalls == calls && iecAreasRegistered()) {
      g_vBusyCheck.store(true);
      poke(r);
    }
  }
}

}  // namespace

void notifyIdle() {
  if (g_driving.load()) pthread_cond_broadcast(&s_idleCv);
}

void poke(Tcb* t) {
  if (iecAreasRegistered() && t->threadStarted && !(t->pub.status & WIND_DEAD))
    pthread_kill(t->thread, sigPreempt());
}

bool iecAreasRegistered() { return s_iecCount.load(std::memory_order_relaxed) > 0; }

bool inIecArea(uintptr_t pc) {
  for (int i = 0; i < kMaxIecAreas; ++i) {
    uintptr_t b = s_iecBegin[i].load(std::memory_order_relaxed);
    if (b && pc >= b && pc < s_iecEnd[i].load(std::memory_order_relaxed)) return true;
  }
  return false;
}

void reaperStart() {
  if (s_reaperRunning) return;
  s_reaperRunning = true;
  pthread_t th;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  pthread_create(&th, &attr, reaperMain, nullptr);
  pthread_attr_destroy(&attr);
}

void reapLater(Tcb* t) {
  pthread_mutex_lock(&s_reapLock);
  t->reapNext = s_reapHead;
  s_reapHead = t;
  pthread_cond_signal(&s_reapCv);
  pthread_mutex_unlock(&s_reapLock);
}

void ensureStarted() {
  if (g_started.load(std::memory_order_acquire)) return;
  const char* c = std::getenv("TALO4_CLOCK");
  host::kernelStart(c && std::strcmp(c, "virtual") == 0 ? host::ClockMode::Virtual
                                                         : host::ClockMode::Real);
}

void threadCounted() { s_liveThreads.fetch_add(1); }

}  // namespace kern

namespace host {

void kernelStart(ClockMode mode) {
  pthread_mutex_lock(&s_startLock);
  if (!g_started.load()) {
    g_mode = mode;
    // The kernel lock lends its waiters' priority to its holder: a task
    // thread of the ordinary policy holding it must not keep the clock
    // thread or a real-time task waiting while the host runs others. No
    // other thread uses the lock before the kernel starts.
    pthread_mutexattr_t ma;
    pthread_mutexattr_init(&ma);
    if (pthread_mutexattr_setprotocol(&ma, PTHREAD_PRIO_INHERIT) == 0) pthread_mutex_init(&g_k, &ma);
    pthread_mutexattr_destroy(&ma);
    pthread_condattr_t ca;
    pthread_condattr_init(&ca);
    pthread_condattr_setclock(&ca, CLOCK_MONOTONIC);
    pthread_cond_init(&s_idleCv, &ca);
    pthread_condattr_destroy(&ca);
    signalsInstall();
    s_shutdownFd = eventfd(0, EFD_CLOEXEC);
    reaperStart();
    clockStart();
    g_started.store(true, std::memory_order_release);
  }
  pthread_mutex_unlock(&s_startLock);
}

bool kernelStarted() { return g_started.load(); }
ClockMode kernelClockMode() { return g_mode; }

void kernelShutdown() {
  if (!g_started.load() || s_shutdown.exchange(true)) return;
  clockShutdown();
  lockK();
  for (Tcb* t = g_allTasks; t;) {
    Tcb* next = t->allNext;
    if (t != t_self) killOther(t);
    t = next;
  }
  unlockK();
  if (s_shutdownFd >= 0) {
    uint64_t one = 1;
    ssize_t n = write(s_shutdownFd, &one, sizeof one);
    (void)n;
  }
  // Tasks blocked in the layer end at once; one inside a host call ends when
  // the call returns, so the wait is bounded.
  int self = (t_self && !(t_self->pub.status & WIND_DEAD)) ? 1 : 0;
  for (int i = 0; i < 2000 && s_liveThreads.load() > self; ++i) {
    timespec ts{0, 1000 * 1000};
    nanosleep(&ts, nullptr);
  }
}

void preemptPoint() {
  Tcb* self = t_self;
  // Inside the scheduler (a task switch hook) nothing may switch.
  if (!self || t_isr || t_holdsK || g_running.load(std::memory_order_relaxed) != self) return;
  ++self->layerCalls;
  bool exhausted = false;
  if (g_mode == ClockMode::Virtual) {
    // Each layer call uses a share of the tick's processor time; between
    // steps of the clock the share only feeds the time stamp.
    uint32_t v = g_vSub.load(std::memory_order_relaxed);
    if (g_driving.load(std::memory_order_relaxed)) {
      if (v < kVirtualCallsPerTick) g_vSub.store(++v, std::memory_order_relaxed);
      exhausted = v >= kVirtualCallsPerTick;
    } else if (v + 1 < kVirtualCallsPerTick) {
      g_vSub.store(v + 1, std::memory_order_relaxed);
    }
  }
  bool resched = g_reschedReq.load(std::memory_order_acquire);
  // With interrupts locked the tick stays pending until intUnlock, which
  // comes here again.
  if (!resched && (!exhausted || t_intDepth > 0)) return;
  lockK();
  if (g_running == self) {
    if (exhausted && t_intDepth == 0 && g_driving.load() && g_vSub.load() >= kVirtualCallsPerTick)
      g_vHalt = true;
    dispatch();
    waitCpu(self);
  }
  unlockK();
}

void hostWaitBegin() {
  Tcb* self = t_self;
  if (!self || t_isr) return;
  lockK();
  if (self->hostWaitDepth++ == 0) {
    self->savedIntDepth = intMutexReleaseForTask();
    saveCallerRegs(self, __builtin_frame_address(0), __builtin_return_address(0),
                   __builtin_frame_address(0));
    bool mine = g_running == self;
    setStatus(self, WIND_HOSTWAIT);
    if (mine) dispatch();
  }
  unlockK();
}

void hostWaitEnd() {
  Tcb* self = t_self;
  if (!self || t_isr) return;
  lockK();
  if (self->hostWaitDepth > 0 && --self->hostWaitDepth == 0) {
    if (self->dying) exitSelfLocked(self);
    clearStatus(self, WIND_HOSTWAIT);
    dispatch();
    waitCpu(self);
    int depth = self->savedIntDepth;
    self->savedIntDepth = 0;
    if (depth) {
      unlockK();
      intMutexAcquireForTask(depth);
      lockK();
    }
  }
  unlockK();
}

bool hostInputReady(int fd) {
  pollfd p[2] = {{fd, POLLIN, 0}, {s_shutdownFd, POLLIN, 0}};
  for (;;) {
    if (s_shutdown.load()) return false;
    int n = poll(p, s_shutdownFd >= 0 ? 2 : 1, -1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return true;  // the caller's own call reports what is wrong
    if (p[1].revents & POLLIN) return false;
    if (p[0].revents) return true;
  }
}

void vclockAdvance(uint64_t ticks) {
  if (g_mode != ClockMode::Virtual || t_isr) return;
  Tcb* self = t_self;
  if (self && self->hostWaitDepth > 0) self = nullptr;
  lockK();
  int depth = 0;
  if (self) {
    // The stepping task stands aside: the others use the ticks.
    depth = intMutexReleaseForTask();
    saveCallerRegs(self, __builtin_frame_address(0), __builtin_return_address(0),
                   __builtin_frame_address(0));
    bool mine = g_running == self;
    setStatus(self, kStatusDrive);
    if (mine) dispatch();
  }
  while (s_driverBusy) condWaitK(&s_driveCv);
  s_driverBusy = true;
  g_driving.store(true);
  // The rest of the current tick first.
  if (g_vSub.load() >= kVirtualCallsPerTick) g_vSub.store(kVirtualCallsPerTick - 1);
  waitTickDone();
  for (uint64_t left = ticks; left > 0 && !s_shutdown.load();) {
    g_vHalt = true;
    left -= clockRequestVirtualTicks(left);
    g_vSub.store(0);
    g_vHalt = false;
    g_vBusyCheck.store(false);
    dispatch();
    waitTickDone();
  }
  g_driving.store(false);
  g_vHalt = false;
  g_vBusyCheck.store(false);
  if (g_vSub.load() >= kVirtualCallsPerTick) g_vSub.store(kVirtualCallsPerTick - 1);
  s_driverBusy = false;
  pthread_cond_broadcast(&s_driveCv);
  if (self) {
    clearStatus(self, kStatusDrive);
    dispatch();
    waitCpu(self);
    if (depth) {
      unlockK();
      intMutexAcquireForTask(depth);
      lockK();
    }
  } else {
    dispatch();
  }
  unlockK();
}

void* faultRecoverySet(void* pSigJmpBuf) {
  if (t_isr) {
    void* pPrev = t_isrFaultJmp;
    t_isrFaultJmp = static_cast<sigjmp_buf*>(pSigJmpBuf);
    return pPrev;
  }
  Tcb* self = t_self;
  if (self == nullptr) return nullptr;
  void* pPrev = self->faultJmp;
  self->faultJmp = static_cast<sigjmp_buf*>(pSigJmpBuf);
  return pPrev;
}

int faultLastVector() {
  if (t_isr) return t_isrFaultVector;
  Tcb* self = t_self;
  return self != nullptr ? static_cast<int>(self->pub.excInfo.vecNum) : -1;
}

void iecCodeAreaRegister(const void* begin, size_t bytes) {
  auto b = reinterpret_cast<uintptr_t>(begin);
  pthread_mutex_lock(&s_iecLock);
  for (int i = 0; i < kMaxIecAreas; ++i) {
    if (s_iecBegin[i].load() == 0) {
      s_iecEnd[i].store(b + bytes);
      s_iecBegin[i].store(b);
      s_iecCount.fetch_add(1);
      break;
    }
  }
  pthread_mutex_unlock(&s_iecLock);
}

void iecCodeAreaUnregister(const void* begin) {
  auto b = reinterpret_cast<uintptr_t>(begin);
  pthread_mutex_lock(&s_iecLock);
  for (int i = 0; i < kMaxIecAreas; ++i) {
    if (s_iecBegin[i].load() == b && b) {
      s_iecBegin[i].store(0);
      s_iecEnd[i].store(0);
      s_iecCount.fetch_sub(1);
      break;
    }
  }
  pthread_mutex_unlock(&s_iecLock);
}

namespace {

struct RunCtx {
  void (*fn)(void*);
  void* arg;
  bool done;
};
pthread_mutex_t s_runLock = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t s_runCv = PTHREAD_COND_INITIALIZER;

int runEntry(_Vx_usr_arg_t a) {
  auto* c = reinterpret_cast<RunCtx*>(a);
  c->fn(c->arg);
  return 0;
}

void runEnded(void* p, bool) {
  auto* c = static_cast<RunCtx*>(p);
  pthread_mutex_lock(&s_runLock);
  c->done = true;
  pthread_cond_broadcast(&s_runCv);
  pthread_mutex_unlock(&s_runLock);
}

}  // namespace

void runInTask(void (*fn)(void*), void* arg, int priority, size_t stackBytes) {
  ensureStarted();
  RunCtx c{fn, arg, false};
  TASK_ID tid = taskCreate("tRunInTask", priority, VX_FP_TASK, stackBytes,
                           reinterpret_cast<FUNCPTR>(runEntry),
                           reinterpret_cast<_Vx_usr_arg_t>(&c));
  if (tid == TASK_ID_ERROR) std::abort();
  lockK();
  Tcb* t = tcbFromId(tid);
  t->onEnd = runEnded;
  t->onEndArg = &c;
  unlockK();
  hostWaitBegin();
  taskActivate(tid);
  pthread_mutex_lock(&s_runLock);
  while (!c.done) pthread_cond_wait(&s_runCv, &s_runLock);
  pthread_mutex_unlock(&s_runLock);
  hostWaitEnd();
}

void threadNameSet(const char* pcName) {
  if (pcName == nullptr) return;
  char ac[16];
  std::strncpy(ac, pcName, sizeof ac - 1);
  ac[sizeof ac - 1] = '\0';
  pthread_setname_np(pthread_self(), ac);
}

}  // namespace host
