#pragma once
// A queue of fixed capacity between the receive path and the cyclic code
// of the controller synchronisation. Its cells are allocated once (Init)
// and never grow; a circular queue that is full overwrites its oldest
// element instead of blocking. Changes run under the task lock, the plain
// reads without it.

#include <cstdint>
#include <new>

#include "taskLib.h"

template <class T>
class CL_SyncQueue {
 public:
  CL_SyncQueue(unsigned short uwCapacity, int bCircular) : m_uwCapacity(uwCapacity), m_bCircular(bCircular) {}
  ~CL_SyncQueue() { delete[] m_pCells; }
  CL_SyncQueue(const CL_SyncQueue&) = delete;
  CL_SyncQueue& operator=(const CL_SyncQueue&) = delete;

  // 0, or -1 when the cells cannot be allocated.
  int Init() {
    delete[] m_pCells;
    m_pCells = m_uwCapacity == 0 ? nullptr : new (std::nothrow) T[m_uwCapacity];
    if (m_pCells == nullptr) return -1;
    m_uwWrite = m_uwRead = m_uwUsed = 0;
    return 0;
  }

  // A copy of x at the end; a full circular queue drops its oldest.
  int InsertElement(const T& x) {
    if (m_pCells == nullptr) return -1;
    taskLock();
    if (m_bCircular && FullQueue() && m_uwWrite == m_uwRead) m_uwRead = Next(m_uwRead);
    if (m_uwWrite < m_uwCapacity) m_pCells[m_uwWrite] = x;
    if (m_bCircular) m_uwWrite = Next(m_uwWrite);
    if (m_uwUsed != m_uwCapacity) ++m_uwUsed;
    taskUnlock();
    return 0;
  }

  // The oldest element; -1 when empty.
  int FIFOExtract(T& x) {
    taskLock();
    if (EmptyQueue() || m_pCells == nullptr) {
      taskUnlock();
      return -1;
    }
    x = m_pCells[m_uwRead];
    if (m_bCircular) m_uwRead = Next(m_uwRead);
    --m_uwUsed;
    taskUnlock();
    return 0;
  }

  // The newest element, every older one discarded; -1 when empty.
  int LIFOExtract(T& x) {
    taskLock();
    if (EmptyQueue() || m_pCells == nullptr) {
      taskUnlock();
      return -1;
    }
    unsigned short uwAt;
    if (m_uwWrite == 0) {
      uwAt = static_cast<unsigned short>(m_uwCapacity - 1);
    } else {
      m_uwWrite = static_cast<unsigned short>(m_uwWrite - 1);
      uwAt = m_uwWrite;
    }
    x = m_pCells[uwAt];
    m_uwRead = m_uwWrite;
    m_uwUsed = 0;
    taskUnlock();
    return 0;
  }

  void ClearQueue() {
    taskLock();
    m_uwWrite = m_uwRead = m_uwUsed = 0;
    taskUnlock();
  }
  bool EmptyQueue() const { return m_uwUsed == 0; }
  bool FullQueue() const { return m_uwUsed == m_uwCapacity; }
  unsigned short GetNumUsedCells() const { return m_uwUsed; }
  unsigned short GetNumFreeCells() const {
    taskLock();
    const unsigned short uw = static_cast<unsigned short>(m_uwCapacity - m_uwUsed);
    taskUnlock();
    return uw;
  }
  void DisplayQueue() const {}
  void Insert2Begin(const T&) {}

 private:
  unsigned short Next(unsigned short i) const {
    return i + 1 >= m_uwCapacity ? 0 : static_cast<unsigned short>(i + 1);
  }

  unsigned short m_uwCapacity;
  unsigned short m_uwWrite = 0xFFFF;
  unsigned short m_uwRead = 0xFFFF;
  unsigned short m_uwUsed = 0;
  int m_bCircular;
  T* m_pCells = nullptr;
};
