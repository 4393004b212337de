// The channel server over the real channel layer and router: channel ids
// and slots, open, repeated open and close handshakes, references and
// close-pending slots, the hand-over to the service server, pending and
// unexpected results, the info request, the logger and the closed event.
#include <gtest/gtest.h>

#include <cstring>

#include "ChannelTestEnv.h"
#include "CmpSrv.h"

using namespace chtest;

namespace {

const RTS_UI8 kAddr488 = 9;

Bytes OpenResponse(const std::vector<Bytes>& pkgs) {
  std::vector<Bytes> r = OfType(pkgs, L4_OPENCHANNEL_RESP);
  return r.empty() ? Bytes() : r.back();
}

}  // namespace

TEST(ChannelServer, ChannelIdsSelectTheirSlotAndChangeOnReopen) {
  InTask([] {
    Bench b;
    EXPECT_EQ(10, Open(1, 1000));
    EXPECT_EQ(11, Open(2, 1000));
    EXPECT_EQ(12, Open(3, 1000));
    EXPECT_EQ(13, Open(4, 1000));
    Deliver(CloseReq(10, 0));
    EXPECT_EQ(20, Open(5, 1000));
    EXPECT_EQ(14, Open(6, 1000));
    RTS_UI16 w = 0;
    EXPECT_EQ(ERR_OK, NetServerGetMaxChannels(&w));
    EXPECT_EQ(10, w);
  });
}

TEST(ChannelServer, EleventhOpenIsRefused) {
  InTask([] {
    Bench b;
    for (RTS_UI32 i = 0; i < 10; i++) EXPECT_EQ(10 + i, Open(100 + i, 1000));
    b.Take();
    Deliver(OpenReq(200, 1000));
    Bytes r = OpenResponse(b.Take());
    ASSERT_EQ(24u, r.size());
    EXPECT_EQ(L4_META_VERSION, U16(r, 2));
    EXPECT_EQ(200u, U32(r, 8));
    EXPECT_EQ(1, U16(r, 12));
    EXPECT_EQ(0xFFFF, U16(r, 14));
    EXPECT_EQ(0u, U32(r, 16));
    // The checksum covers the package with its own field as zero.
    Bytes z = r;
    memset(z.data() + 4, 0, 4);
    EXPECT_EQ(Crc32(z), U32(r, 4));
  });
}

TEST(ChannelServer, RepeatedOpenGetsTheSameChannel) {
  InTask([] {
    Bench b;
    RTS_UI32 cap1 = 0, cap2 = 0;
    EXPECT_EQ(10, Open(7, 1000));
    EXPECT_EQ(11, Open(8, 1200, &cap1));
    // Its response was lost: the same request again.
    EXPECT_EQ(11, Open(8, 1200, &cap2));
    EXPECT_EQ(cap1, cap2);
    // Once a free slot lies before it, that slot is taken instead.
    Deliver(CloseReq(10, 0));
    EXPECT_EQ(20, Open(8, 1200));
  });
}

TEST(ChannelServer, CapacityAndBlockSizeOfANewChannel) {
  struct Case {
    RTS_UI32 asked;
    RTS_UI16 version;
    RTS_UI8 addrSize;
    RTS_UI32 cap;
    RTS_UI8 respAddrSize;
    RTS_UI16 block;
  } cases[] = {
      {1000, L4_META_VERSION, 0, 1000, 2, 500},       // the router's own address size
      {0xFFFFFFFF, L4_META_VERSION, 0, 166684, 2, 500},
      {1000, L4_META_VERSION, kAddr488, 1000, kAddr488, 488},  // the client's larger size
      {1000, L4_META_VERSION_OLD, 0, 1000, 0, 500},   // plain router block size
  };
  InTask([&cases] {
    Bench b;
    RTS_UI32 req = 1;
    for (const Case& c : cases) {
      b.Take();
      Deliver(OpenReq(req, c.asked, c.version, c.addrSize));
      Bytes r = OpenResponse(b.Take());
      ASSERT_EQ(24u, r.size()) << req;
      EXPECT_EQ(0, U16(r, 12)) << req;
      EXPECT_EQ(c.cap, U32(r, 16)) << req;
      EXPECT_EQ(c.respAddrSize, r[21]) << req;
      CHANNELBUFFER* ch = ChannelOf(U16(r, 14));
      ASSERT_NE(nullptr, ch);
      EXPECT_EQ(c.block, ch->wMaxBlockSize) << req;
      EXPECT_EQ(CF_SERVER, ch->wFlags);
      req++;
    }
  });
}

TEST(ChannelServer, OpenRequestsOfTheWrongLengthGetNoAnswer) {
  InTask([] {
    Bench b;
    Bytes shortNew = OpenReq(1, 1000);
    shortNew.resize(19);
    Bytes shortOld = OpenReq(2, 1000, L4_META_VERSION_OLD);
    shortOld.resize(15);
    for (Bytes* p : {&shortNew, &shortOld}) {
      // The checksum is right for the bytes that travel.
      memset(p->data() + 4, 0, 4);
      RTS_UI32 crc = Crc32(*p);
      memcpy(p->data() + 4, &crc, 4);
      b.Take();
      Deliver(*p);
      EXPECT_TRUE(b.Take().empty());
    }
    // A close request is exactly 12 bytes.
    EXPECT_EQ(10, Open(3, 1000));
    Bytes longClose = Meta(L4_CLOSECHANNEL_REQ, {10, 0, 0, 0, 0, 0});
    Deliver(longClose);
    EXPECT_NE(nullptr, ChannelOf(10));
    EXPECT_TRUE(world().closed.empty());
  });
}

TEST(ChannelServer, CloseRequestRaisesTheEventAndDropsLaterPackages) {
  InTask([] {
    Bench b;
    RTS_UI16 id = Open(1, 1000);
    Deliver(CloseReq(id, 0x1234));
    ASSERT_EQ(1u, world().closed.size());
    EXPECT_EQ(0xFFFF000Au, world().closed[0].first);
    EXPECT_EQ(0x1234u, world().closed[0].second);
    EXPECT_TRUE(Logged("Channel <channelid>10</channelid> closed by request, <error>4660</error>"));
    b.Take();
    Deliver(Block(id, 1, 0, {1, 2, 3}, true, 3, Crc32({1, 2, 3})));
    EXPECT_TRUE(world().srvCalls.empty());
    EXPECT_TRUE(b.Take().empty());
    // A second close changes nothing and raises nothing.
    Deliver(CloseReq(id, 1));
    EXPECT_EQ(1u, world().closed.size());
  });
}

TEST(ChannelServer, CloseNamingAnotherPeersChannelChangesNothing) {
  InTask([] {
    Bench b;
    RTS_UI16 id = Open(1, 1000);
    ADDRESSCOMPONENT other;
    const RTS_UI8 w[2] = {0x00, 0x07};
    memcpy(&other, w, 2);
    PEERADDRESS stranger = {ADDR_TYPE_ABSOLUTE, 0, 1, &other};
    Bytes close = CloseReq(id, 0);
    EXPECT_EQ(ERR_OK, NetServerHandleMetaRequest(b.Router(), stranger, PROTOCOL_DATA_UNIT{close.data(), 12}));
    EXPECT_NE(nullptr, ChannelOf(id));
    EXPECT_TRUE(world().closed.empty());
    // Nor does a lookup by another peer find it.
    CHANNELBUFFER* ch = nullptr;
    EXPECT_EQ(ERR_FAILED, NetServerGetChannel(stranger, id, &ch));
    EXPECT_EQ(nullptr, ch);
  });
}

// Two clients with the same node address, each behind its own network
// and router instance (two TCP connections), that happen to use the same
// request id: each gets a channel of its own, and every reply goes back
// to the client that asked.
TEST(ChannelServer, PeersWithEqualAddressesOnTwoNetworksKeepTheirOwnChannels) {
  InTask([] {
    Bench b;
    const int kA = 0, kB = b.AddNetwork();
    RTS_UI16 idA = Open(1, 1000, nullptr, 0, kA);
    RTS_UI16 idB = Open(1, 1000, nullptr, 0, kB);
    EXPECT_EQ(10, idA);
    EXPECT_EQ(11, idB);
    // A lost response repeated on its own network still finds its channel.
    EXPECT_EQ(idB, Open(1, 1000, nullptr, 0, kB));
    EXPECT_EQ(idA, Open(1, 1000, nullptr, 0, kA));
    ASSERT_NE(nullptr, ChannelOf(idA));
    ASSERT_NE(nullptr, ChannelOf(idB));
    EXPECT_NE(ChannelRouterHandle(ChannelOf(idA)), ChannelRouterHandle(ChannelOf(idB)));

    // Packages for A's channel that come in from B's network reach nothing.
    world().srvResult = ERR_PENDING;
    b.Take();
    for (const Bytes& blk : Cut(idA, Pattern(30), 1, 0)) Deliver(blk, kB);
    Deliver(CloseReq(idA, 0), kB);
    EXPECT_TRUE(world().srvCalls.empty());
    EXPECT_TRUE(world().closed.empty());
    EXPECT_TRUE(b.Take().empty());

    struct Step {
      RTS_UI16 id;
      int net;
      RTS_UI8 seed;
    } steps[] = {{idB, kB, 3}, {idA, kA, 5}};
    for (const Step& st : steps) {
      world().srvCalls.clear();
      for (const Bytes& blk : Cut(st.id, Pattern(30, st.seed), 1, 0)) Deliver(blk, st.net);
      ASSERT_EQ(1u, world().srvCalls.size()) << st.id;
      EXPECT_EQ(st.id, world().srvCalls[0].ulChannelId);
      EXPECT_EQ(ChannelRouterHandle(ChannelOf(st.id)), world().srvCalls[0].hRouter);
      b.Take();
      Bytes answer = Pattern(12, st.seed);
      ASSERT_EQ(ERR_OK, Reply(st.id, answer));
      ASSERT_EQ(world().sent.size(), world().sentNet.size());
      for (size_t i = 0; i < world().sent.size(); i++) {
        EXPECT_EQ(st.net, world().sentNet[i]) << "reply of channel " << st.id << " on the other network";
        EXPECT_EQ(st.id, U16(world().sent[i], 2));
      }
      std::vector<Bytes> blocks = DataBlocks(b.Take());
      ASSERT_EQ(1u, blocks.size()) << st.id;
      EXPECT_EQ(answer, Bytes(blocks[0].begin() + 20, blocks[0].end()));
    }

    // Each close request closes its sender's channel only.
    Deliver(CloseReq(idB, 7), kB);
    ASSERT_EQ(1u, world().closed.size());
    EXPECT_EQ(0xFFFF0000u | idB, world().closed[0].first);
    EXPECT_EQ(nullptr, ChannelOf(idB));
    EXPECT_NE(nullptr, ChannelOf(idA));
  });
}

// A network that goes (its connection closed) takes every channel that
// came through it along at once, each announced with the channel-closed
// event; channels of other networks stay, and the slots are free again.
TEST(ChannelServer, NetworkThatGoesClosesItsChannelsAtOnce) {
  InTask([] {
    Bench b;
    const int kA = 0, kB = b.AddNetwork();
    RTS_UI16 idA = Open(1, 1000, nullptr, 0, kA);
    RTS_UI16 idB = Open(2, 1000, nullptr, 0, kB);
    RTS_UI16 idB2 = Open(3, 1000, nullptr, 0, kB);
    ASSERT_EQ((std::vector<RTS_UI16>{10, 11, 12}), (std::vector<RTS_UI16>{idA, idB, idB2}));
    // One of them with a request still being served.
    world().srvResult = ERR_PENDING;
    for (const Bytes& blk : Cut(idB, Pattern(30), 1, 0)) Deliver(blk, kB);
    ASSERT_EQ(1u, world().srvCalls.size());
    b.Take();

    b.RemoveNetwork(kB);
    ASSERT_EQ(2u, world().closed.size());
    EXPECT_EQ(0xFFFF0000u | idB, world().closed[0].first);
    EXPECT_EQ(0xFFFF0000u | idB2, world().closed[1].first);
    for (const auto& c : world().closed) EXPECT_EQ(static_cast<RTS_UI32>(ERR_L4_SRV_NETWORK_GONE), c.second);
    EXPECT_EQ(nullptr, ChannelOf(idB));
    EXPECT_EQ(nullptr, ChannelOf(idB2));
    EXPECT_NE(nullptr, ChannelOf(idA));
    EXPECT_TRUE(Logged("Network of channel"));
    // Nothing went out: there is nobody to tell.
    EXPECT_TRUE(b.Take().empty());
    // The late reply finds no channel.
    EXPECT_EQ(ERR_FAILED, Reply(idB, Pattern(8)));
    EXPECT_EQ(21, Open(4, 1000, nullptr, 0, kA));
    EXPECT_EQ(22, Open(5, 1000, nullptr, 0, kA));
    // The channel on the remaining network goes on.
    world().srvCalls.clear();
    for (const Bytes& blk : Cut(idA, Pattern(30), 1, 0)) Deliver(blk, kA);
    EXPECT_EQ(1u, world().srvCalls.size());
  });
}

TEST(ChannelServer, ClosedChannelWithAReferenceIsFreedByTheLastRelease) {
  InTask([] {
    Bench b;
    RTS_UI16 id = Open(1, 1000);
    CHANNELBUFFER* ch = nullptr;
    ASSERT_EQ(ERR_OK, NetServerGetChannel(Peer(), id, &ch));
    Deliver(CloseReq(id, 0));
    EXPECT_EQ(1u, world().closed.size());
    // No longer found, but its slot is not yet free for a new channel.
    EXPECT_EQ(nullptr, ChannelOf(id));
    EXPECT_EQ(11, Open(2, 1000));
    EXPECT_EQ(ERR_OK, NetServerReleaseChannel(ch));
    EXPECT_EQ(20, Open(3, 1000));
  });
}

TEST(ChannelServer, ReleaseWithoutReferenceFailsAndLeavesTheLockFree) {
  InTask([] {
    Bench b;
    RTS_UI16 id = Open(1, 1000);
    CHANNELBUFFER* ch = ChannelOf(id);
    ASSERT_NE(nullptr, ch);
    EXPECT_EQ(ERR_FAILED, NetServerReleaseChannel(ch));
    EXPECT_TRUE(Logged("FATAL ERROR in L4MetaServ - ReleaseChannel: reference count already less or equal to zero"));
    // The lock is free: lookups and opens go on.
    EXPECT_EQ(ch, ChannelOf(id));
    EXPECT_EQ(11, Open(2, 1000));
    Bytes odd(8);
    EXPECT_EQ(ERR_PARAMETER, NetServerReleaseChannel(reinterpret_cast<CHANNELBUFFER*>(odd.data())));
  });
}

TEST(ChannelServer, PendingRequestKeepsItsBuffersUntilFinished) {
  InTask([] {
    Bench b;
    RTS_UI16 id = Open(1, 175000, nullptr, kAddr488);
    Bytes msg = Pattern(700);
    Request(id, msg);
    ASSERT_EQ(1u, world().srvCalls.size());
    const SrvCall& call = world().srvCalls[0];
    EXPECT_EQ(id, call.ulChannelId);
    EXPECT_EQ(msg, call.request);
    EXPECT_EQ(ChannelOf(id)->ulCommBufferSize, call.reply.ulCount);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(call.reply.pData) % 4);
    for (int i = 0; i < 3; i++) {
      b.AdvanceMs(500);
      b.CommCycle();
      Deliver(KeepAlive(id));
      PROTOCOL_DATA_UNIT req = {nullptr, 0}, reply = {nullptr, 0};
      ASSERT_EQ(ERR_OK, NetServerGetRequest(id, &req, &reply));
      EXPECT_EQ(msg, Bytes(req.pData, req.pData + req.ulCount));
      EXPECT_EQ(call.reply.pData, reply.pData);
      EXPECT_EQ(call.reply.ulCount, reply.ulCount);
    }
    b.Take();
    Bytes answer = Pattern(40, 5);
    ASSERT_EQ(ERR_OK, Reply(id, answer));
    std::vector<Bytes> blocks = DataBlocks(b.Take());
    ASSERT_EQ(1u, blocks.size());
    EXPECT_EQ(answer, Bytes(blocks[0].begin() + 20, blocks[0].end()));
    // Answered: a second finish is refused; once acknowledged the
    // request is gone.
    EXPECT_EQ(ERR_L4_SRV_NOT_READY, Reply(id, answer));
    Deliver(Ack(id, 1));
    PROTOCOL_DATA_UNIT req = {nullptr, 0}, reply = {nullptr, 0};
    EXPECT_EQ(ERR_FAILED, NetServerGetRequest(id, &req, &reply));
    EXPECT_EQ(ERR_FAILED, NetServerFinishRequest(99, PROTOCOL_DATA_UNIT{answer.data(), 4}));
  });
}

TEST(ChannelServer, UnexpectedServiceResultClosesTheChannel) {
  InTask([] {
    Bench b;
    RTS_UI16 id = Open(1, 1000);
    b.Take();
    world().srvResult = ERR_FAILED;
    for (const Bytes& blk : Cut(id, Pattern(30), 1, 0)) Deliver(blk);
    ASSERT_EQ(1u, world().srvCalls.size());
    EXPECT_TRUE(Logged("NetServer: ServerAppHandleMessage returned unexpected result"));
    std::vector<Bytes> notes = OfType(b.Take(), L4_CLOSECHANNEL_NOTIFY);
    ASSERT_EQ(1u, notes.size());
    EXPECT_EQ(id, U16(notes[0], 8));
    EXPECT_EQ(394, U16(notes[0], 10));
    ASSERT_EQ(1u, world().closed.size());
    EXPECT_EQ(394u, world().closed[0].second);
    EXPECT_TRUE(Logged("Channel <channelid>10</channelid> closed locally, <error>394</error>"));
    EXPECT_EQ(nullptr, ChannelOf(id));
  });
}

TEST(ChannelServer, SynchronousReplyGoesOutWithTheAcknowledgement) {
  InTask([] {
    Bench b;
    RTS_UI16 id = Open(1, 175000, nullptr, kAddr488);
    world().pfOnRequest = [](const SrvCall& c) -> RTS_RESULT {
      Bytes answer(c.request.rbegin(), c.request.rend());
      memcpy(c.reply.pData, answer.data(), answer.size());
      return NetServerFinishRequest(c.ulChannelId, PROTOCOL_DATA_UNIT{c.reply.pData, static_cast<RTS_UI32>(answer.size())});
    };
    Bytes msg = Pattern(1200);
    std::vector<Bytes> blocks = Cut(id, msg, 1, 0);
    b.Take();
    for (const Bytes& blk : blocks) Deliver(blk);
    std::vector<Bytes> sent = b.Take();
    // The second block was acknowledged at once; the last one by the
    // first block of the reply.
    for (const Bytes& a : OfType(sent, L4_ACKNOWLEDGE)) EXPECT_EQ(2u, U32(a, 4));
    std::vector<Bytes> data = DataBlocks(sent);
    ASSERT_FALSE(data.empty());
    EXPECT_EQ(blocks.size(), U32(data[0], 8));
    // The rest of the reply follows as the earlier blocks are
    // acknowledged and in the communication cycles.
    Bytes got;
    for (int i = 0; i < 10 && got.size() < msg.size(); i++) {
      for (const Bytes& d : data) {
        got.insert(got.end(), d.begin() + (got.empty() ? 20 : 12), d.end());
        Deliver(Ack(id, U32(d, 4)));
      }
      b.CommCycle();
      data = DataBlocks(b.Take());
    }
    EXPECT_EQ(Bytes(msg.rbegin(), msg.rend()), got);
  });
}

// A reply of several blocks fills every block but its last to the block
// size the channel was opened with: the router's own, or the one for the
// client's larger address size.
TEST(ChannelServer, LargeReplyFillsEveryBlockToTheChannelsBlockSize) {
  struct Case {
    RTS_UI8 addrSize;
    size_t block;
  } cases[] = {{0, 500}, {kAddr488, 488}};
  for (const Case& k : cases) {
    InTask([&k] {
      Bench b;
      RTS_UI16 id = Open(1, 175000, nullptr, k.addrSize);
      static Bytes s_reply;
      s_reply = Pattern(2000, 7);
      world().pfOnRequest = [](const SrvCall& c) -> RTS_RESULT {
        memcpy(c.reply.pData, s_reply.data(), s_reply.size());
        return NetServerFinishRequest(c.ulChannelId, PROTOCOL_DATA_UNIT{c.reply.pData, static_cast<RTS_UI32>(s_reply.size())});
      };
      b.Take();
      for (const Bytes& blk : Cut(id, Pattern(40), 1, 0)) Deliver(blk);
      std::vector<Bytes> data = DataBlocks(b.Take());
      Bytes got;
      std::vector<size_t> sizes;
      for (int i = 0; i < 20 && got.size() < s_reply.size(); i++) {
        for (const Bytes& d : data) {
          sizes.push_back(d.size());
          got.insert(got.end(), d.begin() + (got.empty() ? 20 : 12), d.end());
          Deliver(Ack(id, U32(d, 4)));
        }
        b.CommCycle();
        data = DataBlocks(b.Take());
      }
      EXPECT_EQ(s_reply, got) << k.block;
      ASSERT_GE(sizes.size(), 4u) << k.block;
      for (size_t i = 0; i + 1 < sizes.size(); i++) EXPECT_EQ(k.block, sizes[i]) << k.block << " block " << i;
      EXPECT_LE(sizes.back(), k.block);
    });
  }
}

TEST(ChannelServer, InfoRequestIsAnswered) {
  InTask([] {
    Bench b;
    b.Take();
    Deliver(Meta(L4_INFO_REQ, {}));
    std::vector<Bytes> r = OfType(b.Take(), L4_INFO_RESP);
    ASSERT_EQ(1u, r.size());
    ASSERT_EQ(10u, r[0].size());
    EXPECT_EQ(L4_META_VERSION, U16(r[0], 2));
    EXPECT_EQ(10, U16(r[0], 8));
    Bytes z = r[0];
    memset(z.data() + 4, 0, 4);
    EXPECT_EQ(Crc32(z), U32(r[0], 4));
  });
}

TEST(ChannelServer, ServerLogOnlyWithItsOwnLogger) {
  for (bool bEnable : {false, true}) {
    InTask([bEnable] {
      std::map<std::string, std::string> s;
      if (bEnable) s["CmpChannelServer.EnableLogger"] = "1";
      Bench b(s);
      ASSERT_EQ(bEnable ? 1u : 0u, world().loggers.size());
      RTS_HANDLE hLogger = nullptr;
      if (bEnable) {
        const LogOptions& o = world().loggers[0];
        EXPECT_STREQ("ChannelServerLog", o.szName);
        EXPECT_EQ(1, o.bEnable);
        EXPECT_EQ(0x421u, o.uiType);
        EXPECT_EQ(0xFFFFFFFFu, o.uiFilter);
        EXPECT_EQ(500, o.iMaxEntries);
        EXPECT_EQ(100000, o.iMaxFileSize);
        EXPECT_EQ(3, o.iMaxFiles);
        for (const LogLine& l : world().log)
          if (l.text.find("Channel created") != std::string::npos) hLogger = l.hLogger;
      }
      RTS_UI16 id = Open(1, 1000);
      EXPECT_EQ(bEnable, CountLogged("Channel created with id <channelid>a</channelid>") == 1);
      Request(id, Pattern(5));
      EXPECT_EQ(bEnable, CountLogged("Request received on channel <channelid>a</channelid>") == 1);
      Reply(id, Pattern(5));
      EXPECT_EQ(bEnable, CountLogged("Reply sent on channel <channelid>a</channelid>") == 1);
      Deliver(CloseReq(id, 0));
      EXPECT_EQ(bEnable, CountLogged("Channel closed with id <channelid>a</channelid>") == 1);
      // Those lines never reach the standard logger.
      for (const LogLine& l : world().log)
        if (l.text.find("Channel created") != std::string::npos) {
          EXPECT_NE(nullptr, l.hLogger);
        }
      (void)hLogger;
    });
  }
}

TEST(ChannelServer, ChannelIdsWrapWithinTheirSlot) {
  InTask([] {
    Bench b;
    for (RTS_UI32 i = 0; i < 5; i++) Open(100 + i, 100);
    // Slot 5 reopened until its id would pass 0xFFFF.
    RTS_UI16 id = 0;
    RTS_UI32 req = 1000;
    RTS_UI16 last = 0;
    for (int n = 0; n < 6560; n++) {
      id = Open(req++, 100);
      ASSERT_EQ(5, id % 10);
      ASSERT_NE(0xFFFF, id);
      if (id < last) break;
      last = id;
      Deliver(CloseReq(id, 0));
      b.Take();
    }
    EXPECT_EQ(65525, last);
    EXPECT_EQ(15, id);
  });
}

// The real service server on the channel: the reply header it writes
// comes back over the channel, also when the service answers later.
namespace {
RTS_UI32 g_pendingChannel = 0;
PROTOCOL_DATA_UNIT g_pendingReply = {nullptr, 0};
RTS_RESULT PendingService(RTS_UI32 ulChannelId, HEADER_TAG*, PROTOCOL_DATA_UNIT, PROTOCOL_DATA_UNIT pduReply) {
  g_pendingChannel = ulChannelId;
  g_pendingReply = pduReply;
  return ERR_PENDING;
}
}  // namespace

TEST(ChannelServer, ServiceServerFinishesAPendingReplyOnTheChannel) {
  InTask([] {
    Bench b({}, true);
    ASSERT_EQ(ERR_OK, ServerRegisterServiceHandler(0x33, PendingService));
    RTS_UI16 id = Open(1, 175000, nullptr, kAddr488);
    HEADER_TAG h;
    memset(&h, 0, sizeof(h));
    h.usProtocolId = BTAG_PROTOCOL_SERVICE;
    h.usHeaderSize = 16;
    h.usServiceGroup = 0x33;
    h.usServiceId = 2;
    h.ulContentSize = 8;
    Bytes req(reinterpret_cast<RTS_UI8*>(&h), reinterpret_cast<RTS_UI8*>(&h) + 20);
    Bytes content = Pattern(8);
    req.insert(req.end(), content.begin(), content.end());
    b.Take();
    for (const Bytes& blk : Cut(id, req, 1, 0)) Deliver(blk);
    EXPECT_EQ(id, g_pendingChannel);
    EXPECT_TRUE(DataBlocks(b.Take()).empty());
    memcpy(g_pendingReply.pData, "\x01\x02\x03\x04", 4);
    ASSERT_EQ(ERR_OK, ServerFinishRequest(id, PROTOCOL_DATA_UNIT{g_pendingReply.pData, 4}));
    std::vector<Bytes> blocks = DataBlocks(b.Take());
    ASSERT_EQ(1u, blocks.size());
    Bytes reply(blocks[0].begin() + 20, blocks[0].end());
    ASSERT_EQ(24u, reply.size());
    EXPECT_EQ(BTAG_PROTOCOL_SERVICE, U16(reply, 0));
    EXPECT_EQ(0x33 | 0x80, U16(reply, 4));
    EXPECT_EQ(2, U16(reply, 6));
    EXPECT_EQ(4u, U32(reply, 12));
    EXPECT_EQ((Bytes{1, 2, 3, 4}), Bytes(reply.begin() + 20, reply.end()));
  });
}

// While every channel is taken, a connection holding more than half of
// them gives its least recently used idle channel to a client of another
// connection; a channel with a request in service stays, and a connection
// within its share, or the asker itself, gives nothing.
TEST(ChannelServer, CrowdingConnectionGivesWayToAnother) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> settings;
    int nOnB;           // channels B holds before its open
    bool bBusyOldest;   // A's least recently used channel has a request in service
    int expectClosed;   // id of A's channel that gives way; 0: B refused
  } cases[] = {
      {"A holds all", {}, 0, false, 11},
      {"A's oldest busy", {}, 0, true, 12},
      {"A within its share", {}, 5, false, 0},
      {"no limit", {{"CmpChannelServer.MaxChannelsPerConnection", "0"}}, 0, false, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    InTask([&] {
      Bench b(k.settings);
      const int kA = 0, kB = b.AddNetwork();
      RTS_UI32 req = 1;
      for (int i = 0; i < 10 - k.nOnB; i++) ASSERT_NE(0xFFFF, Open(req++, 1000, nullptr, 0, kA));
      for (int i = 0; i < k.nOnB; i++) ASSERT_NE(0xFFFF, Open(req++, 1000, nullptr, 0, kB));
      // Channel 10 was used last; 11 is the least recently used.
      for (const Bytes& blk : Cut(10, Pattern(30), 1, 0)) Deliver(blk, kA);
      ASSERT_EQ(ERR_OK, Reply(10, Pattern(4)));
      if (k.bBusyOldest) {
        world().srvResult = ERR_PENDING;
        for (const Bytes& blk : Cut(11, Pattern(30), 1, 0)) Deliver(blk, kA);
      }
      b.Take();
      world().closed.clear();

      // A asks for more itself: refused, nothing closed.
      Deliver(OpenReq(500, 1000), kA);
      EXPECT_EQ(1, U16(OpenResponse(b.Take()), 12));
      EXPECT_TRUE(world().closed.empty());

      Deliver(OpenReq(600, 1000), kB);
      std::vector<Bytes> out = b.Take();
      Bytes r = OpenResponse(out);
      if (k.expectClosed == 0) {
        EXPECT_EQ(1, U16(r, 12));
        EXPECT_TRUE(world().closed.empty());
        return;
      }
      EXPECT_EQ(0, U16(r, 12));
      EXPECT_EQ(k.expectClosed + 10, U16(r, 14));  // the freed slot's next id
      ASSERT_EQ(1u, world().closed.size());
      EXPECT_EQ(0xFFFF0000u | static_cast<RTS_UI32>(k.expectClosed), world().closed[0].first);
      EXPECT_EQ(nullptr, ChannelOf(static_cast<RTS_UI16>(k.expectClosed)));
      // A is told its channel closed.
      std::vector<Bytes> notes = OfType(out, L4_CLOSECHANNEL_NOTIFY);
      ASSERT_EQ(1u, notes.size());
      EXPECT_EQ(k.expectClosed, U16(notes[0], 8));
      EXPECT_TRUE(Logged("closed for a new client"));
    });
  }
}
