// The general motion laws with boundary values: the modified sine with
// given end velocities, the modified trapezoid ending (or, mirrored,
// starting) with a given acceleration, and the polynomial of degree 5;
// their boundary values checked by finite differences, their refusals,
// and their way through the profile table.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Diag.h"
#include "ProfilContr.h"
#include "ProfilFiniteDiff.h"
#include "ProfilModSinus.h"
#include "ProfilModSinusAllg.h"
#include "ProfilModTrapezAllg.h"
#include "ProfilPoly5Allg.h"
#include "kernelHost.h"

namespace {

// kTol bounds the comparisons that go through Slope, Curvature or a difference over kH, which
// carry a truncation error. kExact bounds directly evaluated positions and parameters written
// back, where only rounding is left.
constexpr double kTol = 1e-3;
constexpr double kExact = 1e-12;
constexpr double kUnset = 12345.0;  // a value the caller holds


// The seven values of the convention, preset to what the caller holds.
struct Values {
  // The index order is the argument order of SetProfilParam: lambda, C, end value, start and end
  // velocity, start and end acceleration. A digit of a parameter code is the place in this order
  // counted from 1, so 13 gives lambda and the end value, and 7 the end acceleration. C has no
  // accessor and is read as d[1]. All seven initialisers are spelled out because a shorter list
  // would leave the rest at 0.
  double d[7] = {kUnset, kUnset, kUnset, kUnset, kUnset, kUnset, kUnset};
  double& Lambda() { return d[0]; }
  double& Y1() { return d[2]; }
  double& M0() { return d[3]; }
  double& M1() { return d[4]; }
  double& K0() { return d[5]; }
  double& K1() { return d[6]; }
  int32_t Set(CL_Profil& p, int32_t lMirror, int32_t lCode) {
    // The law gets the addresses of the members, so an accepted call overwrites them with what it
    // wrote back. A test that wants to compare with the inputs has to copy the struct first.
    return p.SetProfilParam(lMirror, lCode, &d[0], &d[1], &d[2], &d[3], &d[4], &d[5], &d[6]);
  }
};

template <class F>
void InTask(F&& f) {
  // An ASSERT inside the function passed in leaves only that function; the test body after InTask
  // still runs.
  host::runInTaskFn(std::forward<F>(f));
}

// The curve at a few points, to see that a refusal left it alone.
std::vector<double> Curve(CL_Profil& p) {
  // Eleven samples, compared later with exact equality: a curve that moved by one rounding step
  // counts as changed, and a NaN sample would not even equal itself.
  std::vector<double> v;
  for (int i = 0; i <= 10; i++) v.push_back(Y(p, i / 10.0));
  return v;
}

TEST(CL_ProfilModSinusAllg, DefaultIsTheStandardModifiedSine) {
  InTask([] {
    CL_ProfilModSinusAllg a;
    CL_ProfilModSinus s;
    EXPECT_STREQ("modisinallg", a.m_szProfilName);
    for (int i = 0; i <= 1000; i++) EXPECT_NEAR(Y(s, i / 1000.0), Y(a, i / 1000.0), 1e-15) << i;
  });
}

TEST(CL_ProfilModSinusAllg, BoundaryValues) {
  InTask([] {
    CL_ProfilModSinusAllg p;
    Values v;
    v.Lambda() = 0.5;
    // With both end velocities equal to the mean velocity 1, nothing is left for the sine parts to
    // add, and the curve must be the line y = x.
    v.M0() = v.M1() = 1.0;
    ASSERT_EQ(0, v.Set(p, 0, 0));
    for (int i = 0; i <= 10; i++) EXPECT_NEAR(i / 10.0, Y(p, i / 10.0), kExact);

    Values w;
    w.Lambda() = 0.3;
    w.M0() = 0.5;
    w.M1() = 1.5;
    ASSERT_EQ(0, w.Set(p, 7, 99));  // both integers are ignored
    EXPECT_NEAR(0.0, Y(p, 0.0), kExact);
    EXPECT_NEAR(1.0, Y(p, 1.0), kExact);
    EXPECT_NEAR(0.5, Slope(p, 0.0), kTol);
    EXPECT_NEAR(1.5, Slope(p, 1.0), kTol);
    EXPECT_NEAR(0.0, Curvature(p, 0.0), kTol);
    EXPECT_NEAR(0.0, Curvature(p, 1.0), kTol);
    // The section limits at lambda/4 = 0.075, lambda = 0.3 and lambda + 0.75 (1 - lambda) = 0.825.
    // At each, the position must not jump and the slopes taken from the left and from the right
    // must agree.
    for (double x : {0.3 / 4, 0.3, 0.3 + 0.75 * 0.7}) {
      EXPECT_NEAR(Y(p, x), Y(p, x + 1e-12), 1e-9) << x;
      EXPECT_NEAR((Y(p, x) - Y(p, x - kH)) / kH, (Y(p, x + kH) - Y(p, x)) / kH, kTol) << x;
    }
    EXPECT_EQ(0.3, w.Lambda());
    EXPECT_EQ(0.5, w.M0());
    EXPECT_EQ(1.5, w.M1());
    // These four went in as 12345 and come back as the law's own values: C and the end value 1,
    // both accelerations 0.
    EXPECT_EQ(1.0, w.d[1]);
    EXPECT_EQ(1.0, w.Y1());
    EXPECT_EQ(0.0, w.K0());
    EXPECT_EQ(0.0, w.K1());

    const std::vector<double> before = Curve(p);
    Values bad;
    bad.Lambda() = 0.00005;
    bad.M0() = bad.M1() = 0.0;
    EXPECT_EQ(-2, bad.Set(p, 0, 0));
    EXPECT_EQ(before, Curve(p));
    // The slots the caller never filled. An accepted call would have written 1, 1, 0 and 0 here,
    // so a write-back before the refusal would show.
    for (int i : {1, 2, 5, 6}) EXPECT_EQ(kUnset, bad.d[i]);
    double d = kUnset;
    // Lambda alone does not shape this law: setting it leaves the curve as it was, and showing it
    // leaves the caller's variable untouched.
    p.SetProfilLambda(0.9);
    p.ShowProfilLambda(d);
    EXPECT_EQ(kUnset, d);
    EXPECT_EQ(before, Curve(p));
  });
}

struct TrapezRow {
  const char* pcName;
  int32_t lMirror, lCode;
  // Fields that the row's code does not read hold kUnset, so a law that used one of them by
  // mistake would miss the expected result.
  double dLambda, dY1, dK0, dK1;  // given
  int32_t lResult;
  double dLambdaOut, dY1Out, dK0Out, dK1Out;  // written back (result 0)
};

TEST(CL_ProfilModTrapezAllg, Table) {
  const double kNo = kUnset;
  // Only the sign of the end value counts: 2 comes back as 1. Mirroring moves the nonzero
  // acceleration from the end to the start, so code 7 is refused with -4 when mirrored and code 6
  // takes its place. An acceleration too small for any lambda in range gives -9 at the end and -8
  // at the start.
  const TrapezRow rows[] = {
      {"lambda 0.5, rising", 0, 13, 0.5, 2, kNo, kNo, 0, 0.5, 1, 0, -4.216483685918148},
      {"lambda 0.5, falling", 0, 13, 0.5, -1, kNo, kNo, 0, 0.5, -1, 0, 4.216483685918148},
      {"end acceleration -5", 0, 7, kNo, kNo, kNo, -5, 0, 0.5756773284454253, 1, 0, -5},
      {"end acceleration -0.1", 0, 7, kNo, kNo, kNo, -0.1, -9, 0, 0, 0, 0},
      {"mirrored with code 7", 1, 7, 0.5, 1, 3, 3, -4, 0, 0, 0, 0},
      {"mirrored start acceleration 1", 1, 6, kNo, kNo, 1, kNo, -8, 0, 0, 0, 0},
      {"mirrored lambda 0.3", 1, 13, 0.3, 1, kNo, kNo, 0, 0.3, 1, 7.146507187886154, 0},
      {"mirror value 2", 2, 13, 0.5, 1, kNo, kNo, -3, 0, 0, 0, 0},
      {"lambda 1", 0, 13, 1.0, 1, kNo, kNo, -2, 0, 0, 0, 0},
  };
  InTask([&] {
    for (const TrapezRow& r : rows) {
      SCOPED_TRACE(r.pcName);
      CL_ProfilModTrapezAllg p;
      EXPECT_STREQ("modacctrallg", p.m_szProfilName);
      const std::vector<double> before = Curve(p);
      Values v;
      v.Lambda() = r.dLambda;
      v.Y1() = r.dY1;
      v.K0() = r.dK0;
      v.K1() = r.dK1;
      const Values given = v;
      ASSERT_EQ(r.lResult, v.Set(p, r.lMirror, r.lCode));
      if (r.lResult != 0) {
        for (int i = 0; i < 7; i++) EXPECT_EQ(given.d[i], v.d[i]) << i;
        EXPECT_EQ(before, Curve(p));
        // Holds for the rows that asked for mirror 1 or 2 as well: the flag may change only
        // together with the coefficients.
        EXPECT_EQ(0, p.m_ucMirror);
        continue;
      }
      EXPECT_NEAR(r.dLambdaOut, v.Lambda(), kExact);
      EXPECT_EQ(1.0, v.d[1]);
      EXPECT_EQ(r.dY1Out, v.Y1());
      EXPECT_EQ(0.0, v.M0());
      EXPECT_EQ(0.0, v.M1());
      EXPECT_NEAR(r.dK0Out, v.K0(), kExact);
      EXPECT_NEAR(r.dK1Out, v.K1(), kExact);
      // The curve: at rest at both ends, from 0 to the end value, with the
      // written-back accelerations.
      EXPECT_NEAR(0.0, Y(p, 0.0), kExact);
      EXPECT_NEAR(r.dY1Out, Y(p, 1.0), kExact);
      EXPECT_NEAR(0.0, Slope(p, 0.0), kTol);
      EXPECT_NEAR(0.0, Slope(p, 1.0), kTol);
      // The error of a second difference grows with the curvature, so the tolerance is relative
      // above 1: for 7.1465 it is about 0.0071, for 0 it stays 0.001.
      EXPECT_NEAR(v.K0(), Curvature(p, 0.0), kTol * std::max(1.0, std::fabs(v.K0())));
      EXPECT_NEAR(v.K1(), Curvature(p, 1.0), kTol * std::max(1.0, std::fabs(v.K1())));
      // The limits are kept in the coordinates of the unmirrored curve. A mirrored one has its
      // joints at 1 - x, and there the slopes from both sides must agree.
      for (double x : {p.m_dXlim1, p.m_dXlim2, p.m_dXlim3, p.m_dXlim4}) {
        const double xm = r.lMirror ? 1.0 - x : x;
        EXPECT_NEAR((Y(p, xm) - Y(p, xm - kH)) / kH, (Y(p, xm + kH) - Y(p, xm)) / kH, kTol) << x;
      }
    }
    // The falling curve is the negative of the rising one.
    CL_ProfilModTrapezAllg up, down;
    Values a, b;
    a.Lambda() = b.Lambda() = 0.5;
    // 2 and -1 differ in size on purpose: the curves end at 1 and -1 all the same, so one is the
    // exact negative of the other.
    a.Y1() = 2;
    b.Y1() = -1;
    ASSERT_EQ(0, a.Set(up, 0, 13));
    ASSERT_EQ(0, b.Set(down, 0, 13));
    for (int i = 0; i <= 100; i++) EXPECT_NEAR(-Y(up, i / 100.0), Y(down, i / 100.0), kExact);
  });
}

// A refused call must not leave the old coefficients evaluated mirrored.
TEST(CL_ProfilModTrapezAllg, RefusalKeepsTheMirrorFlag) {
  InTask([] {
    CL_ProfilModTrapezAllg p;
    const std::vector<double> before = Curve(p);
    Values v;
    // Two refusals for different reasons, both asking for mirror 1: first a code that does not go
    // with mirroring, then a lambda of 1.0 out of range.
    v.Lambda() = 0.5;
    v.K1() = -5;
    EXPECT_EQ(-4, v.Set(p, 1, 7));
    v.Lambda() = 1.0;
    v.Y1() = 1.0;
    EXPECT_EQ(-2, v.Set(p, 1, 13));
    EXPECT_EQ(0, p.m_ucMirror);
    EXPECT_EQ(before, Curve(p));
    double d = kUnset;
    p.SetProfilLambda(0.1);
    p.ShowProfilLambda(d);
    EXPECT_EQ(kUnset, d);
  });
}

TEST(CL_ProfilPoly5Allg, CoefficientsFromBoundaryValues) {
  InTask([] {
    CL_ProfilPoly5Allg p;
    EXPECT_STREQ("poly5allg", p.m_szProfilName);
    auto coefficients = [&p] { return std::vector<double>{p.m_dA1, p.m_dA2, p.m_dA3, p.m_dA4, p.m_dA5}; };
    // The coefficients of x to x^5. The default 10 - 15 + 6 adds up to the end value 1, with no
    // velocity or acceleration at either end.
    EXPECT_EQ((std::vector<double>{0, 0, 10, -15, 6}), coefficients());
    // The arguments are end value, start and end velocity, start and end acceleration. This set is
    // the default curve plus x: at 1 the value is 1 + 10 - 15 + 6 = 2 and the slope 1 + 30 - 60 +
    // 30 = 1.
    EXPECT_EQ(0, p.SetProfilKoeff(2, 1, 1, 0, 0));
    EXPECT_EQ((std::vector<double>{1, 0, 10, -15, 6}), coefficients());
    EXPECT_NEAR(2.0, Y(p, 1.0), kExact);
    EXPECT_NEAR(1.0, Slope(p, 0.0), kTol);
    EXPECT_NEAR(1.0, Slope(p, 1.0), kTol);
    EXPECT_EQ(0, p.SetProfilKoeff(1, 0, 0, 0, 0));
    EXPECT_EQ((std::vector<double>{0, 0, 10, -15, 6}), coefficients());
    // Five different values, so that swapped arguments show. The one polynomial that fits has the
    // coefficients 0.2, 0.5, 12.5, -19.5 and 7.8, whose sum is 1.5.
    EXPECT_EQ(0, p.SetProfilKoeff(1.5, 0.2, -0.3, 1, -2));
    EXPECT_NEAR(1.5, Y(p, 1.0), kExact);
    EXPECT_NEAR(0.2, Slope(p, 0.0), kTol);
    EXPECT_NEAR(-0.3, Slope(p, 1.0), kTol);
    EXPECT_NEAR(1.0, Curvature(p, 0.0), kTol);
    EXPECT_NEAR(-2.0, Curvature(p, 1.0), kTol);

    const std::vector<double> before = Curve(p);
    Values v;
    EXPECT_EQ(-20, v.Set(p, 0, 13));
    EXPECT_EQ(-20, p.SetProfilC(0.5));
    // Unlike the other two general laws, this one stores lambda and shows it again, but the curve
    // does not depend on it.
    p.SetProfilLambda(0.25);
    double d = 0;
    p.ShowProfilLambda(d);
    EXPECT_EQ(0.25, d);
    EXPECT_EQ(before, Curve(p));
  });
}

TEST(CL_ProfilPoly5Allg, ShowAndTheConsoleLines) {
  InTask([] {
    CL_ProfilPoly5Allg p;
    testing::internal::CaptureStdout();
    // Set while bit 0x2000 of the switch is expected to be clear, so this call must print nothing.
    // The next one, with the bit set, prints the K lines.
    p.SetProfilKoeff(1, 0, 0, 0, 0);
    const uint32_t ulOld = g_ulKel7TestSwitch;
    g_ulKel7TestSwitch |= 0x2000;
    p.SetProfilKoeff(2, 1, 1, 0, 0);
    // Put back before anything can leave the test, because the switch is global and later tests
    // share it. Show prints without the bit.
    g_ulKel7TestSwitch = ulOld;
    p.Show();
    const std::string out = testing::internal::GetCapturedStdout();
    // Exactly one "K1 = " proves that the first, silent call printed none.
    EXPECT_EQ(1u, [&] {
      size_t n = 0;
      for (size_t at = out.find("K1 = "); at != std::string::npos; at = out.find("K1 = ", at + 1)) n++;
      return n;
    }());
    // The K values belong to the second call: K1 = 1 is its start velocity. Of the addresses only
    // the 0x prefix is compared, as they change from run to run.
    for (const char* pc : {"K1 = 1\n", "K2 = 0\n", "K3 = 10\n", "K4 = -15\n", "K5 = 6\n",
                           "void CL_ProfilPoly5Allg::Show()\n", "A5=6 &A5=0x", "A1=1 &A1=0x", "this=0x",
                           "m_lProfileType"})
      EXPECT_NE(std::string::npos, out.find(pc)) << pc << "\n" << out;
  });
}

// No law takes a parameter that makes its curve NaN or infinite: each
// refusal keeps the previous curve and writes nothing back.
TEST(ProfilAllg, ParametersThatMakeTheCurveNotFiniteAreRefused) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  enum Law { kTrapez, kSine, kPoly };
  struct Row {
    std::string sName;
    Law law;
    int32_t lMirror, lCode;  // the polynomial takes the values as its five coefficients' inputs
    Values in;
    int32_t lResult;
  };
  std::vector<Row> rows;
  // lAt is the index of the spoiled value in Values::d and others fills the inputs the law needs
  // besides. The spoiled value is stored last, so it wins if both name the same index.
  auto add = [&rows](std::string sName, Law law, int32_t lMirror, int32_t lCode, int lAt, double d,
                     int32_t lResult, std::initializer_list<std::pair<int, double>> others = {}) {
    Row r{std::move(sName), law, lMirror, lCode, {}, lResult};
    for (auto [i, v] : others) r.in.d[i] = v;
    r.in.d[lAt] = d;
    rows.push_back(r);
  };
  for (double dK : {1e16, -1e16, 1e300, -1e300, kInf, -kInf, kNaN}) {
    const std::string sK = std::to_string(dK);
    add("trapezoid, end acceleration " + sK, kTrapez, 0, 7, 6, dK, -9);
    add("trapezoid mirrored, start acceleration " + sK, kTrapez, 1, 6, 5, dK, -8);
  }
  add("trapezoid, lambda NaN", kTrapez, 0, 13, 0, kNaN, -2, {{2, 1.0}});
  add("sine, lambda NaN", kSine, 0, 0, 0, kNaN, -2, {{3, 0.0}, {4, 0.0}});
  // 1e308 is itself finite, but the curve built from it is not: an end value of 1e308 needs a
  // cubic coefficient of ten times that, beyond the range of a double.
  for (double d : {kNaN, kInf, -kInf, 1e308, -1e308}) {
    const std::string sD = std::to_string(d);
    add("sine, start velocity " + sD, kSine, 0, 0, 3, d, -2, {{0, 0.5}, {4, 0.0}});
    add("sine, end velocity " + sD, kSine, 0, 0, 4, d, -2, {{0, 0.5}, {3, 0.0}});
    add("polynomial, end value " + sD, kPoly, 0, 0, 2, d, -2, {{3, 0.0}, {4, 0.0}, {5, 0.0}, {6, 0.0}});
    add("polynomial, end acceleration " + sD, kPoly, 0, 0, 6, d, -2, {{2, 1.0}, {3, 0.0}, {4, 0.0}, {5, 0.0}});
  }
  InTask([&] {
    for (const Row& r : rows) {
      SCOPED_TRACE(r.sName);
      // Each law with a previous set of parameters other than its default.
      std::unique_ptr<CL_Profil> p;
      // A starting set other than the default tells a law that kept its curve from one that fell
      // back to its default.
      Values prev;
      if (r.law == kTrapez) {
        p = std::make_unique<CL_ProfilModTrapezAllg>();
        prev.K1() = -5;
        ASSERT_EQ(0, prev.Set(*p, 0, 7));
      } else if (r.law == kSine) {
        p = std::make_unique<CL_ProfilModSinusAllg>();
        prev.Lambda() = 0.3;
        prev.M0() = 0.5;
        prev.M1() = 1.5;
        ASSERT_EQ(0, prev.Set(*p, 0, 0));
      } else {
        p = std::make_unique<CL_ProfilPoly5Allg>();
        ASSERT_EQ(0, p->SetProfilKoeff(2, 1, 1, 0, 0));
      }
      const std::vector<double> before = Curve(*p);
      Values v = r.in;
      if (r.law == kPoly)
        EXPECT_EQ(r.lResult, p->SetProfilKoeff(v.Y1(), v.M0(), v.M1(), v.K0(), v.K1()));
      else
        EXPECT_EQ(r.lResult, v.Set(*p, r.lMirror, r.lCode));
      // NaN never equals itself, so a NaN input counts as unchanged when the slot still holds a
      // NaN.
      for (int i = 0; i < 7; i++)
        EXPECT_TRUE(v.d[i] == r.in.d[i] || (std::isnan(v.d[i]) && std::isnan(r.in.d[i]))) << i;
      EXPECT_EQ(before, Curve(*p));
      // Finer than the eleven samples of Curve, which could step over a single position that is
      // not finite.
      for (int i = 0; i <= 1000; i++) EXPECT_TRUE(std::isfinite(Y(*p, i / 1000.0))) << i;
    }
  });
}

// Up to about 3e15 the trapezoid's end acceleration still gives a curve
// from 0 to 1 at rest.
TEST(CL_ProfilModTrapezAllg, LargeEndAccelerationStillEndsAtRest) {
  InTask([] {
    for (double dK : {-1e6, -1e12, -1e15, 3e15}) {
      SCOPED_TRACE(dK);
      CL_ProfilModTrapezAllg p;
      Values v;
      v.K1() = dK;
      ASSERT_EQ(0, v.Set(p, 0, 7));
      // Lambda grows with the size of the acceleration: about 4.2 goes with 0.5 and 5 with about
      // 0.576. Here it comes close to 1 but must stay below it, or the last section would have no
      // length.
      EXPECT_LT(v.Lambda(), 1.0);
      EXPECT_TRUE(std::isfinite(v.K1()));
      // Braking at the end of a rise is a negative acceleration, so a negative value gives a curve
      // to 1 and a positive one a curve to -1.
      const double dEnd = dK < 0 ? 1.0 : -1.0;
      EXPECT_EQ(dEnd, v.Y1());
      EXPECT_NEAR(dEnd, Y(p, 1.0), kExact);
      for (int i = 0; i <= 1000; i++) {
        const double y = Y(p, i / 1000.0);
        ASSERT_TRUE(std::isfinite(y)) << i;
        EXPECT_LE(std::fabs(y), 1.0 + kExact) << i;
      }
    }
  });
}

TEST(ProfilContrAllg, TheTableReachesTheLawsByTheirNames) {
  InTask([] {
    CL_ProfilContr contr;
    // Each law answers to two names, one ending in com and one in allg. The ids of the com entries
    // are used below.
    const int32_t lTrapez = contr.ProfilLoad(const_cast<char*>("modacctrcom"), false);
    const int32_t lPoly = contr.ProfilLoad(const_cast<char*>("poly5com"), false);
    const int32_t lSine = contr.ProfilLoad(const_cast<char*>("modisincom"), false);
    for (const char* pc : {"modacctrallg", "poly5allg", "modisinallg"})
      EXPECT_GT(contr.ProfilLoad(const_cast<char*>(pc), false), 0) << pc;
    ASSERT_GT(lTrapez, 0);
    Values v;
    v.K1() = -5;
    EXPECT_EQ(0, contr.ProfilSetParam(lTrapez, 0, 7, &v.d[0], &v.d[1], &v.d[2], &v.d[3], &v.d[4], &v.d[5],
                                      &v.d[6]));
    EXPECT_NEAR(0.5756773284454253, v.Lambda(), kExact);
    Values huge;
    // Too large an acceleration, sent to the entry that was just shaped with -5. The evaluation
    // that follows shows that the entry is still usable after the refusal.
    huge.K1() = -1e16;
    EXPECT_EQ(-9, contr.ProfilSetParam(lTrapez, 0, 7, &huge.d[0], &huge.d[1], &huge.d[2], &huge.d[3], &huge.d[4],
                                       &huge.d[5], &huge.d[6]));
    EXPECT_EQ(kUnset, huge.Lambda());
    double yHalf = 0;
    EXPECT_EQ(0, contr.ProfilCompute(lTrapez, 0.5, 0, 0, 1, 1, &yHalf));
    EXPECT_TRUE(std::isfinite(yHalf));
    EXPECT_EQ(0, contr.ProfilSetKoeff(lPoly, 2, 1, 1, 0, 0));
    double y = 0;
    EXPECT_EQ(0, contr.ProfilCompute(lPoly, 1, 0, 0, 1, 1, &y));
    EXPECT_NEAR(2.0, y, kExact);
    for (int32_t lId : {lTrapez, lPoly, lSine}) EXPECT_EQ(-20, contr.ProfilSetC(lId, 0.5));
    // Frees the entries while still inside the task and before the table goes out of scope.
    contr.ProfilDeleteAllData();
  });
}

}  // namespace
