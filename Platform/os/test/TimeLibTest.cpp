// The layer's calendar clock on the virtual clock: it counts ticks at
// their rate, across rate changes, from the last set; the conversions
// know no time zone.
#include "timeLib.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <vector>

#include "kernelHost.h"
#include "sysLib.h"
#include "tscLib.h"

namespace {

time_t Utc(int y, int mo, int d, int h, int mi, int s) {
  struct tm t = {};
  t.tm_year = y - 1900;
  t.tm_mon = mo - 1;
  t.tm_mday = d;
  t.tm_hour = h;
  t.tm_min = mi;
  t.tm_sec = s;
  return vx::mktime(&t);
}

uint64_t NowNs() {
  struct timespec ts = {};
  EXPECT_EQ(0, vx::clock_gettime(CLOCK_REALTIME, &ts));
  return static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec);
}

}  // namespace

TEST(TimeLib, CalendarCountsTicksFromTheLastSetAcrossRateChanges) {
  host::runInTaskFn([] {
    ASSERT_EQ(OK, sysClkRateSet(4000));
    const struct timespec set = {Utc(2030, 1, 1, 0, 0, 0), 0};
    ASSERT_EQ(0, vx::clock_settime(CLOCK_REALTIME, &set));
    const uint64_t ull0 = static_cast<uint64_t>(set.tv_sec) * 1000000000u;
    EXPECT_EQ(ull0, NowNs());
    host::vclockAdvance(4000);
    EXPECT_EQ(ull0 + 1000000000u, NowNs());
    long long tsc0 = 0, tsc1 = 0;
    pentiumTscGet64(&tsc0);
    ASSERT_EQ(OK, sysClkRateSet(60));
    host::vclockAdvance(120);
    EXPECT_EQ(ull0 + 3000000000u, NowNs());
    pentiumTscGet64(&tsc1);
    // The counter counts the new ticks at the new period, not the old one.
    EXPECT_NEAR(static_cast<double>(tsc1 - tsc0), 120.0 * sysTimestampFreq() / 60, sysTimestampFreq() / 60.0);
    ASSERT_EQ(OK, sysClkRateSet(4000));
    host::vclockAdvance(2000);
    EXPECT_EQ(ull0 + 3500000000u, NowNs());
    EXPECT_EQ(set.tv_sec + 3, vx::time(nullptr));
  });
}

TEST(TimeLib, SetRefusesOtherClocksAndBadValues) {
  const struct timespec ok = {5, 0};
  const struct timespec badNs = {5, 1000000000};
  const struct timespec negative = {-1, 0};
  errno = 0;
  EXPECT_EQ(-1, vx::clock_settime(CLOCK_MONOTONIC, &ok));
  EXPECT_EQ(EINVAL, errno);
  EXPECT_EQ(-1, vx::clock_settime(CLOCK_REALTIME, &badNs));
  EXPECT_EQ(-1, vx::clock_settime(CLOCK_REALTIME, &negative));
  EXPECT_EQ(-1, vx::clock_settime(CLOCK_REALTIME, nullptr));
  EXPECT_EQ(-1, vx::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, nullptr));
}

TEST(TimeLib, ConversionsWithoutZone) {
  const time_t t = Utc(1999, 12, 31, 23, 59, 59);
  EXPECT_EQ(946684799, t);
  struct tm g = {}, l = {};
  ASSERT_NE(nullptr, vx::gmtime_r(&t, &g));
  ASSERT_NE(nullptr, vx::localtime_r(&t, &l));
  EXPECT_EQ(5, g.tm_wday) << "a Friday";
  EXPECT_EQ(g.tm_hour, l.tm_hour);
  EXPECT_EQ(0, l.tm_isdst);
  struct tm dst = g;
  dst.tm_isdst = 1;
  EXPECT_EQ(t - 3600, vx::mktime(&dst)) << "the zone has no daylight-saving time";
  struct tm unknown = g;
  unknown.tm_isdst = -1;
  EXPECT_EQ(t, vx::mktime(&unknown));
  struct tm before = {};
  before.tm_year = 69;
  before.tm_mday = 1;
  EXPECT_EQ(-1, vx::mktime(&before));
  struct tm overflow = {};
  overflow.tm_year = 70;
  overflow.tm_mon = 13;  // normalised into the next year
  overflow.tm_mday = 1;
  EXPECT_EQ(Utc(1971, 2, 1, 0, 0, 0), vx::mktime(&overflow));
  EXPECT_EQ(1, overflow.tm_mon);
}
