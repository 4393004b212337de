#pragma once
// The firmware's one low memory reservation below 2 GiB: the heap (malloc
// and friends are replaced by an allocator over it), task stacks with
// guard pages, IEC code and data areas, chip windows and file mappings.

#include <cstddef>
#include <cstdint>

namespace lowmem {

// Creates the reservation on first use (malloc calls this too).
void init();
bool contains(const void* p);
uintptr_t base();
size_t size();

// Page-aligned, zeroed blocks from the reservation; nullptr when exhausted.
// Freed pages go back uncommitted.
void* allocPages(size_t bytes);
void freePages(void* p, size_t bytes);

// A task stack: usable bytes between an inaccessible guard area (64 KiB)
// below and the top (16-byte aligned) where the stack starts. All null
// when the reservation is exhausted.
struct Stack {
  void* mapping = nullptr;   // whole block including the guard
  size_t mappingBytes = 0;
  void* low = nullptr;       // lowest usable byte
  void* top = nullptr;       // one past the highest usable byte
};
Stack allocStack(size_t usableBytes);
void freeStack(const Stack& s);

// Maps size bytes of the open file fd shared into the reservation, so
// writes land in the file and survive a killed process. fd must be a
// regular file open for reading and writing; a shorter file is extended
// with zeros. nullptr (errno set) on failure.
void* mapFileShared(int fd, size_t bytes);
// Writes a mapped window's pages to the disk now (a killed process loses
// nothing even without this; a power cut would).
bool syncFile(void* p, size_t bytes);
void unmapFile(void* p, size_t bytes);

// Marks pages executable (IEC code areas) or back to read/write.
bool protectExec(void* p, size_t bytes, bool exec);

// The board's allocation statistic and out-of-memory hook: while set,
// every request of the malloc family adds one to *pCount (a statistic:
// concurrent requests may miss counts) and a request the heap cannot
// meet calls onFailure, outside the heap's lock, before the null result
// goes back. Either may be null; the heap itself never needs them.
void heapSetObserver(volatile int32_t* pCount, void (*onFailure)());
// The heap's own allocator, seen by no observer: the system memory
// partition allocates through it.
void* heapAllocate(size_t bytes);
// For blocks sized from outside (a client, a file, a downloaded
// application): null unless the heap can give the block and still keep
// reserve bytes free for the firmware's own needs. Seen by no observer,
// so a refusal never reaches the out-of-memory hook.
void* heapTryAllocate(size_t bytes, size_t reserve);
// Bytes the heap could still give: its free blocks and its room to grow.
size_t heapFree();

// The heap's blocks counted by a walk under its lock (for memShow).
struct HeapStats {
  size_t freeBytes = 0;
  size_t freeBlocks = 0;
  size_t maxFreeBlock = 0;
  size_t usedBytes = 0;
  size_t usedBlocks = 0;
  size_t maxUsedBytes = 0;  // the peak of usedBytes since start
};
HeapStats heapStats();
// Bytes the heap may still grow by: between its end and the pages.
size_t heapRoom();

}  // namespace lowmem
