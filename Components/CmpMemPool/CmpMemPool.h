#pragma once
// Memory pools: fixed-size blocks formatted over the owner's memory (a
// static pool) or over one heap allocation (a dynamic pool), either kind
// growing by extension areas. Each block carries a header naming its
// pool; besides the free list each pool keeps the owner's used list with
// its own recursive lock. A taken block is zeroed, a returned one filled
// with 0xAA.

#include "Addr32.h"
#include "CmpItf.h"

#define CMPID_CmpMemPool 30
#define CLASSID_CCmpMemPool 39
#define ITFID_ICmpMemPool 19
#define CMP_VERSION_CmpMemPool 0x03040300

struct ISysSem;
struct tagRTS_BCB;
struct tagMEMPOOL_EXTENSION;

// The pool control block, at the start of the pool's memory.
typedef struct tagRTS_PCB {
  RTS_UI32 ulBlockSize;  // data bytes per block (multiple of 4); bit 31: dynamic pool
  Ptr32<ISysSem> pLock;
  Ptr32<tagMEMPOOL_EXTENSION> pExtensions;  // newest first
  Ptr32<tagRTS_BCB> pFree;
  Ptr32<tagRTS_BCB> pUsed;
} RTS_PCB;

// The header in the 8 bytes before each block's data.
typedef struct tagRTS_BCB {
  Ptr32<tagRTS_BCB> pNext;  // in the free list or a used list
  Ptr32<RTS_PCB> pPool;     // the pool the block came from
} RTS_BCB;

// The header at the start of each extension area.
typedef struct tagMEMPOOL_EXTENSION {
  RTS_UI32 ulOrigin;  // 1: from the heap (freed with the pool); 0: the caller's
  Ptr32<tagMEMPOOL_EXTENSION> pNext;
} MEMPOOL_EXTENSION;

static_assert(sizeof(RTS_PCB) == 20, "pool control block");
static_assert(sizeof(RTS_BCB) == 8, "block header");
static_assert(sizeof(MEMPOOL_EXTENSION) == 8, "extension header");

#define MEMPOOL_DYNAMIC 0x80000000u
#define MEMPOOL_BLOCKSIZE(ul) ((ul) & ~MEMPOOL_DYNAMIC)
#define MEMPOOL_ALIGN4(size) ((((RTS_SIZE)(size)) + 3) & ~(RTS_SIZE)3)

// Bytes a static pool of num blocks of size bytes needs, over memory that
// starts 4-byte aligned (add 3 for memory that may not).
#define MEM_GET_STATIC_LEN(num, size) \
  (sizeof(RTS_PCB) + (RTS_SIZE)(num) * (MEMPOOL_ALIGN4(size) + sizeof(RTS_BCB)))
// Bytes a static extension of num blocks needs.
#define MEM_GET_EXTENSION_LEN(num, size) \
  (sizeof(MEMPOOL_EXTENSION) + (RTS_SIZE)(num) * (MEMPOOL_ALIGN4(size) + sizeof(RTS_BCB)))

#define CMPMEMPOOL_API(X)                                                                  \
  X(RTS_HANDLE, MemPoolCreateDynamic, (const char* pszComponentName, RTS_UI32 ulNumBlocks, \
                                       RTS_SIZE ulBlockSize, RTS_RESULT* pResult),         \
    (pszComponentName, ulNumBlocks, ulBlockSize, pResult))                                 \
  X(RTS_HANDLE, MemPoolCreateStatic, (RTS_SIZE ulBlockSize, RTS_SIZE ulMemSize,            \
                                      void* pMemory, RTS_RESULT* pResult),                 \
    (ulBlockSize, ulMemSize, pMemory, pResult))                                            \
  X(RTS_RESULT, MemPoolExtendDynamic, (RTS_HANDLE hMemPool, const char* pszComponentName,  \
                                       RTS_UI32 ulNumBlocks),                              \
    (hMemPool, pszComponentName, ulNumBlocks))                                             \
  X(RTS_RESULT, MemPoolExtendStatic, (RTS_HANDLE hMemPool, RTS_SIZE ulMemSize,             \
                                      void* pMemory),                                      \
    (hMemPool, ulMemSize, pMemory))                                                        \
  X(RTS_RESULT, MemPoolDelete, (RTS_HANDLE hMemPool, const char* pszComponentName),        \
    (hMemPool, pszComponentName))                                                          \
  X(void*, MemPoolGetBlock, (RTS_HANDLE hMemPool, RTS_RESULT* pResult), (hMemPool, pResult))\
  X(void*, MemPoolGetBlock2, (RTS_HANDLE hMemPool, int iUnused,                            \
                              const char* pszComponentName, RTS_RESULT* pResult),          \
    (hMemPool, iUnused, pszComponentName, pResult))                                        \
  X(RTS_PCB*, MemPoolGetPCB, (RTS_HANDLE hMemPool, RTS_RESULT* pResult), (hMemPool, pResult))\
  X(RTS_RESULT, MemPoolPutBlock, (void* pBlock), (pBlock))                                 \
  X(RTS_RESULT, MemPoolAddUsedBlock, (void* pBlock), (pBlock))                             \
  X(RTS_RESULT, MemPoolAppendUsedBlock, (void* pBlock), (pBlock))                          \
  X(RTS_RESULT, MemPoolInsertUsedBlock, (void* pPrevBlock, void* pBlock),                  \
    (pPrevBlock, pBlock))                                                                  \
  X(RTS_RESULT, MemPoolRemoveUsedBlock, (void* pBlock), (pBlock))                          \
  X(RTS_RESULT, MemPoolAddUsedBlockToPool, (void* pBlock, RTS_HANDLE hMemPool),            \
    (pBlock, hMemPool))                                                                    \
  X(RTS_RESULT, MemPoolAppendUsedBlockToPool, (void* pBlock, RTS_HANDLE hMemPool),         \
    (pBlock, hMemPool))                                                                    \
  X(RTS_RESULT, MemPoolRemoveUsedBlockFromPool, (void* pBlock, RTS_HANDLE hMemPool),       \
    (pBlock, hMemPool))                                                                    \
  X(RTS_RESULT, MemPoolLockBlock, (void* pBlock), (pBlock))                                \
  X(RTS_RESULT, MemPoolUnlockBlock, (void* pBlock), (pBlock))                              \
  X(RTS_RESULT, MemPoolLock, (RTS_HANDLE hMemPool), (hMemPool))                            \
  X(RTS_RESULT, MemPoolUnlock, (RTS_HANDLE hMemPool), (hMemPool))                          \
  X(void*, MemPoolFindBlock, (RTS_HANDLE hMemPool, RTS_SIZE ulOffset, RTS_SIZE ulSize,     \
                              const void* pToCompare, RTS_RESULT* pResult),                \
    (hMemPool, ulOffset, ulSize, pToCompare, pResult))

CMP_DECLARE_API(CMPMEMPOOL_API)
CMP_DECLARE_ITF(ICmpMemPool, CMPMEMPOOL_API)
CMP_DECLARE_ENTRY(CmpMemPool)
