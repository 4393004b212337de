#pragma once
// The monitoring service: service group 3 reads, writes and forces data of
// a running IEC application by monitoring expressions. Other components
// reach one expression's datum through its interface: the debugger's
// flow control reads and writes the variables of its flow points.

#include "CmpBinTagUtil.h"
#include "CmpItf.h"

#define CMPID_CmpMonitor 20
#define CLASSID_CCmpMonitor 22
#define ITFID_ICmpMonitor 14
#define CMP_VERSION_CmpMonitor 0x03040300

#define MONITOR_SETTINGS_SECTION "CmpMonitor"
#define MONITOR_COMPONENT_NAME "CmpMonitor"
#define MONITOR_KEY_CONSISTENCY_ENABLE "ConsistencyMonitoring.Enable"
#define MONITOR_KEY_CONSISTENCY_TIMEOUT "ConsistencyMonitoring.Timeout"
#define MONITOR_CONSISTENCY_TIMEOUT_DEFAULT 200

// Service group 3 and its services; a decoding runs in the mode of the
// service id.
#define SRV_GROUP_MONITORING 3
#define MON_SRV_READ 1
#define MON_SRV_WRITE 2
#define MON_SRV_FORCE 3

// Request and reply tags.
#define MON_TAG_REPLY 1
#define MON_TAG_SESSION 16
#define MON_TAG_SIMPLE 17
#define MON_TAG_FRAME 18
#define MON_TAG_MEMBER_OFFSET 19
#define MON_TAG_IO_PARAMETER 22
#define MON_TAG_DEREF_OFFSET 23
#define MON_TAG_BIT 24
#define MON_TAG_CONNECTOR_STATE 25
#define MON_TAG_STATIC_PROPERTY 32
#define MON_TAG_ARRAY_HEADER 33
#define MON_TAG_DIM_BOUNDS 34
#define MON_TAG_OPERATOR 35
#define MON_TAG_CONSTANT 36
#define MON_TAG_BIT_NUMBER 37
#define MON_TAG_STACK 38
#define MON_TAG_PROPERTY_DESC 39
#define MON_TAG_BLOCK 129
#define MON_TAG_DEREF 130
#define MON_TAG_MEMBER 131
#define MON_TAG_ARRAY 132
#define MON_TAG_INDEX 133
#define MON_TAG_OPERATOR_EXPR 134
#define MON_TAG_BIT_ACCESS 135
#define MON_TAG_PROPERTY_CALL 136
#define MON_TAG_ERROR 0xFF7F

// Operators of an index expression.
#define MON_OP_ADD 1
#define MON_OP_SUB 2
#define MON_OP_MUL 3
#define MON_OP_DIV 4
#define MON_OP_MOD 5
#define MON_OP_UNSIGNED 6

// Monitoring results of one expression.
#define MON_RESULT_OK 0
#define MON_RESULT_MALFORMED 1
#define MON_RESULT_SHORT 2
#define MON_RESULT_SIZE_ZERO 3
#define MON_RESULT_NOT_HALTED 4
#define MON_RESULT_NO_ADDRESS 5
#define MON_RESULT_TOO_DEEP 6
#define MON_RESULT_INDEX 9
#define MON_RESULT_OPERATOR 10
#define MON_RESULT_FAILED 255

// A tag of another id or a shorter content than asked for.
#define MON_ERR_TAG_MISMATCH 288

// Error codes of the error tag that replaces a reply.
#define MON_ERR_CONSISTENCY 7
#define MON_ERR_DISABLED 25
#define MON_ERR_NO_SESSION 0x502
#define MON_ERR_DATA_GUID 0x503

// The parameters of the write and force events.
typedef struct {
  RTS_UI16 usSize;
  RTS_UI16 usFill;
  Ptr32<void> pAddress;
  Ptr32<void> pValue;
} EVTPARAM_CmpMonitor_WriteVariable;
typedef struct {
  RTS_UI16 usForceCommand;
  RTS_UI16 usFill;
  Ptr32<void> pRef;
  Ptr32<struct tagAPPLICATION> pApp;
} EVTPARAM_CmpMonitor_ForceVariable;
static_assert(sizeof(EVTPARAM_CmpMonitor_WriteVariable) == 12, "write event record");
static_assert(sizeof(EVTPARAM_CmpMonitor_ForceVariable) == 12, "force event record");
#define EVTPARAMID_CmpMonitor_WriteVariable 1
#define EVTPARAMID_CmpMonitor_ForceVariable 2
#define EVTVERSION_CmpMonitor 1

// The one feature offered (bit 0 of the mask).
#define MONITORING_FEATURE_READ_WRITE 0x1u

// Events of provider 20.
#define EVT_PrepareWriteVariable 0x00010001
#define EVT_WriteVariableDone 0x00010002
#define EVT_PrepareForceVariable 0x00010003
#define EVT_ForceVariableDone 0x00010004

struct tagAPPLICATION;

// The interface, in slot order. The reader stands before a monitoring
// expression; 1 when it enters no expression tag or the application is
// null, else the monitoring result.
#define CMPMONITOR_API(X)                                                                        \
  X(RTS_RESULT, MonitoringHasFeature, (RTS_UI32 ulFeatures), (ulFeatures))                       \
  X(RTS_RESULT, MonitoringReadValue,                                                             \
    (struct tagAPPLICATION * pApp, BINTAGREADER * pReader, void* pBuffer, RTS_UI16 usSize),      \
    (pApp, pReader, pBuffer, usSize))                                                            \
  X(RTS_RESULT, MonitoringWriteValue,                                                            \
    (struct tagAPPLICATION * pApp, BINTAGREADER * pReader, void* pValue, RTS_UI16 usSize),       \
    (pApp, pReader, pValue, usSize))

CMP_DECLARE_API(CMPMONITOR_API)
CMP_DECLARE_ITF(ICmpMonitor, CMPMONITOR_API)
CMP_DECLARE_ENTRY(CmpMonitor)

/* ---- not in the interface ---------------------------------------------- */

RTS_RESULT MonitoringServiceHandler(RTS_UI32 ulChannelId, HEADER_TAG* pHeader, PROTOCOL_DATA_UNIT pduData,
                                    PROTOCOL_DATA_UNIT pduSendBuffer);
// The value of an index operand on whose tag the reader stands.
RTS_UI8 EvaluateMonitoringValueToInteger(struct tagAPPLICATION* pApp, RTS_UI32 ulTag, BINTAGREADER* pReader,
                                         RTS_I32 bSigned, RTS_I32* piValue);
RTS_UI8 EvaluateMonitoringDataToInteger(const RTS_UI8* p, RTS_UI16 usSize, RTS_I32 bSigned, RTS_I32* piValue);
RTS_RESULT CheckedReadNextValidDataTag(BINTAGREADER* pReader, RTS_UI32* pulLen, RTS_UI8** ppContent,
                                       RTS_UI32 ulTagId, RTS_UI32 ulMinLen);
