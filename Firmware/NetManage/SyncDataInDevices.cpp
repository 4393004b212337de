// The encoder data subscriber in the motion cycle, at the synchronisation
// input's step, and as the master of logical encoders: a master of its
// type byte couples to its velocity word.
#include "GlobalSeams.h"
#include "LogGebBasic.h"
#include "Rtp.h"
#include "SyncDataIn.h"

namespace {

void SyncDataInCycle() {
  if (CL_SyncDataIn* p = g_pSyncDataIn) p->Cycle();
}

bool FindSyncDataIn(int32_t lLogAdr, int32_t** pplWord, const char** ppcName) {
  (void)lLogAdr;
  CL_SyncDataIn* p = g_pSyncDataIn;
  if (p == nullptr || !p->IsSubscriber()) return false;
  *pplWord = &p->m_lVelocity;
  *ppcName = p->GibName();
  return true;
}

}  // namespace

GLOBAL_SEAM_LINK(CL_Rtp, m_pfnSyncDataInCycle, &SyncDataInCycle);
GLOBAL_SEAM_LINK(CL_LogGebBasic, m_pfnFindSyncDataIn, &FindSyncDataIn);
