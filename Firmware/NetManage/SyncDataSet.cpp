/*
 * Holds received encoder records and the doubly linked queue that carries them. A record keeps its
 * data and its links apart, so filling, clearing or copying one never moves it. The queue
 * operations that change links do so between taskCpuLock and taskCpuUnlock, and the Locked helpers
 * expect their caller to hold that lock. Links of a removed record are set to null, which is how
 * later calls recognise a record that is not queued.
 */
#include "SyncDataSet.h"

#include <cstring>

#include "GlobalDebug.h"
#include "Sync.h"
#include "taskLib.h"

namespace {

// The record lines are asked for: they are written whatever the global
// debug switch says.
template <class... A>
void RecordLine(int lLevel, const char* pcFormat, A... a) {
  // The switch is shared by the whole program, so the old value is kept here and put back after
  // the one line is inserted.
  const bool bOld = CL_GlobalDebug::m_bGlobalDebug;
  CL_GlobalDebug::m_bGlobalDebug = true;
  CL_GlobalDebug::Insert(CL_Sync::kDebugModule, CL_SyncDataSet::kDebugSubmodule, lLevel, __LINE__, pcFormat, a...);
  CL_GlobalDebug::m_bGlobalDebug = bOld;
}

// The formats take 32-bit values, so on a wider platform only the low half of an address is shown.
uint32_t Address(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

}  // namespace

CL_SyncDataSet& CL_SyncDataSet::operator=(const CL_SyncDataSet& r) {
  if (this == &r) return *this;
  m_ulTimeStamp = r.m_ulTimeStamp;
  m_ulPosition = r.m_ulPosition;
  std::memcpy(m_aulUserData, r.m_aulUserData, sizeof m_aulUserData);
  m_bEmpty = r.m_bEmpty;
  return *this;
}

void CL_SyncDataSet::ClearData() {
  m_ulTimeStamp = 0;
  m_ulPosition = 0;
  std::memset(m_aulUserData, 0, sizeof m_aulUserData);
  m_bEmpty = 1;
}

void CL_SyncDataSet::SetData(uint32_t ulTimeStamp, uint32_t ulPosition, const uint32_t* pulUserData) {
  m_ulTimeStamp = ulTimeStamp;
  m_ulPosition = ulPosition;
  // Without user data the field is zeroed, so the bytes of the record's former use cannot pass for
  // new ones.
  if (pulUserData != nullptr)
    std::memcpy(m_aulUserData, pulUserData, sizeof m_aulUserData);
  else
    std::memset(m_aulUserData, 0, sizeof m_aulUserData);
  m_bEmpty = 0;
}

void CL_SyncDataSet::GetEncoderData(uint32_t* pulPosition, uint32_t* pulUserData) const {
  // The empty flag is not looked at: a record after ClearData yields zeros here, so a caller that
  // must tell the difference asks IsEmpty.
  if (pulPosition != nullptr) *pulPosition = m_ulPosition;
  if (pulUserData != nullptr) std::memcpy(pulUserData, m_aulUserData, sizeof m_aulUserData);
}

void CL_SyncDataSet::ShowData() const {
  if (m_bEmpty != 0) {
    RecordLine(8, "DataSet is EMPTY\n");
    return;
  }
  RecordLine(8, "Time: %d, Position: %d, UserData[0..3]: 0x%x, 0x%x, 0x%x, 0x%x\n", static_cast<int>(m_ulTimeStamp),
             static_cast<int>(m_ulPosition), m_aulUserData[0], m_aulUserData[1], m_aulUserData[2], m_aulUserData[3]);
}

void CL_SyncDataSet::ShowPointer() const {
  RecordLine(8, "Element: 0x%08x, Previous: 0x%08x, Next: 0x%08x\n", Address(this), Address(m_pPrevious),
             Address(m_pNext));
}

// ---- the queue --------------------------------------------------------------------

CL_SyncDataSetDList::~CL_SyncDataSetDList() {
  // Removing the head moves m_pHead on, which ends the loop. The record is unlinked before it is
  // deleted.
  while (CL_SyncDataSet* p = m_pHead) {
    remove(p);
    delete p;
  }
}

// Overwrites both links of p, so p must not be null or still queued. In an empty queue it becomes
// head and tail.
CL_SyncDataSet* CL_SyncDataSetDList::AppendLocked(CL_SyncDataSet* p) {
  p->m_pNext = nullptr;
  p->m_pPrevious = m_pTail;
  if (m_pTail != nullptr)
    m_pTail->m_pNext = p;
  else
    m_pHead = p;
  m_pTail = p;
  return p;
}

CL_SyncDataSet* CL_SyncDataSetDList::append(CL_SyncDataSet* p) {
  if (p == nullptr) return nullptr;
  taskCpuLock();
  AppendLocked(p);
  taskCpuUnlock();
  return p;
}

CL_SyncDataSet* CL_SyncDataSetDList::prepend(CL_SyncDataSet* p) {
  if (p == nullptr) return nullptr;
  taskCpuLock();
  p->m_pPrevious = nullptr;
  p->m_pNext = m_pHead;
  if (m_pHead != nullptr)
    m_pHead->m_pPrevious = p;
  else
    m_pTail = p;
  m_pHead = p;
  taskCpuUnlock();
  return p;
}

CL_SyncDataSet* CL_SyncDataSetDList::InsertAfter(CL_SyncDataSet* pAfter, CL_SyncDataSet* p) {
  if (pAfter == nullptr || p == nullptr) return nullptr;
  taskCpuLock();
  // Without a successor, a record that is not the tail is not queued. The queue is not searched,
  // so pAfter must not belong to another one.
  if (m_pHead == nullptr || (pAfter != m_pTail && pAfter->m_pNext == nullptr)) {
    taskCpuUnlock();
    return nullptr;
  }
  if (pAfter == m_pTail) {
    AppendLocked(p);
  } else {
    p->m_pPrevious = pAfter;
    p->m_pNext = pAfter->m_pNext;
    // The old successor is reached through pAfter->m_pNext, so that link is changed last.
    pAfter->m_pNext->m_pPrevious = p;
    pAfter->m_pNext = p;
  }
  taskCpuUnlock();
  return p;
}

CL_SyncDataSet* CL_SyncDataSetDList::RemoveLocked(CL_SyncDataSet* p) {
  if (m_pHead == nullptr) return nullptr;
  const bool bHead = p == m_pHead;
  const bool bTail = p == m_pTail;
  // A record in the middle has both neighbours, or it is not in the queue.
  if (!bHead && !bTail && (p->m_pPrevious == nullptr || p->m_pNext == nullptr)) return nullptr;
  // For a single record both tests hold, and head and tail become null together.
  if (bHead)
    m_pHead = p->m_pNext;
  else
    p->m_pPrevious->m_pNext = p->m_pNext;
  if (bTail)
    m_pTail = p->m_pPrevious;
  else
    p->m_pNext->m_pPrevious = p->m_pPrevious;
  if (m_pHead != nullptr) m_pHead->m_pPrevious = nullptr;
  if (m_pTail != nullptr) m_pTail->m_pNext = nullptr;
  p->m_pPrevious = nullptr;
  p->m_pNext = nullptr;
  return p;
}

CL_SyncDataSet* CL_SyncDataSetDList::remove(CL_SyncDataSet* p) {
  if (p == nullptr) return nullptr;
  taskCpuLock();
  CL_SyncDataSet* pResult = RemoveLocked(p);
  taskCpuUnlock();
  return pResult;
}

CL_SyncDataSet* CL_SyncDataSetDList::MoveToEnd(CL_SyncDataSet* p) {
  if (p == nullptr) return nullptr;
  taskCpuLock();
  // Stays p when the record is already the tail. Otherwise removal and appending share one lock,
  // so the queue is not left without the record in between.
  CL_SyncDataSet* pResult = p;
  if (m_pHead == nullptr)
    pResult = nullptr;
  else if (p != m_pTail)
    pResult = RemoveLocked(p) != nullptr ? AppendLocked(p) : nullptr;
  taskCpuUnlock();
  return pResult;
}

uint16_t CL_SyncDataSetDList::CountNotEmpty() const {
  uint16_t uw = 0;
  // Filled, filled, empty, filled gives 2.
  for (const CL_SyncDataSet* p = m_pHead; p != nullptr && !p->IsEmpty(); p = p->m_pNext) ++uw;
  return uw;
}
