#include "Rtp.h"

#include <cinttypes>
#include <cstdio>
#include <new>

#include "CM.h"
#include "CmpOrimRtp.h"
#include "Diag.h"
#include "DiagNeighbours.h"
#include "GlobalDebug.h"
#include "GlobalSeams.h"
#include "kernelHost.h"
#include "Kel7ParameterNeighbours.h"
#include "LogGeb.h"
#include "LogGebContr.h"
#include "ObjVerwObjektContr.h"
#include "Quorvane.h"
#include "QuorvaneHwType.h"
#include "QuorvanePCErrorContr.h"
#include "QuorvanePCEventContr.h"
#include "QuorvanePCResetWD.h"
#include "Sercos3.h"
#include "Sercos3Interrupt.h"
#include "SercosIOMInContr.h"
#include "SercosIOModuleWbmDio8.h"
#include "SumEncContr.h"
#include "SumMEncContr.h"
#include "TimeDiff.h"
#include "TimeMs.h"
#include "VirtGebContr.h"
#include "sysLib.h"
#include "sysOrim.h"
#include "taskLib.h"
#include "timeLib.h"
#include "tscLib.h"

CL_Rtp* g_pRtp = nullptr;
double g_dZeitProClock = 1.0;
bool g_bRtpEnableTimeMeasurement = false;
uint32_t g_ulRtpStartOfRealTimeCycle = 0, g_ulRtpEndOfReadProcessing = 0, g_ulRtpEndOfMasterEncoderProcessing = 0,
         g_ulRtpEndOfSlaveEncoderProcessing = 0, g_ulRtpEndOfAxisProcessing = 0, g_ulRtpEndOfFieldbusProcessing = 0,
         g_ulRtpEndOfRealTimeCycle = 0;
uint32_t g_ulRtpWaitForEndOfMST = 0, g_ulRtpWaitForAT = 0, g_ulRtpWaitForMDT = 0, g_ulRtpTSCStartOfRealTimeCycle = 0;

// The controller-synchronisation master, when it exists.
class CL_SyncMaster;
CL_SyncMaster* g_pSyncMaster = nullptr;

namespace {

constexpr int kPriority = 32;
constexpr size_t kStackSize = 100000;
constexpr int kDiagMissedCycle = 215;
constexpr int kDiagOverload = 216;
constexpr uint32_t kTestSwitchNoReserve = 0x4;
constexpr int kOverloadCycles = 5;
constexpr int kDebugModule = 57;
// Passes after a late write within which the host's late clock still
// makes it the host's.
constexpr int32_t kLateWriteWindow = 10;
// Late passes in a row that are no longer jitter: the drives go without
// fresh set-points for as many bus cycles.
constexpr int kLateCycles = 5;

bool NoReserveCheck() { return (g_ulKel7TestSwitch & kTestSwitchNoReserve) != 0; }

// µs of the master's cycle timer, kept to 16 bits; 0 while the master
// has no core running.
void Stamp(uint32_t& rulStamp) {
  if (!g_bRtpEnableTimeMeasurement) return;
  CL_Sercos3* pMaster = g_pSercos3;
  uint32_t ulNs = 0;
  if (pMaster != nullptr && pMaster->IsSerconInitialised()) QSMD_Get_TCNT(&pMaster->m_QSMD_Instance, &ulNs);
  rulStamp = static_cast<uint16_t>(ulNs / 1000u);
}

// Posts one event with its record, the single word 0, on the stack.
template <class R>
void Post(RTS_RESULT (*pfCall)(R*)) {
  R rec{0};
  pfCall(&rec);
}

}  // namespace

bool (*CL_Rtp::m_pfnRuntimeExiting)() = [] { return CMGetExit() != 0; };
GLOBAL_SEAM_DEFINE(CL_Rtp, m_pfnSyncDataOutCycle, "controller synchronisation", 25, E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_Rtp, m_pfnSyncDataInCycle, "controller synchronisation", 25, E_SeamNeed::WhenProviderBuilt);

CL_Rtp::HostTaken CL_Rtp::HostTaken::Now() { return HostTaken{host::clockHeldNs(), host::clockWakeLateNs()}; }

uint64_t CL_Rtp::HostTaken::Since(const HostTaken& before) const {
  return ullHeldNs - before.ullHeldNs + ullWokeLateNs - before.ullWokeLateNs;
}

CL_Rtp::CL_Rtp() {
  m_pParCycleLoad = new (std::nothrow) CL_RtpParCycleLoad(this);
  m_pSemStart = semBCreate(SEM_Q_PRIORITY, SEM_EMPTY);
  for (SEM_ID& s : m_pSemStage) s = semBCreate(SEM_Q_PRIORITY, SEM_EMPTY);
  m_pSemSync = semBCreate(SEM_Q_PRIORITY, SEM_EMPTY);
  m_dZeitProClock = MesseCpu();
  g_dZeitProClock = m_dZeitProClock;
  // Firmware memory lies below 2 GiB: the object fits the task's argument.
  m_lTaskId = static_cast<int>(taskSpawn("TskRtp", kPriority, VX_FP_TASK, kStackSize,
                                         reinterpret_cast<FUNCPTR>(reinterpret_cast<void (*)()>(RtpStart)),
                                         static_cast<_Vx_usr_arg_t>(reinterpret_cast<uintptr_t>(this))));
  if (m_lTaskId == ERROR) printf("CL_Rtp: TskRtp not created\n");
  g_pRtp = this;
  GLOBAL_SEAM_LINK(CL_TimeMs, m_pfnRtpZeitInMs, [] {
    CL_Rtp* p = g_pRtp;
    return p != nullptr ? p->GibZeitInMs() : 0;
  });
  GLOBAL_SEAM_LINK(CL_Kel7ParameterNeighbours, m_pfnRtpGibZeitInMs, CL_TimeMs::m_pfnRtpZeitInMs);
  GLOBAL_SEAM_LINK(CL_TimeDiff, m_pfnRtpGibZeitProClock, [] {
    CL_Rtp* p = g_pRtp;
    return p != nullptr ? p->GibZeitProClock() : 1.0;
  });
  GLOBAL_SEAM_LINK(CL_LogGeb, m_pfnRtpClockBegin, [] {
    CL_Rtp* p = g_pRtp;
    return p != nullptr ? p->m_ulClockBegin : 0u;
  });
}

CL_Rtp::~CL_Rtp() {
  if (g_pRtp == this) {
    g_pRtp = nullptr;
    GLOBAL_SEAM_LINK(CL_TimeMs, m_pfnRtpZeitInMs, nullptr);
    GLOBAL_SEAM_LINK(CL_Kel7ParameterNeighbours, m_pfnRtpGibZeitInMs, nullptr);
    GLOBAL_SEAM_LINK(CL_TimeDiff, m_pfnRtpGibZeitProClock, nullptr);
    GLOBAL_SEAM_LINK(CL_LogGeb, m_pfnRtpClockBegin, nullptr);
  }
  delete m_pParCycleLoad;
  semDelete(m_pSemStart);
  for (SEM_ID s : m_pSemStage) semDelete(s);
  semDelete(m_pSemSync);
}

void CL_Rtp::RtpStart(int lObject) {
  reinterpret_cast<CL_Rtp*>(static_cast<uintptr_t>(static_cast<uint32_t>(lObject)))->Cycle();
}

double CL_Rtp::MesseCpu() {
  const int32_t lFreq = g_iCpuFreqFromiaTimestampFreqUpdate > 0 ? g_iCpuFreqFromiaTimestampFreqUpdate
                                                                 : static_cast<int32_t>(sysTimestampFreq());
  if (lFreq <= 0) return m_dZeitProClock;
  CL_TimeDiff::SetClocksPerSeconds(static_cast<unsigned long long>(lFreq));
  return 1000000000.0 / lFreq;
}

void CL_Rtp::BerechneSemTimeOut() {
  m_lTimeOut = Sercos3ClockRate() * m_lCycleTime / 500;
  if (m_lTimeOut < 1) m_lTimeOut = 1;
}

int CL_Rtp::ConvClockToProz(int lClocks) const {
  const double d = static_cast<double>(lClocks) * m_dZeitProClock / (m_lCycleTime * 1000000.0) * 100.0;
  return static_cast<int>(d) + 5 / m_lCycleTime;
}

int CL_Rtp::ConvProzToClock(int lProz) const {
  return static_cast<int>(static_cast<double>(m_lCycleTime * lProz - 5) * 1000000.0 / (100.0 * m_dZeitProClock));
}

int CL_Rtp::Init() {
  m_lCycleTime = g_pObjVerwObjektContr != nullptr ? CL_ObjVerwObjektContr::s_lSercosCycleTime : 1;
  if (m_lCycleTime < 1) m_lCycleTime = 1;
  if (g_pSercos3Interrupt != nullptr) g_pSercos3Interrupt->m_bChangeToSystemTickCycleSemaphore = true;
  BerechneSemTimeOut();
  m_ulMaxClockTicks = static_cast<uint32_t>(ConvProzToClock(95));
  if (g_pSercos3 == nullptr) return -1;
  return semGive(m_pSemStart);
}

void CL_Rtp::ResetDiag() {
  m_bCycleLoadUeberschreitungAnz = 0;
  m_bCycleLoadUeberschreitung = false;
  m_bErrTimeOutSchalter = true;
  m_bLateReported = false;
}

void CL_Rtp::FlushStage(int lStage) {
  if (m_bFastTaskSemTriggerEnable) semFlush(m_pSemStage[lStage]);
}

void CL_Rtp::Cycle() {
  if (semTake(m_pSemStart, WAIT_FOREVER) != OK) return;
  m_bRunning = true;
  if (GetHwType() != GLOBAL_HW_TYPE_0) return;
  for (;;) {
    CL_Sercos3* pMaster = g_pSercos3;
    if (pMaster == nullptr) {
      taskDelay(1);
      continue;
    }
    m_TakenAtPrevWait = m_TakenAtWait;
    m_TakenAtWait = HostTaken::Now();
    pMaster->CycleSync(g_bRtpEnableTimeMeasurement, &g_ulRtpWaitForEndOfMST, &g_ulRtpWaitForAT);
    m_bExiting = m_pfnRuntimeExiting != nullptr && m_pfnRuntimeExiting();
    const bool bHostLate = ClockLateSince(TicksPerCycle(), true);
    if (CL_Sercos3Interrupt* pInt = g_pSercos3Interrupt) {
      const bool bLate = pMaster->m_bCycleReceived && pInt->m_bLateCycle;
      // A late pass is the host's too where the host held talo4's tasks
      // back, or woke the clock thread (which runs the bus) late, since the
      // wait before, for as long as its cycle came late: holds and wakes
      // shorter than a cycle each, that the late ticks do not show, add up
      // so on a host shared with other work.
      const uint64_t ullHeldNs = HostTaken::Now().Since(m_TakenAtPrevWait);
      const bool bHeldLate =
          bLate && ullHeldNs != 0 && ullHeldNs >= static_cast<uint64_t>(pInt->m_llLateNs > 0 ? pInt->m_llLateNs : 0);
      CountCycle(bLate, pInt->m_ulLostCycles, bHostLate || bHeldLate);
    }
    if (m_lLateWriteUndecided > 0) {
      if (bHostLate || m_bLateRowHost) {
        m_eLateWriteWhose = kHost;
        m_lLateWriteUndecided = 0;
      } else if (--m_lLateWriteUndecided == 0) {
        m_eLateWriteWhose = kOwn;
      }
    }
    struct timespec ts = {};
    vx::clock_gettime(CLOCK_MONOTONIC, &ts);
    SetZeitInMs(GibZeitInMs() + CyclesPassedMs(static_cast<uint64_t>(ts.tv_sec) * 1000000000ull +
                                                   static_cast<uint64_t>(ts.tv_nsec),
                                               CL_Sercos3::m_ulActiveCycleTimeNs));
    const uint32_t ulNow = pentiumTscGet32();
    m_lActivCycleTimeClocks = static_cast<int32_t>(ulNow - m_ulClockBegin);
    // 100 ms in clocks: 6,553,600,000,000 over the ns per clock in 16.16.
    const uint64_t ullFixed = static_cast<uint64_t>(m_dZeitProClock * 65536.0);
    const uint64_t ullLimit = ullFixed != 0 ? 6553600000000ULL / ullFixed : 0;
    if (m_bCycled && static_cast<uint32_t>(m_lActivCycleTimeClocks) > ullLimit)
      printf("Rtpverzoegerung = %d\n",
             static_cast<int>(static_cast<double>(static_cast<uint32_t>(m_lActivCycleTimeClocks)) * m_dZeitProClock /
                              1000000.0));
    m_bCycled = true;
    m_TakenAtPrevBegin = m_TakenAtBegin;
    m_TakenAtBegin = HostTaken::Now();
    m_ullOwnHoldNsAtPrevBegin = m_ullOwnHoldNsAtBegin;
    m_ullOwnHoldNsAtBegin = host::ownHoldNs();
    m_ulClockBegin = pentiumTscGet32();
    // The stamp the touch probes judge a capture's instant against.
    g_ulRtpTSCStartOfRealTimeCycle = m_ulClockBegin;
    const uint32_t ulInt0Count = static_cast<uint32_t>(CL_Sercos3Interrupt::GetInt0Count());
    Stamp(g_ulRtpStartOfRealTimeCycle);

    Post(ICmpOrimRtp::ICallSyncCycleCallback);
    if (g_pSyncMaster != nullptr) semGive(m_pSemSync);
    if (!pMaster->m_bCycleReceived && pMaster->m_bCycleExpected && !NoReserveCheck() && !m_bExiting &&
        m_bErrTimeOutSchalter) {
      if (g_pDiag != nullptr) g_pDiag->InsertMsg(kDiagMissedCycle, pMaster->m_lLogAdr);
      m_bErrTimeOutSchalter = false;
      m_eMissedWhose = bHostLate ? kHost : kOwn;
    }
    if (!NoReserveCheck()) m_lZeitReadReserve = 0;
    if (!m_bCycleLoadUeberschreitung) MotionSteps();
    Post(ICmpOrimRtp::ICallRTDataWriteCycleCallback);
    Stamp(g_ulRtpEndOfAxisProcessing);
    FlushStage(4);
    g_ulRtpWaitForMDT = pMaster->CycleEnd(g_bRtpEnableTimeMeasurement);
    if (!NoReserveCheck() && !m_bExiting) {
      m_lZeitWriteReserve = pMaster->CycleWriteCheck(ulInt0Count);
      // A late write comes of a pass that began late (in a row of late
      // passes the host's late clock began) or ran long. The host may have
      // held the task back before the clock thread, whose late wake then
      // shows only a few passes on.
      if (m_lZeitWriteReserve < 0 && m_eLateWriteWhose == kNone && m_lLateWriteUndecided == 0) {
        // Or the host held talo4's tasks back, since the previous pass
        // began, for as long as the write came late.
        const uint64_t ullHeldNs = host::clockHeldNs() - m_TakenAtPrevBegin.ullHeldNs;
        m_ullLateWriteLowerHoldNs =
            host::ownHoldNs(m_acLateWriteHolder, sizeof m_acLateWriteHolder) - m_ullOwnHoldNsAtPrevBegin;
        if (bHostLate || m_bLateRowHost || ClockLateSince(1, false) ||
            ullHeldNs >= static_cast<uint64_t>(-static_cast<int64_t>(m_lZeitWriteReserve)) * 1000u)
          m_eLateWriteWhose = kHost;
        else
          m_lLateWriteUndecided = kLateWriteWindow;
      }
    }
    Stamp(g_ulRtpEndOfFieldbusProcessing);
    // The drives' touch-probe inputs, then the measuring-input event.
    for (CL_Kel7ParZugriffe* p : {static_cast<CL_Kel7ParZugriffe*>(g_pSercosIOMInContrM_IN_VRQ),
                                  static_cast<CL_Kel7ParZugriffe*>(g_pSercosIOMInContrM_IN3)})
      if (p != nullptr) p->Cycle();
    // The board's and the Tolbus terminals' touch probes.
    QuorvanePCEventTpStep();
    Post(ICmpOrimRtp::ICallIOMInCycleCallback);
    Post(ICmpOrimRtp::ICallTraceSystemMotionTaskCallback);
    LoadCheck();
    Stamp(g_ulRtpEndOfRealTimeCycle);
  }
}

void CL_Rtp::CountCycle(bool bLate, uint32_t ulLostSoFar, bool bHostLate) {
  m_ullCyclesRun++;
  if (!m_bLostSeen) {
    m_bLostSeen = true;
    m_ulLostSeen = ulLostSoFar;
  }
  const uint32_t ulLost = ulLostSoFar - m_ulLostSeen;
  m_ulLostSeen = ulLostSoFar;
  m_ullCyclesLost += ulLost;
  if (!bLate && ulLost == 0) {
    m_lLateInRow = 0;
    m_bLateRowHost = false;
    m_bRowArmed = g_pSercos3 != nullptr && g_pSercos3->m_lPhase == 4;
    return;
  }
  if (m_lLateInRow == 0) {
    m_TakenAtRowStart = m_TakenAtPrevWait;
    m_ullRowOwnHoldNsAtStart = m_ullOwnHoldNsAtBegin;
  }
  if (bLate) m_ullCyclesLate++;
  if (bHostLate) {
    if (bLate) m_ullCyclesLateHost++;
    m_bLateRowHost = true;
  }
  // A lost cycle is a late one that never ran.
  m_lLateInRow += static_cast<int32_t>(ulLost) + (bLate ? 1 : 0);
  CL_Sercos3* pMaster = g_pSercos3;
  // Reported in phase 4 only, as the overload: the run-up's changes of
  // phase hold the cycle back by their nature, and a row they began (the
  // change into phase 4 among them, and the passes catching up on it)
  // counts once a pass in phase 4 came in time.
  if (pMaster == nullptr || pMaster->m_lPhase != 4 || !m_bRowArmed) {
    m_lLateInRow = 0;
    m_bLateRowHost = false;
    if (pMaster == nullptr || pMaster->m_lPhase != 4) m_bRowArmed = false;
    return;
  }
  if (m_lLateInRow < kLateCycles || m_bLateReported || NoReserveCheck() || m_bExiting) return;
  m_bLateReported = true;
  m_eLateRowWhose = m_bLateRowHost ? kHost : kOwn;
  const HostTaken now = HostTaken::Now();
  m_ulLateRowHeldUs = static_cast<uint32_t>((now.ullHeldNs - m_TakenAtRowStart.ullHeldNs) / 1000u);
  m_ulLateRowWokeLateUs = static_cast<uint32_t>((now.ullWokeLateNs - m_TakenAtRowStart.ullWokeLateNs) / 1000u);
  m_ulLateRowLowerHoldUs = static_cast<uint32_t>((host::ownHoldNs() - m_ullRowOwnHoldNsAtStart) / 1000u);
  char acText[32];
  snprintf(acText, sizeof acText, "late %d in a row", static_cast<int>(m_lLateInRow > 999 ? 999 : m_lLateInRow));
  if (g_pDiag != nullptr) g_pDiag->InsertMsgText(kDiagMissedCycle, pMaster->m_lLogAdr, GLOBAL_MSG_TYPE_DEFAULT, acText);
}

uint64_t CL_Rtp::TicksPerCycle() const {
  const uint64_t ull =
      static_cast<uint64_t>(Sercos3ClockRate()) * CL_Sercos3::m_ulActiveCycleTimeNs / 1000000000u;
  return ull > 0 ? ull : 1;
}

// The host's own lateness, as the layer measured it (its clock thread or
// a time-critical task's thread woken late, a lower task the cycle waited
// for not run): a cycle that came late meanwhile is the host's; one
// without is talo4's (a task held the processor, a pass ran long).
bool CL_Rtp::ClockLateSince(uint64_t ullTicks, bool bNewPass) {
  const uint64_t ull = host::clockLateTicks();
  if (!m_bClockLateSeen) {
    m_bClockLateSeen = true;
    m_ullClockLateAtPass = ull;
  }
  const bool b = ull - m_ullClockLateAtPass >= ullTicks;
  if (bNewPass) m_ullClockLateAtPass = ull;
  return b;
}

// A pass may come late (the wait for the bus cycle timed out after two
// cycles, the host was busy): counting one cycle per pass would let the
// controller's time fall behind the clock.
int64_t CL_Rtp::CyclesPassedMs(uint64_t ullNowNs, uint32_t ulCycleNs) {
  uint64_t ullNs = ulCycleNs;
  if (ulCycleNs == 0) {
    ullNs = 0;
  } else if (m_ulCountedCycleNs != ulCycleNs || ullNowNs < m_ullCountedNs) {
    m_ullCountedNs = ullNowNs;
    m_ulCountedCycleNs = ulCycleNs;
  } else {
    const uint64_t ullCycles = (ullNowNs - m_ullCountedNs) / ulCycleNs;
    m_ullCountedNs += ullCycles * ulCycleNs;
    ullNs = ullCycles * ulCycleNs;
  }
  ullNs += m_ullRestNs;
  m_ullRestNs = ullNs % 1000000u;
  return static_cast<int64_t>(ullNs / 1000000u);
}

// The type controllers and board objects called directly between the
// events join at their steps once their classes exist.
void CL_Rtp::MotionSteps() {
  Post(ICmpOrimRtp::ICallRTDataReadCycleCallback);
  // The integrated drives' 8-channel I/O modules, which no device
  // component reads.
  if (auto* p = static_cast<CL_Kel7ParZugriffe*>(g_pSercosIOModuleWbmDio8Contr)) p->Cycle();
  Stamp(g_ulRtpEndOfReadProcessing);
  FlushStage(0);
  Post(ICmpOrimRtp::ICallWaitOnRealtimeDataReceiviedCycleCallback);
  // The board object's step: its event register, which hands on the
  // error event, and the watchdog. Without a controller object the two
  // run here.
  if (g_pQuorvane != nullptr) {
    g_pQuorvane->Cycle();
  } else {
    if (g_pQuorvanePCResetWD != nullptr) g_pQuorvanePCResetWD->TriggerWD();
    QuorvanePCEventStep();
  }
  Post(ICmpOrimRtp::ICallVerifyRealtimeDataCycleCallback);
  // The virtual encoders first of all encoders: every consumer reads the
  // word of this cycle.
  if (g_pVirtGebContr != nullptr) g_pVirtGebContr->Cycle();
  Post(ICmpOrimRtp::ICallPEncCycleCallback);
  Post(ICmpOrimRtp::ICallIncInCycleCallback);
  // The synchronisation input after the physical encoders and incremental
  // inputs: a logical encoder that follows it reads this cycle's word.
  if (m_pfnSyncDataInCycle != nullptr) m_pfnSyncDataInCycle();
  Stamp(g_ulRtpEndOfMasterEncoderProcessing);
  // The multi-input sum encoders first of the slave encoders: a logical
  // encoder that follows one reads its word of this cycle.
  if (g_pSumMEncContr != nullptr) g_pSumMEncContr->Cycle();
  // The logical encoders after every master: they read this cycle's
  // words of the virtual encoders.
  if (g_pLogGebContr != nullptr) g_pLogGebContr->Cycle();
  // The sum encoders add this cycle's positions of the logical encoders.
  if (g_pSumEncContr != nullptr) g_pSumEncContr->Cycle();
  FlushStage(1);
  Stamp(g_ulRtpEndOfSlaveEncoderProcessing);
  FlushStage(2);
  Post(ICmpOrimRtp::ICallIncOutCycleCallback);
  // The synchronisation output after the incremental outputs, before the
  // axes.
  if (m_pfnSyncDataOutCycle != nullptr) m_pfnSyncDataOutCycle();
  Post(ICmpOrimRtp::ICallAxisCycleCallback);
  Post(ICmpOrimRtp::ICallIecAxisCycleCallback);
  FlushStage(3);
}

void CL_Rtp::LoadCheck() {
  const uint32_t ulNow = pentiumTscGet32();
  const uint32_t ulBusy = ulNow - m_ulClockBegin;
  const double dWait = static_cast<double>(g_ulRtpWaitForMDT) * 1000.0 / m_dZeitProClock;
  // The time the end of the bus cycle waited does not count; never below 0.
  m_ulClockDiff = static_cast<double>(ulBusy) > dWait ? static_cast<uint32_t>(ulBusy - dWait) : 0;
  if (m_ulClockDiff <= m_ulMaxClockTicks) {
    m_bCycleLoadUeberschreitungAnz = 0;
    m_bOverloadRowHost = false;
    return;
  }
  CL_Sercos3* pMaster = g_pSercos3;
  if (m_bCycleLoadUeberschreitung || pMaster == nullptr || pMaster->m_lPhase != 4 || m_bExiting) return;
  // On the board nothing but the controller takes the processor. Here the
  // host may not run talo4's task for a while: what is left of the pass
  // without that time is its own work. A pass whose own work stays within
  // the limit neither counts towards the overload nor ends the row.
  // The host's late wakes of the clock thread, which runs the bus the pass
  // waits for, count with its hold.
  const uint64_t ullHeldNs = HostTaken::Now().Since(m_TakenAtBegin);
  const double dHeldClocks = m_dZeitProClock > 0 ? static_cast<double>(ullHeldNs) / m_dZeitProClock : 0.0;
  if (static_cast<double>(m_ulClockDiff) - dHeldClocks <= static_cast<double>(m_ulMaxClockTicks)) {
    m_bOverloadRowHost = true;
    m_ullPassesHostHeld++;
    return;
  }
  // The clock thread woke a tick late or more while the pass ran: the host
  // held talo4 back too.
  if (ClockLateSince(1, false)) m_bOverloadRowHost = true;
  if (CL_GlobalDebug::m_bGlobalDebug) {
    CL_GlobalDebug::InsertM(kDebugModule, 0, 2, 0x80000000, __LINE__, "%s m_ulClockDiff=%d m_ulMaxClockTicks=%d\n",
                            "CL_Rtp::Cycle", m_ulClockDiff, m_ulMaxClockTicks);
    CL_GlobalDebug::InsertM(kDebugModule, 0, 2, 0x80000000, __LINE__, "%s ulCurrentClock=%d m_ulClockBegin=%d\n",
                            "CL_Rtp::Cycle", ulNow, m_ulClockBegin);
    CL_GlobalDebug::InsertM(kDebugModule, 0, 2, 0x80000000, __LINE__,
                            "%s g_ulRtpWaitForMDT=%d m_bCycleLoadUeberschreitungAnz=%d\n", "CL_Rtp::Cycle",
                            g_ulRtpWaitForMDT, m_bCycleLoadUeberschreitungAnz);
  }
  if (++m_bCycleLoadUeberschreitungAnz < kOverloadCycles) return;
  m_bCycleLoadUeberschreitung = true;
  m_eOverloadWhose = m_bOverloadRowHost ? kHost : kOwn;
  m_ulOverloadPassUs = static_cast<uint32_t>(static_cast<double>(m_ulClockDiff) * m_dZeitProClock / 1000.0);
  m_ulOverloadPassHeldUs = static_cast<uint32_t>(ullHeldNs / 1000u);
  char acText[21];
  snprintf(acText, sizeof acText, "Load = %d%%", ConvClockToProz(static_cast<int>(m_ulClockDiff)));
  if (g_pDiag != nullptr) g_pDiag->InsertMsgText(kDiagOverload, pMaster->m_lLogAdr, GLOBAL_MSG_TYPE_DEFAULT, acText);
}

void CL_Rtp::Show() {
  printf(" CL_Rtp \n--------\n");
  printf("GibZeitInMs                    : %" PRId64 "\n", GibZeitInMs());
  printf("GibZeitProClock Ns             : %f\n", m_dZeitProClock);
  printf("CPU GHZ                        : %f\n", m_dZeitProClock > 0 ? 1.0 / m_dZeitProClock : 0.0);
  printf("m_bCycleLoadUeberschreitung    : %d\n", m_bCycleLoadUeberschreitung);
  printf("m_bCycleLoadUeberschreitungAnz : %d\n", m_bCycleLoadUeberschreitungAnz);
  printf("m_ulMaxClockTicks              : %u\n", m_ulMaxClockTicks);
  printf("m_bErrTimeOutSchalter          : %d\n", m_bErrTimeOutSchalter);
  printf("m_ulClockDiff                  : %u\n", m_ulClockDiff);
  printf("m_ulClockDiff in Us            : %u\n", static_cast<uint32_t>(m_ulClockDiff * m_dZeitProClock / 1000.0));
  printf("m_ulClockBegin                 : %u\n", m_ulClockBegin);
  printf("m_lZeitWriteReserve            : %d\n", m_lZeitWriteReserve);
  printf("m_lZeitReadReserve             : %d\n", m_lZeitReadReserve);
  printf("m_bWatchDogEin                 : %d\n", m_bWatchDogEin);
  printf("m_lCycleTime                   : %d\n", m_lCycleTime);
  printf("m_lTimeOut                     : %d\n", m_lTimeOut);
  printf("m_udlClockBeginTest            : %" PRIu64 "\n", m_udlClockBeginTest);
  printf("m_udlClockEndeTest             : %" PRIu64 "\n", m_udlClockEndeTest);
  printf("m_bFastTaskSemTriggerEnable    : %d\n", m_bFastTaskSemTriggerEnable);
  printf("m_lActivCycleTimeClocks        : %d\n", m_lActivCycleTimeClocks);
  printf("ActivCycleTime in Us           : %u\n",
         static_cast<uint32_t>(static_cast<uint32_t>(m_lActivCycleTimeClocks) * m_dZeitProClock / 1000.0));
  printf("cycles run                     : %" PRIu64 "\n", m_ullCyclesRun);
  printf("cycles late                    : %" PRIu64 "\n", m_ullCyclesLate);
  printf("cycles lost                    : %" PRIu64 "\n", m_ullCyclesLost);
  static const char* const apcWhose[] = {"none", "host", "own"};
  printf("cycles late, host's            : %" PRIu64 "\n", m_ullCyclesLateHost);
  printf("missed cycle reported, whose   : %s\n", apcWhose[m_eMissedWhose]);
  printf("late row reported, whose       : %s\n", apcWhose[m_eLateRowWhose]);
  printf("late row, us held, woke, lower : %u %u %u\n", m_ulLateRowHeldUs, m_ulLateRowWokeLateUs,
         m_ulLateRowLowerHoldUs);
  printf("overload reported, whose       : %s\n", apcWhose[m_eOverloadWhose]);
  printf("long passes, host's            : %" PRIu64 "\n", m_ullPassesHostHeld);
  printf("overload pass, us, host's      : %u %u\n", m_ulOverloadPassUs, m_ulOverloadPassHeldUs);
  char acHolder[32];
  const int64_t llHoldNs = host::longestOwnHold(acHolder, sizeof acHolder);
  printf("longest lower hold             : %lld us %s\n", static_cast<long long>(llHoldNs / 1000), acHolder);
  printf("first late write, lower hold   : %" PRIu64 " us %s\n", m_ullLateWriteLowerHoldNs / 1000u,
         m_ullLateWriteLowerHoldNs != 0 ? m_acLateWriteHolder : "");
  printf("first late write, whose        : %s\n", apcWhose[m_eLateWriteWhose]);
  // Since the start, for every time-critical task of talo4: the time the
  // host did not run the task holding or handed the processor, the time
  // it woke the clock thread late, and what lower tasks computed on past
  // such a task's wake-up (with the last one that held it 200 µs or more).
  char acLastHolder[32] = "";
  const uint64_t ullLowerNs = host::ownHoldNs(acLastHolder, sizeof acLastHolder);
  printf("all, us held, woke, lower      : %" PRIu64 " %" PRIu64 " %" PRIu64 "%s%s\n", host::clockHeldNs() / 1000u,
         host::clockWakeLateNs() / 1000u, ullLowerNs / 1000u, acLastHolder[0] != 0 ? " " : "", acLastHolder);
  // How often the cycle's task was handed the processor with its thread
  // awake and looking for it, and asleep (a second wake-up of the host).
  uint64_t ullLooking = 0, ullAsleep = 0;
  host::taskHandOvers(m_lTaskId, &ullLooking, &ullAsleep);
  printf("hand-overs looking, asleep     : %" PRIu64 " %" PRIu64 "\n", ullLooking, ullAsleep);
  fflush(stdout);
}

CL_Rtp* RtpBootCreate() {
  CL_Rtp* p = new (std::nothrow) CL_Rtp();
  if (p == nullptr) return nullptr;
  GLOBAL_SEAM_LINK(CL_QuorvaneNeighbours, m_pfnRtpBerechneSemTimeOut, [] {
    if (g_pRtp != nullptr) g_pRtp->BerechneSemTimeOut();
  });
  GLOBAL_SEAM_LINK(CL_QuorvaneNeighbours, m_pfnRegisterCycleLoad, [](CL_Kel7ObjMitPar* pOwner, int lLogAdr) {
    if (g_pRtp != nullptr && g_pRtp->m_pParCycleLoad != nullptr) g_pRtp->m_pParCycleLoad->Register(lLogAdr, pOwner);
  });
  GLOBAL_SEAM_LINK(CL_QuorvaneNeighbours, m_pfnSercos3ClockHook, [] {
    if (g_pSercos3Interrupt != nullptr) g_pSercos3Interrupt->ClockHook();
  });
  GLOBAL_SEAM_LINK(CL_DiagNeighbours, m_pfnRtpResetDiag, [] {
    if (g_pRtp != nullptr) g_pRtp->ResetDiag();
  });
  GLOBAL_SEAM_LINK(CL_QuorvaneNeighbours, m_pfnRtpReadReserveRef,
                   [] { return g_pRtp != nullptr ? &g_pRtp->m_lZeitReadReserve : nullptr; });
  GLOBAL_SEAM_LINK(CL_QuorvaneNeighbours, m_pfnRtpWriteReserveRef,
                   [] { return g_pRtp != nullptr ? &g_pRtp->m_lZeitWriteReserve : nullptr; });
  return p;
}

void RtpShow(void) {
  if (g_pRtp != nullptr) g_pRtp->Show();
}

void TestRtpFastSemEnable(int bEnable) {
  if (g_pRtp != nullptr) g_pRtp->m_bFastTaskSemTriggerEnable = bEnable != 0;
}
