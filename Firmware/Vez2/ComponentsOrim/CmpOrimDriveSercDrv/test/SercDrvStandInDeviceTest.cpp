// The generic drive on a slave of the simulated bus, driven by the
// master's phase events as its component hands them on: counted in the
// run-up, connected to its slave, given its IP settings in phase 2,
// released again; its command and feedback move through the slave's
// images each cycle, also from the shell.
#include "SercDrvStandInDevice.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "AxisCtrl.h"
#include "DriveSercDrvContr.h"
#include "Sercos3SlaveFixture.h"
#include "SercosDeviceStaticContr.h"
#include "SercosDiag.h"
#include "SercosSlave.h"
// Last: the runtime's result macros.
#include "CmpOrimSercos3.h"

namespace {

using Sim = SimSercos3Slave;

class SercDrvStandInOnBus : public S3SlaveBus {
 protected:
  void SetUp() override {
    S3SlaveBus::SetUp();
    Slaves(1);
    InTask([&] { MasterIn(); });
    // A failed run-up leaves no slave to bind to.
    if (HasFatalFailure()) return;
    // The core came up through the driver directly: mark it as the
    // master's own initialisation does.
    m_pMaster->m_bSerconInitialised = true;
    inst()->rPriv.aulSCPBits[0] |= CL_Sercos3Slave::kScpNrt;
    for (uint32_t n : {1020u, 1021u, 1022u}) {
      Sim::Idn def;
      def.attribute = Sim::kAttrList1;
      def.data = {0, 0, 0, 0};
      def.listMax = 4;
      sim(0).defineIdn(Sim::S(n), def);
    }
    InTask([&] { m_pMaster->CalcIdentificationParams(); });
    // Made in a task of its own: its parameters' registration may report.
    InTask([&] { ASSERT_TRUE(Clocked([&] { m_pDrive = new CL_SercDrvStandInDevice(S_LogicalAddress{0x8066, 0, 0}); })); });
    ASSERT_NE(m_pDrive, nullptr);
  }
  void TearDown() override {
    InTask([&] { delete m_pDrive; });
    S3SlaveBus::TearDown();
  }
  // Posts one phase event to the drive as its component does, with a
  // record on the firmware heap.
  template <class R>
  std::unique_ptr<R> Post(RTS_UI16 usKind, R rec = R{}) {
    auto p = std::make_unique<R>(rec);
    EventParam ep{};
    ep.ulEvent = EVT_CmpOrimSercos3_Phase;
    ep.ulProvider = CLASSID_CCmpOrimSercos3;
    ep.usParamKind = usKind;
    ep.usParamVersion = EVTPARAMVERSION_CmpOrimSercos3;
    EXPECT_TRUE(ep.pParamData.set(p.get()));
    InTask([&] { EXPECT_TRUE(Clocked([&] { m_pDrive->PhaseEvent(&ep); })); });
    return p;
  }

  CL_SercDrvStandInDevice* m_pDrive = nullptr;
};

TEST_F(SercDrvStandInOnBus, RunUpThroughThePhaseEvents) {
  CL_SercDrvStandInDevice& d = *m_pDrive;
  EXPECT_EQ(d.m_pSercosSlave->E_DeviceType, CL_SercosSlave::DEVICE_SERCOS_DRIVE);
  EXPECT_NE(d.m_pAxisCtrl, nullptr);
  // Configured as a real drive at topology address 1, through its
  // parameters.
  int32_t l = 1;
  ASSERT_EQ(d.SchreibPar(CL_SercosDevice::PAR_WORKING_MODE, &l), 0);
  uint16_t uw = 1;
  ASSERT_EQ(d.SchreibPar(CL_SercosDevice::PAR_CONFIGURED_TOPOLOGY_ADDRESS, &uw), 0);

  auto prep = Post<EVTPARAM_CmpOrimSercos3_PreparePhaseRunUp>(EVTPARAMID_CmpOrimSercos3_PreparePhaseRunUp);
  EXPECT_EQ(prep->ulCount, 1u);
  EXPECT_EQ(prep->ulConfiguredReal, 1u);
  EXPECT_EQ(prep->ulIdentModeTopologyAddress, 1u);
  auto con = Post<EVTPARAM_CmpOrimSercos3_ConnectSlaves>(EVTPARAMID_CmpOrimSercos3_ConnectSlaves);
  EXPECT_EQ(con->ulSlavesConnected, 1u);
  EXPECT_EQ(d.m_pSercos3Slave, slave(1));
  EXPECT_EQ(d.m_lWorkingState, 1);
  EXPECT_EQ(d.m_pSercosSlave->m_lSlaveType, CL_SercosSlave::SLAVETYPE_ACTIVE);

  auto p2 = Post<EVTPARAM_CmpOrimSercos3_TasksPhase2>(EVTPARAMID_CmpOrimSercos3_TasksPhase2);
  EXPECT_EQ(p2->ulCount, 1u);
  EXPECT_EQ(p2->ulErrors, 0u);
  EXPECT_EQ(sim(0).idnData(Sim::S(1020)), (std::vector<uint8_t>{172, 20, 0, 2}));
  auto p0 = Post<EVTPARAM_CmpOrimSercos3_TasksBeforePhase0>(EVTPARAMID_CmpOrimSercos3_TasksBeforePhase0);
  EXPECT_EQ(p0->ulCount, 1u);

  auto dis = Post<EVTPARAM_CmpOrimSercos3_DisconnectSlaves>(EVTPARAMID_CmpOrimSercos3_DisconnectSlaves);
  EXPECT_EQ(dis->ulSlavesDisconnected, 1u);
  EXPECT_EQ(slave(1)->m_pDevice, nullptr);
  EXPECT_EQ(d.m_pSercosSlave->m_lSlaveType, CL_SercosSlave::SLAVETYPE_VIRTUAL);

  // Another provider's event or an unknown step changes nothing.
  EventParam ep{};
  ep.ulEvent = EVT_CmpOrimSercos3_Phase;
  ep.ulProvider = 0x2000;
  ep.usParamKind = EVTPARAMID_CmpOrimSercos3_ConnectSlaves;
  d.PhaseEvent(&ep);
  d.PhaseEvent(nullptr);
  EXPECT_EQ(d.m_pSercos3Slave, nullptr);
}

TEST_F(SercDrvStandInOnBus, CommandAndFeedbackMoveEachCycleOnlyWhileActive) {
  CL_SercDrvStandInDevice& d = *m_pDrive;
  CL_SercosSlave& s = *d.m_pSercosSlave;
  // Nothing moves before the connections place the values.
  s.SetSlaveType(CL_SercosSlave::SLAVETYPE_ACTIVE);
  d.m_lCommand = 5;
  d.RTDataReadCycle();
  d.RTDataWriteCycle();
  EXPECT_EQ(d.m_lFeedback, 0);
  // Placed as the connections do it: behind the connection control word,
  // the drive's status (control) word first, then the value.
  s.m_pucAdditionalATData = reinterpret_cast<uint8_t*>(&s.m_ReceiveImage) + 2;
  s.m_pucAdditionalMDTData = reinterpret_cast<uint8_t*>(&s.m_SendImage) + 2;
  int32_t lFeedback = 4242;
  std::memcpy(s.m_pucAdditionalATData + 2, &lFeedback, sizeof lFeedback);
  s.m_uwCtrlWord = 0xE000;
  d.m_lCommand = 77;
  d.m_pSercosSlave->SetSlaveType(CL_SercosSlave::SLAVETYPE_VIRTUAL);
  d.RTDataReadCycle();
  d.RTDataWriteCycle();
  int32_t lSent = 0;
  std::memcpy(&lSent, s.m_pucAdditionalMDTData + 2, sizeof lSent);
  EXPECT_EQ(d.m_lFeedback, 0);
  EXPECT_EQ(lSent, 0);
  s.m_ReceiveImage.uwDriveWord = 0x0123;
  d.m_pSercosSlave->SetSlaveType(CL_SercosSlave::SLAVETYPE_ACTIVE);
  d.RTDataReadCycle();
  d.RTDataWriteCycle();
  std::memcpy(&lSent, s.m_pucAdditionalMDTData + 2, sizeof lSent);
  EXPECT_EQ(d.m_lFeedback, 4242);
  EXPECT_EQ(lSent, 77);
  // The values leave the drive's words alone.
  EXPECT_EQ(s.m_ReceiveImage.uwDriveWord, 0x0123);
  EXPECT_EQ(s.m_uwCtrlWord, 0xE000);
  EXPECT_STREQ(s.m_szAdditionalMDTList, "S-0-0134.0.0;S-0-0047.0.0");
  EXPECT_STREQ(s.m_szAdditionalATList, "S-0-0135.0.0;S-0-0051.0.0");
}

// Each cycle the drive also runs its slave part: the read side watches
// the connection, so a drive whose AT data stop being valid is lost after
// the allowed misses and the bus is asked to shut down; the write side
// marks the MDT data as new (bit 0, bit 1 toggling). Nothing is read
// before the master's core runs.
TEST_F(SercDrvStandInOnBus, EachCycleWatchesTheConnectionAndMarksTheMdtData) {
  CL_SercDrvStandInDevice& d = *m_pDrive;
  CL_SercosSlave& s = *d.m_pSercosSlave;
  ASSERT_EQ(g_pSercos3, m_pMaster);
  ASSERT_TRUE(m_pMaster->IsSerconInitialised());
  static int s_nShutDowns;
  s_nShutDowns = 0;
  void (*pfnOld)() = CL_SercosSlave::m_pfnErrShutDownRequest;
  CL_SercosSlave::m_pfnErrShutDownRequest = [] { ++s_nShutDowns; };
  m_pMaster->m_bCycleWriteCheckArmed = true;
  s.SetSlaveType(CL_SercosSlave::SLAVETYPE_ACTIVE);

  // Valid data: nothing counted.
  s.m_ReceiveImage.uwConnectionControl = 1;
  d.RTDataReadCycle();
  EXPECT_EQ(s.m_ulConnectionErrorCounter, 0u);
  // No valid data any more: counted each cycle up to the limit, then lost.
  s.m_ReceiveImage.uwConnectionControl = 0;
  for (unsigned i = 1; i <= g_uiRMISSTimeout; i++) {
    d.RTDataReadCycle();
    EXPECT_EQ(s.m_ulConnectionErrorCounter, i);
  }
  EXPECT_EQ(s_nShutDowns, 1);
  // Not while the master's core is down.
  g_pSercos3 = nullptr;
  d.RTDataReadCycle();
  g_pSercos3 = m_pMaster;
  EXPECT_EQ(s.m_ulConnectionErrorCounter, g_uiRMISSTimeout);
  EXPECT_EQ(s_nShutDowns, 1);

  s.m_SendImage.uwConnectionControl = 0;
  d.RTDataWriteCycle();
  EXPECT_EQ(s.m_SendImage.uwConnectionControl, 3u);
  d.RTDataWriteCycle();
  EXPECT_EQ(s.m_SendImage.uwConnectionControl, 1u);

  // A disconnected drive shows the virtual status word; a disabled one is
  // left alone.
  s.m_ReceiveImage.uwDriveWord = 0x0123;
  s.SetSlaveType(CL_SercosSlave::SLAVETYPE_VIRTUAL);
  d.RTDataReadCycle();
  EXPECT_EQ(s.m_ReceiveImage.uwDriveWord, s.GetVirtualSercosStatusWord());
  s.m_ReceiveImage.uwDriveWord = 0x0123;
  s.SetSlaveType(CL_SercosSlave::SLAVETYPE_DISABLED);
  d.RTDataReadCycle();
  d.RTDataWriteCycle();
  EXPECT_EQ(s.m_ReceiveImage.uwDriveWord, 0x0123);
  EXPECT_EQ(s.m_SendImage.uwConnectionControl, 1u);

  m_pMaster->m_bCycleWriteCheckArmed = false;
  CL_SercosSlave::m_pfnErrShutDownRequest = pfnOld;
}

TEST_F(SercDrvStandInOnBus, ControllerEnableGoesToItsLogic) {
  struct Recording : CL_AxisCtrl {
    int32_t UserSetControllerEnable() override { return ++m_nSet; }
    int m_nSet = 0;
  };
  Recording rec;
  CL_AxisCtrl* pOwn = m_pDrive->m_pAxisCtrl;
  m_pDrive->m_pAxisCtrl = &rec;
  ControllerEnableSet_struct s{};
  m_pDrive->ControllerEnableSet(&s);
  m_pDrive->m_pAxisCtrl = pOwn;
  EXPECT_EQ(rec.m_nSet, 1);
  EXPECT_EQ(s.Result, 1);
}

// Entered in the drives' type controller at its instance, the drive is
// reached by the container's addressed operations until it goes.
TEST_F(SercDrvStandInOnBus, TheDrivesContainerReachesTheDrive) {
  struct Recording : CL_AxisCtrl {
    int32_t SysSetControllerEnable() override { return ++m_nSet; }
    int m_nSet = 0;
  };
  Recording rec;
  CL_AxisCtrl* pOwn = m_pDrive->m_pAxisCtrl;
  m_pDrive->m_pAxisCtrl = &rec;
  CL_DriveSercDrvContr* pContr = nullptr;
  InTask([&] { pContr = CL_DriveSercDrvContr::Instance(); });
  ASSERT_NE(pContr, nullptr);
  EXPECT_EQ(pContr->GetSelectionMask(), 0x4u);
  EXPECT_EQ(CL_SercosDeviceStaticContr::GetSercosDeviceContrFromType(0x66), pContr);
  ASSERT_TRUE(pContr->AddDrive(m_pDrive));
  const int lDrive = 0x66010000;
  EXPECT_EQ(pContr->GetSercosDevice(lDrive), m_pDrive);
  EXPECT_EQ(pContr->SysSetControllerEnable(lDrive), 1);
  EXPECT_EQ(pContr->SysSetControllerEnable(0x66000000), 0);
  EXPECT_EQ(rec.m_nSet, 2);
  EXPECT_EQ(pContr->SercosSlaveServiceTransferTimeoutSet(lDrive, 33), 0);
  EXPECT_EQ(m_pDrive->m_pSercosSlave->ServiceTransferTimeoutGet(), 33);
  EXPECT_EQ(pContr->SysSetControllerEnable(0x66020000), -1);
  m_pDrive->m_pAxisCtrl = pOwn;
  // A drive past the container works without it; a drive that goes
  // leaves its entry empty.
  CL_SercDrvStandInDevice* pFar = nullptr;
  InTask([&] { ASSERT_TRUE(Clocked([&] { pFar = new CL_SercDrvStandInDevice(S_LogicalAddress{0x8066, 200, 0}); })); });
  EXPECT_FALSE(pContr->AddDrive(pFar));
  InTask([&] { delete pFar; });
  InTask([&] { delete m_pDrive; });
  m_pDrive = nullptr;
  EXPECT_EQ(pContr->GetSercosDevice(lDrive), nullptr);
  EXPECT_EQ(pContr->SysSetControllerEnable(lDrive), -1);
}

// The drive's diagnosis task: a class-1 bit raised by the drive becomes
// the table's code from the drive's address, and the acknowledgement
// resets the drive's class-1 diagnosis (S-0-0099 clears S-0-0011).
TEST_F(SercDrvStandInOnBus, ClassOneDiagnosisIsReportedAndResetOnTheDrive) {
  CL_SercDrvStandInDevice& d = *m_pDrive;
  ASSERT_NE(d.m_pSercosDiag, nullptr);
  int32_t l = 1;
  ASSERT_EQ(d.SchreibPar(CL_SercosDevice::PAR_WORKING_MODE, &l), 0);
  uint16_t uw = 1;
  ASSERT_EQ(d.SchreibPar(CL_SercosDevice::PAR_CONFIGURED_TOPOLOGY_ADDRESS, &uw), 0);
  Post<EVTPARAM_CmpOrimSercos3_PreparePhaseRunUp>(EVTPARAMID_CmpOrimSercos3_PreparePhaseRunUp);
  Post<EVTPARAM_CmpOrimSercos3_ConnectSlaves>(EVTPARAMID_CmpOrimSercos3_ConnectSlaves);
  ASSERT_EQ(d.m_pSercosSlave->m_lSlaveType, CL_SercosSlave::SLAVETYPE_ACTIVE);
  Messages();
  m_pMaster->m_lPhase = 4;
  m_pMaster->m_bPhase4Reached = true;
  sim(0).setIdnValue(Sim::S(11), 0x1);
  d.m_pSercosSlave->m_ReceiveImage.uwDriveWord = 0x2000;
  d.RTDataReadCycle();
  bool bSeen = false;
  for (int i = 0; i < 100 && !bSeen; i++) {
    InTask([&] { Clocked([&] { taskDelay(10); }, 20); });
    S_DiagMessage m{};
    while (msgQReceive(g_pDiag->GetMsgQueue(), reinterpret_cast<char*>(&m), sizeof m, NO_WAIT) ==
           static_cast<ssize_t>(sizeof m))
      if (m.lCode == 124 && m.stSource.ulModuleType == 0x8066) bSeen = true;
  }
  EXPECT_TRUE(bSeen);
  d.m_pSercosSlave->m_ReceiveImage.uwDriveWord = 0;
  InTask([&] { d.m_pSercosDiag->ResetDiag(); });
  InTask([&] { EXPECT_TRUE(Clocked([&] { d.m_pSercosDiag->ResetDiagEnd(); })); });
  EXPECT_EQ(sim(0).idnValue(Sim::S(11)), 0);
  m_pMaster->m_bPhase4Reached = false;
  m_pMaster->m_lPhase = 2;
}

}  // namespace
