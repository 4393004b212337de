// The sum encoders' side of the axes: a cam master job takes a sum
// encoder as its master, and the position setting recomputes the sums.
#include "AxisMJob.h"
#include "GlobalSeams.h"
#include "Setpos.h"
#include "SumEnc.h"
#include "SumEncContr.h"

namespace {

CL_SetposBasis* FindSumEnc(int32_t lLogAdr) {
  if (g_pSumEncContr == nullptr) return nullptr;
  return g_pSumEncContr->GetInstanz(lLogAdr);
}

void SumEncCycle2() {
  if (g_pSumEncContr != nullptr) g_pSumEncContr->Cycle2();
}

}  // namespace

GLOBAL_SEAM_LINK(CL_AxisMJob, m_pfnSumEncFind, &FindSumEnc);
GLOBAL_SEAM_LINK(CL_Setpos, m_pfnSumEncCycle2, &SumEncCycle2);
