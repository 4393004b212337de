// The low heap's speed, to compare later changes: small and large blocks,
// growing by realloc, and many threads at once.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

namespace {

void BM_MallocFree(benchmark::State& state) {
  const size_t n = static_cast<size_t>(state.range(0));
  for (auto _ : state) {
    void* p = std::malloc(n);
    benchmark::DoNotOptimize(p);
    std::free(p);
  }
}
BENCHMARK(BM_MallocFree)->Arg(16)->Arg(200)->Arg(4096)->Arg(1 << 20)->ThreadRange(1, 4);

// A working set of blocks of mixed sizes, freed in another order.
void BM_MixedWorkingSet(benchmark::State& state) {
  std::vector<void*> blocks(1024, nullptr);
  unsigned rnd = 1;
  for (auto _ : state) {
    rnd = rnd * 1103515245u + 12345u;
    void*& slot = blocks[(rnd >> 8) % blocks.size()];
    std::free(slot);
    slot = std::malloc(16 + (rnd >> 16) % 2000);
    benchmark::DoNotOptimize(slot);
  }
  for (void* p : blocks) std::free(p);
}
BENCHMARK(BM_MixedWorkingSet)->ThreadRange(1, 4);

void BM_ReallocGrow(benchmark::State& state) {
  for (auto _ : state) {
    void* p = nullptr;
    for (size_t n = 64; n <= 64 * 1024; n *= 2) p = std::realloc(p, n);
    benchmark::DoNotOptimize(p);
    std::free(p);
  }
}
BENCHMARK(BM_ReallocGrow);

}  // namespace

BENCHMARK_MAIN();
