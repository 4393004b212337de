// The clock master in a booted talo4: the ring example's boot project
// (the motion cycle runs) with a SYN_M connector, enabled, group 3, on a
// card whose fei0 shares a segment with a controller the test scripts.
// Without a data publisher the configuration stops at once: "No DataOut"
// in the message log and state 6; the scripted controller's requests are
// answered from talo4's Ethernet address, and the shell shows the object.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "RingBootProject.h"
#include "SegmentMember.h"

namespace {

constexpr uint8_t kTalo4Mac[6] = {0x02, 0x54, 0x34, 0x00, 0x06, 0x01};
constexpr uint8_t kPeerMac[6] = {0x02, 0x54, 0x34, 0x00, 0x06, 0x02};

void Put16(std::vector<uint8_t>& f, uint16_t w) {
  f.push_back(static_cast<uint8_t>(w));
  f.push_back(static_cast<uint8_t>(w >> 8));
}
uint16_t Get16(const std::vector<uint8_t>& f, size_t i) { return static_cast<uint16_t>(f[i] | f[i + 1] << 8); }

// A REQUEST telegram as another controller sends it: tagged frame of type
// 0x9000, header words (version, counter, length, code, length) and the
// requested code.
std::vector<uint8_t> Request(uint16_t uwWanted) {
  std::vector<uint8_t> f(kTalo4Mac, kTalo4Mac + 6);
  f.insert(f.end(), kPeerMac, kPeerMac + 6);
  f.insert(f.end(), {0x81, 0x00, 0xE0, 0x00, 0x90, 0x00});
  for (uint16_t w : {uint16_t(0x0101), uint16_t(1), uint16_t(2), uint16_t(5), uint16_t(2)}) Put16(f, w);
  Put16(f, uwWanted);
  while (f.size() < 60) f.push_back(0);
  return f;
}

// The first synchronisation telegram of the code from talo4 to the peer;
// empty when none came in time.
std::vector<uint8_t> Answer(Member& m, uint16_t uwCode, int ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < until) {
    std::vector<uint8_t> f = m.next(50);
    if (f.size() < 30 || f[12] != 0x81 || f[13] != 0x00 || f[16] != 0x90 || f[17] != 0x00) continue;
    if (std::memcmp(f.data(), kPeerMac, 6) == 0 && Get16(f, 24) == uwCode) return f;
  }
  return {};
}

TEST(SyncMasterE2E, MasterWithoutPublisherStopsAndAnswersItsPeers) {
  Member peer;
  const int own = FreeUdpPort();
  const std::string ini = "[fei0]\nMac = 02:54:34:00:06:01\nSegment = " + std::to_string(own) +
                          "\nPeers = " + std::to_string(peer.port()) + "\n";
  RingExtras x{"connector SyncM 0x806D parent=ControllerBus\n"
               "parameter SyncM 0x10000003 28 96 var=sync_address\n"
               "parameter SyncM 4 11 16 value=3\n"
               "parameter SyncM 1 0 8 value=1\n"
               "connector SyncMOwn 0xC06D parent=SyncM\n",
               {"SyncM"},
               "uint32_t sync_address[3] = {0x806D, 0, 0};\n"};
  std::string name, err;
  const std::vector<CardFile> files = RingCardFiles(x, {{"SIM/ETHERNET.INI", ini}}, &name, &err);
  ASSERT_FALSE(files.empty()) << err;
  Talo4Process t({}, {{"CmpApp", "Application.1", name}}, files);
  ASSERT_TRUE(t.started()) << t.output();
  ASSERT_TRUE(t.waitBootEnd()) << t.bootSeen();

  size_t at = 0;
  EXPECT_EQ("Par Content: 6\n", AskUntil(t, "ShowPar 0x6D010002", {"Par Content: 6\n"}, std::chrono::seconds(30), &at))
      << t.output();
  const std::string log = SavedLogUntil(t, "SYNM", "No DataOut", std::chrono::seconds(20));
  EXPECT_NE(log.find("No DataOut"), std::string::npos) << log;
  // Reported by the object, as "Zelnor synchronization not possible".
  EXPECT_NE(log.find(";SyncM;8335;No DataOut;"), std::string::npos) << log;

  // Requests of protocol version and state, answered in the real-time step.
  peer.sendTo(static_cast<uint16_t>(own), Request(12));
  const std::vector<uint8_t> ver = Answer(peer, 12, 5000);
  ASSERT_FALSE(ver.empty());
  EXPECT_EQ(std::memcmp(&ver[6], kTalo4Mac, 6), 0);
  EXPECT_EQ(Get16(ver, 28), 0x0101);
  peer.sendTo(static_cast<uint16_t>(own), Request(13));
  const std::vector<uint8_t> crt = Answer(peer, 13, 5000);
  ASSERT_GE(crt.size(), 32u);
  EXPECT_EQ(Get16(crt, 28), 6);

  const struct {
    const char* pcCmd;
    const char* pcWant;
  } shows[] = {{"SyncShow", "CL_Sync::Show"},
               {"GetStatus", "uwRT="},
               {"ShowMClock", "uwEndATTime="},
               {"ShowMClock", "m_uwDeltaTimeStamp="}};
  for (const auto& s : shows) EXPECT_TRUE(AskUntil(t, s.pcCmd, s.pcWant, std::chrono::seconds(10))) << s.pcCmd;
  t.shell("exit");
  EXPECT_EQ(t.waitExit(20000), 0);
}

}  // namespace
