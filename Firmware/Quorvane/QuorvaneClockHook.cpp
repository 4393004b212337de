// The system clock's tick hook: the Sercos III cycle's own hook and the
// Sercos II master's, then the tick-length supervision, then the tick itself.
#include <cstdio>

#include "Diag.h"
#include "Kel7Identifizierbar.h"
#include "Quorvane.h"
#include "QuorvaneHwType.h"
#include "Sercos.h"
#include "TimeDiff.h"
#include "sysLib.h"
#include "tickLib.h"
#include "tscLib.h"

namespace {

// The tick supervision's switch in the test switch word.
constexpr uint32_t kTickSupervision = 0x400;
constexpr int32_t kTickSource = static_cast<int32_t>(0x82000000);
constexpr int kCodeTickTooLong = 203;

}  // namespace

extern "C" void QuorvaneClockHook(void) {
  if (CL_QuorvaneNeighbours::m_pfnSercos3ClockHook != nullptr) CL_QuorvaneNeighbours::m_pfnSercos3ClockHook();
  if (g_pSercos != nullptr) g_pSercos->ClockHook();
  if ((g_ulKel7TestSwitch & kTickSupervision) == 0) {
    tickAnnounce();
    return;
  }
  const uint32_t ulTsc = pentiumTscGet32();
  g_ulQuorvaneInt0DiffUs =
      static_cast<uint32_t>(static_cast<double>(ulTsc - CL_Quorvane::m_ulInt0StartTsc) * CL_TimeDiff::m_dNsPerClock /
                            1000.0);
  const int iRate = QuorvaneSysClkRate(sysClkRateGet());
  g_ulQuorvaneInt0TickTimeUsPlusProz =
      iRate > 0 ? static_cast<uint32_t>(1000000 / iRate * (100 + g_ulQuorvaneInt0TickTimeDiffErrorProz) / 100) : 0;
  if (g_ulQuorvaneInt0DiffUs > g_ulQuorvaneInt0TickTimeUsPlusProz && g_pDiag != nullptr &&
      CL_Quorvane::m_ulInt0StartTsc != 0) {
    char acText[80];
    snprintf(acText, sizeof acText, "QuorvaneClockHook diff= %d us soll = %d us", int(g_ulQuorvaneInt0DiffUs),
             int(g_ulQuorvaneInt0TickTimeUsPlusProz));
    // Only queued: the diagnosis task handles it outside the interrupt.
    g_pDiag->InsertMsgText(kCodeTickTooLong, kTickSource, GLOBAL_MSG_TYPE_DEFAULT, acText);
  }
  CL_Quorvane::m_ulInt0StartTsc = ulTsc;
  tickAnnounce();
}
