// The master's rule for the cycle time, which the object registry also
// applies to the configured value: whole milliseconds, 1, 2 or 4.
#include "GlobalSeams.h"
#include "ObjVerwObjektContr.h"
#include "Sercos3.h"

int32_t CL_Sercos3::CorrectCycleTime(int32_t& rlNs) {
  int32_t lMs = rlNs / 1000000;
  if (lMs == 3) lMs = 2;
  if (lMs != 1 && lMs != 2 && lMs != 4) lMs = 1;
  rlNs = lMs * 1000000;
  return 0;
}

GLOBAL_SEAM_LINK(CL_ObjVerwObjektContr, m_pfnCorrectCycleTime, &CL_Sercos3::CorrectCycleTime);
