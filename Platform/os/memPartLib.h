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

// Stands in for memShow: the system partition's free and allocated bytes
// and blocks on standard output; level 1 adds nothing on the host.
STATUS memShow(int type);
