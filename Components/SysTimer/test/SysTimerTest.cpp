// Timers on the virtual clock: clock sources and modes from the settings,
// periodic timers on the system and auxiliary clocks, one-shot wake-ups
// multiplexed on the carrier's clock (order, programming, stop and close),
// the registry, the current-timer table, exception routing, the object
// form and the IEC functions.
#include "SysTimer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "CmpMemPool.h"
#include "SysCpuHandling.h"
#include "SysDoubles.h"
#include "SysEvent.h"
#include "SysInt.h"
#include "SysMem.h"
#include "SysSem.h"
#include "SysTime.h"
#include "TestCM.h"
#include "TimerTestEnv.h"
#include "kernelHost.h"
#include "sysLib.h"
#include "taskLib.h"
#include "tickLib.h"

namespace {

// Intervals passed to the timer calls are in nanoseconds, while NowUs() and the one-shot due times
// are in microseconds. So 1000 * kUs is a period of 1 ms, but NowUs() + 1000 is the moment 1 ms
// ahead.
const RTS_UI64 kUs = 1000;  // ns per µs

using timertest::InTask;
using timertest::Load;
using timertest::Unload;

// Tags of the calls in the order they ran, so a test can check both how often and in which order
// timers fired. The vector is shared by the tests in this binary, so a test that counts calls
// clears it first.
std::vector<int> g_calls;
void Record(void* p) { g_calls.push_back(static_cast<int>(reinterpret_cast<intptr_t>(p))); }
void* Tag(int i) { return reinterpret_cast<void*>(static_cast<intptr_t>(i)); }
int Count(int tag) {
  int n = 0;
  for (int c : g_calls) n += c == tag;
  return n;
}

// Creates the timer but leaves it stopped. The 0 after the tag marks a plain C callback; the fault
// test further down passes 1 there, with the address of a cell that holds the function.
RTS_HANDLE NewTimer(int tag, RTS_UI64 ullIntervalNs, RTS_RESULT* pResult = nullptr,
                    RTS_UI32 ulPriority = 0) {
  return SysTimerCreateCallback(Record, Tag(tag), 0, ullIntervalNs, ulPriority, nullptr, pResult);
}

RTS_HANDLE NewStartedTimer(int tag, RTS_UI64 ullIntervalNs) {
  return timertest::NewStartedTimer(Record, Tag(tag), ullIntervalNs);
}

// The time base in microseconds; it moves with the virtual clock, so it hardly advances unless a
// test steps that clock.
RTS_UI64 NowUs() {
  RTS_UI64 ull = 0;
  SysTimeGetUs(&ull);
  return ull;
}

// The virtual system clock ticks at 4000 Hz, so one step of vclockAdvance is 250 µs. The first 8
// steps are 2 ms, long enough for two calls of a 1 ms timer if creating it had already started it.
TEST(SysTimer, DefaultsAreTheAuxiliaryClockInPeriodicMode) {
  InTask([] {
    Load();
    g_calls.clear();
    // 77 is none of the results expected here, so the check after the call also fails when the
    // call leaves the result unwritten. The other tests preset their results the same way.
    RTS_RESULT r = 77;
    RTS_HANDLE h = NewTimer(1, 1000 * kUs, &r);
    ASSERT_EQ(ERR_OK, r);
    EXPECT_EQ(1000, sysAuxClkRateGet());
    host::vclockAdvance(8);
    EXPECT_TRUE(g_calls.empty());  // a timer runs once it is started
    ASSERT_EQ(ERR_OK, SysTimerStart(h));
    host::vclockAdvance(40);  // 10 ms at 4000 Hz
    EXPECT_EQ(10, Count(1));
    ASSERT_EQ(ERR_OK, SysTimerStop(h));
    host::vclockAdvance(40);
    EXPECT_EQ(10, Count(1));
    EXPECT_EQ(ERR_OK, SysTimerDelete(h));
  });
}

struct SettingCase {
  const char* source;
  const char* mode;
  RTS_RESULT expected;
};

class SysTimerSettings : public ::testing::TestWithParam<SettingCase> {};

// The two errors tell which setting was refused: an unknown source, including "system" with a
// small s, gives ERR_FAILED, and an unknown mode such as "oneshot" gives ERR_NOTIMPLEMENTED.
TEST_P(SysTimerSettings, SourceAndModeAreComparedExactly) {
  SettingCase c = GetParam();
  InTask([c] {
    Load(c.source, c.mode);
    RTS_RESULT r = 77;
    RTS_HANDLE h = NewTimer(1, 1000 * kUs, &r);
    EXPECT_EQ(c.expected, r);
    EXPECT_EQ(c.expected == ERR_OK, h != RTS_INVALID_HANDLE);
    RTS_HANDLE hFirst = SysTimerGetFirst(nullptr);
    EXPECT_EQ(c.expected == ERR_OK ? h : RTS_INVALID_HANDLE, hFirst);  // nothing left behind
    if (h != RTS_INVALID_HANDLE) SysTimerDelete(h);
  });
}

INSTANTIATE_TEST_SUITE_P(
    Settings, SysTimerSettings,
    ::testing::Values(SettingCase{"system", nullptr, ERR_FAILED},
                      SettingCase{"Bogus", "Periodic", ERR_FAILED},
                      SettingCase{nullptr, "oneshot", ERR_NOTIMPLEMENTED},
                      SettingCase{"System", "Periodic", ERR_OK},
                      SettingCase{"Auxiliary", "OneShot", ERR_OK},
                      SettingCase{"System", "OneShot", ERR_OK}));

// A period of 2000 µs at 4000 Hz is 8 ticks. Seven steps must therefore bring no call, the eighth
// the first one, and eight more the second.
TEST(SysTimer, SystemClockTimerIsAWatchdogOfWholeTicks) {
  InTask([] {
    Load("System", "Periodic");
    g_calls.clear();
    RTS_HANDLE h = NewTimer(1, 2000 * kUs);
    ASSERT_NE(RTS_INVALID_HANDLE, h);
    EXPECT_EQ(4000, sysClkRateGet());
    // A timer handle is the address of its SYS_TIMER_INFO, which lets the tests look at the
    // binding that ties the timer to its clock.
    EXPECT_EQ(8u, static_cast<SYS_TIMER_INFO*>(h)->pBinding->ulTicks);
    SysTimerStart(h);
    host::vclockAdvance(7);
    EXPECT_EQ(0, Count(1));
    host::vclockAdvance(1);
    EXPECT_EQ(1, Count(1));
    host::vclockAdvance(8);
    EXPECT_EQ(2, Count(1));
    SysTimerDelete(h);
    // 16 ticks would be two more periods, so a watchdog that outlived its timer would show up in
    // the count.
    host::vclockAdvance(16);
    EXPECT_EQ(2, Count(1));
  });
}

// A period of 100 µs is shorter than the 250 µs tick, so the clock must go up to 10000 Hz. Time
// derived from ticks then needs a new base: 100 ticks are 25 ms at 4000 Hz but would read as 10 ms
// at 10000 Hz, and time would run backwards.
TEST(SysTimer, FasterTimerRaisesTheSystemClockAndRebasesTheTimeBase) {
  InTask([] {
    Load("System", "Periodic");
    host::vclockAdvance(100);
    RTS_UI64 ullBefore = NowUs();
    RTS_HANDLE h = NewTimer(1, 100 * kUs);
    ASSERT_NE(RTS_INVALID_HANDLE, h);
    EXPECT_EQ(10000, sysClkRateGet());
    EXPECT_EQ(1u, static_cast<SYS_TIMER_INFO*>(h)->pBinding->ulTicks);
    RTS_UI64 ullAfter = NowUs();
    EXPECT_GE(ullAfter, ullBefore);
    // 250 µs is one tick of the old rate, the most the reading may move across the change.
    EXPECT_LT(ullAfter - ullBefore, 250u);  // time goes on where it was
    host::vclockAdvance(10);                // 10 ticks of 100 µs
    RTS_UI64 ullLater = NowUs();
    // Ten ticks of 100 µs are 1000 µs; the bounds leave one tick on either side.
    EXPECT_GE(ullLater - ullAfter, 900u);
    EXPECT_LE(ullLater - ullAfter, 1100u);
    // A slower timer never slows the clock down again.
    RTS_HANDLE h2 = NewTimer(2, 1000 * kUs);
    EXPECT_EQ(10000, sysClkRateGet());
    // 1000 µs at the raised rate of 10000 Hz are 10 ticks; at the starting rate they would have
    // been 4.
    EXPECT_EQ(10u, static_cast<SYS_TIMER_INFO*>(h2)->pBinding->ulTicks);
    SysTimerDelete(h2);
    SysTimerDelete(h);
  });
}

// Steps the clock until f() holds or the time base has moved on by the
// limit; returns the microseconds that passed.
template <class F>
RTS_UI64 StepUntil(F f, RTS_UI64 ullLimitUs) {
  // The limit is measured on the time base and not in ticks, so it stays right when a timer
  // changes the clock rate on the way. The condition is tested before each step: if it holds at
  // once, the clock is not moved. A condition that is never true simply runs the clock for the
  // whole limit, overshooting by a tick at most.
  RTS_UI64 t0 = NowUs();
  while (!f() && NowUs() - t0 < ullLimitUs) host::vclockAdvance(1);
  return NowUs() - t0;
}

// Calls per second of a running timer, counted over the time base.
int CallsPerSecond(int tag, RTS_UI64 ullSpanUs) {
  // Divides by the time that really passed, not by the span asked for, since the last step may
  // overshoot. 100 calls in 200000 µs give 100 * 1000000 / 200000 = 500; over 200250 µs the
  // integer division gives 499, which the callers' tolerances absorb. The span must not be 0, or
  // the division has no divisor.
  int n0 = Count(tag);
  RTS_UI64 ull = StepUntil([] { return false; }, ullSpanUs);
  return static_cast<int>((Count(tag) - n0) * 1000000ull / ull);
}

// The running timer's tick count has to be converted when the rate changes: 2000 µs are 8 ticks at
// 4000 Hz and 20 at 10000 Hz. Left at 8 ticks, the timer would run every 800 µs, 1250 times a
// second in place of 500.
TEST(SysTimer, FasterSystemClockKeepsThePeriodsOfRunningTimers) {
  InTask([] {
    Load("System", "Periodic");
    g_calls.clear();
    RTS_HANDLE h = NewTimer(1, 2000 * kUs);
    ASSERT_EQ(ERR_OK, SysTimerStart(h));
    EXPECT_NEAR(500, CallsPerSecond(1, 200000), 5);
    RTS_HANDLE hFast = NewTimer(2, 100 * kUs);
    ASSERT_NE(RTS_INVALID_HANDLE, hFast);
    EXPECT_EQ(10000, sysClkRateGet());
    EXPECT_EQ(20u, static_cast<SYS_TIMER_INFO*>(h)->pBinding->ulTicks);
    EXPECT_NEAR(500, CallsPerSecond(1, 200000), 5);
    SysTimerDelete(hFast);
    SysTimerDelete(h);
  });
}

// One clock rate has to suit the periods of all timers on it. 1000 and 2000 µs are both served at
// 1000 Hz, but 1500 µs is no multiple of 1000 µs. At 2000 Hz an interrupt comes every 500 µs, and
// the three periods are 2, 4 and 3 interrupts long.
TEST(SysTimer, AuxiliaryClockServesEveryTimerAtItsOwnPeriod) {
  InTask([] {
    Load("Auxiliary", "Periodic");
    g_calls.clear();
    RTS_HANDLE h1 = NewStartedTimer(1, 1000 * kUs);
    RTS_HANDLE h2 = NewStartedTimer(2, 2000 * kUs);
    EXPECT_EQ(1000, sysAuxClkRateGet());
    // The counts so far are taken off below, because the first timer was already running when the
    // second was started.
    int n1 = Count(1), n2 = Count(2);
    StepUntil([] { return false; }, 1000000);
    EXPECT_NEAR(1000, Count(1) - n1, 10);
    EXPECT_NEAR(500, Count(2) - n2, 5);
    // A faster timer speeds the clock up; the others keep their periods.
    RTS_HANDLE h3 = NewStartedTimer(3, 1500 * kUs);
    EXPECT_EQ(2000, sysAuxClkRateGet());
    n1 = Count(1), n2 = Count(2);
    int n3 = Count(3);
    StepUntil([] { return false; }, 300000);
    // In 300 ms the periods of 1000, 2000 and 1500 µs fit 300, 150 and 200 times.
    EXPECT_NEAR(300, Count(1) - n1, 3);
    EXPECT_NEAR(150, Count(2) - n2, 2);
    EXPECT_NEAR(200, Count(3) - n3, 2);
    // A period the clock cannot serve within 1 % is refused.
    RTS_RESULT r = 77;
    EXPECT_EQ(RTS_INVALID_HANDLE, NewTimer(4, 30 * kUs, &r));
    EXPECT_EQ(ERR_FAILED, r);
    // The refused timer must leave the rate as it was, or the running timers would change their
    // periods.
    EXPECT_EQ(2000, sysAuxClkRateGet());
    // Timers that go leave the others running, the clock slower again.
    ASSERT_EQ(ERR_OK, SysTimerDelete(h3));
    ASSERT_EQ(ERR_OK, SysTimerDelete(h2));
    EXPECT_EQ(1000, sysAuxClkRateGet());
    EXPECT_NEAR(1000, CallsPerSecond(1, 300000), 10);
    // A stopped timer stops only itself.
    RTS_HANDLE h5 = NewStartedTimer(5, 4000 * kUs);
    ASSERT_EQ(ERR_OK, SysTimerStop(h1));
    n1 = Count(1);
    // A period of 4000 µs gives 250 calls a second. The clock has to go on for this timer although
    // the one that shared it has been stopped.
    EXPECT_NEAR(250, CallsPerSecond(5, 200000), 3);
    EXPECT_EQ(n1, Count(1));
    SysTimerDelete(h5);
    SysTimerDelete(h1);
  });
}

struct OneShotDelay {
  const char* source;
  RTS_UI64 ullDelayUs;
};

class SysTimerOneShotDelay : public ::testing::TestWithParam<OneShotDelay> {};

// The clock is programmed to fire no later than the due time and re-armed
// for what remains, so a wake-up is never late by the clock's rounding.
TEST_P(SysTimerOneShotDelay, WakeupIsNeverLate) {
  OneShotDelay c = GetParam();
  InTask([c] {
    Load(c.source, "OneShot");
    g_calls.clear();
    // A wake-up can only be registered once some timer has been opened, because it uses that
    // timer's clock. The period of 100 s lies far beyond the longest delay tested, so the
    // carrier's own entry never comes first.
    RTS_HANDLE hCarrier = NewTimer(9, 100000000 * kUs);  // opened, never started
    ASSERT_NE(RTS_INVALID_HANDLE, hCarrier);
    RTS_UI64 t0 = NowUs();
    ASSERT_EQ(ERR_OK, SysTimerOneShotRegister(Record, Tag(1), t0 + c.ullDelayUs));
    // The limit of one second past the due time only ends the loop when the wake-up never comes;
    // the checks that follow judge the delay itself.
    RTS_UI64 ull = StepUntil([] { return Count(1) > 0; }, c.ullDelayUs + 1000000);
    EXPECT_GE(ull, c.ullDelayUs) << c.source;
    // Counted in steps of one tick (250 µs).
    EXPECT_LE(ull, c.ullDelayUs + std::max<RTS_UI64>(c.ullDelayUs / 100, 250)) << c.source;
    SysTimerDelete(hCarrier);
  });
}

INSTANTIATE_TEST_SUITE_P(Delays, SysTimerOneShotDelay,
                         ::testing::Values(OneShotDelay{"Auxiliary", 600000},
                                           OneShotDelay{"Auxiliary", 1500000},
                                           OneShotDelay{"Auxiliary", 2300},
                                           OneShotDelay{"System", 600000},
                                           OneShotDelay{"System", 1500000}));

// Written by a spawned task and polled by the test task while it steps the clock, hence the
// volatile flag. The result is stored before the flag is set, so it is there once the flag is
// seen.
struct Waited {
  volatile bool bDone = false;
  RTS_RESULT r = 77;
};

// Only a 1 s timer is open, for which 1 Hz would do, but waits and delays of other tasks are
// counted in ticks of the same clock. taskDelay(4000) lasts 1 s at 4000 Hz and would last over an
// hour at 1 Hz, so the rate may rise above the starting one but not fall below it.
TEST(SysTimer, OneShotSystemClockNeverRunsSlowerThanAtTheStart) {
  InTask([] {
    Load("System", "OneShot");
    g_calls.clear();
    RTS_HANDLE h = NewTimer(1, 1000000 * kUs);
    ASSERT_NE(RTS_INVALID_HANDLE, h);
    ASSERT_EQ(ERR_OK, SysTimerStart(h));
    EXPECT_EQ(4000, sysClkRateGet());
    // Tick time-outs keep their lengths: an event wait of 100 ms, a delay
    // of 4000 ticks.
    RTS_HANDLE hEvent = SysEventCreate(nullptr, nullptr);
    // The task entries are lambdas turned into plain function pointers, which cannot capture
    // anything, so they reach their results through statics. Both are reset on each run of the
    // test.
    static Waited s_event, s_delay;
    s_event = Waited();
    s_delay = Waited();
    taskSpawn("tEvWait", 90, 0, 64 * 1024, reinterpret_cast<FUNCPTR>(+[](_Vx_usr_arg_t a) {
                s_event.r = SysEventWait(reinterpret_cast<RTS_HANDLE>(a), 100);
                s_event.bDone = true;
                return 0;
              }),
              reinterpret_cast<_Vx_usr_arg_t>(hEvent));
    // The wait runs in its own task because this one has to keep stepping the clock; waiting here
    // would leave nobody to move time on.
    RTS_UI64 ull = StepUntil([] { return s_event.bDone; }, 3000000);
    EXPECT_EQ(ERR_TIMEOUT, s_event.r);
    EXPECT_GE(ull, 99000u);
    EXPECT_LE(ull, 110000u);
    taskSpawn("tDelay", 90, 0, 64 * 1024, reinterpret_cast<FUNCPTR>(+[](_Vx_usr_arg_t) {
                s_delay.r = taskDelay(4000);
                s_delay.bDone = true;
                return 0;
              }),
              0);
    ull = StepUntil([] { return s_delay.bDone; }, 3000000);
    EXPECT_TRUE(s_delay.bDone);
    // 4000 ticks of 250 µs are 1 s. The lower bound allows for the first tick being already partly
    // over when the delay begins.
    EXPECT_GE(ull, 999000u);
    EXPECT_LE(ull, 1010000u);
    // The wait of 100 ms and the delay of 1 s add up to more than the timer's period of 1 s, so it
    // has fired by now.
    EXPECT_GE(Count(1), 1);
    // A shorter delay may raise the rate.
    ASSERT_EQ(ERR_OK, SysTimerOneShotRegister(Record, Tag(2), NowUs() + 100));
    // 100 µs ahead needs at least 10000 Hz. This comes after the tick-counted waits because a
    // higher rate makes a given number of ticks shorter.
    EXPECT_GE(sysClkRateGet(), 10000);
    StepUntil([] { return Count(2) > 0; }, 10000);
    EXPECT_EQ(1, Count(2));
    SysEventDelete(hEvent);
    SysTimerDelete(h);
  });
}

TEST(SysTimer, MinimumResolutionFollowsTheConfiguredClock) {
  for (const char* src : {"System", "Auxiliary", "None"}) {
    InTask([src] {
      Load(src, "Periodic");
      RTS_UI64 ull = 0;
      // The query takes no timer: the answer depends only on the configured source, and an invalid
      // handle is accepted.
      RTS_RESULT r = SysTimerGetMinResolution(RTS_INVALID_HANDLE, &ull);
      if (std::string(src) == "None") {
        EXPECT_EQ(ERR_NOTIMPLEMENTED, r);
      } else {
        EXPECT_EQ(ERR_OK, r);
        EXPECT_EQ(1000u, ull);
      }
      // Checked for "None" as well, so a null result pointer is refused before the missing clock
      // is reported.
      EXPECT_EQ(ERR_PARAMETER, SysTimerGetMinResolution(RTS_INVALID_HANDLE, nullptr));
    });
  }
}

// The mode and the clock are separate conditions with separate errors: ERR_NOTIMPLEMENTED outside
// one-shot mode, ERR_FAILED in one-shot mode while no timer has been opened yet. The status call
// looks at the mode only and reports ERR_OK even without a timer.
TEST(SysTimer, OneShotWakeupsNeedOneShotModeAndAnOpenedTimer) {
  InTask([] {
    Load();
    EXPECT_EQ(ERR_NOTIMPLEMENTED, SysTimerOneShotStatus());
    EXPECT_EQ(ERR_NOTIMPLEMENTED, SysTimerOneShotRegister(Record, Tag(1), NowUs() + 100));
  });
  InTask([] {
    Load("Auxiliary", "OneShot");
    EXPECT_EQ(ERR_OK, SysTimerOneShotStatus());
    EXPECT_EQ(ERR_FAILED, SysTimerOneShotRegister(Record, Tag(1), NowUs() + 100));
    RTS_HANDLE h = NewTimer(9, 1000000 * kUs);
    EXPECT_EQ(ERR_OK, SysTimerOneShotRegister(Record, Tag(1), NowUs() + 100));
    SysTimerDelete(h);
  });
}

// Entries wait in a queue sorted by due time, and the clock is programmed for its head. The
// wake-ups are registered as 500, 300 and 300 µs: the second becomes the new head and changes the
// rate, while the third, due at the same time, goes behind it and leaves the clock alone. Equal
// due times thus fire in the order of registration.
TEST(SysTimer, OneShotEntriesFireInDueOrderAndOnlyANewHeadReprogramsTheClock) {
  InTask([] {
    Load("Auxiliary", "OneShot");
    g_calls.clear();
    RTS_HANDLE hCarrier = NewTimer(9, 1000000 * kUs);  // opened, never started
    ASSERT_NE(RTS_INVALID_HANDLE, hCarrier);
    // Programmed for the carrier's entry a little less than 1 s away, no
    // later than it is due: at 2 Hz, re-armed for the rest.
    EXPECT_EQ(2, sysAuxClkRateGet());
    RTS_UI64 t0 = NowUs();
    // The time base moves on a little between the registrations: the
    // rates are those of a little less than 500 and 300 µs.
    ASSERT_EQ(ERR_OK, SysTimerOneShotRegister(Record, Tag(500), t0 + 500));
    // 500 µs correspond to 2000 Hz. With, say, 480 µs left when the clock is programmed, it takes
    // about 2084 Hz; the upper bound of 2100 Hz allows for some 24 µs between the calls.
    int iRate500 = sysAuxClkRateGet();
    EXPECT_GE(iRate500, 2000);
    EXPECT_LT(iRate500, 2100);
    ASSERT_EQ(ERR_OK, SysTimerOneShotRegister(Record, Tag(301), t0 + 300));
    int iRate300 = sysAuxClkRateGet();
    EXPECT_GE(iRate300, 3333);
    EXPECT_LT(iRate300, 3500);
    ASSERT_EQ(ERR_OK, SysTimerOneShotRegister(Record, Tag(302), t0 + 300));
    EXPECT_EQ(iRate300, sysAuxClkRateGet());  // not the head: the clock is left alone
    // Eight steps are 2 ms, well past the last due time of 500 µs.
    host::vclockAdvance(8);
    EXPECT_EQ((std::vector<int>{301, 302, 500}), g_calls);
    // An entry already due is programmed 1 µs ahead.
    ASSERT_EQ(ERR_OK, SysTimerOneShotRegister(Record, Tag(7), 0));
    // 1 µs ahead would need 1000000 Hz, but the clock is set to 20000 Hz, an interrupt every 50
    // µs. One step of 250 µs is therefore enough to see the call.
    EXPECT_EQ(20000, sysAuxClkRateGet());
    host::vclockAdvance(1);
    EXPECT_EQ(7, g_calls.back());
    // The carrier lends its clock without being called itself, because it was never started.
    EXPECT_EQ(0, Count(9));
    SysTimerDelete(hCarrier);
  });
}

// The next due time must follow from the last one and not from the moment the call ran. If each
// period slipped by one tick of 250 µs, 100 ms would hold only 80 calls in place of 100.
TEST(SysTimer, OneShotPeriodicTimerKeepsItsPeriod) {
  for (const char* src : {"Auxiliary", "System"}) {
    InTask([src] {
      Load(src, "OneShot");
      g_calls.clear();
      RTS_HANDLE h = NewTimer(1, 1000 * kUs);
      ASSERT_NE(RTS_INVALID_HANDLE, h);
      host::vclockAdvance(8);
      EXPECT_EQ(0, Count(1)) << src;  // not started yet
      RTS_UI64 t0 = NowUs();
      SysTimerStart(h);
      while (NowUs() - t0 < 100000) host::vclockAdvance(1);
      EXPECT_GE(Count(1), 98) << src;
      EXPECT_LE(Count(1), 100) << src;
      SysTimerDelete(h);
    });
  }
}

// The first opened timer provides the clock that all entries share. Stopping it may only take out
// its own entry: the wake-up due in 3000 µs, 12 ticks, still has to come within the 20 ticks
// stepped after the stop.
TEST(SysTimer, StoppingTheCarrierNeverStopsOtherWakeups) {
  InTask([] {
    Load("Auxiliary", "OneShot");
    g_calls.clear();
    RTS_HANDLE hCarrier = NewTimer(1, 1000 * kUs);
    SysTimerStart(hCarrier);
    host::vclockAdvance(20);
    int nBefore = Count(1);
    EXPECT_GT(nBefore, 0);
    ASSERT_EQ(ERR_OK, SysTimerOneShotRegister(Record, Tag(2), NowUs() + 3000));
    ASSERT_EQ(ERR_OK, SysTimerStop(hCarrier));
    host::vclockAdvance(20);
    EXPECT_EQ(1, Count(2));
    EXPECT_EQ(nBefore, Count(1));
    // Start registers the timer's entry again.
    ASSERT_EQ(ERR_OK, SysTimerStart(hCarrier));
    host::vclockAdvance(20);
    EXPECT_GT(Count(1), nBefore);
    SysTimerDelete(hCarrier);
  });
}

// The diagnostic prints one separator line per queued entry, so counting separators gives the
// length of the queue. Stepping on by 4 moves past the separator just found; without it the search
// would find the same one for ever.
int DiagnosticEntries() {
  testing::internal::CaptureStdout();
  SysTimerDiagnostic();
  std::string out = testing::internal::GetCapturedStdout();
  int n = 0;
  for (size_t pos = 0; (pos = out.find("---\n", pos)) != std::string::npos; pos += 4) n++;
  return n;
}

// Deleting the timer whose clock is in use must pass that clock on to the entries that remain. The
// queue first holds the two started timers and the wake-up, 3 entries, and 2 once the carrier is
// gone.
TEST(SysTimer, ClosedTimerLeavesNoEntryAndTheCarrierClockIsHandedOver) {
  InTask([] {
    Load("Auxiliary", "OneShot");
    g_calls.clear();
    RTS_HANDLE hCarrier = NewTimer(1, 1000 * kUs);
    RTS_HANDLE hOther = NewTimer(3, 700 * kUs);
    SysTimerStart(hCarrier);
    SysTimerStart(hOther);
    ASSERT_EQ(ERR_OK, SysTimerOneShotRegister(Record, Tag(2), NowUs() + 5000));
    EXPECT_EQ(3, DiagnosticEntries());
    ASSERT_EQ(ERR_OK, SysTimerDelete(hCarrier));
    EXPECT_EQ(2, DiagnosticEntries());
    int nCarrier = Count(1);
    int nOther = Count(3);
    // 40 ticks are 10 ms: enough for the wake-up due after 5 ms and for 14 periods of 700 µs, of
    // which one may fall on the edge.
    host::vclockAdvance(40);
    EXPECT_EQ(1, Count(2));                // the pending wake-up kept its clock
    EXPECT_EQ(nCarrier, Count(1));         // the closed timer is never called again
    EXPECT_GE(Count(3) - nOther, 13);      // the other timer goes on
    // Closed without a stop: its entry goes all the same.
    ASSERT_EQ(ERR_OK, SysTimerClose(hOther));
    EXPECT_EQ(0, DiagnosticEntries());
    nOther = Count(3);
    host::vclockAdvance(20);
    EXPECT_EQ(nOther, Count(3));
    // Closing takes the timer off its clock but keeps its handle valid, so it still has to be
    // deleted, and that succeeds.
    ASSERT_EQ(ERR_OK, SysTimerDelete(hOther));
    // New wake-ups still have a clock.
    ASSERT_EQ(ERR_OK, SysTimerOneShotRegister(Record, Tag(4), NowUs() + 250));
    host::vclockAdvance(4);
    EXPECT_EQ(1, Count(4));
  });
}

// The ends of the list differ: an empty registry and an unknown handle give RTS_INVALID_HANDLE
// with ERR_NO_OBJECT, but the step past the oldest timer gives nullptr with ERR_OK. A loop over
// the timers has to stop on either value.
TEST(SysTimer, RegistryListsNewestFirst) {
  InTask([] {
    Load();
    RTS_RESULT r = 77;
    EXPECT_EQ(RTS_INVALID_HANDLE, SysTimerGetFirst(&r));
    EXPECT_EQ(ERR_NO_OBJECT, r);
    RTS_HANDLE h1 = NewTimer(1, 1000 * kUs, nullptr, 10);
    RTS_HANDLE h2 = NewTimer(2, 2000 * kUs, nullptr, 20);
    RTS_HANDLE h3 = NewTimer(3, 3000 * kUs, nullptr, 30);
    EXPECT_EQ(h3, SysTimerGetFirst(&r));
    EXPECT_EQ(h2, SysTimerGetNext(h3, &r));
    EXPECT_EQ(h1, SysTimerGetNext(h2, &r));
    EXPECT_EQ(nullptr, SysTimerGetNext(h1, &r));
    EXPECT_EQ(ERR_OK, r);
    int unknown = 0;
    EXPECT_EQ(RTS_INVALID_HANDLE, SysTimerGetNext(&unknown, &r));
    EXPECT_EQ(ERR_NO_OBJECT, r);

    // Priority and interval must both match. A search without a match is still ERR_OK and shows
    // only in the handle, whereas SysTimerFitTimer reports a mismatch as ERR_NO_OBJECT.
    EXPECT_EQ(h2, SysTimerExistsTimer(20, 2000 * kUs, &r));
    EXPECT_EQ(ERR_OK, r);
    EXPECT_EQ(RTS_INVALID_HANDLE, SysTimerExistsTimer(20, 1000 * kUs, &r));
    EXPECT_EQ(ERR_OK, r);
    EXPECT_EQ(1, SysTimerFitTimer(h1, 10, 1000 * kUs, &r));
    EXPECT_EQ(ERR_OK, r);
    EXPECT_EQ(0, SysTimerFitTimer(h1, 11, 1000 * kUs, &r));
    EXPECT_EQ(ERR_NO_OBJECT, r);
    EXPECT_EQ(0, SysTimerFitTimer(RTS_INVALID_HANDLE, 10, 1000 * kUs, &r));
    EXPECT_EQ(ERR_PARAMETER, r);

    RTS_UI32 ulMax = 0;
    EXPECT_EQ(ERR_OK, SysTimerMaxTimer(&ulMax));
    EXPECT_EQ(2u, ulMax);  // although three exist
    RTS_UI64 ull = 0;
    EXPECT_EQ(ERR_OK, SysTimerGetInterval(h2, &ull));
    EXPECT_EQ(2000 * kUs, ull);
    EXPECT_EQ(ERR_NOTIMPLEMENTED, SysTimerSetInterval(h2, 5));

    EXPECT_EQ(ERR_OK, SysTimerDelete(h2));
    EXPECT_EQ(ERR_PARAMETER, SysTimerDelete(h2));  // deleted already
    // With the middle timer gone, the newest one is followed directly by the oldest.
    EXPECT_EQ(h1, SysTimerGetNext(h3, &r));
    SysTimerDelete(h1);
    SysTimerDelete(h3);
  });
}

TEST(SysTimer, InvalidHandleIsRefused) {
  InTask([] {
    Load();
    RTS_UI64 ull = 0;
    EXPECT_EQ(ERR_PARAMETER, SysTimerDelete(RTS_INVALID_HANDLE));
    EXPECT_EQ(ERR_PARAMETER, SysTimerStart(RTS_INVALID_HANDLE));
    EXPECT_EQ(ERR_PARAMETER, SysTimerStop(RTS_INVALID_HANDLE));
    EXPECT_EQ(ERR_PARAMETER, SysTimerClose(RTS_INVALID_HANDLE));
    EXPECT_EQ(ERR_PARAMETER, SysTimerGetInterval(RTS_INVALID_HANDLE, &ull));
    EXPECT_EQ(ERR_PARAMETER, SysTimerGetTimeStamp(RTS_INVALID_HANDLE, &ull));
    EXPECT_EQ(ERR_PARAMETER, SysTimerSetCallbackParameter(RTS_INVALID_HANDLE, nullptr));
    EXPECT_EQ(ERR_PARAMETER, SysTimerSetResetFollowing(RTS_INVALID_HANDLE));
    EXPECT_EQ(ERR_PARAMETER, SysTimerCallCallback(RTS_INVALID_HANDLE));
    RTS_RESULT r = 77;
    EXPECT_EQ(RTS_INVALID_HANDLE, SysTimerOpen(RTS_INVALID_HANDLE, &r));
    EXPECT_EQ(ERR_PARAMETER, r);
    // A timer without a callback is refused at creation, so no clock ever has a null function to
    // call.
    EXPECT_EQ(RTS_INVALID_HANDLE,
              SysTimerCreateCallback(nullptr, nullptr, 0, 1000 * kUs, 0, nullptr, &r));
    EXPECT_EQ(ERR_PARAMETER, r);
  });
}

// A handle is an address, so after the delete a call must find out that it is no longer a timer
// without reading the block behind it, which may have been given back or reused.
TEST(SysTimer, DeletedTimerHandleIsRefusedNeverFollowed) {
  InTask([] {
    Load();
    g_calls.clear();
    // Three timers: the last one's block comes from the heap.
    RTS_HANDLE h1 = NewTimer(1, 1000 * kUs);
    RTS_HANDLE h2 = NewTimer(2, 1000 * kUs);
    RTS_HANDLE h = NewTimer(3, 1000 * kUs);
    ASSERT_NE(RTS_INVALID_HANDLE, h);
    ASSERT_EQ(ERR_OK, SysTimerStart(h));
    ASSERT_EQ(ERR_OK, SysTimerDelete(h));
    EXPECT_EQ(ERR_PARAMETER, SysTimerDelete(h));
    RTS_UI64 ull = 0;
    RTS_RESULT r = 77;
    EXPECT_EQ(ERR_PARAMETER, SysTimerStart(h));
    EXPECT_EQ(ERR_PARAMETER, SysTimerStop(h));
    // Only "not ERR_OK" is asked for, because setting the interval is answered with
    // ERR_NOTIMPLEMENTED even for a live timer.
    EXPECT_NE(ERR_OK, SysTimerSetInterval(h, 2000 * kUs));
    EXPECT_EQ(ERR_PARAMETER, SysTimerClose(h));
    EXPECT_EQ(RTS_INVALID_HANDLE, SysTimerOpen(h, &r));
    EXPECT_EQ(ERR_PARAMETER, r);
    EXPECT_EQ(ERR_PARAMETER, SysTimerGetInterval(h, &ull));
    EXPECT_EQ(ERR_PARAMETER, SysTimerGetTimeStamp(h, &ull));
    EXPECT_EQ(ERR_PARAMETER, SysTimerSetCallbackParameter(h, nullptr));
    EXPECT_EQ(ERR_PARAMETER, SysTimerSetResetFollowing(h));
    EXPECT_EQ(ERR_PARAMETER, SysTimerCallCallback(h));
    EXPECT_EQ(0, SysTimerFitTimer(h, 0, 1000 * kUs, &r));
    EXPECT_EQ(ERR_PARAMETER, r);
    systimerstart_struct st = {0, 0, 77};
    ASSERT_TRUE(Addr32From(h, &st.hTimer));
    // CallExport only tells whether the function is offered. Its own result comes back in the
    // record, which is why that field is checked separately.
    EXPECT_TRUE(testcm::CallExport(CMPID_SysTimer, "systimerstart", &st));
    EXPECT_EQ(ERR_PARAMETER, st.SysTimerStart);
    host::vclockAdvance(8);
    EXPECT_EQ(0, Count(3));
    // The others are untouched.
    EXPECT_EQ(h2, SysTimerGetFirst(nullptr));
    EXPECT_EQ(ERR_OK, SysTimerStart(h1));
    host::vclockAdvance(4);
    EXPECT_EQ(1, Count(1));
    SysTimerDelete(h1);
    SysTimerDelete(h2);
  });
}

// A second open must not tie the timer to its clock again. Two bindings would double the calls, 4
// in place of 2 in the 2 ms stepped, and the delete could leave one of them still calling.
TEST(SysTimer, OpeningAnOpenTimerAgainChangesNothing) {
  for (const char* src : {"Auxiliary", "System"}) {
    InTask([src] {
      Load(src, "Periodic");
      g_calls.clear();
      RTS_HANDLE h = NewStartedTimer(1, 1000 * kUs);
      SYS_TIMER_BINDING* pB = static_cast<SYS_TIMER_INFO*>(h)->pBinding;
      RTS_RESULT r = 77;
      EXPECT_EQ(h, SysTimerOpen(h, &r));
      EXPECT_EQ(ERR_OK, r);
      EXPECT_EQ(pB, static_cast<SYS_TIMER_INFO*>(h)->pBinding);
      host::vclockAdvance(8);
      EXPECT_EQ(2, Count(1)) << src;
      ASSERT_EQ(ERR_OK, SysTimerDelete(h));
      host::vclockAdvance(8);
      EXPECT_EQ(2, Count(1)) << src;
    });
  }
}

// The reference time is in nanoseconds and is set directly in the timer's record here. Before it
// is set there is nothing to measure from, and the call says so with ERR_NOTINITIALIZED.
TEST(SysTimer, TimeStampIsMeasuredFromTheReferenceTime) {
  InTask([] {
    Load();
    RTS_HANDLE h = NewTimer(1, 1000 * kUs);
    RTS_UI64 ull = 0;
    EXPECT_EQ(ERR_NOTINITIALIZED, SysTimerGetTimeStamp(h, &ull));
    RTS_UI64 ullNow = 0;
    SysTimeGetNs(&ullNow);
    static_cast<SYS_TIMER_INFO*>(h)->ullTimeStamp = ullNow - 5000000;
    EXPECT_EQ(ERR_OK, SysTimerGetTimeStamp(h, &ull));
    EXPECT_GE(ull, 5000000u);
    EXPECT_LT(ull, 6000000u);
    static_cast<SYS_TIMER_INFO*>(h)->ullTimeStamp = ullNow + 1000000000;
    // The reference now lies 1 s ahead. The unsigned difference would wrap to a huge value, so the
    // call has to return an error result instead.
    EXPECT_EQ(14u, SysTimerGetTimeStamp(h, &ull));
    SysTimerDelete(h);
  });
}

// Timers take part only when flagged as candidates, so the first attempt fails. For the timer with
// priority 30, the candidates with 20 are preferred to the one with 10. The link is stored in the
// chosen timer and points back to the one the call was made for.
TEST(SysTimer, ResetFollowingLinksTheMostUrgentLowerCandidate) {
  InTask([] {
    Load();
    RTS_HANDLE h1 = NewTimer(1, 1000 * kUs, nullptr, 10);
    RTS_HANDLE h2 = NewTimer(2, 1000 * kUs, nullptr, 20);
    RTS_HANDLE h3 = NewTimer(3, 1000 * kUs, nullptr, 20);
    RTS_HANDLE hT = NewTimer(4, 1000 * kUs, nullptr, 30);
    EXPECT_EQ(ERR_FAILED, SysTimerSetResetFollowing(hT));
    for (RTS_HANDLE h : {h1, h2, h3, hT})
      static_cast<SYS_TIMER_INFO*>(h)->ulFlags |= SYSTIMER_FLAG_RESET_CANDIDATE;
    EXPECT_EQ(ERR_OK, SysTimerSetResetFollowing(hT));
    // h3 is newer than h2: on equal priorities the older one wins.
    EXPECT_EQ(hT, static_cast<SYS_TIMER_INFO*>(h2)->hResetFollowing);
    EXPECT_TRUE(static_cast<SYS_TIMER_INFO*>(h2)->ulFlags & SYSTIMER_FLAG_RESET_LINKED);
    EXPECT_EQ(RTS_INVALID_HANDLE, static_cast<SYS_TIMER_INFO*>(h3)->hResetFollowing);
    EXPECT_EQ(RTS_INVALID_HANDLE, static_cast<SYS_TIMER_INFO*>(h1)->hResetFollowing);
    for (RTS_HANDLE h : {h1, h2, h3, hT}) SysTimerDelete(h);
  });
}

// Handles of the three nested timers, and what SysTimerGetCurrent returned at each stage of their
// callbacks.
struct Nest {
  RTS_HANDLE a, b, c;
  std::vector<RTS_HANDLE> seen;
} g_nest;

void NestC(void*) { g_nest.seen.push_back(SysTimerGetCurrent(nullptr)); }
// Asks again after the inner call has returned, to show that the outer timer is put back as the
// current one.
void NestB(void*) {
  g_nest.seen.push_back(SysTimerGetCurrent(nullptr));
  SysTimerCallCallback(g_nest.c);
  g_nest.seen.push_back(SysTimerGetCurrent(nullptr));
}
void NestA(void*) {
  g_nest.seen.push_back(SysTimerGetCurrent(nullptr));
  SysTimerCallCallback(g_nest.b);
  g_nest.seen.push_back(SysTimerGetCurrent(nullptr));
}

TEST(SysTimer, CurrentTimerIsTheInnermostRunningCallback) {
  InTask([] {
    Load();
    g_nest = Nest();
    g_nest.a = SysTimerCreateCallback(NestA, nullptr, 0, 1000 * kUs, 0, nullptr, nullptr);
    g_nest.b = SysTimerCreateCallback(NestB, nullptr, 0, 1000 * kUs, 0, nullptr, nullptr);
    g_nest.c = SysTimerCreateCallback(NestC, nullptr, 0, 1000 * kUs, 0, nullptr, nullptr);
    RTS_RESULT r = 77;
    EXPECT_EQ(RTS_INVALID_HANDLE, SysTimerGetCurrent(&r));
    EXPECT_EQ(ERR_NO_OBJECT, r);
    EXPECT_EQ(ERR_OK, SysTimerCallCallback(g_nest.a));
    // Reads as entering a, b and c and then going back through b and a. The callbacks run inside
    // SysTimerCallCallback, so the list is complete when the outermost call returns.
    EXPECT_EQ((std::vector<RTS_HANDLE>{g_nest.a, g_nest.b, g_nest.c, g_nest.b, g_nest.a}),
              g_nest.seen);
    EXPECT_EQ(RTS_INVALID_HANDLE, SysTimerGetCurrent(&r));
    for (RTS_HANDLE h : {g_nest.a, g_nest.b, g_nest.c}) SysTimerDelete(h);
  });
}

struct ExcCall {
  RTS_HANDLE hTimer;
  RTS_UI32 ulCode;
  RegContext ctx;
} g_exc;

// Returns a result of its own, so the test can tell that the handler's answer is passed on, as
// opposed to ERR_FAILED when no handler was found.
RTS_RESULT TimerExcHandler(RTS_HANDLE hTimer, RTS_UI32 ulCode, RegContext ctx) {
  g_exc = {hTimer, ulCode, ctx};
  return ERR_EXCEPTION;
}

// The source of an exception arrives as a 32-bit number, which may be the address of a timer or of
// its clock binding; both must lead to the same timer's handler. A number that matches neither is
// answered with ERR_FAILED.
TEST(SysTimer, ExceptionsReachTheHandlerOfTheTimerOrItsClockBinding) {
  InTask([] {
    Load();
    ASSERT_EQ(1u, sysdbl::ExceptHandlers().size());
    EXPECT_EQ(SysTimerGenerateException, sysdbl::ExceptHandlers()[0]);
    RTS_HANDLE hPlain = NewTimer(1, 1000 * kUs);
    RTS_HANDLE h = SysTimerCreateCallback(Record, nullptr, 0, 1000 * kUs, 0, TimerExcHandler, nullptr);
    RegContext ctx = {0x1000, 0x2000, 0x3000};
    RTS_UI32 ulTimer = 0, ulBinding = 0, ulPlain = 0;
    Addr32From(h, &ulTimer);
    Addr32From(static_cast<SYS_TIMER_INFO*>(h)->pBinding, &ulBinding);
    Addr32From(hPlain, &ulPlain);
    g_exc = ExcCall();
    EXPECT_EQ(ERR_EXCEPTION, SysTimerGenerateException(ulTimer, 258, ctx));
    EXPECT_EQ(h, g_exc.hTimer);
    EXPECT_EQ(258u, g_exc.ulCode);
    EXPECT_EQ(0x2000u, g_exc.ctx.BP);
    // Cleared so that the next check cannot pass on the values left by the first call.
    g_exc = ExcCall();
    EXPECT_EQ(ERR_EXCEPTION, SysTimerGenerateException(ulBinding, 81, ctx));
    EXPECT_EQ(h, g_exc.hTimer);
    EXPECT_EQ(ERR_FAILED, SysTimerGenerateException(ulPlain, 81, ctx));  // no handler
    EXPECT_EQ(ERR_FAILED, SysTimerGenerateException(0x1234, 81, ctx));
    RegContext out = {1, 2, 3};
    EXPECT_EQ(ERR_OK, SysTimerGetContext(h, &out));
    // The context was preset to 1, 2 and 3, so zeros show that the call really wrote all three
    // registers.
    EXPECT_EQ(0u, out.IP | out.BP | out.SP);
    SysTimerDelete(h);
    SysTimerDelete(hPlain);
  });
  // Checked after the task has ended, when the component must have taken its handler out again.
  EXPECT_TRUE(sysdbl::ExceptHandlers().empty());
}

RTS_UI32 g_iecParams[2];
// An IEC callback gets a pointer to its parameter block; the first two words are kept for the test
// to compare.
void IecTick(RTS_UI32* pParams) {
  g_iecParams[0] = pParams[0];
  g_iecParams[1] = pParams[1];
}

// Arguments and result travel in the same record. The check here covers only whether the name is
// offered; callers look at the result field themselves.
template <class R>
void CallIec(const char* pszName, R* pRecord) {
  EXPECT_TRUE(testcm::CallExport(CMPID_SysTimer, pszName, pRecord)) << pszName << " not offered";
}

TEST(SysTimer, IecFunctionsAreOfferedWithTheirSignatures) {
  InTask([] {
    Load();
    RTS_RESULT r = 77;
    std::vector<testcm::Offer> offers = testcm::Exports(CMPID_SysTimer, &r);
    ASSERT_EQ(ERR_OK, r);
    const std::vector<std::pair<std::string, RTS_UI32>> expected = {
        {"systimercreatecallback", 0xE5D4A503}, {"systimerstart", 0xE6A9B3FA},
        {"systimermaxtimer", 0xFF05757E},       {"systimercreateevent", 0xA540A9F1},
        {"systimergetinterval", 0x1B0A9C63},    {"systimersetinterval", 0x2AF11037},
        {"systimergettimestamp", 0xFE525971},   {"systimerdelete", 0xE1762326},
        {"systimerstop", 0x6374B953},           {"systimercreatecallback2", 0x337F2137}};
    ASSERT_EQ(expected.size(), offers.size());
    // Names, signatures and versions are compared position by position, so the order of the table
    // counts too. The size is asserted first, which keeps the index within the expected list.
    for (size_t i = 0; i < offers.size(); i++) {
      EXPECT_EQ(expected[i].first, offers[i].name);
      EXPECT_EQ(expected[i].second, offers[i].sig);
      EXPECT_EQ(0x03020000u, offers[i].ver);
    }

    // An IEC callback: the record's cell holds the function.
    RTS_UI32 cell = 0;
    ASSERT_TRUE(Addr32From(reinterpret_cast<void*>(IecTick), &cell));
    RTS_RESULT created = 77;
    systimercreatecallback_struct c = {};
    c.pfCallback.set(&cell);
    c.pParam = 0xC0FFEE;
    c.ullInterval = 1000 * kUs;
    c.pResult.set(&created);
    CallIec("systimercreatecallback", &c);
    EXPECT_EQ(ERR_OK, created);
    // The record holds the handle in 32 bits, where an invalid one reads as 0xFFFFFFFF.
    ASSERT_NE(0xFFFFFFFFu, c.SysTimerCreateCallback);
    RTS_HANDLE h = reinterpret_cast<RTS_HANDLE>(static_cast<uintptr_t>(c.SysTimerCreateCallback));
    g_iecParams[0] = g_iecParams[1] = 77;
    EXPECT_EQ(ERR_OK, SysTimerCallCallback(h));
    EXPECT_EQ(0xC0FFEEu, g_iecParams[0]);
    EXPECT_EQ(0u, g_iecParams[1]);

    RTS_UI64 ull = 0;
    systimergetinterval_struct gi = {c.SysTimerCreateCallback, {}, 77};
    gi.pullInterval.set(&ull);
    CallIec("systimergetinterval", &gi);
    EXPECT_EQ(ERR_OK, gi.SysTimerGetInterval);
    EXPECT_EQ(1000 * kUs, ull);
    systimerstart_struct st = {c.SysTimerCreateCallback, 0, 77};
    CallIec("systimerstart", &st);
    EXPECT_EQ(ERR_OK, st.SysTimerStart);
    host::vclockAdvance(4);
    systimerstop_struct sp = {c.SysTimerCreateCallback, 77};
    CallIec("systimerstop", &sp);
    EXPECT_EQ(ERR_OK, sp.SysTimerStop);
    systimerdelete_struct d = {c.SysTimerCreateCallback, 77};
    CallIec("systimerdelete", &d);
    EXPECT_EQ(ERR_OK, d.SysTimerDelete);

    // An event timer sets its event.
    RTS_HANDLE hEvent = SysEventCreate(nullptr, nullptr);
    systimercreateevent_struct e = {};
    ASSERT_TRUE(Addr32From(hEvent, &e.hEvent));
    e.ullInterval = 1000 * kUs;
    CallIec("systimercreateevent", &e);
    ASSERT_NE(0xFFFFFFFFu, e.SysTimerCreateEvent);
    RTS_HANDLE hEvTimer = reinterpret_cast<RTS_HANDLE>(static_cast<uintptr_t>(e.SysTimerCreateEvent));
    // A wait of 0 ms only polls: the event must still be clear before the callback and set after
    // it.
    EXPECT_EQ(ERR_TIMEOUT, SysEventWait(hEvent, 0));
    SysTimerCallCallback(hEvTimer);
    EXPECT_EQ(ERR_OK, SysEventWait(hEvent, 0));
    // The timer goes before the event, since its callback would otherwise set an event that no
    // longer exists.
    SysTimerDelete(hEvTimer);
    SysEventDelete(hEvent);

    RTS_UI32 ulMax = 0;
    systimermaxtimer_struct m = {{}, 77};
    m.pulMaxTimer.set(&ulMax);
    CallIec("systimermaxtimer", &m);
    EXPECT_EQ(2u, ulMax);
  });
}

TEST(SysTimer, ObjectFormCarriesItsOwnTimer) {
  InTask([] {
    Load();
    g_calls.clear();
    ISysTimer* p = testcm::Get<ISysTimer>(CLASSID_CSysTimer, ITFID_ISysTimer);
    ASSERT_NE(nullptr, p);
    RTS_RESULT r = 77;
    // The object returns itself as the handle, and its later calls take none, because the timer
    // belongs to the object.
    EXPECT_EQ(p, p->ISysTimerCreateCallback(Record, Tag(5), 0, 1000 * kUs, 0, nullptr, &r));
    EXPECT_EQ(ERR_OK, r);
    EXPECT_EQ(ERR_OK, p->ISysTimerStart());
    host::vclockAdvance(8);
    EXPECT_EQ(2, Count(5));
    EXPECT_EQ(ERR_OK, p->ISysTimerStop());
    EXPECT_EQ(ERR_OK, p->ISysTimerDelete());
    EXPECT_EQ(RTS_INVALID_HANDLE, SysTimerGetFirst(nullptr));
  });
}

// Uses the plain InTask of the component manager because the test unloads the component itself.
// The timer is deliberately not deleted: the unload has to take it off the clock, and the 10 ms
// stepped afterwards would otherwise bring 10 more calls.
TEST(SysTimer, TimersStillOpenAtTheEndAreClosed) {
  testcm::InTask([] {
    Load();
    g_calls.clear();
    RTS_HANDLE h = NewTimer(1, 1000 * kUs);
    SysTimerStart(h);
    host::vclockAdvance(4);
    EXPECT_EQ(1, Count(1));
    Unload();
    host::vclockAdvance(40);
    EXPECT_EQ(1, Count(1));
  });
}

}  // namespace

namespace {

int g_iecFaults = 0;
// The pointer itself is volatile too, so the compiler must load it and carry out the store instead
// of reasoning about the constant address.
volatile RTS_UI32* volatile g_pUnmapped = reinterpret_cast<volatile RTS_UI32*>(static_cast<uintptr_t>(16));
// IEC code that faults at every call.
void IecFaulting(RTS_UI32*) {
  // Counted before the store, so a call that faults is still seen by the test.
  g_iecFaults++;
  *g_pUnmapped = 1;
}

class SysTimerIecFault : public ::testing::TestWithParam<std::pair<const char*, const char*>> {};

// Downloaded code a clock calls faults: that call ends, the clock serves
// its other timers on, the faulted timer is not called again and is
// stopped at the next communication cycle; started again it runs again.
TEST_P(SysTimerIecFault, AFaultingCallbackEndsItsCallOnlyAndItsTimerStops) {
  InTask([] {
    Load(GetParam().first, GetParam().second);
    g_calls.clear();
    g_iecFaults = 0;
    RTS_UI32 cell = 0;
    ASSERT_TRUE(Addr32From(reinterpret_cast<void*>(IecFaulting), &cell));
    RTS_RESULT r = 77;
    // The cell is a local variable that the timer refers to, so the timer has to be deleted before
    // this function ends.
    RTS_HANDLE hIec = SysTimerCreateCallback(reinterpret_cast<PFTIMERCALLBACK>(&cell), nullptr, 1, 2000 * kUs, 0,
                                             nullptr, &r);
    ASSERT_EQ(ERR_OK, r);
    RTS_HANDLE hPlain = NewStartedTimer(1, 1000 * kUs);
    ASSERT_EQ(ERR_OK, SysTimerStart(hIec));
    StepUntil([] { return false; }, 20000);
    // 20 ms would hold 10 periods of 2000 µs; a single fault shows that the timer was left out
    // from then on, even before the communication cycle stops it.
    EXPECT_EQ(1, g_iecFaults);
    EXPECT_NEAR(20, Count(1), 2);
    // The stop is left to this hook, which runs outside the clock's own call.
    testcm::CallHook(CH_COMM_CYCLE);
    StepUntil([] { return false; }, 20000);
    EXPECT_EQ(1, g_iecFaults) << "not called again";
    // The count runs on from the first 20 ms, so 40 calls in all mean the plain timer lost none to
    // its faulting neighbour.
    EXPECT_NEAR(40, Count(1), 3);
    ASSERT_EQ(ERR_OK, SysTimerStart(hIec));
    StepUntil([] { return g_iecFaults == 2; }, 20000);
    EXPECT_EQ(2, g_iecFaults) << "started again, it is called again";
    testcm::CallHook(CH_COMM_CYCLE);
    SysTimerDelete(hIec);
    SysTimerDelete(hPlain);
  });
}

INSTANTIATE_TEST_SUITE_P(Clocks, SysTimerIecFault,
                         ::testing::Values(std::make_pair("Auxiliary", "Periodic"), std::make_pair("System", "Periodic"),
                                           std::make_pair("System", "OneShot")));

}  // namespace
