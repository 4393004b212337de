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
// The address is the host's record or the board stack's 16-byte IPv4
// record (byte 0 its length 16, byte 1 the family), translated here.
STATUS connectWithTimeout(int sock, const struct sockaddr* adrs, int adrsLen, const struct timeval* timeVal);

namespace host {

// True for a host socket descriptor.
bool isSocket(int fd);
// A read and a write of a socket in its own mode; a blocking one waits
// with the processor given up. A write to a closed peer fails with EPIPE,
// never a signal; the would-block error is EWOULDBLOCK.
ssize_t socketRead(int fd, void* buffer, size_t maxBytes);
ssize_t socketWrite(int fd, const void* buffer, size_t nBytes);
// The same with the host's message flags: MSG_DONTWAIT never waits,
// MSG_WAITALL reads on until the buffer is full, the peer closes or an
// error comes (what was read so far is returned then).
ssize_t socketRecv(int fd, void* buffer, size_t maxBytes, int hostFlags);
ssize_t socketSend(int fd, const void* buffer, size_t nBytes, int hostFlags);

// The board stack's socket numbers and the host's. Levels: 0xFFFF the
// socket itself, 0 IP, 6 TCP. False (nothing set) for an option the host
// has no counterpart of.
bool sockOptionToHost(int level, int option, int* pHostLevel, int* pHostOption);
// Message flags: OOB 0x01, PEEK 0x02, DONTROUTE 0x04, EOR 0x08, WAITALL
// 0x40, DONTWAIT 0x80. *pHostFlags gets the known ones; false when any
// other bit is set.
bool sockFlagsToHost(int flags, int* pHostFlags);

}  // namespace host
