#pragma once
// The operating system's calendar clock and its conversions, as the
// firmware calls them: CLOCK_REALTIME counts on from 1970-01-01 00:00:00
// UTC, or from the last clock_settime, on the layer's time base, so the
// virtual clock steps it exactly. It never reads or sets the host's clock.
// localtime_r has no time-zone rule: local time is UTC. tzset reads the
// firmware's "TZ" (envLib.h) into timezone, daylight and tzname for the
// callers that read them; mktime does not use them.

#include <ctime>

namespace vx {

// Stands in for clock_gettime: CLOCK_REALTIME and CLOCK_MONOTONIC; -1 with
// EINVAL for another clock or a null pointer.
int clock_gettime(clockid_t clockId, struct timespec* pTp);
// Stands in for clock_settime: CLOCK_REALTIME only; -1 with EINVAL for
// another clock, negative seconds or nanoseconds outside 0..999999999.
int clock_settime(clockid_t clockId, const struct timespec* pTp);
// Stands in for time: the calendar seconds, also stored through pt.
time_t time(time_t* pt);
// Stand in for gmtime_r and localtime_r (the same without a zone rule).
struct tm* gmtime_r(const time_t* pt, struct tm* ptm);
struct tm* localtime_r(const time_t* pt, struct tm* ptm);
// Calendar times are unsigned 32-bit seconds; this value is the error.
constexpr time_t kTimeError = 0xFFFFFFFF;

// The fields taken as UTC, normalised in place (day of week and of year
// filled, the daylight-saving flag 0, also on an error): the calendar
// time, kTimeError outside 1970-01-01 00:00:00 to 2106-02-07 06:28:14.
time_t mkgmtime(struct tm* ptm);
// Stands in for mktime: the fields taken as local time (localtime_r's),
// normalised in place; a daylight-saving flag of 0 or 1 that differs from
// the zone's at that time moves the result by an hour, -1 takes the
// zone's. kTimeError for a time out of range or one that cannot be
// resolved (a wall time the zone skips); the record then holds the
// normalised fields with the caller's flag.
time_t mktime(struct tm* ptm);

// The time-zone variables tzset fills: seconds west of UTC of standard
// time, 1 when the zone has daylight-saving time, the standard and the
// daylight-saving names, 1 after a successful tzset.
extern long timezone;
extern int daylight;
extern char* tzname[2];
extern int real_timezone_is_set;

// Stands in for tzset: applies "TZ" ("std offset [dst [offset] [rule]]",
// names of 3 or more characters, hours 0 to 167, the rule after "," or
// ";" as "date,date" with J n, n or M m.w.d dates and an optional
// "/time"; without a rule ",M4.1.0,M10.5.0"). An unset, empty or invalid
// "TZ" gives UTC without daylight-saving time.
void tzset();
// tzset unless a zone is already set.
void __tzset();

// The rules tzset made: the transitions from 1970 to 2105 and the zone's
// one or two local time types (0 standard, 1 daylight-saving).
struct TzRuleTable {
  int timecnt;
  int typecnt;
  int charcnt;
  unsigned int ats[272];
  unsigned char types[272];
  struct {
    long gmtoff;  // seconds east of UTC
    int isdst;
    int abbrind;  // into chars
  } ttis[2];
  char chars[50];
};
extern TzRuleTable statism;

}  // namespace vx
