// The task priorities by kind reach the physical encoders' job servers in
// the image: the system functions do not take the encoders' module.
#include "GlobalSeams.h"
#include "PhyGeb.h"
#include "SysBauFastTask.h"

namespace {

// True once every job server took the priority; false without any encoder.
bool SetJobServerPriority(int32_t lPriority) { return CL_PhyGebContr::SetPriority(lPriority) == 1; }

}  // namespace

GLOBAL_SEAM_LINK(CL_SysBauFastTaskNeighbours, m_pfnPhyGebSetPriority, &SetJobServerPriority);
