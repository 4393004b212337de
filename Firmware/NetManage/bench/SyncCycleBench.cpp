// The synchronisation objects' real-time steps against the bare motion
// cycle of the same run: the motion cycle at 1 ms on the real clock (the
// Sercos III double in phase 4), an object's Cycle run at the
// synchronisation event in alternate blocks of 500 cycles. First the base
// object without a request (goal 1.02 or less), then the clock slave,
// synchronised, with a master telegram each cycle and its own clock
// telegram to the master (goal 1.05 or less), then eight remote-controller
// modules (goal 1.05 or less), then the encoder data publisher publishing
// every cycle (goal 1.02 or less), then the encoder data subscriber with
// a full queue taking a record every cycle (goal 1.05 or less). The
// counters give each kind's busy µs per cycle and their ratio.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "BenchMain.h"
#include "../test/SyncDoubles.h"
#include "CmpOrimRtp.h"
#include "IoMgrTestEnv.h"
#include "Quorvane.h"
#include "Rtp.h"
#include "RtpEventCallback.h"
#include "Sercos3Double.h"
#include "SyncDataIn.h"
#include "SyncDataOut.h"
#include "SyncModul.h"
#include "SyncSlave.h"
#include "TestCM.h"
#include "kernelHost.h"
#include "sysLib.h"
#include "taskLib.h"

namespace {

constexpr size_t kCycles = 20000;
constexpr size_t kBlock = 500;
uint32_t g_aulBusyClocks[kCycles];
volatile size_t g_nCycles = 0;

CL_SyncSlave* g_pSlave = nullptr;
uint16_t g_uwMasterCount = 0;

bool WithSync(size_t n) { return (n / kBlock) % 2 == 1; }

// The master's telegram of this cycle, as the receive task queues it.
void MasterTelegram() {
  SyncClockDataMaster st{};
  ++g_uwMasterCount;
  st.ulLocalTimeStamp = g_uwMasterCount * 1000u;
  st.ulLocalTimer1 = static_cast<uint32_t>(QuorvaneGetTimer1Iec());
  st.stMaster.ulTimeStamp = g_uwMasterCount * 1000u - 1500u;
  st.stMaster.uwSyncCnt = g_uwMasterCount;
  st.stMaster.uwControlWord = 3;
  g_pSlave->m_pMasterClockQueue->InsertElement(st);
}

// Instead of the synchronisation object's step, when set.
void (*g_pfnStep)() = nullptr;

struct AtSyncCycle final : public RtpEventCallback {
  void IEventCallback(EventParam* p) override {
    if (p->ulEvent != EVT_CmpOrimRtp_SyncCycle) return;
    const size_t n = g_nCycles;
    if (n >= kCycles) return;
    // The previous cycle's busy clocks, measured after its last event.
    if (n > 0) g_aulBusyClocks[n - 1] = g_pRtp->m_ulClockDiff;
    if (WithSync(n) && g_pfnStep != nullptr) {
      g_pfnStep();
    } else if (WithSync(n) && g_pSync != nullptr) {
      if (g_pSlave != nullptr) MasterTelegram();
      g_pSync->Cycle();
    }
    g_nCycles = n + 1;
  }
};
AtSyncCycle g_atSyncCycle;

// Each kind's busy µs per cycle, the first block warming up.
void Count(benchmark::State& state) {
  const double dNsPerClock = g_pRtp != nullptr ? g_pRtp->GibZeitProClock() : 1.0;
  double adSum[2] = {}, adCount[2] = {};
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

TestSync* g_pBase = nullptr;

void BM_SyncCycleAgainstBareMotionCycle(benchmark::State& state) {
  TestSync*& pSync = g_pBase;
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
    });
  }
  Count(state);
}
BENCHMARK(BM_SyncCycleAgainstBareMotionCycle)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

uint32_t g_ulReload = 0;

// The same motion cycle runs on: the base object gives way to a clock
// slave following its master, which sends its clock telegram (to the
// broadcast address, no resolution) every cycle.
void BM_SyncSlaveCycleAgainstBareMotionCycle(benchmark::State& state) {
  for (auto _ : state) {
    iotest::InTask([&] {
      g_nCycles = kCycles;
      delete g_pBase;
      g_pBase = nullptr;
      CL_SyncSlave::m_pfnSetReload = [](uint32_t ul) { g_ulReload = ul; };
      CL_SyncSlave::m_pulCycleStartTsc = &g_ulRtpTSCStartOfRealTimeCycle;
      CL_SyncSlave* p = new CL_SyncSlave(S_LogicalAddress{0x806E, 0, 0});
      p->InitAfterSetFatherObject();
      p->InitSyncCommProtVars();
      p->InitSlaveSync();
      p->m_uwCycleTimeUs = 1000;
      p->m_uwAcceptanceBand = 500;
      p->SetMasterIPAddress("255.255.255.255");
      p->m_uwSlaveUpdateRate = 1;
      p->m_eSubstate = CL_Sync::eEnableSyncState;
      p->State = SYNC_CLOCK_STATE_SYNCHRONISED;
      p->m_ulSyncStarted = 1;
      p->m_ulClockRunning = 1;
      p->m_bActive = 1;
      g_pSlave = p;
      g_nCycles = 0;
      while (g_nCycles < kCycles) taskDelay(40);
    });
  }
  Count(state);
}
BENCHMARK(BM_SyncSlaveCycleAgainstBareMotionCycle)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

constexpr int kModules = 8;
CL_SyncModul* g_apModules[kModules] = {};

// Eight enabled remote-controller modules at a slave cycle of 10 ms, each
// with a clock telegram of this millisecond, so that every tenth step
// checks it; their status words ask for nothing.
void ModulesStep() {
  const uint32_t ulNow = static_cast<uint32_t>(QuorvaneGetTimer1Iec());
  for (CL_SyncModul* p : g_apModules) {
    p->m_ulReceivedTimer1 = ulNow != 0 ? ulNow : 1;
    p->Cycle();
  }
}

// The same motion cycle runs on: in its blocks eight remote-controller
// modules take the synchronisation object's place (goal 1.05 or less).
void BM_SyncModulCycleAgainstBareMotionCycle(benchmark::State& state) {
  for (auto _ : state) {
    iotest::InTask([&] {
      g_nCycles = kCycles;
      g_pSlave = nullptr;
      for (int i = 0; i < kModules; ++i) {
        CL_SyncModul* p = new CL_SyncModul(S_LogicalAddress{0x806F, static_cast<uint32_t>(i), 0});
        char ac[16];
        std::snprintf(ac, sizeof ac, "192.168.10.%d", i + 2);
        p->SetIPAddressString(ac);
        // The registered default a configuration writes: a check every
        // 10 ms.
        int32_t lCycle = 10;
        p->SetSlaveCycleTime(&lCycle);
        p->SetEnable(1);
        p->InitModule();
        g_apModules[i] = p;
      }
      g_pfnStep = &ModulesStep;
      g_nCycles = 0;
      while (g_nCycles < kCycles) taskDelay(40);
    });
  }
  Count(state);
}
BENCHMARK(BM_SyncModulCycleAgainstBareMotionCycle)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

CL_SyncDataOut* g_pOut = nullptr;
int32_t g_lMasterWord = 100;

// The publisher active with a data cycle of one cycle: one DATA_OUT to the
// group every cycle, the group's timer a millisecond on each time.
void DataOutStep() {
  ++g_pSync->GlobalTimer1;
  g_pOut->Cycle();
}

// The same motion cycle runs on: in its blocks the encoder data publisher
// takes the modules' place (goal 1.02 or less).
void BM_SyncDataOutCycleAgainstBareMotionCycle(benchmark::State& state) {
  for (auto _ : state) {
    iotest::InTask([&] {
      g_nCycles = kCycles;
      g_pfnStep = nullptr;
      for (CL_SyncModul*& p : g_apModules) {
        delete p;
        p = nullptr;
      }
      g_pOut = new CL_SyncDataOut();
      g_pOut->Init();
      g_pOut->PutMasterAdr(&g_lMasterWord);
      g_pSync->State = SYNC_CLOCK_STATE_SYNCHRONISED;
      g_pSync->m_uwControlWord = 3;
      g_pSync->m_bTimerOffsetValid = 1;
      g_pOut->m_lState = eSyncDataState_active;
      g_pOut->m_ulLastSendTime = g_pSync->GlobalTimer1;
      g_pfnStep = &DataOutStep;
      g_nCycles = 0;
      while (g_nCycles < kCycles) taskDelay(40);
    });
  }
  Count(state);
  state.counters["state"] = g_pOut != nullptr ? g_pOut->m_lState : -1;
}
BENCHMARK(BM_SyncDataOutCycleAgainstBareMotionCycle)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

CL_SyncDataIn* g_pIn = nullptr;
const uint32_t g_aulUser[4] = {1, 2, 3, 4};

// The subscriber active with a delay of 100 data cycles: its queue holds
// all 101 records; each cycle the newest arrives, placed behind the others,
// and the oldest is taken.
void DataInStep() {
  const uint32_t ulNow = ++g_pSync->GlobalTimer1;
  g_pIn->InsertData(1, ulNow, ulNow * 100u, g_aulUser);
  g_pIn->Cycle();
}

// The same motion cycle runs on: in its blocks the encoder data subscriber
// takes the publisher's place (goal 1.05 or less).
void BM_SyncDataInCycleAgainstBareMotionCycle(benchmark::State& state) {
  for (auto _ : state) {
    iotest::InTask([&] {
      g_nCycles = kCycles;
      g_pfnStep = nullptr;
      g_pIn = new CL_SyncDataIn();
      g_pIn->Init();
      g_pIn->SetSyncDataOutInfo(1, 100);
      g_pSync->State = SYNC_CLOCK_STATE_RUNNING;
      g_pSync->m_uwControlWord = 3;
      g_pSync->m_bTimerOffsetValid = 1;
      g_pIn->m_lState = eSyncDataState_waitData;
      for (uint32_t ul = 100; ul > 0; --ul) {
        const uint32_t ulStamp = g_pSync->GlobalTimer1 - ul + 1;
        g_pIn->InsertData(1, ulStamp, ulStamp * 100u, g_aulUser);
      }
      g_pfnStep = &DataInStep;
      g_nCycles = 0;
      while (g_nCycles < kCycles) taskDelay(40);
    });
  }
  Count(state);
  state.counters["state"] = g_pIn != nullptr ? g_pIn->m_lState : -1;
  state.counters["in_buffer"] = g_pIn != nullptr ? g_pIn->m_uwDataInBuffer : -1;
}
BENCHMARK(BM_SyncDataInCycleAgainstBareMotionCycle)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

// The motion task never ends: leave without tearing the layer down.
int main(int argc, char** argv) { return benchmain::runRealClock(argc, argv, benchmain::End::Leave); }
