// Punctuality of an IEC task on the real clock: the scheduler's tick on
// its timer activates a cyclic task (1 ms, then 4 ms), whose cycle notes
// its start; alone, and beside a task of lower priority that spins 70 %
// of its period. Reported per run: the start lateness against the task's
// grid (p50, p99, max), the period deviation (p99), the mean period and
// the activations lost. cyclictest runs right after, on the same machine,
// with the same interval and at the real-time priority of the layer's
// clock thread; its latency (p50, p99, max from its histogram) and its
// misses (latency of 1 ms or more) stand beside ours, and the lateness
// ratios to it are given. Ten seconds each (TALO4_JITTER_SECONDS).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "SchedTestEnv.h"
#include "SysTime.h"
#include "kernelHost.h"

namespace {

const size_t kMaxSamples = 200000;
RTS_UI64 g_aullStarts[kMaxSamples];
volatile size_t g_nStarts = 0;
volatile RTS_UI64 g_ullSpinUs = 0;

SCHED_TEST_IEC void CodeStamp(void*) {
  size_t n = g_nStarts;
  if (n < kMaxSamples) {
    g_aullStarts[n] = schedtest::NowUs();
    g_nStarts = n + 1;
  }
}

// The load beside it: busy in IEC code, where the task above preempts it.
SCHED_TEST_IEC void CodeSpin(void*) {
  RTS_UI64 t0 = schedtest::NowUs();
  while (schedtest::NowUs() - t0 < g_ullSpinUs) {
  }
}

// The layer's clock thread runs at this real-time priority.
const int kClockRtPriority = 40;

// The test bench's start and stop, outside a test.
struct BenchEnv final : public schedtest::SchedTest {
  void TestBody() override {}
  using SchedTest::Run;
  using SchedTest::Setup;
  using SchedTest::Start;
  using SchedTest::TearDown;
};

int Seconds() {
  const char* psz = getenv("TALO4_JITTER_SECONDS");
  int i = psz != nullptr ? atoi(psz) : 10;
  return i > 0 ? i : 10;
}

double Percentile(std::vector<RTS_I64> v, double p) {
  if (v.empty()) return 0;
  size_t k = static_cast<size_t>(p * static_cast<double>(v.size() - 1));
  std::nth_element(v.begin(), v.begin() + static_cast<long>(k), v.end());
  return static_cast<double>(v[k]);
}

struct CyclicResult {
  double dP50 = 0, dP99 = 0, dMax = 0;
  double dMisses = 0, dLoops = 0;
};

// cyclictest with a histogram of whole microseconds; false when it could
// not run.
bool CyclicTest(int iSeconds, RTS_UI32 ulIntervalUs, CyclicResult* pr) {
  const long lBuckets = 20000;
  std::string cmd = "cyclictest -q -m -p " + std::to_string(kClockRtPriority) + " -D " + std::to_string(iSeconds) +
                    " -i " + std::to_string(ulIntervalUs) + " -t 1 -h " + std::to_string(lBuckets) + " 2>/dev/null";
  FILE* f = popen(cmd.c_str(), "r");
  if (f == nullptr) return false;
  char line[512];
  std::vector<std::pair<long, double>> hist;
  double dOverflows = 0, dMax = 0;
  while (fgets(line, sizeof(line), f) != nullptr) {
    long lUs = 0;
    double dCount = 0;
    if (line[0] != '#' && sscanf(line, "%ld %lf", &lUs, &dCount) == 2) {
      if (dCount > 0) hist.push_back({lUs, dCount});
    } else if (strncmp(line, "# Histogram Overflows:", 22) == 0) {
      dOverflows = atof(line + 22);
    } else if (strncmp(line, "# Max Latencies:", 16) == 0) {
      dMax = atof(line + 16);
    }
  }
  if (pclose(f) != 0 || hist.empty()) return false;
  double dTotal = dOverflows;
  for (auto& h : hist) dTotal += h.second;
  auto at = [&](double p) {
    double acc = 0;
    for (auto& h : hist) {
      acc += h.second;
      if (acc >= p * dTotal) return static_cast<double>(h.first);
    }
    return static_cast<double>(lBuckets);
  };
  pr->dP50 = at(0.50);
  pr->dP99 = at(0.99);
  pr->dMax = dMax;
  pr->dLoops = dTotal;
  for (auto& h : hist)
    if (h.first >= 1000) pr->dMisses += h.second;
  pr->dMisses += dOverflows;
  return true;
}

// range(0): interval in µs; range(1): 1 with the spinning task beside it.
void BM_IecTaskPunctuality(benchmark::State& state) {
  const RTS_UI32 ulInterval = static_cast<RTS_UI32>(state.range(0));
  const bool bLoad = state.range(1) != 0;
  int iSeconds = Seconds();
  for (auto _ : state) {
    BenchEnv env;
    env.Start();
    static schedtest::TestTask t, spin;
    schedtest::InitTask(&t, "Punctual", CodeStamp, TaskCyclic, ulInterval, 2);
    schedtest::InitTask(&spin, "Spin", CodeSpin, TaskCyclic, ulInterval, 10);
    g_ullSpinUs = ulInterval * 7 / 10;
    g_nStarts = 0;
    if (bLoad)
      env.Setup({&t, &spin});
    else
      env.Setup({&t});
    env.Run(static_cast<RTS_UI64>(iSeconds) * 1000000);
    env.TearDown();
  }
  // The first periods include the task's start.
  const size_t n = g_nStarts;
  const size_t first = 3;
  if (n < first + 2) {
    state.SkipWithError("too few cycles");
    return;
  }
  const RTS_I64 I = ulInterval;
  const RTS_UI64 t0 = g_aullStarts[first];
  // The grid's phase is where the starts' offsets within a period leave
  // the widest gap: starts gather just after their grid points, so the
  // gap ends at the earliest of them. A start's lateness is its offset
  // after that phase; a period of more than one interval lost activations.
  std::vector<RTS_I64> mod;
  for (size_t i = first; i < n; i++) mod.push_back(static_cast<RTS_I64>(g_aullStarts[i] - t0) % I);
  std::sort(mod.begin(), mod.end());
  RTS_I64 lPhase = mod[0], lGap = mod[0] + I - mod.back();
  for (size_t i = 1; i < mod.size(); i++)
    if (mod[i] - mod[i - 1] > lGap) {
      lGap = mod[i] - mod[i - 1];
      lPhase = mod[i];
    }
  std::vector<RTS_I64> off, dev;
  RTS_I64 lLost = 0, lPrevK = 0;
  for (size_t i = first; i < n; i++) {
    RTS_I64 d = static_cast<RTS_I64>(g_aullStarts[i] - t0) - lPhase + I;  // from the grid point before t0
    RTS_I64 k = d / I;
    off.push_back(d - k * I);
    if (i > first) {
      lLost += k - lPrevK > 1 ? k - lPrevK - 1 : 0;
      RTS_I64 p = static_cast<RTS_I64>(g_aullStarts[i] - g_aullStarts[i - 1]) - I;
      dev.push_back(p < 0 ? -p : p);
    }
    lPrevK = k;
  }
  const double dPeriods = static_cast<double>(lPrevK - 1);
  state.counters["cycles"] = static_cast<double>(n - first);
  state.counters["late_p50_us"] = Percentile(off, 0.50);
  state.counters["late_p99_us"] = Percentile(off, 0.99);
  state.counters["late_max_us"] = static_cast<double>(*std::max_element(off.begin(), off.end()));
  state.counters["period_dev_p99_us"] = Percentile(dev, 0.99);
  state.counters["mean_period_us"] =
      static_cast<double>(g_aullStarts[n - 1] - t0) / static_cast<double>(n - 1 - first);
  state.counters["lost_pct"] = dPeriods > 0 ? 100.0 * static_cast<double>(lLost) / dPeriods : 0;
  CyclicResult ct;
  if (CyclicTest(iSeconds, ulInterval, &ct)) {
    state.counters["ct_p50_us"] = ct.dP50;
    state.counters["ct_p99_us"] = ct.dP99;
    state.counters["ct_max_us"] = ct.dMax;
    state.counters["ct_miss_pct"] = ct.dLoops > 0 ? 100.0 * ct.dMisses / ct.dLoops : 0;
    // cyclictest's histogram counts in whole µs: a floor of 1 µs.
    state.counters["late_p50_ratio"] = Percentile(off, 0.50) / std::max(ct.dP50, 1.0);
    state.counters["late_p99_ratio"] = Percentile(off, 0.99) / std::max(ct.dP99, 1.0);
  } else {
    state.SetLabel("cyclictest missing or failed: no comparison (package rt-tests)");
  }
}
BENCHMARK(BM_IecTaskPunctuality)
    ->ArgNames({"interval_us", "spin"})
    ->Args({1000, 0})
    ->Args({4000, 0})
    ->Args({1000, 1})
    ->Args({4000, 1})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  setenv("TALO4_CLOCK", "real", 1);
  host::kernelStart(host::ClockMode::Real);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  host::kernelShutdown();
  return 0;
}
