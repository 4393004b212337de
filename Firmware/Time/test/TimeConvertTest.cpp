// Time conversions between seconds, milliseconds, file-system dates and
// texts, with the time zone pinned.
#include "TimeConvert.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <unistd.h>

namespace {

// Monday 5 January 2009, 12:34:56.789 UTC.
constexpr unsigned long long kMs = 1231158896789ull;
// This is kMs without its last three digits, 1231158896789 / 1000 = 1231158896, so both constants
// name the same second and their texts differ only in the ".789".
constexpr unsigned int kSec = 1231158896u;
// Bit 42 marks a millisecond value as relative. 2^42 is 4398046511104, well above kMs, so the
// absolute dates used here do not reach the bit.
constexpr unsigned long long kRel = 1ull << 42;

// The language callback takes no argument, so the tests choose its answer through this variable;
// SetUp puts it back to 0.
int s_lLanguage = 0;
int Language() { return s_lLanguage; }

// The fixture pins what the conversions read from the whole process, namely the TZ variable, the
// language source and the trace switch, and puts it back so that the tests do not depend on their
// order.
class TimeConvert : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tz = getenv("TZ");
    m_hadTz = tz != nullptr;
    // The value is copied because the setenv inside Zone may invalidate the pointer from getenv.
    // m_hadTz keeps an unset variable apart from an empty one, so TearDown can restore either.
    if (m_hadTz) m_tz = tz;
    Zone("UTC");
    s_lLanguage = 0;
    CL_TimeConvert::SetLanguageSource(Language);
  }
  void TearDown() override {
    CL_TimeConvert::SetLanguageSource(nullptr);
    if (m_hadTz)
      setenv("TZ", m_tz.c_str(), 1);
    else
      unsetenv("TZ");
    // The C library keeps the zone it last read; without this call the restored variable would not
    // surely take effect.
    tzset();
    g_ulKel7TestSwitch1 = 0;
  }
  static void Zone(const char* tz) {
    setenv("TZ", tz, 1);
    tzset();
  }
  bool m_hadTz = false;
  std::string m_tz;
  CL_TimeConvert c;
};

// Leading fields that are zero are dropped and the first one shown is padded. 3723004 ms is 1 h +
// 2 min + 3 s + 4 ms and gives " 1:02:03.004", while days are padded to three places and bare
// milliseconds not at all.
TEST_F(TimeConvert, RelativeTimeTexts) {
  struct {
    unsigned long long ms;
    const char* text;
  } cases[] = {
      {86400000ull + 3600000ull + 60000ull + 1000ull + 1ull, "  1 01:01:01.001"},
      {123ull * 86400000ull + 5ull, "123 00:00:00.005"},
      {3723004ull, " 1:02:03.004"},
      {61001ull, " 1:01.001"},
      {1500ull, " 1.500"},
      {5ull, "5"},
      {0ull, "0"},
      // The mark of a relative time is not part of it.
      {kRel | 61001ull, " 1:01.001"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.text);
    char buf[20];
    EXPECT_EQ(c.CreateTNSTimeString(buf, sizeof buf, k.ms), 0);
    EXPECT_STREQ(buf, k.text);
  }
  // One byte less than the buffer above is refused even though "5" would fit: the size is checked
  // against a fixed minimum, not against the text at hand.
  char small[19];
  memset(small, 'x', sizeof small);
  EXPECT_EQ(c.CreateTNSTimeString(small, sizeof small, 5), ERR_TIMECONVERT_BUFFER_TOO_SMALL);
  for (char ch : small) EXPECT_EQ(ch, 'x');
}

TEST_F(TimeConvert, AbsoluteTimeTextsInTheDiagnosisLanguage) {
  ASSERT_EQ(c.SetTime(kMs), 0);
  EXPECT_EQ(c.m_lTag, CL_TimeConvert::TAG_MS);
  char buf[40];
  EXPECT_EQ(c.GetTimeString(buf, sizeof buf), TIMECONVERT_ABSOLUTE);
  EXPECT_STREQ(buf, "Mo 05.Jan 2009   12:34:56.789");
  s_lLanguage = 1;
  EXPECT_EQ(c.GetTimeString(buf, sizeof buf), TIMECONVERT_ABSOLUTE);
  EXPECT_STREQ(buf, "Mo Jan/05/2009   12:34:56.789");
  // Without anybody telling the language: German.
  CL_TimeConvert::SetLanguageSource(nullptr);
  // Sixty days after 5 January 2009 is 6 March, and 60 mod 7 = 4 days after a Monday is a Friday.
  // The month shows that the German names are in use.
  EXPECT_EQ(c.ConvertSecToTimeString(buf, 31, kSec + 86400u * 60u), 0);
  EXPECT_STREQ(buf, "Fr 06.Mae 2009   12:34:56");

  // The absolute text has 29 characters and needs 30 bytes, so 20 are refused and must stay
  // untouched. The same buffer is large enough for the relative time further down.
  char small[20];
  memset(small, 'x', sizeof small);
  EXPECT_EQ(c.GetTimeString(small, sizeof small), ERR_TIMECONVERT_BUFFER_TOO_SMALL);
  for (char ch : small) EXPECT_EQ(ch, 'x');

  ASSERT_EQ(c.SetTime(kRel | 61001ull), 0);
  EXPECT_EQ(c.m_lTag, CL_TimeConvert::TAG_MS_REL);
  EXPECT_EQ(c.GetTimeString(small, sizeof small), TIMECONVERT_RELATIVE);
  EXPECT_STREQ(small, " 1:01.001");

  // Local time is the controller's, which has no zone configured: the
  // host's zone does not move it.
  Zone("Europe/Berlin");
  // Berlin is one hour ahead of UTC in January, so a conversion that followed the host's zone
  // would show 13:34:56 here.
  c.SetTime(kMs);
  EXPECT_EQ(c.GetTimeString(buf, sizeof buf), TIMECONVERT_ABSOLUTE);
  EXPECT_STREQ(buf, "Mo 05.Jan 2009   12:34:56.789");
}

TEST_F(TimeConvert, NothingSetGivesNoTime) {
  // The sevens show who writes on failure: sec keeps its value, while GetTimeofDay clears its
  // output to 0 even though it reports that there is no time.
  unsigned int sec = 7, tod = 7;
  unsigned long long ms = 7, sercos = 7;
  DOS_DATE_TIME dos{};
  char buf[40] = "untouched";
  EXPECT_EQ(c.m_lTag, CL_TimeConvert::TAG_NOT_SET);
  EXPECT_EQ(c.GetTimeSec(&sec), ERR_TIMECONVERT_NO_TIME);
  EXPECT_EQ(c.GetTimeMilliSec(&ms), ERR_TIMECONVERT_NO_TIME);
  EXPECT_EQ(c.GetTimeDosFs(&dos), ERR_TIMECONVERT_NO_TIME);
  EXPECT_EQ(c.GetTimeString(buf, sizeof buf), ERR_TIMECONVERT_NO_TIME);
  EXPECT_EQ(c.GetTimeSercosTime(&sercos), ERR_TIMECONVERT_NO_TIME);
  EXPECT_EQ(c.GetTimeofDay(&tod), ERR_TIMECONVERT_NO_TIME);
  EXPECT_EQ(tod, 0u);
  EXPECT_EQ(sec, 7u);
  EXPECT_STREQ(buf, "untouched");
  // A text is not taken.
  EXPECT_EQ(c.SetTime(buf, 9), 0);
  // The 0 just returned therefore does not mean that a time was stored; the tag tells that.
  EXPECT_EQ(c.m_lTag, CL_TimeConvert::TAG_NOT_SET);
}

TEST_F(TimeConvert, ConversionsOfEachForm) {
  DOS_DATE_TIME date{2009, 1, 5, 12, 34, 56};
  struct Case {
    const char* name;
    // Each row sets its time through a function of its own because the type of the argument
    // selects the SetTime overload and with it the stored form.
    void (*set)(CL_TimeConvert&);
    int kind;
    unsigned int sec;
    unsigned long long ms;
    unsigned int tod;
    const char* text;
  } cases[] = {
      {"seconds", [](CL_TimeConvert& t) { t.SetTime(kSec); }, TIMECONVERT_ABSOLUTE, kSec, kSec * 1000ull,
       45296000u, "Mo 05.Jan 2009   12:34:56"},
      {"relative seconds", [](CL_TimeConvert& t) { t.SetTime(0x80000000u | 61u); }, TIMECONVERT_RELATIVE, 61u,
       61000ull, 61000u, " 1:01.000"},
      {"milliseconds", [](CL_TimeConvert& t) { t.SetTime(kMs); }, TIMECONVERT_ABSOLUTE, kSec, kMs, 45296789u,
       "Mo 05.Jan 2009   12:34:56.789"},
      {"relative milliseconds", [](CL_TimeConvert& t) { t.SetTime(kRel | 3723004ull); }, TIMECONVERT_RELATIVE,
       3723u, 3723004ull, 3723004u, " 1:02:03.004"},
      {"file-system date", [](CL_TimeConvert& t) { t.SetTime(DOS_DATE_TIME{2009, 1, 5, 12, 34, 56}); },
       TIMECONVERT_ABSOLUTE, kSec, kSec * 1000ull, 0u, "Mo 05.Jan 2009   12:34:56"},
  };
  // The time of day is in milliseconds: 12:34:56 is 43200 + 2040 + 56 = 45296 s, thus 45296000. A
  // file-system date yields 0 there but still reports an absolute time. Relative seconds carry
  // their mark in bit 31 and print a fraction of ".000", which absolute seconds do not.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    CL_TimeConvert t;
    k.set(t);
    // tod starts at 1 so that the 0 expected for the file-system date has to be written by the
    // call.
    unsigned int sec = 0, tod = 1;
    unsigned long long ms = 0;
    char buf[40] = "";
    EXPECT_EQ(t.GetTimeSec(&sec), k.kind);
    EXPECT_EQ(sec, k.sec);
    EXPECT_EQ(t.GetTimeMilliSec(&ms), k.kind);
    EXPECT_EQ(ms, k.ms);
    EXPECT_EQ(t.GetTimeofDay(&tod), k.kind);
    EXPECT_EQ(tod, k.tod);
    EXPECT_EQ(t.GetTimeString(buf, sizeof buf), k.kind);
    EXPECT_STREQ(buf, k.text);
  }
  CL_TimeConvert t;
  t.SetTime(kMs);
  DOS_DATE_TIME got{};
  EXPECT_EQ(t.GetTimeDosFs(&got), TIMECONVERT_ABSOLUTE);
  // The 789 ms of kMs are lost on the way: the result must match, byte for byte, a date made of
  // whole seconds.
  EXPECT_EQ(memcmp(&got, &date, sizeof got), 0);
  EXPECT_EQ(c.ConvertDosFsTimeToUTCTime(date), kSec);
  got = c.ConvertUTCTimeToDosFsTime(kSec);
  EXPECT_EQ(memcmp(&got, &date, sizeof got), 0);
  EXPECT_EQ(c.ConvertStringToMilliSeconds(nullptr, 0), 0xFFFFFFFFull);
  EXPECT_EQ(c.ConvertStringToSeconds(nullptr, 0), -1);
  // The two "nibbles" are the upper and lower 32 bits of the value, not groups of four bits.
  EXPECT_EQ(CL_TimeConvert::HighNibble(0x123456789ABCDEF0ull), 0x12345678u);
  EXPECT_EQ(CL_TimeConvert::LowNibble(0x123456789ABCDEF0ull), 0x9ABCDEF0u);
  // The bit cleared is bit 10 (0x400), which is where bit 42, the relative mark, lands in the
  // upper 32-bit half.
  EXPECT_EQ(CL_TimeConvert::UnsetHighBit(0xFFFFFFFFu), 0xFFFFFBFFu);
}

TEST_F(TimeConvert, TimeOfDayBeyondOneDayOnALeapSecond) {
  if (access("/usr/share/zoneinfo/right/UTC", R_OK) != 0) { GTEST_SKIP() << "no leap-second zone installed"; }
  Zone("right/UTC");
  // 31 December 2016, 23:59:60.500 in a zone that counts leap seconds.
  const unsigned long long leap = 1483228826500ull;
  // 23:59:60.500 is 86400500 ms into the day, past the 86399999 an ordinary day can reach. One
  // second earlier gives 86399500 and is accepted.
  unsigned int tod = 7;
  EXPECT_EQ(c.ConvertMilliSecToTimeOfDay(leap, &tod), ERR_TIMECONVERT_DAY_OVERFLOW);
  EXPECT_EQ(tod, 0u);
  c.SetTime(leap);
  tod = 7;
  // The getter returns the kind of time and not the overflow, so only the zeroed result hints at
  // it.
  EXPECT_EQ(c.GetTimeofDay(&tod), TIMECONVERT_ABSOLUTE);
  EXPECT_EQ(tod, 0u);
  EXPECT_EQ(c.ConvertMilliSecToTimeOfDay(leap - 1000ull, &tod), 0);
  EXPECT_EQ(tod, 86399500u);
}

TEST_F(TimeConvert, SercosTimeSplitsSecondsAndNanoseconds) {
  // The suffix selects the millisecond form: 1500 ms becomes 1 in the upper 32 bits and 500000000
  // ns in the lower.
  c.SetTime(1500ull);
  unsigned long long sercos = 0;
  EXPECT_EQ(c.GetTimeSercosTime(&sercos), TIMECONVERT_ABSOLUTE);
  EXPECT_EQ(sercos >> 32, 1u);
  EXPECT_EQ(sercos & 0xFFFFFFFFull, 500000000u);
  // The mark is stripped before the split: 2001 ms is 2 s and 1000000 ns.
  c.SetTime(kRel | 2001ull);
  EXPECT_EQ(c.GetTimeSercosTime(&sercos), TIMECONVERT_RELATIVE);
  EXPECT_EQ(sercos, (2ull << 32) | 1000000ull);
}

TEST_F(TimeConvert, SecondTestSwitchTracesTheConversions) {
  char buf[40];
  testing::internal::CaptureStdout();
  c.CreateTNSTimeString(buf, sizeof buf, 5);
  std::string quiet = testing::internal::GetCapturedStdout();
  EXPECT_EQ(quiet, "");
  // Bit 0x10 turns the trace on; TearDown clears the switch again so that later tests stay quiet.
  g_ulKel7TestSwitch1 = 0x10;
  testing::internal::CaptureStdout();
  c.SetTime(kSec);
  c.CreateTNSTimeString(buf, sizeof buf, 5);
  std::string text = testing::internal::GetCapturedStdout();
  EXPECT_NE(text.find("CL_TimeConvert::CreateTNSTimeString()"), std::string::npos) << text;
  EXPECT_NE(text.find("m_ulDateTimeSec 0x"), std::string::npos) << text;
}

}  // namespace
