// The Sercos III application task in talo4: on the default card the bus
// runs up by itself, and a boot project that configures the card's two
// drives brings the ring to phase 4.
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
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

// The tests of the suite; those on the ring example share its opening.
class Sercos3AppE2E : public ::testing::Test {
 protected:
  // talo4 on the ring example with a ring of n drives, booted, and the
  // ring's run-up to phase 4.
  void StartRunUp(int n, const std::string& sExtraDesc = "", int lOnlinePort = 0);
  // The same for the ring of two with the program that enables both
  // generic axes by name and publishes their states; the programming
  // system's server listens on lOnlinePort when it is not 0.
  void StartAxesRunUp(int lOnlinePort = 0);
  void RingRunsUp(int n);

  TempCard m_card;
  std::unique_ptr<Talo4Process> m_p;
};

// Nothing configured: the bus runs up virtually, the boot's wait for the
// first run-up ends (the programming system's server answers), and exit
// ends talo4 cleanly with the task running.
TEST_F(Sercos3AppE2E, TheDefaultCardRunsUpByItself) {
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
std::unique_ptr<Talo4Process> StartRing(int n, TempCard& card, const std::string& sExtraDesc = "",
                                        int lOnlinePort = 0) {
  sercos3test::PrepareRingCard(n, card.workDir(), card.cardDir(), sExtraDesc);
  if (lOnlinePort != 0) {
    EXPECT_TRUE(SetIniValue(card.cardDir() + "/QSYSTEM/talo4.cfg", "CmpMXBlkDrvTcp", "ListenPort",
                            std::to_string(lOnlinePort)));
  }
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

void Sercos3AppE2E::StartAxesRunUp(int lOnlinePort) {
  sercos3test::WriteAxesApp(m_card.workDir());
  StartRunUp(2, sercos3test::kAxesDesc, lOnlinePort);
}

void Sercos3AppE2E::StartRunUp(int n, const std::string& sExtraDesc, int lOnlinePort) {
  m_p = StartRing(n, m_card, sExtraDesc, lOnlinePort);
  ASSERT_TRUE(m_p->started()) << m_p->output();
  ASSERT_TRUE(m_p->waitBootEnd()) << m_p->bootSeen();
  ExpectRunUp(*m_p, m_card.cardDir(), n);
}

// The ring example with n drives as boot project on a card whose
// simulated ring has n drives: every drive is found by its topology
// address and the ring reaches phase 4; the telegrams on the wire
// dissect cleanly, the last ones in phase 4.
void Sercos3AppE2E::RingRunsUp(int n) {
  ASSERT_NO_FATAL_FAILURE(StartRunUp(n));
  Talo4Process& t = *m_p;
  TempCard& card = m_card;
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

TEST_F(Sercos3AppE2E, TheRingExampleReachesPhaseFour) { RingRunsUp(2); }

TEST_F(Sercos3AppE2E, ARingOfFourReachesPhaseFour) { RingRunsUp(4); }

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
TEST_F(Sercos3AppE2E, DriveDiagnosisAndALostConnectionAreAcknowledged) {
  ASSERT_NO_FATAL_FAILURE(StartRunUp(2));
  Talo4Process& t = *m_p;
  TempCard& card = m_card;

  // Class-1 bit 0 on the drive at address 2.
  ASSERT_TRUE(SetWord(t, "g_ulSimSercos3Class1Bits", 1));
  ASSERT_TRUE(SetWord(t, "g_ulSimSercos3Class1Address", 2));
  EXPECT_TRUE(WaitFor([&] { return ShellWord(t, "g_ulSimSercos3Class1Word") == 1; }, kWaitMs));
  // The generic axis's diagnosis reports the whole class-1 word (124,
  // shown as 8163).
  const std::string sC1 = ";SERCDRV;;8163;Diag=16#0001;";
  const std::string sLog = WaitForMessages(t, card.cardDir(), {sC1}, kWaitMs);
  EXPECT_NE(sLog.find(sC1), std::string::npos) << sLog;
  EXPECT_EQ(ShellWord(t, "g_ulSimSercos3Class1Word"), 1);
  EXPECT_EQ(t.shell("DiagQuit"), "value = 0 = 0x0\n");
  EXPECT_TRUE(WaitFor([&] { return ShellWord(t, "g_ulSimSercos3Class1Word") == 0; }, kWaitMs)) << t.output();
  ASSERT_TRUE(SetWord(t, "g_ulSimSercos3Class1Address", 0));
  ASSERT_TRUE(SetWord(t, "g_ulSimSercos3Class1Bits", 0));
  EXPECT_TRUE(WaitFor([&] { return AppState(t, 4); }, kWaitMs));
  // No device diagnosis flag left: on a busy host, one that wakes the
  // cycle task a cycle late, a write-cycle overrun of the master (an error
  // of its own) may have set one again.
  EXPECT_TRUE(WaitFor(
      [&] {
        if ((MasterConnectorFlags(t) & 0x200u) == 0) return true;
        t.shell("DiagQuit");
        return false;
      },
      kWaitMs));

  // The telegrams of 50 cycles are lost: more than the run-up allows (10).
  ASSERT_TRUE(SetWord(t, "g_ulSimSercos3LoseCycles", 50));
  EXPECT_TRUE(WaitFor([&] { return AppState(t, 11); }, kWaitMs)) << t.output();
  const std::string sLoss = WaitForMessages(t, card.cardDir(), {";Err:0x00020021;"}, kWaitMs);
  EXPECT_NE(sLoss.find(";Err:0x00020021;"), std::string::npos) << sLoss;
  EXPECT_NE(MasterConnectorFlags(t) & 0x200u, 0u);
  EXPECT_EQ(t.shell("DiagQuit"), "value = 0 = 0x0\n");
  // Cleared with the acknowledgement (looked at before the run-up reaches
  // phase 4, where a write-cycle overrun on a busy host may set it again).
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

namespace {

// The message log's "Top=" entries in order.
std::vector<std::string> TopologyEntries(const std::string& sLog) {
  std::vector<std::string> v;
  for (size_t at = sLog.find(";Top="); at != std::string::npos; at = sLog.find(";Top=", at + 1))
    v.push_back(sLog.substr(at + 1, sLog.find(';', at + 1) - at - 1));
  return v;
}

// What DriveSercDrvShow prints for a generic axis: the position command
// the axis sent, the feedback its drive returned, and the axis's state.
struct DriveWords {
  long long llCommand = 0, llFeedback = 0;
  int iState = -1;
};

bool ReadDrive(Talo4Process& t, int lInstance, DriveWords* p) {
  const size_t from = t.output().size();
  t.shell("DriveSercDrvShow " + std::to_string(lInstance));
  if (!t.waitForOutput(" axisState=", 300, from)) return false;
  const std::string s = t.output().substr(from);
  const size_t at = s.find("DriveSercDrv " + std::to_string(lInstance) + ": command=");
  if (at == std::string::npos) return false;
  int iInstance = 0, iType = 0;
  return std::sscanf(s.c_str() + at, "DriveSercDrv %d: command=%lld feedback=%lld slaveType=%d axisState=%d",
                     &iInstance, &p->llCommand, &p->llFeedback, &iType, &p->iState) == 5;
}

// The generic axis of an instance, standing under control (state 3),
// moves to a target 1000 increments on: from the shell's setting on the
// axis sends the target each cycle, and the simulated drive's feedback
// closes in on it from one read to the next, never past it nor back, and
// reaches it within its lag (a few ten cycles), where it stays. On a busy
// host the motion cycle may be reported overloaded, which holds the
// drives' data until the diagnosis is acknowledged, and may drop the
// axis's enable (the program enables it again): a drive that does not
// move for a second gets an acknowledgement and a new target. A feedback
// that passes the target or moves away from it fails at once; *psWhy
// says what was seen.
bool DriveFollows(Talo4Process& t, int lInstance, int ms, std::string* psWhy) {
  constexpr long long kStep = 1000;
  constexpr int kStaysReads = 5;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  auto acknowledge = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  const auto stuck = [&] {
    if (std::chrono::steady_clock::now() < acknowledge) return;
    t.shell("DiagQuit");
    acknowledge = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  };
  DriveWords w;
  while (std::chrono::steady_clock::now() < end) {
    // Standing under control, the command where the drive is.
    if (!ReadDrive(t, lInstance, &w) || w.iState != 3 || w.llCommand != w.llFeedback) {
      *psWhy = "not standing: command " + std::to_string(w.llCommand) + " feedback " + std::to_string(w.llFeedback) +
               " state " + std::to_string(w.iState);
      stuck();
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      continue;
    }
    const long long llTarget = w.llFeedback + kStep;
    if (t.shell("DriveSercDrvSetCommand " + std::to_string(lInstance) + ", " + std::to_string(llTarget)) !=
        "value = 0 = 0x0\n") {
      *psWhy = "the target was refused";
      return false;
    }
    acknowledge = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    const long long llStart = w.llFeedback;
    long long llLast = llStart;
    int nAtTarget = 0;
    bool bSent = false;
    std::string sSeen;
    while (std::chrono::steady_clock::now() < end && nAtTarget < kStaysReads) {
      if (!ReadDrive(t, lInstance, &w)) continue;
      if (sSeen.size() < 200) sSeen += " " + std::to_string(w.llFeedback);
      // The cycle after the setting sends the target; a lost enable
      // disturbs the move: start again.
      bSent = bSent || w.llCommand == llTarget;
      if (w.iState != 3 || (w.llCommand != llTarget && (bSent || w.llCommand != llStart))) break;
      if (w.llFeedback < llLast || w.llFeedback > llTarget) {
        *psWhy = "feedback left its way to " + std::to_string(llTarget) + ":" + sSeen;
        return false;
      }
      if (w.llFeedback != llLast) acknowledge = std::chrono::steady_clock::now() + std::chrono::seconds(1);
      llLast = w.llFeedback;
      nAtTarget = w.llFeedback == llTarget ? nAtTarget + 1 : 0;
      if (nAtTarget == 0) stuck();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (nAtTarget == kStaysReads) return true;
    *psWhy = "no arrival at " + std::to_string(llTarget) + " (command " + std::to_string(w.llCommand) + ", state " +
             std::to_string(w.iState) + "):" + sSeen;
  }
  return false;
}

}  // namespace

// The cable controls on the ring example: an address that is not on the
// bus is refused and leaves the ring alone; the link opened between the
// two drives breaks the ring into two lines (logged) on which both axes,
// enabled by the program, still move their drives to a target, and
// closing it lets the master close the ring again (logged and counted).
TEST_F(Sercos3AppE2E, AnOpenedLinkBreaksTheRingAndTheRingClosesAgain) {
  ASSERT_NO_FATAL_FAILURE(StartAxesRunUp());
  Talo4Process& t = *m_p;
  TempCard& card = m_card;
  std::string sWhy;

  for (const char* pc : {"g_ulSimSercos3OpenLink", "g_ulSimSercos3CloseLink", "g_ulSimSercos3PullAddress",
                         "g_ulSimSercos3PlugAddress"}) {
    SCOPED_TRACE(pc);
    const size_t from = t.output().size();
    ASSERT_TRUE(SetWord(t, pc, 7));
    EXPECT_TRUE(t.waitForOutput(std::string(pc) + " = 7: ", kWaitMs, from)) << t.output().substr(from);
    EXPECT_TRUE(WaitFor([&] { return ShellWord(t, pc) == 0; }, kWaitMs));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_TRUE(TopologyEntries(WaitForMessages(t, card.cardDir(), {}, 0)).empty());
  EXPECT_TRUE(AppState(t, 4));

  const long long llRecovered = ShellWord(t, "g_ulRecoverRingResultOK");
  ASSERT_TRUE(SetWord(t, "g_ulSimSercos3OpenLink", 1));
  std::string sLog = WaitForMessages(t, card.cardDir(), {";Top=3;"}, kWaitMs);
  EXPECT_EQ(TopologyEntries(sLog), std::vector<std::string>{"Top=3"}) << sLog;  // a double line
  EXPECT_TRUE(DriveFollows(t, 0, kWaitMs, &sWhy)) << sWhy << "\n" << t.output();
  EXPECT_TRUE(DriveFollows(t, 1, kWaitMs, &sWhy)) << sWhy << "\n" << t.output();
  EXPECT_TRUE(AppState(t, 4));
  EXPECT_EQ(ShellWord(t, "g_ulRecoverRingResultOK"), llRecovered);
  // The master tries to close the ring and fails while the link is open.
  EXPECT_TRUE(WaitFor([&] { return ShellWord(t, "g_ulRecoverRingResultError") > 0; }, kWaitMs));

  ASSERT_TRUE(SetWord(t, "g_ulSimSercos3CloseLink", 1));
  sLog = WaitForMessages(t, card.cardDir(), {";Top=4;"}, kWaitMs);
  EXPECT_EQ(TopologyEntries(sLog), (std::vector<std::string>{"Top=3", "Top=4"})) << sLog;
  EXPECT_EQ(ShellWord(t, "g_ulRecoverRingResultOK"), llRecovered + 1);
  const size_t from = t.output().size();
  t.shell("s3ShowRingRecovery");
  EXPECT_TRUE(t.waitForOutput("g_ulRecoverRingResultOK:            " + std::to_string(llRecovered + 1), 5000, from))
      << t.output().substr(from);
  EXPECT_TRUE(DriveFollows(t, 0, kWaitMs, &sWhy)) << sWhy << "\n" << t.output();
  EXPECT_TRUE(DriveFollows(t, 1, kWaitMs, &sWhy)) << sWhy << "\n" << t.output();
  EXPECT_TRUE(AppState(t, 4));
  t.shell("exit");
  EXPECT_EQ(t.waitExit(20000), 0);
}

// A drive pulled off the ring: the master sees the line that is left, the
// other drive's watch reports the lost drive and the bus shuts down
// (state 11). Run up again before the drive is back, the master misses
// it. Plugged back, a hot plug asked for from the shell is refused (this
// master runs the core without hot plug) and logged, the bus left as it
// is; acknowledged, the ring runs up with both, and the enabled axis of
// the drive that was pulled moves it to a target again.
TEST_F(Sercos3AppE2E, APulledDriveStopsTheBusUntilItIsPluggedBackAndAcknowledged) {
  ASSERT_NO_FATAL_FAILURE(StartAxesRunUp());
  Talo4Process& t = *m_p;
  TempCard& card = m_card;
  std::string sWhy;
  const auto count = [](const std::string& s, const std::string& x) {
    size_t n = 0;
    for (size_t at = s.find(x); at != std::string::npos; at = s.find(x, at + 1)) n++;
    return n;
  };
  const std::string sRefused = ";C_HP=23000;";
  const std::string sRefusedValue = "value = 143360 = 0x23000\n";

  // On the running ring the request is refused and changes nothing.
  EXPECT_EQ(t.shell("s3HotPlug"), sRefusedValue);
  std::string sLog = WaitForMessages(t, card.cardDir(), {sRefused}, kWaitMs);
  EXPECT_EQ(count(sLog, sRefused), 1u) << sLog;
  EXPECT_TRUE(TopologyEntries(sLog).empty()) << sLog;
  EXPECT_TRUE(AppState(t, 4));
  EXPECT_TRUE(DriveFollows(t, 1, kWaitMs, &sWhy)) << sWhy << "\n" << t.output();

  ASSERT_TRUE(SetWord(t, "g_ulSimSercos3PullAddress", 2));
  sLog = WaitForMessages(t, card.cardDir(), {";Top=1;", ";SERCDRV;;8506;RERR="}, kWaitMs);
  EXPECT_NE(sLog.find(";Top=1;"), std::string::npos) << sLog;  // a line on P1
  EXPECT_NE(sLog.find(";SERCDRV;;8506;RERR="), std::string::npos) << sLog;
  EXPECT_TRUE(WaitFor([&] { return AppState(t, 11); }, kWaitMs)) << t.output();

  // Acknowledged with the drive missing, the run-up ends in state 11 again
  // ("CP2/-409", the configured drive not found) without reaching phase 4.
  sLog = WaitForMessages(t, card.cardDir(), {}, 0);
  const size_t nRunUps = count(sLog, ";CP1/"), nPhase4 = count(sLog, ";CP4;");
  EXPECT_EQ(t.shell("DiagQuit"), "value = 0 = 0x0\n");
  EXPECT_TRUE(WaitFor(
      [&] {
        sLog = WaitForMessages(t, card.cardDir(), {}, 0);
        return count(sLog, ";CP1/") > nRunUps && AppState(t, 11);
      },
      kSlowMs))
      << sLog;
  EXPECT_EQ(count(sLog, ";CP4;"), nPhase4) << sLog;

  // Plugged back and acknowledged, the ring runs up with both drives. On
  // a busy host a run-up may fail on its own; it is acknowledged again.
  ASSERT_TRUE(SetWord(t, "g_ulSimSercos3PlugAddress", 2));
  EXPECT_TRUE(WaitFor([&] { return ShellWord(t, "g_ulSimSercos3PlugAddress") == 0; }, kWaitMs));
  EXPECT_EQ(t.shell("s3HotPlug"), sRefusedValue);
  sLog = WaitForMessages(t, card.cardDir(), {}, 0);
  EXPECT_TRUE(WaitFor(
      [&] {
        sLog = WaitForMessages(t, card.cardDir(), {}, 0);
        return count(sLog, sRefused) == 2;
      },
      kWaitMs))
      << sLog;
  EXPECT_TRUE(AppState(t, 11));
  EXPECT_EQ(count(sLog, ";CP4;"), nPhase4) << sLog;
  EXPECT_EQ(t.shell("DiagQuit"), "value = 0 = 0x0\n");
  EXPECT_TRUE(WaitFor(
      [&] {
        if (AppState(t, 11)) t.shell("DiagQuit");
        return AppState(t, 4);
      },
      kSlowMs))
      << t.output();
  sLog = WaitForMessages(t, card.cardDir(), {}, 0);
  EXPECT_EQ(sLog.rfind("CP1/scan="), sLog.rfind("CP1/scan=2")) << sLog;
  EXPECT_TRUE(DriveFollows(t, 1, kWaitMs, &sWhy)) << sWhy << "\n" << t.output();
  t.shell("exit");
  EXPECT_EQ(t.waitExit(20000), 0);
}

// A service read of an IDN drive 1 does not have, and one of an element
// the channel does not carry, fail as service-channel failures of that IDN
// reported from the drive (a drive's address names its type in the log;
// the master's, or none, would not), not as a failed run-up.
TEST_F(Sercos3AppE2E, AFailedServiceReadIsReportedFromItsDrive) {
  ASSERT_NO_FATAL_FAILURE(StartRunUp(2));
  Talo4Process& t = *m_p;
  TempCard& card = m_card;
  size_t from = t.output().size();
  t.shell("s3ReadIDN 1,'S',17,0,0,5,4");
  EXPECT_TRUE(t.waitForOutput("lResult      = 4097 / 00001001", 10000, from)) << t.output().substr(from);
  from = t.output().size();
  t.shell("s3ReadIDN 1,'S',17,0,0,11,4");
  EXPECT_TRUE(t.waitForOutput("lResult      = -464 / FFFFFE30", 10000, from)) << t.output().substr(from);
  const std::vector<std::string> vTexts = {";SERCDRV;;8503;R S0017 e 1001;", ";SERCDRV;;8503;R S0017 e -464;"};
  const std::string sLog = WaitForMessages(t, card.cardDir(), vTexts, kWaitMs);
  for (const std::string& x : vTexts) EXPECT_NE(sLog.find(x), std::string::npos) << x << "\n" << sLog;
  EXPECT_EQ(sLog.find("Err -464"), std::string::npos) << sLog;
  t.shell("exit");
  EXPECT_EQ(t.waitExit(20000), 0);
}

// Master parameters the run-up's timing could not take are refused when
// the boot project's configuration writes them: they keep their values and
// the ring runs up instead of stopping at the timing of phase 2.
TEST_F(Sercos3AppE2E, IpChannelSettingsThatFitNoCycleAreRefusedWhenWritten) {
  // NRTChannelMTU 45, NRTChannelSize 4000 us.
  ASSERT_NO_FATAL_FAILURE(
      StartRunUp(2, "parameter Sercos 0xDD 3 16 value=45\nparameter Sercos 0x90 3 16 value=4000\n"));
  Talo4Process& t = *m_p;
  size_t from = t.output().size();
  t.shell("s3ShowNRTChannelMTU 0,0,\"\"");
  EXPECT_TRUE(t.waitForOutput("NRTChannelMTU=576;", 5000, from)) << t.output().substr(from);
  from = t.output().size();
  t.shell("s3Show");
  EXPECT_TRUE(t.waitForOutput("g_iQSMD_DMA_collision_max", 5000, from)) << t.output().substr(from);
  const std::string sShow = t.output().substr(from);
  const size_t at = sShow.find("m_uwPChannelBandwidth ");
  ASSERT_NE(at, std::string::npos) << sShow;
  EXPECT_EQ(sShow.substr(sShow.find('=', at), 4), "= 1\n") << sShow.substr(at, 60);
  t.shell("exit");
  EXPECT_EQ(t.waitExit(20000), 0);
}

// A line of 300 drives on the default card: the scan counts them all and
// refuses the bus with its own diagnosis and the count; the bus stays in
// phase 0 instead of running up with 255 of them.
TEST_F(Sercos3AppE2E, ALineOfMoreSlavesThanTheMasterKeepsStaysInPhaseZero) {
  std::string sIni = "[Bus]\r\nTopology=LineP1\r\n";
  for (int i = 1; i <= 300; i++)
    sIni += "[Drive" + std::to_string(i) + "]\r\nAddress=" + std::to_string(i) + "\r\nKind=Drive\r\n";
  Talo4Process t({}, {}, {{"SIM/SERCOS3.INI", sIni}});
  ASSERT_TRUE(t.started()) << t.output();
  const std::string sText = ";Slaves 255/300;";
  const std::string sLog = WaitForMessages(t, t.cardDir(), {sText}, kWaitMs);
  EXPECT_NE(sLog.find(sText), std::string::npos) << sLog;
  EXPECT_EQ(sLog.find("CP1/scan"), std::string::npos) << sLog;
  EXPECT_EQ(sLog.find("0x2000B"), std::string::npos) << sLog;
  const size_t from = t.output().size();
  t.shell("s3Show");
  EXPECT_TRUE(t.waitForOutput("g_iQSMD_DMA_collision_max", 5000, from)) << t.output().substr(from);
  const std::string sShow = t.output().substr(from);
  const size_t at = sShow.find("m_lPhase ");
  ASSERT_NE(at, std::string::npos) << sShow;
  EXPECT_EQ(sShow.substr(sShow.find('=', at), 4), "= 0\n") << sShow.substr(at, 60);
  t.shell("exit");
  EXPECT_EQ(t.waitExit(20000), 0);
}

namespace {

// The values talo4-online reads by name from the ring's application, in
// the order of the names; -1 for a name it could not read.
std::vector<long long> ReadSymbols(int lPort, const std::vector<std::string>& vNames, std::string* psOut) {
  std::string sCmd = "--port " + std::to_string(lPort) + " login Everyone \"\" app-login SercosRing";
  for (const std::string& x : vNames) sCmd += " var-read " + x;
  RunTool(sCmd, psOut);
  std::vector<long long> v;
  for (const std::string& x : vNames) {
    const size_t at = psOut->find(x + " = ");
    v.push_back(at == std::string::npos ? -1 : std::stoll(psOut->substr(at + x.size() + 3)));
  }
  return v;
}

}  // namespace

// The ring's generic axes seen from their application and the shell: the
// program's service reads of each drive's status word S-0-0135 by name
// succeed with ready and drive on (0xC008) once it enables the axes by
// name. The registry holds the axes' type controller: the shell finds
// the first axis by its address, lists its parameter table with its state
// and its drive's rows, and shows the state 3 (standing under control).
// Read by name from the program, both states it asks by name are 3.
TEST_F(Sercos3AppE2E, TheGenericAxesAnswerTheirApplicationAndTheShell) {
  const int lPort = FreeTcpPort();
  ASSERT_NO_FATAL_FAILURE(StartAxesRunUp(lPort));
  Talo4Process& t = *m_p;
  ASSERT_TRUE(WaitReady(t, lPort)) << t.output();
  std::string sOut;
  const std::vector<std::string> vReads = {"Axes.read1", "Axes.read2", "Axes.status1", "Axes.status2"};
  const std::vector<long long> vWantReads = {0, 0, 0xC008, 0xC008};
  EXPECT_TRUE(WaitFor([&] { return ReadSymbols(lPort, vReads, &sOut) == vWantReads; }, kWaitMs)) << sOut;

  size_t from = t.output().size();
  EXPECT_EQ(t.shell("ShowParTab 0x66010000, 1"), "value = 0 = 0x0\n");
  EXPECT_TRUE(t.waitForOutput(" logadr des Obj 0x66010000\n", 5000, from)) << t.output().substr(from);
  EXPECT_EQ(t.output().find("pObj (nil)", from), std::string::npos) << t.output().substr(from);
  // Rows 1 to 242: the axis's own and its drive's.
  from = t.output().size();
  EXPECT_EQ(t.shell("ShowParTab 0x66010001, 242"), "value = 0 = 0x0\n");
  for (const char* pc : {"Name: AxisState LogAdr: 0x6601000f\n", "Name: DiagClass LogAdr: 0x660100cd\n",
                         "Name: TelegramType LogAdr: 0x66010090\n", "Name: ModuloValue LogAdr: 0x6601008f\n"})
    EXPECT_TRUE(t.waitForOutput(pc, 5000, from)) << pc << t.output().substr(from);
  EXPECT_TRUE(WaitFor(
      [&] {
        const size_t at = t.output().size();
        t.shell("ShowPar 0x6601000F");
        if (t.waitForOutput("Par Content: 3\n", 300, at)) return true;
        t.shell("DiagQuit");
        return false;
      },
      kWaitMs))
      << t.output().substr(from);

  const std::vector<std::string> vStates = {"Axes.state1", "Axes.state2"};
  EXPECT_TRUE(WaitFor([&] { return ReadSymbols(lPort, vStates, &sOut) == std::vector<long long>{3, 3}; }, kWaitMs))
      << sOut;
  t.shell("exit");
  EXPECT_EQ(t.waitExit(20000), 0);
}

namespace {

// Beside the ring example's program, a task that calls the first drive's
// service channel once for each "Fault.mode" written (kServiceCalls).
const char kFaultSource[] = R"(#include "talo4app.h"
TALO4_EXTERNAL(FC_SercosReadServiceData);
TALO4_EXTERNAL(FC_SercosWriteServiceData);
TALO4_EXTERNAL(DiagConfigFatalErrorRead);
TALO4_EXTERNAL(DiagConfigSubClassRead);
typedef struct { uint32_t type, instance, parameter; } ADDR;
typedef struct { ADDR adr; uint32_t idn; int32_t element; uint32_t data; uint16_t length, pad;
  uint32_t act_length, max_length; int32_t result; } READ;
typedef struct { ADDR adr; uint32_t idn; int32_t element; uint32_t data; uint16_t length, pad; int32_t result; } WRITE;
TALO4_STATIC_ASSERT(sizeof(READ) == 40, "FC_SercosReadServiceData record");
typedef struct { ADDR adr; uint32_t value; int32_t result; } FATALREAD;
typedef struct { ADDR adr; uint16_t number, pad; uint32_t sub_class; int32_t result; } SUBCLASSREAD;
TALO4_STATIC_ASSERT(sizeof(WRITE) == 32, "FC_SercosWriteServiceData record");
TALO4_STATIC_ASSERT(sizeof(FATALREAD) == 20, "DiagConfigFatalErrorRead record");
TALO4_STATIC_ASSERT(sizeof(SUBCLASSREAD) == 24, "DiagConfigSubClassRead record");
uint8_t fault_mode;
int32_t fault_calls, fault_result = 99;
uint16_t fault_word[2], fault_act, fault_max;
static int32_t read_status(uint32_t data, uint16_t length, uint32_t act) {
  const ADDR a = {0x8066, 0, 0};
  READ r = {a, 135, 5, data, length, 0, act, TALO4_A32(&fault_max), 99};
  TALO4_CALL(FC_SercosReadServiceData, &r);
  return r.result;
}
void fault_cycle(const TALO4_TASK_PARAMS* p) {
  (void)p;
  const uint8_t mode = fault_mode;
  if (mode == 0) return;
  fault_mode = 0;
  int32_t r = 99;
  if (mode == 1) r = read_status(TALO4_A32(fault_word), 2, TALO4_A32(&fault_act));
  if (mode == 2) r = read_status(TALO4_A32(fault_word), 2, 0x10);
  if (mode == 3) r = read_status(TALO4_A32(fault_word), 0xFFFF, TALO4_A32(&fault_act));
  if (mode == 4) {
    const ADDR a = {0x8066, 0, 0};
    WRITE w = {a, 0x8000 + 1040, 7, 0x10, 2, 0, 99};
    TALO4_CALL(FC_SercosWriteServiceData, &w);
    r = w.result;
  }
  if (mode == 5) {
    const ADDR a = {0x8066, 0, 0};
    FATALREAD f = {a, 0x10, 99};
    TALO4_CALL(DiagConfigFatalErrorRead, &f);
    r = f.result;
  }
  if (mode == 6) {
    const ADDR a = {0x8066, 0, 0};
    SUBCLASSREAD c = {a, 1, 0, 0x10, 99};
    TALO4_CALL(DiagConfigSubClassRead, &c);
    r = c.result;
  }
  fault_result = r;
  fault_calls++;
}
)";

const char kFaultDesc[] =
    "source fault.c\nexternal FC_SercosReadServiceData\nexternal FC_SercosWriteServiceData\n"
    "external DiagConfigFatalErrorRead\nexternal DiagConfigSubClassRead\n"
    "task FaultTask kind=cyclic interval=10000 priority=7 body=fault_cycle\n"
    "symbol Fault.mode fault_mode USINT\nsymbol Fault.calls fault_calls DINT ro\n"
    "symbol Fault.result fault_result DINT ro\n";

// The program's calls: a read into its own cells, a read whose length
// cell is at 0x10, one whose data run past its areas, a write from 0x10,
// and the two diagnosis configuration reads answering into 0x10; the
// result each answers.
struct ServiceCall {
  const char* pcWhat;
  int lMode;
  long long llResult;
};
const ServiceCall kServiceCalls[] = {
    {"a read into the program's cells", 1, 0},
    {"a read whose length cell is at 0x10", 2, -468},
    {"a read whose data run past the areas", 3, -468},
    {"a write from 0x10", 4, -468},
    {"a fatal-error configuration read into 0x10", 5, -468},
    {"a sub-class configuration read into 0x10", 6, -468},
};

// The first drive's status word read from the shell: its result.
long long ShellServiceRead(Talo4Process& t) {
  const size_t from = t.output().size();
  t.shell("s3ReadIDN 1,'S',135,0,0,5,2");
  if (!t.waitForOutput("uMaxDataLen", 10000, from)) return LLONG_MIN;
  const std::string s = t.output().substr(from);
  const size_t at = s.find("lResult      = ");
  return at == std::string::npos ? LLONG_MIN : std::stoll(s.substr(at + 15));
}

}  // namespace

// A program's bad cell in a call of a drive's service channel (a read
// whose length cell is at 0x10 or whose data run past its areas, a write
// from 0x10) or of its diagnosis configuration costs only that call: it answers the null-address code and
// reaches no drive; the program runs on, the shell answers, a second
// client logs in, the shell's own service read of that drive answers at
// once, and after a lost connection and its acknowledgement the ring runs
// up to phase 4 again.
TEST_F(Sercos3AppE2E, AProgramsBadCellInAServiceCallLeavesTheChannelFree) {
  std::ofstream(fs::path(m_card.workDir()) / "fault.c", std::ios::binary | std::ios::trunc) << kFaultSource;
  const int lPort = FreeTcpPort();
  ASSERT_NO_FATAL_FAILURE(StartRunUp(2, kFaultDesc, lPort));
  Talo4Process& t = *m_p;
  ASSERT_TRUE(WaitReady(t, lPort)) << t.output();
  const std::string sLogin = "--port " + std::to_string(lPort) + " login Everyone \"\" app-login SercosRing ";
  EXPECT_EQ(ShellServiceRead(t), 0) << t.output();
  const size_t from = t.output().size();
  long long llCalls = 0;
  for (const ServiceCall& c : kServiceCalls) {
    std::string sOut;
    EXPECT_EQ(0, RunTool(sLogin + "var-write Fault.mode " + std::to_string(c.lMode), &sOut)) << c.pcWhat << sOut;
    std::vector<long long> v;
    EXPECT_TRUE(WaitFor([&] { return (v = ReadSymbols(lPort, {"Fault.calls", "Fault.result"}, &sOut))[0] > llCalls; },
                        kWaitMs))
        << c.pcWhat << sOut;
    llCalls = v[0];
    EXPECT_EQ(v[1], c.llResult) << c.pcWhat << sOut;
    // Served on: the shell, a second client, the drive's channel.
    EXPECT_EQ(t.shell("strlen \"serving\""), "value = 7 = 0x7\n") << c.pcWhat;
    EXPECT_EQ(0, RunTool("--port " + std::to_string(lPort) + " login Everyone \"\" app-states", &sOut))
        << c.pcWhat << sOut;
    EXPECT_EQ(ShellServiceRead(t), 0) << c.pcWhat << t.output().substr(from);
  }
  EXPECT_EQ(t.output().find("*EXCEPTION*", from), std::string::npos) << t.output().substr(from);
  // The next run-up of the ring passes phase 4 again.
  ASSERT_TRUE(SetWord(t, "g_ulSimSercos3LoseCycles", 50));
  EXPECT_TRUE(WaitFor([&] { return AppState(t, 11); }, kWaitMs)) << t.output().substr(from);
  EXPECT_EQ(t.shell("DiagQuit"), "value = 0 = 0x0\n");
  EXPECT_TRUE(WaitFor([&] { return AppState(t, 4); }, kSlowMs)) << t.output().substr(from);
  EXPECT_EQ(ShellServiceRead(t), 0) << t.output().substr(from);
  t.shell("exit");
  EXPECT_EQ(t.waitExit(20000), 0);
}
