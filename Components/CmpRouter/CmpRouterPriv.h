#pragma once
// Between the router's routing (CmpRouter.cpp) and its instances and
// interfaces as the settings configure them (CmpRouterConfig.cpp): the
// tables both work on, under the router's lock.

#include "CmpRouter.h"

struct ICmpMemPool;
struct ICmpSettings;

#define ROUTER_SUBNET_ID_BITS 4

// A package waiting for a busy interface; a block of the queue pool.
typedef struct tagRouterQueueBlock {
  NETWORKADDRESS addrReceiver;
  RTS_UI32 ulTime;
  RTS_UI32 ulLength;
  struct tagRouterQueueBlock* pNext;
  RTS_UI8 data[ROUTER_MAX_PACKAGE];
} RouterQueueBlock;

typedef struct tagNETWORKINTERFACE {
  NETWORKINTERFACEINFO2 info;
  RTS_UI32 nAddressWords;       // words a node on this network adds
  RTS_UI32 nLeadingBytes;       // bytes in front of the network address
  RTS_UI8 bySubnetMask;         // 0xF0: the subnet index shares the first byte
  RTS_I32 iOwner;               // instance index, -1 none
  RTS_UI32 nIndex;
  RTS_UI8 subnetId[4];
  RTS_UI32 ulLastAddrUpdate;
  RTS_UI32 ulAddrUpdateInterval;
  RTS_UI32 nQueueLength;
  RouterQueueBlock* pQueue;     // oldest first
  RTS_UI32 ulGeneration;        // counts the registrations of this slot
  RTS_I32 bInUse;
  RTS_I32 bGoing;               // being unregistered: carries nothing, still owned
  char szPeer[ROUTER_PEER_NAME_SIZE];  // who is at the other end, as its driver names it
} NETWORKINTERFACE;

// A router instance. Interfaces are kept by slot index, never by pointer:
// the interface table moves when it grows.
typedef struct tagRouter {
  RTS_I32 iMainNet;
  RTS_UI32 nSubnets;
  RTS_I32 aiSubnets[ROUTER_MAX_SUBNETS];
  RTS_UI32 nSubnetIdBits;
  RTS_UI32 nAvailableBits;
  RTS_UI32 nMainNetAddrBits;
  RTS_UI32 nMainNetAddrLen;
  RTS_UI8 mainNetAddr[MAX_NETWORKADDR_LEN];
  char szName[20];
  NETWORKADDRESS parentNetworkAddr;
  NODEADDRESS parentAddr;
  NODEADDRESS nodeAddr;
  RTS_UI32 nIndex;
  RTS_I32 bHadMainNet;          // a main network was ever assigned
  RTS_UI32 ulReleased;          // order in which it lost its main network
} ROUTER;

// The interface table (by slot index; it moves when it grows) and the
// instances.
extern NETWORKINTERFACE* g_pRouterInterfaces;
extern RTS_UI32 g_nRouterInterfaceCapacity;
extern ROUTER* g_pRouters;
extern RTS_I32 g_nNumRouters;
extern RTS_I32 g_nMaxRouters;
// Instances configured from the settings; the first instance a parallel
// router takes; whether routers route in parallel; whether the settings
// have been read; the order in which instances lost their main network.
extern RTS_I32 g_nRoutersConfigured;
extern RTS_UI32 g_nRouterFirstParallelId;
extern RTS_I32 g_bRouterParallelRouting;
extern RTS_I32 g_bRouterConfigDone;
extern RTS_UI32 g_ulRouterReleaseCount;

// Holds the router's lock for a scope.
struct RouterLockGuard {
  RouterLockGuard();
  ~RouterLockGuard();
  RouterLockGuard(const RouterLockGuard&) = delete;
  RouterLockGuard& operator=(const RouterLockGuard&) = delete;
};

// The imported interfaces the configuration calls; null before the
// import step.
ICmpMemPool* RouterMemPool(void);
ICmpSettings* RouterSettings(void);

void RouterLog(int iClass, const char* pszFormat, ...);
RTS_UI32 RouterNowMs(void);
NETWORKINTERFACE* RouterIfAt(RTS_I32 i);
void RouterSetInterfaceWords(NETWORKINTERFACE* p, RTS_UI32 nWords, bool bSubnet);
void RouterLogAddress(const ROUTER* r);
void RouterSetInitialAddress(ROUTER* r);

// The configuration: an instance forgotten, every instance read from the
// settings, an interface registered late given to an instance (true when
// one took it), an interface's waiting packages dropped and its owner's
// hold on it released.
RTS_I32 RouterGetIntSetting(const char* pszKey, RTS_I32 iDefault);
void RouterClearInstance(ROUTER* r, RTS_I32 n);
void RouterConfigure(void);
bool RouterAssignLateInterface(RTS_I32 iIf);
void RouterDropQueue(NETWORKINTERFACE* p);
void RouterRemoveFromOwner(NETWORKINTERFACE* p);
