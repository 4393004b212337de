#include "CmpMXBlkDrvTcp.h"

#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "CmpChannelServer.h"
#include "CmpIecHandle.h"
#include "CmpLog.h"
#include "CmpRouter.h"
#include "CmpSettings.h"
#include "SysMem.h"
#include "SysSem.h"
#include "SysSocket.h"
#include "SysTask.h"
#include "SysTime.h"
#include "muxLib.h"
#include "shell.h"

#define BDTCP_CMPNAME "CmpMXBlkDrvTcp"
#define BDTCP_SO_ERROR 0x1007  // socket level: pending error of a connect
#define BDTCP_IDLE_SLEEP_MS 10 // pause after a pass that found only incomplete frames
#define BDTCP_RECV_SIZE 16384  // what one receive takes from a socket: many frames at once
// Receives of one connection in one pass while each fills the buffer: a
// stream of blocks is taken in a few passes, other connections still wait
// at most this long.
#define BDTCP_RECV_PER_PASS 8
// Frames sent while a pass hands a connection's received frames to the
// router are gathered here and leave with one send at the end of it (the
// acknowledgements of a burst of blocks, the blocks an acknowledgement lets
// go); also what a send could not finish at once.
#define BDTCP_SEND_SIZE 16384
#define BDTCP_IDLE_CHECK_MS 100 // how often the connections' time-outs are looked at
// Longest wait of the driver's task in one pass: a stop finds it awake
// within this, and the exit of the runtime does not wait for a long select.
#define BDTCP_SLICE_MS 20

// One connection slot: the board's record first, then what this driver
// keeps beside it.
typedef struct tagBDTCP_CONNECTION {
  RTS_HANDLE hInterface;        // router's handle, invalid while none
  RTS_I32 status;               // BDTCP_STATUS
  RTS_HANDLE hSocket;
  RTS_UI32 ulExpectedLength;    // payload length of the frame being received, 0: length next
  RTS_UI32 ulConnectDeadline;   // ms tick by which an outgoing connect must be done
  RTS_UI8 abyPeerAddress[4];    // most significant byte first
  RTS_UI16 usPeerPort;          // host order
  RTS_UI32 ulRequestCount;
  RTS_UI32 ulConnectTimeout;    // with the deadline it gives the start: compared by difference
  RTS_UI32 ulGeneration;        // counts resets, so a polling pass sees a slot reused meanwhile
  RTS_UI32 bCloseRequested;     // the send path failed; the polling pass closes
  RTS_UI32 ulTailOffset;        // frames waiting to be sent: whole ones, or the rest of
  RTS_UI32 ulTailLength;        // one a send could not finish, then whole ones
  RTS_UI32 bGather;             // the polling pass is handing received frames on: gather sends
  RTS_UI8 abyTail[BDTCP_SEND_SIZE];
  BDTCP_FRAMESTATE frame;       // the frame being received (its expected length mirrors above)
  RTS_UI8 abyPackage[BDTCP_BLOCK_SIZE];
  // Time-outs of an accepted connection, ms ticks compared by difference.
  RTS_UI32 ulOpenedAt;          // accepted, or connected
  RTS_UI32 ulPartialSince;      // the frame being received began to arrive
  RTS_UI32 ulChannelSeenAt;     // opened, or last seen holding a channel
  RTS_UI32 bFrameSeen;          // a whole frame arrived
  // Bytes received but not yet taken into frames.
  RTS_UI32 ulRecvPos;
  RTS_UI32 ulRecvLength;
  RTS_UI8 abyRecv[BDTCP_RECV_SIZE];
} BDTCP_CONNECTION;

CMP_CM_STATICS

static ICmpLog* pICmpLog = nullptr;
static ICmpSettings* pICmpSettings = nullptr;
static ISysTime* pISysTime = nullptr;
static ICmpChannelServer* pICmpChannelServer = nullptr;

static BDTCP_CONNECTION* s_pConnections = nullptr;
static RTS_I32 s_iMaxConnections = 0;
static RTS_I32 s_iListenPort = BDTCP_DEFAULT_LISTENPORT;
static RTS_I32 s_iMultiTask = 1;
static RTS_UI32 s_ulFrameTimeout = BDTCP_DEFAULT_FRAMETIMEOUT;
static RTS_UI32 s_ulChannelTimeout = BDTCP_DEFAULT_CHANNELTIMEOUT;
static RTS_HANDLE s_hListenSocket = RTS_INVALID_HANDLE;
static RTS_HANDLE s_hTask = RTS_INVALID_HANDLE;
// Lock order: the I/O lock, then the router's lock, then the table lock.
// The table lock guards the slots' fields and every use of a socket by
// the send path (which runs under the router's lock); the I/O lock
// serialises everything that reads a socket, registers, unregisters or
// closes outside the table lock.
static RTS_HANDLE s_hTableSem = RTS_INVALID_HANDLE;
static RTS_HANDLE s_hIoSem = RTS_INVALID_HANDLE;
// Some slot's bCloseRequested is set: written under the table lock, read
// without it by a pass that only looks whether there is anything to close.
static bool s_bCloseRequested = false;
static RTS_UI32 s_ulLastIdleCheck = 0;

static RTS_RESULT Send(RTS_HANDLE hDriver, NETWORKADDRESS addrReceiver, PROTOCOL_DATA_UNIT pduData);

/* ---- helpers ------------------------------------------------------------- */

static void Lock(void) {
  if (s_hTableSem != RTS_INVALID_HANDLE) SysSemEnter(s_hTableSem);
}
static void Unlock(void) {
  if (s_hTableSem != RTS_INVALID_HANDLE) SysSemLeave(s_hTableSem);
}
static void IoLock(void) {
  if (s_hIoSem != RTS_INVALID_HANDLE) SysSemEnter(s_hIoSem);
}
static void IoUnlock(void) {
  if (s_hIoSem != RTS_INVALID_HANDLE) SysSemLeave(s_hIoSem);
}

static void Log(int iClass, RTS_RESULT iError, const char* pszFormat, ...) {
  if (pICmpLog == nullptr) return;
  va_list ap;
  va_start(ap, pszFormat);
  pICmpLog->ILogAddArg(nullptr, CMPID_CmpMXBlkDrvTcp, iClass, iError, 0, pszFormat, ap);
  va_end(ap);
}

static RTS_I32 IntSetting(const char* pszKey, RTS_I32 iDefault) {
  RTS_I32 v = iDefault;
  if (pICmpSettings == nullptr ||
      pICmpSettings->ISettgGetIntValue(BDTCP_SECTION, pszKey, &v, iDefault, 0) != ERR_OK)
    return iDefault;
  return v;
}

static RTS_UI32 NowMs(void) { return pISysTime != nullptr ? pISysTime->ISysTimeGetMs() : 0; }

static bool Registered(RTS_I32 status) { return status == BDTCP_CLIENT || status == BDTCP_SERVER; }

static void ResetSlot(BDTCP_CONNECTION* c) {
  c->hInterface = RTS_INVALID_HANDLE;
  c->hSocket = RTS_INVALID_HANDLE;
  c->ulExpectedLength = 0;
  memset(c->abyPeerAddress, 0, sizeof(c->abyPeerAddress));
  c->usPeerPort = 0;
  c->ulRequestCount = 0;
  c->bCloseRequested = 0;
  c->ulTailOffset = 0;
  c->ulTailLength = 0;
  c->bGather = 0;
  memset(&c->frame, 0, sizeof(c->frame));
  c->bFrameSeen = 0;
  c->ulRecvPos = 0;
  c->ulRecvLength = 0;
  c->ulGeneration++;
  c->status = BDTCP_FREE;
}

static void CloseSocket(RTS_HANDLE h) {
  if (h == RTS_INVALID_HANDLE) return;
  SysSockShutdown(h, 2);
  SysSockClose(h);
}

// Claims the first free slot (under the table lock); -1 when none.
static RTS_I32 ClaimFreeSlotLocked(void) {
  for (RTS_I32 i = 0; i < s_iMaxConnections; i++) {
    if (s_pConnections[i].status == BDTCP_FREE) {
      s_pConnections[i].status = BDTCP_RESERVED;
      return i;
    }
  }
  return -1;
}

// The first slot whose peer is that address and port (under the table lock).
static RTS_I32 FindPeerLocked(const RTS_UI8* pbyIp, RTS_UI16 usPort) {
  for (RTS_I32 i = 0; i < s_iMaxConnections; i++) {
    const BDTCP_CONNECTION* c = &s_pConnections[i];
    if (memcmp(c->abyPeerAddress, pbyIp, 4) == 0 && c->usPeerPort == usPort) return i;
  }
  return -1;
}

// A failed send asks the polling pass to close (under the table lock);
// the pass looks at the slots only when one asked.
static void RequestClose(BDTCP_CONNECTION* c) {
  c->bCloseRequested = 1;
  __atomic_store_n(&s_bCloseRequested, true, __ATOMIC_RELEASE);
}

static bool CloseAsked(void) { return __atomic_load_n(&s_bCloseRequested, __ATOMIC_ACQUIRE); }

// Sends what is left of an unfinished frame (under the table lock): true
// once nothing is left. A failed send asks the polling pass to close.
static bool FlushTailLocked(BDTCP_CONNECTION* c) {
  while (c->ulTailLength > 0) {
    RTS_RESULT r = ERR_FAILED;
    RTS_I32 n = SysSockSend(c->hSocket, reinterpret_cast<const char*>(c->abyTail + c->ulTailOffset),
                            static_cast<RTS_I32>(c->ulTailLength), SOCKET_MSG_DONTWAIT, &r);
    if (r == ERR_SOCK_WOULDBLOCK) return false;
    if (r != ERR_OK || n <= 0) {
      RequestClose(c);
      return false;
    }
    c->ulTailOffset += static_cast<RTS_UI32>(n);
    c->ulTailLength -= static_cast<RTS_UI32>(n);
  }
  c->ulTailOffset = 0;
  return true;
}

// Appends a frame behind those waiting (under the table lock); false when
// it does not fit even after sending what the socket takes now.
static bool QueueFrameLocked(BDTCP_CONNECTION* c, const RTS_UI8* pbyFrame, RTS_UI32 ulTotal) {
  if (c->ulTailOffset + c->ulTailLength + ulTotal > BDTCP_SEND_SIZE) {
    FlushTailLocked(c);
    if (c->bCloseRequested) return false;
    if (c->ulTailOffset > 0 && c->ulTailLength > 0) memmove(c->abyTail, c->abyTail + c->ulTailOffset, c->ulTailLength);
    c->ulTailOffset = 0;
    if (c->ulTailLength + ulTotal > BDTCP_SEND_SIZE) return false;
  }
  memcpy(c->abyTail + c->ulTailOffset + c->ulTailLength, pbyFrame, ulTotal);
  c->ulTailLength += ulTotal;
  return true;
}

/* ---- closing, registering ---------------------------------------------- */

// Closes a slot as its status asks; with the I/O lock held. A slot being
// set up by another task (reserved) is left alone unless bOwnReserved.
static void CloseConnection(RTS_I32 i, bool bOwnReserved) {
  BDTCP_CONNECTION* c = &s_pConnections[i];
  Lock();
  RTS_I32 status = c->status;
  RTS_HANDLE hSocket = c->hSocket;
  RTS_HANDLE hInterface = c->hInterface;
  RTS_UI8 ab[4];
  memcpy(ab, c->abyPeerAddress, 4);
  RTS_UI16 usPort = c->usPeerPort;
  if (status == BDTCP_CLIENT || status == BDTCP_SERVER || status == BDTCP_CONNECTING ||
      (status == BDTCP_RESERVED && bOwnReserved)) {
    // From here on the send path leaves the socket alone.
    c->status = BDTCP_RESERVED;
    c->hSocket = RTS_INVALID_HANDLE;
    c->hInterface = RTS_INVALID_HANDLE;
  } else {
    Unlock();
    return;
  }
  Unlock();
  if (Registered(status)) {
    Log(LOG_INFO, 0, "Close connection from %d.%d.%d.%d:%d", ab[0], ab[1], ab[2], ab[3], usPort);
    if (hInterface != RTS_INVALID_HANDLE) RouterUnregisterNetworkInterface(hInterface);
  }
  CloseSocket(hSocket);
  Lock();
  ResetSlot(c);
  Unlock();
}

// Registers the slot's connection with the router as its own network;
// with the I/O lock held. A connection the router does not take is closed
// at once, so that its peer is never left waiting for answers.
static bool RegisterInterface(RTS_I32 i) {
  BDTCP_CONNECTION* c = &s_pConnections[i];
  Lock();
  RTS_I32 status = c->status;
  RTS_HANDLE hSocket = c->hSocket;
  RTS_UI8 ab[4];
  memcpy(ab, c->abyPeerAddress, 4);
  RTS_UI16 usPort = c->usPeerPort;
  Unlock();
  if (!Registered(status)) return false;

  NETWORKINTERFACEINFO info;
  memset(&info, 0, sizeof(info));
  info.pfSend = Send;
  info.hDriver = reinterpret_cast<RTS_HANDLE>(static_cast<RTS_UINTPTR>(i));
  info.nMaxBlockSize = BDTCP_BLOCK_SIZE;
  info.nAddressBits = 8;
  info.ulReserved = 0;
  info.ownAddress.nLength = 1;
  info.ownAddress.address[0] = status == BDTCP_SERVER ? BDTCP_SERVER_ADDR : BDTCP_CLIENT_ADDR;
  snprintf(info.szName, sizeof(info.szName), "Tcp%d", static_cast<int>(i));

  RTS_I32 iOn = 1;
  RTS_RESULT r = SysSockSetOption(hSocket, SOCKET_SOL, SOCKET_SO_KEEPALIVE,
                                  reinterpret_cast<const char*>(&iOn), sizeof(iOn));
  RTS_I32 iNonBlocking = 1;
  if (r == ERR_OK) r = SysSockIoctl(hSocket, SOCKET_FIONBIO, &iNonBlocking);
  // A reply goes out as soon as it is sent, not held back for the next.
  if (r == ERR_OK)
    SysSockSetOption(hSocket, SOCKET_IPPROTO_TCP, SOCKET_TCP_NODELAY, reinterpret_cast<const char*>(&iOn),
                     sizeof(iOn));
  RTS_HANDLE hInterface = RTS_INVALID_HANDLE;
  if (r == ERR_OK) {
    r = RouterRegisterNetworkInterface(&info, &hInterface);
    if (r != ERR_OK)
      Log(LOG_ERROR, r, "CmpMXBlkDrvTcp: Router refused interface Tcp%d: connection %d.%d.%d.%d:%d closed",
          static_cast<int>(i), ab[0], ab[1], ab[2], ab[3], usPort);
  }
  if (r == ERR_OK) {
    const RTS_UI32 now = NowMs();
    Lock();
    c->hInterface = hInterface;
    c->ulOpenedAt = now;
    c->ulChannelSeenAt = now;
    Unlock();
    char szPeer[ROUTER_PEER_NAME_SIZE];
    snprintf(szPeer, sizeof(szPeer), "%d.%d.%d.%d:%d", ab[0], ab[1], ab[2], ab[3], usPort);
    RouterSetInterfacePeer(hInterface, szPeer);
    Log(LOG_INFO, 0, "New interface on %d.%d.%d.%d:%d", ab[0], ab[1], ab[2], ab[3], usPort);
    return true;
  }
  Lock();
  c->status = BDTCP_CONNECTING;  // closed as a connect: nothing to unregister
  Unlock();
  CloseConnection(i, false);
  return false;
}

// Closes the slots whose send failed; with the I/O lock held.
static bool CloseRequested(void) {
  // Most passes find nothing asked: no lock for them.
  if (!CloseAsked()) return false;
  bool abClose[BDTCP_MAX_CONNECTIONS] = {};
  Lock();
  const bool bAsked = s_bCloseRequested;
  __atomic_store_n(&s_bCloseRequested, false, __ATOMIC_RELAXED);
  for (RTS_I32 i = 0; bAsked && i < s_iMaxConnections; i++)
    abClose[i] = s_pConnections[i].bCloseRequested != 0 && Registered(s_pConnections[i].status);
  Unlock();
  bool bAny = false;
  for (RTS_I32 i = 0; bAsked && i < s_iMaxConnections; i++) {
    if (!abClose[i]) continue;
    CloseConnection(i, false);
    bAny = true;
  }
  return bAny;
}

/* ---- frames -------------------------------------------------------------- */

BDTCP_FRAME_RESULT BdTcpReadFrame(const BDTCP_FRAMESOURCE* pSource, BDTCP_FRAMESTATE* pState,
                                  RTS_UI8* pbyPackage, RTS_UI32* pulLength) {
  if (pSource == nullptr || pState == nullptr || pbyPackage == nullptr || pulLength == nullptr)
    return BDTCP_FRAME_CLOSED;
  *pulLength = 0;
  RTS_I32 iAvailable = pSource->pfAvailable(pSource->pCtx);
  if (iAvailable < 0) return BDTCP_FRAME_CLOSED;
  if (iAvailable == 0) return BDTCP_FRAME_NONE;
  RTS_UI32 n = static_cast<RTS_UI32>(iAvailable);
  if (pState->ulExpectedLength == 0) {
    if (pState->ulHave >= BDTCP_FRAME_HEADER) return BDTCP_FRAME_CLOSED;  // not a state of ours
    RTS_UI32 ulTake = BDTCP_FRAME_HEADER - pState->ulHave;
    if (ulTake > n) ulTake = n;
    if (pSource->pfRead(pSource->pCtx, pState->abyLength + pState->ulHave, ulTake) !=
        static_cast<RTS_I32>(ulTake))
      return BDTCP_FRAME_CLOSED;
    pState->ulHave += ulTake;
    n -= ulTake;
    if (pState->ulHave < BDTCP_FRAME_HEADER) return BDTCP_FRAME_PARTIAL;
    const RTS_UI8* ab = pState->abyLength;
    RTS_UI32 ulLength = (static_cast<RTS_UI32>(ab[0]) << 24) | (static_cast<RTS_UI32>(ab[1]) << 16) |
                        (static_cast<RTS_UI32>(ab[2]) << 8) | ab[3];
    pState->ulHave = 0;
    if (ulLength == 0) return BDTCP_FRAME_EMPTY;
    // A length beyond the buffer is never sent by a sound peer; taking it
    // would overflow the buffer or lose the frame boundaries.
    if (ulLength > BDTCP_BLOCK_SIZE) return BDTCP_FRAME_TOO_LONG;
    pState->ulExpectedLength = ulLength;
    if (n == 0) return BDTCP_FRAME_PARTIAL;
  }
  if (pState->ulExpectedLength > BDTCP_BLOCK_SIZE || pState->ulHave >= pState->ulExpectedLength)
    return BDTCP_FRAME_CLOSED;  // not a state of ours
  RTS_UI32 ulTake = pState->ulExpectedLength - pState->ulHave;
  if (ulTake > n) ulTake = n;
  if (pSource->pfRead(pSource->pCtx, pbyPackage + pState->ulHave, ulTake) != static_cast<RTS_I32>(ulTake))
    return BDTCP_FRAME_CLOSED;
  pState->ulHave += ulTake;
  if (pState->ulHave < pState->ulExpectedLength) return BDTCP_FRAME_PARTIAL;
  *pulLength = pState->ulExpectedLength;
  pState->ulExpectedLength = 0;
  pState->ulHave = 0;
  return BDTCP_FRAME_PACKAGE;
}

// The frame source of a connection: what the receives of one pass took
// from its socket. A pass receives again only while each receive filled
// the buffer (more is waiting) and at most BDTCP_RECV_PER_PASS times, and
// takes every frame that came, instead of asking the socket for each part.
typedef struct {
  BDTCP_CONNECTION* c;
  RTS_HANDLE hSocket;
  RTS_UI32 ulReceives;
  bool bDrained;
} BDTCP_RECEIVE;

static RTS_I32 BufferedAvailable(void* pCtx) {
  BDTCP_RECEIVE* p = static_cast<BDTCP_RECEIVE*>(pCtx);
  BDTCP_CONNECTION* c = p->c;
  if (c->ulRecvPos < c->ulRecvLength) return static_cast<RTS_I32>(c->ulRecvLength - c->ulRecvPos);
  if (p->bDrained || p->ulReceives >= BDTCP_RECV_PER_PASS) return 0;
  p->ulReceives++;
  c->ulRecvPos = 0;
  c->ulRecvLength = 0;
  RTS_RESULT r = ERR_FAILED;
  RTS_I32 n = SysSockRecv(p->hSocket, reinterpret_cast<char*>(c->abyRecv), BDTCP_RECV_SIZE,
                          SOCKET_MSG_DONTWAIT, &r);
  // Nothing to read means the readiness is gone (the pass looked at a
  // snapshot); only a closed stream closes the connection.
  if (r == ERR_SOCK_WOULDBLOCK) return 0;
  if (r != ERR_OK || n <= 0) return -1;
  c->ulRecvLength = static_cast<RTS_UI32>(n);
  p->bDrained = n < BDTCP_RECV_SIZE;
  return n;
}

static RTS_I32 BufferedRead(void* pCtx, RTS_UI8* pbyBuffer, RTS_UI32 n) {
  BDTCP_CONNECTION* c = static_cast<BDTCP_RECEIVE*>(pCtx)->c;
  if (n > c->ulRecvLength - c->ulRecvPos) return -1;
  memcpy(pbyBuffer, c->abyRecv + c->ulRecvPos, n);
  c->ulRecvPos += n;
  return static_cast<RTS_I32>(n);
}

static void LogPeer(RTS_RESULT iError, const BDTCP_CONNECTION* c, const char* pszWhat, RTS_UI32 ulValue) {
  const RTS_UI8* ab = c->abyPeerAddress;
  Log(LOG_WARNING, iError, "CmpMXBlkDrvTcp: Connection %d.%d.%d.%d:%d closed: %s %u ms", ab[0], ab[1], ab[2],
      ab[3], c->usPeerPort, pszWhat, static_cast<unsigned>(ulValue));
}

// Ends the gathering of a connection's frames and sends them, as far as
// the socket takes them now.
static void SendGathered(BDTCP_CONNECTION* c) {
  Lock();
  c->bGather = 0;
  if (Registered(c->status) && c->hSocket != RTS_INVALID_HANDLE && !c->bCloseRequested) FlushTailLocked(c);
  Unlock();
}

// Receives the frames of a registered slot that one receive brings;
// with the I/O lock held. True when something was consumed or the
// connection was closed.
static bool ReceiveFramesGathered(RTS_I32 i) {
  BDTCP_CONNECTION* c = &s_pConnections[i];
  const RTS_UI32 ulGeneration = c->ulGeneration;
  BDTCP_RECEIVE rcv = {c, c->hSocket, 0, false};
  BDTCP_FRAMESOURCE src = {BufferedAvailable, BufferedRead, &rcv};
  bool bAny = false;
  for (;;) {
    const bool bWasPartial = c->frame.ulHave > 0 || c->frame.ulExpectedLength > 0;
    RTS_UI32 ulLength = 0;
    BDTCP_FRAME_RESULT fr = BdTcpReadFrame(&src, &c->frame, c->abyPackage, &ulLength);
    c->ulExpectedLength = c->frame.ulExpectedLength;
    switch (fr) {
      case BDTCP_FRAME_NONE:
        return bAny;
      case BDTCP_FRAME_PARTIAL:
        if (!bWasPartial) c->ulPartialSince = NowMs();
        // The rest may wait in the socket already.
        bAny = true;
        break;
      case BDTCP_FRAME_EMPTY:
        c->bFrameSeen = 1;
        bAny = true;
        break;
      case BDTCP_FRAME_PACKAGE: {
        c->bFrameSeen = 1;
        bAny = true;
        NETWORKADDRESS sender;
        memset(&sender, 0, sizeof(sender));
        sender.nLength = 1;
        sender.address[0] = c->status == BDTCP_CLIENT ? BDTCP_CLIENT_ADDR : BDTCP_SERVER_ADDR;
        PROTOCOL_DATA_UNIT pdu = {c->abyPackage, ulLength};
        RouterHandleData(c->hInterface, sender, pdu, 0);
        // The handler may have asked for the connection's close.
        if (c->ulGeneration != ulGeneration || !Registered(c->status) || c->bCloseRequested) return true;
        break;
      }
      case BDTCP_FRAME_TOO_LONG:
        Log(LOG_ERROR, ERR_BUFFERSIZE,
            "CmpMXBlkDrvTcp: Frame longer than %d bytes from %d.%d.%d.%d:%d refused, connection closed",
            BDTCP_BLOCK_SIZE, c->abyPeerAddress[0], c->abyPeerAddress[1], c->abyPeerAddress[2],
            c->abyPeerAddress[3], c->usPeerPort);
        SendGathered(c);
        CloseConnection(i, false);
        return true;
      case BDTCP_FRAME_CLOSED:
      default:
        // A peer that ended its side after a request still gets what
        // answers it.
        SendGathered(c);
        CloseConnection(i, false);
        return true;
    }
  }
}

// The frames that answer those received (from this task or another) are
// gathered meanwhile and sent together once all are handed on: one send
// instead of one per acknowledgement or block.
static bool ReceiveFrames(RTS_I32 i) {
  BDTCP_CONNECTION* c = &s_pConnections[i];
  Lock();
  const RTS_UI32 ulGeneration = c->ulGeneration;
  c->bGather = 1;
  Unlock();
  bool bAny = ReceiveFramesGathered(i);
  Lock();
  // A connection closed meanwhile was reset with its frames.
  if (c->ulGeneration == ulGeneration) {
    c->bGather = 0;
    if (Registered(c->status) && c->hSocket != RTS_INVALID_HANDLE && !c->bCloseRequested) FlushTailLocked(c);
  }
  Unlock();
  return bAny;
}

// Whether a server channel runs over the slot's interface: each
// connection is the network of a router instance of its own.
typedef struct {
  RTS_HANDLE hRouter;
  bool bFound;
} BDTCP_CHANNELQUERY;

static void FindChannelOf(CHANNELBUFFER* ch, void* pParam) {
  BDTCP_CHANNELQUERY* q = static_cast<BDTCP_CHANNELQUERY*>(pParam);
  if (FromIecHandle(ch->hRouter) == q->hRouter) q->bFound = true;
}

static bool HoldsChannel(const BDTCP_CONNECTION* c) {
  BDTCP_CHANNELQUERY q = {RouterInstanceOfInterface(c->hInterface), false};
  if (q.hRouter == RTS_INVALID_HANDLE) return false;
  pICmpChannelServer->INetServerForEachChannel(FindChannelOf, &q);
  return q.bFound;
}

// The limits are seconds: a look every tenth of a second serves.
static bool IdleCheckDue(RTS_UI32 now) { return now - s_ulLastIdleCheck >= BDTCP_IDLE_CHECK_MS; }

// Closes the connections that hold a slot without using it; with the I/O
// lock held. Only accepted connections are asked for frames and channels:
// outgoing ones are the programs' own.
static bool CloseIdle(void) {
  bool bAny = false;
  const RTS_UI32 now = NowMs();
  if (!IdleCheckDue(now)) return false;
  s_ulLastIdleCheck = now;
  RTS_I32 aStatus[BDTCP_MAX_CONNECTIONS];
  Lock();
  for (RTS_I32 i = 0; i < s_iMaxConnections; i++)
    aStatus[i] = s_pConnections[i].bCloseRequested ? BDTCP_RESERVED : s_pConnections[i].status;
  Unlock();
  for (RTS_I32 i = 0; i < s_iMaxConnections; i++) {
    BDTCP_CONNECTION* c = &s_pConnections[i];
    // The frame state and the clocks are the I/O lock's.
    const RTS_I32 status = aStatus[i];
    const bool bPartial = c->frame.ulHave > 0 || c->frame.ulExpectedLength > 0;
    if (!Registered(status)) continue;
    const char* pszWhy = nullptr;
    RTS_UI32 ulLimit = 0;
    if (s_ulFrameTimeout > 0 && bPartial && now - c->ulPartialSince > s_ulFrameTimeout) {
      pszWhy = "frame incomplete for";
      ulLimit = s_ulFrameTimeout;
    } else if (status == BDTCP_SERVER && s_ulFrameTimeout > 0 && !c->bFrameSeen &&
               now - c->ulOpenedAt > s_ulFrameTimeout) {
      pszWhy = "no frame within";
      ulLimit = s_ulFrameTimeout;
    } else if (status == BDTCP_SERVER && s_ulChannelTimeout > 0 && pICmpChannelServer != nullptr &&
               now - c->ulChannelSeenAt > s_ulChannelTimeout) {
      if (HoldsChannel(c)) {
        c->ulChannelSeenAt = now;
      } else {
        pszWhy = "no channel for";
        ulLimit = s_ulChannelTimeout;
      }
    }
    if (pszWhy == nullptr) continue;
    LogPeer(ERR_TIMEOUT, c, pszWhy, ulLimit);
    CloseConnection(i, false);
    bAny = true;
  }
  return bAny;
}

// The router's send function: one frame, sent whole or finished later.
static RTS_RESULT Send(RTS_HANDLE hDriver, NETWORKADDRESS, PROTOCOL_DATA_UNIT pduData) {
  RTS_UINTPTR i = reinterpret_cast<RTS_UINTPTR>(hDriver);
  if (pduData.ulCount > BDTCP_BLOCK_SIZE || (pduData.pData == nullptr && pduData.ulCount != 0))
    return ERR_PARAMETER;
  RTS_UI8 abyFrame[BDTCP_FRAME_HEADER + BDTCP_BLOCK_SIZE];
  abyFrame[0] = static_cast<RTS_UI8>(pduData.ulCount >> 24);
  abyFrame[1] = static_cast<RTS_UI8>(pduData.ulCount >> 16);
  abyFrame[2] = static_cast<RTS_UI8>(pduData.ulCount >> 8);
  abyFrame[3] = static_cast<RTS_UI8>(pduData.ulCount);
  if (pduData.ulCount > 0) memcpy(abyFrame + BDTCP_FRAME_HEADER, pduData.pData, pduData.ulCount);
  const RTS_UI32 ulTotal = BDTCP_FRAME_HEADER + pduData.ulCount;

  Lock();
  if (s_pConnections == nullptr || i >= static_cast<RTS_UINTPTR>(s_iMaxConnections)) {
    Unlock();
    return ERR_PARAMETER;
  }
  BDTCP_CONNECTION* c = &s_pConnections[i];
  if (!Registered(c->status) || c->hSocket == RTS_INVALID_HANDLE || c->bCloseRequested) {
    Unlock();
    return ERR_FAILED;
  }
  // Frames waiting go first, in order; while the polling pass hands
  // received frames on, this one waits with them for the pass's send.
  if (!c->bGather && c->ulTailLength > 0) FlushTailLocked(c);
  if (c->bCloseRequested) {
    Unlock();
    return ERR_FAILED;
  }
  if (c->bGather || c->ulTailLength > 0) {
    RTS_RESULT rQueued = QueueFrameLocked(c, abyFrame, ulTotal) ? ERR_OK
                         : c->bCloseRequested                  ? ERR_FAILED
                                                               : ERR_NOBUFFER;
    Unlock();
    return rQueued;
  }
  RTS_RESULT r = ERR_FAILED;
  RTS_I32 n = SysSockSend(c->hSocket, reinterpret_cast<const char*>(abyFrame),
                          static_cast<RTS_I32>(ulTotal), SOCKET_MSG_DONTWAIT, &r);
  RTS_RESULT rSend;
  if (r == ERR_OK && n == static_cast<RTS_I32>(ulTotal)) {
    rSend = ERR_OK;
  } else if (r == ERR_OK && n > 0 && n < static_cast<RTS_I32>(ulTotal)) {
    // Part of the frame is on the stream: the rest is sent before
    // anything else, so the peer never reads it as the next frame.
    c->ulTailOffset = 0;
    c->ulTailLength = ulTotal - static_cast<RTS_UI32>(n);
    memcpy(c->abyTail, abyFrame + n, c->ulTailLength);
    rSend = ERR_OK;
  } else if (r == ERR_SOCK_WOULDBLOCK) {
    rSend = ERR_NOBUFFER;
  } else {
    RequestClose(c);
    rSend = ERR_FAILED;
  }
  Unlock();
  return rSend;
}

/* ---- the polling pass ---------------------------------------------------- */

// Accepts at most one connection; with the I/O lock held. Its slot, or
// -1 when none was accepted.
static RTS_I32 AcceptOne(void) {
  if (s_hListenSocket == RTS_INVALID_HANDLE) return -1;
  Lock();
  RTS_I32 i = ClaimFreeSlotLocked();
  Unlock();
  if (i < 0) return -1;
  BDTCP_CONNECTION* c = &s_pConnections[i];
  SOCKADDRESS sa;
  memset(&sa, 0, sizeof(sa));
  RTS_I32 iSize = sizeof(sa);
  RTS_RESULT r = ERR_FAILED;
  RTS_HANDLE h = SysSockAccept(s_hListenSocket, &sa, &iSize, &r);
  if (h == RTS_INVALID_HANDLE || r != ERR_OK) {
    Lock();
    ResetSlot(c);
    Unlock();
    return -1;
  }
  Lock();
  c->hSocket = h;
  c->status = BDTCP_SERVER;
  c->ulExpectedLength = 0;
  memcpy(c->abyPeerAddress, &sa.sin_addr.ulAddr, 4);
  c->usPeerPort = SysSockNtohs(sa.sin_port);
  c->ulRequestCount = 0;
  Unlock();
  return RegisterInterface(i) ? i : -1;
}

static bool ConnectSucceeded(RTS_HANDLE hSocket) {
  RTS_I32 iError = -1;
  RTS_I32 iLen = sizeof(iError);
  if (SysSockGetOption(hSocket, SOCKET_SOL, BDTCP_SO_ERROR, reinterpret_cast<char*>(&iError), &iLen) !=
      ERR_OK)
    return false;
  return iError == 0;
}

// Past the deadline, by the difference from the start: right across the
// wrap of the 32-bit millisecond counter.
static bool ConnectExpired(const BDTCP_CONNECTION* c) {
  RTS_UI32 ulStart = c->ulConnectDeadline - c->ulConnectTimeout;
  return NowMs() - ulStart > c->ulConnectTimeout;
}

typedef struct {
  RTS_I32 i;
  RTS_HANDLE hSocket;
  RTS_UI32 ulGeneration;
  RTS_I32 status;
} BDTCP_WATCH;

// One polling pass: accept, watch, serve, waiting at most iTimeoutMs.
static void RefreshSockets(RTS_I32 iTimeoutMs) {
  if (s_pConnections == nullptr) return;
  const bool bOwnTask = s_hTask != RTS_INVALID_HANDLE;

  // The closes asked for and the look at idle connections: only when
  // there is something to close or a look is due.
  bool bProgress = false;
  if (CloseAsked() || IdleCheckDue(NowMs())) {
    IoLock();
    bProgress = CloseRequested();
    if (CloseIdle()) bProgress = true;
    IoUnlock();
  }

  SOCKET_FD_SET fdRead, fdWrite, fdExcept;
  SysSockFdZero(&fdRead);
  SysSockFdZero(&fdWrite);
  SysSockFdZero(&fdExcept);
  BDTCP_WATCH aWatch[BDTCP_MAX_CONNECTIONS];
  RTS_I32 nWatch = 0;
  Lock();
  // New connections are waited for with the others, while a slot is free
  // to take them: a client is served as soon as it connects.
  bool bListen = false;
  for (RTS_I32 i = 0; i < s_iMaxConnections && s_hListenSocket != RTS_INVALID_HANDLE && !bListen; i++)
    bListen = s_pConnections[i].status == BDTCP_FREE;
  if (bListen) SysSockFdInit(s_hListenSocket, &fdRead);
  for (RTS_I32 i = 0; i < s_iMaxConnections; i++) {
    BDTCP_CONNECTION* c = &s_pConnections[i];
    if (c->status == BDTCP_CONNECTING) {
      SysSockFdInit(c->hSocket, &fdWrite);
      SysSockFdInit(c->hSocket, &fdExcept);
    } else if (Registered(c->status) && !c->bCloseRequested) {
      SysSockFdInit(c->hSocket, &fdRead);
      if (c->ulTailLength > 0) SysSockFdInit(c->hSocket, &fdWrite);
    } else {
      continue;
    }
    aWatch[nWatch++] = {i, c->hSocket, c->ulGeneration, c->status};
  }
  Unlock();

  RTS_I32 nReady = 0;
  if (nWatch > 0 || bListen) {
    SOCKET_TIMEVAL tv = {iTimeoutMs / 1000, (iTimeoutMs % 1000) * 1000};
    SysSockSelect(0, &fdRead, &fdWrite, &fdExcept, &tv, &nReady);
  } else {
    if (bOwnTask && !bProgress) SysTaskWaitSleep(s_hTask, static_cast<RTS_UI32>(iTimeoutMs));
    return;
  }

  IoLock();
  if (bListen && SysSockFdIsset(s_hListenSocket, &fdRead)) {
    // A client sends its first frame with the connect: it is served now.
    RTS_I32 iNew = AcceptOne();
    if (iNew >= 0) {
      ReceiveFrames(iNew);
      bProgress = true;
    }
  }
  for (RTS_I32 k = 0; k < nWatch; k++) {
    const BDTCP_WATCH& w = aWatch[k];
    BDTCP_CONNECTION* c = &s_pConnections[w.i];
    // A socket the select did not report has nothing to serve; only a
    // connect in progress is looked at for its deadline.
    if (w.status != BDTCP_CONNECTING && !SysSockFdIsset(w.hSocket, &fdRead) &&
        !SysSockFdIsset(w.hSocket, &fdWrite))
      continue;
    Lock();
    bool bSame = c->ulGeneration == w.ulGeneration && c->status == w.status && c->hSocket == w.hSocket;
    Unlock();
    if (!bSame) continue;
    if (w.status == BDTCP_CONNECTING) {
      if (SysSockFdIsset(w.hSocket, &fdExcept)) {
        CloseConnection(w.i, false);
        bProgress = true;
        continue;
      }
      if (SysSockFdIsset(w.hSocket, &fdWrite)) {
        // Writable also means failed: only a connect without a pending
        // error counts as established.
        if (ConnectSucceeded(w.hSocket)) {
          Lock();
          c->status = BDTCP_CLIENT;
          Unlock();
          RegisterInterface(w.i);
        } else {
          CloseConnection(w.i, false);
        }
        bProgress = true;
        continue;
      }
      if (ConnectExpired(c)) {
        CloseConnection(w.i, false);
        bProgress = true;
      }
      continue;
    }
    if (SysSockFdIsset(w.hSocket, &fdWrite)) {
      Lock();
      if (c->ulTailLength > 0 && FlushTailLocked(c)) bProgress = true;
      Unlock();
    }
    if (SysSockFdIsset(w.hSocket, &fdRead) && ReceiveFrames(w.i)) bProgress = true;
  }
  if (CloseRequested()) bProgress = true;
  IoUnlock();

  // A socket reported readable with nothing to take (a readiness gone
  // meanwhile) must not make the pass spin at this task's priority and
  // starve every task below it.
  if (bOwnTask && nReady > 0 && !bProgress) SysTaskWaitSleep(s_hTask, BDTCP_IDLE_SLEEP_MS);
}

static void CommThread(SYS_TASK_PARAM* ptp) {
  RTS_HANDLE hTask = reinterpret_cast<RTS_HANDLE>(static_cast<RTS_UINTPTR>(ptp->hTask));
  SysTaskEnter(hTask);
  while (__atomic_load_n(&ptp->bExit, __ATOMIC_SEQ_CST) == 0) RefreshSockets(BDTCP_SLICE_MS);
  SysTaskLeave(hTask);
  SysTaskEnd(hTask, 0);
}

/* ---- operations for IEC programs and other components --------------------- */

RTS_RESULT RequestRemoteTcpConnection2(const RTS_UI8* pbyIpAddress, RTS_UI16 usPort, RTS_UI32 ulTimeout) {
  if (pbyIpAddress == nullptr) return ERR_PARAMETER;
  if (s_pConnections == nullptr) return ERR_FAILED;
  Lock();
  RTS_I32 i = FindPeerLocked(pbyIpAddress, usPort);
  if (i >= 0 && (s_pConnections[i].status == BDTCP_CONNECTING || s_pConnections[i].status == BDTCP_CLIENT)) {
    RTS_UI32 ulCount = ++s_pConnections[i].ulRequestCount;
    Unlock();
    Log(LOG_ERROR, 1, "Increase Tcp%d counter to %d)", static_cast<int>(i), static_cast<int>(ulCount));
    return ERR_OK;
  }
  i = ClaimFreeSlotLocked();
  Unlock();
  if (i < 0) return ERR_FAILED;
  BDTCP_CONNECTION* c = &s_pConnections[i];

  RTS_RESULT r = ERR_FAILED;
  RTS_HANDLE h = SysSockCreate(SOCKET_AF_INET, SOCKET_STREAM, SOCKET_IPPROTO_TCP, &r);
  if (h == RTS_INVALID_HANDLE && r == ERR_OK) r = ERR_FAILED;
  if (r == ERR_OK) {
    RTS_I32 iOn = 1;
    r = SysSockSetOption(h, SOCKET_SOL, SOCKET_SO_KEEPALIVE, reinterpret_cast<const char*>(&iOn), sizeof(iOn));
  }
  if (r == ERR_OK) {
    RTS_I32 iNonBlocking = 1;
    r = SysSockIoctl(h, SOCKET_FIONBIO, &iNonBlocking);
  }
  if (r == ERR_OK) {
    SOCKADDRESS sa;
    memset(&sa, 0, sizeof(sa));
    sa.sin_family = SOCKET_AF_INET;
    sa.sin_port = SysSockHtons(usPort);
    memcpy(&sa.sin_addr.ulAddr, pbyIpAddress, 4);
    r = SysSockConnect(h, &sa, sizeof(sa));
  }
  if (r == ERR_SOCK_WOULDBLOCK || r == ERR_OK) {
    Lock();
    c->hSocket = h;
    memcpy(c->abyPeerAddress, pbyIpAddress, 4);
    c->usPeerPort = usPort;
    c->ulExpectedLength = 0;
    c->ulConnectTimeout = ulTimeout;
    c->ulConnectDeadline = NowMs() + ulTimeout;
    c->ulRequestCount = 1;
    c->status = r == ERR_OK ? BDTCP_CLIENT : BDTCP_CONNECTING;
    Unlock();
    if (r == ERR_SOCK_WOULDBLOCK) return ERR_OK;
    // Connected at once: registered now, as the polling pass would.
    IoLock();
    bool bRegistered = RegisterInterface(i);
    IoUnlock();
    return bRegistered ? ERR_OK : ERR_FAILED;
  }
  CloseSocket(h);
  Lock();
  ResetSlot(c);
  Unlock();
  return r;
}

RTS_RESULT RequestRemoteTcpConnection(const RTS_UI8* pbyIpAddress, RTS_UI32 ulTimeout) {
  return RequestRemoteTcpConnection2(pbyIpAddress, static_cast<RTS_UI16>(s_iListenPort), ulTimeout);
}

RTS_RESULT IsRemoteTcpConnectionOpened2(const RTS_UI8* pbyIpAddress, RTS_UI16 usPort, int* piOpened,
                                        int* piIndex) {
  if (piOpened != nullptr) *piOpened = 0;
  if (piIndex != nullptr) *piIndex = -1;
  if (pbyIpAddress == nullptr || piOpened == nullptr) return ERR_PARAMETER;
  Lock();
  RTS_I32 i = s_pConnections != nullptr ? FindPeerLocked(pbyIpAddress, usPort) : -1;
  if (i >= 0) {
    *piOpened = Registered(s_pConnections[i].status) ? 1 : 0;
    if (piIndex != nullptr) *piIndex = static_cast<int>(i);
  }
  Unlock();
  return ERR_OK;
}

RTS_RESULT IsRemoteTcpConnectionOpened(const RTS_UI8* pbyIpAddress, int* piOpened) {
  return IsRemoteTcpConnectionOpened2(pbyIpAddress, static_cast<RTS_UI16>(s_iListenPort), piOpened, nullptr);
}

RTS_RESULT CloseRemoteTcpConnection2(const RTS_UI8* pbyIpAddress, RTS_UI16 usPort) {
  if (pbyIpAddress == nullptr) return ERR_PARAMETER;
  if (s_pConnections == nullptr) return ERR_OK;
  IoLock();
  Lock();
  RTS_I32 i = FindPeerLocked(pbyIpAddress, usPort);
  if (i < 0) {
    Unlock();
    IoUnlock();
    return ERR_OK;
  }
  BDTCP_CONNECTION* c = &s_pConnections[i];
  if (c->status == BDTCP_CLIENT) {
    if (c->ulRequestCount > 0) c->ulRequestCount--;
    RTS_UI32 ulCount = c->ulRequestCount;
    if (ulCount > 0) {
      Unlock();
      IoUnlock();
      Log(LOG_ERROR, 1, "Decrease Tcp%d counter to %d)", static_cast<int>(i), static_cast<int>(ulCount));
      return ERR_OK;
    }
  }
  Unlock();
  CloseConnection(i, false);
  IoUnlock();
  return ERR_OK;
}

RTS_RESULT CloseRemoteTcpConnection(const RTS_UI8* pbyIpAddress) {
  return CloseRemoteTcpConnection2(pbyIpAddress, static_cast<RTS_UI16>(s_iListenPort));
}

RTS_RESULT ForceCloseRemoteTcpConnection(const RTS_UI8* pbyIpAddress, RTS_UI16 usPort) {
  if (pbyIpAddress == nullptr) return ERR_PARAMETER;
  if (s_pConnections == nullptr) return ERR_OK;
  IoLock();
  Lock();
  RTS_I32 i = FindPeerLocked(pbyIpAddress, usPort);
  Unlock();
  if (i >= 0) CloseConnection(i, false);
  IoUnlock();
  return ERR_OK;
}

RTS_RESULT GetRemoteTcpConnectionInfo2(RTS_UI32 ulIndex, REMOTETCPCONNECTION_INFO2* pInfo) {
  if (pInfo == nullptr) return ERR_PARAMETER;
  Lock();
  if (s_pConnections == nullptr || ulIndex >= static_cast<RTS_UI32>(s_iMaxConnections)) {
    Unlock();
    return ERR_PARAMETER;
  }
  const BDTCP_CONNECTION* c = &s_pConnections[ulIndex];
  pInfo->status = c->status;
  memcpy(pInfo->ipAddress, c->abyPeerAddress, 4);
  pInfo->usPort = c->usPeerPort;
  pInfo->ulRequestCount = c->ulRequestCount;
  Unlock();
  return ERR_OK;
}

RTS_RESULT GetRemoteTcpConnectionInfo(RTS_UI32 ulIndex, REMOTETCPCONNECTION_INFO* pInfo) {
  if (pInfo == nullptr) return ERR_PARAMETER;
  REMOTETCPCONNECTION_INFO2 info2;
  RTS_RESULT r = GetRemoteTcpConnectionInfo2(ulIndex, &info2);
  if (r != ERR_OK) return r;
  pInfo->status = info2.status;
  memcpy(pInfo->ipAddress, info2.ipAddress, 4);
  return ERR_OK;
}

/* ---- life cycle ------------------------------------------------------------ */

static void Start(void) {
  s_iListenPort = IntSetting("ListenPort", BDTCP_DEFAULT_LISTENPORT);
  s_iMaxConnections = IntSetting("MaxConnections", BDTCP_DEFAULT_MAXCONNECTIONS);
  if (s_iMaxConnections < 0) s_iMaxConnections = 0;
  if (s_iMaxConnections > BDTCP_MAX_CONNECTIONS) {
    Log(LOG_WARNING, 0, "CmpMXBlkDrvTcp: MaxConnections %d cut to %d: a socket set watches no more",
        static_cast<int>(s_iMaxConnections), BDTCP_MAX_CONNECTIONS);
    s_iMaxConnections = BDTCP_MAX_CONNECTIONS;
  }
  // Any value but 0 asks for the driver's own task, as the default does.
  s_iMultiTask = IntSetting("MultiTask", 1) != 0 ? 1 : 0;
  RTS_I32 iFrameTimeout = IntSetting("FrameTimeout", BDTCP_DEFAULT_FRAMETIMEOUT);
  RTS_I32 iChannelTimeout = IntSetting("ChannelTimeout", BDTCP_DEFAULT_CHANNELTIMEOUT);
  s_ulFrameTimeout = iFrameTimeout > 0 ? static_cast<RTS_UI32>(iFrameTimeout) : 0;
  s_ulChannelTimeout = iChannelTimeout > 0 ? static_cast<RTS_UI32>(iChannelTimeout) : 0;
  s_pConnections = nullptr;
  if (s_iMaxConnections > 0) {
    s_pConnections = static_cast<BDTCP_CONNECTION*>(SysMemAllocData(
        BDTCP_CMPNAME, static_cast<RTS_SIZE>(s_iMaxConnections) * sizeof(BDTCP_CONNECTION), nullptr));
    if (s_pConnections == nullptr) {
      Log(LOG_ERROR, 1, "CmpMXBlkDrvTcp: Error while allocating memory for Connections info");
      s_iMaxConnections = 0;
    } else {
      memset(s_pConnections, 0, static_cast<size_t>(s_iMaxConnections) * sizeof(BDTCP_CONNECTION));
      for (RTS_I32 i = 0; i < s_iMaxConnections; i++) ResetSlot(&s_pConnections[i]);
    }
  }
  s_hTableSem = SysSemCreate(nullptr);
  s_hIoSem = SysSemCreate(nullptr);
}

// The console line that a user, or a script, waits for before a client
// connects: from here on the port accepts. Host sockets listen on the
// address given at start, whatever the firmware's table says.
static void SayReachable(void) {
  RTS_UI32 ulAddr = host::netListenAddress();
  if (ulAddr == 0) ulAddr = 0x7F000001;
  char szAddr[32];
  snprintf(szAddr, sizeof(szAddr), "%u.%u.%u.%u:%d", ulAddr >> 24, (ulAddr >> 16) & 0xFF, (ulAddr >> 8) & 0xFF,
           ulAddr & 0xFF, static_cast<int>(s_iListenPort));
  const int iShellPort = host::shellTcpPort();
  if (iShellPort > 0)
    printf("online port %s open, kernel shell on port %d\n", szAddr, iShellPort);
  else
    printf("online port %s open\n", szAddr);
  fflush(stdout);
}

static void Listen(void) {
  if (s_iMaxConnections == 0) return;
  RTS_RESULT r = ERR_FAILED;
  RTS_HANDLE h = RTS_INVALID_HANDLE;
  bool bSocket = s_iListenPort >= 0 && s_iListenPort <= 0xFFFF;
  int iBindError = 0;
  if (bSocket) {
    h = SysSockCreate(SOCKET_AF_INET, SOCKET_STREAM, SOCKET_IPPROTO_TCP, &r);
    bSocket = h != RTS_INVALID_HANDLE && r == ERR_OK;
  }
  if (bSocket) {
    // A restart finds the port free again although connections of the
    // last run still linger on it.
    RTS_I32 iOn = 1;
    SysSockSetOption(h, SOCKET_SOL, SOCKET_SO_REUSEADDR, reinterpret_cast<const char*>(&iOn), sizeof(iOn));
    SOCKADDRESS sa;
    memset(&sa, 0, sizeof(sa));
    sa.sin_family = SOCKET_AF_INET;
    sa.sin_port = SysSockHtons(static_cast<RTS_UI16>(s_iListenPort));
    sa.sin_addr.ulAddr = SOCKET_INADDR_ANY;
    bSocket = SysSockBind(h, &sa, sizeof(sa)) == ERR_OK &&
              SysSockListen(h, s_iMaxConnections) == ERR_OK;
    if (!bSocket) iBindError = errno;
    RTS_I32 iNonBlocking = 1;
    bSocket = bSocket && SysSockIoctl(h, SOCKET_FIONBIO, &iNonBlocking) == ERR_OK;
  }
  s_hListenSocket = bSocket ? h : RTS_INVALID_HANDLE;
  if (!bSocket) CloseSocket(h);

  if (s_iMultiTask != 0) {
    // The task also serves outgoing connections: it runs even when the
    // listen socket could not be opened. Without it the communication
    // cycle polls, so that no connection is left unserved.
    s_hTask = SysTaskCreate(BDTCP_TASK_NAME, CommThread, nullptr, BDTCP_TASK_PRIORITY, 0, 0, nullptr, &r);
    if (s_hTask != RTS_INVALID_HANDLE && SysTaskResume(s_hTask) != ERR_OK) {
      SysTaskExit(s_hTask, 0);
      s_hTask = RTS_INVALID_HANDLE;
    }
    if (s_hTask == RTS_INVALID_HANDLE) {
      Log(LOG_INFO, 0,
          "CmpMXBlkDrvTcp: Asking for multi-task but not available on this platform -> use mono-task mode");
      s_iMultiTask = 0;
    }
  }
  if (bSocket) {
    Log(LOG_INFO, 0, "CmpMXBlkDrvTcp: Server successfully created on port %d with task: %d",
        static_cast<int>(s_iListenPort), static_cast<int>(reinterpret_cast<RTS_INTPTR>(s_hTask)));
    SayReachable();
  } else {
    if (s_hListenSocket != RTS_INVALID_HANDLE) CloseSocket(s_hListenSocket);
    s_hListenSocket = RTS_INVALID_HANDLE;
    // Why, and where the port is set: two lines, a log text holds 127 characters.
    char szCause[64];
    snprintf(szCause, sizeof(szCause), "%s", iBindError != 0 ? strerror(iBindError) : "no socket");
    szCause[0] = static_cast<char>(tolower(static_cast<unsigned char>(szCause[0])));
    Log(LOG_ERROR, 1, "CmpMXBlkDrvTcp: Error while creating a server on port %d: %s", static_cast<int>(s_iListenPort),
        szCause);
    Log(LOG_ERROR, 1, "CmpMXBlkDrvTcp: another port: key ListenPort in section [CmpMXBlkDrvTcp] of QSYSTEM/talo4.cfg");
  }
}

static void Stop(void) {
  if (s_hTask != RTS_INVALID_HANDLE) {
    SysTaskSetExit(s_hTask);
    SysTaskJoin(s_hTask, 1000);
    SysTaskExit(s_hTask, 5000);
    s_hTask = RTS_INVALID_HANDLE;
  }
  CloseSocket(s_hListenSocket);
  s_hListenSocket = RTS_INVALID_HANDLE;
  // The router keeps no interface of a stopped driver: its instance would
  // stay taken and packages would be routed to a table that is gone.
  for (RTS_I32 i = 0; s_pConnections != nullptr && i < s_iMaxConnections; i++) {
    BDTCP_CONNECTION* c = &s_pConnections[i];
    Lock();
    RTS_HANDLE hInterface = c->hInterface;
    RTS_HANDLE hSocket = c->hSocket;
    c->status = BDTCP_RESERVED;
    c->hInterface = RTS_INVALID_HANDLE;
    c->hSocket = RTS_INVALID_HANDLE;
    Unlock();
    if (hInterface != RTS_INVALID_HANDLE) RouterUnregisterNetworkInterface(hInterface);
    CloseSocket(hSocket);
  }
  Lock();
  BDTCP_CONNECTION* p = s_pConnections;
  s_pConnections = nullptr;
  s_iMaxConnections = 0;
  Unlock();
  if (p != nullptr) SysMemFreeData(BDTCP_CMPNAME, p);
  if (s_hIoSem != RTS_INVALID_HANDLE) SysSemDelete(s_hIoSem);
  s_hIoSem = RTS_INVALID_HANDLE;
  if (s_hTableSem != RTS_INVALID_HANDLE) SysSemDelete(s_hTableSem);
  s_hTableSem = RTS_INVALID_HANDLE;
}

static RTS_RESULT HookFunction(RTS_UI32 ulHook, RTS_UINTPTR, RTS_UINTPTR) {
  switch (ulHook) {
    case CH_INIT:
      Start();
      break;
    case CH_INIT_COMM:
      Listen();
      break;
    case CH_COMM_CYCLE:
      if (s_iMultiTask == 0) RefreshSockets(0);
      break;
    case CH_EXIT_COMM:
      Stop();
      break;
    default:
      break;
  }
  return ERR_OK;
}

static RTS_RESULT ImportFunctions(void) {
  CMP_IMPORT(pICmpLog, ICmpLog, CLASSID_CCmpLog, ITFID_ICmpLog);
  CMP_IMPORT(pICmpSettings, ICmpSettings, CLASSID_CCmpSettings, ITFID_ICmpSettings);
  CMP_IMPORT(pISysTime, ISysTime, CLASSID_CSysTime, ITFID_ISysTime);
  // Without the channel server no connection is asked for its channels.
  CMP_IMPORT(pICmpChannelServer, ICmpChannelServer, CLASSID_CCmpChannelServer, ITFID_ICmpChannelServer);
  return ERR_OK;
}

static void EntryInit(void) {
  pICmpLog = nullptr;
  pICmpSettings = nullptr;
  pISysTime = nullptr;
  pICmpChannelServer = nullptr;
  s_ulFrameTimeout = BDTCP_DEFAULT_FRAMETIMEOUT;
  s_ulChannelTimeout = BDTCP_DEFAULT_CHANNELTIMEOUT;
  s_pConnections = nullptr;
  s_iMaxConnections = 0;
  s_iListenPort = BDTCP_DEFAULT_LISTENPORT;
  s_iMultiTask = 1;
  s_hListenSocket = RTS_INVALID_HANDLE;
  s_hTask = RTS_INVALID_HANDLE;
  s_hTableSem = RTS_INVALID_HANDLE;
  s_hIoSem = RTS_INVALID_HANDLE;
  s_bCloseRequested = false;
  s_ulLastIdleCheck = 0;
}

CMP_NO_EXPORTS
CMP_WRAPPER_CLASS(CCmpMXBlkDrvTcp, ICmpMXBlkDrvTcp, ITFID_ICmpMXBlkDrvTcp, CMPMXBLKDRVTCP_API)
CMP_SINGLETON(CCmpMXBlkDrvTcp, ICmpMXBlkDrvTcp, CLASSID_CCmpMXBlkDrvTcp)
CMP_VERSION(CMP_VERSION_CmpMXBlkDrvTcp)
CMP_ENTRY_WITH(CmpMXBlkDrvTcp, CMPID_CmpMXBlkDrvTcp, CLASSID_CCmpMXBlkDrvTcp, EntryInit)
