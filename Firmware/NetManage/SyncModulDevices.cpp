// The remote-controller module object that the device component makes
// for a 0x806F connector, and the system functions' read of a module's
// user data.
#include "CmpOrimSync.h"
#include "GlobalSeams.h"
#include "SysBauCtrl.h"
#include "SyncModul.h"

namespace {

// A failed allocation makes no object; the component logs it.
CL_Kel7ObjMitPar* NewSyncModul(S_LogicalAddress stLogAdr) { return new (std::nothrow) CL_SyncModul(stLogAdr); }

int32_t ReadSlaveUserData(S_LogicalAddress stModule, void* pBuffer, uint16_t usLength) {
  return CL_SyncModulList::ReadSlaveUserData(stModule, static_cast<unsigned int*>(pBuffer), usLength);
}

}  // namespace

GLOBAL_SEAM_LINK(CL_CmpOrimSyncNeighbours, m_pfnNewSyncModul, &NewSyncModul);
GLOBAL_SEAM_LINK(CL_SysBauCtrlNeighbours, m_pfnSyncReadSlaveUserData, &ReadSlaveUserData);
