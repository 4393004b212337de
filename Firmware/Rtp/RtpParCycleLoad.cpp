/*
 * Computes the cycle's load at each read from the clock count the cycle object last stored, and
 * keeps the result as the parameter's own value too.
 */
#include "RtpParCycleLoad.h"

#include <cstring>

#include "ObjVerwObjektContr.h"
#include "Rtp.h"

CL_RtpParCycleLoad::CL_RtpParCycleLoad(CL_Rtp* pRtp) : CL_Kel7Int32Par(INT32_MIN, INT32_MAX, 0), m_pRtp(pRtp) {}

void CL_RtpParCycleLoad::Register(int lLogAdr, CL_Kel7ObjMitPar* pOwner) {
  Registriere(lLogAdr, "AD", "CycleLoad", pOwner, nullptr, nullptr, nullptr, nullptr);
}

// The load in percent as ConvClockToProz gives it, over the registry's
// cycle time.
int32_t CL_RtpParCycleLoad::LeseCycleLoad(void* pBuffer) {
  int32_t lCycleTime = g_pObjVerwObjektContr != nullptr ? CL_ObjVerwObjektContr::s_lSercosCycleTime : 1;
  if (lCycleTime < 1) lCycleTime = 1;
  // With 250000 clocks of 1.0 ns and a 2 ms cycle, 12.5 truncates to 12 and 5 / 2 adds 2, giving
  // 14.
  const double d = static_cast<double>(m_pRtp->m_ulClockDiff) * m_pRtp->GibZeitProClock() /
                   (lCycleTime * 1000000.0) * 100.0;
  *m_pPar = static_cast<int32_t>(d) + 5 / lCycleTime;
  std::memcpy(pBuffer, m_pPar, sizeof(int32_t));
  return 0;
}
