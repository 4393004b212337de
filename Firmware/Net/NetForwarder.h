#pragma once
// The packet forwarder: bridges Ethernet frames between the Ethernet port
// fei0 and the Sercos III IP channel serc0 below the IP stack. Bound to
// both drivers as a protocol that sees every received frame first, it
// sends a copy of all frames, or of IPv4 and ARP broadcasts only, out of
// the other interface; the received frame always goes on to the stack.
// Nothing starts it: the operator binds and sets it from the shell.

#include <cstdint>

#include "muxLib.h"

enum : int {
  NETFORWARDER_PACKETMAXSIZE = 1500,  // with the Ethernet header
  NETFORWARDER_IF_COUNT = 2,
};

struct S_NetForwarderIf {
  int32_t lIfId;
  char acDevName[20];
  int32_t lUnit;
  void* pCookie;         // the multiplexer's binding, null while unbound
  END_OBJ* pEnd;         // the driver's object
  NET_POOL_ID pNetpoolId;
  const char* pNetpoolName;
  int32_t lNetpoolTupleCount;
  int32_t bForwardToTunnels;  // reserved: only warns
  int32_t bForwardAllPackets;
  int32_t bForwardingBroadcasts;
  int32_t bBlocked;  // the driver refused a send; cleared when it can send again
};

extern S_NetForwarderIf g_NetForwarderIfs[NETFORWARDER_IF_COUNT];

extern "C" {
int NetForwarderBindProto(void);
int NetForwarderUnbindProto(void);
void NetForwarderSetForwardBroadcasts(unsigned char ucFlag);
void NetForwarderSetForwardAllPackets(unsigned char ucFlag);
void NetForwarderSetForwardToTunnels(unsigned char ucFlag);
int NetForwarderShow(void);
void NetForwarderDebugLowOn(void);
void NetForwarderDebugOff(void);

int NetForwarderReceiveRtn(void* pCookie, long lType, M_BLK_ID pNetBuff, LL_HDR_INFO* pLinkHdrInfo, void* pSpare);
int NetForwarderShutdownRtn(void* pCookie, void* pSpare);
int NetForwarderRestartRtn(void* pEnd, void* pSpare);
void NetForwarderErrorRtn(END_OBJ* pEnd, void* pError, void* pSpare);

NET_POOL_ID NetForwarderPoolCreate(int lTupleCount, int lBufSize, const char* pcName);
// The interface's ("serc0") broadcast address, its bytes in network order
// read as one word; -1 when the stack has none.
int32_t NetForwarderGetBroadcastIPAddr(const char* pcIfName);
int NetForwarderIPAddressIsBroadcast(uint32_t ulIPAddr);
int NetForwarderMblkCopy(M_BLK_ID pSrc, M_BLK_ID pDst);
}
