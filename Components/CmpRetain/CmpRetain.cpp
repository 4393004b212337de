// The retain memory manager.
//
// Entries live in the used list of the component's pool; the pool's
// recursive lock guards the list and every walk or change of the SRAM
// chain, so two tasks never change the chain at once.
//
// Chain changes are written so that a kill at any moment leaves a chain
// that walks from the base to the end: a block's link (its size) and its
// state (its tag) are single aligned 32-bit stores, and every other write
// lies inside a block's data or in front of the store that makes it count.
//   split:  the free tail's header goes into the block's data first, then
//           the block's size is cut;
//   take:   GUID and zeroed data while the block is still free, then the
//           used tag;
//   free:   the free tag first, then GUID and data are zeroed (a killed
//           free leaves a free block with old bytes, zeroed when taken);
//   merge:  the first block's size grows over the second, then the second's
//           old header is zeroed.
#include "CmpRetain.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "CmpEventMgr.h"
#include "CmpLog.h"
#include "CmpMemPool.h"
#include "CmpSettings.h"
#include "SysFile.h"
#include "SysMem.h"
#include "SysShm.h"

CMP_CM_STATICS

#define CMPRETAIN_IMPORTS(I) \
  I(CmpLog)                  \
  I(CmpEventMgr)             \
  I(CmpMemPool)              \
  I(CmpSettings)             \
  I(SysMem)
CMP_IMPORT_POINTERS(CMPRETAIN_IMPORTS)

#define RETAIN_HEADER_SIZE ((RTS_I32)sizeof(RetainHeader))

alignas(8) static RTS_UI8 s_PoolMemory[MEM_GET_STATIC_LEN(RETAIN_STATIC_ENTRIES, sizeof(RetainEntry))];
static RTS_HANDLE s_hPool = RTS_INVALID_HANDLE;
static RTS_UI8* s_pSram = nullptr;
static RTS_UI32 s_ulSramSize = 0;
static RTS_I32 s_bSimulate = 0;
static ISysShm* s_pShm = nullptr;  // the shared memory "RetainMemory" while open
static int s_bUpdateDone = 0;
static RTS_HANDLE s_hEvtGetSRAM = RTS_INVALID_HANDLE;
static PF_RETAIN_STEP s_pfStepHook = nullptr;

/* ---- helpers ------------------------------------------------------------ */

static void Step(RETAIN_STEP step) {
  if (s_pfStepHook != nullptr) s_pfStepHook(step);
}

static void Log(int iClass, int iInfo, const char* pszFormat, ...) {
  if (pICmpLog == nullptr) return;
  va_list ap;
  va_start(ap, pszFormat);
  pICmpLog->ILogAddArg(nullptr, CMPID_CmpRetain, iClass, ERR_OK, iInfo, pszFormat, ap);
  va_end(ap);
}

static bool PoolReady(void) { return s_hPool != RTS_INVALID_HANDLE && pICmpMemPool != nullptr; }
static void Lock(void) {
  if (PoolReady()) pICmpMemPool->IMemPoolLock(s_hPool);
}
static void Unlock(void) {
  if (PoolReady()) pICmpMemPool->IMemPoolUnlock(s_hPool);
}

static RetainEntry* EntryOf(RTS_BCB* b) {
  return reinterpret_cast<RetainEntry*>(reinterpret_cast<RTS_UI8*>(b) + sizeof(RTS_BCB));
}
static RTS_BCB* FirstBcb(void) {
  RTS_PCB* pPcb = PoolReady() ? pICmpMemPool->IMemPoolGetPCB(s_hPool, nullptr) : nullptr;
  return pPcb != nullptr ? pPcb->pUsed.get() : nullptr;
}

static RetainHeader* HeaderOf(RTS_UI8* pData) { return reinterpret_cast<RetainHeader*>(pData - RETAIN_HEADER_SIZE); }

static RTS_I32 Round4(RTS_I32 i) { return (i + 3) & ~3; }

// One aligned 32-bit store, emitted in program order: the unit a kill
// cannot tear.
static void Store32(RTS_UI32* p, RTS_UI32 ul) { __atomic_store_n(p, ul, __ATOMIC_RELEASE); }
static void StoreSize(RetainHeader* h, RTS_I32 i) { Store32(reinterpret_cast<RTS_UI32*>(&h->iSize), static_cast<RTS_UI32>(i)); }
static void Zero(void* p, size_t n) {
  memset(p, 0, n);
  __atomic_signal_fence(__ATOMIC_SEQ_CST);
}

static bool Persistent(RTS_UI16 usType) { return (usType & RETAIN_AREA_PERSISTENT) != 0; }
static RTS_UI32 UsedTag(RTS_UI16 usType) { return Persistent(usType) ? TAG_RETAIN_PERSISTENT_USED : TAG_RETAIN_USED; }
static RTS_UI32 ReservedTag(RTS_UI16 usType) {
  return Persistent(usType) ? TAG_RETAIN_PERSISTENT_RESERVED : TAG_RETAIN_RESERVED;
}
// Tag tests: with a type word only the variant of its class matches.
static bool IsUsed(RTS_UI32 ulTag, const RTS_UI16* pusType) {
  if (pusType != nullptr) return ulTag == UsedTag(*pusType);
  return ulTag == TAG_RETAIN_USED || ulTag == TAG_RETAIN_PERSISTENT_USED;
}
static bool IsReserved(RTS_UI32 ulTag, const RTS_UI16* pusType) {
  if (pusType != nullptr) return ulTag == ReservedTag(*pusType);
  return ulTag == TAG_RETAIN_RESERVED || ulTag == TAG_RETAIN_PERSISTENT_RESERVED;
}
static bool IsKnownTag(RTS_UI32 ulTag) {
  return IsUsed(ulTag, nullptr) || IsReserved(ulTag, nullptr) || ulTag == TAG_RETAIN_FREE;
}
static const char* TagName(RTS_UI32 ulTag) {
  switch (ulTag) {
    case TAG_RETAIN_USED:
      return "TAG_RETAIN_USED";
    case TAG_RETAIN_PERSISTENT_USED:
      return "TAG_RETAIN_PERSISTENT_USED";
    case TAG_RETAIN_FREE:
      return "TAG_RETAIN_FREE";
    case TAG_RETAIN_RESERVED:
      return "TAG_RETAIN_RESERVED";
    case TAG_RETAIN_PERSISTENT_RESERVED:
      return "TAG_RETAIN_PERSISTENT_RESERVED";
    default:
      return "?";
  }
}

static void MarkUsed(RetainHeader* h, RTS_I32 iSize, RTS_UI16 usType) {
  if (iSize >= 0) StoreSize(h, iSize);
  Store32(&h->ulTag, UsedTag(usType));
}
static void MarkReserved(RetainHeader* h, RTS_UI16 usType) { Store32(&h->ulTag, ReservedTag(usType)); }
// Free first, then zero: a kill in between leaves a free block with old
// bytes, never a used block with half its data.
static void MarkFree(RetainHeader* h, RTS_I32 iSize) {
  if (iSize >= 0) StoreSize(h, iSize);
  Store32(&h->ulTag, TAG_RETAIN_FREE);
  Step(RETAIN_STEP_FREE_TAG);
  Zero(&h->DataGuid, sizeof(h->DataGuid));
  RTS_UI8* pData = reinterpret_cast<RTS_UI8*>(h + 1);
  size_t n = static_cast<size_t>(h->iSize);
  Zero(pData, n / 2);
  Step(RETAIN_STEP_FREE_ZERO);
  Zero(pData + n / 2, n - n / 2);
}

/* ---- the SRAM chain ------------------------------------------------------- */

static RetainHeader* HeaderAt(RTS_UI32 ulPos) { return reinterpret_cast<RetainHeader*>(s_pSram + ulPos); }

// Whether a block starts at ulPos whose header and data lie inside the SRAM.
static bool BlockAt(RTS_UI32 ulPos) {
  if (s_pSram == nullptr || (ulPos & 3) != 0 || ulPos > s_ulSramSize ||
      s_ulSramSize - ulPos < static_cast<RTS_UI32>(RETAIN_HEADER_SIZE))
    return false;
  const RetainHeader* h = HeaderAt(ulPos);
  return IsKnownTag(h->ulTag) && h->iSize >= 0 &&
         static_cast<RTS_UI32>(h->iSize) <= s_ulSramSize - ulPos - RETAIN_HEADER_SIZE;
}
static RTS_UI32 NextPos(RTS_UI32 ulPos) { return ulPos + RETAIN_HEADER_SIZE + static_cast<RTS_UI32>(HeaderAt(ulPos)->iSize); }

// Walks the chain; f(header, position) returns true to stop there.
// Returns the position the walk stopped at.
template <class F>
static RTS_UI32 WalkChain(F f) {
  RTS_UI32 ulPos = 0;
  while (BlockAt(ulPos)) {
    if (f(HeaderAt(ulPos), ulPos)) break;
    ulPos = NextPos(ulPos);
  }
  return ulPos;
}

static void LogLayout(void) {
  if (s_pSram == nullptr) return;
  Log(LOG_DEBUG, 0, "Layout SRAM:");
  long lIndex = 0;
  WalkChain([&lIndex](RetainHeader* h, RTS_UI32) {
    Log(LOG_DEBUG, 0, "Segment[%ld]: Tag=%s, Size=%ld", lIndex++, TagName(h->ulTag), static_cast<long>(h->iSize));
    return false;
  });
}

static void InitSram(void) {
  RTS_UINTPTR skip = (4 - (reinterpret_cast<RTS_UINTPTR>(s_pSram) & 3)) & 3;
  s_pSram += skip;
  s_ulSramSize = s_ulSramSize > skip ? s_ulSramSize - static_cast<RTS_UI32>(skip) : 0;
  RTS_UI32 ulWalked = WalkChain([](RetainHeader*, RTS_UI32) { return false; });
  if (ulWalked != s_ulSramSize && s_ulSramSize >= static_cast<RTS_UI32>(RETAIN_HEADER_SIZE)) {
    Log(LOG_WARNING, 2,
        "Retain size in config changed, or retain area got corrupted. Config=<size>0x%x</size>, "
        "Physical=<physsize>0x%x</physsize>",
        s_ulSramSize, ulWalked);
    MarkFree(HeaderAt(0), static_cast<RTS_I32>(s_ulSramSize) - RETAIN_HEADER_SIZE);
  }
  WalkChain([](RetainHeader* h, RTS_UI32) {
    if (h->ulTag == TAG_RETAIN_USED) Store32(&h->ulTag, TAG_RETAIN_RESERVED);
    if (h->ulTag == TAG_RETAIN_PERSISTENT_USED) Store32(&h->ulTag, TAG_RETAIN_PERSISTENT_RESERVED);
    return false;
  });
}

static RTS_I32 GetInt(const char* pszKey) {
  RTS_I32 i = 0;
  if (pICmpSettings != nullptr) pICmpSettings->ISettgGetIntValue(RETAIN_SETTINGS_SECTION, pszKey, &i, 0, 0);
  return i;
}

// Asks the platform for the SRAM; all zero when nobody answers.
static EVTPARAM_CmpRetain_GetSRAM PostGetSram(void) {
  EVTPARAM_CmpRetain_GetSRAM p = {0, 0, 0};
  if (pICmpEventMgr != nullptr && s_hEvtGetSRAM != RTS_INVALID_HANDLE)
    pICmpEventMgr->IEventPost2(s_hEvtGetSRAM, EVTPARAMID_CmpRetain_GetSRAM, EVTVERSION_CmpRetain_GetSRAM, &p);
  return p;
}

static ISysFile* NewFile(void) { return SysFileCreateObject(s_pfCMCreateInstance); }
static ISysFile* OpenFile(const char* pszName, RTS_ACCESS_MODE am) {
  return SysFileOpenObject(s_pfCMCreateInstance, pszName, am);
}

static void DeleteFile(const char* pszName) {
  ISysFile* pFile = NewFile();
  if (pFile == nullptr) return;
  pFile->ISysFileDelete(pszName);
  pFile->Release(pFile);
}

static void OpenShm(RTS_UI32 ulAddress) {
  IBase* pBase = s_pfCMCreateInstance != nullptr ? s_pfCMCreateInstance(CLASSID_CSysShm, nullptr) : nullptr;
  if (pBase == nullptr) {
    s_pSram = reinterpret_cast<RTS_UI8*>(static_cast<RTS_UINTPTR>(ulAddress));
    return;
  }
  ISysShm* pShm = static_cast<ISysShm*>(pBase->QueryInterface(pBase, ITFID_ISysShm, nullptr));
  pBase->Release(pBase);
  RTS_RESULT r = ERR_FAILED;
  RTS_UI32 ulSize = s_ulSramSize;
  if (pShm != nullptr) {
    pShm->ISysSharedMemoryOpen(RETAIN_SHM_NAME, ulAddress, &ulSize, &r);
    if (r == ERR_NO_OBJECT) {
      ulSize = s_ulSramSize;
      pShm->ISysSharedMemoryCreate(RETAIN_SHM_NAME, ulAddress, &ulSize, &r);
    }
  }
  RTS_UI8* p = r == ERR_OK ? static_cast<RTS_UI8*>(pShm->ISysSharedMemoryGetPointer(nullptr)) : nullptr;
  if (p == nullptr) {
    Log(LOG_ERROR, 3, "Open retain memory failed: <address>0x%x</address> <size>0x%x</size>", ulAddress,
        s_ulSramSize);
    if (pShm != nullptr) pShm->Release(pShm);
    return;
  }
  s_pShm = pShm;
  s_pSram = p;
}

// Finds the SRAM (not yet initialised); s_pSram stays null without one.
static void OpenSram(void) {
  s_ulSramSize = static_cast<RTS_UI32>(GetInt("Retain.SRAM.Size"));
  s_bSimulate = GetInt("SimulateSRAM");
  RTS_UI32 ulAddress = static_cast<RTS_UI32>(GetInt("Retain.SRAM.Address"));
  RTS_UI32 ulMapped = static_cast<RTS_UI32>(GetInt("Retain.SRAM.AddressMapped"));
  if (s_ulSramSize == 0 && pICmpEventMgr != nullptr) {
    EVTPARAM_CmpRetain_GetSRAM p = PostGetSram();
    s_ulSramSize = p.ulSize;
    ulAddress = p.ulAddress;
    ulMapped = p.ulAddressMapped;
  }
  if (s_bSimulate != 0) {
    RTS_UI8* pMem = pISysMem != nullptr && s_ulSramSize != 0
                        ? static_cast<RTS_UI8*>(pISysMem->ISysMemAllocData(RETAIN_COMPONENT_NAME, s_ulSramSize, nullptr))
                        : nullptr;
    if (pMem == nullptr) return;
    memset(pMem, 0, s_ulSramSize);
    ISysFile* pFile = OpenFile(RETAIN_SIMULATION_FILE, AM_READ);
    if (pFile != nullptr) {
      s_ulSramSize = static_cast<RTS_UI32>(pFile->ISysFileRead(pMem, s_ulSramSize, nullptr));
      pFile->ISysFileClose();
      DeleteFile(RETAIN_SIMULATION_FILE);
    }
    s_pSram = pMem;
    return;
  }
  if (ulAddress != 0) OpenShm(ulAddress);
  if (ulMapped != 0) s_pSram = reinterpret_cast<RTS_UI8*>(static_cast<RTS_UINTPTR>(ulMapped));
}

// An older layout kept the first block's size as a marker: the block is
// taken with the requested size and the space behind it made free.
static void RepairFirstBlock(RTS_I32 iSize, RTS_UI16 usType) {
  if (s_ulSramSize < static_cast<RTS_UI32>(RETAIN_HEADER_SIZE)) return;
  RetainHeader* h = HeaderAt(0);
  if (!(IsUsed(h->ulTag, nullptr) || IsReserved(h->ulTag, nullptr)) || static_cast<RTS_UI32>(h->iSize) != 0xAEADACABu)
    return;
  MarkUsed(h, iSize, usType);
  if (static_cast<RTS_UI32>(iSize) + 2 * RETAIN_HEADER_SIZE < s_ulSramSize) {
    RTS_UI32 ulNext = RETAIN_HEADER_SIZE + static_cast<RTS_UI32>(iSize);
    RetainHeader* n = HeaderAt(ulNext);
    if (n->ulTag != TAG_RETAIN_USED && n->ulTag != TAG_RETAIN_RESERVED)
      MarkFree(n, static_cast<RTS_I32>(s_ulSramSize - ulNext) - RETAIN_HEADER_SIZE);
  }
}

// Takes the SRAM block h for iSize (rounded) bytes: splits a free block
// that has room for another header behind, stamps and zeroes it while it
// is still free, then marks it used.
static void TakeSramBlock(RetainHeader* h, RTS_I32 iSize, RTS_UI16 usType, const RTS_GUID* pGuid) {
  if (h->ulTag == TAG_RETAIN_FREE) {
    if (h->iSize - RETAIN_HEADER_SIZE > iSize) {
      RetainHeader* t = reinterpret_cast<RetainHeader*>(reinterpret_cast<RTS_UI8*>(h + 1) + iSize);
      Zero(&t->DataGuid, sizeof(t->DataGuid));
      StoreSize(t, h->iSize - iSize - RETAIN_HEADER_SIZE);
      Store32(&t->ulTag, TAG_RETAIN_FREE);
      Step(RETAIN_STEP_SPLIT_TAIL);
      StoreSize(h, iSize);
      Step(RETAIN_STEP_SPLIT_SIZE);
    }
    if (h->iSize == 0) StoreSize(h, iSize);
    Zero(h + 1, static_cast<size_t>(h->iSize));
    if (pGuid != nullptr)
      memcpy(&h->DataGuid, pGuid, sizeof(h->DataGuid));
    else
      Zero(&h->DataGuid, sizeof(h->DataGuid));
    Step(RETAIN_STEP_ALLOC_DATA);
  } else if (pGuid != nullptr) {
    memcpy(&h->DataGuid, pGuid, sizeof(h->DataGuid));
  }
  Store32(&h->ulTag, UsedTag(usType));
  Step(RETAIN_STEP_ALLOC_TAG);
}

// Chooses an SRAM block: a reserved one of the class with that GUID, else
// the first free one that fits. *pbNew tells which.
static RetainHeader* ChooseSramBlock(const RTS_GUID* pGuid, RTS_UI16 usType, RTS_I32 iSize, bool* pbNew) {
  RetainHeader* pFound = nullptr;
  if (pGuid != nullptr) {
    WalkChain([&](RetainHeader* h, RTS_UI32) {
      if (IsReserved(h->ulTag, &usType) && memcmp(&h->DataGuid, pGuid, sizeof(RTS_GUID)) == 0 && h->iSize >= iSize)
        pFound = h;
      return pFound != nullptr;
    });
  }
  *pbNew = pFound == nullptr;
  if (pFound == nullptr) {
    WalkChain([&](RetainHeader* h, RTS_UI32) {
      if (h->ulTag == TAG_RETAIN_FREE && h->iSize >= iSize) pFound = h;
      return pFound != nullptr;
    });
  }
  return pFound;
}

// Merges every free block with the free blocks that follow it.
static void MergeFree(void) {
  WalkChain([](RetainHeader* h, RTS_UI32 ulPos) {
    if (h->ulTag != TAG_RETAIN_FREE) return false;
    for (;;) {
      RTS_UI32 ulNext = NextPos(ulPos);
      if (!BlockAt(ulNext) || HeaderAt(ulNext)->ulTag != TAG_RETAIN_FREE) break;
      RetainHeader* n = HeaderAt(ulNext);
      RTS_I32 iNext = n->iSize;
      StoreSize(h, h->iSize + iNext + RETAIN_HEADER_SIZE);
      Step(RETAIN_STEP_MERGE_SIZE);
      RTS_UI8* pOld = reinterpret_cast<RTS_UI8*>(n);
      size_t len = static_cast<size_t>(iNext) + RETAIN_HEADER_SIZE;
      Zero(pOld, RETAIN_HEADER_SIZE / 2);
      Step(RETAIN_STEP_MERGE_ZERO);
      Zero(pOld + RETAIN_HEADER_SIZE / 2, len - RETAIN_HEADER_SIZE / 2);
    }
    return false;
  });
}

/* ---- entries -------------------------------------------------------------- */

// The first entry matching every criterion given; the caller holds the
// lock. A type word of 0 matches any.
static RetainEntry* FindEntry(const char* pszName, const RTS_GUID* pGuid, RTS_UI16* pusType, RTS_UI8* pData) {
  for (RTS_BCB* b = FirstBcb(); b != nullptr; b = b->pNext.get()) {
    RetainEntry* e = EntryOf(b);
    if (strcmp(e->szName, pszName) != 0) continue;
    if (pGuid != nullptr && memcmp(&HeaderOf(e->pData.get())->DataGuid, pGuid, sizeof(RTS_GUID)) != 0) continue;
    if (pusType != nullptr && *pusType != 0 && e->usType != *pusType) continue;
    if (pData != nullptr && e->pData.get() != pData) continue;
    if (pusType != nullptr) *pusType = e->usType;
    return e;
  }
  return nullptr;
}

static RetainEntry* Find(const char* pszName, const RTS_GUID* pGuid, RTS_UI16* pusType, RTS_UI8* pData) {
  Lock();
  RetainEntry* e = FindEntry(pszName, pGuid, pusType, pData);
  Unlock();
  return e;
}

static RTS_RESULT Register(const char* pszName, RTS_I32 iSize, RTS_I32 bArea, RTS_UI32 ulRetainType, RTS_UI8* pData,
                           RTS_UI16 usType) {
  RTS_RESULT r = ERR_OK;
  RetainEntry* e = static_cast<RetainEntry*>(pICmpMemPool->IMemPoolGetBlock2(s_hPool, 0, RETAIN_COMPONENT_NAME, &r));
  if (e == nullptr) return ERR_NOMEMORY;
  *e = RetainEntry();
  e->iSize = iSize;
  e->bArea = bArea;
  e->ulRetainType = ulRetainType;
  e->pData.set(pData);
  CMUtlSafeStrCpy(e->szName, sizeof(e->szName), pszName);
  e->usType = usType;
  RetainEntry* pPrev = nullptr;
  for (RTS_BCB* b = FirstBcb(); b != nullptr && pPrev == nullptr; b = b->pNext.get()) {
    RetainEntry* o = EntryOf(b);
    if (o->ulRetainType == ulRetainType && o->pData.get() < pData) pPrev = o;
  }
  return pPrev != nullptr ? pICmpMemPool->IMemPoolInsertUsedBlock(pPrev, e) : pICmpMemPool->IMemPoolAddUsedBlock(e);
}

// "<name>.ret", the name cut to 95 characters, or a file name with a dot
// as it is.
static void RetainFileName(const char* pszName, char* pszFile, size_t len) {
  if (strchr(pszName, '.') != nullptr)
    CMUtlSafeStrCpy(pszFile, len, pszName);
  else
    snprintf(pszFile, len, "%.*s.ret", RETAIN_FILE_BASE_LEN, pszName);
}
#define RETAIN_FILE_LEN (RETAIN_FILE_BASE_LEN + 260)

/* ---- API ------------------------------------------------------------------ */

RTS_RESULT RetainAlloc(const char* pszName, const RTS_GUID* pDataGuid, RTS_UI32 ulRetainType, RTS_UI16 usType,
                       RTS_I32 iSize, int bKeepData, RTS_UI8** ppData) {
  if (pszName == nullptr || ppData == nullptr || iSize < 0 || iSize > 0x7FFFFFFF - 2 * RETAIN_HEADER_SIZE)
    return ERR_PARAMETER;
  if (!PoolReady()) return ERR_FAILED;
  RTS_UI16 usFindType = usType;
  Lock();
  RetainEntry* e = FindEntry(pszName, pDataGuid, &usFindType, nullptr);
  if (e != nullptr) {
    RTS_RESULT r = e->iSize != iSize && e->iSize != Round4(iSize) ? ERR_FAILED : ERR_OK;
    if (r == ERR_OK) *ppData = e->pData.get();
    Unlock();
    return r;
  }
  Unlock();

  RTS_UI8* pBlock = nullptr;
  RTS_I32 bArea = 0;
  if (pISysMem != nullptr) {
    pBlock = static_cast<RTS_UI8*>(
        pISysMem->ISysMemAllocArea(RETAIN_COMPONENT_NAME, usType, static_cast<RTS_SIZE>(iSize) + RETAIN_HEADER_SIZE, nullptr));
    bArea = pBlock != nullptr;
  }
  if (pBlock == nullptr && pICmpEventMgr != nullptr) {
    EVTPARAM_CmpRetain_GetSRAM p = PostGetSram();
    if (p.ulSize != 0 && p.ulAddress != 0) ulRetainType = RetainType_InSRAM;
  }
  RTS_RESULT r = ERR_OK;
  RTS_I32 iEntrySize = iSize;
  Lock();
  if (pBlock == nullptr) {
    switch (ulRetainType) {
      case RetainType_None:
      case RetainType_OnPowerfail:
        if (ulRetainType == RetainType_None) Log(LOG_WARNING, 1, "Retains are not stored for <name>%s</name>", pszName);
        // The size is the application's: refused while the heap cannot
        // give the block and keep its reserve (zero-filled).
        pBlock = pISysMem != nullptr ? static_cast<RTS_UI8*>(SysMemTryAllocData(
                                           RETAIN_COMPONENT_NAME, static_cast<RTS_SIZE>(iSize) + RETAIN_HEADER_SIZE, nullptr))
                                     : nullptr;
        if (pBlock == nullptr) {
          Unlock();
          return ERR_NOMEMORY;
        }
        break;
      case RetainType_InSRAM: {
        if (s_pSram == nullptr) {
          OpenSram();
          if (s_pSram == nullptr) {
            Unlock();
            return ERR_NOMEMORY;
          }
          RepairFirstBlock(Round4(iSize), usType);
          InitSram();
        }
        iEntrySize = Round4(iSize);
        bool bNew = false;
        RetainHeader* h = ChooseSramBlock(pDataGuid, usType, iEntrySize, &bNew);
        if (h == nullptr) {
          Unlock();
          return ERR_NOMEMORY;
        }
        if (bNew && bKeepData) r = 3;
        TakeSramBlock(h, iEntrySize, usType, bNew && !bKeepData ? pDataGuid : nullptr);
        pBlock = reinterpret_cast<RTS_UI8*>(h);
        break;
      }
      default:
        Unlock();
        return ERR_PARAMETER;
    }
  }
  RetainHeader* h = reinterpret_cast<RetainHeader*>(pBlock);
  if (ulRetainType != RetainType_InSRAM || bArea) {
    MarkUsed(h, iSize, usType);
    Zero(&h->DataGuid, sizeof(h->DataGuid));
  }
  RTS_UI8* pData = pBlock + RETAIN_HEADER_SIZE;
  RTS_RESULT rReg = Register(pszName, iEntrySize, bArea, ulRetainType, pData, usType);
  if (rReg != ERR_OK) {
    // Nothing may own a block no entry knows: it goes back at once.
    if (bArea)
      pISysMem->ISysMemFreeArea(RETAIN_COMPONENT_NAME, pBlock);
    else if (ulRetainType == RetainType_InSRAM)
      MarkReserved(h, usType);
    else
      pISysMem->ISysMemFreeData(RETAIN_COMPONENT_NAME, pBlock);
    Unlock();
    return rReg;
  }
  if (pDataGuid != nullptr && (!bKeepData || ulRetainType == RetainType_OnPowerfail))
    memcpy(&h->DataGuid, pDataGuid, sizeof(h->DataGuid));
  *ppData = pData;
  LogLayout();
  Unlock();
  return r;
}

// The entry of that name and pointer with the lock taken, or null with
// the lock left.
static RetainEntry* LockEntry(const char* pszName, RTS_UI8* pData) {
  Lock();
  RetainEntry* e = PoolReady() ? FindEntry(pszName, nullptr, nullptr, pData) : nullptr;
  if (e == nullptr) Unlock();
  return e;
}

RTS_UI32 RetainGetSramUsed(void) {
  Lock();
  RTS_UI32 ulUsed = 0;
  WalkChain([&ulUsed](RetainHeader* h, RTS_UI32) {
    if (IsUsed(h->ulTag, nullptr) || IsReserved(h->ulTag, nullptr))
      ulUsed += RETAIN_HEADER_SIZE + static_cast<RTS_UI32>(h->iSize);
    return false;
  });
  Unlock();
  return ulUsed;
}

RTS_RESULT RetainRemove(const char* pszName, RTS_UI8* pData, int bDelete) {
  if (pszName == nullptr || pData == nullptr) return ERR_PARAMETER;
  RetainEntry* e = LockEntry(pszName, pData);
  if (e == nullptr) return ERR_FAILED;
  pICmpMemPool->IMemPoolRemoveUsedBlock(e);
  pICmpMemPool->IMemPoolPutBlock(e);
  bool bLast = FindEntry(pszName, nullptr, nullptr, nullptr) == nullptr;
  Unlock();
  if (bDelete && bLast) {
    char szFile[RETAIN_FILE_LEN];
    snprintf(szFile, sizeof(szFile), "%.*s.ret", RETAIN_FILE_BASE_LEN, pszName);
    DeleteFile(szFile);
  }
  return ERR_OK;
}

RTS_RESULT RetainFree(const char* pszName, RTS_UI8* pData, int bDelete) {
  if (pszName == nullptr || pData == nullptr) return ERR_PARAMETER;
  RetainEntry* e = LockEntry(pszName, pData);
  if (e == nullptr) return ERR_PARAMETER;
  RetainHeader* h = HeaderOf(pData);
  if (e->bArea) {
    if (pISysMem != nullptr) pISysMem->ISysMemFreeArea(RETAIN_COMPONENT_NAME, h);
  } else if (e->ulRetainType != RetainType_InSRAM) {
    if (pISysMem != nullptr) pISysMem->ISysMemFreeData(RETAIN_COMPONENT_NAME, h);
  } else if (bDelete) {
    MarkFree(h, -1);
  } else {
    MarkReserved(h, e->usType);
  }
  bool bMerge = !e->bArea && e->ulRetainType == RetainType_InSRAM && bDelete;
  RTS_RESULT r = RetainRemove(pszName, pData, bDelete);
  // Only the freed space is merged: a whole update here would also free
  // the blocks other applications keep reserved (one deleted at exit, one
  // whose boot project is not loaded yet) and lose their data.
  if (bMerge) MergeFree();
  Unlock();
  return r;
}

RTS_RESULT RetainUpdateGuid(const char* pszName, RTS_UI8* pData, const RTS_GUID* pOldGuid, const RTS_GUID* pNewGuid) {
  if (pszName == nullptr || pData == nullptr || pNewGuid == nullptr) return ERR_PARAMETER;
  Lock();
  RetainEntry* e = FindEntry(pszName, pOldGuid, nullptr, pData);
  if (e != nullptr) memcpy(&HeaderOf(pData)->DataGuid, pNewGuid, sizeof(RTS_GUID));
  Unlock();
  return e != nullptr ? ERR_OK : ERR_PARAMETER;
}

RTS_RESULT RetainCheckGuid(const char* pszName, RTS_UI8* pData, const RTS_GUID* pGuid, RTS_UI16 usType) {
  if (pszName == nullptr || pData == nullptr || pGuid == nullptr) return ERR_PARAMETER;
  return Find(pszName, pGuid, &usType, pData) != nullptr ? ERR_OK : ERR_FAILED;
}

RTS_RESULT RetainUpdate(void) {
  Lock();
  if (s_pSram == nullptr && s_bSimulate == 0 && GetInt("SimulateSRAM") == 0) {
    if (FirstBcb() != nullptr) {
      Unlock();
      return ERR_OK;
    }
    OpenSram();
    if (s_pSram != nullptr) InitSram();
  }
  if (s_pSram != nullptr) {
    WalkChain([](RetainHeader* h, RTS_UI32) {
      if (IsReserved(h->ulTag, nullptr)) MarkFree(h, -1);
      return false;
    });
    MergeFree();
  }
  for (RTS_BCB* b = FirstBcb(); b != nullptr; b = b->pNext.get()) {
    RetainEntry* e = EntryOf(b);
    if (e->ulRetainType != RetainType_OnPowerfail) continue;
    char szFile[RETAIN_FILE_LEN];
    snprintf(szFile, sizeof(szFile), "%.*s.ret", RETAIN_FILE_BASE_LEN, e->szName);
    DeleteFile(szFile);
  }
  Unlock();
  return ERR_OK;
}

// The entry a store or restore works on: name, header GUID and pointer
// matching and at least iSize bytes registered.
static RetainEntry* EntryFor(const char* pszName, RTS_UI8* pData, RTS_I32 iSize, const RTS_GUID* pGuid) {
  if (pszName == nullptr || pData == nullptr || iSize <= 0) return nullptr;
  RetainEntry* e = Find(pszName, pGuid, nullptr, pData);
  return e != nullptr && e->iSize >= iSize ? e : nullptr;
}

RTS_RESULT RetainStoreInFile(const char* pszFile, const char* pszName, RTS_UI8* pData, RTS_I32 iSize,
                             const RTS_GUID* pGuid) {
  if (pszFile == nullptr) return ERR_PARAMETER;
  RetainEntry* e = EntryFor(pszName, pData, iSize, pGuid);
  if (e == nullptr || (e->iSize != iSize && e->iSize != Round4(iSize))) return ERR_PARAMETER;
  char szFile[RETAIN_FILE_LEN];
  RetainFileName(pszFile, szFile, sizeof(szFile));
  ISysFile* pFile = OpenFile(szFile, AM_APPEND);
  if (pFile == nullptr) pFile = OpenFile(szFile, AM_WRITE);
  if (pFile == nullptr) return ERR_FAILED;
  // The record's size is the data written behind it, also for an SRAM
  // block taken whole with more room than registered.
  RetainHeader hdr = *HeaderOf(pData);
  hdr.iSize = e->iSize;
  RTS_SIZE ulWritten = pFile->ISysFileWrite(reinterpret_cast<const unsigned char*>(&hdr), sizeof(hdr), nullptr);
  if (ulWritten == sizeof(hdr)) ulWritten += pFile->ISysFileWrite(pData, static_cast<RTS_SIZE>(e->iSize), nullptr);
  RTS_RESULT r = pFile->ISysFileClose();
  return ulWritten != sizeof(hdr) + static_cast<RTS_SIZE>(e->iSize) ? ERR_FAILED : r;
}

RTS_RESULT RetainStore(const char* pszName, RTS_UI8* pData, RTS_I32 iSize, const RTS_GUID* pGuid, int bForce) {
  RetainEntry* e = EntryFor(pszName, pData, iSize, pGuid);
  if (e == nullptr) return ERR_PARAMETER;
  if (!bForce && e->ulRetainType != RetainType_OnPowerfail) return ERR_NOT_SUPPORTED;
  return RetainStoreInFile(pszName, pszName, pData, iSize, pGuid);
}

RTS_RESULT RetainRestoreFromFile(const char* pszFile, const char* pszName, RTS_UI8* pData, RTS_I32 iSize,
                                 const RTS_GUID* pGuid, RTS_UI16 usType) {
  if (pszFile == nullptr || EntryFor(pszName, pData, iSize, pGuid) == nullptr) return ERR_PARAMETER;
  if (s_pfCMCreateInstance == nullptr) return ERR_FAILED;
  char szFile[RETAIN_FILE_LEN];
  RetainFileName(pszFile, szFile, sizeof(szFile));
  ISysFile* pFile = OpenFile(szFile, AM_READ);
  if (pFile == nullptr) return ERR_NO_OBJECT;
  RTS_SIZE ulPos = 0;
  for (;;) {
    RetainHeader rec;
    if (pFile->ISysFileRead(reinterpret_cast<unsigned char*>(&rec), sizeof(rec), nullptr) != sizeof(rec) ||
        rec.iSize < 0) {
      // The end, or a record no walk can step over.
      pFile->ISysFileClose();
      return ERR_FAILED;
    }
    bool bMatch = (IsUsed(rec.ulTag, &usType) || IsReserved(rec.ulTag, &usType)) &&
                  (pGuid == nullptr || memcmp(&rec.DataGuid, pGuid, sizeof(RTS_GUID)) == 0) &&
                  (rec.iSize == iSize || rec.iSize == Round4(iSize));
    if (bMatch) {
      RTS_SIZE n = pFile->ISysFileRead(pData, static_cast<RTS_SIZE>(iSize), nullptr);
      if (n != static_cast<RTS_SIZE>(iSize)) {
        pFile->ISysFileClose();
        return ERR_FAILED;
      }
      // Only the GUID comes from the record: tag and size of the block are
      // the chain's, which a record must never rewrite.
      memcpy(&HeaderOf(pData)->DataGuid, &rec.DataGuid, sizeof(RTS_GUID));
      return pFile->ISysFileClose();
    }
    ulPos += sizeof(rec) + static_cast<RTS_SIZE>(rec.iSize);
    if (pFile->ISysFileSetPos(ulPos) != ERR_OK) {
      pFile->ISysFileClose();
      return ERR_FAILED;
    }
  }
}

RTS_RESULT RetainRestore(const char* pszName, RTS_UI8* pData, RTS_I32 iSize, const RTS_GUID* pGuid, RTS_UI16 usType,
                         int bForce) {
  // Blocks that are not restored from a file answer 0 whatever their GUID:
  // whether an SRAM block holds the data asked for is the GUID check's
  // question, which answers it as a mismatch.
  RetainEntry* e = EntryFor(pszName, pData, iSize, nullptr);
  if (e == nullptr) return ERR_PARAMETER;
  if (!bForce && e->ulRetainType != RetainType_OnPowerfail) return ERR_OK;
  if (EntryFor(pszName, pData, iSize, pGuid) == nullptr) return ERR_PARAMETER;
  return RetainRestoreFromFile(pszName, pszName, pData, iSize, pGuid, usType);
}

RTS_RESULT RetainPrepareStore(const char* pszFile) {
  if (pszFile == nullptr) return ERR_OK;
  char szFile[RETAIN_FILE_LEN];
  RetainFileName(pszFile, szFile, sizeof(szFile));
  DeleteFile(szFile);
  return ERR_OK;
}

void RetainSetStepHook(PF_RETAIN_STEP pf) { s_pfStepHook = pf; }

/* ---- hooks -------------------------------------------------------------- */

static void RetainExit(void) {
  bool bFreed = true;
  while (bFreed) {
    bFreed = false;
    Lock();
    for (RTS_BCB* b = FirstBcb(); b != nullptr; b = b->pNext.get()) {
      RetainEntry* e = EntryOf(b);
      char szName[RETAIN_NAME_LEN];
      memcpy(szName, e->szName, sizeof(szName));
      if (RetainFree(szName, e->pData.get(), 1) == ERR_OK) {
        bFreed = true;
        break;
      }
    }
    Unlock();
  }
  if (s_pShm != nullptr) s_pShm->ISysSharedMemoryClose();
  s_pShm = nullptr;
  if (s_bSimulate != 0 && s_pSram != nullptr) {
    ISysFile* pFile = OpenFile(RETAIN_SIMULATION_FILE, AM_WRITE);
    if (pFile != nullptr) {
      pFile->ISysFileWrite(s_pSram, s_ulSramSize, nullptr);
      pFile->ISysFileClose();
    }
    if (pISysMem != nullptr) pISysMem->ISysMemFreeData(RETAIN_COMPONENT_NAME, s_pSram);
  }
  s_pSram = nullptr;
  s_ulSramSize = 0;
}

static RTS_RESULT HookFunction(RTS_UI32 ulHook, RTS_UINTPTR, RTS_UINTPTR) {
  switch (ulHook) {
    case CH_INIT:
      if (pICmpMemPool != nullptr && s_hPool == RTS_INVALID_HANDLE)
        s_hPool = pICmpMemPool->IMemPoolCreateStatic(sizeof(RetainEntry), sizeof(s_PoolMemory), s_PoolMemory, nullptr);
      return ERR_OK;
    case CH_INIT2:
      if (pICmpEventMgr != nullptr) s_hEvtGetSRAM = pICmpEventMgr->IEventCreate(EVT_GetSRAM, CMPID_CmpRetain, nullptr);
      return ERR_OK;
    case CH_COMM_CYCLE:
      if (!s_bUpdateDone) {
        s_bUpdateDone = 1;
        RetainUpdate();
      }
      return ERR_OK;
    case CH_EXIT2:
      if (pICmpEventMgr != nullptr && s_hEvtGetSRAM != RTS_INVALID_HANDLE) pICmpEventMgr->IEventDelete(s_hEvtGetSRAM);
      s_hEvtGetSRAM = RTS_INVALID_HANDLE;
      return ERR_OK;
    case CH_EXIT:
      RetainExit();
      if (PoolReady()) pICmpMemPool->IMemPoolDelete(s_hPool, RETAIN_COMPONENT_NAME);
      s_hPool = RTS_INVALID_HANDLE;
      return ERR_OK;
    default:
      return ERR_OK;
  }
}

/* ---- entry ---------------------------------------------------------------- */

static RTS_RESULT ImportFunctions(void) {
  CMP_IMPORT_ALL(CMPRETAIN_IMPORTS);
  return ERR_OK;
}

static void EntryInit(void) {
  CMP_IMPORT_RESET(CMPRETAIN_IMPORTS);
  s_hPool = RTS_INVALID_HANDLE;
  s_pSram = nullptr;
  s_ulSramSize = 0;
  s_bSimulate = 0;
  s_pShm = nullptr;
  s_bUpdateDone = 0;
  s_hEvtGetSRAM = RTS_INVALID_HANDLE;
}

CMP_NO_EXPORTS
CMP_WRAPPER_CLASS(CCmpRetain, ICmpRetain, ITFID_ICmpRetain, CMPRETAIN_API)
CMP_SINGLETON(CCmpRetain, ICmpRetain, CLASSID_CCmpRetain)
CMP_VERSION(CMP_VERSION_CmpRetain)
CMP_ENTRY_WITH(CmpRetain, CMPID_CmpRetain, CLASSID_CCmpRetain, EntryInit)
