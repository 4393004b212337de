// The application service group on the real application manager, job
// manager and tasks, with doubles of the service server and the logger:
// requests short of their content, ids nobody serves, the session look-up,
// and requests run as jobs that answer later, also when they crash.
#include "CmpAppService.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstring>
#include <string>
#include <vector>

#include "CmpAsyncMgr.h"
#include "CmpEventMgr.h"
#include "AppLogDouble.h"
#include "CmpLog.h"
#include "CmpMemPool.h"
#include "CmpSettings.h"
#include "CmpSrv.h"
#include "CmpStubs.h"
#include "SettgTestEnv.h"
#include "SysCpuHandling.h"
#include "SysEvent.h"
#include "SysExcept.h"
#include "SysFile.h"
#include "SysInt.h"
#include "SysMem.h"
#include "SysSem.h"
#include "SysTime.h"
#include "SysTimer.h"
#include "TestCM.h"
#include "kernelHost.h"
#include "taskLib.h"

namespace {

// Below every task the job manager creates, so a new worker reaches its
// frame at once.
template <class F>
void InTask(F&& f) {
  testcm::EnsureKernel();
  host::runInTaskFn(f, 250);
}

struct Finished {
  RTS_UI32 ulChannelId;
  std::vector<RTS_UI8> reply;
};

struct SrvStub : public CmpStubObject<ICmpSrv, ITFID_ICmpSrv> {
  CMP_STUBS(CMPSRV_API)
};
struct SrvDouble final : public SrvStub {
  RTS_RESULT IServerRegisterServiceHandler3(RTS_UI32 ulGroup, PFServiceHandler2 pf) override {
    if (ulGroup == APP_SRV_GROUP) pfHandler = pf;
    return ERR_OK;
  }
  RTS_RESULT IServerUnRegisterServiceHandler(RTS_UI32, PFServiceHandler) override {
    pfHandler = nullptr;
    return ERR_OK;
  }
  RTS_RESULT IServerFinishRequest(RTS_UI32 ulChannelId, PROTOCOL_DATA_UNIT pdu) override {
    finished.push_back({ulChannelId, std::vector<RTS_UI8>(pdu.pData, pdu.pData + pdu.ulCount)});
    // The crash of a service while it answers; the task never returns.
    if (bCrashOnce) {
      bCrashOnce = false;
      RegContext ctx = {0x1234, 0, 0};
      SysTaskGenerateException(SYSEXCEPT_CURRENT_TASK, RTSEXCPT_ACCESS_VIOLATION, ctx);
      taskSuspend(0);
    }
    return ERR_OK;
  }
  PFServiceHandler2 pfHandler = nullptr;
  std::vector<Finished> finished;
  bool bCrashOnce = false;
};
SrvDouble g_srv;
IBase* CreateSrv(CLASSID, RTS_RESULT* pResult) {
  if (pResult != nullptr) *pResult = ERR_OK;
  return static_cast<ICmpSrv*>(&g_srv);
}

using applog::CreateLog;
using applog::g_log;

// Steps the virtual clock while the scenario waits for a worker.
void Sleep(int ms) {
  for (int i = 0; i < ms; i++) {
    host::vclockAdvance(1);
    taskDelay(0);
  }
}

class AppService : public ::testing::Test {
 protected:
  void Start(const std::string& cfg) {
    settgtest::NewCard();
    settgtest::PutFile("QSYSTEM/talo4.cfg", cfg);
    testcm::Reset();
    settgtest::AddDoubles(false);
    testcm::AddClass(CLASSID_CCmpSrv, CreateSrv);
    testcm::AddClass(CLASSID_CCmpLog, CreateLog);
    g_srv.pfHandler = nullptr;
    g_srv.finished.clear();
    g_srv.bCrashOnce = false;
    g_log.texts.clear();
    ASSERT_EQ(ERR_OK, testcm::Load({SysMem__Entry, SysSem__Entry, CmpMemPool__Entry, CmpSettings__Entry,
                                    SysFile__Entry, SysCpuHandling__Entry, SysInt__Entry, SysEvent__Entry,
                                    SysTime__Entry, SysTimer__Entry, SysTask__Entry, CmpBinTagUtil__Entry,
                                    CmpEventMgr__Entry, CmpAsyncMgr__Entry, CmpApp__Entry}));
    InTask([&] {
      testcm::CallHook(CH_INIT_SYSTEM);
      SettgSetDatabaseName("ide0:/QSYSTEM/talo4.cfg");
      testcm::CallHook(CH_INIT_SYSTEM2);
      testcm::CallHook(CH_INIT);
      testcm::CallHook(CH_INIT2);
      testcm::CallHook(CH_INIT3);
    });
    m_bStarted = true;
  }
  void TearDown() override {
    if (!m_bStarted) return;
    InTask([&] {
      testcm::CallHook(CH_EXIT3, 0, 0, true);
      testcm::CallHook(CH_EXIT2, 0, 0, true);
      testcm::CallHook(CH_EXIT, 0, 0, true);
      testcm::CallHook(CH_EXIT_SYSTEM, 0, 0, true);
    });
  }

  // A request of group 2 through the registered handler.
  RTS_RESULT Call(RTS_UI16 usService, RTS_UI32 ulChannel = 1, RTS_UI32 ulContentSize = 4) {
    m_header = {};
    m_header.usServiceId = usService;
    m_header.ulContentSize = ulContentSize;
    PROTOCOL_DATA_UNIT req = {m_request, 4};
    PROTOCOL_DATA_UNIT rep = {m_reply, sizeof m_reply};
    RTS_RESULT r = 99;
    InTask([&] { r = g_srv.pfHandler(nullptr, ulChannel, &m_header, req, rep); });
    return r;
  }

  bool m_bStarted = false;
  HEADER_TAG m_header;
  RTS_UI8 m_request[4] = {};
  RTS_UI8 m_reply[256];
};

std::vector<settgtest::Tag> Tags(const std::vector<RTS_UI8>& b) { return settgtest::ParseReply(b); }

TEST_F(AppService, ShortContentAndIdsNobodyServes) {
  Start("");
  ASSERT_NE(nullptr, g_srv.pfHandler) << "registered for group 2";
  struct Case {
    RTS_UI16 usService;
    RTS_UI32 ulContentSize;
    RTS_RESULT expected;
  } cases[] = {{7, 4, ERR_NO_APPLICATION_SERVICE},
               {42, 4, ERR_NO_APPLICATION_SERVICE},
               {99, 0, ERR_NO_APPLICATION_SERVICE},
               {20, 5, ERR_PARAMETER}};
  for (const Case& c : cases) {
    EXPECT_EQ(c.expected, Call(c.usService, 1, c.ulContentSize)) << c.usService;
  }
  EXPECT_TRUE(g_srv.finished.empty()) << "the server answers errors itself";
}

TEST_F(AppService, SessionLookUpAnswersWithItsOwnTag) {
  Start("");
  InTask([&] {
    APPLICATION* pApp = AppCreateApplication("Alpha", nullptr, nullptr);
    ASSERT_NE(nullptr, pApp);
    AppAddSessionId(pApp, 0x55, 1);
    struct Case {
      RTS_UI32 ulSession;
      bool bLoaded;
      RTS_UI16 usCode;
    } cases[] = {{0x66, false, ERR_APP_NO_SESSION}, {0x55, false, ERR_APP_NO_PROGRAM}, {0x55, true, 0}};
    for (const Case& c : cases) {
      AppSetProgramLoaded(pApp, c.bLoaded);
      RTS_UI8 buf[64];
      memset(buf, 0xEE, sizeof buf);
      PROTOCOL_DATA_UNIT pdu = {buf, sizeof buf};
      BINTAGWRITER w;
      APPLICATION* p = AppSrvGetApplication(&pdu, nullptr, &w, c.ulSession);
      if (c.usCode == 0) {
        EXPECT_EQ(pApp, p);
        continue;
      }
      EXPECT_EQ(nullptr, p);
      auto tags = Tags(std::vector<RTS_UI8>(buf, buf + pdu.ulCount));
      ASSERT_EQ(1u, tags.size());
      EXPECT_EQ(static_cast<RTS_UI32>(TAG_APP_SESSION_ERROR), tags[0].id);
      ASSERT_EQ(2u, tags[0].content.size());
      EXPECT_EQ(c.usCode, settgtest::U16At(tags[0].content, 0));
    }
  });
}

TEST_F(AppService, WithoutTheSettingRequestsAreAnsweredAtOnce) {
  Start("[CmpApp]\nAsyncServices=0\n");
  EXPECT_EQ(ERR_NO_APPLICATION_SERVICE, Call(99, 13));
}

// Channel 13 uses entry 3; the job's answer follows the handler's 10.
TEST_F(AppService, AsyncRequestIsPendingAndAnsweredByTheWorker) {
  Start("[CmpApp]\nAsyncServices=1\n");
  EXPECT_EQ(ERR_PENDING, Call(99, 13));
  InTask([] { Sleep(5); });
  ASSERT_EQ(1u, g_srv.finished.size());
  EXPECT_EQ(13u, g_srv.finished[0].ulChannelId);
  auto tags = Tags(g_srv.finished[0].reply);
  ASSERT_EQ(1u, tags.size());
  EXPECT_EQ(static_cast<RTS_UI32>(TAG_APP_ERROR), tags[0].id);
  EXPECT_EQ(ERR_NO_APPLICATION_SERVICE, settgtest::U16At(tags[0].content, 0));
  EXPECT_EQ(AppSrvGetAsyncData(13), AppSrvGetAsyncData(3));
  EXPECT_EQ(13u, AppSrvGetAsyncData(3)->ulChannelId);
}

TEST_F(AppService, CrashInAnAsyncServiceIsLoggedAndAnsweredWithOne) {
  Start("[CmpApp]\nAsyncServices=1\n");
  g_srv.bCrashOnce = true;
  EXPECT_EQ(ERR_PENDING, Call(99, 4));
  InTask([] { Sleep(5); });
  ASSERT_EQ(2u, g_srv.finished.size());
  auto tags = Tags(g_srv.finished[1].reply);
  ASSERT_EQ(1u, tags.size());
  EXPECT_EQ(static_cast<RTS_UI32>(TAG_APP_ERROR), tags[0].id);
  EXPECT_EQ(1u, settgtest::U16At(tags[0].content, 0));
  bool bLogged = false;
  for (const std::string& s : g_log.texts)
    bLogged |= s == "2/8/1/36 *EXCEPTION* Async application service: application=<app>UNKNOWN</app>, "
                    "area=<area>undefined</area>, offset=<offset>undefined</offset>, IP=<address>0x1234</address>";
  EXPECT_TRUE(bLogged);
  EXPECT_EQ(ASYNCSTATE_EXCEPTION, AppSrvGetAsyncData(4)->ulJobState);
}

// IEC code stops its application through a job in "StopTask".
TEST_F(AppService, IecStopRunsAsAJobInItsOwnTask) {
  Start("");
  InTask([] {
    APPLICATION* pApp = AppCreateApplication("Alpha", nullptr, nullptr);
    ASSERT_NE(nullptr, pApp);
    pApp->ulState = AS_RUN;
    appstopapplication_struct rec = {};
    rec.pApp.set(pApp);
    rec.Result = 77;
    ASSERT_TRUE(testcm::CallExport(CMPID_CmpApp, "appstopapplication", &rec));
    EXPECT_EQ(ERR_PENDING, rec.Result);
    Sleep(5);
    EXPECT_EQ(static_cast<RTS_UI32>(AS_STOP), pApp->ulState);
    rec.pApp.set(nullptr);
    ASSERT_TRUE(testcm::CallExport(CMPID_CmpApp, "appstopapplication", &rec));
    EXPECT_EQ(ERR_PARAMETER, rec.Result);
  });
}

// And resets it through a job in "ResetTask"; the call itself answers 0.
RTS_UI32 g_resetFlag = 0xFF;
void RecordInit(void* p) { memcpy(&g_resetFlag, p, sizeof g_resetFlag); }

TEST_F(AppService, IecResetRunsAsAJobInItsOwnTask) {
  Start("");
  InTask([] {
    APPLICATION* pApp = AppCreateApplication("Alpha", nullptr, nullptr);
    ASSERT_NE(nullptr, pApp);
    AppSetGlobalInit(pApp, reinterpret_cast<RTS_VOID_FCTPTR>(RecordInit));
    pApp->ulState = AS_RUN;
    appreset_struct rec = {};
    rec.pApp.set(pApp);
    rec.usResetOption = 1;
    rec.AppReset = 77;
    ASSERT_TRUE(testcm::CallExport(CMPID_CmpApp, "appreset", &rec));
    EXPECT_EQ(ERR_OK, rec.AppReset);
    Sleep(5);
    EXPECT_EQ(static_cast<RTS_UI32>(AS_STOP), pApp->ulState);
    EXPECT_EQ(1u, g_resetFlag) << "cold";
    rec.usResetOption = 3;
    ASSERT_TRUE(testcm::CallExport(CMPID_CmpApp, "appreset", &rec));
    EXPECT_EQ(ERR_PARAMETER, rec.AppReset);
  });
}

}  // namespace
