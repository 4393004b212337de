#pragma once
// The telegrams controllers of one machine exchange to synchronise their
// clocks and their encoder data: one raw Ethernet frame each, EtherType
// 0x9000 behind an 802.1Q tag of priority 7, five little-endian header
// words and a packed payload of fixed size per type.

#include <cstddef>
#include <cstdint>

// Telegram type codes.
enum : uint16_t {
  SYNC_CLOCK_MASTER_TEL_CODE = 1,
  SYNC_CLOCK_SLAVE_TEL_CODE = 2,
  SYNC_DATA_IN_TEL_CODE = 3,
  SYNC_DATA_OUT_TEL_CODE = 4,
  SYNC_REQUEST_TEL_CODE = 5,
  SYNC_MASTER_CONFIG_TEL_CODE = 7,
  SYNC_SLAVE_CONFIG_TEL_CODE = 8,
  SYNC_PUBLISHER_CONFIG_TEL_CODE = 9,
  SYNC_SUBSCRIBER_CONFIG_TEL_CODE = 10,
  SYNC_DIAGNOSIS_TEL_CODE = 11,
  SYNC_PROT_VER_TEL_CODE = 12,
  SYNC_CRT_STATE_TEL_CODE = 13,
};

// Frame layout.
constexpr uint16_t kSyncEtherType = 0x9000;
constexpr uint16_t kSyncVlanTpid = 0x8100;
constexpr uint16_t kSyncVlanTci = 0xE000;  // priority 7, CFI 0, VLAN 0
constexpr uint16_t kSyncHeaderWord = 0x0101;
constexpr uint16_t kSyncProtocolVersion = 0x0101;
constexpr unsigned kSyncEtherHeader = 18;  // addresses, tag, EtherType
constexpr unsigned kSyncFrameHeader = 28;  // plus the five header words
constexpr unsigned kSyncTelHeader = 10;    // the five header words

#pragma pack(push, 1)

// Telegram header, from the frame's offset 18 on.
struct SyncTelHeader {
  uint16_t uwHeader;   // 0x0101
  uint16_t uwCounter;  // per-controller telegram counter
  uint16_t uwLength;   // payload bytes
  uint16_t uwCode;     // type code
  uint16_t uwLength2;  // payload bytes again
};
static_assert(sizeof(SyncTelHeader) == kSyncTelHeader);

struct SyncSubTelDataMaster {
  uint32_t ulTimeStamp;  // µs
  uint16_t uwControlWord;
  uint16_t uwSyncCnt;
  uint32_t aulUserData[4];
  uint32_t ulGlobalTimer1;
};
static_assert(sizeof(SyncSubTelDataMaster) == 28);

struct SyncSubTelDataSlave {
  uint32_t ulTimeStamp;  // µs
  uint16_t uwStatusWord;
  uint16_t uwGap;  // not written
  uint32_t ulState;
  uint32_t ulSyncQuality;
  uint32_t aulUserData[4];
  uint32_t ulGlobalTimer1;
};
static_assert(sizeof(SyncSubTelDataSlave) == 36);
static_assert(offsetof(SyncSubTelDataSlave, ulState) == 8);

// No field is defined: only the size.
struct SyncDataIn {
  uint8_t abData[8];
};
static_assert(sizeof(SyncDataIn) == 8);

struct SyncDataOut {
  uint16_t uiID;
  uint32_t ulLastSendTime;
  uint32_t ulLastSendPos;
  uint32_t ulUserData[4];
};
static_assert(sizeof(SyncDataOut) == 26);

struct SyncDataMasterRequest {
  uint16_t uwCode;  // 11, 12 or 13
};
static_assert(sizeof(SyncDataMasterRequest) == 2);

struct SyncDataMasterConfig {
  uint16_t uwMasterCycleTime;  // ms
  uint16_t uwSlaveCycleTime;   // ms
  uint16_t uwMasterID;
  uint16_t uwMasterCycleErrorLimit;
  char acMasterIPAdd[16];
};
static_assert(sizeof(SyncDataMasterConfig) == 24);

struct SyncDataSlaveConfig {
  char acIPAdd[16];
  char acFWVersion[22];
  uint16_t uwDataID;
};
static_assert(sizeof(SyncDataSlaveConfig) == 40);

struct SyncDataPublisherConfig {
  uint16_t PublisherID;
  uint16_t uiSyncDataCycleTime;
  uint16_t uiSyncDataDelay;
};
static_assert(sizeof(SyncDataPublisherConfig) == 6);

// No field is defined: only the size.
struct SyncDataSubscriberConfig {
  uint8_t abData[2];
};
static_assert(sizeof(SyncDataSubscriberConfig) == 2);

struct SyncSubTelDataDiagnosis {
  uint16_t uwDiagCode;
  char acDiagText[15];
};
static_assert(sizeof(SyncSubTelDataDiagnosis) == 17);

struct SyncDataProtocolVersion {
  uint16_t uwProtVersion;
};
static_assert(sizeof(SyncDataProtocolVersion) == 2);

struct SyncDataCrtState {
  uint32_t ulState;
};
static_assert(sizeof(SyncDataCrtState) == 4);

// A received frame as the receive routine queues it for the receive task.
struct RxUserTelegram {
  uint32_t ulLocalTimeStamp;  // µs
  uint32_t ulLocalTimer1;     // ms
  uint32_t ulTsc;             // low 32 bits of the time-stamp counter
  uint8_t abSource[6];
  uint8_t abDestination[6];
  uint16_t uwType;    // 0x9000, or 0x8100 for a frame still tagged
  uint16_t uwLength;  // length of the frame's first buffer
  uint8_t abData[100];
  // Bytes of abData the routine copied (at most 100): a telegram is read
  // only as far as they reach, never from an older frame's bytes.
  uint16_t uwCopied;
};
static_assert(sizeof(RxUserTelegram) == 130);
static_assert(offsetof(RxUserTelegram, abData) == 28);

// Clock telegrams with the reception's three words in front.
struct SyncClockDataMaster {
  uint32_t ulLocalTimeStamp;
  uint32_t ulLocalTimer1;
  uint32_t ulTsc;
  SyncSubTelDataMaster stMaster;
};
static_assert(sizeof(SyncClockDataMaster) == 40);

struct SyncClockDataSlave {
  uint32_t ulLocalTimeStamp;
  uint32_t ulLocalTimer1;
  uint32_t ulTsc;
  SyncSubTelDataSlave stSlave;
};
static_assert(sizeof(SyncClockDataSlave) == 48);

struct SyncClockData {
  uint32_t ulTimeStamp;
  uint32_t ulLocalTimeStamp;
  uint16_t uwCnt;
};
static_assert(sizeof(SyncClockData) == 10);

#pragma pack(pop)

// The payload size of a type code; 0 for a code that has no payload type.
constexpr uint16_t SyncPayloadSize(uint16_t uwCode) {
  switch (uwCode) {
    case SYNC_CLOCK_MASTER_TEL_CODE: return sizeof(SyncSubTelDataMaster);
    case SYNC_CLOCK_SLAVE_TEL_CODE: return sizeof(SyncSubTelDataSlave);
    case SYNC_DATA_IN_TEL_CODE: return sizeof(SyncDataIn);
    case SYNC_DATA_OUT_TEL_CODE: return sizeof(SyncDataOut);
    case SYNC_REQUEST_TEL_CODE: return sizeof(SyncDataMasterRequest);
    case SYNC_MASTER_CONFIG_TEL_CODE: return sizeof(SyncDataMasterConfig);
    case SYNC_SLAVE_CONFIG_TEL_CODE: return sizeof(SyncDataSlaveConfig);
    case SYNC_PUBLISHER_CONFIG_TEL_CODE: return sizeof(SyncDataPublisherConfig);
    case SYNC_SUBSCRIBER_CONFIG_TEL_CODE: return sizeof(SyncDataSubscriberConfig);
    case SYNC_DIAGNOSIS_TEL_CODE: return sizeof(SyncSubTelDataDiagnosis);
    case SYNC_PROT_VER_TEL_CODE: return sizeof(SyncDataProtocolVersion);
    case SYNC_CRT_STATE_TEL_CODE: return sizeof(SyncDataCrtState);
    default: return 0;
  }
}
