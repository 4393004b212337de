// The seven motion laws: their curves, names and answers, on the plain
// shape and in the three-range frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "ProfilTestLaws.h"

namespace {

constexpr double kH = 1e-7;

double Slope(CL_Profil& p, double x, double h = kH) { return (Eval(p, x + h) - Eval(p, x - h)) / (2 * h); }

TEST(ProfilLaws, PlainCurveTable) {
  for (const LawRow& law : kLaws) {
    SCOPED_TRACE(law.pcStoredName);
    auto p = law.pfnMake();
    EXPECT_STREQ(p->m_szProfilName, law.pcStoredName);
    EXPECT_EQ(p->m_dCv, law.dCv);
    EXPECT_EQ(Eval(*p, 0.0), 0.0);
    EXPECT_NEAR(Eval(*p, 1.0), 1.0, 1e-15);
    EXPECT_NEAR(Eval(*p, 0.5), 0.5, 1e-15);
    EXPECT_EQ(Eval(*p, -0.3), 0.0);
    EXPECT_NEAR(Eval(*p, 1.7), 1.0, 1e-15);
    for (int i = 0; i <= 100; ++i) {
      const double u = i / 100.0;
      EXPECT_NEAR(Eval(*p, 1.0 - u), 1.0 - Eval(*p, u), 1e-12) << "u " << u;
    }
    EXPECT_NEAR(Slope(*p, 0.5), law.dCv != 0.0 ? law.dCv : 1.0, 1e-6);
  }
}

TEST(ProfilLaws, PeakAccelerationOfTheCurvedLaws) {
  constexpr double h = 1e-4;
  for (const LawRow& law : kLaws) {
    if (law.dPeakAcc == 0.0) continue;
    SCOPED_TRACE(law.pcStoredName);
    auto p = law.pfnMake();
    double dPeak = 0.0;
    for (double u = h; u <= 1.0 - h; u += h / 4)
      dPeak = std::max(dPeak, std::fabs(Eval(*p, u + h) - 2 * Eval(*p, u) + Eval(*p, u - h)) / (h * h));
    EXPECT_NEAR(dPeak / law.dPeakAcc, 1.0, 1e-3);
  }
}

// Value and slope meet where the curve's pieces join.
TEST(ProfilLaws, PiecewiseCurvesAreSmoothAtTheirJoints) {
  const struct {
    double (*pfnCurve)(double);
    std::vector<double> joints;
  } rows[] = {{CL_ProfilModSinus::ModifizierterSinus, {0.125, 0.875}},
              {CL_ProfilModTrapez::ModifiziertesTrapez, {0.125, 0.375, 0.625, 0.875}},
              {CL_ProfilQuad::QuadratischeParabel, {0.5}}};
  for (const auto& r : rows) {
    for (double b : r.joints) {
      SCOPED_TRACE(b);
      const double eps = 1e-9, h = 1e-6;
      EXPECT_NEAR(r.pfnCurve(b + eps), r.pfnCurve(b - eps), 1e-7);
      const double left = (r.pfnCurve(b) - r.pfnCurve(b - h)) / h;
      const double right = (r.pfnCurve(b + h) - r.pfnCurve(b)) / h;
      EXPECT_NEAR(left, right, 1e-4);
    }
  }
}

// C 0.6, lambda 0.3 on every curved law: a straight middle of slope
// V / N from 0.18 to 0.58, joined without a jump in value or slope.
TEST(ProfilLaws, FrameJoinsTheRangesForEveryLaw) {
  for (const LawRow& law : kLaws) {
    if (law.dCv == 0.0) continue;
    SCOPED_TRACE(law.pcStoredName);
    auto p = law.pfnMake();
    EXPECT_EQ(p->SetProfilC(0.6), 0);
    p->SetProfilLambda(0.3);
    EXPECT_NEAR(p->m_dXlim1, 0.18, 1e-15);
    EXPECT_NEAR(p->m_dXlim3, 0.58, 1e-15);
    const double dMiddle = law.dCv / (0.4 * law.dCv + 0.6);
    EXPECT_NEAR(p->m_dC22, dMiddle, 1e-15);
    EXPECT_NEAR(Slope(*p, 0.38), dMiddle, 1e-6);
    for (double b : {p->m_dXlim1, p->m_dXlim3}) {
      const double eps = 1e-9, h = 1e-6;
      EXPECT_NEAR(Eval(*p, b + eps), Eval(*p, b - eps), 1e-7) << b;
      EXPECT_NEAR((Eval(*p, b) - Eval(*p, b - h)) / h, (Eval(*p, b + h) - Eval(*p, b)) / h, 1e-4) << b;
    }
    EXPECT_NEAR(Eval(*p, 0.0), 0.0, 1e-12);
    EXPECT_NEAR(Eval(*p, 1.0), 1.0, 1e-12);
  }
  CL_ProfilEinfSinus sine;
  sine.SetProfilC(0.6);
  sine.SetProfilLambda(0.3);
  EXPECT_NEAR(sine.m_dC22, 1.27882, 1e-5);
}

TEST(ProfilLaws, EveryLawAnswersMinus20ToWhatItDoesNotSupport) {
  for (const LawRow& law : kLaws) {
    SCOPED_TRACE(law.pcStoredName);
    auto p = law.pfnMake();
    int32_t lCount = 1;
    __talProfilSegId ids{};
    __tasProfileSegName names{};
    __taProfilSegPar par{};
    double d[7] = {};
    char acFile[] = "profile.qvk";
    EXPECT_EQ(p->LoadProfilAnwender(acFile), -20);
    EXPECT_EQ(p->SetProfilKoeff(1, 2, 3, 4, 5), -20);
    EXPECT_EQ(p->SetProfilParam(0, 0, &d[0], &d[1], &d[2], &d[3], &d[4], &d[5], &d[6]), -20);
    EXPECT_EQ(p->SetMembers(2, d, d, d, d, d), -20);
    EXPECT_EQ(p->LoadProfilSegById(&lCount, &ids, &par), -20);
    EXPECT_EQ(p->LoadProfilSegByName(&lCount, &names, &par), -20);
    EXPECT_EQ(p->ProfilSegSetData(&lCount, &par), -20);
    EXPECT_EQ(p->ProfilSegDeleteAll(), -20);
    EXPECT_EQ(p->ProfilSegFreeAll(), -20);
  }
}

TEST(ProfilLaws, LambdaIsHandedBack) {
  for (const LawRow& law : kLaws) {
    auto p = law.pfnMake();
    p->SetProfilLambda(0.25);
    double d = -1;
    p->ShowProfilLambda(d);
    EXPECT_EQ(d, 0.25) << law.pcStoredName;
  }
}

TEST(ProfilGerade, StraightLineIgnoresItsShape) {
  CL_ProfilGerade line;
  const struct { double x, y; } rows[] = {{-0.3, 0.0}, {0.0, 0.0}, {0.25, 0.25}, {0.8, 0.8}, {1.0, 1.0}, {1.7, 1.0}};
  for (const auto& r : rows) EXPECT_EQ(Eval(line, r.x), r.y) << r.x;
  EXPECT_EQ(line.SetProfilC(0.5), -20);
  EXPECT_EQ(line.m_dCurve, 1.0);
  line.SetProfilLambda(0.2);
  EXPECT_EQ(line.m_dLambda, 0.2);
  EXPECT_EQ(line.m_dXlim1, 0.0);
  EXPECT_EQ(line.m_dC11, 0.0);
  EXPECT_EQ(line.m_dCv, 0.0);
  EXPECT_EQ(Eval(line, 0.3), 0.3);
}

}  // namespace
