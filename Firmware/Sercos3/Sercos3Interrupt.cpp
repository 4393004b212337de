#include "Sercos3Interrupt.h"

#include <system_error>

#include "QuorvaneHwType.h"
#include "QuorvanePCIntContr.h"
#include "Sercos3.h"
#include "sysLib.h"
#include "tickLib.h"
#include "tscLib.h"

CL_Sercos3Interrupt* g_pSercos3Interrupt = nullptr;
volatile uint32_t g_S3Int0Count = 0;
volatile uint32_t g_S3IntDMACount = 0;
CL_Sercos3* g_pSercos3 = nullptr;
uint32_t CL_Sercos3::m_ulActiveCycleTimeNs = 1000000;

CL_Sercos3Interrupt::CL_Sercos3Interrupt() {
  m_pSystemTickCycleSemaphore = semBCreate(SEM_Q_PRIORITY, SEM_EMPTY);
  m_pEndOfCycleSemaphore = semBCreate(SEM_Q_PRIORITY, SEM_EMPTY);
  if (m_pSystemTickCycleSemaphore == nullptr || m_pEndOfCycleSemaphore == nullptr) {
    // Nothing half made stays behind, nor in the global pointer.
    const int lErrno = errnoGet();
    if (m_pSystemTickCycleSemaphore != nullptr) semDelete(m_pSystemTickCycleSemaphore);
    if (m_pEndOfCycleSemaphore != nullptr) semDelete(m_pEndOfCycleSemaphore);
    throw std::system_error(lErrno, std::generic_category(), "semBCreate");
  }
  g_pSercos3Interrupt = this;
}

CL_Sercos3Interrupt::~CL_Sercos3Interrupt() {
  if (g_pSercos3Interrupt == this) g_pSercos3Interrupt = nullptr;
  semDelete(m_pSystemTickCycleSemaphore);
  semDelete(m_pEndOfCycleSemaphore);
}

void CL_Sercos3Interrupt::ClockHook() {
  if (!m_bUseSystemTickCycleSemaphore) return;
  const int64_t llRate = Sercos3ClockRate();
  const int64_t llCycleNs = g_pSercos3 != nullptr ? g_pSercos3->m_lCycleTimeNs : 1000000;
  const int64_t llTicks = llRate * llCycleNs / 1000000000;
  if (m_lTickCycleCounter >= llTicks) {
    m_lTickCycleCounter = 1;
    m_aullTickStampNs[(m_ulTickCycles + 1) % kStamps] = NowNs();
    m_ulTickCycles = m_ulTickCycles + 1;
    semGive(m_pSystemTickCycleSemaphore);
  } else {
    m_lTickCycleCounter++;
  }
}

// A gap of this length is a stall of the controller, no longer a late
// task: what is older would only be run to be thrown away.
uint32_t CL_Sercos3Interrupt::MaxCyclesBehind() {
  const int64_t llCycleNs = g_pSercos3 != nullptr && g_pSercos3->m_lCycleTimeNs > 0 ? g_pSercos3->m_lCycleTimeNs : 1000000;
  const int64_t ll = kMaxBehindNs / llCycleNs;
  return static_cast<uint32_t>(ll > 0 ? ll : 1);
}

// The time-stamp counter in ns: finer than the clock's ticks.
uint64_t CL_Sercos3Interrupt::NowNs() {
  long long llTsc = 0;
  pentiumTscGet64(&llTsc);
  const uint64_t ullFreq = sysTimestampFreq();
  return ullFreq != 0 ? static_cast<uint64_t>(static_cast<unsigned __int128>(static_cast<uint64_t>(llTsc)) *
                                              1000000000u / ullFreq)
                      : 0;
}

void CL_Sercos3Interrupt::SignalEndOfCycle() {
  m_aullIntStampNs[(m_ulIntCycles + 1) % kStamps] = NowNs();
  m_ulIntCycles = m_ulIntCycles + 1;
  semGive(m_pEndOfCycleSemaphore);
}

// The semaphore only wakes the task; the count says how many cycles
// ended. A binary semaphore given twice before one take keeps one give, so
// a task woken late would run one cycle for two.
bool CL_Sercos3Interrupt::WaitEndOfCycle(int32_t lTimeOutTicks) {
  const bool bTick = m_bUseSystemTickCycleSemaphore;
  SEM_ID pSem = bTick ? m_pSystemTickCycleSemaphore : m_pEndOfCycleSemaphore;
  const volatile uint32_t& rulSignalled = bTick ? m_ulTickCycles : m_ulIntCycles;
  if (!m_bCountSynced || m_bCountTickSource != bTick) {
    // Of what came before, only the signal the semaphore holds still ends
    // the wait: the cycles before it were nobody's.
    m_ulCyclesTaken = rulSignalled;
    if (semTake(pSem, NO_WAIT) == OK) m_ulCyclesTaken--;
    m_bCountSynced = true;
    m_bCountTickSource = bTick;
  }
  m_bLateCycle = false;
  uint32_t ulWaiting = rulSignalled - m_ulCyclesTaken;
  if (ulWaiting != 0) {
    m_bLateCycle = true;
  } else {
    // A wake-up for a cycle already handed out sleeps on, within the
    // time-out.
    const uint64_t ullEnd = tick64Get() + static_cast<uint64_t>(lTimeOutTicks > 0 ? lTimeOutTicks : 0);
    int32_t lLeft = lTimeOutTicks;
    while (semTake(pSem, lLeft) == OK) {
      ulWaiting = rulSignalled - m_ulCyclesTaken;
      if (ulWaiting != 0) break;
      if (lTimeOutTicks == WAIT_FOREVER) continue;
      const uint64_t ullNow = tick64Get();
      if (ullNow >= ullEnd) break;
      lLeft = static_cast<int32_t>(ullEnd - ullNow);
    }
    if (ulWaiting > 1) m_bLateCycle = true;
  }
  m_llLateNs = 0;
  if (m_bLateCycle) {
    // The oldest cycle waiting was signalled that long ago; beyond the
    // stamps kept, the cycles between count at the cycle time.
    const volatile uint64_t* pStamps = bTick ? m_aullTickStampNs : m_aullIntStampNs;
    const uint32_t ulKept = ulWaiting < kStamps ? ulWaiting : kStamps - 1;
    const uint64_t ullStamp = pStamps[(m_ulCyclesTaken + 1 + (ulWaiting - ulKept)) % kStamps];
    const int64_t llCycleNs =
        g_pSercos3 != nullptr && g_pSercos3->m_lCycleTimeNs > 0 ? g_pSercos3->m_lCycleTimeNs : 1000000;
    const int64_t llSince = static_cast<int64_t>(NowNs() - ullStamp);
    m_llLateNs = (llSince > 0 ? llSince : 0) + static_cast<int64_t>(ulWaiting - ulKept) * llCycleNs;
  }
  const uint32_t ulMaxBehind = MaxCyclesBehind();
  if (ulWaiting > ulMaxBehind) {
    const uint32_t ulLost = ulWaiting - ulMaxBehind;
    m_ulLostCycles += ulLost;
    m_ulCyclesTaken += ulLost;
  }
  const bool bTaken = ulWaiting != 0;
  if (bTaken) m_ulCyclesTaken++;
  if (m_bChangeToSystemTickCycleSemaphore) {
    m_bChangeToSystemTickCycleSemaphore = false;
    m_lTickCycleCounter = 1;
    m_bUseSystemTickCycleSemaphore = true;
  }
  if (m_bChangeToEndOfCycleSemaphore) {
    m_bChangeToEndOfCycleSemaphore = false;
    m_bUseSystemTickCycleSemaphore = false;
    // A signal left from before must not end the next wait at once.
    semTake(m_pEndOfCycleSemaphore, NO_WAIT);
  }
  return bTaken;
}

int Sercos3ClockRate() {
  const int lRate = QuorvaneSysClkRate(0);
  return lRate > 0 ? lRate : sysClkRateGet();
}

int32_t CL_Sercos3Interrupt::GetInt0Count() { return static_cast<int32_t>(g_S3Int0Count); }

// The board's interrupt routine hands the master core's cycle and DMA-end
// flags to the interrupt object.
namespace {
GLOBAL_SEAM_LINK(CL_QuorvanePCIntContrNeighbours, m_pfnSercos3Int, [] {
  if (g_pSercos3Interrupt != nullptr) Sercos3_InterruptHandler(g_pSercos3Interrupt);
});
GLOBAL_SEAM_LINK(CL_QuorvanePCIntContrNeighbours, m_pfnSercos3Dma, [] {
  if (g_pSercos3Interrupt != nullptr) Sercos3_InterruptHandlerDMA(g_pSercos3Interrupt);
});
}  // namespace
