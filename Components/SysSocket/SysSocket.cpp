// Common part of the socket component: socket sets, byte order, the UDP
// operations built on the socket calls, the socket object, the IEC
// wrappers, hooks and entry.
#include "SysSocket.h"

#include <cstring>

#include "CmpIecHandle.h"

CMP_CM_STATICS

static RTS_I32 HandleToFd(RTS_HANDLE hSocket) {
  return static_cast<RTS_I32>(reinterpret_cast<intptr_t>(hSocket));
}

/* ---- Socket sets ------------------------------------------------------------------------ */

void SysSockFdZero(SOCKET_FD_SET* pfs) {
  if (pfs != nullptr) pfs->fd_count = 0;
}

// A full set stays as it is; duplicates are the caller's business.
void SysSockFdInit(RTS_HANDLE hSocket, SOCKET_FD_SET* pfs) {
  if (pfs == nullptr || pfs->fd_count >= SOCKET_FD_SETSIZE) return;
  pfs->fd_array[pfs->fd_count++] = HandleToFd(hSocket);
}

RTS_I32 SysSockFdIsset(RTS_HANDLE hSocket, SOCKET_FD_SET* pfs) {
  if (pfs == nullptr) return 0;
  RTS_UI32 n = pfs->fd_count < SOCKET_FD_SETSIZE ? pfs->fd_count : SOCKET_FD_SETSIZE;
  for (RTS_UI32 i = 0; i < n; i++)
    if (pfs->fd_array[i] == HandleToFd(hSocket)) return 1;
  return 0;
}

RTS_HANDLE SysSockGetOSHandle(RTS_HANDLE hSocket) { return hSocket; }

/* ---- Byte order: always exchanged, whatever the processor's order ------------------------ */

RTS_UI16 SysSockHtons(RTS_UI16 wHost) { return static_cast<RTS_UI16>((wHost << 8) | (wHost >> 8)); }

RTS_UI32 SysSockHtonl(RTS_UI32 dwHost) {
  return (dwHost << 24) | ((dwHost << 8) & 0x00FF0000u) | ((dwHost >> 8) & 0x0000FF00u) | (dwHost >> 24);
}

RTS_UI16 SysSockNtohs(RTS_UI16 wNet) { return SysSockHtons(wNet); }

RTS_UI32 SysSockNtohl(RTS_UI32 dwNet) { return SysSockHtonl(dwNet); }

RTS_RESULT SysSockSetIPAddress(const char*, const char*) { return ERR_FAILED; }

/* ---- UDP in one call -------------------------------------------------------------------- */

RTS_HANDLE SysSockCreateUdp(RTS_I32, RTS_I32 iRecvPort, RTS_RESULT* pResult) {
  RTS_RESULT r = ERR_FAILED;
  RTS_HANDLE h = SysSockCreate(SOCKET_AF_INET, SOCKET_DGRAM, 0, &r);
  if (h == RTS_INVALID_HANDLE) {
    if (pResult != nullptr) *pResult = ERR_FAILED;
    return RTS_INVALID_HANDLE;
  }
  RTS_I32 iOn = 1;
  r = SysSockSetOption(h, SOCKET_SOL, SOCKET_SO_BROADCAST, reinterpret_cast<const char*>(&iOn),
                       sizeof(iOn));
  if (r == ERR_OK && iRecvPort != 0) {
    SOCKADDRESS addr;
    memset(&addr, 0, sizeof(addr));
    addr.sin_family = SOCKET_AF_INET;
    addr.sin_port = SysSockHtons(static_cast<RTS_UI16>(iRecvPort));
    addr.sin_addr.ulAddr = SOCKET_INADDR_ANY;
    r = SysSockBind(h, &addr, sizeof(addr));
  }
  if (r != ERR_OK) {
    SysSockClose(h);
    if (pResult != nullptr) *pResult = ERR_FAILED;
    return RTS_INVALID_HANDLE;
  }
  if (pResult != nullptr) *pResult = ERR_OK;
  return h;
}

RTS_RESULT SysSockCloseUdp(RTS_HANDLE hSocket) {
  SysSockClose(hSocket);
  return ERR_OK;
}

// A destination that is no address is refused: read as all ones it would
// send the datagram to every host of the network.
RTS_I32 SysSockSendToUdp(RTS_HANDLE hSocket, RTS_UI16 usPort, const char* pszDestAddress,
                         const RTS_UI8* pbyData, RTS_I32 diDataSize, RTS_RESULT* pResult) {
  SOCKADDRESS addr;
  memset(&addr, 0, sizeof(addr));
  if (hSocket == RTS_INVALID_HANDLE ||
      SysSockInetAddr(pszDestAddress, &addr.sin_addr.ulAddr) != ERR_OK) {
    if (pResult != nullptr) *pResult = ERR_PARAMETER;
    return 0;
  }
  addr.sin_family = SOCKET_AF_INET;
  addr.sin_port = SysSockHtons(usPort);
  return SysSockSendTo(hSocket, reinterpret_cast<const char*>(pbyData), diDataSize, 0, &addr,
                       sizeof(addr), pResult);
}

RTS_I32 SysSockRecvFromUdp(RTS_HANDLE hSocket, RTS_UI8* pbyData, RTS_I32 diDataSize, UDP_REPLY* pReply,
                           RTS_RESULT* pResult) {
  if (hSocket == RTS_INVALID_HANDLE || pbyData == nullptr || diDataSize <= 0 || pReply == nullptr) {
    if (pResult != nullptr) *pResult = ERR_PARAMETER;
    return 0;
  }
  SOCKADDRESS addr;
  memset(&addr, 0, sizeof(addr));
  RTS_RESULT r = ERR_FAILED;
  RTS_I32 n = SysSockRecvFrom(hSocket, reinterpret_cast<char*>(pbyData), diDataSize, 0, &addr,
                              sizeof(addr), &r);
  pReply->ulCount = static_cast<RTS_UI32>(n);
  if (pResult != nullptr) *pResult = r;
  if (r != ERR_OK) return 0;
  pReply->ulSourceAddress = addr.sin_addr.ulAddr;
  SysSockInetNtoa(&addr.sin_addr, pReply->szSourceAddress, sizeof(pReply->szSourceAddress));
  pReply->usSourcePort = SysSockNtohs(addr.sin_port);
  return n;
}

RTS_I32 SysSockGetRecvSizeUdp(RTS_HANDLE hSocket, RTS_I32 diTimeout, RTS_RESULT* pResult) {
  if (hSocket == RTS_INVALID_HANDLE) {
    if (pResult != nullptr) *pResult = ERR_PARAMETER;
    return 0;
  }
  if (diTimeout != 0) {
    SOCKET_FD_SET fs;
    SysSockFdZero(&fs);
    SysSockFdInit(hSocket, &fs);
    // The whole time-out in microseconds, also beyond one second.
    SOCKET_TIMEVAL tv = {0, diTimeout * 1000};
    RTS_I32 nReady = 0;
    SysSockSelect(0, &fs, nullptr, nullptr, &tv, &nReady);
    if (nReady <= 0 || !SysSockFdIsset(hSocket, &fs)) {
      if (pResult != nullptr) *pResult = ERR_SOCK_TIMEDOUT;
      return 0;
    }
  }
  RTS_I32 n = 0;
  if (SysSockIoctl(hSocket, SOCKET_FIONREAD, &n) != ERR_OK) {
    if (pResult != nullptr) *pResult = ERR_FAILED;
    return 0;
  }
  if (pResult != nullptr) *pResult = ERR_OK;
  return n;
}

/* ---- The socket object ------------------------------------------------------------------ */

class CSysSocket final : public ISysSocket {
 public:
  CSysSocket() : m_hSocket(RTS_INVALID_HANDLE) {}
  CMP_IBASE_COUNTING(ISysSocket, ITFID_ISysSocket)

  ISysSocket* ISysSockCreate(RTS_I32 iAddressFamily, RTS_I32 diType, RTS_I32 diProtocol,
                             RTS_RESULT* pResult) override {
    m_hSocket = SysSockCreate(iAddressFamily, diType, diProtocol, pResult);
    return this;
  }
  RTS_RESULT ISysSockClose(void) override {
    RTS_RESULT r = SysSockClose(m_hSocket);
    m_hSocket = RTS_INVALID_HANDLE;
    Release(this);
    return r;
  }
  RTS_RESULT ISysSockSetOption(RTS_I32 diLevel, RTS_I32 diOption, const char* pcOptionValue,
                               RTS_I32 diOptionLen) override {
    return SysSockSetOption(m_hSocket, diLevel, diOption, pcOptionValue, diOptionLen);
  }
  RTS_RESULT ISysSockGetOption(RTS_I32 diLevel, RTS_I32 diOption, char* pcOptionValue,
                               RTS_I32* pdiOptionLen) override {
    return SysSockGetOption(m_hSocket, diLevel, diOption, pcOptionValue, pdiOptionLen);
  }
  RTS_RESULT ISysSockBind(SOCKADDRESS* pSockAddr, RTS_I32 diSockAddrSize) override {
    return SysSockBind(m_hSocket, pSockAddr, diSockAddrSize);
  }
  RTS_RESULT ISysSockGetHostName(char* pszHostName, RTS_I32 diNameLength) override {
    return SysSockGetHostName(pszHostName, diNameLength);
  }
  RTS_RESULT ISysSockGetHostByName(const char* pszHostName, SOCK_HOSTENT* pHost) override {
    return SysSockGetHostByName(pszHostName, pHost);
  }
  RTS_RESULT ISysSockInetNtoa(INADDR* pInAddr, char* pszIPADDR, RTS_I32 diIPAddrSize) override {
    return SysSockInetNtoa(pInAddr, pszIPADDR, diIPAddrSize);
  }
  RTS_RESULT ISysSockInetAddr(const char* pszIPAddress, RTS_UI32* pInAddr) override {
    return SysSockInetAddr(pszIPAddress, pInAddr);
  }
  RTS_UI16 ISysSockHtons(RTS_UI16 wHost) override { return SysSockHtons(wHost); }
  RTS_UI32 ISysSockHtonl(RTS_UI32 dwHost) override { return SysSockHtonl(dwHost); }
  RTS_UI16 ISysSockNtohs(RTS_UI16 wNet) override { return SysSockNtohs(wNet); }
  RTS_UI32 ISysSockNtohl(RTS_UI32 dwNet) override { return SysSockNtohl(dwNet); }
  RTS_RESULT ISysSockListen(RTS_I32 diMaxConnections) override {
    return SysSockListen(m_hSocket, diMaxConnections);
  }
  RTS_HANDLE ISysSockAccept(SOCKADDRESS* pSockAddr, RTS_I32* pdiSockAddrSize,
                            RTS_RESULT* pResult) override {
    return SysSockAccept(m_hSocket, pSockAddr, pdiSockAddrSize, pResult);
  }
  RTS_RESULT ISysSockSetIPAddress(const char* pszCard, const char* pszIPAddress) override {
    return SysSockSetIPAddress(pszCard, pszIPAddress);
  }
  RTS_RESULT ISysSockConnect(SOCKADDRESS* pSockAddr, RTS_I32 diSockAddrSize) override {
    return SysSockConnect(m_hSocket, pSockAddr, diSockAddrSize);
  }
  RTS_RESULT ISysSockSelect(RTS_I32 diWidth, SOCKET_FD_SET* fdRead, SOCKET_FD_SET* fdWrite,
                            SOCKET_FD_SET* fdExcept, SOCKET_TIMEVAL* ptvTimeout,
                            RTS_I32* pnReady) override {
    return SysSockSelect(diWidth, fdRead, fdWrite, fdExcept, ptvTimeout, pnReady);
  }
  RTS_RESULT ISysSockShutdown(RTS_I32 diHow) override { return SysSockShutdown(m_hSocket, diHow); }
  RTS_RESULT ISysSockIoctl(RTS_I32 diCommand, RTS_I32* pdiParameter) override {
    return SysSockIoctl(m_hSocket, diCommand, pdiParameter);
  }
  RTS_I32 ISysSockRecv(char* pbyBuffer, RTS_I32 diBufferSize, RTS_I32 diFlags,
                       RTS_RESULT* pResult) override {
    return SysSockRecv(m_hSocket, pbyBuffer, diBufferSize, diFlags, pResult);
  }
  RTS_I32 ISysSockSend(const char* pbyBuffer, RTS_I32 diBufferSize, RTS_I32 diFlags,
                       RTS_RESULT* pResult) override {
    return SysSockSend(m_hSocket, pbyBuffer, diBufferSize, diFlags, pResult);
  }
  RTS_I32 ISysSockRecvFrom(char* pbyBuffer, RTS_I32 diBufferSize, RTS_I32 diFlags,
                           SOCKADDRESS* pSockAddr, RTS_I32 diSockAddrSize,
                           RTS_RESULT* pResult) override {
    return SysSockRecvFrom(m_hSocket, pbyBuffer, diBufferSize, diFlags, pSockAddr, diSockAddrSize,
                           pResult);
  }
  RTS_I32 ISysSockSendTo(const char* pbyBuffer, RTS_I32 diBufferSize, RTS_I32 diFlags,
                         SOCKADDRESS* pSockAddr, RTS_I32 diSockAddrSize, RTS_RESULT* pResult) override {
    return SysSockSendTo(m_hSocket, pbyBuffer, diBufferSize, diFlags, pSockAddr, diSockAddrSize,
                         pResult);
  }
  ISysSocket* ISysSockCreateUdp(RTS_I32 iSendPort, RTS_I32 iRecvPort, RTS_RESULT* pResult) override {
    m_hSocket = SysSockCreateUdp(iSendPort, iRecvPort, pResult);
    return this;
  }
  RTS_RESULT ISysSockCloseUdp(void) override {
    RTS_RESULT r = SysSockCloseUdp(m_hSocket);
    m_hSocket = RTS_INVALID_HANDLE;
    return r;
  }
  RTS_I32 ISysSockSendToUdp(RTS_UI16 usPort, const char* pszDestAddress, const RTS_UI8* pbyData,
                            RTS_I32 diDataSize, RTS_RESULT* pResult) override {
    return SysSockSendToUdp(m_hSocket, usPort, pszDestAddress, pbyData, diDataSize, pResult);
  }
  RTS_I32 ISysSockRecvFromUdp(RTS_UI8* pbyData, RTS_I32 diDataSize, UDP_REPLY* pReply,
                              RTS_RESULT* pResult) override {
    return SysSockRecvFromUdp(m_hSocket, pbyData, diDataSize, pReply, pResult);
  }
  RTS_I32 ISysSockGetRecvSizeUdp(RTS_I32 diTimeout, RTS_RESULT* pResult) override {
    return SysSockGetRecvSizeUdp(m_hSocket, diTimeout, pResult);
  }
  RTS_HANDLE ISysSockGetOSHandle(void) override { return SysSockGetOSHandle(m_hSocket); }
  RTS_RESULT ISysSockPing(const char* pszIPAddress, RTS_UI32 ulTimeout,
                          RTS_UI32* pulReplyTime) override {
    return SysSockPing(pszIPAddress, ulTimeout, pulReplyTime);
  }
  RTS_RESULT ISysSockSetSubnetMask(const char* pszIPAddress, const char* pszSubnetMask) override {
    return SysSockSetSubnetMask(pszIPAddress, pszSubnetMask);
  }
  RTS_RESULT ISysSockGetSubnetMask(const char* pszIPAddress, char* pszSubnetMask,
                                   RTS_I32 diMaskLength) override {
    return SysSockGetSubnetMask(pszIPAddress, pszSubnetMask, diMaskLength);
  }
  RTS_I32 ISysSockFdIsset(SOCKET_FD_SET* pfs) override { return SysSockFdIsset(m_hSocket, pfs); }
  void ISysSockFdInit(SOCKET_FD_SET* pfs) override { SysSockFdInit(m_hSocket, pfs); }
  void ISysSockFdZero(SOCKET_FD_SET* pfs) override { SysSockFdZero(pfs); }

  RTS_HANDLE m_hSocket;
};

/* ---- IEC wrappers ----------------------------------------------------------------------- */

static void syssockfdzero(syssockfdzero_struct* p) {
  SysSockFdZero(p->pfs.get());
  p->SysSockFdZero = 0;
}

static void syssockfdinit(syssockfdinit_struct* p) {
  SysSockFdInit(FromIecHandle(p->hSocket), p->pfs.get());
  p->SysSockFdInit = 0;
}

static void syssockfdisset(syssockfdisset_struct* p) {
  p->SysSockFdIsset = SysSockFdIsset(FromIecHandle(p->hSocket), p->pfs.get());
}

static void syssockshutdown(syssockshutdown_struct* p) {
  p->SysSockShutdown = SysSockShutdown(FromIecHandle(p->hSocket), p->diHow);
}

static void syssocksetsubnetmask(syssocksetsubnetmask_struct* p) {
  p->SysSockSetSubnetMask = SysSockSetSubnetMask(p->pszIPAddress.get(), p->pszSubnetMask.get());
}

static void syssocksetoption(syssocksetoption_struct* p) {
  p->SysSockSetOption = SysSockSetOption(FromIecHandle(p->hSocket), p->diLevel, p->diOption,
                                         p->pcOptionValue.get(), p->diOptionLen);
}

static void syssocksetipaddress(syssocksetipaddress_struct* p) {
  p->SysSockSetIPAddress = SysSockSetIPAddress(p->pszCard.get(), p->pszIPAddress.get());
}

static void syssocksendtoudp(syssocksendtoudp_struct* p) {
  p->SysSockSendToUdp = SysSockSendToUdp(FromIecHandle(p->hSocket), p->usPort, p->pszDestAddress.get(),
                                         p->pbyData.get(), p->diDataSize, p->pResult.get());
}

static void syssocksendto(syssocksendto_struct* p) {
  p->SysSockSendTo = SysSockSendTo(FromIecHandle(p->hSocket), p->pbyBuffer.get(), p->diBufferSize,
                                   p->diFlags, p->pSockAddr.get(), p->diSockAddrSize,
                                   p->pResult.get());
}

static void syssocksend(syssocksend_struct* p) {
  p->SysSockSend = SysSockSend(FromIecHandle(p->hSocket), p->pbyBuffer.get(), p->diBufferSize, p->diFlags,
                               p->pResult.get());
}

static void syssockselect(syssockselect_struct* p) {
  p->SysSockSelect = SysSockSelect(p->diWidth, p->fdRead.get(), p->fdWrite.get(), p->fdExcept.get(),
                                   p->ptvTimeout.get(), p->pnReady.get());
}

static void syssockrecvfromudp2(syssockrecvfromudp2_struct* p) {
  p->SysSockRecvFromUdp2 = SysSockRecvFromUdp(FromIecHandle(p->hSocket), p->pbyData.get(), p->diDataSize,
                                              p->pRecvFromUdpReply.get(), p->pResult.get());
}

// The older record has a 30-character text and no port: the call works on
// a full record and copies what the older one holds.
#define SYSSOCK_OLD_TEXT 30

// At most n characters of src into dst, which then ends after them.
static void CopyText(char* dst, const char* src, size_t n) {
  size_t len = 0;
  while (len < n && src[len] != '\0') len++;
  memcpy(dst, src, len);
  dst[len] = '\0';
}

static void syssockrecvfromudp(syssockrecvfromudp_struct* p) {
  UDP_REPLY_OLD* pOld = p->pRecvFromUdpReply.get();
  UDP_REPLY reply;
  memset(&reply, 0, sizeof(reply));
  if (pOld != nullptr) {
    reply.ulSourceAddress = pOld->ulSourceAddress;
    CopyText(reply.szSourceAddress, pOld->szSourceAddress, SYSSOCK_OLD_TEXT);
    reply.ulCount = pOld->ulCount;
  }
  p->SysSockRecvFromUdp = SysSockRecvFromUdp(FromIecHandle(p->hSocket), p->pbyData.get(), p->diDataSize,
                                             pOld != nullptr ? &reply : nullptr, p->pResult.get());
  if (pOld != nullptr) {
    pOld->ulSourceAddress = reply.ulSourceAddress;
    CopyText(pOld->szSourceAddress, reply.szSourceAddress, SYSSOCK_OLD_TEXT);
    pOld->ulCount = reply.ulCount;
  }
}

static void syssockrecvfrom(syssockrecvfrom_struct* p) {
  p->SysSockRecvFrom = SysSockRecvFrom(FromIecHandle(p->hSocket), p->pbyBuffer.get(), p->diBufferSize,
                                       p->diFlags, p->pSockAddr.get(), p->diSockAddrSize,
                                       p->pResult.get());
}

static void syssockrecv(syssockrecv_struct* p) {
  p->SysSockRecv = SysSockRecv(FromIecHandle(p->hSocket), p->pbyBuffer.get(), p->diBufferSize, p->diFlags,
                               p->pResult.get());
}

static void syssockping(syssockping_struct* p) {
  p->SysSockPing = SysSockPing(p->pszIPAddress.get(), p->ulTimeout, p->pulReplyTime.get());
}

static void syssocklisten(syssocklisten_struct* p) {
  p->SysSockListen = SysSockListen(FromIecHandle(p->hSocket), p->diMaxConnections);
}

static void syssockioctl(syssockioctl_struct* p) {
  p->SysSockIoctl = SysSockIoctl(FromIecHandle(p->hSocket), p->diCommand, p->pdiParameter.get());
}

static void syssockinetntoa(syssockinetntoa_struct* p) {
  p->SysSockInetNtoa = SysSockInetNtoa(p->pInAddr.get(), p->pszIPADDR.get(), p->diIPAddrSize);
}

static void syssockinetaddr(syssockinetaddr_struct* p) {
  p->SysSockInetAddr = SysSockInetAddr(p->pszIPAddress.get(), p->pInAddr.get());
}

static void syssockgetsubnetmask(syssockgetsubnetmask_struct* p) {
  p->SysSockGetSubnetMask =
      SysSockGetSubnetMask(p->pszIPAddress.get(), p->pszSubnetMask.get(), p->diMaskLength);
}

static void syssockgetrecvsizeudp(syssockgetrecvsizeudp_struct* p) {
  p->SysSockGetRecvSizeUdp = SysSockGetRecvSizeUdp(FromIecHandle(p->hSocket), p->diTimeout, p->pResult.get());
}

static void syssockgetoshandle(syssockgetoshandle_struct* p) {
  p->SysSockGetOSHandle = ToIecHandle(SysSockGetOSHandle(FromIecHandle(p->hSocket)));
}

static void syssockgetoption(syssockgetoption_struct* p) {
  p->SysSockGetOption = SysSockGetOption(FromIecHandle(p->hSocket), p->diLevel, p->diOption,
                                         p->pcOptionValue.get(), p->pdiOptionLen.get());
}

static void syssockgethostname(syssockgethostname_struct* p) {
  p->SysSockGetHostName = SysSockGetHostName(p->pszHostName.get(), p->diNameLength);
}

static void syssockgethostbyname(syssockgethostbyname_struct* p) {
  p->SysSockGetHostByName = SysSockGetHostByName(p->pszHostName.get(), p->pHost.get());
}

static void syssockcreateudp(syssockcreateudp_struct* p) {
  p->SysSockCreateUdp = ToIecHandle(SysSockCreateUdp(p->iSendPort, p->iRecvPort, p->pResult.get()));
}

static void syssockcreate(syssockcreate_struct* p) {
  p->SysSockCreate = ToIecHandle(SysSockCreate(p->iAddressFamily, p->diType, p->diProtocol, p->pResult.get()));
}

static void syssockconnect(syssockconnect_struct* p) {
  p->SysSockConnect = SysSockConnect(FromIecHandle(p->hSocket), p->pSockAddr.get(), p->diSockAddrSize);
}

static void syssockcloseudp(syssockcloseudp_struct* p) {
  p->SysSockCloseUdp = SysSockCloseUdp(FromIecHandle(p->hSocket));
}

static void syssockclose(syssockclose_struct* p) { p->SysSockClose = SysSockClose(FromIecHandle(p->hSocket)); }

static void syssockaccept(syssockaccept_struct* p) {
  p->SysSockAccept = ToIecHandle(SysSockAccept(FromIecHandle(p->hSocket), p->pSockAddr.get(),
                                         p->pdiSockAddrSize.get(), p->pResult.get()));
}

static void syssockbind(syssockbind_struct* p) {
  p->SysSockBind = SysSockBind(FromIecHandle(p->hSocket), p->pSockAddr.get(), p->diSockAddrSize);
}

static void syssockhtonl(syssockhtonl_struct* p) { p->SysSockHtonl = SysSockHtonl(p->dwHost); }

static void syssockntohs(syssockntohs_struct* p) { p->SysSockNtohs = SysSockNtohs(p->wNet); }

static void syssockntohl(syssockntohl_struct* p) { p->SysSockNtohl = SysSockNtohl(p->dwNet); }

static void syssockhtons(syssockhtons_struct* p) { p->SysSockHtons = SysSockHtons(p->wHost); }

/* ---- Hooks, import, instances, entry ---------------------------------------------------- */

static RTS_RESULT HookFunction(RTS_UI32, RTS_UINTPTR, RTS_UINTPTR) { return ERR_OK; }

static RTS_RESULT ImportFunctions(void) { return ERR_OK; }

// Every request makes a new object, one per socket.
CMP_OBJECT_PER_INSTANCE(CSysSocket, ISysSocket, CLASSID_CSysSocket)

CMP_EXPORTS(SYSSOCKET_EXPORTS)
CMP_VERSION(CMP_VERSION_SysSocket)
CMP_ENTRY(SysSocket, CMPID_SysSocket, CLASSID_CSysSocket)
