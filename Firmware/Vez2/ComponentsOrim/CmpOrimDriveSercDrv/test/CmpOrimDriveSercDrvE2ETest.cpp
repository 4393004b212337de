// The generic Sercos drive's component in a booted talo4: on the default
// card loaded and, as the card's configuration has no drive connector,
// without any drive object; with the ring example as boot project its two
// generic axes run the ring up through it, bound to their connectors, and
// their real-time events are counted every cycle.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Sercos3RingCard.h"
#include "Talo4Process.h"

namespace {

// The 32-bit word a data symbol holds, from the shell's answer.
unsigned long Word(Talo4Process& t, const std::string& sSymbol) {
  const std::string s = t.shell(sSymbol);
  const size_t at = s.rfind("= 0x");
  return at == std::string::npos ? 0 : std::stoul(s.substr(at + 4), nullptr, 16);
}

// Saves the message log until it holds the text, at most ms long.
bool LogHolds(Talo4Process& t, const std::string& sCard, const std::string& sText, int ms, std::string* ps) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    if (t.shell("MsgLogSave \"SERCDRV\", 0") == "value = 0 = 0x0\n") {
      *ps = sercos3test::FileText(sCard + "/SERCDRV.MEL");
      if (ps->find(sText) != std::string::npos) return true;
    }
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

bool NotLoadedReported(const std::string& sOutput) {
  std::istringstream in(sOutput);
  for (std::string sLine; std::getline(in, sLine);)
    if (sLine.find("CmpOrimDriveSercDrv") != std::string::npos && sLine.find("NOT loaded") != std::string::npos)
      return true;
  return false;
}

TEST(CmpOrimDriveSercDrvE2E, LoadedOnTheDefaultCardWithoutADrive) {
  Talo4Process t;
  ASSERT_TRUE(t.started()) << t.output();
  ASSERT_TRUE(t.waitBootEnd()) << t.bootSeen();
  EXPECT_FALSE(NotLoadedReported(t.output())) << t.output();
  // The component's entry is in the image and the shell reaches its
  // functions; no connector of the type, no drive.
  EXPECT_EQ(t.shell("DriveSercDrvShow 0"), "value = -1 = 0xffffffff\n");
  EXPECT_EQ(t.shell("DriveSercDrvSetCommand 0, 5"), "value = -1 = 0xffffffff\n");
  // No axis, so no generic drive to show.
  const std::string sShow = t.shell("ShowDriveSercDrv 1, 0");
  EXPECT_NE(sShow.find("value = -1 = 0xffffffff\n"), std::string::npos) << sShow;
}


TEST(CmpOrimDriveSercDrvE2E, RingExampleRunsUpThroughTheDrivesAndCountsTheirCycles) {
  TempCard card;
  ASSERT_NO_FATAL_FAILURE(sercos3test::PrepareRingCard(2, card.workDir(), card.cardDir()));
  Talo4Process t({"--card", card.cardDir(), "--nvram", card.workDir() + "/nvram.bin"});
  ASSERT_TRUE(t.started()) << t.output();
  ASSERT_TRUE(t.waitBootEnd()) << t.bootSeen();
  std::string sLog;
  EXPECT_TRUE(LogHolds(t, card.cardDir(), "CP4", 30000, &sLog)) << sLog;
  // Both drives' connectors carry their own instance's driver.
  size_t from = t.output().size();
  EXPECT_EQ(t.shell("VezShowConfigConnectors"), "value = 0 = 0x0\n");
  ASSERT_TRUE(t.waitForOutput("pConnector->wType 0xc066", 30000, from)) << t.output().substr(from);
  // The last block ends with the next command's answer: ask once more.
  EXPECT_EQ(t.shell("VezShowConfigConnectors"), "value = 0 = 0x0\n");
  const std::string sOut = t.output().substr(from);
  const std::vector<std::string> vOwn = sercos3test::ConnectorHandles(sOut, "0xc066");
  ASSERT_GE(vOwn.size(), 2u) << sOut;
  EXPECT_NE(vOwn[0], "0x0") << sOut;
  EXPECT_NE(vOwn[1], "0x0") << sOut;
  EXPECT_NE(vOwn[0], vOwn[1]) << sOut;
  const std::vector<std::string> vDevice = sercos3test::ConnectorHandles(sOut, "0x8066");
  ASSERT_GE(vDevice.size(), 2u) << sOut;
  EXPECT_EQ(vOwn[0], vDevice[0]);
  EXPECT_EQ(vOwn[1], vDevice[1]);
  // Two drives at 1 ms: each counter grows by two a millisecond.
  const char* const apcCounters[] = {"g_ulSercDrvRtpCount", "g_ulSercDrvRTDataReadRtpCount",
                                     "g_ulSercDrvRTDataWriteRtpCount"};
  unsigned long aul[3];
  for (int i = 0; i < 3; i++) aul[i] = Word(t, apcCounters[i]);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  for (int i = 0; i < 3; i++) {
    const unsigned long ul = Word(t, apcCounters[i]);
    EXPECT_GE(static_cast<uint32_t>(ul - aul[i]), 1000u) << apcCounters[i] << " " << aul[i] << " -> " << ul;
  }
  // The connectors' objects are generic axes with their drives.
  from = t.output().size();
  EXPECT_EQ(t.shell("ShowDriveSercDrv 1, 1"), "value = 0 = 0x0\n");
  EXPECT_TRUE(t.waitForOutput("####### DriveSercDrv::Show() #######", 5000, from)) << t.output().substr(from);
  EXPECT_TRUE(t.waitForOutput("TelegramType = 0x4h (S-0-0015)", 5000, from)) << t.output().substr(from);
  from = t.output().size();
  EXPECT_EQ(t.shell("DriveSercDrvShow 1"), "value = 0 = 0x0\n");
  EXPECT_TRUE(t.waitForOutput("DriveSercDrv 1: command=", 5000, from)) << t.output().substr(from);
  EXPECT_EQ(t.shell("DriveSercDrvShow 2"), "value = -1 = 0xffffffff\n");
  t.shell("exit");
  EXPECT_EQ(t.waitExit(20000), 0);
}

// A task of the boot project enables both axes' controllers by name and
// asks their states: the simulated drives answer drive on, and the axes
// reach state 3 (standing under control).
TEST(CmpOrimDriveSercDrvE2E, RingExampleAxesAreEnabledByTheirApplication) {
  TempCard card;
  sercos3test::WriteAxesApp(card.workDir());
  ASSERT_NO_FATAL_FAILURE(sercos3test::PrepareRingCard(2, card.workDir(), card.cardDir(), sercos3test::kAxesDesc));
  Talo4Process t({"--card", card.cardDir(), "--nvram", card.workDir() + "/nvram.bin"});
  ASSERT_TRUE(t.started()) << t.output();
  ASSERT_TRUE(t.waitBootEnd()) << t.bootSeen();
  std::string sLog;
  EXPECT_TRUE(LogHolds(t, card.cardDir(), "CP4", 30000, &sLog)) << sLog;
  for (int iAxis : {0, 1}) {
    SCOPED_TRACE(iAxis);
    const std::string sWant = "DriveSercDrv " + std::to_string(iAxis) + ": command=";
    bool bEnabled = false;
    std::string sLine;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!bEnabled && std::chrono::steady_clock::now() < end) {
      const size_t from = t.output().size();
      t.shell("DriveSercDrvShow " + std::to_string(iAxis));
      if (t.waitForOutput(" axisState=", 3000, from)) {
        const std::string s = t.output().substr(from);
        const size_t at = s.find(sWant);
        sLine = at == std::string::npos ? s : s.substr(at, s.find('\n', at) - at);
        bEnabled = sLine.find("slaveType=1 axisState=3") != std::string::npos;
      }
      if (!bEnabled) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    EXPECT_TRUE(bEnabled) << sLine << "\n" << t.output();
  }
  t.shell("exit");
  EXPECT_EQ(t.waitExit(20000), 0);
}

// Drive2 configured virtual (WorkingMode 0): no drive on the bus answers
// for it, its drive object follows its command at once, and its axis is
// enabled and stands as the real one does.
TEST(CmpOrimDriveSercDrvE2E, AVirtualGenericDriveFollowsItsCommand) {
  TempCard card;
  sercos3test::WriteAxesApp(card.workDir());
  ASSERT_NO_FATAL_FAILURE(sercos3test::PrepareRingCard(2, card.workDir(), card.cardDir(),
                                                       std::string(sercos3test::kAxesDesc) +
                                                           "parameter Drive2 0xBF 8 32 value=0\n"));
  Talo4Process t({"--card", card.cardDir(), "--nvram", card.workDir() + "/nvram.bin"});
  ASSERT_TRUE(t.started()) << t.output();
  ASSERT_TRUE(t.waitBootEnd()) << t.bootSeen();
  std::string sLog;
  EXPECT_TRUE(LogHolds(t, card.cardDir(), "CP4", 30000, &sLog)) << sLog;
  std::string sLine;
  bool bStands = false;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!bStands && std::chrono::steady_clock::now() < end) {
    const size_t from = t.output().size();
    t.shell("DriveSercDrvShow 1");
    if (t.waitForOutput(" axisState=", 3000, from)) {
      const std::string s = t.output().substr(from);
      const size_t at = s.find("DriveSercDrv 1: command=");
      sLine = at == std::string::npos ? s : s.substr(at, s.find('\n', at) - at);
      const size_t fb = sLine.find(" feedback=");
      const size_t sp = fb == std::string::npos ? fb : sLine.find(' ', fb + 10);
      bStands = fb != std::string::npos && sp != std::string::npos &&
                sLine.substr(24, fb - 24) == sLine.substr(fb + 10, sp - fb - 10) &&
                sLine.find("slaveType=4 axisState=3") != std::string::npos;
    }
    if (!bStands) std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  EXPECT_TRUE(bStands) << sLine << "\n" << t.output();
  t.shell("exit");
  EXPECT_EQ(t.waitExit(20000), 0);
}

}  // namespace
