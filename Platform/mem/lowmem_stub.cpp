// Temporary: stacks from MAP_32BIT until the reservation lands.
#include "lowmem.h"
#include <sys/mman.h>
namespace lowmem {
void init() {}
bool contains(const void* p) { return reinterpret_cast<uintptr_t>(p) < 0x80000000u; }
uintptr_t base() { return 0; }
size_t size() { return 0; }
void* allocPages(size_t bytes) {
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0);
  return p == MAP_FAILED ? nullptr : p;
}
void freePages(void* p, size_t bytes) { munmap(p, bytes); }
Stack allocStack(size_t usable) {
  Stack s;
  size_t total = ((usable + 4095) & ~size_t(4095)) + 4096;
  void* p = allocPages(total);
  if (!p) return s;
  mprotect(p, 4096, PROT_NONE);
  s.mapping = p; s.mappingBytes = total;
  s.low = static_cast<char*>(p) + 4096; s.top = static_cast<char*>(p) + total;
  return s;
}
void freeStack(const Stack& s) { if (s.mapping) munmap(s.mapping, s.mappingBytes); }
void* mapFileShared(int fd, size_t bytes) {
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_32BIT, fd, 0);
  return p == MAP_FAILED ? nullptr : p;
}
void unmapFile(void* p, size_t bytes) { munmap(p, bytes); }
bool protectExec(void* p, size_t bytes, bool exec) {
  return mprotect(p, bytes, exec ? PROT_READ | PROT_WRITE | PROT_EXEC : PROT_READ | PROT_WRITE) == 0;
}
}  // namespace lowmem
