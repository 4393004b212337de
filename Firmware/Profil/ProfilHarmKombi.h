#pragma once
// The harmonic combination: a modified-sine acceleration pulse over
// [0, lambda] followed by a quarter sine of velocity down to rest at x = 1,
// in three pieces of its own (not the C and lambda frame). It starts with
// a given velocity and ends at rest with a given acceleration (mirrored:
// starts at rest with an acceleration and ends with a velocity). Shaped
// through the boundary-value convention from three of lambda, the start
// velocity, the end acceleration and the end value.

#include <cstdint>

#include "Profil.h"

class CL_ProfilHarmKombi : public CL_Profil {
 public:
  // Unmirrored, from end value 1, start velocity 5 and end acceleration 1.
  CL_ProfilHarmKombi();
  ~CL_ProfilHarmKombi() override;

  int32_t Compute(double dX, double* pdY) override;
  void SetProfilLambda(double) override {}
  void ShowProfilLambda(double&) override {}
  int32_t LoadProfilAnwender(char*) override { return ERR_PROFIL_NOT_SUPPORTED; }
  // Codes 147, 137, 134, 347 (mirrored 156, 136, 135, 356). -3 for a mirror
  // value other than 0 or 1, -4 for another code, -2 for lambda outside
  // [0.0001, 0.9999], -9 / -8 for an end (mirrored: start) acceleration
  // near 0, -6 / -7 when the first phase would accelerate with the sign of
  // that acceleration, -5 for no usable solution (also for values that
  // make the curve not finite). A missing input is refused like a bad one.
  // Every value is tested before anything changes: a refused call leaves
  // the curve and the mirror flag.
  int32_t SetProfilParam(int32_t lMirror, int32_t lParamCode, double* pdLambda, double* pdCurve, double* pdY1,
                         double* pdM0, double* pdM1, double* pdK0, double* pdK1) override;

  // The unmirrored curve.
  double HarmonischeKombination(double dX) const;
  // The name, the base dump and the fields the base dump does not know.
  int32_t Show(bool bAll) override;

  uint8_t m_ucMirror = 0;
  const double m_dTolerance = 1e-8;
  const double m_dConst1, m_dConst2, m_dConst3, m_dConst4, m_dConst5, m_dConst6, m_dConst7;
  double m_dXlim2 = 0.0;
  double m_dC13 = 0.0, m_dC23 = 0.0, m_dC24 = 0.0, m_dC25 = 0.0;
  double m_dY1 = 1.0;
};
