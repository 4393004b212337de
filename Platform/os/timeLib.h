#pragma once
// The operating system's calendar clock and its conversions, as the
// firmware calls them: CLOCK_REALTIME counts on from 1970-01-01 00:00:00
// UTC, or from the last clock_settime, on the layer's time base, so the
// virtual clock steps it exactly. It never reads or sets the host's clock
// and never reads TZ. No time-zone rule is configured: local time is UTC.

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
// Stands in for mktime: the fields taken as local time, normalised in
// place; a positive daylight-saving flag counts an hour ahead of standard
// time (the zone has none), 0 or -1 as standard time. -1 for a time
// before 1970 or beyond 32-bit unsigned seconds.
time_t mktime(struct tm* ptm);

}  // namespace vx
