#include "CmpOrimSync.h"

#include "GlobalSeams.h"

// Set by the module of each object's class once it is in the image.
GLOBAL_SEAM_DEFINE(CL_CmpOrimSyncNeighbours, m_pfnNewSyncMaster, "CL_SyncMaster", 25, E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_CmpOrimSyncNeighbours, m_pfnNewSyncModul, "CL_SyncModul", 25, E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_CmpOrimSyncNeighbours, m_pfnNewSyncSlave, "CL_SyncSlave", 25, E_SeamNeed::WhenProviderBuilt);

CMP_ORIM_DEVICE_ENTRY(CmpOrimSyncMaster)
CMP_ORIM_DEVICE_ENTRY(CmpOrimSyncModul)
CMP_ORIM_DEVICE_ENTRY(CmpOrimSyncSlave)
