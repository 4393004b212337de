// Soak of boot projects against kills: talo4 runs on one card and one
// NVRAM image; each round starts it, checks that it came up and runs the
// application from a whole boot project, then begins a re-download, a
// re-initialise and download, an online change followed by a boot-project
// series, or a boot-project series alone, and kills talo4 with SIGKILL at
// a random moment of it. The next start must run the previous build or
// the new one, never none and never a mix. Run on demand, not in CI:
//   AppKillSoakBench   (APP_SOAK_TRACE=1 prints every round)
#include <benchmark/benchmark.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "AppBuilder.h"
#include "AppOnlineUtil.h"
#include "Talo4Process.h"

using namespace talo4client;

namespace {

void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The two builds of the application, both in the builder's example
// "keep": the first with its code in area 0, the changed one in area 2,
// the same kept data; and how the runtime logs their code ids.
struct Builds {
  std::string desc[2];
  std::string guid[2] = {"{3b1f7c52-", "{5d7a2e90-"};
  Builds() {
    std::string dir = appbuild::ExamplePath("keep");
    dir = dir.substr(0, dir.rfind('/'));
    desc[0] = dir + "/keep.desc";
    desc[1] = dir + "/keep2.desc";
  }
};

// The operations a kill interrupts; each runs until done or talo4 is gone.
enum Op { kRedownload, kReinitDownload, kOnlineChangeBootproject, kBootprojectSeries, kOps };
const char* const kOpNames[kOps] = {"re-download", "re-initialise and download", "online change and boot project",
                                    "boot-project series"};

// One operation toward the build `next`, as the programming system's
// online side runs it; it ends when done or when talo4 is gone.
void RunOp(Op op, int port, const Builds& b, int next) {
  std::string cmd = std::string(TALO4_ONLINE_BIN) + " --timeout 3000 --port " + std::to_string(port) +
                    " login Everyone \"\" ";
  const std::string& to = b.desc[next];
  switch (op) {
    case kRedownload:
      cmd += "app-create Keeper app-login Keeper app-download " + to + " 2048 app-start";
      break;
    case kReinitDownload:
      cmd += "app-reinit Keeper app-login Keeper app-download " + to + " 2048 app-start";
      break;
    case kOnlineChangeBootproject:
      cmd += "app-login Keeper app-onlinechange " + to + " 2048 app-bootproject " + to;
      break;
    default:
      cmd += "app-login Keeper app-bootproject " + b.desc[1 - next];
      break;
  }
  FILE* p = popen((cmd + " >/dev/null 2>&1").c_str(), "r");
  if (p != nullptr) pclose(p);
}

void BM_KillDuringBootprojectWrites(benchmark::State& state) {
  Builds builds;
  TempCard card;
  const int port = FreeTcpPort();
  std::string cfg = card.cardDir() + "/QSYSTEM/talo4.cfg";
  SetIniValue(cfg, "CmpMXBlkDrvTcp", "ListenPort", std::to_string(port));
  SetIniValue(cfg, "CmpApp", "Keeper.Start", "1");
  const std::string ready = "Server successfully created on port " + std::to_string(port);
  std::mt19937 rng(20261217);
  long lRounds = 0, lNoStart = 0, lNone = 0, lOther = 0, lIdle = 0;
  int running = -1;  // the build the last start ran; -1 before the first download
  int next = 0;
  bool bTrace = getenv("APP_SOAK_TRACE") != nullptr;
  for (auto _ : state) {
    std::string out = card.workDir() + "/round" + std::to_string(lRounds) + ".out";
    int console[2];
    if (pipe(console) != 0) break;
    pid_t pid = SpawnTalo4({"--card", card.cardDir(), "--nvram", card.workDir() + "/nvram.bin"}, console[0], out, out);
    close(console[0]);
    bool bUp = false;
    for (int i = 0; i < 1500 && !bUp; i++) {
      Pause(20);
      bUp = ReadFile(out).find(ready) != std::string::npos;
    }
    lRounds++;
    std::string log = ReadFile(out);
    int loaded = -1;
    for (int i = 0; i < 2; i++)
      if (log.find("application=<app>Keeper</app>, codeid=<codeid>" + builds.guid[i]) != std::string::npos) loaded = i;
    bool bCounts = false;
    if (bUp && loaded >= 0) {
      auto c = apponline::OpenAsEveryone(static_cast<uint16_t>(port));
      bCounts = c && apponline::Counts(*c, 2000);
    }
    if (!bUp) lNoStart++;
    if (running >= 0 && loaded < 0) lNone++;
    if (loaded >= 0 && !bCounts) lIdle++;
    if (log.find("CRC mismatch") != std::string::npos || log.find("exception") != std::string::npos) lOther++;
    if (loaded >= 0) running = loaded;
    Op op = running < 0 ? kRedownload : static_cast<Op>(rng() % kOps);
    next = running < 0 ? 0 : 1 - running;
    if (bTrace)
      fprintf(stderr, "round %ld: up %d, runs %d, counts %d; %s toward %d\n", lRounds, bUp, loaded, bCounts,
              kOpNames[op], next);
    // The first download is left to finish; every later operation is cut.
    std::atomic<bool> bDone{false};
    // The tool builds the application first (about a second), then talks.
    int delayMs = running < 0 ? 60000 : 300 + static_cast<int>(rng() % 2700);
    std::thread killer([&] {
      for (int t = 0; t < delayMs && !bDone; t += 5) Pause(5);
      kill(pid, SIGKILL);
    });
    if (bUp) RunOp(op, port, builds, next);
    if (running < 0) Pause(200);
    bDone = true;
    killer.join();
    WaitTalo4(pid, 10000);
    close(console[1]);
  }
  state.counters["rounds"] = static_cast<double>(lRounds);
  state.counters["not_started"] = static_cast<double>(lNoStart);
  state.counters["no_application"] = static_cast<double>(lNone);
  state.counters["not_counting"] = static_cast<double>(lIdle);
  state.counters["corrupt_or_faulted"] = static_cast<double>(lOther);
  if (lNoStart + lNone + lIdle + lOther != 0)
    state.SkipWithError("a restart did not run the previous or the new application from a whole boot project");
}
BENCHMARK(BM_KillDuringBootprojectWrites)->UseRealTime()->Iterations(31);

}  // namespace

BENCHMARK_MAIN();
