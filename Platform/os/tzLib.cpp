// Calendar conversion and the time-zone rules. mkgmtime and mktime count
// unsigned 32-bit seconds from 1970 in the proleptic Gregorian calendar;
// mktime finds a local time through localtime_r, so it follows whatever
// zone that has. tzset reads the firmware's "TZ" into the zone variables
// and a table of the transitions from 1970 to 2105.
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "envLib.h"
#include "timeLib.h"
#include "timeLibInternal.h"

namespace {

constexpr int64_t kDay = 86400;
constexpr int64_t kLastValid = 0xFFFFFFFE;  // 2106-02-07 06:28:14

int64_t floorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

bool isLeap(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int monthDays(int64_t y, int m) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 1 && isLeap(y) ? 29 : kDays[m];
}

// Days from 1970-01-01 to 1 January of year y.
int64_t yearStart(int64_t y) {
  const int64_t p = y - 1;
  return 365 * (y - 1970) + (floorDiv(p, 4) - floorDiv(p, 100) + floorDiv(p, 400)) - (492 - 19 + 4);
}

int dayOfYear(int64_t y, int m, int d) {
  int n = d;
  for (int i = 0; i < m; ++i) n += monthDays(y, i);
  return n;
}

int clampInt(int64_t v) {
  return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int>(v);
}

struct tm* hostLocaltime(const time_t* pt, struct tm* ptm) { return vx::localtime_r(pt, ptm); }

FUNCPTR_LOCALTIME s_pfnLocaltime = hostLocaltime;

}  // namespace

void timeLibSetMktimeLocaltime(FUNCPTR_LOCALTIME pfn) { s_pfnLocaltime = pfn != nullptr ? pfn : hostLocaltime; }

namespace vx {

time_t mkgmtime(struct tm* ptm) {
  if (ptm == nullptr) return kTimeError;
  // Each field into its range, the carry into the next, borrowing below.
  int64_t sec = ptm->tm_sec, min = ptm->tm_min, hour = ptm->tm_hour;
  int64_t mon = ptm->tm_mon, year = static_cast<int64_t>(ptm->tm_year) + 1900;
  min += floorDiv(sec, 60);
  sec -= floorDiv(sec, 60) * 60;
  hour += floorDiv(min, 60);
  min -= floorDiv(min, 60) * 60;
  int64_t d = static_cast<int64_t>(ptm->tm_mday) - 1 + floorDiv(hour, 24);
  hour -= floorDiv(hour, 24) * 24;
  year += floorDiv(mon, 12);
  mon -= floorDiv(mon, 12) * 12;
  // Whole 400-year cycles first (they hold the same number of days from
  // any month on), so a huge day count takes no more than a few thousand
  // month steps.
  constexpr int64_t kCycle = 146097;
  if (d < 0 || d >= kCycle) {
    const int64_t n = floorDiv(d, kCycle);
    d -= n * kCycle;
    year += n * 400;
  }
  int m = static_cast<int>(mon);
  while (d >= monthDays(year, m)) {
    d -= monthDays(year, m);
    if (++m == 12) {
      m = 0;
      ++year;
    }
  }
  const int yday = dayOfYear(year, m, static_cast<int>(d));
  const int64_t days = yearStart(year) + yday;
  ptm->tm_year = clampInt(year - 1900);
  ptm->tm_mon = m;
  ptm->tm_mday = static_cast<int>(d) + 1;
  ptm->tm_hour = static_cast<int>(hour);
  ptm->tm_min = static_cast<int>(min);
  ptm->tm_sec = static_cast<int>(sec);
  ptm->tm_yday = yday;
  ptm->tm_wday = static_cast<int>(days + 4 - floorDiv(days + 4, 7) * 7);
  ptm->tm_isdst = 0;
  if (year < 1970 || year > 2106) return kTimeError;
  const int64_t t = days * kDay + hour * 3600 + min * 60 + sec;
  return t < 0 || t > kLastValid ? kTimeError : static_cast<time_t>(t);
}

time_t mktime(struct tm* ptm) {
  if (ptm == nullptr) return kTimeError;
  const int lFlag = ptm->tm_isdst;
  const time_t t = mkgmtime(ptm);
  auto fail = [&] {
    ptm->tm_isdst = lFlag;
    return kTimeError;
  };
  if (t == kTimeError) return fail();
  // The calendar time whose local time has these fields: at most three
  // guesses, each corrected by how far its local time missed.
  int64_t g = t;
  struct tm l = {};
  bool bFound = false;
  for (int i = 0; i < 3 && !bFound; ++i) {
    if (g < 0 || g > kLastValid) return fail();
    const time_t tg = static_cast<time_t>(g);
    if (s_pfnLocaltime(&tg, &l) == nullptr) return fail();
    struct tm u = l;
    const time_t tu = mkgmtime(&u);
    if (tu == kTimeError) return fail();
    if (tu == t)
      bFound = true;
    else
      g += static_cast<int64_t>(t) - static_cast<int64_t>(tu);
  }
  if (!bFound) return fail();
  if (lFlag >= 0 && (lFlag != 0) != (l.tm_isdst > 0)) {
    if (l.tm_isdst > 0) {
      g += 3600;  // the caller meant standard time
      if (g > kLastValid) return fail();
    } else {
      if (g < 3600) return fail();
      g -= 3600;  // the caller meant daylight-saving time
    }
    l.tm_isdst = lFlag;
  }
  *ptm = l;
  return static_cast<time_t>(g);
}

long timezone = 0;
int daylight = 0;
char* tzname[2] = {nullptr, nullptr};
int real_timezone_is_set = 0;
TzRuleTable statism = {};

}  // namespace vx

// The parser's steps. Each returns the text after what it read, or null.
namespace {

constexpr size_t kTzMax = 255;
constexpr int kDefaultRuleTime = 7200;

enum class RuleKind { JulianDay, DayOfYear, MonthWeekDay };

struct Rule {
  RuleKind kind;
  int day;   // J n, n
  int week;  // M m.w.d
  int mon;
  int time;  // seconds after local midnight
};

std::string* s_pLastTz = nullptr;

// The end of a zone name: no digit, ",", "-" or "+".
const char* getzname(const char* s) {
  while (*s != '\0' && !std::isdigit(static_cast<unsigned char>(*s)) && *s != ',' && *s != '-' && *s != '+') ++s;
  return s;
}

// A decimal number within min..max; beyond max at any digit fails.
const char* getnum(const char* s, int* pNum, int min, int max) {
  if (!std::isdigit(static_cast<unsigned char>(*s))) return nullptr;
  int n = 0;
  while (std::isdigit(static_cast<unsigned char>(*s))) {
    n = n * 10 + (*s++ - '0');
    if (n > max) return nullptr;
  }
  if (n < min) return nullptr;
  *pNum = n;
  return s;
}

// hh[:mm[:ss]] in seconds: hours 0 to 167, minutes 0 to 59, seconds 0 to 60.
const char* getsecs(const char* s, long* pSecs) {
  int n = 0;
  if ((s = getnum(s, &n, 0, 167)) == nullptr) return nullptr;
  long secs = n * 3600L;
  if (*s == ':') {
    if ((s = getnum(s + 1, &n, 0, 59)) == nullptr) return nullptr;
    secs += n * 60L;
    if (*s == ':') {
      if ((s = getnum(s + 1, &n, 0, 60)) == nullptr) return nullptr;
      secs += n;
    }
  }
  *pSecs = secs;
  return s;
}

// [+|-]hh[:mm[:ss]], seconds west of UTC.
const char* getoffset(const char* s, long* pOffset) {
  bool bNeg = false;
  if (*s == '-') {
    bNeg = true;
    ++s;
  } else if (*s == '+') {
    ++s;
  }
  if ((s = getsecs(s, pOffset)) == nullptr) return nullptr;
  if (bNeg) *pOffset = -*pOffset;
  return s;
}

// J n (1-365), n (0-365) or M m.w.d, then an optional /time.
const char* getrule(const char* s, Rule* pRule) {
  if (*s == 'J') {
    pRule->kind = RuleKind::JulianDay;
    s = getnum(s + 1, &pRule->day, 1, 365);
  } else if (*s == 'M') {
    pRule->kind = RuleKind::MonthWeekDay;
    if ((s = getnum(s + 1, &pRule->mon, 1, 12)) == nullptr || *s++ != '.') return nullptr;
    if ((s = getnum(s, &pRule->week, 1, 5)) == nullptr || *s++ != '.') return nullptr;
    s = getnum(s, &pRule->day, 0, 6);
  } else if (std::isdigit(static_cast<unsigned char>(*s))) {
    pRule->kind = RuleKind::DayOfYear;
    s = getnum(s, &pRule->day, 0, 365);
  } else {
    return nullptr;
  }
  if (s == nullptr) return nullptr;
  long lTime = kDefaultRuleTime;
  if (*s == '/' && (s = getsecs(s + 1, &lTime)) == nullptr) return nullptr;
  pRule->time = static_cast<int>(lTime);
  return s;
}

// The instant of a rule in a year whose 1 January 00:00 UTC is jan1, in
// local time as the rule counts it.
uint32_t transtime(uint32_t jan1, int year, const Rule& r) {
  const bool bLeap = isLeap(year);
  int64_t day = 0;
  switch (r.kind) {
    case RuleKind::JulianDay:
      day = r.day - 1 + (bLeap && r.day >= 60 ? 1 : 0);
      break;
    case RuleKind::DayOfYear:
      day = r.day;
      break;
    case RuleKind::MonthWeekDay: {
      // Zeller's congruence: the weekday (0 Sunday) of the month's first.
      const int m1 = (r.mon + 9) % 12 + 1;
      const int yy0 = r.mon <= 2 ? year - 1 : year;
      const int yy1 = yy0 / 100;
      const int yy2 = yy0 % 100;
      int dow = ((26 * m1 - 2) / 10 + 1 + yy2 + yy2 / 4 + yy1 / 4 - 2 * yy1) % 7;
      if (dow < 0) dow += 7;
      int d = r.day - dow;
      if (d < 0) d += 7;
      const int len = monthDays(year, r.mon - 1);
      for (int i = 1; i < r.week; ++i) {
        if (d + 7 >= len) break;
        d += 7;
      }
      day = dayOfYear(year, r.mon - 1, d);
      break;
    }
  }
  return jan1 + static_cast<uint32_t>(day * kDay + r.time);
}

// The whole "TZ" text into the table: 0, or -1 with the table as the
// parse left it (callers parse into a scratch table).
int Parse_TZ(const char* name, vx::TzRuleTable* sp) {
  const char* stdname = name;
  name = getzname(name);
  const size_t stdlen = static_cast<size_t>(name - stdname);
  if (stdlen < 3 || *name == '\0') return -1;
  long stdoffset = 0;
  if ((name = getoffset(name, &stdoffset)) == nullptr) return -1;
  *sp = vx::TzRuleTable{};
  size_t dstlen = 0;
  const char* dstname = nullptr;
  if (*name == '\0') {
    sp->typecnt = 1;
    sp->timecnt = 0;
    sp->ttis[0] = {-stdoffset, 0, 0};
  } else {
    dstname = name;
    name = getzname(name);
    dstlen = static_cast<size_t>(name - dstname);
    if (dstlen < 3) return -1;
    long dstoffset = stdoffset - 3600;
    if (*name != '\0' && *name != ',' && *name != ';' && (name = getoffset(name, &dstoffset)) == nullptr) return -1;
    if (*name == '\0') name = ",M4.1.0,M10.5.0";
    if (*name != ',' && *name != ';') return -1;  // anything else after the daylight-saving part
    Rule start{}, end{};
    if ((name = getrule(name + 1, &start)) == nullptr || *name++ != ',') return -1;
    if ((name = getrule(name, &end)) == nullptr || *name != '\0') return -1;
    sp->typecnt = 2;
    sp->ttis[0] = {-stdoffset, 0, 0};
    sp->ttis[1] = {-dstoffset, 1, static_cast<int>(stdlen + 1)};
    int n = 0;
    for (int year = 1970; year <= 2105; ++year) {
      const uint32_t jan1 = static_cast<uint32_t>(yearStart(year) * kDay);
      const uint32_t s = transtime(jan1, year, start) + static_cast<uint32_t>(stdoffset);
      const uint32_t e = transtime(jan1, year, end) + static_cast<uint32_t>(dstoffset);
      if (s <= e) {
        sp->ats[n] = s, sp->types[n++] = 1;
        sp->ats[n] = e, sp->types[n++] = 0;
      } else {
        sp->ats[n] = e, sp->types[n++] = 0;
        sp->ats[n] = s, sp->types[n++] = 1;
      }
    }
    sp->timecnt = n;
  }
  const size_t charcnt = stdlen + 1 + (dstname != nullptr ? dstlen + 1 : 0);
  if (charcnt > sizeof sp->chars) return -1;
  sp->charcnt = static_cast<int>(charcnt);
  std::memcpy(sp->chars, stdname, stdlen);
  if (dstname != nullptr) std::memcpy(sp->chars + stdlen + 1, dstname, dstlen);
  return 0;
}

}  // namespace

namespace vx {

void tzset() {
  const char* tz = vx::getenv("TZ");
  if (tz != nullptr && s_pLastTz != nullptr && *s_pLastTz == tz) return;
  // Parsed apart and taken only whole: a refused text leaves no part of
  // its rules in the table.
  static TzRuleTable s_scratch;
  const bool bOk = tz != nullptr && *tz != '\0' && std::strlen(tz) <= kTzMax && Parse_TZ(tz, &s_scratch) == 0;
  if (!bOk) {
    timezone = 0;
    daylight = 0;
    real_timezone_is_set = 0;
    delete s_pLastTz;
    s_pLastTz = nullptr;
    return;
  }
  statism = s_scratch;
  daylight = statism.typecnt > 1 ? 1 : 0;
  const int iStd = statism.ttis[0].isdst && !statism.ttis[1].isdst ? 1 : 0;
  const int iDst = 1 - iStd;
  timezone = -statism.ttis[iStd].gmtoff;
  tzname[0] = &statism.chars[statism.ttis[iStd].abbrind];
  tzname[1] = &statism.chars[statism.ttis[iDst].abbrind];
  real_timezone_is_set = 1;
  if (s_pLastTz == nullptr)
    s_pLastTz = new std::string(tz);
  else
    *s_pLastTz = tz;
}

void __tzset() {
  if (real_timezone_is_set != 1) tzset();
}

}  // namespace vx
