// The TCP block driver on loopback sockets, with the real router and
// socket components on the virtual clock: frames, connection slots and
// their limits, the router registration of each connection, outgoing
// connections with their time-outs, the driver's task, and the send path
// that never leaves a partial frame behind.
#include "CmpMXBlkDrvTcp.h"

#include <gtest/gtest.h>

#include <sys/socket.h>

#include <cstring>
#include <string>

#include "BdTcpTestEnv.h"
#include "CMMain.h"
#include "CmpLog.h"
#include "TestCM.h"
#include "taskLib.h"

using namespace bdtcptest;

namespace {

const RTS_UI8 kLoopback[4] = {127, 0, 0, 1};

std::string Peer4(int port) { return "127.0.0.1:" + std::to_string(port); }

Bytes Pattern(size_t n, RTS_UI8 seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; i++) b[i] = static_cast<RTS_UI8>(seed + i * 7);
  return b;
}

// Connects a peer and lets the driver accept it.
void Accept(Bench& bench, Peer& peer) {
  ASSERT_TRUE(peer.Connect(bench.Port()));
  bench.Pass();
}

}  // namespace

TEST(CmpMXBlkDrvTcp, IsAComponentWithPlainNamedOperations) {
  InTask([] {
    Bench bench;
    IBase* p = testcm::CreateInstance(CLASSID_CCmpMXBlkDrvTcp, nullptr);
    ASSERT_NE(nullptr, p);
    RTS_RESULT r = ERR_FAILED;
    auto* itf = static_cast<ICmpMXBlkDrvTcp*>(p->QueryInterface(p, ITFID_ICmpMXBlkDrvTcp, &r));
    ASSERT_EQ(static_cast<RTS_RESULT>(ERR_OK), r);
    EXPECT_EQ(nullptr, p->QueryInterface(p, ITFID_ICmpMXBlkDrvTcp + 1, &r));
    EXPECT_EQ(static_cast<RTS_RESULT>(ERR_NOTIMPLEMENTED), r);
    REMOTETCPCONNECTION_INFO info;
    EXPECT_EQ(static_cast<RTS_RESULT>(ERR_OK), itf->IGetRemoteTcpConnectionInfo(0, &info));
    EXPECT_EQ(BDTCP_FREE, info.status);

    // IEC applications are linked against the plain names.
    struct {
      const char* name;
      RTS_VOID_FCTPTR fn;
    } names[] = {
        {"RequestRemoteTcpConnection", reinterpret_cast<RTS_VOID_FCTPTR>(&RequestRemoteTcpConnection)},
        {"RequestRemoteTcpConnection2", reinterpret_cast<RTS_VOID_FCTPTR>(&RequestRemoteTcpConnection2)},
        {"IsRemoteTcpConnectionOpened", reinterpret_cast<RTS_VOID_FCTPTR>(&IsRemoteTcpConnectionOpened)},
        {"IsRemoteTcpConnectionOpened2", reinterpret_cast<RTS_VOID_FCTPTR>(&IsRemoteTcpConnectionOpened2)},
        {"CloseRemoteTcpConnection", reinterpret_cast<RTS_VOID_FCTPTR>(&CloseRemoteTcpConnection)},
        {"CloseRemoteTcpConnection2", reinterpret_cast<RTS_VOID_FCTPTR>(&CloseRemoteTcpConnection2)},
        {"ForceCloseRemoteTcpConnection", reinterpret_cast<RTS_VOID_FCTPTR>(&ForceCloseRemoteTcpConnection)},
        {"GetRemoteTcpConnectionInfo", reinterpret_cast<RTS_VOID_FCTPTR>(&GetRemoteTcpConnectionInfo)},
        {"GetRemoteTcpConnectionInfo2", reinterpret_cast<RTS_VOID_FCTPTR>(&GetRemoteTcpConnectionInfo2)},
    };
    for (const auto& n : names) {
      RTS_VOID_FCTPTR fn = nullptr;
      EXPECT_EQ(static_cast<RTS_RESULT>(ERR_OK), MainGetFunctionPointer(n.name, &fn)) << n.name;
      EXPECT_EQ(n.fn, fn) << n.name;
    }
    p->Release(p);
    itf->Release(itf);
  });
}

TEST(CmpMXBlkDrvTcp, FreeSlotsAndTheIndexBound) {
  InTask([] {
    Bench bench({{"CmpMXBlkDrvTcp/MaxConnections", 3}});
    RTS_RESULT r;
    REMOTETCPCONNECTION_INFO2 info = Info(2, &r);
    EXPECT_EQ(static_cast<RTS_RESULT>(ERR_OK), r);
    EXPECT_EQ(BDTCP_FREE, info.status);
    EXPECT_EQ(0, info.ipAddress[0] | info.ipAddress[1] | info.ipAddress[2] | info.ipAddress[3]);
    EXPECT_EQ(0, info.usPort);
    EXPECT_EQ(0u, info.ulRequestCount);
    Info(3, &r);
    EXPECT_EQ(static_cast<RTS_RESULT>(ERR_PARAMETER), r);
    REMOTETCPCONNECTION_INFO one;
    EXPECT_EQ(static_cast<RTS_RESULT>(ERR_PARAMETER), GetRemoteTcpConnectionInfo(3, &one));
    EXPECT_TRUE(Logged("CmpMXBlkDrvTcp: Server successfully created on port " + std::to_string(bench.Port()) +
                       " with task: -1"));
  });
}

TEST(CmpMXBlkDrvTcp, ZeroConnectionsLeaveTheDriverInert) {
  InTask([] {
    Bench bench({{"CmpMXBlkDrvTcp/MaxConnections", 0}});
    RTS_RESULT r;
    Info(0, &r);
    EXPECT_EQ(static_cast<RTS_RESULT>(ERR_PARAMETER), r);
    EXPECT_EQ(static_cast<RTS_RESULT>(ERR_FAILED), RequestRemoteTcpConnection2(kLoopback, 1, 100));
    Peer peer;
    EXPECT_FALSE(peer.Connect(bench.Port()));  // nothing listens
    bench.Pass();
  });
}

TEST(CmpMXBlkDrvTcp, AcceptedConnectionCarriesPackagesBothWays) {
  InTask([] {
    Bench bench;
    Peer peer;
    Accept(bench, peer);
    EXPECT_TRUE(Logged("New interface on " + Peer4(peer.LocalPort())));
    REMOTETCPCONNECTION_INFO2 info = Info(0);
    EXPECT_EQ(BDTCP_SERVER, info.status);
    EXPECT_EQ(0, memcmp(kLoopback, info.ipAddress, 4));
    EXPECT_EQ(peer.LocalPort(), info.usPort);
    EXPECT_EQ(0u, info.ulRequestCount);

    Bytes payload = Pattern(100, 3);
    peer.Send(Frame(Package(payload)));
    bench.Pass();
    ASSERT_EQ(1u, world().received.size());
    EXPECT_EQ(payload, world().received[0].payload);
    EXPECT_EQ(Bytes(kPeerWord, kPeerWord + 2), world().received[0].sender);
    Bytes reply;
    ASSERT_TRUE(peer.RecvPayload(&reply));
    EXPECT_EQ(payload, reply);

    // The largest package fits the buffer exactly.
    Bytes big = Pattern(BDTCP_BLOCK_SIZE - 12, 9);
    peer.Send(Frame(Package(big)));
    bench.Pass();
    ASSERT_EQ(2u, world().received.size());
    ASSERT_TRUE(peer.RecvPayload(&reply));
    EXPECT_EQ(big, reply);
  });
}

// Whatever way a frame is cut on the stream, it is handed over once and
// whole, when its last byte is there.
TEST(CmpMXBlkDrvTcp, FrameIsProcessedWhenComplete) {
  const size_t cuts[][2] = {{4, 20}, {2, 4}, {1, 30}, {4, 5}, {3, 40}};
  for (const auto& cut : cuts) {
    InTask([&] {
      Bench bench;
      Peer peer;
      Accept(bench, peer);
      Bytes frame = Frame(Package(Pattern(40, 1)));
      peer.Send(Bytes(frame.begin(), frame.begin() + static_cast<long>(cut[0])));
      bench.Pass();
      peer.Send(Bytes(frame.begin() + static_cast<long>(cut[0]), frame.begin() + static_cast<long>(cut[1])));
      bench.Pass();
      bench.Pass();
      EXPECT_TRUE(world().received.empty()) << cut[0] << "/" << cut[1];
      peer.Send(Bytes(frame.begin() + static_cast<long>(cut[1]), frame.end()));
      bench.Pass();
      ASSERT_EQ(1u, world().received.size()) << cut[0] << "/" << cut[1];
      EXPECT_EQ(Pattern(40, 1), world().received[0].payload);
      EXPECT_EQ(BDTCP_SERVER, Info(0).status);
    });
  }
}

TEST(CmpMXBlkDrvTcp, EmptyFrameIsConsumedSilently) {
  InTask([] {
    Bench bench;
    Peer peer;
    Accept(bench, peer);
    Bytes stream = {0, 0, 0, 0};
    Bytes frame = Frame(Package(Pattern(8, 2)));
    stream.insert(stream.end(), frame.begin(), frame.end());
    peer.Send(stream);
    bench.Pass();  // what one receive brings: the empty frame and the next
    ASSERT_EQ(1u, world().received.size());
    EXPECT_EQ(Pattern(8, 2), world().received[0].payload);
  });
}

// A peer that ends inside a frame is seen closing: its slot and router
// instance do not stay taken by a connection that can never complete.
TEST(CmpMXBlkDrvTcp, PeerEndingInsideAFrameIsClosed) {
  const size_t keeps[] = {2, 4, 10};
  for (size_t keep : keeps) {
    InTask([&] {
      Bench bench;
      Peer peer;
      Accept(bench, peer);
      Bytes frame = Frame(Package(Pattern(30, 4)));
      peer.Send(Bytes(frame.begin(), frame.begin() + static_cast<long>(keep)));
      bench.Pass();
      EXPECT_EQ(BDTCP_SERVER, Info(0).status) << keep;
      int port = peer.LocalPort();
      peer.Close();
      bench.Pass();
      bench.Pass();
      EXPECT_EQ(BDTCP_FREE, Info(0).status) << keep;
      EXPECT_TRUE(Logged("Close connection from " + Peer4(port))) << keep;
      EXPECT_TRUE(world().received.empty());
    });
  }
}

// A length above the 512-byte buffer is refused: the connection closes,
// nothing is read past the buffer and the slot is free again.
TEST(CmpMXBlkDrvTcp, OversizedFrameClosesTheConnection) {
  const RTS_UI32 lengths[] = {BDTCP_BLOCK_SIZE + 1, 0x10000, 0xFFFFFFFFu};
  for (RTS_UI32 len : lengths) {
    InTask([&] {
      Bench bench;
      Peer peer;
      Accept(bench, peer);
      Bytes stream = {static_cast<RTS_UI8>(len >> 24), static_cast<RTS_UI8>(len >> 16),
                      static_cast<RTS_UI8>(len >> 8), static_cast<RTS_UI8>(len)};
      Bytes filler(600, 0xC5);
      stream.insert(stream.end(), filler.begin(), filler.end());
      peer.Send(stream);
      bench.Pass();
      EXPECT_TRUE(peer.SeesClose()) << len;
      EXPECT_TRUE(world().received.empty());
      EXPECT_EQ(BDTCP_FREE, Info(0).status);
      EXPECT_TRUE(Logged("Close connection from " + Peer4(peer.LocalPort())));
      EXPECT_TRUE(Logged("refused, connection closed"));
    });
  }
}

TEST(CmpMXBlkDrvTcp, PeerCloseFreesTheSlotAndItsInterface) {
  InTask([] {
    Bench bench;
    Peer a;
    Accept(bench, a);
    int portA = a.LocalPort();
    a.Close();
    bench.Pass();
    EXPECT_EQ(BDTCP_FREE, Info(0).status);
    EXPECT_TRUE(Logged("Close connection from " + Peer4(portA)));
    EXPECT_TRUE(Logged("Network interface <interface>Tcp0</interface> unregistered"));
    // The slot and the router's instance serve the next peer.
    Peer b;
    Accept(bench, b);
    b.Send(Frame(Package({1, 2, 3, 4})));
    bench.Pass();
    Bytes reply;
    ASSERT_TRUE(b.RecvPayload(&reply));
    EXPECT_EQ(Bytes({1, 2, 3, 4}), reply);
  });
}

// All slots busy: the next peer waits in the backlog and is accepted and
// answered once a slot is free.
TEST(CmpMXBlkDrvTcp, PeerBeyondTheSlotsWaitsForAFreeSlot) {
  InTask([] {
    Bench bench({{"CmpMXBlkDrvTcp/MaxConnections", 2}, {"CmpRouter/MaxRouters", 4}});
    Peer a, b, c;
    Accept(bench, a);
    Accept(bench, b);
    ASSERT_TRUE(c.Connect(bench.Port()));
    c.Send(Frame(Package({9})));
    for (int i = 0; i < 3; i++) bench.Pass();
    EXPECT_TRUE(world().received.empty());
    Bytes reply;
    EXPECT_FALSE(c.RecvPayload(&reply, 50));
    a.Close();
    bench.Pass();  // a's end
    bench.Pass();  // c accepted and served
    ASSERT_EQ(1u, world().received.size());
    ASSERT_TRUE(c.RecvPayload(&reply));
    EXPECT_EQ(Bytes({9}), reply);
  });
}

// A connection the router gives no instance is closed at once: its peer
// is never left waiting for answers.
TEST(CmpMXBlkDrvTcp, ConnectionWithoutRouterInstanceIsRefusedAtOnce) {
  InTask([] {
    Bench bench({{"CmpRouter/NumRouters", 1}, {"CmpRouter/MaxRouters", 1}});
    Peer a, b;
    Accept(bench, a);
    Accept(bench, b);
    EXPECT_TRUE(b.SeesClose());
    EXPECT_TRUE(Logged("Router refused interface Tcp1"));
    EXPECT_EQ(BDTCP_SERVER, Info(0).status);
    EXPECT_EQ(BDTCP_FREE, Info(1).status);
    a.Send(Frame(Package({5})));
    bench.Pass();
    Bytes reply;
    ASSERT_TRUE(a.RecvPayload(&reply));
    EXPECT_EQ(Bytes({5}), reply);
  });
}

// Each peer has its own network: a reply goes back on the connection the
// request came from, also after another peer has gone.
TEST(CmpMXBlkDrvTcp, RepliesReachTheirOwnPeer) {
  InTask([] {
    Bench bench({{"CmpRouter/MaxRouters", 4}});
    Peer a, b, c;
    Accept(bench, a);
    Accept(bench, b);
    a.Send(Frame(Package({0xA})));
    b.Send(Frame(Package({0xB})));
    bench.Pass();
    Bytes reply;
    ASSERT_TRUE(a.RecvPayload(&reply));
    EXPECT_EQ(Bytes({0xA}), reply);
    ASSERT_TRUE(b.RecvPayload(&reply));
    EXPECT_EQ(Bytes({0xB}), reply);
    a.Close();
    bench.Pass();
    Accept(bench, c);
    c.Send(Frame(Package({0xC})));
    b.Send(Frame(Package({0xB, 0xB})));
    bench.Pass();
    ASSERT_TRUE(c.RecvPayload(&reply));
    EXPECT_EQ(Bytes({0xC}), reply);
    ASSERT_TRUE(b.RecvPayload(&reply));
    EXPECT_EQ(Bytes({0xB, 0xB}), reply);
  });
}

// The router's way back to an accepted peer, learnt from the peer's first
// package; the router echoes nothing after it.
namespace {
struct PeerRoute {
  RTS_HANDLE hRouter = RTS_INVALID_HANDLE;
  Bytes peerWord = Bytes(kPeerWord, kPeerWord + 2);
  PEERADDRESS to = {0, 0, 1, nullptr};
};

bool LearnRoute(Bench& bench, Peer& peer, PeerRoute* r) {
  peer.Send(Frame(Package({0})));
  world().bEcho = false;
  bench.Pass();
  if (world().received.size() != 1) return false;
  r->hRouter = world().received[0].hRouter;
  r->to.pAddress = reinterpret_cast<ADDRESSCOMPONENT*>(r->peerWord.data());
  return true;
}
}  // namespace

// A peer that stops reading fills the socket; frames the driver took are
// finished before any other, so the stream holds whole frames only.
TEST(CmpMXBlkDrvTcp, ShortWriteNeverLeavesAPartialFrame) {
  InTask([] {
    Bench bench;
    Peer peer;
    peer.SetReceiveBuffer(4096);
    Accept(bench, peer);
    PeerRoute route;
    ASSERT_TRUE(LearnRoute(bench, peer, &route));
    const RTS_HANDLE hRouter = route.hRouter;
    const PEERADDRESS& to = route.to;

    // Sends of 3 different sizes, numbered, until the driver is busy.
    int nSent = 0, nBusy = 0;
    for (int k = 0; k < 20000 && nBusy < 3; k++) {
      Bytes payload = Pattern(static_cast<size_t>(97 + 131 * (nSent % 3)), static_cast<RTS_UI8>(nSent));
      payload[0] = static_cast<RTS_UI8>(nSent);
      payload[1] = static_cast<RTS_UI8>(nSent >> 8);
      PROTOCOL_DATA_UNIT pdu = {payload.data(), static_cast<RTS_UI32>(payload.size())};
      RTS_RESULT r = RouterSend2(hRouter, to, kTestProtocol, 0, RP_NORMAL, pdu, 0);
      if (r == ERR_OK) {
        nSent++;
      } else {
        ASSERT_EQ(static_cast<RTS_RESULT>(ERR_NOBUFFER), r);
        nBusy++;
      }
    }
    ASSERT_GT(nSent, 10);
    ASSERT_EQ(3, nBusy);

    // The peer reads on; the driver finishes what it took.
    int nGot = 0;
    for (int round = 0; round < 2000 && nGot < nSent; round++) {
      bench.Pass();
      peer.Drain();
      Bytes payload;
      while (nGot < nSent && peer.RecvPayload(&payload, 5)) {
        ASSERT_EQ(static_cast<size_t>(97 + 131 * (nGot % 3)), payload.size()) << nGot;
        EXPECT_EQ(nGot, payload[0] | (payload[1] << 8));
        nGot++;
      }
    }
    EXPECT_EQ(nSent, nGot);
    EXPECT_EQ(BDTCP_SERVER, Info(0).status);
  });
}

// A send refused by the host (the peer reset the connection) fails and
// asks for the close; the next pass closes the connection although its
// socket is no longer watched, and the slot takes the next peer.
TEST(CmpMXBlkDrvTcp, FailedSendClosesTheConnectionAtTheNextPass) {
  InTask([] {
    Bench bench;
    Peer peer;
    Accept(bench, peer);
    const int port = peer.LocalPort();
    PeerRoute route;
    ASSERT_TRUE(LearnRoute(bench, peer, &route));
    const RTS_HANDLE hRouter = route.hRouter;
    const PEERADDRESS& to = route.to;

    linger reset = {1, 0};
    ASSERT_EQ(0, setsockopt(peer.Fd(), SOL_SOCKET, SO_LINGER, &reset, sizeof(reset)));
    peer.Close();
    Bytes payload = {1, 2, 3};
    PROTOCOL_DATA_UNIT pdu = {payload.data(), static_cast<RTS_UI32>(payload.size())};
    // On loopback the reset has arrived when the close returns.
    EXPECT_NE(static_cast<RTS_RESULT>(ERR_OK), RouterSend2(hRouter, to, kTestProtocol, 0, RP_NORMAL, pdu, 0));
    EXPECT_EQ(BDTCP_SERVER, Info(0).status);

    bench.Pass();
    EXPECT_EQ(BDTCP_FREE, Info(0).status);
    EXPECT_TRUE(Logged("Close connection from " + Peer4(port)));
    EXPECT_TRUE(Logged("Network interface <interface>Tcp0</interface> unregistered"));
    world().bEcho = true;
    Peer next;
    Accept(bench, next);
    next.Send(Frame(Package({4, 5})));
    bench.Pass();
    Bytes reply;
    ASSERT_TRUE(next.RecvPayload(&reply));
    EXPECT_EQ(Bytes({4, 5}), reply);
  });
}

// A burst of frames sent at once, several receive buffers long, is handed
// over in one pass and in order; the answers given meanwhile leave
// together after it and arrive whole and in order, even where they
// overflow what the driver gathers.
TEST(CmpMXBlkDrvTcp, BurstIsTakenInOnePassAndItsAnswersComeBackInOrder) {
  InTask([] {
    Bench bench;
    Peer peer;
    Accept(bench, peer);
    const int kFrames = 100;
    Bytes burst;
    for (int k = 0; k < kFrames; k++) {
      Bytes payload = Pattern(480, static_cast<RTS_UI8>(k));
      payload[0] = static_cast<RTS_UI8>(k);
      Bytes frame = Frame(Package(payload));
      burst.insert(burst.end(), frame.begin(), frame.end());
    }
    peer.Send(burst);
    bench.Pass();
    ASSERT_EQ(static_cast<size_t>(kFrames), world().received.size());
    for (int k = 0; k < kFrames; k++) EXPECT_EQ(k, world().received[static_cast<size_t>(k)].payload[0]) << k;
    for (int k = 0; k < kFrames; k++) {
      Bytes reply;
      for (int round = 0; round < 50 && !peer.RecvPayload(&reply, 20); round++) bench.Pass();
      Bytes expected = Pattern(480, static_cast<RTS_UI8>(k));
      expected[0] = static_cast<RTS_UI8>(k);
      ASSERT_EQ(expected, reply) << k;
    }
    EXPECT_EQ(BDTCP_SERVER, Info(0).status);
  });
}

// A peer that ends its side of the stream right after its requests still
// gets the answers given to them before the connection closes, also where
// the end is seen in the same pass as the requests (they fill the receive
// buffer exactly, so the next receive finds the end).
TEST(CmpMXBlkDrvTcp, PeerEndingAfterItsRequestsStillGetsTheAnswers) {
  InTask([] {
    Bench bench;
    Peer peer;
    Accept(bench, peer);
    const size_t kFrame = 512;
    const size_t kHead = Frame(Package(Bytes(1, 0))).size() - 1;
    const size_t kFrames = 16384 / kFrame;
    Bytes burst;
    for (size_t k = 0; k < kFrames; k++) {
      Bytes payload = Pattern(kFrame - kHead, static_cast<RTS_UI8>(k));
      Bytes frame = Frame(Package(payload));
      ASSERT_EQ(kFrame, frame.size());
      burst.insert(burst.end(), frame.begin(), frame.end());
    }
    peer.Send(burst);
    ASSERT_EQ(0, shutdown(peer.Fd(), SHUT_WR));
    bench.Pass();
    bench.Pass();
    ASSERT_EQ(kFrames, world().received.size());
    for (size_t k = 0; k < kFrames; k++) {
      Bytes reply;
      ASSERT_TRUE(peer.RecvPayload(&reply)) << k;
      EXPECT_EQ(Pattern(kFrame - kHead, static_cast<RTS_UI8>(k)), reply) << k;
    }
    EXPECT_TRUE(peer.SeesClose());
    EXPECT_EQ(BDTCP_FREE, Info(0).status);
  });
}

// An outgoing connection: counted requests, the client address, closes.
TEST(CmpMXBlkDrvTcp, OutgoingConnectionIsCountedAndClosedByItsLastRequest) {
  InTask([] {
    Bench bench;
    Listener listener;
    const RTS_UI16 port = static_cast<RTS_UI16>(listener.Port());
    ASSERT_EQ(static_cast<RTS_RESULT>(ERR_OK), RequestRemoteTcpConnection2(kLoopback, port, 5000));
    bench.Pass();
    Peer* remote = listener.Accept();
    ASSERT_NE(nullptr, remote);
    int opened = -1, index = -2;
    EXPECT_EQ(static_cast<RTS_RESULT>(ERR_OK), IsRemoteTcpConnectionOpened2(kLoopback, port, &opened, &index));
    EXPECT_EQ(1, opened);
    EXPECT_EQ(0, index);
    REMOTETCPCONNECTION_INFO2 info = Info(0);
    EXPECT_EQ(BDTCP_CLIENT, info.status);
    EXPECT_EQ(port, info.usPort);
    EXPECT_EQ(1u, info.ulRequestCount);
    EXPECT_TRUE(Logged("New interface on 127.0.0.1:" + std::to_string(port)));

    // The controller's address on a connection it opened is the client
    // address 2.
    Bytes pkg = Package({7, 7});
    pkg[7] = BDTCP_CLIENT_ADDR;
    remote->Send(Frame(pkg));
    bench.Pass();
    ASSERT_EQ(1u, world().received.size());
    EXPECT_EQ(Bytes({7, 7}), world().received[0].payload);

    EXPECT_EQ(static_cast<RTS_RESULT>(ERR_OK), RequestRemoteTcpConnection2(kLoopback, port, 5000));
    EXPECT_EQ(2u, Info(0).ulRequestCount);
    EXPECT_TRUE(Logged("Increase Tcp0 counter to 2)"));
    EXPECT_EQ(static_cast<RTS_RESULT>(ERR_OK), CloseRemoteTcpConnection2(kLoopback, port));
    EXPECT_TRUE(Logged("Decrease Tcp0 counter to 1)"));
    EXPECT_EQ(BDTCP_CLIENT, Info(0).status);
    EXPECT_EQ(static_cast<RTS_RESULT>(ERR_OK), CloseRemoteTcpConnection2(kLoopback, port));
    EXPECT_EQ(BDTCP_FREE, Info(0).status);
    EXPECT_TRUE(remote->SeesClose());
    EXPECT_EQ(static_cast<RTS_RESULT>(ERR_OK), IsRemoteTcpConnectionOpened2(kLoopback, port, &opened, &index));
    EXPECT_EQ(0, opened);
    EXPECT_EQ(-1, index);
  });
}

TEST(CmpMXBlkDrvTcp, ForcedCloseIgnoresTheCountAndCloseReachesAcceptedPeers) {
  InTask([] {
    Bench bench;
    Listener listener;
    const RTS_UI16 port = static_cast<RTS_UI16>(listener.Port());
    RequestRemoteTcpConnection2(kLoopback, port, 5000);
    RequestRemoteTcpConnection2(kLoopback, port, 5000);
    bench.Pass();
    ASSERT_EQ(2u, Info(0).ulRequestCount);
    EXPECT_EQ(static_cast<RTS_RESULT>(ERR_OK), ForceCloseRemoteTcpConnection(kLoopback, port));
    EXPECT_EQ(BDTCP_FREE, Info(0).status);

    // An accepted connection matched by its address and port closes at once.
    Peer peer;
    Accept(bench, peer);
    ASSERT_EQ(BDTCP_SERVER, Info(0).status);
    EXPECT_EQ(static_cast<RTS_RESULT>(ERR_OK),
              CloseRemoteTcpConnection2(kLoopback, static_cast<RTS_UI16>(peer.LocalPort())));
    EXPECT_EQ(BDTCP_FREE, Info(0).status);
    EXPECT_TRUE(peer.SeesClose());
  });
}

TEST(CmpMXBlkDrvTcp, OperationsWithoutPortUseTheListenPort) {
  InTask([] {
    Listener listener;
    Bench bench({{"CmpMXBlkDrvTcp/ListenPort", listener.Port()}, {"CmpMXBlkDrvTcp/MaxConnections", 2}});
    // The driver's own listen socket cannot have the port: it serves
    // outgoing connections all the same.
    EXPECT_TRUE(Logged("CmpMXBlkDrvTcp: Error while creating a server on port " + std::to_string(listener.Port())));
    ASSERT_EQ(static_cast<RTS_RESULT>(ERR_OK), RequestRemoteTcpConnection(kLoopback, 5000));
    bench.Pass();
    ASSERT_NE(nullptr, listener.Accept());
    int opened = 0;
    EXPECT_EQ(static_cast<RTS_RESULT>(ERR_OK), IsRemoteTcpConnectionOpened(kLoopback, &opened));
    EXPECT_EQ(1, opened);
    EXPECT_EQ(static_cast<RTS_RESULT>(ERR_OK), CloseRemoteTcpConnection(kLoopback));
    EXPECT_EQ(BDTCP_FREE, Info(0).status);
    // Every slot taken: a further request fails.
    Listener one, two;
    RequestRemoteTcpConnection2(kLoopback, static_cast<RTS_UI16>(one.Port()), 5000);
    RequestRemoteTcpConnection2(kLoopback, static_cast<RTS_UI16>(two.Port()), 5000);
    EXPECT_EQ(static_cast<RTS_RESULT>(ERR_FAILED), RequestRemoteTcpConnection2(kLoopback, 1, 5000));
  });
}

TEST(CmpMXBlkDrvTcp, RefusedConnectIsNeverReportedOpen) {
  InTask([] {
    Bench bench;
    const RTS_UI16 port = static_cast<RTS_UI16>(FreePort());  // nothing listens there
    RTS_RESULT r = RequestRemoteTcpConnection2(kLoopback, port, 5000);
    for (int i = 0; i < 3 && r == ERR_OK; i++) bench.Pass();
    int opened = -1, index = -2;
    IsRemoteTcpConnectionOpened2(kLoopback, port, &opened, &index);
    EXPECT_EQ(0, opened);
    EXPECT_EQ(-1, index);
    EXPECT_EQ(BDTCP_FREE, Info(0).status);
    EXPECT_FALSE(Logged("New interface on 127.0.0.1:" + std::to_string(port)));
  });
}

// A connect that does not complete is abandoned at the first pass after
// its time-out, also where the millisecond counter wraps meanwhile.
TEST(CmpMXBlkDrvTcp, UnansweredConnectEndsAfterItsTimeOut) {
  const RTS_UI32 starts[] = {5000, 0xFFFFFFFFu - 300, 0xFFFFFFFFu - 1000};
  for (RTS_UI32 start : starts) {
    InTask([&] {
      Bench bench({}, true, start);
      // A listener whose queue is full drops further handshakes: the
      // connect stays in progress.
      Listener listener(0);
      Peer filler;
      ASSERT_TRUE(filler.Connect(listener.Port()));
      const RTS_UI16 port = static_cast<RTS_UI16>(listener.Port());
      ASSERT_EQ(static_cast<RTS_RESULT>(ERR_OK), RequestRemoteTcpConnection2(kLoopback, port, 1000));
      bench.Pass();
      int opened = -1, index = -2;
      IsRemoteTcpConnectionOpened2(kLoopback, port, &opened, &index);
      EXPECT_EQ(0, opened) << start;
      EXPECT_EQ(0, index) << start;
      bench.AdvanceMs(999);
      bench.Pass();
      EXPECT_EQ(BDTCP_CONNECTING, Info(0).status) << start;
      bench.AdvanceMs(2);
      bench.Pass();
      EXPECT_EQ(BDTCP_FREE, Info(0).status) << start;
    });
  }
}

// The driver's own task: accepts after its idle sleep, answers, and is
// ended with the component.
TEST(CmpMXBlkDrvTcp, OwnTaskServesConnections) {
  InTask([] {
    Bench bench({{"CmpMXBlkDrvTcp/MultiTask", 1}});
    TASK_ID tid = taskNameToId(const_cast<char*>(BDTCP_TASK_NAME));
    ASSERT_NE(TASK_ID_ERROR, tid);
    int prio = 0;
    taskPriorityGet(tid, &prio);
    EXPECT_EQ(BDTCP_TASK_PRIORITY, prio);
    EXPECT_FALSE(Logged("with task: -1"));
    Peer peer;
    ASSERT_TRUE(peer.Connect(bench.Port()));
    peer.Send(Frame(Package({4, 2})));
    bench.AdvanceMs(100);
    Bytes reply;
    ASSERT_TRUE(peer.RecvPayload(&reply));
    EXPECT_EQ(Bytes({4, 2}), reply);
    peer.Send(Frame(Package({4, 3})));
    ASSERT_TRUE(peer.RecvPayload(&reply));
    EXPECT_EQ(Bytes({4, 3}), reply);
  });
  InTask([] { EXPECT_EQ(TASK_ID_ERROR, taskNameToId(const_cast<char*>(BDTCP_TASK_NAME))); });
}

// The driver's task never sleeps long: a stop ends it within a short
// slice, idle or with a connection open, so the runtime exits at once.
TEST(CmpMXBlkDrvTcp, StopEndsTheOwnTaskAtOnce) {
  for (bool bConnected : {false, true}) {
    InTask([&] {
      Bench bench({{"CmpMXBlkDrvTcp/MultiTask", 1}});
      Peer peer;
      if (bConnected) {
        ASSERT_TRUE(peer.Connect(bench.Port()));
        peer.Send(Frame(Package({4, 2})));
        bench.AdvanceMs(50);
        Bytes reply;
        ASSERT_TRUE(peer.RecvPayload(&reply));
      }
      bench.AdvanceMs(500);
      // The task's pass is short in real time while the test's clock runs
      // on as fast as it can: what must not show is a one-second wait.
      EXPECT_LT(bench.Stop(), 1000u) << bConnected;
      EXPECT_EQ(TASK_ID_ERROR, taskNameToId(const_cast<char*>(BDTCP_TASK_NAME)));
    });
  }
}

namespace {
volatile int s_iLowCount = 0;
int LowBody(_Vx_usr_arg_t) {
  for (;;) {
    s_iLowCount = s_iLowCount + 1;
    taskDelay(1);
  }
  return 0;
}
}  // namespace

// A peer that sends part of a length word and stops leaves its socket
// readable: the driver's task must not spin on it and starve the tasks
// below it (the communication cycle among them).
TEST(CmpMXBlkDrvTcp, IncompleteFrameDoesNotStarveLowerTasks) {
  InTask([] {
    Bench bench({{"CmpMXBlkDrvTcp/MultiTask", 1}});
    Peer peer;
    ASSERT_TRUE(peer.Connect(bench.Port()));
    bench.AdvanceMs(1000);
    // Above the driver's task, so that this test keeps the processor
    // whatever the driver does.
    taskPrioritySet(0, BDTCP_TASK_PRIORITY - 5);
    peer.Send({0, 0});
    s_iLowCount = 0;
    TASK_ID low = taskSpawn("tBdLow", 200, 0, 64 * 1024, reinterpret_cast<FUNCPTR>(LowBody), 0);
    bench.AdvanceMs(200);
    EXPECT_GT(s_iLowCount, 10);
    taskDelete(low);
    EXPECT_EQ(BDTCP_SERVER, Info(0).status);
    // The rest of the frame still arrives.
    Bytes frame = Frame(Package({6}));
    peer.Send(Bytes(frame.begin() + 2, frame.end()));
    bench.AdvanceMs(20);
    Bytes reply;
    ASSERT_TRUE(peer.RecvPayload(&reply));
    EXPECT_EQ(Bytes({6}), reply);
    taskPrioritySet(0, 100);
  });
}

TEST(CmpMXBlkDrvTcp, StoppingUnregistersAndClosesEveryConnection) {
  Peer peer;
  InTask([&] {
    Bench bench;
    Accept(bench, peer);
    ASSERT_EQ(BDTCP_SERVER, Info(0).status);
  });
  InTask([&] { EXPECT_TRUE(peer.SeesClose()); });
  EXPECT_TRUE(Logged("Network interface <interface>Tcp0</interface> unregistered"));
}

// A few sockets cannot hold the slots: an accepted connection that sends
// no whole frame within the frame time-out is closed, and so is any whose
// frame stays incomplete that long; each is logged. A connection that
// keeps sending frames stays, and a time-out of 0 closes nothing.
TEST(CmpMXBlkDrvTcp, SilentOrStalledConnectionsAreClosedAfterTheFrameTimeout) {
  struct Case {
    const char* name;
    RTS_I32 iTimeout;     // FrameTimeout; -1: the default
    int nFrames;          // whole frames first, one every 4 s
    size_t partial;       // then so many bytes of a frame
    bool bClosed;
    const char* log;
  } cases[] = {
      {"silent", -1, 0, 0, true, "no frame within 10000 ms"},
      {"silent, own time-out", 3000, 0, 0, true, "no frame within 3000 ms"},
      {"stalled length", -1, 1, 2, true, "frame incomplete for 10000 ms"},
      {"stalled payload", -1, 3, 9, true, "frame incomplete for 10000 ms"},
      {"talking", -1, 6, 0, false, nullptr},
      {"no limit", 0, 0, 3, false, nullptr},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    InTask([&] {
      std::map<std::string, RTS_I32> settings;
      if (k.iTimeout >= 0) settings["CmpMXBlkDrvTcp/FrameTimeout"] = k.iTimeout;
      Bench bench(settings);
      const RTS_UI32 ulLimit = k.iTimeout >= 0 ? static_cast<RTS_UI32>(k.iTimeout) : BDTCP_DEFAULT_FRAMETIMEOUT;
      Peer peer;
      Accept(bench, peer);
      for (int i = 0; i < k.nFrames; i++) {
        bench.AdvanceMs(4000);
        peer.Send(Frame(Package({static_cast<RTS_UI8>(i)})));
        bench.Pass();
        Bytes reply;
        ASSERT_TRUE(peer.RecvPayload(&reply));
      }
      if (k.partial > 0) {
        Bytes frame = Frame(Package(Pattern(20, 3)));
        peer.Send(Bytes(frame.begin(), frame.begin() + static_cast<long>(k.partial)));
        bench.Pass();
      }
      // Just before the limit nothing happens.
      bench.AdvanceMs(ulLimit > 0 ? ulLimit - 1 : 60000);
      bench.Pass();
      EXPECT_EQ(BDTCP_SERVER, Info(0).status);
      bench.AdvanceMs(101);  // the limits are looked at every 100 ms
      bench.Pass();
      EXPECT_EQ(k.bClosed ? BDTCP_FREE : BDTCP_SERVER, Info(0).status);
      EXPECT_EQ(k.bClosed, peer.SeesClose(k.bClosed ? 2000 : 50));
      if (k.log != nullptr) {
        EXPECT_TRUE(Logged(std::string("closed: ") + k.log));
      }
    });
  }
}

// The time-outs keep to accepted connections: an outgoing connection
// that the peer leaves silent stays open for its program.
TEST(CmpMXBlkDrvTcp, SilentOutgoingConnectionStaysOpen) {
  InTask([] {
    Bench bench;
    Listener listener;
    ASSERT_EQ(static_cast<RTS_RESULT>(ERR_OK),
              RequestRemoteTcpConnection2(kLoopback, static_cast<RTS_UI16>(listener.Port()), 2000));
    bench.Pass();
    Peer* p = listener.Accept();
    ASSERT_NE(nullptr, p);
    bench.Pass();
    ASSERT_EQ(BDTCP_CLIENT, Info(0).status);
    bench.AdvanceMs(60000);
    bench.Pass();
    EXPECT_EQ(BDTCP_CLIENT, Info(0).status);
    EXPECT_FALSE(p->SeesClose(50));
  });
}
