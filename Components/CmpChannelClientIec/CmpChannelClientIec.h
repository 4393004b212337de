#pragma once
// Client channels for IEC programs: four IEC functions open a channel,
// poll the open, send a request and close the channel; replies and
// channel errors go back to IEC callbacks the program named at the open.
// The component is itself a client application of the channel client.
// Callbacks run in the task that delivers the reply or the error, while
// the entry pool's lock is held.

#include "CmpChannelClient.h"
#include "CmpItf.h"

#define CMPID_CmpChannelClientIec 93
#define CLASSID_CCmpChannelClientIec 48
#define ITFID_ICmpChannelClientIec 39
#define CMP_VERSION_CmpChannelClientIec 0x03040300

#define NETCLIENTIEC_STATIC_ENTRIES 10
#define NETCLIENTIEC_CALL_IEC 1

// One registered IEC channel.
typedef struct tagNETCLIENTIEC_ENTRY {
  RTS_UI16 wChannelHandle;        // once the channel is open
  RTS_UI32 ulRequestId;           // while the open is pending, 0 afterwards
  Ptr32<RTS_UI32> pMsgCallback;   // the cell holding the IEC function's entry
  Ptr32<RTS_UI32> pErrCallback;
  RTS_UI32 ulCallKind;            // NETCLIENTIEC_CALL_IEC
} NETCLIENTIEC_ENTRY;

// A peer address as IEC programs hold it.
typedef struct {
  RTS_UI32 ulUnused;
  RTS_UI32 ulKind;                // ADDR_TYPE_*
  RTS_UI32 ulOffset;
  RTS_UI32 ulCount;
  RTS_UI32 ulUnused2;
  RTS_UI16 awComponents[MAX_NODEADDR_LEN];
  RTS_UI16 wPad;
} NETCLIENTIEC_PEERADDRESS;
static_assert(sizeof(NETCLIENTIEC_PEERADDRESS) == 52, "IEC peer address");

typedef struct {
  NETCLIENTIEC_PEERADDRESS addr;
  RTS_UI32 ulMaxCommBuffer;
  Ptr32<RTS_UI32> pulRequestId;
  Ptr32<RTS_UI32> pMsgCallback;
  Ptr32<RTS_UI32> pErrCallback;
  RTS_RESULT NetClientOpenChannel;
} netclientopenchannel_struct;
static_assert(sizeof(netclientopenchannel_struct) == 72, "IEC record of netclientopenchannel");

typedef struct {
  RTS_UI32 ulRequestId;
  Ptr32<RTS_UI16> pwChannelHandle;
  Ptr32<RTS_UI32> pulCommBufferSize;
  Ptr32<RTS_UI8> pbFlag;
  RTS_RESULT NetClientOpenChannelResult;
} netclientopenchannelresult_struct;
static_assert(sizeof(netclientopenchannelresult_struct) == 20, "IEC record of netclientopenchannelresult");

// The IEC form of a message: size first, then the data.
typedef struct {
  RTS_UI32 ulCount;
  Ptr32<RTS_UI8> pData;
} NETCLIENTIEC_MESSAGE;

typedef struct {
  RTS_UI16 wChannelHandle;
  RTS_UI16 wPad;
  NETCLIENTIEC_MESSAGE msg;
  RTS_RESULT NetClientSend;
} netclientsend_struct;
static_assert(sizeof(netclientsend_struct) == 16, "IEC record of netclientsend");

typedef struct {
  RTS_UI16 wChannelHandle;
  RTS_UI16 wPad;
  RTS_RESULT NetClientCloseChannel;
} netclientclosechannel_struct;
static_assert(sizeof(netclientclosechannel_struct) == 8, "IEC record of netclientclosechannel");

// Handed to the IEC callbacks; the callback writes the result.
typedef struct {
  RTS_UI16 wChannelHandle;
  RTS_UI16 wPad;
  RTS_UI32 ulSize;
  Ptr32<RTS_UI8> pData;
  RTS_RESULT Result;
} NETCLIENTIEC_REPLY;
static_assert(sizeof(NETCLIENTIEC_REPLY) == 16, "reply callback record");

typedef struct {
  RTS_UI16 wChannelHandle;
  RTS_UI16 wPad;
  RTS_I32 nError;
  RTS_RESULT Result;
} NETCLIENTIEC_ERROR;
static_assert(sizeof(NETCLIENTIEC_ERROR) == 12, "error callback record");

#define CMPCHANNELCLIENTIEC_EXPORTS(E) \
  E(netclientopenchannel, 0, 0)        \
  E(netclientopenchannelresult, 0, 0)  \
  E(netclientsend, 0, 0)               \
  E(netclientclosechannel, 0, 0)

// No operations of its own.
#define CMPCHANNELCLIENTIEC_API(X)
CMP_DECLARE_ITF(ICmpChannelClientIec, CMPCHANNELCLIENTIEC_API)
CMP_DECLARE_ENTRY(CmpChannelClientIec)
