// The stopwatch on the time-stamp counter with its calibration, the
// count-down and the run-time measurement of a cyclic section, on the
// virtual clock where one layer call is a thousandth of a tick.
#include "TimeDiff.h"

#include <gtest/gtest.h>

#include <string>

#include "GlobalDebug.h"
#include "GlobalTask.h"
#include "TimeMess.h"
#include "TimeMs.h"
#include "TimeOut.h"
#include "kernelHost.h"
#include "sysLib.h"
#include "sysOrim.h"
#include "tickLib.h"
#include "tscLib.h"

namespace {

// The factors are static and outlive a test, so a test that depends on them sets or clears them
// first. With both at 0 the class behaves as before any calibration.
void Uncalibrated() {
  CL_TimeDiff::m_udlTimeNsPerClockInt = 0;
  CL_TimeDiff::m_dNsPerClock = 0.0;
}

// Runs fn in a task at 4000 ticks per second, right after a tick.
template <class F>
void AtClockRate4000(F fn) {
  host::runInTaskFn([&] {
    // At 4000 ticks per second one tick is 250 us, and a layer call, a thousandth of it, is 250
    // ns. The times expected in the tests below follow from these two numbers.
    sysClkRateSet(4000);
    CL_TimeDiff::GetTsc64();  // the counter takes the new period from here
    // Starting on a fresh tick gives fn a known position within the tick, on which its exact
    // expectations rely.
    host::vclockAdvance(1);
    fn();
    sysClkRateSet(60);
  });
}

// The integer factor is nanoseconds per count times 65536. At 2 GHz that is 0.5 * 65536 = 32768,
// and 2000 counts give 2000 * 32768 >> 16 = 1000 ns.
TEST(CL_TimeDiff, CalibrationAndIntegerConversion) {
  Uncalibrated();
  EXPECT_EQ(CL_TimeDiff::CalculateTimeDiffInt(123456), 0u);
  CL_TimeDiff::SetClocksPerSeconds(2000000000ull);
  EXPECT_EQ(CL_TimeDiff::m_udlTimeNsPerClockInt, 32768u);
  EXPECT_DOUBLE_EQ(CL_TimeDiff::m_dNsPerClock, 0.5);
  EXPECT_EQ(CL_TimeDiff::CalculateTimeDiffInt(2000), 1000u);
  // A frequency of 0 is ignored and the earlier factor stays in force.
  CL_TimeDiff::SetClocksPerSeconds(0);
  EXPECT_EQ(CL_TimeDiff::m_udlTimeNsPerClockInt, 32768u);
  // 3 GHz: the factor is cut by the integer division.
  CL_TimeDiff::SetClocksPerSeconds(3000000000ull);
  // 65536 / 3 is 21845.33, of which 21845 remains.
  EXPECT_EQ(CL_TimeDiff::m_udlTimeNsPerClockInt, 21845u);
  // The product keeps its low 64 bits.
  EXPECT_EQ(CL_TimeDiff::CalculateTimeDiffInt(0xFFFFFFFFFFFFFFFFull), (0xFFFFFFFFFFFFFFFFull * 21845ull) >> 16);
  // This constructor writes the shared factor, so it changes the conversion for other objects too.
  CL_TimeDiff d(0.25);
  EXPECT_DOUBLE_EQ(CL_TimeDiff::m_dNsPerClock, 0.25);
  EXPECT_EQ(d.m_ulClockBegin + d.m_ulClockEnd + d.m_udlClockBegin + d.m_udlClockEnd, 0u);
}

TEST(CL_TimeDiff, DifferencesInNanoMicroAndMilliseconds) {
  struct Case {
    uint64_t counts;
    int32_t ns, us, ms;
  } cases[] = {
      {2000, 1000, 1, 0},
      {4000000, 2000000, 2000, 2},
      // 2^32 ns and more no longer fit.
      {2ull * 0xFFFFFFFFull, -1, 4294967, 4294},
      {2000ull * 0x100000001ull, -1, -1, 4294967},
  };
  CL_TimeDiff::SetClocksPerSeconds(2000000000ull);
  // At 0.5 ns per count the last row is 4294967297000 ns. That is 4294967297 us, whose low 32 bits
  // would read 1; the expected -1 shows that too large a result is replaced, not cut. In
  // milliseconds, 4294967, it fits again.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.counts);
    CL_TimeDiff d;
    // A start other than 0 makes sure that the difference is converted and not the end stamp
    // alone.
    d.m_udlClockBegin = 1000;
    d.m_udlClockEnd = 1000 + c.counts;
    EXPECT_EQ(d.GetClockDiffInNsINT(), c.ns);
    EXPECT_EQ(d.GetClockDiffInUsINT(), c.us);
    EXPECT_EQ(d.GetClockDiffInMsINT(), c.ms);
  }
  CL_TimeDiff d;
  d.m_udlClockEnd = 2000;
  EXPECT_EQ(d.CalculateTimeDiffInt(), 1000u);
  EXPECT_DOUBLE_EQ(d.GetClockDiffInNs64(), 1000.0);
  // The 32-bit counts wrap.
  d.m_ulClockBegin = 0xFFFFFF00u;
  d.m_ulClockEnd = 0x100u;
  EXPECT_DOUBLE_EQ(d.GetClockDiffInNs(), 256.0);
  // The 32-bit difference is taken as signed: an end 256 counts before the start gives -128 ns,
  // not a huge positive time.
  d.m_ulClockBegin = 0x100u;
  d.m_ulClockEnd = 0u;
  EXPECT_DOUBLE_EQ(d.GetClockDiffInNs(), -128.0);
  Uncalibrated();
  EXPECT_EQ(d.GetClockDiffInNsINT(), 0);
  EXPECT_EQ(d.GetClockDiffInUsINT(), 0);
  EXPECT_EQ(d.GetClockDiffInMsINT(), 0);
}

TEST(CL_TimeDiff, MovingTheStartByMicroseconds) {
  CL_TimeDiff::SetClocksPerSeconds(2000000000ull);
  CL_TimeDiff d;
  d.m_ulClockBegin = 100000;
  d.m_udlClockBegin = 100000;
  // At 2 GHz, 10 us are 20000 counts and -20 us are -40000, so the start goes from 100000 to
  // 120000 and then to 80000.
  d.MoveClockBeginUs(10);
  EXPECT_EQ(d.m_ulClockBegin, 120000u);
  d.MoveClockBeginUs(-20);
  EXPECT_EQ(d.m_ulClockBegin, 80000u);
  d.MoveClockBeginUs64(5000000);  // 5 s: beyond 32 bits of counts
  // The sum still begins at 100000, since the two moves before touched only the 32-bit start.
  EXPECT_EQ(d.m_udlClockBegin, 100000u + 10000000000ull);
  // Without a calibration microseconds cannot be turned into counts, so neither start moves.
  // GetNsPerClock answers 1.0 although the stored factor is 0.0.
  Uncalibrated();
  d.MoveClockBeginUs(10);
  d.MoveClockBeginUs64(10);
  EXPECT_EQ(d.m_ulClockBegin, 80000u);
  EXPECT_EQ(d.m_udlClockBegin, 100000u + 10000000000ull);
  EXPECT_DOUBLE_EQ(CL_TimeDiff::GetNsPerClock(), 1.0);
}

// The return codes are 2 for a null pointer, 1 while the frequency is unknown, with the output set
// to 0, and 0 on success.
TEST(CL_TimeDiff, SystemTimeAtTheBoardsFrequency) {
  EXPECT_EQ(TimeDiffSysTimeGetUs(nullptr), 2);
  EXPECT_EQ(TimeDiffSysTimeGetNs(nullptr), 2);
  unsigned long long us = 7;
  g_iCpuFreqFromiaTimestampFreqUpdate = 0;
  EXPECT_EQ(TimeDiffSysTimeGetUs(&us), 1);
  EXPECT_EQ(us, 0u);
  iaTimestampFreqUpdate();
  ASSERT_EQ(g_iCpuFreqFromiaTimestampFreqUpdate, static_cast<int32_t>(sysTimestampFreq()));
  host::runInTaskFn([] {
    unsigned long long us = 0, ns = 0;
    // Each layer call advances the counter, so the exact reading is not fixed; the stamps before
    // and after give the bounds it must lie in.
    uint64_t before = CL_TimeDiff::GetTsc64();
    EXPECT_EQ(TimeDiffSysTimeGetUs(&us), 0);
    EXPECT_EQ(TimeDiffSysTimeGetNs(&ns), 0);
    uint64_t after = CL_TimeDiff::GetTsc64();
    const uint64_t perUs = sysTimestampFreq() / 1000000u;
    EXPECT_GE(us, before / perUs);
    EXPECT_LE(us, after / perUs);
    EXPECT_GE(ns, before * 1000 / perUs);
    EXPECT_LE(ns, after * 1000 / perUs);
    uint32_t low = CL_TimeDiff::GetTsc();
    uint64_t next = CL_TimeDiff::GetTsc64();
    // The two reads are one layer call apart. Taking that step off the 64-bit value must leave the
    // earlier reading in its low 32 bits.
    EXPECT_EQ(low, static_cast<uint32_t>(next - sysTimestampPeriod() / 1000));
  });
}

TEST(CL_TimeDiff, ShowTimeDiffSwitchesTheDebugLogOnlyForItself) {
  CL_GlobalDebug::SetGlobalDebug(false);
  ShowTimeDiff();
  EXPECT_FALSE(CL_GlobalDebug::GetGlobalDebug());
  EXPECT_EQ(CL_GlobalDebug::GetModuleLevel(8, 1), 0);
}

TEST(CL_TimeOut, ExpiresAfterItsMicrosecondsOnTheVirtualClock) {
  CL_TimeDiff::SetClocksPerSeconds(sysTimestampFreq());
  AtClockRate4000([] {
    CL_TimeOut to(1000);
    // The little time that has passed since the start is below 1 us and is cut to 0.
    EXPECT_FALSE(to.IsTimeOutExpired());
    EXPECT_EQ(to.GetTimeWaited(), 0u);
    host::vclockAdvance(3);
    EXPECT_FALSE(to.IsTimeOutExpired());
    EXPECT_EQ(to.GetTimeWaited(), 750u);
    host::vclockAdvance(1);
    // Four ticks of 250 us reach the limit exactly, and reaching it already counts as expired.
    EXPECT_TRUE(to.IsTimeOutExpired()) << to.GetTimeWaited();
    EXPECT_EQ(to.GetTimeWaited(), 1000u);
    // Restarted one layer call later in the tick: two ticks are one call
    // short of 500 us.
    EXPECT_EQ(to.StartCountDown(500), 0);
    host::vclockAdvance(2);
    EXPECT_FALSE(to.IsTimeOutExpired());
    EXPECT_EQ(to.GetTimeWaited(), 499u);
    host::vclockAdvance(1);
    EXPECT_TRUE(to.IsTimeOutExpired());
    // A limit of 0 is met by a wait of 0, so a count-down that was never started is expired at its
    // first check.
    CL_TimeOut none;
    EXPECT_TRUE(none.IsTimeOutExpired());
  });
}

// With a factor of 0 the integer conversion makes 0 ns of any difference. The count-down must run
// out nevertheless, or a loop waiting on it would not end.
TEST(CL_TimeOut, RunsOutBeforeTheCounterIsCalibrated) {
  Uncalibrated();
  AtClockRate4000([] {
    CL_TimeOut to(1000);
    host::vclockAdvance(3);
    EXPECT_FALSE(to.IsTimeOutExpired());
    host::vclockAdvance(1);
    EXPECT_TRUE(to.IsTimeOutExpired());
    EXPECT_EQ(to.GetTimeWaited(), 1000u);
  });
}

TEST(CL_TimeMess, RunTimePeriodAndMaximumOfASection) {
  CL_TimeDiff::SetClocksPerSeconds(sysTimestampFreq());
  AtClockRate4000([] {
    const uint64_t perCall = sysTimestampPeriod() / 1000;
    CL_TimeMess m;
    m.Start();
    m.End();
    EXPECT_EQ(m.m_udlLoad, 0u);  // off: nothing measured
    m.Init();
    m.Enable(1);
    EXPECT_TRUE(m.m_bEnableLoad);
    EXPECT_EQ(m.m_LoadEff.m_bFirstStart, 1);
    host::vclockAdvance(1);
    m.Start();
    host::vclockAdvance(1);
    m.Start();
    // The cycle is the distance between two successive starts, here exactly one tick.
    EXPECT_EQ(m.m_udlCycle, static_cast<uint64_t>(sysTimestampPeriod()));
    // tickGet serves only to pass time: each call moves the virtual clock on by perCall.
    for (int i = 0; i < 99; ++i) tickGet();
    m.End();
    // The start read, 99 calls and the end read.
    EXPECT_EQ(m.m_udlLoad, 100 * perCall);
    EXPECT_EQ(m.m_udlMaxLoad, 100 * perCall);
    EXPECT_EQ(m.m_LoadEff.m_bRestart, 1);
    host::vclockAdvance(1);
    m.Start();
    m.EndCalcINT32Ns();
    EXPECT_EQ(m.m_udlLoad, perCall);
    // The shorter second run replaces the load but leaves the maximum of the first in place.
    EXPECT_EQ(m.m_udlMaxLoad, 100 * perCall);
    // One layer call is 250 us / 1000 = 250 ns, and the starts are again one tick, 250 us, apart.
    EXPECT_EQ(m.m_ullLoadNs, 250u);
    EXPECT_EQ(m.m_ullCycleUs, 250u);
    // On again while on: nothing cleared.
    m.Enable(1);
    EXPECT_EQ(m.m_udlMaxLoad, 100 * perCall);
    m.Enable(0);
    EXPECT_FALSE(m.m_bEnableLoad);
    host::vclockAdvance(1);
    m.Start();
    m.End();
    EXPECT_EQ(m.m_udlLoad, perCall);
    testing::internal::CaptureStdout();
    m.Show();
    std::string text = testing::internal::GetCapturedStdout();
    EXPECT_NE(text.find("CL_TimeMess::Show"), std::string::npos);
    // The maximum is printed in raw counts, the load below in nanoseconds: 2500 counts are 100
    // layer calls, so one call is 25 counts or 250 ns.
    EXPECT_NE(text.find("m_udlMaxLoad 2500\n"), std::string::npos) << text;
    EXPECT_NE(text.find("m_ullLoadNs 250\n"), std::string::npos) << text;
    EXPECT_NE(text.find("m_bEnableLoad 0\n"), std::string::npos) << text;
    EXPECT_NE(text.find("LoadMaxEff 0\n"), std::string::npos) << text;
  });
}

TEST(CL_TimeMs, WithoutClockSourcesNowIsZero) {
  CL_TimeMs t;
  EXPECT_EQ(t.m_udlTimeMs, 0u);
  // The value lies above 32 bits, 2^32 + 5; only its low half reaches the text.
  t.m_udlTimeMs = 0x100000005ull;
  char buf[16];
  t.GetString(buf, sizeof buf);
  EXPECT_STREQ(buf, "5");
}

}  // namespace
