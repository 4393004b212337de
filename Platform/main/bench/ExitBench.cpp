// How fast talo4 ends: PlcExit, "exit" and the end of input on the
// console, SIGTERM. Each way is timed from the request to the end of the
// process, PlcExit also from the end of the exit hooks; beside it the
// floor, a process that ends at once on SIGTERM, started the same way.
#include <benchmark/benchmark.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "Talo4Process.h"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t0, Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(t - t0).count();
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

bool waitForText(Talo4Process& t, const std::string& text, int ms) {
  for (int i = 0; i < ms; ++i) {
    if (t.output().find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

// Polls every 0.2 ms for the end of pid and for `mark` in the output;
// the times (ms after t0) when each was seen, -1 when not within 10 s.
struct Ends {
  double exited = -1;
  double marked = -1;
};
Ends watch(Talo4Process* t, pid_t pid, Clock::time_point t0, const char* mark) {
  Ends e;
  while (msSince(t0, Clock::now()) < 10000) {
    if (mark && e.marked < 0 && t && t->output().find(mark) != std::string::npos) e.marked = msSince(t0, Clock::now());
    int status;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      e.exited = msSince(t0, Clock::now());
      if (mark && e.marked < 0) e.marked = e.exited;
      return e;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return e;
}

enum class Way { PlcExit, Exit, EndOfInput, Sigterm };

void ExitBench(benchmark::State& state) {
  const Way way = static_cast<Way>(state.range(0));
  std::vector<double> total, afterHooks, floor;
  for (auto _ : state) {
    Talo4Process t({"--bootline", "fei(0,0)host:talo4 e=127.0.0.1 o=fei0;WDDisabled"});
    if (!t.started() || !waitForText(t, "Kavanel Control ready", 20000)) {
      state.SkipWithError("talo4 did not start");
      return;
    }
    auto t0 = Clock::now();
    const char* mark = nullptr;
    switch (way) {
      case Way::PlcExit:
        t.console("PlcExit\n");
        mark = "Kavanel Control shutdown done";
        break;
      case Way::Exit:
        t.console("exit\n");
        break;
      case Way::EndOfInput:
        t.closeConsole();
        break;
      case Way::Sigterm:
        t.kill(SIGTERM);
        break;
    }
    Ends e = watch(&t, t.pid(), t0, mark);
    t.waitExit(10000);
    total.push_back(e.exited);
    if (mark) afterHooks.push_back(e.exited - e.marked);

    // The floor: a process that ends on SIGTERM at once.
    pid_t p = fork();
    if (p == 0) {
      execlp("sleep", "sleep", "100", static_cast<char*>(nullptr));
      _exit(127);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    auto f0 = Clock::now();
    kill(p, SIGTERM);
    floor.push_back(watch(nullptr, p, f0, nullptr).exited);
  }
  state.counters["talo4_ms"] = median(total);
  if (!afterHooks.empty()) state.counters["after_exit_hooks_ms"] = median(afterHooks);
  state.counters["floor_ms"] = median(floor);
  state.counters["ratio"] = median(floor) > 0 ? median(total) / median(floor) : 0;
}
BENCHMARK(ExitBench)->Name("Exit/PlcExit")->Arg(int(Way::PlcExit))->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ExitBench)->Name("Exit/exit")->Arg(int(Way::Exit))->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ExitBench)->Name("Exit/EndOfInput")->Arg(int(Way::EndOfInput))->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ExitBench)->Name("Exit/SIGTERM")->Arg(int(Way::Sigterm))->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
