#pragma once
// Run time, period and load of a cyclic section of code, in time-stamp
// counts, with the task's effective run time from the switch hook.

#include <cstdint>

#include "GlobalLoadEff.h"

class CL_TimeMess {
 public:
  CL_TimeMess();

  // 1 switches on (from off: all values cleared, the period counted from
  // now, the effective run time measured); any other value switches off.
  void Enable(unsigned char bEnable);
  // The start of a pass: the period since the last start.
  void Start();
  // The end of a pass: its run time and the maximum; the task's cycle
  // ends for the effective run time.
  void End();
  // End, then the run time in ns and the period in us; returns the period.
  uint32_t EndCalcINT32Ns();
  // Binds the effective run time to the calling task.
  void Init();
  // The next effective cycle is not counted.
  void FirstStartCallBack();
  void Show() const;

  uint64_t m_udlLoad;
  uint64_t m_udlCycle;
  bool m_bEnableLoad;
  uint64_t m_udlMaxLoad;
  CL_GlobalLoadEff m_LoadEff;
  uint64_t m_udlLastStart;
  uint64_t m_udlClockStart;
  uint64_t m_udlClockEnd;
  uint32_t m_ullLoadNs;
  uint32_t m_ullCycleUs;
};
