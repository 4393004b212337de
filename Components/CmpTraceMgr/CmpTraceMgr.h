#pragma once
// The trace manager: named trace packets, each a set of records that
// sample one variable into a ring buffer of time-stamped entries. Samples
// are taken after the outputs of an IEC task are written, in the device
// tasks of other components, or from values a caller hands over; a
// trigger on a variable crossing a level ends the recording after a
// post-trigger count, and a condition variable gates the samples. Clients
// reach it through service group 15, IEC code through the tracemgr*
// functions; packets are written to "<packet>.trace.csv" at exit and
// created again at the next start.
//
// Handles are the addresses of the packet and record blocks (pool memory,
// below 4 GiB, so IEC code and the wire carry them in 32 bits).
// Configuration records are laid out as IEC code lays them out: their
// pointer fields are 32 bits wide.

#include "Addr32.h"
#include "CMUtils.h"  // RTS_GUID
#include "CmpBinTagUtil.h"
#include "CmpIecHandle.h"
#include "CmpItf.h"
#include "SysInternalLib.h"  // TYPE3_*

#define TYPE3_ENUM 25
#define TYPE3_ARRAY 26
#define TYPE3_USERDEF 28
#define TYPE3_LTIME 37

#define CMPID_CmpTraceMgr 112
#define CLASSID_CCmpTraceMgr 81
#define ITFID_ICmpTraceMgr 69
#define CMP_VERSION_CmpTraceMgr 0x03040300

#define TRACE_COMPONENT_NAME "CmpTraceMgr"
#define TRACE_SETTINGS_SECTION "CmpTraceMgr"
// The bytes all record buffers together may take: packets are made by
// clients, and their buffers must leave memory to the rest.
#define TRACE_KEY_MAX_BUFFER_BYTES "Records.MaxBufferBytes"
#define TRACE_MAX_BUFFER_BYTES_DEFAULT (64 * 1024 * 1024)
#define TRACE_KEY_MAX_PACKETS "Packets.Max"
#define TRACE_MAX_PACKETS_DEFAULT 64
#define TRACE_FILE_SUFFIX ".trace.csv"
#define TRACE_FILE_VERSION 0x03040315u
#define SRV_GROUP_TRACE 15

// Packet states.
#define TRACE_PACKET_DISABLED 1
#define TRACE_PACKET_ENABLED 2
#define TRACE_PACKET_STARTED 3
#define TRACE_PACKET_STOPPED 4

// Trigger states.
#define TRACE_TRIGGER_NONE 0
#define TRACE_TRIGGER_ENABLED 1
#define TRACE_TRIGGER_ARMED 2
#define TRACE_TRIGGER_TRIGGERED 3

// Packet flags.
#define TRACE_PACKET_FLAG_COMPLETE 0x01u
#define TRACE_PACKET_FLAG_STORE 0x02u
#define TRACE_PACKET_FLAG_CONDITION 0x04u
#define TRACE_PACKET_FLAG_MICROSECONDS 0x20u

// Trigger flags and edges.
#define TRACE_TRIGGER_FLAG_IN_FILE 0x01u
#define TRACE_TRIGGER_FLAG_UPDATES 0x04u
#define TRACE_EDGE_RISING 1
#define TRACE_EDGE_FALLING 2
#define TRACE_EDGE_BOTH 3

// Address kinds (AddrFlags).
#define TRACE_ADDR_FETCH 0x01u
#define TRACE_ADDR_IOPARAMETER 0x02u
#define TRACE_ADDR_IOPARAMETER2 0x04u
#define TRACE_ADDR_ABSOLUTE 0x10u
#define TRACE_ADDR_AREA 0x20u
#define TRACE_ADDR_PROPERTY 0x40u

// Results of this component besides the usual ones.
#define ERR_TRACE_SKIPPED 10  // the update was left out by EveryNCycles
#define ERR_TRACE_MORE 27     // more entries than the caller's buffer holds

// The slot of an IEC task's cycle at which its packets sample.
#define TRACE_TASK_SLOT 75000
// A read that cannot get a consistent copy in this time gives up (5).
#define TRACE_READ_TIMEOUT_MS 5000
// Longest value a record or trigger holds.
#define TRACE_MAX_VALUE 8
// Names up to this many bytes (terminator included) live in place.
#define TRACE_NAME_INPLACE 32
// A file line with its line feed; the reader's read-ahead buffer.
#define TRACE_FILE_LINE 256

// Events (provider 112, parameter version 1).
#define EVT_TracePacketCreate 0x00010001
#define EVT_TracePacketDelete 0x00010002
#define EVT_TraceAddRecord 0x00010003
#define EVT_TraceRemoveRecord 0x00010004
#define EVT_TracePacketComplete 0x00010005
#define EVT_TracePacketStateChanged 0x00010006
#define EVT_TraceUpdateRecord 0x00010007
#define EVT_TracePacketTrigger 0x00010008
#define EVT_TracePacketSample 0x00010009
#define EVTPARAMID_TracePacket 1
#define EVTPARAMID_TraceRecord 2
#define EVTVERSION_CmpTraceMgr 1

// Where a traced value lives: AddrFlags, then four words read by the kind.
typedef struct tagTraceVariableAddress {
  RTS_UI32 AddrFlags;
  union {
    struct {
      RTS_UI32 Offset;
      RTS_UI16 Area;
      RTS_UI16 usFill;
      RTS_UI32 aulFill[2];
    } AreaOffset;  // 0x20, 0x20 with 0x10
    struct {
      RTS_UI32 Address;
      RTS_UI32 aulFill[3];
    } Absolute;  // 0x10
    struct {
      RTS_UI32 ParameterID;
      RTS_UI32 ByteOffset;
      RTS_UI32 ModuleType;
      RTS_UI32 Instance;
    } IoParameter;  // 0x02 (0x04)
    struct {
      RTS_UI32 InstanceOffset;
      RTS_UI16 InstanceArea;
      RTS_UI16 usFill1;
      RTS_UI32 PropertyFunctionOffset;
      RTS_UI16 PropertyFunctionArea;
      RTS_UI16 usFill2;
    } Property;  // 0x40
    RTS_UI32 aulWord[4];
  };
} TraceVariableAddress;
static_assert(sizeof(TraceVariableAddress) == 20, "trace variable address");

typedef struct tagTraceVariable {
  Ptr32<char> pszName;
  TraceVariableAddress Address;
  RTS_UI32 Class;
  RTS_UI32 Size;
} TraceVariable;
static_assert(sizeof(TraceVariable) == 32, "trace variable");

// One value of the trigger variable's type, low bytes used.
typedef struct {
  RTS_UI8 abyValue[TRACE_MAX_VALUE];
} TriggerValue;

typedef struct tagTraceTrigger {
  TraceVariable Variable;
  TriggerValue Level;
  RTS_UI32 Flags;
  RTS_UI8 Edge;
  RTS_UI8 Position;
  RTS_UI16 usFill;
  RTS_UI32 UpdatesAfterTrigger;
} TraceTrigger;
static_assert(sizeof(TraceTrigger) == 52, "trace trigger");

typedef struct tagTracePacketConfiguration {
  Ptr32<char> pszName;
  Ptr32<char> pszApplicationName;
  Ptr32<char> pszIecTaskName;
  Ptr32<char> pszComment;
  Ptr32<TraceTrigger> pTrigger;      // null: no trigger
  Ptr32<TraceVariable> pCondition;  // null: no condition
  RTS_UI32 EveryNCycles;
  RTS_UI32 BufferEntries;
  RTS_UI32 Flags;
  RTS_GUID DataGuid;  // filled by TraceMgrPacketGetConfig only
} TracePacketConfiguration;
static_assert(sizeof(TracePacketConfiguration) == 52, "packet configuration");

typedef struct tagTraceRecordConfiguration {
  Ptr32<char> pszVariableName;
  TraceVariableAddress Address;
  RTS_UI32 Class;
  RTS_UI32 Size;
  RTS_UI32 GraphColor;
  RTS_UI32 GraphType;
  RTS_UI32 MinWarningColor;
  RTS_UI32 MaxWarningColor;
  float CriticalLowerLimit;
  float CriticalUpperLimit;
  RTS_UI8 ActivateMinWarning;
  RTS_UI8 ActivateMaxWarning;
  RTS_UI8 YAxis;
  RTS_UI8 byFill;
} TraceRecordConfiguration;
static_assert(sizeof(TraceRecordConfiguration) == 60, "record configuration");

// A sample as stored and delivered: the time stamp, then Size value
// bytes, packed.
#pragma pack(push, 1)
typedef struct tagTraceRecordEntry {
  RTS_UI32 ulTimestamp;
  RTS_UI8 abyValue[TRACE_MAX_VALUE];
} TraceRecordEntry;
#pragma pack(pop)

typedef struct tagTraceState {
  RTS_UI32 ulState;
  RTS_UI32 ulReserved;
  RTS_UI64 ullStartTime;
  RTS_UI32 ulTriggerState;
  RTS_UI32 ulTriggerClockTime;
  RTS_UI64 ullTriggerTime;
} TraceState;
static_assert(sizeof(TraceState) == 32, "trace state");
static_assert(offsetof(TraceState, ullTriggerTime) == 24, "trace state");

typedef struct tagTriggerState {
  RTS_UI32 ulTriggerState;
  RTS_UI32 ulTriggerClockTime;
  RTS_UI64 ullTriggerTime;
} TriggerState;
static_assert(sizeof(TriggerState) == 16, "trigger state");

// A name of a packet or record: in place up to 30 characters, else a
// heap copy.
typedef struct tagTraceName {
  RTS_UI32 bAllocated;
  union {
    char sz[TRACE_NAME_INPLACE];
    char* psz;
  };
} TraceName;

typedef struct tagTraceRecord {
  TraceRecordConfiguration Config;  // its name points to Name
  TraceName Name;
  RTS_UI32 ulWriteOffset;
  RTS_UI32 ulOldestOffset;  // 0xFFFFFFFF until the buffer has wrapped
  RTS_UI32 ulEntrySize;
  RTS_UI32 ulBufferSize;
  RTS_UI32 ulSamplesSinceTrigger;
  RTS_UI8* pBuffer;
  RTS_UI32 ulUpdateCounter;
  RTS_UI32 ulUpdateMark;  // bit 1: a sample was written
} TraceRecord;

typedef struct tagTracePacket {
  TraceName Name;
  TraceTrigger Trigger;  // its variable name points to TriggerVariableName
  RTS_UI32 ulState;
  RTS_UI32 ulReserved;
  RTS_UI64 ullStartTime;
  RTS_UI32 ulTriggerState;
  RTS_UI32 ulTriggerClockTime;
  RTS_UI64 ullTriggerTime;
  RTS_HANDLE hTask;
  TraceName ApplicationName;
  RTS_GUID DataGuid;
  TraceName IecTaskName;
  RTS_UI32 EveryNCycles;
  TraceVariable Condition;
  RTS_UI32 Flags;
  RTS_UI32 BufferEntries;
  RTS_UI32 ulPostTrigger;
  TriggerValue PreviousTriggerValue;
  TraceName TriggerVariableName;
  TraceName ConditionVariableName;
  TraceName Comment;
  RTS_HANDLE hRecordList;  // an empty pool: the locked list head
  alignas(4) RTS_UI8 abyRecordList[20];
} TracePacket;

// Parameter records of the events.
typedef struct {
  Ptr32<TracePacket> pPacket;
} EVTPARAM_TracePacket;
typedef struct {
  Ptr32<TracePacket> pPacket;
  Ptr32<TraceRecord> pRecord;
} EVTPARAM_TraceRecord;

// The interface, in slot order.
#define CMPTRACEMGR_API(X)                                                                              \
  X(RTS_HANDLE, TraceMgrPacketCreate, (TracePacketConfiguration * pConfig, RTS_RESULT * pResult),       \
    (pConfig, pResult))                                                                                 \
  X(RTS_RESULT, TraceMgrPacketDelete, (RTS_HANDLE hPacket), (hPacket))                                  \
  X(RTS_HANDLE, TraceMgrPacketOpen, (const char* pszName, RTS_RESULT* pResult), (pszName, pResult))     \
  X(RTS_RESULT, TraceMgrPacketClose, (RTS_HANDLE hPacket), (hPacket))                                   \
  X(RTS_RESULT, TraceMgrPacketComplete, (RTS_HANDLE hPacket), (hPacket))                                \
  X(RTS_RESULT, TraceMgrPacketGetConfig, (RTS_HANDLE hPacket, TracePacketConfiguration * pConfig),      \
    (hPacket, pConfig))                                                                                 \
  X(RTS_RESULT, TraceMgrPacketGetStartTime, (RTS_HANDLE hPacket, RTS_UI64 * pullStartTime),             \
    (hPacket, pullStartTime))                                                                           \
  X(RTS_HANDLE, TraceMgrPacketGetFirst, (RTS_RESULT * pResult), (pResult))                              \
  X(RTS_HANDLE, TraceMgrPacketGetNext, (RTS_HANDLE hPrevPacket, RTS_RESULT * pResult),                  \
    (hPrevPacket, pResult))                                                                             \
  X(RTS_RESULT, TraceMgrPacketStart, (RTS_HANDLE hPacket), (hPacket))                                   \
  X(RTS_RESULT, TraceMgrPacketStop, (RTS_HANDLE hPacket), (hPacket))                                    \
  X(RTS_RESULT, TraceMgrPacketRestart, (RTS_HANDLE hPacket), (hPacket))                                 \
  X(RTS_RESULT, TraceMgrPacketGetState, (RTS_HANDLE hPacket, TraceState * pState), (hPacket, pState))   \
  X(RTS_RESULT, TraceMgrPacketSetTriggerState, (RTS_HANDLE hPacket, TriggerState * pState),             \
    (hPacket, pState))                                                                                  \
  X(RTS_RESULT, TraceMgrPacketEnableTrigger, (RTS_HANDLE hPacket), (hPacket))                           \
  X(RTS_RESULT, TraceMgrPacketDisableTrigger, (RTS_HANDLE hPacket), (hPacket))                          \
  X(RTS_RESULT, TraceMgrPacketResetTrigger, (RTS_HANDLE hPacket), (hPacket))                            \
  X(RTS_RESULT, TraceMgrPacketEnable, (RTS_HANDLE hPacket), (hPacket))                                  \
  X(RTS_RESULT, TraceMgrPacketDisable, (RTS_HANDLE hPacket), (hPacket))                                 \
  X(RTS_RESULT, TraceMgrPacketReadBegin, (RTS_HANDLE hPacket), (hPacket))                               \
  X(RTS_HANDLE, TraceMgrPacketReadFirst,                                                                \
    (RTS_HANDLE hPacket, RTS_UI8 * pBuffer, RTS_UI32 * pulSize, RTS_RESULT * pResult),                  \
    (hPacket, pBuffer, pulSize, pResult))                                                               \
  X(RTS_HANDLE, TraceMgrPacketReadFirst2,                                                               \
    (RTS_HANDLE hPacket, RTS_UI8 * pBuffer, RTS_UI32 ulTimestamp, RTS_UI32 * pulSize, RTS_RESULT * pResult), \
    (hPacket, pBuffer, ulTimestamp, pulSize, pResult))                                                  \
  X(RTS_HANDLE, TraceMgrPacketReadNext,                                                                 \
    (RTS_HANDLE hPacket, RTS_HANDLE hPrevRecord, RTS_UI8 * pBuffer, RTS_UI32 * pulSize, RTS_RESULT * pResult), \
    (hPacket, hPrevRecord, pBuffer, pulSize, pResult))                                                  \
  X(RTS_HANDLE, TraceMgrPacketReadNext2,                                                                \
    (RTS_HANDLE hPacket, RTS_HANDLE hPrevRecord, RTS_UI8 * pBuffer, RTS_UI32 ulTimestamp,               \
     RTS_UI32 * pulSize, RTS_RESULT * pResult),                                                         \
    (hPacket, hPrevRecord, pBuffer, ulTimestamp, pulSize, pResult))                                     \
  X(RTS_RESULT, TraceMgrPacketRead,                                                                     \
    (RTS_HANDLE hPacket, RTS_HANDLE hRecord, RTS_UI8 * pBuffer, RTS_UI32 * pulSize),                    \
    (hPacket, hRecord, pBuffer, pulSize))                                                               \
  X(RTS_RESULT, TraceMgrPacketRead2,                                                                    \
    (RTS_HANDLE hPacket, RTS_HANDLE hRecord, RTS_UI8 * pBuffer, RTS_UI32 ulTimestamp, RTS_UI32 * pulSize), \
    (hPacket, hRecord, pBuffer, ulTimestamp, pulSize))                                                  \
  X(RTS_RESULT, TraceMgrPacketReadEnd, (RTS_HANDLE hPacket), (hPacket))                                 \
  X(RTS_RESULT, TraceMgrPacketStore, (RTS_HANDLE hPacket, const char* pszFileName), (hPacket, pszFileName)) \
  X(RTS_HANDLE, TraceMgrPacketRestore, (const char* pszFileName, RTS_RESULT* pResult),                  \
    (pszFileName, pResult))                                                                             \
  X(RTS_RESULT, TraceMgrPacketCheckTrigger, (RTS_HANDLE hPacket), (hPacket))                            \
  X(RTS_HANDLE, TraceMgrRecordAdd,                                                                      \
    (RTS_HANDLE hPacket, TraceRecordConfiguration * pConfig, RTS_RESULT * pResult),                     \
    (hPacket, pConfig, pResult))                                                                        \
  X(RTS_RESULT, TraceMgrRecordRemove, (RTS_HANDLE hPacket, RTS_HANDLE hRecord), (hPacket, hRecord))     \
  X(RTS_RESULT, TraceMgrRecordGetConfig,                                                                \
    (RTS_HANDLE hPacket, RTS_HANDLE hRecord, TraceRecordConfiguration * pConfig),                       \
    (hPacket, hRecord, pConfig))                                                                        \
  X(RTS_HANDLE, TraceMgrRecordGetFirst, (RTS_HANDLE hPacket, RTS_RESULT * pResult), (hPacket, pResult)) \
  X(RTS_HANDLE, TraceMgrRecordGetNext, (RTS_HANDLE hPacket, RTS_HANDLE hPrevRecord, RTS_RESULT * pResult), \
    (hPacket, hPrevRecord, pResult))                                                                    \
  X(RTS_RESULT, TraceMgrRecordUpdate, (RTS_HANDLE hPacket, RTS_HANDLE hRecord), (hPacket, hRecord))     \
  X(RTS_RESULT, TraceMgrRecordUpdate2,                                                                  \
    (RTS_HANDLE hPacket, RTS_HANDLE hRecord, RTS_UI8 * pEntries, RTS_UI32 ulSize),                      \
    (hPacket, hRecord, pEntries, ulSize))                                                               \
  X(RTS_RESULT, TraceMgrRecordUpdate3,                                                                  \
    (RTS_HANDLE hPacket, RTS_HANDLE hRecord, RTS_UI8 * pValue, RTS_UI32 ulSize),                        \
    (hPacket, hRecord, pValue, ulSize))                                                                 \
  X(RTS_RESULT, TraceMgrDeviceTaskUpdate, (const char* pszTaskName), (pszTaskName))

CMP_DECLARE_API(CMPTRACEMGR_API)
CMP_DECLARE_ITF(ICmpTraceMgr, CMPTRACEMGR_API)
CMP_DECLARE_ENTRY(CmpTraceMgr)

// Writes every packet under its default name and lists it in the
// settings; creates the listed packets again from their files.
RTS_RESULT TraceStoreAll(void);
RTS_RESULT TraceRestoreAll(void);

// The handler of group 15 (registered with the router handle first); it
// finishes the request itself (0), or answers 2 (content shorter than
// announced) or 770 (unknown service).
RTS_RESULT TarceMgrServiceHandler(RTS_HANDLE hRouter, RTS_UI32 ulChannelId, HEADER_TAG* pHeaderTag,
                                  PROTOCOL_DATA_UNIT pduData, PROTOCOL_DATA_UNIT pduSendBuffer);

// Whether a trace file name stays where trace files belong on the card:
// no "..", no absolute name, no drive.
bool TraceFileNameAllowed(const char* pszFileName);

/* ---- IEC records: the API's arguments as 32-bit fields, then the result ---- */

typedef struct {
  Ptr32<TracePacketConfiguration> pConfig;
  Ptr32<RTS_RESULT> pResult;
  RTS_UI32 TraceMgrPacketCreate;
} tracemgrpacketcreate_struct;
typedef struct {
  Ptr32<char> pszName;
  Ptr32<RTS_RESULT> pResult;
  RTS_UI32 TraceMgrPacketOpen;
} tracemgrpacketopen_struct;
// The functions that take a packet handle alone.
typedef struct {
  RTS_UI32 hPacket;
  RTS_RESULT Result;
} tracemgrpacket_struct;
typedef struct {
  RTS_UI32 hPacket;
  Ptr32<TracePacketConfiguration> pConfig;
  RTS_RESULT TraceMgrPacketGetConfig;
} tracemgrpacketgetconfig_struct;
typedef struct {
  RTS_UI32 hPacket;
  Ptr32<RTS_UI64> pullStartTime;
  RTS_RESULT TraceMgrPacketGetStartTime;
} tracemgrpacketgetstarttime_struct;
typedef struct {
  Ptr32<RTS_RESULT> pResult;
  RTS_UI32 TraceMgrPacketGetFirst;
} tracemgrpacketgetfirst_struct;
typedef struct {
  RTS_UI32 hPrevPacket;
  Ptr32<RTS_RESULT> pResult;
  RTS_UI32 TraceMgrPacketGetNext;
} tracemgrpacketgetnext_struct;
typedef struct {
  RTS_UI32 hPacket;
  Ptr32<TraceState> pState;
  RTS_RESULT TraceMgrPacketGetState;
} tracemgrpacketgetstate_struct;
typedef struct {
  RTS_UI32 hPacket;
  Ptr32<TriggerState> pState;
  RTS_RESULT TraceMgrPacketSetTriggerState;
} tracemgrpacketsettriggerstate_struct;
typedef struct {
  RTS_UI32 hPacket;
  Ptr32<RTS_UI8> pBuffer;
  Ptr32<RTS_UI32> pulSize;
  Ptr32<RTS_RESULT> pResult;
  RTS_UI32 TraceMgrPacketReadFirst;
} tracemgrpacketreadfirst_struct;
typedef struct {
  RTS_UI32 hPacket;
  RTS_UI32 hPrevRecord;
  Ptr32<RTS_UI8> pBuffer;
  Ptr32<RTS_UI32> pulSize;
  Ptr32<RTS_RESULT> pResult;
  RTS_UI32 TraceMgrPacketReadNext;
} tracemgrpacketreadnext_struct;
typedef struct {
  RTS_UI32 hPacket;
  Ptr32<char> pszFileName;
  RTS_RESULT TraceMgrPacketStore;
} tracemgrpacketstore_struct;
typedef struct {
  Ptr32<char> pszFileName;
  Ptr32<RTS_RESULT> pResult;
  RTS_UI32 TraceMgrPacketRestore;
} tracemgrpacketrestore_struct;
typedef struct {
  RTS_UI32 hPacket;
  Ptr32<TraceRecordConfiguration> pConfig;
  Ptr32<RTS_RESULT> pResult;
  RTS_UI32 TraceMgrRecordAdd;
} tracemgrrecordadd_struct;
// The functions that take a packet and a record handle.
typedef struct {
  RTS_UI32 hPacket;
  RTS_UI32 hRecord;
  RTS_RESULT Result;
} tracemgrrecord_struct;
typedef struct {
  RTS_UI32 hPacket;
  RTS_UI32 hRecord;
  Ptr32<TraceRecordConfiguration> pConfig;
  RTS_RESULT TraceMgrRecordGetConfig;
} tracemgrrecordgetconfig_struct;
typedef struct {
  RTS_UI32 hPacket;
  Ptr32<RTS_RESULT> pResult;
  RTS_UI32 TraceMgrRecordGetFirst;
} tracemgrrecordgetfirst_struct;
typedef struct {
  RTS_UI32 hPacket;
  RTS_UI32 hPrevRecord;
  Ptr32<RTS_RESULT> pResult;
  RTS_UI32 TraceMgrRecordGetNext;
} tracemgrrecordgetnext_struct;
// TraceMgrRecordUpdate2 (entries) and TraceMgrRecordUpdate3 (a value).
typedef struct {
  RTS_UI32 hPacket;
  RTS_UI32 hRecord;
  Ptr32<RTS_UI8> pData;
  RTS_UI32 ulSize;
  RTS_RESULT Result;
} tracemgrrecordupdate2_struct;
static_assert(sizeof(tracemgrpacketcreate_struct) == 12, "IEC record of tracemgrpacketcreate");
static_assert(sizeof(tracemgrpacket_struct) == 8, "IEC record of a packet function");
static_assert(sizeof(tracemgrpacketreadnext_struct) == 24, "IEC record of tracemgrpacketreadnext");
static_assert(sizeof(tracemgrrecordupdate2_struct) == 20, "IEC record of tracemgrrecordupdate2");

// Offered by name in this order; the two with signature 0 are offered
// without a version.
#define CMPTRACEMGR_EXPORTS(E)                                 \
  E(tracemgrpacketreadbegin, 0xDD2F3F8A, 0x03030000)           \
  E(tracemgrpacketcomplete, 0x77ED2847, 0x03030000)            \
  E(tracemgrrecordremove, 0xA0864F53, 0x03030000)              \
  E(tracemgrpacketenabletrigger, 0x9E0738EB, 0x03030000)       \
  E(tracemgrpacketreadend, 0x96F691B2, 0x03030000)             \
  E(tracemgrrecordadd, 0x25DBA03D, 0x03030000)                 \
  E(tracemgrpacketgetnext, 0x1E3AD1B8, 0x03030000)             \
  E(tracemgrpacketopen, 0x32667B41, 0x03030000)                \
  E(tracemgrpacketreadfirst, 0x074AB535, 0x03030000)           \
  E(tracemgrpacketdisabletrigger, 0x293C8EA4, 0x03030000)      \
  E(tracemgrpacketchecktrigger, 0xD2E54704, 0x03030000)        \
  E(tracemgrrecordgetconfig, 0xC0B892BA, 0x03030000)           \
  E(tracemgrpacketdisable, 0x05DBBAFD, 0x03030000)             \
  E(tracemgrpacketgetstarttime, 0x8FC2D61B, 0x03030000)        \
  E(tracemgrpacketgetstate, 0x998E4A5E, 0x03040200)            \
  E(tracemgrpacketstart, 0xDCA4F311, 0x03030000)               \
  E(tracemgrpacketcreate, 0, 0)                                \
  E(tracemgrrecordupdate, 0xD9B5E571, 0x03030000)              \
  E(tracemgrpacketsettriggerstate, 0xDD22F8BA, 0x03040200)     \
  E(tracemgrpacketrestart, 0xAD7F1200, 0x03030000)             \
  E(tracemgrrecordupdate2, 0x3FE213B2, 0x03030000)             \
  E(tracemgrrecordupdate3, 0xA5C60449, 0x03030000)             \
  E(tracemgrpacketgetconfig, 0, 0)                             \
  E(tracemgrpacketresettrigger, 0xE73A7FCC, 0x03030000)        \
  E(tracemgrrecordgetnext, 0xA7463D33, 0x03030000)             \
  E(tracemgrpacketdelete, 0x0BCF729C, 0x03030000)              \
  E(tracemgrpacketreadnext, 0xDA5B316F, 0x03030000)            \
  E(tracemgrrecordgetfirst, 0xDE6CF5CE, 0x03030000)            \
  E(tracemgrpacketstop, 0x3C28C22F, 0x03030000)                \
  E(tracemgrpacketclose, 0xBF67CDD5, 0x03030000)               \
  E(tracemgrpacketenable, 0x3B8A1A22, 0x03030000)              \
  E(tracemgrpacketgetfirst, 0xA4D19325, 0x03030000)            \
  E(tracemgrpacketstore, 0x705D2F68, 0x03030000)               \
  E(tracemgrpacketrestore, 0xE1899ACC, 0x03030000)
