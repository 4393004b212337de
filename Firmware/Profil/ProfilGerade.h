#pragma once
// The straight line y = x: a cam profile without shape; lambda is kept
// only to be handed out again.

#include "Profil.h"

class CL_ProfilGerade : public CL_Profil {
 public:
  CL_ProfilGerade();

  int32_t Compute(double dX, double* pdY) override;
  void SetProfilLambda(double dLambda) override { m_dLambda = dLambda; }
  void ShowProfilLambda(double& dLambda) override { dLambda = m_dLambda; }
  int32_t LoadProfilAnwender(char*) override { return ERR_PROFIL_NOT_SUPPORTED; }
};
