/* The ring example with the Tolbus master of channel 0, two digital
   terminals below it (bus address 1 and a virtual one), the one at bus
   address 1 with an input group of its 16 inputs and an output group of
   its 16 outputs, the encoder terminal (bus address 2) with an
   incremental input on its connector X2, and a touch-probe terminal at
   bus address 3 with a touch-probe input group and its first input: the
   connectors' texts and addresses and the devices' names; the task only
   counts its cycles. */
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
char ing_type[81] = "VQING";
uint32_t ing1_address[3] = {0x802D, 0, 0};
char in_type[81] = "VQIN";
uint32_t in1_address[3] = {0x8032, 0, 0};
uint32_t in2_address[3] = {0x8032, 1, 0};
uint32_t in3_address[3] = {0x8032, 2, 0};
uint32_t in4_address[3] = {0x8032, 3, 0};
uint32_t in5_address[3] = {0x8032, 4, 0};
uint32_t in6_address[3] = {0x8032, 5, 0};
uint32_t in7_address[3] = {0x8032, 6, 0};
uint32_t in8_address[3] = {0x8032, 7, 0};
uint32_t in9_address[3] = {0x8032, 8, 0};
uint32_t in10_address[3] = {0x8032, 9, 0};
uint32_t in11_address[3] = {0x8032, 10, 0};
uint32_t in12_address[3] = {0x8032, 11, 0};
uint32_t in13_address[3] = {0x8032, 12, 0};
uint32_t in14_address[3] = {0x8032, 13, 0};
uint32_t in15_address[3] = {0x8032, 14, 0};
uint32_t in16_address[3] = {0x8032, 15, 0};
char outg_type[81] = "VQOUTG";
uint32_t outg1_address[3] = {0x802E, 0, 0};
char out_type[81] = "VQOUT";
uint32_t out1_address[3] = {0x8031, 0, 0};
uint32_t out2_address[3] = {0x8031, 1, 0};
uint32_t out3_address[3] = {0x8031, 2, 0};
uint32_t out4_address[3] = {0x8031, 3, 0};
uint32_t out5_address[3] = {0x8031, 4, 0};
uint32_t out6_address[3] = {0x8031, 5, 0};
uint32_t out7_address[3] = {0x8031, 6, 0};
uint32_t out8_address[3] = {0x8031, 7, 0};
uint32_t out9_address[3] = {0x8031, 8, 0};
uint32_t out10_address[3] = {0x8031, 9, 0};
uint32_t out11_address[3] = {0x8031, 10, 0};
uint32_t out12_address[3] = {0x8031, 11, 0};
uint32_t out13_address[3] = {0x8031, 12, 0};
uint32_t out14_address[3] = {0x8031, 13, 0};
uint32_t out15_address[3] = {0x8031, 14, 0};
uint32_t out16_address[3] = {0x8031, 15, 0};
char enc_type[81] = "VQENC1";
uint32_t enc_address[3] = {0x8072, 0, 0};
char encx2_type[81] = "VQENC1X2";
uint32_t encx2_address[3] = {0x8073, 0, 0};
uint32_t incin_address[3] = {0x8027, 0, 0};
uint8_t incin_enable = 1;
int32_t incin_resolution = 1000;
char diot_type[81] = "VQDIOT";
uint32_t diot_address[3] = {0x802C, 0, 0};
char ming_type[81] = "VQMING";
uint32_t ming1_address[3] = {0x802F, 0, 0};
char min_type[81] = "VQMIN";
uint32_t min1_address[3] = {0x8030, 0, 0};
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
    "TouchProbeIn", "AnalogOut1", "AnalogOut2", "TolbusMaster", "DigTerm1", "DigTermV",
    "TermInGroup", "TermIn1", "TermIn2", "TermIn3", "TermIn4", "TermIn5", "TermIn6", "TermIn7", "TermIn8",
    "TermIn9", "TermIn10", "TermIn11", "TermIn12", "TermIn13", "TermIn14", "TermIn15", "TermIn16",
    "TermOutGroup", "TermOut1", "TermOut2", "TermOut3", "TermOut4", "TermOut5", "TermOut6", "TermOut7",
    "TermOut8", "TermOut9", "TermOut10", "TermOut11", "TermOut12", "TermOut13", "TermOut14", "TermOut15",
    "TermOut16", "EncTerm", "EncX2", "EncIncIn", "DigTermTP", "TermProbeGroup", "TermProbe1"};
#define RING_NAMES (sizeof(ring_names) / sizeof(ring_names[0]))
/* The bus master and the terminals below its bus follow the Sercos
   ring's connectors. */
#define TOLBUS_CONNECTOR 33
#define TOLBUS_NAMES 43
/* The master and the two digital terminals, each with its bus connector
   after it; the groups and their inputs and outputs; the encoder terminal,
   its connector X2 and the input on it, each with one connector after it;
   the touch-probe terminal with its bus connector, its group and input. */
static uint32_t tolbus_connector(uint32_t j) {
  if (j < 3) return TOLBUS_CONNECTOR + 2 * j;
  if (j < 37) return TOLBUS_CONNECTOR + 3 + j;
  if (j < 41) return TOLBUS_CONNECTOR + 40 + 2 * (j - 37);
  return TOLBUS_CONNECTOR + 7 + j;
}
RING_DEVICE_NAME ring_device_names[RING_NAMES];

void ring_init(void) {
  for (uint32_t i = 0; i < RING_NAMES; i++) {
    uint32_t k = 0;
    for (; ring_names[i][k] != 0; k++)
      ring_device_names[i].name[k] = ring_names[i][k];
    ring_device_names[i].name[k] = 0;
    const uint32_t n = i == 0                          ? 0
                       : i >= RING_NAMES - TOLBUS_NAMES ? tolbus_connector(i - (RING_NAMES - TOLBUS_NAMES))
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
