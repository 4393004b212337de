/* A stuck cycle: spins in IEC code while hold is set. */
#include "talo4app.h"

volatile uint8_t hold;
volatile uint32_t cycles;

void guarded_cycle(const TALO4_TASK_PARAMS* p) {
  (void)p;
  cycles++;
  while (hold) {
  }
}
