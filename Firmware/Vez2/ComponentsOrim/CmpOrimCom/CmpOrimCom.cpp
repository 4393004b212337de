#include "CmpOrimCom.h"

#include "GlobalSeams.h"

// Set by the module of each object's class once it is in the image.
GLOBAL_SEAM_DEFINE(CL_CmpOrimComNeighbours, m_pfnNewComCom, "CL_ComCom", 18, E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_CmpOrimComNeighbours, m_pfnNewComIec, "CL_ComIec", 18, E_SeamNeed::WhenProviderBuilt);

CMP_ORIM_DEVICE_ENTRY(CmpOrimCom)
CMP_ORIM_DEVICE_ENTRY(CmpOrimComIec)
