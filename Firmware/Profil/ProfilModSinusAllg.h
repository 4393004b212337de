#pragma once
// The modified sine with given start and end velocities: a curve from 0
// to 1 with slope dM0 at 0 and dM1 at 1, zero acceleration at both ends
// and continuous acceleration, in four pieces of its own (not the C and
// lambda frame). Shaped through the boundary-value convention.

#include "Profil.h"

class CL_ProfilModSinusAllg : public CL_Profil {
 public:
  // The standard modified sine: lambda 0.5, both end velocities 0.
  CL_ProfilModSinusAllg();
  ~CL_ProfilModSinusAllg() override;

  int32_t Compute(double dX, double* pdY) override;
  void SetProfilLambda(double) override {}
  void ShowProfilLambda(double&) override {}
  int32_t LoadProfilAnwender(char*) override { return ERR_PROFIL_NOT_SUPPORTED; }
  // dLambda, dM0 and dM1 are the inputs; -2 for lambda outside
  // [0.0001, 0.9999] and for velocities that make the curve not finite.
  // Writes back dCurve 1, dY1 1, dK0 0 and dK1 0.
  int32_t SetProfilParam(int32_t lMirror, int32_t lParamCode, double* pdLambda, double* pdCurve, double* pdY1,
                         double* pdM0, double* pdM1, double* pdK0, double* pdK1) override;

  double m_dXlim2 = 0.0;
  double m_dC13 = 0.0, m_dC23 = 0.0, m_dC24 = 0.0, m_dC25 = 0.0, m_dC35 = 0.0;
  double m_dC41 = 0.0, m_dC42 = 0.0, m_dC43 = 0.0, m_dC44 = 0.0, m_dC45 = 0.0;
};
