// The drive's delays with a Sercos III master: the drive's own delays read
// over the service channel of a simulated slave, and the shaft delays and
// the source delay from the master's timing.
#include "DriveOrim.h"

#include <gtest/gtest.h>

#include <memory>

#include "DriveOnBus.h"
#include "DriveTestDrive.h"
#include "Sercos3SlaveFixture.h"
#include "SercosSlaveTestSupport.h"

using namespace drivetest;

namespace {

using S = SimSercos3Slave;

// Checks how the drive gets its transport delays and turns them into shaft and source delays. The
// fixture gives the simulated slave two delay parameters, which the first test reads over the
// service channel while the bus is clocked. The other tests write the drive's delay values
// directly and vary the master's timing, so they do not depend on that read.
class DriveDelaysOnBus : public DriveOnBus {
 protected:
  void SetUp() override {
    DriveOnBus::SetUp();
    // A fatal failure in the base set-up returns only from that function, so it has to be asked
    // for here before the slave is used.
    if (HasFatalFailure()) return;
    S::Idn delay;
    delay.attribute = S::kAttrLength4 | S::kAttrSigned;
    sim(0).defineIdn(S::P(37), delay);
    sim(0).defineIdn(S::P(38), delay);
  }
};

TEST_F(DriveDelaysOnBus, BothDelaysOrNeither) {
  // Parameter 37 holds the actual delay and 38 the reference delay. If either read fails, neither
  // value is stored: the actual delay then falls back to the constant 0.375 ms and the reference
  // delay to 0.
  struct Case {
    const char* pcName;
    uint32_t ulFailIdn;  // 0: none
    bool bStored;
    double dPosMs, dRefPosMs;
  } aCases[] = {
      {"both read", 0, true, 0.25, -0.125},
      {"reference delay fails", S::P(38), false, 0.375, 0.0},
      {"actual delay fails", S::P(37), false, 0.375, 0.0},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.pcName);
    InTask([&] {
      TestDrive& d = *m_pDrive;
      d.m_dPositionToSercosDelayMsConst = 0.375;
      // Earlier values stay when a read fails.
      d.m_ulDrivePosDelayNS = 11;
      d.m_lDriveRefPosDelayNS = 22;
      // Set beforehand, so a failed read must clear it actively; the old 11 and 22 stay stored but
      // no longer count.
      d.m_bPosDelayDataFromSercos = 1;
      // Nanoseconds: 250000 is 0.25 ms, and -125000 is -0.125 ms, which must survive the unsigned
      // transfer with its sign.
      sim(0).setIdnValue(S::P(37), 250000);
      sim(0).setIdnValue(S::P(38), static_cast<uint32_t>(-125000));
      if (c.ulFailIdn != 0) sim(0).setIdnError(c.ulFailIdn, 0x7001);
      // Starts as a non-zero value, so a call that never ran cannot pass for a success.
      int32_t lResult = 1;
      ASSERT_TRUE(Clocked([&] { lResult = d.GetDrivePosDelayTimes(); }));
      if (c.ulFailIdn != 0) sim(0).setIdnError(c.ulFailIdn, 0);
      EXPECT_EQ(lResult == 0, c.bStored) << lResult;
      EXPECT_EQ(d.m_bPosDelayDataFromSercos, c.bStored ? 1 : 0);
      EXPECT_EQ(d.m_ulDrivePosDelayNS, c.bStored ? 250000u : 11u);
      EXPECT_EQ(d.m_lDriveRefPosDelayNS, c.bStored ? -125000 : 22);
      EXPECT_DOUBLE_EQ(d.GetDrivePosDelayMS(), c.dPosMs);
      EXPECT_DOUBLE_EQ(d.GetDriveRefPosDelayMS(), c.dRefPosMs);
    });
  }
}

// T = 1, the last AT at 0.6 ms, the drive's delays 0.25 ms (actual) and
// 0.5 ms (reference).
TEST_F(DriveDelaysOnBus, ShaftDelaysFromTheMastersTiming) {
  // The actual shaft delay is 0.6 + 0.25 = 0.85 ms. Internal mode sends the position one cycle
  // later, so its reference delay is 1 ms longer than the external one. The extrapolation counts
  // from two cycles back: -2.9 + 2 = -0.9 ms, or -0.0009 s.
  struct Case {
    const char* pcName;
    int32_t lSlaveType;
    E_REF_ACCELERATION_MODE eMode;
    double dShaftDelay, dShaftRefDelay, dExtrapolationS;
  } aCases[] = {
      {"internal acceleration", CL_SercosSlave::SLAVETYPE_ACTIVE, REF_ACCELERATION_MODE_INTERNAL, 0.85, -2.9,
       -0.0009},
      {"external acceleration", CL_SercosSlave::SLAVETYPE_ACTIVE, REF_ACCELERATION_MODE_EXTERNAL, 0.85, -1.9,
       0.0001},
      {"virtual, internal", CL_SercosSlave::SLAVETYPE_VIRTUAL, REF_ACCELERATION_MODE_INTERNAL, 0.0, 0.0, 0.0},
      {"virtual, external", CL_SercosSlave::SLAVETYPE_VIRTUAL, REF_ACCELERATION_MODE_EXTERNAL, 0.0, 0.0, 0.0},
      {"disabled, internal", CL_SercosSlave::SLAVETYPE_DISABLED, REF_ACCELERATION_MODE_INTERNAL, 0.0, 0.0, 0.0},
  };
  ASSERT_EQ(g_pSercos3, m_pMaster);
  inst()->rConfiguration.rComTiming.ulEndofAT = 600000;
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.pcName);
    InTask([&] {
      TestDrive& d = *m_pDrive;
      d.SetSlaveType(c.lSlaveType);
      d.m_ulDrivePosDelayNS = 250000;
      d.m_lDriveRefPosDelayNS = 500000;
      d.m_bPosDelayDataFromSercos = 1;
      // A marker in all three results, so the zeros expected for virtual and disabled slaves must
      // really be written.
      d.m_dShaftDelay = d.m_dShaftRefDelay = d.m_dShaftRefExtrapolation = 9.0;
      // Setting the mode recalculates the delays at once; no further call is needed before they
      // are read.
      d.SetRefAccelerationMode(c.eMode);
      EXPECT_DOUBLE_EQ(d.m_dShaftDelay, c.dShaftDelay);
      EXPECT_DOUBLE_EQ(d.m_dShaftRefDelay, c.dShaftRefDelay);
      EXPECT_NEAR(d.m_dShaftRefExtrapolation, c.dExtrapolationS, 1e-15);
      EXPECT_DOUBLE_EQ(d.SetShaftDelays(), c.dShaftDelay);
      // The end of the drive data's reading recomputes them the same way.
      d.CalculateRefDelay();
      EXPECT_DOUBLE_EQ(d.m_dShaftRefDelay, c.dShaftRefDelay);
    });
  }
}

TEST_F(DriveDelaysOnBus, SourceDelayAddsTheMastersDeadTime) {
  // 1 ms cycle, the last AT at 0.3 ms: 700 µs dead time.
  inst()->rConfiguration.rComTiming.ulEndofAT = 300000;
  ASSERT_DOUBLE_EQ(m_pMaster->GetDeadTimeUs(), 700.0);
  InTask([&] {
    TestDrive& d = *m_pDrive;
    d.m_lDriveRefPosDelayNS = -125000;
    d.m_bPosDelayDataFromSercos = 1;
    // The delay is asked for through the encoder source base, as a user of the drive as a source
    // would see it.
    CL_EncSource& e = d;
    // 0.7 ms dead time and -0.125 ms reference delay make 0.575 ms; the remaining 1.0 ms equals
    // one cycle.
    EXPECT_DOUBLE_EQ(e.GetPosDelayMS(), 1.575);
  });
}

}  // namespace
