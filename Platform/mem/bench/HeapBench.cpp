// The low heap's speed, to compare later changes: small and large blocks,
// growing by realloc, and many threads at once.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

// glibc's own allocator, still in the process beside the low heap: the
// floor for the same requests.
extern "C" void* __libc_malloc(size_t);
extern "C" void __libc_free(void*);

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

// The floor: the same pairs through glibc's malloc, also from several
// threads at once.
void BM_GlibcMallocFree(benchmark::State& state) {
  const size_t n = static_cast<size_t>(state.range(0));
  for (auto _ : state) {
    void* p = __libc_malloc(n);
    benchmark::DoNotOptimize(p);
    __libc_free(p);
  }
}
BENCHMARK(BM_GlibcMallocFree)->Arg(16)->Arg(200)->Arg(4096)->Arg(1 << 20)->ThreadRange(1, 4);

// Nanoseconds per malloc+free pair of n bytes over a round of pairs.
double PairNs(size_t n, int pairs, void* (*a)(size_t), void (*f)(void*)) {
  auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < pairs; ++i) {
    void* p = a(n);
    benchmark::DoNotOptimize(p);
    f(p);
  }
  return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count() / pairs;
}

double Median(std::vector<double>& v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Large blocks beside the floor in one run: rounds of the low heap and of
// glibc interleaved, each figure the median of its rounds, and the ratio.
void BM_LargeBlockVsGlibc(benchmark::State& state) {
  const size_t n = static_cast<size_t>(state.range(0));
  constexpr int kPairs = 2000;
  std::vector<double> ours, floor;
  auto round = [&](void* (*a)(size_t), void (*f)(void*)) { return PairNs(n, kPairs, a, f); };
  for (auto _ : state) {
    ours.push_back(round(std::malloc, std::free));
    floor.push_back(round(__libc_malloc, __libc_free));
  }
  double o = Median(ours), g = Median(floor);
  state.counters["talo4_ns"] = o;
  state.counters["glibc_ns"] = g;
  state.counters["ratio"] = g > 0 ? o / g : 0;
}
BENCHMARK(BM_LargeBlockVsGlibc)->Arg(1 << 20)->Arg(256 << 10)->Iterations(15);

// The same, with every thread of the run at it at once: all threads run
// a round on the low heap, meet, then a round on glibc, so each round
// meets only its own allocator. Per thread the median of its rounds; the
// figures are the threads' average.
struct RoundBarrier {
  std::atomic<int> arrived{0};
  std::atomic<int> generation{0};
  void wait(int threads) {
    int gen = generation.load();
    if (arrived.fetch_add(1) + 1 == threads) {
      arrived.store(0);
      generation.fetch_add(1);
    } else {
      while (generation.load() == gen) std::this_thread::yield();
    }
  }
};
RoundBarrier s_roundBarrier;

void BM_ThreadsVsGlibc(benchmark::State& state) {
  const size_t n = static_cast<size_t>(state.range(0));
  const int threads = state.threads();
  constexpr int kPairs = 2000;
  std::vector<double> ours, floor;
  auto round = [&](void* (*a)(size_t), void (*f)(void*)) {
    s_roundBarrier.wait(threads);
    return PairNs(n, kPairs, a, f);
  };
  for (auto _ : state) {
    ours.push_back(round(std::malloc, std::free));
    floor.push_back(round(__libc_malloc, __libc_free));
  }
  double o = Median(ours), g = Median(floor);
  state.counters["talo4_ns"] = benchmark::Counter(o, benchmark::Counter::kAvgThreads);
  state.counters["glibc_ns"] = benchmark::Counter(g, benchmark::Counter::kAvgThreads);
  state.counters["ratio"] = benchmark::Counter(g > 0 ? o / g : 0, benchmark::Counter::kAvgThreads);
}
BENCHMARK(BM_ThreadsVsGlibc)->Arg(16)->Arg(1 << 20)->Arg(256 << 10)->Threads(4)->Iterations(31);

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
