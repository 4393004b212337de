// Operating-system part of the socket component: the host's BSD sockets
// behind the runtime's records, with the board stack's option, flag and
// address numbers translated to the host's.
//
// A socket's blocking mode is the host descriptor's own. The host call
// itself never waits while the task holds the processor: data calls go
// out non-blocking, and a blocking socket then waits for its descriptor
// inside a host wait, in slices, so that the task can still be ended.
#include "SysSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "CMMain.h"
#include "ifLib.h"
#include "iosLib.h"
#include "ipcomNet.h"
#include "ipcomSysvar.h"
#include "kernelHost.h"
#include "muxLib.h"
#include "sockLib.h"
#include "sysLib.h"
#include "tickLib.h"

namespace {

constexpr int kSliceMs = 100;        // longest host wait before the task looks up again
constexpr int kVirtualSliceMs = 2;   // virtual clock: how soon a passed deadline is seen
constexpr int kMaxInterfaces = 32;
constexpr int kHostScanInterfaces = 4;
constexpr int kHostListSize = 5;

bool FdOf(RTS_HANDLE hSocket, int* pFd) {
  if (hSocket == RTS_INVALID_HANDLE) return false;
  intptr_t v = reinterpret_cast<intptr_t>(hSocket);
  if (v < 0 || v > INT_MAX) return false;
  *pFd = static_cast<int>(v);
  return true;
}

RTS_HANDLE HandleOf(int fd) { return reinterpret_cast<RTS_HANDLE>(static_cast<intptr_t>(fd)); }

bool IsBlocking(int fd) {
  int fl = ::fcntl(fd, F_GETFL);
  return fl >= 0 && !(fl & O_NONBLOCK);
}

void SetResult(RTS_RESULT* pResult, RTS_RESULT r) {
  if (pResult != nullptr) *pResult = r;
}

// The runtime's address record to the host's and back: the family is the
// record's low byte, port, address and reserved bytes pass unchanged.
void ToHost(const SOCKADDRESS* p, sockaddr_in* s) {
  memset(s, 0, sizeof(*s));
  s->sin_family = static_cast<sa_family_t>(p->sin_family & 0xFF);
  s->sin_port = p->sin_port;
  s->sin_addr.s_addr = p->sin_addr.ulAddr;
  memcpy(s->sin_zero, p->sin_zero, sizeof(s->sin_zero));
}

void FromHost(const sockaddr_in* s, SOCKADDRESS* p) {
  p->sin_family = static_cast<RTS_UI16>(s->sin_family & 0xFF);
  p->sin_port = s->sin_port;
  p->sin_addr.ulAddr = s->sin_addr.s_addr;
  memcpy(p->sin_zero, s->sin_zero, sizeof(p->sin_zero));
}

// Socket levels and options: the board stack's numbers and the host's,
// the host layer's map. False when the host has no such option: the stack
// would answer ENOPROTOOPT.
bool HostOption(RTS_I32 level, RTS_I32 option, int* pLevel, int* pOption) {
  return host::sockOptionToHost(level, option, pLevel, pOption);
}

// The only options that may be set, whatever the level.
bool SettableOption(RTS_I32 option) {
  switch (option) {
    case SOCKET_SO_LINGER:
    case SOCKET_SO_REUSEADDR:
    case SOCKET_SO_RCVBUF:
    case SOCKET_SO_SNDBUF:
    case SOCKET_SO_BROADCAST:
    case SOCKET_SO_DEBUG:
    case SOCKET_SO_KEEPALIVE:
    case SOCKET_IP_MULTICAST_IF:
      return true;
    default:
      return false;
  }
}

// Flag bits the host has no counterpart of are left out.
int HostFlags(RTS_I32 diFlags) {
  int f = 0;
  host::sockFlagsToHost(diFlags, &f);
  return f;
}

// Waits until one of the descriptors is ready or the time is up (negative:
// no limit), the processor given up meanwhile; returns as poll does. The
// limit is counted in system clock ticks, so it follows the virtual clock.
int SockWait(pollfd* pfd, nfds_t n, int64_t llTimeoutUs) {
  int r = ::poll(pfd, n, 0);
  if (r != 0 || llTimeoutUs == 0) return r;
  const bool bLimit = llTimeoutUs > 0;
  const uint64_t ullRate = static_cast<uint64_t>(sysClkRateGet() > 0 ? sysClkRateGet() : 1);
  const uint64_t ullTicks = bLimit ? (static_cast<uint64_t>(llTimeoutUs) * ullRate + 999999) / 1000000 : 0;
  const uint64_t ullStart = tick64Get();
  const bool bVirtual = host::kernelClockMode() == host::ClockMode::Virtual;
  for (;;) {
    int iSliceMs = kSliceMs;
    if (bLimit) {
      uint64_t ullElapsed = tick64Get() - ullStart;
      if (ullElapsed >= ullTicks) return 0;
      if (bVirtual) {
        iSliceMs = kVirtualSliceMs;
      } else {
        uint64_t ullMs = ((ullTicks - ullElapsed) * 1000 + ullRate - 1) / ullRate;
        iSliceMs = static_cast<int>(std::min<uint64_t>(std::max<uint64_t>(ullMs, 1), kSliceMs));
      }
    }
    host::hostWaitBegin();
    r = ::poll(pfd, n, iSliceMs);
    int e = errno;
    host::hostWaitEnd();
    if (r < 0 && e == EINTR) continue;
    if (r != 0) {
      errno = e;
      return r;
    }
  }
}

// Waits without limit for one descriptor.
void WaitFd(int fd, short events) {
  pollfd p = {fd, events, 0};
  SockWait(&p, 1, -1);
}

// Sends in the socket's mode: a blocking socket sends everything.
ssize_t SendAll(int fd, const char* pBuf, size_t len, int flags, const sockaddr_in* pTo) {
  const bool bWait = !(flags & MSG_DONTWAIT) && IsBlocking(fd);
  size_t done = 0;
  for (;;) {
    ssize_t n = pTo != nullptr
                    ? ::sendto(fd, pBuf + done, len - done, flags | MSG_DONTWAIT | MSG_NOSIGNAL,
                               reinterpret_cast<const sockaddr*>(pTo), sizeof(*pTo))
                    : ::send(fd, pBuf + done, len - done, flags | MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n > 0) {
      done += static_cast<size_t>(n);
      if (done >= len) return static_cast<ssize_t>(done);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && bWait) {
      WaitFd(fd, POLLOUT);
      continue;
    }
    if (done > 0) return static_cast<ssize_t>(done);
    return n;
  }
}

// Receives in the socket's mode; with MSG_WAITALL a blocking socket goes
// on until the buffer is full or the peer closes.
ssize_t RecvSome(int fd, char* pBuf, size_t len, int flags, sockaddr_in* pFrom, socklen_t* pFromLen) {
  const bool bWait = !(flags & MSG_DONTWAIT) && IsBlocking(fd);
  const bool bAll = bWait && (flags & MSG_WAITALL) && !(flags & MSG_PEEK);
  flags &= ~MSG_WAITALL;
  size_t done = 0;
  for (;;) {
    ssize_t n = pFrom != nullptr
                    ? ::recvfrom(fd, pBuf + done, len - done, flags | MSG_DONTWAIT,
                                 reinterpret_cast<sockaddr*>(pFrom), pFromLen)
                    : ::recv(fd, pBuf + done, len - done, flags | MSG_DONTWAIT);
    if (n > 0) {
      done += static_cast<size_t>(n);
      if (!bAll || done >= len) return static_cast<ssize_t>(done);
      continue;
    }
    if (n == 0) return static_cast<ssize_t>(done);
    if (errno == EINTR) continue;
    if ((errno == EAGAIN || errno == EWOULDBLOCK) && bWait) {
      WaitFd(fd, POLLIN);
      continue;
    }
    if (done > 0) return static_cast<ssize_t>(done);
    return n;
  }
}

// A transfer's byte count and result.
RTS_I32 TransferResult(ssize_t n, int err, RTS_RESULT* pResult) {
  if (n > 0) {
    SetResult(pResult, ERR_OK);
    return static_cast<RTS_I32>(n);
  }
  if (n < 0 && (err == EAGAIN || err == EWOULDBLOCK))
    SetResult(pResult, ERR_SOCK_WOULDBLOCK);
  else
    SetResult(pResult, ERR_SOCK_CLOSED);  // also an orderly close by the peer
  return 0;
}

/* ---- The board's own address: the firmware sees the first Ethernet port's address (fei0, or
 * gei0 on the Gigabit board) in the layer's table, which it may change; host sockets keep the
 * address given at start. ---- */

struct OwnAddrs {
  uint32_t table, tableBroadcast;  // host order, 0 when the port has none
  uint32_t host, hostBroadcast;
};

OwnAddrs Own() {
  OwnAddrs o{};
  o.host = host::netListenAddress();
  uint32_t hostMask = host::netListenMask();
  if (o.host == 0) {
    o.host = INADDR_LOOPBACK;
    hostMask = 0xFF000000u;
  }
  o.hostBroadcast = o.host | ~hostMask;
  char szAddr[INET_ADDR_LEN];
  int mask;
  const std::string sPort = host::netEthernetIfName();
  if (ifAddrGet(sPort.c_str(), szAddr) == OK && ifMaskGet(sPort.c_str(), &mask) == OK &&
      ipParseOctets(szAddr, &o.table))
    o.tableBroadcast = o.table | ~static_cast<uint32_t>(mask);
  return o;
}

// The firmware's own address or broadcast as the host knows it; any other
// address unchanged. Network order in and out.
in_addr_t TableToHost(in_addr_t a) {
  OwnAddrs o = Own();
  uint32_t h = ntohl(a);
  if (o.table != 0 && h == o.table) return htonl(o.host);
  if (o.table != 0 && o.table != o.host && h == o.tableBroadcast) return htonl(o.hostBroadcast);
  return a;
}

// The Sercos III bus network lives only in the layer's tables: a socket
// never binds to its interface's address nor sends into it on the host.
// True (errno set) when the address is refused.
bool RefusedBusNetwork(const sockaddr_in& sa, bool bBind) {
  if (sa.sin_family != AF_INET) return false;
  const int e = host::ipSocketRefusal(ntohl(sa.sin_addr.s_addr), bBind);
  if (e == 0) return false;
  errno = e;
  errnoSet(e);
  return true;
}

in_addr_t HostToTable(in_addr_t a) {
  OwnAddrs o = Own();
  return o.table != 0 && ntohl(a) == o.host ? htonl(o.table) : a;
}

// The address list of SysSockGetHostByName, shared by all its callers.
RTS_UI32 s_aulHostAddr[kHostListSize];
Ptr32<RTS_UI32> s_apHostAddr[kHostListSize];

}  // namespace

/* ---- Sockets ---------------------------------------------------------------------------- */

RTS_HANDLE SysSockCreate(RTS_I32 iAddressFamily, RTS_I32 diType, RTS_I32 diProtocol, RTS_RESULT* pResult) {
  host::preemptPoint();
  int fd = ::socket(iAddressFamily, diType | SOCK_CLOEXEC, diProtocol);
  if (fd < 0) {
    int e = errno;
    SetResult(pResult, (e == ENOMEM || e == ENOBUFS) ? ERR_NOBUFFER
                       : e == EPROTONOSUPPORT        ? ERR_PARAMETER
                                                     : ERR_FAILED);
    return RTS_INVALID_HANDLE;
  }
  iosSocketAdd(fd);  // the layer's calls answer it
  SetResult(pResult, ERR_OK);
  return HandleOf(fd);
}

RTS_RESULT SysSockClose(RTS_HANDLE hSocket) {
  int fd;
  if (!FdOf(hSocket, &fd)) return ERR_PARAMETER;
  return vx::close(fd) == 0 ? ERR_OK : ERR_FAILED;
}

RTS_RESULT SysSockBind(RTS_HANDLE hSocket, SOCKADDRESS* pSockAddr, RTS_I32) {
  int fd;
  if (!FdOf(hSocket, &fd) || pSockAddr == nullptr) return ERR_PARAMETER;
  host::preemptPoint();
  sockaddr_in sa;
  ToHost(pSockAddr, &sa);
  if (RefusedBusNetwork(sa, true)) return ERR_FAILED;
  // The board's "any" means its own interface; on the host it would open
  // every interface of the machine, so it becomes the address given at
  // start, as does the address the firmware gave fei0.
  if (sa.sin_family == AF_INET && sa.sin_addr.s_addr == htonl(INADDR_ANY))
    sa.sin_addr.s_addr = htonl(Own().host);
  else if (sa.sin_family == AF_INET)
    sa.sin_addr.s_addr = TableToHost(sa.sin_addr.s_addr);
  return ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof(sa)) == 0 ? ERR_OK : ERR_FAILED;
}

RTS_RESULT SysSockListen(RTS_HANDLE hSocket, RTS_I32 diMaxConnections) {
  int fd;
  if (!FdOf(hSocket, &fd)) return ERR_PARAMETER;
  host::preemptPoint();
  return ::listen(fd, diMaxConnections) == 0 ? ERR_OK : ERR_FAILED;
}

RTS_HANDLE SysSockAccept(RTS_HANDLE hSocket, SOCKADDRESS* pSockAddr, RTS_I32* pdiSockAddrSize,
                         RTS_RESULT* pResult) {
  int fd;
  if (!FdOf(hSocket, &fd)) {
    SetResult(pResult, ERR_PARAMETER);
    return RTS_INVALID_HANDLE;
  }
  host::preemptPoint();
  sockaddr_in sa;
  memset(&sa, 0, sizeof(sa));
  socklen_t len = sizeof(sa);
  int listening = 0;
  socklen_t optLen = sizeof(listening);
  int nfd = -1;
  int e = 0;
  if (IsBlocking(fd) &&
      ::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &optLen) == 0 && listening) {
    // Wait for a connection with the processor given up; the accept stays
    // inside the host wait, so a connection another task took first
    // cannot stall the processor.
    for (;;) {
      pollfd p = {fd, POLLIN, 0};
      host::hostWaitBegin();
      int r = ::poll(&p, 1, kSliceMs);
      e = errno;
      if (r > 0) {
        nfd = ::accept4(fd, reinterpret_cast<sockaddr*>(&sa), &len, SOCK_CLOEXEC);
        e = errno;
      }
      host::hostWaitEnd();
      if (r > 0 || (r < 0 && e != EINTR)) break;
    }
  } else {
    // Not listening, or non-blocking: the host answers at once.
    nfd = ::accept4(fd, reinterpret_cast<sockaddr*>(&sa), &len, SOCK_CLOEXEC);
    e = errno;
  }
  if (nfd < 0) {
    RTS_RESULT r = ERR_FAILED;
    if (e == EINVAL || e == EOPNOTSUPP)
      r = ERR_PARAMETER;
    else if (e == EPROTOTYPE || e == EPROTONOSUPPORT)
      r = ERR_SOCK_NOTSUPPORTED;
    else if (e == ENOMEM || e == ENOBUFS)
      r = ERR_NOBUFFER;
    else if (e == EAGAIN || e == EWOULDBLOCK)
      r = ERR_SOCK_WOULDBLOCK;
    SetResult(pResult, r);
    return RTS_INVALID_HANDLE;
  }
  if (pSockAddr != nullptr) FromHost(&sa, pSockAddr);
  if (pdiSockAddrSize != nullptr) *pdiSockAddrSize = sizeof(SOCKADDRESS);
  iosSocketAdd(nfd);
  SetResult(pResult, ERR_OK);
  return HandleOf(nfd);
}

RTS_RESULT SysSockConnect(RTS_HANDLE hSocket, SOCKADDRESS* pSockAddr, RTS_I32) {
  int fd;
  if (!FdOf(hSocket, &fd) || pSockAddr == nullptr) return ERR_PARAMETER;
  host::preemptPoint();
  sockaddr_in sa;
  ToHost(pSockAddr, &sa);
  if (RefusedBusNetwork(sa, false)) return ERR_FAILED;
  const in_addr_t ulAsked = sa.sin_addr.s_addr;
  sa.sin_addr.s_addr = TableToHost(ulAsked);
  int r, e;
  if (IsBlocking(fd)) {
    // The handshake may take long: the processor is given up meanwhile.
    host::hostWaitBegin();
    r = ::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof(sa));
    e = errno;
    host::hostWaitEnd();
    if (r < 0 && e == EINTR) {
      // The connection goes on in the background: wait for its outcome.
      WaitFd(fd, POLLOUT);
      int err = 0;
      socklen_t l = sizeof(err);
      r = ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &l) == 0 && err == 0 ? 0 : -1;
      e = err;
    }
  } else {
    r = ::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof(sa));
    e = errno;
  }
  if (r == 0) {
    sa.sin_addr.s_addr = ulAsked;
    FromHost(&sa, pSockAddr);
    return ERR_OK;
  }
  switch (e) {
    case EINPROGRESS:
      return ERR_SOCK_WOULDBLOCK;
    case ETIMEDOUT:
      return ERR_SOCK_TIMEDOUT;
    case EALREADY:
      return ERR_SOCK_ALREADY;
    case EDESTADDRREQ:
      return ERR_SOCK_DESTADDRREQ;
    case EISCONN:
      return ERR_SOCK_ISCONN;
    default:
      printf("connect, errno = %d\n", e);
      fflush(stdout);
      return ERR_FAILED;
  }
}

RTS_I32 SysSockSend(RTS_HANDLE hSocket, const char* pbyBuffer, RTS_I32 diBufferSize, RTS_I32 diFlags,
                    RTS_RESULT* pResult) {
  int fd;
  if (!FdOf(hSocket, &fd) || pbyBuffer == nullptr || diBufferSize <= 0) {
    SetResult(pResult, ERR_PARAMETER);
    return 0;
  }
  host::preemptPoint();
  ssize_t n = SendAll(fd, pbyBuffer, static_cast<size_t>(diBufferSize), HostFlags(diFlags), nullptr);
  return TransferResult(n, errno, pResult);
}

RTS_I32 SysSockRecv(RTS_HANDLE hSocket, char* pbyBuffer, RTS_I32 diBufferSize, RTS_I32 diFlags,
                    RTS_RESULT* pResult) {
  int fd;
  if (!FdOf(hSocket, &fd) || pbyBuffer == nullptr || diBufferSize <= 0) {
    SetResult(pResult, ERR_PARAMETER);
    return 0;
  }
  host::preemptPoint();
  ssize_t n = RecvSome(fd, pbyBuffer, static_cast<size_t>(diBufferSize), HostFlags(diFlags), nullptr,
                       nullptr);
  return TransferResult(n, errno, pResult);
}

RTS_I32 SysSockSendTo(RTS_HANDLE hSocket, const char* pbyBuffer, RTS_I32 diBufferSize, RTS_I32 diFlags,
                      SOCKADDRESS* pSockAddr, RTS_I32, RTS_RESULT* pResult) {
  int fd;
  if (!FdOf(hSocket, &fd) || pbyBuffer == nullptr || diBufferSize <= 0 || pSockAddr == nullptr) {
    SetResult(pResult, ERR_PARAMETER);
    return 0;
  }
  host::preemptPoint();
  sockaddr_in sa;
  ToHost(pSockAddr, &sa);
  if (RefusedBusNetwork(sa, false)) {
    SetResult(pResult, ERR_FAILED);
    return 0;
  }
  const in_addr_t ulAsked = sa.sin_addr.s_addr;
  sa.sin_addr.s_addr = TableToHost(ulAsked);
  ssize_t n = SendAll(fd, pbyBuffer, static_cast<size_t>(diBufferSize), HostFlags(diFlags), &sa);
  int e = errno;
  sa.sin_addr.s_addr = ulAsked;
  FromHost(&sa, pSockAddr);
  return TransferResult(n, e, pResult);
}

RTS_I32 SysSockRecvFrom(RTS_HANDLE hSocket, char* pbyBuffer, RTS_I32 diBufferSize, RTS_I32 diFlags,
                        SOCKADDRESS* pSockAddr, RTS_I32, RTS_RESULT* pResult) {
  int fd;
  if (!FdOf(hSocket, &fd) || pbyBuffer == nullptr || diBufferSize <= 0 || pSockAddr == nullptr) {
    SetResult(pResult, ERR_PARAMETER);
    return 0;
  }
  host::preemptPoint();
  sockaddr_in sa;
  memset(&sa, 0, sizeof(sa));
  socklen_t len = sizeof(sa);
  ssize_t n =
      RecvSome(fd, pbyBuffer, static_cast<size_t>(diBufferSize), HostFlags(diFlags), &sa, &len);
  int e = errno;
  sa.sin_addr.s_addr = HostToTable(sa.sin_addr.s_addr);
  if (n >= 0) FromHost(&sa, pSockAddr);
  return TransferResult(n, e, pResult);
}

// The host is asked with poll, which knows no set size; descriptors the
// board's set of 2048 cannot name are refused rather than dropped, so a
// caller never waits on a socket that is not watched.
RTS_RESULT SysSockSelect(RTS_I32, SOCKET_FD_SET* fdRead, SOCKET_FD_SET* fdWrite, SOCKET_FD_SET* fdExcept,
                         SOCKET_TIMEVAL* ptvTimeout, RTS_I32* pnReady) {
  if (pnReady == nullptr) return ERR_PARAMETER;
  host::preemptPoint();
  SOCKET_FD_SET* sets[3] = {fdRead, fdWrite, fdExcept};
  const short kEvents[3] = {POLLIN, POLLOUT, POLLPRI};
  // What counts as ready in each set, as the host's select counts it.
  const short kReady[3] = {POLLIN | POLLHUP | POLLERR, POLLOUT | POLLERR, POLLPRI};
  // Each descriptor once, in ascending order (the order the sets come
  // back in); on the stack, as a select is on every pass of a task.
  pollfd fds[3 * SOCKET_FD_SETSIZE];
  nfds_t nFds = 0;
  for (int k = 0; k < 3; k++) {
    if (sets[k] == nullptr) continue;
    RTS_UI32 n = std::min<RTS_UI32>(sets[k]->fd_count, SOCKET_FD_SETSIZE);
    for (RTS_UI32 i = 0; i < n; i++) {
      RTS_I32 fd = sets[k]->fd_array[i];
      if (fd == -1) continue;
      if (fd < 0 || fd >= SOCKET_OS_SETSIZE) {
        *pnReady = -1;
        return ERR_PARAMETER;
      }
      nfds_t at = nFds;
      while (at > 0 && fds[at - 1].fd > fd) at--;
      if (at == 0 || fds[at - 1].fd != fd) {
        memmove(&fds[at + 1], &fds[at], (nFds - at) * sizeof(pollfd));
        fds[at] = pollfd{fd, 0, 0};
        nFds++;
      } else {
        at--;
      }
      fds[at].events = static_cast<short>(fds[at].events | kEvents[k]);
    }
  }
  int64_t llTimeoutUs = -1;
  if (ptvTimeout != nullptr) {
    if (ptvTimeout->tv_sec < 0 || ptvTimeout->tv_usec < 0) {
      *pnReady = -1;  // the host refuses a negative time (EINVAL)
      return ERR_FAILED;
    }
    llTimeoutUs = static_cast<int64_t>(ptvTimeout->tv_sec) * 1000000 + ptvTimeout->tv_usec;
  }
  int r = SockWait(fds, nFds, llTimeoutUs);
  bool bFailed = r < 0;
  for (nfds_t i = 0; i < nFds; i++)
    if (fds[i].revents & POLLNVAL) bFailed = true;  // the host's select: EBADF
  RTS_I32 nReady = 0;
  for (int k = 0; k < 3; k++) {
    if (sets[k] == nullptr) continue;
    RTS_UI32 n = 0;
    for (nfds_t i = 0; i < nFds; i++) {
      const pollfd& p = fds[i];
      if (!(p.events & kEvents[k])) continue;
      // A failed select leaves the sets as asked.
      if (bFailed || (p.revents & kReady[k])) sets[k]->fd_array[n++] = p.fd;
    }
    memset(&sets[k]->fd_array[n], 0, (SOCKET_FD_SETSIZE - n) * sizeof(sets[k]->fd_array[0]));
    sets[k]->fd_count = n;
    nReady += static_cast<RTS_I32>(n);
  }
  if (bFailed) {
    *pnReady = -1;
    return ERR_FAILED;
  }
  *pnReady = nReady;
  return nReady == 0 ? ERR_SOCK_TIMEDOUT : ERR_OK;
}

RTS_RESULT SysSockShutdown(RTS_HANDLE hSocket, RTS_I32 diHow) {
  int fd;
  if (!FdOf(hSocket, &fd)) return ERR_PARAMETER;
  host::preemptPoint();
  return ::shutdown(fd, diHow) == 0 ? ERR_OK : ERR_FAILED;
}

RTS_RESULT SysSockIoctl(RTS_HANDLE hSocket, RTS_I32 diCommand, RTS_I32* pdiParameter) {
  int fd;
  if (!FdOf(hSocket, &fd) || pdiParameter == nullptr) return ERR_PARAMETER;
  host::preemptPoint();
  int v = *pdiParameter;
  switch (diCommand) {
    case SOCKET_FIONREAD:
      if (::ioctl(fd, FIONREAD, &v) != 0) return ERR_FAILED;
      *pdiParameter = v;
      return ERR_OK;
    case SOCKET_FIONBIO:
      v = v != 0 ? 1 : 0;
      return ::ioctl(fd, FIONBIO, &v) == 0 ? ERR_OK : ERR_FAILED;
    default:
      return ERR_PARAMETER;
  }
}

RTS_RESULT SysSockSetOption(RTS_HANDLE hSocket, RTS_I32 diLevel, RTS_I32 diOption, const char* pcOptionValue,
                            RTS_I32 diOptionLen) {
  int fd;
  if (!FdOf(hSocket, &fd) || pcOptionValue == nullptr) return ERR_PARAMETER;
  if (diLevel != SOCKET_SOL && diLevel != SOCKET_IPPROTO_TCP && diLevel != SOCKET_IPPROTO_IP)
    return ERR_NOT_SUPPORTED;
  if (!SettableOption(diOption)) return ERR_NOT_SUPPORTED;
  // A negative length, or a linger record shorter than its two values,
  // would make the stack read past the caller's value.
  if (diOptionLen < 0 || (diOption == SOCKET_SO_LINGER && diOptionLen < 4)) return ERR_PARAMETER;
  host::preemptPoint();
  int level, option;
  if (!HostOption(diLevel, diOption, &level, &option)) return ERR_PARAMETER;  // ENOPROTOOPT
  int r;
  if (diOption == SOCKET_SO_LINGER) {
    SOCKET_LINGER in;
    memcpy(&in, pcOptionValue, sizeof(in));
    struct linger l = {in.l_onoff, in.l_linger};
    r = ::setsockopt(fd, level, option, &l, sizeof(l));
  } else {
    r = ::setsockopt(fd, level, option, pcOptionValue, static_cast<socklen_t>(diOptionLen));
    // The stack's keep-alive times go with switching keep-alive on.
    int iOn = 0;
    if (r == 0 && diOption == SOCKET_SO_KEEPALIVE && diOptionLen >= static_cast<RTS_I32>(sizeof iOn)) {
      memcpy(&iOn, pcOptionValue, sizeof iOn);
      if (iOn != 0) host::ipcomApplyKeepAlive(fd);
    }
  }
  if (r == 0) return ERR_OK;
  return (errno == EINVAL || errno == ENOPROTOOPT) ? ERR_PARAMETER : ERR_FAILED;
}

RTS_RESULT SysSockGetOption(RTS_HANDLE hSocket, RTS_I32 diLevel, RTS_I32 diOption, char* pcOptionValue,
                            RTS_I32* pdiOptionLen) {
  int fd;
  if (!FdOf(hSocket, &fd) || pcOptionValue == nullptr || pdiOptionLen == nullptr || *pdiOptionLen < 0)
    return ERR_PARAMETER;
  host::preemptPoint();
  int level, option;
  if (!HostOption(diLevel, diOption, &level, &option)) return ERR_SOCK_NOTSUPPORTED;
  socklen_t len = static_cast<socklen_t>(*pdiOptionLen);
  if (::getsockopt(fd, level, option, pcOptionValue, &len) != 0)
    return errno == ENOPROTOOPT ? ERR_SOCK_NOTSUPPORTED : ERR_FAILED;
  *pdiOptionLen = static_cast<RTS_I32>(len);
  return ERR_OK;
}

/* ---- Names and addresses ---------------------------------------------------------------- */

// The board's name is the target name of its boot line.
RTS_RESULT SysSockGetHostName(char* pszHostName, RTS_I32 diNameLength) {
  if (pszHostName == nullptr || diNameLength <= 0) return ERR_FAILED;
  host::preemptPoint();
  return vx::gethostname(pszHostName, diNameLength) == OK ? ERR_OK : ERR_FAILED;
}

// The name is not looked up: the answer is the controller's own
// addresses, the loopback address only when it is the only one.
RTS_RESULT SysSockGetHostByName(const char* pszHostName, SOCK_HOSTENT* pHost) {
  if (pszHostName == nullptr || pHost == nullptr) return ERR_PARAMETER;
  host::preemptPoint();
  memset(s_aulHostAddr, 0, sizeof(s_aulHostAddr));
  for (auto& p : s_apHostAddr) p.setRaw(0);
  pHost->h_name.set(const_cast<char*>(pszHostName));
  pHost->h_aliases.setRaw(0);
  pHost->h_addrtype = SOCKET_AF_INET;
  pHost->h_length = 4;
  pHost->h_addr_list.set(s_apHostAddr);
  const RTS_UI32 ulLoopback = htonl(0x7F000001u);
  int n = 0;
  for (int idx = 0; idx < kHostScanInterfaces; idx++) {
    char szName[END_NAME_MAX + 8], szAddr[INET_ADDR_LEN];
    if (ifIndexToIfName(idx, szName) != 0 || ifAddrGet(szName, szAddr) != 0) continue;
    if (strcmp(szAddr, "0.0.0.0") == 0) continue;
    if (strcmp(szAddr, "127.0.0.1") == 0 && n > 0) continue;
    RTS_UI32 ulAddr = inet_addr(szAddr);
    if (n == 1 && s_aulHostAddr[0] == ulLoopback) {
      s_aulHostAddr[0] = ulAddr;
      continue;
    }
    s_aulHostAddr[n] = ulAddr;
    s_apHostAddr[n].set(&s_aulHostAddr[n]);
    n++;
  }
  if (n == 0) {
    s_aulHostAddr[0] = static_cast<RTS_UI32>(hostGetByName(pszHostName));
    s_apHostAddr[0].set(&s_aulHostAddr[0]);
  }
  return ERR_OK;
}

RTS_RESULT SysSockInetAddr(const char* pszIPAddress, RTS_UI32* pInAddr) {
  if (pszIPAddress == nullptr || pInAddr == nullptr) return ERR_PARAMETER;
  if (strcmp(pszIPAddress, "255.255.255.255") == 0) {
    *pInAddr = SOCKET_INADDR_NONE;
    return ERR_OK;
  }
  if (pszIPAddress[0] == '\0') {
    *pInAddr = SOCKET_INADDR_NONE;
    return ERR_FAILED;
  }
  RTS_UI32 ul = inet_addr(pszIPAddress);
  if (ul != SOCKET_INADDR_NONE) {
    *pInAddr = ul;
    return ERR_OK;
  }
  if (strcmp(pszIPAddress, "0.0.0.0") == 0) {
    *pInAddr = 0;
    return ERR_OK;
  }
  *pInAddr = SOCKET_INADDR_NONE;
  return ERR_FAILED;
}

RTS_RESULT SysSockInetNtoa(INADDR* pInAddr, char* pszIPADDR, RTS_I32 diIPAddrSize) {
  if (pInAddr == nullptr || pszIPADDR == nullptr) return ERR_PARAMETER;
  if (diIPAddrSize <= 0) return ERR_OK;
  char szText[INET_ADDR_LEN];
  inet_ntoa_b(in_addr{pInAddr->ulAddr}, szText);
  size_t n = std::min(strlen(szText) + 1, static_cast<size_t>(diIPAddrSize));
  memcpy(pszIPADDR, szText, n);
  pszIPADDR[diIPAddrSize - 1] = '\0';
  return ERR_OK;
}

RTS_RESULT SysSockGetSubnetMask(const char* pszIPAddress, char* pszSubnetMask, RTS_I32 diMaskLength) {
  if (pszIPAddress == nullptr || pszSubnetMask == nullptr) return ERR_PARAMETER;
  host::preemptPoint();
  for (int idx = 0; idx < kMaxInterfaces; idx++) {
    char szName[END_NAME_MAX + 8], szAddr[INET_ADDR_LEN];
    if (ifIndexToIfName(idx, szName) != 0) {
      if (idx == 0) continue;
      break;
    }
    int mask;
    if (ifAddrGet(szName, szAddr) != 0 || strcmp(szAddr, pszIPAddress) != 0) continue;
    if (ifMaskGet(szName, &mask) != 0) continue;
    INADDR a = {htonl(static_cast<uint32_t>(mask))};
    SysSockInetNtoa(&a, pszSubnetMask, diMaskLength);
    return ERR_OK;
  }
  return ERR_FAILED;
}

// A mask text that is no address is refused: read as all ones it would
// cut the interface off its network.
RTS_RESULT SysSockSetSubnetMask(const char* pszIPAddress, const char* pszSubnetMask) {
  if (pszIPAddress == nullptr || pszSubnetMask == nullptr) return ERR_PARAMETER;
  RTS_UI32 ulMask;
  if (SysSockInetAddr(pszSubnetMask, &ulMask) != ERR_OK) return ERR_FAILED;
  host::preemptPoint();
  for (int idx = 0; idx < kMaxInterfaces; idx++) {
    char szName[END_NAME_MAX + 8], szAddr[INET_ADDR_LEN];
    if (ifIndexToIfName(idx, szName) != 0) {
      if (idx == 0) continue;
      break;
    }
    if (ifAddrGet(szName, szAddr) != 0 || strcmp(szAddr, pszIPAddress) != 0) continue;
    if (ifMaskSet(szName, static_cast<int>(ntohl(ulMask))) == 0) return ERR_OK;
  }
  return ERR_FAILED;
}

// The stack's ping is found by name; the caller's time-out is not used.
RTS_RESULT SysSockPing(const char* pszIPAddress, RTS_UI32, RTS_UI32* pulReplyTime) {
  if (pulReplyTime != nullptr) *pulReplyTime = 0;
  RTS_VOID_FCTPTR pf = nullptr;
  if (MainGetFunctionPointer("ping", &pf) != ERR_OK || pf == nullptr) return ERR_NOTIMPLEMENTED;
  if (pszIPAddress == nullptr) return ERR_PARAMETER;
  typedef int (*PF_PING)(char* host, int numPackets, unsigned long options);
  char szHost[256];
  snprintf(szHost, sizeof(szHost), "%s", pszIPAddress);
  return reinterpret_cast<PF_PING>(pf)(szHost, 1, 1) == 0 ? ERR_OK : ERR_FAILED;
}
