// The slave of a device connected to a Sercos III slave on the simulated
// bus: its service data and procedure commands reach that slave unchanged.
#include <gtest/gtest.h>

#include <memory>

#include "Sercos3SlaveFixture.h"
#include "SercosDevice.h"
#include "SercosSlaveTestSupport.h"
#include "SercosSlave.h"

namespace {

using S = SimSercos3Slave;

// Each test runs one CL_SercosSlave whose device points at the ring's single Sercos III slave.
// Calls go in through the CL_SercosSlave, and the results are read back from sim(0), the far end
// of the bus.
class SercosSlaveOnSercos3 : public S3SlaveBus {
 protected:
  void SetUp() override {
    S3SlaveBus::SetUp();
    Slaves(1);
    InTask([&] { MasterIn(); });
    // A failed run-up leaves no slave to bind to.
    if (HasFatalFailure()) return;
    m_pDevice = std::make_unique<slavetest::TestDevice>(0x84000001);
    m_pDevice->m_pSercos3Slave = slave(1);
    ASSERT_NE(m_pDevice->m_pSercos3Slave, nullptr);
    InTask([&] {
      m_pSlave = std::make_unique<CL_SercosSlave>(0x84000001, false, "", 0, false, false,
                                                  CL_SercosSlave::DEVICE_SERCOS_DRIVE, m_pDevice.get());
      m_pSlave->SetSlaveType(CL_SercosSlave::SLAVETYPE_ACTIVE);
    });
  }
  void TearDown() override {
    // The slave holds a raw pointer to the device, so it goes first, and both go before the base
    // class takes the ring down.
    InTask([&] {
      m_pSlave.reset();
      m_pDevice.reset();
    });
    S3SlaveBus::TearDown();
  }

  std::unique_ptr<CL_SercosDevice> m_pDevice;
  std::unique_ptr<CL_SercosSlave> m_pSlave;
};

TEST_F(SercosSlaveOnSercos3, ServiceDataReachTheSlave) {
  InTask([&] {
    CL_SercosSlave& s = *m_pSlave;
    uint32_t ulCycle = 0;
    // Starts at 1 so that a 0 afterwards can only come from the call.
    int32_t lResult = 1;
    ASSERT_TRUE(Clocked([&] { lResult = s.ServiceDataReadUser4(1002, &ulCycle, 10000, false); }));
    EXPECT_EQ(lResult, 0);
    EXPECT_EQ(ulCycle, 1000000u);
    ASSERT_TRUE(Clocked([&] { lResult = s.ServiceDataWriteUser4(1002, 2000000, 10000); }));
    EXPECT_EQ(lResult, 0);
    EXPECT_EQ(sim(0).idnValue(S::S(1002)), 2000000);
    // A 32-bit IDN passes whole: a structure instance the slave lacks.
    uint16_t auw[2] = {0xAAAA, 0xBBBB};
    // Cut to 16 bits, this IDN would name S-0-1002, which exists: the read would succeed and
    // overwrite the pattern. The error and the untouched 0xAAAA together rule that out.
    ASSERT_TRUE(Clocked([&] { lResult = s.ServiceDataRead(S::S(1002, 1), 5, auw, 4, nullptr, nullptr, 10000, true); }));
    EXPECT_NE(lResult, 0);
    EXPECT_EQ(auw[0], 0xAAAA);
  });
}

TEST_F(SercosSlaveOnSercos3, ResetOfClassOneDiagnosisOnlyInPhaseFour) {
  InTask([&] {
    CL_SercosSlave& s = *m_pSlave;
    sim(0).setIdnValue(S::S(11), 0x10);
    int32_t lResult = 1;
    // ResetZK1 returns 0 in either phase, so only the value left in S-0-0011 tells whether
    // anything was reset.
    ASSERT_TRUE(Clocked([&] { lResult = s.ResetZK1(); }));
    EXPECT_EQ(lResult, 0);
    EXPECT_EQ(sim(0).idnValue(S::S(11)), 0x10);
    m_pMaster->m_lPhase = 4;
    ASSERT_TRUE(Clocked([&] { lResult = s.ResetZK1(); }));
    EXPECT_EQ(lResult, 0);
    EXPECT_EQ(sim(0).idnValue(S::S(11)), 0);
    m_pMaster->m_lPhase = 2;
  });
}

TEST_F(SercosSlaveOnSercos3, ACommandThatKeepsFailingIsTriedElevenTimes) {
  InTask([&] {
    CL_SercosSlave& s = *m_pSlave;
    CL_Sercos3Slave& s3 = *slave(1);
    sim(0).setCommandFault(S::S(99), S::CommandFault::Fail);
    const uint32_t ulBefore = s3.m_ulServiceTransferQueued;
    int32_t lResult = 0;
    int32_t lOnce = 0;
    ASSERT_TRUE(Clocked([&] { lOnce = s3.ExecuteCommand(99, 10000, true); }));
    // A command that succeeded here would make the comparison of the two results below
    // meaningless.
    ASSERT_NE(lOnce, 0);
    const uint32_t ulPerCall = s3.m_ulServiceTransferQueued - ulBefore;
    ASSERT_TRUE(Clocked([&] { lResult = s.ExecuteCommand(99, 10000, true); }, 200000));
    EXPECT_EQ(lResult, lOnce);
    // The count starts before the direct call, so it holds that one call plus eleven tries: at 5
    // transfers per call it would be 60.
    EXPECT_EQ(s3.m_ulServiceTransferQueued - ulBefore, 12 * ulPerCall);
    // Without its Sercos III slave an active slave's command fails at once.
    m_pDevice->m_pSercos3Slave = nullptr;
    // Called without Clocked: the -1 has to come back with no bus cycle to wait for.
    EXPECT_EQ(s.ExecuteCommand(99, 10000, true), -1);
  });
}

// The shut-down mode reaches the drive from firmware 2180 on: the mode,
// then the parameter unless it is 0; a failed write gives its step's code.
TEST_F(SercosSlaveOnSercos3, ShutdownModeWritesTheDrivesParameters) {
  InTask([&] {
    CL_SercosSlave& s = *m_pSlave;
    S::Idn mode;
    mode.attribute = S::kAttrLength2;
    S::Idn param;
    param.attribute = S::kAttrLength4;
    sim(0).defineIdn(S::P(665), mode);
    sim(0).defineIdn(S::P(670), param);
    int32_t lResult = 1;
    // One below the limit: the call still reports 0, but the mode stays unwritten.
    s.m_lFWVersion = 2179;
    ASSERT_TRUE(Clocked([&] { lResult = s.ShutdownModeSet(2, 7); }));
    EXPECT_EQ(lResult, 0);
    EXPECT_EQ(sim(0).idnValue(S::P(665)), 0);
    s.m_lFWVersion = 2180;
    ASSERT_TRUE(Clocked([&] { lResult = s.ShutdownModeSet(2, 0); }));
    EXPECT_EQ(lResult, 0);
    EXPECT_EQ(sim(0).idnValue(S::P(665)), 2);
    EXPECT_EQ(sim(0).idnValue(S::P(670)), 0);
    // 70000 does not fit in 16 bits (it would arrive as 4464), so this also shows that the
    // parameter is written with its full four bytes.
    ASSERT_TRUE(Clocked([&] { lResult = s.ShutdownModeSet(3, 70000); }));
    EXPECT_EQ(lResult, 0);
    EXPECT_EQ(sim(0).idnValue(S::P(665)), 3);
    EXPECT_EQ(sim(0).idnValue(S::P(670)), 70000);
    sim(0).removeIdn(S::P(670));
    // The mode can still be written, so the failure comes from the second step: -5.
    ASSERT_TRUE(Clocked([&] { lResult = s.ShutdownModeSet(1, 5); }));
    EXPECT_EQ(lResult, -5);
    sim(0).removeIdn(S::P(665));
    // Now the first step already fails, which gives -4 instead.
    ASSERT_TRUE(Clocked([&] { lResult = s.ShutdownModeSet(1, 5); }));
    EXPECT_EQ(lResult, -4);
  });
}

}  // namespace
