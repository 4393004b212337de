#pragma once
// The ring buffer of an axis's job queue: 16 slots, of which a capacity
// of 1 to 16 is used. A full buffer keeps its oldest entries and lets a
// new entry overwrite the newest one, so a running sequence is never cut
// short by a job queued too early.
//
// Queuing runs in IEC tasks under the task lock from InsertBegin to
// InsertEnd; the real-time task takes the oldest entry with RemoveBegin /
// RemoveEnd without a lock, which the task lock already keeps out of a
// queuing in progress.

#include <cstdint>
#include <cstdio>

#include "taskLib.h"

template <class T>
class CL_AxisBuf {
 public:
  static constexpr uint32_t kSlots = 16;

  CL_AxisBuf() { SetMaxEntries(1); }

  // Capacity 1..16 is taken, anything else keeps the old one; the buffer
  // is emptied in either case. The capacity in effect.
  uint32_t SetMaxEntries(uint32_t ulMaxEntries) {
    taskLock();
    if (ulMaxEntries >= 1 && ulMaxEntries <= kSlots) m_ulMaxEntries = ulMaxEntries;
    ClearUnlocked();
    const uint32_t ul = m_ulMaxEntries;
    taskUnlock();
    return ul;
  }

  void Clear() {
    taskLock();
    ClearUnlocked();
    taskUnlock();
  }

  // The slot to fill; in a full buffer the newest entry's slot.
  T* InsertBegin() {
    if (m_ulActualEntries == m_ulMaxEntries)
      m_ulNextInsertIndex = (m_ulNextInsertIndex == 0) ? m_ulActualEntries - 1 : m_ulNextInsertIndex - 1;
    return &m_aEntries[m_ulNextInsertIndex];
  }

  // The count after the insertion.
  uint32_t InsertEnd() {
    m_ulNextInsertIndex = Next(m_ulNextInsertIndex);
    if (m_ulActualEntries < m_ulMaxEntries) m_ulActualEntries++;
    return m_ulActualEntries;
  }

  // One job under the task lock: its type and id (a fresh one counted on
  // *plCounter where lJobId is -1), then the rest that fill writes. 1 when
  // the buffer was full before (the newest entry was overwritten), else 0.
  template <class E, class F>
  int32_t Queue(E eType, int32_t lJobId, int32_t* plCounter, F fill) {
    taskLock();
    const bool bFull = GetFull();
    T* p = InsertBegin();
    if (lJobId == -1) lJobId = ++*plCounter;
    p->eType = eType;
    p->lJobId = lJobId;
    fill(*p);
    InsertEnd();
    taskUnlock();
    return bFull ? 1 : 0;
  }

  // The oldest entry, null when empty.
  T* RemoveBegin() { return m_ulActualEntries == 0 ? nullptr : &m_aEntries[m_ulNextRemoveIndex]; }

  void RemoveEnd() {
    m_ulNextRemoveIndex = Next(m_ulNextRemoveIndex);
    if (m_ulActualEntries != 0) m_ulActualEntries--;
  }

  bool GetEmpty() const { return m_ulActualEntries == 0; }
  bool GetFull() const { return m_ulActualEntries == m_ulMaxEntries; }
  uint32_t GetMaxEntries() const { return m_ulMaxEntries; }
  uint32_t GetActualEntries() const { return m_ulActualEntries; }

  void BufShow() const {
    printf("MJobBufShow()\n");
    printf("  m_ulActualEntries  =%u\n", m_ulActualEntries);
    printf("  m_ulMaxEntries     =%u\n", m_ulMaxEntries);
    printf("  m_ulNextInsertIndex=%u\n", m_ulNextInsertIndex);
    printf("  m_ulNextRemoveIndex=%u\n", m_ulNextRemoveIndex);
  }

  uint32_t m_ulActualEntries = 0;
  uint32_t m_ulMaxEntries = 1;
  uint32_t m_ulNextInsertIndex = 0;
  uint32_t m_ulNextRemoveIndex = 0;
  T m_aEntries[kSlots] = {};

 private:
  uint32_t Next(uint32_t ulIndex) const { return (ulIndex + 1 >= m_ulMaxEntries) ? 0 : ulIndex + 1; }
  void ClearUnlocked() {
    m_ulNextInsertIndex = 0;
    m_ulNextRemoveIndex = 0;
    m_ulActualEntries = 0;
  }
};
