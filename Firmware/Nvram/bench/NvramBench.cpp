// Writes into the board segment's retain area and appends to its log, on
// the board's NVRAM window over a file, beside the floor: pwrite of the
// same bytes at the same offset of the NVRAM file (no sync). Each case
// reports its time as a multiple of the floor ("x_floor") and the write
// calls it made ("syscalls", from /proc/self/io): neither path may reach
// the file system.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "Board.h"
#include "NvramAppl.h"
#include "NvramController.h"
#include "NvramLog.h"
#include "NvramSegment.h"

namespace {

constexpr size_t kSegmentOffset = 0x60000;
constexpr unsigned kSegmentBytes = 0x20000;

// The board on a temporary NVRAM file with its segment registered, as the
// boot does, and a descriptor of the file for the floor.
struct Fixture {
  Fixture() {
    path = "/tmp/talo4-nvrambench-" + std::to_string(getpid()) + ".bin";
    board = Board::create(*boardVariant(0), path.c_str());
    seg = board->nvram() + kSegmentOffset;
    ctl.RegisterSegment(static_cast<int>(reinterpret_cast<uintptr_t>(seg)), kSegmentBytes, 19,
                        CL_NvramController::kLogAdrBoardNvram, nullptr, nullptr);
    pSeg = ctl.At(0);
    pSeg->Reset();
    fd = open(path.c_str(), O_RDWR);
  }
  ~Fixture() {
    close(fd);
    board.reset();
    std::remove(path.c_str());
  }
  std::string path;
  std::unique_ptr<Board> board;
  uint8_t* seg = nullptr;
  CL_NvramController ctl;
  CL_NvramSegment* pSeg = nullptr;
  int fd = -1;
};

Fixture& F() {
  static Fixture f;
  return f;
}

long WriteCalls() {
  std::ifstream in("/proc/self/io");
  std::string key;
  long value = 0;
  while (in >> key >> value)
    if (key == "syscw:") return value;
  return -1;
}

// Nanoseconds of one pwrite of n bytes at the file offset.
double FloorNs(size_t n, off_t offset) {
  static char buf[4096];
  constexpr int kRounds = 20000;
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < kRounds; i++) {
    buf[0] = static_cast<char>(i);
    if (pwrite(F().fd, buf, n, offset) != static_cast<ssize_t>(n)) return 0;
  }
  const auto t1 = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::nano>(t1 - t0).count() / kRounds;
}

void Report(benchmark::State& state, double ns, double floorNs, long calls) {
  state.counters["x_floor"] = floorNs > 0 ? ns / floorNs : 0;
  state.counters["floor_ns"] = floorNs;
  state.counters["syscalls"] = static_cast<double>(calls);
}

// A write of n bytes into a retain block in the area.
void BM_RetainWrite(benchmark::State& state) {
  const size_t n = static_cast<size_t>(state.range(0));
  char* pArea = F().pSeg->GetNvramAppl()->GetStartAdr();
  char* pBlock = pArea + 256;
  char src[1024];
  memset(src, 0x5A, sizeof src);
  const long lBefore = WriteCalls();
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    src[0]++;
    memcpy(pBlock, src, n);
    benchmark::ClobberMemory();
  }
  const auto t1 = std::chrono::steady_clock::now();
  const long lCalls = WriteCalls() - lBefore;
  const double ns = std::chrono::duration<double, std::nano>(t1 - t0).count() / static_cast<double>(state.iterations());
  Report(state, ns, FloorNs(n, static_cast<off_t>(kSegmentOffset + (pBlock - reinterpret_cast<char*>(F().seg)))),
         lCalls);
}
BENCHMARK(BM_RetainWrite)->Arg(4)->Arg(64)->Arg(1024);

// One entry appended to the segment's log (the oldest dropped once full).
void BM_LogAppend(benchmark::State& state) {
  CL_NvramLog* pLog = F().pSeg->GetNvramLog();
  CL_NvramTime time(1);
  CL_NvramInstance inst(S_LogicalAddress{0x803A, 0, 0});
  CL_NvramMsg msg("a message of the benchmark");
  const long lBefore = WriteCalls();
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) pLog->Append(time, inst, msg, CL_NvramType(1));
  const auto t1 = std::chrono::steady_clock::now();
  const long lCalls = WriteCalls() - lBefore;
  const double ns = std::chrono::duration<double, std::nano>(t1 - t0).count() / static_cast<double>(state.iterations());
  Report(state, ns, FloorNs(93, static_cast<off_t>(kSegmentOffset + 19)), lCalls);
}
BENCHMARK(BM_LogAppend);

}  // namespace

BENCHMARK_MAIN();
