/*
 * Hands out blocks of one fixed size from memory given by the caller or taken from the heap. A
 * pool starts with its control block, followed by strides of an 8-byte header and the data; the
 * header names the home pool and holds one link. That link puts the block into the home pool's
 * free list or into a used list, which may belong to another pool. MemPoolGetBlock pops the free
 * list, MemPoolPutBlock finds the pool through the header and pushes the block back, and
 * extensions add further strides. The pool's semaphore guards its lists.
 */
#include "CmpMemPool.h"

#include <cstring>

#include "SysMem.h"
#include "SysSem.h"

CMP_CM_STATICS

static ISysMem* pISysMem = nullptr;

// The data of a free block tells its past: 0xAA after a return, 0xEE in an extension until first
// taken. MemPoolGetBlock sets it to zero either way.
#define MEMPOOL_FILL_TAKEN 0x00
#define MEMPOOL_FILL_RETURNED 0xAA
#define MEMPOOL_FILL_EXTENSION 0xEE
#define MEMPOOL_ORIGIN_CALLER 0
#define MEMPOOL_ORIGIN_HEAP 1

// The largest block size whose blocks can be counted in 32-bit fields.
#define MEMPOOL_MAX_BLOCKSIZE 0x7FFFFFF0u

// The create functions return RTS_INVALID_HANDLE on failure, so a failed result that is passed on
// is refused here like null.
static RTS_PCB* PoolOf(RTS_HANDLE hMemPool) {
  if (hMemPool == nullptr || hMemPool == RTS_INVALID_HANDLE) return nullptr;
  return static_cast<RTS_PCB*>(hMemPool);
}

// Plain arithmetic, the inverse of DataOf: pBlock must be an address a pool handed out, as the
// eight bytes below it are taken for a header.
static RTS_BCB* HeaderOf(void* pBlock) {
  return reinterpret_cast<RTS_BCB*>(static_cast<RTS_UI8*>(pBlock) - sizeof(RTS_BCB));
}

static RTS_UI8* DataOf(RTS_BCB* pBcb) { return reinterpret_cast<RTS_UI8*>(pBcb) + sizeof(RTS_BCB); }

// ulBlockSize also carries the MEMPOOL_DYNAMIC flag, so byte counts have to come from here and not
// straight from the field.
static RTS_UI32 BlockSizeOf(const RTS_PCB* pPool) { return MEMPOOL_BLOCKSIZE(pPool->ulBlockSize); }

// The whole range [p, p + size) must be nameable in 32-bit fields.
static bool FitsLow(const void* p, RTS_SIZE size) {
  uintptr_t a = reinterpret_cast<uintptr_t>(p);
  // The first test keeps the subtraction from wrapping. At address 0xFFFFFFF0 a size of 16 still
  // fits, 17 does not.
  return a <= 0xFFFFFFFFu && size <= 0x100000000ull - a;
}

static ISysSem* LockPool(RTS_PCB* pPool) {
  ISysSem* pSem = pPool->pLock.get();
  if (pSem != nullptr) pSem->ISysSemEnter();
  return pSem;
}

static void UnlockPool(ISysSem* pSem) {
  if (pSem != nullptr) pSem->ISysSemLeave();
}

// Links n blocks of b data bytes from pFirst on to each other and to
// their pool; returns the last header.
static RTS_BCB* Format(RTS_PCB* pPool, RTS_UI8* pFirst, RTS_UI32 n, RTS_UI32 b) {
  // With n = 0 the loop is skipped and null is returned, so callers that use the last header must
  // ask for at least one block.
  RTS_BCB* pLast = nullptr;
  for (RTS_UI32 i = 0; i < n; i++) {
    RTS_BCB* pBcb = reinterpret_cast<RTS_BCB*>(pFirst + static_cast<RTS_SIZE>(i) * (b + 8));
    pBcb->pPool.set(pPool);
    if (i + 1 < n)
      pBcb->pNext.set(reinterpret_cast<RTS_BCB*>(DataOf(pBcb) + b));
    else
      pBcb->pNext.setRaw(0);
    pLast = pBcb;
  }
  return pLast;
}

static RTS_HANDLE Refuse(RTS_RESULT* pResult, RTS_RESULT r) {
  if (pResult != nullptr) *pResult = r;
  return RTS_INVALID_HANDLE;
}

// A pool whose lock cannot be made is refused: unlocked lists would be
// corrupted by the first two tasks that meet in them.
RTS_HANDLE MemPoolCreateStatic(RTS_SIZE ulBlockSize, RTS_SIZE ulMemSize, void* pMemory,
                               RTS_RESULT* pResult) {
  if (pMemory == nullptr) return Refuse(pResult, ERR_PARAMETER);
  if (ulBlockSize > MEMPOOL_MAX_BLOCKSIZE) return Refuse(pResult, ERR_NOMEMORY);
  // The limit is checked before the cast, which would cut a larger size to its low 32 bits; it
  // also leaves room for b + 8 in later sums.
  RTS_UI32 b = static_cast<RTS_UI32>(MEMPOOL_ALIGN4(ulBlockSize));
  uintptr_t addr = reinterpret_cast<uintptr_t>(pMemory);
  // Bytes skipped to reach a 4-byte boundary: an address ending in hex 1 loses 3, an aligned one
  // none.
  RTS_SIZE lost = ((addr + 3) & ~static_cast<uintptr_t>(3)) - addr;
  if (ulMemSize < lost) return Refuse(pResult, ERR_NOMEMORY);
  RTS_SIZE size = ulMemSize - lost;
  RTS_UI8* pStart = static_cast<RTS_UI8*>(pMemory) + lost;
  // A block size of 0 needs the control block alone: such a pool has no blocks of its own but can
  // hold a used list for blocks of other pools.
  RTS_SIZE need = b > 0 ? static_cast<RTS_SIZE>(b) + 28 : sizeof(RTS_PCB);
  if (size < need) return Refuse(pResult, ERR_NOMEMORY);
  if (!FitsLow(pStart, size)) return Refuse(pResult, ERR_PARAMETER);

  // Rounded down, the rest stays unused. With b = 16 the stride is 24, so 80 bytes behind the
  // control block hold 3 blocks.
  RTS_SIZE n = (size - sizeof(RTS_PCB)) / (static_cast<RTS_SIZE>(b) + 8);
  // Also sets the lock and the three lists to null, which a pool without blocks relies on.
  memset(pStart, 0, size);
  RTS_PCB* pPool = reinterpret_cast<RTS_PCB*>(pStart);
  pPool->ulBlockSize = b;
  if (b > 0) {
    RTS_UI8* pFirst = pStart + sizeof(RTS_PCB);
    Format(pPool, pFirst, static_cast<RTS_UI32>(n), b);
    pPool->pFree.set(reinterpret_cast<RTS_BCB*>(pFirst));
  }
  RTS_RESULT r = ERR_OK;
  ISysSem* pSem = SysSemCreateObject(s_pfCMCreateInstance, &r);
  if (pSem == nullptr || !pPool->pLock.set(pSem)) {
    if (pSem != nullptr) pSem->ISysSemDelete();
    return Refuse(pResult, ERR_NOMEMORY);
  }
  if (pResult != nullptr) *pResult = ERR_OK;
  return pPool;
}

RTS_HANDLE MemPoolCreateDynamic(const char* pszComponentName, RTS_UI32 ulNumBlocks,
                                RTS_SIZE ulBlockSize, RTS_RESULT* pResult) {
  if (ulBlockSize > MEMPOOL_MAX_BLOCKSIZE) return Refuse(pResult, ERR_NOMEMORY);
  RTS_UI32 b = static_cast<RTS_UI32>(MEMPOOL_ALIGN4(ulBlockSize));
  // Summed in 64 bits, so the next test sees a total beyond 32 bits instead of a wrapped one. Zero
  // blocks are accepted: the pool starts empty and can grow by extension.
  RTS_UI64 size = sizeof(RTS_PCB) + static_cast<RTS_UI64>(ulNumBlocks) * (b + 8);
  if (size > 0xFFFFFFFFu || pISysMem == nullptr) return Refuse(pResult, ERR_NOMEMORY);
  RTS_UI8* pStart = static_cast<RTS_UI8*>(
      pISysMem->ISysMemAllocData(pszComponentName, static_cast<RTS_SIZE>(size), nullptr));
  if (pStart == nullptr) return Refuse(pResult, ERR_NOMEMORY);
  if (!FitsLow(pStart, size)) {
    pISysMem->ISysMemFreeData(pszComponentName, pStart);
    return Refuse(pResult, ERR_NOMEMORY);
  }
  RTS_PCB* pPool = reinterpret_cast<RTS_PCB*>(pStart);
  // The area is not cleared as in MemPoolCreateStatic, so each field is given its value; pLock
  // follows further down.
  pPool->ulBlockSize = b;
  pPool->pExtensions.setRaw(0);
  pPool->pUsed.setRaw(0);
  pPool->pFree.setRaw(0);
  if (ulNumBlocks > 0) {
    RTS_UI8* pFirst = pStart + sizeof(RTS_PCB);
    Format(pPool, pFirst, ulNumBlocks, b);
    pPool->pFree.set(reinterpret_cast<RTS_BCB*>(pFirst));
  }
  RTS_RESULT r = ERR_OK;
  ISysSem* pSem = SysSemCreateObject(s_pfCMCreateInstance, &r);
  if (pSem == nullptr || !pPool->pLock.set(pSem)) {
    if (pSem != nullptr) pSem->ISysSemDelete();
    pISysMem->ISysMemFreeData(pszComponentName, pStart);
    return Refuse(pResult, ERR_NOMEMORY);
  }
  // Set once nothing can fail any more. From here MemPoolDelete frees the control block and
  // MemPoolExtendStatic refuses the pool.
  pPool->ulBlockSize |= MEMPOOL_DYNAMIC;
  if (pResult != nullptr) *pResult = ERR_OK;
  return pPool;
}

// Blocks in heap memory become invalid, also those still taken, so no task may be using the pool.
// Memory supplied by the caller stays with the caller.
RTS_RESULT MemPoolDelete(RTS_HANDLE hMemPool, const char* pszComponentName) {
  RTS_PCB* pPool = PoolOf(hMemPool);
  if (pPool == nullptr) return ERR_INVALID_HANDLE;
  // Read first, because a dynamic pool's control block is freed before the semaphore is deleted.
  ISysSem* pSem = pPool->pLock.get();
  bool bDynamic = (pPool->ulBlockSize & MEMPOOL_DYNAMIC) != 0;
  MEMPOOL_EXTENSION* pExt = pPool->pExtensions.get();
  // A static pool's control block outlives the call; with these fields null, a second delete finds
  // no lock and no extension to release.
  pPool->pLock.setRaw(0);
  pPool->pExtensions.setRaw(0);
  while (pExt != nullptr) {
    MEMPOOL_EXTENSION* pOlder = pExt->pNext.get();
    if (pExt->ulOrigin == MEMPOOL_ORIGIN_HEAP && pISysMem != nullptr)
      pISysMem->ISysMemFreeData(pszComponentName, pExt);
    pExt = pOlder;
  }
  if (bDynamic && pISysMem != nullptr) pISysMem->ISysMemFreeData(pszComponentName, pPool);
  if (pSem != nullptr) pSem->ISysSemDelete();
  return ERR_OK;
}

// Links a formatted area of blocks in front of the free list: new blocks
// are handed out first.
static void LinkExtension(RTS_PCB* pPool, MEMPOOL_EXTENSION* pExt, RTS_BCB* pFirst,
                          RTS_BCB* pLast) {
  ISysSem* pSem = LockPool(pPool);
  pExt->pNext = pPool->pExtensions;
  pPool->pExtensions.set(pExt);
  // The old free list is hung behind the last new block before the head moves: A, B free and X, Y
  // new gives X, Y, A, B.
  pLast->pNext = pPool->pFree;
  pPool->pFree.set(pFirst);
  UnlockPool(pSem);
}

RTS_RESULT MemPoolExtendDynamic(RTS_HANDLE hMemPool, const char* pszComponentName,
                                RTS_UI32 ulNumBlocks) {
  RTS_PCB* pPool = PoolOf(hMemPool);
  if (pPool == nullptr) return ERR_INVALID_HANDLE;
  MEMPOOL_EXTENSION* pNewest = pPool->pExtensions.get();
  // The newest extension speaks for all, as both extend functions refuse to mix origins. A static
  // pool without extensions may grow from the heap, but then takes no more memory from the caller.
  if (pNewest != nullptr && pNewest->ulOrigin == MEMPOOL_ORIGIN_CALLER) return ERR_INVALID_HANDLE;
  if (ulNumBlocks == 0) return ERR_PARAMETER;
  RTS_UI32 b = BlockSizeOf(pPool);
  RTS_UI64 size = sizeof(MEMPOOL_EXTENSION) + static_cast<RTS_UI64>(ulNumBlocks) * (b + 8);
  if (size > 0xFFFFFFFFu || pISysMem == nullptr) return ERR_NOMEMORY;
  RTS_UI8* pArea = static_cast<RTS_UI8*>(
      pISysMem->ISysMemAllocData(pszComponentName, static_cast<RTS_SIZE>(size), nullptr));
  if (pArea == nullptr) return ERR_NOMEMORY;
  if (!FitsLow(pArea, size)) {
    pISysMem->ISysMemFreeData(pszComponentName, pArea);
    return ERR_NOMEMORY;
  }
  memset(pArea, MEMPOOL_FILL_EXTENSION, static_cast<RTS_SIZE>(size));
  MEMPOOL_EXTENSION* pExt = reinterpret_cast<MEMPOOL_EXTENSION*>(pArea);
  pExt->ulOrigin = MEMPOOL_ORIGIN_HEAP;
  pExt->pNext.setRaw(0);
  RTS_UI8* pFirst = pArea + sizeof(MEMPOOL_EXTENSION);
  RTS_BCB* pLast = Format(pPool, pFirst, ulNumBlocks, b);
  LinkExtension(pPool, pExt, reinterpret_cast<RTS_BCB*>(pFirst), pLast);
  return ERR_OK;
}

RTS_RESULT MemPoolExtendStatic(RTS_HANDLE hMemPool, RTS_SIZE ulMemSize, void* pMemory) {
  RTS_PCB* pPool = PoolOf(hMemPool);
  if (pPool == nullptr || (pPool->ulBlockSize & MEMPOOL_DYNAMIC) != 0) return ERR_INVALID_HANDLE;
  MEMPOOL_EXTENSION* pNewest = pPool->pExtensions.get();
  if (pNewest != nullptr && pNewest->ulOrigin == MEMPOOL_ORIGIN_HEAP) return ERR_INVALID_HANDLE;
  if (pMemory == nullptr) return ERR_PARAMETER;
  RTS_UI32 b = BlockSizeOf(pPool);
  uintptr_t addr = reinterpret_cast<uintptr_t>(pMemory);
  RTS_SIZE lost = ((addr + 3) & ~static_cast<uintptr_t>(3)) - addr;
  if (ulMemSize < lost) return ERR_NOMEMORY;
  RTS_SIZE size = ulMemSize - lost;
  // Room for the extension header, one block header and its data; below that n would be 0 and
  // Format would return no last block to link.
  if (static_cast<RTS_SIZE>(b) + 16 > size) return ERR_NOMEMORY;
  RTS_UI8* pArea = static_cast<RTS_UI8*>(pMemory) + lost;
  RTS_SIZE n = (size - sizeof(MEMPOOL_EXTENSION)) / (static_cast<RTS_SIZE>(b) + 8);
  if (n > 0xFFFFFFFFu) n = 0xFFFFFFFFu;
  // Only whole strides count, and the caller's bytes behind them stay untouched. With b = 16 and
  // 92 bytes behind the extension header, 3 strides take 72 and 20 remain.
  RTS_SIZE used = sizeof(MEMPOOL_EXTENSION) + n * (static_cast<RTS_SIZE>(b) + 8);
  if (!FitsLow(pArea, used)) return ERR_PARAMETER;
  memset(pArea, MEMPOOL_FILL_EXTENSION, used);
  MEMPOOL_EXTENSION* pExt = reinterpret_cast<MEMPOOL_EXTENSION*>(pArea);
  pExt->ulOrigin = MEMPOOL_ORIGIN_CALLER;
  pExt->pNext.setRaw(0);
  RTS_UI8* pFirst = pArea + sizeof(MEMPOOL_EXTENSION);
  RTS_BCB* pLast = Format(pPool, pFirst, static_cast<RTS_UI32>(n), b);
  LinkExtension(pPool, pExt, reinterpret_cast<RTS_BCB*>(pFirst), pLast);
  return ERR_OK;
}

void* MemPoolGetBlock(RTS_HANDLE hMemPool, RTS_RESULT* pResult) {
  RTS_PCB* pPool = PoolOf(hMemPool);
  if (pPool == nullptr) {
    if (pResult != nullptr) *pResult = ERR_INVALID_HANDLE;
    return nullptr;
  }
  ISysSem* pSem = LockPool(pPool);
  RTS_BCB* pBcb = pPool->pFree.get();
  // An empty pool gives the same ERR_INVALID_HANDLE as a bad handle; MemPoolGetBlock2 tells the
  // two apart.
  if (pBcb == nullptr) {
    UnlockPool(pSem);
    if (pResult != nullptr) *pResult = ERR_INVALID_HANDLE;
    return nullptr;
  }
  // The block returned last is handed out first. Its own pNext keeps its old value until a list
  // function writes it.
  pPool->pFree = pBcb->pNext;
  pBcb->pPool.set(pPool);
  memset(DataOf(pBcb), MEMPOOL_FILL_TAKEN, BlockSizeOf(pPool));
  UnlockPool(pSem);
  if (pResult != nullptr) *pResult = ERR_OK;
  return DataOf(pBcb);
}

void* MemPoolGetBlock2(RTS_HANDLE hMemPool, int, const char* pszComponentName,
                       RTS_RESULT* pResult) {
  if (PoolOf(hMemPool) == nullptr) {
    if (pResult != nullptr) *pResult = ERR_INVALID_HANDLE;
    return nullptr;
  }
  void* pBlock = MemPoolGetBlock(hMemPool, pResult);
  if (pBlock != nullptr) return pBlock;
  // Grows by a single block, for static pools too unless the caller has extended them; in that
  // case the answer is ERR_NOMEMORY.
  if (MemPoolExtendDynamic(hMemPool, pszComponentName, 1) == ERR_OK)
    pBlock = MemPoolGetBlock(hMemPool, nullptr);
  if (pResult != nullptr) *pResult = pBlock != nullptr ? ERR_OK : ERR_NOMEMORY;
  return pBlock;
}

RTS_PCB* MemPoolGetPCB(RTS_HANDLE hMemPool, RTS_RESULT* pResult) {
  RTS_PCB* pPool = PoolOf(hMemPool);
  if (pResult != nullptr) *pResult = pPool != nullptr ? ERR_OK : ERR_INVALID_HANDLE;
  return pPool;
}

// The block has to be out of every used list first and is returned once per take: pNext serves
// both kinds of list, so a block still linked would lead its used list into the free list.
RTS_RESULT MemPoolPutBlock(void* pBlock) {
  if (pBlock == nullptr) return ERR_INVALID_HANDLE;
  RTS_BCB* pBcb = HeaderOf(pBlock);
  RTS_PCB* pPool = pBcb->pPool.get();
  if (pPool == nullptr) return ERR_INVALID_HANDLE;
  ISysSem* pSem = LockPool(pPool);
  memset(pBlock, MEMPOOL_FILL_RETURNED, BlockSizeOf(pPool));
  pBcb->pNext = pPool->pFree;
  pPool->pFree.set(pBcb);
  UnlockPool(pSem);
  return ERR_OK;
}

// Used lists. A block already at the head, or already anywhere in the
// list for an append, is refused: linking it again would close a loop.
static RTS_RESULT AddToList(RTS_PCB* pPool, RTS_BCB* pBcb) {
  ISysSem* pSem = LockPool(pPool);
  // Only the head is compared; a block further down has to be removed before it is added again.
  if (pPool->pUsed.get() == pBcb) {
    UnlockPool(pSem);
    return ERR_PARAMETER;
  }
  pBcb->pNext = pPool->pUsed;
  pPool->pUsed.set(pBcb);
  UnlockPool(pSem);
  return ERR_OK;
}

static RTS_RESULT AppendToList(RTS_PCB* pPool, RTS_BCB* pBcb) {
  ISysSem* pSem = LockPool(pPool);
  RTS_BCB* pTail = nullptr;
  for (RTS_BCB* p = pPool->pUsed.get(); p != nullptr; p = p->pNext.get()) {
    if (p == pBcb) {
      UnlockPool(pSem);
      return ERR_PARAMETER;
    }
    pTail = p;
  }
  // The link may still hold a value from the free list or from a former used list.
  pBcb->pNext.setRaw(0);
  if (pTail == nullptr)
    pPool->pUsed.set(pBcb);
  else
    pTail->pNext.set(pBcb);
  UnlockPool(pSem);
  return ERR_OK;
}

static RTS_RESULT RemoveFromList(RTS_PCB* pPool, RTS_BCB* pBcb) {
  ISysSem* pSem = LockPool(pPool);
  RTS_BCB* pPrev = nullptr;
  RTS_BCB* p = pPool->pUsed.get();
  while (p != nullptr && p != pBcb) {
    pPrev = p;
    p = p->pNext.get();
  }
  if (p == nullptr) {
    UnlockPool(pSem);
    return ERR_PARAMETER;
  }
  if (pPrev == nullptr)
    pPool->pUsed = pBcb->pNext;
  else
    pPrev->pNext = pBcb->pNext;
  UnlockPool(pSem);
  return ERR_OK;
}

// The header of a block that names its pool, or null.
static RTS_BCB* PooledHeader(void* pBlock) {
  if (pBlock == nullptr) return nullptr;
  RTS_BCB* pBcb = HeaderOf(pBlock);
  return pBcb->pPool.get() != nullptr ? pBcb : nullptr;
}

RTS_RESULT MemPoolAddUsedBlock(void* pBlock) {
  RTS_BCB* pBcb = PooledHeader(pBlock);
  if (pBcb == nullptr) return ERR_PARAMETER;
  return AddToList(pBcb->pPool.get(), pBcb);
}

RTS_RESULT MemPoolAppendUsedBlock(void* pBlock) {
  RTS_BCB* pBcb = PooledHeader(pBlock);
  if (pBcb == nullptr) return ERR_PARAMETER;
  return AppendToList(pBcb->pPool.get(), pBcb);
}

RTS_RESULT MemPoolInsertUsedBlock(void* pPrevBlock, void* pBlock) {
  RTS_BCB* pPos = PooledHeader(pPrevBlock);
  RTS_BCB* pBcb = PooledHeader(pBlock);
  if (pPos == nullptr || pBcb == nullptr || pPos == pBcb) return ERR_PARAMETER;
  RTS_PCB* pPool = pPos->pPool.get();
  // Both blocks must share a home pool, whose lock is taken. pPrevBlock must already be in a used
  // list, since the new block is reached only through it.
  if (pBcb->pPool.get() != pPool) return ERR_PARAMETER;
  ISysSem* pSem = LockPool(pPool);
  pBcb->pNext = pPos->pNext;
  pPos->pNext.set(pBcb);
  UnlockPool(pSem);
  return ERR_OK;
}

RTS_RESULT MemPoolRemoveUsedBlock(void* pBlock) {
  RTS_BCB* pBcb = PooledHeader(pBlock);
  if (pBcb == nullptr) return ERR_PARAMETER;
  return RemoveFromList(pBcb->pPool.get(), pBcb);
}

// Uses the list and lock of hMemPool while the header keeps naming the home pool, so
// MemPoolPutBlock still returns the block there.
RTS_RESULT MemPoolAddUsedBlockToPool(void* pBlock, RTS_HANDLE hMemPool) {
  RTS_PCB* pPool = PoolOf(hMemPool);
  if (pBlock == nullptr || pPool == nullptr) return ERR_PARAMETER;
  return AddToList(pPool, HeaderOf(pBlock));
}

RTS_RESULT MemPoolAppendUsedBlockToPool(void* pBlock, RTS_HANDLE hMemPool) {
  RTS_PCB* pPool = PoolOf(hMemPool);
  if (pBlock == nullptr || pPool == nullptr) return ERR_PARAMETER;
  return AppendToList(pPool, HeaderOf(pBlock));
}

RTS_RESULT MemPoolRemoveUsedBlockFromPool(void* pBlock, RTS_HANDLE hMemPool) {
  RTS_PCB* pPool = PoolOf(hMemPool);
  if (pBlock == nullptr || pPool == nullptr) return ERR_PARAMETER;
  // A block that is not in the list still gives ERR_OK, unlike in MemPoolRemoveUsedBlock.
  RemoveFromList(pPool, HeaderOf(pBlock));
  return ERR_OK;
}

// Unlike in LockPool, a missing lock is an error here, so a caller can tell that it does not hold
// the pool.
static RTS_RESULT EnterLock(RTS_PCB* pPool) {
  ISysSem* pSem = pPool != nullptr ? pPool->pLock.get() : nullptr;
  return pSem != nullptr ? pSem->ISysSemEnter() : ERR_PARAMETER;
}

static RTS_RESULT LeaveLock(RTS_PCB* pPool) {
  ISysSem* pSem = pPool != nullptr ? pPool->pLock.get() : nullptr;
  return pSem != nullptr ? pSem->ISysSemLeave() : ERR_PARAMETER;
}

// Enters the lock of the block's home pool, even when the block sits in another pool's used list.
RTS_RESULT MemPoolLockBlock(void* pBlock) {
  RTS_BCB* pBcb = PooledHeader(pBlock);
  return pBcb != nullptr ? EnterLock(pBcb->pPool.get()) : ERR_PARAMETER;
}

RTS_RESULT MemPoolUnlockBlock(void* pBlock) {
  RTS_BCB* pBcb = PooledHeader(pBlock);
  return pBcb != nullptr ? LeaveLock(pBcb->pPool.get()) : ERR_PARAMETER;
}

RTS_RESULT MemPoolLock(RTS_HANDLE hMemPool) { return EnterLock(PoolOf(hMemPool)); }

RTS_RESULT MemPoolUnlock(RTS_HANDLE hMemPool) { return LeaveLock(PoolOf(hMemPool)); }

// Compares within each block's own data only: a block of a smaller pool
// in a list pool never matches past its end.
void* MemPoolFindBlock(RTS_HANDLE hMemPool, RTS_SIZE ulOffset, RTS_SIZE ulSize,
                       const void* pToCompare, RTS_RESULT* pResult) {
  RTS_PCB* pPool = PoolOf(hMemPool);
  // The lock comes last in the condition, so a refused argument does not leave it entered.
  if (pPool == nullptr || (ulSize > 0 && pToCompare == nullptr) || MemPoolLock(hMemPool) != ERR_OK) {
    if (pResult != nullptr) *pResult = ERR_PARAMETER;
    return nullptr;
  }
  void* pFound = nullptr;
  for (RTS_BCB* p = pPool->pUsed.get(); p != nullptr && pFound == nullptr; p = p->pNext.get()) {
    RTS_PCB* pHome = p->pPool.get();
    // The size comes from each block's home pool, since one list can mix blocks of several pools.
    RTS_SIZE b = pHome != nullptr ? BlockSizeOf(pHome) : 0;
    // Testing the offset first keeps b - ulOffset from wrapping. With b = 16 and offset 12, 4
    // bytes are compared and 5 skip the block. A size of 0 matches the first block in the list.
    if (ulSize > 0 && (ulOffset > b || ulSize > b - ulOffset)) continue;
    if (ulSize == 0 || memcmp(DataOf(p) + ulOffset, pToCompare, ulSize) == 0) pFound = DataOf(p);
  }
  MemPoolUnlock(hMemPool);
  if (pResult != nullptr) *pResult = pFound != nullptr ? ERR_OK : ERR_PARAMETER;
  return pFound;
}

static RTS_RESULT HookFunction(RTS_UI32, RTS_UINTPTR, RTS_UINTPTR) { return ERR_OK; }

static RTS_RESULT ImportFunctions(void) {
  // Only the heap paths need this: while it is null, dynamic creation and growth answer
  // ERR_NOMEMORY, and static pools do without it.
  CMP_IMPORT(pISysMem, ISysMem, CLASSID_CSysMem, ITFID_ISysMem);
  return ERR_OK;
}

static void EntryInit(void) { pISysMem = nullptr; }

CMP_NO_EXPORTS
CMP_WRAPPER_CLASS(CCmpMemPool, ICmpMemPool, ITFID_ICmpMemPool, CMPMEMPOOL_API)
CMP_SINGLETON(CCmpMemPool, ICmpMemPool, CLASSID_CCmpMemPool)
CMP_VERSION(CMP_VERSION_CmpMemPool)
CMP_ENTRY_WITH(CmpMemPool, CMPID_CmpMemPool, CLASSID_CCmpMemPool, EntryInit)
