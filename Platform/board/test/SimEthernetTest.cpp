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

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "Board.h"
#include "jobQueueLib.h"
#include "kernelHost.h"
#include "muxLib.h"

namespace {

// A member of the segment as a test scripts it: a plain UDP socket on
// loopback that sends frames and records what reaches it.
class Member {
 public:
  Member() {
    m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t l = sizeof a;
    ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &l);
    m_port = ntohs(a.sin_port);
  }
  ~Member() { ::close(m_fd); }
  uint16_t port() const { return m_port; }
  void sendTo(uint16_t port, const std::vector<uint8_t>& frame) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    ::sendto(m_fd, frame.data(), frame.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
  }
  // The next datagram, waited for up to ms; empty when none.
  std::vector<uint8_t> next(int ms) {
    pollfd p{m_fd, POLLIN, 0};
    if (::poll(&p, 1, ms) <= 0) return {};
    std::vector<uint8_t> b(4096);
    const ssize_t n = ::recv(m_fd, b.data(), b.size(), 0);
    b.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return b;
  }

 private:
  int m_fd = -1;
  uint16_t m_port = 0;
};

uint16_t freePort() {
  Member m;
  return m.port();
}

std::vector<uint8_t> Frame(const uint8_t (&dst)[6], uint16_t type, size_t bytes = 60) {
  std::vector<uint8_t> f(bytes, 0x5A);
  std::memcpy(f.data(), dst, 6);
  const uint8_t src[6] = {0x02, 0x54, 0x34, 0x00, 0x01, 0x09};
  std::memcpy(f.data() + 6, src, 6);
  f[12] = static_cast<uint8_t>(type >> 8);
  f[13] = static_cast<uint8_t>(type);
  return f;
}

std::mutex s_lock;
std::vector<std::vector<uint8_t>> s_got;

int Record(void*, long, M_BLK_ID m, LL_HDR_INFO*, void*) {
  std::vector<uint8_t> f(static_cast<size_t>(netMblkChainLength(m)));
  netMblkToBufCopy(m, reinterpret_cast<char*>(f.data()), nullptr);
  netMblkClChainFree(m);
  std::lock_guard<std::mutex> l(s_lock);
  s_got.push_back(std::move(f));
  return 1;
}

constexpr uint8_t kOwnMac[6] = {0x02, 0x54, 0x34, 0x00, 0x01, 0x01};

class Segment : public ::testing::Test {
 protected:
  void SetUp() override {
    if (host::kernelClockMode() != host::ClockMode::Virtual) GTEST_SKIP() << "steps the virtual clock";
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
      m_cookie = muxBind("fei", 0, &Record, nullptr, nullptr, nullptr, 0x9000, "sync", nullptr);
    });
    ASSERT_NE(m_cookie, nullptr);
    std::lock_guard<std::mutex> l(s_lock);
    s_got.clear();
  }
  void TearDown() override {
    g_ulSimEthernetLinkDown = 0;
    if (m_eth) m_eth->configure(SimEthernet::Description{});
    host::muxReset();
    m_board.reset();
    std::remove(m_nvram.c_str());
    std::remove((m_nvram + ".cmos").c_str());
  }
  // Sends a datagram from a member and lets the network task take it.
  void arrive(Member& from, const std::vector<uint8_t>& f) {
    const uint64_t before = total();
    from.sendTo(m_eth->segmentPort(), f);
    host::runInTaskFn([&] {
      for (int i = 0; i < 2000 && total() == before; ++i) {
        host::vclockAdvance(1);
        if (total() == before) usleep(200);
      }
    });
  }
  uint64_t total() {
    const SimEthernet::Counts c = m_eth->counts();
    return c.received + c.filtered + c.dropped;
  }
  size_t got() {
    std::lock_guard<std::mutex> l(s_lock);
    return s_got.size();
  }

  std::string m_nvram;
  std::unique_ptr<Board> m_board;
  SimEthernet* m_eth = nullptr;
  void* m_cookie = nullptr;
  Member m_a, m_b;
};

TEST_F(Segment, AFrameSentReachesEveryPeerAsOneDatagramOfItsBytes) {
  const uint8_t dst[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  std::vector<uint8_t> f = Frame(dst, 0x9000, 77);
  f[20] = 0x42;
  int r = ERROR;
  host::runInTaskFn([&] {
    M_BLK_ID m = netTupleGet(endFindByName("fei", 0)->pNetPool, 77, M_DONTWAIT, MT_DATA, 1);
    netMblkFromBufCopy(m, reinterpret_cast<const char*>(f.data()), 0, 77, 0, nullptr);
    m->mBlkHdr.mLen = 77;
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
  EXPECT_EQ(m_eth->counts().filtered, 4u);
}

TEST_F(Segment, BadSizesAndUnlistedSendersAreDroppedAndCounted) {
  Member stranger;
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
    if (!c.delivered) ++dropped;
    EXPECT_EQ(m_eth->counts().dropped, dropped) << c.bytes << " bytes";
  }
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
    errors.clear();
    const SimEthernet::Description e = SimEthernet::parse(c.text, &errors);
    EXPECT_EQ(errors.size(), 1u) << c.text;
    EXPECT_EQ(e.segment, c.segment) << c.text;
    EXPECT_EQ(e.peers, c.peers) << c.text;
    EXPECT_FALSE(e.hasMac) << c.text;
  }
}

}  // namespace
