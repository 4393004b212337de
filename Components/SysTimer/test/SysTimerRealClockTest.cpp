// Timers on the real clock, where the clock thread and the tasks run at
// once: periods kept when the system clock speeds up, two timers on the
// auxiliary clock, one-shot wake-ups that are never late by rounding,
// tick time-outs intact in one-shot mode and calendar time that follows a
// rate change. Rates are measured over a second of host time with bounds
// wide enough for a loaded machine.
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

// Calls per second of timer i over a second of host time.
double PerSecond(int i) {
  int n0 = g_calls[i];
  int64_t t0 = HostUs();
  while (HostUs() - t0 < 1000000) taskDelay(sysClkRateGet() / 20 + 1);
  return (g_calls[i] - n0) * 1e6 / double(HostUs() - t0);
}

TEST(SysTimerRealClock, SystemClockTimerKeepsItsPeriodWhenTheClockSpeedsUp) {
  InTask([] {
    Load("System", "Periodic");
    RTS_HANDLE h = NewTimer(0, 2000 * kUs);
    ASSERT_EQ(ERR_OK, SysTimerStart(h));
    RTS_HANDLE hFast = NewTimer(1, 100 * kUs);
    ASSERT_NE(RTS_INVALID_HANDLE, hFast);
    EXPECT_EQ(10000, sysClkRateGet());
    double d = PerSecond(0);
    EXPECT_GT(d, 425.0);
    EXPECT_LT(d, 550.0);
    SysTimerDelete(hFast);
    SysTimerDelete(h);
  });
}

TEST(SysTimerRealClock, TwoTimersOnTheAuxiliaryClockBothRun) {
  InTask([] {
    Load("Auxiliary", "Periodic");
    RTS_HANDLE h1 = NewStartedTimer(0, 1000 * kUs);
    RTS_HANDLE h2 = NewStartedTimer(1, 2000 * kUs);
    int n1 = g_calls[0], n2 = g_calls[1];
    int64_t t0 = HostUs();
    while (HostUs() - t0 < 1000000) taskDelay(200);
    double s = (HostUs() - t0) / 1e6;
    EXPECT_GT((g_calls[0] - n1) / s, 850.0);
    EXPECT_LT((g_calls[0] - n1) / s, 1100.0);
    EXPECT_GT((g_calls[1] - n2) / s, 425.0);
    EXPECT_LT((g_calls[1] - n2) / s, 550.0);
    // Both calls counted in the same run: the ratio is exact but for the
    // calls at the edges.
    EXPECT_NEAR(2.0, double(g_calls[0] - n1) / double(g_calls[1] - n2), 0.02);
    ASSERT_EQ(ERR_OK, SysTimerDelete(h2));
    double d = PerSecond(0);
    EXPECT_GT(d, 850.0);
    EXPECT_LT(d, 1100.0);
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
