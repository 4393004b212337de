/* The generic drive at instance 0: its controller enable, then the vendor
 * code of its slave (S-0-1300.0.3) into a buffer. The test calls each
 * step; the records are laid out as the library takes them. */
#include "talo4app.h"

TALO4_EXTERNAL(ControllerEnableSet);
TALO4_EXTERNAL(FC_SercosReadServiceData);

typedef struct {
  uint32_t type, instance, parameter;
} ADDR;

struct {
  ADDR adr;
  int32_t result;
} enable;

struct {
  ADDR adr;
  uint32_t idn;
  int32_t element;
  uint32_t data;
  uint16_t length;
  uint16_t pad;
  uint32_t act_length;
  uint32_t max_length;
  int32_t result;
} rd;

uint16_t buffer[4];
uint16_t act_length, max_length;
int32_t enable_result = 99, read_result = 99;

static const ADDR drive = {0x8066, 0, 0};

void app_enable(void* p) {
  (void)p;
  enable.adr = drive;
  enable.result = 99;
  TALO4_CALL(ControllerEnableSet, &enable);
  enable_result = enable.result;
}

void app_read(void* p) {
  (void)p;
  rd.adr = drive;
  rd.idn = 1300u | (3u << 16);
  rd.element = 5; /* operation data */
  rd.data = TALO4_A32(buffer);
  rd.length = 2; /* the vendor code is one word */
  rd.act_length = TALO4_A32(&act_length);
  rd.max_length = TALO4_A32(&max_length);
  rd.result = 99;
  TALO4_CALL(FC_SercosReadServiceData, &rd);
  read_result = rd.result;
}
