// The application manager.
//
// The registry is the used list of the application pool, in creation
// order; its recursive lock guards every walk, and a walk may call into
// operations on other applications that take it again. Each record owns
// a session pool over static room inside the record; its lock is taken
// inside the registry lock, never the other way round.
#include "CmpApp.h"

#include <cstdio>
#include <cstring>

#include "CM.h"
#include "CmpAppBP.h"
#include "CmpAppBootproject.h"
#include "CmpAppForce.h"
#include "CmpAppDownload.h"
#include "CmpAppLifeCycle.h"
#include "CmpAppService.h"
#include "CmpChannelServer.h"
#include "CmpLog.h"
#include "CmpMemPool.h"
#include "CmpSettings.h"
#include "CmpUserMgr.h"
#include "SysCpuHandling.h"
#include "SysExcept.h"
#include "SysFile.h"
#include "SysMem.h"
#include "SysSem.h"

// Property calls are held off the IEC tasks by their exclusive sections
// once the task manager is in the image; without it no IEC task runs.
#if __has_include("CmpIecTask.h")
#include "CmpIecTask.h"
// Tested again wherever the code names a type or interface of the task manager, so that the file
// also compiles without its header.
#define APP_HAVE_IECTASK 1
#define APP_IECTASK_IMPORT(I) I(CmpIecTask)
#else
#define APP_IECTASK_IMPORT(I)
#endif

CMP_CM_STATICS

#define CMPAPP_IMPORTS(I) \
  I(CM)                   \
  I(CmpAppBP)             \
  I(CmpAppForce)          \
  I(CmpBinTagUtil)        \
  I(CmpEventMgr)          \
  I(CmpMemPool)           \
  I(CmpSettings)          \
  I(CmpUserMgr)           \
  I(SysCpuHandling)       \
  I(SysFile)              \
  I(SysMem)               \
  APP_IECTASK_IMPORT(I)
CMP_IMPORT_POINTERS(CMPAPP_IMPORTS)

static_assert(APP_SESSION_POOL_LEN == MEM_GET_STATIC_LEN(APP_STATIC_SESSIONS, sizeof(APP_SESSION)),
              "session storage in the record");

// One entry of the property buffer pool.
typedef struct {
  // Usable bytes behind pBuffer, fixed when the entry is made. ClaimPropBuffer compares it with
  // the size asked for.
  RTS_UI32 ulSize;
  RTS_UI32 ulInUse;  // bit 0, taken by test-and-set
  // Heap memory owned by the entry. It stays allocated between calls and is freed in HookExit2.
  RTS_UI8* pBuffer;
} AppPropBuffer;

// Static room of the pools, 4-byte aligned.
alignas(8) static RTS_UI8 s_AppPoolMemory[MEM_GET_STATIC_LEN(APP_STATIC_APPLICATIONS, sizeof(APPLICATION))];
alignas(8) static RTS_UI8 s_PropPoolMemory[MEM_GET_STATIC_LEN(APP_STATIC_PROPERTY_BUFFERS, sizeof(AppPropBuffer))];

// RTS_INVALID_HANDLE stands for "no pool": Lock and Unlock then do nothing, walks see an empty
// list and TakeBlock reports ERR_NOTINITIALIZED.
static RTS_HANDLE s_hAppPool = RTS_INVALID_HANDLE;
static RTS_HANDLE s_hPropPool = RTS_INVALID_HANDLE;
// May be null, when CH_INIT has not run or the semaphore could not be made; AppDebugLock then does
// nothing.
static ISysSem* s_pDebugLock = nullptr;
static RTS_HANDLE s_hEvtFileTransfer = RTS_INVALID_HANDLE;
static RTS_HANDLE s_hEvtChannelClosed = RTS_INVALID_HANDLE;
// Length of the registry. It changes under the registry lock together with the list, and
// AppGetApplicationByIndex relies on the two agreeing.
static RTS_I32 s_iNumOfApplications = 0;
// Id for the next record. It only rises while the component runs, so ids and list positions drift
// apart: after creating A (0) and B (1) and removing A, B has id 1 at index 0.
static RTS_I32 s_iNextId = 0;
static RTS_I32 s_bCopyCode = 1;
static RTS_I32 s_iWaitForTaskGapTimeout = 10000;
static RTS_I32 s_bAsyncServices = 0;

// The events created at CH_INIT2, in the order they are created.
static const RTS_UI32 s_aulEventIds[] = {
    EVT_DenyStart,
    EVT_PrepareStart,
    EVT_StartDone,
    EVT_DenyStop,
    EVT_PrepareStop,
    EVT_StopDone,
    EVT_PrepareReset,
    EVT_ResetDone,
    EVT_PrepareOnlineChange,
    EVT_OnlineChangeDone,
    EVT_PrepareDownload,
    EVT_DownloadDone,
    EVT_CodeInitDone,
    EVT_PrepareDelete,
    EVT_DeleteDone,
    EVT_PrepareExit,
    EVT_ExitDone,
    EVT_DenyLoadBootproject,
    EVT_PrepareLoadBootproject,
    EVT_LoadBootprojectDone,
    EVT_DenyStartBootproject,
    EVT_PrepareStartBootproject,
    EVT_StartBootprojectDone,
    EVT_AllBootprojectsLoaded,
    EVT_GlobalExitOnResetDone,
    EVT_ExitDoneWithConfigAppInfo,
    EVT_Exception,
    EVT_RegisterBootproject,
    EVT_CreateBootprojectFileFailed,
    EVT_OperatingStateChanged,
    EVT_SourceDownload,
    EVT_Login,
    EVT_Logout,
    EVT_DenyDelete,
    EVT_DenyDeleteBootproject,
};
#define APP_NUM_OF_EVENTS (sizeof(s_aulEventIds) / sizeof(s_aulEventIds[0]))
// Guards the list above against an entry added or lost by accident; a deliberate change must adapt
// the number too.
static_assert(APP_NUM_OF_EVENTS == 35, "the component's own events");
// Parallel to s_aulEventIds: s_ahEvents[i] is the handle of s_aulEventIds[i], or
// RTS_INVALID_HANDLE while that event does not exist.
static RTS_HANDLE s_ahEvents[APP_NUM_OF_EVENTS];

/* ---- helpers ------------------------------------------------------------ */

static RTS_PCB* PcbOf(RTS_HANDLE hPool) { return static_cast<RTS_PCB*>(hPool); }
// The payload follows the block header directly. Walks step from header to header, while the pool
// functions for blocks take the payload pointer, so each walk converts here.
static void* DataOf(RTS_BCB* b) { return reinterpret_cast<RTS_UI8*>(b) + sizeof(RTS_BCB); }
static RTS_BCB* FirstOf(RTS_HANDLE hPool) { return hPool != RTS_INVALID_HANDLE ? PcbOf(hPool)->pUsed.get() : nullptr; }

// Returns null so that an error exit fits into one return statement; the caller casts it to its
// own pointer type.
static void* SetResult(RTS_RESULT* pResult, RTS_RESULT r) {
  if (pResult != nullptr) *pResult = r;
  return nullptr;
}
// The counterpart of SetResult for functions that return a value; a null pResult is allowed here
// too.
template <class T>
static T ResultValue(RTS_RESULT* pResult, RTS_RESULT r, T v) {
  if (pResult != nullptr) *pResult = r;
  return v;
}

static bool PoolReady(void) { return s_hAppPool != RTS_INVALID_HANDLE && pICmpMemPool != nullptr; }
static void Lock(void) {
  if (PoolReady()) pICmpMemPool->IMemPoolLock(s_hAppPool);
}
static void Unlock(void) {
  if (PoolReady()) pICmpMemPool->IMemPoolUnlock(s_hAppPool);
}

// A block from a pool, which grows by one heap block when it is used up.
static void* TakeBlock(RTS_HANDLE hPool, RTS_RESULT* pResult) {
  // The block handed out is not on the used list yet. The caller fills it first and appends it
  // afterwards, so that no walk meets a half-filled record.
  if (pICmpMemPool == nullptr || hPool == RTS_INVALID_HANDLE) return SetResult(pResult, ERR_NOTINITIALIZED);
  void* p = pICmpMemPool->IMemPoolGetBlock(hPool, nullptr);
  // One extension by one block is tried. If the pool still has nothing after that, the caller gets
  // ERR_NOMEMORY.
  if (p == nullptr && pICmpMemPool->IMemPoolExtendDynamic(hPool, APP_COMPONENT_NAME, 1) == ERR_OK)
    p = pICmpMemPool->IMemPoolGetBlock(hPool, nullptr);
  // The comma expression stores ERR_OK and still yields p.
  return p != nullptr ? (SetResult(pResult, ERR_OK), p) : SetResult(pResult, ERR_NOMEMORY);
}

// Walks the registry under its lock; f returns true to stop at a record.
template <class F>
static APPLICATION* FindApp(F f) {
  APPLICATION* pFound = nullptr;
  // The lock ends before the caller uses the result, so the pointer is good only as long as nobody
  // removes the record. A caller that must search and change in one step holds Lock around this
  // call as well, as AppRemoveApplication does.
  Lock();
  // An f that returns false throughout turns the search into a visit of every record; several
  // functions below use it so and ignore the null result. pNext is read after f has run, so f must
  // leave its record on the list.
  for (RTS_BCB* b = FirstOf(s_hAppPool); b != nullptr && pFound == nullptr; b = b->pNext.get()) {
    APPLICATION* pApp = static_cast<APPLICATION*>(DataOf(b));
    if (f(pApp)) pFound = pApp;
  }
  Unlock();
  return pFound;
}

// The code for "nothing found" comes from the caller, because it is part of each function's
// contract: look-ups by name or id give ERR_PARAMETER, AppGetFirstApp and AppGetNextApp give
// ERR_FAILED.
static APPLICATION* Found(APPLICATION* pApp, RTS_RESULT* pResult, RTS_RESULT rNotFound) {
  if (pResult != nullptr) *pResult = pApp != nullptr ? ERR_OK : rNotFound;
  return pApp;
}

// The record keeps the handle in its IEC form; it must be converted back before it goes to the
// pool interface.
static RTS_HANDLE SessionPool(APPLICATION* pApp) { return FromIecHandle(pApp->hSessionIds); }

// Walks the application's sessions under their pool's lock.
template <class F>
static APP_SESSION* FindSession(APPLICATION* pApp, F f) {
  RTS_HANDLE hPool = SessionPool(pApp);
  // An application without a session pool counts as one without sessions, so callers need no check
  // of their own.
  if (hPool == RTS_INVALID_HANDLE || pICmpMemPool == nullptr) return nullptr;
  APP_SESSION* pFound = nullptr;
  pICmpMemPool->IMemPoolLock(hPool);
  for (RTS_BCB* b = FirstOf(hPool); b != nullptr && pFound == nullptr; b = b->pNext.get()) {
    APP_SESSION* s = static_cast<APP_SESSION*>(DataOf(b));
    if (f(s)) pFound = s;
  }
  pICmpMemPool->IMemPoolUnlock(hPool);
  return pFound;
}

// An id outside the table gives RTS_INVALID_HANDLE, the same answer as for an event that was not
// created.
static RTS_HANDLE EventOf(RTS_UI32 ulEventId) {
  for (size_t i = 0; i < APP_NUM_OF_EVENTS; i++)
    if (s_aulEventIds[i] == ulEventId) return s_ahEvents[i];
  return RTS_INVALID_HANDLE;
}

static void Post(RTS_UI32 ulEventId, RTS_UI16 usParamId, RTS_UI16 usVersion, void* pRecord) {
  RTS_HANDLE h = EventOf(ulEventId);
  // A post to an event without a handle is dropped silently. State changes may therefore post at
  // any time, also before CH_INIT2 or with no event manager present.
  if (pICmpEventMgr != nullptr && h != RTS_INVALID_HANDLE) pICmpEventMgr->IEventPost2(h, usParamId, usVersion, pRecord);
}

void AppPostEvent(RTS_UI32 ulEventId, RTS_UI16 usParamId, void* pRecord, RTS_UI16 usVersion) {
  Post(ulEventId, usParamId, usVersion, pRecord);
}
void AppDebugLock(bool bTake) {
  if (s_pDebugLock == nullptr) return;
  if (bTake)
    s_pDebugLock->ISysSemEnter();
  else
    s_pDebugLock->ISysSemLeave();
}
// Opens the registry lock to the component's other source files. Each call needs its
// AppRegistryUnlock; nesting is allowed, since the lock is recursive.
void AppRegistryLock(void) { Lock(); }
void AppRegistryUnlock(void) { Unlock(); }

static bool AreaContains(const APPLICATION* pApp, int i, const void* pAddress) {
  const RTS_UI8* pBase = pApp->apArea[i].get();
  const RTS_UI8* p = static_cast<const RTS_UI8*>(pAddress);
  // The end is exclusive: a base of 0x1000 with size 0x10 contains 0x100F but not 0x1010. An area
  // without memory contains nothing.
  return pBase != nullptr && p >= pBase && p < pBase + pApp->aulAreaSize[i];
}

// Whether [p, p + len) lies inside one allocated area of the application.
static bool InAreas(const APPLICATION* pApp, const void* p, RTS_SIZE len) {
  for (int i = 0; i < APP_NUM_OF_AREAS; i++) {
    const RTS_UI8* pBase = pApp->apArea[i].get();
    const RTS_UI8* q = static_cast<const RTS_UI8*>(p);
    // Compares by subtraction so that no sum can wrap. In an area of 100 bytes, offset 90 with len
    // 10 passes (90 <= 90) and len 11 fails (90 <= 89). Testing len against the size first keeps
    // the subtraction from going below zero.
    if (pBase != nullptr && q >= pBase && len <= pApp->aulAreaSize[i] &&
        static_cast<RTS_SIZE>(q - pBase) <= pApp->aulAreaSize[i] - len)
      return true;
  }
  return false;
}

static RTS_I32 GetInt(const char* pszKey, int iDefault) {
  // Preset, so that the default also comes back when there is no settings component.
  RTS_I32 i = iDefault;
  if (pICmpSettings != nullptr) pICmpSettings->ISettgGetIntValue(APP_SETTINGS_SECTION, pszKey, &i, iDefault, 0);
  return i;
}

/* ---- records ------------------------------------------------------------ */

RTS_RESULT AppSetParent(APPLICATION* pApp, const char* pszParentName) {
  if (pApp == nullptr || pszParentName == nullptr) return ERR_PARAMETER;
  APPLICATION* pParent = pApp->pParent.get();
  // Already the parent: the areas were taken over when it was set, so there is nothing to look up
  // or copy.
  if (pParent != nullptr && strcmp(pParent->szName, pszParentName) == 0) return ERR_OK;
  pParent = AppFindApplicationByName(pszParentName, nullptr);
  // An unknown name leaves the record as it was.
  if (pParent == nullptr) return ERR_PARAMETER;
  pApp->pParent.set(pParent);
  for (int i = 0; i < APP_NUM_OF_AREAS; i++) {
    // The areas are shared by address, not copied: both records then point to the same memory.
    // Slots in which the parent has no memory keep what this record had.
    if (pParent->apArea[i].get() == nullptr) continue;
    pApp->apArea[i] = pParent->apArea[i];
    pApp->ausAreaType[i] = pParent->ausAreaType[i];
    pApp->aulAreaSize[i] = pParent->aulAreaSize[i];
  }
  return ERR_OK;
}

RTS_RESULT AppInitApplication(APPLICATION* pApp, const char* pszAppName, const char* pszParentName) {
  if (pApp == nullptr || pszAppName == nullptr) return ERR_PARAMETER;
  // Cleared first, so that an early return leaves a record without a name.
  pApp->szName[0] = '\0';
  if (pICmpMemPool == nullptr) return ERR_NOTINITIALIZED;
  RTS_RESULT r = ERR_OK;
  // The pool works in memory inside the record itself. The record must therefore stay where it is,
  // and its pool must be deleted before the block goes back to the application pool.
  RTS_HANDLE hSessions =
      pICmpMemPool->IMemPoolCreateStatic(sizeof(APP_SESSION), sizeof(pApp->SessionIdPool), pApp->SessionIdPool, &r);
  if (hSessions == RTS_INVALID_HANDLE) return r != ERR_OK ? r : ERR_FAILED;
  pApp->hSessionIds = ToIecHandle(hSessions);
  // Each list handle gets its invalid value before the component in charge may replace it, so the
  // field is also defined when that component is absent.
  pApp->hForceList = RTS_IEC_INVALID_HANDLE;
  if (pICmpAppForce != nullptr) pICmpAppForce->IAppForceInit(pApp);
  pApp->hBreakpointList = RTS_IEC_INVALID_HANDLE;
  pApp->hFlowList = RTS_IEC_INVALID_HANDLE;
  if (pICmpAppBP != nullptr) pICmpAppBP->IAppBPInit(pApp);
  pApp->bPersistentForce = GetInt("PersistentForce", 0);
  // The result is ignored on purpose of the call's contract: with a null or unknown parent name
  // the application simply stands on its own.
  AppSetParent(pApp, pszParentName);
  r = CMUtlSafeStrCpy(pApp->szName, sizeof(pApp->szName), pszAppName);

  // An application named "App" looks for its boot project under the key "App.Bootproject"; without
  // that setting the boot project bears the application's own name.
  char szKey[APP_NAME_LEN + APP_BOOTPROJECT_LEN];
  snprintf(szKey, sizeof(szKey), "%s%s", pszAppName, ".Bootproject");
  // Goes in as the size of the buffer, so it has to be set again before the next string is read.
  int iLen = sizeof(pApp->szBootproject);
  if (pICmpSettings == nullptr || pICmpSettings->ISettgGetStringValue(APP_SETTINGS_SECTION, szKey, pApp->szBootproject,
                                                                      &iLen, nullptr, 0) != ERR_OK)
    r = CMUtlSafeStrCpy(pApp->szBootproject, sizeof(pApp->szBootproject), pApp->szName);

  pApp->bInvalidateByRename = GetInt("Bootproject.InvalidateByRename", 0);
  pApp->bInvalidateBySetting = GetInt("Bootproject.InvalidateBySetting", 0);
  // This key is on by default and overrides the two flags read above: with no settings at all,
  // both flags end as 0. To use either of them, InvalidateNever must be set to 0.
  if (GetInt("Bootproject.InvalidateNever", 1) != 0) {
    pApp->bInvalidateByRename = 0;
    pApp->bInvalidateBySetting = 0;
  }
  pApp->ulRetainType = RETAIN_TYPE_ON_POWERFAIL;
  char szRetain[31] = "OnPowerfail";
  iLen = sizeof(szRetain);
  if (pICmpSettings != nullptr)
    pICmpSettings->ISettgGetStringValue(APP_SETTINGS_SECTION, "RetainType.Applications", szRetain, &iLen, "OnPowerfail",
                                        0);
  // The comparison is exact, and a text other than "InSRAM" or "None" leaves the type set above.
  if (strcmp(szRetain, "InSRAM") == 0)
    pApp->ulRetainType = RETAIN_TYPE_IN_SRAM;
  else if (strcmp(szRetain, "None") == 0)
    pApp->ulRetainType = RETAIN_TYPE_NONE;
  pApp->hBootproject = RTS_IEC_INVALID_HANDLE;
  pApp->hDebugTask = RTS_IEC_INVALID_HANDLE;
  pApp->ulException = 0;
  // Written directly rather than through AppSetOperatingState, so a new record starts stopped,
  // with no state bits and without posting an event.
  pApp->ulState = AS_STOP;
  pApp->ulOperatingState = 0;
  return r;
}

static void DeleteSessionPool(APPLICATION* pApp) {
  RTS_HANDLE h = SessionPool(pApp);
  // Leaves the handle invalid, so a second call on the same record finds nothing to delete.
  if (h != RTS_INVALID_HANDLE && h != nullptr && pICmpMemPool != nullptr)
    pICmpMemPool->IMemPoolDelete(h, APP_COMPONENT_NAME);
  pApp->hSessionIds = RTS_IEC_INVALID_HANDLE;
}

// A name also names files ("<name>.xml", the boot project): it must not
// lead into another folder of the card.
static bool NameIsPlain(const char* psz) { return strpbrk(psz, "/\\:") == nullptr; }

APPLICATION* AppCreateApplication(const char* pszAppName, const char* pszParentName, RTS_RESULT* pResult) {
  // The name is refused before a block is taken, so this exit has nothing to give back.
  if (pszAppName == nullptr || !NameIsPlain(pszAppName))
    return static_cast<APPLICATION*>(SetResult(pResult, ERR_PARAMETER));
  RTS_RESULT r = ERR_OK;
  APPLICATION* pApp = static_cast<APPLICATION*>(TakeBlock(s_hAppPool, &r));
  if (pApp == nullptr) return static_cast<APPLICATION*>(SetResult(pResult, r));
  memset(static_cast<void*>(pApp), 0, sizeof(*pApp));
  // Must be set before the initialisation can fail: the failure path calls DeleteSessionPool,
  // which has to see that this record got no pool.
  pApp->hSessionIds = RTS_IEC_INVALID_HANDLE;
  r = AppInitApplication(pApp, pszAppName, pszParentName);
  if (r == ERR_OK) {
    char szFile[APP_NAME_LEN + 8];
    snprintf(szFile, sizeof(szFile), "%s.xml", pApp->szName);
    // A "<name>.xml" left over from an earlier application of the same name must not be taken for
    // one that belongs to the new record.
    if (pISysFile != nullptr) pISysFile->ISysFileDelete(szFile);
    if (pICmpUserMgr != nullptr) {
      char szObject[sizeof(APP_OBJECT_PLCLOGIC) + APP_NAME_LEN + 1];
      // The same "<root>.<application>" path that AppHasAccessRights builds, so rights can be
      // asked for this application.
      snprintf(szObject, sizeof(szObject), "%s.%s", APP_OBJECT_PLCLOGIC, pApp->szName);
      pICmpUserMgr->IUserMgrObjectAdd(szObject, nullptr);
    }
    Lock();
    // Appended last, when the record is filled. List, count and id change under one lock, so
    // another task sees all three or none.
    r = pICmpMemPool->IMemPoolAppendUsedBlock(pApp);
    if (r == ERR_OK) {
      s_iNumOfApplications++;
      pApp->iId = s_iNextId++;
    }
    Unlock();
  }
  if (r != ERR_OK) {
    // The session pool lies inside the block, so it goes first. pICmpMemPool needs no check here,
    // since TakeBlock has already worked with it.
    DeleteSessionPool(pApp);
    pICmpMemPool->IMemPoolPutBlock(pApp);
    pApp = nullptr;
  }
  if (pResult != nullptr) *pResult = r;
  return pApp;
}

static bool IsRegistered(APPLICATION* pApp) {
  // Compares addresses and does not read through pApp, so a pointer to a record that has left the
  // registry can be asked about too.
  return FindApp([pApp](APPLICATION* p) { return p == pApp; }) != nullptr;
}

RTS_RESULT AppRemoveApplication(APPLICATION* pApp) {
  if (pApp == nullptr || !PoolReady()) return ERR_PARAMETER;
  Lock();
  // The check and the removal share one hold of the lock: if two tasks remove the same record, the
  // second finds it gone and gets ERR_PARAMETER, and the count drops once.
  if (!IsRegistered(pApp)) {
    Unlock();
    return ERR_PARAMETER;
  }
  pICmpMemPool->IMemPoolRemoveUsedBlock(pApp);
  s_iNumOfApplications--;
  Unlock();
  // The record is off the list by now, so no registry walk can reach its sessions while their pool
  // is being deleted.
  DeleteSessionPool(pApp);
  // Name and GUIDs are wiped before the block returns to the pool, so that someone still holding
  // the pointer does not read the identity of the old application.
  pApp->szName[0] = '\0';
  memset(&pApp->CodeGuid, 0, sizeof(pApp->CodeGuid));
  memset(&pApp->DataGuid, 0, sizeof(pApp->DataGuid));
  return pICmpMemPool->IMemPoolPutBlock(pApp);
}

RTS_RESULT DeleteApplicationInfo(APPLICATION* pApp) {
  if (pApp == nullptr) return ERR_PARAMETER;
  Ptr32<char>* aInfo[] = {&pApp->Info.pInfo1, &pApp->Info.pInfo4, &pApp->Info.pInfo2, &pApp->Info.pInfo5,
                          &pApp->Info.pInfo6};
  // Each pointer is cleared after its memory is freed, so the function can run again on the same
  // record without freeing a text twice.
  for (Ptr32<char>* p : aInfo) {
    if (p->get() != nullptr && pISysMem != nullptr) pISysMem->ISysMemFreeData(APP_COMPONENT_NAME, p->get());
    p->setRaw(0);
  }
  pApp->Info.ulInfo3 = 0;
  return ERR_OK;
}

/* ---- look-up -------------------------------------------------------------- */

APPLICATION* AppFindApplicationByName(const char* pszAppName, RTS_RESULT* pResult) {
  if (pszAppName == nullptr) return static_cast<APPLICATION*>(SetResult(pResult, ERR_PARAMETER));
  APPLICATION* pApp = FindApp([pszAppName](APPLICATION* p) { return CMUtlStrICmp(p->szName, pszAppName) == 0; });
  return Found(pApp, pResult, ERR_PARAMETER);
}

APPLICATION* AppFindApplicationByBootproject(const char* pszBootproject, RTS_RESULT* pResult) {
  if (pszBootproject == nullptr) return static_cast<APPLICATION*>(SetResult(pResult, ERR_PARAMETER));
  APPLICATION* pApp = FindApp([pszBootproject](APPLICATION* p) {
    return CMUtlStrNICmp(p->szBootproject, pszBootproject, APP_BOOTPROJECT_LEN) == 0;
  });
  return Found(pApp, pResult, ERR_PARAMETER);
}

APPLICATION* AppFindApplicationBySessionId(RTS_UI32 ulSessionId, RTS_RESULT* pResult) {
  APPLICATION* pApp = FindApp([ulSessionId](APPLICATION* p) {
    return FindSession(p, [ulSessionId](APP_SESSION* s) { return s->ulSessionId == ulSessionId; }) != nullptr;
  });
  return Found(pApp, pResult, ERR_PARAMETER);
}

APPLICATION* AppFindApplicationByChannelId(RTS_UI32 ulChannelId, RTS_UI32* pulSessionId, RTS_RESULT* pResult) {
  RTS_UI32 ulSessionId = 0;
  APPLICATION* pApp = FindApp([ulChannelId, &ulSessionId](APPLICATION* p) {
    APP_SESSION* s = FindSession(p, [ulChannelId](APP_SESSION* e) { return e->ulChannelId == ulChannelId; });
    // Copied while the locks are held; the session entry itself may be gone once the walk has
    // ended.
    if (s != nullptr) ulSessionId = s->ulSessionId;
    return s != nullptr;
  });
  // Written on a hit only: the caller's variable keeps its old content when no session uses the
  // channel.
  if (pApp != nullptr && pulSessionId != nullptr) *pulSessionId = ulSessionId;
  return Found(pApp, pResult, ERR_PARAMETER);
}

RTS_RESULT AppGetSessionChannel(APPLICATION* pApp, RTS_UI32 ulSessionId, RTS_UI32* pulChannelId) {
  if (pApp == nullptr || pulChannelId == nullptr) return ERR_PARAMETER;
  APP_SESSION* s = FindSession(pApp, [ulSessionId](APP_SESSION* e) { return e->ulSessionId == ulSessionId; });
  if (s == nullptr) return ERR_FAILED;
  *pulChannelId = s->ulChannelId;
  return ERR_OK;
}

// Takes the id given at creation, which stays with the record; for the position in the list there
// is AppGetApplicationByIndex.
APPLICATION* AppFindApplicationById(RTS_I32 iId, RTS_RESULT* pResult) {
  return Found(FindApp([iId](APPLICATION* p) { return p->iId == iId; }), pResult, ERR_PARAMETER);
}

RTS_I32 AppGetNumOfApplications(void) { return s_iNumOfApplications; }

APPLICATION* AppGetApplicationByIndex(RTS_I32 iIndex, RTS_RESULT* pResult) {
  // Held over the range check and the walk, so that count and list belong together. FindApp takes
  // the same lock again inside.
  Lock();
  if (iIndex < 0 || iIndex >= s_iNumOfApplications) {
    Unlock();
    return static_cast<APPLICATION*>(SetResult(pResult, ERR_PARAMETER));
  }
  RTS_I32 i = 0;
  // Counts the records passed: for index 2 the comparisons are 0, 1 and 2, and the walk stops at
  // the third record.
  APPLICATION* pApp = FindApp([&i, iIndex](APPLICATION*) { return i++ == iIndex; });
  Unlock();
  if (pApp == nullptr) return static_cast<APPLICATION*>(SetResult(pResult, ERR_PARAMETER));
  // A record without a name is not handed out, even though it takes up an index.
  if (pApp->szName[0] == '\0') return static_cast<APPLICATION*>(SetResult(pResult, ERR_FAILED));
  return Found(pApp, pResult, ERR_FAILED);
}

APPLICATION* AppGetApplicationByAreaAddress(void* pAddress, RTS_RESULT* pResult) {
  // Derived applications share area addresses, so several records may match; the first in creation
  // order wins. A parent named at creation is already registered by then and stands before its
  // child, so an address they share leads to the parent.
  APPLICATION* pApp = FindApp([pAddress](APPLICATION* p) {
    for (int i = 0; i < APP_NUM_OF_AREAS; i++)
      if (AreaContains(p, i, pAddress)) return true;
    return false;
  });
  return Found(pApp, pResult, ERR_FAILED);
}

APPLICATION* AppGetFirstApp(RTS_RESULT* pResult) {
  return Found(FindApp([](APPLICATION*) { return true; }), pResult, ERR_FAILED);
}

APPLICATION* AppGetNextApp(APPLICATION* pApp, RTS_RESULT* pResult) {
  if (pApp == nullptr) return static_cast<APPLICATION*>(SetResult(pResult, ERR_PARAMETER));
  // The walk starts at the head each time and returns the record behind pApp. If pApp has left the
  // registry, bSeen stays false and the result is ERR_FAILED, which ends a caller's loop.
  bool bSeen = false;
  APPLICATION* pNext = FindApp([pApp, &bSeen](APPLICATION* p) {
    if (bSeen) return true;
    bSeen = p == pApp;
    return false;
  });
  return Found(pNext, pResult, ERR_FAILED);
}

/* ---- sessions ------------------------------------------------------------- */

RTS_RESULT AppAddSessionId(APPLICATION* pApp, RTS_UI32 ulSessionId, RTS_UI32 ulChannelId) {
  if (pApp == nullptr) return ERR_PARAMETER;
  RTS_HANDLE hPool = SessionPool(pApp);
  RTS_RESULT r = ERR_OK;
  APP_SESSION* s = static_cast<APP_SESSION*>(TakeBlock(hPool, &r));
  // A missing pool means the application cannot take sessions and is reported as a bad parameter;
  // other failures count as lack of memory.
  if (s == nullptr) return r == ERR_NOTINITIALIZED ? ERR_PARAMETER : ERR_NOMEMORY;
  s->ulSessionId = ulSessionId;
  s->ulChannelId = ulChannelId;
  // Appended after both ids are stored, so a search does not meet an entry with old content.
  return pICmpMemPool->IMemPoolAppendUsedBlock(s);
}

RTS_RESULT AppRemoveSessionId(APPLICATION* pApp, RTS_UI32 ulSessionId) {
  if (pApp == nullptr) return ERR_PARAMETER;
  RTS_HANDLE hPool = SessionPool(pApp);
  if (hPool == RTS_INVALID_HANDLE || pICmpMemPool == nullptr) return ERR_FAILED;
  // Held from the search to the return of the block, so no other task can free the entry in
  // between. FindSession takes the same lock again inside.
  pICmpMemPool->IMemPoolLock(hPool);
  APP_SESSION* s = FindSession(pApp, [ulSessionId](APP_SESSION* e) { return e->ulSessionId == ulSessionId; });
  if (s != nullptr) {
    pICmpMemPool->IMemPoolRemoveUsedBlock(s);
    pICmpMemPool->IMemPoolPutBlock(s);
  }
  pICmpMemPool->IMemPoolUnlock(hPool);
  return s != nullptr ? ERR_OK : ERR_FAILED;
}

RTS_RESULT AppRemoveAllSessionIds(APPLICATION* pApp) {
  if (pApp == nullptr) return ERR_PARAMETER;
  RTS_HANDLE hPool = SessionPool(pApp);
  // No pool means nothing to remove, which is a success here, while AppRemoveSessionId reports
  // ERR_FAILED because its one session was not found.
  if (hPool == RTS_INVALID_HANDLE || pICmpMemPool == nullptr) return ERR_OK;
  pICmpMemPool->IMemPoolLock(hPool);
  RTS_BCB* b;
  // Takes the head again each time instead of stepping on through pNext, since the link of a
  // removed block can no longer be followed.
  while ((b = FirstOf(hPool)) != nullptr) {
    pICmpMemPool->IMemPoolRemoveUsedBlock(DataOf(b));
    pICmpMemPool->IMemPoolPutBlock(DataOf(b));
  }
  pICmpMemPool->IMemPoolUnlock(hPool);
  return ERR_OK;
}

RTS_I32 AppNumOfSessions(APPLICATION* pApp) {
  if (pApp == nullptr) return 0;
  RTS_I32 n = 0;
  // The callback returns false throughout, so the walk reaches every session and n ends as their
  // number.
  FindSession(pApp, [&n](APP_SESSION*) {
    n++;
    return false;
  });
  return n;
}

/* ---- identities and code entry points ------------------------------------- */

static RTS_RESULT CopyGuid(RTS_GUID* pDest, const RTS_GUID* pSrc) {
  if (pDest == nullptr || pSrc == nullptr) return ERR_PARAMETER;
  *pDest = *pSrc;
  return ERR_OK;
}

RTS_RESULT AppGetCodeGuid(APPLICATION* pApp, RTS_GUID* pGuid) {
  return pApp != nullptr ? CopyGuid(pGuid, &pApp->CodeGuid) : ERR_PARAMETER;
}
RTS_RESULT AppGetDataGuid(APPLICATION* pApp, RTS_GUID* pGuid) {
  return pApp != nullptr ? CopyGuid(pGuid, &pApp->DataGuid) : ERR_PARAMETER;
}
// The header of a boot project being written took the GUIDs of its start.
RTS_RESULT AppSetCodeGuid(APPLICATION* pApp, const RTS_GUID* pGuid) {
  if (pApp == nullptr || pGuid == nullptr) return ERR_PARAMETER;
  // Must come before the copy, which overwrites the old GUID it compares with. An unchanged GUID
  // does not touch the boot project; the null stands for the GUID that is not being changed.
  if (memcmp(&pApp->CodeGuid, pGuid, sizeof *pGuid) != 0) UpdateGuidsInBootproject(pApp, pGuid, nullptr);
  return CopyGuid(&pApp->CodeGuid, pGuid);
}
RTS_RESULT AppSetDataGuid(APPLICATION* pApp, const RTS_GUID* pGuid) {
  if (pApp == nullptr || pGuid == nullptr) return ERR_PARAMETER;
  if (memcmp(&pApp->DataGuid, pGuid, sizeof *pGuid) != 0) UpdateGuidsInBootproject(pApp, nullptr, pGuid);
  return CopyGuid(&pApp->DataGuid, pGuid);
}

// An entry address goes into a 32-bit field only when it fits.
static RTS_RESULT SetEntry(APPLICATION* pApp, RTS_UI32* pField, RTS_VOID_FCTPTR pf) {
  // pField is null exactly when pApp is, so the check of pApp covers both.
  if (pApp == nullptr || pf == nullptr) return ERR_PARAMETER;
  RTS_UI32 ul = 0;
  // An address above 4 GB is refused and the field keeps its former entry.
  if (!Addr32From(reinterpret_cast<const void*>(pf), &ul)) return ERR_PARAMETER;
  *pField = ul;
  return ERR_OK;
}
// A field of 0 comes back as a null pointer with ERR_OK, so callers must check the pointer and not
// only the result.
static RTS_RESULT GetEntry(APPLICATION* pApp, RTS_UI32 ulField, RTS_VOID_FCTPTR* ppf) {
  if (pApp == nullptr || ppf == nullptr) return ERR_PARAMETER;
  *ppf = reinterpret_cast<RTS_VOID_FCTPTR>(static_cast<uintptr_t>(ulField));
  return ERR_OK;
}
RTS_RESULT AppSetGlobalInit(APPLICATION* pApp, RTS_VOID_FCTPTR pf) {
  // The field's address is formed only with a record at hand; SetEntry then turns a null
  // application into ERR_PARAMETER.
  return SetEntry(pApp, pApp != nullptr ? &pApp->pfGlobalInit : nullptr, pf);
}
RTS_RESULT AppGetGlobalInit(APPLICATION* pApp, RTS_VOID_FCTPTR* ppf) {
  return GetEntry(pApp, pApp != nullptr ? pApp->pfGlobalInit : 0, ppf);
}
RTS_RESULT AppSetGlobalExit(APPLICATION* pApp, RTS_VOID_FCTPTR pf) {
  return SetEntry(pApp, pApp != nullptr ? &pApp->pfGlobalExit : nullptr, pf);
}
RTS_RESULT AppGetGlobalExit(APPLICATION* pApp, RTS_VOID_FCTPTR* ppf) {
  return GetEntry(pApp, pApp != nullptr ? pApp->pfGlobalExit : 0, ppf);
}

RTS_RESULT AppInitDerivedApplications(APPLICATION* pParent, RTS_UI16 usResetOption) {
  if (usResetOption > 2) return ERR_PARAMETER;
  // Option 0 passes flag 0 to the initialisation code; options 1 and 2 both pass 1.
  RTS_UI32 ulFlag = usResetOption == 0 ? 0 : 1;
  // Reaches the direct children of pParent, not their own children. Their initialisation code runs
  // while this task holds the registry lock.
  FindApp([pParent, ulFlag](APPLICATION* p) {
    if (p->pParent.get() == pParent) AppCallGlobalInit(p, ulFlag);
    return false;
  });
  return ERR_OK;
}

void AppCallGlobalInit(APPLICATION* pApp, RTS_UI32 ulFlag) {
  // An application without initialisation code is a normal case and is passed over. pApp itself
  // must not be null.
  if (pApp->pfGlobalInit == 0 || pISysCpuHandling == nullptr) return;
  // The parameter block of the IEC function is this one 32-bit word. It is a local copy, because
  // the call may write the block back.
  RTS_UI32 ulBlock = ulFlag;
  AppCallIecGuarded(pApp, reinterpret_cast<RTS_VOID_FCTPTR>(static_cast<uintptr_t>(pApp->pfGlobalInit)), &ulBlock,
                    sizeof(ulBlock));
}

// While this is null, IEC calls go through SysCpuHandling; a function set here takes their place.
static PF_APP_CALL_IEC s_pfCallIecHook = nullptr;

void AppSetCallIecHook(PF_APP_CALL_IEC pf) { s_pfCallIecHook = pf; }

// Handed to SysExceptCallIecGuarded as the function that makes the actual call, so a replacement
// runs under the same guard. pISysCpuHandling was checked by AppCallIecGuarded before.
static RTS_RESULT CallThroughCpuHandling(RTS_VOID_FCTPTR pf, void* pParam, int iSize) {
  if (s_pfCallIecHook != nullptr) return s_pfCallIecHook(pf, pParam, iSize);
  return pISysCpuHandling->ISysCpuCallIecFuncWithParams(pf, pParam, iSize);
}

static void IecCodeFaulted(APPLICATION* pApp, RTS_UI32 ulException, const char* pszRunBy) {
  // Starts empty, so the log line stays readable if the conversion writes no text.
  char szException[64] = "";
  SysExceptConvertToString(ulException, szException, sizeof(szException));
  AppLog(LOG_EXCEPTION, static_cast<RTS_RESULT>(ulException), 19,
         "*EXCEPTION* <exception>%s</exception> in code of application <app>%s</app> run %s", szException,
         pApp != nullptr ? pApp->szName : "", pszRunBy);
  // The exception handler runs for the first fault only: an application already in the exception
  // state just gets another log line. Without an owner for the code, the log line is all that
  // happens.
  if (pApp != nullptr && (pApp->ulOperatingState & PLC_STATE_EXCEPTION) == 0)
    AppExceptionHandler(pApp, ulException, nullptr);
}

RTS_RESULT AppCallIecGuarded(APPLICATION* pApp, RTS_VOID_FCTPTR pf, void* pParam, int iSize) {
  if (pf == nullptr || pISysCpuHandling == nullptr) return ERR_PARAMETER;
  // Preset, so that a fault for which the guard stores no code is still reported as an unknown
  // exception.
  RTS_UI32 ulException = RTSEXCPT_UNKNOWN;
  RTS_RESULT r = SysExceptCallIecGuarded(pf, pParam, iSize, &ulException, CallThroughCpuHandling);
  // Results other than ERR_EXCEPTION come from the call itself and go to the caller unchanged.
  if (r != ERR_EXCEPTION) return r;
  IecCodeFaulted(pApp, ulException, "outside its tasks");
  return ERR_EXCEPTION;
}

void AppIecCodeFaulted(void* pCode, RTS_UI32 ulException, const char* pszRunBy) {
  // Finds the owner by the address of the code. If no application has it in its areas, the fault
  // is logged with an empty name.
  IecCodeFaulted(AppGetApplicationByAreaAddress(pCode, nullptr), ulException,
                 pszRunBy != nullptr ? pszRunBy : "outside its tasks");
}

/* ---- states --------------------------------------------------------------- */

RTS_RESULT AppSetState(APPLICATION* pApp, RTS_UI32 ulState) {
  if (pApp == nullptr) return ERR_PARAMETER;
  pApp->ulState = ulState;
  return ERR_OK;
}

RTS_UI32 AppGetState(APPLICATION* pApp, RTS_RESULT* pResult) {
  if (pApp == nullptr) return ResultValue<RTS_UI32>(pResult, ERR_PARAMETER, 0);
  return ResultValue(pResult, ERR_OK, pApp->ulState);
}

RTS_RESULT AppSingleCycle(APPLICATION* pApp) {
  if (pApp != nullptr) pApp->ulState = AS_SINGLE_CYCLE;
  return ERR_OK;
}

static void PostOperatingStateChanged(APPLICATION* pApp, RTS_UI32 ulPrev) {
  EVTPARAM_CmpApp_OperatingStateChanged p;
  // Callers store the new bits first: a listener reads the new state from the application and the
  // old one from this record.
  p.pApp.set(pApp);
  p.ulOperatingStatePrev = ulPrev;
  Post(EVT_OperatingStateChanged, EVTPARAMID_CmpApp_OperatingStateChanged, EVTVERSION_CmpApp, &p);
}

RTS_RESULT AppSetOperatingState(APPLICATION* pApp, RTS_UI32 ulBits) {
  if (pApp == nullptr) return ERR_PARAMETER;
  RTS_UI32 ulPrev = pApp->ulOperatingState;
  if ((ulPrev & ulBits) != 0) return ERR_OK;
  pApp->ulOperatingState = ulPrev | ulBits;
  PostOperatingStateChanged(pApp, ulPrev);
  return ERR_OK;
}

RTS_RESULT AppResetOperatingState(APPLICATION* pApp, RTS_UI32 ulBits) {
  if (pApp == nullptr) return ERR_PARAMETER;
  // The exception code belongs to the state bit; when the bit is cleared, the code goes with it.
  if ((ulBits & PLC_STATE_EXCEPTION) != 0) pApp->ulException = 0;
  RTS_UI32 ulPrev = pApp->ulOperatingState;
  pApp->ulOperatingState = ulPrev & ~ulBits;
  // Posted even when none of the bits was set before, so listeners must compare old and new state
  // themselves.
  PostOperatingStateChanged(pApp, ulPrev);
  return ERR_OK;
}

RTS_UI32 AppGetOperatingState(APPLICATION* pApp, RTS_RESULT* pResult) {
  if (pApp == nullptr) return ResultValue<RTS_UI32>(pResult, ERR_PARAMETER, 0);
  return ResultValue(pResult, ERR_OK, pApp->ulOperatingState);
}

RTS_I32 AppHasOperatingState(APPLICATION* pApp, RTS_UI32 ulBits, RTS_RESULT* pResult) {
  if (pApp == nullptr) return ResultValue<RTS_I32>(pResult, ERR_PARAMETER, 0);
  // One common bit is enough: with several bits in ulBits the answer is 1 as soon as any of them
  // is set.
  return ResultValue<RTS_I32>(pResult, ERR_OK, (pApp->ulOperatingState & ulBits) != 0 ? 1 : 0);
}

RTS_RESULT AppSetProgramLoaded(APPLICATION* pApp, int bLoaded) {
  return bLoaded ? AppSetOperatingState(pApp, PLC_STATE_PROGRAM_LOADED)
                 : AppResetOperatingState(pApp, PLC_STATE_PROGRAM_LOADED);
}

RTS_RESULT AppIsProgramLoaded(APPLICATION* pApp, int* pbLoaded) {
  // The output is written for a null application too, as 0, together with ERR_PARAMETER.
  if (pbLoaded == nullptr) return ERR_PARAMETER;
  *pbLoaded = pApp != nullptr && (pApp->ulOperatingState & PLC_STATE_PROGRAM_LOADED) != 0 ? 1 : 0;
  return pApp != nullptr ? ERR_OK : ERR_PARAMETER;
}

/* ---- current application and rights --------------------------------------- */

APPLICATION* AppGetCurrent(RTS_RESULT* pResult) {
  // Only an IEC task has a current application; the task manager names it.
#ifdef APP_HAVE_IECTASK
  RTS_RESULT r = ERR_FAILED;
  RTS_HANDLE hTask = pICmpIecTask != nullptr ? pICmpIecTask->IIecTaskGetCurrent(&r) : RTS_INVALID_HANDLE;
  // r starts as ERR_FAILED, so without a task manager, or outside an IEC task, no descriptor is
  // asked for and the function ends in ERR_FAILED.
  Task_Desc* pTask = r == ERR_OK ? pICmpIecTask->IIecTaskGetDesc(hTask) : nullptr;
  if (pTask != nullptr && pTask->pAppl != nullptr) return SetResult(pResult, ERR_OK), pTask->pAppl;
#endif
  return static_cast<APPLICATION*>(SetResult(pResult, ERR_FAILED));
}

RTS_RESULT AppHasAccessRights(const char* pszAppName, const char* pszObject, RTS_UI32 ulRights, RTS_UI32 ulSessionId,
                              BINTAGWRITER* pWriter) {
  // Without a user manager there are no rights to ask for, and the answer is ERR_OK.
  if (pICmpUserMgr == nullptr) return ERR_OK;
  char szObject[sizeof(APP_OBJECT_PLCLOGIC) + APP_NAME_LEN + 256];
  int n;
  // The path grows with the arguments: "<root>", "<root>.<application>" or
  // "<root>.<application>.<object>". Without an application name pszObject is ignored and the root
  // itself is asked.
  if (pszAppName == nullptr || pszAppName[0] == '\0')
    n = snprintf(szObject, sizeof(szObject), "%s", APP_OBJECT_PLCLOGIC);
  else if (pszObject == nullptr || pszObject[0] == '\0')
    n = snprintf(szObject, sizeof(szObject), "%s.%s", APP_OBJECT_PLCLOGIC, pszAppName);
  else
    n = snprintf(szObject, sizeof(szObject), "%s.%s.%s", APP_OBJECT_PLCLOGIC, pszAppName, pszObject);
  // A cut path would name another object, whose rights are not the ones asked.
  RTS_RESULT r = n < 0 || static_cast<size_t>(n) >= sizeof(szObject)
                     ? ERR_BUFFERSIZE
                     : pICmpUserMgr->IUserMgrHasAccessRights(szObject, ulSessionId, ulRights);
  if (r == ERR_OK) return ERR_OK;
  if (pWriter != nullptr && pICmpBinTagUtil != nullptr) {
    // Starts the buffer again from its beginning, so the reply carries the access error and not
    // the part written before it. Other kinds of writer keep what they have and get the error
    // added.
    if (pWriter->iKind == BTAG_WRITER_BUFFER)
      pICmpBinTagUtil->IBTagWriterInit(pWriter, pWriter->pBuffer.get(), pWriter->ulCapacity + BTAG_HEADER_SIZE);
    pICmpUserMgr->IUserMgrAddOnlineAccessError(pWriter, r, szObject, ulRights, ulSessionId);
  }
  return r;
}

/* ---- areas ---------------------------------------------------------------- */

RTS_RESULT AppGetAreaPointer(APPLICATION* pApp, RTS_I32 iArea, RTS_UI8** ppArea) {
  if (pApp == nullptr) return ERR_FAILED;
  if (iArea < 0 || iArea >= APP_NUM_OF_AREAS || ppArea == nullptr) return ERR_PARAMETER;
  *ppArea = pApp->apArea[iArea].get();
  // A slot without memory stores null and gives ERR_FAILED, so ERR_OK guarantees a usable pointer.
  return *ppArea != nullptr ? ERR_OK : ERR_FAILED;
}

RTS_RESULT AppGetAreaPointerByType(const char* pszAppName, RTS_I32 iArea, RTS_UI16 usType, RTS_UI8** ppArea) {
  RTS_RESULT r = ERR_OK;
  APPLICATION* pApp = AppFindApplicationByName(pszAppName, &r);
  if (pApp == nullptr) return r;
  if (iArea < 0 || iArea >= APP_NUM_OF_AREAS || ppArea == nullptr) return ERR_PARAMETER;
  // usType is a mask: one bit in common with the area's type is enough. Unlike AppGetAreaPointer,
  // a matching area without memory gives ERR_OK with a null pointer.
  if ((pApp->ausAreaType[iArea] & usType) == 0) {
    *ppArea = nullptr;
    return ERR_FAILED;
  }
  *ppArea = pApp->apArea[iArea].get();
  return ERR_OK;
}

RTS_RESULT AppGetAreaArray(const char* pszAppName, Ptr32<RTS_UI8>** ppapArea) {
  if (ppapArea == nullptr) return ERR_PARAMETER;
  // Hands out the array inside the record, not a copy: later changes of the areas show through it,
  // and it is gone when the record is.
  APPLICATION* pApp = pszAppName != nullptr ? AppFindApplicationByName(pszAppName, nullptr) : nullptr;
  if (pApp == nullptr) return ERR_FAILED;
  *ppapArea = pApp->apArea;
  return ERR_OK;
}

static int AreaByType(APPLICATION* pApp, RTS_UI16 usType) {
  // The first area that shares a bit with usType wins; further areas of the same type are not
  // looked at. A usType of 0 matches nothing and gives -1.
  for (int i = 0; i < APP_NUM_OF_AREAS; i++)
    if ((pApp->ausAreaType[i] & usType) != 0) return i;
  return -1;
}

RTS_UI32 AppGetAreaSize(APPLICATION* pApp, RTS_UI16 usType, RTS_RESULT* pResult) {
  if (pApp == nullptr) return ResultValue<RTS_UI32>(pResult, ERR_PARAMETER, 0);
  int i = AreaByType(pApp, usType);
  return i < 0 ? ResultValue<RTS_UI32>(pResult, ERR_FAILED, 0) : ResultValue(pResult, ERR_OK, pApp->aulAreaSize[i]);
}

RTS_UI8* AppGetAreaAddress(APPLICATION* pApp, RTS_UI16 usType, RTS_RESULT* pResult) {
  if (pApp == nullptr) return static_cast<RTS_UI8*>(SetResult(pResult, ERR_PARAMETER));
  int i = AreaByType(pApp, usType);
  return i < 0 ? static_cast<RTS_UI8*>(SetResult(pResult, ERR_FAILED))
               : ResultValue(pResult, ERR_OK, pApp->apArea[i].get());
}

RTS_RESULT AppGetAreaOffsetByAddress(APPLICATION* pApp, void* pAddress, RTS_UI16* pusArea, RTS_UI32* pulOffset) {
  if (pApp == nullptr || pusArea == nullptr || pulOffset == nullptr) return ERR_PARAMETER;
  *pusArea = APP_AREA_NONE;
  *pulOffset = 0xFFFFFFFFu;
  // With an area at 0x2000, the address 0x2010 gives the offset 0x10. If no area contains the
  // address, the outputs keep the "none" values set just above.
  for (int i = 0; i < APP_NUM_OF_AREAS; i++) {
    if (!AreaContains(pApp, i, pAddress)) continue;
    *pusArea = static_cast<RTS_UI16>(i);
    *pulOffset = static_cast<RTS_UI32>(static_cast<RTS_UI8*>(pAddress) - pApp->apArea[i].get());
    return ERR_OK;
  }
  return ERR_FAILED;
}

RTS_RESULT AppCheckRange(const APPLICATION* pApp, const void* p, RTS_SIZE ulSize) {
  if (pApp == nullptr) return ERR_PARAMETER;
  // An empty range touches no memory and passes, even with a null pointer.
  if (ulSize == 0) return ERR_OK;
  if (p == nullptr) return ERR_PARAMETER;
  // Climbs from the application to its parents, since derived code may use their data. The whole
  // range must lie in one area: a range that begins in one and ends in the next is refused.
  for (const APPLICATION* a = pApp; a != nullptr; a = a->pParent.get())
    if (InAreas(a, p, ulSize)) return ERR_OK;
  return ERR_PARAMETER;
}

RTS_RESULT AppHasAddress(APPLICATION* pApp, void* pAddress) {
  if (pApp == nullptr || pAddress == nullptr) return ERR_PARAMETER;
  RTS_UI8* pBase = nullptr;
  for (int i = 0; i < APP_NUM_OF_AREAS && AppGetAreaPointer(pApp, i, &pBase) == ERR_OK; i++) {
    if (!AreaContains(pApp, i, pAddress)) continue;
    APPLICATION* pParent = pApp->pParent.get();
    // Shared areas do not make an address the application's own: if the parent claims it, this
    // record does not, and the search ends in ERR_NO_OBJECT.
    if (pParent == nullptr || AppHasAddress(pParent, pAddress) != ERR_OK) return ERR_OK;
  }
  return ERR_NO_OBJECT;
}

RTS_RESULT AppFreeDerivedAreas(APPLICATION* pApp, int bKeepRetain, int bRelease) {
  FindApp([pApp, bKeepRetain, bRelease](APPLICATION* p) {
    // Only direct children are freed here; pApp keeps its own areas.
    if (p != pApp && p->pParent.get() == pApp) AppFreeAreas(p, bKeepRetain, bRelease);
    return false;
  });
  return ERR_OK;
}

RTS_RESULT AppSaveAllRetainAreas(void) {
  RTS_RESULT rLast = ERR_OK;
  FindApp([&rLast](APPLICATION* p) {
    RTS_RESULT r = AppSaveRetainAreas(p);
    // One failure does not keep the other applications from being saved. The result is the last
    // error met, or ERR_OK if all went well.
    if (r != ERR_OK) rLast = r;
    return false;
  });
  return rLast;
}

/* ---- segments ------------------------------------------------------------- */

// The segment table, when the application has one that lies inside its
// areas: the download names its place and the entries' address is data.
static APP_SEGMENT_TABLE* SegmentTable(APPLICATION* pApp) {
  if (pApp->usSegmentTable == 0 || pApp->usSegmentTableArea >= APP_NUM_OF_AREAS) return nullptr;
  int i = pApp->usSegmentTableArea;
  RTS_UI8* pBase = pApp->apArea[i].get();
  // The table header must fit wholly behind the offset. The size test comes first, because the
  // subtraction in the next condition would wrap for an area smaller than the header.
  if (pBase == nullptr || pApp->aulAreaSize[i] < sizeof(APP_SEGMENT_TABLE) ||
      pApp->ulSegmentTableOffset > pApp->aulAreaSize[i] - sizeof(APP_SEGMENT_TABLE))
    return nullptr;
  APP_SEGMENT_TABLE* t = reinterpret_cast<APP_SEGMENT_TABLE*>(pBase + pApp->ulSegmentTableOffset);
  // The division bounds the count so that the product below stays within 32 bits. A table with
  // count 0 passes without a look at its entry pointer, which is then not read.
  if (t->ulCount > 0xFFFFFFFFu / sizeof(APP_SEGMENT) ||
      (t->ulCount != 0 && !InAreas(pApp, t->pEntries.get(), t->ulCount * sizeof(APP_SEGMENT))))
    return nullptr;
  return t;
}

template <class F>
static APP_SEGMENT* FindSegment(APP_SEGMENT_TABLE* t, F f) {
  // Runs over ulCount without further checks, so t must come from SegmentTable, which has verified
  // that the entries lie inside the areas.
  for (RTS_UI32 i = 0; i < t->ulCount; i++)
    if (f(&t->pEntries.get()[i])) return &t->pEntries.get()[i];
  return nullptr;
}

static RTS_UI8* SegmentBase(APPLICATION* pApp, const APP_SEGMENT* s) {
  // The area number is read from the downloaded table and may name no area, or one without memory.
  if (s->usArea >= APP_NUM_OF_AREAS || pApp->apArea[s->usArea].get() == nullptr) return nullptr;
  return pApp->apArea[s->usArea].get() + s->ulOffset;
}

APP_SEGMENT* AppGetSegment(APPLICATION* pApp, RTS_UI16 usSegmentId, RTS_RESULT* pResult) {
  if (pApp == nullptr) return static_cast<APP_SEGMENT*>(SetResult(pResult, ERR_PARAMETER));
  APP_SEGMENT_TABLE* t = SegmentTable(pApp);
  APP_SEGMENT* s =
      t != nullptr ? FindSegment(t, [usSegmentId](APP_SEGMENT* e) { return e->usSegmentId == usSegmentId; }) : nullptr;
  // The result points into the table in the application's area, so it ends with that area. A
  // missing table and an unknown id both give ERR_FAILED.
  return s != nullptr ? ResultValue(pResult, ERR_OK, s) : static_cast<APP_SEGMENT*>(SetResult(pResult, ERR_FAILED));
}

APP_SEGMENT* AppGetSegmentByAddress(APPLICATION* pApp, void* pAddress, RTS_RESULT* pResult) {
  if (pApp == nullptr || pAddress == nullptr) return static_cast<APP_SEGMENT*>(SetResult(pResult, ERR_PARAMETER));
  APP_SEGMENT_TABLE* t = SegmentTable(pApp);
  RTS_UI8* p = static_cast<RTS_UI8*>(pAddress);
  APP_SEGMENT* s = t != nullptr ? FindSegment(t,
                                              [pApp, p](APP_SEGMENT* e) {
                                                RTS_UI8* pBase = SegmentBase(pApp, e);
                                                // The end is exclusive, so of two segments that
                                                // follow each other directly, only the second
                                                // contains the border address.
                                                return pBase != nullptr && p >= pBase && p < pBase + e->ulSize;
                                              })
                                : nullptr;
  return s != nullptr ? ResultValue(pResult, ERR_OK, s) : static_cast<APP_SEGMENT*>(SetResult(pResult, ERR_FAILED));
}

RTS_UI32 AppGetSegmentSize(APPLICATION* pApp, RTS_UI16 usSegmentId, RTS_RESULT* pResult) {
  if (pApp == nullptr) return ResultValue<RTS_UI32>(pResult, ERR_PARAMETER, 0);
  APP_SEGMENT_TABLE* t = SegmentTable(pApp);
  if (t == nullptr) return ResultValue<RTS_UI32>(pResult, ERR_FAILED, 0);
  APP_SEGMENT* s = FindSegment(t, [usSegmentId](APP_SEGMENT* e) { return e->usSegmentId == usSegmentId; });
  // Here the two failures differ: ERR_FAILED means there is no table, ERR_NO_OBJECT that the table
  // does not list the id.
  return s != nullptr ? ResultValue(pResult, ERR_OK, s->ulSize) : ResultValue<RTS_UI32>(pResult, ERR_NO_OBJECT, 0);
}

RTS_UI8* AppGetSegmentAddress(APPLICATION* pApp, RTS_UI16 usSegmentId, RTS_RESULT* pResult) {
  if (pApp == nullptr) return static_cast<RTS_UI8*>(SetResult(pResult, ERR_PARAMETER));
  APP_SEGMENT_TABLE* t = SegmentTable(pApp);
  if (t == nullptr) return static_cast<RTS_UI8*>(SetResult(pResult, ERR_FAILED));
  APP_SEGMENT* s = FindSegment(t, [usSegmentId](APP_SEGMENT* e) { return e->usSegmentId == usSegmentId; });
  // A segment whose area has no memory counts as missing and gives ERR_NO_OBJECT as well.
  RTS_UI8* pBase = s != nullptr ? SegmentBase(pApp, s) : nullptr;
  return pBase != nullptr ? ResultValue(pResult, ERR_OK, pBase)
                          : static_cast<RTS_UI8*>(SetResult(pResult, ERR_NO_OBJECT));
}

/* ---- property functions --------------------------------------------------- */

RTS_RESULT AppRegisterPropAccessFunctions(APPLICATION* pApp, RTS_UI32* pfGetBooleanProperty,
                                          RTS_UI32* pfGetTextProperty, RTS_UI32* pfGetNumberProperty,
                                          RTS_UI32* pfGetVersionProperty) {
  if (pApp == nullptr) return ERR_PARAMETER;
  // The record keeps the addresses of cells that hold the entries, not the entries. CallProperty
  // reads the cell at each call and so uses what it holds at that time.
  pApp->pfGetBooleanProperty.set(pfGetBooleanProperty);
  pApp->pfGetTextProperty.set(pfGetTextProperty);
  pApp->pfGetNumberProperty.set(pfGetNumberProperty);
  pApp->pfGetVersionProperty.set(pfGetVersionProperty);
  return ERR_OK;
}

// Calls a property function of the application code with the caller's record.
static RTS_RESULT CallProperty(APPLICATION* pApp, Ptr32<RTS_UI32> APPLICATION::*pCell, void* pRecord, int iSize) {
  if (pApp == nullptr || pRecord == nullptr) return ERR_PARAMETER;
  // pCell selects one of the four cells of the record. A property function without an entry gives
  // ERR_FAILED, which sets it apart from a bad argument.
  RTS_VOID_FCTPTR pf = SysCpuIecCellEntry((pApp->*pCell).get());
  if (pf == nullptr || pISysCpuHandling == nullptr) return ERR_FAILED;
  return AppCallIecGuarded(pApp, pf, pRecord, iSize);
}

RTS_RESULT AppGetBooleanProperty(APPLICATION* pApp, BOOLEANPROPERTY* pProperty) {
  return CallProperty(pApp, &APPLICATION::pfGetBooleanProperty, pProperty, sizeof(*pProperty));
}
RTS_RESULT AppGetTextProperty(APPLICATION* pApp, TEXTPROPERTY* pProperty) {
  return CallProperty(pApp, &APPLICATION::pfGetTextProperty, pProperty, sizeof(*pProperty));
}
RTS_RESULT AppGetNumberProperty(APPLICATION* pApp, NUMBERPROPERTY* pProperty) {
  return CallProperty(pApp, &APPLICATION::pfGetNumberProperty, pProperty, sizeof(*pProperty));
}
RTS_RESULT AppGetVersionProperty(APPLICATION* pApp, VERSIONPROPERTY* pProperty) {
  return CallProperty(pApp, &APPLICATION::pfGetVersionProperty, pProperty, sizeof(*pProperty));
}

RTS_RESULT AppGetProjectInformation(APPLICATION* pApp, PROJECT_INFO* pInfo) {
  if (pApp == nullptr || pInfo == nullptr) return ERR_PARAMETER;
  // Fields that no property function fills stay empty strings.
  memset(pInfo, 0, sizeof(*pInfo));
  RTS_RESULT r = ERR_FAILED;
  if (SysCpuIecCellEntry(pApp->pfGetTextProperty.get()) != nullptr) {
    struct {
      const char* pszKey;
      char* pszValue;
    } aKeys[] = {{"Project", pInfo->szProject},
                 {"Title", pInfo->szTitle},
                 {"Author", pInfo->szAuthor},
                 {"Description", pInfo->szDescription}};
    for (auto& k : aKeys) {
      TEXTPROPERTY prop;
      memset(&prop, 0, sizeof(prop));
      CMUtlStrToW(k.pszKey, prop.wszKey, APP_PROPERTY_KEY_LEN);
      // The result is not looked at: a key the application does not know leaves the zeroed value,
      // which becomes an empty text, and the other keys are still read.
      AppGetTextProperty(pApp, &prop);
      // The value was written by application code, so the end is set here before the conversion
      // looks for it.
      prop.wszValue[APP_PROPERTY_KEY_LEN - 1] = 0;
      CMUtlWToStr(prop.wszValue, k.pszValue, APP_PROJECT_INFO_LEN);
    }
    r = ERR_OK;
  }
  if (SysCpuIecCellEntry(pApp->pfGetVersionProperty.get()) != nullptr) {
    VERSIONPROPERTY prop;
    memset(&prop, 0, sizeof(prop));
    CMUtlStrToW("Version", prop.wszKey, APP_PROPERTY_KEY_LEN);
    AppGetVersionProperty(pApp, &prop);
    snprintf(pInfo->szVersion, sizeof(pInfo->szVersion), "%d.%d.%d.%d", prop.usMajor, prop.usMinor, prop.usServicePack,
             prop.usPatch);
    // One of the two registered functions is enough for ERR_OK; only an application with neither
    // ends in ERR_FAILED.
    r = ERR_OK;
  }
  return r;
}

// A pool buffer of at least ulSize bytes, claimed by test-and-set.
static AppPropBuffer* ClaimPropBuffer(RTS_UI32 ulSize) {
  if (s_hPropPool == RTS_INVALID_HANDLE || pICmpMemPool == nullptr || pISysCpuHandling == nullptr) return nullptr;
  pICmpMemPool->IMemPoolLock(s_hPropPool);
  AppPropBuffer* pEntry = nullptr;
  for (RTS_BCB* b = FirstOf(s_hPropPool); b != nullptr && pEntry == nullptr; b = b->pNext.get()) {
    AppPropBuffer* e = static_cast<AppPropBuffer*>(DataOf(b));
    // The size is tested first, so that an entry too small for the call is not claimed. The first
    // free entry that is large enough wins, even if a later one would fit more closely.
    if (e->ulSize >= ulSize && pISysCpuHandling->ISysCpuTestAndSet(&e->ulInUse, 0) == ERR_OK) pEntry = e;
  }
  if (pEntry == nullptr) {
    // Nothing suitable is free, so the pool gains an entry. The heap buffer comes first; if no
    // entry can be had for it, it is freed again below and the caller gets null.
    RTS_UI8* pBuffer = pISysMem != nullptr
                           ? static_cast<RTS_UI8*>(pISysMem->ISysMemAllocData(APP_COMPONENT_NAME, ulSize, nullptr))
                           : nullptr;
    AppPropBuffer* e = pBuffer != nullptr ? static_cast<AppPropBuffer*>(TakeBlock(s_hPropPool, nullptr)) : nullptr;
    if (e != nullptr) {
      e->ulSize = ulSize;
      // Marked as taken before it joins the list, so no other call can claim it first.
      e->ulInUse = 1;
      e->pBuffer = pBuffer;
      pICmpMemPool->IMemPoolAppendUsedBlock(e);
      pEntry = e;
    } else if (pBuffer != nullptr) {
      pISysMem->ISysMemFreeData(APP_COMPONENT_NAME, pBuffer);
    }
  }
  pICmpMemPool->IMemPoolUnlock(s_hPropPool);
  return pEntry;
}

// Enters or leaves the IEC tasks' exclusive section: the application's,
// or that of all tasks when no application owns the code.
static RTS_RESULT Section(APPLICATION* pApp, bool bEnter) {
#ifdef APP_HAVE_IECTASK
  if (pICmpIecTask != nullptr && pApp != nullptr)
    return bEnter ? pICmpIecTask->IIecTaskEnterExclusiveSection2(pApp)
                  : pICmpIecTask->IIecTaskLeaveExclusiveSection2(pApp);
  if (pICmpIecTask != nullptr)
    return bEnter ? pICmpIecTask->IIecTaskEnterExclusiveSection() : pICmpIecTask->IIecTaskLeaveExclusiveSection();
#endif
  (void)pApp;
  (void)bEnter;
  // Without the task manager there is no section to enter, and success lets CallAccessor go on.
  return ERR_OK;
}

// The block {instance, data}: small ones on the stack, larger ones from
// the pool, which keeps its buffers for the next call of that size.
static RTS_RESULT CallAccessor(void* pInstance, RTS_UI32* pfCell, void* pData, RTS_UI32 ulSize, bool bSet) {
  RTS_VOID_FCTPTR pf = SysCpuIecCellEntry(pfCell);
  if (pf == nullptr || ulSize == 0 || pData == nullptr) return ERR_PARAMETER;
  if (pISysCpuHandling == nullptr) return ERR_NOTINITIALIZED;
  RTS_UI32 ulInstance = 0;
  // The IEC code reads the instance as a 32-bit address, so one that does not fit is refused. The
  // limit on ulSize keeps the four bytes for the instance and the rounding to whole words from
  // wrapping.
  if (!Addr32From(pInstance, &ulInstance) || ulSize > 0xFFFFFFFFu - 8) return ERR_PARAMETER;
  // A value of 8 bytes makes a block of 12, which fits on the stack. One of 9 bytes makes 13, for
  // which a buffer of 16 is claimed.
  RTS_UI32 ulBlock = ulSize + sizeof(RTS_UI32);
  alignas(8) RTS_UI8 abyStack[12];
  AppPropBuffer* pEntry = nullptr;
  RTS_UI8* pBlock = abyStack;
  if (ulBlock > sizeof(abyStack)) {
    // The call copies the block in whole 32-bit words, back as well: a
    // buffer of the bare size would be overrun by up to three bytes.
    pEntry = ClaimPropBuffer((ulBlock + 3) & ~3u);
    if (pEntry == nullptr) return ERR_NOMEMORY;
    pBlock = pEntry->pBuffer;
  }
  memcpy(pBlock, &ulInstance, sizeof(ulInstance));
  // A set call passes the caller's data in. For a get call the data part is zeroed, so old content
  // of a reused buffer cannot come back as the property's value.
  if (bSet)
    memcpy(pBlock + sizeof(RTS_UI32), pData, ulSize);
  else
    memset(pBlock + sizeof(RTS_UI32), 0, ulSize);
  // The owner is found through the address of the cell, not of the instance. It decides whose
  // tasks are held off and who is charged with a fault.
  APPLICATION* pApp = AppGetApplicationByAreaAddress(pfCell, nullptr);
  RTS_RESULT r = Section(pApp, true);
  if (r == ERR_OK) {
    r = AppCallIecGuarded(pApp, pf, pBlock, static_cast<int>(ulBlock));
    // Left even when the accessor faulted, otherwise the tasks would stay held off. A failure to
    // leave replaces the result of the call, and the value read is then not copied out.
    RTS_RESULT rLeave = Section(pApp, false);
    if (rLeave != ERR_OK)
      r = rLeave;
    else if (!bSet)
      memcpy(pData, pBlock + sizeof(RTS_UI32), ulSize);
  }
  // Every path after the claim comes through here, also when the section could not be entered; an
  // entry left marked would be lost for later calls. The memory itself stays with the pool.
  if (pEntry != nullptr) pISysCpuHandling->ISysCpuTestAndReset(&pEntry->ulInUse, 0);
  return r;
}

RTS_RESULT AppCallGetProperty(void* pInstance, RTS_UI32* pfCell, void* pData, RTS_UI32 ulSize) {
  return CallAccessor(pInstance, pfCell, pData, ulSize, false);
}

RTS_RESULT AppCallSetProperty(void* pInstance, RTS_UI32* pfCell, void* pData, RTS_UI32 ulSize) {
  return CallAccessor(pInstance, pfCell, pData, ulSize, true);
}

APPLICATION_INFO* AppGetApplicationInfo(APPLICATION* pApp, RTS_RESULT* pResult) {
  if (pApp == nullptr) return static_cast<APPLICATION_INFO*>(SetResult(pResult, ERR_PARAMETER));
  // Points into the record, so the caller must not free it or keep it beyond the application's
  // life.
  return ResultValue(pResult, ERR_OK, &pApp->Info);
}

/* ---- address data servers: not offered here ------------------------------- */

RTS_RESULT AppAddAddrDataSrv(void*) { return ERR_NOTIMPLEMENTED; }
RTS_RESULT AppRemoveAddrDataSrv(void*) { return ERR_NOTIMPLEMENTED; }

RTS_HANDLE AppGetFirstAddrDataSrv(void** ppAddrDataSrv, RTS_RESULT* pResult) {
  // Arguments are checked before the service is declined, so a null output gives ERR_PARAMETER and
  // not ERR_NOTIMPLEMENTED.
  if (ppAddrDataSrv == nullptr) return ResultValue(pResult, ERR_PARAMETER, RTS_INVALID_HANDLE);
  *ppAddrDataSrv = nullptr;
  return ResultValue(pResult, ERR_NOTIMPLEMENTED, RTS_INVALID_HANDLE);
}

RTS_HANDLE AppGetNextAddrDataSrv(RTS_HANDLE hPrev, void** ppAddrDataSrv, RTS_RESULT* pResult) {
  if (ppAddrDataSrv == nullptr || hPrev == RTS_INVALID_HANDLE)
    return ResultValue(pResult, ERR_PARAMETER, RTS_INVALID_HANDLE);
  *ppAddrDataSrv = nullptr;
  return ResultValue(pResult, ERR_NOTIMPLEMENTED, RTS_INVALID_HANDLE);
}

/* ---- the component's frame ------------------------------------------------ */

RTS_HANDLE AppGetEvent(RTS_UI32 ulEventId) { return EventOf(ulEventId); }
RTS_I32 AppGetWaitForTaskGapTimeout(void) { return s_iWaitForTaskGapTimeout; }
RTS_I32 AppGetAsyncServices(void) { return s_bAsyncServices; }

RTS_RESULT AppGetAPI(const char* pszName, RTS_VOID_FCTPTR* ppfFunction, RTS_UI32* pulSignature, RTS_UI32* pulVersion) {
  // Local copies let the caller pass null for either value; where pointers are given, they are
  // written back below, also after a failure.
  RTS_UI32 ulSignature = pulSignature != nullptr ? *pulSignature : 0;
  RTS_UI32 ulVersion = pulVersion != nullptr ? *pulVersion : 0;
  RTS_RESULT r = ERR_FAILED;
  // The manager's interface compares signature and version. The plain function used without it
  // takes the signature alone, so the version then goes back as it came.
  if (pICM != nullptr)
    r = pICM->ICMGetAPI3(pszName, ppfFunction, 1, &ulSignature, &ulVersion);
  else if (s_pfCMGetAPI != nullptr)
    r = s_pfCMGetAPI(pszName, ppfFunction, ulSignature);
  if (pulSignature != nullptr) *pulSignature = ulSignature;
  if (pulVersion != nullptr) *pulVersion = ulVersion;
  // Translates the manager's results into link errors; a result not named here is reported as a
  // function that was not found.
  switch (r) {
    case ERR_OK:
      return ERR_OK;
    case ERR_SIGNATURE_MISMATCH:
      return ERR_APP_LINK_SIGNATURE_MISMATCH;
    case ERR_VERSION_MISMATCH:
      return ERR_APP_LINK_VERSION_MISMATCH;
    default:
      return ERR_APP_LINK_FUNCTION_NOT_FOUND;
  }
}

RTS_RESULT AppCallHook(RTS_UI32 ulHook, RTS_UINTPTR ulParam1, RTS_UINTPTR ulParam2, int bReverse) {
  return s_pfCMCallHook != nullptr ? s_pfCMCallHook(ulHook, ulParam1, ulParam2, bReverse) : ERR_FAILED;
}

void CBChannelClosed(EventParam* pEventParam) {
  if (pEventParam == nullptr || pEventParam->ulEvent != EVT_ChannelClosed) return;
  const auto* p = static_cast<const EVTPARAM_CmpChannelServer_ChannelClosed*>(pEventParam->pParamData.get());
  if (p == nullptr) return;
  // The channel id is the low half of the handle: 0x00050012 belongs to channel 0x12, the form in
  // which sessions store it.
  RTS_UI32 ulChannelId = p->ulChannelHandle & 0xFFFF;
  // Every session of the closed channel goes: one left behind would stay
  // logged in without a client.
  RTS_UI32 ulSessionId = 0;
  // The search starts afresh each time and ends because a logout takes its session away. If a
  // logout fails, the same session would be found again, so the loop stops there.
  while (AppFindApplicationByChannelId(ulChannelId, &ulSessionId, nullptr) != nullptr)
    if (AppLogoutApplicationHandler(ulSessionId, nullptr) != ERR_OK) break;
}

void CBFileTransfer(EventParam* pEventParam) {
  if (pEventParam == nullptr || pEventParam->ulEvent != APP_EVT_FileTransfer) return;
  const auto* p = static_cast<const EVTPARAM_AppFileTransfer*>(pEventParam->pParamData.get());
  if (p == nullptr || p->pszFileName.get() == nullptr) return;
  const char* pszFile = p->pszFileName.get();
  // The source archive gets an event of its own, which takes file name and phase from the
  // transfer; the handling of ".xml" files below does not apply to it.
  if (p->usDirection == 1 && CMUtlStrICmp(pszFile, APP_FILE_ARCHIVE) == 0) {
    EVTPARAM_CmpApp_SourceDownload sd;
    sd.pszFileName = p->pszFileName;
    sd.byPhase = p->byPhase;
    Post(EVT_SourceDownload, EVTPARAMID_CmpApp_SourceDownload, EVTVERSION_CmpApp, &sd);
    return;
  }
  char szName[70];
  CMUtlSafeStrCpy(szName, sizeof(szName), pszFile);
  // "App.xml" is cut to "App", which must be the name of a registered application. Files without
  // ".xml" in their name are of no interest here.
  char* pszXml = strstr(szName, ".xml");
  if (pszXml == nullptr) return;
  *pszXml = '\0';
  APPLICATION* pApp = AppFindApplicationByName(szName, nullptr);
  // Goes on only for direction 1 in phase 0, and only if the application has a valid boot project
  // for the file to accompany.
  if (pApp == nullptr || p->usDirection != 1 || p->byPhase != 0 ||
      (pApp->ulOperatingState & PLC_STATE_BOOTPROJECT_VALID) == 0 || pISysFile == nullptr)
    return;
  char szBootXml[sizeof(szName) + 10];
  snprintf(szBootXml, sizeof(szBootXml), "%s%s", szName, ".boot.xml");
  // The old copy goes first, then "App.xml" is copied to "App.boot.xml", so that the boot project
  // has the file that matches it.
  pISysFile->ISysFileDelete(szBootXml);
  pISysFile->ISysFileCopy(szBootXml, pszFile, nullptr);
}

/* ---- IEC externals -------------------------------------------------------- */

static void appgetapplicationinfo(appgetapplicationinfo_struct* p) {
  p->AppGetApplicationInfo.set(AppGetApplicationInfo(p->pApp.get(), p->pResult.get()));
}
static void appgetareaoffsetbyaddress(appgetareaoffsetbyaddress_struct* p) {
  p->AppGetAreaOffsetByAddress =
      AppGetAreaOffsetByAddress(p->pApp.get(), p->pAddress.get(), p->pusArea.get(), p->pulOffset.get());
}
static void appcallsetproperty(appcallsetproperty_struct* p) {
  p->Result = AppCallSetProperty(p->pInstance.get(), p->pfCell.get(), p->pData.get(), p->ulSize);
}
static void appcallgetproperty(appcallgetproperty_struct* p) {
  p->Result = AppCallGetProperty(p->pInstance.get(), p->pfCell.get(), p->pData.get(), p->ulSize);
}
static void appgenerateexception(appgenerateexception_struct* p) {
  p->AppGenerateException = AppGenerateException(p->pApp.get(), p->ulException);
}
static void appcheckfileconsistency(appcheckfileconsistency_struct* p) {
  p->AppCheckFileConsistency =
      AppCheckFileConsistency(p->pApp.get(), p->pulBootprojectState.get(), p->pulArchiveState.get());
}
// Called outside an IEC task (the initialisation code of a download), the
// current application is the one being downloaded.
static void appgetcurrent(appgetcurrent_struct* p) {
  RTS_RESULT r = ERR_OK;
  APPLICATION* pApp = AppGetCurrent(&r);
  if (pApp == nullptr) {
    // Only this IEC call falls back to the application in download; AppGetCurrent itself still
    // reports ERR_FAILED outside a task. The first record with the download bit wins.
    pApp = FindApp([](APPLICATION* a) { return (a->ulOperatingState & PLC_STATE_DOWNLOAD) != 0; });
    if (pApp != nullptr) r = ERR_OK;
  }
  if (p->pResult.get() != nullptr) *p->pResult.get() = r;
  p->App.set(pApp);
}
static void appgetprojectinformation(appgetprojectinformation_struct* p) {
  p->AppGetProjectInformation = AppGetProjectInformation(p->pApp.get(), p->pInfo.get());
}
static void appregisterpropaccessfunctions(appregisterpropaccessfunctions_struct* p) {
  p->AppRegisterPropAccessFunctions =
      AppRegisterPropAccessFunctions(p->pApp.get(), p->pfGetBooleanProperty.get(), p->pfGetTextProperty.get(),
                                     p->pfGetNumberProperty.get(), p->pfGetVersionProperty.get());
}
static void appgetsegmentaddress(appgetsegmentaddress_struct* p) {
  RTS_UI8* pAddress = AppGetSegmentAddress(p->pApp.get(), p->usSegmentId, p->pResult.get());
  Addr32From(pAddress, &p->Value);
}
static void appgetsegmentsize(appgetsegmentsize_struct* p) {
  p->Value = AppGetSegmentSize(p->pApp.get(), p->usSegmentId, p->pResult.get());
}
static void appgetareaaddress(appgetareaaddress_struct* p) {
  RTS_UI8* pAddress = AppGetAreaAddress(p->pApp.get(), p->usType, p->pResult.get());
  Addr32From(pAddress, &p->Value);
}
static void appgetareasize(appgetareasize_struct* p) {
  p->Value = AppGetAreaSize(p->pApp.get(), p->usType, p->pResult.get());
}
static void apprestoreretainsfromfile(apprestoreretainsfromfile_struct* p) {
  p->Result = AppRestoreRetainsFromFile2(p->pApp.get(), p->pszFile.get(), 0);
}
static void appstoreretainsinfile(appstoreretainsinfile_struct* p) {
  p->Result = AppStoreRetainsInFile(p->pApp.get(), p->pszFile.get());
}
static void appgetnextapp(appgetnextapp_struct* p) {
  p->AppGetNextApp.set(AppGetNextApp(p->pApp.get(), p->pResult.get()));
}
static void appgetfirstapp(appgetfirstapp_struct* p) { p->App.set(AppGetFirstApp(p->pResult.get())); }
static void appstopapplication(appstopapplication_struct* p) {
  RTS_RESULT r = ERR_OK;
  // Result is overwritten only when the call returns non-zero; otherwise the field keeps the value
  // it came with, which the call also received.
  if (AppStopApplicationByIec(p->pApp.get(), p->Result, &r)) p->Result = r;
}
static void appstartapplication(appstartapplication_struct* p) { p->Result = AppStartApplication(p->pApp.get()); }
static void appreset(appreset_struct* p) {
  // The field is input and output: its present value goes into the call, and what the call returns
  // takes its place.
  p->AppReset = AppResetApplicationByIec(p->pApp.get(), p->usResetOption, p->AppReset);
}
static void appnumofactivesessions(appnumofactivesessions_struct* p) {
  // The return field of the record carries the error, because the function itself returns nothing
  // to the IEC code.
  if (p->pApp.get() == nullptr || p->pulSessions.get() == nullptr) {
    p->AppNumOfActiveSessions = ERR_PARAMETER;
    return;
  }
  *p->pulSessions.get() = static_cast<RTS_UI32>(AppNumOfSessions(p->pApp.get()));
  p->AppNumOfActiveSessions = ERR_OK;
}
static void appgetapplicationbyareaaddress(appgetapplicationbyareaaddress_struct* p) {
  p->AppGetApplicationByAreaAddress.set(AppGetApplicationByAreaAddress(p->pAddress.get(), nullptr));
}
static void appfindapplicationbyname(appfindapplicationbyname_struct* p) {
  p->AppFindApplicationByName.set(AppFindApplicationByName(p->pszAppName.get(), p->pResult.get()));
}

/* ---- hooks -------------------------------------------------------------- */

// Moves an old key's value to its new name; the old key goes once the
// new one is written.
static void MigrateSetting(const char* pszOld, const char* pszNew, int iDefault) {
  RTS_I32 i = iDefault;
  if (pICmpSettings == nullptr ||
      pICmpSettings->ISettgGetIntValue(APP_SETTINGS_SECTION, pszOld, &i, iDefault, 0) != ERR_OK)
    return;
  if (pICmpSettings->ISettgSetIntValue(APP_SETTINGS_SECTION, pszNew, i, 10) == ERR_OK)
    pICmpSettings->ISettgRemoveKey(APP_SETTINGS_SECTION, pszOld);
}

static RTS_RESULT HookInit(void) {
  if (pICmpMemPool != nullptr) {
    // Created only while the handle is invalid, so a repeated CH_INIT keeps the pool and the
    // records in it.
    if (s_hAppPool == RTS_INVALID_HANDLE)
      s_hAppPool =
          pICmpMemPool->IMemPoolCreateStatic(sizeof(APPLICATION), sizeof(s_AppPoolMemory), s_AppPoolMemory, nullptr);
    if (s_hPropPool == RTS_INVALID_HANDLE)
      s_hPropPool = pICmpMemPool->IMemPoolCreateStatic(sizeof(AppPropBuffer), sizeof(s_PropPoolMemory),
                                                       s_PropPoolMemory, nullptr);
  }
  // Made at CH_INIT, so that the lock is there before applications are loaded at CH_INIT_TASKS.
  if (s_pDebugLock == nullptr) s_pDebugLock = SysSemCreateObject(s_pfCMCreateInstance, nullptr);
  return ERR_OK;
}

static RTS_RESULT HookInit2(void) {
  if (pICmpEventMgr != nullptr)
    for (size_t i = 0; i < APP_NUM_OF_EVENTS; i++)
      s_ahEvents[i] = pICmpEventMgr->IEventCreate(s_aulEventIds[i], CMPID_CmpApp, nullptr);
  // The old key "CreateBootprojectOnDownload" lives on under its new name, so an existing settings
  // file keeps its effect.
  MigrateSetting("CreateBootprojectOnDownload", "Bootproject.CreateOnDownload", 1);
  MigrateSetting("StoreBootprojectOnlyOnDownload", "Bootproject.StoreOnlyOnDownload", 0);
  s_iWaitForTaskGapTimeout = GetInt("WaitForTaskGapTimeout", 10000);
  s_bAsyncServices = GetInt("AsyncServices", 0);
  // The result of the service part becomes the result of the whole hook; an event that could not
  // be created does not fail it.
  return AppSrvInit();
}

static RTS_RESULT HookInit3(void) {
  RTS_RESULT r = ERR_OK;
  // Registers the root of the paths that AppHasAccessRights builds. Its result is the result of
  // the hook, while events that cannot be opened below are passed over.
  if (pICmpUserMgr != nullptr) pICmpUserMgr->IUserMgrObjectAdd(APP_OBJECT_PLCLOGIC, &r);
  if (pICmpEventMgr != nullptr) {
    // These two events belong to other components. They are opened and later closed, whereas the
    // component's own events are created and later deleted.
    s_hEvtFileTransfer = pICmpEventMgr->IEventOpen(APP_EVT_FileTransfer, APP_FILETRANSFER_CMPID, nullptr);
    if (s_hEvtFileTransfer != RTS_INVALID_HANDLE)
      pICmpEventMgr->IEventRegisterCallbackFunction(s_hEvtFileTransfer, CBFileTransfer, 0);
    s_hEvtChannelClosed = pICmpEventMgr->IEventOpen(EVT_ChannelClosed, CMPID_CmpChannelServer, nullptr);
    if (s_hEvtChannelClosed != RTS_INVALID_HANDLE)
      pICmpEventMgr->IEventRegisterCallbackFunction(s_hEvtChannelClosed, CBChannelClosed, 0);
  }
  return r;
}

static void CloseForeignEvent(RTS_HANDLE* ph, PF_EVENTCALLBACK pf) {
  if (*ph == RTS_INVALID_HANDLE) return;
  if (pICmpEventMgr != nullptr) {
    // The callback goes while the handle is still open, since the handle names the event it is
    // registered with.
    pICmpEventMgr->IEventUnregisterCallbackFunction(*ph, pf);
    pICmpEventMgr->IEventClose(*ph);
  }
  *ph = RTS_INVALID_HANDLE;
}

static RTS_RESULT HookExit3(void) {
  CloseForeignEvent(&s_hEvtFileTransfer, CBFileTransfer);
  CloseForeignEvent(&s_hEvtChannelClosed, CBChannelClosed);
  if (pICmpUserMgr != nullptr) {
    // The removal needs a handle, so the object is opened first; if it is not there, nothing is
    // left to do.
    RTS_HANDLE h = pICmpUserMgr->IUserMgrObjectOpen(APP_OBJECT_PLCLOGIC, nullptr);
    if (h != RTS_INVALID_HANDLE) pICmpUserMgr->IUserMgrObjectRemove(h);
  }
  return ERR_OK;
}

// A record that no other names as its parent: derived applications go
// first, since the areas they share are their parent's memory.
static APPLICATION* LeafApp(void) {
  return FindApp([](APPLICATION* p) {
    // A record is a leaf when the inner walk finds no child. With A as the parent of B the first
    // call returns B and, once B is removed, the next returns A. The inner walk takes the registry
    // lock a second time.
    return FindApp([p](APPLICATION* c) { return c != p && c->pParent.get() == p; }) == nullptr;
  });
}

static RTS_RESULT HookExit2(void) {
  AppSrvExit();
  // Must come before the deletions, which may free the areas that the retain values are read from.
  AppSaveAllRetainAreas();
  AppDeleteApplications(1);
  // Records no deletion took still own areas (retain blocks kept for the
  // next start unless in exception), session pools with locks and heap.
  APPLICATION* pApp;
  while ((pApp = LeafApp()) != nullptr) {
    // Retain areas are kept unless the application is in the exception state; for one that faulted
    // they are freed with the rest.
    AppFreeAreas(pApp, (pApp->ulOperatingState & PLC_STATE_EXCEPTION) == 0, 1);
    AppRemoveApplication(pApp);
  }
  while ((pApp = AppGetFirstApp(nullptr)) != nullptr) AppRemoveApplication(pApp);
  // Deleted only after the loops above have emptied the registry, because the records lie in this
  // pool's memory.
  if (pICmpMemPool != nullptr && s_hAppPool != RTS_INVALID_HANDLE)
    pICmpMemPool->IMemPoolDelete(s_hAppPool, APP_COMPONENT_NAME);
  s_hAppPool = RTS_INVALID_HANDLE;
  if (pICmpMemPool != nullptr && s_hPropPool != RTS_INVALID_HANDLE) {
    // The pool knows its entries but not the heap buffers they point to, so these must be freed
    // before the pool goes.
    for (RTS_BCB* b = FirstOf(s_hPropPool); b != nullptr; b = b->pNext.get()) {
      AppPropBuffer* e = static_cast<AppPropBuffer*>(DataOf(b));
      if (e->pBuffer != nullptr && pISysMem != nullptr) pISysMem->ISysMemFreeData(APP_COMPONENT_NAME, e->pBuffer);
      e->pBuffer = nullptr;
    }
    pICmpMemPool->IMemPoolDelete(s_hPropPool, APP_COMPONENT_NAME);
  }
  s_hPropPool = RTS_INVALID_HANDLE;
  if (s_pDebugLock != nullptr) s_pDebugLock->ISysSemDelete();
  s_pDebugLock = nullptr;
  // The events go last, so that whatever the steps above post still finds its handle.
  for (size_t i = 0; i < APP_NUM_OF_EVENTS; i++) {
    if (pICmpEventMgr != nullptr && s_ahEvents[i] != RTS_INVALID_HANDLE) pICmpEventMgr->IEventDelete(s_ahEvents[i]);
    s_ahEvents[i] = RTS_INVALID_HANDLE;
  }
  return ERR_OK;
}

static RTS_RESULT HookFunction(RTS_UI32 ulHook, RTS_UINTPTR, RTS_UINTPTR) {
  switch (ulHook) {
    case CH_INIT:
      return HookInit();
    case CH_INIT2:
      return HookInit2();
    case CH_INIT3:
      return HookInit3();
    case CH_INIT_TASKS:
      // All boot projects are loaded before the first one starts, so a started application finds
      // the others in place.
      AppLoadBootprojects();
      AppStartBootprojects();
      return ERR_OK;
    case CH_EXIT_COMM:
      // The task manager's default waiting time: a task stuck in its cycle
      // must not hold the shutdown for ever.
      AppStopApplications(-2, APP_STOP_REASON_SHUTDOWN);
      return ERR_OK;
    case CH_EXIT_TASKS:
      // The applications leave here, after CH_EXIT_COMM has stopped them; their records and pools
      // stay until CH_EXIT2.
      return AppExitApplications(1);
    case CH_EXIT3:
      return HookExit3();
    case CH_EXIT2:
      return HookExit2();
    default:
      return ERR_OK;
  }
}

/* ---- entry ---------------------------------------------------------------- */

static RTS_RESULT ImportFunctions(void) {
  // The result is ERR_OK whatever the imports bring, which is why the code tests an interface
  // pointer for null before using it.
  CMP_IMPORT_ALL(CMPAPP_IMPORTS);
  // The component's other source files hold interface pointers of their own and must fetch them in
  // the same step.
  AppAreaImport();
  AppSrvImport();
  AppDownloadImport();
  AppLifeCycleImport();
  AppBootprojectImport();
  return ERR_OK;
}

static void EntryInit(void) {
  // Sets every static back, so that the component can be loaded again in the same process without
  // using pointers or handles of the run before.
  CMP_IMPORT_RESET(CMPAPP_IMPORTS);
  AppAreaReset(s_pfCMCreateInstance);
  AppSrvReset(s_pfCMCreateInstance);
  AppDownloadReset(s_pfCMCreateInstance);
  AppLifeCycleReset(s_pfCMCreateInstance);
  AppBootprojectReset(s_pfCMCreateInstance);
  for (size_t i = 0; i < APP_NUM_OF_EVENTS; i++) s_ahEvents[i] = RTS_INVALID_HANDLE;
  s_hEvtFileTransfer = RTS_INVALID_HANDLE;
  s_hEvtChannelClosed = RTS_INVALID_HANDLE;
  // HookInit creates a pool only while its handle is invalid. An old handle left here would make
  // it skip the creation and work on a deleted pool.
  s_hAppPool = RTS_INVALID_HANDLE;
  s_hPropPool = RTS_INVALID_HANDLE;
  s_pDebugLock = nullptr;
  s_iNumOfApplications = 0;
  s_iNextId = 0;
  s_bCopyCode = 1;
  s_iWaitForTaskGapTimeout = 10000;
  s_bAsyncServices = 0;
}

// Offers the IEC functions of the list above by name, wraps the C functions in one shared object,
// and builds the entry function with EntryInit as its reset step.
CMP_EXPORTS(CMPAPP_EXPORTS)
CMP_WRAPPER_CLASS(CCmpApp, ICmpApp, ITFID_ICmpApp, CMPAPP_API)
CMP_SINGLETON(CCmpApp, ICmpApp, CLASSID_CCmpApp)
CMP_VERSION(CMP_VERSION_CmpApp)
CMP_ENTRY_WITH(CmpApp, CMPID_CmpApp, CLASSID_CCmpApp, EntryInit)
