#pragma once
// The run time per cycle of a cyclic task and its maximum, in time-stamp
// counts, measured by the task switch hook on the task's run-time record.
// Embedded by value in its owner; Init must run in the measured task.

#include <cstdint>

struct S_TcbOrim;

class CL_GlobalLoadEff {
 public:
  CL_GlobalLoadEff();
  // Binds the object to the calling task's record (attaching one to a
  // task created before the hooks were in place), not yet measured.
  void Init();
  // On: the first cycle is not published, last and maximum start at 0.
  void Enable(bool bOn);
  // Marks the end of the task's cycle: its next switch-in publishes the
  // run time since the previous mark. Returns the low word of the last.
  uint32_t StartNextCycle();
  // The next closed cycle is not published.
  void FirstStartCallBack() { m_bFirstStart = 1; }

  uint64_t m_udlLoadEff;     // run time of the last closed cycle (the hook writes it)
  uint64_t m_udlLoadMaxEff;  // the largest of those seen at a cycle end
  unsigned char m_bFirstStart;
  unsigned char m_bRestart;
  S_TcbOrim* m_pTcbOrim;
};
