// The kernel on the real clock: the tick follows the host's time,
// interrupts preempt tasks while they run (also inside IEC code), and of
// the tasks a tick's routines ready the highest runs first. Bounds are
// tolerant: this is a smoke test, not a timing benchmark.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "card.h"
#include "kernelCore.h"
#include "kernelHost.h"
#include "eventLib.h"
#include "intLib.h"
#include "lowmem.h"
#include "msgQLib.h"
#include "semLib.h"
#include "sysLib.h"
#include "taskLib.h"
#include "tickLib.h"
#include "timeLib.h"
#include "wdLib.h"
#include "IecLoop.h"

namespace {

// Chosen before the test main starts the kernel.
const int s_chooseReal = setenv("TALO4_CLOCK", "real", 1);

int64_t monoNs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

int64_t hostMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

int trampoline(_Vx_usr_arg_t p) {
  auto* f = reinterpret_cast<std::function<void()>*>(p);
  (*f)();
  delete f;
  return 0;
}

TASK_ID spawn(const char* name, int prio, std::function<void()> fn) {
  auto* f = new std::function<void()>(std::move(fn));
  return taskSpawn(name, prio, VX_FP_TASK, 64 * 1024, reinterpret_cast<FUNCPTR>(trampoline),
                   reinterpret_cast<_Vx_usr_arg_t>(f));
}

void awaitEnd(TASK_ID t) {
  for (int i = 0; i < 4000 && taskIdVerify(t) == OK; ++i) taskDelay(1);
}

TEST(RealClock, FourThousandTicksPerSecond) {
  ASSERT_EQ(host::kernelClockMode(), host::ClockMode::Real);
  host::runInTaskFn([] {
    ASSERT_EQ(sysClkRateSet(4000), OK);
    ULONG t0 = tickGet();
    int64_t m0 = hostMs();
    while (hostMs() - m0 < 1000) taskDelay(40);
    int64_t ms = hostMs() - m0;
    double perSecond = double(tickGet() - t0) * 1000.0 / double(ms);
    EXPECT_GT(perSecond, 3000.0);
    EXPECT_LT(perSecond, 5000.0);
  });
}

// At a rate that divides the system clock's, the auxiliary clock's
// interrupts come in the pass of a tick, right after its routines, not at
// a phase of their own: a routine reading the time then sees the tick's.
std::atomic<int64_t> s_lastTickHookNs{0};
std::vector<int64_t> s_auxGaps;
void tickSeen(uint64_t, void*) { s_lastTickHookNs = monoNs(); }
int auxSeen(_Vx_usr_arg_t) {
  if (s_auxGaps.size() < s_auxGaps.capacity()) s_auxGaps.push_back(monoNs() - s_lastTickHookNs);
  return 0;
}

TEST(RealClock, AuxiliaryClockInterruptsComeRightAfterATick) {
  host::runInTaskFn(
      [] {
        ASSERT_EQ(sysClkRateSet(1000), OK);
        s_auxGaps.reserve(200);
        host::tickHookAdd(tickSeen, nullptr);
        sysAuxClkConnect(reinterpret_cast<FUNCPTR>(auxSeen), 0);
        ASSERT_EQ(sysAuxClkRateSet(500), OK);
        sysAuxClkEnable();
        for (int i = 0; i < 2000 && s_auxGaps.size() < s_auxGaps.capacity(); ++i) taskDelay(1);
        sysAuxClkDisable();
        host::tickHookRemove(tickSeen, nullptr);
        sysClkRateSet(4000);
        ASSERT_GE(s_auxGaps.size(), 100u);
        std::vector<int64_t> gaps = s_auxGaps;
        std::sort(gaps.begin(), gaps.end());
        EXPECT_LT(gaps[gaps.size() / 2], 100000) << "median ns from the tick to the auxiliary interrupt, of 1000000";
      },
      50);
}

TEST(RealClock, TimestampAndTickNeverRunBackwards) {
  host::runInTaskFn([] {
    sysClkRateSet(4000);
    uint64_t period = sysTimestampPeriod();
    uint64_t last = 0;
    int backwards = 0;
    for (int i = 0; i < 200000; ++i) {
      // Both under the interrupt lock, as the time base reads them.
      int k = intLock();
      uint64_t t = uint64_t(tick64Get()) * period + sysTimestampLock();
      intUnlock(k);
      if (t < last) ++backwards;
      last = t;
    }
    EXPECT_EQ(backwards, 0);
  });
}

// A task that holds the interrupt lock far longer than 100 ticks makes the
// clock drop the ticks due meanwhile, as on the board; the time-stamp
// counter runs on there, so the calendar on it still keeps the host's pace.
TEST(RealClock, CalendarKeepsTheHostsPaceWhenTicksAreDropped) {
  host::runInTaskFn([] {
    ASSERT_EQ(sysClkRateSet(4000), OK);
    auto calendarNs = [] {
      timespec ts{};
      vx::clock_gettime(CLOCK_REALTIME, &ts);
      return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
    };
    taskDelay(1);
    const ULONG ulTick0 = tickGet();
    const int64_t m0 = monoNs(), c0 = calendarNs();
    const int k = intLock();
    while (monoNs() - m0 < 500000000) {
    }
    intUnlock(k);
    taskDelay(40);
    const int64_t c1 = calendarNs(), m1 = monoNs();
    const int64_t llTicksNs = int64_t(tickGet() - ulTick0) * 250000;
    EXPECT_LT(llTicksNs, m1 - m0 - 200000000) << "ticks were not dropped";
    EXPECT_NEAR(double(c1 - c0), double(m1 - m0), 50e6);
  });
}

// What a busy host alone makes late over as many ticks, with no holder:
// the measure a test's own lateness is compared with.
uint64_t quietLateTicks(int ticks) {
  taskDelay(1);
  const uint64_t ull0 = host::clockLateTicks();
  taskDelay(ticks);
  return host::clockLateTicks() - ull0;
}

// A busy host can make the clock late during a hold and not in the quiet
// window before it: a claim that talo4's own holding is not counted holds
// if one of a few tries shows it, while a holder wrongly counted as the
// host's fails every try.
constexpr int kTries = 5;

// The clock thread woken late by the host counts the ticks left behind as
// the host's lateness; a task holding the interrupt lock holds the ticks
// back too, but that is talo4's own doing and does not count. The host is
// stood in for by a thread holding the kernel lock the clock thread wakes
// into.
TEST(RealClock, TheClockThreadWokenLateCountsItsTicksLateATasksIntLockDoesNot) {
  host::runInTaskFn(
      [] {
        ASSERT_EQ(sysClkRateSet(4000), OK);
        constexpr int64_t kHoldNs = 40000000;  // 160 ticks
        uint64_t ullQuiet = 0, ullOwn = 0;
        for (int i = 0; i < kTries && (i == 0 || ullOwn >= 80u + ullQuiet); ++i) {
          ullQuiet = quietLateTicks(160);
          taskDelay(1);
          const uint64_t ull0 = host::clockLateTicks();
          const int k = intLock();
          for (const int64_t m0 = monoNs(); monoNs() - m0 < kHoldNs;) {
          }
          intUnlock(k);
          taskDelay(4);
          ullOwn = host::clockLateTicks() - ull0;
        }
        const uint64_t ull0 = host::clockLateTicks();
        std::thread([] {
          kern::lockK();
          for (const int64_t m0 = monoNs(); monoNs() - m0 < kHoldNs;) {
          }
          kern::unlockK();
        }).join();
        taskDelay(4);
        const uint64_t ullHost = host::clockLateTicks() - ull0;
        EXPECT_LT(ullOwn, 80u + ullQuiet) << "ticks held back by intLock counted as the host's (" << ullQuiet
                                          << " late without a holder)";
        EXPECT_GE(ullHost, 80u) << "ticks of a late wake not counted";
      },
      50);
}

// A lower task asked to hand the processor to a time-critical one counts
// as the host's lateness for as long as the host did not run its thread
// (here a raw host sleep, no layer call); while it computes, the lateness
// is talo4's own and does not count, but for what a busy host took from
// the computing thread and from the clock thread meanwhile.
int64_t threadCpuNs() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Holds the thread ns long, asleep in a raw host sleep (no layer call) or
// computing; the time the host did not run it meanwhile.
int64_t HoldFor(bool bSleep, int64_t ns) {
  const int64_t m0 = monoNs(), c0 = threadCpuNs();
  if (bSleep) {
    timespec ts{0, static_cast<long>(ns)};
    while (nanosleep(&ts, &ts) != 0) {
    }
  } else {
    while (monoNs() - m0 < ns) {
    }
  }
  return (monoNs() - m0) - (threadCpuNs() - c0);
}

TEST(RealClock, AHolderTheHostDoesNotRunCountsAsTheHostsLatenessOneThatComputesDoesNot) {
  host::runInTaskFn(
      [] {
        ASSERT_EQ(sysClkRateSet(4000), OK);
        constexpr int64_t kHoldNs = 40000000;  // 160 ticks
        constexpr int64_t kTickNs = 250000;
        std::atomic<int64_t> notRunNs{0}, endNs{0}, highRunNs{0};
        auto lateDuringHold = [&](bool bSleep) {
          taskDelay(1);
          const uint64_t ull0 = host::clockLateTicks();
          TASK_ID high = spawn("tHigh", 50, [&highRunNs] {
            taskDelay(4);
            highRunNs = monoNs();
          });
          TASK_ID low = spawn("tHolder", 200, [bSleep, &notRunNs, &endNs] {
            notRunNs = HoldFor(bSleep, kHoldNs);
            endNs = monoNs();
          });
          awaitEnd(high);
          awaitEnd(low);
          return host::clockLateTicks() - ull0;
        };
        // Up to 10 ms of the clock thread's own late wakes beyond what the
        // host made late without a holder just before, and beyond the time
        // the host took to run the waiting task once the holder was done.
        uint64_t ullQuiet = 0, ullOwn = 0, ullBound = 0;
        for (int i = 0; i < kTries && (i == 0 || ullOwn >= ullBound); ++i) {
          ullQuiet = quietLateTicks(160);
          ullOwn = lateDuringHold(false);
          const int64_t llHandNs = std::max<int64_t>(0, highRunNs.load() - endNs.load());
          ullBound = uint64_t((notRunNs.load() + llHandNs) / kTickNs) + 40 + ullQuiet;
        }
        EXPECT_LT(ullOwn, ullBound) << "a computing holder counted as the host's (" << ullQuiet
                                    << " late without a holder)";
        EXPECT_GE(lateDuringHold(true), 80u) << "a holder the host did not run not counted";
      },
      60);
}

// A time-critical task holding the processor whose thread the host does
// not run (a raw host sleep stands in for a processor the host gave other
// work, or a virtual machine's stolen time) counts as the host's lateness,
// seen by the task itself while it still holds the processor and by others
// once it gave it up; one that computes as long does not.
TEST(RealClock, ATimeCriticalHolderTheHostDoesNotRunCountsAsTheHostsLatenessOneThatComputesDoesNot) {
  host::runInTaskFn(
      [] {
        ASSERT_EQ(sysClkRateSet(4000), OK);
        constexpr int64_t kHoldNs = 40000000;  // 160 ticks
        constexpr int64_t kTickNs = 250000;
        std::atomic<int64_t> notRunNs{0};
        std::atomic<uint64_t> ullSeenInHold{0};
        auto lateDuringHold = [&](bool bSleep) {
          taskDelay(1);
          const uint64_t ull0 = host::clockLateTicks();
          TASK_ID t = spawn("tCritical", 50, [bSleep, ull0, &notRunNs, &ullSeenInHold] {
            notRunNs = HoldFor(bSleep, kHoldNs);
            ullSeenInHold = host::clockLateTicks() - ull0;
            // Gives the processor up: the hold ends here.
            taskDelay(1);
          });
          awaitEnd(t);
          return host::clockLateTicks() - ull0;
        };
        uint64_t ullQuiet = 0, ullOwn = 0, ullBound = 0;
        for (int i = 0; i < kTries && (i == 0 || ullOwn >= ullBound); ++i) {
          ullQuiet = quietLateTicks(160);
          ullOwn = lateDuringHold(false);
          ullBound = uint64_t(notRunNs.load() / kTickNs) + 40 + ullQuiet;
        }
        EXPECT_LT(ullOwn, ullBound) << "a computing time-critical task counted as the host's (" << ullQuiet
                                    << " late without it)";
        EXPECT_GE(lateDuringHold(true), 80u) << "a time-critical task the host did not run not counted";
        EXPECT_GE(ullSeenInHold.load(), 80u) << "not seen by the task while it held the processor";
      },
      60);
}

// The host's hold of a time-critical task, summed exactly: a hold shorter
// than a tick, which the late ticks do not show, counts in full, seen by
// the task itself while it holds the processor; computing as long adds
// only what a busy host took from it.
TEST(RealClock, TheHeldTimeSumsAHoldShorterThanATick) {
  host::runInTaskFn(
      [] {
        ASSERT_EQ(sysClkRateSet(4000), OK);
        constexpr int64_t kHoldNs = 150000;  // of a 250 µs tick
        std::atomic<int64_t> heldNs{0}, notRunNs{0};
        auto heldDuring = [&](bool bSleep) {
          taskDelay(1);
          TASK_ID t = spawn("tCritical", 50, [bSleep, &heldNs, &notRunNs] {
            const uint64_t ull0 = host::clockHeldNs();
            notRunNs = HoldFor(bSleep, kHoldNs);
            heldNs = int64_t(host::clockHeldNs() - ull0);
          });
          awaitEnd(t);
          return heldNs.load();
        };
        EXPECT_GE(heldDuring(true), kHoldNs * 9 / 10) << "a hold under a tick not summed";
        int64_t llOwn = 0;
        for (int i = 0; i < kTries && (i == 0 || llOwn > notRunNs.load() + 50000); ++i) llOwn = heldDuring(false);
        EXPECT_LE(llOwn, notRunNs.load() + 50000) << "a computing task's time summed as the host's";
      },
      60);
}

// Each tick's hand-over of the processor is counted once for the task it
// goes to: looking where its thread was awake for it, asleep where the
// host had to wake it first. A task of the time-critical band wakes by
// itself shortly before its tick; an ordinary one sleeps until handed the
// processor.
TEST(RealClock, HandOversCountWhetherTheTasksThreadWasLookingOrAsleep) {
  host::runInTaskFn(
      [] {
        ASSERT_EQ(sysClkRateSet(4000), OK);
        constexpr int kDelays = 200;
        auto handOversOf = [](int prio, uint64_t* pLooking, uint64_t* pAsleep) {
          bool bKnown = false;
          // The caller waits without ticks of its own, which would take the
          // processor between.
          SEM_ID done = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
          TASK_ID t = spawn("tDelays", prio, [&bKnown, pLooking, pAsleep, done] {
            taskDelay(1);
            uint64_t l0 = 0, a0 = 0;
            bKnown = host::taskHandOvers(taskIdSelf(), &l0, &a0);
            for (int i = 0; i < kDelays; ++i) taskDelay(1);
            bKnown = bKnown && host::taskHandOvers(taskIdSelf(), pLooking, pAsleep);
            *pLooking -= l0;
            *pAsleep -= a0;
            semGive(done);
          });
          semTake(done, WAIT_FOREVER);
          awaitEnd(t);
          semDelete(done);
          EXPECT_TRUE(bKnown);
        };
        uint64_t looking = 0, asleep = 0;
        handOversOf(150, &looking, &asleep);
        EXPECT_EQ(0u, looking) << "an ordinary task counted awake for its tick";
        EXPECT_EQ(uint64_t(kDelays), asleep);
        handOversOf(20, &looking, &asleep);
        EXPECT_EQ(uint64_t(kDelays), looking + asleep) << "a hand-over counted twice or not at all";
        EXPECT_GT(looking, 0u) << "a time-critical task never awake for its tick";
        uint64_t l = 0, a = 0;
        EXPECT_FALSE(host::taskHandOvers(0, &l, &a));
      },
      60);
}

TEST(RealClock, IecEndlessLoopAndBusyTaskAreBothPreempted) {
  IecLoop loop;
  host::runInTaskFn(
      [&] {
        sysClkRateSet(4000);
        volatile bool stop = false;
        TASK_ID iec = spawn("tIecLoop", 200, [&] { loop.run(); });
        TASK_ID busy = spawn("tBusy", 210, [&] {
          while (!stop) tickGet();
        });
        int64_t wokeAfter = -1;
        int64_t m0 = hostMs();
        SEM_ID done = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
        TASK_ID w = spawn("tWake", 100, [&] {
          taskDelay(40);  // 10 ms
          wokeAfter = hostMs() - m0;
          semGive(done);
        });
        EXPECT_EQ(semTake(done, 4000 * 5), OK);
        EXPECT_GE(wokeAfter, 9);
        EXPECT_LT(wokeAfter, 1000);
        EXPECT_EQ(taskDelete(iec), OK);
        stop = true;
        awaitEnd(busy);
        awaitEnd(w);
        semDelete(done);
      },
      50);
}

// Whether this process may give a thread a real-time policy at all.
bool realTimeAllowed() {
  bool ok = false;
  std::thread probe([&] {
    sched_param sp{};
    sp.sched_priority = 1;
    ok = pthread_setschedparam(pthread_self(), SCHED_FIFO, &sp) == 0;
  });
  probe.join();
  return ok;
}

struct Policy {
  int policy = -1;
  int priority = -1;
};

Policy policyOfSelf() {
  Policy p;
  sched_param sp{};
  pthread_getschedparam(pthread_self(), &p.policy, &sp);
  p.priority = sp.sched_priority;
  return p;
}

// Tasks of the time-critical band (the scheduler's tick, IEC and motion
// tasks) run on real-time threads below the clock thread, where the host
// allows it, higher task priorities not lower; the others, and all of them
// where the host refuses, on ordinary threads. A priority set later moves a
// task's thread in or out of the band.
TEST(RealClock, TimeCriticalTasksRunOnRealTimeThreadsBelowTheClockWhereTheHostAllows) {
  const bool allowed = realTimeAllowed();
  host::runInTaskFn(
      [&] {
        const int prios[] = {0, 5, 34, 99, 100, 200};
        Policy seen[6];
        for (int i = 0; i < 6; i++) {
          TASK_ID t = spawn("tPolicy", prios[i], [&seen, i] { seen[i] = policyOfSelf(); });
          awaitEnd(t);
        }
        for (int i = 0; i < 6; i++) {
          SCOPED_TRACE(prios[i]);
          if (allowed && prios[i] < 100) {
            EXPECT_EQ(seen[i].policy, SCHED_FIFO);
            EXPECT_GE(seen[i].priority, 1);
            EXPECT_LT(seen[i].priority, 40) << "below the clock thread";
            if (i > 0) {
              EXPECT_LE(seen[i].priority, seen[i - 1].priority);
            }
          } else {
            EXPECT_EQ(seen[i].policy, SCHED_OTHER);
          }
        }
        SEM_ID go = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
        SEM_ID done = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
        Policy before, after;
        TASK_ID t = spawn("tMoved", 40, [&] {
          before = policyOfSelf();
          semTake(go, WAIT_FOREVER);
          after = policyOfSelf();
          semGive(done);
        });
        taskDelay(2);
        EXPECT_EQ(taskPrioritySet(t, 150), OK);
        semGive(go);
        // Waiting without ticks: a time-critical task readied meanwhile
        // would lend the moved task its policy until it hands over.
        semTake(done, WAIT_FOREVER);
        awaitEnd(t);
        semDelete(done);
        EXPECT_EQ(before.policy, allowed ? SCHED_FIFO : SCHED_OTHER);
        EXPECT_EQ(after.policy, SCHED_OTHER);
        semDelete(go);
      },
      50);
}

// A time-critical task readied while an ordinary one holds the processor
// waits for that one's thread to hand it over: meanwhile the thread runs at
// the waiting task's real-time priority (where the host allows it), so a
// loaded host does not keep it off; once it has handed over it is an
// ordinary thread again. Here the lower task holds intLock, so the hand-over
// waits for its unlock.
TEST(RealClock, OrdinaryTaskHoldingTheProcessorRunsAtTheWaitingTasksPriorityUntilItHandsOver) {
  const bool allowed = realTimeAllowed();
  host::runInTaskFn(
      [&] {
        SEM_ID s = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
        SEM_ID done = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
        std::atomic<bool> locked{false}, checked{false};
        pthread_t lowThread{};
        Policy highOwn, lowBefore, lowWhileWaited, lowAfter;
        TASK_ID high = spawn("tHigh", 20, [&] {
          semTake(s, WAIT_FOREVER);
          highOwn = policyOfSelf();
          sched_param sp{};
          pthread_getschedparam(lowThread, &lowAfter.policy, &sp);
          lowAfter.priority = sp.sched_priority;
          semGive(done);
        });
        TASK_ID low = spawn("tLow", 150, [&] {
          lowThread = pthread_self();
          lowBefore = policyOfSelf();
          const int k = intLock();
          locked = true;
          const int64_t until = monoNs() + 30LL * 1000 * 1000 * 1000;
          while (!checked && monoNs() < until) {
          }
          intUnlock(k);
        });
        // From outside the layer, as a host thread gives.
        std::thread giver([&] {
          const int64_t until = monoNs() + 30LL * 1000 * 1000 * 1000;
          while (!locked && monoNs() < until) {
          }
          semGive(s);
          sched_param sp{};
          pthread_getschedparam(lowThread, &lowWhileWaited.policy, &sp);
          lowWhileWaited.priority = sp.sched_priority;
          checked = true;
        });
        // Waiting without ticks: this task, readied by one, would lend the
        // lower one its policy too.
        EXPECT_EQ(semTake(done, 60 * sysClkRateGet()), OK) << "the readied task never ran";
        giver.join();
        awaitEnd(low);
        awaitEnd(high);
        EXPECT_EQ(lowBefore.policy, SCHED_OTHER);
        EXPECT_EQ(lowAfter.policy, SCHED_OTHER);
        if (allowed) {
          EXPECT_EQ(highOwn.policy, SCHED_FIFO);
          EXPECT_EQ(lowWhileWaited.policy, SCHED_FIFO);
          EXPECT_EQ(lowWhileWaited.priority, highOwn.priority);
        } else {
          EXPECT_EQ(lowWhileWaited.policy, SCHED_OTHER);
        }
        semDelete(s);
        semDelete(done);
      },
      50);
}

TEST(RealClock, ManyTasksAllocatingAndPrintingUnderPreemptionNeverDeadlock) {
  // The IEC area makes every interrupt that readies a task signal the
  // running one, wherever it stands (malloc, stdio, ...).
  IecLoop loop;
  host::runInTaskFn(
      [&] {
        sysClkRateSet(4000);
        FILE* devNull = std::fopen("/dev/null", "w");
        ASSERT_NE(devNull, nullptr);
        constexpr int kTasks = 16;
        volatile bool stop = false;
        int rounds[kTasks] = {};
        SEM_ID shared = semMCreate(SEM_Q_PRIORITY | SEM_INVERSION_SAFE);
        std::vector<TASK_ID> ids;
        for (int i = 0; i < kTasks; ++i) {
          ids.push_back(spawn("tLoad", i % 2 ? 110 : 100, [&, i] {
            unsigned seed = static_cast<unsigned>(i + 1) * 2654435761u;
            while (!stop) {
              seed = seed * 1103515245u + 12345u;
              std::vector<double> v(1 + seed % 300, i);
              char* p = static_cast<char*>(std::malloc(1 + (seed >> 8) % 8000));
              p[0] = 1;
              std::string s = std::to_string(v.size()) + " items";
              std::fprintf(devNull, "task %d round %d: %s %p\n", i, rounds[i], s.c_str(),
                           static_cast<void*>(p));
              std::free(p);
              if (seed & 1) {
                semTake(shared, WAIT_FOREVER);
                ++rounds[i];
                semGive(shared);
              } else {
                ++rounds[i];
              }
              // The higher tasks sleep every round, so the lower ones get
              // their turns and are preempted in the middle of them.
              taskDelay(i % 2 == 0 || (seed >> 29) != 0 ? 1 : 0);
            }
          }));
        }
        TASK_ID iec = spawn("tIecBusy", 250, [&] { loop.run(); });
        // Long enough for thousands of preemptions; bounded by the host clock.
        int64_t m0 = hostMs();
        while (hostMs() - m0 < 1500) taskDelay(100);
        stop = true;
        for (TASK_ID t : ids) awaitEnd(t);
        int total = 0;
        for (int i = 0; i < kTasks; ++i) {
          EXPECT_GT(rounds[i], 0) << i;
          total += rounds[i];
        }
        EXPECT_GT(total, 1000);
        for (TASK_ID t : ids) EXPECT_EQ(taskIdVerify(t), ERROR);
        taskDelete(iec);
        semDelete(shared);
        std::fclose(devNull);
      },
      20);
}

// How an interrupt routine readies a waiting task.
enum class Wakeup { Resume, SemGive, EventSend, MsgQSend };

struct Waiter {
  Wakeup how;
  TASK_ID task;
  SEM_ID sem;
  MSG_Q_ID q;
};

int wakeFromInterrupt(_Vx_usr_arg_t a) {
  auto* w = reinterpret_cast<Waiter*>(a);
  switch (w->how) {
    case Wakeup::Resume: taskResume(w->task); break;
    case Wakeup::SemGive: semGive(w->sem); break;
    case Wakeup::EventSend: eventSend(w->task, 1); break;
    case Wakeup::MsgQSend: msgQSend(w->q, "m", 1, NO_WAIT, MSG_PRI_NORMAL); break;
  }
  return 0;
}

void waitFor(Waiter* w) {
  char buf[4];
  UINT32 got = 0;
  switch (w->how) {
    case Wakeup::Resume: taskSuspend(0); break;
    case Wakeup::SemGive: semTake(w->sem, WAIT_FOREVER); break;
    case Wakeup::EventSend: eventReceive(1, EVENTS_WAIT_ANY, WAIT_FOREVER, &got); break;
    case Wakeup::MsgQSend: msgQReceive(w->q, buf, sizeof(buf), WAIT_FOREVER); break;
  }
}

std::string wakeupName(const ::testing::TestParamInfo<Wakeup>& i) {
  static const char* const kNames[] = {"taskResume", "semGive", "eventSend", "msgQSend"};
  return kNames[static_cast<int>(i.param)];
}

class InterruptReadiesTwo : public ::testing::TestWithParam<Wakeup> {};

// With the processor idle, two watchdogs of one tick ready the lower task
// first: the higher one still runs first, once the tick's routines are done.
TEST_P(InterruptReadiesTwo, HigherTaskRunsFirst) {
  Wakeup how = GetParam();
  host::runInTaskFn(
      [&] {
        sysClkRateSet(4000);
        Waiter low{how, 0, semBCreate(SEM_Q_FIFO, SEM_EMPTY), msgQCreate(1, 4, MSG_Q_FIFO)};
        Waiter high{how, 0, semBCreate(SEM_Q_FIFO, SEM_EMPTY), msgQCreate(1, 4, MSG_Q_FIFO)};
        SEM_ID done = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
        std::string order;
        auto body = [&](Waiter* w, char c) {
          waitFor(w);
          order += c;
          if (order.size() == 2) semGive(done);
        };
        low.task = spawn("tLow", 200, [&] { body(&low, 'L'); });
        high.task = spawn("tHigh", 100, [&] { body(&high, 'H'); });
        // Both stand at their waits before the clock slows down.
        taskDelay(40);
        ASSERT_TRUE(order.empty());
        ASSERT_EQ(sysClkRateSet(10), OK);
        WDOG_ID wdLow = wdCreate();
        WDOG_ID wdHigh = wdCreate();
        int k = intLock();
        wdStart(wdLow, 2, reinterpret_cast<FUNCPTR>(wakeFromInterrupt), reinterpret_cast<_Vx_usr_arg_t>(&low));
        wdStart(wdHigh, 2, reinterpret_cast<FUNCPTR>(wakeFromInterrupt), reinterpret_cast<_Vx_usr_arg_t>(&high));
        intUnlock(k);
        EXPECT_EQ(semTake(done, 100), OK);
        EXPECT_EQ(order, "HL");
        sysClkRateSet(4000);
        awaitEnd(low.task);
        awaitEnd(high.task);
        wdDelete(wdLow);
        wdDelete(wdHigh);
        for (Waiter* w : {&low, &high}) {
          semDelete(w->sem);
          msgQDelete(w->q);
        }
        semDelete(done);
      },
      50);
}

INSTANTIATE_TEST_SUITE_P(Kinds, InterruptReadiesTwo,
                         ::testing::Values(Wakeup::Resume, Wakeup::SemGive, Wakeup::EventSend,
                                           Wakeup::MsgQSend),
                         wakeupName);

// A task handed the idle processor from outside the layer has run nothing
// until its thread takes it; a higher task readied meanwhile goes first,
// instead of waiting until the host has woken the lower one's thread and
// that has come to its next preemption point. The two gives come from a
// host thread back to back, mostly well before the host wakes a sleeping
// thread; a round where the host runs the lower thread in between may show
// it first, so only a higher task that never comes first is a fault.
TEST(RealClock, HigherTaskReadiedBeforeTheLowerOnesThreadTookTheProcessorRunsFirst) {
  host::runInTaskFn(
      [&] {
        constexpr int kRounds = 20;
        int highFirst = 0;
        for (int round = 0; round < kRounds; ++round) {
          SEM_ID semLow = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
          SEM_ID semHigh = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
          SEM_ID done = semCCreate(SEM_Q_FIFO, 0);
          std::atomic<int> seq{0};
          std::atomic<int> lowAt{0}, highAt{0};
          TASK_ID low = spawn("tLow", 200, [&] {
            semTake(semLow, WAIT_FOREVER);
            lowAt = ++seq;
            semGive(done);
          });
          TASK_ID high = spawn("tHigh", 100, [&] {
            semTake(semHigh, WAIT_FOREVER);
            highAt = ++seq;
            semGive(done);
          });
          // Both stand at their waits, and this task waits too: the
          // processor is idle when the lower one is readied.
          taskDelay(4);
          std::thread giver([&] {
            semGive(semLow);
            semGive(semHigh);
          });
          EXPECT_EQ(semTake(done, 4 * sysClkRateGet()), OK);
          EXPECT_EQ(semTake(done, 4 * sysClkRateGet()), OK);
          giver.join();
          if (highAt.load() == 1 && lowAt.load() == 2) ++highFirst;
          awaitEnd(low);
          awaitEnd(high);
          semDelete(semLow);
          semDelete(semHigh);
          semDelete(done);
        }
        EXPECT_GT(highFirst, 0) << "the lower task always ran before the higher one readied right after it";
      },
      50);
}

// A lower task in a call into the host's file system that waits (here an
// open of a pipe with no writer yet, which waits for one) has given the
// processor up: a higher task readied meanwhile runs at once instead of
// after the file call.
TEST(RealClock, AHigherTaskRunsWhileALowerOneWaitsOnTheHostsFileSystem) {
  char dir[] = "/tmp/talo4-fifoXXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string fifo = std::string(dir) + "/pipe";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_TRUE(host::cardSetRoot(dir));
  host::runInTaskFn(
      [&] {
        SEM_ID semHigh = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
        SEM_ID done = semCCreate(SEM_Q_FIFO, 0);
        std::atomic<int> seq{0}, lowAt{0}, highAt{0};
        TASK_ID low = spawn("tLowFile", 200, [&] {
          FILE* f = vx::fopen("ide0:/PIPE", "r");
          lowAt = ++seq;
          if (f) fclose(f);
          semGive(done);
        });
        // A writer ends the lower task's wait two seconds on, whatever
        // happens in between.
        std::thread writer([&] {
          std::this_thread::sleep_for(std::chrono::seconds(2));
          int fd = ::open(fifo.c_str(), O_WRONLY);
          if (fd >= 0) ::close(fd);
        });
        TASK_ID high = spawn("tHighRun", 100, [&] {
          semTake(semHigh, WAIT_FOREVER);
          highAt = ++seq;
          semGive(done);
        });
        taskDelay(sysClkRateGet() / 10);  // the lower task stands in its open
        semGive(semHigh);
        EXPECT_EQ(semTake(done, 10 * sysClkRateGet()), OK);
        EXPECT_EQ(semTake(done, 10 * sysClkRateGet()), OK);
        writer.join();
        EXPECT_EQ(highAt.load(), 1) << "the higher task waited for the lower one's file call";
        EXPECT_EQ(lowAt.load(), 2);
        awaitEnd(low);
        awaitEnd(high);
        semDelete(semHigh);
        semDelete(done);
      },
      50);
  ::unlink(fifo.c_str());
  ::rmdir(dir);
}

// A time-critical task that the clock's routines ready in a steady
// rhythm wakes by itself shortly before its next turn; it must still run
// only once it is readied: not at a turn the routine skips, not more
// often than it is readied, and a ready from a task still reaches it.
class RhythmBroken : public ::testing::TestWithParam<Wakeup> {};

struct Rhythm {
  Waiter* w;
  WDOG_ID wd;
  std::atomic<int> turns{0};
  std::atomic<int> readied{0};
};

int rhythmTurn(_Vx_usr_arg_t a) {
  auto* r = reinterpret_cast<Rhythm*>(a);
  const int turn = ++r->turns;
  // Every 40 ticks; turns 12 to 15 and from 30 on are skipped.
  if (turn < 40) wdStart(r->wd, 40, reinterpret_cast<FUNCPTR>(rhythmTurn), a);
  if ((turn >= 12 && turn < 16) || turn >= 30) return 0;
  ++r->readied;
  wakeFromInterrupt(reinterpret_cast<_Vx_usr_arg_t>(r->w));
  return 0;
}

TEST_P(RhythmBroken, TaskRunsOnlyWhenReadied) {
  Wakeup how = GetParam();
  host::runInTaskFn(
      [&] {
        sysClkRateSet(4000);
        // A counting semaphore and a roomy queue keep every ready, however
        // late the host runs the task; events may merge.
        Waiter w{how, 0, semCCreate(SEM_Q_FIFO, 0), msgQCreate(64, 4, MSG_Q_FIFO)};
        const bool merges = how == Wakeup::EventSend;
        Rhythm r;
        r.w = &w;
        r.wd = wdCreate();
        std::atomic<int> runs{0}, early{0};
        std::atomic<bool> stop{false};
        w.task = spawn("tRhythm", 20, [&] {
          while (!stop) {
            waitFor(&w);
            if (++runs > r.readied) ++early;
          }
        });
        taskDelay(4);
        wdStart(r.wd, 40, reinterpret_cast<FUNCPTR>(rhythmTurn), reinterpret_cast<_Vx_usr_arg_t>(&r));
        for (int i = 0; i < 40000 && r.turns < 40; ++i) taskDelay(1);
        // Past the last turn the task has kept waiting for a few turns.
        taskDelay(160);
        EXPECT_EQ(r.readied, 25);
        EXPECT_EQ(early, 0);
        if (merges)
          EXPECT_LE(runs, 25);
        else
          EXPECT_EQ(runs, 25);
        stop = true;
        ++r.readied;
        wakeFromInterrupt(reinterpret_cast<_Vx_usr_arg_t>(&w));
        awaitEnd(w.task);
        EXPECT_EQ(taskIdVerify(w.task), ERROR) << "a ready from a task reaches it";
        if (!merges) { EXPECT_EQ(runs, 26); }
        wdDelete(r.wd);
        semDelete(w.sem);
        msgQDelete(w.q);
      },
      50);
}

INSTANTIATE_TEST_SUITE_P(Kinds, RhythmBroken,
                         ::testing::Values(Wakeup::SemGive, Wakeup::EventSend, Wakeup::MsgQSend), wakeupName);

}  // namespace
