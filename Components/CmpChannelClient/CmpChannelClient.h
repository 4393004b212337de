#pragma once
// The channel client: the client side of the channel layer. Components of
// this controller and IEC programs open channels to the channel server of
// another node, send requests on them and get the replies and channel
// errors through a client-application interface registered per channel.
// Open requests wait in a list until polled; each open channel is one heap
// block, its record followed by its channel buffer.

#include "CmpChannelMgr.h"
#include "CmpItf.h"

#define CMPID_CmpChannelClient 8
#define CLASSID_CCmpChannelClient 8
#define ITFID_ICmpChannelClient 60
#define ITFID_ICmpChannelClientApp 48
#define CMP_VERSION_CmpChannelClient 0x03040300

// Status codes of an open request besides those of the channel layer.
#define ERR_L4_CLT_REFUSED 391        // the server refused (its result 1)
#define ERR_L4_CLT_SERVER_RESULT2 400 // the server answered result 2
#define ERR_L4_CLT_TOO_LARGE 419      // the server granted more than asked
#define ERR_L4_CLT_NO_MEMORY 426      // no memory for the channel

#define NETCLIENT_RESEND_MS 3000      // an unanswered open request leaves again
#define NETCLIENT_MAX_RESENDS 2       // after the third send: 418
#define NETCLIENT_OPEN_DELAY_MS 100
#define NETCLIENT_NO_HANDLE 0xFFFF

// Implemented by each application that uses channels.
struct ICmpChannelClientApp : public IBase {
  virtual RTS_RESULT IClientAppHandleMessage(RTS_UI16 wChannelHandle, PROTOCOL_DATA_UNIT pduData) = 0;
  virtual RTS_RESULT IClientAppOnChannelError(RTS_UI16 wChannelHandle, RTS_RESULT nError) = 0;
};

// One open request in progress.
typedef struct tagPENDINGREQUEST {
  RTS_UI32 ulRequestId;        // the caller polls by it
  RTS_UI32 ulWireRequestId;    // in the request outstanding; new after a stale answer
  RTS_UI32 ulPeerKind;         // ADDR_TYPE_*
  RTS_UI16 wPeerOffset;
  RTS_UI16 wPeerCount;
  ADDRESSCOMPONENT awPeer[MAX_NODEADDR_LEN];
  RTS_UI32 ulLastSend;         // ms
  RTS_UI32 ulResendCount;
  RTS_UI32 ulStatus;           // ERR_PENDING while pending
  RTS_UI8 byRequestType;       // L4_OPENCHANNEL_REQ
  RTS_UI32 ulCapacity;         // asked; after success granted
  RTS_UI16 wChannelHandle;     // after success
  RTS_UI8 byResponseFlags;     // byte 20 of the response
  struct tagPENDINGREQUEST* pNext;
  struct tagPENDINGREQUEST* pPrev;
} PENDINGREQUEST;

// One open client channel; its channel buffer follows in the same block.
typedef struct tagCHANNELBUFFERSTATUS {
  RTS_UI32 ulRequestId;        // the wire request id that created it
  RTS_UI16 wChannelHandle;
  RTS_UI16 wRefCount;
  RTS_UI8 byClosing;
  CHANNELBUFFER* pChBuffer;
  ICmpChannelClientApp* pApp;
  struct tagCHANNELBUFFERSTATUS* pNext;
  struct tagCHANNELBUFFERSTATUS* pPrev;
} CHANNELBUFFERSTATUS;

#define CMPCHANNELCLIENT_API(X)                                                                   \
  X(RTS_RESULT, NetClientOpenChannel,                                                             \
    (PEERADDRESS addrPeer, RTS_UI32 ulMaxCommBuffer, RTS_UI32 * pulRequestId),                    \
    (addrPeer, ulMaxCommBuffer, pulRequestId))                                                    \
  X(RTS_RESULT, NetClientOpenChannelResult,                                                       \
    (RTS_UI32 ulRequestId, RTS_UI16 * pwChannelHandle, RTS_UI32 * pulCommBufferSize,              \
     RTS_BOOL * pbFlag),                                                                          \
    (ulRequestId, pwChannelHandle, pulCommBufferSize, pbFlag))                                    \
  X(RTS_RESULT, NetClientCloseChannel, (RTS_UI16 wChannelHandle), (wChannelHandle))              \
  X(RTS_RESULT, NetClientSend, (RTS_UI16 wChannelHandle, PROTOCOL_DATA_UNIT pduData),            \
    (wChannelHandle, pduData))                                                                    \
  X(RTS_RESULT, NetClientGetStatus,                                                               \
    (RTS_UI16 wChannelHandle, RTS_UI16 * pusStatus, RTS_UI8 * pbyScale, RTS_I32 * plProgress,     \
     RTS_I32 * plTotal),                                                                          \
    (wChannelHandle, pusStatus, pbyScale, plProgress, plTotal))                                   \
  X(RTS_RESULT, NetClientGetChannel,                                                              \
    (PEERADDRESS addrPeer, RTS_UI16 wChannelId, CHANNELBUFFER * *ppChBuffer),                     \
    (addrPeer, wChannelId, ppChBuffer))                                                           \
  X(RTS_RESULT, NetClientReleaseChannel, (CHANNELBUFFER * pChBuffer), (pChBuffer))                \
  X(RTS_RESULT, NetClientHandleMetaResponse,                                                      \
    (RTS_HANDLE hRouter, PEERADDRESS addrSender, PROTOCOL_DATA_UNIT pduData),                     \
    (hRouter, addrSender, pduData))                                                               \
  X(RTS_RESULT, NetClientForEachChannel, (PFCHANNELFUNCTION pfChannelFunction, void* pParam),     \
    (pfChannelFunction, pParam))                                                                  \
  X(RTS_RESULT, NetClientMessageReceived, (CHANNELBUFFER * pChBuffer, PROTOCOL_DATA_UNIT pduData), \
    (pChBuffer, pduData))                                                                         \
  X(RTS_RESULT, NetClientChannelError, (CHANNELBUFFER * pChBuffer, RTS_RESULT nError),            \
    (pChBuffer, nError))                                                                          \
  X(RTS_RESULT, NetClientRegisterAppInterface,                                                    \
    (RTS_UI16 wChannelHandle, ICmpChannelClientApp * pApp), (wChannelHandle, pApp))               \
  X(RTS_RESULT, NetClientUnregisterAppInterface,                                                  \
    (RTS_UI16 wChannelHandle, ICmpChannelClientApp * pApp), (wChannelHandle, pApp))

CMP_DECLARE_API(CMPCHANNELCLIENT_API)
CMP_DECLARE_ITF(ICmpChannelClient, CMPCHANNELCLIENT_API)
CMP_DECLARE_ENTRY(CmpChannelClient)
