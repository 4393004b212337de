/* The first axis of the ring, moved by the program: enabled until it
   stands under control (state 3), positioned to 1000.0 once go is TRUE;
   standing there, it is set to 500.0 once go is FALSE again. Each cycle
   publishes the reference position, the state, and the reference
   position of an axis that does not exist (instance 5), which keeps the
   call's preset. A task bound
   to the motion cycle counts its runs and reads the axis's actual
   position. */
#include "talo4app.h"

TALO4_EXTERNAL(LogAdrToStLogicalAddress);
TALO4_EXTERNAL(ControllerEnableSet);
TALO4_EXTERNAL(GetAxisState);
TALO4_EXTERNAL(PosStart3);
TALO4_EXTERNAL(GetRefPosition);
TALO4_EXTERNAL(Setpos1);
TALO4_EXTERNAL(GetPosition);
TALO4_EXTERNAL(GetVelocity);
TALO4_EXTERNAL(PosVelTimeEnable);
TALO4_EXTERNAL(PosVelTimeGet);
TALO4_EXTERNAL(GetObjNameByLogAdr);
TALO4_EXTERNAL(SysTaskLock);
TALO4_EXTERNAL(SysTaskUnlock);

typedef struct {
  uint32_t type, instance, parameter;
} AXIS_ADDR;

#pragma pack(push, 4)
typedef struct {
  int32_t packed;
  AXIS_ADDR result;
} CONVERT;
typedef struct {
  AXIS_ADDR adr;
  int32_t result;
} AXIS_CALL;
typedef struct {
  AXIS_ADDR adr;
  double target;
  float v, ve, a, d, ae, j;
  uint16_t mode, pad;
  int32_t job;
  int32_t result;
} POS_START3;
typedef struct {
  AXIS_ADDR adr;
  double result;
} REF_POSITION;
typedef struct {
  AXIS_ADDR adr;
  uint16_t mode, pad;
  double value;
  int32_t result;
} SETPOS1;
typedef struct {
  AXIS_ADDR adr;
  uint8_t enable, pad[3];
  int32_t result;
} POSVEL_ENABLE;
typedef struct {
  AXIS_ADDR adr;
  uint32_t position, velocity, tsc, age;
  int32_t result;
} POSVEL_GET;
typedef struct {
  AXIS_ADDR adr;
  int32_t size;
  uint32_t buffer;
  int32_t result;
} OBJ_NAME;
typedef struct {
  int32_t result;
} TASK_LOCK;
#pragma pack(pop)
TALO4_STATIC_ASSERT(sizeof(CONVERT) == 16, "conversion record");
TALO4_STATIC_ASSERT(sizeof(POS_START3) == 56, "positioning record");
TALO4_STATIC_ASSERT(sizeof(REF_POSITION) == 20, "reference position record");
TALO4_STATIC_ASSERT(sizeof(SETPOS1) == 28, "position setting record");
TALO4_STATIC_ASSERT(sizeof(POSVEL_ENABLE) == 20, "exchange switch record");
TALO4_STATIC_ASSERT(sizeof(POSVEL_GET) == 32, "exchange record");
TALO4_STATIC_ASSERT(sizeof(OBJ_NAME) == 24, "name record");

/* The device names of the ring example's configuration and the two
   drives' ("Drive1", "Drive2"): the ring's list, then the whole list
   again, which replaces it. */
TALO4_EXTERNAL(UpdateIoExtendedConfiguration);
extern TALO4_IO_CONNECTOR talo4_connectors[];
typedef struct {
  char name[81];
  char name2[81];
  uint16_t type;
  char vendor[81];
  char version[81];
  uint16_t reserved;
  uint32_t connector;
} AXIS_DEVICE_NAME;
TALO4_STATIC_ASSERT(sizeof(AXIS_DEVICE_NAME) == 332, "extended configuration entry");
#define RING_NAMES 26
#define RING_CONNECTORS 33
extern AXIS_DEVICE_NAME ring_device_names[RING_NAMES];
void ring_init(void);
AXIS_DEVICE_NAME axis_device_names[RING_NAMES + 2];

void axis_init(void) {
  ring_init();
  uint32_t n = 0;
  for (; n < RING_NAMES; n++) axis_device_names[n] = ring_device_names[n];
  for (uint32_t i = 0; i < RING_CONNECTORS && n < RING_NAMES + 2; i++) {
    if (talo4_connectors[i].wType != 0x8066) continue;
    const char* name = n == RING_NAMES ? "Drive1" : "Drive2";
    for (uint32_t k = 0; (axis_device_names[n].name[k] = name[k]) != 0; k++) {
    }
    axis_device_names[n].connector = TALO4_A32(&talo4_connectors[i]);
    axis_device_names[n].type = 0x8066;
    n++;
  }
  struct {
    uint32_t list;
    int32_t count;
    uint8_t result;
  } r = {TALO4_A32(axis_device_names), (int32_t)n, 0};
  TALO4_CALL(UpdateIoExtendedConfiguration, &r);
}

uint8_t go;
double refpos, refpos5;
int32_t state = -1, startres = 99, setres = 99;
/* 0 enabling, 1 standing until go, 2 moving and then standing at the
   target until go is FALSE, 3 position set. */
int32_t step, moved;
AXIS_ADDR axis;

/* What the system functions by address give for the axis: the largest
   distance seen between its position and its reference position (read
   together under the task lock), its velocity, the exchanged position's
   result (the first failure kept) and smallest age, its object's name
   and the position of the axis that does not exist. */
double posdiff, velocity, pvage = 1e9, pos5 = 7.0;
int32_t pvenres = 99, pvres, nameres = 99;
char axisname[81];
uint64_t name8;

static double RefPos(AXIS_ADDR a) {
  REF_POSITION r = {a, 7.0};
  TALO4_CALL(GetRefPosition, &r);
  return r.result;
}

static double Position(AXIS_ADDR a) {
  REF_POSITION r = {a, 7.0};
  TALO4_CALL(GetPosition, &r);
  return r.result;
}

static void ReadByAddress(AXIS_ADDR a) {
  TASK_LOCK l = {99};
  TALO4_CALL(SysTaskLock, &l);
  const double d = Position(a) - RefPos(a);
  TALO4_CALL(SysTaskUnlock, &l);
  if (d > posdiff || -d > posdiff) posdiff = d < 0 ? -d : d;
  REF_POSITION v = {a, 7.0};
  TALO4_CALL(GetVelocity, &v);
  velocity = v.result;
  double pv_pos, pv_vel, pv_age = -1.0;
  uint32_t pv_tsc;
  POSVEL_GET g = {a, TALO4_A32(&pv_pos), TALO4_A32(&pv_vel), TALO4_A32(&pv_tsc), TALO4_A32(&pv_age), 99};
  TALO4_CALL(PosVelTimeGet, &g);
  if (pvres == 0) pvres = g.result;
  if (pv_age < pvage) pvage = pv_age;
  AXIS_ADDR none = {0x8066, 5, 0};
  pos5 = Position(none);
}

uint32_t fastruns;
double fastpos;

void fast_cycle(const TALO4_TASK_PARAMS* p) {
  (void)p;
  fastruns++;
  /* The actual position's record is the reference position's. */
  REF_POSITION r = {{0x8066, 0, 0}, 7.0};
  TALO4_CALL(GetPosition, &r);
  fastpos = r.result;
}

void axis_cycle(const TALO4_TASK_PARAMS* p) {
  (void)p;
  CONVERT c = {0x66010000, {0, 0, 0}};
  TALO4_CALL(LogAdrToStLogicalAddress, &c);
  axis = c.result;
  AXIS_CALL s = {axis, -1};
  TALO4_CALL(GetAxisState, &s);
  state = s.result;
  refpos = RefPos(axis);
  AXIS_ADDR none = {0x8066, 5, 0};
  refpos5 = RefPos(none);
  if (pvenres == 99) {
    POSVEL_ENABLE e = {axis, 1, {0, 0, 0}, 99};
    TALO4_CALL(PosVelTimeEnable, &e);
    pvenres = e.result;
    OBJ_NAME n = {axis, (int32_t)sizeof axisname, TALO4_A32(axisname), 99};
    TALO4_CALL(GetObjNameByLogAdr, &n);
    nameres = n.result;
    for (int i = 0; i < 8; i++) name8 |= (uint64_t)(uint8_t)axisname[i] << (8 * i);
  }
  ReadByAddress(axis);
  if (step == 0 && state < 3) {
    AXIS_CALL e = {axis, 99};
    TALO4_CALL(ControllerEnableSet, &e);
  } else if (step == 0) {
    step = 1;
  }
  if (step == 1 && go && state == 3) {
    POS_START3 m = {axis, 1000.0, 10000.0f, 0.0f, 1e6f, 1e6f, 0.0f, 1e8f, 2, 0, -1, 99};
    TALO4_CALL(PosStart3, &m);
    startres = m.result;
    step = 2;
  } else if (step == 2 && state == 5) {
    moved = 1;
  } else if (step == 2 && moved && state == 3 && !go) {
    SETPOS1 w = {axis, 1, 0, 500.0, 99};
    TALO4_CALL(Setpos1, &w);
    setres = w.result;
    step = 3;
  }
}
