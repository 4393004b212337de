/*
 * Supplies the inclined sine law: Compute hands GeneigterSinus to the inherited ComputeInFrame,
 * while name, C and lambda go to inherited helpers.
 */
#include "ProfilGenSinus.h"

#include <cmath>
#include <numbers>

namespace {

constexpr int kTraceSubModule = 8;

}  // namespace

// 2.0 equals the steepest slope of GeneigterSinus, 1 - cos(2 pi u) at u = 0.5.
CL_ProfilGenSinus::CL_ProfilGenSinus() { SetUpLaw("inclisin", 2.0, kTraceSubModule, __PRETTY_FUNCTION__); }

CL_ProfilGenSinus::~CL_ProfilGenSinus() {
  TraceLaw(true, kTraceSubModule, __PRETTY_FUNCTION__);
  TraceLaw(false, kTraceSubModule, __PRETTY_FUNCTION__);
}

void CL_ProfilGenSinus::SetProfilLambda(double dLambda) { StoreLambda(dLambda, kTraceSubModule, __PRETTY_FUNCTION__); }

int32_t CL_ProfilGenSinus::SetProfilC(double dCurve) {
  return StoreCurve(dCurve, kTraceSubModule, __PRETTY_FUNCTION__);
}

double CL_ProfilGenSinus::GeneigterSinus(double u) {
  constexpr double k2Pi = 2.0 * std::numbers::pi;
  return u - std::sin(k2Pi * u) / k2Pi;
}
