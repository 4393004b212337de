// The service server against its API: dispatch by service group and
// protocol, the reply header, the error tag, pending replies and finish,
// registration rules and session ids.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "SrvTestDoubles.h"

namespace {

alignas(4) RTS_UI8 g_request[1024];
alignas(4) RTS_UI8 g_reply[1024];

struct Req {
  RTS_UI16 protocol = BTAG_PROTOCOL_SERVICE;
  RTS_UI16 headerSize = 16;
  RTS_UI32 group = 0x55;
  RTS_UI16 service = 3;
  RTS_UI32 session = 7;
  std::vector<RTS_UI8> content;
  RTS_I32 claimExtra = 0;  // content size beyond the bytes sent
};

PROTOCOL_DATA_UNIT Build(const Req& r) {
  memset(g_request, 0, sizeof(g_request));
  HEADER_TAG h{};
  h.usProtocolId = r.protocol;
  h.usHeaderSize = r.headerSize;
  h.usServiceGroup = static_cast<RTS_UI16>(r.group);
  h.usServiceId = r.service;
  h.ulSessionId = r.session;
  h.ulContentSize = static_cast<RTS_UI32>(r.content.size() + r.claimExtra);
  h.usServiceGroupHigh = static_cast<RTS_UI16>(r.group >> 16);
  RTS_UI32 hdrLen = r.headerSize + 4u;
  memcpy(g_request, &h, hdrLen < 20 ? hdrLen : 20);
  memcpy(g_request + hdrLen, r.content.data(), r.content.size());
  return PROTOCOL_DATA_UNIT{g_request, static_cast<RTS_UI32>(hdrLen + r.content.size())};
}

struct Seen {
  int calls = 0;
  RTS_HANDLE router = nullptr;
  RTS_UI32 channel = 0;
  PROTOCOL_DATA_UNIT request{nullptr, 0};
  PROTOCOL_DATA_UNIT reply{nullptr, 0};
  RTS_RESULT answer = ERR_OK;
} g_seen;

RTS_RESULT Handler(RTS_UI32 ch, HEADER_TAG*, PROTOCOL_DATA_UNIT req, PROTOCOL_DATA_UNIT reply) {
  g_seen.calls++;
  g_seen.channel = ch;
  g_seen.request = req;
  g_seen.reply = reply;
  return g_seen.answer;
}
RTS_RESULT Handler2(RTS_HANDLE hRouter, RTS_UI32 ch, HEADER_TAG* h, PROTOCOL_DATA_UNIT req,
                    PROTOCOL_DATA_UNIT reply) {
  g_seen.router = hRouter;
  return Handler(ch, h, req, reply);
}
RTS_RESULT OtherHandler(RTS_UI32, HEADER_TAG*, PROTOCOL_DATA_UNIT, PROTOCOL_DATA_UNIT) { return ERR_OK; }

struct CmpSrvFixture : ::testing::Test {
  srvtest::Server srv;
  void SetUp() override {
    g_seen = Seen{};
    srv.Start();
  }
  void TearDown() override { srv.Stop(); }

  // Dispatches a request on a channel (4 unless told) whose reply buffer
  // is g_reply.
  void Dispatch(const Req& r, RTS_HANDLE hRouter = RTS_INVALID_HANDLE, RTS_UI32 ulChannel = 4) {
    memset(g_reply, 0xCC, sizeof(g_reply));
    srv.channel.sent.clear();
    PROTOCOL_DATA_UNIT req = Build(r);
    srv.channel.open = true;
    srv.channel.channel = ulChannel;
    srv.channel.request = req;
    srv.channel.reply = PROTOCOL_DATA_UNIT{g_reply, sizeof(g_reply)};
    ASSERT_EQ(ERR_OK, ServerAppHandleRequest2(hRouter, ulChannel, req, srv.channel.reply));
  }
  HEADER_TAG SentHeader(size_t i = 0) {
    HEADER_TAG h{};
    memcpy(&h, srv.channel.sent.at(i).data(), sizeof(h));
    return h;
  }
  std::vector<RTS_UI8> SentContent(size_t i = 0) {
    const auto& s = srv.channel.sent.at(i);
    return std::vector<RTS_UI8>(s.begin() + 20, s.end());
  }
};

using CmpSrv = CmpSrvFixture;

std::vector<RTS_UI8> ErrorTag(RTS_UI16 code) {
  return {0xFF, 0xFE, 0x03, 0x82, 0x80, 0x00, static_cast<RTS_UI8>(code), static_cast<RTS_UI8>(code >> 8)};
}

TEST_F(CmpSrv, UnregisteredGroupIsAnsweredWith769) {
  Dispatch(Req{});
  ASSERT_EQ(1u, srv.channel.sent.size());
  HEADER_TAG h = SentHeader();
  EXPECT_EQ(0xCD55, h.usProtocolId);
  EXPECT_EQ(16, h.usHeaderSize);
  EXPECT_EQ(0xD5, h.usServiceGroup);
  EXPECT_EQ(3, h.usServiceId);
  EXPECT_EQ(7u, h.ulSessionId);
  EXPECT_EQ(8u, h.ulContentSize);
  EXPECT_EQ(ErrorTag(769), SentContent());
}

TEST_F(CmpSrv, OtherProtocolWithoutHandlerGetsAnEmptyReply) {
  Req r;
  r.protocol = 0x1234;
  Dispatch(r);
  ASSERT_EQ(1u, srv.channel.sent.size());
  EXPECT_EQ(0u, SentHeader().ulContentSize);
  EXPECT_EQ(20u, srv.channel.sent[0].size());
}

TEST_F(CmpSrv, GroupKeyTakesTheHighWordOnlyFromALongHeader) {
  ASSERT_EQ(ERR_OK, ServerRegisterServiceHandler(0x10030055, Handler));
  struct Case {
    RTS_UI16 headerSize;
    RTS_UI32 group;
    int calls;
    RTS_UI32 contentOffset;
  };
  const Case cases[] = {{16, 0x10030055, 1, 20}, {16, 0x55, 0, 20}, {12, 0x10030055, 0, 16}};
  for (const Case& c : cases) {
    g_seen = Seen{};
    g_seen.answer = ERR_NO_APPLICATION_SERVICE;
    Req r;
    r.headerSize = c.headerSize;
    r.group = c.group;
    r.content = {1, 2, 3, 4};
    Dispatch(r);
    EXPECT_EQ(c.calls, g_seen.calls) << c.headerSize << " " << std::hex << c.group;
    ASSERT_EQ(1u, srv.channel.sent.size());
    HEADER_TAG h = SentHeader();
    EXPECT_EQ(c.calls ? 0x1003 : (c.headerSize >= 16 ? c.group >> 16 : 0), h.usServiceGroupHigh);
    EXPECT_EQ(ErrorTag(c.calls ? 770 : 769), SentContent());
    if (c.calls) {
      EXPECT_EQ(g_request + c.contentOffset, g_seen.request.pData);
      EXPECT_EQ(4u, g_seen.request.ulCount);
      EXPECT_EQ(g_reply + 20, g_seen.reply.pData);
      EXPECT_EQ(sizeof(g_reply) - 20, g_seen.reply.ulCount);
    }
  }
  // A 16-byte header: the content follows at 16 and the low word alone counts.
  ASSERT_EQ(ERR_OK, ServerRegisterServiceHandler(0x56, Handler));
  g_seen = Seen{};
  g_seen.answer = ERR_PENDING;
  Req r;
  r.headerSize = 12;
  r.group = 0x56;
  r.content = {9, 8, 7, 6};
  Dispatch(r);
  EXPECT_EQ(1, g_seen.calls);
  EXPECT_EQ(g_request + 16, g_seen.request.pData);
  EXPECT_EQ(9, g_seen.request.pData[0]);
}

TEST_F(CmpSrv, PendingReplyIsSentOnlyByServerFinishRequest) {
  ASSERT_EQ(ERR_OK, ServerRegisterServiceHandler(2, Handler));
  g_seen.answer = ERR_PENDING;
  Req r;
  r.group = 2;
  Dispatch(r);
  EXPECT_EQ(1, g_seen.calls);
  EXPECT_TRUE(srv.channel.sent.empty());

  // The reply content must be the buffer the handler was given.
  PROTOCOL_DATA_UNIT wrong = {g_reply + 24, 4};
  EXPECT_EQ(ERR_PARAMETER, ServerFinishRequest(4, wrong));
  ASSERT_FALSE(srv.log.texts.empty());
  EXPECT_EQ("Invalid content pointer in call to ServerFinishRequest", srv.log.texts.back());
  EXPECT_EQ((std::vector<RTS_UI32>{28, 4, 2, 1}), srv.log.last);
  EXPECT_TRUE(srv.channel.sent.empty());
  // Nor may it run past the reply buffer.
  EXPECT_EQ(ERR_PARAMETER, ServerFinishRequest(4, PROTOCOL_DATA_UNIT{g_reply + 20, sizeof(g_reply)}));

  BINTAGWRITER w;
  ASSERT_EQ(ERR_OK, BTagWriterInit(&w, g_seen.reply.pData, g_seen.reply.ulCount));
  ASSERT_EQ(ERR_OK, BTagWriteSingleTag(&w, 0x01, BTAG_ALIGN(4, 0), 1, "ok", 2));
  PROTOCOL_DATA_UNIT done;
  ASSERT_EQ(ERR_OK, BTagWriterFinish(&w, &done.pData, &done.ulCount));
  EXPECT_EQ(ERR_OK, ServerFinishRequest(4, done));
  ASSERT_EQ(1u, srv.channel.sent.size());
  EXPECT_EQ(8u, SentHeader().ulContentSize);
  EXPECT_EQ(0x82, SentHeader().usServiceGroup);
  EXPECT_EQ(28u, srv.channel.sent[0].size());
  // The channel has no open request any more.
  EXPECT_EQ(ERR_FAILED, ServerFinishRequest(4, done));
}

TEST_F(CmpSrv, HandlerResultsDecideTheReply) {
  ASSERT_EQ(ERR_OK, ServerRegisterServiceHandler3(0x21, Handler2));
  struct Case {
    RTS_RESULT answer;
    size_t sent;
  };
  const Case cases[] = {{ERR_OK, 0}, {ERR_PENDING, 0}, {ERR_NO_APPLICATION_SERVICE, 1}, {0x12345, 1}};
  for (const Case& c : cases) {
    g_seen = Seen{};
    g_seen.answer = c.answer;
    Req r;
    r.group = 0x21;
    Dispatch(r, reinterpret_cast<RTS_HANDLE>(0x77));
    EXPECT_EQ(reinterpret_cast<RTS_HANDLE>(0x77), g_seen.router);
    ASSERT_EQ(c.sent, srv.channel.sent.size()) << c.answer;
    if (c.sent) {
      EXPECT_EQ(ErrorTag(static_cast<RTS_UI16>(c.answer)), SentContent());
    }
  }
}

TEST_F(CmpSrv, RequestClaimingMoreThanReceivedNeverReachesAHandler) {
  ASSERT_EQ(ERR_OK, ServerRegisterServiceHandler(2, Handler));
  struct Case {
    RTS_UI16 headerSize;
    RTS_I32 claimExtra;
  };
  const Case cases[] = {{16, 1}, {16, 0x7FFFFFFF}, {8, 0}};
  for (const Case& c : cases) {
    g_seen = Seen{};
    Req r;
    r.group = 2;
    r.content = {1, 2, 3, 4};
    r.headerSize = c.headerSize;
    r.claimExtra = c.claimExtra;
    Dispatch(r);
    EXPECT_EQ(0, g_seen.calls) << c.headerSize << " " << c.claimExtra;
    ASSERT_EQ(1u, srv.channel.sent.size());
    EXPECT_EQ(ErrorTag(ERR_PARAMETER), SentContent());
  }
  // A header size that reaches past the bytes received.
  g_seen = Seen{};
  Req big;
  big.group = 2;
  big.headerSize = 500;
  PROTOCOL_DATA_UNIT cut = Build(big);
  cut.ulCount = 100;
  srv.channel.sent.clear();
  srv.channel.open = true;
  srv.channel.reply = PROTOCOL_DATA_UNIT{g_reply, sizeof(g_reply)};
  EXPECT_EQ(ERR_OK, ServerAppHandleRequest(4, cut, srv.channel.reply));
  EXPECT_EQ(0, g_seen.calls);
  ASSERT_EQ(1u, srv.channel.sent.size());
  EXPECT_EQ(ErrorTag(ERR_PARAMETER), SentContent());
  // A request too short for a header, and a reply buffer too short for one.
  memset(g_reply, 0, sizeof(g_reply));
  srv.channel.open = true;
  srv.channel.reply = PROTOCOL_DATA_UNIT{g_reply, sizeof(g_reply)};
  EXPECT_EQ(ERR_OK, ServerAppHandleRequest(4, PROTOCOL_DATA_UNIT{g_request, 5}, srv.channel.reply));
  EXPECT_EQ(ERR_OK, ServerAppHandleRequest(4, Build(Req{}), PROTOCOL_DATA_UNIT{g_reply, 10}));
  EXPECT_EQ(0, g_seen.calls);
}

TEST_F(CmpSrv, RegistrationRules) {
  EXPECT_EQ(ERR_OK, ServerRegisterServiceHandler(2, Handler));
  EXPECT_EQ(ERR_DUPLICATE, ServerRegisterServiceHandler(2, OtherHandler));
  EXPECT_EQ(ERR_DUPLICATE, ServerRegisterServiceHandler3(2, Handler2));
  EXPECT_EQ(ERR_PARAMETER, ServerRegisterServiceHandler(3, nullptr));
  EXPECT_EQ(ERR_PARAMETER, ServerUnRegisterServiceHandler(2, OtherHandler));
  EXPECT_EQ(ERR_OK, ServerUnRegisterServiceHandler(2, Handler));
  EXPECT_EQ(ERR_PARAMETER, ServerUnRegisterServiceHandler(2, Handler));
  Req r;
  r.group = 2;
  Dispatch(r);
  EXPECT_EQ(0, g_seen.calls);
  EXPECT_EQ(ErrorTag(769), SentContent());

  // Beyond the static room groups come from the heap.
  for (RTS_UI32 g = 100; g < 140; g++) ASSERT_EQ(ERR_OK, ServerRegisterServiceHandler(g, Handler)) << g;
  g_seen = Seen{};
  g_seen.answer = ERR_PENDING;
  r.group = 139;
  Dispatch(r);
  EXPECT_EQ(1, g_seen.calls);
  for (RTS_UI32 g = 100; g < 140; g++) ASSERT_EQ(ERR_OK, ServerUnRegisterServiceHandler(g, Handler));

  // No group table before CH_INIT and after CH_EXIT.
  srv.Stop();
  EXPECT_EQ(ERR_NOTINITIALIZED, ServerRegisterServiceHandler(2, Handler));
  EXPECT_EQ(ERR_NOTINITIALIZED, ServerUnRegisterServiceHandler(2, Handler));
  srv.Start();
}

TEST_F(CmpSrv, ProtocolHandlersComeBeforeGroupsAndReuseClearedEntries) {
  ASSERT_EQ(ERR_OK, ServerRegisterServiceHandler(0x55, OtherHandler));
  RTS_RESULT (*const handlers[])(RTS_UI32, HEADER_TAG*, PROTOCOL_DATA_UNIT, PROTOCOL_DATA_UNIT) = {
      [](RTS_UI32, HEADER_TAG*, PROTOCOL_DATA_UNIT, PROTOCOL_DATA_UNIT) -> RTS_RESULT { return 1; },
      [](RTS_UI32, HEADER_TAG*, PROTOCOL_DATA_UNIT, PROTOCOL_DATA_UNIT) -> RTS_RESULT { return 2; },
      [](RTS_UI32, HEADER_TAG*, PROTOCOL_DATA_UNIT, PROTOCOL_DATA_UNIT) -> RTS_RESULT { return 3; },
      [](RTS_UI32, HEADER_TAG*, PROTOCOL_DATA_UNIT, PROTOCOL_DATA_UNIT) -> RTS_RESULT { return 4; }};
  EXPECT_EQ(ERR_PARAMETER, ServerRegisterProtocolHandler(0x100, nullptr));
  ASSERT_EQ(ERR_OK, ServerRegisterProtocolHandler(0xCD55, Handler));
  EXPECT_EQ(ERR_DUPLICATE, ServerRegisterProtocolHandler(0x200, Handler));
  for (int i = 0; i < 4; i++) ASSERT_EQ(ERR_OK, ServerRegisterProtocolHandler(0x300 + i, handlers[i]));
  EXPECT_EQ(ERR_NOBUFFER, ServerRegisterProtocolHandler(0x400, OtherHandler));

  g_seen.answer = ERR_PENDING;
  Dispatch(Req{});
  EXPECT_EQ(1, g_seen.calls);  // the protocol handler, not group 0x55
  EXPECT_TRUE(srv.channel.sent.empty());

  EXPECT_EQ(ERR_PARAMETER, ServerUnRegisterProtocolHandler(0x301, handlers[0]));
  ASSERT_EQ(ERR_OK, ServerUnRegisterProtocolHandler(0x300, handlers[0]));
  // The cleared entry matches no request, protocol id 0 included.
  Req r0;
  r0.protocol = 0;
  r0.group = 0x66;
  Dispatch(r0);
  ASSERT_EQ(1u, srv.channel.sent.size());
  EXPECT_EQ(0u, SentHeader().ulContentSize);
  ASSERT_EQ(ERR_OK, ServerRegisterProtocolHandler(0x400, OtherHandler));
  EXPECT_EQ(ERR_NOBUFFER, ServerRegisterProtocolHandler(0x401, handlers[0]));
  for (int i = 1; i < 4; i++) ServerUnRegisterProtocolHandler(0x300 + i, handlers[i]);
  ServerUnRegisterProtocolHandler(0x400, OtherHandler);
  ServerUnRegisterProtocolHandler(0xCD55, Handler);
}

TEST_F(CmpSrv, SessionIdsAreRandomInRangeAndNeverZeroOr17) {
  EXPECT_EQ(ERR_PARAMETER, ServerGenerateSessionId(nullptr));
  std::vector<bool> seen(32768, false);
  int distinct = 0;
  for (int i = 0; i < 2000; i++) {
    RTS_UI32 id = 0;
    ASSERT_EQ(ERR_OK, ServerGenerateSessionId(&id));
    ASSERT_LT(id, 32768u);
    ASSERT_NE(0u, id);
    ASSERT_NE(17u, id);
    if (!seen[id]) distinct++;
    seen[id] = true;
  }
  // Drawn in the same instant, ids still differ.
  EXPECT_GT(distinct, 1800);
}

// Service 1 of the group draws a session id; every request records the
// session id its handler was given.
RTS_UI32 g_drawnSession;
RTS_RESULT g_drawResult;
RTS_UI32 g_handlerSession;
RTS_RESULT SessionHandler(RTS_UI32, HEADER_TAG* h, PROTOCOL_DATA_UNIT, PROTOCOL_DATA_UNIT) {
  g_handlerSession = h->ulSessionId;
  if (h->usServiceId == 1) g_drawResult = ServerGenerateSessionId(&g_drawnSession);
  return ERR_PENDING;
}

TEST_F(CmpSrv, SessionIdCountsOnlyOnTheChannelItWasDrawnOn) {
  ASSERT_EQ(ERR_OK, ServerRegisterServiceHandler(0x30, SessionHandler));
  Req draw;
  draw.group = 0x30;
  draw.service = 1;
  draw.session = 0;
  Dispatch(draw);
  RTS_UI32 id = g_drawnSession;
  ASSERT_NE(0u, id);

  RTS_UI32 outside = 0;  // drawn outside a request: no channel's
  ASSERT_EQ(ERR_OK, ServerGenerateSessionId(&outside));
  EXPECT_NE(id, outside);
  struct Case {
    RTS_UI32 channel;
    RTS_UI32 session;
    RTS_UI32 seen;
  };
  const Case cases[] = {{4, id, id}, {5, id, 0}, {4, outside, 0}, {4, id ^ 0x4000u, 0}, {4, 17, 0}};
  for (const Case& c : cases) {
    Req r;
    r.group = 0x30;
    r.service = 2;
    r.session = c.session;
    g_handlerSession = 0xFFFFFFFF;
    Dispatch(r, RTS_INVALID_HANDLE, c.channel);
    EXPECT_EQ(c.seen, g_handlerSession) << c.channel << "/" << c.session;
  }
  ServerUnRegisterServiceHandler(0x30, SessionHandler);
}

// A channel full of sessions refuses the next one and keeps every one it
// holds; a released session makes room again, and other channels are
// never touched.
TEST_F(CmpSrv, ASessionNeverPushesOutAnotherAndALogoutMakesRoom) {
  ASSERT_EQ(ERR_OK, ServerRegisterServiceHandler(0x30, SessionHandler));
  auto draw = [&](RTS_UI32 channel) {
    Req r;
    r.group = 0x30;
    r.service = 1;
    r.session = 0;
    g_drawnSession = 0;
    g_drawResult = ERR_FAILED;
    Dispatch(r, RTS_INVALID_HANDLE, channel);
    return g_drawResult;
  };
  auto seenOn = [&](RTS_UI32 channel, RTS_UI32 session) {
    Req r;
    r.group = 0x30;
    r.service = 2;
    r.session = session;
    g_handlerSession = 0xFFFFFFFF;
    Dispatch(r, RTS_INVALID_HANDLE, channel);
    return g_handlerSession == session;
  };
  ASSERT_EQ(ERR_OK, draw(9));
  const RTS_UI32 other = g_drawnSession;
  std::vector<RTS_UI32> held;
  for (int i = 0; i < SRV_MAX_SESSIONS_PER_CHANNEL; i++) {
    ASSERT_EQ(ERR_OK, draw(4)) << i;
    held.push_back(g_drawnSession);
  }
  srv.log.texts.clear();
  EXPECT_EQ(ERR_NOMEMORY, draw(4));
  EXPECT_EQ(0u, g_drawnSession);
  ASSERT_EQ(1u, srv.log.texts.size());
  EXPECT_NE(std::string::npos, srv.log.texts[0].find("No session left on channel")) << srv.log.texts[0];
  for (RTS_UI32 id : held) EXPECT_TRUE(seenOn(4, id)) << id;
  EXPECT_TRUE(seenOn(9, other));

  // Twenty logins and logouts after that: each finds room.
  EXPECT_EQ(ERR_PARAMETER, ServerReleaseSessionId(9, held.back()));
  EXPECT_EQ(ERR_OK, ServerReleaseSessionId(4, held.back()));
  EXPECT_EQ(ERR_PARAMETER, ServerReleaseSessionId(4, held.back()));
  EXPECT_FALSE(seenOn(4, held.back()));
  held.pop_back();
  for (int i = 0; i < 20; i++) {
    ASSERT_EQ(ERR_OK, draw(4)) << i;
    EXPECT_EQ(ERR_OK, ServerReleaseSessionId(4, g_drawnSession));
  }
  for (RTS_UI32 id : held) EXPECT_TRUE(seenOn(4, id)) << id;
  ServerUnRegisterServiceHandler(0x30, SessionHandler);
}

TEST_F(CmpSrv, UserNotificationTag) {
  srv.log.hasNotify = true;
  srv.log.notify.CmpId = 2;
  srv.log.notify.iClassId = 0x10004;
  srv.log.notify.iErrorId = 1;
  srv.log.notify.iInfoId = 0x32;
  strcpy(srv.log.notify.szInfo, "Download denied");
  BINTAGWRITER w;
  PROTOCOL_DATA_UNIT reply = {g_reply + 20, sizeof(g_reply) - 20};
  ASSERT_EQ(ERR_OK, SrvGetUserNotificationService(&w, &reply));
  RTS_UI8* p;
  RTS_UI32 n;
  ASSERT_EQ(ERR_OK, BTagWriterFinish(&w, &p, &n));
  BINTAGREADER r;
  ASSERT_EQ(ERR_OK, BTagReaderInit(&r, p, n));
  RTS_UI32 cid, tid, len;
  RTS_RESULT res;
  RTS_UI8* c = BTagReaderGetFirstTag(&r, &cid, &tid, &len, &res);
  ASSERT_EQ(ERR_OK, res);
  EXPECT_EQ(0xFF7Du, tid);
  RTS_UI32 ids[4];
  memcpy(ids, c, sizeof(ids));
  EXPECT_EQ(2u, ids[0]);
  EXPECT_EQ(0x10004u, ids[1]);
  EXPECT_EQ(1u, ids[2]);
  EXPECT_EQ(0x32u, ids[3]);
  // Name (unknown here: empty), "|", text, zero fill.
  EXPECT_EQ(0, memcmp(c + 16, "|Download denied", 16));
  EXPECT_EQ(32u, len);
  // Handed out once.
  EXPECT_EQ(ERR_NO_OBJECT, SrvGetUserNotificationService(&w, &reply));
}

TEST(CmpSrvNoLog, UserNotificationWithoutLogger) {
  srvtest::Server srv;
  srv.Start(false);
  BINTAGWRITER w;
  PROTOCOL_DATA_UNIT reply = {g_reply + 20, 100};
  EXPECT_EQ(ERR_NOT_SUPPORTED, SrvGetUserNotificationService(&w, &reply));
  srv.Stop();
}

TEST_F(CmpSrv, RedundancyFlags) {
  EXPECT_EQ(ERR_OK, ServerSetRedundancyMode(1));
  ASSERT_EQ(ERR_OK, ServerRegisterServiceHandler(2, Handler));
  // Without the event manager no service waits.
  g_seen.answer = ERR_PENDING;
  Req r;
  r.group = 2;
  r.service = 16;
  Dispatch(r);
  EXPECT_EQ(1, g_seen.calls);
  EXPECT_EQ(ERR_OK, ServerExecuteOnlineService());
  EXPECT_EQ(ERR_OK, ServerSetRedundancyMode(0));
}

TEST_F(CmpSrv, InterfaceAnswersBothClassIdsWithOneObject) {
  IBase* a = srv.init.pfCreateInstance(CLASSID_CCmpSrv, nullptr);
  IBase* b = srv.init.pfCreateInstance(CLASSID_CCmpSrv2, nullptr);
  ASSERT_NE(nullptr, a);
  EXPECT_EQ(a, b);
  EXPECT_EQ(nullptr, srv.init.pfCreateInstance(99, nullptr));
  RTS_RESULT res = 0;
  ICmpSrv* itf = static_cast<ICmpSrv*>(a->QueryInterface(a, ITFID_ICmpSrv, &res));
  ASSERT_NE(nullptr, itf);
  RTS_UI32 id = 0;
  EXPECT_EQ(ERR_OK, itf->IServerGenerateSessionId(&id));
  EXPECT_EQ(nullptr, a->QueryInterface(a, 12345, &res));
  EXPECT_EQ(ERR_NOTIMPLEMENTED, res);
  srv.init.pfDeleteInstance(itf);
  srv.init.pfDeleteInstance(b);
  srv.init.pfDeleteInstance(a);
}

}  // namespace
