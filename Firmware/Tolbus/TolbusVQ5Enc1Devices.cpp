// The encoder terminal and its connectors X2 to X4 that their device
// components make for the connectors of the I/O configuration, and the
// terminal's view of the motion cycle's start and of the Sercos III
// master core's cycle timer.
#include "CmpOrimTolbus.h"
#include "GlobalSeams.h"
#include "Rtp.h"
#include "Sercos3.h"
#include "TolbusVQ5Enc1.h"
#include "TolbusVQ5Enc1X.h"

namespace {

// A failed allocation throws; the component logs it and makes no object.
CL_Kel7ObjMitPar* NewTolbusVQ5Enc1(S_LogicalAddress stLogAdr) { return new CL_TolbusVQ5Enc1(stLogAdr); }
CL_Kel7ObjMitPar* NewTolbusVQ5Enc1X2(S_LogicalAddress stLogAdr) { return new CL_TolbusVQ5Enc1X2(stLogAdr); }
CL_Kel7ObjMitPar* NewTolbusVQ5Enc1X3(S_LogicalAddress stLogAdr) { return new CL_TolbusVQ5Enc1X3(stLogAdr); }
CL_Kel7ObjMitPar* NewTolbusVQ5Enc1X4(S_LogicalAddress stLogAdr) { return new CL_TolbusVQ5Enc1X4(stLogAdr); }

uint32_t CycleStartClock() {
  CL_Rtp* p = g_pRtp;
  return p != nullptr ? p->m_ulClockBegin : 0u;
}

uint32_t SercosCycleTimerNs() {
  CL_Sercos3* p = g_pSercos3;
  uint32_t ulNs = 0;
  if (p != nullptr && p->IsSerconInitialised()) QSMD_Get_TCNT(&p->m_QSMD_Instance, &ulNs);
  return ulNs;
}

}  // namespace

GLOBAL_SEAM_LINK(CL_CmpOrimTolbusNeighbours, m_pfnNewTolbusVQ5Enc1, &NewTolbusVQ5Enc1);
GLOBAL_SEAM_LINK(CL_CmpOrimTolbusNeighbours, m_pfnNewTolbusVQ5Enc1X2, &NewTolbusVQ5Enc1X2);
GLOBAL_SEAM_LINK(CL_CmpOrimTolbusNeighbours, m_pfnNewTolbusVQ5Enc1X3, &NewTolbusVQ5Enc1X3);
GLOBAL_SEAM_LINK(CL_CmpOrimTolbusNeighbours, m_pfnNewTolbusVQ5Enc1X4, &NewTolbusVQ5Enc1X4);
GLOBAL_SEAM_LINK(CL_TolbusVQ5Enc1, m_pfnCycleStartClock, &CycleStartClock);
GLOBAL_SEAM_LINK(CL_TolbusVQ5Enc1, m_pfnSercosCycleTimerNs, &SercosCycleTimerNs);
