/* Each task counts its own cycles. */
#include "talo4app.h"

uint32_t fast;
uint32_t slow;

void fast_cycle(const TALO4_TASK_PARAMS* p) {
  (void)p;
  fast++;
}

void slow_cycle(const TALO4_TASK_PARAMS* p) {
  (void)p;
  slow++;
}
