#pragma once
// The runtime's own TCP block driver: one router network for all its TCP
// connections. A node on it is addressed by its TCP port and IPv4
// address; the driver accepts connections on its listen port (11740) and
// connects out by itself to a node it has no connection to. Frames carry
// a magic word and their length, so that a receiver notices when it lost
// step. A connection that has not sent, or not received, for the
// inactivity time-out is closed. Loaded only where the settings list it.

#include "CmpBlkDrvUdp.h"
#include "CmpItf.h"
#include "CmpRouter.h"

#define CMPID_CmpBlkDrvTcp 48
#define CLASSID_CCmpBlkDrvTcp 89
#define CMP_VERSION_CmpBlkDrvTcp 0x03040300

#define BLKDRVTCP_SECTION "CmpBlkDrvTcp"
#define BLKDRVTCP_TASK_NAME "BlkDrvTcp"
#define BLKDRVTCP_TASK_PRIORITY 95
#define BLKDRVTCP_DEFAULT_PORT 11740
#define BLKDRVTCP_DEFAULT_TIMEOUT_S 60
#define BLKDRVTCP_DEFAULT_NAME "BlkDrvTcp"
#define BLKDRVTCP_DRIVER_HANDLE 0x12345678
#define BLKDRVTCP_MAGIC 0xE8170100u
#define BLKDRVTCP_HEADER 8
#define BLKDRVTCP_MAX_PAYLOAD 512
#define BLKDRVTCP_MAX_FRAME (BLKDRVTCP_HEADER + BLKDRVTCP_MAX_PAYLOAD)
#define BLKDRVTCP_ADDRESS_LEN 6            // port, then IPv4 address, most significant byte first
#define BLKDRVTCP_STATIC_CONNECTIONS 11
#define BLKDRVTCP_STATIC_PEERS 110
#define BLKDRVTCP_FRAMES_PER_CALL 10
// Sender addresses a connection keeps ("MaxPeerAddresses"); past it the
// one seen least recently makes room.
#define BLKDRVTCP_DEFAULT_MAX_PEERS 64
#define BLKDRVTCP_MAX_MAX_PEERS 10000

// A frame, in both directions; little-endian header.
typedef struct tag_BDTCP_MSG {
  RTS_UI32 ulMagic;
  RTS_UI32 ulLength;                  // header included
  RTS_UI8 abyData[BLKDRVTCP_MAX_PAYLOAD]; // one router package
} _BDTCP_MSG;
static_assert(sizeof(_BDTCP_MSG) == BLKDRVTCP_MAX_FRAME, "frame");

// Connection states.
#define TCPCONN_FREE 0
#define TCPCONN_ACCEPTED 1
#define TCPCONN_CONNECTED 2
#define TCPCONN_CONNECTING 3
#define TCPCONN_CLOSE 4

// One sender node address seen on a connection.
typedef struct tagBDTCP_PEERENTRY {
  PEERADDRESS addr;
  ADDRESSCOMPONENT aw[MAX_NODEADDR_LEN + 1];
  struct tagBDTCP_PEERENTRY* pNext;
} BLKDRVTCP_PEERENTRY;

typedef struct tag_TCPCONN {
  RTS_HANDLE hSocket;                 // invalid once closed
  RTS_UI32 ulLastReceive;             // ms of the last frame received
  RTS_UI32 ulLastSend;                // ms of the last frame sent completely
  RTS_I32 iState;                     // TCPCONN_*
  _BDTCP_MSG pendingFrame;            // an outgoing connection's first frame
  _BDTCP_MSG rxFrame;                 // the frame being received
  RTS_UI32 ulRxFill;                  // bytes of rxFrame received so far
  BLKDRVTCP_PEERENTRY* pPeerList;     // senders seen on this connection, most recent first
  RTS_UI32 ulPeers;                   // entries in pPeerList
  NETWORKADDRESS peerAddress;         // the other end of the socket
  struct tag_TCPCONN* pNext;
} _TCPCONN;

// The network address of a port and IPv4 address (host order).
NETWORKADDRESS BlkDrvTcpNetworkAddress(RTS_UI16 usPort, RTS_UI32 ulIp);

// The number of sender addresses a connection keeps, from its setting:
// values outside 1 to 10000 take the default.
RTS_UI32 BlkDrvTcpMaxPeers(RTS_I32 iSetting);

// Reads a frame header: 0 and the payload length; 1 for a bad magic
// word; 2 for a total length outside 8 to 520.
RTS_RESULT BlkDrvTcpCheckHeader(const RTS_UI8* pbyHeader, RTS_UI32* pulPayload);

CMP_DECLARE_ENTRY(CmpBlkDrvTcp)
