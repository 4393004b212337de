/*
 * Drives virtual encoders through SchreibPar, LesePar and Cycle and compares their 24.8
 * fixed-point words with exact numbers. Init leaves the factors and the start step, a write sets a
 * new target or step, and Cycle then moves the velocity word towards the target. The expected
 * integers depend on the cycle time, so a test that changes it holds an EncTestCycleTime while it
 * builds and runs the encoder.
 */
#include "VirtGeb.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "EncTestCycleTime.h"
#include "ObjVerwObjektContr.h"
#include "VirtGebContr.h"

namespace {

constexpr int kFeedConstant = 1, kEnable = 2, kRefVelocity = 3, kAcceleration = 4, kVelocity = 5;

// The value goes in by address without a type, so its width must fit the parameter: float for feed
// constant and acceleration, double for the reference velocity.
int32_t WriteF(CL_VirtGeb& g, int lPar, float f) { return g.SchreibPar(lPar, &f); }
int32_t WriteD(CL_VirtGeb& g, int lPar, double d) { return g.SchreibPar(lPar, &d); }

// The settings together with the two words derived from them, so a refused write that changed just
// one of them shows. A stored NaN would fail the comparison too, since NaN equals nothing.
struct Stored {
  float fFeed;
  double dRef;
  float fAcc;
  int32_t lTarget, lStep;
  bool operator==(const Stored&) const = default;
};
Stored Of(const CL_VirtGeb& g) {
  return {g.m_fFeedConstant, g.m_dRefVelocity, g.m_fAcceleration, g.m_lRefVelocity24p8, g.m_lAcceleration24p8};
}

}  // namespace

TEST(VirtGeb, FactorsAndStartStepFollowTheCycleTime) {
  struct Row {
    int32_t lT;
    float fVel, fAcc;
    int32_t lStep;
  };
  // The step is 1000 * fAcc / 360 cut to an integer: 134.2177 * 1000 / 360 = 372.8 gives 372. From
  // row to row the velocity factor doubles and the acceleration factor grows fourfold.
  for (const Row& r : std::vector<Row>{{0, 134217.734375f, 134.2177276611328f, 372},
                                       {2, 268435.46875f, 536.8709106445312f, 1491},
                                       {4, 536870.9375f, 2147.483642578125f, 5965}}) {
    EncTestCycleTime t(r.lT);
    CL_VirtGeb g(0x0B010000, nullptr);
    g.Init();
    EXPECT_EQ(r.fVel, g.m_fVelocityFactor) << r.lT;
    EXPECT_EQ(r.fAcc, g.m_fAccelerationFactor) << r.lT;
    EXPECT_EQ(r.lStep, g.m_lAcceleration24p8) << r.lT;
    EXPECT_EQ(0, g.m_lVelocity24p8);
    EXPECT_EQ(1000.0f, g.m_fAcceleration);
    EXPECT_EQ(360.0f, g.m_fFeedConstant);
  }
}

TEST(VirtGeb, RampReachesTheTargetExactlyAndVelocityReadsInUnits) {
  CL_VirtGeb g(0x0B010000, nullptr);
  g.Init();
  for (int i = 0; i < 10; i++) g.Cycle();
  EXPECT_EQ(0, g.m_lVelocity24p8) << "no write: the word stays 0";
  ASSERT_EQ(0, WriteD(g, kRefVelocity, 360.0));
  EXPECT_EQ(134217, g.m_lRefVelocity24p8);
  int n = 0;
  while (g.m_lVelocity24p8 != 134217 && n < 1000) {
    g.Cycle();
    n++;
  }
  EXPECT_EQ(361, n) << "360 full steps of 372, the last one clamped";
  double dVel = 0;
  ASSERT_EQ(0, g.LesePar(kVelocity, &dVel));
  EXPECT_NEAR(134217.0 / 134217.734375 * 360.0, dVel, 1e-9);
  EXPECT_NEAR(359.998, dVel, 5e-4);

  ASSERT_EQ(0, WriteD(g, kRefVelocity, -360.0));
  g.Cycle();
  EXPECT_EQ(134217 - 372, g.m_lVelocity24p8);
  // The way is 2 * 134217 = 268434, and 268434 / 372 = 721.6 makes 722 cycles, counting the one
  // already run.
  n = 1;
  while (g.m_lVelocity24p8 != -134217 && n < 2000) {
    g.Cycle();
    n++;
  }
  EXPECT_EQ(722, n) << "down through 0 with the same step";

  uint8_t b = 0;
  ASSERT_EQ(0, g.SchreibPar(kEnable, &b));
  g.Cycle();
  EXPECT_EQ(0, g.m_lVelocity24p8) << "no ramp when disabled";
  b = 1;
  ASSERT_EQ(0, g.SchreibPar(kEnable, &b));
  g.Cycle();
  EXPECT_EQ(-372, g.m_lVelocity24p8) << "ramps up again from 0";
}

TEST(VirtGeb, GuardedWritesRefuseWithoutChangingAnything) {
  struct Step {
    int lPar;
    bool bDouble;
    double v;
    int32_t lResult;
  };
  // With feed constant 0.5, 4000 units/s are 8000 revolutions/s and refused, while 3999 make 7998.
  // With 200000 the step would be 134.2 * 1000 / 200000 = 0.67, and with acceleration 1 it would
  // be 134.2 / 360 = 0.37; both cut to 0.
  const std::vector<std::vector<Step>> rows = {
      {{kRefVelocity, true, 1000000.0, -1001}},
      {{kFeedConstant, false, 0.5, 0}, {kRefVelocity, true, 4000.0, -1003}},
      {{kFeedConstant, false, 0.5, 0}, {kRefVelocity, true, -3999.0, 0}},
      {{kFeedConstant, false, 200000.0, -1005}},
      {{kAcceleration, false, 0.5, -1002}},
      {{kAcceleration, false, 1.0, -1005}},
      {{kFeedConstant, false, 0.001, -1000}},
      {{kRefVelocity, true, 2000.0, 0}, {kFeedConstant, false, 0.2, -1003}},
      {{kRefVelocity, true, NAN, -1001}},
      {{kAcceleration, false, NAN, -1002}},
      {{kFeedConstant, false, NAN, -1000}},
  };
  for (size_t i = 0; i < rows.size(); i++) {
    CL_VirtGeb g(0x0B010000, nullptr);
    g.Init();
    for (const Step& s : rows[i]) {
      const Stored before = Of(g);
      const int32_t r = s.bDouble ? WriteD(g, s.lPar, s.v) : WriteF(g, s.lPar, static_cast<float>(s.v));
      EXPECT_EQ(s.lResult, r) << "row " << i;
      if (r != 0) {
        EXPECT_TRUE(before == Of(g)) << "row " << i;
      }
    }
  }
  CL_VirtGeb g(0x0B010000, nullptr);
  g.Init();
  ASSERT_EQ(0, WriteD(g, kRefVelocity, 2000.0));
  EXPECT_EQ(-1003, WriteF(g, kFeedConstant, 0.2f));
  EXPECT_EQ(360.0f, g.m_fFeedConstant);
}

// At 4 ms the products pass the 32-bit range near the limits: such a write
// is refused, and a ramp near the limit clamps instead of wrapping.
TEST(VirtGeb, TargetsAndStepsBeyondThirtyTwoBitsAreRefused) {
  EncTestCycleTime t(4);
  {
    CL_VirtGeb g(0x0B010000, nullptr);
    g.Init();
    ASSERT_EQ(0, WriteF(g, kFeedConstant, 1.0f));
    // 4000 * 536870.9375 = 2147483750 lies above 2147483647, although 4000 revolutions/s are below
    // the limit of 8000; 3999 still fits.
    EXPECT_EQ(-1003, WriteD(g, kRefVelocity, 4000.0));
    ASSERT_EQ(0, WriteD(g, kRefVelocity, 3999.0));
    EXPECT_EQ(2146946879, g.m_lRefVelocity24p8);
  }
  {
    CL_VirtGeb g(0x0B010000, nullptr);
    g.Init();
    ASSERT_EQ(0, WriteF(g, kFeedConstant, 0.5f));
    const Stored before = Of(g);
    // 2147.48 * 999999.875 / 0.5 is about 4.29e9, twice the signed range. With feed constant 1, as
    // below, the same acceleration fits.
    EXPECT_EQ(-1004, WriteF(g, kAcceleration, 999999.875f));
    EXPECT_TRUE(before == Of(g));
  }
  CL_VirtGeb g(0x0B010000, nullptr);
  g.Init();
  ASSERT_EQ(0, WriteF(g, kFeedConstant, 1.0f));
  ASSERT_EQ(0, WriteF(g, kAcceleration, 999999.875f));
  EXPECT_EQ(2147483392, g.m_lAcceleration24p8);
  ASSERT_EQ(0, WriteD(g, kRefVelocity, 3999.0));
  g.Cycle();
  EXPECT_EQ(2146946879, g.m_lVelocity24p8);
  ASSERT_EQ(0, WriteD(g, kRefVelocity, -3999.0));
  g.Cycle();
  // 2146946879 - 2147483392 = -536513. Another full step would end at -2148019905, outside 32
  // bits, so the next cycle has to stop at the target.
  EXPECT_EQ(-536513, g.m_lVelocity24p8);
  g.Cycle();
  EXPECT_EQ(-2146946879, g.m_lVelocity24p8);
}

TEST(VirtGebContr, CreatesItsEncodersAndStepsThemInOrder) {
  {
    CL_VirtGebContr c(3);
    EXPECT_EQ(&c, g_pVirtGebContr);
    ASSERT_NE(nullptr, g_pVirtGeb[2]);
    EXPECT_EQ(nullptr, g_pVirtGeb[3]);
    // The address counts encoders from 1, the array from 0: index 2 has 03 in its address.
    EXPECT_EQ(0x0B030000, g_pVirtGeb[2]->GibLogAdr());
    EXPECT_EQ(&g_pVirtGeb[1]->m_lVelocity24p8, c.GetVelocityRef(1));
    EXPECT_EQ(nullptr, c.GetVelocityRef(50));
    c.Init();
    double d = 360.0;
    ASSERT_EQ(0, g_pVirtGeb[1]->SchreibPar(kRefVelocity, &d));
    c.Cycle();
    EXPECT_EQ(372, *g_pVirtGebVelocity[1]);
    EXPECT_EQ(0, *g_pVirtGebVelocity[0]);
  }
  EXPECT_EQ(nullptr, g_pVirtGebContr);
  EXPECT_EQ(nullptr, g_pVirtGeb[0]);
  CL_VirtGebContr tooMany(51);
  EXPECT_EQ(nullptr, g_pVirtGeb[0]) << "more than 50 make none";
}
