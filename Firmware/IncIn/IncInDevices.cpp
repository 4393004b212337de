// The incremental inputs that the INC_IN device component makes, one per
// INC_IN connector of the I/O configuration.
#include "CmpOrimInc.h"
#include "GlobalSeams.h"
#include "IncInContr.h"
#include "IncInQuorvanePC.h"
#include "LogGebBasic.h"

namespace {

// A failed allocation throws; the component logs it and makes no object.
CL_Kel7ObjMitPar* NewIncIn(S_LogicalAddress stLogAdr) { return new CL_IncInQuorvanePC(stLogAdr); }

// The input of the master address (type and instance bytes) for the
// encoders that follow it.
bool FindIncInMaster(int32_t lLogAdr, int32_t** pplWord, const char** ppcName) {
  const uint32_t ulObj = static_cast<uint32_t>(lLogAdr) & 0xFFFF0000u;
  for (int32_t i = 0; i < CL_IncInContr::Count(); i++) {
    CL_IncIn* p = CL_IncInContr::At(i);
    if (p == nullptr || (static_cast<uint32_t>(p->GibLogAdr()) & 0xFFFF0000u) != ulObj) continue;
    *pplWord = p->GetVelocityRef();
    *ppcName = p->GibName();
    return true;
  }
  return false;
}

}  // namespace

GLOBAL_SEAM_LINK(CL_CmpOrimIncNeighbours, m_pfnNewIncIn, &NewIncIn);
GLOBAL_SEAM_LINK(CL_LogGebBasic, m_pfnFindIncIn, &FindIncInMaster);
