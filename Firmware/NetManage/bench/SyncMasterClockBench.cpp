// The clock master's telegram against the motion cycle of the same run:
// the motion cycle at 1 ms on the real clock (the Sercos III double in
// phase 4), the master's step at the synchronisation event and its clock
// task TskSyncClk on the cycle's clock semaphore, sending one clock
// telegram per cycle on fei0. For each cycle: the motion cycle's own
// lateness at its synchronisation step and the telegram's on the wire,
// both from the cycle's start. The counters give p50 and p99 of each
// (µs) and the goal's bound, 2 x the step's p99 + 100 µs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "BenchMain.h"
#include "../test/SyncDoubles.h"
#include "CmpOrimRtp.h"
#include "IoMgrTestEnv.h"
#include "Rtp.h"
#include "RtpEventCallback.h"
#include "Sercos3Double.h"
#include "SyncMaster.h"
#include "TestCM.h"
#include "kernelHost.h"
#include "muxLib.h"
#include "sysLib.h"
#include "taskLib.h"
#include "tscLib.h"

namespace {

constexpr size_t kCycles = 10000;
uint32_t g_aulStepClocks[kCycles];
uint32_t g_aulTelClocks[kCycles];
volatile size_t g_nSteps = 0;
volatile size_t g_nTels = 0;

struct AtSyncCycle final : public RtpEventCallback {
  void IEventCallback(EventParam* p) override {
    if (p->ulEvent != EVT_CmpOrimRtp_SyncCycle || g_pSyncMaster == nullptr) return;
    const size_t n = g_nSteps;
    if (n < kCycles) g_aulStepClocks[n] = pentiumTscGet32() - g_pRtp->m_ulClockBegin;
    g_pSyncMaster->Cycle();
    g_nSteps = n + 1;
  }
};
AtSyncCycle g_atSyncCycle;

// Every clock telegram as it reaches the wire.
void OnWire(const uint8_t* f, size_t n, void*) {
  if (n != 56 || f[16] != 0x90 || f[17] != 0x00 || (f[24] | f[25] << 8) != SYNC_CLOCK_MASTER_TEL_CODE) return;
  const size_t i = g_nTels;
  if (i < kCycles && g_pRtp != nullptr) g_aulTelClocks[i] = pentiumTscGet32() - g_pRtp->m_ulClockBegin;
  g_nTels = i + 1;
}

double Percentile(std::vector<double> v, double d) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(d * static_cast<double>(v.size())))];
}

void BM_MasterClockTelegramAgainstTheMotionCycle(benchmark::State& state) {
  for (auto _ : state) {
    iotest::SetExtraComponents({CmpOrimRtp__Entry});
    iotest::Start();
    iotest::InTask([&] {
      sysClkRateSet(4000);
      CL_SyncMaster::m_pfnClockSemaphore = [] { return g_pRtp != nullptr ? g_pRtp->m_pSemSync : nullptr; };
      testcm::CallHook(CH_INIT_COMM);
      static IoConfigConnector s_connector{};
      s_pCCmpOrimRtp->IIoDrvUpdateConfiguration(&s_connector, 1);
      ICmpOrimRtp::IRegisterSyncCycleCallback(&g_atSyncCycle, nullptr);
      Sercos3Double* pDouble = new Sercos3Double(1);
      pDouble->SetPhase(4);
      auto* pMaster = new CL_SyncMaster(S_LogicalAddress{0x806D, 0, 0});
      pMaster->m_uwMasterID = 3;
      pMaster->InitAfterSetFatherObject();
      if (pMaster->InitMasterSync() != 0) {
        std::fprintf(stderr, "the master did not join its group\n");
        return;
      }
      host::muxSetWire("fei", 0, &OnWire, nullptr);
      pMaster->m_ulSyncStarted = 1;
      pMaster->m_ulClockRunning = 1;
      g_nSteps = 0;
      g_nTels = 0;
      CL_Rtp* pRtp = RtpBootCreate();
      pRtp->Init();
      while (g_nTels < kCycles && g_nSteps < 2 * kCycles) taskDelay(40);
      host::muxSetWire("fei", 0, nullptr, nullptr);
      pDouble->SetPhase(0);
    });
  }
  const double dUsPerClock = (g_pRtp != nullptr ? g_pRtp->GibZeitProClock() : 1.0) / 1000.0;
  std::vector<double> vStep, vTel;
  // The first cycles warm up.
  const size_t nStepsSeen = g_nSteps, nTelsSeen = g_nTels;
  const size_t nSteps = std::min(nStepsSeen, kCycles), nTels = std::min(nTelsSeen, kCycles);
  for (size_t i = 100; i < nSteps; i++) vStep.push_back(g_aulStepClocks[i] * dUsPerClock);
  for (size_t i = 100; i < nTels; i++) vTel.push_back(g_aulTelClocks[i] * dUsPerClock);
  state.counters["step_p50_us"] = Percentile(vStep, 0.5);
  state.counters["step_p99_us"] = Percentile(vStep, 0.99);
  state.counters["tel_p50_us"] = Percentile(vTel, 0.5);
  state.counters["tel_p99_us"] = Percentile(vTel, 0.99);
  state.counters["goal_us"] = 2 * Percentile(vStep, 0.99) + 100;
  state.counters["telegrams"] = static_cast<double>(g_nTels);
}
BENCHMARK(BM_MasterClockTelegramAgainstTheMotionCycle)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

// The motion task never ends: leave without tearing the layer down.
int main(int argc, char** argv) { return benchmain::runRealClock(argc, argv, benchmain::End::Leave); }
