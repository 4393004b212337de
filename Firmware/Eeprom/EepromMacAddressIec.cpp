// Programming a MAC address from a program, by the IEC library's function
// or by name through the system builder's table: both only log it.
#include "CmpOrimIecNeighbours.h"
#include "EepromMacAddress.h"
#include "GlobalSeams.h"
#include "SysBauTable.h"

GLOBAL_SEAM_LINK(CL_CmpOrimIecNeighbours, m_pfnWriteMacAddress, &CL_EepromMacAddress::WriteMacAddress);
GLOBAL_SEAM_LINK(CL_SysBauTableNeighbours, m_pfnWriteMacAddress,
                 reinterpret_cast<T_SysBauFn>(&CL_EepromMacAddress::WriteMacAddress));
