// The slave check asks the controller object how many axes it allows at
// a cycle time: the controller lies above the master, so through its seam.
#include "Quorvane.h"
#include "SercosAddrCheck.h"

namespace {

int AxisMaxCount(int lCycleTimeMs) {
  return g_pQuorvane != nullptr ? g_pQuorvane->GetAxisMaxCount(lCycleTimeMs) : 0;
}

GLOBAL_SEAM_LINK(CL_SercosAddrCheck, m_pfnAxisMaxCount, &AxisMaxCount);

}  // namespace
