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

struct END_OBJ {
  DEV_OBJ devObject;
  NET_POOL_ID pNetPool;  // the adapter's buffer pool for sends
  int flags;
  int mtu;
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

enum : long {
  MUX_PROTO_SNARF = 0x101,    // sees every frame before the typed protocols
  MUX_PROTO_PROMISC = 0x123,  // sees what no other protocol consumed
};

enum : int {
  EIOCGADDR = 0x4010E507,  // driver control: get the hardware address (6 bytes)
  END_ERR_BLOCK = -2,      // send refused for now, caller keeps the buffer
};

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
// unknown, no receive routine is given or the type is bound already.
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

}  // namespace host
