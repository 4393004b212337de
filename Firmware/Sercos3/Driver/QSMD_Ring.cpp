// Ring handling of a running bus: the topology check of every cycle and
// the re-routing when a ring breaks into lines (line break), closing a
// double line back into a ring (ring recovery), opening a ring at a slave
// or between two neighbours, and the topology commands in the device
// control word.

#include <algorithm>
#include <cstring>

#include "QSMD.h"
#include "QSMD_HAL.h"
#include "QSMD_Internal.h"

using namespace qsmd;

uint16_t g_usPort1Status = 0, g_usPort2Status = 0, g_usPort1Activ = 0, g_usPort2Activ = 0, g_usLineStatus = 0,
         g_usQSMD_RingDefect = 0;
QSMD_PRIV* g_prSercPrivData = nullptr;
uint32_t g_qsmd_CheckTopo = 0, g_qsmd_NotCheckTopo = 0;

namespace {

constexpr uint16_t kTopologyCommandMask = 0x3000;
constexpr uint16_t kToggleBit = 0x4000;
constexpr uint16_t kEchoMask = 0x7000;
constexpr uint16_t kPortStateMask = 0x0C00;
constexpr uint16_t kStepFinished = 0x100;
constexpr uint16_t kNoSlave = 0xFFFF;
constexpr uint16_t kMaxAddress = QSMD_MAX_DEVICE_ADD;
constexpr uint32_t kTsCameAtP2 = 0x200;
constexpr uint16_t kStableCycles = 100;
constexpr uint32_t kRecoverWaitCycles = 12;
constexpr uint32_t kOpenWaitCycles = 8;
// Port modes: what the core sends on.
constexpr uint32_t kModeLineP1 = 0, kModeLineP2 = 1, kModeDoubleLine = 2, kModeBoth = 3;

}  // namespace

// Shared with the hot plug.
namespace qsmd {

uint32_t PortMode(QSMD_INSTANCE* prInst) { return Reg(prInst).read32(QSMD_REG_PORT_CTRL) & QSMD_PORT_MODE_MASK; }
void SetPortMode(QSMD_INSTANCE* prInst, uint32_t ulMode) {
  const RegWindow r = Reg(prInst);
  r.write32(QSMD_REG_PORT_CTRL, (r.read32(QSMD_REG_PORT_CTRL) & ~QSMD_PORT_MODE_MASK) | ulMode);
}
uint32_t ModeOfTopology(uint16_t usTopology) {
  switch (usTopology) {
    case QSMD_TOPOLOGY_DOUBLE_LINE: return kModeDoubleLine;
    case QSMD_TOPOLOGY_LINE_P1: return kModeLineP1;
    case QSMD_TOPOLOGY_LINE_P2: return kModeLineP2;
    default: return kModeBoth;
  }
}

bool IsRing(const QSMD_INSTANCE* prInst) {
  return prInst->usQSMD_Topology == QSMD_TOPOLOGY_RING || prInst->usQSMD_Topology == QSMD_TOPOLOGY_DEFECT_RING;
}

// The configured slave of a Sercos address; kNoSlave for none.
uint16_t SlaveOf(const QSMD_INSTANCE* prInst, uint16_t usAddress) {
  if (usAddress > kMaxAddress) return kNoSlave;
  const uint16_t s = prInst->rQSMD_DeviceList.ausSlaveIndex[usAddress];
  return s < NumConfigSlaves(prInst) ? s : kNoSlave;
}

// A slave's S-DEV as the telegrams of a port (0 P1, 1 P2) brought it.
uint16_t SDevOn(const QSMD_INSTANCE* prInst, int iPort, uint16_t s) {
  const uint16_t* pus = s < QSMD_MAX_SLAVES ? prInst->rPriv.parS_DEV[iPort][s] : nullptr;
  return pus != nullptr ? *pus : 0;
}

bool Complete(const QSMD_INSTANCE* prInst, uint32_t ulStatus) {
  const uint32_t exp = prInst->rPriv.ulExpTelStatus;
  return exp != 0 && (ulStatus & exp) == exp;
}

uint32_t CycleTimeMs(const QSMD_INSTANCE* prInst) {
  const uint32_t ul = prInst->rPriv.ulActCycleTime / 1000000u;
  return ul != 0 ? ul : 1u;
}

// Which port (0 P1, 1 P2) a slave's telegrams are read from.
void ReadFrom(QSMD_INSTANCE* prInst, uint16_t s, int iPort) {
  QSMD_PRIV& p = prInst->rPriv;
  if (s >= QSMD_MAX_SLAVES) return;
  p.parActiveS_DEV[s] = p.parS_DEV[iPort][s];
  p.aucRxOnP1[prInst->rQSMD_DeviceList.ausTopologyPosition[s] % QSMD_MAX_SLAVES] = iPort == 0 ? 1 : 0;
}

// Every AT connection reads from the side of its producer.
void ConnectionsFollowProducers(QSMD_INSTANCE* prInst) {
  QSMD_PRIV& p = prInst->rPriv;
  const QSMD_CONN_LISTS& cl = prInst->rConnLists;
  for (uint32_t k = 0; k < cl.ulNumATConn && k < QSMD_MAX_AT_CONN_LIST; ++k) {
    QSMD_AT_INTERNAL& a = p.arATInternalStruct[k];
    const uint16_t pos = prInst->rQSMD_DeviceList.ausTopologyPosition[cl.arATConn[k].usSlaveIndex % QSMD_MAX_SLAVES];
    a.pusActivePort = p.aucRxOnP1[pos % QSMD_MAX_SLAVES] ? a.pusConnRxRamP1 : a.pusConnRxRamP2;
  }
}

// The topology addresses in line order: P1's list from 1, P2's list
// (from P2) after it; each slave read from its side.
void Renumber(QSMD_INSTANCE* prInst) {
  QSMD_PRIV& p = prInst->rPriv;
  QSMD_DEVICE_LIST& d = prInst->rQSMD_DeviceList;
  uint16_t usTop = 1;
  const QSMD_SLAVE_ADD_LIST* apl[2] = {&p.rSlaveAvailable, &p.rSlaveAvailable2};
  for (int side = 0; side < 2; ++side) {
    for (uint16_t i = 0; i < apl[side]->usAddressNmb; ++i) {
      const uint16_t a = apl[side]->ausAddress[i];
      if (a > kMaxAddress) continue;
      d.ausTopologyAddress[a] = usTop++;
      ReadFrom(prInst, SlaveOf(prInst, a), side);
    }
  }
  if (prInst->sQSMD_Phase >= 3) ConnectionsFollowProducers(prInst);
}

// The last slave of each side becomes its line end.
void SetLineEnds(QSMD_INSTANCE* prInst) {
  QSMD_PRIV& p = prInst->rPriv;
  const QSMD_SLAVE_ADD_LIST* apl[2] = {&p.rSlaveAvailable, &p.rSlaveAvailable2};
  uint16_t* apusAddr[2] = {&prInst->usSercAddrLastSlaveP1, &prInst->usSercAddrLastSlaveP2};
  for (int side = 0; side < 2; ++side) {
    const uint16_t n = apl[side]->usAddressNmb;
    *apusAddr[side] = n != 0 ? apl[side]->ausAddress[n - 1] : 0;
    p.rPhase.ausLastSlaveIndex[side] = n != 0 ? SlaveOf(prInst, apl[side]->ausAddress[n - 1]) : kNoSlave;
  }
}

const uint8_t* ReceivedHotPlugField(const QSMD_INSTANCE* prInst, uint16_t usPort) {
  const QSMD_PRIV& p = prInst->rPriv;
  const uint8_t* rx = prInst->rQSMD_HAL.prSERC_RX_Ram;
  if (rx == nullptr || prInst->sQSMD_Phase < 3 ||
      prInst->rConfiguration.rComTiming.usAT_Length_S01012[0] < kHotPlugBytes)
    return nullptr;
  return rx + (usPort != 0 ? p.usAT_RxTotal : 0) + p.ausAT_RxOffset[0];
}

uint16_t* SvcAtOn(QSMD_INSTANCE* prInst, uint16_t s, int iPort) {
  QSMD_PRIV& p = prInst->rPriv;
  QSMD_RING_STATE& r = p.rRing;
  if (s >= QSMD_MAX_SLAVES) return nullptr;
  // A new layout of the telegrams set the field to its P1 copy again.
  if (p.parSVC_At[s] != r.apusSvcAt[s] || r.apusSvcAtP1[s] == nullptr) r.apusSvcAtP1[s] = p.parSVC_At[s];
  uint16_t* pusP1 = r.apusSvcAtP1[s];
  if (pusP1 != nullptr && iPort == 1 && p.parS_DEV[0][s] != nullptr && p.parS_DEV[1][s] != nullptr)
    return pusP1 + (p.parS_DEV[1][s] - p.parS_DEV[0][s]);
  return pusP1;
}

bool Echoed(const QSMD_INSTANCE* prInst, uint16_t s) {
  return s < QSMD_MAX_SLAVES &&
         (prInst->arDevStatus[s] & kEchoMask) == (prInst->arDevControl[s] & kEchoMask);
}

}  // namespace qsmd

namespace {

uint32_t Finish(QSMD_FUNC_STATE* prState, uint32_t ulResult) {
  prState->usStep = kStepFinished;
  prState->ulWaitTime = 0;
  return ulResult;
}

uint32_t WaitThen(QSMD_FUNC_STATE* prState, uint16_t usNext, uint32_t ulMs) {
  prState->usStep = usNext;
  prState->ulWaitTime = ulMs;
  return QSMD_FUNCTION_IN_PROCESS;
}

// A port's telegram status as the core latched it for its last complete
// cycle: the recovery's counts of stable cycles must not depend on when
// the host runs the cycle task that reads and clears the live register.
uint32_t LastCycleStatus(QSMD_INSTANCE* prInst, uint16_t usPort) {
  return QSMD_HAL_GetCycleTelegramStatus(&prInst->rQSMD_HAL, usPort) & 0xFFFF;
}

}  // namespace

// ---- Topology check and line break ------------------------------------------------

namespace {

constexpr uint16_t kHpStatusWaiting = 0x0002;  // received status bit 1: a slave waits to be taken in

// A slave plugged at a line's free port (0 P1, 1 P2): it shows itself in
// the port's hot-plug field, or the hot plug is taking it in there (its
// answers then carry the procedure's statuses).
bool NewcomerAt(const QSMD_INSTANCE* prInst, uint16_t usPort) {
  const QSMD_PRIV& p = prInst->rPriv;
  if ((p.usHotPlugStep == 0 || p.usHotPlugStep == 1) && p.rHotPlug.usPort == usPort) return true;
  const uint8_t* pc = ReceivedHotPlugField(prInst, usPort);
  if (pc == nullptr) return false;
  uint16_t usStatus = 0;
  std::memcpy(&usStatus, pc + 2, 2);
  return (usStatus & kHpStatusWaiting) != 0;
}

}  // namespace

uint32_t QSMD_CheckTopology(QSMD_INSTANCE* prInst) {
  QSMD_PRIV& p = prInst->rPriv;
  QSMD_RING_STATE& r = p.rRing;
  QSMD_HAL_STRUCT* h = &prInst->rQSMD_HAL;
  ++g_qsmd_CheckTopo;
  g_prSercPrivData = &p;
  const uint32_t st1 = QSMD_HAL_GetTelegramStatus(h, 1), st2 = QSMD_HAL_GetTelegramStatus(h, 2);
  const uint32_t ulLine = (Reg(prInst).read32(QSMD_REG_PORT_CTRL) >> 16) & 3;
  const bool c1 = Complete(prInst, st1), c2 = Complete(prInst, st2);
  g_usPort1Status = static_cast<uint16_t>(st1);
  g_usPort2Status = static_cast<uint16_t>(st2);
  g_usLineStatus = static_cast<uint16_t>(ulLine);
  r.aulPortStatus[0] = st1;
  r.aulPortStatus[1] = st2;

  const uint16_t usOld = prInst->usQSMD_Topology;
  uint16_t usNew = usOld;
  uint16_t usDefect = r.usRingDefect;
  uint32_t ulResult = QSMD_NO_ERROR;
  if (r.boOpenTowardsP1 && c1) {
    usNew = QSMD_TOPOLOGY_LINE_P1;
  } else if ((r.boOpenTowardsP2 || ulLine == 1) && c2) {
    usNew = QSMD_TOPOLOGY_LINE_P2;
  } else if (ulLine == 0 && c1 && c2) {
    const bool b1 = (st1 & kTsCameAtP2) != 0, b2 = (st2 & kTsCameAtP2) != 0;
    const bool boBoth = p.aboPortActive[0] && p.aboPortActive[1];
    if (b1 && !b2) {
      usNew = QSMD_TOPOLOGY_RING;
      usDefect = 0;
    } else if (!b1 && b2) {
      usNew = QSMD_TOPOLOGY_DOUBLE_LINE;
      usDefect = 0;
    } else if (boBoth) {
      usNew = QSMD_TOPOLOGY_DEFECT_RING;
      usDefect = b1 ? 1 : 2;
    }
  } else if (ulLine == 2 && c1) {
    usNew = QSMD_TOPOLOGY_LINE_P1;
  } else if (ulLine == 3) {
    p.aboPortActive[0] = p.aboPortActive[1] = false;
    usNew = QSMD_NO_LINK;
    ulResult = QSMD_NO_USABLE_LINE;
  }
  // Otherwise a port missed its telegrams this cycle: the losses are the
  // cyclic read's to count, the topology stays.
  g_usPort1Activ = p.aboPortActive[0];
  g_usPort2Activ = p.aboPortActive[1];
  if (usNew == usOld && usDefect == r.usRingDefect) {
    g_qsmd_NotCheckTopo = ulResult;
    return ulResult;
  }
  // A line whose free port now brings its own telegrams back has a
  // newcomer there, not a second line: that port only takes part again,
  // so that the hot plug can reach it.
  if (usNew == QSMD_TOPOLOGY_DOUBLE_LINE && (usOld == QSMD_TOPOLOGY_LINE_P1 || usOld == QSMD_TOPOLOGY_LINE_P2)) {
    const uint16_t usFree = usOld == QSMD_TOPOLOGY_LINE_P1 ? 1 : 0;
    if (NewcomerAt(prInst, usFree)) {
      p.aboPortActive[usFree] = true;
      g_usPort1Activ = p.aboPortActive[0];
      g_usPort2Activ = p.aboPortActive[1];
      g_qsmd_NotCheckTopo = QSMD_NO_ERROR;
      return QSMD_NO_ERROR;
    }
  }
  r.usRingDefect = usDefect;
  g_usQSMD_RingDefect = usDefect;
  prInst->usQSMD_TopologyPrev = usOld;
  prInst->usQSMD_Topology = usNew;
  if (ulResult == QSMD_NO_ERROR) ulResult = QSMD_TOPOLOGY_CHANGED;
  g_qsmd_NotCheckTopo = ulResult;
  return ulResult;
}

void QSMD_SearchLineBreakPoint(QSMD_INSTANCE* prInst) {
  QSMD_PRIV& p = prInst->rPriv;
  QSMD_SLAVE_ADD_LIST& l1 = p.rSlaveAvailable;
  QSMD_SLAVE_ADD_LIST& l2 = p.rSlaveAvailable2;
  // From a ring both sides start from its one list, P2's from its end.
  const uint16_t usPrev = prInst->usQSMD_TopologyPrev;
  if (usPrev == QSMD_TOPOLOGY_RING || usPrev == QSMD_TOPOLOGY_DEFECT_RING || l2.usAddressNmb == 0) {
    const uint16_t n = std::min<uint16_t>(l1.usAddressNmb, 256);
    for (uint16_t i = 0; i < n; ++i) l2.ausAddress[i] = l1.ausAddress[n - 1 - i];
    l2.usAddressNmb = n;
  }
  // Each side keeps its slaves as long as they answer on it, the first
  // one always; a slave already on P1's side ends P2's.
  bool abOnP1[kMaxAddress + 1] = {};
  uint16_t n1 = 0;
  while (n1 < l1.usAddressNmb && n1 < 256) {
    const uint16_t a = l1.ausAddress[n1];
    if (n1 != 0 && SDevOn(prInst, 0, SlaveOf(prInst, a)) == 0) break;
    if (a <= kMaxAddress) abOnP1[a] = true;
    ++n1;
  }
  uint16_t n2 = 0;
  while (n2 < l2.usAddressNmb && n2 < 256) {
    const uint16_t a = l2.ausAddress[n2];
    if (a <= kMaxAddress && abOnP1[a]) break;
    if (n2 != 0 && SDevOn(prInst, 1, SlaveOf(prInst, a)) == 0) break;
    ++n2;
  }
  l1.usAddressNmb = n1;
  l2.usAddressNmb = n2;
  SetLineEnds(prInst);
}

void QSMD_SearchLineDefectPoint(QSMD_INSTANCE* prInst) {
  QSMD_PRIV& p = prInst->rPriv;
  QSMD_RING_STATE& r = p.rRing;
  const int side = r.usRingDefect == 2 ? 1 : 0;
  const QSMD_SLAVE_ADD_LIST& l = side == 0 ? p.rSlaveAvailable : p.rSlaveAvailable2;
  r.aboLineComplete[side] = true;
  for (uint16_t i = 0; i < l.usAddressNmb && i < 256; ++i) {
    const uint16_t s = SlaveOf(prInst, l.ausAddress[i]);
    if (SDevOn(prInst, side, s) == 0) {
      r.aboLineComplete[side] = false;
      if (side == 0)
        prInst->usSercAddrLastSlaveP1 = i != 0 ? l.ausAddress[i - 1] : 0;
      else
        prInst->usSercAddrLastSlaveP2 = i != 0 ? l.ausAddress[i - 1] : 0;
      p.rPhase.ausLastSlaveIndex[side] = i != 0 ? SlaveOf(prInst, l.ausAddress[i - 1]) : kNoSlave;
      return;
    }
  }
}

uint32_t QSMD_LineBreakMngmnt(QSMD_INSTANCE* prInst) {
  QSMD_PRIV& p = prInst->rPriv;
  QSMD_RING_STATE& r = p.rRing;
  const uint16_t t = prInst->usQSMD_Topology;
  uint32_t ulResult = QSMD_NO_ERROR;
  const bool boDefectP1 = t == QSMD_TOPOLOGY_DEFECT_RING && r.usRingDefect == 1;
  const bool boDefectP2 = t == QSMD_TOPOLOGY_DEFECT_RING && r.usRingDefect == 2;
  if (t == QSMD_TOPOLOGY_DOUBLE_LINE) {
    QSMD_SearchLineBreakPoint(prInst);
    Renumber(prInst);
    p.aboPortActive[0] = p.aboPortActive[1] = true;
  } else if (t == QSMD_TOPOLOGY_LINE_P1 || boDefectP1) {
    p.rSlaveAvailable2.usAddressNmb = 0;
    SetLineEnds(prInst);
    Renumber(prInst);
    p.aboPortActive[0] = true;
    p.aboPortActive[1] = false;
    if (boDefectP1) QSMD_SearchLineDefectPoint(prInst);
  } else if (t == QSMD_TOPOLOGY_LINE_P2 || boDefectP2) {
    // A line on P2 lists its slaves from P2; from a ring that is P1's
    // list backwards.
    QSMD_SLAVE_ADD_LIST& l1 = p.rSlaveAvailable;
    QSMD_SLAVE_ADD_LIST& l2 = p.rSlaveAvailable2;
    if (l2.usAddressNmb == 0) {
      const uint16_t n = std::min<uint16_t>(l1.usAddressNmb, 256);
      for (uint16_t i = 0; i < n; ++i) l2.ausAddress[i] = l1.ausAddress[n - 1 - i];
      l2.usAddressNmb = n;
    }
    l1.usAddressNmb = 0;
    SetLineEnds(prInst);
    Renumber(prInst);
    p.aboPortActive[0] = false;
    p.aboPortActive[1] = true;
    if (boDefectP2) QSMD_SearchLineDefectPoint(prInst);
  } else {
    ulResult = QSMD_LINE_BREAK_UNKNOWN_TOPOLOGY;
  }
  p.bSERC3_AT_P1_SVC = p.bSERC3_AT_P2_SVC = true;
  r.boSvcPending = true;
  r.boComModePending = true;
  return ulResult;
}

void QSMD_ComModeMngmnt4LineBreak(QSMD_INSTANCE* prInst) {
  prInst->rPriv.rRing.boComModePending = false;
  SetPortMode(prInst, ModeOfTopology(prInst->usQSMD_Topology));
}

void QSMD_SVCMngmnt4LineBreak(QSMD_INSTANCE* prInst) {
  QSMD_PRIV& p = prInst->rPriv;
  QSMD_RING_STATE& r = p.rRing;
  r.boSvcPending = false;
  const uint16_t n = NumConfigSlaves(prInst);
  for (uint16_t s = 0; s < n; ++s) {
    const bool boP2 = p.aucRxOnP1[prInst->rQSMD_DeviceList.ausTopologyPosition[s] % QSMD_MAX_SLAVES] == 0;
    p.parSVC_At[s] = SvcAtOn(prInst, s, boP2 ? 1 : 0);
    r.apusSvcAt[s] = p.parSVC_At[s];
  }
  const uint16_t t = prInst->usQSMD_Topology;
  p.usSVCPort = t == QSMD_TOPOLOGY_LINE_P2 || (t == QSMD_TOPOLOGY_DEFECT_RING && r.usRingDefect == 1) ? 2 : 1;
  QSMD_HAL_SetSVCPort(&prInst->rQSMD_HAL, p.usSVCPort);
}

uint32_t QSMD_SetC_DevTopology(QSMD_INSTANCE* prInst, uint16_t usCommand, uint16_t usSlaveIndex) {
  if (usSlaveIndex >= QSMD_MAX_SLAVES) return QSMD_SYSTEM_ERROR;
  uint16_t& rw = prInst->arDevControl[usSlaveIndex];
  rw = static_cast<uint16_t>(((rw & ~kTopologyCommandMask) ^ kToggleBit) | (usCommand & kTopologyCommandMask));
  return QSMD_NO_ERROR;
}

// ---- Closing the ring -------------------------------------------------------------

uint32_t QSMD_RecoverRingTopology(QSMD_INSTANCE* prInst, QSMD_FUNC_STATE* prState, QSMD_SVCH_MACRO_STRUCT* prMacros) {
  const int16_t sPhase = prInst->sQSMD_Phase;
  if (sPhase <= 0 || sPhase > 4) return QSMD_WRONG_PHASE;
  if (IsRing(prInst)) return QSMD_RING_RECOVERY_NOT_POSSIBLE;
  QSMD_PRIV& p = prInst->rPriv;
  QSMD_RING_STATE& r = p.rRing;
  const uint16_t* ausEnd = p.rPhase.ausLastSlaveIndex;
  auto endActive = [&](int side) { return p.aboPortActive[side] && ausEnd[side] < QSMD_MAX_SLAVES; };
  switch (prState->usStep) {
    case kRecoverStart:
      for (int side = 0; side < 2; ++side) {
        r.aboLoopSeen[side] = r.aboFastForward[side] = r.aboLoopSeenPrev[side] = r.aboFastForwardPrev[side] = false;
        r.ausCommanded[side] = kNoSlave;
        if (sPhase >= 3) p.rPhase.arRingDelay[side] = {0, 0, 0xFFFFFFFFu, 0, 0};
      }
      if (PortMode(prInst) != kModeDoubleLine) SetPortMode(prInst, kModeBoth);
      r.usStable = kStableCycles;
      return WaitThen(prState, kRecoverWatchLineEnds, std::max<uint32_t>(kRecoverWaitCycles * CycleTimeMs(prInst), 1));
    case kRecoverWatchLineEnds: {
      // Each line end must show the end of its line, the same for 100
      // cycles in a row.
      for (int side = 0; side < 2; ++side) {
        r.aboLoopSeen[side] = r.aboFastForward[side] = false;
        if (!endActive(side)) continue;
        const uint16_t sdev = prInst->arDevStatus[ausEnd[side]];
        const uint32_t st = LastCycleStatus(prInst, static_cast<uint16_t>(side + 1));
        if (!(st & kTsCameAtP2)) {
          if ((sdev & kPortStateMask) != kPortStateMask) return QSMD_RING_RECOVERY_FAILED;
          r.aboLoopSeen[side] = true;
        } else {
          if ((sdev & kTopologyCommandMask) == 0) return QSMD_RING_RECOVERY_FAILED;
          r.aboFastForward[side] = true;
        }
      }
      bool boSame = true;
      for (int side = 0; side < 2; ++side) {
        boSame = boSame && r.aboLoopSeen[side] == r.aboLoopSeenPrev[side] &&
                 r.aboFastForward[side] == r.aboFastForwardPrev[side];
        r.aboLoopSeenPrev[side] = r.aboLoopSeen[side];
        r.aboFastForwardPrev[side] = r.aboFastForward[side];
      }
      if (!boSame) r.usStable = kStableCycles;
      else if (--r.usStable == 0)
        return WaitThen(prState, kRecoverCommandForward, 0);
      return WaitThen(prState, kRecoverWatchLineEnds, 0);
    }
    case kRecoverCommandForward:
      SetPortMode(prInst, kModeBoth);
      p.boRingRecovery = true;
      for (int side = 0; side < 2; ++side) {
        if (!endActive(side) || (prInst->arDevStatus[ausEnd[side]] & kTopologyCommandMask) == 0) continue;
        QSMD_SetC_DevTopology(prInst, QSMD_CDEV_FAST_FORWARD, ausEnd[side]);
        r.ausCommanded[side] = ausEnd[side];
      }
      return WaitThen(prState, kRecoverCheckEcho, std::max<uint32_t>(kRecoverWaitCycles * CycleTimeMs(prInst), 4));
    case kRecoverCheckEcho: {
      bool boAll = true;
      for (int side = 0; side < 2; ++side)
        if (r.ausCommanded[side] != kNoSlave) boAll = boAll && Echoed(prInst, r.ausCommanded[side]);
      if (!boAll) {
        // Back to the ends of the lines; the lines keep running.
        for (int side = 0; side < 2; ++side)
          if (r.ausCommanded[side] != kNoSlave)
            QSMD_SetC_DevTopology(prInst, side == 0 ? QSMD_CDEV_LOOP_BACK_P1 : QSMD_CDEV_LOOP_BACK_P2,
                                  r.ausCommanded[side]);
        const uint16_t t = prInst->usQSMD_Topology;
        SetPortMode(prInst, t == QSMD_TOPOLOGY_DOUBLE_LINE ? kModeDoubleLine
                            : t == QSMD_TOPOLOGY_LINE_P1   ? kModeLineP1
                                                           : kModeLineP2);
        p.boRingRecovery = false;
        prState->usStep = kRecoverFailed;
        prState->ulWaitTime = 0;
        return QSMD_RING_RECOVERY_FAILED;
      }
      // One ring: P1's list, then P2's from its far end; all read from P1.
      QSMD_SLAVE_ADD_LIST& l1 = p.rSlaveAvailable;
      QSMD_SLAVE_ADD_LIST& l2 = p.rSlaveAvailable2;
      const uint16_t n1 = std::min<uint16_t>(l1.usAddressNmb, 256), n2 = std::min<uint16_t>(l2.usAddressNmb, 256);
      const uint16_t n = std::min<uint16_t>(static_cast<uint16_t>(n1 + n2), 256);
      for (uint16_t i = n1; i < n; ++i) l1.ausAddress[i] = l2.ausAddress[n2 - 1 - (i - n1)];
      l1.usAddressNmb = n;
      for (uint16_t i = 0; i < n; ++i) l2.ausAddress[i] = l1.ausAddress[n - 1 - i];
      l2.usAddressNmb = 0;
      Renumber(prInst);
      l2.usAddressNmb = n;
      if (sPhase <= 2) break;
      r.usStable = kStableCycles;
      return WaitThen(prState, kRecoverWatchRing, 0);
    }
    case kRecoverWatchRing: {
      if (Complete(prInst, LastCycleStatus(prInst, 1)) && Complete(prInst, LastCycleStatus(prInst, 2))) {
        QSMD_MeasureRingdelay(prInst, 3);
        if (--r.usStable == 0) {
          r.rProc = {0, 0};
          return WaitThen(prState, kRecoverSyncDelay, 0);
        }
      } else {
        r.usStable = kStableCycles;
      }
      return WaitThen(prState, kRecoverWatchRing, 0);
    }
    case kRecoverSyncDelay: {
      // The slaves' ring delay stays as written: a closed ring of the same
      // slaves does not need more than the ring it was at the run-up.
      const uint32_t ul = QSMD_Proceed_Cmd_S_0_1024(prInst, &r.rProc, prMacros);
      if (ul == QSMD_FUNCTION_IN_PROCESS) return WaitThen(prState, kRecoverSyncDelay, r.rProc.ulWaitTime);
      if (ul != QSMD_NO_ERROR) {
        p.boRingRecovery = false;
        return Finish(prState, ul);
      }
      QSMD_CONN_LISTS& cl = prInst->rConnLists;
      for (uint32_t k = 0; k < cl.ulNumATConn && k < QSMD_MAX_AT_CONN_LIST; ++k)
        p.arATInternalStruct[k].pusActivePort = p.arATInternalStruct[k].pusConnRxRamP1;
      break;
    }
    default:
      return QSMD_ILLEGAL_CASE;
  }
  // Closed: a ring again, fed from both ports.
  p.boRingRecovery = false;
  p.aboPortActive[0] = p.aboPortActive[1] = true;
  prInst->usSercAddrLastSlaveP1 = prInst->usSercAddrLastSlaveP2 = 0;
  p.rPhase.ausLastSlaveIndex[0] = p.rPhase.ausLastSlaveIndex[1] = kNoSlave;
  prInst->usQSMD_TopologyPrev = prInst->usQSMD_Topology;
  prInst->usQSMD_Topology = QSMD_TOPOLOGY_RING;
  r.usRingDefect = 0;
  r.boOpenTowardsP1 = r.boOpenTowardsP2 = false;
  r.boSvcPending = true;
  SetPortMode(prInst, kModeBoth);
  QSMD_CrossCopyConfig(prInst);  // a ring copies nothing across
  PostEvent(prInst, QSMD_SIII_RING_CLOSED, true);
  return Finish(prState, QSMD_RING_RECOVERED);
}

// ---- Opening the ring -------------------------------------------------------------

uint32_t QSMD_OpenRing(QSMD_INSTANCE* prInst, QSMD_FUNC_STATE* prState, uint16_t usAddressA, uint16_t usAddressB) {
  if (!IsRing(prInst)) return QSMD_RING_RECOVERY_NOT_POSSIBLE;
  if (prInst->sQSMD_Phase <= 0) return QSMD_WRONG_PHASE;
  QSMD_RING_STATE& r = prInst->rPriv.rRing;
  const QSMD_DEVICE_LIST& d = prInst->rQSMD_DeviceList;
  switch (prState->usStep) {
    case kOpenCheck: {
      if (usAddressA > kMaxAddress || usAddressB > kMaxAddress || usAddressA == usAddressB)
        return QSMD_RING_OPEN_INVALID;
      r.usOpenCount = 0;
      r.boOpenTowardsP1 = r.boOpenTowardsP2 = false;
      if (usAddressA == 0 || usAddressB == 0) {
        const uint16_t usAddr = usAddressA == 0 ? usAddressB : usAddressA;
        const uint16_t usTop = d.ausTopologyAddress[usAddr];
        const uint16_t s = SlaveOf(prInst, usAddr);
        // The first slave behind P1 loops back towards P2 and the ring is
        // opened towards P1; the first behind P2 the other way.
        const uint16_t usLast = prInst->rPriv.rSlaveAvailable.usAddressNmb;
        if (s == kNoSlave || usTop == 0 || (usTop != 1 && usTop != usLast)) return QSMD_RING_OPEN_NOT_NEIGHBOURS;
        r.ausOpenSlave[0] = s;
        r.ausOpenCommand[0] = usTop == 1 ? QSMD_CDEV_LOOP_BACK_P2 : QSMD_CDEV_LOOP_BACK_P1;
        r.usOpenCount = 1;
      } else {
        const uint16_t usTopA = d.ausTopologyAddress[usAddressA], usTopB = d.ausTopologyAddress[usAddressB];
        const uint16_t sA = SlaveOf(prInst, usAddressA), sB = SlaveOf(prInst, usAddressB);
        if (sA == kNoSlave || sB == kNoSlave || usTopA == 0 || usTopB == 0 ||
            (usTopA + 1 != usTopB && usTopB + 1 != usTopA))
          return QSMD_RING_OPEN_NOT_NEIGHBOURS;
        const bool bALower = usTopA < usTopB;
        r.ausOpenSlave[0] = sA;
        r.ausOpenSlave[1] = sB;
        r.ausOpenCommand[0] = bALower ? QSMD_CDEV_LOOP_BACK_P2 : QSMD_CDEV_LOOP_BACK_P1;
        r.ausOpenCommand[1] = bALower ? QSMD_CDEV_LOOP_BACK_P1 : QSMD_CDEV_LOOP_BACK_P2;
        r.usOpenCount = 2;
      }
      r.usStable = kStableCycles;
      return WaitThen(prState, kOpenCommand, 0);
    }
    case kOpenCommand:
      for (uint16_t i = 0; i < r.usOpenCount; i++) QSMD_SetC_DevTopology(prInst, r.ausOpenCommand[i], r.ausOpenSlave[i]);
      return WaitThen(prState, kOpenCheckEcho, std::max<uint32_t>(kOpenWaitCycles * CycleTimeMs(prInst), 4));
    case kOpenCheckEcho: {
      bool boAll = true;
      for (uint16_t i = 0; i < r.usOpenCount; i++) boAll = boAll && Echoed(prInst, r.ausOpenSlave[i]);
      if (!boAll) {
        for (uint16_t i = 0; i < r.usOpenCount; i++)
          QSMD_SetC_DevTopology(prInst, QSMD_CDEV_FAST_FORWARD, r.ausOpenSlave[i]);
        r.usOpenCount = 0;
        return Finish(prState, QSMD_RING_OPEN_INVALID);
      }
      if (r.usOpenCount == 1) {
        // The pending opening makes the check report the line that is left
        // (the flags name the port that keeps it).
        const bool boTowardsP1 = r.ausOpenCommand[0] == QSMD_CDEV_LOOP_BACK_P2;
        r.boOpenTowardsP1 = !boTowardsP1;
        r.boOpenTowardsP2 = boTowardsP1;
        return Finish(prState, QSMD_RING_OPENED_AT_END);
      }
      return Finish(prState, QSMD_NO_ERROR);
    }
    default:
      return QSMD_ILLEGAL_CASE;
  }
}
