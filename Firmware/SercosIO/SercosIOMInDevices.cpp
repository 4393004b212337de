// The drives' touch-probe inputs and digital I/O that the device
// components of module types 0x8093 and 0x808D make, one per connector of
// the I/O configuration, and what the inputs take from the real-time
// cycle.
#include "CmpOrimSercosIO.h"
#include "GlobalSeams.h"
#include "Rtp.h"
#include "SercosIOMIn.h"
#include "SercosIOTvr48.h"

namespace {

// A failed allocation throws; the component logs it and makes no object.
CL_Kel7ObjMitPar* NewSercosIOMIn(S_LogicalAddress stLogAdr) { return new CL_SercosIOMIn(stLogAdr, true); }
CL_Kel7ObjMitPar* NewSercosIOTvr48(S_LogicalAddress stLogAdr) { return new CL_SercosIOTvr48(stLogAdr); }

}  // namespace

GLOBAL_SEAM_LINK(CL_CmpOrimSercosIONeighbours, m_pfnNewSercosIOMIn, &NewSercosIOMIn);
GLOBAL_SEAM_LINK(CL_CmpOrimSercosIONeighbours, m_pfnNewSercosIOTvr48, &NewSercosIOTvr48);
GLOBAL_SEAM_LINK(CL_SercosIOMInNeighbours, m_pulCycleStartTsc, &g_ulRtpTSCStartOfRealTimeCycle);
