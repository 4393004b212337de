#include "memPartLib.h"

#include <cerrno>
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
