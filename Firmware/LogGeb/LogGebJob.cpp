// The logical encoders' side of the axes' jobs and of the position
// setting: an encoder found by its address, as a cam's master and as an
// object whose position is set, in the image.
#include "AxisMJob.h"
#include "GlobalSeams.h"
#include "LogGeb.h"
#include "LogGebContr.h"

namespace {

CL_SetposBasis* FindLogGeb(int32_t lLogAdr) {
  if (g_pLogGebContr == nullptr) return nullptr;
  return g_pLogGebContr->GetInstanz(lLogAdr);
}

}  // namespace

GLOBAL_SEAM_LINK(CL_AxisMJob, m_pfnLogGebFind, &FindLogGeb);
