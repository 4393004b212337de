#pragma once
// main() of the benchmarks that time the layer's real clock: starts the host
// layer on the real clock (also for code that asks TALO4_CLOCK), runs the
// benchmarks named on the command line and ends the layer.

namespace benchmain {

enum class End {
  TearDown,  // every task of the run has ended: shut the layer down
  Leave,     // a task of the run never ends (a cycle task): exit at once
};

// 'goals' (may be null) prints the goal lines after the runs, before the end.
int runRealClock(int argc, char** argv, End end, void (*goals)() = nullptr);

}  // namespace benchmain
