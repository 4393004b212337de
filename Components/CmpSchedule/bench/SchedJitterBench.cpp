// Jitter of an IEC task at 1 ms on the real clock: the scheduler's tick on
// its timer activates a cyclic task, whose cycle notes its start; the
// deviation of each period from 1000 µs, as p50, p99 and the largest
// magnitude. cyclictest runs right after on the same machine with the same
// interval, and its minimum, average and maximum latency are reported
// beside ours. Ten seconds each (TALO4_JITTER_SECONDS changes it).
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

const RTS_UI32 kIntervalUs = 1000;
const size_t kMaxSamples = 200000;
RTS_UI64 g_aullStarts[kMaxSamples];
volatile size_t g_nStarts = 0;

void CodeStamp(void*) {
  size_t n = g_nStarts;
  if (n < kMaxSamples) {
    g_aullStarts[n] = schedtest::NowUs();
    g_nStarts = n + 1;
  }
}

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

double Percentile(std::vector<RTS_I64>& v, double p) {
  if (v.empty()) return 0;
  size_t k = static_cast<size_t>(p * static_cast<double>(v.size() - 1));
  std::nth_element(v.begin(), v.begin() + static_cast<long>(k), v.end());
  return static_cast<double>(v[k]);
}

// cyclictest's "Min: Act: Avg: Max:" line; false when it could not run.
bool CyclicTest(int iSeconds, double* pMin, double* pAvg, double* pMax) {
  std::string cmd = "cyclictest -q -D " + std::to_string(iSeconds) + " -i " + std::to_string(kIntervalUs) +
                    " -t 1 2>/dev/null";
  FILE* f = popen(cmd.c_str(), "r");
  if (f == nullptr) return false;
  char line[512];
  bool bFound = false;
  while (fgets(line, sizeof(line), f) != nullptr) {
    const char* p = strstr(line, "Min:");
    long lMin = 0, lAct = 0, lAvg = 0, lMax = 0;
    if (p != nullptr && sscanf(p, "Min: %ld Act: %ld Avg: %ld Max: %ld", &lMin, &lAct, &lAvg, &lMax) == 4) {
      *pMin = static_cast<double>(lMin);
      *pAvg = static_cast<double>(lAvg);
      *pMax = static_cast<double>(lMax);
      bFound = true;
    }
  }
  return pclose(f) == 0 && bFound;
}

void BM_IecTaskJitter1ms(benchmark::State& state) {
  int iSeconds = Seconds();
  for (auto _ : state) {
    BenchEnv env;
    env.Start();
    static schedtest::TestTask t;
    schedtest::InitTask(&t, "Jitter", CodeStamp, TaskCyclic, kIntervalUs, 0);
    g_nStarts = 0;
    env.Setup({&t});
    env.Run(static_cast<RTS_UI64>(iSeconds) * 1000000);
    env.TearDown();
  }
  size_t n = g_nStarts;
  std::vector<RTS_I64> jitter;
  // The first periods include the task's start.
  for (size_t i = 3; i < n; i++)
    jitter.push_back(static_cast<RTS_I64>(g_aullStarts[i] - g_aullStarts[i - 1]) - kIntervalUs);
  std::vector<RTS_I64> mag(jitter.size());
  std::transform(jitter.begin(), jitter.end(), mag.begin(), [](RTS_I64 j) { return j < 0 ? -j : j; });
  state.counters["cycles"] = static_cast<double>(n);
  state.counters["p50_us"] = Percentile(mag, 0.50);
  state.counters["p99_us"] = Percentile(mag, 0.99);
  state.counters["max_us"] = mag.empty() ? 0 : static_cast<double>(*std::max_element(mag.begin(), mag.end()));
  double dMin = 0, dAvg = 0, dMax = 0;
  if (CyclicTest(iSeconds, &dMin, &dAvg, &dMax)) {
    state.counters["cyclictest_min_us"] = dMin;
    state.counters["cyclictest_avg_us"] = dAvg;
    state.counters["cyclictest_max_us"] = dMax;
  } else {
    state.SetLabel("cyclictest missing or failed: no comparison (package rt-tests)");
  }
}
BENCHMARK(BM_IecTaskJitter1ms)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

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
