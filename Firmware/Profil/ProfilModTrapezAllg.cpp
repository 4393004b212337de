/*
 * Builds a modified trapezoid from rest to rest in five pieces and evaluates it. SetProfilParam
 * takes either lambda with the sign of the end value, or one boundary acceleration from which it
 * works out lambda; both ways lead to dG, dP and the coefficients, published under taskLock.
 * ModTrapezAllg evaluates the unmirrored curve, and Compute clamps x and applies the mirror. The
 * constructor calls SetProfilParam, so a new object already holds a curve. The end value is 1 or
 * -1.
 */
#include "ProfilModTrapezAllg.h"

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <utility>
#include <numbers>

#include "taskLib.h"

namespace {

constexpr int kTraceSubModule = 3;
constexpr double pi = std::numbers::pi;
constexpr double kMinAcceleration = 2.025;

}  // namespace

// m_dConst6 reads m_dConst1 and m_dConst2, so both must be declared before it in the class:
// members are initialised in order of declaration.
CL_ProfilModTrapezAllg::CL_ProfilModTrapezAllg()
    : m_dConst1(9.0 * pi * pi - 4.0 * pi + 8.0),
      m_dConst2(3.0 * pi * pi - 8.0 * pi + 8.0),
      m_dConst3(15.0 * pi * pi + 8.0),
      m_dConst4(32.0 * pi * pi),
      m_dConst5((2.0 + 3.0 * pi) / (2.0 * (2.0 + pi))),
      m_dConst6(m_dConst1 / m_dConst2) {
  TraceLaw(true, kTraceSubModule, __PRETTY_FUNCTION__);
  strncpy(m_szProfilName, "modacctrallg", sizeof m_szProfilName - 1);
  double dLambda = 0.5, dCurve = 0.0, dY1 = 1.0, dM0 = 0.0, dM1 = 0.0, dK0 = 0.0, dK1 = 0.0;
  SetProfilParam(0, 13, &dLambda, &dCurve, &dY1, &dM0, &dM1, &dK0, &dK1);
  TraceLaw(false, kTraceSubModule, __PRETTY_FUNCTION__);
}

CL_ProfilModTrapezAllg::~CL_ProfilModTrapezAllg() {
  TraceLaw(true, kTraceSubModule, __PRETTY_FUNCTION__);
  TraceLaw(false, kTraceSubModule, __PRETTY_FUNCTION__);
}

int32_t CL_ProfilModTrapezAllg::SetProfilParam(int32_t lMirror, int32_t lParamCode, double* pdLambda,
                                               double* pdCurve, double* pdY1, double* pdM0, double* pdM1,
                                               double* pdK0, double* pdK1) {
  TraceLaw(true, kTraceSubModule, __PRETTY_FUNCTION__);
  auto in = [](const double* pd) { return pd != nullptr ? *pd : 0.0; };
  TraceLine(kTraceSubModule, "dLambda = %G, dY1 = %G, dM0 = %G, dM1 = %G, dK0 = %G, dK1 = %G\n", in(pdLambda),
            in(pdY1), in(pdM0), in(pdM1), in(pdK0), in(pdK1));
  // Everything is tested before anything is stored, the mirror flag
  // included: a refused call leaves the curve as it was.
  if (lMirror != 0 && lMirror != 1) return -3;
  const bool bMirror = lMirror == 1;
  double l = 0.0, dG = 0.0, dS = 1.0;
  if (lParamCode == 13) {
    // A missing input is refused like a value out of range.
    if (pdLambda == nullptr || pdY1 == nullptr) return -2;
    l = bMirror ? 1.0 - *pdLambda : *pdLambda;
    if (!(l >= 0.0001 && l <= 0.9999)) return -2;
    // The size of acceleration that makes the curve travel a distance of 1. Lambda 0.5 gives
    // 315.83 / (0.5 * 149.81) = 4.22.
    dG = m_dConst4 / ((1.0 - l) * (m_dConst3 - l * m_dConst2));
    // Only the sign of the end value counts: -3 is taken as -1, and 0 or 2 as 1. Coming to rest
    // needs an acceleration against the travel, so dG is negative for end value 1.
    if (*pdY1 < 0.0) {
      dS = -1.0;
    } else {
      dS = 1.0;
      dG = -dG;
    }
  } else {
    // 7 names the end acceleration and 6 the start acceleration, so each fits only one setting of
    // the mirror flag.
    if (lParamCode != (bMirror ? 6 : 7)) return -4;
    const double* pdK = bMirror ? pdK0 : pdK1;
    if (pdK == nullptr) return bMirror ? -8 : -9;
    const double dK = bMirror ? -*pdK : *pdK;
    if (!(std::fabs(dK) >= kMinAcceleration)) return bMirror ? -8 : -9;
    // Solves the formula for dG for lambda. The larger root of this quadratic lies beyond 1, so
    // the smaller one is taken; a dK of -4.22 gives about 0.5.
    l = m_dConst6 -
        std::sqrt(std::fabs(m_dConst6 * m_dConst6 - (m_dConst3 - m_dConst4 / std::fabs(dK)) / m_dConst2));
    dG = m_dConst4 / ((1.0 - l) * (m_dConst3 - l * m_dConst2));
    // dG gets the sign of dK back, and the end value the opposite one.
    if (dK < 0.0) {
      dG = -dG;
      dS = 1.0;
    } else {
      dS = -1.0;
    }
  }
  // Balances the velocity gained in the first phase against that lost in the second, so that the
  // curve rests at x = 1. For lambda 0.5 and dG = -4.2165, dP = 1.111 * 4.2165 = 4.68.
  const double dP = -(1.0 - l) * m_dConst5 * dG / l;
  const double k1 = l / (2.0 * pi), k2 = (1.0 - l) / (2.0 * pi);
  // Computed aside and published as one set with the mirror flag.
  const double x1 = l / 4.0, x2 = 0.75 * l, x3 = l, x4 = 0.25 + 0.75 * l;
  // Sine rise of the acceleration from 0 to dP at x1. The next two pieces hold dP until x2 and let
  // it fall to 0 at lambda.
  const double c11 = dP * k1, c12 = k1, c13 = 1.0 / k1;
  const double c21 = dP / 2.0, c22 = l / 4.0, c23 = dP * k1, c24 = dP * k1 * k1;
  const double c31 = dP * k1, c32 = pi + 1.0, c33 = l * pi / 2.0, c34 = k1, c35 = 1.0 / k1, c36 = 0.75 * l;
  // Sine change of the acceleration from 0 at lambda to dG at x4; the last piece then holds dG.
  const double c41 = dG * k2, c42 = l * (3.0 * pi / 4.0 - 0.5), c43 = 3.0 * pi / 2.0, c44 = k2, c45 = 1.0 / k2,
               c46 = l;
  // A parabola with its vertex at x = 1: velocity 0 there, and -c52 is the end value.
  const double c51 = dG / 2.0, c52 = dG < 0.0 ? -1.0 : 1.0;
  // From an end acceleration of about 1e16 on, lambda rounds to 1: the
  // last phase has no length and the curve would be NaN. The pieces'
  // bounds over [0, 1] catch that and every overflow.
  using std::fabs;
  // c13, c35 and c45 are tested as well, because a lambda worked out from an acceleration has not
  // passed the range check of code 13. The error returned names the input that set lambda.
  if (!(l > 0.0 && l < 1.0) ||
      !AllFinite({c13, c35, 2.0 * c45, fabs(c11) * (1.0 + fabs(c12)),
                  fabs(c21) * (1.0 + fabs(c22)) * (1.0 + fabs(c22)) + fabs(c23) + fabs(c24),
                  fabs(c31) * (fabs(c32) + fabs(c33) + fabs(c34)), fabs(c41) * (fabs(c42) + fabs(c43) + fabs(c44)),
                  fabs(c51) + 1.0}))
    return lParamCode == 13 ? -2 : (bMirror ? -8 : -9);
  // Holds off other tasks until limits, coefficients, mirror flag and end value belong together.
  taskLock();
  m_ucMirror = bMirror ? 1 : 0;
  m_dXlim1 = x1;
  m_dXlim2 = x2;
  m_dXlim3 = x3;
  m_dXlim4 = x4;
  m_dC11 = c11;
  m_dC12 = c12;
  m_dC13 = c13;
  m_dC21 = c21;
  m_dC22 = c22;
  m_dC23 = c23;
  m_dC24 = c24;
  m_dC31 = c31;
  m_dC32 = c32;
  m_dC33 = c33;
  m_dC34 = c34;
  m_dC35 = c35;
  m_dC36 = c36;
  m_dC41 = c41;
  m_dC42 = c42;
  m_dC43 = c43;
  m_dC44 = c44;
  m_dC45 = c45;
  m_dC46 = c46;
  m_dC51 = c51;
  m_dC52 = c52;
  m_dY1 = dS;
  taskUnlock();
  TraceLine(kTraceSubModule, "m_dConst1 = %G, m_dConst2 = %G, m_dConst3 = %G, m_dConst4 = %G, m_dConst5 = %G, "
            "m_dConst6 = %G\n", m_dConst1, m_dConst2, m_dConst3, m_dConst4, m_dConst5, m_dConst6);
  TraceLine(kTraceSubModule, "m_dXlim1 = %G, m_dXlim2 = %G, m_dXlim3 = %G, m_dXlim4 = %G\n", x1, x2, x3, x4);
  TraceLine(kTraceSubModule, "dC1 = %G, dC2 = %G\n", dP, dG);
  TraceLine(kTraceSubModule, "m_dC11 = %G, m_dC12 = %G, m_dC13 = %G\n", c11, c12, c13);
  TraceLine(kTraceSubModule, "m_dC21 = %G, m_dC22 = %G, m_dC23 = %G, m_dC24 = %G\n", c21, c22, c23, c24);
  TraceLine(kTraceSubModule, "m_dC31 = %G, m_dC32 = %G, m_dC33 = %G, m_dC34 = %G, m_dC35 = %G, m_dC36 = %G\n", c31,
            c32, c33, c34, c35, c36);
  TraceLine(kTraceSubModule, "m_dC41 = %G, m_dC42 = %G, m_dC43 = %G, m_dC44 = %G, m_dC45 = %G, m_dC46 = %G\n", c41,
            c42, c43, c44, c45, c46);
  TraceLine(kTraceSubModule, "m_dC51 = %G, m_dC52 = %G, m_dY1 = %G\n", c51, c52, dS);
  // Code 13 thus also reports the acceleration it worked out, and the end value comes back as 1 or
  // -1. Mirrored, lambda and the sign of dG are turned back to the caller's view.
  const double dLambdaOut = bMirror ? 1.0 - l : l;
  const double dK0Out = bMirror ? -dG : 0.0, dK1Out = bMirror ? 0.0 : dG;
  for (auto [pd, d] : {std::pair{pdLambda, dLambdaOut}, {pdCurve, 1.0}, {pdY1, dS}, {pdM0, 0.0}, {pdM1, 0.0},
                       {pdK0, dK0Out}, {pdK1, dK1Out}})
    if (pd != nullptr) *pd = d;
  TraceLaw(false, kTraceSubModule, __PRETTY_FUNCTION__);
  return 0;
}

double CL_ProfilModTrapezAllg::ModTrapezAllg(double x) const {
  // Adjoining pieces agree in value at the limits, so the order of the tests matters but not which
  // side takes a limit.
  if (x <= m_dXlim1) return m_dC11 * (x - m_dC12 * std::sin(m_dC13 * x));
  if (x <= m_dXlim2) return m_dC21 * (x - m_dC22) * (x - m_dC22) + m_dC23 * x - m_dC24;
  if (x <= m_dXlim3) return m_dC31 * (m_dC32 * x - m_dC33 - m_dC34 * std::cos(m_dC35 * (x - m_dC36)));
  if (x <= m_dXlim4) return m_dC41 * (m_dC42 - m_dC43 * x - m_dC44 * std::sin(m_dC45 * (x - m_dC46)));
  return m_dC51 * (x - 1.0) * (x - 1.0) - m_dC52;
}

int32_t CL_ProfilModTrapezAllg::Compute(double dX, double* pdY) {
  // Outside [0, 1] the end values hold. Mirrored, the curve is run backwards and subtracted from
  // m_dY1, so it still goes from 0 to m_dY1.
  const double x = dX < 0.0 ? 0.0 : (dX > 1.0 ? 1.0 : dX);
  *pdY = m_ucMirror != 0 ? m_dY1 - ModTrapezAllg(1.0 - x) : ModTrapezAllg(x);
  return 0;
}
