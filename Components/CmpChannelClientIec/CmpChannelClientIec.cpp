#include "CmpChannelClientIec.h"

#include <cstddef>
#include <cstring>

#include "CmpMemPool.h"
#include "SysCpuHandling.h"

#define NETCLIENTIEC_CMP_NAME "CmpChannelClientIec"

CMP_CM_STATICS

#define CMPCHANNELCLIENTIEC_IMPORTS(I) I(CmpChannelClient)
CMP_IMPORT_POINTERS(CMPCHANNELCLIENTIEC_IMPORTS)

alignas(4) static RTS_UI8 s_poolMemory[MEM_GET_STATIC_LEN(NETCLIENTIEC_STATIC_ENTRIES, sizeof(NETCLIENTIEC_ENTRY))];
static RTS_HANDLE s_hPool = RTS_INVALID_HANDLE;
static ICmpChannelClientApp* s_pApp = nullptr;

/* ---- the entry pool -------------------------------------------------------------- */

static void PoolLock(void) { MemPoolLock(s_hPool); }
static void PoolUnlock(void) { MemPoolUnlock(s_hPool); }

// A free entry; the pool grows by one when it is empty.
static NETCLIENTIEC_ENTRY* TakeEntry(void) {
  if (s_hPool == RTS_INVALID_HANDLE) return nullptr;
  RTS_RESULT r = ERR_OK;
  void* p = MemPoolGetBlock(s_hPool, &r);
  if (p == nullptr && MemPoolExtendDynamic(s_hPool, NETCLIENTIEC_CMP_NAME, 1) == ERR_OK)
    p = MemPoolGetBlock(s_hPool, &r);
  return static_cast<NETCLIENTIEC_ENTRY*>(p);
}

// The used entry whose field at that offset holds the value; under the
// pool lock.
template <class T>
static NETCLIENTIEC_ENTRY* FindEntry(size_t offset, T value) {
  if (s_hPool == RTS_INVALID_HANDLE) return nullptr;
  RTS_RESULT r = ERR_OK;
  return static_cast<NETCLIENTIEC_ENTRY*>(MemPoolFindBlock(s_hPool, offset, sizeof(T), &value, &r));
}

static NETCLIENTIEC_ENTRY* ByRequest(RTS_UI32 ulRequestId) {
  return FindEntry(offsetof(NETCLIENTIEC_ENTRY, ulRequestId), ulRequestId);
}

// Open channels only: a pending entry carries no handle yet.
static NETCLIENTIEC_ENTRY* ByHandle(RTS_UI16 wHandle) {
  NETCLIENTIEC_ENTRY* e = FindEntry(offsetof(NETCLIENTIEC_ENTRY, wChannelHandle), wHandle);
  return e != nullptr && e->ulRequestId == 0 ? e : nullptr;
}

/* ---- the IEC functions ------------------------------------------------------------ */

static void netclientopenchannel(netclientopenchannel_struct* p) {
  if (p->addr.ulCount > MAX_NODEADDR_LEN - 1 || !p->pMsgCallback || !p->pErrCallback || pICmpChannelClient == nullptr) {
    p->NetClientOpenChannel = ERR_PARAMETER;
    return;
  }
  NETCLIENTIEC_ENTRY* e = TakeEntry();
  if (e == nullptr) {
    p->NetClientOpenChannel = ERR_NOMEMORY;
    return;
  }
  ADDRESSCOMPONENT aw[MAX_NODEADDR_LEN];
  memcpy(aw, p->addr.awComponents, sizeof(aw));
  PEERADDRESS peer = {p->addr.ulKind, static_cast<RTS_I32>(p->addr.ulOffset), p->addr.ulCount, aw};
  RTS_UI32 ulId = 0;
  RTS_RESULT r = pICmpChannelClient->INetClientOpenChannel(peer, p->ulMaxCommBuffer, &ulId);
  if (p->pulRequestId) *p->pulRequestId.get() = ulId;
  p->NetClientOpenChannel = r;
  if (r != ERR_OK && r != ERR_PENDING) {
    MemPoolPutBlock(e);
    return;
  }
  e->ulCallKind = NETCLIENTIEC_CALL_IEC;
  e->ulRequestId = ulId;
  e->wChannelHandle = NETCLIENT_NO_HANDLE;
  e->pMsgCallback = p->pMsgCallback;
  e->pErrCallback = p->pErrCallback;
  MemPoolAppendUsedBlock(e);
}

static void netclientopenchannelresult(netclientopenchannelresult_struct* p) {
  if (!p->pwChannelHandle || !p->pulCommBufferSize || !p->pbFlag || pICmpChannelClient == nullptr) {
    p->NetClientOpenChannelResult = ERR_PARAMETER;
    return;
  }
  PoolLock();
  NETCLIENTIEC_ENTRY* e = p->ulRequestId != 0 ? ByRequest(p->ulRequestId) : nullptr;
  PoolUnlock();
  if (e == nullptr) {
    p->NetClientOpenChannelResult = ERR_NOMEMORY;
    return;
  }
  // The poll may send the open request again through the router: the pool
  // lock stays free meanwhile, or a reply delivered under the router's lock
  // to this pool's callbacks would wait for this task, and this task for it.
  RTS_UI16 wHandle = NETCLIENT_NO_HANDLE;
  RTS_UI32 ulCap = 0;
  RTS_BOOL bFlag = 0;
  RTS_RESULT r = pICmpChannelClient->INetClientOpenChannelResult(p->ulRequestId, &wHandle, &ulCap, &bFlag);
  PoolLock();
  e = ByRequest(p->ulRequestId);
  if (e == nullptr) {
    // Another poll collected the end meanwhile.
  } else if (r == ERR_OK) {
    *p->pwChannelHandle.get() = wHandle;
    *p->pulCommBufferSize.get() = ulCap;
    e->ulRequestId = 0;
    e->wChannelHandle = wHandle;
    pICmpChannelClient->INetClientRegisterAppInterface(wHandle, s_pApp);
  } else if (r != ERR_PENDING) {
    MemPoolRemoveUsedBlock(e);
    MemPoolPutBlock(e);
  }
  *p->pbFlag.get() = bFlag != 0 ? 1 : 0;
  PoolUnlock();
  p->NetClientOpenChannelResult = r;
}

static void netclientsend(netclientsend_struct* p) {
  PROTOCOL_DATA_UNIT pdu = {p->msg.pData.get(), p->msg.ulCount};
  p->NetClientSend =
      pICmpChannelClient != nullptr ? pICmpChannelClient->INetClientSend(p->wChannelHandle, pdu) : ERR_NOTINITIALIZED;
}

static void netclientclosechannel(netclientclosechannel_struct* p) {
  PoolLock();
  NETCLIENTIEC_ENTRY* e = ByHandle(p->wChannelHandle);
  if (e != nullptr) MemPoolRemoveUsedBlock(e);
  PoolUnlock();
  if (e == nullptr || pICmpChannelClient == nullptr) {
    p->NetClientCloseChannel = ERR_NOMEMORY;
    return;
  }
  pICmpChannelClient->INetClientUnregisterAppInterface(p->wChannelHandle, s_pApp);
  p->NetClientCloseChannel = pICmpChannelClient->INetClientCloseChannel(p->wChannelHandle);
  MemPoolPutBlock(e);
}

/* ---- replies and errors to the IEC callbacks --------------------------------------- */

// Calls the callback of the channel's entry with the record; 1 without
// entry or callback. The pool lock is held during the call.
template <class R>
static RTS_RESULT CallBack(RTS_UI16 wHandle, Ptr32<RTS_UI32> NETCLIENTIEC_ENTRY::*pCallback, R* pRecord) {
  PoolLock();
  NETCLIENTIEC_ENTRY* e = ByHandle(wHandle);
  RTS_VOID_FCTPTR pf = e != nullptr ? SysCpuIecCellEntry((e->*pCallback).get()) : nullptr;
  RTS_RESULT r = ERR_FAILED;
  if (pf != nullptr && SysCpuCallIecFuncWithParams(pf, pRecord, sizeof(R)) == ERR_OK) r = pRecord->Result;
  PoolUnlock();
  return r;
}

static RTS_RESULT HandleMessage(RTS_UI16 wChannelHandle, PROTOCOL_DATA_UNIT pduData) {
  NETCLIENTIEC_REPLY rec = {};
  rec.wChannelHandle = wChannelHandle;
  rec.ulSize = pduData.ulCount;
  rec.pData.set(pduData.pData);
  return CallBack(wChannelHandle, &NETCLIENTIEC_ENTRY::pMsgCallback, &rec);
}

static RTS_RESULT OnChannelError(RTS_UI16 wChannelHandle, RTS_RESULT nError) {
  NETCLIENTIEC_ERROR rec = {};
  rec.wChannelHandle = wChannelHandle;
  rec.nError = static_cast<RTS_I32>(nError);
  return CallBack(wChannelHandle, &NETCLIENTIEC_ENTRY::pErrCallback, &rec);
}

/* ---- component ----------------------------------------------------------------------- */

class CCmpChannelClientIec final : public ICmpChannelClientIec, public ICmpChannelClientApp {
 public:
  RTS_I32 AddRef(IBase*) override { return ++m_iRefCount; }
  RTS_I32 Release(IBase*) override {
    if (--m_iRefCount == 0) {
      delete this;
      return 0;
    }
    return m_iRefCount;
  }
  void* QueryInterface(IBase*, ITFID iid, RTS_RESULT* pResult) override {
    void* p = nullptr;
    if (iid == ITFID_IBase || iid == ITFID_ICmpChannelClientIec) p = static_cast<ICmpChannelClientIec*>(this);
    else if (iid == ITFID_ICmpChannelClientApp) p = static_cast<ICmpChannelClientApp*>(this);
    if (p != nullptr) AddRef(nullptr);
    if (pResult != nullptr) *pResult = p != nullptr ? ERR_OK : ERR_NOTIMPLEMENTED;
    return p;
  }
  RTS_RESULT IClientAppHandleMessage(RTS_UI16 w, PROTOCOL_DATA_UNIT pdu) override { return HandleMessage(w, pdu); }
  RTS_RESULT IClientAppOnChannelError(RTS_UI16 w, RTS_RESULT e) override { return OnChannelError(w, e); }
  RTS_I32 m_iRefCount = 0;
};

CMP_SINGLETON(CCmpChannelClientIec, ICmpChannelClientIec, CLASSID_CCmpChannelClientIec)

static void Init(void) {
  RTS_RESULT r = ERR_OK;
  if (s_hPool == RTS_INVALID_HANDLE)
    s_hPool = MemPoolCreateStatic(sizeof(NETCLIENTIEC_ENTRY), sizeof(s_poolMemory), s_poolMemory, &r);
  if (s_hPool == nullptr) s_hPool = RTS_INVALID_HANDLE;
  if (s_pApp == nullptr) {
    IBase* pBase = CreateInstance(CLASSID_CCmpChannelClientIec, &r);
    if (pBase != nullptr) {
      s_pApp = static_cast<ICmpChannelClientApp*>(pBase->QueryInterface(pBase, ITFID_ICmpChannelClientApp, &r));
      pBase->Release(pBase);
    }
  }
}

static void Exit(void) {
  if (s_pApp != nullptr) {
    ICmpChannelClientApp* p = s_pApp;
    s_pApp = nullptr;
    DeleteInstance(p);
  }
  if (s_hPool != RTS_INVALID_HANDLE) MemPoolDelete(s_hPool, NETCLIENTIEC_CMP_NAME);
  s_hPool = RTS_INVALID_HANDLE;
}

static RTS_RESULT HookFunction(RTS_UI32 ulHook, RTS_UINTPTR, RTS_UINTPTR) {
  switch (ulHook) {
    case CH_INIT:
      Init();
      return ERR_OK;
    case CH_EXIT:
      Exit();
      return ERR_OK;
    default:
      return ERR_OK;
  }
}

static RTS_RESULT ImportFunctions(void) {
  CMP_IMPORT_ALL(CMPCHANNELCLIENTIEC_IMPORTS);
  return ERR_OK;
}

static void EntryInit(void) {
  CMP_IMPORT_RESET(CMPCHANNELCLIENTIEC_IMPORTS);
  s_hPool = RTS_INVALID_HANDLE;
  s_pApp = nullptr;
}

CMP_EXPORTS(CMPCHANNELCLIENTIEC_EXPORTS)
CMP_VERSION(CMP_VERSION_CmpChannelClientIec)
CMP_ENTRY_WITH(CmpChannelClientIec, CMPID_CmpChannelClientIec, CLASSID_CCmpChannelClientIec, EntryInit)
