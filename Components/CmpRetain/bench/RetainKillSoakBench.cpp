// Soak of the SRAM chain against kills at random moments: each round
// starts a child that claims three stable blocks and then allocates,
// frees and merges blocks without end; the round kills it after a random
// time with SIGKILL and reads the NVRAM file: the chain must walk to its
// end and the stable blocks keep their data. Run on demand, not in CI:
//   RetainKillSoakBench   (RETAIN_SOAK_TRACE=1 prints every round)
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Board.h"
#include "CmpEventMgr.h"
#include "CmpMemPool.h"
#include "CmpRetain.h"
#include "CmpSettings.h"
#include "RetainTestEnv.h"
#include "SysCpuHandling.h"
#include "SysFile.h"
#include "SysMem.h"
#include "SysSem.h"
#include "SysShm.h"
#include "card.h"

namespace {

constexpr RTS_UI32 kSramOffset = 0x80000;
constexpr RTS_UI32 kSramSize = 0x4000;
constexpr int kStable = 3;
constexpr RTS_I32 kStableSize[kStable] = {64, 100, 36};

RTS_UI8 StableFill(int i) { return static_cast<RTS_UI8>(0xA0 + i); }

// The child: never returns.
[[noreturn]] void Child(const char* pszNvram, const char* pszCard) {
  std::unique_ptr<Board> board = Board::create(*boardVariant(0), pszNvram);
  if (board == nullptr) _exit(3);
  RTS_UI8* pSram = board->nvram() + kSramOffset;
  RTS_UI32 ulAddr = 0;
  Addr32From(pSram, &ulAddr);
  host::cardSetRoot(pszCard);
  FILE* f = fopen((std::string(pszCard) + "/QSYSTEM/talo4.cfg").c_str(), "wb");
  if (f == nullptr) _exit(4);
  fprintf(f, "[CmpRetain]\r\nRetain.SRAM.Address=%u\r\nRetain.SRAM.Size=%u\r\n", ulAddr, kSramSize);
  fclose(f);
  testcm::Reset();
  testcm::AddClass(CLASSID_CCmpLog, retaintest::CreateLog);
  if (testcm::Load({SysMem__Entry, SysSem__Entry, CmpMemPool__Entry, CmpSettings__Entry, SysFile__Entry,
                    SysCpuHandling__Entry, CmpEventMgr__Entry, SysShm__Entry, CmpRetain__Entry}) != ERR_OK)
    _exit(5);
  retaintest::StartHooks();
  settgtest::InTask([] {
    for (int i = 0; i < kStable; i++) {
      RTS_GUID g = retaintest::Guid(static_cast<RTS_UI32>(100 + i));
      RTS_UI8* p = nullptr;
      char szName[8];
      snprintf(szName, sizeof(szName), "S%d", i);
      RTS_RESULT r = RetainAlloc(szName, &g, RetainType_InSRAM, 0x20, kStableSize[i], 1, &p);
      // A new block carries no GUID under the keep-data flag: filled
      // first, then stamped, as a download's end stamps its areas.
      if (r == 3) {
        memset(p, StableFill(i), static_cast<size_t>(kStableSize[i]));
        RetainUpdateGuid(szName, p, nullptr, &g);
      }
      if (p == nullptr) _exit(6);
    }
  });
  retaintest::CommCycle();  // frees what the last round left reserved
  settgtest::InTask([] {
    std::mt19937 rng(static_cast<unsigned>(getpid()));
    std::vector<RTS_UI8*> held;
    for (RTS_UI32 n = 1;; n++) {
      if (held.size() < 8 && rng() % 2 == 0) {
        RTS_GUID g = retaintest::Guid(1000 + n);
        RTS_UI8* p = nullptr;
        if (RetainAlloc("T", &g, RetainType_InSRAM, 0x20, static_cast<RTS_I32>(4 + rng() % 400), 0, &p) == ERR_OK)
          held.push_back(p);
      } else if (!held.empty()) {
        size_t k = rng() % held.size();
        RetainFree("T", held[k], rng() % 4 != 0 ? 1 : 0);
        held.erase(held.begin() + static_cast<long>(k));
      }
      if (n % 64 == 0) RetainUpdate();
    }
  });
  _exit(7);
}

// Reads the chain from the file: whether it walks to its end and how many
// stable blocks hold their data.
bool CheckImage(const std::string& nvram, int* pnStable) {
  std::vector<RTS_UI8> img(kSramSize);
  FILE* f = fopen(nvram.c_str(), "rb");
  if (f == nullptr || fseek(f, kSramOffset, SEEK_SET) != 0 || fread(img.data(), 1, img.size(), f) != img.size()) {
    if (f != nullptr) fclose(f);
    return false;
  }
  fclose(f);
  *pnStable = 0;
  RTS_UI32 pos = 0;
  while (pos + 24 <= kSramSize) {
    RetainHeader h;
    memcpy(&h, &img[pos], sizeof(h));
    bool bKnown = h.ulTag == TAG_RETAIN_USED || h.ulTag == TAG_RETAIN_RESERVED || h.ulTag == TAG_RETAIN_FREE ||
                  h.ulTag == TAG_RETAIN_PERSISTENT_USED || h.ulTag == TAG_RETAIN_PERSISTENT_RESERVED;
    if (!bKnown || h.iSize < 0 || static_cast<RTS_UI32>(h.iSize) > kSramSize - pos - 24) return false;
    for (int i = 0; i < kStable; i++) {
      RTS_GUID g = retaintest::Guid(static_cast<RTS_UI32>(100 + i));
      if (h.ulTag == TAG_RETAIN_FREE || memcmp(&h.DataGuid, &g, sizeof(g)) != 0) continue;
      bool bSame = true;
      for (RTS_I32 k = 0; k < kStableSize[i]; k++) bSame = bSame && img[pos + 24 + k] == StableFill(i);
      *pnStable += bSame;
    }
    pos += 24 + static_cast<RTS_UI32>(h.iSize);
  }
  return pos == kSramSize;
}

void BM_KillAtRandomMoments(benchmark::State& state) {
  std::string nvram = "/tmp/retain-soak-nvram-" + std::to_string(getpid());
  std::string card = settgtest::NewCard();
  std::remove(nvram.c_str());
  std::mt19937 rng(1);
  long lRounds = 0, lBroken = 0, lLost = 0;
  for (auto _ : state) {
    pid_t pid = fork();
    if (pid == 0) {
      execl("/proc/self/exe", "retain-soak-child", nvram.c_str(), card.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(2000 + rng() % 30000));
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    int nStable = 0;
    lRounds++;
    if (getenv("RETAIN_SOAK_TRACE") != nullptr) {
      bool b = CheckImage(nvram, &nStable);
      fprintf(stderr, "round %ld: status %d whole %d stable %d\n", lRounds, status, b, nStable);
    }
    if (!CheckImage(nvram, &nStable)) lBroken++;
    // The first rounds may die before the stable blocks exist.
    else if (lRounds > 3 && nStable != kStable) lLost++;
  }
  state.counters["rounds"] = static_cast<double>(lRounds);
  state.counters["broken_chains"] = static_cast<double>(lBroken);
  state.counters["lost_stable_blocks"] = static_cast<double>(lLost);
  if (lBroken != 0 || lLost != 0) state.SkipWithError("a kill broke the chain or lost a block that was not changed");
  std::remove(nvram.c_str());
}
BENCHMARK(BM_KillAtRandomMoments)->UseRealTime()->Iterations(200);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && strcmp(argv[0], "retain-soak-child") == 0) Child(argv[1], argv[2]);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
