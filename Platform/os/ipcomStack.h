#pragma once
// Inside the in-process stack: what its UDP sockets and TFTP client use
// of the attached interfaces (routes, IPv4 sending with ARP) and how the
// interfaces hand received datagrams to the sockets. Not for firmware.

#include <cstdint>
#include <vector>

namespace host::ipstack {

// How a datagram to dst leaves: the attached interface (up, with an
// address) whose network holds dst or whose broadcast it is; with src
// not 0 only the interface of that address. False when none.
struct Route {
  int ifIndex;      // in attach order
  uint32_t src;     // the interface's address
  uint32_t mask;
  int mtu;
  bool broadcast;   // dst is the network's broadcast or 255.255.255.255
  bool local;       // dst is the interface's own address
};
bool route(uint32_t dst, uint32_t src, Route* out);
// Whether addr is an attached interface's own address.
bool isOwnAddress(uint32_t addr);

// Sends one IPv4 datagram (the stack builds the header: the time to live
// given, checksum) to dst through the route's interface, its MAC resolved
// by ARP (one try, one second) unless cached or broadcast. 0, or the
// error number (EHOSTUNREACH, EMSGSIZE, ENETDOWN, ENOBUFS).
int sendIp(const Route& r, uint32_t dst, uint8_t protocol, const std::vector<uint8_t>& payload, uint8_t ttl = 64);

// A UDP datagram for one of the stack's addresses (or a broadcast),
// length and checksum checked; defined beside the sockets. Called
// without any of the stack's locks held.
struct Datagram {
  uint32_t src, dst;  // host order
  uint16_t srcPort, dstPort;
  bool broadcast;
  std::vector<uint8_t> data;
};
void deliverUdp(Datagram&& d);

// A datagram for one of the stack's sockets, waited for at most ticks:
// its length, with the sender; -1 with errno set (ETIMEDOUT, EBADF, or the
// host's error) otherwise.
long recvFor(int fd, void* buf, size_t len, uint32_t* pSrc, uint16_t* pSrcPort, unsigned long ticks);

// The internet checksum of n bytes, seeded (for the UDP pseudo header).
uint16_t checksum(const uint8_t* p, size_t n, uint32_t seed = 0);

}  // namespace host::ipstack
