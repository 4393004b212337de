#pragma once
// The seven motion laws as rows the profile tests run over.

#include <cmath>
#include <memory>
#include <numbers>

#include "Profil.h"
#include "ProfilEinfSinus.h"
#include "ProfilGenSinus.h"
#include "ProfilGerade.h"
#include "ProfilModSinus.h"
#include "ProfilModTrapez.h"
#include "ProfilPoly5.h"
#include "ProfilQuad.h"

struct LawRow {
  const char* pcStoredName;
  std::unique_ptr<CL_Profil> (*pfnMake)();
  double dCv;        // slope at the middle, 0 for the straight line
  double dPeakAcc;   // peak acceleration of the plain curve, 0 for the line
  int lTraceModule;  // debug-log sub-module, 0 for none
};

template <class T>
std::unique_ptr<CL_Profil> MakeLaw() {
  return std::make_unique<T>();
}

inline const LawRow kLaws[] = {
    {"simplsin", MakeLaw<CL_ProfilEinfSinus>, std::numbers::pi / 2, std::numbers::pi* std::numbers::pi / 2, 7},
    {"inclisin", MakeLaw<CL_ProfilGenSinus>, 2.0, 2 * std::numbers::pi, 8},
    {"modisincom", MakeLaw<CL_ProfilModSinus>, 1.7596033859537705,
     4 * std::numbers::pi* std::numbers::pi / (std::numbers::pi + 4), 9},
    {"modacctrcom", MakeLaw<CL_ProfilModTrapez>, 2.0, 8 * std::numbers::pi / (std::numbers::pi + 2), 10},
    {"poly5", MakeLaw<CL_ProfilPoly5>, 1.875, 10 / std::sqrt(3.0), 11},
    {"parable2", MakeLaw<CL_ProfilQuad>, 2.0, 4.0, 12},
    {"straight", MakeLaw<CL_ProfilGerade>, 0.0, 0.0, 0},
};

inline double Eval(CL_Profil& p, double x) {
  double y = -99.0;
  EXPECT_EQ(p.Compute(x, &y), 0);
  return y;
}
