// The system functions' side of the position setting in the image: the
// synchronisation data output it holds.
#include "SysBauObj.h"

#include "GlobalSeams.h"
#include "SyncDataOut.h"

namespace {

CL_SyncDataOut* SyncDataOut() { return g_pSyncDataOut; }

}  // namespace

GLOBAL_SEAM_LINK(CL_SysBauObjNeighbours, m_pfnSyncDataOut, &SyncDataOut);
