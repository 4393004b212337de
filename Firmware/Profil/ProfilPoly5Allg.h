#pragma once
// The polynomial of degree 5 through 0 at x = 0 with a given end value
// and given velocities and accelerations at both ends.

#include "Profil.h"

class CL_ProfilPoly5Allg : public CL_Profil {
 public:
  CL_ProfilPoly5Allg();

  int32_t Compute(double dX, double* pdY) override;
  // Stored and handed out; the curve does not use it.
  void SetProfilLambda(double dLambda) override { m_dLambda = dLambda; }
  void ShowProfilLambda(double& dLambda) override { dLambda = m_dLambda; }
  int32_t LoadProfilAnwender(char*) override { return ERR_PROFIL_NOT_SUPPORTED; }
  // End value, velocities at 0 and 1, accelerations at 0 and 1; the five
  // coefficients change as one under the interrupt lock; 0. Values that
  // make the curve not finite are refused with -2, the coefficients kept.
  int32_t SetProfilKoeff(double dY1, double dM0, double dM1, double dK0, double dK1) override;
  using CL_Profil::Show;
  // The coefficients with their addresses, then the base dump.
  void Show();

  double m_dA1 = 0.0, m_dA2 = 0.0, m_dA3 = 10.0, m_dA4 = -15.0, m_dA5 = 6.0;
};
