// The generic drive in the master's own run-up on the simulated bus: a
// line of one simulated drive, bound by its topology address to a test
// axis that owns the generic drive, through phases 0 to 4 on the virtual
// clock.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "Axis.h"
#include "DriveSercDrv.h"
#include "DriverRunUp.h"
#include "RunUpFixture.h"
#include "SimSercos3Bus.h"
// Last: the runtime's result macros.
#include "MasterRunUp.h"

namespace {

using Sim = SimSercos3Slave;

// The generic axis until its own kind exists: it owns the generic drive
// and hands the drive's slave part to the bus.
class SercDrvTestAxis : public CL_Axis {
 public:
  explicit SercDrvTestAxis(uint32_t ulInstance)
      : CL_Axis(S_LogicalAddress{0x8066, ulInstance, 0}, kParTableSize, nullptr, 1), m_Drive(GibLogAdr()) {
    m_pSercosSlave = &m_Drive;
    m_pDriveOrim = &m_Drive;
    m_Drive.Init(this);
  }
  ~SercDrvTestAxis() override {
    m_pDriveOrim = nullptr;
    m_pSercosSlave = nullptr;
  }
  CL_SercosSlave* GetSercosSlaveRef() override { return m_pSercosSlave; }
  CL_DriveSercDrv m_Drive;
};

class SercDrvRunUp : public RunUpBoard, public MasterRunUp {
 protected:
  void SetUp() override {
    RunUpBoard::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(Open(m_bar1, ::testing::TempDir() + "sercdrv-card-" + std::to_string(getpid())));
  }
  void TearDown() override {
    EXPECT_EQ(m_iUnendedPhase, -1) << "the change to this phase did not end";
    InTask([&] {
      StopPump();
      core().write32(SimSercos3Core::kTimerControl, 0);
    });
    Close();
    InTask([&] { m_pAxis.reset(); });
    RunUpBoard::TearDown();
  }
  void OnBus(const SimSercos3Bus::Description& d) {
    m_bus->configure(d);
    ASSERT_EQ(InitCore(), 0);
    ASSERT_TRUE(StartPump());
  }

  std::unique_ptr<SercDrvTestAxis> m_pAxis;
};

TEST_F(SercDrvRunUp, ALineOfOneGenericDriveReachesPhase4) {
  OnBus(DriverRunUp::Drives(1));
  InTask([&] {
    m_pAxis = std::make_unique<SercDrvTestAxis>(0);
    m_pAxis->m_lWorkingMode = CL_SercosDevice::WORKINGMODE_REAL;
    m_pAxis->m_lIdentificationMode = CL_SercosDevice::IDENTMODE_TOPOLOGY_ADDRESS;
    m_pAxis->m_uwConfiguredTopologyAddress = 1;
  });
  AddDevice(m_pAxis.get(), 0x8066, 0);
  int iFailed = -1;
  ASSERT_EQ(Through(4, &iFailed), 0) << "phase " << iFailed;
  EXPECT_EQ(m_pMaster->m_lPhase, 4);
  const CL_DriveSercDrv& d = m_pAxis->m_Drive;
  EXPECT_EQ(d.m_lSlaveType, CL_SercosSlave::SLAVETYPE_ACTIVE);
  Sim& s = slave(0);
  EXPECT_EQ(s.phase(), 4);
  EXPECT_EQ(s.idnValue(Sim::S(15)), 0x504);
  EXPECT_EQ(s.idnValue(Sim::S(32)), 3);
  EXPECT_GE(s.commandsDone(Sim::S(99)), 1u);
  EXPECT_EQ(d.m_ParType, E_PAR_TYPE_DRIVE_DATA_WRITTEN);
  EXPECT_TRUE(d.m_bCalculateParams);
  // The connection carried the status and control words alone.
  EXPECT_EQ(d.GetRealTimeDataSize(), 4);
  EXPECT_EQ(d.GetMDTRealTimeDataSize(), 4);

  // The shell finds the drive by its axis number (instance + 1) among the
  // Sercos devices.
  int iShown = -9, iNone = -9;
  testing::internal::CaptureStdout();
  InTask([&] {
    iShown = ShowDriveSercDrv(1, 0);
    iNone = ShowDriveSercDrv(7, 0);
  });
  std::fflush(stdout);
  const std::string s0 = testing::internal::GetCapturedStdout();
  EXPECT_EQ(iShown, 0);
  EXPECT_EQ(iNone, -1);
  EXPECT_NE(s0.find("####### DriveSercDrv::Show() #######"), std::string::npos) << s0;
  EXPECT_NE(s0.find("m_bCalculateParams           = true"), std::string::npos);
}

// Any kind of Sercos device may sit at a generic axis's address: the
// shell shows only a generic drive, and says so of a device whose slave
// part is another kind, instead of reading it as one.
TEST_F(SercDrvRunUp, TheShellShowsOnlyAGenericDrive) {
  struct OtherDevice final : public CL_SercosDevice {
    explicit OtherDevice(uint32_t ulInstance)
        : CL_SercosDevice(S_LogicalAddress{0x8066, ulInstance, 0}, 0xE6, 1),
          m_Slave(GibLogAdr(), false, "", 0, false, false, CL_SercosSlave::DEVICE_SERCOS_DRIVE, this) {}
    CL_SercosSlave* GetSercosSlaveRef() override { return &m_Slave; }
    void RegisterBaseParameter() override {}
    CL_SercosSlave m_Slave;
  };
  OnBus(DriverRunUp::Drives(1));
  std::unique_ptr<OtherDevice> pOther;
  InTask([&] { pOther = std::make_unique<OtherDevice>(0); });
  AddDevice(pOther.get(), 0x8066, 0);
  ASSERT_NE(AddDrive(1, CL_SercosDevice::WORKINGMODE_REAL, CL_SercosDevice::IDENTMODE_TOPOLOGY_ADDRESS, 1), nullptr);
  int iOther = -9, iAxis = -9;
  testing::internal::CaptureStdout();
  InTask([&] {
    iOther = ShowDriveSercDrv(1, 0);
    iAxis = ShowDriveSercDrv(2, 0);
  });
  std::fflush(stdout);
  const std::string s = testing::internal::GetCapturedStdout();
  EXPECT_EQ(iOther, -1);
  EXPECT_NE(s.find("ShowDriveSercDrv: no generic drive 1"), std::string::npos) << s;
  EXPECT_EQ(iAxis, 0);
  EXPECT_NE(s.find("####### DriveSercDrv::Show() #######"), std::string::npos) << s;
  Close();
  InTask([&] { pOther.reset(); });
}

// The position command and feedback configured as lists, once as IDN
// texts the slave interprets and once parsed when written: the master's
// connections carry them behind the drive words.
TEST_F(SercDrvRunUp, TheConfiguredListsAreTheConnections) {
  struct Case {
    bool bListMode;
    const char* pcAT;
    const char* pcMDT;
  };
  for (const Case& c : {Case{false, "S-0-0051.0.0", "S-0-0047.0.0"}, Case{true, "S(51)", "S(47)"}}) {
    SCOPED_TRACE(c.bListMode ? "list mode" : "text mode");
    if (m_pMaster == nullptr) {
      ASSERT_TRUE(Open(m_bar1, ::testing::TempDir() + "sercdrv-card-" + std::to_string(getpid())));
    }
    OnBus(DriverRunUp::Drives(1));
    InTask([&] {
      m_pAxis = std::make_unique<SercDrvTestAxis>(0);
      m_pAxis->m_lWorkingMode = CL_SercosDevice::WORKINGMODE_REAL;
      m_pAxis->m_lIdentificationMode = CL_SercosDevice::IDENTMODE_TOPOLOGY_ADDRESS;
      m_pAxis->m_uwConfiguredTopologyAddress = 1;
      CL_DriveSercDrv& d = m_pAxis->m_Drive;
      d.m_lTestSwitch3 = c.bListMode ? CL_DriveSercDrv::kTestListMode : 0;
      std::string sAT = c.pcAT, sMDT = c.pcMDT;
      EXPECT_EQ(d.SetConfigurationListAT(sAT.data()), 0);
      EXPECT_EQ(d.SetConfigurationListMDT(sMDT.data()), 0);
    });
    AddDevice(m_pAxis.get(), 0x8066, 0);
    int iFailed = -1;
    ASSERT_EQ(Through(4, &iFailed), 0) << "phase " << iFailed;
    const QSMD_CONFIGURATION& cfg = m_pMaster->m_QSMD_Instance.rConfiguration;
    ASSERT_EQ(cfg.usNumMasterConnections, 2);
    EXPECT_EQ(cfg.arMasterConnection[0].aulConfigList[0], 134u);
    EXPECT_EQ(cfg.arMasterConnection[0].aulConfigList[1], 47u);
    EXPECT_EQ(cfg.arMasterConnection[0].usLength, 8);
    EXPECT_EQ(cfg.arMasterConnection[1].aulConfigList[0], 135u);
    EXPECT_EQ(cfg.arMasterConnection[1].aulConfigList[1], 51u);
    EXPECT_EQ(cfg.arMasterConnection[1].usLength, 8);
    EXPECT_EQ(m_pAxis->m_Drive.m_ParType, E_PAR_TYPE_DRIVE_DATA_WRITTEN);
    InTask([&] {
      StopPump();
      core().write32(SimSercos3Core::kTimerControl, 0);
    });
    Close();
    InTask([&] { m_pAxis.reset(); });
    m_pMaster = nullptr;
  }
}

}  // namespace
