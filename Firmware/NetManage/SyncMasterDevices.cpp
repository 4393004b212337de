// The clock master SYN_M that the device component makes for a 0x806D
// connector of the I/O configuration, and its hooks into the motion
// cycle: the remote-controller modules' cycle event and the clock
// semaphore the cycle gives after the synchronisation step.
#include "CmpOrimRtp.h"
#include "CmpOrimSync.h"
#include "GlobalSeams.h"
#include "Rtp.h"
#include "SyncMaster.h"

namespace {

// A failed allocation makes no object; the component logs it.
CL_Kel7ObjMitPar* NewSyncMaster(S_LogicalAddress stLogAdr) { return new (std::nothrow) CL_SyncMaster(stLogAdr); }

void PostSyncModulCycle() {
  EVTPARAM_CmpOrimRtp_SyncModulCycle st{0};
  ICmpOrimRtp::ICallSyncModulCycleCallback(&st);
}

SEM_ID ClockSemaphore() { return g_pRtp != nullptr ? g_pRtp->m_pSemSync : nullptr; }

}  // namespace

GLOBAL_SEAM_LINK(CL_CmpOrimSyncNeighbours, m_pfnNewSyncMaster, &NewSyncMaster);
GLOBAL_SEAM_LINK(CL_SyncMaster, m_pfnPostSyncModulCycle, &PostSyncModulCycle);
GLOBAL_SEAM_LINK(CL_SyncMaster, m_pfnClockSemaphore, &ClockSemaphore);
