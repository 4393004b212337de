/*
 * Turns differences of the time-stamp counter into nanoseconds, microseconds and milliseconds.
 * SetClocksPerSeconds derives two factors from the frequency, a double and a 16.16 integer, and
 * all objects share them. The caller fills the begin and end counts, and the difference methods
 * subtract and scale them. The two system time functions do not use these factors but divide the
 * running counter by the measured processor frequency.
 */
#include "TimeDiff.h"

#include "GlobalDebug.h"
#include "GlobalSeams.h"
#include "sysOrim.h"
#include "tscLib.h"

double CL_TimeDiff::m_dNsPerClock = 0.0;
uint64_t CL_TimeDiff::m_udlTimeNsPerClockInt = 0;

namespace {

constexpr int kDebugComponent = 8;
constexpr int kDebugModule = 1;
constexpr int kDebugLevel = 8;

// Microseconds x 65536 in nanoseconds: the 16.16 factor divides it.
constexpr long long kUsFixed = 1000LL * 65536LL;

// Results from 0x80000000 up come back negative; a cast to uint32_t restores them. The value -1
// therefore stands both for 0xFFFFFFFF itself and for anything larger.
int32_t Fit32(unsigned long long ullValue) {
  return ullValue > 0xFFFFFFFFull ? -1 : static_cast<int32_t>(static_cast<uint32_t>(ullValue));
}

// Multiplying in double avoids the overflow a 64-bit product of counter and units would soon
// reach, at the price of the low digits of large counts.
int SysTimeGet(unsigned long long* pullTime, double dUnitsPerSecond) {
  if (pullTime == nullptr) return 2;
  // Without a measured frequency there is no time to give.
  if (g_iCpuFreqFromiaTimestampFreqUpdate <= 0) {
    *pullTime = 0;
    return 1;
  }
  *pullTime = static_cast<unsigned long long>(static_cast<double>(CL_TimeDiff::GetTsc64()) * dUnitsPerSecond /
                                              static_cast<double>(g_iCpuFreqFromiaTimestampFreqUpdate));
  return 0;
}

}  // namespace

CL_TimeDiff::CL_TimeDiff() : m_ulClockBegin(0), m_ulClockEnd(0), m_udlClockBegin(0), m_udlClockEnd(0) {}

// Changes the double factor for every object, and leaves the integer factor alone.
CL_TimeDiff::CL_TimeDiff(double dNsPerClock) : CL_TimeDiff() { m_dNsPerClock = dNsPerClock; }

uint32_t CL_TimeDiff::GetTsc() { return pentiumTscGet32(); }

uint64_t CL_TimeDiff::GetTsc64() {
  long long dlTsc = 0;
  pentiumTscGet64(&dlTsc);
  return static_cast<uint64_t>(dlTsc);
}

void CL_TimeDiff::SetClocksPerSeconds(unsigned long long ullFrequency) {
  if (ullFrequency == 0) return;
  m_udlTimeNsPerClockInt = (1000000000ull * 65536ull) / ullFrequency;
  m_dNsPerClock = 1e9 / static_cast<double>(ullFrequency);
}

// With the factor 32768, 3000000 counts give 1500000 ns. The product wraps from 2^49 counts on,
// about 78 hours at 2 GHz.
unsigned long long CL_TimeDiff::CalculateTimeDiffInt(unsigned long long ullCounts) {
  // Unsigned arithmetic wraps: the low 64 bits of the product.
  return (ullCounts * m_udlTimeNsPerClockInt) >> 16;
}

unsigned long long CL_TimeDiff::CalculateTimeDiffInt() const {
  return CalculateTimeDiffInt(m_udlClockEnd - m_udlClockBegin);
}

// The unsigned subtraction bridges one wrap of the counter: from 0xFFFFFFF0 to 0x10 are 32 counts.
// Read as signed, an end before the begin gives a negative time, so the distance must stay below
// 2^31 counts.
double CL_TimeDiff::GetClockDiffInNs() const {
  return static_cast<int32_t>(m_ulClockEnd - m_ulClockBegin) * m_dNsPerClock;
}

double CL_TimeDiff::GetClockDiffInNs64() const {
  return static_cast<double>(static_cast<int64_t>(m_udlClockEnd - m_udlClockBegin)) * m_dNsPerClock;
}

int32_t CL_TimeDiff::GetClockDiffInNsINT() const { return Fit32(CalculateTimeDiffInt()); }
int32_t CL_TimeDiff::GetClockDiffInUsINT() const { return Fit32(CalculateTimeDiffInt() / 1000); }
int32_t CL_TimeDiff::GetClockDiffInMsINT() const { return Fit32(CalculateTimeDiffInt() / 1000000); }

// At a factor of 32768, one microsecond is 65536000 / 32768 = 2000 counts. A negative shift moves
// the begin back. The test for 0 guards the division.
void CL_TimeDiff::MoveClockBeginUs(int lUs) {
  if (m_udlTimeNsPerClockInt == 0) return;
  m_ulClockBegin += static_cast<uint32_t>(static_cast<long long>(lUs) * kUsFixed /
                                          static_cast<long long>(m_udlTimeNsPerClockInt));
}

void CL_TimeDiff::MoveClockBeginUs64(long long dlUs) {
  if (m_udlTimeNsPerClockInt == 0) return;
  m_udlClockBegin += static_cast<uint64_t>(dlUs) * static_cast<uint64_t>(kUsFixed) / m_udlTimeNsPerClockInt;
}

GLOBAL_SEAM_DEFINE(CL_TimeDiff, m_pfnRtpGibZeitProClock, "real-time cycle", 8, E_SeamNeed::AtBootEnd);

double CL_TimeDiff::GetNsPerClock() { return m_pfnRtpGibZeitProClock != nullptr ? m_pfnRtpGibZeitProClock() : 1.0; }

void CL_TimeDiff::Show() {
  if (CL_GlobalDebug::m_bGlobalDebug)
    CL_GlobalDebug::Insert(kDebugComponent, kDebugModule, kDebugLevel, __LINE__, "CL_TimeDiff::m_dNsPerClock %f\n",
                           m_dNsPerClock);
}

// Show prints only while the global debug flag is set, so flag and level come first. Afterwards
// both are switched off, whatever they were before.
int ShowTimeDiff(void) {
  CL_GlobalDebug::SetGlobalDebug(true);
  CL_GlobalDebug::SetComponentLevel(kDebugComponent, 255);
  CL_TimeDiff::Show();
  CL_GlobalDebug::SetComponentLevel(kDebugComponent, 0);
  CL_GlobalDebug::SetGlobalDebug(false);
  return 0;
}

int TimeDiffSysTimeGetUs(unsigned long long* pullTime) { return SysTimeGet(pullTime, 1e6); }
int TimeDiffSysTimeGetNs(unsigned long long* pullTime) { return SysTimeGet(pullTime, 1e9); }
