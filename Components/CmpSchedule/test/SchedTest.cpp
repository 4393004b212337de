// IEC tasks on the virtual clock: set up from the application's records,
// activated by the tick at their interval and phase, watched by the
// watchdog through the slots of the generated code, faults and stuck
// cycles, statistics, timeslicing, look-ups, slots and externals.
#include <chrono>
#include <cstring>
#include <thread>

#include "CmpAppLifeCycle.h"
#include "CmpEventMgr.h"
#include "SchedTestEnv.h"
#include "SysEvent.h"
#include "SysExcept.h"
#include "SysTask.h"
#include "TestCM.h"
#include "kernelHost.h"
#include "sysLib.h"
#include "taskLib.h"

using namespace schedtest;

namespace {

// What the test applications' code sees and does.
volatile RTS_UI32 g_ulCycles = 0;
volatile RTS_UI64 g_ullBusyUs[8];  // busy time of cycle n (the last one repeats)
// The index is the number of cycles counted before the start. Starts past the 64th are not
// recorded, so whoever reads the array must bound the index by 64 as well as by g_ulCycles.
volatile RTS_UI64 g_aullStarts[64];
// CodeStuck loops until this is set. A test that leaves a task stuck sets it before its end, so
// that the cycle can finish.
volatile RTS_UI32 g_bRelease = 0;
volatile RTS_UI32 g_bCheck = 0;
// Null until IecTasks::DownloadDone has looked it up. SetUp does not reset it, so it keeps its
// value from one test to the next in the same process.
void (*g_pfRtsCycle2)(sys_rts_cycle_2_struct*) = nullptr;

// The parameter block as task code receives it behind its void pointer: four 32-bit words whose
// order must not change, since CodeBusy casts to it and takes the task's handle from the third.
struct CodeParams {
  RTS_UI32 pInfo;
  RTS_UI32 pAppl;
  RTS_UI32 hTask;
  RTS_UI32 ulReserved;
};

// Reports a slot as generated code does, with the slot number in both leading fields of the
// record. Without a looked-up function it does nothing, and CodeBusy then runs as code without
// slots.
void Slots(RTS_UI32 hTask, RTS_I32 iSlot) {
  sys_rts_cycle_2_struct rec = {iSlot, iSlot, hTask};
  if (g_pfRtsCycle2 != nullptr) g_pfRtsCycle2(&rec);
}

// The cycle's work: on the virtual clock the task waits out its time, so
// each step of the clock is exact.
void Work(RTS_UI64 ullUs) {
  // The call gets the address of the parameter, so nothing it may write there reaches the caller.
  // A time of zero makes no call at all, and such a cycle ends without giving way.
  if (ullUs != 0) SysTaskWaitSleepUs(RTS_INVALID_HANDLE, &ullUs);
}

// Stores the start under the old count and only then raises the count, so entry n is valid once
// g_ulCycles is above n. All tasks running this code share one counter; tests with several tasks
// compare the counts in the task records instead.
SCHED_TEST_IEC void CodeCount(void*) {
  RTS_UI32 n = g_ulCycles;
  if (n < 64) g_aullStarts[n] = NowUs();
  g_ulCycles = n + 1;
}

// Reads inputs, works for the cycle's busy time with the watchdog on,
// writes outputs: the slots of generated code around its I/O.
SCHED_TEST_IEC void CodeBusy(void* pv) {
  CodeParams* p = static_cast<CodeParams*>(pv);
  RTS_UI32 n = g_ulCycles;
  if (n < 64) g_aullStarts[n] = NowUs();
  Slots(p->hTask, IECTASK_SLOT_BEFORE_READ_INPUTS);
  Slots(p->hTask, IECTASK_SLOT_AFTER_READ_INPUTS);
  // Cycle 3 takes entry 3, while cycle 12 takes entry 7. n was read at the start of the cycle, so
  // the choice does not depend on anything that happens during it.
  RTS_UI64 ullBusy = g_ullBusyUs[n < 8 ? n : 7];
  Work(ullBusy);
  Slots(p->hTask, IECTASK_SLOT_BEFORE_WRITE_OUTPUTS);
  Slots(p->hTask, IECTASK_SLOT_AFTER_WRITE_OUTPUTS);
  // Counted only at the end: a cycle that the watchdog stops in Work has its start recorded but
  // never raises g_ulCycles.
  g_ulCycles = n + 1;
}

// Counts on entry, unlike CodeBusy, so a count of 1 with no release means that the first cycle is
// still running. It sleeps in steps of 1 ms, which lets other tasks run while it is stuck.
SCHED_TEST_IEC void CodeStuck(void*) {
  g_ulCycles = g_ulCycles + 1;
  while (!g_bRelease) Work(1000);
}

// Leaves g_ulCycles alone, for tasks that have to run beside a counting one and for places that
// need some callable code.
SCHED_TEST_IEC void CodeNothing(void*) {}

// The volatile access keeps the compiler from dropping the store, so the fault really happens
// inside the task's cycle.
SCHED_TEST_IEC void CodeNullWrite(void*) { *static_cast<volatile RTS_UI32*>(nullptr) = 1; }

// An event task's check function: the low byte of its block answers.
SCHED_TEST_IEC void CheckEvent(void* pv) { *static_cast<RTS_UI32*>(pv) = g_bCheck; }

// A check function that faults, counting its calls.
volatile RTS_UI32 g_ulFaultingChecks = 0;
// The call is counted before the write, because nothing after the write is reached.
SCHED_TEST_IEC void CheckFaulting(void*) {
  g_ulFaultingChecks = g_ulFaultingChecks + 1;
  *static_cast<volatile RTS_UI32*>(nullptr) = 1;
}

// Intervals, watchdog times and clock readings here are in microseconds; 10 * kMs is 10000 µs, or
// 10 ms.
const RTS_UI32 kMs = 1000;

// Fixture for tests whose tasks run the code above. That code can reach only globals, so the
// fixture resets them per test and connects the slot function.
class IecTasks : public SchedTest {
 protected:
  // Without this a release or an answer left by the test before would let a stuck cycle end at
  // once or activate an event task. g_aullServed and g_ulFaultingChecks are not cleared here; a
  // test that needs them at zero has to do it itself.
  void SetUp() override {
    g_ulCycles = 0;
    g_bRelease = 0;
    g_bCheck = 0;
    for (auto& b : g_ullBusyUs) b = 0;
    for (auto& s : g_aullStarts) s = 0;
  }
  // Finds the slot function by its exported name, as the loader would bind it for generated code.
  // The tests call this after Start and before Setup, so that the first cycle already reports its
  // slots.
  void DownloadDone() {
    g_pfRtsCycle2 = reinterpret_cast<void (*)(sys_rts_cycle_2_struct*)>(testcm::Export(CMPID_CmpIecTask, "__sys__rts__cycle__2"));
    SchedTest::DownloadDone();
  }
};

/* ---- set-up, activation and phase ------------------------------------------- */

TEST_F(IecTasks, SetupMakesOneValidTaskPerRecordAndTheTickRunsACyclicTaskAtItsInterval) {
  Start();
  // Static because the task descriptor points at t.info itself and not at a copy: the runtime goes
  // on writing state and statistics there after Setup has returned.
  static TestTask t;
  InitTask(&t, "Main", CodeCount, TaskCyclic, 10 * kMs);
  Setup({&t});
  RTS_HANDLE h = RTS_INVALID_HANDLE;
  InTask([&] { h = IecTaskGetHandle("App", "Main", nullptr); });
  ASSERT_NE(h, RTS_INVALID_HANDLE);
  Task_Desc* p = static_cast<Task_Desc*>(h);
  // A task's id holds the application's id in the upper half and the task's index in the lower:
  // the first task of application 1 has id 65536, the second 65537.
  EXPECT_EQ(p->iId, (m_pApp->iId << 16) + 0);
  EXPECT_NE(p->hSched, RTS_INVALID_HANDLE);
  EXPECT_EQ(p->hIecTask, h);
  Run(200 * kMs);
  // 200 ms at 10 ms make 20 cycles. One more or less is allowed for where the first activation
  // falls within the run.
  EXPECT_GE(g_ulCycles, 19u);
  EXPECT_LE(g_ulCycles, 21u);
  EXPECT_EQ(t.info.dwCycleCount, g_ulCycles);
  EXPECT_EQ(t.info.dwIecCycleCount, g_ulCycles) << "all ran with the application running";
  EXPECT_TRUE(t.info.iState & TS_VALID);
  EXPECT_FALSE(t.info.iState & TS_DISABLED);
  // The due rule keeps the interval on the tick: a tick more than 9750 µs
  // after the last activation.
  for (RTS_UI32 i = 2; i < g_ulCycles && i < 20; i++) {
    // The loop starts at 2 and so leaves out the distance between the first two starts. From then
    // on each one must be 10000 µs, give or take 250 µs, a quarter of the 1000 µs tick.
    RTS_UI64 d = g_aullStarts[i] - g_aullStarts[i - 1];
    EXPECT_GE(d, 9750u) << i;
    EXPECT_LE(d, 10250u) << i;
  }
  // The bound is one scheduler tick in either direction: a start cannot be placed more finely than
  // the ticks that cause it.
  EXPECT_LE(t.info.iJitterMax, 1000);
  EXPECT_GE(t.info.iJitterMin, -1000);
}

// Counted in ms from the first start: cycle 0 lasts until 12, so the activation due at 10 is
// served at about 13. Cycle 2 starts at 20 and lasts until 45, missing 30 and 40; cycle 3 follows
// at about 46, and cycles 4 and 5 are back at 50 and 60.
TEST_F(IecTasks, ATaskStillInItsCycleWhenDueRunsAtTheNextTickAfterItAndKeepsItsGrid) {
  Start();
  static TestTask t;
  InitTask(&t, "Long", CodeBusy, TaskCyclic, 10 * kMs);
  g_ullBusyUs[0] = 12 * kMs;  // the first cycle outlasts the interval
  g_ullBusyUs[1] = 1 * kMs;
  g_ullBusyUs[2] = 25 * kMs;  // outlasts two grid points
  for (int i = 3; i < 8; i++) g_ullBusyUs[i] = 1 * kMs;
  Setup({&t});
  Run(100 * kMs);
  // The checks below read the starts of cycles 0 to 5, so six cycles must have been recorded.
  ASSERT_GE(g_ulCycles, 6u);
  RTS_UI64 d1 = g_aullStarts[1] - g_aullStarts[0];
  EXPECT_GT(d1, 12 * kMs) << "not activated while in its cycle";
  EXPECT_LE(d1, 14 * kMs) << "at the first tick after its cycle";
  // A late cycle starts at the first tick after the one before it; every
  // other start lies on the grid of the first one: the late cycle neither
  // moves it nor is followed by a burst of the periods it missed.
  auto OnGrid = [](RTS_UI32 i) {
    // The remainder is small just after a grid point and close to 10000 just before one, so both
    // ends count as on the grid: 20100 leaves 100 and 19900 leaves 9900, which pass, while 13000
    // leaves 3000 and fails.
    RTS_UI64 r = (g_aullStarts[i] - g_aullStarts[0]) % (10 * kMs);
    return r <= 250 || r >= 10 * kMs - 250;
  };
  EXPECT_TRUE(OnGrid(2));
  RTS_UI64 d3 = g_aullStarts[3] - g_aullStarts[2];
  EXPECT_GT(d3, 25 * kMs) << "not activated while in its cycle";
  EXPECT_LE(d3, 27 * kMs) << "at the first tick after its cycle";
  EXPECT_TRUE(OnGrid(4));
  EXPECT_TRUE(OnGrid(5));
  EXPECT_LE(g_aullStarts[4] - g_aullStarts[3], 5 * kMs) << "back on the grid at once";
  // If the missed periods were queued, cycle 4 would start as soon as the 1 ms of cycle 3 were
  // over, well below this bound.
  EXPECT_GE(g_aullStarts[4] - g_aullStarts[3], 3 * kMs) << "the missed period is not queued";
}

// Each start with the runtime's time then and the nominal activation it
// serves, as the task's record holds it.
volatile RTS_UI64 g_aullServed[64];
// Runs in the task under test, so the current task's scheduler record is its own, and
// tLastActivate is read while it still holds the activation that led to this cycle.
SCHED_TEST_IEC void CodeServed(void*) {
  RTS_UI32 n = g_ulCycles;
  RTS_RESULT r = ERR_FAILED;
  SchedTaskTag* pTag = static_cast<SchedTaskTag*>(SchedGetCurrentTask(nullptr, &r));
  if (n < 64) {
    g_aullStarts[n] = NowUs();
    // A failed look-up is recorded as 0 and not skipped, so that both arrays keep the same index
    // for the same cycle.
    g_aullServed[n] = pTag != RTS_INVALID_HANDLE ? pTag->tLastActivate : 0;
  }
  g_ulCycles = n + 1;
}

// A 1 ms cyclic task recording its starts and the activations they
// served, run for 5 ms; then the test is the scheduler's clock.
class PunctualTask : public IecTasks {
 protected:
  // Five intervals give the task a few regular cycles first. The tests take the last activation
  // served here as the origin of their hand-made ticks.
  void StartPunctualTask() {
    Start();
    static TestTask t;
    InitTask(&t, "Punctual", CodeServed, TaskCyclic, 1 * kMs);
    Setup({&t});
    Run(5 * kMs);
  }
};

// The tick's interrupt served late, as on a host that stood still: the
// tick comes that many µs after its grid point, as often as its clock
// was due meanwhile, then the ticks are on time again.
class LateTickTable : public PunctualTask, public ::testing::WithParamInterface<RTS_UI64> {};

TEST_P(LateTickTable, AfterALateTickTheTaskServesTheTicksOwnGridPoints) {
  const RTS_UI64 ullLate = GetParam();
  StartPunctualTask();
  // Some cycles must have run already: the origin is read at nBefore - 1, which would wrap around
  // for a count of zero.
  ASSERT_GE(g_ulCycles, 3u);
  RTS_UI32 nBefore = 0;
  RTS_UI64 G = 0;
  InTask([&] {
    // From here on the test is the scheduler's clock.
    sysAuxClkDisable();
    nBefore = g_ulCycles;
    G = g_aullServed[nBefore - 1];
    auto TickAt = [](RTS_UI64 t) {
      // The condition also protects the unsigned subtraction: when t is near or already past, as
      // for the second of several late ticks, the clock is left where it is and only the tick is
      // made.
      if (NowUs() + 200 < t) RunFor(t - 200 - NowUs());  // the clock steps in ticks of 250 µs
      // Stands in for the timer's interrupt, which is disabled, so the scheduler sees a tick
      // exactly when the test makes one.
      Schedule(RTS_INVALID_HANDLE, SCHED_MODE_TICK);
      taskDelay(0);  // the activated task runs before the clock goes on
    };
    TickAt(G + 1 * kMs);
    RTS_UI64 tLate = G + 2 * kMs + ullLate;
    // Makes up for every tick that was due up to the late moment, all at the same time. With a
    // lateness of 1250 µs tLate is G + 3250, so the ticks due at G + 2000 and G + 3000 both come
    // at G + 3250.
    for (RTS_UI64 tDue = G + 2 * kMs; tDue <= tLate; tDue += kMs) TickAt(tLate);
    // Goes on at the first grid point after the late moment: 3250 / 1000 * 1000 + 1000 gives G +
    // 4000. The integer division drops the lateness, so the ticks return to the old grid and do
    // not inherit the delay.
    for (RTS_UI64 tDue = (tLate - G) / kMs * kMs + G + kMs; tDue <= G + 12 * kMs; tDue += kMs) TickAt(tDue);
    // Gives the tick back to the timer once the last hand-made one is through; otherwise the
    // scheduler would stand still from here on.
    sysAuxClkEnable();
  });
  const RTS_UI32 n = g_ulCycles < 64 ? g_ulCycles : 64;
  ASSERT_GE(n, nBefore + 8);
  RTS_UI32 nOnTime = 0;
  for (RTS_UI32 i = nBefore; i < n; i++) {
    SCOPED_TRACE(i);
    // Signed, because a start may come up to a quarter of a tick before the activation it serves;
    // an unsigned difference would turn that into a huge lateness.
    RTS_I64 llLate = static_cast<RTS_I64>(g_aullStarts[i] - g_aullServed[i]);
    // Every activation lies on the grid of the ones before, and its start
    // less than a tick after it. A tick late by three quarters looks like
    // one a quarter early: it counts for the grid point it precedes.
    EXPECT_EQ((g_aullServed[i] - G) % kMs, 0u) << "grid moved";
    EXPECT_GE(llLate, -static_cast<RTS_I64>(kMs / 4));
    EXPECT_LT(llLate, static_cast<RTS_I64>(kMs)) << "serves an activation one interval behind";
    if (llLate >= 0 && llLate < static_cast<RTS_I64>(kMs / 4)) nOnTime++;
  }
  // The ticks after the late one are on time, and so are their starts:
  // none was lost.
  EXPECT_GE(nOnTime, n - nBefore - 1);
  // Twelve grid points follow G. The whole intervals contained in the lateness may be lost, and
  // one more is allowed as slack: for 2500 µs that is 12 - 2 - 1, so at least 9 cycles.
  EXPECT_GE(n - nBefore, 12 - ullLate / kMs - 1);
}

// The clock's own grid moves (its rate set again, ticks lost to a host
// that stood still): the activations follow it within two ticks, and each
// start then serves the tick that made it.
TEST_F(PunctualTask, WhenTheTickTimersGridMovesTheActivationsFollowIt) {
  StartPunctualTask();
  ASSERT_GE(g_ulCycles, 3u);
  RTS_UI32 nBefore = 0;
  InTask([&] {
    sysAuxClkDisable();
    nBefore = g_ulCycles;
    // The new grid lies half an interval off the old one, as far from its points as possible; the
    // first tick comes 1.5 ms after the last activation served.
    RTS_UI64 G = g_aullServed[nBefore - 1] + kMs / 2;
    for (RTS_UI64 tDue = G + kMs; tDue <= G + 12 * kMs; tDue += kMs) {
      // The same guarded run as in the test above: the clock is moved only if the tick's time is
      // still ahead, so the unsigned difference cannot wrap.
      if (NowUs() + 200 < tDue) RunFor(tDue - 200 - NowUs());
      Schedule(RTS_INVALID_HANDLE, SCHED_MODE_TICK);
    }
    sysAuxClkEnable();
  });
  const RTS_UI32 n = g_ulCycles < 64 ? g_ulCycles : 64;
  ASSERT_GE(n, nBefore + 8);
  // The first two activations after the move are left out, since they may still belong to the
  // change from one grid to the other.
  for (RTS_UI32 i = nBefore + 2; i < n; i++) {
    SCOPED_TRACE(i);
    RTS_I64 llLate = static_cast<RTS_I64>(g_aullStarts[i] - g_aullServed[i]);
    EXPECT_GE(llLate, 0);
    EXPECT_LT(llLate, static_cast<RTS_I64>(kMs / 4));
    // The distance between nominal activations has to be exactly one interval; 2000 here would
    // mean that a tick passed without its cycle even if all starts looked punctual.
    EXPECT_EQ(g_aullServed[i] - g_aullServed[i - 1], kMs) << "an activation lost";
  }
}

// Lateness in µs. Below 1000 a single tick comes late; from 1000 on two or more fall together at
// the late moment, three of them for 2500.
INSTANTIATE_TEST_SUITE_P(Lateness, LateTickTable, ::testing::Values(250, 500, 750, 1000, 1250, 1500, 1750, 2500));

TEST_F(IecTasks, ATaskBelowAQuarterOfTheSchedulerIntervalIsDueAtEveryTick) {
  Start("[CmpSchedule]\nSchedulerInterval=2000\n");
  static TestTask t;
  // A quarter of the 2000 µs scheduler interval is 500, and 400 lies below it. The task cannot run
  // every 400 µs, so it runs at each tick: about 20 cycles in 40 ms and not 100.
  InitTask(&t, "Fast", CodeCount, TaskCyclic, 400);
  Setup({&t});
  Run(40 * kMs);
  EXPECT_GE(g_ulCycles, 18u);
  EXPECT_LE(g_ulCycles, 21u);
}

TEST_F(IecTasks, EventAndFreewheelingTasksNeverWriteJitterAndAnEventTaskRunsOnlyWhenItsCheckAnswers) {
  Start();
  static TestTask ev, fw;
  InitTask(&ev, "Ev", CodeCount, TaskEvent, 0);
  // Two steps lead to the check function: the cell holds its 32-bit address, and the task's record
  // points at the cell. The cell lives in the static TestTask, so it stays valid for as long as
  // the task is asked about.
  Addr32From(reinterpret_cast<void*>(CheckEvent), &ev.ulEventCell);
  ev.info.dwEventFunctionPointer.set(&ev.ulEventCell);
  InitTask(&fw, "Free", CodeCount, TaskFreewheeling, 0, 20);
  Setup({&ev, &fw});
  Run(20 * kMs);
  // Both tasks run CodeCount and raise the same g_ulCycles, so only the count in the event task's
  // own record can show that it did not run.
  RTS_UI32 ulFreeOnly = ev.info.dwCycleCount;
  EXPECT_EQ(ulFreeOnly, 0u) << "the check answered FALSE";
  EXPECT_GT(fw.info.dwCycleCount, 3u);
  g_bCheck = 1;
  Run(20 * kMs);
  // With the check answering TRUE the task is activated by each 1 ms tick: 20 ms give about 20
  // cycles, of which 15 are demanded.
  EXPECT_GE(ev.info.dwCycleCount, 15u);
  for (TestTask* t : {&ev, &fw}) {
    EXPECT_EQ(t->info.iJitter, 0) << t->szName;
    EXPECT_EQ(t->info.iJitterMax, 0) << t->szName;
    EXPECT_EQ(t->info.iJitterMin, 0) << t->szName;
  }
}

/* ---- watchdog ----------------------------------------------------------------- */

struct WatchdogCase {
  // A value of 0 is expected to act like 1. With a higher value n, a single cycle longer than n
  // times the watchdog time is stopped on its own: 12 ms at 2 exceeds 10 ms, and 17 ms at 3
  // exceeds 15 ms.
  RTS_UI32 ulSensitivity;
  RTS_UI64 aullBusyMs[8];  // cycle by cycle
  RTS_UI32 ulFailingCycle;  // 1-based; 0: none
};

class WatchdogTable : public IecTasks, public ::testing::WithParamInterface<WatchdogCase> {};

// Watchdog time 5 ms; cycles of the given lengths at a 40 ms interval.
TEST_P(WatchdogTable, TheWatchdogStopsTheCycleThatTheSensitivityNames) {
  const WatchdogCase& c = GetParam();
  Start();
  static TestTask t;
  InitTask(&t, "Wd", CodeBusy, TaskCyclic, 40 * kMs);
  t.info.bWatchdog = 1;
  t.info.tWatchdogTime = 5 * kMs;
  t.info.dwWatchdogSensitivity = c.ulSensitivity;
  // The table gives milliseconds, CodeBusy waits microseconds. About five cycles fit into the 200
  // ms run, so the last entries are not reached.
  for (int i = 0; i < 8; i++) g_ullBusyUs[i] = c.aullBusyMs[i] * kMs;
  // Needed here because the watchdog depends on the slots: a cycle that reports none is not
  // stopped, however long it takes.
  DownloadDone();
  Setup({&t});
  Run(200 * kMs);
  if (c.ulFailingCycle == 0) {
    EXPECT_TRUE(App().exceptions.empty());
    EXPECT_GE(t.info.dwCycleCount, 4u);
    return;
  }
  // Exactly one, even in rows where every cycle is too long: the first report stops the
  // application, and no later cycle may add another.
  ASSERT_EQ(App().exceptions.size(), 1u);
  EXPECT_EQ(App().exceptions[0], static_cast<RTS_UI32>(RTSEXCPT_WATCHDOG));
  EXPECT_EQ(t.info.dwCycleCount, c.ulFailingCycle - 1) << "the failing cycle is not counted";
  EXPECT_TRUE(t.info.iState & TS_EXCEPTION);
  EXPECT_TRUE(LogHas("*EXCEPTION* <exception>Watchdog</exception> <app>App</app> <task>Wd</task>"));
  EXPECT_GT(t.info.tMaxCycleTime, 5 * kMs) << "the overrun counts as the cycle's time";
}

// The rows pin cases that are easy to break. At sensitivity 2 a 7 ms cycle that follows a 1 ms one
// is stopped; at 3, two long cycles in a row after a short one are enough. Long cycles that
// alternate with short ones never raise the watchdog at 3.
INSTANTIATE_TEST_SUITE_P(Sensitivity, WatchdogTable,
                         ::testing::Values(WatchdogCase{0, {7, 7, 7, 7, 7, 7, 7, 7}, 1},
                                           WatchdogCase{1, {7, 7, 7, 7, 7, 7, 7, 7}, 1},
                                           WatchdogCase{1, {4, 4, 4, 4, 4, 4, 4, 4}, 0},
                                           WatchdogCase{2, {7, 7, 7, 7, 7, 7, 7, 7}, 2},
                                           WatchdogCase{2, {12, 1, 1, 1, 1, 1, 1, 1}, 1},
                                           WatchdogCase{2, {1, 7, 1, 1, 1, 1, 1, 1}, 2},
                                           WatchdogCase{3, {7, 7, 7, 7, 7, 7, 7, 7}, 3},
                                           WatchdogCase{3, {1, 7, 7, 7, 7, 7, 7, 7}, 3},
                                           WatchdogCase{3, {1, 7, 1, 7, 1, 7, 1, 7}, 0},
                                           WatchdogCase{3, {1, 17, 1, 1, 1, 1, 1, 1}, 2}));

TEST_F(IecTasks, WithoutTheSlotsTheTickLeavesAStuckCycleAlone) {
  Start();
  static TestTask t;
  // CodeStuck never calls Slots, so although the cycle runs ten times its watchdog time, the tick
  // has no sign that the watched part of it has begun.
  InitTask(&t, "NoSlots", CodeStuck, TaskCyclic, 10 * kMs);
  t.info.bWatchdog = 1;
  t.info.tWatchdogTime = 5 * kMs;
  Setup({&t});
  Run(50 * kMs);
  EXPECT_TRUE(App().exceptions.empty()) << "0x40 is set only by the slot after reading inputs";
  // Lets the stuck cycle end, and the run that follows gives the task time to leave it before the
  // test is over.
  g_bRelease = 1;
  Run(20 * kMs);
}

// Ticks that find the cycle overrun before the exception task has handled
// the first report queue it again; the watchdog is raised once.
TEST_F(IecTasks, AnOverrunReportedTwiceBeforeItIsHandledRaisesOneException) {
  Start();
  static TestTask t;
  InitTask(&t, "Twice", CodeStuck, TaskCyclic, 10 * kMs);
  t.info.bWatchdog = 1;
  // One second, far beyond the 10 ms that this test runs, so the tick does not report an overrun
  // of its own and the two direct calls below are the only reports.
  t.info.tWatchdogTime = 1000 * kMs;
  DownloadDone();
  Setup({&t});
  Run(5 * kMs);
  InTask([] {
    auto* pDesc = static_cast<Task_Desc*>(IecTaskGetHandle("App", "Twice", nullptr));
    ASSERT_NE(pDesc, nullptr);
    // The lock keeps the exception task from running between the two calls. Without it the first
    // report could be handled before the second arrives, and the test would no longer show that a
    // report still waiting is recognised.
    taskLock();
    SchedWatchdogExceptionHandler(pDesc->hSched);
    SchedWatchdogExceptionHandler(pDesc->hSched);
    taskUnlock();
  });
  Run(5 * kMs);
  ASSERT_EQ(App().exceptions.size(), 1u);
  EXPECT_EQ(App().exceptions[0], static_cast<RTS_UI32>(RTSEXCPT_WATCHDOG));
  g_bRelease = 1;
  Run(20 * kMs);
}

/* ---- faults and stuck cycles -------------------------------------------------- */

TEST_F(IecTasks, ANullWriteStopsTheApplicationWithAnExceptionEntryAndTheOtherTasksGoOn) {
  Start();
  static TestTask bad, good;
  InitTask(&bad, "Bad", CodeNullWrite, TaskCyclic, 10 * kMs, 2);
  InitTask(&good, "Good", CodeCount, TaskCyclic, 10 * kMs, 1);
  Setup({&bad, &good});
  Run(50 * kMs);
  ASSERT_EQ(App().exceptions.size(), 1u);
  EXPECT_EQ(App().exceptions[0], static_cast<RTS_UI32>(RTSEXCPT_ACCESS_VIOLATION));
  EXPECT_TRUE(LogHas("*EXCEPTION* <exception>AccessViolation</exception> <app>App</app> <task>Bad</task>"));
  EXPECT_TRUE(bad.info.iState & TS_EXCEPTION);
  // Taken after the fault, so that the comparison below proves new cycles and not just those from
  // before the application stopped.
  RTS_UI32 ulGood = good.info.dwCycleCount;
  EXPECT_GT(ulGood, 2u);
  // The application stopped; the task manager and scheduler still serve.
  m_pApp->ulState = AS_RUN;
  Run(30 * kMs);
  EXPECT_GT(good.info.dwCycleCount, ulGood);
}

// The tick asks an event task's check function, code of the application:
// its fault ends that call, and the task and application go to exception
// as after a fault in a cycle; the tick serves the other tasks on.
TEST_F(IecTasks, AFaultingEventCheckPutsItsTaskInExceptionAndTheTickGoesOn) {
  Start();
  // SetUp leaves this counter alone, so the test clears it before any tick can ask the check.
  g_ulFaultingChecks = 0;
  static TestTask ev, good;
  InitTask(&ev, "Ev", CodeCount, TaskEvent, 0, 2);
  Addr32From(reinterpret_cast<void*>(CheckFaulting), &ev.ulEventCell);
  ev.info.dwEventFunctionPointer.set(&ev.ulEventCell);
  InitTask(&good, "Good", CodeNothing, TaskCyclic, 10 * kMs, 1);
  Setup({&ev, &good});
  Run(50 * kMs);
  // The run covers about 50 ticks. The task is in exception after the first call, and the tick
  // must pass over its check from then on, or there would be a fault at every tick.
  EXPECT_EQ(g_ulFaultingChecks, 1u) << "asked once, not at every tick";
  ASSERT_EQ(App().exceptions.size(), 1u);
  EXPECT_EQ(App().exceptions[0], static_cast<RTS_UI32>(RTSEXCPT_ACCESS_VIOLATION));
  EXPECT_TRUE(LogHas("*EXCEPTION* <exception>AccessViolation</exception> <app>App</app> <task>Ev</task>"));
  EXPECT_TRUE(ev.info.iState & TS_EXCEPTION);
  // A check that faults has given no answer, so the task must not have been activated by whatever
  // its block held.
  EXPECT_EQ(ev.info.dwCycleCount, 0u);
  RTS_UI32 ulGood = good.info.dwCycleCount;
  EXPECT_GT(ulGood, 2u);
  m_pApp->ulState = AS_RUN;
  Run(30 * kMs);
  EXPECT_GT(good.info.dwCycleCount, ulGood);
}

TEST_F(IecTasks, WaitForStopEndsAndRecreatesATaskStuckInItsCycle) {
  Start();
  static TestTask t;
  InitTask(&t, "Stuck", CodeStuck, TaskCyclic, 10 * kMs);
  Setup({&t});
  Run(20 * kMs);
  // CodeStuck counts on entry, so one cycle counted after two intervals proves that the task is
  // still inside the first.
  ASSERT_EQ(g_ulCycles, 1u);
  ASSERT_TRUE(t.info.iState & TS_IN_CYCLE);
  RTS_RESULT r = ERR_OK;
  InTask([&] { Ticker ticker;
    r = IecTasksWaitForStop(m_pApp, 30, 0); });
  EXPECT_EQ(r, ERR_TIMEOUT) << "result 5: a task had to be ended";
  EXPECT_TRUE(t.info.iState & TS_VALID);
  EXPECT_FALSE(t.info.iState & TS_DISABLED) << "mode 0 enables the tasks again";
  EXPECT_FALSE(t.info.iState & TS_IN_CYCLE);
  // The recreated task runs the same code and enters the same loop. With the release set it leaves
  // at once and can count one cycle per interval.
  g_bRelease = 1;
  Run(50 * kMs);
  EXPECT_GT(g_ulCycles, 3u) << "the new task runs cycles";
}

// After a reset the task has no cycle start; a cycle marks itself as in
// its cycle a moment before it records its start, and a tick's check in
// that moment must not take the whole clock for the cycle's time.
TEST_F(IecTasks, AWatchdogCheckBeforeTheFirstCycleStartIsRecordedFindsNoOverrun) {
  Start();
  static TestTask t;
  // g_bCheck is 0 here, so the check answers FALSE and the task runs no cycle by itself that could
  // record a start and spoil the state built below.
  InitTask(&t, "Guarded", CodeCount, TaskEvent, 0);
  Addr32From(reinterpret_cast<void*>(CheckEvent), &t.ulEventCell);
  t.info.dwEventFunctionPointer.set(&t.ulEventCell);
  t.info.bWatchdog = 1;
  t.info.tWatchdogTime = 10 * kMs;
  t.info.dwWatchdogSensitivity = 1;
  Setup({&t});
  // Moves the clock far beyond the 10 ms watchdog time. If the missing start, stored as 0, were
  // taken for a time, the cycle would now seem to last at least 200 ms and the check would report
  // it.
  Run(200 * kMs);
  // Starts with a value other than the expected one, so a check that was never reached does not
  // pass as success.
  RTS_RESULT r = 99;
  InTask([&] {
    auto* p = static_cast<Task_Desc*>(IecTaskGetHandle("App", "Guarded", nullptr));
    ASSERT_NE(p, nullptr);
    IecTasksResetDone(m_pApp, 0);
    ASSERT_EQ(p->tCycleStart, 0u);
    // Builds the moment by hand: in its cycle, but without a start time. The state is cleared
    // right after the check, before a tick could find it.
    IecTaskStateSet(p, TS_IN_CYCLE);
    r = IecTaskCheckWatchdog(p, nullptr);
    IecTaskStateClear(p, TS_IN_CYCLE);
  });
  EXPECT_EQ(r, ERR_OK);
  Run(20 * kMs);
  EXPECT_TRUE(App().exceptions.empty());
}

TEST_F(IecTasks, WaitForStopAnswersAtOnceWhenNoTaskIsInItsCycle) {
  Start();
  static TestTask t;
  InitTask(&t, "Idle", CodeCount, TaskCyclic, 10 * kMs);
  Setup({&t});
  Run(20 * kMs);
  RTS_RESULT r = 1;
  InTask([&] { Ticker ticker;
    // Mode 2 would leave a stopped task disabled, unlike mode 0 in the test above; here no task is
    // in its cycle, so not even that may happen.
    r = IecTasksWaitForStop(m_pApp, 1000, 2); });
  EXPECT_EQ(r, ERR_OK);
  EXPECT_FALSE(t.info.iState & TS_DISABLED) << "only a task found in its cycle is disabled";
}

/* ---- statistics --------------------------------------------------------------- */

struct JitterCase {
  // Signed deviation from the interval in µs. The remaining fields are what the four ranges must
  // hold after one update: their limits, then the counts of early and of late cycles.
  RTS_I32 iJitter;
  RTS_UI16 aulLimits[4];
  RTS_UI16 ausNeg[4];
  RTS_UI16 ausPos[4];
};

// Works on bare records without a scheduler or clock: the statistics functions need only the
// descriptor, its task record and the time passed in. A limit does not belong to its own range, so
// a jitter of 100 is counted under 150, and -120 is counted there as well, on the negative side.
TEST(IecTaskStatistics, JitterIsCountedInTheFirstRangeAboveItsMagnitudeAndRescaledPastTheLast) {
  static Task_Info info;
  static JitterDistribution dist[4];
  static Task_Desc desc;
  const JitterCase cases[] = {
      {30, {50, 100, 150, 200}, {0, 0, 0, 0}, {1, 0, 0, 0}},
      {-120, {50, 100, 150, 200}, {0, 0, 1, 0}, {0, 0, 0, 0}},
      {100, {50, 100, 150, 200}, {0, 0, 0, 0}, {0, 0, 1, 0}},
      // 450 µs: past 200, new step ((450/200)*200+200)/4 = 150; the counts
      // of the old ranges move up, this jitter is not counted.
      {450, {150, 300, 450, 600}, {0, 0, 0, 0}, {0, 0, 0, 0}},
  };
  for (const JitterCase& c : cases) {
    memset(static_cast<void*>(&info), 0, sizeof(info));
    memset(&desc, 0, sizeof(desc));
    // Each case starts again with the limits 50, 100, 150 and 200 and empty counts, since the last
    // case changes the limits.
    for (int j = 0; j < 4; j++) dist[j] = {static_cast<RTS_UI16>(50 * (j + 1)), 0, 0};
    info.KindOfTask = TaskCyclic;
    info.tInterval = 1000;
    info.wNumOfJitterDistributions = 4;
    info.pJitterDistribution.set(dist);
    info.iJitterMax = c.iJitter > 0 ? c.iJitter : 0;
    desc.pInfo = &info;
    desc.tCycleStart = 1000000;
    // The start that gives the wanted jitter is the previous start plus the interval plus the
    // deviation: -120 gives 1000000 + 1000 - 120 = 1000880. The negative number wraps in the
    // unsigned sum and still yields the right time.
    RTS_UI64 tNow = desc.tCycleStart + 1000 + static_cast<RTS_I64>(c.iJitter);
    EXPECT_EQ(ERR_OK, IecTaskUpdateJitterTime(&desc, &tNow));
    EXPECT_EQ(info.iJitter, c.iJitter);
    for (int j = 0; j < 4; j++) {
      EXPECT_EQ(dist[j].wRangeLimit, c.aulLimits[j]) << c.iJitter << " entry " << j;
      EXPECT_EQ(dist[j].wCountNegative, c.ausNeg[j]) << c.iJitter << " entry " << j;
      EXPECT_EQ(dist[j].wCountPositive, c.ausPos[j]) << c.iJitter << " entry " << j;
    }
  }
}

TEST(IecTaskStatistics, RescalingKeepsTheCountsOfTheOldRanges) {
  static Task_Info info;
  static JitterDistribution dist[4];
  static Task_Desc desc;
  memset(static_cast<void*>(&info), 0, sizeof(info));
  memset(&desc, 0, sizeof(desc));
  for (int j = 0; j < 4; j++) dist[j] = {static_cast<RTS_UI16>(50 * (j + 1)), 0, 0};
  info.KindOfTask = TaskCyclic;
  info.tInterval = 1000;
  info.wNumOfJitterDistributions = 4;
  info.pJitterDistribution.set(dist);
  desc.pInfo = &info;
  desc.tCycleStart = 1000000;
  // 10 falls below 50, 60 below 100, and -160 and 190 both below 200. The 1000 lies past the last
  // limit and forces new ranges of 300 each; as every old limit is at most 200, all four counts
  // move into the first.
  for (RTS_I32 j : {10, 60, -160, 190, 1000}) {
    RTS_UI64 tNow = desc.tCycleStart + 1000 + static_cast<RTS_I64>(j);
    IecTaskUpdateJitterTime(&desc, &tNow);
  }
  RTS_UI32 ulTotal = 0;
  for (int j = 0; j < 4; j++) ulTotal += dist[j].wCountNegative + dist[j].wCountPositive;
  EXPECT_EQ(ulTotal, 4u) << "four counted before the rescale, none lost";
  EXPECT_EQ(dist[0].wRangeLimit, 300) << "(1000/200*200+200)/4";
  EXPECT_EQ(dist[0].wCountPositive, 3u) << "10, 60 and 190 lay below 300";
  EXPECT_EQ(dist[0].wCountNegative, 1u) << "-160 too";
  // The jitter that caused the new ranges is counted in none of them but still becomes the
  // maximum, and the minimum survives the change.
  EXPECT_EQ(info.iJitterMax, 1000);
  EXPECT_EQ(info.iJitterMin, -160);
}

TEST(IecTaskStatistics, CycleTimesAverageAndAReEnabledWatchdogCycleIsCountedNotMeasured) {
  static Task_Info info;
  static Task_Desc desc;
  memset(static_cast<void*>(&info), 0, sizeof(info));
  memset(&desc, 0, sizeof(desc));
  desc.pInfo = &info;
  const RTS_UI32 aulTimes[] = {300, 100, 200};
  // Three cycles of 300, 100 and 200 µs. Their average is 600 / 3 = 200; the last measured time
  // happens to be 200 too.
  for (RTS_UI32 ul : aulTimes) {
    desc.tCycleStart = 5000;
    RTS_UI64 tEnd = 5000 + ul;
    IecTaskUpdateCycleTime(&desc, &tEnd);
  }
  EXPECT_EQ(info.dwCycleCount, 3u);
  EXPECT_EQ(info.tCycleTime, 200u);
  EXPECT_EQ(info.tMaxCycleTime, 300u);
  EXPECT_EQ(info.tMinCycleTime, 100u);
  EXPECT_EQ(info.tAverageCycleTime, 200u);
  desc.bIgnoreWatchdogInCycle = 1;
  // With the start still at 5000 this end would give a cycle of 94999 µs. The flag makes the
  // update count the cycle but leave the times alone, so the maximum stays at 300.
  RTS_UI64 tEnd = 99999;
  IecTaskUpdateCycleTime(&desc, &tEnd);
  EXPECT_EQ(info.dwCycleCount, 4u);
  EXPECT_EQ(info.tMaxCycleTime, 300u);
  EXPECT_EQ(desc.tCycleStart, 0u) << "no jitter in the next cycle";
  EXPECT_EQ(1, IecTaskUpdateJitterTime(&desc, &tEnd)) << "nor in this one";
  info.iState = TS_FROZEN;
  // Cleared so that the frozen state alone is the reason why the next update changes nothing.
  desc.bIgnoreWatchdogInCycle = 0;
  EXPECT_EQ(1, IecTaskUpdateCycleTime(&desc, &tEnd)) << "frozen statistics";
  EXPECT_EQ(info.dwCycleCount, 4u);
}

/* ---- timeslicing -------------------------------------------------------------- */

struct SliceCase {
  // Settings lines added below the mode in the scheduler's section, each ending in a newline. The
  // two numbers after them are whole scheduler ticks and not percentages.
  const char* pszSettings;
  RTS_I32 iPlc;
  RTS_I32 iOthers;
};

class SliceTable : public SchedTest, public ::testing::WithParamInterface<SliceCase> {};

TEST_P(SliceTable, TheSliceSettingsGiveTheTicksOfThePlcAndOfTheOthers) {
  Start(std::string("[CmpSchedule]\nTimeslicing.Mode=Internal\n") + GetParam().pszSettings);
  // The start values of -1 are results that no row expects, so an output left unwritten makes the
  // row fail.
  RTS_I32 iMode = -1, iPlc = -1, iOthers = -1;
  SchedGetTimeslicing(&iMode, &iPlc, &iOthers);
  EXPECT_EQ(iMode, SCHED_TIMESLICING_INTERNAL);
  EXPECT_EQ(iPlc, GetParam().iPlc);
  EXPECT_EQ(iOthers, GetParam().iOthers);
}

// Percentages become small tick ratios: 75 gives 3 to 1 and 60 gives 3 to 2, while 33 and 95 end
// up at 3 to 7 and 9 to 1, which is 30 and 90 percent. No setting gives 4 to 1. With the
// percentage at 0 the slice in µs decides: 10000 µs are 10 ticks of 1000.
INSTANTIATE_TEST_SUITE_P(
    Timeslicing, SliceTable,
    ::testing::Values(SliceCase{"Timeslicing.PlcSlicePercent=75\n", 3, 1}, SliceCase{"Timeslicing.PlcSlicePercent=60\n", 3, 2},
                      SliceCase{"Timeslicing.PlcSlicePercent=33\n", 3, 7}, SliceCase{"Timeslicing.PlcSlicePercent=95\n", 9, 1},
                      SliceCase{"Timeslicing.PlcSlicePercent=25\n", 1, 3}, SliceCase{"Timeslicing.PlcSlicePercent=50\n", 1, 1},
                      SliceCase{"", 4, 1},
                      SliceCase{"Timeslicing.PlcSlicePercent=0\nTimeslicing.PlcSliceUs=10000\n", 10, 10},
                      SliceCase{"Timeslicing.PlcSlicePercent=0\nTimeslicing.PlcSliceUs=3000\n", 3, 0}));

TEST_F(IecTasks, APlcSliceThatIsNoWholeNumberOfTicksIsRefusedAndNothingIsScheduled) {
  // 2500 µs are two and a half ticks of 1000 µs. Such a slice cannot be kept by the tick, and the
  // refusal leaves the tasks without any activation, which the zero count below shows.
  Start("[CmpSchedule]\nTimeslicing.Mode=Internal\nTimeslicing.PlcSliceUs=2500\n");
  EXPECT_TRUE(LogHas("Plc timeslice is not a multiple of schedule interval: <timesliceplc>2500</timesliceplc> us, "
                     "<interval>1000</interval> us"));
  static TestTask t;
  InitTask(&t, "Main", CodeCount, TaskCyclic, 10 * kMs);
  Setup({&t});
  Run(30 * kMs);
  EXPECT_EQ(g_ulCycles, 0u);
}

TEST_F(IecTasks, InternalTimeslicingStillRunsTheTasks) {
  Start("[CmpSchedule]\nTimeslicing.Mode=Internal\nTimeslicing.PlcSlicePercent=50\n");
  static TestTask t;
  InitTask(&t, "Sliced", CodeCount, TaskCyclic, 4 * kMs);
  Setup({&t});
  Run(80 * kMs);
  // 80 ms at 4 ms would make 20 cycles. Half of the ticks belong to the others, so activations may
  // come later, and half of the full number is accepted.
  EXPECT_GE(g_ulCycles, 10u);
  EXPECT_LE(g_ulCycles, 21u);
}

/* ---- processor load ------------------------------------------------------------ */

TEST_F(IecTasks, WithoutAMaximumNoLoadIsMeasured) {
  Start();
  Run(1500 * kMs);
  RTS_RESULT r = 1;
  EXPECT_EQ(0u, SchedGetProcessorLoad(&r));
  EXPECT_EQ(r, ERR_OK);
}

TEST_F(IecTasks, AnIdleProcessorShowsALowLoad) {
  Start("[CmpSchedule]\nProcessorLoad.Maximum=100\nProcessorLoad.Interval=100\n");
  Run(250 * kMs);
  RTS_RESULT r = 1;
  EXPECT_LE(SchedGetProcessorLoad(&r), 20u);
  EXPECT_EQ(r, ERR_OK);
  EXPECT_TRUE(App().exceptions.empty());
}

/* ---- objects, slots, look-ups --------------------------------------------------- */

TEST_F(IecTasks, SettingUpAgainReplacesTheTasksAndIndexesStartAgain) {
  Start();
  static TestTask a, b, c;
  InitTask(&a, "A", CodeCount, TaskCyclic, 10 * kMs);
  InitTask(&b, "B", CodeCount, TaskCyclic, 10 * kMs);
  Setup({&a, &b});
  InitTask(&c, "C", CodeCount, TaskCyclic, 10 * kMs);
  Setup({&c});
  InTask([&] {
    EXPECT_EQ(1, IecTaskGetNumOfTasks(m_pApp, nullptr));
    Task_Desc* p = IecTaskGetByIndex(m_pApp, 0, nullptr);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->pInfo, &c.info);
    // The index starts at 0 again, so C gets the id that A had. An id kept from before a new
    // set-up therefore names another task.
    EXPECT_EQ(p->iId, m_pApp->iId << 16);
    RTS_RESULT r = ERR_OK;
    // The id alone is enough, since its upper half names the application.
    EXPECT_EQ(p, IecTaskGetById(nullptr, p->iId, &r)) << "the application is not consulted";
    EXPECT_EQ(IecTaskGetHandle("App", "A", &r), RTS_INVALID_HANDLE);
    EXPECT_EQ(r, ERR_FAILED);
    EXPECT_EQ(1, SchedGetNumOfTasks(m_pApp, nullptr));
  });
  // A's record belongs to the test and outlives its task, so it can still be read; the delete has
  // to take the valid mark out of it.
  EXPECT_EQ(a.info.iState & TS_VALID, 0) << "the first set was deleted";
}

// Its address serves as the identity of a callback in the registration tests; the tasks there run
// CodeCount, which reports no slots.
void SlotA(RTS_HANDLE) {}

TEST_F(IecTasks, ASlotCallbackIsRegisteredOnceAndAnUnknownOneIsNotUnregistered) {
  Start();
  static TestTask t;
  InitTask(&t, "S", CodeCount, TaskCyclic, 10 * kMs);
  Setup({&t});
  InTask([&] {
    RTS_HANDLE h = IecTaskGetHandle("App", "S", nullptr);
    void* pf = reinterpret_cast<void*>(SlotA);
    EXPECT_EQ(ERR_FAILED, IecTaskUnregisterSlotCallback(h, 7, pf, 0)) << "no slot pool yet";
    EXPECT_EQ(ERR_OK, IecTaskRegisterSlotCallback(h, 7, pf, 0));
    // The second registration differs only in the last argument and must find the existing entry.
    // One unregister call then removes it, whichever of the two values it passes, and the next one
    // finds nothing.
    EXPECT_EQ(ERR_OK, IecTaskRegisterSlotCallback(h, 7, pf, 1));
    EXPECT_EQ(ERR_OK, IecTaskUnregisterSlotCallback(h, 7, pf, 1));
    EXPECT_EQ(ERR_FAILED, IecTaskUnregisterSlotCallback(h, 7, pf, 0)) << "only one entry was made";
    // Twelve different slot numbers make twelve entries, more than the pool holds from the start,
    // so it has to grow without refusing any.
    for (int i = 0; i < 12; i++) EXPECT_EQ(ERR_OK, IecTaskRegisterSlotCallback(h, 100 + i, pf, 0)) << "past the static room";
    EXPECT_EQ(ERR_PARAMETER, IecTaskRegisterSlotCallback(RTS_INVALID_HANDLE, 7, pf, 0));
  });
}

TEST_F(IecTasks, TheExternalsAreOfferedInTheirOrderWithTheirSignatures) {
  Start();
  std::vector<std::string> names;
  // The names are compared as a list and not as a set, so an entry that moves fails the test just
  // as a missing one does.
  for (const auto& o : testcm::Exports(CMPID_CmpIecTask)) names.push_back(o.name);
  const std::vector<std::string> expected = {
      "__sys__rts__cycle__2", "__sys__rts__cycle", "__sys__unregister__slot__pou", "__sys__register__slot__pou",
      "__sys__setup__tasks",  "iectaskdisablewatchdog", "iectaskreload", "iectaskgetfirst", "iectaskgetnext",
      "iectaskgetinfo2", "iectaskenablewatchdog", "iectaskgetcurrent", "iectaskgetprofiling", "iectaskgetinfo",
      "iectaskgetconfig"};
  EXPECT_EQ(names, expected);
  auto sched = testcm::Exports(CMPID_CmpSchedule);
  ASSERT_EQ(sched.size(), 10u);
  EXPECT_EQ(sched[0].name, "schedgettaskhandlebyindex");
  EXPECT_EQ(sched[0].sig, 0x96530574u);
  EXPECT_EQ(sched[9].name, "schedwaitsleep");
  EXPECT_EQ(sched[9].ver, 0x03020000u);
}

TEST_F(IecTasks, TheReloadedTaskKeepsItsSlotsAndRuns) {
  Start();
  static TestTask t;
  InitTask(&t, "R", CodeCount, TaskCyclic, 10 * kMs);
  Setup({&t});
  RTS_HANDLE hNew = RTS_INVALID_HANDLE;
  RTS_RESULT r = 1;
  InTask([&] {
    RTS_HANDLE h = IecTaskGetHandle("App", "R", nullptr);
    // Registered on the old task before the reload. Unregistering it through the new handle
    // further down succeeds only if the entry was carried over.
    IecTaskRegisterSlotCallback(h, 9, reinterpret_cast<void*>(SlotA), 0);
    Ticker ticker;
    hNew = IecTaskReload(h, 1000, &r);
  });
  EXPECT_EQ(r, ERR_OK);
  ASSERT_NE(hNew, RTS_INVALID_HANDLE);
  Task_Desc* p = static_cast<Task_Desc*>(hNew);
  EXPECT_EQ(p->hIecTask, hNew);
  InTask([&] { EXPECT_EQ(ERR_OK, IecTaskUnregisterSlotCallback(hNew, 9, reinterpret_cast<void*>(SlotA), 0)); });
  // Read after the reload, so the cycles of the old task cannot satisfy the check. Five intervals
  // follow, and more than three new cycles are demanded.
  RTS_UI32 ulBefore = g_ulCycles;
  Run(50 * kMs);
  EXPECT_GT(g_ulCycles, ulBefore + 3);
}

TEST_F(IecTasks, TheTickEventsExistOnlyOnceOpenedAndTheGapIsPostedBetweenCycles) {
  Start();
  // The callbacks are plain functions without captures and can reach only static counters. Statics
  // keep their values if the test is repeated in one process, hence the reset in the next line.
  static int s_iTicks = 0, s_iGaps = 0;
  s_iTicks = s_iGaps = 0;
  RTS_HANDLE hTick = RTS_INVALID_HANDLE, hGap = RTS_INVALID_HANDLE;
  InTask([&] {
    // The events must be opened before callbacks can be attached; both are closed again at the end
    // of the test, so that later ones start without them.
    hTick = EventOpen(EVT_ScheduleTick, CMPID_CmpSchedule, nullptr);
    hGap = EventOpen(EVT_ScheduleTaskGap, CMPID_CmpSchedule, nullptr);
    EventRegisterCallbackFunction(hTick, [](EventParam*) { s_iTicks++; }, 0);
    EventRegisterCallbackFunction(hGap, [](EventParam*) { s_iGaps++; }, 0);
  });
  ASSERT_NE(hTick, RTS_INVALID_HANDLE);
  ASSERT_NE(hGap, RTS_INVALID_HANDLE);
  Run(20 * kMs);
  // One event per 1 ms tick gives about 20 in 20 ms. No task was set up, so nothing can be in its
  // cycle and the gap must be posted just as often.
  EXPECT_GE(s_iTicks, 18);
  EXPECT_GE(s_iGaps, 18) << "no task is in its cycle";
  InTask([&] {
    EventClose(hTick);
    EventClose(hGap);
  });
}

// Subscribers of the create event bind the task to another event through
// the task's record: the descriptor must lead to it already then.
TEST_F(IecTasks, TheCreateEventOfAnExternalTaskFindsItsRecordThroughTheDescriptor) {
  Start();
  static int s_iSeen = 0, s_iMatching = 0;
  s_iSeen = s_iMatching = 0;
  RTS_HANDLE hCreate = RTS_INVALID_HANDLE;
  InTask([&] {
    hCreate = EventOpen(EVT_ExternalEventTaskCreateDone, CMPID_CmpSchedule, nullptr);
    EventRegisterCallbackFunction(hCreate, [](EventParam* p) {
      auto* pRec = static_cast<EVTPARAM_CmpSchedule*>(p->pParamData.get());
      Task_Desc* ptd = pRec->pTaskDesc.get();
      s_iSeen++;
      // Receives the event handle from the scheduler's record as a 32-bit value, the width in
      // which the event's parameter carries it, so the two can be compared.
      RTS_UI32 ulEvent = 0;
      // The descriptor may still lack its scheduler record if the event comes too early. The
      // checks then leave s_iMatching behind s_iSeen, and the test fails without a bad access.
      if (ptd->hSched != RTS_INVALID_HANDLE && ptd->hSched != nullptr &&
          Addr32From(static_cast<SchedTaskTag*>(ptd->hSched)->hEvent, &ulEvent) && ulEvent == pRec->hEvent)
        s_iMatching++;
    }, 0);
  });
  static TestTask ext;
  static char s_szEvent[] = "RTP_AXIS";
  InitTask(&ext, "Ext", CodeCount, TaskExternal, 0);
  ext.info.pszExternalEvent.set(s_szEvent);
  // The create event is raised during this call, so the callback has to be registered before it;
  // the counters are compared straight after, with no run in between.
  Setup({&ext});
  EXPECT_EQ(1, s_iSeen);
  EXPECT_EQ(1, s_iMatching);
  InTask([&] { EventClose(hCreate); });
}

TEST_F(IecTasks, TheResetProtocolEndsAStuckTaskAndBringsItBack) {
  Start();
  static TestTask t;
  InitTask(&t, "Rs", CodeStuck, TaskCyclic, 10 * kMs);
  Setup({&t});
  Run(20 * kMs);
  ASSERT_TRUE(t.info.iState & TS_IN_CYCLE);
  InTask([&] {
    Ticker ticker;
    // The order is that of a real reset: ask whether it is allowed, prepare, finish with
    // IecTasksResetDone, then enable scheduling as a start does. Each step relies on the state
    // that the one before it left in the task.
    EXPECT_EQ(ERR_OK, IecTasksResetAllowed(m_pApp));
    EXPECT_EQ(ERR_OK, IecTasksPrepareReset(m_pApp, 0));
  });
  EXPECT_TRUE(t.info.iState & TS_DELETING) << std::hex << t.info.iState;
  // Set while the old task is already ended and before the new one runs, so that the recreated
  // task leaves the loop in CodeStuck and can complete cycles.
  g_bRelease = 1;
  InTask([&] {
    EXPECT_EQ(ERR_OK, IecTasksResetDone(m_pApp, 0));
    EXPECT_TRUE(t.info.iState & TS_WATCHDOG);
    EXPECT_FALSE(t.info.iState & TS_IN_CYCLE);
    EXPECT_EQ(ERR_OK, IecTaskEnableSchedulingAll(m_pApp)) << "as the start of the application";
  });
  EXPECT_TRUE(t.info.iState & TS_VALID);
  EXPECT_FALSE(t.info.iState & TS_DISABLED);
  RTS_UI32 ulBefore = g_ulCycles;
  Run(50 * kMs);
  EXPECT_GT(g_ulCycles, ulBefore + 2);
}

}  // namespace

namespace {

TEST_F(IecTasks, TheInfoAndConfigExternalsDescribeATaskFoundByNameOrId) {
  Start("[CmpSchedule]\nSchedulerInterval=0\n");
  EXPECT_EQ(1000u, SchedGetScheduleIntervalUs(nullptr)) << "0 stands for 1000";
  static TestTask t;
  InitTask(&t, "Main", CodeBusy, TaskCyclic, 10 * kMs, 4);
  // One cycle of 2000 µs and then cycles of 500 µs make maximum and minimum differ. In the
  // statistics they appear in ms: 2000 stays 2, and 500 becomes (500 + 999) / 1000 = 1.
  g_ullBusyUs[0] = 2000;
  for (int i = 1; i < 8; i++) g_ullBusyUs[i] = 500;
  Setup({&t});
  Run(35 * kMs);
  static char s_szName[] = "mAIN";
  static IecTaskStatistics s_stat;
  static iectaskgetinfo_struct info;
  info.pszTaskName.set(s_szName);
  info.pStatistics.set(&s_stat);
  static IecTaskConfig s_cfg;
  static iectaskgetconfig_struct config;
  // The id of the application's first task; the low half is its index 0. The request further down
  // adds 1 and so asks for a second task, which does not exist.
  config.iId = m_pApp->iId << 16;
  config.pConfig.set(&s_cfg);
  InTask([&] {
    ASSERT_TRUE(testcm::CallExport(CMPID_CmpIecTask, "iectaskgetinfo", &info));
    ASSERT_TRUE(testcm::CallExport(CMPID_CmpIecTask, "iectaskgetconfig", &config));
  });
  EXPECT_EQ(info.Result, ERR_OK) << "the name matches in any case";
  EXPECT_EQ(s_stat.dwCycleCount, t.info.dwCycleCount);
  EXPECT_EQ(s_stat.dwMaxCycleTime, 2u);
  EXPECT_EQ(s_stat.dwMinCycleTime, (t.info.tMinCycleTime + 999) / 1000) << "µs rounded up to ms";
  EXPECT_EQ(s_stat.wRunState, 1);
  EXPECT_EQ(config.Result, ERR_OK);
  EXPECT_EQ(s_cfg.byPriority, 4);
  EXPECT_EQ(s_cfg.dwIntervalMs, 10u);
  EXPECT_EQ(s_cfg.dwNameLen, 4u);
  EXPECT_STREQ(s_cfg.szName, "Main");
  config.iId = (m_pApp->iId << 16) + 1;
  InTask([&] { testcm::CallExport(CMPID_CmpIecTask, "iectaskgetconfig", &config); });
  EXPECT_EQ(config.Result, ERR_FAILED) << "no task of that id";
}

}  // namespace

namespace {

TEST_F(IecTasks, ExternalSlicesLetTasksRunOnlyBetweenBeginAndEnd) {
  Start("[CmpSchedule]\nTimeslicing.Mode=External\n");
  static TestTask t;
  InitTask(&t, "Ext", CodeCount, TaskCyclic, 2 * kMs);
  Setup({&t});
  Run(20 * kMs);
  RTS_UI32 ulOpen = g_ulCycles;
  EXPECT_GE(ulOpen, 8u) << "the start opened a slice";
  InTask([&] { EXPECT_EQ(ERR_OK, SchedTimeslicePlcEnd()); });
  // An activation made before the slice ended may still finish its cycle. The count is taken only
  // after this pause, so that it must then stand still.
  Run(4 * kMs);
  RTS_UI32 ulClosed = g_ulCycles;
  Run(20 * kMs);
  EXPECT_EQ(g_ulCycles, ulClosed) << "activations wait for the next slice";
  EXPECT_TRUE(t.info.iState & TS_DEFERRED);
  InTask([&] { EXPECT_EQ(ERR_OK, SchedTimeslicePlcBegin()); });
  Run(20 * kMs);
  // Another 20 ms at a 2 ms interval give about ten cycles; eight are enough to show that the task
  // runs regularly again and not just once for the waiting activation.
  EXPECT_GE(g_ulCycles, ulClosed + 8);
}

TEST_F(IecTasks, SliceRequestsOutsideExternalModeAreRefused) {
  Start();
  EXPECT_EQ(ERR_FAILED, SchedTimeslicePlcBegin());
  EXPECT_EQ(ERR_FAILED, SchedTimeslicePlcEnd());
}

}  // namespace

namespace {

TEST_F(IecTasks, TheShellListsEachApplicationsTasksWithTheirStatistics) {
  Start("", "Shown");
  static TestTask a, b;
  InitTask(&a, "Fast", CodeCount, TaskCyclic, 10 * kMs, 3);
  InitTask(&b, "Idle", CodeNothing, TaskEvent, 0, 7);
  a.info.bWatchdog = 1;
  a.info.tWatchdogTime = 50 * kMs;
  a.info.dwWatchdogSensitivity = 2;
  static char s_szApp[] = "Shown";
  static Ptr32<Task_Info> s_ptrs[2];
  static sys_setup_tasks_struct rec;
  // The record takes an array of 32-bit pointers, one per task. Its order becomes the order of the
  // task indexes and with that of the listing checked at the end.
  s_ptrs[0].set(&a.info);
  s_ptrs[1].set(&b.info);
  rec.nCountTasks = 2;
  rec.pszAppName.set(s_szApp);
  rec.ppTaskInfo.set(s_ptrs);
  // Sets the tasks up through the exported function with a record filled by hand, as generated
  // code does, so that the application's name Shown is the one passed in.
  InTask([&] { ASSERT_TRUE(testcm::CallExport(CMPID_CmpIecTask, "__sys__setup__tasks", &rec)); });
  Run(105 * kMs);
  testing::internal::CaptureStdout();
  int n = 0;
  InTask([&] { n = IecTaskShow(); });
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(2, n);
  // The expected line is built from the task's record after the listing was printed, so no cycle
  // may run between the two or the numbers would differ.
  char szCycles[64];
  snprintf(szCycles, sizeof szCycles, "    cycles %u (IEC %u), cycle time ", a.info.dwCycleCount,
           a.info.dwIecCycleCount);
  EXPECT_GE(a.info.dwCycleCount, 10u);
  const char* apsz[] = {"Application Shown, state 1\n",
                        "  Fast: priority 3, cyclic, interval 10000 us, watchdog on 50000 us x2, state 0x0001\n",
                        szCycles, "  Idle: priority 7, event, interval 0 us, watchdog off"};
  for (const char* psz : apsz)
    EXPECT_NE(std::string::npos, out.find(psz)) << psz << "\n" << out;
  EXPECT_LT(out.find("Fast:"), out.find("Idle:")) << "in the application's order";
}

TEST_F(IecTasks, AProcessorLoadOverrunStopsEveryApplicationAndMarksItsTasks) {
  Start();
  static TestTask t;
  InitTask(&t, "Main", CodeCount, TaskCyclic, 10 * kMs);
  Setup({&t});
  RegContext ctx = {0, 0, 0};
  RTS_RESULT r = 1;
  // An overload of the processor has no task to blame, so the handler is called with the invalid
  // handle and must take it to mean all applications.
  InTask([&] { r = IecTaskExceptionHandler(RTS_INVALID_HANDLE, RTSEXCPT_PROCESSORLOAD_WATCHDOG, ctx); });
  EXPECT_EQ(r, ERR_OK);
  ASSERT_EQ(App().exceptions.size(), 1u);
  EXPECT_EQ(App().exceptions[0], static_cast<RTS_UI32>(RTSEXCPT_PROCESSORLOAD_WATCHDOG));
  EXPECT_TRUE(t.info.iState & TS_EXCEPTION);
  EXPECT_TRUE(t.info.iState & TS_DISABLED);
  EXPECT_TRUE(LogHas("*EXCEPTION* <exception>ProcessorLoadWatchdog</exception> <app>all applications</app> "
                     "<task>all tasks</task>"));
  InTask([&] { r = IecTaskExceptionHandler(RTS_INVALID_HANDLE, RTSEXCPT_ACCESS_VIOLATION, ctx); });
  EXPECT_EQ(r, ERR_FAILED) << "without a task only the processor load is handled";
}

TEST_F(IecTasks, TheVisualisationTasksFaultDisablesOnlyThatTask) {
  Start("[CmpIecTask]\nVisuTask=Visu\n");
  static TestTask visu, main;
  // The code writes to null like the faulty task in the earlier test, but the task's name is the
  // one given by the VisuTask setting, and that changes what the fault leads to.
  InitTask(&visu, "Visu", CodeNullWrite, TaskCyclic, 10 * kMs, 3);
  InitTask(&main, "Main", CodeCount, TaskCyclic, 10 * kMs, 1);
  Setup({&visu, &main});
  Run(50 * kMs);
  EXPECT_TRUE(App().exceptions.empty()) << "the application keeps running";
  EXPECT_TRUE(LogHas("*EXCEPTION* Visu <exception>AccessViolation</exception> <app>App</app> <task>Visu</task>"));
  EXPECT_TRUE(visu.info.iState & TS_DISABLED);
  EXPECT_GT(main.info.dwCycleCount, 3u);
}

TEST_F(IecTasks, WithSimpleCycleAStoppedApplicationsTasksDoNotRunTheirCode) {
  Start("[CmpIecTask]\nSimple_Cycle=1\n");
  static TestTask t;
  InitTask(&t, "Main", CodeCount, TaskCyclic, 10 * kMs);
  // Set before Setup, so the tasks are created for an application that is already stopped and
  // there is no cycle from a running state to discount.
  m_pApp->ulState = AS_STOP;
  Setup({&t});
  Run(50 * kMs);
  EXPECT_EQ(g_ulCycles, 0u);
  EXPECT_TRUE(t.info.iState & TS_NOT_RUNNING);
  InTask([&] { EXPECT_EQ(ERR_OK, IecTaskInitOutputs(m_pApp)); });
  EXPECT_EQ(g_ulCycles, 0u) << "no initial outputs either";
}

TEST_F(IecTasks, ASingleCycleStopsTheApplicationAfterOneCycle) {
  Start();
  static TestTask t;
  InitTask(&t, "Main", CodeCount, TaskCyclic, 10 * kMs);
  // In this state a completed cycle counts in dwCycleCount but not in dwIecCycleCount, and its end
  // stops the application, so exactly one stop is expected although five intervals pass.
  m_pApp->ulState = AS_SINGLE_CYCLE;
  Setup({&t});
  Run(50 * kMs);
  EXPECT_EQ(App().stops, 1);
  EXPECT_EQ(t.info.dwIecCycleCount, 0u) << "counted only in state run";
  EXPECT_GE(t.info.dwCycleCount, 1u);
}

/* ---- stop and start ------------------------------------------------------------ */

struct StopStartCase {
  const char* pszCfg;
  int iReset;  // reset kind between the stop and the start; -1: none
};

class StopStartTable : public IecTasks, public ::testing::WithParamInterface<StopStartCase> {};

// Stopped for longer than many of its cycles, the application starts
// again: its task counts cycles in state run once more.
TEST_P(StopStartTable, StartAfterAStopRunsTheTasksAgain) {
  const StopStartCase& c = GetParam();
  Start(c.pszCfg);
  static TestTask t;
  InitTask(&t, "Main", CodeCount, TaskCyclic, 10 * kMs);
  // Gives the application an initialisation function that does nothing, so that a reset which
  // calls it finds valid code and the cycle counts stay untouched.
  Addr32From(reinterpret_cast<void*>(CodeNothing), &m_pApp->pfGlobalInit);
  Setup({&t});
  Run(50 * kMs);
  ASSERT_GT(t.info.dwIecCycleCount, 2u);
  InTask([&] {
    Ticker ticker;
    EXPECT_EQ(ERR_OK, AppStopApplication(m_pApp, -2, APP_STOP_REASON_REQUEST));
  });
  // Thirty intervals pass while the application is stopped, so the task's last activation is long
  // out of date when it starts again.
  Run(300 * kMs);
  if (c.iReset >= 0) InTask([&] {
      Ticker ticker;
      EXPECT_EQ(ERR_OK, AppReset(m_pApp, static_cast<RTS_UI16>(c.iReset), 0));
    });
  // Read after the reset, so the comparisons hold whether or not the reset clears the task's
  // statistics.
  RTS_UI32 ulStopped = t.info.dwIecCycleCount;
  Run(50 * kMs);
  EXPECT_EQ(t.info.dwIecCycleCount, ulStopped) << "no cycle in state run while stopped";
  InTask([&] { EXPECT_EQ(ERR_OK, AppStartApplication(m_pApp)); });
  Run(100 * kMs);
  // 100 ms offer ten intervals. Half of them must show cycles in state run, which leaves room for
  // the start itself.
  EXPECT_GE(t.info.dwIecCycleCount, ulStopped + 5);
}

// Both values of Simple_Cycle are combined with no reset, reset kind 0 and reset kind 1.
INSTANTIATE_TEST_SUITE_P(ResetKinds, StopStartTable,
                         ::testing::Values(StopStartCase{"[CmpIecTask]\nSimple_Cycle=1\n", -1},
                                           StopStartCase{"[CmpIecTask]\nSimple_Cycle=1\n", 0},
                                           StopStartCase{"[CmpIecTask]\nSimple_Cycle=1\n", 1},
                                           StopStartCase{"[CmpIecTask]\nSimple_Cycle=0\n", -1},
                                           StopStartCase{"[CmpIecTask]\nSimple_Cycle=0\n", 0},
                                           StopStartCase{"[CmpIecTask]\nSimple_Cycle=0\n", 1}));

}  // namespace

namespace {

/* ---- delete before the first activation ---------------------------------------- */

struct NeverActivatedCase {
  // Also used as the suffix of the test's name, so it must be unique in the table and consist of
  // letters, digits or underscores.
  const char* pszName;
  // One row passes 7, which is none of the named kinds: such a task must be deletable too.
  RTS_I16 kind;
  RTS_UI32 ulIntervalUs;
  bool bStarted;  // the application was started (its task waits for its activation)
  const char* pszCfg;
  int iDeleterPriority = 150;  // below the IEC tasks (33), as the online services
};

// Cyclic tasks time their interval themselves, with one-shot wake-ups.
const char* const kOneShot = "[SysTimer]\nVxWorks.TimerMode=OneShot\n";

class NeverActivatedTable : public IecTasks, public ::testing::WithParamInterface<NeverActivatedCase> {};

// Set as the last step of the delete, so when the polling test sees it, g_rDelete already holds
// the final result.
volatile bool g_bDeleted = false;
RTS_RESULT g_rDelete = ERR_FAILED;

// What deleting the application does to its tasks (the application
// manager here has no task manager to call), then the delete itself.
int DeleteBody(_Vx_usr_arg_t pv) {
  APPLICATION* pApp = reinterpret_cast<APPLICATION*>(pv);
  // The tasks go first, while the application they belong to still exists. If that fails, the
  // application is left alone and the error stays in g_rDelete.
  g_rDelete = IecFreeTasks(pApp);
  if (g_rDelete == ERR_OK) g_rDelete = AppDeleteApplication(pApp, 0);
  g_bDeleted = true;
  return 0;
}

// No tick has activated the task, and the clock stands still while the
// application is deleted by a task below the IEC tasks (as the online
// services are) or above them: the delete must end the task without
// waiting for time to pass, neither in the task's own wait (a task timing
// its interval itself sleeps in the task layer) nor in the delete's wait
// for the task's end. Waited for by real time, with a bound a busy host
// keeps.
TEST_P(NeverActivatedTable, DeletingTheApplicationEndsATaskThatWasNeverActivated) {
  const NeverActivatedCase& c = GetParam();
  Start(c.pszCfg);
  static TestTask t;
  InitTask(&t, c.pszName, CodeCount, c.kind, c.ulIntervalUs);
  if (c.kind == TaskEvent) {
    Addr32From(reinterpret_cast<void*>(CheckEvent), &t.ulEventCell);
    t.info.dwEventFunctionPointer.set(&t.ulEventCell);
  }
  // Set-up happens in the stopped state, so that the rows without a start keep a task that has
  // never been released, while the others start the application explicitly.
  m_pApp->ulState = AS_STOP;
  Setup({&t});
  // Started: the task runs and waits for an activation that no tick gives.
  if (c.bStarted) InTask([&] { EXPECT_EQ(ERR_OK, AppStartApplication(m_pApp)); });
  ASSERT_EQ(g_ulCycles, 0u);
  g_bDeleted = false;
  APPLICATION* pApp = m_pApp;
  // The application is deleted below, so the fixture must not keep a pointer to it; the local copy
  // serves the rest of the test.
  m_pApp = nullptr;
  bool bHung = false;
  RTS_UI64 ullBefore = 0, ullAfter = 0;
  InTask([&] {
    ullBefore = NowUs();
    // In VxWorks a lower number is a higher priority. The usual 150 lets the IEC tasks at 33 run
    // before the deleting task, while the rows with 20 put it above them, so it does not give way
    // unless it blocks.
    taskSpawn("tDelete", c.iDeleterPriority, 0, 256 * 1024, reinterpret_cast<FUNCPTR>(DeleteBody), reinterpret_cast<_Vx_usr_arg_t>(pApp));
    // Real time and not the virtual clock: the virtual one stands still, so a limit measured with
    // it would never expire.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!g_bDeleted && std::chrono::steady_clock::now() < until) {
      host::hostWaitBegin();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      host::hostWaitEnd();
    }
    // Time and outcome are recorded before the clock is moved to free a delete that hangs;
    // afterwards the flag would be set in either case and hide the hang.
    ullAfter = NowUs();
    bHung = !g_bDeleted;
    // A hung delete is let go by the clock, so that the test ends.
    while (!g_bDeleted) host::vclockAdvance(1);
  });
  EXPECT_FALSE(bHung) << "the delete waited for the clock";
  EXPECT_LT(ullAfter - ullBefore, 20 * kMs) << "the delete waited for time to pass";
  EXPECT_EQ(g_rDelete, ERR_OK);
  EXPECT_EQ(g_ulCycles, 0u);
  InTask([&] { EXPECT_EQ(IecTaskGetNumOfTasks(pApp, nullptr), 0); });
}

// The long waits, 500 ms for the cyclic tasks and 500000 µs for the fixed freewheeling cycle, lie
// far above the 20 ms that the delete may take, so sitting one out cannot pass unnoticed. Rows
// ending in FromAbove repeat a case with the deleting task at priority 20.
INSTANTIATE_TEST_SUITE_P(
    Kinds, NeverActivatedTable,
    ::testing::Values(NeverActivatedCase{"Cyclic", TaskCyclic, 500 * kMs, true, ""},
                      NeverActivatedCase{"CyclicNotStarted", TaskCyclic, 500 * kMs, false, ""},
                      NeverActivatedCase{"Event", TaskEvent, 0, true, ""},
                      NeverActivatedCase{"Freewheeling", TaskFreewheeling, 0, true, ""},
                      NeverActivatedCase{"FreewheelingFixedCycle", TaskFreewheeling, 0, true,
                                         "[CmpSchedule]\nTask.Freewheeling.Cycletime=500000\n"},
                      NeverActivatedCase{"External", TaskExternal, 0, true, ""},
                      NeverActivatedCase{"UnknownKind", 7, 0, true, ""},
                      NeverActivatedCase{"CyclicTimingItself", TaskCyclic, 500 * kMs, true, kOneShot},
                      NeverActivatedCase{"CyclicTimingItselfNotStarted", TaskCyclic, 500 * kMs, false, kOneShot},
                      NeverActivatedCase{"CyclicFromAbove", TaskCyclic, 500 * kMs, true, "", 20},
                      NeverActivatedCase{"CyclicTimingItselfFromAbove", TaskCyclic, 500 * kMs, true, kOneShot, 20},
                      NeverActivatedCase{"EventFromAbove", TaskEvent, 0, true, "", 20},
                      NeverActivatedCase{"FreewheelingFromAbove", TaskFreewheeling, 0, true, "", 20}),
    [](const ::testing::TestParamInfo<NeverActivatedCase>& i) { return std::string(i.param.pszName); });

}  // namespace
