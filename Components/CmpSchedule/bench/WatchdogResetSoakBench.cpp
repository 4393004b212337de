// Soak of the watchdog and the reset on the real clock: talo4 on a
// temporary card runs the builder's "watchdog" application beside its
// "counter" application. Each round holds the guarded task in its cycle
// until the watchdog stops the application, resets it cold and starts it
// again, as a user does with talo4-online; the round counts when the
// application runs and counts again with no further exception. Run on
// demand, not in CI:
//   WatchdogResetSoakBench   (SOAK_ROUNDS=N changes the 100 rounds,
//                             SOAK_TRACE=1 prints every round)
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "OnlineController.h"

namespace {

void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// One talo4-online run logged in as the default card's user; its output.
std::string Online(const Controller& ctl, const std::string& commands) {
  std::string out;
  RunTool("--port " + std::to_string(ctl.Port()) + " login Everyone \"\" " + commands, &out);
  return out;
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t i = text.find(what); i != std::string::npos; i = text.find(what, i + 1)) n++;
  return n;
}

// PLC_PRG.cycles of the guarded application; ~0 when it cannot be read.
unsigned long Cycles(const Controller& ctl) {
  std::string out = Online(ctl, "app-login WatchdogApp var-read PLC_PRG.cycles");
  size_t i = out.find("PLC_PRG.cycles = ");
  return i == std::string::npos ? ~0ul : strtoul(out.c_str() + i + 17, nullptr, 10);
}

// The guarded application's run state and operating state.
bool State(const Controller& ctl, unsigned* pState, unsigned* pOperating) {
  std::string out = Online(ctl, "app-login WatchdogApp app-state");
  size_t i = out.find("app-state: ");
  if (i == std::string::npos) return false;
  return sscanf(out.c_str() + out.find('(', i), "(%u), operating state 0x%x", pState, pOperating) == 2;
}

// Whether the application reaches the run state (1) or its exception (the
// operating state's bit 0x20) within ms.
bool Waits(const Controller& ctl, bool bException, int ms) {
  for (int t = 0; t < ms; t += 50) {
    unsigned s = 0, op = 0;
    if (State(ctl, &s, &op) && (bException ? (op & 0x20u) != 0 : s == 1 && (op & 0x20u) == 0)) return true;
    Pause(50);
  }
  return false;
}

void BM_WatchdogColdResetStart(benchmark::State& state) {
  Controller ctl;
  if (!ctl.Ready()) {
    state.SkipWithError("talo4 did not come up");
    return;
  }
  Online(ctl, "app-create Counter app-login Counter app-download counter app-start");
  Online(ctl, "app-create WatchdogApp app-login WatchdogApp app-download watchdog app-start");
  const char* pszTrace = getenv("SOAK_TRACE");
  const std::string kWatchdog = "*EXCEPTION* <exception>Watchdog</exception> <app>WatchdogApp</app>";
  long lRounds = 0, lNoException = 0, lNotRunning = 0, lNotCounting = 0, lSpurious = 0;
  for (auto _ : state) {
    lRounds++;
    Online(ctl, "app-login WatchdogApp var-write PLC_PRG.hold 1");
    bool bException = Waits(ctl, true, 3000);
    // The stuck cycle was ended, not returned from: the flag stays set
    // until the user clears it.
    Online(ctl, "app-login WatchdogApp var-write PLC_PRG.hold 0 app-reset cold app-start");
    bool bRunning = Waits(ctl, false, 2000);
    unsigned long c0 = Cycles(ctl);
    Pause(300);
    unsigned long c1 = Cycles(ctl);
    bool bCounting = c0 != ~0ul && c1 != ~0ul && c1 > c0;
    // One watchdog per round: a second one came after the reset.
    size_t nWatchdogs = Count(ctl.Output(), kWatchdog);
    bool bSpurious = nWatchdogs > static_cast<size_t>(lRounds);
    if (!bException) lNoException++;
    if (!bRunning) lNotRunning++;
    if (!bCounting) lNotCounting++;
    if (bSpurious) lSpurious++;
    if (pszTrace != nullptr)
      fprintf(stderr, "round %ld: exception %d, running %d, cycles %lu -> %lu, watchdogs logged %zu\n", lRounds,
              bException, bRunning, c0, c1, nWatchdogs);
  }
  state.counters["rounds"] = static_cast<double>(lRounds);
  state.counters["no_exception"] = static_cast<double>(lNoException);
  state.counters["not_running"] = static_cast<double>(lNotRunning);
  state.counters["not_counting"] = static_cast<double>(lNotCounting);
  state.counters["spurious_watchdog"] = static_cast<double>(lSpurious);
  if (lNoException + lNotRunning + lNotCounting + lSpurious != 0)
    state.SkipWithError("a round did not end in a counting application after its one watchdog");
}

long Rounds() {
  const char* psz = getenv("SOAK_ROUNDS");
  long n = psz != nullptr ? strtol(psz, nullptr, 10) : 0;
  return n > 0 ? n : 100;
}

}  // namespace

BENCHMARK(BM_WatchdogColdResetStart)->UseRealTime()->Iterations(Rounds());

BENCHMARK_MAIN();
