// The on-board outputs joined to their device component: the component
// makes them, and their diagnosis marks the component's instance.
#include <new>

#include "CM.h"
#include "CmpOrimQuorvane.h"
#include "GlobalSeams.h"
#include "QuorvaneOut.h"
#include "Vez2.h"

void CL_QuorvaneOut::SetResetDeviceDiagState(bool bSet) {
  ICM* pCM = CL_Vez2::GetIComponentManagerRef();
  if (pCM == nullptr) return;
  RTS_RESULT r = ERR_FAILED;
  IBase* pInstance = pCM->ICMGetInstance(kCmpClassId, static_cast<OBJID>(m_lIndex), &r);
  if (pInstance == nullptr) return;
  auto* pItf = static_cast<ICmpOrimQuorvaneOut*>(pInstance->QueryInterface(pInstance, kCmpClassId, &r));
  if (pItf == nullptr) return;
  pItf->ISetResetDeviceDiagState(kDeviceDiagState, bSet);
  pItf->Release(pItf);
}

namespace {

CL_Kel7ObjMitPar* NewQuorvaneOut(S_LogicalAddress stLogAdr) {
  return new (std::nothrow) CL_QuorvaneOut(stLogAdr, nullptr);
}

}  // namespace

GLOBAL_SEAM_LINK(CL_CmpOrimQuorvaneNeighbours, m_pfnNewQuorvaneOut, &NewQuorvaneOut);
