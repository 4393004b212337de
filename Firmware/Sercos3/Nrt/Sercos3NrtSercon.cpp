// The IP channel's packet path on the master core: channel set-up,
// control registers, transmission on one or both bus ports, reception,
// the port table that learns on which port each address was seen, and the
// master driver's callbacks.

#include <cstdio>
#include <cstring>
#include <new>

#include "Kel7Parameter.h"
#include "NetUtility.h"
#include "QSMD.h"
#include "QSMD_HAL.h"
#include "QuorvanePCOrfbusQk1Serc.h"
#include "Sercos3.h"
#include "Sercos3App.h"
#include "Sercos3Nrt.h"
#include "Sercos3NrtDiag.h"
#include "Sercos3NrtLog.h"
#include "ifLib.h"
#include "msgQLib.h"
#include "regAccess.h"

QSMD_HAL_STRUCT* g_pSercos3NrtHAL = nullptr;
uint8_t* g_pulSercos3NrtPacketReceiveTmp = nullptr;
uint8_t* g_pulSercos3NrtPacketSendTmp = nullptr;
MSG_Q_ID g_pmsgqSercos3NrtTxBuffer = nullptr;
uint8_t g_ucSercos3NrtMACAddress[6] = {};
uint32_t g_ulIPControlRegisterBase = 0x503;
uint32_t g_ulSercos3NrtSERCON_BaseAddr = 0;
uint32_t g_ulSercos3NrtSERCON_TxRam = 0;
uint32_t g_ulSercos3NrtSERCON_RxRam = 0;
HASH_ID g_pSercos3NrtPortTbl = nullptr;
int32_t g_lSercos3NrtPortTblNodesCount = 0;
uint32_t g_ulSercos3NrtRxDropped = 0;

namespace {

constexpr uint32_t kColBufDisable = 0x20;
constexpr uint16_t kTxFirst = 0x18, kTxLast = 0x1F;
constexpr uint16_t kRx1First = 0x30, kRx1Last = 0x37, kRx2First = 0x38, kRx2Last = 0x3F;
constexpr int kPortTblSizeLog2 = 10;
constexpr int kFcsBytes = 4;
constexpr int kMinLearnBytes = 14;
// A port never holds more frames than its 2 KiB range has segments; the
// bound only keeps a misbehaving core from holding the job.
constexpr int kMaxFramesPerRun = 64;

const QSMD_DRIVER_CB kCallbacks = {&Sercos3NrtTalveraRxTxRamAlloc, &Sercos3NrtTalveraS3Event,
                                   &Sercos3NrtTalveraS3EventFromISR};

// One lock over every table operation (the real-time cycle takes it too).
SEM_ID s_semPortTbl = nullptr;
int32_t s_lPortTblEntries = 0;

struct PortTblLock {
  PortTblLock() {
    if (s_semPortTbl != nullptr) semTake(s_semPortTbl, WAIT_FOREVER);
  }
  ~PortTblLock() {
    if (s_semPortTbl != nullptr) semGive(s_semPortTbl);
  }
};

uint16_t ReadControl(uint16_t usPort) {
  const RegWindow r(reinterpret_cast<uintptr_t>(g_pSercos3NrtHAL->prSERC_Reg));
  return r.read16(usPort == QSMD_HAL_PORT1 ? QSMD_REG_IP_CTRL_P1 : QSMD_REG_IP_CTRL_P2);
}

uint32_t PortStatus(uint16_t usPort) {
  uint32_t ul = 0;
  QSMD_HAL_GetIPStatusRegister(g_pSercos3NrtHAL, &ul, usPort);
  return ul;
}

// Rewrites the control registers; logs, never records.
int32_t PutControlRegisters() {
  if (g_pQSMD_InstanceForNrtDriver == nullptr) return SERCOS3NRT_ERR_QSMDINSTANCE_NOT_FOUND;
  if (g_pSercos3NrtHAL == nullptr) return SERCOS3NRT_ERR_NRTDRIVER_NOT_INITIALIZED;
  uint32_t ulValue = g_ulIPControlRegisterBase;
  const uint16_t t = g_pQSMD_InstanceForNrtDriver->usQSMD_Topology;
  if (t == QSMD_NO_LINK || t == QSMD_TOPOLOGY_RING || t == QSMD_TOPOLOGY_DEFECT_RING) ulValue |= kColBufDisable;
  for (uint16_t usPort : {QSMD_HAL_PORT1, QSMD_HAL_PORT2}) {
    if (ReadControl(usPort) == ulValue) {
      NRT_LOG(0x10000000, "Sercos3NrtSERCONPutIPControlRegisters(): Nothing to change for PORT%u;\n", usPort);
      continue;
    }
    QSMD_HAL_PutIPControlRegister(g_pSercos3NrtHAL, ulValue, usPort);
    if (ReadControl(usPort) != ulValue) {
      NRT_LOG(0x10000000, "Sercos3NrtSERCONPutIPControlRegisters(): QSMD_HAL_PutIPControlRegister(0x%x) PORT%u failed...\n",
              ulValue, usPort);
      return SERCOS3NRT_ERR_PUTCONTROLREGISTERS_FAILED;
    }
  }
  return 0;
}

int32_t Fail(int32_t lCode) {
  NRT_SET(Sercos3NrtSERCONInitialize, lCode);
  return lCode;
}

// Reads what waits on one port; its first failure or 0. A frame whose
// descriptor fails is released all the same, so that the next ones of
// that port are still read.
int32_t ReadPort(uint16_t usPort, sercos3nrt_drv_ctrl* p) {
  int32_t lFirst = 0;
  auto failed = [&](int32_t lCode) {
    if (lFirst == 0) lFirst = lCode;
    g_ulSercos3NrtRxDropped++;
    QSMD_HAL_ClearIPRxStack(g_pSercos3NrtHAL, usPort);
  };
  END_OBJ* pEnd = &p->Sercos3NrtEndObj;
  for (int i = 0; i < kMaxFramesPerRun && (PortStatus(usPort) & QSMD_IP_RX_BUFFER_READY); ++i) {
    uint32_t ulStack = 0;
    QSMD_HAL_ReadIPRxStack(g_pSercos3NrtHAL, &ulStack, usPort);
    const int lLen = static_cast<int>(ulStack >> 16);
    const uint32_t ulOffset = (ulStack & 0xFFFF) * QSMD_HAL_IP_RAM_SEG_SIZE;
    NRT_LOG(0x8, "Sercos3NrtSERCONReadPackets(): PORT%u length=%d offset=0x%x;\n", usPort, lLen, ulOffset);
    // Shorter than its check sequence is no frame: its length would wrap.
    if (lLen < kFcsBytes || lLen > SERCOS3NRT_FRAME_MAX) {
      NRT_LOG(0x8, "INVALID PACKET LENGTH = %d;\n", lLen);
      failed(SERCOS3NRT_ERR_READ_INVALID_PACKETSIZE);
      continue;
    }
    if (QSMD_HAL_IPGetPacket(g_pSercos3NrtHAL, ulOffset, g_pulSercos3NrtPacketReceiveTmp, lLen) != QSMD_NO_ERROR) {
      failed(SERCOS3NRT_ERR_READ_PACKET_FAILED);
      continue;
    }
    Sercos3NrtDumpRxFrame(g_pulSercos3NrtPacketReceiveTmp, lLen);
    if (lLen >= kMinLearnBytes) {
      char acKey[18];
      Sercos3NrtMacToKey(g_pulSercos3NrtPacketReceiveTmp + 6, acKey);
      Sercos3NrtPortTblInsert(g_pSercos3NrtPortTbl, acKey, usPort);
    }
    M_BLK_ID m = netTupleGet(pEnd->pNetPool, lLen, M_DONTWAIT, MT_DATA, 1);
    if (m == nullptr) {
      failed(SERCOS3NRT_ERR_READ_MBLK_ALLOC_FAILED);
      continue;
    }
    m->mBlkHdr.mFlags |= M_PKTHDR | M_EXT;
    const int lData = lLen - kFcsBytes;
    m->mBlkHdr.mLen = lData;
    m->mBlkPktHdr.len = lData;
    if (netMblkFromBufCopy(m, reinterpret_cast<const char*>(g_pulSercos3NrtPacketReceiveTmp), 0, lData, M_DONTWAIT,
                           nullptr) != lData) {
      netMblkClChainFree(m);
      failed(SERCOS3NRT_ERR_READ_COPY_PACKET_TO_MBLK_FAILED);
      continue;
    }
    if (pEnd->receiveRtn != nullptr)
      pEnd->receiveRtn(pEnd, m);
    else
      netMblkClChainFree(m);
    QSMD_HAL_ClearIPRxStack(g_pSercos3NrtHAL, usPort);
  }
  return lFirst;
}

struct KeyNode {
  HASH_NODE node;
  const char* pcKey;
};

}  // namespace

void Sercos3NrtMacToKey(const uint8_t* m, char* pcKey) {
  std::snprintf(pcKey, 18, "%02x:%02x:%02x:%02x:%02x:%02x", m[0], m[1], m[2], m[3], m[4], m[5]);
}

extern "C" {

int32_t Sercos3NrtSERCONInitialize(void) {
  NRT_ENTRY();
  QSMD_INSTANCE* pInst = g_pQSMD_InstanceForNrtDriver;
  if (pInst == nullptr) return Fail(SERCOS3NRT_ERR_QSMDINSTANCE_NOT_FOUND);
  g_pSercos3NrtHAL = &pInst->rQSMD_HAL;
  if (QSMD_HAL_InitDriverCB(g_pSercos3NrtHAL, nullptr, &kCallbacks) != QSMD_NO_ERROR)
    return Fail(SERCOS3NRT_ERR_TALVERACB_REGISTRATION_FAILED);
  const uintptr_t ulBase = CL_QuorvanePCOrfbusQk1Serc::GetBaseAddrSerc3();
  g_ulSercos3NrtSERCON_BaseAddr = static_cast<uint32_t>(ulBase);
  g_ulSercos3NrtSERCON_TxRam = static_cast<uint32_t>(ulBase + 0x4000);
  g_ulSercos3NrtSERCON_RxRam = static_cast<uint32_t>(ulBase + 0xC000);
  if (g_pulSercos3NrtPacketReceiveTmp == nullptr)
    g_pulSercos3NrtPacketReceiveTmp = new (std::nothrow) uint8_t[SERCOS3NRT_FRAME_MAX];
  if (g_pulSercos3NrtPacketSendTmp == nullptr)
    g_pulSercos3NrtPacketSendTmp = new (std::nothrow) uint8_t[SERCOS3NRT_FRAME_MAX];
  if (g_pulSercos3NrtPacketReceiveTmp == nullptr || g_pulSercos3NrtPacketSendTmp == nullptr) {
    NRT_LOG(0x1, "Sercos3NrtSERCONInitialize(): malloc(6 + 6 + 2 + QSMD_ETHERNET_MTU_MAX + 4) failed;\n");
    return Fail(SERCOS3NRT_ERR_TEMP_PACKET_NOT_ALLOCATED);
  }
  if (g_pmsgqSercos3NrtTxBuffer == nullptr)
    g_pmsgqSercos3NrtTxBuffer = msgQCreate(SERCOS3NRT_TXQUEUE, sizeof(uint32_t), MSG_Q_FIFO);
  if (g_pmsgqSercos3NrtTxBuffer == nullptr) {
    NRT_LOG(0x1, "Sercos3NrtSERCONInitialize(): msgQCreate() for tx-buffer failed;\n");
    return Fail(SERCOS3NRT_ERR_TXBUFFER_NOT_ALLOCATED);
  }
  uint8_t aucMac[6];
  if (ifGetMacAddress(g_pcEthernetContrName, aucMac) != OK) return Fail(SERCOS3NRT_ERR_MACADDRESS_NOT_WRITABLE);
  aucMac[5] = static_cast<uint8_t>(aucMac[5] + 1);
  std::memcpy(g_ucSercos3NrtMACAddress, aucMac, 6);
  QSMD_HAL_SetMacAddress(g_pSercos3NrtHAL, aucMac);
  uint8_t aucBack[6];
  QSMD_HAL_GetMacAddress(g_pSercos3NrtHAL, aucBack);
  if (std::memcmp(aucBack, aucMac, 6) != 0) {
    NRT_LOG(0x1, "Sercos3NrtSERCONInitialize(): Address not set successfully;\n");
    return Fail(SERCOS3NRT_ERR_MACADDRESS_NOT_WRITABLE);
  }
  if (QSMD_HAL_ConfigIPTxDescriptor(g_pSercos3NrtHAL, kTxFirst, kTxLast, QSMD_HAL_PORT_BOTH) != QSMD_NO_ERROR)
    return Fail(SERCOS3NRT_ERR_TXDESCRIPTORCONFIG_FAILED);
  if (QSMD_HAL_ConfigIPRxDescriptor(g_pSercos3NrtHAL, kRx1First, kRx1Last, QSMD_HAL_PORT1) != QSMD_NO_ERROR ||
      QSMD_HAL_ConfigIPRxDescriptor(g_pSercos3NrtHAL, kRx2First, kRx2Last, QSMD_HAL_PORT2) != QSMD_NO_ERROR)
    return Fail(SERCOS3NRT_ERR_RXDESCRIPTORCONFIG_FAILED);
  NRT_LOG(0x1, "Sercos3NrtSERCONInitialize(): TxRamInUse=0x%x, RxRamInUse=0x%x;\n", g_pSercos3NrtHAL->ulTxRamInUse,
          g_pSercos3NrtHAL->ulRxRamInUse);
  g_ulIPControlRegisterBase = 0x503;
  NRT_LOG(0x08000000, "Sercos3NrtSERCONInitialize(): Topology=%u;\n", pInst->usQSMD_Topology);
  if (Sercos3NrtSERCONPutIPControlRegisters() != 0) return Fail(SERCOS3NRT_ERR_PUTCONTROLREGISTERS_FAILED);
  NRT_SET(Sercos3NrtSERCONInitialize, SERCOS3NRT_ERR_OK);
  NRT_EXIT();
  return 0;
}

int32_t Sercos3NrtSERCONPutIPControlRegisters(void) {
  const int32_t r = PutControlRegisters();
  NRT_SET(Sercos3NrtSERCONPutIPControlRegisters, r);
  return r;
}

int32_t Sercos3NrtGetControlRegisters(uint16_t* puwPort1, uint16_t* puwPort2) {
  if (puwPort1 == nullptr || puwPort2 == nullptr) return SERCOS3NRT_ERR_PARAMETER;
  if (g_pSercos3NrtHAL == nullptr) return SERCOS3NRT_ERR_NRTDRIVER_NOT_INITIALIZED;
  *puwPort1 = ReadControl(QSMD_HAL_PORT1);
  *puwPort2 = ReadControl(QSMD_HAL_PORT2);
  return 0;
}

int32_t Sercos3NrtSERCONReadPackets(uint16_t usPort, sercos3nrt_drv_ctrl* p) {
  auto done = [](int32_t r) {
    NRT_SET(Sercos3NrtSERCONReadPackets, r);
    return r;
  };
  if (p == nullptr) return done(SERCOS3NRT_ERR_PARAMETER);
  if (g_pSercos3NrtHAL == nullptr) return done(SERCOS3NRT_ERR_NRTDRIVER_NOT_INITIALIZED);
  if (usPort == QSMD_HAL_PORT_BOTH) {
    const int32_t r1 = Sercos3NrtSERCONReadPackets(QSMD_HAL_PORT1, p);
    const int32_t r2 = Sercos3NrtSERCONReadPackets(QSMD_HAL_PORT2, p);
    return done(r1 != 0 ? SERCOS3NRT_ERR_PORT1_READ_FAILED : r2 != 0 ? SERCOS3NRT_ERR_PORT2_READ_FAILED : 0);
  }
  if (usPort != QSMD_HAL_PORT1 && usPort != QSMD_HAL_PORT2) return done(SERCOS3NRT_ERR_PARAMETER);
  if (g_pulSercos3NrtPacketReceiveTmp == nullptr) return done(SERCOS3NRT_ERR_TEMP_PACKET_NOT_ALLOCATED);
  return done(ReadPort(usPort, p));
}

int32_t Sercos3NrtPortTblCreate(void) {
  if (s_semPortTbl == nullptr) s_semPortTbl = semMCreate(SEM_Q_PRIORITY | SEM_INVERSION_SAFE | SEM_DELETE_SAFE);
  PortTblLock l;
  if (g_pSercos3NrtPortTbl == nullptr) {
    g_pSercos3NrtPortTbl = hashTblCreate(kPortTblSizeLog2, &hashKeyStrCmp, &hashFuncIterScale, 0);
    s_lPortTblEntries = 0;
  }
  return 0;
}

int32_t Sercos3NrtPortTblCleanup(int bDeleteTable) {
  PortTblLock l;
  g_lSercos3NrtPortTblNodesCount = 0;
  if (g_pSercos3NrtPortTbl == nullptr) return 0;
  hashTblEach(g_pSercos3NrtPortTbl, static_cast<HASH_EACH_RTN>(&Sercos3NrtPortTblDeleteNode),
              reinterpret_cast<_Vx_usr_arg_t>(g_pSercos3NrtPortTbl));
  NRT_LOG(0x20000000, "Sercos3NrtPortTblCleanup(): %d entries deleted;\n", g_lSercos3NrtPortTblNodesCount);
  if (bDeleteTable) {
    hashTblDelete(g_pSercos3NrtPortTbl);
    g_pSercos3NrtPortTbl = nullptr;
  }
  return 0;
}

int32_t Sercos3NrtTalveraRxTxRamAlloc(void*, uint32_t, uint32_t, uint32_t, uint32_t) {
  NRT_LOG(0x08000000, "Sercos3NrtTalveraRxTxRamAlloc() called...\n");
  return 0;
}

int32_t Sercos3NrtTalveraS3Event(void*, QSMD_SIII_EVENT* prEvent) {
  NRT_LOG(0x08000000, "Sercos3NrtTalveraS3Event(): Event=%d;\n", prEvent != nullptr ? static_cast<int>(prEvent->eEventId) : -1);
  NRT_SET(Sercos3NrtTalveraS3Event, SERCOS3NRT_ERR_OK);
  if (prEvent == nullptr || prEvent->eEventId != QSMD_SIII_PHASE_0_REACHED) return 0;
  if (PutControlRegisters() != 0) NRT_SET(Sercos3NrtTalveraS3Event, SERCOS3NRT_ERR_PUTCONTROLREGISTERS_FAILED);
  if (g_pSercos3App == nullptr) {
    NRT_SET(Sercos3NrtTalveraS3Event, SERCOS3NRT_ERR_SERCOS3APPINSTANCE_NOT_FOUND);
    return 0;
  }
  if (g_pSercos3App->m_eState == 6) {
    NRT_LOG(0x08000000, "NRT mode to PHASE0 change detected;\n");
    Sercos3NrtPortTblCleanup(0);
  }
  return 0;
}

int32_t Sercos3NrtTalveraS3EventFromISR(void*, QSMD_SIII_EVENT* prEvent) {
  auto done = [](int32_t r) {
    NRT_SET(Sercos3NrtTalveraS3EventFromISR, r);
    return r;
  };
  if (g_pQSMD_InstanceForNrtDriver == nullptr) return done(SERCOS3NRT_ERR_QSMDINSTANCE_NOT_FOUND);
  if (g_pSercos3 == nullptr) return done(SERCOS3NRT_ERR_SERCOS3INSTANCE_NOT_FOUND);
  if (prEvent == nullptr) return done(SERCOS3NRT_ERR_PARAMETER);
  NRT_LOG(0x08000000, "Sercos3NrtTalveraS3EventFromISR(): Event=%d, Topology=%u;\n",
          static_cast<int>(prEvent->eEventId), g_pQSMD_InstanceForNrtDriver->usQSMD_Topology);
  int32_t r = SERCOS3NRT_ERR_OK;
  const auto e = prEvent->eEventId;
  if (e == QSMD_SIII_RING_BREAK || e == QSMD_SIII_RING_CLOSED) {
    if (PutControlRegisters() != 0) r = SERCOS3NRT_ERR_PUTCONTROLREGISTERS_FAILED;
    NRT_LOG(0x08000000, "Change of physical topology detected;\n");
    Sercos3NrtPortTblCleanup(0);
    if (e == QSMD_SIII_RING_CLOSED)
      g_pSercos3->SetDeviceControlBits(0x800);
    else
      g_pSercos3->ClearDeviceControlBits(0x800);
  }
  done(r);
  return 0;
}

}  // extern "C"

int32_t Sercos3NrtSERCONPutPacketSimple(uint8_t* pucFrame, uint16_t usLength, uint16_t usPort) {
  if (pucFrame == nullptr || usLength == 0) {
    NRT_SET(Sercos3NrtSERCONPutPacketSimple, SERCOS3NRT_ERR_PARAMETER);
    return SERCOS3NRT_ERR_PARAMETER;
  }
  if (g_pSercos3NrtHAL == nullptr) {
    NRT_SET(Sercos3NrtSERCONPutPacketSimple, SERCOS3NRT_ERR_NRTDRIVER_NOT_INITIALIZED);
    return SERCOS3NRT_ERR_NRTDRIVER_NOT_INITIALIZED;
  }
  uint32_t ulOffset;
  if (usPort == QSMD_HAL_PORT1) {
    ulOffset = g_pSercos3NrtHAL->usIPTxRamP1Start;
  } else if (usPort == QSMD_HAL_PORT2) {
    ulOffset = g_pSercos3NrtHAL->usIPTxRamP2Start;
  } else {
    NRT_LOG(0x2, "Sercos3NrtSERCONPutPacketSimple(): QSMD_HAL_IP_PORT unknown => ulTxFrameOffset=%p;\n",
            static_cast<void*>(nullptr));
    return SERCOS3NRT_ERR_PARAMETER;
  }
  if (QSMD_HAL_IPPutPacket(g_pSercos3NrtHAL, ulOffset, pucFrame, usLength) != QSMD_NO_ERROR) {
    NRT_SET(Sercos3NrtSERCONPutPacketSimple, SERCOS3NRT_ERR_WRITE_COPY_DATA_FAILED);
    return SERCOS3NRT_ERR_WRITE_COPY_DATA_FAILED;
  }
  QSMD_HAL_WriteIPTxStack(g_pSercos3NrtHAL, static_cast<uint16_t>(ulOffset / QSMD_HAL_IP_RAM_SEG_SIZE), usLength,
                          usPort);
  Sercos3NrtDumpTxFrame(pucFrame, usLength);
  NRT_SET(Sercos3NrtSERCONPutPacketSimple, SERCOS3NRT_ERR_OK);
  return 0;
}

int32_t Sercos3NrtSERCONPutPacketSimple(uint8_t* pucFrame, uint16_t usLength) {
  if (pucFrame == nullptr || usLength == 0) {
    NRT_SET(Sercos3NrtSERCONPutPacketSimple, SERCOS3NRT_ERR_PARAMETER);
    return SERCOS3NRT_ERR_PARAMETER;
  }
  char acKey[18];
  Sercos3NrtMacToKey(pucFrame, acKey);
  uint16_t usPort = 0;
  const int32_t lFind = Sercos3NrtPortTblFind(g_pSercos3NrtPortTbl, acKey, &usPort);
  NRT_LOG(0x20000000, "Sercos3NrtSERCONPutPacketSimple(): %s -> port %u (lRet=%d);\n", acKey, usPort, lFind);
  if (lFind != 0) return lFind;
  if (usPort == 0) {
    const int32_t r1 = Sercos3NrtSERCONPutPacketSimple(pucFrame, usLength, QSMD_HAL_PORT1);
    const int32_t r2 = Sercos3NrtSERCONPutPacketSimple(pucFrame, usLength, QSMD_HAL_PORT2);
    // The record holds the call's result: a failure on port 1 is not
    // hidden by the success on port 2.
    const int32_t r = r1 != 0 ? r1 : r2;
    NRT_SET(Sercos3NrtSERCONPutPacketSimple, r);
    return r;
  }
  return Sercos3NrtSERCONPutPacketSimple(pucFrame, usLength, usPort);
}

namespace {

int32_t BuildAndPut(const uint8_t* pucDest, const uint8_t* pucSrc, uint16_t usType, uint16_t usLength,
                    const uint8_t* pucPayload, int lPort) {
  if (pucDest == nullptr || pucSrc == nullptr || pucPayload == nullptr) return SERCOS3NRT_ERR_PARAMETER;
  uint8_t auc[SERCOS3NRT_FRAME_MAX];
  const size_t n = std::min<size_t>(usLength, sizeof auc - 14);
  std::memcpy(auc, pucDest, 6);
  std::memcpy(auc + 6, pucSrc, 6);
  auc[12] = static_cast<uint8_t>(usType >> 8);
  auc[13] = static_cast<uint8_t>(usType);
  std::memcpy(auc + 14, pucPayload, n);
  const auto usLen = static_cast<uint16_t>(14 + n);
  return lPort < 0 ? Sercos3NrtSERCONPutPacketSimple(auc, usLen)
                   : Sercos3NrtSERCONPutPacketSimple(auc, usLen, static_cast<uint16_t>(lPort));
}

}  // namespace

int32_t Sercos3NrtSERCONPutPacket(const uint8_t* pucDest, const uint8_t* pucSrc, uint16_t usType, uint16_t usLength,
                                  const uint8_t* pucPayload, uint16_t usPort) {
  return BuildAndPut(pucDest, pucSrc, usType, usLength, pucPayload, usPort);
}

int32_t Sercos3NrtSERCONPutPacket(const uint8_t* pucDest, const uint8_t* pucSrc, uint16_t usType, uint16_t usLength,
                                  const uint8_t* pucPayload) {
  return BuildAndPut(pucDest, pucSrc, usType, usLength, pucPayload, -1);
}

int32_t Sercos3NrtPortTblFind(HASH_ID pTbl, const char* pcKey, SERCOS3NRT_PORTTBL_NODE** ppNode) {
  if (pTbl == nullptr || pcKey == nullptr || ppNode == nullptr) return SERCOS3NRT_PORTTBL_ERR_NULL;
  PortTblLock l;
  KeyNode k{{nullptr}, pcKey};
  *ppNode = reinterpret_cast<SERCOS3NRT_PORTTBL_NODE*>(hashTblFind(pTbl, &k.node, 0));
  return 0;
}

int32_t Sercos3NrtPortTblFind(HASH_ID pTbl, const char* pcKey, uint16_t* pusPort) {
  if (pusPort == nullptr) return SERCOS3NRT_PORTTBL_ERR_NULL;
  *pusPort = 0;
  SERCOS3NRT_PORTTBL_NODE* pNode = nullptr;
  PortTblLock l;
  const int32_t r = Sercos3NrtPortTblFind(pTbl, pcKey, &pNode);
  if (r == 0 && pNode != nullptr) *pusPort = static_cast<uint16_t>(pNode->ulPort);
  return r;
}

int32_t Sercos3NrtPortTblInsert(HASH_ID pTbl, const char* pcKey, uint16_t usPort) {
  if (pTbl == nullptr || pcKey == nullptr) return SERCOS3NRT_PORTTBL_ERR_NULL;
  PortTblLock l;
  SERCOS3NRT_PORTTBL_NODE* pNode = nullptr;
  Sercos3NrtPortTblFind(pTbl, pcKey, &pNode);
  if (pNode != nullptr) {
    pNode->ulPort = usPort;
    return 0;
  }
  // Every new address on the bus costs an entry: the table stays bounded,
  // and an address it cannot keep is simply not learned (frames to it go
  // to both ports).
  if (s_lPortTblEntries >= SERCOS3NRT_PORTTBL_MAX) return 0;
  const size_t n = std::strlen(pcKey) + 1;
  auto* pNew = new (std::nothrow) SERCOS3NRT_PORTTBL_NODE{};
  char* pc = new (std::nothrow) char[n];
  if (pNew == nullptr || pc == nullptr) {
    delete pNew;
    delete[] pc;
    return 0;
  }
  std::memcpy(pc, pcKey, n);
  pNew->pcKey = pc;
  pNew->ulPort = usPort;
  const STATUS s = hashTblPut(pTbl, &pNew->node);
  if (s != OK) {
    delete[] pc;
    delete pNew;
    return s;
  }
  s_lPortTblEntries++;
  return 0;
}

int32_t Sercos3NrtPortTblDeleteNode(HASH_ID pTbl, const char* pcKey) {
  if (pTbl == nullptr || pcKey == nullptr) return SERCOS3NRT_PORTTBL_ERR_NULL;
  PortTblLock l;
  SERCOS3NRT_PORTTBL_NODE* pNode = nullptr;
  Sercos3NrtPortTblFind(pTbl, pcKey, &pNode);
  if (pNode == nullptr) return SERCOS3NRT_PORTTBL_ERR_NO_ENTRY;
  hashTblRemove(pTbl, &pNode->node);
  delete[] pNode->pcKey;
  delete pNode;
  s_lPortTblEntries--;
  return 0;
}

BOOL Sercos3NrtPortTblDeleteNode(HASH_NODE* pNode, _Vx_usr_arg_t pTbl) {
  auto* p = reinterpret_cast<SERCOS3NRT_PORTTBL_NODE*>(pNode);
  // The key is copied first: the deletion frees the node's own.
  char acKey[18] = {};
  std::snprintf(acKey, sizeof acKey, "%s", p->pcKey);
  const int32_t r = Sercos3NrtPortTblDeleteNode(reinterpret_cast<HASH_ID>(pTbl), acKey);
  if (r == 0)
    g_lSercos3NrtPortTblNodesCount++;
  else
    NRT_LOG(0x20000000, "Sercos3NrtPortTblDeleteNode(): deletion failed: lRet=%d;\n", r);
  return TRUE;
}

namespace {

struct Snapshot {
  SERCOS3NRT_PORTTBL_ENTRY* p;
  int32_t lMax;
  int32_t n;
};

BOOL CopyEntry(HASH_NODE* pNode, _Vx_usr_arg_t arg) {
  auto* s = reinterpret_cast<Snapshot*>(arg);
  if (s->n >= s->lMax) return FALSE;
  const auto* e = reinterpret_cast<SERCOS3NRT_PORTTBL_NODE*>(pNode);
  std::snprintf(s->p[s->n].acKey, sizeof s->p[s->n].acKey, "%s", e->pcKey);
  s->p[s->n].ulPort = e->ulPort;
  s->n++;
  return TRUE;
}

}  // namespace

int32_t Sercos3NrtPortTblSnapshot(SERCOS3NRT_PORTTBL_ENTRY* pEntries, int32_t lMax) {
  if (pEntries == nullptr) return SERCOS3NRT_PORTTBL_ERR_NULL;
  PortTblLock l;
  if (g_pSercos3NrtPortTbl == nullptr) return SERCOS3NRT_PORTTBL_ERR_NO_TABLE;
  Snapshot s{pEntries, lMax, 0};
  hashTblEach(g_pSercos3NrtPortTbl, &CopyEntry, reinterpret_cast<_Vx_usr_arg_t>(&s));
  return s.n;
}

int32_t Sercos3NrtPortTblCount() {
  PortTblLock l;
  if (g_pSercos3NrtPortTbl == nullptr) return SERCOS3NRT_PORTTBL_ERR_NO_TABLE;
  return s_lPortTblEntries;
}
