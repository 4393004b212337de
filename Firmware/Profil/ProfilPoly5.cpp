#include "ProfilPoly5.h"

#include <cmath>
#include <numbers>

namespace {

constexpr int kTraceSubModule = 11;

}  // namespace

CL_ProfilPoly5::CL_ProfilPoly5() { SetUpLaw("poly5", 1.875, kTraceSubModule, __PRETTY_FUNCTION__); }

CL_ProfilPoly5::~CL_ProfilPoly5() {
  TraceLaw(true, kTraceSubModule, __PRETTY_FUNCTION__);
  TraceLaw(false, kTraceSubModule, __PRETTY_FUNCTION__);
}

void CL_ProfilPoly5::SetProfilLambda(double dLambda) { StoreLambda(dLambda, kTraceSubModule, __PRETTY_FUNCTION__); }

int32_t CL_ProfilPoly5::SetProfilC(double dCurve) { return StoreCurve(dCurve, kTraceSubModule, __PRETTY_FUNCTION__); }

double CL_ProfilPoly5::Poly5(double u) { return u * u * u * (u * (6.0 * u - 15.0) + 10.0); }
