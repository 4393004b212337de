// The positioning generator on a drive of its own: the increments it
// writes per cycle, where they end, and the plans it refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "Diag.h"
#include "SgPos.h"
#include "SgTestRig.h"
#include "TestIecPouCallContr.h"
#include "kernelHost.h"

using namespace drivetest;

namespace {

// Drives one positioning generator per case through a test rig and judges it by the increments it
// writes to the drive's reference. A case sets a reference position and velocity, starts a job or
// a stop through the rig's step function, which records the first increment, and then cycles until
// the generator no longer answers 1. The sum of the increments shows where the move ended, and the
// generator's public counters show how it was planned. Tables cover profiles, position modes,
// stops and refused jobs, and a seeded random sweep covers combinations of limits.
constexpr double kTol = 1e-9;

using PosRig = sgtest::SgRig<CL_SgPos>;

std::vector<double> Repeat(int n, double d) { return std::vector<double>(n, d); }
std::vector<double> Concat(std::initializer_list<std::vector<double>> l) {
  std::vector<double> v;
  for (const auto& p : l) v.insert(v.end(), p.begin(), p.end());
  return v;
}
// The first value is dFrom itself, not one step past it: Ramp(9, -1, 10) gives 9 down to 0, so a
// braking ramp ends on the zero increment.
std::vector<double> Ramp(double dFrom, double dStep, int n) {
  std::vector<double> v;
  for (int i = 0; i < n; ++i) v.push_back(dFrom + dStep * i);
  return v;
}

// One planned move and what is expected of it. Fields left empty, unset or, for nIncr, at 0 switch
// their check off, so a case can pin down only what matters to it.
struct ProfileCase {
  const char* pcName;
  double dRef, dVel0;  // reference position and velocity at the start
  S_MJobPosStart stJob;
  int32_t lCase;
  std::vector<int64_t> vCounts;  // C1..C10 as planned
  // Velocity change per cycle without smoothing. With smoothing it is the change of the
  // acceleration per cycle: in SmoothedShareHalf 5 cycles of 0.2 build up the acceleration of 1.
  std::optional<double> dRacc, dRdec;
  size_t nIncr;
  double dEnd;
  double dLastIncr;  // the end velocity
  std::vector<double> vExact;  // when set, every increment (exact or within kTol)
  // Also decides how the end position is compared. Set it only where the increments and their sum
  // have no rounding, as with whole numbers.
  bool bExact;       // integer-valued: compared exactly
};

// The expected increments must add up to the distance. TrapezoidFromStandstill: 1 to 10 gives 55,
// 90 cycles of 10 give 900, and 9 down to 0 gives 45, together 1000. PreRampThenTravelOnly:
// braking from 4 writes 3, 2, 1, 0 and reaches 6, then 13 cycles of -5/13 go back 5 to the target
// 1.
std::vector<ProfileCase> ProfileCases() {
  return {
      {"TrapezoidFromStandstill", 0, 0, {1000, 10, 0, 1, 1, 0, 1}, 100, {0, 10, 0, 90, 0, 10, 0, 0, 0, 0}, 1.0, 1.0,
       110, 1000, 0, Concat({Ramp(1, 1, 10), Repeat(90, 10), Ramp(9, -1, 10)}), true},
      {"SmoothedShareHalf", 0, 0, {1000, 10, 0, 1, 1, 0.5, 1}, 100, {5, 5, 5, 85, 5, 5, 5, 0, 0, 0}, 0.2, 0.2, 115,
       1000, 0, {}, false},
      {"TriangleShortDistance", 0, 0, {50, 10, 0, 1, 1, 0, 1}, 100, {0, 7, 0, 0, 0, 7, 0, 0, 0, 0}, 50.0 / 49,
       50.0 / 49, 14, 50, 0, Concat({Ramp(50.0 / 49, 50.0 / 49, 7), Ramp(300.0 / 49, -50.0 / 49, 7)}), false},
      // Negative direction: the deceleration speeds up, the acceleration brakes.
      {"NegativeUsesDecToSpeedUp", 0, 0, {-1000, 10, 0, 1, 2, 0, 1}, 1000, {0, 5, 0, 93, 0, 10, 0, 0, 0, 0},
       std::nullopt, std::nullopt, 108, -1000, 0, {}, false},
      {"EndVelocityKept", 0, 0, {100, 10, 5, 1, 1, 0, 1}, 100, {}, std::nullopt, std::nullopt, 0, 100, 5, {}, false},
      {"AbsoluteFromElsewhere", 300, 0, {1000, 10, 0, 1, 1, 0, 2}, 100, {0, 10, 0, 60, 0, 10, 0, 0, 0, 0}, 1.0,
       1.0, 80, 1000, 0, {}, true},
      // Braking pre-ramp, then back to a target behind the braking distance
      // with a profile that has no acceleration phase.
      {"PreRampThenTravelOnly", 0, 4, {1, 0.4, 0, 1, 1, 0, 2}, 1001, {0, 0, 0, 13, 0, 0, 0, 0, 4, 0}, std::nullopt,
       std::nullopt, 17, 1, -5.0 / 13, Concat({Ramp(3, -1, 4), Repeat(13, -5.0 / 13)}), false},
      {"PreRampNegativeThenTravelOnly", 0, -4, {-1, 0.4, 0, 1, 1, 0, 2}, 140, {}, std::nullopt, std::nullopt, 17,
       -1, 5.0 / 13, Concat({Ramp(-3, 1, 4), Repeat(13, 5.0 / 13)}), false},
      // Behind the braking the profile starts without acceleration, in
      // travel or straight in its smoothed braking: from no acceleration.
      {"PreRampThenTravelAndSmoothedBrake", 0, 4, {4.75, 0.4, 0, 0.04, 1, 0.1, 2}, 1001,
       {0, 0, 0, 1, 1, 6, 1, 0, 4, 0}, std::nullopt, std::nullopt, 13, 4.75, 0, {}, false},
      {"PreRampThenSmoothedBrakeOnly", 0, 4, {4.6, 0.4, 0, 0.04, 1, 0.1, 2}, 1001, {0, 0, 0, 0, 1, 7, 1, 0, 4, 0},
       std::nullopt, std::nullopt, 13, 4.6, 0, {}, false},
      {"PreRampThenTrapezoid", 0, 4, {1, 2, 0, 1, 1, 0, 2}, 1001, {}, std::nullopt, std::nullopt, 0, 1, 0, {},
       false},
      // So short that no cycle would run at the travel velocity: one
      // travel cycle carries the distance (as written the single step is
      // the end velocity, and the move ends where it started).
      {"ShorterThanOneRampStep", 0, 0.25, {0.2, 4, 0, 0.5, 0.5, 0, 1}, 100, {0, 0, 0, 1, 0, 1, 0, 0, 0, 0},
       std::nullopt, std::nullopt, 2, 0.2, 0, {0.2, 0}, false},
      {"ShorterThanOneRampStepWithEndVelocity", 0, 0.25, {0.3, 4, 0.125, 0.5, 0.5, 0, 1}, 100,
       {0, 0, 0, 1, 0, 1, 0, 0, 0, 0}, std::nullopt, std::nullopt, 2, 0.3, 0.125, {0.175, 0.125}, false},
      // A braking of no whole cycle travels nothing (its one step takes the
      // velocity to 0); as written it counts -V0/2 and plans the move
      // behind it 0.125 short.
      {"BrakingOfNoWholeCycle", 0, -0.25, {0.1, 4, 0, 1, 1, 0, 1}, 104, {0, 0, 0, 1, 0, 0, 0, 0, 0, 0},
       std::nullopt, std::nullopt, 2, 0.1, 0.1, {0, 0.1}, false},
      {"PreRampSmoothed", 0, 4, {1, 2, 0, 1, 1, 0.5, 2}, 1001, {}, std::nullopt, std::nullopt, 0, 1, 0, {},
       false},
  };
}

TEST(SgPos, ProfilesAddUpToTheDistance) {
  for (const ProfileCase& c : ProfileCases()) {
    SCOPED_TRACE(c.pcName);
    // A failed ASSERT leaves only this lambda, so the remaining cases still run.
    host::runInTaskFn([&] {
      PosRig r;
      r.SetRef(c.dRef, c.dVel0);
      // PreCalculate takes a distance, while mode 2 gives a target: from 300 to 1000 it is 700,
      // which the plan covers as 55 + 600 + 45.
      const double dDist = c.stJob.lPosMode == 2 ? c.stJob.dPos - c.dRef : c.stJob.dPos;
      // The plan is made once by itself so that its counts can be read whole; the start below
      // already writes an increment.
      ASSERT_GE(r.pos.PreCalculate(&c.stJob, dDist, c.dVel0), 0);
      EXPECT_EQ(r.pos.m_lCase, c.lCase);
      if (!c.vCounts.empty()) {
        const std::vector<int64_t> v = {r.pos.m_lC1, r.pos.m_lC2, r.pos.m_lC3, r.pos.m_lC4, r.pos.m_lC5,
                                        r.pos.m_lC6, r.pos.m_lC7, r.pos.m_lC8, r.pos.m_lC9, r.pos.m_lC10};
        EXPECT_EQ(v, c.vCounts);
      }
      if (c.dRacc) {
        EXPECT_NEAR(r.pos.m_dRacc, *c.dRacc, kTol);
      }
      if (c.dRdec) {
        EXPECT_NEAR(r.pos.m_dRdec, *c.dRdec, kTol);
      }

      EXPECT_EQ(r.Step([&] { return r.pos.StartPosStart(&c.stJob); }), 0);
      ASSERT_EQ(r.vIncr.size(), 1u) << "the first increment comes with the start";
      const int n = r.RunToEnd();
      // The start wrote one increment and the closing call, which does not answer 1, must add
      // none: 110 increments go with 109 cycles that answered 1.
      EXPECT_EQ(static_cast<size_t>(n) + 1, r.vIncr.size()) << "every call that returned 1 wrote";
      EXPECT_EQ(r.pos.m_lState, 0);
      if (c.nIncr != 0) {
        EXPECT_EQ(r.vIncr.size(), c.nIncr);
      }
      if (c.bExact) {
        EXPECT_EQ(r.Ref(), c.dEnd);
      } else {
        EXPECT_NEAR(r.Ref(), c.dEnd, kTol);
      }
      EXPECT_NEAR(r.vIncr.back(), c.dLastIncr, kTol);
      if (!c.vExact.empty()) {
        // Must be fatal, since the loop indexes both vectors by the expected length.
        ASSERT_EQ(r.vIncr.size(), c.vExact.size());
        for (size_t i = 0; i < c.vExact.size(); ++i) {
          if (c.bExact) {
            EXPECT_EQ(r.vIncr[i], c.vExact[i]) << "increment " << i;
          } else {
            EXPECT_NEAR(r.vIncr[i], c.vExact[i], kTol) << "increment " << i;
          }
        }
      }
      // Ended: nothing more is written.
      const size_t nWritten = r.vIncr.size();
      EXPECT_EQ(r.Step([&] { return r.pos.Cycle(); }), 0);
      EXPECT_EQ(r.vIncr.size(), nWritten);
    });
  }
}

// Starting at velocity 5 with an acceleration of 1, the first increment has to lie above 5 and at
// most at 6; a plan that began from rest would write about 1.
TEST(SgPos, ARunningMotionIsTakenOverWithoutAJump) {
  host::runInTaskFn([] {
    PosRig r;
    r.SetRef(0, 5);
    const S_MJobPosStart st{1000, 10, 0, 1, 1, 0, 1};
    r.Step([&] { return r.pos.StartPosStart(&st); });
    r.RunToEnd();
    ASSERT_FALSE(r.vIncr.empty());
    EXPECT_GT(r.vIncr[0], 5.0);
    EXPECT_LE(r.vIncr[0], 6.0 + kTol);
    // The 0.01 on top of the limit of 1 leaves room for a ramp step adjusted to whole cycles, as
    // the 50/49 of TriangleShortDistance is.
    for (size_t i = 1; i < r.vIncr.size(); ++i)
      EXPECT_LE(std::fabs(r.vIncr[i] - r.vIncr[i - 1]), 1.0 + 1e-2) << "increment " << i;
    EXPECT_NEAR(r.Ref(), 1000, kTol);
    EXPECT_NEAR(r.vIncr.back(), 0, kTol);
  });
}

struct ModeCase {
  const char* pcName;
  int32_t lPosMode;
  double dTarget;
  double dEnd;        // the reference at the end
  // The test drive's actual position does not follow the reference, so it changes only when the
  // job shifts the coordinates.
  double dActualEnd;  // the actual position (starts at 100 like the reference)
  bool bMoves;
};

// Mode 1 adds the target to the reference and mode 2 goes to it. The other modes tried, 0 and 7,
// first shift the present position to zero: reference and actual position go from 100 to 0, then
// the reference alone travels to 50.
TEST(SgPos, PositionModes) {
  const ModeCase aCases[] = {
      {"Relative", 1, 50, 150, 100, true},
      {"Absolute", 2, 50, 50, 100, true},
      {"ShiftToZeroThenTarget", 0, 50, 50, 0, true},
      {"AnyOtherModeShiftsToo", 7, -30, -30, 0, true},
      {"RelativeZero", 1, 0, 100, 100, false},
      {"AbsoluteOnTheSpot", 2, 100, 100, 100, false},
      {"ShiftWithoutMotion", 0, 0, 0, 0, false},
  };
  for (const ModeCase& c : aCases) {
    SCOPED_TRACE(c.pcName);
    host::runInTaskFn([&] {
      PosRig r;
      r.SetRef(100, 0);
      r.drive.m_dPosition = 100;
      const S_MJobPosStart st{c.dTarget, 10, 0, 1, 1, 0, c.lPosMode};
      EXPECT_EQ(r.Step([&] { return r.pos.StartPosStart(&st); }), 0);
      EXPECT_EQ(r.pos.m_lState, c.bMoves ? 1 : 0);
      if (!c.bMoves) {
        // The shift of ShiftWithoutMotion takes the reference from 100 to 0 and still records
        // nothing, because the rig counts only writes that also take over the last cycle's
        // reference.
        EXPECT_TRUE(r.vIncr.empty());
        EXPECT_EQ(r.Ref(), c.dEnd);
      }
      r.RunToEnd();
      EXPECT_NEAR(r.Ref(), c.dEnd, kTol);
      EXPECT_EQ(r.drive.m_dPosition, c.dActualEnd);
      EXPECT_EQ(r.pos.Cycle(), 0);
    });
  }
}

struct StopCase {
  const char* pcName;
  double dVel0;
  float fDec;
  double dShare;
  // The three counts add up to nIncr: 1 + 19 + 1 = 21 without smoothing, 10 + 10 + 10 = 30 with
  // half of it.
  int64_t lC5, lC6, lC7;
  // Takes the sign of the velocity. With smoothing it is the change of the deceleration per cycle:
  // 10 cycles of 0.05 reach the 0.5 asked for.
  double dRdec;
  size_t nIncr;
  // For Trapezoid, 20 steps of 0.5 take 10 to zero, and 9.5 + 9 + ... + 0.5 = 95.
  double dDist;  // travelled until standstill
};

TEST(SgPos, StopRampsToStandstill) {
  const StopCase aCases[] = {
      {"Trapezoid", 10, 0.5f, 0, 1, 19, 1, 0.5, 21, 95},
      {"SmoothedHalf", 10, 0.5f, 0.5, 10, 10, 10, 0.05, 30, 140},
      {"NegativeVelocity", -10, 0.5f, 0, 1, 19, 1, -0.5, 21, -95},
      {"NoDecelerationStopsAtOnce", 10, 0.0f, 0, 1, 0, 1, 10, 2, 0},
      {"AtStandstill", 0, 0.5f, 0, 1, 0, 1, 0, 2, 0},
  };
  for (const StopCase& c : aCases) {
    SCOPED_TRACE(c.pcName);
    host::runInTaskFn([&] {
      PosRig r;
      r.SetRef(0, c.dVel0);
      // Started through Step so that the stop's first increment is counted too; Step needs an
      // answer, hence the 0.
      r.Step([&] {
        r.pos.StartPosStop(c.fDec, c.dShare);
        return 0;
      });
      // The counts as planned: the first cycle has used one of phase 5.
      EXPECT_EQ(r.pos.m_lC5 + 1, c.lC5);
      EXPECT_EQ(r.pos.m_lC6, c.lC6);
      EXPECT_EQ(r.pos.m_lC7, c.lC7);
      EXPECT_NEAR(r.pos.m_dRdec, c.dRdec, kTol);
      r.RunToEnd();
      EXPECT_EQ(r.vIncr.size(), c.nIncr);
      EXPECT_NEAR(r.Ref(), c.dDist, kTol);
      EXPECT_NEAR(r.vIncr.back(), 0, kTol);
      EXPECT_NEAR(r.pos.m_dVel, 0, kTol);
      // Without a deceleration there is no ramp to follow: the whole velocity of 10 goes in the
      // first step, so the first increment is already 0.
      if (c.fDec == 0.0f) {
        EXPECT_NEAR(r.vIncr.front(), 0, kTol);
      }
    });
  }
}

TEST(SgPos, TerminateEndsAtOnceWhereTheReferenceIs) {
  host::runInTaskFn([] {
    PosRig r;
    const S_MJobPosStart st{1000, 10, 0, 1, 1, 0, 1};
    r.Step([&] { return r.pos.StartPosStart(&st); });
    // With the start's own increment this makes 21, which ends in the travel phase at full
    // velocity: 55 for the ramp plus 11 × 10 puts the reference at 165.
    for (int i = 0; i < 20; ++i) EXPECT_EQ(r.Step([&] { return r.pos.Cycle(); }), 1);
    const double dHeld = r.Ref();
    // The helper's own ASSERTs return only from the helper; this wrapper makes them end the test
    // as well.
    ASSERT_NO_FATAL_FAILURE(r.TerminateRecorded());

    const size_t nWritten = r.vIncr.size();
    EXPECT_EQ(r.Step([&] { return r.pos.Cycle(); }), 0);
    EXPECT_EQ(r.Step([&] { return r.pos.Cycle(); }), 0);
    EXPECT_EQ(r.vIncr.size(), nWritten);
    EXPECT_EQ(r.Ref(), dHeld);
    EXPECT_EQ(r.pos.m_lPhase, 0);

    // A new job runs again.
    r.SetRef(dHeld, 0);
    // SetRef has put the reference velocity back to 0, so the job is planned from rest at the held
    // position.
    EXPECT_EQ(r.Step([&] { return r.pos.StartPosStart(&st); }), 0);
    EXPECT_EQ(r.pos.m_lState, 1);
  });
}

TEST(SgPos, TheMotionLeavesTheIecCallRecordAlone) {
  host::runInTaskFn([] {
    PosRig r;
    r.SetRef(100, 0);
    ASSERT_NE(g_pTestIecPouCallContr, nullptr);
    // A known name is entered first, so that a call recorded by the motion itself would overwrite
    // it, as PosTerminate does with its own name.
    r.axis.SetLastIecPou("Before", nullptr, 0);
    CL_TestIecPouCallContr::SetTestIecPouCallEnable(true);
    const S_MJobPosStart st{50, 10, 0, 1, 1, 0, 2};
    r.pos.StartPosStart(&st);
    r.RunToEnd();
    // Switched off before the ASSERT below, which could otherwise leave the lambda with the global
    // record still on for later tests.
    CL_TestIecPouCallContr::SetTestIecPouCallEnable(false);
    ASSERT_NE(r.axis.GetLastIecPouName(), nullptr);
    EXPECT_EQ(std::string(r.axis.GetLastIecPouName()), "Before");
    EXPECT_NEAR(r.Ref(), 50, kTol);
  });
}

TEST(SgPos, TestSwitchBit30ShowsThePlans) {
  host::runInTaskFn([] {
    PosRig r;
    const uint32_t ulOld = g_ulKel7TestSwitch;
    // From velocity 4 with a deceleration of 1 the braking alone covers 3 + 2 + 1 = 6 and passes
    // the target 1, which gives the plan with a pre-ramp, case 1001, that the output has to show.
    const S_MJobPosStart st{1, 2, 0, 1, 1, 0, 2};
    // Captures what one start and one stop print, and restores the global switch before returning,
    // so neither run affects the next.
    auto run = [&](uint32_t ulSwitch) {
      g_ulKel7TestSwitch = ulSwitch;
      r.SetRef(0, 4);
      testing::internal::CaptureStdout();
      r.pos.StartPosStart(&st);
      r.pos.StartPosStop(0.5f, 0.0);
      std::string s = testing::internal::GetCapturedStdout();
      g_ulKel7TestSwitch = ulOld;
      return s;
    };
    EXPECT_EQ(run(ulOld & ~0x40000000u), "");
    const std::string s = run(0x40000000u);
    for (const char* pc :
         {"CL_SgPos::StartPosStart", " Distance = ", ", Start Velocity = ", "CL_SgPos::PreCalculate",
          "CL_SgPos::CalcStop, Distance = ", ", Vmax = ", " m_lC1-10 = 0, ", ", m_lCase = 1001",
          "  m_dRacc = ", ", m_dRdec = ", ", m_dRstop = 1", "CL_SgPos::StartPosStop", "fDec = 0.5, dVers = 0, VStart = ",
          "m_lC5-7 = "}) {
      EXPECT_NE(s.find(pc), std::string::npos) << pc << " in\n" << s;
    }
  });
}

// Any job from any motion either is refused without a write or ends on
// its target: a sweep over start velocities, distances and limits (one
// unit per increment, so the start velocity is a 24.8 value).
TEST(SgPos, EveryPlannedMoveEndsOnItsTarget) {
  host::runInTaskFn([] {
    // The fixed seed keeps the engine's sequence the same from run to run, so a failing case can
    // be met again.
    std::mt19937 gen(7);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    int nPlanned = 0;
    for (int i = 0; i < 20000; ++i) {
      PosRig r;
      // Rounded to 1/256 because SetRef stores the velocity in that resolution; the value in the
      // trace message is then the one the drive holds.
      const double dVel0 = std::round((u(gen) * 20 - 10) * 256) / 256;
      r.SetRef(0, dVel0);
      // The scale runs from 0.1 to 1000 by powers of ten, so short moves that never reach their
      // velocity come up as well as long ones, in both directions.
      const double dDist = (u(gen) * 2 - 1) * std::pow(10.0, u(gen) * 4 - 1);
      const double dVel = 0.01 + u(gen) * 10;
      const double dEndVel = u(gen) < 0.5 ? 0 : u(gen) * dVel;
      // Both limits start at 0.01, which keeps out the zero acceleration that is refused. The
      // braces fix the order of the random draws from left to right.
      const S_MJobPosStart st{dDist, dVel, dEndVel, 0.01 + u(gen), 0.01 + u(gen), u(gen) < 0.3 ? 0 : u(gen), 1};
      SCOPED_TRACE(testing::Message() << "v0 " << dVel0 << " S " << dDist << " v " << st.dVel << " ve "
                                      << st.dEndVel << " a " << st.dAcc << " d " << st.dDec << " share "
                                      << st.dVerschl);
      if (r.Step([&] { return r.pos.StartPosStart(&st); }) != 0) {
        ASSERT_TRUE(r.vIncr.empty());
        continue;
      }
      ++nPlanned;
      // RunToEnd gives up at 100000 cycles, so a smaller count shows that the generator ended by
      // itself.
      ASSERT_LT(r.RunToEnd(), 99999);
      // The tolerance grows with the distance, 1e-4 at 1000, since rounding adds up over the
      // increments.
      ASSERT_NEAR(r.Ref(), dDist, 1e-7 * std::fmax(1.0, std::fabs(dDist)));
    }
    // Allows at most 499 refusals in 20000; without this bound a generator that refused everything
    // would pass.
    EXPECT_GT(nPlanned, 19500);
  });
}

// Plans that would put a value that is not a number on the drive.
TEST(SgPos, UnplannableJobsWriteNothingAndStayIdle) {
  const double dNaN = std::numeric_limits<double>::quiet_NaN();
  const double dInf = std::numeric_limits<double>::infinity();
  struct BadCase {
    const char* pcName;
    double dVel0;
    S_MJobPosStart stJob;
  };
  const BadCase aCases[] = {
      // Moving back at 1, target 0.1 ahead, end velocity 0.5: the end
      // velocity's radicand is 1 - 1.8.
      {"NegativeRadicand", -1, {0.1, 2, 0.5, 1, 1, 0, 1}},
      {"ZeroAcceleration", 0, {1000, 10, 0, 0, 1, 0, 1}},
      {"TargetNotANumber", 0, {dNaN, 10, 0, 1, 1, 0, 1}},
      {"TargetInfinite", 0, {dInf, 10, 0, 1, 1, 0, 1}},
  };
  for (const BadCase& c : aCases) {
    SCOPED_TRACE(c.pcName);
    host::runInTaskFn([&] {
      PosRig r;
      r.SetRef(0, c.dVel0);
      // The refusal has its own negative answer, unlike a job without motion, which answers 0 and
      // also stays idle.
      EXPECT_EQ(r.Step([&] { return r.pos.StartPosStart(&c.stJob); }), -99);
      EXPECT_EQ(r.pos.m_lState, 0);
      EXPECT_EQ(r.pos.m_lPhase, 0);
      EXPECT_EQ(r.Step([&] { return r.pos.Cycle(); }), 0);
      EXPECT_TRUE(r.vIncr.empty());
      // Also catches a reference that is not a number, since such a value compares equal to
      // nothing.
      EXPECT_EQ(r.Ref(), 0);
    });
  }
}

}  // namespace
