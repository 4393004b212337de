#pragma once
// A cam profile of a fixed motion law, shaped by C and lambda.
// The polynomial of degree 5: f(u) = u^3 (6 u^2 - 15 u + 10).

#include "Profil.h"

class CL_ProfilPoly5 : public CL_Profil {
 public:
  CL_ProfilPoly5();
  ~CL_ProfilPoly5() override;

  int32_t Compute(double dX, double* pdY) override { return ComputeInFrame(dX, pdY, Poly5); }
  void SetProfilLambda(double dLambda) override;
  void ShowProfilLambda(double& dLambda) override { dLambda = m_dLambda; }
  int32_t LoadProfilAnwender(char*) override { return ERR_PROFIL_NOT_SUPPORTED; }
  // Always 0: the profile table has checked C.
  int32_t SetProfilC(double dCurve) override;

  // The normalised curve on [0, 1].
  static double Poly5(double u);
};
