// What talo4 costs while it does nothing: the processor time of an idle
// talo4 (runtime up, bus run up, no client) over a few seconds, beside the
// floor, the wake-ups such a controller cannot do without: a bare thread
// sleeping to the deadlines of talo4's tick rate and one waking twice per
// bus cycle of 1 ms (the cycle's end and the motion cycle), measured in the
// same run; rounds interleaved, each figure the median of its rounds, and
// talo4's figure as a ratio to the floor's.
#include <benchmark/benchmark.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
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

// Share of one core an idle talo4 uses; -1 when it did not start.
double talo4Round() {
  Talo4Process t({"--serial-ports", "0"});
  if (!t.started()) return -1;
  // Idle begins once the start-up is over: the runtime is ready and the
  // bus has run up (its diagnosis reports the end of the start-up).
  for (const char* mark : {"Kavanel Control ready", "Steuerungshochlauf beendet"})
    for (int i = 0; i < 400 && t.output().find(mark) == std::string::npos; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::this_thread::sleep_for(std::chrono::seconds(1));
  double c0 = cpuSeconds(t.pid());
  auto w0 = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(kSeconds));
  double c1 = cpuSeconds(t.pid());
  double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
  t.shell("exit");
  t.waitExit(10000);
  return c0 < 0 || c1 < 0 ? -1 : (c1 - c0) / wall;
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
double floorRound() {
  pid_t pid = fork();
  if (pid == 0) {
    std::thread([] { wakeAt(kCycleWakeRate); }).detach();
    wakeAt(kTickRate);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  double c0 = cpuSeconds(pid);
  auto w0 = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(kSeconds));
  double c1 = cpuSeconds(pid);
  double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return (c1 - c0) / wall;
}

void IdleBench(benchmark::State& state) {
  std::vector<double> ours, floor;
  for (auto _ : state) {
    double t = talo4Round();
    if (t < 0) {
      state.SkipWithError("talo4 did not start");
      return;
    }
    ours.push_back(t);
    floor.push_back(floorRound());
  }
  state.counters["talo4_core_pct"] = 100 * median(ours);
  state.counters["floor_core_pct"] = 100 * median(floor);
  state.counters["ratio"] = median(floor) > 0 ? median(ours) / median(floor) : 0;
}
BENCHMARK(IdleBench)->Name("Idle/Talo4VsTickThread")->Iterations(3)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
