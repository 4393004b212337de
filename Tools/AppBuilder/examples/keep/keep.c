/* Counts its cycles in steps of STEP. Global init, which runs at the
   download and at every reset, starts the count again at zero and counts
   itself; the counter lies in the kept data area, so an online change to
   the build of keep2.desc goes on counting from where this one was. */
#include "talo4app.h"

#ifndef STEP
#define STEP 1
#endif

uint32_t counter;
uint32_t inits;

void keep_init(void) {
  counter = 0;
  inits++;
}

void keep_cycle(const TALO4_TASK_PARAMS* p) {
  (void)p;
  counter += STEP;
}
