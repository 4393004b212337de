// The generic drive's phases 2 and 3 on a simulated drive of the bus: the
// drive connected to its Sercos III slave by its axis, the telegram type
// and operation mode it writes, the calculation and the reset of the
// class 1 diagnostic in phase 3.
#include "DriveSercDrv.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "Axis.h"
#include "Sercos3SlaveFixture.h"
// Last: the runtime's result macros must not meet the firmware's names.
#include "CmpOrimSercos3.h"

namespace {

using S = SimSercos3Slave;

constexpr int32_t kLogAdr = 0x66010000;

class SercDrvAxis : public CL_Axis {
 public:
  SercDrvAxis() : CL_Axis(CL_Kel7Identifizierbar::LogAdrToStLogicalAddress(kLogAdr), kParTableSize, nullptr, 1) {}
  ~SercDrvAxis() override {
    m_pDriveOrim = nullptr;
    m_pSercosSlave = nullptr;
  }
  CL_SercosSlave* GetSercosSlaveRef() override { return m_pSercosSlave; }
};

class SercDrvOnBus : public S3SlaveBus {
 protected:
  void SetUp() override {
    S3SlaveBus::SetUp();
    Slaves(1);
    InTask([&] { MasterIn(); });
    if (HasFatalFailure()) return;
    InTask([&] {
      m_pAxis = std::make_unique<SercDrvAxis>();
      m_pDrive = std::make_unique<CL_DriveSercDrv>(kLogAdr);
      m_pAxis->m_pSercosSlave = m_pDrive.get();
      m_pAxis->m_pDriveOrim = m_pDrive.get();
      m_pDrive->Init(m_pAxis.get());
      m_pAxis->m_lWorkingModeActive = CL_SercosDevice::WORKINGMODE_REAL;
      m_pAxis->m_lIdentificationModeActive = CL_SercosDevice::IDENTMODE_TOPOLOGY_ADDRESS;
      m_pAxis->m_uwConfiguredTopologyAddress = 1;
    });
    Connect();
  }
  void TearDown() override {
    InTask([&] {
      if (CL_Sercos3Slave* p = slave(1)) p->BindDevice(nullptr, 0, nullptr);
      m_pDrive.reset();
      m_pAxis.reset();
    });
    S3SlaveBus::TearDown();
  }
  void Connect() {
    EVTPARAM_CmpOrimSercos3_ConnectSlaves rec{};
    InTask([&] { ASSERT_TRUE(Clocked([&] { m_pAxis->ConnectSercosSlave(&rec); })); });
    ASSERT_EQ(rec.ulSlavesConnected, 1u);
    m_pDrive->m_lSlaveType = CL_SercosSlave::SLAVETYPE_ACTIVE;
  }
  int32_t Run(int32_t (CL_DriveSercDrv::*pfn)()) {
    int32_t l = -12345;
    InTask([&] { EXPECT_TRUE(Clocked([&] { l = (m_pDrive.get()->*pfn)(); })); });
    return l;
  }
  bool WrittenTo(uint32_t ulIdn) {
    for (const S::Written& w : sim(0).written())
      if (w.idn == ulIdn) return true;
    return false;
  }

  std::unique_ptr<SercDrvAxis> m_pAxis;
  std::unique_ptr<CL_DriveSercDrv> m_pDrive;
};

TEST_F(SercDrvOnBus, PhaseTwoWritesTelegramTypeAndOperationMode) {
  m_pDrive->m_uwTelegramType = 7;
  sim(0).clearWritten();
  EXPECT_EQ(Run(&CL_DriveSercDrv::TasksPhase2), 0);
  EXPECT_EQ(sim(0).idnValue(S::S(15)), 0x507);
  EXPECT_EQ(sim(0).idnValue(S::S(32)), 3);
  EXPECT_EQ(m_pDrive->m_ParType, E_PAR_TYPE_DRIVE_VERSION_READ);
  // The telegram type first.
  const std::vector<S::Written> v = sim(0).written();
  ASSERT_EQ(v.size(), 2u);
  EXPECT_EQ(v[0].idn, S::S(15));
  EXPECT_EQ(v[1].idn, S::S(32));
}

TEST_F(SercDrvOnBus, ARefusedTelegramTypeFailsPhaseTwoWithTheDrivesCode) {
  sim(0).setIdnError(S::S(15), 0x7004);
  sim(0).clearWritten();
  // The drive's own code, passed on unchanged.
  EXPECT_EQ(Run(&CL_DriveSercDrv::TasksPhase2), 0x7004);
  EXPECT_FALSE(WrittenTo(S::S(32)));
  EXPECT_EQ(m_pDrive->m_ParType, E_PAR_TYPE_DEFAULT_INITIALIZED);
  // A refused operation mode likewise, after the telegram type.
  sim(0).setIdnError(S::S(15), 0);
  sim(0).setIdnError(S::S(32), 0x7006);
  EXPECT_EQ(Run(&CL_DriveSercDrv::TasksPhase2), 0x7006);
  EXPECT_EQ(sim(0).idnValue(S::S(15)), 0x504);
  EXPECT_EQ(m_pDrive->m_ParType, E_PAR_TYPE_DEFAULT_INITIALIZED);
}

TEST_F(SercDrvOnBus, PhaseThreeCalculatesAndResetsTheDiagnostic) {
  ASSERT_EQ(Run(&CL_DriveSercDrv::TasksPhase2), 0);
  m_pMaster->m_lPhase = 3;
  EXPECT_EQ(sim(0).commandsDone(S::S(99)), 0u);
  EXPECT_EQ(Run(&CL_DriveSercDrv::TasksPhase3), 0);
  EXPECT_EQ(m_pDrive->m_ParType, E_PAR_TYPE_DRIVE_DATA_WRITTEN);
  EXPECT_TRUE(m_pDrive->m_bCalculateParams);
  EXPECT_EQ(sim(0).commandsDone(S::S(99)), 1u);
  // Already calculated: the next call leaves it be.
  EXPECT_EQ(Run(&CL_DriveSercDrv::TasksPhase3End), 0);
}

TEST_F(SercDrvOnBus, PhaseThreeFailsBeforePhaseTwoOrOutsideTheMastersPhases) {
  m_pMaster->m_lPhase = 3;
  m_pDrive->m_ParType = 2;
  EXPECT_EQ(m_pDrive->CalculateParams(), -1);
  EXPECT_FALSE(m_pDrive->m_bCalculateParams);
  ASSERT_EQ(Run(&CL_DriveSercDrv::TasksPhase2), 0);
  m_pMaster->m_lPhase = 4;
  EXPECT_EQ(Run(&CL_DriveSercDrv::TasksPhase3), -1);
  EXPECT_FALSE(m_pDrive->m_bCalculateParams);
  // The command is sent whatever the calculation gave.
  EXPECT_EQ(sim(0).commandsDone(S::S(99)), 1u);
}

}  // namespace
