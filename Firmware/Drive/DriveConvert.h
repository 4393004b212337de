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

// One cycle's command of a drive with an optional modulo range M (0: the
// plain 32-bit range): the increments p brought into the range by one
// move, the amount moved (to be carried in the reference offset), the
// velocity correction k in 24.8 that hides the move, and the command and
// 24.8 position words. A p that is no number or whose 24.8 value leaves
// 64 bits gives bValid false and nothing else: the caller keeps its words.
struct S_DriveModuloCommand {
  bool bValid = false;
  double dMoved = 0.0;
  int32_t lCorrection24_8 = 0;
  int32_t lIncr = 0;
  int32_t lIncr24_8 = 0;
};

inline S_DriveModuloCommand DriveModuloCommand(double p, uint32_t ulModulo) {
  constexpr double k2p31 = 2147483648.0;
  constexpr double k2p32 = 4294967296.0;
  constexpr double kMax = 9223372036854775808.0 / 256.0;
  S_DriveModuloCommand st;
  if (!std::isfinite(p) || std::fabs(p) >= kMax) return st;
  st.bValid = true;
  const double dM = static_cast<double>(ulModulo);
  if (ulModulo == 0) {
    if (p >= k2p31) {
      st.dMoved = -k2p32;
    } else if (p <= -k2p31 - 1.0) {
      st.dMoved = k2p32;
    }
  } else if (p >= dM) {
    st.dMoved = -dM;
    st.lCorrection24_8 = static_cast<int32_t>(ulModulo << 8);
  } else if (p <= -1.0) {
    // Between -1 and 0 the command truncates to 0 and is not moved.
    st.dMoved = dM;
    st.lCorrection24_8 = static_cast<int32_t>(0u - (ulModulo << 8));
  }
  p += st.dMoved;
  st.lIncr = DriveLow32(p);
  st.lIncr24_8 = DriveLow32(p * 256.0);
  return st;
}
