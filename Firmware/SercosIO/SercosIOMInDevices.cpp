// The drives' touch-probe inputs that the device component of module type
// 0x8093 makes, one per connector of the I/O configuration, and what the
// inputs take from the real-time cycle.
#include "CmpOrimSercosIO.h"
#include "GlobalSeams.h"
#include "Rtp.h"
#include "SercosIOMIn.h"

namespace {

// A failed allocation throws; the component logs it and makes no object.
CL_Kel7ObjMitPar* NewSercosIOMIn(S_LogicalAddress stLogAdr) { return new CL_SercosIOMIn(stLogAdr, true); }

}  // namespace

GLOBAL_SEAM_LINK(CL_CmpOrimSercosIONeighbours, m_pfnNewSercosIOMIn, &NewSercosIOMIn);
GLOBAL_SEAM_LINK(CL_SercosIOMInNeighbours, m_pulCycleStartTsc, &g_ulRtpTSCStartOfRealTimeCycle);
