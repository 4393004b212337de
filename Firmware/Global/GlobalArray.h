#pragma once
// A growable array of pointers or 32-bit integers, growing in steps of
// 25 elements. An index past the count gives 0, never an exception.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>

template <class T>
class CL_GlobalArray {
  static_assert(std::is_pointer_v<T> || std::is_integral_v<T>, "pointers or integers only");

 public:
  static constexpr uint32_t kStep = 25;

  CL_GlobalArray() { Start(); }
  ~CL_GlobalArray() { free(m_pElements); }
  CL_GlobalArray(const CL_GlobalArray&) = delete;
  CL_GlobalArray& operator=(const CL_GlobalArray&) = delete;

  uint32_t GetCount() const { return m_ulCount; }
  uint32_t GetMaxEntries() const { return m_ulMaxEntries; }

  // 0, or -1 with the array unchanged when the storage cannot grow.
  int operator+=(T element) {
    if (m_ulCount >= m_ulMaxEntries) {
      T* pNew = static_cast<T*>(malloc(sizeof(T) * (m_ulMaxEntries + kStep)));
      if (pNew == nullptr) return -1;
      if (m_ulCount != 0) memcpy(pNew, m_pElements, sizeof(T) * m_ulCount);
      free(m_pElements);
      m_pElements = pNew;
      m_ulMaxEntries += kStep;
    }
    m_pElements[m_ulCount++] = element;
    return 0;
  }

  T operator[](uint32_t ulIndex) const { return ulIndex < m_ulCount ? m_pElements[ulIndex] : T{}; }

  // Releases the storage, not what the elements point to.
  void DeleteWithoutObjects() {
    free(m_pElements);
    Start();
  }

  // Releases every element's block as plain memory (no destructor runs).
  void DeleteWithAllObjects() {
    if constexpr (std::is_pointer_v<T>) {
      for (uint32_t i = 0; i < m_ulCount; ++i) free(const_cast<void*>(static_cast<const void*>(m_pElements[i])));
    }
    DeleteWithoutObjects();
  }

  void Show() const {
    printf("CL_GlobalArray::Show()\n=================\n");
    printf("m_ulCount      = %u\n", m_ulCount);
    printf("m_ulMaxEntries = %u\n", m_ulMaxEntries);
    printf("=================\n");
    for (uint32_t i = 0; i < m_ulCount; ++i) {
      if constexpr (std::is_pointer_v<T>)
        printf("Object=%lx\n", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(m_pElements[i])));
      else
        printf("Object=%lx\n", static_cast<unsigned long>(static_cast<std::make_unsigned_t<T>>(m_pElements[i])));
    }
    printf("=================\n\n");
  }

 private:
  void Start() {
    m_ulCount = 0;
    m_pElements = static_cast<T*>(malloc(sizeof(T) * kStep));
    m_ulMaxEntries = m_pElements != nullptr ? kStep : 0;
  }

  uint32_t m_ulCount = 0;
  T* m_pElements = nullptr;
  uint32_t m_ulMaxEntries = 0;
};
