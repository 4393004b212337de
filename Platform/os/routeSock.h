#pragma once
// The stack's routing socket: a raw socket of family PF_ROUTE through
// which routes are added and deleted with route messages. A message is a
// header and the socket addresses its address bits name, in bit order;
// the stack applies it to the route table and answers it, with its error
// code, to every open routing socket, the sender's included, before the
// write returns. Nothing reaches the host's routing.

#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <vector>

enum : int {
  RTM_VERSION = 4,
  RTM_ADD = 1,
  RTM_DELETE = 2,
  // Address bits of rtm_addrs; the stack knows eight kinds and acts on
  // the first three.
  RTA_DST = 0x1,
  RTA_GATEWAY = 0x2,
  RTA_NETMASK = 0x4,
  RTAX_MAX = 8,
  // A message's room: the header and one address of each kind.
  RT_MSG_MAX = 188,
};

// The route message header in host byte order.
struct rt_msghdr {
  uint16_t rtm_msglen;  // the header and its addresses
  uint8_t rtm_version;  // RTM_VERSION
  uint8_t rtm_type;     // RTM_ADD, RTM_DELETE
  uint16_t rtm_index;   // the interface of an interface route, else 0
  uint16_t rtm_pad;
  uint32_t rtm_flags;   // RTF_*
  uint32_t rtm_addrs;   // RTA_* of the addresses that follow
  uint32_t rtm_pid;     // the sending task
  uint32_t rtm_seq;     // the sender's sequence number
  uint32_t rtm_errno;   // 0 in a request; the outcome in the answer
  uint32_t rtm_use;
  uint32_t rtm_inits;
  uint32_t rtm_mark;    // requests carry 254
  uint32_t rtm_rmx[5];
};
static_assert(sizeof(rt_msghdr) == 60);
static_assert(offsetof(rt_msghdr, rtm_flags) == 8 && offsetof(rt_msghdr, rtm_seq) == 20);
static_assert(offsetof(rt_msghdr, rtm_errno) == 24 && offsetof(rt_msghdr, rtm_mark) == 36);

// The stack's IPv4 socket address: its length (16), the family (2), the
// port and the address in network order, eight zeros.
struct rt_sockaddr_in {
  uint8_t sin_len;
  uint8_t sin_family;
  uint16_t sin_port;
  uint32_t sin_addr;
  uint8_t sin_zero[8];
};
static_assert(sizeof(rt_sockaddr_in) == 16);

namespace vx {

// Stands in for socket: PF_ROUTE with SOCK_RAW opens a routing socket of
// the stack (read, written and closed through vx::read, vx::write and
// vx::close); an IPv4 datagram or raw socket is also the stack's
// (ipcomNet.h); every other kind is a host socket.
//
// A write takes one whole message: its length as the header says, the
// version 4, address bits of the eight kinds only, each address an IPv4
// one of 16 bytes, a destination always. Anything else is refused with
// -1 (EINVAL) and answers nothing. An add or a delete is applied and
// answered (its error in rtm_errno: EEXIST, ESRCH, ENETUNREACH), another
// type answered with EOPNOTSUPP; the write then returns the length.
// A read takes the oldest answer (the rest of it is dropped when the
// buffer is shorter); -1 (EWOULDBLOCK) when none waits. A socket keeps
// its latest 64 answers.
int socket(int domain, int type, int protocol);

}  // namespace vx

namespace host {

// Test side: the messages written to routing sockets since the last
// call, refused ones included, oldest first (the latest 256).
std::vector<std::vector<uint8_t>> routeSockWritten();

}  // namespace host
