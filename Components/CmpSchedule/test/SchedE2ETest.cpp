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

// How late, on average, the host wakes a thread of ordinary priority that
// sleeps for one scheduler tick (1 ms) at a time, over ms of host time:
// what the controller's lowest task, which measures its idle time, gets
// from the host meanwhile.
double MeanWakeLatencyMs(int ms) {
  using namespace std::chrono;
  const auto end = steady_clock::now() + milliseconds(ms);
  double dLateMs = 0;
  int n = 0;
  while (steady_clock::now() < end) {
    const auto t0 = steady_clock::now();
    std::this_thread::sleep_for(milliseconds(1));
    dLateMs += duration<double, std::milli>(steady_clock::now() - t0).count() - 1.0;
    n++;
  }
  return n > 0 ? dLateMs / n : 0;
}

// The host's load over the last minute; 0 when unknown.
double HostLoad() {
  double d = 0;
  std::ifstream("/proc/loadavg") >> d;
  return d;
}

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
  // A host that wakes the controller's lowest task late shows it a busy
  // processor from the start: its watchdog then refuses the downloads.
  const double dHostLateMs = MeanWakeLatencyMs(500);
  if (dHostLateMs >= 0.25)
    GTEST_SKIP() << "the host wakes a thread " << dHostLateMs
                 << " ms late on average: the controller's processor is busy before any task runs";
  SourceApp spin("spin", kSpinDesc, kSpinSource);
  int status = -1;
  std::string out = Online(ctl, "app-create Counter app-login Counter app-download counter app-start", &status);
  ASSERT_EQ(0, status) << out;
  out = Online(ctl, "app-create Spinner app-login Spinner app-download " + spin.Desc() + " app-start", &status);
  ASSERT_EQ(0, status) << out;
  // The controller counts as idle the part of each tick its lowest task
  // runs in: a host that wakes that task late shows it a busy processor,
  // rightly so for the processor it got. Only a host that wakes it within
  // a quarter of the tick (half the maximum here) shows it an idle one.
  // A host whose processors are all taken by others (a load above their
  // count) wakes it late in bursts that a mean does not show.
  const double dLateMs = MeanWakeLatencyMs(1500);
  const double dHostLoad = HostLoad();
  const unsigned opIdle = OperatingState(ctl, "Counter");
  if (dLateMs < 0.25 && dHostLoad < std::thread::hardware_concurrency())
    EXPECT_EQ(0u, opIdle & 0x20u) << "no exception while the processor is idle; the host woke a thread "
                                  << dLateMs << " ms late on average at a load of " << dHostLoad;
  else
    std::printf("The host woke a thread %.2f ms late on average at a load of %.1f: the idle check is left out (%s)\n",
                dLateMs, dHostLoad, opIdle & 0x20u ? "the load watchdog fired" : "no exception");
  Online(ctl, "app-login Spinner var-write PLC_PRG.spin 1");
  auto t0 = std::chrono::steady_clock::now();
  const std::string line =
      "*EXCEPTION* <exception>ProcessorLoadWatchdog</exception> <app>all applications</app> <task>all tasks</task>";
  EXPECT_TRUE(ctl.WaitLogged(line, 30000)) << ctl.Output();
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_LE(ms, 2500) << "the load of one window and the next";
  for (const char* app : {"Counter", "Spinner"}) {
    unsigned op = ~0u;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (((op = OperatingState(ctl, app)) == ~0u || !(op & 0x20u)) && std::chrono::steady_clock::now() < until)
      Pause(100);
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
