// Sockets through the runtime's API over loopback: UDP and TCP transfers
// with addresses and ports, peer close and would-block results, select
// and its rewritten sets, options and their translation, address texts,
// the controller's own addresses and masks, ping, the socket object and
// the IEC wrappers.
#include "SysSocket.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "TestCM.h"
#include "ifLib.h"
#include "muxLib.h"
#include "semLib.h"
#include "symLib.h"
#include "sysLib.h"
#include "taskLib.h"

// A ping that hides the stack's by name for one test, to see what the
// component hands it.
static std::string g_pingHost;
static int g_pingPackets, g_pingAnswer;
static unsigned long g_pingOptions;
static int PingSeen(char* host, int numPackets, unsigned long options) {
  g_pingHost = host;
  g_pingPackets = numPackets;
  g_pingOptions = options;
  return g_pingAnswer;
}

namespace {

const RTS_UI32 kLoopback = htonl(INADDR_LOOPBACK);

void LoadSysSocket() {
  testcm::Reset();
  ASSERT_EQ(ERR_OK, testcm::Load({SysSocket__Entry}));
  testcm::CallHook(CH_INIT_SYSTEM);
}

int Fd(RTS_HANDLE h) { return static_cast<int>(reinterpret_cast<intptr_t>(h)); }

SOCKADDRESS Address(RTS_UI32 ulAddr, RTS_UI16 usPort) {
  SOCKADDRESS a;
  memset(&a, 0, sizeof(a));
  a.sin_family = SOCKET_AF_INET;
  a.sin_port = htons(usPort);
  a.sin_addr.ulAddr = ulAddr;
  return a;
}

RTS_UI16 PortOf(RTS_HANDLE h) {
  sockaddr_in sa;
  socklen_t len = sizeof(sa);
  if (getsockname(Fd(h), reinterpret_cast<sockaddr*>(&sa), &len) != 0) return 0;
  return ntohs(sa.sin_port);
}

// A UDP socket of the runtime bound to a free loopback port.
RTS_HANDLE UdpOnLoopback() {
  RTS_RESULT r = 77;
  RTS_HANDLE h = SysSockCreateUdp(0, 0, &r);
  EXPECT_EQ(ERR_OK, r);
  SOCKADDRESS a = Address(kLoopback, 0);
  EXPECT_EQ(ERR_OK, SysSockBind(h, &a, sizeof(a)));
  return h;
}

// A listening TCP socket on a free loopback port, and a connected pair.
struct TcpPair {
  RTS_HANDLE hListen = RTS_INVALID_HANDLE, hClient = RTS_INVALID_HANDLE, hServer = RTS_INVALID_HANDLE;
  SOCKADDRESS peer{};
  RTS_I32 peerLen = 0;
  void Open() {
    RTS_RESULT r = 77;
    hListen = SysSockCreate(SOCKET_AF_INET, SOCKET_STREAM, 0, &r);
    ASSERT_EQ(ERR_OK, r);
    SOCKADDRESS a = Address(kLoopback, 0);
    ASSERT_EQ(ERR_OK, SysSockBind(hListen, &a, sizeof(a)));
    ASSERT_EQ(ERR_OK, SysSockListen(hListen, 4));
    hClient = SysSockCreate(SOCKET_AF_INET, SOCKET_STREAM, 0, &r);
    SOCKADDRESS to = Address(kLoopback, PortOf(hListen));
    ASSERT_EQ(ERR_OK, SysSockConnect(hClient, &to, sizeof(to)));
    hServer = SysSockAccept(hListen, &peer, &peerLen, &r);
    ASSERT_EQ(ERR_OK, r);
    ASSERT_NE(RTS_INVALID_HANDLE, hServer);
  }
  void Close() {
    for (RTS_HANDLE h : {hListen, hClient, hServer})
      if (h != RTS_INVALID_HANDLE) SysSockClose(h);
  }
};

TEST(SysSocket, UdpDatagramsCarryTheirSenderAddressAndPort) {
  testcm::InTask([] {
    LoadSysSocket();
    RTS_HANDLE hA = UdpOnLoopback(), hB = UdpOnLoopback();
    RTS_RESULT r = 77;
    const char msg[] = "hello";
    EXPECT_EQ(5, SysSockSendToUdp(hA, PortOf(hB), "127.0.0.1", reinterpret_cast<const RTS_UI8*>(msg), 5, &r));
    EXPECT_EQ(ERR_OK, r);
    EXPECT_EQ(5, SysSockGetRecvSizeUdp(hB, 0, &r));
    EXPECT_EQ(ERR_OK, r);
    RTS_UI8 buf[16] = {};
    UDP_REPLY reply;
    memset(&reply, 0xEE, sizeof(reply));
    EXPECT_EQ(5, SysSockRecvFromUdp(hB, buf, sizeof(buf), &reply, &r));
    EXPECT_EQ(ERR_OK, r);
    EXPECT_EQ(0, memcmp(buf, "hello", 5));
    EXPECT_EQ(5u, reply.ulCount);
    EXPECT_EQ(kLoopback, reply.ulSourceAddress);
    EXPECT_STREQ("127.0.0.1", reply.szSourceAddress);
    EXPECT_EQ(PortOf(hA), reply.usSourcePort);

    // With the general calls: the sender's record comes back filled.
    SOCKADDRESS to = Address(kLoopback, PortOf(hB)), from;
    memset(&from, 0, sizeof(from));
    EXPECT_EQ(3, SysSockSendTo(hA, "abc", 3, 0, &to, sizeof(to), &r));
    EXPECT_EQ(ERR_OK, r);
    char text[8] = {};
    EXPECT_EQ(3, SysSockRecvFrom(hB, text, sizeof(text), 0, &from, sizeof(from), &r));
    EXPECT_EQ(ERR_OK, r);
    EXPECT_STREQ("abc", text);
    EXPECT_EQ(SOCKET_AF_INET, from.sin_family);
    EXPECT_EQ(htons(PortOf(hA)), from.sin_port);
    EXPECT_EQ(kLoopback, from.sin_addr.ulAddr);
    EXPECT_EQ(ERR_OK, SysSockCloseUdp(hA));
    EXPECT_EQ(ERR_OK, SysSockCloseUdp(hB));
  });
}

// A destination that does not convert must not become the broadcast
// address: the datagram would go to every host of the network.
TEST(SysSocket, UdpSendToAnUnconvertibleAddressIsRefused) {
  testcm::InTask([] {
    LoadSysSocket();
    RTS_HANDLE hA = UdpOnLoopback(), hB = UdpOnLoopback();
    const RTS_UI8 data[4] = {1, 2, 3, 4};
    for (const char* text : {"no.such.host", "", "300.1.2.3", "1.2.3.4.5"}) {
      RTS_RESULT r = 77;
      EXPECT_EQ(0, SysSockSendToUdp(hA, PortOf(hB), text, data, 4, &r)) << text;
      EXPECT_EQ(ERR_PARAMETER, r) << text;
    }
    RTS_RESULT r = 77;
    EXPECT_EQ(0, SysSockSendToUdp(hA, PortOf(hB), nullptr, data, 4, &r));
    EXPECT_EQ(ERR_PARAMETER, r);
    EXPECT_EQ(0, SysSockGetRecvSizeUdp(hB, 0, &r));  // nothing arrived anywhere near
    SysSockCloseUdp(hA);
    SysSockCloseUdp(hB);
  });
}

TEST(SysSocket, UdpHelpersRefuseBadArguments) {
  testcm::InTask([] {
    LoadSysSocket();
    RTS_HANDLE h = UdpOnLoopback();
    RTS_UI8 buf[4];
    UDP_REPLY reply;
    struct Case {
      RTS_HANDLE h;
      RTS_UI8* buf;
      RTS_I32 len;
      UDP_REPLY* reply;
    } cases[] = {{RTS_INVALID_HANDLE, buf, 4, &reply}, {h, nullptr, 4, &reply}, {h, buf, 0, &reply},
                 {h, buf, 4, nullptr}};
    for (const Case& c : cases) {
      RTS_RESULT r = 77;
      EXPECT_EQ(0, SysSockRecvFromUdp(c.h, c.buf, c.len, c.reply, &r));
      EXPECT_EQ(ERR_PARAMETER, r);
    }
    RTS_RESULT r = 77;
    EXPECT_EQ(0, SysSockGetRecvSizeUdp(RTS_INVALID_HANDLE, 10, &r));
    EXPECT_EQ(ERR_PARAMETER, r);
    EXPECT_EQ(0, SysSockSendToUdp(RTS_INVALID_HANDLE, 1, "127.0.0.1", buf, 4, &r));
    EXPECT_EQ(ERR_PARAMETER, r);
    SysSockCloseUdp(h);
  });
}

TEST(SysSocket, UdpSocketIsBoundToItsReceivePortAndMayBroadcast) {
  testcm::InTask([] {
    LoadSysSocket();
    // A free port, then a runtime UDP socket bound to it.
    RTS_HANDLE hProbe = UdpOnLoopback();
    RTS_UI16 port = PortOf(hProbe);
    SysSockCloseUdp(hProbe);
    RTS_RESULT r = 77;
    RTS_HANDLE h = SysSockCreateUdp(0, port, &r);
    ASSERT_EQ(ERR_OK, r);
    EXPECT_EQ(port, PortOf(h));
    int on = 0;
    socklen_t len = sizeof(on);
    ASSERT_EQ(0, getsockopt(Fd(h), SOL_SOCKET, SO_BROADCAST, &on, &len));
    EXPECT_EQ(1, on);
    // The port is taken now: a second socket on it fails and is closed.
    RTS_HANDLE h2 = SysSockCreateUdp(0, port, &r);
    EXPECT_EQ(RTS_INVALID_HANDLE, h2);
    EXPECT_EQ(ERR_FAILED, r);
    SysSockCloseUdp(h);
  });
}

// The host's "any" address is every interface of the machine: a bind to
// it takes the board's own address, fei0's, instead; an explicit address
// stays as given.
TEST(SysSocket, BindToAnyTakesTheBoardsOwnAddress) {
  struct Case {
    const char* fei0;   // fei0's address, null: as at start
    RTS_UI32 ulBind;    // network order
    RTS_UI32 ulBound;   // network order, as getsockname reports it
  } cases[] = {
      {nullptr, SOCKET_INADDR_ANY, kLoopback},
      {nullptr, kLoopback, kLoopback},
      {"127.0.0.2", SOCKET_INADDR_ANY, htonl(0x7F000002u)},
      {"127.0.0.2", kLoopback, kLoopback},
      {"0.0.0.0", SOCKET_INADDR_ANY, kLoopback},  // fei0 without address
  };
  testcm::InTask([&cases] {
    LoadSysSocket();
    for (const Case& c : cases) {
      host::muxReset();
      if (c.fei0 != nullptr) {
        ASSERT_TRUE(host::netIfSetAddress("fei0", c.fei0, "255.0.0.0"));
      }
      for (RTS_I32 type : {SOCKET_STREAM, SOCKET_DGRAM}) {
        RTS_RESULT r = 77;
        RTS_HANDLE h = SysSockCreate(SOCKET_AF_INET, type, 0, &r);
        ASSERT_EQ(ERR_OK, r);
        SOCKADDRESS a = Address(c.ulBind, 0);
        ASSERT_EQ(ERR_OK, SysSockBind(h, &a, sizeof(a)));
        sockaddr_in sa;
        socklen_t len = sizeof(sa);
        ASSERT_EQ(0, getsockname(Fd(h), reinterpret_cast<sockaddr*>(&sa), &len));
        EXPECT_EQ(c.ulBound, sa.sin_addr.s_addr) << (c.fei0 ? c.fei0 : "start") << " type " << type;
        EXPECT_NE(0, ntohs(sa.sin_port));
        SysSockClose(h);
      }
    }
    // The UDP helper binds its receive port to "any" too.
    host::muxReset();
    RTS_HANDLE hProbe = UdpOnLoopback();
    RTS_UI16 port = PortOf(hProbe);
    SysSockCloseUdp(hProbe);
    RTS_RESULT r = 77;
    RTS_HANDLE h = SysSockCreateUdp(0, port, &r);
    ASSERT_EQ(ERR_OK, r);
    sockaddr_in sa;
    socklen_t len = sizeof(sa);
    ASSERT_EQ(0, getsockname(Fd(h), reinterpret_cast<sockaddr*>(&sa), &len));
    EXPECT_EQ(kLoopback, sa.sin_addr.s_addr);
    EXPECT_EQ(port, ntohs(sa.sin_port));
    SysSockCloseUdp(h);
  });
}

TEST(SysSocket, TcpConnectAcceptTransferAndPeerClose) {
  testcm::InTask([] {
    LoadSysSocket();
    TcpPair t;
    t.Open();
    EXPECT_EQ(16, t.peerLen);
    EXPECT_EQ(kLoopback, t.peer.sin_addr.ulAddr);
    EXPECT_EQ(htons(PortOf(t.hClient)), t.peer.sin_port);
    RTS_RESULT r = 77;
    EXPECT_EQ(6, SysSockSend(t.hClient, "ping!!", 6, 0, &r));
    EXPECT_EQ(ERR_OK, r);
    char buf[16] = {};
    EXPECT_EQ(6, SysSockRecv(t.hServer, buf, sizeof(buf), 0, &r));
    EXPECT_EQ(ERR_OK, r);
    EXPECT_STREQ("ping!!", buf);
    // An orderly close by the peer reads as 0 bytes with 529.
    EXPECT_EQ(ERR_OK, SysSockShutdown(t.hClient, 1));
    EXPECT_EQ(0, SysSockRecv(t.hServer, buf, sizeof(buf), 0, &r));
    EXPECT_EQ(static_cast<RTS_RESULT>(ERR_SOCK_CLOSED), r);
    t.Close();
  });
}

TEST(SysSocket, NonBlockingSocketWithNothingWaitingAnswers518) {
  testcm::InTask([] {
    LoadSysSocket();
    TcpPair t;
    t.Open();
    RTS_I32 on = 1;
    ASSERT_EQ(ERR_OK, SysSockIoctl(t.hServer, SOCKET_FIONBIO, &on));
    char buf[8];
    RTS_RESULT r = 77;
    EXPECT_EQ(0, SysSockRecv(t.hServer, buf, sizeof(buf), 0, &r));
    EXPECT_EQ(static_cast<RTS_RESULT>(ERR_SOCK_WOULDBLOCK), r);
    // The flag does the same on a blocking socket.
    r = 77;
    EXPECT_EQ(0, SysSockRecv(t.hClient, buf, sizeof(buf), SOCKET_MSG_DONTWAIT, &r));
    EXPECT_EQ(static_cast<RTS_RESULT>(ERR_SOCK_WOULDBLOCK), r);
    // A non-blocking listener with no connection pending.
    ASSERT_EQ(ERR_OK, SysSockIoctl(t.hListen, SOCKET_FIONBIO, &on));
    r = 77;
    EXPECT_EQ(RTS_INVALID_HANDLE, SysSockAccept(t.hListen, nullptr, nullptr, &r));
    EXPECT_EQ(static_cast<RTS_RESULT>(ERR_SOCK_WOULDBLOCK), r);
    RTS_I32 waiting = -1;
    EXPECT_EQ(ERR_OK, SysSockIoctl(t.hServer, SOCKET_FIONREAD, &waiting));
    EXPECT_EQ(0, waiting);
    EXPECT_EQ(ERR_PARAMETER, SysSockIoctl(t.hServer, 3, &waiting));
    EXPECT_EQ(ERR_PARAMETER, SysSockIoctl(t.hServer, SOCKET_FIONREAD, nullptr));
    t.Close();
  });
}

// A task blocked in a receive gives up the processor: a less urgent task
// runs and sends what it waits for.
SEM_ID g_done;
RTS_HANDLE g_hBlocked;
std::vector<std::string> g_order;

int BlockedReader(_Vx_usr_arg_t) {
  g_order.push_back("reader waits");
  char buf[8] = {};
  RTS_RESULT r = 77;
  RTS_I32 n = SysSockRecv(g_hBlocked, buf, sizeof(buf), 0, &r);
  g_order.push_back("reader got " + std::string(buf, n > 0 ? n : 0) + " " + std::to_string(r));
  semGive(g_done);
  return 0;
}

TEST(SysSocket, BlockingReceiveGivesUpTheProcessorWhileItWaits) {
  testcm::InTask([] {
    LoadSysSocket();
    TcpPair t;
    t.Open();
    g_order.clear();
    g_done = semBCreate(SEM_Q_PRIORITY, SEM_EMPTY);
    g_hBlocked = t.hServer;
    taskSpawn("tReader", 90, 0, 64 * 1024, reinterpret_cast<FUNCPTR>(BlockedReader));
    g_order.push_back("sender runs");
    RTS_RESULT r;
    SysSockSend(t.hClient, "xyz", 3, 0, &r);
    ASSERT_EQ(OK, semTake(g_done, WAIT_FOREVER));
    EXPECT_EQ((std::vector<std::string>{"reader waits", "sender runs", "reader got xyz 0"}), g_order);
    semDelete(g_done);
    t.Close();
  });
}

struct AcceptCtx {
  RTS_HANDLE hListen;
  RTS_HANDLE hAccepted = RTS_INVALID_HANDLE;
  RTS_RESULT r = 77;
  SEM_ID done;
};
int BlockedAcceptor(_Vx_usr_arg_t a) {
  auto* c = reinterpret_cast<AcceptCtx*>(a);
  g_order.push_back("acceptor waits");
  c->hAccepted = SysSockAccept(c->hListen, nullptr, nullptr, &c->r);
  g_order.push_back("accepted");
  semGive(c->done);
  return 0;
}

TEST(SysSocket, BlockingAcceptWaitsForAConnectionWithoutHoldingTheProcessor) {
  testcm::InTask([] {
    LoadSysSocket();
    g_order.clear();
    RTS_RESULT r;
    AcceptCtx c;
    c.hListen = SysSockCreate(SOCKET_AF_INET, SOCKET_STREAM, 0, &r);
    SOCKADDRESS a = Address(kLoopback, 0);
    ASSERT_EQ(ERR_OK, SysSockBind(c.hListen, &a, sizeof(a)));
    ASSERT_EQ(ERR_OK, SysSockListen(c.hListen, 1));
    c.done = semBCreate(SEM_Q_PRIORITY, SEM_EMPTY);
    taskSpawn("tAccept", 90, 0, 64 * 1024, reinterpret_cast<FUNCPTR>(BlockedAcceptor),
              reinterpret_cast<_Vx_usr_arg_t>(&c));
    g_order.push_back("connector runs");
    RTS_HANDLE hClient = SysSockCreate(SOCKET_AF_INET, SOCKET_STREAM, 0, &r);
    SOCKADDRESS to = Address(kLoopback, PortOf(c.hListen));
    EXPECT_EQ(ERR_OK, SysSockConnect(hClient, &to, sizeof(to)));
    ASSERT_EQ(OK, semTake(c.done, WAIT_FOREVER));
    EXPECT_EQ(ERR_OK, c.r);
    EXPECT_NE(RTS_INVALID_HANDLE, c.hAccepted);
    EXPECT_EQ((std::vector<std::string>{"acceptor waits", "connector runs", "accepted"}), g_order);
    semDelete(c.done);
    for (RTS_HANDLE h : {c.hListen, c.hAccepted, hClient}) SysSockClose(h);
  });
}

TEST(SysSocket, ConnectResultsAreTheRuntimesCodes) {
  testcm::InTask([] {
    LoadSysSocket();
    TcpPair t;
    t.Open();
    SOCKADDRESS to = Address(kLoopback, PortOf(t.hListen));
    EXPECT_EQ(static_cast<RTS_RESULT>(ERR_SOCK_ISCONN), SysSockConnect(t.hClient, &to, sizeof(to)));
    // Nobody listens on the closed listener's port: refused, printed, 1.
    RTS_UI16 port = PortOf(t.hListen);
    SysSockClose(t.hListen);
    t.hListen = RTS_INVALID_HANDLE;
    RTS_RESULT r;
    RTS_HANDLE h = SysSockCreate(SOCKET_AF_INET, SOCKET_STREAM, 0, &r);
    to = Address(kLoopback, port);
    testing::internal::CaptureStdout();
    EXPECT_EQ(ERR_FAILED, SysSockConnect(h, &to, sizeof(to)));
    EXPECT_EQ("connect, errno = " + std::to_string(ECONNREFUSED) + "\n",
              testing::internal::GetCapturedStdout());
    EXPECT_EQ(ERR_PARAMETER, SysSockConnect(h, nullptr, 16));
    EXPECT_EQ(ERR_PARAMETER, SysSockConnect(RTS_INVALID_HANDLE, &to, 16));
    SysSockClose(h);
    t.Close();
  });
}

TEST(SysSocket, BadHandlesAndBuffersGiveResult2) {
  testcm::InTask([] {
    LoadSysSocket();
    char buf[4];
    SOCKADDRESS a = Address(kLoopback, 1);
    RTS_RESULT r = 77;
    EXPECT_EQ(0, SysSockSend(RTS_INVALID_HANDLE, buf, 4, 0, &r));
    EXPECT_EQ(ERR_PARAMETER, r);
    r = 77;
    EXPECT_EQ(0, SysSockRecv(RTS_INVALID_HANDLE, buf, 4, 0, &r));
    EXPECT_EQ(ERR_PARAMETER, r);
    RTS_HANDLE h = UdpOnLoopback();
    r = 77;
    EXPECT_EQ(0, SysSockSendTo(h, buf, 0, 0, &a, 16, &r));
    EXPECT_EQ(ERR_PARAMETER, r);
    r = 77;
    EXPECT_EQ(0, SysSockRecvFrom(h, nullptr, 4, 0, &a, 16, &r));
    EXPECT_EQ(ERR_PARAMETER, r);
    EXPECT_EQ(RTS_INVALID_HANDLE, SysSockAccept(RTS_INVALID_HANDLE, nullptr, nullptr, &r));
    EXPECT_EQ(ERR_PARAMETER, r);
    // Accept on a datagram socket: the stack refuses it at once.
    EXPECT_EQ(RTS_INVALID_HANDLE, SysSockAccept(h, nullptr, nullptr, &r));
    EXPECT_EQ(ERR_PARAMETER, r);
    EXPECT_EQ(ERR_PARAMETER, SysSockClose(RTS_INVALID_HANDLE));
    EXPECT_EQ(ERR_PARAMETER, SysSockBind(RTS_INVALID_HANDLE, &a, 16));
    EXPECT_EQ(ERR_PARAMETER, SysSockListen(RTS_INVALID_HANDLE, 1));
    EXPECT_EQ(ERR_PARAMETER, SysSockShutdown(RTS_INVALID_HANDLE, 2));
    EXPECT_EQ(ERR_OK, SysSockClose(h));
    EXPECT_EQ(ERR_FAILED, SysSockClose(h));  // closed already
    SysSockCreate(SOCKET_AF_INET, SOCKET_STREAM, 99, &r);
    EXPECT_EQ(ERR_PARAMETER, r);  // no such protocol
  });
}

/* ---- Socket sets and select ---- */

TEST(SysSocket, SocketSetHoldsAtMost64AndFindsOnlyItsMembers) {
  SOCKET_FD_SET fs;
  memset(&fs, 0xAB, sizeof(fs));
  SysSockFdZero(&fs);
  EXPECT_EQ(0u, fs.fd_count);
  for (int i = 0; i < 64; i++) SysSockFdInit(reinterpret_cast<RTS_HANDLE>(intptr_t{100 + i}), &fs);
  EXPECT_EQ(64u, fs.fd_count);
  SysSockFdInit(reinterpret_cast<RTS_HANDLE>(intptr_t{999}), &fs);
  EXPECT_EQ(64u, fs.fd_count);
  EXPECT_EQ(1, SysSockFdIsset(reinterpret_cast<RTS_HANDLE>(intptr_t{163}), &fs));
  EXPECT_EQ(0, SysSockFdIsset(reinterpret_cast<RTS_HANDLE>(intptr_t{999}), &fs));
  fs.fd_count = 2;
  EXPECT_EQ(0, SysSockFdIsset(reinterpret_cast<RTS_HANDLE>(intptr_t{102}), &fs));  // beyond the count
}

TEST(SysSocket, SelectRewritesTheSetsWithReadySocketsInAscendingOrder) {
  testcm::InTask([] {
    LoadSysSocket();
    RTS_HANDLE h[3] = {UdpOnLoopback(), UdpOnLoopback(), UdpOnLoopback()};
    RTS_HANDLE hSender = UdpOnLoopback();
    RTS_RESULT r;
    for (int i : {2, 0}) {
      SysSockSendToUdp(hSender, PortOf(h[i]), "127.0.0.1", reinterpret_cast<const RTS_UI8*>("x"), 1, &r);
    }
    SOCKET_FD_SET rd, wr;
    SysSockFdZero(&rd);
    SysSockFdZero(&wr);
    for (int i : {2, 1, 0}) SysSockFdInit(h[i], &rd);  // descending on purpose
    SysSockFdInit(h[1], &wr);
    SOCKET_TIMEVAL tv = {0, 0};
    RTS_I32 nReady = -5;
    EXPECT_EQ(ERR_OK, SysSockSelect(0, &rd, &wr, nullptr, &tv, &nReady));
    EXPECT_EQ(3, nReady);
    ASSERT_EQ(2u, rd.fd_count);
    EXPECT_EQ(std::min(Fd(h[0]), Fd(h[2])), rd.fd_array[0]);
    EXPECT_EQ(std::max(Fd(h[0]), Fd(h[2])), rd.fd_array[1]);
    for (int i = 2; i < 64; i++) EXPECT_EQ(0, rd.fd_array[i]);
    ASSERT_EQ(1u, wr.fd_count);
    EXPECT_EQ(Fd(h[1]), wr.fd_array[0]);
    // Nothing readable: a time-out, and the set comes back empty.
    SysSockFdZero(&rd);
    SysSockFdInit(h[1], &rd);
    SysSockFdInit(RTS_INVALID_HANDLE, &rd);  // skipped
    EXPECT_EQ(static_cast<RTS_RESULT>(ERR_SOCK_TIMEDOUT),
              SysSockSelect(0, &rd, nullptr, nullptr, &tv, &nReady));
    EXPECT_EQ(0, nReady);
    EXPECT_EQ(0u, rd.fd_count);
    for (RTS_HANDLE x : h) SysSockCloseUdp(x);
    SysSockCloseUdp(hSender);
  });
}

// Full sets, each descriptor in all three: every one is watched once
// and comes back in order.
TEST(SysSocket, SelectTakesThreeFullSets) {
  testcm::InTask([] {
    LoadSysSocket();
    std::vector<RTS_HANDLE> h;
    for (int i = 0; i < SOCKET_FD_SETSIZE; i++) h.push_back(UdpOnLoopback());
    SOCKET_FD_SET rd, wr, ex;
    SysSockFdZero(&rd);
    SysSockFdZero(&wr);
    SysSockFdZero(&ex);
    for (auto it = h.rbegin(); it != h.rend(); ++it) {
      SysSockFdInit(*it, &rd);
      SysSockFdInit(*it, &wr);
      SysSockFdInit(*it, &ex);
    }
    SOCKET_TIMEVAL tv = {0, 0};
    RTS_I32 nReady = -5;
    EXPECT_EQ(ERR_OK, SysSockSelect(0, &rd, &wr, &ex, &tv, &nReady));
    EXPECT_EQ(SOCKET_FD_SETSIZE, nReady);
    EXPECT_EQ(0u, rd.fd_count);
    EXPECT_EQ(0u, ex.fd_count);
    ASSERT_EQ(static_cast<RTS_UI32>(SOCKET_FD_SETSIZE), wr.fd_count);
    for (int i = 1; i < SOCKET_FD_SETSIZE; i++) EXPECT_LT(wr.fd_array[i - 1], wr.fd_array[i]);
    for (RTS_HANDLE x : h) SysSockCloseUdp(x);
  });
}

TEST(SysSocket, SelectRefusesWhatTheBoardsSetCannotHold) {
  testcm::InTask([] {
    LoadSysSocket();
    SOCKET_FD_SET rd;
    SysSockFdZero(&rd);
    SysSockFdInit(reinterpret_cast<RTS_HANDLE>(intptr_t{SOCKET_OS_SETSIZE}), &rd);
    SOCKET_TIMEVAL tv = {0, 0};
    RTS_I32 nReady = 5;
    EXPECT_EQ(ERR_PARAMETER, SysSockSelect(0, &rd, nullptr, nullptr, &tv, &nReady));
    EXPECT_EQ(-1, nReady);
    EXPECT_EQ(ERR_PARAMETER, SysSockSelect(0, nullptr, nullptr, nullptr, &tv, nullptr));
    // A descriptor that is no open file: the select fails.
    SysSockFdZero(&rd);
    SysSockFdInit(reinterpret_cast<RTS_HANDLE>(intptr_t{SOCKET_OS_SETSIZE - 1}), &rd);
    EXPECT_EQ(ERR_FAILED, SysSockSelect(0, &rd, nullptr, nullptr, &tv, &nReady));
    EXPECT_EQ(-1, nReady);
    tv.tv_usec = -1;
    EXPECT_EQ(ERR_FAILED, SysSockSelect(0, nullptr, nullptr, nullptr, &tv, &nReady));
  });
}

// The time-out is counted on the system clock: the virtual clock decides.
struct TimedSelect {
  SOCKET_TIMEVAL tv;
  RTS_RESULT result = 77;
  RTS_I32 nReady = 77;
  SEM_ID done;
};
int TimedSelectTask(_Vx_usr_arg_t a) {
  auto* s = reinterpret_cast<TimedSelect*>(a);
  s->result = SysSockSelect(0, nullptr, nullptr, nullptr, &s->tv, &s->nReady);
  semGive(s->done);
  return 0;
}

TEST(SysSocket, SelectWithoutSetsWaitsForItsTimeOnTheSystemClock) {
  testcm::InTask([] {
    LoadSysSocket();
    const int rate = sysClkRateGet();
    TimedSelect s;
    s.tv = {1, 0};
    s.done = semBCreate(SEM_Q_PRIORITY, SEM_EMPTY);
    taskSpawn("tSelect", 90, 0, 64 * 1024, reinterpret_cast<FUNCPTR>(TimedSelectTask),
              reinterpret_cast<_Vx_usr_arg_t>(&s));
    host::vclockAdvance(rate - 1);
    EXPECT_EQ(ERROR, semTake(s.done, NO_WAIT));  // one tick short
    host::vclockAdvance(1);
    ASSERT_EQ(OK, semTake(s.done, WAIT_FOREVER));
    EXPECT_EQ(static_cast<RTS_RESULT>(ERR_SOCK_TIMEDOUT), s.result);
    EXPECT_EQ(0, s.nReady);
    semDelete(s.done);
  });
}

TEST(SysSocket, RecvSizeWaitsItsTimeOutAndAnswers522) {
  testcm::InTask([] {
    LoadSysSocket();
    RTS_HANDLE h = UdpOnLoopback();
    struct Ctx {
      RTS_HANDLE h;
      RTS_RESULT r = 77;
      RTS_I32 n = 77;
      SEM_ID done;
    } c;
    c.h = h;
    c.done = semBCreate(SEM_Q_PRIORITY, SEM_EMPTY);
    taskSpawn("tSize", 90, 0, 64 * 1024, reinterpret_cast<FUNCPTR>(+[](_Vx_usr_arg_t a) {
                auto* p = reinterpret_cast<Ctx*>(a);
                p->n = SysSockGetRecvSizeUdp(p->h, 2000, &p->r);  // 2 s: beyond one second in µs
                semGive(p->done);
                return 0;
              }),
              reinterpret_cast<_Vx_usr_arg_t>(&c));
    host::vclockAdvance(2 * sysClkRateGet() - 1);
    EXPECT_EQ(ERROR, semTake(c.done, NO_WAIT));
    host::vclockAdvance(1);
    ASSERT_EQ(OK, semTake(c.done, WAIT_FOREVER));
    EXPECT_EQ(static_cast<RTS_RESULT>(ERR_SOCK_TIMEDOUT), c.r);
    EXPECT_EQ(0, c.n);
    semDelete(c.done);
    SysSockCloseUdp(h);
  });
}

/* ---- Options ---- */

TEST(SysSocket, OptionsOutsideTheListAreRefusedWithoutAskingTheStack) {
  testcm::InTask([] {
    LoadSysSocket();
    // No socket behind this handle: a call of the stack would fail with 1.
    RTS_HANDLE hNone = reinterpret_cast<RTS_HANDLE>(intptr_t{SOCKET_OS_SETSIZE - 2});
    RTS_I32 v = 1;
    const char* pv = reinterpret_cast<const char*>(&v);
    struct Case {
      RTS_I32 level, option;
      RTS_RESULT expected;
    } cases[] = {
        {SOCKET_SOL, 0x40, ERR_NOT_SUPPORTED},     {SOCKET_SOL, 0x1006, ERR_NOT_SUPPORTED},
        {17, SOCKET_SO_REUSEADDR, ERR_NOT_SUPPORTED}, {0x1234, SOCKET_SO_LINGER, ERR_NOT_SUPPORTED},
        {SOCKET_SOL, SOCKET_SO_REUSEADDR, ERR_FAILED},  // listed: the stack is asked
    };
    for (const Case& c : cases)
      EXPECT_EQ(c.expected, SysSockSetOption(hNone, c.level, c.option, pv, 4)) << c.level << "/" << c.option;
    EXPECT_EQ(ERR_PARAMETER, SysSockSetOption(RTS_INVALID_HANDLE, SOCKET_SOL, SOCKET_SO_REUSEADDR, pv, 4));
    EXPECT_EQ(ERR_PARAMETER, SysSockSetOption(hNone, SOCKET_SOL, SOCKET_SO_REUSEADDR, nullptr, 4));
  });
}

TEST(SysSocket, OptionsReachTheStackTranslated) {
  testcm::InTask([] {
    LoadSysSocket();
    RTS_RESULT r;
    RTS_HANDLE h = SysSockCreate(SOCKET_AF_INET, SOCKET_STREAM, 0, &r);
    int fd = Fd(h);
    // Linger as callers pass it: two 16-bit values.
    SOCKET_LINGER lin = {1, 5};
    ASSERT_EQ(ERR_OK, SysSockSetOption(h, SOCKET_SOL, SOCKET_SO_LINGER, reinterpret_cast<const char*>(&lin),
                                       sizeof(lin)));
    struct linger hostLin = {};
    socklen_t len = sizeof(hostLin);
    ASSERT_EQ(0, getsockopt(fd, SOL_SOCKET, SO_LINGER, &hostLin, &len));
    EXPECT_EQ(1, hostLin.l_onoff);
    EXPECT_EQ(5, hostLin.l_linger);
    // Read back: the stack's two 32-bit values.
    RTS_I32 got[4] = {};
    RTS_I32 gotLen = sizeof(got);
    EXPECT_EQ(ERR_OK, SysSockGetOption(h, SOCKET_SOL, SOCKET_SO_LINGER, reinterpret_cast<char*>(got), &gotLen));
    EXPECT_EQ(8, gotLen);
    EXPECT_EQ(1, got[0]);
    EXPECT_EQ(5, got[1]);
    // A linger record too short for its two values is refused.
    EXPECT_EQ(ERR_PARAMETER, SysSockSetOption(h, SOCKET_SOL, SOCKET_SO_LINGER,
                                              reinterpret_cast<const char*>(&lin), 2));

    struct Case {
      RTS_I32 level, option;
      int hostLevel, hostOption;
    } cases[] = {{SOCKET_SOL, SOCKET_SO_REUSEADDR, SOL_SOCKET, SO_REUSEADDR},
                 {SOCKET_SOL, SOCKET_SO_KEEPALIVE, SOL_SOCKET, SO_KEEPALIVE},
                 {SOCKET_SOL, SOCKET_SO_BROADCAST, SOL_SOCKET, SO_BROADCAST},
                 {SOCKET_IPPROTO_TCP, SOCKET_TCP_NODELAY, IPPROTO_TCP, TCP_NODELAY}};
    for (const Case& c : cases) {
      RTS_I32 on = 1;
      EXPECT_EQ(ERR_OK, SysSockSetOption(h, c.level, c.option, reinterpret_cast<const char*>(&on), 4));
      int hostOn = 0;
      len = sizeof(hostOn);
      ASSERT_EQ(0, getsockopt(fd, c.hostLevel, c.hostOption, &hostOn, &len));
      EXPECT_NE(0, hostOn) << c.level << "/" << c.option;
    }
    RTS_I32 size = 65536;
    EXPECT_EQ(ERR_OK, SysSockSetOption(h, SOCKET_SOL, SOCKET_SO_RCVBUF, reinterpret_cast<const char*>(&size), 4));
    // Listed, but no option of its level on this stack: as ENOPROTOOPT.
    EXPECT_EQ(ERR_PARAMETER, SysSockSetOption(h, SOCKET_IPPROTO_TCP, SOCKET_SO_REUSEADDR,
                                              reinterpret_cast<const char*>(&size), 4));
    RTS_I32 type = 0, typeLen = 4;
    EXPECT_EQ(ERR_OK, SysSockGetOption(h, SOCKET_SOL, 0x1008, reinterpret_cast<char*>(&type), &typeLen));
    EXPECT_EQ(SOCKET_STREAM, type);
    EXPECT_EQ(static_cast<RTS_RESULT>(ERR_SOCK_NOTSUPPORTED),
              SysSockGetOption(h, SOCKET_SOL, 0x40, reinterpret_cast<char*>(&type), &typeLen));
    EXPECT_EQ(ERR_PARAMETER, SysSockGetOption(h, SOCKET_SOL, 0x1008, reinterpret_cast<char*>(&type), nullptr));
    SysSockClose(h);
  });
}

/* ---- Addresses and names ---- */

TEST(SysSocket, AddressTextsConvert) {
  struct Case {
    const char* text;
    RTS_UI32 addr;
    RTS_RESULT result;
  } cases[] = {
      {"255.255.255.255", 0xFFFFFFFFu, ERR_OK}, {"", 0xFFFFFFFFu, ERR_FAILED},
      {"0.0.0.0", 0, ERR_OK},                   {"192.168.1.1", htonl(0xC0A80101u), ERR_OK},
      {"300.1.1.1", 0xFFFFFFFFu, ERR_FAILED},   {"host", 0xFFFFFFFFu, ERR_FAILED},
  };
  for (const Case& c : cases) {
    RTS_UI32 a = 12345;
    EXPECT_EQ(c.result, SysSockInetAddr(c.text, &a)) << c.text;
    EXPECT_EQ(c.addr, a) << c.text;
  }
  RTS_UI32 a;
  EXPECT_EQ(ERR_PARAMETER, SysSockInetAddr(nullptr, &a));
  EXPECT_EQ(ERR_PARAMETER, SysSockInetAddr("1.2.3.4", nullptr));
}

TEST(SysSocket, AddressToTextIsCutToTheBuffer) {
  INADDR a = {htonl(0xC0A80101u)};
  char buf[16];
  memset(buf, 'x', sizeof(buf));
  EXPECT_EQ(ERR_OK, SysSockInetNtoa(&a, buf, 4));
  EXPECT_EQ(0, memcmp(buf, "192\0xxxx", 8));
  EXPECT_EQ(ERR_OK, SysSockInetNtoa(&a, buf, sizeof(buf)));
  EXPECT_STREQ("192.168.1.1", buf);
  memset(buf, 'x', sizeof(buf));
  EXPECT_EQ(ERR_OK, SysSockInetNtoa(&a, buf, 0));
  EXPECT_EQ('x', buf[0]);
  EXPECT_EQ(ERR_PARAMETER, SysSockInetNtoa(nullptr, buf, 4));
  EXPECT_EQ(ERR_PARAMETER, SysSockInetNtoa(&a, nullptr, 4));
}

TEST(SysSocket, ByteOrderIsAlwaysExchanged) {
  EXPECT_EQ(0x3412, SysSockHtons(0x1234));
  EXPECT_EQ(0x3412, SysSockNtohs(0x1234));
  EXPECT_EQ(0x78563412u, SysSockHtonl(0x12345678u));
  EXPECT_EQ(0x78563412u, SysSockNtohl(0x12345678u));
}

std::vector<RTS_UI32> HostAddresses(const SOCK_HOSTENT& he) {
  std::vector<RTS_UI32> out;
  for (Ptr32<RTS_UI32>* p = he.h_addr_list.get(); p->get() != nullptr; p++) out.push_back(*p->get());
  return out;
}

TEST(SysSocket, HostByNameGivesTheControllersOwnAddresses) {
  testcm::InTask([] {
    LoadSysSocket();
    host::muxReset();
    SOCK_HOSTENT he;
    const char* name = "anything";
    ASSERT_EQ(ERR_OK, SysSockGetHostByName(name, &he));
    EXPECT_EQ(name, he.h_name.get());
    EXPECT_EQ(nullptr, he.h_aliases.get());
    EXPECT_EQ(2, he.h_addrtype);
    EXPECT_EQ(4, he.h_length);
    // Only the loopback address: the board's port stands for it.
    EXPECT_EQ(std::vector<RTS_UI32>{kLoopback}, HostAddresses(he));
    // With an Ethernet address the loopback one goes.
    ASSERT_TRUE(host::netIfSetAddress("fei0", "192.168.1.5", "255.255.255.0"));
    ASSERT_EQ(ERR_OK, SysSockGetHostByName("x", &he));
    EXPECT_EQ(std::vector<RTS_UI32>{htonl(0xC0A80105u)}, HostAddresses(he));
    ASSERT_TRUE(host::netIfSetAddress("fei1", "10.1.2.3", "255.0.0.0"));
    ASSERT_EQ(ERR_OK, SysSockGetHostByName("x", &he));
    EXPECT_EQ((std::vector<RTS_UI32>{htonl(0xC0A80105u), htonl(0x0A010203u)}), HostAddresses(he));
    EXPECT_EQ(ERR_PARAMETER, SysSockGetHostByName(nullptr, &he));
    EXPECT_EQ(ERR_PARAMETER, SysSockGetHostByName("x", nullptr));
    host::muxReset();
  });
}

// The firmware may give fei0 another address; host sockets keep the one
// given at start, and the firmware still sees its own.
TEST(SysSocket, AnAddressTheFirmwareSetsNeverReachesTheHost) {
  testcm::InTask([] {
    LoadSysSocket();
    host::muxReset();
    ASSERT_EQ(OK, ifAddrSet("fei0", "192.168.100.1"));
    ASSERT_EQ(OK, ifMaskSet("fei0", static_cast<int>(0xFFFF0000u)));
    const RTS_UI32 ulOwn = htonl(0xC0A86401u);
    RTS_RESULT r = 77;
    RTS_HANDLE hRx = SysSockCreate(SOCKET_AF_INET, SOCKET_DGRAM, 0, &r);
    ASSERT_EQ(ERR_OK, r);
    SOCKADDRESS a = Address(ulOwn, 0);
    ASSERT_EQ(ERR_OK, SysSockBind(hRx, &a, sizeof(a)));
    sockaddr_in sa;
    socklen_t len = sizeof(sa);
    ASSERT_EQ(0, getsockname(Fd(hRx), reinterpret_cast<sockaddr*>(&sa), &len));
    EXPECT_EQ(kLoopback, sa.sin_addr.s_addr);
    RTS_HANDLE hTx = SysSockCreate(SOCKET_AF_INET, SOCKET_DGRAM, 0, &r);
    SOCKADDRESS any = Address(SOCKET_INADDR_ANY, 0);
    ASSERT_EQ(ERR_OK, SysSockBind(hTx, &any, sizeof(any)));
    SOCKADDRESS to = Address(ulOwn, PortOf(hRx));
    EXPECT_EQ(4, SysSockSendTo(hTx, "ping", 4, 0, &to, sizeof(to), &r));
    EXPECT_EQ(ulOwn, to.sin_addr.ulAddr);  // the caller's record stays as given
    char buf[8] = {};
    SOCKADDRESS from;
    memset(&from, 0, sizeof(from));
    ASSERT_EQ(4, SysSockRecvFrom(hRx, buf, sizeof(buf), 0, &from, sizeof(from), &r));
    EXPECT_STREQ("ping", buf);
    EXPECT_EQ(ulOwn, from.sin_addr.ulAddr);  // the sender is the board itself
    SysSockClose(hTx);
    SysSockClose(hRx);
    host::muxReset();
  });
}

TEST(SysSocket, SubnetMasksAreReadAndSetByInterfaceAddress) {
  testcm::InTask([] {
    LoadSysSocket();
    host::muxReset();
    char mask[16];
    EXPECT_EQ(ERR_OK, SysSockGetSubnetMask("127.0.0.1", mask, sizeof(mask)));
    EXPECT_STREQ("255.0.0.0", mask);
    EXPECT_EQ(ERR_FAILED, SysSockGetSubnetMask("10.9.9.9", mask, sizeof(mask)));
    ASSERT_TRUE(host::netIfSetAddress("fei0", "10.0.0.7", "255.0.0.0"));
    EXPECT_EQ(ERR_OK, SysSockSetSubnetMask("10.0.0.7", "255.255.0.0"));
    EXPECT_EQ(0xFFFF0000u, host::netIfList()[0].netmask);
    memset(mask, 'x', sizeof(mask));
    EXPECT_EQ(ERR_OK, SysSockGetSubnetMask("10.0.0.7", mask, 4));
    EXPECT_EQ(0, memcmp(mask, "255\0x", 5));
    EXPECT_EQ(ERR_FAILED, SysSockSetSubnetMask("10.9.9.9", "255.0.0.0"));
    // A mask that is no address text leaves the interface as it was.
    EXPECT_EQ(ERR_FAILED, SysSockSetSubnetMask("10.0.0.7", "bogus"));
    EXPECT_EQ(0xFFFF0000u, host::netIfList()[0].netmask);
    host::muxReset();
  });
}

TEST(SysSocket, HostNameAndTheFixedAnswers) {
  testcm::InTask([] {
    LoadSysSocket();
    char name[256];
    EXPECT_EQ(ERR_OK, SysSockGetHostName(name, sizeof(name)));
    EXPECT_NE('\0', name[0]);
    EXPECT_EQ(ERR_FAILED, SysSockGetHostName(name, 1));
    EXPECT_EQ(ERR_FAILED, SysSockGetHostName(nullptr, 10));
    EXPECT_EQ(ERR_FAILED, SysSockSetIPAddress("fei0", "10.0.0.1"));
    RTS_HANDLE h = reinterpret_cast<RTS_HANDLE>(intptr_t{42});
    EXPECT_EQ(h, SysSockGetOSHandle(h));
  });
}

TEST(SysSocket, PingUsesTheStacksPingAndNeverReportsATime) {
  testcm::InTask([] {
    LoadSysSocket();
    ASSERT_EQ(OK, symAdd(sysSymTbl, "ping", reinterpret_cast<char*>(&PingSeen), SYM_GLOBAL | SYM_TEXT, 0));
    for (int answer : {0, -1}) {
      g_pingAnswer = answer;
      RTS_UI32 t = 77;
      EXPECT_EQ(answer == 0 ? ERR_OK : ERR_FAILED, SysSockPing("127.0.0.1", 5000, &t));
      EXPECT_EQ(0u, t);
      EXPECT_EQ("127.0.0.1", g_pingHost);
      EXPECT_EQ(1, g_pingPackets);
      EXPECT_EQ(1u, g_pingOptions);
    }
    ASSERT_EQ(OK, symRemove(sysSymTbl, "ping", SYM_GLOBAL | SYM_TEXT));
    // The stack's own ping reaches its simulated networks only, never the host.
    RTS_UI32 t = 77;
    EXPECT_EQ(ERR_FAILED, SysSockPing("127.0.0.1", 5000, &t));
    EXPECT_EQ(0u, t);
  });
}

/* ---- The component: exports, objects, IEC wrappers ---- */

TEST(SysSocket, ExportsItsIecFunctionsInOrderWithSignatures) {
  testcm::InTask([] {
    LoadSysSocket();
    RTS_RESULT r;
    std::vector<testcm::Offer> offers = testcm::Exports(CMPID_SysSocket, &r);
    EXPECT_EQ(ERR_OK, r);
    ASSERT_EQ(37u, offers.size());
    EXPECT_EQ("syssockfdzero", offers[0].name);
    EXPECT_EQ(0xD6D9FDA1u, offers[0].sig);
    EXPECT_EQ(0x03040000u, offers[0].ver);
    EXPECT_EQ(0x09C72D7Du, offers[1].sig);
    EXPECT_EQ(0x25248CA6u, offers[2].sig);
    EXPECT_EQ("syssockrecvfromudp2", offers[11].name);
    EXPECT_EQ("syssockhtons", offers[36].name);
    for (size_t i = 3; i < offers.size(); i++) EXPECT_EQ(0u, offers[i].sig) << offers[i].name;
    testcm::FailOfferAfter(5);
    testcm::Exports(CMPID_SysSocket, &r);
    EXPECT_EQ(ERR_FAILED, r);
    testcm::FailOfferAfter(-1);
  });
}

TEST(SysSocket, EachSocketIsAnObjectOfItsOwn) {
  testcm::InTask([] {
    LoadSysSocket();
    ISysSocket* a = testcm::Get<ISysSocket>(CLASSID_CSysSocket, ITFID_ISysSocket);
    ISysSocket* b = testcm::Get<ISysSocket>(CLASSID_CSysSocket, ITFID_ISysSocket);
    ASSERT_NE(nullptr, a);
    ASSERT_NE(a, b);
    RTS_RESULT r = 77;
    EXPECT_EQ(nullptr, a->QueryInterface(a, 0x1234, &r));
    EXPECT_EQ(ERR_NOTIMPLEMENTED, r);
    EXPECT_EQ(nullptr, testcm::CreateInstance(CLASSID_CSysSocket + 1, nullptr));

    EXPECT_EQ(a, a->ISysSockCreateUdp(0, 0, &r));
    ASSERT_EQ(ERR_OK, r);
    EXPECT_EQ(b, b->ISysSockCreateUdp(0, 0, &r));
    SOCKADDRESS lo = Address(kLoopback, 0);
    ASSERT_EQ(ERR_OK, b->ISysSockBind(&lo, sizeof(lo)));
    RTS_HANDLE hB = b->ISysSockGetOSHandle();
    EXPECT_NE(RTS_INVALID_HANDLE, hB);
    EXPECT_EQ(2, a->ISysSockSendToUdp(PortOf(hB), "127.0.0.1", reinterpret_cast<const RTS_UI8*>("ok"), 2, &r));
    SOCKET_FD_SET fs;
    b->ISysSockFdZero(&fs);
    b->ISysSockFdInit(&fs);
    EXPECT_EQ(1, b->ISysSockFdIsset(&fs));
    EXPECT_EQ(2, b->ISysSockGetRecvSizeUdp(0, &r));
    // Closing the UDP way keeps the object; the plain close releases it.
    EXPECT_EQ(ERR_OK, b->ISysSockCloseUdp());
    EXPECT_EQ(RTS_INVALID_HANDLE, b->ISysSockGetOSHandle());
    EXPECT_EQ(ERR_PARAMETER, b->ISysSockClose());  // no socket left; the object goes
    EXPECT_EQ(ERR_OK, a->ISysSockClose());
    a->Release(a);  // the reference of the interface query
    b->Release(b);
    // A failed create still returns the object, which holds no socket.
    ISysSocket* c = testcm::Get<ISysSocket>(CLASSID_CSysSocket, ITFID_ISysSocket);
    EXPECT_EQ(c, c->ISysSockCreate(SOCKET_AF_INET, SOCKET_STREAM, 99, &r));
    EXPECT_EQ(ERR_PARAMETER, r);
    EXPECT_EQ(RTS_INVALID_HANDLE, c->ISysSockGetOSHandle());
    c->Release(c);
    c->Release(c);
  });
}

template <class Rec>
void CallIec(const char* pszName, Rec* p) {
  auto pf = reinterpret_cast<void (*)(Rec*)>(testcm::Export(CMPID_SysSocket, pszName));
  ASSERT_NE(nullptr, pf) << pszName;
  pf(p);
}

TEST(SysSocket, IecWrappersCarryHandlesAndPointersIn32Bits) {
  testcm::InTask([] {
    LoadSysSocket();
    static RTS_RESULT r;  // statics: firmware memory lies low
    static syssockcreateudp_struct cu;
    cu.iSendPort = 0;
    cu.iRecvPort = 0;
    cu.pResult.set(&r);
    CallIec("syssockcreateudp", &cu);
    ASSERT_EQ(ERR_OK, r);
    ASSERT_NE(0xFFFFFFFFu, cu.SysSockCreateUdp);
    RTS_HANDLE hSend = reinterpret_cast<RTS_HANDLE>(static_cast<uintptr_t>(cu.SysSockCreateUdp));
    RTS_HANDLE hRecv = UdpOnLoopback();

    static syssocksendtoudp_struct su;
    static char dest[] = "127.0.0.1";
    static RTS_UI8 data[] = {9, 8, 7};
    su.hSocket = cu.SysSockCreateUdp;
    su.usPort = PortOf(hRecv);
    su.pszDestAddress.set(dest);
    su.pbyData.set(data);
    su.diDataSize = 3;
    su.pResult.set(&r);
    CallIec("syssocksendtoudp", &su);
    EXPECT_EQ(3, su.SysSockSendToUdp);

    // The older receive: a 30-character text, and the port is not given.
    static syssockrecvfromudp_struct ru;
    static UDP_REPLY_OLD old;
    static RTS_UI8 buf[8];
    memset(&old, 'q', sizeof(old));
    ru.hSocket = static_cast<RTS_UI32>(reinterpret_cast<uintptr_t>(hRecv));
    ru.pbyData.set(buf);
    ru.diDataSize = sizeof(buf);
    ru.pRecvFromUdpReply.set(&old);
    ru.pResult.set(&r);
    CallIec("syssockrecvfromudp", &ru);
    EXPECT_EQ(3, ru.SysSockRecvFromUdp);
    EXPECT_EQ(ERR_OK, r);
    EXPECT_EQ(3u, old.ulCount);
    EXPECT_EQ(kLoopback, old.ulSourceAddress);
    EXPECT_STREQ("127.0.0.1", old.szSourceAddress);

    static syssockhtons_struct hs;
    hs.wHost = 0x0102;
    CallIec("syssockhtons", &hs);
    EXPECT_EQ(0x0201, hs.SysSockHtons);

    static syssockcreate_struct cs;
    cs.iAddressFamily = SOCKET_AF_INET;
    cs.diType = SOCKET_STREAM;
    cs.diProtocol = 0;
    cs.pResult.set(&r);
    CallIec("syssockcreate", &cs);
    EXPECT_EQ(ERR_OK, r);
    static syssockclose_struct cl;
    cl.hSocket = cs.SysSockCreate;
    CallIec("syssockclose", &cl);
    EXPECT_EQ(ERR_OK, cl.SysSockClose);
    cl.hSocket = 0xFFFFFFFFu;
    CallIec("syssockclose", &cl);
    EXPECT_EQ(ERR_PARAMETER, cl.SysSockClose);

    static syssockfdzero_struct fz;
    static SOCKET_FD_SET fs;
    fs.fd_count = 9;
    fz.pfs.set(&fs);
    fz.SysSockFdZero = 77;
    CallIec("syssockfdzero", &fz);
    EXPECT_EQ(0u, fs.fd_count);
    EXPECT_EQ(0u, fz.SysSockFdZero);

    SysSockCloseUdp(hSend);
    SysSockCloseUdp(hRecv);
  });
}

}  // namespace
