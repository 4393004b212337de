// Operating-system part of the shared-memory component: descriptors in a
// block pool, memory from the memory component, names shared through the
// named-object table.
#include "SysShm.h"

#include <cstring>

#include "CmpLog.h"
#include "CmpMemPool.h"
#include "CmpSettings.h"
#include "SysMem.h"
#include "SysObjTab.h"

static PF_CREATEINSTANCE s_pfCMCreateInstance = nullptr;
#define SYSSHM_OS_IMPORTS(I) I(CmpLog) I(CmpMemPool) I(CmpSettings) I(SysMem)
CMP_IMPORT_POINTERS(SYSSHM_OS_IMPORTS)

// Five descriptors in static memory; more come one block at a time from
// the heap.
static RTS_UI8 s_StaticShmPool[188];
static RTS_HANDLE s_hShmPool = RTS_INVALID_HANDLE;

RTS_RESULT SysShmOSInit(INIT_STRUCT* pInit) {
  s_pfCMCreateInstance = pInit != nullptr ? pInit->pfCMCreateInstance : nullptr;
  CMP_IMPORT_RESET(SYSSHM_OS_IMPORTS);
  s_hShmPool = RTS_INVALID_HANDLE;
  return ERR_OK;
}

RTS_RESULT SysShmOSImport(void) {
  CMP_IMPORT_ALL(SYSSHM_OS_IMPORTS);
  return ERR_OK;
}

RTS_RESULT SysShmOSHookFunction(RTS_UI32 ulHook, RTS_UINTPTR, RTS_UINTPTR) {
  switch (ulHook) {
    case CH_INIT_SYSTEM:
      SysShmOSImport();
      if (pICmpMemPool != nullptr && s_hShmPool == RTS_INVALID_HANDLE)
        s_hShmPool = pICmpMemPool->IMemPoolCreateStatic(sizeof(SHM_DESC), sizeof(s_StaticShmPool),
                                                        s_StaticShmPool, nullptr);
      objTabInit();
      return ERR_OK;
    case CH_EXIT_SYSTEM:
      objTabExit();
      if (pICmpMemPool != nullptr && s_hShmPool != RTS_INVALID_HANDLE)
        pICmpMemPool->IMemPoolDelete(s_hShmPool, SYSSHM_MEM_NAME);
      s_hShmPool = RTS_INVALID_HANDLE;
      return ERR_OK;
    default:
      return ERR_OK;
  }
}

static RTS_HANDLE Fail(RTS_RESULT* pResult, RTS_RESULT r) {
  if (pResult != nullptr) *pResult = r;
  return RTS_INVALID_HANDLE;
}

static SHM_DESC* DescOf(RTS_BCB* pBcb) {
  return reinterpret_cast<SHM_DESC*>(reinterpret_cast<RTS_UI8*>(pBcb) + sizeof(RTS_BCB));
}

// The descriptor in use with that name and physical address, or null.
// The pool's lock is held by the caller.
static SHM_DESC* FindInUse(const char* pszName, RTS_UI32 ulPhysicalAddress) {
  RTS_PCB* pPcb = pICmpMemPool->IMemPoolGetPCB(s_hShmPool, nullptr);
  for (RTS_BCB* p = pPcb != nullptr ? pPcb->pUsed.get() : nullptr; p != nullptr; p = p->pNext.get()) {
    SHM_DESC* pDesc = DescOf(p);
    if (pDesc->ulPhysicalAddress == ulPhysicalAddress && pDesc->pszName.get() != nullptr &&
        strcmp(pDesc->pszName.get(), pszName) == 0)
      return pDesc;
  }
  return nullptr;
}

// A handle is honoured only while its descriptor is in use: a stale or
// made-up handle from IEC code must not lead the copies to any address.
static SHM_DESC* Valid(RTS_HANDLE hShm) {
  if (hShm == nullptr || hShm == RTS_INVALID_HANDLE || pICmpMemPool == nullptr ||
      s_hShmPool == RTS_INVALID_HANDLE)
    return nullptr;
  SHM_DESC* pFound = nullptr;
  pICmpMemPool->IMemPoolLock(s_hShmPool);
  RTS_PCB* pPcb = pICmpMemPool->IMemPoolGetPCB(s_hShmPool, nullptr);
  for (RTS_BCB* p = pPcb != nullptr ? pPcb->pUsed.get() : nullptr; p != nullptr; p = p->pNext.get()) {
    if (DescOf(p) == hShm) {
      pFound = DescOf(p);
      break;
    }
  }
  pICmpMemPool->IMemPoolUnlock(s_hShmPool);
  return pFound;
}

static char* NameCopy(const char* pszName) {
  size_t len = strlen(pszName);
  char* p = static_cast<char*>(pISysMem->ISysMemAllocData(SYSSHM_MEM_NAME, len + 1, nullptr));
  if (p != nullptr) memcpy(p, pszName, len + 1);
  return p;
}

// A descriptor from the pool, which grows by one block when empty.
static SHM_DESC* NewDesc(const char* pszName) {
  SHM_DESC* pDesc = static_cast<SHM_DESC*>(
      pICmpMemPool->IMemPoolGetBlock2(s_hShmPool, 0, SYSSHM_MEM_NAME, nullptr));
  if (pDesc == nullptr) return nullptr;
  *pDesc = SHM_DESC();
  char* pszCopy = NameCopy(pszName);
  if (pszCopy == nullptr || !pDesc->pszName.set(pszCopy)) {
    if (pszCopy != nullptr) pISysMem->ISysMemFreeData(SYSSHM_MEM_NAME, pszCopy);
    pICmpMemPool->IMemPoolPutBlock(pDesc);
    return nullptr;
  }
  return pDesc;
}

static void FreeDesc(SHM_DESC* pDesc) {
  if (pDesc->pszName.get() != nullptr) pISysMem->ISysMemFreeData(SYSSHM_MEM_NAME, pDesc->pszName.get());
  pICmpMemPool->IMemPoolPutBlock(pDesc);
}

static bool Ready(void) {
  return pICmpMemPool != nullptr && pISysMem != nullptr && s_hShmPool != RTS_INVALID_HANDLE;
}

RTS_HANDLE SysSharedMemoryOpen(const char* pszName, RTS_UINTPTR ulPhysicalAddress, RTS_UI32* pulSize,
                               RTS_RESULT* pResult) {
  if (pszName == nullptr || ulPhysicalAddress > 0xFFFFFFFFu) return Fail(pResult, ERR_PARAMETER);
  if (!Ready()) return Fail(pResult, ERR_NOTINITIALIZED);
  const RTS_UI32 ulPhys = static_cast<RTS_UI32>(ulPhysicalAddress);
  const RTS_UI32 ulWanted = pulSize != nullptr ? *pulSize : 0;
  pICmpMemPool->IMemPoolLock(s_hShmPool);
  SHM_DESC* pDesc = FindInUse(pszName, ulPhys);
  if (pDesc != nullptr) {
    if (pulSize != nullptr) *pulSize = pDesc->ulSize;
    if (ulWanted != 0 && ulWanted != pDesc->ulSize) {
      pICmpMemPool->IMemPoolUnlock(s_hShmPool);
      return Fail(pResult, ERR_BUFFERSIZE);
    }
    pDesc->iOpenCount++;
    pICmpMemPool->IMemPoolUnlock(s_hShmPool);
    if (pResult != nullptr) *pResult = ERR_OK;
    return pDesc;
  }
  // Created by another user of the named-object table: known here from now
  // on. The physical address asked for is not compared in this case.
  PLC_OBJ_TAB_ENTRY entry;
  if (objTabFind(pszName, OBJTAB_TYPE_SHM, &entry) != ERR_OK) {
    pICmpMemPool->IMemPoolUnlock(s_hShmPool);
    return Fail(pResult, ERR_NO_OBJECT);
  }
  pDesc = NewDesc(pszName);
  if (pDesc == nullptr) {
    pICmpMemPool->IMemPoolUnlock(s_hShmPool);
    return Fail(pResult, ERR_NOMEMORY);
  }
  pDesc->ulPhysicalAddress = 0;
  pDesc->pMemory.setRaw(entry.ulValue1);
  pDesc->ulSize = entry.ulValue2;
  pDesc->iOpenCount = 0;
  pDesc->pOwnBlock.setRaw(entry.ulValue1);
  pICmpMemPool->IMemPoolAddUsedBlock(pDesc);
  pICmpMemPool->IMemPoolUnlock(s_hShmPool);
  if (pulSize != nullptr) *pulSize = pDesc->ulSize;
  if (pResult != nullptr) *pResult = ERR_OK;
  return pDesc;
}

RTS_HANDLE SysSharedMemoryCreate(const char* pszName, RTS_UINTPTR ulPhysicalAddress, RTS_UI32* pulSize,
                                 RTS_RESULT* pResult) {
  if (pszName == nullptr || pulSize == nullptr || ulPhysicalAddress > 0xFFFFFFFFu)
    return Fail(pResult, ERR_PARAMETER);
  if (!Ready()) return Fail(pResult, ERR_NOTINITIALIZED);
  const RTS_UI32 ulPhys = static_cast<RTS_UI32>(ulPhysicalAddress);
  pICmpMemPool->IMemPoolLock(s_hShmPool);
  RTS_RESULT r = ERR_FAILED;
  RTS_HANDLE h = SysSharedMemoryOpen(pszName, ulPhysicalAddress, pulSize, &r);
  if (h != RTS_INVALID_HANDLE) {
    // A mapping is created again without complaint while only this one
    // user holds it open.
    SHM_DESC* pDesc = static_cast<SHM_DESC*>(h);
    RTS_RESULT rOut = (ulPhys != 0 && pDesc->iOpenCount <= 1) ? ERR_OK : ERR_DUPLICATE;
    pICmpMemPool->IMemPoolUnlock(s_hShmPool);
    if (pResult != nullptr) *pResult = rOut;
    return h;
  }
  if (r == ERR_BUFFERSIZE) {
    pICmpMemPool->IMemPoolUnlock(s_hShmPool);
    return Fail(pResult, ERR_BUFFERSIZE);
  }
  SHM_DESC* pDesc = NewDesc(pszName);
  if (pDesc == nullptr) {
    pICmpMemPool->IMemPoolUnlock(s_hShmPool);
    return Fail(pResult, ERR_NOMEMORY);
  }
  pDesc->ulPhysicalAddress = ulPhys;
  pDesc->ulSize = *pulSize;
  pDesc->iOpenCount = 0;
  if (ulPhys == 0) {
    RTS_UI8* pMem = static_cast<RTS_UI8*>(pISysMem->ISysMemAllocData(SYSSHM_MEM_NAME, *pulSize, nullptr));
    if (pMem == nullptr || !pDesc->pMemory.set(pMem)) {
      if (pMem != nullptr) pISysMem->ISysMemFreeData(SYSSHM_MEM_NAME, pMem);
      FreeDesc(pDesc);
      pICmpMemPool->IMemPoolUnlock(s_hShmPool);
      return Fail(pResult, ERR_NOMEMORY);
    }
    pDesc->pOwnBlock.set(pMem);
  } else {
    // On the board a physical address is its own host address.
    pDesc->pMemory.setRaw(ulPhys);
    pDesc->pOwnBlock.setRaw(0);
  }
  pICmpMemPool->IMemPoolAddUsedBlock(pDesc);
  pICmpMemPool->IMemPoolUnlock(s_hShmPool);
  if (ulPhys == 0) {
    // Without heap for the entry the memory stays known here only.
    PLC_OBJ_TAB_ENTRY entry = {OBJTAB_TYPE_SHM, 0, pDesc->pMemory.raw(), pDesc->ulSize};
    char* pszTabName = objTabNameCopy(pszName);
    if (pszTabName != nullptr && Addr32From(pszTabName, &entry.pszName)) objTabAdd(&entry);
  }
  if (pResult != nullptr) *pResult = ERR_OK;
  return pDesc;
}

// The open count can reach 0 again, so a shared memory opened and closed
// by everyone can be deleted.
RTS_RESULT SysSharedMemoryClose(RTS_HANDLE hShm) {
  SHM_DESC* pDesc = Valid(hShm);
  if (pDesc == nullptr) return ERR_PARAMETER;
  pICmpMemPool->IMemPoolLock(s_hShmPool);
  if (pDesc->iOpenCount >= 1) pDesc->iOpenCount--;
  pICmpMemPool->IMemPoolUnlock(s_hShmPool);
  return ERR_OK;
}

RTS_RESULT SysSharedMemoryDelete(RTS_HANDLE hShm) {
  SHM_DESC* pDesc = Valid(hShm);
  if (pDesc == nullptr) return ERR_PARAMETER;
  pICmpMemPool->IMemPoolLock(s_hShmPool);
  if (pDesc->iOpenCount != 0) {
    pICmpMemPool->IMemPoolUnlock(s_hShmPool);
    return ERR_FAILED;
  }
  // Memory in the named-object table stays for every user of the table.
  PLC_OBJ_TAB_ENTRY entry = {OBJTAB_TYPE_SHM, 0, pDesc->pMemory.raw(), pDesc->ulSize};
  if (objTabEntryExists(&entry)) {
    pICmpMemPool->IMemPoolUnlock(s_hShmPool);
    return ERR_OK;
  }
  if (pDesc->pMemory.get() != nullptr) {
    if (pDesc->pOwnBlock.get() != nullptr) pISysMem->ISysMemFreeData(SYSSHM_MEM_NAME, pDesc->pOwnBlock.get());
    pDesc->pMemory.setRaw(0);
  }
  pICmpMemPool->IMemPoolRemoveUsedBlock(pDesc);
  FreeDesc(pDesc);
  pICmpMemPool->IMemPoolUnlock(s_hShmPool);
  return ERR_OK;
}

void* SysSharedMemoryGetPointer(RTS_HANDLE hShm, RTS_RESULT* pResult) {
  SHM_DESC* pDesc = Valid(hShm);
  if (pDesc == nullptr) {
    if (pResult != nullptr) *pResult = ERR_PARAMETER;
    return nullptr;
  }
  if (pResult != nullptr) *pResult = ERR_OK;
  return pDesc->pMemory.get();
}

// The area the copy touches: it must lie inside the shared memory.
static RTS_UI8* Area(RTS_HANDLE hShm, RTS_UI32 ulOffset, const RTS_UI8* pbyData, RTS_UI32 ulSize,
                     RTS_RESULT* pResult) {
  SHM_DESC* pDesc = Valid(hShm);
  RTS_UI8* pBase = pDesc != nullptr ? pDesc->pMemory.get() : nullptr;
  if (pbyData == nullptr || pBase == nullptr ||
      static_cast<RTS_UI64>(ulOffset) + ulSize > pDesc->ulSize) {
    if (pResult != nullptr) *pResult = ERR_PARAMETER;
    return nullptr;
  }
  if (pResult != nullptr) *pResult = ERR_OK;
  return pBase + ulOffset;
}

RTS_UI32 SysSharedMemoryRead(RTS_HANDLE hShm, RTS_UI32 ulOffset, RTS_UI8* pbyData, RTS_UI32 ulSize,
                             RTS_RESULT* pResult) {
  RTS_UI8* p = Area(hShm, ulOffset, pbyData, ulSize, pResult);
  if (p == nullptr) return 0;
  memcpy(pbyData, p, ulSize);
  return ulSize;
}

RTS_UI32 SysSharedMemoryWrite(RTS_HANDLE hShm, RTS_UI32 ulOffset, RTS_UI8* pbyData, RTS_UI32 ulSize,
                              RTS_RESULT* pResult) {
  RTS_UI8* p = Area(hShm, ulOffset, pbyData, ulSize, pResult);
  if (p == nullptr) return 0;
  memcpy(p, pbyData, ulSize);
  return ulSize;
}

// One single-byte access per byte, in ascending order, for memory where
// the access width matters.
RTS_UI32 SysSharedMemoryReadByte(RTS_HANDLE hShm, RTS_UI32 ulOffset, RTS_UI8* pbyData, RTS_UI32 ulSize,
                                 RTS_RESULT* pResult) {
  RTS_UI8* p = Area(hShm, ulOffset, pbyData, ulSize, pResult);
  if (p == nullptr) return 0;
  const volatile RTS_UI8* pSrc = p;
  for (RTS_UI32 i = 0; i < ulSize; i++) pbyData[i] = pSrc[i];
  return ulSize;
}

RTS_UI32 SysSharedMemoryWriteByte(RTS_HANDLE hShm, RTS_UI32 ulOffset, RTS_UI8* pbyData, RTS_UI32 ulSize,
                                  RTS_RESULT* pResult) {
  RTS_UI8* p = Area(hShm, ulOffset, pbyData, ulSize, pResult);
  if (p == nullptr) return 0;
  volatile RTS_UI8* pDest = p;
  for (RTS_UI32 i = 0; i < ulSize; i++) pDest[i] = pbyData[i];
  return ulSize;
}
