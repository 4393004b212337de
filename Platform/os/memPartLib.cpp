#include "memPartLib.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "kernelHost.h"
#include "lowmem.h"
#include "sysLib.h"

struct mem_part {
  int unused;
};

namespace {
mem_part s_sysPart;
// Test side; read without a lock, as the statistics call takes none.
std::atomic<bool> s_statsPinned{false};
MEM_PART_STATS s_pinnedStats;
std::atomic<bool> s_statsFail{false};
std::atomic<bool> s_allocFailNext{false};
std::atomic<char*> s_memTop{nullptr};
}  // namespace

PART_ID memSysPartId = &s_sysPart;

void* memPartAlint(PART_ID partId, size_t nBytes) {
  host::preemptPoint();
  if (partId != memSysPartId) {
    errno = EINVAL;
    return nullptr;
  }
  if (s_allocFailNext.exchange(false)) {
    errno = ENOMEM;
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

namespace {
// The heap's statistics. The walk of a changed heap's blocks takes a while
// (up to a millisecond on a heap of many blocks). On the board an
// interrupt would let a higher task in meanwhile; here the layer switches
// only at its calls. The walk reads the heap's own records under the
// heap's own locks and nothing of the firmware, so on the real clock it
// runs with the processor given up, as a host wait does.
lowmem::HeapStats HeapStatsAside() {
  const bool bAside = host::kernelClockMode() == host::ClockMode::Real;
  if (bAside) host::hostWaitBegin();
  const lowmem::HeapStats st = lowmem::heapStats();
  if (bAside) host::hostWaitEnd();
  return st;
}
}  // namespace

STATUS memShow(int) {
  host::preemptPoint();
  lowmem::HeapStats st = HeapStatsAside();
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

STATUS memPartInfoGet(PART_ID partId, MEM_PART_STATS* ppartStats) {
  host::preemptPoint();
  if (partId != memSysPartId || ppartStats == nullptr || s_statsFail.load()) return ERROR;
  if (s_statsPinned.load()) {
    *ppartStats = s_pinnedStats;
    return OK;
  }
  lowmem::HeapStats st = HeapStatsAside();
  size_t room = lowmem::heapRoom();
  ppartStats->numBytesFree = st.freeBytes + room;
  ppartStats->numBlocksFree = st.freeBlocks + (room != 0 ? 1 : 0);
  ppartStats->maxBlockSizeFree = st.maxFreeBlock > room ? st.maxFreeBlock : room;
  ppartStats->numBytesAlloc = st.usedBytes;
  ppartStats->numBlocksAlloc = st.usedBlocks;
  ppartStats->maxBytesAlloc = st.maxUsedBytes;
  return OK;
}

char* sysMemTop() {
  char* p = s_memTop.load();
  if (p != nullptr) return p;
  return reinterpret_cast<char*>(lowmem::base() + lowmem::size());
}

namespace host {

void memPartStatsPin(const MEM_PART_STATS* pStats) {
  s_statsPinned.store(false);
  if (pStats == nullptr) return;
  s_pinnedStats = *pStats;
  s_statsPinned.store(true);
}

void memPartStatsFail(bool bFail) { s_statsFail.store(bFail); }
void memPartAllocFailNext() { s_allocFailNext.store(true); }
void sysMemTopSet(char* pTop) { s_memTop.store(pTop); }

}  // namespace host
