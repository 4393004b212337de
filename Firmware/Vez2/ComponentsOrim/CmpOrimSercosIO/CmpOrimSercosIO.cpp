#include "CmpOrimSercosIO.h"

#include "GlobalSeams.h"

// Set by the module of each object's class once it is in the image.
GLOBAL_SEAM_DEFINE(CL_CmpOrimSercosIONeighbours, m_pfnNewSercosIOMIn, "CL_SercosIOMIn", 24,
                   E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_CmpOrimSercosIONeighbours, m_pfnNewSercosIOTvr48, "CL_SercosIOTvr48", 24,
                   E_SeamNeed::WhenProviderBuilt);

CMP_ORIM_DEVICE_ENTRY(CmpOrimSercosIOMIn)
CMP_ORIM_DEVICE_ENTRY(CmpOrimSercosIOTvr48)
