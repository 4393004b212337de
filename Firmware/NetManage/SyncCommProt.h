#pragma once
// The transport of the controller synchronisation: telegrams sent as raw
// Ethernet frames on the Ethernet port through the network multiplexer,
// received in its receive routine, queued and interpreted in TskSyncRx,
// which hands them to the synchronisation objects. IPv4 destinations are
// resolved to Ethernet addresses (groups and broadcast by computation,
// unicast by ARP once, then from a cache); a UDP socket only holds the
// group membership. One object per controller, g_pSyncCommProt, owned by
// the synchronisation object (CL_Sync).
//
// Results are 0 or a negative code; a failing operation logs
// "<operation> Error lResult=<code>" to the debug log (module 68,
// submodule 14).

#include <cstdint>

#include "SyncQueue.h"
#include "SyncTelegrams.h"
#include "muxLib.h"
#include "semLib.h"

class CL_SyncCommProt {
 public:
  static constexpr int kDebugModule = 68;
  static constexpr int kDebugSubmodule = 14;
  static constexpr unsigned short kRxQueueCells = 10;
  static constexpr int kRxTaskPriority = 235;
  static constexpr int kRxTaskStack = 10000;
  static constexpr int kAddressCacheEntries = 64;
  static constexpr unsigned short kSyncSocketPort = 30000;

  enum : int32_t {
    kErrNoBuffer = -4000,
    kErrMuxSend = -4001,
    kErrAttach = -4002,
    kErrNoEtherAdd = -4003,
    kErrRxQueue = -4004,
    kErrJoinGroup = -4005,
    kErrDisjoinGroup = -4006,
    kErrRxQueueCells = -4008,
    kErrRxTask = -4010,
    kErrAddressCache = -4011,
    kErrOwnMac = -4012,
    kErrStartUp = -4013,
  };

  struct S_AddressCacheEntry {
    uint32_t ulIPAdd;  // as inet_addr gives it (network order)
    char acIPAdd[16];
    uint8_t abEtherAdd[6];
  };
  // Entries are only appended: at most kAddressCacheEntries.
  struct S_AddressCache {
    int lCount = 0;
    S_AddressCacheEntry astEntry[kAddressCacheEntries];
  };

  CL_SyncCommProt();
  ~CL_SyncCommProt();
  CL_SyncCommProt(const CL_SyncCommProt&) = delete;
  CL_SyncCommProt& operator=(const CL_SyncCommProt&) = delete;

  // Builds the receive side and attaches to the Ethernet port; what was
  // built is undone on failure. 0, -4004, -4008, -4010, -4011, -4012 or
  // -4013.
  int32_t Init();
  int32_t StartUpSyncCommProt();
  // 1 attached, 0 not.
  int32_t SyncAttach(const char* pcDevice, int lUnit);
  int32_t OpenSyncCommProt() { return StartUpSyncCommProt(); }
  int32_t ShutDownSyncCommProt();
  int32_t CloseSyncCommProt() { return ShutDownSyncCommProt(); }
  void ClearRxCircularQueue();
  uint16_t IncTelCnt();

  // A buffer tuple of size bytes from the pool, or null.
  M_BLK_ID GetMblk(NET_POOL_ID pPool, unsigned int ulSize, unsigned short uwCanWait, unsigned short uwType,
                   int bBestFit);
  // Bytes 0 to 17 of a new frame of size + 18 bytes: addresses and tag.
  int32_t PrepareEtherTelegram(const uint8_t* pDest, M_BLK_ID* ppFrame, unsigned int ulSize);

  // The family of every telegram type as one routine: the code and the
  // payload size are its parameters. A prepared frame carries the
  // Ethernet and telegram headers; null without buffer.
  M_BLK_ID PrepareTelegram(const uint8_t* pDest, uint16_t uwCounter, uint16_t uwCode, uint16_t uwSize);
  // The payload into a prepared frame, sent: 0 or -4001.
  int32_t SendMblk(M_BLK_ID pFrame, const void* pPayload, uint16_t uwSize);
  // Resolves the destination, takes a counter, prepares and sends: 0,
  // -1 (not attached), -4003, -4000 or -4001. The counter value is used
  // up also when the telegram is not sent.
  int32_t SendTelegram(const char* pcDestination, uint16_t uwCode, const void* pPayload, uint16_t uwSize);

  template <class P>
  M_BLK_ID Prepare(const uint8_t* pDest, uint16_t uwCounter) {
    return PrepareTelegram(pDest, uwCounter, Code<P>(), sizeof(P));
  }
  template <class P>
  int32_t Send(M_BLK_ID pFrame, const P* pPayload) {
    return SendMblk(pFrame, pPayload, sizeof(P));
  }
  template <class P>
  int32_t SendTelegram(const char* pcDestination, const P* pPayload) {
    return SendTelegram(pcDestination, Code<P>(), pPayload, sizeof(P));
  }

  // DATA_OUT to the group of the synchronisation object: 0 or -1.
  int32_t SendSyncDataOut(unsigned short uiID, unsigned int ulTime, unsigned int ulPosition,
                          const unsigned int* pulUserData);

  // The Ethernet address of an IPv4 address text: 0 or -4003.
  int32_t GetEtherAdd(const char* pcAddress, uint8_t* pEthernet);
  void ShowEtherAdd();
  int32_t JoinGroup(const char* pcGroup);
  int32_t DisjoinGroup(const char* pcGroup);
  int32_t GetMulticastList(MULTI_TABLE* pTable);
  // Holds the IPv4 group membership on a UDP socket: 0 or -1.
  int32_t OpenSyncSocket(const char* pcLocal, const char* pcGroup, unsigned short uwPort);
  int32_t CloseSyncSocket();
  int32_t PingTarget(const char* pcAddress);

  // The receive task's loop; never returns.
  void SyncRxInterpreterRun();
  // One received record: dispatched to the synchronisation objects, or
  // dropped. The code acted on; 0 when dropped.
  uint16_t InterpretTelegram(const RxUserTelegram& stRx);
  // The receive routine's work on one frame: TRUE when taken.
  int ReceiveFrame(long lType, M_BLK_ID pFrame, const LL_HDR_INFO* pHeader);

  void* GetMuxCookie() const { return m_pMuxCookie; }
  CL_SyncQueue<RxUserTelegram>* GetRxQueue() const { return m_pRxQueue; }
  const S_AddressCache* GetAddressCache() const { return m_pAddressCache; }
  const uint8_t* GetOwnEtherAdd() const { return m_abOwnEtherAdd; }
  uint32_t GetForeignMasterSeen() const { return m_ulForeignMasterSeen; }
  void ClearForeignMasterSeen();
  void SetTelCnt(uint16_t uwCounter) { m_uwTelCnt = uwCounter; }
  int32_t GetRxTaskId() const { return m_lRxTaskId; }
  int16_t GetSyncSocketDesc() const { return m_iSyncSocketDesc; }

 private:
  template <class P>
  static constexpr uint16_t Code();
  void Undo();
  int32_t Fail(const char* pcOperation, int32_t lResult);

  void* m_pMuxCookie = nullptr;
  uint32_t m_ulReceiveBusy = 0;
  CL_SyncQueue<RxUserTelegram>* m_pRxQueue = nullptr;
  S_AddressCache* m_pAddressCache = nullptr;
  int32_t m_lRxTaskId = -1;
  SEM_ID m_pRxSignal = nullptr;
  uint16_t m_uwTelCnt = 0;
  uint8_t m_abOwnEtherAdd[6] = {};
  uint32_t m_ulForeignMasterSeen = 0;
  uint16_t m_uwHeaderWord = 0;
  int16_t m_iSyncSocketDesc = -1;
};

template <>
constexpr uint16_t CL_SyncCommProt::Code<SyncSubTelDataMaster>() { return SYNC_CLOCK_MASTER_TEL_CODE; }
template <>
constexpr uint16_t CL_SyncCommProt::Code<SyncSubTelDataSlave>() { return SYNC_CLOCK_SLAVE_TEL_CODE; }
template <>
constexpr uint16_t CL_SyncCommProt::Code<SyncDataIn>() { return SYNC_DATA_IN_TEL_CODE; }
template <>
constexpr uint16_t CL_SyncCommProt::Code<SyncDataOut>() { return SYNC_DATA_OUT_TEL_CODE; }
template <>
constexpr uint16_t CL_SyncCommProt::Code<SyncDataMasterRequest>() { return SYNC_REQUEST_TEL_CODE; }
template <>
constexpr uint16_t CL_SyncCommProt::Code<SyncDataMasterConfig>() { return SYNC_MASTER_CONFIG_TEL_CODE; }
template <>
constexpr uint16_t CL_SyncCommProt::Code<SyncDataSlaveConfig>() { return SYNC_SLAVE_CONFIG_TEL_CODE; }
template <>
constexpr uint16_t CL_SyncCommProt::Code<SyncDataPublisherConfig>() { return SYNC_PUBLISHER_CONFIG_TEL_CODE; }
template <>
constexpr uint16_t CL_SyncCommProt::Code<SyncDataSubscriberConfig>() { return SYNC_SUBSCRIBER_CONFIG_TEL_CODE; }
template <>
constexpr uint16_t CL_SyncCommProt::Code<SyncSubTelDataDiagnosis>() { return SYNC_DIAGNOSIS_TEL_CODE; }
template <>
constexpr uint16_t CL_SyncCommProt::Code<SyncDataProtocolVersion>() { return SYNC_PROT_VER_TEL_CODE; }
template <>
constexpr uint16_t CL_SyncCommProt::Code<SyncDataCrtState>() { return SYNC_CRT_STATE_TEL_CODE; }

// The Ethernet address as a number, the first byte in the lowest byte.
inline uint64_t SyncEtherAddToNumber(const uint8_t* pAdd) {
  uint64_t udl = 0;
  for (int i = 0; i < 6; ++i) udl |= static_cast<uint64_t>(pAdd[i]) << (8 * i);
  return udl;
}

extern CL_SyncCommProt* g_pSyncCommProt;

extern "C" {
extern int bEnableDbg;
extern int g_CntReceive;
extern int32_t g_lStackENDRcvRtnTimeStamp;
extern int32_t g_lSyncCommProtMAX_RTP_DELAY_US;

int StackENDRcvRtn(void* pCookie, long lType, M_BLK_ID pFrame, LL_HDR_INFO* pHeader, void* pObject);
int StackENDShutdownRtn(void* pCookie, void* pObject);
int StackENDRestartRtn(void* pCookie, void* pObject);
void StackENDErrorRtn(END_OBJ* pDevice, void* pError, void* pObject);
int SyncRxInterpreterFunc(CL_SyncCommProt* pThis);

// Shell.
int TestAddList(const char* pcAddress);
int GetMulti(void);
}
