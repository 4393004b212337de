// The encoder data publisher in the motion cycle: its step at the
// synchronisation output, after the incremental outputs and before the
// axes.
#include "GlobalSeams.h"
#include "Rtp.h"
#include "SyncDataOut.h"

namespace {

void SyncDataOutCycle() {
  if (CL_SyncDataOut* p = g_pSyncDataOut) p->Cycle();
}

}  // namespace

GLOBAL_SEAM_LINK(CL_Rtp, m_pfnSyncDataOutCycle, &SyncDataOutCycle);
