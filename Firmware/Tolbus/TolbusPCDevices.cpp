// The Tolbus master that its device component makes for a bus-master
// connector (0x8053) of the I/O configuration, and the master's way back
// to that component's instance at a diagnosis reset.
#include "CM.h"
#include "CmpOrimDevice.h"
#include "CmpOrimTolbus.h"
#include "GlobalSeams.h"
#include "TolbusPC.h"
#include "Vez2.h"

namespace {

// A failed allocation (or semaphore, or task) throws; the component logs
// it and makes no object.
CL_Kel7ObjMitPar* NewTolbusPC(S_LogicalAddress stLogAdr) { return new CL_TolbusPC(stLogAdr); }

void ResetDeviceDiagState(uint32_t ulInstance, uint32_t ulState, bool bSet) {
  ICM* pCM = CL_Vez2::GetIComponentManagerRef();
  if (pCM == nullptr) return;
  RTS_RESULT r = ERR_FAILED;
  IBase* pInstance = pCM->ICMGetInstance(CL_TolbusPC::kDeviceClassId, static_cast<OBJID>(ulInstance), &r);
  if (pInstance == nullptr) return;
  auto* pItf = static_cast<ICmpOrimDeviceDiag*>(pInstance->QueryInterface(pInstance, CL_TolbusPC::kDeviceClassId, &r));
  if (pItf == nullptr) return;
  pItf->ISetResetDeviceDiagState(ulState, bSet);
  pItf->Release(pItf);
}

}  // namespace

GLOBAL_SEAM_LINK(CL_CmpOrimTolbusNeighbours, m_pfnNewTolbusPC, &NewTolbusPC);
GLOBAL_SEAM_LINK(CL_TolbusPC, m_pfnResetDeviceDiagState, &ResetDeviceDiagState);
