// The channel client over the real channel layer and router, talking to a
// scripted server node (0x0005) on the fake network: request ids, repeated
// and timed-out open requests, the answers it accepts and refuses, stale
// answers, a request and its reply, replies that fail their checksum, the
// server's close notification and channel handles.
#include <gtest/gtest.h>

#include <cstring>

#include "ChannelTestEnv.h"
#include "CmpChannelClient.h"
#include "taskLib.h"

using namespace chtest;

namespace {

ADDRESSCOMPONENT s_awServer[1];

PEERADDRESS Server(RTS_UI16 wWireWord = 0x0500) {
  s_awServer[0] = wWireWord;   // bytes 00 05: node 0x0005
  PEERADDRESS a = {ADDR_TYPE_ABSOLUTE, 0, 1, s_awServer};
  return a;
}

// What the client application saw.
struct AppLog {
  std::vector<std::pair<RTS_UI16, Bytes>> messages;
  std::vector<std::pair<RTS_UI16, RTS_RESULT>> errors;
};

class App final : public ICmpChannelClientApp {
 public:
  RTS_I32 AddRef(IBase*) override { return 1; }
  RTS_I32 Release(IBase*) override { return 1; }
  void* QueryInterface(IBase*, ITFID, RTS_RESULT*) override { return this; }
  RTS_RESULT IClientAppHandleMessage(RTS_UI16 w, PROTOCOL_DATA_UNIT pdu) override {
    log.messages.emplace_back(w, Bytes(pdu.pData, pdu.pData + pdu.ulCount));
    return ERR_OK;
  }
  RTS_RESULT IClientAppOnChannelError(RTS_UI16 w, RTS_RESULT e) override {
    log.errors.emplace_back(w, e);
    return ERR_OK;
  }
  AppLog log;
};

const RTS_RESULT kRunning = 0xFFFFu;

struct Opening {
  PEERADDRESS peer;
  RTS_UI32 ulCap;
  RTS_UI32 ulId = 0;
  RTS_RESULT r = kRunning;
};

int OpenBody(_Vx_usr_arg_t a) {
  auto* o = reinterpret_cast<Opening*>(a);
  o->r = NetClientOpenChannel(o->peer, o->ulCap, &o->ulId);
  return 0;
}

// Opens as an application task does: the call waits 100 ms before the
// request leaves, so it runs in a task of its own while the clock moves.
RTS_RESULT StartOpen(Bench& b, RTS_UI32 ulCap, RTS_UI32* pulId, PEERADDRESS peer = Server()) {
  Opening o{peer, ulCap};
  taskSpawn("opener", 110, 0, 64 * 1024, reinterpret_cast<FUNCPTR>(OpenBody), reinterpret_cast<_Vx_usr_arg_t>(&o));
  for (int i = 0; i < 200 && o.r == kRunning; i++) b.AdvanceMs(1);
  *pulId = o.ulId;
  return o.r;
}

Bytes Put32(Bytes b, RTS_UI32 v) {
  for (int i = 0; i < 4; i++) b.push_back(static_cast<RTS_UI8>(v >> (8 * i)));
  return b;
}

Bytes Put16(Bytes b, RTS_UI16 v) {
  b.push_back(static_cast<RTS_UI8>(v));
  b.push_back(static_cast<RTS_UI8>(v >> 8));
  return b;
}

// The server's answer; size 20 cuts it to the old form.
Bytes OpenResp(RTS_UI32 ulId, RTS_UI16 wResult, RTS_UI16 wChannelId, RTS_UI32 ulCap, size_t size = 24,
               RTS_UI16 wVersion = L4_META_VERSION, RTS_UI8 byFlag = 0) {
  Bytes body = Put32({}, ulId);
  body = Put16(body, wResult);
  body = Put16(body, wChannelId);
  body = Put32(body, ulCap);
  body.insert(body.end(), {byFlag, 0, 0, 0});
  body.resize(size - 8);
  return Meta(L4_OPENCHANNEL_RESP, body, wVersion);
}

Bytes CloseNotify(RTS_UI16 wChannelId, RTS_UI16 wReason) {
  return Meta(L4_CLOSECHANNEL_NOTIFY, Put16(Put16({}, wChannelId), wReason));
}

// A reply block from the server: no PTF_TOSERVER.
Bytes ReplyBlock(RTS_UI16 wChannelId, RTS_UI32 ulNr, RTS_UI32 ulAck, const Bytes& data, RTS_UI32 ulCrc) {
  Bytes b = Block(wChannelId, ulNr, ulAck, data, true, static_cast<RTS_UI32>(data.size()), ulCrc);
  b[1] = PTF_FIRSTPACKAGE;
  return b;
}

// Opens a channel that the server grants with that id; its handle.
RTS_UI16 OpenGranted(Bench& b, RTS_UI16 wChannelId, RTS_UI32 ulCap = 2048) {
  RTS_UI32 ulId = 0;
  EXPECT_EQ(ERR_PENDING, StartOpen(b, ulCap, &ulId));
  b.Take();
  Deliver(OpenResp(ulId, 0, wChannelId, ulCap));
  RTS_UI16 w = NETCLIENT_NO_HANDLE;
  RTS_UI32 ulGot = 0;
  RTS_BOOL bFlag = 1;
  EXPECT_EQ(ERR_OK, NetClientOpenChannelResult(ulId, &w, &ulGot, &bFlag));
  EXPECT_EQ(ulCap, ulGot);
  EXPECT_EQ(0, bFlag);
  return w;
}

std::map<std::string, std::string> NoDelay() { return {{"CmpChannelMgr.WindowSize", "4"}}; }

}  // namespace

TEST(ChannelClient, OpenRequestCarriesTheFirstIdAndTheCapacity) {
  InTask([] {
    Bench b({}, false, {CmpChannelClient__Entry});
    RTS_UI32 ulInit = b.NowMs();
    RTS_UI32 ulId = 0;
    ASSERT_EQ(ERR_PENDING, StartOpen(b, 2048, &ulId));
    EXPECT_EQ(ulInit + 1, ulId);
    std::vector<Bytes> req = OfType(b.Take(), L4_OPENCHANNEL_REQ);
    ASSERT_EQ(1u, req.size());
    ASSERT_EQ(20u, req[0].size());
    EXPECT_EQ(L4_META_VERSION, U16(req[0], 2));
    EXPECT_EQ(ulId, U32(req[0], 8));
    EXPECT_EQ(2048u, U32(req[0], 12));
    Bytes z = req[0];
    memset(z.data() + 4, 0, 4);
    EXPECT_EQ(Crc32(z), U32(req[0], 4));

    RTS_UI16 w = 0;
    RTS_UI32 ulCap = 0;
    RTS_BOOL bFlag = 0;
    EXPECT_EQ(ERR_PENDING, NetClientOpenChannelResult(ulId, &w, &ulCap, &bFlag));
    Deliver(OpenResp(ulId, 0, 12, 2000, 24, L4_META_VERSION, 1));
    EXPECT_EQ(ERR_OK, NetClientOpenChannelResult(ulId, &w, &ulCap, &bFlag));
    EXPECT_EQ(2000u, ulCap);
    EXPECT_EQ(1, bFlag);
    // The poll that saw the end collected the request.
    EXPECT_EQ(ERR_PARAMETER, NetClientOpenChannelResult(ulId, &w, &ulCap, &bFlag));
    EXPECT_EQ(ERR_OK, NetClientCloseChannel(w));
    std::vector<Bytes> close = OfType(b.Take(), L4_CLOSECHANNEL_REQ);
    ASSERT_EQ(1u, close.size());
    EXPECT_EQ(12, U16(close[0], 8));
    EXPECT_EQ(0, U16(close[0], 10));
    EXPECT_EQ(ERR_FAILED, NetClientCloseChannel(w));
  });
}

TEST(ChannelClient, UnansweredOpenIsSentThreeTimesThenTimesOut) {
  InTask([] {
    Bench b({}, false, {CmpChannelClient__Entry});
    RTS_UI32 ulId = 0;
    // The time of the first send is taken when the open is called.
    RTS_UI32 ulStart = b.NowMs();
    ASSERT_EQ(ERR_PENDING, StartOpen(b, 2048, &ulId));
    b.Take();
    b.AdvanceMs(ulStart + 2999 - b.NowMs());
    RTS_UI16 w = 0;
    RTS_UI32 ulCap = 0;
    RTS_BOOL bFlag = 0;
    for (int repeat = 0; repeat < 2; repeat++) {
      if (repeat > 0) b.AdvanceMs(2999);
      EXPECT_EQ(ERR_PENDING, NetClientOpenChannelResult(ulId, &w, &ulCap, &bFlag));
      EXPECT_TRUE(OfType(b.Take(), L4_OPENCHANNEL_REQ).empty());
      b.AdvanceMs(1);
      EXPECT_EQ(ERR_PENDING, NetClientOpenChannelResult(ulId, &w, &ulCap, &bFlag));
      std::vector<Bytes> again = OfType(b.Take(), L4_OPENCHANNEL_REQ);
      ASSERT_EQ(1u, again.size());
      EXPECT_EQ(ulId, U32(again[0], 8));
    }
    b.AdvanceMs(3000);
    EXPECT_EQ(ERR_L4_CLT_CHANNEL_TIMEOUT, NetClientOpenChannelResult(ulId, &w, &ulCap, &bFlag));
    EXPECT_TRUE(OfType(b.Take(), L4_OPENCHANNEL_REQ).empty());
    EXPECT_EQ(ERR_PARAMETER, NetClientOpenChannelResult(ulId, &w, &ulCap, &bFlag));
  });
}

TEST(ChannelClient, AnswersAreAcceptedOrRefusedByTheirForm) {
  struct Case {
    const char* what;
    Bytes (*resp)(RTS_UI32 ulId);
    RTS_RESULT want;       // poll result after the answer
    bool bCloseSent;       // the granted channel is closed at once
  };
  const Case cases[] = {
      {"full answer", [](RTS_UI32 id) { return OpenResp(id, 0, 7, 2048); }, ERR_OK, false},
      {"old 20-byte answer", [](RTS_UI32 id) { return OpenResp(id, 0, 7, 2048, 20, L4_META_VERSION_OLD); }, ERR_OK,
       false},
      {"20 bytes of the new version", [](RTS_UI32 id) { return OpenResp(id, 0, 7, 2048, 20); }, ERR_PENDING, false},
      {"22 bytes", [](RTS_UI32 id) { return OpenResp(id, 0, 7, 2048, 22, L4_META_VERSION_OLD); }, ERR_PENDING,
       false},
      {"another request id", [](RTS_UI32 id) { return OpenResp(id + 1, 0, 7, 2048); }, ERR_PENDING, false},
      {"more granted than asked", [](RTS_UI32 id) { return OpenResp(id, 0, 7, 4096); }, ERR_L4_CLT_TOO_LARGE, true},
      {"refused", [](RTS_UI32 id) { return OpenResp(id, 1, 0xFFFF, 0); }, ERR_L4_CLT_REFUSED, false},
      {"result 2", [](RTS_UI32 id) { return OpenResp(id, 2, 0xFFFF, 0); }, ERR_L4_CLT_SERVER_RESULT2, false},
      {"result 3", [](RTS_UI32 id) { return OpenResp(id, 3, 0xFFFF, 0); }, ERR_FAILED, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    InTask([&c] {
      Bench b({}, false, {CmpChannelClient__Entry});
      RTS_UI32 ulId = 0;
      ASSERT_EQ(ERR_PENDING, StartOpen(b, 2048, &ulId));
      b.Take();
      Deliver(c.resp(ulId));
      RTS_UI16 w = 0;
      RTS_UI32 ulCap = 0;
      RTS_BOOL bFlag = 0;
      EXPECT_EQ(c.want, NetClientOpenChannelResult(ulId, &w, &ulCap, &bFlag));
      std::vector<Bytes> close = OfType(b.Take(), L4_CLOSECHANNEL_REQ);
      EXPECT_EQ(c.bCloseSent ? 1u : 0u, close.size());
      if (c.bCloseSent && !close.empty()) {
        EXPECT_EQ(7, U16(close[0], 8));
        EXPECT_EQ(1, U16(close[0], 10));
      }
      if (c.want == ERR_L4_CLT_TOO_LARGE) {
        EXPECT_TRUE(Logged("Reserved commbuffer is greater then requested (<request>2048</request>, "
                           "<assigned>4096</assigned>)"));
      }
    });
  }
}

TEST(ChannelClient, AnswerFromAnotherNodeIsNotTaken) {
  InTask([] {
    Bench b({}, false, {CmpChannelClient__Entry});
    // Asked node 0x0006; the answer comes from 0x0005.
    RTS_UI32 ulId = 0;
    ASSERT_EQ(ERR_PENDING, StartOpen(b, 2048, &ulId, Server(0x0600)));
    Deliver(OpenResp(ulId, 0, 7, 2048));
    RTS_UI16 w = 0;
    RTS_UI32 ulCap = 0;
    RTS_BOOL bFlag = 0;
    EXPECT_EQ(ERR_PENDING, NetClientOpenChannelResult(ulId, &w, &ulCap, &bFlag));
  });
}

TEST(ChannelClient, StaleAnswerClosesThatChannelAndOpensAgainUnderANewId) {
  InTask([] {
    Bench b({}, false, {CmpChannelClient__Entry});
    RTS_UI16 wFirst = OpenGranted(b, 7);
    RTS_UI32 ulId = 0;
    ASSERT_EQ(ERR_PENDING, StartOpen(b, 2048, &ulId));
    b.Take();
    // The server answers with the channel this client holds already.
    Deliver(OpenResp(ulId, 0, 7, 2048));
    std::vector<Bytes> sent = b.Take();
    std::vector<Bytes> close = OfType(sent, L4_CLOSECHANNEL_REQ);
    std::vector<Bytes> open = OfType(sent, L4_OPENCHANNEL_REQ);
    ASSERT_EQ(1u, close.size());
    EXPECT_EQ(7, U16(close[0], 8));
    ASSERT_EQ(1u, open.size());
    RTS_UI32 ulWire = U32(open[0], 8);
    EXPECT_NE(ulId, ulWire);
    Deliver(OpenResp(ulWire, 0, 17, 2048));
    RTS_UI16 w = 0;
    RTS_UI32 ulCap = 0;
    RTS_BOOL bFlag = 0;
    EXPECT_EQ(ERR_OK, NetClientOpenChannelResult(ulId, &w, &ulCap, &bFlag));
    EXPECT_EQ(wFirst + 1, w);
  });
}

TEST(ChannelClient, RequestAndReplyReachTheApplication) {
  InTask([] {
    Bench b(NoDelay(), false, {CmpChannelClient__Entry});
    App app;
    RTS_UI16 w = OpenGranted(b, 7);
    EXPECT_EQ(ERR_OK, NetClientRegisterAppInterface(w, &app));
    EXPECT_EQ(ERR_PARAMETER, NetClientRegisterAppInterface(w, nullptr));
    EXPECT_EQ(ERR_PARAMETER, NetClientRegisterAppInterface(static_cast<RTS_UI16>(w + 1), &app));
    RTS_UI16 usStatus = 0;
    RTS_UI8 byScale = 9;
    RTS_I32 lProgress = 0, lTotal = 0;
    EXPECT_EQ(ERR_OK, NetClientGetStatus(w, &usStatus, &byScale, &lProgress, &lTotal));
    EXPECT_EQ(L4_STATUS_READY, usStatus);
    EXPECT_EQ(417, NetClientGetStatus(static_cast<RTS_UI16>(w + 1), &usStatus, &byScale, &lProgress, &lTotal));

    Bytes request = Pattern(600);
    PROTOCOL_DATA_UNIT pdu = {request.data(), static_cast<RTS_UI32>(request.size())};
    ASSERT_EQ(ERR_OK, NetClientSend(w, pdu));
    b.CommCycle();
    std::vector<Bytes> blocks = DataBlocks(b.Take());
    ASSERT_EQ(2u, blocks.size());
    EXPECT_EQ(PTF_TOSERVER | PTF_FIRSTPACKAGE, blocks[0][1]);
    EXPECT_EQ(7, U16(blocks[0], 2));
    EXPECT_EQ(600u, U32(blocks[0], 12));
    EXPECT_EQ(Crc32(request), U32(blocks[0], 16));
    EXPECT_EQ(ERR_L4_CLT_NOT_READY, NetClientSend(w, pdu));

    Bytes reply = Pattern(40, 7);
    Deliver(ReplyBlock(7, 1, 2, reply, Crc32(reply)));
    ASSERT_EQ(1u, app.log.messages.size());
    EXPECT_EQ(w, app.log.messages[0].first);
    EXPECT_EQ(reply, app.log.messages[0].second);
    EXPECT_TRUE(app.log.errors.empty());
    // The next request may go.
    EXPECT_EQ(ERR_OK, NetClientSend(w, pdu));
    EXPECT_EQ(ERR_OK, NetClientCloseChannel(w));
  });
}

TEST(ChannelClient, ReplyFailingItsChecksumClosesTheChannelWith424) {
  InTask([] {
    Bench b(NoDelay(), false, {CmpChannelClient__Entry});
    App app;
    RTS_UI16 w = OpenGranted(b, 7);
    ASSERT_EQ(ERR_OK, NetClientRegisterAppInterface(w, &app));
    Bytes request = Pattern(10);
    PROTOCOL_DATA_UNIT pdu = {request.data(), static_cast<RTS_UI32>(request.size())};
    ASSERT_EQ(ERR_OK, NetClientSend(w, pdu));
    b.Take();
    Bytes reply = Pattern(40, 7);
    Deliver(ReplyBlock(7, 1, 1, reply, Crc32(reply) ^ 1));
    EXPECT_TRUE(app.log.messages.empty());
    ASSERT_EQ(1u, app.log.errors.size());
    EXPECT_EQ(w, app.log.errors[0].first);
    EXPECT_EQ(ERR_L4_CLT_CRC, app.log.errors[0].second);
    std::vector<Bytes> close = OfType(b.Take(), L4_CLOSECHANNEL_REQ);
    ASSERT_EQ(1u, close.size());
    EXPECT_EQ(7, U16(close[0], 8));
    EXPECT_EQ(ERR_L4_CLT_CRC, U16(close[0], 10));
    EXPECT_EQ(ERR_FAILED, NetClientSend(w, pdu));
    EXPECT_EQ(ERR_FAILED, NetClientGetStatus(w, nullptr, nullptr, nullptr, nullptr));
    // The application's close gives back its reference without a second
    // close request; then the handle is gone.
    EXPECT_EQ(ERR_OK, NetClientCloseChannel(w));
    EXPECT_TRUE(OfType(b.Take(), L4_CLOSECHANNEL_REQ).empty());
    EXPECT_EQ(ERR_FAILED, NetClientCloseChannel(w));
    EXPECT_EQ(417, NetClientGetStatus(w, nullptr, nullptr, nullptr, nullptr));
  });
}

TEST(ChannelClient, ServerCloseNotificationAndTimeoutReachTheApplication) {
  InTask([] {
    Bench b({}, false, {CmpChannelClient__Entry});
    App app;
    RTS_UI16 w1 = OpenGranted(b, 7);
    RTS_UI16 w2 = OpenGranted(b, 8);
    EXPECT_EQ(w1 + 1, w2);
    NetClientRegisterAppInterface(w1, &app);
    NetClientRegisterAppInterface(w2, &app);
    Deliver(CloseNotify(7, 386));
    ASSERT_EQ(1u, app.log.errors.size());
    EXPECT_EQ(w1, app.log.errors[0].first);
    EXPECT_EQ(386, app.log.errors[0].second);
    Bytes m = {1};
    PROTOCOL_DATA_UNIT pdu = {m.data(), 1};
    EXPECT_EQ(ERR_FAILED, NetClientSend(w1, pdu));
    // The other channel stays until the server is silent past the time-out;
    // keep-alives of its own do not keep it.
    b.AdvanceMs(30001);
    b.CommCycle();
    ASSERT_EQ(2u, app.log.errors.size());
    EXPECT_EQ(w2, app.log.errors[1].first);
    EXPECT_EQ(ERR_L4_CLT_CHANNEL_TIMEOUT, app.log.errors[1].second);
    EXPECT_TRUE(Logged("Channel timeout"));
    EXPECT_EQ(ERR_OK, NetClientCloseChannel(w1));
    EXPECT_EQ(ERR_OK, NetClientCloseChannel(w2));
  });
}

TEST(ChannelClient, GrantAfterTheOpenEndedIsClosedAtTheServer) {
  InTask([] {
    Bench b({}, false, {CmpChannelClient__Entry});
    RTS_UI32 ulId = 0;
    ASSERT_EQ(ERR_PENDING, StartOpen(b, 2048, &ulId));
    b.Take();
    Deliver(OpenResp(ulId, 1, 0xFFFF, 0));
    // A late grant finds the open ended: nobody would ever use or close
    // that channel, so the server is told at once.
    Deliver(OpenResp(ulId, 0, 9, 2048));
    std::vector<Bytes> close = OfType(b.Take(), L4_CLOSECHANNEL_REQ);
    ASSERT_EQ(1u, close.size());
    EXPECT_EQ(9, U16(close[0], 8));
    RTS_UI16 w = 0;
    RTS_UI32 ulCap = 0;
    RTS_BOOL bFlag = 0;
    EXPECT_EQ(ERR_L4_CLT_REFUSED, NetClientOpenChannelResult(ulId, &w, &ulCap, &bFlag));
    // A refusal after a grant leaves the granted channel to the application.
    ASSERT_EQ(ERR_PENDING, StartOpen(b, 2048, &ulId));
    Deliver(OpenResp(ulId, 0, 11, 2048));
    Deliver(OpenResp(ulId, 1, 0xFFFF, 0));
    EXPECT_EQ(ERR_OK, NetClientOpenChannelResult(ulId, &w, &ulCap, &bFlag));
    EXPECT_EQ(ERR_OK, NetClientCloseChannel(w));
  });
}

TEST(ChannelClient, ChannelThatWentBeforeItsOpenWasCollectedIsAFailedOpen) {
  InTask([] {
    Bench b({}, false, {CmpChannelClient__Entry});
    RTS_UI32 ulId = 0;
    ASSERT_EQ(ERR_PENDING, StartOpen(b, 2048, &ulId));
    Deliver(OpenResp(ulId, 0, 7, 2048));
    Deliver(CloseNotify(7, 386));
    RTS_UI16 w = 0;
    RTS_UI32 ulCap = 0;
    RTS_BOOL bFlag = 0;
    EXPECT_EQ(ERR_FAILED, NetClientOpenChannelResult(ulId, &w, &ulCap, &bFlag));
    EXPECT_FALSE(Logged("FATAL ERROR"));
  });
}

TEST(ChannelClient, NetworkThatGoesClosesItsChannelsWith420) {
  InTask([] {
    Bench b({}, false, {CmpChannelClient__Entry});
    App app;
    RTS_UI16 w = OpenGranted(b, 7);
    NetClientRegisterAppInterface(w, &app);
    b.RemoveNetwork(0);
    ASSERT_EQ(1u, app.log.errors.size());
    EXPECT_EQ(w, app.log.errors[0].first);
    EXPECT_EQ(ERR_L4_CLT_NETWORK_GONE, app.log.errors[0].second);
    EXPECT_EQ(ERR_OK, NetClientCloseChannel(w));
  });
}

TEST(ChannelClient, BadParametersAndStartUp) {
  InTask([] {
    Bench b({}, false, {CmpChannelClient__Entry});
    RTS_UI32 ulId = 0;
    PEERADDRESS none = {ADDR_TYPE_ABSOLUTE, 0, 0, s_awServer};
    EXPECT_EQ(ERR_PARAMETER, NetClientOpenChannel(none, 100, &ulId));
    PEERADDRESS nullWords = {ADDR_TYPE_ABSOLUTE, 0, 1, nullptr};
    EXPECT_EQ(ERR_PARAMETER, NetClientOpenChannel(nullWords, 100, &ulId));
    EXPECT_EQ(ERR_PARAMETER, NetClientOpenChannelResult(12345, nullptr, nullptr, nullptr));
    EXPECT_EQ(ERR_FAILED, NetClientCloseChannel(3));
    EXPECT_TRUE(Logged("Running as network client"));
  });
}
