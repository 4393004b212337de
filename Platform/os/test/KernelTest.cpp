// The scheduler, semaphores, queues, events, watchdogs and interrupts on
// the virtual clock: every scenario steps time itself.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "eventLib.h"
#include "excLib.h"
#include "intLib.h"
#include "kernelHost.h"
#include "kernelLib.h"
#include "lowmem.h"
#include "msgQLib.h"
#include "semLib.h"
#include "sysLib.h"
#include "taskLib.h"
#include "tickLib.h"
#include "wdLib.h"
#include "IecLoop.h"

namespace {

// The task argument carries the address of a heap-allocated function object, because a task entry
// takes only one plain integer. Ownership passes to the task with it: the object is freed here
// once the body has returned, so nobody else may free it after a successful start.
int trampoline(_Vx_usr_arg_t p) {
  auto* f = reinterpret_cast<std::function<void()>*>(p);
  (*f)();
  delete f;
  return 0;
}

// The body is moved to the heap because the caller's copy may be gone before the task first runs.
// When the new task outranks the caller, the body runs until it blocks or ends before this
// returns. Bodies mostly capture locals of the scenario by reference, so the scenario has to wait
// for the task's end, or delete it, before those locals go.
TASK_ID spawn(const char* name, int prio, std::function<void()> fn) {
  auto* f = new std::function<void()>(std::move(fn));
  TASK_ID t = taskSpawn(name, prio, VX_FP_TASK, 64 * 1024, reinterpret_cast<FUNCPTR>(trampoline),
                        reinterpret_cast<_Vx_usr_arg_t>(f));
  // A refused spawn never reaches the trampoline, so the function object still belongs to this
  // function.
  if (t == TASK_ID_ERROR) delete f;
  return t;
}

// The task stays suspended until taskActivate, which lets a scenario prepare several tasks and
// then choose the order in which they become ready.
TASK_ID create(const char* name, int prio, std::function<void()> fn) {
  auto* f = new std::function<void()>(std::move(fn));
  return taskCreate(name, prio, VX_FP_TASK, 64 * 1024, reinterpret_cast<FUNCPTR>(trampoline),
                    reinterpret_cast<_Vx_usr_arg_t>(f));
}

// Runs the scenario in a layer task at the given priority.
void inTask(int prio, std::function<void()> fn) { host::runInTaskFn(fn, prio); }

// Waits (stepping the clock) until the task is gone.
void awaitEnd(TASK_ID t, int maxTicks = 1000) {
  // Each step gives lower tasks a tick to run in. After maxTicks the loop returns without
  // reporting anything, so a test that depends on the task's end has to check that itself.
  for (int i = 0; i < maxTicks && taskIdVerify(t) == OK; ++i) host::vclockAdvance(1);
}

// Priorities count downwards in urgency: the smaller number wins. So in {32, 33} the task with 32
// is the high one.
struct PrioPair {
  int high;
  int low;
};

class PriorityOrder : public ::testing::TestWithParam<PrioPair> {};

TEST_P(PriorityOrder, HigherRunsFirstWhenBothBecomeReady) {
  PrioPair p = GetParam();
  // Priority 5 outranks every pair, even {6, 255}, so neither task can run before the scenario
  // gives up the processor.
  inTask(5, [&] {
    std::vector<int> order;
    // Activated low first: only the priority may decide the order.
    TASK_ID lo = create("tLow", p.low, [&] { order.push_back(p.low); });
    TASK_ID hi = create("tHigh", p.high, [&] { order.push_back(p.high); });
    taskActivate(lo);
    taskActivate(hi);
    EXPECT_TRUE(order.empty());
    // The scenario lets go of the processor here, and both bodies are short enough to finish
    // within this one step.
    host::vclockAdvance(1);
    // A failed ASSERT returns from the enclosing lambda only. It is fatal here because the two
    // index reads below need both entries.
    ASSERT_EQ(order.size(), 2u);
    EXPECT_EQ(order[0], p.high);
    EXPECT_EQ(order[1], p.low);
  });
}

INSTANTIATE_TEST_SUITE_P(Neighbours, PriorityOrder,
                         ::testing::Values(PrioPair{32, 33}, PrioPair{33, 34}, PrioPair{6, 255},
                                           PrioPair{95, 99}, PrioPair{254, 255}));

// The waiter (100) outranks the scenario (150), so it is already pended on the semaphore when
// spawn returns. The give then has to switch tasks inside semGive: "waiter" must be logged before
// the giver gets to its next line.
TEST(Scheduler, ReadyingAHigherTaskPreemptsAtOnce) {
  inTask(150, [] {
    std::vector<std::string> log;
    SEM_ID s = semBCreate(SEM_Q_PRIORITY, SEM_EMPTY);
    TASK_ID t = spawn("tWaiter", 100, [&] {
      semTake(s, WAIT_FOREVER);
      log.push_back("waiter");
    });
    log.push_back("before give");
    semGive(s);
    log.push_back("after give");
    EXPECT_EQ(log, (std::vector<std::string>{"before give", "waiter", "after give"}));
    awaitEnd(t);
    semDelete(s);
  });
}

// Shows that only one task runs at a time although each has its own host thread. The busy task
// counts its layer calls, and the higher task samples that count before and after 50 calls of its
// own. Any difference would mean the two ran side by side.
TEST(Scheduler, BusyTaskInLayerCallsIsPreemptedOnTheTickThatReadiesAHigherOne) {
  inTask(50, [] {
    // Volatile makes the loop read the flag again on each pass. The scenario sets it only after
    // its checks.
    volatile bool stop = false;
    volatile uint64_t busyCalls = 0;
    TASK_ID busy = spawn("tBusy", 200, [&] {
      while (!stop) {
        tickGet();
        busyCalls = busyCalls + 1;
      }
    });
    ULONG wokeAt = 0;
    uint64_t before = 0, after = 0;
    ULONG t0 = tickGet();
    TASK_ID w = spawn("tWake", 100, [&] {
      // The higher task runs first when the scenario steps the clock, so its delay starts at t0
      // and ends at t0 + 5, inside the ten ticks stepped below.
      taskDelay(5);
      wokeAt = tickGet();
      before = busyCalls;
      for (int i = 0; i < 50; ++i) tickGet();
      after = busyCalls;
    });
    host::vclockAdvance(10);
    EXPECT_EQ(wokeAt, t0 + 5);
    EXPECT_EQ(before, after) << "the busy task ran while the higher one was ready";
    EXPECT_GT(busyCalls, 0u);
    stop = true;
    awaitEnd(busy);
    awaitEnd(w);
  });
}

// Here the lower task is inside loop.run() and not in a loop of layer calls, so the tick has to
// take the processor away from the middle of that code.
TEST(Scheduler, TaskInIecEndlessLoopIsPreemptedAndDeletable) {
  IecLoop loop;
  inTask(50, [&] {
    TASK_ID busy = spawn("tIecLoop", 200, [&] { loop.run(); });
    ULONG t0 = tickGet();
    ULONG wokeAt = 0;
    TASK_ID w = spawn("tWake", 100, [&] {
      taskDelay(5);
      wokeAt = tickGet();
    });
    host::vclockAdvance(10);
    EXPECT_EQ(wokeAt, t0 + 5);
    // It stood in the loop when it lost the processor.
    WIND_TCB* tcb = taskTcb(busy);
    // The control block is read through this pointer, so a null result has to end the scenario
    // before the saved registers are used.
    ASSERT_NE(tcb, nullptr);
    // The program counter saved at the switch has to lie in the 4096 bytes that start at
    // loop.page. This proves that the task was stopped in the loop's own code and not at a
    // convenient point in the layer.
    auto pc = reinterpret_cast<uintptr_t>(tcb->regs.pc);
    EXPECT_GE(pc, reinterpret_cast<uintptr_t>(loop.page));
    EXPECT_LT(pc, reinterpret_cast<uintptr_t>(loop.page) + 4096);
    // The body has no stop flag, so the task is removed by deletion where the other tests wait for
    // its end.
    EXPECT_EQ(taskDelete(busy), OK);
    EXPECT_EQ(taskIdVerify(busy), ERROR);
    awaitEnd(w);
  });
}

// The high task starts first and is due at t0 + 2, but the locker holds the task lock until its
// own tickGet reads t0 + 10. Ticks must go on under the lock or that loop would never end, and the
// high task must get in at the unlock, in the same tick.
TEST(Scheduler, TaskLockHoldsOffAHigherTaskWhileTicksGoOn) {
  inTask(50, [] {
    ULONG t0 = tickGet();
    ULONG unlockedAt = 0, highRanAt = 0;
    TASK_ID lo = spawn("tLocker", 150, [&] {
      taskLock();
      while (tickGet() < t0 + 10) {
      }
      unlockedAt = tickGet();
      taskUnlock();
    });
    TASK_ID hi = spawn("tHigh", 100, [&] {
      taskDelay(2);
      highRanAt = tickGet();
    });
    host::vclockAdvance(20);
    EXPECT_EQ(unlockedAt, t0 + 10);
    EXPECT_EQ(highRanAt, unlockedAt);
    awaitEnd(lo);
    awaitEnd(hi);
  });
}

// The task lock counts only while its holder has the processor. tOther (160) ranks below tLocker
// (150), so it can run in the first tick only because the locker has blocked. The semaphore is
// never given: the take ends by its three-tick limit, and the unlock then pairs with the lock.
TEST(Scheduler, LockedTaskThatBlocksLetsOthersRun) {
  inTask(50, [] {
    bool otherRan = false;
    SEM_ID s = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
    TASK_ID lo = spawn("tLocker", 150, [&] {
      taskLock();
      semTake(s, 3);
      taskUnlock();
    });
    TASK_ID other = spawn("tOther", 160, [&] { otherRan = true; });
    host::vclockAdvance(1);
    EXPECT_TRUE(otherRan);
    awaitEnd(lo);
    awaitEnd(other);
    semDelete(s);
  });
}

// What interrupt routines and other tasks saw of a locked section.
struct LockWatch {
  // Set just after the lock is taken and cleared just before it is released, so whoever reads true
  // ran inside the locked section.
  volatile bool locked = false;
  int hookCalls = 0;
  int hookInLock = 0;
  int wdInLock = -1;  // -1: not run
  int auxInLock = 0;
};

// Called for each tick while added. It counts all its calls and, separately, those that fell
// inside the locked section.
void lockWatchHook(uint64_t, void* a) {
  auto* w = static_cast<LockWatch*>(a);
  ++w->hookCalls;
  w->hookInLock += w->locked ? 1 : 0;
}

// Stores 0 or 1 and does not count, so the initial -1 still shows that the watchdog never ran.
int lockWatchWd(_Vx_usr_arg_t a) {
  auto* w = reinterpret_cast<LockWatch*>(a);
  w->wdInLock = w->locked ? 1 : 0;
  return 0;
}

int lockWatchAux(_Vx_usr_arg_t a) {
  auto* w = reinterpret_cast<LockWatch*>(a);
  w->auxInLock += w->locked ? 1 : 0;
  return 0;
}

// One kind of lock behind a common pair of calls: the value that lock returns goes back to unlock
// as its key.
struct LockCase {
  const char* name;
  int (*lock)();
  void (*unlock)(int);
  bool isrsInLock;  // interrupt routines run while it is held
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in its messages in
// place of the raw bytes of the struct.
void PrintTo(const LockCase& c, std::ostream* os) { *os << c.name; }

class LockedSection : public ::testing::TestWithParam<LockCase> {};

// The locked task uses more than three ticks' share of layer calls. No
// other task takes the processor meanwhile: not one readied by the tick,
// nor one back from a host wait, nor one readied by the locked task
// itself. They run at the unlock, in priority order.
TEST_P(LockedSection, NoOtherTaskRunsUntilTheUnlock) {
  LockCase c = GetParam();
  inTask(50, [&] {
    LockWatch w;
    std::vector<std::string> log;
    // A task that runs during the locked section logs its name with " inside" added, so the single
    // comparison of the log checks both the order and the exclusion.
    auto mark = [&](const char* who) { log.push_back(std::string(who) + (w.locked ? " inside" : "")); };
    std::atomic<bool> release{false};
    SEM_ID s = semBCreate(SEM_Q_PRIORITY, SEM_EMPTY);
    WDOG_ID wd = wdCreate();
    ULONG base = tickGet();
    ULONG lockedAt = 0, beforeUnlock = 0, afterUnlock = 0;
    int hookBefore = 0, hookAfter = 0;
    host::tickHookAdd(lockWatchHook, &w);
    // Due at base + 2, while the section starts at base + 1. With a task lock the routine
    // therefore runs inside the section; with interrupts locked it has to wait for the unlock and
    // finds the flag cleared.
    wdStart(wd, 2, reinterpret_cast<FUNCPTR>(lockWatchWd), reinterpret_cast<_Vx_usr_arg_t>(&w));
    sysAuxClkConnect(reinterpret_cast<FUNCPTR>(lockWatchAux), reinterpret_cast<_Vx_usr_arg_t>(&w));
    // Two auxiliary interrupts for each system tick, so several fall into a section that lasts
    // three ticks.
    sysAuxClkRateSet(2 * sysClkRateGet());
    sysAuxClkEnable();
    // This task gives up the virtual processor with hostWaitBegin and spins on its host thread
    // alone. It makes no layer call in the loop, so its return is decided by the release flag and
    // not by the clock.
    TASK_ID hw = spawn("tHostWait", 100, [&] {
      host::hostWaitBegin();
      while (!release.load()) {
        // stands for a blocking socket call
      }
      host::hostWaitEnd();
      mark("hostwait");
    });
    TASK_ID given = spawn("tGiven", 100, [&] {
      semTake(s, WAIT_FOREVER);
      mark("given");
    });
    TASK_ID high = spawn("tHigh", 100, [&] {
      taskDelay(2);
      mark("high");
    });
    TASK_ID locker = spawn("tLocker", 150, [&] {
      taskDelay(1);  // starts on a fresh tick
      int k = c.lock();
      w.locked = true;
      lockedAt = tickGet();
      hookBefore = w.hookCalls;
      release.store(true);
      // Waits until the host thread has come back and its task is ready but held off by the lock.
      // This fixes its place ahead of tGiven. The id check ends the loop should the task be gone,
      // since it could then never become ready.
      while (taskIdVerify(hw) == OK && !taskIsReady(hw)) {
      }
      // Readies tGiven from inside the section: the give must not switch tasks while the lock is
      // held.
      semGive(s);
      for (int i = 0; i < 3500; ++i) tickGet();
      beforeUnlock = tickGet();
      // The flag has to drop before the unlock call. The higher tasks run inside that call, and
      // would be logged as "inside" if it were still set.
      w.locked = false;
      c.unlock(k);
      // Read only after the preempting tasks have run and the locker has the processor back, so it
      // also shows how far the clock moved during the unlock.
      afterUnlock = tickGet();
      hookAfter = w.hookCalls;
      mark("unlocked");
    });
    // Ready in the same tick as the locker and at the same priority, but spawned after it. Equal
    // priority gives no right to preempt, so it runs only when the locker has ended.
    TASK_ID equal = spawn("tEqual", 150, [&] {
      taskDelay(1);
      mark("equal");
    });
    host::vclockAdvance(6);
    for (TASK_ID t : {hw, given, high, locker, equal}) awaitEnd(t);
    // The clock routine, the hook and the watchdog all hold the address of w, so they are taken
    // out before w goes out of scope.
    sysAuxClkDisable();
    sysAuxClkConnect(nullptr, 0);
    host::tickHookRemove(lockWatchHook, &w);
    wdDelete(wd);
    semDelete(s);

    // Three tasks share priority 100 and run in the order they became ready: the host wait returns
    // first, then comes the give, then the delay that ends at base + 2. The locker (150) goes on
    // after them.
    EXPECT_EQ(log, (std::vector<std::string>{"hostwait", "given", "high", "unlocked", "equal"}));
    EXPECT_EQ(lockedAt, base + 1);
    if (c.isrsInLock) {
      // Under a task lock time passes as usual: at least three ticks, each seen by the hook, and
      // the watchdog on time. The unlock itself then takes no tick.
      EXPECT_GE(beforeUnlock - lockedAt, 3u);
      EXPECT_GE(w.hookInLock, 3);
      EXPECT_EQ(w.wdInLock, 1);
      EXPECT_GT(w.auxInLock, 0);
      EXPECT_EQ(afterUnlock, beforeUnlock);
    } else {
      // With interrupts locked the virtual clock stands still however many layer calls are made,
      // so all 3500 of them fall in the tick in which the lock was taken.
      EXPECT_EQ(beforeUnlock, lockedAt) << "a tick came in while interrupts were locked";
      EXPECT_EQ(w.hookInLock, 0);
      EXPECT_EQ(w.wdInLock, 0);
      EXPECT_EQ(w.auxInLock, 0);
      // The held-off tick comes in at the unlock, once.
      EXPECT_EQ(afterUnlock, lockedAt + 1);
      EXPECT_EQ(hookAfter - hookBefore, 1);
    }
  });
}

INSTANTIATE_TEST_SUITE_P(
    Locks, LockedSection,
    ::testing::Values(LockCase{"IntLock", [] { return intLock(); }, [](int k) { intUnlock(k); }, false},
                      LockCase{"TaskLock",
                               [] {
                                 // taskLock has no key to hand back, so 0 fills the place and the
                                 // unlock ignores it.
                                 taskLock();
                                 return 0;
                               },
                               [](int) { taskUnlock(); }, true}),
    [](const ::testing::TestParamInfo<LockCase>& i) { return std::string(i.param.name); });

// A time-critical task readied while a lower one holds the processor: by
// the clock's pass or by a thread outside the layer.
enum class Readier { Tick, HostThread };
// What the lower task holds while the high one is readied. Nothing means that it only loops
// through layer calls.
enum class LowerHolds { Nothing, TaskLock, IntLock };

struct HandOverCase {
  const char* name;
  Readier by;
  LowerHolds holds;
  bool deletedInLock;  // the lower one deletes the readied task before its unlock
};

void PrintTo(const HandOverCase& c, std::ostream* os) { *os << c.name; }

class HandOver : public ::testing::TestWithParam<HandOverCase> {};

// Shared between the two tasks, the watchdog routine and a plain host thread. That thread is not
// scheduled by the layer, so one-task-at-a-time does not protect the fields it touches and they
// are atomic.
struct HandOverWatch {
  SEM_ID sem;
  std::atomic<uint64_t> calls{0};
  std::atomic<bool> locked{false};
  std::atomic<bool> readied{false};
  std::atomic<uint64_t> callsAtReady{0};
  // Written by the watchdog routine alone, so it has a meaning only in the cases readied by the
  // tick.
  ULONG readyTick = 0;
};

// Takes the call count and the tick before giving the semaphore, so both belong to the moment at
// which the high task becomes ready. The readied flag is set last because the locked task waits
// for it.
int handOverWd(_Vx_usr_arg_t a) {
  auto* w = reinterpret_cast<HandOverWatch*>(a);
  w->callsAtReady = w->calls.load();
  w->readyTick = tickGet();
  semGive(w->sem);
  w->readied = true;
  return 0;
}

// The readied task takes the processor at the lower task's next preemption
// point, before the lower one goes on past it, and in the tick that readied
// it; a task lock or interrupt lock of the lower one holds it off until the
// unlock, and a task deleted meanwhile never runs.
TEST_P(HandOver, ReadiedTaskRunsAtTheLowerTasksNextPreemptionPoint) {
  const HandOverCase c = GetParam();
  inTask(50, [&] {
    HandOverWatch w;
    w.sem = semBCreate(SEM_Q_PRIORITY, SEM_EMPTY);
    std::atomic<bool> stop{false}, highRan{false};
    uint64_t callsSeen = 0, callsAtUnlock = 0, callsWhileHighRan = 0;
    bool lockedSeen = true;
    ULONG ranTick = 0;
    // At 20 this task outranks the scenario (50) too, so it is pended on the semaphore before
    // spawn returns. Once woken it notes the lower task's count, makes 50 layer calls and compares
    // the count again: a change would mean that the lower task kept running beside it.
    TASK_ID high = spawn("tHigh", 20, [&] {
      semTake(w.sem, WAIT_FOREVER);
      callsSeen = w.calls.load();
      lockedSeen = w.locked.load();
      ranTick = tickGet();
      for (int i = 0; i < 50; ++i) tickGet();
      callsWhileHighRan = w.calls.load() - callsSeen;
      highRan = true;
    });
    TASK_ID low = spawn("tLow", 150, [&] {
      if (c.holds != LowerHolds::Nothing) {
        // The comma expression takes the task lock and yields 0, so both kinds of lock fit the
        // same constant. The key is used only for intUnlock.
        const int k = c.holds == LowerHolds::IntLock ? intLock() : (taskLock(), 0);
        w.locked = true;
        // Keeps making layer calls under the lock until the high task has been readied, then makes
        // 50 more. Each of them would be a preemption point if the lock did not hold.
        while (!w.readied) {
          ++w.calls;
          tickGet();
        }
        for (int i = 0; i < 50; ++i) {
          ++w.calls;
          tickGet();
        }
        if (c.deletedInLock) {
          // The high task is ready but has not run yet. After this it must not run at all, even
          // when the unlock makes room for it.
          EXPECT_EQ(taskDelete(high), OK);
        }
        // Both values are stored before the unlock because the high task may run inside that call.
        // It must see locked as false, and its count must equal callsAtUnlock exactly.
        w.locked = false;
        callsAtUnlock = w.calls.load();
        if (c.holds == LowerHolds::IntLock)
          intUnlock(k);
        else
          taskUnlock();
      }
      // Stays busy after the unlock, so the high task always meets a running lower task and not an
      // idle processor.
      while (!stop) {
        ++w.calls;
        tickGet();
      }
    });
    WDOG_ID wd = wdCreate();
    std::thread giver;
    if (c.by == Readier::Tick) {
      // Started in the same tick in which t0 is read below, so the routine is expected at t0 + 3.
      wdStart(wd, 3, reinterpret_cast<FUNCPTR>(handOverWd), reinterpret_cast<_Vx_usr_arg_t>(&w));
    } else {
      giver = std::thread([&] {
        // Outside the layer, while the lower task runs (and holds its lock).
        const int64_t deadline = time(nullptr) + 60;
        // Gives only when the lower task has made at least ten calls and, where the case asks for
        // a lock, holds it. The limit of 60 seconds is host time, since this thread does not
        // follow the virtual clock; it keeps the join from waiting forever.
        while ((w.calls.load() < 10 || (c.holds != LowerHolds::Nothing && !w.locked)) && time(nullptr) < deadline) {
        }
        // A give from a thread that is no task of the layer. The count is read after it, so it is
        // never smaller than the count at the give.
        semGive(w.sem);
        w.callsAtReady = w.calls.load();
        w.readied = true;
      });
    }
    const ULONG t0 = tickGet();
    if (c.by == Readier::Tick) {
      // In one step: a locked task keeps the processor from this one
      // between steps.
      host::vclockAdvance(20);
    } else {
      // Host scheduling decides when the thread gives, so the clock is stepped until the result is
      // there, 2000 ticks at most. With a deleted task there is nothing to wait for but the lower
      // one being readied and unlocked.
      for (int i = 0; i < 2000 && !(c.deletedInLock ? !w.locked && w.readied.load() : highRan.load()); ++i)
        host::vclockAdvance(1);
    }
    // The thread uses w and the case by reference, so it has to end before they do.
    if (giver.joinable()) giver.join();
    // Two more ticks with the lower task still busy, in which a task deleted under the lock would
    // show itself if it could still run.
    host::vclockAdvance(2);
    stop = true;
    awaitEnd(low);
    if (c.deletedInLock) {
      EXPECT_FALSE(highRan);
      EXPECT_EQ(taskIdVerify(high), ERROR);
    } else {
      ASSERT_TRUE(highRan);
      awaitEnd(high);
      EXPECT_EQ(callsWhileHighRan, 0u) << "the lower task ran beside the higher one";
      if (c.holds == LowerHolds::Nothing) {
        // The lower task counts before it calls, which explains the one. If the high task is
        // readied at a count of 100, just after a preemption point, the lower one may still add 1
        // and is stopped in the next tickGet, at 101. A count of 102 would mean that it passed a
        // preemption point.
        EXPECT_LE(callsSeen, w.callsAtReady + 1) << "the lower task went on past its preemption point";
      } else {
        EXPECT_FALSE(lockedSeen);
        EXPECT_EQ(callsSeen, callsAtUnlock) << "the lower task went on past its unlock";
      }
      // Only here are both ticks known and no lock in between, so the high task must run in the
      // very tick whose interrupt readied it.
      if (c.by == Readier::Tick && c.holds == LowerHolds::Nothing) {
        EXPECT_EQ(w.readyTick, t0 + 3);
        EXPECT_EQ(ranTick, w.readyTick) << "not in the tick that readied it";
      }
    }
    wdDelete(wd);
    semDelete(w.sem);
  });
}

// There is no case of a tick with an interrupt lock. The watchdog could not run while interrupts
// are locked, and the locked task, which waits for readied, would never reach its unlock.
INSTANTIATE_TEST_SUITE_P(
    Cases, HandOver,
    ::testing::Values(HandOverCase{"TickBusyLower", Readier::Tick, LowerHolds::Nothing, false},
                      HandOverCase{"TickTaskLocked", Readier::Tick, LowerHolds::TaskLock, false},
                      HandOverCase{"HostBusyLower", Readier::HostThread, LowerHolds::Nothing, false},
                      HandOverCase{"HostTaskLocked", Readier::HostThread, LowerHolds::TaskLock, false},
                      HandOverCase{"HostIntLocked", Readier::HostThread, LowerHolds::IntLock, false},
                      HandOverCase{"HostIntLockedDeleted", Readier::HostThread, LowerHolds::IntLock, true},
                      HandOverCase{"TickTaskLockedDeleted", Readier::Tick, LowerHolds::TaskLock, true}),
    [](const ::testing::TestParamInfo<HandOverCase>& i) { return std::string(i.param.name); });

// Delay and suspension are separate states that a task can have at once. The delay runs out during
// the 20 ticks and only the suspension is left.
TEST(Scheduler, SuspendedDelayedTaskStaysSuspendedAfterItsDelay) {
  inTask(150, [] {
    bool ran = false;
    TASK_ID t = spawn("tDelayed", 100, [&] {
      taskDelay(10);
      ran = true;
    });
    EXPECT_TRUE(taskIsDelayed(t));
    EXPECT_EQ(taskSuspend(t), OK);
    host::vclockAdvance(20);
    EXPECT_FALSE(ran);
    EXPECT_TRUE(taskIsSuspended(t));
    EXPECT_FALSE(taskIsDelayed(t));
    // Nothing else holds the task back, and it outranks the scenario (100 against 150), so it runs
    // to its end before taskResume returns.
    EXPECT_EQ(taskResume(t), OK);
    EXPECT_TRUE(ran);
    awaitEnd(t);
  });
}

// A delay of 0 waits for no tick: it moves the caller behind the other ready tasks of its
// priority. Three rounds each therefore interleave as "ababab", all within one tick.
TEST(Scheduler, DelayZeroYieldsToTasksOfEqualPriority) {
  inTask(50, [] {
    std::vector<char> log;
    auto body = [&](char c) {
      for (int i = 0; i < 3; ++i) {
        log.push_back(c);
        taskDelay(0);
      }
    };
    TASK_ID a = create("tA", 120, [&] { body('a'); });
    TASK_ID b = create("tB", 120, [&] { body('b'); });
    taskActivate(a);
    taskActivate(b);
    host::vclockAdvance(1);
    EXPECT_EQ(std::string(log.begin(), log.end()), "ababab");
  });
}

// With slices of two ticks, eight ticks make about four turns: a, b, a, b. A letter is logged only
// when it differs from the last one, so the log has one entry for each turn and not one for each
// pass of the loop.
TEST(Scheduler, TimeSliceRotatesBusyTasksOfEqualPriority) {
  inTask(50, [] {
    volatile bool stop = false;
    std::vector<char> log;
    auto body = [&](char c) {
      while (!stop) {
        if (log.empty() || log.back() != c) log.push_back(c);
        tickGet();
      }
    };
    kernelTimeSlice(2);
    TASK_ID a = spawn("tA", 120, [&] { body('a'); });
    TASK_ID b = spawn("tB", 120, [&] { body('b'); });
    host::vclockAdvance(8);
    stop = true;
    // The slice applies to the whole kernel, not to these two tasks, so it is switched off before
    // later tests run.
    kernelTimeSlice(0);
    awaitEnd(a);
    awaitEnd(b);
    ASSERT_GE(log.size(), 4u);
    EXPECT_EQ(log[0], 'a');
    EXPECT_EQ(log[1], 'b');
  });
}

void leaveEarly(int* reached) {
  std::string s(100, 'x');  // never destroyed: no unwinding through exit
  vx::exit(3);
  *reached = 1;
}

// The exit call has to end tLeaver without ending the process or the other task. tOther is still
// pended after the tick, and the give proves that it can still run.
TEST(Scheduler, ExitEndsOnlyTheCallingTask) {
  inTask(50, [] {
    int reached = 0;
    bool otherDone = false;
    SEM_ID s = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
    TASK_ID leaver = spawn("tLeaver", 100, [&] { leaveEarly(&reached); });
    TASK_ID other = spawn("tOther", 110, [&] {
      semTake(s, WAIT_FOREVER);
      otherDone = true;
    });
    host::vclockAdvance(1);
    EXPECT_EQ(reached, 0);
    EXPECT_EQ(taskIdVerify(leaver), ERROR);
    EXPECT_EQ(taskIdVerify(other), OK);
    semGive(s);
    awaitEnd(other);
    EXPECT_TRUE(otherDone);
    semDelete(s);
  });
}

// Task a (100) stands at the head of the priority queue when it is deleted. The single give must
// reach b; if a were still queued, the give would be lost on a task that no longer exists.
TEST(Scheduler, DeletingATaskBlockedOnASemaphoreTakesItOutOfTheQueue) {
  inTask(50, [] {
    SEM_ID s = semBCreate(SEM_Q_PRIORITY, SEM_EMPTY);
    bool second = false;
    TASK_ID a = spawn("tA", 100, [&] { semTake(s, WAIT_FOREVER); });
    TASK_ID b = spawn("tB", 110, [&] {
      semTake(s, WAIT_FOREVER);
      second = true;
    });
    host::vclockAdvance(1);
    EXPECT_EQ(taskDelete(a), OK);
    semGive(s);
    host::vclockAdvance(1);
    EXPECT_TRUE(second);
    awaitEnd(b);
    semDelete(s);
  });
}

// Holding a mutex made with SEM_DELETE_SAFE protects its owner from deletion. The killer therefore
// blocks inside taskDelete until the give. It outranks the owner (100 against 150), so the
// deletion completes inside semGive and "owner after give" is never logged.
TEST(Scheduler, DeletionSafeTaskIsDeletedOnlyAfterItDropsSafety) {
  inTask(50, [] {
    SEM_ID m = semMCreate(SEM_Q_PRIORITY | SEM_DELETE_SAFE);
    std::vector<std::string> log;
    TASK_ID owner = spawn("tOwner", 150, [&] {
      semTake(m, WAIT_FOREVER);
      taskDelay(5);
      log.push_back("owner gives");
      semGive(m);
      log.push_back("owner after give");
    });
    // Lets the owner take the mutex before the killer starts. Without this tick the killer would
    // find a task that is not yet protected.
    host::vclockAdvance(1);
    TASK_ID killer = spawn("tKiller", 100, [&] {
      EXPECT_EQ(taskDelete(owner), OK);
      log.push_back("deleted");
    });
    host::vclockAdvance(10);
    EXPECT_EQ(log, (std::vector<std::string>{"owner gives", "deleted"}));
    EXPECT_EQ(taskIdVerify(owner), ERROR);
    awaitEnd(killer);
    semDelete(m);
  });
}

// At 200 the new task ranks below the scenario (150) and does not run. Raising it to 100 has to
// switch to it inside taskPrioritySet. The refused value of 300 leaves the scenario's own priority
// at 150.
TEST(Scheduler, PrioritySetReordersAtOnce) {
  inTask(150, [] {
    int prio = 0;
    bool ran = false;
    TASK_ID t = spawn("tLow", 200, [&] { ran = true; });
    EXPECT_FALSE(ran);
    EXPECT_EQ(taskPrioritySet(t, 100), OK);
    EXPECT_TRUE(ran);
    EXPECT_EQ(taskPrioritySet(taskIdSelf(), 300), ERROR);
    EXPECT_EQ(taskPriorityGet(0, &prio), OK);
    EXPECT_EQ(prio, 150);
  });
}

TEST(Tasks, NamesIdsAndRefusedIds) {
  inTask(50, [] {
    TASK_ID t = create("tNamed", 100, [] {});
    EXPECT_EQ(taskNameToId("tNamed"), t);
    EXPECT_STREQ(taskName(t), "tNamed");
    EXPECT_EQ(taskNameToId("tNoSuchTask"), TASK_ID_ERROR);
    EXPECT_EQ(errnoGet(), S_taskLib_NAME_NOT_FOUND);
    EXPECT_TRUE(taskIsSuspended(t));  // created, not activated
    cpuset_t set = 0, got = 0;
    // The mask has only to be stored and handed back; the task is never activated, so no placement
    // is tested.
    CPUSET_SET(set, 1);
    EXPECT_EQ(taskCpuAffinitySet(t, set), OK);
    EXPECT_EQ(taskCpuAffinityGet(t, &got), OK);
    EXPECT_EQ(got, set);
    EXPECT_EQ(taskDelete(t), OK);
    // Stale, odd and foreign ids are refused without being read.
    for (TASK_ID bad : {t, 1, -5, 0x12345640, static_cast<TASK_ID>(reinterpret_cast<uintptr_t>(&set) & 0x7fffffc0)}) {
      // The refused ids are one just deleted, small and negative numbers, an invented address, and
      // the address of a local rounded down to 64 bytes. That last one is real memory that holds
      // no task.
      EXPECT_EQ(taskIdVerify(bad), ERROR) << bad;
      EXPECT_EQ(taskTcb(bad), nullptr);
    }
    // 256 is the first value above the range of 0 to 255. The trampoline gets no function object
    // here, so this call must really be refused.
    EXPECT_EQ(taskSpawn("tBad", 256, 0, 4096, reinterpret_cast<FUNCPTR>(trampoline)), TASK_ID_ERROR);
    EXPECT_EQ(errnoGet(), S_taskLib_ILLEGAL_PRIORITY);
    // A long name is kept whole.
    std::string longName(40, 'n');
    TASK_ID l = create(longName.c_str(), 100, [] {});
    EXPECT_EQ(std::string(taskName(l)), longName);
    taskDelete(l);
  });
}

// Addresses below 2^31 keep their value as positive 32-bit integers. The test holds both the
// running stack and the control block to that.
TEST(Tasks, StacksAreLowAndLargerThanAsked) {
  inTask(50, [] {
    WIND_TCB* me = taskTcb(0);
    ASSERT_NE(me, nullptr);
    int local = 0;
    auto a = reinterpret_cast<uintptr_t>(&local);
    EXPECT_LT(a, uintptr_t(1) << 31);
    EXPECT_GE(a, reinterpret_cast<uintptr_t>(me->pStackLimit));
    EXPECT_LT(a, reinterpret_cast<uintptr_t>(me->pStackBase));
    // The stack grows down from pStackBase to pStackLimit. With a stackSize of 64 KiB the span has
    // to be at least 2 * 64 + 64 = 192 KiB.
    EXPECT_GE(size_t(me->pStackBase - me->pStackLimit), 2 * me->stackSize + 64 * 1024);
    EXPECT_LT(reinterpret_cast<uintptr_t>(me), uintptr_t(1) << 31);
  });
}

// ---------------------------------------------------------------------
// Semaphores

TEST(Semaphores, MutexTakenTwiceByItsOwnerNeedsTwoGives) {
  inTask(150, [] {
    SEM_ID m = semMCreate(SEM_Q_PRIORITY);
    ASSERT_EQ(semTake(m, NO_WAIT), OK);
    ASSERT_EQ(semTake(m, NO_WAIT), OK);
    STATUS other = OK;
    // Each probe task (100) outranks the scenario (150) and does not wait, so it has finished when
    // spawn returns and its result can be read at once.
    auto probe = [&] { spawn("tProbe", 100, [&] { other = semTake(m, NO_WAIT); }); };
    EXPECT_EQ(semGive(m), OK);
    probe();
    EXPECT_EQ(other, ERROR);
    // The second give matches the second take and frees the mutex. The next probe then takes it,
    // which is why the scenario's third give comes from a task that is not the owner.
    EXPECT_EQ(semGive(m), OK);
    probe();
    EXPECT_EQ(other, OK);
    // Not the owner: refused.
    EXPECT_EQ(semGive(m), ERROR);
    EXPECT_EQ(errnoGet(), S_semLib_INVALID_OPERATION);
    semDelete(m);
  });
}

struct WaitOrderCase {
  const char* name;
  int options;
  bool mutex;
  const char* expected;  // waiters pend in the order L(120), H(110)
};

class WaitOrder : public ::testing::TestWithParam<WaitOrderCase> {};

// L pends one tick before H, so a FIFO queue yields "LH" and a priority queue "HL". The mutex
// starts out held by the scenario, because otherwise the first waiter would take it without
// pending.
TEST_P(WaitOrder, WaitersAreWokenInQueueOrder) {
  WaitOrderCase c = GetParam();
  inTask(50, [&] {
    SEM_ID s = c.mutex ? semMCreate(c.options) : semBCreate(c.options, SEM_EMPTY);
    if (c.mutex) semTake(s, WAIT_FOREVER);
    std::string order;
    auto waiter = [&](char n) {
      // The letter is captured by value because the parameter is gone when this function returns,
      // long before the task uses it. The rest are scenario locals and live long enough.
      return [&, n] {
        semTake(s, WAIT_FOREVER);
        order += n;
        if (c.mutex) semGive(s);
      };
    };
    TASK_ID l = spawn("tL", 120, waiter('L'));
    host::vclockAdvance(1);
    TASK_ID h = spawn("tH", 110, waiter('H'));
    host::vclockAdvance(1);
    // One give at a time: the queue, not the waiters' priorities, decides
    // who is woken.
    semGive(s);
    host::vclockAdvance(1);
    // A mutex needs only the one give, since each waiter passes it on when done. The waiters on a
    // binary semaphore do not give it back, so the second one needs a give of its own.
    if (!c.mutex) {
      semGive(s);
      host::vclockAdvance(1);
    }
    EXPECT_EQ(order, c.expected);
    awaitEnd(l);
    awaitEnd(h);
    semDelete(s);
  });
}

INSTANTIATE_TEST_SUITE_P(
    Queues, WaitOrder,
    ::testing::Values(WaitOrderCase{"BinaryPriority", SEM_Q_PRIORITY, false, "HL"},
                      WaitOrderCase{"BinaryFifo", SEM_Q_FIFO, false, "LH"},
                      WaitOrderCase{"MutexPriority", SEM_Q_PRIORITY, true, "HL"},
                      WaitOrderCase{"MutexFifo", SEM_Q_FIFO, true, "LH"}),
    [](const ::testing::TestParamInfo<WaitOrderCase>& i) { return std::string(i.param.name); });

// Low (200) owns the mutex that high (100) waits for, while mid (150) never stops calling. Unless
// low is raised to 100, mid would keep it from running, so it would never see the release flag and
// high would wait for good.
TEST(Semaphores, InversionSafeMutexRaisesTheOwnerAndRestoresIt) {
  inTask(50, [] {
    SEM_ID m = semMCreate(SEM_Q_PRIORITY | SEM_INVERSION_SAFE);
    volatile bool release = false;
    std::vector<std::string> log;
    TASK_ID low = spawn("tLow", 200, [&] {
      semTake(m, WAIT_FOREVER);
      while (!release) taskDelay(1);
      log.push_back("low gives");
      semGive(m);
      log.push_back("low after give");
    });
    host::vclockAdvance(1);
    TASK_ID high = spawn("tHigh", 100, [&] {
      semTake(m, WAIT_FOREVER);
      log.push_back("high has it");
      semGive(m);
    });
    // A middle task busy with layer calls must not starve the raised owner.
    volatile bool stopMid = false;
    TASK_ID mid = spawn("tMid", 150, [&] {
      while (!stopMid) tickGet();
    });
    host::vclockAdvance(2);
    EXPECT_TRUE(log.empty());
    int p = 0;
    taskPriorityGet(low, &p);
    EXPECT_EQ(p, 100);
    release = true;
    host::vclockAdvance(3);
    // "low after give" is missing on purpose. The give drops low back to 200, below mid, which is
    // still busy, so low cannot go on to its last line yet.
    EXPECT_EQ(log, (std::vector<std::string>{"low gives", "high has it"}));
    taskPriorityGet(low, &p);
    EXPECT_EQ(p, 200);
    // Mid has to stop first: until then low gets no processor time at its own priority and could
    // not end.
    stopMid = true;
    awaitEnd(mid);
    awaitEnd(low);
    awaitEnd(high);
    semDelete(m);
  });
}

// High waits for m2, which mid owns; mid waits for m1, which low owns. The priority of 100 has to
// travel through both links, so low is raised by a task that does not even wait for its mutex.
TEST(Semaphores, InheritancePassesAlongAChainAndEndsWithATimeout) {
  inTask(50, [] {
    SEM_ID m1 = semMCreate(SEM_Q_PRIORITY | SEM_INVERSION_SAFE);
    SEM_ID m2 = semMCreate(SEM_Q_PRIORITY | SEM_INVERSION_SAFE);
    TASK_ID low = spawn("tLow", 200, [&] {
      semTake(m1, WAIT_FOREVER);
      taskDelay(100);
      semGive(m1);
    });
    host::vclockAdvance(1);
    TASK_ID mid = spawn("tMid", 150, [&] {
      semTake(m2, WAIT_FOREVER);
      semTake(m1, WAIT_FOREVER);
      semGive(m1);
      semGive(m2);
    });
    host::vclockAdvance(1);
    TASK_ID high = spawn("tHigh", 100, [&] { semTake(m2, 10); });
    host::vclockAdvance(1);
    int pl = 0, pm = 0;
    taskPriorityGet(low, &pl);
    taskPriorityGet(mid, &pm);
    EXPECT_EQ(pl, 100);
    EXPECT_EQ(pm, 100);
    // The high task gives up: what it lent goes back down the chain.
    host::vclockAdvance(11);
    // The wait of 10 ticks has run out. Mid falls back to its own 150, and low falls to 150 and
    // not to 200, because mid is still waiting for m1.
    taskPriorityGet(low, &pl);
    taskPriorityGet(mid, &pm);
    EXPECT_EQ(pl, 150);
    EXPECT_EQ(pm, 150);
    awaitEnd(high);
    awaitEnd(low);
    awaitEnd(mid);
    semDelete(m1);
    semDelete(m2);
  });
}

TEST(Semaphores, TakeTimesOutExactlyAfterItsTicks) {
  inTask(50, [] {
    SEM_ID s = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
    // A value that is neither OK nor ERROR, so an early return of either kind would show at tick
    // 399.
    STATUS rc = 12345;
    int err = 0;
    ULONG t0 = 0, t1 = 0;
    TASK_ID w = spawn("tWaiter", 100, [&] {
      t0 = tickGet();
      rc = semTake(s, 400);
      err = errnoGet();
      t1 = tickGet();
    });
    // Steps to the last tick before the limit. One tick more ends the wait, which pins the
    // time-out to exactly 400 and not to 399 or 401.
    host::vclockAdvance(399);
    EXPECT_EQ(rc, 12345);
    EXPECT_TRUE(taskIsPended(w));
    host::vclockAdvance(1);
    EXPECT_EQ(rc, ERROR);
    EXPECT_EQ(err, S_objLib_OBJ_TIMEOUT);
    EXPECT_EQ(t1 - t0, 400u);
    awaitEnd(w);
    semDelete(s);
  });
}

// At 4000 ticks a second, 60 seconds are 240000 ticks. The take must still be pending after 239999
// of them and end on the last.
TEST(Semaphores, SixtySecondTimeOutIsSteppedNotWaited) {
  inTask(50, [] {
    sysClkRateSet(4000);
    SEM_ID s = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
    STATUS rc = 1;
    TASK_ID w = spawn("tWaiter", 100, [&] { rc = semTake(s, 60 * 4000); });
    host::vclockAdvance(60 * 4000 - 1);
    EXPECT_EQ(rc, 1);
    host::vclockAdvance(1);
    EXPECT_EQ(rc, ERROR);
    awaitEnd(w);
    semDelete(s);
    // The clock rate outlives the test, so it is put back for the ones that follow.
    sysClkRateSet(60);
  });
}

TEST(Semaphores, NoWaitCountingFlushAndDeleteCases) {
  inTask(50, [] {
    SEM_ID c = semCCreate(SEM_Q_FIFO, 2);
    EXPECT_EQ(semTake(c, NO_WAIT), OK);
    EXPECT_EQ(semTake(c, NO_WAIT), OK);
    EXPECT_EQ(semTake(c, NO_WAIT), ERROR);
    EXPECT_EQ(errnoGet(), S_objLib_OBJ_UNAVAILABLE);
    semGive(c);
    semGive(c);
    // Three gives and then three takes: the initial count of 2 is a starting value and not an
    // upper limit.
    semGive(c);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(semTake(c, NO_WAIT), OK);
    semDelete(c);

    // Flush readies every waiter; delete wakes them with an error.
    SEM_ID b = semBCreate(SEM_Q_PRIORITY, SEM_EMPTY);
    int flushed = 0;
    int deletedErr = 0;
    STATUS deletedRc = OK;
    for (int i = 0; i < 3; ++i)
      spawn("tFlushed", 100 + i, [&] {
        if (semTake(b, WAIT_FOREVER) == OK) ++flushed;
      });
    host::vclockAdvance(1);
    EXPECT_EQ(semFlush(b), OK);
    host::vclockAdvance(1);
    EXPECT_EQ(flushed, 3);
    EXPECT_EQ(semTake(b, NO_WAIT), ERROR);  // a flush leaves it empty
    TASK_ID d = spawn("tDeleted", 100, [&] {
      deletedRc = semTake(b, WAIT_FOREVER);
      deletedErr = errnoGet();
    });
    host::vclockAdvance(1);
    // The waiter is still pended here. It has to come back with an error that tells of the
    // deletion, since a result of OK would claim a semaphore that no longer exists.
    EXPECT_EQ(semDelete(b), OK);
    host::vclockAdvance(1);
    EXPECT_EQ(deletedRc, ERROR);
    EXPECT_EQ(deletedErr, S_objLib_OBJ_DELETED);
    awaitEnd(d);
    // The stale id is refused, not used.
    EXPECT_EQ(semGive(b), ERROR);
    EXPECT_EQ(errnoGet(), S_objLib_OBJ_ID_ERROR);
    EXPECT_EQ(semTake(nullptr, NO_WAIT), ERROR);
    // A flush readies all waiters at once, which cannot fit a mutex that has one owner at a time,
    // so it is refused.
    EXPECT_EQ(semFlush(semMCreate(0)), ERROR);
    // Options that cannot work are refused at creation.
    EXPECT_EQ(semMCreate(SEM_Q_FIFO | SEM_INVERSION_SAFE), nullptr);
    // Deletion safety protects an owner, and a binary semaphore has none.
    EXPECT_EQ(semBCreate(SEM_DELETE_SAFE, SEM_FULL), nullptr);
  });
}

// The owner (100) takes the mutex and ends before the waiter (110) gets to its take. The waiter
// must have it after the first tick, well before its limit of 50, so ending the task has to
// release what it held.
TEST(Semaphores, OwnerThatEndsHandsItsMutexOn) {
  inTask(50, [] {
    SEM_ID m = semMCreate(SEM_Q_PRIORITY);
    STATUS got = ERROR;
    TASK_ID owner = spawn("tOwner", 100, [&] {
      semTake(m, WAIT_FOREVER);
      vx::exit(0);
    });
    TASK_ID waiter = spawn("tWaiter", 110, [&] { got = semTake(m, 50); });
    host::vclockAdvance(1);
    EXPECT_EQ(taskIdVerify(owner), ERROR);
    EXPECT_EQ(got, OK);
    awaitEnd(waiter);
    semDelete(m);
  });
}

// ---------------------------------------------------------------------
// Message queues and events

TEST(MsgQ, FifoUrgentTruncationAndFullQueue) {
  inTask(50, [] {
    // Room for three messages of up to 8 bytes. The lengths below include the terminating zero:
    // "one" is 4 and "urgent" is 7, which is why the received text can be compared as a string.
    MSG_Q_ID q = msgQCreate(3, 8, MSG_Q_FIFO);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(msgQSend(q, "one", 4, NO_WAIT, MSG_PRI_NORMAL), OK);
    EXPECT_EQ(msgQSend(q, "two", 4, NO_WAIT, MSG_PRI_NORMAL), OK);
    EXPECT_EQ(msgQSend(q, "urgent", 7, NO_WAIT, MSG_PRI_URGENT), OK);
    EXPECT_EQ(msgQSend(q, "full", 5, NO_WAIT, MSG_PRI_NORMAL), ERROR);
    EXPECT_EQ(errnoGet(), S_objLib_OBJ_UNAVAILABLE);
    // The queue is full as well at this point, yet the error is about the length: a message of 10
    // bytes could never fit, so its size is judged first.
    EXPECT_EQ(msgQSend(q, "too long!", 10, NO_WAIT, MSG_PRI_NORMAL), ERROR);
    EXPECT_EQ(errnoGet(), S_msgQLib_INVALID_MSG_LENGTH);
    EXPECT_EQ(msgQNumMsgs(q), 3);
    char buf[16] = {};
    // The urgent message was sent last and comes out first; the normal ones keep their order
    // behind it.
    EXPECT_EQ(msgQReceive(q, buf, sizeof buf, NO_WAIT), 7);
    EXPECT_STREQ(buf, "urgent");
    EXPECT_EQ(msgQReceive(q, buf, 2, NO_WAIT), 2);  // cut to the buffer
    EXPECT_EQ(std::string(buf, 2), "on");
    // The rest of "one" is gone with the short read. The next receive starts with the next message
    // and not with the remaining bytes.
    EXPECT_EQ(msgQReceive(q, buf, sizeof buf, NO_WAIT), 4);
    EXPECT_STREQ(buf, "two");
    EXPECT_EQ(msgQReceive(q, buf, sizeof buf, NO_WAIT), ERROR);
    EXPECT_EQ(errnoGet(), S_objLib_OBJ_UNAVAILABLE);
    ssize_t rc = 0;
    int err = 0;
    TASK_ID r = spawn("tRecv", 100, [&] {
      rc = msgQReceive(q, buf, sizeof buf, 5);
      err = errnoGet();
    });
    host::vclockAdvance(6);
    EXPECT_EQ(rc, ERROR);
    EXPECT_EQ(err, S_objLib_OBJ_TIMEOUT);
    awaitEnd(r);
    EXPECT_EQ(msgQDelete(q), OK);
    EXPECT_EQ(msgQNumMsgs(q), ERROR);
  });
}

// The receiver outranks the sender and waits first, so the values pass through a queue of one
// place without loss or reordering: 1, 2, 3 within a single tick.
TEST(MsgQ, BlockedSenderAndReceiverAreServedInOrder) {
  inTask(50, [] {
    MSG_Q_ID q = msgQCreate(1, sizeof(int), MSG_Q_PRIORITY);
    std::vector<int> got;
    TASK_ID r = spawn("tRecv", 100, [&] {
      for (int i = 0; i < 3; ++i) {
        int v = 0;
        if (msgQReceive(q, reinterpret_cast<char*>(&v), sizeof v, WAIT_FOREVER) == sizeof v) got.push_back(v);
      }
    });
    host::vclockAdvance(1);  // the receiver waits
    TASK_ID s = spawn("tSend", 120, [&] {
      for (int v = 1; v <= 3; ++v) msgQSend(q, reinterpret_cast<char*>(&v), sizeof v, WAIT_FOREVER, MSG_PRI_NORMAL);
    });
    host::vclockAdvance(1);
    EXPECT_EQ(got, (std::vector<int>{1, 2, 3}));
    awaitEnd(r);
    awaitEnd(s);
    // A sender blocked on a full queue learns of the deletion.
    int one = 1;
    // Fills the only place, so that the next sender has to block.
    msgQSend(q, reinterpret_cast<char*>(&one), sizeof one, NO_WAIT, MSG_PRI_NORMAL);
    STATUS rc = OK;
    int err = 0;
    TASK_ID blocked = spawn("tBlocked", 100, [&] {
      rc = msgQSend(q, reinterpret_cast<char*>(&one), sizeof one, WAIT_FOREVER, MSG_PRI_NORMAL);
      err = errnoGet();
    });
    host::vclockAdvance(1);
    msgQDelete(q);
    host::vclockAdvance(1);
    EXPECT_EQ(rc, ERROR);
    EXPECT_EQ(err, S_objLib_OBJ_DELETED);
    awaitEnd(blocked);
  });
}

// The received field is compared only when rc is OK. The left field is the set still pending
// afterwards, and it is checked in either case.
struct EventCase {
  const char* name;
  UINT32 sent;
  UINT32 wanted;
  UINT8 options;
  STATUS rc;
  UINT32 received;
  UINT32 left;
};

class Events : public ::testing::TestWithParam<EventCase> {};

TEST_P(Events, ReceiveWithOptions) {
  EventCase c = GetParam();
  inTask(100, [&] {
    // Drops events that may already be pending on this task, so that only those sent below count.
    eventClear();
    eventSend(taskIdSelf(), c.sent);
    UINT32 got = 0xdead;
    EXPECT_EQ(eventReceive(c.wanted, c.options, NO_WAIT, &got), c.rc);
    if (c.rc == OK) {
      EXPECT_EQ(got, c.received);
    }
    UINT32 left = 0;
    // Fetches what is still pending, whatever the wanted mask, to show what the receive before it
    // used up.
    eventReceive(0, EVENTS_FETCH, NO_WAIT, &left);
    EXPECT_EQ(left, c.left);
  });
}

// With 0x5 sent and 0x1 wanted, the receive reports 0x1 and also throws away 0x4, unless
// EVENTS_KEEP_UNWANTED leaves 0x4 pending or EVENTS_RETURN_ALL reports the full 0x5. A failed wait
// for all of 0x3 uses up nothing: 0x1 stays.
INSTANTIATE_TEST_SUITE_P(
    Options, Events,
    ::testing::Values(EventCase{"AnyClearsAll", 0x5, 0x1, EVENTS_WAIT_ANY, OK, 0x1, 0},
                      EventCase{"AllMissingOne", 0x1, 0x3, EVENTS_WAIT_ALL, ERROR, 0, 0x1},
                      EventCase{"AllPresent", 0x7, 0x3, EVENTS_WAIT_ALL, OK, 0x3, 0},
                      EventCase{"KeepUnwanted", 0x5, 0x1, EVENTS_WAIT_ANY | EVENTS_KEEP_UNWANTED, OK, 0x1, 0x4},
                      EventCase{"ReturnAll", 0x5, 0x1, EVENTS_WAIT_ANY | EVENTS_RETURN_ALL, OK, 0x5, 0}),
    [](const ::testing::TestParamInfo<EventCase>& i) { return std::string(i.param.name); });

TEST(EventsWait, SenderWakesWaiterAndTimeOutCounts) {
  inTask(150, [] {
    UINT32 got = 0;
    STATUS rc = ERROR;
    // The waiter (100) outranks the scenario (150), so it is pended when spawn returns and reacts
    // inside each eventSend. The first event is kept while it waits, and the second completes the
    // mask 0x3.
    TASK_ID w = spawn("tEv", 100, [&] { rc = eventReceive(0x3, EVENTS_WAIT_ALL, 20, &got); });
    eventSend(w, 0x1);
    EXPECT_EQ(rc, ERROR);  // still waiting for 0x2
    EXPECT_TRUE(taskIsPended(w));
    eventSend(w, 0x2);
    EXPECT_EQ(rc, OK);
    EXPECT_EQ(got, 0x3u);
    awaitEnd(w);
    int err = 0;
    ULONG t0 = tickGet(), t1 = 0;
    TASK_ID w2 = spawn("tEv2", 100, [&] {
      rc = eventReceive(0x1, EVENTS_WAIT_ANY, 7, &got);
      err = errnoGet();
      t1 = tickGet();
    });
    host::vclockAdvance(10);
    EXPECT_EQ(rc, ERROR);
    EXPECT_EQ(err, S_objLib_OBJ_TIMEOUT);
    EXPECT_EQ(t1 - t0, 7u);
    awaitEnd(w2);
  });
}

// ---------------------------------------------------------------------
// Watchdogs, interrupts, clocks

struct WdRecord {
  int calls = 0;
  ULONG tick = 0;
  BOOL inIsr = FALSE;
  _Vx_usr_arg_t arg = 0;
};

// Records the tick and the context as seen from inside the routine; the scenario could only read
// them afterwards.
int wdRoutine(_Vx_usr_arg_t a) {
  auto* r = reinterpret_cast<WdRecord*>(a);
  ++r->calls;
  r->tick = tickGet();
  r->inIsr = intContext();
  r->arg = a;
  return 0;
}

TEST(Watchdog, RoutineRunsOnceAtItsTickInInterruptContext) {
  inTask(50, [] {
    WdRecord rec;
    WDOG_ID wd = wdCreate();
    ULONG t0 = tickGet();
    ASSERT_EQ(wdStart(wd, 8, reinterpret_cast<FUNCPTR>(wdRoutine), reinterpret_cast<_Vx_usr_arg_t>(&rec)), OK);
    host::vclockAdvance(7);
    EXPECT_EQ(rec.calls, 0);
    host::vclockAdvance(1);
    EXPECT_EQ(rec.calls, 1);
    EXPECT_EQ(rec.tick, t0 + 8);
    EXPECT_TRUE(rec.inIsr);
    EXPECT_EQ(rec.arg, reinterpret_cast<_Vx_usr_arg_t>(&rec));
    host::vclockAdvance(20);
    EXPECT_EQ(rec.calls, 1);
    // Cancelled before its tick: never runs; restarted: counts anew.
    wdStart(wd, 5, reinterpret_cast<FUNCPTR>(wdRoutine), reinterpret_cast<_Vx_usr_arg_t>(&rec));
    host::vclockAdvance(3);
    wdStart(wd, 5, reinterpret_cast<FUNCPTR>(wdRoutine), reinterpret_cast<_Vx_usr_arg_t>(&rec));
    // The restart at tick 3 moves the due time from 5 to 3 + 5 = 8. These four steps reach tick 7
    // and pass the old due time, so a call here would mean that the first start was still active.
    host::vclockAdvance(4);
    EXPECT_EQ(rec.calls, 1);
    host::vclockAdvance(1);
    EXPECT_EQ(rec.calls, 2);
    wdStart(wd, 5, reinterpret_cast<FUNCPTR>(wdRoutine), reinterpret_cast<_Vx_usr_arg_t>(&rec));
    EXPECT_EQ(wdCancel(wd), OK);
    host::vclockAdvance(10);
    EXPECT_EQ(rec.calls, 2);
    EXPECT_EQ(wdDelete(wd), OK);
    // The watchdog is deleted, so its old id must be refused and no routine gets queued.
    EXPECT_EQ(wdStart(wd, 1, reinterpret_cast<FUNCPTR>(wdRoutine), 0), ERROR);
  });
}

struct Periodic {
  WDOG_ID wd;
  std::vector<ULONG> ticks;
};

// Starting again from inside the routine counts from the current tick, so the calls come every
// four ticks without drift.
int periodicRoutine(_Vx_usr_arg_t a) {
  auto* p = reinterpret_cast<Periodic*>(a);
  // Restarted first, from interrupt context, as a periodic timer does.
  wdStart(p->wd, 4, reinterpret_cast<FUNCPTR>(periodicRoutine), a);
  p->ticks.push_back(tickGet());
  return 0;
}

// In 21 ticks the routine runs at 4, 8, 12, 16 and 20 and is armed for 24. The deletion at 21 must
// cancel that pending start too, or the eight further ticks would add a sixth entry.
TEST(Watchdog, RoutineThatRestartsItselfRunsPeriodically) {
  inTask(50, [] {
    Periodic p{wdCreate(), {}};
    ULONG t0 = tickGet();
    wdStart(p.wd, 4, reinterpret_cast<FUNCPTR>(periodicRoutine), reinterpret_cast<_Vx_usr_arg_t>(&p));
    host::vclockAdvance(21);
    wdDelete(p.wd);
    host::vclockAdvance(8);
    EXPECT_EQ(p.ticks, (std::vector<ULONG>{t0 + 4, t0 + 8, t0 + 12, t0 + 16, t0 + 20}));
  });
}

struct IsrState {
  int calls = 0;
  BOOL inIsr = FALSE;
  SEM_ID sem = nullptr;
};

// Gives the semaphore only when one is set, so the same routine serves first as a plain counter
// and later to ready a task from interrupt context.
void isrRoutine(_Vx_usr_arg_t a) {
  auto* s = reinterpret_cast<IsrState*>(a);
  ++s->calls;
  s->inIsr = intContext();
  if (s->sem) semGive(s->sem);
}

TEST(Interrupts, RaisedRoutineRunsAtOnceUnlessLockedOrMasked) {
  inTask(150, [] {
    IsrState st;
    const int vec = 0x60;
    ASSERT_EQ(intConnect(INUM_TO_IVEC(vec), reinterpret_cast<VOIDFUNCPTR>(isrRoutine),
                         reinterpret_cast<_Vx_usr_arg_t>(&st)),
              OK);
    host::intSimRaise(vec);
    EXPECT_EQ(st.calls, 1);
    EXPECT_TRUE(st.inIsr);
    EXPECT_FALSE(intContext());
    // An interrupt raised while the lock is held is kept and not lost: its routine runs inside
    // intUnlock, before that call returns.
    int k = intLock();
    host::intSimRaise(vec);
    EXPECT_EQ(st.calls, 1);
    intUnlock(k);
    EXPECT_EQ(st.calls, 2);

    // A controller line that is off latches the interrupt.
    const int irq = 5;
    // Vectors from sysVectorIRQ0 upwards belong to the lines of the interrupt controller. Unlike
    // the plain vector above, they also need their line enabled.
    const int lineVec = sysVectorIRQ0 + irq;
    intConnect(INUM_TO_IVEC(lineVec), reinterpret_cast<VOIDFUNCPTR>(isrRoutine),
               reinterpret_cast<_Vx_usr_arg_t>(&st));
    host::intSimRaise(lineVec);
    EXPECT_EQ(st.calls, 2);
    // The interrupt latched while the line was off is delivered inside this call, which takes the
    // count from 2 to 3 without a new raise.
    EXPECT_EQ(sysIntEnablePIC(irq), OK);
    EXPECT_EQ(st.calls, 3);
    host::intSimRaise(lineVec);
    EXPECT_EQ(st.calls, 4);
    sysIntDisablePIC(irq);
    EXPECT_EQ(intVecGet(INUM_TO_IVEC(vec)), reinterpret_cast<VOIDFUNCPTR>(isrRoutine));

    // An interrupt that readies a higher task: that task runs before the
    // raiser goes on.
    st.sem = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
    bool woke = false;
    TASK_ID t = spawn("tIsrWaiter", 100, [&] {
      semTake(st.sem, WAIT_FOREVER);
      woke = true;
    });
    // The fifth call of the routine. After both disconnects a further raise has to leave the count
    // at 5.
    host::intSimRaise(vec);
    EXPECT_TRUE(woke);
    awaitEnd(t);
    EXPECT_EQ(intDisconnect(INUM_TO_IVEC(vec), reinterpret_cast<VOIDFUNCPTR>(isrRoutine),
                            reinterpret_cast<_Vx_usr_arg_t>(&st)),
              OK);
    EXPECT_EQ(intDisconnect(INUM_TO_IVEC(lineVec), reinterpret_cast<VOIDFUNCPTR>(isrRoutine),
                            reinterpret_cast<_Vx_usr_arg_t>(&st)),
              OK);
    host::intSimRaise(vec);
    EXPECT_EQ(st.calls, 5);
    semDelete(st.sem);
  });
}

// Taking the spin lock locks interrupts as well. intLock inside it returns a key for "already
// locked", so intUnlock restores that state and does not open the lock. The raised interrupt comes
// in only when the spin lock is given back.
TEST(Interrupts, SpinLockIsrNestsWithIntLock) {
  inTask(100, [] {
    IsrState st;
    const int vec = 0x61;
    intConnect(INUM_TO_IVEC(vec), reinterpret_cast<VOIDFUNCPTR>(isrRoutine), reinterpret_cast<_Vx_usr_arg_t>(&st));
    spinlockIsr_t l;
    spinLockIsrInit(&l, 0);
    spinLockIsrTake(&l);
    int k = intLock();
    host::intSimRaise(vec);
    intUnlock(k);
    EXPECT_EQ(st.calls, 0);
    spinLockIsrGive(&l);
    EXPECT_EQ(st.calls, 1);
    EXPECT_EQ(vxCpuConfigured(), 1u);
    intDisconnect(INUM_TO_IVEC(vec), reinterpret_cast<VOIDFUNCPTR>(isrRoutine), reinterpret_cast<_Vx_usr_arg_t>(&st));
  });
}

struct HookCount {
  std::vector<uint64_t> ticks;
  int inIsr = 0;
};

// Stores the tick number passed to the hook, so the scenario can check that the ticks follow one
// another and that each call came in interrupt context.
void tickHook(uint64_t tick, void* arg) {
  auto* h = static_cast<HookCount*>(arg);
  h->ticks.push_back(tick);
  h->inIsr += intContext() ? 1 : 0;
}

int auxRoutine(_Vx_usr_arg_t a) {
  ++*reinterpret_cast<int*>(a);
  return 0;
}

TEST(Clocks, TickHooksAuxClockAndTimestamps) {
  inTask(50, [] {
    sysClkRateSet(4000);
    HookCount h;
    host::tickHookAdd(tickHook, &h);
    host::vclockAdvance(3);
    host::tickHookRemove(tickHook, &h);
    host::vclockAdvance(3);
    ASSERT_EQ(h.ticks.size(), 3u);
    EXPECT_EQ(h.ticks[1], h.ticks[0] + 1);
    EXPECT_EQ(h.inIsr, 3);

    int aux = 0;
    sysAuxClkConnect(reinterpret_cast<FUNCPTR>(auxRoutine), reinterpret_cast<_Vx_usr_arg_t>(&aux));
    EXPECT_EQ(sysAuxClkRateSet(1000), OK);
    EXPECT_EQ(sysAuxClkRateGet(), 1000);
    EXPECT_EQ(sysAuxClkRateSet(0), ERROR);
    sysAuxClkEnable();
    // 1000 interrupts a second against 4000 ticks make one in four ticks, so 40 ticks give 10
    // calls. The count also shows that the refused rate of 0 left the 1000 in force.
    host::vclockAdvance(40);
    sysAuxClkDisable();
    host::vclockAdvance(40);
    EXPECT_EQ(aux, 10);

    // The time stamp restarts with every tick and counts one tick's worth.
    EXPECT_EQ(sysTimestampFreq(), sysTimestampPeriod() * static_cast<UINT32>(sysClkRateGet()));
    EXPECT_GE(sysTimestampFreq(), 1000000u);
    host::vclockAdvance(1);
    UINT32 a = sysTimestamp();
    UINT32 b = sysTimestampLock();
    EXPECT_GT(b, a);
    // Reading the time stamp moves it on, but 5000 reads within one tick must not carry it to the
    // end of the period, or it would claim a tick that has not come.
    for (int i = 0; i < 5000; ++i) b = sysTimestamp();
    EXPECT_LT(b, sysTimestampPeriod());
    // The new tick starts the stamp again, so the next value is smaller than the last one before
    // it.
    host::vclockAdvance(1);
    EXPECT_LT(sysTimestamp(), b);
    EXPECT_EQ(sysClkRateSet(0), ERROR);
    EXPECT_EQ(sysClkRateSet(20001), ERROR);
    sysClkRateSet(60);
  });
}

struct AuxStop {
  int calls = 0;
  int stopAt = 0;  // the call that disables the clock
};

// Disables the clock from inside its own interrupt. The counter is at least 1 when compared, so a
// stopAt of 0 never matches and the clock runs on.
int auxStopping(_Vx_usr_arg_t a) {
  auto* s = reinterpret_cast<AuxStop*>(a);
  if (++s->calls == s->stopAt) sysAuxClkDisable();
  return 0;
}

class AuxClockDisabled : public ::testing::TestWithParam<int> {};

// Four auxiliary interrupts a tick; the routine disables its clock on the
// given call: the first, inside a tick, the last of a tick, in the next one.
TEST_P(AuxClockDisabled, ByItsRoutineItIsNotCalledAgainUntilEnabled) {
  inTask(50, [] {
    AuxStop s;
    s.stopAt = GetParam();
    sysAuxClkConnect(reinterpret_cast<FUNCPTR>(auxStopping), reinterpret_cast<_Vx_usr_arg_t>(&s));
    ASSERT_EQ(sysAuxClkRateSet(4 * sysClkRateGet()), OK);
    sysAuxClkEnable();
    host::vclockAdvance(3);
    // Three ticks would bring 12 calls. With a stopAt of 6 the clock stops on the second call of
    // the second tick, and the interrupts still due in that tick must be dropped too.
    EXPECT_EQ(s.calls, s.stopAt);
    s.stopAt = 0;
    sysAuxClkEnable();
    host::vclockAdvance(2);
    // Enabled again, two ticks bring 2 * 4 = 8 more calls, so a stop at 6 gives 14. Interrupts
    // missed while the clock was off are not made up.
    EXPECT_EQ(s.calls, GetParam() + 8);
    sysAuxClkDisable();
    host::vclockAdvance(1);
    EXPECT_EQ(s.calls, GetParam() + 8);
    sysAuxClkConnect(nullptr, 0);
  });
}

INSTANTIATE_TEST_SUITE_P(Calls, AuxClockDisabled, ::testing::Values(1, 2, 4, 6));

TEST(Clocks, ConnectedClockRoutineDecidesWhetherTheTickCounts) {
  inTask(50, [] {
    // Static because the routine is passed as a plain function pointer: only a lambda without
    // captures converts to one, and it can still reach a static.
    static int calls;
    calls = 0;
    auto skipEveryOther = [](_Vx_usr_arg_t) -> int {
      if (++calls % 2 == 0) tickAnnounce();
      return 0;
    };
    ULONG t0 = tickGet();
    sysClkConnect(reinterpret_cast<FUNCPTR>(+skipEveryOther), 0);
    // Steps ten clock interrupts, not ten counted ticks. Only every second one calls tickAnnounce,
    // so the tick count moves by five.
    host::vclockAdvance(10);
    // Puts the standard clock routine back. Without it ticks would go on counting at half speed
    // for every later test.
    sysClkConnect(reinterpret_cast<FUNCPTR>(usrClock), 0);
    EXPECT_EQ(calls, 10);
    EXPECT_EQ(tickGet(), t0 + 5);
    tickSet(1000);
    host::vclockAdvance(2);
    EXPECT_EQ(tickGet(), 1002u);
  });
}

// ---------------------------------------------------------------------
// Exceptions

struct ExcSeen {
  int calls = 0;
  TASK_ID tid = 0;
  int vector = -1;
  void* pc = nullptr;
};
// Global because the exception hook is given no argument of the test's own. Each case resets it
// first.
ExcSeen g_exc;

int excHook(TASK_ID tid, int vector, ESF* esf) {
  ++g_exc.calls;
  g_exc.tid = tid;
  g_exc.vector = vector;
  g_exc.pc = esf ? esf->pc : nullptr;
  return 0;
}

// These are volatile so that the compiler cannot foresee the faults and fold or drop them. A depth
// limit of -1 is never met, as the recursion counts up from 0.
volatile uintptr_t g_badAddress = 16;
volatile int g_zero = 0;
volatile int g_depthLimit = -1;

// Recurses until the guard page below the stack stops it.
int deep(int n) {
  volatile char frame[512];
  frame[0] = static_cast<char>(n);
  if (n == g_depthLimit) return frame[0];
  // Adding to the result after the call keeps this from becoming a tail call, so each level really
  // uses up its frame of 512 bytes or more.
  return deep(n + 1) + frame[0];
}

// The vector is the processor's exception number: 0 for a divide error, 6 for an invalid opcode,
// 14 for a page fault.
struct FaultCase {
  const char* name;
  int vector;
  void (*fault)();
};

class Exceptions : public ::testing::TestWithParam<FaultCase> {};

// The faulting task must be suspended and not deleted, because its control block is the record
// that is examined afterwards. The task beside it has to finish its five rounds undisturbed.
TEST_P(Exceptions, HookSeesTheFaultAndOnlyThatTaskStops) {
  FaultCase c = GetParam();
  inTask(50, [&] {
    g_exc = ExcSeen{};
    excHookAdd(reinterpret_cast<FUNCPTR>(excHook));
    bool after = false;
    int others = 0;
    TASK_ID bad = spawn("tFaulty", 100, [&] {
      c.fault();
      after = true;
    });
    TASK_ID good = spawn("tGood", 110, [&] {
      for (int i = 0; i < 5; ++i) {
        ++others;
        taskDelay(1);
      }
    });
    host::vclockAdvance(10);
    EXPECT_EQ(g_exc.calls, 1);
    EXPECT_EQ(g_exc.tid, bad);
    EXPECT_EQ(g_exc.vector, c.vector);
    EXPECT_FALSE(after);
    EXPECT_TRUE(taskIsSuspended(bad));
    EXPECT_EQ(others, 5);
    WIND_TCB* tcb = taskTcb(bad);
    ASSERT_NE(tcb, nullptr);
    ASSERT_NE(tcb->pExcRegSet, nullptr);
    EXPECT_EQ(tcb->excInfo.vecNum, static_cast<UINT32>(c.vector));
    EXPECT_EQ(tcb->excInfo.pc, tcb->pExcRegSet->pc);
    EXPECT_EQ(g_exc.pc, tcb->excInfo.pc);
    auto limit = reinterpret_cast<ULONG>(tcb->pStackLimit);
    // A stack overflow arrives as vector 14, just like the plain page fault, so the case's name
    // has to tell them apart.
    if (std::strcmp(c.name, "StackOverflow") == 0) {
      // Stopped by the guard below the stack, reported on the signal stack.
      auto addr = reinterpret_cast<ULONG>(tcb->excInfo.faultAddr);
      EXPECT_LT(addr, limit);
      // The bad address lies below the stack, but by no more than 64 KiB. That places it at the
      // stack's edge and not at some wild address.
      EXPECT_GE(addr + 64 * 1024, limit);
    } else {
      // For the other faults the saved stack pointer must lie in the task's own stack, which shows
      // that the registers are those of the faulting code and not of the handler.
      EXPECT_GE(tcb->pExcRegSet->rsp, limit);
      EXPECT_LT(tcb->pExcRegSet->rsp, reinterpret_cast<ULONG>(tcb->pStackBase));
    }
    EXPECT_NE(tcb->pExcRegSet->rbp, 0u);
    EXPECT_EQ(taskDelete(bad), OK);
    awaitEnd(good);
    // Takes the hook out again, so that faults in later tests do not reach it.
    excHookAdd(nullptr);
  });
}

INSTANTIATE_TEST_SUITE_P(
    Faults, Exceptions,
    ::testing::Values(FaultCase{"PageFault", 14, [] { *reinterpret_cast<volatile int*>(g_badAddress) = 1; }},
                      FaultCase{"DivideError", 0, [] { g_zero = 10 / g_zero; }},
                      FaultCase{"InvalidOpcode", 6, [] { __builtin_trap(); }},
                      FaultCase{"StackOverflow", 14, [] { g_zero = deep(0); }}),
    [](const ::testing::TestParamInfo<FaultCase>& i) { return std::string(i.param.name); });

// A task an exception suspends gives back every lock of the layer it
// holds: each mutex (taken twice, deletion-safe and lending priority) goes
// to the task waiting for it, the task lock is undone, the task can be
// deleted, and each release is named on the console.
TEST(Exceptions, ASuspendedTaskReleasesEveryLockItHolds) {
  inTask(50, [] {
    SEM_ID gate = semMCreate(SEM_Q_PRIORITY | SEM_INVERSION_SAFE | SEM_DELETE_SAFE);
    SEM_ID plain = semMCreate(SEM_Q_FIFO);
    ASSERT_NE(gate, nullptr);
    ASSERT_NE(plain, nullptr);
    bool after = false;
    STATUS waited = ERROR;
    // The release messages go to the error output, so the capture must begin before the fault and
    // end only after the waiter has its mutex.
    testing::internal::CaptureStderr();
    TASK_ID bad = spawn("tHolder", 120, [&] {
      semTake(gate, WAIT_FOREVER);
      semTake(gate, WAIT_FOREVER);
      semTake(plain, WAIT_FOREVER);
      // Leaves the processor while holding all three takes, so that the waiter can pend on gate at
      // tick 1. The fault follows at tick 2, under the task lock.
      taskDelay(2);
      taskLock();
      *reinterpret_cast<volatile int*>(g_badAddress) = 1;
      after = true;
    });
    TASK_ID waiter = spawn("tWaiter", 110, [&] {
      taskDelay(1);
      // Gate was taken twice and is never given, so this succeeds only if the suspension undoes
      // both takes. If the task lock stayed in force, the waiter could not run at all.
      waited = semTake(gate, 100);
      if (waited == OK) semGive(gate);
    });
    host::vclockAdvance(10);
    awaitEnd(waiter);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(after);
    EXPECT_TRUE(taskIsSuspended(bad));
    EXPECT_EQ(waited, OK);
    // Nobody holds either now: a take with no wait gets each at once.
    EXPECT_EQ(semTake(gate, NO_WAIT), OK);
    EXPECT_EQ(semTake(plain, NO_WAIT), OK);
    EXPECT_EQ(semGive(gate), OK);
    EXPECT_EQ(semGive(plain), OK);
    char acGate[64], acPlain[64];
    // Builds the expected console text from the semaphore's id, so that each message is tied to
    // its own mutex.
    snprintf(acGate, sizeof acGate, "mutex 0x%lx: released",
             static_cast<unsigned long>(reinterpret_cast<uintptr_t>(gate)));
    snprintf(acPlain, sizeof acPlain, "mutex 0x%lx: released",
             static_cast<unsigned long>(reinterpret_cast<uintptr_t>(plain)));
    EXPECT_NE(err.find(std::string("task \"tHolder\" suspended holding ") + acGate), std::string::npos) << err;
    EXPECT_NE(err.find(acPlain), std::string::npos) << err;
    EXPECT_NE(err.find("task \"tHolder\" suspended holding the task lock: released"), std::string::npos) << err;
    // Its deletion safety went with the mutex.
    EXPECT_EQ(taskDelete(bad), OK);
    EXPECT_EQ(semDelete(gate), OK);
    EXPECT_EQ(semDelete(plain), OK);
  });
}

// ---------------------------------------------------------------------
// Host waits

TEST(HostWait, TaskInAHostCallLetsLowerTasksRun) {
  // The high task never gives the processor back through a normal blocking call. Only
  // hostWaitBegin tells the scheduler that lower tasks may run meanwhile, and the low task is the
  // one that ends the wait.
  inTask(50, [] {
    std::atomic<bool> release{false};
    volatile bool lowRan = false;
    std::vector<std::string> log;
    TASK_ID hi = spawn("tHostWait", 100, [&] {
      host::hostWaitBegin();
      while (!release.load()) {
        // stands for a blocking socket call
      }
      host::hostWaitEnd();
      log.push_back("high back");
    });
    TASK_ID lo = spawn("tLow", 200, [&] {
      lowRan = true;
      release.store(true);
      // The high task comes back when the host lets it: then it preempts.
      while (log.empty()) taskDelay(0);
      log.push_back("low");
    });
    host::vclockAdvance(1);
    // How many virtual ticks pass before the host thread notices the release depends on the host,
    // hence a limit far above the usual 1000.
    awaitEnd(lo, 1000000);
    awaitEnd(hi, 1000000);
    EXPECT_TRUE(lowRan);
    EXPECT_EQ(log, (std::vector<std::string>{"high back", "low"}));
  });
}

// ---------------------------------------------------------------------
// Load: allocation and printing under preemption, and determinism

TEST(Load, ManyTasksAllocatingAndPrintingNeverDeadlock) {
  IecLoop loop;  // signals fly while the others run
  inTask(20, [&] {
    FILE* devNull = std::fopen("/dev/null", "w");
    ASSERT_NE(devNull, nullptr);
    constexpr int kTasks = 12;
    volatile bool stop = false;
    int rounds[kTasks] = {};
    SEM_ID shared = semMCreate(SEM_Q_PRIORITY | SEM_INVERSION_SAFE);
    std::vector<TASK_ID> ids;
    for (int i = 0; i < kTasks; ++i) {
      // Priorities 100 to 103, three tasks on each, so tasks both preempt one another and share a
      // level.
      ids.push_back(spawn("tLoad", 100 + i % 4, [&, i] {
        unsigned seed = static_cast<unsigned>(i) * 7919u;
        while (!stop) {
          // A generator seeded by the task's index, so each task repeats the same sizes and delays
          // in every run. The unsigned arithmetic wraps around by definition.
          seed = seed * 1103515245u + 12345u;
          std::vector<int> v(1 + seed % 500, i);
          void* p = std::malloc(1 + (seed >> 8) % 20000);
          std::string s = std::to_string(v.size()) + " bytes";
          std::fprintf(devNull, "task %d round %d: %s %p\n", i, rounds[i], s.c_str(), p);
          std::free(p);
          // Multiplier and increment are both odd, so the lowest bit flips on every round: the
          // shared mutex is used in every second one.
          if (seed & 1) {
            semTake(shared, WAIT_FOREVER);
            ++rounds[i];
            semGive(shared);
          } else {
            ++rounds[i];
          }
          // The top four bits give 0 to 15, which the remainder turns into 0, 1 or 2 ticks; a
          // value of 11 gives 2. The longer delays let all the load tasks sleep at times, and then
          // the loop task at 250 gets the processor.
          taskDelay(static_cast<int>(seed >> 28) % 3);
        }
      }));
    }
    TASK_ID iec = spawn("tIecBusy", 250, [&] { loop.run(); });
    host::vclockAdvance(200);
    stop = true;
    // Every writer has to be gone before the mutex and the file are closed below.
    for (TASK_ID t : ids) awaitEnd(t);
    for (int i = 0; i < kTasks; ++i) EXPECT_GT(rounds[i], 10) << i;
    taskDelete(iec);
    semDelete(shared);
    std::fclose(devNull);
  });
}

std::vector<std::string> g_events;
ULONG g_base;

// Notes the tick relative to the start of the run, so that runs begun at different times compare
// equal. The time stamp makes the comparison finer than a tick.
void note(const char* what) {
  char b[96];
  std::snprintf(b, sizeof b, "%lu %s %s %u", tickGet() - g_base, taskName(0), what, sysTimestamp());
  g_events.push_back(b);
}

// Runs in interrupt context and not as a task, so the entry names the watchdog and no task.
int wdNote(_Vx_usr_arg_t) {
  g_events.push_back(std::to_string(tickGet() - g_base) + " watchdog");
  return 0;
}

std::vector<std::string> scenario() {
  g_events.clear();
  std::vector<std::string> out;
  inTask(20, [] {
    // Starts the run at the beginning of a tick, so that what was done in the tick before cannot
    // shift the time stamps.
    host::vclockAdvance(1);
    g_base = tickGet();
    SEM_ID s = semBCreate(SEM_Q_PRIORITY, SEM_EMPTY);
    SEM_ID m = semMCreate(SEM_Q_PRIORITY | SEM_INVERSION_SAFE);
    MSG_Q_ID q = msgQCreate(2, 4, MSG_Q_FIFO);
    WDOG_ID wd = wdCreate();
    wdStart(wd, 7, reinterpret_cast<FUNCPTR>(wdNote), 0);
    std::vector<TASK_ID> ids;
    ids.push_back(spawn("tProducer", 120, [&] {
      for (int i = 0; i < 6; ++i) {
        note("send");
        msgQSend(q, "msg", 4, WAIT_FOREVER, MSG_PRI_NORMAL);
        if (i % 2) taskDelay(1);
      }
    }));
    // Holds the mutex across a delay while tLowBusy wants it too, which brings priority
    // inheritance, a full queue and time-outs of delays into the recorded order.
    ids.push_back(spawn("tConsumer", 110, [&] {
      char b[4];
      for (int i = 0; i < 6; ++i) {
        msgQReceive(q, b, sizeof b, WAIT_FOREVER);
        note("recv");
        semTake(m, WAIT_FOREVER);
        taskDelay(1);
        semGive(m);
      }
      semGive(s);
    }));
    ids.push_back(spawn("tLowBusy", 200, [&] {
      semTake(m, WAIT_FOREVER);
      for (int i = 0; i < 3000; ++i) tickGet();
      note("low done");
      semGive(m);
    }));
    ids.push_back(spawn("tWaiter", 100, [&] {
      semTake(s, WAIT_FOREVER);
      note("woken");
    }));
    host::vclockAdvance(30);
    for (TASK_ID t : ids) awaitEnd(t);
    semDelete(s);
    semDelete(m);
    msgQDelete(q);
    wdDelete(wd);
  });
  // Hands the events to the caller and leaves the global list empty.
  out.swap(g_events);
  return out;
}

TEST(Determinism, SameScenarioGivesTheSameEventsEveryRun) {
  std::vector<std::string> first = scenario();
  // Six sends, six receives, "low done", "woken" and the watchdog make 15. This keeps runs that
  // recorded nothing from passing as equal.
  EXPECT_GE(first.size(), 15u);
  for (int run = 0; run < 3; ++run) EXPECT_EQ(scenario(), first) << "run " << run;
}

}  // namespace

TEST(Semaphores, ShowTellsKindStateOwnerAndPendedTasks) {
  inTask(50, [] {
    SEM_ID b = semBCreate(SEM_Q_PRIORITY, SEM_EMPTY);
    TASK_ID w = spawn("tWait", 100, [&] { semTake(b, WAIT_FOREVER); });
    host::vclockAdvance(1);
    testing::internal::CaptureStdout();
    EXPECT_EQ(OK, semShow(b, 1));
    std::string s = testing::internal::GetCapturedStdout();
    EXPECT_NE(s.find("Semaphore Type      : BINARY\n"), std::string::npos) << s;
    EXPECT_NE(s.find("Task Queuing        : PRIORITY\n"), std::string::npos);
    EXPECT_NE(s.find("Pended Tasks        : 1\n"), std::string::npos);
    EXPECT_NE(s.find("State               : EMPTY\n"), std::string::npos);
    EXPECT_NE(s.find("tWait"), std::string::npos);
    testing::internal::CaptureStdout();
    // Level 0 prints the summary only; the names of the pended tasks come with level 1.
    semShow(b, 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout().find("tWait"), std::string::npos);
    semGive(b);
    awaitEnd(w);
    SEM_ID m = semMCreate(SEM_Q_FIFO);
    semTake(m, WAIT_FOREVER);
    testing::internal::CaptureStdout();
    semShow(m, 1);
    s = testing::internal::GetCapturedStdout();
    EXPECT_NE(s.find("Semaphore Type      : MUTEX\n"), std::string::npos) << s;
    EXPECT_NE(s.find("Owner               : 0x"), std::string::npos);
    semGive(m);
    SEM_ID c = semCCreate(SEM_Q_FIFO, 3);
    testing::internal::CaptureStdout();
    semShow(c, 1);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Count               : 3\n"), std::string::npos);
    semDelete(m);
    semDelete(c);
    semDelete(b);
    EXPECT_EQ(ERROR, semShow(b, 1));
  });
}

namespace {

// The names of the process's host threads, as ps -L shows them.
std::vector<std::string> hostThreadNames() {
  // Linux lists each thread of the process as a directory here, and its comm file holds the name
  // on one line.
  std::vector<std::string> v;
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream in(e.path() / "comm");
    std::string s;
    // A thread that ends between the listing and the read yields no line and is left out.
    if (std::getline(in, s)) v.push_back(s);
  }
  return v;
}

bool hasName(const std::vector<std::string>& v, const std::string& s) {
  for (const std::string& x : v)
    if (x == s) return true;
  return false;
}

}  // namespace

// Each task's host thread carries the task's name, cut to the 15
// characters the host keeps; the clock's thread has its own.
TEST(TaskNames, HostThreadsCarryTheTasksNames) {
  inTask(5, [] {
    std::vector<std::string> seen;
    SEM_ID done = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
    TASK_ID a = spawn("tShort", 10, [&] { semTake(done, WAIT_FOREVER); });
    TASK_ID b = spawn("tNameLongerThanTheHostKeeps", 10, [&] { semTake(done, WAIT_FOREVER); });
    ASSERT_NE(a, TASK_ID_ERROR);
    ASSERT_NE(b, TASK_ID_ERROR);
    // The scenario (5) outranks both tasks (10), so they need this tick to start and pend. Their
    // threads must be alive when the names are read.
    host::vclockAdvance(1);
    seen = hostThreadNames();
    // One flush wakes both waiters, where a give would wake only one.
    semFlush(done);
    awaitEnd(a);
    awaitEnd(b);
    semDelete(done);
    EXPECT_TRUE(hasName(seen, "tShort")) << ::testing::PrintToString(seen);
    // The first 15 characters of the long name; Linux keeps 16 bytes including the terminating
    // zero.
    EXPECT_TRUE(hasName(seen, "tNameLongerThan")) << ::testing::PrintToString(seen);
    EXPECT_TRUE(hasName(seen, "tClockIsr")) << ::testing::PrintToString(seen);
  });
}
