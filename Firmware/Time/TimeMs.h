#pragma once
// A millisecond time stamp of "now".

#include <cstdint>

#include "GlobalSeams.h"

class CL_TimeMs {
 public:
  // Now from the real-time clock controller, else from the real-time
  // cycle's millisecond clock, else 0.
  CL_TimeMs();
  // The low 32 bits in decimal.
  void GetString(char* pcBuffer, int lSize) const;

  uint64_t m_udlTimeMs;

  // The real-time cycle's millisecond clock; set by the cycle object for
  // its lifetime, null without one.
  static int64_t (*m_pfnRtpZeitInMs)();
  // The date and time controller's counter; set by the controller for its
  // lifetime, null without one.
  static uint64_t (*m_pfnDateTimeMilliSec)();
};
