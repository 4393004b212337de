/* Copies input + 1 to the output each cycle. */
#include "talo4app.h"

uint16_t in_word;
uint16_t out_word;
uint16_t module_watchdog = 0;

void io_cycle(const TALO4_TASK_PARAMS* p) {
  (void)p;
  out_word = (uint16_t)(in_word + 1);
}
