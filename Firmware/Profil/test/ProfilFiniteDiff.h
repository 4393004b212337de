#pragma once
// The finite differences the profile tests check a curve's velocity and
// acceleration with, over the unit interval of the master.

#include "Profil.h"

inline constexpr double kH = 1e-5;

inline double Y(CL_Profil& p, double x) {
  double y = 0.0;
  p.Compute(x, &y);
  return y;
}
// One-sided at the ends, central inside.
inline double Slope(CL_Profil& p, double x) {
  if (x <= 0.0) return (Y(p, kH) - Y(p, 0.0)) / kH;
  if (x >= 1.0) return (Y(p, 1.0) - Y(p, 1.0 - kH)) / kH;
  return (Y(p, x + kH) - Y(p, x - kH)) / (2 * kH);
}
inline double Curvature(CL_Profil& p, double x) {
  if (x <= 0.0) return (Y(p, 2 * kH) - 2 * Y(p, kH) + Y(p, 0.0)) / (kH * kH);
  if (x >= 1.0) return (Y(p, 1.0) - 2 * Y(p, 1.0 - kH) + Y(p, 1.0 - 2 * kH)) / (kH * kH);
  return (Y(p, x + kH) - 2 * Y(p, x) + Y(p, x - kH)) / (kH * kH);
}
