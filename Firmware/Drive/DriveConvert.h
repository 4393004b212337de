#pragma once
// Conversions of computed values to the drive's integer words. A value
// from a user parameter, a generator or the drive may be NaN or beyond the
// word's range; the conversion then gives a defined word (the nearest end
// of the range, 0 for NaN) instead of undefined behaviour.

#include <cmath>
#include <cstdint>
#include <limits>

// Toward zero, saturated at the ends of the range of I; NaN gives 0.
template <typename I>
inline I DriveTruncate(double d) {
  if (std::isnan(d)) return 0;
  // max + 1 is a power of two, exact as a double: the first value above
  // the range.
  constexpr double dLow = static_cast<double>(std::numeric_limits<I>::min());
  constexpr double dAbove = static_cast<double>(std::numeric_limits<I>::max()) + 1.0;
  if (d <= dLow) return std::numeric_limits<I>::min();
  if (d >= dAbove) return std::numeric_limits<I>::max();
  return static_cast<I>(d);
}

// The low 32 bits of the integer part of a finite value, as the drive's
// 32-bit words wrap; exact for any magnitude.
inline int32_t DriveLow32(double d) {
  const double dLow = std::fmod(std::trunc(d), 4294967296.0);  // (-2^32, 2^32), exact
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(dLow)));
}

// Increments sent to the drive wrap at 32 bits: a finite count at or
// beyond 2^31, or at or below -2^31 - 1, moves by as many whole 2^32 as
// bring it into [-2^31, 2^31). Returns the moved count; *pdMoved gets
// the amount added (0 inside the range).
inline double DriveWrapIncrements(double dIncr, double* pdMoved) {
  constexpr double k2p31 = 2147483648.0;
  constexpr double k2p32 = 4294967296.0;
  *pdMoved = 0.0;
  if (dIncr < k2p31 && dIncr > -k2p31 - 1.0) return dIncr;
  double dIn = std::fmod(dIncr + k2p31, k2p32);
  if (dIn < 0.0) dIn += k2p32;
  const double dNew = dIn - k2p31;
  *pdMoved = dNew - dIncr;
  return dNew;
}
