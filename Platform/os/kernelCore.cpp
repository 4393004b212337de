// The scheduler: ready queues over 256 priorities, the processor token,
// pending and time-outs, priority inheritance and the end of tasks.
#include "kernelCore.h"
#include "semLib.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace kern {

pthread_mutex_t g_k = PTHREAD_MUTEX_INITIALIZER;
std::atomic<Tcb*> g_running{nullptr};
std::atomic<bool> g_reschedReq{false};
host::ClockMode g_mode = host::ClockMode::Real;
std::atomic<bool> g_started{false};
Tcb* g_allTasks = nullptr;

std::atomic<uint32_t> g_vSub{0};
bool g_vHalt = false;
std::atomic<bool> g_driving{false};
std::atomic<bool> g_vBusyCheck{false};

thread_local Tcb* t_self = nullptr;
thread_local bool t_isr = false;
thread_local sigjmp_buf* t_isrFaultJmp = nullptr;
thread_local int t_isrFaultVector = -1;
thread_local int t_intDepth = 0;
thread_local bool t_holdsK = false;
thread_local KEvent* t_wakes[kWakesDeferred];
thread_local int t_wakeCount = 0;

// ---------------------------------------------------------------------
// Sleeping with the kernel lock let go

namespace {

void futexWakeAll(std::atomic<uint32_t>* w) {
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(w), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

}  // namespace

void keventSignal(KEvent* e) {
  e->word.fetch_add(1, std::memory_order_release);
  if (e->sleepers.load(std::memory_order_relaxed) == 0) return;
  for (int i = 0; i < t_wakeCount; ++i)
    if (t_wakes[i] == e) return;
  if (t_wakeCount < kWakesDeferred)
    t_wakes[t_wakeCount++] = e;
  else
    futexWakeAll(&e->word);
}

// A thread of the real-time policy woken by an ordinary one is woken at
// once, with the kernel lock held: the host runs it where the waker runs,
// and it would keep the waker off that processor while it looks for the
// processor the waker is to hand back (measured: a ping-pong of such a
// pair then sleeps at every turn). Waiting for the lock lends the waker
// its priority until it lets go.
void cpuWake(Tcb* t) {
  Tcb* self = t_self;
  if (!t_isr && self && t->rtPriority > self->rtPriority && t->cpuEv.sleepers.load(std::memory_order_relaxed)) {
    t->cpuEv.word.fetch_add(1, std::memory_order_release);
    futexWakeAll(&t->cpuEv.word);
    return;
  }
  keventSignal(&t->cpuEv);
}

// A task's event stays in the slab after the end of the task: a wake that
// comes late finds no sleeper or a new task's word, which only looks again.
void wakesFlush() {
  while (t_wakeCount > 0) futexWakeAll(&t_wakes[--t_wakeCount]->word);
}

uint32_t keventArm(KEvent* e) {
  e->sleepers.fetch_add(1, std::memory_order_relaxed);
  return e->word.load(std::memory_order_acquire);
}

bool keventSleep(KEvent* e, uint32_t seen, const timespec* until) {
  long rc = syscall(SYS_futex, reinterpret_cast<uint32_t*>(&e->word), FUTEX_WAIT_BITSET_PRIVATE, seen, until,
                    nullptr, FUTEX_BITSET_MATCH_ANY);
  const bool timedOut = rc != 0 && errno == ETIMEDOUT;
  e->sleepers.fetch_sub(1, std::memory_order_relaxed);
  return !timedOut;
}

bool keventWait(KEvent* e, const timespec* until) {
  const uint32_t seen = keventArm(e);
  unlockK();
  const bool woken = keventSleep(e, seen, until);
  lockK();
  return woken;
}

int condWaitK(pthread_cond_t* cv, const timespec* until) {
  if (t_wakeCount) {
    unlockK();
    lockK();
    return 0;
  }
  return until ? pthread_cond_timedwait(cv, &g_k, until) : pthread_cond_wait(cv, &g_k);
}

// ---------------------------------------------------------------------
// Control block slab

namespace {

pthread_mutex_t s_slabLock = PTHREAD_MUTEX_INITIALIZER;
constexpr size_t kSlabGrain = 64;
constexpr size_t kSlabMax = 4096;
constexpr size_t kSlabChunk = 256 * 1024;

struct FreeBlock {
  FreeBlock* next;
};
// FIFO free lists: a freed block is reused as late as possible, so an id
// kept after deletion stays invalid for long.
FreeBlock* s_freeHead[kSlabMax / kSlabGrain + 1];
FreeBlock* s_freeTail[kSlabMax / kSlabGrain + 1];
char* s_chunkNext = nullptr;
size_t s_chunkLeft = 0;
// Chunks handed out, so an id is read only where a control block can be.
constexpr size_t kMaxChunks = 2048;
void* s_chunks[kMaxChunks];
// Chunks are only ever added: an id check reads them without the lock.
std::atomic<size_t> s_chunkCount{0};

}  // namespace

void* kobjAlloc(size_t bytes) {
  if (bytes == 0) bytes = 1;
  if (bytes > kSlabMax) {
    void* p = lowmem::allocPages((bytes + 4095) & ~size_t(4095));
    return p;
  }
  size_t cls = (bytes + kSlabGrain - 1) / kSlabGrain;
  size_t sz = cls * kSlabGrain;
  pthread_mutex_lock(&s_slabLock);
  void* p = nullptr;
  if (FreeBlock* f = s_freeHead[cls]) {
    s_freeHead[cls] = f->next;
    if (!s_freeHead[cls]) s_freeTail[cls] = nullptr;
    p = f;
  } else {
    if (s_chunkLeft < sz && s_chunkCount < kMaxChunks) {
      s_chunkNext = static_cast<char*>(lowmem::allocPages(kSlabChunk));
      s_chunkLeft = s_chunkNext ? kSlabChunk : 0;
      if (s_chunkNext) {
        size_t n = s_chunkCount.load(std::memory_order_relaxed);
        s_chunks[n] = s_chunkNext;
        s_chunkCount.store(n + 1, std::memory_order_release);
      }
    }
    if (s_chunkLeft >= sz) {
      p = s_chunkNext;
      s_chunkNext += sz;
      s_chunkLeft -= sz;
    }
  }
  pthread_mutex_unlock(&s_slabLock);
  if (p) std::memset(p, 0, sz);
  return p;
}

void kobjFree(void* p, size_t bytes) {
  if (!p) return;
  if (bytes == 0) bytes = 1;
  if (bytes > kSlabMax) {
    lowmem::freePages(p, (bytes + 4095) & ~size_t(4095));
    return;
  }
  size_t cls = (bytes + kSlabGrain - 1) / kSlabGrain;
  // Cleared whole: a stale id then finds no magic.
  std::memset(p, 0, cls * kSlabGrain);
  auto* f = static_cast<FreeBlock*>(p);
  pthread_mutex_lock(&s_slabLock);
  if (s_freeTail[cls])
    s_freeTail[cls]->next = f;
  else
    s_freeHead[cls] = f;
  s_freeTail[cls] = f;
  pthread_mutex_unlock(&s_slabLock);
}

bool kobjContains(const void* p) {
  uintptr_t a = reinterpret_cast<uintptr_t>(p);
  const size_t n = s_chunkCount.load(std::memory_order_acquire);
  for (size_t i = 0; i < n; ++i) {
    uintptr_t b = reinterpret_cast<uintptr_t>(s_chunks[i]);
    if (a >= b && a < b + kSlabChunk) return true;
  }
  return false;
}

// ---------------------------------------------------------------------
// Ready queues

namespace {

Tcb* s_rqHead[kPriorities];
Tcb* s_rqTail[kPriorities];
uint64_t s_rqBits[kPriorities / 64];

void rqMark(int p) { s_rqBits[p >> 6] |= uint64_t(1) << (p & 63); }
void rqUnmark(int p) { s_rqBits[p >> 6] &= ~(uint64_t(1) << (p & 63)); }

}  // namespace

void readyInsert(Tcb* t) {
  if (t->inReady) return;
  int p = t->pub.priority;
  t->readyNext = nullptr;
  t->readyPrev = s_rqTail[p];
  if (s_rqTail[p])
    s_rqTail[p]->readyNext = t;
  else
    s_rqHead[p] = t;
  s_rqTail[p] = t;
  rqMark(p);
  t->inReady = true;
}

void readyRemove(Tcb* t) {
  if (!t->inReady) return;
  int p = t->pub.priority;
  if (t->readyPrev)
    t->readyPrev->readyNext = t->readyNext;
  else
    s_rqHead[p] = t->readyNext;
  if (t->readyNext)
    t->readyNext->readyPrev = t->readyPrev;
  else
    s_rqTail[p] = t->readyPrev;
  if (!s_rqHead[p]) rqUnmark(p);
  t->readyPrev = t->readyNext = nullptr;
  t->inReady = false;
}

void readyMoveToTail(Tcb* t) {
  if (!t->inReady) return;
  readyRemove(t);
  readyInsert(t);
}

Tcb* highestReady() {
  for (int w = 0; w < kPriorities / 64; ++w) {
    if (s_rqBits[w]) return s_rqHead[w * 64 + __builtin_ctzll(s_rqBits[w])];
  }
  return nullptr;
}

bool otherReadyAtPriority(const Tcb* t) {
  Tcb* h = s_rqHead[t->pub.priority];
  return h && (h != t || t->readyNext);
}

void setStatus(Tcb* t, int bits) {
  t->pub.status |= bits;
  if (t->inReady) readyRemove(t);
}

void clearStatus(Tcb* t, int bits) {
  t->pub.status &= ~bits;
  if (t->pub.status == 0 && !t->dying) readyInsert(t);
}

// ---------------------------------------------------------------------
// The processor

void notifyIdle();

namespace {
constexpr long kHandOverSpinNs = 20000;
// How long a thread handed the processor tries the kernel lock before it
// waits for it: the hander lets go within a few hundred nanoseconds.
constexpr long kLockLookNs = 5000;
// How long a task awake at its tick's due time looks for the processor:
// the clock thread's pass is usually much shorter.
constexpr long kDueSpinNs = 200000;
// The host wakes a sleeping thread some tens of microseconds late: a task
// waiting for a tick wakes this much before the tick is due and looks for
// the processor from there. It still runs only once the tick readied it.
// On a busy host, where wakes come later, it wakes twice its usual delay
// early, up to the most.
constexpr long kDueLeadNs = 30000;
constexpr long kDueLeadMaxNs = 150000;
// Only tasks of the time-critical band wake early for their tick: the
// scheduler's tick, the IEC and motion tasks. Background loops polling
// every few ticks (the main loop, communication control, idle
// measurements) sleep until the clock's pass hands them the processor;
// their spinning would be most of an idle controller's load.
constexpr int kDueSpinPriorityBelow = 100;
// The same band runs on threads of the host's real-time policy, where the
// host allows it, so that a loaded host wakes them as promptly as the clock
// thread: below the clock thread's priority, so that their spins for the
// processor never hold off a tick; higher task priorities a little higher.
constexpr int kTaskRtPriorityTop = 39;
constexpr int kTaskRtPrioritySteps = 10;
// Cleared once the host refuses the policy: no further tries.
std::atomic<bool> s_rtAllowed{true};
// A locked task whose tick of virtual time ran out: it gets the processor
// back first, before any task it locked out.
Tcb* s_lockedHalted = nullptr;
// The task that held the processor last: time slices count for it also
// when its tick of virtual time ran out before the tick came.
Tcb* s_lastRan = nullptr;
}  // namespace

namespace {
// The task that should hold the processor next.
Tcb* choose(Tcb* cur) {
  Tcb* h = nullptr;
  if (!g_vHalt) {
    h = highestReady();
    // A locked task keeps the processor while it is ready.
    Tcb* locked = cur ? cur : s_lockedHalted;
    if (locked && locked->pub.status == 0 && locked->pub.lockCnt > 0 && !locked->dying) h = locked;
  }
  // So does one holding intLock: on the board nothing that an interrupt
  // would ready comes in before intUnlock, and the tasks it readied itself
  // run there. Only blocking lets others run.
  if (cur && callerIsRunningTask() && t_intDepth > 0 && cur->pub.status == 0 && !cur->dying) h = cur;
  return h;
}

// The running task's own thread, giving the processor away: its thread
// goes back to its own policy.
void rtLendEnd(Tcb* cur) {
  sched_param sp{};
  sp.sched_priority = cur->rtPriority;
  pthread_setschedparam(cur->thread, cur->rtPriority ? SCHED_FIFO : SCHED_OTHER, &sp);
  cur->rtLent = 0;
}

// Kernel lock held, outside the processor (the clock's pass, an interrupt
// routine's thread, a host thread): h, time-critical, was readied while
// cur holds the processor, which only cur's thread can give away at its
// next preemption point. h's thread is woken now, so that it looks for the
// processor while cur gets there: the hand-over then needs no second
// wake-up. An ordinary thread of cur borrows h's real-time priority
// meanwhile, so that a loaded host does not keep it, and with it h,
// waiting; a real-time one already runs before the host's other work.
void handOverNear(Tcb* cur, Tcb* h) {
  if (!h->handOverNear) {
    h->handOverNear = true;
    keventSignal(&h->cpuEv);
  }
  if (g_mode == host::ClockMode::Real && cur->rtPriority == 0 && h->rtPriority > cur->rtLent &&
      cur->threadStarted && s_rtAllowed.load(std::memory_order_relaxed)) {
    sched_param sp{};
    sp.sched_priority = h->rtPriority;
    if (pthread_setschedparam(cur->thread, SCHED_FIFO, &sp) == 0) cur->rtLent = h->rtPriority;
  }
}

// The switch hooks see h enter; a give in a hook may ready a task that
// comes before h, which then enters in turn.
Tcb* switchTo(Tcb* cur, Tcb* h) {
  for (int i = 0; h && i < 8 && switchHooksRun(h); ++i) {
    Tcb* next = choose(cur);
    if (next == h || !next) break;
    h = next;
  }
  return h;
}
}  // namespace

namespace {
// Real clock: how long the host kept a time-critical task from the
// processor. A lower task asked to hand it over whose thread the host did
// not run meanwhile (its processor time did not grow), or the thread of a
// task handed the processor that the host woke late: talo4 could not be in
// time then. Kernel lock.
Tcb* s_heldBy = nullptr;
int64_t s_heldSinceNs = 0;
int64_t s_heldCpuNs = -1;
Tcb* s_handedTo = nullptr;
int64_t s_handedNs = 0;
int64_t s_longestOwnHoldNs = 0;
std::atomic<uint64_t> s_ownHoldSumNs{0};
char s_lastOwnHolder[32] = "";
char s_longestOwnHolder[32] = "";

int64_t nowNs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

int64_t threadCpuNs(const Tcb* t) {
  clockid_t c;
  timespec ts;
  if (!t->threadStarted || pthread_getcpuclockid(t->thread, &c) != 0 || clock_gettime(c, &ts) != 0) return -1;
  return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

void hostHoldAsked(Tcb* cur, Tcb* h) {
  if (g_mode != host::ClockMode::Real || s_heldBy || !h || h->pub.priority >= kDueSpinPriorityBelow) return;
  s_heldBy = cur;
  s_heldSinceNs = nowNs();
  s_heldCpuNs = threadCpuNs(cur);
}

void hostHoldEnded(Tcb* cur, Tcb* h) {
  if (g_mode != host::ClockMode::Real) return;
  const int64_t now = nowNs();
  if (s_heldBy && s_heldBy == cur && s_heldCpuNs >= 0) {
    const int64_t cpu = threadCpuNs(cur);
    if (cpu >= 0) {
      clockHostLateNs((now - s_heldSinceNs) - (cpu - s_heldCpuNs));
      // What the holder computed meanwhile: talo4's own, held up to its
      // next layer call. The longest such hold is kept with its holder.
      const int64_t own = cpu - s_heldCpuNs;
      if (own > 0) s_ownHoldSumNs.fetch_add(uint64_t(own), std::memory_order_relaxed);
      if (own >= 200000) std::snprintf(s_lastOwnHolder, sizeof s_lastOwnHolder, "%s", cur->nameBuf);
      if (own > s_longestOwnHoldNs) {
        s_longestOwnHoldNs = own;
        std::snprintf(s_longestOwnHolder, sizeof s_longestOwnHolder, "%s", cur->nameBuf);
      }
    }
  }
  s_heldBy = nullptr;
  s_handedTo = h && h->pub.priority < kDueSpinPriorityBelow ? h : nullptr;
  s_handedNs = now;
}

void hostHandedTaken(Tcb* self) {
  if (s_handedTo != self) return;
  s_handedTo = nullptr;
  clockHostLateNs(nowNs() - s_handedNs);
}

int64_t selfCpuNs() {
  timespec ts;
  if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts) != 0) return -1;
  return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// A time-critical task's own thread, taking the processor and giving it
// up: the time between that its thread did not run (the host ran other
// work on its processor, a virtual machine's processor stood still) is
// the host's lateness, as for a lower holder the host did not run. What
// the thread computes, page faults among it, stays talo4's own. A hold
// shorter than kShortRunNs is not measured: the host can have taken no
// more of it, and a hand-over then reads its thread's processor time (a
// host call) once, not twice.
constexpr int64_t kShortRunNs = 20000;

void hostRunBegin(Tcb* self) {
  if (g_mode != host::ClockMode::Real || self->pub.priority >= kDueSpinPriorityBelow) return;
  self->runSinceCpuNs = selfCpuNs();
  self->runSinceNs = self->runSinceCpuNs >= 0 ? nowNs() : 0;
  self->runWaitNs = 0;
}

void hostRunEnd(Tcb* self) {
  if (!self->runSinceNs) return;
  const int64_t now = nowNs();
  if (now - self->runSinceNs >= kShortRunNs) {
    const int64_t cpu = selfCpuNs();
    if (cpu >= 0) clockHostLateNs((now - self->runSinceNs) - (cpu - self->runSinceCpuNs) - self->runWaitNs);
  }
  self->runSinceNs = 0;
}
}  // namespace

void runWaitAdd(Tcb* self, int64_t ns) {
  if (self && self->runSinceNs) self->runWaitNs += ns;
}

void runLateFlush() {
  Tcb* self = t_self;
  if (!self || t_isr || !self->runSinceNs || g_running.load(std::memory_order_relaxed) != self) return;
  hostRunEnd(self);
  hostRunBegin(self);
}

void dispatch() {
  // Inside an interrupt routine readying a task never switches: the
  // interrupt thread dispatches once the routines of its pass are done, so
  // the highest task readied in that pass runs first.
  if (t_isr) return;
  Tcb* cur = g_running;
  Tcb* h = choose(cur);
  if (h == cur) return;
  // A task whose thread has not yet taken the processor handed to it has
  // run nothing since: a higher task readied meanwhile goes first, as it
  // would on the board, instead of waiting until the host has woken that
  // thread and it has come to its preemption point.
  if (cur == nullptr || callerIsRunningTask() || (cur->cpuPending && h != nullptr)) {
    h = switchTo(cur, h);
    if (cur && h != cur && cur->rtLent) rtLendEnd(cur);
    if (cur && h != cur && cur == t_self) hostRunEnd(cur);
    if (cur && g_vHalt && cur->pub.status == 0 && cur->pub.lockCnt > 0) s_lockedHalted = cur;
    if (h && h == s_lockedHalted) s_lockedHalted = nullptr;
    hostHoldEnded(cur, h);
    g_running = h;
    if (h) {
      // A fresh time slice for a task switched in; not for one that only
      // waited for the next tick of virtual time.
      if (h != s_lastRan) h->sliceUsed = 0;
      s_lastRan = h;
    }
    g_reschedReq.store(false, std::memory_order_relaxed);
    if (cur) cur->cpuPending = false;
    if (h) {
      h->cpuPending = true;
      if (g_mode == host::ClockMode::Real && h != t_self) {
        if (h->cpuEv.sleepers.load(std::memory_order_relaxed))
          ++h->handedAsleep;
        else
          ++h->handedLooking;
      }
      cpuWake(h);
    } else {
      notifyIdle();
    }
    return;
  }
  // Only the running task's own thread gives the processor away: ask it.
  g_reschedReq.store(true, std::memory_order_release);
  hostHoldAsked(cur, h);
  poke(cur);
  if (h && h->pub.priority < kDueSpinPriorityBelow) handOverNear(cur, h);
}

void schedule() {
  bool mine = callerIsRunningTask();
  Tcb* self = t_self;
  dispatch();
  if (mine) waitCpu(self);
}

void saveCallerRegs(Tcb* t, void* frame, void* pc, void* sp) {
  t->pub.regs.rbp = reinterpret_cast<ULONG>(frame);
  t->pub.regs.rsp = reinterpret_cast<ULONG>(sp);
  t->pub.regs.pc = static_cast<INSTR*>(pc);
  fpContextSave(t);
}

void threadPolicyApply(Tcb* t) {
  if (g_mode != host::ClockMode::Real || !t->threadStarted) return;
  const int prio = t->pub.priNormal;
  const bool rt = prio < kDueSpinPriorityBelow && s_rtAllowed.load(std::memory_order_relaxed);
  const int want = rt ? kTaskRtPriorityTop - prio * kTaskRtPrioritySteps / kDueSpinPriorityBelow : 0;
  if (want == t->rtPriority) return;
  sched_param sp{};
  sp.sched_priority = want;
  if (pthread_setschedparam(t->thread, want ? SCHED_FIFO : SCHED_OTHER, &sp) == 0) {
    t->rtPriority = want;
  } else if (want) {
    s_rtAllowed.store(false, std::memory_order_relaxed);
  }
}

namespace {
int64_t monoNowNs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// A task woken by the clock's pass this many times in a row at the same
// stride of ticks is taken to be periodic.
constexpr uint32_t kRhythmRepeats = 3;
// Further than this many strides behind, the rhythm is not trusted.
constexpr int kRhythmMaxBehind = 4;

// Kernel lock held: a clock-pass wake of t from a wait on an object.
void rhythmNote(Tcb* t) {
  const uint64_t tick = absTick();
  const uint64_t stride = t->clockWakeTick && tick > t->clockWakeTick ? tick - t->clockWakeTick : 0;
  if (stride != 0 && stride == t->clockWakeStride) {
    if (t->clockWakeRepeats < kRhythmRepeats) ++t->clockWakeRepeats;
  } else {
    t->clockWakeStride = stride <= UINT32_MAX ? static_cast<uint32_t>(stride) : 0;
    t->clockWakeRepeats = 0;
  }
  t->clockWakeTick = tick;
}

// Kernel lock held: when a time-critical task is next due to be readied
// by the clock (ns, CLOCK_MONOTONIC), 0 when not known: the end of its
// delay or time-out, or else, for a task pending on an object that the
// clock's pass gives in a steady rhythm (a cyclic task's activation), the
// next tick of that rhythm not yet past.
int64_t nextDueNs(Tcb* self, uint64_t* pTick = nullptr) {
  if (self->pub.priority >= kDueSpinPriorityBelow) return 0;
  if (self->tnode.active) {
    if (pTick) *pTick = self->tnode.due;
    return clockTickDueNsLocked(self->tnode.due);
  }
  if (!(self->pub.status & WIND_PEND) || self->clockWakeRepeats < kRhythmRepeats) return 0;
  const int64_t now = monoNowNs();
  uint64_t tick = self->clockWakeTick;
  for (int i = 0; i < kRhythmMaxBehind; ++i) {
    tick += self->clockWakeStride;
    int64_t due = clockTickDueNsLocked(tick);
    if (!due) return 0;
    if (due + kDueSpinNs > now) {
      if (pTick) *pTick = tick;
      return due;
    }
  }
  return 0;
}
}  // namespace

// Kernel lock not held: looks for the processor for up to ns.
void spinForCpu(Tcb* self, long ns) {
  timespec t0, t;
  clock_gettime(CLOCK_MONOTONIC, &t0);
  for (int i = 1; g_running.load(std::memory_order_acquire) != self; ++i) {
    __builtin_ia32_pause();
    if ((i & 63) == 0) {
      clock_gettime(CLOCK_MONOTONIC, &t);
      if ((t.tv_sec - t0.tv_sec) * 1000000000L + (t.tv_nsec - t0.tv_nsec) > ns) break;
    }
  }
}

// Kernel lock not held: takes it after a look for the processor. A thread
// that saw itself handed the processor finds the kernel lock still held
// for a moment by the thread that handed it over: waiting on the lock
// would put it to sleep in the host and make that thread's release a
// system call, for each of the two, at every hand-over. It tries the lock
// a little while first.
void lockKAfterLook(Tcb* self) {
  if (g_running.load(std::memory_order_acquire) == self) {
    timespec t0{}, t;
    for (int i = 0;; ++i) {
      if (pthread_mutex_trylock(&g_k) == 0) {
        t_holdsK = true;
        return;
      }
      __builtin_ia32_pause();
      if (i == 0) {
        clock_gettime(CLOCK_MONOTONIC, &t0);
      } else if ((i & 15) == 0) {
        clock_gettime(CLOCK_MONOTONIC, &t);
        if ((t.tv_sec - t0.tv_sec) * 1000000000L + (t.tv_nsec - t0.tv_nsec) > kLockLookNs) break;
      }
    }
  }
  lockK();
}

// Kernel lock not held: looks for the processor for a tick due at dueNs,
// until kDueSpinNs after the later of that time and the clock's counting
// the tick: a clock thread the host wakes late still finds the task
// looking, instead of waking it only after its pass. At most a tick
// period late.
void spinForTick(Tcb* self, int64_t dueNs, uint64_t dueTick, int64_t periodNs) {
  int64_t until = dueNs + kDueSpinNs;
  const int64_t cap = dueNs + std::max<int64_t>(periodNs, 0) + kDueSpinNs;
  bool counted = false;
  for (int i = 1; g_running.load(std::memory_order_acquire) != self; ++i) {
    __builtin_ia32_pause();
    if ((i & 63) == 0) {
      const int64_t now = monoNowNs();
      if (!counted && absTick() >= dueTick) {
        counted = true;
        until = std::max(until, now + kDueSpinNs);
      }
      if (now > (counted ? until : cap)) break;
    }
  }
}

__attribute__((noinline)) void waitCpu(Tcb* self) {
  if (g_running == self && !self->dying) {
    self->cpuPending = false;
    hostHandedTaken(self);
    if (!self->runSinceNs) hostRunBegin(self);
    fpContextTake(self);
    return;
  }
  if (!self->keepRegs)
    saveCallerRegs(self, __builtin_frame_address(0), __builtin_return_address(0),
                   __builtin_frame_address(0));
  // Interrupts are part of a task's context: a task that held intLock lets
  // them in while others run, and locks them again when it goes on.
  int depth = intMutexReleaseForTask();
  // A task that knows its next due time sleeps until shortly before it.
  // A task waiting on an object while no task holds the processor sleeps
  // at once: only an interrupt or a thread outside the layer could give
  // it, rarely within the look, and an idle controller's tasks would
  // spend most of its load looking.
  const bool handOverNear = g_running != nullptr || !(self->pub.status & WIND_PEND);
  if (g_running != self && !self->dying && (self->pub.status & ~WIND_PEND) == 0 && handOverNear &&
      !nextDueNs(self)) {
    // A ready task that lost the processor often gets it back at once
    // (a reply, a short critical section), and so does one waiting on an
    // object another task is about to give: look a little before
    // sleeping. A delay or a suspension cannot end that soon.
    unlockK();
    spinForCpu(self, kHandOverSpinNs);
    lockKAfterLook(self);
  }
  int64_t lookedAt = 0;
  while (g_running != self && !self->dying) {
    if (self->handOverNear) {
      // Readied, and the task holding the processor is on its way to
      // hand it over.
      self->handOverNear = false;
      unlockK();
      spinForCpu(self, kDueSpinNs);
      lockKAfterLook(self);
      continue;
    }
    // A task whose delay or time-out ends at a tick of the real clock
    // wakes by itself when the tick is due and looks for the processor,
    // instead of being woken by the clock thread only after its pass.
    uint64_t dueTick = 0;
    int64_t due = nextDueNs(self, &dueTick);
    if (!due || due == lookedAt) {
      keventWait(&self->cpuEv);
      continue;
    }
    const int64_t next = clockTickDueNsLocked(dueTick + 1);
    const int64_t period = next > due ? next - due : 0;
    const int64_t lead = std::clamp<int64_t>(2 * self->hostWakeLateNs, kDueLeadNs, kDueLeadMaxNs);
    const int64_t wake = due - lead;
    const bool sleeps = monoNowNs() < wake;
    timespec ts{static_cast<time_t>(wake / 1000000000), static_cast<long>(wake % 1000000000)};
    const uint32_t seen = keventArm(&self->cpuEv);
    unlockK();
    // Awake when the time is up, and looking: a hand-over meanwhile needs
    // no wake.
    if (keventSleep(&self->cpuEv, seen, &ts)) {
      lockK();
      continue;
    }
    lookedAt = due;
    const int64_t now = monoNowNs();
    if (sleeps) self->hostWakeLateNs += (now - wake - self->hostWakeLateNs) / 8;
    spinForTick(self, due, dueTick, period);
    lockKAfterLook(self);
  }
  self->handOverNear = false;
  self->cpuPending = false;
  hostHandedTaken(self);
  if (self->dying) exitSelfLocked(self);
  hostRunBegin(self);
  self->keepRegs = false;
  fpContextTake(self);
  if (depth) {
    unlockK();
    intMutexAcquireForTask(depth);
    lockK();
    if (self->dying) exitSelfLocked(self);
  }
}

// ---------------------------------------------------------------------
// Pend queues

void pendQInsert(PendQ* q, Tcb* t) {
  t->pendQ = q;
  t->pendNext = t->pendPrev = nullptr;
  if (!q->byPriority || !q->tail || q->tail->pub.priority <= t->pub.priority) {
    t->pendPrev = q->tail;
    if (q->tail)
      q->tail->pendNext = t;
    else
      q->head = t;
    q->tail = t;
    return;
  }
  // By priority, behind every waiter of the same or a higher priority.
  Tcb* at = q->head;
  while (at && at->pub.priority <= t->pub.priority) at = at->pendNext;
  t->pendNext = at;
  t->pendPrev = at->pendPrev;
  if (at->pendPrev)
    at->pendPrev->pendNext = t;
  else
    q->head = t;
  at->pendPrev = t;
}

void pendQRemove(Tcb* t) {
  PendQ* q = t->pendQ;
  if (!q) return;
  if (t->pendPrev)
    t->pendPrev->pendNext = t->pendNext;
  else
    q->head = t->pendNext;
  if (t->pendNext)
    t->pendNext->pendPrev = t->pendPrev;
  else
    q->tail = t->pendPrev;
  t->pendPrev = t->pendNext = nullptr;
  t->pendQ = nullptr;
}

Tcb* pendQHead(PendQ* q) { return q->head; }

void pendQWakeAll(PendQ* q, Wake why) {
  while (Tcb* t = q->head) wakeTask(t, why);
}

Wake pend(Tcb* self, PendQ* q, void* obj, PendKind kind, _Vx_ticks_t timeout) {
  pendBegin(self, q, obj, kind, timeout);
  return pendWait(self);
}

void pendBegin(Tcb* self, PendQ* q, void* obj, PendKind kind, _Vx_ticks_t timeout) {
  // Deleted from outside while it held the processor, after its last
  // preemption point: it ends here instead of waiting. Queued or timed, it
  // would be left in the tick list or the object's queue once its control
  // block is freed.
  if (self->dying) exitSelfLocked(self);
  self->wake = Wake::None;
  self->pendObj = obj;
  self->pendKind = kind;
  int bits = 0;
  if (kind != PendKind::None) bits |= WIND_PEND;
  if (timeout != WAIT_FOREVER && timeout >= 0) {
    bits |= WIND_DELAY;
    timerStart(&self->tnode, absTick() + static_cast<uint64_t>(timeout));
  }
  setStatus(self, bits);
  if (q) pendQInsert(q, self);
}

Wake pendWait(Tcb* self) {
  dispatch();
  waitCpu(self);
  return self->wake;
}

void wakeTask(Tcb* t, Wake why) {
  Sem* m = nullptr;
  // Readied by the clock's pass from a wait on an object: the rhythm of
  // a periodic task.
  if (t_isr && why == Wake::Ok && t->pendKind != PendKind::None && g_mode == host::ClockMode::Real)
    rhythmNote(t);
  if (t->pendKind == PendKind::Sem) {
    auto* s = static_cast<Sem*>(t->pendObj);
    if (s->type == SemType::Mutex && (s->options & SEM_INVERSION_SAFE)) m = s;
  }
  pendQRemove(t);
  timerStop(&t->tnode);
  t->wake = why;
  t->pendKind = PendKind::None;
  t->pendObj = nullptr;
  clearStatus(t, WIND_PEND | WIND_DELAY);
  // A waiter that left may have been what raised the owner.
  if (m && m->owner && m->owner->magic == kMagicTask) recomputePriority(m->owner);
}

// ---------------------------------------------------------------------
// Priorities

void setEffectivePriority(Tcb* t, int prio, int depth) {
  if (t->pub.priority == prio) return;
  if (t->inReady) {
    readyRemove(t);
    t->pub.priority = prio;
    readyInsert(t);
  } else if (t->pendQ && t->pendQ->byPriority) {
    PendQ* q = t->pendQ;
    pendQRemove(t);
    t->pub.priority = prio;
    pendQInsert(q, t);
  } else {
    t->pub.priority = prio;
  }
  // Pass the change on along a chain of inversion-safe mutexes; the depth
  // bound stops a deadlock cycle from looping.
  if (depth < 64 && t->pendKind == PendKind::Sem) {
    auto* s = static_cast<Sem*>(t->pendObj);
    if (s->type == SemType::Mutex && (s->options & SEM_INVERSION_SAFE) && s->owner &&
        s->owner->magic == kMagicTask)
      recomputePriority(s->owner, depth + 1);
  }
}

void recomputePriority(Tcb* t, int depth) {
  int p = t->pub.priNormal;
  for (Sem* m = t->held; m; m = m->heldNext) {
    if ((m->options & SEM_INVERSION_SAFE) && m->q.head && m->q.head->pub.priority < p)
      p = m->q.head->pub.priority;
  }
  setEffectivePriority(t, p, depth);
}

// ---------------------------------------------------------------------
// Time-outs

namespace {
std::atomic<uint64_t> s_absTick{0};
TimerNode* s_timerHead = nullptr;
TimerNode* s_timerTail = nullptr;
int s_timeSlice = 0;
}  // namespace

uint64_t absTick() { return s_absTick; }

void timerStart(TimerNode* n, uint64_t due) {
  if (n->active) timerStop(n);
  n->due = due;
  n->active = true;
  // Behind every node due at the same tick: equal time-outs fire in the
  // order they were started.
  TimerNode* at = s_timerTail;
  while (at && at->due > due) at = at->prev;
  n->prev = at;
  n->next = at ? at->next : s_timerHead;
  if (n->next)
    n->next->prev = n;
  else
    s_timerTail = n;
  if (at)
    at->next = n;
  else
    s_timerHead = n;
}

void timerStop(TimerNode* n) {
  if (!n->active) return;
  if (n->prev)
    n->prev->next = n->next;
  else
    s_timerHead = n->next;
  if (n->next)
    n->next->prev = n->prev;
  else
    s_timerTail = n->prev;
  n->prev = n->next = nullptr;
  n->active = false;
}

int timeSliceGet() { return s_timeSlice; }
void timeSliceSet(int t) { s_timeSlice = t; }

// The tick: time slicing, then time-outs and watchdogs in due order.
void tickAnnounceLocked() {
  s_absTick.fetch_add(1, std::memory_order_relaxed);
  Tcb* cur = g_running;
  if (!cur && g_mode == host::ClockMode::Virtual) cur = s_lastRan;
  if (s_timeSlice > 0 && cur && cur->pub.status == 0 && cur->pub.lockCnt == 0) {
    if (++cur->sliceUsed >= s_timeSlice) {
      cur->sliceUsed = 0;
      if (otherReadyAtPriority(cur)) {
        readyMoveToTail(cur);
        s_lastRan = nullptr;
      }
    }
  }
  for (;;) {
    TimerNode* n = s_timerHead;
    if (!n || n->due > s_absTick) break;
    timerStop(n);
    if (n->isTask) {
      auto* t = static_cast<Tcb*>(n->owner);
      wakeTask(t, (t->pub.status & WIND_PEND) ? Wake::Timeout : Wake::Ok);
    } else {
      auto* w = static_cast<Wd*>(n->owner);
      FUNCPTR r = w->routine;
      _Vx_usr_arg_t a = w->arg;
      // Copied first: the routine may restart or delete its watchdog.
      unlockK();
      if (r) r(a);
      lockK();
    }
  }
  dispatch();
}

// ---------------------------------------------------------------------
// The end of tasks

namespace {

void unlinkAll(Tcb* t) {
  if (t->allPrev)
    t->allPrev->allNext = t->allNext;
  else if (g_allTasks == t)
    g_allTasks = t->allNext;
  if (t->allNext) t->allNext->allPrev = t->allPrev;
  t->allPrev = t->allNext = nullptr;
}

void bury(Tcb* t) {
  if (t->pub.status & WIND_DEAD) {
    // Buried while it held the processor, and it went on to its next
    // layer call: what it queued, timed or took since goes too, as its
    // control block is freed once its thread has ended.
    readyRemove(t);
    pendQRemove(t);
    timerStop(&t->tnode);
    mutexOwnerDied(t);
    return;
  }
  if (s_lockedHalted == t) s_lockedHalted = nullptr;
  if (s_lastRan == t) s_lastRan = nullptr;
  readyRemove(t);
  pendQRemove(t);
  timerStop(&t->tnode);
  t->pendKind = PendKind::None;
  t->pub.status = WIND_DEAD;
  t->magic = 0;
  unlinkAll(t);
  if (g_running != t) switchHooksForget(t);
  mutexOwnerDied(t);
  pendQWakeAll(&t->safeWaiters, Wake::Ok);
}

}  // namespace

void exitSelfLocked(Tcb* self) {
  self->dying = true;
  if (t_intDepth > 0) {
    t_intDepth = 1;
    intUnlockRaw(0);
  }
  bury(self);
  if (g_running == self) {
    // The processor passes on before the thread leaves.
    g_running = nullptr;
    Tcb* h = g_vHalt ? nullptr : highestReady();
    h = switchTo(nullptr, h);
    hostHoldEnded(self, h);
    g_running = h;
    if (h) s_lastRan = h;
    g_reschedReq.store(false, std::memory_order_relaxed);
    if (h) h->cpuPending = true;
    if (h)
      cpuWake(h);
    else
      notifyIdle();
  }
  // Nothing ran since: the next switch has no leaving task.
  switchHooksForget(self);
  unlockK();
  siglongjmp(self->base, 1);
}

void killOther(Tcb* t) {
  t->dying = true;
  bury(t);
  if (g_running == t) dispatch();
  cpuWake(t);
}

void safeUp(Tcb* t) { ++t->pub.safeCnt; }

void safeDown(Tcb* t) {
  if (t->pub.safeCnt > 0 && --t->pub.safeCnt == 0) pendQWakeAll(&t->safeWaiters, Wake::Ok);
}

// A task that ends holding mutexes hands each on to its next waiter, so
// nobody waits for ever on an owner that is gone.
void mutexOwnerDied(Tcb* t) { mutexesHandOn(t, nullptr, 0, false); }

int mutexesHandOn(Tcb* t, SEM_ID* pIds, int maxIds, bool bOwnerLives) {
  int n = 0;
  while (Sem* m = t->held) {
    t->held = m->heldNext;
    m->heldNext = nullptr;
    m->owner = nullptr;
    m->recurse = 0;
    if (pIds != nullptr && n < maxIds) pIds[n] = reinterpret_cast<SEM_ID>(m);
    ++n;
    // A task that lives on may be deleted again once it holds none.
    if (bOwnerLives && (m->options & SEM_DELETE_SAFE)) safeDown(t);
    if (Tcb* w = pendQHead(&m->q)) {
      m->owner = w;
      m->recurse = 1;
      m->heldNext = w->held;
      w->held = m;
      if (m->options & SEM_DELETE_SAFE) safeUp(w);
      wakeTask(w, Wake::Ok);
      recomputePriority(w);
    }
  }
  // What the waiters lent it goes back.
  if (bOwnerLives && n > 0) recomputePriority(t);
  return n;
}

Tcb* tcbFromId(TASK_ID tid) {
  if (tid == 0) {
    if (t_self && !t_isr) return t_self;
    if (t_isr && g_running) return g_running;
    errno = S_objLib_OBJ_ID_ERROR;
    return nullptr;
  }
  uintptr_t a = static_cast<uintptr_t>(static_cast<unsigned>(tid));
  // Ids are slab addresses in the low reservation; anything else is refused
  // before it is read.
  if (tid < 0 || (a & 63) != 0 || !kobjContains(reinterpret_cast<void*>(a))) {
    errno = S_objLib_OBJ_ID_ERROR;
    return nullptr;
  }
  auto* t = reinterpret_cast<Tcb*>(a);
  if (t->magic != kMagicTask) {
    errno = S_objLib_OBJ_ID_ERROR;
    return nullptr;
  }
  return t;
}

}  // namespace kern

namespace host {

uint64_t ownHoldNs(char* pcLast, size_t nLast) {
  if (pcLast && nLast) {
    kern::lockK();
    std::snprintf(pcLast, nLast, "%s", kern::s_lastOwnHolder);
    kern::unlockK();
  }
  return kern::s_ownHoldSumNs.load(std::memory_order_relaxed);
}

bool taskHandOvers(int tid, uint64_t* pLooking, uint64_t* pAsleep) {
  kern::lockK();
  const kern::Tcb* t = tid != 0 ? kern::tcbFromId(tid) : nullptr;
  if (t) {
    if (pLooking) *pLooking = t->handedLooking;
    if (pAsleep) *pAsleep = t->handedAsleep;
  }
  kern::unlockK();
  return t != nullptr;
}

int64_t longestOwnHold(char* pcName, size_t nName) {
  kern::lockK();
  const int64_t ns = kern::s_longestOwnHoldNs;
  if (pcName && nName) std::snprintf(pcName, nName, "%s", kern::s_longestOwnHolder);
  kern::unlockK();
  return ns;
}

}  // namespace host
