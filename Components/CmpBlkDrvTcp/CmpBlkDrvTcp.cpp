#include "CmpBlkDrvTcp.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "CmpLog.h"
#include "CmpSettings.h"
#include "SysMem.h"
#include "SysSem.h"
#include "SysSocket.h"
#include "SysTask.h"
#include "SysTime.h"

#define BLKDRVTCP_SELECT_TIMEOUT_MS 100
#define BLKDRVTCP_SELECT_WARNINGS 10
#define BLKDRVTCP_ERR_SOCK_INPROGRESS 517   // the stack's other "try later"
#define BLKDRVTCP_SO_ERROR 0x1007           // socket level: pending error of a connect
#define BLKDRVTCP_LOOPBACK 0x7F000001u
#define BLKDRVTCP_TEXT_LEN 21               // "ipaddress" and "Name": up to 20 characters

CMP_CM_STATICS

#define CMPBLKDRVTCP_IMPORTS(I) I(CmpLog) I(CmpSettings) I(SysTime) I(SysTask)
CMP_IMPORT_POINTERS(CMPBLKDRVTCP_IMPORTS)

// The pools: static blocks first, then one heap block at a time.
static _TCPCONN s_aStaticConn[BLKDRVTCP_STATIC_CONNECTIONS];
static BLKDRVTCP_PEERENTRY s_aStaticPeer[BLKDRVTCP_STATIC_PEERS];
static _TCPCONN* s_pFreeConn = nullptr;
static BLKDRVTCP_PEERENTRY* s_pFreePeer = nullptr;
static RTS_HANDLE s_hConnSem = RTS_INVALID_HANDLE;
static RTS_HANDLE s_hPeerSem = RTS_INVALID_HANDLE;
static bool s_bPools = false;

static _TCPCONN* s_pConnList = nullptr;
static RTS_HANDLE s_hListenSocket = RTS_INVALID_HANDLE;
static RTS_HANDLE s_hInterface = RTS_INVALID_HANDLE;
static NETWORKINTERFACEINFO2 s_info;
static RTS_UI32 s_ulOwnIp = BLKDRVTCP_LOOPBACK;
static RTS_UI16 s_usListenPort = BLKDRVTCP_DEFAULT_PORT;
static RTS_UI32 s_ulTimeoutMs = BLKDRVTCP_DEFAULT_TIMEOUT_S * 1000;
static RTS_UI32 s_ulMaxPeers = BLKDRVTCP_DEFAULT_MAX_PEERS;
static RTS_HANDLE s_hTask = RTS_INVALID_HANDLE;
static RTS_I32 s_bMultiTask = 0;
static RTS_I32 s_nSelectFailures = 0;

/* ---- helpers ------------------------------------------------------------- */

static void Log(int iClass, RTS_RESULT iError, const char* pszFormat, ...) {
  if (pICmpLog == nullptr) return;
  va_list ap;
  va_start(ap, pszFormat);
  pICmpLog->ILogAddArg(nullptr, CMPID_CmpBlkDrvTcp, iClass, iError, 0, pszFormat, ap);
  va_end(ap);
}

static RTS_UI32 NowMs(void) { return pISysTime != nullptr ? pISysTime->ISysTimeGetMs() : 0; }

static void ConnLock(void) { SysSemEnter(s_hConnSem); }
static void ConnUnlock(void) { SysSemLeave(s_hConnSem); }
static void PeerLock(void) { SysSemEnter(s_hPeerSem); }
static void PeerUnlock(void) { SysSemLeave(s_hPeerSem); }

static RTS_UI32 GetLe32(const RTS_UI8* p) {
  return p[0] | static_cast<RTS_UI32>(p[1]) << 8 | static_cast<RTS_UI32>(p[2]) << 16 |
         static_cast<RTS_UI32>(p[3]) << 24;
}

NETWORKADDRESS BlkDrvTcpNetworkAddress(RTS_UI16 usPort, RTS_UI32 ulIp) {
  NETWORKADDRESS a;
  memset(&a, 0, sizeof(a));
  a.nLength = BLKDRVTCP_ADDRESS_LEN;
  a.address[0] = static_cast<RTS_UI8>(usPort >> 8);
  a.address[1] = static_cast<RTS_UI8>(usPort);
  for (int i = 0; i < 4; i++) a.address[2 + i] = static_cast<RTS_UI8>(ulIp >> (24 - 8 * i));
  return a;
}

static RTS_UI16 AddrPort(const NETWORKADDRESS* a) {
  return static_cast<RTS_UI16>(a->address[0] << 8 | a->address[1]);
}

static RTS_UI32 AddrIp(const NETWORKADDRESS* a) {
  return static_cast<RTS_UI32>(a->address[2]) << 24 | static_cast<RTS_UI32>(a->address[3]) << 16 |
         static_cast<RTS_UI32>(a->address[4]) << 8 | a->address[5];
}

static void IpText(RTS_UI32 ulHostOrder, char* psz, RTS_I32 nSize) {
  INADDR a = {SysSockHtonl(ulHostOrder)};
  if (SysSockInetNtoa(&a, psz, nSize) != ERR_OK && nSize > 0) psz[0] = '\0';
}

// Logs a text with the address and port of a network address.
static void LogAddr(int iClass, const char* pszFormat, const NETWORKADDRESS* a) {
  char sz[20];
  IpText(AddrIp(a), sz, sizeof(sz));
  Log(iClass, iClass == LOG_ERROR ? ERR_FAILED : ERR_OK, pszFormat, sz, static_cast<int>(AddrPort(a)));
}

static bool SameNetworkAddress(const NETWORKADDRESS* a, const NETWORKADDRESS* b) {
  return memcmp(a->address, b->address, BLKDRVTCP_ADDRESS_LEN) == 0;
}

static bool IsBroadcast(const NETWORKADDRESS* a) {
  if (a->nLength == 0) return true;
  for (int i = 0; i < BLKDRVTCP_ADDRESS_LEN; i++)
    if (a->address[i] != 0xFF) return false;
  return true;
}

RTS_RESULT BlkDrvTcpCheckHeader(const RTS_UI8* pbyHeader, RTS_UI32* pulPayload) {
  if (GetLe32(pbyHeader) != BLKDRVTCP_MAGIC) return ERR_FAILED;
  RTS_UI32 ulTotal = GetLe32(pbyHeader + 4);
  if (ulTotal < BLKDRVTCP_HEADER || ulTotal > BLKDRVTCP_MAX_FRAME) return ERR_PARAMETER;
  *pulPayload = ulTotal - BLKDRVTCP_HEADER;
  return ERR_OK;
}

static void BuildFrame(_BDTCP_MSG* pMsg, PROTOCOL_DATA_UNIT pdu) {
  RTS_UI32 ulLen = pdu.ulCount + BLKDRVTCP_HEADER;
  RTS_UI8* h = reinterpret_cast<RTS_UI8*>(pMsg);
  for (int i = 0; i < 4; i++) {
    h[i] = static_cast<RTS_UI8>(BLKDRVTCP_MAGIC >> (8 * i));
    h[4 + i] = static_cast<RTS_UI8>(ulLen >> (8 * i));
  }
  if (pdu.ulCount > 0) memcpy(pMsg->abyData, pdu.pData, pdu.ulCount);
}

/* ---- pools ----------------------------------------------------------------- */

static void CreatePools(void) {
  if (s_bPools) return;
  s_pFreeConn = nullptr;
  for (auto& c : s_aStaticConn) {
    c.pNext = s_pFreeConn;
    s_pFreeConn = &c;
  }
  s_pFreePeer = nullptr;
  for (auto& p : s_aStaticPeer) {
    p.pNext = s_pFreePeer;
    s_pFreePeer = &p;
  }
  s_hConnSem = SysSemCreate(nullptr);
  s_hPeerSem = SysSemCreate(nullptr);
  s_bPools = true;
}

static bool IsStatic(const void* p, const void* pBase, size_t size) {
  auto a = reinterpret_cast<uintptr_t>(p);
  auto b = reinterpret_cast<uintptr_t>(pBase);
  return a >= b && a < b + size;
}

static void DeletePools(void) {
  if (!s_bPools) return;
  for (_TCPCONN* c = s_pFreeConn; c != nullptr;) {
    _TCPCONN* n = c->pNext;
    if (!IsStatic(c, s_aStaticConn, sizeof(s_aStaticConn))) SysMemFreeData(BLKDRVTCP_SECTION, c);
    c = n;
  }
  for (BLKDRVTCP_PEERENTRY* p = s_pFreePeer; p != nullptr;) {
    BLKDRVTCP_PEERENTRY* n = p->pNext;
    if (!IsStatic(p, s_aStaticPeer, sizeof(s_aStaticPeer))) SysMemFreeData(BLKDRVTCP_SECTION, p);
    p = n;
  }
  s_pFreeConn = nullptr;
  s_pFreePeer = nullptr;
  SysSemDelete(s_hConnSem);
  SysSemDelete(s_hPeerSem);
  s_hConnSem = s_hPeerSem = RTS_INVALID_HANDLE;
  s_bPools = false;
}

// Under the connection lock.
static _TCPCONN* TakeConn(void) {
  _TCPCONN* c = s_pFreeConn;
  if (c != nullptr) {
    s_pFreeConn = c->pNext;
  } else {
    RTS_RESULT r = ERR_OK;
    c = static_cast<_TCPCONN*>(SysMemAllocData(BLKDRVTCP_SECTION, sizeof(_TCPCONN), &r));
    if (c == nullptr) return nullptr;
  }
  memset(c, 0, sizeof(*c));
  c->hSocket = RTS_INVALID_HANDLE;
  return c;
}

static void PutConn(_TCPCONN* c) {
  c->iState = TCPCONN_FREE;
  if (!IsStatic(c, s_aStaticConn, sizeof(s_aStaticConn))) {
    SysMemFreeData(BLKDRVTCP_SECTION, c);
    return;
  }
  c->pNext = s_pFreeConn;
  s_pFreeConn = c;
}

static void AppendConn(_TCPCONN* c) {
  c->pNext = nullptr;
  _TCPCONN** pp = &s_pConnList;
  while (*pp != nullptr) pp = &(*pp)->pNext;
  *pp = c;
}

static void UnlinkConn(_TCPCONN* c) {
  for (_TCPCONN** pp = &s_pConnList; *pp != nullptr; pp = &(*pp)->pNext) {
    if (*pp == c) {
      *pp = c->pNext;
      c->pNext = nullptr;
      return;
    }
  }
}

RTS_UI32 BlkDrvTcpMaxPeers(RTS_I32 iSetting) {
  if (iSetting < 1 || iSetting > BLKDRVTCP_MAX_MAX_PEERS) return BLKDRVTCP_DEFAULT_MAX_PEERS;
  return static_cast<RTS_UI32>(iSetting);
}

// Under the peer lock. An entry grown from runtime memory goes back to
// it: a connection that went leaves nothing behind.
static void PutPeer(BLKDRVTCP_PEERENTRY* p) {
  if (!IsStatic(p, s_aStaticPeer, sizeof(s_aStaticPeer))) {
    SysMemFreeData(BLKDRVTCP_SECTION, p);
    return;
  }
  p->pNext = s_pFreePeer;
  s_pFreePeer = p;
}

// A hit moves the entry to the front: the list stays ordered by last use,
// so the bound drops the sender seen least recently.
static bool IsAddressInPeerAddressList(_TCPCONN* c, PEERADDRESS* pAddr) {
  PeerLock();
  bool bFound = false;
  for (BLKDRVTCP_PEERENTRY** pp = &c->pPeerList; *pp != nullptr; pp = &(*pp)->pNext) {
    BLKDRVTCP_PEERENTRY* p = *pp;
    if (RouterCompareAddresses(&p->addr, pAddr) == 0) continue;
    *pp = p->pNext;
    p->pNext = c->pPeerList;
    c->pPeerList = p;
    bFound = true;
    break;
  }
  PeerUnlock();
  return bFound;
}

static void DeletePeerAddressList(_TCPCONN* c) {
  PeerLock();
  while (c->pPeerList != nullptr) {
    BLKDRVTCP_PEERENTRY* p = c->pPeerList;
    c->pPeerList = p->pNext;
    PutPeer(p);
  }
  c->ulPeers = 0;
  PeerUnlock();
}

// Under the peer lock: an entry for one more sender of the connection.
// A connection at its bound gives up the entry of the sender it has seen
// least recently, so that a peer sending from ever new addresses holds
// no more than the bound.
static BLKDRVTCP_PEERENTRY* TakePeer(_TCPCONN* c) {
  if (c->ulPeers >= s_ulMaxPeers && c->pPeerList != nullptr) {
    BLKDRVTCP_PEERENTRY** pp = &c->pPeerList;
    while ((*pp)->pNext != nullptr) pp = &(*pp)->pNext;
    BLKDRVTCP_PEERENTRY* p = *pp;
    *pp = nullptr;
    c->ulPeers--;
    return p;
  }
  BLKDRVTCP_PEERENTRY* p = s_pFreePeer;
  if (p != nullptr) {
    s_pFreePeer = p->pNext;
    return p;
  }
  RTS_RESULT r = ERR_OK;
  return static_cast<BLKDRVTCP_PEERENTRY*>(SysMemAllocData(BLKDRVTCP_SECTION, sizeof(BLKDRVTCP_PEERENTRY), &r));
}

// Notes the sender of a received package on its connection and makes its
// receiver this driver's own address; under the connection lock.
static void AddAddressToPeerAddressList(_TCPCONN* c, RTS_UI8* pPkg, RTS_UI32 ulLen) {
  PEERADDRESS recv, send;
  int nHeader = 0;
  PROTOCOL_DATA_UNIT pdu = {pPkg, ulLen};
  if (RouterGetBlkAddresses(pdu, &recv, &send, &nHeader) != ERR_OK) return;
  if (recv.addressLength * 2 >= BLKDRVTCP_ADDRESS_LEN && recv.pAddress != nullptr)
    memcpy(recv.pAddress, s_info.ownAddress.address, BLKDRVTCP_ADDRESS_LEN);
  if (send.addressLength > MAX_NODEADDR_LEN || IsAddressInPeerAddressList(c, &send)) return;
  PeerLock();
  BLKDRVTCP_PEERENTRY* p = TakePeer(c);
  if (p == nullptr) {
    PeerUnlock();
    Log(LOG_ERROR, ERR_NOMEMORY, "Could not allocate memory");
    return;
  }
  memset(p, 0, sizeof(*p));
  p->addr = send;
  if (send.addressLength > 0 && send.pAddress != nullptr) memcpy(p->aw, send.pAddress, 2 * send.addressLength);
  p->addr.pAddress = p->aw;
  p->pNext = c->pPeerList;
  c->pPeerList = p;
  c->ulPeers++;
  PeerUnlock();
}

/* ---- sockets ----------------------------------------------------------------- */

static void SetStreamOptions(RTS_HANDLE h) {
  RTS_I32 iOn = 1;
  if (SysSockSetOption(h, SOCKET_SOL, SOCKET_SO_KEEPALIVE, reinterpret_cast<const char*>(&iOn), sizeof(iOn)) !=
      ERR_OK)
    Log(LOG_WARNING, ERR_FAILED, "Could not set socket option KEEPALIVE");
  if (SysSockSetOption(h, SOCKET_IPPROTO_TCP, SOCKET_TCP_NODELAY, reinterpret_cast<const char*>(&iOn),
                       sizeof(iOn)) != ERR_OK)
    Log(LOG_WARNING, ERR_FAILED, "Could not disable the nagle algorithm");
}

// Sends one whole frame; under the connection lock.
static RTS_RESULT SendTcpMessage(_TCPCONN* c, const _BDTCP_MSG* pMsg) {
  RTS_I32 nLen = static_cast<RTS_I32>(GetLe32(reinterpret_cast<const RTS_UI8*>(pMsg) + 4));
  RTS_RESULT r = ERR_OK;
  RTS_I32 n = SysSockSend(c->hSocket, reinterpret_cast<const char*>(pMsg), nLen, 0, &r);
  if (r == ERR_SOCK_WOULDBLOCK || r == BLKDRVTCP_ERR_SOCK_INPROGRESS) return ERR_NOBUFFER;
  if (r == ERR_OK && n == nLen) {
    c->ulLastSend = NowMs();
    return ERR_OK;
  }
  LogAddr(LOG_ERROR, "Failed to send data to <ipaddress>%s</ipaddress>, port <port>%d</port>", &c->peerAddress);
  c->iState = TCPCONN_CLOSE;
  return ERR_FAILED;
}

static RTS_RESULT StartClientConnect(const NETWORKADDRESS* pAddr, const _BDTCP_MSG* pFirst) {
  // A routed receiver decides where this goes: every connect is logged.
  LogAddr(LOG_INFO, "Connecting to address <ipaddress>%s</ipaddress>, port <port>%d</port>", pAddr);
  RTS_RESULT r = ERR_FAILED;
  RTS_HANDLE h = SysSockCreate(SOCKET_AF_INET, SOCKET_STREAM, SOCKET_IPPROTO_TCP, &r);
  if (h == RTS_INVALID_HANDLE || r != ERR_OK) {
    Log(LOG_ERROR, r, "Failed to create a client socket");
    return ERR_FAILED;
  }
  SOCKADDRESS sa;
  memset(&sa, 0, sizeof(sa));
  sa.sin_family = SOCKET_AF_INET;
  sa.sin_addr.ulAddr = SysSockHtonl(SOCKET_INADDR_ANY);
  r = SysSockBind(h, &sa, sizeof(sa));
  RTS_I32 iNonBlocking = 1;
  if (r == ERR_OK) r = SysSockIoctl(h, SOCKET_FIONBIO, &iNonBlocking);
  if (r != ERR_OK) {
    Log(LOG_ERROR, r, "Failed to config the client socket");
    SysSockClose(h);
    return r;
  }
  SetStreamOptions(h);
  sa.sin_port = SysSockHtons(AddrPort(pAddr));
  sa.sin_addr.ulAddr = SysSockHtonl(AddrIp(pAddr));
  r = SysSockConnect(h, &sa, sizeof(sa));
  if (r != ERR_OK && r != ERR_SOCK_WOULDBLOCK && r != BLKDRVTCP_ERR_SOCK_INPROGRESS) {
    LogAddr(LOG_ERROR, "Connect call to address <ipaddress>%s</ipaddress>, port <port>%d</port> failed", pAddr);
    SysSockClose(h);
    return ERR_FAILED;
  }
  _TCPCONN* c = TakeConn();
  if (c == nullptr) {
    SysSockClose(h);
    Log(LOG_ERROR, ERR_NOMEMORY, "Could not allocate memory");
    return ERR_FAILED;
  }
  c->hSocket = h;
  c->peerAddress = *pAddr;
  c->pPeerList = nullptr;
  if (r == ERR_OK) {
    LogAddr(LOG_INFO, "Connected to address <ipaddress>%s</ipaddress>, port <port>%d</port>", pAddr);
    c->iState = TCPCONN_CONNECTED;
    c->ulLastReceive = c->ulLastSend = NowMs();
    SendTcpMessage(c, pFirst);
  } else {
    c->iState = TCPCONN_CONNECTING;
    memcpy(&c->pendingFrame, pFirst, GetLe32(reinterpret_cast<const RTS_UI8*>(pFirst) + 4));
  }
  AppendConn(c);
  return ERR_OK;
}

/* ---- the router's send function ----------------------------------------------- */

static bool Open(const _TCPCONN* c) { return c->iState == TCPCONN_ACCEPTED || c->iState == TCPCONN_CONNECTED; }

static RTS_RESULT BlkDrvTcpSend(RTS_HANDLE hDevice, NETWORKADDRESS addrReceiver, PROTOCOL_DATA_UNIT pduData) {
  if (hDevice != reinterpret_cast<RTS_HANDLE>(static_cast<uintptr_t>(BLKDRVTCP_DRIVER_HANDLE))) return ERR_PARAMETER;
  if (addrReceiver.nLength != 0 && addrReceiver.nLength != BLKDRVTCP_ADDRESS_LEN) return ERR_PARAMETER;
  if (pduData.ulCount > BLKDRVTCP_MAX_PAYLOAD || (pduData.ulCount > 0 && pduData.pData == nullptr)) return ERR_PARAMETER;
  if (!s_bPools) return ERR_OK;
  _BDTCP_MSG msg;
  BuildFrame(&msg, pduData);
  if (IsBroadcast(&addrReceiver)) return ERR_OK;

  ConnLock();
  _TCPCONN* c = s_pConnList;
  while (c != nullptr && (c->iState == TCPCONN_CLOSE || !SameNetworkAddress(&c->peerAddress, &addrReceiver)))
    c = c->pNext;
  if (c != nullptr) {
    // While the connect is under way the block is lost.
    if (Open(c)) SendTcpMessage(c, &msg);
    ConnUnlock();
    return ERR_OK;
  }
  // A client that connected from an ephemeral port is found by the node
  // addresses it sent from.
  PEERADDRESS recv, send;
  int nHeader = 0;
  if (RouterGetBlkAddresses(pduData, &recv, &send, &nHeader) == ERR_OK) {
    for (c = s_pConnList; c != nullptr; c = c->pNext)
      if (Open(c) && IsAddressInPeerAddressList(c, &recv)) break;
  }
  if (c != nullptr) SendTcpMessage(c, &msg);
  else StartClientConnect(&addrReceiver, &msg);
  ConnUnlock();
  return ERR_OK;
}

/* ---- the communication pass --------------------------------------------------------- */

static void CheckForNewClient(void) {
  if (s_hListenSocket == RTS_INVALID_HANDLE) return;
  SOCKET_FD_SET fdRead;
  SysSockFdZero(&fdRead);
  SysSockFdInit(s_hListenSocket, &fdRead);
  SOCKET_TIMEVAL tv = {0, 0};
  RTS_I32 nReady = 0;
  if (SysSockSelect(0, &fdRead, nullptr, nullptr, &tv, &nReady) != ERR_OK || nReady <= 0 ||
      !SysSockFdIsset(s_hListenSocket, &fdRead))
    return;
  SOCKADDRESS sa;
  memset(&sa, 0, sizeof(sa));
  RTS_I32 iSize = sizeof(sa);
  RTS_RESULT r = ERR_FAILED;
  RTS_HANDLE h = SysSockAccept(s_hListenSocket, &sa, &iSize, &r);
  if (h == RTS_INVALID_HANDLE || r != ERR_OK) return;
  SetStreamOptions(h);
  RTS_I32 iNonBlocking = 1;
  if (SysSockIoctl(h, SOCKET_FIONBIO, &iNonBlocking) != ERR_OK)
    Log(LOG_ERROR, ERR_FAILED, "Could not set socket to non blocking IO");
  ConnLock();
  _TCPCONN* c = TakeConn();
  if (c == nullptr) {
    ConnUnlock();
    SysSockClose(h);
    Log(LOG_ERROR, ERR_NOMEMORY, "Could not allocate memory");
    return;
  }
  c->hSocket = h;
  c->iState = TCPCONN_ACCEPTED;
  c->peerAddress = BlkDrvTcpNetworkAddress(SysSockNtohs(sa.sin_port), SysSockNtohl(sa.sin_addr.ulAddr));
  c->pPeerList = nullptr;
  c->ulLastReceive = c->ulLastSend = NowMs();
  AppendConn(c);
  // Once unlocked the block may be closed and freed: log from a copy.
  NETWORKADDRESS peer = c->peerAddress;
  ConnUnlock();
  LogAddr(LOG_INFO, "Accept connection from address <ipaddress>%s</ipaddress>, port <port>%d</port>", &peer);
}

static bool ConnectSucceeded(RTS_HANDLE h) {
  RTS_I32 iError = -1;
  RTS_I32 iLen = sizeof(iError);
  if (SysSockGetOption(h, SOCKET_SOL, BLKDRVTCP_SO_ERROR, reinterpret_cast<char*>(&iError), &iLen) != ERR_OK)
    return false;
  return iError == 0;
}

static void FinishClientConnects(void) {
  ConnLock();
  for (_TCPCONN* c = s_pConnList; c != nullptr; c = c->pNext) {
    if (c->iState != TCPCONN_CONNECTING) continue;
    SOCKET_FD_SET fdWrite, fdExcept;
    SysSockFdZero(&fdWrite);
    SysSockFdZero(&fdExcept);
    SysSockFdInit(c->hSocket, &fdWrite);
    SysSockFdInit(c->hSocket, &fdExcept);
    SOCKET_TIMEVAL tv = {0, 0};
    RTS_I32 nReady = 0;
    if (SysSockSelect(0, nullptr, &fdWrite, &fdExcept, &tv, &nReady) != ERR_OK || nReady <= 0) continue;
    // A refused connect also shows as writable: only one without a
    // pending error is established.
    if (SysSockFdIsset(c->hSocket, &fdExcept) || !ConnectSucceeded(c->hSocket)) {
      LogAddr(LOG_ERROR, "Connect to address <ipaddress>%s</ipaddress>, port <port>%d</port> failed",
              &c->peerAddress);
      c->iState = TCPCONN_CLOSE;
      break;
    }
    if (SysSockFdIsset(c->hSocket, &fdWrite)) {
      LogAddr(LOG_INFO, "Connected to address <ipaddress>%s</ipaddress>, port <port>%d</port>", &c->peerAddress);
      c->iState = TCPCONN_CONNECTED;
      c->ulLastReceive = c->ulLastSend = NowMs();
      SendTcpMessage(c, &c->pendingFrame);
    }
  }
  ConnUnlock();
}

static bool Readable(_TCPCONN* c, RTS_I32* pn) {
  *pn = 0;
  if (SysSockIoctl(c->hSocket, SOCKET_FIONREAD, pn) == ERR_OK) return true;
  Log(LOG_ERROR, ERR_FAILED, "Get number of received Bytes failed");
  c->iState = TCPCONN_CLOSE;
  return false;
}

// Reads up to nWant bytes of the frame being received; false (the
// connection marked closed) when the read fails.
static bool ReadSome(_TCPCONN* c, RTS_I32 nWant) {
  RTS_RESULT r = ERR_OK;
  RTS_I32 got = SysSockRecv(c->hSocket, reinterpret_cast<char*>(&c->rxFrame) + c->ulRxFill, nWant, 0, &r);
  if (r != ERR_OK || got <= 0 || got > nWant) {
    Log(LOG_ERROR, ERR_FAILED, "Receive failed");
    c->iState = TCPCONN_CLOSE;
    return false;
  }
  c->ulRxFill += static_cast<RTS_UI32>(got);
  return true;
}

// Takes the next whole frame of a connection into msg; under the lock.
// The bytes of a frame are taken from the socket as they come and kept
// in the connection until it is whole: left in the socket, a partial
// frame could hold the receive memory full, the peer could send no more
// and the frame would never complete.
static bool TakeFrame(_TCPCONN* c, _BDTCP_MSG* pMsg) {
  RTS_I32 n = 0;
  if (!Readable(c, &n)) return false;
  RTS_RESULT r = ERR_OK;
  if (n <= 0) {
    // A peer that went shows as nothing to read: without this its
    // connection would stay until the time-out, its socket readable.
    RTS_UI8 by;
    SysSockRecv(c->hSocket, reinterpret_cast<char*>(&by), 1, SOCKET_MSG_PEEK, &r);
    if (r == ERR_SOCK_CLOSED) c->iState = TCPCONN_CLOSE;
    return false;
  }
  const RTS_UI8* pHdr = reinterpret_cast<const RTS_UI8*>(&c->rxFrame);
  if (c->ulRxFill < BLKDRVTCP_HEADER) {
    RTS_I32 nWant = static_cast<RTS_I32>(BLKDRVTCP_HEADER - c->ulRxFill);
    if (nWant > n) nWant = n;
    if (!ReadSome(c, nWant)) return false;
    n -= nWant;
    if (c->ulRxFill < BLKDRVTCP_HEADER) return false;
    RTS_UI32 ulPayload = 0;
    r = BlkDrvTcpCheckHeader(pHdr, &ulPayload);
    if (r == ERR_FAILED) {
      Log(LOG_ERROR, ERR_FAILED, "Check of MagicTag failed, synchronisation lost");
      c->iState = TCPCONN_CLOSE;
      return false;
    }
    if (r != ERR_OK) {
      Log(LOG_ERROR, ERR_FAILED, "Invalid receive message length: <length>%ld</length>",
          static_cast<long>(GetLe32(pHdr + 4)));
      c->iState = TCPCONN_CLOSE;
      return false;
    }
  }
  RTS_UI32 ulTotal = GetLe32(pHdr + 4);
  if (c->ulRxFill < ulTotal && n > 0) {
    RTS_I32 nWant = static_cast<RTS_I32>(ulTotal - c->ulRxFill);
    if (nWant > n) nWant = n;
    if (!ReadSome(c, nWant)) return false;
  }
  if (c->ulRxFill < ulTotal) return false;
  memcpy(pMsg, &c->rxFrame, ulTotal);
  c->ulRxFill = 0;
  return true;
}

static RTS_RESULT Receive(void) {
  for (int nFrames = 0; nFrames < BLKDRVTCP_FRAMES_PER_CALL; nFrames++) {
    _BDTCP_MSG msg;
    NETWORKADDRESS from;
    bool bTaken = false;
    ConnLock();
    for (_TCPCONN* c = s_pConnList; c != nullptr && !bTaken; c = c->pNext) {
      if (!Open(c) || !TakeFrame(c, &msg)) continue;
      c->ulLastReceive = NowMs();
      RTS_UI32 ulPayload = GetLe32(reinterpret_cast<RTS_UI8*>(&msg) + 4) - BLKDRVTCP_HEADER;
      AddAddressToPeerAddressList(c, msg.abyData, ulPayload);
      from = c->peerAddress;
      bTaken = true;
    }
    ConnUnlock();
    if (!bTaken) return ERR_OK;
    PROTOCOL_DATA_UNIT pdu = {msg.abyData, GetLe32(reinterpret_cast<RTS_UI8*>(&msg) + 4) - BLKDRVTCP_HEADER};
    if (s_hInterface != RTS_INVALID_HANDLE) RouterHandleData(s_hInterface, from, pdu, 0);
  }
  return ERR_PENDING;
}

static void CloseConn(_TCPCONN* c) {
  UnlinkConn(c);
  if (c->hSocket != RTS_INVALID_HANDLE) SysSockClose(c->hSocket);
  c->hSocket = RTS_INVALID_HANDLE;
  DeletePeerAddressList(c);
  PutConn(c);
}

static void CloseOldConnections(void) {
  ConnLock();
  RTS_UI32 now = NowMs();
  for (_TCPCONN* c = s_pConnList; c != nullptr; c = c->pNext) {
    bool bClose = c->iState == TCPCONN_CLOSE;
    bool bIdle = Open(c) && (now - c->ulLastSend > s_ulTimeoutMs || now - c->ulLastReceive > s_ulTimeoutMs);
    if (!bClose && !bIdle) continue;
    LogAddr(LOG_INFO,
            bClose ? "Connection to <ipaddress>%s</ipaddress>, port <port>%d</port> closed"
                   : "Connection to <ipaddress>%s</ipaddress>, port <port>%d</port> closed by timeout",
            &c->peerAddress);
    CloseConn(c);
    break;
  }
  ConnUnlock();
}

static void BlkDrvTcpCommunicationThread(SYS_TASK_PARAM* ptp) {
  RTS_HANDLE hTask = reinterpret_cast<RTS_HANDLE>(static_cast<RTS_UINTPTR>(ptp->hTask));
  SysTaskEnter(hTask);
  while (__atomic_load_n(&ptp->bExit, __ATOMIC_SEQ_CST) == 0) {
    CloseOldConnections();
    FinishClientConnects();
    CheckForNewClient();
    SOCKET_FD_SET fdRead;
    SysSockFdZero(&fdRead);
    ConnLock();
    for (_TCPCONN* c = s_pConnList; c != nullptr; c = c->pNext)
      if (Open(c)) SysSockFdInit(c->hSocket, &fdRead);
    ConnUnlock();
    if (fdRead.fd_count == 0) {
      SysTaskWaitSleep(hTask, BLKDRVTCP_SELECT_TIMEOUT_MS);
      continue;
    }
    SOCKET_TIMEVAL tv = {0, BLKDRVTCP_SELECT_TIMEOUT_MS * 1000};
    RTS_I32 nReady = 0;
    RTS_RESULT r = SysSockSelect(0, &fdRead, nullptr, nullptr, &tv, &nReady);
    if (r == ERR_OK) {
      Receive();
      SysTaskWaitSleep(hTask, 5);
    } else if (r != ERR_SOCK_TIMEDOUT) {
      if (s_nSelectFailures < BLKDRVTCP_SELECT_WARNINGS) {
        s_nSelectFailures++;
        Log(LOG_WARNING, r, "CAL_SysSockSelect failed, this may decrease the communication performance");
      }
      SysTaskWaitSleep(hTask, 20);
    }
  }
  SysTaskLeave(hTask);
  SysTaskEnd(hTask, 0);
}

static RTS_RESULT CmpBlkDrvTcpExceptionHandler(ISysTask*, RTS_UI32 ulException, RegContext Context);

static void StartCommunicationThread(void) {
  RTS_RESULT r = ERR_FAILED;
  s_hTask = SysTaskCreate(BLKDRVTCP_TASK_NAME, BlkDrvTcpCommunicationThread, nullptr, BLKDRVTCP_TASK_PRIORITY, 0, 0,
                          CmpBlkDrvTcpExceptionHandler, &r);
  if (s_hTask != RTS_INVALID_HANDLE && SysTaskResume(s_hTask) != ERR_OK) {
    SysTaskExit(s_hTask, 0);
    s_hTask = RTS_INVALID_HANDLE;
  }
}

static RTS_RESULT CmpBlkDrvTcpExceptionHandler(ISysTask*, RTS_UI32 ulException, RegContext Context) {
  Log(LOG_EXCEPTION, static_cast<RTS_RESULT>(ulException),
      "*EXCEPTION* <task>%s</task> <IP>0x%x</IP> <BP>0x%x</BP> <SP>0x%x</SP>", BLKDRVTCP_TASK_NAME,
      static_cast<unsigned>(Context.IP), static_cast<unsigned>(Context.BP), static_cast<unsigned>(Context.SP));
  StartCommunicationThread();
  return ERR_OK;
}

static void StopCommunicationThread(void) {
  if (s_hTask == RTS_INVALID_HANDLE) return;
  SysTaskSetExit(s_hTask);
  if (SysTaskJoin(s_hTask, 1000) == ERR_OK) SysTaskExit(s_hTask, 1000);
  else SysTaskDestroy(s_hTask);
  s_hTask = RTS_INVALID_HANDLE;
}

/* ---- set-up and tear-down ------------------------------------------------------------ */

static void ReadString(const char* pszKey, char* psz, int nSize, const char* pszDefault) {
  snprintf(psz, static_cast<size_t>(nSize), "%s", pszDefault);
  if (pICmpSettings == nullptr) return;
  int n = nSize;
  pICmpSettings->ISettgGetStringValue(BLKDRVTCP_SECTION, pszKey, psz, &n, pszDefault, 0);
  psz[nSize - 1] = '\0';
}

static RTS_UI32 ChooseOwnIp(void) {
  char sz[BLKDRVTCP_TEXT_LEN];
  ReadString("ipaddress", sz, sizeof(sz), "");
  if (sz[0] != '\0') {
    RTS_UI32 ulNet = 0;
    if (SysSockInetAddr(sz, &ulNet) == ERR_OK && ulNet != SOCKET_INADDR_NONE) return SysSockNtohl(ulNet);
    Log(LOG_ERROR, ERR_PARAMETER, "Invalid ip address <ipaddress>%s</ipaddress> configured", sz);
  }
  char szHost[64];
  SOCK_HOSTENT he = {};
  RTS_UI32 ulFirstOther = 0;
  if (SysSockGetHostName(szHost, sizeof(szHost)) == ERR_OK && SysSockGetHostByName(szHost, &he) == ERR_OK &&
      he.h_addr_list.get() != nullptr) {
    for (Ptr32<RTS_UI32>* pp = he.h_addr_list.get(); pp->get() != nullptr; pp++) {
      RTS_UI32 ul = SysSockNtohl(*pp->get());
      RTS_UI32 ulFirst = ul >> 24;
      if (ulFirst != 127 && ulFirst != 144) return ul;
      if (ulFirstOther == 0 && ul != BLKDRVTCP_LOOPBACK) ulFirstOther = ul;
    }
  }
  return ulFirstOther != 0 ? ulFirstOther : BLKDRVTCP_LOOPBACK;
}

static RTS_HANDLE OpenListenSocket(void) {
  RTS_RESULT r = ERR_FAILED;
  RTS_HANDLE h = SysSockCreate(SOCKET_AF_INET, SOCKET_STREAM, SOCKET_IPPROTO_TCP, &r);
  if (h == RTS_INVALID_HANDLE || r != ERR_OK) {
    Log(LOG_ERROR, r, "Failed to create a listening socket");
    return RTS_INVALID_HANDLE;
  }
  RTS_I32 iOn = 1;
  SysSockSetOption(h, SOCKET_SOL, SOCKET_SO_REUSEADDR, reinterpret_cast<const char*>(&iOn), sizeof(iOn));
  SOCKADDRESS sa;
  memset(&sa, 0, sizeof(sa));
  sa.sin_family = SOCKET_AF_INET;
  sa.sin_port = SysSockHtons(s_usListenPort);
  sa.sin_addr.ulAddr = SysSockHtonl(SOCKET_INADDR_ANY);
  r = SysSockBind(h, &sa, sizeof(sa));
  if (r == ERR_OK) r = SysSockListen(h, 10);
  if (r != ERR_OK) {
    SysSockClose(h);
    Log(LOG_ERROR, r, "Failed to configure the listening socket on port <port>%d</port>",
        static_cast<int>(s_usListenPort));
    return RTS_INVALID_HANDLE;
  }
  return h;
}

static void OnInit3Hook(void) {
  CreatePools();
  RTS_I32 iPort = BLKDRVTCP_DEFAULT_PORT;
  RTS_I32 iTimeout = BLKDRVTCP_DEFAULT_TIMEOUT_S;
  RTS_I32 iMaxPeers = BLKDRVTCP_DEFAULT_MAX_PEERS;
  if (pICmpSettings != nullptr) {
    pICmpSettings->ISettgGetIntValue(BLKDRVTCP_SECTION, "MaxPeerAddresses", &iMaxPeers, BLKDRVTCP_DEFAULT_MAX_PEERS,
                                     0);
    pICmpSettings->ISettgGetIntValue(BLKDRVTCP_SECTION, "ListenPort", &iPort, BLKDRVTCP_DEFAULT_PORT, 0);
    pICmpSettings->ISettgGetIntValue(BLKDRVTCP_SECTION, "InactivityTimeout", &iTimeout, BLKDRVTCP_DEFAULT_TIMEOUT_S, 0);
  }
  s_usListenPort = static_cast<RTS_UI16>(iPort);
  s_ulTimeoutMs = static_cast<RTS_UI32>(iTimeout) * 1000u;
  s_ulMaxPeers = BlkDrvTcpMaxPeers(iMaxPeers);
  s_ulOwnIp = ChooseOwnIp();
  char szIp[20];
  IpText(s_ulOwnIp, szIp, sizeof(szIp));
  Log(LOG_INFO, ERR_OK, "Local network address: <ipaddress>%s</ipaddress>", szIp);
  char szName[BLKDRVTCP_TEXT_LEN];
  ReadString("Name", szName, sizeof(szName), BLKDRVTCP_DEFAULT_NAME);

  s_hListenSocket = OpenListenSocket();

  memset(&s_info, 0, sizeof(s_info));
  s_info.pfSend = BlkDrvTcpSend;
  s_info.hDriver = reinterpret_cast<RTS_HANDLE>(static_cast<uintptr_t>(BLKDRVTCP_DRIVER_HANDLE));
  s_info.nMaxBlockSize = BLKDRVTCP_MAX_PAYLOAD;
  s_info.nAddressBits = 8 * BLKDRVTCP_ADDRESS_LEN;
  s_info.wDriverType = ROUTER_DRIVERTYPE_BLKDRVTCP;
  snprintf(s_info.szName, sizeof(s_info.szName), "%.19s", szName);
  s_info.ownAddress = BlkDrvTcpNetworkAddress(s_usListenPort, s_ulOwnIp);
  if (RouterRegisterNetworkInterface2(&s_info, &s_hInterface) != ERR_OK) {
    if (s_hListenSocket != RTS_INVALID_HANDLE) SysSockClose(s_hListenSocket);
    s_hListenSocket = RTS_INVALID_HANDLE;
    s_hInterface = RTS_INVALID_HANDLE;
    Log(LOG_ERROR, ERR_FAILED, "Failed to register block driver instance");
  }
}

static void OnExit3Hook(void) {
  if (s_hInterface != RTS_INVALID_HANDLE) RouterUnregisterNetworkInterface(s_hInterface);
  s_hInterface = RTS_INVALID_HANDLE;
  if (s_hListenSocket != RTS_INVALID_HANDLE) SysSockClose(s_hListenSocket);
  s_hListenSocket = RTS_INVALID_HANDLE;
  if (!s_bPools) return;
  ConnLock();
  while (s_pConnList != nullptr) CloseConn(s_pConnList);
  ConnUnlock();
  DeletePools();
}

/* ---- the interface ------------------------------------------------------------------- */

static RTS_RESULT HookFunction(RTS_UI32 ulHook, RTS_UINTPTR, RTS_UINTPTR) {
  switch (ulHook) {
    case CH_INIT3:
      OnInit3Hook();
      break;
    case CH_INIT_COMM:
      if (s_bMultiTask) StartCommunicationThread();
      break;
    case CH_COMM_CYCLE:
      if (s_bMultiTask || !s_bPools) break;
      CheckForNewClient();
      FinishClientConnects();
      Receive();
      CloseOldConnections();
      break;
    case CH_EXIT_COMM:
      if (s_bMultiTask) StopCommunicationThread();
      break;
    case CH_EXIT3:
      OnExit3Hook();
      break;
    default:
      break;
  }
  return ERR_OK;
}

// The platform creates tasks where the task component is there.
static RTS_RESULT ImportFunctions(void) {
  CMP_IMPORT_ALL(CMPBLKDRVTCP_IMPORTS);
  s_bMultiTask = pISysTask != nullptr;
  return ERR_OK;
}

CMP_NO_EXPORTS

class CCmpBlkDrvTcp final : public ICmpBlkDrv {
 public:
  CMP_IBASE_COUNTING(ICmpBlkDrv, ITFID_ICmpBlkDrv)
  RTS_RESULT IBdOpen(void) override { return ERR_OK; }
  RTS_RESULT IBdClose(void) override { return ERR_OK; }
  RTS_RESULT IBdSend(RTS_HANDLE, NETWORKADDRESS addrReceiver, PROTOCOL_DATA_UNIT pduData) override {
    return BlkDrvTcpSend(m_hInstance, addrReceiver, pduData);
  }
  RTS_HANDLE m_hInstance = reinterpret_cast<RTS_HANDLE>(static_cast<uintptr_t>(BLKDRVTCP_DRIVER_HANDLE));
};

static void EntryInit(void) {
  CMP_IMPORT_RESET(CMPBLKDRVTCP_IMPORTS);
  s_pConnList = nullptr;
  s_hListenSocket = RTS_INVALID_HANDLE;
  s_hInterface = RTS_INVALID_HANDLE;
  s_hTask = RTS_INVALID_HANDLE;
  s_bMultiTask = 0;
  s_nSelectFailures = 0;
  s_bPools = false;
}

CMP_SINGLETON(CCmpBlkDrvTcp, ICmpBlkDrv, CLASSID_CCmpBlkDrvTcp)
CMP_VERSION(CMP_VERSION_CmpBlkDrvTcp)
CMP_ENTRY_WITH(CmpBlkDrvTcp, CMPID_CmpBlkDrvTcp, CLASSID_CCmpBlkDrvTcp, EntryInit)
