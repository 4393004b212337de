#pragma once
// Sockets as the firmware's own code calls them: connecting with a
// time-out, and the blocking reads and writes of vx::read/vx::write on a
// socket, which give up the processor while the host call waits.

#include <sys/socket.h>
#include <sys/time.h>
#include <sys/types.h>

#include "vxWorks.h"

// Stands in for connectWithTimeout: OK once connected; ERROR when the
// connect fails or the time-out (on the layer's clock; null: wait without
// limit) passes first, errno then ETIMEDOUT. The socket keeps its mode.
STATUS connectWithTimeout(int sock, const struct sockaddr* adrs, int adrsLen, const struct timeval* timeVal);

namespace host {

// True for a host socket descriptor.
bool isSocket(int fd);
// A read and a write of a socket in its own mode; a blocking one waits
// with the processor given up. A write to a closed peer fails with EPIPE,
// never a signal; the would-block error is EWOULDBLOCK.
ssize_t socketRead(int fd, void* buffer, size_t maxBytes);
ssize_t socketWrite(int fd, const void* buffer, size_t nBytes);

}  // namespace host
