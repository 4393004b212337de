#pragma once
// The Sercos II master's interrupt object as others signal it: the
// end-of-telegram and end-of-cycle semaphores, which the IEC-side hook of
// the Sercos III cycle interrupt gives. g_pSercosInterrupt stays null in
// talo4, where no Sercos II ring runs.

#include "semLib.h"

class CL_SercosInterrupt {
 public:
  CL_SercosInterrupt();
  ~CL_SercosInterrupt();
  CL_SercosInterrupt(const CL_SercosInterrupt&) = delete;
  CL_SercosInterrupt& operator=(const CL_SercosInterrupt&) = delete;
  // Telegram processing runs while either flag is set.
  volatile bool m_bProcessMDT = false;
  volatile bool m_bProcessAT = false;
  SEM_ID m_semEndOfMDT = nullptr;
  SEM_ID m_semEndOfAT = nullptr;
  SEM_ID m_semEndOfCycle = nullptr;
};

extern CL_SercosInterrupt* g_pSercosInterrupt;
