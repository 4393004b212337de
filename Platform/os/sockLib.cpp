#include "sockLib.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "kernelHost.h"
#include "sysLib.h"
#include "tickLib.h"

namespace {

bool nonBlocking(int fd) {
  int fl = ::fcntl(fd, F_GETFL);
  return fl >= 0 && (fl & O_NONBLOCK) != 0;
}

// Waits with the processor given up until the socket is ready for the
// events or pollMs passed; the poll's result.
int waitSocket(int fd, short events, int pollMs) {
  pollfd p{fd, events, 0};
  host::hostWaitBegin();
  int r = ::poll(&p, 1, pollMs);
  host::hostWaitEnd();
  return r;
}

// The board stack's IPv4 record starts with its length byte (16), then
// the family byte; the host's starts with a 16-bit family, whose low byte
// is never 16 for a 16-byte address. Port, address and padding sit alike.
bool boardRecord(const struct sockaddr* adrs, int adrsLen) {
  return adrs != nullptr && adrsLen == 16 && reinterpret_cast<const unsigned char*>(adrs)[0] == 16;
}

// Socket levels and options: the board stack's numbers and the host's.
constexpr int kBoardSol = 0xFFFF;
constexpr int kBoardIpprotoIp = 0;
constexpr int kBoardIpprotoTcp = 6;
struct OptionMap {
  int level, option;
  int hostLevel, hostOption;
};
const OptionMap kOptions[] = {
    {kBoardSol, 0x0001, SOL_SOCKET, SO_DEBUG},
    {kBoardSol, 0x0002, SOL_SOCKET, SO_ACCEPTCONN},
    {kBoardSol, 0x0004, SOL_SOCKET, SO_REUSEADDR},
    {kBoardSol, 0x0008, SOL_SOCKET, SO_KEEPALIVE},
    {kBoardSol, 0x0010, SOL_SOCKET, SO_DONTROUTE},
    {kBoardSol, 0x0020, SOL_SOCKET, SO_BROADCAST},
    {kBoardSol, 0x0080, SOL_SOCKET, SO_LINGER},
    {kBoardSol, 0x0100, SOL_SOCKET, SO_OOBINLINE},
    {kBoardSol, 0x0200, SOL_SOCKET, SO_REUSEPORT},
    {kBoardSol, 0x1001, SOL_SOCKET, SO_SNDBUF},
    {kBoardSol, 0x1002, SOL_SOCKET, SO_RCVBUF},
    {kBoardSol, 0x1003, SOL_SOCKET, SO_SNDLOWAT},
    {kBoardSol, 0x1004, SOL_SOCKET, SO_RCVLOWAT},
    {kBoardSol, 0x1007, SOL_SOCKET, SO_ERROR},
    {kBoardSol, 0x1008, SOL_SOCKET, SO_TYPE},
    {kBoardIpprotoTcp, 0x01, IPPROTO_TCP, TCP_NODELAY},
    {kBoardIpprotoTcp, 0x02, IPPROTO_TCP, TCP_MAXSEG},
    {kBoardIpprotoIp, 1, IPPROTO_IP, IP_OPTIONS},
    {kBoardIpprotoIp, 3, IPPROTO_IP, IP_TOS},
    {kBoardIpprotoIp, 4, IPPROTO_IP, IP_TTL},
    {kBoardIpprotoIp, 9, IPPROTO_IP, IP_MULTICAST_IF},
    {kBoardIpprotoIp, 10, IPPROTO_IP, IP_MULTICAST_TTL},
    {kBoardIpprotoIp, 11, IPPROTO_IP, IP_MULTICAST_LOOP},
    {kBoardIpprotoIp, 12, IPPROTO_IP, IP_ADD_MEMBERSHIP},
    {kBoardIpprotoIp, 13, IPPROTO_IP, IP_DROP_MEMBERSHIP},
};

struct FlagMap {
  int flag, hostFlag;
};
const FlagMap kFlags[] = {{0x01, MSG_OOB},  {0x02, MSG_PEEK},     {0x04, MSG_DONTROUTE},
                          {0x08, MSG_EOR},  {0x40, MSG_WAITALL}, {0x80, MSG_DONTWAIT}};

}  // namespace

STATUS connectWithTimeout(int sock, const struct sockaddr* adrs, int adrsLen, const struct timeval* timeVal) {
  host::preemptPoint();
  sockaddr_in hostAddr;
  if (boardRecord(adrs, adrsLen)) {
    const auto* b = reinterpret_cast<const unsigned char*>(adrs);
    std::memset(&hostAddr, 0, sizeof hostAddr);
    hostAddr.sin_family = b[1];
    std::memcpy(&hostAddr.sin_port, b + 2, 2);
    std::memcpy(&hostAddr.sin_addr, b + 4, 4);
    adrs = reinterpret_cast<const sockaddr*>(&hostAddr);
    adrsLen = sizeof hostAddr;
  }
  int fl = ::fcntl(sock, F_GETFL);
  if (fl < 0) return ERROR;
  ::fcntl(sock, F_SETFL, fl | O_NONBLOCK);
  int r = ::connect(sock, adrs, static_cast<socklen_t>(adrsLen));
  int e = errno;
  if (r != 0 && e == EINPROGRESS) {
    long long llLimit = -1;
    if (timeVal != nullptr)
      llLimit = (static_cast<long long>(timeVal->tv_sec) * 1000000 + timeVal->tv_usec) * sysClkRateGet() / 1000000;
    ULONG ulStart = tickGet();
    for (;;) {
      // Short host waits, so that the time-out counts the layer's ticks.
      int w = waitSocket(sock, POLLOUT, 10);
      if (w > 0) {
        int err = 0;
        socklen_t len = sizeof err;
        ::getsockopt(sock, SOL_SOCKET, SO_ERROR, &err, &len);
        r = err == 0 ? 0 : -1;
        e = err;
        break;
      }
      if (w < 0 && errno != EINTR) {
        r = -1;
        e = errno;
        break;
      }
      if (llLimit >= 0 && static_cast<long long>(tickGet() - ulStart) >= llLimit) {
        r = -1;
        e = ETIMEDOUT;
        break;
      }
    }
  }
  ::fcntl(sock, F_SETFL, fl);
  if (r != 0) {
    errno = e;
    errnoSet(e);
    return ERROR;
  }
  return OK;
}

namespace host {

bool sockOptionToHost(int level, int option, int* pHostLevel, int* pHostOption) {
  for (const OptionMap& m : kOptions) {
    if (m.level == level && m.option == option) {
      *pHostLevel = m.hostLevel;
      *pHostOption = m.hostOption;
      return true;
    }
  }
  return false;
}

bool sockFlagsToHost(int flags, int* pHostFlags) {
  int f = 0;
  int known = 0;
  for (const FlagMap& m : kFlags) {
    known |= m.flag;
    if (flags & m.flag) f |= m.hostFlag;
  }
  *pHostFlags = f;
  return (flags & ~known) == 0;
}

bool isSocket(int fd) {
  struct stat st;
  return ::fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

ssize_t socketRead(int fd, void* buffer, size_t maxBytes) { return socketRecv(fd, buffer, maxBytes, 0); }

ssize_t socketRecv(int fd, void* buffer, size_t maxBytes, int hostFlags) {
  const bool bWaitAll = (hostFlags & MSG_WAITALL) != 0;
  const bool bNoWait = (hostFlags & MSG_DONTWAIT) != 0 || nonBlocking(fd);
  const int flags = (hostFlags & ~MSG_WAITALL) | MSG_DONTWAIT;
  char* pc = static_cast<char*>(buffer);
  size_t done = 0;
  for (;;) {
    ssize_t n = ::recv(fd, pc + done, maxBytes - done, flags);
    if (n > 0) {
      done += static_cast<size_t>(n);
      if (!bWaitAll || done == maxBytes || bNoWait || (hostFlags & MSG_PEEK)) return static_cast<ssize_t>(done);
      continue;
    }
    if (n == 0) return static_cast<ssize_t>(done);
    if ((errno != EAGAIN && errno != EWOULDBLOCK) || bNoWait) {
      if (done > 0) return static_cast<ssize_t>(done);
      errnoSet(errno);
      return -1;
    }
    hostWaitBegin();
    bool bReady = hostInputReady(fd);
    hostWaitEnd();
    if (!bReady) {
      if (done > 0) return static_cast<ssize_t>(done);
      errno = EINTR;
      errnoSet(EINTR);
      return -1;
    }
  }
}

ssize_t socketSend(int fd, const void* buffer, size_t nBytes, int hostFlags) {
  const bool bBlocking = (hostFlags & MSG_DONTWAIT) == 0 && !nonBlocking(fd);
  const char* pc = static_cast<const char*>(buffer);
  size_t done = 0;
  while (done < nBytes) {
    ssize_t n = ::send(fd, pc + done, nBytes - done, hostFlags | MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n > 0) {
      done += static_cast<size_t>(n);
      if (!bBlocking) break;
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && bBlocking) {
      if (waitSocket(fd, POLLOUT, -1) < 0 && errno != EINTR) break;
      continue;
    }
    if (done == 0) {
      errnoSet(errno);
      return -1;
    }
    break;
  }
  return static_cast<ssize_t>(done);
}

ssize_t socketWrite(int fd, const void* buffer, size_t nBytes) { return socketSend(fd, buffer, nBytes, 0); }

}  // namespace host
