#include "TimeDiff.h"

double CL_TimeDiff::m_dNsPerClock = 0.0;
uint64_t CL_TimeDiff::m_udlTimeNsPerClockInt = 0;

void CL_TimeDiff::SetClocksPerSeconds(unsigned long long ullFrequency) {
  if (ullFrequency == 0) return;
  m_udlTimeNsPerClockInt = (1000000000ull * 65536ull) / ullFrequency;
  m_dNsPerClock = 1e9 / static_cast<double>(ullFrequency);
}

unsigned long long CL_TimeDiff::CalculateTimeDiffInt(unsigned long long ullCounts) {
  // Unsigned arithmetic wraps: the low 64 bits of the product.
  return (ullCounts * m_udlTimeNsPerClockInt) >> 16;
}
