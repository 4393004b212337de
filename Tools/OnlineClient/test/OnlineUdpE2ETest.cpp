// talo4 over UDP as a programming system and other controllers meet it:
// controllers on one machine share the ports 1740-1743 of loopback, each
// takes the first free one, answers name-service scans and serves
// channels over datagrams. These tests hold the controllers' lock, so no
// other controller of the suite takes a port meanwhile.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "OnlineClient.h"
#include "OnlineController.h"

using namespace talo4client;

namespace {

const uint32_t kLoopback = 0x7F000001;
const char kNodeName[] = "press-7";

Controller* StartController(std::vector<CardSetting> settings = {}) {
  settings.push_back({"SysTarget", "NodeName", kNodeName});
  return new Controller(settings);
}

// A bare UDP socket of the test on a loopback address and port.
class Peer {
 public:
  Peer(uint32_t ip, uint16_t port) {
    m_fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(ip);
    sa.sin_port = htons(port);
    m_bound = bind(m_fd, reinterpret_cast<sockaddr*>(&sa), sizeof(sa)) == 0;
    m_own = UdpNodeAddress(ip, 24, port - kUdpBasePort);
  }
  ~Peer() { close(m_fd); }
  bool Bound() const { return m_bound; }
  // A name-service request to the controller on port 1740 + index.
  void Request(const Bytes& payload, int index = 0) {
    RouterPackage p;
    p.protocolId = kProtocolNsRequest;
    p.sender = m_own;
    p.payload = payload;
    Bytes pkg = EncodePackage(p);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(kLoopback);
    sa.sin_port = htons(static_cast<uint16_t>(kUdpBasePort + index));
    sendto(m_fd, pkg.data(), pkg.size(), 0, reinterpret_cast<sockaddr*>(&sa), sizeof(sa));
  }
  // The payload of the next name-service answer within ms.
  bool Answer(Bytes* pPayload, int ms) {
    pollfd p = {m_fd, POLLIN, 0};
    while (poll(&p, 1, ms) > 0) {
      uint8_t buf[1024];
      ssize_t n = recv(m_fd, buf, sizeof(buf), 0);
      RouterPackage pkg;
      if (n > 0 && DecodePackage(Bytes(buf, buf + n), &pkg) && pkg.protocolId == kProtocolNsAnswer) {
        *pPayload = pkg.payload;
        return true;
      }
    }
    return false;
  }

 private:
  int m_fd = -1;
  bool m_bound = false;
  Bytes m_own;
};

}  // namespace

// Two controllers on one machine: the first takes port 1740, the second
// 1741. A scan finds both (each also hears the other's broadcasts and
// drops its own), and each serves a channel of its own.
TEST(OnlineUdpE2E, TwoControllersTakeTwoPortsAndAnswerOneScan) {
  std::unique_ptr<Controller> a(StartController());
  ASSERT_TRUE(a->Ready()) << a->Output();
  std::unique_ptr<Controller> b(StartController());
  ASSERT_TRUE(b->Ready()) << b->Output();
  EXPECT_TRUE(a->Logged("Network interface: <ipaddress>127.0.0.1</ipaddress> <subnetmask>255.0.0.0</subnetmask>"));
  EXPECT_TRUE(a->Logged("Setting router <instance>0</instance> address to <address>(0000:0001)</address>"));
  EXPECT_TRUE(b->Logged("Setting router <instance>0</instance> address to <address>(0100:0001)</address>"));

  OnlineClient scanner;
  ASSERT_TRUE(scanner.ConnectUdp("127.0.0.1")) << scanner.Error();
  std::vector<ScanResult> nodes;
  ASSERT_TRUE(scanner.Scan(1500, &nodes)) << scanner.Error();
  ASSERT_EQ(2u, nodes.size());
  std::sort(nodes.begin(), nodes.end(), [](const ScanResult& x, const ScanResult& y) { return x.port < y.port; });
  EXPECT_EQ(1740, nodes[0].port);
  EXPECT_EQ(1741, nodes[1].port);
  EXPECT_EQ((Bytes{0x00, 0x00, 0x00, 0x01}), nodes[0].address);
  EXPECT_EQ((Bytes{0x01, 0x00, 0x00, 0x01}), nodes[1].address);
  for (const ScanResult& n : nodes) {
    EXPECT_EQ(kNodeName, n.answer.nodeName);
    EXPECT_TRUE(n.answer.secondForm);
    EXPECT_EQ(10, n.answer.channels);
    EXPECT_TRUE(n.answer.parent.empty());
    EXPECT_EQ(0, n.answer.ownWords);
    OnlineClient client;
    ASSERT_TRUE(client.ConnectUdp("127.0.0.1", n.port)) << client.Error();
    OpenResponse open;
    ASSERT_TRUE(client.OpenChannel(0x20000, &open)) << client.Error();
    EXPECT_EQ(0, open.result);
    DeviceIdentity ident;
    ASSERT_TRUE(client.Identify(&ident)) << client.Error();
    EXPECT_EQ(kNodeName, ident.nodeName);
    EXPECT_TRUE(client.CloseChannel());
  }
}

// The name server answers a resolve-name request only for its exact node
// name, and the answer's form follows the requester's version.
TEST(OnlineUdpE2E, NameServerAnswersItsExactNameInTheRequestersForm) {
  std::unique_ptr<Controller> ctl(StartController());
  ASSERT_TRUE(ctl->Ready()) << ctl->Output();
  Peer peer(0x7F000002, kUdpBasePort);
  ASSERT_TRUE(peer.Bound());
  Bytes answer;

  peer.Request(NsResolveNameRequest(1, kNodeName));
  ASSERT_TRUE(peer.Answer(&answer, 3000));
  NsAnswer a;
  ASSERT_TRUE(DecodeNsAnswer(answer, 0x0103, &a));
  EXPECT_EQ(1u, a.requestId);
  EXPECT_EQ(kNodeName, a.nodeName);
  EXPECT_EQ(38u + 2 * (a.nodeName.size() + a.deviceName.size() + a.vendorName.size()), answer.size());

  peer.Request(NsResolveNameRequest(2, "PRESS-7"));  // another letter case
  peer.Request(NsResolveNameRequest(3, "press-77"));
  peer.Request(NsResolveNameRequest(4, "press-"));
  EXPECT_FALSE(peer.Answer(&answer, 700)) << Hex(answer);

  struct Case {
    uint16_t version;
    bool secondForm;
  } cases[] = {{0x0101, false}, {0x0102, true}, {0x0103, true}};
  for (const Case& c : cases) {
    peer.Request(NsResolveAddressRequest(10 + c.version, c.version));
    ASSERT_TRUE(peer.Answer(&answer, 3000)) << std::hex << c.version;
    ASSERT_TRUE(DecodeNsAnswer(answer, c.version, &a)) << Hex(answer);
    EXPECT_EQ(10u + c.version, a.requestId);
    EXPECT_EQ(c.secondForm, a.secondForm);
    EXPECT_EQ(kNodeName, a.nodeName);
    if (c.secondForm) {
      EXPECT_EQ(0, answer[11]);  // no parent: no words below it
    } else {
      EXPECT_EQ("KZT x00C", a.deviceName);  // the type name: the device's
      EXPECT_EQ(26u + 2 * (a.nodeName.size() + a.deviceName.size()), answer.size());
    }
  }
  peer.Request({0x03, 0xC2, 0x03, 0x01, 0, 0, 0, 0});  // kind 0xC203
  EXPECT_FALSE(peer.Answer(&answer, 700));
  EXPECT_TRUE(ctl->WaitLogged("Unexpected package type <type>49667</type> in NameService server::HandleData"));
}

// Only the driver's four ports carry router packages: the same request
// from port 1744 is dropped, from port 1741 answered.
TEST(OnlineUdpE2E, DatagramFromOutsideThePortsIsDropped) {
  std::unique_ptr<Controller> ctl(StartController());
  ASSERT_TRUE(ctl->Ready()) << ctl->Output();
  Bytes answer;
  {
    Peer outside(0x7F000002, kUdpBasePort + 4);
    ASSERT_TRUE(outside.Bound());
    outside.Request(NsResolveAddressRequest(5));
    EXPECT_FALSE(outside.Answer(&answer, 1000));
  }
  Peer inside(0x7F000002, kUdpBasePort + 1);
  ASSERT_TRUE(inside.Bound());
  inside.Request(NsResolveAddressRequest(6));
  EXPECT_TRUE(inside.Answer(&answer, 3000));
}

// A fixed port index in the settings is the only one tried; one outside
// 0 to 3 is refused and any free one taken.
TEST(OnlineUdpE2E, PortIndexSettingsAndTheirErrors) {
  std::unique_ptr<Controller> first(StartController({{"CmpBlkDrvUdp", "itf.0.ipaddress", "127.0.0.1"},
                                                     {"CmpBlkDrvUdp", "itf.0.portindex", "7"}}));
  ASSERT_TRUE(first->Ready()) << first->Output();
  EXPECT_TRUE(first->Logged("Invalid port index <index>7</index> in configuration file"));
  EXPECT_TRUE(first->Logged("address to <address>(0000:0001)</address>"));  // index 0, the first free
  std::unique_ptr<Controller> second(StartController({{"CmpBlkDrvUdp", "itf.0.ipaddress", "127.0.0.1"},
                                                      {"CmpBlkDrvUdp", "itf.0.portindex", "0"}}));
  ASSERT_TRUE(second->Ready()) << second->Output();
  EXPECT_TRUE(second->Logged("No free receive-port found! Cannot listen on this network interface"));
  EXPECT_FALSE(second->Logged("<interface>ether 0</interface> registered"));
}

// A controller whose router serves the UDP network as its subnet is the
// parent of the others there: they take their address below it. A second
// parent on the same network is warned about by both parents, and the
// child, which has its parent, does not follow the newcomer.
TEST(OnlineUdpE2E, RoutersOnTheSubnetLearnTheirAddressFromTheParent) {
  auto parentSettings = [](int subnet) {
    std::vector<CardSetting> s = {{"CmpRouter", "0.MainNet", "none"},
                                  {"CmpRouter", "0.NumSubnets", std::to_string(subnet + 1)},
                                  {"CmpRouter", "0.Subnet." + std::to_string(subnet) + ".Interface", "ether 0"},
                                  {"CmpRouter", "0.Subnet." + std::to_string(subnet) + ".AddressUpdateInterval", "1"}};
    return s;
  };
  std::unique_ptr<Controller> parent(StartController(parentSettings(0)));  // port 1740, address (0000)
  ASSERT_TRUE(parent->Ready()) << parent->Output();
  std::unique_ptr<Controller> child(StartController());  // port 1741: network address 01 00 00 01
  ASSERT_TRUE(child->Ready()) << child->Output();
  // Subnet 0 ORed into the first of the four address bytes, below the
  // parent's one word.
  const std::string adopted = "Setting router <instance>0</instance> address to <address>(0000:0100:0001)</address>";
  EXPECT_TRUE(child->WaitLogged(adopted, 10000)) << child->Output();

  std::unique_ptr<Controller> rival(StartController(parentSettings(1)));  // subnet 1 would give 1100:0001
  ASSERT_TRUE(rival->Ready()) << rival->Output();
  const std::string warning =
      "Received an addressnotification from subnet <name>ether 0</name>. => Multiple parent nodes in this subnet!";
  EXPECT_TRUE(rival->WaitLogged(warning, 10000)) << rival->Output();
  EXPECT_TRUE(parent->WaitLogged(warning, 10000)) << parent->Output();
  EXPECT_FALSE(child->Logged("(0000:1100:0001)")) << child->Output();
}

// Two clients over UDP, each on its own loopback address: one vanishes
// without closing its channel, the other is served on.
TEST(OnlineUdpE2E, TwoClientsOneDrops) {
  std::unique_ptr<Controller> ctl(StartController());
  ASSERT_TRUE(ctl->Ready()) << ctl->Output();
  OnlineClient a, b;
  ASSERT_TRUE(a.ConnectUdp("127.0.0.1")) << a.Error();
  ASSERT_TRUE(b.ConnectUdp("127.0.0.1")) << b.Error();
  OpenResponse open;
  ASSERT_TRUE(a.OpenChannel(0x20000, &open)) << a.Error();
  ASSERT_EQ(0, open.result);
  ASSERT_TRUE(b.OpenChannel(0x20000, &open)) << b.Error();
  ASSERT_EQ(0, open.result);
  EXPECT_NE(a.ChannelId(), b.ChannelId());
  DeviceIdentity ident;
  ASSERT_TRUE(a.Identify(&ident)) << a.Error();
  a.Disconnect();
  for (int i = 0; i < 3; i++) {
    ASSERT_TRUE(b.Identify(&ident)) << b.Error();
    EXPECT_EQ(kNodeName, ident.nodeName);
  }
  EXPECT_TRUE(b.CloseChannel());
}

// The tool finds the controller by a scan and then opens a channel to it.
TEST(OnlineUdpE2E, ToolScansAndServesTheFirstController) {
  std::unique_ptr<Controller> ctl(StartController());
  ASSERT_TRUE(ctl->Ready()) << ctl->Output();
  std::string out;
  ASSERT_EQ(0, RunTool("--transport udp --scan-time 1500 scan identify", &out)) << out;
  EXPECT_NE(std::string::npos, out.find("node \"press-7\" at 127.0.0.1:1740, address 0000:0001")) << out;
  EXPECT_NE(std::string::npos, out.find("scan: 1 nodes")) << out;
  EXPECT_NE(std::string::npos, out.find("node \"press-7\"\n")) << out;  // the identity over the channel
  ASSERT_EQ(1, RunTool("--transport udp --port 1744 identify", &out)) << out;
  EXPECT_NE(std::string::npos, out.find("1740-1743")) << out;
  ASSERT_EQ(1, RunTool("--transport udp --port 1741 --timeout 1000 identify", &out)) << out;  // nobody there
}
