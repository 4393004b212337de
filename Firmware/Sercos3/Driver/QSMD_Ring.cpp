// Ring handling of a running bus: the topology commands in the device
// control word, closing a double line back into a ring and opening a
// ring at a chosen slave or between two neighbours.

#include "QSMD.h"
#include "QSMD_Internal.h"

uint16_t g_usPort1Status = 0, g_usPort2Status = 0, g_usPort1Activ = 0, g_usPort2Activ = 0, g_usLineStatus = 0,
         g_usQSMD_RingDefect = 0;
QSMD_PRIV* g_prSercPrivData = nullptr;
uint32_t g_qsmd_CheckTopo = 0, g_qsmd_NotCheckTopo = 0;

namespace {

constexpr uint16_t kTopologyCommandMask = 0x3000;
constexpr uint16_t kToggleBit = 0x4000;
constexpr uint16_t kEchoMask = 0x7000;
constexpr uint16_t kStepFinished = 0x100;
constexpr uint32_t kOpenWaitMs = 4;
constexpr uint16_t kMaxAddress = 511;

bool IsRing(const QSMD_INSTANCE* prInst) {
  return prInst->usQSMD_Topology == QSMD_TOPOLOGY_RING || prInst->usQSMD_Topology == QSMD_TOPOLOGY_DEFECT_RING;
}

// The slave index of a Sercos address; 0xFFFF for none.
uint16_t SlaveIndex(const QSMD_INSTANCE* prInst, uint16_t usAddress) {
  return usAddress <= kMaxAddress ? prInst->rQSMD_DeviceList.ausSlaveIndex[usAddress] : 0xFFFF;
}

// The ring opening in progress: up to two slaves and their commands.
struct RingOpening {
  uint16_t ausSlave[2];
  uint16_t ausCommand[2];
  uint16_t usCount;
};
RingOpening s_rOpening{};

bool Echoed(const QSMD_INSTANCE* prInst, uint16_t usSlave) {
  return (prInst->arDevStatus[usSlave] & kEchoMask) == (prInst->arDevControl[usSlave] & kEchoMask);
}

}  // namespace

uint32_t QSMD_SetC_DevTopology(QSMD_INSTANCE* prInst, uint16_t usCommand, uint16_t usSlaveIndex) {
  if (usSlaveIndex >= QSMD_MAX_SLAVES) return QSMD_SYSTEM_ERROR;
  uint16_t& rw = prInst->arDevControl[usSlaveIndex];
  rw = static_cast<uint16_t>(((rw & ~kTopologyCommandMask) ^ kToggleBit) | (usCommand & kTopologyCommandMask));
  return QSMD_NO_ERROR;
}

uint32_t QSMD_RecoverRingTopology(QSMD_INSTANCE* prInst, QSMD_FUNC_STATE* prState, QSMD_SVCH_MACRO_STRUCT*) {
  if (prInst->sQSMD_Phase <= 0) return QSMD_WRONG_PHASE;
  if (IsRing(prInst)) return QSMD_RING_RECOVERY_NOT_POSSIBLE;
  // Closing a line back into a ring is not supported yet: the attempt
  // fails and the lines keep running as they are.
  prState->usStep = 0;
  prState->ulWaitTime = 0;
  return QSMD_RING_RECOVERY_FAILED;
}

uint32_t QSMD_OpenRing(QSMD_INSTANCE* prInst, QSMD_FUNC_STATE* prState, uint16_t usAddressA, uint16_t usAddressB) {
  if (!IsRing(prInst)) return QSMD_RING_RECOVERY_NOT_POSSIBLE;
  if (prInst->sQSMD_Phase <= 0) return QSMD_WRONG_PHASE;
  const QSMD_DEVICE_LIST& d = prInst->rQSMD_DeviceList;
  switch (prState->usStep) {
    case 0: {
      if (usAddressA > kMaxAddress || usAddressB > kMaxAddress || usAddressA == usAddressB)
        return QSMD_RING_OPEN_INVALID;
      s_rOpening = {};
      if (usAddressA == 0 || usAddressB == 0) {
        const uint16_t usAddr = usAddressA == 0 ? usAddressB : usAddressA;
        const uint16_t usTop = d.ausTopologyAddress[usAddr];
        const uint16_t usSlave = SlaveIndex(prInst, usAddr);
        if (usSlave >= QSMD_MAX_SLAVES || usTop == 0) return QSMD_RING_OPEN_NOT_NEIGHBOURS;
        // The first slave behind P1 loops back towards P2; the first
        // behind P2 towards P1.
        if (usTop == 1)
          s_rOpening = {{usSlave, 0}, {QSMD_CDEV_LOOP_BACK_P2, 0}, 1};
        else if (usTop == d.usNumRecogDevs)
          s_rOpening = {{usSlave, 0}, {QSMD_CDEV_LOOP_BACK_P1, 0}, 1};
        else
          return QSMD_RING_OPEN_NOT_NEIGHBOURS;
      } else {
        const uint16_t usTopA = d.ausTopologyAddress[usAddressA], usTopB = d.ausTopologyAddress[usAddressB];
        const uint16_t usSlaveA = SlaveIndex(prInst, usAddressA), usSlaveB = SlaveIndex(prInst, usAddressB);
        if (usSlaveA >= QSMD_MAX_SLAVES || usSlaveB >= QSMD_MAX_SLAVES || usTopA == 0 || usTopB == 0 ||
            (usTopA + 1 != usTopB && usTopB + 1 != usTopA))
          return QSMD_RING_OPEN_NOT_NEIGHBOURS;
        const bool bALower = usTopA < usTopB;
        s_rOpening = {{usSlaveA, usSlaveB},
                      {bALower ? QSMD_CDEV_LOOP_BACK_P2 : QSMD_CDEV_LOOP_BACK_P1,
                       bALower ? QSMD_CDEV_LOOP_BACK_P1 : QSMD_CDEV_LOOP_BACK_P2},
                      2};
      }
      prState->usStep = 1;
      prState->ulWaitTime = 0;
      return 1;
    }
    case 1:
      for (uint16_t i = 0; i < s_rOpening.usCount; i++)
        QSMD_SetC_DevTopology(prInst, s_rOpening.ausCommand[i], s_rOpening.ausSlave[i]);
      prState->usStep = 2;
      prState->ulWaitTime = kOpenWaitMs;
      return 1;
    case 2: {
      bool bAll = true;
      for (uint16_t i = 0; i < s_rOpening.usCount; i++) bAll = bAll && Echoed(prInst, s_rOpening.ausSlave[i]);
      prState->usStep = kStepFinished;
      prState->ulWaitTime = 0;
      if (!bAll) {
        for (uint16_t i = 0; i < s_rOpening.usCount; i++)
          QSMD_SetC_DevTopology(prInst, QSMD_CDEV_FAST_FORWARD, s_rOpening.ausSlave[i]);
        s_rOpening = {};
        return QSMD_RING_OPEN_INVALID;
      }
      return s_rOpening.usCount == 1 ? QSMD_RING_OPENED_AT_END : QSMD_NO_ERROR;
    }
    default: return QSMD_ILLEGAL_CASE;
  }
}
