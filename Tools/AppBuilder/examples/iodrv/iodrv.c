/* An I/O driver function block. Every method gets one block of 32-bit
 * words: the instance, its arguments, its result. */
#include "talo4app.h"

TALO4_EXTERNAL(iomgrregisterinstance2);
TALO4_EXTERNAL(iomgrunregisterinstance);
extern uint32_t drv_base_itf[];
extern uint32_t drv_itf[];

typedef struct {
  uint32_t itfBase; /* offset 0: IBase */
  uint32_t itfDrv;  /* offset 4: the driver interface */
  uint32_t hDrv;
  int32_t result;
  uint16_t in_word;
  uint16_t out_word;
  uint32_t reads;
  uint32_t writes;
} DRV;
DRV drv;

static DRV* inst(uint32_t* w) { return (DRV*)TALO4_PTR(w[0]); }

void drv_nop(void* p) { (void)p; }
void drv_ok1(void* p) { ((uint32_t*)p)[2] = 0; }
void drv_ok2(void* p) { ((uint32_t*)p)[3] = 0; }
void drv_ok3(void* p) { ((uint32_t*)p)[4] = 0; }

/* {instance, interface id, result pointer, interface} */
void drv_queryinterface(void* p) {
  uint32_t* w = p;
  w[3] = w[1] == 16 ? TALO4_A32(&inst(w)->itfDrv) : 0;
  if (w[2] != 0) *(int32_t*)TALO4_PTR(w[2]) = w[3] != 0 ? 0 : 1;
}

void drv_getinfo(void* p) {
  uint32_t* w = p;
  *(uint32_t*)TALO4_PTR(w[1]) = 0;
  w[2] = 0;
}

/* {instance, connector list, count, result} */
void drv_updateconfiguration(void* p) {
  uint32_t* w = p;
  TALO4_IO_CONNECTOR* c = TALO4_PTR(w[1]);
  for (uint32_t i = 0; i < w[2]; i++)
    if (c[i].wType == 0x8001) c[i].hIoDrv = inst(w)->hDrv;
  w[3] = 0;
}

/* Each 16-bit channel of parameter id: the IEC address. */
static void copy(uint32_t* w, uint32_t id, uint16_t* pDrv, int bIn) {
  TALO4_IO_CONNECTOR_MAP* m = TALO4_PTR(w[1]);
  for (uint32_t i = 0; i < w[2]; i++) {
    TALO4_IO_CHANNEL_MAP* ch = TALO4_PTR(m[i].pChannelMapList);
    for (uint32_t k = 0; k < m[i].dwNumOfChannels; k++) {
      TALO4_IO_PARAMETER* par = TALO4_PTR(ch[k].pParameter);
      uint16_t* pIec = TALO4_PTR(ch[k].pbyIecAddress);
      if (par->dwParameterId != id) continue;
      if (bIn)
        *pIec = *pDrv;
      else
        *pDrv = *pIec;
    }
  }
  w[3] = 0;
}
void drv_readinputs(void* p) {
  inst(p)->reads++;
  copy(p, 1, &inst(p)->in_word, 1);
}
void drv_writeoutputs(void* p) {
  inst(p)->writes++;
  copy(p, 2, &inst(p)->out_word, 0);
}

void drv_init(void) {
  struct {
    uint32_t unused, itf, pResult, hIoDrv;
  } r = {0, 0, 0, 0};
  drv.itfBase = TALO4_A32(drv_base_itf);
  drv.itfDrv = TALO4_A32(drv_itf);
  r.itf = TALO4_A32(&drv.itfBase);
  r.pResult = TALO4_A32(&drv.result);
  TALO4_CALL(iomgrregisterinstance2, &r);
  drv.hDrv = r.hIoDrv;
}

void drv_exit(void) {
  struct {
    uint32_t hIoDrv;
    int32_t result;
  } r = {drv.hDrv, 0};
  TALO4_CALL(iomgrunregisterinstance, &r);
}
