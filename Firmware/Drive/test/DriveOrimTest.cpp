// The drive object without bus: its units, the reference and actual
// positions, the position setting, the published position record and the
// delays computed from the drive's values.
#include "DriveOrim.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>

#include "DriveTestDrive.h"
#include "SercosSlaveExtDiag.h"
#include "TestIecPouCallContr.h"
#include "TimeDiff.h"
#include "kernelHost.h"

using namespace drivetest;

namespace {

// The lambda runs to its end, or is given up, before this returns, so callers can capture locals
// by reference. An ASSERT inside the lambda leaves just the lambda; the test body goes on after
// the call.
template <class F>
void InTask(F&& f) {
  host::runInTaskFn(std::forward<F>(f));
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();

TEST(DriveOrimUnits, PerSecondValuesScaleWithTheCycleTime) {
  struct Case {
    int32_t lT;  // 0: no registry
    double dVel, dAcc;
  } aCases[] = {{0, 1000.0, 1000000.0}, {1, 1000.0, 1000000.0}, {2, 500.0, 250000.0}, {4, 250.0, 62500.0}};
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.lT);
    // Both conversions are static and take just the value, so the cycle time reaches them through
    // state outside the drive. The object therefore has to exist before they are called.
    CycleTime t(c.lT);
    EXPECT_DOUBLE_EQ(CL_DriveOrim::Vel_UpS2UpT(c.dVel), 1.0);
    EXPECT_DOUBLE_EQ(CL_DriveOrim::Acc_UpSS2UpTT(c.dAcc), 1.0);
  }
}

// One drive with distinct factors, so that a conversion using the wrong
// factor, the direction where none belongs or a wrong rounding shows.
TEST(DriveOrimUnits, ConversionTable) {
  InTask([] {
    TestDrive d;
    // The factors are set by hand and kept consistent: -0.5 is 0.5 times the direction, 500 is 0.5
    // units per increment at 1000 cycles a second, and 250000 is 500 times 1000. Changing one
    // alone breaks the expected values below.
    d.m_dDirection = -1.0;
    d.m_dUnitsPerIncr = 0.5;
    d.m_dUnitsPerIncrDirection = -0.5;
    d.m_dUnitsSecPerIncrCyc = 500.0;
    d.m_dUnitsSecSecPerIncrCycCyc = 250000.0;
    d.m_dSpeedToUnitsSec = 0.25;
    // The 24.8 format carries 8 fractional bits, so 512 stands for 2 increments. Worked rows: 2.9
    // / -0.5 = -5.8 gives -5; 1000 / 500 * 256 = 512; -1.99 / 500 * 256 = -1.02 gives -1, where
    // rounding down would give -2; 512 / 256 * 500 = 1000, negated in the Dir variant. Per cycle,
    // 2 increments times 0.5 make 1.0 without the direction.
    struct Case {
      const char* pcName;
      std::function<double()> f;
      double dWant;
    } aCases[] = {
        {"Units2Incr toward zero", [&] { return d.Units2Incr(2.9); }, -5},
        {"Units2Incr negative", [&] { return d.Units2Incr(-2.9); }, 5},
        {"Incr2UnitsNoDir keeps the direction", [&] { return d.Incr2UnitsNoDir(4); }, -2.0},
        {"UnitsSecToVelocity24_8NoDir", [&] { return d.UnitsSecToVelocity24_8NoDir(1000.0f); }, 512},
        {"UnitsSecToVelocity24_8NoDir truncates", [&] { return d.UnitsSecToVelocity24_8NoDir(-1.99f); }, -1},
        {"UnitsSecSecToAcceleration24_8NoDir", [&] { return d.UnitsSecSecToAcceleration24_8NoDir(500000.0f); }, 512},
        {"Velocity24_8ToUnitsSecNoDir", [&] { return d.Velocity24_8ToUnitsSecNoDir(512); }, 1000.0},
        {"Velocity24_8ToUnitsSecDir", [&] { return d.Velocity24_8ToUnitsSecDir(512); }, -1000.0},
        {"Acceleration24_8ToUnitsSecSecNoDir", [&] { return d.Acceleration24_8ToUnitsSecSecNoDir(512); }, 500000.0},
        {"Acceleration24_8ToUnitsSecSecDir", [&] { return d.Acceleration24_8ToUnitsSecSecDir(512); }, -500000.0},
        {"Velocity24_8ToUnitsCycle", [&] { return d.Velocity24_8ToUnitsCycle(512); }, 1.0},
        {"Acceleration24_8ToUnitsCycleCycle", [&] { return d.Acceleration24_8ToUnitsCycleCycle(-512); }, -1.0},
        {"VelocityIncrToUnits", [&] { return d.VelocityIncrToUnits(3); }, -1500.0},
        {"SpeedToUnitsSecDir", [&] { return d.SpeedToUnitsSecDir(100); }, -25.0},
    };
    for (const Case& c : aCases) EXPECT_DOUBLE_EQ(c.f(), c.dWant) << c.pcName;

    // One unit per increment.
    d.m_dUnitsPerIncrDirection = 1.0;
    // m_dUnitsPerIncr is still 0.5 here, so a result of 2 shows that the signed factor alone is
    // the divisor. The pair 2 and -2 shows truncation toward zero on both sides.
    EXPECT_EQ(d.Units2Incr(2.9), 2);
    EXPECT_EQ(d.Units2Incr(-2.9), -2);
  });
}

// 100 * 0.5 is 50, doubled to 100 if the device type is 1 and the firmware is at least 2180; 2179
// still gives 50. The rows with m_lType 4 and 1 show that this member neither prevents nor causes
// the doubling.
TEST(DriveOrimUnits, SpeedWordCountsDoubleOnKindOneFromFirmware2180) {
  InTask([] {
    TestDrive d;
    d.m_dSpeedToUnitsSec = 0.5;
    // The kind is the slave's device type; the address class a Sercos II
    // master detects does not count.
    struct Case {
      int32_t lKind, lDetected, lFW;
      float fWant;
    } aCases[] = {{1, 0, 2179, 50.0f}, {1, 0, 2180, 100.0f}, {1, 4, 990000, 100.0f},
                  {3, 1, 2180, 50.0f}, {0, 1, 2180, 50.0f}, {4, 0, 2180, 50.0f}};
    for (const Case& c : aCases) {
      d.m_eDeviceType = c.lKind;
      d.m_lType = c.lDetected;
      d.m_lFWVersion = c.lFW;
      EXPECT_EQ(d.SpeedToUnitsSecDir(100), c.fWant) << c.lKind << " " << c.lDetected << " " << c.lFW;
    }
  });
}

// -1 masked with 0x7FFFF is 524287, which gives 262143.5 units. With the full mask the same word
// has to count as 4294967295; read as signed it would come out as -0.5. The 7 in the second
// position slot would show if the wrong slot were read.
TEST(DriveOrimUnits, EncoderPositionIsTheMaskedIncrementsUnsigned) {
  InTask([] {
    TestDrive d;
    d.m_dUnitsPerIncr = 0.5;
    d.m_ulEncoderPositionMask = 0x7FFFF;
    d.m_lPosition[0] = -1;
    d.m_lPosition[1] = 7;
    EXPECT_DOUBLE_EQ(d.GetEncoderPositionValue(), 0x7FFFF * 0.5);
    d.m_ulEncoderPositionMask = 0xFFFFFFFF;
    EXPECT_DOUBLE_EQ(d.GetEncoderPositionValue(), 4294967295.0 * 0.5);
  });
}

// A value that is NaN or beyond the word gives a defined word.
TEST(DriveOrimUnits, ValuesBeyondTheWordSaturate) {
  InTask([] {
    TestDrive d;
    const float fInf = std::numeric_limits<float>::infinity();
    // In C++ a plain cast of NaN or of a double beyond the range to int32_t is undefined, so the
    // limits have to be tested before the cast. 2147483647.9 still truncates to the largest word
    // by itself, while 2147483648.0 is the first value that needs the clamp.
    struct Case {
      double d;
      int32_t lWant;
    } aCases[] = {{kNaN, 0}, {1e300, kMax}, {-1e300, kMin}, {2147483647.9, kMax}, {-2147483648.9, kMin},
                  {2147483648.0, kMax}, {-2147483649.0, kMin}, {0.99, 0}};
    // The same table drives two conversions, units to increments and the external acceleration
    // word, so both have to clamp alike. The mode must be external and the factor 1.0, or the
    // acceleration word would not follow the input.
    for (const Case& c : aCases) {
      EXPECT_EQ(d.Units2Incr(c.d), c.lWant) << c.d;
      d.m_eRefAccelerationMode = REF_ACCELERATION_MODE_EXTERNAL;
      d.m_dAccUnitsToDrive = 1.0;
      double dAcc = c.d;
      d.SetRefAccelerationInUnitsPerS2(dAcc);
      EXPECT_EQ(d.m_lRefAccWord, c.lWant) << c.d;
    }
    EXPECT_EQ(d.UnitsSecToVelocity24_8NoDir(std::numeric_limits<float>::quiet_NaN()), 0);
    EXPECT_EQ(d.UnitsSecToVelocity24_8NoDir(fInf), kMax);
    EXPECT_EQ(d.UnitsSecToVelocity24_8NoDir(-3e38f), kMin);
    EXPECT_EQ(d.UnitsSecSecToAcceleration24_8NoDir(std::numeric_limits<float>::quiet_NaN()), 0);
    EXPECT_EQ(d.UnitsSecSecToAcceleration24_8NoDir(-fInf), kMin);
    // A zero factor (a drive not yet scaled) gives a quotient of ±inf or NaN.
    d.m_dUnitsPerIncrDirection = 0.0;
    // 1.0 / 0.0 is +inf and saturates to the largest word; 0.0 / 0.0 is NaN and gives 0. Neither
    // case traps, because the division is done in floating point.
    EXPECT_EQ(d.Units2Incr(1.0), kMax);
    EXPECT_EQ(d.Units2Incr(0.0), 0);
  });
}

TEST(DriveOrimLifeCycle, OwnsItsExtendedDiagnosis) {
  InTask([] {
    auto p = std::make_unique<TestDrive>();
    CL_SercosSlave* pSlave = p.get();
    CL_SercosSlaveExtDiag* pExt = CL_SercosSlaveExtDiag::OfSlave(pSlave);
    // An ASSERT, since the checks below read through the pointer.
    ASSERT_NE(pExt, nullptr);
    EXPECT_EQ(pExt, p->m_pExtDiag);
    EXPECT_EQ(pExt->m_pSlave, pSlave);
    // Destroyed with the drive, also through the slave part.
    std::unique_ptr<CL_SercosSlave> pAsSlave(p.release());
    // The delete goes through the base pointer, so it depends on a virtual destructor to reach the
    // drive part. Afterwards pSlave is just a key: the lookup may compare it but not read through
    // it.
    pAsSlave.reset();
    EXPECT_EQ(CL_SercosSlaveExtDiag::OfSlave(pSlave), nullptr);
  });
}

// Fills members with values that differ from their reset values, then calls Init and checks which
// return to their defaults. A second pass with ReInitMembers alone separates what Init sets from
// what both reset.
TEST(DriveOrimLifeCycle, ReInitClearsPositionsAndResetsTheUnits) {
  InTask([] {
    TestAxis axis;
    TestDrive d;
    d.m_dDirection = -1.0;
    // Set before Init and expected again afterwards in m_dSpeedToUnitsSec, so the reset keeps this
    // constant and derives the speed factor from it instead of clearing it.
    d.m_dNormVelConst = 0.125;
    d.m_dPosition = d.m_dRefPos = d.m_dMechPos = d.m_dOffset = d.m_dRefOffset = 5.0;
    d.m_lPosition[0] = d.m_lRefPosition[4] = d.m_lRefVelocity24_8 = d.m_lRefAccWord = 9;
    d.m_dUnitsPerIncr = d.m_dIncr2Unit = d.m_dUnitsSecPerIncrCyc = 7.0;
    d.m_bPosDelayDataFromSercos = 1;
    d.m_ulDrivePosDelayNS = 3;
    d.m_dShaftRefExtrapolation = 0.5;
    // Bit 3 of the stop mode is what DiagResetControllerEnableBlocked reports. The 0 expected
    // further down therefore shows that the stop mode was cleared too.
    d.m_wStopMode = 8;
    d.Init(&axis);
    EXPECT_EQ(d.m_pAxis, &axis);
    EXPECT_EQ(d.m_dPosition, 0.0);
    EXPECT_EQ(d.m_dRefPos, 0.0);
    EXPECT_EQ(d.m_dMechPos, 0.0);
    EXPECT_EQ(d.m_dOffset, 0.0);
    EXPECT_EQ(d.m_dRefOffset, 0.0);
    EXPECT_EQ(d.m_lPosition[0], 0);
    EXPECT_EQ(d.m_lRefPosition[4], 0);
    EXPECT_EQ(d.m_lRefVelocity24_8, 0);
    EXPECT_EQ(d.m_lRefAccWord, 0);
    EXPECT_EQ(d.m_dUnitsPerIncr, 1.0);
    EXPECT_EQ(d.m_dIncr2Unit, 1.0);
    EXPECT_EQ(d.m_dUnitsSecPerIncrCyc, 1.0);
    // Init takes the default direction; ReInitMembers keeps the one set.
    EXPECT_EQ(d.m_dDirection, 1.0);
    EXPECT_EQ(d.m_dUnitsPerIncrDirection, 1.0);
    // The signed factor is derived again in the reset: 1.0 units per increment times the kept
    // direction of -1 gives -1.0. Had the direction been reset as well, this would be 1.0.
    d.m_dDirection = -1.0;
    d.ReInitMembers();
    EXPECT_EQ(d.m_dUnitsPerIncrDirection, -1.0);
    EXPECT_EQ(d.m_dSpeedToUnitsSec, 0.125);
    EXPECT_EQ(d.m_bPosDelayDataFromSercos, 0);
    EXPECT_EQ(d.m_ulDrivePosDelayNS, 0u);
    EXPECT_EQ(d.DiagResetControllerEnableBlocked(), 0);
    // Not the drive's to reset.
    EXPECT_EQ(d.m_dShaftRefExtrapolation, 0.5);
  });
}

// ---------------------------------------------------------------------
// Position setting.

struct Positions {
  double dRefPos, dRefPosOld, dPosition, dRefPosLastCycle;       // move by d
  double dMechPos, dShaftMechPos, dMechRefPos, dShaftMechRefPos;  // move by e
  // The offsets move by e in opposite senses, the actual one by +e and the reference one by -e.
  // This keeps the values exchanged with the drive unchanged while the positions seen by the
  // program jump.
  double dOffset, dRefOffset;
  double dYPos, dYTarget;
};

// The initializers are matched to the fields by order alone, and as they are all doubles a swapped
// pair would still compile. Keep this list in step with the struct.
Positions Read(const CL_DriveOrim& d, const CL_PhaseSg& sg) {
  return {d.m_dRefPos,       d.m_dRefPosOld, d.m_dPosition,       d.m_dRefPosLastCycle,
          d.m_dMechPos,      d.m_dShaftMechPos, d.m_dMechRefPos,  d.m_dShaftMechRefPos,
          d.m_dOffset,       d.m_dRefOffset,    sg.m_dPosition,   sg.m_dRefPos};
}

// Reference 10, the Y-offset generator at 2 and enabled, moving toward 7;
// the reference with Y offset is half a unit behind (last cycle's).
class DrivePositions : public ::testing::Test {
 protected:
  // No two members that move by the same amount need end up equal: the shaft values 11.6 and 11.8
  // differ from 11.5, so a setting that assigns a position instead of shifting it shows in the
  // differences.
  void Set(CL_DriveOrim& d, CL_PhaseSg& sg) {
    d.m_dRefPos = 10.0;
    d.m_dRefPosOld = 9.0;
    d.m_dPosition = 9.5;
    d.m_dRefPosLastCycle = 8.0;
    d.m_dMechPos = 11.5;
    d.m_dShaftMechPos = 11.6;
    d.m_dMechRefPos = 11.5;
    d.m_dShaftMechRefPos = 11.8;
    d.m_dOffset = 100.0;
    d.m_dRefOffset = 200.0;
    d.m_bYOffsetEnable = true;
    sg.m_bEnable = true;
    sg.m_lState = CL_PhaseSg::STATE_STARTED;
    sg.m_dPosition = 2.0;
    sg.m_dRefPos = 7.0;
  }
};

TEST_F(DrivePositions, EachSettingMovesItsMembersByItsAmount) {
  struct Case {
    const char* pcName;
    std::function<void(CL_SetposBasis&)> f;
    // d shifts the reference without the Y offset and e the one with it. For SetPosAbs(100.0), d
    // is 90. e is 100 + 2 - 11.5 = 90.5 and not 90, because 11.5 lags the current sum of 12 by
    // half a unit; the setting removes that lag.
    double dD, dE;          // the moves of the two groups
    double dYPos, dYTarget;  // the generator afterwards
    double dYOffsetRefPosition;
  } aCases[] = {
      // d = 100 - 10, e = 100 + 2 - 11.5.
      {"SetPosAbs", [](CL_SetposBasis& s) { s.SetPosAbs(100.0); }, 90.0, 90.5, 2.0, 7.0, 0.0},
      {"SETPOS_ABS_VIRT",
       [](CL_SetposBasis& s) {
         s.SetPosAbs(100.0);
         // The second call must add nothing: the expected moves equal those of SetPosAbs alone,
         // and the 0.0 does not become a position.
         s.SetPosAbsVirtuell(0.0);
       },
       90.0, 90.5, 2.0, 7.0, 0.0},
      {"SetPosRel", [](CL_SetposBasis& s) { s.SetPosRel(10.0); }, 10.0, 10.0, 2.0, 7.0, 0.0},
      // e = 5 - 2; the running move keeps its remaining distance.
      {"SetPosAbsPhase", [](CL_SetposBasis& s) { s.SetPosAbsPhase(5.0); }, 0.0, 3.0, 5.0, 10.0, 10.0},
      {"SetPosRelPhase", [](CL_SetposBasis& s) { s.SetPosRelPhase(3.0); }, 0.0, 3.0, 5.0, 10.0, 10.0},
      {"SetPosAbsVirtuell", [](CL_SetposBasis& s) { s.SetPosAbsVirtuell(55.0); }, 0.0, 0.0, 2.0, 7.0, 0.0},
      {"SetPosAbsCoupling", [](CL_SetposBasis& s) { s.SetPosAbsCoupling(55.0); }, 0.0, 0.0, 2.0, 7.0, 0.0},
  };
  // Each case gets a new axis and drive, so a shift from one setting cannot carry over into the
  // next.
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.pcName);
    InTask([&] {
      TestAxis axis;
      TestDrive d;
      // Init has to come before Set, because it clears the positions and offsets that Set fills
      // in.
      d.Init(&axis);
      Set(d, axis.m_YOffsetSg);
      const Positions b = Read(d, axis.m_YOffsetSg);
      // Called through CL_SetposBasis, so the table exercises the overrides a caller sees that
      // holds just the base class.
      c.f(d);
      const Positions a = Read(d, axis.m_YOffsetSg);
      EXPECT_DOUBLE_EQ(a.dRefPos - b.dRefPos, c.dD);
      EXPECT_DOUBLE_EQ(a.dRefPosOld - b.dRefPosOld, c.dD);
      EXPECT_DOUBLE_EQ(a.dPosition - b.dPosition, c.dD);
      EXPECT_DOUBLE_EQ(a.dRefPosLastCycle - b.dRefPosLastCycle, c.dD);
      EXPECT_DOUBLE_EQ(a.dMechPos - b.dMechPos, c.dE);
      EXPECT_DOUBLE_EQ(a.dShaftMechPos - b.dShaftMechPos, c.dE);
      EXPECT_DOUBLE_EQ(a.dMechRefPos - b.dMechRefPos, c.dE);
      EXPECT_DOUBLE_EQ(a.dShaftMechRefPos - b.dShaftMechRefPos, c.dE);
      EXPECT_DOUBLE_EQ(a.dOffset - b.dOffset, c.dE);
      // With e = 90.5 the reference offset goes from 200 to 109.5 while m_dMechRefPos goes from
      // 11.5 to 102. The sum stays 211.5, so the drive gets no jump in its reference.
      EXPECT_DOUBLE_EQ(a.dRefOffset - b.dRefOffset, -c.dE);
      // What goes to and comes from the drive stays where it was.
      EXPECT_DOUBLE_EQ(a.dMechRefPos + a.dRefOffset, b.dMechRefPos + b.dRefOffset);
      EXPECT_DOUBLE_EQ(a.dMechPos - a.dOffset, b.dMechPos - b.dOffset);
      EXPECT_DOUBLE_EQ(a.dYPos, c.dYPos);
      EXPECT_DOUBLE_EQ(a.dYTarget, c.dYTarget);
      // After a phase setting this member holds the generator's new target, 7 + 3 = 10, and not
      // its new position 5. The settings that leave the generator alone leave it at 0.
      EXPECT_DOUBLE_EQ(d.m_dYOffsetRefPosition, c.dYOffsetRefPosition);
      // A setting shifts a running move without ending it: the state remains started and the 5
      // units from position to target are still to go.
      EXPECT_EQ(axis.m_YOffsetSg.m_lState, CL_PhaseSg::STATE_STARTED);
    });
  }
}

// The generator filled by Set is not attached to the drive, so its 2.0 must not enter the result:
// e is 100 - 11.5 = 88.5 and m_dMechRefPos becomes 100, where a drive with the axis would reach
// 102. The two phase settings then have no generator to shift and leave the positions as they are.
TEST_F(DrivePositions, WithoutAxisYIsZeroAndThePhaseStaysUntouched) {
  InTask([&] {
    TestDrive d;
    CL_PhaseSg unused;
    Set(d, unused);
    d.SetPosAbs(100.0);
    EXPECT_DOUBLE_EQ(d.m_dRefPos, 100.0);
    EXPECT_DOUBLE_EQ(d.m_dMechRefPos, 100.0);
    const Positions b = Read(d, unused);
    d.SetPosAbsPhase(5.0);
    d.SetPosRelPhase(3.0);
    const Positions a = Read(d, unused);
    // A byte comparison works here because the struct holds nothing but doubles and so has no
    // padding. It demands identical bits, not just nearly equal values.
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
  });
}

TEST_F(DrivePositions, PositionValuesForFollowers) {
  InTask([&] {
    TestDrive d;
    CL_SetposBasis& s = d;
    d.m_dPosition = 4.0;
    d.m_dShaftMechPos = 6.5;
    // The address itself is compared: a follower that keeps this pointer sees later changes of
    // m_dPosition, and may use it just as long as the drive exists. GetPositionData instead
    // returns the shaft position by value.
    EXPECT_EQ(s.GetPositionRef(), &d.m_dPosition);
    EXPECT_EQ(s.GetPositionData(), 6.5);
  });
}

TEST(DriveOrimReference, MasterSetsSlaveAdds) {
  InTask([] {
    TestDrive d;
    d.m_dRefPos = 1.0;
    d.m_dRefPosOld = 3.0;
    d.SetMasterRefPos(5.0);
    // The last cycle's value comes from m_dRefPosOld (3.0) and not from the reference being
    // overwritten (1.0).
    EXPECT_EQ(d.m_dRefPosLastCycle, 3.0);
    EXPECT_EQ(d.m_dRefPos, 5.0);
    d.SetSlaveRefPos(0.5);
    d.SetSlaveRefPos(-2.0);
    // Slave shares add up on the master's value: 5.0 + 0.5 - 2.0 = 3.5. They leave the last
    // cycle's value alone, so the master has to be set first in a cycle.
    EXPECT_EQ(d.m_dRefPos, 3.5);
    EXPECT_EQ(d.m_dRefPosLastCycle, 3.0);
  });
}

TEST(DriveOrimReference, OnlyAnActiveSlaveTakesItsActualPosition) {
  struct Case {
    int32_t lSlaveType;
    double dWant;
  } aCases[] = {{CL_SercosSlave::SLAVETYPE_ACTIVE, 4.0},
                {CL_SercosSlave::SLAVETYPE_VIRTUAL, 10.0},
                {CL_SercosSlave::SLAVETYPE_DISABLED, 10.0},
                {CL_SercosSlave::SLAVETYPE_INACTIVE, 10.0}};
  for (const Case& c : aCases) {
    InTask([&] {
      TestDrive d;
      d.SetSlaveType(c.lSlaveType);
      for (bool bLock : {false, true}) {
        // Both positions are set again for each variant, since the first call may already have
        // pulled the reference to 4.0 and would hide a second one that does nothing.
        d.m_dPosition = 4.0;
        d.m_dRefPos = 10.0;
        if (bLock) {
          d.SetRefPosFromPosLock();
        } else {
          d.SetRefPosFromPos();
        }
        EXPECT_EQ(d.m_dRefPos, c.dWant) << c.lSlaveType << (bLock ? " locked" : "");
      }
    });
  }
}

TEST(DriveOrimReference, ReadingIsRecordedOnTheAxisWhileRecordingIsOn) {
  InTask([] {
    TestAxis axis;
    TestDrive d;
    d.Init(&axis);
    d.m_dRefPos = 12.25;
    ASSERT_NE(g_pTestIecPouCallContr, nullptr);
    // A known name is recorded first, so that a read with recording off can be seen to leave the
    // record alone.
    axis.SetLastIecPou("Before", nullptr, 0);
    EXPECT_EQ(d.GetRefPosition(), 12.25);
    EXPECT_STREQ(axis.GetLastIecPouName(), "Before");
    CL_TestIecPouCallContr::SetTestIecPouCallEnable(true);
    EXPECT_EQ(d.GetRefPosition(), 12.25);
    // The switch is static and outlives this drive, so it is turned off before the ASSERTs, which
    // could leave the lambda early.
    CL_TestIecPouCallContr::SetTestIecPouCallEnable(false);
    ASSERT_NE(axis.GetLastIecPouName(), nullptr);
    EXPECT_STREQ(axis.GetLastIecPouName(), "GetRefPosition");
    // The size is checked before the copy, which reads 8 bytes from the recorded return value. The
    // copy by memcpy makes no demand on the alignment of that buffer.
    ASSERT_EQ(axis.GetSizeOfLastIecPouReturn(), 8);
    double dRecorded = 0.0;
    std::memcpy(&dRecorded, axis.GetLastIecPouReturn(), sizeof dRecorded);
    EXPECT_EQ(dRecorded, 12.25);
  });
}

// ---------------------------------------------------------------------
// The published record.

double TwoNsPerClock() { return 2.0; }

TEST(DriveOrimPosVel, AReaderGetsTheLastRecordAndItsAge) {
  InTask([] {
    TestDrive d;
    // This hook is static and shared by the tests, so it is set back to null at the end. No ASSERT
    // stands in between that could skip this.
    CL_TimeDiff::m_pfnRtpGibZeitProClock = &TwoNsPerClock;
    tPOS_VEL_TSC st{};
    st.dMechRefPos = 1.5;
    st.dRefVelocity = -20.0;
    // A decoy: the reader has to return m_dMechRefPos's 1.5, not this value.
    st.dMechPos = 99.0;
    // The record is made 1000 counts old, which at 2 ns per count is an age of at least 2.0 µs.
    // The subtraction may wrap, and the unsigned difference taken later undoes that.
    st.ulTsc = CL_TimeDiff::GetTsc() - 1000u;
    d.m_PosVelXchg.Put(st);
    double dPos = 0.0, dVel = 0.0, dAge = -1.0;
    uint32_t ulTsc = 0;
    EXPECT_EQ(d.GetPosVelTime(&dPos, &dVel, &ulTsc, &dAge), 0);
    EXPECT_EQ(dPos, 1.5);
    EXPECT_EQ(dVel, -20.0);
    // The age must belong to the counter value handed out with it, so it is computed again from
    // ulTsc. The cast keeps the difference in 32 bits.
    EXPECT_EQ(dAge, static_cast<uint32_t>(ulTsc - st.ulTsc) * 2.0 / 1000.0);
    EXPECT_GE(dAge, 2.0);
    // The counter only moves on: a generous bound for a busy host.
    EXPECT_LT(dAge, 1e9);
    // Outputs left out are skipped.
    EXPECT_EQ(d.GetPosVelTime(nullptr, nullptr, nullptr, nullptr), 0);
    CL_TimeDiff::m_pfnRtpGibZeitProClock = nullptr;
  });
}

// 0x00000100 - 0xFFFFFF00 is 0x200 modulo 2^32, so 512 counts or 1.024 µs have passed. The age is
// known just modulo 2^32 counts: a record older than one full turn looks young again.
TEST(DriveOrimPosVel, AgeAcrossTheCountersWrapStaysSmall) {
  CL_TimeDiff::m_pfnRtpGibZeitProClock = &TwoNsPerClock;
  struct Case {
    uint32_t ulNow, ulRecord;
    double dWant;
  } aCases[] = {{0x00000100u, 0xFFFFFF00u, 512 * 2.0 / 1000.0},
                {0x00001000u, 0x00000800u, 2048 * 2.0 / 1000.0},
                {5u, 5u, 0.0}};
  for (const Case& c : aCases) EXPECT_DOUBLE_EQ(CL_DriveOrim::PosVelAgeUs(c.ulNow, c.ulRecord), c.dWant) << c.ulNow;
  CL_TimeDiff::m_pfnRtpGibZeitProClock = nullptr;
  // Without real-time cycle a count is a nanosecond.
  EXPECT_DOUBLE_EQ(CL_DriveOrim::PosVelAgeUs(0x100u, 0xFFFFFF00u), 0.512);
}

// ---------------------------------------------------------------------
// Delays from the drive's values, without master.

TEST(DriveOrimDelays, DriveValuesOnlyWhileBothWereRead) {
  InTask([] {
    TestDrive d;
    d.m_dPositionToSercosDelayMsConst = 0.375;
    d.m_ulDrivePosDelayNS = 250000;
    d.m_lDriveRefPosDelayNS = -125000;
    d.m_bPosDelayDataFromSercos = 1;
    EXPECT_DOUBLE_EQ(d.GetDrivePosDelayMS(), 0.25);
    EXPECT_DOUBLE_EQ(d.GetDriveRefPosDelayMS(), -0.125);
    // A delay above 2^31 ns is unsigned.
    d.m_ulDrivePosDelayNS = 0x80000000u;
    EXPECT_DOUBLE_EQ(d.GetDrivePosDelayMS(), 2147.483648);
    d.m_bPosDelayDataFromSercos = 0;
    EXPECT_DOUBLE_EQ(d.GetDrivePosDelayMS(), 0.375);
    EXPECT_DOUBLE_EQ(d.GetDriveRefPosDelayMS(), 0.0);
  });
}

TEST(DriveOrimDelays, ReferenceDelayInCycles) {
  InTask([] {
    CycleTime t(2);
    TestDrive d;
    d.m_ulDrivePosDelayNS = 250000;
    d.m_lDriveRefPosDelayNS = 500000;
    d.m_bPosDelayDataFromSercos = 1;
    d.CalculateRefDelay();
    // The result is in cycles and negative: -0.625 of a 2 ms cycle is -1.25 ms.
    EXPECT_DOUBLE_EQ(d.m_dRefDelay, -0.625);
  });
}

TEST(DriveOrimDelays, ExternalAccelerationWordOnlyInModeOne) {
  InTask([] {
    TestDrive d;
    d.m_dAccUnitsToDrive = 2.5;
    d.m_lRefAccWord = 17;
    double dAcc = 100.9;
    d.SetRefAccelerationMode(REF_ACCELERATION_MODE_INTERNAL);
    // Choosing the mode also sets the acceleration delay: -1.0 for internal and 0.0 for external.
    EXPECT_EQ(d.m_dRefAccDelayMs, -1.0);
    d.SetRefAccelerationInUnitsPerS2(dAcc);
    // In internal mode the setter leaves the old word in place instead of clearing it.
    EXPECT_EQ(d.m_lRefAccWord, 17);
    d.SetRefAccelerationMode(REF_ACCELERATION_MODE_EXTERNAL);
    EXPECT_EQ(d.m_dRefAccDelayMs, 0.0);
    d.SetRefAccelerationInUnitsPerS2(dAcc);
    // The factor multiplies here: 100.9 * 2.5 = 252.25 is cut to 252. The negative input gives
    // -252, where rounding down would give -253.
    EXPECT_EQ(d.m_lRefAccWord, 252);
    dAcc = -100.9;
    d.SetRefAccelerationInUnitsPerS2(dAcc);
    EXPECT_EQ(d.m_lRefAccWord, -252);
  });
}

// ---------------------------------------------------------------------
// The slots of the slave and the position source reach the drive.

TEST(DriveOrimSlots, BasesCallTheDrive) {
  InTask([] {
    TestAxis axis;
    TestDrive d;
    d.Init(&axis);
    // Calls through these base references reach the drive's overrides just if the signatures
    // match. A mismatch would run the base version and show in the results below.
    CL_SercosSlave& s = d;
    CL_EncSource& e = d;
    d.m_wStopMode = 0x0008;
    EXPECT_EQ(s.DiagResetControllerEnableBlocked(), 1);
    // The complement of 0x0008: with the other fifteen bits set the answer must still be 0, so the
    // test is for the one bit and not for a nonzero word.
    d.m_wStopMode = 0xFFF7;
    EXPECT_EQ(s.DiagResetControllerEnableBlocked(), 0);
    // Without the axis's Sercos III slave the display cannot be switched:
    // the drive keeps its flag (the bus test switches it through the slot).
    d.m_bIdentifyDevice = true;
    EXPECT_EQ(s.ResetIdentifyDevice(), 0);
    EXPECT_TRUE(d.m_bIdentifyDevice);
    // T + no master's dead time + the reference delay.
    d.m_lDriveRefPosDelayNS = -125000;
    d.m_bPosDelayDataFromSercos = 1;
    // 1 ms of cycle time, 0 of dead time and -0.125 ms of reference delay make 0.875.
    EXPECT_DOUBLE_EQ(e.GetPosDelayMS(), 0.875);
    // Both constants are exact powers of two, so comparing without a tolerance is right here.
    EXPECT_EQ(d.GetNormKIsqEffConst(), std::ldexp(1.0, -20));
    EXPECT_EQ(d.GetNormVelFFTtotConst(), std::ldexp(1.0, -15));
  });
}

}  // namespace
