// The IEC task cycle check, the controller's shut-down and the motion
// cycle's load.
#include "CmpOrimBase.h"
#include "CmpOrimIecNeighbours.h"
#include "GlobalSeams.h"
#include "Quorvane.h"
#include "Rtp.h"
#include "SysBauCtrl.h"
#include "TimeDiff.h"

extern "C" {

int CycleCheckSetIec(uint8_t byOn) {
  CL_CmpOrimBase::SetIecTaskWatchDog(byOn == 1, true);
  return 0;
}

int CycleCheckTimeSetIec(int lTimeMs, int lSensitivity) {
  return CL_CmpOrimBase::SetIecTaskWatchDogTime(lTimeMs, lSensitivity);
}

int CycleCheckTimeGetIec(int32_t* plTimeMs, int32_t* plSensitivity) {
  return CL_CmpOrimBase::GetIecTaskWatchDogTime(plTimeMs, plSensitivity);
}

int CycleCheckTimeSetByNameIec(const char* pcTask, int lTimeMs, int lSensitivity) {
  return CL_CmpOrimBase::SetIecTaskWatchDogTimeByName(pcTask, lTimeMs, lSensitivity);
}

int CycleCheckTimeGetByNameIec(const char* pcTask, int32_t* plTimeMs, int32_t* plSensitivity) {
  return CL_CmpOrimBase::GetIecTaskWatchDogTimeByName(pcTask, plTimeMs, plSensitivity);
}

int SysShutdownIec(void) {
  CL_Quorvane* p = g_pQuorvane;
  // A shut-down that cannot happen must not read as done.
  if (p == nullptr) return -1;
  p->ShutDown();
  return 0;
}

int GetRtpLoad(void) {
  const CL_Rtp* p = g_pRtp;
  if (p == nullptr) return 0;
  return static_cast<int>(CL_TimeDiff::CalculateTimeDiffInt(p->m_ulClockDiff) / 1000u);
}

}  // extern "C"

GLOBAL_SEAM_LINK(CL_CmpOrimIecNeighbours, m_pfnCycleCheckSet, &CycleCheckSetIec);
GLOBAL_SEAM_LINK(CL_CmpOrimIecNeighbours, m_pfnCycleCheckTimeSet, &CycleCheckTimeSetIec);
GLOBAL_SEAM_LINK(CL_CmpOrimIecNeighbours, m_pfnCycleCheckTimeGet, &CycleCheckTimeGetIec);
GLOBAL_SEAM_LINK(CL_CmpOrimIecNeighbours, m_pfnCycleCheckTimeSetByName, &CycleCheckTimeSetByNameIec);
GLOBAL_SEAM_LINK(CL_CmpOrimIecNeighbours, m_pfnCycleCheckTimeGetByName, &CycleCheckTimeGetByNameIec);
GLOBAL_SEAM_LINK(CL_CmpOrimIecNeighbours, m_pfnSysShutdown, &SysShutdownIec);
GLOBAL_SEAM_LINK(CL_CmpOrimIecNeighbours, m_pfnGetRtpLoad, &GetRtpLoad);
