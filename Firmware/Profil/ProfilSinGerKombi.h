#pragma once
// The sine-straight-line combination: a quarter-sine velocity rise over
// [0, lambda C], a straight line, and a quarter-sine velocity fall over the
// last (1 - lambda) C, at rest at both ends. Shaped through the
// boundary-value convention from three of lambda, C, the end value and
// the start and end accelerations; it is not mirrored.

#include <cstdint>

#include "Profil.h"

class CL_ProfilSinGerKombi : public CL_Profil {
 public:
  // lambda 0.5, C 0.5, rising to 1.
  CL_ProfilSinGerKombi();
  ~CL_ProfilSinGerKombi() override;

  int32_t Compute(double dX, double* pdY) override;
  void SetProfilLambda(double) override {}
  void ShowProfilLambda(double&) override {}
  int32_t LoadProfilAnwender(char*) override { return ERR_PROFIL_NOT_SUPPORTED; }
  // Codes 123, 127, 126, 137, 136, 237, 236, 267, 367; lMirror is ignored.
  // -4 for another code, -2 for a given lambda outside [0.0001, 0.9999],
  // -10 for a given C outside [0.0001, 1], -8 / -9 for a start / end
  // acceleration near 0 (-9 also when the two give no lambda in range),
  // -5 for no usable solution (also for values that make the curve not
  // finite). A missing input is refused like a bad one. A refused call
  // leaves the curve as it was and writes nothing back.
  int32_t SetProfilParam(int32_t lMirror, int32_t lParamCode, double* pdLambda, double* pdCurve, double* pdY1,
                         double* pdM0, double* pdM1, double* pdK0, double* pdK1) override;
  // The name, the base dump and the second limit.
  int32_t Show(bool bAll) override;

  const double m_dTolerance = 1e-8;
  const double m_dTwoPiMinus4;  // 2 pi - 4
  const double m_dA;            // 2 - 4 / pi
  double m_dXlim2 = 0.0;
};
