// The event manager and its IEC binding.
//
// Handles carry the event's block address in their low 32 bits and the
// block's generation in their high 32 bits: a post checks the generation
// in constant time, so a handle of a deleted event never reaches the
// callbacks of another event that got its block later. IEC code keeps
// only the 32-bit address; its wrappers look the block up.
//
// One lock, the events pool's recursive lock, guards every list of the
// manager and is taken first by every operation that walks a list, posts
// included; the wildcard pool's and the callback lists' own locks are
// always taken inside it. Callbacks run under it, so a callback may
// register, unregister, post or delete again without a lock-order
// deadlock against another task. While a post is walking, removed
// registrations and deleted events are only marked; their blocks go back
// when the outermost post is over, so the walk never follows a freed link.
#include "CmpEventMgr.h"

#include <cstring>
#include <new>

#include "CmpLog.h"
#include "CmpMemPool.h"
#include "SysCpuHandling.h"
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
} EventDesc;
static_assert(offsetof(EventDesc, CallbackListArea) % 4 == 0, "list pool control block alignment");

// One registration.
typedef struct tagEventCallbackDesc {
  Ptr32<ICmpEventCallback> pICallback;
  Ptr32<void> pfCallback;  // function, or for IEC the function's cell
  Ptr32<void> pUserData;
  RTS_I32 bIec;
  RTS_UI32 ulDead;  // removed while a post walks; freed afterwards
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

static RTS_UI32 s_ulGeneration = 0;
static RTS_I32 s_iPostDepth = 0;  // under the manager lock
static bool s_bSweep = false;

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

static void Lock(void) {
  if (PoolsReady()) pICmpMemPool->IMemPoolLock(s_hEventPool);
}
static void Unlock(void) {
  if (PoolsReady()) pICmpMemPool->IMemPoolUnlock(s_hEventPool);
}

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

// Under the manager lock: the live event of that handle, or null.
static EventDesc* CheckHandle(RTS_HANDLE h) {
  if (h == RTS_INVALID_HANDLE || h == nullptr || !PoolsReady()) return nullptr;
  EventDesc* d = AddrOf(h);
  if (!InPool(s_hEventPool, d) && !InPool(s_hEventAllPool, d)) return nullptr;
  if (d->ulGeneration != GenOf(h) || !Live(d)) return nullptr;
  return d;
}

// Constant time, for posting: the generation word decides.
static EventDesc* PostCheck(RTS_HANDLE h) {
  if (h == RTS_INVALID_HANDLE || h == nullptr || !PoolsReady()) return nullptr;
  EventDesc* d = AddrOf(h);
  if (d == nullptr || (reinterpret_cast<uintptr_t>(d) & 3) != 0) return nullptr;
  if (d->hCallbackList == EVD_LIST_FREED || d->hCallbackList == EVD_LIST_INVALID) return nullptr;
  if (d->ulGeneration != GenOf(h) || !Live(d)) return nullptr;
  return d;
}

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
  d->ulGeneration = NextGeneration();
  pICmpMemPool->IMemPoolAddUsedBlock(d);
  return d;
}

static void PostOwn(RTS_HANDLE hEvent, RTS_UI32 ulEventId, CMPID CmpId) {
  if (hEvent == RTS_INVALID_HANDLE) return;
  EVTPARAM_CmpEventMgr rec = {ulEventId, CmpId};
  EventPost2(hEvent, 1, 1, &rec);
}

/* ----- registrations ----- */

static void FreeRegistration(EventDesc* d, EventCallbackDesc* cb) {
  pICmpMemPool->IMemPoolRemoveUsedBlockFromPool(cb, ListOf(d));
  ICmpEventCallback* pAdapter = cb->bIec ? cb->pICallback.get() : nullptr;
  pICmpMemPool->IMemPoolPutBlock(cb);
  // Releasing an IEC registration frees its adapter.
  if (pAdapter != nullptr) pAdapter->Release(pAdapter);
}

static void RemoveRegistration(EventDesc* d, EventCallbackDesc* cb) {
  d->iNumCallbacks--;
  if (s_iPostDepth > 0) {
    cb->ulDead = 1;
    s_bSweep = true;
  } else {
    FreeRegistration(d, cb);
  }
}

static void FreeDeadRegistrations(EventDesc* d) {
  RTS_BCB* b = PcbOf(ListOf(d))->pUsed.get();
  while (b != nullptr) {
    RTS_BCB* next = b->pNext.get();
    EventCallbackDesc* cb = static_cast<EventCallbackDesc*>(DataOf(b));
    if (cb->ulDead) FreeRegistration(d, cb);
    b = next;
  }
}

static void FreeDesc(EventDesc* d) {
  RTS_BCB* b = PcbOf(ListOf(d))->pUsed.get();
  while (b != nullptr) {
    RTS_BCB* next = b->pNext.get();
    FreeRegistration(d, static_cast<EventCallbackDesc*>(DataOf(b)));
    b = next;
  }
  pICmpMemPool->IMemPoolRemoveUsedBlock(d);
  pICmpMemPool->IMemPoolDelete(ListOf(d), "CmpEventMgr");
  d->hCallbackList = EVD_LIST_INVALID;
  pICmpMemPool->IMemPoolPutBlock(d);
}

// Under the lock: drops every registration and the event (marked only
// while a post walks).
static void DeleteDesc(EventDesc* d) {
  for (RTS_BCB* b = PcbOf(ListOf(d))->pUsed.get(); b != nullptr; b = b->pNext.get()) {
    EventCallbackDesc* cb = static_cast<EventCallbackDesc*>(DataOf(b));
    if (!cb->ulDead) {
      d->iNumCallbacks--;
      cb->ulDead = 1;
    }
  }
  if (s_iPostDepth > 0) {
    d->ulFlags |= EVD_DELETE_PENDING;
    s_bSweep = true;
  } else {
    FreeDesc(d);
  }
}

static void Sweep(void) {
  s_bSweep = false;
  RTS_HANDLE pools[2] = {s_hEventPool, s_hEventAllPool};
  for (RTS_HANDLE hPool : pools) {
    RTS_BCB* b = FirstOf(hPool);
    while (b != nullptr) {
      RTS_BCB* next = b->pNext.get();
      EventDesc* d = static_cast<EventDesc*>(DataOf(b));
      if (!Live(d))
        FreeDesc(d);
      else
        FreeDeadRegistrations(d);
      b = next;
    }
  }
}

// The live registration of that interface or function on the event;
// under the lock.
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
  Lock();
  EventDesc* d = CheckHandle(hEvent);
  if (d == nullptr) {
    Unlock();
    return ERR_PARAMETER;
  }
  if (FindRegistration(d, pItf, pf) != nullptr) {
    Unlock();
    return ERR_DUPLICATE;
  }
  if (d->iNumCallbacks == d->iMaxCallbacks) {
    Unlock();
    return ERR_OVERFLOW;
  }
  EventCallbackDesc* cb = static_cast<EventCallbackDesc*>(TakeBlock(s_hCallbackPool));
  if (cb == nullptr) {
    Unlock();
    return ERR_NOMEMORY;
  }
  *cb = rec;
  pICmpMemPool->IMemPoolAddUsedBlockToPool(cb, ListOf(d));
  d->iNumCallbacks++;
  Unlock();
  return ERR_OK;
}

static RTS_RESULT Unregister(RTS_HANDLE hEvent, ICmpEventCallback* pItf, void* pf) {
  if (hEvent == RTS_INVALID_HANDLE || hEvent == nullptr || (pItf == nullptr && pf == nullptr))
    return ERR_PARAMETER;
  Lock();
  EventDesc* d = CheckHandle(hEvent);
  if (d == nullptr) {
    Unlock();
    return ERR_PARAMETER;
  }
  EventCallbackDesc* cb = FindRegistration(d, pItf, pf);
  if (cb != nullptr) RemoveRegistration(d, cb);
  Unlock();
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

// Calls the function block's event method with {instance, EventParam,
// result}.
static void CallIecBlock(CCmpEventCallbackIec* pAdapter, EventParam* p) {
  if (pISysCpuHandling == nullptr || pAdapter->m_ppInstance == nullptr) return;
  RTS_VOID_FCTPTR pf = SysCpuIecCellEntry(pAdapter->m_pMethodCell);
  RTS_UI32 block[3] = {0, 0, 0};
  if (pf == nullptr || !Addr32From(*pAdapter->m_ppInstance, &block[0]) || !Addr32From(p, &block[1])) return;
  pISysCpuHandling->ISysCpuCallIecFuncWithParams(pf, block, sizeof(block));
}

void CCmpEventCallbackIec::IEventCallback(EventParam* pEventParam) { CallIecBlock(this, pEventParam); }

// Calls an IEC function with {EventParam, result}.
static void CallIecFunction(RTS_UI32* pCell, EventParam* p) {
  if (pISysCpuHandling == nullptr) return;
  RTS_VOID_FCTPTR pf = SysCpuIecCellEntry(pCell);
  RTS_UI32 block[2] = {0, 0};
  if (pf == nullptr || !Addr32From(p, &block[0])) return;
  pISysCpuHandling->ISysCpuCallIecFuncWithParams(pf, block, sizeof(block));
}

/* ----- posting ----- */

static void CallOne(const EventDesc* d, const EventCallbackDesc* cb, EventParam* p) {
  if (p != nullptr) {
    RTS_UI16 usEvent = EVENT_NUMBER(d->EventId), usClass = EVENT_CLASS(d->EventId);
    if (usEvent != EVENT_ANY && usEvent != EVENT_NUMBER(p->ulEvent)) return;
    if (usClass != EVENT_ANY && usClass != EVENT_CLASS(p->ulEvent)) return;
    p->pUserData = cb->pUserData;
  }
  if (!cb->bIec) {
    if (cb->pfCallback) {
      reinterpret_cast<PF_EVENTCALLBACK>(cb->pfCallback.get())(p);
    } else if (cb->pICallback) {
      ICmpEventCallback* pItf = cb->pICallback.get();
      pItf->IEventCallback(p);
    }
    return;
  }
  if (cb->pfCallback)
    CallIecFunction(static_cast<RTS_UI32*>(cb->pfCallback.get()), p);
  else if (cb->pICallback)
    CallIecBlock(static_cast<CCmpEventCallbackIec*>(cb->pICallback.get()), p);
}

// Newest first; a registration added meanwhile is ahead of the walk and
// not called, one removed meanwhile is skipped.
static void CallList(const EventDesc* d, EventParam* p) {
  for (RTS_BCB* b = PcbOf(ListOf(d))->pUsed.get(); b != nullptr; b = b->pNext.get()) {
    const EventCallbackDesc* cb = static_cast<const EventCallbackDesc*>(DataOf(b));
    if (!cb->ulDead && Live(d)) CallOne(d, cb, p);
  }
}

RTS_RESULT EventPost(RTS_HANDLE hEvent, EventParam* pEventParam) {
  EventDesc* d = PostCheck(hEvent);
  if (d == nullptr) return ERR_PARAMETER;
  bool bWild = FirstOf(s_hEventAllPool) != nullptr;
  if (d->iNumCallbacks <= 0 && !bWild) return ERR_OK;
  Lock();
  if (PostCheck(hEvent) != d) {
    Unlock();
    return ERR_PARAMETER;
  }
  s_iPostDepth++;
  if (d->iNumCallbacks > 0) CallList(d, pEventParam);
  for (RTS_BCB* b = FirstOf(s_hEventAllPool); b != nullptr; b = b->pNext.get()) {
    const EventDesc* w = static_cast<const EventDesc*>(DataOf(b));
    if (Live(w) && w->iNumCallbacks > 0) CallList(w, pEventParam);
  }
  if (--s_iPostDepth == 0 && s_bSweep) Sweep();
  Unlock();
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
  Lock();
  EventDesc* d = FindExact(s_hEventPool, ulEventId, CmpIdProvider);
  RTS_RESULT r = d != nullptr ? EventPost(HandleOf(d), pEventParam) : ERR_NO_OBJECT;
  Unlock();
  return r;
}

/* ----- the API ----- */

static RTS_HANDLE Fail(RTS_RESULT* pResult, RTS_RESULT r) {
  if (pResult != nullptr) *pResult = r;
  return RTS_INVALID_HANDLE;
}

RTS_HANDLE EventCreate2(RTS_UI32 ulEventId, CMPID CmpIdProvider, RTS_I32 iMaxCallbacks, RTS_RESULT* pResult) {
  if (CreateResources() != ERR_OK) return Fail(pResult, ERR_NOMEMORY);
  Lock();
  if (FindExact(s_hEventPool, ulEventId, CmpIdProvider) != nullptr) {
    Unlock();
    return Fail(pResult, ERR_DUPLICATE);
  }
  EventDesc* d = NewDesc(s_hEventPool, ulEventId, CmpIdProvider, iMaxCallbacks, 0);
  RTS_HANDLE h = d != nullptr ? HandleOf(d) : RTS_INVALID_HANDLE;
  Unlock();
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
  Lock();
  EventDesc* d = CheckHandle(hEvent);
  if (d == nullptr) {
    Unlock();
    if (pICmpLog != nullptr)
      pICmpLog->ILogAdd(nullptr, CMPID_CmpEventMgr, LOG_ERROR, ERR_FAILED, 1,
                        "EventDelete() is called with an invalid event handle or invalid event pool");
    return ERR_PARAMETER;
  }
  PostOwn(s_hEventDelete, d->EventId, d->CmpIdProvider);
  // A callback of the notification may have deleted it already.
  if (CheckHandle(hEvent) != d) {
    Unlock();
    return ERR_PARAMETER;
  }
  DeleteDesc(d);
  Unlock();
  return ERR_OK;
}

RTS_RESULT EventDeleteAll(void) {
  if (!PoolsReady()) return ERR_OK;
  Lock();
  RTS_HANDLE pools[2] = {s_hEventPool, s_hEventAllPool};
  for (RTS_HANDLE hPool : pools) {
    for (;;) {
      EventDesc* d = nullptr;
      for (RTS_BCB* b = FirstOf(hPool); b != nullptr && d == nullptr; b = b->pNext.get()) {
        EventDesc* x = static_cast<EventDesc*>(DataOf(b));
        if (Live(x)) d = x;
      }
      if (d == nullptr) break;
      EventDelete(HandleOf(d));
    }
  }
  Unlock();
  return ERR_OK;
}

RTS_HANDLE EventOpen(RTS_UI32 ulEventId, CMPID CmpIdProvider, RTS_RESULT* pResult) {
  if (CreateResources() != ERR_OK) return Fail(pResult, ERR_NOMEMORY);
  PostOwn(s_hEventOpen, ulEventId, CmpIdProvider);
  Lock();
  EventDesc* d = FindExact(s_hEventPool, ulEventId, CmpIdProvider);
  if (d == nullptr) d = FindExact(s_hEventAllPool, ulEventId, CmpIdProvider);
  bool bWildcard = CmpIdProvider == 0xFFFFFFFFu || EVENT_CLASS(ulEventId) == EVENT_ANY ||
                   EVENT_NUMBER(ulEventId) == EVENT_ANY;
  RTS_RESULT r = ERR_OK;
  if (d == nullptr && bWildcard) {
    d = NewDesc(s_hEventAllPool, ulEventId, CmpIdProvider, -1, EVD_WILDCARD);
    if (d == nullptr) r = ERR_NOMEMORY;
  } else if (d == nullptr) {
    r = ERR_NO_OBJECT;
  }
  RTS_HANDLE h = d != nullptr ? HandleOf(d) : RTS_INVALID_HANDLE;
  Unlock();
  if (pResult != nullptr) *pResult = r;
  return h;
}

RTS_RESULT EventClose(RTS_HANDLE hEvent) {
  Lock();
  EventDesc* d = CheckHandle(hEvent);
  RTS_UI32 ulId = d != nullptr ? d->EventId : 0;
  CMPID CmpId = d != nullptr ? d->CmpIdProvider : 0;
  Unlock();
  if (d == nullptr) return ERR_PARAMETER;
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
  Lock();
  EventDesc* d = CheckHandle(hEvent);
  RTS_I32 n = 0;
  if (d != nullptr) {
    for (RTS_BCB* b = PcbOf(ListOf(d))->pUsed.get(); b != nullptr; b = b->pNext.get())
      if (!static_cast<EventCallbackDesc*>(DataOf(b))->ulDead) n++;
  }
  Unlock();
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
  Lock();
  RTS_HANDLE pools[2] = {s_hEventPool, s_hEventAllPool};
  for (RTS_HANDLE hPool : pools) {
    for (RTS_BCB* be = FirstOf(hPool); be != nullptr; be = be->pNext.get()) {
      EventDesc* d = static_cast<EventDesc*>(DataOf(be));
      if (!Live(d)) continue;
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
    }
  }
  Unlock();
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

// An event handle carries its generation in the upper half, which an IEC
// field has no room for: IEC code holds the record's address alone, and
// the generation is taken from the record again on the way back. So the
// shared 32-bit handle conversion does not serve here.
static RTS_HANDLE EventFromIec(RTS_UI32 ul) {
  if (ul == 0xFFFFFFFFu) return RTS_INVALID_HANDLE;
  RTS_HANDLE h = reinterpret_cast<RTS_HANDLE>(static_cast<uintptr_t>(ul));
  if (!PoolsReady()) return h;
  Lock();
  const EventDesc* d = reinterpret_cast<const EventDesc*>(static_cast<uintptr_t>(ul));
  if (InPool(s_hEventPool, d) || InPool(s_hEventAllPool, d)) h = HandleOf(d);
  Unlock();
  return h;
}

static RTS_UI32 EventToIec(RTS_HANDLE h) {
  if (h == RTS_INVALID_HANDLE) return 0xFFFFFFFFu;
  return static_cast<RTS_UI32>(reinterpret_cast<uintptr_t>(h));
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
  s_iPostDepth = 0;
  s_bSweep = false;
  CMP_IMPORT_RESET(CMPEVENTMGR_IMPORTS);
  s_pfAppHasAddress = nullptr;
}

CMP_ENTRY_WITH(CmpEventMgr, CMPID_CmpEventMgr, CLASSID_CCmpEventMgr, EntryInit)
