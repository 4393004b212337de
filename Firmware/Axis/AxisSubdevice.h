#pragma once
// The entries of the axes' subdevice tables (CL_Axis): string-keyed hash
// tables whose entries own a heap copy of the serial number without its
// subdevice suffix and the waiting axis's data.

#include <cstddef>

#include "Axis.h"
#include "hashLib.h"

// The key pointer follows the node, as the string hash and comparison of
// the hash-table library expect.
struct S_AxisIPAddrSubdevNode {
  HASH_NODE node;
  char* pcKey;
  S_AxisIPAddrSubdev* pData;
};

// The allocation of entries, keys and data: the system's malloc and free.
// Tests count or refuse allocations through them.
extern void* (*g_pfnAxisSubdevMalloc)(size_t);
extern void (*g_pfnAxisSubdevFree)(void*);
