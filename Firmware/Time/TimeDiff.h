#pragma once
// Durations in counts of the processor's time-stamp counter. The
// calibration (nanoseconds per count, as a double and in 16.16 fixed
// point) is set once at the start of the real-time cycle; before it the
// integer conversion gives 0.

#include <cstdint>

class CL_TimeDiff {
 public:
  // The counter frequency in Hz; 0 changes nothing.
  static void SetClocksPerSeconds(unsigned long long ullFrequency);
  // Nanoseconds of a number of counts: (counts x factor, low 64 bits) >> 16.
  static unsigned long long CalculateTimeDiffInt(unsigned long long ullCounts);

  static double m_dNsPerClock;
  static uint64_t m_udlTimeNsPerClockInt;
};
