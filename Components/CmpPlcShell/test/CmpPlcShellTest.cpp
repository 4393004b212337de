// The PLC shell through its service handler: pages of long outputs, the
// built-in commands against a recording application manager, the rights
// that controlling applications and dumping memory take, and the numbers
// the commands read.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "CmpApp.h"
#include "CmpEventMgr.h"
#include "CmpMemPool.h"
#include "CmpPlcShell.h"
#include "CmpSchedule.h"
#include "CmpSettings.h"
#include "CmpStubs.h"
#include "SettgTestEnv.h"
#include "SysFile.h"
#include "SysMem.h"
#include "SysSem.h"
#include "TestCM.h"

using settgtest::InTask;

namespace {

// The application manager as the shell sees it: a few applications and a
// record of every call that changes one.
struct AppStub : public CmpStubObject<ICmpApp, ITFID_ICmpApp> {
  CMP_STUBS(CMPAPP_API)
};
struct AppDouble final : public AppStub {
  RTS_I32 IAppGetNumOfApplications(void) override { return n; }
  APPLICATION* IAppGetApplicationByIndex(RTS_I32 i, RTS_RESULT* pResult) override {
    if (pResult != nullptr) *pResult = i >= 0 && i < n ? ERR_OK : ERR_PARAMETER;
    return i >= 0 && i < n ? &apps[i] : nullptr;
  }
  APPLICATION* IAppFindApplicationByName(const char* psz, RTS_RESULT*) override {
    for (RTS_I32 i = 0; i < n; i++)
      if (strcmp(apps[i].szName, psz) == 0) return &apps[i];
    return nullptr;
  }
  RTS_UI32 IAppGetState(APPLICATION* p, RTS_RESULT*) override { return p->ulState; }
  RTS_RESULT IAppStartApplication(APPLICATION* p) override { return Note("start " + std::string(p->szName)); }
  RTS_RESULT IAppStopApplication(APPLICATION* p, RTS_I32 t, RTS_UI32 reason) override {
    return Note("stop " + std::string(p->szName) + " " + std::to_string(t) + " " + std::to_string(reason));
  }
  RTS_RESULT IAppReset(APPLICATION* p, RTS_UI16 opt, RTS_UI32 session) override {
    return Note("reset " + std::string(p->szName) + " " + std::to_string(opt) + " " + std::to_string(session));
  }
  RTS_RESULT IAppSaveRetainAreas(APPLICATION* p) override {
    Note("save " + std::string(p->szName));
    return ERR_NOT_SUPPORTED;
  }
  RTS_RESULT IAppDeleteApplication(APPLICATION* p, int bKeep) override {
    RTS_RESULT r = Note("delete " + std::string(p->szName) + " " + std::to_string(bKeep));
    memset(p->szName, 0, sizeof(p->szName));  // the record is gone
    return r;
  }
  RTS_RESULT IAppLoadBootproject(const char* pszBoot, const char* pszPath) override {
    return Note(std::string("load ") + pszBoot + (pszPath == nullptr ? "" : " with path"));
  }
  RTS_RESULT IAppGetProjectInformation(APPLICATION* p, PROJECT_INFO* pInfo) override {
    if (p != &apps[0]) return ERR_NO_OBJECT;
    snprintf(pInfo->szProject, sizeof(pInfo->szProject), "Proj");
    snprintf(pInfo->szTitle, sizeof(pInfo->szTitle), "T");
    snprintf(pInfo->szVersion, sizeof(pInfo->szVersion), "1.0");
    snprintf(pInfo->szAuthor, sizeof(pInfo->szAuthor), "A");
    snprintf(pInfo->szDescription, sizeof(pInfo->szDescription), "D");
    return ERR_OK;
  }
  RTS_RESULT Note(const std::string& s) {
    calls.push_back(s);
    return fail.empty() || s.find(fail) == std::string::npos ? ERR_OK : ERR_FAILED;
  }
  APPLICATION apps[3];
  RTS_I32 n = 0;
  std::vector<std::string> calls;
  std::string fail;  // calls containing this fail
};
AppDouble g_app;
IBase* CreateApp(CLASSID, RTS_RESULT* pResult) {
  if (pResult != nullptr) *pResult = ERR_OK;
  return static_cast<ICmpApp*>(&g_app);
}

// The scheduler, when a test has one: a load of 37 %.
struct SchedStub : public CmpStubObject<ICmpSchedule, ITFID_ICmpSchedule> {
  CMP_STUBS(CMPSCHEDULE_API)
};
struct SchedDouble final : public SchedStub {
  RTS_UI32 ISchedGetProcessorLoad(RTS_RESULT* pResult) override {
    if (pResult != nullptr) *pResult = ERR_OK;
    return 37;
  }
};
SchedDouble g_sched;
bool g_bWithSched = false;
IBase* CreateSched(CLASSID, RTS_RESULT* pResult) {
  if (pResult != nullptr) *pResult = ERR_OK;
  return static_cast<ICmpSchedule*>(&g_sched);
}

void SetApp(int i, const char* pszName, RTS_UI32 ulState, const char* pszBoot) {
  memset(static_cast<void*>(&g_app.apps[i]), 0, sizeof(APPLICATION));
  snprintf(g_app.apps[i].szName, sizeof(g_app.apps[i].szName), "%s", pszName);
  snprintf(g_app.apps[i].szBootproject, sizeof(g_app.apps[i].szBootproject), "%s", pszBoot);
  g_app.apps[i].ulState = ulState;
  g_app.apps[i].CodeGuid.Data1 = 0xC0DE0000u + i;
  g_app.apps[i].DataGuid.Data1 = 0xDA7A0000u + i;
}

// A command of the test's own: its output is set by the test.
std::string g_output;
RTS_UI32 g_pageSize = 0;
void LongCommand(EventParam* pEventParam) {
  const auto* p = static_cast<const EVTPARAM_PlcShellCommand*>(pEventParam->pParamData.get());
  if (strcmp(p->pszCommand.get(), "long") != 0) return;
  g_pageSize = p->ulPageSize;
  PlcShellAppend(g_output.c_str(), p->ulPage);
}

struct Page {
  RTS_RESULT result = 0;
  RTS_UI32 tag = 0;
  std::string text;
};

class PlcShell : public ::testing::Test {
 protected:
  void Start(bool bUserMgr) {
    settgtest::NewCard();
    settgtest::PutFile("QSYSTEM/talo4.cfg", "[CmpSettings]\r\n");
    testcm::Reset();
    settgtest::AddDoubles(bUserMgr);
    testcm::AddClass(CLASSID_CCmpApp, CreateApp);
    if (g_bWithSched) testcm::AddClass(CLASSID_CCmpSchedule, CreateSched);
    g_app.calls.clear();
    g_app.fail.clear();
    g_app.n = 2;
    SetApp(0, "alpha", AS_RUN, "alpha.app");
    SetApp(1, "1", AS_STOP, "one.app");
    SetApp(2, "gamma", 0xFFFFFFFFu, "gamma.app");
    ASSERT_EQ(ERR_OK, testcm::Load({SysMem__Entry, SysSem__Entry, CmpMemPool__Entry, CmpSettings__Entry, SysFile__Entry,
                                    CmpBinTagUtil__Entry, CmpEventMgr__Entry, CmpPlcShell__Entry}));
    InTask([] {
      testcm::StartUp(SettgSetDatabaseName, CH_INIT3);
    });
    m_bStarted = true;
  }
  void TearDown() override {
    if (!m_bStarted) return;
    InTask([] {
      testcm::CallHook(CH_EXIT3, 0, 0, true);
      testcm::CallHook(CH_EXIT2, 0, 0, true);
      testcm::CallHook(CH_EXIT, 0, 0, true);
      testcm::CallHook(CH_EXIT_SYSTEM, 0, 0, true);
    });
  }

  static Page Run(const std::string& cmd, const std::string& args = "", RTS_UI32 page = 0, RTS_UI32 replySize = 4096,
                  RTS_UI32 session = 0) {
    settgtest::Request q;
    q.Text(16, cmd).Text(18, args).U32(19, page);
    if (session != 0) q.U32(17, session);
    settgtest::Reply r = settgtest::CallService(PlcShellServiceHandler, 1, q.Done(), replySize);
    Page p;
    p.result = r.result;
    std::vector<settgtest::Tag> tags = settgtest::ParseReply(r.content);
    if (tags.empty()) return p;
    p.tag = tags[0].id;
    for (const settgtest::Tag& t : tags[0].children)
      if (t.id == 0x20) p.text = reinterpret_cast<const char*>(t.content.data());
    return p;
  }
  // The whole output, page by page.
  static std::string All(const std::string& cmd, const std::string& args = "") {
    std::string s;
    for (RTS_UI32 page = 0; page < 50; page++) {
      Page p = Run(cmd, args, page);
      s += p.text;
      if (p.tag != 0x81) break;
    }
    return s;
  }
  bool m_bStarted = false;
};

TEST_F(PlcShell, LongOutputsArePaged) {
  Start(false);
  InTask([] { ASSERT_EQ(ERR_OK, PlcShellRegister("long", "long\r\n\tTest.", reinterpret_cast<void*>(LongCommand), 0)); });
  Run("long", "", 0, 200);
  const RTS_UI32 ps = g_pageSize;
  ASSERT_GT(ps, 100u);
  ASSERT_LT(ps, 200u - 32u + 1);
  std::string text;
  for (RTS_UI32 i = 0; i < ps * 5 / 2; i++) text.push_back(static_cast<char>('a' + i % 26));
  struct Case {
    size_t len;
    RTS_UI32 page;
    RTS_UI32 tag;
    size_t from, n;  // the page's part of the output
  } cases[] = {
      {ps * 5 / 2, 0, 0x81, 0, ps},          {ps * 5 / 2, 1, 0x81, ps, ps},
      {ps * 5 / 2, 2, 0x82, 2 * ps, ps / 2}, {ps * 5 / 2, 3, 0x81, 0, 0},
      {2 * ps, 1, 0x81, ps, ps},             {2 * ps, 2, 0x82, 0, 0},
      {0, 0, 0x82, 0, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.len) + " characters, page " + std::to_string(k.page));
    g_output = text.substr(0, k.len);
    Page p = Run("long", "", k.page, 200);
    EXPECT_EQ(0u, p.result);
    EXPECT_EQ(k.tag, p.tag);
    EXPECT_EQ(g_output.substr(k.from, k.n), p.text);
  }
  // Two handlers of one name are both called.
  InTask([] { PlcShellRegister("long", "again", reinterpret_cast<void*>(+[](EventParam* e) { LongCommand(e); }), 0); });
  g_output = "xy";
  EXPECT_EQ("xyxy", Run("long").text);
  InTask([] { PlcShellUnregister(reinterpret_cast<void*>(LongCommand)); });
  EXPECT_EQ("xy", Run("long").text);
}

TEST_F(PlcShell, BuiltInCommandsDescribeThemselves) {
  Start(false);
  EXPECT_EQ("?\r\ngetcmdlist\r\nmem\r\nreflect\r\napplist\r\npid\r\npinf\r\nstartprg\r\nstopprg\r\nresetprg\r\n"
            "resetprgcold\r\nreload\r\ngetprgprop\r\ngetprgstat\r\nplcload\r\nrtsinfo",
            All("getcmdlist"));
  std::string help = All("?");
  EXPECT_EQ(0u, help.find("?\r\n\tPrints list of available commands.\r\ngetcmdlist\r\n"));
  EXPECT_EQ(help.size() - strlen("rtsinfo\r\n\tPrint Runtime System Informations, like Processor and Runtime Version.\r\n"),
            help.find("rtsinfo\r\n"));
  EXPECT_EQ("reflect a b", All("reflect", "a b"));
  EXPECT_EQ("", All("Reflect", "a b"));
  EXPECT_EQ("", All(""));
  EXPECT_EQ("Not implemented\r\n", All("getprgprop"));
  EXPECT_EQ("PLC Load: 0%\r\n", All("plcload"));
  EXPECT_EQ("RTS Version: 3.4.3.21\r\n", All("rtsinfo"));
  // An unknown tag: the command runs, the server answers with its error.
  settgtest::Request q;
  q.Text(16, "reflect").U32(40, 1);
  EXPECT_NE(0u, settgtest::CallService(PlcShellServiceHandler, 1, q.Done()).result);
  EXPECT_EQ(static_cast<RTS_RESULT>(ERR_NO_APPLICATION_SERVICE),
            settgtest::CallService(PlcShellServiceHandler, 2, settgtest::Request().Done()).result);
}

TEST_F(PlcShell, PlcLoadIsTheSchedulersLoad) {
  g_bWithSched = true;
  Start(true);
  g_bWithSched = false;
  EXPECT_EQ("PLC Load: 37%\r\n", All("plcload"));
}

TEST_F(PlcShell, ApplicationCommandsSelectByNameThenIndex) {
  Start(false);
  EXPECT_EQ("Applications:\r\n- alpha\r\n- 1\r\n", All("applist"));
  EXPECT_EQ("Application Status:\r\n\r\nApplication: alpha [Run]\r\nApplication: 1 [Stop]\r\n", All("getprgstat"));
  // "1" names the application of that name before the one of index 1.
  g_app.n = 3;
  EXPECT_EQ("Application Status:\r\n\r\nApplication: 1 [Stop]\r\n", All("getprgstat", "1"));
  EXPECT_EQ("Application Status:\r\n\r\nApplication: gamma [System application]\r\n", All("getprgstat", "2"));
  EXPECT_EQ("Application Status:\r\n\r\nApplication: gamma [System application]\r\n", All("getprgstat", "gamma"));
  g_app.n = 2;
  EXPECT_EQ("Start Application:\r\n\r\nApplication: alpha [OK]\r\nApplication: 1 [OK]\r\n", All("startprg"));
  g_app.fail = "stop alpha";
  EXPECT_EQ("Stop Application:\r\n\r\nApplication: alpha [Failed]\r\nApplication: 1 [OK]\r\n", All("stopprg", "99"));
  g_app.calls.clear();
  Run("resetprg", "alpha", 0, 4096, 77);
  Run("resetprgcold", "0");
  EXPECT_EQ((std::vector<std::string>{"reset alpha 0 77", "reset alpha 1 0"}), g_app.calls);
  EXPECT_EQ("Project Informations:\r\n\r\nApplication: alpha\r\nProject:\r\n- Name: Proj\r\n- Title: T\r\n- Version: "
            "1.0\r\n- Author: A\r\n- Description: D\r\n\r\nApplication: 1\r\n<No Project Informations saved>\r\n",
            All("pinf"));
  EXPECT_EQ("Project Identification:\r\n\r\nApplication: 1\r\nCode GUID:0xc0de0001\r\nData GUID:0xda7a0001\r\n\r\n",
            All("pid", "1"));
  g_app.calls.clear();
  g_app.fail.clear();
  EXPECT_EQ("Reload Application:\r\n\r\nApplication: alpha [OK]\r\n", Run("reload", "alpha").text);
  EXPECT_EQ((std::vector<std::string>{"save alpha", "delete alpha 1", "load alpha.app"}), g_app.calls);
}

// Starting, stopping, resetting and reloading an application and reading
// memory take the request's session's rights.
TEST_F(PlcShell, ControlAndMemoryTakeRights) {
  Start(true);
  settgtest::UserMgr().rightsResult = 25;
  for (const char* cmd : {"startprg", "stopprg", "resetprg", "resetprgcold", "reload"}) {
    SCOPED_TRACE(cmd);
    std::string out = All(cmd, "alpha");
    EXPECT_NE(std::string::npos, out.find("Application: alpha [Failed]\r\n"));
    EXPECT_EQ("Device.PlcLogic.alpha", settgtest::UserMgr().lastObject);
  }
  EXPECT_TRUE(g_app.calls.empty());
  EXPECT_EQ("Access denied\r\n", All("mem", "0"));
  EXPECT_EQ("Device", settgtest::UserMgr().lastObject);
  settgtest::UserMgr().rightsResult = ERR_OK;
  EXPECT_EQ("Start Application:\r\n\r\nApplication: alpha [OK]\r\n", All("startprg", "alpha"));
  EXPECT_EQ(static_cast<RTS_UI32>(APP_RIGHT_EXECUTE), settgtest::UserMgr().lastRights);
}

alignas(16) RTS_UI8 g_memory[48];

TEST_F(PlcShell, MemoryDumpsInLinesOfSixteen) {
  Start(false);
  for (int i = 0; i < 48; i++) g_memory[i] = static_cast<RTS_UI8>(0x20 + i);
  RTS_UI32 a = static_cast<RTS_UI32>(reinterpret_cast<uintptr_t>(g_memory));
  char sz[64];
  snprintf(sz, sizeof(sz), "16#%X 20", a + 8);
  char head1[32], head2[32];
  snprintf(head1, sizeof(head1), "\r\n%08X  ", a);
  snprintf(head2, sizeof(head2), "\r\n%08X  ", a + 16);
  // 0x20 and 0x21 show as ".", 0x22 as itself.
  EXPECT_EQ(std::string(head1) + "20212223 24252627 28292A2B 2C2D2E2F  ..\"#$%&'()*+,-./" + head2 + "30313233 ",
            All("mem", sz));
  snprintf(sz, sizeof(sz), "16#%X", a + 8);
  EXPECT_EQ(std::string(head1) + "20212223 24252627 28292A2B 2C2D2E2F  ..\"#$%&'()*+,-./", All("mem", sz));
  EXPECT_EQ("\r\n00000000  \r\n<an exception occurred>\r\n", All("mem", "0x1000"));
}

void EofTwice(EventParam* pEventParam) {
  const auto* p = static_cast<const EVTPARAM_PlcShellCommand*>(pEventParam->pParamData.get());
  if (strcmp(p->pszCommand.get(), "eof") != 0) return;
  PlcShellAppend("abc", p->ulPage);
  PlcShellSetEof(0);
  PlcShellAppend("def", p->ulPage);
  PlcShellSetEof(0);
}

// IEC programs reach the shell through its exported functions; a block
// the event manager cannot take leaves no command behind.
TEST_F(PlcShell, IecFunctionsAndTheEndOfOutput) {
  Start(false);
  std::vector<std::string> names;
  for (const testcm::Offer& o : testcm::Exports(CMPID_CmpPlcShell)) names.push_back(o.name);
  EXPECT_EQ((std::vector<std::string>{"plcshellregister", "plcshellunregister", "plcshellappend", "plcshellskip",
                                      "plcshellseteof"}),
            names);
  tagplcshellregister_struct reg{};
  static char szName[] = "ieccmd";
  static char szHelp[] = "ieccmd\r\n\tFrom IEC.";
  reg.pszName.set(szName);
  reg.pszHelp.set(szHelp);
  InTask([&] { ASSERT_TRUE(testcm::CallExport(CMPID_CmpPlcShell, "plcshellregister", &reg)); });
  EXPECT_NE(ERR_OK, reg.Result);
  EXPECT_EQ(std::string::npos, All("getcmdlist").find("ieccmd"));
  // The end of output, once set, stays where it was set first.
  InTask([] { PlcShellRegister("eof", "eof", reinterpret_cast<void*>(EofTwice), 0); });
  Page p = Run("eof");
  EXPECT_EQ("abcdef", p.text);
  EXPECT_EQ(0x82u, p.tag);
}

TEST(PlcShellNumbers, ReadAsTheCommandsDo) {
  struct Case {
    const char* text;
    RTS_UI32 value;
  } cases[] = {{"", 0}, {"123", 123}, {"16#1F", 31}, {"16#1f 32", 31}, {"0x1000", 0}, {"2#101", 5}, {"12a", 12}};
  for (const Case& k : cases) EXPECT_EQ(k.value, convertStringToUINT(k.text)) << k.text;
}

}  // namespace
