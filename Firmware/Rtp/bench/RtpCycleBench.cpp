// The motion cycle on the real clock at 4000 Hz: the Sercos III double in
// clock-hook mode at 1 ms in phase 4 and one empty subscriber per posted
// event. Over 10000 cycles: the chain's busy µs per cycle (mean, max) and
// each cycle start's lateness on the host's monotonic clock against the
// 1 ms grid through the earliest start (min, max, mean, 99.9th
// percentile), as cyclictest measures it. run-rtp-bench prints cyclictest's beside it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "BenchMain.h"
#include "CmpOrimRtp.h"
#include "IoMgrTestEnv.h"
#include "RtpEventCallback.h"
#include "Rtp.h"
#include "Sercos3Double.h"
#include "TestCM.h"
#include "kernelHost.h"
#include "sysLib.h"
#include "taskLib.h"

namespace {

constexpr size_t kCycles = 10000;
int64_t g_allStartNs[kCycles];
uint32_t g_aulBusyClocks[kCycles];
volatile size_t g_nCycles = 0;

int64_t MonoNs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

struct Empty final : public RtpEventCallback {
  void IEventCallback(EventParam* p) override {
    if (p->ulEvent != EVT_CmpOrimRtp_SyncCycle) return;
    const size_t n = g_nCycles;
    if (n >= kCycles) return;
    g_allStartNs[n] = MonoNs();
    // The previous cycle's busy clocks, measured after its last event.
    if (n > 0) g_aulBusyClocks[n - 1] = g_pRtp->m_ulClockDiff;
    g_nCycles = n + 1;
  }
};
Empty g_empty;

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  const size_t k = static_cast<size_t>(p * static_cast<double>(v.size() - 1));
  std::nth_element(v.begin(), v.begin() + static_cast<long>(k), v.end());
  return v[k];
}

void BM_RtpCycle1ms(benchmark::State& state) {
  for (auto _ : state) {
    iotest::SetExtraComponents({CmpOrimRtp__Entry});
    iotest::Start();
    CL_Rtp* pRtp = nullptr;
    Sercos3Double* pDouble = nullptr;
    iotest::InTask([&] {
      sysClkRateSet(4000);
      testcm::CallHook(CH_INIT_COMM);
      static IoConfigConnector s_connector{};
      s_pCCmpOrimRtp->IIoDrvUpdateConfiguration(&s_connector, 1);
#define SUBSCRIBE_(Name, id, kind, wait) \
  if ((id) != EVT_CmpOrimRtp_TolbusPCCycle && (id) != EVT_CmpOrimRtp_SyncModulCycle) \
    ICmpOrimRtp::IRegister##Name##Callback(&g_empty, nullptr);
      CMPORIMRTP_EVENTS(SUBSCRIBE_)
#undef SUBSCRIBE_
      pDouble = new Sercos3Double(1);
      pDouble->SetPhase(4);
      g_nCycles = 0;
      pRtp = RtpBootCreate();
      pRtp->Init();
      while (g_nCycles < kCycles) taskDelay(40);
      // The task runs on: the double's signals stop with its clock hook.
      pDouble->SetPhase(0);
    });
  }
  const size_t n = g_nCycles;
  std::vector<double> busy, late;
  const double dNsPerClock = g_pRtp != nullptr ? g_pRtp->GibZeitProClock() : 1.0;
  for (size_t i = 0; i + 1 < n; i++) busy.push_back(g_aulBusyClocks[i] * dNsPerClock / 1000.0);
  for (size_t i = 0; i < n; i++)
    late.push_back(static_cast<double>(g_allStartNs[i] - g_allStartNs[0] - static_cast<int64_t>(i) * 1000000) /
                   1000.0);
  // Against the grid through the earliest start, not the first: a late
  // first start would make every later one look early.
  if (!late.empty()) {
    const double dEarliest = *std::min_element(late.begin(), late.end());
    for (double& d : late) d -= dEarliest;
  }
  double dSum = 0;
  for (double d : busy) dSum += d;
  state.counters["cycles"] = static_cast<double>(n);
  state.counters["busy_mean_us"] = busy.empty() ? 0 : dSum / static_cast<double>(busy.size());
  state.counters["busy_max_us"] = busy.empty() ? 0 : *std::max_element(busy.begin(), busy.end());
  dSum = 0;
  for (double d : late) dSum += d;
  state.counters["late_min_us"] = late.empty() ? 0 : *std::min_element(late.begin(), late.end());
  state.counters["late_max_us"] = late.empty() ? 0 : *std::max_element(late.begin(), late.end());
  state.counters["late_mean_us"] = late.empty() ? 0 : dSum / static_cast<double>(late.size());
  state.counters["late_p999_us"] = Percentile(late, 0.999);
}
BENCHMARK(BM_RtpCycle1ms)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

// The motion task never ends: leave without tearing the layer down.
int main(int argc, char** argv) { return benchmain::runRealClock(argc, argv, benchmain::End::Leave); }
