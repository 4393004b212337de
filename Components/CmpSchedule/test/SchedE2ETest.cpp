// IEC tasks end to end on the real clock: talo4 on a temporary card,
// applications of the stand-in builder downloaded and driven by
// talo4-online as a user drives them. A task that keeps the processor
// busy past the load maximum stops every application; with application
// services run as jobs, the README's sequence is answered every time.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "OnlineController.h"

namespace fs = std::filesystem;

namespace {

void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

std::string Online(const Controller& ctl, const std::string& commands, int* pStatus = nullptr) {
  std::string out;
  int status = RunTool("--port " + std::to_string(ctl.Port()) + " login Everyone \"\" " + commands, &out);
  if (pStatus != nullptr) *pStatus = status;
  return out;
}

// The operating state of the application; ~0 when it cannot be read.
unsigned OperatingState(const Controller& ctl, const std::string& app) {
  std::string out = Online(ctl, "app-login " + app + " app-state");
  size_t i = out.find("operating state 0x");
  return i == std::string::npos ? ~0u : static_cast<unsigned>(strtoul(out.c_str() + i + 18, nullptr, 16));
}

// A description and its source in a folder of their own.
class SourceApp {
 public:
  SourceApp(const std::string& name, const std::string& desc, const std::string& source) {
    m_dir = fs::temp_directory_path() / ("talo4-sched-e2e-" + std::to_string(getpid()) + "-" + name);
    fs::create_directories(m_dir);
    std::ofstream(m_dir / (name + ".desc")) << desc;
    std::ofstream(m_dir / (name + ".c")) << source;
    m_desc = (m_dir / (name + ".desc")).string();
  }
  ~SourceApp() {
    std::error_code ec;
    fs::remove_all(m_dir, ec);
  }
  const std::string& Desc() const { return m_desc; }

 private:
  fs::path m_dir;
  std::string m_desc;
};

// Once spin is set, each 10 ms cycle stays busy for 8 ms of the
// millisecond clock.
const char* kSpinDesc =
    "application Spinner\n"
    "source spin.c\n"
    "external systimegetms\n"
    "task Busy kind=cyclic interval=10000 priority=20 body=busy_cycle\n"
    "symbol PLC_PRG.spin spin BOOL\n"
    "symbol PLC_PRG.cycles cycles UDINT ro\n";
const char* kSpinSource =
    "#include \"talo4app.h\"\n"
    "TALO4_EXTERNAL(systimegetms);\n"
    "volatile uint8_t spin;\n"
    "volatile uint32_t cycles;\n"
    "static uint32_t now_ms(void) { struct { uint32_t ulMs; } r = {0}; TALO4_CALL(systimegetms, &r); return r.ulMs; }\n"
    "void busy_cycle(const TALO4_TASK_PARAMS* p) {\n"
    "  (void)p;\n"
    "  cycles++;\n"
    "  if (!spin) return;\n"
    "  uint32_t t0 = now_ms();\n"
    "  while (now_ms() - t0 < 8) {\n"
    "  }\n"
    "}\n";

TEST(SchedE2E, AProcessorKeptBusyPastItsMaximumStopsEveryApplication) {
  Controller ctl({{"CmpSchedule", "ProcessorLoad.Maximum", "50"}});
  ASSERT_TRUE(ctl.Ready());
  SourceApp spin("spin", kSpinDesc, kSpinSource);
  int status = -1;
  std::string out = Online(ctl, "app-create Counter app-login Counter app-download counter app-start", &status);
  ASSERT_EQ(0, status) << out;
  out = Online(ctl, "app-create Spinner app-login Spinner app-download " + spin.Desc() + " app-start", &status);
  ASSERT_EQ(0, status) << out;
  Pause(1500);
  EXPECT_EQ(0u, OperatingState(ctl, "Counter") & 0x20u) << "no exception while the processor is idle";
  Online(ctl, "app-login Spinner var-write PLC_PRG.spin 1");
  auto t0 = std::chrono::steady_clock::now();
  const std::string line =
      "*EXCEPTION* <exception>ProcessorLoadWatchdog</exception> <app>all applications</app> <task>all tasks</task>";
  EXPECT_TRUE(ctl.WaitLogged(line, 4000));
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_LE(ms, 2500) << "the load of one window and the next";
  for (const char* app : {"Counter", "Spinner"}) {
    unsigned op = ~0u;
    for (int i = 0; i < 20 && ((op = OperatingState(ctl, app)) == ~0u || !(op & 0x20u)); i++) Pause(100);
    EXPECT_NE(0u, op & 0x20u) << app << " in exception";
    EXPECT_NE(std::string::npos, Online(ctl, std::string("app-login ") + app + " app-state").find("app-state: stop"))
        << app;
  }
}

TEST(SchedE2E, ApplicationServicesRunAsJobsAnswerTheReadmeSequenceEveryTime) {
  Controller ctl({{"CmpApp", "AsyncServices", "1"}});
  ASSERT_TRUE(ctl.Ready());
  int answered = 0;
  for (int i = 0; i < 20; i++) {
    int status = -1;
    std::string out = Online(ctl,
                             "app-create Counter app-login Counter app-download counter 4096 app-start app-state "
                             "var-read PLC_PRG.counter",
                             &status);
    bool bOk = status == 0 && out.find("app-state: run") != std::string::npos &&
               out.find("PLC_PRG.counter = ") != std::string::npos;
    if (bOk) answered++;
    EXPECT_TRUE(bOk) << "round " << i << ":\n" << out;
  }
  EXPECT_EQ(20, answered);
}

}  // namespace
