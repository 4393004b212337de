// A clean boot: the default card, alone, with the ring example as boot
// project and with the ring example and a cam switch group of 1 ms,
// started twice on a fresh NVRAM. The message log and the runtime
// log hold what a sound boot says (its start and end, the board line, the
// Sercos phases, and on the first start what a fresh NVRAM says) and
// nothing else, also a network scan after the boot and the exit; the boot
// leaves no seam it needs unlinked.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "AppBuilder.h"
#include "RingBootProject.h"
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

// Whose the motion cycle's reported late cycles were, as talo4 itself
// recorded them (RtpShow): "host" where the host held talo4 back in them
// (woke its clock or cycle task late, did not run a task the cycle waited
// for), "own" where not, "none" where none was reported.
struct Whose {
  std::string sMissed, sLateRow, sOverload, sLateWrite;
  // How long lower tasks computed on, while the cycle task waited for the
  // processor, around the first late write.
  std::string sLowerHold;
  // How long the host held talo4 back, woke its clock late and lower tasks
  // held the processor over the reported row of late cycles (us).
  std::string sLateRowHolds;
  // The motion cycle's late cycles the host caused (RtpShow's "cycles
  // late, host's"): the host held talo4's tasks back in this run.
  long long llCyclesLateHost = 0;
  // The UDP block driver's four receive ports all held by others at a
  // probe of the test: with four more talo4 on the host (a parallel run
  // of the tests) the driver rightly finds none free.
  bool bUdpPortsTaken = false;
};

// True when none of the UDP block driver's receive ports (1740..1743) can
// be bound at talo4's address now: other processes hold them all.
bool UdpPortsTaken() {
  for (uint16_t uwPort = 1740; uwPort < 1744; uwPort++) {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) return false;
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(uwPort);
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool bFree = bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
    close(fd);
    if (bFree) return false;
  }
  return true;
}

bool IsNoFreeUdpPort(const std::string& s) { return s.find("No free receive-port") != std::string::npos; }

std::string WhoseField(const std::string& s, const std::string& sLabel) {
  const size_t at = s.find(sLabel);
  if (at == std::string::npos) return "";
  const size_t colon = s.find(": ", at);
  const size_t end = s.find('\n', colon);
  return colon == std::string::npos ? "" : s.substr(colon + 2, end == std::string::npos ? end : end - colon - 2);
}

Whose ReadWhose(Talo4Process& t) {
  const std::string s = RtpShowOf(t);
  if (s.empty()) return {};
  return {WhoseField(s, "missed cycle reported, whose"), WhoseField(s, "late row reported, whose"),
          WhoseField(s, "overload reported, whose"), WhoseField(s, "first late write, whose"),
          WhoseField(s, "first late write, lower hold"), WhoseField(s, "late row, us held, woke, lower"),
          RtpShowNumber(s, "cycles late, host's")};
}

// What a sound boot writes to the message log: boot start and end, the
// board line and the Sercos phases; on the first start of a fresh NVRAM
// also the NVRAM found invalid and the retain area found empty.
bool Expected(const std::vector<std::string>& vField, bool bFirstStart, const Whose& whose) {
  if (vField.size() < 6) return false;
  const std::string& sCode = vField[5];
  if (sCode == "8002" || sCode == "8003" || sCode == "8051" || sCode == "8042") return true;
  // A missed or late motion cycle and its overload are real, not false,
  // where the host held talo4 back in them: a host shared with other work
  // (the other tests of a parallel run among them, a virtual machine's
  // stolen time) does so now and then, even with real-time priorities.
  // Where it did not, a task of talo4 held the cycle back, which is a
  // fault, with the ring example too.
  if (sCode == "8510") {
    const bool bRow = vField.size() >= 8 && vField[7].rfind("late ", 0) == 0;
    return (bRow ? whose.sLateRow : whose.sMissed) == "host";
  }
  if (sCode == "8511") return whose.sOverload == "host";
  // A single write after its bus cycle needs the cycle task held back for
  // only a cycle or so: real where the host held talo4 back as long; one
  // of talo4's own is a fault (RtpShow names a lower task that held the
  // processor around it).
  if (sCode == "8507") return whose.sLateWrite == "host";
  // A cam switch group's pass late by a millisecond: the group leaves out
  // what it sees the host take (its own thread left unrun, the clock woken
  // late, the time-critical tasks held), not the host starving a task of
  // talo4 without a real-time thread that the group waits for. Real where
  // the host held talo4's motion cycles back in the same run; on a quiet
  // host no pass comes late.
  if (sCode == "8317") return whose.llCyclesLateHost > 0;
  if (whose.bUdpPortsTaken && vField.size() >= 8 && vField[7].rfind("CmpBlkDrvUdp: ", 0) == 0 &&
      IsNoFreeUdpPort(vField[7]))
    return true;
  if (!bFirstStart) return false;
  if (sCode == "8316") return true;
  return vField.size() >= 8 && vField[7].rfind("CmpRetain: Retain size in config change", 0) == 0;
}

// The message log's entries beyond the expected ones, one per line.
std::string Unexpected(const std::string& sMel, bool bFirstStart, const Whose& whose) {
  std::string sOut;
  std::istringstream in(sMel);
  std::string sLine;
  for (int i = 0; std::getline(in, sLine); i++)
    if (i >= 2 && !Expected(Fields(sLine, ';'), bFirstStart, whose)) sOut += sLine + "\n";
  return sOut;
}

// The runtime log's warnings, errors and exceptions beyond the one a fresh
// NVRAM gives (no retain data yet), one per line.
std::string UnexpectedRuntime(const std::string& sCsv, bool bFirstStart, bool bUdpPortsTaken) {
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
    if (bUdpPortsTaken && IsNoFreeUdpPort(sLine)) continue;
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
    ASSERT_TRUE(t.started());
    ASSERT_NE(MessagesAfterBoot(t, card.cardDir()), "");
    bool bUdpPortsTaken = UdpPortsTaken();
    // A network scan of the UDP driver (every 5 s) comes after the boot.
    std::this_thread::sleep_for(std::chrono::milliseconds(5500));
    bUdpPortsTaken = UdpPortsTaken() || bUdpPortsTaken;
    // Cleared with the save: the next start finds only its own entries.
    ASSERT_EQ(t.shell("MsgLogSave \"CLEAN\", 1"), "value = 0 = 0x0\n");
    const std::string sMel = Read(card.cardDir() + "/CLEAN.MEL");
    Whose whose = ReadWhose(t);
    whose.bUdpPortsTaken = bUdpPortsTaken;
    t.shell("exit");
    ASSERT_EQ(t.waitExit(30000), 0);
    EXPECT_NE(sMel.find(";8003;"), std::string::npos) << sMel;
    EXPECT_EQ(Unexpected(sMel, bFirstStart, whose), "")
        << sMel << "missed " << whose.sMissed << ", late row " << whose.sLateRow << " (us held, woke, lower "
        << whose.sLateRowHolds << "), overload "
        << whose.sOverload << ", late write " << whose.sLateWrite << ", lower hold " << whose.sLowerHold
        << ", cycles late host's " << whose.llCyclesLateHost << ", UDP ports "
        << (bUdpPortsTaken ? "all taken by others" : "free");
    const std::string sCsv = Read(card.cardDir() + "/PlcLog.csv");
    EXPECT_NE(sCsv.find("Kavanel Control shutdown..."), std::string::npos) << sCsv;
    EXPECT_EQ(UnexpectedRuntime(sCsv, bFirstStart, bUdpPortsTaken), "") << sCsv;
    // The boot's end found every seam it needs linked.
    EXPECT_EQ(sCsv.find("unlinked seam"), std::string::npos) << sCsv;
    EXPECT_EQ(t.output().find("unlinked seam"), std::string::npos);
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

// The ring example with a cam switch group running every millisecond,
// started: a pass the host held back is not the program's overrun (175).
TEST(QuorvaneCleanBootE2E, TheRingExampleWithAOneMillisecondCamGroupBootsWithoutFalseMessages) {
  TempCard card;
  std::string sName, sErr;
  const std::vector<CardFile> vFiles = RingCardFiles(RingCamGroup(), {}, &sName, &sErr);
  ASSERT_FALSE(vFiles.empty()) << sErr;
  for (const CardFile& f : vFiles)
    std::ofstream(card.cardDir() + "/" + f.path, std::ios::binary | std::ios::trunc) << f.content;
  const std::string sCfg = card.cardDir() + "/QSYSTEM/talo4.cfg";
  const std::string sSettings = appbuild::RegisterBootProject(Read(sCfg), sName, true);
  std::ofstream(sCfg, std::ios::binary | std::ios::trunc) << sSettings;
  BootsCleanTwice(card);
}

}  // namespace
