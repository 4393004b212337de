// The network management server's requests and announcements, with the
// controller object of a small board class: the announcement's header and
// cells, a publish series, the signal on the status LED with its cap, the
// info texts, and the settings a remote request may change, only with the
// card's leave.
#include "NetManageServer.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "CmpSettings.h"
#include "CmpStubs.h"
#include "IoDrvOrim.h"
#include "Kel7Parameter.h"
#include "Led.h"
#include "NetManage.h"
#include "QuorvaneTestBoard.h"
#include "Sercos3.h"
#include "ifLib.h"
#include "ipcomNet.h"
#include "muxLib.h"

namespace {

using namespace quorvanetest;

constexpr char kMac[] = "00:1a:2b:3c:4d:5e";

std::vector<std::vector<uint8_t>>& Sent() {
  static std::vector<std::vector<uint8_t>> v;
  return v;
}

int Record(const uint8_t* p, size_t n, int lPort) {
  EXPECT_EQ(lPort, CL_NetManageServer::kPublishPort);
  std::vector<uint8_t> v(p, p + n);
  CL_NetManage::EncodeDecode(v.data(), v.size());
  Sent().push_back(v);
  return static_cast<int>(n);
}

uint32_t Get32(const std::vector<uint8_t>& v, size_t at) {
  return v[at] | v[at + 1] << 8 | v[at + 2] << 16 | static_cast<uint32_t>(v[at + 3]) << 24;
}

// The cells of an announcement, from 1 (index 0 unused).
std::vector<std::string> Cells(const std::vector<uint8_t>& v) {
  std::vector<std::string> cells{""};
  std::string cur;
  for (size_t i = 36; i < v.size() && v[i] != 0; ++i) {
    if (v[i] == '\n') {
      cells.push_back(cur);
      cur.clear();
    } else {
      cur += static_cast<char>(v[i]);
    }
  }
  return cells;
}

std::vector<uint8_t> Request(uint32_t ulCommand, const std::vector<std::string>& cells,
                             const char* pcAddress = "FF:FF:FF:FF:FF:FF") {
  std::string text;
  for (const std::string& c : cells) text += c + "\n";
  std::vector<uint8_t> v(36 + text.size() + 1, 0);
  strncpy(reinterpret_cast<char*>(v.data()), pcAddress, 17);
  auto put32 = [&](size_t at, uint32_t ul) {
    for (int i = 0; i < 4; ++i) v[at + i] = static_cast<uint8_t>(ul >> (8 * i));
  };
  put32(18, ulCommand);
  put32(26, static_cast<uint32_t>(v.size()));
  put32(30, static_cast<uint32_t>(text.size() + 7));
  memcpy(&v[36], text.data(), text.size());
  const uint16_t uw = CL_NetManage::GetChecksum(v.data(), v.size());
  v[24] = static_cast<uint8_t>(uw);
  v[25] = static_cast<uint8_t>(uw >> 8);
  return v;
}

// The main component's settings as far as the setters store into them:
// key to value of the section.
struct StoreStub : public CmpStubObject<ICmpSettings, ITFID_ICmpSettings> {
  CMP_STUBS(CMPSETTINGS_API)
};
struct Store final : public StoreStub {
  RTS_RESULT ISettgSetStringValue(const char* pszSection, const char* pszKey, const char* pszValue,
                                  int iLen) override {
    keys[std::string(pszSection) + "." + pszKey] = std::string(pszValue, static_cast<size_t>(iLen));
    return ERR_OK;
  }
  std::map<std::string, std::string> keys;
};
struct StoreDrv final : public CL_IoDrvOrim {
  ICmpSettings* GetICmpSettingsRef() override { return &store; }
  Store store;
};

class ServerTest : public QuorvaneFixture {
 protected:
  void SetUp() override {
    QuorvaneFixture::SetUp();
    Sent().clear();
    memcpy(CL_NetManage::s_pcMyMacAddress, kMac, sizeof kMac);
    CL_NetManage::bMyMacAddressWasRead = 1;
    uint8_t auc[CL_NetManage::kKeyBytes];
    for (size_t i = 0; i < sizeof auc; ++i) auc[i] = static_cast<uint8_t>(0x30 + i);
    CL_NetManage::SetScramblingKey(auc);
    CL_NetManageServer::s_pfnSend = &Record;
    CL_NetManageServer::m_bPublishInit = 0;
    InTask([this] { m_pServer = new CL_NetManageServer(); });
  }
  void TearDown() override {
    InTask([this] {
      delete m_pServer;
      delete m_pLed;
      m_pDrv.reset();
    });
    NetManageServerStopPublishMore();
    CL_NetManage::bMyMacAddressWasRead = 0;
    host::muxReset();
    host::netTablesReset();
    QuorvaneFixture::TearDown();
  }
  // The controller object with its parameters, fei0 at 10.0.0.5/8.
  CL_Quorvane* Controller() {
    CL_Quorvane* q = Board();
    InTask([&] {
      q->InitAfterNewObject();
      EXPECT_EQ(0, SetQuorvaneEthernet(0x0A000005, 0x0A0000FE, 0xFF000000));
    });
    return q;
  }
  int Parse(std::vector<uint8_t> v) {
    // With the controller object an announcement waits up to half a
    // second first.
    int r = 0;
    RunWithClock([&] { r = m_pServer->ParseRequest(v.data(), v.size()); });
    return r;
  }
  static std::string Address() {
    char ac[INET_ADDR_LEN] = {};
    ifAddrGet(g_pcEthernetContrName, ac);
    return ac;
  }

  // What the setters stored in the main component's section of the
  // settings.
  std::map<std::string, std::string> Stored() {
    if (m_pDrv == nullptr) InTask([this] { m_pDrv = std::make_unique<StoreDrv>(); });
    std::map<std::string, std::string> m;
    for (const auto& [k, v] : m_pDrv->store.keys)
      if (k.rfind("CmpOrim.", 0) == 0) m[k] = v;
    return m;
  }
  void ForgetStored() {
    Stored();
    m_pDrv->store.keys.clear();
  }

  CL_NetManageServer* m_pServer = nullptr;
  CL_Led* m_pLed = nullptr;
  std::unique_ptr<StoreDrv> m_pDrv;
};

// Without the controller object nothing reaches the interface: the
// address counts as written and is stored when asked, the gateway is
// neither.
TEST_F(ServerTest, WithoutControllerAnAddressIsStoredAsAskedAndAGatewayNot) {
  Stored();
  InTask([] {
    EXPECT_EQ(0, ifAddrSet(g_pcEthernetContrName, "10.0.0.5"));
    EXPECT_EQ(CL_NetManage::SetIfAddress("10.0.0.10", 1), 1);
    EXPECT_EQ(CL_NetManage::SetIfMask("255.255.0.0", 0), 1);
    EXPECT_EQ(CL_NetManage::SetGateway("10.0.0.1", 1), 0);
  });
  EXPECT_EQ(Address(), "10.0.0.5");
  EXPECT_EQ(Stored(), (std::map<std::string, std::string>{{"CmpOrim.IpAddress", "10.0.0.10"}}));
}

TEST_F(ServerTest, TheAnnouncementCarriesTheHeaderAndTheCellsInTheirOrder) {
  Controller();
  EXPECT_EQ(Parse(Request(CL_NetManageServer::kCmdPublish, {})), 0);
  EXPECT_EQ(Parse(Request(CL_NetManageServer::kCmdPublish, {})), 0);
  ASSERT_EQ(Sent().size(), 2u);
  const std::vector<uint8_t>& v = Sent()[0];
  EXPECT_STREQ(reinterpret_cast<const char*>(v.data()), "FF:FF:FF:FF:FF:FF");
  EXPECT_EQ(Get32(v, 18), 0u);
  EXPECT_EQ(v[22] | v[23] << 8, 2);
  EXPECT_EQ(Get32(v, 26), v.size());
  EXPECT_EQ(v[34] | v[35] << 8, 0);
  const std::vector<std::string> c = Cells(v);
  ASSERT_EQ(c.size(), 27u);
  std::string text;
  for (size_t i = 1; i < c.size(); ++i) text += c[i] + "\n";
  EXPECT_EQ(Get32(v, 26), text.size() + 37);
  EXPECT_EQ(Get32(v, 30), text.size() + 7);
  std::vector<uint8_t> w = v;
  EXPECT_EQ(CL_NetManage::GetChecksumIsOk(w.data(), w.size(), 24), 1);
  EXPECT_EQ(c[1], kMac);
  EXPECT_EQ(c[2], "0");
  EXPECT_EQ(c[3], "30");
  EXPECT_EQ(c[4], "0");  // the first one after start
  EXPECT_EQ(c[5], "10.0.0.5");
  EXPECT_EQ(c[6], "255.0.0.0");
  EXPECT_EQ(c[9], "0");
  EXPECT_EQ(c[19], "2");  // RemoteCommunicationAccess's default
  for (int i = 20; i <= 25; ++i) EXPECT_EQ(c[i], "") << i;
  EXPECT_EQ(Cells(Sent()[1]).size(), 27u);
}

TEST_F(ServerTest, APublishSeriesSendsOneAnnouncementPerIndexThenTheRealMacAgain) {
  NetManageServerStartPublishMore(1, 3);
  InTask([&] { EXPECT_EQ(NetManageServerPublish(), 0); });
  ASSERT_EQ(Sent().size(), 3u);
  EXPECT_EQ(Cells(Sent()[0])[1], "00:00:00:00:00:01");
  EXPECT_EQ(Cells(Sent()[1])[1], "00:00:00:00:00:02");
  EXPECT_EQ(Cells(Sent()[2])[1], "00:00:00:00:00:03");
  NetManageServerStopPublishMore();
  InTask([&] { EXPECT_EQ(NetManageServerPublish(), 0); });
  ASSERT_EQ(Sent().size(), 4u);
  EXPECT_EQ(Cells(Sent()[3])[1], kMac);
}

TEST_F(ServerTest, ASignalFlashesTheLedForItsDurationAtMostAMinute) {
  SimBoard();  // the beeper's speaker port
  InTask([this] { m_pLed = new CL_Led(); });
  struct Case {
    std::vector<std::string> cells;
    int result;
    bool flashing;
    uint32_t durationMs;
    const char* mode;  // announced; null: no announcement
  } const cases[] = {
      {{"1", "3000"}, 0, true, 3000, "1"},
      {{"1", "4294967295"}, 0, true, 60000, "1"},
      {{"1", "-5"}, 0, true, 0, "1"},
      {{"1", "soon"}, 0, true, 0, "1"},
      {{"0", "3000"}, 0, false, 0, "0"},
      {{"3", "3000"}, -1, false, 0, nullptr},
      {{"22", "3000"}, -1, false, 0, nullptr},
      {{"", "3000"}, -1, false, 0, nullptr},
      {{"1"}, -1, false, 0, nullptr},
  };
  for (const Case& c : cases) {
    InTask([this] {
      m_pLed->NetManageFlashEnd();
      m_pLed->m_ulNetManageFlashDurationMs = 0;
    });
    Sent().clear();
    std::vector<uint8_t> v = Request(CL_NetManageServer::kCmdSignal, c.cells);
    int r = 0;
    InTask([&] {
      r = m_pServer->ParseRequest_Signal(v.data() + 30, v.size() - 30, 0);
    });
    const std::string name = c.cells[0] + "/" + (c.cells.size() > 1 ? c.cells[1] : "");
    EXPECT_EQ(r, c.result) << name;
    EXPECT_EQ((m_pLed->m_uLedState & CL_Led::kNetManageFlash) != 0, c.flashing) << name;
    EXPECT_EQ(m_pLed->m_ulNetManageFlashDurationMs, c.durationMs) << name;
    if (c.mode == nullptr) {
      EXPECT_TRUE(Sent().empty()) << name;
    } else {
      ASSERT_EQ(Sent().size(), 1u) << name;
      EXPECT_EQ(Cells(Sent()[0])[2], c.mode) << name;
    }
  }
  // The blinking's end announces mode 0.
  Sent().clear();
  InTask([] { CL_LedNeighbours::m_pfnNetManageFlashEnded(); });
  ASSERT_EQ(Sent().size(), 1u);
  EXPECT_EQ(Cells(Sent()[0])[2], "0");
}

TEST_F(ServerTest, InfoTextsAreKeptCutTo200CharactersAndAnnounced) {
  const std::string sLong(250, 'i');
  EXPECT_EQ(Parse(Request(CL_NetManageServer::kCmdN610Info, {sLong, "b", "c", "d", "e", "f"})), 0);
  ASSERT_EQ(Sent().size(), 1u);
  const std::vector<std::string> c = Cells(Sent()[0]);
  EXPECT_EQ(c[20], std::string(200, 'i'));
  EXPECT_EQ(c[25], "f");
  Sent().clear();
  EXPECT_EQ(Parse(Request(CL_NetManageServer::kCmdN610Info, {"a", "b"})), 0);
  EXPECT_TRUE(Sent().empty());
  EXPECT_EQ(m_pServer->m_astrInfo[1], "b");
}

TEST_F(ServerTest, ARequestForAnotherControllerOrSpoiltIsDroppedUnanswered) {
  EXPECT_EQ(Parse(Request(CL_NetManageServer::kCmdPublish, {}, "00:1A:2B:3C:4D:5E")), -1);
  std::vector<uint8_t> v = Request(CL_NetManageServer::kCmdPublish, {});
  v.push_back(0);
  EXPECT_EQ(Parse(v), -1);
  EXPECT_TRUE(Sent().empty());
  EXPECT_EQ(Parse(Request(CL_NetManageServer::kCmdPublish, {}, kMac)), 0);
  EXPECT_EQ(Sent().size(), 1u);
}

// The settings change only with the card's leave and the controller's
// access, as the modes ask; every request that reads its ten cells is
// announced.
TEST_F(ServerTest, EditCommunicationChangesOnlyWhatTheCardAndTheAccessAllow) {
  CL_Quorvane* q = Controller();
  struct Case {
    const char* name;
    int allowed;
    int32_t access;
    const char *ipMode, *maskMode, *gatewayMode;
    bool changed;
    bool stored;
  } const cases[] = {
      {"access 0", 1, 0, "2", "2", "2", false, false},
      {"access 1, modes 2", 1, 1, "2", "2", "2", true, false},
      {"access 2, modes 1", 1, 2, "1", "1", "1", true, false},
      {"access 2, modes 2", 1, 2, "2", "2", "2", true, true},
      {"IP mode 0, mask mode 2", 1, 2, "0", "2", "0", false, false},
      {"mode text unreadable", 1, 2, "x", "x", "x", false, false},
      {"not allowed by the card", 0, 2, "2", "2", "2", false, false},
  };
  // The address and mask are stored once the overlap with the bus's IP
  // channel has been checked: with the Sercos III master.
  CL_Sercos3* pMaster = nullptr;
  InTask([&] { pMaster = new CL_Sercos3(S_LogicalAddress{0x8086, 0, 0}); });
  for (const Case& c : cases) {
    ForgetStored();
    InTask([&] { EXPECT_EQ(0, SetQuorvaneEthernet(0x0A000005, 0x0A0000FE, 0xFF000000)); });
    m_pServer->m_bEditAllowed = c.allowed;
    int32_t l = c.access;
    InTask([&] { EXPECT_EQ(0, q->SchreibPar(CL_NetManage::kParRemoteCommunicationAccess, &l)) << c.name; });
    Sent().clear();
    EXPECT_EQ(Parse(Request(CL_NetManageServer::kCmdEditCommunication,
                            {"", "", "192.168.0.10", c.ipMode, "255.255.255.0", c.maskMode, "192.168.0.1",
                             c.gatewayMode, "CTRL9", "0"})),
              0)
        << c.name;
    EXPECT_EQ(Address(), c.changed ? "192.168.0.10" : "10.0.0.5") << c.name;
    EXPECT_EQ(CL_NetManage::GetIfMask(), c.changed ? "255.255.255.0" : "255.0.0.0") << c.name;
    char ac[24] = {};
    q->LesePar(CL_Quorvane::kParIP_Gateway, ac);
    EXPECT_STREQ(ac, c.changed ? "192.168.0.1" : "10.0.0.254") << c.name;
    ASSERT_EQ(Sent().size(), 1u) << c.name;
    EXPECT_EQ(Cells(Sent()[0])[5], Address()) << c.name;
    const std::map<std::string, std::string> none, all{{"CmpOrim.IpAddress", "192.168.0.10"},
                                                      {"CmpOrim.SubnetMask", "255.255.255.0"},
                                                      {"CmpOrim.GatewayAddress", "192.168.0.1"}};
    EXPECT_EQ(Stored(), c.stored ? all : none) << c.name;
  }
  InTask([&] { delete pMaster; });
  Sent().clear();
  m_pServer->m_bEditAllowed = 1;
  EXPECT_EQ(Parse(Request(CL_NetManageServer::kCmdEditCommunication,
                          {"", "", "192.168.0.10", "2", "255.255.255.0", "2", "192.168.0.1", "2", "CTRL9"})),
            0);
  EXPECT_TRUE(Sent().empty());
  EXPECT_EQ(Address(), "10.0.0.5");
}

// The raw UDP send as announcements use it: into fei0's segment the
// frame carries the headers as built (time to live 1, the UDP length and
// the checksum over the pseudo header), to the host the data arrives from
// the listen address with time to live 1.
TEST_F(ServerTest, RawUdpLeavesWithTimeToLiveOneAndItsChecksumOnTheSegmentAndOnTheHost) {
  const int h = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in here{};
  here.sin_family = AF_INET;
  here.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(h, reinterpret_cast<sockaddr*>(&here), sizeof here), 0);
  socklen_t lHere = sizeof here;
  ASSERT_EQ(::getsockname(h, reinterpret_cast<sockaddr*>(&here), &lHere), 0);
  const int on = 1;
  ASSERT_EQ(::setsockopt(h, IPPROTO_IP, IP_RECVTTL, &on, sizeof on), 0);
  ASSERT_TRUE(host::ipAttachEthernetPort());
  host::muxSent("fei", 0);
  InTask([&] {
    ASSERT_EQ(ifAddrSet(g_pcEthernetContrName, "10.0.0.5"), OK);
    EXPECT_EQ(CL_NetManage::SendUdpRaw(0, 27126, "10.0.0.5", "255.255.255.255", "abc", 3), 31);
    EXPECT_EQ(CL_NetManage::SendUdpRaw(0, ntohs(here.sin_port), "127.0.0.1", "127.0.0.1", "hello", 5), 33);
  });
  std::vector<std::vector<uint8_t>> frames;
  for (auto& f : host::muxSent("fei", 0))
    if (f.size() >= 45 && f[12] == 0x08 && f[13] == 0x00) frames.push_back(f);
  host::ipDetachEthernetPort();
  ASSERT_EQ(frames.size(), 1u);
  const std::vector<uint8_t>& f = frames[0];
  EXPECT_EQ(std::vector<uint8_t>(f.begin(), f.begin() + 6), std::vector<uint8_t>(6, 0xFF));
  EXPECT_EQ(f[14], 0x45);
  EXPECT_EQ(f[16] << 8 | f[17], 31);
  EXPECT_EQ(f[22], 1);   // time to live
  EXPECT_EQ(f[23], 17);  // UDP
  EXPECT_EQ(f[34] << 8 | f[35], 0);
  EXPECT_EQ(f[36] << 8 | f[37], 27126);
  EXPECT_EQ(f[38] << 8 | f[39], 11);
  EXPECT_EQ(CL_NetManage::GetUdpChecksum("10.0.0.5", "255.255.255.255", 17, &f[34], 11), 0);
  EXPECT_EQ(std::string(f.begin() + 42, f.begin() + 45), "abc");

  char data[16], ctl[64];
  iovec io{data, sizeof data};
  sockaddr_in from{};
  msghdr m{};
  m.msg_name = &from, m.msg_namelen = sizeof from, m.msg_iov = &io, m.msg_iovlen = 1;
  m.msg_control = ctl, m.msg_controllen = sizeof ctl;
  pollfd p{h, POLLIN, 0};
  ASSERT_EQ(::poll(&p, 1, 5000), 1);
  ASSERT_EQ(::recvmsg(h, &m, 0), 5);
  EXPECT_EQ(std::string(data, 5), "hello");
  int ttl = -1;
  for (cmsghdr* c = CMSG_FIRSTHDR(&m); c != nullptr; c = CMSG_NXTHDR(&m, c))
    if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_TTL) memcpy(&ttl, CMSG_DATA(c), sizeof ttl);
  EXPECT_EQ(ttl, 1);
  ::close(h);

  // Each send closes its socket: a controller announcing for weeks keeps
  // its descriptors.
  auto open = [] {
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
    return n;
  };
  const size_t before = open();
  InTask([&] {
    for (int i = 0; i < 50; ++i) CL_NetManage::SendUdpRaw(0, ntohs(here.sin_port), "127.0.0.1", "127.0.0.1", "x", 1);
  });
  EXPECT_EQ(open(), before);
}

}  // namespace
