/*
 * Keeps a linked record in front of each tracked heap block, with guard words on both sides of the
 * owner's bytes. MemGCAdd takes raw memory of the size MemGCGetSize gives, fills in the record and
 * guards and appends it to the list. MemGCRemove finds the record by the owner's address, checks
 * and unlinks it, and hands back the start of the allocation for freeing. The remaining functions
 * search, check or print the same list, and the hook function makes and deletes its lock.
 */
#include "CmpMemGC.h"

#include <cstring>

#include "SysOut.h"
#include "SysSem.h"

CMP_CM_STATICS

static ISysOut* pISysOut = nullptr;

// Live tracked blocks, oldest first.
static GARBAGE_COLLECTOR* s_pGarbage = nullptr;
// The list's lock, from CH_INIT2 to CH_EXIT2; unlocked before and after,
// when only the start-up and shut-down tasks allocate.
static ISysSem* volatile s_hSem = nullptr;

#define MEMGC_RECORD_SIZE sizeof(GARBAGE_COLLECTOR)

// Returns the semaphore it entered, or null, for the caller to pass to Unlock. If s_hSem changes
// in between, the leave still goes to the object that was entered, and a caller that entered
// nothing leaves nothing.
static ISysSem* Lock(void) {
  ISysSem* pSem = s_hSem;
  if (pSem != nullptr) pSem->ISysSemEnter();
  return pSem;
}

static void Unlock(ISysSem* pSem) {
  if (pSem != nullptr) pSem->ISysSemLeave();
}

static void* BlockOf(GARBAGE_COLLECTOR* pEntry) {
  return reinterpret_cast<RTS_UI8*>(pEntry) + MEMGC_RECORD_SIZE;
}

// Compares low byte first, so 0xAABBAABB must lie in memory as BB AA BB AA. Reading single bytes
// also lets the trailing guard sit at an unaligned address.
static bool GuardEquals(const RTS_UI8* p, RTS_UI32 ulGuard) {
  for (int i = 0; i < 4; i++)
    if (p[i] != static_cast<RTS_UI8>(ulGuard >> (8 * i))) return false;
  return true;
}

// The trailing guard is only looked for when the leading one is intact:
// a damaged size in front of it would send the check anywhere.
static RTS_RESULT CheckEntry(GARBAGE_COLLECTOR* pEntry) {
  if (pEntry == nullptr || pEntry->ulSize < 8) return ERR_PARAMETER;
  const RTS_UI8* pLead = reinterpret_cast<const RTS_UI8*>(&pEntry->ulLeadGuard);
  if (!GuardEquals(pLead, MEMGC_LEADING_GUARD)) return ERR_MEMORYOVERWRITE;
  // The size counts from the leading guard at offset 44: an owner's size of 100 gives 108, so the
  // trailing guard starts at 44 + 108 - 4 = 148.
  if (!GuardEquals(pLead + pEntry->ulSize - 4, MEMGC_TRAILING_GUARD)) return ERR_MEMORYOVERWRITE;
  return ERR_OK;
}

static void Print(const char* pszFormat, ...) {
  if (pISysOut == nullptr) return;
  va_list args;
  va_start(args, pszFormat);
  pISysOut->ISysOutVPrintf(pszFormat, args);
  va_end(args);
}

RTS_SIZE MemGCGetSize(RTS_SIZE ulSize) { return ulSize + MEMGC_OVERHEAD; }

void* MemGCAdd(const char* pszComponentName, void* pMemory, RTS_SIZE ulSize) {
  // The record and both guards must fit, and the size field is 32 bits.
  if (pMemory == nullptr || ulSize < MEMGC_OVERHEAD || ulSize - 44 > 0xFFFFFFFFu) return nullptr;
  GARBAGE_COLLECTOR* pEntry = static_cast<GARBAGE_COLLECTOR*>(pMemory);
  // Links are 32 bits wide, so a block whose address cannot be stored is refused before anything
  // is written to it.
  Ptr32<GARBAGE_COLLECTOR> self;
  if (!self.set(pEntry)) return nullptr;

  // The record is complete before it is linked: GetHead reads unlocked.
  memset(pEntry->szComponentName, 0, sizeof(pEntry->szComponentName));
  if (pszComponentName != nullptr)
    strncpy(pEntry->szComponentName, pszComponentName, MEMGC_NAME_LEN - 1);
  pEntry->pPrev.setRaw(0);
  pEntry->pNext.setRaw(0);
  pEntry->ulSize = static_cast<RTS_UI32>(ulSize - 44);
  pEntry->ulLeadGuard = MEMGC_LEADING_GUARD;
  RTS_UI32 ulTrail = MEMGC_TRAILING_GUARD;
  memcpy(static_cast<RTS_UI8*>(pMemory) + ulSize - 4, &ulTrail, 4);

  ISysSem* pSem = Lock();
  GARBAGE_COLLECTOR* pTail = s_pGarbage;
  while (pTail != nullptr && pTail->pNext.get() != nullptr) pTail = pTail->pNext.get();
  if (pTail == nullptr) {
    s_pGarbage = pEntry;
  } else {
    pEntry->pPrev.set(pTail);
    // The back link is already set; this store is what makes the entry reachable from the list.
    pTail->pNext = self;
  }
  Unlock(pSem);
  return BlockOf(pEntry);
}

static GARBAGE_COLLECTOR* FindLocked(void* pMemory) {
  for (GARBAGE_COLLECTOR* p = s_pGarbage; p != nullptr; p = p->pNext.get())
    if (BlockOf(p) == pMemory) return p;
  return nullptr;
}

// An unknown address comes back unchanged with ERR_PARAMETER. A known one leaves the list even
// when its guards are damaged, and the return value is the start of the allocation, 48 bytes
// lower.
void* MemGCRemove(const char*, void* pMemory, RTS_RESULT* pResult) {
  ISysSem* pSem = Lock();
  GARBAGE_COLLECTOR* pEntry = FindLocked(pMemory);
  if (pEntry == nullptr) {
    Unlock(pSem);
    if (pResult != nullptr) *pResult = ERR_PARAMETER;
    return pMemory;
  }
  RTS_RESULT r = CheckEntry(pEntry);
  GARBAGE_COLLECTOR* pPrev = pEntry->pPrev.get();
  GARBAGE_COLLECTOR* pNext = pEntry->pNext.get();
  if (pPrev != nullptr)
    pPrev->pNext = pEntry->pNext;
  else
    s_pGarbage = pNext;
  if (pNext != nullptr) pNext->pPrev = pEntry->pPrev;
  Unlock(pSem);

  if (r != ERR_OK) {
    // A stray write may have destroyed the name's terminator, so a copy with a forced end is
    // printed.
    char szName[MEMGC_NAME_LEN];
    memcpy(szName, pEntry->szComponentName, sizeof(szName));
    szName[MEMGC_NAME_LEN - 1] = 0;
    Print("*** Memory overwrite detected: Cmp=<%s>, Size=%ld ***\n", szName,
          static_cast<long>(pEntry->ulSize));
    // A size below 8 makes CheckEntry answer ERR_PARAMETER; it is turned into an overwrite because
    // ERR_PARAMETER from this function means not found.
    r = ERR_MEMORYOVERWRITE;
  }
  if (pResult != nullptr) *pResult = r;
  return pEntry;
}

RTS_RESULT MemGCCheckBoundsAll(void) {
  RTS_RESULT r = ERR_OK;
  ISysSem* pSem = Lock();
  for (GARBAGE_COLLECTOR* p = s_pGarbage; p != nullptr; p = p->pNext.get())
    if (CheckEntry(p) != ERR_OK) r = ERR_MEMORYOVERWRITE;
  Unlock(pSem);
  return r;
}

GARBAGE_COLLECTOR* MemGCFindEntry(void* pMemory) {
  ISysSem* pSem = Lock();
  GARBAGE_COLLECTOR* pEntry = FindLocked(pMemory);
  Unlock(pSem);
  return pEntry;
}

RTS_RESULT MemGCGetHead(GARBAGE_COLLECTOR** ppHead) {
  if (ppHead == nullptr) return ERR_PARAMETER;
  *ppHead = s_pGarbage;
  return ERR_OK;
}

void* MemGCGetMemBlock(GARBAGE_COLLECTOR* pEntry) {
  if (pEntry == nullptr) return nullptr;
  return BlockOf(pEntry);
}

// Every block still in the list, oldest first.
static void GarbageReport(void) {
  for (GARBAGE_COLLECTOR* p = s_pGarbage; p != nullptr; p = p->pNext.get()) {
    // Prints the owner's size, while the overwrite message prints 8 more.
    Print("**** Garbage memory found: Cmp=<%s>, pMem=0x%lx, Size=%ld ***\n", p->szComponentName,
          static_cast<unsigned long>(reinterpret_cast<uintptr_t>(BlockOf(p))),
          static_cast<long>(p->ulSize) - 8);
  }
}

static void CreateLock(void) {
  if (s_hSem != nullptr) return;
  s_hSem = SysSemCreateObject(s_pfCMCreateInstance, nullptr);
}

static void DeleteLock(void) {
  ISysSem* pSem = s_hSem;
  if (pSem == nullptr) return;
  // Cleared before the delete, so a Lock call from here on finds null instead of a deleted object.
  s_hSem = nullptr;
  pSem->ISysSemDelete();
}

static RTS_RESULT HookFunction(RTS_UI32 ulHook, RTS_UINTPTR, RTS_UINTPTR) {
  switch (ulHook) {
    case CH_INIT2:
      CreateLock();
      break;
    case CH_EXIT2:
      DeleteLock();
      break;
    case CH_MEMORY_REPORT:
      GarbageReport();
      break;
    default:
      break;
  }
  return ERR_OK;
}

static RTS_RESULT ImportFunctions(void) {
  CMP_IMPORT(pISysOut, ISysOut, CLASSID_CSysOut, ITFID_ISysOut);
  return ERR_OK;
}

static void EntryInit(void) { s_hSem = nullptr; }

CMP_NO_EXPORTS
CMP_WRAPPER_CLASS(CCmpMemGC, ICmpMemGC, ITFID_ICmpMemGC, CMPMEMGC_API)
CMP_SINGLETON(CCmpMemGC, ICmpMemGC, CLASSID_CCmpMemGC)
CMP_VERSION(CMP_VERSION_CmpMemGC)
CMP_ENTRY_WITH(CmpMemGC, CMPID_CmpMemGC, CLASSID_CCmpMemGC, EntryInit)
