// The runtime TCP block driver with the real router and sockets on
// loopback, without a task (the communication cycle runs it) on the
// virtual clock: the frame in golden bytes, replies through the peer
// address list, the receiver rewritten, frames refused, frames waiting
// for their end, the inactivity time-out, outgoing connections and
// broadcasts.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "BdTcpTestEnv.h"
#include "CmpBlkDrvTcp.h"
#include "CmpChecksum.h"
#include "CmpLog.h"
#include "CmpLogRecorder.h"
#include "CmpMemPool.h"
#include "CmpStubs.h"
#include "SysCpuHandling.h"
#include "SysDoubles.h"
#include "SysMem.h"
#include "SysSem.h"
#include "SysSocket.h"
#include "TestCM.h"
#include "kernelHost.h"
#include "lowmem.h"
#include "sysLib.h"

namespace {

typedef std::vector<RTS_UI8> Bytes;
const int kProto = 0x41;

struct LogDouble final : public CmpLogRecorder {
  void Record(RTS_HANDLE, CMPID, int, RTS_RESULT, int, const char* sz) override { lines.push_back(sz); }
  std::vector<std::string> lines;
};
LogDouble s_log;
IBase* CreateLog(CLASSID, RTS_RESULT*) { return &s_log; }

bool Logged(const std::string& part) {
  for (const std::string& l : s_log.lines)
    if (l.find(part) != std::string::npos) return true;
  return false;
}

int CountLogged(const std::string& part) {
  int n = 0;
  for (const std::string& l : s_log.lines) n += l.find(part) != std::string::npos ? 1 : 0;
  return n;
}

// Passes of the driver a wait may take: each gives loopback a moment, so
// a loaded machine gets seconds before a test gives up.
const int kPasses = 10000;

struct Got {
  Bytes sender, payload;
};
std::vector<Got> s_got;
bool s_bEcho = true;

RTS_RESULT Handler(RTS_HANDLE hRouter, int, PEERADDRESS addrSender, PEERADDRESS, PROTOCOL_DATA_UNIT pdu, RTS_UI8,
                   RTS_UI32) {
  const RTS_UI8* s = reinterpret_cast<const RTS_UI8*>(addrSender.pAddress);
  s_got.push_back({Bytes(s, s + 2 * addrSender.addressLength), Bytes(pdu.pData, pdu.pData + pdu.ulCount)});
  if (!s_bEcho) return ERR_OK;
  Bytes copy = s_got.back().payload;
  PROTOCOL_DATA_UNIT reply = {copy.data(), static_cast<RTS_UI32>(copy.size())};
  return RouterSend2(hRouter, addrSender, kProto, 0, RP_NORMAL, reply, 1);
}

using bdtcptest::FreePort;

class Bench {
 public:
  explicit Bench(std::map<std::string, std::string> strings = {}, RTS_I32 iTimeoutS = 60, RTS_I32 iMaxPeers = 0) {
    s_log.lines.clear();
    s_got.clear();
    s_bEcho = true;
    testcm::Reset();
    sysClkRateSet(1000);
    sysdbl::Time().bUse = true;
    sysdbl::AddDoubles();
    testcm::AddClass(CLASSID_CCmpLog, CreateLog);
    port = FreePort();
    sysdbl::Settings().ints["CmpBlkDrvTcp/ListenPort"] = port;
    sysdbl::Settings().ints["CmpBlkDrvTcp/InactivityTimeout"] = iTimeoutS;
    if (iMaxPeers != 0) sysdbl::Settings().ints["CmpBlkDrvTcp/MaxPeerAddresses"] = iMaxPeers;
    if (strings.find("CmpBlkDrvTcp/ipaddress") == strings.end()) strings["CmpBlkDrvTcp/ipaddress"] = "127.0.0.1";
    sysdbl::Settings().strings.insert(strings.begin(), strings.end());
    // No task component: the communication cycle serves the driver.
    EXPECT_EQ(ERR_OK, testcm::Load({SysMem__Entry, SysSem__Entry, CmpMemPool__Entry, SysCpuHandling__Entry,
                                    CmpChecksum__Entry, CmpRouter__Entry, SysSocket__Entry, CmpBlkDrvTcp__Entry}));
    for (RTS_UI32 h : {CH_INIT_SYSTEM, CH_INIT, CH_INIT2, CH_INIT3, CH_INIT_TASKS}) testcm::CallHook(h);
    RouterRegisterProtocolHandler(kProto, Handler);
    testcm::CallHook(CH_INIT_COMM);
  }
  ~Bench() {
    for (RTS_UI32 h : {CH_EXIT_COMM, CH_EXIT_TASKS, CH_EXIT3, CH_EXIT2, CH_EXIT, CH_EXIT_SYSTEM})
      testcm::CallHook(h, 0, 0, true);
    testcm::Reset();
    sysClkRateSet(4000);
  }
  void Pass(int n = 1) {
    for (int i = 0; i < n; i++) {
      testcm::CallHook(CH_COMM_CYCLE);
      // Loopback needs a moment of real time.
      host::hostWaitBegin();
      usleep(200);
      host::hostWaitEnd();
    }
  }
  void AdvanceMs(RTS_UI32 ms) { host::vclockAdvance(ms); }
  // Passes until n connections were accepted.
  bool Accepted(int n) {
    for (int i = 0; i < kPasses && CountLogged("Accept connection") < n; i++) Pass();
    return CountLogged("Accept connection") >= n;
  }
  // Passes until the handler got n packages.
  bool Received(size_t n) {
    for (int i = 0; i < kPasses && s_got.size() < n; i++) Pass();
    return s_got.size() >= n;
  }
  int port = 0;
};

template <class F>
void InTask(F&& f) {
  testcm::EnsureKernel();
  host::runInTask([](void* p) { (*static_cast<F*>(p))(); }, &f);
}

// A peer on a non-blocking loopback socket.
struct Peer {
  int fd = -1;
  Bytes in;
  bool bEnd = false;
  ~Peer() {
    if (fd >= 0) close(fd);
  }
  bool Connect(int port) {
    fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(port));
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof(sa)) == 0;
    fcntl(fd, F_SETFL, O_NONBLOCK);
    return ok;
  }
  int LocalPort() const {
    sockaddr_in sa{};
    socklen_t len = sizeof(sa);
    getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
    return ntohs(sa.sin_port);
  }
  void Send(const Bytes& b) { ASSERT_EQ(static_cast<ssize_t>(b.size()), send(fd, b.data(), b.size(), MSG_NOSIGNAL)); }
  void Drain() {
    RTS_UI8 buf[2048];
    for (;;) {
      ssize_t n = recv(fd, buf, sizeof(buf), MSG_DONTWAIT);
      if (n > 0) in.insert(in.end(), buf, buf + n);
      else {
        if (n == 0) bEnd = true;
        return;
      }
    }
  }
  // The next whole frame within n passes of the driver.
  bool Frame(Bench& b, Bytes* pFrame, int n = kPasses) {
    for (int i = 0; i < n; i++) {
      Drain();
      if (in.size() >= 8) {
        RTS_UI32 len = in[4] | in[5] << 8 | in[6] << 16 | static_cast<RTS_UI32>(in[7]) << 24;
        if (in.size() >= len) {
          pFrame->assign(in.begin(), in.begin() + len);
          in.erase(in.begin(), in.begin() + len);
          return true;
        }
      }
      b.Pass();
    }
    return false;
  }
  bool SeesClose(Bench& b, int n = kPasses) {
    for (int i = 0; i < n && !bEnd; i++) {
      Drain();
      if (!bEnd) b.Pass();
    }
    return bEnd;
  }
};

Bytes Le32(RTS_UI32 v) {
  return {static_cast<RTS_UI8>(v), static_cast<RTS_UI8>(v >> 8), static_cast<RTS_UI8>(v >> 16),
          static_cast<RTS_UI8>(v >> 24)};
}

// A node address on this network: port, then IPv4 address.
Bytes Node(int port, const Bytes& ip = {127, 0, 0, 1}) {
  Bytes b = {static_cast<RTS_UI8>(port >> 8), static_cast<RTS_UI8>(port)};
  b.insert(b.end(), ip.begin(), ip.end());
  return b;
}

// A router package of protocol 0x41: three receiver and three sender
// words behind the 6-byte header, two pad bytes.
Bytes Package(const Bytes& receiver, const Bytes& sender, const Bytes& payload) {
  Bytes p = {ROUTER_PKG_MAGIC, static_cast<RTS_UI8>((31 << 3) | 3), static_cast<RTS_UI8>(1 << 6), kProto, 0, 0x33};
  p.insert(p.end(), receiver.begin(), receiver.end());
  p.insert(p.end(), sender.begin(), sender.end());
  p.insert(p.end(), {0, 0});
  p.insert(p.end(), payload.begin(), payload.end());
  return p;
}

Bytes Frame(const Bytes& pkg) {
  Bytes f = {0x00, 0x01, 0x17, 0xE8};
  Bytes len = Le32(static_cast<RTS_UI32>(pkg.size() + 8));
  f.insert(f.end(), len.begin(), len.end());
  f.insert(f.end(), pkg.begin(), pkg.end());
  return f;
}

}  // namespace

TEST(BlkDrvTcp, FrameInGoldenBytesIsAnsweredToTheEphemeralPortThroughThePeerList) {
  InTask([] {
    Bench b;
    Peer p;
    ASSERT_TRUE(p.Connect(b.port));
    ASSERT_TRUE(b.Accepted(1));
    EXPECT_TRUE(Logged("Accept connection from address <ipaddress>127.0.0.1</ipaddress>, port <port>" +
                       std::to_string(p.LocalPort()) + "</port>"));
    // The peer says it listens on 11741 and calls this node by an address
    // of its own idea (10.0.0.9:1): the driver makes it its own.
    const Bytes golden = {0x00, 0x01, 0x17, 0xE8, 0x1E, 0x00, 0x00, 0x00,                    // magic, 30
                          0xC5, 0xFB, 0x40, 0x41, 0x00, 0x33,                                // router header
                          0x00, 0x01, 0x0A, 0x00, 0x00, 0x09,                                // receiver
                          0x2D, 0xDD, 0x7F, 0x00, 0x00, 0x01, 0x00, 0x00,                    // sender, pad
                          'p',  'i'};
    EXPECT_EQ(Frame(Package(Node(1, {10, 0, 0, 9}), Node(11741), {'p', 'i'})), golden);
    p.Send(golden);
    Bytes reply;
    ASSERT_TRUE(p.Frame(b, &reply));
    ASSERT_EQ(1u, s_got.size());
    EXPECT_EQ(Node(11741), s_got[0].sender);
    EXPECT_EQ(Bytes({'p', 'i'}), s_got[0].payload);
    // The reply: magic and length little-endian, then a package to the
    // peer's node address from this node (own port, 127.0.0.1).
    ASSERT_GE(reply.size(), 8u + 18u + 2u);
    EXPECT_EQ(Bytes({0x00, 0x01, 0x17, 0xE8}), Bytes(reply.begin(), reply.begin() + 4));
    EXPECT_EQ(Le32(static_cast<RTS_UI32>(reply.size())), Bytes(reply.begin() + 4, reply.begin() + 8));
    EXPECT_EQ(ROUTER_PKG_MAGIC, reply[8]);
    EXPECT_EQ(kProto, reply[11]);
    EXPECT_EQ(0x33, reply[13]);
    EXPECT_EQ(Node(11741), Bytes(reply.begin() + 14, reply.begin() + 20));
    EXPECT_EQ(Node(b.port), Bytes(reply.begin() + 20, reply.begin() + 26));
    EXPECT_EQ(Bytes({'p', 'i'}), Bytes(reply.end() - 2, reply.end()));
    // No connection was opened toward 11741.
    EXPECT_FALSE(Logged("Connecting to"));
  });
}

TEST(BlkDrvTcp, TwoClientsOneDropsTheOtherIsServedOn) {
  InTask([] {
    Bench b;
    Peer p1, p2;
    ASSERT_TRUE(p1.Connect(b.port));
    ASSERT_TRUE(p2.Connect(b.port));
    ASSERT_TRUE(b.Accepted(2));
    int port1 = p1.LocalPort();
    close(p1.fd);
    p1.fd = -1;
    std::string gone = "Connection to <ipaddress>127.0.0.1</ipaddress>, port <port>" + std::to_string(port1) +
                       "</port> closed";
    for (int i = 0; i < kPasses && !Logged(gone); i++) b.Pass();
    EXPECT_TRUE(Logged(gone));
    EXPECT_FALSE(Logged("by timeout"));
    p2.Send(Frame(Package(Node(b.port), Node(11742), {4, 2})));
    Bytes reply;
    ASSERT_TRUE(p2.Frame(b, &reply));
    EXPECT_EQ(Bytes({4, 2}), Bytes(reply.end() - 2, reply.end()));
  });
}

TEST(BlkDrvTcp, BadFramesCloseTheConnection) {
  struct Case {
    const char* what;
    Bytes header;
    const char* log;
  };
  const Case cases[] = {
      {"magic most significant byte first", {0xE8, 0x17, 0x01, 0x00, 0x0C, 0, 0, 0},
       "Check of MagicTag failed, synchronisation lost"},
      {"length 521", {0x00, 0x01, 0x17, 0xE8, 0x09, 0x02, 0, 0}, "Invalid receive message length: <length>521</length>"},
      {"length 7", {0x00, 0x01, 0x17, 0xE8, 0x07, 0, 0, 0}, "Invalid receive message length: <length>7</length>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    InTask([&c] {
      Bench b;
      Peer p;
      ASSERT_TRUE(p.Connect(b.port));
      ASSERT_TRUE(b.Accepted(1));
      Bytes f = c.header;
      f.insert(f.end(), 4, 0);
      p.Send(f);
      EXPECT_TRUE(p.SeesClose(b));
      EXPECT_TRUE(Logged(c.log));
      EXPECT_TRUE(Logged("closed"));
    });
  }
}

TEST(BlkDrvTcp, FrameWaitsForItsEndAndAnEmptyFrameKeepsTheConnection) {
  InTask([] {
    Bench b;
    Peer p;
    ASSERT_TRUE(p.Connect(b.port));
    ASSERT_TRUE(b.Accepted(1));
    p.Send(Frame({}));
    Bytes f = Frame(Package(Node(b.port), Node(11741), {1, 2, 3}));
    p.Send(Bytes(f.begin(), f.begin() + 12));
    b.Pass(10);
    EXPECT_TRUE(s_got.empty());
    p.Send(Bytes(f.begin() + 12, f.end()));
    Bytes reply;
    ASSERT_TRUE(p.Frame(b, &reply));
    ASSERT_EQ(1u, s_got.size());
    EXPECT_EQ(Bytes({1, 2, 3}), s_got[0].payload);
    EXPECT_FALSE(Logged("closed"));
  });
}

TEST(BlkDrvTcp, ConnectionThatOnlyReceivesIsClosedByTimeout) {
  InTask([] {
    Bench b;
    s_bEcho = false;
    Peer p;
    ASSERT_TRUE(p.Connect(b.port));
    ASSERT_TRUE(b.Accepted(1));
    // The peer keeps sending every 10 s; the driver never answers.
    for (int i = 0; i < 6; i++) {
      p.Send(Frame(Package(Node(b.port), Node(11741), {static_cast<RTS_UI8>(i)})));
      ASSERT_TRUE(b.Received(static_cast<size_t>(i + 1)));
      b.AdvanceMs(10000);
    }
    EXPECT_EQ(6u, s_got.size());
    EXPECT_FALSE(Logged("closed by timeout"));
    b.AdvanceMs(1);
    p.Send(Frame(Package(Node(b.port), Node(11741), {9})));
    EXPECT_TRUE(p.SeesClose(b));
    EXPECT_TRUE(Logged("Connection to <ipaddress>127.0.0.1</ipaddress>, port <port>" + std::to_string(p.LocalPort()) +
                       "</port> closed by timeout"));
  });
}

TEST(BlkDrvTcp, SendToAnUnknownNodeConnectsOutAndLogsWhere) {
  InTask([] {
    Bench b;
    int lfd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(0, bind(lfd, reinterpret_cast<sockaddr*>(&sa), sizeof(sa)));
    socklen_t len = sizeof(sa);
    getsockname(lfd, reinterpret_cast<sockaddr*>(&sa), &len);
    int lport = ntohs(sa.sin_port);
    listen(lfd, 2);
    RTS_HANDLE hRouter = RTS_INVALID_HANDLE;
    ASSERT_EQ(ERR_OK, RouterGetInstanceByName(nullptr, &hRouter));
    Bytes node = Node(lport);
    PEERADDRESS to = {ADDR_TYPE_ABSOLUTE, 0, 3, reinterpret_cast<ADDRESSCOMPONENT*>(node.data())};
    Bytes data = {7, 7};
    PROTOCOL_DATA_UNIT pdu = {data.data(), 2};
    EXPECT_EQ(ERR_OK, RouterSend2(hRouter, to, kProto, 0, RP_NORMAL, pdu, 1));
    EXPECT_TRUE(Logged("Connecting to address <ipaddress>127.0.0.1</ipaddress>, port <port>" +
                       std::to_string(lport) + "</port>"));
    Peer p;
    for (int i = 0; i < kPasses && p.fd < 0; i++) {
      p.fd = accept4(lfd, nullptr, nullptr, SOCK_NONBLOCK);
      if (p.fd < 0) b.Pass();
    }
    ASSERT_GE(p.fd, 0);
    Bytes frame;
    ASSERT_TRUE(p.Frame(b, &frame));
    EXPECT_EQ(Bytes({0x00, 0x01, 0x17, 0xE8}), Bytes(frame.begin(), frame.begin() + 4));
    EXPECT_EQ(Bytes({7, 7}), Bytes(frame.end() - 2, frame.end()));
    EXPECT_TRUE(Logged("Connected to address <ipaddress>127.0.0.1</ipaddress>, port <port>" +
                       std::to_string(lport) + "</port>"));
    // A second block goes on the same connection.
    EXPECT_EQ(ERR_OK, RouterSend2(hRouter, to, kProto, 0, RP_NORMAL, pdu, 1));
    ASSERT_TRUE(p.Frame(b, &frame));
    close(lfd);
  });
}

TEST(BlkDrvTcp, BroadcastAndBadArgumentsSendNothing) {
  InTask([] {
    Bench b;
    IBase* pBase = testcm::CreateInstance(CLASSID_CCmpBlkDrvTcp, nullptr);
    ASSERT_NE(nullptr, pBase);
    auto* pDrv = static_cast<ICmpBlkDrv*>(pBase->QueryInterface(pBase, ITFID_ICmpBlkDrv, nullptr));
    ASSERT_NE(nullptr, pDrv);
    Bytes pkg = Package(Node(1), Node(b.port), {1});
    PROTOCOL_DATA_UNIT pdu = {pkg.data(), static_cast<RTS_UI32>(pkg.size())};
    NETWORKADDRESS none;
    memset(&none, 0, sizeof(none));
    EXPECT_EQ(ERR_OK, pDrv->IBdSend(nullptr, none, pdu));
    NETWORKADDRESS all = BlkDrvTcpNetworkAddress(0xFFFF, 0xFFFFFFFF);
    EXPECT_EQ(ERR_OK, pDrv->IBdSend(nullptr, all, pdu));
    NETWORKADDRESS shortAddr = all;
    shortAddr.nLength = 4;
    EXPECT_EQ(ERR_PARAMETER, pDrv->IBdSend(nullptr, shortAddr, pdu));
    // A block larger than a frame's payload never leaves.
    Bytes big(513, 0);
    PROTOCOL_DATA_UNIT bigPdu = {big.data(), 513};
    EXPECT_EQ(ERR_PARAMETER, pDrv->IBdSend(nullptr, BlkDrvTcpNetworkAddress(1, 0x7F000001), bigPdu));
    EXPECT_FALSE(Logged("Connecting to"));
    EXPECT_EQ(nullptr, pBase->QueryInterface(pBase, 4711, nullptr));
    pDrv->Release(pDrv);
    pBase->Release(pBase);
  });
}

TEST(BlkDrvTcp, RefusedConnectIsLoggedAndClosed) {
  InTask([] {
    Bench b;
    int port = FreePort();
    RTS_HANDLE hRouter = RTS_INVALID_HANDLE;
    ASSERT_EQ(ERR_OK, RouterGetInstanceByName(nullptr, &hRouter));
    Bytes node = Node(port);
    PEERADDRESS to = {ADDR_TYPE_ABSOLUTE, 0, 3, reinterpret_cast<ADDRESSCOMPONENT*>(node.data())};
    Bytes data = {1};
    PROTOCOL_DATA_UNIT pdu = {data.data(), 1};
    EXPECT_EQ(ERR_OK, RouterSend2(hRouter, to, kProto, 0, RP_NORMAL, pdu, 1));
    // Refused at once or once the connect completes: never "Connected".
    std::string want = "<ipaddress>127.0.0.1</ipaddress>, port <port>" + std::to_string(port) + "</port> failed";
    for (int i = 0; i < kPasses && !Logged(want); i++) b.Pass();
    EXPECT_TRUE(Logged(want));
    EXPECT_FALSE(Logged("Connected to address"));
  });
}

TEST(BlkDrvTcp, InvalidOwnAddressIsLoggedAndOneIsChosen) {
  InTask([] {
    Bench b(std::map<std::string, std::string>{{"CmpBlkDrvTcp/ipaddress", "300.1.2.3"}});
    EXPECT_TRUE(Logged("Invalid ip address <ipaddress>300.1.2.3</ipaddress> configured"));
    EXPECT_TRUE(Logged("Local network address: <ipaddress>"));
  });
}

// Senders of a connection: distinct node addresses on free ports, so
// that a reply the peer list no longer knows shows as a connect out.
std::vector<Bytes> Senders(int n) {
  std::vector<Bytes> v;
  for (int i = 0; i < n; i++) v.push_back(Node(FreePort()));
  return v;
}

RTS_RESULT SendTo(const Bytes& node, RTS_UI8 b) {
  RTS_HANDLE hRouter = RTS_INVALID_HANDLE;
  RouterGetInstanceByName(nullptr, &hRouter);
  Bytes n = node;
  PEERADDRESS to = {ADDR_TYPE_ABSOLUTE, 0, 3, reinterpret_cast<ADDRESSCOMPONENT*>(n.data())};
  PROTOCOL_DATA_UNIT pdu = {&b, 1};
  return RouterSend2(hRouter, to, kProto, 0, RP_NORMAL, pdu, 1);
}

std::string ConnectingTo(const Bytes& node) {
  return "Connecting to address <ipaddress>127.0.0.1</ipaddress>, port <port>" +
         std::to_string(node[0] << 8 | node[1]) + "</port>";
}

TEST(BlkDrvTcp, PeerListKeepsTheBoundAndDropsTheSenderSeenLeastRecently) {
  InTask([] {
    Bench b({}, 60, 3);
    s_bEcho = false;
    Peer p;
    ASSERT_TRUE(p.Connect(b.port));
    ASSERT_TRUE(b.Accepted(1));
    std::vector<Bytes> s = Senders(4);
    // 0, 1, 2 fill the list; 0 is seen again, so 3 pushes 1 out.
    for (int i : {0, 1, 2, 0, 3}) {
      p.Send(Frame(Package(Node(b.port), s[static_cast<size_t>(i)], {static_cast<RTS_UI8>(i)})));
      ASSERT_TRUE(b.Received(s_got.size() + 1));
    }
    for (int i : {0, 2, 3}) {
      EXPECT_EQ(ERR_OK, SendTo(s[static_cast<size_t>(i)], static_cast<RTS_UI8>(i)));
      Bytes reply;
      ASSERT_TRUE(p.Frame(b, &reply)) << i;
      EXPECT_EQ(i, reply.back());
    }
    EXPECT_FALSE(Logged("Connecting to"));
    EXPECT_EQ(ERR_OK, SendTo(s[1], 1));
    EXPECT_TRUE(Logged(ConnectingTo(s[1])));
    EXPECT_FALSE(Logged("Could not allocate memory"));
  });
}

// Beyond the static pool the entries come from runtime memory: a stream
// of new senders holds no more than the bound, and all of it goes back
// when the connection closes.
TEST(BlkDrvTcp, DistinctSendersHoldNoMoreThanTheBoundAndNothingAfterTheClose) {
  InTask([] {
    const int kBound = 300;
    const int kFrames = 3000;
    Bench b({}, 60, kBound);
    s_bEcho = false;
    Peer p;
    ASSERT_TRUE(p.Connect(b.port));
    ASSERT_TRUE(b.Accepted(1));
    size_t start = lowmem::heapStats().usedBytes;
    size_t peak = start;
    for (int i = 0; i < kFrames; i++) {
      Bytes sender = Node(1 + i % 60000, {10, static_cast<RTS_UI8>(i >> 16), static_cast<RTS_UI8>(i >> 8),
                                          static_cast<RTS_UI8>(i)});
      p.Send(Frame(Package(Node(b.port), sender, {})));
      if (i % 100 == 99) {
        ASSERT_TRUE(b.Received(100));
        s_got.clear();
        s_got.shrink_to_fit();
        peak = std::max(peak, lowmem::heapStats().usedBytes);
      }
    }
    // Entries of the static pool cost nothing; each further one its block.
    size_t allowed = (kBound - BLKDRVTCP_STATIC_PEERS) * (sizeof(BLKDRVTCP_PEERENTRY) + 64);
    EXPECT_LT(peak - start, allowed);
    int port = p.LocalPort();
    close(p.fd);
    p.fd = -1;
    std::string gone = "Connection to <ipaddress>127.0.0.1</ipaddress>, port <port>" + std::to_string(port) +
                       "</port> closed";
    for (int i = 0; i < kPasses && !Logged(gone); i++) b.Pass();
    ASSERT_TRUE(Logged(gone));
    size_t end = lowmem::heapStats().usedBytes;
    EXPECT_LT(end, start + 4096) << "held after the close: " << end - start;
    EXPECT_FALSE(Logged("Could not allocate memory"));
  });
}

TEST(BlkDrvTcp, PeerBoundSetting) {
  const struct {
    RTS_I32 setting;
    RTS_UI32 bound;
  } cases[] = {{1, 1}, {64, 64}, {500, 500}, {10000, 10000}, {0, 64}, {-5, 64}, {10001, 64}};
  for (const auto& c : cases) EXPECT_EQ(c.bound, BlkDrvTcpMaxPeers(c.setting)) << c.setting;
  EXPECT_EQ(64, BLKDRVTCP_DEFAULT_MAX_PEERS);
}

TEST(BlkDrvTcp, FrameHeaderCheck) {
  struct Case {
    Bytes h;
    RTS_RESULT r;
    RTS_UI32 payload;
  };
  const Case cases[] = {
      {{0x00, 0x01, 0x17, 0xE8, 8, 0, 0, 0}, ERR_OK, 0},
      {{0x00, 0x01, 0x17, 0xE8, 0x08, 0x02, 0, 0}, ERR_OK, 512},
      {{0x00, 0x01, 0x17, 0xE8, 0x09, 0x02, 0, 0}, ERR_PARAMETER, 0},
      {{0x00, 0x01, 0x17, 0xE8, 7, 0, 0, 0}, ERR_PARAMETER, 0},
      {{0xE8, 0x17, 0x01, 0x00, 8, 0, 0, 0}, ERR_FAILED, 0},
  };
  for (const Case& c : cases) {
    RTS_UI32 n = 0;
    EXPECT_EQ(c.r, BlkDrvTcpCheckHeader(c.h.data(), &n));
    if (c.r == ERR_OK) {
      EXPECT_EQ(c.payload, n);
    }
  }
}
