// A drive-system supply and a servo drive's axis on the simulated bus,
// through the master's run-up: the supply adopts the drive by the name it
// is configured with, both reach phase 4, and in the real-time cycle the
// group's bits travel through the telegrams until the axis is ready with
// its drive enable from the supply. A drive no supply adopted stops the
// run-up in phase 2.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "AxisCtrl.h"
#include "AxisDx9.h"
#include "AxisSm.h"
#include "DiagQueueTexts.h"
#include "DriveIntegrated.h"
#include "DriverRunUp.h"
#include "PSTvr48.h"
#include "RunUpFixture.h"
#include "SimSercos3Bus.h"
#include "kernelHostClocked.h"
// Last: the runtime's result macros.
#include "MasterRunUp.h"

namespace {

using Sim = SimSercos3Slave;

class GroupRunUp : public RunUpBoard, public MasterRunUp {
 protected:
  void SetUp() override {
    RunUpBoard::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(Open(m_bar1, ::testing::TempDir() + "ps-group-card-" + std::to_string(getpid())));
  }
  void TearDown() override {
    InTask([&] {
      StopPump();
      core().write32(SimSercos3Core::kTimerControl, 0);
    });
    Close();
    InTask([&] {
      ASSERT_TRUE(Clocked([&] {
        m_pAxis.reset();
        m_pPS.reset();
      }));
    });
    RunUpBoard::TearDown();
  }
  // A supply at Sercos address 1 (or the one given) and a servo drive at
  // address 2 (or the one given) on P1, found by their topology addresses;
  // the supply named "PS1", the drive configured for pcSupply; both
  // devices in the working mode given.
  void Build(const char* pcSupply, int32_t lWorkingMode = CL_SercosDevice::WORKINGMODE_REAL,
             uint16_t uwSupplyAddress = 0, uint16_t uwDriveAddress = 0) {
    SimSercos3Bus::Description d = DriverRunUp::Drives(2);
    if (uwSupplyAddress != 0) d.slaves[0].address = uwSupplyAddress;
    if (uwDriveAddress != 0) d.slaves[1].address = uwDriveAddress;
    d.slaves[0].kind = Sim::Kind::Supply;
    d.slaves[1].kind = Sim::Kind::IntegratedDrive;
    d.slaves[1].vendorDeviceId = "TVR48DxS-0002";
    m_bus->configure(d);
    ASSERT_EQ(InitCore(), 0);
    ASSERT_TRUE(StartPump());
    InTask([&] {
      ASSERT_TRUE(Clocked([&] {
        m_pPS = std::make_unique<CL_PSTvr48>(S_LogicalAddress{0x8087, 0, 0});
        m_pPS->InitAfterNewObject();
        m_pAxis = std::make_unique<CL_AxisDx9>(S_LogicalAddress{0x8084, 0, 0}, nullptr);
      }));
    });
    uint16_t uwTopology = 1;
    for (CL_SercosDevice* p : {static_cast<CL_SercosDevice*>(m_pPS.get()), static_cast<CL_SercosDevice*>(m_pAxis.get())}) {
      p->m_lWorkingMode = lWorkingMode;
      p->m_lIdentificationMode = CL_SercosDevice::IDENTMODE_TOPOLOGY_ADDRESS;
      p->m_uwConfiguredTopologyAddress = uwTopology++;
    }
    std::snprintf(Drive().m_szConfiguredPowerSupply, sizeof Drive().m_szConfiguredPowerSupply, "%s", pcSupply);
    AddDevice(m_pPS.get(), 0x8087, 0);
    AddDevice(m_pAxis.get(), 0x8084, 0);
    IoExtendedConfiguration e{};
    std::snprintf(e.szName, sizeof e.szName, "PS1");
    e.pConnector.set(m_pPS->m_pConnector);
    m_pDrv->m_vExt.push_back(e);
    InTask([&] { m_pPS->InitAfterSetPar(); });
  }
  // Both devices enabled as the end of the run-up and a program do it,
  // then the real-time cycle for a while.
  void EnableAndCycle() {
    ControllerEnableSet_struct sPS{m_pPS->GibStLogAdr(), -1};
    ControllerEnableSet_struct sAxis{m_pAxis->GibStLogAdr(), -1};
    InTask([&] {
      // What the controller's automatic enable and the device registry
      // release at the end of the run-up: the devices here sit in no
      // container.
      for (CL_AxisCtrl* p : {m_pPS->m_pAxisCtrl, m_pAxis->m_pAxisCtrl}) {
        p->SysSetControllerEnable();
        p->SysResetControllerStop();
        p->SercosSetControllerEnable();
      }
      m_pPS->ControllerEnableSet(&sPS);
      m_pAxis->ControllerEnableSet(&sAxis);
    });
    EXPECT_EQ(sPS.Result, 0);
    EXPECT_EQ(sAxis.Result, 0);
    Cycles(40);
  }
  CL_DriveIntegrated& Drive() { return *static_cast<CL_DriveIntegrated*>(m_pAxis->m_pDriveOrim); }
  // n ticks, the real-time cycle's reads, the axis's cycle and the
  // writes at each, in the cycle's order.
  void Cycles(unsigned n) {
    InTask([&] {
      host::runClocked([&] { taskDelay(static_cast<int>(n)); }, n + 10, [&] {
        m_pPS->RTDataReadCycle();
        m_pAxis->RTDataReadCycle();
        m_pAxis->Cycle();
        m_pAxis->RTDataWriteCycle();
        m_pPS->RTDataWriteCycle();
      }, 150, "tCycle");
    });
  }

  std::unique_ptr<CL_PSTvr48> m_pPS;
  std::unique_ptr<CL_AxisDx9> m_pAxis;
};

}  // namespace

TEST_F(GroupRunUp, TheAdoptedDriveBecomesReadyWithTheSuppliesDriveEnable) {
  Build("PS1");
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_EQ(m_pPS->m_DriveList.GetCount(), 1u);
  EXPECT_STREQ(Drive().GetPowerSupplyString(), "PS1");
  int iFailed = -1;
  ASSERT_EQ(Through(4, &iFailed), 0) << "phase " << iFailed;
  ASSERT_EQ(m_pPS->m_lSlaveType, CL_SercosSlave::SLAVETYPE_ACTIVE);
  ASSERT_EQ(Drive().m_lSlaveType, CL_SercosSlave::SLAVETYPE_ACTIVE);
  EXPECT_EQ(m_pPS->SercosChangeToPhase3FinalCheck(), 0);

  EnableAndCycle();
  // Group ready; the drive's control word has bit 15 from its axis and
  // bit 14 from the supply, whose control word asks for the DC bus for it.
  EXPECT_EQ(m_pPS->m_eGroupState, CL_PS::GROUPSTATE_READY);
  EXPECT_TRUE(m_pPS->m_bGroupReady);
  EXPECT_EQ(Drive().m_uwCtrlWord & 0xC000, 0xC000);
  EXPECT_EQ(m_pAxis->m_pAxisSm->m_eState, AXIS_STATE_READY);
  EXPECT_EQ(m_pPS->m_uwCtrlWord & 0x8001, 0x8001);
  EXPECT_EQ(Drive().m_wOrimControlWord & 0x0700, 0x0100);
  uint16_t uwMdt3 = 0;
  m_pAxis->LesePar(static_cast<int>(CL_Axis::kParType | 0x88), &uwMdt3);
  EXPECT_EQ(uwMdt3 & 0x0700, 0x0100);
}

// The address check takes the addresses the bus gave the slaves: a
// supply above the low range (150) cannot group a drive inside it (2), so
// the group stays waiting in state 2 without giving the drives its
// enable; with the drive above the range too (120) the group gets ready.
TEST_F(GroupRunUp, ASupplyAboveTheLowAddressesGroupsNoDriveInThem) {
  const struct {
    uint16_t uwSupply, uwDrive;
    bool bValid;
  } cases[] = {{150, 2, false}, {150, 120, true}, {99, 2, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.uwSupply << ", " << c.uwDrive);
    Build("PS1", CL_SercosDevice::WORKINGMODE_REAL, c.uwSupply, c.uwDrive);
    ASSERT_FALSE(HasFatalFailure());
    int iFailed = -1;
    ASSERT_EQ(Through(4, &iFailed), 0) << "phase " << iFailed;
    EXPECT_EQ(m_pPS->m_bDeviceTypesValid, c.bValid);
    EnableAndCycle();
    EXPECT_EQ(m_pPS->m_eGroupState, c.bValid ? CL_PS::GROUPSTATE_READY : CL_PS::GROUPSTATE_WAIT_BOTH);
    EXPECT_EQ(Drive().m_wOrimControlWord & 0x0100, c.bValid ? 0x0100 : 0);
    TearDown();
    SetUp();
  }
}

TEST_F(GroupRunUp, ADriveNoSupplyAdoptedStopsTheRunUpInPhaseTwo) {
  Build("PS2");
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(m_pPS->m_DriveList.GetCount(), 0u);
  TakeQueuedDiagTexts();
  int iFailed = -1;
  EXPECT_NE(Through(4, &iFailed), 0);
  // The change to phase 3 is refused: the bus stays in phase 2.
  EXPECT_EQ(iFailed, 3);
  EXPECT_EQ(m_pMaster->m_lPhase, 2);
  EXPECT_TRUE(AnyTextHas(TakeQueuedDiagTexts(), "NoPS connected"));
  EXPECT_EQ(m_pAxis->m_pAxisSm->m_eState, AXIS_STATE_NOT_READY);
}

// Both devices virtual: the supply's and the drive's simulated answers
// take the group and the axis to ready as the devices would.
TEST_F(GroupRunUp, VirtualSupplyAndDriveBecomeReadyToo) {
  Build("PS1", CL_SercosDevice::WORKINGMODE_VIRTUAL);
  ASSERT_FALSE(HasFatalFailure());
  int iFailed = -1;
  ASSERT_EQ(Through(4, &iFailed), 0) << "phase " << iFailed;
  ASSERT_EQ(m_pPS->m_lSlaveType, CL_SercosSlave::SLAVETYPE_VIRTUAL);
  ASSERT_EQ(Drive().m_lSlaveType, CL_SercosSlave::SLAVETYPE_VIRTUAL);
  EnableAndCycle();
  EXPECT_EQ(m_pPS->m_eGroupState, CL_PS::GROUPSTATE_READY);
  EXPECT_TRUE(m_pPS->m_bGroupReady);
  EXPECT_EQ(Drive().GetSercosStatusWord(), 0xC008);
  EXPECT_EQ(Drive().m_uwCtrlWord & 0xC000, 0xC000);
  EXPECT_EQ(m_pAxis->m_pAxisSm->m_eState, AXIS_STATE_READY);
  // A virtual supply is not on the bus: the final check has nothing to say.
  EXPECT_EQ(m_pPS->SercosChangeToPhase3FinalCheck(), 0);
}
