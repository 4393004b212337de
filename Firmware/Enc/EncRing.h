#pragma once
// The append step both filter rings share: the oldest sample leaves the
// running sum, the new one enters it and takes its place, and the index
// moves on, back to 0 at the ring's length. Sums wrap in 32 bits.

#include <cstdint>

inline void EncRingAppend(int32_t* plBuffer, int32_t& lIndex, int32_t lLength, int32_t& lSum, int32_t lValue) {
  lSum = static_cast<int32_t>(static_cast<uint32_t>(lSum) - static_cast<uint32_t>(plBuffer[lIndex]) +
                              static_cast<uint32_t>(lValue));
  plBuffer[lIndex] = lValue;
  if (++lIndex >= lLength) lIndex = 0;
}
