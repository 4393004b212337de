// The input's arithmetic on a counter of the test: scaling to the
// increment word with its carried remainder, wrap of the 16-bit counter,
// direction, revolution correction, the error ramp, the unit factors,
// the parameter writes and the zero-track latch.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "EncTestCycleTime.h"
#include "IncIn.h"
#include "IncInTestInput.h"
#include "Quorvane.h"

namespace {

enum : int {
  kEnable = 0x01, kFeedConstant = 0x02, kDirection = 0x03, kResolution = 0x06, kPosition = 0x07, kVelocity = 0x08,
  kZeroTrackStart = 0x09, kErrorDeceleration = 0x0B, kState = 0x0E, kZeroTrackCheckOff = 0x13,
  kVelocity24p8 = 0x7F,
};

int32_t WriteB(CL_IncIn& o, int lPar, bool b) {
  uint8_t uc = b ? 1 : 0;
  return o.SchreibPar(lPar, &uc);
}
int32_t WriteF(CL_IncIn& o, int lPar, float f) { return o.SchreibPar(lPar, &f); }
int32_t WriteL(CL_IncIn& o, int lPar, int32_t l) { return o.SchreibPar(lPar, &l); }
double ReadD(CL_IncIn& o, int lPar) {
  double d = -1.0;
  EXPECT_EQ(0, o.LesePar(lPar, &d)) << lPar;
  return d;
}

// A running input (state 3, Sercos synchronised) on the counter word.
struct Running {
  Running() {
    CL_Quorvane::SercosBusSyncActivateDiag();
    EXPECT_EQ(0, WriteB(in, kEnable, true));
    in.SetRegisterAddress(&uwCounter);
    in.m_lState = 3;
  }
  ~Running() { CL_Quorvane::SercosBusNotSync(); }
  // One cycle with the counter at this reading.
  void At(uint16_t uw) {
    uwCounter = uw;
    in.Cycle();
  }
  EncTestCycleTime t{0};
  volatile uint16_t uwCounter = 0;
  TestIncIn in;
};

}  // namespace

TEST(IncIn, ConstructedDisabledWithDefaults) {
  TestIncIn in;
  EXPECT_EQ(0, in.m_bEnable);
  EXPECT_EQ(8192, in.m_lResolution);
  EXPECT_EQ(4 * 8192, in.m_lResolution4);
  EXPECT_EQ(360.0f, in.m_fFeedConstant);
  EXPECT_EQ(1, in.m_bDirection);
  EXPECT_EQ(1.0f, in.m_fVelocityFactor);
  EXPECT_EQ(1.0, in.m_dPositionFactor);
  EXPECT_EQ(0, in.m_lState);
  EXPECT_EQ(nullptr, in.m_puwCounter);
  // A cycle while disabled publishes 0 and reads nothing.
  in.m_lVelocity24p8 = 77;
  in.Cycle();
  EXPECT_EQ(0, in.m_lVelocity24p8);
}

TEST(IncIn, ScalingTable) {
  struct Case {
    int32_t lResolution;
    bool bDirection;
    std::vector<uint16_t> auwReadings;  // one per cycle
    std::vector<int32_t> alNorm;        // after each cycle
    std::vector<int32_t> alRemainder;
  };
  const Case aCases[] = {
      {8192, true, {1, 2, 3}, {16, 16, 16}, {0, 0, 0}},
      {1000, true, {1, 2}, {131, 131}, {288, 576}},
      {1000, true, {65535}, {-131}, {-288}},
      {1000, true, {65530, 10}, {-786, 2096}, {-1728, 2880}},
      {1000, false, {65530, 10}, {786, -2096}, {1728, -2880}},
  };
  for (const Case& c : aCases) {
    Running r;
    ASSERT_EQ(0, WriteL(r.in, kResolution, c.lResolution));
    ASSERT_EQ(0, WriteB(r.in, kDirection, c.bDirection));
    for (size_t i = 0; i < c.auwReadings.size(); i++) {
      r.At(c.auwReadings[i]);
      EXPECT_EQ(c.alNorm[i], r.in.m_lVelocityNorm) << c.lResolution << " cycle " << i;
      EXPECT_EQ(c.alRemainder[i], r.in.m_lRemainder19) << c.lResolution << " cycle " << i;
      EXPECT_EQ(c.alNorm[i] * 256, r.in.m_lVelocity24p8) << c.lResolution << " cycle " << i;
    }
  }
}

TEST(IncIn, CounterWrapAndDirection) {
  Running up;
  up.At(65530);
  up.At(10);
  EXPECT_EQ(16, up.in.m_lVelocityInc);
  Running down;
  ASSERT_EQ(0, WriteB(down.in, kDirection, false));
  down.At(65530);
  down.At(10);
  EXPECT_EQ(-16, down.in.m_lVelocityInc);
}

TEST(IncIn, OneRevolutionCorrectionPerStep) {
  Running r;
  ASSERT_EQ(0, WriteL(r.in, kResolution, 10));
  r.At(100);
  // 100 counts on 40 a revolution: corrected once, not brought into range.
  EXPECT_EQ(60, r.in.m_lEncoderPositionInc);
  r.At(100);
  EXPECT_EQ(20, r.in.m_lEncoderPositionInc);
  r.At(90);
  EXPECT_EQ(10, r.in.m_lEncoderPositionInc);
  r.At(70);
  EXPECT_EQ(30, r.in.m_lEncoderPositionInc);
}

TEST(IncIn, FactorsOfFeedConstantAndCycleTime) {
  Running r;
  ASSERT_EQ(0, WriteL(r.in, kResolution, 1000));
  EXPECT_EQ(360.0 / 4000.0, r.in.m_dPositionFactor);
  r.in.m_lVelocity24p8 = 1 << 27;
  EXPECT_DOUBLE_EQ(static_cast<float>(360000.0 / (1 << 27)) * static_cast<double>(1 << 27), ReadD(r.in, kVelocity));
  EXPECT_NEAR(360000.0, ReadD(r.in, kVelocity), 0.01);
  r.in.m_lEncoderPositionInc = 1000;
  EXPECT_DOUBLE_EQ(90.0, ReadD(r.in, kPosition));
  EncTestCycleTime t2(2);
  r.in.SetData();
  EXPECT_NEAR(180000.0, r.in.GetVelocity(), 0.01);
}

TEST(IncIn, OutOfRangeWritesAreRefusedAndChangeNothing) {
  TestIncIn in;
  const struct {
    int lPar;
    float f;
  } aFeed[] = {{kFeedConstant, 0.0f}, {kFeedConstant, 0.009f}, {kFeedConstant, 1000001.0f},
               {kFeedConstant, NAN}};
  for (const auto& c : aFeed) {
    EXPECT_EQ(-103, WriteF(in, c.lPar, c.f)) << c.f;
    EXPECT_EQ(360.0f, in.m_fFeedConstant);
    EXPECT_EQ(1.0, in.m_dPositionFactor);
  }
  for (int32_t l : {9, 250001, -1, INT32_MIN}) {
    EXPECT_EQ(-103, WriteL(in, kResolution, l)) << l;
    EXPECT_EQ(8192, in.m_lResolution);
    EXPECT_EQ(4 * 8192, in.m_lResolution4);
  }
  EXPECT_EQ(-103, WriteF(in, kErrorDeceleration, -1.0f));
  EXPECT_EQ(-103, WriteF(in, kErrorDeceleration, 2.0e8f));
  EXPECT_EQ(-103, WriteF(in, kErrorDeceleration, NAN));
  EXPECT_EQ(0.0f, in.m_rErrorDeceleration);
  // The edges are taken.
  EXPECT_EQ(0, WriteL(in, kResolution, 250000));
  EXPECT_EQ(1000000, in.m_lResolution4);
  EXPECT_EQ(0, WriteF(in, kFeedConstant, 0.01f));
  EXPECT_EQ(0.01f, in.m_fFeedConstant);
  // Read-only state refuses writes.
  EXPECT_NE(0, WriteL(in, kState, 3));
  EXPECT_EQ(0, in.m_lState);
}

TEST(IncIn, ErrorRampDecreasesTheWordAndRunsThePositionOn) {
  Running r;
  ASSERT_EQ(0, WriteF(r.in, kErrorDeceleration, 3600.0f));
  EXPECT_EQ(1342, r.in.DecelerationStep(3600.0f));
  EXPECT_EQ(3600.0f, r.in.m_rErrorDeceleration);
  r.in.m_lVelocity24p8 = 1000;
  r.in.ProcessTrackStatus();
  EXPECT_EQ(0, r.in.m_lState);
  r.uwCounter = 500;  // not read in the ramp
  r.in.Cycle();
  EXPECT_EQ(0, r.in.m_lVelocity24p8);
  EXPECT_EQ(0, r.in.m_wPositionInc);

  r.in.m_lVelocity24p8 = 5000;
  r.in.Cycle();
  EXPECT_EQ(3658, r.in.m_lVelocity24p8);
  r.in.m_lVelocity24p8 = -5000;
  r.in.Cycle();
  EXPECT_EQ(-3658, r.in.m_lVelocity24p8);

  // A big word moves the position: (word >> 8) x counts / 2^19.
  ASSERT_EQ(0, WriteL(r.in, kResolution, 8192));
  r.in.m_lEncoderPositionInc = 0;
  r.in.m_lVelocity24p8 = 1 << 20;
  r.in.Cycle();
  EXPECT_EQ((1 << 20) - 1342, r.in.m_lVelocity24p8);
  EXPECT_EQ(static_cast<int32_t>(32768.0 * (((1 << 20) - 1342) >> 8) / 524288.0), r.in.m_lEncoderPositionInc);
}

TEST(IncIn, TooSmallDecelerationIsAStop) {
  Running r;
  ASSERT_EQ(0, WriteF(r.in, kErrorDeceleration, 0.001f));
  EXPECT_EQ(0.0f, r.in.m_rErrorDeceleration);
  // Stop at once: after a track error the word is 0 from the next cycle.
  r.At(10);
  ASSERT_NE(0, r.in.m_lVelocity24p8);
  r.in.ProcessTrackStatus();
  r.At(20);
  EXPECT_EQ(0, r.in.m_lVelocity24p8);
  EXPECT_EQ(10, r.in.m_lVelocityInc);  // sampled: no ramp without deceleration
}

TEST(IncIn, WithoutSynchronisationThePositionCountsAndTheWordIsZero) {
  Running r;
  r.in.m_lState = 2;
  CL_Quorvane::SercosBusNotSync();
  r.At(4);
  EXPECT_EQ(0, r.in.m_lVelocity24p8);
  EXPECT_EQ(4, r.in.m_lEncoderPositionInc);
  EXPECT_EQ(2, r.in.m_lState);
  CL_Quorvane::SercosBusSyncActivateDiag();
  r.At(8);
  EXPECT_EQ(0, r.in.m_lVelocity24p8);  // the state before the step counts
  EXPECT_EQ(3, r.in.m_lState);
  r.At(12);
  EXPECT_EQ(64 * 256, r.in.m_lVelocity24p8);
  CL_Quorvane::SercosBusNotSync();
  r.At(16);
  EXPECT_EQ(64 * 256, r.in.m_lVelocity24p8);
  EXPECT_EQ(2, r.in.m_lState);
}

TEST(IncIn, DisableClearsAndEnableClearsTheSums) {
  Running r;
  r.At(4);
  r.At(8);
  EXPECT_EQ(8, r.in.m_lVelocityIncSum);
  ASSERT_EQ(0, WriteB(r.in, kEnable, false));
  EXPECT_EQ(0, r.in.m_lEncoderPositionInc);
  EXPECT_EQ(0, r.in.m_lVelocity24p8);
  EXPECT_EQ(0, r.in.m_wPositionInc);
  EXPECT_EQ(8, r.in.m_lVelocityIncSum);  // the sums stay until enabled
  ASSERT_EQ(0, WriteB(r.in, kEnable, true));
  EXPECT_EQ(0, r.in.m_lVelocityIncSum);
  EXPECT_EQ(0, r.in.m_lVelocityNormSum);
  EXPECT_EQ(0, r.in.m_lVelocity24p8Sum);
}

// The counter runs on while the input is off: enabling takes it as the
// new reference, so the first sample is the motion since then.
TEST(IncIn, ReEnablingCountsFromTheCounterItFinds) {
  Running r;
  r.At(100);
  r.At(104);
  ASSERT_EQ(0, WriteB(r.in, kEnable, false));
  r.At(30000);  // turned on while off
  EXPECT_EQ(0, r.in.m_lVelocity24p8);
  r.uwCounter = 30100;
  ASSERT_EQ(0, WriteB(r.in, kEnable, true));
  r.At(30104);
  EXPECT_EQ(4, r.in.m_lVelocityInc);
  EXPECT_EQ(4, r.in.m_lEncoderPositionInc);
  EXPECT_EQ(4, r.in.m_lVelocityIncSum);
  EXPECT_EQ(64 * 256, r.in.m_lVelocity24p8);
}

// At the index the counter's reading is the distance from it: the
// position is that distance within one revolution, however far it is
// (here 40 counts a revolution).
TEST(IncIn, ZeroTrackSetsThePositionForAnyDistanceFromTheIndex) {
  const struct {
    uint16_t uwCounter;
    bool bDirection;
    int32_t lPosition;
  } aCases[] = {
      {0, true, 0},     {3, true, 3},         {39, true, 39},      {40, true, 0},   {100, true, 20},
      {1000, true, 0},  {65535, true, 39},    {65436, true, 20},   {32767, true, 7}, {32768, true, 32},
      {100, false, 20}, {65535, false, 1},    {3, false, 37},
  };
  for (const auto& c : aCases) {
    Running r;
    ASSERT_EQ(0, WriteL(r.in, kResolution, 10));
    ASSERT_EQ(0, WriteB(r.in, kDirection, c.bDirection));
    ASSERT_EQ(0, WriteB(r.in, kZeroTrackStart, true));
    r.in.m_ucTrackEnable = 1;
    r.in.m_bIndex = true;
    r.At(c.uwCounter);
    EXPECT_EQ(c.lPosition, r.in.m_lEncoderPositionInc) << c.uwCounter << " direction " << c.bDirection;
    EXPECT_EQ(1, r.in.m_ucOldStatusZeroTrak);
  }
}

TEST(IncIn, ZeroTrackLatchesThePositionOnce) {
  Running r;
  ASSERT_EQ(0, WriteL(r.in, kResolution, 1000));
  r.At(100);
  ASSERT_EQ(0, WriteB(r.in, kZeroTrackStart, true));
  EXPECT_EQ(1, r.in.m_bZeroTrackStart);
  r.in.m_ucTrackEnable = 1;
  r.in.m_bIndex = true;
  r.At(130);
  EXPECT_EQ(130, r.in.m_lEncoderPositionInc);
  EXPECT_EQ(1, r.in.m_ucOldStatusZeroTrak);
  EXPECT_EQ(100, r.in.m_lVelocityInc);  // kept from the last sample
  r.At(150);  // a second index: a normal sample
  EXPECT_EQ(150, r.in.m_lEncoderPositionInc);
  EXPECT_EQ(20, r.in.m_lVelocityInc);
  // Re-armed by ZeroTrackStart 0.
  ASSERT_EQ(0, WriteB(r.in, kZeroTrackStart, false));
  EXPECT_EQ(0, r.in.m_bZeroTrackDetected);
  r.At(7);
  EXPECT_EQ(7, r.in.m_lEncoderPositionInc);
}

TEST(IncIn, ZeroTrackCheckOffReachesTheHardwareOperation) {
  TestIncIn in;
  ASSERT_EQ(0, WriteB(in, kZeroTrackCheckOff, true));
  EXPECT_EQ(1, in.m_nCheckOffZeroTrack);
  EXPECT_EQ(1, in.m_bCheckOffZeroTrack);
  EXPECT_EQ(0, in.InitAfterSetPar());
  EXPECT_EQ(1, in.m_ucTrackEnable);
  EXPECT_EQ(1, in.m_nCheckOff);
}

TEST(IncIn, ResetDiagClearsTheErrorAndOutsideRunningTheZeroTrackFlags) {
  TestIncIn in;
  in.m_bTrackError = 1;
  in.m_bZeroTrackDetected = 1;
  in.m_bZeroTrackStart = 1;
  in.m_lState = 3;
  in.ResetDiag();
  EXPECT_EQ(0, in.m_bTrackError);
  EXPECT_EQ(1, in.m_bZeroTrackDetected);
  in.m_lState = 0;
  in.ResetDiag();
  EXPECT_EQ(0, in.m_bZeroTrackDetected);
  EXPECT_EQ(0, in.m_bZeroTrackStart);
}
