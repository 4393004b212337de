#pragma once
// What the Sercos device model uses of the Sercos II ring master: its
// communication phase, the cycle time in use and the extern service
// channel of phase 2, which one requester at a time reserves. The ring
// run-up, telegram processing and cycle belong to the master itself and
// are not part of this controller: g_pSercos stays null in talo4.

#include <cstdint>

#include "semLib.h"

class CL_Sercos {
 public:
  static constexpr int kErrChannel = -461;

  CL_Sercos();
  ~CL_Sercos();
  CL_Sercos(const CL_Sercos&) = delete;
  CL_Sercos& operator=(const CL_Sercos&) = delete;

  int GetPhase() const { return m_lPhase; }
  void SetPhase(int lPhase) { m_lPhase = lPhase; }

  // Reserves the extern service channel of phase 2, waiting at most lMs
  // (negative: for ever): 0, -461 while it is not enabled or when it was
  // disabled during the wait, else the wait's error.
  int ServiceChannelExternCP2Reserve(int32_t lMs);
  // Gives it back, unless it has been disabled since.
  void ServiceChannelExternCP2Release();
  // The master's run-up opens the channel in phase 2 and closes it after.
  void ServiceChannelExternCP2Enable(bool bOn) { m_bExternCP2Enabled = bOn; }

  // The cycle time in use, in ms, for every master.
  static int32_t m_lActiveCycleTimeMs;
  // Flushed once per cycle (created empty).
  SEM_ID m_pCycleSemaphore = nullptr;

 private:
  int m_lPhase = 0;
  volatile bool m_bExternCP2Enabled = false;
  SEM_ID m_semExternCP2 = nullptr;
};

extern CL_Sercos* g_pSercos;
