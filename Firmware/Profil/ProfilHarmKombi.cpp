/*
 * Turns boundary values into a curve of three pieces and evaluates it. SetProfilParam maps a
 * mirrored request onto an unmirrored one, solves for the quantity that was not given, derives the
 * coefficients and publishes them under taskLock. Compute reads that set, and
 * HarmonischeKombination picks the piece by x. The constructor goes through SetProfilParam too, so
 * a new object already holds a curve. Position, velocity and acceleration agree where the pieces
 * join, at lambda / 4 and at lambda.
 */
#include "ProfilHarmKombi.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <numbers>
#include <utility>

#include "taskLib.h"

namespace {

constexpr int kTraceSubModule = 4;
constexpr double pi = std::numbers::pi;

// Written so that NaN gives false. The bounds also keep later divisions by lambda and 1 - lambda
// finite: 2 pi / lambda is at most about 62832.
bool LambdaInRange(double l) { return l >= 0.0001 && l <= 0.9999; }

}  // namespace

CL_ProfilHarmKombi::CL_ProfilHarmKombi()
    : m_dConst1(4.0 * (pi + 4.0) * (pi + 4.0)),
      m_dConst2(4.0 * pi * (3.0 * pi - 4.0) * (12.0 - pi)),
      m_dConst3(pi * pi * (3.0 * pi - 4.0) * (3.0 * pi - 4.0)),
      m_dConst4(32.0 * pi * pi * (pi - 4.0)),
      m_dConst5(2.0 * (pi - 12.0)),
      m_dConst6(-pi * (3.0 * pi - 4.0)),
      m_dConst7(4.0 * (pi - 4.0)) {
  TraceLaw(true, kTraceSubModule, __PRETTY_FUNCTION__);
  strncpy(m_szProfilName, "harmocomb", sizeof m_szProfilName - 1);
  double dLambda = 0.0, dCurve = 0.0, dY1 = 1.0, dM0 = 5.0, dM1 = 0.0, dK0 = 0.0, dK1 = 1.0;
  // These inputs give a dD of about 10213, hence l1 = 0.544 and l2 = 59.4. Lambda becomes 0.544
  // and the first limit 0.136.
  SetProfilParam(0, 347, &dLambda, &dCurve, &dY1, &dM0, &dM1, &dK0, &dK1);
  TraceLaw(false, kTraceSubModule, __PRETTY_FUNCTION__);
}

CL_ProfilHarmKombi::~CL_ProfilHarmKombi() {
  TraceLaw(true, kTraceSubModule, __PRETTY_FUNCTION__);
  TraceLaw(false, kTraceSubModule, __PRETTY_FUNCTION__);
}

int32_t CL_ProfilHarmKombi::SetProfilParam(int32_t lMirror, int32_t lParamCode, double* pdLambda, double* pdCurve,
                                           double* pdY1, double* pdM0, double* pdM1, double* pdK0, double* pdK1) {
  TraceLaw(true, kTraceSubModule, __PRETTY_FUNCTION__);
  auto in = [](const double* pd) { return pd != nullptr ? *pd : 0.0; };
  TraceLine(kTraceSubModule, "dLambda = %G, dCurve = %G, dY1 = %G, dM0 = %G, dM1 = %G, dK0 = %G, dK1 = %G\n",
            in(pdLambda), in(pdCurve), in(pdY1), in(pdM0), in(pdM1), in(pdK0), in(pdK1));
  // Everything is tested before anything is stored, the mirror flag
  // included: a refused call leaves the curve as it was.
  if (lMirror != 0 && lMirror != 1) return -3;
  const bool bMirror = lMirror == 1;
  // Mirrored, the roles of start and end change: the codes name the
  // start acceleration and the end velocity instead.
  int32_t lCode = 0;
  // The digits name the inputs: 1 lambda, 3 end value, 4 start velocity, 5 end velocity, 6 start
  // acceleration, 7 end acceleration. Mirrored, 156 becomes 147; unmirrored, it leaves 0 and is
  // refused.
  switch (lParamCode) {
    case 147: case 137: case 134: case 347:
      if (!bMirror) lCode = lParamCode;
      break;
    case 156: lCode = bMirror ? 147 : 0; break;
    case 136: lCode = bMirror ? 137 : 0; break;
    case 135: lCode = bMirror ? 134 : 0; break;
    case 356: lCode = bMirror ? 347 : 0; break;
    default: break;
  }
  if (lCode == 0) return -4;
  // Mirroring as y(x) = Y1 - h(1 - x) keeps the sign of a velocity, flips that of an acceleration
  // and swaps lambda with 1 - lambda. Code 356 with end value 1, end velocity 5 and start
  // acceleration -1 therefore solves the same curve as the constructor and hands back lambda
  // 0.456.
  const double* pdGivenM0 = bMirror ? pdM1 : pdM0;
  const double* pdGivenK = bMirror ? pdK0 : pdK1;
  const int32_t lErrK = bMirror ? -8 : -9, lErrM0 = bMirror ? -7 : -6;
  const bool bNeedsLambda = lCode != 347, bNeedsK = lCode != 134, bNeedsM0 = lCode != 137, bNeedsY = lCode != 147;

  // A missing input is refused like a value out of range.
  if (bNeedsLambda && pdLambda == nullptr) return -2;
  double l = bNeedsLambda ? (bMirror ? 1.0 - *pdLambda : *pdLambda) : 0.0;
  if (bNeedsLambda && !LambdaInRange(l)) return -2;
  // The negated comparison also refuses NaN. K must stay clear of 0 because M0Ok and the cases 137
  // and 347 divide by it.
  if (bNeedsK && (pdGivenK == nullptr || !(std::fabs(*pdGivenK) >= m_dTolerance))) return lErrK;
  double dK = bNeedsK ? (bMirror ? -*pdGivenK : *pdGivenK) : 0.0;
  if (bNeedsM0 && pdGivenM0 == nullptr) return lCode == 134 ? -5 : lErrM0;
  double dM0 = bNeedsM0 ? *pdGivenM0 : 0.0;
  if (bNeedsY && pdY1 == nullptr) return -5;
  double dY = bNeedsY ? *pdY1 : 0.0;
  // The first phase must accelerate against the sign of K, so that the
  // velocity is extreme at lambda.
  auto M0Ok = [&] { return dM0 / dK >= m_dTolerance - 2.0 * (1.0 - l) / pi; };
  // Position at lambda plus the rise of the last piece, whose sine is 1 at x = 1. It reads l, dK
  // and dM0 by reference, so call it only once all three are set.
  auto EndValue = [&] {
    const double mu = 1.0 - l;
    return -(pi + 4.0) * l * mu * dK / (2.0 * pi * pi) + (3.0 * pi - 4.0) * l * dM0 / (4.0 * pi) -
           4.0 * mu * mu * dK / (pi * pi);
  };
  double c1 = 0.0;
  switch (lCode) {
    case 147:
      if (!M0Ok()) return lErrM0;
      // Makes the velocities meet at lambda: the first phase adds 2 * c1 * l / pi to dM0, and the
      // last piece starts with -2 * (1 - l) * dK / pi.
      c1 = -((1.0 - l) * dK + (pi / 2.0) * dM0) / l;
      dY = EndValue();
      break;
    case 137: {
      const double mu = 1.0 - l;
      // The sign rule of M0Ok, written in terms of the end value because dM0 is not known yet.
      if (!(dY / dK >= m_dTolerance - 2.0 * mu * (2.0 + (pi - 2.0) * l) / (pi * pi))) return -5;
      c1 = -2.0 * (pi * pi * dY + 2.0 * (2.0 + (pi - 2.0) * l) * mu * dK) / ((3.0 * pi - 4.0) * l * l);
      dM0 = -2.0 * (c1 * l + mu * dK) / pi;
      break;
    }
    case 134: {
      const double dDen = 8.0 + (pi - 4.0) * l;
      // Tests in advance that c1 and dK will come out with opposite signs. dDen stays above 7 for
      // the allowed lambda, so it cannot be a zero divisor.
      if (!(std::fabs(8.0 * pi * dY - (8.0 + (7.0 * pi - 12.0) * l) * dM0) - std::fabs(dM0) * dDen >= m_dTolerance))
        return -5;
      c1 = 2.0 * pi * (pi * dY - (2.0 + (pi - 2.0) * l) * dM0) / (dDen * l);
      dK = -(pi * dM0 + 2.0 * c1 * l) / (2.0 * (1.0 - l));
      break;
    }
    case 347: {
      // For a fixed end value, EndValue is a quadratic in lambda with dD as its discriminant. A
      // negative or NaN dD means that no curve exists.
      const double dD = m_dConst1 * dK * dK + m_dConst2 * dK * dM0 + m_dConst3 * dM0 * dM0 + m_dConst4 * dK * dY;
      if (!(dD >= 0.0)) return -5;
      const double dRoot = std::sqrt(dD);
      const double l1 = (dRoot + m_dConst5 * dK + m_dConst6 * dM0) / (m_dConst7 * dK);
      const double l2 = (m_dConst5 * dK + m_dConst6 * dM0 - dRoot) / (m_dConst7 * dK);
      // l1 wins if both roots are in range. M0Ok has to wait until l is chosen, since it reads l.
      if (LambdaInRange(l1)) {
        l = l1;
      } else if (LambdaInRange(l2)) {
        l = l2;
      } else {
        return -5;
      }
      if (!M0Ok()) return lErrM0;
      c1 = -((1.0 - l) * dK + (pi / 2.0) * dM0) / l;
      break;
    }
    default:
      break;
  }
  const double mu = 1.0 - l, k = l / (2.0 * pi);
  // Computed aside and published as one set with the mirror flag.
  const double x1 = l / 4.0, x2 = l;
  // c12 * c13 is -c1 * k, which leaves dM0 as the slope at x = 0.
  const double c11 = dM0 + c1 * k, c12 = -c1 * k * k, c13 = 1.0 / k;
  // c22 repeats c11 and c21 + c23 equals c12, so velocity and position carry over at x1. The shift
  // c25 puts the cosine at its peak there; at lambda its angle is pi / 2 and the acceleration 0.
  const double c21 = 8.0 * c1 * k * k, c22 = c11, c23 = -9.0 * c1 * k * k, c24 = 1.0 / (3.0 * k), c25 = -pi / 6.0;
  // The position at lambda, where the sine of the last piece starts from 0. That sine has done a
  // quarter turn at x = 1, which gives velocity 0 and acceleration dK.
  const double c31 = -(pi + 4.0) * l * mu * dK / (2.0 * pi * pi) + (3.0 * pi - 4.0) * l * dM0 / (4.0 * pi);
  const double c32 = -4.0 * mu * mu * dK / (pi * pi), c33 = pi / (2.0 * mu), c34 = -pi * l / (2.0 * mu);
  // Values so large (or not numbers) that a piece overflows would make the
  // curve NaN or infinite: no usable solution.
  using std::fabs;
  // Each sum bounds its piece over [0, 1], as x, sine and cosine stay within 1 in size.
  if (!AllFinite({dY, dM0, dK, fabs(c11) + fabs(c12), fabs(c21) + fabs(c22) + fabs(c23), fabs(c31) + fabs(c32)}))
    return -5;
  // Holds off other tasks until the set is whole. The tracing further down uses the local copies
  // and so needs no lock.
  taskLock();
  m_ucMirror = bMirror ? 1 : 0;
  m_dXlim1 = x1;
  m_dXlim2 = x2;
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
  m_dY1 = dY;
  taskUnlock();
  TraceLine(kTraceSubModule, "m_dConst1 = %G, m_dConst2 = %G, m_dConst3 = %G, m_dConst4 = %G, m_dConst5 = %G, "
            "m_dConst6 = %G, m_dConst7 = %G\n", m_dConst1, m_dConst2, m_dConst3, m_dConst4, m_dConst5, m_dConst6,
            m_dConst7);
  TraceLine(kTraceSubModule, "m_dXlim1 = %G, m_dXlim2 = %G\n", x1, x2);
  TraceLine(kTraceSubModule, "dm = %G, dC1 = %G, dC2 = %G\n", mu, c1, dK);
  TraceLine(kTraceSubModule, "m_dC11 = %G, m_dC12 = %G, m_dC13 = %G\n", c11, c12, c13);
  TraceLine(kTraceSubModule, "m_dC21 = %G, m_dC22 = %G, m_dC23 = %G, m_dC24 = %G, m_dC25 = %G\n", c21, c22, c23,
            c24, c25);
  TraceLine(kTraceSubModule, "m_dC31 = %G, m_dC32 = %G, m_dC33 = %G, m_dC34 = %G, m_dY1 = %G\n", c31, c32, c33,
            c34, dY);
  // Results go back in the caller's orientation, inputs included, and only after success. A null
  // pointer is merely skipped here; one that was needed has been refused above.
  const double dLambdaOut = bMirror ? 1.0 - l : l;
  const double dM0Out = bMirror ? 0.0 : dM0, dM1Out = bMirror ? dM0 : 0.0;
  const double dK0Out = bMirror ? -dK : 0.0, dK1Out = bMirror ? 0.0 : dK;
  for (auto [pd, d] : {std::pair{pdLambda, dLambdaOut}, {pdCurve, 1.0}, {pdY1, dY}, {pdM0, dM0Out}, {pdM1, dM1Out},
                       {pdK0, dK0Out}, {pdK1, dK1Out}})
    if (pd != nullptr) *pd = d;
  TraceLaw(false, kTraceSubModule, __PRETTY_FUNCTION__);
  return 0;
}

double CL_ProfilHarmKombi::HarmonischeKombination(double x) const {
  // Neighbouring pieces agree at both limits, so it does not matter which of them takes the limit
  // itself.
  if (x <= m_dXlim1) return m_dC11 * x + m_dC12 * std::sin(m_dC13 * x);
  if (x <= m_dXlim2) return m_dC21 + m_dC22 * x + m_dC23 * std::cos(m_dC24 * x + m_dC25);
  return m_dC31 + m_dC32 * std::sin(m_dC33 * x + m_dC34);
}

int32_t CL_ProfilHarmKombi::Compute(double dX, double* pdY) {
  // Outside [0, 1] the curve stands at its end values. Mirrored, x = 0 gives m_dY1 minus the
  // unmirrored end value, which is 0, and x = 1 gives m_dY1.
  const double x = dX < 0.0 ? 0.0 : (dX > 1.0 ? 1.0 : dX);
  *pdY = m_ucMirror != 0 ? m_dY1 - HarmonischeKombination(1.0 - x) : HarmonischeKombination(x);
  return 0;
}

int32_t CL_ProfilHarmKombi::Show(bool bAll) {
  printf("m_szProfilName = %s\n", m_szProfilName);
  CL_Profil::Show(bAll);
  printf("m_ucMirror = %d\n", static_cast<int>(m_ucMirror));
  const struct {
    const char* pcName;
    double dValue;
  } fields[] = {{"m_dXlim2", m_dXlim2}, {"m_dC13", m_dC13}, {"m_dC23", m_dC23},
                {"m_dC24", m_dC24},     {"m_dC25", m_dC25}, {"m_dY1", m_dY1}};
  for (const auto& f : fields) printf("%s = %.15g\n", f.pcName, f.dValue);
  return 0;
}
