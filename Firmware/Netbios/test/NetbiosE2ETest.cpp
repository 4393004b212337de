// The NetBIOS name server in a booted talo4: the ring example's boot
// project with the NETBIOS object below the controller (its "Name"
// CTRL1), the server on a free port of the loopback given by the card's
// [CmpOrim] NetbiosPort. A scripted client asks as a PC would.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "RingBootProject.h"

namespace {

std::vector<CardFile> BootFiles(std::string* pName, std::string* pErr) {
  const RingExtras x{"connector Netbios 0x805A parent=Controller\n"
                     "parameter Netbios 0x10000003 28 96 var=nb_address\n"
                     "parameter Netbios 2 16 128 var=nb_name\n",
                     {"Netbios"},
                     "uint32_t nb_address[3] = {0x805A, 0, 0};\n"
                     "char nb_name[16] = \"CTRL1\";\n"};
  return RingCardFiles(x, {}, pName, pErr);
}

// A UDP port of the loopback nobody holds now.
uint16_t FreeUdpPort() {
  const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t l = sizeof a;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &l);
  ::close(s);
  return ntohs(a.sin_port);
}

std::vector<uint8_t> Name(const std::string& name, uint8_t bSuffix) {
  std::string s = name;
  s.resize(15, ' ');
  s.push_back(static_cast<char>(bSuffix));
  std::vector<uint8_t> v = {0x20};
  for (unsigned char c : s) {
    v.push_back(static_cast<uint8_t>('A' + (c >> 4)));
    v.push_back(static_cast<uint8_t>('A' + (c & 15)));
  }
  v.push_back(0);
  return v;
}

std::vector<uint8_t> Query(const std::string& name, uint16_t usId, uint8_t bSuffix = 0x20, uint16_t usFlags = 0x0110) {
  std::vector<uint8_t> v = {static_cast<uint8_t>(usId >> 8), static_cast<uint8_t>(usId),
                            static_cast<uint8_t>(usFlags >> 8), static_cast<uint8_t>(usFlags), 0, 1, 0, 0, 0, 0, 0,
                            0};
  const std::vector<uint8_t> n = Name(name, bSuffix);
  v.insert(v.end(), n.begin(), n.end());
  v.insert(v.end(), {0x00, 0x20, 0x00, 0x01});
  return v;
}

class Client {
 public:
  explicit Client(uint16_t usPort) : m_usPort(usPort) {
    m_s = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(m_s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  }
  ~Client() { ::close(m_s); }
  void Send(const std::vector<uint8_t>& d) const {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(m_usPort);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::sendto(m_s, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
  }
  // The next answer within ms; empty when none came.
  std::vector<uint8_t> Receive(int ms) const {
    pollfd p{m_s, POLLIN, 0};
    if (::poll(&p, 1, ms) <= 0) return {};
    std::vector<uint8_t> v(1500);
    const ssize_t n = ::recv(m_s, v.data(), v.size(), 0);
    v.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return v;
  }
  // The id of the first answer to a stream of the query, sent until an
  // answer comes within d; 0 for none. The server answers in order, so
  // queries sent before without an answer got none.
  uint16_t AnsweredId(const std::vector<uint8_t>& q, std::chrono::seconds d) const {
    const auto until = std::chrono::steady_clock::now() + d;
    while (std::chrono::steady_clock::now() < until) {
      Send(q);
      const std::vector<uint8_t> a = Receive(250);
      if (a.size() >= 2) return static_cast<uint16_t>(a[0] << 8 | a[1]);
    }
    return 0;
  }

 private:
  int m_s = -1;
  uint16_t m_usPort;
};

class NetbiosE2E : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string name, err;
    const std::vector<CardFile> files = BootFiles(&name, &err);
    ASSERT_FALSE(files.empty()) << err;
    s_usPort = FreeUdpPort();
    s_pT = new Talo4Process({}, {{"CmpApp", "Application.1", name}, {"CmpOrim", "NetbiosPort", std::to_string(s_usPort)}},
                            files);
    ASSERT_TRUE(s_pT->started()) << s_pT->output();
    ASSERT_TRUE(s_pT->waitBootEnd()) << s_pT->bootSeen();
  }
  static void TearDownTestSuite() {
    if (s_pT != nullptr) {
      s_pT->closeConsole();
      EXPECT_EQ(0, s_pT->waitExit(20000)) << s_pT->output();
    }
    delete s_pT;
    s_pT = nullptr;
  }
  void SetUp() override {
    if (s_pT == nullptr || !s_pT->started()) { GTEST_SKIP() << "talo4 did not start"; }
  }
  // Writes "Enable" through the object's parameter, as a client does.
  void Enable(int lValue) {
    const std::string b = s_pT->shell("calloc 1, 8");
    const size_t at = b.find("value = ");
    ASSERT_NE(std::string::npos, at) << b;
    const std::string addr = std::to_string(std::stoul(b.substr(at + 8)));
    s_pT->shell("memset " + addr + ", " + std::to_string(lValue) + ", 1");
    const std::string w = s_pT->shell("SysBauSetParameter 0x805A, 0, 1, " + addr + ", 1");
    EXPECT_NE(std::string::npos, w.find("value = 0 ")) << b << w;
  }
  static Talo4Process* s_pT;
  static uint16_t s_usPort;
};
Talo4Process* NetbiosE2E::s_pT = nullptr;
uint16_t NetbiosE2E::s_usPort = 0;

TEST_F(NetbiosE2E, QueriesForTheConfiguredNameAreAnsweredWithTheControllersAddress) {
  Client c(s_usPort);
  // The server runs once the registry has applied the parameters.
  ASSERT_EQ(0x14FC, c.AnsweredId(Query("CTRL1", 0x14FC), std::chrono::seconds(30))) << s_pT->output();
  const std::vector<uint8_t> q = Query("CTRL1", 0x14FC);
  c.Send(q);
  const std::vector<uint8_t> a = c.Receive(5000);
  ASSERT_EQ(62u, a.size());
  const uint8_t head[12] = {0x14, 0xFC, 0x85, 0, 0, 0, 0, 1, 0, 0, 0, 0};
  EXPECT_EQ(0, std::memcmp(a.data(), head, 12));
  EXPECT_EQ(0, std::memcmp(a.data() + 12, q.data() + 12, 38));
  const uint8_t tail[12] = {0, 0, 0, 0x3C, 0, 6, 0, 0, 127, 0, 0, 1};
  EXPECT_EQ(0, std::memcmp(a.data() + 50, tail, 12));

  // Each row: what is sent, then a query for CTRL1 with id 0x7777; the
  // first answer's id tells whether the row was answered.
  std::vector<uint8_t> shortOne(5, 0x01), header(12 + 37, 0);
  std::memcpy(header.data(), q.data(), 12);
  const struct {
    const char* what;
    std::vector<uint8_t> d;
    uint16_t first;
  } rows[] = {
      {"suffix 0x00", Query("CTRL1", 0x2001, 0x00), 0x2001},
      {"an id with a zero byte", Query("CTRL1", 0x0012), 0x0012},
      {"lower case", Query("ctrl1", 0x2002), 0x7777},
      {"not broadcast", Query("CTRL1", 0x2003, 0x20, 0x0100), 0x7777},
      {"5 bytes", shortOne, 0x7777},
      {"the header and 37 bytes", header, 0x7777},
      {"another name", Query("OTHER", 0x2004), 0x7777},
  };
  for (const auto& r : rows) {
    c.Send(r.d);
    EXPECT_EQ(r.first, c.AnsweredId(Query("CTRL1", 0x7777), std::chrono::seconds(10))) << r.what;
    while (!c.Receive(100).empty()) {
    }
  }
}

TEST_F(NetbiosE2E, TheShellSetsAndShowsTheNameAndRefusesABadOne) {
  Client c(s_usPort);
  EXPECT_NE(std::string::npos, s_pT->shell("NetbiosSetName \"ctrl-1\"").find("value = 0 "));
  size_t at = s_pT->output().size();
  s_pT->shell("NetbiosShow");
  EXPECT_TRUE(s_pT->waitForOutputPast("Name=CTRL-1\n", &at, 10000)) << s_pT->output();
  for (const char* pc : {"\"a b\"", "\"@x\"", "\"ABCDEFGHIJKLMNOP\""})
    EXPECT_NE(std::string::npos, s_pT->shell(std::string("NetbiosSetName ") + pc).find("value = -103 ")) << pc;
  EXPECT_EQ(0x3001, c.AnsweredId(Query("CTRL-1", 0x3001), std::chrono::seconds(10)));
  c.Send(Query("CTRL1", 0x3002));
  EXPECT_EQ(0x3003, c.AnsweredId(Query("CTRL-1", 0x3003), std::chrono::seconds(10)));
  EXPECT_NE(std::string::npos, s_pT->shell("NetbiosSetName \"CTRL1\"").find("value = 0 "));
  EXPECT_EQ(0x3004, c.AnsweredId(Query("CTRL1", 0x3004), std::chrono::seconds(10)));
}

TEST_F(NetbiosE2E, EnableStopsAndRestartsTheServerAndABindFailureIsRetriedByWritingOneAgain) {
  Client c(s_usPort);
  ASSERT_EQ(0x4001, c.AnsweredId(Query("CTRL1", 0x4001), std::chrono::seconds(10)));
  Enable(0);
  c.Send(Query("CTRL1", 0x4002));
  EXPECT_TRUE(c.Receive(1000).empty());

  // The port taken while the server is off: writing 1 tries and fails.
  const int hold = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(s_usPort);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(0, ::bind(hold, reinterpret_cast<sockaddr*>(&a), sizeof a));
  size_t at = s_pT->output().size();
  Enable(1);
  EXPECT_TRUE(s_pT->waitForOutputPast("NetbiosServer: bind error (errno = 0x62)\n", &at, 10000)) << s_pT->output();
  // The object stays and "Enable" keeps its 1.
  s_pT->shell("ShowPar 0x5A010001");
  EXPECT_TRUE(s_pT->waitForOutputPast("Par content 1\n", &at, 10000)) << s_pT->output().substr(at);
  ::close(hold);

  Enable(1);
  EXPECT_EQ(0x4003, c.AnsweredId(Query("CTRL1", 0x4003), std::chrono::seconds(10))) << s_pT->output();
}

}  // namespace

// A standard client on the default port 137: in a network namespace of
// this test's own (its loopback brought up), so no other test or host
// service shares the port. The last suite of the binary: the namespace
// stays the process's from here on.
namespace {

bool OwnNetworkWithLoopback(std::string* pWhy) {
  if (::unshare(CLONE_NEWNET) != 0) {
    *pWhy = std::string("unshare: ") + std::strerror(errno);
    return false;
  }
  const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
  ifreq r{};
  std::snprintf(r.ifr_name, sizeof r.ifr_name, "lo");
  const bool bUp = ::ioctl(s, SIOCGIFFLAGS, &r) == 0 && (r.ifr_flags |= IFF_UP, ::ioctl(s, SIOCSIFFLAGS, &r) == 0);
  ::close(s);
  if (!bUp) *pWhy = "the loopback stays down";
  return bUp;
}

// What the command prints, its standard error included.
std::string RunCommand(const std::string& sCommand) {
  std::string out;
  FILE* f = ::popen((sCommand + " 2>&1").c_str(), "r");
  if (f == nullptr) return out;
  char ac[256];
  while (std::fgets(ac, sizeof ac, f) != nullptr) out += ac;
  ::pclose(f);
  return out;
}

// Asks until the answer holds the text, for at most d.
bool LookupShows(const std::string& sArgs, const std::string& sWant, std::chrono::seconds d, std::string* pLast) {
  const auto until = std::chrono::steady_clock::now() + d;
  do {
    *pLast = RunCommand("nmblookup -B 127.0.0.1 " + sArgs);
    if (pLast->find(sWant) != std::string::npos) return true;
  } while (std::chrono::steady_clock::now() < until);
  return false;
}

}  // namespace

TEST(NetbiosStandardClientE2E, NmblookupFindsTheControllerByItsNameOnPort137) {
  if (RunCommand("command -v nmblookup").empty()) { GTEST_SKIP() << "no nmblookup (samba-common-bin)"; }
  std::string why;
  if (!OwnNetworkWithLoopback(&why)) { GTEST_SKIP() << why; }
  std::string name, err;
  const std::vector<CardFile> files = BootFiles(&name, &err);
  ASSERT_FALSE(files.empty()) << err;
  Talo4Process t({}, {{"CmpApp", "Application.1", name}}, files);
  ASSERT_TRUE(t.started()) << t.output();
  ASSERT_TRUE(t.waitBootEnd()) << t.bootSeen();
  std::string last;
  EXPECT_TRUE(LookupShows("CTRL1", "127.0.0.1 CTRL1<00>", std::chrono::seconds(30), &last)) << last << t.output();
  EXPECT_TRUE(LookupShows("'CTRL1#20'", "127.0.0.1 CTRL1<20>", std::chrono::seconds(10), &last)) << last;
  EXPECT_NE(std::string::npos, RunCommand("nmblookup -B 127.0.0.1 OTHER").find("name_query failed to find name OTHER"));
  EXPECT_NE(std::string::npos, t.shell("NetbiosSetName \"PRESS2\"").find("value = 0 "));
  EXPECT_NE(std::string::npos, RunCommand("nmblookup -B 127.0.0.1 CTRL1").find("name_query failed to find name CTRL1"));
  EXPECT_TRUE(LookupShows("PRESS2", "127.0.0.1 PRESS2<00>", std::chrono::seconds(10), &last)) << last;
  t.closeConsole();
  EXPECT_EQ(0, t.waitExit(20000)) << t.output();
}
