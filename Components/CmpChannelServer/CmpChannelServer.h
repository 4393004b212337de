#pragma once
// The channel server: the server side of the channel layer. Clients open
// up to ten channels in ten static channel buffers; every complete
// request goes to the service server with the slot's reply buffer, and
// the reply it finishes goes back in blocks. Every closed channel is
// announced with the channel-closed event.

#include "CmpChannelMgr.h"
#include "CmpItf.h"

#define CMPID_CmpChannelServer 10
#define CLASSID_CCmpChannelServer 10
#define ITFID_ICmpChannelServer 31
#define CMP_VERSION_CmpChannelServer 0x03040300

#define NETSERVER_MAX_CHANNELS 10
#define NETSERVER_BUFFER_SIZE 175000
#define NETSERVER_SENDSLOT_SIZE 175004  // a reply buffer starts 4 bytes into its slot
#define NETSERVER_LOGGER_NAME "ChannelServerLog"
// "MaxChannelsPerConnection": while every channel is taken, a connection
// holding more than this many gives its least recently used idle channel
// to a client of another connection, so that one client cannot lock all
// others out. Half of the channels by default; 0: no limit.

// Raised whenever a server channel closes (class = the component id).
#define EVT_ChannelClosed 0x10001
#define EVTPARAMID_ChannelClosed 1
#define EVTVERSION_ChannelClosed 1

typedef struct tagEVTPARAM_CmpChannelServer_ChannelClosed {
  RTS_UI32 ulChannelHandle;  // channel id in the low 16 bits, 0xFFFF above
  RTS_UI32 ulReason;         // the server's error code or the client's reason
} EVTPARAM_CmpChannelServer_ChannelClosed;
static_assert(sizeof(EVTPARAM_CmpChannelServer_ChannelClosed) == 8, "channel-closed parameter");

// One slot of the channel table.
typedef struct tagChannelBufferStatus {
  RTS_UI32 ulInUse;
  RTS_UI32 ulRequestId;      // of the open request that created the channel
  RTS_UI16 wChannelId;
  RTS_UI16 wRefCount;
  RTS_UI32 ulClosePending;
} ChannelBufferStatus;
static_assert(sizeof(ChannelBufferStatus) == 16, "channel slot record");

#define CMPCHANNELSERVER_API(X)                                                                \
  X(RTS_RESULT, NetServerGetMaxChannels, (RTS_UI16 * pwMaxChannels), (pwMaxChannels))          \
  X(RTS_RESULT, NetServerGetRequest,                                                           \
    (RTS_UI32 ulChannelId, PROTOCOL_DATA_UNIT * pduRequest, PROTOCOL_DATA_UNIT * pduReply),    \
    (ulChannelId, pduRequest, pduReply))                                                       \
  X(RTS_RESULT, NetServerFinishRequest, (RTS_UI32 ulChannelId, PROTOCOL_DATA_UNIT pduData),    \
    (ulChannelId, pduData))                                                                    \
  X(RTS_RESULT, NetServerGetChannel,                                                           \
    (PEERADDRESS addrPeer, RTS_UI16 wChannelId, CHANNELBUFFER * *ppChBuffer),                  \
    (addrPeer, wChannelId, ppChBuffer))                                                        \
  X(RTS_RESULT, NetServerReleaseChannel, (CHANNELBUFFER * pChBuffer), (pChBuffer))             \
  X(RTS_RESULT, NetServerHandleMetaRequest,                                                    \
    (RTS_HANDLE hRouter, PEERADDRESS addrSender, PROTOCOL_DATA_UNIT pduData),                  \
    (hRouter, addrSender, pduData))                                                            \
  X(RTS_RESULT, NetServerForEachChannel, (PFCHANNELFUNCTION pfChannelFunction, void* pParam),  \
    (pfChannelFunction, pParam))                                                               \
  X(RTS_RESULT, NetServerMessageReceived,                                                      \
    (CHANNELBUFFER * pChBuffer, PROTOCOL_DATA_UNIT pduData), (pChBuffer, pduData))             \
  X(RTS_RESULT, NetServerMessageReceived2,                                                     \
    (RTS_HANDLE hRouter, CHANNELBUFFER * pChBuffer, PROTOCOL_DATA_UNIT pduData),               \
    (hRouter, pChBuffer, pduData))                                                             \
  X(RTS_RESULT, NetServerChannelError, (CHANNELBUFFER * pChBuffer, RTS_RESULT nError),         \
    (pChBuffer, nError))

CMP_DECLARE_API(CMPCHANNELSERVER_API)
CMP_DECLARE_ITF(ICmpChannelServer, CMPCHANNELSERVER_API)
CMP_DECLARE_ENTRY(CmpChannelServer)
