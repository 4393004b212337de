/* The connectors' texts and addresses; the task only counts its cycles. */
#include "talo4app.h"

char controller_type[81] = "KZTx00C";
uint32_t controller_address[3] = {0x1000, 0, 0};
char controller_version[29] = "1.34.1.4";
char sercos_type[81] = "SERC3";
uint32_t sercos_address[3] = {0x8086, 0, 0};
char drive_type[81] = "SERCDRV";
uint32_t drive1_address[3] = {0x8066, 0, 0};
uint32_t drive2_address[3] = {0x8066, 1, 0};
uint32_t ring_cycles = 0;

void ring_cycle(const TALO4_TASK_PARAMS* p) {
  (void)p;
  ring_cycles++;
}
