#pragma once
// Natural, clamped or periodic cubic spline through two point lists in
// memory, handed to a new spline profile in the profile table in one
// step. The points need not be equally spaced; the profile runs over
// u = (x − X0)/L in [0, 1]. The object holds no data; every work array
// lives for one call.

#include <cstdint>

constexpr int32_t ERR_CSPLINE3_X_ORDER = -10;
constexpr int32_t ERR_CSPLINE3_NO_Y = -11;
constexpr int32_t ERR_CSPLINE3_TABLE_REFUSED = -12;
constexpr int32_t ERR_CSPLINE3_NO_TABLE = -90;

class CL_CSpline3 {
 public:
  static constexpr int32_t kMaxPoints = 10000;
  static constexpr double kEpsilon = 1e-5;

  // lType 0 natural, 1 given end slopes (dy/dx), 2 periodic; pdX null for
  // equally spaced points, else n strictly increasing positions. The new
  // profile id (above 0), or -4 (type), -1 (n outside 3 … 10000), -10 (x
  // not strictly increasing finite numbers), -11 (no y), -9 (no memory, or
  // the profile refused the coefficients, also those that are no finite
  // numbers), -2 (pivot), -12 (table refused the profile),
  // -90 (no table). After a failure no profile is left in the table.
  int32_t CSpline(int32_t lType, int32_t lN, double dStartSlope, double dEndSlope, double* pdX, double* pdY);
};
