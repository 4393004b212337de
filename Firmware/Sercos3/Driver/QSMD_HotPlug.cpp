// Slaves joining or leaving a running line: hot plug in CP4 and dropping
// slaves that vanished.
//
// Hot plug talks to the newcomers through the hot-plug field of the port
// at the line's open end (the first 8 bytes of MDT0 and AT0: address,
// control, info): it announces the communication parameters, lets the
// line's last slave forward to the newcomers, scans their addresses,
// hands each its service-channel offsets and opens its service channel,
// then gives it a place in the line.

#include <algorithm>
#include <cstring>
#include <iterator>

#include "QSMD.h"
#include "QSMD_HAL.h"
#include "QSMD_Internal.h"

using namespace qsmd;

namespace {

constexpr uint16_t kNoSlave = 0xFFFF;
constexpr uint16_t kStepFinished = 0x100;
// The procedure's state in usHotPlugStep.
constexpr uint16_t kStateInactive = 0xFFFF, kStateRunning = 0, kStateScanned = 1, kStateFinished = 2;

// Field contents.
constexpr uint16_t kAddrBroadcast = 0x0FFF;
constexpr uint16_t kAddrScanEnd = 0x0FFD;
constexpr uint16_t kAddrHighest = 0x1FE;
constexpr uint16_t kCtrlHotPlug = 0x8000;   // the master supports hot plug
constexpr uint16_t kCtrlActive = 0x0200;    // bit 9: the procedure runs
constexpr uint16_t kCtrlSvcOpen = 0x0100;   // bit 8: service channel valid (received: error)
constexpr uint16_t kCodeMdtSvcOffset = 0x80, kCodeAtSvcOffset = 0x81;
constexpr uint16_t kStatusScanAnswer = 0x1;
// Phase-0 parameters: info codes.
constexpr uint16_t kCodeCycleTime = 1, kCodeT6 = 2, kCodeT7 = 3, kCodeMtu = 4, kCodeVersion = 5;
constexpr uint16_t kCodeMdtLength = 0x10, kCodeAtLength = 0x20;
constexpr uint16_t kParameters = 1 + QSMD_MAX_TEL + QSMD_MAX_TEL + 4;

// Cycle limits.
constexpr uint16_t kNewcomerCycles = 100;
constexpr uint16_t kAckCycles = 10;
constexpr uint16_t kSvcValidCycles = 40;
constexpr uint16_t kSDevSvcValid = 0x0100;
constexpr uint16_t kSDevPortState = 0x0C00;
constexpr uint16_t kSvcAtValid = 0x0009;  // AT service-channel status bits 0 and 3
constexpr uint16_t kSvcMdtHandshake = 0x0001;
constexpr uint32_t kTsCameAtP2 = 0x200;

uint8_t* SentField(QSMD_INSTANCE* prInst, uint16_t usPort) {
  uint8_t* tx = prInst->rQSMD_HAL.prSERC_TX_Ram;
  return tx != nullptr ? tx + usPort * kHotPlugBytes : nullptr;
}

void Send(QSMD_INSTANCE* prInst, uint16_t usAddress, uint16_t usControl, uint32_t ulInfo) {
  QSMD_HOTPLUG_STATE& hp = prInst->rPriv.rHotPlug;
  QSMD_HOTPLUG_FIELD& f = hp.arSent[hp.usPort & 1];
  f = {usAddress, static_cast<uint16_t>(kCtrlHotPlug | usControl), ulInfo};
  if (uint8_t* pc = SentField(prInst, hp.usPort & 1)) {
    Put16(pc, f.usAddress);
    Put16(pc + 2, f.usControl);
    Put32(pc + 4, f.ulInfo);
  }
}

// The field switched off: no address, no procedure.
void SwitchOff(QSMD_INSTANCE* prInst) {
  Send(prInst, 0, 0, 0);
}

const QSMD_HOTPLUG_FIELD& Receive(QSMD_INSTANCE* prInst) {
  QSMD_HOTPLUG_STATE& hp = prInst->rPriv.rHotPlug;
  QSMD_HOTPLUG_FIELD& f = hp.arReceived[hp.usPort & 1];
  f = {};
  if (const uint8_t* pc = ReceivedHotPlugField(prInst, hp.usPort & 1)) {
    std::memcpy(&f.usAddress, pc, 2);
    std::memcpy(&f.usControl, pc + 2, 2);
    std::memcpy(&f.ulInfo, pc + 4, 4);
  }
  return f;
}

// The phase-0 parameter k: its code and value.
void Parameter(const QSMD_INSTANCE* prInst, uint16_t k, uint16_t* pusCode, uint32_t* pulValue) {
  const QSMD_COM_TIMING& tm = prInst->rConfiguration.rComTiming;
  const auto& nrt = prInst->rConfiguration.rNRT_Channel;
  if (k == 0) {
    *pusCode = kCodeCycleTime;
    *pulValue = tm.ulCommCycleTime_S01002;
  } else if (k <= QSMD_MAX_TEL) {
    *pusCode = static_cast<uint16_t>(kCodeMdtLength + k - 1);
    *pulValue = tm.usMDT_Length_S01010[k - 1];
  } else if (k <= 2 * QSMD_MAX_TEL) {
    *pusCode = static_cast<uint16_t>(kCodeAtLength + k - 1 - QSMD_MAX_TEL);
    *pulValue = tm.usAT_Length_S01012[k - 1 - QSMD_MAX_TEL];
  } else {
    switch (k - 2 * QSMD_MAX_TEL) {
      case 1: *pusCode = kCodeT6; *pulValue = nrt.ulBegin_T6_S01017; break;
      case 2: *pusCode = kCodeT7; *pulValue = nrt.ulEnd_T7_S01017; break;
      case 3: *pusCode = kCodeMtu; *pulValue = prInst->rPriv.rHW_Init_Struct.usQSMD_IP_MTU_P34; break;
      default: {
        *pusCode = kCodeVersion;
        uint32_t ul = 0;
        std::memcpy(&ul, prInst->rPriv.aucComVersion, 4);
        *pulValue = ul;
        break;
      }
    }
  }
}

QSMD_SLAVE_ADD_LIST& LineList(QSMD_INSTANCE* prInst, uint16_t usPort) {
  return usPort == 0 ? prInst->rPriv.rSlaveAvailable : prInst->rPriv.rSlaveAvailable2;
}

// The last slave of a port's list, kNoSlave when the list is empty.
uint16_t LastOn(QSMD_INSTANCE* prInst, uint16_t usPort) {
  const QSMD_SLAVE_ADD_LIST& l = LineList(prInst, usPort);
  return l.usAddressNmb != 0 ? SlaveOf(prInst, l.ausAddress[std::min<uint16_t>(l.usAddressNmb, 256) - 1]) : kNoSlave;
}

// A line end that can take a slave: the last slave of the port's line sees
// a link at its outer port, or the port has no slave and a link of its own.
bool OpenEnd(QSMD_INSTANCE* prInst, uint16_t usPort, uint16_t* pusEnd) {
  const uint16_t s = LastOn(prInst, usPort);
  *pusEnd = s;
  if (s != kNoSlave) return (SDevOn(prInst, usPort, s) & kSDevPortState) != 0;
  if (LineList(prInst, usPort).usAddressNmb != 0) return false;
  // Line status: 0 both links, 1 only P2, 2 only P1.
  const uint32_t ulLine = (Reg(prInst).read32(QSMD_REG_PORT_CTRL) >> 16) & 3;
  return ulLine == 0 || ulLine == (usPort == 0 ? 2u : 1u);
}

// The cycles of 100 ms (set with the telegrams of CP3 while hot plug is
// on; 100 otherwise).
uint16_t Cycles100ms(const QSMD_INSTANCE* prInst) {
  const uint16_t us = prInst->rPriv.usHPCycles100ms;
  return us != 0 ? us : 100;
}

uint32_t Next(QSMD_FUNC_STATE* prState, QSMD_INSTANCE* prInst, uint16_t usStep) {
  prState->usStep = usStep;
  prState->ulWaitTime = CycleTimeMs(prInst);
  prInst->rPriv.rHotPlug.usCycles = 0;
  return QSMD_FUNCTION_IN_PROCESS;
}

uint32_t Stay(QSMD_FUNC_STATE* prState, QSMD_INSTANCE* prInst) {
  prState->ulWaitTime = CycleTimeMs(prInst);
  ++prInst->rPriv.rHotPlug.usCycles;
  return QSMD_FUNCTION_IN_PROCESS;
}

uint32_t Fail(QSMD_FUNC_STATE* prState, QSMD_INSTANCE* prInst, uint32_t ulCode) {
  prInst->rPriv.rHotPlug.ulError = ulCode;
  return Next(prState, prInst, kHpErrorExit);
}

// Every found slave takes its place at the end of the port's line and is
// read from that port; its service channel starts afresh.
void JoinLine(QSMD_INSTANCE* prInst) {
  QSMD_PRIV& p = prInst->rPriv;
  QSMD_HOTPLUG_STATE& hp = p.rHotPlug;
  QSMD_DEVICE_LIST& d = prInst->rQSMD_DeviceList;
  QSMD_SLAVE_ADD_LIST& l = LineList(prInst, hp.usPort);
  const bool boWasEmpty = l.usAddressNmb == 0;
  for (uint16_t i = 0; i < hp.usFound && l.usAddressNmb < 256; ++i) l.ausAddress[l.usAddressNmb++] = hp.ausFound[i];
  // Positions: P1's line from 1, P2's after it.
  uint16_t usPos = 1;
  for (int side = 0; side < 2; ++side) {
    const QSMD_SLAVE_ADD_LIST& ls = LineList(prInst, static_cast<uint16_t>(side));
    for (uint16_t i = 0; i < ls.usAddressNmb && i < 256; ++i, ++usPos) {
      const uint16_t s = SlaveOf(prInst, ls.ausAddress[i]);
      if (s != kNoSlave) d.ausTopologyPosition[s] = usPos;
    }
  }
  Renumber(prInst);
  SetLineEnds(prInst);
  for (uint16_t i = 0; i < hp.usFound; ++i) InitSoftSvcSlave(prInst, SlaveOf(prInst, hp.ausFound[i]));
  if (boWasEmpty && prInst->usQSMD_Topology != QSMD_TOPOLOGY_DOUBLE_LINE) {
    prInst->usQSMD_TopologyPrev = prInst->usQSMD_Topology;
    prInst->usQSMD_Topology = QSMD_TOPOLOGY_DOUBLE_LINE;
    p.aboPortActive[0] = p.aboPortActive[1] = true;
    p.rRing.boComModePending = true;
  }
  // Data one line's slave takes from the other's is copied across anew.
  if (prInst->usQSMD_Topology == QSMD_TOPOLOGY_DOUBLE_LINE) QSMD_CrossCopyConfig(prInst);
  p.rRing.boSvcPending = true;
}

void ReturnFound(const QSMD_INSTANCE* prInst, uint16_t* pusAddressList) {
  if (pusAddressList == nullptr) return;
  const QSMD_HOTPLUG_STATE& hp = prInst->rPriv.rHotPlug;
  pusAddressList[0] = static_cast<uint16_t>(2 * hp.usFound);
  pusAddressList[1] = 2 * QSMD_HP_MAX_FOUND;
  for (uint16_t i = 0; i < hp.usFound; ++i) pusAddressList[2 + i] = hp.ausFound[i];
}

}  // namespace

namespace {

// Step 0: the line end that takes the newcomers; its port's field starts
// the procedure.
uint32_t FindLineEnd(QSMD_INSTANCE* prInst, QSMD_FUNC_STATE* prState) {
  QSMD_PRIV& p = prInst->rPriv;
  QSMD_HOTPLUG_STATE& hp = p.rHotPlug;
  const uint16_t t = prInst->usQSMD_Topology;
  uint16_t usEnd = kNoSlave;
  hp = QSMD_HOTPLUG_STATE{};
  hp.usTopology = t;
  prState->ulWaitTime = 0;
  if (t != QSMD_TOPOLOGY_DOUBLE_LINE && t != QSMD_TOPOLOGY_LINE_P1 && t != QSMD_TOPOLOGY_LINE_P2)
    return QSMD_HP_OTHER_TOPOLOGY;
  // The line's own port first (a double line's P1), then the other.
  const uint16_t usFirst = t == QSMD_TOPOLOGY_LINE_P2 ? 1 : 0, usSecond = usFirst == 0 ? 1 : 0;
  if (OpenEnd(prInst, usFirst, &usEnd)) {
    hp.usPort = usFirst;
  } else if (OpenEnd(prInst, usSecond, &usEnd)) {
    hp.usPort = usSecond;
  } else {
    return QSMD_HP_NO_LINE_END;
  }
  hp.usEndSlave = usEnd;
  p.usHotPlugStep = kStateRunning;
  Send(prInst, kAddrBroadcast, kCtrlActive, 0);
  return Next(prState, prInst, kHpAnnounceParameters);
}

// Hot-plug phase 0: the communication parameters, each repeated; then the
// newcomer must show itself.
uint32_t AnnounceParameters(QSMD_INSTANCE* prInst, QSMD_FUNC_STATE* prState) {
  QSMD_PRIV& p = prInst->rPriv;
  QSMD_HOTPLUG_STATE& hp = p.rHotPlug;
  if (hp.usSub < kParameters) {
    uint16_t usCode = 0;
    uint32_t ulValue = 0;
    Parameter(prInst, hp.usSub, &usCode, &ulValue);
    Send(prInst, kAddrBroadcast, static_cast<uint16_t>(kCtrlActive | usCode), ulValue);
    const uint16_t usTimes = p.usHPCycles != 0 ? p.usHPCycles : 1;
    if (++hp.usRepeat >= usTimes) {
      hp.usRepeat = 0;
      ++hp.usSub;
    }
    prState->ulWaitTime = CycleTimeMs(prInst);
    return QSMD_FUNCTION_IN_PROCESS;
  }
  // The end slave sees telegrams at its outer port, or an empty port's
  // telegrams come back.
  Send(prInst, kAddrBroadcast, kCtrlActive, 0);
  bool boThere;
  if (hp.usEndSlave != kNoSlave) {
    boThere = ((SDevOn(prInst, hp.usPort, hp.usEndSlave) & kSDevPortState) >> 10) >= 2;
  } else {
    // As the cycle's topology check read it: the cyclic read clears
    // the status bits once it has taken them.
    const uint32_t st = p.rRing.aulPortStatus[hp.usPort & 1];
    boThere = Complete(prInst, st) && (st & kTsCameAtP2) != 0;
  }
  if (boThere) return Next(prState, prInst, hp.usEndSlave == kNoSlave ? kHpScan : kHpCommandForward);
  if (hp.usCycles >= kNewcomerCycles) return Fail(prState, prInst, QSMD_HP_NO_NEW_SLAVE);
  return Stay(prState, prInst);
}

// The line's last slave is told to forward to the newcomer.
uint32_t CommandForward(QSMD_INSTANCE* prInst, QSMD_FUNC_STATE* prState) {
  QSMD_SetC_DevTopology(prInst, QSMD_CDEV_FAST_FORWARD, prInst->rPriv.rHotPlug.usEndSlave);
  return Next(prState, prInst, kHpAwaitForward);
}

uint32_t AwaitForward(QSMD_INSTANCE* prInst, QSMD_FUNC_STATE* prState) {
  QSMD_HOTPLUG_STATE& hp = prInst->rPriv.rHotPlug;
  if (Echoed(prInst, hp.usEndSlave)) {
    hp.usFound = 0;
    Send(prInst, kAddrBroadcast, kCtrlActive, 0);
    return Next(prState, prInst, kHpScan);
  }
  if (hp.usCycles >= Cycles100ms(prInst)) return Fail(prState, prInst, QSMD_HP_TIMEOUT);
  return Stay(prState, prInst);
}

// Scan: the sequence nibble counts the slaves found; each answers once,
// the last one closes the scan.
uint32_t Scan(QSMD_INSTANCE* prInst, QSMD_FUNC_STATE* prState) {
  QSMD_PRIV& p = prInst->rPriv;
  QSMD_HOTPLUG_STATE& hp = p.rHotPlug;
  const uint16_t usSeq = static_cast<uint16_t>(hp.usFound & 0xF);
  Send(prInst, static_cast<uint16_t>(usSeq << 12 | kAddrBroadcast), kCtrlActive, 0);
  const QSMD_HOTPLUG_FIELD& f = Receive(prInst);
  if (f.usAddress == kAddrScanEnd) {
    if (hp.usFound == 0) return Fail(prState, prInst, QSMD_HP_SCAN_NO_SLAVE);
    p.usHotPlugStep = kStateScanned;
    return Next(prState, prInst, kHpCheckFound);
  }
  if (f.usAddress != 0 && (f.usControl & 0x3) == kStatusScanAnswer && (f.usControl >> 12) == usSeq) {
    if (f.usAddress > kAddrHighest || hp.usFound >= QSMD_HP_MAX_FOUND)
      return Fail(prState, prInst, QSMD_HP_SCAN_INVALID);
    hp.ausFound[hp.usFound++] = f.usAddress;
    hp.usCycles = 0;
    prState->ulWaitTime = CycleTimeMs(prInst);
    return QSMD_FUNCTION_IN_PROCESS;
  }
  if (f.usAddress > kAddrHighest) return Fail(prState, prInst, QSMD_HP_SCAN_INVALID);
  if (hp.usCycles >= Cycles100ms(prInst)) return Fail(prState, prInst, QSMD_HP_TIMEOUT);
  return Stay(prState, prInst);
}

// Every newcomer must be projected and not yet in the line.
uint32_t CheckFound(QSMD_INSTANCE* prInst, QSMD_FUNC_STATE* prState) {
  QSMD_HOTPLUG_STATE& hp = prInst->rPriv.rHotPlug;
  for (uint16_t i = 0; i < hp.usFound; ++i) {
    const uint16_t s = SlaveOf(prInst, hp.ausFound[i]);
    if (s == kNoSlave) return Fail(prState, prInst, QSMD_HP_SLAVE_NOT_PROJECTED);
    if (prInst->rQSMD_DeviceList.ausTopologyPosition[s] != 0) return Fail(prState, prInst, QSMD_HP_SLAVE_ACTIVE);
  }
  hp.usSub = 0;
  hp.usRepeat = 0;
  return Next(prState, prInst, kHpServiceOffsets);
}

// Hot-plug phase 1: each new slave takes its service-channel offsets
// (usRepeat 0: MDT's, 1: AT's) and acknowledges them; then its channel
// is opened.
uint32_t ServiceOffsets(QSMD_INSTANCE* prInst, QSMD_FUNC_STATE* prState) {
  QSMD_PRIV& p = prInst->rPriv;
  QSMD_HOTPLUG_STATE& hp = p.rHotPlug;
  if (hp.usSub < hp.usFound) {
    const uint16_t a = hp.ausFound[hp.usSub];
    const QSMD_SLAVE_CONFIG& sc = prInst->rConfiguration.arSlaveConfig[SlaveOf(prInst, a)];
    const uint16_t usCode = hp.usRepeat == 0 ? kCodeMdtSvcOffset : kCodeAtSvcOffset;
    Send(prInst, a, static_cast<uint16_t>(kCtrlActive | usCode),
         hp.usRepeat == 0 ? sc.usOffsetSVC_MDT : sc.usOffsetSVC_AT);
    const QSMD_HOTPLUG_FIELD& f = Receive(prInst);
    if (f.usAddress == a && (f.usControl & 0xFF) == usCode && !(f.usControl & kCtrlSvcOpen)) {
      if (++hp.usRepeat == 2) {
        hp.usRepeat = 0;
        ++hp.usSub;
      }
      hp.usCycles = 0;
      prState->ulWaitTime = CycleTimeMs(prInst);
      return QSMD_FUNCTION_IN_PROCESS;
    }
    if (hp.usCycles >= kAckCycles) return Fail(prState, prInst, QSMD_HP_NO_SVC_OFFSET_ACK);
    return Stay(prState, prInst);
  }
  // Their containers start afresh; control bit 8 opens each channel.
  if (hp.usRepeat < hp.usFound) {
    const uint16_t a = hp.ausFound[hp.usRepeat];
    const uint16_t s = SlaveOf(prInst, a);
    // The master's handshake starts set, as the slave acknowledges it.
    if (p.parSVC_Mdt[s] != nullptr) *p.parSVC_Mdt[s] = kSvcMdtHandshake;
    InitSoftSvcSlave(prInst, s);
    Send(prInst, a, static_cast<uint16_t>(kCtrlActive | kCtrlSvcOpen | kCodeAtSvcOffset),
         prInst->rConfiguration.arSlaveConfig[s].usOffsetSVC_AT);
    ++hp.usRepeat;
    prState->ulWaitTime = CycleTimeMs(prInst);
    return QSMD_FUNCTION_IN_PROCESS;
  }
  return Next(prState, prInst, kHpServiceValid);
}

uint32_t ServiceValid(QSMD_INSTANCE* prInst, QSMD_FUNC_STATE* prState) {
  QSMD_HOTPLUG_STATE& hp = prInst->rPriv.rHotPlug;
  bool boAll = true;
  for (uint16_t i = 0; i < hp.usFound; ++i) {
    // Read where the newcomer is: at the hot-plug port.
    const uint16_t* pus = SvcAtOn(prInst, SlaveOf(prInst, hp.ausFound[i]), hp.usPort & 1);
    if (pus == nullptr || (*pus & kSvcAtValid) != kSvcAtValid) boAll = false;
  }
  if (Receive(prInst).usControl & kCtrlSvcOpen) return Fail(prState, prInst, QSMD_HP_SLAVE_ERROR);
  if (boAll) return Next(prState, prInst, kHpJoinLine);
  if (hp.usCycles >= kSvcValidCycles) return Fail(prState, prInst, QSMD_HP_SVC_NOT_VALID);
  return Stay(prState, prInst);
}

uint32_t JoinLineStep(QSMD_INSTANCE* prInst, QSMD_FUNC_STATE* prState, uint16_t* pusAddressList) {
  JoinLine(prInst);
  ReturnFound(prInst, pusAddressList);
  return Next(prState, prInst, kHpAwaitRouting);
}

// Done once the cycle has routed the service channels anew.
uint32_t AwaitRouting(QSMD_INSTANCE* prInst, QSMD_FUNC_STATE* prState) {
  QSMD_PRIV& p = prInst->rPriv;
  if (p.rRing.boSvcPending) return Stay(prState, prInst);
  SwitchOff(prInst);
  p.usHotPlugStep = kStateFinished;
  prState->usStep = kStepFinished;
  prState->ulWaitTime = 0;
  return QSMD_NO_ERROR;
}

uint32_t ErrorExit(QSMD_INSTANCE* prInst, QSMD_FUNC_STATE* prState) {
  SwitchOff(prInst);
  SetPortMode(prInst, ModeOfTopology(prInst->usQSMD_Topology));
  prInst->rPriv.usHotPlugStep = kStateInactive;
  return Next(prState, prInst, kHpReturnError);
}

uint32_t ReturnError(QSMD_INSTANCE* prInst, QSMD_FUNC_STATE* prState) {
  prState->usStep = kStepFinished;
  prState->ulWaitTime = 0;
  return prInst->rPriv.rHotPlug.ulError;
}

}  // namespace

bool QSMD_IsHotplugSupported(QSMD_INSTANCE* prInst) { return prInst->rPriv.rHW_Init_Struct.boHotPlug == 1; }

uint32_t QSMD_HotPlug(QSMD_INSTANCE* prInst, QSMD_FUNC_STATE* prState, uint16_t* pusAddressList, uint16_t usCancel) {
  if (!QSMD_IsHotplugSupported(prInst)) return QSMD_HP_NOT_SUPPORTED;
  if (prInst->sQSMD_Phase != 4) return QSMD_WRONG_PHASE;
  if (prInst->usQSMD_Topology == QSMD_TOPOLOGY_RING) return QSMD_HP_NOT_IN_RING;
  if (prState == nullptr) return QSMD_SYSTEM_ERROR;
  if (usCancel == 1 && prState->usStep < kHpErrorExit) return Fail(prState, prInst, QSMD_HP_CANCELLED);
  if (prState->usStep >= kHpAnnounceParameters && prState->usStep <= kHpServiceValid &&
      prInst->usQSMD_Topology != prInst->rPriv.rHotPlug.usTopology)
    return Fail(prState, prInst, QSMD_HP_TOPOLOGY_CHANGED);

  switch (prState->usStep) {
    case kHpFindLineEnd: return FindLineEnd(prInst, prState);
    case kHpAnnounceParameters: return AnnounceParameters(prInst, prState);
    case kHpCommandForward: return CommandForward(prInst, prState);
    case kHpAwaitForward: return AwaitForward(prInst, prState);
    case kHpScan: return Scan(prInst, prState);
    case kHpCheckFound: return CheckFound(prInst, prState);
    case kHpServiceOffsets: return ServiceOffsets(prInst, prState);
    case kHpServiceValid: return ServiceValid(prInst, prState);
    case kHpJoinLine: return JoinLineStep(prInst, prState, pusAddressList);
    case kHpAwaitRouting: return AwaitRouting(prInst, prState);
    case kHpErrorExit: return ErrorExit(prInst, prState);
    case kHpReturnError: return ReturnError(prInst, prState);
    default:
      QSMD_RuntimeError(prInst, 0, "QSMD_HotPlug(): Illegal case");
      return QSMD_ILLEGAL_CASE;
  }
}

namespace {

// The newcomers' transfer ends: the other slaves take part again.
uint32_t EndTransfer(QSMD_INSTANCE* prInst, QSMD_FUNC_STATE* prState, QSMD_SVCH_MACRO_STRUCT* prMacros,
                     uint32_t ulResult) {
  QSMD_HOTPLUG_STATE& hp = prInst->rPriv.rHotPlug;
  if (ulResult != QSMD_NO_ERROR && prMacros != nullptr) {
    // Transfers still running are given up.
    for (uint16_t s = 0; s < NumConfigSlaves(prInst); ++s) {
      if (!hp.aboNew[s]) continue;
      QSMD_SVCH_MACRO_STRUCT& m = prMacros[s];
      if (m.usState == QSMD_SVCH_DONE || m.usState == QSMD_SVCH_ERROR || m.usState == QSMD_SVCH_START) continue;
      m.usCancel = 1;
      QSMD_ReadSVCH(prInst, &m, nullptr);
    }
  }
  prInst->rConfiguration.rComTiming.ulMinATStartTime = hp.ulMinATStart;
  hp.boOnlyNew = false;
  prInst->rPriv.rTimingWork.usSub = 0;
  prState->usStep = kStepFinished;
  prState->ulWaitTime = 0;
  return ulResult;
}

}  // namespace

uint32_t QSMD_TransHP2Para(QSMD_INSTANCE* prInst, QSMD_FUNC_STATE* prState, QSMD_SVCH_MACRO_STRUCT* prMacros,
                           uint16_t usCancel) {
  if (!QSMD_IsHotplugSupported(prInst)) return QSMD_HP_NOT_SUPPORTED;
  if (prInst->usQSMD_Topology == QSMD_TOPOLOGY_RING) return QSMD_HP_NOT_IN_RING;
  if (prState == nullptr || prMacros == nullptr) return QSMD_SYSTEM_ERROR;
  QSMD_PRIV& p = prInst->rPriv;
  QSMD_HOTPLUG_STATE& hp = p.rHotPlug;
  if (prState->usStep == kTransStart) {
    if (p.usHotPlugStep != kStateFinished || hp.usFound == 0) return QSMD_HP_NOT_FINISHED;
    if (usCancel == 1) return QSMD_HP_CANCELLED;
    std::fill(std::begin(hp.aboNew), std::end(hp.aboNew), false);
    for (uint16_t i = 0; i < hp.usFound; ++i) {
      const uint16_t s = SlaveOf(prInst, hp.ausFound[i]);
      if (s != kNoSlave) hp.aboNew[s] = true;
    }
    hp.boOnlyNew = true;
    // The bus's timing stays as calculated; the newcomers only read theirs.
    hp.ulMinATStart = prInst->rConfiguration.rComTiming.ulMinATStartTime;
    p.rPhaseErrors.usCount = 0;
    p.rTimingWork.usSub = 0;
    hp.rProc = QSMD_FUNC_STATE{};
    prState->usStep = kTransGetS1000;
  }
  if (usCancel == 1) return EndTransfer(prInst, prState, prMacros, QSMD_HP_CANCELLED);
  using WorkFn = uint32_t (*)(QSMD_INSTANCE*, QSMD_SVCH_MACRO_STRUCT*);
  static constexpr WorkFn kWork[] = {QSMD_Get_S1000,          QSMD_WriteSetup,        QSMD_ReadSetup,
                                     QSMD_Transmit_SCP_Basic, QSMD_Transmit_SCP_VarCFG, QSMD_Transmit_SCP_Sync,
                                     QSMD_Transmit_SCP_NRT};
  static_assert(sizeof kWork / sizeof kWork[0] == kTransScpNrt - kTransGetS1000 + 1);
  while (prState->usStep >= kTransGetS1000 && prState->usStep <= kTransScpNrt) {
    const uint32_t r = kWork[prState->usStep - kTransGetS1000](prInst, prMacros);
    if (r == QSMD_FUNCTION_IN_PROCESS) {
      prState->ulWaitTime = CycleTimeMs(prInst);
      return r;
    }
    if (r != QSMD_NO_ERROR) return EndTransfer(prInst, prState, prMacros, r);
    ++prState->usStep;
  }
  // Then the synchronisation delay and the transitions to CP3 and CP4.
  while (prState->usStep >= kTransSyncDelay && prState->usStep <= kTransCp4Check) {
    const uint16_t k = prState->usStep;
    const uint32_t r = k == kTransSyncDelay
                           ? QSMD_Proceed_Cmd_S_0_1024(prInst, &hp.rProc, prMacros)
                           : QSMD_CP_TransitionCheck(prInst, &hp.rProc, prMacros, k == kTransCp3Check ? 127 : 128);
    if (r == QSMD_FUNCTION_IN_PROCESS) {
      prState->ulWaitTime = hp.rProc.ulWaitTime != 0 ? hp.rProc.ulWaitTime : CycleTimeMs(prInst);
      return r;
    }
    if (r != QSMD_NO_ERROR) return EndTransfer(prInst, prState, prMacros, r);
    hp.rProc = QSMD_FUNC_STATE{};
    ++prState->usStep;
  }
  if (prState->usStep != kTransDone) {
    QSMD_RuntimeError(prInst, 0, "QSMD_TransHP2Para(): Illegal case");
    return EndTransfer(prInst, prState, prMacros, QSMD_ILLEGAL_CASE);
  }
  return EndTransfer(prInst, prState, prMacros, QSMD_NO_ERROR);
}

uint32_t QSMD_HotUnplug(QSMD_INSTANCE* prInst) {
  if (prInst->sQSMD_Phase < 2) return QSMD_WRONG_PHASE;
  // Each port's line ends at its last slave that still answers on it.
  for (uint16_t usPort = 0; usPort < 2; ++usPort) {
    QSMD_SLAVE_ADD_LIST& l = LineList(prInst, usPort);
    uint16_t n = std::min<uint16_t>(l.usAddressNmb, 256);
    while (n > 0 && !(SDevOn(prInst, usPort, SlaveOf(prInst, l.ausAddress[n - 1])) & kSDevSvcValid)) --n;
    l.usAddressNmb = n;
  }
  SetLineEnds(prInst);
  QSMD_DEVICE_LIST& d = prInst->rQSMD_DeviceList;
  const uint16_t n = d.usNumConfigDevs < QSMD_MAX_SLAVES ? d.usNumConfigDevs : QSMD_MAX_SLAVES;
  for (uint16_t s = 0; s < n; ++s)
    if (prInst->arDevStatus[s] == 0) d.ausTopologyPosition[s] = 0;
  return QSMD_NO_ERROR;
}

namespace {

// Clears the address word of both ports' hot-plug fields as sent.
uint32_t ClearHotPlugAddress(QSMD_INSTANCE* prInst) {
  uint8_t* img = prInst->rQSMD_HAL.prSERC_TX_Ram;
  if (img == nullptr) return QSMD_NO_ERROR;
  for (int port = 0; port < 2; ++port, img += qsmd::kHotPlugBytes) qsmd::Put16(img, 0);
  return QSMD_NO_ERROR;
}

}  // namespace

uint32_t QSMD_SetHP_Phase0(QSMD_INSTANCE* prInst) { return ClearHotPlugAddress(prInst); }
uint32_t QSMD_SetHP_Phase1(QSMD_INSTANCE* prInst) { return ClearHotPlugAddress(prInst); }
uint32_t QSMD_SetHP_Phase2(QSMD_INSTANCE* prInst) { return ClearHotPlugAddress(prInst); }
