/*
 * Solves a four-piece modified sine for a given lambda and given end velocities, then evaluates
 * it. SetProfilParam finds the two acceleration amplitudes c1 and c2, derives the coefficients
 * from them and publishes the set under taskLock; Compute only reads it. The constructor takes the
 * same path, so a new object already holds a curve. Mirror flag and parameter code are ignored.
 */
#include "ProfilModSinusAllg.h"

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <utility>
#include <numbers>

#include "taskLib.h"

namespace {

constexpr int kTraceSubModule = 2;
constexpr double pi = std::numbers::pi;

}  // namespace

CL_ProfilModSinusAllg::CL_ProfilModSinusAllg() {
  TraceLaw(true, kTraceSubModule, __PRETTY_FUNCTION__);
  strncpy(m_szProfilName, "modisinallg", sizeof m_szProfilName - 1);
  double dLambda = 0.5, dCurve = 0.0, dY1 = 0.0, dM0 = 0.0, dM1 = 0.0, dK0 = 0.0, dK1 = 0.0;
  SetProfilParam(0, 0, &dLambda, &dCurve, &dY1, &dM0, &dM1, &dK0, &dK1);
  TraceLaw(false, kTraceSubModule, __PRETTY_FUNCTION__);
}

CL_ProfilModSinusAllg::~CL_ProfilModSinusAllg() {
  TraceLaw(true, kTraceSubModule, __PRETTY_FUNCTION__);
  TraceLaw(false, kTraceSubModule, __PRETTY_FUNCTION__);
}

int32_t CL_ProfilModSinusAllg::SetProfilParam(int32_t, int32_t, double* pdLambda, double* pdCurve, double* pdY1,
                                              double* pdM0, double* pdM1, double* pdK0, double* pdK1) {
  TraceLaw(true, kTraceSubModule, __PRETTY_FUNCTION__);
  // A missing input is refused like a value out of range.
  if (pdLambda == nullptr || pdM0 == nullptr || pdM1 == nullptr) return -2;
  const double l = *pdLambda, dM0 = *pdM0, dM1 = *pdM1;
  TraceLine(kTraceSubModule, "dLambda = %G, dM0 = %G, dM1 = %G\n", l, dM0, dM1);
  if (!(l >= 0.0001 && l <= 0.9999)) return -2;
  const double mu = 1.0 - l, k1 = l / (2.0 * pi), k2 = mu / (2.0 * pi);
  // c2 is the peak acceleration of the second phase, fixed by the end value 1; c1, that of the
  // first, then makes the velocities meet at lambda. With lambda 0.5 and end velocities 0, c2 =
  // -5.53 and c1 = 5.53, so the velocity peaks at 5.53 / pi = 1.76.
  const double c2 = pi * (4.0 * pi * (dM1 - 1.0) + (3.0 * pi - 4.0) * l * (dM0 - dM1)) / (2.0 * (pi + 4.0) * mu);
  const double c1 = ((pi / 2.0) * (dM1 - dM0) - c2 * mu) / l;
  // Computed aside and published as one set: an evaluation never mixes
  // old and new pieces.
  const double x1 = l / 4.0, x2 = l, x3 = l + 0.75 * mu;
  const double c11 = dM0 + c1 * k1, c12 = c1 * k1 * k1, c13 = 1.0 / k1;
  // c22 equals c11 and c21 - c23 equals -c12, so velocity and position carry over at x1. c25 makes
  // the angle pi / 2 there and pi at lambda, where the acceleration is 0.
  const double c21 = 8.0 * c12, c22 = c11, c23 = 9.0 * c12, c24 = 1.0 / (3.0 * k1), c25 = pi / 3.0;
  const double c32 = dM1 - c2 * k2, c33 = -9.0 * c2 * k2 * k2, c34 = 1.0 / (3.0 * k2);
  // Makes the angle pi at lambda and 3 pi / 2 at x3, so the acceleration starts from 0 and reaches
  // c2.
  const double c35 = pi * (3.0 - 5.0 * l) / (3.0 * mu);
  const double c31 = -4.0 * c2 * k2 * l / pi + (dM0 - dM1) * (3.0 * pi - 4.0) * l / (4.0 * pi);
  // c41 + c42 = 1 fixes the end value, as this sine is 0 at x = 1.
  const double c42 = c32, c41 = 1.0 - c42, c43 = -c2 * k2 * k2, c44 = 1.0 / k2, c45 = l / k2;
  // Velocities that are no finite numbers, or so large that a piece
  // overflows, would make the curve NaN or infinite.
  using std::fabs;
  // The sums bound the pieces over [0, 1]. The factors inside the sines need no test: the limits
  // on lambda keep them finite.
  if (!AllFinite({fabs(c11) + fabs(c12), fabs(c21) + fabs(c22) + fabs(c23), fabs(c31) + fabs(c32) + fabs(c33),
                  fabs(c41) + fabs(c42) + fabs(c43)}))
    return -2;
  taskLock();
  m_dXlim1 = x1;
  m_dXlim2 = x2;
  m_dXlim3 = x3;
  m_dC11 = c11;
  m_dC12 = c12;
  m_dC13 = c13;
  m_dC21 = c21;
  m_dC22 = c22;
  m_dC23 = c23;
  m_dC24 = c24;
  m_dC25 = c25;
  m_dC31 = c31;
  m_dC32 = c32;
  m_dC33 = c33;
  m_dC34 = c34;
  m_dC35 = c35;
  m_dC41 = c41;
  m_dC42 = c42;
  m_dC43 = c43;
  m_dC44 = c44;
  m_dC45 = c45;
  taskUnlock();
  TraceLine(kTraceSubModule, "m_dXlim1 = %G, m_dXlim2 = %G, m_dXlim3 = %G\n", x1, x2, x3);
  TraceLine(kTraceSubModule, "dC1 = %G, dC2 = %G\n", c1, c2);
  TraceLine(kTraceSubModule, "m_dC11 = %G, m_dC12 = %G, m_dC13 = %G\n", c11, c12, c13);
  TraceLine(kTraceSubModule, "m_dC21 = %G, m_dC22 = %G, m_dC23 = %G, m_dC24 = %G, m_dC25 = %G\n", c21, c22, c23,
            c24, c25);
  TraceLine(kTraceSubModule, "m_dC31 = %G, m_dC32 = %G, m_dC33 = %G, m_dC34 = %G, m_dC35 = %G\n", c31, c32, c33,
            c34, c35);
  TraceLine(kTraceSubModule, "m_dC41 = %G, m_dC42 = %G, m_dC43 = %G, m_dC44 = %G, m_dC45 = %G\n", c41, c42, c43,
            c44, c45);
  // Lambda, dM0 and dM1 stay as the caller gave them; these four outputs are optional.
  for (auto [pd, d] : {std::pair{pdCurve, 1.0}, {pdY1, 1.0}, {pdK0, 0.0}, {pdK1, 0.0}})
    if (pd != nullptr) *pd = d;
  TraceLaw(false, kTraceSubModule, __PRETTY_FUNCTION__);
  return 0;
}

int32_t CL_ProfilModSinusAllg::Compute(double dX, double* pdY) {
  // Beyond the ends the curve stands still at 0 or 1, whatever the end velocities are.
  const double x = dX < 0.0 ? 0.0 : (dX > 1.0 ? 1.0 : dX);
  if (x <= m_dXlim1)
    *pdY = m_dC11 * x - m_dC12 * std::sin(m_dC13 * x);
  else if (x <= m_dXlim2)
    *pdY = m_dC21 + m_dC22 * x - m_dC23 * std::sin(m_dC24 * x + m_dC25);
  else if (x <= m_dXlim3)
    *pdY = m_dC31 + m_dC32 * x - m_dC33 * std::sin(m_dC34 * x + m_dC35);
  else
    *pdY = m_dC41 + m_dC42 * x - m_dC43 * std::sin(m_dC44 * x - m_dC45);
  return 0;
}
