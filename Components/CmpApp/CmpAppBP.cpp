// The debugger of IEC applications: breakpoint and flow-point records,
// code patching, flow control over the cycles of one task, the debug
// handler and the call-stack walk. The services of group 18 are in
// CmpAppBPService.cpp.
//
// Each application's breakpoint list and flow list is a pool without
// blocks of its own whose used list holds records of the shared pools;
// its lock may be taken again by its owner. Lock order: flow list, then
// breakpoint list.
#include "CmpAppBP.h"

#include <cstring>

#include "CM.h"
#include "CmpAppBPInt.h"
#include "CmpEventMgr.h"
#include "CmpIecTask.h"
#include "CmpLog.h"
#include "CmpMemPool.h"
#include "CmpMonitor.h"
#include "CmpSettings.h"
#include "CmpSrv.h"
#include "SysCpuHandling.h"
#include "SysMem.h"
#include "SysSem.h"

CMP_CM_STATICS

#define CMPAPPBP_IMPORTS(I) \
  I(CM)                     \
  I(CmpLog)                 \
  I(CmpEventMgr)            \
  I(CmpMonitor)             \
  I(CmpBinTagUtil)          \
  I(CmpSrv)                 \
  I(CmpSettings)            \
  I(CmpMemPool)             \
  I(SysCpuHandling)         \
  I(SysMem)                 \
  I(CmpIecTask)
CMP_IMPORT_POINTERS(CMPAPPBP_IMPORTS)

alignas(8) static RTS_UI8 s_StaticBPPool[MEM_GET_STATIC_LEN(BP_STATIC_RECORDS, sizeof(Breakpoint))];
alignas(8) static RTS_UI8 s_abyStaticFlowPool[MEM_GET_STATIC_LEN(BP_STATIC_FLOWPOINTS, sizeof(Flowpoint))];
alignas(8) static RTS_UI8 s_abyStaticFlowServicePool[BP_FLOW_BUFFER_POOL_LEN];

static ISysSem* s_pSemDebug = nullptr;
static RTS_HANDLE s_hBPPool = RTS_INVALID_HANDLE;
static RTS_HANDLE s_hFlowPool = RTS_INVALID_HANDLE;
static RTS_HANDLE s_hFlowServicePool = RTS_INVALID_HANDLE;
static RTS_HANDLE s_hEventCodePatch = RTS_INVALID_HANDLE;
static RTS_I32 s_bCommCycle = 0;

/* ---- helpers shared with the services ------------------------------------ */

static RTS_BCB* FirstOf(RTS_HANDLE h) { return static_cast<RTS_PCB*>(h)->pUsed.get(); }
static RTS_BCB* HeaderOf(void* p) { return reinterpret_cast<RTS_BCB*>(static_cast<RTS_UI8*>(p) - sizeof(RTS_BCB)); }
template <class T>
static T* DataOf(RTS_BCB* b) {
  return reinterpret_cast<T*>(reinterpret_cast<RTS_UI8*>(b) + sizeof(RTS_BCB));
}

static RTS_HANDLE ListOf(RTS_UI32 ulHandle) {
  return ulHandle == 0 || ulHandle == RTS_IEC_INVALID_HANDLE ? RTS_INVALID_HANDLE : FromIecHandle(ulHandle);
}
static RTS_HANDLE BPList(APPLICATION* pApp) { return ListOf(pApp->hBreakpointList); }
static RTS_HANDLE FlowList(APPLICATION* pApp) { return ListOf(pApp->hFlowList); }

namespace {
// Holds a list's lock for a scope; nothing for a missing list.
struct ListLock {
  RTS_HANDLE h;
  explicit ListLock(RTS_HANDLE hList) : h(hList) {
    if (h != RTS_INVALID_HANDLE && pICmpMemPool != nullptr) pICmpMemPool->IMemPoolLock(h);
  }
  ~ListLock() {
    if (h != RTS_INVALID_HANDLE && pICmpMemPool != nullptr) pICmpMemPool->IMemPoolUnlock(h);
  }
};
}  // namespace

// The record after which f returns true, walking from the head.
template <class T, class F>
static T* FindIn(RTS_HANDLE hList, F f) {
  if (hList == RTS_INVALID_HANDLE) return nullptr;
  ListLock lock(hList);
  for (RTS_BCB* b = FirstOf(hList); b != nullptr; b = b->pNext.get())
    if (f(DataOf<T>(b))) return DataOf<T>(b);
  return nullptr;
}

RTS_UI8* AppBPCodeAddress(APPLICATION* pApp, RTS_UI16 usArea, RTS_UI32 ulOffset, RTS_UI32 ulSize) {
  if (pApp == nullptr || usArea >= APP_NUM_OF_AREAS) return nullptr;
  RTS_UI8* pBase = pApp->apArea[usArea].get();
  RTS_UI32 ulAreaSize = pApp->aulAreaSize[usArea];
  // Code is patched and tasks are sent only into code, and never past
  // its area's end.
  if (pBase == nullptr || (pApp->ausAreaType[usArea] & DA_CODE) == 0 || ulSize > ulAreaSize ||
      ulOffset > ulAreaSize - ulSize)
    return nullptr;
  return pBase + ulOffset;
}

static RTS_UI8* AreaBase(APPLICATION* pApp, RTS_UI16 usArea) {
  RTS_UI8* p = nullptr;
  return AppGetAreaPointer(pApp, usArea, &p) == ERR_OK ? p : nullptr;
}

static void* Ptr(RTS_UI32 ul) { return reinterpret_cast<void*>(static_cast<uintptr_t>(ul)); }

static void FlushArea(APPLICATION* pApp, RTS_UI16 usArea) {
  if (pISysCpuHandling == nullptr || usArea >= APP_NUM_OF_AREAS) return;
  RTS_UINTPTR ulProcess = 0;
  pISysCpuHandling->ISysCpuGetCurrentProcess(&ulProcess);
  pISysCpuHandling->ISysCpuFlushInstructionCache(ulProcess, pApp->apArea[usArea].get(), pApp->aulAreaSize[usArea]);
}

RTS_RESULT AppBPGetCode(void* pAddress, RTS_UI8* pbyCode, RTS_I32* piSize) {
  if (pISysCpuHandling == nullptr) return ERR_NOTINITIALIZED;
  return pISysCpuHandling->ISysCpuGetBreakpointCode(nullptr, pAddress, pbyCode, piSize);
}

// A block of a shared pool, which grows by one heap block when it is used
// up: 17 when the heap refuses, 1 when the block is still not there.
// Clients set breakpoints: the pools grow by at most s_iMaxGrown blocks
// all together, and a record beyond is refused with 17.
static RTS_UI32 s_ulGrown = 0;
static RTS_I32 s_iMaxGrown = APPBP_MAX_GROWN_DEFAULT;
static void* TakeRecord(RTS_HANDLE hPool, RTS_RESULT* pResult) {
  if (pICmpMemPool == nullptr || hPool == RTS_INVALID_HANDLE) return *pResult = ERR_FAILED, nullptr;
  void* p = pICmpMemPool->IMemPoolGetBlock(hPool, nullptr);
  if (p == nullptr) {
    if (s_iMaxGrown <= 0 || s_ulGrown >= static_cast<RTS_UI32>(s_iMaxGrown)) return *pResult = ERR_NOMEMORY, nullptr;
    if (pICmpMemPool->IMemPoolExtendDynamic(hPool, APPBP_COMPONENT_NAME, 1) != ERR_OK)
      return *pResult = ERR_NOMEMORY, nullptr;
    s_ulGrown++;
    p = pICmpMemPool->IMemPoolGetBlock(hPool, nullptr);
  }
  *pResult = p != nullptr ? ERR_OK : ERR_FAILED;
  return p;
}

/* ---- code patching ------------------------------------------------------- */

static void PostCodePatch(RTS_UI8* pbyDest, const RTS_UI8* pbySource, RTS_I32 iSize, RTS_I32 bBefore) {
  if (pICmpEventMgr == nullptr || s_hEventCodePatch == RTS_INVALID_HANDLE) return;
  EVTPARAM_CmpAppBP_CodePatch p;
  p.pbyDest.set(pbyDest);
  p.pbySource.set(pbySource);
  p.iSize = iSize;
  p.bBefore = bBefore;
  pICmpEventMgr->IEventPost2(s_hEventCodePatch, EVTPARAMID_CmpAppBP_CodePatch, EVTVERSION_CmpAppBP_CodePatch, &p);
}

RTS_RESULT AppPatchCode(RTS_UI8* pbyDest, const RTS_UI8* pbySource, RTS_I32 iSize) {
  if (pbyDest == nullptr || pbySource == nullptr || iSize <= 0 || iSize > BP_MAX_CODE) return ERR_PARAMETER;
  PostCodePatch(pbyDest, pbySource, iSize, 1);
  uintptr_t a = reinterpret_cast<uintptr_t>(pbyDest);
  uintptr_t w = a & ~static_cast<uintptr_t>(7);
  if (a + static_cast<uintptr_t>(iSize) <= w + 8) {
    // Inside one aligned word: a task running over it sees the old or
    // the new instruction, never half of each.
    RTS_UI64* pWord = reinterpret_cast<RTS_UI64*>(w);
    RTS_UI64 ullOld = __atomic_load_n(pWord, __ATOMIC_RELAXED);
    RTS_UI64 ullNew;
    do {
      ullNew = ullOld;
      memcpy(reinterpret_cast<RTS_UI8*>(&ullNew) + (a - w), pbySource, static_cast<size_t>(iSize));
    } while (!__atomic_compare_exchange_n(pWord, &ullOld, ullNew, false, __ATOMIC_SEQ_CST, __ATOMIC_RELAXED));
  } else {
    memcpy(pbyDest, pbySource, static_cast<size_t>(iSize));
  }
  PostCodePatch(pbyDest, pbySource, iSize, 0);
  return ERR_OK;
}

/* ---- breakpoint records --------------------------------------------------- */

static RTS_RESULT CreateList(RTS_UI32* pulHandle, RTS_UI8* pStorage) {
  if (*pulHandle != 0 && *pulHandle != RTS_IEC_INVALID_HANDLE) return ERR_OK;
  if (pICmpMemPool == nullptr) return ERR_NOTINITIALIZED;
  RTS_RESULT r = ERR_OK;
  RTS_HANDLE h = pICmpMemPool->IMemPoolCreateStatic(0, APP_LIST_POOL_LEN, pStorage, &r);
  if (h == RTS_INVALID_HANDLE) return r != ERR_OK ? r : ERR_FAILED;
  *pulHandle = ToIecHandle(h);
  return ERR_OK;
}

RTS_RESULT AppBPInit(APPLICATION* pApp) {
  if (pApp == nullptr) return ERR_PARAMETER;
  RTS_RESULT r = CreateList(&pApp->hBreakpointList, pApp->BreakpointListPool);
  if (r != ERR_OK) return r;
  return CreateList(&pApp->hFlowList, pApp->FlowListPool);
}

static void FreeFlowBuffer(APPLICATION* pApp) {
  RTS_UI8* p = pApp->pFlowBuffer.get();
  if (p == nullptr) return;
  if (pApp->bFlowBufferFromPool != 0 && pICmpMemPool != nullptr) {
    pICmpMemPool->IMemPoolRemoveUsedBlockFromPool(p, s_hFlowServicePool);
    pICmpMemPool->IMemPoolPutBlock(p);
  } else if (pISysMem != nullptr) {
    pISysMem->ISysMemFreeData(APPBP_COMPONENT_NAME, p);
  }
  pApp->pFlowBuffer.setRaw(0);
  pApp->bFlowBufferFromPool = 0;
}

RTS_RESULT AppBPExit(APPLICATION* pApp) {
  if (pApp == nullptr || pApp->hBreakpointList == RTS_IEC_INVALID_HANDLE) return ERR_OK;
  AppBPDeleteAll(pApp, 0);
  RTS_HANDLE h = BPList(pApp);
  if (h != RTS_INVALID_HANDLE && pICmpMemPool != nullptr) pICmpMemPool->IMemPoolDelete(h, APPBP_COMPONENT_NAME);
  pApp->hBreakpointList = RTS_IEC_INVALID_HANDLE;
  h = FlowList(pApp);
  if (h != RTS_INVALID_HANDLE && pICmpMemPool != nullptr) pICmpMemPool->IMemPoolDelete(h, APPBP_COMPONENT_NAME);
  pApp->hFlowList = RTS_IEC_INVALID_HANDLE;
  FreeFlowBuffer(pApp);
  return ERR_OK;
}

// A new record, zeroed, with its position, kind, code and no condition.
static void FillRecord(Breakpoint* p, APPLICATION* pApp, RTS_UI16 usArea, RTS_UI32 ulOffset, RTS_UI32 ulNextOffset1,
                       RTS_UI32 ulNextOffset2, RTS_UI32 ulType, RTS_I32 iCodeSize, const RTS_UI8* pbyCode,
                       RTS_UI32 ulSessionId) {
  memset(static_cast<void*>(p), 0, sizeof(*p));
  p->pApp.set(pApp);
  p->usArea = usArea;
  p->ulOffset = ulOffset;
  p->ulType = ulType;
  p->ulCodeSize = static_cast<RTS_UI32>(iCodeSize);
  p->ulSessionId = ulSessionId;
  memcpy(p->abyBreakpointCode, pbyCode, static_cast<size_t>(iCodeSize));
  p->ulNextOffset1 = ulNextOffset1;
  p->ulNextOffset2 = ulNextOffset2;
  p->usInstanceArea = APP_AREA_NONE;
  p->ulInstanceOffset = 0xFFFFFFFFu;
  p->ulInstanceFrameOffset = 0xFFFFFFFFu;
}

RTS_RESULT AppBPSet(APPLICATION* pApp, RTS_UI16 usArea, RTS_UI32 ulOffset, RTS_UI32 ulNextOffset1,
                    RTS_UI32 ulNextOffset2, RTS_UI32 ulType, RTS_I32 iCodeSize, const RTS_UI8* pbyCode,
                    RTS_UI32 ulSessionId, Breakpoint** ppBP) {
  if (pApp == nullptr || pbyCode == nullptr || iCodeSize <= 0) return ERR_FAILED;
  if (iCodeSize > BP_MAX_CODE) return ERR_PARAMETER;
  RTS_UI8* pCode = AppBPCodeAddress(pApp, usArea, ulOffset, static_cast<RTS_UI32>(iCodeSize));
  RTS_HANDLE hList = BPList(pApp);
  if (pCode == nullptr || hList == RTS_INVALID_HANDLE) return ERR_FAILED;
  Breakpoint* pHolder = nullptr;
  Breakpoint* pSame = FindIn<Breakpoint>(hList, [&](Breakpoint* b) {
    if (b->usArea != usArea || b->ulOffset != ulOffset) return false;
    // The code holds this record's breakpoint bytes: its saved bytes are
    // the ones to keep.
    if ((ulType == BP_TEMPORARY && (b->ulType == BP_NORMAL || b->ulType == BP_FLOW)) ||
        (ulType == BP_NORMAL && b->ulType == BP_FLOW)) {
      if (pHolder == nullptr) pHolder = b;
      return false;
    }
    return true;
  });
  if (pSame != nullptr) {
    if (ppBP != nullptr) *ppBP = pSame;
    return ERR_OK;
  }
  RTS_RESULT r = ERR_OK;
  Breakpoint* pBP = static_cast<Breakpoint*>(TakeRecord(s_hBPPool, &r));
  if (pBP == nullptr) return r;
  if (ppBP != nullptr) *ppBP = pBP;
  FillRecord(pBP, pApp, usArea, ulOffset, ulNextOffset1, ulNextOffset2, ulType, iCodeSize, pbyCode, ulSessionId);
  pBP->lHitCountValue = -1;
  if (pHolder != nullptr)
    memcpy(pBP->abySavedCode, pHolder->abySavedCode, sizeof(pBP->abySavedCode));
  else
    memcpy(pBP->abySavedCode, pCode, static_cast<size_t>(iCodeSize));
  // The record first: a task reaching the call finds it, or it would
  // call the handler again and again, never leaving the processor to the
  // setter.
  pICmpMemPool->IMemPoolAddUsedBlockToPool(pBP, hList);
  AppPatchCode(pCode, pBP->abyBreakpointCode, iCodeSize);
  FlushArea(pApp, usArea);
  return ERR_OK;
}

RTS_RESULT AppBPDelete2(APPLICATION* pApp, Breakpoint* pBP) {
  RTS_HANDLE hList = pApp != nullptr ? BPList(pApp) : RTS_INVALID_HANDLE;
  if (pBP == nullptr || hList == RTS_INVALID_HANDLE || pICmpMemPool == nullptr) return ERR_OK;
  pICmpMemPool->IMemPoolRemoveUsedBlockFromPool(pBP, hList);
  pICmpMemPool->IMemPoolPutBlock(pBP);
  return ERR_OK;
}

// Deletes the first record at the position that f accepts: its saved
// bytes go back into the code.
template <class F>
static RTS_RESULT DeleteWhere(APPLICATION* pApp, RTS_UI16 usArea, RTS_UI32 ulOffset, F f) {
  if (pApp == nullptr || AreaBase(pApp, usArea) == nullptr) return ERR_FAILED;
  RTS_HANDLE hList = BPList(pApp);
  if (hList == RTS_INVALID_HANDLE) return ERR_PARAMETER;
  ListLock lock(hList);
  Breakpoint* pBP = FindIn<Breakpoint>(
      hList, [&](Breakpoint* b) { return b->pApp.get() == pApp && b->usArea == usArea && b->ulOffset == ulOffset && f(b); });
  if (pBP == nullptr) return ERR_PARAMETER;
  RTS_UI8* pCode = AppBPCodeAddress(pApp, usArea, ulOffset, pBP->ulCodeSize);
  if (pCode != nullptr) AppPatchCode(pCode, pBP->abySavedCode, static_cast<RTS_I32>(pBP->ulCodeSize));
  AppBPDelete2(pApp, pBP);
  FlushArea(pApp, usArea);
  return ERR_OK;
}

RTS_RESULT AppBPDelete(APPLICATION* pApp, RTS_UI16 usArea, RTS_UI32 ulOffset, RTS_UI32 ulSessionId) {
  return DeleteWhere(pApp, usArea, ulOffset,
                     [ulSessionId](Breakpoint* b) { return ulSessionId == 0 || b->ulSessionId == ulSessionId; });
}

RTS_RESULT AppBPDeleteFlow(APPLICATION* pApp, RTS_UI16 usArea, RTS_UI32 ulOffset, RTS_UI32 ulSessionId) {
  return DeleteWhere(pApp, usArea, ulOffset, [ulSessionId](Breakpoint* b) {
    return b->ulType == BP_FLOW && (ulSessionId == 0 || b->ulSessionId == ulSessionId);
  });
}

RTS_RESULT AppBPDeleteAll(APPLICATION* pApp, RTS_UI32 ulSessionId) {
  if (pApp == nullptr) return ERR_PARAMETER;
  RTS_HANDLE hList = BPList(pApp);
  if (hList == RTS_INVALID_HANDLE) return ERR_OK;
  {
    ListLock lock(hList);
    bool bDeleted = true;
    while (bDeleted) {
      bDeleted = false;
      for (RTS_BCB* b = FirstOf(hList); b != nullptr && !bDeleted; b = b->pNext.get()) {
        Breakpoint* pBP = DataOf<Breakpoint>(b);
        bDeleted = AppBPDelete(pApp, pBP->usArea, pBP->ulOffset, ulSessionId) == ERR_OK;
      }
    }
  }
  RTS_RESULT r = AppFlowDeleteAll(pApp);
  if (r != ERR_OK) return r;
  AppResetOperatingState(pApp, PLC_STATE_FLOW_ACTIVE);
  return ERR_OK;
}

RTS_RESULT AppBPUpdate(APPLICATION* pApp, RTS_UI32 ulMode) {
  if (pApp == nullptr || pApp->hDebugTask == RTS_IEC_INVALID_HANDLE) return ERR_PARAMETER;
  RTS_HANDLE hList = BPList(pApp);
  if (hList == RTS_INVALID_HANDLE) return ERR_OK;
  ListLock lock(hList);
  RTS_BCB* b = FirstOf(hList);
  while (b != nullptr) {
    Breakpoint* pBP = DataOf<Breakpoint>(b);
    RTS_BCB* pNext = b->pNext.get();
    if (AreaBase(pApp, pBP->usArea) == nullptr) return ERR_FAILED;
    if (pBP->ulType == BP_NORMAL || pBP->ulType == BP_FLOW ||
        (pBP->ulType == BP_TEMPORARY && (ulMode == 3 || ulMode == 4))) {
      RTS_UI8* pCode = AppBPCodeAddress(pApp, pBP->usArea, pBP->ulOffset, pBP->ulCodeSize);
      RTS_UI8 abyCode[BP_MAX_CODE];
      RTS_I32 iSize = 0;
      if (pCode != nullptr && AppBPGetCode(pCode, abyCode, &iSize) == ERR_OK &&
          iSize == static_cast<RTS_I32>(pBP->ulCodeSize))
        AppPatchCode(pCode, abyCode, iSize);
      FlushArea(pApp, pBP->usArea);
    } else if (pBP->ulType == BP_STEP || ulMode != 3) {
      AppBPDelete(pApp, pBP->usArea, pBP->ulOffset, pBP->ulSessionId);
      pNext = FirstOf(hList);
    } else {
      FlushArea(pApp, pBP->usArea);
    }
    b = pNext;
  }
  return ERR_OK;
}

Breakpoint* AppBPGetFirst(APPLICATION* pApp, RTS_RESULT* pResult) {
  RTS_HANDLE hList = pApp != nullptr ? BPList(pApp) : RTS_INVALID_HANDLE;
  if (pApp == nullptr) return SetResultNull<Breakpoint>(pResult, ERR_PARAMETER);
  RTS_BCB* b = nullptr;
  if (hList != RTS_INVALID_HANDLE) {
    ListLock lock(hList);
    b = FirstOf(hList);
  }
  if (b == nullptr) return SetResultNull<Breakpoint>(pResult, ERR_NO_OBJECT);
  if (pResult != nullptr) *pResult = ERR_OK;
  return DataOf<Breakpoint>(b);
}

Breakpoint* AppBPGetNext(APPLICATION* pApp, Breakpoint* pBP, RTS_RESULT* pResult) {
  RTS_HANDLE hList = pApp != nullptr ? BPList(pApp) : RTS_INVALID_HANDLE;
  if (pApp == nullptr || pBP == nullptr) return SetResultNull<Breakpoint>(pResult, ERR_PARAMETER);
  RTS_BCB* b = nullptr;
  if (hList != RTS_INVALID_HANDLE) {
    ListLock lock(hList);
    b = HeaderOf(pBP)->pNext.get();
  }
  if (b == nullptr) return SetResultNull<Breakpoint>(pResult, ERR_NO_OBJECT);
  if (pResult != nullptr) *pResult = ERR_OK;
  return DataOf<Breakpoint>(b);
}

static bool HasDebugTask(APPLICATION* pApp) {
  return pApp != nullptr && pApp->hDebugTask != RTS_IEC_INVALID_HANDLE;
}

RTS_RESULT AppBPGetHitCount(APPLICATION* pApp, RTS_UI32* pulHitCount) {
  if (pulHitCount == nullptr || !HasDebugTask(pApp)) return ERR_PARAMETER;
  Breakpoint* pBP = FindIn<Breakpoint>(BPList(pApp), [](Breakpoint* b) { return b->usHit != 0; });
  if (pBP == nullptr) return ERR_FAILED;
  *pulHitCount = pBP->ulHitCount;
  return ERR_OK;
}

RTS_RESULT AppBPLeave(APPLICATION* pApp) {
  if (!HasDebugTask(pApp)) return ERR_OK;
  if (pICmpIecTask == nullptr) return ERR_NOTINITIALIZED;
  return pICmpIecTask->IIecTaskDebugLeave(FromIecHandle(pApp->hDebugTask));
}

RTS_RESULT AppBPStep(APPLICATION* pApp) {
  if (!HasDebugTask(pApp)) return ERR_PARAMETER;
  if (FindIn<Breakpoint>(BPList(pApp), [](Breakpoint* b) { return b->usHit != 0; }) == nullptr) return ERR_FAILED;
  AppSetState(pApp, AS_DEBUG_STEP);
  AppBPLeave(pApp);
  return ERR_OK;
}

/* ---- flow points ------------------------------------------------------------ */

RTS_RESULT AppFlowSet(APPLICATION* pApp, RTS_UI16 usArea, RTS_UI32 ulOffset, RTS_UI32 ulNextOffset1,
                      RTS_UI32 ulNextOffset2, RTS_UI32 ulType, RTS_I32 iCodeSize, const RTS_UI8* pbyCode,
                      RTS_UI32 ulSessionId, Flowpoint** ppFlow) {
  if (pApp == nullptr || pbyCode == nullptr || iCodeSize <= 0) return ERR_FAILED;
  if (iCodeSize > BP_MAX_CODE) return ERR_PARAMETER;
  RTS_HANDLE hList = FlowList(pApp);
  if (AppBPCodeAddress(pApp, usArea, ulOffset, static_cast<RTS_UI32>(iCodeSize)) == nullptr ||
      hList == RTS_INVALID_HANDLE || pICmpMemPool == nullptr)
    return ERR_FAILED;
  Flowpoint* pFlow =
      static_cast<Flowpoint*>(pICmpMemPool->IMemPoolGetBlock2(s_hFlowPool, 0, APPBP_COMPONENT_NAME, nullptr));
  if (pFlow == nullptr) return ERR_FAILED;
  FillRecord(pFlow, pApp, usArea, ulOffset, ulNextOffset1, ulNextOffset2, ulType, iCodeSize, pbyCode, ulSessionId);
  pICmpMemPool->IMemPoolAddUsedBlockToPool(pFlow, hList);
  if (ppFlow != nullptr) *ppFlow = pFlow;
  return ERR_OK;
}

RTS_RESULT AppFlowDeleteAll(APPLICATION* pApp) {
  if (pApp == nullptr) return ERR_PARAMETER;
  RTS_HANDLE hList = FlowList(pApp);
  if (hList == RTS_INVALID_HANDLE || pICmpMemPool == nullptr) return ERR_OK;
  ListLock lock(hList);
  RTS_BCB* b;
  while ((b = FirstOf(hList)) != nullptr) {
    Flowpoint* pFlow = DataOf<Flowpoint>(b);
    pICmpMemPool->IMemPoolRemoveUsedBlockFromPool(pFlow, hList);
    pICmpMemPool->IMemPoolPutBlock(pFlow);
  }
  return ERR_OK;
}

bool AppFlowListEmpty(APPLICATION* pApp) {
  RTS_HANDLE hList = FlowList(pApp);
  if (hList == RTS_INVALID_HANDLE) return true;
  ListLock lock(hList);
  return FirstOf(hList) == nullptr;
}

Flowpoint* GetFlowByAreaOffset(APPLICATION* pApp, RTS_UI16 usArea, RTS_UI32 ulOffset, RTS_UI16 usInstanceArea,
                               RTS_UI32 ulInstanceOffset) {
  if (pApp == nullptr) return nullptr;
  bool bNoInstance = ulInstanceOffset == 0xFFFFFFFFu && usInstanceArea == APP_AREA_NONE;
  return FindIn<Flowpoint>(FlowList(pApp), [&](Flowpoint* f) {
    return f->usArea == usArea && f->ulOffset == ulOffset &&
           (bNoInstance || (f->ulInstanceOffset == ulInstanceOffset && f->usInstanceArea == usInstanceArea));
  });
}

static bool FlowValid(RTS_HANDLE hList, Flowpoint* pFlow) {
  return FindIn<Flowpoint>(hList, [pFlow](Flowpoint* f) { return f == pFlow; }) != nullptr;
}

// Calls f on every flow point under the flow lock; stops at its first
// failure, which it returns.
template <class F>
static RTS_RESULT ForEachFlow(APPLICATION* pApp, F f) {
  if (pApp == nullptr) return ERR_PARAMETER;
  RTS_HANDLE hList = FlowList(pApp);
  if (hList == RTS_INVALID_HANDLE) return ERR_OK;
  ListLock lock(hList);
  for (RTS_BCB* b = FirstOf(hList); b != nullptr; b = b->pNext.get()) {
    RTS_RESULT r = f(DataOf<Flowpoint>(b));
    if (r != ERR_OK) return r;
  }
  return ERR_OK;
}

RTS_RESULT AppDeleteAllFlowpointsFromBreakpoints(APPLICATION* pApp) {
  return ForEachFlow(pApp, [pApp](Flowpoint* f) -> RTS_RESULT {
    AppBPDeleteFlow(pApp, f->usArea, f->ulOffset, f->ulSessionId);
    return ERR_OK;
  });
}

RTS_RESULT AppSetAllFlowpointsAsBreakpoints(APPLICATION* pApp) {
  return ForEachFlow(pApp, [pApp](Flowpoint* f) -> RTS_RESULT {
    f->usHit = 0;
    Breakpoint* pBP = nullptr;
    RTS_RESULT r = AppBPSet(pApp, f->usArea, f->ulOffset, f->ulNextOffset1, f->ulNextOffset2, BP_FLOW,
                            static_cast<RTS_I32>(f->ulCodeSize), f->abyBreakpointCode, f->ulSessionId, &pBP);
    if (r != ERR_OK) return r;
    pBP->usInstanceArea = f->usInstanceArea;
    pBP->ulInstanceOffset = f->ulInstanceOffset;
    pBP->ulInstanceFrameOffset = f->ulInstanceFrameOffset;
    return ERR_OK;
  });
}

static APPLICATION* FlowTaskApp(RTS_HANDLE hTask) {
  Task_Desc* pTask = static_cast<Task_Desc*>(hTask);
  if (pTask == nullptr || hTask == RTS_INVALID_HANDLE) return nullptr;
  APPLICATION* pApp = pTask->pAppl;
  if (pApp == nullptr || pApp->bFlowActive == 0 || pTask->iId != pApp->ulFlowTaskId) return nullptr;
  return pApp;
}

void AppFlowBeforeTask(RTS_HANDLE hTask) {
  APPLICATION* pApp = FlowTaskApp(hTask);
  if (pApp != nullptr) AppSetAllFlowpointsAsBreakpoints(pApp);
}

void AppFlowAfterTask(RTS_HANDLE hTask) {
  APPLICATION* pApp = FlowTaskApp(hTask);
  if (pApp == nullptr) return;
  AppDeleteAllFlowpointsFromBreakpoints(pApp);
  if (pApp->bFlowKeep == 0) pApp->bFlowActive = 0;
  pApp->bFlowKeep = 0;
}

RTS_RESULT ReadFlowMonitoringValues(APPLICATION* pApp, BINTAGREADER* pReader, BINTAGWRITER* pWriter,
                                    RTS_UI16 usPassed) {
  ICmpBinTagUtil* bt = pICmpBinTagUtil;
  if (bt == nullptr || pReader == nullptr) return ERR_FAILED;
  RTS_UI32 ulTag = 0;
  while (BTagEnterNext(bt, pReader, 0, &ulTag)) {
    if (ulTag != 0x83) continue;
    RTS_UI32 ulInner = 0;
    RTS_UI8* pc = nullptr;
    RTS_UI32 ulLen = 0;
    if (!BTagEnterNext(bt, pReader, 1, &ulInner) || ulInner != 0x13 ||
        bt->IBTagReaderGetContent(pReader, &pc, &ulLen) != ERR_OK || pc == nullptr || ulLen < 6)
      return ERR_FAILED;
    RTS_UI16 usAction, usSize, usId;
    memcpy(&usAction, pc, 2);
    memcpy(&usSize, pc + 2, 2);
    memcpy(&usId, pc + 4, 2);
    // The value lies in the tag: a size beyond it would reach past the buffer.
    if (usSize > ulLen - 6) return ERR_FAILED;
    RTS_UI8* pValue = pc + 6;
    // Out of the value tag: the monitoring service enters the expression.
    RTS_I32 moved = 0;
    if (bt->IBTagReaderSkipContent(pReader) != ERR_OK || bt->IBTagReaderMoveNext(pReader, &moved) != ERR_OK ||
        moved != BTAG_MOVE_LEFT)
      return ERR_FAILED;
    if (usAction == 2 && pWriter == nullptr) {
      usAction = 1;
      memcpy(pc, &usAction, 2);
      if (pICmpMonitor != nullptr) pICmpMonitor->IMonitoringWriteValue(pApp, pReader, pValue, usSize);
    } else if (usAction == 1 && usPassed == 0) {
      if (pICmpMonitor != nullptr) pICmpMonitor->IMonitoringReadValue(pApp, pReader, pValue, usSize);
    }
    if (pWriter != nullptr) {
      RTS_UI16 aus[3] = {usId, usPassed, usSize};
      bt->IBTagWriterStartTag(pWriter, 0x17, BTAG_ALIGN(4, 0), 1);
      bt->IBTagWriterAppendBlob(pWriter, aus, sizeof(aus));
      bt->IBTagWriterAppendBlob(pWriter, pValue, usSize);
      bt->IBTagWriterAppendFillBytes(pWriter, 0, BTAG_ALIGN(4, 0));
      bt->IBTagWriterEndTag(pWriter, 0x17);
    }
  }
  return ERR_OK;
}

/* ---- the debug handler ------------------------------------------------------- */

static Breakpoint* GetBP(APPLICATION* pApp, RTS_UI32 ulAddress) {
  return FindIn<Breakpoint>(BPList(pApp), [&](Breakpoint* b) {
    RTS_UI8* pBase = AreaBase(pApp, b->usArea);
    return pBase != nullptr && pBase + b->ulOffset == static_cast<RTS_UI8*>(Ptr(ulAddress));
  });
}

static bool ReadWord(RTS_UI32 ulAddress, RTS_UI32* pul) {
  void* p = Ptr(ulAddress);
  if (pISysMem != nullptr && pISysMem->ISysMemIsValidPointer(p, 4, 0) != ERR_OK) return false;
  memcpy(pul, p, 4);
  return true;
}

// The flow point of a flow breakpoint: with an instance condition, the one
// of the instance whose address the frame holds.
static Flowpoint* FlowOfBreakpoint(APPLICATION* pApp, const Breakpoint* pBP, RTS_UI32 ulFrame) {
  RTS_HANDLE hList = FlowList(pApp);
  ListLock lock(hList);
  Flowpoint* pFlow = GetFlowByAreaOffset(pApp, pBP->usArea, pBP->ulOffset, APP_AREA_NONE, 0xFFFFFFFFu);
  RTS_UI32 ulInstance = 0;
  if (pFlow != nullptr && pFlow->usInstanceArea != APP_AREA_NONE &&
      ReadWord(ulFrame + pFlow->ulInstanceFrameOffset, &ulInstance)) {
    RTS_UI16 usArea = APP_AREA_NONE;
    RTS_UI32 ulOffset = 0;
    if (AppGetAreaOffsetByAddress(pApp, Ptr(ulInstance), &usArea, &ulOffset) == ERR_OK)
      pFlow = GetFlowByAreaOffset(pApp, pBP->usArea, pBP->ulOffset, usArea, ulOffset);
  }
  return pFlow;
}

static bool ConditionsHold(APPLICATION* pApp, Breakpoint* pBP, Task_Desc* pTask, bool bFlow, bool bFlowFound,
                           RTS_UI32 ulFrame) {
  bool bHalt = true;
  if (pBP->ulTaskMask != 0) {
    bool bMine = false;
    for (int i = 0; i < 32 && !bMine; i++)
      bMine = (pBP->ulTaskMask & (1u << i)) != 0 && pICmpIecTask != nullptr &&
              pICmpIecTask->IIecTaskGetByIndex(pApp, i, nullptr) == pTask;
    bHalt = bHalt && bMine;
  }
  RTS_I32 lHits = static_cast<RTS_I32>(pBP->ulHitCount);
  switch (pBP->usCondition) {
    case BP_CONDITION_EQUAL:
      bHalt = bHalt && lHits == pBP->lHitCountValue;
      break;
    case BP_CONDITION_MULTIPLE:
      // A multiple of 0 is no condition that can hold.
      bHalt = bHalt && pBP->lHitCountValue != 0 && lHits % pBP->lHitCountValue == 0;
      break;
    case BP_CONDITION_GREATER_EQUAL:
      bHalt = bHalt && lHits >= pBP->lHitCountValue;
      break;
    default:
      break;
  }
  if (bFlow) bHalt = bHalt && bFlowFound;
  if (!bFlow && pBP->ulInstanceOffset != 0xFFFFFFFFu && pBP->usInstanceArea != APP_AREA_NONE &&
      pBP->ulInstanceFrameOffset != 0xFFFFFFFFu) {
    RTS_UI8* pInstanceBase = AreaBase(pApp, pBP->usInstanceArea);
    RTS_UI32 ulWord = 0;
    if (pInstanceBase != nullptr)
      bHalt = bHalt && ReadWord(ulFrame + pBP->ulInstanceFrameOffset, &ulWord) &&
              Ptr(ulWord) == pInstanceBase + pBP->ulInstanceOffset;
  }
  return bHalt;
}

static void CaptureFlow(APPLICATION* pApp, Flowpoint* pFlow) {
  RTS_HANDLE hList = FlowList(pApp);
  ListLock lock(hList);
  if (!FlowValid(hList, pFlow) || pICmpBinTagUtil == nullptr) return;
  pFlow->usHit = 1;
  BINTAGREADER reader;
  RTS_UI8* pTags = static_cast<RTS_UI8*>(Ptr(pFlow->ulHitCount));
  if (pTags == nullptr || pFlow->lHitCountValue <= 0) return;
  pICmpBinTagUtil->IBTagReaderInit(&reader, pTags, static_cast<RTS_UI32>(pFlow->lHitCountValue));
  ReadFlowMonitoringValues(pApp, &reader, nullptr, 0);
}

void AppBPDebugLock(bool bTake) {
  if (s_pSemDebug == nullptr) return;
  if (bTake)
    s_pSemDebug->ISysSemEnter();
  else
    s_pSemDebug->ISysSemLeave();
}

RTS_UI32 AppDebugHandler(RTS_UI32 ulCodeAddress, RTS_UI32 ulSP, RTS_UI32 ulBP) {
  RTS_HANDLE hTask = RTS_INVALID_HANDLE;
  Task_Desc* pTask = nullptr;
  Breakpoint* pBP = nullptr;
  Breakpoint copy;
  bool bHalt = true, bFlow = false, bFlowFound = true, bStepDone = false, bLooped = false;
  RTS_UI32 ulKind = BP_STEP;
  RTS_UI32 ulNext = ulCodeAddress;
  Flowpoint* pFlow = nullptr;

  if (pICmpIecTask != nullptr) {
    RTS_RESULT r = ERR_FAILED;
    hTask = pICmpIecTask->IIecTaskGetCurrent(&r);
    if (r != ERR_OK || hTask == nullptr) hTask = RTS_INVALID_HANDLE;
    if (hTask != RTS_INVALID_HANDLE) pTask = pICmpIecTask->IIecTaskGetDesc(hTask);
  }
  APPLICATION* pApp = nullptr;
  if (pTask != nullptr) {
    pApp = pTask->pAppl;
    pTask->bIgnoreWatchdogInCycle = 1;
  } else {
    pApp = AppGetApplicationByAreaAddress(Ptr(ulCodeAddress), nullptr);
  }
  // No application owns the code, so no record holds its bytes: go on
  // behind the call, as without a debugger.
  if (pApp == nullptr) return ulCodeAddress + SYSCPU_BREAKPOINT_SIZE;
  RTS_UI32 ulTask = hTask != RTS_INVALID_HANDLE ? ToIecHandle(hTask) : RTS_IEC_INVALID_HANDLE;

  AppBPDebugLock(true);
  if (pApp->hDebugTask == RTS_IEC_INVALID_HANDLE) pApp->hDebugTask = ulTask;
  pBP = GetBP(pApp, ulCodeAddress);
  if (pBP != nullptr && pApp->hDebugTask != ulTask && pBP->ulType == BP_TEMPORARY) {
    copy = *pBP;
    pBP = &copy;
  }
  if (pBP != nullptr && pBP->ulType >= BP_FLOW && pBP->ulType <= 6) bFlow = true;
  if (pBP != nullptr && pBP->ulType == BP_STEP) {
    AppBPUpdate(pApp, 3);
    if (pICmpIecTask != nullptr) pICmpIecTask->IIecTaskEnableSchedulingAll(pApp);
    pBP = nullptr;
    bStepDone = true;
  }
  AppBPDebugLock(false);

  if (pBP != nullptr) {
    pFlow = FlowOfBreakpoint(pApp, pBP, ulBP);
    bFlowFound = pFlow != nullptr;
  }

  bHalt = pApp->hDebugTask == ulTask;
  if (bHalt) {
    if (pBP != nullptr) {
      pBP->usHit = 1;
      pBP->ulHitCount++;
      bHalt = ConditionsHold(pApp, pBP, pTask, bFlow, bFlowFound, ulBP);
      ulKind = pBP->ulType;
      if (!(pBP->ulType == BP_NORMAL || pBP->ulType == BP_FLOW || (pBP->ulType == BP_TEMPORARY && !bHalt)))
        pBP = nullptr;
    }
    if (!bStepDone && !bFlow) AppBPUpdate(pApp, bHalt ? ulKind : 3);
    if (pICmpIecTask != nullptr) pICmpIecTask->IIecTaskEnableSchedulingAll(pApp);
  }

  if (bHalt && hTask != RTS_INVALID_HANDLE && pICmpIecTask != nullptr) {
    RegContext ctx = {ulCodeAddress, ulBP, ulSP};
    pICmpIecTask->IIecTaskSetContext(hTask, &ctx);
    if (pFlow != nullptr) CaptureFlow(pApp, pFlow);
    if (ulKind == BP_NORMAL || ulKind == BP_TEMPORARY) {
      AppSetState(pApp, AS_DEBUG_HALT_ON_BP);
      RTS_RESULT rEnter = pICmpIecTask->IIecTaskDebugEnter(hTask);
      while (AppGetState(pApp, nullptr) == AS_DEBUG_HALT_ON_BP) {
        if (s_bCommCycle != 0 && rEnter != BP_DEBUG_LOOP_BUSY) AppBPCallHook(CH_COMM_CYCLE, 0, 0, 0);
        pICmpIecTask->IIecTaskDebugLoop(hTask);
      }
      bLooped = true;
    }
    if (pICmpIecTask->IIecTaskGetContext(hTask, &ctx) == ERR_OK) ulNext = ctx.IP;
    pBP = GetBP(pApp, ulNext);
    RegContext zero = {0, 0, 0};
    pICmpIecTask->IIecTaskSetContext(hTask, &zero);
    if (AppGetState(pApp, nullptr) == AS_RUN) pApp->hDebugTask = RTS_IEC_INVALID_HANDLE;
    if (bLooped) pICmpIecTask->IIecTaskDebugLeave(hTask);
  }

  if (pBP != nullptr) {
    pBP->usHit = 0;
    RTS_UI8* pBase = AreaBase(pApp, pBP->usArea);
    if (pBase != nullptr) {
      if (!(bFlow && bFlowFound)) {
        RTS_UI32 aulNext[2] = {pBP->ulNextOffset1, pBP->ulNextOffset2};
        for (RTS_UI32 ulOffset : aulNext) {
          if (ulOffset == 0xFFFFFFFFu) continue;
          RTS_UI8 abyCode[BP_MAX_CODE];
          RTS_I32 iSize = 0;
          if (AppBPGetCode(pBase + ulOffset, abyCode, &iSize) != ERR_OK ||
              AppBPSet(pApp, pBP->usArea, ulOffset, 0xFFFFFFFFu, 0xFFFFFFFFu, BP_STEP, iSize, abyCode,
                       pBP->ulSessionId, nullptr) != ERR_OK)
            break;
          if (pICmpIecTask != nullptr) pICmpIecTask->IIecTaskDisableSchedulingAll(pApp, hTask);
        }
      }
      RTS_UI8* pCode = AppBPCodeAddress(pApp, pBP->usArea, pBP->ulOffset, pBP->ulCodeSize);
      if (pCode != nullptr) AppPatchCode(pCode, pBP->abySavedCode, static_cast<RTS_I32>(pBP->ulCodeSize));
      FlushArea(pApp, pBP->usArea);
    }
  }
  return ulNext;
}

RTS_RESULT AppBPCallHook(RTS_UI32 ulHook, RTS_UINTPTR ulParam1, RTS_UINTPTR ulParam2, int bReverse) {
  return s_pfCMCallHook != nullptr ? s_pfCMCallHook(ulHook, ulParam1, ulParam2, bReverse) : ERR_FAILED;
}

/* ---- call stack ------------------------------------------------------------ */

static void ClearEntry(CallstackEntry* pEntry) {
  memset(pEntry, 0, sizeof(*pEntry));
  pEntry->usCodeArea = APP_AREA_NONE;
  pEntry->ulCodeOffset = 0xFFFFFFFFu;
  pEntry->usInstanceArea = APP_AREA_NONE;
  pEntry->ulInstanceOffset = 0xFFFFFFFFu;
}

RTS_RESULT AppBPGetNextCallstackEntry2(APPLICATION* pApp, RTS_I32 iMode, RTS_UI32* pulFrame, CallstackEntry* pEntry) {
  if (pApp == nullptr || pulFrame == nullptr || *pulFrame == 0 || pEntry == nullptr) return ERR_PARAMETER;
  ClearEntry(pEntry);
  if (pISysCpuHandling == nullptr) return ERR_NOTINITIALIZED;
  if (pISysMem != nullptr && pISysMem->ISysMemIsValidPointer(Ptr(*pulFrame), 4, 0) != ERR_OK) return ERR_NOMEMORY;
  RTS_UINTPTR bp = *pulFrame;
  void* pReturn = nullptr;
  RTS_RESULT r = iMode == 0 ? pISysCpuHandling->ISysCpuGetCallstackEntry2(nullptr, &bp, &pReturn)
                            : pISysCpuHandling->ISysCpuGetCallstackEntry(&bp, &pReturn);
  *pulFrame = static_cast<RTS_UI32>(bp);
  if (r != ERR_OK) return r;
  if (pISysMem != nullptr && pISysMem->ISysMemIsValidPointer(pReturn, 4, 0) != ERR_OK) return ERR_NOMEMORY;
  if (AppGetAreaOffsetByAddress(pApp, pReturn, &pEntry->usCodeArea, &pEntry->ulCodeOffset) != ERR_OK) return ERR_FAILED;
  void* pInstance = nullptr;
  RTS_UINTPTR bpInstance = bp;
  if (pISysCpuHandling->ISysCpuGetInstancePointer(&bpInstance, &pInstance) != ERR_OK) return ERR_FAILED;
  AppGetAreaOffsetByAddress(pApp, pInstance, &pEntry->usInstanceArea, &pEntry->ulInstanceOffset);
  return ERR_OK;
}

RTS_RESULT AppBPGetNextCallstackEntry(APPLICATION* pApp, RTS_UI32* pulFrame, CallstackEntry* pEntry) {
  return AppBPGetNextCallstackEntry2(pApp, 1, pulFrame, pEntry);
}

// The stored context of the application's first task in exception.
static bool ExceptionContext(APPLICATION* pApp, RegContext* pCtx) {
  if (pICmpIecTask == nullptr) return false;
  RTS_I32 n = pICmpIecTask->IIecTaskGetNumOfTasks(pApp, nullptr);
  for (RTS_I32 i = 0; i < n; i++) {
    Task_Desc* p = pICmpIecTask->IIecTaskGetByIndex(pApp, i, nullptr);
    if (p == nullptr || p->pInfo == nullptr || !IecTaskStateIs(p, TS_EXCEPTION)) continue;
    if (p->Context.IP != 0 && p->Context.BP != 0 && p->Context.SP != 0) {
      *pCtx = p->Context;
      return true;
    }
  }
  return false;
}

RTS_RESULT AppBPGetFirstCallstackEntry(APPLICATION* pApp, RTS_UI32* pulFrame, CallstackEntry* pEntry) {
  if (pApp == nullptr || pEntry == nullptr || pulFrame == nullptr) return ERR_PARAMETER;
  *pulFrame = 0;
  RegContext ctx = {0, 0, 0};
  if (pApp->ulState == AS_DEBUG_HALT_ON_BP) {
    if (!HasDebugTask(pApp)) return ERR_PARAMETER;
    ClearEntry(pEntry);
    if (pICmpIecTask == nullptr ||
        pICmpIecTask->IIecTaskGetContext(FromIecHandle(pApp->hDebugTask), &ctx) != ERR_OK)
      return ERR_FAILED;
  } else if (pApp->ulState == AS_STOP && (pApp->ulOperatingState & PLC_STATE_EXCEPTION) != 0) {
    if (!ExceptionContext(pApp, &ctx)) return ERR_FAILED;
  } else {
    return ERR_FAILED;
  }
  if (ctx.IP == 0 || pISysCpuHandling == nullptr) return ERR_FAILED;
  RTS_UI32 ulFrame = ctx.BP;
  if (AppGetAreaOffsetByAddress(pApp, Ptr(ctx.IP), &pEntry->usCodeArea, &pEntry->ulCodeOffset) != ERR_OK) {
    // Halted outside the application's code: the first frame inside it.
    for (;;) {
      RTS_RESULT r = AppBPGetNextCallstackEntry2(pApp, 0, &ulFrame, pEntry);
      if (r == ERR_NOMEMORY || r == ERR_NOTIMPLEMENTED || ulFrame == 0) return ERR_FAILED;
      if (r == ERR_OK) break;
    }
  }
  if (ulFrame == 0) return ERR_FAILED;
  void* pInstance = nullptr;
  RTS_UINTPTR bp = ulFrame;
  if (pISysCpuHandling->ISysCpuGetInstancePointer(&bp, &pInstance) != ERR_OK) return ERR_FAILED;
  AppGetAreaOffsetByAddress(pApp, pInstance, &pEntry->usInstanceArea, &pEntry->ulInstanceOffset);
  *pulFrame = ulFrame;
  return ERR_OK;
}

/* ---- what the services use ------------------------------------------------- */

RTS_HANDLE AppBPFlowServicePool(void) { return s_hFlowServicePool; }
ICmpMemPool* AppBPMemPool(void) { return pICmpMemPool; }
ICmpIecTask* AppBPIecTask(void) { return pICmpIecTask; }
ICmpBinTagUtil* AppBPBinTagUtil(void) { return pICmpBinTagUtil; }
ICmpSrv* AppBPSrv(void) { return pICmpSrv; }
ICM* AppBPCM(void) { return pICM; }
ISysMem* AppBPSysMem(void) { return pISysMem; }

void AppBPLog(int iClass, RTS_RESULT iError, int iInfo, const char* pszFormat, ...) {
  if (pICmpLog == nullptr) return;
  va_list ap;
  va_start(ap, pszFormat);
  pICmpLog->ILogAddArg(nullptr, CMPID_CmpAppBP, iClass, iError, iInfo, pszFormat, ap);
  va_end(ap);
}

/* ---- hooks ----------------------------------------------------------------- */

static RTS_HANDLE CreatePool(RTS_SIZE ulBlock, RTS_SIZE ulSize, void* pMemory, int iInfo, const char* pszText) {
  RTS_RESULT r = ERR_FAILED;
  RTS_HANDLE h = pICmpMemPool != nullptr ? pICmpMemPool->IMemPoolCreateStatic(ulBlock, ulSize, pMemory, &r)
                                         : RTS_INVALID_HANDLE;
  if (h == RTS_INVALID_HANDLE) AppBPLog(LOG_ERROR, r, iInfo, "%s", pszText);
  return h;
}

static void DeletePool(RTS_HANDLE* ph) {
  if (*ph != RTS_INVALID_HANDLE && pICmpMemPool != nullptr) pICmpMemPool->IMemPoolDelete(*ph, APPBP_COMPONENT_NAME);
  *ph = RTS_INVALID_HANDLE;
}

static RTS_RESULT HookInit2(void) {
  s_iMaxGrown = APPBP_MAX_GROWN_DEFAULT;
  if (pICmpSettings != nullptr)
    pICmpSettings->ISettgGetIntValue(APPBP_SETTINGS_SECTION, APPBP_KEY_MAX_GROWN, &s_iMaxGrown, APPBP_MAX_GROWN_DEFAULT, 0);
  s_ulGrown = 0;
  s_hBPPool = CreatePool(sizeof(Breakpoint), sizeof(s_StaticBPPool), s_StaticBPPool, 1, "Could not create breakpoint pool!");
  s_hFlowPool = CreatePool(sizeof(Flowpoint), sizeof(s_abyStaticFlowPool), s_abyStaticFlowPool, 2,
                           "Could not create flow pool!");
  s_hFlowServicePool = CreatePool(BP_FLOW_BUFFER_SIZE, sizeof(s_abyStaticFlowServicePool), s_abyStaticFlowServicePool,
                                  3, "Could not create flow service pool!");
  if (pICmpEventMgr != nullptr) s_hEventCodePatch = pICmpEventMgr->IEventCreate(EVT_CodePatch, CMPID_CmpAppBP, nullptr);
  if (pICmpSrv != nullptr) pICmpSrv->IServerRegisterServiceHandler3(APPBP_SRV_GROUP, AppBPServiceHandler);
  return ERR_OK;
}

static RTS_RESULT HookExit2(void) {
  // The server matches the extended handler by its address.
  if (pICmpSrv != nullptr)
    pICmpSrv->IServerUnRegisterServiceHandler(
        APPBP_SRV_GROUP, reinterpret_cast<PFServiceHandler>(reinterpret_cast<RTS_VOID_FCTPTR>(AppBPServiceHandler)));
  if (pICmpEventMgr != nullptr && s_hEventCodePatch != RTS_INVALID_HANDLE) pICmpEventMgr->IEventDelete(s_hEventCodePatch);
  s_hEventCodePatch = RTS_INVALID_HANDLE;
  DeletePool(&s_hBPPool);
  DeletePool(&s_hFlowPool);
  DeletePool(&s_hFlowServicePool);
  if (s_pSemDebug != nullptr) s_pSemDebug->ISysSemDelete();
  s_pSemDebug = nullptr;
  return ERR_OK;
}

static RTS_RESULT HookFunction(RTS_UI32 ulHook, RTS_UINTPTR, RTS_UINTPTR) {
  switch (ulHook) {
    case CH_INIT:
      if (s_pSemDebug == nullptr) s_pSemDebug = SysSemCreateObject(s_pfCMCreateInstance, nullptr);
      return ERR_OK;
    case CH_INIT2:
      return HookInit2();
    case CH_COMM_CYCLE:
      s_bCommCycle = 1;
      return ERR_OK;
    case CH_EXIT_COMM:
      s_bCommCycle = 0;
      return ERR_OK;
    case CH_EXIT2:
      return HookExit2();
    default:
      return ERR_OK;
  }
}

/* ---- entry ------------------------------------------------------------------- */

static RTS_RESULT ImportFunctions(void) {
  CMP_IMPORT_ALL(CMPAPPBP_IMPORTS);
  return ERR_OK;
}

static void EntryInit(void) {
  CMP_IMPORT_RESET(CMPAPPBP_IMPORTS);
  s_pSemDebug = nullptr;
  s_hBPPool = RTS_INVALID_HANDLE;
  s_hFlowPool = RTS_INVALID_HANDLE;
  s_hFlowServicePool = RTS_INVALID_HANDLE;
  s_hEventCodePatch = RTS_INVALID_HANDLE;
  s_bCommCycle = 0;
}

CMP_NO_EXPORTS
CMP_WRAPPER_CLASS(CCmpAppBP, ICmpAppBP, ITFID_ICmpAppBP, CMPAPPBP_API)
CMP_SINGLETON(CCmpAppBP, ICmpAppBP, CLASSID_CCmpAppBP)
CMP_VERSION(CMP_VERSION_CmpAppBP)
CMP_ENTRY_WITH(CmpAppBP, CMPID_CmpAppBP, CLASSID_CCmpAppBP, EntryInit)
