#include "ProfilQuad.h"

#include <cmath>
#include <numbers>

namespace {

constexpr int kTraceSubModule = 12;

}  // namespace

CL_ProfilQuad::CL_ProfilQuad() { SetUpLaw("parable2", 2.0, kTraceSubModule, __PRETTY_FUNCTION__); }

CL_ProfilQuad::~CL_ProfilQuad() {
  TraceLaw(true, kTraceSubModule, __PRETTY_FUNCTION__);
  TraceLaw(false, kTraceSubModule, __PRETTY_FUNCTION__);
}

void CL_ProfilQuad::SetProfilLambda(double dLambda) { StoreLambda(dLambda, kTraceSubModule, __PRETTY_FUNCTION__); }

int32_t CL_ProfilQuad::SetProfilC(double dCurve) { return StoreCurve(dCurve, kTraceSubModule, __PRETTY_FUNCTION__); }

double CL_ProfilQuad::QuadratischeParabel(double u) {
  if (u <= 0.5) return 2.0 * u * u;
  const double w = 1.0 - u;
  return 1.0 - 2.0 * w * w;
}
