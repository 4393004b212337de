/* The card's IEC I/O driver as far as the firmware meets it: its event
 * 0x10001 of provider 0x1004, posted for each netX connector of the
 * configuration before that connector's firmware is checked. Every method
 * gets one block of 32-bit words: the instance, its arguments, its
 * result. */
#include "talo4app.h"

TALO4_EXTERNAL(iomgrregisterinstance2);
TALO4_EXTERNAL(iomgrunregisterinstance);
TALO4_EXTERNAL(eventcreate);
TALO4_EXTERNAL(eventpost);
TALO4_EXTERNAL(eventdelete);
TALO4_EXTERNAL(iomgrupdateconfiguration);
extern TALO4_IO_CONNECTOR talo4_connectors[];
#define CARD_CONNECTORS 2 /* as the description lists them */
extern uint32_t card_base_itf[];
extern uint32_t card_itf[];

#define EVT_BEFORE_CHECK_FIRMWARE 0x00010001u
#define CMPID_IODRVCIFX 0x1004u

/* The parameters the firmware reads and writes. */
uint16_t pb_netx = 0;
int32_t pb_board = -1;
int32_t pb_channel = -1;
uint16_t ecs_netx = 2;
int32_t ecs_board = -1;
int32_t ecs_channel = -1;
uint32_t posted;

typedef struct {
  uint32_t itfBase; /* offset 0: IBase */
  uint32_t itfDrv;  /* offset 4: the driver interface */
  uint32_t hDrv;
  uint32_t hEvent;
  int32_t result;
} CARD;
CARD card;

/* The event manager's record, and the driver's parameter: the connector
 * first. */
typedef struct {
  uint32_t ulEvent;
  uint32_t ulProvider;
  uint16_t usParamKind;
  uint16_t usParamVersion;
  uint32_t pParamData;
  uint32_t pUserData;
} EVENT_PARAM;
typedef struct {
  uint32_t pConnector;
} BEFORE_CHECK_FIRMWARE;
EVENT_PARAM event_param;
BEFORE_CHECK_FIRMWARE before_check;

static CARD* inst(uint32_t* w) { return (CARD*)TALO4_PTR(w[0]); }

void card_nop(void* p) { (void)p; }
void card_ok1(void* p) { ((uint32_t*)p)[2] = 0; }
void card_ok2(void* p) { ((uint32_t*)p)[3] = 0; }
void card_ok3(void* p) { ((uint32_t*)p)[4] = 0; }
/* {instance, connector maps, count, result}: no I/O of its own */
void card_io(void* p) { ((uint32_t*)p)[3] = 0; }

/* {instance, interface id, result pointer, interface} */
void card_queryinterface(void* p) {
  uint32_t* w = p;
  w[3] = w[1] == 16 ? TALO4_A32(&inst(w)->itfDrv) : 0;
  if (w[2] != 0) *(int32_t*)TALO4_PTR(w[2]) = w[3] != 0 ? 0 : 1;
}

void card_getinfo(void* p) {
  uint32_t* w = p;
  *(uint32_t*)TALO4_PTR(w[1]) = 0;
  w[2] = 0;
}

static int netx_type(uint16_t t) {
  return t == 15 || t == 32 || t == 34 || t == 66 || t == 80 || t == 83 || t == 100 || t == 101 || t == 120;
}

/* {instance, connector list, count, result} */
void card_updateconfiguration(void* p) {
  uint32_t* w = p;
  TALO4_IO_CONNECTOR* c = TALO4_PTR(w[1]);
  for (uint32_t i = 0; i < w[2]; i++) {
    if (!netx_type(c[i].wType) || inst(w)->hEvent == 0) continue;
    struct {
      uint32_t hEvent, pEventParam;
      int32_t result;
    } r = {inst(w)->hEvent, 0, 0};
    before_check.pConnector = TALO4_A32(&c[i]);
    event_param.ulEvent = EVT_BEFORE_CHECK_FIRMWARE;
    event_param.ulProvider = CMPID_IODRVCIFX;
    event_param.usParamKind = 1;
    event_param.usParamVersion = 1;
    event_param.pParamData = TALO4_A32(&before_check);
    r.pEventParam = TALO4_A32(&event_param);
    TALO4_CALL(eventpost, &r);
    posted++;
  }
  w[3] = 0;
}

void card_init(void) {
  struct {
    uint32_t unused, itf, pResult, hIoDrv;
  } r = {0, 0, 0, 0};
  struct {
    uint32_t ulEventId, cmpId, pResult, hEvent;
  } e = {EVT_BEFORE_CHECK_FIRMWARE, CMPID_IODRVCIFX, 0, 0};
  card.itfBase = TALO4_A32(card_base_itf);
  card.itfDrv = TALO4_A32(card_itf);
  e.pResult = TALO4_A32(&card.result);
  TALO4_CALL(eventcreate, &e);
  card.hEvent = card.result == 0 ? e.hEvent : 0;
  r.itf = TALO4_A32(&card.itfBase);
  r.pResult = TALO4_A32(&card.result);
  TALO4_CALL(iomgrregisterinstance2, &r);
  card.hDrv = r.hIoDrv;
  /* The configuration was handed to the I/O manager before this
   * initialisation: the driver, registered only now, asks for its update
   * once more. */
  {
    struct {
      uint32_t p, n, r;
    } io = {TALO4_A32(talo4_connectors), CARD_CONNECTORS, 0};
    TALO4_CALL(iomgrupdateconfiguration, &io);
  }
}

void card_exit(void) {
  struct {
    uint32_t hIoDrv;
    int32_t result;
  } r = {card.hDrv, 0};
  struct {
    uint32_t hEvent;
    int32_t result;
  } e = {card.hEvent, 0};
  TALO4_CALL(iomgrunregisterinstance, &r);
  if (card.hEvent != 0) TALO4_CALL(eventdelete, &e);
  card.hEvent = 0;
}
