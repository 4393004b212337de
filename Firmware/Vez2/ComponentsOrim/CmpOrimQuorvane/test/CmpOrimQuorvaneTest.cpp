// The controller's device component over the board fixture: its one
// instance and the controller object it makes (the board class's, else
// the stand-in's), the module scan, its events with a recording dynamic
// IEC data seam, its binding after the main component's and the
// controller's diagnosis hook.
#include "CmpOrimQuorvane.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DebugCapture.h"
#include "InstanceCM.h"
#include "OrimComponentFixture.h"
#include "Quorvane.h"

using namespace orimtest;

namespace {

using Cmp = CL_CmpOrimDevice<CmpOrimQuorvaneRow>;
using N = CL_CmpOrimQuorvaneNeighbours;

int g_nDynIECDataCreate = 0;
int32_t RecordDynIECDataCreate() {
  g_nDynIECDataCreate++;
  return -1;  // a failure the component ignores
}

std::vector<CL_Kel7ObjMitPar*>& Made() {
  static std::vector<CL_Kel7ObjMitPar*> v;
  return v;
}
std::vector<S_LogicalAddress>& Asked() {
  static std::vector<S_LogicalAddress> v;
  return v;
}
std::vector<std::string>& Factories() {
  static std::vector<std::string> v;
  return v;
}
// A board object at the controller's own address, in the place of the
// board class's and of the stand-in's.
CL_Kel7ObjMitPar* NewBoardBy(const char* pcFactory, S_LogicalAddress st) {
  Asked().push_back(st);
  Factories().emplace_back(pcFactory);
  Made().push_back(new quorvanetest::TestBoard());
  return Made().back();
}
CL_Kel7ObjMitPar* NewBoard(S_LogicalAddress st) { return NewBoardBy("stand-in", st); }
CL_Kel7ObjMitPar* NewBoardClass(S_LogicalAddress st) { return NewBoardBy("board class", st); }

// An instance of the controller's own interface that records its calls.
struct RecordingController final : public ICmpOrimDeviceDiag {
  RTS_I32 AddRef(IBase*) override { return ++m_lRef; }
  RTS_I32 Release(IBase*) override { return --m_lRef; }
  void* QueryInterface(IBase*, ITFID iid, RTS_RESULT* pResult) override {
    const bool bHit = iid == ITFID_IBase || iid == 0x200D;
    if (bHit) ++m_lRef;
    if (pResult != nullptr) *pResult = bHit ? ERR_OK : ERR_NOTIMPLEMENTED;
    return bHit ? this : nullptr;
  }
  RTS_RESULT ISetResetDeviceDiagState(RTS_UI32 ulState, bool bSet) override {
    m_vCalls.push_back(Hex(ulState) + (bSet ? " set" : " reset"));
    return ERR_OK;
  }
  void IShow() override {}
  RTS_RESULT IIoDrvReadWriteParameterById(IoConfigConnector*, RTS_UI32, void*, RTS_UI32, RTS_UI32, bool) override {
    return ERR_OK;
  }
  RTS_I32 m_lRef = 1;
  std::vector<std::string> m_vCalls;
};

class CmpOrimQuorvaneTest : public quorvanetest::OrimComponentFixtureWith<InstanceCM> {
 protected:
  void SetUp() override {
    OrimComponentFixtureWith::SetUp();
    Cmp::s_pSingle = nullptr;
    Cmp::s_bSingleMade = false;
    N::m_pfnNewQuorvaneMx03 = nullptr;
    N::m_pfnNewQuorvaneStandIn = NewBoard;
    N::m_pfnVezDynIECDataCreate = RecordDynIECDataCreate;
    g_nDynIECDataCreate = 0;
    Asked().clear();
  }
  void TearDown() override {
    Forget();
    N::m_pfnNewQuorvaneStandIn = nullptr;
    N::m_pfnNewQuorvaneMx03 = nullptr;
    N::m_pfnVezDynIECDataCreate = nullptr;
    Cmp::ResetStatics();
    OrimComponentFixtureWith::TearDown();
  }
  // The instances and the objects they made go; two controller objects
  // at one address would refuse each other's parameters.
  void Forget() {
    InTask([this] {
      for (auto& e : m_cm.m_mInstances)
        if (e.first.first == 0x200D && e.second != &m_recording) m_vInstances.push_back(e.second);
      ReleaseInstances();
      for (CL_Kel7ObjMitPar* p : Made()) delete p;
    });
    m_vInstances.clear();
    m_vCallbacks.clear();
    m_cm.m_mInstances.clear();
    Made().clear();
  }
  INIT_STRUCT Load() {
    INIT_STRUCT s = Init();
    EXPECT_EQ(ERR_OK, CmpOrimQuorvane__Entry(&s));
    EXPECT_EQ(ERR_OK, s.pfImportFunctions());
    return s;
  }
  // The start-up of the component as the component manager runs it.
  INIT_STRUCT Start() {
    INIT_STRUCT s = Load();
    InTask([&] {
      EXPECT_EQ(ERR_OK, s.pfHookFunction(CH_INIT, 0, 0));
      EXPECT_EQ(ERR_OK, s.pfHookFunction(CH_INIT_COMM, 0, 0));
    });
    return s;
  }
  // The minimal configuration's shape: controller, its bus, the Sercos
  // III master below it.
  void Minimal() {
    m_lController = m_cfg.Add(0x1000, -1, 0);
    m_lBus = m_cfg.Add(0xC082, m_lController);
    m_lMaster = m_cfg.Add(0x8086, m_lBus, 0);
    m_cfg.Add(0xC086, m_lMaster);
  }
  IBase* Instance() {
    auto it = m_cm.m_mInstances.find({0x200D, 0});
    return it != m_cm.m_mInstances.end() ? it->second : nullptr;
  }
  // The instance's driver handle: its answer to id 0.
  RTS_UI32 OwnHandle() {
    IBase* p = Instance();
    if (p == nullptr) return 0;
    auto* pBase = static_cast<IBase*>(p->QueryInterface(p, ITFID_IBase, nullptr));
    pBase->Release(pBase);
    return static_cast<RTS_UI32>(reinterpret_cast<uintptr_t>(pBase));
  }
  ICmpIoDrv* IoDrv() {
    IBase* p = Instance();
    auto* pDrv = static_cast<ICmpIoDrv*>(p->QueryInterface(p, ITFID_ICmpIoDrv, nullptr));
    p->Release(p);
    return pDrv;
  }
  void PostTo(RTS_UI32 ulProvider, RTS_UI32 ulEvent) {
    IBase* p = Instance();
    auto* pCb = static_cast<ICmpEventCallback*>(p->QueryInterface(p, ITFID_ICmpEventCallback, nullptr));
    EventParam ep{ulEvent, ulProvider, 0, 0, {}, {}};
    InTask([&] { pCb->IEventCallback(&ep); });
    pCb->Release(pCb);
  }

  RecordingController m_recording;
  int m_lController = -1, m_lBus = -1, m_lMaster = -1;
};

}  // namespace

// ---- the one instance and its object -----------------------------------------------

// With the board's class missing the controller object is the stand-in,
// else the board class's, asked for (0x1000, 0, 0). Either way one
// instance, also without a controller connector.
TEST_F(CmpOrimQuorvaneTest, OneInstanceMakesTheBoardObjectElseTheStandIn) {
  struct Case {
    const char* pcName;
    bool bBoardClass;
    bool bConnector;
  } cases[] = {
      {"stand-in, minimal configuration", false, true},
      {"stand-in, no controller connector", false, false},
      {"board class, minimal configuration", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pcName);
    m_cfg = Config();
    if (c.bConnector) Minimal();
    Asked().clear();
    Cmp::s_pSingle = nullptr;
    Cmp::s_bSingleMade = false;
    N::m_pfnNewQuorvaneMx03 = c.bBoardClass ? NewBoardClass : nullptr;
    Factories().clear();
    (void)Start();
    ASSERT_NE(nullptr, Instance());
    EXPECT_EQ(1u, m_cm.m_mInstances.size());
    ASSERT_EQ(1u, Asked().size());
    EXPECT_EQ(0x1000u, Asked()[0].ulModuleType);
    EXPECT_EQ(0u, Asked()[0].ulInstance);
    IoDrvInfo* pInfo = nullptr;
    ICmpIoDrv* pDrv = IoDrv();
    ASSERT_EQ(ERR_OK, pDrv->IIoDrvGetInfo(&pInfo));
    pDrv->Release(pDrv);
    auto* pObj = reinterpret_cast<CL_Kel7ObjMitPar*>(static_cast<uintptr_t>(pInfo->hSpecific));
    ASSERT_EQ(Made().back(), pObj);
    EXPECT_EQ(std::vector<std::string>{c.bBoardClass ? "board class" : "stand-in"}, Factories());
    EXPECT_STREQ("IoDrvOrimQuorvaneMx03", pInfo->szDriverName);
    Forget();
  }
}

// Once deleted, the instance leaves no pointer to it behind, and a second
// one is still refused, with the result left as it was.
TEST_F(CmpOrimQuorvaneTest, SecondInstanceIsRefusedAlsoAfterTheFirstIsDeleted) {
  const INIT_STRUCT s = Load();
  RTS_RESULT r = 4711;
  IBase* p = s.pfCreateInstance(0x200D, &r);
  ASSERT_NE(nullptr, p);
  EXPECT_EQ(ERR_OK, r);
  EXPECT_NE(nullptr, s_pCCmpOrimQuorvane);
  EXPECT_EQ(ERR_OK, s.pfDeleteInstance(p));
  EXPECT_EQ(nullptr, s_pCCmpOrimQuorvane);
  r = 4711;
  EXPECT_EQ(nullptr, s.pfCreateInstance(0x200D, &r));
  EXPECT_EQ(4711, r);
  EXPECT_EQ(nullptr, s_pCCmpOrimQuorvane);
  // Another class is not the component's.
  EXPECT_EQ(nullptr, s.pfCreateInstance(0x200C, &r));
  EXPECT_EQ(4711, r);
}

// The main component has bound the controller connector and its bus
// first; the component's binding takes both over.
TEST_F(CmpOrimQuorvaneTest, ComponentBindsTheControllerConnectorAfterTheMainComponent) {
  Minimal();
  const RTS_UI32 ulMain = 0x5A5A0;
  for (int i : {m_lController, m_lBus}) m_cfg.C(i)->hIoDrv = ulMain;
  Start();
  const RTS_UI32 ulOwn = OwnHandle();
  ASSERT_NE(0u, ulOwn);
  EXPECT_EQ(ulOwn, m_cfg.C(m_lController)->hIoDrv);
  EXPECT_EQ(ulOwn, m_cfg.C(m_lBus)->hIoDrv);
  EXPECT_NE(ulOwn, m_cfg.C(m_lMaster)->hIoDrv);
  EXPECT_EQ(m_cfg.C(m_lController), Made().back()->m_pIoDrvConnector);
}

// Of the controller's children only its bus (a 0xC0xx type) goes to the
// component; a device right below the controller (0x8xxx) stays with the
// main component, which answers for its parameters.
TEST_F(CmpOrimQuorvaneTest, ComponentTakesTheControllersBusButNotTheDevicesBelowIt) {
  struct Case {
    const char* pcName;
    bool bBus;
  } cases[] = {
      {"a device and no bus", false},
      {"a device before the bus", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pcName);
    m_cfg = Config();
    Cmp::s_pSingle = nullptr;
    Cmp::s_bSingleMade = false;
    const RTS_UI32 ulMain = 0x5A5A0;
    m_lController = m_cfg.Add(0x1000, -1, 0);
    const int lDevice = m_cfg.Add(0x8001, m_lController, 0);
    m_lBus = c.bBus ? m_cfg.Add(0xC082, m_lController) : -1;
    for (int i = 0; i <= m_cfg.Index(); i++) m_cfg.C(i)->hIoDrv = ulMain;
    Start();
    const RTS_UI32 ulOwn = OwnHandle();
    ASSERT_NE(0u, ulOwn);
    EXPECT_EQ(ulOwn, m_cfg.C(m_lController)->hIoDrv);
    EXPECT_EQ(ulMain, m_cfg.C(lDevice)->hIoDrv);
    if (c.bBus) { EXPECT_EQ(ulOwn, m_cfg.C(m_lBus)->hIoDrv); }
    Forget();
  }
}

// ---- the module scan ---------------------------------------------------------------

// The whole configuration whatever connector is asked about; the list is
// written before the count (here the count lands on the list's low half).
TEST_F(CmpOrimQuorvaneTest, ModuleScanAnswersTheWholeConfiguration) {
  Minimal();
  Start();
  ICmpIoDrv* pDrv = IoDrv();
  IoConfigConnector other{};
  struct Case {
    const char* pcName;
    IoConfigConnector* pAsked;
  } cases[] = {
      {"null", nullptr},
      {"the controller", m_cfg.C(m_lController)},
      {"the Sercos III master", m_cfg.C(m_lMaster)},
      {"a connector of no configuration", &other},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pcName);
    IoConfigConnector* pList = nullptr;
    int n = -1;
    EXPECT_EQ(ERR_OK, pDrv->IIoDrvScanModules(c.pAsked, &pList, &n));
    EXPECT_EQ(m_cfg.List(), pList);
    EXPECT_EQ(4, n);
  }
  union {
    IoConfigConnector* p;
    int n;
  } both{};
  EXPECT_EQ(ERR_OK, pDrv->IIoDrvScanModules(nullptr, &both.p, &both.n));
  EXPECT_EQ(4, both.n);
  // Null out-parameters are not written.
  EXPECT_EQ(ERR_OK, pDrv->IIoDrvScanModules(nullptr, nullptr, nullptr));
  {
    DebugCapture log(98, 1, 8);
    IoConfigConnector* pList = nullptr;
    int n = 0;
    pDrv->IIoDrvScanModules(nullptr, &pList, &n);
    const std::string sAll = ::testing::PrintToString(log.Lines());
    EXPECT_NE(std::string::npos, sAll.find("*ppConnectorList " + Hex(static_cast<uint32_t>(
                                                                       reinterpret_cast<uintptr_t>(m_cfg.List())))))
        << sAll;
    EXPECT_NE(std::string::npos, sAll.find("*pnCount 4")) << sAll;
  }
  pDrv->Release(pDrv);
}

// ---- the events --------------------------------------------------------------------

// The end of the object start-up creates the dynamic IEC data area once
// per post; the trace names what the component does not handle.
TEST_F(CmpOrimQuorvaneTest, EventsCreateTheDynamicDataAreaAtTheEndOfStartUpOnly) {
  Minimal();
  Start();
  const std::string sEventId = "EventId nicht unterst\xFC" "tzt\n";
  const std::string sProvider = "CmpIdProvider nicht unterst\xFC" "tzt\n";
  struct Case {
    RTS_UI32 ulProvider, ulEvent;
    int nCreates;
    std::string sReport;  // empty: none
  } cases[] = {
      {0x2000, 0x10007, 1, ""}, {0x2000, 0x10001, 0, ""}, {0x2000, 0x10002, 0, ""},
      {0x2000, 0x10005, 0, ""}, {0x2000, 0x10006, 0, ""}, {0x2000, 0x10003, 0, sEventId},
      {0x2000, 0x10004, 0, sEventId}, {0x2000, 0x10008, 0, sEventId}, {0x2009, 0x10001, 0, ""},
      {0x2009, 0x10003, 0, ""}, {0x2009, 0x10004, 0, sEventId}, {2, 0x10019, 0, ""},
      {2, 0x10018, 0, sEventId}, {0x25, 0x10007, 0, sProvider},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Hex(c.ulProvider) + " " + Hex(c.ulEvent));
    g_nDynIECDataCreate = 0;
    std::vector<std::string> v;
    {
      DebugCapture log(98, 1, 8);
      PostTo(c.ulProvider, c.ulEvent);
      v = log.Lines();
    }
    EXPECT_EQ(c.nCreates, g_nDynIECDataCreate);
    std::vector<std::string> vReports;
    for (const std::string& s : v)
      if (s.find("nicht unterst") != std::string::npos) vReports.push_back(s);
    EXPECT_EQ(c.sReport.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.sReport}, vReports)
        << ::testing::PrintToString(v);
  }
  g_nDynIECDataCreate = 0;
  PostTo(0x2000, 0x10007);
  PostTo(0x2000, 0x10007);
  EXPECT_EQ(2, g_nDynIECDataCreate);
  // Without the legacy layer the end of the start-up still passes.
  N::m_pfnVezDynIECDataCreate = nullptr;
  PostTo(0x2000, 0x10007);
}

// ---- the controller's diagnosis hook ---------------------------------------------------

// Linked while the component is started, unlinked at its exit.
TEST_F(CmpOrimQuorvaneTest, DiagnosisHookIsLinkedWhileTheComponentIsThere) {
  EXPECT_EQ(nullptr, CL_QuorvaneNeighbours::m_pfnSetResetDeviceDiagState);
  const INIT_STRUCT s = Start();
  EXPECT_NE(nullptr, CL_QuorvaneNeighbours::m_pfnSetResetDeviceDiagState);
  InTask([&] { EXPECT_EQ(ERR_OK, s.pfHookFunction(CH_EXIT, 0, 0)); });
  EXPECT_EQ(nullptr, CL_QuorvaneNeighbours::m_pfnSetResetDeviceDiagState);
}

// The controller's diagnosis reset reaches its instance's own interface
// once with (0x200, reset); on the component's own instance it changes no
// connector's diagnosis flags. Without a bound connector nothing is asked.
TEST_F(CmpOrimQuorvaneTest, ControllerDiagnosisResetReachesItsInstance) {
  Minimal();
  Start();
  auto* pController = dynamic_cast<CL_Quorvane*>(Made().back());
  ASSERT_NE(nullptr, pController);
  ASSERT_EQ(m_cfg.C(m_lController), pController->m_pIoDrvConnector);

  std::vector<RTS_UI32> vFlags;
  for (int i = 0; i < m_cfg.Count(); i++) vFlags.push_back(m_cfg.C(i)->dwFlags);
  m_ioMgr.m_vSet.clear();
  InTask([&] { pController->ResetDiagVez2(); });
  EXPECT_TRUE(m_ioMgr.m_vSet.empty());
  for (int i = 0; i < m_cfg.Count(); i++) EXPECT_EQ(vFlags[static_cast<size_t>(i)], m_cfg.C(i)->dwFlags) << i;

  IBase* pOwn = Instance();
  m_cm.m_mInstances[{0x200D, 0}] = &m_recording;
  m_cm.m_vAsked.clear();
  InTask([&] { pController->ResetDiagVez2(); });
  EXPECT_EQ(std::vector<std::string>{"0x200 reset"}, m_recording.m_vCalls);
  EXPECT_EQ(std::vector<std::string>{"0x200d 0"}, m_cm.m_vAsked);
  EXPECT_EQ(1, m_recording.m_lRef);

  m_recording.m_vCalls.clear();
  m_cm.m_vAsked.clear();
  tagIoConfigConnector* pBound = pController->m_pIoDrvConnector;
  pController->m_pIoDrvConnector = nullptr;
  InTask([&] { pController->ResetDiagVez2(); });
  pController->m_pIoDrvConnector = pBound;
  EXPECT_TRUE(m_recording.m_vCalls.empty());
  EXPECT_TRUE(m_cm.m_vAsked.empty());
  m_cm.m_mInstances[{0x200D, 0}] = pOwn;
}
