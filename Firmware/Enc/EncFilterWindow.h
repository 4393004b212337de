#pragma once
// The compensation window of the encoder filter: a ring of up to 1024
// samples with their running sum, and the sum's mean rounded half away
// from zero through the remainder.

#include <cstdint>

#include "EncRing.h"

class CL_EncFilterWindow {
 public:
  static constexpr int32_t mc_lMaxElementCount = 1024;
  static constexpr int32_t mc_lMaxIndex = 1023;

  // Both run in the real-time cycle once per sample: inline.
  void Append(int32_t lValue) { EncRingAppend(m_lBuffer, m_lCurrIndex, m_lTopIndex, m_lSum, lValue); }
  // (sum + sum % divisor) / divisor.
  int32_t CalcMean() {
    if (m_lDivisor == 2) {
      // The divisor the filter always sets: the same quotient and remainder
      // without a division instruction.
      m_lDivisorRest = m_lSum % 2;
      m_lMean = static_cast<int32_t>((static_cast<int64_t>(m_lSum) + m_lDivisorRest) / 2);
    } else {
      m_lDivisorRest = m_lSum % m_lDivisor;
      m_lMean = static_cast<int32_t>((static_cast<int64_t>(m_lSum) + m_lDivisorRest) / m_lDivisor);
    }
    return m_lMean;
  }
  // Every element, the index, the sum, the mean and the remainder to 0;
  // length and divisor stay. Under the task lock.
  void Reset();
  // Reset, then the ring's length; never above 1024.
  void SetElementCount(int32_t lCount);
  void Show();

  int32_t m_lDivisor = 2;
  int32_t m_lDivisorRest = 0;
  int32_t m_lBuffer[mc_lMaxElementCount] = {};
  int32_t m_lCurrIndex = 0;
  int32_t m_lTopIndex = 0;
  int32_t m_lMean = 0;
  int32_t m_lSum = 0;
};
