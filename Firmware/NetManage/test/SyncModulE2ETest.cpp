// The clock master's remote-controller modules in a booted talo4: the
// ring example's boot project with a SYN_M connector, its data publisher
// SYN_DOUT and two 0x806F connectors, both enabled, one for a controller
// the test scripts on fei0's segment (it answers ARP and ping for
// 192.168.10.2) and one for an address nobody has (192.168.10.9). The
// modules take their parameters from the configuration, each with its
// own name and the type's parameter names; the master's configuration
// run takes their addresses into use, and the shell reaches them.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "RingBootProject.h"
#include "SegmentMember.h"

namespace {

constexpr uint8_t kPeerMac[6] = {0x02, 0x54, 0x34, 0x00, 0x08, 0x02};
constexpr uint32_t kPeerIp = 0xC0A80A02;  // 192.168.10.2

// A module connector without a connector of its own below it: enabled,
// its address text, slave cycle time 10.
std::string Module(const std::string& n) {
  return "connector " + n + " 0x806F parent=ControllerBus\n" + "parameter " + n + " 0x10000003 28 96 var=" + n +
         "_address\n" + "parameter " + n + " 1 0 8 value=1\n" + "parameter " + n + " 3 16 128 var=" + n + "_ip\n" +
         "parameter " + n + " 4 12 32 value=10\n";
}

size_t Count(const std::string& s, const std::string& what) {
  size_t n = 0;
  for (size_t i = s.find(what); i != std::string::npos; i = s.find(what, i + 1)) ++n;
  return n;
}

TEST(SyncModulE2E, TwoModulesFromTheConfigurationAnswerTheShell) {
  Member peer;
  const int own = FreeUdpPort();
  const std::string ini = "[fei0]\nMac = 02:54:34:00:08:01\nSegment = " + std::to_string(own) +
                          "\nPeers = " + std::to_string(peer.port()) + "\n";
  RingExtras x{"connector SyncM 0x806D parent=ControllerBus\n"
               "parameter SyncM 0x10000003 28 96 var=sync_address\n"
               "parameter SyncM 4 11 16 value=3\n"
               "parameter SyncM 1 0 8 value=1\n"
               "connector SyncMOwn 0xC06D parent=SyncM\n"
               "connector SyncOut 0x8070 parent=SyncM\n"
               "parameter SyncOut 0x10000003 28 96 var=out_address\n" +
                   Module("ModB") + Module("ModC"),
               {"SyncM", "SyncOut", "ModB", "ModC"},
               "uint32_t sync_address[3] = {0x806D, 0, 0};\n"
               "uint32_t out_address[3] = {0x8070, 0, 0};\n"
               "uint32_t ModB_address[3] = {0x806F, 0, 0};\n"
               "uint32_t ModC_address[3] = {0x806F, 1, 0};\n"
               "char ModB_ip[16] = \"192.168.10.2\";\n"
               "char ModC_ip[16] = \"192.168.10.9\";\n"};
  std::string name, err;
  const std::vector<CardFile> files = RingCardFiles(x, {{"SIM/ETHERNET.INI", ini}}, &name, &err);
  ASSERT_FALSE(files.empty()) << err;
  Talo4Process t({},
                 {{"CmpApp", "Application.1", name},
                  {"CmpOrim", "IpAddress", "192.168.10.1"},
                  {"CmpOrim", "SubnetMask", "255.255.255.0"},
                  {"CmpOrim", "GatewayAddress", "192.168.10.254"}},
                 files);
  ASSERT_TRUE(t.started()) << t.output();
  ASSERT_TRUE(t.waitBootEnd()) << t.bootSeen();
  peer.serve(kPeerIp, kPeerMac, static_cast<uint16_t>(own));

  size_t at = 0;
  ASSERT_EQ("Anzahl Module: 2", AskUntil(t, "ShowSyncModul", {"Anzahl Module: 2"}, std::chrono::seconds(20), &at))
      << t.output();
  const std::string show = t.output();
  EXPECT_NE(show.find("Modul 1: CL_SyncModul::Show"), std::string::npos) << show;
  EXPECT_NE(show.find("Modul 2: CL_SyncModul::Show"), std::string::npos) << show;
  EXPECT_NE(show.find("m_psz_UserIPAddress: 192.168.10.2\n"), std::string::npos) << show;
  EXPECT_NE(show.find("m_psz_UserIPAddress: 192.168.10.9\n"), std::string::npos) << show;
  EXPECT_NE(show.find("m_lUserSlaveCycleTime: 10\n"), std::string::npos) << show;
  // The second module names its parameters through the first one's table.
  EXPECT_EQ(show.find("Not save ParName"), std::string::npos) << show;
  EXPECT_TRUE(AskUntil(t, "ShowPar 0x6F020001", "Name: Enable\n", std::chrono::seconds(10)));
  EXPECT_TRUE(AskUntil(t, "ShowPar 0x6F02001C", "Par content SYN_MOD2\n", std::chrono::seconds(10)));

  // The master's configuration pings its modules: one of them is absent.
  EXPECT_EQ(t.shell("PingSyncModule 0"), "value = -1 = 0xffffffff\n");
  EXPECT_EQ(t.shell("PingSyncModule 0x020AA8C0"), "value = 0 = 0x0\n");

  // Three lines for each enabled module.
  at = t.output().size();
  t.shell("DiagTimers");
  ASSERT_TRUE(WaitFor(t, "GetReceivedTimer1:", &at, std::chrono::seconds(5)));
  ASSERT_TRUE(WaitFor(t, "GetReceivedTimer1:", &at, std::chrono::seconds(5)));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const std::string timers = t.output().substr(show.size());
  EXPECT_EQ(Count(timers, "GetTimerUpdateDiag:  "), 2u) << timers;
  EXPECT_EQ(Count(timers, "GetModuleUpdateDiag: "), 2u) << timers;
  EXPECT_EQ(Count(timers, "GetReceivedTimer1:      "), 2u) << timers;
  t.shell("exit");
  EXPECT_EQ(t.waitExit(20000), 0);
}

}  // namespace
