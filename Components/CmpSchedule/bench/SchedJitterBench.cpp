// Punctuality of an IEC task on the real clock: the scheduler's tick on
// its timer activates a cyclic task (1 ms, then 4 ms), whose cycle notes
// its start; alone, and beside a task of lower priority that spins 70 %
// of its period. Reported per run: the start lateness against the
// nominal time of the activation each cycle serves, the tick's due time
// on the clock's grid (p50, p99, max), the period deviation (p50, mean, p99), the
// mean period and the activations lost (grid points no cycle served).
// cyclictest runs at the same time, on the same machine, with the same
// interval and at the real-time priority of the layer's
// clock thread; its latency (p50, p99, max), its period deviation (p50,
// mean, p99) and its lost grid points stand beside ours, and the ratios
// to it are given. Beside them, the share of the task's starts where the
// layer handed it the processor while its thread was awake and looking
// (starts_looking_pct): the others needed a second wake-up from the host.
// Ten seconds each (TALO4_JITTER_SECONDS).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "BenchMain.h"
#include "CyclicTestRun.h"
#include "SchedTestEnv.h"
#include "SysTime.h"
#include "intLib.h"
#include "kernelHost.h"
#include "sysLib.h"
#include "taskLib.h"

namespace {

const size_t kMaxSamples = 200000;
// Per cycle: its start (CLOCK_MONOTONIC, ns), the nominal time of the
// activation it serves (the runtime's µs, a tick's place on the clock's
// grid) and the distance of the runtime's time to the monotonic clock then
// (ns; INT64_MIN when it could not be read cleanly).
struct Start {
  RTS_I64 llMonoNs;
  RTS_UI64 ullActivationUs;
  RTS_I64 llOffsetNs;
};
Start g_aStarts[kMaxSamples];
volatile size_t g_nStarts = 0;
volatile RTS_UI64 g_ullSpinUs = 0;
SchedTaskTag* volatile g_pTag = nullptr;
// The cyclic task's own layer task, whose hand-overs are counted.
volatile TASK_ID g_tidStamp = 0;

RTS_I64 MonoNs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<RTS_I64>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

SCHED_TEST_IEC void CodeStamp(void*) {
  const RTS_I64 llStart = MonoNs();
  if (g_pTag == nullptr) {
    RTS_RESULT r = ERR_FAILED;
    g_pTag = static_cast<SchedTaskTag*>(SchedGetCurrentTask(nullptr, &r));
    if (g_pTag == RTS_INVALID_HANDLE) g_pTag = nullptr;
    g_tidStamp = taskIdSelf();
  }
  // The runtime's time counts whole ticks plus the time since the last
  // one was due; it stands still at a tick's end until the clock thread
  // counts the next. Read together with the last tick's due time under
  // the interrupt lock, it gives the distance to the monotonic clock
  // while the tick counted is less than a tick ago.
  int k = intLock();
  const RTS_I64 llMono = MonoNs();
  const RTS_I64 llTickDue = host::clockTickDueNs();
  const RTS_UI64 ullNow = schedtest::NowUs();
  intUnlock(k);
  const RTS_I64 llTick = 1000000000LL / sysClkRateGet();
  const RTS_I64 llOffset =
      llMono - llTickDue < llTick - 2000 ? static_cast<RTS_I64>(ullNow) * 1000 - llMono : INT64_MIN;
  size_t n = g_nStarts;
  if (n < kMaxSamples && g_pTag != nullptr) {
    g_aStarts[n] = {llStart, g_pTag->tLastActivate, llOffset};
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

// range(0): interval in µs; range(1): 1 with the spinning task beside it.
void BM_IecTaskPunctuality(benchmark::State& state) {
  const RTS_UI32 ulInterval = static_cast<RTS_UI32>(state.range(0));
  const bool bLoad = state.range(1) != 0;
  int iSeconds = Seconds();
  // cyclictest runs while the task does, so that both see the same load.
  std::unique_ptr<cyclictest::Run> ctRun;
  for (auto _ : state) {
    BenchEnv env;
    env.Start();
    static schedtest::TestTask t, spin;
    schedtest::InitTask(&t, "Punctual", CodeStamp, TaskCyclic, ulInterval, 2);
    schedtest::InitTask(&spin, "Spin", CodeSpin, TaskCyclic, ulInterval, 10);
    g_ullSpinUs = ulInterval * 7 / 10;
    g_nStarts = 0;
    g_pTag = nullptr;
    if (bLoad)
      env.Setup({&t, &spin});
    else
      env.Setup({&t});
    g_tidStamp = 0;
    ctRun = std::make_unique<cyclictest::Run>(iSeconds, ulInterval, kClockRtPriority);
    env.Run(static_cast<RTS_UI64>(iSeconds) * 1000000);
    uint64_t ullLooking = 0, ullAsleep = 0;
    if (g_tidStamp != 0 && host::taskHandOvers(g_tidStamp, &ullLooking, &ullAsleep) && ullLooking + ullAsleep > 0)
      state.counters["starts_looking_pct"] =
          100.0 * static_cast<double>(ullLooking) / static_cast<double>(ullLooking + ullAsleep);
    env.TearDown();
  }
  // The first periods include the task's start.
  const size_t n = g_nStarts;
  const size_t first = 3;
  cyclictest::Figures ct;
  const bool bCyclic = ctRun != nullptr && ctRun->Finish(&ct);
  if (n < first + 2) {
    state.SkipWithError("too few cycles");
    return;
  }
  const RTS_I64 I = ulInterval;
  // A start's lateness is its distance to the nominal time of the
  // activation it serves, as cyclictest's latency is its thread's to the
  // time it asked for; the nominal time goes to the monotonic clock by the
  // distance read at the start (the last clean one). Activations lost are
  // the grid points skipped between two served ones.
  std::vector<RTS_I64> late, dev;
  RTS_I64 lLost = 0, lGrid = 0, llOffsetNs = INT64_MIN;
  for (size_t i = 0; i < n && llOffsetNs == INT64_MIN; i++) llOffsetNs = g_aStarts[i].llOffsetNs;
  for (size_t i = first; i < n; i++) {
    const Start& st = g_aStarts[i];
    if (st.llOffsetNs != INT64_MIN) llOffsetNs = st.llOffsetNs;
    late.push_back((st.llMonoNs - (static_cast<RTS_I64>(st.ullActivationUs) * 1000 - llOffsetNs)) / 1000);
    if (i > first) {
      RTS_I64 lStep = static_cast<RTS_I64>(st.ullActivationUs - g_aStarts[i - 1].ullActivationUs);
      RTS_I64 k = (lStep + I / 2) / I;
      lGrid += k > 0 ? k : 0;
      lLost += k > 1 ? k - 1 : 0;
      RTS_I64 p = (st.llMonoNs - g_aStarts[i - 1].llMonoNs) / 1000 - I;
      dev.push_back(p < 0 ? -p : p);
    }
  }
  state.counters["cycles"] = static_cast<double>(n - first);
  state.counters["late_p50_us"] = Percentile(late, 0.50);
  state.counters["late_p99_us"] = Percentile(late, 0.99);
  state.counters["late_max_us"] = static_cast<double>(*std::max_element(late.begin(), late.end()));
  double dDevSum = 0;
  for (RTS_I64 d : dev) dDevSum += static_cast<double>(d);
  state.counters["period_dev_p50_us"] = Percentile(dev, 0.50);
  state.counters["period_dev_mean_us"] = dev.empty() ? 0 : dDevSum / static_cast<double>(dev.size());
  state.counters["period_dev_p99_us"] = Percentile(dev, 0.99);
  state.counters["mean_period_us"] =
      static_cast<double>(g_aStarts[n - 1].llMonoNs - g_aStarts[first].llMonoNs) / 1000.0 / static_cast<double>(n - 1 - first);
  state.counters["lost_pct"] = lGrid > 0 ? 100.0 * static_cast<double>(lLost) / static_cast<double>(lGrid) : 0;
  if (bCyclic) {
    state.counters["ct_p50_us"] = ct.p50;
    state.counters["ct_p99_us"] = ct.p99;
    state.counters["ct_max_us"] = ct.max;
    state.counters["ct_miss_pct"] = ct.loops > 0 ? 100.0 * ct.misses / ct.loops : 0;
    state.counters["ct_lost_pct"] = 100.0 * ct.lost / (ct.loops + ct.lost);
    state.counters["ct_period_dev_p50_us"] = ct.devP50;
    state.counters["ct_period_dev_mean_us"] = ct.devMean;
    state.counters["ct_period_dev_p99_us"] = ct.devP99;
    state.counters["period_dev_p99_ratio"] = Percentile(dev, 0.99) / std::max(ct.devP99, 1.0);
    state.counters["lost_ratio"] = ct.lost > 0 ? (static_cast<double>(lLost) / static_cast<double>(lGrid)) /
                                                      (ct.lost / (ct.loops + ct.lost))
                                                : 0;
    // cyclictest's histogram counts in whole µs: a floor of 1 µs.
    state.counters["late_p50_ratio"] = Percentile(late, 0.50) / std::max(ct.p50, 1.0);
    state.counters["late_p99_ratio"] = Percentile(late, 0.99) / std::max(ct.p99, 1.0);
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

int main(int argc, char** argv) { return benchmain::runRealClock(argc, argv, benchmain::End::TearDown); }
