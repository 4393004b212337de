#pragma once
// A stopwatch on the processor's time-stamp counter. The caller stores
// the counts into the fields (typically GetTsc64 at start and end). The
// calibration (nanoseconds per count, as a double and in 16.16 fixed
// point) is set once at the start of the real-time cycle; before it the
// integer conversions give 0 and the double ones use 0.

#include <cstdint>

#include "GlobalSeams.h"

class CL_TimeDiff {
 public:
  // All counts 0.
  CL_TimeDiff();
  // Also sets the calibration's double.
  explicit CL_TimeDiff(double dNsPerClock);

  // The counter's low 32 bits, and all 64.
  static uint32_t GetTsc();
  static uint64_t GetTsc64();

  // The counter frequency in Hz; 0 changes nothing.
  static void SetClocksPerSeconds(unsigned long long ullFrequency);
  // Nanoseconds of a number of counts: (counts x factor, low 64 bits) >> 16.
  static unsigned long long CalculateTimeDiffInt(unsigned long long ullCounts);
  // The same for end64 - start64.
  unsigned long long CalculateTimeDiffInt() const;

  // (end - start) x nanoseconds per count, on the 32- or 64-bit counts.
  double GetClockDiffInNs() const;
  double GetClockDiffInNs64() const;
  // The 64-bit difference in ns, us or ms; -1 beyond 32 bits.
  int32_t GetClockDiffInNsINT() const;
  int32_t GetClockDiffInUsINT() const;
  int32_t GetClockDiffInMsINT() const;

  // Shift the start (32- or 64-bit) by microseconds; nothing while the
  // calibration is missing.
  void MoveClockBeginUs(int lUs);
  void MoveClockBeginUs64(long long dlUs);

  // The real-time cycle's nanoseconds per count; 1.0 without one.
  static double GetNsPerClock();
  // The real-time cycle's nanoseconds per count; set by the cycle object
  // for its lifetime, null without one.
  static double (*m_pfnRtpGibZeitProClock)();
  // The calibration to the debug log (component 8, module 1, level 8).
  static void Show();

  uint32_t m_ulClockBegin;
  uint32_t m_ulClockEnd;
  uint64_t m_udlClockBegin;
  uint64_t m_udlClockEnd;

  static double m_dNsPerClock;
  static uint64_t m_udlTimeNsPerClockInt;
};

extern "C" {
// Shell: the calibration through the debug log, switched on for it.
int ShowTimeDiff(void);
// The counter in microseconds or nanoseconds at the frequency the board
// start measured: 0, 2 for a null pointer, 1 while no frequency is known.
int TimeDiffSysTimeGetUs(unsigned long long* pullTime);
int TimeDiffSysTimeGetNs(unsigned long long* pullTime);
}
