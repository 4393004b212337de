/*
 * Supplies the modified sine law: Compute hands ModifizierterSinus to the inherited
 * ComputeInFrame, while name, C and lambda go to inherited helpers.
 */
#include "ProfilModSinus.h"

#include <cmath>
#include <numbers>

namespace {

constexpr int kTraceSubModule = 9;

}  // namespace

CL_ProfilModSinus::CL_ProfilModSinus() {
  // Equals the steepest slope of ModifizierterSinus, 4 K = 1.76 at u = 0.5.
  SetUpLaw("modisincom", 4.0 * std::numbers::pi / (std::numbers::pi + 4.0), kTraceSubModule, __PRETTY_FUNCTION__);
}

CL_ProfilModSinus::~CL_ProfilModSinus() {
  TraceLaw(true, kTraceSubModule, __PRETTY_FUNCTION__);
  TraceLaw(false, kTraceSubModule, __PRETTY_FUNCTION__);
}

void CL_ProfilModSinus::SetProfilLambda(double dLambda) { StoreLambda(dLambda, kTraceSubModule, __PRETTY_FUNCTION__); }

int32_t CL_ProfilModSinus::SetProfilC(double dCurve) {
  return StoreCurve(dCurve, kTraceSubModule, __PRETTY_FUNCTION__);
}

double CL_ProfilModSinus::ModifizierterSinus(double u) {
  constexpr double pi = std::numbers::pi;
  // This factor makes the last two pieces meet at 0.875; at u = 0.5 the middle piece gives K * (2
  // / pi + 0.5) = 0.5.
  constexpr double K = pi / (pi + 4.0);
  constexpr double k4Pi = 4.0 * pi;
  if (u <= 0.125) return K * (u - std::sin(k4Pi * u) / k4Pi);
  if (u <= 0.875) return K * (2.0 / pi + u - (9.0 / k4Pi) * std::sin((k4Pi / 3.0) * (u + 0.25)));
  return 1.0 + K * (u - 1.0 - std::sin(k4Pi * (u - 0.5)) / k4Pi);
}
