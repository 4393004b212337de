// One pass of a cam switch group (the tracks' record copy, extrapolation,
// 32 window switches per track, the output group written once) with 1, 8
// and 32 tracks, beside the floor of the same arithmetic as a plain loop
// over arrays in the same run. At 8 and 32 tracks a pass should stay
// within twice its floor. A second floor adds the rule's own arithmetic
// per window (compensation, orientation, period), which the first leaves
// out.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "CamSwitch.h"
#include "CamSwitchGroup.h"
#include "CamTrack.h"
#include "Diag.h"
#include "IOGrpBase.h"
#include "Kel7Par.h"
#include "TimeDiff.h"
#include "kernelHost.h"
#include "msgQLib.h"
#include "sysLib.h"

namespace {

constexpr int kSwitches = 32;
constexpr double kPeriode = 360.0;

CL_Xchg1ToMany<tPOS_VEL_TSC>* g_pEnc = nullptr;
CL_IOGrpBase* g_pBoard = nullptr;

template <class V>
void Write(CL_Kel7ObjMitPar& o, int lPar, V v) {
  o.SchreibPar(lPar, &v);
}

void WriteText(CL_Kel7ObjMitPar& o, int lPar, const char* pc) {
  char ac[CL_CamTrack::kTextSize] = {};
  std::strncpy(ac, pc, sizeof ac - 1);
  o.SchreibPar(lPar, ac);
}

// The diagnosis manager's task does not run here: its queue is emptied
// by hand.
void Drain() {
  S_DiagMessage st;
  while (msgQReceive(g_pDiag->GetMsgQueue(), reinterpret_cast<char*>(&st), sizeof st, NO_WAIT) ==
         static_cast<ssize_t>(sizeof st)) {
  }
}

// A group with n tracks on one encoder, each with 32 windows over its
// period, writing bit i mod 16 of a board output word.
struct Rig {
  explicit Rig(int n) {
    group = std::make_unique<CL_CamSwitchGroup>(0x33010000, 0, nullptr);
    for (int i = 0; i < n; i++) {
      tracks.push_back(std::make_unique<CL_CamTrack>(0x34000000 | ((i + 1) << 16), i, nullptr));
      CL_CamTrack& t = *tracks.back();
      t.SetObjParent(group.get());
      t.InitAfterSetFatherObject();
      for (int k = 0; k < kSwitches; k++) {
        // More switches than instance numbers: the addresses repeat, which
        // only the parameters' registration notices. Its reports are off:
        // each waits 10 ms, on a clock that does not move here.
        const int32_t lLogAdr = 0x35000000 | (((i * kSwitches + k) % 255 + 1) << 16);
        CL_Kel7Par::m_spfnReport = nullptr;
        switches.push_back(std::make_unique<CL_CamSwitch>(lLogAdr, i * kSwitches + k, nullptr));
        CL_CamSwitch& s = *switches.back();
        s.SetObjParent(&t);
        s.InitAfterSetFatherObject();
        Write<double>(s, 3, k * kPeriode / kSwitches);
        Write<double>(s, 4, (k + 0.5) * kPeriode / kSwitches);
        Write<uint8_t>(s, 1, 1);
        Drain();
      }
      WriteText(t, 4, "Enc");
      Write<int32_t>(t, 15, 4);
      Write<double>(t, 5, kPeriode);
      WriteText(t, 6, "DO");
      Write<uint16_t>(t, 7, static_cast<uint16_t>(i % 16));
    }
    for (auto& s : switches) s->Init();
    for (auto& t : tracks) t->Init();
    Drain();
    group->Init();
    Write<uint32_t>(*group, 5, n >= 32 ? 0xFFFFFFFFu : (1u << n) - 1);
    Drain();
  }
  ~Rig() {
    switches.clear();
    tracks.clear();
    group.reset();
  }
  std::unique_ptr<CL_CamSwitchGroup> group;
  std::vector<std::unique_ptr<CL_CamTrack>> tracks;
  std::vector<std::unique_ptr<CL_CamSwitch>> switches;
};

void Publish(CL_Xchg1ToMany<tPOS_VEL_TSC>& enc, double dPos) {
  tPOS_VEL_TSC r{};
  r.dMechRefPos = r.dMechPos = dPos;
  r.dRefVelocity = r.dMechVelocity = 360.0;
  r.ulTsc = CL_TimeDiff::GetTsc();
  enc.Put(r);
}

void BM_GroupPass(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Rig rig(n);
  Publish(*g_pEnc, 100.0);
  for (auto _ : state) rig.group->RunPass();
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_GroupPass)->Arg(1)->Arg(8)->Arg(32);

// The same work as plain arrays: a record copy, the extrapolation and
// reduction, 32 window tests per track, one word written.
struct Window {
  double dOn, dOff;
};

void BM_GroupPassFloor(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::vector<Window> aw(static_cast<size_t>(n) * kSwitches);
  for (int i = 0; i < n; i++)
    for (int k = 0; k < kSwitches; k++)
      aw[static_cast<size_t>(i * kSwitches + k)] = {k * kPeriode / kSwitches, (k + 0.5) * kPeriode / kSwitches};
  tPOS_VEL_TSC src{};
  src.dMechRefPos = 100.0;
  src.dRefVelocity = 360.0;
  src.ulTsc = CL_TimeDiff::GetTsc();
  volatile uint16_t uwWord = 0;
  const double dSecPerClock = CL_TimeDiff::GetNsPerClock() * 1e-9;
  for (auto _ : state) {
    const uint32_t ulTsc = CL_TimeDiff::GetTsc();
    uint16_t uwSet = 0, uwReset = 0;
    for (int i = 0; i < n; i++) {
      tPOS_VEL_TSC rec = src;
      benchmark::DoNotOptimize(rec);
      const int32_t d = static_cast<int32_t>(ulTsc - rec.ulTsc);
      double p = rec.dMechRefPos + dSecPerClock * d * rec.dRefVelocity;
      p -= std::trunc(p / kPeriode) * kPeriode;
      if (p < 0) p += kPeriode;
      bool bOn = false;
      for (int k = 0; k < kSwitches; k++) {
        const Window& w = aw[static_cast<size_t>(i * kSwitches + k)];
        if (!bOn && p >= w.dOn && p < w.dOff) bOn = true;
      }
      (bOn ? uwSet : uwReset) |= static_cast<uint16_t>(1u << (i % 16));
    }
    uwWord = static_cast<uint16_t>((uwWord | uwSet) & ~uwReset);
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_GroupPassFloor)->Arg(1)->Arg(8)->Arg(32);

// The floor with what the switching rule adds to each window test: the
// delay-compensated window ends, the orientation check and the ends
// brought into the period (here without a division: they lie in it).
void BM_GroupPassFloorCompensated(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::vector<Window> aw(static_cast<size_t>(n) * kSwitches);
  for (int i = 0; i < n; i++)
    for (int k = 0; k < kSwitches; k++)
      aw[static_cast<size_t>(i * kSwitches + k)] = {k * kPeriode / kSwitches, (k + 0.5) * kPeriode / kSwitches};
  tPOS_VEL_TSC src{};
  src.dMechRefPos = 100.0;
  src.dRefVelocity = 360.0;
  src.ulTsc = CL_TimeDiff::GetTsc();
  volatile uint16_t uwWord = 0;
  volatile double dDelay = 0.0;
  const double dSecPerClock = CL_TimeDiff::GetNsPerClock() * 1e-9;
  const auto reduce = [](double x) { return x >= 0.0 && x < kPeriode ? x : x - std::floor(x / kPeriode) * kPeriode; };
  for (auto _ : state) {
    const uint32_t ulTsc = CL_TimeDiff::GetTsc();
    const double dD = dDelay;
    uint16_t uwSet = 0, uwReset = 0;
    for (int i = 0; i < n; i++) {
      tPOS_VEL_TSC rec = src;
      benchmark::DoNotOptimize(rec);
      const int32_t d = static_cast<int32_t>(ulTsc - rec.ulTsc);
      const double v = rec.dRefVelocity;
      double p = rec.dMechRefPos + dSecPerClock * d * v;
      p -= std::trunc(p / kPeriode) * kPeriode;
      if (p < 0) p += kPeriode;
      bool bOn = false;
      for (int k = 0; k < kSwitches && !bOn; k++) {
        const Window& w = aw[static_cast<size_t>(i * kSwitches + k)];
        const double dOn = w.dOn - dD * v, dOff = w.dOff - dD * v;
        if (!(dOff > dOn && w.dOff > w.dOn) && !(dOff < dOn && w.dOff < w.dOn)) continue;
        const double dOnR = reduce(dOn), dOffR = reduce(dOff);
        bOn = dOffR > dOnR ? (p >= dOnR && p < dOffR) : dOffR < dOnR ? (p < dOffR || p >= dOnR) : p == dOnR;
      }
      (bOn ? uwSet : uwReset) |= static_cast<uint16_t>(1u << (i % 16));
    }
    uwWord = static_cast<uint16_t>((uwWord | uwSet) & ~uwReset);
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_GroupPassFloorCompensated)->Arg(1)->Arg(8)->Arg(32);

}  // namespace

// The tracks take their locks and the group its semaphores: the
// benchmarks run in a task of the host layer.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  host::kernelStart(host::ClockMode::Virtual);
  host::runInTaskFn([] {
    CL_TimeDiff::SetClocksPerSeconds(sysTimestampFreq());
    CL_Diag::Create();
    static CL_Xchg1ToMany<tPOS_VEL_TSC> s_enc;
    static uint16_t s_uwWord = 0;
    static CL_IOGrpBase s_board(16);
    s_board.SetGroupData(&s_uwWord);
    g_pEnc = &s_enc;
    g_pBoard = &s_board;
    CL_Kel7Identifizierbar::m_pfnLogicalAddressFromName = [](const char* pc) {
      return std::strcmp(pc, "Enc") == 0 ? S_LogicalAddress{0x800D, 0, 0} : cstLogicalAddressInvalid;
    };
    CL_CamTrack::m_pfnLogGebXchg = [](int32_t l) { return l == 0x0D010000 ? g_pEnc : nullptr; };
    CL_CamTrack::m_pfnBoardOutGrp = [](const char* pc) { return std::strcmp(pc, "DO") == 0 ? g_pBoard : nullptr; };
    benchmark::RunSpecifiedBenchmarks();
  });
  benchmark::Shutdown();
  host::kernelShutdown();
  return 0;
}
