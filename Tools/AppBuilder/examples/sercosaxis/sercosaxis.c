/* The first axis of the ring, moved by the program: enabled until it
   stands under control (state 3), positioned to 1000.0 once go is 1,
   then set to 500.0 where it stopped. Each cycle publishes the reference
   position, the state, and the reference position of an axis that does
   not exist (instance 5), which keeps the call's preset. A task bound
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
#pragma pack(pop)
TALO4_STATIC_ASSERT(sizeof(CONVERT) == 16, "conversion record");
TALO4_STATIC_ASSERT(sizeof(POS_START3) == 56, "positioning record");
TALO4_STATIC_ASSERT(sizeof(REF_POSITION) == 20, "reference position record");
TALO4_STATIC_ASSERT(sizeof(SETPOS1) == 28, "position setting record");

int32_t go;
double refpos, refpos5;
int32_t state = -1, startres = 99, setres = 99;
/* 0 enabling, 1 standing until go, 2 moving, 3 position set. */
int32_t step, moved;
AXIS_ADDR axis;

static double RefPos(AXIS_ADDR a) {
  REF_POSITION r = {a, 7.0};
  TALO4_CALL(GetRefPosition, &r);
  return r.result;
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
  if (step == 0 && state < 3) {
    AXIS_CALL e = {axis, 99};
    TALO4_CALL(ControllerEnableSet, &e);
  } else if (step == 0) {
    step = 1;
  }
  if (step == 1 && go == 1 && state == 3) {
    POS_START3 m = {axis, 1000.0, 10000.0f, 0.0f, 1e6f, 1e6f, 0.0f, 1e8f, 2, 0, -1, 99};
    TALO4_CALL(PosStart3, &m);
    startres = m.result;
    step = 2;
  } else if (step == 2 && state == 5) {
    moved = 1;
  } else if (step == 2 && moved && state == 3) {
    SETPOS1 w = {axis, 1, 0, 500.0, 99};
    TALO4_CALL(Setpos1, &w);
    setres = w.result;
    step = 3;
  }
}
