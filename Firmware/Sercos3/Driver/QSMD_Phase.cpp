// The communication phases: the switches CP0 to CP4 as resumable step
// machines, the checks that the slaves left the old phase and show the
// new one, the device control words, the procedure commands the switches
// run over all slaves and the ring delay.

#include <algorithm>
#include <cstring>

#include "QSMD.h"
#include "QSMD_Internal.h"

using namespace qsmd;

namespace {

constexpr uint32_t kTsSync = 0x10;
constexpr uint32_t kTsAt0 = 0x100;
constexpr uint32_t kPhaseSwitch = 0x80;
constexpr uint32_t kSvcUnitOn = 0x1;
constexpr uint16_t kCDevTopologyHs = 0x4000;
constexpr uint16_t kCDevIdentify = 0x8000;
constexpr uint16_t kSDevPhaseSign = 0x100;
constexpr uint16_t kAtSvcSign = 0x9;  // handshake and valid
constexpr uint16_t kAt0Entries = 255;
constexpr uint16_t kCmdExecuted = 3;
constexpr uint16_t kCmdInProgress = 7;
constexpr uint32_t kMinATStartTimeNs = 100000;
constexpr uint32_t kPerSlaveRingDelayNs = 160;
constexpr uint32_t kNoMeasurementNs = 2900;


uint32_t Next(QSMD_FUNC_STATE* s, uint16_t usStep, uint32_t ulWait) {
  s->usStep = usStep;
  s->ulWaitTime = ulWait;
  return QSMD_FUNCTION_IN_PROCESS;
}
// A step's work done: on to the next step, or its error ends the switch.
uint32_t NextIfOk(QSMD_FUNC_STATE* s, uint32_t ulResult, uint16_t usStep, uint32_t ulWait) {
  return ulResult != QSMD_NO_ERROR ? ulResult : Next(s, usStep, ulWait);
}
uint32_t Done(QSMD_FUNC_STATE* s, uint32_t ulResult) {
  s->usStep = QSMD_STEP_DONE;
  s->ulWaitTime = 0;
  return ulResult;
}

void RamAllocCallback(QSMD_INSTANCE* prInst) {
  QSMD_PRIV& p = prInst->rPriv;
  const QSMD_HAL_STRUCT& h = prInst->rQSMD_HAL;
  if (p.rDriverCB.fnRamAlloc != nullptr)
    p.rDriverCB.fnRamAlloc(p.pvUserArg, h.ulTxRamInUse, h.ulTxRamSize, h.ulRxRamInUse, h.ulRxRamSize);
}

void SvcUnit(QSMD_INSTANCE* prInst, bool boOn) {
  const RegWindow r = Reg(prInst);
  const uint32_t v = r.read32(QSMD_REG_SVC_CTRL);
  r.write32(QSMD_REG_SVC_CTRL, boOn ? v | kSvcUnitOn : v & ~kSvcUnitOn);
}

void ClearTopologyHandshake(QSMD_INSTANCE* prInst) {
  const uint16_t n = NumConfigSlaves(prInst);
  for (uint16_t s = 0; s < n; ++s) prInst->arDevControl[s] &= static_cast<uint16_t>(~kCDevTopologyHs);
}

// The phase error list starts afresh.
void ClearPhaseErrors(QSMD_INSTANCE* prInst, uint32_t ulIdn = 0) {
  QSMD_PHASE_ERROR_LIST& l = prInst->rPriv.rPhaseErrors;
  l.usCount = 0;
  l.ulIdn = ulIdn;
}
void AddPhaseError(QSMD_INSTANCE* prInst, uint16_t usSlave, uint32_t ulCode) {
  QSMD_PHASE_ERROR_LIST& l = prInst->rPriv.rPhaseErrors;
  if (l.usCount >= QSMD_MAX_SLAVES) return;
  l.ausSlaveIndex[l.usCount] = usSlave;
  l.aulCode[l.usCount] = ulCode;
  ++l.usCount;
}

uint16_t Word(const uint8_t* pc, unsigned i) {
  uint16_t v;
  std::memcpy(&v, pc + 2 * i, 2);
  return v;
}

// AT0 of CP0 as the port (1, 2) brought it back.
const uint8_t* At0(QSMD_INSTANCE* prInst, uint16_t usPort) {
  return prInst->rQSMD_HAL.prSERC_RX_Ram + (usPort == 2 ? kCp0AtBytes : 0);
}

// The services every switch starts with: the ring must be in the phase
// just below; in the target phase already the result is 4.
uint32_t Guard(QSMD_INSTANCE* prInst, QSMD_FUNC_STATE* s, int16_t sTarget) {
  if (prInst->sQSMD_Phase == sTarget) {
    s->usStep = kStepFirstWork;
    s->ulWaitTime = 2;
    return QSMD_PHASE_ALREADY_ACTIVE;
  }
  if (prInst->sQSMD_Phase != sTarget - 1) return QSMD_WRONG_PHASE;
  return QSMD_NO_ERROR;
}

}  // namespace

// ---- Steps shared by the switches --------------------------------------------------

void QSMD_Announce_New_Phase(QSMD_INSTANCE* prInst, uint16_t usPhase) {
  const RegWindow r = Reg(prInst);
  r.write32(QSMD_REG_PHASE, (r.read32(QSMD_REG_PHASE) & ~0xFFu) | kPhaseSwitch | (usPhase & 0xF));
  PostEvent(prInst, static_cast<QSMD_SIII_EVENT_NBR>(QSMD_SIII_CHANGE_TO_PHASE_0 + usPhase), false);
}

void QSMD_Start_New_Phase_Prepare(QSMD_INSTANCE* prInst, uint16_t usPhase) {
  QSMD_PRIV& p = prInst->rPriv;
  QSMD_HAL_STRUCT* h = &prInst->rQSMD_HAL;
  const RegWindow r = Reg(prInst);
  r.write32(QSMD_REG_PHASE, (r.read32(QSMD_REG_PHASE) & ~0xFFu) | (usPhase & 0xF));
  prInst->sQSMD_Phase = static_cast<int16_t>(usPhase);
  if (usPhase == 4) return;
  // With the IP channel in use a port without Sercos partners keeps
  // carrying IP frames only.
  bool boOn = true;
  if (p.rHW_Init_Struct.ulQSMD_IPChannelTime != 0 && !p.aboPortActive[0]) boOn = p.aboPortActive[1];
  if (boOn) QSMD_HAL_CtrlDescriptorUnit(h, true, true);
  QSMD_SetCYCCLK(prInst);
  QSMD_HAL_CtrlSystemCounter(h, true);
  if (usPhase > 2) p.rPhase.boCyclicDataValid = true;
}

uint32_t QSMD_CheckPhase0(QSMD_INSTANCE* prInst, uint16_t usMode) {
  const QSMD_PRIV& p = prInst->rPriv;
  const uint16_t usRecog = std::min<uint16_t>(prInst->rQSMD_DeviceList.usNumRecogDevs, kAt0Entries);
  const uint16_t usLimit = usMode == 0 ? kAt0Entries : usRecog;
  for (uint16_t i = 0; i < usLimit; ++i) {
    bool boShows = false;
    for (uint16_t port = 1; port <= 2; ++port)
      if (p.aboPortActive[port - 1] && Word(At0(prInst, port), i + 1u) != 0xFFFF) boShows = true;
    if (boShows == (usMode == 0)) AddPhaseError(prInst, i, 0);
  }
  if (p.rPhaseErrors.usCount == 0) return QSMD_NO_ERROR;
  return usMode == 0 ? QSMD_SLAVES_IN_OLD_PHASE : QSMD_SLAVES_NOT_IN_NEW_PHASE;
}

namespace {

// The sign of phases 1..4 per configured slave with a topology position.
template <typename Shows>
uint32_t CheckSign(QSMD_INSTANCE* prInst, uint16_t usMode, Shows shows) {
  const uint16_t n = NumConfigSlaves(prInst);
  for (uint16_t s = 0; s < n; ++s) {
    if (prInst->rQSMD_DeviceList.ausTopologyPosition[s] == 0) continue;
    if (shows(s) == (usMode == 0)) AddPhaseError(prInst, s, 0);
  }
  if (prInst->rPriv.rPhaseErrors.usCount == 0) return QSMD_NO_ERROR;
  return usMode == 0 ? QSMD_SLAVES_IN_OLD_PHASE : QSMD_SLAVES_NOT_IN_NEW_PHASE;
}

}  // namespace

uint32_t QSMD_CheckPhase1(QSMD_INSTANCE* prInst, uint16_t usMode) {
  return CheckSign(prInst, usMode, [prInst](uint16_t s) {
    const uint16_t pos = prInst->rQSMD_DeviceList.ausTopologyPosition[s];
    for (uint16_t port = 0; port < 2; ++port) {
      if (!prInst->rPriv.aboPortActive[port]) continue;
      const uint16_t* at = QSMD_GetAtServiceChannel(prInst, port, pos);
      if (at != nullptr && (at[0] & kAtSvcSign) == kAtSvcSign) return true;
    }
    return false;
  });
}

uint32_t QSMD_CheckPhase2(QSMD_INSTANCE* prInst, uint16_t usMode) {
  // The device status as the cycle copies it; read where the cycle reads
  // it, since the cycle stops copying once a switch back to phase 0 has
  // begun and the slaves are still to be seen leaving phase 2.
  return CheckSign(prInst, usMode, [prInst](uint16_t s) {
    const uint16_t* d = prInst->rPriv.parActiveS_DEV[s];
    return (d != nullptr ? *d : prInst->arDevStatus[s]) != 0;
  });
}

uint32_t QSMD_CheckPhase34(QSMD_INSTANCE* prInst, uint16_t usMode) {
  return CheckSign(prInst, usMode, [prInst](uint16_t s) {
    const uint16_t* d = prInst->rPriv.parActiveS_DEV[s];
    return d != nullptr && (*d & kSDevPhaseSign) != 0;
  });
}

uint32_t QSMD_Start_New_Phase_Check(QSMD_INSTANCE* prInst, uint16_t usPhase) {
  ClearPhaseErrors(prInst);
  switch (usPhase) {
    case 0: return QSMD_CheckPhase0(prInst, 1);
    case 1: return QSMD_CheckPhase1(prInst, 1);
    case 2: return QSMD_CheckPhase2(prInst, 1);
    case 3:
    case 4: return QSMD_CheckPhase34(prInst, 1);
    default: return QSMD_WRONG_PHASE;
  }
}

uint32_t QSMD_Finish_Phase_Check(QSMD_INSTANCE* prInst, uint16_t usPhase) {
  ClearPhaseErrors(prInst);
  uint32_t ulResult;
  switch (usPhase) {
    case 0: ulResult = QSMD_CheckPhase0(prInst, 0); break;
    case 1: ulResult = QSMD_CheckPhase1(prInst, 0); break;
    case 2: ulResult = QSMD_CheckPhase2(prInst, 0); break;
    case 3:
    case 4: ulResult = QSMD_CheckPhase34(prInst, 0); break;
    default: return QSMD_WRONG_PHASE;
  }
  if (ulResult != QSMD_NO_ERROR) return ulResult;
  if (usPhase >= 1) SvcUnit(prInst, false);
  if (usPhase <= 2) {
    prInst->rPriv.rPhase.boCyclicDataValid = false;
    QSMD_HAL_CtrlSystemCounter(&prInst->rQSMD_HAL, false);
    QSMD_HAL_CtrlDescriptorUnit(&prInst->rQSMD_HAL, false, false);
  }
  return QSMD_NO_ERROR;
}

namespace {

// The phase runs on every slave: announced to the IP driver, and done.
uint32_t Reached(QSMD_INSTANCE* prInst, QSMD_FUNC_STATE* s, QSMD_SIII_EVENT_NBR eEvent) {
  PostEvent(prInst, eEvent, false);
  prInst->rPriv.boPhaseReached = true;
  return Done(s, QSMD_NO_ERROR);
}

// Every slave has left the phase: the switch goes on without "phase reached".
uint32_t LeavePhase(QSMD_INSTANCE* prInst, QSMD_FUNC_STATE* s, uint16_t usPhase, uint16_t usStep, uint32_t ulWait) {
  if (const uint32_t r = QSMD_Finish_Phase_Check(prInst, usPhase)) return r;
  prInst->rPriv.boPhaseReached = false;
  return Next(s, usStep, ulWait);
}

}  // namespace

// ---- Phase 0 ---------------------------------------------------------------------------

namespace {

// Port modes: what the core sends on.
constexpr uint32_t kModeLineP1 = 0, kModeLineP2 = 1, kModeDoubleLine = 2, kModeBoth = 3, kModeNone = 4,
                   kModeIpOnly = 5;

void SetPortMode(QSMD_INSTANCE* prInst, uint32_t ulMode) {
  const RegWindow r = Reg(prInst);
  r.write32(QSMD_REG_PORT_CTRL, (r.read32(QSMD_REG_PORT_CTRL) & ~QSMD_PORT_MODE_MASK) | ulMode);
}
uint32_t PortMode(QSMD_INSTANCE* prInst) { return Reg(prInst).read32(QSMD_REG_PORT_CTRL) & QSMD_PORT_MODE_MASK; }

// The IP channel stays usable whatever phase 0 found.
void SetIpPortMode(QSMD_INSTANCE* prInst) {
  QSMD_PRIV& p = prInst->rPriv;
  if (!p.aboPortActive[0] && !p.aboPortActive[1]) {
    QSMD_HAL_CtrlDescriptorUnit(&prInst->rQSMD_HAL, false, false);
    const uint32_t m = PortMode(prInst);
    SetPortMode(prInst, m == kModeBoth || m == kModeNone ? kModeNone : kModeIpOnly);
    return;
  }
  switch (prInst->usQSMD_Topology) {
    case QSMD_TOPOLOGY_LINE_P1: SetPortMode(prInst, kModeLineP1); break;
    case QSMD_TOPOLOGY_LINE_P2: SetPortMode(prInst, kModeLineP2); break;
    case QSMD_TOPOLOGY_DOUBLE_LINE: SetPortMode(prInst, kModeDoubleLine); break;
    default: SetPortMode(prInst, kModeBoth); break;
  }
}

uint32_t Phase0Step(QSMD_INSTANCE* prInst, QSMD_FUNC_STATE* s, uint16_t** ppusRecogList) {
  QSMD_PRIV& p = prInst->rPriv;
  switch (s->usStep) {
    case kP0Start: {
      QSMD_ResetSercosErrorCounter(prInst, 1);
      QSMD_ResetSercosErrorCounter(prInst, 2);
      p.pusNumConfigDevs = &prInst->rQSMD_DeviceList.usNumConfigDevs;
      p.boUseDMA = p.rHW_Init_Struct.boPciMode;
      if (prInst->prTelBuffer == nullptr || (p.boUseDMA && prInst->prTelBuffer2 == nullptr))
        return QSMD_NO_TELEGRAM_BUFFER;
      if (QSMD_CheckcycleTime_CP12(0, p.rHW_Init_Struct.ulQSMD_CycleTimeP0_P2) != QSMD_NO_ERROR)
        return QSMD_INVALID_CYCLE_TIME;
      PostEvent(prInst, QSMD_SIII_CHANGE_TO_PHASE_0, false);
      p.rPhase.sOldPhase = prInst->sQSMD_Phase;
      if (prInst->sQSMD_Phase >= 0) {
        const RegWindow r = Reg(prInst);
        r.write32(QSMD_REG_PHASE, (r.read32(QSMD_REG_PHASE) & ~0xFFu) | kPhaseSwitch);
        prInst->sQSMD_Phase = -1;
      }
      p.usHotPlugStep = 0xFFFF;
      p.rHotPlug = QSMD_HOTPLUG_STATE{};
      p.ulHPFieldCycle = 0xFFFF;
      QSMD_CONFIGURATION& c = prInst->rConfiguration;
      c.ulMasterJitter = 0;
      c.ulTelegramGap = 80;
      for (QSMD_SLAVE_CONFIG& sc : c.arSlaveConfig) sc.ulSlaveJitter = 80;
      QSMD_SetComVersion(prInst, 1);
      return Next(s, kP0LeaveOldPhase, 200);
    }
    case kP0LeaveOldPhase: {
      // The old phase is checked on the ports that carried it: a port
      // without telegrams would show every slot as a slave still there.
      const int16_t sOld = p.rPhase.sOldPhase;
      if (sOld >= 0) {
        const uint32_t r = QSMD_Finish_Phase_Check(prInst, static_cast<uint16_t>(sOld));
        if (r != QSMD_NO_ERROR) return r;
        p.rPhase.sOldPhase = -1;
      }
      // Both ports take part until the scan tells otherwise.
      p.aboPortActive[0] = p.aboPortActive[1] = true;
      p.boPhaseReached = false;
      return Next(s, kP0PortModeAndRegisters, 10);
    }
    case kP0PortModeAndRegisters: {
      const uint32_t m = PortMode(prInst);
      SetPortMode(prInst, m == kModeBoth || m == kModeNone ? kModeBoth : kModeDoubleLine);
      for (uint16_t i = 0; i < QSMD_MAX_SLAVES; ++i) QSMD_ResetSVCH(prInst, i, nullptr);
      if (const uint32_t r = QSMD_Set_Register_P0(prInst)) return r;
      return Next(s, kP0TxTelegrams, 1);
    }
    case kP0TxTelegrams:
      return NextIfOk(s, QSMD_Config_TX_Tel_P0(prInst), kP0RxTelegrams, 1);
    case kP0RxTelegrams: {
      if (const uint32_t r = QSMD_Config_RX_Tel_P0(prInst)) return r;
      RamAllocCallback(prInst);
      p.ulActCycleTime = p.rHW_Init_Struct.ulQSMD_CycleTimeP0_P2;
      return Next(s, kP0Prepare, 110);
    }
    case kP0Prepare:
      QSMD_Start_New_Phase_Prepare(prInst, 0);
      return Next(s, kP0ClearDeviceLists, 200);
    case kP0ClearDeviceLists:
      QSMD_DeleteDeviceList(prInst);
      p.usDetectStep = 0;
      return Next(s, kP0DetectSlaves, 0);
    case kP0DetectSlaves: {
      const uint32_t r = QSMD_Detect_Available_Slaves(prInst);
      if (r == QSMD_FUNCTION_IN_PROCESS) return Next(s, kP0DetectSlaves, p.rPhase.ulDetectWait);
      if (r == QSMD_NO_ERROR) return Next(s, kP0CheckAddresses, 10);
      if (!p.aboPortActive[0] && !p.aboPortActive[1]) return QSMD_TOPOLOGY_NOT_SETTLED;
      return r;
    }
    case kP0CheckAddresses: {
      if (ppusRecogList != nullptr) *ppusRecogList = &p.rPhase.rRecogDevAddList.usActLength;
      const uint32_t r = QSMD_Check_Slave_Addresses(prInst);
      p.boPhaseReached = true;
      return Done(s, r);
    }
    default:
      return QSMD_ILLEGAL_CASE;
  }
}

}  // namespace

uint32_t QSMD_SetPhase0(QSMD_INSTANCE* prInst, QSMD_FUNC_STATE* prState, uint16_t** ppusRecogList) {
  if (prInst == nullptr || prState == nullptr) return QSMD_SYSTEM_ERROR;
  const uint32_t r = Phase0Step(prInst, prState, ppusRecogList);
  if (r != QSMD_FUNCTION_IN_PROCESS && prInst->rPriv.rHW_Init_Struct.ulQSMD_IPChannelTime != 0) {
    SetIpPortMode(prInst);
    PostEvent(prInst, QSMD_SIII_PHASE_0_REACHED, false);
  }
  return r;
}

// ---- Phase 1 ---------------------------------------------------------------------------

uint32_t QSMD_SetPhase1(QSMD_INSTANCE* prInst, QSMD_FUNC_STATE* prState, const uint16_t* pusProjList) {
  if (prInst == nullptr || prState == nullptr) return QSMD_SYSTEM_ERROR;
  QSMD_PRIV& p = prInst->rPriv;
  QSMD_FUNC_STATE* s = prState;
  switch (s->usStep) {
    case kP1Start:
      if (const uint32_t r = Guard(prInst, s, 1)) return r;
      [[fallthrough]];
    case kP1TakeProjectedList: {
      if (QSMD_CheckcycleTime_CP12(0, p.rHW_Init_Struct.ulQSMD_CycleTimeP0_P2) != QSMD_NO_ERROR)
        return QSMD_INVALID_CYCLE_TIME;
      if (const uint32_t r = QSMD_ScanOperDrives(prInst, pusProjList)) return r;
      QSMD_Announce_New_Phase(prInst, 1);
      return Next(s, kP1LeavePhase0, 200);
    }
    case kP1LeavePhase0:
      return LeavePhase(prInst, s, 0, kP1RegistersAndTx, 10);
    case kP1RegistersAndTx: {
      uint32_t r = QSMD_Set_Register_P1(prInst);
      if (r == QSMD_NO_ERROR) r = QSMD_Config_TX_Tel_P1(prInst);
      if (r != QSMD_NO_ERROR) return r;
      return Next(s, kP1RxTelegrams, 1);
    }
    case kP1RxTelegrams: {
      if (const uint32_t r = QSMD_Config_RX_Tel_P1(prInst)) return r;
      RamAllocCallback(prInst);
      return Next(s, kP1Prepare, 110);
    }
    case kP1Prepare:
      QSMD_Start_New_Phase_Prepare(prInst, 1);
      return Next(s, kP1Check, 200);
    case kP1Check:
      return NextIfOk(s, QSMD_Start_New_Phase_Check(prInst, 1), kP1RingDelay, 2);
    case kP1RingDelay:
      prInst->rConfiguration.rComTiming.ulRingDelay_S01015 = QSMD_Determination_Ringdelay(prInst);
      QSMD_Calculate_RingDelay(prInst);
      return Reached(prInst, s, QSMD_SIII_PHASE_1_REACHED);
    default:
      return QSMD_ILLEGAL_CASE;
  }
}

// ---- Phase 2 ---------------------------------------------------------------------------

uint32_t QSMD_SetPhase2(QSMD_INSTANCE* prInst, QSMD_FUNC_STATE* prState) {
  if (prInst == nullptr || prState == nullptr) return QSMD_SYSTEM_ERROR;
  QSMD_FUNC_STATE* s = prState;
  switch (s->usStep) {
    case kP2Start:
      if (const uint32_t r = Guard(prInst, s, 2)) return r;
      ClearPhaseErrors(prInst);
      [[fallthrough]];
    case kP2Announce:
      QSMD_Announce_New_Phase(prInst, 2);
      return Next(s, kP2LeavePhase1, 200);
    case kP2LeavePhase1:
      return LeavePhase(prInst, s, 1, kP2TxTelegrams, 10);
    case kP2TxTelegrams:
      return NextIfOk(s, QSMD_Config_TX_Tel_P2(prInst), kP2RxTelegrams, 1);
    case kP2RxTelegrams: {
      if (const uint32_t r = QSMD_Config_RX_Tel_P2(prInst)) return r;
      ClearTopologyHandshake(prInst);
      SvcUnit(prInst, true);
      return Next(s, kP2Prepare, 110);
    }
    case kP2Prepare:
      QSMD_Start_New_Phase_Prepare(prInst, 2);
      return Next(s, kP2Check, 200);
    case kP2Check: {
      QSMD_Init_Soft_SVC(prInst);
      if (const uint32_t r = QSMD_Start_New_Phase_Check(prInst, 2)) return r;
      return Next(s, kP2Reached, 2);
    }
    case kP2Reached:
      prInst->rConfiguration.rComTiming.ulMinATStartTime = kMinATStartTimeNs;
      return Reached(prInst, s, QSMD_SIII_PHASE_2_REACHED);
    default:
      return QSMD_ILLEGAL_CASE;
  }
}

// ---- Phases 3 and 4 --------------------------------------------------------------------

namespace {

void ResetMacroStates(QSMD_SVCH_MACRO_STRUCT* parMacro) {
  if (parMacro == nullptr) return;
  for (uint16_t i = 0; i < QSMD_MAX_SLAVES; ++i) parMacro[i].usState = QSMD_SVCH_START;
}

// A procedure step of a switch: 1 with the procedure's wait while it runs.
uint32_t RunProcedure(QSMD_FUNC_STATE* s, uint32_t ulResult, const QSMD_FUNC_STATE& proc, uint16_t usNext) {
  if (ulResult == QSMD_FUNCTION_IN_PROCESS) {
    s->ulWaitTime = proc.ulWaitTime;
    return QSMD_FUNCTION_IN_PROCESS;
  }
  if (ulResult != QSMD_NO_ERROR) return ulResult;
  return Next(s, usNext, 0);
}

}  // namespace

uint32_t QSMD_SetPhase3(QSMD_INSTANCE* prInst, QSMD_FUNC_STATE* prState, QSMD_SVCH_MACRO_STRUCT* parMacro) {
  if (prInst == nullptr || prState == nullptr || parMacro == nullptr) return QSMD_SYSTEM_ERROR;
  QSMD_PRIV& p = prInst->rPriv;
  QSMD_FUNC_STATE* s = prState;
  QSMD_FUNC_STATE& proc = p.rPhase.rProcState;
  switch (s->usStep) {
    case kP3Start:
      if (const uint32_t r = Guard(prInst, s, 3)) return r;
      [[fallthrough]];
    case kP3CheckAddresses: {
      if (p.rPhase.boMultipleAddresses) return QSMD_NO_UNIQUE_RECOGNIZED_ADDRESSES;
      const uint16_t n = NumConfigSlaves(prInst);
      for (uint16_t i = 0; i < n; ++i) {
        const uint16_t a = prInst->rQSMD_DeviceList.rConfigSlaveList.ausData[i];
        if (a < 1 || a > QSMD_MAX_DEVICE_ADD) {
          QSMD_RuntimeError(prInst, i,
                            "QSMD_Check_Slave_Addresses: Projected SERCOS slave address <min or >max address.");
          return QSMD_ADDRESS_OUT_OF_RANGE;
        }
      }
      ResetMacroStates(parMacro);
      PostEvent(prInst, QSMD_SIII_CHANGE_TO_PHASE_3, false);
      proc = QSMD_FUNC_STATE{0, 0};
      return Next(s, kP3SyncDelayCommand, 0);
    }
    case kP3SyncDelayCommand: {
      const uint32_t r = RunProcedure(s, QSMD_Proceed_Cmd_S_0_1024(prInst, &proc, parMacro), proc, kP3TransitionCheck);
      if (s->usStep == kP3TransitionCheck) proc = QSMD_FUNC_STATE{0, 0};
      return r;
    }
    case kP3TransitionCheck:
      return RunProcedure(s, QSMD_CP_TransitionCheck(prInst, &proc, parMacro, 127), proc, kP3Announce);
    case kP3Announce:
      QSMD_Announce_New_Phase(prInst, 3);
      return Next(s, kP3LeavePhase2, 200);
    case kP3LeavePhase2:
      return LeavePhase(prInst, s, 2, kP3Registers, 10);
    case kP3Registers: {
      QSMD_SaveSVCControlMDTPhase2(prInst);
      prInst->usTelErrorCount = 0;
      if (const uint32_t r = QSMD_Set_Register_P3(prInst)) return r;
      return Next(s, kP3TxTelegrams, 1);
    }
    case kP3TxTelegrams:
      return NextIfOk(s, QSMD_Config_TX_Tel_P3(prInst), kP3RxTelegrams, 1);
    case kP3RxTelegrams: {
      if (const uint32_t r = QSMD_Config_RX_Tel_P3(prInst)) return r;
      ClearTopologyHandshake(prInst);
      SvcUnit(prInst, true);
      RamAllocCallback(prInst);
      p.ulActCycleTime = prInst->rConfiguration.rComTiming.ulCommCycleTime_S01002;
      return Next(s, kP3Prepare, 110);
    }
    case kP3Prepare:
      QSMD_Start_New_Phase_Prepare(prInst, 3);
      p.ulHPFieldCycle = 0;
      return Next(s, kP3Check, 200);
    case kP3Check:
      return NextIfOk(s, QSMD_Start_New_Phase_Check(prInst, 3), kP3Reached, 10);
    case kP3Reached:
      if (prInst->usQSMD_Topology == QSMD_TOPOLOGY_DOUBLE_LINE || prInst->usQSMD_Topology == QSMD_TOPOLOGY_DEFECT_RING)
        QSMD_CrossCopyConfig(prInst);
      return Reached(prInst, s, QSMD_SIII_PHASE_3_REACHED);
    default:
      return QSMD_ILLEGAL_CASE;
  }
}

uint32_t QSMD_SetPhase4(QSMD_INSTANCE* prInst, QSMD_FUNC_STATE* prState, QSMD_SVCH_MACRO_STRUCT* parMacro) {
  if (prInst == nullptr || prState == nullptr || parMacro == nullptr) return QSMD_SYSTEM_ERROR;
  QSMD_PRIV& p = prInst->rPriv;
  QSMD_FUNC_STATE* s = prState;
  QSMD_FUNC_STATE& proc = p.rPhase.rProcState;
  switch (s->usStep) {
    case kP4Start:
      if (const uint32_t r = Guard(prInst, s, 4)) return r;
      [[fallthrough]];
    case kP4StartTransitionCheck:
      // The records are the procedure's until the old phase is left: their choice of
      // container is kept aside.
      std::memset(p.rPhase.aulUnitServed, 0, sizeof p.rPhase.aulUnitServed);
      for (uint16_t i = 0; i < QSMD_MAX_SLAVES; ++i)
        if (parMacro[i].usSlaveIndex & kSvcUnitIndex) p.rPhase.aulUnitServed[i / 32] |= 1u << (i % 32);
      ResetMacroStates(parMacro);
      PostEvent(prInst, QSMD_SIII_CHANGE_TO_PHASE_4, false);
      proc = QSMD_FUNC_STATE{0, 0};
      return Next(s, kP4TransitionCheck, 0);
    case kP4TransitionCheck:
    case kP4TransitionCheckCommandSet: {
      const uint32_t r = RunProcedure(s, QSMD_CP_TransitionCheck(prInst, &proc, parMacro, 128), proc, kP4Announce);
      // Only while the command runs: once done the switch has gone on.
      if (r == QSMD_FUNCTION_IN_PROCESS && s->usStep != kP4Announce)
        s->usStep = proc.usStep == kP4TransitionCheckCommandSet ? kP4TransitionCheckCommandSet : kP4TransitionCheck;
      return r;
    }
    case kP4Announce:
      QSMD_Announce_New_Phase(prInst, 4);
      return Next(s, kP4LeavePhase3, 200);
    case kP4LeavePhase3: {
      if (const uint32_t r = QSMD_Finish_Phase_Check(prInst, 3)) return r;
      p.boPhaseReached = false;
      ClearTopologyHandshake(prInst);
      // Each slave's container: the unit's for bit-15 indexes, else the
      // emulated one; either starts free.
      const uint16_t n = NumConfigSlaves(prInst);
      for (uint16_t i = 0; i < n; ++i) {
        const bool boUnit = (p.rPhase.aulUnitServed[i / 32] >> (i % 32)) & 1;
        const uint16_t usIdx = static_cast<uint16_t>((boUnit ? kSvcUnitIndex : 0) | i);
        if (uint16_t* c = SvcContainer(prInst, usIdx)) c[2] |= 0x80;
      }
      p.usSVCPort = prInst->usQSMD_Topology == QSMD_TOPOLOGY_LINE_P2 ? 2 : 1;
      QSMD_HAL_SetSVCPort(&prInst->rQSMD_HAL, p.usSVCPort);
      SvcUnit(prInst, true);
      return Next(s, kP4Prepare, 20);
    }
    case kP4Prepare:
      QSMD_Start_New_Phase_Prepare(prInst, 4);
      return Next(s, kP4Check, 200);
    case kP4Check:
      return NextIfOk(s, QSMD_Start_New_Phase_Check(prInst, 4), kP4Reached, 10);
    case kP4Reached:
      return Reached(prInst, s, QSMD_SIII_PHASE_4_REACHED);
    default:
      return QSMD_ILLEGAL_CASE;
  }
}

// ---- Phase register, device control words ---------------------------------------------

uint32_t QSMD_GetPhase(QSMD_INSTANCE* prInst, uint16_t* pusPhase) {
  uint16_t usPhase = 0, usSwitch = 0;
  QSMD_HAL_GetPhase(&prInst->rQSMD_HAL, &usPhase, &usSwitch);
  if (pusPhase != nullptr) *pusPhase = static_cast<uint16_t>(usPhase + (usSwitch ? 16 : 0));
  return usPhase >= 5 ? QSMD_PHASE_ABOVE_4 : QSMD_NO_ERROR;
}

uint32_t QSMD_GetTopology(QSMD_INSTANCE* prInst, QSMD_SERC_LIST<QSMD_MAX_SLAVES>* prListP1,
                          QSMD_SERC_LIST<QSMD_MAX_SLAVES>* prListP2) {
  if (prInst->sQSMD_Phase < 0) return QSMD_WRONG_PHASE;
  if (prListP1 != nullptr) *prListP1 = prInst->rRecogAddrListP1;
  if (prListP2 != nullptr) *prListP2 = prInst->rRecogAddrListP2;
  return QSMD_NO_ERROR;
}

uint16_t QSMD_Read_C_Dev(QSMD_INSTANCE* prInst, uint16_t usSlaveIndex) {
  if (usSlaveIndex >= QSMD_MAX_SLAVES) {
    QSMD_RuntimeWarning(prInst, usSlaveIndex, "QSMD_Read_C_Dev: invalid slave index or no SCP V1.1 device!");
    return 0;
  }
  return prInst->arDevControl[usSlaveIndex];
}

uint32_t QSMD_IdentifySlave(QSMD_INSTANCE* prInst, uint16_t usSlaveIndex, uint16_t usOn) {
  if (usSlaveIndex >= QSMD_MAX_SLAVES) {
    QSMD_RuntimeWarning(prInst, usSlaveIndex, "QSMD_IdentifySlave: invalid slave index or no SCP V1.1 device!");
    return QSMD_SYSTEM_ERROR;
  }
  uint16_t& w = prInst->arDevControl[usSlaveIndex];
  w = static_cast<uint16_t>(usOn == 1 ? w | kCDevIdentify : w & ~kCDevIdentify);
  return QSMD_NO_ERROR;
}

uint32_t QSMD_Write_C_IF(QSMD_INSTANCE* prInst) {
  QSMD_PRIV& p = prInst->rPriv;
  const uint16_t n = NumConfigSlaves(prInst);
  for (uint16_t s = 0; s < n; ++s)
    if (prInst->rQSMD_DeviceList.ausTopologyPosition[s] != 0 && p.parC_DEV[s] != nullptr)
      *p.parC_DEV[s] = prInst->arDevControl[s];
  return QSMD_NO_ERROR;
}

// ---- Procedure commands over all slaves -------------------------------------------------

namespace {

bool MacroFinal(uint16_t usStep, uint16_t usState) {
  if (usState == QSMD_SVCH_ERROR || usState == QSMD_SVCH_DATA_NOT_VALID) return true;
  switch (usStep) {
    case kProcSet: return usState == QSMD_SVCH_CMD_SET;
    case kProcStatus: return usState == QSMD_SVCH_CMD_STATUS_READ;
    default: return usState == QSMD_SVCH_CMD_CLEARED;
  }
}

void StartMacros(QSMD_INSTANCE* prInst, QSMD_SVCH_MACRO_STRUCT* parMacro, uint32_t ulIdn, uint16_t usStep,
                 bool (*takes)(QSMD_INSTANCE*, uint16_t, uint32_t)) {
  const uint16_t n = NumConfigSlaves(prInst);
  for (uint16_t s = 0; s < n; ++s) {
    if (!takes(prInst, s, ulIdn)) continue;
    QSMD_SVCH_MACRO_STRUCT& m = parMacro[s];
    m = QSMD_SVCH_MACRO_STRUCT{};
    m.usSlaveIndex = s;
    m.ulIdn = ulIdn;
    m.usElement = usStep == kProcStatus ? 1 : 7;
    m.pusData = prInst->rPriv.rPhase.ausProcBuffer[s];
    m.usDataLength = usStep == kProcStatus ? 4 : 2;
    m.usPrio = 1;
    m.usState = QSMD_SVCH_START;
  }
}

bool Takes(QSMD_INSTANCE* prInst, uint16_t s, uint32_t ulIdn) {
  if (prInst->rQSMD_DeviceList.ausTopologyPosition[s] == 0) return false;
  const QSMD_HOTPLUG_STATE& hp = prInst->rPriv.rHotPlug;
  if (hp.boOnlyNew && !hp.aboNew[s]) return false;
  return ulIdn != 1024 || (prInst->rPriv.aulSCPBits[s] & 0x1) != 0;
}

uint32_t ProcWait(const QSMD_INSTANCE* prInst) {
  const uint32_t ms = prInst->rPriv.ulActCycleTime / 1000000;
  return ms == 0 ? 1 : ms;
}

uint32_t Procedure(QSMD_INSTANCE* prInst, QSMD_FUNC_STATE* s, QSMD_SVCH_MACRO_STRUCT* parMacro, uint32_t ulIdn,
                   uint32_t ulFailure) {
  if (prInst == nullptr || s == nullptr || parMacro == nullptr) return QSMD_SYSTEM_ERROR;
  const uint16_t n = NumConfigSlaves(prInst);
  const QSMD_PHASE_ERROR_LIST& errors = prInst->rPriv.rPhaseErrors;
  if (s->usStep == kProcStart) {
    if (n == 0) return Done(s, QSMD_NO_ERROR);
    ClearPhaseErrors(prInst, ulIdn);
    StartMacros(prInst, parMacro, ulIdn, kProcClear, Takes);
    s->usStep = kProcClear;
  }
  const uint16_t usStep = s->usStep;
  if (usStep != kProcClear && usStep != kProcSet && usStep != kProcStatus && usStep != kProcClearAgain)
    return QSMD_ILLEGAL_CASE;
  bool boAll = true;
  for (uint16_t i = 0; i < n; ++i) {
    if (!Takes(prInst, i, ulIdn)) continue;
    QSMD_SVCH_MACRO_STRUCT& m = parMacro[i];
    if (MacroFinal(usStep, m.usState)) continue;
    uint32_t r;
    switch (usStep) {
      case kProcSet: r = QSMD_SetCommand(prInst, &m, nullptr); break;
      case kProcStatus: r = QSMD_ReadCmdStatus(prInst, &m, nullptr); break;
      default: r = QSMD_ClearCommand(prInst, &m, nullptr); break;
    }
    if (r != QSMD_NO_ERROR && r != QSMD_SVC_BUSY) {
      QSMD_Record_SVC_Error(prInst, &m, i, r);
      // A recorded slave is out of this procedure.
      if (!MacroFinal(usStep, m.usState)) m.usState = QSMD_SVCH_ERROR;
    }
    if (usStep == kProcStatus && m.usState == QSMD_SVCH_CMD_STATUS_READ && m.pusData[0] == kCmdInProgress)
      m.usState = QSMD_SVCH_START;  // still running: read again
    if (!MacroFinal(usStep, m.usState)) boAll = false;
  }
  if (!boAll) {
    s->ulWaitTime = ProcWait(prInst);
    return QSMD_FUNCTION_IN_PROCESS;
  }
  if (usStep == kProcStatus) {
    for (uint16_t i = 0; i < n; ++i) {
      if (!Takes(prInst, i, ulIdn)) continue;
      QSMD_SVCH_MACRO_STRUCT& m = parMacro[i];
      if (m.usState == QSMD_SVCH_CMD_STATUS_READ && m.pusData[0] != kCmdExecuted)
        QSMD_Record_SVC_Error(prInst, &m, i, ulFailure);
    }
  }
  if (errors.usCount != 0) return Done(s, ulFailure);
  switch (usStep) {
    case kProcClear:
    case kProcSet:
    case kProcStatus: {
      const uint16_t usNext = usStep == kProcClear ? kProcSet : usStep == kProcSet ? kProcStatus : kProcClearAgain;
      StartMacros(prInst, parMacro, ulIdn, usNext, Takes);
      s->usStep = usNext;
      s->ulWaitTime = ProcWait(prInst);
      return QSMD_FUNCTION_IN_PROCESS;
    }
    default:
      if (ulIdn != 1024) QSMD_ClearInternalSVCInterrupts(prInst);
      return Done(s, QSMD_NO_ERROR);
  }
}

}  // namespace

uint32_t QSMD_CP_TransitionCheck(QSMD_INSTANCE* prInst, QSMD_FUNC_STATE* prState, QSMD_SVCH_MACRO_STRUCT* parMacro,
                                 uint32_t ulIdn) {
  if (ulIdn != 127 && ulIdn != 128) return QSMD_SYSTEM_ERROR;
  return Procedure(prInst, prState, parMacro, ulIdn, ulIdn == 127 ? QSMD_CP3_TRANSITION_CHECK : QSMD_CP4_TRANSITION_CHECK);
}

uint32_t QSMD_Proceed_Cmd_S_0_1024(QSMD_INSTANCE* prInst, QSMD_FUNC_STATE* prState, QSMD_SVCH_MACRO_STRUCT* parMacro) {
  return Procedure(prInst, prState, parMacro, 1024, QSMD_S_0_1024_FAILED);
}

// ---- Ring delay ----------------------------------------------------------------------------

void QSMD_MeasureRingdelay(QSMD_INSTANCE* prInst, uint16_t usPorts) {
  const uint32_t ulOffset = prInst->rConfiguration.rComTiming.ulTCNT_Offset;
  for (uint16_t port = 1; port <= 2; ++port) {
    if (!(usPorts & port)) continue;
    QSMD_RING_DELAY& d = prInst->rPriv.rPhase.arRingDelay[port - 1];
    if (d.usSamples >= QSMD_RING_DELAY_SAMPLES) continue;
    const uint32_t v = QSMD_HAL_GetRingRuntimeMeasure(&prInst->rQSMD_HAL, port);
    if (v == 0) continue;
    const uint32_t x = v > ulOffset ? v - ulOffset : 0;
    d.ulSum += x;
    d.ulMin = std::min(d.ulMin, x);
    d.ulMax = std::max(d.ulMax, x);
    ++d.usSamples;
  }
}

uint32_t QSMD_Determination_Ringdelay(QSMD_INSTANCE* prInst) {
  QSMD_PRIV& p = prInst->rPriv;
  const uint32_t N = prInst->rQSMD_DeviceList.usNumProjDevs;
  const uint32_t R = prInst->rQSMD_DeviceList.usNumRecogDevs;
  const uint32_t n1 = p.rSlaveAvailable.usAddressNmb, n2 = p.rSlaveAvailable2.usAddressNmb;
  const uint32_t sd = p.ulDelaySlave;
  const uint16_t t = prInst->usQSMD_Topology;
  // Without a sample a port's minimum counts as 0.
  const auto min = [](const QSMD_RING_DELAY& d) { return d.usSamples == 0 ? 0u : d.ulMin; };
  const uint32_t m1 = min(p.rPhase.arRingDelay[0]), m2 = min(p.rPhase.arRingDelay[1]);
  int64_t comp = 0;
  if (R <= N) {
    comp = t == QSMD_TOPOLOGY_RING ? (int64_t(N) - n1) * 2 * sd : (int64_t(N) - n1 - n2) * 2 * sd;
    if (comp < 0) comp = 0;
  }
  uint32_t ulMeasured;
  switch (t) {
    case QSMD_TOPOLOGY_RING: {
      const int64_t v = 2 * (int64_t(std::max(m1, m2)) - sd);
      ulMeasured = v > 0 ? uint32_t(v) : 0;
      break;
    }
    case QSMD_TOPOLOGY_DOUBLE_LINE: ulMeasured = m1 + m2; break;
    case QSMD_TOPOLOGY_LINE_P1: ulMeasured = m1; break;
    case QSMD_TOPOLOGY_LINE_P2: ulMeasured = m2; break;
    default: ulMeasured = kNoMeasurementNs; break;
  }
  for (int i = 0; i < 2; ++i) {
    QSMD_RING_DELAY& d = p.rPhase.arRingDelay[i];
    d.ulAverage = d.ulSum / QSMD_RING_DELAY_SAMPLES;
    p.aulRingDelay[i] = d.ulAverage;
  }
  return static_cast<uint32_t>(ulMeasured + N * kPerSlaveRingDelayNs + comp);
}

uint32_t QSMD_Calculate_RingDelay(QSMD_INSTANCE* prInst) {
  const QSMD_PRIV& p = prInst->rPriv;
  const uint32_t N = prInst->rQSMD_DeviceList.usNumProjDevs;
  const uint32_t v = (2 * N + 1) * p.ulDelaySlave + p.ulDelayMaster + p.ulDelayCable;
  prInst->rConfiguration.rComTiming.ulCalcRingDelay = v;
  return v;
}
