#include "ProfilSinGerKombi.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <numbers>
#include <utility>

#include "taskLib.h"

namespace {

constexpr int kTraceSubModule = 5;
constexpr double pi = std::numbers::pi;

bool LambdaInRange(double l) { return l >= 0.0001 && l <= 0.9999; }
bool CurveInRange(double c) { return c >= 0.0001 && c <= 1.0; }

}  // namespace

CL_ProfilSinGerKombi::CL_ProfilSinGerKombi() : m_dTwoPiMinus4(2.0 * pi - 4.0), m_dA(2.0 - 4.0 / pi) {
  TraceLaw(true, kTraceSubModule, __PRETTY_FUNCTION__);
  strncpy(m_szProfilName, "sinstraightcomb", sizeof m_szProfilName - 1);
  double dLambda = 0.5, dCurve = 0.5, dY1 = 1.0, dM0 = 0.0, dM1 = 0.0, dK0 = 0.0, dK1 = 0.0;
  SetProfilParam(0, 123, &dLambda, &dCurve, &dY1, &dM0, &dM1, &dK0, &dK1);
  TraceLaw(false, kTraceSubModule, __PRETTY_FUNCTION__);
}

CL_ProfilSinGerKombi::~CL_ProfilSinGerKombi() {
  TraceLaw(true, kTraceSubModule, __PRETTY_FUNCTION__);
  TraceLaw(false, kTraceSubModule, __PRETTY_FUNCTION__);
}

int32_t CL_ProfilSinGerKombi::SetProfilParam(int32_t, int32_t lParamCode, double* pdLambda, double* pdCurve,
                                             double* pdY1, double* pdM0, double* pdM1, double* pdK0, double* pdK1) {
  TraceLaw(true, kTraceSubModule, __PRETTY_FUNCTION__);
  auto in = [](const double* pd) { return pd != nullptr ? *pd : 0.0; };
  TraceLine(kTraceSubModule, "dLambda = %G, dCurve = %G, dY1 = %G, dM0 = %G, dM1 = %G, dK0 = %G, dK1 = %G\n",
            in(pdLambda), in(pdCurve), in(pdY1), in(pdM0), in(pdM1), in(pdK0), in(pdK1));
  switch (lParamCode) {
    case 123: case 127: case 126: case 137: case 136: case 237: case 236: case 267: case 367: break;
    default: return -4;
  }
  // The tests of the given values, each refusing a missing input like a
  // bad one.
  auto LambdaOk = [&](double& l) {
    if (pdLambda == nullptr || !LambdaInRange(*pdLambda)) return false;
    l = *pdLambda;
    return true;
  };
  auto CurveOk = [&](double& c) {
    if (pdCurve == nullptr || !CurveInRange(*pdCurve)) return false;
    c = *pdCurve;
    return true;
  };
  auto K0Ok = [&](double& k) {
    if (pdK0 == nullptr || !(std::fabs(*pdK0) >= m_dTolerance)) return false;
    k = *pdK0;
    return true;
  };
  auto K1Ok = [&](double& k) {
    if (pdK1 == nullptr || !(std::fabs(*pdK1) >= m_dTolerance)) return false;
    k = *pdK1;
    return true;
  };
  // C from the end value, the smaller root of the quadratic.
  auto CurveFromY = [&](double l, double k0, double& c) {
    if (pdY1 == nullptr) return false;
    const double d = 1.0 - m_dTwoPiMinus4 * *pdY1 / (l * k0);
    if (!(d >= 0.0)) return false;
    c = (1.0 - std::sqrt(d)) / m_dA;
    return CurveInRange(c);
  };
  // lambda from the two end accelerations.
  auto LambdaFromK = [&](double k0, double k1, double& l) {
    if (!(std::fabs(k1 - k0) >= m_dTolerance)) return false;
    l = k1 / (k1 - k0);
    return LambdaInRange(l);
  };
  double l = 0.0, c = 0.0, v = 0.0, k0 = 0.0, k1 = 0.0;
  switch (lParamCode) {
    case 123:
      if (!LambdaOk(l)) return -2;
      if (!CurveOk(c)) return -10;
      if (pdY1 == nullptr) return -5;
      v = 2.0 * *pdY1 / (2.0 - m_dA * c);
      break;
    case 127:
      if (!K1Ok(k1)) return -9;
      if (!LambdaOk(l)) return -2;
      if (!CurveOk(c)) return -10;
      v = -2.0 * c * (1.0 - l) * k1 / pi;
      break;
    case 126:
      if (!K0Ok(k0)) return -8;
      if (!LambdaOk(l)) return -2;
      if (!CurveOk(c)) return -10;
      v = 2.0 * l * c * k0 / pi;
      break;
    case 137:
      if (!K1Ok(k1)) return -9;
      if (!LambdaOk(l)) return -2;
      k0 = -(1.0 - l) * k1 / l;
      if (!CurveFromY(l, k0, c)) return -5;
      v = 2.0 * l * c * k0 / pi;
      break;
    case 136:
      if (!K0Ok(k0)) return -8;
      if (!LambdaOk(l)) return -2;
      if (!CurveFromY(l, k0, c)) return -5;
      v = 2.0 * l * c * k0 / pi;
      break;
    case 237:
      if (!CurveOk(c)) return -10;
      if (!K1Ok(k1)) return -9;
      if (pdY1 == nullptr) return -5;
      l = 1.0 + pi * *pdY1 / (c * k1 * (2.0 - m_dA * c));
      if (!LambdaInRange(l)) return -5;
      v = 2.0 * *pdY1 / (2.0 - m_dA * c);
      break;
    case 236:
      if (!K0Ok(k0)) return -8;
      if (!CurveOk(c)) return -10;
      if (pdY1 == nullptr) return -5;
      l = pi * *pdY1 / (k0 * c * (2.0 - m_dA * c));
      if (!LambdaInRange(l)) return -5;
      v = 2.0 * *pdY1 / (2.0 - m_dA * c);
      break;
    case 267:
      if (!K0Ok(k0)) return -8;
      if (!K1Ok(k1)) return -9;
      if (!(std::fabs(k1 - k0) >= m_dTolerance)) return -9;
      if (!CurveOk(c)) return -10;
      if (!LambdaFromK(k0, k1, l)) return -9;
      v = 2.0 * l * c * k0 / pi;
      break;
    case 367:
      if (!K0Ok(k0)) return -8;
      if (!K1Ok(k1)) return -9;
      if (!LambdaFromK(k0, k1, l)) return -9;
      if (!CurveFromY(l, k0, c)) return -5;
      v = 2.0 * l * c * k0 / pi;
      break;
    default:
      break;
  }
  // The complete set the curve has, the given values included.
  const double y = v * (2.0 - m_dA * c) / 2.0;
  k0 = v * pi / (2.0 * l * c);
  k1 = -v * pi / (2.0 * c * (1.0 - l));
  // Computed aside and published as one set.
  const double x1 = l * c, x2 = 1.0 - (1.0 - l) * c;
  const double c11 = 2.0 * l * c * v / pi, c12 = pi / (2.0 * l * c);
  const double c21 = v, c22 = -l * c * (1.0 - 2.0 / pi);
  const double c31 = 2.0 * c * (1.0 - l) * v / pi, c32 = pi / (2.0 * c * (1.0 - l)), c33 = -x2;
  const double c34 = v * (1.0 - c + 2.0 * l * c / pi);
  // Values so large (or not numbers) that a piece overflows would make the
  // curve NaN or infinite: no usable solution.
  using std::fabs;
  if (!AllFinite({y, k0, k1, c12, c32, fabs(c21) * 2.0, fabs(c31) + fabs(c34)})) return -5;
  taskLock();
  m_dXlim1 = x1;
  m_dXlim2 = x2;
  m_dC11 = c11;
  m_dC12 = c12;
  m_dC21 = c21;
  m_dC22 = c22;
  m_dC31 = c31;
  m_dC32 = c32;
  m_dC33 = c33;
  m_dC34 = c34;
  taskUnlock();
  TraceLine(kTraceSubModule, "m_dConst1 = %G, m_dConst2 = %G\n", m_dTwoPiMinus4, m_dA);
  TraceLine(kTraceSubModule, "dC1 = %G, m_dXlim1 = %G, m_dXlim2 = %G\n", v, x1, x2);
  TraceLine(kTraceSubModule, "m_dC11 = %G, m_dC12 = %G\n", c11, c12);
  TraceLine(kTraceSubModule, "m_dC21 = %G, m_dC22 = %G\n", c21, c22);
  TraceLine(kTraceSubModule, "m_dC31 = %G, m_dC32 = %G, m_dC33 = %G, m_dC34 = %G\n", c31, c32, c33, c34);
  for (auto [pd, d] : {std::pair{pdLambda, l}, {pdCurve, c}, {pdY1, y}, {pdM0, 0.0}, {pdM1, 0.0}, {pdK0, k0},
                       {pdK1, k1}})
    if (pd != nullptr) *pd = d;
  TraceLaw(false, kTraceSubModule, __PRETTY_FUNCTION__);
  return 0;
}

int32_t CL_ProfilSinGerKombi::Compute(double dX, double* pdY) {
  const double x = dX < 0.0 ? 0.0 : (dX > 1.0 ? 1.0 : dX);
  if (x <= m_dXlim1) {
    *pdY = m_dC11 * (1.0 - std::cos(m_dC12 * x));
  } else if (x <= m_dXlim2) {
    *pdY = m_dC21 * (x + m_dC22);
  } else {
    *pdY = m_dC31 * std::sin(m_dC32 * (x + m_dC33)) + m_dC34;
  }
  return 0;
}

int32_t CL_ProfilSinGerKombi::Show(bool bAll) {
  printf("m_szProfilName = %s\n", m_szProfilName);
  CL_Profil::Show(bAll);
  printf("m_dXlim2 = %.15g\n", m_dXlim2);
  return 0;
}
