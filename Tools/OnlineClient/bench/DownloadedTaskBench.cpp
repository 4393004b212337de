// Punctuality of a downloaded 1 ms task, as a user runs one: talo4 on a
// copy of the default card, its Sercos III bus run up to phase 4 (the
// motion cycle runs every millisecond), an application with one cyclic
// task of 1 ms built by the application builder and downloaded and
// started by talo4-online. The task stamps every cycle with the
// runtime's nanosecond clock (systimegetns) and keeps, while the
// client's "measure" word is set, a histogram of |period - 1 ms| in
// whole µs, the cycles it ran and the first and last stamps; the client
// then asks it to stop measuring and reads what it worked out. Beside
// its stamps, the scheduler's own jitter statistics of the task (its
// task record's minimum and maximum, reset when the measurement starts).
//
// cyclictest runs over the same seconds at the task thread's real-time
// priority (read from the host), with the same interval, and its lost
// grid points and period deviation (p50, p99) stand beside ours, with
// the ratios of ours to them.
//
// Where the late starts go: the periods more than 200 µs over the
// interval are counted; RtpShow before and after gives what the window
// added to the layer's sums for its time-critical tasks: the time the
// host did not run the task holding or handed the processor
// (host_held_ms), the time it woke the clock thread late
// (clock_woke_late_ms), and what lower tasks of talo4 computed on past
// such a task's wake-up (lower_hold_ms), with the longest such hold and
// its task, and the bus cycles the motion cycle lost or ran late for the
// host. The task thread's involuntary host switches and every talo4
// thread's share of a core in the window name who computed meanwhile.
//
// Run by hand: build/Tools/OnlineClient/talo4online_task_bench
// (TALO4_JITTER_SECONDS sets the measured seconds, 20).
#include <benchmark/benchmark.h>

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "CyclicTestRun.h"
#include "OnlineController.h"
#include "Talo4Process.h"

namespace {

const char* const kTaskName = "Punctual1ms";
const int kIntervalUs = 1000;
const int kIecPriority = 2;

// The task's program. ctl: 1 measure, 2 stop and publish (done = 1).
const char* const kProgram = R"(#include "talo4app.h"

TALO4_EXTERNAL(systimegetns);

#define BINS 4096u
uint32_t ctl;
uint32_t done;
uint32_t periods;
uint32_t grid;
uint32_t dev_p50_us;
uint32_t dev_p99_us;
uint32_t dev_max_us;
uint32_t late_starts;
int32_t sched_jitter_min_us;
int32_t sched_jitter_max_us;
static uint32_t hist[BINS];
static uint64_t first_ns, prev_ns;
static uint32_t running;

static uint32_t percentile(uint32_t n, uint32_t permille) {
  uint32_t want = (uint32_t)(((uint64_t)(n - 1) * permille) / 1000u) + 1u, seen = 0, i;
  for (i = 0; i < BINS; i++) {
    seen += hist[i];
    if (seen >= want) return i;
  }
  return BINS - 1u;
}

void punctual_cycle(const TALO4_TASK_PARAMS* p) {
  struct {
    uint32_t pTime;
    int32_t result;
  } r;
  uint64_t now = 0;
  TALO4_TASK_INFO* info = (TALO4_TASK_INFO*)TALO4_PTR(p->pInfo);
  r.pTime = TALO4_A32(&now);
  r.result = 0;
  TALO4_CALL(systimegetns, &r);
  if (ctl == 1u && !running) {
    uint32_t i;
    for (i = 0; i < BINS; i++) hist[i] = 0;
    periods = 0;
    late_starts = 0;
    dev_max_us = 0;
    done = 0;
    first_ns = prev_ns = now;
    info->iJitterMin = 0;
    info->iJitterMax = 0;
    running = 1;
    return;
  }
  if (running) {
    int64_t d = (int64_t)(now - prev_ns) - 1000000;
    uint32_t us = (uint32_t)((d < 0 ? -d : d) / 1000);
    hist[us < BINS ? us : BINS - 1u]++;
    if (us > dev_max_us) dev_max_us = us;
    if (d > 200000) late_starts++;
    periods++;
    prev_ns = now;
  }
  if (ctl == 2u && running) {
    running = 0;
    grid = (uint32_t)((prev_ns - first_ns + 500000u) / 1000000u);
    dev_p50_us = periods ? percentile(periods, 500) : 0;
    dev_p99_us = periods ? percentile(periods, 990) : 0;
    sched_jitter_min_us = info->iJitterMin;
    sched_jitter_max_us = info->iJitterMax;
    done = 1;
  }
}
)";

std::string Description() {
  std::string d = "application Punct\nsource punctual.c\nexternal systimegetns\n";
  d += std::string("task ") + kTaskName + " kind=cyclic interval=" + std::to_string(kIntervalUs) +
       " priority=" + std::to_string(kIecPriority) + " body=punctual_cycle\n";
  d += "symbol PLC_PRG.ctl ctl UDINT\n";
  for (const char* v : {"done", "periods", "grid", "dev_p50_us", "dev_p99_us", "dev_max_us", "late_starts"})
    d += std::string("symbol PLC_PRG.") + v + " " + v + " UDINT ro\n";
  d += "symbol PLC_PRG.sched_jitter_min_us sched_jitter_min_us DINT ro\n";
  d += "symbol PLC_PRG.sched_jitter_max_us sched_jitter_max_us DINT ro\n";
  return d;
}

int Seconds() {
  const char* psz = getenv("TALO4_JITTER_SECONDS");
  int i = psz != nullptr ? atoi(psz) : 20;
  return i > 0 ? i : 20;
}

std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// A thread of a process, as the host sees it.
struct ThreadStat {
  std::string name;
  double cpuS = 0;       // utime + stime
  int rtPriority = 0;    // 0: an ordinary thread
  double involuntary = 0;  // switches the host made it take
};

std::map<std::string, ThreadStat> Threads(pid_t pid) {
  std::map<std::string, ThreadStat> m;
  const std::string dir = "/proc/" + std::to_string(pid) + "/task/";
  std::unique_ptr<DIR, int (*)(DIR*)> d(opendir(dir.c_str()), closedir);
  if (!d) return m;
  while (dirent* e = readdir(d.get())) {
    if (e->d_name[0] == '.') continue;
    const std::string stat = ReadFile(dir + e->d_name + "/stat");
    const size_t open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    unsigned long ut = 0, st = 0, rt = 0;
    // Fields 14, 15 (utime, stime) and 40 (rt_priority) of the line.
    if (std::sscanf(stat.c_str() + close + 2,
                    "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu %*d %*d %*d %*d %*d %*d %*u %*u %*d %*u %*u "
                    "%*u %*u %*u %*u %*u %*u %*u %*u %*u %*u %*u %*d %*d %lu",
                    &ut, &st, &rt) != 3)
      continue;
    ThreadStat& t = m[stat.substr(open + 1, close - open - 1)];
    t.name = stat.substr(open + 1, close - open - 1);
    t.cpuS += double(ut + st) / double(sysconf(_SC_CLK_TCK));
    t.rtPriority = std::max(t.rtPriority, static_cast<int>(rt));
    const std::string status = ReadFile(dir + e->d_name + "/status");
    const size_t at = status.find("\nnonvoluntary_ctxt_switches:");
    if (at != std::string::npos) t.involuntary += std::atof(status.c_str() + at + 28);
  }
  return m;
}

// RtpShow's longest lower hold (µs) and its holder, the motion cycle's
// counters of the host's lateness, and the layer's sums since the start
// (µs): the host not running the task holding or handed the processor,
// the host waking the clock thread late, lower tasks of talo4 computing
// on past a time-critical one's wake-up (and the last that did so 200 µs
// or more).
struct Holds {
  long long holdUs = -1;
  std::string holder;
  long long lost = -1, lateHost = -1;
  long long heldUs = -1, wokeLateUs = -1, lowerUs = -1;
  std::string lastLower;
};

Holds ReadHolds(Talo4Process& t) {
  Holds h;
  const std::string s = RtpShowOf(t);
  h.lost = RtpShowNumber(s, "cycles lost");
  h.lateHost = RtpShowNumber(s, "cycles late, host's");
  const size_t at = s.find("longest lower hold");
  const size_t colon = at == std::string::npos ? at : s.find(": ", at);
  if (colon != std::string::npos) {
    char acName[64] = "";
    long long us = -1;
    if (std::sscanf(s.c_str() + colon + 2, "%lld us %63s", &us, acName) >= 1) {
      h.holdUs = us;
      h.holder = acName;
    }
  }
  const size_t all = s.find("all, us held, woke, lower");
  const size_t allColon = all == std::string::npos ? all : s.find(": ", all);
  if (allColon != std::string::npos) {
    const std::string line = s.substr(allColon + 2, s.find('\n', allColon) - allColon - 2);
    char acName[64] = "";
    if (std::sscanf(line.c_str(), "%lld %lld %lld %63s", &h.heldUs, &h.wokeLateUs, &h.lowerUs, acName) >= 3)
      h.lastLower = acName;
  }
  return h;
}

// One value of the application by name; INT64_MIN when unread.
int64_t ReadVar(int port, const std::string& name) {
  std::string out;
  if (RunTool("--port " + std::to_string(port) + " login Everyone \"\" var-read " + name, &out) != 0) return INT64_MIN;
  return VarReadDint(out, name);
}

// Writes the task's control word; what the client said when it failed.
std::string WriteCtl(int port, int value) {
  std::string out;
  const int rc =
      RunTool("--port " + std::to_string(port) + " login Everyone \"\" var-write PLC_PRG.ctl " + std::to_string(value), &out);
  return rc == 0 ? std::string() : out.empty() ? "no answer" : out;
}

void DownloadedTask(benchmark::State& state) {
  const int seconds = Seconds();
  for (auto _ : state) {
    const int port = FreeTcpPort();
    Talo4Process t({}, {{"CmpMXBlkDrvTcp", "ListenPort", std::to_string(port)}});
    if (!t.started() || !t.waitForOutput("Server successfully created on port " + std::to_string(port), 120000) ||
        !t.waitForOutput(";CP4;", 120000)) {
      state.SkipWithError("talo4 did not come up with its bus in phase 4");
      return;
    }
    // The application, built and downloaded as a user does.
    const auto dir = std::filesystem::temp_directory_path() / ("talo4-punctual-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "punctual.c") << kProgram;
    std::ofstream(dir / "punctual.desc") << Description();
    std::string out;
    const int rc = RunTool("--port " + std::to_string(port) +
                               " login Everyone \"\" app-create Punct app-login Punct app-download " +
                               (dir / "punctual.desc").string() + " app-login Punct app-start",
                           &out);
    std::filesystem::remove_all(dir);
    if (rc != 0 || out.find("app-download: result 0") == std::string::npos) {
      state.SkipWithError(("the application did not download and start: " + out).c_str());
      return;
    }
    // The task's thread, once it runs: its real-time priority is
    // cyclictest's. The layer gives a new task's thread its policy as it
    // starts; a thread still ordinary after a second stays so (the host
    // refused the policy).
    ThreadStat task;
    for (int i = 0; i < 500 && (task.name.empty() || (task.rtPriority == 0 && i < 50)); ++i) {
      for (const auto& [name, ts] : Threads(t.pid()))
        if (name.find(kTaskName) != std::string::npos) task = ts;
      if (task.name.empty() || task.rtPriority == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (task.name.empty()) {
      state.SkipWithError("no thread of the downloaded task");
      return;
    }
    const Holds h0 = ReadHolds(t);
    const auto u0 = Threads(t.pid());
    const auto w0 = std::chrono::steady_clock::now();
    cyclictest::Run ctRun(seconds, kIntervalUs, task.rtPriority);
    const std::string sWrite = WriteCtl(port, 1);
    if (!sWrite.empty()) {
      state.SkipWithError(("the measurement did not start: " + sWrite).c_str());
      return;
    }
    cyclictest::Figures ct;
    const bool bCyclic = ctRun.Finish(&ct);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
    WriteCtl(port, 2);
    const auto u1 = Threads(t.pid());
    const Holds h1 = ReadHolds(t);
    int64_t done = 0;
    for (int i = 0; i < 100 && done != 1; ++i) {
      done = ReadVar(port, "PLC_PRG.done");
      if (done != 1) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (done != 1) {
      state.SkipWithError("the task did not publish its figures");
      return;
    }
    std::map<std::string, int64_t> v;
    for (const char* n : {"periods", "grid", "dev_p50_us", "dev_p99_us", "dev_max_us", "late_starts",
                          "sched_jitter_min_us", "sched_jitter_max_us"})
      v[n] = ReadVar(port, std::string("PLC_PRG.") + n);
    t.shell("exit");
    t.waitExit(20000);

    const double periods = static_cast<double>(v["periods"]), grid = static_cast<double>(v["grid"]);
    const double lost = std::max(0.0, grid - periods);
    const double lostPct = grid > 0 ? 100.0 * lost / grid : 0;
    state.counters["priority_rt"] = task.rtPriority;
    state.counters["periods"] = periods;
    state.counters["lost_pct"] = lostPct;
    state.counters["period_dev_p50_us"] = static_cast<double>(v["dev_p50_us"]);
    state.counters["period_dev_p99_us"] = static_cast<double>(v["dev_p99_us"]);
    state.counters["period_dev_max_us"] = static_cast<double>(v["dev_max_us"]);
    state.counters["late_starts"] = static_cast<double>(v["late_starts"]);
    state.counters["sched_jitter_min_us"] = static_cast<double>(v["sched_jitter_min_us"]);
    state.counters["sched_jitter_max_us"] = static_cast<double>(v["sched_jitter_max_us"]);
    if (bCyclic) {
      const double ctLostPct = ct.lostPct();
      state.counters["ct_lost_pct"] = ctLostPct;
      state.counters["ct_period_dev_p50_us"] = ct.devP50;
      state.counters["ct_period_dev_p99_us"] = ct.devP99;
      // cyclictest's losses are floored at one grid point, so that a
      // window where it lost none still gives a ratio; it counts in whole
      // µs: a floor of 1 µs.
      const double ctFloorPct = std::max(ctLostPct, 100.0 / std::max(ct.loops + ct.lost, 1.0));
      state.counters["lost_ratio"] = lostPct / ctFloorPct;
      state.counters["period_dev_p50_ratio"] = static_cast<double>(v["dev_p50_us"]) / std::max(ct.devP50, 1.0);
      state.counters["period_dev_p99_ratio"] = static_cast<double>(v["dev_p99_us"]) / std::max(ct.devP99, 1.0);
    } else {
      state.SetLabel("cyclictest missing or failed: no comparison (package rt-tests)");
    }
    if (h0.lost >= 0 && h1.lost >= 0) state.counters["bus_cycles_lost"] = static_cast<double>(h1.lost - h0.lost);
    if (h0.lateHost >= 0 && h1.lateHost >= 0)
      state.counters["bus_cycles_late_host"] = static_cast<double>(h1.lateHost - h0.lateHost);
    if (h1.holdUs >= 0) state.counters["longest_lower_hold_us"] = static_cast<double>(h1.holdUs);
    // The window's share of the layer's sums, in ms: the host's and
    // talo4's own.
    if (h0.heldUs >= 0 && h1.heldUs >= 0) {
      state.counters["host_held_ms"] = static_cast<double>(h1.heldUs - h0.heldUs) / 1000.0;
      state.counters["clock_woke_late_ms"] = static_cast<double>(h1.wokeLateUs - h0.wokeLateUs) / 1000.0;
      state.counters["lower_hold_ms"] = static_cast<double>(h1.lowerUs - h0.lowerUs) / 1000.0;
    }
    const auto it0 = u0.find(task.name), it1 = u1.find(task.name);
    if (it0 != u0.end() && it1 != u1.end())
      state.counters["task_host_preemptions"] = it1->second.involuntary - it0->second.involuntary;
    // Who computed meanwhile, and who held the processor longest.
    std::vector<std::pair<double, std::string>> byCpu;
    for (const auto& [name, use] : u1) {
      const auto it = u0.find(name);
      const double cpu = use.cpuS - (it != u0.end() ? it->second.cpuS : 0);
      if (cpu > 0) byCpu.push_back({cpu, name});
    }
    std::sort(byCpu.rbegin(), byCpu.rend());
    for (const auto& [cpu, name] : byCpu)
      if (name == "tClockIsr") state.counters["clock_thread_core_pct"] = 100 * cpu / wall;
    std::fprintf(stderr, "talo4 threads in the window (core %%):");
    for (size_t i = 0; i < byCpu.size() && i < 8; ++i)
      std::fprintf(stderr, "  %s %.1f%%", byCpu[i].second.c_str(), 100 * byCpu[i].first / wall);
    std::fprintf(stderr, "\nlongest lower hold: %lld us %s (%s in the window); last lower hold of 200 us or more: %s\n",
                 h1.holdUs, h1.holder.c_str(), h1.holdUs != h0.holdUs || h1.holder != h0.holder ? "grew" : "not",
                 h1.lastLower.empty() ? "none" : h1.lastLower.c_str());
    std::fprintf(stderr, "host load %s", ReadFile("/proc/loadavg").c_str());
  }
}
BENCHMARK(DownloadedTask)->Name("DownloadedTask/Cyclic1msBusInCP4")->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
