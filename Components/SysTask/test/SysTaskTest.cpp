// Runtime tasks on the virtual clock: priority mapping from the settings,
// creation (suspended, registered, mapped, bound to a CPU), the exit
// protocol with its time-outs, joining, sleeping and interval waits in
// periodic and one-shot timer mode, exceptions and register contexts, the
// start-up task, events, the object form and the IEC functions.
#include "SysTask.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "CmpMemPool.h"
#include "SysCpuHandling.h"
#include "SysDoubles.h"
#include "SysEvent.h"
#include "SysInt.h"
#include "SysMem.h"
#include "SysSem.h"
#include "SysTimer.h"
#include "TestCM.h"
#include "kernelHost.h"
#include "sysLib.h"
#include "taskLib.h"
#include "tickLib.h"
#include "wdLib.h"

namespace {

// Each entry is a key without its component prefix and a number, such as
// {"OSPriority.Normal.Base", 100}. Load adds the prefix "SysTask/".
typedef std::vector<std::pair<std::string, RTS_I32>> IntSettings;

// Loads the task component with the timers it sleeps on; the time base
// and the event manager are doubles.
void Load(const IntSettings& ints = {}, const char* pszTimerMode = nullptr) {
  // Reset comes first because it would otherwise undo what follows. Doubles and settings are in
  // place before the components load, so that they are there when the init hooks run.
  testcm::Reset();
  sysdbl::Time().bUse = true;
  sysdbl::Events().bUse = true;
  sysdbl::AddDoubles();
  for (const auto& kv : ints) sysdbl::Settings().ints["SysTask/" + kv.first] = kv.second;
  if (pszTimerMode != nullptr) sysdbl::Settings().strings["SysTimer/VxWorks.TimerMode"] = pszTimerMode;
  // 4000 Hz makes one tick 250 µs. The tick counts expected throughout the tests rest on it: 1 ms
  // is 4 ticks, 10 ms is 40.
  sysClkRateSet(4000);
  sysAuxClkDisable();
  // A failed ASSERT leaves only Load, not the scenario that called it: the three init hooks are
  // then skipped and the scenario still goes on.
  ASSERT_EQ(ERR_OK, testcm::Load({SysMem__Entry, SysSem__Entry, CmpMemPool__Entry, SysInt__Entry,
                                  SysCpuHandling__Entry, SysEvent__Entry, SysTimer__Entry,
                                  SysTask__Entry}));
  testcm::CallHook(CH_INIT_SYSTEM);
  testcm::CallHook(CH_INIT);
  testcm::CallHook(CH_INIT2);
}

// Mirrors the hooks of Load in the opposite order. The clock rate is set back because SysTaskSleep
// changes it to 100 Hz, and a rate left behind would falsify tick counts elsewhere.
void Unload() {
  testcm::CallHook(CH_EXIT2, 0, 0, true);
  testcm::CallHook(CH_EXIT, 0, 0, true);
  testcm::CallHook(CH_EXIT_SYSTEM, 0, 0, true);
  sysClkRateSet(4000);
}

// The scenario runs in a task less urgent than every runtime task it
// creates, so that a new task reaches its frame at once.
const int kTestPriority = 250;

// Runs f and then Unload in one kernel task, so the components come up and go down in the task
// that becomes the start-up task. A fatal assertion in f returns only from f, so Unload still
// runs. Objects local to f, such as a Ticker, are gone before Unload starts.
template <class F>
void InTask(F f) {
  testcm::EnsureKernel();
  host::runInTaskFn(
      [&] {
        f();
        Unload();
      },
      kTestPriority);
}

// Steps the virtual clock whenever every other task waits: lets the
// scenario task sleep. Bounded, and ended when it goes out of scope.
volatile bool g_bTickerStop = false;
// Runs below the scenario task (254 against 250), so it moves the clock only while that task and
// the ones above it wait. The bound ends a scenario whose wait never finishes: 200000 ticks are 50
// s of virtual time.
int TickerBody(_Vx_usr_arg_t max) {
  for (long i = 0; i < max && !g_bTickerStop; i++) host::vclockAdvance(1);
  return 0;
}

// Have only one alive at a time: they share g_bTickerStop, and a new one clears the flag that is
// meant to stop the old one. Without a Ticker the clock moves only where the scenario calls
// vclockAdvance itself.
class Ticker {
 public:
  explicit Ticker(long max = 200000) {
    g_bTickerStop = false;
    m_tid = taskSpawn("tTicker", 254, 0, 64 * 1024, reinterpret_cast<FUNCPTR>(TickerBody), max);
  }
  // The scenario task steps the clock itself until the ticker has gone.
  ~Ticker() {
    // Set before the loop below. Otherwise the ticker would go on until its bound is used up.
    g_bTickerStop = true;
    while (taskIdVerify(m_tid) == OK) host::vclockAdvance(1);
  }

 private:
  TASK_ID m_tid;
};

RTS_HANDLE H(const SYS_TASK_PARAM* ptp) {
  // hTask holds the handle as an integer, which is widened to pointer size before it becomes a
  // handle again.
  return reinterpret_cast<RTS_HANDLE>(static_cast<uintptr_t>(ptp->hTask));
}
// A handle from the C functions is the address of the SYS_TASK_INFO itself, so Info and Os may be
// used only while the task object exists. That is why tests copy the OS task id before they end a
// task.
SYS_TASK_INFO* Info(RTS_HANDLE h) { return static_cast<SYS_TASK_INFO*>(h); }
TASK_ID Os(RTS_HANDLE h) { return static_cast<TASK_ID>(Info(h)->ulOSHandle); }

std::vector<std::string> g_log;
// Counts the task functions entered. It is shared by the tests and not cleared by Load, so a test
// that checks it sets it to 0 first.
int g_runs = 0;

// Cyclic: runs until its end is requested, then ends itself.
void Cyclic(SYS_TASK_PARAM* ptp) {
  // Counted once per task, before the loop, so the count tells how often the function was entered
  // and not how many cycles it ran.
  g_runs++;
  while (!ptp->bExit) SysTaskWaitSleep(H(ptp), 1);
  SysTaskEnd(H(ptp), 0);
}

// Never looks at its exit request.
void Stubborn(SYS_TASK_PARAM*) {
  g_runs++;
  // The delay gives up the processor. A busy loop at priority 100 would keep the scenario task at
  // 250 from ever running again.
  for (;;) taskDelay(1);
}

// Returns without ending itself.
void Once(SYS_TASK_PARAM*) { g_runs++; }

RTS_HANDLE Create(PFSYS_TASK_FUNCTION pf, RTS_UI32 ulPriority = 100, RTS_UI32 ulInterval = 0,
                  RTS_RESULT* pResult = nullptr, const char* pszName = "tRuntime") {
  // The interval is in microseconds. The 0 after it is the stack size and asks for the default,
  // which one test reads back as 65536 bytes. No exception handler is given.
  return SysTaskCreate(pszName, pf, nullptr, ulPriority, ulInterval, 0, nullptr, pResult);
}

// ---------------------------------------------------------------------
// Priorities

struct MapCase {
  // The only settings loaded for the case. A class without a key for its base is not mapped.
  IntSettings settings;
  RTS_UI32 ulPriority;
  RTS_UI32 ulExpected;
  // ERR_FAILED goes with an unchanged priority: the caller still gets a usable number, and only
  // the result tells that no mapping took place.
  RTS_RESULT expectedResult;
};

class SysTaskPriorityMap : public ::testing::TestWithParam<MapCase> {};

TEST_P(SysTaskPriorityMap, RuntimePriorityMapsOntoTheClassRange) {
  MapCase c = GetParam();
  InTask([c] {
    Load(c.settings);
    // 77 stands for "not written": a function that forgets to set its result fails the check,
    // which a start value of ERR_OK would hide. The other tests use it in the same way.
    RTS_RESULT r = 77;
    EXPECT_EQ(c.ulExpected, SysTaskGetConfiguredPriority(c.ulPriority, &r));
    EXPECT_EQ(c.expectedResult, r);
  });
}

// Four OS steps for a class of 32 priorities give 32 / 4 = 8 runtime priorities per step. Counted
// from 128, 135 is 7 / 8 = 0 and gives 100, 136 gives 101, 151 is 23 / 8 = 2 and gives 102, and
// 159 is 31 / 8 = 3 and gives 103. The end value 104 is not reached.
const IntSettings kNormal100_104 = {{"OSPriority.Normal.Base", 100}, {"OSPriority.Normal.End", 104}};

// Classes are 32 priorities wide: 40 lies 8 into the real-time class that starts at 32, so a base
// of 10 without an end gives 18. With 40 to 50 the step is 32 / 10 = 3, so 62 gives 40 + 30 / 3 =
// 50, and 63 gives 50 as well. The range 100 to 140 is wider than the class and yields its base
// for 150.
INSTANTIATE_TEST_SUITE_P(
    Classes, SysTaskPriorityMap,
    ::testing::Values(
        MapCase{{}, 40, 40, ERR_FAILED},  // no keys: identity
        MapCase{{{"OSPriority.Realtime.Base", 10}}, 40, 18, ERR_OK},
        MapCase{{{"OSPriority.Normal.Base", 100}, {"OSPriority.Normal.End", 100}}, 130, 100, ERR_OK},
        MapCase{{{"OSPriority.Normal.Base", 100}, {"OSPriority.Normal.End", 100}}, 159, 100, ERR_OK},
        MapCase{{{"OSPriority.Normal.Base", 100}, {"OSPriority.Normal.End", 140}}, 150, 100, ERR_OK},
        MapCase{kNormal100_104, 128, 100, ERR_OK}, MapCase{kNormal100_104, 135, 100, ERR_OK},
        MapCase{kNormal100_104, 136, 101, ERR_OK}, MapCase{kNormal100_104, 151, 102, ERR_OK},
        MapCase{kNormal100_104, 159, 103, ERR_OK},
        MapCase{{{"OSPriority.Realtime.Base", 32}, {"OSPriority.Realtime.End", 63}}, 63, 63, ERR_OK},
        MapCase{{{"OSPriority.Realtime.Base", 40}, {"OSPriority.Realtime.End", 50}}, 62, 50, ERR_OK},
        MapCase{{{"OSPriority.Realtime.Base", 40}, {"OSPriority.Realtime.End", 50}}, 63, 50, ERR_OK},
        MapCase{kNormal100_104, 127, 127, ERR_FAILED},  // another class
        MapCase{{}, 256, 256, ERR_FAILED}));

TEST(SysTask, CreatedTaskRunsAtItsMappedPriorityOnceSuspended) {
  InTask([] {
    Load({{"OSPriority.Realtime.Base", 10}});
    RTS_HANDLE h = Create(Once, 40);
    ASSERT_NE(RTS_INVALID_HANDLE, h);
    int iPrio = -1;
    // Asks the kernel rather than the component, so the check shows what the OS task really runs
    // at: 10 + (40 - 32) = 18.
    taskPriorityGet(Os(h), &iPrio);
    EXPECT_EQ(18, iPrio);
    RTS_UI32 ul = 0;
    EXPECT_EQ(ERR_OK, SysTaskGetPriority(h, &ul));
    // The component keeps both numbers apart. SysTaskGetPriority answers the runtime priority as
    // it was given, SysTaskGetOSPriority the mapped one.
    EXPECT_EQ(40u, ul);
    EXPECT_EQ(ERR_OK, SysTaskGetOSPriority(h, &ul));
    EXPECT_EQ(18u, ul);
    // A later change goes through the same mapping: 10 + (33 - 32) = 11.
    EXPECT_EQ(ERR_OK, SysTaskSetPriority(h, 33));
    taskPriorityGet(Os(h), &iPrio);
    EXPECT_EQ(11, iPrio);
    // The task was never resumed, so its exit deletes it without a wait and the test needs no
    // Ticker.
    SysTaskExit(h, 0);
  });
}

TEST(SysTask, PriorityTheOperatingSystemRefusesIsReported) {
  InTask([] {
    Load({{"OSPriority.Lowest.Base", 300}});
    RTS_HANDLE h = Create(Once, 100);
    // 240 belongs to the class whose base is 300, so the mapped value is above 255, the highest
    // priority VxWorks accepts. The task itself could be created because 100 is in a class without
    // a key and stays 100.
    EXPECT_EQ(ERR_FAILED, SysTaskSetPriority(h, 240));
    SysTaskExit(h, 0);
    RTS_RESULT r = 77;
    // Taken after the first task has gone, so the count after the refused creation shows that no
    // half-made task stays registered.
    int n = TaskGetNumOfTasks();
    // 256 is in no class and reaches the kernel unchanged, where it is out of range. The failed
    // spawn has to show in both the handle and the result.
    EXPECT_EQ(RTS_INVALID_HANDLE, Create(Once, 256, 0, &r));
    EXPECT_EQ(ERR_FAILED, r);
    EXPECT_EQ(n, TaskGetNumOfTasks());
  });
}

// ---------------------------------------------------------------------
// Creation

TEST(SysTask, NewTaskIsSuspendedRegisteredAndAnnounced) {
  InTask([] {
    Load();
    Ticker ticker;  // exits wait for tasks that return without ending
    g_runs = 0;
    int n = TaskGetNumOfTasks();
    RTS_RESULT r = 77;
    const char* pszLong = "tAVeryLongRuntimeTaskName";  // 25 characters
    RTS_HANDLE h = Create(Once, 100, 0, &r, pszLong);
    ASSERT_NE(RTS_INVALID_HANDLE, h);
    EXPECT_EQ(ERR_OK, r);
    SYS_TASK_INFO* p = Info(h);
    EXPECT_EQ(65536u, p->ulStackSize);
    // The task object keeps 19 characters and a terminator, while the kernel keeps all 25. A
    // lookup by the object's name may therefore not match the kernel's name.
    EXPECT_EQ(std::string(pszLong, 19), p->szName);
    EXPECT_STREQ(pszLong, taskName(Os(h)));
    EXPECT_TRUE(taskIsSuspended(Os(h)));
    EXPECT_TRUE(p->ulFlags & SYSTASK_FLAG_SUSPENDED);
    EXPECT_EQ(0, g_runs);
    EXPECT_EQ(h, H(&p->tp));
    EXPECT_EQ(n + 1, TaskGetNumOfTasks());
    // The newest task comes first: index 0 was the start-up task before this creation. An index
    // equal to the count is past the end and gives null.
    EXPECT_EQ(p, TaskGet(0));
    EXPECT_EQ(nullptr, TaskGet(TaskGetNumOfTasks()));
    ASSERT_FALSE(sysdbl::Events().posted.empty());
    // This refers into the vector of posted events. Use it only before the next event is posted,
    // since the vector may then move its elements.
    const sysdbl::PostedEvent& e = sysdbl::Events().posted.back();
    EXPECT_EQ(static_cast<RTS_UI32>(EVT_TaskCreate), e.ulEventId);
    EXPECT_EQ(static_cast<RTS_UI32>(CMPID_SysTask), e.ulProvider);
    EXPECT_EQ(1, e.usParamId);
    EXPECT_EQ(1, e.usVersion);
    EXPECT_EQ(h, e.hTask);

    EXPECT_EQ(ERR_OK, SysTaskResume(h));
    // True as soon as the resume returns: the task at 100 is more urgent than the scenario at 250,
    // so it runs to its end before the scenario goes on.
    EXPECT_EQ(1, g_runs);
    EXPECT_FALSE(p->ulFlags & SYSTASK_FLAG_SUSPENDED);
    EXPECT_EQ(ERR_OK, SysTaskResume(h));  // not suspended through this component: nothing
    SysTaskExit(h, 0);
  });
}

TEST(SysTask, TasksAreBoundToTheConfiguredCpu) {
  // Each value gets its own InTask, so the components are loaded afresh with the other setting.
  for (RTS_I32 lb : {0, 1}) {
    InTask([lb] {
      Load({{"VxWorks.LoadBalancing", lb}, {"VxWorks.CPU", 1}});
      RTS_HANDLE h = Create(Once);
      cpuset_t affinity = 0;
      taskCpuAffinityGet(Os(h), &affinity);
      // CPU 1 is bit 1 of the set, hence 0x2. With load balancing on, the CPU setting has no
      // effect and the set stays empty, which in VxWorks means that the task may run on any CPU.
      EXPECT_EQ(lb == 0 ? 0x2u : 0u, affinity);
      SysTaskExit(h, 0);
    });
  }
}

TEST(SysTask, IntervalTaskInOneShotModeIsToldSo) {
  InTask([] {
    Load({}, "OneShot");
    RTS_RESULT r = 77;
    RTS_HANDLE h1 = Create(Once, 100, 1000, &r);
    // The task is created all the same; the value is a note, not an error. A caller that compares
    // the whole result with ERR_OK would take it for a failure.
    EXPECT_EQ(SYSTASK_RESULT_ONESHOT, r);
    // The low 16 bits hold the ordinary result, the bits above them the note.
    EXPECT_EQ(ERR_OK, r % 0x10000);
    RTS_HANDLE h2 = Create(Once, 100, 0, &r);
    EXPECT_EQ(ERR_OK, r);
    SysTaskExit(h1, 0);
    SysTaskExit(h2, 0);
  });
}

TEST(SysTask, ArgumentsThatDoNotFitTheirFieldsAreRefused) {
  InTask([] {
    Load();
    int n = TaskGetNumOfTasks();
    RTS_RESULT r = 77;
    // Bit 33 is set, so the address does not fit in 32 bits. Cut short it would become a null
    // parameter, so the creation is refused instead and registers nothing.
    void* pHigh = reinterpret_cast<void*>(uintptr_t(1) << 33);
    EXPECT_EQ(RTS_INVALID_HANDLE, SysTaskCreate("t", Once, pHigh, 100, 0, 0, nullptr, &r));
    EXPECT_EQ(ERR_PARAMETER, r);
    EXPECT_EQ(n, TaskGetNumOfTasks());
  });
}

// ---------------------------------------------------------------------
// Ending

TEST(SysTask, TaskThatEndsItselfIsRemovedByExit) {
  InTask([] {
    Load();
    Ticker ticker;
    int n = TaskGetNumOfTasks();
    RTS_HANDLE h = Create(Cyclic, 100, 1000);
    // Read before the exit, because Os reads the task object and the exit removes that object.
    TASK_ID tid = Os(h);
    SysTaskResume(h);
    ULONG t0 = tickGet();
    EXPECT_EQ(ERR_OK, SysTaskExit(h, 0));
    // Eight ticks are 2 ms. The task sleeps 1 ms at a time, so it sees the request at once or
    // after one more sleep, far from the automatic time-out.
    EXPECT_LE(tickGet() - t0, 8u);
    EXPECT_NE(OK, taskIdVerify(tid));
    EXPECT_EQ(n, TaskGetNumOfTasks());
    const sysdbl::PostedEvent& e = sysdbl::Events().posted.back();
    EXPECT_EQ(static_cast<RTS_UI32>(EVT_TaskDelete), e.ulEventId);
    EXPECT_EQ(h, e.hTask);
  });
}

struct ExitCase {
  // In microseconds. It decides the time-out used when SysTaskExit is given 0: twice the interval,
  // or 200 ms without an interval.
  RTS_UI32 ulInterval;
  ULONG ulTicks;  // the time-out at 4000 Hz
};

class SysTaskExitTimeout : public ::testing::TestWithParam<ExitCase> {};

TEST_P(SysTaskExitTimeout, TaskThatDoesNotEndIsDeletedAfterTheAutomaticTimeout) {
  ExitCase c = GetParam();
  InTask([c] {
    Load();
    Ticker ticker;
    int n = TaskGetNumOfTasks();
    RTS_HANDLE h = Create(Stubborn, 100, c.ulInterval);
    TASK_ID tid = Os(h);
    SysTaskResume(h);
    ULONG t0 = tickGet();
    // The time-out runs out because Stubborn does not look at the request. The exit then deletes
    // the OS task and still returns ERR_OK, so the result does not tell a forced end from an
    // orderly one.
    EXPECT_EQ(ERR_OK, SysTaskExit(h, 0));
    ULONG ulWaited = tickGet() - t0;
    EXPECT_GE(ulWaited, c.ulTicks);
    // One tick of slack for the rounding of the wait.
    EXPECT_LE(ulWaited, c.ulTicks + 1);
    EXPECT_NE(OK, taskIdVerify(tid));
    EXPECT_EQ(n, TaskGetNumOfTasks());
  });
}

// At 250 µs a tick, 2 x 10000 µs are 80 ticks and 200 ms are 800.
INSTANTIATE_TEST_SUITE_P(Timeouts, SysTaskExitTimeout,
                         ::testing::Values(ExitCase{10000, 80},  // 2 x 10 ms
                                           ExitCase{0, 800}));  // 200 ms

// Ends its sleep or interval wait only through the end request: the
// interval is long and the clock stands still.
void WaitsItsInterval(SYS_TASK_PARAM* ptp) {
  g_runs++;
  while (!ptp->bExit) SysTaskWaitInterval(H(ptp));
  SysTaskEnd(H(ptp), 0);
}

void SleepsLong(SYS_TASK_PARAM* ptp) {
  g_runs++;
  while (!ptp->bExit) SysTaskWaitSleep(H(ptp), 1000000);
  SysTaskEnd(H(ptp), 0);
}

// Sleeps first and looks at the request only after: a request made before
// its sleep began must end that sleep all the same.
void SleepsThenLooks(SYS_TASK_PARAM* ptp) {
  g_runs++;
  for (;;) {
    SysTaskWaitSleep(H(ptp), 1000000);
    // Leaves by returning, without SysTaskEnd. The exit must finish on a still clock in this case
    // too.
    if (ptp->bExit) break;
  }
}

// The spawned task takes one argument, so the handle and the outcome pass through these globals.
// The test sets them before the spawn.
RTS_HANDLE g_hToEnd = RTS_INVALID_HANDLE;
volatile bool g_bExitDone = false;
RTS_RESULT g_rExit = 77;
int Ender(_Vx_usr_arg_t bStartsIt) {
  // The task, below this one, runs only once this waits for its end.
  if (bStartsIt) {
    // Request first, resume second: the task then enters its first sleep with the request already
    // made. The other way round would also work at this priority, but the case would rest on
    // priorities alone.
    SysTaskSetExit(g_hToEnd);
    SysTaskResume(g_hToEnd);
  }
  // With 5000 ms on a clock that does not move, a missed wake-up blocks here instead of passing as
  // a time-out.
  g_rExit = SysTaskExit(g_hToEnd, 5000);
  // Set after the result, so whoever sees the flag also finds g_rExit filled in.
  g_bExitDone = true;
  return 0;
}

struct StillClockCase {
  const char* pszName;
  const char* pszTimerMode;  // nullptr: periodic
  PFSYS_TASK_FUNCTION pf;
  // Decides who runs after the wake-up. From 50 the ender goes on until it blocks and the task
  // runs then; from 200 the woken task runs before the ender gets any further.
  int iEnderPriority;  // 50: above the task (at 100), 200: below it
  bool bRequestFirst;  // the request comes before the task first runs
};

class SysTaskEndOnAStillClock : public ::testing::TestWithParam<StillClockCase> {};

// The end request wakes the task out of its wait, and the one ending it
// goes on when the task signals its end: neither waits for the clock,
// which here does not move.
TEST_P(SysTaskEndOnAStillClock, TheTaskEndsAndIsRemovedWithoutTimePassing) {
  StillClockCase c = GetParam();
  InTask([c] {
    Load({}, c.pszTimerMode);
    // In one-shot mode the first timer carries the wake-ups.
    RTS_HANDLE hCarrier = RTS_INVALID_HANDLE;
    if (c.pszTimerMode != nullptr)
      hCarrier = SysTimerCreateCallback([](void*) {}, nullptr, 0, 1000000000ull, 0, nullptr, nullptr);
    g_runs = 0;
    int n = TaskGetNumOfTasks();
    // The interval is 1000 s, far longer than the 100000 ticks (25 s) that the loop below may
    // advance, so a normal end of the wait cannot pass for the request.
    RTS_HANDLE h = Create(c.pf, 100, 1000000000u);
    TASK_ID tid = Os(h);
    // If the request is to come first, the task stays suspended here and Ender resumes it.
    if (!c.bRequestFirst) SysTaskResume(h);
    g_hToEnd = h;
    g_bExitDone = false;
    g_rExit = 77;
    ULONG t0 = tickGet();
    // Every task above this one has run as far as it can when the spawn
    // returns: the end is done, or waits for a clock that stands still.
    TASK_ID tEnder = taskSpawn("tEnder", c.iEnderPriority, 0, 64 * 1024, reinterpret_cast<FUNCPTR>(Ender),
                              c.bRequestFirst ? 1 : 0);
    // Copied before the clock is touched. Read after the loop below, the flag could be set by a
    // time-out and hide the hang.
    bool bDone = g_bExitDone;
    EXPECT_TRUE(bDone) << "the end waited for the clock";
    for (int i = 0; i < 100000 && !g_bExitDone; i++) host::vclockAdvance(1);  // lets a hung end go
    EXPECT_EQ(0u, tickGet() - t0);
    EXPECT_EQ(ERR_OK, g_rExit);
    EXPECT_EQ(1, g_runs);
    EXPECT_NE(OK, taskIdVerify(tid));
    EXPECT_NE(OK, taskIdVerify(tEnder));
    EXPECT_EQ(n, TaskGetNumOfTasks());
    if (hCarrier != RTS_INVALID_HANDLE) SysTimerDelete(hCarrier);
  });
}

// pszName becomes part of the test name, so it must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Waits, SysTaskEndOnAStillClock,
    ::testing::Values(StillClockCase{"IntervalOneShotEndedFromBelow", "OneShot", WaitsItsInterval, 200, false},
                      StillClockCase{"IntervalOneShotEndedFromAbove", "OneShot", WaitsItsInterval, 50, false},
                      StillClockCase{"IntervalPeriodicEndedFromAbove", nullptr, WaitsItsInterval, 50, false},
                      StillClockCase{"SleepOneShotEndedFromAbove", "OneShot", SleepsLong, 50, false},
                      StillClockCase{"SleepPeriodicEndedFromBelow", nullptr, SleepsLong, 200, false},
                      StillClockCase{"RequestBeforeTheSleepOneShot", "OneShot", SleepsThenLooks, 50, true},
                      StillClockCase{"RequestBeforeTheSleepPeriodic", nullptr, SleepsThenLooks, 50, true}),
    [](const ::testing::TestParamInfo<StillClockCase>& i) { return std::string(i.param.pszName); });

// Wakes from its first sleep through the request, then sleeps 10 ms on its
// way out: the request ended one sleep, not every later one.
ULONG g_ulLastSleepTicks = 0;
void SleepsOnItsWayOut(SYS_TASK_PARAM* ptp) {
  while (!ptp->bExit) SysTaskWaitSleep(H(ptp), 1000000);
  // Measured from after the first sleep, so only the sleep that follows the request counts.
  ULONG t0 = tickGet();
  SysTaskWaitSleep(H(ptp), 10);
  g_ulLastSleepTicks = tickGet() - t0;
  SysTaskEnd(H(ptp), 0);
}

TEST(SysTask, AnEndRequestEndsOneSleepNotTheOnesAfterIt) {
  // The cast gives both elements the type const char*. With a bare nullptr the type of the list
  // could not be deduced.
  for (const char* pszMode : {static_cast<const char*>(nullptr), "OneShot"}) {
    InTask([pszMode] {
      Load({}, pszMode);
      RTS_HANDLE hCarrier = RTS_INVALID_HANDLE;
      if (pszMode != nullptr)
        hCarrier = SysTimerCreateCallback([](void*) {}, nullptr, 0, 1000000000ull, 0, nullptr, nullptr);
      Ticker ticker;
      g_ulLastSleepTicks = 0;
      RTS_HANDLE h = Create(SleepsOnItsWayOut, 100);
      SysTaskResume(h);
      EXPECT_EQ(ERR_OK, SysTaskExit(h, 5000));
      // 10 ms are 40 ticks at 4000 Hz. A request that stayed pending would end this sleep early
      // and give about 0.
      EXPECT_GE(g_ulLastSleepTicks, 40u) << (pszMode ? pszMode : "Periodic");
      EXPECT_LE(g_ulLastSleepTicks, 41u) << (pszMode ? pszMode : "Periodic");
      if (hCarrier != RTS_INVALID_HANDLE) SysTimerDelete(hCarrier);
    });
  }
}

TEST(SysTask, SuspendedTaskIsDeletedWithoutWaiting) {
  InTask([] {
    Load();
    Ticker ticker;
    RTS_HANDLE h = Create(Stubborn);  // never resumed
    TASK_ID tid = Os(h);
    ULONG t0 = tickGet();
    // A task that is not running cannot answer a request, so the 5000 ms are not spent. The Ticker
    // is there so that a wrong wait would show as ticks instead of blocking the test.
    EXPECT_EQ(ERR_OK, SysTaskExit(h, 5000));
    EXPECT_EQ(0u, tickGet() - t0);
    EXPECT_NE(OK, taskIdVerify(tid));
  });
}

TEST(SysTask, AutoReleasedTaskRemovesItselfWhenItEnds) {
  InTask([] {
    Load();
    Ticker ticker;
    int n = TaskGetNumOfTasks();
    RTS_HANDLE h = Create(Cyclic);
    TASK_ID tid = Os(h);
    // Set before the resume, so that the task cannot end before the mark is there.
    EXPECT_EQ(ERR_OK, SysTaskAutoReleaseOnExit(h));
    SysTaskResume(h);
    EXPECT_EQ(n + 1, TaskGetNumOfTasks());
    SysTaskSetExit(h);
    // There is no SysTaskExit in this test: the end of the task alone has to take it out of the
    // registry.
    EXPECT_EQ(ERR_OK, SysTaskJoin(h, 1000));
    EXPECT_NE(OK, taskIdVerify(tid));
    EXPECT_EQ(n, TaskGetNumOfTasks());
  });
}

TEST(SysTask, JoinWaitsForTheOperatingSystemTask) {
  InTask([] {
    Load();
    Ticker ticker;
    RTS_HANDLE hGone = Create(Once);
    SysTaskResume(hGone);  // returns at once: its OS task ends
    ULONG t0 = tickGet();
    // The OS task is already gone, so the join succeeds in no time. The task object is still
    // registered, though, and needs the SysTaskExit below.
    EXPECT_EQ(ERR_OK, SysTaskJoin(hGone, 1000));
    EXPECT_EQ(0u, tickGet() - t0);
    RegContext ctx;
    EXPECT_EQ(ERR_PARAMETER, SysTaskGetContext(hGone, &ctx));  // no OS task any more
    SysTaskExit(hGone, 0);

    RTS_HANDLE hRunning = Create(Stubborn);
    SysTaskResume(hRunning);
    t0 = tickGet();
    // 100 ms are 400 ticks. A join only waits: it makes no end request and deletes nothing, so the
    // task still runs afterwards and is destroyed explicitly.
    EXPECT_EQ(ERR_FAILED, SysTaskJoin(hRunning, 100));
    EXPECT_GE(tickGet() - t0, 400u);
    EXPECT_EQ(ERR_OK, SysTaskDestroy(hRunning));
  });
}

TEST(SysTask, SuspendAndResumeAreCountedOnce) {
  InTask([] {
    Load();
    Ticker ticker;
    RTS_HANDLE h = Create(Stubborn);
    SysTaskResume(h);
    EXPECT_EQ(ERR_OK, SysTaskSuspend(h));
    EXPECT_TRUE(taskIsSuspended(Os(h)));
    // The second suspend succeeds but adds nothing, so the single resume below is enough to set
    // the task running.
    EXPECT_EQ(ERR_OK, SysTaskSuspend(h));
    EXPECT_EQ(ERR_OK, SysTaskResume(h));
    EXPECT_FALSE(taskIsSuspended(Os(h)));
    SysTaskDestroy(h);
  });
}

TEST(SysTask, InvalidHandleIsRefused) {
  InTask([] {
    Load();
    RTS_HANDLE hBad = RTS_INVALID_HANDLE;
    RTS_UI32 ul = 0;
    RegContext ctx;
    SYS_TASK_INFO* pInfo = nullptr;
    // Both forms of "no task" have to be refused before anything is read through the handle. The
    // sleep functions are not in this list because they accept null, as SleptTicks shows.
    for (RTS_HANDLE h : {hBad, static_cast<RTS_HANDLE>(nullptr)}) {
      EXPECT_EQ(ERR_PARAMETER, SysTaskResume(h));
      EXPECT_EQ(ERR_PARAMETER, SysTaskSuspend(h));
      EXPECT_EQ(ERR_PARAMETER, SysTaskSetExit(h));
      EXPECT_EQ(ERR_PARAMETER, SysTaskExit(h, 0));
      EXPECT_EQ(ERR_PARAMETER, SysTaskDestroy(h));
      EXPECT_EQ(ERR_PARAMETER, SysTaskEnd(h, 0));
      EXPECT_EQ(ERR_PARAMETER, SysTaskJoin(h, 0));
      EXPECT_EQ(ERR_PARAMETER, SysTaskAutoReleaseOnExit(h));
      EXPECT_EQ(ERR_PARAMETER, SysTaskEnter(h));
      EXPECT_EQ(ERR_PARAMETER, SysTaskLeave(h));
      EXPECT_EQ(ERR_PARAMETER, SysTaskSetPriority(h, 1));
      EXPECT_EQ(ERR_PARAMETER, SysTaskGetPriority(h, &ul));
      EXPECT_EQ(ERR_PARAMETER, SysTaskGetInterval(h, &ul));
      EXPECT_EQ(ERR_PARAMETER, SysTaskSetInterval(h, 1));
      EXPECT_EQ(ERR_PARAMETER, SysTaskGetInfo(h, &pInfo));
      EXPECT_EQ(ERR_PARAMETER, SysTaskGetContext(h, &ctx));
      EXPECT_EQ(ERR_PARAMETER, SysTaskWaitInterval(h));
      // This function returns the OS handle itself and has no separate result, so a bad handle
      // shows only as the value 2.
      EXPECT_EQ(2u, SysTaskGetOSHandle(h));
    }
    EXPECT_EQ(ERR_PARAMETER, SysTaskGetCurrent(nullptr));
    EXPECT_EQ(ERR_NOTIMPLEMENTED, SysTaskCheckStack(hBad, &ul));
  });
}

// ---------------------------------------------------------------------
// Sleeping and interval waits

ULONG SleptTicks(RTS_UI64 ullUs) {
  ULONG t0 = tickGet();
  // The null handle lets the calling task sleep, here the scenario task. A Ticker must be alive,
  // or nothing would move the clock.
  EXPECT_EQ(ERR_OK, SysTaskWaitSleepUs(nullptr, &ullUs));
  return tickGet() - t0;
}

struct SleepCase {
  int iRate;
  RTS_UI64 ullUs;
  ULONG ulTicks;
};

class SysTaskSleep : public ::testing::TestWithParam<SleepCase> {};

TEST_P(SysTaskSleep, PeriodicModeSleepsWholeTicks) {
  SleepCase c = GetParam();
  InTask([c] {
    Load();
    sysClkRateSet(c.iRate);
    Ticker ticker;
    EXPECT_EQ(c.ulTicks, SleptTicks(c.ullUs));
  });
}

// The time is cut to whole milliseconds, then to whole ticks, with one tick as the least. At 4000
// Hz 1999 µs count as 1 ms, so 4 ticks, and 500 µs count as 0 ms, so 1 tick. At 100 Hz a tick is
// 10 ms: 19 ms give 1 tick and 25 ms give 2.
INSTANTIATE_TEST_SUITE_P(Rates, SysTaskSleep,
                         ::testing::Values(SleepCase{4000, 500, 1}, SleepCase{4000, 10000, 40},
                                           SleepCase{4000, 1999, 4}, SleepCase{4000, 0, 1},
                                           SleepCase{100, 1000, 1}, SleepCase{100, 19000, 1},
                                           SleepCase{100, 25000, 2}));

RTS_RESULT g_isrSleepUs = 77, g_isrSleepMs = 77;
int SleepInInterrupt(_Vx_usr_arg_t) {
  RTS_UI64 ull = 1000;
  g_isrSleepUs = SysTaskWaitSleepUs(nullptr, &ull);
  g_isrSleepMs = SysTaskWaitSleep(nullptr, 1);
  return 0;
}

TEST(SysTask, SleepingAtInterruptLevelIsRefused) {
  InTask([] {
    Load();
    WDOG_ID wd = wdCreate();
    // VxWorks runs watchdog routines at interrupt level, where a task must not block. One tick
    // later the routine has run and both results are filled in.
    wdStart(wd, 1, reinterpret_cast<FUNCPTR>(SleepInInterrupt), 0);
    host::vclockAdvance(1);
    EXPECT_EQ(ERR_FAILED, g_isrSleepUs);
    // The millisecond form answers ERR_OK here as well, so its result does not tell whether it
    // slept. Only the microsecond form reports the refusal.
    EXPECT_EQ(ERR_OK, g_isrSleepMs);
    wdDelete(wd);
  });
}

struct IntervalCase {
  RTS_UI32 ulInterval;
  RTS_UI64 ullElapsed;
  ULONG ulTicks;
  RTS_UI64 ullStartBehind;  // the new cycle start, behind the time the wait returns
};

class SysTaskInterval : public ::testing::TestWithParam<IntervalCase> {};

TEST_P(SysTaskInterval, WaitsForTheRestOfTheIntervalAndRestartsTheCycle) {
  IntervalCase c = GetParam();
  InTask([c] {
    Load();
    Ticker ticker;
    RTS_HANDLE h = Create(Once, 100, c.ulInterval);
    OSTaskData_s* pOSData = Info(h)->pOSData.get();
    ASSERT_NE(nullptr, pOSData);
    host::vclockAdvance(4);
    // Moving the start back stands in for work of that length. The task itself is never resumed:
    // the scenario task calls the wait for it, and the caller is the one that sleeps.
    pOSData->ullCycleStart = sysdbl::TimeNowUs() - c.ullElapsed;
    ULONG t0 = tickGet();
    EXPECT_EQ(ERR_OK, SysTaskWaitInterval(h));
    EXPECT_EQ(c.ulTicks, tickGet() - t0);
    // The new start is the nominal one, not the time of return. For an interval of 1000 with 300
    // gone, 700 µs are left; three sleeps of one tick take 750, so the wait returns 50 µs after
    // the nominal start.
    EXPECT_EQ(c.ullStartBehind, sysdbl::TimeNowUs() - pOSData->ullCycleStart);
    SysTaskExit(h, 0);
  });
}

// 250 µs ticks; whole-tick sleeping sleeps again until the deadline is reached.
INSTANTIATE_TEST_SUITE_P(Cycles, SysTaskInterval,
                         ::testing::Values(IntervalCase{10000, 3000, 28, 0},    // sleeps 7000 µs
                                           IntervalCase{1000, 300, 3, 50},      // 700 µs: three ticks
                                           IntervalCase{1000, 1500, 0, 500},    // overran: no wait
                                           IntervalCase{1000, 3700, 0, 700},    // two periods dropped
                                           IntervalCase{0, 500, 0, 0}));        // no interval

// One cycle of a task keeping a 1 ms grid: the work it does (in 250 µs
// ticks), then where its next cycle starts and when the wait returns, both
// behind the first start.
struct GridStep {
  long lWorkTicks;
  RTS_UI64 ullStart;
  RTS_UI64 ullReturn;
};

TEST(SysTask, CyclesKeepTheGridOfTheFirstStartAndDropMissedPeriods) {
  // The second step starts at 1000, works 1250 and is done at 2250, past 2000, so it returns at
  // once. The third works from 2250 to 2750 and waits until 3000. The fourth works until 5250, so
  // 4000 is dropped and 5000 becomes its start.
  const GridStep aSteps[] = {
      {1, 1000, 1000},  // on time
      {5, 2000, 2250},  // late: starts at once, nominally at 2000
      {2, 3000, 3000},  // the late cycle did not move this one
      {9, 5000, 5250},  // 4000 was missed: dropped, not run in a burst
      {0, 6000, 6000},
  };
  InTask([&aSteps] {
    Load();
    Ticker ticker;
    RTS_HANDLE h = Create(Once, 100, 1000);
    OSTaskData_s* pOSData = Info(h)->pOSData.get();
    ASSERT_NE(nullptr, pOSData);
    host::vclockAdvance(4);
    const RTS_UI64 ullFirst = sysdbl::TimeNowUs();
    pOSData->ullCycleStart = ullFirst;
    for (const GridStep& s : aSteps) {
      // A delay of 0 is left out: that step means no work at all.
      if (s.lWorkTicks > 0) taskDelay(static_cast<_Vx_ticks_t>(s.lWorkTicks));  // the cycle's work
      EXPECT_EQ(ERR_OK, SysTaskWaitInterval(h));
      EXPECT_EQ(s.ullStart, pOSData->ullCycleStart - ullFirst) << "work " << s.lWorkTicks;
      EXPECT_EQ(s.ullReturn, sysdbl::TimeNowUs() - ullFirst) << "work " << s.lWorkTicks;
    }
    SysTaskExit(h, 0);
  });
}

TEST(SysTask, OneShotModeSleepsFinerThanTheTick) {
  InTask([] {
    Load({}, "OneShot");
    Ticker ticker;
    // The first timer carries the wake-ups.
    RTS_HANDLE hCarrier = SysTimerCreateCallback([](void*) {}, nullptr, 0, 1000000000ull, 0,
                                                 nullptr, nullptr);
    ASSERT_NE(RTS_INVALID_HANDLE, hCarrier);
    ULONG n = SleptTicks(2500);  // whole-tick sleeping would give 8 ticks
    EXPECT_GE(n, 10u);
    EXPECT_LE(n, 11u);
    // A sleep of 0 still gives up the processor until the next expiry, so it costs at least one
    // tick.
    n = SleptTicks(0);  // waits for the next expiry all the same
    EXPECT_GE(n, 1u);
    EXPECT_LE(n, 2u);
    SysTimerDelete(hCarrier);
  });
}

volatile bool g_bLongSleepDone = false;
int LongSleeper(_Vx_usr_arg_t) {
  // 5000000 ms are 5000000000 µs, more than the 4294967295 that fit in 32 bits.
  SysTaskWaitSleep(nullptr, 5000000);
  g_bLongSleepDone = true;
  return 0;
}

TEST(SysTask, LongSleepDoesNotWrapAndEndsWhenTheTimersGo) {
  testcm::EnsureKernel();
  // Runs without InTask because Unload is part of the scenario: the checks on the woken sleeper
  // come after it.
  host::runInTaskFn(
      [] {
        Load({}, "OneShot");
        RTS_HANDLE hCarrier = SysTimerCreateCallback([](void*) {}, nullptr, 0, 1000000000ull, 0,
                                                     nullptr, nullptr);
        g_bLongSleepDone = false;
        RTS_UI64 ullNow = sysdbl::TimeNowUs();
        // The sleeper at 100 is already in its sleep when the spawn returns, and the clock has not
        // moved since ullNow was read, so its due time is exactly ullNow + 5000000000.
        TASK_ID tid = taskSpawn("tLong", 100, 0, 64 * 1024, reinterpret_cast<FUNCPTR>(LongSleeper));
        testing::internal::CaptureStdout();
        SysTimerDiagnostic();
        std::string out = testing::internal::GetCapturedStdout();
        char szDue[32];
        // The text shows only the low 32 bits, so the expected value is cut in the same way:
        // 5000000000 becomes 705032704, plus the present time. The flag checks below show that the
        // sleep itself was not cut.
        snprintf(szDue, sizeof szDue, "timeout:  %u\n",
                 static_cast<unsigned>(ullNow + 5000000000ull));
        EXPECT_NE(std::string::npos, out.find(szDue)) << out;
        host::vclockAdvance(100);
        EXPECT_FALSE(g_bLongSleepDone);
        SysTimerDelete(hCarrier);
        host::vclockAdvance(100);
        EXPECT_FALSE(g_bLongSleepDone);  // the clock went to the standby carrier
        Unload();                        // the timers go: the sleeper wakes
        host::vclockAdvance(1);
        EXPECT_TRUE(g_bLongSleepDone);
        EXPECT_NE(OK, taskIdVerify(tid));
      },
      kTestPriority);
}

// ---------------------------------------------------------------------
// Exceptions and register contexts

struct ExcCall {
  ISysTask* pITask;
  RTS_UI32 ulCode;
  RegContext ctx;
  int n;
} g_exc;

RTS_RESULT TaskExcHandler(ISysTask* pITask, RTS_UI32 ulCode, RegContext ctx) {
  // Counts up from the previous value, so a test clears g_exc before it relies on n.
  g_exc = {pITask, ulCode, ctx, g_exc.n + 1};
  // This value becomes the result of SysTaskGenerateException. A task without a handler gives
  // ERR_OK.
  return ERR_EXCEPTION;
}

TEST(SysTask, ExceptionsReachTheTaskAndItsHandler) {
  InTask([] {
    Load();
    // Registered beside the timer component's handler.
    const std::vector<PF_EXCPT_HANDLER>& handlers = sysdbl::ExceptHandlers();
    EXPECT_EQ(1, std::count(handlers.begin(), handlers.end(), SysTaskGenerateException));
    // The fields are the instruction, base and stack pointer in that order. All three differ, so a
    // mix-up would show in the checks.
    RegContext ctx = {0x401000, 0x7000, 0x6ff0};

    // The number names neither an OS task nor a task object, so the call is refused and no task is
    // marked.
    EXPECT_EQ(ERR_PARAMETER, SysTaskGenerateException(0x12345, 81, ctx));

    RTS_HANDLE hPlain = Create(Once);
    EXPECT_EQ(ERR_OK, SysTaskGenerateException(Info(hPlain)->ulOSHandle, 81, ctx));
    // The flag and the registers are stored even without a handler, so they can be read from the
    // task object later.
    EXPECT_TRUE(Info(hPlain)->ulFlags & SYSTASK_FLAG_EXCEPTION);
    EXPECT_EQ(0x7000u, Info(hPlain)->Context.BP);

    g_exc = ExcCall();
    RTS_HANDLE h = SysTaskCreate("tExc", Once, nullptr, 100, 0, 0, TaskExcHandler, nullptr);
    // SysTaskGenerateException takes a 32-bit number, which may be an OS task id, as above, or the
    // address of the task object, as here.
    RTS_UI32 ulHandle = 0;
    Addr32From(h, &ulHandle);
    EXPECT_EQ(ERR_EXCEPTION, SysTaskGenerateException(ulHandle, 258, ctx));  // by task handle
    EXPECT_EQ(1, g_exc.n);
    EXPECT_EQ(258u, g_exc.ulCode);
    EXPECT_EQ(0x6ff0u, g_exc.ctx.SP);
    EXPECT_EQ(nullptr, g_exc.pITask);  // created through the C function
    EXPECT_EQ(0x401000u, Info(h)->Context.IP);

    // The calling task: here the start-up task, which has no handler.
    EXPECT_EQ(ERR_OK, SysTaskGenerateException(0xFFFFFFFFu, 16, ctx));
    RTS_HANDLE hSelf = nullptr;
    ASSERT_EQ(ERR_OK, SysTaskGetCurrent(&hSelf));
    EXPECT_TRUE(Info(hSelf)->ulFlags & SYSTASK_FLAG_EXCEPTION);
    SysTaskExit(h, 0);
    SysTaskExit(hPlain, 0);
  });
  // Checked after InTask has unloaded everything: a handler left registered would point into a
  // component that has ended.
  EXPECT_TRUE(sysdbl::ExceptHandlers().empty());
}

TEST(SysTask, ContextOfASuspendedTaskLiesOnItsStack) {
  InTask([] {
    Load();
    RTS_HANDLE h = Create(Once);
    RegContext ctx = {0, 0, 0};
    ASSERT_EQ(ERR_OK, SysTaskGetContext(h, &ctx));
    WIND_TCB* pTcb = taskTcb(Os(h));
    ASSERT_NE(nullptr, pTcb);
    EXPECT_NE(0u, ctx.IP);
    // The stack grows downwards, so the stack pointer lies between the limit and the base. The
    // addresses are cut to 32 bits to match the width of the register fields.
    EXPECT_GE(ctx.SP, static_cast<RTS_UI32>(reinterpret_cast<uintptr_t>(pTcb->pStackLimit)));
    EXPECT_LE(ctx.SP, static_cast<RTS_UI32>(reinterpret_cast<uintptr_t>(pTcb->pStackBase)));
    EXPECT_GE(ctx.BP, ctx.SP);
    SysTaskExit(h, 0);
  });
}

// ---------------------------------------------------------------------
// Start-up task, events, object form, IEC

TEST(SysTask, StartupTaskHasAnObjectOfItsOwn) {
  InTask([] {
    Load();
    // Load runs inside the scenario task, which is thereby registered as the start-up task. The
    // count is therefore 1 before anything is created, and other tests compare against a count
    // they took themselves.
    ASSERT_EQ(1, TaskGetNumOfTasks());
    SYS_TASK_INFO* p = TaskGet(0);
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(static_cast<RTS_UI32>(taskIdSelf()), p->ulOSHandle);
    EXPECT_STREQ("", p->szName);
    EXPECT_EQ(nullptr, p->pOSData.get());
    ASSERT_NE(nullptr, p->pItf.get());
    RTS_HANDLE h = nullptr;
    EXPECT_EQ(ERR_OK, SysTaskGetCurrent(&h));
    EXPECT_EQ(p, h);
    RTS_HANDLE hItf = nullptr;
    EXPECT_EQ(ERR_OK, p->pItf->ISysTaskGetCurrent(&hItf));
    // The C function answers with the SYS_TASK_INFO, the object form with the interface. The two
    // handles of one task are different addresses.
    EXPECT_EQ(static_cast<RTS_HANDLE>(p->pItf.get()), hItf);
    RTS_UI32 ulOs = 0;
    EXPECT_EQ(ERR_OK, SysTaskGetCurrentOSHandle(&ulOs));
    EXPECT_EQ(p->ulOSHandle, ulOs);
    EXPECT_EQ(p, SysTaskGetByOSHandle(ulOs));
    EXPECT_EQ(ERR_PARAMETER, SysTaskWaitInterval(p));  // no OS data to time a cycle
    // The start-up task is registered, not created, so it must not be announced as a new task.
    for (const auto& e : sysdbl::Events().posted)
      EXPECT_NE(static_cast<RTS_UI32>(EVT_TaskCreate), e.ulEventId);
  });
}

TEST(SysTask, EventsLiveFromInit2ToExit2) {
  testcm::EnsureKernel();
  host::runInTaskFn(
      [] {
        Load();
        EXPECT_EQ((std::vector<RTS_UI32>{EVT_TaskCreate, EVT_TaskDelete, EVT_TaskSetInterval}),
                  sysdbl::Events().created);
        RTS_HANDLE h = Create(Once);
        size_t nPosted = sysdbl::Events().posted.size();
        SysTaskSetInterval(h, 5000);  // changes nothing but the interval
        // EVT_TaskSetInterval is among the events created at init, yet this call posts nothing.
        EXPECT_EQ(nPosted, sysdbl::Events().posted.size());
        RTS_UI32 ul = 0;
        SysTaskGetInterval(h, &ul);
        EXPECT_EQ(5000u, ul);
        SysTaskExit(h, 0);
        Unload();
        // One deletion for each of the three events created.
        EXPECT_EQ(3u, sysdbl::Events().deleted.size());
      },
      kTestPriority);
}

int g_itfRuns = 0;
RTS_UI32 g_itfWord0 = 0;
void ItfTask(SYS_TASK_PARAM* ptp) {
  g_itfRuns++;
  // For a task made through the object form, hTask holds the interface, not the SYS_TASK_INFO, so
  // Info must not be used on it.
  g_itfWord0 = ptp->hTask;
}

TEST(SysTask, ObjectFormNamesItselfInTheTask) {
  InTask([] {
    Load();
    Ticker ticker;  // exits wait for tasks that return without ending
    ISysTask* p = testcm::Get<ISysTask>(CLASSID_CSysTask, ITFID_ISysTask);
    ASSERT_NE(nullptr, p);
    RTS_RESULT r = 77;
    // The object creates the task for itself and returns its own address as the handle, so one
    // object stands for one task.
    EXPECT_EQ(p, p->ISysTaskCreate("tItf", ItfTask, nullptr, 100, 0, 0, nullptr, &r));
    EXPECT_EQ(ERR_OK, r);
    SYS_TASK_INFO* pInfo = nullptr;
    ASSERT_EQ(ERR_OK, p->ISysTaskGetInfo(&pInfo));
    EXPECT_EQ(p, pInfo->pItf.get());
    g_itfRuns = 0;
    EXPECT_EQ(ERR_OK, p->ISysTaskResume());
    EXPECT_EQ(1, g_itfRuns);
    EXPECT_EQ(pInfo->pItf.raw(), g_itfWord0);
    RTS_RESULT q = 77;
    // An unknown interface id gives null and sets the result; the object stays usable, as the exit
    // below shows.
    EXPECT_EQ(nullptr, p->QueryInterface(p, 4711, &q));
    EXPECT_EQ(ERR_NOTIMPLEMENTED, q);
    EXPECT_EQ(ERR_OK, p->ISysTaskExit(0));
  });
}

int g_iecRuns = 0;
void IecTaskBody(SYS_TASK_PARAM*) { g_iecRuns++; }

// An IEC function takes one record that holds its inputs and its result. Tests preset the result
// field so that an untouched one shows.
template <class R>
void CallIec(const char* pszName, R* pRecord) {
  EXPECT_TRUE(testcm::CallExport(CMPID_SysTask, pszName, pRecord)) << pszName << " not offered";
}

TEST(SysTask, IecCreateStartsTheTaskAndCreate2LeavesItSuspended) {
  InTask([] {
    Load();
    Ticker ticker;  // exits wait for tasks that return without ending
    RTS_RESULT r = 77;
    std::vector<testcm::Offer> offers = testcm::Exports(CMPID_SysTask, &r);
    ASSERT_EQ(ERR_OK, r);
    const char* const names[] = {
        "systaskgettaskhandle", "systaskgetospriority", "systaskdestroy", "systaskend",
        "systaskgetcontext", "systaskresume", "systaskjoin", "systaskgetcurrent",
        "systaskgetpriority", "systaskenter", "systaskwaitsleep", "systaskgetcurrentoshandle",
        "systaskexit", "systasksuspend", "systaskcreate", "systaskcreate2", "systaskleave",
        "systaskgetoshandle", "systasksetpriority", "systaskcheckstack", "systasksetinterval",
        "systaskgetinterval", "systaskgenerateexception", "systaskwaitinterval", "systaskgetinfo",
        "systaskwaitsleepus", "systasksetexit", "systaskautoreleaseonexit"};
    ASSERT_EQ(28u, offers.size());
    for (size_t i = 0; i < offers.size(); i++) {
      // The order of the offers is checked too. A new function has to be entered in this list at
      // its own place, and the count above changed with it.
      EXPECT_EQ(names[i], offers[i].name);
      // Only the last entry, index 27, carries a signature and a version; the others offer 0.
      EXPECT_EQ(i == 27 ? 0x3A77FA5Du : 0u, offers[i].sig) << names[i];
      EXPECT_EQ(i == 27 ? 0x03040200u : 0u, offers[i].ver) << names[i];
    }

    // The IEC side passes the address of a cell that holds the function's address, not the
    // function itself. The ASSERT stops the test if that address does not fit in 32 bits.
    RTS_UI32 cell = 0;
    ASSERT_TRUE(Addr32From(reinterpret_cast<void*>(IecTaskBody), &cell));
    g_iecRuns = 0;
    // Must differ from every valid handle, so that the check below proves that the call wrote it.
    RTS_UI32 ulHandle = 0xFFFFFFFFu;
    systaskcreate_struct c = {};
    c.pszTaskName.set(const_cast<char*>("tIec"));
    c.pFunction.set(&cell);
    c.ulPriority = 100;
    c.phTask.set(&ulHandle);
    c.SysTaskCreate = 77;
    CallIec("systaskcreate", &c);
    EXPECT_EQ(ERR_OK, c.SysTaskCreate);
    ASSERT_NE(0xFFFFFFFFu, ulHandle);
    EXPECT_EQ(1, g_iecRuns);  // resumed at once

    RTS_RESULT created = 77;
    systaskcreate2_struct c2 = {};
    c2.pszTaskName.set(const_cast<char*>("tIec2"));
    c2.pFunction.set(&cell);
    c2.ulPriority = 100;
    // In this form the handle is the return value and the result goes out through a pointer, the
    // reverse of systaskcreate.
    c2.pResult.set(&created);
    CallIec("systaskcreate2", &c2);
    EXPECT_EQ(ERR_OK, created);
    ASSERT_NE(0xFFFFFFFFu, c2.SysTaskCreate2);
    EXPECT_EQ(1, g_iecRuns);  // still suspended
    RTS_HANDLE h2 = reinterpret_cast<RTS_HANDLE>(static_cast<uintptr_t>(c2.SysTaskCreate2));
    EXPECT_TRUE(taskIsSuspended(Os(h2)));

    systaskgettaskhandle_struct g = {c2.SysTaskCreate2, 0};
    CallIec("systaskgettaskhandle", &g);
    EXPECT_EQ(c2.SysTaskCreate2, g.SysTaskGetTaskHandle);
    systaskgetoshandle_struct os = {c2.SysTaskCreate2, 0};
    CallIec("systaskgetoshandle", &os);
    EXPECT_EQ(Info(h2)->ulOSHandle, os.SysTaskGetOSHandle);
    // The function writes a 32-bit pointer to the task object into this variable, so ppInfo gets
    // the variable's address.
    Ptr32<SYS_TASK_INFO> pInfo;
    systaskgetinfo_struct gi = {c2.SysTaskCreate2, {}, 77};
    gi.ppInfo.set(&pInfo);
    CallIec("systaskgetinfo", &gi);
    EXPECT_EQ(ERR_OK, gi.SysTaskGetInfo);
    EXPECT_EQ(Info(h2), pInfo.get());
    systaskhandle_struct res = {c2.SysTaskCreate2, 77};
    CallIec("systaskresume", &res);
    EXPECT_EQ(ERR_OK, res.Result);
    EXPECT_EQ(2, g_iecRuns);

    systaskhandlearg_struct ex = {ulHandle, 0, 77};
    CallIec("systaskexit", &ex);
    EXPECT_EQ(ERR_OK, ex.Result);
    SysTaskExit(h2, 0);

    // Makes the offers fail part of the way through the list. The component has to report that
    // instead of passing for fully exported. The -1 below lifts the limit again.
    testcm::FailOfferAfter(3);
    testcm::Exports(CMPID_SysTask, &r);
    EXPECT_EQ(ERR_FAILED, r);
    testcm::FailOfferAfter(-1);
  });
}

}  // namespace
