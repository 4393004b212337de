// The Sercos III application task in talo4: on the default card the bus
// runs up by itself, and a boot project that configures the card's two
// drives brings the ring to phase 4.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "AppBuilder.h"
#include "OnlineController.h"
#include "Sercos3CaptureCheck.h"
#include "Sercos3RingCard.h"
#include "Talo4Process.h"

namespace fs = std::filesystem;

namespace {

// Bounds for what a busy host may slow down a lot (a boot, a run-up, a
// download): only a run that hangs reaches them.
constexpr int kSlowMs = 120000;
constexpr int kWaitMs = 30000;

std::string Text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Saves the message log until it holds every text, at most ms long; the
// last saved log.
std::string WaitForMessages(Talo4Process& t, const std::string& sCard, const std::vector<std::string>& texts,
                            int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  std::string s;
  for (;;) {
    if (t.shell("MsgLogSave \"S3APP\", 0") == "value = 0 = 0x0\n") {
      s = Text(sCard + "/S3APP.MEL");
      bool bAll = true;
      for (const std::string& x : texts) bAll = bAll && s.find(x) != std::string::npos;
      if (bAll) return s;
    }
    if (std::chrono::steady_clock::now() > end) return s;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

bool WaitReady(Talo4Process& t, int lPort) {
  return t.waitForOutput("Server successfully created on port " + std::to_string(lPort), kSlowMs);
}

}  // namespace

// Nothing configured: the bus runs up virtually, the boot's wait for the
// first run-up ends (the programming system's server answers), and exit
// ends talo4 cleanly with the task running.
TEST(Sercos3AppE2E, TheDefaultCardRunsUpByItself) {
  const int lPort = FreeTcpPort();
  Talo4Process t({}, {{"CmpMXBlkDrvTcp", "ListenPort", std::to_string(lPort)}});
  ASSERT_TRUE(t.started()) << t.output();
  const std::string s = WaitForMessages(t, t.cardDir(), {"CP0", "CP1/scan=2"}, kSlowMs);
  EXPECT_NE(s.find("CP0"), std::string::npos) << s;
  EXPECT_NE(s.find("CP1/scan=2"), std::string::npos) << s;
  ASSERT_TRUE(WaitReady(t, lPort)) << t.output();
  ASSERT_TRUE(t.waitBootEnd()) << t.bootSeen();
  std::string out;
  EXPECT_EQ(0, RunTool("--port " + std::to_string(lPort) + " identify", &out)) << out;
  EXPECT_NE(out.find("identity:"), std::string::npos) << out;
  const size_t from = t.output().size();
  t.shell("ShowSercos3App");
  EXPECT_TRUE(t.waitForOutput("m_bFirstStartupInProgress = 0\n", kWaitMs, from)) << t.output();
  t.shell("exit");
  EXPECT_EQ(t.waitExit(20000), 0);
}

// talo4 started on a card with the ring example and a ring of n drives.
std::unique_ptr<Talo4Process> StartRing(int n, TempCard& card) {
  sercos3test::PrepareRingCard(n, card.workDir(), card.cardDir());
  return std::make_unique<Talo4Process>(
      std::vector<std::string>{"--card", card.cardDir(), "--nvram", card.workDir() + "/nvram.bin"});
}

// The run-up of a ring of n drives in the message log, then the
// application's state 4.
void ExpectRunUp(Talo4Process& t, const std::string& sCard, int n) {
  const std::vector<std::string> vSteps = {"CP0", "CP1/scan=" + std::to_string(n), "CP2/use=" + std::to_string(n),
                                           "CP3/1 ms", "CP4"};
  const std::string s = WaitForMessages(t, sCard, vSteps, kSlowMs);
  for (const std::string& x : vSteps) EXPECT_NE(s.find(x), std::string::npos) << x << "\n" << s;
  const size_t from = t.output().size();
  t.shell("ShowSercos3App");
  EXPECT_TRUE(t.waitForOutput("m_eState = 4\n", kWaitMs, from)) << t.output();
}

// The ring example with n drives as boot project on a card whose
// simulated ring has n drives: every drive is found by its topology
// address and the ring reaches phase 4; the telegrams on the wire
// dissect cleanly, the last ones in phase 4.
void RingRunsUp(int n) {
  TempCard card;
  std::unique_ptr<Talo4Process> p = StartRing(n, card);
  Talo4Process& t = *p;
  ASSERT_TRUE(t.started()) << t.output();
  ExpectRunUp(t, card.cardDir(), n);
  size_t from = t.output().size();
  t.shell("s3Show");
  EXPECT_TRUE(t.waitForOutput("g_iQSMD_DMA_collision_max", kWaitMs, from)) << t.output().substr(from);
  const std::string sShow = t.output().substr(from);
  const size_t at = sShow.find("usQSMD_Topology ");
  ASSERT_NE(at, std::string::npos) << sShow;
  EXPECT_EQ(sShow.substr(sShow.find('=', at), 4), "= 4\n") << sShow.substr(at, 60);
  // A few cycles in phase 4 on the wire, then the end.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  t.shell("exit");
  EXPECT_EQ(t.waitExit(20000), 0);

  const std::string sCapture = card.cardDir() + "/RING.PCAP";
  ASSERT_TRUE(fs::exists(sCapture));
  sercos3test::ExpectCaptureDissects(sCapture);
}

TEST(Sercos3AppE2E, TheRingExampleReachesPhaseFour) { RingRunsUp(2); }

TEST(Sercos3AppE2E, ARingOfFourReachesPhaseFour) { RingRunsUp(4); }

namespace {

// A word of talo4 read by name through its shell; -1 when it cannot be read.
long long ShellWord(Talo4Process& t, const std::string& sName) {
  const std::string s = t.shell(sName);
  const size_t at = s.find(": value = ");
  return at == std::string::npos ? -1 : std::stoll(s.substr(at + 10));
}

bool SetWord(Talo4Process& t, const std::string& sName, unsigned ul) {
  return t.shell(sName + " = " + std::to_string(ul)).find(": value = " + std::to_string(ul) + " = ") !=
         std::string::npos;
}

template <class F>
bool WaitFor(F f, int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!f()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return true;
}

bool AppState(Talo4Process& t, int lState) {
  const size_t from = t.output().size();
  t.shell("ShowSercos3App");
  return t.waitForOutput("m_eState = " + std::to_string(lState) + "\n", 300, from);
}

// The flags of the master's connectors (types 0x8086 and 0xC086) as the
// connector dump shows them; or-ed together.
unsigned MasterConnectorFlags(Talo4Process& t) {
  const size_t from = t.output().size();
  t.shell("VezShowConfigConnectors");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  std::istringstream in(t.output().substr(from));
  unsigned ulFlags = 0, ulAll = 0;
  for (std::string l; std::getline(in, l);) {
    unsigned ul = 0;
    if (std::sscanf(l.c_str(), "pConnector->dwFlags 0x%x", &ul) == 1) ulFlags = ul;
    if (std::sscanf(l.c_str(), "pConnector->wType 0x%x", &ul) == 1 && (ul == 0x8086 || ul == 0xC086)) ulAll |= ulFlags;
  }
  return ulAll;
}

}  // namespace

// One start of the ring example serves all three: a drive raising class-1
// diagnostic bit 0 gives its diagnosis task's code, and the acknowledgement
// executes S-0-0099 on that drive; then a drive whose AT data stops shuts
// the bus down (state 11) with the device diagnosis flag on the master's
// connectors, and the acknowledgement runs the ring up again and clears it;
// last a drive whose connection data stop is lost by the drive's own watch.
TEST(Sercos3AppE2E, DriveDiagnosisAndALostConnectionAreAcknowledged) {
  TempCard card;
  std::unique_ptr<Talo4Process> p = StartRing(2, card);
  Talo4Process& t = *p;
  ASSERT_TRUE(t.started()) << t.output();
  ExpectRunUp(t, card.cardDir(), 2);

  // Class-1 bit 0 on the drive at address 2.
  ASSERT_TRUE(SetWord(t, "g_ulSimSercos3Class1Bits", 1));
  ASSERT_TRUE(SetWord(t, "g_ulSimSercos3Class1Address", 2));
  EXPECT_TRUE(WaitFor([&] { return ShellWord(t, "g_ulSimSercos3Class1Word") == 1; }, kWaitMs));
  // Its diagnosis task reports the table's code (124, shown as 8163) with
  // the class.
  const std::string sC1 = ";SERCDRV;;8163;3;";
  const std::string sLog = WaitForMessages(t, card.cardDir(), {sC1}, kWaitMs);
  EXPECT_NE(sLog.find(sC1), std::string::npos) << sLog;
  EXPECT_EQ(ShellWord(t, "g_ulSimSercos3Class1Word"), 1);
  EXPECT_NE(t.shell("_ZN7CL_Diag11IecDiagQuitEv").find("value = "), std::string::npos);
  EXPECT_TRUE(WaitFor([&] { return ShellWord(t, "g_ulSimSercos3Class1Word") == 0; }, kWaitMs)) << t.output();
  ASSERT_TRUE(SetWord(t, "g_ulSimSercos3Class1Address", 0));
  ASSERT_TRUE(SetWord(t, "g_ulSimSercos3Class1Bits", 0));
  EXPECT_TRUE(WaitFor([&] { return AppState(t, 4); }, kWaitMs));
  // No device diagnosis flag left: on the real clock a late write-cycle
  // overrun of the master (an error of its own) may have set one again.
  EXPECT_TRUE(WaitFor(
      [&] {
        if ((MasterConnectorFlags(t) & 0x200u) == 0) return true;
        t.shell("_ZN7CL_Diag11IecDiagQuitEv");
        return false;
      },
      kWaitMs));

  // The telegrams of 50 cycles are lost: more than the run-up allows (10).
  ASSERT_TRUE(SetWord(t, "g_ulSimSercos3LoseCycles", 50));
  EXPECT_TRUE(WaitFor([&] { return AppState(t, 11); }, kWaitMs)) << t.output();
  EXPECT_NE(MasterConnectorFlags(t) & 0x200u, 0u);
  EXPECT_NE(t.shell("_ZN7CL_Diag11IecDiagQuitEv").find("value = "), std::string::npos);
  // Cleared with the acknowledgement (looked at before the run-up reaches
  // phase 4, where a write-cycle overrun may set it again).
  EXPECT_TRUE(WaitFor([&] { return (MasterConnectorFlags(t) & 0x200u) == 0; }, kWaitMs));
  EXPECT_TRUE(WaitFor([&] { return AppState(t, 4); }, kSlowMs)) << t.output();

  // A drive whose connection data stop while its telegrams still pass:
  // its watch counts the cycles without valid data and, at the limit,
  // reports the lost connection from the drive and shuts the bus down.
  const std::string sLost = ";SERCDRV;;8506;RERR=";
  EXPECT_EQ(WaitForMessages(t, card.cardDir(), {}, 0).find(sLost), std::string::npos);
  ASSERT_TRUE(SetWord(t, "g_ulSimSercos3NoAtDataAddress", 2));
  ASSERT_TRUE(SetWord(t, "g_ulSimSercos3NoAtDataCycles", 50));
  EXPECT_TRUE(WaitFor([&] { return AppState(t, 11); }, kWaitMs)) << t.output();
  const std::string sLog2 = WaitForMessages(t, card.cardDir(), {sLost}, kWaitMs);
  EXPECT_NE(sLog2.find(sLost), std::string::npos) << sLog2;
  t.shell("exit");
  EXPECT_EQ(t.waitExit(20000), 0);
}
