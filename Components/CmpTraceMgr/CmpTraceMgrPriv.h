#pragma once
// Between the trace manager's packets and records and its two other
// parts: the packets' text files (CmpTraceMgrFile.cpp) and the service
// handler (CmpTraceMgrService.cpp).

#include "CmpMemPool.h"
#include "CmpTraceMgr.h"

struct ICmpApp;
struct ICmpBinTagUtil;
struct ICmpSettings;
struct ICmpSrv;
struct ICmpUserMgr;
struct tagAPPLICATION;

// An entry offset that names no entry.
#define NO_OFFSET 0xFFFFFFFFu

// The imported interfaces the other parts call; null before the import
// step.
ICmpApp* TraceMgrApp(void);
ICmpBinTagUtil* TraceMgrBinTagUtil(void);
ICmpSettings* TraceMgrSettings(void);
ICmpSrv* TraceMgrSrv(void);
ICmpUserMgr* TraceMgrUserMgr(void);

// Into the runtime's log under the trace manager's id.
void TraceMgrLog(int iClass, RTS_RESULT iError, int iInfo, const char* pszFormat, ...);

template <class T>
T TraceMgrResult(RTS_RESULT* pResult, RTS_RESULT r, T v) {
  if (pResult != nullptr) *pResult = r;
  return v;
}

inline const char* TraceMgrName(const TraceName* p) { return p->bAllocated ? p->psz : p->sz; }

// How the trace treats a type class: its comparison and its text form.
enum ValueKind { VK_NONE, VK_BOOL, VK_U8, VK_U16, VK_U32, VK_U64, VK_S8, VK_S16, VK_S32, VK_S64, VK_REAL, VK_LREAL };
ValueKind TraceMgrKindOf(RTS_UI32 ulClass);

// The packet's application while it is loaded; null otherwise.
tagAPPLICATION* TraceMgrAppOf(const TracePacket* p);

// The packets and each packet's records, walked in their pools under the
// list's lock.
RTS_HANDLE TraceMgrPacketPool(void);
void TraceMgrListLock(void);
void TraceMgrListUnlock(void);
inline void* TraceMgrDataOf(RTS_BCB* b) { return reinterpret_cast<RTS_UI8*>(b) + sizeof(RTS_BCB); }
inline RTS_BCB* TraceMgrFirstUsed(RTS_HANDLE hPool) {
  return hPool == RTS_INVALID_HANDLE ? nullptr : static_cast<RTS_PCB*>(hPool)->pUsed.get();
}
#define FOR_PACKETS(p)                                                                                          \
  for (RTS_BCB* b_##p = TraceMgrFirstUsed(TraceMgrPacketPool()); b_##p != nullptr; b_##p = b_##p->pNext.get()) \
    if (TracePacket* p = static_cast<TracePacket*>(TraceMgrDataOf(b_##p)); true)
#define FOR_RECORDS(pk, r)                                                                                      \
  for (RTS_BCB* b_##r = TraceMgrFirstUsed((pk)->hRecordList); b_##r != nullptr; b_##r = b_##r->pNext.get())   \
    if (TraceRecord* r = static_cast<TraceRecord*>(TraceMgrDataOf(b_##r)); true)

// Holds the packet list for the life of a call, so that a packet found
// is not deleted under it.
class TracePacketGuard {
 public:
  explicit TracePacketGuard(RTS_HANDLE h);
  ~TracePacketGuard();
  TracePacketGuard(const TracePacketGuard&) = delete;
  TracePacketGuard& operator=(const TracePacketGuard&) = delete;
  TracePacket* operator->() const { return m_p; }
  TracePacket* get() const { return m_p; }
  explicit operator bool() const { return m_p != nullptr; }

 private:
  TracePacket* m_p = nullptr;
};
