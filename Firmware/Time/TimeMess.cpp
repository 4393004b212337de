/*
 * Times a section of code that runs again and again. After Enable(1), each pass calls Start and
 * then End; Start yields the period since the previous start, End the run time and its maximum.
 * The raw counts are turned into nanoseconds and microseconds only by EndCalcINT32Ns, with the
 * factor CL_TimeDiff holds.
 */
#include "TimeMess.h"

#include <cstdio>

#include "TimeDiff.h"

CL_TimeMess::CL_TimeMess()
    : m_udlLoad(0),
      m_udlCycle(0),
      m_bEnableLoad(false),
      m_udlMaxLoad(0),
      m_udlLastStart(0),
      m_udlClockStart(0),
      m_udlClockEnd(0),
      m_ullLoadNs(0),
      m_ullCycleUs(0) {}

void CL_TimeMess::Enable(unsigned char bEnable) {
  if (bEnable != 1) {
    m_bEnableLoad = false;
    m_LoadEff.Enable(false);
    return;
  }
  // Switching on twice keeps the running measurement and its maximum.
  if (m_bEnableLoad) return;
  m_udlLoad = m_udlCycle = m_udlMaxLoad = 0;
  m_udlClockStart = m_udlClockEnd = 0;
  m_ullLoadNs = m_ullCycleUs = 0;
  // Gives the first Start a reference; its period then counts from here and not from counter value
  // 0.
  m_udlLastStart = CL_TimeDiff::GetTsc64();
  m_LoadEff.Enable(true);
  m_bEnableLoad = true;
}

void CL_TimeMess::Start() {
  if (!m_bEnableLoad) return;
  m_udlClockStart = CL_TimeDiff::GetTsc64();
  m_udlCycle = m_udlClockStart - m_udlLastStart;
  m_udlLastStart = m_udlClockStart;
}

void CL_TimeMess::End() {
  if (!m_bEnableLoad) return;
  m_udlClockEnd = CL_TimeDiff::GetTsc64();
  m_udlLoad = m_udlClockEnd - m_udlLastStart;
  if (m_udlLoad > m_udlMaxLoad) m_udlMaxLoad = m_udlLoad;
  m_LoadEff.StartNextCycle();
}

// While switched off, End does nothing and the last counts are converted again. The results are
// cut to 32 bits, so a run time above about 4.29 s wraps.
uint32_t CL_TimeMess::EndCalcINT32Ns() {
  End();
  m_ullLoadNs = static_cast<uint32_t>(CL_TimeDiff::CalculateTimeDiffInt(m_udlLoad));
  m_ullCycleUs = static_cast<uint32_t>(CL_TimeDiff::CalculateTimeDiffInt(m_udlCycle) / 1000);
  return m_ullCycleUs;
}

void CL_TimeMess::Init() { m_LoadEff.Init(); }

void CL_TimeMess::FirstStartCallBack() { m_LoadEff.FirstStartCallBack(); }

void CL_TimeMess::Show() const {
  printf("CL_TimeMess::Show\n");
  printf("m_udlLoad %lld\n", static_cast<long long>(m_udlLoad));
  printf("m_udlCycle %lld\n", static_cast<long long>(m_udlCycle));
  printf("m_ullLoadNs %d\n", static_cast<int>(m_ullLoadNs));
  printf("m_ullCycleUs %d\n", static_cast<int>(m_ullCycleUs));
  printf("m_bEnableLoad %d\n", m_bEnableLoad ? 1 : 0);
  printf("m_udlMaxLoad %lld\n", static_cast<long long>(m_udlMaxLoad));
  printf("LoadEff %lld\n", static_cast<long long>(m_LoadEff.m_udlLoadEff));
  printf("LoadMaxEff %lld\n", static_cast<long long>(m_LoadEff.m_udlLoadMaxEff));
  fflush(stdout);
}
