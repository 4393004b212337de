#pragma once
// The maker's TCP block driver: the TCP transport through which a
// programming system reaches the controller, and through which IEC
// programs open connections to other controllers. It listens on one
// port, connects out on request, and registers every open connection with
// the router as a point-to-point network interface "Tcp<slot>".
//
// On the wire each router package travels in a frame: its length as 4
// bytes, most significant first, then the package (at most 512 bytes).
// A frame of length 0 is consumed and ignored.

#include "CmpItf.h"

#define CMPID_CmpMXBlkDrvTcp 0x101AFF10
#define CLASSID_CCmpMXBlkDrvTcp 0x2022
#define ITFID_ICmpMXBlkDrvTcp 0x2021
#define CMP_VERSION_CmpMXBlkDrvTcp 0x03030100

#define BDTCP_SECTION "CmpMXBlkDrvTcp"
#define BDTCP_DEFAULT_LISTENPORT 1105
#define BDTCP_DEFAULT_MAXCONNECTIONS 10
// An accepted connection that sends no whole frame within "FrameTimeout"
// ms, or holds no channel for "ChannelTimeout" ms, is closed; so is any
// connection whose frame stays incomplete for "FrameTimeout" ms. A few
// silent sockets would otherwise hold every slot. 0: no such limit.
#define BDTCP_DEFAULT_FRAMETIMEOUT 10000
#define BDTCP_DEFAULT_CHANNELTIMEOUT 30000
#define BDTCP_TASK_NAME "BDTcpCommThread"
#define BDTCP_TASK_PRIORITY 95

#define BDTCP_BLOCK_SIZE 512   // receive buffer, largest package, registered block size
#define BDTCP_FRAME_HEADER 4   // the length word in front of each package

// A socket set watches at most 64 sockets: more slots could not be served.
#define BDTCP_MAX_CONNECTIONS 64

// The one-byte network addresses of a connection's interface: accepted
// connections are "server", connections this driver opened "client".
#define BDTCP_SERVER_ADDR 1
#define BDTCP_CLIENT_ADDR 2

// Status of a connection slot (32 bits on the wire of the IEC records).
typedef enum {
  BDTCP_FREE = 1,        // slot free
  BDTCP_CONNECTING = 2,  // outgoing connect in progress
  BDTCP_CLIENT = 3,      // outgoing connection established, registered with the router
  BDTCP_SERVER = 4,      // accepted connection, registered with the router
  BDTCP_RESERVED = 5     // slot claimed and being set up, or being closed
} BDTCP_STATUS;

typedef struct tagREMOTETCPCONNECTION_INFO {
  RTS_I32 status;          // BDTCP_STATUS
  RTS_UI8 ipAddress[4];    // most significant byte first
} REMOTETCPCONNECTION_INFO;
static_assert(sizeof(REMOTETCPCONNECTION_INFO) == 8, "connection info record");

typedef struct tagREMOTETCPCONNECTION_INFO2 {
  RTS_I32 status;          // BDTCP_STATUS
  RTS_UI8 ipAddress[4];    // most significant byte first
  RTS_UI16 usPort;         // host order
  RTS_UI32 ulRequestCount; // open requests on an outgoing connection
} REMOTETCPCONNECTION_INFO2;
static_assert(sizeof(REMOTETCPCONNECTION_INFO2) == 16 &&
                  offsetof(REMOTETCPCONNECTION_INFO2, usPort) == 8 &&
                  offsetof(REMOTETCPCONNECTION_INFO2, ulRequestCount) == 12,
              "connection info record, second form");

// The operations for IEC programs and other components, in the
// interface's slot order. An IP address is a pointer to 4 bytes, most
// significant first; the operations without a port take "ListenPort".
#define CMPMXBLKDRVTCP_API(X)                                                                 \
  X(RTS_RESULT, RequestRemoteTcpConnection, (const RTS_UI8* pbyIpAddress, RTS_UI32 ulTimeout), \
    (pbyIpAddress, ulTimeout))                                                                \
  X(RTS_RESULT, RequestRemoteTcpConnection2,                                                  \
    (const RTS_UI8* pbyIpAddress, RTS_UI16 usPort, RTS_UI32 ulTimeout),                       \
    (pbyIpAddress, usPort, ulTimeout))                                                        \
  X(RTS_RESULT, IsRemoteTcpConnectionOpened, (const RTS_UI8* pbyIpAddress, int* piOpened),    \
    (pbyIpAddress, piOpened))                                                                 \
  X(RTS_RESULT, IsRemoteTcpConnectionOpened2,                                                 \
    (const RTS_UI8* pbyIpAddress, RTS_UI16 usPort, int* piOpened, int* piIndex),              \
    (pbyIpAddress, usPort, piOpened, piIndex))                                                \
  X(RTS_RESULT, CloseRemoteTcpConnection, (const RTS_UI8* pbyIpAddress), (pbyIpAddress))      \
  X(RTS_RESULT, CloseRemoteTcpConnection2, (const RTS_UI8* pbyIpAddress, RTS_UI16 usPort),    \
    (pbyIpAddress, usPort))                                                                   \
  X(RTS_RESULT, ForceCloseRemoteTcpConnection, (const RTS_UI8* pbyIpAddress, RTS_UI16 usPort),\
    (pbyIpAddress, usPort))                                                                   \
  X(RTS_RESULT, GetRemoteTcpConnectionInfo,                                                   \
    (RTS_UI32 ulIndex, REMOTETCPCONNECTION_INFO* pInfo), (ulIndex, pInfo))                    \
  X(RTS_RESULT, GetRemoteTcpConnectionInfo2,                                                  \
    (RTS_UI32 ulIndex, REMOTETCPCONNECTION_INFO2* pInfo), (ulIndex, pInfo))

// Published under their plain, unmangled names: IEC applications are
// linked against them by name.
extern "C" {
CMP_DECLARE_API(CMPMXBLKDRVTCP_API)
}
CMP_DECLARE_ITF(ICmpMXBlkDrvTcp, CMPMXBLKDRVTCP_API)
CMP_DECLARE_ENTRY(CmpMXBlkDrvTcp)

// The frame reader, apart from the sockets so that it can be driven by
// any byte source (the driver's sockets, the fuzz target). It takes what
// has arrived, so a socket never stays readable with part of a frame in
// it, and a peer that ends inside a frame is seen closing.
typedef struct tagBDTCP_FRAMESOURCE {
  // Bytes readable now; 0 when none wait; negative when the peer closed
  // or the query failed.
  RTS_I32 (*pfAvailable)(void* pCtx);
  // Reads up to n bytes; the count read, 0 or less on failure.
  RTS_I32 (*pfRead)(void* pCtx, RTS_UI8* pbyBuffer, RTS_UI32 n);
  void* pCtx;
} BDTCP_FRAMESOURCE;

// A connection's receive state.
typedef struct tagBDTCP_FRAMESTATE {
  RTS_UI32 ulExpectedLength;  // payload length of the frame being received; 0 while its length word is awaited
  RTS_UI32 ulHave;            // bytes of the length word, or of the payload, received so far
  RTS_UI8 abyLength[BDTCP_FRAME_HEADER];
} BDTCP_FRAMESTATE;

// Outcome of one read step.
typedef enum {
  BDTCP_FRAME_NONE = 0,      // nothing was waiting
  BDTCP_FRAME_PARTIAL = 1,   // bytes taken; the frame is not complete yet
  BDTCP_FRAME_EMPTY = 2,     // a frame of length 0 was consumed
  BDTCP_FRAME_PACKAGE = 3,   // a package is complete in the buffer
  BDTCP_FRAME_CLOSED = 4,    // the peer closed, or a read failed: close the connection
  BDTCP_FRAME_TOO_LONG = 5   // announced length above the buffer: close the connection
} BDTCP_FRAME_RESULT;

// Reads at most up to the end of one frame. The package buffer holds
// BDTCP_BLOCK_SIZE bytes and keeps a package's first part between calls;
// a complete package's length goes to *pulLength. A fresh state is zero.
BDTCP_FRAME_RESULT BdTcpReadFrame(const BDTCP_FRAMESOURCE* pSource, BDTCP_FRAMESTATE* pState,
                                  RTS_UI8* pbyPackage, RTS_UI32* pulLength);
