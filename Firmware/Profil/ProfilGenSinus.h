#pragma once
// A cam profile of a fixed motion law, shaped by C and lambda.
// The inclined sine (cycloid): f(u) = u - sin(2 pi u) / (2 pi).

#include "Profil.h"

class CL_ProfilGenSinus : public CL_Profil {
 public:
  CL_ProfilGenSinus();
  ~CL_ProfilGenSinus() override;

  int32_t Compute(double dX, double* pdY) override { return ComputeInFrame(dX, pdY, GeneigterSinus); }
  void SetProfilLambda(double dLambda) override;
  void ShowProfilLambda(double& dLambda) override { dLambda = m_dLambda; }
  int32_t LoadProfilAnwender(char*) override { return ERR_PROFIL_NOT_SUPPORTED; }
  // Always 0: the profile table has checked C.
  int32_t SetProfilC(double dCurve) override;

  // The normalised curve on [0, 1].
  static double GeneigterSinus(double u);
};
