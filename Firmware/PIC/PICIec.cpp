// The microcontroller's temperatures for programs: the IEC library's
// functions and the system builder's table read them from the driver.
#include "CmpOrimIecNeighbours.h"
#include "GlobalSeams.h"
#include "PIC.h"
#include "SysBauTable.h"

GLOBAL_SEAM_LINK(CL_CmpOrimIecNeighbours, m_pfnLM75TempGet, &CL_PIC::LM75TempGet);
GLOBAL_SEAM_LINK(CL_CmpOrimIecNeighbours, m_pfnBatteryTempGet, &CL_PIC::BatteryTempGet);
GLOBAL_SEAM_LINK(CL_CmpOrimIecNeighbours, m_pfnCPUTempGet, &CL_PIC::CPUTempGet);
GLOBAL_SEAM_LINK(CL_SysBauTableNeighbours, m_pfnLM75TempGet, reinterpret_cast<T_SysBauFn>(&CL_PIC::LM75TempGet));
GLOBAL_SEAM_LINK(CL_SysBauTableNeighbours, m_pfnBatteryTempGet, reinterpret_cast<T_SysBauFn>(&CL_PIC::BatteryTempGet));
GLOBAL_SEAM_LINK(CL_SysBauTableNeighbours, m_pfnCPUTempGet, reinterpret_cast<T_SysBauFn>(&CL_PIC::CPUTempGet));
