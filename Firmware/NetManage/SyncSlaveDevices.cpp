// The clock slave SYN_S that the device component makes for a 0x806E
// connector of the I/O configuration, and what it reads of the motion
// cycle and the Sercos III master: the time-stamp counter at the start
// of the current real-time cycle, the cycle's measured work time and the
// reload of the master's cycle timer.
#include "CmpOrimSync.h"
#include "GlobalSeams.h"
#include "Rtp.h"
#include "Sercos3.h"
#include "SyncSlave.h"
#include "TimeDiff.h"

namespace {

// A failed allocation makes no object; the component logs it.
CL_Kel7ObjMitPar* NewSyncSlave(S_LogicalAddress stLogAdr) { return new (std::nothrow) CL_SyncSlave(stLogAdr); }

uint32_t CycleWorkUs() {
  const CL_Rtp* p = g_pRtp;
  return p != nullptr ? static_cast<uint32_t>(CL_TimeDiff::CalculateTimeDiffInt(p->m_ulClockDiff) / 1000u) : 0;
}

void SetReload(uint32_t ulNs) {
  if (g_pSercos3 != nullptr) g_pSercos3->SetEventReloadTCNT(ulNs);
}

}  // namespace

GLOBAL_SEAM_LINK(CL_CmpOrimSyncNeighbours, m_pfnNewSyncSlave, &NewSyncSlave);
GLOBAL_SEAM_LINK(CL_SyncSlave, m_pulCycleStartTsc, &g_ulRtpTSCStartOfRealTimeCycle);
GLOBAL_SEAM_LINK(CL_SyncSlave, m_pfnCycleWorkUs, &CycleWorkUs);
GLOBAL_SEAM_LINK(CL_SyncSlave, m_pfnSetReload, &SetReload);
