#pragma once
// The UDP block driver: router packages in UDP datagrams, one package a
// datagram and no further header. Every IPv4 interface of the board (at
// most five) becomes a router network on UDP port 1740 + port index, the
// index 0 to 3 being the first free one, so that up to four controllers
// share one network. A node's network address is its port index above the
// host part of its IP address; broadcasts go to all four ports. The
// interface list follows the board's interfaces, rescanned every 5 s.

#include "CMMain.h"
#include "CmpItf.h"
#include "CmpRouter.h"

#define CMPID_CmpBlkDrvUdp 7
#define CLASSID_CCmpBlkDrvUdp 7
#define ITFID_ICmpBlkDrv 17
#define CMP_VERSION_CmpBlkDrvUdp 0x03040300

#define UDP_SECTION "CmpBlkDrvUdp"
#define UDP_TASK_NAME "BlkDrvUdp"
#define UDP_TASK_PRIORITY 95
#define UDP_BASE_PORT 1740
#define UDP_PORT_INDEXES 4
#define UDP_MAX_CONFIGS 5
#define UDP_RECEIVE_BUFFER 600
#define UDP_BLOCK_SIZE 512
#define UDP_SCAN_INTERVAL_MS 5000
#define UDP_NAME_CHARS 24

// One "itf.<n>.*" section of the settings, in the order read.
typedef struct tagITFCFG {
  RTS_UI32 ulIpAddress;       // host order; 0 when the text was invalid
  RTS_UI32 ulNetworkMask;     // host order; all bits set when not given
  RTS_UI32 ulPPPRemoteAddress;  // host order; 0 when none
  RTS_I32 bMaskNotGiven;
  RTS_I32 iPortIndex;         // -1: the first free one
  char szName[UDP_NAME_CHARS];
} ITFCFG;

// The block driver operations. BdSend: 0 sent, 1 failed, 2 bad device or
// address length, 6 the socket would block.
#define CMPBLKDRV_API(X)                                                                     \
  X(RTS_RESULT, BdOpen, (void), ())                                                          \
  X(RTS_RESULT, BdClose, (void), ())                                                         \
  X(RTS_RESULT, BdSend, (RTS_HANDLE hDevice, NETWORKADDRESS addrReceiver, PROTOCOL_DATA_UNIT pduData), \
    (hDevice, addrReceiver, pduData))

CMP_DECLARE_API(CMPBLKDRV_API)
CMP_DECLARE_ITF(ICmpBlkDrv, CMPBLKDRV_API)
CMP_DECLARE_ENTRY(CmpBlkDrvUdp)

// Drains every device once (at most five datagrams each).
void UdpReceiveBlocks(void);

// The device table; the communication control task finds it by name.
extern _UDPDDEVICEDESC s_uddDevices[UDD_MAX_DEVICES];

// Address forming, apart from the sockets.

// Host bits of a network mask (host order); -1 when the host part is no
// run of low bits.
RTS_I32 UdpHostBits(RTS_UI32 ulNetworkMask);
// The mask an address has by its class, when nothing else tells.
RTS_UI32 UdpClassMask(RTS_UI32 ulIpAddress);
// The network address of a node (IP address in host order) on a network
// with that many host bits: port index above the host part, most
// significant byte first in (host bits + 9) / 8 bytes.
void UdpNetworkAddress(RTS_UI32 ulIpAddress, RTS_UI32 ulHostBits, RTS_I32 iPortIndex, NETWORKADDRESS* pAddr);
// True for the broadcast address: empty, or the low host bits + 2 bits set.
bool UdpIsBroadcast(const NETWORKADDRESS* pAddr, RTS_UI32 ulHostBits);
// IP address (host order) and port of the node with that network address
// on the device's network.
void UdpDestination(const _UDPDDEVICEDESC* pDevice, const NETWORKADDRESS* pAddr, RTS_UI32* pulIpAddress,
                    RTS_UI16* pusPort);
