#pragma once
// A growable stack of pointers or integers on the general heap; it grows
// by its growth step when full.

#include <cstdint>
#include <cstdlib>

#include "GlobalException.h"

template <class T>
class TC_GlobalStack {
 public:
  static constexpr uint32_t kDefaultSize = 20;

  explicit TC_GlobalStack(uint32_t ulSize = kDefaultSize)
      : m_pElements(static_cast<T*>(malloc(sizeof(T) * (ulSize ? ulSize : 1)))),
        m_ulCapacity(m_pElements != nullptr ? ulSize : 0),
        m_ulGrowth(ulSize) {}
  ~TC_GlobalStack() { free(m_pElements); }
  TC_GlobalStack(const TC_GlobalStack&) = delete;
  TC_GlobalStack& operator=(const TC_GlobalStack&) = delete;

  // Throws "OutOfMemory" (-1) with the stack unchanged when it cannot grow.
  void Push(T element) {
    if (m_ulCount >= m_ulCapacity) {
      uint32_t ulNew = m_ulCapacity + (m_ulGrowth ? m_ulGrowth : 1);
      T* pNew = static_cast<T*>(realloc(m_pElements, sizeof(T) * ulNew));
      if (pNew == nullptr) throw CL_GlobalException(-1, "OutOfMemory", __PRETTY_FUNCTION__, __LINE__, nullptr);
      m_pElements = pNew;
      m_ulCapacity = ulNew;
    }
    m_pElements[m_ulCount++] = element;
  }

  // An empty stack gives 0 rather than reading below its storage.
  T Pop() { return m_ulCount != 0 ? m_pElements[--m_ulCount] : T{}; }
  T Top() const { return m_ulCount != 0 ? m_pElements[m_ulCount - 1] : T{}; }
  bool isEmpty() const { return m_ulCount == 0; }
  uint32_t getNumberOfElements() const { return m_ulCount; }
  uint32_t getCapacity() const { return m_ulCapacity; }

  // Storage of count + growth step; false with the storage unchanged
  // when that fails.
  bool optimize() {
    uint32_t ulNew = m_ulCount + m_ulGrowth;
    T* pNew = static_cast<T*>(realloc(m_pElements, sizeof(T) * (ulNew ? ulNew : 1)));
    if (pNew == nullptr) return false;
    m_pElements = pNew;
    m_ulCapacity = ulNew;
    return true;
  }

 private:
  T* m_pElements;
  uint32_t m_ulCapacity;
  uint32_t m_ulCount = 0;
  uint32_t m_ulGrowth;
};
