#include "CM.h"

#include <pthread.h>

#include <cstdio>
#include <cstring>

#include "CMMain.h"
#include "CMPriv.h"
#include "CmpEventMgr.h"
#include "CmpIecHandle.h"
#include "CmpLog.h"
#include "CmpMemGC.h"
#include "CmpMemPool.h"
#include "CmpSettings.h"
#include "SysCpuHandling.h"
#include "SysMem.h"
#include "SysOut.h"
#include "SysTarget.h"
#include "SysTask.h"
#include "SysTime.h"

CMP_CM_STATICS

// Imported interfaces.
ICmpLog* pICmpLog;
ISysOut* pISysOut;
static IBase* pISysTask;
static IBase* pISysCpuHandling;
static IBase* pISysTarget;
static ICMUtils* pICMUtils;
static ICmpEventMgr* pICmpEventMgr;
static ISysTime* pISysTime;
static IBase* pICmpMemGC;
static ICmpMemPool* pICmpMemPool;
static ISysMem* pISysMem;
static ICmpSettings* pICmpSettings;

static const char* const s_SystemComponents[] = {
    "CM",         "SysMem",  "SysOut",     "SysSem",      "SysTime",   "CmpSettings",
    "SysFile",    "CmpLog",  "CmpMemPool", "CmpChecksum", "SysTarget", nullptr};

#define CM_MAX_SYSTEM_COMPONENTS 12
static COMPONENT_ENTRY s_SystemComponentsRecords[CM_MAX_SYSTEM_COMPONENTS];
static int s_nSystemComponents;

// A pool block: the record first, so the block is the component handle.
struct CmpNode {
  COMPONENT_ENTRY entry;
  CmpNode* pNext;
  // Taken off while a hook walk was under way: the block stays linked
  // (the walk may stand on it) until the last walk has left the list.
  int bRemoved;
  // Init hooks this record has had, one bit per hook: a component that
  // the boot task initialises while the start is still under way gets
  // each of them once, from whichever walk comes first.
  RTS_UI32 ulInitHooksDone;
};
struct InstNode {
  CLASS_ENTRY* pClass;
  OBJID ObjId;
  IBase* pIBase;
  InstNode* pNext;
};

// Static pool areas: control block and about two hundred blocks each;
// both grow by one heap block at a time.
#define CM_POOL_OVERHEAD 64
static RTS_UI8 s_StaticComponentList[CM_POOL_OVERHEAD + 200 * (sizeof(CmpNode) + 16)];
static RTS_UI8 s_StaticInstances[CM_POOL_OVERHEAD + 200 * (sizeof(InstNode) + 16)];
static RTS_HANDLE s_hComponentPool = RTS_INVALID_HANDLE;
static RTS_HANDLE s_hInstancePool = RTS_INVALID_HANDLE;
static CmpNode* s_pCmpFirst;
static CmpNode* s_pCmpLast;
// Hook walks in progress, in any task; removals wait until it is 0.
static int s_nHookWalkers;
static InstNode* s_pInstFirst;
static int s_nComponentCount;

static CLASS_ENTRY s_StaticClassList[CM_MAX_CLASSES];
static int s_nClasses;

static RTS_UI32 s_ulCMState;
static volatile RTS_UI32 s_bStartEnded;
static RTS_UI32 s_bExit;
static RTS_UI32 s_bDontCallInitHooksFromCMInit;
static RTS_UI32 s_bDisablingOperations = 1;
static RTS_UI32 s_bOverloadableFunctions;
static RTS_UI32 s_ulMinCommCycleHookInterval = 250;
static RTS_UI32 s_ulLastCommCycleHookCall;
static int s_bOfferExitLoop;

static RTS_HANDLE s_hEventPrepareShutdown = RTS_INVALID_HANDLE;
static RTS_HANDLE s_hEventPrepareExitComm = RTS_INVALID_HANDLE;
static RTS_HANDLE s_hEventPrepareExitTasks = RTS_INVALID_HANDLE;
static RTS_HANDLE s_hEventExit2 = RTS_INVALID_HANDLE;
static RTS_HANDLE s_hEventExit3 = RTS_INVALID_HANDLE;
static RTS_HANDLE s_hEventDisableOperation = RTS_INVALID_HANDLE;

// The by-name lookup's request and result slots. One lookup runs at a
// time: s_hLookupLock serialises them (taken before the component pool's
// lock, never after it), and offers count only from the task that runs
// the lookup, so a stray registration elsewhere cannot link a function.
static char s_szApiName[CM_MAX_API_NAME + 1];
static int s_bExternalLibrary;
static RTS_VOID_FCTPTR s_pfAPIFunction;
static RTS_UI32 s_ulSignatureID;
static RTS_UI32 s_ulVersion;
static int s_bLookupActive;
static pthread_t s_LookupOwner;
static RTS_HANDLE s_hLookupLock = RTS_INVALID_HANDLE;
static RTS_UI8 s_LookupLockArea[CM_POOL_OVERHEAD];

static CCM* s_pICM;

void CMLog(int iClass, RTS_RESULT iErrorId, int iInfoId, const char* pszFormat, ...) {
  if (pICmpLog == nullptr) return;
  va_list args;
  va_start(args, pszFormat);
  pICmpLog->ILogAddArg(nullptr, CMPID_CM, iClass, iErrorId, iInfoId, pszFormat, args);
  va_end(args);
}

static RTS_UI32 CMTimeMs() { return pISysTime != nullptr ? pISysTime->ISysTimeGetMs() : 0; }

static bool PoolValid(RTS_HANDLE h) {
  return h != RTS_INVALID_HANDLE && h != nullptr && pICmpMemPool != nullptr;
}
static void PoolLock(RTS_HANDLE h) {
  if (PoolValid(h)) pICmpMemPool->IMemPoolLock(h);
}
static void PoolUnlock(RTS_HANDLE h) {
  if (PoolValid(h)) pICmpMemPool->IMemPoolUnlock(h);
}
// A block from the pool; the pool grows by one heap block when empty.
static void* PoolTake(RTS_HANDLE h) {
  void* p = pICmpMemPool->IMemPoolGetBlock(h, nullptr);
  if (p == nullptr && pICmpMemPool->IMemPoolExtendDynamic(h, "CM", 1) == ERR_OK)
    p = pICmpMemPool->IMemPoolGetBlock(h, nullptr);
  return p;
}

static bool IsSystemName(const char* pszName) {
  for (int i = 0; s_SystemComponents[i] != nullptr; i++)
    if (strcmp(s_SystemComponents[i], pszName) == 0) return true;
  return false;
}

/* ----- records ----- */

RTS_RESULT CMInitializeComponent(COMPONENT_ENTRY* pComponent) {
  if (pComponent == nullptr || reinterpret_cast<RTS_HANDLE>(pComponent) == RTS_INVALID_HANDLE)
    return ERR_PARAMETER;
  memset(pComponent, 0, sizeof(*pComponent));
  pComponent->hModule = RTS_INVALID_HANDLE;
  return ERR_OK;
}

// Calls one entry function and copies what it filled into the record.
static RTS_RESULT InitComponent(COMPONENT_ENTRY* pCmp, int bLog) {
  INIT_STRUCT s;
  memset(&s, 0, sizeof(s));
  s.pfCMRegisterAPI = CMRegisterAPI;
  s.pfCMGetAPI = CMGetAPI;
  s.pfCMCallHook = CMCallHook;
  s.pfCMRegisterClass = CMRegisterClass;
  s.pfCMCreateInstance = CMCreateInstance;
  s.pfCMRegisterAPI2 = CMRegisterAPI2;
  s.pfCMGetAPI2 = CMGetAPI2;
  if (pCmp->pfEntry == nullptr || pCmp->pfEntry(&s) != ERR_OK) {
    pCmp->iState = CM_STATE_FAILED;
    if (bLog) CMLog(CM_LOG_ERROR, ERR_FAILED, 16, "Init function failed of <cmp>%s</cmp>", pCmp->pszName);
    return ERR_FAILED;
  }
  pCmp->CmpId = s.CmpId;
  pCmp->pfExportFunctions = s.pfExportFunctions;
  pCmp->pfImportFunctions = s.pfImportFunctions;
  pCmp->pfGetVersion = s.pfGetVersion;
  pCmp->pfCreateInstance = s.pfCreateInstance;
  pCmp->pfDeleteInstance = s.pfDeleteInstance;
  pCmp->pfHookFunction = s.pfHookFunction;
  pCmp->ulVersion = pCmp->pfGetVersion != nullptr ? pCmp->pfGetVersion() : 0;
  if (bLog)
    CMLog(CM_LOG_INFO, ERR_OK, 15, "<cmp>%s</cmp> init, <id>0x%08x</id> <version>%d.%d.%d.%d</version>",
          pCmp->pszName, pCmp->CmpId, (pCmp->ulVersion >> 24) & 0xFF,
          (pCmp->ulVersion >> 16) & 0xFF, (pCmp->ulVersion >> 8) & 0xFF, pCmp->ulVersion & 0xFF);
  return ERR_OK;
}

RTS_RESULT CMHelpCallInitComponent(PF_COMPONENT_ENTRY pfEntry, COMPONENT_ENTRY* pComponent) {
  if (pComponent == nullptr) return ERR_PARAMETER;
  pComponent->pfEntry = pfEntry;
  return InitComponent(pComponent, 1);
}

RTS_HANDLE CMAddComponent(COMPONENT_ENTRY* pComponent, RTS_RESULT* pResult) {
  if (pComponent == nullptr || !PoolValid(s_hComponentPool)) {
    if (pResult) *pResult = pComponent == nullptr ? ERR_PARAMETER : ERR_FAILED;
    return RTS_INVALID_HANDLE;
  }
  PoolLock(s_hComponentPool);
  for (CmpNode* n = s_pCmpFirst; n != nullptr; n = n->pNext) {
    if (!n->bRemoved && n->entry.iState == CM_STATE_LOADED && n->entry.pszName != nullptr &&
        pComponent->pszName != nullptr && strcmp(n->entry.pszName, pComponent->pszName) == 0) {
      PoolUnlock(s_hComponentPool);
      if (pResult) *pResult = ERR_DUPLICATE;
      return RTS_INVALID_HANDLE;
    }
  }
  CmpNode* pNode = static_cast<CmpNode*>(PoolTake(s_hComponentPool));
  if (pNode == nullptr) {
    PoolUnlock(s_hComponentPool);
    if (pResult) *pResult = ERR_NOMEMORY;
    return RTS_INVALID_HANDLE;
  }
  pNode->entry = *pComponent;
  pNode->pNext = nullptr;
  pNode->bRemoved = 0;
  pNode->ulInitHooksDone = 0;
  if (!pComponent->bStaticName && pComponent->pszName != nullptr) {
    size_t len = strlen(pComponent->pszName) + 1;
    char* pszCopy = pISysMem != nullptr
                        ? static_cast<char*>(pISysMem->ISysMemAllocData("CM", len, nullptr))
                        : nullptr;
    if (pszCopy == nullptr) {
      pICmpMemPool->IMemPoolPutBlock(pNode);
      PoolUnlock(s_hComponentPool);
      if (pResult) *pResult = ERR_NOMEMORY;
      return RTS_INVALID_HANDLE;
    }
    memcpy(pszCopy, pComponent->pszName, len);
    pNode->entry.pszName = pszCopy;
  }
  // The record is complete before it is linked: a walk in another task
  // sees it whole or not at all.
  if (s_pCmpLast == nullptr)
    s_pCmpFirst = pNode;
  else
    s_pCmpLast->pNext = pNode;
  s_pCmpLast = pNode;
  s_nComponentCount++;
  PoolUnlock(s_hComponentPool);
  if (pResult) *pResult = ERR_OK;
  return &pNode->entry;
}

// Any linked block, removed or not.
static CmpNode* FindNode(RTS_HANDLE h, CmpNode** ppPrev) {
  CmpNode* pPrev = nullptr;
  for (CmpNode* n = s_pCmpFirst; n != nullptr; pPrev = n, n = n->pNext) {
    if (&n->entry == h) {
      if (ppPrev) *ppPrev = pPrev;
      return n;
    }
  }
  return nullptr;
}

// The record of a handle, or null: a handle comes from callers and from
// IEC code as a plain number, so it is used only once found in the list.
static CmpNode* FindLive(RTS_HANDLE h) {
  if (h == RTS_INVALID_HANDLE || h == nullptr) return nullptr;
  PoolLock(s_hComponentPool);
  CmpNode* n = FindNode(h, nullptr);
  if (n != nullptr && n->bRemoved) n = nullptr;
  PoolUnlock(s_hComponentPool);
  return n;
}

static CmpNode* NextLive(CmpNode* n) {
  while (n != nullptr && n->bRemoved) n = n->pNext;
  return n;
}

// Unlinks and frees one block; the pool's lock is held.
static void FreeNode(CmpNode* pNode) {
  CmpNode* pPrev = nullptr;
  if (FindNode(&pNode->entry, &pPrev) == nullptr) return;
  if (pPrev == nullptr)
    s_pCmpFirst = pNode->pNext;
  else
    pPrev->pNext = pNode->pNext;
  if (s_pCmpLast == pNode) s_pCmpLast = pPrev;
  if (!pNode->entry.bStaticName && pNode->entry.pszName != nullptr && pISysMem != nullptr)
    pISysMem->ISysMemFreeData("CM", const_cast<char*>(pNode->entry.pszName));
  pICmpMemPool->IMemPoolPutBlock(pNode);
}

// Frees the blocks removed while walks were under way; the lock is held.
static void PurgeRemoved() {
  for (CmpNode* n = s_pCmpFirst; n != nullptr;) {
    CmpNode* pNext = n->pNext;
    if (n->bRemoved) FreeNode(n);
    n = pNext;
  }
}

RTS_RESULT CMRemoveComponent(RTS_HANDLE hComponent) {
  if (hComponent == RTS_INVALID_HANDLE || hComponent == nullptr) return ERR_PARAMETER;
  if (!PoolValid(s_hComponentPool)) return ERR_FAILED;
  PoolLock(s_hComponentPool);
  CmpNode* pNode = FindNode(hComponent, nullptr);
  if (pNode == nullptr || pNode->bRemoved) {
    PoolUnlock(s_hComponentPool);
    return ERR_PARAMETER;
  }
  pNode->bRemoved = 1;
  // Classes that point at the record now point at nothing.
  for (int i = 0; i < s_nClasses; i++)
    if (s_StaticClassList[i].pComponent == &pNode->entry) s_StaticClassList[i].pComponent = nullptr;
  // A walk in another task (the main loop's communication cycle) may
  // stand on this block: it is freed when the last walk has left.
  if (s_nHookWalkers == 0) FreeNode(pNode);
  PoolUnlock(s_hComponentPool);
  return ERR_OK;
}

RTS_RESULT CMRemoveComponentById(CMPID CmpId) {
  if (CmpId == 0 || !PoolValid(s_hComponentPool)) return ERR_PARAMETER;
  PoolLock(s_hComponentPool);
  RTS_RESULT r = ERR_PARAMETER;
  for (CmpNode* n = s_pCmpFirst; n != nullptr; n = n->pNext) {
    if (!n->bRemoved && n->entry.CmpId == CmpId && n->entry.iState == CM_STATE_LOADED) {
      r = CMRemoveComponent(&n->entry);
      break;
    }
  }
  PoolUnlock(s_hComponentPool);
  return r;
}

/* ----- hooks ----- */

static RTS_RESULT ComponentCallHook(COMPONENT_ENTRY* pCmp, RTS_UI32 ulHook, RTS_UINTPTR p1,
                                    RTS_UINTPTR p2) {
  if (pCmp->iState != CM_STATE_LOADED && pCmp->iState != CM_STATE_INITIALISED) return ERR_FAILED;
  if (ulHook == CH_COMM_CYCLE && pCmp->iState != CM_STATE_INITIALISED) return ERR_FAILED;
  if (pCmp->pfHookFunction == nullptr) return ERR_FAILED;
  return pCmp->pfHookFunction(ulHook, p1, p2);
}

static bool IsInitHook(RTS_UI32 ulHook) {
  return ulHook == CH_INIT || ulHook == CH_INIT2 || ulHook == CH_INIT201 || ulHook == CH_INIT3 ||
         ulHook == CH_INIT_TASKS || ulHook == CH_INIT_COMM;
}

// True when the record is to have the hook now: an init hook it has had
// already is not delivered again.
static bool TakeHook(CmpNode* n, RTS_UI32 ulHook) {
  if (!IsInitHook(ulHook)) return true;
  RTS_UI32 ulBit = 1u << ulHook;
  PoolLock(s_hComponentPool);
  bool bTake = (n->ulInitHooksDone & ulBit) == 0;
  n->ulInitHooksDone |= ulBit;
  PoolUnlock(s_hComponentPool);
  return bTake;
}

RTS_RESULT CMCallHook(RTS_UI32 ulHook, RTS_UINTPTR ulParam1, RTS_UINTPTR ulParam2, int bReverse) {
  if (!PoolValid(s_hComponentPool)) return ERR_FAILED;
  if (ulHook == CH_COMM_CYCLE) s_ulLastCommCycleHookCall = CMTimeMs();
  bool bPending = false;
  bool bSkipSystem = ulHook == CH_INIT_SYSTEM || ulHook == CH_INIT_SYSTEM2;
  // The walk holds no lock while the hooks run (a hook may wait for a
  // task that needs the list); blocks removed meanwhile stay linked until
  // the last walk has left.
  PoolLock(s_hComponentPool);
  s_nHookWalkers++;
  CmpNode* n = bReverse ? s_pCmpLast : s_pCmpFirst;
  PoolUnlock(s_hComponentPool);
  bool bEmpty = n == nullptr;
  while (n != nullptr) {
    if (!n->bRemoved && !(bSkipSystem && n->entry.iOrigin == CM_ORIGIN_SYSTEM) && TakeHook(n, ulHook) &&
        ComponentCallHook(&n->entry, ulHook, ulParam1, ulParam2) == ERR_PENDING)
      bPending = true;
    if (!bReverse) {
      n = n->pNext;
    } else {
      PoolLock(s_hComponentPool);
      CmpNode* pPrev = nullptr;
      n = FindNode(&n->entry, &pPrev) != nullptr ? pPrev : nullptr;
      PoolUnlock(s_hComponentPool);
    }
  }
  PoolLock(s_hComponentPool);
  if (--s_nHookWalkers == 0) PurgeRemoved();
  PoolUnlock(s_hComponentPool);
  if (bReverse && bEmpty) return ERR_FAILED;
  // Only the sequence hooks are the manager's state: a notification
  // (an instance registered during CH_INIT, say) must not make the
  // following CMInitEnd look like a second call.
  if (ulHook <= CH_COMM_CYCLE) s_ulCMState = ulHook;
  return bPending ? ERR_PENDING : ERR_OK;
}

/* ----- classes and instances ----- */

COMPONENT_ENTRY* CMGetComponent(CMPID CmpId) {
  if (!PoolValid(s_hComponentPool)) {
    for (int i = 0; i < s_nSystemComponents; i++)
      if (s_SystemComponentsRecords[i].CmpId == CmpId) return &s_SystemComponentsRecords[i];
    return nullptr;
  }
  COMPONENT_ENTRY* p = nullptr;
  PoolLock(s_hComponentPool);
  for (CmpNode* n = NextLive(s_pCmpFirst); n != nullptr; n = NextLive(n->pNext))
    if (n->entry.CmpId == CmpId) {
      p = &n->entry;
      break;
    }
  PoolUnlock(s_hComponentPool);
  return p;
}

RTS_HANDLE CMRegisterClass(CMPID CmpId, CLASSID ClassId) {
  if (s_nClasses >= CM_MAX_CLASSES) return RTS_INVALID_HANDLE;
  CLASS_ENTRY* pClass = CMGetClass(ClassId, nullptr);
  if (pClass == nullptr) pClass = &s_StaticClassList[s_nClasses++];
  pClass->ClassId = ClassId;
  pClass->CmpId = CmpId;
  pClass->pComponent = CMGetComponent(CmpId);
  return pClass;
}

RTS_RESULT CMUnregisterClass(RTS_HANDLE) { return ERR_OK; }

CLASS_ENTRY* CMGetClass(CLASSID ClassId, RTS_RESULT*) {
  for (int i = 0; i < s_nClasses; i++)
    if (s_StaticClassList[i].ClassId == ClassId) return &s_StaticClassList[i];
  return nullptr;
}

RTS_RESULT UpdateClasses(void) {
  for (int i = 0; i < s_nClasses; i++)
    s_StaticClassList[i].pComponent = CMGetComponent(s_StaticClassList[i].CmpId);
  return ERR_OK;
}

IBase* CMCreateInstance(CLASSID ClassId, RTS_RESULT* pResult) {
  CLASS_ENTRY* pClass = CMGetClass(ClassId, nullptr);
  if (pClass == nullptr || pClass->pComponent == nullptr ||
      pClass->pComponent->pfCreateInstance == nullptr)
    return nullptr;
  return pClass->pComponent->pfCreateInstance(ClassId, pResult);
}

static InstNode* FindInstance(IBase* pIBase, InstNode** ppPrev) {
  InstNode* pPrev = nullptr;
  for (InstNode* n = s_pInstFirst; n != nullptr; pPrev = n, n = n->pNext)
    if (n->pIBase == pIBase) {
      if (ppPrev) *ppPrev = pPrev;
      return n;
    }
  return nullptr;
}

RTS_RESULT CMDeleteInstance(IBase* pIBase) {
  if (!PoolValid(s_hInstancePool)) return ERR_FAILED;
  PoolLock(s_hInstancePool);
  InstNode* n = FindInstance(pIBase, nullptr);
  COMPONENT_ENTRY* pCmp = n != nullptr && n->pClass != nullptr ? n->pClass->pComponent : nullptr;
  PoolUnlock(s_hInstancePool);
  if (n == nullptr) return ERR_PARAMETER;
  if (pCmp == nullptr || pCmp->pfDeleteInstance == nullptr) return ERR_FAILED;
  return pCmp->pfDeleteInstance(pIBase);
}

RTS_RESULT CMDeleteInstance2(CLASSID ClassId, IBase* pIBase) {
  CLASS_ENTRY* pClass = CMGetClass(ClassId, nullptr);
  if (pClass == nullptr) return ERR_PARAMETER;
  if (pClass->pComponent == nullptr || pClass->pComponent->pfDeleteInstance == nullptr)
    return ERR_FAILED;
  return pClass->pComponent->pfDeleteInstance(pIBase);
}

IBase* CMGetInstance(CLASSID ClassId, OBJID ObjId, RTS_RESULT* pResult) {
  if (!PoolValid(s_hInstancePool)) return nullptr;
  IBase* p = nullptr;
  PoolLock(s_hInstancePool);
  for (InstNode* n = s_pInstFirst; n != nullptr; n = n->pNext)
    if (n->pClass != nullptr && n->pClass->ClassId == ClassId && n->ObjId == ObjId) {
      p = n->pIBase;
      break;
    }
  PoolUnlock(s_hInstancePool);
  if (pResult) *pResult = p != nullptr ? ERR_OK : ERR_FAILED;
  return p;
}

RTS_RESULT CMRegisterInstance(CLASSID ClassId, OBJID ObjId, IBase* pIBase) {
  if (!PoolValid(s_hInstancePool)) return ERR_FAILED;
  PoolLock(s_hInstancePool);
  InstNode* n = static_cast<InstNode*>(PoolTake(s_hInstancePool));
  if (n == nullptr) {
    PoolUnlock(s_hInstancePool);
    return ERR_NOMEMORY;
  }
  n->pClass = CMGetClass(ClassId, nullptr);
  n->ObjId = ObjId;
  n->pIBase = pIBase;
  n->pNext = s_pInstFirst;
  s_pInstFirst = n;
  PoolUnlock(s_hInstancePool);
  CMCallHook(CH_ON_REGISTER_INSTANCE, ClassId, reinterpret_cast<RTS_UINTPTR>(pIBase), 0);
  return ERR_OK;
}

RTS_RESULT CMUnregisterInstance(IBase* pIBase) {
  if (!PoolValid(s_hInstancePool)) return ERR_FAILED;
  PoolLock(s_hInstancePool);
  InstNode* n = FindInstance(pIBase, nullptr);
  if (n == nullptr) {
    PoolUnlock(s_hInstancePool);
    return ERR_FAILED;
  }
  CMCallHook(CH_ON_UNREGISTER_INSTANCE, n->pClass != nullptr ? n->pClass->ClassId : 0,
             reinterpret_cast<RTS_UINTPTR>(pIBase), 0);
  // A hook may have changed the registry: find the record again.
  InstNode* pPrev = nullptr;
  n = FindInstance(pIBase, &pPrev);
  if (n != nullptr) {
    if (pPrev == nullptr)
      s_pInstFirst = n->pNext;
    else
      pPrev->pNext = n->pNext;
    pICmpMemPool->IMemPoolPutBlock(n);
  }
  PoolUnlock(s_hInstancePool);
  return ERR_OK;
}

RTS_RESULT CMGetInstanceList(ITFID ItfId, RTS_HANDLE hPool) {
  if (!PoolValid(s_hInstancePool) || !PoolValid(hPool)) return ERR_FAILED;
  PoolLock(s_hInstancePool);
  for (InstNode* n = s_pInstFirst; n != nullptr; n = n->pNext) {
    void* pItf = n->pIBase->QueryInterface(n->pIBase, ItfId, nullptr);
    if (pItf == nullptr) continue;
    void** pSlot = static_cast<void**>(PoolTake(hPool));
    if (pSlot == nullptr) {
      PoolUnlock(s_hInstancePool);
      return ERR_NOMEMORY;
    }
    *pSlot = pItf;
    pICmpMemPool->IMemPoolAppendUsedBlock(pSlot);
  }
  PoolUnlock(s_hInstancePool);
  return ERR_FAILED;  // as after a complete walk: no caller needs more
}

RTS_RESULT FUNCTION_NOTIMPLEMENTED(void) { return ERR_NOTIMPLEMENTED; }
RTS_RESULT FUNCTION_NOTIMPLEMENTED2(void) { return ERR_NOTIMPLEMENTED; }

/* ----- functions by name ----- */

static int StrICmp(const char* a, const char* b) {
  if (a == nullptr || b == nullptr) return -1;
  return CMUtlStrICmp(a, b);
}

RTS_RESULT CMRegisterAPI2(const char* pszAPIName, RTS_VOID_FCTPTR pfAPIFunction,
                          int bExternalLibrary, RTS_UI32 ulSignatureID, RTS_UI32 ulVersion) {
  if (!s_bLookupActive || !pthread_equal(s_LookupOwner, pthread_self())) return ERR_OK;
  if (s_pfAPIFunction != nullptr || pszAPIName == nullptr) return ERR_OK;
  if (strcmp(pszAPIName, s_szApiName) == 0 ||
      (s_bExternalLibrary && bExternalLibrary && StrICmp(pszAPIName, s_szApiName) == 0)) {
    s_pfAPIFunction = pfAPIFunction;
    s_ulSignatureID = ulSignatureID;
    s_ulVersion = ulVersion;
  }
  return ERR_OK;
}

RTS_RESULT CMRegisterAPI(const char* pszAPIName, RTS_VOID_FCTPTR pfAPIFunction,
                         int bExternalLibrary, RTS_UI32 ulSignatureID) {
  return CMRegisterAPI2(pszAPIName, pfAPIFunction, bExternalLibrary, ulSignatureID, 0);
}

// Runs one component's export function and checks what it offered
// against the caller's declaration (ulSig/ulVer as the caller passed
// them: a value written back by an earlier mismatch must not make a later
// offer of the same function match).
static RTS_RESULT ResolveApiFunction(COMPONENT_ENTRY* pCmp, RTS_VOID_FCTPTR* ppf, RTS_UI32 ulSig,
                                     RTS_UI32 ulVer, RTS_UI32* pulSignatureID,
                                     RTS_UI32* pulVersion, RTS_RESULT* pResult) {
  s_pfAPIFunction = nullptr;
  s_ulSignatureID = 0;
  s_ulVersion = 0;
  if (pCmp->pfExportFunctions != nullptr) pCmp->pfExportFunctions();
  if (s_pfAPIFunction == nullptr) {
    *pResult = ERR_FAILED;
    return ERR_FAILED;
  }
  RTS_RESULT r = ERR_OK;
  if (pulSignatureID != nullptr && ulSig != 0 && s_ulSignatureID != 0 && ulSig != s_ulSignatureID) {
    *pulSignatureID = s_ulSignatureID;
    r = ERR_SIGNATURE_MISMATCH;
  }
  if (r == ERR_OK && pulVersion != nullptr && ulVer != 0 && s_ulVersion != 0 &&
      (ulVer & 0xFF000000u) != (s_ulVersion & 0xFF000000u)) {
    *pulVersion = s_ulVersion;
    r = ERR_VERSION_MISMATCH;
  }
  *pResult = r;
  if (r == ERR_OK && ppf != nullptr) *ppf = s_pfAPIFunction;
  return s_bOverloadableFunctions ? ERR_PENDING : ERR_OK;
}

RTS_RESULT CMGetAPI3(const char* pszAPIName, RTS_VOID_FCTPTR* ppfAPIFunction,
                     int bExternalLibrary, RTS_UI32* pulSignatureID, RTS_UI32* pulVersion) {
  if (pszAPIName == nullptr) return ERR_PARAMETER;
  if (ppfAPIFunction != nullptr) *ppfAPIFunction = nullptr;
  if (strlen(pszAPIName) > CM_MAX_API_NAME) return ERR_BUFFERSIZE;

  bool bLocked = PoolValid(s_hLookupLock);
  if (bLocked) pICmpMemPool->IMemPoolLock(s_hLookupLock);
  CMUtlSafeStrCpy(s_szApiName, sizeof(s_szApiName), pszAPIName);
  s_bExternalLibrary = bExternalLibrary;
  s_LookupOwner = pthread_self();
  s_bLookupActive = 1;

  RTS_VOID_FCTPTR pfFound = nullptr;
  RTS_RESULT rKept = ERR_FAILED;
  const RTS_UI32 ulSig = pulSignatureID != nullptr ? *pulSignatureID : 0;
  const RTS_UI32 ulVer = pulVersion != nullptr ? *pulVersion : 0;
  RTS_RESULT rOut;
  bool bDone = false;
  for (int i = 0; i < s_nSystemComponents && !bDone; i++) {
    RTS_RESULT r = ResolveApiFunction(&s_SystemComponentsRecords[i], &pfFound, ulSig, ulVer,
                                      pulSignatureID, pulVersion, &rOut);
    if (rOut == ERR_OK && r == ERR_OK) bDone = true;
    else if (rOut == ERR_SIGNATURE_MISMATCH || rOut == ERR_VERSION_MISMATCH) rKept = rOut;
  }
  if (!bDone && PoolValid(s_hComponentPool)) {
    PoolLock(s_hComponentPool);
    for (CmpNode* n = NextLive(s_pCmpFirst); n != nullptr && !bDone; n = NextLive(n->pNext)) {
      RTS_RESULT r = ResolveApiFunction(&n->entry, &pfFound, ulSig, ulVer, pulSignatureID, pulVersion,
                                        &rOut);
      if (rOut == ERR_OK && r == ERR_OK) bDone = true;
      else if (rOut == ERR_SIGNATURE_MISMATCH || rOut == ERR_VERSION_MISMATCH) rKept = rOut;
    }
    PoolUnlock(s_hComponentPool);
  }
  s_bLookupActive = 0;
  if (bLocked) pICmpMemPool->IMemPoolUnlock(s_hLookupLock);

  if (ppfAPIFunction != nullptr) *ppfAPIFunction = pfFound;
  return pfFound != nullptr ? ERR_OK : rKept;
}

RTS_RESULT CMGetAPI2(const char* pszAPIName, RTS_VOID_FCTPTR* ppfAPIFunction,
                     int bExternalLibrary, RTS_UI32 ulSignatureID, RTS_UI32 ulVersion) {
  return CMGetAPI3(pszAPIName, ppfAPIFunction, bExternalLibrary, &ulSignatureID, &ulVersion);
}

RTS_RESULT CMGetAPI(const char* pszAPIName, RTS_VOID_FCTPTR* ppfAPIFunction,
                    RTS_UI32 ulSignatureID) {
  return CMGetAPI2(pszAPIName, ppfAPIFunction, 0, ulSignatureID, 0);
}

RTS_RESULT CMReleaseAPI(RTS_VOID_FCTPTR) { return ERR_OK; }

/* ----- start ----- */

static RTS_RESULT ImportFunctions(void);

static int SettingInt(const char* pszSection, const char* pszKey, int iDefault) {
  RTS_I32 v = iDefault;
  if (pICmpSettings != nullptr) pICmpSettings->ISettgGetIntValue(pszSection, pszKey, &v, iDefault, 0);
  return v;
}

static COMPONENT_ENTRY* FindInPoolByName(const char* pszName) {
  for (CmpNode* n = NextLive(s_pCmpFirst); n != nullptr; n = NextLive(n->pNext))
    if (n->entry.pszName != nullptr && strcmp(n->entry.pszName, pszName) == 0) return &n->entry;
  return nullptr;
}

static void CreateEvents() {
  if (pICmpEventMgr == nullptr) return;
  s_hEventPrepareShutdown = pICmpEventMgr->IEventCreate(EVT_CM_PrepareShutdown, CMPID_CM, nullptr);
  s_hEventPrepareExitComm = pICmpEventMgr->IEventCreate(EVT_CM_PrepareExitComm, CMPID_CM, nullptr);
  s_hEventPrepareExitTasks = pICmpEventMgr->IEventCreate(EVT_CM_PrepareExitTasks, CMPID_CM, nullptr);
  s_hEventExit2 = pICmpEventMgr->IEventCreate(EVT_CM_Exit2, CMPID_CM, nullptr);
  s_hEventExit3 = pICmpEventMgr->IEventCreate(EVT_CM_Exit3, CMPID_CM, nullptr);
  s_hEventDisableOperation = pICmpEventMgr->IEventCreate(EVT_CM_DisableOperation, CMPID_CM, nullptr);
}

static RTS_RESULT SelectSettings(const char* pszSettingsFile, int bIgnoreNoSettings) {
  if (pICmpSettings == nullptr) return bIgnoreNoSettings ? ERR_OK : ERR_FAILED;
  if (pszSettingsFile != nullptr) {
    RTS_RESULT r = pICmpSettings->ISettgSetDatabaseName(pszSettingsFile);
    if (r == ERR_OK) return ERR_OK;
    r = pICmpSettings->ISettgSetDatabaseName("KavanelControl");
    if (r == ERR_OK) return ERR_OK;
    if (strstr(pszSettingsFile, "GWClient.cfg") != nullptr || bIgnoreNoSettings) return ERR_OK;
    CMLog(CM_LOG_ERROR, r, 3, "Cannot find configuration <file>%s</file>", pszSettingsFile);
    return ERR_FAILED;
  }
  if (bIgnoreNoSettings) return ERR_OK;
  if (pICmpSettings->ISettgSetDatabaseName("KavanelControl") == ERR_OK) return ERR_OK;
  RTS_RESULT r = pICmpSettings->ISettgSetDatabaseName("KavanelSP");
  if (r == ERR_OK) return ERR_OK;
  CMLog(CM_LOG_ERROR, r, 3, "Cannot find configuration <file>%s</file>", "KavanelControl");
  return ERR_FAILED;
}

static void ResetStatics() {
  s_bDontCallInitHooksFromCMInit = 0;
  s_bExit = 0;
  s_ulCMState = 0;
  s_bStartEnded = 0;
  s_bDisablingOperations = 1;
  s_bOverloadableFunctions = 0;
  s_ulMinCommCycleHookInterval = 250;
  s_bOfferExitLoop = 0;
  s_nClasses = 0;
  memset(s_StaticClassList, 0, sizeof(s_StaticClassList));
  s_hComponentPool = s_hInstancePool = s_hLookupLock = RTS_INVALID_HANDLE;
  s_pCmpFirst = s_pCmpLast = nullptr;
  s_nHookWalkers = 0;
  s_pInstFirst = nullptr;
  s_nComponentCount = 0;
  s_hEventPrepareShutdown = s_hEventPrepareExitComm = s_hEventPrepareExitTasks = RTS_INVALID_HANDLE;
  s_hEventExit2 = s_hEventExit3 = s_hEventDisableOperation = RTS_INVALID_HANDLE;
  s_nSystemComponents = 0;
  memset(s_SystemComponentsRecords, 0, sizeof(s_SystemComponentsRecords));
  pICmpLog = nullptr;
  pISysOut = nullptr;
  pISysTask = pISysCpuHandling = pISysTarget = pICmpMemGC = nullptr;
  pICMUtils = nullptr;
  pICmpEventMgr = nullptr;
  pISysTime = nullptr;
  pICmpMemPool = nullptr;
  pISysMem = nullptr;
  pICmpSettings = nullptr;
}

RTS_RESULT CMInit2(const char* pszSettingsFile, StaticComponent*, int bIgnoreNoSettings) {
  ResetStatics();

  // System components: entry functions, found by name like any other.
  for (int i = 0; s_SystemComponents[i] != nullptr; i++) {
    const char* pszName = s_SystemComponents[i];
    PF_COMPONENT_ENTRY pfEntry = nullptr;
    RTS_HANDLE hModule = RTS_INVALID_HANDLE;
    if (strcmp(pszName, "CM") == 0)
      pfEntry = CM__Entry;
    else if (MainLoadComponent(pszName, &hModule, &pfEntry) != ERR_OK)
      continue;
    if (s_nSystemComponents >= CM_MAX_SYSTEM_COMPONENTS) break;
    COMPONENT_ENTRY* pCmp = &s_SystemComponentsRecords[s_nSystemComponents++];
    CMInitializeComponent(pCmp);
    pCmp->pszName = pszName;
    pCmp->bStaticName = 1;
    pCmp->iOrigin = CM_ORIGIN_SYSTEM;
    pCmp->hModule = hModule;
    pCmp->pfEntry = pfEntry;
    if (InitComponent(pCmp, 0) != ERR_OK) return ERR_FAILED;
    pCmp->iState = CM_STATE_LOADED;
  }
  UpdateClasses();
  for (int i = 0; i < s_nSystemComponents; i++) {
    COMPONENT_ENTRY* pCmp = &s_SystemComponentsRecords[i];
    if (pCmp->pfImportFunctions != nullptr && pCmp->pfImportFunctions() != ERR_OK) return ERR_FAILED;
  }
  for (int i = 0; i < s_nSystemComponents; i++)
    ComponentCallHook(&s_SystemComponentsRecords[i], CH_INIT_SYSTEM, 0, 0);

  if (!CMBasicChecks()) {
    CMLog(CM_LOG_ERROR, ERR_FAILED, 2, "RtsBasicChecks failed. Cannot start the runtime system");
    return ERR_FAILED;
  }

  if (pICmpMemPool == nullptr) return ERR_FAILED;
  s_hInstancePool = pICmpMemPool->IMemPoolCreateStatic(sizeof(InstNode), sizeof(s_StaticInstances),
                                                       s_StaticInstances, nullptr);
  s_hComponentPool = pICmpMemPool->IMemPoolCreateStatic(
      sizeof(CmpNode), sizeof(s_StaticComponentList), s_StaticComponentList, nullptr);
  // A pool of block size 0 is a bare lock: it serialises the lookups.
  s_hLookupLock = pICmpMemPool->IMemPoolCreateStatic(0, sizeof(s_LookupLockArea),
                                                     s_LookupLockArea, nullptr);
  if (!PoolValid(s_hComponentPool)) return ERR_FAILED;

  if (SelectSettings(pszSettingsFile, bIgnoreNoSettings) != ERR_OK) return ERR_FAILED;

  for (int i = 0; i < s_nSystemComponents; i++)
    ComponentCallHook(&s_SystemComponentsRecords[i], CH_INIT_SYSTEM2, 0, 0);

  s_bDisablingOperations = SettingInt("ComponentManager", "DisablingOperations", 1);
  int iSplit = SettingInt("ComponentManager", "CmpSettings.SplitDatabases", 0);
  iSplit = SettingInt("CmpSettings", "SplitDatabases", 0);
  if (pICmpSettings != nullptr) pICmpSettings->ISettgSetOptions(iSplit);

  static const char s_szLine[] =
      "=======================================================================";
  CMLog(CM_LOG_PRINT, ERR_OK, 0, "%s", s_szLine);
  CMLog(CM_LOG_INFO, ERR_OK, 4, "%s V3", "Kavanel Control");
  CMLog(CM_LOG_INFO, ERR_OK, 5, "talo4 runtime on the simulated board");
  CMLog(CM_LOG_INFO, ERR_OK, 6, "<version>%s</version> <builddate>%s</builddate>", "3.4.3.21",
        "Jul 11 2011");
  CMLog(CM_LOG_PRINT, ERR_OK, 0, "%s", s_szLine);

  for (int i = 0; i < s_nSystemComponents; i++) {
    COMPONENT_ENTRY* pCmp = &s_SystemComponentsRecords[i];
    CMAddComponent(pCmp, nullptr);
    CMLog(CM_LOG_INFO, ERR_OK, 7,
          "SystemComponent: <name>%s</name> init, <id>0x%08x</id> <version>%d.%d.%d.%d</version>",
          pCmp->pszName, pCmp->CmpId, (pCmp->ulVersion >> 24) & 0xFF,
          (pCmp->ulVersion >> 16) & 0xFF, (pCmp->ulVersion >> 8) & 0xFF, pCmp->ulVersion & 0xFF);
  }

  bool bFailed = false;
  CMLog(CM_LOG_DEBUG, ERR_OK, 10, "Loading Components...");
  for (int n = 0;; n++) {
    char szKey[32];
    char szName[32] = "";
    int iLen = sizeof(szName);
    snprintf(szKey, sizeof(szKey), "%s.%d", "Component", n);
    RTS_RESULT r = pICmpSettings != nullptr
                       ? pICmpSettings->ISettgGetStringValue("ComponentManager", szKey, szName,
                                                             &iLen, "", 0)
                       : ERR_FAILED;
    if (r != ERR_OK) {
      if (n == 0) continue;
      break;
    }
    if (IsSystemName(szName) || FindInPoolByName(szName) != nullptr) continue;
    PF_COMPONENT_ENTRY pfEntry = nullptr;
    RTS_HANDLE hModule = RTS_INVALID_HANDLE;
    r = MainLoadComponent(szName, &hModule, &pfEntry);
    if (r != ERR_OK) {
      CMLog(CM_LOG_ERROR, r, 12, "*** Error: <cmp>%s</cmp> NOT loaded", szName);
      bFailed = true;
      continue;
    }
    COMPONENT_ENTRY rec;
    CMInitializeComponent(&rec);
    rec.pszName = szName;
    rec.hModule = hModule;
    rec.pfEntry = pfEntry;
    rec.iState = CM_STATE_LOADED;
    rec.iOrigin = CM_ORIGIN_SETTINGS;
    if (CMAddComponent(&rec, nullptr) == RTS_INVALID_HANDLE) bFailed = true;
  }

  CMLog(CM_LOG_DEBUG, ERR_OK, 14, "Call entry function...");
  for (CmpNode* n = s_pCmpFirst; n != nullptr;) {
    CmpNode* pNext = n->pNext;
    COMPONENT_ENTRY* pCmp = &n->entry;
    if (pCmp->iOrigin != CM_ORIGIN_SYSTEM && pCmp->iState == CM_STATE_LOADED) {
      if (pCmp->pfEntry == nullptr)
        CMUnloadComponent(pCmp);
      else if (InitComponent(pCmp, 1) != ERR_OK)
        bFailed = true;
    }
    n = pNext;
  }
  CMLog(CM_LOG_DEBUG, ERR_OK, 17, "Entry functions called");
  CMLog(CM_LOG_DEBUG, ERR_OK, 13, "Components loaded");
  UpdateClasses();
  ImportFunctions();

  RTS_VOID_FCTPTR pfExit = nullptr;
  if (CMGetAPI3("CMExitLoop", &pfExit, 1, nullptr, nullptr) != ERR_OK) s_bOfferExitLoop = 1;

  s_bOverloadableFunctions = SettingInt("ComponentManager", "OverloadableFunctions", 0);
  s_ulMinCommCycleHookInterval = SettingInt("ComponentManager", "MinimalCommCycleHookInterval", 250);
  s_ulLastCommCycleHookCall = CMTimeMs();

  CMLog(CM_LOG_DEBUG, ERR_OK, 21, "Import functions ...");
  for (CmpNode* n = s_pCmpFirst; n != nullptr; n = n->pNext) {
    COMPONENT_ENTRY* pCmp = &n->entry;
    if (pCmp->iOrigin == CM_ORIGIN_SYSTEM || pCmp->iState != CM_STATE_LOADED ||
        pCmp->pfImportFunctions == nullptr)
      continue;
    if (pCmp->pfImportFunctions() != ERR_OK) {
      pCmp->iState = CM_STATE_FAILED;
      CMLog(CM_LOG_ERROR, ERR_FAILED, 22, "Import function failed of <name>%s</name>", pCmp->pszName);
      bFailed = true;
    }
  }
  ImportFunctions();
  CMLog(CM_LOG_DEBUG, ERR_OK, 23, "Import functions done");

  CMLog(CM_LOG_INFO, ERR_OK, 8, "Call CH_INIT_SYSTEM...");
  CMCallHook(CH_INIT_SYSTEM, 0, 0, 0);
  CMLog(CM_LOG_INFO, ERR_OK, 9, "CH_INIT_SYSTEM done");
  CMLog(CM_LOG_INFO, ERR_OK, 8, "Call CH_INIT_SYSTEM2...");
  CMCallHook(CH_INIT_SYSTEM2, 0, 0, 0);
  CMLog(CM_LOG_INFO, ERR_OK, 9, "CH_INIT_SYSTEM2 done");
  CMLog(CM_LOG_INFO, ERR_OK, 24, "Call CH_INIT...");
  CMCallHook(CH_INIT, reinterpret_cast<RTS_UINTPTR>(&s_bDontCallInitHooksFromCMInit), 0, 0);
  CMLog(CM_LOG_INFO, ERR_OK, 25, "CH_INIT done");

  CreateEvents();

  if (!s_bDontCallInitHooksFromCMInit) return CMInitEnd();
  return bFailed ? ERR_FAILED : ERR_OK;
}

RTS_RESULT CMInit(const char* pszSettingsFile, StaticComponent* pStaticComponents) {
  return CMInit2(pszSettingsFile, pStaticComponents, 0);
}

RTS_RESULT CMInitEnd(void) {
  if (s_ulCMState > CH_INIT) return ERR_DUPLICATE;
  static const struct {
    RTS_UI32 ulHook;
    int iInfoCall;
    int iInfoDone;
    const char* pszCall;
    const char* pszDone;
  } s_steps[] = {
      {CH_INIT2, 26, 27, "Call CH_INIT2...", "CH_INIT2 done"},
      {CH_INIT201, 47, 48, "Call CH_INIT201...", "CH_INIT201 done"},
      {CH_INIT3, 28, 29, "Call CH_INIT3...", "CH_INIT3 done"},
      {CH_INIT_TASKS, 30, 31, "Call CH_INIT_TASKS...", "CH_INIT_TASKS done"},
      {CH_INIT_COMM, 32, 33, "Call CH_INIT_COMM...", "CH_INIT_COMM done"},
  };
  for (const auto& s : s_steps) {
    CMLog(CM_LOG_INFO, ERR_OK, s.iInfoCall, "%s", s.pszCall);
    CMCallHook(s.ulHook, 0, 0, 0);
    CMLog(CM_LOG_INFO, ERR_OK, s.iInfoDone, "%s", s.pszDone);
  }
  for (CmpNode* n = s_pCmpFirst; n != nullptr; n = n->pNext)
    if (n->entry.iState == CM_STATE_LOADED) n->entry.iState = CM_STATE_INITIALISED;
  CMLog(CM_LOG_INFO, ERR_OK, 34, "%s ready", "Kavanel Control");
  s_bStartEnded = 1;
  return ERR_OK;
}

int CMIsStarted(void) { return s_bStartEnded != 0 && !s_bExit; }

/* ----- run-time operations and exit ----- */

RTS_RESULT CMSetExit(void) {
  s_bExit = 1;
  return ERR_OK;
}
RTS_RESULT CMGetExit(void) { return s_bExit; }

RTS_RESULT CMCallExtraCommCycleHook(RTS_UINTPTR, RTS_UINTPTR) {
  // The extra pass is kept off: the manager's own create-instance
  // function is always known, which disables it.
  return ERR_OK;
}

RTS_RESULT CMIsOperationDisabled(RTS_UI32 ulOperation, RTS_UINTPTR ulParam, int* pbDisabled) {
  if (!s_bDisablingOperations || pICmpEventMgr == nullptr) return ERR_NOT_SUPPORTED;
  RTS_UI32 rec[4] = {ulOperation, static_cast<RTS_UI32>(ulParam), 0, 0};
  if (s_hEventDisableOperation != RTS_INVALID_HANDLE)
    pICmpEventMgr->IEventPost2(s_hEventDisableOperation, 2, 1, rec);
  if (rec[3] != 0) {
    if (pbDisabled) *pbDisabled = static_cast<int>(rec[2]);
    return ERR_OK;
  }
  if (pbDisabled) *pbDisabled = 0;
  return ERR_FAILED;
}

RTS_HANDLE CMLoadComponent(const char* pszComponentName, RTS_RESULT* pResult) {
  PF_COMPONENT_ENTRY pfEntry = nullptr;
  RTS_HANDLE hModule = RTS_INVALID_HANDLE;
  RTS_RESULT r = MainLoadComponent(pszComponentName, &hModule, &pfEntry);
  if (r != ERR_OK) {
    if (pResult) *pResult = r;
    return RTS_INVALID_HANDLE;
  }
  // A component that is in the list already is not loaded again: its
  // entry function would reset the statics of the running component.
  PoolLock(s_hComponentPool);
  bool bLoaded = FindInPoolByName(pszComponentName) != nullptr;
  PoolUnlock(s_hComponentPool);
  if (bLoaded) {
    if (pResult) *pResult = ERR_DUPLICATE;
    return RTS_INVALID_HANDLE;
  }
  COMPONENT_ENTRY rec;
  CMInitializeComponent(&rec);
  rec.pszName = pszComponentName;
  rec.hModule = hModule;
  rec.pfEntry = pfEntry;
  rec.iState = CM_STATE_LOADED;
  rec.iOrigin = CM_ORIGIN_RUNTIME;
  if (InitComponent(&rec, 1) != ERR_OK) {
    if (pResult) *pResult = ERR_FAILED;
    return RTS_INVALID_HANDLE;
  }
  if ((rec.pfExportFunctions != nullptr && rec.pfExportFunctions() != ERR_OK) ||
      (rec.pfImportFunctions != nullptr && rec.pfImportFunctions() != ERR_OK)) {
    if (pResult) *pResult = ERR_FAILED;
    return RTS_INVALID_HANDLE;
  }
  CMCallHook(CH_COMPONENT_LOADED, reinterpret_cast<RTS_UINTPTR>(pszComponentName), 0, 0);
  RTS_HANDLE h = CMAddComponent(&rec, pResult);
  UpdateClasses();
  return h;
}

// Delivers hooks to one component, all of them even when one fails;
// returns the first non-zero result. A component without a hook
// function has nothing to answer.
static RTS_RESULT CallOwnHooks(CmpNode* pNode, const RTS_UI32* pHooks, int nHooks,
                               RTS_UINTPTR ulInitParam) {
  COMPONENT_ENTRY* pCmp = &pNode->entry;
  RTS_RESULT rFirst = ERR_OK;
  for (int i = 0; i < nHooks && pCmp->pfHookFunction != nullptr; i++) {
    // A walk of the start may have delivered it already.
    if (!TakeHook(pNode, pHooks[i])) continue;
    RTS_UINTPTR p1 = pHooks[i] == CH_INIT ? ulInitParam : 0;
    RTS_RESULT r = pCmp->pfHookFunction(pHooks[i], p1, 0);
    if (r != ERR_OK && rFirst == ERR_OK) rFirst = r;
  }
  return rFirst;
}

RTS_RESULT CMInitComponent(RTS_HANDLE hComponent) {
  CmpNode* pNode = FindLive(hComponent);
  if (pNode == nullptr) return ERR_PARAMETER;
  COMPONENT_ENTRY* pCmp = &pNode->entry;
  if (pCmp->iState != CM_STATE_LOADED) return ERR_FAILED;
  CMLog(CM_LOG_INFO, ERR_OK, 49, "Call <cmp>%s</cmp> init hooks", pCmp->pszName);
  RTS_UI32 bIgnored = 0;
  static const RTS_UI32 s_hooks[] = {CH_INIT, CH_INIT2, CH_INIT201, CH_INIT3, CH_INIT_TASKS,
                                     CH_INIT_COMM};
  RTS_RESULT rFirst = CallOwnHooks(pNode, s_hooks, sizeof(s_hooks) / sizeof(s_hooks[0]),
                                   reinterpret_cast<RTS_UINTPTR>(&bIgnored));
  // Only now does the main loop's communication cycle reach it.
  pCmp->iState = CM_STATE_INITIALISED;
  CMCallHook(CH_COMPONENT_INITIALISED, reinterpret_cast<RTS_UINTPTR>(pCmp->pszName), 0, 0);
  return rFirst;
}

RTS_RESULT CMExitComponent(RTS_HANDLE hComponent) {
  CmpNode* pNode = FindLive(hComponent);
  if (pNode == nullptr) return ERR_PARAMETER;
  COMPONENT_ENTRY* pCmp = &pNode->entry;
  if (pCmp->iState != CM_STATE_INITIALISED) return ERR_FAILED;
  CMLog(CM_LOG_INFO, ERR_OK, 50, "Call <cmp>%s</cmp> exit hooks", pCmp->pszName);
  CMCallHook(CH_COMPONENT_EXITING, reinterpret_cast<RTS_UINTPTR>(pCmp->pszName), 0, 0);
  pCmp->iState = CM_STATE_LOADED;
  // Exited, it may be initialised again.
  PoolLock(s_hComponentPool);
  pNode->ulInitHooksDone = 0;
  PoolUnlock(s_hComponentPool);
  static const RTS_UI32 s_hooks[] = {CH_EXIT_COMM, CH_EXIT_TASKS, CH_EXIT3, CH_EXIT2, CH_EXIT};
  return CallOwnHooks(pNode, s_hooks, sizeof(s_hooks) / sizeof(s_hooks[0]), 0);
}

RTS_RESULT CMUnloadComponent(RTS_HANDLE hComponent) {
  CmpNode* pNode = FindLive(hComponent);
  if (pNode == nullptr) return ERR_PARAMETER;
  COMPONENT_ENTRY* pCmp = &pNode->entry;
  CMCallHook(CH_COMPONENT_EXITING, reinterpret_cast<RTS_UINTPTR>(pCmp->pszName), 0, 0);
  // The record goes before the module: a walk in another task must not
  // reach a hook function whose code is gone.
  char szName[64] = "";
  if (pCmp->pszName != nullptr) CMUtlSafeStrCpy(szName, sizeof(szName), pCmp->pszName);
  RTS_HANDLE hModule = pCmp->hModule;
  CMRemoveComponent(hComponent);
  MainUnloadComponent(szName, hModule);
  return ERR_OK;
}

RTS_HANDLE CMGetComponentByName(const char* pszComponentName, RTS_RESULT* pResult) {
  if (pszComponentName == nullptr) {
    if (pResult) *pResult = ERR_PARAMETER;
    return RTS_INVALID_HANDLE;
  }
  PoolLock(s_hComponentPool);
  COMPONENT_ENTRY* p = FindInPoolByName(pszComponentName);
  PoolUnlock(s_hComponentPool);
  if (pResult) *pResult = p != nullptr ? ERR_OK : ERR_FAILED;
  return p != nullptr ? static_cast<RTS_HANDLE>(p) : RTS_INVALID_HANDLE;
}

RTS_RESULT CMGetCmpId(const char* pszComponentName, CMPID* pCmpId) {
  if (pCmpId == nullptr) return ERR_PARAMETER;
  RTS_RESULT r;
  RTS_HANDLE h = CMGetComponentByName(pszComponentName, &r);
  if (h == RTS_INVALID_HANDLE) return ERR_FAILED;
  *pCmpId = static_cast<COMPONENT_ENTRY*>(h)->CmpId;
  return ERR_OK;
}

RTS_RESULT CMGetCmpName(CMPID CmpId, char* pszName, RTS_SIZE nNameLen) {
  if (CmpId == 0) return CMUtlSafeStrCpy(pszName, nNameLen, "CM");
  for (int i = 0; i < s_nSystemComponents; i++)
    if (s_SystemComponentsRecords[i].CmpId == CmpId)
      return CMUtlSafeStrCpy(pszName, nNameLen, s_SystemComponentsRecords[i].pszName);
  COMPONENT_ENTRY* p = CMGetComponent(CmpId);
  if (p == nullptr || p->pszName == nullptr) return ERR_FAILED;
  return CMUtlSafeStrCpy(pszName, nNameLen, p->pszName);
}

int CMGetNumOfComponents(void) { return s_nComponentCount; }

COMPONENT_ENTRY* CMGetComponentByIndex(int iIndex) {
  if (iIndex < 0 || iIndex >= s_nComponentCount) return nullptr;
  PoolLock(s_hComponentPool);
  CmpNode* n = NextLive(s_pCmpFirst);
  for (int i = 0; n != nullptr && i < iIndex; i++) n = NextLive(n->pNext);
  PoolUnlock(s_hComponentPool);
  return n != nullptr ? &n->entry : nullptr;
}

COMPONENT_ENTRY* CMGetFirstComponent(RTS_RESULT* pResult) {
  PoolLock(s_hComponentPool);
  CmpNode* n = NextLive(s_pCmpFirst);
  PoolUnlock(s_hComponentPool);
  if (pResult) *pResult = n != nullptr ? ERR_OK : ERR_NO_OBJECT;
  return n != nullptr ? &n->entry : nullptr;
}

COMPONENT_ENTRY* CMGetNextComponent(COMPONENT_ENTRY* pPrev, RTS_RESULT* pResult) {
  PoolLock(s_hComponentPool);
  CmpNode* n = FindNode(pPrev, nullptr);
  CmpNode* pNext = n != nullptr ? NextLive(n->pNext) : nullptr;
  PoolUnlock(s_hComponentPool);
  if (pResult) *pResult = pNext != nullptr ? ERR_OK : ERR_NO_OBJECT;
  return pNext != nullptr ? &pNext->entry : nullptr;
}

static void PostExitEvent(RTS_HANDLE hEvent) {
  if (pICmpEventMgr == nullptr || hEvent == RTS_INVALID_HANDLE) return;
  RTS_UI32 zero = 0;
  pICmpEventMgr->IEventPost2(hEvent, 1, 1, &zero);
}

static void DeleteEvent(RTS_HANDLE* phEvent) {
  if (pICmpEventMgr != nullptr && *phEvent != RTS_INVALID_HANDLE)
    pICmpEventMgr->IEventDelete(*phEvent);
  *phEvent = RTS_INVALID_HANDLE;
}

// Unloads, one at a time and from the head again, every record that the
// predicate picks.
template <class Pred>
static void UnloadWhere(Pred pick) {
  for (;;) {
    CmpNode* n = NextLive(s_pCmpFirst);
    while (n != nullptr && !pick(n->entry)) n = NextLive(n->pNext);
    if (n == nullptr) return;
    CMUnloadComponent(&n->entry);
  }
}

RTS_RESULT CMExit(void) {
  CMSetExit();
  CMLog(CM_LOG_INFO, ERR_OK, 35, "%s shutdown...", "Kavanel Control");
  PostExitEvent(s_hEventPrepareShutdown);
  for (CmpNode* n = s_pCmpFirst; n != nullptr; n = n->pNext)
    if (n->entry.iState == CM_STATE_INITIALISED) n->entry.iState = CM_STATE_LOADED;

  CMLog(CM_LOG_INFO, ERR_OK, 45, "CH_EXIT_COMM...");
  PostExitEvent(s_hEventPrepareExitComm);
  RTS_UI32 ulStart = CMTimeMs();
  while (CMCallHook(CH_EXIT_COMM, 0, 0, 1) == ERR_PENDING && CMTimeMs() - ulStart <= 9999) {
  }
  CMLog(CM_LOG_INFO, ERR_OK, 46, "CH_EXIT_COMM done");
  CMLog(CM_LOG_INFO, ERR_OK, 43, "CH_EXIT_TASKS...");
  PostExitEvent(s_hEventPrepareExitTasks);
  CMCallHook(CH_EXIT_TASKS, 0, 0, 1);
  CMLog(CM_LOG_INFO, ERR_OK, 44, "CH_EXIT_TASKS done");
  CMLog(CM_LOG_INFO, ERR_OK, 41, "CH_EXIT3...");
  PostExitEvent(s_hEventExit3);
  CMCallHook(CH_EXIT3, 0, 0, 1);
  CMLog(CM_LOG_INFO, ERR_OK, 42, "CH_EXIT3 done");
  CMLog(CM_LOG_INFO, ERR_OK, 39, "CH_EXIT2...");
  PostExitEvent(s_hEventExit2);
  CMCallHook(CH_EXIT2, 0, 0, 1);
  CMLog(CM_LOG_INFO, ERR_OK, 40, "CH_EXIT2 done");

  DeleteEvent(&s_hEventPrepareShutdown);
  DeleteEvent(&s_hEventPrepareExitComm);
  DeleteEvent(&s_hEventPrepareExitTasks);
  DeleteEvent(&s_hEventExit2);
  DeleteEvent(&s_hEventExit3);
  DeleteEvent(&s_hEventDisableOperation);

  CMLog(CM_LOG_INFO, ERR_OK, 37, "CH_EXIT...");
  CMCallHook(CH_EXIT, 0, 0, 1);
  CMLog(CM_LOG_INFO, ERR_OK, 38, "CH_EXIT done");

  if (PoolValid(s_hInstancePool)) pICmpMemPool->IMemPoolDelete(s_hInstancePool, "CM");
  s_hInstancePool = RTS_INVALID_HANDLE;
  s_pInstFirst = nullptr;

  CMLog(CM_LOG_INFO, ERR_OK, 36, "%s shutdown done", "Kavanel Control");
  CMCallHook(CH_SHUTDOWN_DONE, 0, 0, 1);
  CMCallHook(CH_EXIT_SYSTEM, 0, 0, 1);

  UnloadWhere([](const COMPONENT_ENTRY& e) { return e.iOrigin != CM_ORIGIN_SYSTEM && e.CmpId != 31; });
  UnloadWhere([](const COMPONENT_ENTRY& e) {
    return e.iOrigin == CM_ORIGIN_SYSTEM && e.CmpId != 1 && e.CmpId != 264 && e.CmpId != 267 &&
           e.CmpId != 271 && e.CmpId != 30;
  });

  // The memory, console, semaphore and pool components go last: keep
  // what their final calls need before their records are removed.
  struct Kept {
    CMPID id;
    char szName[32];
    RTS_HANDLE hModule;
    PF_HOOK_FUNCTION pfHook;
    bool bFound;
  } kept[] = {{1, "", RTS_INVALID_HANDLE, nullptr, false},   {267, "", RTS_INVALID_HANDLE, nullptr, false},
              {264, "", RTS_INVALID_HANDLE, nullptr, false}, {31, "", RTS_INVALID_HANDLE, nullptr, false},
              {271, "", RTS_INVALID_HANDLE, nullptr, false}, {30, "", RTS_INVALID_HANDLE, nullptr, false}};
  for (auto& k : kept) {
    for (;;) {
      CmpNode* n = NextLive(s_pCmpFirst);
      while (n != nullptr && n->entry.CmpId != k.id) n = NextLive(n->pNext);
      if (n == nullptr) break;
      k.bFound = true;
      if (n->entry.pszName != nullptr) CMUtlSafeStrCpy(k.szName, sizeof(k.szName), n->entry.pszName);
      k.hModule = n->entry.hModule;
      k.pfHook = n->entry.pfHookFunction;
      CMRemoveComponent(&n->entry);
    }
  }
  if (PoolValid(s_hComponentPool)) pICmpMemPool->IMemPoolDelete(s_hComponentPool, "CM");
  if (PoolValid(s_hLookupLock)) pICmpMemPool->IMemPoolDelete(s_hLookupLock, "CM");
  s_hComponentPool = s_hLookupLock = RTS_INVALID_HANDLE;
  s_pCmpFirst = s_pCmpLast = nullptr;

  Kept& kPool = kept[5];
  Kept& kSem = kept[4];
  Kept& kGC = kept[3];
  Kept& kMem = kept[2];
  Kept& kOut = kept[1];
  if (kPool.bFound) MainUnloadComponent(kPool.szName, kPool.hModule);
  if (kSem.bFound) MainUnloadComponent(kSem.szName, kSem.hModule);
  if (kGC.bFound && kGC.pfHook != nullptr) {
    kGC.pfHook(CH_COMPONENT_EXITING, reinterpret_cast<RTS_UINTPTR>(kGC.szName), 0);
    kGC.pfHook(CH_MEMORY_REPORT, 0, 0);
    MainUnloadComponent(kGC.szName, kGC.hModule);
  }
  Kept* last[] = {&kMem, &kOut};
  for (Kept* k : last) {
    if (!k->bFound) continue;
    if (k->pfHook != nullptr) k->pfHook(CH_COMPONENT_EXITING, reinterpret_cast<RTS_UINTPTR>(k->szName), 0);
    MainUnloadComponent(k->szName, k->hModule);
  }
  return ERR_OK;
}

/* ----- the manager as a component ----- */

RTS_I32 CCM::Release(IBase*) {
  if (--m_iRefCount == 0) {
    delete this;
    return 0;
  }
  return m_iRefCount;
}

void* CCM::QueryInterface(IBase*, ITFID iid, RTS_RESULT* pResult) {
  void* p = nullptr;
  if (iid == ITFID_IBase || iid == ITFID_ICM)
    p = static_cast<ICM*>(this);
  else if (iid == ITFID_ICMUtils)
    p = static_cast<ICMUtils*>(this);
  else if (iid == ITFID_ICmpMgrBasicChecks)
    p = static_cast<ICmpMgrBasicChecks*>(this);
  if (p == nullptr) {
    if (pResult) *pResult = ERR_NOTIMPLEMENTED;
    return nullptr;
  }
  AddRef(static_cast<ICM*>(this));
  if (pResult) *pResult = ERR_OK;
  return p;
}

static IBase* CreateInstance(CLASSID cid, RTS_RESULT* pResult) {
  if (cid != CLASSID_CCM) return nullptr;
  if (s_pICM == nullptr) s_pICM = new CCM();
  ICM* pBase = s_pICM;
  return static_cast<ICM*>(pBase->QueryInterface(pBase, ITFID_IBase, pResult));
}

static RTS_RESULT DeleteInstance(IBase* pIBase) {
  if (pIBase != nullptr && pIBase->Release(pIBase) == 0) s_pICM = nullptr;
  return ERR_OK;
}

static RTS_RESULT HookFunction(RTS_UI32, RTS_UINTPTR, RTS_UINTPTR) { return ERR_OK; }

static RTS_RESULT ImportFunctions(void) {
  CMP_IMPORT(pICmpLog, ICmpLog, CLASSID_CCmpLog, ITFID_ICmpLog);
  CMP_IMPORT(pISysTask, IBase, CLASSID_CSysTask, ITFID_ISysTask);
  CMP_IMPORT(pISysCpuHandling, IBase, CLASSID_CSysCpuHandling, ITFID_ISysCpuHandling);
  CMP_IMPORT(pISysTarget, IBase, CLASSID_CSysTarget, ITFID_ISysTarget);
  CMP_IMPORT(pICMUtils, ICMUtils, CLASSID_CCM, ITFID_ICMUtils);
  CMP_IMPORT(pISysOut, ISysOut, CLASSID_CSysOut, ITFID_ISysOut);
  CMP_IMPORT(pICmpEventMgr, ICmpEventMgr, CLASSID_CCmpEventMgr, ITFID_ICmpEventMgr);
  CMP_IMPORT(pISysTime, ISysTime, CLASSID_CSysTime, ITFID_ISysTime);
  CMP_IMPORT(pICmpMemGC, IBase, CLASSID_CCmpMemGC, ITFID_ICmpMemGC);
  CMP_IMPORT(pICmpMemPool, ICmpMemPool, CLASSID_CCmpMemPool, ITFID_ICmpMemPool);
  CMP_IMPORT(pISysMem, ISysMem, CLASSID_CSysMem, ITFID_ISysMem);
  CMP_IMPORT(pICmpSettings, ICmpSettings, CLASSID_CCmpSettings, ITFID_ICmpSettings);
  return ERR_OK;
}

/* IEC-callable wrappers. Handles and pointers travel as 32-bit fields:
 * component records lie in the low image, so their addresses fit. */

static void cmloadcomponent(cmloadcomponent_struct* p) {
  p->hComponent = ToIecHandle(CMLoadComponent(p->pszComponentName.get(), p->pResult.get()));
}
static void cmunloadcomponent(cmcomponent_struct* p) {
  p->Result = CMUnloadComponent(FromIecHandle(p->hComponent));
}
static void cminitcomponent(cmcomponent_struct* p) {
  p->Result = CMInitComponent(FromIecHandle(p->hComponent));
}
static void cmexitcomponent(cmcomponent_struct* p) {
  p->Result = CMExitComponent(FromIecHandle(p->hComponent));
}
static void cmremovecomponent(cmcomponent_struct* p) {
  p->Result = CMRemoveComponent(FromIecHandle(p->hComponent));
}
static void cmgetcomponentbyname(cmgetcomponentbyname_struct* p) {
  p->hComponent = ToIecHandle(CMGetComponentByName(p->pszComponentName.get(), p->pResult.get()));
}
static void cmaddcomponent(cmaddcomponent_struct* p) {
  COMPONENT_ENTRY rec;
  CMInitializeComponent(&rec);
  rec.pszName = p->pszComponentName.get();
  rec.CmpId = p->CmpId;
  rec.ulVersion = p->ulVersion;
  rec.iState = CM_STATE_LOADED;
  rec.iOrigin = CM_ORIGIN_RUNTIME;
  p->hComponent = ToIecHandle(CMAddComponent(&rec, p->pResult.get()));
}
static void cmshutdown(cmshutdown_struct* p) { p->Result = CMSetExit(); }

static RTS_RESULT ExportFunctions(void) {
  struct Offer {
    const char* pszName;
    RTS_VOID_FCTPTR pf;
    RTS_UI32 ulSignature;
    RTS_UI32 ulVersion;
  };
#define CM_OFFER(fn, sig, ver) {#fn, reinterpret_cast<RTS_VOID_FCTPTR>(fn), (sig), (ver)}
  static const Offer s_offers[] = {
      CM_OFFER(cmunloadcomponent, 0, 0),
      CM_OFFER(cmloadcomponent, 0, 0),
      CM_OFFER(cmaddcomponent, 0x0BB7EC56, CM_EXPORT_VERSION),
      CM_OFFER(cmgetcomponentbyname, 0xE4A05064, CM_EXPORT_VERSION),
      CM_OFFER(cmexitcomponent, 0xC265517D, CM_EXPORT_VERSION),
      CM_OFFER(cmutlstricmp, 0xF3161529, CM_EXPORT_VERSION),
      CM_OFFER(cminitcomponent, 0x623FEC42, CM_EXPORT_VERSION),
      CM_OFFER(cmshutdown, 0x28C83A52, CM_EXPORT_VERSION),
      CM_OFFER(cmremovecomponent, 0xBDA9F58B, CM_EXPORT_VERSION),
      CM_OFFER(cmutlcwstrcpy, 0x09DB4923, CM_EXPORT_VERSION),
      CM_OFFER(cmutlsafestrcpy, 0x3FA82CA4, CM_EXPORT_VERSION),
      CM_OFFER(cmutlwstrcpy, 0x45101A09, CM_EXPORT_VERSION),
  };
#undef CM_OFFER
  for (const Offer& o : s_offers)
    if (CMRegisterAPI2(o.pszName, o.pf, 1, o.ulSignature, o.ulVersion) != ERR_OK) return ERR_FAILED;
  if (s_bOfferExitLoop &&
      CMRegisterAPI("CMExitLoop", reinterpret_cast<RTS_VOID_FCTPTR>(MainExitLoop), 1, 0) != ERR_OK)
    return ERR_FAILED;
  return ERR_OK;
}

CMP_VERSION(CMP_VERSION_CM)
CMP_ENTRY(CM, CMPID_CM, CLASSID_CCM)
