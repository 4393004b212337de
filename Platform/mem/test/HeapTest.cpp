// The process heap that replaces malloc: contents kept, blocks never
// overlap, alignment and usable sizes right, also under many threads.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <mutex>
#include <signal.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "lowmem.h"
#include "lowmemInternal.h"

namespace {

// Called through a pointer so the compiler does not judge the failure
// paths as use after free.
void* (*volatile s_malloc)(size_t) = std::malloc;
void* (*volatile s_realloc)(void*, size_t) = std::realloc;
void* (*volatile s_reallocarray)(void*, size_t, size_t) = reallocarray;
void (*volatile s_free)(void*) = std::free;

bool aligned(const void* p, size_t a) { return reinterpret_cast<uintptr_t>(p) % a == 0; }

// Fills a block with a pattern derived from a key, to find overlaps.
void fill(void* p, size_t n, uint32_t key) {
  auto* b = static_cast<unsigned char*>(p);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<unsigned char>(key + i * 31);
}

bool holds(const void* p, size_t n, uint32_t key) {
  auto* b = static_cast<const unsigned char*>(p);
  for (size_t i = 0; i < n; ++i)
    if (b[i] != static_cast<unsigned char>(key + i * 31)) return false;
  return true;
}

TEST(Heap, SizesTable) {
  const size_t sizes[] = {0, 1, 15, 16, 17, 31, 32, 100, 511, 512, 513, 4095, 4096, 65537,
                          (1u << 20) - 1, (3u << 20) + 5, 12u << 20};
  for (size_t n : sizes) {
    void* p = std::malloc(n);
    ASSERT_NE(p, nullptr) << n;
    EXPECT_TRUE(aligned(p, 16)) << n;
    EXPECT_TRUE(lowmem::contains(p)) << n;
    EXPECT_GE(malloc_usable_size(p), n) << n;
    fill(p, malloc_usable_size(p), static_cast<uint32_t>(n));
    EXPECT_TRUE(holds(p, malloc_usable_size(p), static_cast<uint32_t>(n))) << n;
    std::free(p);
  }
  EXPECT_EQ(malloc_usable_size(nullptr), 0u);
  std::free(nullptr);
}

TEST(Heap, AlignedAllocationsTable) {
  struct Case {
    size_t align;
    size_t bytes;
  };
  const Case cases[] = {{8, 10}, {16, 1}, {32, 1}, {64, 100}, {128, 4000}, {4096, 1},
                        {4096, 10000}, {65536, 300}, {1u << 20, 5000}};
  std::vector<void*> keep;
  for (const Case& c : cases) {
    void* a = memalign(c.align, c.bytes);
    void* b = nullptr;
    ASSERT_EQ(posix_memalign(&b, c.align < sizeof(void*) ? sizeof(void*) : c.align, c.bytes), 0);
    void* d = aligned_alloc(c.align, c.bytes);
    for (void* p : {a, b, d}) {
      ASSERT_NE(p, nullptr) << c.align;
      EXPECT_TRUE(aligned(p, c.align)) << c.align << " " << p;
      EXPECT_GE(malloc_usable_size(p), c.bytes);
      fill(p, c.bytes, static_cast<uint32_t>(c.align + c.bytes));
      keep.push_back(p);
    }
  }
  size_t k = 0;
  for (const Case& c : cases)
    for (int j = 0; j < 3; ++j) {
      EXPECT_TRUE(holds(keep[k], c.bytes, static_cast<uint32_t>(c.align + c.bytes))) << c.align;
      std::free(keep[k++]);
    }
  void* v = valloc(100);
  EXPECT_TRUE(aligned(v, 4096));
  void* pv = pvalloc(100);
  EXPECT_TRUE(aligned(pv, 4096));
  EXPECT_GE(malloc_usable_size(pv), 4096u);
  std::free(v);
  std::free(pv);
  // memalign rounds an odd alignment up to the next power of two.
  void* odd = memalign(48, 10);
  ASSERT_NE(odd, nullptr);
  EXPECT_TRUE(aligned(odd, 64));
  std::free(odd);
}

TEST(Heap, BadAlignmentsAreRefused) {
  void* p = reinterpret_cast<void*>(1);
  EXPECT_EQ(posix_memalign(&p, 24, 10), EINVAL);
  EXPECT_EQ(posix_memalign(&p, 4, 10), EINVAL);  // below sizeof(void*)
  EXPECT_EQ(p, reinterpret_cast<void*>(1));       // untouched on failure
  errno = 0;
  EXPECT_EQ(aligned_alloc(24, 10), nullptr);
  EXPECT_EQ(errno, EINVAL);
}

TEST(Heap, ReallocKeepsContents) {
  // Grow in place (free neighbour), grow by moving, shrink, and back.
  char* p = static_cast<char*>(std::malloc(100));
  fill(p, 100, 7);
  char* blocker = static_cast<char*>(std::malloc(100));
  p = static_cast<char*>(std::realloc(p, 5000));
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(holds(p, 100, 7));
  fill(p, 5000, 8);
  p = static_cast<char*>(std::realloc(p, 40));
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(holds(p, 40, 8));
  p = static_cast<char*>(std::realloc(p, 3u << 20));
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(holds(p, 40, 8));
  std::free(blocker);

  // A failed realloc leaves the block alone.
  fill(p, 64, 9);
  errno = 0;
  EXPECT_EQ(s_realloc(p, size_t(2) << 30), nullptr);
  EXPECT_EQ(errno, ENOMEM);
  EXPECT_TRUE(holds(p, 64, 9));
  EXPECT_EQ(s_realloc(p, 0), nullptr);  // frees, as the C library does

  void* r = std::realloc(nullptr, 33);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(s_reallocarray(r, size_t(1) << 40, size_t(1) << 40), nullptr);
  std::free(r);
}

TEST(Heap, CallocZeroesReusedMemory) {
  for (size_t n : {24u, 1000u, 70000u, 2u << 20}) {
    void* d = std::malloc(n);
    std::memset(d, 0xAB, n);
    std::free(d);
    auto* z = static_cast<unsigned char*>(std::calloc(n, 1));
    ASSERT_NE(z, nullptr);
    for (size_t i = 0; i < n; ++i) ASSERT_EQ(z[i], 0) << n << " at " << i;
    std::free(z);
  }
}

TEST(Heap, FreedRoomIsMergedAndReused) {
  // Many small blocks freed in a scattered order must merge so that one
  // block of their whole size fits where they were.
  std::vector<void*> ps;
  for (int i = 0; i < 4096; ++i) ps.push_back(std::malloc(1000));
  uintptr_t lo = UINTPTR_MAX;
  for (void* p : ps) lo = std::min(lo, reinterpret_cast<uintptr_t>(p));
  for (size_t i = 0; i < ps.size(); i += 3) std::free(ps[i]);
  for (size_t i = 1; i < ps.size(); i += 3) std::free(ps[i]);
  for (size_t i = 2; i < ps.size(); i += 3) std::free(ps[i]);
  void* big = std::malloc(3u << 20);
  ASSERT_NE(big, nullptr);
  std::free(big);

  // Repeating a large alloc/free cycle does not use up the reservation.
  for (int i = 0; i < 200; ++i) {
    void* p = std::malloc(256u << 20);
    ASSERT_NE(p, nullptr) << i;
    static_cast<char*>(p)[0] = 1;
    std::free(p);
  }
}

size_t residentBytes() {
  FILE* f = std::fopen("/proc/self/statm", "r");
  unsigned long total = 0, resident = 0;
  if (f) {
    if (std::fscanf(f, "%lu %lu", &total, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * 4096;
}

// Every page of a large block carries a mark, to find pages the heap gave
// back to the system while still in use (they read as zeros).
void markPages(void* p, size_t n, uint32_t key) {
  for (size_t i = 0; i < n; i += 4096) std::memcpy(static_cast<char*>(p) + i, &key, sizeof key);
}
bool pagesMarked(const void* p, size_t n, uint32_t key) {
  for (size_t i = 0; i < n; i += 4096) {
    uint32_t k;
    std::memcpy(&k, static_cast<const char*>(p) + i, sizeof k);
    if (k != key) return false;
  }
  return true;
}

TEST(Heap, FreedLargeBlocksKeepTheirPagesOnlyUpToALimit) {
  constexpr size_t kBlock = 8u << 20;
  constexpr size_t kLimit = 64u << 20;  // what the heap may keep
  std::vector<void*> ps;
  for (int i = 0; i < 12; ++i) {
    ps.push_back(std::malloc(kBlock));
    ps.push_back(std::malloc(64));  // keeps the large ones apart
  }
  size_t before = residentBytes();
  for (size_t i = 0; i < ps.size(); i += 2) std::memset(ps[i], 0x5A, kBlock);
  EXPECT_GE(residentBytes(), before + 12 * kBlock - (4u << 20));
  for (size_t i = 0; i < ps.size(); i += 2) std::free(ps[i]);
  EXPECT_LE(residentBytes(), before + kLimit + (4u << 20));
  for (size_t i = 1; i < ps.size(); i += 2) std::free(ps[i]);
}

TEST(Heap, GivingPagesBackSparesBlocksInUse) {
  // Large blocks taken and freed in a random order, so freed ranges are
  // taken again in part before the heap gives the rest back.
  constexpr int kSlots = 12;
  struct Slot {
    void* p = nullptr;
    size_t n = 0;
    uint32_t key = 0;
  } slots[kSlots];
  uint32_t rnd = 99;
  auto next = [&] {
    rnd = rnd * 1103515245u + 12345u;
    return rnd >> 8;
  };
  int bad = 0;
  for (int op = 0; op < 3000; ++op) {
    Slot& s = slots[next() % kSlots];
    if (s.p && !pagesMarked(s.p, s.n, s.key)) bad++;
    std::free(s.p);
    s.n = (256u << 10) + next() % (6u << 20);
    s.key = next() | 1;
    s.p = (s.key & 2) ? std::malloc(s.n) : std::malloc(64 + s.key % 4000);
    ASSERT_NE(s.p, nullptr);
    if (!(s.key & 2)) s.n = 64;
    markPages(s.p, s.n, s.key);
  }
  for (Slot& s : slots) {
    if (s.p && !pagesMarked(s.p, s.n, s.key)) bad++;
    std::free(s.p);
  }
  EXPECT_EQ(bad, 0);
}

TEST(HeapDeathTest, DoubleFreeStopsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        void* p = std::malloc(64);
        s_free(p);
        s_free(p);
      },
      "double free");
}

// Also when the block came from another thread, or was freed first by
// one: small and large blocks, freed twice by any pair of threads.
TEST(HeapDeathTest, DoubleFreeAcrossThreadsStopsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    size_t n;
    bool firstFreeInOtherThread;
  };
  for (Case c : {Case{64, false}, Case{64, true}, Case{1u << 20, false}, Case{300, true}}) {
    EXPECT_DEATH(
        {
          void* p = nullptr;
          std::thread([&] { p = std::malloc(c.n); }).join();
          if (c.firstFreeInOtherThread) std::thread([&] { s_free(p); }).join();
          else s_free(p);
          s_free(p);
        },
        "double free")
        << c.n;
  }
}

// A block handed to another thread is freed or resized there: producers
// allocate, consumers check, resize and free, while one more thread reads
// the statistics. Nothing is lost or overlaps, and afterwards the counted
// bytes agree with a walk of the blocks.
TEST(Heap, BlocksFreedAndResizedByOtherThreads) {
  struct Item {
    void* p;
    size_t n;
    uint32_t key;
  };
  constexpr int kProducers = 4;
  constexpr int kConsumers = 4;
  constexpr int kItems = 20000;
  std::mutex m;
  std::vector<Item> queue;
  queue.reserve(kProducers * kItems);
  std::atomic<int> producing{kProducers};
  std::atomic<int> bad{0};
  std::atomic<bool> done{false};
  const lowmem::HeapStats before = lowmem::heapStats();

  std::atomic<unsigned> arenasSeen{0};
  auto producer = [&](int t) {
    lowmem::detail::heapUseArena(1 + t);
    uint32_t rnd = 777u + static_cast<uint32_t>(t) * 104729u;
    for (int i = 0; i < kItems; ++i) {
      rnd = rnd * 1103515245u + 12345u;
      uint32_t r = rnd >> 8;
      // Mostly small blocks, a few large ones (kept apart by the heap).
      size_t n = (r % 64 == 0) ? (64u << 10) + r % (300u << 10) : 1 + r % 300;
      void* p = std::malloc(n);
      if (!p || !lowmem::contains(p)) {
        bad++;
        continue;
      }
      fill(p, n, r);
      arenasSeen |= 1u << lowmem::detail::heapArenaOf(p);
      std::lock_guard<std::mutex> g(m);
      queue.push_back(Item{p, n, r});
    }
    producing--;
  };
  auto consumer = [&](int t) {
    lowmem::detail::heapUseArena(1 + kProducers + t);
    uint32_t rnd = 31u + static_cast<uint32_t>(t);
    for (;;) {
      Item it;
      {
        std::lock_guard<std::mutex> g(m);
        if (queue.empty()) {
          if (producing.load() == 0) return;
          continue;
        }
        it = queue.back();
        queue.pop_back();
      }
      if (!holds(it.p, it.n, it.key)) bad++;
      rnd = rnd * 1103515245u + 12345u;
      switch ((rnd >> 8) % 4) {
        case 0: {  // grows: in place or into this thread's arena
          size_t n = it.n * 3 + 100;
          void* q = std::realloc(it.p, n);
          if (!q || !holds(q, it.n, it.key)) bad++;
          fill(q, n, it.key + 1);
          if (!holds(q, n, it.key + 1)) bad++;
          std::free(q);
          break;
        }
        case 1: {  // shrinks in place
          size_t n = it.n / 2 + 1;
          void* q = std::realloc(it.p, n);
          if (!q || !holds(q, n, it.key) || malloc_usable_size(q) < n) bad++;
          std::free(q);
          break;
        }
        default:
          if (malloc_usable_size(it.p) < it.n) bad++;
          std::free(it.p);
          break;
      }
    }
  };
  auto reader = [&] {
    while (!done.load()) {
      lowmem::HeapStats st = lowmem::heapStats();
      if (st.maxFreeBlock > st.freeBytes || st.maxUsedBytes < st.usedBytes) bad++;
      if (lowmem::heapFree() == 0) bad++;
    }
  };

  std::vector<std::thread> ts;
  std::thread statsReader(reader);
  for (int t = 0; t < kProducers; ++t) ts.emplace_back(producer, t);
  for (int t = 0; t < kConsumers; ++t) ts.emplace_back(consumer, t);
  for (auto& t : ts) t.join();
  done = true;
  statsReader.join();
  EXPECT_EQ(bad.load(), 0);
  EXPECT_TRUE(queue.empty());
  EXPECT_GE(__builtin_popcount(arenasSeen.load()), kProducers) << arenasSeen.load();

  // Every block came back to the arena it was taken from.
  const lowmem::HeapStats after = lowmem::heapStats();
  EXPECT_LE(after.usedBytes, before.usedBytes + (64u << 10));
  EXPECT_LE(after.maxFreeBlock, after.freeBytes);
  // The bytes counted as used at each request agree with the walk: the
  // heap's free bytes are the walked free blocks plus one sentinel header
  // per chunk.
  const size_t free = lowmem::heapFree() - lowmem::heapRoom();
  ASSERT_GE(free, after.freeBytes);
  EXPECT_LE(free - after.freeBytes, size_t(32) << 10);
}

// A block taken in one arena is resized and freed by threads of other
// arenas: contents kept, a block resized in place stays with its arena,
// one that moved belongs to the resizing thread's (large ones to the
// shared arena), and the statistics count each block once.
TEST(Heap, ReallocAndFreeAcrossArenas) {
  struct Case {
    size_t from, to;
  };
  const Case cases[] = {{100, 40}, {100, 5000}, {100, 300000}, {300000, 100}, {3000, 3000}};
  for (const Case& c : cases) {
    const lowmem::HeapStats before = lowmem::heapStats();
    void* p = nullptr;
    std::thread([&] {
      lowmem::detail::heapUseArena(3);
      p = std::malloc(c.from);
    }).join();
    ASSERT_NE(p, nullptr);
    const int owner = lowmem::detail::heapArenaOf(p);
    EXPECT_EQ(owner, c.from >= (64u << 10) ? 0 : 3) << c.from;
    fill(p, c.from, 11);
    void* q = nullptr;
    std::thread([&] {
      lowmem::detail::heapUseArena(5);
      q = std::realloc(p, c.to);
    }).join();
    ASSERT_NE(q, nullptr);
    EXPECT_TRUE(holds(q, std::min(c.from, c.to), 11)) << c.from << " -> " << c.to;
    if (q == p) { EXPECT_EQ(lowmem::detail::heapArenaOf(q), owner); }
    else EXPECT_EQ(lowmem::detail::heapArenaOf(q), c.to >= (64u << 10) ? 0 : 5) << c.from << " -> " << c.to;
    const lowmem::HeapStats during = lowmem::heapStats();
    EXPECT_GE(during.usedBytes, before.usedBytes + c.to);
    EXPECT_LE(during.usedBytes, before.usedBytes + c.to + 64);
    std::thread([&] {
      lowmem::detail::heapUseArena(6);
      std::free(q);
    }).join();
    EXPECT_EQ(lowmem::heapStats().usedBytes, before.usedBytes) << c.from << " -> " << c.to;
  }
  int onTheStack = 0;
  EXPECT_EQ(lowmem::detail::heapArenaOf(&onTheStack), -1);
}

// A fork while other threads allocate leaves the child a heap it can use
// (no arena left locked by a thread the child does not have).
TEST(Heap, ForkWhileOtherThreadsAllocate) {
  std::atomic<bool> stop{false};
  auto hammer = [&](int t) {
    std::vector<void*> ps(32, nullptr);
    uint32_t rnd = static_cast<uint32_t>(t) + 1;
    while (!stop.load()) {
      rnd = rnd * 1103515245u + 12345u;
      void*& p = ps[(rnd >> 8) % ps.size()];
      std::free(p);
      p = std::malloc((rnd >> 12) % 8 == 0 ? (100u << 10) : 16 + (rnd >> 16) % 500);
    }
    for (void* p : ps) std::free(p);
  };
  std::vector<std::thread> ts;
  for (int t = 0; t < 4; ++t) ts.emplace_back(hammer, t);
  for (int i = 0; i < 20; ++i) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      alarm(10);  // a child stuck on a lock dies instead of hanging
      std::vector<void*> ps;
      for (size_t n : {16u, 200u, 4096u, 70000u, 1u << 20}) ps.push_back(std::malloc(n));
      for (void* p : ps) std::free(p);
      (void)lowmem::heapStats();
      _exit(ps[0] && ps[4] ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << i << " status " << status;
  }
  stop = true;
  for (auto& t : ts) t.join();
}

TEST(Heap, StressFromManyThreads) {
  constexpr int kThreads = 8;
  constexpr int kOps = 30000;
  constexpr int kSlots = 64;
  std::atomic<int> bad{0};
  auto worker = [&](int t) {
    struct Slot {
      void* p = nullptr;
      size_t n = 0;
      uint32_t key = 0;
    };
    Slot slots[kSlots];
    uint32_t rnd = 12345u + static_cast<uint32_t>(t) * 7919u;
    auto next = [&] {
      rnd = rnd * 1103515245u + 12345u;
      return rnd >> 8;
    };
    for (int op = 0; op < kOps; ++op) {
      Slot& s = slots[next() % kSlots];
      uint32_t r = next();
      size_t n = (r % 16 == 0) ? (r % 200000) : (r % 600);
      if (s.p && !holds(s.p, s.n, s.key)) bad++;
      switch (r % 5) {
        case 0:
        case 1:
          std::free(s.p);
          s.p = std::malloc(n);
          break;
        case 2: {
          std::free(s.p);
          s.p = std::calloc(1, n);
          auto* z = static_cast<unsigned char*>(s.p);
          for (size_t i = 0; i < n; ++i)
            if (z[i]) {
              bad++;
              break;
            }
          break;
        }
        case 3: {
          void* q = std::realloc(s.p, n ? n : 1);
          if (q && s.p && !holds(q, std::min(s.n, n ? n : 1), s.key)) bad++;
          s.p = q;
          if (!n) n = 1;
          break;
        }
        case 4:
          std::free(s.p);
          s.p = memalign(size_t(32) << (r % 6), n);
          if (s.p && !aligned(s.p, size_t(32) << (r % 6))) bad++;
          break;
      }
      s.n = n;
      s.key = r;
      if (!s.p) {
        bad++;
        continue;
      }
      if (!aligned(s.p, 16) || malloc_usable_size(s.p) < n || !lowmem::contains(s.p)) bad++;
      fill(s.p, n, r);
    }
    for (Slot& s : slots) {
      if (s.p && !holds(s.p, s.n, s.key)) bad++;
      std::free(s.p);
    }
  };
  std::vector<std::thread> ts;
  for (int t = 0; t < kThreads; ++t) ts.emplace_back(worker, t);
  for (auto& t : ts) t.join();
  EXPECT_EQ(bad.load(), 0);
}

}  // namespace

TEST(Heap, StatsCountUsedAndFreeBlocks) {
  lowmem::HeapStats before = lowmem::heapStats();
  void* p = malloc(1000);
  ASSERT_NE(p, nullptr);
  lowmem::HeapStats during = lowmem::heapStats();
  EXPECT_GE(during.usedBytes, before.usedBytes + 1000);
  EXPECT_GE(during.usedBlocks, before.usedBlocks + 1);
  EXPECT_GE(during.freeBlocks, 1u);
  EXPECT_LE(during.maxFreeBlock, during.freeBytes);
  free(p);
  lowmem::HeapStats after = lowmem::heapStats();
  EXPECT_LE(after.usedBytes + 1000, during.usedBytes);
  EXPECT_GE(after.usedBytes + after.freeBytes, during.usedBytes + during.freeBytes);
}

// Aligned blocks are cut back before they count as used: the peak must not
// creep up over allocations that are all given back.
TEST(Heap, AlignedBlocksCountOnlyWhatTheyKeep) {
  const size_t peakBefore = lowmem::heapStats().maxUsedBytes;
  for (int i = 0; i < 1000; ++i) {
    void* p = memalign(4096, 64);
    ASSERT_NE(p, nullptr);
    free(p);
  }
  EXPECT_LT(lowmem::heapStats().maxUsedBytes, peakBefore + 64 * 1024);
}

namespace {
int s_failures = 0;
void countFailure() { ++s_failures; }
}  // namespace

// Blocks sized from outside are refused quietly: the observer that halts
// the board on a failed allocation never hears of them, and the heap
// keeps its reserve.
TEST(Heap, TryAllocateRefusesWithoutTheObserverAndKeepsTheReserve) {
  volatile int32_t count = 0;
  s_failures = 0;
  lowmem::heapSetObserver(&count, countFailure);
  size_t free = lowmem::heapFree();
  ASSERT_GT(free, size_t(4) << 20);
  EXPECT_EQ(lowmem::heapTryAllocate(0x7FFFFFF0u, 0), nullptr);
  EXPECT_EQ(lowmem::heapTryAllocate(SIZE_MAX - 8, 0), nullptr);
  // Fits, but would eat into the reserve.
  EXPECT_EQ(lowmem::heapTryAllocate(free - (size_t(1) << 20), size_t(2) << 20), nullptr);
  void* p = lowmem::heapTryAllocate(size_t(1) << 20, size_t(2) << 20);
  ASSERT_NE(p, nullptr);
  fill(p, size_t(1) << 20, 7);
  EXPECT_TRUE(holds(p, size_t(1) << 20, 7));
  EXPECT_LE(lowmem::heapFree(), free - (size_t(1) << 20));
  std::free(p);
  lowmem::heapSetObserver(nullptr, nullptr);
  EXPECT_EQ(s_failures, 0);
  EXPECT_EQ(count, 0);
}

namespace {

// A block freed by its thread is kept for the next request of its size
// (small ones, and large ones up to a few MiB), but the statistics count
// it as free at once: used and free bytes, the bytes still to be had and
// the largest free block are as before it was taken, and taking it again
// and again does not raise the peak.
TEST(Heap, FreedBlocksCountAsFreeAtOnce) {
  const size_t sizes[] = {24, 1000, 5000, 70000, 1u << 20, 3u << 20};
  for (size_t n : sizes) {
    s_free(s_malloc(n));  // the heap has grown for it already
    const lowmem::HeapStats before = lowmem::heapStats();
    const size_t freeBefore = lowmem::heapFree();
    void* p = std::malloc(n);
    const lowmem::HeapStats during = lowmem::heapStats();
    const size_t freeDuring = lowmem::heapFree();
    std::free(p);
    const lowmem::HeapStats after = lowmem::heapStats();
    const size_t freeAfter = lowmem::heapFree();
    for (int i = 0; i < 500; ++i) s_free(s_malloc(n));
    const lowmem::HeapStats again = lowmem::heapStats();
    ASSERT_NE(p, nullptr);
    EXPECT_GE(during.usedBytes, before.usedBytes + n) << n;
    EXPECT_LE(freeDuring + n, freeBefore) << n;
    EXPECT_EQ(after.usedBytes, before.usedBytes) << n;
    EXPECT_EQ(after.usedBlocks, before.usedBlocks) << n;
    EXPECT_EQ(after.usedBytes + after.freeBytes, before.usedBytes + before.freeBytes) << n;
    EXPECT_EQ(freeAfter, freeBefore) << n;
    EXPECT_GE(after.maxFreeBlock, n) << n;
    EXPECT_LE(after.maxFreeBlock, after.freeBytes) << n;
    EXPECT_LE(again.maxUsedBytes, after.maxUsedBytes + (64u << 10)) << n;
  }
}

// Marks a block at a few places past its first 16 bytes (a fill of blocks
// of MiB would cost a page fault for every page, slow on a busy host),
// enough to find blocks that overlap or lost bytes.
size_t sparseStep(size_t n) { return n / 8 > 61 ? n / 8 + 3 : 61; }
void markSparse(void* p, size_t n, uint32_t key) {
  for (size_t i = 16; i + sizeof key <= n; i += sparseStep(n))
    std::memcpy(static_cast<char*>(p) + i, &key, sizeof key);
}
// Checks the marks of a block of n bytes in its first bytes only.
bool sparseMarked(const void* p, size_t n, size_t first, uint32_t key) {
  for (size_t i = 16; i + sizeof key <= first; i += sparseStep(n)) {
    uint32_t k;
    std::memcpy(&k, static_cast<const char*>(p) + i, sizeof k);
    if (k != key) return false;
  }
  return true;
}

// Large and small blocks of varying sizes taken, resized and freed on
// several threads, a block often freed by another thread than the one
// that took it; each round runs on new threads. Contents are never lost,
// and the heap reuses its room: after the first rounds it no longer
// grows, and once the threads are gone their blocks count as free again.
TEST(Heap, LargeBlocksOnManyThreadsStayBounded) {
  constexpr int kThreads = 4;
  constexpr int kSlots = 24;
  constexpr int kRounds = 5;
  constexpr int kOps = 300;
  // Each block starts with its size and key.
  struct Held {
    size_t n;
    uint32_t key;
  };
  static_assert(sizeof(Held) <= 16);
  std::atomic<int> bad{0};
  std::vector<std::atomic<void*>> slots(kSlots);
  auto worker = [&](int t, int round) {
    uint32_t rnd = 1234567u * static_cast<uint32_t>(t + 1) + 7919u * static_cast<uint32_t>(round);
    auto next = [&] {
      rnd = rnd * 1103515245u + 12345u;
      return rnd >> 8;
    };
    for (int op = 0; op < kOps; ++op) {
      uint32_t r = next();
      size_t n = (r % 4 == 0) ? 16 + r % 1000 : (64u << 10) + next() % (2u << 20);
      void* p = (r % 16 == 1) ? memalign(4096, n) : std::malloc(n);
      if (!p || !lowmem::contains(p) || (r % 16 == 1 && !aligned(p, 4096))) {
        bad++;
        continue;
      }
      // Sizes cross the large-block boundary both ways.
      if (r % 8 == 2) {
        size_t m = n >= (64u << 10) ? 16 + r % 60000 : (64u << 10) + r % (1u << 20);
        markSparse(p, n, r);
        void* q = std::realloc(p, m);
        if (!q) {
          bad++;
          continue;
        }
        if (!sparseMarked(q, n, std::min(n, m), r)) bad++;
        p = q;
        n = m;
      }
      *static_cast<Held*>(p) = Held{n, r};
      markSparse(p, n, r);
      void* old = slots[next() % kSlots].exchange(p);
      if (old) {
        Held h = *static_cast<Held*>(old);
        if (malloc_usable_size(old) < h.n || !sparseMarked(old, h.n, h.n, h.key)) bad++;
        std::free(old);
      }
    }
  };
  const lowmem::HeapStats before = lowmem::heapStats();
  uintptr_t extentAfterWarmUp = 0;
  for (int round = 0; round < kRounds; ++round) {
    std::vector<std::thread> ts;
    for (int t = 0; t < kThreads; ++t) ts.emplace_back(worker, t, round);
    for (auto& t : ts) t.join();
    if (round == 1) extentAfterWarmUp = lowmem::detail::heapCommitted();
  }
  const uintptr_t extent = lowmem::detail::heapCommitted();
  for (auto& s : slots) std::free(s.exchange(nullptr));
  const lowmem::HeapStats after = lowmem::heapStats();
  EXPECT_EQ(bad.load(), 0);
  // The rounds after the warm-up reuse the room of the blocks held at once
  // and of those the threads keep, give or take a few blocks; room lost
  // with each round's threads would be several MiB per thread.
  EXPECT_LE(extent, extentAfterWarmUp + (16u << 20)) << (extent - extentAfterWarmUp);
  EXPECT_LE(after.usedBytes, before.usedBytes + (64u << 10));
  EXPECT_LE(after.maxFreeBlock, after.freeBytes);
}

// Blocks taken on one thread and resized across the large-block boundary
// or freed on another, at alignments small and large: every block aligned
// as asked, contents kept through each move.
TEST(Heap, BlocksCrossingTheLargeBoundaryBetweenThreads) {
  struct Step {
    size_t align;  // 0: malloc
    size_t n;
    size_t resizeTo;
  };
  const Step steps[] = {{0, 100, 70000},          {0, 65000, 66000},     {0, 70000, 200},
                        {64, 65536, 1u << 20},    {4096, 1u << 20, 100}, {65536, 300, 3u << 20},
                        {0, 3u << 20, 65520},     {0, 5u << 20, 64u << 10}};
  constexpr int kThreads = 4;
  constexpr int kRepeats = 300;
  std::atomic<int> bad{0};
  std::mutex m;
  std::vector<std::pair<void*, size_t>> handed;  // blocks for the next thread to free
  auto worker = [&](int t) {
    for (int i = 0; i < kRepeats; ++i) {
      const Step& s = steps[(i + t) % (sizeof steps / sizeof steps[0])];
      const uint32_t key = static_cast<uint32_t>(t * 100000 + i);
      void* p = s.align ? aligned_alloc(s.align, s.n) : std::malloc(s.n);
      if (!p || (s.align && !aligned(p, s.align)) || !aligned(p, 16) || malloc_usable_size(p) < s.n) {
        bad++;
        continue;
      }
      fill(p, s.n, key);
      void* q = std::realloc(p, s.resizeTo);
      if (!q || !holds(q, std::min(s.n, s.resizeTo), key) || malloc_usable_size(q) < s.resizeTo) {
        bad++;
        continue;
      }
      fill(q, s.resizeTo, key + 1);
      std::pair<void*, size_t> other{nullptr, 0};
      {
        std::lock_guard<std::mutex> g(m);
        handed.emplace_back(q, s.resizeTo);
        if (handed.size() > 8) {
          other = handed.front();
          handed.erase(handed.begin());
        }
      }
      if (other.first) std::free(other.first);
    }
  };
  const lowmem::HeapStats before = lowmem::heapStats();
  std::vector<std::thread> ts;
  for (int t = 0; t < kThreads; ++t) ts.emplace_back(worker, t);
  for (auto& t : ts) t.join();
  for (auto& h : handed) std::free(h.first);
  EXPECT_EQ(bad.load(), 0);
  EXPECT_LE(lowmem::heapStats().usedBytes, before.usedBytes + (64u << 10));
}

// A request the heap must refuse first empties every thread's cache of
// freed blocks, also while those threads take and free blocks through
// their caches: nothing is lost, handed out twice or counted wrong.
TEST(Heap, CachesEmptiedWhileTheirThreadsWork) {
  constexpr int kThreads = 4;
  constexpr int kOps = 20000;
  std::atomic<int> done{0};
  std::atomic<int> bad{0};
  auto worker = [&](int t) {
    struct Slot {
      void* p = nullptr;
      size_t n = 0;
      uint32_t key = 0;
    } slots[16];
    uint32_t rnd = 99u + static_cast<uint32_t>(t) * 31337u;
    for (int op = 0; op < kOps; ++op) {
      rnd = rnd * 1103515245u + 12345u;
      Slot& s = slots[(rnd >> 8) % 16];
      if (s.p && !sparseMarked(s.p, s.n, s.n, s.key)) bad++;
      std::free(s.p);
      s.n = (rnd >> 12) % 8 == 0 ? (64u << 10) + (rnd >> 4) % (1u << 20) : 16 + (rnd >> 16) % 1000;
      s.key = rnd;
      s.p = std::malloc(s.n);
      if (!s.p) {
        bad++;
        continue;
      }
      markSparse(s.p, s.n, s.key);
    }
    for (Slot& s : slots) {
      if (s.p && !sparseMarked(s.p, s.n, s.n, s.key)) bad++;
      std::free(s.p);
    }
    done++;
  };
  const lowmem::HeapStats before = lowmem::heapStats();
  std::vector<std::thread> ts;
  for (int t = 0; t < kThreads; ++t) ts.emplace_back(worker, t);
  int asked = 0, refused = 0;
  while (done.load() < kThreads || asked < 100) {
    ++asked;
    if (!s_malloc(lowmem::size() - (size_t(1) << 20))) refused++;
  }
  for (auto& t : ts) t.join();
  EXPECT_EQ(refused, asked);
  EXPECT_EQ(bad.load(), 0);
  const lowmem::HeapStats after = lowmem::heapStats();
  EXPECT_LE(after.usedBytes, before.usedBytes + (64u << 10));
  EXPECT_LE(after.maxFreeBlock, after.freeBytes);
}

// A block freed and then resized is refused as firmly as one freed twice,
// also while the freeing thread still keeps it for reuse.
TEST(HeapDeathTest, ReallocOfAFreedBlockStopsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (size_t n : {size_t(64), size_t(1000), size_t(70000), size_t(1) << 20}) {
    EXPECT_DEATH(
        {
          void* p = std::malloc(n);
          s_free(p);
          s_realloc(p, n / 2);
        },
        "realloc of a freed block")
        << n;
  }
}

// When the heap has no room left, a request is still met from blocks
// another thread freed and keeps for reuse, and from a freed block of just
// the size asked for. Runs in a child: the parent's heap is not to be
// filled.
TEST(HeapDeathTest, RoomCachedByAnotherThreadIsUsedBeforeARefusal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        constexpr size_t kBlock = size_t(2) << 20;
        std::atomic<int> phase{0};
        void* cached = nullptr;
        std::thread keeper([&] {
          cached = std::malloc(kBlock);
          phase = 1;
          while (phase.load() != 2) std::this_thread::yield();
          std::free(cached);  // stays in this thread's cache
          phase = 3;
          while (phase.load() != 4) std::this_thread::yield();
        });
        while (phase.load() != 1) std::this_thread::yield();
        std::vector<void*> fill;
        fill.reserve(1u << 16);
        void* big = nullptr;  // a block too large for any cache
        for (size_t n = size_t(256) << 20; n >= (32u << 10); n /= 2)
          while (fill.size() < fill.capacity()) {
            void* p = std::malloc(n);
            if (!p) break;
            fill.push_back(p);
            if (n == (size_t(8) << 20)) big = p;
          }
        const bool full = std::malloc(kBlock) == nullptr;
        phase = 2;
        while (phase.load() != 3) std::this_thread::yield();
        void* p = std::malloc(kBlock);
        phase = 4;
        keeper.join();
        if (!big) std::_Exit(5);
        std::free(big);
        void* again = std::malloc(size_t(8) << 20);
        if (again != big) std::_Exit(6);
        for (void* f : fill) std::free(f);
        std::_Exit(!full ? 2 : p == nullptr ? 3 : p != cached ? 4 : 0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
