// Slave detection in phase 0: the topology from the ports' telegram
// status, the slaves' addresses from the AT0 that comes back on each
// port, both settled over many reads; the recognised address list, its
// checks and the projected list of phase 1.

#include <algorithm>
#include <cstring>

#include "QSMD.h"
#include "QSMD_Internal.h"

using namespace qsmd;

namespace {

constexpr uint32_t kTsSync = 0x10;
constexpr uint32_t kTsAt0 = 0x100;
constexpr uint32_t kTsFromP2 = 0x200;
constexpr uint32_t kTsBoth = kTsSync | kTsAt0;
constexpr int16_t kAttempts = 1000;
constexpr int16_t kStableReads = 100;
// The address slots of the CP0 AT0 after its first word.
constexpr uint16_t kAt0Entries = (kCp0AtBytes - 2) / 2;
constexpr uint16_t kListEntries = sizeof(QSMD_SLAVE_ADD_LIST::ausAddress) / 2;
constexpr uint16_t kNoSlave = 0xFFFF;
constexpr uint16_t kListMaxBytes = 2 * QSMD_MAX_SLAVES;

// A port's telegram status as the core latched it for its last complete
// cycle: the scan counts the core's cycles, not its own reads, so a scan
// or a cycle task that the host runs late or in bursts sees the same.
uint32_t TelStatus(QSMD_INSTANCE* prInst, uint16_t usPort) {
  return QSMD_HAL_GetCycleTelegramStatus(&prInst->rQSMD_HAL, usPort) & 0xFFFF;
}
// Whether the core completed a cycle since the scan last looked.
bool NewCycle(QSMD_INSTANCE* prInst) {
  const uint16_t n = static_cast<uint16_t>(QSMD_HAL_GetCycleTelegramStatus(&prInst->rQSMD_HAL, 1) >> 16);
  if (n == prInst->rPriv.rPhase.usDetectCycle) return false;
  prInst->rPriv.rPhase.usDetectCycle = n;
  return true;
}
bool Complete(uint32_t ulStatus) { return (ulStatus & kTsBoth) == kTsBoth; }

uint32_t CycleMs(const QSMD_INSTANCE* prInst) { return prInst->rPriv.rHW_Init_Struct.ulQSMD_CycleTimeP0_P2 / 1000000; }

void ClearList(QSMD_SLAVE_ADD_LIST& l) {
  l.usHeader = 0;
  l.usAddressNmb = 0;
  l.usAnswered = 0;
}

// The slaves that answered on the ports the topology uses; a ring's two
// lists hold the same slaves.
uint16_t Answered(const QSMD_INSTANCE* prInst) {
  const QSMD_PRIV& p = prInst->rPriv;
  const uint16_t n1 = p.rSlaveAvailable.usAnswered, n2 = p.rSlaveAvailable2.usAnswered;
  switch (prInst->usQSMD_Topology) {
    case QSMD_TOPOLOGY_LINE_P1: return n1;
    case QSMD_TOPOLOGY_LINE_P2: return n2;
    case QSMD_TOPOLOGY_DOUBLE_LINE: return static_cast<uint16_t>(n1 + n2);
    case QSMD_TOPOLOGY_RING: return std::max(n1, n2);
    default: return 0;
  }
}

bool UsesP1(uint16_t t) { return t == QSMD_TOPOLOGY_LINE_P1 || t == QSMD_TOPOLOGY_DOUBLE_LINE || t == QSMD_TOPOLOGY_RING; }
bool UsesP2(uint16_t t) { return t == QSMD_TOPOLOGY_LINE_P2 || t == QSMD_TOPOLOGY_DOUBLE_LINE || t == QSMD_TOPOLOGY_RING; }

void ToSercList(const QSMD_SLAVE_ADD_LIST& from, QSMD_SERC_LIST<QSMD_MAX_SLAVES>& to) {
  const uint16_t n = std::min<uint16_t>(from.usAddressNmb, QSMD_MAX_SLAVES);
  std::memcpy(to.ausData, from.ausAddress, 2u * n);
  to.usActLength = static_cast<uint16_t>(2 * n);
  to.usMaxLength = kListMaxBytes;
}

// Topology addresses by Sercos address: P1's slaves by their place, a
// double line's P2 side after P1's count, a line on P2 by its place.
void SetTopologyAddresses(QSMD_INSTANCE* prInst) {
  const QSMD_PRIV& p = prInst->rPriv;
  uint16_t* topo = prInst->rQSMD_DeviceList.ausTopologyAddress;
  std::memset(prInst->rQSMD_DeviceList.ausTopologyAddress, 0, sizeof prInst->rQSMD_DeviceList.ausTopologyAddress);
  const uint16_t t = prInst->usQSMD_Topology;
  const QSMD_SLAVE_ADD_LIST& l1 = p.rSlaveAvailable;
  const QSMD_SLAVE_ADD_LIST& l2 = p.rSlaveAvailable2;
  if (UsesP1(t))
    for (uint16_t i = 0; i < l1.usAddressNmb; ++i)
      if (l1.ausAddress[i] <= QSMD_MAX_DEVICE_ADD) topo[l1.ausAddress[i]] = static_cast<uint16_t>(i + 1);
  if (t == QSMD_TOPOLOGY_DOUBLE_LINE || t == QSMD_TOPOLOGY_LINE_P2) {
    const uint16_t usBase = t == QSMD_TOPOLOGY_DOUBLE_LINE ? l1.usAddressNmb : 0;
    for (uint16_t i = 0; i < l2.usAddressNmb; ++i)
      if (l2.ausAddress[i] <= QSMD_MAX_DEVICE_ADD) topo[l2.ausAddress[i]] = static_cast<uint16_t>(usBase + i + 1);
  }
}

void SetLastSlaves(QSMD_INSTANCE* prInst) {
  QSMD_PRIV& p = prInst->rPriv;
  const uint16_t t = prInst->usQSMD_Topology;
  const uint16_t n1 = p.rSlaveAvailable.usAddressNmb, n2 = p.rSlaveAvailable2.usAddressNmb;
  prInst->usSercAddrLastSlaveP1 = prInst->usSercAddrLastSlaveP2 = 0;
  p.rPhase.ausLastSlaveIndex[0] = p.rPhase.ausLastSlaveIndex[1] = kNoSlave;
  if (t == QSMD_TOPOLOGY_RING) return;
  if (UsesP1(t) && n1 > 0) {
    prInst->usSercAddrLastSlaveP1 = p.rSlaveAvailable.ausAddress[n1 - 1];
    p.rPhase.ausLastSlaveIndex[0] = static_cast<uint16_t>(n1 - 1);
  }
  if (UsesP2(t) && n2 > 0) {
    prInst->usSercAddrLastSlaveP2 = p.rSlaveAvailable2.ausAddress[n2 - 1];
    p.rPhase.ausLastSlaveIndex[1] = static_cast<uint16_t>((t == QSMD_TOPOLOGY_DOUBLE_LINE ? n1 : 0) + n2 - 1);
  }
}

uint16_t ReadTopology(QSMD_INSTANCE* prInst) {
  const uint32_t st1 = TelStatus(prInst, 1), st2 = TelStatus(prInst, 2);
  const bool b1 = Complete(st1), b2 = Complete(st2);
  uint16_t t = QSMD_NO_LINK;
  if (b1 && b2)
    t = (st1 & kTsFromP2) && !(st2 & kTsFromP2) ? QSMD_TOPOLOGY_RING : QSMD_TOPOLOGY_DOUBLE_LINE;
  else if (b1)
    t = QSMD_TOPOLOGY_LINE_P1;
  else if (b2)
    t = QSMD_TOPOLOGY_LINE_P2;
  if (t == QSMD_TOPOLOGY_LINE_P1 || t == QSMD_TOPOLOGY_LINE_P2) {
    const uint32_t ulPort = Reg(prInst).read32(QSMD_REG_PORT_CTRL);
    if (!(ulPort & (QSMD_PORT_LINK_P1 | QSMD_PORT_LINK_P2))) t = QSMD_NO_LINK;
  }
  return t;
}

}  // namespace

bool QSMD_GetSlaveAddresses(QSMD_INSTANCE* prInst, uint16_t usPort) {
  QSMD_PRIV& p = prInst->rPriv;
  QSMD_SLAVE_ADD_LIST& l = usPort == 2 ? p.rSlaveAvailable2 : p.rSlaveAvailable;
  const uint8_t* at = prInst->rQSMD_HAL.prSERC_RX_Ram + (usPort == 2 ? kCp0AtBytes : 0);
  // Every slot is read: a bus with more slaves than the list holds must
  // be counted whole to be refused.
  uint16_t aus[kListEntries];
  uint16_t n = 0;
  uint16_t usAnswered = 0;
  uint16_t usHeader;
  std::memcpy(&usHeader, at, 2);
  for (uint16_t i = 1; i <= kAt0Entries; ++i) {
    uint16_t w;
    std::memcpy(&w, at + 2 * i, 2);
    if (w == kNoSlave) continue;
    ++usAnswered;
    if (n < kListEntries) aus[n++] = w;
  }
  l.usHeader = usHeader;
  // Any address that moved counts, not only the first.
  if (n == l.usAddressNmb && usAnswered == l.usAnswered && std::equal(aus, aus + n, l.ausAddress)) return false;
  std::memcpy(l.ausAddress, aus, 2u * n);
  l.usAddressNmb = n;
  l.usAnswered = usAnswered;
  return true;
}

uint32_t QSMD_Detect_Available_Slaves(QSMD_INSTANCE* prInst) {
  QSMD_PRIV& p = prInst->rPriv;
  QSMD_PHASE_STATE& ph = p.rPhase;
  switch (p.usDetectStep) {
    case kDetectStart:
      ClearList(p.rSlaveAvailable);
      ClearList(p.rSlaveAvailable2);
      prInst->rQSMD_DeviceList.usNumAnsweringDevs = 0;
      std::memset(prInst->rQSMD_DeviceList.ausTopologyAddress, 0, sizeof prInst->rQSMD_DeviceList.ausTopologyAddress);
      for (QSMD_RING_DELAY& d : ph.arRingDelay) d = QSMD_RING_DELAY{0, 0, 0xFFFFFFFFu, 0, 0};
      p.aulTelStatus[0] = p.aulTelStatus[1] = 0;
      // Only cycles that end from now on count.
      ph.usDetectCycle = static_cast<uint16_t>(QSMD_HAL_GetCycleTelegramStatus(&prInst->rQSMD_HAL, 1) >> 16);
      ph.sDetectAttempts = kAttempts;
      ph.sDetectStable = kStableReads;
      prInst->usQSMD_TopologyPrev = prInst->usQSMD_Topology;
      prInst->usQSMD_Topology = QSMD_NO_LINK;
      p.usDetectStep = kDetectTopology;
      ph.ulDetectWait = 0;
      return QSMD_FUNCTION_IN_PROCESS;
    case kDetectTopology: {
      if (ph.sDetectAttempts < 1) {
        p.aboPortActive[0] = p.aboPortActive[1] = false;
        return QSMD_TOPOLOGY_NOT_SETTLED;
      }
      --ph.sDetectAttempts;
      ph.ulDetectWait = 2 * CycleMs(prInst);
      // A read without a cycle of the core since the last one tells nothing new.
      if (!NewCycle(prInst)) return QSMD_FUNCTION_IN_PROCESS;
      const uint16_t t = ReadTopology(prInst);
      if (t != prInst->usQSMD_Topology) {
        prInst->usQSMD_Topology = t;
        ph.sDetectStable = kStableReads;
      } else {
        --ph.sDetectStable;
      }
      if (ph.sDetectStable < 1) {
        ph.sDetectAttempts = kAttempts;
        ph.sDetectStable = kStableReads;
        p.usDetectStep = kDetectAddresses;
      }
      return QSMD_FUNCTION_IN_PROCESS;
    }
    case kDetectAddresses: {
      const uint16_t t = prInst->usQSMD_Topology;
      const uint32_t ulCycle = p.rHW_Init_Struct.ulQSMD_CycleTimeP0_P2;
      if (!NewCycle(prInst)) {
        if (--ph.sDetectAttempts < 0) {
          p.aboPortActive[0] = p.aboPortActive[1] = false;
          return QSMD_ADDRESSES_NOT_SETTLED;
        }
        ph.ulDetectWait = (2 * ulCycle + 999999) / 1000000;
        return QSMD_FUNCTION_IN_PROCESS;
      }
      const uint32_t st1 = TelStatus(prInst, 1), st2 = TelStatus(prInst, 2);
      bool boChanged = false;
      if (UsesP1(t)) boChanged |= QSMD_GetSlaveAddresses(prInst, 1);
      if (UsesP2(t)) boChanged |= QSMD_GetSlaveAddresses(prInst, 2);
      QSMD_MeasureRingdelay(prInst, static_cast<uint16_t>((UsesP1(t) ? 1 : 0) | (UsesP2(t) ? 2 : 0)));
      SetLastSlaves(prInst);
      SetTopologyAddresses(prInst);
      const bool boPortsOk = (!UsesP1(t) || Complete(st1)) && (!UsesP2(t) || Complete(st2));
      if (!boPortsOk || boChanged) ph.sDetectStable = kStableReads;
      --ph.sDetectAttempts;
      if (!boChanged) --ph.sDetectStable;
      if (ph.sDetectStable < 0) {
        p.usDetectStep = kDetectCheckPorts;
        ph.ulDetectWait = 0;
        return QSMD_FUNCTION_IN_PROCESS;
      }
      if (ph.sDetectAttempts < 0) {
        p.aboPortActive[0] = p.aboPortActive[1] = false;
        return QSMD_ADDRESSES_NOT_SETTLED;
      }
      if (t == QSMD_TOPOLOGY_DOUBLE_LINE) {
        // P2's side goes on counting where P1's side ended.
        const uint16_t w = static_cast<uint16_t>(((p.rSlaveAvailable.usHeader & 0x7FFF) / 2 + 1) | 0x8000);
        p.rSlaveAvailable2.usHeader = w;
        uint8_t* tx = prInst->rQSMD_HAL.prSERC_TX_Ram + kCp0PortImage + kCp0MdtBytes;
        Put16(tx, w);
      }
      ph.ulDetectWait = (2 * ulCycle + 999999) / 1000000;
      return QSMD_FUNCTION_IN_PROCESS;
    }
    case kDetectCheckPorts: {
      const uint32_t st1 = TelStatus(prInst, 1), st2 = TelStatus(prInst, 2);
      p.aboPortActive[0] = (st1 & kTsSync) != 0;
      p.aboPortActive[1] = (st2 & kTsSync) != 0;
      if (!p.aboPortActive[0] && !p.aboPortActive[1]) return QSMD_NO_PORT_ACTIVE;
      prInst->rQSMD_DeviceList.usNumAnsweringDevs = Answered(prInst);
      if (prInst->rQSMD_DeviceList.usNumAnsweringDevs > QSMD_MAX_SLAVES) {
        QSMD_RuntimeError(prInst, 0, "QSMD_Detect_Available_Slaves: more SERCOS slaves than QSMD_MAX_SLAVES.");
        return QSMD_TOO_MANY_SLAVES;
      }
      const uint32_t r = QSMD_CheckSlaveAdresses(prInst);
      if (r != QSMD_NO_ERROR) return r;
      p.usDetectStep = kDetectBuildList;
      ph.ulDetectWait = 0;
      return QSMD_FUNCTION_IN_PROCESS;
    }
    case kDetectBuildList:
      QSMD_Build_Recog_Slave_AddList(prInst);
      p.usDetectStep = QSMD_STEP_DONE;
      ph.ulDetectWait = 0;
      return QSMD_NO_ERROR;
    default:
      return QSMD_ILLEGAL_CASE;
  }
}

uint32_t QSMD_CheckSlaveAdresses(QSMD_INSTANCE* prInst) {
  QSMD_PRIV& p = prInst->rPriv;
  if (prInst->usQSMD_Topology != QSMD_TOPOLOGY_RING) return QSMD_NO_ERROR;
  QSMD_SLAVE_ADD_LIST& l1 = p.rSlaveAvailable;
  const QSMD_SLAVE_ADD_LIST& l2 = p.rSlaveAvailable2;
  if (l1.usAddressNmb != l2.usAddressNmb) {
    QSMD_RuntimeError(prInst, 0, "QSMD_CheckSlaveAdresses: inconsistent number of ring addresses!");
    return QSMD_INCONSISTENT_RING_LISTS;
  }
  const uint16_t n = l1.usAddressNmb;
  for (uint16_t i = 0; i < n; ++i) {
    if (l1.ausAddress[i] != l2.ausAddress[n - 1 - i]) {
      QSMD_RuntimeError(prInst, i, "QSMD_CheckSlaveAdresses: inconsistent ring addresses!");
      return QSMD_INCONSISTENT_RING_LISTS;
    }
  }
  std::reverse_copy(l2.ausAddress, l2.ausAddress + n, l1.ausAddress);
  return QSMD_NO_ERROR;
}

void QSMD_Build_Recog_Slave_AddList(QSMD_INSTANCE* prInst) {
  QSMD_PRIV& p = prInst->rPriv;
  const QSMD_SLAVE_ADD_LIST& l1 = p.rSlaveAvailable;
  const QSMD_SLAVE_ADD_LIST& l2 = p.rSlaveAvailable2;
  QSMD_SERC_LIST<QSMD_MAX_SLAVES>& r = p.rPhase.rRecogDevAddList;
  uint16_t n = 0;
  const auto add = [&](uint16_t a) {
    if (n < QSMD_MAX_SLAVES) r.ausData[n++] = a;
  };
  switch (prInst->usQSMD_Topology) {
    case QSMD_TOPOLOGY_LINE_P1:
    case QSMD_TOPOLOGY_RING:
      for (uint16_t i = 0; i < l1.usAddressNmb; ++i) add(l1.ausAddress[i]);
      break;
    case QSMD_TOPOLOGY_LINE_P2:
      for (uint16_t i = 0; i < l2.usAddressNmb; ++i)
        add(prInst->usQSMD_TopologyPrev == QSMD_TOPOLOGY_RING ? l2.ausAddress[l2.usAddressNmb - 1 - i] : l2.ausAddress[i]);
      break;
    case QSMD_TOPOLOGY_DOUBLE_LINE:
      for (uint16_t i = 0; i < l1.usAddressNmb; ++i) add(l1.ausAddress[i]);
      for (uint16_t i = l2.usAddressNmb; i > 0; --i) add(l2.ausAddress[i - 1]);
      break;
    default: break;
  }
  r.usActLength = static_cast<uint16_t>(2 * n);
  r.usMaxLength = kListMaxBytes;
  prInst->rQSMD_DeviceList.usNumRecogDevs = n;
  ToSercList(l1, prInst->rRecogAddrListP1);
  ToSercList(l2, prInst->rRecogAddrListP2);
}

uint32_t QSMD_Check_Slave_Addresses(QSMD_INSTANCE* prInst) {
  QSMD_PRIV& p = prInst->rPriv;
  const QSMD_SERC_LIST<QSMD_MAX_SLAVES>& r = p.rPhase.rRecogDevAddList;
  const uint16_t n = std::min<uint16_t>(prInst->rQSMD_DeviceList.usNumRecogDevs, QSMD_MAX_SLAVES);
  p.rPhase.boMultipleAddresses = false;
  for (uint16_t i = 0; i < n; ++i) {
    if (r.ausData[i] > QSMD_MAX_DEVICE_ADD) {
      QSMD_RuntimeError(prInst, i, "QSMD_Check_Slave_Addresses: SERCOS slave address > QSMD_MAX_DEVICE_ADD.");
      return QSMD_ADDRESS_OUT_OF_RANGE;
    }
  }
  bool aboSeen[QSMD_MAX_DEVICE_ADD + 1] = {};
  for (uint16_t i = 0; i < n; ++i) {
    if (aboSeen[r.ausData[i]]) {
      p.rPhase.boMultipleAddresses = true;
      QSMD_RuntimeError(prInst, i, "QSMD_Check_Slave_Addresses: Multiple SERCOS slave address.");
      return QSMD_DUPLICATE_ADDRESSES;
    }
    aboSeen[r.ausData[i]] = true;
  }
  return QSMD_NO_ERROR;
}

namespace {

// The topology position of the k-th recognised slave (1-based).
uint16_t PositionOfRecognised(const QSMD_INSTANCE* prInst, uint16_t k) {
  const QSMD_PRIV& p = prInst->rPriv;
  const uint16_t n1 = p.rSlaveAvailable.usAddressNmb, n2 = p.rSlaveAvailable2.usAddressNmb;
  switch (prInst->usQSMD_Topology) {
    case QSMD_TOPOLOGY_DOUBLE_LINE:
      // P2's side is listed from its far end; its slaves count from P2.
      return k < n1 ? static_cast<uint16_t>(k + 1) : static_cast<uint16_t>(n1 + 1 + (n1 + n2 - 1 - k));
    case QSMD_TOPOLOGY_LINE_P2:
      return prInst->usQSMD_TopologyPrev == QSMD_TOPOLOGY_RING ? static_cast<uint16_t>(n2 - k)
                                                               : static_cast<uint16_t>(k + 1);
    default:
      return static_cast<uint16_t>(k + 1);
  }
}

// Which port each topology position's telegrams come back at: a double
// line's P2 side and a line on P2 answer on P2.
void SetReceivePorts(QSMD_INSTANCE* prInst) {
  QSMD_PRIV& p = prInst->rPriv;
  const uint16_t n1 = p.rSlaveAvailable.usAddressNmb;
  for (uint16_t pos = 0; pos < QSMD_MAX_SLAVES; ++pos) {
    switch (prInst->usQSMD_Topology) {
      case QSMD_TOPOLOGY_LINE_P2: p.aucRxOnP1[pos] = 0; break;
      case QSMD_TOPOLOGY_DOUBLE_LINE: p.aucRxOnP1[pos] = pos <= n1 ? 1 : 0; break;
      default: p.aucRxOnP1[pos] = 1; break;
    }
  }
}

const char* const kProjectedRange = "QSMD_Check_Slave_Addresses: Projected SERCOS slave address <min or >max address.";

}  // namespace

uint32_t QSMD_ScanOperDrives(QSMD_INSTANCE* prInst, const uint16_t* pusProjList) {
  QSMD_PRIV& p = prInst->rPriv;
  QSMD_DEVICE_LIST& d = prInst->rQSMD_DeviceList;
  const uint16_t usAct = pusProjList != nullptr ? pusProjList[0] : 1;
  const uint16_t usMax = pusProjList != nullptr ? pusProjList[1] : 0;
  if (usAct > usMax || usAct % 2 != 0 || usMax % 2 != 0 || usAct > kListMaxBytes) {
    QSMD_RuntimeError(prInst, 0, "QSMD_ScanOperDrives: Pass invalid projected slave list");
    return QSMD_INVALID_PROJECTED_LIST;
  }
  const uint16_t n = usAct / 2;
  const uint16_t* pusAddr = pusProjList + 2;
  for (uint16_t i = 0; i < n; ++i) {
    if (pusAddr[i] > QSMD_MAX_DEVICE_ADD) {
      QSMD_RuntimeError(prInst, i, kProjectedRange);
      return QSMD_ADDRESS_OUT_OF_RANGE;
    }
  }
  for (uint16_t& s : d.ausSlaveIndex) s = 0xFFFF;
  std::memset(d.ausTopologyPosition, 0, sizeof d.ausTopologyPosition);
  const QSMD_SERC_LIST<QSMD_MAX_SLAVES>& r = p.rPhase.rRecogDevAddList;
  const uint16_t usRecog = std::min<uint16_t>(d.usNumRecogDevs, QSMD_MAX_SLAVES);
  if (p.rPhase.boMultipleAddresses) {
    // Addresses are not unique: the slaves are taken as found.
    for (uint16_t k = 0; k < usRecog; ++k) {
      d.rProjSlaveList.ausData[k] = d.rConfigSlaveList.ausData[k] = r.ausData[k];
      d.ausTopologyPosition[k] = PositionOfRecognised(prInst, k);
      if (r.ausData[k] <= QSMD_MAX_DEVICE_ADD && d.ausSlaveIndex[r.ausData[k]] == 0xFFFF) d.ausSlaveIndex[r.ausData[k]] = k;
    }
    d.rProjSlaveList.usActLength = d.rConfigSlaveList.usActLength = static_cast<uint16_t>(2 * usRecog);
    d.rProjSlaveList.usMaxLength = d.rConfigSlaveList.usMaxLength = kListMaxBytes;
    d.usNumProjDevs = d.usNumConfigDevs = usRecog;
    SetReceivePorts(prInst);
    return QSMD_NO_ERROR;
  }
  bool aboSeen[QSMD_MAX_DEVICE_ADD + 1] = {};
  for (uint16_t i = 0; i < n; ++i) {
    if (aboSeen[pusAddr[i]]) {
      QSMD_RuntimeError(prInst, i, "QSMD_Check_Slave_Addresses: Multiple projected SERCOS slave address.");
      return QSMD_DOUBLE_PROJECTED_ADDRESS;
    }
    aboSeen[pusAddr[i]] = true;
  }
  for (uint16_t i = 0; i < n; ++i) {
    const uint16_t a = pusAddr[i];
    d.rProjSlaveList.ausData[i] = d.rConfigSlaveList.ausData[i] = a;
    d.ausSlaveIndex[a] = i;
    for (uint16_t k = 0; k < usRecog; ++k) {
      if (r.ausData[k] != a) continue;
      d.ausTopologyPosition[i] = PositionOfRecognised(prInst, k);
      break;
    }
  }
  d.rProjSlaveList.usActLength = d.rConfigSlaveList.usActLength = usAct;
  d.rProjSlaveList.usMaxLength = d.rConfigSlaveList.usMaxLength = kListMaxBytes;
  d.usNumProjDevs = d.usNumConfigDevs = n;
  SetReceivePorts(prInst);
  return QSMD_NO_ERROR;
}

uint32_t QSMD_DeleteDeviceList(QSMD_INSTANCE* prInst) {
  QSMD_PRIV& p = prInst->rPriv;
  QSMD_DEVICE_LIST& d = prInst->rQSMD_DeviceList;
  d.usNumRecogDevs = 0;
  d.usNumProjDevs = d.usNumConfigDevs = 0;
  d.rProjSlaveList.usActLength = d.rConfigSlaveList.usActLength = 0;
  d.rProjSlaveList.usMaxLength = d.rConfigSlaveList.usMaxLength = kListMaxBytes;
  for (uint16_t& s : d.ausSlaveIndex) s = 0xFFFF;
  std::memset(d.ausTopologyAddress, 0, sizeof d.ausTopologyAddress);
  std::memset(d.ausTopologyPosition, 0, sizeof d.ausTopologyPosition);
  p.rPhase.rRecogDevAddList.usActLength = 0;
  p.rPhase.rRecogDevAddList.usMaxLength = kListMaxBytes;
  ClearList(p.rSlaveAvailable);
  ClearList(p.rSlaveAvailable2);
  prInst->rRecogAddrListP1.usActLength = prInst->rRecogAddrListP2.usActLength = 0;
  prInst->rRecogAddrListP1.usMaxLength = prInst->rRecogAddrListP2.usMaxLength = kListMaxBytes;
  std::memset(p.aulSCPBits, 0, sizeof p.aulSCPBits);
  return QSMD_MAX_SLAVES;
}
