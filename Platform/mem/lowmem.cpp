// The low reservation: one PROT_NONE mapping below 2 GiB, committed as it
// is used. The heap grows upwards from its base; pages (stacks, code and
// data areas, file windows) come from the top downwards. Nothing here
// allocates from the heap: this runs inside malloc.
#include "lowmem.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <linux/futex.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "lowmemInternal.h"

namespace lowmem {
namespace detail {

void Lock::lock() {
  int c = 0;
  if (m_state.compare_exchange_strong(c, 1, std::memory_order_acquire)) return;
  // Holders keep the lock for a few dozen instructions: spinning a while
  // is far cheaper than a sleep and the wake-up syscall it costs.
  for (int i = 0; i < 2000; ++i) {
    __builtin_ia32_pause();
    if (m_state.load(std::memory_order_relaxed) != 0) continue;
    c = 0;
    if (m_state.compare_exchange_weak(c, 1, std::memory_order_acquire)) return;
  }
  c = m_state.exchange(2, std::memory_order_acquire);
  while (c != 0) {
    syscall(SYS_futex, reinterpret_cast<int*>(&m_state), FUTEX_WAIT_PRIVATE, 2, nullptr, nullptr, 0);
    c = m_state.exchange(2, std::memory_order_acquire);
  }
}

void Lock::unlock() {
  if (m_state.exchange(0, std::memory_order_release) == 2)
    syscall(SYS_futex, reinterpret_cast<int*>(&m_state), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

void fatal(const char* msg) {
  static const char kPrefix[] = "talo4 lowmem: ";
  ssize_t r = ::write(2, kPrefix, sizeof kPrefix - 1);
  r = ::write(2, msg, std::strlen(msg));
  r = ::write(2, "\n", 1);
  (void)r;
  abort();
}

}  // namespace detail

namespace {

using detail::Guard;
using detail::Lock;

constexpr uintptr_t kPage = 4096;
// The reservation ends below this so that every address, including one
// past the end, stays a positive 32-bit value.
constexpr uintptr_t kLimit = 0x7F000000;
// Heap commits grow in steps of this much, to keep mprotect calls rare.
constexpr uintptr_t kHeapStep = 1u << 20;
constexpr size_t kMaxFreeRuns = 4096;
constexpr size_t kStackGuard = 64 * 1024;

struct Run {
  uintptr_t begin;
  uintptr_t end;
};

std::atomic<bool> s_ready{false};
Lock s_initLock;
uintptr_t s_base;
uintptr_t s_end;

// Guarded by s_pageLock: the boundary between the heap's committed part
// and the page area, and the free page runs (sorted, coalesced).
Lock s_pageLock;
uintptr_t s_heapCommitted;
uintptr_t s_pageLow;
Run s_free[kMaxFreeRuns];
size_t s_nFree;

uintptr_t roundUp(uintptr_t v, uintptr_t a) { return (v + a - 1) & ~(a - 1); }

bool tryReserve(uintptr_t base, size_t bytes) {
  void* p = mmap(reinterpret_cast<void*>(base), bytes, PROT_NONE,
                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED_NOREPLACE, -1, 0);
  if (p == MAP_FAILED) return false;
  // An old kernel takes the address as a hint only.
  if (reinterpret_cast<uintptr_t>(p) != base) {
    munmap(p, bytes);
    return false;
  }
  s_base = base;
  s_end = base + bytes;
  return true;
}

void reserve() {
  static const uintptr_t kBases[] = {0x10000000, 0x18000000, 0x20000000, 0x30000000,
                                     0x40000000, 0x50000000};
  for (uintptr_t base : kBases) {
    for (size_t bytes = kLimit - base; bytes >= (64u << 20); bytes /= 2) {
      if (tryReserve(base, bytes & ~(kPage - 1))) return;
    }
  }
  detail::fatal("no room for the low memory reservation below 2 GiB");
}

// Returns pages to the reservation: fresh, inaccessible, uncommitted, so
// the next user finds them zeroed.
void decommit(uintptr_t p, size_t bytes) {
  void* r = mmap(reinterpret_cast<void*>(p), bytes, PROT_NONE,
                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED, -1, 0);
  if (r == MAP_FAILED) detail::fatal("cannot return pages to the reservation");
}

// Takes a run of bytes (a multiple of the page size) from the page area;
// 0 when exhausted. Caller holds s_pageLock.
uintptr_t takeRun(size_t bytes) {
  for (size_t i = 0; i < s_nFree; ++i) {
    Run& r = s_free[i];
    if (r.end - r.begin < bytes) continue;
    uintptr_t p = r.begin;
    r.begin += bytes;
    if (r.begin == r.end) {
      std::memmove(&s_free[i], &s_free[i + 1], (s_nFree - i - 1) * sizeof(Run));
      --s_nFree;
    }
    return p;
  }
  if (s_pageLow - s_heapCommitted < bytes) return 0;
  s_pageLow -= bytes;
  return s_pageLow;
}

// Gives a run back, merging with its neighbours; a run touching the low
// end of the page area moves that end up instead. Caller holds s_pageLock.
void giveRun(uintptr_t p, size_t bytes) {
  uintptr_t begin = p, end = p + bytes;
  size_t i = 0;
  while (i < s_nFree && s_free[i].end < begin) ++i;
  if (i < s_nFree && s_free[i].end == begin) {
    s_free[i].end = end;
    if (i + 1 < s_nFree && s_free[i + 1].begin == end) {
      s_free[i].end = s_free[i + 1].end;
      std::memmove(&s_free[i + 1], &s_free[i + 2], (s_nFree - i - 2) * sizeof(Run));
      --s_nFree;
    }
  } else if (i < s_nFree && s_free[i].begin == end) {
    s_free[i].begin = begin;
  } else if (s_nFree < kMaxFreeRuns) {
    std::memmove(&s_free[i + 1], &s_free[i], (s_nFree - i) * sizeof(Run));
    s_free[i] = Run{begin, end};
    ++s_nFree;
  } else {
    // Table full: the run stays lost to the page area (never seen in
    // practice; the pages are decommitted all the same).
    return;
  }
  while (s_nFree > 0 && s_free[0].begin == s_pageLow) {
    s_pageLow = s_free[0].end;
    std::memmove(&s_free[0], &s_free[1], (s_nFree - 1) * sizeof(Run));
    --s_nFree;
  }
}

bool inReservation(uintptr_t p, size_t bytes) {
  return p >= s_base && p + bytes <= s_end && bytes <= s_end - s_base && (p & (kPage - 1)) == 0;
}

void forkPrepare() {
  detail::heapForkPrepare();
  s_pageLock.lock();
}
void forkParent() {
  s_pageLock.unlock();
  detail::heapForkParent();
}
void forkChild() {
  s_pageLock.reset();
  detail::heapForkChild();
}

// Registered once malloc works (pthread_atfork allocates): a fork while
// another thread allocates must not leave the child's heap locked.
__attribute__((constructor(101))) void registerFork() {
  init();
  pthread_atfork(forkPrepare, forkParent, forkChild);
}

}  // namespace

namespace detail {

uintptr_t heapCommit(uintptr_t end) {
  Guard g(s_pageLock);
  if (end <= s_heapCommitted) return s_heapCommitted;
  uintptr_t want = roundUp(end, kHeapStep);
  if (want > s_pageLow) want = roundUp(end, kPage);
  if (want > s_pageLow) return s_heapCommitted;
  if (mprotect(reinterpret_cast<void*>(s_heapCommitted), want - s_heapCommitted,
               PROT_READ | PROT_WRITE) != 0)
    return s_heapCommitted;
  s_heapCommitted = want;
  return s_heapCommitted;
}

uintptr_t heapCommitted() {
  Guard g(s_pageLock);
  return s_heapCommitted;
}

}  // namespace detail

void init() {
  if (s_ready.load(std::memory_order_acquire)) return;
  Guard g(s_initLock);
  if (s_ready.load(std::memory_order_relaxed)) return;
  reserve();
  s_heapCommitted = s_base;
  s_pageLow = s_end;
  s_ready.store(true, std::memory_order_release);
}

bool contains(const void* p) {
  init();
  uintptr_t a = reinterpret_cast<uintptr_t>(p);
  return a >= s_base && a < s_end;
}

uintptr_t base() {
  init();
  return s_base;
}

size_t size() {
  init();
  return s_end - s_base;
}

size_t heapRoom() {
  if (!s_ready.load(std::memory_order_acquire)) return 0;
  Guard g(s_pageLock);
  return s_pageLow - s_heapCommitted;
}

void* allocPages(size_t bytes) {
  init();
  if (bytes == 0 || bytes > s_end - s_base) {
    errno = ENOMEM;
    return nullptr;
  }
  size_t n = roundUp(bytes, kPage);
  uintptr_t p;
  {
    Guard g(s_pageLock);
    p = takeRun(n);
  }
  if (p == 0 || mprotect(reinterpret_cast<void*>(p), n, PROT_READ | PROT_WRITE) != 0) {
    if (p != 0) {
      Guard g(s_pageLock);
      giveRun(p, n);
    }
    errno = ENOMEM;
    return nullptr;
  }
  return reinterpret_cast<void*>(p);
}

void freePages(void* p, size_t bytes) {
  if (!p || bytes == 0) return;
  uintptr_t a = reinterpret_cast<uintptr_t>(p);
  size_t n = roundUp(bytes, kPage);
  if (!inReservation(a, n)) detail::fatal("freePages outside the reservation");
  decommit(a, n);
  Guard g(s_pageLock);
  giveRun(a, n);
}

Stack allocStack(size_t usableBytes) {
  Stack s;
  if (usableBytes == 0 || usableBytes > (size_t(1) << 30)) return s;
  size_t usable = roundUp(usableBytes, kPage);
  size_t total = usable + kStackGuard;
  char* p = static_cast<char*>(allocPages(total));
  if (!p) return s;
  // An overflow runs into the guard and faults instead of silently
  // writing over whatever lies below.
  if (mprotect(p, kStackGuard, PROT_NONE) != 0) {
    freePages(p, total);
    return s;
  }
  s.mapping = p;
  s.mappingBytes = total;
  s.low = p + kStackGuard;
  s.top = p + total;
  return s;
}

void freeStack(const Stack& s) { freePages(s.mapping, s.mappingBytes); }

void* mapFileShared(int fd, size_t bytes) {
  init();
  struct stat st;
  if (bytes == 0 || fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    errno = EINVAL;
    return nullptr;
  }
  // Every byte of the window must be backed by the file: a touch past its
  // end would be a SIGBUS. The file only ever grows here.
  if (static_cast<uint64_t>(st.st_size) < bytes && ftruncate(fd, static_cast<off_t>(bytes)) != 0)
    return nullptr;
  size_t n = roundUp(bytes, kPage);
  uintptr_t p;
  {
    Guard g(s_pageLock);
    p = takeRun(n);
  }
  if (p == 0) {
    errno = ENOMEM;
    return nullptr;
  }
  void* r = mmap(reinterpret_cast<void*>(p), n, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED, fd, 0);
  if (r == MAP_FAILED) {
    int e = errno;
    decommit(p, n);
    Guard g(s_pageLock);
    giveRun(p, n);
    errno = e;
    return nullptr;
  }
  return r;
}

bool syncFile(void* p, size_t bytes) {
  return p && msync(p, roundUp(bytes, kPage), MS_SYNC) == 0;
}

void unmapFile(void* p, size_t bytes) { freePages(p, bytes); }

bool protectExec(void* p, size_t bytes, bool exec) {
  uintptr_t a = reinterpret_cast<uintptr_t>(p);
  if (!p || bytes == 0 || !inReservation(a, roundUp(bytes, kPage))) {
    errno = EINVAL;
    return false;
  }
  return mprotect(p, roundUp(bytes, kPage),
                  exec ? PROT_READ | PROT_WRITE | PROT_EXEC : PROT_READ | PROT_WRITE) == 0;
}

}  // namespace lowmem
