// The phase-offset generator: the example move, over-speed, reversal,
// starts and stops by mode and state, coordinate shifts, the refused
// stops, and its console lines.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "Diag.h"
#include "ObjVerwObjektContr.h"
#include "PhaseSg.h"

namespace {

// Absorbs the rounding of summed decimal steps. Where a test demands exact equality instead, the
// value must have been assigned, as the position is on landing.
constexpr double kTol = 1e-12;

// Every field, for comparing a generator before and after a call.
std::vector<double> Fields(const CL_PhaseSg& g) {
  // The order matters: the Init test compares against a literal list in this sequence. Flags and
  // floats are widened to double. Since NaN equals nothing, a NaN stored in one of these fields
  // also makes a before/after comparison fail.
  return {double(g.m_lState), double(g.m_bStart),  double(g.m_bStop),   double(g.m_bEnable), double(g.m_bFinished),
          g.m_dRefPos,        g.m_dPosition,       g.m_dRefVel,         g.m_dVelPar,         g.m_dVel,
          g.m_dActVel,        g.m_dRefAcc,         double(g.m_fAccPar), g.m_dRefDec,         double(g.m_fDecPar),
          g.m_dDec,           double(g.m_fActAcc), g.m_dDeltaVel,       g.m_dCycle};
}

// An enabled generator (state 1) on the 1 ms default cycle.
CL_PhaseSg Enabled(double dPos = 0.0) {
  CL_PhaseSg g;
  // Init comes first because it zeroes the position and clears m_bEnable; both are written after
  // it.
  g.Init();
  g.m_dPosition = dPos;
  g.m_bEnable = true;
  // This cycle only enables: it copies the position into the target and sets m_dCycle, so the
  // generator rests at dPos until a Start.
  g.Cycle();
  return g;
}

// Cycles until the generator is back in state 1; the number of cycles.
int RunToRest(CL_PhaseSg& g, int lMax = 2000) {
  // The state is looked at after the cycle, so a generator resting with a pending start leaves
  // state 1 first instead of returning at once. If lMax cycles do not suffice the result is -1,
  // which callers catch by expecting more than 0.
  for (int i = 1; i <= lMax; ++i) {
    g.Cycle();
    if (g.m_lState == CL_PhaseSg::STATE_ENABLED) return i;
  }
  return -1;
}

// The example move: Vmax 0.5, A 0.05, Dr 0.02 per cycle from 0 to 10.
std::vector<double> ExamplePositions() {
  std::vector<double> steps;
  // Ten rising steps 0.05 to 0.5 cover 2.75 and two steps at 0.5 add 1, which makes 3.75. The 25
  // falling steps 0.49 to 0.01 cover the other 6.25, the braking distance 0.5 * 0.5 / (2 * 0.02).
  // That gives 37 steps up to 10.
  for (int k = 1; k <= 10; ++k) steps.push_back(0.05 * k);
  steps.push_back(0.5);
  steps.push_back(0.5);
  for (int k = 0; k < 25; ++k) steps.push_back(0.49 - 0.02 * k);
  std::vector<double> pos;
  double p = 0.0;
  for (double s : steps) pos.push_back(p += s);
  return pos;
}

TEST(CL_PhaseSg, ExampleMoveRunsTheTrapezoidAndLandsExactly) {
  CL_PhaseSg g = Enabled();
  ASSERT_EQ(g.m_dCycle, 0.001);
  // Limits are given per second and kept per cycle of 0.001 s: 500 * 0.001 = 0.5, while
  // accelerations take the cycle squared, so 50000 gives 0.05 and 20000 gives 0.02.
  EXPECT_EQ(g.Start(10.0, 500.0, 50000.0, 20000.0, 0), 0);
  EXPECT_NEAR(g.m_dRefVel, 0.5, kTol);
  EXPECT_NEAR(g.m_dRefAcc, 0.05, kTol);
  EXPECT_NEAR(g.m_dRefDec, 0.02, kTol);

  const std::vector<double> expected = ExamplePositions();
  ASSERT_EQ(expected.size(), 37u);
  // The cycle that takes up the start already makes the first step, so expected[0] belongs to the
  // first pass. The sum arrives at 10 within rounding after 37 steps, yet the move does not count
  // as finished until the landing step.
  for (size_t i = 0; i < expected.size(); ++i) {
    g.Cycle();
    EXPECT_EQ(g.m_lState, CL_PhaseSg::STATE_STARTED);
    EXPECT_NEAR(g.m_dPosition, expected[i], kTol) << "step " << i + 1;
    EXPECT_FALSE(g.m_bFinished) << "step " << i + 1;
  }
  EXPECT_NEAR(g.m_dPosition, 10.0, kTol);
  EXPECT_NEAR(g.m_dVel, 0.01, kTol);

  g.Cycle();  // the 38th step lands
  EXPECT_EQ(g.m_dPosition, 10.0);
  EXPECT_TRUE(g.m_bFinished);
  EXPECT_NEAR(g.m_dVel, 0.0, kTol);

  // Landing and returning to state 1 are two cycles. The second one clears the leftover velocity
  // to exactly 0.
  g.Cycle();
  EXPECT_EQ(g.m_lState, CL_PhaseSg::STATE_ENABLED);
  EXPECT_EQ(g.m_dVel, 0.0);
  EXPECT_EQ(g.m_dActVel, 0.0);
  EXPECT_EQ(g.m_fActAcc, 0.0f);
  EXPECT_EQ(g.m_dDeltaVel, 0.0);
  EXPECT_EQ(g.m_dPosition, 10.0);
}

TEST(CL_PhaseSg, StepReturnsOneOnlyOnTheLandingStep) {
  CL_PhaseSg g = Enabled();
  g.Start(10.0, 500.0, 50000.0, 20000.0, 0);
  // Does by hand what Cycle does on taking up a start, so that SG can be called directly and its
  // return value seen.
  g.m_lState = CL_PhaseSg::STATE_STARTED;
  g.m_bStart = false;
  std::vector<int32_t> results;
  for (int i = 0; i < 38; ++i) results.push_back(g.SG());
  std::vector<int32_t> expected(38, 0);
  expected.back() = 1;
  EXPECT_EQ(results, expected);
  EXPECT_EQ(g.m_dPosition, 10.0);
}

TEST(CL_PhaseSg, OverSpeedShedsTheDecelerationThenSnapsToTheLimit) {
  CL_PhaseSg g;
  g.Init();
  // The fields are set directly, already in per-cycle units. The target is far enough away that
  // braking for it plays no part, and the acceleration differs from the deceleration: shedding by
  // 0.05 would give 0.45 in the first step, not 0.48.
  g.m_dPosition = 0.0;
  g.m_dRefPos = 1000.0;
  g.m_dVel = 0.5;
  g.m_dRefVel = 0.2;
  g.m_dRefAcc = 0.05;
  g.m_dRefDec = g.m_dDec = 0.02;
  std::vector<double> expected;
  for (int k = 1; k <= 14; ++k) expected.push_back(0.5 - 0.02 * k);  // 0.48 .. 0.22
  // The fifteenth step goes from 0.22 to the limit 0.20, and the following ones must hold it
  // rather than brake further.
  expected.insert(expected.end(), {0.20, 0.20, 0.20});
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(g.SG(), 0);
    EXPECT_NEAR(g.m_dVel, expected[i], kTol) << "step " << i + 1;
  }
}

TEST(CL_PhaseSg, TargetBehindBrakesReversesAndLandsExactly) {
  CL_PhaseSg g = Enabled();
  g.Start(100.0, 300.0, 50000.0, 20000.0, 0);
  for (int i = 0; i < 6; ++i) g.Cycle();
  ASSERT_NEAR(g.m_dVel, 0.3, kTol);
  // Stopping from 0.3 with 0.02 per cycle takes 0.09 / 0.04 = 2.25, so the generator must first
  // run on forwards and then come back to a target 1 behind it.
  const double dTarget = g.m_dPosition - 1.0;
  // Written straight into the field, so no start request stays pending and the generator rests
  // after this landing.
  g.m_dRefPos = dTarget;

  g.Cycle();
  EXPECT_NEAR(g.m_dVel, 0.28, kTol);  // brakes with the deceleration in use
  bool bReversed = false;
  int lLandings = 0;
  for (int i = 0; i < 500 && g.m_lState == CL_PhaseSg::STATE_STARTED; ++i) {
    if (g.m_dVel < 0.0) bReversed = true;
    EXPECT_LE(std::fabs(g.m_dVel), 0.3 + kTol);
    // Counts the changes of m_bFinished from false to true. The standstill at the reversal must
    // not pass for a landing, so exactly one is expected.
    const bool bWasFinished = g.m_bFinished;
    g.Cycle();
    if (g.m_bFinished && !bWasFinished) ++lLandings;
  }
  EXPECT_TRUE(bReversed);
  EXPECT_EQ(g.m_lState, CL_PhaseSg::STATE_ENABLED);
  EXPECT_EQ(g.m_dPosition, dTarget);
  EXPECT_EQ(lLandings, 1);
}

// Moves with random limits, disturbed once on the way by a new start, a
// stop or a target written by the owner: each ends exactly on its target.
TEST(CL_PhaseSg, DisturbedMovesAllLandExactly) {
  // The fixed seed repeats the same sequence, so the run number in a failure message identifies
  // the move.
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  for (int run = 0; run < 300; ++run) {
    CL_PhaseSg g = Enabled();
    const double dAcc = 1000 + 100000 * u(rng), dDec = 1000 + 100000 * u(rng);
    g.Start((u(rng) - 0.5) * 200, 10 + 1000 * u(rng), dAcc, dDec, 0);
    const int lAt = static_cast<int>(u(rng) * 100);
    // Drawn before the kind is known and whether or not it is used, so each run consumes the same
    // number of values.
    const double dNewTarget = (u(rng) - 0.5) * 200, dNewVel = 10 + 1000 * u(rng), dStopDec = dDec * (0.5 + u(rng));
    const int lKind = static_cast<int>(u(rng) * 3);
    for (int i = 0; i < lAt; ++i) g.Cycle();
    // The third kind writes the target only during an unfinished move. At rest a written target
    // starts nothing, and the position would never meet it.
    if (lKind == 0)
      g.Start(dNewTarget, dNewVel, dAcc, dDec, 0);
    else if (lKind == 1)
      g.Stop(dStopDec);
    else if (g.m_lState == CL_PhaseSg::STATE_STARTED && !g.m_bFinished)
      g.m_dRefPos = dNewTarget;
    int lCycles = 0;
    // State 1 alone is not the end: a Start given while moving stays pending and begins another
    // move from there. The cap is generous, since 200 at the lowest limit of 0.01 per cycle takes
    // 20000 cycles.
    while (lCycles < 50000 && (g.m_lState != CL_PhaseSg::STATE_ENABLED || g.m_bStart)) {
      g.Cycle();
      ++lCycles;
    }
    ASSERT_EQ(g.m_lState, CL_PhaseSg::STATE_ENABLED) << "run " << run;
    EXPECT_EQ(g.m_dPosition, g.m_dRefPos) << "run " << run;
    EXPECT_EQ(g.m_dVel, 0.0) << "run " << run;
  }
}

TEST(CL_PhaseSg, StartTargetByMode) {
  // The position is 2, the last target 5 and the value passed 3. Mode 3 adds to the last target, 5
  // + 3 = 8; modes 0 and 2 and the values outside the range, 7 and -1, take the 3 as it stands.
  const struct {
    int32_t lMode;
    double dTarget;
  } rows[] = {{0, 3.0}, {1, 5.0}, {2, 3.0}, {3, 8.0}, {7, 3.0}, {-1, 3.0}};
  for (const auto& r : rows) {
    CL_PhaseSg g = Enabled(2.0);
    // Must follow enabling, which overwrites the target with the position.
    g.m_dRefPos = 5.0;  // the last target
    EXPECT_EQ(g.Start(3.0, 200.0, 40000.0, 10000.0, r.lMode), 0);
    EXPECT_EQ(g.m_dRefPos, r.dTarget) << "mode " << r.lMode;
    // Start only leaves a request together with target and limits; the state changes in the next
    // Cycle.
    EXPECT_TRUE(g.m_bStart);
    EXPECT_EQ(g.m_dVelPar, 200.0);
    EXPECT_EQ(g.m_fAccPar, 40000.0f);
    EXPECT_EQ(g.m_fDecPar, 10000.0f);
    EXPECT_NEAR(g.m_dRefVel, 0.2, kTol);
    EXPECT_NEAR(g.m_dRefAcc, 0.04, kTol);
    EXPECT_NEAR(g.m_dRefDec, 0.01, kTol);
    EXPECT_EQ(g.m_dDec, g.m_dRefDec);
  }
}

TEST(CL_PhaseSg, StartWhileMovingActsNextStepAndStartsAgainAfterTheMove) {
  CL_PhaseSg g = Enabled();
  g.Start(10.0, 500.0, 50000.0, 20000.0, 0);
  // Ten cycles reach 0.5 and two more run at constant velocity, so the drop to 0.48 below can only
  // come from the new limit of 0.2.
  for (int i = 0; i < 12; ++i) g.Cycle();
  ASSERT_NEAR(g.m_dVel, 0.5, kTol);

  g.Start(20.0, 200.0, 50000.0, 20000.0, 0);
  g.Cycle();
  EXPECT_EQ(g.m_lState, CL_PhaseSg::STATE_STARTED);
  EXPECT_TRUE(g.m_bStart);            // still pending
  EXPECT_NEAR(g.m_dVel, 0.48, kTol);  // the new limit already acts
  ASSERT_GT(RunToRest(g), 0);
  EXPECT_EQ(g.m_dPosition, 20.0);  // towards the new target
  EXPECT_TRUE(g.m_bStart);

  g.Cycle();  // the pending request starts a new move
  EXPECT_EQ(g.m_lState, CL_PhaseSg::STATE_STARTED);
  EXPECT_FALSE(g.m_bStart);
  // The target is already reached, so this second move has distance 0.
  EXPECT_EQ(g.m_dPosition, 20.0);
}

TEST(CL_PhaseSg, StopAtStandstillChangesOnlyTheDeceleration) {
  CL_PhaseSg g = Enabled(4.0);
  g.Stop(10000.0);
  EXPECT_EQ(g.m_fDecPar, 10000.0f);
  EXPECT_NEAR(g.m_dRefDec, 0.01, kTol);
  EXPECT_EQ(g.m_dDec, g.m_dRefDec);
  // No stop request is left behind and the target stays at the position, so the next cycle remains
  // in state 1.
  EXPECT_FALSE(g.m_bStop);
  EXPECT_EQ(g.m_dRefPos, 4.0);
  g.Cycle();
  EXPECT_EQ(g.m_lState, CL_PhaseSg::STATE_ENABLED);
}

TEST(CL_PhaseSg, StopBrakesOverTheBrakingDistanceAndLandsThere) {
  CL_PhaseSg g = Enabled();
  g.Start(1000.0, 400.0, 50000.0, 20000.0, 0);
  for (int i = 0; i < 12; ++i) g.Cycle();
  ASSERT_NEAR(g.m_dVel, 0.4, kTol);
  const double dPos = g.m_dPosition;
  g.Stop(20000.0);
  // From 0.4 with 0.02 per cycle the braking distance is 0.16 / 0.04 = 4, and the old target of
  // 1000 is replaced by that point.
  EXPECT_NEAR(g.m_dRefPos, dPos + 4.0, 1e-9);
  EXPECT_TRUE(g.m_bStop);
  const double dTarget = g.m_dRefPos;
  g.Cycle();
  EXPECT_EQ(g.m_lState, CL_PhaseSg::STATE_STOPPING);
  EXPECT_GT(RunToRest(g), 0);
  EXPECT_EQ(g.m_dPosition, dTarget);
  EXPECT_EQ(g.m_dVel, 0.0);
}

// A stop without a positive deceleration has no braking distance.
TEST(CL_PhaseSg, StopsWithoutPositiveDecelerationChangeNothing) {
  // NaN makes every ordered comparison false, so a check for dDec <= 0 alone would let it through.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    const char* pcName;
    bool bAddVel;
    double dDec;
  } rows[] = {{"Stop(0)", false, 0.0},
              {"Stop(-20000)", false, -20000.0},
              {"Stop(NaN)", false, nan},
              {"StopWithAddVelocity(100, 0)", true, 0.0},
              {"StopWithAddVelocity(100, -20000)", true, -20000.0},
              {"StopWithAddVelocity(100, NaN)", true, nan}};
  for (const auto& r : rows) {
    CL_PhaseSg g = Enabled();
    g.Start(10.0, 500.0, 50000.0, 20000.0, 0);
    for (int i = 0; i < 5; ++i) g.Cycle();
    ASSERT_NEAR(g.m_dVel, 0.25, kTol);
    const std::vector<double> before = Fields(g);
    if (r.bAddVel)
      g.StopWithAddVelocity(100.0, r.dDec);
    else
      g.Stop(r.dDec);
    // Compares the whole state: a refused StopWithAddVelocity must not raise the velocity from
    // 0.25 to 0.35 either, and the running move goes on to its own target.
    EXPECT_EQ(Fields(g), before) << r.pcName;
    EXPECT_GT(RunToRest(g), 0) << r.pcName;
    EXPECT_EQ(g.m_dPosition, 10.0) << r.pcName;
  }
}

TEST(CL_PhaseSg, StopWithAddVelocityBrakesFromTheRaisedVelocity) {
  CL_PhaseSg g = Enabled();
  g.Start(1000.0, 500.0, 50000.0, 20000.0, 0);
  for (int i = 0; i < 5; ++i) g.Cycle();
  ASSERT_NEAR(g.m_dVel, 0.25, kTol);
  const double dPos = g.m_dPosition;
  g.StopWithAddVelocity(100.0, 20000.0);
  EXPECT_NEAR(g.m_dVel, 0.35, kTol);
  // The velocity limit becomes the raised velocity, here down from 0.5: 0.25 + 100 * 0.001 = 0.35.
  // The braking distance is then 0.1225 / 0.04 = 3.0625.
  EXPECT_NEAR(g.m_dRefVel, 0.35, kTol);
  EXPECT_NEAR(g.m_dVelPar, 350.0, 1e-9);
  EXPECT_NEAR(g.m_dRefPos, dPos + 0.35 * 0.35 / 0.04, 1e-9);
  EXPECT_TRUE(g.m_bStop);
  const double dTarget = g.m_dRefPos;
  EXPECT_GT(RunToRest(g), 0);
  EXPECT_EQ(g.m_dPosition, dTarget);
}

TEST(CL_PhaseSg, SettingPositionsKeepsTheRemainingDistance) {
  CL_PhaseSg g = Enabled();
  g.Start(10.0, 500.0, 50000.0, 20000.0, 0);
  g.Cycle();
  g.m_dPosition = 2.0;  // as the owner may write it
  // The target moves by the same amount as the position: 8 remain from 2 to 10, so position 5
  // gives target 13, and the shift by -1 gives 4 and 12.
  g.SetPosAbs(5.0);
  EXPECT_EQ(g.m_dPosition, 5.0);
  EXPECT_EQ(g.m_dRefPos, 13.0);
  g.SetPosRel(-1.0);
  EXPECT_EQ(g.m_dPosition, 4.0);
  EXPECT_EQ(g.m_dRefPos, 12.0);
  EXPECT_GT(RunToRest(g), 0);
  EXPECT_EQ(g.m_dPosition, 12.0);
}

TEST(CL_PhaseSg, EnableDisableAndBadStates) {
  CL_PhaseSg g;
  g.Init();
  g.m_dPosition = 3.0;
  g.m_dRefPos = 9.0;
  g.m_bStart = true;  // discarded by enabling
  // Values other than 0 make the clearing on enabling visible; likewise the cycle time of 0.5 must
  // be replaced.
  g.m_dVel = g.m_dRefVel = g.m_dActVel = g.m_dRefAcc = g.m_dRefDec = g.m_dDeltaVel = 1.0;
  g.m_fActAcc = 1.0f;
  g.m_dCycle = 0.5;
  g.Cycle();
  EXPECT_EQ(g.m_lState, CL_PhaseSg::STATE_DISABLED);  // not enabled yet
  g.m_bEnable = true;
  g.Cycle();
  EXPECT_EQ(g.m_lState, CL_PhaseSg::STATE_ENABLED);
  EXPECT_EQ(g.m_dRefPos, 3.0);
  EXPECT_FALSE(g.m_bStart);
  for (double d : {g.m_dVel, g.m_dRefVel, g.m_dActVel, g.m_dRefAcc, g.m_dRefDec, g.m_dDeltaVel}) EXPECT_EQ(d, 0.0);
  EXPECT_EQ(g.m_fActAcc, 0.0f);
  EXPECT_EQ(g.m_dCycle, 0.001);  // no object registry

  g.Start(10.0, 500.0, 50000.0, 20000.0, 0);
  for (int i = 0; i < 4; ++i) g.Cycle();
  const double dPos = g.m_dPosition;
  // Disabling during a move drops the velocity to 0 in one cycle, without a ramp, and holds the
  // position. Enabling again takes that position as the target, so the rest of the old move is not
  // resumed.
  g.m_bEnable = false;
  g.Cycle();
  EXPECT_EQ(g.m_lState, CL_PhaseSg::STATE_DISABLED);
  EXPECT_EQ(g.m_dPosition, dPos);
  EXPECT_EQ(g.m_dVel, 0.0);
  EXPECT_EQ(g.m_dActVel, 0.0);
  EXPECT_EQ(g.m_fActAcc, 0.0f);
  EXPECT_EQ(g.m_dDeltaVel, 0.0);
  g.m_bEnable = true;
  g.Cycle();
  EXPECT_EQ(g.m_dRefPos, dPos);

  // An unknown state falls back to disabled even though m_bEnable is still true.
  g.m_lState = 7;
  g.Cycle();
  EXPECT_EQ(g.m_lState, CL_PhaseSg::STATE_DISABLED);
}

TEST(CL_PhaseSg, TheCycleTimeIsTakenFromTheRegistryOnEnabling) {
  // Serves only as a non-null address for the registry pointer. The cycle time is a static member,
  // so no registry object is needed to read it.
  alignas(8) static char acRegistry[8];
  const int32_t lSaved = CL_ObjVerwObjektContr::s_lSercosCycleTime;
  CL_ObjVerwObjektContr::s_lSercosCycleTime = 2;
  g_pObjVerwObjektContr = reinterpret_cast<CL_ObjVerwObjektContr*>(acRegistry);
  CL_PhaseSg g = Enabled();
  // The globals are restored as soon as enabling has taken over the cycle time; Start below works
  // from m_dCycle.
  g_pObjVerwObjektContr = nullptr;
  CL_ObjVerwObjektContr::s_lSercosCycleTime = lSaved;
  EXPECT_EQ(g.m_dCycle, 0.002);
  g.Start(10.0, 500.0, 50000.0, 20000.0, 0);
  EXPECT_NEAR(g.m_dRefVel, 1.0, kTol);
  // The acceleration grows with the square of the cycle: 50000 * 0.002 * 0.002 = 0.2, four times
  // the value at 1 ms, while the velocity only doubles.
  EXPECT_NEAR(g.m_dRefAcc, 0.2, kTol);
}

TEST(CL_PhaseSg, InitClearsTheListedFieldsOnly) {
  CL_PhaseSg g;
  g.m_lState = 3;
  g.m_bStart = g.m_bStop = g.m_bEnable = g.m_bFinished = true;
  g.m_dPosition = g.m_dRefPos = g.m_dVel = g.m_dRefVel = g.m_dRefAcc = g.m_dRefDec = 2.0;
  g.m_dVelPar = g.m_dActVel = g.m_dDec = g.m_dDeltaVel = 2.0;
  g.m_fActAcc = g.m_fAccPar = g.m_fDecPar = 2.0f;
  g.m_dCycle = 0.004;
  g.Init();
  // In the order of Fields. The entries still 2 are m_dVelPar, m_dActVel, m_fAccPar, m_fDecPar,
  // m_dDec and m_dDeltaVel, which Init leaves alone; m_bFinished becomes true, not false.
  EXPECT_EQ(Fields(g), (std::vector<double>{0, 0, 0, 0, 1, 0, 0, 0, 2, 0, 2, 0, 2, 0, 2, 2, 0, 2, 0.001}));
}

TEST(CL_PhaseSg, ConsoleLinesUnderTheTestSwitchBits) {
  const uint32_t ulSaved = g_ulKel7TestSwitch1;
  g_ulKel7TestSwitch1 = kPhaseSgTrace;
  testing::internal::CaptureStdout();
  CL_PhaseSg g = Enabled();
  g.Start(1.0, 500.0, 50000.0, 20000.0, 0);
  RunToRest(g);  // the end of a started move prints nothing
  g.Start(100.0, 500.0, 50000.0, 20000.0, 0);
  for (int i = 0; i < 3; ++i) g.Cycle();
  g.Stop(20000.0);
  RunToRest(g);
  g.SetPosAbs(1.0);
  g.SetPosRel(1.0);
  g.StopWithAddVelocity(10.0, 1000.0);  // bit 8 only
  g.m_bEnable = false;
  g.Cycle();
  const std::string out = testing::internal::GetCapturedStdout();
  // Restored ahead of the assertions, because a failing ASSERT leaves the test at once.
  g_ulKel7TestSwitch1 = ulSaved;
  const std::string expectedPrefix =
      "CL_PhaseSg::Cycle - enabled\n"
      "CL_PhaseSg::Start\n"
      "CL_PhaseSg::Cycle - started\n"
      "CL_PhaseSg::Start\n"
      "CL_PhaseSg::Cycle - started\n"
      "CL_PhaseSg::Stop\n"
      "CL_PhaseSg::Stop  m_dRefPos=";
  // The prefix ends just before the printed target, so the check does not depend on that number;
  // the lines after it are compared from the end of the output.
  EXPECT_EQ(out.substr(0, expectedPrefix.size()), expectedPrefix) << out;
  const std::string expectedTail =
      "CL_PhaseSg::Cycle - stopping\n"
      "CL_PhaseSg::Cycle - finished\n"
      "CL_PhaseSg::SetPosAbs\n"
      "CL_PhaseSg::SetPosRel\n"
      "CL_PhaseSg::Cycle - disabled\n";
  // Without this guard the unsigned subtraction below would wrap around on output that is too
  // short.
  ASSERT_GE(out.size(), expectedTail.size());
  EXPECT_EQ(out.substr(out.size() - expectedTail.size()), expectedTail) << out;

  g_ulKel7TestSwitch1 = kPhaseSgTraceStopAddVel;
  testing::internal::CaptureStdout();
  // The generator is disabled with velocity 0 here, and the lines are still printed: 0 + 100 *
  // 0.001 gives the new velocity 0.1. Target and position are looked for by label only.
  g.StopWithAddVelocity(100.0, 20000.0);
  const std::string add = testing::internal::GetCapturedStdout();
  g_ulKel7TestSwitch1 = ulSaved;
  for (const char* pcLine :
       {"CL_PhaseSg::StopWithAddVelocity(dAddVel=100.000000, dDec=20000.000000)\n", " - m_dCycle    = 0.001000\n",
        " - m_dVelOld   = 0.000000\n", " - m_dVelNew   = 0.100000\n", " - m_dRefPos   = ", " - m_dPosition = "})
    EXPECT_NE(add.find(pcLine), std::string::npos) << pcLine << " in " << add;
}

}  // namespace
