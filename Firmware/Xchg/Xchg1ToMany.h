#pragma once
// Hands a record from one writer (the real-time cycle) to any number of
// readers at any priority without locks. Two buffers, each framed by a
// start and an end counter: the writer fills the one not written last and
// then publishes it; a reader copies the newest and keeps the copy only
// when both counters match and the newest is still the one it copied.
//
// The record's words are copied with relaxed atomic accesses between
// fences (a sequence lock), so readers on other threads never race with
// the writer. A reader retries only after the writer finished a whole
// write meanwhile; it never waits for the writer: one that preempted the
// writer reads the newest buffer, which the writer does not touch.

#include <atomic>
#include <cstdint>
#include <cstring>
#include <type_traits>

// Sets or clears bits of an enable mask with the task switch locked and
// recomputes the flag; returns the flag as it was.
bool XchgSetEnable(uint32_t& ulMask, bool& bEnabled, bool bOn, int iBits);

template <typename T>
class CL_Xchg1ToMany {
  static_assert(std::is_trivially_copyable_v<T>, "the record is copied word by word");
  static_assert(sizeof(T) % 4 == 0, "the record is copied in 32-bit words");
  static constexpr unsigned kWords = sizeof(T) / 4;

 public:
  // One writer only.
  void Put(const T& rec) {
    uint32_t aul[kWords];
    std::memcpy(aul, &rec, sizeof(T));
    const uint32_t i = 1 - m_ulLast.load(std::memory_order_relaxed);
    S_Buffer& b = m_aBuf[i];
    const uint32_t ulStart = b.ulStart.load(std::memory_order_relaxed) + 1;
    b.ulStart.store(ulStart, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    for (unsigned k = 0; k < kWords; ++k) b.aulRec[k].store(aul[k], std::memory_order_relaxed);
    b.ulEnd.store(ulStart, std::memory_order_release);
    m_ulLast.store(i, std::memory_order_release);
  }

  // The newest consistent record; returns its buffer's start counter
  // (0 before the first Put, with an all-zero record).
  uint32_t Get(T& rec) const {
    uint32_t aul[kWords];
    for (;;) {
      const uint32_t n = m_ulLast.load(std::memory_order_acquire);
      const S_Buffer& b = m_aBuf[n];
      const uint32_t ulEnd = b.ulEnd.load(std::memory_order_acquire);
      for (unsigned k = 0; k < kWords; ++k) aul[k] = b.aulRec[k].load(std::memory_order_relaxed);
      std::atomic_thread_fence(std::memory_order_acquire);
      const uint32_t ulStart = b.ulStart.load(std::memory_order_relaxed);
      // Without the index check a buffer completed but not yet published
      // could be handed out, and the next Get would go back a record.
      if (ulStart == ulEnd && m_ulLast.load(std::memory_order_acquire) == n) {
        std::memcpy(&rec, aul, sizeof(T));
        return ulStart;
      }
    }
  }

  // The flag gates neither Put nor Get; users test it to decide whether
  // to exchange at all. Each returns the flag as it was.
  bool SetEnable(bool bOn, int iBits) { return XchgSetEnable(m_ulEnableMask, m_bEnabled, bOn, iBits); }
  bool SetUserEnable(bool bOn) { return SetEnable(bOn, 1); }
  bool SetSysEnable(bool bOn) { return SetEnable(bOn, 2); }
  bool GetEnable() const { return m_bEnabled; }

 private:
  struct S_Buffer {
    std::atomic<uint32_t> ulStart{0};
    std::atomic<uint32_t> aulRec[kWords] = {};
    std::atomic<uint32_t> ulEnd{0};
  };
  S_Buffer m_aBuf[2];
  std::atomic<uint32_t> m_ulLast{0};  // index of the buffer written last
  uint32_t m_ulEnableMask = 0;        // bit 0 user, bit 1 system enable
  bool m_bEnabled = false;
};
