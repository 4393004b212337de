/*
 * Lets IEC programs scan the network through the name service client, with a function of their own
 * called for each answer. A client is a pool block, and the handle a program passes in is looked
 * up in the pool's used list each time. Starting a scan gives the client a new request id, which
 * goes to the name service client as user data and comes back to OnAnswer, where it finds the
 * client again. Lookups by handle or id hold the pool lock, which is released before the scan is
 * started or the program's function is called.
 */
#include "CmpNameServiceClientIec.h"

#include <cstddef>
#include <cstring>

#include "CmpIecHandle.h"
#include "CmpMemPool.h"
#include "SysCpuHandling.h"

#define NSCIEC_CMP_NAME "CmpNameServiceClientIec"
#define NSCIEC_FIRST_FORM_END 0x0102   // answers below this version have the first form

CMP_CM_STATICS

#define CMPNAMESERVICECLIENTIEC_IMPORTS(I) I(CmpNameServiceClient)
CMP_IMPORT_POINTERS(CMPNAMESERVICECLIENTIEC_IMPORTS)

alignas(4) static RTS_UI8 s_poolMemory[MEM_GET_STATIC_LEN(NSCIEC_STATIC_CLIENTS, sizeof(NSCIEC_CLIENT))];
static RTS_HANDLE s_hPool = RTS_INVALID_HANDLE;
// Raised under the pool lock, so scans started at the same time get different ids.
static RTS_UI32 s_ulLastRequestId = 0;

static RTS_UI16 Get16(const RTS_UI8* p) {
  RTS_UI16 v;
  memcpy(&v, p, 2);
  return v;
}

static RTS_UI32 Get32(const RTS_UI8* p) {
  RTS_UI32 v;
  memcpy(&v, p, 4);
  return v;
}

// The client record of a handle when it is one of this pool's clients in
// use; under the pool lock. A program's handle is checked, never trusted.
static NSCIEC_CLIENT* ClientOf(RTS_UI32 hClient) {
  if (hClient == 0 || hClient == RTS_IEC_INVALID_HANDLE || s_hPool == RTS_INVALID_HANDLE) return nullptr;
  RTS_PCB* pPool = static_cast<RTS_PCB*>(s_hPool);
  // Handles are made from the used blocks and compared; the program's value is never used as a
  // pointer, so one that matches no block just ends in null.
  for (RTS_BCB* b = pPool->pUsed.get(); b != nullptr; b = b->pNext.get()) {
    auto* c = reinterpret_cast<NSCIEC_CLIENT*>(b + 1);
    if (ToIecHandle(c) == hClient) return c;
  }
  return nullptr;
}

/* ---- answers ------------------------------------------------------------------- */

// The IEC form of the node information of either answer form.
static void NodeInfo(const RTS_UI8* p, RTS_UI16 wVersion, NSCIEC_NODEINFO* pInfo) {
  *pInfo = NSCIEC_NODEINFO{};
  if (wVersion >= NSCIEC_FIRST_FORM_END) {
    pInfo->wChannels = Get16(p);
    pInfo->byFlag = p[2];
    pInfo->wParentAddrLen = Get16(p + 4);
    pInfo->wNodeNameLen = Get16(p + 6);
    pInfo->wDeviceNameLen = Get16(p + 8);
    pInfo->wVendorNameLen = Get16(p + 10);
    pInfo->ulTargetType = Get32(p + 12);
    pInfo->ulTargetId = Get32(p + 16);
    pInfo->ulTargetVersion = Get32(p + 20);
    // Points into the received answer, not to a copy. p starts at offset 8 of the answer, so the
    // parent's words lie at 8 + 24 = 32 there, and at 8 + 14 = 22 in the first form.
    pInfo->pData.set(const_cast<RTS_UI8*>(p + 24));
  } else {
    pInfo->ulTargetType = Get32(p);
    pInfo->wChannels = Get16(p + 4);
    pInfo->byFlag = p[6];
    pInfo->byReserved = p[7];
    pInfo->wParentAddrLen = Get16(p + 8);
    pInfo->wNodeNameLen = Get16(p + 10);
    pInfo->pData.set(const_cast<RTS_UI8*>(p + 14));
  }
}

// ulUserData is the request id of the scan, not the program's user value. Idle clients hold id 0,
// so 0 is turned away before a search that could hit one of them. An id that no client holds any
// more, after a newer scan or a close, ends without a call.
static void OnAnswer(RTS_RESULT nResult, NODEADDRESS addrNode, NODEINFOPACKED2* pNodeInfo, RTS_UI16 wVersion,
                     RTS_UI32 ulUserData, int bComplete) {
  if (s_hPool == RTS_INVALID_HANDLE || ulUserData == 0) return;
  MemPoolLock(s_hPool);
  RTS_RESULT r = ERR_OK;
  auto* c = static_cast<NSCIEC_CLIENT*>(
      MemPoolFindBlock(s_hPool, offsetof(NSCIEC_CLIENT, ulRequestId), sizeof(RTS_UI32), &ulUserData, &r));
  // What the call needs is copied under the lock, since the client may be closed or given a new
  // scan as soon as it is released.
  RTS_VOID_FCTPTR pf = c != nullptr ? SysCpuIecCellEntry(c->pCallback.get()) : nullptr;
  RTS_UI32 ulUserValue = c != nullptr ? c->ulUserValue : 0;
  MemPoolUnlock(s_hPool);
  if (pf == nullptr) return;

  NSCIEC_CALLBACK rec = {};
  rec.nResult = nResult;
  // Bounded by the room in awAddress before it sizes the copy.
  rec.nAddrWords = addrNode.nCount <= MAX_NODEADDR_LEN ? addrNode.nCount : MAX_NODEADDR_LEN;
  memcpy(rec.awAddress, addrNode.address, 2 * rec.nAddrWords);
  rec.wVersion = wVersion;
  rec.ulUserValue = ulUserValue;
  rec.bComplete = bComplete != 0 ? 1 : 0;
  NSCIEC_NODEINFO info;
  if (nResult == ERR_OK && pNodeInfo != nullptr) {
    NodeInfo(reinterpret_cast<const RTS_UI8*>(pNodeInfo), wVersion, &info);
    rec.pNodeInfo.set(&info);
  }
  SysCpuCallIecFuncWithParams(pf, &rec, sizeof(rec));
}

/* ---- the IEC functions ------------------------------------------------------------ */

static void nsclientopen(nsclientopen_struct* p) {
  RTS_RESULT r = ERR_NOMEMORY;
  p->hClient = RTS_IEC_INVALID_HANDLE;
  void* pBlock = nullptr;
  if (s_hPool != RTS_INVALID_HANDLE) {
    pBlock = MemPoolGetBlock(s_hPool, &r);
    // With no free block left the pool grows by one client and the request is repeated.
    if (pBlock == nullptr && MemPoolExtendDynamic(s_hPool, NSCIEC_CMP_NAME, 1) == ERR_OK)
      pBlock = MemPoolGetBlock(s_hPool, &r);
  }
  if (pBlock != nullptr) {
    // A block can come from a closed client; cleared, it holds request id 0 and no callback until
    // its first scan.
    memset(pBlock, 0, sizeof(NSCIEC_CLIENT));
    MemPoolAppendUsedBlock(pBlock);
    p->hClient = ToIecHandle(pBlock);
    r = ERR_OK;
  } else {
    r = ERR_NOMEMORY;
  }
  if (p->pResult) *p->pResult.get() = r;
}

static void nsclientclose(nsclientclose_struct* p) {
  if (s_hPool == RTS_INVALID_HANDLE) {
    p->Result = ERR_PARAMETER;
    return;
  }
  MemPoolLock(s_hPool);
  NSCIEC_CLIENT* c = ClientOf(p->hClient);
  if (c != nullptr) {
    c->pCallback.set(nullptr);
    c->ulRequestId = 0;
    MemPoolRemoveUsedBlock(c);
    MemPoolPutBlock(c);
  }
  MemPoolUnlock(s_hPool);
  // c is only compared with null here, as the block has already gone back to the pool.
  p->Result = c != nullptr ? ERR_OK : ERR_PARAMETER;
}

static void nsclientresolveall(nsclientresolveall_struct* p) {
  if (!p->pCallback || s_hPool == RTS_INVALID_HANDLE) {
    p->Result = ERR_PARAMETER;
    return;
  }
  MemPoolLock(s_hPool);
  NSCIEC_CLIENT* c = ClientOf(p->hClient);
  RTS_UI32 ulId = 0;
  if (c != nullptr) {
    // A new scan replaces the old: its late answers no longer arrive.
    ulId = ++s_ulLastRequestId;
    // After 0xFFFFFFFF the counter wraps to 0, which stands for no scan, so it steps on to 1.
    if (ulId == 0) ulId = ++s_ulLastRequestId;
    c->ulRequestId = ulId;
    c->ulUserValue = p->ulUserValue;
    // The address of the cell is kept, not the entry in it; OnAnswer gets the entry from the cell
    // at each answer.
    c->pCallback = p->pCallback;
    c->ulCallKind = NSCIEC_CALL_IEC;
  }
  // The record is complete before the scan starts, because this node's own answer can arrive while
  // INSResolveAll2 is still running.
  MemPoolUnlock(s_hPool);
  if (c == nullptr) {
    p->Result = ERR_PARAMETER;
    return;
  }
  // A scan that did not start is told to the program: no call will come.
  p->Result = pICmpNameServiceClient != nullptr ? pICmpNameServiceClient->INSResolveAll2(ulId, OnAnswer)
                                                : ERR_NOTINITIALIZED;
}

/* ---- component ----------------------------------------------------------------------- */

static RTS_RESULT HookFunction(RTS_UI32 ulHook, RTS_UINTPTR, RTS_UINTPTR) {
  switch (ulHook) {
    case CH_INIT: {
      RTS_RESULT r = ERR_OK;
      if (s_hPool == RTS_INVALID_HANDLE)
        s_hPool = MemPoolCreateStatic(sizeof(NSCIEC_CLIENT), sizeof(s_poolMemory), s_poolMemory, &r);
      // A failed creation leaves the same marker as no pool, so one comparison covers both.
      // CH_INIT still succeeds, and nsclientopen then reports ERR_NOMEMORY.
      if (s_hPool == nullptr) s_hPool = RTS_INVALID_HANDLE;
      return ERR_OK;
    }
    case CH_EXIT:
      if (s_hPool != RTS_INVALID_HANDLE) MemPoolDelete(s_hPool, NSCIEC_CMP_NAME);
      // From here on an answer stops at OnAnswer's first test.
      s_hPool = RTS_INVALID_HANDLE;
      return ERR_OK;
    default:
      return ERR_OK;
  }
}

static RTS_RESULT ImportFunctions(void) {
  CMP_IMPORT_ALL(CMPNAMESERVICECLIENTIEC_IMPORTS);
  return ERR_OK;
}

static void EntryInit(void) {
  CMP_IMPORT_RESET(CMPNAMESERVICECLIENTIEC_IMPORTS);
  s_hPool = RTS_INVALID_HANDLE;
  s_ulLastRequestId = 0;
}

CMP_EXPORTS(CMPNAMESERVICECLIENTIEC_EXPORTS)
CMP_WRAPPER_CLASS(CCmpNameServiceClientIec, ICmpNameServiceClientIec, ITFID_ICmpNameServiceClientIec,
                  CMPNAMESERVICECLIENTIEC_API)
CMP_SINGLETON(CCmpNameServiceClientIec, ICmpNameServiceClientIec, CLASSID_CCmpNameServiceClientIec)
CMP_VERSION(CMP_VERSION_CmpNameServiceClientIec)
CMP_ENTRY_WITH(CmpNameServiceClientIec, CMPID_CmpNameServiceClientIec, CLASSID_CCmpNameServiceClientIec, EntryInit)
