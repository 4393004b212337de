#pragma once
// The mean of the last 2^n values of a 32-bit signal (n = 0 to 7) over a
// ring with a running sum, delivered in 24.8 fixed point: one append and
// one mean cost a subtraction, an addition and a shift, cheap enough for
// the real-time cycle. Sums wrap in 32 bits.

#include <cstdint>

#include "EncRing.h"

class CL_PhyGebFilter {
 public:
  static constexpr int32_t mc_lMaxFilter = 7;
  static constexpr int32_t mc_lMaxIndex = 128;

  CL_PhyGebFilter();

  // Both run in the real-time cycle once per sample: inline.
  void Append(int32_t lValue) { EncRingAppend(m_lBuffer, m_lCurrIndex, m_lElementCount, m_lSum, lValue); }
  // Sum x 256 / 2^n.
  int32_t CalcMean24p8() {
    m_lMean24p8 = static_cast<int32_t>(static_cast<uint32_t>(m_lSum) << (8 - m_lFilter));
    return m_lMean24p8;
  }
  // An n above 7 counts as 7, a negative one as 0; the current n changes
  // nothing. Otherwise the window restarts empty, under the interrupt lock.
  void SetFilter(int32_t lFilter);
  // Empties the window, keeping its length; under the task lock.
  void Reset();
  void Show();

  int32_t m_lBuffer[mc_lMaxIndex] = {};
  int32_t m_lCurrIndex = 0;
  int32_t m_lElementCount = 1;
  int32_t m_lMean24p8 = 0;
  int32_t m_lSum = 0;
  int32_t m_lFilter = 0;
  int32_t m_lFilterMask = 0;
};
