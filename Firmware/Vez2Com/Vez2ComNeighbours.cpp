#include "Vez2ComNeighbours.h"

GLOBAL_SEAM_DEFINE(CL_Vez2ComNeighbours, m_pfnSafetyLoggerSave, "Sercos III safety controller", 24,
                   E_SeamNeed::WhenProviderBuilt);
