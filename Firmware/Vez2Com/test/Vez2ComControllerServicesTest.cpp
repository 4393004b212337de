// The controller and application services through the handler: the
// replies and failures over an application manager of several
// applications, the log entries of starts and stops, and what the
// controller services answer without the objects they need.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "CmpItf.h"
#include "CmpLogRecorder.h"
#include "CmpOrimIecNeighbours.h"
#include "Diag.h"
#include "DiagNeighbours.h"
#include "IoDrvOrim.h"
#include "ObjVerwObjektContr.h"
#include "Quorvane.h"
#include "Vez2ComOrimBaseServiceDispatcher.h"
#include "Vez2ComOrimBaseServiceImplementation.h"
#include "Vez2ComTestBench.h"
#include "kernelHost.h"
#include "taskLib.h"
#include "sysLib.h"
#include "tickLib.h"

CMP_DECLARE_ENTRY(CmpOrim)

using namespace vez2comtest;

namespace {

// Applications in the manager's order, each with its state; starts and
// stops are recorded, and answer what m_mapRefuse gives for the name.
struct AppsDouble final : public AppStub {
  APPLICATION* IAppFindApplicationByName(const char* pszName, RTS_RESULT* pResult) override {
    for (auto& p : m_vApps)
      if (strcmp(p->szName, pszName) == 0) {
        *pResult = m_rFind;
        return p.get();
      }
    *pResult = ERR_PARAMETER;
    return nullptr;
  }
  APPLICATION* IAppGetFirstApp(RTS_RESULT* pResult) override {
    *pResult = m_vApps.empty() ? ERR_NO_OBJECT : ERR_OK;
    return m_vApps.empty() ? nullptr : m_vApps[0].get();
  }
  APPLICATION* IAppGetNextApp(APPLICATION* pApp, RTS_RESULT* pResult) override {
    for (size_t i = 0; i + 1 < m_vApps.size(); i++)
      if (m_vApps[i].get() == pApp) {
        *pResult = ERR_OK;
        return m_vApps[i + 1].get();
      }
    *pResult = ERR_END_OF_OBJECT;
    return nullptr;
  }
  RTS_RESULT IAppStartApplication(APPLICATION* pApp) override { return Change(pApp, "start", AS_RUN); }
  RTS_RESULT IAppStopApplication(APPLICATION* pApp, RTS_I32 iTimeoutMs, RTS_UI32 ulStopReason) override {
    return Change(pApp, "stop " + std::to_string(iTimeoutMs) + " " + std::to_string(ulStopReason), AS_STOP);
  }
  RTS_RESULT Change(APPLICATION* pApp, const std::string& sWhat, RTS_UI32 ulState) {
    m_vCalls.push_back(sWhat + " " + pApp->szName);
    auto it = m_mapRefuse.find(pApp->szName);
    if (it != m_mapRefuse.end()) return it->second;
    pApp->ulState = ulState;
    return ERR_OK;
  }
  void Add(const char* pcName, RTS_UI32 ulState) {
    auto p = std::make_unique<APPLICATION>();
    snprintf(p->szName, sizeof p->szName, "%s", pcName);
    p->ulState = ulState;
    m_vApps.push_back(std::move(p));
  }
  std::string States() const {
    std::string s;
    for (auto& p : m_vApps)
      s += std::string(s.empty() ? "" : " ") + p->szName + (p->ulState == AS_RUN ? "=run" : "=stop");
    return s;
  }
  std::vector<std::unique_ptr<APPLICATION>> m_vApps;
  std::map<std::string, RTS_RESULT> m_mapRefuse;
  RTS_RESULT m_rFind = ERR_OK;
  std::vector<std::string> m_vCalls;
};

struct LogDouble final : public CmpLogRecorder {
  void Record(RTS_HANDLE h, CMPID id, int iClass, RTS_RESULT e, int iInfo, const char* pszText) override {
    char ac[64];
    snprintf(ac, sizeof ac, "%lu 0x%x %d %d %d ", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(h)),
             static_cast<unsigned>(id), iClass, static_cast<int>(e), iInfo);
    m_vEntries.push_back(ac + std::string(pszText));
  }
  std::vector<std::string> m_vEntries;
};

class Vez2ComControllerServices : public ::testing::Test {
 protected:
  void SetUp() override {
    // The main component itself, for its component id and its logger.
    INIT_STRUCT init{};
    init.pfCMRegisterClass = [](CMPID, CLASSID) { return reinterpret_cast<RTS_HANDLE>(1); };
    ASSERT_EQ(ERR_OK, CmpOrim__Entry(&init));
    RTS_RESULT r = ERR_FAILED;
    m_pOrim = init.pfCreateInstance(CLASSID_CCmpOrim, &r);
    m_pfnDelete = init.pfDeleteInstance;
    ASSERT_NE(nullptr, m_pOrim);
    cmporim::pICM = &m_bench.m_cm;
    cmporim::pICmpApp = &m_apps;
    cmporim::pICmpLog = &m_log;
  }
  void TearDown() override {
    cmporim::pICmpLog = nullptr;
    cmporim::pICmpApp = nullptr;
    if (m_pOrim != nullptr) m_pfnDelete(m_pOrim);
  }
  // "ok" and each value as <tag id>:<hex>, or "E<code> <description>".
  std::string Outcome(uint16_t usId, const Bytes& content = Request({})) {
    Reply r = m_bench.Handle(usId, content);
    if (!r.bServed) return "not served";
    if (r.Envelope() == 0x82) {
      ErrorReply e = r.Error();
      return "E" + std::to_string(e.lCode) + " " + e.sDescription;
    }
    if (r.Envelope() != 0x81) return "envelope " + std::to_string(r.Envelope());
    std::string s = "ok";
    for (const RTag& t : r.Values()) s += " " + std::to_string(t.ulId) + ":" + Hex(t.content);
    return s;
  }
  std::string Entries(size_t ulFrom = 0) const {
    std::string s;
    for (size_t i = ulFrom; i < m_log.m_vEntries.size(); i++) s += m_log.m_vEntries[i] + "\n";
    return s;
  }
  Bench m_bench;
  AppsDouble m_apps;
  LogDouble m_log;
  IBase* m_pOrim = nullptr;
  RTS_RESULT (*m_pfnDelete)(IBase*) = nullptr;
};

// The INT8 reply of 1 and 0.
const std::string kOne = "ok 13:01", kZero = "ok 13:00";

TEST_F(Vez2ComControllerServices, ApplicationStatesAreAnsweredOverTheManagersList) {
  struct Case {
    std::vector<std::pair<const char*, RTS_UI32>> vApps;
    std::string sEveryRunning, sEveryStopped;
  } cases[] = {
      {{}, kOne, kOne},
      {{{"A", AS_RUN}, {"B", AS_STOP}}, kZero, kZero},
      {{{"A", AS_RUN}, {"B", AS_RUN}}, kOne, kZero},
      {{{"A", AS_STOP}, {"B", AS_STOP}}, kZero, kOne},
      {{{"A", AS_STOP}, {"B", AS_RUN}}, kZero, kZero},
  };
  for (const Case& c : cases) {
    m_apps.m_vApps.clear();
    for (auto& [pc, ul] : c.vApps) m_apps.Add(pc, ul);
    EXPECT_EQ(c.sEveryRunning, Outcome(22)) << m_apps.States();
    EXPECT_EQ(c.sEveryStopped, Outcome(14)) << m_apps.States();
  }
  m_apps.Add("C", AS_RUN);
  EXPECT_EQ(kOne, Outcome(15, Request({S("C")})));
  EXPECT_EQ(kZero, Outcome(15, Request({S("A")})));
  EXPECT_TRUE(m_apps.m_vCalls.empty());
}

TEST_F(Vez2ComControllerServices, StartsAndStopsAreMadeAndLogged) {
  m_apps.Add("A", AS_STOP);
  m_apps.Add("B", AS_STOP);
  m_apps.Add("C", AS_STOP);
  EXPECT_EQ("ok", Outcome(10));
  EXPECT_EQ((std::vector<std::string>{"start A", "start B", "start C"}), m_apps.m_vCalls);
  EXPECT_EQ("A=run B=run C=run", m_apps.States());
  EXPECT_EQ(
      "0 0x10032000 1 0 10 Application <A> started\n0 0x10032000 1 0 10 Application <B> started\n"
      "0 0x10032000 1 0 10 Application <C> started\n",
      Entries());
  m_apps.m_vCalls.clear();
  EXPECT_EQ("ok", Outcome(12, Request({S("B")})));
  EXPECT_EQ("ok", Outcome(9));
  EXPECT_EQ((std::vector<std::string>{"stop 1000 4 B", "stop 1000 4 A", "stop 1000 4 B", "stop 1000 4 C"}),
            m_apps.m_vCalls);
  EXPECT_EQ(
      "0 0x10032000 1 0 32 Application <B> stopped\n0 0x10032000 1 0 32 Application <A> stopped\n"
      "0 0x10032000 1 0 32 Application <B> stopped\n0 0x10032000 1 0 32 Application <C> stopped\n",
      Entries(3));
  EXPECT_EQ("ok", Outcome(13, Request({S("C")})));
  EXPECT_EQ("A=stop B=stop C=run", m_apps.States());
  EXPECT_EQ("0 0x10032000 1 0 10 Application <C> started\n", Entries(7));
}

TEST_F(Vez2ComControllerServices, NoApplicationLoadedStartsAndStopsNothing) {
  EXPECT_EQ("ok", Outcome(10));
  EXPECT_EQ("ok", Outcome(9));
  EXPECT_TRUE(m_apps.m_vCalls.empty());
  EXPECT_EQ("", Entries());
}

TEST_F(Vez2ComControllerServices, RefusalsAreTheServicesErrorsAndChangeNothingElse) {
  m_apps.Add("A", AS_RUN);
  m_apps.Add("B", AS_RUN);
  m_apps.Add("C", AS_RUN);
  struct Case {
    uint16_t usId;
    std::string sName;  // empty: no argument
    std::string sOutcome;
  } cases[] = {
      {15, "nope", "E-1 IsApplicationRunning(nope) failed pAPPLICATION=0\n"},
      {13, "nope", "E-1 StartApplication(nope) failed pAPPLICATION=0\n"},
      {12, "nope", "E-1 StopApplication(nope) failed pAPPLICATION=0\n"},
      {12, "B", "E-1 IAppStopApplication failed !\nResult=  5\n"},
      {9, "", "E-1 IAppStopApplication failed Result= !\nResult=  5\n"},
  };
  m_apps.m_mapRefuse["B"] = 5;
  for (const Case& c : cases)
    EXPECT_EQ(c.sOutcome, Outcome(c.usId, c.sName.empty() ? Request({}) : Request({S(c.sName)}))) << c.usId;
  // The stop of all ended at B: A stays stopped, C runs on.
  EXPECT_EQ("A=stop B=run C=run", m_apps.States());
  EXPECT_EQ("0 0x10032000 1 0 32 Application <A> stopped\n", Entries());
  // An application the manager will not start (in exception, say).
  m_apps.m_mapRefuse["A"] = ERR_EXCEPTION;
  EXPECT_EQ("E-1 IAppStartApplication failed !\nResult=  " + std::to_string(ERR_EXCEPTION) + "\n",
            Outcome(13, Request({S("A")})));
  EXPECT_EQ("E-1 IAppStartApplication failed Result= !\nResult=  " + std::to_string(ERR_EXCEPTION) + "\n", Outcome(10));
  EXPECT_EQ("A=stop B=run C=run", m_apps.States());
  // A search that finds the application and reports an error.
  m_apps.m_rFind = 3;
  EXPECT_EQ("E-1 IsApplicationRunning failed !\nlResultFindApp=  3\n", Outcome(15, Request({S("A")})));
  EXPECT_EQ("E-1 IAppStartApplication failed !\nlResultFindApp=  3\n", Outcome(13, Request({S("A")})));
  EXPECT_EQ("E-1 IAppStopApplication failed !\nlResultFindApp=  3\n", Outcome(12, Request({S("A")})));
  EXPECT_EQ(1u, m_log.m_vEntries.size());
}

TEST_F(Vez2ComControllerServices, WithoutTheApplicationManagerEveryApplicationServiceFails) {
  cmporim::pICmpApp = nullptr;
  for (uint16_t usId : {9, 10, 14, 22}) EXPECT_EQ("E-1 pICmpApp=0\n", Outcome(usId)) << usId;
  for (uint16_t usId : {12, 13, 15}) EXPECT_EQ("E-1 pICmpApp=0\n", Outcome(usId, Request({S("A")}))) << usId;
}

TEST_F(Vez2ComControllerServices, NeedsResetFollowsTheIoDriver) {
  struct Drv final : public CL_IoDrvOrim {
    bool ConfigChangeNeedsReset() override { return m_bNeeds; }
    bool m_bNeeds = false;
  };
  {
    Drv drv;
    EXPECT_EQ("ok 13:ff", Outcome(2));
    drv.m_bNeeds = true;
    EXPECT_EQ("ok 13:00", Outcome(2));
  }
  // Without the I/O driver object a reset is needed (and the handler has
  // no component manager to answer through).
  ASSERT_EQ(nullptr, g_pCIoDrvOrim);
  EXPECT_EQ(0, CL_Vez2ComOrimBaseServiceImplementation::NeedsReset());
}

// The front display's calls, recorded while it lives.
struct DisplayRecorder {
  using N = CL_CmpOrimIecNeighbours;
  DisplayRecorder() : m_pfnClear(N::m_pfnDisplayClear), m_pfnLine(N::m_pfnDisplayLineWrite) {
    s_vCalls.clear();
    N::m_pfnDisplayClear = &Clear;
    N::m_pfnDisplayLineWrite = &Line;
  }
  ~DisplayRecorder() {
    N::m_pfnDisplayClear = m_pfnClear;
    N::m_pfnDisplayLineWrite = m_pfnLine;
  }
  static int Clear() {
    s_vCalls.push_back("clear");
    return 0;
  }
  static int Line(int16_t sLine, int16_t sColumn, const char* pc) {
    s_vCalls.push_back(std::to_string(sLine) + "," + std::to_string(sColumn) + " " + pc);
    return 0;
  }
  static inline std::vector<std::string> s_vCalls;
  int (*m_pfnClear)();
  int (*m_pfnLine)(int16_t, int16_t, const char*);
};

TEST_F(Vez2ComControllerServices, ControllerServicesWithoutTheirObjectsFailAndDoNothing) {
  DisplayRecorder display;
  ASSERT_EQ(nullptr, g_pQuorvane);
  ASSERT_EQ(nullptr, g_pObjVerwObjektContr);
  ASSERT_EQ(nullptr, g_pDiag);
  struct Case {
    uint16_t usId;
    Bytes request;
    std::string sOutcome;
  } cases[] = {
      {0, Request({U32(2000)}), "E-1 g_pQuorvane == NULL\n"},
      // A delay the reset task would take for a negative one.
      {0, Request({U32(0x80000000u)}), "E-1 delay=2147483648 too long\n"},
      {0, Request({U32(0xFFFFFFFFu)}), "E-1 delay=4294967295 too long\n"},
      {0, Request({}), "E-1 ORIM:syntax error"},
      {5, Request({}), "E-1 g_pObjVerwObjektContr == NULL\n"},
      {6, Request({}), "E-1 g_pObjVerwObjektContr == NULL\n"},
      {11, Request({}), "E-1 g_pDiag == NULL\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.sOutcome, Outcome(c.usId, c.request)) << c.usId;
  EXPECT_TRUE(DisplayRecorder::s_vCalls.empty());
}

TEST_F(Vez2ComControllerServices, DiagQuitAcknowledgesOnceForTheServingTask) {
  // Each acknowledgement: whether its source is the IEC source of the
  // task that made it.
  static std::vector<bool> s_vQuits;
  s_vQuits.clear();
  auto pfnQuit = CL_DiagNeighbours::m_pfnDiagQuitCallback;
  CL_DiagNeighbours::m_pfnDiagQuitCallback = [](S_LogicalAddress st) {
    s_vQuits.push_back(st.ulModuleType == CL_Diag::kIecModuleType &&
                       st.ulInstance == static_cast<uint32_t>(taskIdSelf()) && st.ulParameterId == 0);
    return 0;
  };
  auto pDiag = std::make_unique<CL_Diag>();
  testcm::InTask([] { g_pDiag->InsertMsg(37, S_LogicalAddress{0x8027, 0, 0}); });
  EXPECT_EQ("ok", Outcome(11));
  EXPECT_EQ(std::vector<bool>{true}, s_vQuits);
  pDiag.reset();
  CL_DiagNeighbours::m_pfnDiagQuitCallback = pfnQuit;
}

// The controller object as the reset reaches it: each reset recorded
// with its tick.
class ResetRecorder final : public CL_Quorvane {
 public:
  ResetRecorder() : CL_Quorvane(CL_ObjVerwObjektContr::kLogAdrQuorvane, "QUORVANE") {}
  const char* GetTypeName() override { return "TESTBOARD"; }
  uintptr_t GetSerconRegBaseAddress() override { return 0; }
  uintptr_t GetSerconDPMBaseAddress() override { return 0; }
  int GetSerconIRQ() override { return 0; }
  void ResetHardware() override {}
  void ResetOrShutDown(int iMode) override { m_vResets.push_back({iMode, tickGet()}); }
  std::vector<std::pair<int, ULONG>> m_vResets;
};

TEST_F(Vez2ComControllerServices, ResetShowsItselfRepliesAndResetsAfterItsDelay) {
  DisplayRecorder display;
  ResetRecorder board;
  ULONG ulStart = 0;
  testcm::InTask([&] { ulStart = tickGet(); });
  const ULONG ulTicks = static_cast<ULONG>(sysClkRateGet()) * 2000 / 1000;
  EXPECT_EQ("ok", Outcome(0, Request({U32(2000)})));
  EXPECT_EQ((std::vector<std::string>{"clear", "0,0 Resetting Controller", "1,0 in 2000 ms"}),
            DisplayRecorder::s_vCalls);
  // A second request half the delay later starts a reset of its own.
  testcm::InTask([&] { host::vclockAdvance(ulTicks / 2); });
  EXPECT_EQ("ok", Outcome(0, Request({U32(2000)})));
  testcm::InTask([&] {
    while (tickGet() - ulStart < ulTicks - 1) host::vclockAdvance(1);
  });
  EXPECT_TRUE(board.m_vResets.empty());
  testcm::InTask([&] {
    for (int i = 0; i < 4 * static_cast<int>(ulTicks) && board.m_vResets.size() < 2; i++) host::vclockAdvance(1);
  });
  ASSERT_EQ(2u, board.m_vResets.size());
  EXPECT_EQ(1, board.m_vResets[0].first);
  EXPECT_EQ(ulTicks, board.m_vResets[0].second - ulStart);
  EXPECT_EQ(ulTicks + ulTicks / 2, board.m_vResets[1].second - ulStart);
}

TEST_F(Vez2ComControllerServices, EachServiceChecksItsRightOnItsObject) {
  m_apps.Add("A", AS_STOP);
  const uint32_t V = USERDB_RIGHT_VIEW, M = USERDB_RIGHT_MODIFY;
  const RTS_RESULT kRefused = 0x19;
  struct Case {
    uint16_t usId;
    bool bApp;
    std::string sCheck;
  } cases[] = {
      {2, false, "Device 7 " + std::to_string(V)},
      {5, false, "Device 7 " + std::to_string(V)},
      {6, false, "Device 7 " + std::to_string(V)},
      {0, false, "Device 7 " + std::to_string(M)},
      {11, false, "Device 7 " + std::to_string(M)},
      {15, true, "Device.PlcLogic.A 7 " + std::to_string(V)},
      {13, true, "Device.PlcLogic.A 7 " + std::to_string(M)},
      {12, true, "Device.PlcLogic.A 7 " + std::to_string(M)},
      {14, false, "Device.PlcLogic 7 " + std::to_string(V)},
      {22, false, "Device.PlcLogic 7 " + std::to_string(V)},
      {9, false, "Device.PlcLogic 7 " + std::to_string(M)},
      {10, false, "Device.PlcLogic 7 " + std::to_string(M)},
  };
  for (const Case& c : cases) {
    const S_Vez2ComServiceRecord* pRow = CL_Vez2ComOrimBaseServiceDispatcher::Find(1, c.usId);
    ASSERT_NE(nullptr, pRow) << c.usId;
    // A refused right: the service does nothing.
    m_bench.m_users.m_vChecks.clear();
    m_bench.m_users.m_mapRefused[c.sCheck.substr(0, c.sCheck.find(' '))] = kRefused;
    const std::string sOutcome = Outcome(c.usId, c.bApp ? Request({S("A")}) : Request({U32(1)}));
    m_bench.m_users.m_mapRefused.clear();
    EXPECT_EQ((std::vector<std::string>{c.sCheck}), m_bench.m_users.m_vChecks) << c.usId;
    EXPECT_EQ(0u, sOutcome.find("E" + std::to_string(kRefused) + " ORIM:access denied: ")) << sOutcome;
  }
  EXPECT_TRUE(m_apps.m_vCalls.empty());
  EXPECT_EQ("A=stop", m_apps.States());
}

}  // namespace
