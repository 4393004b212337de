#pragma once
// Conversions of computed values to the drive's integer words. A value
// from a user parameter, a generator or the drive may be NaN or beyond the
// word's range; the conversion then gives a defined word (the nearest end
// of the range, 0 for NaN) instead of undefined behaviour.

#include <cmath>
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
