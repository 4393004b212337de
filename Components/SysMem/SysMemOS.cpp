// Operating-system part of the memory component: the C heap, the memory
// tracker when it is in use, and the one-byte read probe.
#include "SysMem.h"

#include <sys/uio.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <unordered_set>

#include "CmpMemGC.h"
#include "kernelHost.h"
#include "lowmem.h"

static PF_CREATEINSTANCE s_pfCMCreateInstance = nullptr;
static ICmpMemGC* s_pICmpMemGC = nullptr;  // the tracker, once taken into use

// Blocks allocated while no tracker was in use: they carry no record, and
// once a tracker is in use they are the only blocks it may not know that
// are still freed (as plain heap blocks). Any other address it does not
// know (freed twice, never allocated) is refused, not handed to the heap.
static std::mutex s_plainLock;
static std::unordered_set<void*>* s_pPlainBlocks = new std::unordered_set<void*>();

static void PlainAdd(void* p) {
  if (p == nullptr) return;
  std::lock_guard<std::mutex> g(s_plainLock);
  s_pPlainBlocks->insert(p);
}

// True when p was a plain block (it is forgotten now).
static bool PlainTake(void* p) {
  std::lock_guard<std::mutex> g(s_plainLock);
  return s_pPlainBlocks->erase(p) != 0;
}

RTS_RESULT SysMemOSInit(INIT_STRUCT* pInit) {
  if (pInit == nullptr) return ERR_PARAMETER;
  s_pfCMCreateInstance = pInit->pfCMCreateInstance;
  s_pICmpMemGC = nullptr;
  return ERR_OK;
}

// The tracker is taken into use at the first of these hooks at which it
// exists: at the start when it is linked in as a system component, at
// CH_INIT when the settings list it, or when it is initialised while the
// runtime runs. Blocks allocated before then carry no record; the tracker
// answers 2 for them and they are freed and resized as plain heap blocks
// (they are known as such, see s_pPlainBlocks).
static void ImportTracker(void) {
  CmpImportItf<ICmpMemGC>(s_pICmpMemGC, s_pfCMCreateInstance, CLASSID_CCmpMemGC, ITFID_ICmpMemGC);
}

static bool IsTrackerName(const char* pszName) {
  static const char szTracker[] = "CmpMemGC";
  if (pszName == nullptr) return false;
  for (size_t i = 0; i < sizeof(szTracker); i++) {
    char a = pszName[i], b = szTracker[i];
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a + 32);
    if (b >= 'A' && b <= 'Z') b = static_cast<char>(b + 32);
    if (a != b) return false;
    if (a == 0) return true;
  }
  return true;
}

RTS_RESULT SysMemOSHookFunction(RTS_UI32 ulHook, RTS_UINTPTR ulParam1, RTS_UINTPTR) {
  switch (ulHook) {
    case CH_INIT_SYSTEM:
    case CH_INIT:
      ImportTracker();
      break;
    case CH_COMPONENT_INITIALISED:
      if (IsTrackerName(reinterpret_cast<const char*>(ulParam1))) ImportTracker();
      break;
    default:
      break;
  }
  return ERR_OK;
}

// Zeroing fresh pages costs the host a page fault each, tens of µs apiece
// on a busy host, and the heap's task preempts only at a layer call: a
// large block is zeroed in steps with a preemption point between, so that
// a higher task readied meanwhile (the motion cycle) waits for one step,
// not for the whole block.
static constexpr size_t kZeroStep = 32 * 1024;

static void ZeroInSteps(void* p, size_t n) {
  char* pc = static_cast<char*>(p);
  while (n > kZeroStep) {
    memset(pc, 0, kZeroStep);
    pc += kZeroStep;
    n -= kZeroStep;
    host::preemptPoint();
  }
  memset(pc, 0, n);
}

void* SysMemOSAlloc(RTS_SIZE ulSize) {
  void* p = malloc(ulSize);
  if (p != nullptr) ZeroInSteps(p, ulSize);
  return p;
}

bool SysMemOutsideSizeFits(RTS_SIZE ulSize) {
  size_t free = lowmem::heapFree();
  return ulSize <= free && free - ulSize >= SYSMEM_OUTSIDE_RESERVE;
}

void* SysMemOSTryAlloc(RTS_SIZE ulSize) {
  void* p = lowmem::heapTryAllocate(ulSize, SYSMEM_OUTSIDE_RESERVE);
  if (p != nullptr) ZeroInSteps(p, ulSize);
  return p;
}

void* SysMemOSRealloc(void* pData, RTS_SIZE ulSize) {
  // Never ask for 0 bytes: realloc would free the block and answer null,
  // which the caller takes for a refusal that kept it.
  return realloc(pData, ulSize != 0 ? ulSize : 1);
}

void SysMemOSFree(void* pData) { free(pData); }

// A tracked allocation of ulSize owner's bytes, or null.
static void* TrackedAlloc(ICmpMemGC* pGC, const char* pszComponentName, RTS_SIZE ulSize,
                          void* (*pfAlloc)(RTS_SIZE)) {
  if (ulSize > SIZE_MAX - MEMGC_OVERHEAD) return nullptr;
  RTS_SIZE ulTotal = pGC->IMemGCGetSize(ulSize);
  void* pAlloc = pfAlloc(ulTotal);
  if (pAlloc == nullptr) return nullptr;
  return pGC->IMemGCAdd(pszComponentName, pAlloc, ulTotal);
}

static void* AllocData(const char* pszComponentName, RTS_SIZE ulSize, RTS_RESULT* pResult,
                       void* (*pfAlloc)(RTS_SIZE)) {
  if (ulSize == 0) return nullptr;
  ICmpMemGC* pGC = s_pICmpMemGC;
  void* p;
  if (pGC != nullptr) {
    p = TrackedAlloc(pGC, pszComponentName, ulSize, pfAlloc);
  } else {
    p = pfAlloc(ulSize);
    PlainAdd(p);
  }
  if (pResult != nullptr) *pResult = p != nullptr ? ERR_OK : ERR_NOMEMORY;
  return p;
}

void* SysMemAllocData(const char* pszComponentName, RTS_SIZE ulSize, RTS_RESULT* pResult) {
  return AllocData(pszComponentName, ulSize, pResult, SysMemOSAlloc);
}

void* SysMemTryAllocData(const char* pszComponentName, RTS_SIZE ulSize, RTS_RESULT* pResult) {
  return AllocData(pszComponentName, ulSize, pResult, SysMemOSTryAlloc);
}

void* SysMemAllocCode(const char* pszComponentName, RTS_SIZE ulSize, RTS_RESULT*) {
  return SysMemAllocData(pszComponentName, ulSize, nullptr);
}

void* SysMemReallocData(const char* pszComponentName, void* pData, RTS_SIZE ulSize,
                        RTS_RESULT* pResult) {
  if (pData == nullptr) return nullptr;
  ICmpMemGC* pGC = s_pICmpMemGC;
  GARBAGE_COLLECTOR* pEntry = pGC != nullptr ? pGC->IMemGCFindEntry(pData) : nullptr;
  if (pEntry == nullptr) {
    // Without the tracker, or a block allocated before it ran; with the
    // tracker in use, an address it does not know otherwise is refused.
    bool bPlain = PlainTake(pData);
    if (pGC != nullptr && !bPlain) {
      if (pResult != nullptr) *pResult = ERR_PARAMETER;
      return nullptr;
    }
    void* p = SysMemOSRealloc(pData, ulSize);
    PlainAdd(p != nullptr ? p : pData);
    if (pResult != nullptr) *pResult = p != nullptr ? ERR_OK : ERR_NOMEMORY;
    return p;
  }
  if (ulSize > SIZE_MAX - MEMGC_OVERHEAD) {
    if (pResult != nullptr) *pResult = ERR_NOMEMORY;
    return nullptr;
  }
  // Keep what is needed to record the block again if the heap refuses.
  char szOwner[MEMGC_NAME_LEN];
  memcpy(szOwner, pEntry->szComponentName, sizeof(szOwner));
  szOwner[MEMGC_NAME_LEN - 1] = 0;
  RTS_SIZE ulOldTotal = static_cast<RTS_SIZE>(pEntry->ulSize) + (MEMGC_OVERHEAD - 8);

  RTS_RESULT r = ERR_OK;
  void* pAlloc = pGC->IMemGCRemove(pszComponentName, pData, &r);
  if (r == ERR_PARAMETER) {
    // Freed by another task in between: nothing to resize.
    if (pResult != nullptr) *pResult = ERR_PARAMETER;
    return nullptr;
  }
  RTS_SIZE ulTotal = pGC->IMemGCGetSize(ulSize);
  void* pNew = SysMemOSRealloc(pAlloc, ulTotal);
  if (pNew == nullptr) {
    // The old block stays where it was and stays tracked.
    pGC->IMemGCAdd(szOwner, pAlloc, ulOldTotal);
    if (pResult != nullptr) *pResult = ERR_NOMEMORY;
    return nullptr;
  }
  void* p = pGC->IMemGCAdd(pszComponentName, pNew, ulTotal);
  if (pResult != nullptr) *pResult = ERR_OK;
  return p;
}

RTS_RESULT SysMemFreeData(const char* pszComponentName, void* pData) {
  if (pData == nullptr) return ERR_PARAMETER;
  ICmpMemGC* pGC = s_pICmpMemGC;
  if (pGC == nullptr) {
    PlainTake(pData);
    SysMemOSFree(pData);
    return ERR_OK;
  }
  RTS_RESULT r = ERR_OK;
  void* pAlloc = pGC->IMemGCRemove(pszComponentName, pData, &r);
  if (r == ERR_OK) {
    SysMemOSFree(pAlloc);
    return ERR_OK;
  }
  if (r == ERR_PARAMETER) {
    // Allocated before the tracker ran: a plain heap block. Anything else
    // the tracker does not know (a second free, a made-up address) is
    // refused and never reaches the heap.
    if (!PlainTake(pData)) return ERR_PARAMETER;
    SysMemOSFree(pData);
    return ERR_OK;
  }
  // Damaged guards: the tracker has reported it and forgotten the block;
  // the memory is kept, and a second free of it is refused.
  return r;
}

RTS_RESULT SysMemFreeCode(const char* pszComponentName, void* pCode) {
  if (pCode != nullptr) SysMemFreeData(pszComponentName, pCode);
  return ERR_OK;
}

void* SysMemAllocArea(const char*, RTS_UI16, RTS_SIZE, RTS_RESULT*) { return nullptr; }

// Code areas and their lengths in pages, for the free.
static std::mutex s_codeLock;
static std::map<void*, size_t>* s_pCodeAreas = new std::map<void*, size_t>();

void* SysMemAllocCodeArea(const char*, RTS_SIZE ulSize, RTS_RESULT* pResult) {
  const size_t kPage = 4096;
  size_t bytes = ulSize != 0 && ulSize <= SIZE_MAX - kPage ? (ulSize + kPage - 1) & ~(kPage - 1) : 0;
  // The size comes from a download: pages are taken from the heap's room
  // only while the heap keeps its reserve.
  if (!SysMemOutsideSizeFits(bytes)) bytes = 0;
  void* p = bytes != 0 ? lowmem::allocPages(bytes) : nullptr;
  if (p != nullptr && !lowmem::protectExec(p, bytes, true)) {
    lowmem::freePages(p, bytes);
    p = nullptr;
  }
  if (p != nullptr) {
    std::lock_guard<std::mutex> g(s_codeLock);
    (*s_pCodeAreas)[p] = bytes;
    host::iecCodeAreaRegister(p, bytes);
  }
  if (pResult != nullptr) *pResult = p != nullptr ? ERR_OK : ERR_NOMEMORY;
  return p;
}

// Unregistered before the pages go: a task still standing in them must
// not be taken for IEC code once they hold something else.
RTS_RESULT SysMemFreeCodeArea(const char*, void* pCode) {
  size_t bytes = 0;
  {
    std::lock_guard<std::mutex> g(s_codeLock);
    auto it = s_pCodeAreas->find(pCode);
    if (it == s_pCodeAreas->end()) return ERR_PARAMETER;
    bytes = it->second;
    s_pCodeAreas->erase(it);
    host::iecCodeAreaUnregister(pCode);
  }
  lowmem::protectExec(pCode, bytes, false);
  lowmem::freePages(pCode, bytes);
  return ERR_OK;
}

RTS_RESULT SysMemFreeArea(const char*, void*) { return ERR_FAILED; }

// Stands in for vxMemProbe (read, one byte): the kernel copies the byte
// for us and answers EFAULT instead of faulting, also on guard pages.
RTS_RESULT SysMemOSProbeRead(const void* p) {
  unsigned char by = 0;
  struct iovec local = {&by, 1};
  struct iovec remote = {const_cast<void*>(p), 1};
  ssize_t n = process_vm_readv(getpid(), &local, 1, &remote, 1, 0);
  return n == 1 ? ERR_OK : ERR_FAILED;
}

RTS_RESULT SysMemIsValidPointer(void* ptr, RTS_SIZE ulSize, int) {
  if (ptr == nullptr) return ERR_PARAMETER;
  if (SysMemOSProbeRead(ptr) != ERR_OK) return ERR_FAILED;
  if (ulSize > 1) {
    uintptr_t last = reinterpret_cast<uintptr_t>(ptr) + (ulSize - 1);
    if (last < reinterpret_cast<uintptr_t>(ptr)) return ERR_FAILED;  // wraps around
    if (SysMemOSProbeRead(reinterpret_cast<const void*>(last)) != ERR_OK) return ERR_FAILED;
  }
  return ERR_OK;
}
