#include "CmpOrimTolbus.h"

#include "GlobalSeams.h"

// Set by the module of each object's class once it is in the image.
GLOBAL_SEAM_DEFINE(CL_CmpOrimTolbusNeighbours, m_pfnNewPhyGeb, "CL_PhyGeb", 14, E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_CmpOrimTolbusNeighbours, m_pfnNewTolbusPC, "CL_TolbusPC", 23, E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_CmpOrimTolbusNeighbours, m_pfnNewTolbusVq5Dio, "CL_TolbusVq5Dio", 23,
                   E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_CmpOrimTolbusNeighbours, m_pfnNewTolbusVQ5Enc1, "CL_TolbusVQ5Enc1", 23,
                   E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_CmpOrimTolbusNeighbours, m_pfnNewTolbusVQ5Enc1X2, "CL_TolbusVQ5Enc1X2", 23,
                   E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_CmpOrimTolbusNeighbours, m_pfnNewTolbusVQ5Enc1X3, "CL_TolbusVQ5Enc1X3", 23,
                   E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_CmpOrimTolbusNeighbours, m_pfnNewTolbusVQ5Enc1X4, "CL_TolbusVQ5Enc1X4", 23,
                   E_SeamNeed::WhenProviderBuilt);

CMP_ORIM_DEVICE_ENTRY(CmpOrimPhyGeb, S_CmpOrimPhyGebRow)
CMP_ORIM_DEVICE_ENTRY(CmpOrimTolbusPC, S_CmpOrimTolbusPCRow)
CMP_ORIM_DEVICE_ENTRY(CmpOrimTolbusVq5Dio1, S_CmpOrimTolbusVq5Dio1Row)
CMP_ORIM_DEVICE_ENTRY(CmpOrimTolbusVq5DioT, S_CmpOrimTolbusVq5DioTRow)
CMP_ORIM_DEVICE_ENTRY(CmpOrimTolbusVQ5Enc1, S_CmpOrimTolbusVQ5Enc1Row)
CMP_ORIM_DEVICE_ENTRY(CmpOrimTolbusVQ5Enc1X2, S_CmpOrimTolbusVQ5Enc1X2Row)
CMP_ORIM_DEVICE_ENTRY(CmpOrimTolbusVQ5Enc1X3, S_CmpOrimTolbusVQ5Enc1X3Row)
CMP_ORIM_DEVICE_ENTRY(CmpOrimTolbusVQ5Enc1X4, S_CmpOrimTolbusVQ5Enc1X4Row)
