#include "CmpOrimInc.h"

#include "GlobalSeams.h"

// Set by the module of each object's class once it is in the image.
GLOBAL_SEAM_DEFINE(CL_CmpOrimIncNeighbours, m_pfnNewIncIn, "CL_IncInQuorvanePC", 14, E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_CmpOrimIncNeighbours, m_pfnNewIncOut, "CL_IncOut", 14, E_SeamNeed::WhenProviderBuilt);

CMP_ORIM_DEVICE_ENTRY(CmpOrimIncIn)
CMP_ORIM_DEVICE_ENTRY(CmpOrimIncOut)
