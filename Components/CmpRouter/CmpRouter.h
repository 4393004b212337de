#pragma once
// The router: the network layer of the online protocol. Block drivers
// register their networks as interfaces; the router groups them into
// router instances (a main network and up to 15 subnets each), gives each
// instance its node address, routes packages between networks and hands
// packages for this node to the protocol handler of their protocol id.
//
// A router package is at most 512 bytes: a 6-byte fixed header (8 with a
// broadcast id), the receiver words, the sender words, 2 pad bytes when
// the header is not a multiple of 4, then the payload.

#include "Addr32.h"
#include "CmpBinTagUtil.h"
#include "CmpCommunicationLib.h"
#include "CmpItf.h"

#define CMPID_CmpRouter 24
#define CLASSID_CCmpRouter 26
#define ITFID_ICmpRouter 12
#define CMP_VERSION_CmpRouter 0x03040300

// Results of the router besides the shared ones.
#define ERR_ROUTER_MSGSIZE 258     // message larger than one router package
#define ERR_ROUTER_NOROUTE 259     // no route to the receiver
#define ERR_ROUTER_NOHANDLER 289   // no handler for the protocol id

#define ROUTER_MAX_PACKAGE 512
#define ROUTER_MAX_INSTANCES 14
#define ROUTER_MAX_SUBNETS 15
#define ROUTER_PKG_MAGIC 0xC5

// Protocol ids in use.
#define ROUTER_PROTOCOL_ADDR_REQUEST 1
#define ROUTER_PROTOCOL_ADDR_NOTIFICATION 2
#define ROUTER_PROTOCOL_NS_REQUEST 3
#define ROUTER_PROTOCOL_NS_ANSWER 4
#define ROUTER_PROTOCOL_L4 0x40

// Driver types of NETWORKINTERFACEINFO2.
#define ROUTER_DRIVERTYPE_DEFAULT 0
#define ROUTER_DRIVERTYPE_BLKDRVTCP 1

typedef enum tagRouterPriority {
  RP_LOW = 0,
  RP_NORMAL = 1,
  RP_HIGH = 2,
  RP_EMERGENCY = 3
} RouterPriority;

// The fixed package header. Byte 1: bits 0-2 header length in words,
// bits 3-7 hop count (absolute) or address offset (relative, signed).
// Byte 2: bit 4 relative receiver, bit 5 prefixed value, bits 6-7
// priority. Byte 5: bits 0-3 receiver words, bits 4-7 sender words.
typedef struct tagRouterPkgHeader {
  RTS_UI8 magic;
  RTS_UI8 hopCount;
  RTS_UI8 flags;
  RTS_UI8 protocolId;
  RTS_UI8 messageId;
  RTS_UI8 addrLengths;
} RouterPkgHeader;
static_assert(sizeof(RouterPkgHeader) == 6, "router package header");

// The header of a broadcast that carries a broadcast id.
typedef struct tagRouterPkgHeader2 {
  RouterPkgHeader h;
  RTS_UI8 broadcastId[2];  // most significant byte first
} RouterPkgHeader2;
static_assert(sizeof(RouterPkgHeader2) == 8, "router package header with broadcast id");

#define RPH_HEADERLEN_MASK 0x07
#define RPH_HOP_SHIFT 3
#define RPH_FLAG_RELATIVE 0x10
#define RPH_FLAG_PREFIXED 0x20
#define RPH_PRIO_SHIFT 6

// A block driver's send function: 0 sent, 6 busy (the router may queue).
typedef RTS_RESULT (*PFNETWORKSEND)(RTS_HANDLE hDriver, NETWORKADDRESS addrReceiver,
                                    PROTOCOL_DATA_UNIT pduData);

// What a block driver registers for each network it serves.
typedef struct tagNETWORKINTERFACEINFO {
  PFNETWORKSEND pfSend;
  RTS_HANDLE hDriver;           // passed back to pfSend
  RTS_UI32 nMaxBlockSize;       // 512 in every driver of this system
  RTS_UI32 nAddressBits;        // significant bits of a network address
  RTS_UI32 ulReserved;          // 0
  NETWORKADDRESS ownAddress;    // this controller's address on the network
  char szName[20];
} NETWORKINTERFACEINFO;

typedef struct tagNETWORKINTERFACEINFO2 {
  PFNETWORKSEND pfSend;
  RTS_HANDLE hDriver;
  RTS_UI32 nMaxBlockSize;
  RTS_UI32 nAddressBits;
  RTS_UI32 ulReserved;
  NETWORKADDRESS ownAddress;
  char szName[20];
  RTS_UI16 wDriverType;         // ROUTER_DRIVERTYPE_*
  RTS_UI16 wReserved;
  RTS_UI32 ulReserved2;
} NETWORKINTERFACEINFO2;
static_assert(offsetof(NETWORKINTERFACEINFO2, szName) == offsetof(NETWORKINTERFACEINFO, szName),
              "the second form extends the first");

// On-demand networks are registered like the others; the descriptor is
// not used.
typedef struct tagONDEMANDNETWORKINTERFACE ONDEMANDNETWORKINTERFACE;

// A protocol handler: gets the payload of every package for this node
// with its protocol id.
typedef RTS_RESULT (*PFPROTOCOLHANDLER)(RTS_HANDLE hRouter, int nProtocolId,
                                        PEERADDRESS addrSender, PEERADDRESS addrReceiver,
                                        PROTOCOL_DATA_UNIT pduData, RTS_UI8 byMessageId,
                                        RTS_UI32 ulValue);

#define CMPROUTER_API(X)                                                                     \
  X(RTS_RESULT, RouterRegisterNetworkInterface2,                                             \
    (NETWORKINTERFACEINFO2 * pInterfaceInfo, RTS_HANDLE * phInterface),                      \
    (pInterfaceInfo, phInterface))                                                           \
  X(RTS_RESULT, RouterRegisterNetworkInterface,                                              \
    (NETWORKINTERFACEINFO * pInterfaceInfo, RTS_HANDLE * phInterface),                       \
    (pInterfaceInfo, phInterface))                                                           \
  X(RTS_RESULT, RouterRegisterOnDemandNWInterface,                                           \
    (NETWORKINTERFACEINFO * pInterfaceInfo, ONDEMANDNETWORKINTERFACE * pOnDemand,            \
     RTS_HANDLE * phInterface),                                                              \
    (pInterfaceInfo, pOnDemand, phInterface))                                                \
  X(RTS_RESULT, RouterUnregisterNetworkInterface, (RTS_HANDLE hInterface), (hInterface))    \
  X(RTS_RESULT, RouterHandleData,                                                            \
    (RTS_HANDLE hInterface, NETWORKADDRESS addrSender, PROTOCOL_DATA_UNIT pduData,           \
     int bIsBroadcast),                                                                      \
    (hInterface, addrSender, pduData, bIsBroadcast))                                         \
  X(RTS_RESULT, RouterGetBlkAddresses,                                                       \
    (PROTOCOL_DATA_UNIT pduData, PEERADDRESS * pAddrReceiver, PEERADDRESS * pAddrSender,     \
     int* pnHeaderSize),                                                                     \
    (pduData, pAddrReceiver, pAddrSender, pnHeaderSize))                                     \
  X(RTS_BOOL, RouterCompareAddresses, (PEERADDRESS * pAddr1, PEERADDRESS * pAddr2),          \
    (pAddr1, pAddr2))                                                                        \
  X(RTS_RESULT, RouterRegisterProtocolHandler,                                               \
    (int nProtocolId, PFPROTOCOLHANDLER pfProtocolHandler), (nProtocolId, pfProtocolHandler))\
  X(RTS_RESULT, RouterCalculateNodeAddr,                                                     \
    (RTS_UI16 wDriverType, RTS_UI8 byAddrBitCount, NETWORKADDRESS * pNetworkAddr,            \
     NODEADDRESS * pNodeAddr),                                                               \
    (wDriverType, byAddrBitCount, pNetworkAddr, pNodeAddr))                                  \
  X(RTS_RESULT, RouterGetInstanceByName, (const char* pszName, RTS_HANDLE* phRouter),        \
    (pszName, phRouter))                                                                     \
  X(RTS_RESULT, RouterGetName, (RTS_HANDLE hRouter, char* pszName, RTS_SIZE nMaxLen),        \
    (hRouter, pszName, nMaxLen))                                                             \
  X(RTS_RESULT, RouterGetMaxMessageSize,                                                     \
    (RTS_HANDLE hRouter, PEERADDRESS addrReceiver, RTS_UI16 * pnMaxSize),                    \
    (hRouter, addrReceiver, pnMaxSize))                                                      \
  X(RTS_RESULT, RouterGetMaxMessageSizeByAddressLength,                                      \
    (RTS_HANDLE hRouter, RTS_UI16 nAddrWords, RTS_UI16 * pnMaxSize),                         \
    (hRouter, nAddrWords, pnMaxSize))                                                        \
  X(RTS_RESULT, RouterGetMaxAddressSize,                                                     \
    (RTS_HANDLE hRouter, PEERADDRESS addrPeer, RTS_UI8 * pnMaxAddrSize),                     \
    (hRouter, addrPeer, pnMaxAddrSize))                                                      \
  X(RTS_RESULT, RouterSend2,                                                                 \
    (RTS_HANDLE hRouter, PEERADDRESS addrReceiver, int nProtocolId, RTS_UI8 byMessageId,     \
     RouterPriority prio, PROTOCOL_DATA_UNIT pduData, int bQueue),                           \
    (hRouter, addrReceiver, nProtocolId, byMessageId, prio, pduData, bQueue))                \
  X(RTS_RESULT, RouterSend,                                                                  \
    (RTS_HANDLE hRouter, PEERADDRESS addrReceiver, int nProtocolId, RTS_UI8 byMessageId,     \
     RouterPriority prio, PROTOCOL_DATA_UNIT pduData),                                       \
    (hRouter, addrReceiver, nProtocolId, byMessageId, prio, pduData))                        \
  X(RTS_RESULT, RouterGetHostAddress, (RTS_HANDLE hRouter, NODEADDRESS * pNodeAddr),         \
    (hRouter, pNodeAddr))                                                                    \
  X(RTS_RESULT, RouterGetParentAddress, (RTS_HANDLE hRouter, NODEADDRESS * pParentAddr),     \
    (hRouter, pParentAddr))

CMP_DECLARE_API(CMPROUTER_API)
CMP_DECLARE_ITF(ICmpRouter, CMPROUTER_API)
CMP_DECLARE_ENTRY(CmpRouter)

// C functions outside the interface.

// A broadcast on one network of an instance: the main network (hop count
// 1, receivers do not forward it) or a subnet (every node below it).
RTS_RESULT RouterBroadcastToNetwork2(RTS_HANDLE hRouter, RTS_HANDLE hInterface, int nProtocolId,
                                     RTS_UI8 byMessageId, RouterPriority prio,
                                     PROTOCOL_DATA_UNIT pduData, int bQueue);
RTS_RESULT RouterBroadcastToNetwork(RTS_HANDLE hRouter, RTS_HANDLE hInterface, int nProtocolId,
                                    RTS_UI8 byMessageId, RouterPriority prio,
                                    PROTOCOL_DATA_UNIT pduData);

// Told when a network interface goes (its connection closed, its driver
// stopped), with the router instance it belonged to. By then nothing
// more is sent or received through it, and no other interface gets that
// instance before every handler has returned: what came through the
// interface can be closed before anyone else arrives the same way.
// Called in the unregistering task, not under the router's lock.
typedef void (*PFROUTERINTERFACEGONE)(RTS_HANDLE hRouter, RTS_HANDLE hInterface);
RTS_RESULT RouterRegisterInterfaceGoneHandler(PFROUTERINTERFACEGONE pfHandler);
RTS_RESULT RouterUnregisterInterfaceGoneHandler(PFROUTERINTERFACEGONE pfHandler);
// From such a handler: whether this node reached the peer (an absolute
// node address) through that interface of that instance.
RTS_BOOL RouterPeerBehindInterface(RTS_HANDLE hRouter, RTS_HANDLE hInterface, const PEERADDRESS* pPeer);
// The router instance an interface belongs to; RTS_INVALID_HANDLE while
// it has none.
RTS_HANDLE RouterInstanceOfInterface(RTS_HANDLE hInterface);
// Who is at the other end of a point-to-point interface (a connection's
// peer address), as its driver names it; for the logs of the services.
// The name of an instance's peer is that of its main network, else the
// network's own name.
#define ROUTER_PEER_NAME_SIZE 32
RTS_RESULT RouterSetInterfacePeer(RTS_HANDLE hInterface, const char* pszPeer);
RTS_RESULT RouterGetPeerName(RTS_HANDLE hRouter, char* pszPeer, RTS_SIZE nMaxLen);

// Taking over an address announced by a parent (the address service).
RTS_RESULT RouterSetHostAddress2(RTS_HANDLE hRouter, NODEADDRESS* pNodeAddr,
                                 NODEADDRESS* pParentAddr, NETWORKADDRESS* pParentNetworkAddr,
                                 RTS_UI8 byAvailableBits);
RTS_RESULT RouterSetHostAddress(RTS_HANDLE hRouter, NODEADDRESS* pNodeAddr,
                                NODEADDRESS* pParentAddr, NETWORKADDRESS* pParentNetworkAddr);

// For the address service: the subnet id of an interface of an instance
// (bytes and bit count), and the subnet bits an instance can hand out.
RTS_RESULT RouterGetSubnetId(RTS_HANDLE hRouter, RTS_HANDLE hInterface, RTS_UI8* pbySubnetId,
                             RTS_UI32* pnBits, RTS_UI32 nBufferSize);
RTS_UI32 RouterGetAvailableSubnetBits(RTS_HANDLE hRouter);

// IEC-callable wrappers: arguments as 32-bit fields in order, then the
// result. A router handle is a 32-bit field; all bits set is invalid.
typedef struct {
  RTS_UI32 hRouter;
  Ptr32<tagRTR_NodeAddress> pAddr;
  RTS_RESULT RouterGetHostAddress;
} routergethostaddress_struct;
static_assert(sizeof(routergethostaddress_struct) == 12, "IEC record of routergethostaddress");

typedef struct {
  RTS_UI32 hRouter;
  Ptr32<tagRTR_NodeAddress> pAddr;
  RTS_RESULT RouterGetParentAddress;
} routergetparentaddress_struct;
static_assert(sizeof(routergetparentaddress_struct) == 12, "IEC record of routergetparentaddress");

typedef struct {
  RTS_UI32 hRouter;
  Ptr32<char> pszName;
  RTS_UI32 nMaxLen;
  RTS_RESULT RouterGetName;
} routergetname_struct;
static_assert(sizeof(routergetname_struct) == 16, "IEC record of routergetname");

typedef struct {
  Ptr32<const char> pszName;
  Ptr32<RTS_RESULT> pResult;
  RTS_UI32 RouterGetInstanceByName;
} routergetinstancebyname_struct;
static_assert(sizeof(routergetinstancebyname_struct) == 12,
              "IEC record of routergetinstancebyname");

#define CMPROUTER_EXPORTS(E)                          \
  E(routergethostaddress, 0xC47F4C13, 0x03020000)     \
  E(routergetparentaddress, 0xD64907DE, 0x03020000)   \
  E(routergetname, 0xE4FB4AAA, 0x03020000)            \
  E(routergetinstancebyname, 0xBA8CBF9D, 0x03020000)
