#pragma once
// The network stack's side of loaded END drivers, all inside the process:
// ipcom_drv_eth_init attaches a driver as an interface ("serc0") of the
// interface table (ifLib sees it after the adapters), and ifconfig sets
// its address, mask, hardware address, MTU and up/down state. The stack
// answers ARP requests and ICMP echo requests for the interface's own
// address itself and hands every other received frame to the test side,
// which can also send frames out through the interface. No host interface,
// socket or command is involved: host sockets never reach these networks.
//
// On these interfaces the stack also speaks for the firmware: ARP with a
// cache shared by the interfaces, ping, UDP sockets and a TFTP client. A
// frame meant for the stack that is short, oversized or damaged (lengths,
// checksums) is dropped and counted; fragments are not put together.

#include <sys/socket.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "vxWorks.h"

struct END_OBJ;

enum : unsigned long { PING_OPT_SILENT = 0x1 };

extern "C" {

// Stands in for ipcom_drv_eth_init: attaches the loaded END driver
// drvname/drvunit as interface "<drvname><drvunit>" (down, no address);
// 0, or -1 when no such driver is loaded or it is attached already.
int ipcom_drv_eth_init(const char* drvname, int drvunit, void* pDrvInfo);

// Stands in for the stack's ifconfig on attached interfaces. Takes exactly
//   "<if> <a.b.c.d> netmask <a.b.c.d> lladdr <h:h:h:h:h:h> up|down",
//   "<if> up|down" or "<if> MTU <n>" (through the driver's set-MTU
// control); 0 on success, -1 on anything else, with nothing applied.
int ifconfig(const char* pcArgs);

// Stands in for arpResolve: the six-byte MAC of targetAddr (dotted, or a
// host-table name) on an attached network, from the cache or asked up to
// numTries times, each waiting numTicks (at least one of each); ERROR
// when no answer came or no attached network holds the address.
STATUS arpResolve(const char* targetAddr, char* pHwAddr, int numTries, int numTicks);
// Stands in for ping: numPackets echo requests (0 counts as one), one a
// second, each reply awaited for a second; OK when a matching reply came.
// A host text that leads with "-silent " or the option PING_OPT_SILENT
// prints nothing.
STATUS ping(const char* host, int numPackets, ULONG options);
// Stands in for the stack's ping command: "ping [-silent] host", one
// echo request awaited for 1000 ms; 0 when answered, -1 otherwise.
int ipnet_cmd_ping(int argc, char** argv);
// Stands in for the TFTP client's put: localFile (a file on the card,
// nothing else) written to remoteFile on server (dotted or a host-table
// name) in octet mode (bOctet) or netascii, 512-byte blocks, one
// outstanding, each sent up to 5 times a second apart. 0 done; 1 to 8
// the server's error code; 9 an error of code 0 or above 8, no answer or
// no way to the server; -1 when nothing was sent (bad arguments, the
// local file not on the card or unreadable). bProgress prints a line per
// 64 blocks.
int iptftp_client_put(const char* server, const char* localFile, const char* remoteFile, int bOctet,
                      int bProgress);

}  // extern "C"

// The firmware's socket calls. An IPv4 datagram socket is served by the
// stack itself while it is bound to an attached interface's address, or
// (unbound or bound to any address) sends into an attached network or to
// its broadcast, which takes SO_BROADCAST (EACCES otherwise); bound to
// any address it also receives from the host. Every other socket is the
// host's. Addresses are the host's sockaddr_in or the board stack's
// 16-byte record (length byte first); options the host's numbers or the
// board's (level 0xFFFF). A receive queue holds 16 datagrams: a full one
// drops the newest. A blocking receive gives up the processor.
//
// A raw IPv4 socket (SOCK_RAW, any protocol) is the stack's too: the host
// gives none to an unprivileged process. It only sends (bind and receive
// fail with EOPNOTSUPP), to broadcasts as well; with IP_HDRINCL set the
// data starts with the sender's IPv4 header (version 4, its total length
// in host order and equal to the data's). Into an attached network the
// datagram leaves with the header's time to live, protocol and addresses;
// to anywhere else only a UDP datagram can go (EPROTONOSUPPORT otherwise):
// its data leaves the host socket from the listen address, the host's
// source port, to the header's address and port with its time to live.
namespace vx {

// vx::socket (routeSock.h) opens these sockets through ipSocketOpen.
// Stands in for bind.
int bind(int s, const struct sockaddr* addr, socklen_t addrLen);
// Stands in for setsockopt.
int setsockopt(int s, int level, int option, const void* value, socklen_t valueLen);
// Stands in for getsockopt: a raw socket's IP_HDRINCL is the stack's,
// every other option the host's.
int getsockopt(int s, int level, int option, void* value, socklen_t* valueLen);
// Stands in for sendto.
ssize_t sendto(int s, const void* buf, size_t len, int flags, const struct sockaddr* to, socklen_t toLen);
// Stands in for recvfrom: the sender into from (sockaddr_in) when given.
ssize_t recvfrom(int s, void* buf, size_t len, int flags, struct sockaddr* from, socklen_t* fromLen);

}  // namespace vx

namespace host {

struct IpIf {
  std::string name;  // "serc0"
  uint32_t addr;     // host order, 0 none
  uint32_t mask;
  uint8_t mac[6];
  int mtu;
  bool up;
};

// The multiplexer unloaded a driver: its interface leaves the table.
void ipIfDetachEnd(const END_OBJ* pEnd);

// Board side: the board's first Ethernet port is on a segment. The stack
// binds it (ARP and IPv4) and speaks on it for the firmware's address in
// the port's table (ifAddrSet): ARP and echo answers, ping, arpResolve and
// its UDP sockets reach that network over the segment. While that address
// is the listen address (or in 127/8) the port has none on the segment:
// host sockets and servers stay on the listen address. The port stays the
// adapter it is in the interface table (not listed again). False when it
// cannot be bound or is attached already.
bool ipAttachEthernetPort();
void ipDetachEthernetPort();
// A socket's group membership on the board port: when ifAddr is the
// port's address on its segment, the group's Ethernet address (01:00:5E
// and the group's low 23 bits) joins or leaves the port's multicast list
// and 0 is returned (EINVAL for an address that is no group, ENOBUFS for
// a full list); -1 when ifAddr is not the port's (the host's then).
int ipPortGroup(uint32_t ifAddr, uint32_t group, bool join);
// The attached interfaces, in attach order.
std::vector<IpIf> ipIfList();
// Firmware side (ifLib): address and mask in the table; a null pointer
// keeps that value. False for an interface that is not attached.
bool ipIfSetTable(const char* ifName, const uint32_t* pAddr, const uint32_t* pMask);
// Whether a host socket must stay away from an address: EADDRNOTAVAIL
// when binding to an attached interface's own address, ENETUNREACH when
// sending or connecting into its network (172.20.0.0/22 while it has no
// address); 0 otherwise.
int ipSocketRefusal(uint32_t addr, bool bBind);
// Test side: frames the stack received on the interface and did not
// answer itself, oldest first, since the last call (the latest 1024).
std::vector<std::vector<uint8_t>> ipIfTaken(const char* ifName);
// Test side: sends a whole frame (header first) through the interface's
// driver, in the calling task; the driver's result (ERROR when the
// interface is unknown, down or has no free buffer).
int ipIfSend(const char* ifName, const std::vector<uint8_t>& frame);
// Test side: ARP and echo answers the stack gave, and the frames it
// dropped (interface down).
unsigned ipIfAnswered(const char* ifName);
// Test side: frames for the stack it dropped as short, oversized or
// damaged.
unsigned ipIfDropped(const char* ifName);
// Test side: forgets every ARP entry.
void arpCacheFlush();
// The socket call's host part: a host socket, and for an IPv4 datagram
// socket the stack's record beside it; -1 with errno set.
int ipSocketOpen(int domain, int type, int protocol);
// An interface request on a raw socket of the stack, answered from the
// layer's interface table: SIOCGIFBRDADDR (0xC0200503) with a 32-byte
// request (16-byte name, then the board's 16-byte socket address, which
// receives the broadcast address). False when fd is no raw socket of the
// stack or the request another; then *pResult is untouched. Else
// *pResult is 0, or -1 with errno ENXIO for an unknown interface or one
// without address, EFAULT for a request that cannot be read or written.
bool ipSocketIfRequest(int fd, int function, intptr_t arg, int* pResult);
// The I/O system closes descriptor fd: the stack forgets its socket.
void ipSocketClosing(int fd);
// Test side: datagrams sockets lost to a full receive queue.
unsigned ipUdpQueueDrops();

}  // namespace host
