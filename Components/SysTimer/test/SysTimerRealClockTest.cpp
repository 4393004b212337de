// Timers on the real clock, where the clock thread and the tasks run at
// once: periods kept when the system clock speeds up, two timers on the
// auxiliary clock, one-shot wake-ups that are never late by rounding,
// tick time-outs intact in one-shot mode and calendar time that follows a
// rate change. A loaded host holds the clock thread off and the clock then
// drops ticks, as the board's would: the timers' calls are compared with the
// clock time the host delivered (never more than its own time passed), not
// with a rate tuned on an idle machine.
#include "SysTimer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <ctime>

#include "SysEvent.h"
#include "SysTime.h"
#include "SysTimeRtc.h"
#include "TestCM.h"
#include "TimerTestEnv.h"
#include "kernelHost.h"
#include "sysLib.h"
#include "taskLib.h"
#include "tickLib.h"

namespace {

// Chosen before the test main starts the kernel.
const int s_chooseReal = setenv("TALO4_CLOCK", "real", 1);

const RTS_UI64 kUs = 1000;  // ns per µs

int64_t HostUs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

using timertest::InTask;
using timertest::Load;

std::atomic<int> g_calls[4];
void Count(void* p) { g_calls[reinterpret_cast<intptr_t>(p)].fetch_add(1); }

RTS_HANDLE NewTimer(int i, RTS_UI64 ullIntervalNs, RTS_RESULT* pResult = nullptr) {
  g_calls[i] = 0;
  return SysTimerCreateCallback(Count, reinterpret_cast<void*>(static_cast<intptr_t>(i)), 0, ullIntervalNs,
                                0, nullptr, pResult);
}

RTS_HANDLE NewStartedTimer(int tag, RTS_UI64 ullIntervalNs) {
  return timertest::NewStartedTimer(Count, reinterpret_cast<void*>(static_cast<intptr_t>(tag)), ullIntervalNs);
}

// The calls of timers over about a second of host time, beside the host
// time and the system clock's time the host delivered meanwhile.
struct Span {
  int aCalls[4];
  double dHostS;
  double dClockS;
};

Span Measure() {
  Span m{};
  int n0[4];
  for (int i = 0; i < 4; i++) n0[i] = g_calls[i];
  const UINT64 ullTick0 = tick64Get();
  const int64_t t0 = HostUs();
  while (HostUs() - t0 < 1000000) taskDelay(sysClkRateGet() / 20 + 1);
  for (int i = 0; i < 4; i++) m.aCalls[i] = g_calls[i] - n0[i];
  m.dClockS = double(tick64Get() - ullTick0) / sysClkRateGet();
  m.dHostS = (HostUs() - t0) / 1e6;
  return m;
}

// A timer of the rate ran as often as the delivered clock time gives
// (the clock's edges and a call in flight aside), and never more often
// than the host's own time allows; the measurement in the message.
void ExpectRate(const Span& m, int i, double dPerSecond) {
  const double dCalls = m.aCalls[i];
  const std::string sWhat = "timer " + std::to_string(i) + ": " + std::to_string(m.aCalls[i]) + " calls in " +
                            std::to_string(m.dHostS) + " s of host time, " + std::to_string(m.dClockS) +
                            " s of clock time delivered; " + std::to_string(dPerSecond) + " per second expected";
  EXPECT_GE(dCalls, dPerSecond * m.dClockS * 0.98 - 3) << sWhat;
  EXPECT_LE(dCalls, dPerSecond * m.dHostS * 1.02 + 3) << sWhat;
}

TEST(SysTimerRealClock, SystemClockTimerKeepsItsPeriodWhenTheClockSpeedsUp) {
  InTask([] {
    Load("System", "Periodic");
    RTS_HANDLE h = NewTimer(0, 2000 * kUs);
    ASSERT_EQ(ERR_OK, SysTimerStart(h));
    RTS_HANDLE hFast = NewTimer(1, 100 * kUs);
    ASSERT_NE(RTS_INVALID_HANDLE, hFast);
    EXPECT_EQ(10000, sysClkRateGet());
    ExpectRate(Measure(), 0, 500);
    SysTimerDelete(hFast);
    SysTimerDelete(h);
  });
}

TEST(SysTimerRealClock, TwoTimersOnTheAuxiliaryClockBothRun) {
  InTask([] {
    Load("Auxiliary", "Periodic");
    RTS_HANDLE h1 = NewStartedTimer(0, 1000 * kUs);
    RTS_HANDLE h2 = NewStartedTimer(1, 2000 * kUs);
    // The auxiliary clock drops its interrupts only after a longer stand
    // still than the system clock its ticks: the system clock's delivered
    // time is the least the auxiliary clock delivered.
    const Span m = Measure();
    ExpectRate(m, 0, 1000);
    ExpectRate(m, 1, 500);
    // Both calls counted in the same run: the ratio is exact but for the
    // calls at the edges.
    EXPECT_NEAR(2.0, double(m.aCalls[0]) / double(m.aCalls[1]), 0.02) << m.aCalls[0] << " and " << m.aCalls[1];
    ASSERT_EQ(ERR_OK, SysTimerDelete(h2));
    ExpectRate(Measure(), 0, 1000);
    SysTimerDelete(h1);
  });
}

// A fast timer raises the system clock's rate: calendar time goes on by
// the time that passed.
TEST(SysTimerRealClock, CalendarTimeFollowsElapsedTimeWhenATimerRaisesTheRate) {
  InTask([] {
    Load("System", "Periodic");
    taskDelay(1200);  // 300 ms of ticks at the old rate
    // Each calendar reading lies between two host readings, so a loaded
    // host that delays the task between them widens the window instead
    // of failing the test.
    RTS_SYSTIME ullBefore = 0, ullAfter = 0;
    int64_t t0a = HostUs();
    ASSERT_EQ(ERR_OK, SysTimeRtcHighResGet(&ullBefore));
    int64_t t0b = HostUs();
    RTS_HANDLE h = NewTimer(0, 100 * kUs);
    ASSERT_NE(RTS_INVALID_HANDLE, h);
    EXPECT_EQ(10000, sysClkRateGet());
    taskDelay(5000);  // 500 ms
    int64_t t1a = HostUs();
    ASSERT_EQ(ERR_OK, SysTimeRtcHighResGet(&ullAfter));
    int64_t t1b = HostUs();
    EXPECT_GE((t1a - t0b) / 1000, 490);
    int64_t calendarMs = int64_t(ullAfter - ullBefore);
    EXPECT_GE(calendarMs, (t1a - t0b) / 1000 - 5);
    EXPECT_LE(calendarMs, (t1b - t0a) / 1000 + 5);
    SysTimerDelete(h);
  });
}

std::atomic<int64_t> g_firedUs{0};
void Fired(void*) { g_firedUs = HostUs(); }

TEST(SysTimerRealClock, OneShotWakeupOnTheAuxiliaryClockIsNotLate) {
  InTask([] {
    Load("Auxiliary", "OneShot");
    RTS_HANDLE hCarrier = NewTimer(0, 100000000 * kUs);  // opened, never started
    ASSERT_NE(RTS_INVALID_HANDLE, hCarrier);
    for (RTS_UI64 ullDelayUs : {600000ull, 1500000ull}) {
      g_firedUs = 0;
      RTS_UI64 ullNow = 0;
      SysTimeGetUs(&ullNow);
      int64_t t0 = HostUs();
      ASSERT_EQ(ERR_OK, SysTimerOneShotRegister(Fired, nullptr, ullNow + ullDelayUs));
      while (g_firedUs == 0 && HostUs() - t0 < 3000000) taskDelay(40);
      int64_t ms = (g_firedUs - t0) / 1000;
      EXPECT_GE(ms, int64_t(ullDelayUs / 1000) - 5) << ullDelayUs;
      EXPECT_LT(ms, int64_t(ullDelayUs / 1000) + 150) << ullDelayUs;
    }
    SysTimerDelete(hCarrier);
  });
}

TEST(SysTimerRealClock, OneShotSystemClockLeavesTickTimeoutsIntact) {
  InTask([] {
    Load("System", "OneShot");
    RTS_HANDLE h = NewTimer(0, 1000000 * kUs);
    ASSERT_EQ(ERR_OK, SysTimerStart(h));
    RTS_HANDLE hEvent = SysEventCreate(nullptr, nullptr);
    int64_t t0 = HostUs();
    EXPECT_EQ(ERR_TIMEOUT, SysEventWait(hEvent, 100));
    int64_t ms = (HostUs() - t0) / 1000;
    EXPECT_GE(ms, 95);
    EXPECT_LT(ms, 400);
    t0 = HostUs();
    EXPECT_EQ(OK, taskDelay(sysClkRateGet() / 2));
    ms = (HostUs() - t0) / 1000;
    EXPECT_GE(ms, 495);
    EXPECT_LT(ms, 900);
    SysEventDelete(hEvent);
    SysTimerDelete(h);
  });
}

}  // namespace
