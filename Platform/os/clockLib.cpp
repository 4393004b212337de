// The interrupt thread and the board's clocks: the system clock (tick),
// the auxiliary clock and the time-stamp counter, in real or virtual time.
#include "sysLib.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <sched.h>
#include <sys/prctl.h>

#include "kernelCore.h"
#include "kernelLib.h"
#include "tickLib.h"
#include "timeLibInternal.h"
#include "tscLib.h"

using namespace kern;

namespace {

KEvent s_isrEv;      // the interrupt thread waits here
KEvent s_isrDoneEv;  // raisers wait for their interrupt to run
pthread_t s_isrThread;
lowmem::Stack s_isrStack;
bool s_isrRunning = false;
bool s_isrStop = false;
uint64_t s_isrReqSeq = 0;
uint64_t s_isrServedSeq = 0;
uint64_t s_vTickReq = 0;   // virtual ticks asked for
uint64_t s_vTicksDone = 0; // of those, run in the last pass
std::atomic<uint64_t> s_clkIntCount{0};
std::atomic<uint64_t> s_lostCounts{0};
std::atomic<uint64_t> s_lateTicks{0};
// The time the host held talo4's tasks back, summed exactly (ns).
std::atomic<uint64_t> s_heldNs{0};
std::atomic<uint64_t> s_wakeLateNs{0};

// System clock.
int s_sysClkRate = 60;
bool s_sysClkEnabled = true;
FUNCPTR s_clkRoutine = nullptr;
_Vx_usr_arg_t s_clkArg = 0;
bool s_clkConnected = false;
int64_t s_nextTickNs = 0;
std::atomic<int64_t> s_lastTickNs{0};
std::atomic<int64_t> s_tickOffset{0};
// The last tick announced and when it was due (kernel lock).
uint64_t s_announcedTick = 0;
int64_t s_announcedNs = 0;

// Auxiliary clock.
int s_auxRate = 60;
// Read by the interrupt loops at each call: a routine may disable its clock.
std::atomic<bool> s_auxEnabled{false};
FUNCPTR s_auxRoutine = nullptr;
_Vx_usr_arg_t s_auxArg = 0;
int64_t s_nextAuxNs = 0;
uint64_t s_auxAcc = 0;

// Chips with timing.
constexpr int kMaxTickHooks = 64;
struct HookEntry {
  host::TickHook hook;
  void* arg;
};
HookEntry s_hooks[kMaxTickHooks];
int s_hookCount = 0;

// Below the host's interrupt threads (50), above most real-time work.
constexpr int kClockRtPriority = 40;

int64_t monoNs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

int64_t periodNs(int rate) { return 1000000000LL / (rate > 0 ? rate : 1); }

// The ticks more than a period behind after ns of lateness.
void lateTicksAdd(int64_t ns) {
  const int64_t p = periodNs(s_sysClkRate);
  if (ns > p) s_lateTicks.fetch_add(uint64_t((ns - 1) / p), std::memory_order_relaxed);
}

// Kernel lock held, real clock: the auxiliary clock's next interrupt after
// now, counted from the system clock's last tick, so that both clocks
// keep one grid: at a rate that divides the system clock's, every
// auxiliary interrupt comes in the pass of a tick, after its routines. A
// routine that reads the time then sees the tick's own, never one behind
// what tasks read between ticks.
int64_t auxNextDueNs(int64_t now) {
  const int64_t p = periodNs(s_auxRate);
  int64_t due = s_nextTickNs - periodNs(s_sysClkRate) + p;
  if (due <= now) due += ((now - due) / p + 1) * p;
  return due;
}

// One system clock interrupt: the connected routine announces the tick,
// then the chips see it.
void clockInterrupt() {
  uint64_t n = s_clkIntCount.fetch_add(1) + 1;
  if (s_sysClkEnabled) {
    if (s_clkConnected) {
      if (s_clkRoutine) s_clkRoutine(s_clkArg);
    } else {
      usrClock();
    }
  }
  for (int i = 0; i < s_hookCount; ++i) {
    HookEntry h = s_hooks[i];
    if (h.hook) h.hook(n, h.arg);
  }
  if (g_mode == host::ClockMode::Virtual && s_auxEnabled && s_auxRoutine) {
    // The auxiliary clock in virtual time: as many interrupts as its rate
    // gives for one system tick, spread by the remainder.
    s_auxAcc += static_cast<uint64_t>(s_auxRate);
    while (s_auxAcc >= static_cast<uint64_t>(s_sysClkRate) && s_auxEnabled) {
      s_auxAcc -= static_cast<uint64_t>(s_sysClkRate);
      if (s_auxRoutine) s_auxRoutine(s_auxArg);
    }
  }
}

// The clock thread wakes as close to its deadlines as the host can: the
// smallest timer slack, and a real-time policy where the host allows one
// (nothing depends on it: without it ticks are only later).
void punctual() {
  prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
  sched_param sp{};
  sp.sched_priority = kClockRtPriority;
  pthread_setschedparam(pthread_self(), SCHED_FIFO, &sp);
}

void* isrMain(void*) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGSEGV);
  sigaddset(&set, SIGBUS);
  sigaddset(&set, SIGILL);
  sigaddset(&set, SIGFPE);
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  host::threadNameSet("tClockIsr");
  punctual();
  lockK();
  for (;;) {
    if (s_isrStop) break;
    uint64_t ticks = 0;
    int aux = 0;
    bool batch = false;
    int64_t firstDeadline = 0;
    int64_t tickPeriod = periodNs(s_sysClkRate);
    if (g_mode == host::ClockMode::Real) {
      int64_t now = monoNs();
      bool gridMoved = false;
      if (s_sysClkEnabled) {
        firstDeadline = s_nextTickNs;
        while (now >= s_nextTickNs) {
          ++ticks;
          s_nextTickNs += tickPeriod;
          // The host stood still (debugger, overload): ticks are lost, as
          // on the board, rather than run in a burst.
          if (ticks >= 100) {
            // The last tick run stands for now, not for when it was due:
            // the time between goes to the time-stamp counter.
            const int64_t lostNs = now - (s_nextTickNs - tickPeriod);
            if (lostNs > 0) s_lostCounts.fetch_add(uint64_t(lostNs) * (kTimestampFreq / 1000000) / 1000);
            s_nextTickNs = now + tickPeriod;
            gridMoved = true;
            firstDeadline = now - int64_t(ticks - 1) * tickPeriod;
            break;
          }
        }
      } else {
        s_nextTickNs = now + periodNs(s_sysClkRate);
      }
      if (s_auxEnabled && s_auxRoutine) {
        while (now >= s_nextAuxNs) {
          ++aux;
          s_nextAuxNs += periodNs(s_auxRate);
          if (aux >= 100) {
            s_nextAuxNs = auxNextDueNs(now);
            break;
          }
        }
      } else {
        s_nextAuxNs = auxNextDueNs(now);
      }
      // The auxiliary clock's interrupts due meanwhile still run; the next
      // comes on the system clock's new grid.
      if (gridMoved) s_nextAuxNs = auxNextDueNs(now);
    } else if (s_vTickReq) {
      ticks = s_vTickReq;
      s_vTickReq = 0;
      batch = true;
    }
    uint64_t upto = s_isrReqSeq;
    if (ticks == 0 && aux == 0 && upto <= s_isrServedSeq) {
      if (g_mode == host::ClockMode::Real) {
        int64_t until = s_nextTickNs;
        if (s_auxEnabled && s_auxRoutine && s_nextAuxNs < until) until = s_nextAuxNs;
        timespec ts{static_cast<time_t>(until / 1000000000), static_cast<long>(until % 1000000000)};
        keventWait(&s_isrEv, &ts);
        // Of the ticks due since, those the host's late wake left more than
        // a period behind (a task's intLock holds the pass back after the
        // wake, so it does not count here).
        if (s_sysClkEnabled && until == s_nextTickNs) clockWokeLateNs(monoNs() - until);
      } else {
        keventWait(&s_isrEv);
      }
      continue;
    }
    unlockK();
    intLockRaw();
    t_isr = true;
    uint64_t done = 0;
    while (done < ticks) {
      // The time stamp restarts with the tick, under the interrupt lock, so
      // a reader holding intLock sees both move together.
      if (firstDeadline) s_lastTickNs.store(firstDeadline + int64_t(done) * tickPeriod);
      clockInterrupt();
      isrRunVectors();
      ++done;
      if (batch && done < ticks) {
        // Idle virtual ticks run in one pass; it ends at the first tick
        // that leaves a task ready to run.
        lockK();
        bool stop = highestReady() != nullptr || s_isrStop;
        unlockK();
        if (stop) break;
      }
    }
    for (int i = 0; i < aux && s_auxEnabled; ++i) {
      if (s_auxRoutine) s_auxRoutine(s_auxArg);
    }
    isrRunVectors();
    t_isr = false;
    intUnlockRaw(0);
    lockK();
    dispatch();
    if (batch) s_vTicksDone = done;
    if (upto > s_isrServedSeq) s_isrServedSeq = upto;
    keventSignal(&s_isrDoneEv);
  }
  unlockK();
  return nullptr;
}

}  // namespace

namespace kern {

void isrWakeLocked() { keventSignal(&s_isrEv); }

void clockStart() {
  int64_t now = monoNs();
  s_nextTickNs = now + periodNs(s_sysClkRate);
  s_lastTickNs.store(now);
  s_nextAuxNs = now + periodNs(s_auxRate);
  // Interrupt routines are firmware code: a low stack like any task.
  s_isrStack = lowmem::allocStack(512 * 1024);
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstack(&attr, s_isrStack.low,
                        static_cast<char*>(s_isrStack.top) - static_cast<char*>(s_isrStack.low));
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &old);
  if (pthread_create(&s_isrThread, &attr, isrMain, nullptr) == 0) s_isrRunning = true;
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  pthread_attr_destroy(&attr);
}

void clockShutdown() {
  if (!s_isrRunning) return;
  lockK();
  s_isrStop = true;
  keventSignal(&s_isrEv);
  // Nobody waits for interrupts any more.
  s_isrServedSeq = s_isrReqSeq;
  keventSignal(&s_isrDoneEv);
  unlockK();
  pthread_join(s_isrThread, nullptr);
  s_isrRunning = false;
}

uint64_t clockRequestVirtualTicks(uint64_t max) {
  if (!s_isrRunning || s_isrStop || max == 0) return max;
  s_vTickReq = max;
  s_vTicksDone = 0;
  uint64_t seq = ++s_isrReqSeq;
  keventSignal(&s_isrEv);
  while (s_isrServedSeq < seq && !s_isrStop) keventWait(&s_isrDoneEv);
  return s_vTicksDone ? s_vTicksDone : max;
}

uint64_t clockIntCount() { return s_clkIntCount.load(); }

uint64_t clockLostCounts() { return s_lostCounts.load(); }

void clockWokeLateNs(int64_t ns) {
  lateTicksAdd(ns);
  if (ns > 0) s_wakeLateNs.fetch_add(uint64_t(ns), std::memory_order_relaxed);
}

void clockHostLateNs(int64_t ns) {
  lateTicksAdd(ns);
  if (ns > 0) s_heldNs.fetch_add(uint64_t(ns), std::memory_order_relaxed);
}

int64_t clockTickDueNsLocked(uint64_t tick) {
  if (g_mode != host::ClockMode::Real || !s_sysClkEnabled || !s_announcedNs) return 0;
  return s_announcedNs + int64_t(tick - s_announcedTick) * periodNs(s_sysClkRate);
}

namespace {
// The interrupt thread's processor time (ns); -1 when not known.
int64_t isrCpuNs() {
  clockid_t c;
  timespec ts;
  if (!s_isrRunning || pthread_getcpuclockid(s_isrThread, &c) != 0 || clock_gettime(c, &ts) != 0) return -1;
  return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// A running task waiting for the interrupt thread's pass since t0: the
// time that thread ran is the routines' work, talo4's own; the rest, the
// host not running it, is the host's hold of the task.
struct IsrWait {
  int64_t monoNs;
  int64_t cpuNs;
};

IsrWait isrWaitBegin() {
  IsrWait w{monoNs(), -1};
  if (t_self && t_self->runSinceNs) w.cpuNs = isrCpuNs();
  return w;
}

void isrWaitEnd(const IsrWait& w) {
  const int64_t wall = monoNs() - w.monoNs;
  const int64_t c1 = w.cpuNs >= 0 ? isrCpuNs() : -1;
  runWaitAdd(t_self, c1 >= 0 ? std::min(wall, c1 - w.cpuNs) : wall);
}
}  // namespace

void isrSync() {
  if (!callerIsRunningTask() || t_intDepth > 0) return;
  lockK();
  uint64_t seq = s_isrReqSeq;
  const IsrWait w = isrWaitBegin();
  while (s_isrServedSeq < seq && !s_isrStop && s_isrRunning) keventWait(&s_isrDoneEv);
  isrWaitEnd(w);
  unlockK();
}

}  // namespace kern

namespace host {

void intSimRaise(int vector) {
  if (vector < 0 || vector >= 256) return;
  ensureStarted();
  lockK();
  kern::intPendingSetLocked(vector);
  uint64_t seq = ++s_isrReqSeq;
  keventSignal(&s_isrEv);
  // Raised by the running task (a register write to a chip): the routine
  // runs before the task goes on, as the interrupt would on the board.
  bool wait = callerIsRunningTask() && t_intDepth == 0;
  if (wait) {
    const kern::IsrWait w = kern::isrWaitBegin();
    while (s_isrServedSeq < seq && !s_isrStop && s_isrRunning) keventWait(&s_isrDoneEv);
    kern::isrWaitEnd(w);
  }
  unlockK();
  if (wait) preemptPoint();
}

int64_t clockTickDueNs() { return s_lastTickNs.load(); }

uint64_t clockHeldNs() {
  runLateFlush();
  return s_heldNs.load(std::memory_order_relaxed);
}

uint64_t clockWakeLateNs() { return s_wakeLateNs.load(std::memory_order_relaxed); }

uint64_t clockLateTicks() {
  // A time-critical caller's own hold so far counts in, so that a cycle
  // judging its own pass sees what the host took from it.
  runLateFlush();
  return s_lateTicks.load(std::memory_order_relaxed);
}

void tickHookAdd(TickHook hook, void* arg) {
  int k = intLockRaw();
  for (int i = 0; i <= s_hookCount && i < kMaxTickHooks; ++i) {
    if (i == s_hookCount || !s_hooks[i].hook) {
      s_hooks[i] = HookEntry{hook, arg};
      if (i == s_hookCount) ++s_hookCount;
      break;
    }
  }
  intUnlockRaw(k);
}

void tickHookRemove(TickHook hook, void* arg) {
  // Under the interrupt lock: when this returns the hook is not running
  // and never runs again.
  int k = intLockRaw();
  for (int i = 0; i < s_hookCount; ++i) {
    if (s_hooks[i].hook == hook && s_hooks[i].arg == arg) {
      s_hooks[i] = HookEntry{nullptr, nullptr};
      break;
    }
  }
  while (s_hookCount > 0 && !s_hooks[s_hookCount - 1].hook) --s_hookCount;
  intUnlockRaw(k);
}

}  // namespace host

// ---------------------------------------------------------------------
// Ticks

ULONG tickGet() {
  host::preemptPoint();
  return static_cast<ULONG>(static_cast<int64_t>(absTick()) + s_tickOffset.load());
}

UINT64 tick64Get() {
  host::preemptPoint();
  return static_cast<UINT64>(static_cast<int64_t>(absTick()) + s_tickOffset.load());
}

void tickSet(ULONG ticks) {
  lockK();
  s_tickOffset.store(static_cast<int64_t>(ticks) - static_cast<int64_t>(absTick()));
  unlockK();
}

void tickAnnounce() {
  lockK();
  tickAnnounceLocked();
  if (t_isr) {
    s_announcedTick = absTick();
    s_announcedNs = s_lastTickNs.load();
  }
  unlockK();
}

void usrClock() { tickAnnounce(); }

STATUS kernelTimeSlice(int ticks) {
  host::preemptPoint();
  lockK();
  timeSliceSet(ticks > 0 ? ticks : 0);
  unlockK();
  return OK;
}

const char* kernelVersion() { return "talo4 host kernel 1.0"; }

// ---------------------------------------------------------------------
// System clock

STATUS sysClkConnect(FUNCPTR routine, _Vx_usr_arg_t arg) {
  int k = intLockRaw();
  s_clkRoutine = routine;
  s_clkArg = arg;
  s_clkConnected = true;
  intUnlockRaw(k);
  return OK;
}

int sysClkRateGet() { return s_sysClkRate; }

STATUS sysClkRateSet(int ticksPerSecond) {
  if (ticksPerSecond < SYS_CLK_RATE_MIN || ticksPerSecond > SYS_CLK_RATE_MAX) return ERROR;
  ensureStarted();
  timeLibClockRateChanging(s_sysClkRate, ticksPerSecond);
  lockK();
  s_sysClkRate = ticksPerSecond;
  // The next tick comes one new period after the last one.
  s_nextTickNs = s_lastTickNs.load() + periodNs(ticksPerSecond);
  s_nextAuxNs = auxNextDueNs(monoNs());
  s_announcedNs = 0;  // known again at the next tick
  s_auxAcc = 0;
  isrWakeLocked();
  unlockK();
  // The time-stamp counter counts the ticks up to now at the old period
  // and the coming ones at the new: without a read in between it would
  // count every later tick at the old period.
  long long tsc = 0;
  pentiumTscGet64(&tsc);
  host::preemptPoint();
  return OK;
}

void sysClkEnable() {
  lockK();
  if (!s_sysClkEnabled) {
    s_sysClkEnabled = true;
    s_lastTickNs.store(monoNs());
    s_nextTickNs = s_lastTickNs.load() + periodNs(s_sysClkRate);
    s_nextAuxNs = auxNextDueNs(monoNs());
    s_announcedNs = 0;
    isrWakeLocked();
  }
  unlockK();
}

void sysClkDisable() {
  lockK();
  s_sysClkEnabled = false;
  unlockK();
}

// ---------------------------------------------------------------------
// Auxiliary clock

STATUS sysAuxClkConnect(FUNCPTR routine, _Vx_usr_arg_t arg) {
  int k = intLockRaw();
  s_auxRoutine = routine;
  s_auxArg = arg;
  intUnlockRaw(k);
  return OK;
}

STATUS sysAuxClkRateSet(int ticksPerSecond) {
  if (ticksPerSecond < AUX_CLK_RATE_MIN || ticksPerSecond > AUX_CLK_RATE_MAX) return ERROR;
  lockK();
  s_auxRate = ticksPerSecond;
  s_nextAuxNs = auxNextDueNs(monoNs());
  s_auxAcc = 0;
  isrWakeLocked();
  unlockK();
  return OK;
}

int sysAuxClkRateGet() { return s_auxRate; }

void sysAuxClkEnable() {
  lockK();
  if (!s_auxEnabled) {
    s_auxEnabled = true;
    s_auxAcc = 0;
    s_nextAuxNs = auxNextDueNs(monoNs());
    isrWakeLocked();
  }
  unlockK();
}

void sysAuxClkDisable() {
  lockK();
  s_auxEnabled = false;
  unlockK();
}

// ---------------------------------------------------------------------
// Time-stamp counter: restarts at every tick, so its period is one tick.

STATUS sysTimestampConnect(FUNCPTR, _Vx_usr_arg_t) { return ERROR; }
STATUS sysTimestampEnable() { return OK; }
STATUS sysTimestampDisable() { return OK; }
UINT32 sysTimestampFreq() { return kTimestampFreq; }
UINT32 sysTimestampPeriod() { return kTimestampFreq / static_cast<UINT32>(s_sysClkRate); }

UINT32 sysTimestamp() {
  host::preemptPoint();
  return host::timestampInTick();
}

uint32_t host::timestampInTick() {
  UINT32 period = sysTimestampPeriod();
  uint64_t c;
  if (g_mode == host::ClockMode::Virtual) {
    // Virtual time inside a tick is the share of layer calls used so far.
    c = uint64_t(g_vSub.load(std::memory_order_relaxed)) * period / kVirtualCallsPerTick;
  } else {
    int64_t d = monoNs() - s_lastTickNs.load();
    c = d > 0 ? uint64_t(d) * (kTimestampFreq / 1000) / 1000000 : 0;
  }
  // A late tick holds the counter at its end: time never runs backwards.
  if (c >= period) c = period - 1;
  return static_cast<UINT32>(c);
}

UINT32 sysTimestampLock() { return sysTimestamp(); }
