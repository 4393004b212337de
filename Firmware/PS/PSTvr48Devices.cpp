// The drive system's supplies that their device component makes, one per
// supply connector of the I/O configuration.
#include "PSTvr48.h"
// Behind the firmware's headers: the runtime's result macros.
#include "CmpOrimSercosDevices.h"
#include "GlobalSeams.h"

namespace {

// A failed allocation throws; the component logs it and makes no object.
CL_Kel7ObjMitPar* NewPSTvr48(S_LogicalAddress stLogAdr) { return new CL_PSTvr48(stLogAdr); }

}  // namespace

GLOBAL_SEAM_LINK(CL_CmpOrimSercosDeviceNeighbours, m_pfnNewPSTvr48, &NewPSTvr48);
