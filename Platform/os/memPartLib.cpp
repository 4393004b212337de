#include "memPartLib.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "kernelHost.h"
#include "lowmem.h"

struct mem_part {
  int unused;
};

namespace {
mem_part s_sysPart;
}  // namespace

PART_ID memSysPartId = &s_sysPart;

void* memPartAlint(PART_ID partId, size_t nBytes) {
  host::preemptPoint();
  if (partId != memSysPartId) {
    errno = EINVAL;
    return nullptr;
  }
  return lowmem::heapAllocate(nBytes);
}

STATUS memPartFree(PART_ID partId, char* pBlock) {
  host::preemptPoint();
  if (partId != memSysPartId) {
    errno = EINVAL;
    return ERROR;
  }
  free(pBlock);
  return OK;
}

STATUS memShow(int) {
  host::preemptPoint();
  lowmem::HeapStats st = lowmem::heapStats();
  auto avg = [](size_t bytes, size_t blocks) { return blocks ? bytes / blocks : 0; };
  printf("\n status    bytes     blocks   avg block  max block\n");
  printf(" ------ ---------- --------- ---------- ----------\n");
  printf("current\n");
  printf("   free %10zu %9zu %10zu %10zu\n", st.freeBytes, st.freeBlocks, avg(st.freeBytes, st.freeBlocks),
         st.maxFreeBlock);
  printf("  alloc %10zu %9zu %10zu          -\n", st.usedBytes, st.usedBlocks, avg(st.usedBytes, st.usedBlocks));
  fflush(stdout);
  return OK;
}
