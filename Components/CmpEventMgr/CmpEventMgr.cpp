// The event manager and its IEC binding.
//
// Handles carry the event's block address in their low 32 bits and the
// block's generation in their high 32 bits: a post checks the generation
// in constant time, so a handle of a deleted event never reaches the
// callbacks of another event that got its block later. IEC code, whose
// handle field is 32 bits wide, holds the generation alone: it names one
// event, is looked up among the live ones and never names a later event
// in the same block.
//
// Each list has its own lock: the events pool's, the wildcard pool's and
// every event's callback list's (taken in that order). Callbacks run with
// none of them held, so a callback may call the manager, also waiting on
// another task that calls it. A post pins the event it walks and the
// registration it calls; a registration removed meanwhile and an event
// deleted meanwhile are only marked, and their blocks go back when the
// last walk has left them, so a walk never follows a freed link.
#include "CmpEventMgr.h"

#include <cstring>
#include <new>

#include "CmpLog.h"
#include "CmpMemPool.h"
#include "SysCpuHandling.h"
#include "SysExcept.h"
#include "symLib.h"

CMP_CM_STATICS

#define CMPEVENTMGR_IMPORTS(I) I(CmpLog) I(CmpMemPool) I(SysCpuHandling)
CMP_IMPORT_POINTERS(CMPEVENTMGR_IMPORTS)
static PF_APP_HAS_ADDRESS s_pfAppHasAddress = nullptr;

#define EVD_WILDCARD 0x1
#define EVD_DELETE_PENDING 0x2
#define EVD_LIST_INVALID 0xFFFFFFFFu
#define EVD_LIST_FREED 0xAAAAAAAAu  // the fill of a returned block

// One event or wildcard entry; its address is the handle's low half.
typedef struct tagEventDesc {
  RTS_UI32 EventId;
  RTS_UI32 hCallbackList;  // the list pool's control block; EVD_LIST_INVALID once deleted
  RTS_UI8 CallbackListArea[28];
  RTS_UI32 CmpIdProvider;
  RTS_I32 iMaxCallbacks;
  RTS_I32 iNumCallbacks;
  RTS_UI32 ulGeneration;
  RTS_UI32 ulFlags;
  RTS_I32 iPosts;  // posts walking it, under its pool's lock
} EventDesc;
static_assert(offsetof(EventDesc, CallbackListArea) % 4 == 0, "list pool control block alignment");

// One registration.
typedef struct tagEventCallbackDesc {
  Ptr32<ICmpEventCallback> pICallback;
  Ptr32<void> pfCallback;  // function, or for IEC the function's cell
  Ptr32<void> pUserData;
  RTS_I32 bIec;
  RTS_UI32 ulDead;  // removed while a post calls it; freed afterwards
  RTS_I32 iBusy;    // calls in progress, under the list's lock
} EventCallbackDesc;

static RTS_UI8 s_StaticEventList[MEM_GET_STATIC_LEN(50, sizeof(EventDesc)) + 8];
static RTS_UI8 s_StaticEventAllList[MEM_GET_STATIC_LEN(1, sizeof(EventDesc)) + 8];
static RTS_UI8 s_StaticCallbackList[MEM_GET_STATIC_LEN(10, sizeof(EventCallbackDesc)) + 8];
static RTS_HANDLE s_hEventPool = RTS_INVALID_HANDLE;
static RTS_HANDLE s_hEventAllPool = RTS_INVALID_HANDLE;
static RTS_HANDLE s_hCallbackPool = RTS_INVALID_HANDLE;

static RTS_HANDLE s_hEventCreate = RTS_INVALID_HANDLE;
static RTS_HANDLE s_hEventDelete = RTS_INVALID_HANDLE;
static RTS_HANDLE s_hEventOpen = RTS_INVALID_HANDLE;
static RTS_HANDLE s_hEventClose = RTS_INVALID_HANDLE;
static RTS_HANDLE s_hEventCommCycle = RTS_INVALID_HANDLE;
static RTS_HANDLE s_hEventAppPrepareDownload = RTS_INVALID_HANDLE;
static RTS_HANDLE s_hEventAppPrepareDelete = RTS_INVALID_HANDLE;

static RTS_UI32 s_ulGeneration = 0;  // under the events pool's lock

/* ----- blocks, handles and lists ----- */

static RTS_UI32 NextGeneration(void) {
  do {
    s_ulGeneration++;
  } while (s_ulGeneration == 0 || s_ulGeneration == EVD_LIST_FREED || s_ulGeneration == 0xFFFFFFFFu);
  return s_ulGeneration;
}

static RTS_HANDLE HandleOf(const EventDesc* d) {
  return reinterpret_cast<RTS_HANDLE>((static_cast<uintptr_t>(d->ulGeneration) << 32) |
                                      reinterpret_cast<uintptr_t>(d));
}

static EventDesc* AddrOf(RTS_HANDLE h) {
  return reinterpret_cast<EventDesc*>(reinterpret_cast<uintptr_t>(h) & 0xFFFFFFFFu);
}

static RTS_UI32 GenOf(RTS_HANDLE h) { return static_cast<RTS_UI32>(reinterpret_cast<uintptr_t>(h) >> 32); }

static RTS_PCB* PcbOf(RTS_HANDLE hPool) { return static_cast<RTS_PCB*>(hPool); }
static RTS_HANDLE ListOf(const EventDesc* d) {
  return reinterpret_cast<RTS_HANDLE>(static_cast<uintptr_t>(d->hCallbackList));
}
static void* DataOf(RTS_BCB* b) { return reinterpret_cast<RTS_UI8*>(b) + sizeof(RTS_BCB); }
static RTS_BCB* FirstOf(RTS_HANDLE hPool) {
  return hPool != RTS_INVALID_HANDLE ? PcbOf(hPool)->pUsed.get() : nullptr;
}

static bool PoolsReady(void) { return s_hEventPool != RTS_INVALID_HANDLE && pICmpMemPool != nullptr; }

static void PoolLock(RTS_HANDLE hPool) { pICmpMemPool->IMemPoolLock(hPool); }
static void PoolUnlock(RTS_HANDLE hPool) { pICmpMemPool->IMemPoolUnlock(hPool); }
// The pool that holds the event's block.
static RTS_HANDLE PoolOf(const EventDesc* d) {
  return (d->ulFlags & EVD_WILDCARD) != 0 ? s_hEventAllPool : s_hEventPool;
}
static void ListLock(const EventDesc* d) { pICmpMemPool->IMemPoolLock(ListOf(d)); }
static void ListUnlock(const EventDesc* d) { pICmpMemPool->IMemPoolUnlock(ListOf(d)); }

static RTS_RESULT CreateResources(void) {
  if (pICmpMemPool == nullptr) return ERR_NOTINITIALIZED;
  RTS_RESULT r = ERR_OK;
  if (s_hEventPool == RTS_INVALID_HANDLE)
    s_hEventPool = pICmpMemPool->IMemPoolCreateStatic(sizeof(EventDesc), sizeof(s_StaticEventList),
                                                      s_StaticEventList, &r);
  if (s_hEventAllPool == RTS_INVALID_HANDLE)
    s_hEventAllPool = pICmpMemPool->IMemPoolCreateStatic(sizeof(EventDesc), sizeof(s_StaticEventAllList),
                                                         s_StaticEventAllList, &r);
  if (s_hCallbackPool == RTS_INVALID_HANDLE)
    s_hCallbackPool = pICmpMemPool->IMemPoolCreateStatic(
        sizeof(EventCallbackDesc), sizeof(s_StaticCallbackList), s_StaticCallbackList, &r);
  if (s_hEventPool == RTS_INVALID_HANDLE || s_hEventAllPool == RTS_INVALID_HANDLE ||
      s_hCallbackPool == RTS_INVALID_HANDLE)
    return ERR_NOMEMORY;
  return ERR_OK;
}

// A block of the pool, growing it by one heap block when it is empty.
static void* TakeBlock(RTS_HANDLE hPool) {
  void* p = pICmpMemPool->IMemPoolGetBlock(hPool, nullptr);
  if (p == nullptr && pICmpMemPool->IMemPoolExtendDynamic(hPool, "CmpEventMgr", 1) == ERR_OK)
    p = pICmpMemPool->IMemPoolGetBlock(hPool, nullptr);
  return p;
}

static bool Live(const EventDesc* d) { return (d->ulFlags & EVD_DELETE_PENDING) == 0; }

// Under the pool's lock.
static EventDesc* FindExact(RTS_HANDLE hPool, RTS_UI32 ulEventId, CMPID CmpId) {
  for (RTS_BCB* b = FirstOf(hPool); b != nullptr; b = b->pNext.get()) {
    EventDesc* d = static_cast<EventDesc*>(DataOf(b));
    if (Live(d) && d->EventId == ulEventId && d->CmpIdProvider == CmpId) return d;
  }
  return nullptr;
}

static bool InPool(RTS_HANDLE hPool, const EventDesc* p) {
  for (RTS_BCB* b = FirstOf(hPool); b != nullptr; b = b->pNext.get())
    if (DataOf(b) == p) return true;
  return false;
}

// The live event of that handle with its pool's lock taken (the caller
// leaves it with UnlockEvent), or null with no lock held.
static EventDesc* LockEvent(RTS_HANDLE h) {
  if (h == RTS_INVALID_HANDLE || h == nullptr || !PoolsReady()) return nullptr;
  EventDesc* d = AddrOf(h);
  RTS_HANDLE pools[2] = {s_hEventPool, s_hEventAllPool};
  for (RTS_HANDLE hPool : pools) {
    PoolLock(hPool);
    if (InPool(hPool, d) && d->ulGeneration == GenOf(h) && Live(d)) return d;
    PoolUnlock(hPool);
  }
  return nullptr;
}

static void UnlockEvent(const EventDesc* d) { PoolUnlock(PoolOf(d)); }

// Constant time, for posting: the generation word decides.
static EventDesc* PostCheck(RTS_HANDLE h) {
  if (h == RTS_INVALID_HANDLE || h == nullptr || !PoolsReady()) return nullptr;
  EventDesc* d = AddrOf(h);
  if (d == nullptr || (reinterpret_cast<uintptr_t>(d) & 3) != 0) return nullptr;
  if (d->hCallbackList == EVD_LIST_FREED || d->hCallbackList == EVD_LIST_INVALID) return nullptr;
  if (d->ulGeneration != GenOf(h) || !Live(d)) return nullptr;
  return d;
}

// Under the pool's lock.
static EventDesc* NewDesc(RTS_HANDLE hPool, RTS_UI32 ulEventId, CMPID CmpId, RTS_I32 iMax, RTS_UI32 ulFlags) {
  EventDesc* d = static_cast<EventDesc*>(TakeBlock(hPool));
  if (d == nullptr) return nullptr;
  memset(d, 0, sizeof(*d));
  d->EventId = ulEventId;
  d->CmpIdProvider = CmpId;
  d->iMaxCallbacks = iMax;
  d->ulFlags = ulFlags;
  RTS_HANDLE hList = pICmpMemPool->IMemPoolCreateStatic(0, sizeof(d->CallbackListArea), d->CallbackListArea, nullptr);
  RTS_UI32 ul = 0;
  if (hList == RTS_INVALID_HANDLE || !Addr32From(hList, &ul)) {
    if (hList != RTS_INVALID_HANDLE) pICmpMemPool->IMemPoolDelete(hList, "CmpEventMgr");
    pICmpMemPool->IMemPoolPutBlock(d);
    return nullptr;
  }
  d->hCallbackList = ul;
  // Generations are counted under the events pool's lock, whichever
  // pool the block is from.
  if (hPool != s_hEventPool) PoolLock(s_hEventPool);
  d->ulGeneration = NextGeneration();
  if (hPool != s_hEventPool) PoolUnlock(s_hEventPool);
  pICmpMemPool->IMemPoolAddUsedBlock(d);
  return d;
}

static void PostOwn(RTS_HANDLE hEvent, RTS_UI32 ulEventId, CMPID CmpId) {
  if (hEvent == RTS_INVALID_HANDLE) return;
  EVTPARAM_CmpEventMgr rec = {ulEventId, CmpId};
  EventPost2(hEvent, 1, 1, &rec);
}

/* ----- registrations ----- */

// Under the list's lock.
static void FreeRegistration(EventDesc* d, EventCallbackDesc* cb) {
  pICmpMemPool->IMemPoolRemoveUsedBlockFromPool(cb, ListOf(d));
  ICmpEventCallback* pAdapter = cb->bIec ? cb->pICallback.get() : nullptr;
  pICmpMemPool->IMemPoolPutBlock(cb);
  // Releasing an IEC registration frees its adapter.
  if (pAdapter != nullptr) pAdapter->Release(pAdapter);
}

// Under the list's lock: a registration that a post is calling is only
// marked and goes when that call is over.
static void RemoveRegistration(EventDesc* d, EventCallbackDesc* cb) {
  d->iNumCallbacks--;
  cb->ulDead = 1;
  if (cb->iBusy == 0) FreeRegistration(d, cb);
}

// Under the pool's lock, with no post on the event any more.
static void FreeDesc(EventDesc* d) {
  ListLock(d);
  RTS_BCB* b = PcbOf(ListOf(d))->pUsed.get();
  while (b != nullptr) {
    RTS_BCB* next = b->pNext.get();
    FreeRegistration(d, static_cast<EventCallbackDesc*>(DataOf(b)));
    b = next;
  }
  ListUnlock(d);
  pICmpMemPool->IMemPoolRemoveUsedBlock(d);
  pICmpMemPool->IMemPoolDelete(ListOf(d), "CmpEventMgr");
  d->hCallbackList = EVD_LIST_INVALID;
  pICmpMemPool->IMemPoolPutBlock(d);
}

// Under the pool's lock: drops every registration and the event (only
// marked while a post walks it).
static void DeleteDesc(EventDesc* d) {
  ListLock(d);
  RTS_BCB* b = PcbOf(ListOf(d))->pUsed.get();
  while (b != nullptr) {
    RTS_BCB* next = b->pNext.get();
    EventCallbackDesc* cb = static_cast<EventCallbackDesc*>(DataOf(b));
    if (!cb->ulDead) RemoveRegistration(d, cb);
    b = next;
  }
  ListUnlock(d);
  d->ulFlags |= EVD_DELETE_PENDING;
  if (d->iPosts == 0) FreeDesc(d);
}

// Under the pool's lock: a post has left the event.
static void Unpin(EventDesc* d) {
  if (--d->iPosts == 0 && !Live(d)) FreeDesc(d);
}

// The live registration of that interface or function on the event;
// under the list's lock.
static EventCallbackDesc* FindRegistration(EventDesc* d, ICmpEventCallback* pItf, void* pf) {
  for (RTS_BCB* b = PcbOf(ListOf(d))->pUsed.get(); b != nullptr; b = b->pNext.get()) {
    EventCallbackDesc* cb = static_cast<EventCallbackDesc*>(DataOf(b));
    if (cb->ulDead) continue;
    if ((pItf != nullptr && cb->pICallback.get() == pItf) || (pf != nullptr && cb->pfCallback.get() == pf)) return cb;
  }
  return nullptr;
}

static RTS_RESULT Register(RTS_HANDLE hEvent, ICmpEventCallback* pItf, void* pf, int bIec, void* pUserData) {
  if (hEvent == RTS_INVALID_HANDLE || hEvent == nullptr || (pItf == nullptr && pf == nullptr))
    return ERR_PARAMETER;
  EventCallbackDesc rec = {};
  // Every field reaches IEC code 32 bits wide: refuse what would be cut.
  if (!rec.pICallback.set(pItf) || !rec.pfCallback.set(pf) || !rec.pUserData.set(pUserData))
    return ERR_PARAMETER;
  rec.bIec = bIec;
  EventDesc* d = LockEvent(hEvent);
  if (d == nullptr) return ERR_PARAMETER;
  ListLock(d);
  RTS_RESULT r = ERR_OK;
  if (FindRegistration(d, pItf, pf) != nullptr) {
    r = ERR_DUPLICATE;
  } else if (d->iNumCallbacks == d->iMaxCallbacks) {
    r = ERR_OVERFLOW;
  } else {
    EventCallbackDesc* cb = static_cast<EventCallbackDesc*>(TakeBlock(s_hCallbackPool));
    if (cb == nullptr) {
      r = ERR_NOMEMORY;
    } else {
      *cb = rec;
      pICmpMemPool->IMemPoolAddUsedBlockToPool(cb, ListOf(d));
      d->iNumCallbacks++;
    }
  }
  ListUnlock(d);
  UnlockEvent(d);
  return r;
}

static RTS_RESULT Unregister(RTS_HANDLE hEvent, ICmpEventCallback* pItf, void* pf) {
  if (hEvent == RTS_INVALID_HANDLE || hEvent == nullptr || (pItf == nullptr && pf == nullptr))
    return ERR_PARAMETER;
  EventDesc* d = LockEvent(hEvent);
  if (d == nullptr) return ERR_PARAMETER;
  ListLock(d);
  EventCallbackDesc* cb = FindRegistration(d, pItf, pf);
  if (cb != nullptr) RemoveRegistration(d, cb);
  ListUnlock(d);
  UnlockEvent(d);
  return cb != nullptr ? ERR_OK : ERR_NO_OBJECT;
}

/* ----- IEC calls ----- */

class CCmpEventCallbackIec final : public ICmpEventCallback {
 public:
  CCmpEventCallbackIec() : m_pInstance(nullptr), m_ppInstance(nullptr), m_pMethodCell(nullptr) {}
  CMP_IBASE_COUNTING(ICmpEventCallback, ITFID_ICmpEventCallback)
  void IEventCallback(EventParam* pEventParam) override;

  void* m_pInstance;
  void** m_ppInstance;
  RTS_UI32* m_pMethodCell;
};

static RTS_RESULT CallThroughCpuHandling(RTS_VOID_FCTPTR pf, void* pParam, int iSize) {
  return pISysCpuHandling->ISysCpuCallIecFuncWithParams(pf, pParam, iSize);
}

// The application's code runs guarded: a fault ends this call (the
// application goes to exception) and the posting task goes on. True
// after a fault.
static bool CallIec(RTS_VOID_FCTPTR pf, RTS_UI32* pBlock, int iSize) {
  return SysExceptCallIecFor("by the event manager", pf, pBlock, iSize, CallThroughCpuHandling) == ERR_EXCEPTION;
}

// Calls the function block's event method with {instance, EventParam,
// result}.
static bool CallIecBlock(CCmpEventCallbackIec* pAdapter, EventParam* p) {
  if (pISysCpuHandling == nullptr || pAdapter->m_ppInstance == nullptr) return false;
  RTS_VOID_FCTPTR pf = SysCpuIecCellEntry(pAdapter->m_pMethodCell);
  RTS_UI32 block[3] = {0, 0, 0};
  if (pf == nullptr || !Addr32From(*pAdapter->m_ppInstance, &block[0]) || !Addr32From(p, &block[1])) return false;
  return CallIec(pf, block, sizeof(block));
}

void CCmpEventCallbackIec::IEventCallback(EventParam* pEventParam) { CallIecBlock(this, pEventParam); }

// Calls an IEC function with {EventParam, result}.
static bool CallIecFunction(RTS_UI32* pCell, EventParam* p) {
  if (pISysCpuHandling == nullptr) return false;
  RTS_VOID_FCTPTR pf = SysCpuIecCellEntry(pCell);
  RTS_UI32 block[2] = {0, 0};
  if (pf == nullptr || !Addr32From(p, &block[0])) return false;
  return CallIec(pf, block, sizeof(block));
}

/* ----- posting ----- */

// True when an application's callback faulted.
static bool CallOne(const EventCallbackDesc* cb, EventParam* p) {
  if (!cb->bIec) {
    if (cb->pfCallback) {
      reinterpret_cast<PF_EVENTCALLBACK>(cb->pfCallback.get())(p);
    } else if (cb->pICallback) {
      ICmpEventCallback* pItf = cb->pICallback.get();
      pItf->IEventCallback(p);
    }
    return false;
  }
  if (cb->pfCallback) return CallIecFunction(static_cast<RTS_UI32*>(cb->pfCallback.get()), p);
  if (cb->pICallback) return CallIecBlock(static_cast<CCmpEventCallbackIec*>(cb->pICallback.get()), p);
  return false;
}

// A record only reaches registrations whose event or wildcard matches it.
static bool Matches(const EventDesc* d, const EventParam* p) {
  if (p == nullptr) return true;
  RTS_UI16 usEvent = EVENT_NUMBER(d->EventId), usClass = EVENT_CLASS(d->EventId);
  if (usEvent != EVENT_ANY && usEvent != EVENT_NUMBER(p->ulEvent)) return false;
  return usClass == EVENT_ANY || usClass == EVENT_CLASS(p->ulEvent);
}

// Newest first, each call with no lock held; a registration added
// meanwhile is ahead of the walk and not called, one removed meanwhile is
// skipped. The event is pinned by the caller. An application's callback
// that faulted is removed: its application is in exception, and the next
// post would only fault again.
static void CallList(EventDesc* d, EventParam* p) {
  if (!Matches(d, p)) return;
  ListLock(d);
  RTS_BCB* b = PcbOf(ListOf(d))->pUsed.get();
  while (b != nullptr) {
    EventCallbackDesc* cb = static_cast<EventCallbackDesc*>(DataOf(b));
    if (cb->ulDead || !Live(d)) {
      b = b->pNext.get();
      continue;
    }
    cb->iBusy++;
    if (p != nullptr) p->pUserData = cb->pUserData;
    ListUnlock(d);
    bool bFaulted = CallOne(cb, p);
    ListLock(d);
    if (bFaulted && !cb->ulDead) RemoveRegistration(d, cb);
    b = b->pNext.get();
    if (--cb->iBusy == 0 && cb->ulDead) FreeRegistration(d, cb);
  }
  ListUnlock(d);
}

// Every wildcard entry's registrations, each entry pinned while its
// list is walked.
static void CallWildcards(EventParam* p) {
  PoolLock(s_hEventAllPool);
  RTS_BCB* b = FirstOf(s_hEventAllPool);
  while (b != nullptr) {
    EventDesc* w = static_cast<EventDesc*>(DataOf(b));
    if (!Live(w) || w->iNumCallbacks <= 0) {
      b = b->pNext.get();
      continue;
    }
    w->iPosts++;
    PoolUnlock(s_hEventAllPool);
    CallList(w, p);
    PoolLock(s_hEventAllPool);
    b = b->pNext.get();
    Unpin(w);
  }
  PoolUnlock(s_hEventAllPool);
}

RTS_RESULT EventPost(RTS_HANDLE hEvent, EventParam* pEventParam) {
  EventDesc* d = PostCheck(hEvent);
  if (d == nullptr) return ERR_PARAMETER;
  bool bWild = FirstOf(s_hEventAllPool) != nullptr;
  if (d->iNumCallbacks <= 0 && !bWild) return ERR_OK;
  RTS_HANDLE hPool = PoolOf(d);
  PoolLock(hPool);
  if (PostCheck(hEvent) != d) {
    PoolUnlock(hPool);
    return ERR_PARAMETER;
  }
  d->iPosts++;
  PoolUnlock(hPool);
  if (d->iNumCallbacks > 0) CallList(d, pEventParam);
  if (bWild) CallWildcards(pEventParam);
  PoolLock(hPool);
  Unpin(d);
  PoolUnlock(hPool);
  return ERR_OK;
}

RTS_RESULT EventPost2(RTS_HANDLE hEvent, RTS_UI16 usParamKind, RTS_UI16 usParamVersion, void* pParamData) {
  EventDesc* d = PostCheck(hEvent);
  if (d == nullptr) return ERR_PARAMETER;
  EventParam param;
  param.ulEvent = d->EventId;
  param.ulProvider = d->CmpIdProvider;
  param.usParamKind = usParamKind;
  param.usParamVersion = usParamVersion;
  if (!param.pParamData.set(pParamData)) return ERR_PARAMETER;
  return EventPost(hEvent, &param);
}

RTS_RESULT EventPostByEvent(RTS_UI32 ulEventId, CMPID CmpIdProvider, EventParam* pEventParam) {
  if (!PoolsReady()) return ERR_NO_OBJECT;
  PoolLock(s_hEventPool);
  EventDesc* d = FindExact(s_hEventPool, ulEventId, CmpIdProvider);
  RTS_HANDLE h = d != nullptr ? HandleOf(d) : RTS_INVALID_HANDLE;
  PoolUnlock(s_hEventPool);
  return d != nullptr ? EventPost(h, pEventParam) : ERR_NO_OBJECT;
}

/* ----- the API ----- */

static RTS_HANDLE Fail(RTS_RESULT* pResult, RTS_RESULT r) {
  if (pResult != nullptr) *pResult = r;
  return RTS_INVALID_HANDLE;
}

RTS_HANDLE EventCreate2(RTS_UI32 ulEventId, CMPID CmpIdProvider, RTS_I32 iMaxCallbacks, RTS_RESULT* pResult) {
  if (CreateResources() != ERR_OK) return Fail(pResult, ERR_NOMEMORY);
  PoolLock(s_hEventPool);
  if (FindExact(s_hEventPool, ulEventId, CmpIdProvider) != nullptr) {
    PoolUnlock(s_hEventPool);
    return Fail(pResult, ERR_DUPLICATE);
  }
  EventDesc* d = NewDesc(s_hEventPool, ulEventId, CmpIdProvider, iMaxCallbacks, 0);
  RTS_HANDLE h = d != nullptr ? HandleOf(d) : RTS_INVALID_HANDLE;
  PoolUnlock(s_hEventPool);
  if (d == nullptr) return Fail(pResult, ERR_NOMEMORY);
  PostOwn(s_hEventCreate, ulEventId, CmpIdProvider);
  if (pResult != nullptr) *pResult = ERR_OK;
  return h;
}

RTS_HANDLE EventCreate(RTS_UI32 ulEventId, CMPID CmpIdProvider, RTS_RESULT* pResult) {
  return EventCreate2(ulEventId, CmpIdProvider, -1, pResult);
}

RTS_RESULT EventDelete(RTS_HANDLE hEvent) {
  if (hEvent == RTS_INVALID_HANDLE) return ERR_PARAMETER;
  EventDesc* d = LockEvent(hEvent);
  if (d == nullptr) {
    if (pICmpLog != nullptr)
      pICmpLog->ILogAdd(nullptr, CMPID_CmpEventMgr, LOG_ERROR, ERR_FAILED, 1,
                        "EventDelete() is called with an invalid event handle or invalid event pool");
    return ERR_PARAMETER;
  }
  RTS_UI32 ulId = d->EventId;
  CMPID CmpId = d->CmpIdProvider;
  UnlockEvent(d);
  PostOwn(s_hEventDelete, ulId, CmpId);
  // A callback of the notification may have deleted it already.
  d = LockEvent(hEvent);
  if (d == nullptr) return ERR_PARAMETER;
  RTS_HANDLE hPool = PoolOf(d);
  DeleteDesc(d);
  PoolUnlock(hPool);
  return ERR_OK;
}

RTS_RESULT EventDeleteAll(void) {
  if (!PoolsReady()) return ERR_OK;
  RTS_HANDLE pools[2] = {s_hEventPool, s_hEventAllPool};
  for (RTS_HANDLE hPool : pools) {
    for (;;) {
      RTS_HANDLE h = RTS_INVALID_HANDLE;
      PoolLock(hPool);
      for (RTS_BCB* b = FirstOf(hPool); b != nullptr && h == RTS_INVALID_HANDLE; b = b->pNext.get()) {
        EventDesc* x = static_cast<EventDesc*>(DataOf(b));
        if (Live(x)) h = HandleOf(x);
      }
      PoolUnlock(hPool);
      if (h == RTS_INVALID_HANDLE) break;
      EventDelete(h);
    }
  }
  return ERR_OK;
}

RTS_HANDLE EventOpen(RTS_UI32 ulEventId, CMPID CmpIdProvider, RTS_RESULT* pResult) {
  if (CreateResources() != ERR_OK) return Fail(pResult, ERR_NOMEMORY);
  PostOwn(s_hEventOpen, ulEventId, CmpIdProvider);
  PoolLock(s_hEventPool);
  EventDesc* d = FindExact(s_hEventPool, ulEventId, CmpIdProvider);
  RTS_HANDLE h = d != nullptr ? HandleOf(d) : RTS_INVALID_HANDLE;
  PoolUnlock(s_hEventPool);
  RTS_RESULT r = ERR_OK;
  if (d == nullptr) {
    bool bWildcard = CmpIdProvider == 0xFFFFFFFFu || EVENT_CLASS(ulEventId) == EVENT_ANY ||
                     EVENT_NUMBER(ulEventId) == EVENT_ANY;
    // The search and the new entry are one step under the wildcard lock.
    PoolLock(s_hEventAllPool);
    d = FindExact(s_hEventAllPool, ulEventId, CmpIdProvider);
    if (d == nullptr && bWildcard) {
      d = NewDesc(s_hEventAllPool, ulEventId, CmpIdProvider, -1, EVD_WILDCARD);
      if (d == nullptr) r = ERR_NOMEMORY;
    } else if (d == nullptr) {
      r = ERR_NO_OBJECT;
    }
    h = d != nullptr ? HandleOf(d) : RTS_INVALID_HANDLE;
    PoolUnlock(s_hEventAllPool);
  }
  if (pResult != nullptr) *pResult = r;
  return h;
}

RTS_RESULT EventClose(RTS_HANDLE hEvent) {
  EventDesc* d = LockEvent(hEvent);
  if (d == nullptr) return ERR_PARAMETER;
  RTS_UI32 ulId = d->EventId;
  CMPID CmpId = d->CmpIdProvider;
  UnlockEvent(d);
  PostOwn(s_hEventClose, ulId, CmpId);
  return ERR_OK;
}

RTS_UI16 EventGetEvent(RTS_UI32 ulEventId) { return EVENT_NUMBER(ulEventId); }

RTS_UI16 EventGetClass(RTS_UI32 ulEventId) { return EVENT_CLASS(ulEventId); }

RTS_RESULT EventRegisterCallback3(RTS_HANDLE hEvent, ICmpEventCallback* pICallback, int bIec, void* pUserData) {
  if (pICallback == nullptr) return ERR_PARAMETER;
  return Register(hEvent, pICallback, nullptr, bIec, pUserData);
}

RTS_RESULT EventRegisterCallback2(RTS_HANDLE hEvent, ICmpEventCallback* pICallback, void* pUserData) {
  return EventRegisterCallback3(hEvent, pICallback, 0, pUserData);
}

RTS_RESULT EventRegisterCallback(RTS_HANDLE hEvent, ICmpEventCallback* pICallback) {
  return EventRegisterCallback3(hEvent, pICallback, 0, nullptr);
}

RTS_RESULT EventUnregisterCallback(RTS_HANDLE hEvent, ICmpEventCallback* pICallback) {
  if (pICallback == nullptr) return ERR_PARAMETER;
  return Unregister(hEvent, pICallback, nullptr);
}

RTS_RESULT EventRegisterCallbackFunction2(RTS_HANDLE hEvent, PF_EVENTCALLBACK pfCallbackFunction, int bIec,
                                          void* pUserData) {
  if (pfCallbackFunction == nullptr) return ERR_PARAMETER;
  return Register(hEvent, nullptr, reinterpret_cast<void*>(pfCallbackFunction), bIec, pUserData);
}

RTS_RESULT EventRegisterCallbackFunction(RTS_HANDLE hEvent, PF_EVENTCALLBACK pfCallbackFunction, int bIec) {
  return EventRegisterCallbackFunction2(hEvent, pfCallbackFunction, bIec, nullptr);
}

RTS_RESULT EventUnregisterCallbackFunction(RTS_HANDLE hEvent, PF_EVENTCALLBACK pfCallbackFunction) {
  if (pfCallbackFunction == nullptr) return ERR_PARAMETER;
  return Unregister(hEvent, nullptr, reinterpret_cast<void*>(pfCallbackFunction));
}

RTS_I32 EventRegisteredCallbacks(RTS_HANDLE hEvent, RTS_RESULT* pResult) {
  EventDesc* d = LockEvent(hEvent);
  RTS_I32 n = 0;
  if (d != nullptr) {
    ListLock(d);
    for (RTS_BCB* b = PcbOf(ListOf(d))->pUsed.get(); b != nullptr; b = b->pNext.get())
      if (!static_cast<EventCallbackDesc*>(DataOf(b))->ulDead) n++;
    ListUnlock(d);
    UnlockEvent(d);
  }
  if (pResult != nullptr) *pResult = d != nullptr ? ERR_OK : ERR_PARAMETER;
  return n;
}

/* ----- IEC binding ----- */

static void FindAppHasAddress(void) {
  char* pValue = nullptr;
  if (s_pfAppHasAddress == nullptr && symFindByName(sysSymTbl, "AppHasAddress", &pValue, nullptr) == OK)
    s_pfAppHasAddress = reinterpret_cast<PF_APP_HAS_ADDRESS>(pValue);
}

// The code address an IEC registration stands for.
static void* IecCodeOf(const EventCallbackDesc* cb) {
  if (cb->pfCallback) return cb->pfCallback.get();
  if (cb->pICallback) return static_cast<CCmpEventCallbackIec*>(cb->pICallback.get())->m_pMethodCell;
  return nullptr;
}

RTS_RESULT EventUnregisterAllIEC(tagAPPLICATION* pApp) {
  FindAppHasAddress();
  if (s_pfAppHasAddress == nullptr || !PoolsReady()) return ERR_OK;
  RTS_HANDLE pools[2] = {s_hEventPool, s_hEventAllPool};
  for (RTS_HANDLE hPool : pools) {
    PoolLock(hPool);
    for (RTS_BCB* be = FirstOf(hPool); be != nullptr; be = be->pNext.get()) {
      EventDesc* d = static_cast<EventDesc*>(DataOf(be));
      if (!Live(d)) continue;
      ListLock(d);
      bool bRestart = true;
      while (bRestart) {
        bRestart = false;
        for (RTS_BCB* b = PcbOf(ListOf(d))->pUsed.get(); b != nullptr; b = b->pNext.get()) {
          EventCallbackDesc* cb = static_cast<EventCallbackDesc*>(DataOf(b));
          if (cb->ulDead || !cb->bIec) continue;
          if (s_pfAppHasAddress(pApp, IecCodeOf(cb)) == ERR_OK) {
            RemoveRegistration(d, cb);
            bRestart = true;
            break;
          }
        }
      }
      ListUnlock(d);
    }
    PoolUnlock(hPool);
  }
  return ERR_OK;
}

void CBAppEvent(EventParam* pEventParam) {
  if (pEventParam == nullptr || pEventParam->usParamVersion == 0) return;
  if (pEventParam->ulEvent != EVT_PrepareDownload && pEventParam->ulEvent != EVT_PrepareDelete) return;
  const Ptr32<tagAPPLICATION>* pRec = static_cast<const Ptr32<tagAPPLICATION>*>(pEventParam->pParamData.get());
  if (pRec == nullptr) return;
  EventUnregisterAllIEC(pRec->get());
}

static IBase* CreateAdapter(RTS_RESULT* pResult) {
  CCmpEventCallbackIec* p = new (std::nothrow) CCmpEventCallbackIec();
  if (p == nullptr) {
    if (pResult != nullptr) *pResult = ERR_NOMEMORY;
    return nullptr;
  }
  IBase* pBase = static_cast<ICmpEventCallback*>(p);
  return static_cast<IBase*>(static_cast<ICmpEventCallback*>(pBase->QueryInterface(pBase, ITFID_IBase, pResult)));
}

// IEC code holds an event by its generation, the one 32-bit value that
// names this event and no later one in the same block (the shared handle
// conversion would hand out the block's address). A value that names no
// live event gives the invalid handle.
static RTS_HANDLE EventFromIec(RTS_UI32 ul) {
  if (ul == 0xFFFFFFFFu || ul == 0 || !PoolsReady()) return RTS_INVALID_HANDLE;
  RTS_HANDLE h = RTS_INVALID_HANDLE;
  RTS_HANDLE pools[2] = {s_hEventPool, s_hEventAllPool};
  for (RTS_HANDLE hPool : pools) {
    PoolLock(hPool);
    for (RTS_BCB* b = FirstOf(hPool); b != nullptr && h == RTS_INVALID_HANDLE; b = b->pNext.get()) {
      const EventDesc* d = static_cast<const EventDesc*>(DataOf(b));
      if (Live(d) && d->ulGeneration == ul) h = HandleOf(d);
    }
    PoolUnlock(hPool);
  }
  return h;
}

static RTS_UI32 EventToIec(RTS_HANDLE h) {
  if (h == RTS_INVALID_HANDLE) return 0xFFFFFFFFu;
  return GenOf(h);
}

static void SetResult(Ptr32<RTS_RESULT>& p, RTS_RESULT r) {
  if (p.get() != nullptr) *p.get() = r;
}

static void eventcreate(eventcreate_struct* p) {
  p->EventCreate = EventToIec(EventCreate(p->ulEventId, p->CmpIdProvider, p->pResult.get()));
}

static void eventcreate2(eventcreate2_struct* p) {
  p->EventCreate2 = EventToIec(EventCreate2(p->ulEventId, p->CmpIdProvider, p->iMaxCallbacks, p->pResult.get()));
}

static void eventdelete(eventdelete_struct* p) { p->Result = EventDelete(EventFromIec(p->hEvent)); }

static void eventopen(eventopen_struct* p) {
  p->EventCreate = EventToIec(EventOpen(p->ulEventId, p->CmpIdProvider, p->pResult.get()));
}

static void eventclose(eventclose_struct* p) { p->Result = EventClose(EventFromIec(p->hEvent)); }

static void eventgetevent(eventgetevent_struct* p) { p->Result = EventGetEvent(p->ulEventId); }

static void eventgetclass(eventgetclass_struct* p) { p->Result = EventGetClass(p->ulEventId); }

// Wraps the function block into a new adapter and registers it.
static ICmpEventCallback* RegisterIecBlock(RTS_UI32 hEvent, Ptr32<RTS_UI32>* pItfRef, void* pUserData,
                                           RTS_RESULT* pResult) {
  if (pISysCpuHandling == nullptr) {
    *pResult = ERR_NOT_SUPPORTED;
    return nullptr;
  }
  if (pItfRef == nullptr || pItfRef->get() == nullptr) {
    *pResult = ERR_PARAMETER;
    return nullptr;
  }
  IBase* pBase = CreateAdapter(pResult);
  if (pBase == nullptr) return nullptr;
  CCmpEventCallbackIec* pAdapter = static_cast<CCmpEventCallbackIec*>(static_cast<ICmpEventCallback*>(pBase));
  const RTS_UI32* pTable = pItfRef->get();
  pAdapter->m_pInstance = reinterpret_cast<RTS_UI8*>(pItfRef) - pTable[0];
  pAdapter->m_ppInstance = &pAdapter->m_pInstance;
  pAdapter->m_pMethodCell = reinterpret_cast<RTS_UI32*>(static_cast<uintptr_t>(pTable[1]));
  ICmpEventCallback* pItf =
      static_cast<ICmpEventCallback*>(pBase->QueryInterface(pBase, ITFID_ICmpEventCallback, nullptr));
  pBase->Release(pBase);
  *pResult = EventRegisterCallback3(EventFromIec(hEvent), pItf, 1, pUserData);
  if (*pResult != ERR_OK) {
    // Nobody will unregister it: do not keep it.
    pItf->Release(pItf);
    return nullptr;
  }
  return pItf;
}

static void eventregistercallback2(eventregistercallback2_struct* p) {
  RTS_RESULT r = ERR_OK;
  ICmpEventCallback* pItf = RegisterIecBlock(p->hEvent, p->pItfRef.get(), p->pUserData.get(), &r);
  SetResult(p->pResult, r);
  p->pICallback.set(pItf);
}

static void eventregistercallback(eventregistercallback_struct* p) {
  RTS_RESULT r = ERR_OK;
  ICmpEventCallback* pItf = RegisterIecBlock(p->hEvent, p->pItfRef.get(), nullptr, &r);
  SetResult(p->pResult, r);
  p->pICallback.set(pItf);
}

static void eventunregistercallback(eventunregistercallback_struct* p) {
  p->Result = EventUnregisterCallback(EventFromIec(p->hEvent), p->pICallback.get());
}

static void eventregistercallbackfunction(eventregistercallbackfunction_struct* p) {
  if (pISysCpuHandling == nullptr) {
    p->Result = ERR_NOT_SUPPORTED;
    return;
  }
  p->Result = EventRegisterCallbackFunction(EventFromIec(p->hEvent),
                                            reinterpret_cast<PF_EVENTCALLBACK>(p->pfCell.get()), 1);
}

static void eventregistercallbackfunction2(eventregistercallbackfunction2_struct* p) {
  if (pISysCpuHandling == nullptr) {
    p->Result = ERR_NOT_SUPPORTED;
    return;
  }
  p->Result = EventRegisterCallbackFunction2(
      EventFromIec(p->hEvent), reinterpret_cast<PF_EVENTCALLBACK>(p->pfCell.get()), 1, p->pUserData.get());
}

static void eventunregistercallbackfunction(eventunregistercallbackfunction_struct* p) {
  p->Result = EventUnregisterCallbackFunction(EventFromIec(p->hEvent),
                                              reinterpret_cast<PF_EVENTCALLBACK>(p->pfCell.get()));
}

static void eventregisteredcallbacks(eventregisteredcallbacks_struct* p) {
  p->EventRegisteredCallbacks = EventRegisteredCallbacks(EventFromIec(p->hEvent), &p->Result);
}

static void eventpost(eventpost_struct* p) { p->Result = EventPost(EventFromIec(p->hEvent), p->pEventParam.get()); }

static void eventpostbyevent(eventpostbyevent_struct* p) {
  p->Result = EventPostByEvent(p->ulEventId, p->CmpIdProvider, p->pEventParam.get());
}

/* ----- component ----- */

static void CreateOwnEvents(void) {
  if (s_hEventCreate == RTS_INVALID_HANDLE) s_hEventCreate = EventCreate(EVT_EventCreate, CMPID_CmpEventMgr, nullptr);
  if (s_hEventDelete == RTS_INVALID_HANDLE) s_hEventDelete = EventCreate(EVT_EventDelete, CMPID_CmpEventMgr, nullptr);
  if (s_hEventOpen == RTS_INVALID_HANDLE) s_hEventOpen = EventCreate(EVT_EventOpen, CMPID_CmpEventMgr, nullptr);
  if (s_hEventClose == RTS_INVALID_HANDLE) s_hEventClose = EventCreate(EVT_EventClose, CMPID_CmpEventMgr, nullptr);
  if (s_hEventCommCycle == RTS_INVALID_HANDLE)
    s_hEventCommCycle = EventCreate(EVT_EventCommCycle, CMPID_CmpEventMgr, nullptr);
}

static void DeleteOwn(RTS_HANDLE* ph) {
  if (*ph != RTS_INVALID_HANDLE) EventDelete(*ph);
  *ph = RTS_INVALID_HANDLE;
}

static void DeletePool(RTS_HANDLE* ph) {
  if (*ph != RTS_INVALID_HANDLE && pICmpMemPool != nullptr) pICmpMemPool->IMemPoolDelete(*ph, "CmpEventMgr");
  *ph = RTS_INVALID_HANDLE;
}

static RTS_RESULT HookFunction(RTS_UI32 ulHook, RTS_UINTPTR, RTS_UINTPTR) {
  switch (ulHook) {
    case CH_INIT:
      if (CreateResources() == ERR_OK) CreateOwnEvents();
      break;
    case CH_INIT3:
      s_hEventAppPrepareDelete = EventOpen(EVT_PrepareDelete, CMPID_CmpApp, nullptr);
      s_hEventAppPrepareDownload = EventOpen(EVT_PrepareDownload, CMPID_CmpApp, nullptr);
      EventRegisterCallbackFunction(s_hEventAppPrepareDelete, CBAppEvent, 0);
      EventRegisterCallbackFunction(s_hEventAppPrepareDownload, CBAppEvent, 0);
      break;
    case CH_COMM_CYCLE:
      if (s_hEventCommCycle != RTS_INVALID_HANDLE) {
        RTS_UI32 zero[2] = {0, 0};
        EventPost2(s_hEventCommCycle, 1, 1, zero);
      }
      break;
    case CH_EXIT3:
      EventUnregisterCallbackFunction(s_hEventAppPrepareDelete, CBAppEvent);
      EventUnregisterCallbackFunction(s_hEventAppPrepareDownload, CBAppEvent);
      s_hEventAppPrepareDelete = s_hEventAppPrepareDownload = RTS_INVALID_HANDLE;
      break;
    case CH_EXIT:
      DeleteOwn(&s_hEventCreate);
      DeleteOwn(&s_hEventDelete);
      DeleteOwn(&s_hEventOpen);
      DeleteOwn(&s_hEventClose);
      DeleteOwn(&s_hEventCommCycle);
      EventDeleteAll();
      DeletePool(&s_hEventPool);
      DeletePool(&s_hEventAllPool);
      DeletePool(&s_hCallbackPool);
      break;
    default:
      break;
  }
  return ERR_OK;
}

static RTS_RESULT ImportFunctions(void) {
  CMP_IMPORT_ALL(CMPEVENTMGR_IMPORTS);
  FindAppHasAddress();
  return ERR_OK;
}

CMP_EXPORTS(CMPEVENTMGR_EXPORTS)
CMP_WRAPPER_CLASS(CCmpEventMgr, ICmpEventMgr, ITFID_ICmpEventMgr, CMPEVENTMGR_API)

static CCmpEventMgr* s_pCmpObject = nullptr;

// Class 45: the one manager object; class 46: a new adapter each time.
static IBase* CreateInstance(CLASSID cid, RTS_RESULT* pResult) {
  if (cid == CLASSID_CCmpEventCallbackIec) return CreateAdapter(pResult);
  if (cid != CLASSID_CCmpEventMgr) return nullptr;
  if (s_pCmpObject == nullptr) s_pCmpObject = new (std::nothrow) CCmpEventMgr();
  if (s_pCmpObject == nullptr) return nullptr;
  IBase* pBase = static_cast<ICmpEventMgr*>(s_pCmpObject);
  return static_cast<IBase*>(static_cast<ICmpEventMgr*>(pBase->QueryInterface(pBase, ITFID_IBase, pResult)));
}

static RTS_RESULT DeleteInstance(IBase* pIBase) {
  if (pIBase == nullptr) return ERR_OK;
  bool bMgr = s_pCmpObject != nullptr && pIBase == static_cast<IBase*>(static_cast<ICmpEventMgr*>(s_pCmpObject));
  if (pIBase->Release(pIBase) == 0 && bMgr) s_pCmpObject = nullptr;
  return ERR_OK;
}

CMP_VERSION(CMP_VERSION_CmpEventMgr)

static void EntryInit(void) {
  s_hEventPool = s_hEventAllPool = s_hCallbackPool = RTS_INVALID_HANDLE;
  s_hEventCreate = s_hEventDelete = s_hEventOpen = s_hEventClose = s_hEventCommCycle = RTS_INVALID_HANDLE;
  s_hEventAppPrepareDownload = s_hEventAppPrepareDelete = RTS_INVALID_HANDLE;
  CMP_IMPORT_RESET(CMPEVENTMGR_IMPORTS);
  s_pfAppHasAddress = nullptr;
}

CMP_ENTRY_WITH(CmpEventMgr, CMPID_CmpEventMgr, CLASSID_CCmpEventMgr, EntryInit)
