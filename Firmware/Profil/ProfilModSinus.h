#pragma once
// A cam profile of a fixed motion law, shaped by C and lambda.
// The modified sine: a sine acceleration of a quarter period at each end
// joined by a sine of three times the period in between.

#include "Profil.h"

class CL_ProfilModSinus : public CL_Profil {
 public:
  CL_ProfilModSinus();
  ~CL_ProfilModSinus() override;

  int32_t Compute(double dX, double* pdY) override { return ComputeInFrame(dX, pdY, ModifizierterSinus); }
  void SetProfilLambda(double dLambda) override;
  void ShowProfilLambda(double& dLambda) override { dLambda = m_dLambda; }
  int32_t LoadProfilAnwender(char*) override { return ERR_PROFIL_NOT_SUPPORTED; }
  // Always 0: the profile table has checked C.
  int32_t SetProfilC(double dCurve) override;

  // The normalised curve on [0, 1].
  static double ModifizierterSinus(double u);
};
