// The synchronisation object's real-time step without a request against
// the bare motion cycle of the same run: the motion cycle at 1 ms on the
// real clock (the Sercos III double in phase 4), the object's Cycle run
// at the synchronisation event in alternate blocks of 500 cycles. The
// counters give each kind's busy µs per cycle and their ratio (goal
// 1.02 or less).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "BenchMain.h"
#include "../test/SyncDoubles.h"
#include "CmpOrimRtp.h"
#include "IoMgrTestEnv.h"
#include "Rtp.h"
#include "RtpEventCallback.h"
#include "Sercos3Double.h"
#include "TestCM.h"
#include "kernelHost.h"
#include "sysLib.h"
#include "taskLib.h"

namespace {

constexpr size_t kCycles = 20000;
constexpr size_t kBlock = 500;
uint32_t g_aulBusyClocks[kCycles];
volatile size_t g_nCycles = 0;

bool WithSync(size_t n) { return (n / kBlock) % 2 == 1; }

struct AtSyncCycle final : public RtpEventCallback {
  void IEventCallback(EventParam* p) override {
    if (p->ulEvent != EVT_CmpOrimRtp_SyncCycle) return;
    const size_t n = g_nCycles;
    if (n >= kCycles) return;
    // The previous cycle's busy clocks, measured after its last event.
    if (n > 0) g_aulBusyClocks[n - 1] = g_pRtp->m_ulClockDiff;
    if (WithSync(n) && g_pSync != nullptr) g_pSync->Cycle();
    g_nCycles = n + 1;
  }
};
AtSyncCycle g_atSyncCycle;

void BM_SyncCycleAgainstBareMotionCycle(benchmark::State& state) {
  TestSync* pSync = nullptr;
  for (auto _ : state) {
    iotest::SetExtraComponents({CmpOrimRtp__Entry});
    iotest::Start();
    iotest::InTask([&] {
      sysClkRateSet(4000);
      pSync = new TestSync;
      pSync->InitAfterSetFatherObject();
      pSync->m_bActive = 1;
      testcm::CallHook(CH_INIT_COMM);
      static IoConfigConnector s_connector{};
      s_pCCmpOrimRtp->IIoDrvUpdateConfiguration(&s_connector, 1);
      ICmpOrimRtp::IRegisterSyncCycleCallback(&g_atSyncCycle, nullptr);
      Sercos3Double* pDouble = new Sercos3Double(1);
      pDouble->SetPhase(4);
      g_nCycles = 0;
      CL_Rtp* pRtp = RtpBootCreate();
      pRtp->Init();
      while (g_nCycles < kCycles) taskDelay(40);
      pDouble->SetPhase(0);
    });
  }
  const double dNsPerClock = g_pRtp != nullptr ? g_pRtp->GibZeitProClock() : 1.0;
  double adSum[2] = {}, adCount[2] = {};
  // The first block warms up.
  for (size_t i = kBlock; i + 1 < g_nCycles; i++) {
    const int k = WithSync(i) ? 1 : 0;
    adSum[k] += g_aulBusyClocks[i] * dNsPerClock / 1000.0;
    adCount[k] += 1;
  }
  const double dBare = adCount[0] > 0 ? adSum[0] / adCount[0] : 0;
  const double dSync = adCount[1] > 0 ? adSum[1] / adCount[1] : 0;
  state.counters["bare_busy_us"] = dBare;
  state.counters["sync_busy_us"] = dSync;
  state.counters["ratio"] = dBare > 0 ? dSync / dBare : 0;
}
BENCHMARK(BM_SyncCycleAgainstBareMotionCycle)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

// The motion task never ends: leave without tearing the layer down.
int main(int argc, char** argv) { return benchmain::runRealClock(argc, argv, benchmain::End::Leave); }
