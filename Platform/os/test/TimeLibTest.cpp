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
#include "envLib.h"
#include "timeLibInternal.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace {

// Checks the calendar clock, the conversions between time_t and struct tm, the zone parser and the
// variable store of the vx namespace against known instants. Fields and Utc build the input, NowNs
// reads the clock back, and host::vclockAdvance moves time by ticks, so the expected values are
// exact and independent of host time. SetTz stores TZ and then has it parsed; the tests read the
// outcome from vx::timezone, vx::tzname and the table vx::statism. Tick rate, zone, variables and
// the localtime function behind mktime outlive a test, so a test sets what it relies on.
struct tm Fields(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int isdst = 0) {
  struct tm t = {};
  t.tm_year = y - 1900;
  t.tm_mon = mo - 1;
  t.tm_mday = d;
  t.tm_hour = h;
  t.tm_min = mi;
  t.tm_sec = s;
  t.tm_isdst = isdst;
  return t;
}

// Goes through the tested mktime with flag 0, so the result is UTC only while no localtime
// function is installed for mktime.
time_t Utc(int y, int mo, int d, int h, int mi, int s) {
  struct tm t = Fields(y, mo, d, h, mi, s);
  return vx::mktime(&t);
}

// Whole nanoseconds in 64 bits let the tests compare for equality: a date in 2030 gives about
// 1.9e18, below the limit of about 1.8e19.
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
    // 120 ticks at 60 per second add two seconds to the one already counted. Dividing the whole
    // count of 4120 ticks by the new rate would give more than 68 seconds instead.
    host::vclockAdvance(120);
    EXPECT_EQ(ull0 + 3000000000u, NowNs());
    pentiumTscGet64(&tsc1);
    // The counter counts the new ticks at the new period, not the old one.
    EXPECT_NEAR(static_cast<double>(tsc1 - tsc0), 120.0 * sysTimestampFreq() / 60, sysTimestampFreq() / 60.0);
    ASSERT_EQ(OK, sysClkRateSet(4000));
    // Half a second more makes 3.5, of which time() reports the 3 whole seconds.
    host::vclockAdvance(2000);
    EXPECT_EQ(ull0 + 3500000000u, NowNs());
    EXPECT_EQ(set.tv_sec + 3, vx::time(nullptr));
  });
}

TEST(TimeLib, SetRefusesOtherClocksAndBadValues) {
  const struct timespec ok = {5, 0};
  // One past the largest valid nanosecond count, 999999999.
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
  // One second before 2000-01-01 00:00:00 UTC, which is 946684800.
  EXPECT_EQ(946684799, t);
  struct tm g = {}, l = {};
  ASSERT_NE(nullptr, vx::gmtime_r(&t, &g));
  ASSERT_NE(nullptr, vx::localtime_r(&t, &l));
  EXPECT_EQ(5, g.tm_wday) << "a Friday";
  EXPECT_EQ(g.tm_hour, l.tm_hour);
  EXPECT_EQ(0, l.tm_isdst);
  // Flag 1 says the wall time is already an hour ahead, so the same fields name an instant 3600
  // seconds earlier.
  struct tm dst = g;
  dst.tm_isdst = 1;
  EXPECT_EQ(t - 3600, vx::mktime(&dst)) << "the zone has no daylight-saving time";
  struct tm unknown = g;
  unknown.tm_isdst = -1;
  EXPECT_EQ(t, vx::mktime(&unknown));
  // Month index 0 and day 1 of 1969 form a valid date, but one before second 0, which the result
  // cannot express.
  struct tm before = {};
  before.tm_year = 69;
  before.tm_mday = 1;
  EXPECT_EQ(vx::kTimeError, vx::mktime(&before));
  struct tm overflow = {};
  overflow.tm_year = 70;
  overflow.tm_mon = 13;  // normalised into the next year
  overflow.tm_mday = 1;
  // Month indexes count from 0, so 13 is 12 + 1: February 1971. The caller's structure is
  // normalised as well, hence tm_mon 1 afterwards.
  EXPECT_EQ(Utc(1971, 2, 1, 0, 0, 0), vx::mktime(&overflow));
  EXPECT_EQ(1, overflow.tm_mon);
}

namespace {

// The string dies with this function, so it relies on putenv copying it. The variable has to be
// stored before tzset, which reads it. A failed ASSERT leaves only this helper, not the calling
// test.
void SetTz(const char* psz) {
  std::string s = std::string("TZ=") + psz;
  ASSERT_EQ(0, vx::putenv(s.data()));
  vx::tzset();
}

}  // namespace

TEST(TimeLib, MkgmtimeNormalisesAndCountsUnsignedSeconds) {
  struct Row {
    struct tm in;
    time_t result;
    int year, mon, mday, hour, min, sec, wday, yday;
  };
  // Fields carry over in both directions: day 0 of March 2000 is 29 February, and -25 hours from
  // 2010-01-01 is 23:00 on 30 December. The upper bound lies between the two rows of 2106:
  // 4294967294 is still a result, one second more is refused. A refused row has its fields
  // normalised all the same.
  const Row rows[] = {
      {Fields(1970, 1, 1), 0, 1970, 1, 1, 0, 0, 0, 4, 0},
      {Fields(2000, 3, 0), 951782400, 2000, 2, 29, 0, 0, 0, 2, 59},
      {Fields(2000, 2, 30), 951868800, 2000, 3, 1, 0, 0, 0, 3, 60},
      {Fields(2005, 13, 1), 1136073600, 2006, 1, 1, 0, 0, 0, 0, 0},
      {Fields(2106, 2, 7, 6, 28, 14), 4294967294, 2106, 2, 7, 6, 28, 14, 0, 37},
      {Fields(2106, 2, 7, 6, 28, 15), vx::kTimeError, 2106, 2, 7, 6, 28, 15, 0, 37},
      {Fields(1969, 12, 31, 23, 59, 60), 0, 1970, 1, 1, 0, 0, 0, 4, 0},
      {Fields(1969, 7, 32), vx::kTimeError, 1969, 8, 1, 0, 0, 0, 5, 212},
      {Fields(2010, 1, 1, 0, 0, -1), 1262303999, 2009, 12, 31, 23, 59, 59, 4, 364},
      {Fields(2010, 1, 1, -25), 1262214000, 2009, 12, 30, 23, 0, 0, 3, 363},
  };
  for (const Row& r : rows) {
    struct tm t = r.in;
    // A flag set beforehand shows that mkgmtime ignores it, with no hour taken off, and hands back
    // 0.
    t.tm_isdst = 1;
    EXPECT_EQ(r.result, vx::mkgmtime(&t)) << r.year << "-" << r.mon << "-" << r.mday;
    EXPECT_EQ(r.year - 1900, t.tm_year);
    EXPECT_EQ(r.mon - 1, t.tm_mon);
    EXPECT_EQ(r.mday, t.tm_mday);
    EXPECT_EQ(r.hour, t.tm_hour);
    EXPECT_EQ(r.min, t.tm_min);
    EXPECT_EQ(r.sec, t.tm_sec);
    EXPECT_EQ(r.wday, t.tm_wday);
    EXPECT_EQ(r.yday, t.tm_yday);
    EXPECT_EQ(0, t.tm_isdst);
  }
  // A day count near the field's limit takes a bounded number of steps
  // and still lands on the right date.
  struct tm far = Fields(1970, 1, 1);
  // Some 5.9 million years before 1970: the result is an error, yet the fields must still form a
  // date.
  far.tm_mday = INT32_MIN;
  EXPECT_EQ(vx::kTimeError, vx::mkgmtime(&far));
  EXPECT_GE(far.tm_mday, 1);
  EXPECT_LE(far.tm_mday, 31);
  struct tm back = Fields(1970, 1, 1);
  back.tm_mday = 1 + 24854;  // 2038-01-20
  // The product is 2147385600, which still fits a 32-bit int.
  EXPECT_EQ(24854 * 86400, vx::mkgmtime(&back));
  EXPECT_EQ(138, back.tm_year);
  EXPECT_EQ(vx::kTimeError, vx::mkgmtime(nullptr));
}

namespace {

// A zone for mktime: one hour east of UTC, two from the last Sunday of
// March 01:00 UTC to the last Sunday of October 01:00 UTC (2010 only).
struct tm* CetLocaltime(const time_t* pt, struct tm* ptm) {
  // The first second of summer time belongs to it and the last bound does not: at 1288486800
  // winter time holds again.
  const bool bSummer = *pt >= 1269738000 && *pt < 1288486800;
  // Shifting the instant by the zone's offset and splitting it as UTC yields the local wall time.
  const time_t l = *pt + (bSummer ? 7200 : 3600);
  if (vx::gmtime_r(&l, ptm) == nullptr) return nullptr;
  ptm->tm_isdst = bSummer ? 1 : 0;
  return ptm;
}

// Stands for a localtime that cannot convert, whatever the instant.
struct tm* FailingLocaltime(const time_t*, struct tm*) { return nullptr; }

}  // namespace

TEST(TimeLib, MktimeFindsTheLocalTimeAndHonoursTheCallersFlag) {
  // In UTC: -1 as mkgmtime and the flag comes back 0; 1 an hour earlier.
  struct tm unknown = Fields(2010, 1, 15, 12, 0, 0, -1);
  EXPECT_EQ(1263556800, vx::mktime(&unknown));
  EXPECT_EQ(0, unknown.tm_isdst);
  struct tm flagged = Fields(2010, 1, 15, 12, 0, 0, 1);
  EXPECT_EQ(1263556800 - 3600, vx::mktime(&flagged));
  EXPECT_EQ(1, flagged.tm_isdst);

  // From here mktime finds the local time through this function. It stays installed until
  // replaced, so the test has to take it out again at its end.
  timeLibSetMktimeLocaltime(CetLocaltime);
  struct Row {
    struct tm in;
    time_t result;
    int isdstAfter;
  };
  // A flag that disagrees with the season is taken at its word: 13:00 in January with flag 1 is
  // read as two hours ahead of UTC, so 11:00 UTC. On 28 March the clock jumps from 02:00 to 03:00,
  // so 02:30 names no instant and the flag stays as given.
  const Row rows[] = {
      {Fields(2010, 1, 15, 13, 0, 0, -1), 1263556800, 0},      // winter: 12:00 UTC
      {Fields(2010, 1, 15, 13, 0, 0, 0), 1263556800, 0},       //
      {Fields(2010, 1, 15, 13, 0, 0, 1), 1263556800 - 3600, 1},  // winter, flag 1: an hour earlier
      {Fields(2010, 7, 1, 14, 0, 0, -1), 1277985600, 1},       // summer: 12:00 UTC
      {Fields(2010, 7, 1, 14, 0, 0, 0), 1277985600 + 3600, 0},   // summer, flag 0: an hour later
      {Fields(2010, 3, 28, 2, 30, 0, -1), vx::kTimeError, -1},  // skipped by the spring change
      {Fields(2010, 3, 28, 2, 30, 0, 1), vx::kTimeError, 1},
  };
  for (const Row& r : rows) {
    struct tm t = r.in;
    EXPECT_EQ(r.result, vx::mktime(&t)) << r.in.tm_mon << "/" << r.in.tm_mday << " " << r.in.tm_isdst;
    EXPECT_EQ(r.isdstAfter, t.tm_isdst);
    EXPECT_EQ(r.in.tm_hour, t.tm_hour) << "the wall time the caller gave";
  }
  timeLibSetMktimeLocaltime(FailingLocaltime);
  // The date itself is convertible, so the error can come only from the localtime function.
  struct tm t = Fields(2010, 1, 15, 12, 0, 0, 1);
  EXPECT_EQ(vx::kTimeError, vx::mktime(&t));
  EXPECT_EQ(1, t.tm_isdst);
  // Back to UTC; otherwise Utc and later tests in this process would keep using the failing
  // function.
  timeLibSetMktimeLocaltime(nullptr);
  // 00:30 with flag 1 is 1800 - 3600 = -1800 seconds, below the first representable one.
  struct tm early = Fields(1970, 1, 1, 0, 30, 0, 1);
  EXPECT_EQ(vx::kTimeError, vx::mktime(&early)) << "an hour before the first second";
}

TEST(TimeLib, TzsetAppliesTheZoneRulesOrFallsBackToUtc) {
  ASSERT_EQ(0, vx::putenv(const_cast<char*>("TZ=")));
  vx::tzset();
  EXPECT_EQ(0, vx::timezone);
  EXPECT_EQ(0, vx::daylight);
  EXPECT_EQ(0, vx::real_timezone_is_set);

  SetTz("CET-1CEST,M3.5.0,M10.5.0/3");
  // The offset in TZ counts hours west of UTC, so -1 is one hour east, and timezone takes the same
  // sign in seconds.
  EXPECT_EQ(-3600, vx::timezone);
  EXPECT_EQ(1, vx::daylight);
  EXPECT_EQ(1, vx::real_timezone_is_set);
  EXPECT_STREQ("CET", vx::tzname[0]);
  EXPECT_STREQ("CEST", vx::tzname[1]);
  // Two changes a year for 136 years from 1970. The 9 characters are both names with their
  // terminators, 4 + 5.
  ASSERT_EQ(272, vx::statism.timecnt);
  EXPECT_EQ(2, vx::statism.typecnt);
  EXPECT_EQ(9, vx::statism.charcnt);
  // With two entries a year, 2010 starts at index 80; the entry after it is the second change of
  // that year.
  const int k2010 = 2 * (2010 - 1970);
  EXPECT_EQ(1269738000u, vx::statism.ats[k2010]);
  EXPECT_EQ(1, vx::statism.types[k2010]);
  EXPECT_EQ(1288486800u, vx::statism.ats[k2010 + 1]);
  EXPECT_EQ(0, vx::statism.types[k2010 + 1]);

  SetTz("EST5EDT");
  EXPECT_EQ(18000, vx::timezone);
  EXPECT_STREQ("EDT", vx::tzname[1]);
  // Without rules in the string, the changes fall on the first Sunday of April and the last Sunday
  // of October at 02:00 wall time: 07:00 UTC in spring at five hours behind, 06:00 UTC in autumn
  // at four.
  EXPECT_EQ(1270364400u, vx::statism.ats[k2010]);
  EXPECT_EQ(1288504800u, vx::statism.ats[k2010 + 1]);

  SetTz("JST-9");
  EXPECT_EQ(-32400, vx::timezone);
  EXPECT_EQ(0, vx::daylight);
  // A zone with one name has one type and no changes at all.
  EXPECT_EQ(1, vx::statism.typecnt);
  EXPECT_EQ(0, vx::statism.timecnt);
  EXPECT_STREQ("JST", vx::tzname[0]);

  // J60 is 1 March in every year; 300 counts 29 February.
  SetTz("XXX3XXX,J60,300");
  ASSERT_EQ(1, vx::real_timezone_is_set);
  for (int year : {2010, 2012}) {
    // Index 80 for 2010, a common year, and 84 for 2012, a leap year: both have to give the same
    // date.
    time_t t = static_cast<time_t>(vx::statism.ats[2 * (year - 1970)]);
    struct tm g = {};
    vx::gmtime_r(&t, &g);
    EXPECT_EQ(2, g.tm_mon) << year;
    EXPECT_EQ(1, g.tm_mday) << year;
    EXPECT_EQ(5, g.tm_hour) << "02:00 three hours behind UTC";
  }
  // Southern rules: the end comes first in the year.
  SetTz("AAA-10BBB,M10.1.0,M4.1.0/3");
  // Entries are in order of time, not start before end, so April's return to standard time (type
  // 0) precedes October's start of summer time (type 1).
  EXPECT_EQ(0, vx::statism.types[k2010]);
  EXPECT_EQ(1, vx::statism.types[k2010 + 1]);
  EXPECT_LT(vx::statism.ats[k2010], vx::statism.ats[k2010 + 1]);
}

TEST(TimeLib, TzsetRefusesBadZonesWithoutTouchingTheLastRules) {
  SetTz("CET-1CEST,M3.5.0,M10.5.0/3");
  ASSERT_EQ(1, vx::real_timezone_is_set);
  const vx::TzRuleTable good = vx::statism;
  const std::string longName(60, 'A');
  const std::string longText = "ABC1DEF," + std::string(300, '1');
  // Leading zeros keep a number in bounds: only the length refuses it.
  const std::string tooLong = "CET-" + std::string(252, '0') + "1";
  const std::string longZone = longName + "1";
  // Among the defects are a name of two letters, a missing offset, wrong separators, numbers just
  // out of range (month 13, week 6, weekday 7, J0, day 366, minute 60), trailing text and a start
  // rule without an end.
  const char* bad[] = {"AB5",
                       "EST",
                       "EST5EDT;M4.1.0;M10.5.0",
                       "EST168",
                       "EST5EDT4x",
                       "EST5EDT,M3.2.0,M13.1.0",
                       "EST5EDT,M3.6.0,M10.1.0",
                       "EST5EDT,M3.2.7,M10.1.0",
                       "EST5EDT,J0,J365",
                       "EST5EDT,366,100",
                       "EST5:60",
                       "EST5:59:61",
                       "EST99999999999999999999",
                       "EST5EDT,M3.2.0/168,M10.1.0",
                       "EST5EDT,M3.2.0,M10.1.0x",
                       "EST5EDT,M3.2.0",
                       "EST5ED",
                       longName.c_str(),
                       longZone.c_str(),
                       longText.c_str(),
                       tooLong.c_str()};
  for (const char* psz : bad) {
    // Setting a valid zone first makes the values nonzero, so the zeros below come from refusing
    // this string and not from the one before.
    SetTz("CET-1CEST,M3.5.0,M10.5.0/3");
    SetTz(psz);
    EXPECT_EQ(0, vx::timezone) << psz;
    EXPECT_EQ(0, vx::daylight) << psz;
    EXPECT_EQ(0, vx::real_timezone_is_set) << psz;
    // A refusal resets the offset and both flags but leaves the rule table byte for byte as the
    // last valid zone filled it.
    EXPECT_EQ(0, std::memcmp(&good, &vx::statism, sizeof good)) << psz;
  }
  // Names of 24 characters each fit the 50-character area; 25 do not.
  SetTz((std::string(24, 'A') + "1" + std::string(24, 'B')).c_str());
  // 24 + 1 + 24 + 1 = 50 characters with the terminators; the next call needs 51.
  EXPECT_EQ(1, vx::real_timezone_is_set);
  SetTz((std::string(25, 'A') + "1" + std::string(24, 'B')).c_str());
  EXPECT_EQ(0, vx::real_timezone_is_set);
  // These 205 characters read as CET-1, so zeros alone do no harm; tooLong above has 257.
  SetTz(("CET-" + std::string(200, '0') + "1").c_str());
  EXPECT_EQ(-3600, vx::timezone);
  // After a failure every call parses again; __tzset only without a zone.
  SetTz("EST");
  ASSERT_EQ(0, vx::real_timezone_is_set);
  // Stored without SetTz, whose tzset would parse at once and leave __tzset nothing to show.
  ASSERT_EQ(0, vx::putenv(const_cast<char*>("TZ=JST-9")));
  vx::__tzset();
  EXPECT_EQ(-32400, vx::timezone);
  ASSERT_EQ(0, vx::putenv(const_cast<char*>("TZ=EST5")));
  vx::__tzset();
  EXPECT_EQ(-32400, vx::timezone) << "a zone is set";
}

TEST(TimeLib, TheFirmwaresEnvironmentIsItsOwn) {
  EXPECT_EQ(nullptr, vx::getenv("PATH")) << "the host's variables are not seen";
  EXPECT_EQ(nullptr, vx::getenv("TALO4_ENV_NOT_SET"));
  char set[] = "TALO4_ENV_A=1";
  ASSERT_EQ(0, vx::putenv(set));
  // Index 12 is the value's digit, behind the 11 characters of the name and the equals sign.
  set[12] = '2';
  EXPECT_STREQ("1", vx::getenv("TALO4_ENV_A")) << "the string is copied";
  char* pOld = vx::getenv("TALO4_ENV_A");
  ASSERT_EQ(0, vx::putenv(const_cast<char*>("TALO4_ENV_A=")));
  EXPECT_STREQ("", vx::getenv("TALO4_ENV_A"));
  EXPECT_STREQ("1", pOld) << "a value given out stays readable";
  errno = 0;
  EXPECT_EQ(-1, vx::putenv(const_cast<char*>("NOEQUALS")));
  EXPECT_EQ(EINVAL, errno);
  EXPECT_EQ(-1, vx::putenv(const_cast<char*>("=value")));
  EXPECT_EQ(-1, vx::putenv(nullptr));
  // An address this low is refused by its value; reading from it would crash.
  EXPECT_EQ(-1, vx::putenv(reinterpret_cast<char*>(8)));
  EXPECT_EQ(nullptr, vx::getenv(reinterpret_cast<const char*>(8)));
  // The value alone has the maximum length, so the 12 characters of name and equals sign push the
  // whole string over it.
  std::string huge = "TALO4_ENV_B=" + std::string(vx::kEnvStringMax, 'x');
  EXPECT_EQ(-1, vx::putenv(huge.data()));
  EXPECT_EQ(nullptr, vx::getenv("TALO4_ENV_B"));
  int lSet = 0;
  // TALO4_ENV_A already takes a place, so fewer than kEnvCountMax new names can fit. The names are
  // not removed afterwards, so a later test in the process cannot count on adding one.
  for (unsigned i = 0; i < vx::kEnvCountMax + 4; ++i) {
    std::string s = "TALO4_ENV_N" + std::to_string(i) + "=v";
    if (vx::putenv(s.data()) == 0) ++lSet;
  }
  EXPECT_LT(lSet, static_cast<int>(vx::kEnvCountMax)) << "the count is bounded";
  EXPECT_EQ(0, vx::putenv(const_cast<char*>("TALO4_ENV_A=3"))) << "a set variable can still change";
}
