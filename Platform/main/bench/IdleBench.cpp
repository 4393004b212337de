// What talo4 costs while it does nothing: the processor time of an idle
// talo4 (runtime up, bus run up, no client) over a few seconds, beside the
// floor, the wake-ups such a controller cannot do without: a bare thread
// sleeping to the deadlines of talo4's tick rate and one waking twice per
// bus cycle of 1 ms (the cycle's end and the motion cycle), measured in the
// same run; rounds interleaved, each figure the median of its rounds, and
// talo4's figure as a ratio to the floor's. Beside the share of a core,
// the host wake-ups (voluntary switches) a second of both, and per round
// talo4's threads by their share, so that a figure over the floor names
// the thread it comes from.
#include <benchmark/benchmark.h>

#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Talo4Process.h"

namespace {

constexpr int kTickRate = 4000;  // the board's system clock
constexpr int kCycleWakeRate = 2000;  // twice per 1 ms bus cycle
constexpr double kSeconds = 5.0;

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// utime + stime of a process, in seconds.
double cpuSeconds(pid_t pid) {
  FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
  if (!f) return -1;
  char buf[2048];
  size_t n = std::fread(buf, 1, sizeof buf - 1, f);
  std::fclose(f);
  buf[n] = 0;
  const char* p = std::strrchr(buf, ')');
  unsigned long ut = 0, st = 0;
  if (!p || std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &ut, &st) != 2) return -1;
  return double(ut + st) / double(sysconf(_SC_CLK_TCK));
}

// What a process's threads have used and slept so far, by thread name
// (threads of one name summed).
struct ThreadUse {
  double cpu = 0;         // utime + stime, s
  double wakeups = 0;     // voluntary switches: each sleep ends in a wake-up
};
using Usage = std::map<std::string, ThreadUse>;

std::string readFile(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "r");
  if (!f) return {};
  std::string s;
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) s.append(buf, n);
  std::fclose(f);
  return s;
}

Usage threadUsage(pid_t pid) {
  Usage u;
  const std::string dir = "/proc/" + std::to_string(pid) + "/task/";
  std::unique_ptr<DIR, int (*)(DIR*)> d(opendir(dir.c_str()), closedir);
  if (!d) return u;
  while (dirent* e = readdir(d.get())) {
    if (e->d_name[0] == '.') continue;
    const std::string stat = readFile(dir + e->d_name + "/stat");
    const size_t open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    unsigned long ut = 0, st = 0;
    if (std::sscanf(stat.c_str() + close + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &ut, &st) != 2)
      continue;
    ThreadUse& t = u[stat.substr(open + 1, close - open - 1)];
    t.cpu += double(ut + st) / double(sysconf(_SC_CLK_TCK));
    const std::string status = readFile(dir + e->d_name + "/status");
    const size_t at = status.find("\nvoluntary_ctxt_switches:");
    if (at != std::string::npos) t.wakeups += std::atof(status.c_str() + at + 25);
  }
  return u;
}

double wakeupsOf(const Usage& u) {
  double n = 0;
  for (const auto& [name, t] : u) n += t.wakeups;
  return n;
}

struct Round {
  double core = -1;        // share of one core; -1: did not start
  double wakeupsPerS = 0;  // host wake-ups a second
};

// Share of one core an idle talo4 uses; -1 when it did not start.
Round talo4Round() {
  Talo4Process t({"--serial-ports", "0"});
  if (!t.started()) return {};
  // Idle begins once the start-up is over: the runtime is ready and the
  // bus has run up (its diagnosis reports the end of the start-up).
  for (const char* mark : {"Kavanel Control ready", "Steuerungshochlauf beendet"})
    for (int i = 0; i < 400 && t.output().find(mark) == std::string::npos; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const Usage u0 = threadUsage(t.pid());
  double c0 = cpuSeconds(t.pid());
  auto w0 = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(kSeconds));
  double c1 = cpuSeconds(t.pid());
  const Usage u1 = threadUsage(t.pid());
  double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
  t.shell("exit");
  t.waitExit(10000);
  std::vector<std::pair<double, std::string>> byCpu;
  for (const auto& [name, use] : u1) {
    auto it = u0.find(name);
    const double cpu = use.cpu - (it != u0.end() ? it->second.cpu : 0);
    const double wakes = use.wakeups - (it != u0.end() ? it->second.wakeups : 0);
    char line[96];
    std::snprintf(line, sizeof line, "%s %.1f%% %.0f/s", name.c_str(), 100 * cpu / wall, wakes / wall);
    if (cpu > 0 || wakes > 0) byCpu.push_back({cpu, line});
  }
  std::sort(byCpu.rbegin(), byCpu.rend());
  std::fprintf(stderr, "talo4 threads (core %%, wake-ups/s):");
  for (size_t i = 0; i < byCpu.size() && i < 8; ++i) std::fprintf(stderr, "  %s", byCpu[i].second.c_str());
  std::fprintf(stderr, "\n");
  if (c0 < 0 || c1 < 0) return {};
  return {(c1 - c0) / wall, (wakeupsOf(u1) - wakeupsOf(u0)) / wall};
}

// Sleeps to the deadlines of the rate, for ever.
[[noreturn]] void wakeAt(int rate) {
  timespec next;
  clock_gettime(CLOCK_MONOTONIC, &next);
  const long period = 1000000000L / rate;
  for (;;) {
    next.tv_nsec += period;
    if (next.tv_nsec >= 1000000000L) {
      next.tv_nsec -= 1000000000L;
      ++next.tv_sec;
    }
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
  }
}

// Share of one core a process uses whose one thread wakes at the tick
// rate and another twice per bus cycle, measured as talo4's is.
Round floorRound() {
  pid_t pid = fork();
  if (pid == 0) {
    std::thread([] { wakeAt(kCycleWakeRate); }).detach();
    wakeAt(kTickRate);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const double n0 = wakeupsOf(threadUsage(pid));
  double c0 = cpuSeconds(pid);
  auto w0 = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(kSeconds));
  double c1 = cpuSeconds(pid);
  const double n1 = wakeupsOf(threadUsage(pid));
  double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return {(c1 - c0) / wall, (n1 - n0) / wall};
}

void IdleBench(benchmark::State& state) {
  std::vector<double> ours, floor, ourWakes, floorWakes;
  for (auto _ : state) {
    const Round t = talo4Round();
    if (t.core < 0) {
      state.SkipWithError("talo4 did not start");
      return;
    }
    ours.push_back(t.core);
    ourWakes.push_back(t.wakeupsPerS);
    const Round f = floorRound();
    floor.push_back(f.core);
    floorWakes.push_back(f.wakeupsPerS);
  }
  state.counters["talo4_core_pct"] = 100 * median(ours);
  state.counters["floor_core_pct"] = 100 * median(floor);
  state.counters["ratio"] = median(floor) > 0 ? median(ours) / median(floor) : 0;
  state.counters["talo4_wakeups_per_s"] = median(ourWakes);
  state.counters["floor_wakeups_per_s"] = median(floorWakes);
}
BENCHMARK(IdleBench)->Name("Idle/Talo4VsTickThread")->Iterations(3)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
