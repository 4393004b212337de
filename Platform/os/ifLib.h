#pragma once
// The network stack's interface, route and host tables as the firmware
// sees them: the loopback interface lo0 and the adapters of the network
// multiplexer (fei0, fei1, vnet0), a route table and a host table, all
// inside the process. Nothing here touches the host's network: host
// sockets keep the address given at start (host::netListenAddress).
//
// Addresses in text are dotted quads of exactly four decimal octets;
// numbers are in host byte order unless said otherwise.

#include <netinet/in.h>

#include <cstdint>
#include <string>
#include <vector>

#include "vxWorks.h"

enum : int {
  INET_ADDR_LEN = 18,  // "255.255.255.255" and its terminator, with slack
  RTF_UP = 0x1,
  RTF_GATEWAY = 0x2,
  RTF_HOST = 0x4,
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
// The interface's six-byte hardware address; ERROR for an unknown
// interface or one without hardware address.
STATUS ifGetMacAddress(const char* interfaceName, unsigned char* pMac);

// Stands in for mRouteAdd: a route to destination/mask through gateway.
// ERROR for bad text, a gateway on no interface's network, or a route
// to the same destination and mask through the same gateway.
STATUS mRouteAdd(const char* destination, const char* gateway, long mask, int tos, int flags);
// Stands in for routeDelete: the route to destination through gateway;
// ERROR when there is none.
STATUS routeDelete(const char* destination, const char* gateway);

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

// Stands in for gethostname: the target name of the boot line (tn=), as
// the stack takes it at boot; "vxTarget" when the line names none.
// ERROR when it does not fit nameLen bytes with its terminator.
int gethostname(char* name, int nameLen);

}  // namespace vx

// Four dotted decimal octets and nothing else; false otherwise.
bool ipParseOctets(const char* text, uint32_t* pAddr);

namespace host {

struct Route {
  uint32_t dest, mask, gateway;  // host order
  int tos, flags;
};

// Test side: the route table, oldest first.
std::vector<Route> routeList();
// Test side: the host table's entries (name and address), oldest first.
std::vector<std::pair<std::string, uint32_t>> hostList();
// Test side: both tables as at start: no routes; the host table holds
// the boot line's target name with fei0's address.
void netTablesReset();

}  // namespace host
