// One motion cycle of the positioning generator on a drive of its own:
// the step of the current phase, the counter and the reference write.
// Measured in travel (a move too long to end) and over whole smoothed
// moves, where every phase is passed and each move is planned anew.
#include <benchmark/benchmark.h>

#include "DriveTestDrive.h"
#include "SgPos.h"
#include "kernelHost.h"

namespace {

using namespace drivetest;

struct Rig {
  Rig() {
    axis.m_pDriveOrim = &drive;
    pos.Init(&axis);
  }
  TestAxis axis;
  TestDrive drive{&axis};
  CL_SgPos pos{&axis};
};

void BM_SgPosCycleTravel(benchmark::State& state) {
  Rig r;
  const S_MJobPosStart st{1e15, 10, 0, 1, 1, 0.5, 1};
  r.pos.StartPosStart(&st);
  for (auto _ : state) benchmark::DoNotOptimize(r.pos.Cycle());
}
BENCHMARK(BM_SgPosCycleTravel);

// A smoothed move of 115 cycles; the start's planning counts in.
void BM_SgPosCycleWholeMoves(benchmark::State& state) {
  Rig r;
  const S_MJobPosStart st{1000, 10, 0, 1, 1, 0.5, 2};
  for (auto _ : state) {
    if (r.pos.Cycle() == 0) {
      *r.drive.GetRefPositionRef() = 0.0;
      r.pos.StartPosStart(&st);
    }
  }
}
BENCHMARK(BM_SgPosCycleWholeMoves);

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
