// Calendar time from the board's CMOS clock: initialisation once, in
// either data mode and with the century rule, a CMOS date that cannot be
// converted refused; setting both clocks; the runtime's time zone with its
// daylight-saving window; high-resolution time read and written back in
// UTC; conversions to and from dates; the update cycle waited for.
#include "SysTimeRtc.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "Board.h"
#include "SimCmosRtc.h"
#include "SysTime.h"
#include "TestCM.h"
#include "TestUtc.h"
#include "kernelHost.h"
#include "sysLib.h"
#include "taskLib.h"
#include "tickLib.h"

namespace {

using CmosDate = SimCmosRtc::Date;


// Fixture that gives each test its own simulated board and a freshly loaded component. Component
// calls go through testcm::InTask, while the chip is read and changed directly through m_rtc, so a
// test can compare what the component reports with what the chip holds.
class SysTimeRtcTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id in the name keeps test processes that run at the same time from sharing the
    // board's files.
    m_nvram = ::testing::TempDir() + "rtc-nvram-" + std::to_string(getpid());
    m_board = Board::create(*boardVariant(0), m_nvram.c_str());
    ASSERT_NE(m_board, nullptr);
    m_rtc = m_board->chip<SimCmosRtc>("CMOS clock");
    ASSERT_NE(m_rtc, nullptr);
    // The rate is noted before a test can change it, because TearDown has to put it back for the
    // tests that follow.
    m_rate = sysClkRateGet();
    testcm::Reset();
    ASSERT_EQ(testcm::Load({SysTimeRtc__Entry}), ERR_OK);
  }
  void TearDown() override {
    // The time base learns of a new rate as the timers tell it.
    testcm::InTask([this] {
      sysClkRateSet(m_rate);
      SysTimeUpdateTickRate();
    });
    // Rule violations noted by the board become failures of the test that caused them. They are
    // taken from the board, so this comes before the board is destroyed.
    for (const std::string& v : m_board->takeViolations()) ADD_FAILURE() << v;
    m_board.reset();
    std::remove(m_nvram.c_str());
    std::remove((m_nvram + ".cmos").c_str());
    std::remove((m_nvram + ".dataflash").c_str());
  }
  // Runs the start hook. Tests that leave it out rely on the first read to initialise the clock.
  void Start() {
    testcm::InTask([] { testcm::CallHook(CH_INIT_SYSTEM); });
  }
  // Returns local time in seconds, whereas NowMs returns UTC in milliseconds: with the zone of
  // SetCet, a July noon in UTC reads as 14:00 here and as 12:00 there. The result starts as
  // ERR_FAILED, so ERR_OK must come from the call itself.
  static RTS_UI32 Now() {
    RTS_UI32 t = 0;
    testcm::InTask([&] {
      RTS_RESULT r = ERR_FAILED;
      t = SysTimeRtcGet(&r);
      EXPECT_EQ(r, ERR_OK);
    });
    return t;
  }
  static RTS_SYSTIME NowMs() {
    RTS_SYSTIME t = 0;
    testcm::InTask([&] { EXPECT_EQ(SysTimeRtcHighResGet(&t), ERR_OK); });
    return t;
  }
  // Counts ticks, not time: 5000 ticks are 500 ms at a rate of 10000 but a whole second at 5000.
  // Callers that want seconds multiply by sysClkRateGet().
  static void Advance(uint64_t ticks) {
    testcm::InTask([&] { host::vclockAdvance(ticks); });
  }
  // The bias and the two offsets are in minutes, the two starts in seconds since 1970. Clearing
  // the record first leaves both zone names empty.
  static void SetZone(RTS_I16 bias, RTS_I16 standard, RTS_I16 daylight, RTS_UI32 daylightStart,
                      RTS_UI32 standardStart) {
    TimezoneInformation tz;
    memset(&tz, 0, sizeof(tz));
    tz.iBias = bias;
    tz.iStandardOffset = standard;
    tz.iDaylightOffset = daylight;
    tz.ulDaylightStart = daylightStart;
    tz.ulStandardStart = standardStart;
    // A failing ASSERT inside a lambda leaves the lambda only; the test body goes on after it.
    testcm::InTask([&] { ASSERT_EQ(SysTimeRtcSetTimezone(&tz), ERR_OK); });
  }
  // The central European zone of the 1970 calendar.
  static void SetCet() { SetZone(60, 0, 60, TestUtc(1970, 3, 29, 2, 0, 0), TestUtc(1970, 10, 25, 3, 0, 0)); }

  std::string m_nvram;
  std::unique_ptr<Board> m_board;
  // Owned by m_board, so the pointer is valid only until TearDown resets the board.
  SimCmosRtc* m_rtc = nullptr;
  int m_rate = 60;
};

TEST_F(SysTimeRtcTest, StartSetsTheClockFromTheCmosClockOnce) {
  // The fields are the year within the century, month, day, hour, minute, second and the weekday
  // counted from Sunday as 1. The first of July 2026 is a Wednesday, hence 4.
  m_rtc->setDate({26, 7, 1, 12, 0, 0, 4});
  Start();
  EXPECT_EQ(Now(), TestUtc(2026, 7, 1, 12, 0, 0));
  // Later changes of the chip are not read again; the clock runs on.
  m_rtc->setDate({20, 1, 1, 0, 0, 0, 4});
  // Two seconds' worth of ticks at whatever rate is set. The chip now says 2020, so a second
  // reading of it would show at once in the year.
  Advance(2 * static_cast<uint64_t>(sysClkRateGet()));
  EXPECT_EQ(Now(), TestUtc(2026, 7, 1, 12, 0, 2));
  EXPECT_EQ(NowMs(), static_cast<RTS_SYSTIME>(TestUtc(2026, 7, 1, 12, 0, 2)) * 1000);
}

// A faster clock (a fast timer raised it) restarts the ticks of the time
// base; the calendar goes on by the time that passed.
TEST_F(SysTimeRtcTest, CalendarFollowsElapsedTimeAcrossRateChanges) {
  m_rtc->setDate({26, 7, 1, 12, 0, 0, 4});
  Start();
  Advance(2 * static_cast<uint64_t>(sysClkRateGet()));
  RTS_SYSTIME before = NowMs();
  testcm::InTask([] {
    ASSERT_EQ(sysClkRateSet(10000), OK);
    SysTimeUpdateTickRate();
  });
  Advance(5000);  // 500 ms
  RTS_SYSTIME after = NowMs();
  EXPECT_GE(after, before + 480);
  EXPECT_LE(after, before + 520);
  testcm::InTask([] {
    ASSERT_EQ(sysClkRateSet(1000), OK);
    SysTimeUpdateTickRate();
  });
  Advance(1000);
  // 1000 ticks at the new rate are 1000 ms. Still counted at 10000 ticks a second they would give
  // only 100 ms and fall below the band.
  EXPECT_GE(NowMs(), after + 980);
  EXPECT_LE(NowMs(), after + 1020);
  // 2 s, 0.5 s and 1 s have passed, about 3.5 s in all; the reading in seconds drops the fraction
  // and shows 3.
  EXPECT_EQ(Now(), TestUtc(2026, 7, 1, 12, 0, 3));
}

TEST_F(SysTimeRtcTest, FirstReadInitialisesWithoutTheStartHook) {
  m_rtc->setDate({26, 2, 3, 4, 5, 6, 3});
  EXPECT_EQ(Now(), TestUtc(2026, 2, 3, 4, 5, 6));
}

TEST_F(SysTimeRtcTest, CmosDataModesAndTheCentury) {
  struct Case {
    const char* what;
    uint8_t statusB;
    int year;
    RTS_UI32 expect;  // 0: the clock is kept
  };
  // With the 24-hour bit (0x02) the years 0 to 69 belong to 2000 and 70 onwards to 1900. Without
  // it the year counts from 1900 throughout, so 10 means 1910, which lies before 1970 and has no
  // value in unsigned seconds.
  const Case cases[] = {
      {"BCD, 24 h", 0x02, 10, TestUtc(2010, 5, 6, 7, 8, 9)},
      {"binary, 24 h", 0x06, 10, TestUtc(2010, 5, 6, 7, 8, 9)},
      {"last year of the rule", 0x02, 69, TestUtc(2069, 5, 6, 7, 8, 9)},
      {"first year beyond it", 0x02, 70, TestUtc(1970, 5, 6, 7, 8, 9)},
      {"12 h: 1910 is refused", 0x00, 10, 0},
      {"binary, 12 h: 1910 is refused", 0x04, 10, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testcm::Reset();
    ASSERT_EQ(testcm::Load({SysTimeRtc__Entry}), ERR_OK);
    // Mode and date are both in place before the component reads the chip. Year 10 is 0x10 in BCD
    // but 0x0A in binary, so decoding in the wrong mode would give another year.
    m_rtc->setReg(SimCmosRtc::kStatusB, c.statusB);
    m_rtc->setDate({c.year, 5, 6, 7, 8, 9, 1});
    RTS_UI64 before = 0, after = 0;
    testcm::InTask([&] {
      // Both readings are taken around the call with no ticks advanced between them, so a refused
      // date can be checked by exact equality.
      before = SysTimeRtcOSGetNs();
      EXPECT_EQ(SysTimeRtcOSInitFromCmos(), c.expect != 0 ? ERR_OK : ERR_FAILED);
      after = SysTimeRtcOSGetNs();
    });
    if (c.expect != 0) {
      // The seconds are widened before the multiplication: a date in 2069 is about 3.1e18 ns,
      // which fits 64 bits but not 32.
      EXPECT_EQ(after, static_cast<RTS_UI64>(c.expect) * 1000000000ull);
    } else {
      EXPECT_EQ(after, before);  // not 0xFFFFFFFF seconds
    }
  }
}

TEST_F(SysTimeRtcTest, SetWritesTheCmosClockAndTheOperatingSystemClock) {
  Start();
  // The last second of a year: one more second carries through every field of the date, the year
  // included.
  const RTS_UI32 s = TestUtc(2026, 12, 31, 23, 59, 59);
  RTS_RESULT r = ERR_FAILED;
  testcm::InTask([&] { r = SysTimeRtcSet(s); });
  EXPECT_EQ(r, ERR_OK);
  // The chip is in BCD mode here, so 59 seconds are stored as 0x59 and the year 26 as 0x26.
  EXPECT_EQ(m_rtc->reg(SimCmosRtc::kSeconds), 0x59);
  EXPECT_EQ(m_rtc->reg(SimCmosRtc::kHours), 0x23);
  EXPECT_EQ(m_rtc->reg(SimCmosRtc::kYear), 0x26);
  EXPECT_EQ(m_rtc->reg(SimCmosRtc::kDayOfWeek), 5);  // a Thursday
  EXPECT_EQ(m_rtc->reg(SimCmosRtc::kStatusB), SimCmosRtc::kB24Hour);  // updates resumed
  EXPECT_EQ(NowMs(), static_cast<RTS_SYSTIME>(s) * 1000);
  // One tick past the update: its update-in-progress window is over.
  Advance(static_cast<uint64_t>(sysClkRateGet()) + 1);
  EXPECT_EQ(Now(), s + 1);
  // The chip counts on by itself and has rolled over to Friday, 1 January 2027, in step with the
  // running clock checked above.
  EXPECT_EQ(m_rtc->date(), (CmosDate{27, 1, 1, 0, 0, 0, 6}));

  // Binary data mode is written unchanged; without the 24-hour bit the
  // year since 1900 stays whole and does not fit BCD.
  struct Case {
    uint8_t statusB;
    RTS_UI32 t;
    uint8_t sec, year;
  };
  // Without the 24-hour bit, 2000 is year 100, one more than two BCD digits can hold, and 0xFF is
  // stored; 1999 is year 99 and is stored in binary as it is.
  const Case cases[] = {
      {0x06, TestUtc(2026, 3, 4, 5, 6, 59), 59, 26},
      {0x00, TestUtc(2000, 1, 1, 0, 0, 59), 0x59, 0xFF},
      {0x04, TestUtc(1999, 1, 1, 0, 0, 59), 59, 99},
  };
  for (const Case& c : cases) {
    m_rtc->setReg(SimCmosRtc::kStatusB, c.statusB);
    testcm::InTask([&] { EXPECT_EQ(SysTimeRtcSet(c.t), ERR_OK); });
    EXPECT_EQ(m_rtc->reg(SimCmosRtc::kSeconds), c.sec);
    EXPECT_EQ(m_rtc->reg(SimCmosRtc::kYear), c.year);
    // Status B comes back with the value it had before, so setting the time changes neither the
    // data mode nor the hour format.
    EXPECT_EQ(m_rtc->reg(SimCmosRtc::kStatusB), c.statusB);
  }
}

// The chip keeps two digits of the year, read back as 1970 to 2069: a date
// beyond is refused by every way of setting the clock and changes neither
// the chip nor the running clock; the last second it holds survives a
// restart.
TEST_F(SysTimeRtcTest, DatesTheChipCannotHoldAreRefusedAndChangeNothing) {
  struct Case {
    const char* what;
    bool bHighRes;
    RTS_UI32 t;
    RTS_RESULT expect;
  };
  // 3313526400 is the start of 2075. Its two digits, 75, would read back as 1975, and those of
  // 2105 as 2005, which is why such dates are refused although they fit 32 bits of seconds.
  const Case cases[] = {
      {"2075", false, 3313526400u, ERR_PARAMETER},
      {"2075, high resolution", true, 3313526400u, ERR_PARAMETER},
      {"first second of 2070", false, TestUtc(2070, 1, 1, 0, 0, 0), ERR_PARAMETER},
      {"2105", true, TestUtc(2105, 6, 1, 0, 0, 0), ERR_PARAMETER},
      {"last second of 2069", false, TestUtc(2069, 12, 31, 23, 59, 59), ERR_OK},
      {"last second of 2069, high resolution", true, TestUtc(2069, 12, 31, 23, 59, 59), ERR_OK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testcm::Reset();
    ASSERT_EQ(testcm::Load({SysTimeRtc__Entry}), ERR_OK);
    m_rtc->setDate({26, 7, 1, 12, 0, 0, 4});
    Start();
    const RTS_SYSTIME before = NowMs();
    RTS_RESULT r = ERR_OK;
    testcm::InTask([&] {
      // Widened before multiplying, since these seconds times 1000 no longer fit 32 bits. Both
      // routes get the same moment, and with no zone set local time and UTC agree.
      RTS_SYSTIME ms = static_cast<RTS_SYSTIME>(c.t) * 1000;
      r = c.bHighRes ? SysTimeRtcHighResSet(&ms) : SysTimeRtcSet(c.t);
    });
    EXPECT_EQ(r, c.expect);
    if (c.expect != ERR_OK) {
      // No ticks pass between the two readings, so the chip and the millisecond clock must match
      // their earlier state exactly.
      EXPECT_EQ(m_rtc->date(), (CmosDate{26, 7, 1, 12, 0, 0, 4}));
      EXPECT_EQ(NowMs(), before);
      continue;
    }
    EXPECT_EQ(m_rtc->date(), (CmosDate{69, 12, 31, 23, 59, 59, 3}));
    EXPECT_EQ(NowMs(), static_cast<RTS_SYSTIME>(c.t) * 1000);
    // A restart reads the date back from the chip.
    testcm::Reset();
    ASSERT_EQ(testcm::Load({SysTimeRtc__Entry}), ERR_OK);
    Start();
    EXPECT_EQ(Now(), c.t);
  }
}

TEST_F(SysTimeRtcTest, TimeZoneWithItsDaylightSavingWindow) {
  Start();
  SetCet();
  struct Case {
    RTS_UI32 utc, local;
  };
  // In July the bias of 60 minutes and the daylight offset of 60 add up to two hours; in December
  // only the bias counts. Each pair is converted in both directions.
  const Case cases[] = {
      {TestUtc(2026, 7, 1, 12, 0, 0), TestUtc(2026, 7, 1, 14, 0, 0)},
      {TestUtc(2026, 12, 1, 12, 0, 0), TestUtc(2026, 12, 1, 13, 0, 0)},
  };
  for (const Case& c : cases) {
    RTS_UI32 local = 0, utc = 0;
    testcm::InTask([&] {
      ASSERT_EQ(SysTimeRtcConvertUtcToLocal(c.utc, &local), ERR_OK);
      ASSERT_EQ(SysTimeRtcConvertLocalToUtc(c.local, &utc), ERR_OK);
    });
    EXPECT_EQ(local, c.local) << c.utc;
    EXPECT_EQ(utc, c.utc) << c.local;
  }
  // The window's starts are positions of the time given, in its year.
  struct Edge {
    RTS_UI32 utc;
    RTS_I32 offset;
  };
  // The zone was given with dates of 1970, yet its window applies in 2026 at the same month, day
  // and time. The first second of each start already has the new offset.
  const Edge edges[] = {
      {TestUtc(2026, 3, 29, 1, 59, 59), 3600},
      {TestUtc(2026, 3, 29, 2, 0, 0), 7200},
      {TestUtc(2026, 10, 25, 2, 59, 59), 7200},
      {TestUtc(2026, 10, 25, 3, 0, 0), 3600},
  };
  for (const Edge& e : edges) {
    RTS_UI32 local = 0;
    testcm::InTask([&] { ASSERT_EQ(SysTimeRtcConvertUtcToLocal(e.utc, &local), ERR_OK); });
    EXPECT_EQ(local, e.utc + e.offset) << e.utc;
  }
  // Reading and setting go through local time; the CMOS clock keeps UTC.
  testcm::InTask([] { ASSERT_EQ(SysTimeRtcSet(TestUtc(2026, 7, 1, 14, 0, 0)), ERR_OK); });
  // 14:00 local less two hours of summer offset is 12:00 UTC, and that is what the chip stores.
  EXPECT_EQ(m_rtc->date(), (CmosDate{26, 7, 1, 12, 0, 0, 4}));
  EXPECT_EQ(Now(), TestUtc(2026, 7, 1, 14, 0, 0));
  EXPECT_EQ(NowMs(), static_cast<RTS_SYSTIME>(TestUtc(2026, 7, 1, 12, 0, 0)) * 1000);

  // A window that starts after it ends never applies.
  SetZone(60, 0, 60, TestUtc(1970, 10, 25, 3, 0, 0), TestUtc(1970, 3, 29, 2, 0, 0));
  RTS_UI32 local = 0;
  testcm::InTask([&] { SysTimeRtcConvertUtcToLocal(TestUtc(2026, 7, 1, 12, 0, 0), &local); });
  // Only the bias of 60 minutes is added, so noon becomes 13:00 although the date is in July.
  EXPECT_EQ(local, TestUtc(2026, 7, 1, 13, 0, 0));
}

TEST_F(SysTimeRtcTest, TimeZoneRecordIsCopiedWithBoundedNames) {
  TimezoneInformation tz;
  testcm::InTask([&] { ASSERT_EQ(SysTimeRtcGetTimezone(&tz), ERR_OK); });
  EXPECT_EQ(tz.iDaylightOffset, 3600);  // the initial value
  EXPECT_EQ(tz.iBias, 0);
  EXPECT_STREQ(tz.szStandardName, "");
  // This fills the numbers too. Those not assigned below, such as ulStandardStart, keep the
  // pattern and serve as a recognisable value for the round trip.
  memset(&tz, 'x', sizeof(tz));  // names without a terminating zero
  tz.iBias = -300;
  tz.iStandardOffset = 0;
  tz.iDaylightOffset = 60;
  TimezoneInformation back;
  testcm::InTask([&] {
    ASSERT_EQ(SysTimeRtcSetTimezone(&tz), ERR_OK);
    ASSERT_EQ(SysTimeRtcGetTimezone(&back), ERR_OK);
  });
  // The string constructor reads up to the first zero, so a match with exactly 32 letters shows
  // that the copy was terminated after the 32nd.
  EXPECT_EQ(std::string(back.szStandardName), std::string(32, 'x'));
  EXPECT_EQ(std::string(back.szDaylightName), std::string(32, 'x'));
  EXPECT_EQ(back.iBias, -300);
  EXPECT_EQ(back.ulStandardStart, tz.ulStandardStart);
}

TEST_F(SysTimeRtcTest, HighResolutionTimeWrittenBackLeavesTheClockWhereItWas) {
  Start();
  SetCet();
  const RTS_UI32 s = TestUtc(2026, 7, 1, 12, 0, 0);
  // SysTimeRtcSet takes local time, so two hours are added to put the clock at noon UTC.
  testcm::InTask([&] { ASSERT_EQ(SysTimeRtcSet(s + 7200), ERR_OK); });
  // The chip counts whole seconds. The extra 250 ms can be found again only in the running clock,
  // while the chip is expected to stay at 12:00:00.
  RTS_SYSTIME t = NowMs() + 250;
  RTS_RESULT r = ERR_FAILED;
  testcm::InTask([&] { r = SysTimeRtcHighResSet(&t); });
  EXPECT_EQ(r, ERR_OK);
  EXPECT_EQ(NowMs(), t);
  EXPECT_EQ(m_rtc->date(), (CmosDate{26, 7, 1, 12, 0, 0, 4}));
  EXPECT_EQ(Now(), s + 7200);
}

TEST_F(SysTimeRtcTest, ConversionsBetweenSecondsMillisecondsAndDates) {
  auto date = [](RTS_SYSTIME ms) {
    RTS_SYSTIMEDATE d;
    // Filled with a pattern, so a field that the conversion leaves unwritten cannot pass for a
    // zero or a valid number.
    memset(&d, 0xEE, sizeof(d));
    RTS_RESULT r = ERR_FAILED;
    testcm::InTask([&] { r = SysTimeRtcConvertHighResToDate(&ms, &d); });
    EXPECT_EQ(r, ERR_OK);
    return d;
  };
  RTS_SYSTIMEDATE d = date(1500);
  EXPECT_EQ(d.wYear, 1970);
  EXPECT_EQ(d.wMonth, 1);
  EXPECT_EQ(d.wDay, 1);
  EXPECT_EQ(d.wSecond, 1);
  EXPECT_EQ(d.wMilliseconds, 500);
  // Weekdays in this record count from Sunday as 0, unlike the chip's register, where a Thursday
  // is 5.
  EXPECT_EQ(d.wDayOfWeek, 4);  // a Thursday
  EXPECT_EQ(d.wYday, 1);
  // 2024 is a leap year, so its last day is number 366, as the days of the year count from 1. The
  // 999 ms must not round the second up.
  d = date(static_cast<RTS_SYSTIME>(TestUtc(2024, 12, 31, 23, 59, 58)) * 1000 + 999);
  EXPECT_EQ(d.wYday, 366);
  EXPECT_EQ(d.wDayOfWeek, 2);
  EXPECT_EQ(d.wMilliseconds, 999);

  struct Case {
    RTS_UI16 year, month, day, hour, minute, second;
    RTS_RESULT result;
    RTS_UI32 expect;
  };
  // 06:28:15 on 7 February 2106 is second 0xFFFFFFFF, the value that also marks a failed
  // conversion, so the last date accepted is one second earlier. Month 13 and second 60 carry over
  // into the next field.
  const Case cases[] = {
      {2026, 7, 1, 12, 0, 0, ERR_OK, TestUtc(2026, 7, 1, 12, 0, 0)},
      {1970, 1, 1, 0, 0, 0, ERR_OK, 0},
      {2026, 13, 1, 0, 0, 0, ERR_OK, TestUtc(2027, 1, 1, 0, 0, 0)},  // normalised
      {2026, 2, 28, 23, 59, 60, ERR_OK, TestUtc(2026, 3, 1, 0, 0, 0)},
      {2106, 2, 7, 6, 28, 14, ERR_OK, 0xFFFFFFFEu},
      {2106, 2, 7, 6, 28, 15, ERR_PARAMETER, 0xFFFFFFFFu},
      {1969, 12, 31, 23, 59, 59, ERR_PARAMETER, 0xFFFFFFFFu},
  };
  for (const Case& c : cases) {
    RTS_SYSTIMEDATE in = {c.year, c.month, c.day, c.hour, c.minute, c.second, 123, 0, 0};
    // Both outputs start at 1 because the 1970 case expects 0; an output left unwritten would
    // otherwise pass there.
    RTS_UI32 u = 1;
    RTS_SYSTIME ms = 1;
    RTS_RESULT r1 = ERR_FAILED, r2 = ERR_FAILED;
    testcm::InTask([&] {
      r1 = SysTimeRtcConvertDateToUtc(&in, &u);
      r2 = SysTimeRtcConvertDateToHighRes(&in, &ms);
    });
    EXPECT_EQ(r1, c.result) << c.year << "-" << c.month << "-" << c.day;
    EXPECT_EQ(r2, c.result);
    EXPECT_EQ(u, c.expect);
    if (c.result == ERR_OK) {
      EXPECT_EQ(ms, static_cast<RTS_SYSTIME>(c.expect) * 1000);  // no milliseconds
    }
  }
}

TEST_F(SysTimeRtcTest, ControlReportsTheBattery) {
  struct Case {
    bool battery;
    RTS_I32 command;
    RTS_RESULT result;
    RTS_I32 value;
  };
  // Command 0 reports the battery, command 1 answers 1 even with a bad battery, and an unknown
  // command leaves the caller's value alone, seen by the -7 it started with.
  const Case cases[] = {
      {true, 0, ERR_OK, 1},
      {false, 0, ERR_OK, 0},
      {false, 1, ERR_OK, 1},
      {true, 2, ERR_NOTIMPLEMENTED, -7},
  };
  for (const Case& c : cases) {
    m_rtc->setBatteryGood(c.battery);
    RTS_I32 v = -7;
    RTS_RESULT r = ERR_FAILED;
    testcm::InTask([&] { r = SysTimeRtcControl(c.command, &v); });
    EXPECT_EQ(r, c.result) << c.command;
    EXPECT_EQ(v, c.value) << c.command;
  }
}

TEST_F(SysTimeRtcTest, NullPointersAreRefused) {
  // Where a call takes two pointers the other one is valid, so the refusal can be traced to the
  // null argument alone.
  testcm::InTask([] {
    RTS_SYSTIMEDATE d{};
    RTS_SYSTIME t = 0;
    RTS_UI32 u = 0;
    EXPECT_EQ(SysTimeRtcHighResGet(nullptr), ERR_PARAMETER);
    EXPECT_EQ(SysTimeRtcHighResSet(nullptr), ERR_PARAMETER);
    EXPECT_EQ(SysTimeRtcGetTimezone(nullptr), ERR_PARAMETER);
    EXPECT_EQ(SysTimeRtcSetTimezone(nullptr), ERR_PARAMETER);
    EXPECT_EQ(SysTimeRtcConvertUtcToLocal(0, nullptr), ERR_PARAMETER);
    EXPECT_EQ(SysTimeRtcConvertLocalToUtc(0, nullptr), ERR_PARAMETER);
    EXPECT_EQ(SysTimeRtcConvertUtcToDate(0, nullptr), ERR_PARAMETER);
    EXPECT_EQ(SysTimeRtcConvertDateToUtc(nullptr, &u), ERR_PARAMETER);
    EXPECT_EQ(SysTimeRtcConvertDateToUtc(&d, nullptr), ERR_PARAMETER);
    EXPECT_EQ(SysTimeRtcConvertDateToHighRes(nullptr, &t), ERR_PARAMETER);
    EXPECT_EQ(SysTimeRtcConvertHighResToDate(&t, nullptr), ERR_PARAMETER);
    EXPECT_EQ(SysTimeRtcConvertHighResToDate(nullptr, &d), ERR_PARAMETER);
    EXPECT_EQ(SysTimeRtcControl(0, nullptr), ERR_PARAMETER);
    EXPECT_EQ(SysTimeRtcGet(nullptr), SysTimeRtcGet(nullptr));  // the result word may be null
  });
}

// The initialising task waits for the end of the chip's update cycle.
struct Reader {
  // Polled by the test's task while the reader's task runs.
  volatile bool done = false;
  uint64_t doneTick = 0;
  RTS_UI32 value = 0;
};
Reader s_reader;

int ReaderTask(...) {
  s_reader.value = SysTimeRtcGet(nullptr);
  s_reader.doneTick = tick64Get();
  // Written last, after the value and the tick that the test reads once it sees this flag.
  s_reader.done = true;
  return 0;
}

TEST_F(SysTimeRtcTest, InitialisationWaitsForTheEndOfAnUpdateCycle) {
  ASSERT_EQ(sysClkRateSet(5000), 0);  // 200 us ticks
  m_rtc->setDate({26, 7, 1, 12, 0, 0, 4});
  s_reader = Reader{};
  testcm::InTask([&] {
    // 5000 ticks are one second at this rate, which brings the chip to its next update.
    host::vclockAdvance(5000);  // the update ran on this tick
    ASSERT_TRUE(m_rtc->updateInProgress());
    const uint64_t updateTick = tick64Get();
    ASSERT_NE(taskSpawn("tRtcRead", 150, 0, 64 * 1024, reinterpret_cast<FUNCPTR>(&ReaderTask)), TASK_ID_ERROR);
    // One tick at a time, so the tick at which the reader finishes is known exactly. The limit of
    // 20 makes a reader that never returns a failure instead of a hang.
    for (int i = 0; i < 20 && !s_reader.done; i++) host::vclockAdvance(1);
    ASSERT_TRUE(s_reader.done);
    // The update-in-progress bit stays set for 1984 us: ten ticks.
    EXPECT_EQ(s_reader.doneTick, updateTick + 10);
  });
  // The value is the second after the update, not the 12:00:00 the chip was set to.
  EXPECT_EQ(s_reader.value, TestUtc(2026, 7, 1, 12, 0, 1));
}

TEST_F(SysTimeRtcTest, IecWrappersAndTheComponentsObject) {
  std::vector<std::string> names;
  for (const testcm::Offer& o : testcm::Exports(CMPID_SysTimeRtc)) names.push_back(o.name);
  const std::vector<std::string> expect = {
      "systimertcconvertdatetohighres", "systimertcconverthighrestodate", "systimertchighresset",
      "systimertchighresget", "systimertccontrol", "systimertcconvertdatetoutc", "systimertcconvertutctodate",
      "systimertcconvertlocaltoutc", "systimertcconvertutctolocal", "systimertcsettimezone",
      "systimertcgettimezone", "systimertcset", "systimertcget"};
  // Comparing whole vectors checks the order of the exports as well as their names.
  EXPECT_EQ(names, expect);

  m_rtc->setDate({26, 7, 1, 12, 0, 0, 4});
  auto get = reinterpret_cast<void (*)(systimertcget_struct*)>(testcm::Export(CMPID_SysTimeRtc, "systimertcget"));
  auto toDate = reinterpret_cast<void (*)(systimertcconverthighrestodate_struct*)>(
      testcm::Export(CMPID_SysTimeRtc, "systimertcconverthighrestodate"));
  ASSERT_NE(get, nullptr);
  ASSERT_NE(toDate, nullptr);
  static RTS_RESULT s_r;  // statics lie low, as IEC data does
  static RTS_SYSTIME s_ms;
  static RTS_SYSTIMEDATE s_date;
  testcm::InTask([&] {
    systimertcget_struct g{};
    ASSERT_TRUE(g.pResult.set(&s_r));
    get(&g);
    EXPECT_EQ(g.SysTimeRtcGet, TestUtc(2026, 7, 1, 12, 0, 0));
    // 61001 ms is one minute, one second and one millisecond, so each of the three fields is
    // expected to be 1.
    s_ms = 61001;
    systimertcconverthighrestodate_struct c{};
    ASSERT_TRUE(c.pTime.set(&s_ms));
    ASSERT_TRUE(c.pDate.set(&s_date));
    // A value other than ERR_OK is put in first, so that the wrapper has to write its result.
    c.SysTimeRtcConvertHighResToDate = 99;
    toDate(&c);
    EXPECT_EQ(c.SysTimeRtcConvertHighResToDate, ERR_OK);
  });
  EXPECT_EQ(s_r, ERR_OK);
  EXPECT_EQ(s_date.wMinute, 1);
  EXPECT_EQ(s_date.wSecond, 1);
  EXPECT_EQ(s_date.wMilliseconds, 1);

  ISysTimeRtc* a = testcm::Get<ISysTimeRtc>(CLASSID_CSysTimeRtc, ITFID_ISysTimeRtc);
  ISysTimeRtc* b = testcm::Get<ISysTimeRtc>(CLASSID_CSysTimeRtc, ITFID_IBase);
  ASSERT_NE(a, nullptr);
  // Asking by either interface id leads to the same object; each of the two references is released
  // at the end.
  EXPECT_EQ(a, b);
  RTS_RESULT r = ERR_OK;
  EXPECT_EQ(a->QueryInterface(a, CLASSID_CSysTimeRtc, &r), nullptr);  // the class id is no interface id
  EXPECT_EQ(r, ERR_NOTIMPLEMENTED);
  TimezoneInformation tz;
  EXPECT_EQ(a->ISysTimeRtcGetTimezone(&tz), ERR_OK);
  a->Release(a);
  b->Release(b);
}

}  // namespace
