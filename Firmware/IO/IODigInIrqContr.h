#pragma once
// The four interrupt inputs of a board whose I/O registers lie in the
// legacy register window (g_lHwAdrBaseKel7): each input interrupts on
// its selected edge; the interrupt releases every task waiting on that
// input's semaphore and on the any-input semaphore, and wakes TskInIrq,
// which clears the interrupt flags. Nothing in the system creates it or
// connects IRQHandler to the line: that is left to the board using it.

#include <cstdint>

#include "vxWorks.h"

class CL_IODigInIrqContr {
 public:
  static constexpr int32_t kInputs = 4;
  // 16-bit registers, offsets in the window.
  static constexpr uint32_t kRegEdge = 0x7C40;    // bit n set: falling edge of input n
  static constexpr uint32_t kRegFlags = 0x7C42;   // bit n: input n interrupted; 0 clears
  static constexpr uint32_t kRegEnable = 0x7C44;  // bit n: input n enabled
  static constexpr uint32_t kRegConfig = 0x7C60;  // bits 12 to 15: the board has the function
  static constexpr uint16_t kConfigInIrq = 0xF000;
  static constexpr int32_t kCodeNoFunction = 184;
  // Bit of g_ulKel7TestSwitch: trace lines on the console.
  static constexpr uint32_t kTestSwitchTrace = 0x8000;

  // Creates the semaphores (empty, first in first out; a failure throws
  // std::system_error) and spawns TskInIrq.
  explicit CL_IODigInIrqContr(int32_t lIrq);
  // Disables the line and ends TskInIrq.
  ~CL_IODigInIrqContr();
  CL_IODigInIrqContr(const CL_IODigInIrqContr&) = delete;
  CL_IODigInIrqContr& operator=(const CL_IODigInIrqContr&) = delete;

  // The interrupt routine; it leaves the flags to TskInIrq.
  static void IRQHandler(CL_IODigInIrqContr* pThis);
  // An input outside 0 to 3 changes nothing.
  void SetEdgeOfInputIRQ(int32_t lNo, bool bPosEdge);
  // Enabling on a board without the function reports diagnosis 184 for
  // lLogAdr and returns its result; -103 for an input outside 0 to 3.
  int32_t EnableIrqOfInput(int32_t lNo, bool bEnable, int32_t lLogAdr);
  void EnableIRQ();
  void DisableIRQ();

  SEM_ID GetInputSem(int32_t lNo) const { return lNo >= 0 && lNo < kInputs ? m_apSemInput[lNo] : nullptr; }
  SEM_ID GetAnyInputSem() const { return m_pSemAnyInput; }

  int32_t m_lIrq;
  uint16_t m_uwEnableMask = 0;
  uint16_t m_uwEdgeMask = 0;
  SEM_ID m_apSemInput[kInputs] = {};
  SEM_ID m_pSemAnyInput = nullptr;
  SEM_ID m_pSemTask = nullptr;
  TASK_ID m_tidInIrq = TASK_ID_ERROR;

 private:
  // The window's base; 0 where the board has none (no register access).
  static uintptr_t Window();
  void DeleteSems();
};
