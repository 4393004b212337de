#pragma once
// The time of a log entry: milliseconds, relative times with bit 42.

#include <cstdint>

class CL_NvramTime {
 public:
  // Now, from the controller's millisecond time.
  CL_NvramTime();
  explicit CL_NvramTime(uint64_t udlTimeMs) : m_udlTimeMs(udlTimeMs) {}
  uint64_t m_udlTimeMs;
};
