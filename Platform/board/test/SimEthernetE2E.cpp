// Two talo4 on one Ethernet segment, each on its own copy of the default
// card with its own segment port and address: the first pings the second
// from its shell, the link cut on the second silences it until set back,
// a capture on the first reads as ARP and ICMP, and both shells stay on
// their own listen ports.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "Talo4Process.h"

namespace {

long ShellValue(const std::string& s) {
  const size_t n = s.find("value = ");
  return n == std::string::npos ? -999 : std::strtol(s.c_str() + n + 8, nullptr, 10);
}

std::string Ini(const char* mac, int own, int peer, const char* capture) {
  std::string s = "[fei0]\nMac = " + std::string(mac) + "\nSegment = " + std::to_string(own) +
                  "\nPeers = " + std::to_string(peer) + "\n";
  if (capture) s += "Capture = " + std::string(capture) + "\n";
  return s;
}

// The online port a talo4 says it opened ("online port <address>:<port>
// open"), and whether a client's connection to it is taken.
bool OnlinePortServes(Talo4Process& t) {
  size_t at = 0;
  if (!t.waitForOutputPast("online port 127.0.0.1:", &at, 20000)) return false;
  const int port = std::atoi(t.output().c_str() + at);
  if (port <= 0) return false;
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  const bool ok = fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  if (fd >= 0) ::close(fd);
  return ok;
}

std::string Command(const std::string& cmd) {
  std::string out;
  if (FILE* p = ::popen(cmd.c_str(), "r")) {
    char buf[512];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    ::pclose(p);
  }
  return out;
}

TEST(Talo4EthernetSegment, TwoControllersPingEachOtherOverTheSegment) {
  const int portA = FreeUdpPort();
  int portB = FreeUdpPort();
  while (portB == portA) portB = FreeUdpPort();
  // Each serves the online client on a listen port of its own.
  const std::string onlineA = std::to_string(FreeTcpPort());
  std::string onlineB = std::to_string(FreeTcpPort());
  while (onlineB == onlineA) onlineB = std::to_string(FreeTcpPort());
  Talo4Process a({}, {{"CmpOrim", "IpAddress", "192.168.10.1"}, {"CmpOrim", "SubnetMask", "255.255.255.0"},
                  {"CmpOrim", "GatewayAddress", "192.168.10.254"}, {"CmpMXBlkDrvTcp", "ListenPort", onlineA}},
                 {{"SIM/ETHERNET.INI", Ini("02:54:34:00:01:01", portA, portB, "SIM/SEGMENT.PCAP")}});
  ASSERT_TRUE(a.started()) << a.output();
  Talo4Process b({}, {{"CmpOrim", "IpAddress", "192.168.10.2"}, {"CmpOrim", "SubnetMask", "255.255.255.0"},
                  {"CmpOrim", "GatewayAddress", "192.168.10.254"}, {"CmpMXBlkDrvTcp", "ListenPort", onlineB}},
                 {{"SIM/ETHERNET.INI", Ini("02:54:34:00:01:02", portB, portA, nullptr)}});
  ASSERT_TRUE(b.started()) << b.output();
  ASSERT_TRUE(a.waitBootEnd()) << a.bootSeen();
  ASSERT_TRUE(b.waitBootEnd()) << b.bootSeen();
  EXPECT_EQ(a.output().find("ETHERNET.INI"), std::string::npos) << a.output();

  EXPECT_EQ(0, ShellValue(a.shell("ping \"192.168.10.2\", 1"))) << a.output();
  b.shell("g_ulSimEthernetLinkDown = 1");
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(-1, ShellValue(a.shell("ping \"-silent 192.168.10.2\", 1")));
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_GE(ms, 990);
  b.shell("g_ulSimEthernetLinkDown = 0");
  EXPECT_EQ(0, ShellValue(a.shell("ping \"192.168.10.2\", 1")));

  // Each shell answers on its own listen port; the show names the ports.
  const size_t at = b.output().size();
  EXPECT_EQ(0, ShellValue(b.shell("SimEthernetShow")));
  EXPECT_TRUE(b.waitForOutput("segment port " + std::to_string(portB), 5000, at)) << b.output();
  EXPECT_NE(a.shellPort(), b.shellPort());
  // Both still serve the online client on their own listen ports.
  EXPECT_TRUE(OnlinePortServes(a)) << a.output();
  EXPECT_TRUE(OnlinePortServes(b)) << b.output();
  // The synchronisation words are there before a synchronisation object
  // is: they answer without touching the segment.
  EXPECT_EQ(-1, ShellValue(a.shell("TestAddList \"192.168.10.2\"")));
  EXPECT_EQ(-1, ShellValue(a.shell("GetMulti")));
  EXPECT_EQ(0, ShellValue(a.shell("SyncShow")));
  // µs into the running Sercos III cycle.
  const long lOffset = ShellValue(a.shell("GetRelOffset"));
  EXPECT_GE(lOffset, 0);
  EXPECT_LT(lOffset, 8000);
  // The layer-2 words are the shell's too.
  EXPECT_EQ(0, ShellValue(b.shell("l2config \"vlandev fei0 attach\"")));
  const size_t shown = b.output().size();
  EXPECT_EQ(0, ShellValue(b.shell("muxShow")));
  EXPECT_TRUE(b.waitForOutput("VLAN attached", 5000, shown)) << b.output();

  a.shell("exit");
  b.shell("exit");
  EXPECT_EQ(a.waitExit(20000), 0);
  EXPECT_EQ(b.waitExit(20000), 0);

  const std::string pcap = a.cardDir() + "/SIM/SEGMENT.PCAP";
  struct stat st;
  ASSERT_EQ(::stat(pcap.c_str(), &st), 0);
  if (::access("/usr/bin/tshark", X_OK) != 0) { GTEST_SKIP() << "no tshark to read the capture"; }
  const std::string protocols = Command("tshark -r '" + pcap + "' -T fields -e frame.protocols 2>/dev/null");
  EXPECT_NE(protocols.find("eth:ethertype:arp"), std::string::npos) << protocols;
  EXPECT_NE(protocols.find("eth:ethertype:ip:icmp"), std::string::npos) << protocols;
  const std::string malformed = Command("tshark -r '" + pcap + "' -Y '_ws.malformed || _ws.expert.severity >= error' 2>/dev/null");
  EXPECT_EQ(malformed, "") << malformed;
}

}  // namespace
