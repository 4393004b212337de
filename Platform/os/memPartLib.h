#pragma once
// Memory partitions. On the host the system partition is the process heap
// over the low reservation; the board start's counting memPartAlloc
// allocates through the partition allocator kept here under the name
// memPartAlint.

#include <cstddef>

#include "vxWorks.h"

typedef struct mem_part* PART_ID;

// The system memory partition (malloc's).
extern PART_ID memSysPartId;

// Stands in for the partition allocator behind memPartAlloc: a block of
// nBytes from the partition, null (errno ENOMEM) when it has none left.
// Only the system partition exists on the host; any other id gives null
// with errno EINVAL.
void* memPartAlint(PART_ID partId, size_t nBytes);
// Stands in for memPartFree.
STATUS memPartFree(PART_ID partId, char* pBlock);

// Statistics of a partition, as memPartInfoGet gives them.
typedef struct {
  unsigned long numBytesFree;
  unsigned long numBlocksFree;
  unsigned long maxBlockSizeFree;
  unsigned long numBytesAlloc;
  unsigned long numBlocksAlloc;
  unsigned long maxBytesAlloc;
} MEM_PART_STATS;

// Stands in for memPartInfoGet on the system partition: the heap's free
// blocks and the room it may still grow into count as free (that room as
// one more block); ERROR for any other partition or a null record.
STATUS memPartInfoGet(PART_ID partId, MEM_PART_STATS* ppartStats);

// Stands in for memShow: the system partition's free and allocated bytes
// and blocks on standard output; level 1 adds nothing on the host.
STATUS memShow(int type);

namespace host {

// Test side: memPartInfoGet answers these numbers while pinned (null
// unpins), or fails while failing is set.
void memPartStatsPin(const MEM_PART_STATS* pStats);
void memPartStatsFail(bool bFail);
// Test side: the next memPartAlint on the system partition finds no
// memory (nothing else in the image asks for a block that way).
void memPartAllocFailNext();

}  // namespace host
