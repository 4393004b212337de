// The runtime's start task on the real scheduler: "MainLoop" brings the
// manager up, runs the communication cycle every ten ticks and takes the
// components down once told to exit; the settings file it starts with.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "CM.h"
#include "CMMain.h"
#include "CmDoubles.h"
#include "kernelHost.h"
#include "taskLib.h"
#include "tickLib.h"

using namespace cmtest;

namespace {

const char* const kCfg = "ide0:\\QSYSTEM\\talo4.cfg";

// The probe's orders and what it saw.
bool s_bExitAtInit;
long s_lPrintedBeforeExit = -1;  // bytes on stdout when CH_EXIT_COMM came

RTS_RESULT ExitProbeHook(RTS_UI32 h, RTS_UINTPTR, RTS_UINTPTR) {
  world().hooks.emplace_back("CmpExitProbe", h);
  if (h == CH_INIT && s_bExitAtInit) PlcExit();
  if (h == CH_EXIT_COMM) {
    fflush(stdout);
    struct stat st;
    if (fstat(STDOUT_FILENO, &st) == 0) s_lPrintedBeforeExit = static_cast<long>(st.st_size);
  }
  return ERR_OK;
}

}  // namespace

RTS_RESULT CmpExitProbe__Entry(INIT_STRUCT* s) {
  world().entries.push_back("CmpExitProbe");
  s->CmpId = 0x7200;
  s->pfHookFunction = ExitProbeHook;
  return ERR_OK;
}

namespace {

struct MainLoopRun {
  bool bEndedAtOnce = false;     // "MainLoop" had ended when PlcStart returned
  ULONG ulTicksAtStart = 0;
  ULONG ulTicksAtEnd = 0;        // when "MainLoop" was seen gone
  bool bCommCtrlEnded = false;
  std::string out;               // what the runtime printed
};

class PlcMainLoop : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!host::kernelStarted()) host::kernelStart(host::ClockMode::Virtual);
    resetWorld();
    world().settingsFiles.insert(kCfg);
    s_bExitAtInit = false;
    s_lPrintedBeforeExit = -1;
    unsetenv("PlcConfigFile");
  }
  void TearDown() override {
    unsetenv("PlcConfigFile");
    host::runInTaskFn([] { CMExit(); });
  }

  static bool Gone(const char* pszTask) { return taskNameToId(pszTask) == TASK_ID_ERROR; }

  // Starts the runtime from the lowest priority, so "MainLoop" (254) runs
  // as far as it can at once; then lets `ticks` pass, asks for the exit
  // and steps the clock until both runtime tasks have ended.
  static MainLoopRun Run(const char* pszName, ULONG ticks) {
    MainLoopRun run;
    testing::internal::CaptureStdout();
    host::runInTaskFn(
        [&] {
          run.ulTicksAtStart = tickGet();
          PlcStart(pszName);
          run.bEndedAtOnce = Gone("MainLoop");
          run.ulTicksAtEnd = tickGet();
          if (ticks > 0) host::vclockAdvance(ticks);
          PlcExit();
          for (int i = 0; i < 100 && !Gone("MainLoop"); i++) {
            host::vclockAdvance(1);
            run.ulTicksAtEnd = tickGet();
          }
          for (int i = 0; i < 100 && !Gone("CommCtrl"); i++) host::vclockAdvance(1);
          run.bCommCtrlEnded = Gone("CommCtrl");
        },
        255);
    run.out = testing::internal::GetCapturedStdout();
    return run;
  }
};

size_t Count(const std::vector<RTS_UI32>& v, RTS_UI32 h) {
  return static_cast<size_t>(std::count(v.begin(), v.end(), h));
}

const std::vector<RTS_UI32> kInitHooks = {1, 8, 2, 3, 7, 4, 5, 6};
const std::vector<RTS_UI32> kExitHooks = {10, 11, 12, 13, 14, 17, 15};

}  // namespace

TEST_F(PlcMainLoop, RunsTheCommunicationCycleEveryTenTicksUntilExit) {
  setting("ComponentManager", "Component.1", "CmpExitProbe");
  MainLoopRun run = Run(kCfg, 25);
  ASSERT_TRUE(Gone("MainLoop"));
  EXPECT_TRUE(run.bCommCtrlEnded);
  EXPECT_FALSE(run.bEndedAtOnce);
  EXPECT_TRUE(logHas("Kavanel Control ready"));
  EXPECT_NE(std::string::npos, run.out.find("MainLoop entered\n"));

  // One pass at the start, one after each ten ticks; then the exit.
  std::vector<RTS_UI32> h = hooksOf("CmpExitProbe");
  std::vector<RTS_UI32> expect = kInitHooks;
  expect.insert(expect.end(), {20, 20, 20});
  expect.insert(expect.end(), kExitHooks.begin(), kExitHooks.end());
  ASSERT_GE(h.size(), expect.size());
  EXPECT_EQ(expect, std::vector<RTS_UI32>(h.begin(), h.begin() + expect.size()));
  // The exit flag is seen at the end of the current sleep at the latest.
  EXPECT_LE(run.ulTicksAtEnd - run.ulTicksAtStart, 25u + 10u);
}

// The flag set while the manager is still starting: the loop is never
// entered, the line is still printed, and the exit follows at once.
TEST_F(PlcMainLoop, ExitDuringInitSkipsTheLoopAndExitsAtOnce) {
  s_bExitAtInit = true;
  setting("ComponentManager", "Component.1", "CmpExitProbe");
  setting("ComponentManager", "Component.2", "CmpTestA");
  MainLoopRun run = Run(kCfg, 0);
  ASSERT_TRUE(Gone("MainLoop"));
  EXPECT_TRUE(run.bEndedAtOnce);
  EXPECT_EQ(run.ulTicksAtStart, run.ulTicksAtEnd);
  EXPECT_TRUE(run.bCommCtrlEnded);
  EXPECT_TRUE(logHas("Kavanel Control ready"));

  // Printed before the exit began.
  ASSERT_GE(s_lPrintedBeforeExit, 0);
  EXPECT_NE(std::string::npos,
            run.out.substr(0, static_cast<size_t>(s_lPrintedBeforeExit)).find("MainLoop entered\n"));

  for (const char* cmp : {"CmpExitProbe", "CmpTestA"}) {
    SCOPED_TRACE(cmp);
    std::vector<RTS_UI32> h = hooksOf(cmp);
    EXPECT_EQ(0u, Count(h, CH_COMM_CYCLE));
    ASSERT_GE(h.size(), kInitHooks.size() + kExitHooks.size());
    EXPECT_EQ(kInitHooks, std::vector<RTS_UI32>(h.begin(), h.begin() + kInitHooks.size()));
    EXPECT_EQ(kExitHooks, std::vector<RTS_UI32>(h.begin() + kInitHooks.size(),
                                                 h.begin() + kInitHooks.size() + kExitHooks.size()));
  }
  EXPECT_TRUE(logHas("Kavanel Control shutdown done"));
}

TEST_F(PlcMainLoop, SettingsFileFromTheEnvironmentOrTheDefaultNames) {
  struct Case {
    const char* env;  // "PlcConfigFile", null: not set
    std::vector<std::string> accepted;
    std::vector<std::string> tried;
    bool ready;
  } cases[] = {
      {nullptr, {"KavanelControl"}, {"KavanelControl"}, true},
      {nullptr, {"KavanelSP"}, {"KavanelControl", "KavanelSP"}, true},
      {nullptr, {}, {"KavanelControl", "KavanelSP"}, false},
      {kCfg, {kCfg}, {kCfg}, true},
      {"x.cfg", {"KavanelControl"}, {"x.cfg", "KavanelControl"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.env ? c.env : "(not set)") + " " + std::to_string(c.accepted.size()));
    TearDown();
    SetUp();
    world().settingsFiles.clear();
    for (auto& a : c.accepted) world().settingsFiles.insert(a);
    if (c.env != nullptr) setenv("PlcConfigFile", c.env, 1);
    MainLoopRun run = Run(nullptr, 0);
    ASSERT_TRUE(Gone("MainLoop"));
    EXPECT_EQ(c.tried, world().settingsTried);
    EXPECT_EQ(c.ready, logHas("Kavanel Control ready"));
    EXPECT_EQ(!c.ready, logHas("Cannot find configuration <file>KavanelControl</file>"));
    // A failed start still enters the loop, so the controller stays
    // reachable.
    EXPECT_NE(std::string::npos, run.out.find("MainLoop entered\n"));
  }
}
