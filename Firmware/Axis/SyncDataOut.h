#pragma once
// The controller's one synchronisation output (type byte 0x70), as far as
// the position setting reaches it: of the position-setting operations it
// takes only SetPosAbs; the synchronisation object resets its diagnosis.
// Its data path belongs to the controller synchronisation, which makes
// the object and sets g_pSyncDataOut.

#include "SetposBasis.h"

class CL_SyncDataOut : public CL_SetposBasis {
 public:
  virtual void ResetDiag() {}
};

// Null while the controller has no synchronisation output.
extern CL_SyncDataOut* g_pSyncDataOut;
