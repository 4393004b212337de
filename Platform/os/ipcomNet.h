#pragma once
// The network stack's side of loaded END drivers, all inside the process:
// ipcom_drv_eth_init attaches a driver as an interface ("serc0") of the
// interface table (ifLib sees it after the adapters), and ifconfig sets
// its address, mask, hardware address, MTU and up/down state. The stack
// answers ARP requests and ICMP echo requests for the interface's own
// address itself and hands every other received frame to the test side,
// which can also send frames out through the interface. No host interface,
// socket or command is involved: host sockets never reach these networks.

#include <cstdint>
#include <string>
#include <vector>

#include "vxWorks.h"

struct END_OBJ;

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

}  // extern "C"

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

}  // namespace host
