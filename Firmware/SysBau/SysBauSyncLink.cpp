// The system functions' side of the synchronisation data output in the
// image: the output itself, its master encoder and its user data.
#include "GlobalSeams.h"
#include "SysBauCtrl.h"
#include "SysBauObj.h"
#include "SyncDataOut.h"

namespace {

CL_SyncDataOut* SyncDataOut() { return g_pSyncDataOut; }

int32_t SetMasterEncoder(CL_SyncDataOut* pOut, int32_t lMasterAdr) {
  return pOut != nullptr ? pOut->SetMasterEncoderSyncDataOut(lMasterAdr) : -1;
}

// An IEC program's buffer as 32-bit words; its length is checked by the
// output (1 to 16 bytes).
int32_t WriteUserData(CL_SyncDataOut* pOut, void* pBuffer, uint16_t usLength) {
  return pOut != nullptr ? pOut->WriteDataOutUserData(static_cast<const uint32_t*>(pBuffer), usLength) : -1;
}

}  // namespace

GLOBAL_SEAM_LINK(CL_SysBauObjNeighbours, m_pfnSyncDataOut, &SyncDataOut);
GLOBAL_SEAM_LINK(CL_SysBauObjNeighbours, m_pfnSetMasterEncoderSyncDataOut, &SetMasterEncoder);
GLOBAL_SEAM_LINK(CL_SysBauCtrlNeighbours, m_pfnWriteDataOutUserData, &WriteUserData);
