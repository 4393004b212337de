// The combined motion laws: the harmonic combination (modified-sine pulse,
// then a quarter sine down to rest) and the sine-straight-line
// combination; their parameter solutions, boundary values checked by
// finite differences, refusals that leave the curve alone, and their way
// through the profile table.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "GlobalDebug.h"
#include "ProfilContr.h"
#include "ProfilFiniteDiff.h"
#include "ProfilEinfSinus.h"
#include "ProfilHarmKombi.h"
#include "ProfilSinGerKombi.h"
#include "kernelHost.h"
#include "msgQLib.h"

namespace {

constexpr double kTol = 1e-3;
constexpr double kExact = 1e-12;
constexpr double kUnset = 12345.0;  // a value the caller holds

// Position, velocity and acceleration agree on both sides of a joint.
void ExpectContinuousAt(CL_Profil& p, double x) {
  SCOPED_TRACE(x);
  EXPECT_NEAR(Y(p, x - kH), Y(p, x + kH), 10 * kH * (1 + std::fabs(Slope(p, x))));
  const double dLeft = (Y(p, x) - Y(p, x - kH)) / kH, dRight = (Y(p, x + kH) - Y(p, x)) / kH;
  EXPECT_NEAR(dLeft, dRight, 1e-3 * (1 + std::fabs(Curvature(p, x))));
  const double dLeftK = (Y(p, x) - 2 * Y(p, x - kH) + Y(p, x - 2 * kH)) / (kH * kH);
  const double dRightK = (Y(p, x + 2 * kH) - 2 * Y(p, x + kH) + Y(p, x)) / (kH * kH);
  EXPECT_NEAR(dLeftK, dRightK, 0.05 * (1 + std::fabs(dLeftK)));
}

// The seven values of the convention, preset to what the caller holds.
struct Values {
  double d[7] = {kUnset, kUnset, kUnset, kUnset, kUnset, kUnset, kUnset};
  int32_t Set(CL_Profil& p, int32_t lMirror, int32_t lCode) {
    return p.SetProfilParam(lMirror, lCode, &d[0], &d[1], &d[2], &d[3], &d[4], &d[5], &d[6]);
  }
};
enum { kLambda, kCurve, kY1, kM0, kM1, kK0, kK1 };
using Given = std::vector<std::pair<int, double>>;

template <class F>
void InTask(F&& f) {
  host::runInTaskFn(std::forward<F>(f));
}

// The curve at a few points, to see that a refusal left it alone.
std::vector<double> Curve(CL_Profil& p) {
  std::vector<double> v;
  for (int i = 0; i <= 10; i++) v.push_back(Y(p, i / 10.0));
  return v;
}

struct Row {
  int32_t lMirror;
  int32_t lCode;
  Given given;
  int32_t lResult;
  Given expected;  // written back, to 1e-12
};

// Sets a row on a fresh curve; on a refusal checks that nothing was
// written back and the curve stayed as it was.
template <class Law>
void CheckRow(Law& p, const Row& row, Values& v) {
  const std::vector<double> before = Curve(p);
  for (auto [i, d] : row.given) v.d[i] = d;
  const Values given = v;
  ASSERT_EQ(row.lResult, v.Set(p, row.lMirror, row.lCode));
  if (row.lResult != 0) {
    for (int i = 0; i < 7; i++) EXPECT_EQ(given.d[i], v.d[i]) << i;
    EXPECT_EQ(before, Curve(p));
    return;
  }
  for (auto [i, d] : row.expected) EXPECT_NEAR(d, v.d[i], kExact) << i;
}

TEST(CL_ProfilHarmKombi, Table) {
  const std::vector<Row> rows = {
      {0, 137, {{kLambda, 0.5}, {kY1, 1}, {kK1, -5}}, 0,
       {{kM0, 0.1906341725264337}, {kM1, 0}, {kK0, 0}, {kCurve, 1}, {kLambda, 0.5}, {kY1, 1}, {kK1, -5}}},
      {0, 137, {{kLambda, 0.5}, {kY1, 1}, {kK1, -1}}, -5, {}},
      {0, 137, {{kLambda, 0.5}, {kY1, 1}, {kK1, 0}}, -9, {}},
      {1, 136, {{kLambda, 0.5}, {kY1, 1}, {kK0, 5}}, 0,
       {{kM1, 0.1906341725264337}, {kM0, 0}, {kK0, 5}, {kK1, 0}, {kCurve, 1}, {kLambda, 0.5}}},
      {0, 347, {{kY1, 1}, {kM0, 0}, {kK1, -5}}, 0, {{kLambda, 0.47973860000776847}, {kM1, 0}, {kK0, 0}}},
      {0, 147, {{kLambda, 0.5}, {kM0, 2}, {kK1, -5}}, -6, {}},
      {0, 147, {{kLambda, 0.5}, {kM0, 1}, {kK1, -5}}, 0, {{kY1, 1.1746976130905071}, {kCurve, 1}}},
      {0, 134, {{kLambda, 0.5}, {kY1, 1}, {kM0, 0}}, 0, {{kK1, -5.214566064158095}, {kK0, 0}}},
      {2, 137, {{kLambda, 0.5}, {kY1, 1}, {kK1, -5}}, -3, {}},
      {0, 123, {{kLambda, 0.5}, {kCurve, 0.5}, {kY1, 1}}, -4, {}},
      // Mirrored codes are refused unmirrored and the other way round.
      {0, 136, {{kLambda, 0.5}, {kY1, 1}, {kK0, 5}}, -4, {}},
      {1, 137, {{kLambda, 0.5}, {kY1, 1}, {kK1, -5}}, -4, {}},
      {1, 156, {{kLambda, 0.5}, {kM1, 2}, {kK0, 5}}, -7, {}},
      {1, 136, {{kLambda, 0.5}, {kY1, 1}, {kK0, 0}}, -8, {}},
      {0, 147, {{kLambda, 1.0}, {kM0, 1}, {kK1, -5}}, -2, {}},
  };
  InTask([&] {
    for (const Row& row : rows) {
      SCOPED_TRACE(testing::Message() << "mirror " << row.lMirror << " code " << row.lCode);
      CL_ProfilHarmKombi p;
      Values v;
      CheckRow(p, row, v);
      if (row.lResult != 0 || row.lMirror != 0) continue;
      // The boundary values written back are those of the curve.
      const double dLambda = v.d[kLambda];
      EXPECT_NEAR(0.0, Y(p, 0.0), kExact);
      EXPECT_NEAR(v.d[kM0], Slope(p, 0.0), kTol);
      EXPECT_NEAR(0.0, Curvature(p, 0.0), 0.05);
      EXPECT_NEAR(v.d[kY1], Y(p, 1.0), kExact);
      EXPECT_NEAR(0.0, Slope(p, 1.0), kTol);
      EXPECT_NEAR(v.d[kK1], Curvature(p, 1.0), 0.05);
      ExpectContinuousAt(p, dLambda / 4);
      ExpectContinuousAt(p, dLambda);
    }
  });
}

TEST(CL_ProfilHarmKombi, MirroredIsThePointReflectedCurve) {
  InTask([] {
    CL_ProfilHarmKombi plain, mirrored;
    Values a, b;
    a.d[kLambda] = 0.5, a.d[kY1] = 1, a.d[kK1] = -5;
    b.d[kLambda] = 0.5, b.d[kY1] = 1, b.d[kK0] = 5;
    ASSERT_EQ(0, a.Set(plain, 0, 137));
    ASSERT_EQ(0, b.Set(mirrored, 1, 136));
    for (int i = 0; i <= 100; i++) {
      const double x = i / 100.0;
      EXPECT_NEAR(1.0 - Y(plain, 1.0 - x), Y(mirrored, x), kExact) << x;
    }
    // Starts at rest with the written-back acceleration, ends with dM1.
    EXPECT_NEAR(0.0, Slope(mirrored, 0.0), kTol);
    EXPECT_NEAR(b.d[kK0], Curvature(mirrored, 0.0), 0.05);
    EXPECT_NEAR(b.d[kM1], Slope(mirrored, 1.0), kTol);
    EXPECT_NEAR(1.0, Y(mirrored, 1.0), kExact);
    // Clamped outside [0, 1].
    EXPECT_EQ(Y(mirrored, 0.0), Y(mirrored, -0.5));
    EXPECT_EQ(Y(mirrored, 1.0), Y(mirrored, 1.5));
  });
}

TEST(CL_ProfilHarmKombi, FreshCurveRisesAboveOneAndComesBack) {
  InTask([] {
    CL_ProfilHarmKombi p;
    double dLambda = kUnset;
    p.ShowProfilLambda(dLambda);
    EXPECT_EQ(kUnset, dLambda);
    EXPECT_NEAR(0.5439316636456075, p.m_dXlim2, kExact);
    EXPECT_EQ(0, p.m_ucMirror);
    double dMax = -1, xMax = -1;
    for (int i = 0; i <= 10000; i++) {
      const double x = i / 10000.0, y = Y(p, x);
      if (y > dMax) dMax = y, xMax = x;
    }
    EXPECT_NEAR(1.1036, dMax, 5e-4);
    EXPECT_NEAR(0.444, xMax, 2e-3);
    EXPECT_NEAR(5.0, Slope(p, 0.0), kTol);
    EXPECT_NEAR(1.0, Y(p, 1.0), kExact);
    EXPECT_NEAR(0.0, Slope(p, 1.0), kTol);
    EXPECT_NEAR(1.0, Curvature(p, 1.0), 0.05);
  });
}

// A mirrored call that is refused must not leave the old curve evaluated
// mirrored.
TEST(CL_ProfilHarmKombi, RefusalKeepsTheMirrorFlag) {
  InTask([] {
    CL_ProfilHarmKombi p;
    const std::vector<double> before = Curve(p);
    for (auto [lCode, d] : {std::pair{136, 1.0}, {136, 0.0}, {137, 5.0}, {155, 5.0}}) {
      Values v;
      v.d[kLambda] = 0.5, v.d[kY1] = 1, v.d[kM1] = 0, v.d[kK0] = d;
      EXPECT_NE(0, v.Set(p, 1, lCode)) << lCode;
      EXPECT_EQ(0, p.m_ucMirror) << lCode;
      EXPECT_EQ(before, Curve(p)) << lCode;
    }
    // And the other way round: a refused unmirrored call keeps a mirrored
    // curve mirrored.
    Values m;
    m.d[kLambda] = 0.5, m.d[kY1] = 1, m.d[kK0] = 5;
    ASSERT_EQ(0, m.Set(p, 1, 136));
    const std::vector<double> mirrored = Curve(p);
    Values bad;
    bad.d[kLambda] = 0.5, bad.d[kY1] = 1, bad.d[kK1] = -1;
    EXPECT_EQ(-5, bad.Set(p, 0, 137));
    EXPECT_EQ(1, p.m_ucMirror);
    EXPECT_EQ(mirrored, Curve(p));
  });
}

TEST(CL_ProfilSinGerKombi, Table) {
  const std::vector<Row> rows = {
      {0, 123, {{kLambda, 0.5}, {kCurve, 0.5}, {kY1, 1}}, 0,
       {{kK0, 7.6782468515459135}, {kK1, -7.6782468515459135}, {kM0, 0}, {kM1, 0}, {kY1, 1}, {kCurve, 0.5}}},
      {0, 267, {{kCurve, 0.6}, {kK0, 12}, {kK1, -5}}, 0,
       {{kLambda, 5.0 / 17.0}, {kY1, 1.0542044111053621}, {kK0, 12}, {kK1, -5}, {kM0, 0}, {kM1, 0}}},
      {0, 267, {{kCurve, 0.6}, {kK0, 12}, {kK1, 5}}, -9, {}},
      {0, 137, {{kLambda, 0.3}, {kY1, 1}, {kK1, -9}}, 0,
       {{kCurve, 0.27726866332444694}, {kK0, 21}, {kY1, 1}, {kLambda, 0.3}, {kK1, -9}}},
      {0, 123, {{kLambda, 0.5}, {kCurve, 1.5}, {kY1, 1}}, -10, {}},
      {0, 123, {{kLambda, 1.0}, {kCurve, 0.5}, {kY1, 1}}, -2, {}},
      {0, 147, {{kLambda, 0.5}, {kM0, 1}, {kK1, -5}}, -4, {}},
      // The other codes solve back to the curve of the 267 row.
      {0, 127, {{kLambda, 5.0 / 17.0}, {kCurve, 0.6}, {kK1, -5}}, 0, {{kK0, 12}, {kY1, 1.0542044111053621}}},
      {0, 126, {{kLambda, 5.0 / 17.0}, {kCurve, 0.6}, {kK0, 12}}, 0, {{kK1, -5}, {kY1, 1.0542044111053621}}},
      {0, 136, {{kLambda, 5.0 / 17.0}, {kY1, 1.0542044111053621}, {kK0, 12}}, 0, {{kCurve, 0.6}, {kK1, -5}}},
      {0, 237, {{kCurve, 0.6}, {kY1, 1.0542044111053621}, {kK1, -5}}, 0, {{kLambda, 5.0 / 17.0}, {kK0, 12}}},
      {0, 236, {{kCurve, 0.6}, {kY1, 1.0542044111053621}, {kK0, 12}}, 0, {{kLambda, 5.0 / 17.0}, {kK1, -5}}},
      {0, 367, {{kY1, 1.0542044111053621}, {kK0, 12}, {kK1, -5}}, 0, {{kLambda, 5.0 / 17.0}, {kCurve, 0.6}}},
      // Near-zero accelerations and values with no solution.
      {0, 126, {{kLambda, 0.5}, {kCurve, 0.5}, {kK0, 1e-9}}, -8, {}},
      {0, 127, {{kLambda, 0.5}, {kCurve, 0.5}, {kK1, 0}}, -9, {}},
      {0, 267, {{kCurve, 0.6}, {kK0, 5}, {kK1, 5}}, -9, {}},
      {0, 136, {{kLambda, 0.5}, {kY1, 10}, {kK0, 1}}, -5, {}},
      {0, 236, {{kCurve, 0.6}, {kY1, 10}, {kK0, 1}}, -5, {}},
      {0, 123, {{kLambda, 0.5}, {kCurve, 0.5}, {kY1, std::numeric_limits<double>::infinity()}}, -5, {}},
  };
  InTask([&] {
    for (const Row& row : rows) {
      SCOPED_TRACE(testing::Message() << "code " << row.lCode);
      CL_ProfilSinGerKombi p;
      Values v;
      CheckRow(p, row, v);
      if (row.lResult != 0) continue;
      EXPECT_EQ(0.0, v.d[kM0]);
      EXPECT_EQ(0.0, v.d[kM1]);
      EXPECT_NEAR(0.0, Y(p, 0.0), kExact);
      EXPECT_NEAR(v.d[kY1], Y(p, 1.0), kExact);
      EXPECT_NEAR(0.0, Slope(p, 0.0), kTol * (1 + std::fabs(v.d[kK0])));
      EXPECT_NEAR(0.0, Slope(p, 1.0), kTol * (1 + std::fabs(v.d[kK1])));
      EXPECT_NEAR(v.d[kK0], Curvature(p, 0.0), 0.05 * (1 + std::fabs(v.d[kK0])));
      EXPECT_NEAR(v.d[kK1], Curvature(p, 1.0), 0.05 * (1 + std::fabs(v.d[kK1])));
      const double x1 = v.d[kLambda] * v.d[kCurve], x2 = 1 - (1 - v.d[kLambda]) * v.d[kCurve];
      // Position and velocity run on through the joints of the line.
      for (double x : {x1, x2}) {
        EXPECT_NEAR(Y(p, x - kH), Y(p, x + kH), 1e-3) << x;
        EXPECT_NEAR((Y(p, x) - Y(p, x - kH)) / kH, (Y(p, x + kH) - Y(p, x)) / kH, 1e-3 * (1 + v.d[kK0])) << x;
      }
    }
  });
}

TEST(CL_ProfilSinGerKombi, WholeCurveIsTheSimpleSine) {
  InTask([] {
    CL_ProfilSinGerKombi p;
    CL_ProfilEinfSinus sine;
    Values v;
    v.d[kLambda] = 0.5, v.d[kCurve] = 1, v.d[kY1] = 1;
    ASSERT_EQ(0, v.Set(p, 0, 123));
    for (int i = 0; i <= 1000; i++) {
      const double x = i / 1000.0;
      EXPECT_NEAR(Y(sine, x), Y(p, x), kExact) << x;
    }
  });
}

// Null pointers: a missing input is refused, a missing output is skipped.
TEST(ProfilKombi, NullPointers) {
  InTask([] {
    CL_ProfilSinGerKombi s;
    const std::vector<double> before = Curve(s);
    double dLambda = 0.5, dY1 = 1;
    EXPECT_EQ(-10, s.SetProfilParam(0, 123, &dLambda, nullptr, &dY1, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(-8, s.SetProfilParam(0, 267, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(before, Curve(s));
    double dCurve = 1;
    EXPECT_EQ(0, s.SetProfilParam(0, 123, &dLambda, &dCurve, &dY1, nullptr, nullptr, nullptr, nullptr));
    EXPECT_NEAR(1.0, Y(s, 1.0), kExact);

    CL_ProfilHarmKombi h;
    const std::vector<double> hBefore = Curve(h);
    double dK1 = -5;
    EXPECT_EQ(-2, h.SetProfilParam(0, 137, nullptr, nullptr, &dY1, nullptr, nullptr, nullptr, &dK1));
    EXPECT_EQ(-5, h.SetProfilParam(0, 137, &dLambda, nullptr, nullptr, nullptr, nullptr, nullptr, &dK1));
    EXPECT_EQ(-9, h.SetProfilParam(0, 137, &dLambda, nullptr, &dY1, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(hBefore, Curve(h));
    EXPECT_EQ(0, h.SetProfilParam(0, 137, &dLambda, nullptr, &dY1, nullptr, nullptr, nullptr, &dK1));
    EXPECT_NEAR(0.1906341725264337, Slope(h, 0.0), kTol);
  });
}

TEST(ProfilKombi, OtherOperationsAnswerAsTheOtherLaws) {
  InTask([] {
    CL_ProfilHarmKombi h;
    CL_ProfilSinGerKombi s;
    for (CL_Profil* p : {static_cast<CL_Profil*>(&h), static_cast<CL_Profil*>(&s)}) {
      EXPECT_EQ(-20, p->SetProfilC(0.5));
      EXPECT_EQ(-20, p->SetProfilKoeff(1, 0, 0, 0, 0));
      EXPECT_EQ(-20, p->LoadProfilAnwender(const_cast<char*>("x")));
      EXPECT_EQ(-20, p->SetMembers(0, nullptr, nullptr, nullptr, nullptr, nullptr));
      const std::vector<double> before = Curve(*p);
      p->SetProfilLambda(0.1);
      EXPECT_EQ(before, Curve(*p));
    }
    EXPECT_STREQ("harmocomb", h.m_szProfilName);
    EXPECT_STREQ("sinstraightcomb", s.m_szProfilName);
  });
}

TEST(ProfilKombi, TraceLinesOnTheirSubModules) {
  MSG_Q_ID pSaved = CL_GlobalDebug::m_pMsgQueue;
  MSG_Q_ID pQueue = msgQCreate(256, sizeof(S_GlobalDebugMsg), MSG_Q_FIFO);
  ASSERT_NE(pQueue, nullptr);
  CL_GlobalDebug::m_pMsgQueue = pQueue;
  CL_GlobalDebug::SetModuleLevel(55, 4, 5);
  CL_GlobalDebug::SetModuleLevel(55, 5, 5);
  CL_GlobalDebug::m_bGlobalDebug = true;
  auto Lines = [&] {
    std::string out;
    S_GlobalDebugMsg msg;
    while (msgQReceive(pQueue, reinterpret_cast<char*>(&msg), sizeof msg, NO_WAIT) == static_cast<int>(sizeof msg))
      out += msg.acText;
    return out;
  };
  InTask([] { CL_ProfilHarmKombi p; });
  const std::string harm = Lines();
  InTask([] { CL_ProfilSinGerKombi p; });
  const std::string sin = Lines();
  CL_GlobalDebug::SetModuleLevel(55, 5, 0);
  InTask([] { CL_ProfilSinGerKombi p; });
  const std::string off = Lines();
  CL_GlobalDebug::m_bGlobalDebug = false;
  CL_GlobalDebug::SetModuleLevel(55, 4, 0);
  CL_GlobalDebug::m_pMsgQueue = pSaved;
  msgQDelete(pQueue);
  EXPECT_EQ(0u, harm.find("ENTRY ")) << harm;
  for (const char* pc : {"CL_ProfilHarmKombi::SetProfilParam", "dLambda = 0, dCurve = 0, dY1 = 1, dM0 = 5, dM1 = 0, ",
                         "m_dConst1 = ", "m_dConst7 = ", "m_dXlim1 = ", "dm = ", "~CL_ProfilHarmKombi"})
    EXPECT_NE(std::string::npos, harm.find(pc)) << pc << " in\n" << harm;
  for (const char* pc : {"CL_ProfilSinGerKombi::SetProfilParam",
                         "dLambda = 0.5, dCurve = 0.5, dY1 = 1, dM0 = 0, dM1 = 0, dK0 = 0, dK1 = 0\n",
                         "dC1 = ", "m_dC31 = "})
    EXPECT_NE(std::string::npos, sin.find(pc)) << pc << " in\n" << sin;
  EXPECT_TRUE(off.empty()) << off;
}

TEST(ProfilContrKombi, TheTableCreatesBothByName) {
  InTask([] {
    CL_ProfilContr contr;
    const int32_t lHarm = contr.ProfilLoad(const_cast<char*>("harmocomb"), false);
    const int32_t lSin = contr.ProfilLoad(const_cast<char*>("sinstraightcomb"), false);
    ASSERT_GT(lHarm, 0);
    ASSERT_GT(lSin, 0);
    CL_ProfilHarmKombi harm;
    CL_ProfilSinGerKombi sin;
    for (int i = 0; i <= 10; i++) {
      const double x = i / 10.0;
      double y = 0;
      EXPECT_EQ(0, contr.ProfilCompute(lHarm, x, 0, 0, 1, 1, &y));
      EXPECT_NEAR(Y(harm, x), y, kExact);
      EXPECT_EQ(0, contr.ProfilCompute(lSin, x, 0, 0, 1, 1, &y));
      EXPECT_NEAR(Y(sin, x), y, kExact);
    }
    Values v;
    v.d[kCurve] = 0.6, v.d[kK0] = 12, v.d[kK1] = -5;
    EXPECT_EQ(0, contr.ProfilSetParam(lSin, 0, 267, &v.d[0], &v.d[1], &v.d[2], &v.d[3], &v.d[4], &v.d[5], &v.d[6]));
    EXPECT_NEAR(5.0 / 17.0, v.d[kLambda], kExact);
    double y = 0;
    EXPECT_EQ(0, contr.ProfilCompute(lSin, 1.0, 0, 0, 1, 2, &y));
    EXPECT_NEAR(2 * 1.0542044111053621, y, kExact);
    // Laws of the table, not files: plain profiles of type 1.
    for (int32_t lId : {lHarm, lSin})
      EXPECT_EQ(1, contr.m_pProfileTable[CL_ProfilContr::ProfilGetIndex(lId)].lProfileInstance->GetProfileType());
    testing::internal::CaptureStdout();
    ProfilContrShowAll();
    const std::string all = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, all.find(" Name=harmocomb\n")) << all;
    EXPECT_NE(std::string::npos, all.find(" Name=sinstraightcomb\n")) << all;
    // One profile's dump names it and shows the limit that ends its
    // middle piece, which the common dump has not.
    testing::internal::CaptureStdout();
    EXPECT_EQ(0, ProfilContrShow(lHarm));
    const std::string harmOut = testing::internal::GetCapturedStdout();
    testing::internal::CaptureStdout();
    EXPECT_EQ(0, ProfilContrShow(lSin));
    const std::string sinOut = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, harmOut.find("m_szProfilName = harmocomb\n")) << harmOut;
    char acLine[40];
    snprintf(acLine, sizeof acLine, "m_dXlim2 = %.15g\n", 0.5439316636456075);
    EXPECT_NE(std::string::npos, harmOut.find(acLine)) << harmOut;
    EXPECT_NE(std::string::npos, harmOut.find("m_ucMirror = 0\n")) << harmOut;
    EXPECT_NE(std::string::npos, sinOut.find("m_szProfilName = sinstraightcomb\n")) << sinOut;
    snprintf(acLine, sizeof acLine, "m_dXlim2 = %.15g\n", 1 - (1 - 5.0 / 17.0) * 0.6);
    EXPECT_NE(std::string::npos, sinOut.find(acLine)) << sinOut;
    contr.ProfilDeleteAllData();
  });
}

}  // namespace
