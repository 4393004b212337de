#pragma once
// Raw Ethernet: a caller binds one of its slots to a network adapter
// chosen by MAC address, receives copies of every frame the adapter
// receives and sends whole frames on it; service group 7 lists the
// controller's adapters for the programming system.

#include "Addr32.h"
#include "CmpBinTagUtil.h"
#include "CmpItf.h"

#define CMPID_SysEthernet 284
#define CLASSID_CSysEthernet 284
#define ITFID_ISysEthernet 284
#define CMP_VERSION_SysEthernet 0x03040300

// Events of provider 284, posted with parameter kind 1, version 1.
#define EVT_SysEthernet_PacketArrived 0x00010001  // a frame was handed to a caller
#define EVT_SysEthernet_PacketSent 0x00010002

#define ETH_SERVICE_GROUP 7
#define ETH_SERVICE_READ_ADAPTERS 119
#define ETH_FRAME_BUFFER 1516  // a slot's frame buffer and a ring entry's bytes
#define ETH_SEND_BUFFER 1514   // the network buffer a frame is sent in
#define ETH_RING_ENTRIES 64    // holds 63 frames: one entry stays free
#define ETH_MAC_LENGTH 6
#define ETH_PROTOCOL_TYPE 0x101  // bound as the snooping protocol: sees every frame
#define ETH_PROTOCOL_NAME "6Qproto"
#define ETH_NO_ADAPTER_TEXT "ERROR: no such adapter"
#define ETH_SERVICE_TEXT_SIZE 79

// Parameter records (shared with IEC applications).
typedef struct tagOpenEthernetInterface {
  RTS_I32 iMaster;     // slot number
  RTS_UI32 ulUnused;
  RTS_UI8 abyMac[ETH_MAC_LENGTH];
  RTS_RESULT Result;
} OpenEthernetInterface;
static_assert(sizeof(OpenEthernetInterface) == 20 && offsetof(OpenEthernetInterface, Result) == 16,
              "open record");

typedef struct tagSendEthernetInterface {
  RTS_I32 iMaster;
  Ptr32<RTS_UI8> pbyFrame;  // destination MAC first, as on the wire
  RTS_UI32 ulLength;
  RTS_RESULT Result;
} SendEthernetInterface;
static_assert(sizeof(SendEthernetInterface) == 16, "send record");

typedef struct tagGetEthernetInterface {
  RTS_I32 iMaster;
  Ptr32<Ptr32<RTS_UI8>> ppbyFrame;  // out: the slot's frame buffer
  Ptr32<RTS_UI32> pulLength;        // out
  RTS_RESULT Result;
} GetEthernetInterface;
static_assert(sizeof(GetEthernetInterface) == 16, "get record");

typedef struct tagCloseEthernetInterface {
  RTS_I32 iMaster;
  RTS_RESULT Result;
} CloseEthernetInterface;

typedef struct tagSendIPEthernetInterface {
  RTS_UI32 ulUnused1;
  RTS_UI32 ulUnused2;
  RTS_RESULT Result;
} SendIPEthernetInterface;
typedef SendIPEthernetInterface GetIPEthernetInterface;

// IEC function getadapterinfo.
typedef struct {
  RTS_I32 iAdapter;
  Ptr32<char> pszDescription;
  Ptr32<char> pszName;
  RTS_UI32 ulBufferSize;  // size of each of the two text buffers
  RTS_UI32 ulMacLength;   // 6
  Ptr32<RTS_UI8> pbyMac;
  RTS_RESULT getadapterinfo;
} getadapterinfo_struct;
static_assert(sizeof(getadapterinfo_struct) == 28, "getadapterinfo record");

// IEC function getnumberofadapters.
typedef struct {
  Ptr32<RTS_UI32> pulCount;
  RTS_UI32 getnumberofadapters;
} getnumberofadapters_struct;

// Parameter of the frame-arrived event.
typedef struct {
  Ptr32<RTS_UI8> pbyFrame;  // the slot's frame buffer
} EVTPARAM_SysEthernet;

#define SYSETHERNET_API(X)                                                            \
  X(void, openethernet, (OpenEthernetInterface * p), (p))                             \
  X(void, sendethframe, (SendEthernetInterface * p), (p))                             \
  X(void, getethframe, (GetEthernetInterface * p), (p))                               \
  X(void, closeethernet, (CloseEthernetInterface * p), (p))                           \
  X(void, sendIPethframe, (SendIPEthernetInterface * p), (p))                         \
  X(void, getIPethframe, (GetIPEthernetInterface * p), (p))

CMP_DECLARE_API(SYSETHERNET_API)
CMP_DECLARE_ITF(ISysEthernet, SYSETHERNET_API)
CMP_DECLARE_ENTRY(SysEthernet)

// IEC functions.
void getadapterinfo(getadapterinfo_struct* p);
void getnumberofadapters(getnumberofadapters_struct* p);

#define SYSETHERNET_EXPORTS(E) \
  E(getadapterinfo, 0, 0)      \
  E(getnumberofadapters, 0, 0)

// The handler of service group 7.
RTS_RESULT EtcServiceHandler(RTS_UI32 ulChannelId, HEADER_TAG* pHeaderTag, PROTOCOL_DATA_UNIT pduData,
                             PROTOCOL_DATA_UNIT pduSendBuffer);

// Operating-system part.
RTS_RESULT SysEthernetOSInit(INIT_STRUCT* pInit);
RTS_RESULT SysEthernetOSHookFunction(RTS_UI32 ulHook, RTS_UINTPTR ulParam1, RTS_UINTPTR ulParam2);
// Number of adapters the network multiplexer knows now.
RTS_UI32 SysEthernetAdapterCount(void);
// Posts the frame-arrived event for a frame handed out (common part).
void SysEthernetFrameArrived(RTS_UI8* pbyFrame);
