// The incremental outputs that the INC_OUT device component makes, one per
// INC_OUT connector of the I/O configuration, and the terminals' inputs'
// question whether an output sits on their terminal.
#include "CmpOrimInc.h"
#include "GlobalSeams.h"
#include "IncInQuorvanePC.h"
#include "IncOut.h"
#include "IncOutContr.h"

namespace {

// A failed allocation throws; the component logs it and makes no object.
CL_Kel7ObjMitPar* NewIncOut(S_LogicalAddress stLogAdr) { return new CL_IncOut(stLogAdr); }

}  // namespace

GLOBAL_SEAM_LINK(CL_CmpOrimIncNeighbours, m_pfnNewIncOut, &NewIncOut);
GLOBAL_SEAM_LINK(CL_IncInQuorvanePC, m_pfnIsIncOutOnVq5Activ, &CL_IncOutContr::IsIncOutOnVq5ActivBusAddr);
