/*
 * Supplies the modified trapezoid law: Compute hands ModifiziertesTrapez to the inherited
 * ComputeInFrame, while name, C and lambda go to inherited helpers.
 */
#include "ProfilModTrapez.h"

#include <cmath>
#include <numbers>

namespace {

constexpr int kTraceSubModule = 10;

}  // namespace

// 2.0 equals the steepest slope of the curve, reached at u = 0.5.
CL_ProfilModTrapez::CL_ProfilModTrapez() { SetUpLaw("modacctrcom", 2.0, kTraceSubModule, __PRETTY_FUNCTION__); }

CL_ProfilModTrapez::~CL_ProfilModTrapez() {
  TraceLaw(true, kTraceSubModule, __PRETTY_FUNCTION__);
  TraceLaw(false, kTraceSubModule, __PRETTY_FUNCTION__);
}

void CL_ProfilModTrapez::SetProfilLambda(double dLambda) { StoreLambda(dLambda, kTraceSubModule, __PRETTY_FUNCTION__); }

int32_t CL_ProfilModTrapez::SetProfilC(double dCurve) {
  return StoreCurve(dCurve, kTraceSubModule, __PRETTY_FUNCTION__);
}

double CL_ProfilModTrapez::ModifiziertesTrapez(double u) {
  // The halves meet because the first reaches 0.5 at u = 0.5. u = 0.75 gives 1 - 0.1045 = 0.8955.
  return u <= 0.5 ? ModifiziertesTrapez_bis_Haelfte(u) : 1.0 - ModifiziertesTrapez_bis_Haelfte(1.0 - u);
}

double CL_ProfilModTrapez::ModifiziertesTrapez_bis_Haelfte(double u) {
  constexpr double pi = std::numbers::pi;
  constexpr double k4Pi = 4.0 * pi;
  if (u <= 0.125) return (2.0 / (pi + 2.0)) * (u - std::sin(k4Pi * u) / k4Pi);
  // Constant acceleration of 8 pi / (pi + 2) = 4.89.
  if (u <= 0.375) return (k4Pi * u * u + (2.0 - pi) * u + (pi / 16.0 - 1.0 / (2.0 * pi))) / (pi + 2.0);
  return (2.0 / (pi + 2.0)) * ((pi + 1.0) * u - pi / 4.0 - std::sin(k4Pi * (u - 0.25)) / k4Pi);
}
