// The CMOS clock on ports 0x70/0x71: its own time from the host clock,
// counting on the layer's ticks; BCD and binary, 12 and 24 hours; the
// calendar's carries; halt, update-in-progress, flags and interrupt; the
// battery bit and the accesses it does not define.
#include "SimCmosRtc.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "Board.h"
#include "intLib.h"
#include "kernelHost.h"
#include "portIo.h"
#include "sysLib.h"

namespace {

using Date = SimCmosRtc::Date;

// The index goes out first because port 0x71 works on the register last selected through 0x70.
// cmosIsr uses the same two ports, so a selected index cannot be relied on across an interrupt.
uint8_t cmosRead(uint8_t index) {
  sysOutByte(0x70, index);
  return sysInByte(0x71);
}

void cmosWrite(uint8_t index, uint8_t value) {
  sysOutByte(0x70, index);
  sysOutByte(0x71, value);
}

// Each test gets a fresh board with the clock chip on it. Port accesses run inside
// host::runInTaskFn, while setDate, date and reg reach the chip directly and are also called
// outside a task.
class CmosRtc : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running side by side off each other's files. Tests
    // within one process share the name, so TearDown has to remove the files or the next test
    // would start from this one's battery state.
    m_nvram = ::testing::TempDir() + "cmos-nvram-" + std::to_string(getpid());
    m_board = Board::create(*boardVariant(0), m_nvram.c_str());
    ASSERT_NE(m_board, nullptr);
    m_rtc = m_board->chip<SimCmosRtc>("CMOS clock");
    ASSERT_NE(m_rtc, nullptr);
    m_rate = sysClkRateGet();
  }
  void TearDown() override {
    sysClkRateSet(m_rate);
    // A violation still held here fails the test, so a test that provokes some on purpose must
    // take them itself first. The board is null if its creation failed.
    if (m_board) {
      for (const std::string& v : m_board->takeViolations()) ADD_FAILURE() << v;
    }
    m_board.reset();
    std::remove(m_nvram.c_str());
    std::remove((m_nvram + ".cmos").c_str());
    std::remove((m_nvram + ".dataflash").c_str());
    std::remove((m_nvram + ".bios").c_str());
  }
  // Ticks of one second at the current rate.
  static uint64_t second() { return static_cast<uint64_t>(sysClkRateGet()); }

  std::string m_nvram;
  std::unique_ptr<Board> m_board;
  SimCmosRtc* m_rtc = nullptr;
  // TearDown runs even when SetUp gave up before reading the rate, and this default then gives
  // sysClkRateSet a usable value.
  int m_rate = 60;
};

// The chip's year has two digits and is taken as 2000 to 2099: year 26 becomes tm_year 126, which
// is 2026. Months go from 1-based to 0-based. timegm reads the fields as UTC, so the host's time
// zone has no effect. The day of the week is not used.
time_t toSeconds(const Date& d) {
  struct tm t = {};
  t.tm_year = d.year + 100;
  t.tm_mon = d.month - 1;
  t.tm_mday = d.day;
  t.tm_hour = d.hour;
  t.tm_min = d.minute;
  t.tm_sec = d.second;
  return timegm(&t);
}

TEST_F(CmosRtc, StartsFromTheHostClockInUtc) {
  const time_t now = ::time(nullptr);
  const Date d = m_rtc->date();
  // The board took its time a little before now was read, and both are whole seconds, so a small
  // difference is allowed.
  EXPECT_LE(std::labs(static_cast<long>(toSeconds(d) - now)), 2L);
  struct tm t;
  gmtime_r(&now, &t);
  // tm_wday counts from Sunday as 0, the chip from Sunday as 1: a Saturday is 6 there and 7 here.
  EXPECT_EQ(d.dayOfWeek, t.tm_wday + 1);
  EXPECT_EQ(m_rtc->reg(SimCmosRtc::kStatusB), SimCmosRtc::kB24Hour);  // BCD, 24 hours
}

TEST_F(CmosRtc, DateRegistersFollowTheDataMode) {
  struct Case {
    uint8_t statusB;
    int hour;
    uint8_t sec, min, hours, day, month, year;
  };
  // In 12-hour mode bit 7 of the hours marks PM. 23 o'clock is 11 PM: 0x11 | 0x80 = 0x91 in BCD,
  // 0x0B | 0x80 = 0x8B in binary.
  const Case cases[] = {
      {0x02, 23, 0x58, 0x59, 0x23, 0x31, 0x12, 0x26},  // BCD, 24 h
      {0x06, 23, 58, 59, 23, 31, 12, 26},              // binary, 24 h
      {0x00, 23, 0x58, 0x59, 0x91, 0x31, 0x12, 0x26},  // BCD, 12 h: 11 PM
      {0x04, 23, 58, 59, 0x8B, 31, 12, 26},            // binary, 12 h
      {0x00, 0, 0x58, 0x59, 0x12, 0x31, 0x12, 0x26},   // 12 h: midnight is 12 AM
      {0x00, 12, 0x58, 0x59, 0x92, 0x31, 0x12, 0x26},  // 12 h: noon is 12 PM
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "status B 0x" << std::hex << int(c.statusB) << " hour " << std::dec
                                    << c.hour);
    // The data mode is chosen before the date is set, so each case reads a date that was set in
    // its own mode.
    host::runInTaskFn([&] { cmosWrite(SimCmosRtc::kStatusB, c.statusB); });
    m_rtc->setDate({26, 12, 31, c.hour, 59, 58, 5});
    host::runInTaskFn([&] {
      EXPECT_EQ(cmosRead(SimCmosRtc::kSeconds), c.sec);
      EXPECT_EQ(cmosRead(SimCmosRtc::kMinutes), c.min);
      EXPECT_EQ(cmosRead(SimCmosRtc::kHours), c.hours);
      EXPECT_EQ(cmosRead(SimCmosRtc::kDayOfMonth), c.day);
      EXPECT_EQ(cmosRead(SimCmosRtc::kMonth), c.month);
      EXPECT_EQ(cmosRead(SimCmosRtc::kYear), c.year);
      // A single digit is the same in BCD and binary, so the day of the week needs no column in
      // the table.
      EXPECT_EQ(cmosRead(SimCmosRtc::kDayOfWeek), 5);
    });
    // The date comes back in 24-hour form whatever the mode: hours of 0x92 give 12 again.
    EXPECT_EQ(m_rtc->date().hour, c.hour);
  }
}

TEST_F(CmosRtc, OneSecondOfTicksMovesTheCalendarOn) {
  struct Case {
    const char* what;
    uint8_t statusB;
    Date from, to;
  };
  // Every case starts one second before a carry. The day of the week is simply counted on, from 7
  // back to 1.
  const Case cases[] = {
      {"minute", 0x02, {26, 3, 5, 10, 20, 59, 5}, {26, 3, 5, 10, 21, 0, 5}},
      {"end of century", 0x02, {99, 12, 31, 23, 59, 59, 6}, {0, 1, 1, 0, 0, 0, 7}},
      {"leap day", 0x02, {24, 2, 28, 23, 59, 59, 4}, {24, 2, 29, 0, 0, 0, 5}},
      {"no leap day", 0x06, {25, 2, 28, 23, 59, 59, 6}, {25, 3, 1, 0, 0, 0, 7}},
      {"after the leap day", 0x02, {24, 2, 29, 23, 59, 59, 5}, {24, 3, 1, 0, 0, 0, 6}},
      {"30-day month", 0x06, {26, 4, 30, 23, 59, 59, 5}, {26, 5, 1, 0, 0, 0, 6}},
      {"week wraps", 0x02, {26, 5, 2, 23, 59, 59, 7}, {26, 5, 3, 0, 0, 0, 1}},
      {"12 h: to noon", 0x00, {26, 5, 3, 11, 59, 59, 1}, {26, 5, 3, 12, 0, 0, 1}},
      {"12 h: to midnight", 0x04, {26, 5, 3, 23, 59, 59, 1}, {26, 5, 4, 0, 0, 0, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    m_rtc->setReg(SimCmosRtc::kStatusB, c.statusB);
    m_rtc->setDate(c.from);
    // The cases share one chip and its update counter, so only the difference counts.
    const uint64_t before = m_rtc->updates();
    // The second runs from setDate: one tick short of it the date still stands, and the next tick
    // makes exactly one update.
    host::runInTaskFn([&] { host::vclockAdvance(second() - 1); });
    EXPECT_EQ(m_rtc->date(), c.from);
    host::runInTaskFn([&] { host::vclockAdvance(1); });
    EXPECT_EQ(m_rtc->date(), c.to);
    EXPECT_EQ(m_rtc->updates(), before + 1);
  }
}

TEST_F(CmosRtc, SetBitHaltsUpdatesUntilCleared) {
  const Date start{26, 7, 1, 12, 0, 0, 4};
  m_rtc->setDate(start);
  host::runInTaskFn([&] {
    cmosWrite(SimCmosRtc::kStatusB, SimCmosRtc::kB24Hour | SimCmosRtc::kBSet);
    host::vclockAdvance(3 * second());
    // A halted chip never reports an update in progress.
    EXPECT_EQ(cmosRead(SimCmosRtc::kStatusA) & SimCmosRtc::kAUpdateInProgress, 0);
  });
  EXPECT_EQ(m_rtc->date(), start);
  host::runInTaskFn([&] {
    cmosWrite(SimCmosRtc::kStatusB, SimCmosRtc::kB24Hour);
    host::vclockAdvance(second());
  });
  // The three halted seconds are not made up for: the clock shows 1, not 4.
  EXPECT_EQ(m_rtc->date().second, 1);
}

TEST_F(CmosRtc, UpdateInProgressSurroundsTheUpdate) {
  // 200 us ticks: the 244 us before the update are seen too.
  ASSERT_EQ(sysClkRateSet(5000), 0);
  m_rtc->setDate({26, 7, 1, 12, 0, 0, 4});
  auto uip = [] { return (cmosRead(SimCmosRtc::kStatusA) & SimCmosRtc::kAUpdateInProgress) != 0; };
  host::runInTaskFn([&] {
    // At 200 us a tick this is 400 us before the update, still outside the 244 us window; the next
    // tick is 200 us before it, inside.
    host::vclockAdvance(4998);  // 999.6 ms
    EXPECT_FALSE(uip());
    host::vclockAdvance(1);  // 999.8 ms: the update is due
    EXPECT_TRUE(uip());
    EXPECT_EQ(cmosRead(SimCmosRtc::kSeconds), 0x00);
    host::vclockAdvance(1);  // the update ran
    EXPECT_TRUE(uip());
    // The new second can be read although the bit is still set; it drops between 1.8 and 2.0 ms
    // after the update.
    EXPECT_EQ(cmosRead(SimCmosRtc::kSeconds), 0x01);
    host::vclockAdvance(9);  // 1.8 ms after it
    EXPECT_TRUE(uip());
    host::vclockAdvance(1);  // 2.0 ms after it
    EXPECT_FALSE(uip());
  });
  // The status register keeps its other bits: divider and rate.
  EXPECT_EQ(m_rtc->reg(SimCmosRtc::kStatusA), 0x26);
}

struct IsrSeen {
  int calls = 0;
  uint8_t firstC = 0;
  // A start value that is not 0, so that a 0 afterwards proves the second read took place.
  uint8_t secondC = 0xEE;
};
IsrSeen s_isr;

// Reading status C clears its flags and releases the request, so the next update can interrupt
// again. Only the first run reads twice, to show that the first read left nothing behind.
void cmosIsr(_Vx_usr_arg_t) {
  uint8_t c = cmosRead(SimCmosRtc::kStatusC);
  if (s_isr.calls++ == 0) {
    s_isr.firstC = c;
    s_isr.secondC = cmosRead(SimCmosRtc::kStatusC);
  }
}

TEST_F(CmosRtc, UpdateInterruptOnIrq8WithFlagsClearedByReading) {
  s_isr = IsrSeen{};
  m_rtc->setDate({26, 7, 1, 12, 0, 0, 4});
  host::runInTaskFn([&] {
    VOIDFUNCPTR* vec = INUM_TO_IVEC(INT_NUM_IRQ0 + 8);
    ASSERT_EQ(intConnect(vec, reinterpret_cast<VOIDFUNCPTR>(&cmosIsr), 0), OK);
    ASSERT_EQ(sysIntEnablePIC(8), OK);
    // The first update goes from 12:00:00 to 12:00:01 and matches this alarm, so the alarm flag
    // joins the update flag although only the update interrupt is enabled.
    cmosWrite(SimCmosRtc::kSecondsAlarm, 0x01);
    cmosWrite(SimCmosRtc::kMinutesAlarm, 0xFF);  // don't care
    // Any value with both top bits set means don't care, 0xC0 as well as 0xFF.
    cmosWrite(SimCmosRtc::kHoursAlarm, 0xC0);
    cmosWrite(SimCmosRtc::kStatusB, SimCmosRtc::kB24Hour | SimCmosRtc::kBUpdateIrq);
    host::vclockAdvance(second());
    EXPECT_EQ(s_isr.calls, 1);
    host::vclockAdvance(second());
    EXPECT_EQ(s_isr.calls, 2);
    sysIntDisablePIC(8);
    intDisconnect(vec, reinterpret_cast<VOIDFUNCPTR>(&cmosIsr), 0);
    // Without the enable bit the flag is still set, with no interrupt.
    cmosWrite(SimCmosRtc::kStatusB, SimCmosRtc::kB24Hour);
    host::vclockAdvance(second());
    EXPECT_EQ(cmosRead(SimCmosRtc::kStatusC), SimCmosRtc::kCUpdate);
  });
  EXPECT_EQ(s_isr.firstC, SimCmosRtc::kCIrq | SimCmosRtc::kCUpdate | SimCmosRtc::kCAlarm);
  EXPECT_EQ(s_isr.secondC, 0);
  EXPECT_EQ(s_isr.calls, 2);
}

TEST_F(CmosRtc, BatteryBitAndRamKeepTheirValues) {
  host::runInTaskFn([&] {
    EXPECT_EQ(cmosRead(SimCmosRtc::kStatusD), SimCmosRtc::kDValidTime);
    m_rtc->setBatteryGood(false);
    EXPECT_EQ(cmosRead(SimCmosRtc::kStatusD), 0);
    // All bytes are written before the first is read back, and each value differs, so two indexes
    // sharing one cell would show. 0x0E is the first byte after the status registers.
    for (int i = 0x0E; i < 0x80; ++i) cmosWrite(static_cast<uint8_t>(i), static_cast<uint8_t>(i ^ 0x5A));
    for (int i = 0x0E; i < 0x80; ++i) EXPECT_EQ(cmosRead(static_cast<uint8_t>(i)), i ^ 0x5A) << i;
    // Bit 7 of the index masks the NMI; the register is the same.
    sysOutByte(0x70, 0x80 | 0x20);
    EXPECT_EQ(sysInByte(0x71), 0x20 ^ 0x5A);
  });
}

TEST_F(CmosRtc, AccessesTheChipDoesNotDefineAreRecorded) {
  host::runInTaskFn([&] {
    cmosWrite(SimCmosRtc::kStatusD, 0x80);
    cmosWrite(SimCmosRtc::kStatusC, 0x00);
    EXPECT_EQ(sysInByte(0x70), 0xFF);  // the index port is write-only
    EXPECT_EQ(sysInWord(0x70), 0xFFFF);
    sysOutWord(0x70, 0x0B00);
  });
  // The violations are expected in the order of the accesses above, one each. Taking them also
  // leaves none for TearDown to report.
  auto v = m_board->takeViolations();
  ASSERT_EQ(v.size(), 5u);
  EXPECT_NE(v[0].find("read-only status register 0x0d"), std::string::npos) << v[0];
  EXPECT_NE(v[1].find("read-only status register 0x0c"), std::string::npos) << v[1];
  EXPECT_NE(v[2].find("read of undefined register +0x0 (width 1)"), std::string::npos) << v[2];
  EXPECT_NE(v[3].find("(width 2)"), std::string::npos) << v[3];
  EXPECT_NE(v[4].find("write of 0xb00"), std::string::npos) << v[4];
}

}  // namespace

// The battery's state beside the NVRAM image: the date goes on with the
// host clock while no board holds the chip, status and RAM stay; an
// unreadable file starts from the host clock.
TEST_F(CmosRtc, BatteryStateSurvivesTheBoard) {
  const std::string kept = m_nvram + ".cmos";
  host::runInTaskFn([&] {
    // The set bit holds the clock still while the date is written field by field in BCD; clearing
    // it below starts the clock from the complete date.
    cmosWrite(SimCmosRtc::kStatusB, SimCmosRtc::kB24Hour | SimCmosRtc::kBSet);
    cmosWrite(SimCmosRtc::kYear, 0x30);
    cmosWrite(SimCmosRtc::kMonth, 0x01);
    cmosWrite(SimCmosRtc::kDayOfMonth, 0x01);
    cmosWrite(SimCmosRtc::kHours, 0x00);
    cmosWrite(SimCmosRtc::kMinutes, 0x00);
    cmosWrite(SimCmosRtc::kSeconds, 0x00);
    cmosWrite(SimCmosRtc::kStatusB, SimCmosRtc::kB24Hour);
    cmosWrite(0x40, 0x5A);
  });
  const time_t before = ::time(nullptr);
  // A killed process leaves the file as the last write left it.
  m_board.reset();
  m_board = Board::create(*boardVariant(0), m_nvram.c_str());
  ASSERT_NE(m_board, nullptr);
  m_rtc = m_board->chip<SimCmosRtc>("CMOS clock");
  const time_t after = ::time(nullptr);
  const Date d = m_rtc->date();
  EXPECT_EQ(30, d.year);
  EXPECT_EQ(1, d.month);
  EXPECT_EQ(1, d.day);
  EXPECT_EQ(0, d.hour);
  // The clock may have gone on by the time between the two host readings; the extra second covers
  // their rounding to whole seconds.
  EXPECT_LE(d.minute * 60 + d.second, after - before + 1);
  EXPECT_EQ(0x5A, m_rtc->reg(0x40));
  EXPECT_EQ(SimCmosRtc::kB24Hour, m_rtc->reg(SimCmosRtc::kStatusB));

  // The board has to let go of the file before it is overwritten, so that the next one finds the
  // garbage.
  m_board.reset();
  {
    FILE* f = std::fopen(kept.c_str(), "wb");
    ASSERT_NE(nullptr, f);
    std::fputs("garbage", f);
    std::fclose(f);
  }
  m_board = Board::create(*boardVariant(0), m_nvram.c_str());
  m_rtc = m_board->chip<SimCmosRtc>("CMOS clock");
  const time_t now = ::time(nullptr);
  struct tm t;
  gmtime_r(&now, &t);
  EXPECT_EQ(t.tm_year % 100, m_rtc->date().year) << "an unreadable file starts from the host clock";
  // The 0x5A stored earlier is gone too: nothing of the old state is carried over.
  EXPECT_EQ(0, m_rtc->reg(0x40));
}
