/*
 * Defines the function pointers through which the board object reaches the front display and the
 * board microcontroller without depending on their code. Either part may be absent from the image,
 * so a user has to test a pointer for null before calling through it.
 */
#include "QuorvanePCNeighbours.h"

#include "GlobalSeams.h"

GLOBAL_SEAM_DEFINE(CL_QuorvanePCNeighbours, m_pfnLcdDelay2ButtonsPressRef, "CL_Lcd", 19, E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_QuorvanePCNeighbours, m_pfnLcdDelay3ButtonsPressRef, "CL_Lcd", 19, E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_QuorvanePCNeighbours, m_pfnLcdModeChangeLockRef, "CL_Lcd", 19, E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_QuorvanePCNeighbours, m_pfnLcdBatteryEmptyAsync, "CL_Lcd", 19, E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_QuorvanePCNeighbours, m_pfnPicLM75TemperatureRef, "CL_PIC", 19, E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_QuorvanePCNeighbours, m_pfnPicBatteryTemperatureRef, "CL_PIC", 19,
                   E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_QuorvanePCNeighbours, m_pfnPicCPUTemperatureRef, "CL_PIC", 19, E_SeamNeed::WhenProviderBuilt);
