/*
 * Supplies the simple sine law: Compute hands EinfacherSinus to the inherited ComputeInFrame,
 * while name, C and lambda go to inherited helpers.
 */
#include "ProfilEinfSinus.h"

#include <cmath>
#include <numbers>

namespace {

constexpr int kTraceSubModule = 7;

}  // namespace

CL_ProfilEinfSinus::CL_ProfilEinfSinus() {
  // pi / 2 equals the steepest slope of EinfacherSinus, reached at u = 0.5.
  SetUpLaw("simplsin", std::numbers::pi / 2.0, kTraceSubModule, __PRETTY_FUNCTION__);
}

CL_ProfilEinfSinus::~CL_ProfilEinfSinus() {
  TraceLaw(true, kTraceSubModule, __PRETTY_FUNCTION__);
  TraceLaw(false, kTraceSubModule, __PRETTY_FUNCTION__);
}

void CL_ProfilEinfSinus::SetProfilLambda(double dLambda) { StoreLambda(dLambda, kTraceSubModule, __PRETTY_FUNCTION__); }

int32_t CL_ProfilEinfSinus::SetProfilC(double dCurve) {
  return StoreCurve(dCurve, kTraceSubModule, __PRETTY_FUNCTION__);
}

double CL_ProfilEinfSinus::EinfacherSinus(double u) { return 0.5 * (1.0 - std::cos(std::numbers::pi * u)); }
