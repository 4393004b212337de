#pragma once
// The Sercos III master driver: one instance record holds all its state;
// the owner embeds it (it is several megabytes: never on a stack) and
// passes it first to every function. The driver allocates nothing, logs
// nothing and takes no lock; its callers keep the run-up steps and the
// cyclic functions apart by the communication phase.

#include <cstddef>
#include <cstdint>

#include "QSMD_HAL.h"

// Results (32 bits): 0 and 1 are no errors; classes 0x1xxxx system,
// 0x2xxxx communication, 0x21xxx / 0x22xxx configuration and topology,
// 0x23xxx hot plug.
enum : uint32_t {
  QSMD_NO_ERROR = 0,
  QSMD_FUNCTION_IN_PROCESS = 1,
  QSMD_DUPLICATE_ADDRESSES = 2,
  QSMD_PHASE_ALREADY_ACTIVE = 4,
  QSMD_SYSTEM_ERROR = 0x10000,
  QSMD_ILLEGAL_CASE = 0x10002,
  QSMD_WRONG_VERSION = 0x10004,
  QSMD_SVC_ERROR_MESSAGE = 0x20000,
  QSMD_SVC_IN_USE = 0x20001,
  QSMD_SVC_BUSY = 0x20002,
  QSMD_SVC_CANCELLED = 0x20003,
  QSMD_SVC_CONTAINER_NOT_READY = 0x20004,
  QSMD_SVC_PROTOCOL_ERROR = 0x20005,
  QSMD_SVC_HANDSHAKE_TIMEOUT = 0x20006,
  QSMD_SVC_BUSY_TIMEOUT = 0x20007,
  QSMD_SVC_NOT_WRITABLE = 0x20008,
  QSMD_SVC_WRITE_LENGTH_0 = 0x20009,
  QSMD_SLAVES_IN_OLD_PHASE = 0x2000A,
  QSMD_SLAVES_NOT_IN_NEW_PHASE = 0x2000B,
  QSMD_ADDRESSES_NOT_SETTLED = 0x2000C,
  QSMD_NO_PORT_ACTIVE = 0x2000D,
  QSMD_DOUBLE_PROJECTED_ADDRESS = 0x2000E,
  QSMD_TOPOLOGY_NOT_SETTLED = 0x2000F,
  QSMD_INVALID_PROJECTED_LIST = 0x20011,
  QSMD_WRONG_PHASE = 0x20013,
  QSMD_INVALID_MDT_LENGTH = 0x20015,
  QSMD_INVALID_AT_LENGTH = 0x20016,
  QSMD_INCONSISTENT_RING_LISTS = 0x20017,
  QSMD_INVALID_CYCLE_TIME = 0x20018,
  QSMD_MDT_SVC_TOO_LONG = 0x20019,
  QSMD_MDT_DATA_TOO_LONG = 0x2001A,
  QSMD_AT_SVC_TOO_LONG = 0x2001B,
  QSMD_AT_DATA_TOO_LONG = 0x2001C,
  QSMD_UNKNOWN_TIMING_METHOD = 0x2001D,
  QSMD_TELEGRAMS_LONGER_THAN_CYCLE = 0x2001E,
  QSMD_IP_CHANNEL_DOES_NOT_FIT = 0x2001F,
  QSMD_NO_USABLE_LINE = 0x20020,
  QSMD_TOO_MANY_TELEGRAM_LOSSES = 0x20021,
  QSMD_TOO_MANY_SLAVES = 0x20022,
  QSMD_PHASE_ABOVE_4 = 0x20023,
  QSMD_EVENT_NUMBER_ABOVE_5 = 0x20024,
  QSMD_RING_RECOVERY_NOT_POSSIBLE = 0x20025,
  QSMD_INVALID_IP_MTU = 0x20026,
  QSMD_CP3_TRANSITION_CHECK = 0x20027,
  QSMD_CP4_TRANSITION_CHECK = 0x20028,
  QSMD_DIVCLK_TIME_TOO_LONG = 0x20029,
  QSMD_DIVCLK_TOO_MANY_PULSES = 0x2002A,
  QSMD_MISSING_MANDATORY_IDN = 0x2002B,
  QSMD_BOTH_CONFIG_CLASSES = 0x2002C,
  QSMD_UNSUPPORTED_COM_VERSION = 0x2002D,
  QSMD_NO_TELEGRAM_BUFFER = 0x2002E,
  QSMD_ADDRESS_OUT_OF_RANGE = 0x2002F,
  QSMD_TOO_MANY_CONN_FIXED = 0x20030,
  QSMD_TOO_MANY_CONN_VARIABLE = 0x20031,
  QSMD_INVALID_PROD_CONS_CODE = 0x20032,
  QSMD_NO_UNIQUE_RECOGNIZED_ADDRESSES = 0x20035,
  QSMD_SLAVE_NOT_CONFIGURED = 0x20036,
  QSMD_S_0_1024_FAILED = 0x20037,
  QSMD_EVENT_BEYOND_CYCLE = 0x20038,
  QSMD_INVALID_MASTER_JITTER = 0x20039,
  QSMD_CONN_CONFIG_FIRST = 0x21000,
  QSMD_CONN_TOO_MANY_MASTER = 0x21000,
  QSMD_CONN_TOO_MANY_SLAVE = 0x21001,
  QSMD_CONN_DOUBLE_PRODUCER = 0x21002,
  QSMD_CONN_MASTER_PROD_TYPE = 0x21003,
  QSMD_CONN_MASTER_CONS_TYPE = 0x21004,
  QSMD_CONN_SLAVE_PROD_TYPE = 0x21005,
  QSMD_CONN_PROD_CYCLE_TIME = 0x21006,
  QSMD_CONN_TOO_MANY_PRODUCERS = 0x21008,
  QSMD_CONN_NO_PRODUCER = 0x21009,
  QSMD_CONN_CONS_CYCLE_TIME = 0x2100A,
  QSMD_CONN_CONS_LENGTH = 0x2100B,
  QSMD_CONN_CONFIG_LAST = 0x2100B,
  QSMD_TX_RAM_EXHAUSTED = 0x2100D,
  QSMD_RX_RAM_EXHAUSTED = 0x2100E,
  QSMD_TOPOLOGY_CHANGED = 0x22000,
  QSMD_LINE_BREAK_UNKNOWN_TOPOLOGY = 0x22001,
  QSMD_CROSS_COPY_NOT_POSSIBLE = 0x22002,
  QSMD_RING_RECOVERY_FAILED = 0x22003,
  QSMD_RING_RECOVERED = 0x22004,
  QSMD_RING_OPEN_INVALID = 0x22005,
  QSMD_RING_OPEN_NOT_NEIGHBOURS = 0x22006,
  QSMD_RING_OPENED_AT_END = 0x22007,
  QSMD_HP_NOT_SUPPORTED = 0x23000,
  QSMD_HP_NOT_IN_RING = 0x23001,
  QSMD_HP_NO_LINE_END = 0x23002,
  QSMD_HP_OTHER_TOPOLOGY = 0x23003,
  QSMD_HP_TOPOLOGY_CHANGED = 0x23004,
  QSMD_HP_NO_NEW_SLAVE = 0x23005,
  QSMD_HP_TIMEOUT = 0x23006,
  QSMD_HP_SCAN_NO_SLAVE = 0x23007,
  QSMD_HP_SCAN_INVALID = 0x23008,
  QSMD_HP_SLAVE_ACTIVE = 0x23009,
  QSMD_HP_SLAVE_NOT_PROJECTED = 0x2300A,
  QSMD_HP_NO_SVC_OFFSET_ACK = 0x2300B,
  QSMD_HP_SLAVE_ERROR = 0x2300C,
  QSMD_HP_SVC_NOT_VALID = 0x2300D,
  QSMD_HP_NOT_FINISHED = 0x2300E,
  QSMD_HP_CANCELLED = 0x2300F,
};

// Events given to the callbacks.
enum QSMD_SIII_EVENT_NBR : uint32_t {
  QSMD_SIII_NO_EVENT = 0,
  QSMD_LINK_DOWN_PORT1 = 1,
  QSMD_LINK_DOWN_PORT2 = 2,
  QSMD_SIII_RING_BREAK = 3,
  QSMD_SIII_RING_CLOSED = 4,
  QSMD_SIII_CHANGE_TO_PHASE_0 = 5,
  QSMD_SIII_CHANGE_TO_PHASE_1 = 6,
  QSMD_SIII_CHANGE_TO_PHASE_2 = 7,
  QSMD_SIII_CHANGE_TO_PHASE_3 = 8,
  QSMD_SIII_CHANGE_TO_PHASE_4 = 9,
  QSMD_SIII_CHANGE_TO_NRT_MODE = 10,
  QSMD_SIII_PHASE_0_REACHED = 11,
  QSMD_SIII_PHASE_1_REACHED = 12,
  QSMD_SIII_PHASE_2_REACHED = 13,
  QSMD_SIII_PHASE_3_REACHED = 14,
  QSMD_SIII_PHASE_4_REACHED = 15,
  QSMD_SIII_NRT_MODE_REACHED = 16,
};
struct QSMD_SIII_EVENT {
  QSMD_SIII_EVENT_NBR eEventId;
};
static_assert(sizeof(QSMD_SIII_EVENT) == 4);

// Topology (usQSMD_Topology).
enum : uint16_t {
  QSMD_NO_LINK = 0,
  QSMD_TOPOLOGY_LINE_P1 = 1,
  QSMD_TOPOLOGY_LINE_P2 = 2,
  QSMD_TOPOLOGY_DOUBLE_LINE = 3,
  QSMD_TOPOLOGY_RING = 4,
  QSMD_TOPOLOGY_DEFECT_RING = 8,
};

// Limits.
constexpr uint16_t QSMD_MAX_SLAVES = 255;
constexpr uint16_t QSMD_MAX_DEVICE_ADD = 511;
constexpr uint16_t QSMD_MAX_CONN_PER_SLAVE = 202;
constexpr uint16_t QSMD_MAX_MASTER_CONN = 1000;
constexpr uint16_t QSMD_MAX_TEL = 4;
constexpr uint16_t QSMD_MIN_TEL_LENGTH = 40;
// The IP MTU the timing takes for CP3/CP4.
constexpr uint16_t QSMD_IP_MTU_MIN = 46;
constexpr uint16_t QSMD_IP_MTU_MAX = 1500;
constexpr uint16_t QSMD_MAX_TEL_LENGTH = 1494;
constexpr uint16_t QSMD_MAX_CONN_IDNS = 21;
constexpr uint32_t QSMD_MAX_AT_CONN_LIST = 52509;
constexpr uint16_t QSMD_STEP_DONE = 0x100;
constexpr uint32_t QSMD_TEL_BUFFER_BYTES = 24576;
constexpr uint32_t QSMD_TEL_BUFFER_RX_OFFSET = 8192;
constexpr uint32_t QSMD_DEFAULT_CYCLE_TIME_NS = 1000000;
constexpr uint16_t QSMD_DEFAULT_IP_MTU = 1500;
constexpr uint32_t QSMD_DEFAULT_SVC_BUSY_TIMEOUT_MS = 1000;
constexpr uint32_t QSMD_DEFAULT_DELAY_NS = 700;
constexpr uint16_t QSMD_DRIVER_MAJOR = 4;
constexpr uint16_t QSMD_DRIVER_MINOR = 14;
constexpr uint16_t QSMD_DRIVER_BUILD = 3;

// A step of a resumable procedure: the caller repeats the call, waiting
// ulWaitTime ms in between, while the result is 1; step 0 starts, step
// 0x100 is finished.
struct QSMD_FUNC_STATE {
  uint16_t usStep;
  uint32_t ulWaitTime;
};

// What the hardware initialisation and QSMD_SetCommParam take; the
// caller's parameter record has the same fields in this order.
struct QSMD_HW_INIT {
  uint32_t ulQSMD_CycleTimeP0_P2;  // ns
  uint32_t ulQSMD_IPChannelTime;   // 0: no IP channel
  uint16_t usQSMD_IP_MTU_P34;
  uint32_t boHotPlug;
  uint32_t boPciMode;  // the DMA engine is used
  uint32_t ulSVC_BusyTimeout;  // ms
};

// A Sercos list: current and maximum length in bytes, then the data.
template <unsigned N>
struct QSMD_SERC_LIST {
  uint16_t usActLength;
  uint16_t usMaxLength;
  uint16_t ausData[N];
};

struct QSMD_CONNECTION {
  uint16_t usTelegramType;  // 1 MDT, 2 AT
  uint16_t usConnSetup;     // bits 14..15: 3 producer, 2 consumer, else not configured
  uint16_t usConnNumber;
  uint16_t usTelAssignment;
  uint16_t usMaxLength;
  uint16_t usLength;
  uint16_t usConfigListActLength;
  uint16_t usConfigListMaxLength;
  uint32_t aulConfigList[QSMD_MAX_CONN_IDNS];
  uint32_t ulProdCycleTime;
  uint16_t usAllowedLosses;
  uint16_t usConnOption;
};
static_assert(sizeof(QSMD_CONNECTION) == 108);
static_assert(offsetof(QSMD_CONNECTION, usConnSetup) == 2 && offsetof(QSMD_CONNECTION, usConnNumber) == 4 &&
              offsetof(QSMD_CONNECTION, usTelAssignment) == 6 && offsetof(QSMD_CONNECTION, usMaxLength) == 8 &&
              offsetof(QSMD_CONNECTION, usLength) == 10);
// The configuration list: two length words and 21 IDNs, 88 bytes.
static_assert(offsetof(QSMD_CONNECTION, ulProdCycleTime) - offsetof(QSMD_CONNECTION, usConfigListActLength) == 88);
static_assert(offsetof(QSMD_CONNECTION, usAllowedLosses) == 104 && offsetof(QSMD_CONNECTION, usConnOption) == 106);

// Connection set-up word.
constexpr uint16_t QSMD_CONN_ROLE_MASK = 0xC000;
constexpr uint16_t QSMD_CONN_PRODUCER = 0xC000;
constexpr uint16_t QSMD_CONN_CONSUMER = 0x8000;
constexpr uint16_t QSMD_CONN_NON_CYCLIC = 0x0002;  // bits 0..1 of 2 or more

struct QSMD_SLAVE_CONFIG {
  uint16_t usS1000Count;
  uint16_t ausS1000[16];
  uint16_t usNumConnections;
  uint16_t usMaxConnections;  // from S-0-1051
  QSMD_CONNECTION arConnection[QSMD_MAX_CONN_PER_SLAVE];
  // Offsets in the telegrams (telegram number in bits 12..15, byte offset
  // in bits 0..11): device control in the MDT, device status in the AT,
  // service channel in the MDT and the AT.
  uint16_t usOffsetC_DEV;
  uint16_t usOffsetS_DEV;
  uint16_t usOffsetSVC_MDT;
  uint16_t usOffsetSVC_AT;
  // Timing words of the slave.
  uint32_t ulT1min;
  uint32_t ulTATMTSY;
  uint32_t ulTMTSG;
  uint32_t ulSlaveJitter;
  uint32_t ulDelayP1;
  uint32_t ulDelayP2;
  // Timing of phases 3 and 4: the slave's minimum feedback processing
  // time t5 (S-0-1005, 0 when it could not be read) and its allowed MST
  // losses (S-0-1003; the master sets it with the connections).
  uint32_t ulT5;
  uint16_t usAllowedMSTLosses;
};

// The cyclic timing of phases 3 and 4 (ns; lengths in bytes).
struct QSMD_COM_TIMING {
  uint32_t ulCommCycleTime_S01002;  // tScyc
  uint32_t ulATTxStartTimeT1_S01006;
  uint32_t ulQSMD_FeedbackT4_S01007;
  uint32_t ulCmdValidTimeT3_S01008;
  uint16_t usMDT_Length_S01010[QSMD_MAX_TEL];
  uint16_t usAT_Length_S01012[QSMD_MAX_TEL];
  uint32_t ulATCmdValidTimeT9_S01041;
  uint32_t ulRingDelay_S01015;
  uint32_t ulSyncJitter_S01023;
  uint32_t ulMinATStartTime;
  uint32_t ulEndofAT;
  uint32_t ulCalcRingDelay;
  // Real-time part of each telegram (length minus its service-channel part).
  uint16_t usMDT_RTLength[QSMD_MAX_TEL];
  uint16_t usAT_RTLength[QSMD_MAX_TEL];
  uint32_t ulTCNT_Offset;  // cycle-start offset
  uint32_t ulLatestEnd;
  uint16_t usTelOverhead;  // bytes per telegram
};

// 1: configuration.
struct QSMD_CONFIGURATION {
  QSMD_COM_TIMING rComTiming;
  uint32_t ulMasterJitter;
  uint32_t ulDelayMaster;
  uint32_t ulDelaySlave;
  uint32_t ulDelayCable;
  uint32_t ulTelegramGap;
  uint16_t usNumMasterConnections;
  QSMD_CONNECTION arMasterConnection[QSMD_MAX_MASTER_CONN];
  QSMD_SLAVE_CONFIG arSlaveConfig[QSMD_MAX_SLAVES];
  struct {
    uint32_t ulBegin_T6_S01017;
    uint32_t ulEnd_T7_S01017;
    uint32_t ulLatestTransmissionNRT;
  } rNRT_Channel;
  // Cycles with missing telegrams tolerated (10 from the master object).
  uint16_t usAllowedLosses;
};

struct QSMD_AT_CONN_ENTRY {
  uint16_t usSlaveIndex;
  uint16_t usConnIndex;
  uint16_t usConnNumber;
  uint16_t usLength;
  uint16_t usTelegram;
  uint16_t usOffset;
};
struct QSMD_MDT_CONN_ENTRY {
  uint16_t usSlaveIndex;
  uint16_t usConnIndex;
  uint16_t usMasterConnIndex;
  uint16_t usConnNumber;
  uint16_t usLength;
  uint16_t usOffset;
  uint16_t usTelegram;
};
struct QSMD_PRODUCER {
  uint16_t usConnNumber;
  uint16_t usLength;
  uint32_t ulCycleTime;
  uint16_t usDeviceIndex;  // 255 the master
  uint16_t usConnIndex;
  uint16_t usATListIndex;  // a slave producer's entry in the AT list
};
struct QSMD_CROSS_COPY {
  uint16_t usATConnIndex;
  uint16_t usConsumerAddress;
  uint16_t usProducerAddress;
};
struct QSMD_ACTIVE_CROSS_COPY {
  const uint16_t* pusSource;  // receive RAM
  uint16_t* pusDestination;   // transmit RAM
  uint16_t usWords;           // after the control word
};
constexpr uint32_t QSMD_MAX_PRODUCERS = 52509;
constexpr uint32_t QSMD_MAX_CROSS_COPY_AT_CONN = 51510;
constexpr uint16_t QSMD_MASTER_DEVICE_INDEX = 255;

// 2: connection lists and the phase error list.
struct QSMD_CONN_LISTS {
  uint32_t ulNumATConn;
  QSMD_AT_CONN_ENTRY arATConn[QSMD_MAX_AT_CONN_LIST];
  uint32_t ulNumMDTConn;
  QSMD_MDT_CONN_ENTRY arMDTConn[QSMD_MAX_MASTER_CONN];
  uint32_t ulNumCrossCopy;
  QSMD_CROSS_COPY arCrossCopy[QSMD_MAX_AT_CONN_LIST];
  uint32_t ulNumActiveCrossCopy;
  QSMD_ACTIVE_CROSS_COPY arActiveCrossCopy[QSMD_MAX_AT_CONN_LIST];
  // Producers found by the configuration check, and by number (index + 1).
  uint32_t ulNumProducers;
  QSMD_PRODUCER arProducer[QSMD_MAX_PRODUCERS];
  uint16_t ausProducerByNumber[65536];
  QSMD_SERC_LIST<QSMD_MAX_SLAVES> rPhaseErrorList;
};

// 3: the connection that failed the configuration check.
struct QSMD_CONFIG_ERROR {
  uint16_t usDeviceIndex;  // slave index, 255 the master, 0xFFFF none
  uint16_t usConnectionIndex;
  uint16_t usProducerDevice;  // the producer found (0xFFFF none)
  uint16_t usProducerIndex;
  uint16_t usConnectionNbr;
};

// 5: the slaves.
struct QSMD_DEVICE_LIST {
  uint16_t usNumRecogDevs;
  // The slaves that answered in the last CP0 scan, also beyond the
  // QSMD_MAX_SLAVES the lists hold (the scan then ends with
  // QSMD_TOO_MANY_SLAVES).
  uint16_t usNumAnsweringDevs;
  QSMD_SERC_LIST<QSMD_MAX_SLAVES> rProjSlaveList;
  QSMD_SERC_LIST<QSMD_MAX_SLAVES> rConfigSlaveList;
  uint16_t usNumProjDevs;
  uint16_t usNumConfigDevs;
  uint16_t ausSlaveIndex[QSMD_MAX_DEVICE_ADD + 1];      // by Sercos address
  uint16_t ausTopologyAddress[QSMD_MAX_DEVICE_ADD + 1];  // by Sercos address
  uint16_t ausTopologyPosition[QSMD_MAX_SLAVES];
};

// 6: per-slave service-channel transfer state.
struct QSMD_SVCH_STATE {
  uint16_t usState;
  uint16_t usStep;
  uint32_t ulTimer;
};

struct QSMD_RUNTIME_MSG {
  uint16_t usSlaveIndex;
  char acInfo[128];  // the longest text with room to spare
};

// Where each connection of the lists lies (by list index).
struct QSMD_MDT_INTERNAL {
  uint16_t* pusConnTxRamBuff0;
};
struct QSMD_AT_INTERNAL {
  uint16_t* pusActivePort;
  uint16_t* pusConnRxRamP1;
  uint16_t* pusConnRxRamP2;
  uint16_t* pusConnTxRam;  // its place in the transmitted AT
};

// A slave's service-channel container as the telegram set-up leaves it.
struct QSMD_SVC_CONTAINER {
  uint16_t usControl;
  uint16_t usStatus;
  uint16_t ausTransfer[2];
  uint16_t usFieldOffset;
  bool boHardware;
};

// One entry of a phase's event table.
struct QSMD_EVENT_ENTRY {
  uint32_t ulTime;  // ns after the cycle start
  uint16_t usType;
};
struct QSMD_EVENT_LIST {
  uint16_t usCount;
  QSMD_EVENT_ENTRY arEntry[QSMD_NUM_EVENT_REGS + 8];
};

// A slave's transfer as the driver runs it (one per slave index).
struct QSMD_SVCH_INTERN {
  uint16_t usSlaveIndex;
  uint32_t ulIdn;
  uint16_t usElement;
  uint16_t* pusData;
  uint32_t ulAttr;
  uint32_t* pulAttr;
  bool boIsList;
  bool boListLengthKnown;
  bool boAttrKnown;
  bool boIdnOpen;
  bool boPlainRetry;
  uint16_t usListAct;
  uint16_t usListMax;
  uint16_t usStep;        // element access: 32..35
  uint16_t usWordIndex;   // into the caller's data
  uint16_t usRemainWords;  // still to transfer
  uint16_t usLimitBytes;  // the caller's buffer
  bool boLastSegment;
  uint16_t usLength;  // bytes of the element
  uint16_t usListMode;
  uint16_t usPrio;
  uint16_t usSub;  // sub-step of the prepare state
  uint16_t usError;
  bool boInUse;
  bool boRequestWaiting;
  bool boCancel;
  const void* pvOwner;    // the request holding the channel
  const void* pvWaiting;  // the request it is reserved for
};
// An emulated container and its transfer.
constexpr unsigned QSMD_SVC_CONTAINER_WORDS = 64;
struct QSMD_SVC_EMU {
  uint16_t ausWord[QSMD_SVC_CONTAINER_WORDS];
  bool boActive;
  uint16_t usHandshakeCycles;
  uint16_t usBusyCycles;
};
// Slaves (and the IDN) that failed a phase's service-channel work.
struct QSMD_PHASE_ERROR_LIST {
  uint16_t usCount;
  uint32_t ulIdn;
  uint16_t ausSlaveIndex[QSMD_MAX_SLAVES];
  uint32_t aulCode[QSMD_MAX_SLAVES];
};

// ---- Communication phases and slave detection: state ---------------------

// The Sercos addresses that one port's AT0 brought back in CP0: its first
// word (where the next slave would write) and the valid entries in the
// order the slaves follow the port.
struct QSMD_SLAVE_ADD_LIST {
  uint16_t usHeader;
  uint16_t usAddressNmb;
  uint16_t ausAddress[256];
  // Every slave that answered, also those the list has no room for.
  uint16_t usAnswered;
};
// Ring-delay samples of one port (ns after the cycle-start offset).
constexpr uint16_t QSMD_RING_DELAY_SAMPLES = 64;
struct QSMD_RING_DELAY {
  uint16_t usSamples;
  uint32_t ulSum;
  uint32_t ulMin;  // 0xFFFFFFFF before the first sample
  uint32_t ulMax;
  uint32_t ulAverage;
};
// Bytes of the per-slave buffer of the procedure commands.
constexpr uint16_t QSMD_PROC_BUFFER_BYTES = 16;
struct QSMD_PHASE_STATE {
  int16_t sOldPhase;  // the phase a switch to CP0 leaves
  bool boMultipleAddresses;
  bool boCyclicDataValid;
  // The scan's counters (signed: they are looked at below zero).
  int16_t sDetectAttempts;
  int16_t sDetectStable;
  uint32_t ulDetectWait;  // ms, the scan's own wait
  uint16_t usDetectCycle;  // number of the core's cycle the scan read last
  // The recognised addresses in Sercos list form (bytes 510 at most).
  QSMD_SERC_LIST<QSMD_MAX_SLAVES> rRecogDevAddList;
  // Slave index of the last slave of the line on each port (0xFFFF none).
  uint16_t ausLastSlaveIndex[2];
  QSMD_RING_DELAY arRingDelay[2];
  // The procedure commands of the phase switches.
  QSMD_FUNC_STATE rProcState;
  // CP4: the slaves whose records asked for the core's container (bit 15).
  uint32_t aulUnitServed[(QSMD_MAX_SLAVES + 31) / 32];
  uint16_t ausProcBuffer[QSMD_MAX_SLAVES][QSMD_PROC_BUFFER_BYTES / 2];
};

// ---- Timing of phases 3 and 4: work records -------------------------------------

// The service-channel work of the phase-2 timing steps, one transfer after
// another per slave, all slaves side by side.
constexpr unsigned QSMD_TIMING_BUF_WORDS = 48;  // a configuration list with its lengths
struct QSMD_TIMING_WORK {
  uint16_t usSub;                          // part of the running step
  uint16_t ausItem[QSMD_MAX_SLAVES];       // each slave's next transfer
  uint8_t aucState[QSMD_MAX_SLAVES];       // 0 next transfer, 1 reading, 2 writing, 3 finished
  uint16_t aausBuf[QSMD_MAX_SLAVES][QSMD_TIMING_BUF_WORDS];
  uint32_t ulMinATStart;                   // largest minimum t1 read so far
  bool boMinATStartRead;
};

// ---- Ring recovery, line break and hot plug: state ---------------------------------
struct QSMD_RING_STATE {
  uint16_t usRingDefect;           // 0 none, 1 the break is seen from P1, 2 from P2
  bool boSvcPending;               // service-channel routing to follow the sides
  bool boComModePending;           // port mode to follow the topology
  bool aboLineComplete[2];         // a defect ring's side reaches its break
  uint32_t aulPortStatus[2];       // the ports' telegram status as the last check read it
  // Closing: per line end (P1, P2) loop-back seen and fast forward
  // commanded, the previous values, the cycles they have been stable.
  bool aboLoopSeen[2], aboFastForward[2];
  bool aboLoopSeenPrev[2], aboFastForwardPrev[2];
  uint16_t usStable;
  uint16_t ausCommanded[2];        // slaves told to fast forward (0xFFFF none)
  QSMD_FUNC_STATE rProc;           // the S-0-1024 procedure after closing
  // Opening: the slaves and their commands; towards which port.
  uint16_t ausOpenSlave[2];
  uint16_t ausOpenCommand[2];
  uint16_t usOpenCount;
  bool boOpenTowardsP1, boOpenTowardsP2;
  // Where each slave's service-channel field was last pointed here, and
  // its P1 copy then.
  uint16_t* apusSvcAt[QSMD_MAX_SLAVES];
  uint16_t* apusSvcAtP1[QSMD_MAX_SLAVES];
};

// Hot plug: the fields of both ports as sent and as received, the port
// in use, the counters of the step in process, the line end and the
// slaves found. The state is usHotPlugStep (0xFFFF inactive, 0 running,
// 1 scanning done, 2 finished).
constexpr uint16_t QSMD_HP_MAX_FOUND = 16;
struct QSMD_HOTPLUG_FIELD {
  uint16_t usAddress;
  uint16_t usControl;
  uint32_t ulInfo;
};
struct QSMD_HOTPLUG_STATE {
  QSMD_HOTPLUG_FIELD arSent[2];
  QSMD_HOTPLUG_FIELD arReceived[2];
  uint16_t usPort;          // 0 P1, 1 P2
  uint16_t usTopology;      // the topology the procedure started in
  uint16_t usSub;           // parameter or slave in process
  uint16_t usRepeat;        // repetitions sent of the current one
  uint16_t usCycles;        // cycles waited in the current step
  uint16_t usEndSlave;      // slave index of the line end, 0xFFFF: the line is empty
  uint16_t ausFound[QSMD_HP_MAX_FOUND];
  uint16_t usFound;
  uint32_t ulError;         // code of the error exit
  // The newcomers' parameter transfer: only the marked slaves take part in
  // the service-channel work and procedures while boOnlyNew is set.
  bool boOnlyNew;
  bool aboNew[QSMD_MAX_SLAVES];
  QSMD_FUNC_STATE rProc;    // the procedure command in process
  uint32_t ulMinATStart;    // the bus's minimum AT start, kept
};

// 7: the private part.
struct QSMD_PRIV {
  // Telegram images.
  uint32_t* pulSERC3_MDT_Data[QSMD_MAX_TEL];
  uint32_t* pulSERC3_AT_Data[QSMD_MAX_TEL];
  uint8_t* pucSERC3_MDT_RTData[QSMD_MAX_TEL];
  uint8_t* pucSERC3_AT_RTData[QSMD_MAX_TEL];
  uint16_t usSERC3_MDT_Length[QSMD_MAX_TEL];
  uint16_t usSERC3_AT_Length[QSMD_MAX_TEL];
  uint16_t* pusSERC3_Rx_AT_RTData[QSMD_MAX_TEL];
  QSMD_MDT_INTERNAL arMDTInternalStruct[QSMD_MAX_MASTER_CONN];
  QSMD_AT_INTERNAL arATInternalStruct[QSMD_MAX_AT_CONN_LIST];
  // Transmit image of each telegram's service-channel and real-time part,
  // and where each AT starts in receive RAM (P1's copy; P2's follows all).
  uint8_t* apucMDT_SVC[QSMD_MAX_TEL];
  uint8_t* apucAT_TxRT[QSMD_MAX_TEL];
  uint16_t ausAT_RxOffset[QSMD_MAX_TEL];
  uint16_t usAT_RxTotal;
  // Expected telegram status (a bit per configured AT), last status per
  // port, the loss counters and the telegram set-up flag.
  uint32_t ulExpTelStatus;
  uint32_t aulTelStatus[2];
  uint16_t usLossCountCP0;
  uint16_t usLossCount;
  bool boTelConfigured;
  bool boRingFromP2;  // this cycle's ATs were taken from P2
  uint16_t usDefectRingDebounce;
  bool boRingRecovery;  // ring recovery or line break being handled
  // Hot-plug field of phase 3: cycles since the layout.
  uint32_t ulHPFieldCycle;
  uint16_t usHPCycles;
  uint16_t usHPCycles100ms;
  uint16_t usMDT_SVCControl2[QSMD_MAX_SLAVES];  // kept at the end of phase 2
  QSMD_SVC_CONTAINER arSVC[QSMD_MAX_SLAVES];
  uint16_t usSVCPort;
  // DMA channel 0 of the cyclic transmit image.
  uint32_t ulDMATxLocal;
  uint32_t ulDMATxWords;
  uint8_t* pucDMATxHost;
  // Communication version carried by CP0's MDT0, telegrams of CP1/CP2.
  uint8_t aucComVersion[4];
  uint16_t usNumTelCP12;
  uint32_t ulActCycleTime;
  // CYC_CLK settings and the six event times (0xFFFFFFFF: disabled).
  uint32_t ulCycClkValue;
  uint16_t usCycClkMode;
  uint32_t aulEventTime[6];
  // Step words of the procedures.
  uint16_t usDetectStep;
  uint16_t usHotPlugStep;
  uint16_t usRingStep;
  // The addresses seen in CP0's AT0 on P1 and on P2.
  QSMD_SLAVE_ADD_LIST rSlaveAvailable;
  QSMD_SLAVE_ADD_LIST rSlaveAvailable2;
  QSMD_HW_INIT rHW_Init_Struct;
  uint32_t boUseDMA;
  uint32_t boDMAInt;  // DMA completion by interrupt
  uint32_t ulSVCIntBits;
  bool bSERC3_AT_P1_SVC;
  bool bSERC3_AT_P2_SVC;
  bool bSERC3_MDT_Valid;
  bool bSERC3_AT_Valid;
  uint32_t aulRingDelay[8];
  bool aboPortActive[2];
  bool boPhaseReached;
  uint32_t aulSCPBits[QSMD_MAX_SLAVES];
  uint16_t* parS_DEV[2][QSMD_MAX_SLAVES];
  uint16_t* parActiveS_DEV[QSMD_MAX_SLAVES];
  uint16_t* parC_DEV[QSMD_MAX_SLAVES];
  uint16_t* parSVC_Mdt[QSMD_MAX_SLAVES];
  uint16_t* parSVC_At[QSMD_MAX_SLAVES];
  uint32_t aulSVCFinished[(QSMD_MAX_SLAVES + 31) / 32];
  uint8_t aucRxOnP1[QSMD_MAX_SLAVES];
  // The IP driver's callbacks and their event record.
  void* pvUserArg;
  QSMD_DRIVER_CB rDriverCB;
  QSMD_SIII_EVENT rEvent;
  uint16_t usSVCMaxBusyCycles;
  uint16_t usSVCMaxHandshakeCycles;
  QSMD_SVCH_INTERN rSvchIntern[QSMD_MAX_SLAVES];
  QSMD_SVC_EMU arSvcEmu[QSMD_MAX_SLAVES];
  uint16_t usSvcEmuActive;
  QSMD_PHASE_ERROR_LIST rPhaseErrors;
  QSMD_RUNTIME_MSG rQSMD_RuntimeError;
  QSMD_RUNTIME_MSG rQSMD_RuntimeWarning;
  uint16_t* pusNumConfigDevs;  // bound to the configured-slave count
  // Delay parameters of the timing (ns).
  uint32_t ulDelayMaster;
  uint32_t ulDelaySlave;
  uint32_t ulDelayCable;
  QSMD_PHASE_STATE rPhase;
  QSMD_TIMING_WORK rTimingWork;
  QSMD_RING_STATE rRing;
  QSMD_HOTPLUG_STATE rHotPlug;
};

struct QSMD_INSTANCE {
  QSMD_CONFIGURATION rConfiguration;  // 1
  QSMD_CONN_LISTS rConnLists;         // 2
  QSMD_CONFIG_ERROR rConfig_Error;    // 3
  // 4
  uint16_t arDevStatus[QSMD_MAX_SLAVES];  // each configured slave's S-DEV
  uint16_t arDevControl[QSMD_MAX_SLAVES];  // C-DEV words sent every cycle
  uint16_t usTelErrorCount;  // cycles with missing telegrams (stops at 0xFFFF)
  int16_t sQSMD_Phase;
  uint16_t usQSMD_TopologyPrev;
  uint16_t usQSMD_Topology;
  uint16_t usSercAddrLastSlaveP1;
  uint16_t usSercAddrLastSlaveP2;
  QSMD_SERC_LIST<QSMD_MAX_SLAVES> rRecogAddrListP1;
  QSMD_SERC_LIST<QSMD_MAX_SLAVES> rRecogAddrListP2;
  QSMD_DEVICE_LIST rQSMD_DeviceList;  // 5
  // 6
  uint8_t* prTelBuffer;   // the host mirror of transmit and receive RAM
  uint8_t* prTelBuffer2;  // its bus address for the DMA engine
  QSMD_SVCH_STATE arSVCH[QSMD_MAX_SLAVES];
  QSMD_PRIV rPriv;            // 7
  QSMD_HAL_STRUCT rQSMD_HAL;  // 8
};

// What the driver reports about itself.
struct QSMD_VERSION {
  uint16_t usCoreIdent;
  uint16_t usCoreBits13_15;
  uint16_t usCoreVersion;
  uint16_t usCoreRelease;
  uint16_t usDriverMajor;
  uint16_t usDriverMinor;
  uint16_t usDriverBuild;
  char caHardware[16];
  char caDriverVersion[32];
  char caDriverDate[16];
};

uint32_t QSMD_Initialize(QSMD_INSTANCE* prInst, const QSMD_HAL_ADDR* prAddr, const QSMD_HAL_ADDR* prAddr2);
uint32_t QSMD_InitHardware(QSMD_INSTANCE* prInst, QSMD_FUNC_STATE* prState, const QSMD_HW_INIT* prParam);
uint32_t QSMD_ResetHardware(QSMD_INSTANCE* prInst);
uint32_t QSMD_SetCommParam(QSMD_INSTANCE* prInst, const QSMD_HW_INIT* prParam);
uint32_t QSMD_SetComVersion(QSMD_INSTANCE* prInst, uint8_t ucVersion);
uint32_t QSMD_Version(QSMD_INSTANCE* prInst, QSMD_VERSION* prOut);
// 0 when a cycle time suits phases 0 to 2: at least 1 ms (2 ms in mode 1),
// a multiple of 250 µs and at most 65 ms; else QSMD_INVALID_CYCLE_TIME.
uint32_t QSMD_CheckcycleTime_CP12(uint16_t usMode, uint32_t ulCycleTimeNs);

// ---- Telegram set-up of the phases ------------------------------------------

// Checks every connection record; the failing one is named in rConfig_Error.
uint32_t QSMD_CheckConfiguration(QSMD_INSTANCE* prInst);
uint32_t QSMD_BuildConnectionList(QSMD_INSTANCE* prInst);
uint32_t QSMD_BuildCrossCopyTable(QSMD_INSTANCE* prInst);
uint32_t QSMD_CrossCopyConfig(QSMD_INSTANCE* prInst);
void QSMD_CrossCopyRTData(QSMD_INSTANCE* prInst);
void QSMD_GetTelegramPosition(uint16_t usTopologyPosition, uint16_t* pusTelegram, uint16_t* pusPosition);
void QSMD_SaveSVCControlMDTPhase2(QSMD_INSTANCE* prInst);
void QSMD_Telegram_Clear(QSMD_INSTANCE* prInst, void* pvAddress, uint32_t ulBytes, uint16_t usValue);
uint32_t QSMD_Set_Register_P0(QSMD_INSTANCE* prInst);
uint32_t QSMD_Set_Register_P1(QSMD_INSTANCE* prInst);
uint32_t QSMD_Set_Register_P3(QSMD_INSTANCE* prInst);
uint32_t QSMD_Config_TX_Tel_P0(QSMD_INSTANCE* prInst);
uint32_t QSMD_Config_TX_Tel_P1(QSMD_INSTANCE* prInst);
uint32_t QSMD_Config_TX_Tel_P2(QSMD_INSTANCE* prInst);
uint32_t QSMD_Config_TX_Tel_P3(QSMD_INSTANCE* prInst);
uint32_t QSMD_Config_RX_Tel_P0(QSMD_INSTANCE* prInst);
uint32_t QSMD_Config_RX_Tel_P1(QSMD_INSTANCE* prInst);
uint32_t QSMD_Config_RX_Tel_P2(QSMD_INSTANCE* prInst);
uint32_t QSMD_Config_RX_Tel_P3(QSMD_INSTANCE* prInst);
// Writes the event table sorted by time, the two end-of-cycle entries last.
void QSMD_Sort_Events(QSMD_INSTANCE* prInst, QSMD_EVENT_LIST* prList);

// ---- Service channel ---------------------------------------------------------

// A caller's request for one slave's service channel; the caller keeps it
// and calls the macro with it until usState shows a finished state.
struct QSMD_SVCH_MACRO_STRUCT {
  uint16_t usSlaveIndex;  // bit 15: the core's service-channel unit
  uint16_t usReserved0;
  uint32_t ulIdn;
  uint16_t usElement;  // 1 data status .. 7 operation data
  uint16_t usReserved1;
  uint16_t* pusData;
  uint16_t usPrio;        // 1 may interrupt a list transfer of priority 0
  uint16_t usDataLength;  // bytes of pusData
  uint16_t usListMode;    // 0 fixed, 1 list, 2 only the two length words
  uint16_t usReserved2;
  uint32_t* pulAttr;  // null: the driver keeps the attribute
  uint16_t usSvchError;
  uint16_t usState;
  uint16_t usCancel;
  uint16_t usInterrupted;
  uint16_t usWaitIfBusy;
  uint16_t usReserved3;
};
typedef void (*QSMD_SVCH_CALLBACK)(QSMD_INSTANCE* prInst, QSMD_SVCH_MACRO_STRUCT* prMacro);

// Macro states.
enum : uint16_t {
  QSMD_SVCH_START = 0,
  QSMD_SVCH_OPEN = 1,
  QSMD_SVCH_PREPARE = 2,
  QSMD_SVCH_FINAL = 3,
  QSMD_SVCH_DONE = 4,
  QSMD_SVCH_CMD_SETTING = 5,
  QSMD_SVCH_CMD_SET = 6,
  QSMD_SVCH_CMD_CLEARING = 7,
  QSMD_SVCH_CMD_CLEARED = 8,
  QSMD_SVCH_CMD_READ_STATUS = 10,
  QSMD_SVCH_CMD_WAIT_STATUS = 11,
  QSMD_SVCH_CMD_STATUS_READ = 12,
  QSMD_SVCH_ERROR = 13,
  QSMD_SVCH_DATA_NOT_VALID = 20,
};
// Steps of one element access.
enum : uint16_t { QSMD_SVC_STEP_START = 32, QSMD_SVC_STEP_WAIT = 33, QSMD_SVC_STEP_LAST = 34, QSMD_SVC_STEP_DONE = 35 };

uint32_t QSMD_ReadSVCH(QSMD_INSTANCE* prInst, QSMD_SVCH_MACRO_STRUCT* prMacro, QSMD_SVCH_CALLBACK fnCb);
uint32_t QSMD_WriteSVCH(QSMD_INSTANCE* prInst, QSMD_SVCH_MACRO_STRUCT* prMacro, QSMD_SVCH_CALLBACK fnCb);
uint32_t QSMD_SetCommand(QSMD_INSTANCE* prInst, QSMD_SVCH_MACRO_STRUCT* prMacro, QSMD_SVCH_CALLBACK fnCb);
uint32_t QSMD_ClearCommand(QSMD_INSTANCE* prInst, QSMD_SVCH_MACRO_STRUCT* prMacro, QSMD_SVCH_CALLBACK fnCb);
uint32_t QSMD_ReadCmdStatus(QSMD_INSTANCE* prInst, QSMD_SVCH_MACRO_STRUCT* prMacro, QSMD_SVCH_CALLBACK fnCb);
// One element access each (steps 32..35 of the record); 1 while it runs.
uint32_t QSMD_OpenIDN(QSMD_INSTANCE* prInst, QSMD_SVCH_INTERN* prIntern, QSMD_SVCH_CALLBACK fnCb);
uint32_t QSMD_GetDataStatus(QSMD_INSTANCE* prInst, QSMD_SVCH_INTERN* prIntern, QSMD_SVCH_CALLBACK fnCb);
uint32_t QSMD_GetName(QSMD_INSTANCE* prInst, QSMD_SVCH_INTERN* prIntern, QSMD_SVCH_CALLBACK fnCb);
uint32_t QSMD_GetAttribute(QSMD_INSTANCE* prInst, QSMD_SVCH_INTERN* prIntern, QSMD_SVCH_CALLBACK fnCb);
uint32_t QSMD_GetUnit(QSMD_INSTANCE* prInst, QSMD_SVCH_INTERN* prIntern, QSMD_SVCH_CALLBACK fnCb);
uint32_t QSMD_GetMin(QSMD_INSTANCE* prInst, QSMD_SVCH_INTERN* prIntern, QSMD_SVCH_CALLBACK fnCb);
uint32_t QSMD_GetMax(QSMD_INSTANCE* prInst, QSMD_SVCH_INTERN* prIntern, QSMD_SVCH_CALLBACK fnCb);
uint32_t QSMD_GetData(QSMD_INSTANCE* prInst, QSMD_SVCH_INTERN* prIntern, QSMD_SVCH_CALLBACK fnCb);
uint32_t QSMD_PutData(QSMD_INSTANCE* prInst, QSMD_SVCH_INTERN* prIntern, QSMD_SVCH_CALLBACK fnCb);
uint32_t QSMD_GetListLength(QSMD_INSTANCE* prInst, QSMD_SVCH_INTERN* prIntern, QSMD_SVCH_CALLBACK fnCb);
uint32_t QSMD_ResetSVCH(QSMD_INSTANCE* prInst, uint16_t usSlaveIndex, QSMD_SVCH_CALLBACK fnCb);
uint32_t QSMD_CheckSvchInt(QSMD_INSTANCE* prInst, uint32_t* pulOut);  // 8 words
uint32_t QSMD_ClearSvchInt(QSMD_INSTANCE* prInst, const uint32_t* pulMask);  // 8 words
uint32_t QSMD_ClearInternalSVCInterrupts(QSMD_INSTANCE* prInst);
uint16_t* QSMD_GetAtServiceChannel(QSMD_INSTANCE* prInst, uint16_t usPort, uint16_t usTopologyPosition);
uint16_t* QSMD_GetMdtServiceChannel(QSMD_INSTANCE* prInst, uint16_t usSlaveIndex);
uint32_t QSMD_Init_Soft_SVC(QSMD_INSTANCE* prInst);
uint32_t QSMD_Record_SVC_Error(QSMD_INSTANCE* prInst, QSMD_SVCH_MACRO_STRUCT* prMacro, uint16_t usSlaveIndex,
                               uint32_t ulCode);
// Busy and handshake limits for the phase's cycle time, into the unit's
// control register as well.
void QSMD_SVCSetLimits(QSMD_INSTANCE* prInst, uint32_t ulCycleTimeNs, int16_t sPhase);

// ---- Cyclic data, events and timers -------------------------------------------

// papusTarget / papusSource: one pointer per entry of the AT / MDT
// connection list (null: no target or source); may be null themselves.
uint32_t QSMD_ReadAT(QSMD_INSTANCE* prInst, uint16_t* const* papusTarget);
uint32_t QSMD_WriteMDT(QSMD_INSTANCE* prInst, const uint16_t* const* papusSource);
// The service channel emulation: one step per cycle.
uint32_t QSMD_TxRxSoftCont(QSMD_INSTANCE* prInst);
uint32_t QSMD_EventControl(QSMD_INSTANCE* prInst, uint16_t usEvent, uint16_t usEnable, uint32_t ulTimeNs);
uint32_t QSMD_PrepareCYCCLK(QSMD_INSTANCE* prInst, uint16_t usFlagA, uint16_t usFlagB, uint16_t usFlagC,
                            uint32_t ulValue);
uint32_t QSMD_SetCYCCLK(QSMD_INSTANCE* prInst);
uint32_t QSMD_Enable_CYCCLK_Input(QSMD_INSTANCE* prInst, uint16_t usOn);
uint32_t QSMD_SetCONCLK(QSMD_INSTANCE* prInst, uint16_t usEnable, uint16_t usOptionA, uint16_t usOptionB);
uint32_t QSMD_ConfigDIVCLK(QSMD_INSTANCE* prInst, uint16_t usEnable, uint16_t usOptionA, uint16_t usOptionB,
                           uint16_t usOutput, uint32_t ulPulses, uint32_t ulPeriodNs, uint32_t ulStartNs);
uint32_t QSMD_Retrigger_System_Timer(QSMD_INSTANCE* prInst);
bool QSMD_IsRunning_System_Timer(QSMD_INSTANCE* prInst);
uint32_t QSMD_Get_TCNT(QSMD_INSTANCE* prInst, uint32_t* pulTcnt);
uint32_t QSMD_Get_TCNT_Relative(QSMD_INSTANCE* prInst, int32_t* plTcnt);
uint32_t QSMD_IntControl(QSMD_INSTANCE* prInst, uint32_t ulMask, uint32_t ulOutConfig);
uint32_t QSMD_CheckInt(QSMD_INSTANCE* prInst, uint32_t* pulInt);
uint32_t QSMD_ClearInt(QSMD_INSTANCE* prInst, uint32_t ulMask);
uint32_t QSMD_CheckDMAInt(QSMD_INSTANCE* prInst, uint32_t* pulInt);
uint32_t QSMD_ClearDMAInt(QSMD_INSTANCE* prInst, uint32_t ulMask);
bool QSMD_IsBusy_DMA_Transfer(QSMD_INSTANCE* prInst);
uint32_t QSMD_DMA_Read_Rx_Ram(QSMD_INSTANCE* prInst);
uint32_t QSMD_DMA_Write_Tx_Ram(QSMD_INSTANCE* prInst, uint8_t* pucHost, const uint16_t* pusSource);
uint32_t QSMD_DMA_Read_Rx_Ram_CP02(QSMD_INSTANCE* prInst, uint32_t ulPciAddr, uint32_t ulLocalAddr, uint32_t ulWords);
uint32_t QSMD_Read_Rx_Ram(QSMD_INSTANCE* prInst, void* pvDest, const void* pvSrc, uint32_t ulWords);
uint32_t QSMD_Write_Tx_Ram(QSMD_INSTANCE* prInst, void* pvDest, const void* pvSrc, uint32_t ulWords);
uint32_t QSMD_GetCommCounter(QSMD_INSTANCE* prInst, uint16_t usPort, QSMD_HAL_COMM_COUNTER* prOut);
uint32_t QSMD_ResetSercosErrorCounter(QSMD_INSTANCE* prInst, uint16_t usPort);
uint32_t QSMD_RuntimeError(QSMD_INSTANCE* prInst, uint16_t usSlaveIndex, const char* pcText);
uint32_t QSMD_RuntimeWarning(QSMD_INSTANCE* prInst, uint16_t usSlaveIndex, const char* pcText);
uint32_t QSMD_Set_NRT_Mode(QSMD_INSTANCE* prInst, const QSMD_HW_INIT* prParam);

// ---- Communication phases and slave detection -------------------------------

// The phase switches: resumable by the step record (0 starts, 0x100 is
// finished); 1 while in progress, 0 done, 2 done with duplicate slave
// addresses (CP0), 4 the phase is already active, else the error.
// *ppusRecogList gets the recognised addresses in Sercos list form.
uint32_t QSMD_SetPhase0(QSMD_INSTANCE* prInst, QSMD_FUNC_STATE* prState, uint16_t** ppusRecogList);
// pusProjList: the projected addresses in Sercos list form.
uint32_t QSMD_SetPhase1(QSMD_INSTANCE* prInst, QSMD_FUNC_STATE* prState, const uint16_t* pusProjList);
uint32_t QSMD_SetPhase2(QSMD_INSTANCE* prInst, QSMD_FUNC_STATE* prState);
// parMacro: one service-channel record per slave index (255).
uint32_t QSMD_SetPhase3(QSMD_INSTANCE* prInst, QSMD_FUNC_STATE* prState, QSMD_SVCH_MACRO_STRUCT* parMacro);
uint32_t QSMD_SetPhase4(QSMD_INSTANCE* prInst, QSMD_FUNC_STATE* prState, QSMD_SVCH_MACRO_STRUCT* parMacro);

// Steps shared by the switches.
void QSMD_Announce_New_Phase(QSMD_INSTANCE* prInst, uint16_t usPhase);
void QSMD_Start_New_Phase_Prepare(QSMD_INSTANCE* prInst, uint16_t usPhase);
uint32_t QSMD_Start_New_Phase_Check(QSMD_INSTANCE* prInst, uint16_t usPhase);
uint32_t QSMD_Finish_Phase_Check(QSMD_INSTANCE* prInst, uint16_t usPhase);
// usMode 0: lists the slaves still showing the phase's sign (0x2000A);
// 1: those not showing it (0x2000B).
uint32_t QSMD_CheckPhase0(QSMD_INSTANCE* prInst, uint16_t usMode);
uint32_t QSMD_CheckPhase1(QSMD_INSTANCE* prInst, uint16_t usMode);
uint32_t QSMD_CheckPhase2(QSMD_INSTANCE* prInst, uint16_t usMode);
uint32_t QSMD_CheckPhase34(QSMD_INSTANCE* prInst, uint16_t usMode);

// Slave detection in CP0 (its own step word), the address lists and their checks.
uint32_t QSMD_Detect_Available_Slaves(QSMD_INSTANCE* prInst);
// Reads the port's (1 or 2) AT0 addresses; true when the list changed.
bool QSMD_GetSlaveAddresses(QSMD_INSTANCE* prInst, uint16_t usPort);
uint32_t QSMD_CheckSlaveAdresses(QSMD_INSTANCE* prInst);
void QSMD_Build_Recog_Slave_AddList(QSMD_INSTANCE* prInst);
uint32_t QSMD_Check_Slave_Addresses(QSMD_INSTANCE* prInst);
uint32_t QSMD_ScanOperDrives(QSMD_INSTANCE* prInst, const uint16_t* pusProjList);
// Clears every device list; returns 255.
uint32_t QSMD_DeleteDeviceList(QSMD_INSTANCE* prInst);

// Phase register: phase + 16 while the switch bit is set.
uint32_t QSMD_GetPhase(QSMD_INSTANCE* prInst, uint16_t* pusPhase);
uint32_t QSMD_GetTopology(QSMD_INSTANCE* prInst, QSMD_SERC_LIST<QSMD_MAX_SLAVES>* prListP1,
                          QSMD_SERC_LIST<QSMD_MAX_SLAVES>* prListP2);
uint16_t QSMD_Read_C_Dev(QSMD_INSTANCE* prInst, uint16_t usSlaveIndex);
uint32_t QSMD_IdentifySlave(QSMD_INSTANCE* prInst, uint16_t usSlaveIndex, uint16_t usOn);
uint32_t QSMD_Write_C_IF(QSMD_INSTANCE* prInst);

// Procedure commands over all slaves in parallel (S-0-0127 / S-0-0128;
// S-0-1024 on the slaves whose communication profile has bit 0).
uint32_t QSMD_CP_TransitionCheck(QSMD_INSTANCE* prInst, QSMD_FUNC_STATE* prState, QSMD_SVCH_MACRO_STRUCT* parMacro,
                                 uint32_t ulIdn);
uint32_t QSMD_Proceed_Cmd_S_0_1024(QSMD_INSTANCE* prInst, QSMD_FUNC_STATE* prState, QSMD_SVCH_MACRO_STRUCT* parMacro);

// Ring delay: one sample per port of usPorts (bit 0 P1, bit 1 P2) while
// fewer than 64 were taken; the result as S-0-1015 wants it; the
// calculated one into ulCalcRingDelay.
void QSMD_MeasureRingdelay(QSMD_INSTANCE* prInst, uint16_t usPorts);
uint32_t QSMD_Determination_Ringdelay(QSMD_INSTANCE* prInst);
uint32_t QSMD_Calculate_RingDelay(QSMD_INSTANCE* prInst);

// ---- Timing of phases 3 and 4 ------------------------------------------------------
// The phase-2 steps that read what the slaves support and need, compute the
// telegram layout and timing of phases 3 and 4 and write it to the slaves.
// The resumable ones take the service-channel requests of all slave indexes
// (QSMD_MAX_SLAVES records) and run the transfers of all slaves side by
// side; every slave that fails goes into the phase error list, whose first
// code is the result.

// Communication-profile bits (per slave, from S-0-1000).
constexpr uint32_t QSMD_SCP_SYNC = 1u << 0;        // takes part in synchronisation
constexpr uint32_t QSMD_SCP_FIXCFG = 1u << 28;     // fixed configuration
constexpr uint32_t QSMD_SCP_VARCFG = 1u << 29;     // variable configuration
constexpr uint32_t QSMD_SCP_CLASSES = QSMD_SCP_FIXCFG | QSMD_SCP_VARCFG;
// IDN with structure parts: number, element, instance.
constexpr uint32_t QSMD_IDN(uint32_t ulNumber, uint32_t ulInstance = 0, uint32_t ulElement = 0) {
  return ulNumber | ulElement << 16 | ulInstance << 24;
}
// Timing methods: the IP channel after the ATs, between MDTs and ATs with
// the ATs as early as possible, or with the ATs as late as possible.
enum : uint16_t { QSMD_METHOD_NRT_AFTER_AT = 1, QSMD_METHOD_NRT_BEFORE_AT = 2, QSMD_METHOD_AT_LATE = 3 };

uint32_t QSMD_CheckVersion(QSMD_INSTANCE* prInst, QSMD_FUNC_STATE* prState, QSMD_SVCH_MACRO_STRUCT* prMacros);
uint32_t QSMD_Get_S1000(QSMD_INSTANCE* prInst, QSMD_SVCH_MACRO_STRUCT* prMacros);
uint32_t QSMD_Build_SCP_BitList(QSMD_INSTANCE* prInst);
uint32_t QSMD_GetTimingData(QSMD_INSTANCE* prInst, QSMD_FUNC_STATE* prState, QSMD_SVCH_MACRO_STRUCT* prMacros);
uint32_t QSMD_WriteSetup(QSMD_INSTANCE* prInst, QSMD_SVCH_MACRO_STRUCT* prMacros);
uint32_t QSMD_ReadSetup(QSMD_INSTANCE* prInst, QSMD_SVCH_MACRO_STRUCT* prMacros);
// usMethod 1..3; usNrtTimeUs the IP channel's length in µs (0: none).
uint32_t QSMD_CalculateTiming(QSMD_INSTANCE* prInst, uint16_t usMethod, uint32_t ulNrtTimeUs);
// The longest IP channel (us) that a cycle of ulCycleNs can carry after its
// ATs: QSMD_CalculateTiming's window with the least traffic (one MDT and one
// AT of the shortest length, no ring delay, no slave jitter, no CYC_CLK).
uint32_t QSMD_MaxNrtTimeUs(uint32_t ulCycleNs, uint32_t ulMasterJitterNs);
uint32_t QSMD_TransmitTiming(QSMD_INSTANCE* prInst, QSMD_FUNC_STATE* prState, QSMD_SVCH_MACRO_STRUCT* prMacros);
uint32_t QSMD_Transmit_SCP_Basic(QSMD_INSTANCE* prInst, QSMD_SVCH_MACRO_STRUCT* prMacros);
uint32_t QSMD_Transmit_SCP_VarCFG(QSMD_INSTANCE* prInst, QSMD_SVCH_MACRO_STRUCT* prMacros);
uint32_t QSMD_Transmit_SCP_Sync(QSMD_INSTANCE* prInst, QSMD_SVCH_MACRO_STRUCT* prMacros);
uint32_t QSMD_Transmit_SCP_NRT(QSMD_INSTANCE* prInst, QSMD_SVCH_MACRO_STRUCT* prMacros);

// ---- Ring recovery, line break and hot plug ---------------------------------------
// Topology commands in the device control word (bits 12..13).
enum : uint16_t { QSMD_CDEV_FAST_FORWARD = 0, QSMD_CDEV_LOOP_BACK_P1 = 0x1000, QSMD_CDEV_LOOP_BACK_P2 = 0x2000 };
// The topology of the last check and what it saw, for the debugger.
extern uint16_t g_usPort1Status, g_usPort2Status, g_usPort1Activ, g_usPort2Activ, g_usLineStatus, g_usQSMD_RingDefect;
extern QSMD_PRIV* g_prSercPrivData;
extern uint32_t g_qsmd_CheckTopo, g_qsmd_NotCheckTopo;

// Every cycle from CP1 on: 0 unchanged, QSMD_TOPOLOGY_CHANGED, or
// QSMD_NO_USABLE_LINE.
uint32_t QSMD_CheckTopology(QSMD_INSTANCE* prInst);
// Re-routes the slaves' data after a change of topology.
uint32_t QSMD_LineBreakMngmnt(QSMD_INSTANCE* prInst);
void QSMD_SearchLineBreakPoint(QSMD_INSTANCE* prInst);
void QSMD_SearchLineDefectPoint(QSMD_INSTANCE* prInst);
void QSMD_ComModeMngmnt4LineBreak(QSMD_INSTANCE* prInst);
void QSMD_SVCMngmnt4LineBreak(QSMD_INSTANCE* prInst);
uint32_t QSMD_SetC_DevTopology(QSMD_INSTANCE* prInst, uint16_t usCommand, uint16_t usSlaveIndex);
// Closes a double line back into a ring; 1 while in process,
// QSMD_RING_RECOVERED when the ring is closed again.
uint32_t QSMD_RecoverRingTopology(QSMD_INSTANCE* prInst, QSMD_FUNC_STATE* prState, QSMD_SVCH_MACRO_STRUCT* prMacros);
// Opens a ring at a slave (the other address 0) or between two
// neighbours.
uint32_t QSMD_OpenRing(QSMD_INSTANCE* prInst, QSMD_FUNC_STATE* prState, uint16_t usAddressA, uint16_t usAddressB);
// Adds slaves at the end of a running line in CP4; the found addresses
// into pusAddressList (count in bytes, maximum, addresses).
uint32_t QSMD_HotPlug(QSMD_INSTANCE* prInst, QSMD_FUNC_STATE* prState, uint16_t* pusAddressList, uint16_t usCancel);
// After QSMD_HotPlug: the newcomers' parameters of CP2 to CP4 and their
// transition procedures.
uint32_t QSMD_TransHP2Para(QSMD_INSTANCE* prInst, QSMD_FUNC_STATE* prState, QSMD_SVCH_MACRO_STRUCT* prMacros,
                           uint16_t usCancel);
uint32_t QSMD_HotUnplug(QSMD_INSTANCE* prInst);
bool QSMD_IsHotplugSupported(QSMD_INSTANCE* prInst);
uint32_t QSMD_SetHP_Phase0(QSMD_INSTANCE* prInst);
uint32_t QSMD_SetHP_Phase1(QSMD_INSTANCE* prInst);
uint32_t QSMD_SetHP_Phase2(QSMD_INSTANCE* prInst);
