#pragma once
// A pointer field that the board keeps 32 bits wide (IEC records, boot
// projects, code cells, wire and file fields). Firmware memory lies below
// 2 GiB, so such a field can hold it; an address at or above 4 GiB (the C
// library, a loaded shared object, the environment) is refused instead of
// being cut.

#include <cstdint>

inline bool Addr32Fits(const void* p) {
  return reinterpret_cast<uintptr_t>(p) <= 0xFFFFFFFFu;
}

// Returns false and stores 0 when p does not fit.
inline bool Addr32From(const void* p, uint32_t* out) {
  if (!Addr32Fits(p)) {
    *out = 0;
    return false;
  }
  *out = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p));
  return true;
}

template <class T>
class Ptr32 {
 public:
  Ptr32() = default;
  T* get() const { return reinterpret_cast<T*>(static_cast<uintptr_t>(m_v)); }
  uint32_t raw() const { return m_v; }
  void setRaw(uint32_t v) { m_v = v; }
  // Refuses (returns false, holds null) an address that does not fit.
  bool set(T* p) { return Addr32From(p, &m_v); }
  T* operator->() const { return get(); }
  explicit operator bool() const { return m_v != 0; }

 private:
  uint32_t m_v = 0;
};
static_assert(sizeof(Ptr32<int>) == 4, "a 32-bit pointer field is four bytes");
