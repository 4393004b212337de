// The stack's own traffic on an attached interface: UDP sockets, ARP,
// ping and the TFTP client, against a peer host behind a test driver that
// answers as the devices on the bus do.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/uio.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "card.h"
#include "iosLib.h"
#include "ipcomNet.h"
#include "kernelHostClocked.h"
#include "muxLib.h"
#include "routeSock.h"
#include "sysLib.h"
#include "taskLib.h"
#include "tickLib.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kOwn = 0x0A010203;    // 10.1.2.3, the interface
constexpr uint32_t kPeer = 0x0A010209;   // 10.1.2.9, the peer host
constexpr uint32_t kSilent = 0x0A010250;  // nobody
// The same address as the lladdr given to ifconfig in SetUp, where the last part, 10, is
// hexadecimal.
const uint8_t kOwnMac[6] = {0x02, 0, 0, 0, 0, 0x10};
const uint8_t kPeerMac[6] = {0x02, 0, 0, 0, 0, 0x99};

uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
// The first byte is widened before the shift, because a value of 0x80 or more shifted by 24 would
// not fit an int.
uint32_t Get32(const uint8_t* p) { return uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }
void Put16(Bytes& v, uint16_t x) { v.push_back(uint8_t(x >> 8)), v.push_back(uint8_t(x)); }
void Put32(Bytes& v, uint32_t x) {
  for (int s = 24; s >= 0; s -= 8) v.push_back(uint8_t(x >> s));
}
// The Internet checksum: 16-bit big-endian words added up, carries folded back in, the result
// inverted. Run over data that already holds its right checksum it gives 0, which the tests use as
// their check. The sum argument brings in words that are not in the buffer.
uint16_t Sum(const uint8_t* p, size_t n, uint32_t sum = 0) {
  for (size_t i = 0; i + 1 < n; i += 2) sum += uint32_t(p[i] << 8 | p[i + 1]);
  // An odd last byte counts as the high half of a word padded with zero.
  if (n & 1) sum += uint32_t(p[n - 1] << 8);
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return uint16_t(~sum);
}

// A UDP datagram as the peer sends it, whole frame.
Bytes UdpFrame(uint32_t src, uint16_t sport, uint32_t dst, uint16_t dport, const Bytes& data) {
  // Built from the inside out: UDP first, then the IPv4 header, then the Ethernet header. Each
  // checksum field is 0 while its sum is taken and is filled in afterwards.
  Bytes u;
  Put16(u, sport), Put16(u, dport), Put16(u, uint16_t(8 + data.size())), Put16(u, 0);
  u.insert(u.end(), data.begin(), data.end());
  // The UDP checksum also covers the two addresses, the protocol number 17 and the UDP length,
  // which are not part of the datagram itself. They go in as the starting sum.
  const uint32_t seed = (src >> 16) + (src & 0xFFFF) + (dst >> 16) + (dst & 0xFFFF) + 17 + uint32_t(u.size());
  const uint16_t s = Sum(u.data(), u.size(), seed);
  u[6] = uint8_t(s >> 8), u[7] = uint8_t(s);
  // 0x45 stands for IP version 4 and a header of five 32-bit words, 20 bytes.
  Bytes ip = {0x45, 0};
  Put16(ip, uint16_t(20 + u.size())), Put16(ip, 7), Put16(ip, 0);
  ip.push_back(64), ip.push_back(17), Put16(ip, 0), Put32(ip, src), Put32(ip, dst);
  const uint16_t h = Sum(ip.data(), 20);
  ip[10] = uint8_t(h >> 8), ip[11] = uint8_t(h);
  // The frame is addressed to the interface's MAC even when dst is a broadcast IP address, so the
  // stack must decide by the IP address.
  Bytes f(kOwnMac, kOwnMac + 6);
  f.insert(f.end(), kPeerMac, kPeerMac + 6);
  Put16(f, 0x0800);
  f.insert(f.end(), ip.begin(), ip.end());
  f.insert(f.end(), u.begin(), u.end());
  return f;
}

// The peer: a host at kPeer that answers ARP and echo requests and hands
// each UDP datagram to the test's handler, which may answer.
struct Peer {
  END_OBJ end;  // first: the END object leads to the driver
  // The interface's own address, which the stack reads and sets through PeerIoctl. The peer host
  // itself answers with kPeerMac.
  uint8_t mac[6];
  std::vector<Bytes> sent;  // every frame the stack sent
  unsigned arpRequests = 0;
  bool silent = false;
  struct Udp {
    uint32_t src;
    uint16_t sport, dport;
    Bytes data;
  };
  std::function<void(const Udp&)> onUdp;
};
// The driver's load routine and the test handlers reach the current peer through this pointer.
// SetUp creates the object and TearDown deletes it.
Peer* s_peer = nullptr;

// Plays the receive side of a driver: it takes a buffer from the driver's own pool, copies the
// frame in, sets the length and passes the buffer up through receiveRtn. From then on the buffer
// belongs to the stack and must not be used here.
void Deliver(const Bytes& f) {
  M_BLK_ID m = netTupleGet(s_peer->end.pNetPool, static_cast<int>(f.size()), M_DONTWAIT, MT_DATA, 1);
  ASSERT_NE(m, nullptr);
  std::memcpy(m->mBlkHdr.mData, f.data(), f.size());
  m->mBlkHdr.mLen = static_cast<int>(f.size());
  s_peer->end.receiveRtn(&s_peer->end, m);
}

// Runs inside the stack's send call, so an answer has been delivered before that send returns.
void PeerAnswers(const Bytes& f) {
  // 42 bytes are the 14 of Ethernet plus the 28 of an ARP packet, or of an IPv4 header with 8
  // bytes behind it. The fixed offsets below rely on this length.
  if (s_peer->silent || f.size() < 42) return;
  const uint16_t type = Get16(&f[12]);
  if (type == 0x0806 && Get16(&f[20]) == 1) {
    // Counted before the target is compared, so requests for addresses where nobody answers are
    // counted as well.
    ++s_peer->arpRequests;
    if (Get32(&f[38]) != kPeer) return;
    // The answer goes to the sender of the request, whose MAC is at bytes 6 to 11.
    Bytes r(f.begin() + 6, f.begin() + 12);
    r.insert(r.end(), kPeerMac, kPeerMac + 6);
    Put16(r, 0x0806);
    // Ethernet, IPv4, address lengths 6 and 4, then operation 2, a reply.
    r.insert(r.end(), {0, 1, 8, 0, 6, 4, 0, 2});
    r.insert(r.end(), kPeerMac, kPeerMac + 6);
    Put32(r, kPeer);
    // The asker's MAC and IP address, taken from the sender fields of the request, become the
    // target fields of the reply.
    r.insert(r.end(), f.begin() + 22, f.begin() + 32);
    Deliver(r);
    return;
  }
  if (type != 0x0800 || Get32(&f[30]) != kPeer) return;
  // The IP length is used, not the frame's size, so any padding at the end of the frame is left
  // out of the echo.
  const size_t total = Get16(&f[16]);
  // ICMP, type 8: an echo request. The reply is a copy with the addresses swapped and the type set
  // to 0, so identifier, sequence number and data come back unchanged and the sender can match
  // them.
  if (f[23] == 1 && f[34] == 8) {
    Bytes r(f.begin(), f.begin() + 14 + static_cast<long>(total));
    std::memcpy(&r[0], kOwnMac, 6);
    std::memcpy(&r[6], kPeerMac, 6);
    std::memcpy(&r[26], &f[30], 4);
    std::memcpy(&r[30], &f[26], 4);
    // The copied checksum must be cleared before the new sum is taken, or it would be counted into
    // it.
    r[24] = r[25] = 0;
    const uint16_t h = Sum(&r[14], 20);
    r[24] = uint8_t(h >> 8), r[25] = uint8_t(h);
    r[34] = 0, r[36] = r[37] = 0;
    const uint16_t s = Sum(&r[34], total - 20);
    r[36] = uint8_t(s >> 8), r[37] = uint8_t(s);
    Deliver(r);
  } else if (f[23] == 17 && s_peer->onUdp) {
    const uint8_t* u = &f[34];
    // The data runs to the length in the UDP header, which includes the header's own 8 bytes.
    s_peer->onUdp({Get32(&f[26]), Get16(u), Get16(u + 2), Bytes(u + 8, u + Get16(u + 4))});
  }
}

int PeerIoctl(END_OBJ* p, int cmd, char* data) {
  // Valid because end is the first member of Peer. Placing another member before it would break
  // this cast and the one in PeerSend.
  Peer* f = reinterpret_cast<Peer*>(p);
  if (static_cast<unsigned>(cmd) == EIOCGADDR) return std::memcpy(data, f->mac, 6), 0;
  if (static_cast<unsigned>(cmd) == EIOCSADDR) return std::memcpy(f->mac, data, 6), 0;
  return EINVAL;
}
int PeerSend(END_OBJ* p, M_BLK_ID m) {
  // A frame may be spread over a chain of buffers, so the chain is measured and copied into one
  // block before anything looks at it.
  Bytes b(static_cast<size_t>(netMblkChainLength(m)));
  netMblkToBufCopy(m, reinterpret_cast<char*>(b.data()), nullptr);
  // The driver owns the frame once it is sent and must give every buffer back, or the pool would
  // run dry.
  netMblkClChainFree(m);
  // Recorded before the peer answers, because the answer can make the stack send again from within
  // this call and the list would then be out of order.
  reinterpret_cast<Peer*>(p)->sent.push_back(b);
  PeerAnswers(b);
  return OK;
}
int PeerStart(END_OBJ*) { return OK; }
int PeerStop(END_OBJ*) { return OK; }
int PeerUnload(END_OBJ*) { return EALREADY; }
const NET_FUNCS kFuncs = {&PeerStart, &PeerStop, &PeerUnload, &PeerIoctl, &PeerSend, nullptr, nullptr,
                          nullptr,    nullptr,   nullptr,     nullptr,    nullptr,   nullptr, nullptr};
END_OBJ* PeerLoad(char* s, void*) {
  // The load routine is called in two steps. An empty string asks for the device's name, which is
  // written into that string; the later call with a real string builds the device and returns it.
  if (s[0] == 0) {
    std::strcpy(s, "peer");
    return nullptr;
  }
  endObjInit(&s_peer->end, nullptr, "peer", 0, &kFuncs, "test peer");
  endM2Init(&s_peer->end, M2_ifType_ethernet_csmacd, s_peer->mac, 6, IFF_BROADCAST, 100000000);
  // The largest IP datagram for the interface. With the 14 bytes of Ethernet header a frame can
  // reach 1514 bytes.
  s_peer->end.mib2Tbl.ifMtu = 1500;
  endPoolCreate(64, &s_peer->end.pNetPool);
  return &s_peer->end;
}

// Takes address and port in host order and stores them in network order.
sockaddr_in Addr(uint32_t a, uint16_t port) {
  sockaddr_in in{};
  in.sin_family = AF_INET;
  in.sin_port = htons(port);
  in.sin_addr.s_addr = htonl(a);
  return in;
}
const sockaddr* Sa(const sockaddr_in& in) { return reinterpret_cast<const sockaddr*>(&in); }

class IpStack : public ::testing::Test {
 protected:
  void SetUp() override {
    s_peer = new Peer();
    std::memcpy(s_peer->mac, kOwnMac, 6);
    m_rate = sysClkRateGet();
    // At 1000 ticks a second one tick is a millisecond, so the tick limits in the tests read as
    // milliseconds.
    sysClkRateSet(1000);
    host::runInTaskFn([&] {
      char init[] = "x";
      // The order matters: the device is loaded and started, then the IP stack is attached to it,
      // and only then can ifconfig give "peer0" an address.
      m_cookie = muxDevLoad(0, &PeerLoad, init, TRUE, nullptr);
      ASSERT_NE(m_cookie, nullptr);
      ASSERT_EQ(muxDevStart(m_cookie), OK);
      ASSERT_EQ(ipcom_drv_eth_init("peer", 0, nullptr), 0);
      ASSERT_EQ(ifconfig("peer0 10.1.2.3 netmask 255.255.255.0 lladdr 2:0:0:0:0:10 up"), 0);
    });
    // Entries from an earlier test would make the counts of ARP requests wrong.
    host::arpCacheFlush();
  }
  void TearDown() override {
    host::runInTaskFn([&] {
      char name[] = "peer";
      // The device is unloaded while its pool and the peer still exist; the pool goes next and the
      // peer, which holds both, last.
      muxDevUnload(name, 0);
      endPoolDestroy(s_peer->end.pNetPool);
    });
    delete s_peer;
    sysClkRateSet(m_rate);
  }
  // Runs f in a task while the virtual clock moves; the ticks it took.
  static unsigned long Clocked(const std::function<void()>& f, unsigned maxTicks = 20000) {
    unsigned long ticks = 0;
    host::runInTaskFn([&] {
      // Read inside the task, so only the ticks that pass while f runs are counted.
      const ULONG start = tickGet();
      EXPECT_TRUE(host::runClocked(f, maxTicks));
      ticks = tickGet() - start;
    });
    return ticks;
  }
  static std::vector<Bytes> SentOfType(uint16_t type) {
    std::vector<Bytes> v;
    for (const Bytes& f : s_peer->sent)
      if (Get16(&f[12]) == type) v.push_back(f);
    return v;
  }
  void* m_cookie = nullptr;
  int m_rate = 60;
};

TEST_F(IpStack, ADatagramGoesOutWithItsHeadersAndTheAnswerComesBackWithItsSender) {
  s_peer->onUdp = [](const Peer::Udp& u) {
    // Sends the data back with one byte added and with addresses and ports exchanged, so the test
    // can tell an answer from its own datagram.
    Bytes back = u.data;
    back.push_back('!');
    Deliver(UdpFrame(kPeer, u.dport, u.src, u.sport, back));
  };
  Clocked([] {
    const int s = vx::socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(s, 0);
    ASSERT_EQ(vx::bind(s, Sa(Addr(kOwn, 5000)), sizeof(sockaddr_in)), 0);
    const char msg[] = "hello";
    ASSERT_EQ(vx::sendto(s, msg, 5, 0, Sa(Addr(kPeer, 7)), sizeof(sockaddr_in)), 5);
    char buf[64];
    sockaddr_in from{};
    socklen_t len = sizeof from;
    ASSERT_EQ(vx::recvfrom(s, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len), 6);
    EXPECT_EQ(std::string(buf, 6), "hello!");
    EXPECT_EQ(ntohl(from.sin_addr.s_addr), kPeer);
    EXPECT_EQ(ntohs(from.sin_port), 7);
    // The second datagram finds the MAC in the cache.
    ASSERT_EQ(vx::sendto(s, msg, 5, 0, Sa(Addr(kPeer, 7)), sizeof(sockaddr_in)), 5);
    ASSERT_EQ(vx::recvfrom(s, buf, sizeof buf, 0, nullptr, nullptr), 6);
    vx::close(s);
  });
  // Two datagrams went out but one request was enough.
  EXPECT_EQ(s_peer->arpRequests, 1u);
  const std::vector<Bytes> ip = SentOfType(0x0800);
  ASSERT_EQ(ip.size(), 2u);
  const Bytes& f = ip[0];
  EXPECT_EQ(Bytes(f.begin(), f.begin() + 6), Bytes(kPeerMac, kPeerMac + 6));
  EXPECT_EQ(f[14], 0x45);
  EXPECT_EQ(f[22], 64);  // TTL
  // A sum of 0 over the whole header means that the checksum in it is right.
  EXPECT_EQ(Sum(&f[14], 20), 0);
  EXPECT_EQ(Get32(&f[26]), kOwn);
  EXPECT_EQ(Get16(&f[34]), 5000);
  // The same starting sum as in UdpFrame. The length is 13: 8 bytes of header and the 5 of
  // "hello".
  const uint32_t seed = (kOwn >> 16) + (kOwn & 0xFFFF) + (kPeer >> 16) + (kPeer & 0xFFFF) + 17 + 13;
  EXPECT_EQ(Sum(&f[34], 13, seed), 0);  // the UDP checksum holds
}

TEST_F(IpStack, BroadcastsTakeTheOptionAndGoToEveryone) {
  Clocked([] {
    const int s = vx::socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(s, 0);
    ASSERT_EQ(vx::bind(s, Sa(Addr(kOwn, 0)), sizeof(sockaddr_in)), 0);
    for (uint32_t dst : {0x0A0102FFu, 0xFFFFFFFFu}) {
      errno = 0;
      EXPECT_EQ(vx::sendto(s, "x", 1, 0, Sa(Addr(dst, 35021)), sizeof(sockaddr_in)), -1);
      EXPECT_EQ(errno, EACCES);
    }
    EXPECT_TRUE(s_peer->sent.empty());
    // The board stack's numbers (level 0xFFFF, SO_BROADCAST 0x20) and its
    // address record (length byte 16, then the family) serve as well.
    const int on = 1;
    ASSERT_EQ(vx::setsockopt(s, 0xFFFF, 0x20, &on, sizeof on), 0);
    sockaddr_in board = Addr(0x0A0102FF, 35021);
    // The two bytes overwritten here are the host's family field, which the board's layout splits
    // into a length and a family.
    reinterpret_cast<uint8_t*>(&board)[0] = 16;
    reinterpret_cast<uint8_t*>(&board)[1] = AF_INET;
    EXPECT_EQ(vx::sendto(s, "x", 1, 0, Sa(board), sizeof board), 1);
    vx::close(s);
  });
  ASSERT_EQ(s_peer->sent.size(), 1u);  // no ARP for a broadcast
  EXPECT_EQ(Bytes(s_peer->sent[0].begin(), s_peer->sent[0].begin() + 6), Bytes(6, 0xFF));
}

TEST_F(IpStack, AFullQueueDropsTheNewestAndDamagedDatagramsAreCounted) {
  Clocked([] {
    const int s = vx::socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_EQ(vx::bind(s, Sa(Addr(kOwn, 6000)), sizeof(sockaddr_in)), 0);
    // The counter is read first and compared as a difference, because it is not known to start at
    // zero.
    const unsigned drops = host::ipUdpQueueDrops();
    for (uint8_t n = 0; n < 20; ++n) Deliver(UdpFrame(kPeer, 9, kOwn, 6000, {n}));
    // The queue takes 16 datagrams, so of the 20 delivered the last four are dropped. The loop
    // below then finds 0 to 15 in order.
    EXPECT_EQ(host::ipUdpQueueDrops() - drops, 4u);
    uint8_t b = 0xEE;
    for (uint8_t n = 0; n < 16; ++n) {
      ASSERT_EQ(vx::recvfrom(s, &b, 1, MSG_DONTWAIT, nullptr, nullptr), 1);
      EXPECT_EQ(b, n);
    }
    EXPECT_EQ(vx::recvfrom(s, &b, 1, MSG_DONTWAIT, nullptr, nullptr), -1);
    EXPECT_EQ(errno, EWOULDBLOCK);

    // Each case spoils a copy of this frame. The IP header starts at byte 14 and the UDP header at
    // 34, which puts the UDP length at 38 and the UDP checksum at 40. UDP header and data come to
    // 12 bytes and the whole frame to 46.
    const Bytes good = UdpFrame(kPeer, 9, kOwn, 6000, {1, 2, 3, 4});
    const struct {
      const char* what;
      std::function<void(Bytes&)> spoil;
    } cases[] = {
        {"ip header checksum", [](Bytes& f) { f[24] ^= 1; }},
        {"udp checksum", [](Bytes& f) { f[40] ^= 1; }},
        {"udp length past the datagram", [](Bytes& f) { f[38] = 0, f[39] = 40; }},
        {"udp length below its header", [](Bytes& f) { f[38] = 0, f[39] = 4; }},
        {"ip length past the frame", [](Bytes& f) { f[16] = 0x05, f[17] = 0xDC; }},
        {"cut short", [](Bytes& f) { f.resize(30); }},
        {"a fragment", [](Bytes& f) {
           f[20] = 0x20;  // more fragments
           // The header checksum is made right again, so the fragment bit is the only reason left
           // to drop the frame.
           f[24] = f[25] = 0;
           const uint16_t h = Sum(&f[14], 20);
           f[24] = uint8_t(h >> 8), f[25] = uint8_t(h);
         }},
        {"longer than a frame may be", [](Bytes& f) { f.resize(1530); }},
    };
    for (const auto& c : cases) {
      Bytes f = good;
      c.spoil(f);
      const unsigned before = host::ipIfDropped("peer0");
      Deliver(f);
      // Checking both the counter and the empty queue shows that the frame was dropped once and
      // that none of it reached the socket.
      EXPECT_EQ(host::ipIfDropped("peer0"), before + 1) << c.what;
      EXPECT_EQ(vx::recvfrom(s, &b, 1, MSG_DONTWAIT, nullptr, nullptr), -1) << c.what;
    }
    // After all the damaged frames a sound one must still get through. The one-byte read takes the
    // first of its four bytes.
    Deliver(good);
    EXPECT_EQ(vx::recvfrom(s, &b, 1, MSG_DONTWAIT, nullptr, nullptr), 1);
    vx::close(s);
  });
}

TEST_F(IpStack, ABlockingReceiveWaitsForItsDatagramOrItsClose) {
  // The tasks start from lambdas converted to plain function pointers, which cannot capture, so
  // the shared values are static.
  static int s_sock = -1;
  static ssize_t s_got = 0;
  static int s_errno = 0;
  s_sock = -1;
  unsigned long ticks = Clocked([] {
    s_sock = vx::socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_EQ(vx::bind(s_sock, Sa(Addr(kOwn, 6001)), sizeof(sockaddr_in)), 0);
    // A lower-priority task receives; this one delivers later.
    taskSpawn("tRecv", 150, 0, 64 * 1024, reinterpret_cast<FUNCPTR>(+[](_Vx_usr_arg_t) {
                char b[8];
                s_got = vx::recvfrom(s_sock, b, sizeof b, 0, nullptr, nullptr);
                s_errno = errno;
                return 0;
              }),
              0);
    // The receiver gets to run only while this task waits. A result of 0 afterwards means that it
    // is still blocked in recvfrom.
    taskDelay(50);
    EXPECT_EQ(s_got, 0);
    Deliver(UdpFrame(kPeer, 9, kOwn, 6001, {7, 7}));
    taskDelay(2);
    EXPECT_EQ(s_got, 2);
    // Set back, so the -1 seen after the close must come from the second task.
    s_got = 0;
    taskSpawn("tRecv2", 150, 0, 64 * 1024, reinterpret_cast<FUNCPTR>(+[](_Vx_usr_arg_t) {
                char b[8];
                s_got = vx::recvfrom(s_sock, b, sizeof b, 0, nullptr, nullptr);
                s_errno = errno;
                return 0;
              }),
              0);
    taskDelay(5);
    // Closing a socket has to wake a task that waits on it; the receive ends with EBADF.
    vx::close(s_sock);
    taskDelay(2);
    EXPECT_EQ(s_got, -1);
    EXPECT_EQ(s_errno, EBADF);
  });
  // The delays add up to 50 + 2 + 5 + 2 = 59 ticks, and the limit leaves two for partly elapsed
  // ones.
  EXPECT_GE(ticks, 57u);
}

TEST_F(IpStack, ASocketOnAnyAddressHearsTheBusAndTheHost) {
  Clocked([] {
    const int s = vx::socket(AF_INET, SOCK_DGRAM, 0);
    const int on = 1;
    ASSERT_EQ(vx::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on), 0);
    ASSERT_EQ(vx::bind(s, Sa(Addr(INADDR_ANY, 0)), sizeof(sockaddr_in)), 0);
    sockaddr_in mine{};
    socklen_t len = sizeof mine;
    // The host's own call works here because the layer's number for a socket is also the host's
    // descriptor.
    ASSERT_EQ(::getsockname(s, reinterpret_cast<sockaddr*>(&mine), &len), 0);
    EXPECT_EQ(ntohl(mine.sin_addr.s_addr), INADDR_LOOPBACK);  // never every host interface
    const uint16_t port = ntohs(mine.sin_port);
    // From the bus, to its address and to its broadcast.
    Deliver(UdpFrame(kPeer, 35021, kOwn, port, {1}));
    Deliver(UdpFrame(kPeer, 35021, 0x0A0102FF, port, {2}));
    // From the host.
    const int h = ::socket(AF_INET, SOCK_DGRAM, 0);
    // A single byte of value 3, to fit the order expected below: 1 and 2 from the bus, 3 from the
    // host.
    ASSERT_EQ(::sendto(h, "\3", 1, 0, Sa(mine), sizeof mine), 1);
    std::vector<uint32_t> from;
    for (uint8_t want : {1, 2, 3}) {
      uint8_t b = 0;
      sockaddr_in f{};
      socklen_t fl = sizeof f;
      ASSERT_EQ(vx::recvfrom(s, &b, 1, 0, reinterpret_cast<sockaddr*>(&f), &fl), 1);
      EXPECT_EQ(b, want);
      from.push_back(ntohl(f.sin_addr.s_addr));
    }
    // Datagrams from both sides arrive through one socket, and each keeps its true sender.
    EXPECT_EQ(from, (std::vector<uint32_t>{kPeer, kPeer, INADDR_LOOPBACK}));
    ::close(h);
    vx::close(s);
  });
}

TEST_F(IpStack, TheStacksNetworksAndTheHostsStayApart) {
  Clocked([] {
    // Bound to the interface: no way to a host address.
    const int s = vx::socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_EQ(vx::bind(s, Sa(Addr(kOwn, 6002)), sizeof(sockaddr_in)), 0);
    EXPECT_EQ(vx::sendto(s, "x", 1, 0, Sa(Addr(INADDR_LOOPBACK, 6002)), sizeof(sockaddr_in)), -1);
    EXPECT_EQ(errno, ENETUNREACH);
    // Bound to a host address: no way into the interface's network.
    const int h = vx::socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_EQ(vx::bind(h, Sa(Addr(INADDR_LOOPBACK, 0)), sizeof(sockaddr_in)), 0);
    // The interface's own address counts as part of its network too, although no frame would be
    // needed to reach it.
    EXPECT_EQ(vx::sendto(h, "x", 1, 0, Sa(Addr(kOwn, 6002)), sizeof(sockaddr_in)), -1);
    EXPECT_EQ(errno, ENETUNREACH);
    EXPECT_EQ(vx::sendto(h, "x", 1, 0, Sa(Addr(kPeer, 6002)), sizeof(sockaddr_in)), -1);
    EXPECT_EQ(errno, ENETUNREACH);
    // The same port twice on the interface's address takes address reuse on both.
    const int t = vx::socket(AF_INET, SOCK_DGRAM, 0);
    EXPECT_EQ(vx::bind(t, Sa(Addr(kOwn, 6002)), sizeof(sockaddr_in)), -1);
    EXPECT_EQ(errno, EADDRINUSE);
    char b;
    // Nothing sent by the host-side socket h arrived at s.
    EXPECT_EQ(vx::recvfrom(s, &b, 1, MSG_DONTWAIT, nullptr, nullptr), -1);
    vx::close(s);
    vx::close(h);
    vx::close(t);
  });
  EXPECT_TRUE(SentOfType(0x0800).empty());
}

// A UDP datagram behind the sender's own IPv4 header, as a header-included
// raw socket takes it: the total length in host order, checksums the
// sender's.
Bytes RawUdp(uint32_t src, uint32_t dst, uint8_t ttl, uint16_t sport, uint16_t dport, const Bytes& data) {
  Bytes u;
  Put16(u, sport), Put16(u, dport), Put16(u, uint16_t(8 + data.size())), Put16(u, 0);
  u.insert(u.end(), data.begin(), data.end());
  // The same pseudo header sum as in UdpFrame.
  const uint32_t seed = (src >> 16) + (src & 0xFFFF) + (dst >> 16) + (dst & 0xFFFF) + 17 + uint32_t(u.size());
  const uint16_t s = Sum(u.data(), u.size(), seed);
  u[6] = uint8_t(s >> 8), u[7] = uint8_t(s);
  const uint16_t total = uint16_t(20 + u.size());
  // The total length is stored low byte first here, unlike the other fields; 31 bytes become 1F
  // 00. The last two bytes are the header checksum, left at 0.
  Bytes ip = {0x45, 0, uint8_t(total), uint8_t(total >> 8), 0, 0, 0, 0, ttl, 17, 0, 0};
  Put32(ip, src), Put32(ip, dst);
  ip.insert(ip.end(), u.begin(), u.end());
  return ip;
}

TEST_F(IpStack, ARawSocketSendsTheSendersHeaderIntoTheNetworkAndUdpDataToTheHost) {
  // A host socket that reads the time to live of what it receives.
  const int h = ::socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_GE(h, 0);
  sockaddr_in hAddr = Addr(INADDR_LOOPBACK, 0);
  ASSERT_EQ(::bind(h, Sa(hAddr), sizeof hAddr), 0);
  socklen_t hLen = sizeof hAddr;
  // The socket was bound to port 0, so the port the host picked has to be read back.
  ASSERT_EQ(::getsockname(h, reinterpret_cast<sockaddr*>(&hAddr), &hLen), 0);
  const int on = 1;
  // Makes the host hand over the TTL of each datagram as a control message, which is read at the
  // end of the test.
  ASSERT_EQ(::setsockopt(h, IPPROTO_IP, IP_RECVTTL, &on, sizeof on), 0);
  const uint16_t hPort = ntohs(hAddr.sin_port);
  // 31 bytes in all: 20 of IP header, 8 of UDP header and 3 of data.
  const Bytes b = RawUdp(kOwn, 0xFFFFFFFF, 1, 0, 27126, {'a', 'b', 'c'});
  Clocked([&] {
    const int s = iosSocketAdd(vx::socket(AF_INET, SOCK_RAW, 0));
    ASSERT_GE(s, 0);
    int v = -1;
    socklen_t vl = sizeof v;
    ASSERT_EQ(vx::getsockopt(s, IPPROTO_IP, IP_HDRINCL, &v, &vl), 0);
    // The option is off on a new raw socket and has to be switched on before a datagram with its
    // own header is sent.
    EXPECT_EQ(v, 0);
    ASSERT_EQ(vx::setsockopt(s, IPPROTO_IP, IP_HDRINCL, &on, sizeof on), 0);
    ASSERT_EQ(vx::getsockopt(s, IPPROTO_IP, IP_HDRINCL, &v, &vl), 0);
    EXPECT_EQ(v, 1);
    // Into the interface's network: a limited broadcast, without the
    // broadcast option.
    EXPECT_EQ(vx::sendto(s, b.data(), b.size(), 0, Sa(Addr(0xFFFFFFFF, 27126)), sizeof(sockaddr_in)),
              static_cast<ssize_t>(b.size()));
    // To the host: the data from the listen address with the header's TTL.
    const Bytes t = RawUdp(INADDR_LOOPBACK, INADDR_LOOPBACK, 1, 0, hPort, {'x', 'y'});
    EXPECT_EQ(vx::sendto(s, t.data(), t.size(), 0, Sa(Addr(INADDR_LOOPBACK, hPort)), sizeof(sockaddr_in)),
              static_cast<ssize_t>(t.size()));
    // Refused: a total length in network order, a header too short, a
    // protocol the host cannot carry; binding and receiving.
    const struct {
      const char* what;
      Bytes d;
      int err;
    } bad[] = {
        {"total length in network order", [&] { Bytes x = b; std::swap(x[2], x[3]); return x; }(), EINVAL},
        {"19 bytes", Bytes(b.begin(), b.begin() + 19), EINVAL},
        {"TCP to the host", [&] { Bytes x = t; x[9] = 6; return x; }(), EPROTONOSUPPORT},
    };
    // Swapped, the length 31 reads as 0x1F00, which is 7936 and far more than was passed. The 19
    // bytes fall one short of an IPv4 header. Protocol 6 is TCP, and only UDP data can be passed
    // on to the host.
    for (const auto& c : bad) {
      errno = 0;
      EXPECT_EQ(vx::sendto(s, c.d.data(), c.d.size(), 0, Sa(Addr(INADDR_LOOPBACK, hPort)), sizeof(sockaddr_in)), -1)
          << c.what;
      EXPECT_EQ(errno, c.err) << c.what;
    }
    EXPECT_EQ(vx::bind(s, Sa(Addr(kOwn, 0)), sizeof(sockaddr_in)), -1);
    EXPECT_EQ(errno, EOPNOTSUPP);
    char c;
    EXPECT_EQ(vx::recvfrom(s, &c, 1, MSG_DONTWAIT, nullptr, nullptr), -1);
    EXPECT_EQ(errno, EOPNOTSUPP);
    EXPECT_EQ(vx::close(s), 0);
  });
  const std::vector<Bytes> ip = SentOfType(0x0800);
  // The datagram to the loopback address and the refused ones must not show up on the bus.
  ASSERT_EQ(ip.size(), 1u);
  const Bytes& f = ip[0];
  EXPECT_EQ(Bytes(f.begin(), f.begin() + 6), Bytes(6, 0xFF));
  EXPECT_EQ(Get16(&f[16]), 31);  // on the wire in network order
  EXPECT_EQ(f[22], 1);
  EXPECT_EQ(f[23], 17);
  // The sender left the checksum at 0, so a right sum here was filled in by the stack.
  EXPECT_EQ(Sum(&f[14], 20), 0);  // the stack's header checksum
  EXPECT_EQ(Get32(&f[26]), kOwn);
  EXPECT_EQ(Get32(&f[30]), 0xFFFFFFFFu);
  // The 8 bytes of UDP header and the 3 of data go out unchanged, source port 0 included.
  EXPECT_EQ(Bytes(f.begin() + 34, f.begin() + 45), Bytes(b.begin() + 20, b.end()));  // UDP as sent

  char data[16];
  char ctl[64];
  iovec io{data, sizeof data};
  sockaddr_in from{};
  msghdr m{};
  m.msg_name = &from, m.msg_namelen = sizeof from, m.msg_iov = &io, m.msg_iovlen = 1;
  m.msg_control = ctl, m.msg_controllen = sizeof ctl;
  pollfd pf{h, POLLIN, 0};
  // The host delivers in real time, not on the virtual clock. The limit of five seconds keeps a
  // lost datagram from hanging the test in recvmsg.
  ASSERT_EQ(::poll(&pf, 1, 5000), 1);
  ASSERT_EQ(::recvmsg(h, &m, 0), 2);
  EXPECT_EQ(std::string(data, 2), "xy");
  EXPECT_EQ(ntohl(from.sin_addr.s_addr), INADDR_LOOPBACK);
  // -1 stays in place if the host sends no TTL along, which fails the check below.
  int ttl = -1;
  for (cmsghdr* c = CMSG_FIRSTHDR(&m); c != nullptr; c = CMSG_NXTHDR(&m, c))
    if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_TTL) std::memcpy(&ttl, CMSG_DATA(c), sizeof ttl);
  EXPECT_EQ(ttl, 1);
  ::close(h);
}

TEST_F(IpStack, ArpResolvesAndGivesUpOnASilentAddress) {
  Clocked([] {
    char mac[6] = {};
    ASSERT_EQ(arpResolve("10.1.2.9", mac, 1, 1), OK);
    EXPECT_EQ(Bytes(mac, mac + 6), Bytes(kPeerMac, kPeerMac + 6));
    const ULONG start = tickGet();
    EXPECT_EQ(arpResolve("10.1.2.80", mac, 1, 1), ERROR);
    // One try of one tick, with one tick of slack.
    EXPECT_LE(tickGet() - start, 2u);
    EXPECT_EQ(arpResolve("10.1.2.80", mac, 3, 10), ERROR);
    // Three tries of ten ticks each. The start time is not taken again, so the earlier short
    // attempt is in the sum as well.
    EXPECT_GE(tickGet() - start, 30u);
    // Not on an attached network, or no address at all.
    EXPECT_EQ(arpResolve("192.0.2.1", mac, 1, 1), ERROR);
    EXPECT_EQ(arpResolve("10.1.2", mac, 1, 1), ERROR);
    EXPECT_EQ(arpResolve("10.1.2.9", nullptr, 1, 1), ERROR);
  });
  // One request for the peer, one for the first silent attempt and three for the second. The calls
  // with an address off the network, a bad address or no buffer send none.
  EXPECT_EQ(s_peer->arpRequests, 5u);  // the first answer was cached
}

TEST_F(IpStack, PingIsOkOnlyOnAMatchingReply) {
  Clocked([] {
    EXPECT_EQ(ping("10.1.2.9", 1, PING_OPT_SILENT), OK);
    ULONG start = tickGet();
    EXPECT_EQ(ping("-silent 10.1.2.80", 0, 0), ERROR);  // count 0: one request
    // A silent address costs the full wait of one second for the single request.
    EXPECT_GE(tickGet() - start, 1000u);
    EXPECT_LE(tickGet() - start, 1010u);
    // The command takes its arguments as writable strings, in the way main does, with the
    // command's name first.
    char a0[] = "ping", a1[] = "-silent", a2[] = "10.1.2.9", a3[] = "10.1.2.80", a4[] = "-x";
    char* ok[] = {a0, a1, a2};
    char* silent[] = {a0, a1, a3};
    char* bad[] = {a0, a4, a2};
    EXPECT_EQ(ipnet_cmd_ping(3, ok), 0);
    start = tickGet();
    EXPECT_EQ(ipnet_cmd_ping(3, silent), -1);
    EXPECT_GE(tickGet() - start, 1000u);
    EXPECT_EQ(ipnet_cmd_ping(3, bad), -1);
    EXPECT_EQ(ping("192.0.2.1", 1, PING_OPT_SILENT), ERROR);
    // Three requests, a second apart.
    start = tickGet();
    EXPECT_EQ(ping("10.1.2.9", 3, PING_OPT_SILENT), OK);
    // Three requests have two pauses between them, and the last reply is not followed by another.
    EXPECT_GE(tickGet() - start, 2000u);
  });
  size_t requests = 0;
  for (const Bytes& f : SentOfType(0x0800)) requests += f[23] == 1 && f[34] == 8 && Get32(&f[30]) == kPeer;
  // One from the first ping, one from the command and three from the last ping. The call with the
  // unknown option must not have sent any.
  EXPECT_EQ(requests, 5u);
}

// A TFTP server at the peer for the client's tests: it takes the write,
// keeps what arrived and acts out a fault.
struct TftpServer {
  enum class Fault { None, Error, Silent, LoseFirstAck } fault = Fault::None;
  uint16_t errorCode = 0;
  // The server answers from this port and not from 69. The client has to notice and send its data
  // blocks here.
  uint16_t tid = 3000;
  std::string request;  // file and mode
  Bytes file;
  unsigned wrqs = 0, datas = 0;
  bool lost = false;
  void operator()(const Peer::Udp& u) {
    auto reply = [&](const Bytes& b) { Deliver(UdpFrame(kPeer, tid, u.src, u.sport, b)); };
    if (fault == Fault::Silent) {
      // Adds 1 only for datagrams to port 69, so it counts how often the client repeats its
      // request.
      wrqs += u.dport == 69;
      return;
    }
    const uint16_t op = Get16(u.data.data());
    if (u.dport == 69 && op == 2) {
      ++wrqs;
      // What follows the two-byte opcode: file name and mode, each ended by a zero byte.
      request.assign(u.data.begin() + 2, u.data.end());
      if (fault == Fault::Error) {
        Bytes e = {0, 5};
        Put16(e, errorCode);
        e.insert(e.end(), {'n', 'o', 0});
        reply(e);
        return;
      }
      // The acknowledgement of block 0 accepts the write and asks for block 1.
      reply({0, 4, 0, 0});
      return;
    }
    // Only data packets sent to the server's transfer port go on from here.
    if (u.dport != tid || op != 3) return;
    // Repeated blocks are counted too, which is how the test sees that a block was sent again.
    ++datas;
    const uint16_t block = Get16(&u.data[2]);
    // The block is dropped before it is stored as well as left unanswered, so its data is taken
    // when the client repeats it.
    if (fault == Fault::LoseFirstAck && block == 1 && !lost) {
      lost = true;
      return;
    }
    // Appends a block only if it is the next one: with 1024 bytes stored, 1024 / 512 + 1 makes
    // that block 3. A repeat of an earlier full block is acknowledged but not stored again.
    if (block == file.size() / 512 + 1)
      file.insert(file.end(), u.data.begin() + 4, u.data.end());
    Bytes a = {0, 4};
    Put16(a, block);
    reply(a);
  }
};

class Tftp : public IpStack {
 protected:
  void SetUp() override {
    // The card directory is set up after the network, and TearDown undoes the two in reverse.
    IpStack::SetUp();
    char tmpl[] = "/tmp/o3tftpXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    m_card = tmpl;
    ASSERT_TRUE(host::cardSetRoot(m_card.c_str()));
  }
  void TearDown() override {
    std::system(("rm -rf " + m_card).c_str());
    IpStack::TearDown();
  }
  void Write(const std::string& name, const Bytes& b) {
    std::ofstream(m_card + "/" + name, std::ios::binary).write(reinterpret_cast<const char*>(b.data()),
                                                              static_cast<std::streamsize>(b.size()));
  }
  static Bytes Pattern(size_t n) {
    Bytes b(n);
    // The second term makes the blocks differ. k * 7 alone repeats every 256 bytes, so all blocks
    // of 512 would look the same and one sent twice or out of turn would go unnoticed. With it,
    // byte 0 is 0 and byte 512 is 2.
    for (size_t k = 0; k < n; ++k) b[k] = uint8_t(k * 7 + k / 251);
    return b;
  }
  std::string m_card;
};

TEST_F(Tftp, APutSendsTheFileBlockByBlockAndReportsTheServersWord) {
  const struct {
    const char* what;
    size_t size;
    TftpServer::Fault fault;
    uint16_t code;
    // Error codes 1 to 8 from the server come back as they are; code 0, codes beyond 8 and a
    // server that never answers all become 9.
    int result;
    unsigned wrqs;
  } cases[] = {
      {"empty", 0, TftpServer::Fault::None, 0, 0, 1},
      {"one block exactly", 512, TftpServer::Fault::None, 0, 0, 1},
      {"100 kB", 100000, TftpServer::Fault::None, 0, 0, 1},
      {"a lost acknowledgement", 1500, TftpServer::Fault::LoseFirstAck, 0, 0, 1},
      {"file not found", 10, TftpServer::Fault::Error, 1, 1, 1},
      {"access violation", 10, TftpServer::Fault::Error, 2, 2, 1},
      {"disk full", 10, TftpServer::Fault::Error, 3, 3, 1},
      {"no such user", 10, TftpServer::Fault::Error, 7, 7, 1},
      {"option refused", 10, TftpServer::Fault::Error, 8, 8, 1},
      {"code 0", 10, TftpServer::Fault::Error, 0, 9, 1},
      {"code 12", 10, TftpServer::Fault::Error, 12, 9, 1},
      {"no answer", 10, TftpServer::Fault::Silent, 0, 9, 5},
  };
  for (const auto& c : cases) {
    TftpServer server;
    server.fault = c.fault;
    server.errorCode = c.code;
    // Passed by reference, so the handler fills this object and not a copy. The object ends with
    // each round, so the handler is replaced in the next one and cleared after the loop.
    s_peer->onUdp = std::ref(server);
    const Bytes image = Pattern(c.size);
    Write("FW.DAT", image);
    // A value the client does not return in any of the cases, so a put that never finished would
    // show.
    int result = -100;
    const unsigned long ticks = Clocked([&] { result = iptftp_client_put("10.1.2.9", "FW.DAT", "Update", 1, 0); });
    EXPECT_EQ(result, c.result) << c.what;
    EXPECT_EQ(server.wrqs, c.wrqs) << c.what;
    if (c.fault != TftpServer::Fault::Silent) {
      // The length is given because the text contains zero bytes, at which a plain string would
      // end.
      EXPECT_EQ(server.request, std::string("Update\0octet\0", 13)) << c.what;
    }
    if (c.result == 0) {
      EXPECT_EQ(server.file, image) << c.what;
      // The transfer ends with a block shorter than 512 bytes, even an empty one. 512 bytes
      // therefore take two blocks and 100000 take 196; the lost acknowledgement adds one repeat.
      EXPECT_EQ(server.datas, c.size / 512 + 1 + (c.fault == TftpServer::Fault::LoseFirstAck)) << c.what;
    }
    if (c.fault == TftpServer::Fault::Silent) {
      // Five requests, each waited on for one second of 1000 ticks.
      EXPECT_GE(ticks, 5000u) << c.what;
    }
    if (c.fault == TftpServer::Fault::LoseFirstAck) {
      // The unanswered block is sent again after a second's wait.
      EXPECT_GE(ticks, 1000u) << c.what;
    }
  }
  s_peer->onUdp = nullptr;
}

TEST_F(Tftp, OnlyCardFilesLeaveAndNetasciiTurnsLineEnds) {
  TftpServer server;
  s_peer->onUdp = std::ref(server);
  Write("TEXT.TXT", {'a', '\n', 'b', '\r', 'c'});
  Clocked([] {
    // -1 is the answer when the put cannot be started: a path that leaves the card, a missing
    // file, an empty remote name or an unknown host.
    EXPECT_EQ(iptftp_client_put("10.1.2.9", "../x", "Update", 1, 0), -1);
    EXPECT_EQ(iptftp_client_put("10.1.2.9", "/etc/passwd", "Update", 1, 0), -1);
    EXPECT_EQ(iptftp_client_put("10.1.2.9", "MISSING.DAT", "Update", 1, 0), -1);
    EXPECT_EQ(iptftp_client_put("10.1.2.9", "TEXT.TXT", "", 1, 0), -1);
    EXPECT_EQ(iptftp_client_put("no-such-host", "TEXT.TXT", "Update", 1, 0), -1);
    EXPECT_EQ(iptftp_client_put("192.0.2.1", "TEXT.TXT", "Update", 1, 0), 9);  // no way there
  });
  // None of the refused calls may have sent a request, and no IP frame may have left at all.
  EXPECT_EQ(server.wrqs, 0u);
  EXPECT_TRUE(SentOfType(0x0800).empty());
  int result = -100;
  // A mode argument of 0 selects netascii, where the calls with 1 sent octet. The file was written
  // as TEXT.TXT, so this also shows that card names are found whatever their case.
  Clocked([&] { result = iptftp_client_put("10.1.2.9", "text.txt", "notes", 0, 0); });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(server.request, std::string("notes\0netascii\0", 15));
  // In netascii a line end travels as CR LF, and a CR standing alone is followed by a zero byte,
  // so five bytes become seven.
  EXPECT_EQ(server.file, (Bytes{'a', '\r', '\n', 'b', '\r', 0, 'c'}));
  s_peer->onUdp = nullptr;
}

}  // namespace
