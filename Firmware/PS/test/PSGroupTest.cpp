// The drive group of a power supply: the registration of its drives from
// the I/O configuration, the group's state machine over the supply's
// status word, the readiness bits passed between supply and drives, the
// address check of phase 1 and the final position check, of a supply and
// of the container.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "AxisVariantChecks.h"
#include "Diag.h"
#include "DiagMessage.h"
#include "DiagQueueTexts.h"
#include "GlobalDebug.h"
#include "PSContr.h"
#include "PSTestObjects.h"
#include "msgQLib.h"
// Last: the runtime's result macros.
#include "CmpOrimTestDoubles.h"

using psgroup::GroupDrive;
using pstest::TestPS;

namespace {

template <class F>
void InTask(F f) {
  host::runInTaskFn(f);
}

// A supply with two drives of its group on the same DC bus.
class Group : public ::testing::Test {
 protected:
  void SetUp() override {
    InTask([&] {
      m_pPS = std::make_unique<TestPS>(pstest::kLogAdr, true);
      m_pPS->InitAfterNewObject();
    });
    m_pPS->SetSlaveType(CL_SercosSlave::SLAVETYPE_ACTIVE);
    m_pPS->RegisterDrive(&a.Drive());
    m_pPS->RegisterDrive(&b.Drive());
  }
  void TearDown() override {
    InTask([&] { m_pPS.reset(); });
  }
  void Status(uint16_t uw) { m_pPS->m_ReceiveImage.uwDriveWord = uw; }
  void Step(uint16_t uwStatus) {
    Status(uwStatus);
    InTask([&] { m_pPS->StateMachine(); });
  }

  GroupDrive a{0};
  GroupDrive b{1};
  std::unique_ptr<TestPS> m_pPS;
};

}  // namespace

// --- the group state machine ---------------------------------------------------

TEST_F(Group, StatusWordsStepTheGroupThroughItsStates) {
  // Bits other than 8..10 of MDT_3 belong to the drive and stay.
  constexpr uint16_t kOwn = 0x80A5;
  struct Case {
    int32_t lFrom;
    uint16_t uwStatus;
    bool bReadyA, bReadyB;
    int32_t lSlaveTypeB;
    bool bTypesValid;
    uint16_t uwMdt3Before;
    int32_t lTo;
    bool bGroupReady;
    uint16_t uwMdt3After;
  } const aCases[] = {
      {0, 0xC000, true, true, 1, true, kOwn | 0x0100, 1, false, kOwn | 0x0100},
      {1, 0x8000, true, true, 1, true, kOwn | 0x0700, 2, false, kOwn},
      {1, 0x4000, true, true, 1, true, kOwn | 0x0100, 1, false, kOwn},
      {2, 0xC000, false, false, 1, true, kOwn | 0x0600, 3, false, kOwn | 0x0100},
      {2, 0xC000, true, true, 1, false, kOwn, 2, false, kOwn},
      {2, 0x8000, true, true, 1, true, kOwn, 2, false, kOwn},
      {2, 0x4000, true, true, 1, true, kOwn | 0x0100, 1, false, kOwn},
      {3, 0xC000, true, true, 1, true, kOwn | 0x0100, 4, true, kOwn | 0x0100},
      {3, 0xC000, true, false, 1, true, kOwn | 0x0100, 3, false, kOwn | 0x0100},
      {3, 0xC000, true, false, 8, true, kOwn | 0x0100, 4, true, kOwn | 0x0100},
      {3, 0x0000, true, true, 1, true, kOwn | 0x0100, 1, false, kOwn},
      {3, 0x8000, true, true, 1, true, kOwn | 0x0100, 2, false, kOwn},
      {4, 0xC000, true, true, 1, true, kOwn | 0x0100, 4, true, kOwn | 0x0100},
      {4, 0xC000, true, false, 1, true, kOwn | 0x0100, 3, false, kOwn | 0x0100},
      {4, 0x4000, true, true, 1, true, kOwn | 0x0100, 2, false, kOwn},
      {4, 0x0000, true, true, 1, true, kOwn | 0x0100, 1, false, kOwn},
      {7, 0xC000, true, true, 1, true, kOwn | 0x0100, 7, true, kOwn | 0x0100},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(testing::Message() << "from " << c.lFrom << " status 0x" << std::hex << c.uwStatus);
    m_pPS->m_eGroupState = static_cast<CL_PS::GROUPSTATE_States>(c.lFrom);
    m_pPS->m_bGroupReady = c.lFrom >= 4;
    m_pPS->m_bDeviceTypesValid = c.bTypesValid;
    a.Ready(c.bReadyA);
    b.Ready(c.bReadyB);
    b->SetSlaveType(c.lSlaveTypeB);
    a.SetMdt3(c.uwMdt3Before);
    b.SetMdt3(c.uwMdt3Before);
    Step(c.uwStatus);
    EXPECT_EQ(m_pPS->m_eGroupState, c.lTo);
    EXPECT_EQ(m_pPS->m_bGroupReady, c.bGroupReady);
    EXPECT_EQ(a.Mdt3(), c.uwMdt3After);
    EXPECT_EQ(b.Mdt3(), c.uwMdt3After);
  }
}

// The parameters show the group's state and readiness; every change of
// state is traced.
TEST_F(Group, TheRunUpToReadyInOrderAndTheParametersShowIt) {
  m_pPS->m_bDeviceTypesValid = true;
  a.Ready(true);
  b.Ready(true);
  std::vector<int32_t> vStates;
  std::string sTrace;
  {
    axistest::DebugCapture cap;
    CL_GlobalDebug::SetModuleLevel(CL_PS::kDebugModule, CL_PS::kDebugPS, 5);
    for (uint16_t uw : {0x0000, 0x4000, 0x8000, 0xC000, 0xC000, 0xC000}) {
      Step(uw);
      vStates.push_back(m_pPS->m_eGroupState);
    }
    sTrace = cap.Lines();
    CL_GlobalDebug::SetModuleLevel(CL_PS::kDebugModule, CL_PS::kDebugPS, 0);
  }
  EXPECT_EQ(vStates, (std::vector<int32_t>{1, 1, 2, 3, 4, 4}));
  EXPECT_EQ(sTrace,
            "ENTRY SetNextState change state from 0 to 1\n"
            "ENTRY SetNextState change state from 1 to 2\n"
            "ENTRY SetNextState change state from 2 to 3\n"
            "ENTRY SetNextState change state from 3 to 4\n");
  int32_t lState = -1;
  uint8_t ucReady = 0;
  m_pPS->LesePar(CL_PS::kParType | 0x0F, &lState);
  m_pPS->LesePar(CL_PS::kParType | 0x20, &ucReady);
  EXPECT_EQ(lState, 4);
  EXPECT_EQ(ucReady, 1);
}

TEST(PSGroupEmpty, AnEmptyGroupGoesUpToThreeAndStaysThere) {
  std::unique_ptr<TestPS> pPS;
  InTask([&] { pPS = std::make_unique<TestPS>(pstest::kLogAdr, true); });
  pPS->SetSlaveType(CL_SercosSlave::SLAVETYPE_ACTIVE);
  pPS->m_bDeviceTypesValid = true;
  std::vector<int32_t> vStates;
  for (int i = 0; i < 6; ++i) {
    pPS->m_ReceiveImage.uwDriveWord = 0xC001;
    InTask([&] { pPS->StateMachine(); });
    vStates.push_back(pPS->m_eGroupState);
    EXPECT_FALSE(pPS->m_bGroupReady);
  }
  EXPECT_EQ(vStates, (std::vector<int32_t>{1, 2, 3, 3, 3, 3}));
  EXPECT_FALSE(pPS->CheckDrivesDeviceReady());
  EXPECT_EQ(pPS->SercosChangeToPhase3FinalCheck(), 0);
  InTask([&] { pPS.reset(); });
}

// --- readiness bits ------------------------------------------------------------

// A connected drive's request bit sets the supply's control bit 0; it goes
// when no connected drive asks any more.
TEST_F(Group, AConnectedDrivesRequestSetsTheSuppliesControlBit) {
  struct Case {
    uint16_t uwAt2A, uwAt2B;
    int32_t lSlaveTypeA;
    bool bRequest;
  } const aCases[] = {
      {0x0000, 0x0001, 1, true},  {0x0000, 0x0000, 1, false}, {0x0001, 0x0000, 1, true},
      {0x0001, 0x0000, 4, false}, {0x00FE, 0x0000, 1, false}, {0x0001, 0x0001, 4, true},
  };
  m_pPS->m_uwCtrlWord = 0x8000;
  for (const Case& c : aCases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.uwAt2A << " " << c.uwAt2B << " type " << c.lSlaveTypeA);
    a.SetAt2(c.uwAt2A);
    b.SetAt2(c.uwAt2B);
    a->SetSlaveType(c.lSlaveTypeA);
    InTask([&] { m_pPS->CheckAndSetDrivesReady(); });
    EXPECT_EQ(m_pPS->m_uwCtrlWord, c.bRequest ? 0x8001 : 0x8000);
  }
}

// While the DC bus is up every drive gets its drive enable, not while its
// torque lock is on; while it is down none keeps it.
TEST_F(Group, TheDriveEnableFollowsTheDcBus) {
  a->m_uwCtrlWord = 0x8000;
  b->m_uwCtrlWord = 0x8000;
  Status(0xC001);
  a->m_bNoDriveEnableBit = true;
  InTask([&] { m_pPS->CheckAndSetDrivesReady(); });
  EXPECT_EQ(a.Ctrl(), 0x8000);
  EXPECT_EQ(b.Ctrl(), 0xC000);
  a->m_bNoDriveEnableBit = false;
  InTask([&] { m_pPS->CheckAndSetDrivesReady(); });
  EXPECT_EQ(a.Ctrl(), 0xC000);
  Status(0xC000);
  InTask([&] { m_pPS->CheckAndSetDrivesReady(); });
  EXPECT_EQ(a.Ctrl(), 0x8000);
  EXPECT_EQ(b.Ctrl(), 0x8000);
}

// In the ready group the drives lose their drive enable in the very cycle
// the DC bus drops, and get it back with it.
TEST_F(Group, InTheReadyGroupTheDriveEnableGoesWithTheDcBus) {
  m_pPS->m_bDeviceTypesValid = true;
  a.Ready(true);
  b.Ready(true);
  m_pPS->m_eGroupState = CL_PS::GROUPSTATE_READY;
  m_pPS->m_bGroupReady = true;
  Step(0xC001);
  EXPECT_EQ(a.Ctrl() & 0x4000, 0x4000);
  EXPECT_EQ(b.Ctrl() & 0x4000, 0x4000);
  Step(0xC000);
  EXPECT_EQ(m_pPS->m_eGroupState, CL_PS::GROUPSTATE_READY);
  EXPECT_EQ(a.Ctrl() & 0x4000, 0);
  EXPECT_EQ(b.Ctrl() & 0x4000, 0);
  Step(0xC001);
  EXPECT_EQ(a.Ctrl() & 0x4000, 0x4000);
  EXPECT_EQ(b.Ctrl() & 0x4000, 0x4000);
}

// --- final check ----------------------------------------------------------------

namespace {

struct Queued {
  int32_t lCode;
  uint32_t ulSourceType;
  uint32_t ulSourceInstance;
  std::string sText;
};

std::vector<Queued> TakeQueued() {
  std::vector<Queued> v;
  S_DiagMessage st{};
  while (g_pDiag != nullptr && msgQReceive(g_pDiag->GetMsgQueue(), reinterpret_cast<char*>(&st), sizeof st,
                                           NO_WAIT) == static_cast<ssize_t>(sizeof st))
    v.push_back({st.lCode, st.stSource.ulModuleType, st.stSource.ulInstance,
                 std::string(st.acText, strnlen(st.acText, sizeof st.acText))});
  return v;
}

}  // namespace

TEST_F(Group, TheFinalCheckWantsTheConnectedDrivesNextToTheSupply) {
  InTask([] { CL_Diag::Create(); });
  std::strcpy(m_pPS->m_szName, "PS1");
  m_pPS->m_uwPhysicalPosition = 5;
  struct Case {
    const char* pcName;
    bool bAfter;
    uint16_t uwA, uwB;
    int32_t lSlaveTypeB;
    int32_t lTestSwitch3;
    int32_t lSupplyType;
    int32_t lResult;
    bool bMessageA, bMessageB;
  } const aCases[] = {
      {"after, next", true, 6, 7, 1, 0, 1, 0, false, false},
      {"after, swapped", true, 7, 6, 1, 0, 1, 0, false, false},
      {"after, a gap", true, 6, 8, 1, 0, 1, -601, false, true},
      {"after, both off", true, 4, 9, 1, 0, 1, -601, true, true},
      {"before, next", false, 3, 4, 1, 0, 1, 0, false, false},
      {"before, at the supply", false, 4, 5, 1, 0, 1, -601, false, true},
      {"a disconnected drive is not counted", true, 6, 9, 4, 0, 1, 0, false, false},
      {"a disconnected drive narrows the range", true, 7, 6, 4, 0, 1, -601, true, false},
      {"test switch", true, 1, 9, 1, 1, 1, 0, false, false},
      {"supply not connected", true, 1, 9, 1, 0, 4, 0, false, false},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.pcName);
    // A report of bit 15 is made once per controller until it is reset.
    a->m_pErrorController->Reset();
    b->m_pErrorController->Reset();
    m_pPS->m_bDrivesAfterSupply = c.bAfter;
    m_pPS->m_lTestSwitch3 = c.lTestSwitch3;
    m_pPS->SetSlaveType(c.lSupplyType);
    a->m_uwPhysicalPosition = c.uwA;
    b->m_uwPhysicalPosition = c.uwB;
    b->SetSlaveType(c.lSlaveTypeB);
    int32_t l = 1;
    InTask([&] { l = m_pPS->SercosChangeToPhase3FinalCheck(); });
    EXPECT_EQ(l, c.lResult);
    std::vector<uint32_t> vFrom;
    for (const Queued& q : TakeQueued()) {
      EXPECT_NE(q.sText.find("PS1"), std::string::npos) << q.sText;
      vFrom.push_back(q.ulSourceInstance);
    }
    std::vector<uint32_t> vExpected;
    if (c.bMessageA) vExpected.push_back(CL_Kel7Identifizierbar::LogAdrToStLogicalAddress(a->m_lLogAdr).ulInstance);
    if (c.bMessageB) vExpected.push_back(CL_Kel7Identifizierbar::LogAdrToStLogicalAddress(b->m_lLogAdr).ulInstance);
    EXPECT_EQ(vFrom, vExpected);
  }
  // A drive off its place is reported, never dropped.
  EXPECT_EQ(m_pPS->m_DriveList.GetCount(), 2u);
  InTask([] { delete g_pDiag; });
}

// The container: every slot up to the highest occupied one holds a supply
// that passed, or the result is the last failure; an empty slot is -600.
TEST_F(Group, TheContainersFinalCheckCoversEverySlot) {
  m_pPS->m_bDrivesAfterSupply = true;
  m_pPS->m_uwPhysicalPosition = 5;
  a->m_uwPhysicalPosition = 6;
  b->m_uwPhysicalPosition = 7;
  InTask([&] {
    TestPS other(static_cast<int32_t>(0x87020000u), true);
    CL_PSContr contr(4);
    EXPECT_EQ(contr.SercosChangeToPhase3FinalCheck(), 0);
    ASSERT_EQ(contr.AddObjekt(m_pPS.get(), 0x87010000u), 0);
    ASSERT_EQ(contr.AddObjekt(&other, 0x87020000u), 1);
    EXPECT_EQ(contr.SercosChangeToPhase3FinalCheck(), 0);
    b->m_uwPhysicalPosition = 9;
    EXPECT_EQ(contr.SercosChangeToPhase3FinalCheck(), -601);
    contr.ResetTab();
    // Slot 0 never filled: the supply behind it passes, the slot does not.
    b->m_uwPhysicalPosition = 7;
    CL_PSContr gap(4);
    ASSERT_EQ(gap.AddObjekt(&other, 0x87020000u), 1);
    EXPECT_EQ(gap.SercosChangeToPhase3FinalCheck(), -600);
    gap.ResetTab();
  });
}

// --- registration ---------------------------------------------------------------

namespace {

// The I/O configuration as the device layer sees it: connectors bound to
// their objects, names from the extended configuration.
class Registration : public ::testing::Test {
 protected:
  void SetUp() override {
    InTask([&] { m_pDrv = new orimtest::DrvDouble(); });
    m_pDrv->m_pIoMgr = &m_ioMgr;
    m_pDrv->m_pConfig = &m_cfg;
  }
  void TearDown() override {
    InTask([&] { delete m_pDrv; });
    for (orimtest::ConnectorDrv* p : m_vBound) delete p;
  }
  // A device connector of the object's type and instance, bound to it;
  // the object's address is its connector's, as the device layer sets it.
  IoConfigConnector* Connector(CL_Kel7ObjMitPar* pObj, uint16_t usType, int lInstance, const char* pcName = nullptr) {
    const int i = m_cfg.Add(usType, -1, lInstance);
    pObj->m_pstLogicalAddress = &m_cfg.Addr(i);
    auto* pBinding = new orimtest::ConnectorDrv();
    m_vBound.push_back(pBinding);
    EXPECT_TRUE(Addr32From(pObj, &pBinding->m_info.hSpecific));
    EXPECT_TRUE(Addr32From(static_cast<IBase*>(static_cast<ICmpIoDrv*>(pBinding)), &m_cfg.C(i)->hIoDrv));
    if (pcName != nullptr) {
      IoExtendedConfiguration e{};
      std::snprintf(e.szName, sizeof e.szName, "%s", pcName);
      e.pConnector.set(m_cfg.C(i));
      m_pDrv->m_vExt.push_back(e);
    }
    return m_cfg.C(i);
  }
  std::unique_ptr<TestPS> Supply(int lInstance, const char* pcName) {
    std::unique_ptr<TestPS> p;
    InTask([&] { p = std::make_unique<TestPS>(static_cast<int32_t>(0x87000000u | (lInstance + 1) << 16)); });
    p->m_pConnector = Connector(p.get(), 0x8087, lInstance, pcName);
    return p;
  }
  static std::vector<CL_DriveIntegrated*> Group(const CL_PS& ps) {
    std::vector<CL_DriveIntegrated*> v;
    for (uint32_t i = 0; i < ps.m_DriveList.GetCount(); ++i) v.push_back(ps.m_DriveList[i]);
    return v;
  }

  orimtest::IoMgrDouble m_ioMgr;
  orimtest::Config m_cfg;
  orimtest::DrvDouble* m_pDrv = nullptr;
  std::vector<orimtest::ConnectorDrv*> m_vBound;
};

}  // namespace

// Drives named for a supply go to that supply, unnamed ones to the first
// supply of the type; the servo drives' axes first, then the motors'. An
// axis without an integrated drive is passed over, a supply without name
// takes none, and the drive shows its supply's name.
TEST_F(Registration, EachSupplyTakesTheDrivesConfiguredForIt) {
  // The connectors hold 32-bit addresses: the objects live on the heap.
  auto pMotor = std::make_unique<GroupDrive>(1, 0x8097, "PS1");
  auto pD0 = std::make_unique<GroupDrive>(0, 0x8084, "PS1");
  auto pD1 = std::make_unique<GroupDrive>(1, 0x8084, "");
  auto pOrphan = std::make_unique<GroupDrive>(3, 0x8084, "PS3");
  auto pD2 = std::make_unique<GroupDrive>(0, 0x8097, "PS2");
  auto pBare = std::make_unique<psgroup::BareAxis>(S_LogicalAddress{0x8084, 2, 0});
  GroupDrive& motor = *pMotor;
  GroupDrive& d0 = *pD0;
  GroupDrive& d1 = *pD1;
  GroupDrive& orphan = *pOrphan;
  GroupDrive& d2 = *pD2;
  // The motors' axes come first in the configuration, in their instances'
  // order, as the device layer numbers them.
  Connector(&d2.Axis(), 0x8097, 0);
  Connector(&motor.Axis(), 0x8097, 1);
  Connector(&d0.Axis(), 0x8084, 0);
  Connector(&d1.Axis(), 0x8084, 1);
  Connector(pBare.get(), 0x8084, 2);
  Connector(&orphan.Axis(), 0x8084, 3);
  std::unique_ptr<TestPS> ps1 = Supply(0, "PS1");
  std::unique_ptr<TestPS> ps2 = Supply(1, "PS2");
  std::unique_ptr<TestPS> unnamed = Supply(2, nullptr);
  InTask([&] {
    for (TestPS* p : {ps1.get(), ps2.get(), unnamed.get()}) EXPECT_EQ(p->InitAfterSetPar(), 0);
  });
  EXPECT_EQ(Group(*ps1), (std::vector<CL_DriveIntegrated*>{&d0.Drive(), &d1.Drive(), &motor.Drive()}));
  EXPECT_EQ(Group(*ps2), (std::vector<CL_DriveIntegrated*>{&d2.Drive()}));
  EXPECT_TRUE(Group(*unnamed).empty());
  EXPECT_EQ(d0.PowerSupply(), "PS1");
  EXPECT_EQ(d1.PowerSupply(), "PS1");
  EXPECT_EQ(motor.PowerSupply(), "PS1");
  EXPECT_EQ(d2.PowerSupply(), "PS2");
  EXPECT_EQ(orphan.PowerSupply(), "");
  // Applied again, the parameters register nobody twice.
  InTask([&] { ps1->InitAfterSetPar(); });
  EXPECT_EQ(Group(*ps1).size(), 3u);

  // A drive nobody took fails phase 2 with its message.
  InTask([] { CL_Diag::Create(); });
  int32_t lOrphan = 0;
  int32_t lTaken = 0;
  InTask([&] {
    lOrphan = orphan->TasksPhase2();
    lTaken = d0->TasksPhase2();
  });
  EXPECT_EQ(lOrphan, CL_DriveIntegrated::kErrNoPowerSupply);
  EXPECT_NE(lTaken, CL_DriveIntegrated::kErrNoPowerSupply);
  std::vector<std::string> vTexts = TakeQueuedDiagTexts();
  EXPECT_EQ(std::count_if(vTexts.begin(), vTexts.end(),
                          [](const std::string& s) { return s.find("NoPS connected") != std::string::npos; }),
            1);
  InTask([&] {
    ps1.reset();
    ps2.reset();
    unnamed.reset();
    delete g_pDiag;
  });
}
