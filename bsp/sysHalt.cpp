// The processor's halt and the state of the NVRAM window at start.
#include <unistd.h>

#include <cstdio>

#include "Board.h"
#include "lowmem.h"
#include "sysOrim.h"

extern "C" int sysNvRamWindowNew(void) {
  Board* b = Board::current();
  return b != nullptr && b->nvram() != nullptr && b->nvramCreated() ? 1 : 0;
}

extern "C" void sysCpuHalt(void) {
  Board* b = Board::current();
  if (b != nullptr && b->nvram() != nullptr) lowmem::syncFile(b->nvram(), b->nvramBytes());
  fflush(stdout);
  fflush(stderr);
  // No exit handlers: the tasks stop where they are, as on a halted board.
  _exit(ORIM_HALT_EXIT_STATUS);
}
