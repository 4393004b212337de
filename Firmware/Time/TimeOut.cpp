/*
 * A time-out that is polled: StartCountDown notes the counter, and each IsTimeOutExpired measures
 * the time since then against the limit.
 */
#include "TimeOut.h"

#include "sysLib.h"

CL_TimeOut::CL_TimeOut() : m_ulTimeOutUs(0), m_ulTimeWaitedUs(0) {}

CL_TimeOut::CL_TimeOut(int lTimeOutUs) : m_ulTimeOutUs(0), m_ulTimeWaitedUs(0) { StartCountDown(lTimeOutUs); }

int CL_TimeOut::StartCountDown(int lTimeOutUs) {
  // A limit of 0 has expired at the first query; -1 becomes 4294967295 us, about 71 minutes.
  m_ulTimeOutUs = static_cast<uint32_t>(lTimeOutUs);
  m_ulTimeWaitedUs = 0;
  m_TimeDiff.m_udlClockBegin = CL_TimeDiff::GetTsc64();
  m_TimeDiff.m_udlClockEnd = m_TimeDiff.m_udlClockBegin;
  return 0;
}

bool CL_TimeOut::IsTimeOutExpired() {
  m_TimeDiff.m_udlClockEnd = CL_TimeDiff::GetTsc64();
  if (CL_TimeDiff::m_udlTimeNsPerClockInt != 0) {
    // The overflow result -1 turns into 0xFFFFFFFF here, so a very long wait counts as expired.
    m_ulTimeWaitedUs = static_cast<uint32_t>(m_TimeDiff.GetClockDiffInUsINT());
  } else {
    // Before the real-time cycle calibrates the counter a time-out must
    // still run out: count at the layer's counter frequency.
    uint64_t udlCounts = m_TimeDiff.m_udlClockEnd - m_TimeDiff.m_udlClockBegin;
    uint64_t udlFreq = sysTimestampFreq();
    // Whole seconds and the rest are scaled separately to keep the products small: 5000000000
    // counts at 2 GHz give 2000000 + 500000 us.
    uint64_t udlUs = udlCounts / udlFreq * 1000000u + udlCounts % udlFreq * 1000000u / udlFreq;
    m_ulTimeWaitedUs = udlUs > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(udlUs);
  }
  return m_ulTimeWaitedUs >= m_ulTimeOutUs;
}
