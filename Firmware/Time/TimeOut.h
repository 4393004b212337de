#pragma once
// A count-down in microseconds on the time-stamp counter.

#include <cstdint>

#include "TimeDiff.h"

class CL_TimeOut {
 public:
  // Limit 0, not started.
  CL_TimeOut();
  // Started now with the limit in microseconds.
  explicit CL_TimeOut(int lTimeOutUs);

  // New limit, restarted now; 0.
  int StartCountDown(int lTimeOutUs);
  // Measures the time waited; true once it has reached the limit.
  bool IsTimeOutExpired();
  // Microseconds waited as of the last check.
  uint32_t GetTimeWaited() const { return m_ulTimeWaitedUs; }

 private:
  CL_TimeDiff m_TimeDiff;
  uint32_t m_ulTimeOutUs;
  uint32_t m_ulTimeWaitedUs;
};
