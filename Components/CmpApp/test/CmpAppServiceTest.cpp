// The application service group on the real application manager, job
// manager and tasks, with doubles of the service server, the logger, the
// component manager's vetoes and the user manager: requests short of
// their content, ids nobody serves, the session look-up, requests run as
// jobs that answer later, also when they crash; and the services that log
// in and out, create, delete, start, stop, reset, re-initialise, list and
// describe applications.
#include "CmpAppService.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstring>
#include <string>
#include <vector>

#include <algorithm>
#include <functional>
#include <map>

#include "CM.h"
#include "CmpAppDownload.h"
#include "CmpAppLifeCycle.h"
#include "CmpAsyncMgr.h"
#include "CmpChannelServer.h"
#include "CmpEventMgr.h"
#include "CmpUserMgr.h"
#include "AppCMDouble.h"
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
#include "semLib.h"
#include "sysLib.h"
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
    if (ulChannelId < kClientChannels && ahAnswered[ulChannelId] != nullptr) semGive(ahAnswered[ulChannelId]);
    return ERR_OK;
  }
  RTS_RESULT IServerGenerateSessionId(RTS_UI32* pulSessionId) override {
    *pulSessionId = ++ulLastSession;
    return ERR_OK;
  }
  // The pending notification as the whole reply: the last log text.
  RTS_RESULT ISrvGetUserNotificationService(BINTAGWRITER* pWriter, PROTOCOL_DATA_UNIT* pdu) override;
  // Under another tag, into the reply as it stands.
  RTS_RESULT ISrvGetUserNotificationService2(BINTAGWRITER* pWriter, PROTOCOL_DATA_UNIT*, RTS_UI32 ulTag) override {
    return BTagWriteSingleTag(pWriter, ulTag, BTAG_ALIGN(4, 0), 1, "note", 5);
  }
  PFServiceHandler2 pfHandler = nullptr;
  std::vector<Finished> finished;
  // Given at each reply on channels below kClientChannels that have one.
  static constexpr RTS_UI32 kClientChannels = 20;
  SEM_ID ahAnswered[kClientChannels] = {};
  RTS_UI32 ulLastSession = 100;
};
SrvDouble g_srv;
IBase* CreateSrv(CLASSID, RTS_RESULT* pResult) {
  if (pResult != nullptr) *pResult = ERR_OK;
  return static_cast<ICmpSrv*>(&g_srv);
}

using applog::CreateLog;
using applog::g_log;

RTS_RESULT SrvDouble::ISrvGetUserNotificationService(BINTAGWRITER* pWriter, PROTOCOL_DATA_UNIT* pdu) {
  if (g_log.texts.empty()) return ERR_FAILED;
  const std::string& s = g_log.texts.back();
  BTagWriterInit(pWriter, pdu->pData, pdu->ulCount);
  return BTagWriteSingleTag(pWriter, 0xFF7D, BTAG_ALIGN(4, 0), 0, s.c_str(), static_cast<RTS_UI32>(s.size() + 1));
}

// The component manager's vetoes.
using CMDouble = appcm::VetoCM;
CMDouble g_cm;
IBase* CreateCM(CLASSID, RTS_RESULT* pResult) {
  if (pResult != nullptr) *pResult = ERR_OK;
  return static_cast<ICM*>(&g_cm);
}

// The user manager: every check asked as "object/rights", some refused.
struct UserMgrStub : public CmpStubObject<ICmpUserMgr, ITFID_ICmpUserMgr> {
  CMP_STUBS(CMPUSERMGR_API)
};
struct UserMgrDouble final : public UserMgrStub {
  RTS_RESULT IUserMgrHasAccessRights(const char* pszObject, RTS_UI32, RTS_UI32 ulRights) override {
    // A service crashing in the middle; the task never returns.
    if (bCrashOnce) {
      bCrashOnce = false;
      RegContext ctx = {0x1234, 0, 0};
      SysTaskGenerateException(SYSEXCEPT_CURRENT_TASK, RTSEXCPT_ACCESS_VIOLATION, ctx);
      taskSuspend(0);
    }
    asked.push_back(std::string(pszObject) + "/" + std::to_string(ulRights));
    auto it = refused.find(pszObject);
    return it != refused.end() ? it->second : ERR_OK;
  }
  // The access error is one tag 0x7F holding the refusal result.
  RTS_RESULT IUserMgrAddOnlineAccessError(BINTAGWRITER* pWriter, RTS_RESULT r, const char*, RTS_UI32,
                                          RTS_UI32) override {
    RTS_UI32 ul = static_cast<RTS_UI32>(r);
    return BTagWriteSingleTag(pWriter, 0x7F, BTAG_ALIGN(4, 0), 0, &ul, 4);
  }
  RTS_HANDLE IUserMgrObjectAdd(const char*, RTS_RESULT* pResult) override {
    if (pResult != nullptr) *pResult = ERR_OK;
    return reinterpret_cast<RTS_HANDLE>(1);
  }
  RTS_RESULT IUserMgrObjectRemove(RTS_HANDLE) override { return ERR_OK; }
  std::vector<std::string> asked;
  std::map<std::string, RTS_RESULT> refused;
  bool bCrashOnce = false;
};
UserMgrDouble g_user;
IBase* CreateUserMgr(CLASSID, RTS_RESULT* pResult) {
  if (pResult != nullptr) *pResult = ERR_OK;
  return static_cast<ICmpUserMgr*>(&g_user);
}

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
    testcm::AddClass(CLASSID_CCM, CreateCM);
    testcm::AddClass(CLASSID_CCmpUserMgr, CreateUserMgr);
    g_cm.Clear();
    g_user.asked.clear();
    g_user.refused.clear();
    g_srv.pfHandler = nullptr;
    g_srv.finished.clear();
    g_user.bCrashOnce = false;
    g_log.texts.clear();
    ASSERT_EQ(ERR_OK, testcm::Load({SysMem__Entry, SysSem__Entry, CmpMemPool__Entry, CmpSettings__Entry,
                                    SysFile__Entry, SysCpuHandling__Entry, SysInt__Entry, SysEvent__Entry,
                                    SysTime__Entry, SysTimer__Entry, SysTask__Entry, CmpBinTagUtil__Entry,
                                    CmpEventMgr__Entry, CmpAsyncMgr__Entry, CmpApp__Entry}));
    InTask([&] {
      testcm::StartUp(SettgSetDatabaseName, CH_INIT3);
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
  APPLICATION* pApp = nullptr;
  InTask([&] { pApp = AppCreateApplication("Alpha", nullptr, nullptr); });
  ASSERT_NE(nullptr, pApp);
  g_user.bCrashOnce = true;
  // A login asks the user manager, which crashes.
  static RTS_UI8 content[] = {0x01, 0x08, 'A', 'l', 'p', 'h', 'a', 0, 0, 0};
  m_header = {};
  m_header.usServiceId = 1;
  m_header.ulContentSize = sizeof content;
  PROTOCOL_DATA_UNIT req = {content, sizeof content};
  PROTOCOL_DATA_UNIT rep = {m_reply, sizeof m_reply};
  RTS_RESULT r = 99;
  InTask([&] { r = g_srv.pfHandler(nullptr, 4, &m_header, req, rep); });
  EXPECT_EQ(ERR_PENDING, r);
  InTask([] { Sleep(5); });
  ASSERT_EQ(1u, g_srv.finished.size()) << "answered once, by the crash report";
  auto tags = Tags(g_srv.finished[0].reply);
  ASSERT_EQ(1u, tags.size());
  EXPECT_EQ(static_cast<RTS_UI32>(TAG_APP_ERROR), tags[0].id);
  EXPECT_EQ(1u, settgtest::U16At(tags[0].content, 0));
  bool bLogged = false;
  for (const std::string& s : g_log.texts)
    bLogged |= s == "2/8/1/36 *EXCEPTION* Async application service: application=<app>UNKNOWN</app>, "
                    "area=<area>undefined</area>, offset=<offset>undefined</offset>, IP=<address>0x1234</address>";
  EXPECT_TRUE(bLogged);
  EXPECT_EQ(ASYNCSTATE_EXCEPTION, AppSrvGetAsyncData(4)->ulJobState);
  // The channel's next request runs in the worker made anew.
  EXPECT_EQ(ERR_PENDING, Call(99, 4));
  InTask([] { Sleep(5); });
  EXPECT_EQ(2u, g_srv.finished.size());
}

// Two clients, each on its own channel, each sending its next request as
// soon as the previous one is answered: above the worker, so a client's
// next request arrives while the job that answered is still returning.
struct Client {
  RTS_UI32 ulChannel = 0;
  int iRequests = 0;
  int iAnswered = 0;
  bool bDone = false;
  RTS_UI8 request[4] = {};
  RTS_UI8 reply[64] = {};
  HEADER_TAG header = {};
};
int ClientBody(_Vx_usr_arg_t arg) {
  Client* c = reinterpret_cast<Client*>(arg);
  SEM_ID hAnswered = g_srv.ahAnswered[c->ulChannel];
  for (int i = 0; i < c->iRequests; i++) {
    c->header = {};
    c->header.usServiceId = 99;
    c->header.ulContentSize = 4;
    PROTOCOL_DATA_UNIT req = {c->request, 4};
    PROTOCOL_DATA_UNIT rep = {c->reply, sizeof c->reply};
    if (g_srv.pfHandler(nullptr, c->ulChannel, &c->header, req, rep) != ERR_PENDING) break;
    if (semTake(hAnswered, 2 * sysClkRateGet()) != OK) break;
    c->iAnswered++;
  }
  c->bDone = true;
  return 0;
}

TEST_F(AppService, TwoChannelsAThousandAsyncRequestsEachAllAnswered) {
  Start("[CmpApp]\nAsyncServices=1\n");
  static Client clients[2];
  const RTS_UI32 aulChannels[2] = {3, 17};
  for (int i = 0; i < 2; i++) {
    clients[i] = Client();
    clients[i].ulChannel = aulChannels[i];
    clients[i].iRequests = 1000;
    g_srv.ahAnswered[aulChannels[i]] = semBCreate(SEM_Q_PRIORITY, SEM_EMPTY);
  }
  InTask([&] {
    for (Client& c : clients)
      taskSpawn("tClient", 100, 0, 64 * 1024, reinterpret_cast<FUNCPTR>(ClientBody), reinterpret_cast<_Vx_usr_arg_t>(&c));
    bool bReal = host::kernelClockMode() == host::ClockMode::Real;
    for (int ms = 0; ms < 60000 && !(clients[0].bDone && clients[1].bDone); ms++) {
      if (bReal)
        taskDelay(1);
      else
        Sleep(1);
    }
  });
  for (const Client& c : clients) {
    EXPECT_TRUE(c.bDone);
    EXPECT_EQ(1000, c.iAnswered) << "channel " << c.ulChannel;
  }
  EXPECT_EQ(2000u, g_srv.finished.size());
  for (RTS_UI32 ul : aulChannels) {
    semDelete(g_srv.ahAnswered[ul]);
    g_srv.ahAnswered[ul] = nullptr;
  }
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


/* ---- the services ---------------------------------------------------------- */

using settgtest::Request;
using settgtest::Tag;
using settgtest::U16At;
using settgtest::U32At;

RTS_UI8 g_request[8192];
RTS_UI8 g_reply[8192];

// A request of group 2 in the user session 7 on channel 1; the finished
// reply's tags.
std::vector<Tag> Send(RTS_UI16 usService, const std::vector<RTS_UI8>& content, RTS_UI32 ulRoom = sizeof g_reply,
                      int bReplay = 0) {
  HEADER_TAG header = {};
  header.usServiceId = usService;
  header.ulSessionId = 7;
  header.ulContentSize = static_cast<RTS_UI32>(content.size());
  memcpy(g_request, content.data(), content.size());
  PROTOCOL_DATA_UNIT req = {g_request, header.ulContentSize};
  PROTOCOL_DATA_UNIT rep = {g_reply, ulRoom};
  RTS_RESULT r = 99;
  size_t n = g_srv.finished.size();
  InTask([&] {
    if (bReplay == 0) {
      r = g_srv.pfHandler(nullptr, 1, &header, req, rep);
      return;
    }
    r = AppServiceHandlerEx(nullptr, &header, req, &rep, bReplay, 0);
    g_srv.finished.push_back({0, std::vector<RTS_UI8>(rep.pData, rep.pData + rep.ulCount)});
  });
  EXPECT_EQ(ERR_OK, r);
  if (g_srv.finished.size() != n + 1) {
    ADD_FAILURE() << "no reply";
    return {};
  }
  return Tags(g_srv.finished.back().reply);
}

// "id:hex" for each tag, containers as "id{...}", in order.
std::string Shape(const std::vector<Tag>& tags) {
  std::string s;
  char sz[16];
  for (const Tag& t : tags) {
    snprintf(sz, sizeof sz, "%s%x", s.empty() ? "" : " ", t.id);
    s += sz;
    if ((t.id & 0x80) != 0 && t.id != 0xFF7F && t.id != 0xFF7D) {
      s += "{" + Shape(t.children) + "}";
      continue;
    }
    s += ":";
    for (RTS_UI8 b : t.content) {
      snprintf(sz, sizeof sz, "%02x", b);
      s += sz;
    }
  }
  return s;
}

std::string Text(const Tag& t) { return std::string(reinterpret_cast<const char*>(t.content.data())); }

std::vector<RTS_UI8> In81(std::function<void(Request&)> f) {
  Request r;
  r.Open(0x81);
  f(r);
  r.Close(0x81);
  return r.Done();
}

void NoInit(void*) {}

// Applications to serve: loaded (with a global init and a session on
// channel 1) or not.
APPLICATION* Make(const char* pszName, bool bLoaded = true, RTS_UI32 ulSession = 0) {
  APPLICATION* pApp = nullptr;
  InTask([&] {
    pApp = AppCreateApplication(pszName, nullptr, nullptr);
    if (pApp == nullptr) return;
    if (bLoaded) AppSetProgramLoaded(pApp, 1);
    AppSetGlobalInit(pApp, reinterpret_cast<RTS_VOID_FCTPTR>(NoInit));
    if (ulSession != 0) AppAddSessionId(pApp, ulSession, 1);
  });
  EXPECT_NE(nullptr, pApp);
  return pApp;
}

APPLICATION* Find(const char* pszName) {
  APPLICATION* p = nullptr;
  InTask([&] { p = AppFindApplicationByName(pszName, nullptr); });
  return p;
}

TEST_F(AppService, LoginGivesASessionTheGuidsAndTheKeptAreas) {
  Start("");
  APPLICATION* pApp = Make("Alpha");
  APPLICATION* pEmpty = Make("Empty", false);
  alignas(16) static RTS_UI8 area[64] = {};
  for (int i = 0; i < 8; i++) area[32 + i] = static_cast<RTS_UI8>(0xA0 + i);
  for (int i = 0; i < 16; i++) {
    reinterpret_cast<RTS_UI8*>(&pApp->CodeGuid)[i] = static_cast<RTS_UI8>(i + 1);
    reinterpret_cast<RTS_UI8*>(&pEmpty->CodeGuid)[i] = static_cast<RTS_UI8>(i + 1);
  }
  pApp->apArea[3].set(area);
  pApp->ausAreaType[3] = DA_KEEP;
  pApp->aulAreaSize[3] = sizeof area;

  auto tags = Send(1, Request().Text(1, "Nope").Done());
  EXPECT_EQ("81{10:0005}", Shape(tags)) << "unknown name";

  tags = Send(1, Request().Open(0x81).Text(1, "Alpha").Close(0x81).Done());
  ASSERT_EQ(1u, tags.size());
  ASSERT_EQ(2u, tags[0].children.size());
  const Tag& t = tags[0].children[0];
  ASSERT_EQ(0x10u, t.id);
  ASSERT_EQ(38u, t.content.size());
  EXPECT_EQ(0u, U16At(t.content, 0));
  EXPECT_EQ(101u, U32At(t.content, 2));
  EXPECT_EQ(1u, t.content[6]) << "code GUID";
  EXPECT_EQ(0u, t.content[22]) << "data GUID";
  EXPECT_EQ("12:a0a1a2a3a4a5a6a7", Shape({tags[0].children[1]}));
  EXPECT_EQ(pApp, AppFindApplicationBySessionId(101, nullptr));
  ASSERT_EQ(1u, g_user.asked.size());
  EXPECT_EQ("Device.PlcLogic.Alpha/1", g_user.asked[0]);

  // Without a program both GUIDs go, in the reply and in the record.
  tags = Send(1, Request().Text(1, "Empty").Done());
  ASSERT_EQ(1u, tags.size());
  EXPECT_EQ(std::vector<RTS_UI8>(32, 0), std::vector<RTS_UI8>(tags[0].children[0].content.begin() + 6,
                                                              tags[0].children[0].content.end()));
  EXPECT_EQ(0u, pEmpty->CodeGuid.Data1);

  // An area too small to hold the two words has none to give.
  pApp->aulAreaSize[3] = 36;
  tags = Send(1, Request().Text(1, "Alpha").Done());
  ASSERT_EQ(1u, tags.size());
  EXPECT_EQ(1u, tags[0].children.size()) << Shape(tags);

  // A refused login right: the access error alone, no session.
  g_user.refused["Device.PlcLogic.Alpha"] = 0x31;
  EXPECT_EQ("7f:31000000", Shape(Send(1, Request().Text(1, "Alpha").Done())));
  EXPECT_EQ(nullptr, AppFindApplicationBySessionId(104, nullptr));
}

TEST_F(AppService, LogoutAnswersEachSession) {
  Start("");
  APPLICATION* pApp = Make("Alpha", true, 0x55);
  InTask([&] { AppAddSessionId(pApp, 0x57, 2); });
  // 0x57 belongs to another channel than the request's: it stays.
  auto tags = Send(2, Request().U32(0, 0x55).Open(0x81).U32(0, 0x66).U32(0, 0x57).Close(0x81).Done());
  EXPECT_EQ("0:0000 1:0205 1:0205", Shape(tags));
  EXPECT_EQ(1, AppNumOfSessions(pApp));
  EXPECT_EQ(pApp, AppFindApplicationBySessionId(0x57, nullptr));
}

// A closed channel takes its application sessions with it.
TEST_F(AppService, ClosedChannelLogsItsSessionsOut) {
  Start("");
  APPLICATION* pApp = Make("Alpha", true, 0x55);
  InTask([&] {
    AppAddSessionId(pApp, 0x56, 1);
    AppAddSessionId(pApp, 0x57, 2);
    EVTPARAM_CmpChannelServer_ChannelClosed p = {};
    p.ulChannelHandle = 1;
    EventParam ev = {};
    ev.ulEvent = EVT_ChannelClosed;
    ev.pParamData.set(&p);
    CBChannelClosed(&ev);
  });
  EXPECT_EQ(1, AppNumOfSessions(pApp));
  EXPECT_EQ(pApp, AppFindApplicationBySessionId(0x57, nullptr));
}

TEST_F(AppService, CreateAsksTheParentsRightFirstAndReplacesByName) {
  Start("");
  Make("Parent");
  auto create = In81([](Request& r) { r.Text(0x10, "Child").Text(0x12, "Parent"); });
  g_user.refused["Device.PlcLogic.Parent"] = 0x31;
  EXPECT_EQ("7f:31000000", Shape(Send(3, create)));
  EXPECT_EQ(std::vector<std::string>{"Device.PlcLogic.Parent/8"}, g_user.asked) << "the second right is not asked";
  EXPECT_EQ(nullptr, Find("Child"));

  g_user.refused.clear();
  g_user.asked.clear();
  EXPECT_EQ("1:0000", Shape(Send(3, create)));
  EXPECT_EQ((std::vector<std::string>{"Device.PlcLogic.Parent/8", "Device.PlcLogic.Child/2"}), g_user.asked);
  APPLICATION* pChild = Find("Child");
  ASSERT_NE(nullptr, pChild);
  EXPECT_EQ(Find("Parent"), pChild->pParent.get());

  // Again: the old record is exited and deleted, a new one takes its place.
  EXPECT_EQ("1:0000", Shape(Send(3, create)));
  EXPECT_NE(nullptr, Find("Child"));
  g_user.asked.clear();
  EXPECT_EQ("1:0200", Shape(Send(3, In81([](Request& r) { r.U32(0x11, 0); })))) << "no name";
  std::string longName(APP_NAME_LEN, 'L');
  EXPECT_EQ("1:0200", Shape(Send(3, In81([&](Request& r) { r.Text(0x10, longName); })))) << "a name that does not fit";
  EXPECT_TRUE(g_user.asked.empty());
}

TEST_F(AppService, StoreOnlyOnDownloadKeepsTheLoadedApplicationUnlessReplayed) {
  Start("[CmpApp]\nBootproject.StoreOnlyOnDownload=1\n");
  APPLICATION* pOld = Make("Alpha");
  auto create = In81([](Request& r) { r.Text(0x10, "Alpha"); });
  EXPECT_EQ("1:0005", Shape(Send(3, create)));
  EXPECT_EQ(pOld, Find("Alpha"));
  g_user.asked.clear();
  EXPECT_EQ("1:0000", Shape(Send(3, create, sizeof g_reply, 1)));
  EXPECT_TRUE(g_user.asked.empty()) << "a replay asks no right";
  APPLICATION* pNew = Find("Alpha");
  ASSERT_NE(nullptr, pNew);
  EXPECT_EQ(PLC_STATE_STORE_BOOTPROJECT_ONLY, pNew->ulOperatingState & PLC_STATE_STORE_BOOTPROJECT_ONLY);

  // A re-initialisation only marks the loaded application, which keeps
  // running with its sessions.
  APPLICATION* pBeta = Make("Beta", true, 0x55);
  EXPECT_EQ("81{1:0000}", Shape(Send(36, In81([](Request& r) { r.Text(0x10, "Beta"); }))));
  EXPECT_EQ(PLC_STATE_PROGRAM_LOADED | PLC_STATE_STORE_BOOTPROJECT_ONLY, pBeta->ulOperatingState);
  EXPECT_EQ(1, AppNumOfSessions(pBeta));
}

TEST_F(AppService, DeleteRemovesTheApplicationOrAnswersTwo) {
  Start("");
  Make("Alpha", true, 0x55);
  EXPECT_EQ("81{1:0200}", Shape(Send(4, In81([](Request& r) { r.Text(0x10, "Nope"); }))));
  EXPECT_EQ("81{1:0000}", Shape(Send(4, In81([](Request& r) { r.Text(0x10, "Alpha"); }))));
  EXPECT_EQ(nullptr, Find("Alpha"));
  EXPECT_EQ(nullptr, AppFindApplicationBySessionId(0x55, nullptr));
}

TEST_F(AppService, StartAndStopBySessionWithTheStopVeto) {
  Start("");
  APPLICATION* pApp = Make("Alpha", true, 0x55);
  Make("Empty", false, 0x56);
  auto session = [](RTS_UI32 ul) { return In81([ul](Request& r) { r.U32(0x11, ul); }); };
  EXPECT_EQ("75:0205", Shape(Send(16, session(0x66))));
  EXPECT_EQ("75:0405", Shape(Send(16, session(0x56))));
  EXPECT_EQ("", Shape(Send(16, In81([](Request&) {}))));
  EXPECT_EQ("0:0000", Shape(Send(16, session(0x55))));
  EXPECT_EQ(static_cast<RTS_UI32>(AS_RUN), pApp->ulState);
  EXPECT_EQ("Device.PlcLogic.Alpha/4", g_user.asked.back());

  g_cm.disabledOperation = APP_OPERATION_STOP;
  g_cm.disabledBy = APP_REFUSED_BY_IEC;
  auto tags = Send(17, session(0x55));
  ASSERT_EQ(1u, tags.size());
  EXPECT_EQ(0xFF7Du, tags[0].id);
  EXPECT_EQ("2/65540/1/34 Stop denied on <app>Alpha</app> from <cmpid>IEC=0x00001000</cmpid>", Text(tags[0]));
  EXPECT_EQ(static_cast<RTS_UI32>(AS_RUN), pApp->ulState);

  g_cm.disabledOperation = 0;
  EXPECT_EQ("0:0000", Shape(Send(17, session(0x55))));
  EXPECT_EQ(static_cast<RTS_UI32>(AS_STOP), pApp->ulState);
}

TEST_F(AppService, ResetAnswersPerTagAndAsksTheVetoOnlyForWarmAndCold) {
  Start("");
  Make("Alpha", true, 0x55);
  g_cm.disabledOperation = APP_OPERATION_RESET;
  g_cm.disabledBy = 0x77;
  // To the origin: no veto asked, and the application is gone.
  auto tags = Send(18, In81([](Request& r) { r.Bytes(0x10, {2, 0}).U32(0x11, 0x55); }));
  EXPECT_EQ("0:0000 0:0000", Shape(tags));
  EXPECT_TRUE(std::find(g_cm.asked.begin(), g_cm.asked.end(), static_cast<RTS_UI32>(APP_OPERATION_RESET)) ==
              g_cm.asked.end());
  EXPECT_EQ(nullptr, Find("Alpha"));

  APPLICATION* pBeta = Make("Beta", true, 0x56);
  pBeta->ulState = AS_RUN;
  tags = Send(18, In81([](Request& r) { r.Bytes(0x10, {0, 0}).U32(0x11, 0x56); }));
  ASSERT_EQ(1u, tags.size());
  EXPECT_EQ("2/65540/1/52 Reset denied on <app>Beta</app> from <cmpid>0x00000077</cmpid>", Text(tags[0]));
  EXPECT_EQ(static_cast<RTS_UI32>(AS_RUN), pBeta->ulState) << "untouched";

  // Two sessions, the second without a global init: its failure alone.
  g_cm.disabledOperation = 0;
  APPLICATION* pGamma = Make("Gamma", true, 0x57);
  pGamma->pfGlobalInit = 0;
  tags = Send(18, In81([](Request& r) { r.Bytes(0x10, {1, 0}).U32(0x11, 0x56).U32(0x11, 0x57); }));
  EXPECT_EQ("1:0405", Shape(tags));
  EXPECT_EQ(static_cast<RTS_UI32>(AS_STOP), pBeta->ulState) << "the first reset stays done";
}

std::vector<RTS_UI32> g_exitStates;
void RecordExit(EventParam* p) {
  const APPLICATION* pApp = static_cast<const Ptr32<APPLICATION>*>(p->pParamData.get())->get();
  g_exitStates.push_back(pApp->ulOperatingState);
}

TEST_F(AppService, ReinitialiseClearsAnExceptionBeforeTheExit) {
  Start("");
  APPLICATION* pApp = Make("Alpha", true, 0x55);
  pApp->ulOperatingState |= PLC_STATE_EXCEPTION | PLC_STATE_DOWNLOAD | PLC_STATE_RUN_AFTER_DOWNLOAD;
  pApp->ulException = 5;
  g_exitStates.clear();
  InTask([] { EventRegisterCallbackFunction(EventOpen(EVT_PrepareExit, CMPID_CmpApp, nullptr), RecordExit, 0); });
  EXPECT_EQ("81{1:0000 1:0105}", Shape(Send(36, In81([](Request& r) {
              r.Text(0x10, "Alpha").Text(0x10, "Nope").Text(0x10, "Alpha");
            }))));
  EXPECT_EQ(std::vector<RTS_UI32>{PLC_STATE_PROGRAM_LOADED}, g_exitStates);
  EXPECT_EQ(PLC_STATE_EXIT, pApp->ulOperatingState);
  EXPECT_EQ(0, AppNumOfSessions(pApp));
  EXPECT_EQ(pApp, Find("Alpha")) << "the record stays";

  g_cm.disabledOperation = APP_OPERATION_DOWNLOAD;
  g_cm.disabledBy = 0x12;
  auto tags = Send(36, In81([](Request& r) { r.Text(0x10, "Alpha"); }));
  ASSERT_EQ(1u, tags.size());
  EXPECT_EQ("2/65540/1/50 Download denied on <app>Alpha</app> from <cmpid>0x00000012</cmpid>", Text(tags[0]));
}

TEST_F(AppService, ListsTakeTheirRangeAndWhatFits) {
  Start("");
  for (const char* psz : {"A0", "A1", "A2", "A3", "A4"}) Make(psz);
  Find("A1")->ulState = AS_RUN;
  Find("A2")->ulLinkFlags = 1;
  auto range = [](RTS_UI32 ulFirst, RTS_UI32 ulBound) {
    Request r;
    r.Bytes(1, {static_cast<RTS_UI8>(ulFirst), 0, 0, 0, static_cast<RTS_UI8>(ulBound), 0, 0, 0});
    return r.Done();
  };
  struct Case {
    RTS_UI16 usService;
    std::vector<RTS_UI8> request;
    RTS_UI32 ulRoom;
    const char* pszShape;
  } cases[] = {
      {24, range(2, 4), sizeof g_reply, "81{2:02000000 3:413200000000 3:413300000000 1:0000}"},
      {24, range(8, 8), sizeof g_reply, "81{2:08000000 1:0000}"},
      {24, {}, sizeof g_reply, "81{2:00000000 3:413000000000 3:413100000000 3:413200000000 3:413300000000 3:413400000000 1:0000}"},
      {24, {}, 20 + 48, "81{2:00000000 3:413000000000 3:413100000000 1:0303}"},
      {37, range(1, 3), sizeof g_reply, "81{4:014131000000 4:ff4132000000 1:0000}"},
      {37, {}, 20 + 36, "81{4:024130000000 4:014131000000 1:0303}"},
      {24, {}, 16, ""},  // no room for a reply at all: an empty one
  };
  for (const Case& c : cases) EXPECT_EQ(c.pszShape, Shape(Send(c.usService, c.request, c.ulRoom))) << c.usService;
}

TEST_F(AppService, StateAndAreaOffsetBySession) {
  Start("");
  APPLICATION* pApp = Make("Alpha", true, 0x55);
  pApp->ulState = AS_RUN;
  alignas(16) static RTS_UI8 area[64];
  pApp->apArea[2].set(area);
  pApp->aulAreaSize[2] = sizeof area;
  EXPECT_EQ("82{13:00000100000001000000 19:6e6f746500000000}",
            Shape(Send(20, In81([](Request& r) { r.U32(0x11, 0x55).Bytes(0x18, {}).Bytes(0x19, {}); }))));
  EXPECT_EQ("82{}", Shape(Send(20, In81([](Request& r) { r.Bytes(0x18, {}).U32(0x11, 0x55); }))));
  EXPECT_EQ("75:0205", Shape(Send(20, In81([](Request& r) { r.U32(0x11, 0x66); }))));

  RTS_UI32 ulIn = 0, ulOut = 0;
  Addr32From(area + 0x24, &ulIn);
  Addr32From(area + sizeof area, &ulOut);
  auto tags = Send(23, In81([&](Request& r) {
    r.Bytes(0x11, {0x55, 0, 0, 0, static_cast<RTS_UI8>(ulIn), static_cast<RTS_UI8>(ulIn >> 8),
                   static_cast<RTS_UI8>(ulIn >> 16), static_cast<RTS_UI8>(ulIn >> 24)});
    r.Bytes(0x11, {0x55, 0, 0, 0, static_cast<RTS_UI8>(ulOut), static_cast<RTS_UI8>(ulOut >> 8),
                   static_cast<RTS_UI8>(ulOut >> 16), static_cast<RTS_UI8>(ulOut >> 24)});
  }));
  EXPECT_EQ("82{14:020024000000} 82{}", Shape(tags));
}

TEST_F(AppService, InformationByNameOrOfTheFirstLoadedApplication) {
  Start("");
  Make("Empty", false);
  APPLICATION* pApp = Make("Alpha");
  static char szTitle[] = "Counter", szAuthor[] = "Ann";
  pApp->Info.pInfo1.set(szTitle);
  pApp->Info.pInfo4.set(szAuthor);
  pApp->Info.ulInfo3 = 0x01020304;
  auto name = [](const char* psz) { return In81([psz](Request& r) { r.Text(0x10, psz); }); };
  EXPECT_EQ("87{1:436f756e746572000000 3:04030201 4:416e6e000000}", Shape(Send(41, name("Alpha"))));
  EXPECT_EQ("87{ff7f:0105}", Shape(Send(41, In81([](Request&) {}))));
  EXPECT_EQ("87{ff7f:0405}", Shape(Send(41, name("Empty"))));
  EXPECT_EQ("88{ff7f:0405}", Shape(Send(49, name("Empty"))));
  // Without a name: the first loaded one, whose code has no property
  // functions here.
  EXPECT_EQ("88{ff7f:0100}", Shape(Send(49, In81([](Request&) {}))));
}

}  // namespace
