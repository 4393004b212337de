// The name service's server against a peer on loopback: which requests it
// answers, and what the answer says about the node's place below its
// parent.
#include <gtest/gtest.h>

#include <cstring>

#include "CmpNameServiceServer.h"
#include "CmpBlkDrvUdp.h"
#include "UdpTestEnv.h"

using namespace udptest;

namespace {

Bytes Request(RTS_UI16 kind, RTS_UI16 version, RTS_UI32 id) {
  return {static_cast<RTS_UI8>(kind), static_cast<RTS_UI8>(kind >> 8), static_cast<RTS_UI8>(version),
          static_cast<RTS_UI8>(version >> 8), static_cast<RTS_UI8>(id), static_cast<RTS_UI8>(id >> 8),
          static_cast<RTS_UI8>(id >> 16), static_cast<RTS_UI8>(id >> 24)};
}

// The payload of the next answer the peer gets.
bool Answer(Peer* peer, Bytes* pPayload, int ms = 1000) {
  Bytes pkg, recv, send;
  int proto = 0;
  while (peer->Recv(&pkg, ms))
    if (ParsePackage(pkg, &proto, &recv, &send, pPayload) && proto == 4) return true;
  return false;
}

TEST(NSServer, ShortRequestsAndOtherProtocolsAreRefused) {
  InTask([] {
    Bench b;
    Bytes sender = {0, 1};
    Bytes req = Request(NS_RESOLVE_ADDRESS, 0x0103, 1);
    PROTOCOL_DATA_UNIT seven = {req.data(), 7};
    PROTOCOL_DATA_UNIT eight = {req.data(), 8};
    EXPECT_EQ(ERR_FAILED, NSServerHandleData(b.Router(), 3, Absolute(sender), Absolute(sender), seven, 0, 0));
    EXPECT_EQ(ERR_PARAMETER, NSServerHandleData(b.Router(), 4, Absolute(sender), Absolute(sender), eight, 0, 0));
  });
}

// Below a parent of two words, with an address of three: a requester of
// 0x0103 learns the one word below the parent, one of 0x0102 gets 0; the
// parent's words are in both.
TEST(NSServer, WordsBelowTheParentFollowTheRequestersVersion) {
  InTask([] {
    Bench b;
    const int own = b.PortIndex();
    ASSERT_GE(own, 0);
    Peer peer(0x7F000009, 1);
    ASSERT_TRUE(peer.Bound());
    Bytes answer;
    peer.SendTo(own, Package(b.NodeAddress(), peer.Node(), 3, Request(NS_RESOLVE_ADDRESS, 0x0103, 7)));
    UdpReceiveBlocks();
    ASSERT_TRUE(Answer(&peer, &answer));
    EXPECT_EQ(0, answer[11]);  // no parent
    EXPECT_EQ(0, answer[12]);

    NODEADDRESS node, parent;
    memset(&node, 0, sizeof(node));
    memset(&parent, 0, sizeof(parent));
    parent.nCount = 2;
    memcpy(parent.address, "\x00\x01\x00\x02", 4);
    node.nCount = 3;
    memcpy(node.address, "\x00\x01\x00\x02\x30\x05", 6);
    // The parent sits where the peer is, so the answers find their way.
    NETWORKADDRESS parentNet;
    memset(&parentNet, 0, sizeof(parentNet));
    parentNet.nLength = 4;
    memcpy(parentNet.address, peer.Node().data(), 4);
    ASSERT_EQ(ERR_OK, RouterSetHostAddress2(b.Router(), &node, &parent, &parentNet, 4));
    struct Case {
      RTS_UI16 version;
      RTS_UI8 byte11;
    } cases[] = {{0x0103, 1}, {0x0104, 1}, {0x0102, 0}};
    for (const Case& c : cases) {
      peer.SendTo(own, Package(b.NodeAddress(), peer.Node(), 3, Request(NS_RESOLVE_ADDRESS, c.version, 8)));
      UdpReceiveBlocks();
      ASSERT_TRUE(Answer(&peer, &answer)) << c.version;
      EXPECT_EQ(c.byte11, answer[11]) << c.version;
      EXPECT_EQ(2, answer[12]);
      EXPECT_EQ((Bytes{0x00, 0x01, 0x00, 0x02}), Bytes(answer.begin() + 32, answer.begin() + 36));
      EXPECT_EQ(8u, answer[4]);
    }
  });
}

// Resolve-name: the exact node name only; a request of another kind is
// logged and not answered.
TEST(NSServer, ExactNameOnlyAndUnknownKindsLogged) {
  InTask([] {
    Bench b;
    const int own = b.PortIndex();
    Peer peer(0x7F000009, 1);
    ASSERT_TRUE(peer.Bound());
    auto byName = [](const std::string& name) {
      Bytes r = Request(NS_RESOLVE_NAME, 0x0103, 3);
      for (char ch : name) r.insert(r.end(), {static_cast<RTS_UI8>(ch), 0});
      r.insert(r.end(), {0, 0});
      return r;
    };
    Bytes answer;
    for (const char* name : {"PRESS-7", "press-", "press-77"}) {
      peer.SendTo(own, Package(b.NodeAddress(), peer.Node(), 3, byName(name)));
      UdpReceiveBlocks();
      EXPECT_FALSE(Answer(&peer, &answer, 200)) << name;
    }
    peer.SendTo(own, Package(b.NodeAddress(), peer.Node(), 3, byName(kNodeName)));
    UdpReceiveBlocks();
    ASSERT_TRUE(Answer(&peer, &answer));
    EXPECT_EQ(7, answer[14]);  // node name length
    peer.SendTo(own, Package(b.NodeAddress(), peer.Node(), 3, Request(0xC203, 0x0103, 4)));
    UdpReceiveBlocks();
    EXPECT_FALSE(Answer(&peer, &answer, 200));
    EXPECT_TRUE(Logged("Unexpected package type <type>49667</type> in NameService server::HandleData"));
  });
}

// Names that together do not fit the largest answer are each cut to the
// same budget; shorter ones stay whole.
TEST(NSServer, LongNamesAreCutToTheBudget) {
  InTask([] {
    Bench b;
    world().deviceName = std::string(120, 'd');
    world().vendorName = std::string(120, 'v');
    const int own = b.PortIndex();
    Peer peer(0x7F000009, 1);
    ASSERT_TRUE(peer.Bound());
    peer.SendTo(own, Package(b.NodeAddress(), peer.Node(), 3, Request(NS_RESOLVE_ADDRESS, 0x0103, 1)));
    UdpReceiveBlocks();
    Bytes answer;
    ASSERT_TRUE(Answer(&peer, &answer));
    // The largest payload for 30 address words is 444 bytes: 412 for the
    // names, ((412 / 2) - 1) / 3 = 68 characters each.
    EXPECT_EQ(7, answer[14]);
    EXPECT_EQ(68, answer[16]);
    EXPECT_EQ(68, answer[18]);
    ASSERT_EQ(32u + 2 * (7 + 68 + 68 + 3), answer.size());
    EXPECT_EQ('d', answer[32 + 16 + 2 * 67]);
    EXPECT_EQ(0, answer[32 + 16 + 2 * 68]);  // terminated after the cut
  });
}

}  // namespace
