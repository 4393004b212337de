// The name service's client: its request list, answers and the end of
// requests by time, against peers on loopback; and the check of answers
// with the parent address seen from this node.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "CmpNameServiceClient.h"
#include "CmpBlkDrvUdp.h"
#include "UdpTestEnv.h"

using namespace udptest;

namespace {

struct Call {
  RTS_RESULT result;
  Bytes node;
  Bytes info;
  RTS_UI16 version;
  RTS_UI32 user;
  int complete;
};
std::vector<Call> s_calls;

void Callback2(RTS_RESULT r, NODEADDRESS a, NODEINFOPACKED2* p, RTS_UI16 v, RTS_UI32 u, int c) {
  const RTS_UI8* w = reinterpret_cast<const RTS_UI8*>(a.address);
  Bytes info;
  if (p != nullptr) info.assign(reinterpret_cast<RTS_UI8*>(p), reinterpret_cast<RTS_UI8*>(p) + 24);
  s_calls.push_back({r, Bytes(w, w + 2 * a.nCount), info, v, u, c});
}

void Put16(Bytes* b, RTS_UI16 v) {
  b->push_back(static_cast<RTS_UI8>(v));
  b->push_back(static_cast<RTS_UI8>(v >> 8));
}
void Put32(Bytes* b, RTS_UI32 v) {
  Put16(b, static_cast<RTS_UI16>(v));
  Put16(b, static_cast<RTS_UI16>(v >> 16));
}

// An identification of the second form; nameChars overrides the node
// name's length field.
Bytes Identification(RTS_UI32 id, RTS_UI16 version, const Bytes& parent, RTS_UI8 ownWords, const std::string& node,
                     int nameChars = -1) {
  Bytes b;
  Put16(&b, 0xC280);
  Put16(&b, version);
  Put32(&b, id);
  Put16(&b, 10);
  b.push_back(1);
  b.push_back(ownWords);
  Put16(&b, static_cast<RTS_UI16>(parent.size() / 2));
  Put16(&b, static_cast<RTS_UI16>(nameChars >= 0 ? nameChars : static_cast<int>(node.size())));
  Put16(&b, 1);  // device "D"
  Put16(&b, 0);  // vendor ""
  Put32(&b, 0x1000);
  Put32(&b, 0x22);
  Put32(&b, 0x33);
  b.insert(b.end(), parent.begin(), parent.end());
  for (char c : node) Put16(&b, static_cast<RTS_UI8>(c));
  Put16(&b, 0);
  Put16(&b, 'D');
  Put16(&b, 0);
  Put16(&b, 0);
  return b;
}

RTS_UI32 RequestId(const Bytes& payload) {
  return static_cast<RTS_UI32>(payload[4] | (payload[5] << 8) | (payload[6] << 16) | (payload[7] << 24));
}

// The next name-service request a peer hears.
bool NextRequest(Peer* peer, Bytes* pPayload) {
  Bytes pkg, recv, send;
  int proto = 0;
  while (peer->Recv(&pkg, 2000))
    if (ParsePackage(pkg, &proto, &recv, &send, pPayload) && proto == 3) return true;
  return false;
}

// A scan answered by two peers and by this node itself: one call per
// answer, then the end after the scan time with result 5.
TEST(NSClient, ScanReportsEveryAnswerThenEndsByTime) {
  s_calls.clear();
  InTask([] {
    Bench b;
    const int own = b.PortIndex();
    ASSERT_GE(own, 0);
    const int other = FreePeerIndex(own);
    Peer p1(kLoopback, other), p2(0x7F000009, 0);
    ASSERT_TRUE(p1.Bound());
    ASSERT_EQ(ERR_OK, NSResolveAll2(77, Callback2));
    ASSERT_EQ(1u, s_calls.size());  // this node answered itself at once
    EXPECT_EQ(0, s_calls[0].complete);
    Bytes req;
    ASSERT_TRUE(NextRequest(&p1, &req));
    EXPECT_EQ((Bytes{0x02, 0xC2, 0x03, 0x01}), Bytes(req.begin(), req.begin() + 4));
    p1.SendTo(own, Package(b.NodeAddress(), p1.Node(), 4, Identification(RequestId(req), 0x0103, {}, 0, "a")));
    p2.SendTo(own, Package(b.NodeAddress(), p2.Node(), 4, Identification(RequestId(req), 0x0103, {}, 0, "bb")));
    UdpReceiveBlocks();
    ASSERT_EQ(3u, s_calls.size());
    for (const Call& c : s_calls) {
      EXPECT_EQ(ERR_OK, c.result);
      EXPECT_EQ(77u, c.user);
      EXPECT_EQ(0, c.complete);
    }
    EXPECT_EQ(p1.Node(), s_calls[1].node);
    EXPECT_EQ(p2.Node(), s_calls[2].node);
    b.AdvanceMs(9000);
    b.CommCycle();
    EXPECT_EQ(3u, s_calls.size());
    b.AdvanceMs(1100);
    b.CommCycle();
    ASSERT_EQ(4u, s_calls.size());
    EXPECT_EQ(ERR_NSC_NO_ANSWER, s_calls[3].result);
    EXPECT_EQ(1, s_calls[3].complete);
    EXPECT_TRUE(s_calls[3].node.empty());
    EXPECT_TRUE(s_calls[3].info.empty());
    // A late answer finds no request.
    p1.SendTo(own, Package(b.NodeAddress(), p1.Node(), 4, Identification(RequestId(req), 0x0103, {}, 0, "a")));
    UdpReceiveBlocks();
    EXPECT_EQ(4u, s_calls.size());
  });
}

// A request to one address ends with its answer; nothing more at the scan
// time. Malformed answers are ignored.
TEST(NSClient, AddressRequestEndsWithItsAnswer) {
  s_calls.clear();
  InTask([] {
    Bench b;
    const int own = b.PortIndex();
    Peer peer(0x7F000009, 1);
    ASSERT_TRUE(peer.Bound());
    NODEADDRESS to;
    memset(&to, 0, sizeof(to));
    to.nCount = 2;
    memcpy(to.address, peer.Node().data(), 4);
    ASSERT_EQ(ERR_OK, NSResolveAddress2(to, 5, Callback2));
    Bytes req;
    ASSERT_TRUE(NextRequest(&peer, &req));
    peer.SendTo(own, Package(b.NodeAddress(), peer.Node(), 4, Identification(RequestId(req), 0x0103, {}, 0, "abcd", 5)));
    UdpReceiveBlocks();
    EXPECT_TRUE(s_calls.empty());  // the name says 5 characters but has 4
    peer.SendTo(own, Package(b.NodeAddress(), peer.Node(), 4, Identification(RequestId(req), 0x0103, {}, 0, "abcd")));
    UdpReceiveBlocks();
    ASSERT_EQ(1u, s_calls.size());
    EXPECT_EQ(1, s_calls[0].complete);
    EXPECT_EQ(ERR_OK, s_calls[0].result);
    EXPECT_EQ(0x0103, s_calls[0].version);
    b.AdvanceMs(11000);
    b.CommCycle();
    EXPECT_EQ(1u, s_calls.size());
  });
}

// Eight requests at most; the scan time from the settings, 10 s for 0 and
// values above 100; requests due together end one per cycle.
TEST(NSClient, RequestListAndScanTime) {
  struct Case {
    RTS_I32 seconds;
    RTS_UI32 ms;
  } cases[] = {{0, 10000}, {150, 10000}, {3, 3000}};
  for (const Case& c : cases) {
    s_calls.clear();
    InTask([&] {
      Bench b({}, {{"CmpNameServiceClient/ScanTimeSeconds", c.seconds}});
      for (int i = 0; i < 8; i++) ASSERT_EQ(ERR_OK, NSResolveAll2(100 + i, Callback2));
      EXPECT_EQ(ERR_NSC_LIST_FULL, NSResolveAll2(200, Callback2));
      s_calls.clear();  // this node's own answers
      b.AdvanceMs(c.ms - 100);
      b.CommCycle();
      EXPECT_TRUE(s_calls.empty()) << c.seconds;
      b.AdvanceMs(200);
      b.CommCycle();
      EXPECT_EQ(1u, s_calls.size()) << c.seconds;
      b.CommCycle();
      EXPECT_EQ(2u, s_calls.size()) << c.seconds;
      for (int i = 0; i < 6; i++) b.CommCycle();
      EXPECT_EQ(8u, s_calls.size());
      EXPECT_EQ(ERR_OK, NSResolveAll2(300, Callback2));  // room again
    });
  }
}

// An answer of a node three words below its parent, from a sender of five
// words: the parent given on is the sender's first two words, the names
// behind it.
TEST(NSClient, ParentAddressSeenFromThisNode) {
  Bytes sender = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  PEERADDRESS from = Absolute(sender);
  RTS_UI8 copy[NSC_ANSWER_BUFFER];
  const RTS_UI8* info = nullptr;
  struct Case {
    RTS_UI16 version;
    Bytes parent;
    RTS_UI8 ownWords;
    Bytes expectParent;
  } cases[] = {
      {0x0103, {0xAA, 0xBB, 0xCC, 0xDD}, 3, {1, 2, 3, 4}},
      {0x0103, {0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF}, 3, {1, 2, 3, 4}},  // the parent's length follows
      {0x0102, {0xAA, 0xBB}, 3, {0xAA, 0xBB}},                          // not above 0x0102: kept
      {0x0103, {0xAA, 0xBB}, 0, {0xAA, 0xBB}},                          // no own words given
      {0x0103, {0xAA, 0xBB}, 5, {0xAA, 0xBB}},                          // 5 - 5 = 0: kept
  };
  for (const Case& c : cases) {
    Bytes a = Identification(9, c.version, c.parent, c.ownWords, "node");
    ASSERT_EQ(ERR_OK, NSCheckAnswer(a.data(), static_cast<RTS_UI32>(a.size()), &from, copy, &info));
    ASSERT_EQ(copy + 8, info);
    EXPECT_EQ(0, copy[11]);
    size_t A = copy[12];
    EXPECT_EQ(c.expectParent, Bytes(copy + 32, copy + 32 + 2 * A)) << c.version << " " << int(c.ownWords);
    EXPECT_EQ('n', copy[32 + 2 * A]);  // the node name moved with it
    EXPECT_EQ('e', copy[32 + 2 * A + 6]);
  }
}

TEST(NSClient, MalformedAnswersAreRefused) {
  Bytes sender = {0, 1};
  PEERADDRESS from = Absolute(sender);
  RTS_UI8 copy[NSC_ANSWER_BUFFER];
  const RTS_UI8* info = nullptr;
  Bytes good = Identification(1, 0x0103, {}, 0, "abc");
  EXPECT_EQ(ERR_OK, NSCheckAnswer(good.data(), static_cast<RTS_UI32>(good.size()), &from, copy, &info));
  Bytes shortName = Identification(1, 0x0103, {}, 0, "abcd", 5);
  Bytes longName = Identification(1, 0x0103, {}, 0, "abcd", 3);
  Bytes cut(good.begin(), good.end() - 2);
  Bytes deepParent = Identification(1, 0x0103, Bytes(32, 1), 0, "a");
  Bytes notAnswer = good;
  notAnswer[0] = 0x81;
  for (const Bytes* p : {&shortName, &longName, &cut, &deepParent})
    EXPECT_EQ(ERR_FAILED, NSCheckAnswer(p->data(), static_cast<RTS_UI32>(p->size()), &from, copy, &info));
  EXPECT_EQ(ERR_NO_OBJECT, NSCheckAnswer(notAnswer.data(), static_cast<RTS_UI32>(notAnswer.size()), &from, copy, &info));
  EXPECT_EQ(ERR_NO_OBJECT, NSCheckAnswer(good.data(), 23, &from, copy, &info));
  // The first form: the node and type names, each ended at its length.
  Bytes first = {0x80, 0xC2, 0x01, 0x01, 1, 0, 0, 0, 0x82, 0, 0x03, 0x10, 10, 0, 1, 0, 0, 0, 1, 0, 1, 0,
                 'n', 0, 0, 0, 't', 0, 0, 0};
  EXPECT_EQ(ERR_OK, NSCheckAnswer(first.data(), static_cast<RTS_UI32>(first.size()), &from, copy, &info));
  EXPECT_EQ(first.data() + 8, info);
  first[18] = 2;
  EXPECT_EQ(ERR_FAILED, NSCheckAnswer(first.data(), static_cast<RTS_UI32>(first.size()), &from, copy, &info));
}

}  // namespace
