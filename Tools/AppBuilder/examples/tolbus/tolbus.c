/* The ring example with the Tolbus master of channel 0, two digital
   terminals below it (bus address 1 and a virtual one) and the encoder
   terminal (bus address 2) with an incremental input on its connector X2:
   the connectors' texts and addresses and the devices' names; the task
   only counts its cycles. */
#include "talo4app.h"

TALO4_EXTERNAL(UpdateIoExtendedConfiguration);
extern TALO4_IO_CONNECTOR talo4_connectors[];

char controller_type[81] = "KZTx00C";
uint32_t controller_address[3] = {0x1000, 0, 0};
char controller_version[29] = "1.34.1.4";
char dout_group_type[81] = "D_OUTG1";
uint32_t dout_group_address[3] = {0x803E, 0, 0};
char dout_type[81] = "D_OUT1";
uint32_t dout1_address[3] = {0x8040, 0, 0};
uint32_t dout2_address[3] = {0x8040, 1, 0};
uint32_t dout3_address[3] = {0x8040, 2, 0};
uint32_t dout4_address[3] = {0x8040, 3, 0};
uint32_t dout5_address[3] = {0x8040, 4, 0};
uint32_t dout6_address[3] = {0x8040, 5, 0};
uint32_t dout7_address[3] = {0x8040, 6, 0};
uint32_t dout8_address[3] = {0x8040, 7, 0};
uint32_t dout9_address[3] = {0x8040, 8, 0};
uint32_t dout10_address[3] = {0x8040, 9, 0};
uint32_t dout11_address[3] = {0x8040, 10, 0};
uint32_t dout12_address[3] = {0x8040, 11, 0};
uint32_t dout13_address[3] = {0x8040, 12, 0};
uint32_t dout14_address[3] = {0x8040, 13, 0};
uint32_t dout15_address[3] = {0x8040, 14, 0};
uint32_t dout16_address[3] = {0x8040, 15, 0};
char din_group_type[81] = "D_ING1";
uint32_t din_group_address[3] = {0x8042, 0, 0};
char fast_in_type[81] = "D_FIN1";
uint32_t fast_in1_address[3] = {0x8045, 0, 0};
uint32_t fast_in2_address[3] = {0x8045, 1, 0};
uint32_t fast_in3_address[3] = {0x8045, 2, 0};
uint32_t fast_in4_address[3] = {0x8045, 3, 0};
char probe_in_type[81] = "M_ING";
uint32_t probe_in_address[3] = {0x8006, 0, 0};
char aout_type[81] = "A_OUT";
uint32_t aout1_address[3] = {0x8052, 0, 0};
uint32_t aout2_address[3] = {0x8052, 1, 0};
char sercos_type[81] = "SERC3";
uint32_t sercos_address[3] = {0x8086, 0, 0};
char drive_type[81] = "SERCDRV";
uint32_t drive1_address[3] = {0x8066, 0, 0};
uint32_t drive2_address[3] = {0x8066, 1, 0};
/* The generic drives' cyclic lists in text mode: the position command
   behind the drive control word, the feedback behind the status word. */
char drive_mdt_list[100] = "S-0-0047.0.0";
char drive_at_list[100] = "S-0-0051.0.0";
char tolbus_type[81] = "JQ";
uint32_t tolbus_address[3] = {0x8053, 0, 0};
char dio_type[81] = "VQDIO1";
uint32_t dio1_address[3] = {0x802B, 0, 0};
uint32_t dio2_address[3] = {0x802B, 1, 0};
char enc_type[81] = "VQENC1";
uint32_t enc_address[3] = {0x8072, 0, 0};
char encx2_type[81] = "VQENC1X2";
uint32_t encx2_address[3] = {0x8073, 0, 0};
uint32_t incin_address[3] = {0x8027, 0, 0};
uint8_t incin_enable = 1;
int32_t incin_resolution = 1000;
uint32_t ring_cycles = 0;

void ring_cycle(const TALO4_TASK_PARAMS* p) {
  (void)p;
  ring_cycles++;
}

/* The device names of the I/O configuration: the controller (connector 0)
   and the on-board I/O (connectors 2 on, in the order of the description). */
typedef struct {
  char name[81];
  char name2[81];
  uint16_t type;
  char vendor[81];
  char version[81];
  uint16_t reserved;
  uint32_t connector;
} RING_DEVICE_NAME;
TALO4_STATIC_ASSERT(sizeof(RING_DEVICE_NAME) == 332, "extended configuration entry");

static const char ring_names[][16] = {
    "Controller", "DigOutGroup", "DigOut1", "DigOut2", "DigOut3", "DigOut4", "DigOut5", "DigOut6",
    "DigOut7", "DigOut8", "DigOut9", "DigOut10", "DigOut11", "DigOut12", "DigOut13", "DigOut14",
    "DigOut15", "DigOut16", "DigInGroup", "FastIn1", "FastIn2", "FastIn3", "FastIn4",
    "TouchProbeIn", "AnalogOut1", "AnalogOut2", "TolbusMaster", "DigTerm1", "DigTermV", "EncTerm", "EncX2", "EncIncIn"};
#define RING_NAMES (sizeof(ring_names) / sizeof(ring_names[0]))
/* The bus master and the terminals below its bus, behind the Sercos
   ring's connectors. */
#define TOLBUS_CONNECTOR 33
#define TOLBUS_NAMES 6
static const uint32_t tolbus_connectors[TOLBUS_NAMES] = {TOLBUS_CONNECTOR,      TOLBUS_CONNECTOR + 2,
                                                         TOLBUS_CONNECTOR + 4,  TOLBUS_CONNECTOR + 6,
                                                         TOLBUS_CONNECTOR + 8,  TOLBUS_CONNECTOR + 10};
RING_DEVICE_NAME ring_device_names[RING_NAMES];

void ring_init(void) {
  for (uint32_t i = 0; i < RING_NAMES; i++) {
    uint32_t k = 0;
    for (; ring_names[i][k] != 0; k++)
      ring_device_names[i].name[k] = ring_names[i][k];
    ring_device_names[i].name[k] = 0;
    const uint32_t n = i == 0                          ? 0
                       : i >= RING_NAMES - TOLBUS_NAMES ? tolbus_connectors[i - (RING_NAMES - TOLBUS_NAMES)]
                                                        : i + 1;
    ring_device_names[i].connector = TALO4_A32(&talo4_connectors[n]);
    ring_device_names[i].type = talo4_connectors[n].wType;
  }
  struct {
    uint32_t list;
    int32_t count;
    uint8_t result;
  } r = {TALO4_A32(ring_device_names), (int32_t)RING_NAMES, 0};
  TALO4_CALL(UpdateIoExtendedConfiguration, &r);
}
