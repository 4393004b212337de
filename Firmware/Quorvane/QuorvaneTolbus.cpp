// What the Tolbus service channel asks of the controller and its board:
// the board FPGA's check of a channel's addresses, the controller's error
// controller (software error 307) and its clock rate.
#include "Quorvane.h"
#include "QuorvanePCFpga.h"
#include "TolbusServiceChannel.h"
#include "sysLib.h"

GLOBAL_SEAM_LINK(CL_TolbusServiceChannel, m_pfnCheckTolbus,
                 [](uintptr_t ulControl, uintptr_t ulStatus, uintptr_t ulTransmit, uintptr_t ulReceive) {
                   return g_pQuorvanePCFpga != nullptr &&
                          g_pQuorvanePCFpga->CheckTolbus(ulControl, ulStatus, ulTransmit, ulReceive);
                 });
GLOBAL_SEAM_LINK(CL_TolbusServiceChannel, m_pfnControllerErrorController, []() -> CL_ErrorController* {
  return g_pQuorvane != nullptr ? g_pQuorvane->GetErrorControllerBaseRef() : nullptr;
});
GLOBAL_SEAM_LINK(CL_TolbusServiceChannel, m_pfnGetSysClkRate, []() -> int {
  return g_pQuorvane != nullptr && g_pQuorvane->GetSysClkRate() > 0 ? g_pQuorvane->GetSysClkRate() : sysClkRateGet();
});
