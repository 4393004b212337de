#include "Sercos3Double.h"

#include "intLib.h"
#include "Quorvane.h"
#include "QuorvaneHwType.h"
#include "kernelHost.h"
#include "sysLib.h"
#include "tickLib.h"
#include "tscLib.h"

Sercos3Double* Sercos3Double::s_pCurrent = nullptr;

namespace {

// The system clock routine, as the controller connects it: the clock hook
// runs before the tick is announced, so a give at the tick a wait times out
// still ends the wait. A dropped signal lets the hook's count run on
// without a give.
void ClockRoutine(Sercos3Double* p) {
  CL_Sercos3Interrupt* pInt = p->m_pInterrupt;
  if (pInt->m_bUseSystemTickCycleSemaphore && p->m_lDrop > 0 && pInt->m_lTickCycleCounter >= p->CycleTicks()) {
    pInt->m_lTickCycleCounter = 1;
    p->m_lDrop = p->m_lDrop - 1;
    tickAnnounce();
    return;
  }
  QuorvaneClockHook();
}

// The core's cycle interrupt, in interrupt mode.
void TickHook(uint64_t, void* pArg) {
  auto* p = static_cast<Sercos3Double*>(pArg);
  CL_Sercos3Interrupt* pInt = p->m_pInterrupt;
  if (++p->m_lTickCount < p->CycleTicks()) return;
  p->m_lTickCount = 0;
  g_S3Int0Count = g_S3Int0Count + 1;
  if (pInt->m_bUseSystemTickCycleSemaphore) return;
  if (p->m_lDrop > 0) {
    p->m_lDrop = p->m_lDrop - 1;
    return;
  }
  pInt->SignalEndOfCycle();
}

}  // namespace

Sercos3Double::Sercos3Double(int lCycleMs)
    : m_pMaster(new CL_Sercos3(S_LogicalAddress{0x8086, 0, 0})),
      m_master(*m_pMaster),
      m_pInterrupt(m_pMaster->m_pSercos3Interrupt) {
  s_pCurrent = this;
  SetCycleMs(lCycleMs);
  CL_QuorvaneNeighbours::m_pfnSercos3ClockHook = [] {
    if (g_pSercos3Interrupt != nullptr) g_pSercos3Interrupt->ClockHook();
  };
  sysClkConnect(reinterpret_cast<FUNCPTR>(reinterpret_cast<void (*)()>(ClockRoutine)),
                static_cast<_Vx_usr_arg_t>(reinterpret_cast<uintptr_t>(this)));
  host::tickHookAdd(TickHook, this);
}

Sercos3Double::~Sercos3Double() {
  host::tickHookRemove(TickHook, this);
  delete m_pMaster;
  g_pSercos3 = nullptr;
  s_pCurrent = nullptr;
}

void Sercos3Double::SetCycleMs(int lCycleMs) {
  m_lCycleMs = lCycleMs;
  m_master.m_lCycleTimeNs = lCycleMs * 1000000;
}

void Sercos3Double::SetPhase(int lPhase) {
  if (lPhase == 3) m_bPhase3 = true;
  if (lPhase == 0) m_bPhase3 = false;
  m_master.m_lPhase = lPhase;
  // As the run-up leaves it: a cycle is expected from phase 3 on.
  m_master.m_bCycleExpected = lPhase >= 3;
}

int Sercos3Double::CycleTicks() const { return sysClkRateGet() * m_lCycleMs / 1000; }

void Sercos3Double::Record(const char* pcName, uint32_t ulArg) {
  const int lKey = intLock();
  m_calls.push_back({pcName, tick64Get(), ulArg});
  intUnlock(lKey);
}

std::vector<Sercos3Double::Call> Sercos3Double::Calls() {
  const int lKey = intLock();
  std::vector<Call> v = m_calls;
  intUnlock(lKey);
  return v;
}

void Sercos3Double::ClearCalls() {
  const int lKey = intLock();
  m_calls.clear();
  intUnlock(lKey);
}

// ---- the master's cycle operations -------------------------------------------

void CL_Sercos3::CycleSync(bool, uint32_t* pulWaitForEndOfMST, uint32_t* pulWaitForAT) {
  Sercos3Double* p = Sercos3Double::s_pCurrent;
  m_ulActiveCycleTimeNs = static_cast<uint32_t>(m_lCycleTimeNs);
  m_bCycleReceived = g_pSercos3Interrupt->WaitEndOfCycle(2 * p->CycleTicks());
  p->Record("CycleSync", m_bCycleReceived ? 1 : 0);
  if (pulWaitForEndOfMST != nullptr) *pulWaitForEndOfMST = 0;
  if (pulWaitForAT != nullptr) *pulWaitForAT = 0;
}

uint32_t CL_Sercos3::CycleEnd(bool) {
  Sercos3Double* p = Sercos3Double::s_pCurrent;
  p->Record("CycleEnd", p->m_ulCycleEndUs);
  if (p->m_ulCycleEndUs != 0) {
    // Busy on the time-stamp counter, as a wait for the MDT would be.
    const uint32_t ulClocks = static_cast<uint32_t>(static_cast<uint64_t>(p->m_ulCycleEndUs) * sysTimestampFreq() /
                                                    1000000);
    const uint32_t ulStart = pentiumTscGet32();
    while (pentiumTscGet32() - ulStart < ulClocks) {
    }
  }
  return p->m_ulCycleEndUs;
}

// The drives' delays read the bus's dead time: none on the double.
double CL_Sercos3::GetDeadTimeUs() const { return 0.0; }

// The double's cycle in every phase, and the cycle interrupts it counted.
uint16_t CL_Sercos3::GetCycleTime(int) {
  return static_cast<uint16_t>(Sercos3Double::s_pCurrent != nullptr ? Sercos3Double::s_pCurrent->m_lCycleMs * 1000 : 1000);
}
uint32_t CL_Sercos3::GetCycleCounter() { return g_S3Int0Count; }

int32_t CL_Sercos3::CycleWriteCheck(uint32_t ulInt0CountAtCycleStart) {
  Sercos3Double* p = Sercos3Double::s_pCurrent;
  p->Record("CycleWriteCheck", ulInt0CountAtCycleStart);
  return p->m_lWriteReserve;
}
