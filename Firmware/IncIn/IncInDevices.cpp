// The incremental inputs that the INC_IN device component makes, one per
// INC_IN connector of the I/O configuration.
#include "CmpOrimInc.h"
#include "GlobalSeams.h"
#include "IncInQuorvanePC.h"

namespace {

// A failed allocation throws; the component logs it and makes no object.
CL_Kel7ObjMitPar* NewIncIn(S_LogicalAddress stLogAdr) { return new CL_IncInQuorvanePC(stLogAdr); }

}  // namespace

GLOBAL_SEAM_LINK(CL_CmpOrimIncNeighbours, m_pfnNewIncIn, &NewIncIn);
