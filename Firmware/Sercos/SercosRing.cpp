// The master's fibre-optic ring: the status texts, the transmitter's
// power and test modes, the phase-0 ring check, the fibre-break test and
// the chip's reset.
#include <cstdio>
#include <cstring>

#include "Diag.h"
#include "ErrorController.h"
#include "GlobalDebug.h"
#include "ObjVerwObjektContr.h"
#include "QuorvaneHwType.h"
#include "Sercos.h"
#include "SercosDPM.h"
#include "SercosHAL.h"
#include "SercosInterrupt.h"
#include "SercosTelegram.h"
#include "intLib.h"
#include "sysLib.h"
#include "tickLib.h"

namespace {

constexpr uint32_t kTestSwitchBit4 = 0x10;
constexpr uint16_t kRingNoLight = 0x2000;
constexpr uint16_t kMisc0ResetDone = 0x0001;
constexpr uint16_t kMisc0ResetCommand = 0x0002;
constexpr uint16_t kControlCycle = 0x0100;
constexpr int16_t kRingStatusCheck = -3;
constexpr int kFibreReads = 10;

int ClockRate() {
  const int lRate = QuorvaneSysClkRate(0);
  return lRate > 0 ? lRate : sysClkRateGet();
}

int64_t TicksToMs(uint64_t ullTicks) { return static_cast<int64_t>(ullTicks * 1000 / ClockRate()); }

void CopyStatus(char* pcDest, const char* pcSrc) {
  std::snprintf(pcDest, CL_Sercos::kStatusText, "%s", pcSrc != nullptr ? pcSrc : "");
}

}  // namespace

void CL_Sercos::SetRingStatus(const char* pszText, int16_t wCode) {
  CopyStatus(m_szRingStatus, pszText);
  m_wRingStatusCode = wCode;
}

void CL_Sercos::SetScanStatus(const char* pszText) { CopyStatus(m_szScanStatus, pszText); }

int32_t CL_Sercos::SetLEDPower(int iPower) {
  static const uint16_t s_auwLevel[] = {0x01, 0x13, 0x37, 0x3F};
  const bool bValid = iPower >= 0 && iPower <= 3;
  if (!bValid) {
    std::printf("Wrong LED power %d - ignored\n", iPower);
    return kErrLEDPower;
  }
  if (!m_bInitialized || !HasChip()) return 0;
  const uint16_t uw = static_cast<uint16_t>((m_pHAL->ReadRegister(SERCON_REG_RING) & 0xFFC0) | s_auwLevel[iPower]);
  m_pHAL->WriteRegister(SERCON_REG_RING, uw);
  return 0;
}

int32_t CL_Sercos::WriteIntensity(void* pValue) {
  if (pValue == nullptr) return kErrParLimits;
  const int32_t lValue = *static_cast<const int32_t*>(pValue);
  if (!m_bInitialized) m_lIntensityInit = lValue;
  m_lIntensity = lValue;
  const int iPower = lValue >= 1 && lValue <= 4 ? lValue - 1 : 0xFFFF;
  return SetLEDPower(iPower);
}

int32_t CL_Sercos::SetMode(int iMode) {
  static const uint16_t s_auwMode[] = {0x380, 0x200, 0x280};
  if (!HasChip()) return 0;
  if (iMode < 0 || iMode > 2) {
    std::printf("Wrong Sercos mode %d - ignored\n", iMode);
    return kErrMode;
  }
  const uint16_t uw = static_cast<uint16_t>((m_pHAL->ReadRegister(SERCON_REG_RING) & 0xFC7F) | s_auwMode[iMode]);
  m_pHAL->WriteRegister(SERCON_REG_RING, uw);
  return 0;
}

void CL_Sercos::TimerCheckPhase0SetMax() {
  if (m_pInterrupt == nullptr ||
      ((g_ulKel7TestSwitch & kTestSwitchBit4) != 0 && !m_pInterrupt->m_bClockHookMode)) {
    m_ulTimerCheckPhase0 = m_ulTimerCheckPhase0Max = 100;
    return;
  }
  const int32_t lCode = CL_ObjVerwObjektContr::s_lSercosCycleTime > 0 ? CL_ObjVerwObjektContr::s_lSercosCycleTime : 1;
  const int32_t lDivider = 4 / lCode > 0 ? 4 / lCode : 1;
  m_ulTimerCheckPhase0 = m_ulTimerCheckPhase0Max = static_cast<uint32_t>(100 * lDivider);
}

int32_t CL_Sercos::CheckPhase0Set(uint32_t ulTimeOutMs) {
  const uint64_t ullStart = static_cast<uint64_t>(tickGet());
  uint64_t ullShown = ullStart;
  char ac[kStatusText];
  std::snprintf(ac, sizeof ac, "Ring check: wait %.1fs", ulTimeOutMs / 1000.0);
  SetRingStatus(ac, kRingStatusCheck);
  const int lWait = ClockRate() / 250 > 0 ? ClockRate() / 250 : 1;
  for (;;) {
    if (m_ulTimerCheckPhase0 == 0) {
      TimerCheckPhase0SetMax();
      SetRingStatus("Ring check: end", kRingStatusCheck);
      return 0;
    }
    taskDelay(lWait);
    const uint64_t ullNow = static_cast<uint64_t>(tickGet());
    const int64_t llElapsed = TicksToMs(ullNow - ullStart);
    if (llElapsed >= static_cast<int64_t>(ulTimeOutMs)) {
      SERC_LOG(1, "%s TimeOut check phase0!!TimeDiff=%d\n", "CheckPhase0Set", static_cast<int>(llElapsed));
      SetRingStatus("Ring check: end", kRingStatusCheck);
      return kErrRingCheck;
    }
    if (TicksToMs(ullNow - ullShown) > 300) {
      ullShown = ullNow;
      std::snprintf(ac, sizeof ac, "Ring check: wait %.1fs", (ulTimeOutMs - llElapsed) / 1000.0);
      SetRingStatus(ac, kRingStatusCheck);
    }
  }
}

bool CL_Sercos::CheckFiberOpticRing(int iRetries) {
  if (!HasChip()) {
    SERC_LOG(8, "%s\n", "- Fiber optic ring ok");
    return true;
  }
  const int32_t lCycleMs = m_pInterrupt != nullptr ? m_pInterrupt->m_uwCycleTimeMs : m_lActiveCycleTimeMs;
  const int lWait = static_cast<int>(static_cast<int64_t>(lCycleMs) * ClockRate() / 500);
  for (;;) {
    int i = 0;
    for (; i < kFibreReads; ++i) {
      // Without a register window the layer reads 0: light.
      if ((m_pHAL->ReadRegister(SERCON_REG_RING) & kRingNoLight) != 0) break;
      semTake(m_pRingCheckWaitSem, lWait);
    }
    if (i == kFibreReads) return true;
    if (--iRetries < 0) {
      SERC_LOG(1, "%s\n", "- Fiber optic ring break - no data received");
      if (m_pErrorController != nullptr) m_pErrorController->InsertMsg(3, kLogicalAddress);
      return false;
    }
  }
}

void CL_Sercos::ResetDiagFibreBreak() {
  if (!HasChip() || m_pInterrupt == nullptr) return;
  const int lKey = intLock();
  m_pInterrupt->m_uwFibreBreakCount2 = 10;
  m_pInterrupt->m_uwFibreBreakCount1 = 100;
  m_pInterrupt->m_wFibreBreakPosition = 0;
  m_pInterrupt->m_bFibreBreakFound = false;
  intUnlock(lKey);
}

int32_t CL_Sercos::Reset() {
  if (!HasChip()) return 0;
  CL_SercosHAL& h = *m_pHAL;
  h.WriteRegister(SERCON_REG_MISC0, kMisc0ResetCommand);
  const int lMs = ClockRate() / 1000;
  taskDelay(lMs > 0 ? lMs : 1);
  if ((h.ReadRegister(SERCON_REG_MISC0) & kMisc0ResetDone) == 0) {
    std::printf("SERCON chip not found/reset fail\n");
    SERC_LOG(1, "%s\n", "SERCON chip not found/reset fail");
    return kErrReset;
  }
  SERC_LOG(8, "SERCON Register 0x01 = %x\n", h.ReadRegister(SERCON_REG_MISC0));
  h.ClearRegister(SERCON_REG_MISC0, kMisc0ResetDone);
  SERC_LOG(8, "SERCON Register 0x01 nach clear= %x\n", h.ReadRegister(SERCON_REG_MISC0));
  if (h.m_pDPM != nullptr)
    for (uint16_t i = 0; i < CL_SercosDPM::kHeaderWords; ++i) h.m_pDPM->WriteHeader(i, 0);
  h.WriteRegister(SERCON_REG_MISC0, 0x2000);
  for (uint16_t r : {6, 7, 8, 9, 0x28}) h.WriteRegister(r, 0);
  SetBaudrate(4000000);
  h.WriteRegister(SERCON_REG_RING, 0x0380);
  SetLEDPower(1);
  h.WriteRegister(SERCON_REG_CONTROL, 0x0004);
  SetSercosTimingRegisters();
  InitCycleTime(m_uwCycleTimes[0]);
  if (m_pEM != nullptr) m_pEM->SetTime(static_cast<uint16_t>(m_uwCycleTimes[0] - 700));
  h.WriteRegister(SERCON_REG_PHASE, 0);
  h.WriteRegister(SERCON_REG_CYCLE, 0x0023);
  h.WriteRegister(0x0D, 0xFF0A);
  h.WriteRegister(0x14, 0x000A);
  InitMSTWindow(0);
  InitATWindow(0);
  for (uint16_t r = 0x1A; r <= 0x20; ++r) h.WriteRegister(r, 0);
  h.WriteRegister(0x17, 0xFFFF);
  h.WriteRegister(0x25, 0);
  h.WriteRegister(4, 0xFFFF);
  h.WriteRegister(5, 0xFFFF);
  SERC_LOG(8, "SERCON Register 0x01 ende reset= %x\n", h.ReadRegister(SERCON_REG_MISC0));
  return 0;
}

void CL_Sercos::ReinitBaudRate(int32_t lBaud, uint16_t uwCycleTime) {
  if (!HasChip()) {
    SetBaudrate(static_cast<uint32_t>(lBaud));
    return;
  }
  if (ProcessingActive()) StopTelegramProcessing();
  m_pHAL->ClearRegister(SERCON_REG_CONTROL, kControlCycle);
  SetBaudrate(static_cast<uint32_t>(lBaud));
  SetSercosTimingRegisters();
  InitCycleTime(uwCycleTime);
  InitMSTWindow(0);
  InitATWindow(0);
  m_pHAL->SetRegister(SERCON_REG_CONTROL, kControlCycle);
}

void CL_Sercos::ReinitSercon() { ReinitBaudRate(static_cast<int32_t>(BaudRateBps(m_lBaudRate)), m_uwCycleTimes[0]); }

int32_t CL_Sercos::PrepareDetectFIBBR() {
  if (HasChip() && m_pInterrupt != nullptr) m_pInterrupt->StopCycle();
  if (m_pHAL != nullptr) m_pHAL->WriteRegister(SERCON_REG_CYCLE, 0x21);
  if (HasChip() && ProcessingActive()) StopTelegramProcessing();
  if (m_pHAL != nullptr) m_pHAL->ClearRegister(SERCON_REG_CONTROL, kControlCycle);
  if (m_ulBaudRateBps != 2000000) SetBaudrate(2000000);
  SetSercosTimingRegisters();
  InitCycleTime(1000);
  if ((g_ulKel7TestSwitch & kTestSwitchBit4) == 0) m_lActiveCycleTimeMs = 1;
  m_bRingDetectionPrepared = true;
  if (HasChip() && m_pInterrupt != nullptr) {
    m_pInterrupt->m_bFibreBreakFound = false;
    m_pInterrupt->m_wFibreBreakPosition = 0;
  }
  return 0;
}
