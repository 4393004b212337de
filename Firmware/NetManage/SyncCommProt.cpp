#include "SyncCommProt.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "GlobalDebug.h"
#include "Kel7Parameter.h"
#include "NetUtility.h"
#include "Sync.h"
#include "SyncDataIn.h"
#include "SyncMaster.h"
#include "SyncModulContr.h"
#include "SyncSlave.h"
#include "Sercos3.h"
#include "TimeDiff.h"
#include "Quorvane.h"
#include "ifLib.h"
#include "intLib.h"
#include "iosLib.h"
#include "ipcomNet.h"
#include "routeSock.h"
#include "sysLib.h"
#include "taskLib.h"

CL_SyncCommProt* g_pSyncCommProt = nullptr;

extern "C" {
int bEnableDbg = 0;
int g_CntReceive = 0;
int32_t g_lStackENDRcvRtnTimeStamp = 0;
int32_t g_lSyncCommProtMAX_RTP_DELAY_US = 200;
}

#define SYNC_LOG(level, ...)                                                                                      \
  do {                                                                                                            \
    if (CL_GlobalDebug::m_bGlobalDebug)                                                                           \
      CL_GlobalDebug::Insert(CL_SyncCommProt::kDebugModule, CL_SyncCommProt::kDebugSubmodule, level, __LINE__, \
                             __VA_ARGS__);                                                                        \
  } while (0)

namespace {

constexpr int kLogLevel = 2;
constexpr long kTypeTagged = kSyncVlanTpid;

uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
void Put16(uint8_t* p, uint16_t uw) {
  p[0] = static_cast<uint8_t>(uw);
  p[1] = static_cast<uint8_t>(uw >> 8);
}
void PutNet16(uint8_t* p, uint16_t uw) {
  p[0] = static_cast<uint8_t>(uw >> 8);
  p[1] = static_cast<uint8_t>(uw);
}

bool BothDebugSwitches() { return bEnableDbg != 0 && CL_GlobalDebug::m_bGlobalDebug; }

// The payload of a record as the given type, copied out of the cell.
template <class P>
P Payload(const uint8_t* pPayload) {
  P st;
  std::memcpy(&st, pPayload, sizeof st);
  return st;
}

}  // namespace

CL_SyncCommProt::CL_SyncCommProt() { g_pSyncCommProt = this; }

CL_SyncCommProt::~CL_SyncCommProt() {
  ShutDownSyncCommProt();
  if (m_lRxTaskId != -1) taskDelete(m_lRxTaskId);
  m_lRxTaskId = -1;
  if (m_pRxSignal != nullptr) semDelete(m_pRxSignal);
  m_pRxSignal = nullptr;
  delete m_pAddressCache;
  m_pAddressCache = nullptr;
  if (g_pSyncCommProt == this) g_pSyncCommProt = nullptr;
}

int32_t CL_SyncCommProt::Fail(const char* pcOperation, int32_t lResult) {
  SYNC_LOG(kLogLevel, "%s Error lResult=%d\n", pcOperation, static_cast<int>(lResult));
  return lResult;
}

void CL_SyncCommProt::Undo() {
  if (m_pMuxCookie != nullptr && muxUnbind(m_pMuxCookie, kSyncEtherType, reinterpret_cast<void*>(&StackENDRcvRtn)) == 0)
    m_pMuxCookie = nullptr;
  if (m_lRxTaskId != -1) taskDelete(m_lRxTaskId);
  m_lRxTaskId = -1;
  if (m_pRxSignal != nullptr) semDelete(m_pRxSignal);
  m_pRxSignal = nullptr;
  delete m_pRxQueue;
  m_pRxQueue = nullptr;
  delete m_pAddressCache;
  m_pAddressCache = nullptr;
}

int32_t CL_SyncCommProt::Init() {
  int32_t lResult = 0;
  delete m_pRxQueue;
  m_pRxQueue = new (std::nothrow) CL_SyncQueue<RxUserTelegram>(kRxQueueCells, 1);
  if (m_pRxQueue == nullptr) {
    SYNC_LOG(kLogLevel, "error: CL_RxCircularQueue instance\n");
    lResult = kErrRxQueue;
  } else if (m_pRxQueue->Init() != 0) {
    lResult = kErrRxQueueCells;
  }
  if (lResult == 0) {
    m_pRxSignal = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
    m_ulForeignMasterSeen = 0;
    const TASK_ID tid = m_pRxSignal == nullptr
                            ? TASK_ID_ERROR
                            : taskSpawn("TskSyncRx", kRxTaskPriority, VX_FP_TASK, kRxTaskStack,
                                        reinterpret_cast<FUNCPTR>(&SyncRxInterpreterFunc),
                                        reinterpret_cast<_Vx_usr_arg_t>(this));
    if (tid == TASK_ID_ERROR) lResult = kErrRxTask;
    else m_lRxTaskId = static_cast<int32_t>(tid);
  }
  if (lResult == 0) {
    delete m_pAddressCache;
    m_pAddressCache = new (std::nothrow) S_AddressCache;
    if (m_pAddressCache == nullptr) lResult = kErrAddressCache;
  }
  if (lResult == 0 && ifGetMacAddress(g_pcEthernetContrName, m_abOwnEtherAdd) != 0) lResult = kErrOwnMac;
  if (lResult == 0 && StartUpSyncCommProt() != 0) lResult = kErrStartUp;
  if (lResult != 0) {
    Undo();
    return Fail("CL_SyncCommProt::Init", lResult);
  }
  return 0;
}

int32_t CL_SyncCommProt::StartUpSyncCommProt() {
  g_CntReceive = 0;
  std::string sDev;
  int lUnit = 0;
  int32_t lResult = 0;
  int lFlags = 0;
  if (ifGetDeviceNameAndUnit(g_pcEthernetContrName, sDev, lUnit) != 0) {
    SYNC_LOG(kLogLevel, "g_pcEthernetContrName=%s != fei0\n", g_pcEthernetContrName);
    lResult = -1;
  } else if (SyncAttach(sDev.c_str(), lUnit) == 0) {
    lResult = -1;
  } else if (ifFlagChange(g_pcEthernetContrName, IFF_MULTICAST, TRUE) != OK) {
    lResult = -1;
  } else {
    m_uwHeaderWord = kSyncHeaderWord;
    if (ifFlagGet(g_pcEthernetContrName, &lFlags) != OK) lResult = -1;
    else SYNC_LOG(kLogLevel, "wDeviceFlags=%04x\n", static_cast<unsigned>(lFlags));
  }
  if (lResult != 0) SYNC_LOG(kLogLevel, "Error lResult=%d\n", static_cast<int>(lResult));
  return lResult;
}

int32_t CL_SyncCommProt::SyncAttach(const char* pcDevice, int lUnit) {
  m_ulReceiveBusy = 0;
  const int lCheck = muxTkDrvCheck(pcDevice);
  if (lCheck == -1) {
    SYNC_LOG(kLogLevel, "Device=%s not found\n", pcDevice);
    return 0;
  }
  if (m_pMuxCookie != nullptr) {
    SYNC_LOG(kLogLevel, "Orim protocol already attached\n");
    return 0;
  }
  if (lCheck == 1) {
    SYNC_LOG(kLogLevel, "NPT device not supported for the moment\n");
    return 0;
  }
  m_pMuxCookie = muxBind(pcDevice, lUnit, &StackENDRcvRtn, &StackENDShutdownRtn, &StackENDRestartRtn,
                         &StackENDErrorRtn, kSyncEtherType, "EncSync", this);
  if (m_pMuxCookie == nullptr) {
    SYNC_LOG(kLogLevel, "Cannot bind the MUX\n");
    return 0;
  }
  muxShow();
  char acVlan[40];
  std::snprintf(acVlan, sizeof acVlan, "vlandev %s%d attach", pcDevice, lUnit);
  l2config(acVlan);
  return 1;
}

int32_t CL_SyncCommProt::ShutDownSyncCommProt() {
  if (m_pMuxCookie != nullptr) {
    if (muxUnbind(m_pMuxCookie, kSyncEtherType, reinterpret_cast<void*>(&StackENDRcvRtn)) == 0) {
      m_pMuxCookie = nullptr;
      SYNC_LOG(kLogLevel, "ShutDown Synchron Proprietary Protocol\n");
    } else {
      SYNC_LOG(kLogLevel, "cannot unbind\n");
    }
  }
  // The receive task may be taking a record: the queue goes under the lock.
  taskLock();
  CL_SyncQueue<RxUserTelegram>* pQueue = m_pRxQueue;
  m_pRxQueue = nullptr;
  taskUnlock();
  delete pQueue;
  return 0;
}

void CL_SyncCommProt::ClearRxCircularQueue() {
  if (m_pRxQueue != nullptr) m_pRxQueue->ClearQueue();
}

uint16_t CL_SyncCommProt::IncTelCnt() {
  taskLock();
  const uint16_t uw = ++m_uwTelCnt;
  taskUnlock();
  return uw;
}

void CL_SyncCommProt::ClearForeignMasterSeen() {
  taskLock();
  m_ulForeignMasterSeen = 0;
  taskUnlock();
}

M_BLK_ID CL_SyncCommProt::GetMblk(NET_POOL_ID pPool, unsigned int ulSize, unsigned short uwCanWait,
                                  unsigned short uwType, int bBestFit) {
  M_BLK_ID p = pPool == nullptr ? nullptr
                                : netTupleGet(pPool, static_cast<int>(ulSize), uwCanWait ? M_WAIT : M_DONTWAIT,
                                              static_cast<unsigned char>(uwType), bBestFit);
  if (p == nullptr) SYNC_LOG(kLogLevel, "cannot get buffer\n");
  return p;
}

int32_t CL_SyncCommProt::PrepareEtherTelegram(const uint8_t* pDest, M_BLK_ID* ppFrame, unsigned int ulSize) {
  *ppFrame = nullptr;
  if (m_pMuxCookie == nullptr) return -1;
  std::string sDev;
  int lUnit = 0;
  if (ifGetDeviceNameAndUnit(g_pcEthernetContrName, sDev, lUnit) != 0) return -1;
  END_OBJ* pEnd = endFindByName(sDev.c_str(), lUnit);
  const unsigned int ulFrame = ulSize + kSyncEtherHeader;
  M_BLK_ID p = GetMblk(pEnd != nullptr ? pEnd->pNetPool : nullptr, ulFrame, 1, MT_DATA, 0);
  if (p == nullptr) return kErrNoBuffer;
  uint8_t* pb = reinterpret_cast<uint8_t*>(p->mBlkHdr.mData);
  std::memcpy(pb, pDest, 6);
  std::memcpy(pb + 6, m_abOwnEtherAdd, 6);
  PutNet16(pb + 12, kSyncVlanTpid);
  PutNet16(pb + 14, kSyncVlanTci);
  PutNet16(pb + 16, kSyncEtherType);
  p->mBlkHdr.mFlags |= M_PKTHDR;
  p->mBlkHdr.mLen = static_cast<int>(ulFrame);
  p->mBlkPktHdr.len = static_cast<int>(ulFrame);
  *ppFrame = p;
  return 0;
}

M_BLK_ID CL_SyncCommProt::PrepareTelegram(const uint8_t* pDest, uint16_t uwCounter, uint16_t uwCode,
                                          uint16_t uwSize) {
  M_BLK_ID p = nullptr;
  if (PrepareEtherTelegram(pDest, &p, kSyncTelHeader + uwSize) != 0) return nullptr;
  uint8_t* pb = reinterpret_cast<uint8_t*>(p->mBlkHdr.mData) + kSyncEtherHeader;
  Put16(pb, m_uwHeaderWord);
  Put16(pb + 2, uwCounter);
  Put16(pb + 4, uwSize);
  Put16(pb + 6, uwCode);
  Put16(pb + 8, uwSize);
  return p;
}

int32_t CL_SyncCommProt::SendMblk(M_BLK_ID pFrame, const void* pPayload, uint16_t uwSize) {
  if (pFrame == nullptr) return kErrMuxSend;
  std::memcpy(pFrame->mBlkHdr.mData + kSyncFrameHeader, pPayload, uwSize);
  if (muxSend(m_pMuxCookie, pFrame) == OK) return 0;
  // A refused frame stays the sender's here, blocked device or not.
  netMblkClChainFree(pFrame);
  return kErrMuxSend;
}

int32_t CL_SyncCommProt::SendTelegram(const char* pcDestination, uint16_t uwCode, const void* pPayload,
                                      uint16_t uwSize) {
  if (m_pMuxCookie == nullptr) return Fail("CL_SyncCommProt::SendTelegram", -1);
  uint8_t abDest[6];
  if (GetEtherAdd(pcDestination, abDest) != 0) return Fail("CL_SyncCommProt::SendTelegram", kErrNoEtherAdd);
  const uint16_t uwCounter = IncTelCnt();
  M_BLK_ID p = PrepareTelegram(abDest, uwCounter, uwCode, uwSize);
  if (p == nullptr) return Fail("CL_SyncCommProt::SendTelegram", kErrNoBuffer);
  const int32_t lResult = SendMblk(p, pPayload, uwSize);
  return lResult == 0 ? 0 : Fail("CL_SyncCommProt::SendTelegram", lResult);
}

int32_t CL_SyncCommProt::SendSyncDataOut(unsigned short uiID, unsigned int ulTime, unsigned int ulPosition,
                                         const unsigned int* pulUserData) {
  if (g_pSync == nullptr) return -1;
  SyncDataOut st{};
  st.uiID = uiID;
  st.ulLastSendTime = ulTime;
  st.ulLastSendPos = ulPosition;
  if (pulUserData != nullptr) std::memcpy(st.ulUserData, pulUserData, sizeof st.ulUserData);
  return SendTelegram(g_pSync->MultiCastAddress, &st) == 0 ? 0 : -1;
}

int32_t CL_SyncCommProt::GetEtherAdd(const char* pcAddress, uint8_t* pEthernet) {
  const char* pc = pcAddress != nullptr ? pcAddress : "";
  const uint32_t a = inet_addr(pc);
  if (bEnableDbg) std::printf("Ip Add (hex) 0x%x\n", a);
  if (a == 0xFFFFFFFFu) {
    std::memset(pEthernet, 0xFF, 6);
    SYNC_LOG(kLogLevel, "broadcast address\n");
    return 0;
  }
  const uint32_t h = static_cast<uint32_t>(inet_network(pc));
  const uint8_t o2 = static_cast<uint8_t>(h >> 16), o3 = static_cast<uint8_t>(h >> 8), o4 = static_cast<uint8_t>(h);
  const uint32_t r = static_cast<uint32_t>(o4) << 24 | static_cast<uint32_t>(o3) << 16 |
                     static_cast<uint32_t>(o2) << 8 | (h >> 24);
  if (h > 0xE0640000u && r < 0xE0640100u) {
    const uint8_t ab[6] = {0x01, 0x00, 0x5E, static_cast<uint8_t>(o2 & 0x7F), o3, o4};
    std::memcpy(pEthernet, ab, 6);
    SYNC_LOG(kLogLevel, "multicast address\n");
    return 0;
  }
  if (m_pAddressCache == nullptr) return Fail("CL_SyncCommProt::GetEtherAdd", kErrNoEtherAdd);
  taskLock();
  for (int i = 0; i < m_pAddressCache->lCount; ++i) {
    if (m_pAddressCache->astEntry[i].ulIPAdd == a) {
      std::memcpy(pEthernet, m_pAddressCache->astEntry[i].abEtherAdd, 6);
      taskUnlock();
      return 0;
    }
  }
  taskUnlock();
  char abMac[6];
  if (arpResolve(pc, abMac, 1, 1) != OK) return Fail("CL_SyncCommProt::GetEtherAdd", kErrNoEtherAdd);
  taskLock();
  if (m_pAddressCache->lCount >= kAddressCacheEntries) {
    taskUnlock();
    return Fail("CL_SyncCommProt::GetEtherAdd", kErrNoEtherAdd);
  }
  S_AddressCacheEntry& e = m_pAddressCache->astEntry[m_pAddressCache->lCount];
  e.ulIPAdd = a;
  std::snprintf(e.acIPAdd, sizeof e.acIPAdd, "%s", pc);
  std::memcpy(e.abEtherAdd, abMac, 6);
  ++m_pAddressCache->lCount;
  taskUnlock();
  std::memcpy(pEthernet, abMac, 6);
  SYNC_LOG(kLogLevel, "%02x:%02x:%02x:%02x:%02x:%02x\n", pEthernet[0], pEthernet[1], pEthernet[2], pEthernet[3],
           pEthernet[4], pEthernet[5]);
  return 0;
}

void CL_SyncCommProt::ShowEtherAdd() {
  if (m_pAddressCache == nullptr || m_pAddressCache->lCount == 0) {
    SYNC_LOG(kLogLevel, "Empty list\n");
    return;
  }
  SYNC_LOG(kLogLevel, "Add List has %d entries\n", m_pAddressCache->lCount);
  for (int i = 0; i < m_pAddressCache->lCount; ++i) {
    const S_AddressCacheEntry& e = m_pAddressCache->astEntry[i];
    SYNC_LOG(kLogLevel, "IPAdd=%s\n", e.acIPAdd);
    SYNC_LOG(kLogLevel, "EtherAdd=%02x:%02x:%02x:%02x:%02x:%02x\n", e.abEtherAdd[0], e.abEtherAdd[1],
             e.abEtherAdd[2], e.abEtherAdd[3], e.abEtherAdd[4], e.abEtherAdd[5]);
    SYNC_LOG(kLogLevel, "dwIPAdd=0x%x\n", e.ulIPAdd);
  }
}

int32_t CL_SyncCommProt::JoinGroup(const char* pcGroup) {
  SYNC_LOG(kLogLevel, "Join Group=%s\n", pcGroup != nullptr ? pcGroup : "");
  uint8_t ab[6];
  const int32_t l = GetEtherAdd(pcGroup, ab);
  if (l != 0) return Fail("CL_SyncCommProt::JoinGroup", l);
  SYNC_LOG(kLogLevel, "%02x:%02x:%02x:%02x:%02x:%02x\n", ab[0], ab[1], ab[2], ab[3], ab[4], ab[5]);
  if (muxMCastAddrAdd(m_pMuxCookie, reinterpret_cast<char*>(ab)) != OK)
    return Fail("CL_SyncCommProt::JoinGroup", kErrJoinGroup);
  return 0;
}

int32_t CL_SyncCommProt::DisjoinGroup(const char* pcGroup) {
  SYNC_LOG(kLogLevel, "Disjoin Group=%s\n", pcGroup != nullptr ? pcGroup : "");
  uint8_t ab[6];
  const int32_t l = GetEtherAdd(pcGroup, ab);
  if (l != 0) return Fail("CL_SyncCommProt::DisjoinGroup", l);
  SYNC_LOG(kLogLevel, "%02x:%02x:%02x:%02x:%02x:%02x\n", ab[0], ab[1], ab[2], ab[3], ab[4], ab[5]);
  if (muxMCastAddrDel(m_pMuxCookie, reinterpret_cast<char*>(ab)) != OK)
    return Fail("CL_SyncCommProt::DisjoinGroup", kErrDisjoinGroup);
  return 0;
}

int32_t CL_SyncCommProt::GetMulticastList(MULTI_TABLE* pTable) {
  if (m_pMuxCookie == nullptr || pTable == nullptr) return -1;
  return muxMCastAddrGet(m_pMuxCookie, pTable) == OK ? 0 : -1;
}

int32_t CL_SyncCommProt::OpenSyncSocket(const char* pcLocal, const char* pcGroup, unsigned short uwPort) {
  static const char* const kName = "CL_SyncCommProt::OpenSyncSocket";
  CloseSyncSocket();
  const int fd = vx::socket(AF_INET, SOCK_DGRAM, 0);
  if (fd < 0) {
    SYNC_LOG(kLogLevel, "%s: Error:cannot open recv socket\n", kName);
    return -1;
  }
  iosSocketAdd(fd);
  const char* pcFailed = nullptr;
  const int lOn = 1;
  sockaddr_in stAddr{};
  stAddr.sin_family = AF_INET;
  stAddr.sin_port = htons(uwPort);
  stAddr.sin_addr.s_addr = inet_addr(pcGroup != nullptr ? pcGroup : "");
  ip_mreq stReq{};
  stReq.imr_multiaddr.s_addr = stAddr.sin_addr.s_addr;
  stReq.imr_interface.s_addr = inet_addr(pcLocal != nullptr ? pcLocal : "");
  if (vx::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &lOn, sizeof lOn) != 0 ||
      vx::bind(fd, reinterpret_cast<sockaddr*>(&stAddr), sizeof stAddr) != 0) {
    pcFailed = "%s: Error:cannot bind a port number to the socket\n";
  } else if (vx::setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &stReq, sizeof stReq) != 0) {
    pcFailed = "%s: Error: IP_ADD_MEMBERSHIP\n";
  } else if (::shutdown(fd, SHUT_RDWR) != 0 && errno != ENOTCONN) {
    // The host reports an unconnected datagram socket as not connected
    // although the shut-down took effect.
    pcFailed = "%s: Error: shutdown\n";
  }
  if (pcFailed != nullptr) {
    SYNC_LOG(kLogLevel, pcFailed, kName);
    vx::close(fd);
    m_iSyncSocketDesc = -1;
    return -1;
  }
  m_iSyncSocketDesc = static_cast<int16_t>(fd);
  return 0;
}

int32_t CL_SyncCommProt::CloseSyncSocket() {
  if (m_iSyncSocketDesc >= 0) {
    vx::close(m_iSyncSocketDesc);
    m_iSyncSocketDesc = -1;
    taskDelay(sysClkRateGet());
  }
  return 0;
}

int32_t CL_SyncCommProt::PingTarget(const char* pcAddress) {
  char ac[25];
  std::snprintf(ac, sizeof ac, "%s %s", "-silent", pcAddress != nullptr ? pcAddress : "");
  if (ping(ac, 0, 0) == OK) return 0;
  SYNC_LOG(kLogLevel, "Controller %s doesn't answer\n", pcAddress != nullptr ? pcAddress : "");
  return -1;
}

int CL_SyncCommProt::ReceiveFrame(long lType, M_BLK_ID pFrame, const LL_HDR_INFO* pHeader) {
  if (pFrame == nullptr || pHeader == nullptr) return FALSE;
  if (lType != kSyncEtherType) {
    uint8_t abInner[2] = {};
    if (lType != kTypeTagged ||
        netMblkOffsetToBufCopy(pFrame, pHeader->dataOffset + 2, reinterpret_cast<char*>(abInner), 2, nullptr) != 2 ||
        (abInner[0] << 8 | abInner[1]) != kSyncEtherType)
      return FALSE;
  }
  CL_Sync* pSync = g_pSync;
  if (pSync == nullptr) return FALSE;
  if (m_ulReceiveBusy) return FALSE;
  m_ulReceiveBusy = 1;
  taskLock();
  const int lKey = intLock();
  uint32_t t = CL_Sync::GetRelOffsetUs();
  const uint16_t uwCycleUs = CL_Sync::GetCycleTimeUs();
  const int32_t lIntOffsetUs = g_pSercos3 != nullptr ? static_cast<int32_t>(g_pSercos3->m_ulTimer0Us) : 0;
  if (static_cast<int32_t>(t) <= lIntOffsetUs) t += uwCycleUs;
  g_lStackENDRcvRtnTimeStamp = static_cast<int32_t>(t);
  RxUserTelegram stRx{};
  stRx.ulLocalTimeStamp = pSync->GetLocalSercosCycles() * uwCycleUs +
                          static_cast<uint32_t>(pSync->GetDiffRemoteTimeStampSercosCycleOffsetToRtpStart()) +
                          static_cast<uint32_t>(g_lSyncCommProtMAX_RTP_DELAY_US) + t;
  stRx.ulLocalTimer1 = static_cast<uint32_t>(QuorvaneGetTimer1Iec());
  stRx.ulTsc = CL_TimeDiff::GetTsc();
  intUnlock(lKey);
  const int lLen = netMblkChainLength(pFrame);
  auto copyAddress = [&](uint8_t* pTo, int lOffset, int lSize) {
    if (lOffset >= 0 && lSize == 6 && lOffset + 6 <= lLen)
      netMblkOffsetToBufCopy(pFrame, lOffset, reinterpret_cast<char*>(pTo), 6, nullptr);
  };
  copyAddress(stRx.abSource, pHeader->srcAddrOffset, pHeader->srcSize);
  copyAddress(stRx.abDestination, pHeader->destAddrOffset, pHeader->destSize);
  stRx.uwType = static_cast<uint16_t>(lType);
  stRx.uwLength = static_cast<uint16_t>(pFrame->mBlkHdr.mLen);
  const int lCopied = pHeader->dataOffset < 0 ? 0
                                              : netMblkOffsetToBufCopy(pFrame, pHeader->dataOffset,
                                                                       reinterpret_cast<char*>(stRx.abData),
                                                                       static_cast<int>(sizeof stRx.abData), nullptr);
  if (lCopied <= 0) {
    if (bEnableDbg) std::printf("Error: cannot get data");
    netMblkClChainFree(pFrame);
    m_ulReceiveBusy = 0;
    taskUnlock();
    return TRUE;
  }
  stRx.uwCopied = static_cast<uint16_t>(lCopied);
  if (m_pRxQueue != nullptr) m_pRxQueue->InsertElement(stRx);
  taskUnlock();
  if (bEnableDbg) {
    std::printf("RxInt:SercosCycles=%d,Saved LocalTimeStamp=%x\n", static_cast<int>(pSync->GetLocalSercosCycles()),
                stRx.ulLocalTimeStamp);
    std::printf("g_CntReceive=%d\n", g_CntReceive + 1);
  }
  ++g_CntReceive;
  netMblkClChainFree(pFrame);
  if (m_pRxSignal != nullptr) semGive(m_pRxSignal);
  m_ulReceiveBusy = 0;
  return TRUE;
}

void CL_SyncCommProt::SyncRxInterpreterRun() {
  for (;;) {
    if (semTake(m_pRxSignal, WAIT_FOREVER) != OK) {
      taskDelay(1);
      continue;
    }
    CL_Sync* pSync = g_pSync;
    if (pSync == nullptr || pSync->State == SYNC_CLOCK_STATE_IDLE) continue;
    RxUserTelegram stRx;
    taskLock();
    CL_SyncQueue<RxUserTelegram>* pQueue = m_pRxQueue;
    const bool bGot = pQueue != nullptr && pQueue->FIFOExtract(stRx) == 0;
    taskUnlock();
    if (!bGot) continue;
    InterpretTelegram(stRx);
    taskLock();
    const bool bMore = m_pRxQueue != nullptr && !m_pRxQueue->EmptyQueue();
    taskUnlock();
    if (bMore) semGive(m_pRxSignal);
  }
}

uint16_t CL_SyncCommProt::InterpretTelegram(const RxUserTelegram& stRx) {
  const unsigned uOffset = stRx.uwType == kTypeTagged ? 4u : 0u;
  const unsigned uCopied = stRx.uwCopied > sizeof stRx.abData ? sizeof stRx.abData : stRx.uwCopied;
  if (uCopied < uOffset + kSyncTelHeader) {
    SYNC_LOG(kLogLevel, "Telegram too short: %u bytes\n", uCopied);
    return 0;
  }
  const uint8_t* pHeader = stRx.abData + uOffset;
  const uint16_t uwCode = Get16(pHeader + 6);
  if (bEnableDbg) std::printf("TelCode=%x\n", uwCode);
  const uint16_t uwSize = SyncPayloadSize(uwCode);
  if (uwSize == 0 || uwCode == 6) {
    if (BothDebugSwitches()) SYNC_LOG(kLogLevel, "Telegram Code not implemented yet\n");
    return 0;
  }
  // A telegram is read only as far as this frame's bytes reach and only
  // when both its length words give its type's size: anything else would
  // hand bytes of an older telegram to the clock and configuration.
  const uint16_t uwLength = Get16(pHeader + 4), uwLength2 = Get16(pHeader + 8);
  if (uwLength != uwSize || uwLength2 != uwSize || uCopied < uOffset + kSyncTelHeader + uwSize) {
    SYNC_LOG(kLogLevel, "Telegram code %u dropped: length %u/%u, %u bytes, %u expected\n", uwCode, uwLength,
             uwLength2, uCopied - uOffset - kSyncTelHeader, uwSize);
    return 0;
  }
  const uint8_t* pPayload = pHeader + kSyncTelHeader;
  const uint64_t udlSource = SyncEtherAddToNumber(stRx.abSource);
  CL_Sync* pSync = g_pSync;
  const bool bSlave = pSync != nullptr && pSync->m_bIsSyncSlave;
  switch (uwCode) {
    case SYNC_CLOCK_MASTER_TEL_CODE: {
      if (bEnableDbg) std::printf("ulLocalTimeStamp=%x\n", stRx.ulLocalTimeStamp);
      if (g_pSyncSlave != nullptr && pSync != nullptr && udlSource == pSync->m_udlMasterStationAdd) {
        if (g_pSyncSlave->m_pMasterClockQueue == nullptr) return 0;
        SyncClockDataMaster st{stRx.ulLocalTimeStamp, stRx.ulLocalTimer1, stRx.ulTsc,
                               Payload<SyncSubTelDataMaster>(pPayload)};
        g_pSyncSlave->m_pMasterClockQueue->InsertElement(st);
        return uwCode;
      }
      if (g_pSyncMaster != nullptr && std::memcmp(stRx.abDestination, g_pSyncMaster->m_psz_MasterEtherGroupAdd, 6) == 0) {
        taskLock();
        const bool bFirst = m_ulForeignMasterSeen == 0;
        m_ulForeignMasterSeen = 1;
        taskUnlock();
        if (bFirst) SYNC_LOG(kLogLevel, "MasterID already used in your network\n");
        return bFirst ? uwCode : 0;
      }
      return 0;
    }
    case SYNC_CLOCK_SLAVE_TEL_CODE: {
      if (bSlave) return 0;
      const SyncClockDataSlave st{stRx.ulLocalTimeStamp, stRx.ulLocalTimer1, stRx.ulTsc,
                                  Payload<SyncSubTelDataSlave>(pPayload)};
      if (BothDebugSwitches())
        SYNC_LOG(kLogLevel, "SyncSlave: ddSourceMACAdd=0x%08x%08x\nLocalTimeStamp=%x\n",
                 static_cast<unsigned>(udlSource >> 32), static_cast<unsigned>(udlSource), stRx.ulLocalTimeStamp);
      if (g_pSyncModulContr != nullptr) g_pSyncModulContr->SetSyncSlaveClock(&st, udlSource);
      return uwCode;
    }
    case SYNC_DATA_IN_TEL_CODE:
      if (bEnableDbg) std::printf("Received Data_In");
      return 0;
    case SYNC_DATA_OUT_TEL_CODE: {
      const SyncDataOut st = Payload<SyncDataOut>(pPayload);
      if (bEnableDbg)
        std::printf("uiID=%x, ulLastSendTime=%x,ulLastSendPos=%x,ulUserData=%x\n", st.uiID, st.ulLastSendTime,
                    st.ulLastSendPos, st.ulUserData[0]);
      if (g_pSyncDataIn != nullptr && g_pSyncDataIn->m_bEnable && g_pSyncSlave != nullptr && pSync != nullptr &&
          udlSource == pSync->m_udlMasterStationAdd) {
        g_pSyncDataIn->InsertData(st.uiID, st.ulLastSendTime, st.ulLastSendPos, st.ulUserData);
        return uwCode;
      }
      return 0;
    }
    case SYNC_REQUEST_TEL_CODE: {
      if (bEnableDbg) std::printf("Received Master Request");
      if (pSync == nullptr) return 0;
      pSync->RequestTel(Payload<SyncDataMasterRequest>(pPayload).uwCode, stRx.abSource);
      return uwCode;
    }
    case SYNC_MASTER_CONFIG_TEL_CODE: {
      if (bEnableDbg) std::printf("Received Master Configuration");
      if (!bSlave || g_pSyncSlave == nullptr) return 0;
      const SyncDataMasterConfig st = Payload<SyncDataMasterConfig>(pPayload);
      g_pSyncSlave->SetMasterConfig(&st);
      return uwCode;
    }
    case SYNC_SLAVE_CONFIG_TEL_CODE: {
      if (bEnableDbg) {
        std::printf("Received Slave Configuration");
        std::printf("ulLocalTimeStamp=%x\n", stRx.ulLocalTimeStamp);
      }
      const SyncDataSlaveConfig st = Payload<SyncDataSlaveConfig>(pPayload);
      if (g_pSyncModulContr != nullptr) g_pSyncModulContr->SetSlaveConfig(&st, stRx.ulLocalTimeStamp);
      return uwCode;
    }
    case SYNC_PUBLISHER_CONFIG_TEL_CODE: {
      if (!bSlave) return 0;
      const SyncDataPublisherConfig st = Payload<SyncDataPublisherConfig>(pPayload);
      if (BothDebugSwitches())
        SYNC_LOG(kLogLevel,
                 "Publisher Config: ddSourceMACAdd=0x%08x%08x\nPublisherID=%d,uiSyncDataCycleTime=%d,uiSyncDataDelay=%d\n",
                 static_cast<unsigned>(udlSource >> 32), static_cast<unsigned>(udlSource), st.PublisherID,
                 st.uiSyncDataCycleTime, st.uiSyncDataDelay);
      if (g_pSyncDataIn == nullptr || !g_pSyncDataIn->m_bEnable || g_pSyncDataIn->m_uwDataID != st.PublisherID)
        return 0;
      g_pSyncDataIn->SetSyncDataOutInfo(st.uiSyncDataCycleTime, st.uiSyncDataDelay);
      return uwCode;
    }
    case SYNC_SUBSCRIBER_CONFIG_TEL_CODE:
      return 0;
    case SYNC_DIAGNOSIS_TEL_CODE: {
      if (BothDebugSwitches()) SYNC_LOG(kLogLevel, "SYNC_DIAGNOSIS_TEL_CODE\n");
      const SyncSubTelDataDiagnosis st = Payload<SyncSubTelDataDiagnosis>(pPayload);
      if (g_pSyncModulContr != nullptr) g_pSyncModulContr->SetDiagCode(&st, udlSource);
      if (g_pSyncSlave != nullptr) g_pSyncSlave->SetDiagCode(&st);
      return uwCode;
    }
    case SYNC_PROT_VER_TEL_CODE: {
      const uint16_t uwVersion = Payload<SyncDataProtocolVersion>(pPayload).uwProtVersion;
      if (BothDebugSwitches())
        SYNC_LOG(kLogLevel, "SourceAdd=%x,ProtVer=%04x\n", static_cast<unsigned>(udlSource), uwVersion);
      if (bSlave) {
        taskLock();
        pSync->m_uwRemoteProtVersion = uwVersion;
        taskUnlock();
      } else if (g_pSyncModulContr != nullptr) {
        g_pSyncModulContr->SetProtVersion(udlSource, uwVersion);
      }
      return uwCode;
    }
    case SYNC_CRT_STATE_TEL_CODE: {
      const uint32_t ulState = Payload<SyncDataCrtState>(pPayload).ulState;
      if (BothDebugSwitches()) SYNC_LOG(kLogLevel, "Set crt state telegram\n");
      if (g_pSyncModulContr != nullptr) g_pSyncModulContr->SetCrtState(udlSource, ulState);
      SYNC_LOG(kLogLevel, "Set crt state telegram=%d\n", static_cast<int>(ulState));
      return uwCode;
    }
    default:
      return 0;
  }
}

extern "C" {

int StackENDRcvRtn(void*, long lType, M_BLK_ID pFrame, LL_HDR_INFO* pHeader, void* pObject) {
  CL_SyncCommProt* p = pObject != nullptr ? static_cast<CL_SyncCommProt*>(pObject) : g_pSyncCommProt;
  return p != nullptr ? p->ReceiveFrame(lType, pFrame, pHeader) : FALSE;
}

int StackENDShutdownRtn(void*, void*) {
  if (bEnableDbg) std::printf("Shuting Down");
  return 0;
}

int StackENDRestartRtn(void*, void*) { return 0; }

void StackENDErrorRtn(END_OBJ* pDevice, void* pError, void* pObject) {
  const CL_SyncCommProt* p = static_cast<const CL_SyncCommProt*>(pObject);
  if (p == nullptr || p->GetMuxCookie() == nullptr || !bEnableDbg || pDevice == nullptr || pError == nullptr) return;
  const END_ERR* pErr = static_cast<const END_ERR*>(pError);
  if (pErr->pMesg != nullptr)
    std::printf("Device=%s%d\n,Error Code=%d,Error Msg:%s\n", pDevice->devObject.name, pDevice->devObject.unit,
                pErr->errCode, pErr->pMesg);
}

int SyncRxInterpreterFunc(CL_SyncCommProt* pThis) {
  if (pThis != nullptr) pThis->SyncRxInterpreterRun();
  return 0;
}

int TestAddList(const char* pcAddress) {
  if (g_pSyncCommProt == nullptr) return -1;
  uint8_t ab[6];
  const int32_t l = g_pSyncCommProt->GetEtherAdd(pcAddress, ab);
  if (l != 0) std::printf("Cannot get Add");
  g_pSyncCommProt->ShowEtherAdd();
  return l;
}

int GetMulti(void) {
  if (g_pSync == nullptr || g_pSync->GetSyncCommProt() == nullptr) return -1;
  char abTable[6 * ETHER_MULTI_MAX];
  MULTI_TABLE stTable{static_cast<int>(sizeof abTable), abTable};
  if (g_pSync->GetSyncCommProt()->GetMulticastList(&stTable) != 0) return -1;
  std::printf("Length table=%ld,entries=", static_cast<long>(stTable.len));
  for (int i = 0; i < stTable.len && i < static_cast<int>(sizeof abTable); ++i) {
    if (i % 6 == 0) std::printf("\nAdd=%d ", i / 6 + 1);
    std::printf("%02x", static_cast<uint8_t>(abTable[i]));
  }
  std::printf("\n");
  return 0;
}

}  // extern "C"
