#pragma once
// The Sercos II master's interrupt object as others signal it: the
// end-of-telegram and end-of-cycle semaphores, which the IEC-side hook of
// the Sercos III cycle interrupt gives. g_pSercosInterrupt stays null in
// talo4, where no Sercos II ring runs.

#include <cstdint>

#include "semLib.h"

class CL_SercosInterrupt {
 public:
  CL_SercosInterrupt();
  ~CL_SercosInterrupt();
  CL_SercosInterrupt(const CL_SercosInterrupt&) = delete;
  CL_SercosInterrupt& operator=(const CL_SercosInterrupt&) = delete;
  // The diagnosis of the telegram processing starts afresh.
  void ResetDiag() { m_ulDiagErrors = 0; }

  // Telegram processing runs while either flag is set.
  volatile bool m_bProcessMDT = false;
  volatile bool m_bProcessAT = false;
  // Set while the master's interrupt works on the dual-port memory.
  volatile bool m_bInDPMProcessing = false;
  // Faults the master's interrupt found in the telegrams.
  volatile uint32_t m_ulDiagErrors = 0;
  SEM_ID m_semEndOfMDT = nullptr;
  SEM_ID m_semEndOfAT = nullptr;
  SEM_ID m_semEndOfCycle = nullptr;
};

extern CL_SercosInterrupt* g_pSercosInterrupt;
