// The service server on the real logger, settings, semaphore and event
// components: every call crosses their interfaces, so a slot that is
// called wrongly shows up here (a lock that is never given back, a log
// entry that never arrives, a service group that is never registered, an
// event parameter read from the wrong place).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "CmpBinTagUtil.h"
#include "CmpEventMgr.h"
#include "CmpLog.h"
#include "CmpMemPool.h"
#include "CmpSettings.h"
#include "CmpSrv.h"
#include "SettgTestEnv.h"
#include "SrvTestDoubles.h"
#include "SysMem.h"
#include "SysSem.h"
#include "TestCM.h"
#include "taskLib.h"

using namespace settgtest;

namespace {

srvtest::ChannelServer s_channel;
IBase* CreateChannel(CLASSID, RTS_RESULT* pResult) {
  if (pResult != nullptr) *pResult = ERR_OK;
  return &s_channel;
}

alignas(4) RTS_UI8 s_request[256];
alignas(4) RTS_UI8 s_reply[1024];

class SrvOnRealComponents : public ::testing::Test {
 protected:
  void SetUp() override {
    NewCard();
    PutFile("QSYSTEM/talo4.cfg", "[CmpLog]\r\n");
    s_channel = srvtest::ChannelServer();
    testcm::Reset();
    testcm::AddClass(CLASSID_CCmpChannelServer, CreateChannel);
    ASSERT_EQ(ERR_OK, testcm::Load({SysMem__Entry, CmpBinTagUtil__Entry, SysSem__Entry, CmpMemPool__Entry,
                                    CmpSettings__Entry, CmpLog__Entry, CmpEventMgr__Entry,
                                    CmpSrv__Entry}));
    InTask([] {
      testcm::StartUp(SettgSetDatabaseName, CH_INIT3);
    });
  }
  void TearDown() override {
    InTask([] {
      for (RTS_UI32 h : {CH_EXIT3, CH_EXIT2, CH_EXIT, CH_EXIT_SYSTEM}) testcm::CallHook(h, 0, 0, true);
    });
  }

  // Dispatches a request of the service protocol on channel 4 in the
  // calling task; the reply lands in the channel double.
  static void Dispatch(RTS_UI16 usGroup, RTS_UI16 usService) {
    HEADER_TAG h{};
    h.usProtocolId = BTAG_PROTOCOL_SERVICE;
    h.usHeaderSize = 16;
    h.usServiceGroup = usGroup;
    h.usServiceId = usService;
    h.ulSessionId = 7;
    h.ulContentSize = 0;
    memcpy(s_request, &h, sizeof(h));
    s_channel.open = true;
    s_channel.channel = 4;
    s_channel.request = PROTOCOL_DATA_UNIT{s_request, sizeof(h)};
    s_channel.reply = PROTOCOL_DATA_UNIT{s_reply, sizeof(s_reply)};
    ServerAppHandleRequest2(RTS_INVALID_HANDLE, 4, s_channel.request, s_channel.reply);
  }
  // The error code of the last reply's error tag; -1 without one.
  static int LastErrorTag() {
    if (s_channel.sent.empty() || s_channel.sent.back().size() != 28) return -1;
    const std::vector<RTS_UI8>& s = s_channel.sent.back();
    return s[26] | (s[27] << 8);
  }
};

// The logger and the settings register their service groups through the
// server's interface; a group reached gets its own answer (770, unknown
// service id), not the server's 769 for a group nobody registered.
TEST_F(SrvOnRealComponents, LogAndSettingsGroupsAreRegisteredThroughTheInterface) {
  struct Case {
    RTS_UI16 usGroup;
    int iAnswer;
  };
  for (const Case& c : {Case{SRV_GROUP_LOG, 770}, Case{SRV_GROUP_SETTINGS, 770}, Case{0x55, 769}}) {
    InTask([&] { Dispatch(c.usGroup, 99); });
    EXPECT_EQ(c.iAnswer, LastErrorTag()) << "group " << c.usGroup;
  }
  // A request the settings refuse is answered by the settings component
  // itself, finished through the server's interface.
  s_channel.sent.clear();
  InTask([] { Dispatch(SRV_GROUP_SETTINGS, 1); });
  ASSERT_EQ(1u, s_channel.sent.size());
  EXPECT_EQ(-1, LastErrorTag());
  HEADER_TAG h;
  memcpy(&h, s_channel.sent[0].data(), sizeof(h));
  EXPECT_EQ(0x86, h.usServiceGroup);
  EXPECT_EQ(s_channel.sent[0].size(), 20u + h.ulContentSize);
  EXPECT_GT(h.ulContentSize, 0u);
}

RTS_RESULT PendingHandler(RTS_UI32, HEADER_TAG*, PROTOCOL_DATA_UNIT, PROTOCOL_DATA_UNIT) {
  return ERR_PENDING;
}

TEST_F(SrvOnRealComponents, ServerErrorsReachTheStandardLogger) {
  InTask([] {
    ASSERT_EQ(ERR_OK, ServerRegisterServiceHandler(0x40, PendingHandler));
    Dispatch(0x40, 1);
    EXPECT_EQ(ERR_PARAMETER, ServerFinishRequest(4, PROTOCOL_DATA_UNIT{s_reply + 24, 4}));
  });
  LogEntry e;
  RTS_RESULT r = ERR_FAILED;
  bool bFound = false;
  for (int i = LogGetFirstEntry(nullptr, &e, &r); i >= 0; i = LogGetNextEntry(nullptr, i, &e, &r)) {
    if (std::string(e.szInfo) != "Invalid content pointer in call to ServerFinishRequest") continue;
    bFound = true;
    EXPECT_EQ(static_cast<RTS_UI32>(CMPID_CmpSrv), e.CmpId);
    EXPECT_EQ(LOG_ERROR, e.iClassId);
    EXPECT_EQ(2u, e.iErrorId);
    EXPECT_EQ(1, e.iInfoId);
  }
  EXPECT_TRUE(bFound);
}

TEST_F(SrvOnRealComponents, UserNotificationComesFromTheLogger) {
  BINTAGWRITER w;
  PROTOCOL_DATA_UNIT reply = {s_reply + 20, sizeof(s_reply) - 20};
  EXPECT_EQ(ERR_NO_OBJECT, SrvGetUserNotificationService(&w, &reply));
  LogAdd(nullptr, 2, LOG_USER_NOTIFY | LOG_ERROR, 1, 0x32, "Download denied");
  ASSERT_EQ(ERR_OK, SrvGetUserNotificationService(&w, &reply));
  RTS_UI8* p = nullptr;
  RTS_UI32 n = 0;
  ASSERT_EQ(ERR_OK, BTagWriterFinish(&w, &p, &n));
  BINTAGREADER rd;
  ASSERT_EQ(ERR_OK, BTagReaderInit(&rd, p, n));
  RTS_UI32 cid = 0, tid = 0, len = 0;
  RTS_RESULT r = ERR_FAILED;
  RTS_UI8* c = BTagReaderGetFirstTag(&rd, &cid, &tid, &len, &r);
  ASSERT_EQ(ERR_OK, r);
  EXPECT_EQ(static_cast<RTS_UI32>(SRV_USER_NOTIFY_TAG), tid);
  RTS_UI32 ids[4];
  memcpy(ids, c, sizeof(ids));
  EXPECT_EQ((std::vector<RTS_UI32>{2, LOG_USER_NOTIFY | LOG_ERROR, 1, 0x32}),
            std::vector<RTS_UI32>(ids, ids + 4));
  EXPECT_EQ(0, memcmp(c + 16, "|Download denied", 16));
}

// A component that opens an event of the server's class serves that
// service group: the server makes the group's event when it hears of the
// opening, and posts each request of the group to it with the request
// record as parameter.
std::vector<RTS_UI32> s_served;
void ServeGroup(EventParam* pEventParam) {
  s_served.push_back(pEventParam->ulEvent);
  EVTPARAM_CmpSrv* p = static_cast<EVTPARAM_CmpSrv*>(pEventParam->pParamData.get());
  if (p == nullptr || pEventParam->ulProvider != CMPID_CmpSrv) return;
  BINTAGWRITER w;
  BTagWriterInit(&w, p->pReply.get(), p->ulReplyLen);
  BTagWriteSingleTag(&w, 0x01, BTAG_ALIGN(4, 0), 1, "ok", 2);
  RTS_UI8* pData = nullptr;
  RTS_UI32 n = 0;
  BTagWriterFinish(&w, &pData, &n);
  p->ulReplyLen = n;
  p->Result = ERR_OK;
}

TEST_F(SrvOnRealComponents, EventServedGroupsGetTheirRequestsThroughTheEventManager) {
  s_served.clear();
  RTS_HANDLE hServed = RTS_INVALID_HANDLE, hIdle = RTS_INVALID_HANDLE;
  InTask([&] {
    RTS_RESULT r = ERR_FAILED;
    hServed = EventOpen(0x77, CMPID_CmpSrv, &r);
    ASSERT_EQ(ERR_OK, r);
    ASSERT_EQ(ERR_OK, EventRegisterCallbackFunction(hServed, ServeGroup, 0));
    hIdle = EventOpen(0x78, CMPID_CmpSrv, &r);
    ASSERT_EQ(ERR_OK, r);
    Dispatch(0x77, 3);
  });
  EXPECT_EQ((std::vector<RTS_UI32>{0x77}), s_served);
  ASSERT_EQ(1u, s_channel.sent.size());
  HEADER_TAG h;
  memcpy(&h, s_channel.sent[0].data(), sizeof(h));
  EXPECT_EQ(0xF7, h.usServiceGroup);
  EXPECT_EQ(3, h.usServiceId);
  ASSERT_EQ(28u, s_channel.sent[0].size());
  EXPECT_EQ(0, memcmp(s_channel.sent[0].data() + 24, "ok", 2));
  // A group whose event has no callback keeps the preset answer.
  InTask([] { Dispatch(0x78, 3); });
  EXPECT_EQ(770, LastErrorTag());
  InTask([&] {
    EventUnregisterCallbackFunction(hServed, ServeGroup);
    EventClose(hServed);
    EventClose(hIdle);
  });
}

// The group lock is the semaphore object: a registration takes and gives
// it back, so a registration from another task goes through at once; a
// request's handler holds it, so that registration waits for the reply.
std::vector<std::string> s_events;

int RegisterOther(_Vx_usr_arg_t ulGroup) {
  RTS_RESULT r = ServerRegisterServiceHandler(static_cast<RTS_UI32>(ulGroup),
                                              [](RTS_UI32, HEADER_TAG*, PROTOCOL_DATA_UNIT,
                                                 PROTOCOL_DATA_UNIT) -> RTS_RESULT { return ERR_OK; });
  s_events.push_back("registered " + std::to_string(ulGroup) + " " + std::to_string(r));
  return 0;
}

RTS_RESULT SpawningHandler(RTS_UI32, HEADER_TAG*, PROTOCOL_DATA_UNIT, PROTOCOL_DATA_UNIT) {
  // More urgent than the dispatching task: runs at once unless it waits.
  taskSpawn("tReg2", 90, 0, 64 * 1024, reinterpret_cast<FUNCPTR>(RegisterOther), 0x42);
  s_events.push_back("handler done");
  return ERR_NO_APPLICATION_SERVICE;
}

TEST_F(SrvOnRealComponents, GroupLockIsGivenBackToOtherTasks) {
  s_events.clear();
  InTask([] {
    ASSERT_EQ(ERR_OK, ServerRegisterServiceHandler(0x40, SpawningHandler));
    taskSpawn("tReg1", 90, 0, 64 * 1024, reinterpret_cast<FUNCPTR>(RegisterOther), 0x41);
    s_events.push_back("spawned");
    Dispatch(0x40, 1);
    s_events.push_back("dispatched");
  });
  EXPECT_EQ((std::vector<std::string>{"registered 65 0", "spawned", "handler done",
                                      "registered 66 0", "dispatched"}),
            s_events);
}

}  // namespace
