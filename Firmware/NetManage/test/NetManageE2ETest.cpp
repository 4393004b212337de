// The network management server in a booted talo4, asked by the
// management tool (talo4-netmanage) with the card's key on loopback, as a
// PC tool on the network would: the ring example's boot project with a
// NETBIOS object named CTRL1, the server's request and publish ports free
// ones of the card's settings. The tool finds the controller, makes it
// signal, and sets its address; the address holds across a restart, and
// with remote changes not allowed on the card the same request changes
// nothing.
#include <gtest/gtest.h>

#include <cstdio>
#include <future>
#include <string>
#include <vector>

#include "RingBootProject.h"

namespace {

struct Tool {
  int status;
  std::string out;
};

// The tool against the controller on the card's ports.
Tool RunTool(const std::string& sCard, int lPort, int lPublishPort, const std::string& sArgs) {
  const std::string cmd = std::string(TALO4_NETMANAGE_BIN) + " --card " + sCard + " --to 127.0.0.1 --port " +
                          std::to_string(lPort) + " --publish-port " + std::to_string(lPublishPort) + " " + sArgs +
                          " 2>&1";
  Tool t{-1, {}};
  FILE* f = ::popen(cmd.c_str(), "r");
  if (f == nullptr) return t;
  char ac[512];
  while (std::fgets(ac, sizeof ac, f) != nullptr) t.out += ac;
  const int st = ::pclose(f);
  t.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return t;
}

// The cell's value in the tool's n-th announcement (from 1); "?" when
// there is none.
std::string Cell(const std::string& sOut, int n, int lCell) {
  const size_t at = sOut.find("announcement " + std::to_string(n) + " from");
  if (at == std::string::npos) return "?";
  char acKey[16];
  std::snprintf(acKey, sizeof acKey, "\n  %2d ", lCell);
  const size_t c = sOut.find(acKey, at);
  const size_t next = sOut.find("announcement " + std::to_string(n + 1) + " from", at);
  if (c == std::string::npos || (next != std::string::npos && c > next)) return "?";
  const size_t eq = sOut.find('=', c);
  return sOut.substr(eq + 1, sOut.find('\n', eq) - eq - 1);
}

class NetManageE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    const RingExtras x{"connector Netbios 0x805A parent=Controller\n"
                       "parameter Netbios 0x10000003 28 96 var=nb_address\n"
                       "parameter Netbios 2 16 128 var=nb_name\n",
                       {"Netbios"},
                       "uint32_t nb_address[3] = {0x805A, 0, 0};\n"
                       "char nb_name[16] = \"CTRL1\";\n"};
    std::string name, err;
    const std::vector<CardFile> files = RingCardFiles(x, {}, &name, &err);
    ASSERT_FALSE(files.empty()) << err;
    for (const CardFile& f : files) std::ofstream(m_card.cardDir() + "/" + f.path, std::ios::binary) << f.content;
    m_lPort = FreeUdpPort();
    do m_lPublishPort = FreeUdpPort();
    while (m_lPublishPort == m_lPort);
    for (const CardSetting& s : std::vector<CardSetting>{
             {"CmpApp", "Application.1", name},
             {"CmpOrim", "NetManagePort", std::to_string(m_lPort)},
             {"CmpOrim", "NetManagePublishPort", std::to_string(m_lPublishPort)},
             {"CmpOrim", "NetbiosPort", std::to_string(FreeUdpPort())},
             {"CmpMXBlkDrvTcp", "ListenPort", std::to_string(FreeTcpPort())}})
      ASSERT_TRUE(SetIniValue(Cfg(), s.section, s.key, s.value));
  }
  std::string Cfg() const { return m_card.cardDir() + "/QSYSTEM/talo4.cfg"; }
  // talo4 on the test's card, booted, remote changes allowed or not.
  std::unique_ptr<Talo4Process> Start(bool bEditAllowed) {
    EXPECT_TRUE(SetIniValue(Cfg(), "CmpOrim", "NetManageEditAllowed", bEditAllowed ? "1" : "0"));
    auto p = std::make_unique<Talo4Process>(
        std::vector<std::string>{"--card", m_card.cardDir(), "--nvram", m_card.workDir() + "/nvram.bin"});
    EXPECT_TRUE(p->started()) << p->output();
    EXPECT_TRUE(p->waitBootEnd()) << p->bootSeen();
    return p;
  }
  Tool Ask(const std::string& sArgs) { return RunTool(m_card.cardDir(), m_lPort, m_lPublishPort, sArgs); }
  // The controller's announcement once it answers a find (its server runs
  // from the controller object's last step).
  Tool Find() {
    Tool t{};
    for (int i = 0; i < 10; ++i)
      if ((t = Ask("--count 1 --wait 3000 find")).status == 0) break;
    return t;
  }

  TempCard m_card;
  int m_lPort = 0, m_lPublishPort = 0;
};

TEST_F(NetManageE2E, TheToolFindsTheControllerMakesItSignalAndSetsItsAddressWhichHoldsAcrossARestart) {
  std::unique_ptr<Talo4Process> t = Start(true);
  ASSERT_TRUE(t->started());
  const Tool found = Find();
  ASSERT_EQ(found.status, 0) << found.out << t->output();
  // A limited broadcast that never leaves the network.
  EXPECT_NE(found.out.find("announcement 1 from 127.0.0.1:"), std::string::npos) << found.out;
  EXPECT_NE(found.out.find(" ttl 1 after "), std::string::npos) << found.out;
  EXPECT_EQ(Cell(found.out, 1, 8), "CTRL1") << found.out;
  EXPECT_EQ(Cell(found.out, 1, 19), "2") << found.out;
  EXPECT_EQ(Cell(found.out, 1, 5), "127.0.0.1") << found.out;
  const std::string mac = Cell(found.out, 1, 1);
  ASSERT_EQ(mac.size(), 17u) << found.out;
  // One request, one announcement; the shell announces too.
  const Tool once = Ask("--wait 2000 find");
  EXPECT_NE(once.out.find("\n1 announcement(s)\n"), std::string::npos) << once.out;
  auto heard = std::async(std::launch::async, [&] { return Ask("--count 1 --wait 10000 listen"); });
  for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
       heard.wait_for(std::chrono::milliseconds(500)) != std::future_status::ready &&
       std::chrono::steady_clock::now() < until;)
    t->shell("NetManageServerPublish");
  EXPECT_EQ(heard.get().status, 0);
  const Tool info = Ask("--count 1 --wait 5000 info " + mac + " line1 line2 line3 line4 line5 line6");
  EXPECT_EQ(Cell(info.out, 1, 20), "line1") << info.out;
  EXPECT_EQ(Cell(info.out, 1, 25), "line6") << info.out;

  // The signal is announced at once and again, with mode 0, when the
  // blinking ends by itself. The LED task takes it up at its next pass, up
  // to 3 s later: the signal lasts long enough to be seen blinking.
  auto signal = std::async(std::launch::async, [&] { return Ask("--count 2 --wait 30000 signal " + mac + " 1 8000"); });
  EXPECT_TRUE(AskUntil(*t, "SimLedShow", "flash 30/300 ms", std::chrono::seconds(12))) << t->output();
  const Tool signalled = signal.get();
  EXPECT_EQ(signalled.status, 0) << signalled.out;
  EXPECT_EQ(Cell(signalled.out, 1, 2), "1") << signalled.out;
  EXPECT_EQ(Cell(signalled.out, 2, 2), "0") << signalled.out;
  // Addressed to another controller: no answer.
  std::string other = mac;
  other.back() = other.back() == '7' ? '8' : '7';
  EXPECT_EQ(Ask("--count 1 --wait 1500 signal " + other + " 0 0").status, 1);

  // An Ethernet network over the bus's IP channel (172.20.0.0/22) switches
  // the channel off, with the diagnosis; the next settings clear of it
  // raise none.
  const Tool over = Ask("--count 1 --wait 5000 set all 172.20.1.5 255.255.0.0 172.20.1.1");
  ASSERT_EQ(over.status, 0) << over.out;
  EXPECT_EQ(Cell(over.out, 1, 5), "172.20.1.5") << over.out;
  EXPECT_TRUE(t->waitForOutput("ip com.deact.", 20000)) << t->output();

  const Tool set = Ask("--count 1 --wait 5000 set all 192.168.0.10 255.255.255.0 192.168.0.1");
  ASSERT_EQ(set.status, 0) << set.out;
  EXPECT_EQ(Cell(set.out, 1, 5), "192.168.0.10") << set.out;
  EXPECT_EQ(Cell(set.out, 1, 6), "255.255.255.0") << set.out;
  EXPECT_EQ(Cell(set.out, 1, 7), "192.168.0.1") << set.out;
  size_t at = t->output().size();
  t->shell("FS_GetGateway");
  EXPECT_TRUE(t->waitForOutputPast("Gateway: 192.168.0.1\n", &at, 10000)) << t->output();
  // Each change is logged with the host that asked.
  EXPECT_NE(t->output().find("NetManage: address set to 192.168.0.10 by 127.0.0.1:"), std::string::npos);
  EXPECT_EQ(t->output().find("ip com.deact."), t->output().rfind("ip com.deact.")) << t->output();
  t->closeConsole();
  EXPECT_EQ(t->waitExit(20000), 0) << t->output();
  t.reset();

  // Stored: the restart brings them back. With remote changes not allowed
  // the same kind of request changes nothing and is still announced.
  t = Start(false);
  ASSERT_TRUE(t->started());
  const Tool again = Find();
  ASSERT_EQ(again.status, 0) << again.out << t->output();
  EXPECT_EQ(Cell(again.out, 1, 5), "192.168.0.10") << again.out;
  EXPECT_EQ(Cell(again.out, 1, 6), "255.255.255.0") << again.out;
  EXPECT_EQ(Cell(again.out, 1, 7), "192.168.0.1") << again.out;
  const Tool refused = Ask("--count 1 --wait 5000 set all 10.9.8.7 255.0.0.0 10.9.8.1");
  ASSERT_EQ(refused.status, 0) << refused.out;
  EXPECT_EQ(Cell(refused.out, 1, 5), "192.168.0.10") << refused.out;
  EXPECT_EQ(Cell(refused.out, 1, 7), "192.168.0.1") << refused.out;
  EXPECT_EQ(t->output().find("NetManage: address set to 10.9.8.7"), std::string::npos);
  t->closeConsole();
  EXPECT_EQ(t->waitExit(20000), 0) << t->output();
}

}  // namespace
