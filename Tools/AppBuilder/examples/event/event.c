/* The event fires when trigger differs from what the last cycle saw. */
#include "talo4app.h"

uint32_t trigger;
uint32_t seen;
uint32_t events;

int event_check(void) { return trigger != seen; }

void event_cycle(const TALO4_TASK_PARAMS* p) {
  (void)p;
  seen = trigger;
  events++;
}
