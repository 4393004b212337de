// The Ethernet segment of fei0 with a scripted member on loopback: what
// the adapter sends reaches every peer as one datagram of the frame's
// bytes; what arrives passes the card's checks and filter before it
// reaches a binding; the description file's lines are checked.
#include "SimEthernet.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include "Board.h"
#include "SegmentMember.h"
#include "jobQueueLib.h"
#include "kernelHost.h"
#include "iosLib.h"
#include "ipcomNet.h"
#include "routeSock.h"
#include "muxLib.h"
#include "sysLib.h"
#include "tickLib.h"

namespace {

// The number comes from a member that lives just for this call, so m is already gone when the
// caller configures the port; nothing here reserves it in between.
uint16_t freePort() {
  Member m;
  return m.port();
}

// Builds an Ethernet frame of destination, fixed source address and type, with the rest filled
// with 0x5A. The type goes high byte first: 0x9000 puts 0x90 in f[12] and 0x00 in f[13].
std::vector<uint8_t> Frame(const uint8_t (&dst)[6], uint16_t type, size_t bytes = 60) {
  std::vector<uint8_t> f(bytes, 0x5A);
  std::memcpy(f.data(), dst, 6);
  const uint8_t src[6] = {0x02, 0x54, 0x34, 0x00, 0x01, 0x09};
  std::memcpy(f.data() + 6, src, 6);
  f[12] = static_cast<uint8_t>(type >> 8);
  f[13] = static_cast<uint8_t>(type);
  return f;
}

// Guards s_got, which Record fills from the receive path and the tests read through got().
std::mutex s_lock;
std::vector<std::vector<uint8_t>> s_got;

// The receive routine of the fixture's binding. It takes the frame over: the chain is copied into
// one flat buffer, then freed here, and the nonzero return tells the MUX that the frame is
// consumed. Length and bytes must be read before the free.
int Record(void*, long, M_BLK_ID m, LL_HDR_INFO*, void*) {
  std::vector<uint8_t> f(static_cast<size_t>(netMblkChainLength(m)));
  netMblkToBufCopy(m, reinterpret_cast<char*>(f.data()), nullptr);
  netMblkClChainFree(m);
  std::lock_guard<std::mutex> l(s_lock);
  s_got.push_back(std::move(f));
  return 1;
}

constexpr uint8_t kOwnMac[6] = {0x02, 0x54, 0x34, 0x00, 0x01, 0x01};

// Builds the board, puts fei0 on a segment with m_a and m_b as its peers and binds Record to frame
// type 0x9000. A derived fixture names the clock mode its tests need; in a process that runs the
// other mode they are skipped.
class SegmentBase : public ::testing::Test {
 protected:
  explicit SegmentBase(host::ClockMode mode) : m_mode(mode) {}
  void SetUp() override {
    // GoogleTest still calls TearDown after a skip, with m_eth null and no board, which is why
    // TearDown tests m_eth before using it.
    if (host::kernelClockMode() != m_mode)
      GTEST_SKIP() << (m_mode == host::ClockMode::Virtual ? "steps the virtual clock" : "on the real clock");
    // The process id keeps test processes that run side by side from sharing one file.
    m_nvram = ::testing::TempDir() + "simeth-nvram-" + std::to_string(getpid());
    m_board = Board::create(*boardVariant(0), m_nvram.c_str());
    ASSERT_NE(m_board, nullptr);
    m_eth = m_board->chip<SimEthernet>("Ethernet segment");
    ASSERT_NE(m_eth, nullptr);
    host::runInTaskFn([] { netJobQueueInit(); });
    SimEthernet::Description d;
    d.hasMac = true;
    std::memcpy(d.mac, kOwnMac, 6);
    d.segment = freePort();
    d.peers = {m_a.port(), m_b.port()};
    ASSERT_TRUE(m_eth->configure(d));
    host::runInTaskFn([this] {
      // Only frames of type 0x9000 come to this binding, so the tests build their frames with that
      // type. The cookie is what muxSend and the multicast calls need later.
      m_cookie = muxBind("fei", 0, &Record, nullptr, nullptr, nullptr, 0x9000, "sync", nullptr);
    });
    ASSERT_NE(m_cookie, nullptr);
    // s_got outlives a fixture, so frames recorded by an earlier test would still be in it.
    std::lock_guard<std::mutex> l(s_lock);
    s_got.clear();
  }
  void TearDown() override {
    // The switch is a global: a test that ends with the link down would otherwise cut the segment
    // for the next one.
    g_ulSimEthernetLinkDown = 0;
    // m_eth points to a chip of m_board, so this has to come before the board is released.
    if (m_eth) m_eth->configure(SimEthernet::Description{});
    host::muxReset();
    m_board.reset();
    std::remove(m_nvram.c_str());
    std::remove((m_nvram + ".cmos").c_str());
  }
  // Sends a datagram from a member and lets the network task take it.
  void arrive(Member& from, const std::vector<uint8_t>& f) {
    // Read before the send; a frame counted before this line ran would leave the loop below
    // waiting for a change that had already happened.
    const uint64_t before = total();
    from.sendTo(m_eth->segmentPort(), f);
    host::runInTaskFn([&] {
      // The datagram travels through a real socket while the kernel lives on the virtual clock, so
      // each round moves both: one tick, then 200 us of real sleep. After 2000 rounds, at least
      // 0.4 s of sleep, it gives up without a failure; the caller's checks have to notice.
      for (int i = 0; i < 2000 && total() == before; ++i) {
        host::vclockAdvance(1);
        if (total() == before) usleep(200);
      }
    });
  }
  // Sums the three outcomes an arriving frame can be counted under, so arrive() ends its wait for
  // a refused frame just as for a delivered one.
  uint64_t total() {
    const SimEthernet::Counts c = m_eth->counts();
    return c.received + c.filtered + c.dropped;
  }
  size_t got() {
    std::lock_guard<std::mutex> l(s_lock);
    return s_got.size();
  }

  host::ClockMode m_mode;
  std::string m_nvram;
  std::unique_ptr<Board> m_board;
  SimEthernet* m_eth = nullptr;
  void* m_cookie = nullptr;
  Member m_a, m_b;
};

class Segment : public SegmentBase {
 protected:
  Segment() : SegmentBase(host::ClockMode::Virtual) {}
};

constexpr uint32_t kOwnIp = 0xC0A80A01;  // 192.168.10.1
constexpr uint32_t kMemberIp = 0xC0A80A02;
constexpr uint8_t kMemberMac[6] = {0x02, 0x54, 0x34, 0x00, 0x01, 0x02};

// The stack on the segment, on the real clock: fei0's table address
// 192.168.10.1/24, member a 192.168.10.2.
class StackOnSegment : public SegmentBase {
 protected:
  StackOnSegment() : SegmentBase(host::ClockMode::Real) {}
  void SetUp() override {
    SegmentBase::SetUp();
    // A skip or a failed ASSERT in the base leaves just the base's SetUp, and m_eth may be null
    // then.
    if (IsSkipped() || HasFatalFailure()) return;
    const uint32_t mask = 0xFFFFFF00;
    ASSERT_TRUE(host::netIfSetTable("fei0", &kOwnIp, &mask));
    // An entry left from an earlier test would let the stack send without asking on the segment.
    host::arpCacheFlush();
    m_a.serve(kMemberIp, kMemberMac, m_eth->segmentPort());
  }
  void TearDown() override {
    host::arpCacheFlush();
    SegmentBase::TearDown();
  }
  std::vector<uint8_t> arpRequest(uint32_t target) {
    std::vector<uint8_t> f(60, 0);
    std::memset(&f[0], 0xFF, 6);
    std::memcpy(&f[6], kMemberMac, 6);
    f[12] = 0x08, f[13] = 0x06, f[15] = 1, f[16] = 0x08, f[18] = 6, f[19] = 4, f[21] = 1;
    std::memcpy(&f[22], kMemberMac, 6);
    f[28] = 192, f[29] = 168, f[30] = 10, f[31] = 2;
    // High byte first: 0xC0A80A01 is shifted by 24, 16, 8 and 0 and gives 192, 168, 10, 1.
    for (int i = 0; i < 4; ++i) f[38 + i] = uint8_t(target >> (24 - 8 * i));
    return f;
  }
};

TEST_F(StackOnSegment, ArpForTheTableAddressIsAnsweredWithThePortsMacNotForTheListenAddress) {
  Member asker;
  SimEthernet::Description d;
  d.hasMac = true;
  std::memcpy(d.mac, kOwnMac, 6);
  d.segment = m_eth->segmentPort();
  // The asker replaces both fixture peers. It has to be listed, since a datagram from an unlisted
  // port is dropped.
  d.peers = {asker.port()};
  ASSERT_TRUE(m_eth->configure(d));
  asker.sendTo(d.segment, arpRequest(kOwnIp));
  const std::vector<uint8_t> r = asker.next(2000);
  // 14 bytes of Ethernet header and 28 of ARP; the fatal check protects the indexing below.
  ASSERT_GE(r.size(), 42u);
  EXPECT_EQ(r[21], 2);  // a reply
  EXPECT_EQ(std::vector<uint8_t>(r.begin() + 22, r.begin() + 28), std::vector<uint8_t>(kOwnMac, kOwnMac + 6));
  EXPECT_EQ(std::vector<uint8_t>(r.begin() + 6, r.begin() + 12), std::vector<uint8_t>(kOwnMac, kOwnMac + 6));
  EXPECT_EQ(std::vector<uint8_t>(r.begin() + 28, r.begin() + 32), (std::vector<uint8_t>{192, 168, 10, 1}));
  asker.sendTo(d.segment, arpRequest(0x7F000001));
  EXPECT_TRUE(asker.next(300).empty());
}

TEST_F(StackOnSegment, PingAndArpResolveGoOverTheSegment) {
  STATUS present = ERROR, absent = OK, resolved = ERROR;
  ULONG absentTicks = 0;
  char mac[6] = {};
  host::runInTaskFn([&] {
    present = ping("192.168.10.2", 1, PING_OPT_SILENT);
    const ULONG t0 = tickGet();
    absent = ping("192.168.10.3", 1, PING_OPT_SILENT);
    absentTicks = tickGet() - t0;
    host::arpCacheFlush();
    resolved = arpResolve("192.168.10.2", mac, 1, sysClkRateGet());
  });
  EXPECT_EQ(present, OK);
  EXPECT_EQ(absent, ERROR);
  // Ticks become milliseconds through the clock rate: at 1000 ticks a second, 990 to 1500 ticks
  // pass.
  EXPECT_GE(absentTicks * 1000 / sysClkRateGet(), 990u);
  EXPECT_LE(absentTicks * 1000 / sysClkRateGet(), 1500u);
  EXPECT_EQ(resolved, OK);
  EXPECT_EQ(std::memcmp(mac, kMemberMac, 6), 0);
}

TEST_F(Segment, AFrameSentReachesEveryPeerAsOneDatagramOfItsBytes) {
  const uint8_t dst[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  // 77 bytes and one byte unlike the filler let a padded, cut or shifted frame show in the
  // comparison.
  std::vector<uint8_t> f = Frame(dst, 0x9000, 77);
  f[20] = 0x42;
  int r = ERROR;
  host::runInTaskFn([&] {
    M_BLK_ID m = netTupleGet(endFindByName("fei", 0)->pNetPool, 77, M_DONTWAIT, MT_DATA, 1);
    netMblkFromBufCopy(m, reinterpret_cast<const char*>(f.data()), 0, 77, 0, nullptr);
    m->mBlkHdr.mLen = 77;
    // Once muxSend returns OK the buffer belongs to the driver, so the test does not free it.
    r = muxSend(m_cookie, m);
  });
  ASSERT_EQ(r, OK);
  EXPECT_EQ(m_a.next(2000), f);
  EXPECT_EQ(m_b.next(2000), f);
  EXPECT_TRUE(m_a.next(50).empty());  // one datagram, not more
  EXPECT_EQ(m_eth->counts().sent, 1u);
}

TEST_F(Segment, TheCardFilterAdmitsOwnBroadcastAndJoinedGroupsOnly) {
  const uint8_t other[6] = {0x02, 0x54, 0x34, 0x00, 0x01, 0x02};
  const uint8_t bcast[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  const uint8_t group[6] = {0x01, 0x00, 0x5E, 0x64, 0x01, 0x00};
  // The order of the rows matters, since a join lasts: the group is refused, then joined and
  // admitted, and the last row shows that the join did not open the filter to other addresses.
  struct Case {
    const uint8_t* dst;
    bool join;  // joins the group before the frame arrives
    bool delivered;
  } cases[] = {
      {kOwnMac, false, true}, {other, false, false}, {bcast, false, true},
      {group, false, false},  {group, true, true},   {other, false, false},
  };
  for (const Case& c : cases) {
    if (c.join) {
      STATUS s = ERROR;
      host::runInTaskFn([&] { s = muxMCastAddrAdd(m_cookie, const_cast<char*>(reinterpret_cast<const char*>(group))); });
      ASSERT_EQ(s, OK);
    }
    // Frame takes a reference to an array of six bytes, which the pointer in the table cannot
    // give.
    uint8_t d[6];
    std::memcpy(d, c.dst, 6);
    const size_t before = got();
    arrive(m_a, Frame(d, 0x9000));
    EXPECT_EQ(got() - before, c.delivered ? 1u : 0u) << "destination byte 5: " << int(d[5]) << ", join " << c.join;
  }
  // Leaving the group shuts it out again.
  STATUS s = ERROR;
  host::runInTaskFn([&] { s = muxMCastAddrDel(m_cookie, const_cast<char*>(reinterpret_cast<const char*>(group))); });
  ASSERT_EQ(s, OK);
  const size_t before = got();
  arrive(m_a, Frame(group, 0x9000));
  EXPECT_EQ(got(), before);
  // The foreign address twice, the group before the join and the group after leaving.
  EXPECT_EQ(m_eth->counts().filtered, 4u);
}

// A socket's membership on fei0's table address opens the card filter to
// the group's Ethernet address and never reaches the host; closing the
// socket closes it again.
TEST_F(Segment, AGroupMembershipOnThePortsAddressOpensTheFilterUntilTheSocketCloses) {
  const uint32_t own = 0xC0A80A01, mask = 0xFFFFFF00;
  ASSERT_TRUE(host::netIfSetTable("fei0", &own, &mask));
  const uint8_t group[6] = {0x01, 0x00, 0x5E, 0x64, 0x01, 0x00};  // 224.100.1.0 (and 225.228.1.0)
  // Gives 0 or the errno of the call, read at once and in the task that made it.
  auto membership = [](int fd, int option, const char* groupText, const char* ifText) {
    ip_mreq m{};
    inet_pton(AF_INET, groupText, &m.imr_multiaddr);
    inet_pton(AF_INET, ifText, &m.imr_interface);
    return vx::setsockopt(fd, IPPROTO_IP, option, &m, sizeof m) == 0 ? 0 : errno;
  };
  int fd = -1, joined = -1, twice = -1, noGroup = -1, notHeld = -1;
  host::runInTaskFn([&] {
    fd = vx::socket(AF_INET, SOCK_DGRAM, 0);
    noGroup = membership(fd, IP_ADD_MEMBERSHIP, "192.168.10.7", "192.168.10.1");
    notHeld = membership(fd, IP_DROP_MEMBERSHIP, "224.100.1.0", "192.168.10.1");
    joined = membership(fd, IP_ADD_MEMBERSHIP, "224.100.1.0", "192.168.10.1");
    twice = membership(fd, IP_ADD_MEMBERSHIP, "224.100.1.0", "192.168.10.1");
  });
  ASSERT_GE(fd, 0);
  EXPECT_EQ(noGroup, EINVAL);
  EXPECT_EQ(notHeld, EADDRNOTAVAIL);
  EXPECT_EQ(joined, 0);
  EXPECT_EQ(twice, EADDRINUSE);
  arrive(m_a, Frame(group, 0x9000));
  EXPECT_EQ(got(), 1u);
  // No IP_DROP_MEMBERSHIP is sent first: the close alone has to end the membership.
  host::runInTaskFn([&] { vx::close(fd); });
  arrive(m_a, Frame(group, 0x9000));
  EXPECT_EQ(got(), 1u);
  EXPECT_EQ(m_eth->counts().filtered, 1u);
}

TEST_F(Segment, BadSizesAndUnlistedSendersAreDroppedAndCounted) {
  Member stranger;
  // The sizes sit on both sides of the limits: 14 and 1518 bytes pass, 13 and 1519 do not. The
  // stranger's frame has a good size and fails for its sender alone.
  struct Case {
    Member* from;
    size_t bytes;
    bool delivered;
  } cases[] = {
      {&m_a, 13, false}, {&m_a, 1519, false}, {&stranger, 60, false},
      {&m_b, 14, true},  {&m_a, 1518, true},
  };
  uint64_t dropped = 0;
  for (const Case& c : cases) {
    const size_t before = got();
    arrive(*c.from, Frame(kOwnMac, 0x9000, c.bytes));
    EXPECT_EQ(got() - before, c.delivered ? 1u : 0u) << c.bytes << " bytes";
    // The expected count runs on over the rows, so a delivered frame that also raised the counter
    // would show.
    if (!c.delivered) ++dropped;
    EXPECT_EQ(m_eth->counts().dropped, dropped) << c.bytes << " bytes";
  }
}

// With every receive buffer out the frame is dropped and counted; the
// network task never waits for one.
TEST_F(Segment, AFullPoolDropsTheFrame) {
  // Keeps the buffers so that they can be given back. M_DONTWAIT makes the empty pool return null,
  // which ends the loop.
  std::vector<M_BLK_ID> taken;
  host::runInTaskFn([&] {
    while (M_BLK_ID m = netTupleGet(endFindByName("fei", 0)->pNetPool, 60, M_DONTWAIT, MT_DATA, 1)) taken.push_back(m);
  });
  arrive(m_a, Frame(kOwnMac, 0x9000));
  EXPECT_EQ(got(), 0u);
  EXPECT_EQ(m_eth->counts().dropped, 1u);
  host::runInTaskFn([&] {
    for (M_BLK_ID m : taken) netMblkClChainFree(m);
  });
  arrive(m_a, Frame(kOwnMac, 0x9000));
  EXPECT_EQ(got(), 1u);
}

TEST_F(Segment, TheLinkDownCutsBothWaysUntilSetBack) {
  g_ulSimEthernetLinkDown = 1;
  arrive(m_a, Frame(kOwnMac, 0x9000));
  EXPECT_EQ(got(), 0u);
  const uint8_t bcast[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  const std::vector<uint8_t> f = Frame(bcast, 0x9000);
  auto send = [&] {
    host::runInTaskFn([&] {
      M_BLK_ID m = netTupleGet(endFindByName("fei", 0)->pNetPool, 60, M_DONTWAIT, MT_DATA, 1);
      netMblkFromBufCopy(m, reinterpret_cast<const char*>(f.data()), 0, 60, 0, nullptr);
      m->mBlkHdr.mLen = 60;
      muxSend(m_cookie, m);
    });
  };
  send();
  EXPECT_TRUE(m_a.next(100).empty());
  g_ulSimEthernetLinkDown = 0;
  send();
  EXPECT_EQ(m_a.next(2000), f);
  arrive(m_a, Frame(kOwnMac, 0x9000));
  // One, not two: the frame sent while the link was down was lost, not held back for later.
  EXPECT_EQ(got(), 1u);
}

TEST(SegmentDescription, LinesAreCheckedAndBadOnesLeftOut) {
  std::vector<std::string> errors;
  const SimEthernet::Description d = SimEthernet::parse(
      "; two members\n[fei0]\nMac = 02:54:34:00:01:01\nSegment = 40001\nPeers = 40002, 40003\n"
      "Capture = seg.pcap\n",
      &errors);
  EXPECT_TRUE(errors.empty());
  EXPECT_TRUE(d.hasMac);
  EXPECT_EQ(d.mac[5], 0x01);
  EXPECT_EQ(d.segment, 40001);
  EXPECT_EQ(d.peers, (std::vector<uint16_t>{40002, 40003}));
  EXPECT_EQ(d.capture, "seg.pcap");

  // Each text has one error. A port outside 1 to 65535 leaves the segment at 0. An unreadable peer
  // voids the whole list, while the own port is just left out of it. The Mac line fails because
  // the lowest bit of 01 marks a group address, which no port can have as its own.
  struct Case {
    const char* text;
    uint16_t segment;
    std::vector<uint16_t> peers;
  } cases[] = {
      {"[fei0]\nSegment = 0\nPeers = 2\n", 0, {2}},
      {"[fei0]\nSegment = 65536\nPeers = 2\n", 0, {2}},
      {"[fei0]\nSegment = 5\nPeers = 2, x\n", 5, {}},
      {"[fei0]\nSegment = 5\nPeers = 5, 6\n", 5, {6}},  // the own port is no peer
      {"[fei0]\nSegment = 5\nMac = 01:00:5e:00:00:01\n", 5, {}},
      {"[fei1]\nSegment = 5\n", 0, {}},
      {"[fei0]\nSegment 5\n", 0, {}},
  };
  for (const Case& c : cases) {
    // Cleared for each row so that the count below is this text's alone.
    errors.clear();
    const SimEthernet::Description e = SimEthernet::parse(c.text, &errors);
    EXPECT_EQ(errors.size(), 1u) << c.text;
    EXPECT_EQ(e.segment, c.segment) << c.text;
    EXPECT_EQ(e.peers, c.peers) << c.text;
    EXPECT_FALSE(e.hasMac) << c.text;
  }
}

}  // namespace
