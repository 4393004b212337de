// The jerk-limited positioning generator on a drive of its own: the
// planned profiles, the increments it writes per cycle, where they end,
// the stop ramp and the plans it refuses.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "GlobalDebug.h"
#include "SgPos3.h"
#include "SgTestRig.h"
#include "TestIecPouCallContr.h"
#include "kernelHost.h"

using namespace drivetest;

namespace {

constexpr double kTol = 1e-9;

// The generator on a drive of its own; a job started as the buffer does.
struct Pos3Rig : sgtest::SgRig<CL_SgPos3> {
  int32_t Start(const S_MJobPosStart3& st, E_MJobType e) {
    return Step([&] { return pos.StartPosStart(&st, e); });
  }
};

// The largest change between neighbouring increments: a jerk-limited
// profile changes its velocity by at most the acceleration limit.
double MaxVelocityStep(const std::vector<double>& v, double dFrom) {
  double d = std::fabs(v.empty() ? 0.0 : v[0] - dFrom);
  for (size_t i = 1; i < v.size(); ++i) d = std::fmax(d, std::fabs(v[i] - v[i - 1]));
  return d;
}

TEST(SgPos3, BrakingDistanceSelfTest) {
  const struct {
    double dVa, dAa, dAmax, dDmax, dJk, dExpected;
    const char* pcLine;
  } aCases[] = {
      {1, 0, 1, 1, 2, 0.75, "    => dResult=0.750000 (expected=0.75);\n"},
      {1, 0, 0.1, 0.1, 2, 5.025, "    => dResult=5.025000 (expected=5.025);\n"},
      {1, 0, 0.1, 0.1, 0.002, 22.36067977, "    => dResult=22.360680 (expected=22.36067977);\n"},
      {10.5, 0, 0.1, 0.1, 0.002, 813.75, "    => dResult=813.750000 (expected=813.75);\n"},
  };
  for (const auto& c : aCases) {
    EXPECT_NEAR(CL_SgPos3::CalculateSStop(c.dVa, c.dAa, c.dAmax, c.dDmax, c.dJk), c.dExpected, 1e-8) << c.dExpected;
    EXPECT_NEAR(sgCalculateSStop(c.dVa, c.dAa, c.dAmax, c.dDmax, c.dJk), c.dExpected, 1e-8);
  }
  testing::internal::CaptureStdout();
  EXPECT_EQ(sgCalculateSStopPredef(), 813);
  const std::string s = testing::internal::GetCapturedStdout();
  EXPECT_NE(s.find("1-1) dVa=10.500000, dAa=0.000000, dAmax=0.100000, dDmax=0.100000, dJk=0.002000    => "),
            std::string::npos)
      << s;
  for (const auto& c : aCases) EXPECT_NE(s.find(c.pcLine), std::string::npos) << c.pcLine << " in\n" << s;
}

struct ProfileCase {
  const char* pcName;
  double dVel0;
  S_MJobPosStart3 stJob;
  E_MJobType eType;
  size_t nIncr;                // 0: not checked
  std::vector<double> vFirst;  // the first increments, to 1e-9
  double dFirstNear;           // when > 0: the first increment within 0.02 of it
  double dTravel;              // the planned travel velocity
  double dLast;                // the last increment, within 0.06
};

TEST(SgPos3, ProfilesLandExactlyOnTheDistance) {
  const ProfileCase aCases[] = {
      {"JerkFromStandstill", 0, {1000, 10, 0, 1, 1, 0, 0.1, 1}, MJOB_POS_START3, 120,
       {1.0 / 60, 7.0 / 60, 19.0 / 60, 37.0 / 60}, 0, 10, 0},
      {"JerkFromVelocity", 5, {1000, 10, 0, 1, 1, 0, 0.1, 1}, MJOB_POS_START3, 0, {}, 5, 10, 0},
      {"SmoothedFully", 0, {1000, 10, 0, 1, 1, 0, 100, 1}, MJOB_POS_START4, 120,
       {1.0 / 60, 7.0 / 60, 19.0 / 60, 37.0 / 60}, 0, 10, 0},
      {"NotSmoothedTrapezoid", 0, {1000, 10, 0, 1, 1, 0, 0, 1}, MJOB_POS_START4, 110, {0.5, 1.5, 2.5, 3.5}, 0, 10,
       0.5},
      {"SmoothedHalf", 0, {1000, 10, 0, 1, 1, 0, 50, 1}, MJOB_POS_START4, 114, {}, 0, 10, 0},
      // Moving away from a target behind: the motion turns and travels back.
      {"TargetBehindWhileMovingTowardsIt", -2, {-1000, 10, 0, 1, 1, 0, 0.1, 1}, MJOB_POS_START3, 0, {}, -2, -10,
       0},
      {"TargetBehindFromStandstill", 0, {-1000, 10, 0, 1, 1, 0, 0.1, 1}, MJOB_POS_START3, 120,
       {-1.0 / 60, -7.0 / 60}, 0, -10, 0},
  };
  for (const ProfileCase& c : aCases) {
    host::runInTaskFn([&] {
      SCOPED_TRACE(c.pcName);  // in the task: traces are per thread
      Pos3Rig r;
      r.SetRef(0, c.dVel0);
      ASSERT_EQ(r.Start(c.stJob, c.eType), 0);
      EXPECT_EQ(r.pos.m_lState, 1);
      ASSERT_EQ(r.vIncr.size(), 1u);  // the first increment in the start cycle
      r.RunToEnd();
      EXPECT_EQ(r.Step([&] { return r.pos.Cycle(); }), 0);
      EXPECT_EQ(r.pos.m_lPhase, 0);
      EXPECT_EQ(r.Ref(), c.stJob.dPos);  // exactly
      if (c.nIncr != 0) {
        EXPECT_EQ(r.vIncr.size(), c.nIncr);
        EXPECT_EQ(r.pos.m_xlNges, static_cast<int64_t>(c.nIncr));
      }
      for (size_t i = 0; i < c.vFirst.size() && i < r.vIncr.size(); ++i)
        EXPECT_NEAR(r.vIncr[i], c.vFirst[i], kTol) << i;
      if (c.dFirstNear != 0) { EXPECT_NEAR(r.vIncr[0], c.dFirstNear, 0.02); }
      EXPECT_NEAR(r.pos.m_dk2_1, c.dTravel, kTol);
      // Whole cycles stretch the time a little: the acceleration grows
      // by the square of that share.
      EXPECT_LE(MaxVelocityStep(r.vIncr, c.dVel0), 1.01);
      EXPECT_NEAR(r.vIncr.back(), c.dLast, 0.06);
    });
  }
}

TEST(SgPos3, FullSmoothingIsTheJerkProfile) {
  host::runInTaskFn([] {
    Pos3Rig r3, r4;
    r3.Start({1000, 10, 0, 1, 1, 0, 0.1, 1}, MJOB_POS_START3);
    r3.RunToEnd();
    r4.Start({1000, 10, 0, 1, 1, 0, 100, 1}, MJOB_POS_START4);
    r4.RunToEnd();
    ASSERT_EQ(r3.vIncr.size(), r4.vIncr.size());
    for (size_t i = 0; i < r3.vIncr.size(); ++i) EXPECT_NEAR(r3.vIncr[i], r4.vIncr[i], kTol) << i;
  });
}

// The grid is stretched to whole cycles; the correction keeps the start
// velocity and acceleration and vanishes with its slopes at the end.
TEST(SgPos3, CorrectionVanishesAtTheEnd) {
  host::runInTaskFn([] {
    Pos3Rig r;
    r.SetRef(0, 3);
    ASSERT_EQ(r.Start({1000, 10, 0, 1, 1, 0, 50, 1}, MJOB_POS_START4), 0);
    CL_SgPos3& p = r.pos;
    const int64_t N = p.m_xlNges;
    const double Tg = p.m_dT1 + p.m_dT2 + p.m_dT3;
    EXPECT_EQ(N, static_cast<int64_t>(Tg + 0.5));
    EXPECT_NEAR(p.m_ddt, Tg / static_cast<double>(N), 1e-15);
    EXPECT_NE(p.m_ddt, 1.0);
    const double n = static_cast<double>(N);
    EXPECT_EQ(p.Skorr(0), 0.0);
    EXPECT_NEAR(p.Skorr(N), 0.0, kTol);
    const double dK1 = (((5 * p.m_dkorr_5 * n + 4 * p.m_dkorr_4) * n + 3 * p.m_dkorr_3) * n + 2 * p.m_dkorr_2) * n +
                       p.m_dkorr_1;
    const double dK2 = ((20 * p.m_dkorr_5 * n + 12 * p.m_dkorr_4) * n + 6 * p.m_dkorr_3) * n + 2 * p.m_dkorr_2;
    EXPECT_NEAR(dK1, 0.0, kTol);
    EXPECT_NEAR(dK2, 0.0, kTol);
    // Taken over without a velocity step.
    EXPECT_NEAR(r.vIncr[0], 3.0, 0.1);
    r.RunToEnd();
    EXPECT_EQ(r.Ref(), 1000.0);
    EXPECT_EQ(r.vIncr.size(), static_cast<size_t>(N));
  });
}

TEST(SgPos3, GridAndShortDistances) {
  host::runInTaskFn([] {
    Pos3Rig r;
    CL_SgPos3& p = r.pos;
    // A trapezoid of 2 + 8.4 cycles takes 11 whole cycles: rounded up, the
    // time is stretched, never shortened.
    ASSERT_EQ(p.PreCalculatePosStart4(9.4, 0, 0, 1, 0, 0, 1, 1, 0), 0);
    EXPECT_NEAR(p.m_dT1 + p.m_dT2 + p.m_dT3, 10.4, 1e-12);
    EXPECT_EQ(p.m_xlNges, 11);
    EXPECT_NEAR(p.m_ddt, 10.4 / 11, 1e-12);

    // Too short for the travel velocity: bisection until fewer than ten
    // cycles of travel remain.
    ASSERT_EQ(r.Start({50, 10, 0, 1, 1, 0, 0.1, 1}, MJOB_POS_START3), 0);
    EXPECT_GT(p.m_dk2_1, 0.0);
    EXPECT_LT(p.m_dk2_1, 10.0);
    EXPECT_GE(p.m_dT2, 0.0);
    EXPECT_LT(p.m_dT2, 10.0);
    r.RunToEnd();
    EXPECT_EQ(r.Ref(), 50.0);
    EXPECT_LE(MaxVelocityStep(r.vIncr, 0), 1.01);

    // Smoothed 0 %: the quadratic case without travel.
    Pos3Rig r4;
    ASSERT_EQ(r4.Start({100, 20, 0, 1, 1, 0, 0, 1}, MJOB_POS_START4), 0);
    EXPECT_NEAR(r4.pos.m_dk2_1, 10.0, kTol);
    EXPECT_EQ(r4.pos.m_dT2, 0.0);
    r4.RunToEnd();
    EXPECT_EQ(r4.Ref(), 100.0);
    EXPECT_EQ(r4.vIncr.size(), 20u);
  });
}

// Short moves, whose time is no whole number of cycles: in every cycle
// the increments stay within the job's velocity, their changes within its
// acceleration and the changes of those within its jerk (per cycle), for
// the jerk and the smoothed form, and the move ends on its target.
TEST(SgPos3, ShortMovesStayWithinTheirLimitsInEveryCycle) {
  const struct {
    E_MJobType eType;
    double dVel, dAcc, dLast;  // dLast: jerk, or smoothing in percent
  } forms[] = {{MJOB_POS_START3, 10, 1, 0.1}, {MJOB_POS_START3, 18, 0.9, 0.05}, {MJOB_POS_START4, 10, 1, 50},
               {MJOB_POS_START4, 18, 0.9, 0}};
  for (const auto& f : forms)
    for (double dDist : {0.37, 1.3, 4.1, 9.4, 17.7, 33.3, 55.5, 87.9, 140.2}) {
      host::runInTaskFn([&] {
        SCOPED_TRACE(testing::Message() << f.eType << " " << f.dVel << " " << f.dLast << " distance " << dDist);
        Pos3Rig r;
        ASSERT_EQ(r.Start({dDist, f.dVel, 0, f.dAcc, f.dAcc, 0, f.dLast, 1}, f.eType), 0);
        r.RunToEnd();
        EXPECT_EQ(r.Ref(), dDist);
        // The planned jerk of the smoothed form is the plan's own.
        const double dJerk = f.eType == MJOB_POS_START3 ? f.dLast : std::numeric_limits<double>::infinity();
        const double dTol = 1e-9;
        std::vector<double> v = r.vIncr;
        v.insert(v.begin(), 0.0);
        v.push_back(0.0);
        for (size_t i = 1; i < v.size(); ++i) {
          EXPECT_LE(std::fabs(v[i]), f.dVel * (1 + dTol)) << "cycle " << i;
          EXPECT_LE(std::fabs(v[i] - v[i - 1]), f.dAcc * (1 + dTol)) << "cycle " << i;
          if (i >= 2) {
            EXPECT_LE(std::fabs(v[i] - 2 * v[i - 1] + v[i - 2]), dJerk * (1 + dTol)) << "cycle " << i;
          }
        }
      });
    }
}

// An absolute move ends on its target itself, wherever it starts: the
// distance the start leaves is not exact in a double, the target is.
TEST(SgPos3, AbsoluteMovesLandExactlyOnTheirTarget) {
  const struct {
    double dStart, dTarget;
  } cases[] = {{12.3, 45.0}, {0.1, 333.3}, {-7.7, 0.3}, {100000.1, 199999.7}, {333.3, 0.1}, {-0.3, -1000.9}};
  for (const auto& c : cases)
    for (E_MJobType e : {MJOB_POS_START3, MJOB_POS_START4}) {
      host::runInTaskFn([&] {
        SCOPED_TRACE(testing::Message() << c.dStart << " to " << c.dTarget << " type " << e);
        Pos3Rig r;
        r.SetRef(c.dStart, 0);
        ASSERT_EQ(r.Start({c.dTarget, 10, 0, 1, 1, 0, e == MJOB_POS_START3 ? 0.1 : 50, 2}, e), 0);
        r.RunToEnd();
        EXPECT_EQ(r.Ref(), c.dTarget);
      });
    }
}

TEST(SgPos3, PositionModes) {
  const struct {
    const char* pcName;
    int32_t lPosMode;
    double dTarget, dEnd, dActualEnd;
  } aCases[] = {
      {"Relative", 1, 50, 150, 100},
      {"Absolute", 2, 50, 50, 100},
      {"ShiftToZeroThenTarget", 7, 50, 50, 0},
  };
  for (const auto& c : aCases) {
    host::runInTaskFn([&] {
      SCOPED_TRACE(c.pcName);  // in the task: traces are per thread
      Pos3Rig r;
      r.SetRef(100, 0);
      r.drive.m_dPosition = 100;
      ASSERT_EQ(r.Start({c.dTarget, 10, 0, 1, 1, 0, 0.1, c.lPosMode}, MJOB_POS_START3), 0);
      r.RunToEnd();
      EXPECT_EQ(r.Ref(), c.dEnd);
      EXPECT_EQ(r.drive.m_dPosition, c.dActualEnd);
    });
  }
}

TEST(SgPos3, StopRampsWithLimitedJerk) {
  host::runInTaskFn([] {
    // The stop plans with travel velocity 0 and relies on the quotients
    // by it being infinite or not a number: nothing may trap on them.
    EXPECT_EQ(fegetexcept() & (FE_DIVBYZERO | FE_INVALID), 0);
    Pos3Rig r;
    r.SetRef(5, 10);
    r.Step([&] {
      r.pos.StartPosStop(1.0f, 0.1);
      return 0;
    });
    EXPECT_NEAR(r.pos.m_dDistance, 100.0, 1e-9);
    EXPECT_EQ(r.pos.m_xlNges, 20);
    r.RunToEnd();
    ASSERT_EQ(r.vIncr.size(), 20u);
    const double adFirst[] = {10 - 1.0 / 60, 10 - 7.0 / 60, 10 - 19.0 / 60};
    for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(r.vIncr[i], adFirst[i], kTol);
    EXPECT_NEAR(r.vIncr.back(), 1.0 / 60, kTol);
    EXPECT_EQ(r.Ref() - 5.0, r.pos.m_dDistance);

    // At standstill without acceleration nothing moves.
    Pos3Rig s;
    s.SetRef(7, 0);
    s.Step([&] {
      s.pos.StartPosStop(1.0f, 0.1);
      return 0;
    });
    EXPECT_EQ(s.pos.m_lPhase, 0);
    EXPECT_EQ(s.pos.m_lState, 0);
    EXPECT_EQ(s.Step([&] { return s.pos.Cycle(); }), 0);
    EXPECT_TRUE(s.vIncr.empty());
    EXPECT_EQ(s.Ref(), 7.0);

    // Braking while still accelerating: no velocity step either.
    Pos3Rig a;
    a.SetRef(0, 4, 0.5);
    a.Step([&] {
      a.pos.StartPosStop(1.0f, 0.1);
      return 0;
    });
    a.RunToEnd();
    EXPECT_NEAR(a.vIncr[0], 4.0, 0.6);
    EXPECT_EQ(a.Ref(), a.pos.m_dDistance);
    EXPECT_NEAR(a.vIncr.back(), 0.0, 0.05);
  });
}

// A stop that finds the axis braking (or starting off) harder than the
// stop deceleration: as planned with the weaker limit, the ramp ran the
// axis up to 16 units per cycle (first row) and ended on a step to
// standstill. It keeps braking at the rate it found and comes to rest
// without a step; an axis that accelerates away is braked as before.
TEST(SgPos3, AStopFromAHarderAccelerationEndsWithoutSteps) {
  const struct {
    const char* pcName;
    double dVel0, dAcc0;
    float fDec;
    double dJerk;
  } aCases[] = {
      {"StartingOffAtStandstill", 0, 0.5, 0.1f, 0.05},
      {"BrakingHarderWithLittleJerk", -9.25, 0.6875, 0.29f, 0.01},
      {"BrakingFarHarder", -1, 2.9375, 1.0f, 0.4},
      {"AcceleratingAway", 4, 0.5, 0.1f, 0.05},
  };
  for (const auto& c : aCases) {
    host::runInTaskFn([&] {
      SCOPED_TRACE(c.pcName);
      Pos3Rig r;
      r.SetRef(0, c.dVel0, c.dAcc0);
      r.Step([&] {
        r.pos.StartPosStop(c.fDec, c.dJerk);
        return 0;
      });
      ASSERT_EQ(r.pos.m_lState, 1);
      ASSERT_LT(r.RunToEnd(), 99999);
      EXPECT_EQ(r.Ref(), r.pos.m_dDistance);
      std::vector<double> v = r.vIncr;
      v.push_back(0.0);  // standstill after the ramp
      EXPECT_LE(MaxVelocityStep(v, c.dVel0), 1.01 * std::fmax(c.fDec, std::fabs(c.dAcc0)));
    });
  }
}

// Stops from any motion: a sweep over velocities, accelerations up to
// three times the deceleration either way, and jerks from the least a
// stop-time limit allows to twice the deceleration per cycle. Each ramp
// ends, lands on its braking distance and changes the velocity by no more
// than the deceleration or the acceleration it found (with room for the
// stretch to whole cycles), also in its last step to standstill.
TEST(SgPos3, EveryStopComesToRestWithoutSteps) {
  host::runInTaskFn([] {
    std::mt19937 gen(11);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (int i = 0; i < 10000; ++i) {
      Pos3Rig r;
      const double dVel0 = std::round((u(gen) * 20 - 10) * 256) / 256;
      const float fDec = static_cast<float>(0.001 + u(gen));
      const double dAcc0 = std::round((u(gen) * 2 - 1) * 3 * fDec * 256) / 256;
      const double dJerk = fDec * std::pow(10.0, 2.3 * u(gen) - 2);
      SCOPED_TRACE(testing::Message() << "v0 " << dVel0 << " a0 " << dAcc0 << " dec " << fDec << " jerk " << dJerk);
      r.SetRef(0, dVel0, dAcc0);
      r.Step([&] {
        r.pos.StartPosStop(fDec, dJerk);
        return 0;
      });
      ASSERT_LT(r.RunToEnd(), 99999);
      ASSERT_EQ(r.Ref(), r.pos.m_dDistance);
      std::vector<double> v = r.vIncr;
      v.push_back(0.0);
      ASSERT_LE(MaxVelocityStep(v, dVel0), 1.5 * std::fmax(fDec, std::fabs(dAcc0)) + 1e-6);
    }
  });
}

TEST(SgPos3, RefusedJobsWriteNothingAndStayIdle) {
  const double dNaN = std::numeric_limits<double>::quiet_NaN();
  const double dInf = std::numeric_limits<double>::infinity();
  const struct {
    const char* pcName;
    S_MJobPosStart3 stJob;
    E_MJobType eType;
    int32_t lResult;
  } aCases[] = {
      {"OtherJobType", {1000, 10, 0, 1, 1, 0, 0.1, 1}, MJOB_USER_REF_GENERATOR_START, -99},
      {"TargetNotANumber", {dNaN, 10, 0, 1, 1, 0, 0.1, 1}, MJOB_POS_START3, -99},
      {"TargetInfinite", {dInf, 10, 0, 1, 1, 0, 0.1, 1}, MJOB_POS_START3, -99},
      {"JerkNotANumber", {1000, 10, 0, 1, 1, 0, dNaN, 1}, MJOB_POS_START3, -99},
      {"EndVelocityNotANumber", {1000, 10, dNaN, 1, 1, 0, 0.1, 1}, MJOB_POS_START3, -99},
      {"SmoothingNotANumber", {1000, 10, 0, 1, 1, 0, dNaN, 1}, MJOB_POS_START4, -99},
      {"VelocityInfinite", {1000, dInf, 0, 1, 1, 0, 50, 1}, MJOB_POS_START4, -99},
      {"LongerThanTheCycleCounter", {1e20, 1, 0, 1, 1, 0, 0.1, 1}, MJOB_POS_START3, -99},
  };
  for (const auto& c : aCases) {
    host::runInTaskFn([&] {
      SCOPED_TRACE(c.pcName);  // in the task: traces are per thread
      Pos3Rig r;
      r.SetRef(3, 0);
      EXPECT_EQ(r.Start(c.stJob, c.eType), c.lResult);
      EXPECT_EQ(r.pos.m_lState, 0);
      EXPECT_EQ(r.pos.m_lPhase, 0);
      EXPECT_EQ(r.Step([&] { return r.pos.Cycle(); }), 0);
      EXPECT_TRUE(r.vIncr.empty());
      EXPECT_EQ(r.Ref(), 3.0);
    });
  }
  host::runInTaskFn([] {
    Pos3Rig r;
    EXPECT_EQ(r.pos.StartPosStart(nullptr, MJOB_POS_START3), -90);
    CL_SgPos3 noDrive(&r.axis);
    const S_MJobPosStart3 st{1000, 10, 0, 1, 1, 0, 0.1, 1};
    EXPECT_EQ(noDrive.StartPosStart(&st, MJOB_POS_START3), -90);
    noDrive.StartPosStop(1.0f, 0.1);
    EXPECT_EQ(noDrive.m_lState, 0);
    // Distance 0 at standstill: nothing to do.
    EXPECT_EQ(r.Start({0, 10, 0, 1, 1, 0, 0.1, 1}, MJOB_POS_START3), 0);
    EXPECT_EQ(r.pos.m_lState, 0);
    EXPECT_TRUE(r.vIncr.empty());
  });
}

TEST(SgPos3, TerminateEndsAtOnceWhereTheReferenceIs) {
  host::runInTaskFn([] {
    Pos3Rig r;
    r.Start({1000, 10, 0, 1, 1, 0, 0.1, 1}, MJOB_POS_START3);
    for (int i = 0; i < 30; ++i) EXPECT_EQ(r.Step([&] { return r.pos.Cycle(); }), 1);
    const double dHeld = r.Ref();
    ASSERT_NO_FATAL_FAILURE(r.TerminateRecorded());
    const size_t nWritten = r.vIncr.size();
    EXPECT_EQ(r.Step([&] { return r.pos.Cycle(); }), 0);
    EXPECT_EQ(r.vIncr.size(), nWritten);
    EXPECT_EQ(r.Ref(), dHeld);
    EXPECT_EQ(r.pos.m_lPhase, 0);
  });
}

// A profile longer than 2^31 cycles: the correction must take the whole
// cycle count, or the reference steps where the low 32 bits wrap.
TEST(SgPos3, CorrectionStaysContinuousPastTwoToTheThirtyOneCycles) {
  host::runInTaskFn([] {
    Pos3Rig r;
    r.SetRef(0, 0.5);
    ASSERT_EQ(r.Start({1e10 + 0.3, 1, 0, 1, 1, 0, 0.1, 1}, MJOB_POS_START3), 0);
    CL_SgPos3& p = r.pos;
    ASSERT_GT(p.m_xlNges, int64_t{1} << 32);
    ASSERT_NE(p.m_dkorr_1, 0.0);
    // Jump into the travel segment just before the count passes 2^31.
    const int64_t n = (int64_t{1} << 31) - 3;
    const double t = static_cast<double>(n) * p.m_ddt - p.m_dT1;
    p.m_xlN = n;
    p.m_dt = t;
    p.m_dS = (p.m_dk2_1 * (t - p.m_ddt)) + p.m_dk2_0;
    p.m_lPhase = CL_SgPos3::PHASE_C4;
    p.m_dk3 = p.m_dk2_3, p.m_dk2 = p.m_dk2_2, p.m_dk1 = p.m_dk2_1, p.m_dk0 = p.m_dk2_0;
    r.vIncr.clear();
    for (int i = 0; i < 6; ++i) EXPECT_EQ(r.Step([&] { return p.Cycle(); }), 1);
    for (double d : r.vIncr) EXPECT_NEAR(d, 1.0, 1e-5);
  });
}

// The planning itself refuses what is not a number, whoever calls it (a
// stop passes the controller's deceleration and jerk unchecked).
TEST(SgPos3, PlansWithValuesThatAreNotNumbersFail) {
  const double dNaN = std::numeric_limits<double>::quiet_NaN();
  const double dInf = std::numeric_limits<double>::infinity();
  host::runInTaskFn([&] {
    Pos3Rig r;
    CL_SgPos3& p = r.pos;
    EXPECT_EQ(p.PreCalculatePosStart3(1000, 0, 0, 10, 0, 0, 1, 1, dNaN), -1);
    EXPECT_EQ(p.PreCalculatePosStart3(dNaN, 0, 0, 10, 0, 0, 1, 1, 0.1), -1);
    EXPECT_EQ(p.PreCalculatePosStart3(1000, dInf, 0, 10, 0, 0, 1, 1, 0.1), -1);
    EXPECT_EQ(p.PreCalculatePosStart3(1000, 0, 0, 10, 0, 0, dNaN, 1, 0.1), -1);
    EXPECT_EQ(p.PreCalculatePosStart3(1e20, 0, 0, 1, 0, 0, 1, 1, 0.1), -1);
    EXPECT_EQ(p.PreCalculatePosStart4(1000, 0, 0, 10, 0, 0, 1, 1, dNaN), -1);
    EXPECT_EQ(p.PreCalculatePosStart4(1000, 0, 0, 10, 0, 0, dNaN, 1, 50), -1);
    EXPECT_EQ(p.PreCalculatePosStart4(1000, 0, dInf, 10, 0, 0, 1, 1, 50), -1);
    // A failed plan leaves the last sound one as it was.
    ASSERT_EQ(p.PreCalculatePosStart3(1000, 0, 0, 10, 0, 0, 1, 1, 0.1), 0);
    EXPECT_EQ(p.PreCalculatePosStart3(1000, 0, 0, 10, 0, 0, 1, 1, dNaN), -1);
    EXPECT_EQ(p.m_xlNges, 120);

    r.SetRef(0, 10);
    r.Step([&] {
      p.StartPosStop(1.0f, dNaN);
      return 0;
    });
    EXPECT_EQ(p.m_lState, 0);
    EXPECT_EQ(r.Step([&] { return p.Cycle(); }), 0);
    EXPECT_TRUE(r.vIncr.empty());
    EXPECT_EQ(r.Ref(), 0.0);
  });
}

// Jobs taken over from a running motion, with end velocities, both kinds:
// the reference lands on the target, and no cycle changes the velocity by
// more than the limits allow (plus the stretch to whole cycles).
TEST(SgPos3, RunningMotionsAreTakenOverWithoutSteps) {
  const struct {
    double dVel0, dAcc0;
    S_MJobPosStart3 stJob;
    E_MJobType eType;
  } aCases[] = {
      {4, 0.5, {500, 10, 0, 1, 1, 0, 0.1, 1}, MJOB_POS_START3},
      {4, -0.5, {500, 10, 0, 1, 1, 0, 0.1, 1}, MJOB_POS_START3},
      {12, 0, {500, 10, 0, 1, 1, 0, 0.1, 1}, MJOB_POS_START3},
      {5, 0, {30, 10, 0, 1, 1, 0, 0.1, 1}, MJOB_POS_START3},
      {5, 0, {-100, 10, 0, 1, 1, 0, 0.1, 1}, MJOB_POS_START3},
      {0, 0, {500, 10, 3, 1, 0.5, 0, 0.1, 1}, MJOB_POS_START3},
      {4, 0.5, {500, 10, 0, 1, 1, 0, 50, 1}, MJOB_POS_START4},
      {12, 0, {500, 10, 0, 1, 1, 0, 30, 1}, MJOB_POS_START4},
      {6, 0, {500, 10, 2, 1, 1, 0, 70, 1}, MJOB_POS_START4},
      {0, 0, {60, 20, 0, 1, 1, 0, 50, 1}, MJOB_POS_START4},
      {5, 0, {-100, 10, 0, 1, 1, 0, 50, 1}, MJOB_POS_START4},
  };
  int i = 0;
  for (const auto& c : aCases) {
    host::runInTaskFn([&] {
      SCOPED_TRACE(i);
      Pos3Rig r;
      r.SetRef(0, c.dVel0, c.dAcc0);
      ASSERT_EQ(r.Start(c.stJob, c.eType), 0);
      r.RunToEnd();
      EXPECT_EQ(r.Ref(), c.stJob.dPos);
      const double dAccMax = std::fmax(c.stJob.dAcc, c.stJob.dDec);
      EXPECT_LE(MaxVelocityStep(r.vIncr, c.dVel0 + c.dAcc0), dAccMax * 1.05 + 0.05);
      EXPECT_NEAR(r.vIncr.back(), c.stJob.dEndVel, 0.1 + c.stJob.dEndVel * 0.05);
    });
    ++i;
  }
}

TEST(SgPos3, DebugSwitches) {
  CL_GlobalDebug::SetModuleLevel(47, 1, 0);
  EXPECT_EQ(SgPos3DebugLowOn(), 0);
  EXPECT_TRUE(CL_GlobalDebug::GetGlobalDebug());
  EXPECT_EQ(CL_GlobalDebug::GetModuleLevel(47, 1), 8);
  EXPECT_EQ(SgPos3DebugOff(), 0);
  EXPECT_FALSE(CL_GlobalDebug::GetGlobalDebug());
  EXPECT_EQ(CL_GlobalDebug::GetModuleLevel(47, 1), 8);
}

}  // namespace
