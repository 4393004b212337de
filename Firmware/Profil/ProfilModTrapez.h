#pragma once
// A cam profile of a fixed motion law, shaped by C and lambda.
// The modified acceleration trapezoid: sine flanks and a constant
// acceleration, the second half the first mirrored.

#include "Profil.h"

class CL_ProfilModTrapez : public CL_Profil {
 public:
  CL_ProfilModTrapez();
  ~CL_ProfilModTrapez() override;

  int32_t Compute(double dX, double* pdY) override { return ComputeInFrame(dX, pdY, ModifiziertesTrapez); }
  void SetProfilLambda(double dLambda) override;
  void ShowProfilLambda(double& dLambda) override { dLambda = m_dLambda; }
  int32_t LoadProfilAnwender(char*) override { return ERR_PROFIL_NOT_SUPPORTED; }
  // Always 0: the profile table has checked C.
  int32_t SetProfilC(double dCurve) override;

  // The normalised curve on [0, 1].
  static double ModifiziertesTrapez(double u);
  // The first half of the curve.
  static double ModifiziertesTrapez_bis_Haelfte(double u);
};
