#pragma once
// The controller's one synchronisation output (type byte 0x70), as far as
// the position setting reaches it: of the position-setting operations it
// takes only SetPosAbs; the synchronisation object resets its diagnosis.
// Its data path belongs to the controller synchronisation, which makes
// the object and sets g_pSyncDataOut.

#include <cstdint>

#include "SetposBasis.h"

class CL_SyncDataOut : public CL_SetposBasis {
 public:
  virtual void ResetDiag() {}

  // Read by the clock master in every cycle: whether the output takes
  // part and the status bits it answers with.
  uint8_t m_bEnable = 0;
  uint16_t m_uwStatusWord = 0;
};

// Null while the controller has no synchronisation output.
extern CL_SyncDataOut* g_pSyncDataOut;
