// The date and time controller: the bus-cycle clock on a stand-in cycle
// clock, the clock selection at Init, the controller's parameters, the
// CMOS clock on the board's chip (BCD, the century window, the order of
// the writes, the update wait) and the time of day.
#include "RTC.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "Board.h"
#include "QuorvaneHwType.h"
#include "SimCmosRtc.h"
#include "TestUtc.h"
#include "TimeMs.h"
#include "kernelHost.h"
#include "sysLib.h"
#include "timeLib.h"

namespace {

using CmosDate = SimCmosRtc::Date;

uint64_t s_ullBusMs = 0;


class RTCTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_nvram = ::testing::TempDir() + "rtcfw-nvram-" + std::to_string(getpid());
    m_board = Board::create(*boardVariant(0), m_nvram.c_str());
    ASSERT_NE(m_board, nullptr);
    m_rtc = m_board->chip<SimCmosRtc>("CMOS clock");
    s_ullBusMs = 0;
    CL_TimeMs::m_pfnRtpZeitInMs = [] { return static_cast<int64_t>(s_ullBusMs); };
    SetHwType(GLOBAL_HW_TYPE_0);
    m_rate = sysClkRateGet();
  }
  void TearDown() override {
    host::runInTaskFn([this] { sysClkRateSet(m_rate); });
    CL_TimeMs::m_pfnRtpZeitInMs = nullptr;
    for (const std::string& v : m_board->takeViolations()) ADD_FAILURE() << v;
    m_board.reset();
    std::remove(m_nvram.c_str());
    std::remove((m_nvram + ".cmos").c_str());
    std::remove((m_nvram + ".dataflash").c_str());
  }
  static uint32_t Par(int32_t (CL_RTCController::*pfn)(void*), CL_RTCController& c) {
    uint32_t ul = 0xDEADBEEF;
    EXPECT_EQ(0, (c.*pfn)(&ul));
    return ul;
  }
  std::string m_nvram;
  std::unique_ptr<Board> m_board;
  SimCmosRtc* m_rtc = nullptr;
  int m_rate = 60;
};

}  // namespace

TEST_F(RTCTest, BusCycleClockCountsTheCyclesMillisecondsFromTheLastSet) {
  CL_RTCController c;
  s_ullBusMs = 777;
  EXPECT_EQ(0u, c.GetDateTimeIEC());
  EXPECT_EQ(0u, Par(&CL_RTCController::GetRealTimeClock, c));
  EXPECT_EQ(777u | kRtcNotSet, c.GetDateTimeMilliSec());
  // Time stamps count from 1970 until the clock is set.
  EXPECT_EQ(777u, CL_TimeMs().m_udlTimeMs);

  uint32_t s = TestUtc(2026, 12, 17, 10, 0, 0);
  ASSERT_EQ(0, c.SetRealTimeClockSet(&s));
  s_ullBusMs += 2500;
  EXPECT_EQ(s + 2, Par(&CL_RTCController::GetRealTimeClock, c));
  EXPECT_EQ(s, Par(&CL_RTCController::SetRealTimeClockGet, c)) << "the value set, not the running time";
  EXPECT_EQ(static_cast<uint64_t>(s) * 1000 + 2500, CL_TimeMs().m_udlTimeMs);

  uint32_t zero = 0;
  ASSERT_EQ(0, c.SetRealTimeClockSet(&zero));
  EXPECT_EQ(0u, c.GetDateTimeMilliSec() & kRtcNotSet);
  s_ullBusMs += 3000;
  EXPECT_EQ(3u, Par(&CL_RTCController::GetRealTimeClock, c));
}

TEST_F(RTCTest, InitSelectsTheCmosClockOnHardwareTypeZeroOnly) {
  m_rtc->setDate({26, 12, 17, 10, 11, 12, 5});
  {
    SetHwType(GLOBAL_HW_TYPE_1);
    CL_RTCController c;
    m_rtc->takeWrites();
    const uint64_t ullReads = m_rtc->statusAReads();
    host::runInTaskFn([&] { c.Init(); });
    EXPECT_NE(nullptr, dynamic_cast<CL_RTCSercosTimer*>(c.GetRtcRef()));
    EXPECT_EQ(ullReads, m_rtc->statusAReads()) << "no CMOS access";
    EXPECT_EQ(0u, Par(&CL_RTCController::GetRealTimeClock, c));
  }
  SetHwType(GLOBAL_HW_TYPE_0);
  CL_RTCController c;
  host::runInTaskFn([&] { c.Init(); });
  EXPECT_NE(nullptr, dynamic_cast<CL_RTCHardClockI80x86*>(c.GetRtcRef()));
  const uint32_t s = TestUtc(2026, 12, 17, 10, 11, 12);
  EXPECT_EQ(s, Par(&CL_RTCController::GetRealTimeClock, c));
  EXPECT_EQ(s, Par(&CL_RTCController::SetRealTimeClockGet, c));
  EXPECT_EQ(s, static_cast<uint32_t>(vx::time(nullptr))) << "the operating system's clock follows";
  EXPECT_TRUE(m_rtc->takeWrites().empty()) << "Init spares the CMOS the time it has just read";
}

TEST_F(RTCTest, HardClockNotReadyKeepsTheNotSetTime) {
  for (int32_t lState : {kRtcStateOscillatorStopped, kRtcStateDamaged}) {
    CL_RTCVxWinRTC clock;
    clock.m_lRTCState = lState;
    clock.Init();
    EXPECT_EQ(0u, clock.GetDateTimeIEC()) << lState;
  }
}

TEST_F(RTCTest, CmosYearsReadInTheirCentury) {
  struct Row {
    int year;
    int full;
  };
  for (const Row& r : std::vector<Row>{{99, 1999}, {0, 2000}, {69, 2069}, {70, 1970}}) {
    m_rtc->setDate({r.year, 3, 4, 5, 6, 7, 1});
    struct tm t = {};
    host::runInTaskFn([&] { CL_RTCHardClockI80x86::SysRtcGet(&t); });
    EXPECT_EQ(r.full - 1900, t.tm_year) << r.year;
    EXPECT_EQ(2, t.tm_mon);
    EXPECT_EQ(-1, t.tm_isdst);
  }
}

TEST_F(RTCTest, CmosWritesInOrderAndRefusesYearsItCannotHold) {
  CL_RTCHardClockI80x86 clock;
  host::runInTaskFn([&] {
    // The first write after construction only sets the operating system's clock.
    EXPECT_EQ(0, clock.SetTimeSecCounter(TestUtc(2001, 1, 1, 0, 0, 0)));
  });
  EXPECT_TRUE(m_rtc->takeWrites().empty());
  EXPECT_EQ(TestUtc(2001, 1, 1, 0, 0, 0), static_cast<uint32_t>(vx::time(nullptr)));
  host::runInTaskFn([&] { EXPECT_EQ(0, clock.SetTimeSecCounter(TestUtc(1999, 12, 31, 23, 59, 59))); });
  const std::vector<std::pair<uint8_t, uint8_t>> expect = {{0x04, 0x23}, {0x02, 0x59}, {0x00, 0x59}, {0x08, 0x12},
                                                           {0x07, 0x31}, {0x09, 0x99}, {0x06, 0x06}};
  EXPECT_EQ(expect, m_rtc->takeWrites());
  uint32_t ulBack = 0;
  host::runInTaskFn([&] { EXPECT_EQ(0, clock.GetTimeSecCounter(&ulBack)); });
  EXPECT_EQ(TestUtc(1999, 12, 31, 23, 59, 59), ulBack);
  for (uint32_t ul : {TestUtc(2100, 1, 1, 0, 0, 0), TestUtc(2070, 1, 1, 0, 0, 0)}) {
    host::runInTaskFn([&] { EXPECT_EQ(-1, clock.SetTimeSecCounter(ul)); });
    EXPECT_TRUE(m_rtc->takeWrites().empty()) << "CMOS unchanged";
    EXPECT_EQ(ul, static_cast<uint32_t>(vx::time(nullptr))) << "the operating system's clock is set";
  }
}

TEST_F(RTCTest, AStuckUpdateIsWaitedForFiftyReadsAtMost) {
  host::runInTaskFn([] { sysClkRateSet(4000); });
  m_rtc->setDate({26, 1, 1, 0, 0, 0, 5});
  // Just after the second: the update-in-progress window, which the
  // virtual clock holds while nothing advances it.
  host::runInTaskFn([] { host::vclockAdvance(4000); });
  ASSERT_TRUE(m_rtc->updateInProgress());
  const uint64_t ullBefore = m_rtc->statusAReads();
  struct tm t = {};
  host::runInTaskFn([&] { CL_RTCHardClockI80x86::SysRtcGet(&t); });
  EXPECT_EQ(50u, m_rtc->statusAReads() - ullBefore);
  EXPECT_EQ(126, t.tm_year);
}

TEST_F(RTCTest, TimeOfDayOfTheCurrentClock) {
  EXPECT_EQ(0, CL_RTCController::GetTimeOfDay()) << "no controller";
  CL_RTCController c;
  c.SetDateTime(static_cast<uint64_t>(TestUtc(2026, 12, 17, 23, 59, 59)) * 1000 + 999);
  EXPECT_EQ(86399999, CL_RTCController::GetTimeOfDay());
}

// The runtime sets the operating system's clock (and the chip) without
// this controller: the controller's date follows at once, and runs on the
// host's time, not on the bus cycles that happened to run.
TEST_F(RTCTest, TheCmosClockFollowsTheOperatingSystemsClockWhoeverSetsIt) {
  m_rtc->setDate({26, 12, 17, 10, 11, 12, 5});
  CL_RTCController c;
  host::runInTaskFn([&] { c.Init(); });
  const uint32_t s = TestUtc(2030, 1, 1, 0, 0, 0);
  host::runInTaskFn([&] {
    const struct timespec ts = {static_cast<time_t>(s), 0};
    ASSERT_EQ(0, vx::clock_settime(CLOCK_REALTIME, &ts));
  });
  EXPECT_EQ(s, Par(&CL_RTCController::GetRealTimeClock, c));
  EXPECT_EQ(static_cast<uint64_t>(s) * 1000, CL_TimeMs().m_udlTimeMs);
  s_ullBusMs += 400;  // cycles counted are not the date's measure
  host::runInTaskFn([] { host::vclockAdvance(static_cast<uint64_t>(sysClkRateGet()) * 3); });
  EXPECT_EQ(static_cast<uint64_t>(s + 3) * 1000, c.GetDateTimeMilliSec());
}

// A date the CMOS clock cannot hold back (it keeps two digits of the year,
// read as 1970 to 2069) is refused by every way the firmware sets the
// date, and nothing changes: not the chip, not the running date, not the
// operating system's clock, not the last value set.
TEST_F(RTCTest, DatesTheCmosClockCannotHoldAreRefusedByEveryPath) {
  struct Path {
    const char* what;
    int32_t (*pfnSet)(CL_RTCController&, uint32_t);
  };
  const Path paths[] = {
      {"parameter SetRealTimeClock", [](CL_RTCController& c, uint32_t s) { return c.SetRealTimeClockSet(&s); }},
      {"IEC date and time", [](CL_RTCController& c, uint32_t s) { return c.GetRtcRef()->SetDateTimeIECSet(s); }},
      {"milliseconds", [](CL_RTCController& c, uint32_t s) { return c.SetDateTime(static_cast<uint64_t>(s) * 1000); }},
  };
  for (const Path& p : paths) {
    SCOPED_TRACE(p.what);
    m_rtc->setDate({26, 12, 17, 10, 11, 12, 5});
    CL_RTCController c;
    host::runInTaskFn([&] { c.Init(); });
    const uint32_t now = TestUtc(2026, 12, 17, 10, 11, 12);
    m_rtc->takeWrites();
    for (uint32_t s : {3313526400u, TestUtc(2070, 1, 1, 0, 0, 0)}) {
      int32_t r = 0;
      host::runInTaskFn([&] { r = p.pfnSet(c, s); });
      EXPECT_EQ(kRtcErrOutOfRange, r) << s;
      EXPECT_TRUE(m_rtc->takeWrites().empty());
      EXPECT_EQ(now, Par(&CL_RTCController::GetRealTimeClock, c));
      EXPECT_EQ(now, Par(&CL_RTCController::SetRealTimeClockGet, c));
      EXPECT_EQ(now, static_cast<uint32_t>(vx::time(nullptr)));
    }
    const uint32_t last = TestUtc(2069, 12, 31, 23, 59, 59);
    int32_t r = -9;
    host::runInTaskFn([&] { r = p.pfnSet(c, last); });
    EXPECT_EQ(0, r);
    EXPECT_EQ(last, Par(&CL_RTCController::GetRealTimeClock, c));
    EXPECT_EQ(m_rtc->date(), (CmosDate{69, 12, 31, 23, 59, 59, 3}));
    // The next start reads it back from the chip.
    CL_RTCController next;
    host::runInTaskFn([&] { next.Init(); });
    EXPECT_EQ(last, Par(&CL_RTCController::GetRealTimeClock, next));
  }
}
