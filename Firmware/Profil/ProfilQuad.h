#pragma once
// A cam profile of a fixed motion law, shaped by C and lambda.
// Two quadratic parabolas: 2 u^2 up to the middle, 1 - 2 (1 - u)^2 after it.

#include "Profil.h"

class CL_ProfilQuad : public CL_Profil {
 public:
  CL_ProfilQuad();
  ~CL_ProfilQuad() override;

  int32_t Compute(double dX, double* pdY) override { return ComputeInFrame(dX, pdY, QuadratischeParabel); }
  void SetProfilLambda(double dLambda) override;
  void ShowProfilLambda(double& dLambda) override { dLambda = m_dLambda; }
  int32_t LoadProfilAnwender(char*) override { return ERR_PROFIL_NOT_SUPPORTED; }
  // Always 0: the profile table has checked C.
  int32_t SetProfilC(double dCurve) override;

  // The normalised curve on [0, 1].
  static double QuadratischeParabel(double u);
};
