#include "sockLib.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>

#include <cerrno>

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

}  // namespace

STATUS connectWithTimeout(int sock, const struct sockaddr* adrs, int adrsLen, const struct timeval* timeVal) {
  host::preemptPoint();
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

bool isSocket(int fd) {
  struct stat st;
  return ::fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

ssize_t socketRead(int fd, void* buffer, size_t maxBytes) {
  for (;;) {
    ssize_t n = ::recv(fd, buffer, maxBytes, MSG_DONTWAIT);
    if (n >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK) || nonBlocking(fd)) {
      if (n < 0) errnoSet(errno);
      return n;
    }
    hostWaitBegin();
    bool bReady = hostInputReady(fd);
    hostWaitEnd();
    if (!bReady) {
      errno = EINTR;
      errnoSet(EINTR);
      return -1;
    }
  }
}

ssize_t socketWrite(int fd, const void* buffer, size_t nBytes) {
  const char* pc = static_cast<const char*>(buffer);
  size_t done = 0;
  bool bBlocking = !nonBlocking(fd);
  while (done < nBytes) {
    ssize_t n = ::send(fd, pc + done, nBytes - done, MSG_DONTWAIT | MSG_NOSIGNAL);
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

}  // namespace host
