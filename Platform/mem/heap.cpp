// The process heap over the low reservation: malloc and its family are
// replaced here for the whole process, so C++ containers and the C
// library's own allocations lie below 2 GiB too.
//
// Two-level segregated fit: free blocks sit in lists by size class (32
// classes per power of two), found through two bitmaps in constant time;
// neighbouring free blocks are merged at once.
//
// Threads allocate at once from several arenas, each with its own lock,
// lists and statistics over chunks of the heap's address range. A chunk
// starts on a segment boundary and belongs to one arena for good, so a
// block's neighbours are always its arena's and a table of segments tells
// the owner of any block: free and realloc from any thread go to the
// arena that gave the block. A thread keeps to one arena, moving on only
// when it finds it busy, so arenas multiply only where threads really
// meet; large blocks share arena 0, so their room is not split. Arenas grow under one growth lock, taken rarely.
//
// Each thread also keeps a few blocks it freed, small ones and large ones
// up to a few MiB, and takes them again without an arena's lock: large
// blocks would otherwise meet at arena 0's. The cache stays small (a
// handful of blocks per size, a few MiB per thread); its blocks count as
// free, go back to their arenas when the thread ends, and every cache is
// emptied before a request is refused, so no request fails for room that
// sits in some thread's cache.
//
// It runs before main and inside the C library, so it never calls malloc,
// never calls the host layer and never blocks on anything but its locks.
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <malloc.h>
#include <linux/membarrier.h>
#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "lowmem.h"
#include "lowmemInternal.h"

namespace {

using lowmem::detail::Guard;
using lowmem::detail::Lock;

constexpr size_t kAlign = 16;
constexpr size_t kHeader = 16;
constexpr size_t kMinBlock = 32;  // header and the two free-list links
constexpr int kSlLog2 = 5;
constexpr int kSlCount = 1 << kSlLog2;
constexpr int kFlShift = kSlLog2 + 4;
constexpr size_t kSmall = size_t(1) << kFlShift;
constexpr int kFlCount = 33 - kFlShift + 1;
constexpr size_t kFree = 1;
constexpr size_t kPrevFree = 2;
constexpr size_t kFlagMask = kAlign - 1;
// Free blocks this large give the pages freed in them back to the
// system, in bulk once the large blocks freed since the last time add up
// to kKeep: a block freed and taken again meanwhile costs no system call.
constexpr size_t kTrim = size_t(256) << 10;
constexpr size_t kKeep = size_t(64) << 20;
constexpr int kKeptRanges = 16;
constexpr size_t kPage = 4096;

// A block: the header, then the caller's bytes. prevSize is valid only
// while the previous block is free; nextFree/prevFree only while this one
// is. The block after the last one is a sentinel of size 0, never free.
struct Block {
  size_t prevSize;
  size_t size;
  Block* nextFree;
  Block* prevFree;
};
static_assert(sizeof(Block) == kMinBlock);

// Arenas and the table of segments: a chunk of an arena is one run of
// whole segments (only the chunk at the heap's top may end inside one).
constexpr int kArenas = 8;
constexpr int kSegmentShift = 20;
constexpr uintptr_t kSegment = uintptr_t(1) << kSegmentShift;
constexpr size_t kMaxSegments = size_t(1) << (31 - kSegmentShift);
// Blocks this large are taken from arena 0.
constexpr size_t kLarge = size_t(64) << 10;
// An arena adds its change of used bytes to the shared total once it is
// this large, so the peak is known to within this much per arena (and
// to within its cached bytes per thread) without a shared write per
// request (the statistics add the exact sum when read).
constexpr ptrdiff_t kUsedBatch = ptrdiff_t(16) << 10;

// The pages of large blocks freed since the last trim, in few ranges.
struct Range {
  uintptr_t lo = 0, hi = 0;
};

struct alignas(64) Arena {
  Lock lock;
  uint32_t flMap = 0;
  uint32_t slMap[kFlCount] = {};
  Block* lists[kFlCount][kSlCount] = {};
  Range kept[kKeptRanges] = {};
  int keptCount = 0;
  size_t keptBytes = 0;
  // Bytes in used blocks; written under the lock, read without it.
  std::atomic<size_t> usedBytes{0};
  // Used bytes not yet added to s_usedTotal.
  ptrdiff_t usedPending = 0;
  // Counts every change of the arena's blocks; the statistics walk them
  // again only once it moved (they are asked for every few ticks).
  uint64_t changes = 1;
  uint64_t statsAt = 0;
  lowmem::HeapStats stats;
};

constinit Arena s_arenas[kArenas];
// Which arena a thread allocates from.
constinit thread_local int t_arena __attribute__((tls_model("initial-exec"))) = 0;

// Guarded by s_growLock; s_start and s_top are read without it.
constinit Lock s_growLock;
bool s_started;
std::atomic<uintptr_t> s_start{0};  // first block
std::atomic<uintptr_t> s_top{0};    // one past the top chunk's sentinel
int s_topOwner = -1;                 // the arena of the top chunk
// 1 + the arena owning each segment below s_top (0: none yet).
constinit std::atomic<uint8_t> s_owner[kMaxSegments] = {};
// The sum of the arenas' used bytes as far as added, and its peak.
constinit std::atomic<size_t> s_usedTotal{0};
constinit std::atomic<size_t> s_maxUsedBytes{0};

void raisePeak(size_t total) {
  // A sum read while the caches' shares are ahead of the arenas' may dip
  // below zero for a moment; it is no peak.
  if (static_cast<ptrdiff_t>(total) < 0) return;
  size_t peak = s_maxUsedBytes.load(std::memory_order_relaxed);
  while (total > peak && !s_maxUsedBytes.compare_exchange_weak(peak, total, std::memory_order_relaxed)) {
  }
}

// Caller holds a.lock.
void countUsed(Arena& a, size_t added, size_t removed) {
  ++a.changes;
  a.usedBytes.store(a.usedBytes.load(std::memory_order_relaxed) + added - removed, std::memory_order_relaxed);
  a.usedPending += static_cast<ptrdiff_t>(added) - static_cast<ptrdiff_t>(removed);
  if (a.usedPending > kUsedBatch || a.usedPending < -kUsedBatch) {
    size_t total = s_usedTotal.fetch_add(static_cast<size_t>(a.usedPending), std::memory_order_relaxed) +
                   static_cast<size_t>(a.usedPending);
    a.usedPending = 0;
    raisePeak(total);
  }
}

// Under AddressSanitizer (the fuzz build) the heap itself is not
// instrumented; it tells ASan which bytes a caller may touch: the bytes
// asked for, never a header, the rest of a block (at least kRedzone
// bytes behind every request) or a free block.
#ifdef TALO4_HEAP_POISON
extern "C" void __asan_poison_memory_region(void const volatile* addr, size_t size);
extern "C" void __asan_unpoison_memory_region(void const volatile* addr, size_t size);
extern "C" void* __asan_region_is_poisoned(void* beg, size_t size);
constexpr size_t kRedzone = 16;
// ASan's shadow exists once its start (before every constructor) is done;
// the loader allocates earlier.
bool s_asanReady;
__attribute__((constructor(101))) void asanReady() { s_asanReady = true; }
void* handedOut(void* p, size_t usable, size_t n) {
  if (s_asanReady) {
    __asan_poison_memory_region(p, usable);
    __asan_unpoison_memory_region(p, n);
  }
  return p;
}
void givenBack(void* p, size_t usable) {
  if (s_asanReady) __asan_poison_memory_region(p, usable);
}
// How many of a block's usable bytes its caller asked for.
size_t handedBytes(void* p, size_t usable) {
  void* first = s_asanReady ? __asan_region_is_poisoned(p, usable) : nullptr;
  return first ? static_cast<size_t>(static_cast<char*>(first) - static_cast<char*>(p)) : usable;
}
#else
constexpr size_t kRedzone = 0;
void* handedOut(void* p, size_t, size_t) { return p; }
void givenBack(void*, size_t) {}
size_t handedBytes(void*, size_t usable) { return usable; }
#endif

size_t sizeOf(const Block* b) { return b->size & ~kFlagMask; }
Block* after(Block* b) { return reinterpret_cast<Block*>(reinterpret_cast<char*>(b) + sizeOf(b)); }
Block* before(Block* b) { return reinterpret_cast<Block*>(reinterpret_cast<char*>(b) - b->prevSize); }
void* userOf(Block* b) { return reinterpret_cast<char*>(b) + kHeader; }
Block* blockOf(void* p) { return reinterpret_cast<Block*>(static_cast<char*>(p) - kHeader); }
int fls(size_t v) { return 63 - __builtin_clzll(v); }

void mapping(size_t size, int* fl, int* sl) {
  if (size < kSmall) {
    *fl = 0;
    *sl = static_cast<int>(size / (kSmall / kSlCount));
  } else {
    int f = fls(size);
    *sl = static_cast<int>((size >> (f - kSlLog2)) ^ (size_t(1) << kSlLog2));
    *fl = f - (kFlShift - 1);
  }
}

void unlinkFree(Arena& ar, Block* b) {
  int fl, sl;
  mapping(sizeOf(b), &fl, &sl);
  if (b->prevFree) b->prevFree->nextFree = b->nextFree;
  else ar.lists[fl][sl] = b->nextFree;
  if (b->nextFree) b->nextFree->prevFree = b->prevFree;
  if (!ar.lists[fl][sl]) {
    ar.slMap[fl] &= ~(1u << sl);
    if (!ar.slMap[fl]) ar.flMap &= ~(1u << fl);
  }
}

void linkFree(Arena& ar, Block* b) {
  int fl, sl;
  mapping(sizeOf(b), &fl, &sl);
  b->prevFree = nullptr;
  b->nextFree = ar.lists[fl][sl];
  if (b->nextFree) b->nextFree->prevFree = b;
  ar.lists[fl][sl] = b;
  ar.slMap[fl] |= 1u << sl;
  ar.flMap |= 1u << fl;
}

// A free block of at least size bytes, unlinked; null when none.
Block* findFree(Arena& ar, size_t size) {
  size_t rounded = size;
  if (size >= kSmall) rounded += (size_t(1) << (fls(size) - kSlLog2)) - 1;
  int fl, sl;
  mapping(rounded, &fl, &sl);
  if (fl >= kFlCount) return nullptr;
  uint32_t slMap = ar.slMap[fl] & (~0u << sl);
  if (!slMap) {
    uint32_t flMap = fl + 1 < 32 ? ar.flMap & (~0u << (fl + 1)) : 0;
    if (!flMap) return nullptr;
    fl = __builtin_ctz(flMap);
    slMap = ar.slMap[fl];
  }
  sl = __builtin_ctz(slMap);
  Block* b = ar.lists[fl][sl];
  unlinkFree(ar, b);
  return b;
}

// A free block of at least size bytes from the list of size's own class,
// unlinked; null when none there is large enough.
Block* findInClass(Arena& ar, size_t size) {
  int fl, sl;
  mapping(size, &fl, &sl);
  if (fl >= kFlCount) return nullptr;
  for (Block* b = ar.lists[fl][sl]; b; b = b->nextFree)
    if (sizeOf(b) >= size) {
      unlinkFree(ar, b);
      return b;
    }
  return nullptr;
}

// Frees b: merges it with free neighbours, tells the next block, links it.
void release(Arena& ar, Block* b) {
  b->size |= kFree;
  if (b->size & kPrevFree) {
    Block* p = before(b);
    unlinkFree(ar, p);
    p->size += sizeOf(b);
    b = p;
  }
  Block* n = after(b);
  if (n->size & kFree) {
    unlinkFree(ar, n);
    b->size += sizeOf(n);
    n = after(b);
  }
  n->size |= kPrevFree;
  n->prevSize = sizeOf(b);
  linkFree(ar, b);
}

// Gives back the kept pages that lie in large free blocks still; pages
// taken again meanwhile stay.
void trimKept(Arena& ar) {
  int fl0, sl0;
  mapping(kTrim, &fl0, &sl0);
  for (uint32_t flMap = ar.flMap & (~0u << fl0); flMap; flMap &= flMap - 1) {
    int fl = __builtin_ctz(flMap);
    for (int sl = 0; sl < kSlCount; ++sl)
      for (Block* b = ar.lists[fl][sl]; b; b = b->nextFree) {
        uintptr_t lo = reinterpret_cast<uintptr_t>(b) + kMinBlock;
        uintptr_t hi = reinterpret_cast<uintptr_t>(b) + sizeOf(b);
        for (int i = 0; i < ar.keptCount; ++i) {
          uintptr_t a = lo > ar.kept[i].lo ? lo : ar.kept[i].lo;
          uintptr_t e = hi < ar.kept[i].hi ? hi : ar.kept[i].hi;
          a = (a + kPage - 1) & ~(kPage - 1);
          e &= ~(kPage - 1);
          if (e > a) madvise(reinterpret_cast<void*>(a), e - a, MADV_DONTNEED);
        }
      }
  }
  ar.keptCount = 0;
  ar.keptBytes = 0;
}

// Notes the pages of a large block given back by its user (still linked
// or merged at [lo, hi)); past the limit they go back to the system.
void keep(Arena& ar, uintptr_t lo, uintptr_t hi) {
  if (hi - lo < kTrim) return;
  ar.keptBytes += hi - lo;
  int i = 0;
  while (i < ar.keptCount && (hi < ar.kept[i].lo || lo > ar.kept[i].hi)) ++i;
  if (i < ar.keptCount) {
    if (lo < ar.kept[i].lo) ar.kept[i].lo = lo;
    if (hi > ar.kept[i].hi) ar.kept[i].hi = hi;
  } else {
    if (ar.keptCount == kKeptRanges) trimKept(ar);
    ar.kept[ar.keptCount++] = Range{lo, hi};
  }
  if (ar.keptBytes >= kKeep) trimKept(ar);
}

// Marks b (unlinked) used and cuts it to size, freeing the rest.
void use(Arena& ar, Block* b, size_t size) {
  b->size &= ~kFree;
  size_t have = sizeOf(b);
  if (have - size >= kMinBlock) {
    Block* rest = reinterpret_cast<Block*>(reinterpret_cast<char*>(b) + size);
    rest->size = have - size;  // its predecessor b is used
    b->size = size | (b->size & kPrevFree);
    release(ar, rest);
  } else {
    after(b)->size &= ~kPrevFree;
  }
}

// Caller holds s_growLock.
void start() {
  uintptr_t base = lowmem::base();
  s_start.store(base, std::memory_order_relaxed);
  s_top.store(base, std::memory_order_release);
  s_started = true;
}

// Extends arena ar (number idx, its lock held) by at least size bytes:
// its chunk at the top grows, or it takes a new chunk there. The new
// space joins the arena's free blocks. False when the reservation has no
// room left, or when the top chunk is another arena's and ends inside a
// segment (that arena may still grow it). Returns the new end of the
// arena's top chunk, 0 when it could not grow.
uintptr_t grow(Arena& ar, int idx, size_t size) {
  Block* b;
  uintptr_t end;
  {
    Guard g(s_growLock);
    if (!s_started) start();
    const uintptr_t start = s_start.load(std::memory_order_relaxed);
    const uintptr_t top = s_top.load(std::memory_order_relaxed);
    const bool extend = s_topOwner == idx;
    if (!extend && ((top - start) & (kSegment - 1))) return 0;
    const size_t want = size + (extend ? 0 : kHeader);
    uintptr_t committed = lowmem::detail::heapCommit(top + want);
    if (committed < top + want) return 0;
    for (uintptr_t s = (top - start) >> kSegmentShift; s <= (committed - 1 - start) >> kSegmentShift; ++s)
      s_owner[s].store(static_cast<uint8_t>(idx + 1), std::memory_order_relaxed);
    if (extend) {
      // The old sentinel becomes the new block's header.
      b = reinterpret_cast<Block*>(top - kHeader);
      size_t prevFlag = b->size & kPrevFree;
      b->size = (committed - top) | prevFlag;
    } else {
      b = reinterpret_cast<Block*>(top);
      b->prevSize = 0;
      b->size = committed - top - kHeader;  // no block before the first
    }
    Block* sentinel = reinterpret_cast<Block*>(committed - kHeader);
    sentinel->size = 0;
    s_topOwner = idx;
    s_top.store(committed, std::memory_order_release);
    end = committed;
  }
  release(ar, b);
  ++ar.changes;
  return end;
}

// Block size for a request of n bytes; 0 when it can never fit.
size_t blockSizeFor(size_t n) {
  if (n >= kLarge && n > lowmem::size()) return 0;
  size_t s = (n + kHeader + kRedzone + kAlign - 1) & ~(kAlign - 1);
  return s < kMinBlock ? kMinBlock : s;
}

// A used block of at least size bytes; null when the arena cannot have
// one. Caller holds ar.lock.
Block* allocBlock(Arena& ar, int idx, size_t size) {
  Block* b = findFree(ar, size);
  if (!b) {
    // Grow by enough that the rounded-up search finds the new block.
    uintptr_t end = grow(ar, idx, size + (size >> 4) + kPage);
    if (!end) end = grow(ar, idx, size);
    if (!end) {
      // No room to grow: a free block in the request's own class may
      // still fit (the search above looks only where every block does).
      b = findInClass(ar, size);
      if (!b) return nullptr;
    } else {
      b = findFree(ar, size);
    }
    if (!b) {
      // Tight fit at the very end: take the block before the sentinel
      // of the chunk just grown if it is enough.
      Block* top = reinterpret_cast<Block*>(end - kHeader);
      if (!(top->size & kPrevFree)) return nullptr;
      b = before(top);
      if (sizeOf(b) < size) return nullptr;
      unlinkFree(ar, b);
    }
  }
  use(ar, b, size);
  return b;
}

// A used block of size bytes whose user part is aligned to align (a
// power of two), counted as used; null when the arena cannot have one.
// Caller holds ar.lock.
Block* takeIn(Arena& ar, int idx, size_t size, size_t align) {
  if (align <= kAlign) {
    Block* b = allocBlock(ar, idx, size);
    if (b) countUsed(ar, sizeOf(b), 0);
    return b;
  }
  Block* b = allocBlock(ar, idx, size + align + kMinBlock);
  if (!b) return nullptr;
  uintptr_t u = reinterpret_cast<uintptr_t>(userOf(b));
  uintptr_t aligned = (u + align - 1) & ~(align - 1);
  if (aligned != u) {
    // The gap in front must hold a free block of its own.
    if (aligned - u < kMinBlock) aligned += align;
    size_t gap = aligned - u;
    Block* nb = reinterpret_cast<Block*>(aligned - kHeader);
    nb->size = sizeOf(b) - gap;
    b->size = gap | (b->size & kPrevFree);
    release(ar, b);  // sets nb's previous-free flag
    b = nb;
  }
  // Cut the tail back to what was asked for.
  size_t have = sizeOf(b);
  if (have - size >= kMinBlock) {
    Block* rest = reinterpret_cast<Block*>(reinterpret_cast<char*>(b) + size);
    rest->size = have - size;
    b->size = size | (b->size & kPrevFree);
    release(ar, rest);
  }
  countUsed(ar, sizeOf(b), 0);
  return b;
}

// Locks the arena a request of size bytes goes to and returns its
// number: large blocks go to arena 0; the thread's own arena otherwise,
// or, when that is busy, the next one that is free at the moment (the
// thread keeps to that one from then on); when all are busy, it waits
// for its own. Every thread starts in arena 0: threads that never meet
// at the heap share one arena and reuse each other's freed room, as with
// a single lock.
int lockArena(size_t size) {
  if (size >= kLarge) {
    s_arenas[0].lock.lock();
    return 0;
  }
  const int i = t_arena;
  if (s_arenas[i].lock.tryLock()) return i;
  for (int k = 1; k < kArenas; ++k) {
    int j = (i + k) % kArenas;
    if (s_arenas[j].lock.tryLock()) {
      t_arena = j;
      return j;
    }
  }
  s_arenas[i].lock.lock();
  return i;
}

// A used block (see takeIn) from the caller's arena, or from any other
// when that one cannot give it; null when none can.
Block* take(size_t size, size_t align) {
  const int first = lockArena(size + (align > kAlign ? align : 0));
  Block* b = takeIn(s_arenas[first], first, size, align);
  s_arenas[first].lock.unlock();
  for (int i = 0; !b && i < kArenas; ++i) {
    if (i == first) continue;
    Guard g(s_arenas[i].lock);
    b = takeIn(s_arenas[i], i, size, align);
  }
  return b;
}

// The arena owning the block of user pointer p; null when p is not in
// the heap.
[[gnu::always_inline]] inline Arena* arenaOf(void* p) {
  uintptr_t a = reinterpret_cast<uintptr_t>(p);
  uintptr_t top = s_top.load(std::memory_order_acquire);
  uintptr_t start = s_start.load(std::memory_order_relaxed);
  if (a < start + kHeader || a >= top || (a & kFlagMask)) return nullptr;
  int owner = s_owner[(a - kHeader - start) >> kSegmentShift].load(std::memory_order_relaxed);
  if (owner == 0) lowmem::detail::fatal("heap block corrupt");
  return &s_arenas[owner - 1];
}

// The block of p, which lies in an arena whose lock the caller holds.
[[gnu::always_inline]] inline Block* checkedBlock(void* p, const char* what) {
  uintptr_t a = reinterpret_cast<uintptr_t>(p);
  Block* b = blockOf(p);
  if (b->size & kFree) lowmem::detail::fatal(what);
  size_t sz = sizeOf(b);
  if (sz < kMinBlock || a - kHeader + sz > s_top.load(std::memory_order_relaxed) - kHeader)
    lowmem::detail::fatal("heap block corrupt");
  return b;
}

// The arena part of free: p is a used block of arena ar.
void freeToArena(Arena& ar, void* p) {
  Guard g(ar.lock);
  Block* b = checkedBlock(p, "double free");
  givenBack(p, sizeOf(b) - kHeader);
  countUsed(ar, 0, sizeOf(b));
  uintptr_t lo = reinterpret_cast<uintptr_t>(b);
  uintptr_t hi = lo + sizeOf(b);
  release(ar, b);
  keep(ar, lo, hi);
}

// Each thread's cache of blocks it freed. Its blocks stay used blocks of
// their arenas; the cache links them through their first bytes and marks
// them with a cookie, so a second free of one is found. Small blocks sit
// in one list per block size; large ones in a few slots, each taken for
// a request a little smaller than it.
constexpr size_t kCacheSmallMax = 1024;
constexpr int kSmallBins = static_cast<int>((kCacheSmallMax - kMinBlock) / kAlign) + 1;
constexpr int kSmallKeep = 8;
constexpr size_t kCacheLargeMax = size_t(4) << 20;
constexpr int kLargeSlots = 4;
constexpr size_t kLargeKeepBytes = size_t(8) << 20;
constexpr ptrdiff_t kCacheFallBatch = static_cast<ptrdiff_t>(kLargeKeepBytes) + (ptrdiff_t(1) << 20);
constexpr uint64_t kCookie = 0x5A17C0DEB10C4EE1ull;

struct Cached {
  Block* next;
  uint64_t cookie;
};
static_assert(sizeof(Cached) <= kMinBlock - kHeader);

Cached* cachedOf(Block* b) { return reinterpret_cast<Cached*>(userOf(b)); }
uint64_t cookieFor(const Block* b) { return kCookie ^ reinterpret_cast<uintptr_t>(b); }

enum : int { kCacheNew = 0, kCacheOn = 1, kCacheOff = 2 };

// The owner works on its cache with no atomic read-modify-write: it marks
// itself inside and then looks whether another thread claims the cache;
// a claiming thread marks its claim, makes every thread of the process
// pass a full barrier (one system call) and waits until the owner is out.
// Either the owner sees the claim, or the claimer sees the owner inside.
// The owner never waits: while its cache is claimed it takes the arenas.
struct ThreadCache {
  std::atomic<int> inside{0};
  std::atomic<int> claimed{0};
  int state = kCacheNew;
  Block* small[kSmallBins] = {};
  uint8_t smallCount[kSmallBins] = {};
  Block* large[kLargeSlots] = {};
  size_t largeSize[kLargeSlots] = {};
  int largeCount = 0;
  size_t largeBytes = 0;
  // Written by whoever works on the cache, read by anyone.
  std::atomic<size_t> bytes{0};
  std::atomic<size_t> blocks{0};
  std::atomic<uint64_t> smallMap{0};  // bit i: list i holds blocks
  std::atomic<size_t> largeMax{0};
  // Cached bytes not yet taken off s_usedTotal (see countUsed).
  ptrdiff_t usedPending = 0;
  // In s_caches while state is kCacheOn; guarded by s_cacheListLock.
  ThreadCache* next = nullptr;
  ThreadCache* prev = nullptr;
};

constinit thread_local ThreadCache t_cache __attribute__((tls_model("initial-exec")));
constinit Lock s_cacheListLock;
ThreadCache* s_caches;
pthread_key_t s_cacheKey;
// Set once the C library can run a thread's exit hook for the cache.
std::atomic<bool> s_cachesReady{false};

// Whether claims make every thread pass a barrier; else the owner does
// so itself on each entry.
bool s_barrierSyscall;

void everyThreadBarrier() {
  std::atomic_thread_fence(std::memory_order_seq_cst);
  // Owners rely on it: without it a claim could meet an owner at work.
  if (s_barrierSyscall && syscall(SYS_membarrier, MEMBARRIER_CMD_PRIVATE_EXPEDITED, 0, 0) != 0)
    lowmem::detail::fatal("no barrier for the thread caches");
}

// The owner's entry; false (and out again) while the cache is claimed,
// or when a signal handler allocates while the owner is inside.
[[gnu::always_inline]] inline bool cacheEnter(ThreadCache& c) {
  if (c.inside.load(std::memory_order_relaxed) != 0) return false;
  c.inside.store(1, std::memory_order_relaxed);
  if (s_barrierSyscall) std::atomic_signal_fence(std::memory_order_seq_cst);
  else std::atomic_thread_fence(std::memory_order_seq_cst);
  if (c.claimed.load(std::memory_order_relaxed) == 0) return true;
  c.inside.store(0, std::memory_order_release);
  return false;
}
void cacheLeave(ThreadCache& c) { c.inside.store(0, std::memory_order_release); }

// Claims every listed cache for the calling thread. Caller holds
// s_cacheListLock, which keeps claims one at a time.
void claimCaches() {
  for (ThreadCache* c = s_caches; c; c = c->next) c->claimed.store(1, std::memory_order_relaxed);
  everyThreadBarrier();
  for (ThreadCache* c = s_caches; c; c = c->next)
    for (int i = 0; c->inside.load(std::memory_order_acquire) != 0; ++i) {
      if (i < 200) __builtin_ia32_pause();
      else sched_yield();
    }
}
void releaseCaches() {
  for (ThreadCache* c = s_caches; c; c = c->next) c->claimed.store(0, std::memory_order_release);
}

// A block of size bytes enters (in) or leaves the cache. Caller works on
// the cache (as its owner inside, or having claimed it).
void cacheCount(ThreadCache& c, size_t size, bool in) {
  const size_t bytes = c.bytes.load(std::memory_order_relaxed);
  const size_t blocks = c.blocks.load(std::memory_order_relaxed);
  c.bytes.store(in ? bytes + size : bytes - size, std::memory_order_relaxed);
  c.blocks.store(in ? blocks + 1 : blocks - 1, std::memory_order_relaxed);
  c.usedPending += in ? -static_cast<ptrdiff_t>(size) : static_cast<ptrdiff_t>(size);
  // A rise goes to the shared total at once, so no peak is missed; a fall
  // waits until it exceeds what the cache can hold: a block freed and
  // taken again costs no shared write.
  if (c.usedPending > kUsedBatch || c.usedPending < -kCacheFallBatch) {
    size_t total = s_usedTotal.fetch_add(static_cast<size_t>(c.usedPending), std::memory_order_relaxed) +
                   static_cast<size_t>(c.usedPending);
    c.usedPending = 0;
    raisePeak(total);
  }
}

// Gives every cached block back to its arena. Caller works on the cache.
void cacheDrain(ThreadCache& c) {
  for (int i = 0; i < kSmallBins; ++i) {
    while (Block* b = c.small[i]) {
      c.small[i] = cachedOf(b)->next;
      cachedOf(b)->cookie = 0;
      cacheCount(c, sizeOf(b), false);
      freeToArena(*arenaOf(userOf(b)), userOf(b));
    }
    c.smallCount[i] = 0;
  }
  c.smallMap.store(0, std::memory_order_relaxed);
  for (int i = 0; i < c.largeCount; ++i) {
    Block* b = c.large[i];
    cachedOf(b)->cookie = 0;
    cacheCount(c, c.largeSize[i], false);
    freeToArena(*arenaOf(userOf(b)), userOf(b));
  }
  c.largeCount = 0;
  c.largeBytes = 0;
  c.largeMax.store(0, std::memory_order_relaxed);
}

void noteLargeMax(ThreadCache& c) {
  size_t m = 0;
  for (int i = 0; i < c.largeCount; ++i)
    if (c.largeSize[i] > m) m = c.largeSize[i];
  c.largeMax.store(m, std::memory_order_relaxed);
}

// The thread's end: its cache goes back to the arenas, and frees from
// later exit hooks go to them at once.
void cacheExit(void* v) {
  ThreadCache& c = *static_cast<ThreadCache*>(v);
  while (!cacheEnter(c)) sched_yield();
  cacheDrain(c);
  s_usedTotal.fetch_add(static_cast<size_t>(c.usedPending), std::memory_order_relaxed);
  c.usedPending = 0;
  c.state = kCacheOff;
  cacheLeave(c);
  Guard g(s_cacheListLock);
  if (c.prev) c.prev->next = c.next;
  else s_caches = c.next;
  if (c.next) c.next->prev = c.prev;
  c.next = c.prev = nullptr;
}

// The exit hook can be had once the C library is up; the loader's own
// allocations come earlier and do without the cache.
__attribute__((constructor(101))) void cachesReady() {
  s_barrierSyscall = syscall(SYS_membarrier, MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED, 0, 0) == 0;
  if (pthread_key_create(&s_cacheKey, cacheExit) == 0) s_cachesReady.store(true, std::memory_order_release);
}

// Sets up the calling thread's cache on its first use.
[[gnu::noinline]] ThreadCache* startCache() {
  ThreadCache& c = t_cache;
  if (c.state == kCacheOff || !s_cachesReady.load(std::memory_order_acquire)) return nullptr;
  // Off while the C library sets up the hook: it may allocate.
  c.state = kCacheOff;
  if (pthread_setspecific(s_cacheKey, &c) != 0) return nullptr;
  {
    Guard g(s_cacheListLock);
    c.prev = nullptr;
    c.next = s_caches;
    if (s_caches) s_caches->prev = &c;
    s_caches = &c;
  }
  c.state = kCacheOn;
  return &c;
}

// The calling thread's cache; null while it has none.
[[gnu::always_inline]] inline ThreadCache* ownCache() {
  ThreadCache& c = t_cache;
  return c.state == kCacheOn ? &c : startCache();
}

bool cacheable(size_t size) {
  return size <= kCacheSmallMax || (size >= kLarge && size <= kCacheLargeMax);
}

// A cached block for a request of size bytes (a block size the cache
// keeps), no longer cached; null when the cache has none.
Block* cacheTake(size_t size) {
  ThreadCache* c = ownCache();
  if (!c || !cacheEnter(*c)) return nullptr;
  Block* b = nullptr;
  if (size <= kCacheSmallMax) {
    const int i = static_cast<int>((size - kMinBlock) / kAlign);
    b = c->small[i];
    if (b) {
      c->small[i] = cachedOf(b)->next;
      if (--c->smallCount[i] == 0)
        c->smallMap.store(c->smallMap.load(std::memory_order_relaxed) & ~(uint64_t(1) << i),
                          std::memory_order_relaxed);
      cacheCount(*c, size, false);
    }
  } else {
    // The smallest slot that fits, wasting at most an eighth.
    int best = -1;
    for (int i = 0; i < c->largeCount; ++i)
      if (c->largeSize[i] >= size && c->largeSize[i] <= size + size / 8 &&
          (best < 0 || c->largeSize[i] < c->largeSize[best]))
        best = i;
    if (best >= 0) {
      b = c->large[best];
      const size_t have = c->largeSize[best];
      --c->largeCount;
      for (int i = best; i < c->largeCount; ++i) {
        c->large[i] = c->large[i + 1];
        c->largeSize[i] = c->largeSize[i + 1];
      }
      c->largeBytes -= have;
      cacheCount(*c, have, false);
      noteLargeMax(*c);
    }
  }
  if (b) cachedOf(b)->cookie = 0;
  cacheLeave(*c);
  return b;
}

// Caches the used block b of size bytes (a size the cache keeps); false
// when it is not taken. Large blocks pushed out to make room go back to
// their arenas.
bool cachePut(Block* b, size_t size) {
  ThreadCache* c = ownCache();
  if (!c || !cacheEnter(*c)) return false;
  Block* out[kLargeSlots];
  int nOut = 0;
  bool taken = false;
  if (size <= kCacheSmallMax) {
    const int i = static_cast<int>((size - kMinBlock) / kAlign);
    if (c->smallCount[i] < kSmallKeep) {
      givenBack(userOf(b), size - kHeader);
      cachedOf(b)->next = c->small[i];
      cachedOf(b)->cookie = cookieFor(b);
      c->small[i] = b;
      if (c->smallCount[i]++ == 0)
        c->smallMap.store(c->smallMap.load(std::memory_order_relaxed) | (uint64_t(1) << i),
                          std::memory_order_relaxed);
      cacheCount(*c, size, true);
      taken = true;
    }
  } else {
    // The oldest slots make room.
    while (c->largeCount > 0 && (c->largeCount == kLargeSlots || c->largeBytes + size > kLargeKeepBytes)) {
      out[nOut++] = c->large[0];
      cachedOf(c->large[0])->cookie = 0;
      c->largeBytes -= c->largeSize[0];
      cacheCount(*c, c->largeSize[0], false);
      --c->largeCount;
      for (int i = 0; i < c->largeCount; ++i) {
        c->large[i] = c->large[i + 1];
        c->largeSize[i] = c->largeSize[i + 1];
      }
    }
    givenBack(userOf(b), size - kHeader);
    cachedOf(b)->next = nullptr;
    cachedOf(b)->cookie = cookieFor(b);
    c->large[c->largeCount] = b;
    c->largeSize[c->largeCount] = size;
    ++c->largeCount;
    c->largeBytes += size;
    cacheCount(*c, size, true);
    noteLargeMax(*c);
    taken = true;
  }
  cacheLeave(*c);
  for (int i = 0; i < nOut; ++i) freeToArena(*arenaOf(userOf(out[i])), userOf(out[i]));
  return taken;
}

bool inCache(ThreadCache& c, Block* b) {
  for (int i = 0; i < kSmallBins; ++i)
    for (Block* x = c.small[i]; x; x = cachedOf(x)->next)
      if (x == b) return true;
  for (int i = 0; i < c.largeCount; ++i)
    if (c.large[i] == b) return true;
  return false;
}

// Stops the process when p (a used block of the heap) sits in a cache:
// it was freed already. Only a block bearing the cookie is looked for.
void refuseCached(void* p, const char* what) {
  Block* b = blockOf(p);
  if (cachedOf(b)->cookie != cookieFor(b)) return;
  bool found = false;
  {
    Guard g(s_cacheListLock);
    claimCaches();
    for (ThreadCache* c = s_caches; c && !found; c = c->next) found = inCache(*c, b);
    releaseCaches();
  }
  if (found) lowmem::detail::fatal(what);
}

// Gives every thread's cached blocks back to their arenas, before a
// request is refused; false when no cache held any.
bool drainCaches() {
  bool any = false;
  Guard g(s_cacheListLock);
  claimCaches();
  for (ThreadCache* c = s_caches; c; c = c->next) {
    if (c->blocks.load(std::memory_order_relaxed) == 0) continue;
    any = true;
    cacheDrain(*c);
  }
  releaseCaches();
  return any;
}

// Bytes and blocks in all caches, and the largest block among them.
struct CacheSum {
  size_t bytes = 0;
  size_t blocks = 0;
  size_t maxBlock = 0;
};
// Read without claiming the caches: as near as a moment later.
CacheSum cacheSum() {
  CacheSum sum;
  Guard g(s_cacheListLock);
  for (ThreadCache* c = s_caches; c; c = c->next) {
    sum.bytes += c->bytes.load(std::memory_order_relaxed);
    sum.blocks += c->blocks.load(std::memory_order_relaxed);
    size_t m = c->largeMax.load(std::memory_order_relaxed);
    const uint64_t map = c->smallMap.load(std::memory_order_relaxed);
    if (map && m == 0) m = kMinBlock + static_cast<size_t>(63 - __builtin_clzll(map)) * kAlign;
    if (m > sum.maxBlock) sum.maxBlock = m;
  }
  return sum;
}

// A used block for a request: from the thread's cache, else from the
// arenas, which are tried again once every cache is given back.
Block* takeAny(size_t size, size_t align) {
  if (align <= kAlign && cacheable(size)) {
    Block* b = cacheTake(size);
    if (b) return b;
  }
  Block* b = take(size, align);
  if (!b && drainCaches()) b = take(size, align);
  return b;
}

void* allocate(size_t n) {
  size_t size = blockSizeFor(n);
  Block* b = size ? takeAny(size, 0) : nullptr;
  if (!b) {
    errno = ENOMEM;
    return nullptr;
  }
  return handedOut(userOf(b), sizeOf(b) - kHeader, n);
}

void* allocateAligned(size_t align, size_t n) {
  if (align <= kAlign) return allocate(n);
  size_t size = blockSizeFor(n);
  if (!size || align > lowmem::size() || size + align + kMinBlock > lowmem::size()) {
    errno = ENOMEM;
    return nullptr;
  }
  Block* b = takeAny(size, align);
  if (!b) {
    errno = ENOMEM;
    return nullptr;
  }
  return handedOut(userOf(b), sizeOf(b) - kHeader, n);
}

bool powerOfTwo(size_t v) { return v && !(v & (v - 1)); }

// The board's observer: one relaxed load per request while none is set.
std::atomic<volatile int32_t*> s_pCount{nullptr};
std::atomic<void (*)()> s_pfOnFailure{nullptr};

// Counts a request and reports a failed one.
void* observed(void* p) {
  volatile int32_t* pCount = s_pCount.load(std::memory_order_relaxed);
  if (pCount) {
    int32_t n = __atomic_load_n(pCount, __ATOMIC_RELAXED);
    __atomic_store_n(pCount, n + 1, __ATOMIC_RELAXED);
  }
  if (!p) {
    void (*pf)() = s_pfOnFailure.load(std::memory_order_relaxed);
    if (pf) {
      int saved = errno;
      pf();
      errno = saved;
    }
  }
  return p;
}

}  // namespace

namespace lowmem {
void heapSetObserver(volatile int32_t* pCount, void (*onFailure)()) {
  s_pCount.store(pCount, std::memory_order_relaxed);
  s_pfOnFailure.store(onFailure, std::memory_order_relaxed);
}
void* heapAllocate(size_t bytes) { return allocate(bytes); }

// Free bytes in the heap and the room it may still grow by; cached
// blocks count as free. The arenas' and caches' counts are read one after
// the other, without their locks: while other threads allocate, the sum
// is as near as a moment later.
size_t heapFree() {
  uintptr_t top = s_top.load(std::memory_order_acquire);
  uintptr_t start = s_start.load(std::memory_order_relaxed);
  size_t used = 0;
  for (Arena& ar : s_arenas) used += ar.usedBytes.load(std::memory_order_relaxed);
  const size_t cached = cacheSum().bytes;
  used = used > cached ? used - cached : 0;
  size_t inHeap = top - start;
  return (inHeap > used ? inHeap - used : 0) + heapRoom();
}

void* heapTryAllocate(size_t bytes, size_t reserve) {
  size_t size = blockSizeFor(bytes);
  if (!size) return nullptr;
  size_t free = heapFree();
  if (size > free || free - size < reserve) return nullptr;
  Block* b = takeAny(size, 0);
  if (!b) return nullptr;
  return handedOut(userOf(b), sizeOf(b) - kHeader, bytes);
}

// Counts the blocks of arena idx again. Its chunks are the runs of its
// segments; each ends with its sentinel. Caller holds its lock.
static void walk(Arena& ar, int idx) {
  ar.stats = HeapStats{};
  const uintptr_t start = s_start.load(std::memory_order_relaxed);
  const uintptr_t top = s_top.load(std::memory_order_acquire);
  const size_t segments = (top - start + kSegment - 1) >> kSegmentShift;
  int previous = 0;
  for (size_t s = 0; s < segments; ++s) {
    int owner = s_owner[s].load(std::memory_order_relaxed);
    if (owner == idx + 1 && previous != owner) {
      Block* b = reinterpret_cast<Block*>(start + (s << kSegmentShift));
      for (; sizeOf(b) != 0; b = after(b)) {
        size_t sz = sizeOf(b);
        if (b->size & kFree) {
          ar.stats.freeBytes += sz;
          ++ar.stats.freeBlocks;
          if (sz > ar.stats.maxFreeBlock) ar.stats.maxFreeBlock = sz;
        } else {
          ar.stats.usedBytes += sz;
          ++ar.stats.usedBlocks;
        }
      }
    }
    previous = owner;
  }
  ar.statsAt = ar.changes;
}

// The sums over the arenas, each counted under its own lock (and only
// again once it changed); cached blocks count as free ones.
HeapStats heapStats() {
  HeapStats st;
  if (s_top.load(std::memory_order_acquire) == s_start.load(std::memory_order_relaxed)) return st;
  size_t used = 0;
  for (int i = 0; i < kArenas; ++i) {
    Arena& ar = s_arenas[i];
    Guard g(ar.lock);
    if (ar.statsAt != ar.changes) walk(ar, i);
    st.freeBytes += ar.stats.freeBytes;
    st.freeBlocks += ar.stats.freeBlocks;
    if (ar.stats.maxFreeBlock > st.maxFreeBlock) st.maxFreeBlock = ar.stats.maxFreeBlock;
    st.usedBytes += ar.stats.usedBytes;
    st.usedBlocks += ar.stats.usedBlocks;
    used += ar.usedBytes.load(std::memory_order_relaxed);
  }
  const CacheSum cached = cacheSum();
  const size_t bytes = cached.bytes < st.usedBytes ? cached.bytes : st.usedBytes;
  const size_t blocks = cached.blocks < st.usedBlocks ? cached.blocks : st.usedBlocks;
  st.usedBytes -= bytes;
  st.usedBlocks -= blocks;
  st.freeBytes += bytes;
  st.freeBlocks += blocks;
  if (cached.maxBlock > st.maxFreeBlock) st.maxFreeBlock = cached.maxBlock;
  used = used > cached.bytes ? used - cached.bytes : 0;
  raisePeak(used);
  st.maxUsedBytes = s_maxUsedBytes.load(std::memory_order_relaxed);
  return st;
}
}  // namespace lowmem

namespace lowmem::detail {
int heapArenaOf(const void* p) {
  Arena* ar = arenaOf(const_cast<void*>(p));
  return ar ? static_cast<int>(ar - s_arenas) : -1;
}
void heapUseArena(int i) { t_arena = (i % kArenas + kArenas) % kArenas; }

// The list of caches, every cache, every arena's lock, then the growth
// lock: the order any thread takes them in.
void heapForkPrepare() {
  s_cacheListLock.lock();
  claimCaches();
  for (Arena& ar : s_arenas) ar.lock.lock();
  s_growLock.lock();
}
void heapForkParent() {
  s_growLock.unlock();
  for (Arena& ar : s_arenas) ar.lock.unlock();
  releaseCaches();
  s_cacheListLock.unlock();
}
// The caches of threads the child does not have stay listed: their
// blocks are still the child's to give back.
void heapForkChild() {
  s_growLock.reset();
  for (Arena& ar : s_arenas) ar.lock.reset();
  for (ThreadCache* c = s_caches; c; c = c->next) {
    c->inside.store(0, std::memory_order_relaxed);
    c->claimed.store(0, std::memory_order_relaxed);
  }
  s_cacheListLock.reset();
  // Only this thread runs yet: should the child not have the barrier,
  // owners fall back to fences of their own from now on.
  if (s_barrierSyscall)
    s_barrierSyscall = syscall(SYS_membarrier, MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED, 0, 0) == 0;
}
}  // namespace lowmem::detail

extern "C" {

// Stands in for the C library's malloc, for the whole process.
void* malloc(size_t n) { return observed(allocate(n)); }

// Stands in for free; a pointer from outside the heap is left alone, a
// block freed twice stops the process (the heap would be corrupt).
void free(void* p) {
  if (!p) return;
  Arena* ar = arenaOf(p);
  if (!ar) return;
  // Only the size bits are read here: neighbours change the flags.
  const size_t size = sizeOf(checkedBlock(p, "double free"));
  refuseCached(p, "double free");
  if (cacheable(size) && cachePut(blockOf(p), size)) return;
  freeToArena(*ar, p);
}

// Stands in for calloc.
void* calloc(size_t n, size_t m) {
  size_t bytes;
  if (__builtin_mul_overflow(n, m, &bytes)) {
    errno = ENOMEM;
    return observed(nullptr);
  }
  void* p = allocate(bytes);
  if (p) std::memset(p, 0, bytes);
  return observed(p);
}

// Stands in for realloc: grows in place into a free neighbour when it
// can; realloc(p, 0) frees p and returns null, as the C library does.
static void* reallocate(void* p, size_t n);
void* realloc(void* p, size_t n) {
  if (p && n == 0) {
    free(p);
    return nullptr;
  }
  return observed(reallocate(p, n));
}

static void* reallocate(void* p, size_t n) {
  if (!p) return allocate(n);
  size_t size = blockSizeFor(n);
  if (!size) {
    errno = ENOMEM;
    return nullptr;
  }
  Arena* ar = arenaOf(p);
  if (!ar) lowmem::detail::fatal("realloc of a block not from the heap");
  refuseCached(p, "realloc of a freed block");
  size_t oldUsable;
  {
    Guard g(ar->lock);
    Block* b = checkedBlock(p, "realloc of a freed block");
    size_t have = sizeOf(b);
    const size_t before = have;
    oldUsable = handedBytes(p, have - kHeader);
    if (have < size) {
      Block* n2 = after(b);
      if ((n2->size & kFree) && have + sizeOf(n2) >= size) {
        unlinkFree(*ar, n2);
        b->size += sizeOf(n2);
        have = sizeOf(b);
        after(b)->size &= ~kPrevFree;
      }
    }
    if (have >= size) {
      givenBack(p, have - kHeader);  // a tail cut off is free
      if (have - size >= kMinBlock) {
        Block* rest = reinterpret_cast<Block*>(reinterpret_cast<char*>(b) + size);
        rest->size = have - size;
        b->size = size | (b->size & kPrevFree);
        release(*ar, rest);
      }
      countUsed(*ar, sizeOf(b), before);
      return handedOut(p, sizeOf(b) - kHeader, n);
    }
  }
  void* q = allocate(n);
  if (!q) return nullptr;  // p stays valid, as the C library leaves it
  std::memcpy(q, p, oldUsable < n ? oldUsable : n);
  free(p);
  return q;
}

// Stands in for reallocarray.
void* reallocarray(void* p, size_t n, size_t m) {
  size_t bytes;
  if (__builtin_mul_overflow(n, m, &bytes)) {
    errno = ENOMEM;
    return observed(nullptr);
  }
  return realloc(p, bytes);
}

// Stands in for memalign; an alignment that is no power of two is
// rounded up to one.
void* memalign(size_t align, size_t n) {
  if (!powerOfTwo(align)) {
    if (align > (size_t(1) << 62)) {
      errno = EINVAL;
      return nullptr;
    }
    align = size_t(1) << (fls(align) + 1);
  }
  return observed(allocateAligned(align, n));
}

// Stands in for posix_memalign.
int posix_memalign(void** out, size_t align, size_t n) {
  if (!powerOfTwo(align) || align % sizeof(void*) != 0) return EINVAL;
  int saved = errno;
  void* p = observed(allocateAligned(align, n));
  errno = saved;
  if (!p) return ENOMEM;
  *out = p;
  return 0;
}

// Stands in for aligned_alloc.
void* aligned_alloc(size_t align, size_t n) {
  if (!powerOfTwo(align)) {
    errno = EINVAL;
    return nullptr;
  }
  return observed(allocateAligned(align, n));
}

// Stands in for valloc.
void* valloc(size_t n) { return observed(allocateAligned(kPage, n)); }

// Stands in for pvalloc.
void* pvalloc(size_t n) {
  if (n > lowmem::size()) {
    errno = ENOMEM;
    return nullptr;
  }
  return observed(allocateAligned(kPage, (n + kPage - 1) & ~(kPage - 1)));
}

// Stands in for malloc_usable_size.
size_t malloc_usable_size(void* p) {
  if (!p) return 0;
  Arena* ar = arenaOf(p);
  if (!ar) return 0;
  Guard g(ar->lock);
  Block* b = checkedBlock(p, "malloc_usable_size of a freed block");
  return handedBytes(p, sizeOf(b) - kHeader);
}

}  // extern "C"
