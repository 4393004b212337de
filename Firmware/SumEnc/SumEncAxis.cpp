// The sum encoders' side of the axes: a cam master job takes a sum
// encoder as its master.
#include "AxisMJob.h"
#include "GlobalSeams.h"
#include "SumEnc.h"
#include "SumEncContr.h"

namespace {

CL_SetposBasis* FindSumEnc(int32_t lLogAdr) {
  if (g_pSumEncContr == nullptr) return nullptr;
  return g_pSumEncContr->GetInstanz(lLogAdr);
}

}  // namespace

GLOBAL_SEAM_LINK(CL_AxisMJob, m_pfnSumEncFind, &FindSumEnc);
