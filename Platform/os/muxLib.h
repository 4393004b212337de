#pragma once
// The network-driver multiplexer of the END driver model with the board's
// virtual adapters: the Ethernet port fei0, a second port fei1 and an
// adapter without hardware address (vnet0). Protocols bind to an adapter
// and receive its frames; they send whole frames on it. No frame leaves
// the process: tests inject received frames and collect sent ones.
//
// Receive routines run in the thread that injects the frame (on the board
// the network task), never under a lock of the multiplexer, so they may
// call into the layer (intLock, semaphores).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "vxWorks.h"

// Network buffers: an mBlk describing data in a cluster (a "tuple").
struct NET_POOL;
using NET_POOL_ID = NET_POOL*;

struct CL_BLK {
  char* clNode;     // the cluster
  unsigned clSize;  // its size
  NET_POOL_ID pNetPool;
};

struct M_BLK;
using M_BLK_ID = M_BLK*;

struct M_BLK_HDR {
  M_BLK* mNext;     // next buffer of the same packet
  M_BLK* mNextPkt;  // next packet
  char* mData;      // first data byte
  int mLen;         // data bytes in this buffer
  uint8_t mType;
  uint8_t mFlags;
  uint16_t reserved;
};

struct M_PKT_HDR {
  void* rcvif;
  int len;  // bytes of the whole packet
};

struct M_BLK {
  M_BLK_HDR mBlkHdr;
  M_PKT_HDR mBlkPktHdr;
  CL_BLK* pClBlk;
};

enum : int {
  M_EXT = 0x01,     // data in a cluster
  M_PKTHDR = 0x02,  // first buffer of a packet
  MT_DATA = 1,
  MT_HEADER = 2,
  M_WAIT = 0,
  M_DONTWAIT = 1,
};

// Driver objects.
enum : int { END_NAME_MAX = 16, END_DESC_MAX = 80 };

struct DEV_OBJ {
  char name[END_NAME_MAX];  // device name without unit ("fei")
  int unit;
  char description[END_DESC_MAX];
  void* pDevice;
};

// Link-level header description handed to END receive routines.
struct LL_HDR_INFO {
  int destAddrOffset;
  int destSize;
  int srcAddrOffset;
  int srcSize;
  int ctrlAddrOffset;
  int ctrlSize;
  int pktType;  // EtherType
  int dataOffset;
};

struct END_OBJ;
struct MULTI_TABLE;

// The operations of a loaded END driver, in the multiplexer's order.
struct NET_FUNCS {
  int (*start)(END_OBJ* pEnd);
  int (*stop)(END_OBJ* pEnd);
  int (*unload)(END_OBJ* pEnd);
  int (*ioctl)(END_OBJ* pEnd, int cmd, char* data);
  int (*send)(END_OBJ* pEnd, M_BLK_ID pMblk);
  int (*mCastAddrAdd)(END_OBJ* pEnd, char* pAddress);
  int (*mCastAddrDel)(END_OBJ* pEnd, char* pAddress);
  int (*mCastAddrGet)(END_OBJ* pEnd, MULTI_TABLE* pTable);
  int (*pollSend)(END_OBJ* pEnd, M_BLK_ID pMblk);
  int (*pollRcv)(END_OBJ* pEnd, M_BLK_ID pMblk);
  M_BLK_ID (*formAddress)(M_BLK_ID pMblk, M_BLK_ID pSrc, M_BLK_ID pDst, bool bcastFlag);
  int (*packetDataGet)(M_BLK_ID pMblk, LL_HDR_INFO* pInfo);
  int (*addrGet)(M_BLK_ID pMblk, M_BLK_ID pSrc, M_BLK_ID pDst, M_BLK_ID pESrc, M_BLK_ID pEDst);
  int (*endBind)(void*, void*, void*, long);
};

// MIB-II interface data of a driver.
struct M2_PHYADDR {
  uint8_t phyAddress[64];
  unsigned addrLength;
};
struct M2_INTERFACETBL {
  int ifIndex;
  int ifType;
  int ifMtu;
  unsigned long ifSpeed;
  M2_PHYADDR ifPhysAddress;
};
// The extended (RFC 2233) table, where a driver has one.
struct M2_ID {
  M2_INTERFACETBL m2Data;
};

// Multicast addresses of a driver.
enum : int { ETHER_MULTI_MAX = 64 };
struct ETHER_MULTI {
  uint8_t addr[6];
  int refcount;
};
struct ETHER_MULTI_LIST {
  int count;
  ETHER_MULTI entries[ETHER_MULTI_MAX];
};
struct MULTI_TABLE {
  int len;       // in: bytes of pTable; out: bytes stored
  char* pTable;  // six bytes per address
};

using END_RCV_RTN = void (*)(END_OBJ* pEnd, M_BLK_ID pMblk);

struct END_OBJ {
  DEV_OBJ devObject;
  NET_POOL_ID pNetPool;  // the adapter's buffer pool for sends
  int flags;
  int mtu;
  // Loaded END drivers (muxDevLoad) only.
  const NET_FUNCS* pFuncTable;
  SEM_ID txSem;  // the transmit lock
  M2_INTERFACETBL mib2Tbl;
  M2_ID* pMib2Tbl;  // null: no extended table
  ETHER_MULTI_LIST multiList;
  int nMulti;
  END_RCV_RTN receiveRtn;  // the stack's receive routine, null until attached
};

// Interface flags (END_OBJ::flags).
enum : int {
  IFF_UP = 0x1,
  IFF_BROADCAST = 0x2,
  IFF_LOOPBACK = 0x8,
  IFF_RUNNING = 0x40,
  IFF_PROMISC = 0x100,
  IFF_ALLMULTI = 0x200,
  IFF_SIMPLEX = 0x800,
  IFF_MULTICAST = 0x8000,
  IFF_NOTRAILERS = 0x20000,
};


enum : long {
  MUX_PROTO_SNARF = 0x101,    // sees every frame before the typed protocols
  MUX_PROTO_PROMISC = 0x123,  // sees what no other protocol consumed
};

enum : int {
  EIOCGADDR = 0x4010E507,  // driver control: get the hardware address (6 bytes)
  END_ERR_BLOCK = -2,      // send refused for now, caller keeps the buffer
};

// What a driver reports to the bound protocols' error routines.
struct END_ERR {
  int errCode;
  char* pMesg;  // a text, or null
  void* pSpare;
};

// Driver control codes of END drivers.
enum : unsigned {
  EIOCSFLAGS = 0x80046504u,
  EIOCGFLAGS = 0x4004E505u,
  EIOCSADDR = 0x80106506u,
  EIOCMULTIADD = 0x8010650Au,
  EIOCMULTIDEL = 0x8010650Bu,
  EIOCMULTIGET = 0xC008650Cu,
  EIOCPOLLSTART = 0x2000650Eu,
  EIOCPOLLSTOP = 0x2000650Fu,
  EIOCGMIB2233 = 0x4204E510u,
  EIOCGMIB2 = 0x40046517u,
  EIOCGPOLLCONF = 0x4004651Bu,
  EIOCGPOLLSTATS = 0x4004651Cu,
  EIOCGIFCAP = 0x4010E51Fu,
  EIOCSIFCAP = 0xC0106520u,
  EIOCGMEDIALIST = 0x400C6521u,
  EIOCGIFMEDIA = 0x40086522u,
  EIOCSIFMEDIA = 0xC0086523u,
  EIOCGRCVJOBQ = 0xC0086524u,
  EIOCGIFMTU = 0x4004652Au,
  EIOCSIFMTU = 0x8004652Bu,
};

// MIB-II interface type of Ethernet.
enum : int { M2_ifType_ethernet_csmacd = 6 };

// A receive routine returns nonzero when it consumed the frame (it then
// owns the buffer and frees it with netMblkClChainFree), zero to pass it
// on; the multiplexer frees frames nobody consumed.
using MUX_RCV_RTN = int (*)(void* pCookie, long type, M_BLK_ID pNetBuff, LL_HDR_INFO* pLinkHdr,
                            void* pSpare);
using MUX_TK_RCV_RTN = int (*)(void* netCallbackId, long type, M_BLK_ID pNetBuff, void* pSpareData);
using MUX_SHUTDOWN_RTN = int (*)(void* pCookie, void* pSpare);
using MUX_RESTART_RTN = int (*)(void* pCookie, void* pSpare);
using MUX_ERROR_RTN = void (*)(END_OBJ* pEnd, void* pError, void* pSpare);
using MUX_TK_SHUTDOWN_RTN = int (*)(void* netCallbackId);
using MUX_TK_RESTART_RTN = int (*)(void* netCallbackId);
using MUX_TK_ERROR_RTN = void (*)(void* netCallbackId, void* pError);

extern "C" {

// Stands in for muxLibInit.
int muxLibInit(void);
// Stands in for muxBind: a binding cookie, null when the adapter is
// unknown, no receive routine is given or the type is bound already. On
// a loaded driver only MUX_PROTO_SNARF binds: it sees every received
// frame before the stack; the driver's unload calls its shut-down
// routine, muxTxRestart its restart routine (with the driver object).
void* muxBind(const char* pName, int unit, MUX_RCV_RTN stackRcvRtn, MUX_SHUTDOWN_RTN stackShutdownRtn,
              MUX_RESTART_RTN stackTxRestartRtn, MUX_ERROR_RTN stackErrorRtn, long type,
              const char* pProtoName, void* pSpare);
// Stands in for muxTkBind: as muxBind; the receive routine gets
// netCallbackId as its first argument.
void* muxTkBind(const char* pName, int unit, MUX_TK_RCV_RTN stackRcvRtn,
                MUX_TK_SHUTDOWN_RTN stackShutdownRtn, MUX_TK_RESTART_RTN stackTxRestartRtn,
                MUX_TK_ERROR_RTN stackErrorRtn, long type, const char* pProtoName, void* netCallbackId,
                void* pNetSvcInfo, void* pNetDrvInfo);
// Stands in for muxUnbind: type and receive routine must match the
// binding; -1 otherwise (also for a cookie that is no binding).
int muxUnbind(void* pCookie, long type, void* stackRcvRtn);
// Stands in for muxIoctl: EIOCGADDR; any other command fails (-1).
int muxIoctl(void* pCookie, int cmd, char* data);
// Stands in for muxSend: the driver takes the frame (0) and frees the
// buffers; -1 refuses it (runt or oversize frame, stale cookie) and the
// caller keeps them.
int muxSend(void* pCookie, M_BLK_ID pNBuff);
// Stands in for muxTkSend: as muxSend, the Ethernet header (destination,
// the adapter's address, netType) put in front of the data.
int muxTkSend(void* pCookie, M_BLK_ID pNBuff, const char* dstMacAddr, unsigned short netType,
              void* pSpareData);
// Stand in for muxMCastAddrAdd / muxMCastAddrDel: a group address (its
// first byte odd) enters or leaves the adapter's multicast list, counted
// by references; ERROR for a cookie that is no binding, another address,
// a full list or (delete) an address not in it.
STATUS muxMCastAddrAdd(void* pCookie, char* pAddress);
STATUS muxMCastAddrDel(void* pCookie, char* pAddress);
// Stands in for muxMCastAddrGet: the adapter's list into the table.
int muxMCastAddrGet(void* pCookie, MULTI_TABLE* pTable);
// Stands in for endFindByName: the driver object, null when none.
END_OBJ* endFindByName(const char* pName, int unit);
// Stands in for muxEndListGet: up to maxEntries driver objects in list
// order; returns how many were stored.
int muxEndListGet(END_OBJ** pList, int maxEntries);
// Stands in for muxTkDrvCheck: 0 for an END driver, -1 when unknown.
int muxTkDrvCheck(const char* pDevName);
// Stands in for muxTkCookieGet: the adapter's device cookie (for
// muxIoctl), null when unknown.
void* muxTkCookieGet(const char* pName, int unit);

// Stands in for netTupleGet: an mBlk with a cluster of at least bufSize
// bytes from the pool, null when the pool is empty or the size too large
// (an empty pool is never waited for).
M_BLK_ID netTupleGet(NET_POOL_ID pNetPool, int bufSize, int canWait, unsigned char type, int bestFit);
// Stands in for netMblkClFree: frees one buffer, returns the next.
M_BLK_ID netMblkClFree(M_BLK_ID pMblk);
// Stands in for netMblkClChainFree: frees every buffer of the chain.
void netMblkClChainFree(M_BLK_ID pMblk);

// ---- END drivers ---------------------------------------------------------
// A driver is loaded in two passes: its load function first gets an empty
// string and writes its name into it (returning null), then gets
// "<unit>:<init string>" and returns its END object. A loaded driver joins
// the adapters (endFindByName, muxEndListGet, muxTkCookieGet, muxIoctl and
// muxSend reach it). Load and start run in task context.
using END_LOAD_FUNC = END_OBJ* (*)(char* initString, void* pBSP);

// Stands in for muxDevLoad: the device cookie, null when a pass fails or
// the name and unit are loaded already.
void* muxDevLoad(int unit, END_LOAD_FUNC endLoad, char* initString, BOOL loaning, void* pBSP);
// Stands in for muxDevStart / muxDevStop: the driver's start / stop.
STATUS muxDevStart(void* pCookie);
STATUS muxDevStop(void* pCookie);
// Stands in for muxDevUnload: the driver's unload; its OK or EALREADY
// (the driver keeps its object) removes the device, anything else is
// ERROR and the device stays.
STATUS muxDevUnload(char* pName, int unit);
// Stands in for muxTxRestart: the driver may send again.
void muxTxRestart(void* pEnd);
// Stand in for muxLinkUpNotify / muxLinkDownNotify (job functions).
void muxLinkUpNotify(END_OBJ* pEnd);
void muxLinkDownNotify(END_OBJ* pEnd);
// Stands in for muxIfTypeGet's generic MIB-II answer of END drivers.
int endM2Ioctl(END_OBJ* pEnd, unsigned cmd, char* data);

// Stands in for END_OBJ_INIT: names the object, keeps the function table,
// creates the transmit lock.
STATUS endObjInit(END_OBJ* pEnd, DEV_OBJ* pDev, const char* pBaseName, int unit, const NET_FUNCS* pFuncTable,
                  const char* pDescription);
// Stand in for endM2Init / endM2Free.
STATUS endM2Init(END_OBJ* pEnd, long ifType, const uint8_t* pPhyAddr, int addrLen, int ifFlags,
                 unsigned long ifSpeed);
STATUS endM2Free(END_OBJ* pEnd);
// Stand in for endPoolCreate / endPoolJumboCreate / endPoolDestroy: a
// pool of tupleCnt buffer tuples. Clusters hold a whole frame of 1536
// bytes in both kinds.
STATUS endPoolCreate(int tupleCnt, NET_POOL_ID* ppPool);
STATUS endPoolJumboCreate(int tupleCnt, NET_POOL_ID* ppPool);
STATUS endPoolDestroy(NET_POOL_ID pPool);
// Test side of a pool: tuples free.
int endPoolFreeCount(NET_POOL_ID pPool);
// The generic Ethernet functions of the function table.
M_BLK_ID endEtherAddressForm(M_BLK_ID pMblk, M_BLK_ID pSrc, M_BLK_ID pDst, bool bcastFlag);
int endEtherPacketDataGet(M_BLK_ID pMblk, LL_HDR_INFO* pInfo);
int endEtherPacketAddrGet(M_BLK_ID pMblk, M_BLK_ID pSrc, M_BLK_ID pDst, M_BLK_ID pESrc, M_BLK_ID pEDst);

// Buffer pools of protocols: a number of buffer descriptors and one
// cluster class (its size and count), or none.
struct M_CL_CONFIG {
  int mBlkNum;   // buffer descriptors
  int clBlkNum;  // cluster descriptors
};
struct CL_DESC {
  int clSize;  // bytes of a cluster, at most 1536
  int clNum;
};
struct NETPOOL_CONFIG {
  const char* pName;
  unsigned attributes;
  M_CL_CONFIG* pmBlkConfig;
  CL_DESC* pClDescTbl;
  int clDescTblNumEnt;  // 0 or 1
};
// The link-layer pool functions: the only ones pools here have.
struct POOL_FUNC;
extern const POOL_FUNC* _pLinkPoolFuncTbl;
// Stands in for netPoolCreate: min(mBlkNum, clNum) tuples of clSize
// bytes; null with errno EINVAL for a missing or bad configuration or
// other pool functions.
NET_POOL_ID netPoolCreate(const NETPOOL_CONFIG* pConfig, const POOL_FUNC* pFuncTbl);
// Stands in for netPoolRelease: the pool and its memory; ERROR with
// errno EBUSY while a buffer of it is out, EINVAL for no pool.
STATUS netPoolRelease(NET_POOL_ID pNetPool, int flag);

// Stands in for netMblkToBufCopy: the chain's bytes into pBuf; the count.
// The caller checks the chain's length against its buffer first.
int netMblkToBufCopy(M_BLK_ID pMblk, char* pBuf, FUNCPTR pCopyRtn);
// Stands in for netMblkFromBufCopy: len bytes into the cluster of pMblk
// at offset; the count copied (less when the cluster is too small).
int netMblkFromBufCopy(M_BLK_ID pMblk, const char* pBuf, int offset, int len, int canWait, FUNCPTR pCopyRtn);
// Bytes of a buffer chain.
int netMblkChainLength(M_BLK_ID pMblk);
// Stands in for netMblkOffsetToBufCopy: up to len bytes of the chain from
// offset on into pBuf; the count copied (0 for an offset past the end).
int netMblkOffsetToBufCopy(M_BLK_ID pMblk, int offset, char* pBuf, int len, FUNCPTR pCopyRtn);

// Stands in for the layer-2 configuration command: takes
// "vlandev <if> attach" (an Ethernet port, "fei0"); 0, or -1 for
// anything else. From then on a frame of the port tagged 0x8100 whose
// inner EtherType is a bound type reaches that binding with type 0x8100
// and the data offset behind the outer EtherType (the inner type 2 bytes
// further on); an untagged frame reaches the binding of its own type.
int l2config(const char* pcArgs);
// Shell: the adapters with their bindings, group addresses and VLAN
// attachment.
int muxShow(void);

// Stand in for etherMultiAdd / etherMultiDel: ENETRESET when the list
// changed, OK when not (added: already there; deleted: still referenced),
// ERROR for a null argument or a full list (add) or an unknown address
// (delete).
int etherMultiAdd(ETHER_MULTI_LIST* pList, const char* pAddress);
int etherMultiDel(ETHER_MULTI_LIST* pList, const char* pAddress);
// Stands in for etherMultiGet: the list's addresses into the table.
int etherMultiGet(ETHER_MULTI_LIST* pList, MULTI_TABLE* pTable);

}  // extern "C"

namespace host {

struct NetIf {
  char name[END_NAME_MAX];  // "fei"
  int unit;
  char description[END_DESC_MAX];
  uint8_t mac[6];
  uint32_t ipAddr;   // host byte order, 0 when none
  uint32_t netmask;  // host byte order
};

// The stack attaches to a loaded driver: its frames go to the snarfing
// protocols bound to the driver (muxBind, MUX_PROTO_SNARF) first and then
// to stackRcv; the driver's receive routine becomes the multiplexer's. A
// null stackRcv detaches.
void muxEndStackAttach(END_OBJ* pEnd, END_RCV_RTN stackRcv);

// The adapters in list order.
std::vector<NetIf> netIfList();
// Start side: sets an adapter's IPv4 address and mask from dotted text
// ("fei0", "127.0.0.1", "255.0.0.0"); false for an unknown adapter or
// bad text. For fei0 this is also the host address servers use.
bool netIfSetAddress(const char* ifName, const char* addr, const char* mask);
// Start side (the board): the driver of the Ethernet ports, by which the
// ports are named ("gei": gei0, gei1); "fei" until set. False for a
// name that is empty, too long or has digits.
bool netSetEthernetDriver(const char* name, const char* description);
// The first Ethernet port's interface name ("fei0"): the adapter that
// stands for the host address the servers listen on.
std::string netEthernetIfName();
// Firmware side (ifLib): changes only the table the firmware sees; a
// null pointer keeps that value. False for an unknown adapter.
bool netIfSetTable(const char* ifName, const uint32_t* pAddr, const uint32_t* pMask);
// Test side: the adapter's hardware address (muxReset restores it).
bool netIfSetMac(const char* ifName, const uint8_t* mac);
// The host address and mask given at start for fei0 (host order): what
// host sockets use, whatever the firmware has set since.
uint32_t netListenAddress();
uint32_t netListenMask();

// Test side: a frame as the adapter receives it (Ethernet header first,
// 14 to 1518 bytes). False when the adapter is unknown, the length is
// outside these bounds or no buffer is free (the frame is dropped).
bool muxInject(const char* name, int unit, const void* frame, size_t bytes);
// Test side: the frames sent on the adapter since the last call, oldest
// first (the latest 1024 are kept).
std::vector<std::vector<uint8_t>> muxSent(const char* name, int unit);
// Test side: buffers free in the adapter's pool.
int muxFreeBuffers(const char* name, int unit);
// Test side: every binding dropped, sent frames forgotten, addresses as
// at start. Driver objects stay; buffers still out stay out.
void muxReset();
// Test side: how often a loaded driver's transmission was restarted and
// its link's last notification (1 up, 0 down, -1 none).
int muxTxRestartCount(const END_OBJ* pEnd);
int muxLinkState(const END_OBJ* pEnd);

// Board side: the wire of an adapter. Every frame sent on it is handed to
// fn (after it is recorded for muxSent), in the sender's task, with no
// lock of the multiplexer held; fn must not keep the pointer. A null fn
// takes the wire away. False for an unknown adapter.
using MuxWireFn = void (*)(const uint8_t* frame, size_t bytes, void* arg);
bool muxSetWire(const char* name, int unit, MuxWireFn fn, void* arg);

// Board side: a frame from the wire, filtered as the adapter's card
// does: delivered to the bindings when its destination is the adapter's
// address, broadcast, a multicast address in the adapter's list, any
// multicast with IFF_ALLMULTI or anything with IFF_PROMISC.
enum class MuxRx { Delivered, Filtered, NoBuffer, Refused };
MuxRx muxReceive(const char* name, int unit, const void* frame, size_t bytes);

}  // namespace host
