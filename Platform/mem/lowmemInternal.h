#pragma once
// Between the reservation and the heap over it; nothing outside
// Platform/mem includes this.

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace lowmem::detail {

// A short lock that never allocates and works before main: spins a
// little, then sleeps on a futex. Constant-initialised.
class Lock {
 public:
  void lock();
  // Takes the lock only when it is free at once.
  bool tryLock() {
    int c = 0;
    return m_state.load(std::memory_order_relaxed) == 0 &&
           m_state.compare_exchange_strong(c, 1, std::memory_order_acquire);
  }
  void unlock();
  // After fork in the child: only the forking thread is left.
  void reset() { m_state.store(0, std::memory_order_relaxed); }

 private:
  std::atomic<int> m_state{0};  // 0 free, 1 held, 2 held with waiters
};

class Guard {
 public:
  explicit Guard(Lock& l) : m_l(l) { m_l.lock(); }
  ~Guard() { m_l.unlock(); }
  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;

 private:
  Lock& m_l;
};

// Commits the heap's part of the reservation up to at least end; the
// heap grows upwards from base(), pages downwards from the top. Returns
// the committed end (unchanged when the pages below would be crossed).
uintptr_t heapCommit(uintptr_t end);
uintptr_t heapCommitted();

// Writes a message on stderr without allocating and aborts: the heap is
// corrupt or cannot be had at all.
[[noreturn]] void fatal(const char* msg);

// For tests: the arena that owns the heap block at p (-1: not a heap
// block), and a move of the calling thread to arena i (as if it had
// found its own busy).
int heapArenaOf(const void* p);
void heapUseArena(int i);

// fork support: the heap's locks are taken around fork.
void heapForkPrepare();
void heapForkParent();
void heapForkChild();

}  // namespace lowmem::detail
