// The Sercos III master's device component on the runtime's event and I/O
// managers: the phase event and its subscribers, the master created with
// the driver instance of the 0x8086 connector and served through it, and
// a master whose construction fails.
#include "CmpOrimSercos3Row.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "CmpOrimTestDoubles.h"
#include "IoMgrTestEnv.h"
#include "Sercos3.h"
#include "SercosApp.h"
#include "TestCM.h"

namespace {

struct Seen {
  RTS_UI32 ulEvent, ulProvider;
  RTS_UI16 usParamKind, usParamVersion;
  void* pParamData;
};

// Kept in static storage: the event manager keeps 32-bit pointers.
struct Subscriber final : public ICmpEventCallback {
  RTS_I32 AddRef(IBase*) override { return 1; }
  RTS_I32 Release(IBase*) override { return 1; }
  void* QueryInterface(IBase*, ITFID, RTS_RESULT* pResult) override {
    if (pResult != nullptr) *pResult = ERR_OK;
    return this;
  }
  void IEventCallback(EventParam* p) override {
    seen.push_back({p->ulEvent, p->ulProvider, p->usParamKind, p->usParamVersion, p->pParamData.get()});
  }
  std::vector<Seen> seen;
};

CL_Sercos3* ThrowingMaster(S_LogicalAddress) { throw std::bad_alloc(); }
CL_Sercos3* SlaveListRefuses(S_LogicalAddress) { throw -5; }

class CmpOrimSercos3Test : public ::testing::Test {
 protected:
  void SetUp() override {
    iotest::SetExtraComponents({CmpOrimSercos3__Entry});
    iotest::Start();
    m_pDrv = new orimtest::DrvDouble();
    m_pDrv->m_pIoMgr = &m_ioMgr;
    m_pDrv->m_pConfig = &m_cfg;
  }
  void TearDown() override {
    iotest::Stop();
    iotest::SetExtraComponents({});
    CL_CmpOrimSercos3Neighbours::m_pfnNewMaster = s_pfNewMaster;
    // The controller never deletes its master; the test does.
    if (g_pSercos3 != nullptr) iotest::InTask([] { delete g_pSercos3; });
    delete m_pDrv;
  }
  // The master's connector 0x8086 (instance 0) with its own connector
  // 0xC086 below it, as the minimal configuration has them.
  void MasterConnector() {
    m_lDevice = m_cfg.Add(0x8086, -1, 0);
    m_lOwn = m_cfg.Add(0xC086, m_lDevice);
  }
  void InitComm() {
    iotest::InTask([] { testcm::CallHook(CH_INIT_COMM); });
  }
  // The driver bound to a connector, through the I/O driver interface.
  static ICmpIoDrv* DriverOf(IoConfigConnector* p) {
    if (p->hIoDrv == 0 || p->hIoDrv == 0xFFFFFFFFu) return nullptr;
    auto* pBase = reinterpret_cast<IBase*>(static_cast<uintptr_t>(p->hIoDrv));
    return static_cast<ICmpIoDrv*>(pBase->QueryInterface(pBase, ITFID_ICmpIoDrv, nullptr));
  }

  void ExpectNoMasterLogged(CL_Sercos3* (*pfNew)(S_LogicalAddress), const std::string& sWhy);

  static inline CL_Sercos3* (*s_pfNewMaster)(S_LogicalAddress) = CL_CmpOrimSercos3Neighbours::m_pfnNewMaster;
  orimtest::IoMgrDouble m_ioMgr;
  orimtest::Config m_cfg;
  orimtest::DrvDouble* m_pDrv = nullptr;
  int m_lDevice = -1;
  int m_lOwn = -1;
};

}  // namespace

// Created at CH_INIT2 and kept: a subscriber opened by id and provider
// receives each post with its step and record.
TEST_F(CmpOrimSercos3Test, PhaseEventReachesItsSubscribers) {
  static Subscriber sub;
  static RTS_UI32 aulRecord[2];
  sub.seen.clear();
  ASSERT_NE(CmpOrimSercos3Row::s_hEventConnectSlaves, nullptr);
  ASSERT_NE(CmpOrimSercos3Row::s_hEventConnectSlaves, RTS_INVALID_HANDLE);
  iotest::InTask([&] {
    RTS_RESULT r = ERR_FAILED;
    RTS_HANDLE h = EventOpen(0x10001, 0x2005, &r);
    ASSERT_EQ(ERR_OK, r);
    EXPECT_EQ(CmpOrimSercos3Row::s_hEventConnectSlaves, h);
    ASSERT_EQ(ERR_OK, EventRegisterCallback(h, &sub));
    // The steps as the master posts them: parameter id = step.
    for (RTS_UI16 usStep : {RTS_UI16{3}, RTS_UI16{9}}) {
      EventParam ep{};
      ep.ulEvent = 0x10001;
      ep.ulProvider = 0x2005;
      ep.usParamKind = usStep;
      ep.usParamVersion = 1;
      ep.pParamData.set(&aulRecord[usStep == 3 ? 0 : 1]);
      EXPECT_EQ(ERR_OK, EventPostByEvent(0x10001, 0x2005, &ep));
    }
    // Another component's event of the same id does not reach it.
    EventParam other{};
    EventPostByEvent(0x10001, 0x2009, &other);
  });
  ASSERT_EQ(2u, sub.seen.size());
  EXPECT_EQ(0x10001u, sub.seen[0].ulEvent);
  EXPECT_EQ(0x2005u, sub.seen[0].ulProvider);
  EXPECT_EQ(3, sub.seen[0].usParamKind);
  EXPECT_EQ(1, sub.seen[0].usParamVersion);
  EXPECT_EQ(&aulRecord[0], sub.seen[0].pParamData);
  EXPECT_EQ(9, sub.seen[1].usParamKind);
  EXPECT_EQ(&aulRecord[1], sub.seen[1].pParamData);
  // Later hooks leave the event as it is.
  RTS_HANDLE h = CmpOrimSercos3Row::s_hEventConnectSlaves;
  InitComm();
  EXPECT_EQ(h, CmpOrimSercos3Row::s_hEventConnectSlaves);
}

// The connector's driver instance carries the master at 0x86010000 and
// serves its parameters to the I/O manager.
TEST_F(CmpOrimSercos3Test, DriverInstanceCreatesAndServesTheMaster) {
  MasterConnector();
  ASSERT_EQ(nullptr, g_pSercos3);
  InitComm();
  ASSERT_NE(nullptr, g_pSercos3);
  EXPECT_EQ(0x86010000u, static_cast<uint32_t>(g_pSercos3->GibLogAdr()) & 0xFFFF0000u);
  ICmpIoDrv* pDrv = DriverOf(m_cfg.C(m_lOwn));
  ASSERT_NE(nullptr, pDrv);
  EXPECT_EQ(m_cfg.C(m_lDevice)->hIoDrv, m_cfg.C(m_lOwn)->hIoDrv);
  IoDrvInfo* pInfo = nullptr;
  ASSERT_EQ(ERR_OK, pDrv->IIoDrvGetInfo(&pInfo));
  ASSERT_NE(nullptr, pInfo);
  EXPECT_STREQ("IoDrvOrimSercos3", pInfo->szDriverName);
  EXPECT_EQ(0x8086, pInfo->wModuleType);
  EXPECT_EQ(0, pInfo->wId);
  EXPECT_EQ(static_cast<RTS_UI32>(reinterpret_cast<uintptr_t>(g_pSercos3)), pInfo->hSpecific);
  EXPECT_EQ(m_cfg.C(m_lOwn), g_pSercos3->m_pIoDrvConnector);

  // Name (0x8E) and CycleTime (0x01) of the master through the driver.
  auto* pPar = static_cast<ICmpIoDrvParameter2*>(
      static_cast<IBase*>(pDrv)->QueryInterface(pDrv, ITFID_ICmpIoDrvParameter2, nullptr));
  ASSERT_NE(nullptr, pPar);
  char acName[41] = {};
  EXPECT_EQ(ERR_OK, pPar->IIoDrvReadParameterById(m_cfg.C(m_lOwn), 0x8E, acName, 8 * 41, 0));
  EXPECT_STREQ("SERC3", acName);
  int32_t lCycle = 2000000;
  EXPECT_EQ(ERR_OK, pPar->IIoDrvWriteParameterById(m_cfg.C(m_lOwn), 0x01, &lCycle, 32, 0));
  EXPECT_EQ(2000000, g_pSercos3->m_lCycleTimeNs);
  lCycle = 999999;
  EXPECT_NE(ERR_OK, pPar->IIoDrvWriteParameterById(m_cfg.C(m_lOwn), 0x01, &lCycle, 32, 0));
  EXPECT_EQ(2000000, g_pSercos3->m_lCycleTimeNs);

  // The component's own view answers the application task's call.
  auto* pOwn = static_cast<ICmpOrimSercos3*>(
      static_cast<IBase*>(pDrv)->QueryInterface(pDrv, ITFID_ICmpOrimSercos3, nullptr));
  ASSERT_NE(nullptr, pOwn);
  // The device diagnosis flag on both of the master's connectors, set and
  // cleared; the other flags stay.
  const RTS_UI32 ulOwnFlags = m_cfg.C(m_lOwn)->dwFlags;
  EXPECT_EQ(ERR_OK, pOwn->ISetResetDeviceDiagState(0x200, true));
  EXPECT_EQ(ulOwnFlags | 0x200u, m_cfg.C(m_lOwn)->dwFlags);
  EXPECT_NE(0u, m_cfg.C(m_lDevice)->dwFlags & 0x200u);
  EXPECT_EQ(ERR_OK, pOwn->ISetResetDeviceDiagState(0x200, false));
  EXPECT_EQ(ulOwnFlags & ~0x200u, m_cfg.C(m_lOwn)->dwFlags);
  EXPECT_EQ(0u, m_cfg.C(m_lDevice)->dwFlags & 0x200u);
  RTS_RESULT r = ERR_OK;
  EXPECT_EQ(nullptr, static_cast<IBase*>(pDrv)->QueryInterface(pDrv, 0x2006, &r));
  EXPECT_EQ(ERR_NOTIMPLEMENTED, r);
}

// The controller drives one master core: a second 0x8086 connector gets
// a driver instance without master, and the console says so.
TEST_F(CmpOrimSercos3Test, SecondConnectorGetsNoSecondMaster) {
  MasterConnector();
  const int lOwn0 = m_lOwn;
  m_lDevice = m_cfg.Add(0x8086, -1, 1);
  m_lOwn = m_cfg.Add(0xC086, m_lDevice);
  ::testing::internal::CaptureStdout();
  InitComm();
  const std::string sConsole = ::testing::internal::GetCapturedStdout();
  ASSERT_NE(nullptr, g_pSercos3);
  EXPECT_EQ(0x86010000u, static_cast<uint32_t>(g_pSercos3->GibLogAdr()) & 0xFFFF0000u);
  IoDrvInfo* apInfo[2] = {};
  int i = 0;
  for (int l : {lOwn0, m_lOwn}) {
    ICmpIoDrv* pDrv = DriverOf(m_cfg.C(l));
    ASSERT_NE(nullptr, pDrv);
    pDrv->IIoDrvGetInfo(&apInfo[i++]);
  }
  ASSERT_NE(nullptr, apInfo[0]);
  ASSERT_NE(nullptr, apInfo[1]);
  EXPECT_EQ(static_cast<RTS_UI32>(reinterpret_cast<uintptr_t>(g_pSercos3)), apInfo[0]->hSpecific);
  EXPECT_EQ(1, apInfo[1]->wId);
  EXPECT_EQ(0u, apInfo[1]->hSpecific);
  EXPECT_NE(std::string::npos, sConsole.find("IoDrvOrimSercos3 1: no Sercos III master (one exists 0)\n")) << sConsole;
}

// Without a 0x8086 connector there is no instance and no master.
TEST_F(CmpOrimSercos3Test, NoConnectorNoMaster) {
  m_cfg.Add(0x8092, -1, 0);
  InitComm();
  EXPECT_EQ(nullptr, g_pSercos3);
}

// A master whose construction throws leaves the runtime's start-up
// running: the instance exists without object and the console says why.
void CmpOrimSercos3Test::ExpectNoMasterLogged(CL_Sercos3* (*pfNew)(S_LogicalAddress), const std::string& sWhy) {
  MasterConnector();
  CL_CmpOrimSercos3Neighbours::m_pfnNewMaster = pfNew;
  ::testing::internal::CaptureStdout();
  InitComm();
  const std::string sConsole = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(nullptr, g_pSercos3);
  ICmpIoDrv* pDrv = DriverOf(m_cfg.C(m_lOwn));
  ASSERT_NE(nullptr, pDrv);
  IoDrvInfo* pInfo = nullptr;
  pDrv->IIoDrvGetInfo(&pInfo);
  ASSERT_NE(nullptr, pInfo);
  EXPECT_EQ(0u, pInfo->hSpecific);
  EXPECT_STREQ("IoDrvOrimSercos3", pInfo->szDriverName);
  // Parameter access finds no object and touches nothing.
  auto* pPar = static_cast<ICmpIoDrvParameter2*>(
      static_cast<IBase*>(pDrv)->QueryInterface(pDrv, ITFID_ICmpIoDrvParameter2, nullptr));
  ASSERT_NE(nullptr, pPar);
  char ac[8] = {};
  EXPECT_EQ(ERR_OK, pPar->IIoDrvReadParameterById(m_cfg.C(m_lOwn), 0x8E, ac, 64, 0));
  EXPECT_STREQ("", ac);
  EXPECT_NE(std::string::npos, sConsole.find("IoDrvOrimSercos3 0: no Sercos III master " + sWhy + "\n"))
      << sConsole;
}

TEST_F(CmpOrimSercos3Test, MasterOutOfMemoryLeavesNoMasterAndIsLogged) {
  ExpectNoMasterLogged(ThrowingMaster, "(out of memory 0)");
}

TEST_F(CmpOrimSercos3Test, SlaveListRefusedLeavesNoMasterAndIsLogged) {
  ExpectNoMasterLogged(SlaveListRefuses, "(slave list -5)");
}

// The hooks of an IEC-side master library, offered by name: each passes
// its record's input to the master and stores the result in the record.
TEST_F(CmpOrimSercos3Test, HooksAreExportedToIecPrograms) {
  std::vector<std::string> vNames;
  iotest::InTask([&] {
    RTS_RESULT r = ERR_FAILED;
    for (const auto& o : testcm::Exports(CMPID_CmpOrimSercos3, &r)) vNames.push_back(o.name);
    EXPECT_EQ(ERR_OK, r);
  });
  EXPECT_EQ(vNames, (std::vector<std::string>{"WSMD_BeforeInitialize", "WSMD_AfterInitialize",
                                              "WSMD_BeforeSercosDoCycle", "WSMD_AfterSercosDoCycle", "WSMD_FB_Exit",
                                              "WSMD_BeforeSercosInterruptHandler",
                                              "WSMD_AfterSercosInterruptHandler", "wsmd_configureslave"}));
  // Without master the wrappers refuse; with it they answer.
  WSMD_BeforeSercosDoCycle_struct before{30, 77};
  testing::internal::CaptureStdout();
  ASSERT_TRUE(testcm::CallExport(CMPID_CmpOrimSercos3, "WSMD_BeforeSercosDoCycle", &before));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "ERROR WSMD_BeforeSercosDoCycleIec: g_pSercos3==NULL\n");
  EXPECT_EQ(-1, before.Result);
  MasterConnector();
  InitComm();
  ASSERT_NE(nullptr, g_pSercos3);
  before.Result = 77;
  ASSERT_TRUE(testcm::CallExport(CMPID_CmpOrimSercos3, "WSMD_BeforeSercosDoCycle", &before));
  EXPECT_EQ(0, before.Result);
  EXPECT_EQ(30, g_pSercos3->uwBeforeSercosDoCycleState);
  WSMD_FB_Exit_struct exitRec{77};
  ASSERT_TRUE(testcm::CallExport(CMPID_CmpOrimSercos3, "WSMD_FB_Exit", &exitRec));
  EXPECT_EQ(0, exitRec.Result);
  WSMD_BeforeSercosInterruptHandler_struct irq{77};
  ASSERT_TRUE(testcm::CallExport(CMPID_CmpOrimSercos3, "WSMD_BeforeSercosInterruptHandler", &irq));
  EXPECT_EQ(0, irq.Result);
}

// Each hook stores its target's result in the record's last field: -1
// without master but for the interrupt hooks and the slave configuration;
// with one, the step of the library waits for the application's phase.
TEST_F(CmpOrimSercos3Test, HooksStoreTheirTargetsResult) {
  struct Case {
    const char* pcName;
    size_t nResultAt;
    RTS_I32 lWithoutMaster;
  } cases[] = {{"WSMD_BeforeInitialize", 4, -1},
               {"WSMD_AfterInitialize", 0, -1},
               {"WSMD_BeforeSercosDoCycle", 4, -1},
               {"WSMD_AfterSercosDoCycle", 4, -1},
               {"WSMD_FB_Exit", 0, -1},
               {"WSMD_BeforeSercosInterruptHandler", 0, 0},
               {"WSMD_AfterSercosInterruptHandler", 0, 0},
               {"wsmd_configureslave", 4, 0}};
  ASSERT_EQ(nullptr, g_pSercos3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pcName);
    alignas(4) unsigned char auc[8] = {};
    RTS_I32 l = 77;
    std::memcpy(auc + c.nResultAt, &l, sizeof l);
    testing::internal::CaptureStdout();
    EXPECT_TRUE(testcm::CallExport(CMPID_CmpOrimSercos3, c.pcName, auc));
    testing::internal::GetCapturedStdout();
    std::memcpy(&l, auc + c.nResultAt, sizeof l);
    EXPECT_EQ(c.lWithoutMaster, l);
  }
  MasterConnector();
  InitComm();
  ASSERT_NE(nullptr, g_pSercos3);
  CL_SercosApp app;
  CL_SercosApp* pSaved = g_pSercosApp;
  g_pSercosApp = &app;
  struct Step {
    RTS_UI16 uwState;
    int32_t lAppState;
    RTS_I32 lResult;
  } steps[] = {{9, 0, 9}, {9, 11, -9}, {9, 1, 0}, {5, 0, 0}, {5, 11, 0}};
  for (const Step& st : steps) {
    app.m_lApplicationState = st.lAppState;
    WSMD_BeforeSercosDoCycle_struct rec{st.uwState, 77};
    ASSERT_TRUE(testcm::CallExport(CMPID_CmpOrimSercos3, "WSMD_BeforeSercosDoCycle", &rec));
    EXPECT_EQ(st.lResult, rec.Result) << st.uwState << "/" << st.lAppState;
  }
  g_pSercosApp = pSaved;
}
