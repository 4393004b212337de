// The process heap over the low reservation: malloc and its family are
// replaced here for the whole process, so C++ containers and the C
// library's own allocations lie below 2 GiB too.
//
// Two-level segregated fit: free blocks sit in lists by size class (32
// classes per power of two), found through two bitmaps in constant time;
// neighbouring free blocks are merged at once. One short lock guards it.
// It runs before main and inside the C library, so it never calls malloc,
// never calls the host layer and never blocks on anything but its lock.
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <malloc.h>
#include <sys/mman.h>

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

Lock s_lock;
bool s_started;
// The pages of large blocks freed since the last trim, in few ranges.
struct Range {
  uintptr_t lo, hi;
};
Range s_kept[kKeptRanges];
int s_keptCount;
size_t s_keptBytes;
uintptr_t s_start;  // first block
uintptr_t s_top;    // one past the sentinel
uint32_t s_flMap;
uint32_t s_slMap[kFlCount];
Block* s_lists[kFlCount][kSlCount];
// Bytes in used blocks and their peak, for the partition statistics.
size_t s_usedBytes;
size_t s_maxUsedBytes;
// Counts every change of the block list; the statistics walk it again
// only once it moved (they are asked for every few ticks).
uint64_t s_changes = 1;
uint64_t s_statsAt;
lowmem::HeapStats s_stats;

// Caller holds s_lock.
void countUsed(size_t added, size_t removed) {
  ++s_changes;
  s_usedBytes = s_usedBytes + added - removed;
  if (s_usedBytes > s_maxUsedBytes) s_maxUsedBytes = s_usedBytes;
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

void unlinkFree(Block* b) {
  int fl, sl;
  mapping(sizeOf(b), &fl, &sl);
  if (b->prevFree) b->prevFree->nextFree = b->nextFree;
  else s_lists[fl][sl] = b->nextFree;
  if (b->nextFree) b->nextFree->prevFree = b->prevFree;
  if (!s_lists[fl][sl]) {
    s_slMap[fl] &= ~(1u << sl);
    if (!s_slMap[fl]) s_flMap &= ~(1u << fl);
  }
}

void linkFree(Block* b) {
  int fl, sl;
  mapping(sizeOf(b), &fl, &sl);
  b->prevFree = nullptr;
  b->nextFree = s_lists[fl][sl];
  if (b->nextFree) b->nextFree->prevFree = b;
  s_lists[fl][sl] = b;
  s_slMap[fl] |= 1u << sl;
  s_flMap |= 1u << fl;
}

// A free block of at least size bytes, unlinked; null when none.
Block* findFree(size_t size) {
  size_t rounded = size;
  if (size >= kSmall) rounded += (size_t(1) << (fls(size) - kSlLog2)) - 1;
  int fl, sl;
  mapping(rounded, &fl, &sl);
  if (fl >= kFlCount) return nullptr;
  uint32_t slMap = s_slMap[fl] & (~0u << sl);
  if (!slMap) {
    uint32_t flMap = fl + 1 < 32 ? s_flMap & (~0u << (fl + 1)) : 0;
    if (!flMap) return nullptr;
    fl = __builtin_ctz(flMap);
    slMap = s_slMap[fl];
  }
  sl = __builtin_ctz(slMap);
  Block* b = s_lists[fl][sl];
  unlinkFree(b);
  return b;
}

// Frees b: merges it with free neighbours, tells the next block, links it.
void release(Block* b) {
  b->size |= kFree;
  if (b->size & kPrevFree) {
    Block* p = before(b);
    unlinkFree(p);
    p->size += sizeOf(b);
    b = p;
  }
  Block* n = after(b);
  if (n->size & kFree) {
    unlinkFree(n);
    b->size += sizeOf(n);
    n = after(b);
  }
  n->size |= kPrevFree;
  n->prevSize = sizeOf(b);
  linkFree(b);
}

// Gives back the kept pages that lie in large free blocks still; pages
// taken again meanwhile stay.
void trimKept() {
  int fl0, sl0;
  mapping(kTrim, &fl0, &sl0);
  for (uint32_t flMap = s_flMap & (~0u << fl0); flMap; flMap &= flMap - 1) {
    int fl = __builtin_ctz(flMap);
    for (int sl = 0; sl < kSlCount; ++sl)
      for (Block* b = s_lists[fl][sl]; b; b = b->nextFree) {
        uintptr_t lo = reinterpret_cast<uintptr_t>(b) + kMinBlock;
        uintptr_t hi = reinterpret_cast<uintptr_t>(b) + sizeOf(b);
        for (int i = 0; i < s_keptCount; ++i) {
          uintptr_t a = lo > s_kept[i].lo ? lo : s_kept[i].lo;
          uintptr_t e = hi < s_kept[i].hi ? hi : s_kept[i].hi;
          a = (a + kPage - 1) & ~(kPage - 1);
          e &= ~(kPage - 1);
          if (e > a) madvise(reinterpret_cast<void*>(a), e - a, MADV_DONTNEED);
        }
      }
  }
  s_keptCount = 0;
  s_keptBytes = 0;
}

// Notes the pages of a large block given back by its user (still linked
// or merged at [lo, hi)); past the limit they go back to the system.
void keep(uintptr_t lo, uintptr_t hi) {
  if (hi - lo < kTrim) return;
  s_keptBytes += hi - lo;
  int i = 0;
  while (i < s_keptCount && (hi < s_kept[i].lo || lo > s_kept[i].hi)) ++i;
  if (i < s_keptCount) {
    if (lo < s_kept[i].lo) s_kept[i].lo = lo;
    if (hi > s_kept[i].hi) s_kept[i].hi = hi;
  } else {
    if (s_keptCount == kKeptRanges) trimKept();
    s_kept[s_keptCount++] = Range{lo, hi};
  }
  if (s_keptBytes >= kKeep) trimKept();
}

// Marks b (unlinked) used and cuts it to size, freeing the rest.
void use(Block* b, size_t size) {
  b->size &= ~kFree;
  size_t have = sizeOf(b);
  if (have - size >= kMinBlock) {
    Block* rest = reinterpret_cast<Block*>(reinterpret_cast<char*>(b) + size);
    rest->size = have - size;  // its predecessor b is used
    b->size = size | (b->size & kPrevFree);
    release(rest);
  } else {
    after(b)->size &= ~kPrevFree;
  }
}

void start() {
  s_start = lowmem::base();
  s_top = s_start;
  s_started = true;
}

// Extends the heap by at least size bytes; the new space joins the top
// free block. False when the reservation has no room left.
bool grow(size_t size) {
  if (!s_started) start();
  bool first = s_top == s_start;
  size_t want = size + (first ? kHeader : 0);
  uintptr_t committed = lowmem::detail::heapCommit(s_top + want);
  if (committed < s_top + want) return false;
  Block* b;
  if (first) {
    b = reinterpret_cast<Block*>(s_start);
    b->size = 0;  // no block before the first
    s_top = committed;
    b->size = s_top - kHeader - s_start;
  } else {
    // The old sentinel becomes the new block's header.
    b = reinterpret_cast<Block*>(s_top - kHeader);
    size_t prevFlag = b->size & kPrevFree;
    b->size = (committed - s_top) | prevFlag;
    s_top = committed;
  }
  Block* sentinel = reinterpret_cast<Block*>(s_top - kHeader);
  sentinel->size = 0;
  release(b);
  ++s_changes;
  return true;
}

// Block size for a request of n bytes; 0 when it can never fit.
size_t blockSizeFor(size_t n) {
  if (n > lowmem::size()) return 0;
  size_t s = (n + kHeader + kRedzone + kAlign - 1) & ~(kAlign - 1);
  return s < kMinBlock ? kMinBlock : s;
}

// A used block of at least size bytes; null when the heap is exhausted.
// Caller holds s_lock.
Block* allocBlock(size_t size) {
  Block* b = findFree(size);
  if (!b) {
    // Grow by enough that the rounded-up search finds the new block.
    if (!grow(size + (size >> 4) + kPage)) {
      if (!grow(size)) return nullptr;
    }
    b = findFree(size);
    if (!b) {
      // Tight fit at the very end: take the top block if it is enough.
      Block* top = reinterpret_cast<Block*>(s_top - kHeader);
      if (!(top->size & kPrevFree)) return nullptr;
      b = before(top);
      if (sizeOf(b) < size) return nullptr;
      unlinkFree(b);
    }
  }
  use(b, size);
  return b;
}

Block* checkedBlock(void* p, const char* what) {
  uintptr_t a = reinterpret_cast<uintptr_t>(p);
  if (a < s_start + kHeader || a >= s_top || (a & kFlagMask)) return nullptr;
  Block* b = blockOf(p);
  if (b->size & kFree) lowmem::detail::fatal(what);
  size_t sz = sizeOf(b);
  if (sz < kMinBlock || a - kHeader + sz > s_top - kHeader) lowmem::detail::fatal("heap block corrupt");
  return b;
}

void* allocate(size_t n) {
  size_t size = blockSizeFor(n);
  if (!size) {
    errno = ENOMEM;
    return nullptr;
  }
  Block* b;
  {
    Guard g(s_lock);
    b = allocBlock(size);
    if (b) countUsed(sizeOf(b), 0);
  }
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
  Guard g(s_lock);
  Block* b = allocBlock(size + align + kMinBlock);
  if (!b) {
    errno = ENOMEM;
    return nullptr;
  }
  uintptr_t u = reinterpret_cast<uintptr_t>(userOf(b));
  uintptr_t aligned = (u + align - 1) & ~(align - 1);
  if (aligned != u) {
    // The gap in front must hold a free block of its own.
    if (aligned - u < kMinBlock) aligned += align;
    size_t gap = aligned - u;
    Block* nb = reinterpret_cast<Block*>(aligned - kHeader);
    nb->size = sizeOf(b) - gap;
    b->size = gap | (b->size & kPrevFree);
    release(b);  // sets nb's previous-free flag
    b = nb;
  }
  // Cut the tail back to what was asked for.
  size_t have = sizeOf(b);
  if (have - size >= kMinBlock) {
    Block* rest = reinterpret_cast<Block*>(reinterpret_cast<char*>(b) + size);
    rest->size = have - size;
    b->size = size | (b->size & kPrevFree);
    release(rest);
  }
  countUsed(sizeOf(b), 0);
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

// Free bytes in the heap and the room it may still grow by; the page lock
// nests inside the heap's, as it does when the heap grows.
static size_t freeLocked() {
  size_t inHeap = s_started ? (s_top - s_start) - s_usedBytes : 0;
  return inHeap + heapRoom();
}

size_t heapFree() {
  Guard g(s_lock);
  return freeLocked();
}

void* heapTryAllocate(size_t bytes, size_t reserve) {
  size_t size = blockSizeFor(bytes);
  if (!size) return nullptr;
  Block* b;
  {
    Guard g(s_lock);
    size_t free = freeLocked();
    if (size > free || free - size < reserve) return nullptr;
    b = allocBlock(size);
    if (b) countUsed(sizeOf(b), 0);
  }
  if (!b) return nullptr;
  return handedOut(userOf(b), sizeOf(b) - kHeader, bytes);
}

HeapStats heapStats() {
  HeapStats st;
  Guard g(s_lock);
  if (s_started && s_top != s_start && s_statsAt != s_changes) {
    s_stats = HeapStats{};
    for (Block* b = reinterpret_cast<Block*>(s_start); sizeOf(b) != 0; b = after(b)) {
      size_t sz = sizeOf(b);
      if (b->size & kFree) {
        s_stats.freeBytes += sz;
        ++s_stats.freeBlocks;
        if (sz > s_stats.maxFreeBlock) s_stats.maxFreeBlock = sz;
      } else {
        s_stats.usedBytes += sz;
        ++s_stats.usedBlocks;
      }
    }
    s_statsAt = s_changes;
  }
  if (s_started && s_top != s_start) st = s_stats;
  st.maxUsedBytes = s_maxUsedBytes;
  return st;
}
}  // namespace lowmem

namespace lowmem::detail {
void heapForkPrepare() { s_lock.lock(); }
void heapForkParent() { s_lock.unlock(); }
void heapForkChild() { s_lock.reset(); }
}  // namespace lowmem::detail

extern "C" {

// Stands in for the C library's malloc, for the whole process.
void* malloc(size_t n) { return observed(allocate(n)); }

// Stands in for free; a pointer from outside the heap is left alone, a
// block freed twice stops the process (the heap would be corrupt).
void free(void* p) {
  if (!p) return;
  Guard g(s_lock);
  Block* b = checkedBlock(p, "double free");
  if (b) {
    givenBack(p, sizeOf(b) - kHeader);
    countUsed(0, sizeOf(b));
    uintptr_t lo = reinterpret_cast<uintptr_t>(b);
    uintptr_t hi = lo + sizeOf(b);
    release(b);
    keep(lo, hi);
  }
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
  size_t oldUsable;
  {
    Guard g(s_lock);
    Block* b = checkedBlock(p, "realloc of a freed block");
    if (!b) lowmem::detail::fatal("realloc of a block not from the heap");
    size_t have = sizeOf(b);
    const size_t before = have;
    oldUsable = handedBytes(p, have - kHeader);
    if (have < size) {
      Block* n2 = after(b);
      if ((n2->size & kFree) && have + sizeOf(n2) >= size) {
        unlinkFree(n2);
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
        release(rest);
      }
      countUsed(sizeOf(b), before);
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
  Guard g(s_lock);
  Block* b = checkedBlock(p, "malloc_usable_size of a freed block");
  return b ? handedBytes(p, sizeOf(b) - kHeader) : 0;
}

}  // extern "C"
