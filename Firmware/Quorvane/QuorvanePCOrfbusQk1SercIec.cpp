// The communication window's base for IEC programs, by the IEC library's
// function and by name through the system builder's table.
#include "CmpOrimIecNeighbours.h"
#include "GlobalSeams.h"
#include "QuorvanePCOrfbusQk1Serc.h"
#include "SysBauTable.h"

GLOBAL_SEAM_LINK(CL_CmpOrimIecNeighbours, m_pfnQuorvanePCOrfbusQk1SercGetBaseAddr, &CL_QuorvanePCOrfbusQk1Serc::GetBaseAddr);
GLOBAL_SEAM_LINK(CL_SysBauTableNeighbours, m_pfnGetQuorvaneOrfbusQk1SercAddr,
                 reinterpret_cast<T_SysBauFn>(&CL_QuorvanePCOrfbusQk1Serc::GetBaseAddr));
