// The generic axis the drive component makes for a connector, on a slave
// of the simulated bus, driven by the master's phase events as the
// component hands them on: counted in the run-up, connected to its slave,
// given its IP settings in phase 2, released again; its position command
// and feedback move through the drive's images each cycle.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "AxisCtrl.h"
#include "AxisSercDrv.h"
#include "DriveSercDrv.h"
#include "DriveSercDrvContr.h"
#include "Sercos3SlaveFixture.h"
#include "SercosDeviceStaticContr.h"
#include "SercosDiag.h"
#include "SercosSlave.h"
// Last: the runtime's result macros.
#include "CmpOrimDriveSercDrv.h"
#include "CmpOrimSercos3.h"

namespace {

using Sim = SimSercos3Slave;

// The controller-enable logic of an axis, counting the user's and the
// system's enables; each answers its count.
struct EnableCounter : CL_AxisCtrl {
  int32_t UserSetControllerEnable() override { return ++m_nUser; }
  int32_t SysSetControllerEnable() override { return ++m_nSys; }
  int m_nUser = 0;
  int m_nSys = 0;
};

class SercDrvAxisOnBus : public S3SlaveBus {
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
    InTask([&] { ASSERT_TRUE(Clocked([&] { m_pAxis = new CL_AxisSercDrv(S_LogicalAddress{0x8066, 0, 0}, nullptr); })); });
    ASSERT_NE(m_pAxis, nullptr);
    ASSERT_TRUE(Addr32From(static_cast<CL_Kel7ObjMitPar*>(m_pAxis), &m_info.hSpecific));
  }
  void TearDown() override {
    InTask([&] { delete m_pAxis; });
    S3SlaveBus::TearDown();
  }
  CL_DriveSercDrv& Drive() { return *static_cast<CL_DriveSercDrv*>(m_pAxis->m_pDriveOrim); }
  // Posts one event to the axis's component instance as the event
  // manager does, with a record on the firmware heap.
  template <class R>
  std::unique_ptr<R> Post(RTS_UI16 usKind, R rec = R{}, RTS_UI32 ulProvider = CLASSID_CCmpOrimSercos3) {
    auto p = std::make_unique<R>(rec);
    EventParam ep{};
    ep.ulEvent = EVT_CmpOrimSercos3_Phase;
    ep.ulProvider = ulProvider;
    ep.usParamKind = usKind;
    ep.usParamVersion = EVTPARAMVERSION_CmpOrimSercos3;
    EXPECT_TRUE(ep.pParamData.set(p.get()));
    InTask([&] {
      EXPECT_TRUE(Clocked([&] {
        CmpOrimSercosRowEvent(&ep, &m_info, CmpOrimDriveSercDrvRow::kCounters, CmpOrimDriveSercDrvRow::kDebugModule,
                              CmpOrimDriveSercDrvRow::kDebugSubmodule);
      }));
    });
    return p;
  }
  // The axis configured as a real drive at topology address 1, through
  // its parameters, and connected to its slave.
  void Connected() {
    int32_t l = 1;
    ASSERT_EQ(m_pAxis->SchreibPar(CL_SercosDevice::PAR_WORKING_MODE, &l), 0);
    uint16_t uw = 1;
    ASSERT_EQ(m_pAxis->SchreibPar(CL_SercosDevice::PAR_CONFIGURED_TOPOLOGY_ADDRESS, &uw), 0);
    auto prep = Post<EVTPARAM_CmpOrimSercos3_PreparePhaseRunUp>(EVTPARAMID_CmpOrimSercos3_PreparePhaseRunUp);
    EXPECT_EQ(prep->ulCount, 1u);
    EXPECT_EQ(prep->ulConfiguredReal, 1u);
    EXPECT_EQ(prep->ulIdentModeTopologyAddress, 1u);
    auto con = Post<EVTPARAM_CmpOrimSercos3_ConnectSlaves>(EVTPARAMID_CmpOrimSercos3_ConnectSlaves);
    EXPECT_EQ(con->ulSlavesConnected, 1u);
    ASSERT_EQ(m_pAxis->m_pSercos3Slave, slave(1));
    EXPECT_EQ(m_pAxis->m_lWorkingState, 1);
    ASSERT_EQ(Drive().m_lSlaveType, CL_SercosSlave::SLAVETYPE_ACTIVE);
  }
  // The drive with its unit factors computed, as after phase 3: its
  // position words then move.
  void UnitsComputed() { Drive().m_ParType = E_PAR_TYPE_DRIVE_DATA_WRITTEN; }
  // The position command on the wire (behind the drive's control word)
  // and the feedback the drive sent (behind its status word).
  int32_t SentCommand() { return Words(Drive().m_SendImage.aucData, Drive().m_uwPosCommandValOffset); }
  void SetFeedback(int32_t l) {
    std::memcpy(Drive().m_ReceiveImage.aucData + 2u * Drive().m_uwPosFeedbackValOffset, &l, sizeof l);
  }
  static int32_t Words(const uint8_t* puc, uint16_t uwOffset) {
    int32_t l;
    std::memcpy(&l, puc + 2u * uwOffset, sizeof l);
    return l;
  }
  // The axis's reference at a position of that many increments.
  void Reference(int32_t lIncr) {
    CL_DriveSercDrv& d = Drive();
    d.SetMasterRefPos(lIncr * d.m_dUnitsPerIncrDirection - d.m_dRefOffset);
  }

  IoDrvInfo m_info{};
  CL_AxisSercDrv* m_pAxis = nullptr;
};

TEST_F(SercDrvAxisOnBus, RunUpThroughThePhaseEvents) {
  CL_AxisSercDrv& a = *m_pAxis;
  EXPECT_EQ(Drive().E_DeviceType, CL_SercosSlave::DEVICE_SERCOS_DRIVE);
  EXPECT_NE(a.m_pAxisCtrl, nullptr);
  Connected();

  auto p2 = Post<EVTPARAM_CmpOrimSercos3_TasksPhase2>(EVTPARAMID_CmpOrimSercos3_TasksPhase2);
  EXPECT_EQ(p2->ulCount, 1u);
  EXPECT_EQ(p2->ulErrors, 0u);
  // The slave reports no firmware version, which an axis takes for one
  // below 1320201: the address goes with its lowest byte first.
  EXPECT_EQ(sim(0).idnData(Sim::S(1020)), (std::vector<uint8_t>{2, 0, 20, 172}));
  auto p0 = Post<EVTPARAM_CmpOrimSercos3_TasksBeforePhase0>(EVTPARAMID_CmpOrimSercos3_TasksBeforePhase0);
  EXPECT_EQ(p0->ulCount, 1u);

  // Another provider's event or an unknown step changes nothing.
  Post<EVTPARAM_CmpOrimSercos3_DisconnectSlaves>(EVTPARAMID_CmpOrimSercos3_DisconnectSlaves, {}, 0x2000);
  Post<EVTPARAM_CmpOrimSercos3_DisconnectSlaves>(0x7F);
  EXPECT_EQ(a.m_pSercos3Slave, slave(1));

  auto dis = Post<EVTPARAM_CmpOrimSercos3_DisconnectSlaves>(EVTPARAMID_CmpOrimSercos3_DisconnectSlaves);
  EXPECT_EQ(dis->ulSlavesDisconnected, 1u);
  EXPECT_EQ(slave(1)->m_pDevice, nullptr);
  EXPECT_EQ(a.m_pSercos3Slave, nullptr);
  EXPECT_EQ(Drive().m_lSlaveType, CL_SercosSlave::SLAVETYPE_VIRTUAL);
}

// The reference goes out as the position command each cycle and the
// drive's feedback comes back as the position; a drive off the bus follows
// its command. Nothing goes out before the unit factors are computed.
TEST_F(SercDrvAxisOnBus, CommandAndFeedbackMoveEachCycle) {
  CL_AxisSercDrv& a = *m_pAxis;
  CL_DriveSercDrv& d = Drive();
  d.SetSlaveType(CL_SercosSlave::SLAVETYPE_ACTIVE);
  Reference(5);
  SetFeedback(4242);
  a.RTDataReadCycle();
  a.RTDataWriteCycle();
  EXPECT_EQ(SentCommand(), 0);
  EXPECT_EQ(d.m_lPosition[0], 0);

  UnitsComputed();
  d.m_uwCtrlWord = 0xE000;
  d.m_ReceiveImage.uwDriveWord = 0x0123;
  // The command within the drive's modulo range (M = 524288 by default).
  const struct {
    int32_t lRef, lWire;
  } aCases[] = {{77, 77}, {78, 78}, {-3, 524285}, {524288 + 5, 5}};
  for (const auto& c : aCases) {
    Reference(c.lRef);
    a.RTDataReadCycle();
    a.RTDataWriteCycle();
    EXPECT_EQ(SentCommand(), c.lWire) << c.lRef;
    EXPECT_EQ(d.m_lPosition[0], 4242);
  }
  // The values leave the drive's words alone.
  EXPECT_EQ(d.m_ReceiveImage.uwDriveWord, 0x0123);
  EXPECT_EQ(d.m_uwCtrlWord, 0xE000);

  // Off the bus: the command still goes into the image, and the drive's
  // feedback follows it.
  d.SetSlaveType(CL_SercosSlave::SLAVETYPE_VIRTUAL);
  Reference(900);
  a.RTDataWriteCycle();
  a.RTDataReadCycle();
  EXPECT_EQ(SentCommand(), 900);
  EXPECT_EQ(d.m_lPosition[0], 900);
}

// Each cycle the axis also runs its drive's slave part: the read side
// watches the connection, so a drive whose AT data stop being valid is
// lost after the allowed misses and the bus is asked to shut down; the
// write side marks the MDT data as new (bit 0, bit 1 toggling). Nothing
// is read before the master's core runs.
TEST_F(SercDrvAxisOnBus, EachCycleWatchesTheConnectionAndMarksTheMdtData) {
  CL_AxisSercDrv& a = *m_pAxis;
  CL_DriveSercDrv& s = Drive();
  ASSERT_EQ(g_pSercos3, m_pMaster);
  ASSERT_TRUE(m_pMaster->IsSerconInitialised());
  UnitsComputed();
  static int s_nShutDowns;
  s_nShutDowns = 0;
  void (*pfnOld)() = CL_SercosSlave::m_pfnErrShutDownRequest;
  CL_SercosSlave::m_pfnErrShutDownRequest = [] { ++s_nShutDowns; };
  m_pMaster->m_bCycleWriteCheckArmed = true;
  s.SetSlaveType(CL_SercosSlave::SLAVETYPE_ACTIVE);

  // Valid data: nothing counted.
  s.m_ReceiveImage.uwConnectionControl = 1;
  a.RTDataReadCycle();
  EXPECT_EQ(s.m_ulConnectionErrorCounter, 0u);
  // No valid data any more: counted each cycle up to the limit, then lost.
  s.m_ReceiveImage.uwConnectionControl = 0;
  for (unsigned i = 1; i <= g_uiRMISSTimeout; i++) {
    a.RTDataReadCycle();
    EXPECT_EQ(s.m_ulConnectionErrorCounter, i);
  }
  EXPECT_EQ(s_nShutDowns, 1);
  // Not while the master's core is down.
  g_pSercos3 = nullptr;
  a.RTDataReadCycle();
  g_pSercos3 = m_pMaster;
  EXPECT_EQ(s.m_ulConnectionErrorCounter, g_uiRMISSTimeout);
  EXPECT_EQ(s_nShutDowns, 1);

  s.m_SendImage.uwConnectionControl = 0;
  a.RTDataWriteCycle();
  EXPECT_EQ(s.m_SendImage.uwConnectionControl, 3u);
  a.RTDataWriteCycle();
  EXPECT_EQ(s.m_SendImage.uwConnectionControl, 1u);

  // A disconnected drive shows the virtual status word; the generic drive
  // has no test of its own for a disabled slave: it runs as one off the
  // bus, in both directions.
  for (int32_t lType : {CL_SercosSlave::SLAVETYPE_VIRTUAL, CL_SercosSlave::SLAVETYPE_DISABLED}) {
    s.m_ReceiveImage.uwDriveWord = 0x0123;
    s.SetSlaveType(lType);
    a.RTDataReadCycle();
    EXPECT_EQ(s.m_ReceiveImage.uwDriveWord, s.GetVirtualSercosStatusWord()) << lType;
    EXPECT_NE(s.m_ReceiveImage.uwDriveWord, 0x0123) << lType;
  }
  a.RTDataWriteCycle();
  EXPECT_EQ(s.m_SendImage.uwConnectionControl, 3u);

  m_pMaster->m_bCycleWriteCheckArmed = false;
  CL_SercosSlave::m_pfnErrShutDownRequest = pfnOld;
}

TEST_F(SercDrvAxisOnBus, ControllerEnableGoesToItsLogic) {
  EnableCounter rec;
  CL_AxisCtrl* pOwn = m_pAxis->m_pAxisCtrl;
  m_pAxis->m_pAxisCtrl = &rec;
  ControllerEnableSet_struct s{};
  m_pAxis->ControllerEnableSet(&s);
  m_pAxis->m_pAxisCtrl = pOwn;
  EXPECT_EQ(rec.m_nUser, 1);
  EXPECT_EQ(rec.m_nSys, 0);
  EXPECT_EQ(s.Result, 1);
}

// Entered in the drives' type controller at its instance, the axis is
// reached by the container's addressed operations until it goes.
TEST_F(SercDrvAxisOnBus, TheDrivesContainerReachesTheAxis) {
  EnableCounter rec;
  CL_AxisCtrl* pOwn = m_pAxis->m_pAxisCtrl;
  m_pAxis->m_pAxisCtrl = &rec;
  CL_DriveSercDrvContr* pContr = nullptr;
  InTask([&] { pContr = CL_DriveSercDrvContr::Instance(); });
  ASSERT_NE(pContr, nullptr);
  EXPECT_EQ(pContr->GetSelectionMask(), 0x4u);
  EXPECT_EQ(CL_SercosDeviceStaticContr::GetSercosDeviceContrFromType(0x66), pContr);
  ASSERT_TRUE(pContr->AddDrive(m_pAxis));
  const int lDrive = 0x66010000;
  EXPECT_EQ(pContr->GetSercosDevice(lDrive), m_pAxis);
  EXPECT_EQ(pContr->SysSetControllerEnable(lDrive), 1);
  EXPECT_EQ(pContr->SysSetControllerEnable(0x66000000), 0);
  EXPECT_EQ(rec.m_nSys, 2);
  EXPECT_EQ(pContr->SercosSlaveServiceTransferTimeoutSet(lDrive, 33), 0);
  EXPECT_EQ(Drive().ServiceTransferTimeoutGet(), 33);
  EXPECT_EQ(pContr->SysSetControllerEnable(0x66020000), -1);
  m_pAxis->m_pAxisCtrl = pOwn;
  // An axis past the container works without it; an axis that goes
  // leaves its entry empty.
  CL_AxisSercDrv* pFar = nullptr;
  InTask([&] { ASSERT_TRUE(Clocked([&] { pFar = new CL_AxisSercDrv(S_LogicalAddress{0x8066, 200, 0}, nullptr); })); });
  EXPECT_FALSE(pContr->AddDrive(pFar));
  InTask([&] { delete pFar; });
  InTask([&] { delete m_pAxis; });
  m_pAxis = nullptr;
  EXPECT_EQ(pContr->GetSercosDevice(lDrive), nullptr);
  EXPECT_EQ(pContr->SysSetControllerEnable(lDrive), -1);
}

// The axis's diagnosis task: a class-1 bit raised by the drive becomes
// a message from the axis's address, and the acknowledgement resets the
// drive's class-1 diagnosis (S-0-0099 clears S-0-0011).
TEST_F(SercDrvAxisOnBus, ClassOneDiagnosisIsReportedAndResetOnTheDrive) {
  CL_AxisSercDrv& a = *m_pAxis;
  ASSERT_NE(a.m_pSercosDiag, nullptr);
  Connected();
  Messages();
  m_pMaster->m_lPhase = 4;
  m_pMaster->m_bPhase4Reached = true;
  sim(0).setIdnValue(Sim::S(11), 0x1);
  Drive().m_ReceiveImage.uwDriveWord = 0x2000;
  a.Cycle();
  bool bSeen = false;
  for (int i = 0; i < 100 && !bSeen; i++) {
    InTask([&] { Clocked([&] { taskDelay(10); }, 20); });
    S_DiagMessage m{};
    while (msgQReceive(g_pDiag->GetMsgQueue(), reinterpret_cast<char*>(&m), sizeof m, NO_WAIT) ==
           static_cast<ssize_t>(sizeof m))
      if (m.lCode == 124 && m.stSource.ulModuleType == 0x8066) bSeen = true;
  }
  EXPECT_TRUE(bSeen);
  Drive().m_ReceiveImage.uwDriveWord = 0;
  InTask([&] { a.m_pSercosDiag->ResetDiag(); });
  InTask([&] { EXPECT_TRUE(Clocked([&] { a.m_pSercosDiag->ResetDiagEnd(); })); });
  EXPECT_EQ(sim(0).idnValue(Sim::S(11)), 0);
  m_pMaster->m_bPhase4Reached = false;
  m_pMaster->m_lPhase = 2;
}

}  // namespace
