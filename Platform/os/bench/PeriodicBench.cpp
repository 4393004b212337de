// How punctually a periodic task wakes on the real clock: a task doing
// taskDelay(4) at 4000 Hz (1 ms), its lateness against the tick's due
// time, beside cyclictest's on the same machine in the same run (rounds
// interleaved; each figure the median of the rounds), at the real-time
// priority the layer's clock thread runs at.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "intLib.h"
#include "kernelHost.h"
#include "sysLib.h"
#include "taskLib.h"
#include "tickLib.h"

namespace {

constexpr int kWakes = 10000;
constexpr int kRounds = 3;
// The layer's clock thread runs at this real-time priority.
constexpr int kClockRtPriority = 40;

struct Figures {
  double p50 = 0, p99 = 0, max = 0;  // microseconds
};

Figures figuresOf(std::vector<double> us) {
  Figures f;
  if (us.empty()) return f;
  std::sort(us.begin(), us.end());
  f.p50 = us[us.size() / 2];
  f.p99 = us[us.size() * 99 / 100];
  f.max = us.back();
  return f;
}

int64_t monoNs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

Figures talo4Round() {
  std::vector<double> late;
  late.reserve(kWakes);
  host::runInTaskFn(
      [&] {
        sysClkRateSet(4000);
        const int64_t period = 1000000000LL / sysClkRateGet();
        taskDelay(1);
        for (int i = 0; i < kWakes; ++i) {
          UINT64 due = tick64Get() + 4;
          taskDelay(4);
          int64_t now = monoNs();
          int k = intLock();
          UINT64 tick = tick64Get();
          int64_t dueNs = host::clockTickDueNs() - int64_t(tick - due) * period;
          intUnlock(k);
          late.push_back(double(now - dueNs) / 1000.0);
        }
      },
      50);
  return figuresOf(std::move(late));
}

// cyclictest's histogram (one line per microsecond) read back into
// samples; false when it could not run.
bool cyclictestRound(Figures* f) {
  const std::string cmd = "cyclictest -m -t1 -p" + std::to_string(kClockRtPriority) + " -i1000 -q -h4000 -l" +
                          std::to_string(kWakes) + " 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return false;
  std::vector<double> us;
  char line[128];
  unsigned long overflow = 0;
  double max = 0;
  while (std::fgets(line, sizeof line, p)) {
    unsigned long bucket, count;
    if (std::sscanf(line, "%lu %lu", &bucket, &count) == 2) {
      us.insert(us.end(), count, double(bucket));
    } else if (std::sscanf(line, "# Histogram Overflows: %lu", &overflow) == 1) {
    } else {
      unsigned long m;
      if (std::sscanf(line, "# Max Latencies: %lu", &m) == 1) max = double(m);
    }
  }
  if (pclose(p) != 0 || us.empty()) return false;
  us.insert(us.end(), overflow, max);
  *f = figuresOf(std::move(us));
  return true;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void PeriodicBench(benchmark::State& state) {
  bool haveCyclictest = std::system("command -v cyclictest >/dev/null 2>&1") == 0;
  std::vector<double> t50, t99, tMax, c50, c99, cMax;
  for (auto _ : state) {
    for (int r = 0; r < kRounds; ++r) {
      Figures t = talo4Round();
      t50.push_back(t.p50);
      t99.push_back(t.p99);
      tMax.push_back(t.max);
      Figures c;
      if (haveCyclictest && cyclictestRound(&c)) {
        c50.push_back(c.p50);
        c99.push_back(c.p99);
        cMax.push_back(c.max);
      }
    }
  }
  state.counters["talo4_p50_us"] = median(t50);
  state.counters["talo4_p99_us"] = median(t99);
  state.counters["talo4_max_us"] = median(tMax);
  if (c99.empty()) {
    state.SetLabel("cyclictest missing or failed (rt-tests): no floor");
    return;
  }
  state.counters["cyclictest_p50_us"] = median(c50);
  state.counters["cyclictest_p99_us"] = median(c99);
  state.counters["cyclictest_max_us"] = median(cMax);
  state.counters["ratio_p50"] = median(c50) > 0 ? median(t50) / median(c50) : 0;
  state.counters["ratio_p99"] = median(c99) > 0 ? median(t99) / median(c99) : 0;
}
BENCHMARK(PeriodicBench)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
