#pragma once
// One received encoder record of the data subscriber and the doubly
// linked queue that holds the subscriber's records: the filled ones in
// front, ordered by time stamp, the empty ones behind. The records are
// made once; afterwards they only move within the queue.

#include <cstdint>

class CL_SyncDataSet {
 public:
  static constexpr int kDebugSubmodule = 15;

  CL_SyncDataSet() = default;
  CL_SyncDataSet(const CL_SyncDataSet&) = delete;
  // Copies the data and the empty flag, never the links.
  CL_SyncDataSet& operator=(const CL_SyncDataSet& r);

  void ClearData();
  // pulUserData: 16 bytes, or null for none.
  void SetData(uint32_t ulTimeStamp, uint32_t ulPosition, const uint32_t* pulUserData);
  // 0 for an empty record.
  uint32_t GetTimestamp() const { return m_bEmpty != 0 ? 0 : m_ulTimeStamp; }
  // Each out pointer only when not null; pulUserData takes 16 bytes.
  void GetEncoderData(uint32_t* pulPosition, uint32_t* pulUserData) const;
  bool IsEmpty() const { return m_bEmpty != 0; }
  void ShowData() const;
  void ShowPointer() const;

  CL_SyncDataSet* m_pPrevious = nullptr;
  CL_SyncDataSet* m_pNext = nullptr;
  uint32_t m_ulTimeStamp = 0;
  uint32_t m_ulPosition = 0;
  uint32_t m_aulUserData[4] = {};
  uint8_t m_bEmpty = 1;
};

// Every changing operation runs under the processor's task lock.
class CL_SyncDataSetDList {
 public:
  CL_SyncDataSetDList() = default;
  CL_SyncDataSetDList(const CL_SyncDataSetDList&) = delete;
  CL_SyncDataSetDList& operator=(const CL_SyncDataSetDList&) = delete;
  // Removes and deletes every record.
  ~CL_SyncDataSetDList();

  // Each returns the record, or null where it changed nothing.
  CL_SyncDataSet* append(CL_SyncDataSet* p);
  CL_SyncDataSet* prepend(CL_SyncDataSet* p);
  CL_SyncDataSet* InsertAfter(CL_SyncDataSet* pAfter, CL_SyncDataSet* p);
  CL_SyncDataSet* remove(CL_SyncDataSet* p);
  CL_SyncDataSet* MoveToEnd(CL_SyncDataSet* p);
  static CL_SyncDataSet* next(const CL_SyncDataSet* p) { return p != nullptr ? p->m_pNext : nullptr; }
  static CL_SyncDataSet* previous(const CL_SyncDataSet* p) { return p != nullptr ? p->m_pPrevious : nullptr; }
  // The filled records from the head up to the first empty one; takes no
  // lock.
  uint16_t CountNotEmpty() const;

  CL_SyncDataSet* head() const { return m_pHead; }
  CL_SyncDataSet* tail() const { return m_pTail; }

 private:
  // The same without the lock, for the operations built on them.
  CL_SyncDataSet* AppendLocked(CL_SyncDataSet* p);
  CL_SyncDataSet* RemoveLocked(CL_SyncDataSet* p);

  CL_SyncDataSet* m_pHead = nullptr;
  CL_SyncDataSet* m_pTail = nullptr;
};
