#pragma once
// The network stack's interface, route and host tables as the firmware
// sees them: the loopback interface lo0 and the adapters of the network
// multiplexer (fei0, fei1, vnet0), then the interfaces the stack attached
// to loaded drivers (ipcomNet.h), a route table, which routes reach only
// through the routing socket (routeSock.h), and a host table, all inside
// the process. Nothing here touches the host's network: host sockets keep
// the address given at start (host::netListenAddress).
//
// Addresses in text are dotted quads of exactly four decimal octets;
// numbers are in host byte order unless said otherwise.

#include <netinet/in.h>

#include <cstdint>
#include <string>
#include <vector>

#include "vxWorks.h"

struct ifaddrs;

enum : int {
  INET_ADDR_LEN = 18,  // "255.255.255.255" and its terminator, with slack
  RTF_UP = 0x1,
  RTF_GATEWAY = 0x2,
  RTF_HOST = 0x4,
  RTF_DONE = 0x40,
  RTF_STATIC = 0x800,
};

extern "C" {

// Stands in for ifIndexToIfName: interface 1 is lo0, then the adapters.
STATUS ifIndexToIfName(unsigned short ifIndex, char* ifName);
// Stands in for ifAddrSet: the interface's address; its mask stays.
// ERROR for an unknown interface, lo0 or text that is no address.
STATUS ifAddrSet(const char* interfaceName, const char* interfaceAddress);
// Stands in for ifAddrGet: the address as dotted text (INET_ADDR_LEN
// bytes); ERROR for an unknown interface or one without address.
STATUS ifAddrGet(const char* interfaceName, char* interfaceAddress);
// Stands in for ifMaskSet; ERROR for an unknown interface or one
// without address.
STATUS ifMaskSet(const char* interfaceName, int netMask);
// Stands in for ifMaskGet.
STATUS ifMaskGet(const char* interfaceName, int* netMask);
// Stands in for ifFlagGet: the interface's flags word (IFF_UP,
// IFF_BROADCAST, IFF_LOOPBACK, IFF_RUNNING, IFF_SIMPLEX, IFF_MULTICAST);
// ERROR for an unknown interface.
STATUS ifFlagGet(const char* interfaceName, int* flags);
// Stands in for ifFlagChange: sets (on) or clears the given flags. On an
// interface the stack attached, IFF_UP brings it up or down as ifconfig
// does. ERROR for an unknown interface.
STATUS ifFlagChange(const char* interfaceName, int flags, BOOL on);
// Stands in for ifBroadcastGet: the broadcast address as dotted text
// (INET_ADDR_LEN bytes): the one set, else the address with every host
// bit set. ERROR for an unknown interface or one without address.
STATUS ifBroadcastGet(const char* interfaceName, char* broadcastAddress);
// Stands in for ifBroadcastSet; ERROR for an unknown interface, one
// without address, or text that is no address.
STATUS ifBroadcastSet(const char* interfaceName, const char* broadcastAddress);
// Stands in for ifAllRoutesDelete: every route through the interface
// ifName/unit ("fei", 0), by its index or by a gateway on its network;
// how many were deleted, ERROR for an unknown interface.
int ifAllRoutesDelete(const char* ifName, int unit);

// Stands in for hostAdd: one more name for an address; ERROR for bad
// text or an entry that is there already.
STATUS hostAdd(const char* hostName, const char* hostAddr);
// Stands in for hostDelete: the entry of that name and address.
STATUS hostDelete(const char* name, const char* addr);
// Stands in for hostGetByName: the address in network byte order, ERROR
// when the table knows no such name ("localhost" is 127.0.0.1). Nothing
// is asked of a name server.
int hostGetByName(const char* name);

// Stands in for inet_ntoa_b: dotted text (INET_ADDR_LEN bytes) of an
// address in network byte order.
void inet_ntoa_b(struct in_addr inetAddress, char* pString);

}  // extern "C"

namespace vx {

// Stand in for getifaddrs / freeifaddrs: the stack's interfaces (lo0, the
// adapters, then the interfaces attached to loaded drivers), never the
// host's: one entry each, with the IPv4 address, mask and broadcast
// address as host socket addresses (AF_INET), ifa_addr null for an
// interface without address. -1 (ENOMEM) when the list cannot be had.
int getifaddrs(struct ifaddrs** ppList);
void freeifaddrs(struct ifaddrs* pList);
// Stands in for if_nametoindex: the interface's index (lo0 is 1), 0 when
// there is no such interface.
unsigned if_nametoindex(const char* ifName);

// Stands in for gethostname: the target name of the boot line (tn=), as
// the stack takes it at boot; "vxTarget" when the line names none.
// ERROR when it does not fit nameLen bytes with its terminator.
int gethostname(char* name, int nameLen);

}  // namespace vx

// Four dotted decimal octets and nothing else; false otherwise.
bool ipParseOctets(const char* text, uint32_t* pAddr);

namespace host {

// A route of the table. Every route is up and static; flags holds what
// it is beyond that (RTF_GATEWAY, RTF_HOST and the adder's own bits). A
// host route's mask is all ones; an interface route has no gateway and
// the index of its interface.
struct Route {
  uint32_t dest, mask, gateway;  // host order
  int tos, flags;
  int ifIndex;  // 0 unless an interface route
};

// The routing socket's change of the table (type 1 add, 2 delete), in
// host order; gateway 0 is none. 0, or the error: EEXIST (a route to
// that destination and mask is there), ESRCH (no such route; a gateway,
// when given, must match too), ENETUNREACH (a gateway on no interface's
// network, or neither a gateway nor an interface).
int routeTableChange(int type, uint32_t dest, uint32_t mask, uint32_t gateway, int ifIndex, int flags);

// Test side: the route table, oldest first.
std::vector<Route> routeList();
// Test side: the host table's entries (name and address), oldest first.
std::vector<std::pair<std::string, uint32_t>> hostList();
// Test side: both tables as at start: no routes; the host table holds
// the boot line's target name with fei0's address.
void netTablesReset();

}  // namespace host
