/*
 * Brackets one benchmark run between kernel start and the chosen end; unrecognized arguments
 * return 1 before any benchmark, leaving the kernel started.
 */
#include "BenchMain.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "kernelHost.h"

namespace benchmain {

int runRealClock(int argc, char** argv, End end, void (*goals)()) {
  setenv("TALO4_CLOCK", "real", 1);
  host::kernelStart(host::ClockMode::Real);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  if (goals != nullptr) goals();
  // std::_Exit need not flush stdio, so without this buffered results could be lost when output is
  // piped.
  std::fflush(stdout);
  if (end == End::Leave) std::_Exit(0);
  benchmark::Shutdown();
  host::kernelShutdown();
  return 0;
}

}  // namespace benchmain
