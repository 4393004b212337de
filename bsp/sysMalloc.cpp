// Counting allocators with the out-of-memory hook.
#include "sysOrim.h"

#include "lowmem.h"

extern "C" {
volatile int32_t g_lMallocCount;
ORIM_MALLOC_FUNC g_pMallocFunc;
int32_t g_lMallocArg1;
int32_t g_lMallocArg2;
int32_t g_lMallocArg3;
int32_t g_lMallocArg4;
int32_t g_lMallocArg5;
}

namespace {

// Runs in the task whose allocation failed, maybe with its caller's
// locks held: the hook must not allocate.
void outOfMemory() {
  ORIM_MALLOC_FUNC pf = g_pMallocFunc;
  if (pf != nullptr) pf(g_lMallocArg1, g_lMallocArg2, g_lMallocArg3, g_lMallocArg4, g_lMallocArg5);
}

}  // namespace

extern "C" void sysMallocInit(void) { lowmem::heapSetObserver(&g_lMallocCount, outOfMemory); }

extern "C" void* memPartAlloc(PART_ID partId, size_t nBytes) {
  g_lMallocCount = g_lMallocCount + 1;
  void* p = memPartAlint(partId, nBytes);
  if (p == nullptr && partId == memSysPartId) outOfMemory();
  return p;
}
