#pragma once
// Indented trace lines on the console. A line is framed by OutBegin and
// OutEnd: OutBegin takes the console for the caller and writes the line
// head "<ms>:<count>-<slot>:" and three blanks per nesting level, the
// caller writes its text, OutEnd gives the console back. Each tracing
// task owns a slot, taken on its first line and kept.

#include <cstdint>

#include "vxWorks.h"

class CL_Debug {
 public:
  static constexpr int kSlots = 20;

  struct S_Slot {
    TASK_ID tid;     // 0: free
    int32_t lShift;  // nesting level
  };

  // Creates the semaphore, clears the counter and the slots.
  void Init();
  // The calling task's slot; a new task takes the first free one; -1 when
  // all are taken by others.
  int ID();
  // The calling task's nesting level, 0 without slot.
  int Shift();
  // Takes the console (without limit) and writes the line head.
  void OutBegin();
  // Gives the console back.
  void OutEnd();
  // Prints its end and deletes the semaphore.
  void Done();

  // The millisecond clock of the line heads; set by the boot to the
  // controller's time, otherwise ticks converted to ms.
  static uint64_t (*m_pfnTimeMs)();

  int32_t m_lCount = 0;
  int32_t m_lReserved = 0;
  SEM_ID m_semConsole = nullptr;
  S_Slot m_astSlot[kSlots] = {};
};

extern CL_Debug* g_pDebug;
