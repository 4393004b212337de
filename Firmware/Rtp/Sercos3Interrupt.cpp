/*
 * Paces the motion cycle through one of two binary semaphores: one given here from system clock
 * ticks, the other signalling the end of the cycle. The waiter itself carries out a requested
 * change between them, once its current wait has ended.
 */
#include "Sercos3Interrupt.h"

#include <system_error>

#include "Quorvane.h"
#include "Sercos3.h"
#include "sysLib.h"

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
    // The destructor does not run for a constructor that throws, so the one semaphore that was
    // created is deleted here.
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
  // At 4000 Hz and 1000000 ns this is 4 ticks: counting from 1, every fourth call gives the
  // semaphore.
  const int64_t llTicks = llRate * llCycleNs / 1000000000;
  if (m_lTickCycleCounter >= llTicks) {
    m_lTickCycleCounter = 1;
    semGive(m_pSystemTickCycleSemaphore);
  } else {
    m_lTickCycleCounter++;
  }
}

bool CL_Sercos3Interrupt::WaitEndOfCycle(int32_t lTimeOutTicks) {
  const bool bTaken =
      semTake(m_bUseSystemTickCycleSemaphore ? m_pSystemTickCycleSemaphore : m_pEndOfCycleSemaphore, lTimeOutTicks) ==
      OK;
  // The counter restarts before the flag lets ClockHook count, so the first tick signal comes a
  // full cycle later. If both changes are requested, the end-of-cycle semaphore wins.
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

// Falls back to the kernel's rate while g_pQuorvane is null or its rate is not positive.
int Sercos3ClockRate() {
  const int lRate = g_pQuorvane != nullptr ? g_pQuorvane->GetSysClkRate() : 0;
  return lRate > 0 ? lRate : sysClkRateGet();
}

int32_t CL_Sercos3Interrupt::GetInt0Count() { return static_cast<int32_t>(g_S3Int0Count); }
