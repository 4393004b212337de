/* Adds step to counter every cycle and notes the millisecond clock. */
#include "talo4app.h"

TALO4_EXTERNAL(systimegetms);

uint32_t counter;
uint32_t step = 1;
uint32_t last_ms;

void counter_cycle(const TALO4_TASK_PARAMS* p) {
  (void)p;
  counter += step;
  struct {
    uint32_t ulMs;
  } r = {0};
  TALO4_CALL(systimegetms, &r);
  last_ms = r.ulMs;
}
