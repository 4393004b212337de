#pragma once
// A cam profile of a fixed motion law, shaped by C and lambda.
// The simple sine: f(u) = (1 - cos(pi u)) / 2.

#include "Profil.h"

class CL_ProfilEinfSinus : public CL_Profil {
 public:
  CL_ProfilEinfSinus();
  ~CL_ProfilEinfSinus() override;

  int32_t Compute(double dX, double* pdY) override { return ComputeInFrame(dX, pdY, EinfacherSinus); }
  void SetProfilLambda(double dLambda) override;
  void ShowProfilLambda(double& dLambda) override { dLambda = m_dLambda; }
  int32_t LoadProfilAnwender(char*) override { return ERR_PROFIL_NOT_SUPPORTED; }
  // Always 0: the profile table has checked C.
  int32_t SetProfilC(double dCurve) override;

  // The normalised curve on [0, 1].
  static double EinfacherSinus(double u);
};
