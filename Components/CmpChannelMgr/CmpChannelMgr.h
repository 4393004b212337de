#pragma once
// The channel layer: reliable, ordered, half-duplex message exchange over
// the router (protocol 0x40). A message is cut into numbered blocks that
// fit one router package; blocks are acknowledged cumulatively, resent
// after an adaptive retransmission time-out and limited by an adaptive
// window. The layer owns the package formats and the state of one channel
// (CHANNELBUFFER); the channel server and the channel client own the
// channel memory, the channel ids and the open and close handshakes.
//
// Every multi-byte field of every package is little-endian.

#include "Addr32.h"
#include "CmpBinTagUtil.h"
#include "CmpCommunicationLib.h"
#include "CmpItf.h"

#define CMPID_CmpChannelMgr 9
#define CLASSID_CCmpChannelMgr 9
#define ITFID_ICmpChannelMgr 32
#define CMP_VERSION_CmpChannelMgr 0x03040300

// Results of the channel layer; the first of each pair is a server
// channel's, the second (32 higher) a client channel's.
#define ERR_L4_SRV_CHANNEL_TIMEOUT 386   // peer silent longer than the channel time-out
#define ERR_L4_SRV_NOT_READY 389         // not in send mode, or already sending
#define ERR_L4_SRV_CRC 392               // a complete message failed its CRC
#define ERR_L4_SRV_MSG_TOO_LARGE 393     // message larger than the capacity
#define ERR_L4_SRV_UNEXPECTED 394        // the service server answered something unexpected
#define ERR_L4_SRV_NETWORK_GONE 388      // the network the peer came through went away
#define ERR_L4_CLT_CHANNEL_TIMEOUT 418
#define ERR_L4_CLT_NOT_READY 421
#define ERR_L4_CLT_CRC 424
#define ERR_L4_CLT_NETWORK_GONE 420
#define ERR_L4_CLT_MSG_TOO_LARGE 425

#define L4_PROTOCOL_ID 0x40
#define L4_MAX_PACKAGE 512            // one router package at most
#define L4_META_VERSION 0x0101        // in every meta package this system sends
#define L4_META_VERSION_OLD 0x0100

// First byte of a package.
#define L4_DATA 1
#define L4_ACKNOWLEDGE 2
#define L4_KEEPALIVE 3
#define L4_INFO_REQ 0xC2
#define L4_INFO_RESP 0x82
#define L4_OPENCHANNEL_REQ 0xC3
#define L4_OPENCHANNEL_RESP 0x83
#define L4_CLOSECHANNEL_REQ 0xC4
#define L4_CLOSECHANNEL_NOTIFY 0x84
#define L4_META_MASK 0x80             // a meta package
#define L4_META_TOSERVER 0xC0         // both bits: a meta request to the server side

// Flags of L4DATA, L4ACKNOWLEDGE and L4KEEPALIVE.
#define PTF_TOSERVER 0x80
#define PTF_FIRSTPACKAGE 0x01
#define PTF_MISSINGPACKAGE 0x02

// Channel flags.
#define CF_SERVER 0x0001
#define CF_SENDMODE 0x0002

// Block slot flags.
#define BIF_SENT 0x0001
#define BIF_RECEIVED 0x0002
#define BIF_RESENT 0x0004

// Transfer states of NetworkGetStatus.
#define L4_STATUS_READY 1          // this side may start a message
#define L4_STATUS_TRANSFER 16      // a message is on its way
#define L4_STATUS_WAITING 4096     // waiting for the other side

#define L4_DATA_HEADER 12
#define L4_FIRST_HEADER 20
#define L4_CHANNEL_FIXED 124       // the fixed part of a channel buffer
#define L4_BLOCKINFO_SIZE 16

typedef struct tagL4DATA {
  RTS_UI8 byType;
  RTS_UI8 byFlags;
  RTS_UI16 wChannelId;
  RTS_UI32 ulBlockNr;
  RTS_UI32 ulAck;
  RTS_UI32 ulMessageSize;    // first block only
  RTS_UI32 ulMessageCrc;     // first block only
} L4DATA;
static_assert(sizeof(L4DATA) == L4_FIRST_HEADER, "first data block header");
static_assert(offsetof(L4DATA, ulMessageSize) == L4_DATA_HEADER, "data block header");

typedef struct tagL4ACKNOWLEDGE {
  RTS_UI8 byType;
  RTS_UI8 byFlags;
  RTS_UI16 wChannelId;
  RTS_UI32 ulAck;
} L4ACKNOWLEDGE;
static_assert(sizeof(L4ACKNOWLEDGE) == 8, "acknowledgement");

typedef struct tagL4KEEPALIVE {
  RTS_UI8 byType;
  RTS_UI8 byFlags;
  RTS_UI16 wChannelId;
} L4KEEPALIVE;
static_assert(sizeof(L4KEEPALIVE) == 4, "keep-alive");

// The header of every meta package; the checksum is the CRC-32 of the
// whole package taken with these four bytes as zero.
typedef struct tagL4METAPACKAGE {
  RTS_UI8 byType;
  RTS_UI8 byReserved;
  RTS_UI16 wVersion;
  RTS_UI32 ulChecksum;
} L4METAPACKAGE;
static_assert(sizeof(L4METAPACKAGE) == 8, "meta package header");

typedef struct tagL4OPENCHANNEL_REQ {
  L4METAPACKAGE hdr;
  RTS_UI32 ulRequestId;
  RTS_UI32 ulMaxCommBuffer;
  RTS_UI8 byMaxAddrSize;     // above version 0x0100 only
  RTS_UI8 byReserved[3];
} L4OPENCHANNEL_REQ;
static_assert(sizeof(L4OPENCHANNEL_REQ) == 20, "open request");
static_assert(offsetof(L4OPENCHANNEL_REQ, byMaxAddrSize) == 16, "open request");
#define L4_OPENREQ_SIZE_OLD 16

typedef struct tagL4OPENCHANNEL_RESP {
  L4METAPACKAGE hdr;
  RTS_UI32 ulRequestId;
  RTS_UI16 wResult;          // 0 success, 1 failure
  RTS_UI16 wChannelId;       // 0xFFFF on failure
  RTS_UI32 ulCommBufferSize; // 0 on failure
  RTS_UI8 byReserved;
  RTS_UI8 byAddrSize;        // node-address size the block size rests on
  RTS_UI8 byReserved2[2];
} L4OPENCHANNEL_RESP;
static_assert(sizeof(L4OPENCHANNEL_RESP) == 24, "open response");
static_assert(offsetof(L4OPENCHANNEL_RESP, byAddrSize) == 21, "open response");
#define L4_OPENRESP_SIZE_OLD 20

// 0xC4 from the client, 0x84 (close notification) from the server.
typedef struct tagL4CLOSECHANNEL_REQ {
  L4METAPACKAGE hdr;
  RTS_UI16 wChannelId;
  RTS_UI16 wReason;
} L4CLOSECHANNEL_REQ;
static_assert(sizeof(L4CLOSECHANNEL_REQ) == 12, "close request");

// Sent as 10 bytes: the header and one u16.
typedef struct tagL4INFO_RESP {
  L4METAPACKAGE hdr;
  RTS_UI16 wValue;           // always 10
} L4INFO_RESP;
static_assert(offsetof(L4INFO_RESP, wValue) == 8, "info response");
#define L4_INFORESP_SIZE 10
#define L4_INFO_VALUE 10

// One block slot; block n lives in slot n modulo wBlockCount.
typedef struct tagBLOCKINFO {
  RTS_UI32 ulTimeStamp;      // ms
  RTS_UI32 ulStartByte;      // offset in the outgoing message or the message area
  RTS_UI32 ulBlockNr;
  RTS_UI16 wSize;            // data bytes
  RTS_UI16 wFlags;           // BIF_*
} BLOCKINFO;
static_assert(sizeof(BLOCKINFO) == L4_BLOCKINFO_SIZE, "block slot");

// The state of one channel, laid into 4-aligned memory of its owner. The
// board keeps the handle and the pointers 32 bits wide; the sizing rules
// (and so the capacity told to the peer) rest on the 124-byte fixed part.
typedef struct tagCHANNELBUFFER {
  RTS_UI8 byPeerAddrLen;
  ADDRESSCOMPONENT awPeerAddr[MAX_NODEADDR_LEN];
  RTS_UI16 wChannelId;
  RTS_UI32 hRouter;          // the router instance; 0xFFFFFFFF: none
  RTS_UI32 ulCommBufferSize;
  RTS_UI16 wBlockCount;
  RTS_UI16 wMaxBlockSize;
  RTS_UI16 wFlags;
  RTS_UI16 wWindowSize;
  RTS_UI16 wBlocksSinceChange;
  RTS_UI16 wPrevWindowSize;
  RTS_UI16 wLossWindowSize;
  RTS_UI16 wLossState;       // 0xFFFF: window frozen
  RTS_UI32 ulFreezeTime;
  RTS_UI32 ulLastRtt;
  RTS_UI32 ulRto;
  Ptr32<RTS_UI8> pRecvData;
  Ptr32<RTS_UI8> pSendMsg;
  RTS_UI32 ulSendOffset;
  RTS_UI32 ulFirstUnacked;
  RTS_UI32 ulNextBlock;
  RTS_UI32 ulSendMsgSize;
  RTS_UI32 ulLastSendTime;
  RTS_UI32 ulRecvBytes;
  RTS_UI32 ulLastAckSent;
  RTS_UI32 ulLastInOrder;
  RTS_UI32 ulRecvMsgSize;
  RTS_UI32 ulRecvCrc;
  RTS_UI32 ulLastRecvTime;
  // wBlockCount BLOCKINFO slots follow, then the message area.
} CHANNELBUFFER;
static_assert(sizeof(CHANNELBUFFER) == L4_CHANNEL_FIXED, "fixed part of a channel buffer");
static_assert(offsetof(CHANNELBUFFER, wChannelId) == 32, "channel buffer layout");
static_assert(offsetof(CHANNELBUFFER, hRouter) == 36, "channel buffer layout");
static_assert(offsetof(CHANNELBUFFER, ulFreezeTime) == 60, "channel buffer layout");
static_assert(offsetof(CHANNELBUFFER, pRecvData) == 72, "channel buffer layout");
static_assert(offsetof(CHANNELBUFFER, ulLastRecvTime) == 120, "channel buffer layout");

inline BLOCKINFO* ChannelBlockTable(CHANNELBUFFER* pChBuffer) {
  return reinterpret_cast<BLOCKINFO*>(reinterpret_cast<RTS_UI8*>(pChBuffer) + L4_CHANNEL_FIXED);
}

// The router handle of a channel, and its 32-bit form.
RTS_HANDLE ChannelRouterHandle(const CHANNELBUFFER* pChBuffer);
RTS_UI32 ChannelRouterHandle32(RTS_HANDLE hRouter);

// A function applied to every open channel of an owner.
typedef void (*PFCHANNELFUNCTION)(CHANNELBUFFER* pChBuffer, void* pParam);

#define CMPCHANNELMGR_API(X)                                                                   \
  X(RTS_UI32, NetworkGetChBufferSize, (RTS_UI32 ulMessageSize, RTS_UI16 wBlockSize,            \
                                       int* pnBlocks),                                         \
    (ulMessageSize, wBlockSize, pnBlocks))                                                     \
  X(RTS_UI32, NetworkInitChannelBuffer,                                                        \
    (CHANNELBUFFER * pChBuffer, RTS_HANDLE hRouter, RTS_UI32 ulBufferSize, RTS_UI16 wChannelId, \
     PEERADDRESS addrPeer, RTS_UI8 byFlags, RTS_UI32 ulMaxCommBuffer),                         \
    (pChBuffer, hRouter, ulBufferSize, wChannelId, addrPeer, byFlags, ulMaxCommBuffer))        \
  X(RTS_UI32, NetworkInitChannelBuffer2,                                                       \
    (CHANNELBUFFER * pChBuffer, RTS_HANDLE hRouter, RTS_UI32 ulBufferSize, RTS_UI16 wChannelId, \
     PEERADDRESS addrPeer, RTS_UI8 byFlags, RTS_UI32 ulMaxCommBuffer, RTS_UI16 wBlockSize),    \
    (pChBuffer, hRouter, ulBufferSize, wChannelId, addrPeer, byFlags, ulMaxCommBuffer,          \
     wBlockSize))                                                                              \
  X(RTS_RESULT, NetworkSendMetaPkg,                                                            \
    (RTS_HANDLE hRouter, PEERADDRESS addrPeer, L4METAPACKAGE * pPkg, int nLength),             \
    (hRouter, addrPeer, pPkg, nLength))                                                        \
  X(RTS_RESULT, NetworkSendMessage, (CHANNELBUFFER * pChBuffer, PROTOCOL_DATA_UNIT pduMessage), \
    (pChBuffer, pduMessage))

CMP_DECLARE_API(CMPCHANNELMGR_API)
CMP_DECLARE_ITF(ICmpChannelMgr, CMPCHANNELMGR_API)
CMP_DECLARE_ENTRY(CmpChannelMgr)

// Outside the interface: the transfer state of a channel (called directly
// by the channel client). Outputs are preset to 0xFFFF, -1 and -1.
RTS_RESULT NetworkGetStatus(CHANNELBUFFER* pChBuffer, RTS_UI16* pusStatus, RTS_UI8* pbyScale,
                            RTS_I32* plProgress, RTS_I32* plTotal);

// The CRC-32 of the channel layer (reflected 0xEDB88320, start 0xFFFFFFFF,
// final complement), over one buffer.
RTS_UI32 NetworkCrc32(const RTS_UI8* pData, RTS_UI32 ulLength);

// Whether a channel's recorded peer is this absolute address.
RTS_BOOL NetworkChannelMatchesPeer(const CHANNELBUFFER* pChBuffer, const PEERADDRESS* pAddr);
