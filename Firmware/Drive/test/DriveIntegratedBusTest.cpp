// The two integrated drive models run up on a simulated integrated drive
// of the bus: every transfer of phases 2 and 3 answers 0, the drive reads
// the simulated drive's inverter-enable setting, and the drive-side
// choices of the simulated drive answer as the drives expect them.
#include "DriveIntegrated.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "AxisCtrl.h"
#include "AxisSm.h"
#include "DriveDx9.h"
#include "DriveKMR48.h"
#include "DriveServiceRecord.h"
#include "DriveLogicAxis.h"
#include "DriveTestDrive.h"
#include "DriverRunUp.h"
#include "Sercos3SlaveFixture.h"
// Last: the runtime's result macros must not meet the firmware's names.
#include "CmpOrimSercos3.h"

using namespace drivetest;

namespace {

using S = SimSercos3Slave;

using Records = PhaseRecords;

class IntegratedRunUpOnBus : public S3SlaveBus {
 protected:
  // One integrated drive on the bus, identified as the model's, as the
  // bus description names it; the master in phase 2.
  void Start(const char* pcVendorDeviceId) {
    SimSercos3Bus::Description d = DriverRunUp::Drives(1);
    d.slaves[0].kind = S::Kind::IntegratedDrive;
    d.slaves[0].vendorDeviceId = pcVendorDeviceId;
    m_bus->configure(d);
    m_nSlaves = 1;
    InTask([&] { MasterIn(); });
  }
  void TearDown() override {
    InTask([&] {
      if (CL_Sercos3Slave* p = slave(1)) p->BindDevice(nullptr, 0, nullptr);
      m_pDrive.reset();
      m_pAxis.reset();
    });
    S3SlaveBus::TearDown();
  }

  template <class D>
  void Build() {
    InTask([&] {
      m_pAxis = std::make_unique<LogicAxis>();
      m_pDrive = std::make_unique<D>(kLogAdr);
      m_pDrive->m_pSercosDevice = m_pAxis.get();
      m_pAxis->m_pSercosSlave = m_pDrive.get();
      m_pAxis->m_pDriveOrim = m_pDrive.get();
      m_pDrive->Init(m_pAxis.get());
      m_pAxis->m_Sm.Init(m_pAxis.get());
      m_pAxis->m_Ctrl.Init(m_pAxis.get());
      m_pAxis->m_lWorkingModeActive = CL_SercosDevice::WORKINGMODE_REAL;
      m_pAxis->m_lIdentificationModeActive = CL_SercosDevice::IDENTMODE_TOPOLOGY_ADDRESS;
      m_pAxis->m_uwConfiguredTopologyAddress = 1;
    });
  }

  // Phases up to 3; the transfers of phases 2 and 3.
  std::vector<Transfer> RunUp(int32_t lFW) {
    ServiceRecord rec(m_pDrive.get());
    Records r;
    r.before.lOldPhase = 4;
    r.p0.lOldPhase = 10;
    std::vector<Transfer> v;
    const bool bDone = Clocked([&] {
      CL_SercosSlave& s = *m_pDrive;
      s.TasksBeforePhase0(&r.before);
      s.TasksPhase0(&r.p0);
      s.TasksPhase1(&r.p1);
      // The master's identification of its slave, which the connection
      // compares with the model's.
      slave(1)->SercosDriverTasksPhase2();
      m_uwVendorCode = slave(1)->m_uwVendorCode;
      m_pAxis->ConnectSercosSlave(&r.connect);
      slave(1)->m_lFWVersion = lFW;
      rec.Take();
      s.TasksPhase2(&r.p2);
      s.TasksPhase3(&r.p3);
      v = rec.Take();
    });
    EXPECT_TRUE(bDone);
    EXPECT_EQ(r.connect.ulSlavesConnected, 1u) << r.connect.ulErrors << " [" << slave(1)->m_szVendorDeviceId << "]";
    m_lPhase2 = r.p2.lLastErrorCode;
    m_lPhase3 = r.p3.lLastErrorCode;
    return v;
  }

  std::unique_ptr<LogicAxis> m_pAxis;
  std::unique_ptr<CL_DriveIntegrated> m_pDrive;
  int32_t m_lPhase2 = -1, m_lPhase3 = -1;
  uint16_t m_uwVendorCode = 0;
};

// Both models on firmware 1340000, adopted by a supply, the drive's
// inverter enable off: every transfer answers 0 and the drive reads it.
TEST_F(IntegratedRunUpOnBus, EveryTransferOfTheIntegratedServoMotorAnswers) {
  Start("KMR48-0001");
  ASSERT_FALSE(HasFatalFailure());
  Build<CL_DriveKMR48>();
  char acSupply[CL_DriveIntegrated::kPowerSupplyNameSize] = "PS1";
  m_pDrive->SetPowerSupplyStringRef(acSupply);
  sim(0).setIdnValue(S::P(240), 0);
  const std::vector<Transfer> v = RunUp(1340000);
  ASSERT_GT(v.size(), 30u);
  for (const Transfer& t : v) EXPECT_EQ(t.lResult, 0) << std::hex << t.ulIdn << (t.bWrite ? " write" : " read");
  EXPECT_EQ(m_lPhase2, 0);
  EXPECT_EQ(m_lPhase3, 0);
  EXPECT_EQ(static_cast<CL_DriveKMR48&>(*m_pDrive).m_lInverterEnableState, 0);
  EXPECT_EQ(m_uwVendorCode, 1);
}

TEST_F(IntegratedRunUpOnBus, EveryTransferOfTheServoDriveAnswers) {
  Start("TVR48DxS-0002");
  ASSERT_FALSE(HasFatalFailure());
  Build<CL_DriveDx9>();
  char acSupply[CL_DriveIntegrated::kPowerSupplyNameSize] = "PS1";
  m_pDrive->SetPowerSupplyStringRef(acSupply);
  const std::vector<Transfer> v = RunUp(1340000);
  ASSERT_GT(v.size(), 30u);
  for (const Transfer& t : v) EXPECT_EQ(t.lResult, 0) << std::hex << t.ulIdn << (t.bWrite ? " write" : " read");
  EXPECT_EQ(m_lPhase2, 0);
  EXPECT_EQ(m_lPhase3, 0);
  // Its fan temperature now goes to the drive.
  int32_t l = -1;
  InTask([&] {
    ServiceRecord rec(m_pDrive.get());
    Clocked([&] { l = m_pDrive->FanTempSet(60); });
  });
  EXPECT_EQ(l, 0);
  EXPECT_EQ(sim(0).idnData(S::P(667)), (std::vector<uint8_t>{60, 0, 50, 0}));
}

TEST_F(IntegratedRunUpOnBus, PhaseTwoWithoutSupplyFails) {
  Start("KMR48-0001");
  ASSERT_FALSE(HasFatalFailure());
  Build<CL_DriveKMR48>();
  RunUp(1340000);
  EXPECT_EQ(m_lPhase2, CL_DriveIntegrated::kErrNoPowerSupply);
}

}  // namespace
