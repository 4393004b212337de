#pragma once
// The modified acceleration trapezoid that ends at rest with a constant
// deceleration (mirrored: starts at rest with a constant acceleration):
// a trapezoid pulse over [0, lambda], then a quarter-sine rise to the
// deceleration G held to the end, in five pieces of its own. Shaped
// through the boundary-value convention: lambda and the sign of the end
// value, or the end (mirrored: start) acceleration.

#include <cstdint>

#include "Profil.h"

class CL_ProfilModTrapezAllg : public CL_Profil {
 public:
  // Unmirrored, lambda 0.5, rising to 1.
  CL_ProfilModTrapezAllg();
  ~CL_ProfilModTrapezAllg() override;

  int32_t Compute(double dX, double* pdY) override;
  void SetProfilLambda(double) override {}
  void ShowProfilLambda(double&) override {}
  int32_t LoadProfilAnwender(char*) override { return ERR_PROFIL_NOT_SUPPORTED; }
  // -3 for a mirror value other than 0 or 1, -4 for a code other than 13
  // (or 7 unmirrored, 6 mirrored), -2 for lambda outside [0.0001, 0.9999],
  // -9 / -8 for an acceleration below 2.025 or one so large (from about
  // 1e16, infinite, NaN) that the curve is no longer finite. Every value
  // is tested before anything changes: a refused call leaves the curve and
  // the mirror flag.
  int32_t SetProfilParam(int32_t lMirror, int32_t lParamCode, double* pdLambda, double* pdCurve, double* pdY1,
                         double* pdM0, double* pdM1, double* pdK0, double* pdK1) override;

  // The unmirrored curve.
  double ModTrapezAllg(double dX) const;

  uint8_t m_ucMirror = 0;
  const double m_dConst1, m_dConst2, m_dConst3, m_dConst4, m_dConst5, m_dConst6;
  double m_dXlim2 = 0.0, m_dXlim4 = 0.0;
  double m_dC13 = 0.0, m_dC23 = 0.0, m_dC24 = 0.0, m_dC35 = 0.0, m_dC36 = 0.0;
  double m_dC41 = 0.0, m_dC42 = 0.0, m_dC43 = 0.0, m_dC44 = 0.0, m_dC45 = 0.0, m_dC46 = 0.0;
  double m_dC51 = 0.0, m_dC52 = 0.0;
  double m_dY1 = 1.0;
};
