// A fast task in a booted talo4: beside the ring example (so the motion
// cycle runs), a task of external event "RTP_AXIS" is bound at the boot's
// end to the axes' stage of the cycle. Its event cell then holds the
// stage's semaphore, not its own; it runs once per cycle while the stages
// flush, and not at all while they do not.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>

#include "AppBuilder.h"
#include "OnlineController.h"
#include "RingBootProject.h"
#include "Talo4Process.h"

namespace {

namespace fs = std::filesystem;

// The ring example with a fast task counting its runs.
std::vector<CardFile> RingWithFastTask(std::string* pName, std::string* pErr) {
  const fs::path example = fs::path(appbuild::ExamplePath("sercosring")).parent_path();
  std::string desc = ReadWholeFile(example / "sercosring.desc");
  std::string src = ReadWholeFile(example / "sercosring.c");
  desc +=
      "task FastTask kind=external extevent=RTP_AXIS priority=1 body=fast_cycle\n"
      "symbol Fast.runs fast_runs UDINT ro\n";
  src +=
      "\nuint32_t fast_runs = 0;\n"
      "void fast_cycle(const TALO4_TASK_PARAMS* p) {\n"
      "  (void)p;\n"
      "  fast_runs++;\n"
      "}\n";
  return BootProjectFiles(desc, "sercosring.c", src, pName, pErr);
}

// The task's run count read by talo4-online; -1 when it could not be read.
long long Runs(int port, const std::string& app) {
  std::string out;
  RunTool("--port " + std::to_string(port) + " login Everyone \"\" app-login " + app + " var-read Fast.runs", &out);
  std::smatch m;
  if (!std::regex_search(out, m, std::regex("Fast\\.runs = ([0-9]+)"))) return -1;
  return std::atoll(m[1].str().c_str());
}

// The motion cycle's passes as RtpShow prints them; -1 when absent.
long long CyclesRun(const std::string& s) {
  std::smatch m;
  if (!std::regex_search(s, m, std::regex("cycles run +: ([0-9]+)"))) return -1;
  return std::atoll(m[1].str().c_str());
}

}  // namespace

TEST(FastTaskE2E, ATaskOfTheAxesStageRunsWithTheMotionCycle) {
  std::string name, err;
  const std::vector<CardFile> files = RingWithFastTask(&name, &err);
  ASSERT_FALSE(files.empty()) << err;
  const int port = FreeTcpPort();
  ASSERT_GT(port, 0);
  Talo4Process t({}, {{"CmpApp", "Application.1", name}, {"CmpMXBlkDrvTcp", "ListenPort", std::to_string(port)}},
                 files);
  ASSERT_TRUE(t.started()) << t.output();
  const auto shell = [&t](const std::string& s) {
    const size_t n = t.output().size();
    const std::string r = t.shell(s.c_str());
    return r + t.output().substr(n);
  };

  // The binding of the boot's end: the cell holds another semaphore than
  // the task's own.
  std::smatch m;
  std::string show;
  const std::regex binding("lTriggerEnum 10 lTaskId 0x[0-9a-f]+ semidOld (0x[0-9a-f]+)\\s+pCSysEvent->hEvent (0x[0-9a-f]+)");
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < until) {
    show = shell("IoDrvOrimShow");
    if (std::regex_search(show, m, binding)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  ASSERT_EQ(3u, m.size()) << show << t.output();
  EXPECT_NE(m[1].str(), m[2].str()) << show;

  // Once the server answers, the application is started; the task still
  // stands while the stages do not flush.
  long long lBefore = -1;
  const auto until2 = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (lBefore < 0 && std::chrono::steady_clock::now() < until2) {
    lBefore = Runs(port, name);
    if (lBefore < 0) std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  ASSERT_GE(lBefore, 0) << t.output();
  std::string out;
  RunTool("--port " + std::to_string(port) + " login Everyone \"\" app-login " + name + " app-start app-state", &out);
  ASSERT_NE(std::string::npos, out.find("app-state: run")) << out;
  lBefore = Runs(port, name);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(lBefore, Runs(port, name));

  shell("TestRtpFastSemEnable 1");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // One run per cycle; the reads of the two counts lie a few cycles apart.
  // An overload the host's load caused (the controller says whose) stops
  // the stages before the axes' for the rest of the run, the task with
  // them: it is acknowledged as a user would, and the count taken again.
  for (int iTry = 1;; iTry++) {
    const long long lCyclesA = CyclesRun(shell("RtpShow"));
    const long long lA = Runs(port, name);
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    const long long lB = Runs(port, name);
    const std::string sShowB = shell("RtpShow");
    const long long lCyclesB = CyclesRun(sShowB);
    ASSERT_GT(lCyclesB - lCyclesA, 100) << t.output();
    if (HostOverloadStoppedMotion(sShowB) && iTry < 3) {
      std::printf("The host's load stopped the motion steps: acknowledged, counted again.\n%s", sShowB.c_str());
      AcknowledgeOverload(t);
      continue;
    }
    EXPECT_NEAR(static_cast<double>(lCyclesB - lCyclesA), static_cast<double>(lB - lA),
                0.1 * static_cast<double>(lCyclesB - lCyclesA) + 20)
        << lA << " then " << lB << " runs, " << lCyclesA << " then " << lCyclesB << " cycles\n"
        << sShowB;
    break;
  }
  shell("TestRtpFastSemEnable 0");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const long long lC = Runs(port, name);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(lC, Runs(port, name));
  // From the kernel shell: the motion task's priority by kind, and a name
  // no IEC task has.
  EXPECT_NE(std::string::npos, shell("SetTaskPriorityIec 83, 40").find("value = 0 = 0x0"));
  EXPECT_NE(std::string::npos, shell("SetFastSyncTaskByName \"NoSuchTask\", 10, 0, 0").find("value = -1"));
  EXPECT_NE(std::string::npos, shell("SetFastSyncTaskByName \"FastTask\", 99, 0, 0").find("value = -2"));
  t.closeConsole();
  EXPECT_EQ(0, t.waitExit(20000)) << t.output();
}
