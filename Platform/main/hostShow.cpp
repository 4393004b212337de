// Shell functions of the host board itself.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Board.h"
#include "lowmem.h"
#include "taskLib.h"
#include "wdLib.h"

namespace {
volatile uintptr_t s_isrStackProbe;

int isrProbe(long) {
  int local = 0;
  s_isrStackProbe = reinterpret_cast<uintptr_t>(&local);
  return 0;
}

bool report(const char* what, const void* p) {
  bool low = reinterpret_cast<uintptr_t>(p) < 0x80000000u;
  printf("  %-22s %p %s\n", what, p, low ? "" : "ABOVE 2 GiB");
  return low;
}
}  // namespace

// Shows the low reservation and checks that what the firmware allocates
// lies in it: statics, small and large heap blocks, containers, the
// calling task's stack, the interrupt context's stack and mapped pages.
// 0 when everything lies below 2 GiB.
extern "C" int lowmemShow(void) {
  static int staticWord;
  printf("low reservation 0x%lx..0x%lx\n", static_cast<unsigned long>(lowmem::base()),
         static_cast<unsigned long>(lowmem::base() + lowmem::size()));
  bool ok = report("static", &staticWord);
  int local = 0;
  ok &= report("task stack", &local);
  void* small = malloc(24);
  void* large = malloc(8 << 20);
  std::vector<int> vec(1000);
  ok &= report("small heap block", small);
  ok &= report("large heap block", large);
  ok &= report("vector data", vec.data());
  // Free only once reported: the report prints the addresses.
  std::vector<void*> blocks{small, large};
  for (void* b : blocks) free(b);
  void* pages = lowmem::allocPages(1 << 16);
  ok &= report("pages", pages);
  if (pages) lowmem::freePages(pages, 1 << 16);
  s_isrStackProbe = 0;
  WDOG_ID wd = wdCreate();
  if (wd) {
    wdStart(wd, 1, reinterpret_cast<FUNCPTR>(isrProbe), 0);
    for (int i = 0; i < 100 && s_isrStackProbe == 0; ++i) taskDelay(1);
    wdDelete(wd);
    ok &= s_isrStackProbe != 0 && report("interrupt stack", reinterpret_cast<void*>(s_isrStackProbe));
  }
  return ok ? 0 : -1;
}

// Every access the simulated board recorded so far (an address no chip
// answers, a register a chip refuses), oldest first; the number of them.
extern "C" int boardViolationsShow(void) {
  Board* b = Board::current();
  const std::vector<std::string> v = b ? b->violations() : std::vector<std::string>();
  for (const std::string& s : v) printf("  %s\n", s.c_str());
  printf("board: %d accesses recorded\n", static_cast<int>(v.size()));
  return static_cast<int>(v.size());
}
