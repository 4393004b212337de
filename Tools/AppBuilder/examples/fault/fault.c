/* The null pointer comes from data, so the compiler cannot see it. */
#include "talo4app.h"

uint32_t counter;
uint32_t fault_at = 3;
volatile uint32_t target;

void faulty_cycle(const TALO4_TASK_PARAMS* p) {
  (void)p;
  counter++;
  if (fault_at != 0 && counter >= fault_at) *(volatile uint32_t*)TALO4_PTR(target) = counter;
}
