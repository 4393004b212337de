// The master's part of the real-time cycle: wait for the end of the bus
// cycle, read the received telegrams and step the ring recovery
// (CycleSync), write the telegrams and step the service transfers
// (CycleEnd), check that the write was in time (CycleWriteCheck), and the
// timing values other subsystems place their work by. Nothing here
// allocates: it runs every cycle in the real-time task.
#include <cinttypes>
#include <cstdio>

#include "Diag.h"
#include "ErrorController.h"
#include "GlobalDebug.h"
#include "ObjVerwObjektContr.h"
#include "QSMD_Steps.h"
#include "Quorvane.h"
#include "Sercos3.h"
#include "Sercos3App.h"
#include "Sercos3Interrupt.h"
#include "TimeDiff.h"
#include "Vez2.h"
#include "regAccess.h"
#include "taskLib.h"
#include "tickLib.h"

// The ring-recovery counters live with the shell that shows and resets them.
uint32_t g_ulTopologyChangeCount = 0, g_ulDoubleATFaultCount = 0, g_ulDoubleATFaultContCount = 0;

namespace {

constexpr int kDiagLateWrite = 212;
constexpr int kDiagWaitAfterConClk = 307;
constexpr uint32_t kMasterDelayNs = 2900;
constexpr uint32_t kDivClkMaxStartNs = 8999;
constexpr uint32_t kSyncIIMargin = 2000;
// The board FPGA's block of the second synchronisation method: CON_CLK
// minimum, CON_CLK maximum, DIV_CLK cycle, DIV_CLK count.
constexpr uint32_t kFpgaSyncII = 0xEE0;
constexpr int kBitError = 4;
constexpr int kBitTopology = 17;
// The CycleTime parameter's range and the parameters' range refusal.
constexpr int32_t kMinCycleTimeNs = 1000000, kMaxCycleTimeNs = 4000000;
constexpr int32_t kErrParRange = -103;

// The telegram pointers handed to the driver, filled from the master's
// management tables every cycle.
uint16_t* s_apusAT[CL_Sercos3::kMaxSlaves];
const uint16_t* s_apusMDT[CL_Sercos3::kMaxSlaves];

// When the service channels were reserved for a ring recovery (ticks).
ULONG s_ulRingReserveStart = 0;

// The cycle interrupt object, its end-of-cycle source and that source's
// count of cycles at the last read of the received telegrams.
const CL_Sercos3Interrupt* s_pReadCountInt = nullptr;
bool s_bReadCountTickSource = false;
uint32_t s_ulReadCount = 0;

// Whether the received telegrams are new since the last read. A late task
// runs the cycles it missed one after the other, within one bus cycle: the
// first read takes the telegrams and the write after it clears their
// status, so a second read before the core's next cycle would count every
// telegram as lost. A wait that timed out reads, so that a core that stopped
// shows as lost telegrams.
bool TelegramsNew(bool bCycleReceived) {
  CL_Sercos3Interrupt* pInt = g_pSercos3Interrupt;
  if (pInt == nullptr) return true;
  const bool bTick = pInt->m_bUseSystemTickCycleSemaphore;
  const uint32_t ulCount = pInt->CyclesSignalled();
  const bool bSame = bCycleReceived && s_pReadCountInt == pInt && s_bReadCountTickSource == bTick && s_ulReadCount == ulCount;
  s_pReadCountInt = pInt;
  s_bReadCountTickSource = bTick;
  s_ulReadCount = ulCount;
  return !bSame;
}

bool InterruptMode() {
  return g_pSercos3Interrupt != nullptr && !g_pSercos3Interrupt->m_bUseSystemTickCycleSemaphore;
}

uint32_t ReadTimerNs(QSMD_INSTANCE* prInst, bool bInitialised) {
  uint32_t ul = 0;
  if (bInitialised) QSMD_Get_TCNT(prInst, &ul);
  return ul;
}

}  // namespace


uint32_t CL_Sercos3::ConfiguredCycleTimeNs() {
  return g_pObjVerwObjektContr != nullptr ? static_cast<uint32_t>(CL_ObjVerwObjektContr::s_lSercosCycleTimeNs)
                                          : 1000000u;
}

void CL_Sercos3::CycleSync(bool bMeasure, uint32_t* pulWaitForEndOfMST, uint32_t* pulWaitForAT) {
  QSMD_INSTANCE* prInst = &m_QSMD_Instance;
  const int16_t sPhase = prInst->sQSMD_Phase;
  m_ulActiveCycleTimeNs = InterruptMode() && sPhase > 2 ? ConfiguredCycleTimeNs() : m_rHwInit.ulQSMD_CycleTimeP0_P2;
  const int lRate = Sercos3ClockRate();
  if (!m_bSerconInitialised) {
    // One millisecond on the tick grid, not from now: the pass's own time
    // must not stretch the cycle. The core's cycles start anew once it runs.
    const uint64_t ullPer = static_cast<uint64_t>(lRate / 1000 > 0 ? lRate / 1000 : 1);
    taskDelay(static_cast<int>(ullPer - tick64Get() % ullPer));
    if (g_pSercos3Interrupt != nullptr) g_pSercos3Interrupt->DropPendingCycles();
    s_pReadCountInt = nullptr;
    if (pulWaitForEndOfMST != nullptr) *pulWaitForEndOfMST = 0;
    if (pulWaitForAT != nullptr) *pulWaitForAT = 0;
    return;
  }

  // Two cycles, in ticks.
  const int32_t lTimeOut = static_cast<int32_t>(static_cast<uint64_t>(lRate) * 2u * m_ulActiveCycleTimeNs / 1000000000u);
  const uint64_t ullStart = bMeasure ? CL_TimeDiff::GetTsc64() : 0;
  if (g_pSercos3Interrupt != nullptr) {
    m_bCycleReceived = g_pSercos3Interrupt->WaitEndOfCycle(lTimeOut);
  } else {
    taskDelay(lTimeOut);
    m_bCycleReceived = false;
  }
  uint32_t ulWaitUs = 0;
  if (bMeasure) ulWaitUs = static_cast<uint32_t>(CL_TimeDiff::CalculateTimeDiffInt(CL_TimeDiff::GetTsc64() - ullStart) / 1000u);

  const bool bNewCycle = TelegramsNew(m_bCycleReceived);
  if (!bNewCycle) {
    // Read in this bus cycle already.
  } else if (m_bReadAT) {
    for (int i = 0; i < kMaxSlaves; i++) s_apusAT[i] = reinterpret_cast<uint16_t*>(m_arATMgmt[i].pucData);
    const uint32_t ulRead = QSMD_ReadAT(prInst, s_apusAT);
    if (ulRead == QSMD_NO_ERROR) {
      g_ulDoubleATFaultContCount = 0;
    } else if (ulRead == QSMD_TOPOLOGY_CHANGED) {
      Report(kBitTopology, "Top=%d", prInst->usQSMD_Topology);
      g_ulTopologyChangeCount++;
      g_ulDoubleATFaultContCount = 0;
    } else {
      if (ulRead == QSMD_TOO_MANY_TELEGRAM_LOSSES) {
        g_ulDoubleATFaultCount++;
        g_ulDoubleATFaultContCount++;
      } else {
        g_ulDoubleATFaultContCount = 0;
      }
      CL_Sercos3App* pApp = g_pSercos3App;
      if (InterruptMode() && prInst->sQSMD_Phase > 2 && m_bServiceChannelEnabled && !m_bVirtualRunUp && pApp != nullptr &&
          !pApp->m_bErrShutDownRequest) {
        pApp->m_bErrShutDownRequest = true;
        Report(kBitError, "Err:0x%.8" PRIX32, ulRead);
      }
    }
  } else {
    g_ulDoubleATFaultContCount = 0;
  }

  // The emulated service channels step once per bus cycle: a second pass
  // in the same cycle would count a cycle without the slave's answer
  // towards the handshake time-out.
  if (m_lRecognizedDevices > 0 && bNewCycle) QSMD_TxRxSoftCont(prInst);
  StepRingRecovery();

  if (pulWaitForEndOfMST != nullptr) *pulWaitForEndOfMST = ulWaitUs;
  if (pulWaitForAT != nullptr) *pulWaitForAT = 0;
}

void CL_Sercos3::StepRingRecovery() {
  QSMD_INSTANCE* prInst = &m_QSMD_Instance;
  QSMD_FUNC_STATE& st = m_rRingRecoveryState;
  CL_Sercos3App* pApp = g_pSercos3App;
  if (m_lRingRecoveryResult != 1 || (prInst->sQSMD_Phase != 4 && st.usStep != qsmd::kRecoverStart)) {
    if (pApp != nullptr && pApp->m_bRingRecoveryReserved) {
      pApp->m_bRingRecoveryReleaseRequest = true;
      pApp->m_bRingRecoveryReserved = false;
      if (CL_GlobalDebug::m_bGlobalDebug)
        CL_GlobalDebug::InsertM(0, 0, 0, 1, __LINE__, "Sercos3: service channels held %lu ticks for the ring\n",
                                static_cast<unsigned long>(tickGet() - s_ulRingReserveStart));
    }
    st.usStep = qsmd::kRecoverStart;
    st.ulWaitTime = 0;
    m_lRingRecoveryResult = 1;
  }
  const uint32_t ulMs = g_pObjVerwObjektContr != nullptr ? static_cast<uint32_t>(CL_ObjVerwObjektContr::s_lSercosCycleTime) : 1u;
  st.ulWaitTime = st.ulWaitTime > ulMs ? st.ulWaitTime - ulMs : 0;
  const bool bReserved = pApp != nullptr && pApp->m_bRingRecoveryReserved;
  if (st.ulWaitTime != 0 || prInst->sQSMD_Phase != 4 || (st.usStep == qsmd::kRecoverSyncDelay && !bReserved)) return;
  const uint32_t ulResult = QSMD_RecoverRingTopology(prInst, &st, m_arSvcMacro);
  m_lRingRecoveryResult = static_cast<int32_t>(ulResult);
  switch (ulResult) {
    case 1:
      if (st.usStep == qsmd::kRecoverSyncDelay && pApp != nullptr && !pApp->m_bRingRecoveryReserved && !pApp->m_bRingRecoveryReserveRequest) {
        pApp->m_bRingRecoveryReserveRequest = true;
        s_ulRingReserveStart = tickGet();
      }
      break;
    case QSMD_RING_RECOVERY_NOT_POSSIBLE: g_ulRecoverRingResultWrongTopology++; break;
    case QSMD_ILLEGAL_CASE: g_ulRecoverRingResultIllegalCase++; break;
    case QSMD_WRONG_PHASE: g_ulRecoverRingResultWrongPhase++; break;
    case QSMD_RING_RECOVERY_FAILED: g_ulRecoverRingResultError++; break;
    case QSMD_RING_RECOVERED:
      g_ulRecoverRingResultOK++;
      Report(kBitTopology, "Top=%d", QSMD_TOPOLOGY_RING);
      break;
    case QSMD_S_0_1024_FAILED: g_ulRecoverRingResult1024Error++; break;
    default: g_ulRecoverRingResultUnknown++; break;
  }
}

uint32_t CL_Sercos3::CycleEnd(bool) {
  if (!m_bSerconInitialised) return 0;
  for (int i = 0; i < kMaxSlaves; i++) s_apusMDT[i] = reinterpret_cast<const uint16_t*>(m_arMDTMgmt[i].pucData);
  QSMD_WriteMDT(&m_QSMD_Instance, s_apusMDT);
  ProcessServiceTransfers();
  return 0;
}

int32_t CL_Sercos3::CycleWriteCheck(uint32_t ulInt0CountAtCycleStart) {
  if (!m_bCycleWriteCheckArmed) return 0;
  uint32_t ulTimer = 0;
  QSMD_Get_TCNT(&m_QSMD_Instance, &ulTimer);
  const uint32_t ulInts = static_cast<uint32_t>(CL_Sercos3Interrupt::GetInt0Count()) - ulInt0CountAtCycleStart;
  const uint32_t ulC = ConfiguredCycleTimeNs();
  if (GetATEndTimeNs() <= ulTimer && ulTimer <= ulC && ulInts == 0) return static_cast<int32_t>((ulC - ulTimer) / 1000u);
  const int64_t llReserve =
      (-static_cast<int64_t>(ulTimer % ulC) - static_cast<int64_t>(ulC) * static_cast<int64_t>(ulInts)) / 1000;
  const int32_t lReserve = static_cast<int32_t>(llReserve);
  if (!m_bWriteCheckErrorReported) {
    char ac[15];
    std::snprintf(ac, sizeof ac, "W:%d P%d", static_cast<int>(lReserve), static_cast<int>(m_lPhase));
    if (g_pDiag != nullptr) g_pDiag->InsertMsg(kDiagLateWrite, GibLogAdr(), ac);
    m_bWriteCheckErrorReported = true;
  }
  return lReserve;
}

double CL_Sercos3::GetDeadTimeUs() const {
  return static_cast<double>((ConfiguredCycleTimeNs() - GetATEndTimeNs()) / 1000u);
}

uint16_t CL_Sercos3::GetCycleTime(int lPhase) {
  if (lPhase >= 0 && lPhase <= 2) return static_cast<uint16_t>(m_rHwInit.ulQSMD_CycleTimeP0_P2 / 1000u);
  if (lPhase == 3 || lPhase == 4)
    return static_cast<uint16_t>(g_pObjVerwObjektContr != nullptr ? CL_ObjVerwObjektContr::s_lSercosCycleTime * 1000 : 1000);
  Report(0, "Err %d", -461);
  Report(1, "GetCycTime P%d", lPhase);
  return 0;
}

int32_t CL_Sercos3::WriteCycleTime(void* pValue) {
  if (pValue == nullptr) return 0;
  int32_t lNs = *static_cast<const int32_t*>(pValue);
  // As the parameter's write method it keeps the parameter's range, which
  // its own check no longer sees.
  if (lNs < kMinCycleTimeNs || lNs > kMaxCycleTimeNs) return kErrParRange;
  CorrectCycleTime(lNs);
  m_lCycleTimeNs = lNs;
  if (static_cast<uint32_t>(lNs) != ConfiguredCycleTimeNs()) CL_Vez2::SetResetRelevant(true);
  return 0;
}

uint32_t CL_Sercos3::GetCycleCounter() {
  return g_pSercos3Interrupt != nullptr ? static_cast<uint32_t>(CL_Sercos3Interrupt::GetInt0Count()) : 0u;
}

void CL_Sercos3::SetEventReloadTCNT(uint32_t ulNs) {
  if (g_pSercos3Interrupt != nullptr) g_pSercos3Interrupt->SetReloadEventCounter(ulNs);
}

void CL_Sercos3::ActivateDivClk() {
  const uint32_t ulC = m_bVirtualRunUp ? m_rHwInit.ulQSMD_CycleTimeP0_P2 : ConfiguredCycleTimeNs();
  if (CL_Quorvane::SercosSyncIISupported()) {
    const RegWindow r(CL_QuorvaneNeighbours::m_pfnFpgaRegBase());
    r.write32(kFpgaSyncII + 0x0, ulC - kSyncIIMargin);
    r.write32(kFpgaSyncII + 0x4, ulC + kSyncIIMargin);
    r.write32(kFpgaSyncII + 0x8, m_ulDivClkBase);
    r.write32(kFpgaSyncII + 0xC, ulC / m_ulDivClkBase - 1u);
    return;
  }
  uint32_t ulStart = (GetATEndTimeNs() + kMasterDelayNs) % m_ulDivClkBase;
  if (ulStart > kDivClkMaxStartNs) ulStart = 0;
  // The whole pulse count: the core refuses what its 8-bit field cannot
  // hold rather than programming a shorter clock.
  const uint32_t ulPulses = ulC / m_ulDivClkBase;
  const uint32_t ul = QSMD_ConfigDIVCLK(&m_QSMD_Instance, 1, 0, 0, 0, ulPulses, m_ulDivClkBase, ulStart);
  if (ul != QSMD_NO_ERROR && CL_GlobalDebug::m_bGlobalDebug)
    CL_GlobalDebug::InsertM(0, 0, 0, 1, __LINE__, "ActivateDivClk: QSMD_ConfigDIVCLK=%X\n", ul);
}

bool CL_Sercos3::WaitAfterConClk(int32_t lDelayUs, int32_t lTimeOutUs, bool bOnlyPhase4, S_LogicalAddress stCaller) {
  if (bOnlyPhase4 && m_lPhase != 4) return false;
  QSMD_INSTANCE* prInst = &m_QSMD_Instance;
  const bool bInit = m_bSerconInitialised;
  const int32_t k = static_cast<int32_t>(m_ulConClkTimeSetNs / 1000u);
  const int32_t L = static_cast<int32_t>(ConfiguredCycleTimeNs() / 1000u);
  int32_t t = k + lDelayUs;
  auto now = [&] { return static_cast<int32_t>(static_cast<uint16_t>(ReadTimerNs(prInst, bInit) / 1000u)); };
  // The time-out on the processor's clock; while its frequency is not
  // known yet, on the system clock's ticks, so that the wait still ends.
  unsigned long long ullStartUs = 0;
  const bool bTsc = TimeDiffSysTimeGetUs(&ullStartUs) == 0;
  const uint64_t ullStartTick = tick64Get();
  const uint64_t ullRate = static_cast<uint64_t>(Sercos3ClockRate() > 0 ? Sercos3ClockRate() : 1);
  auto timedOut = [&] {
    unsigned long long ull = 0;
    if (bTsc)
      TimeDiffSysTimeGetUs(&ull);
    else
      ull = ullStartUs + (tick64Get() - ullStartTick) * 1000000ull / ullRate;
    return ull - ullStartUs > static_cast<unsigned long long>(lTimeOutUs);
  };
  auto report = [&](const char* pc) {
    // As free text: an extended message keeps 14 characters, and the two
    // time-outs would read the same.
    if (g_pDiag != nullptr) g_pDiag->InsertMsgText(kDiagWaitAfterConClk, stCaller, GLOBAL_MSG_TYPE_DEFAULT, pc);
    return false;
  };
  bool bWrapped = false;
  if (t > L) {
    t -= L;
    bWrapped = true;
    while (now() > k)
      if (timedOut()) return report("CL_Sercos::WaitAfterConClk timout1");
  }
  int32_t lPrev = now();
  for (;;) {
    const int32_t lNow = now();
    if (lNow >= t) return true;
    // The cycle ended meanwhile: the target lay behind the CON_CLK point.
    if (!bWrapped && lNow < lPrev && lNow < k) return true;
    lPrev = lNow;
    if (timedOut()) return report("CL_Sercos::WaitAfterConClk timout2");
  }
}
