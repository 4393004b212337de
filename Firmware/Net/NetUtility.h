#pragma once
// Interface, hardware address and route functions of the controller's IP
// interfaces (the Ethernet port, g_pcEthernetContrName, and the Sercos III
// IP channel serc0), callable by name from the kernel shell. Routes go
// through the stack's routing socket, one socket per call; a route call
// returns 0, or -1 with the task's error number set.
//
// Address texts are dotted quads of four decimal octets; any other text
// is refused with -1 before anything is sent.

#include <cstdint>
#include <string>

struct sockaddr;

// An Ethernet hardware address, first byte first.
typedef uint8_t ST_MAC_ADDRESS[6];
static_assert(sizeof(ST_MAC_ADDRESS) == 6);

// "fei0" gives "fei" and 0, "fei12x" "fei" and 12. -1 when the name has
// no digit after its first character; the device name is then the whole
// name.
int ifGetDeviceNameAndUnit(const char* pcIfName, std::string& sDevName, int& lUnit);

extern "C" {

// The interface's hardware address from its driver: 0; -1 when the name
// cannot be split, the interface has no driver binding or its driver has
// no address (all zeros); else the driver's result. pMac is written only
// on success.
int ifGetMacAddress(const char* pcIfName, ST_MAC_ADDRESS pMac);
// The index of the interface that carries exactly this IPv4 address (the
// stack's 16-byte record: length, family 2, port, address in network
// order); 0 when none does.
int ifIndexWithAddr(const struct sockaddr* pAddr);

// Adds (1) or deletes (2) a route: destination, mask and gateway in
// network byte order, gateway 0 for none. A gateway that is a local
// address makes an interface route. tos and protocol are not used. Any
// other command fails with error number 35 and still takes a sequence
// number.
int routeCmdExecute(int lCmd, uint32_t ulDest, uint32_t ulMask, uint32_t ulGateway, int lTos, int lFlags,
                    int lProto);
int mRouteEntryAdd(uint32_t ulDest, uint32_t ulGateway, uint32_t ulMask, int lTos, int lFlags, int lProto);
int mRouteEntryDelete(uint32_t ulDest, uint32_t ulGateway, uint32_t ulMask, int lTos, int lFlags, int lProto);
// The same on texts; the mask in host order.
int mRouteAdd(const char* pcDest, const char* pcGateway, long lMask, int lTos, int lFlags);
// "255.255.255.255" is no destination here.
int mRouteDelete(const char* pcDest, long lMask, int lTos, int lFlags);
// Routes with the destination's class mask: 0.0.0.0 the default route, a
// destination with bits outside its class mask (or of class E) a host
// route.
int routeNetAdd(const char* pcDest, const char* pcGateway);
int routeAdd(const char* pcDest, const char* pcGateway);
int routeDelete(const char* pcDest, const char* pcGateway);

// The address of the target debug agent's network packet device: -1 with
// EINVAL for no text; ENXIO, as talo4 has no such device.
int wdbEndIfAddrSet(const char* pcAddr);

}  // extern "C"
