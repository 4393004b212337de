#include "Setpos.h"

namespace {

// Nothing can be set without the position-setting layer: the request
// counts as empty, so no job ever carries a list nobody applies.
int32_t SetposGroupPrepRefused(__EncoderList*, int32_t, tSETPOS_JOB_LIST*) { return -3; }

}  // namespace

GLOBAL_SEAM_DEFINE_DEFAULT(CL_Setpos, m_pfnSetposGroupPrep, SetposGroupPrepRefused, "position setting", 12);

int32_t CL_Setpos::SetposGroupPrep(__EncoderList* pList, int32_t lCount, tSETPOS_JOB_LIST* pJob) {
  if (m_pfnSetposGroupPrep == nullptr) return SetposGroupPrepRefused(pList, lCount, pJob);
  return m_pfnSetposGroupPrep(pList, lCount, pJob);
}
