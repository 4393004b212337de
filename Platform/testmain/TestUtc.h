#pragma once
// Calendar seconds of a UTC date, for tests that set and read clocks.

#include <cstdint>
#include <ctime>

inline uint32_t TestUtc(int year, int month, int day, int hour, int minute, int second) {
  struct tm t = {};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  return static_cast<uint32_t>(timegm(&t));
}
