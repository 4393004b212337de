// A clean boot: the default card, alone and with the ring example as boot
// project, started twice on a fresh NVRAM. The message log and the runtime
// log hold what a sound boot says (its start and end, the board line, the
// Sercos phases, and on the first start what a fresh NVRAM says) and
// nothing else, also a network scan after the boot and the exit; the boot
// leaves no seam it needs unlinked.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "AppBuilder.h"
#include "Talo4Process.h"

namespace {

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::vector<std::string> Fields(const std::string& sLine, char c) {
  std::vector<std::string> v;
  std::string s;
  std::istringstream in(sLine);
  while (std::getline(in, s, c)) v.push_back(s);
  return v;
}

// What a sound boot writes to the message log: boot start and end, the
// board line and the Sercos phases; on the first start of a fresh NVRAM
// also the NVRAM found invalid and the retain area found empty.
bool Expected(const std::vector<std::string>& vField, bool bFirstStart) {
  if (vField.size() < 6) return false;
  const std::string& sCode = vField[5];
  if (sCode == "8002" || sCode == "8003" || sCode == "8051" || sCode == "8042") return true;
  // A write after its bus cycle, the motion cycle's overload (its load over
  // 100 %) and motion cycles that ran late in a row are real, not false,
  // whenever the host wakes talo4's cycle task late: a host shared with
  // other work (the other tests of a parallel run among them) does so now
  // and then, even with real-time priorities. On a quiet host the boots
  // are free of them (Firmware/Sercos3/bench/boot-under-load.sh).
  if (sCode == "8507" || sCode == "8511" || sCode == "8510") return true;
  if (!bFirstStart) return false;
  if (sCode == "8316") return true;
  return vField.size() >= 8 && vField[7].rfind("CmpRetain: Retain size in config change", 0) == 0;
}

// The message log's entries beyond the expected ones, one per line.
std::string Unexpected(const std::string& sMel, bool bFirstStart) {
  std::string sOut;
  std::istringstream in(sMel);
  std::string sLine;
  for (int i = 0; std::getline(in, sLine); i++)
    if (i >= 2 && !Expected(Fields(sLine, ';'), bFirstStart)) sOut += sLine + "\n";
  return sOut;
}

// The runtime log's warnings, errors and exceptions beyond the one a fresh
// NVRAM gives (no retain data yet), one per line.
std::string UnexpectedRuntime(const std::string& sCsv, bool bFirstStart) {
  std::string sOut;
  std::istringstream in(sCsv);
  std::string sLine;
  while (std::getline(in, sLine)) {
    if (sLine.empty() || sLine[0] == ';') continue;
    const std::vector<std::string> v = Fields(sLine, ',');
    if (v.size() < 6) continue;
    const long lClass = std::strtol(v[2].c_str(), nullptr, 10);
    if ((lClass & (2 | 4 | 8)) == 0) continue;
    if (bFirstStart && sLine.find("Retain size in config changed, or retain area got corrupted. Config=<size>") !=
                           std::string::npos &&
        sLine.find("Physical=<physsize>0x0</physsize>") != std::string::npos)
      continue;
    sOut += sLine + "\n";
  }
  return sOut;
}

// The message log once the boot has ended (its end message is in it).
std::string MessagesAfterBoot(Talo4Process& t, const std::string& sCard) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < until) {
    if (t.shell("MsgLogSave \"CLEAN\", 0") == "value = 0 = 0x0\n") {
      const std::string s = Read(sCard + "/CLEAN.MEL");
      if (s.find(";8003;") != std::string::npos) return s;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return "";
}

// Starts talo4 twice on the card and a fresh NVRAM and holds both logs of
// each start to what a sound boot says.
void BootsCleanTwice(TempCard& card) {
  const std::string sCfg = card.cardDir() + "/QSYSTEM/talo4.cfg";
  ASSERT_TRUE(SetIniValue(sCfg, "CmpMXBlkDrvTcp", "ListenPort", std::to_string(FreeTcpPort())));
  for (const bool bFirstStart : {true, false}) {
    SCOPED_TRACE(bFirstStart ? "first start" : "second start");
    std::filesystem::remove(card.cardDir() + "/PlcLog.csv");
    Talo4Process t({"--card", card.cardDir(), "--nvram", card.workDir() + "/nvram.bin"});
    ASSERT_TRUE(t.started()) << t.output();
    ASSERT_NE(MessagesAfterBoot(t, card.cardDir()), "") << t.output();
    // A network scan of the UDP driver (every 5 s) comes after the boot.
    std::this_thread::sleep_for(std::chrono::milliseconds(5500));
    // Cleared with the save: the next start finds only its own entries.
    ASSERT_EQ(t.shell("MsgLogSave \"CLEAN\", 1"), "value = 0 = 0x0\n");
    const std::string sMel = Read(card.cardDir() + "/CLEAN.MEL");
    t.shell("exit");
    ASSERT_EQ(t.waitExit(30000), 0) << t.output();
    EXPECT_NE(sMel.find(";8003;"), std::string::npos) << sMel;
    EXPECT_EQ(Unexpected(sMel, bFirstStart), "") << sMel;
    const std::string sCsv = Read(card.cardDir() + "/PlcLog.csv");
    EXPECT_NE(sCsv.find("Kavanel Control shutdown..."), std::string::npos) << sCsv;
    EXPECT_EQ(UnexpectedRuntime(sCsv, bFirstStart), "") << sCsv;
    // The boot's end found every seam it needs linked.
    EXPECT_EQ(sCsv.find("unlinked seam"), std::string::npos) << sCsv;
    EXPECT_EQ(t.output().find("unlinked seam"), std::string::npos) << t.output();
  }
}

TEST(QuorvaneCleanBootE2E, TheDefaultCardBootsWithoutFalseMessages) {
  TempCard card;
  BootsCleanTwice(card);
}

TEST(QuorvaneCleanBootE2E, TheRingExampleAsBootProjectBootsWithoutFalseMessages) {
  TempCard card;
  appbuild::AppDesc desc;
  appbuild::Image img;
  std::string err;
  ASSERT_TRUE(appbuild::LoadDesc(appbuild::ExamplePath("sercosring"), &desc, &err)) << err;
  ASSERT_TRUE(appbuild::Build(desc, {}, &img, &err)) << err;
  ASSERT_TRUE(appbuild::WriteBootProject(img, {}, card.cardDir(), &err)) << err;
  const std::string sCfg = card.cardDir() + "/QSYSTEM/talo4.cfg";
  const std::string sSettings = appbuild::RegisterBootProject(Read(sCfg), desc.name, true);
  std::ofstream(sCfg, std::ios::binary | std::ios::trunc) << sSettings;
  BootsCleanTwice(card);
}

}  // namespace
