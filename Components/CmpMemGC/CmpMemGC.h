#pragma once
// The memory tracker: a record in front of every data block allocated
// while it is in use (owner's component name, list links, guard words
// before and after the owner's bytes), all live blocks in one list,
// oldest first. Checks the guards when a block is freed and reports the
// blocks never freed at the end of the exit.

#include "Addr32.h"
#include "CmpItf.h"

#define CMPID_CmpMemGC 31
#define CLASSID_CCmpMemGC 40
#define ITFID_ICmpMemGC 18
#define CMP_VERSION_CmpMemGC 0x03040300

#define MEMGC_NAME_LEN 32
#define MEMGC_LEADING_GUARD 0xAABBAABBu
#define MEMGC_TRAILING_GUARD 0xEEFFEEFFu

// The record at the start of each tracked allocation; the owner's block
// starts right behind it.
typedef struct tagGARBAGE_COLLECTOR {
  char szComponentName[MEMGC_NAME_LEN];
  Ptr32<tagGARBAGE_COLLECTOR> pPrev;
  Ptr32<tagGARBAGE_COLLECTOR> pNext;
  RTS_UI32 ulSize;       // owner's size + 8: leading guard to end of trailing guard
  RTS_UI32 ulLeadGuard;  // MEMGC_LEADING_GUARD
} GARBAGE_COLLECTOR;
static_assert(sizeof(GARBAGE_COLLECTOR) == 48, "tracker record");
static_assert(offsetof(GARBAGE_COLLECTOR, ulSize) == 40, "tracker record");

// Bytes a tracked allocation takes beyond the owner's size: the record
// in front, the trailing guard behind.
#define MEMGC_OVERHEAD 52

#define CMPMEMGC_API(X)                                                                    \
  X(RTS_SIZE, MemGCGetSize, (RTS_SIZE ulSize), (ulSize))                                   \
  X(void*, MemGCAdd, (const char* pszComponentName, void* pMemory, RTS_SIZE ulSize),       \
    (pszComponentName, pMemory, ulSize))                                                   \
  X(void*, MemGCRemove, (const char* pszComponentName, void* pMemory, RTS_RESULT* pResult),\
    (pszComponentName, pMemory, pResult))                                                  \
  X(RTS_RESULT, MemGCCheckBoundsAll, (void), ())                                           \
  X(GARBAGE_COLLECTOR*, MemGCFindEntry, (void* pMemory), (pMemory))                        \
  X(RTS_RESULT, MemGCGetHead, (GARBAGE_COLLECTOR** ppHead), (ppHead))                      \
  X(void*, MemGCGetMemBlock, (GARBAGE_COLLECTOR* pEntry), (pEntry))

CMP_DECLARE_API(CMPMEMGC_API)
CMP_DECLARE_ITF(ICmpMemGC, CMPMEMGC_API)
CMP_DECLARE_ENTRY(CmpMemGC)
