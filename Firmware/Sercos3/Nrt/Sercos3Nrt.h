#pragma once
// The Sercos III IP channel as the network interface "serc0": a bus
// device driver of the board FPGA's PCI function (0x10EE/0x0302) and an
// END driver under the network multiplexer. Frames from the stack leave
// through the master core's IP transmit buffer on the bus port the port
// table chose; frames the core received are read by a job of the network
// job queue and handed to the stack. The channel itself (MAC address,
// buffer placement, control registers, port table) is set up when the
// master has initialised the core. Every entry point keeps the outcome of
// its last call (g_lSercos3NrtErrno_<function>, g_szSercos3NrtErrnoDesc_
// <function>) and sets the task's error number to it.

#include <atomic>
#include <cstdint>

#include "hashLib.h"
#include "jobQueueLib.h"
#include "muxLib.h"
#include "semLib.h"
#include "vxBus.h"

struct QSMD_INSTANCE;
struct QSMD_HAL_STRUCT;
struct QSMD_SIII_EVENT;

// Outcome codes.
enum : int32_t {
  SERCOS3NRT_ERR_OK = 0,
  SERCOS3NRT_ERR_FAILED = -1,
  SERCOS3NRT_ERR_PARAMETER = -2,
  SERCOS3NRT_ERR_QSMDINSTANCE_NOT_FOUND = -3,
  SERCOS3NRT_ERR_NRTDRIVER_NOT_INITIALIZED = -4,
  SERCOS3NRT_ERR_TEMP_PACKET_NOT_ALLOCATED = -6,
  SERCOS3NRT_ERR_TXBUFFER_NOT_ALLOCATED = -7,
  SERCOS3NRT_ERR_TXDESCRIPTORCONFIG_FAILED = -8,
  SERCOS3NRT_ERR_RXDESCRIPTORCONFIG_FAILED = -9,
  SERCOS3NRT_ERR_PUTCONTROLREGISTERS_FAILED = -10,
  SERCOS3NRT_ERR_TALVERACB_REGISTRATION_FAILED = -11,
  SERCOS3NRT_ERR_MACADDRESS_NOT_WRITABLE = -12,
  SERCOS3NRT_ERR_VXBNEXTUNITGET_FAILED = -13,
  SERCOS3NRT_ERR_DRVCRTLSTRUCT_NOT_ALLOCATED = -14,
  SERCOS3NRT_ERR_SEMACREATION_FAILED = -15,
  SERCOS3NRT_ERR_SEMADELETION_FAILED = -16,
  SERCOS3NRT_ERR_ISRCONNECT_FAILED = -17,
  SERCOS3NRT_ERR_MUXDEVLOAD_FAILED = -18,
  SERCOS3NRT_ERR_MUXDEVSTART_FAILED = -19,
  SERCOS3NRT_ERR_ENDOBJINIT_FAILED = -20,
  SERCOS3NRT_ERR_ENDM2INIT_FAILED = -21,
  SERCOS3NRT_ERR_ENDM2FREE_FAILED = -22,
  SERCOS3NRT_ERR_ENDPOOLCREATE_FAILED = -23,
  SERCOS3NRT_ERR_ENDPOOLDESTROY_FAILED = -24,
  SERCOS3NRT_ERR_MBLK_ALLOC_FAILED = -25,
  SERCOS3NRT_ERR_WATCHDOGDELETION_FAILED = -26,
  SERCOS3NRT_ERR_IFUP = -27,
  SERCOS3NRT_ERR_INTERRUPTENABLE_FAILED = -28,
  SERCOS3NRT_ERR_NRTDRIVER_STRUCT_NOT_FOUND = -30,
  SERCOS3NRT_ERR_NRTDRIVER_NOT_STARTED = -31,
  SERCOS3NRT_ERR_RECEIVE_FAILED = -32,
  SERCOS3NRT_ERR_SEND_FAILED = -33,
  SERCOS3NRT_ERR_POLLING_NOT_DISABLED = -34,
  SERCOS3NRT_ERR_POLLING_NOT_ENABLED = -35,
  SERCOS3NRT_ERR_NOTIMPLEMENTED = -36,
  SERCOS3NRT_ERR_SERCOS3INSTANCE_NOT_FOUND = -37,
  SERCOS3NRT_ERR_SERCOS3APPINSTANCE_NOT_FOUND = -38,
  SERCOS3NRT_ERR_PORT1_READ_FAILED = -50,
  SERCOS3NRT_ERR_PORT2_READ_FAILED = -51,
  SERCOS3NRT_ERR_READ_INVALID_PACKETSIZE = -52,
  SERCOS3NRT_ERR_READ_PACKET_FAILED = -53,
  SERCOS3NRT_ERR_READ_MBLK_ALLOC_FAILED = -54,
  SERCOS3NRT_ERR_READ_COPY_PACKET_TO_MBLK_FAILED = -55,
  SERCOS3NRT_ERR_WRITE_COPY_DATA_FAILED = -60,
  SERCOS3NRT_ERR_WRITE_COPY_DESCRIPTOR_FAILED = -61,
  SERCOS3NRT_ERR_READ_COPY_PACKET_FROM_MBLK_FAILED = -62,
};

// Results of the port table.
enum : int32_t {
  SERCOS3NRT_PORTTBL_ERR_NULL = -6301,
  SERCOS3NRT_PORTTBL_ERR_NO_TABLE = -6310,
  SERCOS3NRT_PORTTBL_ERR_NO_ENTRY = -6313,
};

// Other results of the channel configuration.
enum : int32_t {
  SERCOS3NRT_CONFIG_NO_INSTANCE = -4,
  SERCOS3NRT_CONFIG_CHANNEL_FAILED = -5,
  SERCOS3NRT_CONFIG_ATTACH_FAILED = -45,
  SERCOS3NRT_CONFIGIF_NO_MASTER = -37,
  SERCOS3NRT_CONFIGIF_REFUSED = -46,
};

// IP status bits of a port.
constexpr uint32_t QSMD_IP_RX_BUFFER_READY = 0x0001;
constexpr uint32_t QSMD_IP_RX_BUFFER_FULL = 0x0002;
constexpr uint32_t QSMD_IP_TX_BUFFER_READY = 0x0004;
constexpr uint32_t QSMD_IP_TX_BUFFER_EMPTY = 0x0008;
constexpr uint32_t QSMD_IP_LINK_INFO = 0x8000;

// The channel's sizes.
constexpr int SERCOS3NRT_NAME_LEN = 5;  // "serc" and its terminator
constexpr int SERCOS3NRT_FRAME_MAX = 6 + 6 + 2 + 1500 + 4;  // staging buffers
constexpr int SERCOS3NRT_MTU_START = 576;
constexpr int SERCOS3NRT_MTU_MAX = 1500;
constexpr int SERCOS3NRT_MTU_JUMBO = 9000;
constexpr int SERCOS3NRT_TUPLES = 64;
constexpr int SERCOS3NRT_TXQUEUE = 32;
constexpr int SERCOS3NRT_PORTTBL_MAX = 1024;
constexpr uint32_t SERCOS3NRT_STOP_WAIT_TICKS = 10000;
constexpr int SERCOS3NRT_END_FLAGS = IFF_NOTRAILERS | IFF_MULTICAST | IFF_SIMPLEX | IFF_BROADCAST;  // 0x28802

struct SERCOS3NRT_CAPS {
  uint32_t cap_available;
  uint32_t cap_enabled;
  uint32_t csum_flags_tx;
  uint32_t csum_flags_rx;
};
constexpr uint32_t SERCOS3NRT_CAP_VLAN_MTU = 0x8;
constexpr uint32_t SERCOS3NRT_CAP_JUMBO_MTU = 0x20;

struct SERCOS3NRT_STATS_CONF {
  int ifPollInterval;
  uint32_t ifValidCounters;
  WDOG_ID ifWatchdog;
  END_OBJ* ifEndObj;
};
struct SERCOS3NRT_STATS_COUNTERS {
  uint64_t counters[20];
};

// Media as the media ioctls pass them.
struct SERCOS3NRT_MEDIA {
  uint32_t endMediaActive;
  uint32_t endMediaStatus;
};
// The receive job queues of the driver (ioctl).
struct SERCOS3NRT_RCVJOBQ_INFO {
  uint32_t numRcvJobQs;
  JOB_QUEUE_ID qIds[1];
};
// The default receive-queue and transmit-queue records (instance
// parameters "rxQueue00", "txQueue00").
struct SERCOS3NRT_QUEUE_PARAM {
  JOB_QUEUE_ID jobQueId;
  uint32_t jobQuePriority;
};

// The driver's control record, one per instance.
struct sercos3nrt_drv_ctrl {
  END_OBJ Sercos3NrtEndObj;  // first: the END object leads to the record
  VXB_DEVICE_ID Sercos3NrtDev;
  void* Sercos3NrtMuxDevCookie;
  JOB_QUEUE_ID Sercos3NrtJobQueue;
  QJOB Sercos3NrtIntJob;
  std::atomic<uint32_t> Sercos3NrtIntPending;
  QJOB Sercos3NrtRxJob;
  std::atomic<uint32_t> Sercos3NrtRxPending;
  QJOB Sercos3NrtTxJob;
  std::atomic<uint32_t> Sercos3NrtTxPending;
  uint32_t Sercos3NrtTxStall;
  QJOB Sercos3NrtLinkJob;
  std::atomic<uint32_t> Sercos3NrtLinkPending;
  int32_t Sercos3NrtPolling;
  M_BLK_ID Sercos3NrtPollBuf;
  uint8_t Sercos3NrtAddr[6];
  SERCOS3NRT_CAPS Sercos3NrtCaps;
  SERCOS3NRT_STATS_CONF Sercos3NrtEndStatsConf;
  SERCOS3NRT_STATS_COUNTERS Sercos3NrtEndStatsCounters;
  SEM_ID Sercos3NrtDevSem;
  END_MEDIALIST* Sercos3NrtMediaList;
  uint32_t Sercos3NrtCurMedia;
  uint32_t Sercos3NrtCurStatus;
  VXB_DEVICE_ID Sercos3NrtMiiBus;
  VXB_DMA_TAG_ID Sercos3NrtParentTag;
  int32_t Sercos3NrtMaxMtu;
};

// Driver-wide state.
extern sercos3nrt_drv_ctrl* g_pSercos3NrtDrvCtrl;
extern VXB_DEVICE_ID g_pSercos3NrtDev;
extern void* g_pSercos3NrtMuxDevCookie;
extern uint8_t g_ucPacketSentCounter;
extern uint32_t g_ulSercos3NrtState;
extern uint32_t g_ulSercos3NrtDriverOk;
extern int32_t g_lSercos3NrtDebugLevel;
// Frames the transmit job could neither send nor park again (dropped).
extern uint32_t g_ulSercos3NrtTxDropped;
// Frames received and not handed on because their descriptor failed.
extern uint32_t g_ulSercos3NrtRxDropped;

// The channel (packet path).
extern QSMD_HAL_STRUCT* g_pSercos3NrtHAL;
extern uint8_t* g_pulSercos3NrtPacketReceiveTmp;
extern uint8_t* g_pulSercos3NrtPacketSendTmp;
extern MSG_Q_ID g_pmsgqSercos3NrtTxBuffer;
extern uint8_t g_ucSercos3NrtMACAddress[6];
extern uint32_t g_ulIPControlRegisterBase;
extern uint32_t g_ulSercos3NrtSERCON_BaseAddr;
extern uint32_t g_ulSercos3NrtSERCON_TxRam;
extern uint32_t g_ulSercos3NrtSERCON_RxRam;
extern HASH_ID g_pSercos3NrtPortTbl;
extern int32_t g_lSercos3NrtPortTblNodesCount;

// One entry of the port table.
struct SERCOS3NRT_PORTTBL_NODE {
  HASH_NODE node;
  char* pcKey;  // "xx:xx:xx:xx:xx:xx"
  uint32_t ulPort;  // 1 or 2
};

// Outcome records (code and name of the last call).
#define SERCOS3NRT_RECORD(fn)                 \
  extern int32_t g_lSercos3NrtErrno_##fn;     \
  extern char g_szSercos3NrtErrnoDesc_##fn[50];
SERCOS3NRT_RECORD(Sercos3NrtRegister)
SERCOS3NRT_RECORD(Sercos3NrtInstInit)
SERCOS3NRT_RECORD(Sercos3NrtInstInit2)
SERCOS3NRT_RECORD(Sercos3NrtInstConnect)
SERCOS3NRT_RECORD(Sercos3NrtMuxConnect)
SERCOS3NRT_RECORD(Sercos3NrtEndLoad)
SERCOS3NRT_RECORD(Sercos3NrtEndUnload)
SERCOS3NRT_RECORD(Sercos3NrtEndStart)
SERCOS3NRT_RECORD(Sercos3NrtEndStop)
SERCOS3NRT_RECORD(Sercos3NrtEndIntHandle)
SERCOS3NRT_RECORD(Sercos3NrtEndRxHandle)
SERCOS3NRT_RECORD(Sercos3NrtEndTxHandle)
SERCOS3NRT_RECORD(Sercos3NrtEndInt)
SERCOS3NRT_RECORD(Sercos3NrtEndLinkHandle)
SERCOS3NRT_RECORD(Sercos3NrtEndSend)
SERCOS3NRT_RECORD(Sercos3NrtEndPollSend)
SERCOS3NRT_RECORD(Sercos3NrtEndPollReceive)
SERCOS3NRT_RECORD(Sercos3NrtSERCONInitialize)
SERCOS3NRT_RECORD(Sercos3NrtSERCONReadPackets)
SERCOS3NRT_RECORD(Sercos3NrtSERCONPutPacketSimple)
SERCOS3NRT_RECORD(Sercos3NrtSERCONPutIPControlRegisters)
SERCOS3NRT_RECORD(Sercos3NrtTalveraS3Event)
SERCOS3NRT_RECORD(Sercos3NrtTalveraS3EventFromISR)
SERCOS3NRT_RECORD(Sercos3NrtShowTest)
SERCOS3NRT_RECORD(Sercos3NrtEndSetMTU)
SERCOS3NRT_RECORD(Sercos3NrtEndGetMTU)
#undef SERCOS3NRT_RECORD

// The name of an outcome code ("SERCOS3NRT_ERR_PARAMETER"), null for
// codes without one.
const char* Sercos3NrtErrName(int32_t lCode);

extern "C" {

// Registration and bring-up.
void Sercos3NrtRegister(void);
void Sercos3NrtRegister2(void);
void Sercos3NrtLateInit(void);
int32_t Sercos3NrtConfig(void);
int32_t Sercos3NrtConfigIf(void);
int32_t Sercos3NrtEndGetMTU(uint16_t* puwMTU);

// END entry points.
END_OBJ* Sercos3NrtEndLoad(char* pcLoadString, void* pDev);
STATUS Sercos3NrtEndStart(END_OBJ* pEnd);
STATUS Sercos3NrtEndStop(END_OBJ* pEnd);
int Sercos3NrtEndUnload(END_OBJ* pEnd);
int Sercos3NrtEndIoctl(END_OBJ* pEnd, int cmd, char* data);
int Sercos3NrtEndSend(END_OBJ* pEnd, M_BLK_ID pMblk);
int Sercos3NrtEndMCastAddrAdd(END_OBJ* pEnd, char* pAddress);
int Sercos3NrtEndMCastAddrDel(END_OBJ* pEnd, char* pAddress);
int Sercos3NrtEndMCastAddrGet(END_OBJ* pEnd, MULTI_TABLE* pTable);
int Sercos3NrtEndPollSend(END_OBJ* pEnd, M_BLK_ID pMblk);
int Sercos3NrtEndPollReceive(END_OBJ* pEnd, M_BLK_ID pMblk);

// Bus device steps and methods.
void Sercos3NrtInstInit(VXB_DEVICE_ID pDev);
void Sercos3NrtInstInit2(VXB_DEVICE_ID pDev);
void Sercos3NrtInstConnect(VXB_DEVICE_ID pDev);
STATUS Sercos3NrtMuxConnect(VXB_DEVICE_ID pDev, void* pCookie);
STATUS Sercos3NrtPhyRead(VXB_DEVICE_ID pDev, uint8_t ucPhy, uint8_t ucReg, uint16_t* puwValue);
STATUS Sercos3NrtPhyWrite(VXB_DEVICE_ID pDev, uint8_t ucPhy, uint8_t ucReg, uint16_t uwValue);
STATUS Sercos3NrtLinkUpdate(VXB_DEVICE_ID pDev);
STATUS Sercos3NrtInstUnlink(VXB_DEVICE_ID pDev, void* pUnused);

// Interrupt and jobs.
void Sercos3NrtEndInt(sercos3nrt_drv_ctrl* pDrvCtrl);
void Sercos3NrtEndIntHandle(void* pJob);
void Sercos3NrtEndRxHandle(void* pJob);
void Sercos3NrtEndTxHandle(void* pJob);
void Sercos3NrtEndLinkHandle(void* pJob);
void Sercos3NrtEndRxConfig(sercos3nrt_drv_ctrl* pDrvCtrl);
void Sercos3NrtEndHashTblPopulate(sercos3nrt_drv_ctrl* pDrvCtrl);
int32_t Sercos3NrtEndStatsDump(sercos3nrt_drv_ctrl* pDrvCtrl);

// Packet path.
int32_t Sercos3NrtSERCONInitialize(void);
int32_t Sercos3NrtSERCONPutIPControlRegisters(void);
int32_t Sercos3NrtGetControlRegisters(uint16_t* puwPort1, uint16_t* puwPort2);
int32_t Sercos3NrtSERCONReadPackets(uint16_t usPort, sercos3nrt_drv_ctrl* pDrvCtrl);
int32_t Sercos3NrtPortTblCreate(void);
int32_t Sercos3NrtPortTblCleanup(int bDeleteTable);
int32_t Sercos3NrtTalveraRxTxRamAlloc(void* pvUserArg, uint32_t ulTxRamInUse, uint32_t ulTxRamSize,
                                      uint32_t ulRxRamInUse, uint32_t ulRxRamSize);
int32_t Sercos3NrtTalveraS3Event(void* pvUserArg, QSMD_SIII_EVENT* prEvent);
int32_t Sercos3NrtTalveraS3EventFromISR(void* pvUserArg, QSMD_SIII_EVENT* prEvent);

}  // extern "C"

// Packet path, the forms with and without a port.
int32_t Sercos3NrtSERCONPutPacketSimple(uint8_t* pucFrame, uint16_t usLength, uint16_t usPort);
int32_t Sercos3NrtSERCONPutPacketSimple(uint8_t* pucFrame, uint16_t usLength);
int32_t Sercos3NrtSERCONPutPacket(const uint8_t* pucDest, const uint8_t* pucSrc, uint16_t usType, uint16_t usLength,
                                  const uint8_t* pucPayload, uint16_t usPort);
int32_t Sercos3NrtSERCONPutPacket(const uint8_t* pucDest, const uint8_t* pucSrc, uint16_t usType, uint16_t usLength,
                                  const uint8_t* pucPayload);
// Port table (callers other than the packet path take no lock).
int32_t Sercos3NrtPortTblFind(HASH_ID pTbl, const char* pcKey, SERCOS3NRT_PORTTBL_NODE** ppNode);
int32_t Sercos3NrtPortTblFind(HASH_ID pTbl, const char* pcKey, uint16_t* pusPort);
int32_t Sercos3NrtPortTblInsert(HASH_ID pTbl, const char* pcKey, uint16_t usPort);
int32_t Sercos3NrtPortTblDeleteNode(HASH_ID pTbl, const char* pcKey);
BOOL Sercos3NrtPortTblDeleteNode(HASH_NODE* pNode, _Vx_usr_arg_t pTbl);
// Entries in the table now; -6310 without table.
int32_t Sercos3NrtPortTblCount();
// "xx:xx:xx:xx:xx:xx" of six bytes into 18.
void Sercos3NrtMacToKey(const uint8_t* pucMac, char* pcKey);
