// The cyclic exchange (received ATs in, MDTs out), the cycle's timing
// signals, interrupt and DMA control, counters and the switch to pure IP
// operation. ReadAT and WriteMDT run every cycle: they only copy along
// pointers laid out by the phase's telegram set-up.

#include <cstdio>
#include <cstring>

#include "QSMD.h"
#include "QSMD_Internal.h"

using namespace qsmd;

namespace {

constexpr uint32_t kTsSync = 0x10;
constexpr uint32_t kTsAt0 = 0x100;
constexpr uint32_t kTsCp0Clear = 0x1D11;
constexpr uint32_t kTsCyclicClear = 0x1D01;
constexpr uint32_t kTimerRetrigger = 0x80;
constexpr uint32_t kTimerRunning = 1u << 20;
constexpr uint32_t kInt0IpBits = 0x300;
constexpr uint32_t kHPFieldT6Cycles = 16;
constexpr uint32_t kHPFieldT7Cycles = 32;
constexpr uint16_t kDefectRingCDevCycles = 20;

// Phases 1 and 2: the telegram status is taken back and the device
// control words go out.
uint32_t WriteC_IF(QSMD_INSTANCE* prInst) {
  QSMD_HAL_ClearTelegramStatus(&prInst->rQSMD_HAL, kTsCyclicClear, 1);
  QSMD_HAL_ClearTelegramStatus(&prInst->rQSMD_HAL, kTsCyclicClear, 2);
  return QSMD_Write_C_IF(prInst);
}

// Phases 0 to 2: AT0 and AT1 of each active port into the host mirror.
void CopyRxImagesCP02(QSMD_INSTANCE* prInst) {
  QSMD_PRIV& p = prInst->rPriv;
  QSMD_HAL_STRUCT* h = &prInst->rQSMD_HAL;
  if (prInst->prTelBuffer == nullptr) return;  // no mirror: the images are the RAM itself
  for (uint32_t port = 0; port < 2; ++port) {
    if (!p.aboPortActive[port]) continue;
    for (uint16_t t = 0; t < 2; ++t) {
      const uint16_t len = p.usSERC3_AT_Length[t] != 0 ? p.usSERC3_AT_Length[t] : (t == 0 ? kCp0AtBytes : 0);
      if (len == 0 || p.pusSERC3_Rx_AT_RTData[t] == nullptr) continue;
      const uint32_t ulOff = port * p.usAT_RxTotal + p.ausAT_RxOffset[t];
      if (ulOff + len > h->ulRxRamSize || ulOff + len > QSMD_TEL_BUFFER_BYTES - QSMD_TEL_BUFFER_RX_OFFSET) continue;
      uint8_t* host = prInst->prTelBuffer + QSMD_TEL_BUFFER_RX_OFFSET + ulOff;
      if (p.boUseDMA)
        QSMD_DMA_Read_Rx_Ram_CP02(prInst, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(host)), RxLocal(prInst) + ulOff,
                                  len / 4u);
      else
        QSMD_HAL_ReadBlock(h, host, h->prSERC_RX_Ram + ulOff, len / 2u);
    }
  }
}

}  // namespace

uint32_t QSMD_ReadAT(QSMD_INSTANCE* prInst, uint16_t* const* papusTarget) {
  QSMD_PRIV& p = prInst->rPriv;
  QSMD_HAL_STRUCT* h = &prInst->rQSMD_HAL;
  const int16_t sPhase = prInst->sQSMD_Phase;
  if (sPhase < 0 || !p.boTelConfigured) return QSMD_NO_ERROR;
  const uint32_t st1 = QSMD_HAL_GetTelegramStatus(h, 1), st2 = QSMD_HAL_GetTelegramStatus(h, 2);
  const uint32_t exp = p.ulExpTelStatus;
  uint32_t valid = 0;
  bool boFromP2 = false;
  switch (prInst->usQSMD_Topology) {
    case QSMD_TOPOLOGY_LINE_P1: valid = exp & st1; break;
    case QSMD_TOPOLOGY_LINE_P2: valid = exp & st2; break;
    case QSMD_TOPOLOGY_DOUBLE_LINE: valid = exp & st1 & st2; break;
    case QSMD_TOPOLOGY_RING:
      valid = exp & st1;
      if (valid != exp) {
        valid = exp & st2;
        boFromP2 = true;
      }
      break;
    case QSMD_TOPOLOGY_DEFECT_RING:
      // The slaves' side of the break is P1's until the ring-break record
      // names it.
      valid = exp & st1;
      if (p.usDefectRingDebounce < 0xFFFF) ++p.usDefectRingDebounce;
      break;
    default: break;
  }
  p.boRingFromP2 = boFromP2;

  bool boCp0Lost = false;
  if (sPhase == 0) {
    const uint32_t prev1 = p.aulTelStatus[0], prev2 = p.aulTelStatus[1];
    switch (prInst->usQSMD_Topology) {
      case QSMD_TOPOLOGY_LINE_P2: boCp0Lost = !(prev2 & kTsAt0); break;
      case QSMD_TOPOLOGY_DOUBLE_LINE: boCp0Lost = !(prev1 & kTsAt0) || !(prev2 & kTsAt0); break;
      default: boCp0Lost = !(prev1 & kTsAt0); break;
    }
    QSMD_HAL_ClearTelegramStatus(h, kTsCp0Clear, 1);
    QSMD_HAL_ClearTelegramStatus(h, kTsCp0Clear, 2);
    p.aulTelStatus[0] = st1;
    p.aulTelStatus[1] = st2;
  } else if (sPhase >= 3) {
    QSMD_HAL_ClearTelegramStatus(h, kTsSync, 1);
    QSMD_HAL_ClearTelegramStatus(h, kTsSync, 2);
  }

  uint32_t ulTopoResult = QSMD_NO_ERROR;
  if (sPhase >= 1 && !p.boRingRecovery) {
    ulTopoResult = QSMD_CheckTopology(prInst);
    if (ulTopoResult == QSMD_TOPOLOGY_CHANGED) {
      const uint16_t t = prInst->usQSMD_Topology;
      if (const uint32_t ulBreak = QSMD_LineBreakMngmnt(prInst)) ulTopoResult = ulBreak;
      if (sPhase >= 3 && (t == QSMD_TOPOLOGY_DOUBLE_LINE || t == QSMD_TOPOLOGY_DEFECT_RING)) QSMD_CrossCopyConfig(prInst);
      PostEvent(prInst, t == QSMD_TOPOLOGY_RING ? QSMD_SIII_RING_CLOSED : QSMD_SIII_RING_BREAK, true);
    }
    if (sPhase == 4 && prInst->rConnLists.ulNumActiveCrossCopy != 0) QSMD_CrossCopyRTData(prInst);
  }
  if (sPhase >= 1) {
    if (p.rRing.boSvcPending) QSMD_SVCMngmnt4LineBreak(prInst);
    if (p.rRing.boComModePending) QSMD_ComModeMngmnt4LineBreak(prInst);
    if (prInst->usQSMD_Topology == QSMD_TOPOLOGY_DEFECT_RING && p.usDefectRingDebounce >= kDefectRingCDevCycles)
      p.usDefectRingDebounce = 0;
  }

  if (valid == exp && exp != 0) {
    if (sPhase <= 2) {
      CopyRxImagesCP02(prInst);
    } else {
      const QSMD_CONN_LISTS& cl = prInst->rConnLists;
      if (papusTarget != nullptr) {
        for (uint32_t k = 0; k < cl.ulNumATConn; ++k) {
          uint16_t* dst = papusTarget[k];
          if (dst == nullptr) continue;
          const QSMD_AT_INTERNAL& a = p.arATInternalStruct[k];
          const uint16_t* src = boFromP2 ? a.pusConnRxRamP2 : a.pusActivePort;
          if (src == nullptr) continue;
          dst[0] = src[0];
          // Without bit 0 the producer marks its data as not valid.
          const uint16_t usWords = cl.arATConn[k].usLength / 2u;
          if ((src[0] & 0x1) && usWords > 1) QSMD_HAL_ReadBlock(h, dst + 1, src + 1, usWords - 1u);
        }
      }
    }
    const uint16_t n = NumConfigSlaves(prInst);
    for (uint16_t s = 0; s < n; ++s) {
      const uint16_t* src = boFromP2 ? p.parS_DEV[1][s] : p.parActiveS_DEV[s];
      if (src != nullptr) prInst->arDevStatus[s] = *src;
    }
  }

  if (!p.boPhaseReached) return ulTopoResult;
  if (sPhase == 0) {
    p.usLossCountCP0 = boCp0Lost ? static_cast<uint16_t>(p.usLossCountCP0 + (p.usLossCountCP0 < 0xFFFF)) : 0;
    return QSMD_NO_ERROR;
  }
  if (valid == exp && exp != 0) {
    p.usLossCount = 0;
    return ulTopoResult;
  }
  if (prInst->usTelErrorCount != 0xFFFF) ++prInst->usTelErrorCount;
  const uint16_t usAllowed = prInst->rConfiguration.usAllowedLosses;
  if (++p.usLossCount > usAllowed) {
    p.usLossCount = static_cast<uint16_t>(usAllowed + 1);
    return QSMD_TOO_MANY_TELEGRAM_LOSSES;
  }
  return ulTopoResult;
}

uint32_t QSMD_WriteMDT(QSMD_INSTANCE* prInst, const uint16_t* const* papusSource) {
  QSMD_PRIV& p = prInst->rPriv;
  QSMD_HAL_STRUCT* h = &prInst->rQSMD_HAL;
  const int16_t sPhase = prInst->sQSMD_Phase;
  if (!p.boTelConfigured) return QSMD_NO_ERROR;
  if (sPhase == 1 || sPhase == 2) return WriteC_IF(prInst);
  if (sPhase < 3) return QSMD_NO_ERROR;
  QSMD_HAL_GetTelegramStatus(h, 1);
  QSMD_HAL_GetTelegramStatus(h, 2);
  QSMD_HAL_ClearTelegramStatus(h, kTsCyclicClear, 1);
  QSMD_HAL_ClearTelegramStatus(h, kTsCyclicClear, 2);
  if (sPhase == 3) {
    // The hot-plug field announces the IP channel's start, then its end.
    const uint16_t usCode = p.ulHPFieldCycle < kHPFieldT6Cycles   ? QSMD_HP_CODE_T6
                            : p.ulHPFieldCycle < kHPFieldT7Cycles ? QSMD_HP_CODE_T7
                                                                  : QSMD_HP_CODE_NONE;
    WriteHotPlugField(prInst, h->prSERC_TX_Ram, usCode);
    if (p.ulHPFieldCycle < kHPFieldT7Cycles) ++p.ulHPFieldCycle;
  }
  const uint16_t n = NumConfigSlaves(prInst);
  for (uint16_t s = 0; s < n; ++s)
    if (p.parC_DEV[s] != nullptr) *p.parC_DEV[s] = prInst->arDevControl[s];
  if (papusSource != nullptr) {
    const QSMD_CONN_LISTS& cl = prInst->rConnLists;
    for (uint32_t k = 0; k < cl.ulNumMDTConn; ++k) {
      uint16_t* dst = p.arMDTInternalStruct[k].pusConnTxRamBuff0;
      if (papusSource[k] != nullptr && dst != nullptr)
        QSMD_HAL_WriteBlock(h, dst, papusSource[k], cl.arMDTConn[k].usLength / 2u);
    }
  }
  if (p.boUseDMA && p.pucDMATxHost != nullptr && p.ulDMATxWords != 0)
    QSMD_DMA_Write_Tx_Ram(prInst, p.pucDMATxHost, reinterpret_cast<const uint16_t*>(p.pucDMATxHost));
  return QSMD_NO_ERROR;
}

// ---- Events, clocks and timers ----------------------------------------------

uint32_t QSMD_EventControl(QSMD_INSTANCE* prInst, uint16_t usEvent, uint16_t usEnable, uint32_t ulTimeNs) {
  if (usEvent > 5) return QSMD_EVENT_NUMBER_ABOVE_5;
  prInst->rPriv.aulEventTime[usEvent] = usEnable == 1 ? ulTimeNs : QSMD_EVENT_DISABLED;
  return QSMD_NO_ERROR;
}

uint32_t QSMD_PrepareCYCCLK(QSMD_INSTANCE* prInst, uint16_t usFlagA, uint16_t usFlagB, uint16_t usFlagC,
                            uint32_t ulValue) {
  QSMD_PRIV& p = prInst->rPriv;
  p.usCycClkMode = static_cast<uint16_t>((usFlagA ? 1 : 0) | (usFlagB ? 2 : 0) | (usFlagC ? 4 : 0));
  p.ulCycClkValue = ulValue;
  return QSMD_NO_ERROR;
}

uint32_t QSMD_SetCYCCLK(QSMD_INSTANCE* prInst) {
  const QSMD_PRIV& p = prInst->rPriv;
  QSMD_HAL_ConfigCYCCLK(&prInst->rQSMD_HAL, p.usCycClkMode & 1, p.usCycClkMode & 2, p.usCycClkMode & 4,
                        p.ulCycClkValue);
  return QSMD_NO_ERROR;
}

uint32_t QSMD_Enable_CYCCLK_Input(QSMD_INSTANCE* prInst, uint16_t usOn) {
  QSMD_HAL_CtrlCYCCLKInput(&prInst->rQSMD_HAL, usOn);
  return QSMD_NO_ERROR;
}

uint32_t QSMD_SetCONCLK(QSMD_INSTANCE* prInst, uint16_t usEnable, uint16_t usOptionA, uint16_t usOptionB) {
  QSMD_HAL_ConfigCONCLK(&prInst->rQSMD_HAL, usEnable != 0, usOptionA != 0, usOptionB != 0);
  return QSMD_NO_ERROR;
}

uint32_t QSMD_ConfigDIVCLK(QSMD_INSTANCE* prInst, uint16_t usEnable, uint16_t usOptionA, uint16_t usOptionB,
                           uint16_t usOutput, uint32_t ulPulses, uint32_t ulPeriodNs, uint32_t ulStartNs) {
  return QSMD_HAL_ConfigDIVCLK(&prInst->rQSMD_HAL, usEnable != 0, usOptionA != 0, usOptionB != 0, usOutput != 0,
                               ulPulses, ulPeriodNs, ulStartNs);
}

uint32_t QSMD_Retrigger_System_Timer(QSMD_INSTANCE* prInst) {
  const RegWindow r = Reg(prInst);
  r.write32(QSMD_REG_TIMER_CTRL, r.read32(QSMD_REG_TIMER_CTRL) | kTimerRetrigger);
  return QSMD_NO_ERROR;
}

bool QSMD_IsRunning_System_Timer(QSMD_INSTANCE* prInst) {
  return (Reg(prInst).read32(QSMD_REG_TIMER_CTRL) & kTimerRunning) != 0;
}

uint32_t QSMD_Get_TCNT(QSMD_INSTANCE* prInst, uint32_t* pulTcnt) {
  *pulTcnt = Reg(prInst).read32(QSMD_REG_TCNT);
  return QSMD_NO_ERROR;
}

uint32_t QSMD_Get_TCNT_Relative(QSMD_INSTANCE* prInst, int32_t* plTcnt) {
  const int32_t l = static_cast<int32_t>(Reg(prInst).read32(QSMD_REG_TCNT)) -
                    static_cast<int32_t>(prInst->rConfiguration.rComTiming.ulTCNT_Offset);
  if (plTcnt != nullptr) *plTcnt = l;
  return static_cast<uint32_t>(l);
}

// ---- Interrupts and DMA ---------------------------------------------------------

uint32_t QSMD_IntControl(QSMD_INSTANCE* prInst, uint32_t ulMask, uint32_t ulOutConfig) {
  QSMD_HAL_IntControl(&prInst->rQSMD_HAL, ulMask, true, false, ulOutConfig);
  return QSMD_NO_ERROR;
}

uint32_t QSMD_CheckInt(QSMD_INSTANCE* prInst, uint32_t* pulInt) {
  *pulInt = QSMD_HAL_GetInterrupt(&prInst->rQSMD_HAL, true, false);
  return QSMD_NO_ERROR;
}

uint32_t QSMD_ClearInt(QSMD_INSTANCE* prInst, uint32_t ulMask) {
  QSMD_HAL_ClearInterrupt(&prInst->rQSMD_HAL, true, false, ulMask);
  return QSMD_NO_ERROR;
}

uint32_t QSMD_CheckDMAInt(QSMD_INSTANCE* prInst, uint32_t* pulInt) {
  *pulInt = prInst->rPriv.boUseDMA ? QSMD_HAL_CheckDMAInt(&prInst->rQSMD_HAL) : 0;
  return QSMD_NO_ERROR;
}

uint32_t QSMD_ClearDMAInt(QSMD_INSTANCE* prInst, uint32_t ulMask) {
  if (prInst->rPriv.boUseDMA) QSMD_HAL_ClearDMAInt(&prInst->rQSMD_HAL, ulMask);
  return QSMD_NO_ERROR;
}

bool QSMD_IsBusy_DMA_Transfer(QSMD_INSTANCE* prInst) { return QSMD_HAL_IsBusy_DMA_Transfer(&prInst->rQSMD_HAL); }

uint32_t QSMD_DMA_Read_Rx_Ram(QSMD_INSTANCE* prInst) {
  QSMD_PRIV& p = prInst->rPriv;
  QSMD_HAL_STRUCT* h = &prInst->rQSMD_HAL;
  if (!p.boUseDMA || prInst->prTelBuffer == nullptr || prInst->sQSMD_Phase < 3) return QSMD_NO_ERROR;
  uint32_t ulLocal = 0;
  uint32_t ulBytes = 2u * p.usAT_RxTotal;
  uint8_t* host = prInst->prTelBuffer + QSMD_TEL_BUFFER_RX_OFFSET;
  // The engine moves 32-bit words: a start on a half word goes by hand.
  if (ulLocal & 2) {
    std::memcpy(host, h->prSERC_RX_Ram + ulLocal, 2);
    ulLocal += 2, host += 2, ulBytes -= 2;
  }
  if (ulBytes / 4 == 0) return QSMD_NO_ERROR;
  QSMD_HAL_SetDMAPCIAddr(h, 1, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(host)));
  QSMD_HAL_SetDMALocalAddr(h, 1, RxLocal(prInst) + ulLocal);
  QSMD_HAL_SetDMACounter(h, 1, ulBytes / 4);
  QSMD_HAL_ConfigDMA(h, 1, 1, p.boDMAInt ? 1 : 0);
  return QSMD_NO_ERROR;
}

uint32_t QSMD_DMA_Write_Tx_Ram(QSMD_INSTANCE* prInst, uint8_t* pucHost, const uint16_t* pusSource) {
  QSMD_PRIV& p = prInst->rPriv;
  QSMD_HAL_STRUCT* h = &prInst->rQSMD_HAL;
  if (pucHost == nullptr || p.ulDMATxWords == 0) return QSMD_NO_ERROR;
  uint32_t ulLocal = p.ulDMATxLocal;
  uint32_t ulWords = p.ulDMATxWords;
  if (reinterpret_cast<uintptr_t>(pucHost) & 2) {
    std::memcpy(h->prSERC_TX_Ram + (ulLocal - TxLocal(prInst)), pusSource, 2);
    pucHost += 2, ulLocal += 2;
    if (ulWords > 0) --ulWords;
  }
  if (ulWords == 0) return QSMD_NO_ERROR;
  QSMD_HAL_SetDMAPCIAddr(h, 0, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pucHost)));
  QSMD_HAL_SetDMALocalAddr(h, 0, ulLocal);
  QSMD_HAL_SetDMACounter(h, 0, ulWords);
  QSMD_HAL_ConfigDMA(h, 0, 0, 0);
  return QSMD_NO_ERROR;
}

uint32_t QSMD_DMA_Read_Rx_Ram_CP02(QSMD_INSTANCE* prInst, uint32_t ulPciAddr, uint32_t ulLocalAddr, uint32_t ulWords) {
  QSMD_HAL_STRUCT* h = &prInst->rQSMD_HAL;
  if (h->prSERC_DMA_Reg == nullptr || ulWords == 0) return QSMD_SYSTEM_ERROR;
  QSMD_HAL_SelectDMAInt(h, 0);
  QSMD_HAL_SetDMAPCIAddr(h, 1, ulPciAddr);
  QSMD_HAL_SetDMALocalAddr(h, 1, ulLocalAddr);
  QSMD_HAL_SetDMACounter(h, 1, ulWords);
  QSMD_HAL_ConfigDMA(h, 1, 1, 0);
  while (QSMD_HAL_IsBusy_DMA_Transfer(h)) {
  }
  return QSMD_NO_ERROR;
}

uint32_t QSMD_Read_Rx_Ram(QSMD_INSTANCE* prInst, void* pvDest, const void* pvSrc, uint32_t ulWords) {
  QSMD_HAL_ReadBlock(&prInst->rQSMD_HAL, pvDest, pvSrc, ulWords);
  return QSMD_NO_ERROR;
}

uint32_t QSMD_Write_Tx_Ram(QSMD_INSTANCE* prInst, void* pvDest, const void* pvSrc, uint32_t ulWords) {
  QSMD_HAL_WriteBlock(&prInst->rQSMD_HAL, pvDest, pvSrc, ulWords);
  return QSMD_NO_ERROR;
}

// ---- Counters and records ---------------------------------------------------------

uint32_t QSMD_GetCommCounter(QSMD_INSTANCE* prInst, uint16_t usPort, QSMD_HAL_COMM_COUNTER* prOut) {
  QSMD_HAL_GetCommCounter(&prInst->rQSMD_HAL, usPort, prOut);
  return QSMD_NO_ERROR;
}

uint32_t QSMD_ResetSercosErrorCounter(QSMD_INSTANCE* prInst, uint16_t usPort) {
  QSMD_HAL_ResetCounter_SercosError(&prInst->rQSMD_HAL, usPort);
  return QSMD_NO_ERROR;
}

namespace {
uint32_t StoreMessage(QSMD_RUNTIME_MSG& m, uint16_t usSlave, const char* pcText) {
  m.usSlaveIndex = usSlave;
  snprintf(m.acInfo, sizeof m.acInfo, "%s", pcText != nullptr ? pcText : "");
  return QSMD_NO_ERROR;
}
}  // namespace

uint32_t QSMD_RuntimeError(QSMD_INSTANCE* prInst, uint16_t usSlaveIndex, const char* pcText) {
  return StoreMessage(prInst->rPriv.rQSMD_RuntimeError, usSlaveIndex, pcText);
}

uint32_t QSMD_RuntimeWarning(QSMD_INSTANCE* prInst, uint16_t usSlaveIndex, const char* pcText) {
  return StoreMessage(prInst->rPriv.rQSMD_RuntimeWarning, usSlaveIndex, pcText);
}

// ---- Pure IP operation ------------------------------------------------------

uint32_t QSMD_Set_NRT_Mode(QSMD_INSTANCE* prInst, const QSMD_HW_INIT* prParam) {
  if (prInst->sQSMD_Phase > 0) return QSMD_WRONG_PHASE;
  QSMD_PRIV& p = prInst->rPriv;
  QSMD_HAL_STRUCT* h = &prInst->rQSMD_HAL;
  const RegWindow r = Reg(prInst);
  PostEvent(prInst, QSMD_SIII_CHANGE_TO_NRT_MODE, false);
  p.aboPortActive[0] = p.aboPortActive[1] = false;
  p.bSERC3_AT_P1_SVC = p.bSERC3_AT_P2_SVC = p.bSERC3_MDT_Valid = p.bSERC3_AT_Valid = false;
  p.boTelConfigured = false;
  prInst->usQSMD_Topology = QSMD_NO_LINK;
  prInst->sQSMD_Phase = -1;
  h->ulTxRamInUse = h->ulRxRamInUse = 0;
  r.write32(QSMD_REG_PHASE, 0);
  uint32_t ulMask = 0, ulOut = 0;
  QSMD_HAL_GetIntControl(h, true, &ulMask, &ulOut);
  QSMD_HAL_IntControl(h, ulMask & kInt0IpBits, true, false, ulOut);
  QSMD_HAL_IntControl(h, 0, false, true, 0);
  QSMD_HAL_CtrlDescriptorUnit(h, false, false);
  QSMD_HAL_SwitchBuffer(h, 0);
  r.write32(QSMD_REG_TIMER_CTRL, 0);
  r.write32(QSMD_REG_CYCCLK_VALUE, 0);
  for (uint32_t i = 0; i < QSMD_NUM_DESCRIPTORS; ++i) {
    r.write32(QSMD_REG_TX_DESC + 4 * i, 0);
    r.write32(QSMD_REG_RX_DESC + 4 * i, 0);
  }
  for (uint32_t i = 0; i < QSMD_NUM_EVENT_REGS; ++i) r.write32(QSMD_REG_EVENTS + 4 * i, 0);
  const uint32_t ulIpTime = prParam != nullptr ? prParam->ulQSMD_IPChannelTime : 0;
  p.rHW_Init_Struct.ulQSMD_IPChannelTime = ulIpTime;
  const uint32_t ulPort = r.read32(QSMD_REG_PORT_CTRL);
  uint32_t ulMode = QSMD_PORT_MODE_NONE;
  if (ulIpTime != 0) {
    const uint32_t ulOld = ulPort & QSMD_PORT_MODE_MASK;
    ulMode = ulOld == 3 || ulOld == 4 ? ulOld : 5;
  }
  r.write32(QSMD_REG_PORT_CTRL, (ulPort & ~QSMD_PORT_MODE_MASK) | ulMode);
  if (p.rDriverCB.fnRamAlloc != nullptr)
    p.rDriverCB.fnRamAlloc(p.pvUserArg, h->ulTxRamInUse, h->ulTxRamSize, h->ulRxRamInUse, h->ulRxRamSize);
  PostEvent(prInst, QSMD_SIII_NRT_MODE_REACHED, false);
  p.ulActCycleTime = p.rHW_Init_Struct.ulQSMD_CycleTimeP0_P2;
  return QSMD_NO_ERROR;
}
