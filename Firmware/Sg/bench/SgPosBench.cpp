// One motion cycle of the positioning generators on a drive of their own:
// the step of the current phase, the counter and the reference write (the
// jerk-limited one evaluates a cubic and the correction instead).
// Measured in travel (a move too long to end) and over whole moves, where
// every phase is passed and each move is planned anew. The cams: a master
// cam and a slave cam on top, each evaluating a straight line of the
// profile table (its lock and state steps included) per cycle.
#include <benchmark/benchmark.h>

#include "DriveTestDrive.h"
#include "ProfilContr.h"
#include "ProfilGerade.h"
#include "SgCam.h"
#include "SgPos.h"
#include "SgPos3.h"
#include "kernelHost.h"

namespace {

using namespace drivetest;

template <class G>
struct Rig {
  Rig() {
    axis.m_pDriveOrim = &drive;
    pos.Init(&axis);
  }
  TestAxis axis;
  TestDrive drive{&axis};
  G pos{&axis};
};

void BM_SgPosCycleTravel(benchmark::State& state) {
  Rig<CL_SgPos> r;
  const S_MJobPosStart st{1e15, 10, 0, 1, 1, 0.5, 1};
  r.pos.StartPosStart(&st);
  for (auto _ : state) benchmark::DoNotOptimize(r.pos.Cycle());
}
BENCHMARK(BM_SgPosCycleTravel);

// A smoothed move of 115 cycles; the start's planning counts in.
void BM_SgPosCycleWholeMoves(benchmark::State& state) {
  Rig<CL_SgPos> r;
  const S_MJobPosStart st{1000, 10, 0, 1, 1, 0.5, 2};
  for (auto _ : state) {
    if (r.pos.Cycle() == 0) {
      *r.drive.GetRefPositionRef() = 0.0;
      r.pos.StartPosStart(&st);
    }
  }
}
BENCHMARK(BM_SgPosCycleWholeMoves);

void BM_SgPos3CycleTravel(benchmark::State& state) {
  Rig<CL_SgPos3> r;
  const S_MJobPosStart3 st{1e12, 10, 0, 1, 1, 0, 0.1, 1};
  r.pos.StartPosStart(&st, MJOB_POS_START3);
  for (auto _ : state) benchmark::DoNotOptimize(r.pos.Cycle());
}
BENCHMARK(BM_SgPos3CycleTravel);

// Jerk-limited moves of 120 cycles (type 3) and smoothed ones of 113
// (type 4); the start's planning counts in.
void BM_SgPos3CycleWholeMoves(benchmark::State& state) {
  Rig<CL_SgPos3> r;
  const E_MJobType eType = state.range(0) == 3 ? MJOB_POS_START3 : MJOB_POS_START4;
  const S_MJobPosStart3 st{1000, 10, 0, 1, 1, 0, eType == MJOB_POS_START3 ? 0.1 : 50.0, 2};
  for (auto _ : state) {
    if (r.pos.Cycle() == 0) {
      *r.drive.GetRefPositionRef() = 0.0;
      r.pos.StartPosStart(&st, eType);
    }
  }
}
BENCHMARK(BM_SgPos3CycleWholeMoves)->Arg(3)->Arg(4);

void BM_SgCamMasterAndSlaveCycle(benchmark::State& state) {
  CL_ProfilContr profiles;
  const int32_t lLine = profiles.AddObjekt(new CL_ProfilGerade(), false);
  TestAxis axis;
  TestDrive drive{&axis};
  CL_SgMCam mcam{&axis};
  CL_SgSCam scam{&axis};
  axis.m_pDriveOrim = &drive;
  axis.m_pSgMCam = &mcam;
  mcam.Init(&axis);
  scam.Init(&axis);
  double dMaster = 0.0;
  S_MJobCamMasterStart st{};
  st.dXScale = 1e9;
  st.dYScale = 1e9;
  st.dXMin = -1.0;
  st.dXMax = 2e9;
  st.eLimitModeMin = CAM_LIMIT_END;
  st.eLimitModeMax = CAM_LIMIT_END;
  st.lProfilId = lLine;
  st.pdMasterPos = &dMaster;
  mcam.CamMasterStart(&st);
  const S_SJobCamSlaveStart stSlave{0.0, 0.0, 1e9, 10.0, -1.0, 2e9, true, true, lLine};
  scam.CamSlaveStart(&stSlave);
  for (auto _ : state) {
    dMaster += 1.0;
    benchmark::DoNotOptimize(mcam.Cycle());
    benchmark::DoNotOptimize(scam.Cycle());
  }
  profiles.ProfilDeleteAllData();
}
BENCHMARK(BM_SgCamMasterAndSlaveCycle);

}  // namespace

// The generator runs as in the firmware: in a task of the host layer.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  host::kernelStart(host::ClockMode::Virtual);
  host::runInTaskFn([] { benchmark::RunSpecifiedBenchmarks(); });
  benchmark::Shutdown();
  host::kernelShutdown();
  return 0;
}
