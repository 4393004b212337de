// talo4 with fei0 on a segment and a captured bus: bound and set from the
// shell, the forwarder sends a limited broadcast of a member of the
// segment out on the bus, and no datagram to another host.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Sercos3CaptureCheck.h"
#include "SegmentMember.h"
#include "Talo4Process.h"

namespace {

constexpr uint8_t kMemberMac[6] = {0x02, 0x54, 0x34, 0x00, 0x0B, 0x02};
// The same address stands as text in the ETHERNET.INI built below; the two have to change
// together, or the unicast frame no longer goes to fei0.
constexpr uint8_t kFeiMac[6] = {0x02, 0x54, 0x34, 0x00, 0x0B, 0x01};
constexpr uint8_t kBroadcastMac[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

std::string CapturedBus() {
  std::ifstream in(std::string(TALO4_CARD_TEMPLATE) + "/SIM/SERCOS3.INI");
  std::stringstream s;
  s << in.rdbuf();
  std::string ini = s.str();
  // The key goes right behind the six characters of the section line and so belongs to that
  // section. Without the section the text stays as it is, and no capture is asked for.
  const size_t at = ini.find("[Bus]\n");
  if (at != std::string::npos) ini.insert(at + 6, "Capture=BUS.PCAP\n");
  return ini;
}

// A UDP datagram of the member to dst (host order) and port.
std::vector<uint8_t> Datagram(const uint8_t* dstMac, uint32_t dst, uint16_t port) {
  // Ethernet header: destination, source, then type 0x0800 for IPv4.
  std::vector<uint8_t> f(dstMac, dstMac + 6);
  f.insert(f.end(), kMemberMac, kMemberMac + 6);
  f.insert(f.end(), {0x08, 0x00});
  // Twenty bytes of header once dst is appended. The total length 48 is 20 for IP, 8 for UDP and
  // 20 of data, and the checksum bytes stay 0 while the sum is taken.
  std::vector<uint8_t> ip = {0x45, 0, 0, 48, 0, 1, 0, 0, 64, 17, 0, 0, 192, 168, 10, 2};
  for (int s = 24; s >= 0; s -= 8) ip.push_back(static_cast<uint8_t>(dst >> s));
  uint32_t sum = 0;
  for (size_t i = 0; i < ip.size(); i += 2) sum += static_cast<uint32_t>(ip[i] << 8 | ip[i + 1]);
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  ip[10] = static_cast<uint8_t>(~sum >> 8), ip[11] = static_cast<uint8_t>(~sum);
  f.insert(f.end(), ip.begin(), ip.end());
  // Source port 40000 and length 28 for header and data; a UDP checksum of 0 means none over IPv4.
  const std::vector<uint8_t> udp = {0x9C, 0x40, static_cast<uint8_t>(port >> 8), static_cast<uint8_t>(port), 0, 28, 0, 0};
  f.insert(f.end(), udp.begin(), udp.end());
  f.insert(f.end(), 20, 0x5A);
  return f;
}

TEST(NetForwarderE2E, ALimitedBroadcastOfTheSegmentIsSentOnTheBusAndAUnicastIsNot) {
  Member member;
  // Each side is told the other's port: the settings name own as fei0's segment and the member as
  // its peer, and the member sends to own.
  const int own = FreeUdpPort();
  const std::string ethernet = "[fei0]\nMac = 02:54:34:00:0b:01\nSegment = " + std::to_string(own) +
                               "\nPeers = " + std::to_string(member.port()) + "\n";
  Talo4Process t({}, {{"CmpOrim", "IpAddress", "192.168.10.1"}, {"CmpOrim", "SubnetMask", "255.255.255.0"}},
                 {{"SIM/ETHERNET.INI", ethernet}, {"SIM/SERCOS3.INI", CapturedBus()}});
  ASSERT_TRUE(t.started()) << t.output();
  ASSERT_TRUE(t.waitBootEnd()) << t.bootSeen();
  EXPECT_EQ(t.shell("NetForwarderBindProto"), "value = 0 = 0x0\n") << t.output();
  t.shell("NetForwarderSetForwardBroadcasts 1");
  t.shell("NetForwarderDebugLowOn");

  // Searching from the present end of the output keeps an earlier line from matching.
  size_t from = t.output().size();
  member.sendTo(static_cast<uint16_t>(own), Datagram(kBroadcastMac, 0xFFFFFFFF, 40001));
  EXPECT_TRUE(t.waitForOutput(" --> FORWARDED to serc0;", 10000, from)) << t.output().substr(from);
  // The unicast first, then a broadcast behind it: once that one is
  // forwarded, the unicast has been decided.
  from = t.output().size();
  member.sendTo(static_cast<uint16_t>(own), Datagram(kFeiMac, 0xC0A80A63, 40002));
  member.sendTo(static_cast<uint16_t>(own), Datagram(kBroadcastMac, 0xFFFFFFFF, 40003));
  EXPECT_TRUE(t.waitForOutput(" --> FORWARDED to serc0;", 10000, from)) << t.output().substr(from);
  t.shell("NetForwarderDebugOff");

  from = t.output().size();
  EXPECT_EQ(t.shell("NetForwarderShow"), "value = 0 = 0x0\n");
  EXPECT_TRUE(t.waitForOutput("bForwardingBroadcasts=true", 5000, from)) << t.output().substr(from);
  EXPECT_TRUE(t.waitForOutput("forward-to: serc0", 5000, from)) << t.output().substr(from);
  EXPECT_EQ(t.shell("NetForwarderUnbindProto"), "value = 0 = 0x0\n");
  // The setting was switched on above and not switched off by the test, so false here comes from
  // unbinding.
  from = t.output().size();
  t.shell("NetForwarderShow");
  EXPECT_TRUE(t.waitForOutput("bForwardingBroadcasts=false", 5000, from)) << t.output().substr(from);
  t.shell("exit");
  EXPECT_EQ(t.waitExit(20000), 0);

  // Skipping leaves the test here; the checks on the console output above have been made by then.
  if (!sercos3test::HaveTshark()) { GTEST_SKIP() << "tshark is missing: the capture is not dissected"; }
  const std::string cap = t.cardDir() + "/BUS.PCAP";
  auto count = [&](const std::string& filter) {
    // Counts one line per matching packet. Error output is dropped, so a failing tshark counts 0,
    // which the two checks for more than 0 would show.
    const std::string out = sercos3test::RunCommand("tshark -r '" + cap + "' -Y '" + filter + "' 2>/dev/null | wc -l");
    return std::stol(out.empty() ? "0" : out);
  };
  EXPECT_GT(count("ip.dst == 255.255.255.255 && udp.dstport == 40001"), 0);
  EXPECT_GT(count("ip.dst == 255.255.255.255 && udp.dstport == 40003"), 0);
  // The destination port tells the three datagrams apart; 40002 is the unicast.
  EXPECT_EQ(count("udp.dstport == 40002"), 0);
  EXPECT_EQ(count("_ws.malformed"), 0);
}

}  // namespace
