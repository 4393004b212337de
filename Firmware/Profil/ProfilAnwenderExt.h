#pragma once
// A cam profile of n cubic intervals handed over in memory: on equal
// intervals of [0, 1], or on knots normalised to [0, 1]. Within interval
// k, y = A + B t + C t² + D t³ with t the distance from the knot.

#include "Profil.h"

class CL_ProfilAnwenderExt : public CL_Profil {
 public:
  CL_ProfilAnwenderExt();
  ~CL_ProfilAnwenderExt() override;

  // -30 (y untouched) until SetMembers has succeeded once.
  int32_t Compute(double dX, double* pdY) override;
  void SetProfilLambda(double) override {}
  void ShowProfilLambda(double&) override {}
  int32_t LoadProfilAnwender(char*) override { return ERR_PROFIL_NOT_SUPPORTED; }
  // n intervals from a, b, c, d (n values each) and, unless pdX is null,
  // the n + 1 knots. 0, or -3 (the profile unchanged) for n below 1, a
  // missing array, no memory, knots whose last is not above the first, or
  // a coefficient or knot that is no finite number.
  // A new set replaces the old one at once; the old arrays are freed
  // after.
  int32_t SetMembers(int32_t lN, double* pdX, double* pdA, double* pdB, double* pdC, double* pdD) override;

  // The bisection's cap on the search for a knot interval.
  static constexpr int kMaxBisectionSteps = 100;

  int32_t m_lN = 0;
  bool m_bEquiDistantX = false;
  double* m_pdX = nullptr;  // n + 1 knots, X[0] = 0, X[n] = 1
  double* m_pdA = nullptr;
  double* m_pdB = nullptr;
  double* m_pdC = nullptr;
  double* m_pdD = nullptr;
};
