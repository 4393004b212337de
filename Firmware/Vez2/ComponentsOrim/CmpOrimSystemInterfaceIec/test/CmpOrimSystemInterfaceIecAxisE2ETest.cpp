// An axis moved by a downloaded application in a booted talo4: the
// builder's example "sercosaxis" (the ring of two generic drives, its
// first axis driven by a 1 ms task) is downloaded as boot project with
// talo4-online, talo4 starts again on the same card and runs the ring up
// to phase 4; one client traces the task's reference position and axis
// state while a second one writes the start of the move.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "AppBuilder.h"
#include "OnlineController.h"
#include "TraceCsv.h"

namespace {

namespace fs = std::filesystem;

std::string Slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Saves the message log on the card until it holds the text, at most
// the given time; the last saved log.
std::string LogUntil(Talo4Process& t, const std::string& sCard, const std::string& sText,
                     std::chrono::seconds within) {
  const auto end = std::chrono::steady_clock::now() + within;
  std::string s;
  do {
    if (t.shell("MsgLogSave \"AXMOVE\", 0") == "value = 0 = 0x0\n") s = Slurp(sCard + "/AXMOVE.MEL");
    if (s.find(sText) != std::string::npos) return s;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  } while (std::chrono::steady_clock::now() < end);
  return s;
}

// A value talo4-online read by name: the number after "name = ". NaN when
// the name was not read.
double ReadNumber(const std::string& sOut, const std::string& sName) {
  const size_t at = sOut.find(sName + " = ");
  if (at == std::string::npos) return std::nan("");
  return std::stod(sOut.substr(at + sName.size() + 3));
}

class AxisApp : public ::testing::Test {
 protected:
  void SetUp() override {
    m_port = FreeTcpPort();
    ASSERT_GT(m_port, 0);
    for (const CardFile& f : UserCard()) std::ofstream(fs::path(m_card.cardDir()) / f.path) << f.content;
    ASSERT_TRUE(SetIniValue(m_card.cardDir() + "/QSYSTEM/talo4.cfg", "CmpMXBlkDrvTcp", "ListenPort",
                            std::to_string(m_port)));
    m_sTool = "--port " + std::to_string(m_port) + " login alice secret1 ";
    std::string err;
    appbuild::AppDesc desc;
    ASSERT_TRUE(appbuild::LoadDesc(appbuild::ExamplePath("sercosaxis"), &desc, &err) &&
                appbuild::Build(desc, {}, &m_img, &err))
        << err;
  }

  // The example downloaded as boot project in a first run of talo4, then
  // talo4 started again on the card: the ring in phase 4, the
  // application started. sExample names the example or its description.
  void DownloadAndRestart(const std::string& sExample = "sercosaxis", bool bAutostart = false) {
    std::unique_ptr<Talo4Process> p = StartOnCard(m_card, m_port, "nvram.bin");
    ASSERT_TRUE(p);
    std::string out;
    RunTool(m_sTool + "app-create AxisApp app-login AxisApp app-download " + sExample +
                (bAutostart ? " app-autostart AxisApp on" : "") + " app-logout",
            &out);
    ASSERT_NE(std::string::npos, out.find("app-download: result 0")) << out << p->output();
    p->closeConsole();
    ASSERT_EQ(0, p->waitExit(20000)) << p->output();
    m_bAutostart = bAutostart;
    ASSERT_NO_FATAL_FAILURE(Restart());
  }

  // talo4 started on the card with the boot project: the ring in phase 4,
  // the application started (by the client unless it starts with talo4).
  void Restart() {
    std::string out;
    m_p = StartOnCard(m_card, m_port, "nvram.bin");
    ASSERT_TRUE(m_p);
    ASSERT_TRUE(m_p->waitBootEnd()) << m_p->bootSeen();
    const std::string sLog = LogUntil(*m_p, m_card.cardDir(), ";CP4;", std::chrono::seconds(30));
    ASSERT_NE(std::string::npos, sLog.find(";CP4;")) << sLog;
    if (!m_bAutostart) {
      ASSERT_EQ(0, RunTool(m_sTool + "app-login AxisApp app-start app-logout", &out)) << out;
    }
  }

  // Reads the application's variables by name.
  std::string Read(const std::vector<std::string>& vNames) {
    std::string sCmd = m_sTool, out;
    for (const std::string& x : vNames) sCmd += " var-read Axis." + x;
    RunTool(sCmd, &out);
    return out;
  }

  // Waits until the axis stands under control (state 3).
  bool Standing() {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < end) {
      if (ReadNumber(Read({"state"}), "Axis.state") == 3) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

  // One client traces the variables in the task's cycles for lMs (a
  // second by default) while a second one starts the move and, once the
  // axis stands at the target, lets the program set its position; the
  // samples of each variable (the file itself in *psCsv when given). With
  // sPlot the trace is drawn there too.
  std::map<std::string, std::vector<double>> TraceMove(const std::string& sTask, const std::string& sVars,
                                                       std::string* psOut, int lMs = 1000,
                                                       const std::string& sPlot = "", std::string* psCsv = nullptr) {
    const std::string sCsv = m_card.workDir() + "/" + sTask + ".csv";
    std::thread tracer([&] {
      RunTool(m_sTool + "trace AxisApp " + sTask + " " + std::to_string(lMs) + " " + sCsv + " " + sVars +
                  (sPlot.empty() ? "" : " --plot " + sPlot),
              psOut);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::string out;
    EXPECT_EQ(0, RunTool(m_sTool + "var-write Axis.go TRUE", &out)) << out;
    // Read now and then, not back to back: the tracing client must keep
    // up with the task's samples.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(lMs);
    for (;;) {
      out = Read({"state", "refpos"});
      if ((ReadNumber(out, "Axis.state") == 3 && ReadNumber(out, "Axis.refpos") == 1000.0) ||
          std::chrono::steady_clock::now() >= until)
        break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(0, RunTool(m_sTool + "var-write Axis.go FALSE", &out)) << out;
    tracer.join();
    const std::string sFile = Slurp(sCsv);
    if (psCsv != nullptr) *psCsv = sFile;
    return TraceCsvValues(sFile);
  }

  // The example's program and the ring source it includes, copied into
  // the card's work folder for a test to change; the copy's folder, and in
  // *psDesc the example's description.
  fs::path CopyExample(std::string* psDesc) {
    const fs::path example = fs::path(appbuild::ExamplePath("sercosaxis")).parent_path();
    const fs::path work = fs::path(m_card.workDir()) / "examples";
    fs::create_directories(work / "sercosaxis");
    fs::create_directories(work / "sercosring");
    fs::copy_file(example.parent_path() / "sercosring" / "sercosring.c", work / "sercosring" / "sercosring.c");
    fs::copy_file(example / "sercosaxis.c", work / "sercosaxis" / "sercosaxis.c");
    *psDesc = Slurp((example / "sercosaxis.desc").string());
    return work / "sercosaxis";
  }

  void Stop() {
    m_p->closeConsole();
    EXPECT_EQ(0, m_p->waitExit(20000)) << m_p->output();
  }

  TempCard m_card;
  bool m_bAutostart = false;
  int m_port = -1;
  std::string m_sTool;
  appbuild::Image m_img;
  std::unique_ptr<Talo4Process> m_p;
};

// The move traced from its start, and drawn: the reference position
// never runs backwards, changes while the axis is positioning (state 5)
// and ends at exactly the target with the axis standing again (state 3);
// the positioning's and the position setting's results 0, the axis then
// at 500.0, and the axis that does not exist at the call's preset -1.0.
// Throughout, the axis's position read by address equals its reference
// position, the exchanged position is read without failure and with an
// age, the object's name is its configured device name, and the axis
// that does not exist is at 0.0.
TEST_F(AxisApp, ADownloadedApplicationMovesAnAxis) {
  ASSERT_NO_FATAL_FAILURE(DownloadAndRestart());
  ASSERT_TRUE(Standing()) << Read({"state", "step"}) << m_p->output();

  std::string sTrace;
  // Traced for 1.5 s: the client that starts the move may itself start
  // late on a busy host.
  const std::string sPlot = m_card.workDir() + "/move.png";
  std::map<std::string, std::vector<double>> m = TraceMove(
      "AxisTask", TraceVar(m_img, "refpos", 15, 8) + "," + TraceVar(m_img, "state", 8, 4), &sTrace, 1500, sPlot);
  const std::vector<double>& vPos = m["refpos"];
  const std::vector<double>& vState = m["state"];
  const size_t n = std::min(vPos.size(), vState.size());
  ASSERT_GT(n, 100u) << sTrace;
  // The trace drawn as a picture as well.
  EXPECT_NE(std::string::npos, sTrace.find("trace: plot written to " + sPlot)) << sTrace;
  const std::string sPng = Slurp(sPlot);
  EXPECT_EQ(0u, sPng.find("\x89PNG\r\n\x1a\n")) << sTrace;
  EXPECT_GT(sPng.size(), 8000u) << sTrace;
  // Traced from before the start.
  EXPECT_LT(vPos[0], 1000.0);
  // The first sample at the target standing, then the samples until the
  // position setting, then those after it.
  size_t at = 0;
  while (at < n && !(vPos[at] == 1000.0 && vState[at] == 3)) at++;
  ASSERT_LT(at, n) << "never standing at 1000.0: " << sTrace << "first " << vPos[0] << " in state " << vState[0]
                    << ", last " << vPos[n - 1] << " in state " << vState[n - 1] << ", highest "
                    << *std::max_element(vPos.begin(), vPos.begin() + static_cast<std::ptrdiff_t>(n));
  bool bMovedIn5 = false;
  for (size_t i = 1; i <= at; i++) {
    EXPECT_GE(vPos[i], vPos[i - 1]) << "sample " << i;
    bMovedIn5 = bMovedIn5 || (vState[i] == 5 && vPos[i] != vPos[i - 1]);
  }
  EXPECT_TRUE(bMovedIn5);
  size_t end = at;
  while (end < n && vPos[end] == 1000.0) EXPECT_EQ(3, vState[end++]) << "sample " << end;
  for (size_t i = end; i < n; i++) EXPECT_EQ(500.0, vPos[i]) << "sample " << i;

  std::string out;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  do {
    out = Read({"startres", "setres", "refpos", "refpos5", "step"});
    if (ReadNumber(out, "Axis.step") == 3) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  } while (std::chrono::steady_clock::now() < until);
  EXPECT_EQ(0, ReadNumber(out, "Axis.startres")) << out;
  EXPECT_EQ(0, ReadNumber(out, "Axis.setres")) << out;
  EXPECT_EQ(500.0, ReadNumber(out, "Axis.refpos")) << out;
  EXPECT_EQ(-1.0, ReadNumber(out, "Axis.refpos5")) << out;
  // The system functions by address on the same axis, during and after
  // the move.
  out = Read({"posdiff", "pvenres", "pvres", "pvage", "nameres", "name8", "pos5", "velocity"});
  EXPECT_EQ(0.0, ReadNumber(out, "Axis.posdiff")) << out;
  EXPECT_EQ(0, ReadNumber(out, "Axis.pvenres")) << out;
  EXPECT_EQ(0, ReadNumber(out, "Axis.pvres")) << out;
  EXPECT_GE(ReadNumber(out, "Axis.pvage"), 0.0) << out;
  EXPECT_EQ(0, ReadNumber(out, "Axis.nameres")) << out;
  EXPECT_EQ(0.0, ReadNumber(out, "Axis.pos5")) << out;
  // "Drive1" as the name's first eight bytes.
  EXPECT_EQ(0x0000316576697244ull, std::stoull(out.substr(out.find("Axis.name8 = ") + 13))) << out;
  Stop();
}

// The example as a boot project that starts with talo4: its first cycle
// already reaches the axis by its address, so the position exchange it
// enables once, in that cycle, is on; the axis then moves as the client
// asks.
TEST_F(AxisApp, AnAutostartBootProjectReachesItsAxisInItsFirstCycle) {
  ASSERT_NO_FATAL_FAILURE(DownloadAndRestart("sercosaxis"));
  const std::string out = Read({"pvenres", "nameres"});
  EXPECT_EQ(0, ReadNumber(out, "Axis.pvenres")) << out;
  EXPECT_EQ(0, ReadNumber(out, "Axis.nameres")) << out;
  ASSERT_TRUE(Standing()) << Read({"state", "step"}) << m_p->output();
  Stop();
}

// The example's move on axes with a modulo range of one revolution
// (ModuloValue 524288, 360.0 units): the command wraps at every
// revolution and the simulated drive follows it the shortest way, so
// after the move to 1000.0 and the position set to 500.0 the first axis's
// actual position is its reference position again.
TEST_F(AxisApp, AModuloAxisKeepsItsRevolutionsOnTheSimulatedRing) {
  std::string sDesc;
  const fs::path dir = CopyExample(&sDesc);
  for (size_t at; (at = sDesc.find("0x8F 8 32 value=0\n")) != std::string::npos;)
    sDesc.replace(at, 18, "0x8F 8 32 value=524288\n");
  std::ofstream(dir / "sercosaxis.desc") << sDesc;
  ASSERT_NO_FATAL_FAILURE(DownloadAndRestart((dir / "sercosaxis.desc").string()));
  ASSERT_TRUE(Standing()) << Read({"state", "step"}) << m_p->output();
  std::string out;
  ASSERT_EQ(0, RunTool(m_sTool + "var-write Axis.go TRUE", &out)) << out;
  // Once the program has taken the start (step 2), FALSE lets it set the
  // position as soon as the axis stands at the target.
  bool bReleased = false;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  do {
    out = Read({"step", "refpos"});
    if (ReadNumber(out, "Axis.step") == 3) break;
    if (!bReleased && ReadNumber(out, "Axis.step") == 2) {
      std::string w;
      EXPECT_EQ(0, RunTool(m_sTool + "var-write Axis.go FALSE", &w)) << w;
      bReleased = true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  } while (std::chrono::steady_clock::now() < until);
  ASSERT_EQ(3, ReadNumber(out, "Axis.step")) << out;
  EXPECT_EQ(500.0, ReadNumber(out, "Axis.refpos")) << out;
  // The drive has settled on its command.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const auto Shown = [&](const std::string& sLogAdr) {
    const size_t from = m_p->output().size();
    m_p->shell("ShowPar " + sLogAdr);
    m_p->waitForOutput("Par content ", 10000, from);
    m_p->waitForOutput("\n", 1000, m_p->output().find("Par content ", from));
    const size_t at = m_p->output().find("Par content ", from);
    return at == std::string::npos ? std::nan("") : std::stod(m_p->output().substr(at + 12));
  };
  EXPECT_NEAR(500.0, Shown("0x66010011"), 1e-6);  // RefPosition
  EXPECT_NEAR(500.0, Shown("0x66010012"), 0.01);  // Position
  Stop();
}

// A drive setting written while talo4 runs and saved with the system
// function survives the next starts: the saved file also holds the bus
// master's cycle time, a value the configuration keeps in the parameter
// itself. Both starts after the save run the ring up to phase 4, and the
// first axis's "ModuloValue" reads the saved 524288 each time.
TEST_F(AxisApp, ASavedDriveSettingSurvivesTwoRestarts) {
  ASSERT_NO_FATAL_FAILURE(DownloadAndRestart());
  // 524288 = 0x00080000 in four bytes, little-endian.
  std::smatch m;
  const std::string sAlloc = m_p->shell("calloc 1, 4");
  ASSERT_TRUE(std::regex_search(sAlloc, m, std::regex("= (0x[0-9a-f]+)"))) << sAlloc;
  const std::string sBuffer = m[1];
  ASSERT_FALSE(sBuffer.empty()) << m_p->output();
  char acThird[24];
  std::snprintf(acThird, sizeof acThird, "0x%llx", std::stoull(sBuffer, nullptr, 16) + 2);
  m_p->shell(std::string("memset ") + acThird + ", 8, 1");
  EXPECT_EQ("value = 0 = 0x0\n", m_p->shell("SysBauSetParameter 0x8066, 0, 0x8F, " + sBuffer + ", 4"));
  EXPECT_EQ("value = 0 = 0x0\n", m_p->shell("SysSaveParameterIec"));
  const std::string sFile = Slurp(m_card.cardDir() + "/IoConfig.par");
  EXPECT_NE(std::string::npos, sFile.find("32870, 0, 143, 32, 0, 00080000\n")) << sFile;
  EXPECT_NE(std::string::npos, sFile.find("32902, 0, 1, 32, 0, 000f4240\n")) << sFile;
  for (int iStart = 1; iStart <= 2; iStart++) {
    Stop();
    ASSERT_NO_FATAL_FAILURE(Restart()) << "start " << iStart;
    const size_t from = m_p->output().size();
    m_p->shell("ShowPar 0x6601008F");
    EXPECT_TRUE(m_p->waitForOutput("Par Content: 524288\n", 10000, from))
        << "start " << iStart << m_p->output().substr(from);
  }
  Stop();
}

// The task of the axes stage, bound at the boot's end, runs once per
// motion cycle while the stages flush: its event cell holds the stage's
// semaphore, not the task's own. Traced during the move, it gives a
// second of cycles, each run counted once, and a new actual position in
// every cycle from the move's first step to the target. The runs are
// counted against the time the trace's own stamps span on the
// controller's clock, less the motion cycles the controller counted as
// lost to the host meanwhile: a client the host lets trace a little
// longer, or a host that held the controller back, is no fault of
// talo4's.
TEST_F(AxisApp, ATaskOnTheAxesStageFollowsTheMove) {
  ASSERT_NO_FATAL_FAILURE(DownloadAndRestart());
  // An overload the host's load caused (the controller says whose) stops
  // the stages before the axes' for the rest of the run, the task with
  // them: the run is then made again on a new start of talo4, at most
  // twice.
  for (int iTry = 1;; iTry++) {
    ASSERT_TRUE(Standing()) << Read({"state", "step"}) << m_p->output();
    m_p->shell("TestRtpFastSemEnable 1");
    const std::regex binding(
        "lTriggerEnum 10 lTaskId 0x[0-9a-f]+ semidOld (0x[0-9a-f]+)\\s+pCSysEvent->hEvent (0x[0-9a-f]+)");
    std::smatch m;
    std::string sShow;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < until) {
      const size_t from = m_p->output().size();
      m_p->shell("IoDrvOrimShow");
      m_p->waitForOutput("pCSysEvent->hEvent", 500, from);
      sShow = m_p->output().substr(from);
      if (std::regex_search(sShow, m, binding)) break;
    }
    ASSERT_EQ(3u, m.size()) << sShow;
    EXPECT_NE(m[1].str(), m[2].str()) << sShow;

    std::string sTrace, sCsv;
    const long long llLostBefore = RtpShowNumber(RtpShowOf(*m_p), "cycles lost");
    std::map<std::string, std::vector<double>> v =
        TraceMove("FastTask", TraceVar(m_img, "fastruns", 12, 4) + "," + TraceVar(m_img, "fastpos", 15, 8), &sTrace,
                  1000, "", &sCsv);
    const std::string sRtp = RtpShowOf(*m_p);
    const std::vector<double>& vRuns = v["fastruns"];
    const std::vector<double>& vPos = v["fastpos"];
    if (iTry < 3 && vRuns.size() < 998 && HostOverloadStoppedMotion(sRtp)) {
      std::printf("The host's load stopped the motion steps after %zu runs: talo4 starts again.\n", vRuns.size());
      Stop();
      ASSERT_NO_FATAL_FAILURE(Restart());
      continue;
    }
    // The milliseconds of the controller's clock the runs' samples span.
    long long llFirst = -1, llLast = -1;
    int lShared = 0;
    for (const TraceSample& t : TraceSamples(sCsv)) {
      if (t.sVar != "fastruns") continue;
      const long long ll = std::stoll(t.sStamp);
      if (ll == llLast) lShared++;
      if (llFirst < 0) llFirst = ll;
      llLast = ll;
    }
    if (lShared > 0) std::printf("%d runs shared their millisecond's stamp with the run before.\n", lShared);
    ASSERT_GE(llFirst, 0) << sTrace;
    const long long llSpan = llLast - llFirst + 1;
    const long long llLost = RtpShowNumber(sRtp, "cycles lost") - llLostBefore;
    ASSERT_GE(llLostBefore, 0) << sRtp;
    if (llLost > 0) std::printf("%lld motion cycles lost to the host in the trace's window.\n", llLost);
    EXPECT_GE(llSpan, 990) << sTrace;
    const long long llRuns = static_cast<long long>(vRuns.size());
    EXPECT_LE(llRuns, llSpan + 2) << sTrace;
    EXPECT_GE(llRuns, llSpan - llLost - 2) << sTrace << sRtp;
    // The recording stopped before its last read: both records hold the
    // same cycles.
    EXPECT_EQ(vRuns.size(), vPos.size()) << sTrace;
    const size_t n = std::min(vRuns.size(), vPos.size());
    ASSERT_GT(n, 0u) << sTrace;
    for (size_t i = 1; i < n; i++) EXPECT_EQ(vRuns[i - 1] + 1, vRuns[i]) << "sample " << i;
    // From the first step of the move to the first sample at the target.
    size_t first = 1;
    while (first < n && vPos[first] == vPos[0]) first++;
    size_t at = first;
    while (at < n && vPos[at] != 1000.0) at++;
    ASSERT_LT(at, n) << "the target not reached: " << sTrace;
    for (size_t i = first; i <= at; i++) EXPECT_GT(vPos[i], vPos[i - 1]) << "sample " << i;
    m_p->shell("TestRtpFastSemEnable 0");
    break;
  }
  Stop();
}

}  // namespace

namespace {

// Beside the example's program, a task that moves both axes of the ring
// far (for hours) once "Mon.far" is written 1, and from the moment both
// move counts the cycles in which one of them does not; "Mon.arm" written
// TRUE keeps the first axis's state of the task's next cycle.
const char kMonitorSource[] = R"(#include "talo4app.h"
TALO4_EXTERNAL(GetAxisState);
TALO4_EXTERNAL(ControllerEnableSet);
TALO4_EXTERNAL(PosStart3);
typedef struct { uint32_t type, instance, parameter; } MON_ADR;
#pragma pack(push, 4)
typedef struct { MON_ADR adr; int32_t result; } MON_CALL;
typedef struct {
  MON_ADR adr;
  double target;
  float v, ve, a, d, ae, j;
  uint16_t mode, pad;
  int32_t job;
  int32_t result;
} MON_START;
#pragma pack(pop)
uint8_t mon_far, mon_arm;
int32_t mon_state0, mon_state1, mon_drops, mon_armed = -1, mon_startres = 99;
static int32_t mon_axis_state(uint32_t i) {
  MON_CALL c = {{0x8066, i, 0}, -1};
  TALO4_CALL(GetAxisState, &c);
  return c.result;
}
void mon_cycle(const TALO4_TASK_PARAMS* p) {
  (void)p;
  const int32_t s0 = mon_axis_state(0), s1 = mon_axis_state(1);
  mon_state0 = s0;
  mon_state1 = s1;
  if (mon_arm) {
    mon_armed = s0;
    mon_arm = 0;
  }
  if (mon_far == 1) {
    for (uint32_t i = 0; i < 2; i++) {
      if ((i == 0 ? s0 : s1) >= 3) continue;
      MON_CALL e = {{0x8066, i, 0}, 99};
      TALO4_CALL(ControllerEnableSet, &e);
    }
    if (s0 == 3 && s1 == 3) {
      for (uint32_t i = 0; i < 2; i++) {
        MON_START m = {{0x8066, i, 0}, 1.0e7, 1000.0f, 0.0f, 1e5f, 1e5f, 0.0f, 1e7f, 2, 0, -1, 99};
        TALO4_CALL(PosStart3, &m);
        if (m.result != 0 || i == 0) mon_startres = m.result;
      }
      mon_far = 2;
    }
  } else if (mon_far == 2 && s0 == 5 && s1 == 5) {
    mon_far = 3;
  } else if (mon_far == 3 && (s0 != 5 || s1 != 5)) {
    mon_drops++;
  }
}
)";

}  // namespace

// Two applications on one controller: A (the example, holding the I/O
// configuration) moves both ring axes while a second application B,
// without a configuration of its own, is downloaded, started and deleted
// three times; A's axes move on throughout, their enables and jobs as A
// left them. A's own stop still withdraws its axes' enables and clears
// their jobs, as with a single application.
TEST_F(AxisApp, AnotherApplicationsDownloadLeavesRunningMotionAlone) {
  std::string sDesc;
  const fs::path dir = CopyExample(&sDesc);
  std::ofstream(dir / "monitor.c") << kMonitorSource;
  const size_t at = sDesc.find("task AxisTask");
  ASSERT_NE(at, std::string::npos);
  sDesc.insert(at,
               "source monitor.c\ntask MonTask kind=cyclic interval=1000 priority=6 body=mon_cycle\n"
               "symbol Mon.far mon_far USINT\nsymbol Mon.arm mon_arm BOOL\nsymbol Mon.state0 mon_state0 DINT ro\n"
               "symbol Mon.state1 mon_state1 DINT ro\nsymbol Mon.drops mon_drops DINT ro\n"
               "symbol Mon.armed mon_armed DINT ro\nsymbol Mon.startres mon_startres DINT ro\n");
  std::ofstream(dir / "sercosaxis.desc") << sDesc;
  ASSERT_NO_FATAL_FAILURE(DownloadAndRestart((dir / "sercosaxis.desc").string()));
  ASSERT_TRUE(Standing()) << Read({"state", "step"}) << m_p->output();

  const auto ReadMon = [&](const std::vector<std::string>& v) {
    std::string sCmd = m_sTool, out;
    for (const std::string& x : v) sCmd += " var-read Mon." + x;
    RunTool(sCmd, &out);
    return out;
  };
  std::string out;
  ASSERT_EQ(0, RunTool(m_sTool + "app-login AxisApp var-write Mon.far 1 app-logout", &out)) << out;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  do {
    out = ReadMon({"far", "state0", "state1", "startres"});
    if (ReadNumber(out, "Mon.far") == 3) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  } while (std::chrono::steady_clock::now() < until);
  ASSERT_EQ(3, ReadNumber(out, "Mon.far")) << out << m_p->output();
  EXPECT_EQ(0, ReadNumber(out, "Mon.startres")) << out;

  for (int i = 1; i <= 3; i++) {
    EXPECT_EQ(0, RunTool(m_sTool + "app-create B app-login B app-download counter app-start app-logout", &out))
        << "round " << i << ": " << out;
    EXPECT_NE(std::string::npos, out.find("app-download: result 0")) << out;
    EXPECT_EQ(0, RunTool(m_sTool + "app-login B app-stop app-logout app-delete B", &out))
        << "round " << i << ": " << out;
    EXPECT_NE(std::string::npos, out.find("app-delete \"B\": result 0")) << out;
  }
  // Still moving: no cycle since saw either axis leave its move.
  out = ReadMon({"drops", "state0", "state1"});
  EXPECT_EQ(0, ReadNumber(out, "Mon.drops")) << out;
  EXPECT_EQ(5, ReadNumber(out, "Mon.state0")) << out;
  EXPECT_EQ(5, ReadNumber(out, "Mon.state1")) << out;

  // A's own stop reaches its axes: stopped and started again, its first
  // cycle finds the first axis without its enable and its job.
  EXPECT_EQ(0, RunTool(m_sTool + "app-login AxisApp app-stop var-write Mon.arm TRUE app-start app-logout", &out))
      << out;
  const auto until2 = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  do {
    out = ReadMon({"armed"});
    if (ReadNumber(out, "Mon.armed") != -1) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  } while (std::chrono::steady_clock::now() < until2);
  EXPECT_LT(ReadNumber(out, "Mon.armed"), 3) << out;
  EXPECT_GE(ReadNumber(out, "Mon.armed"), 0) << out;
  Stop();
}
