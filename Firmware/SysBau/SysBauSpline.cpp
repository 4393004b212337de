// The cubic spline calculators for programs: each call has a calculator
// of its own.
#include "SysBauObj.h"

#include "CSpline.h"
#include "CSpline2.h"
#include "CSpline3.h"
#include "CmpOrimIecNeighbours.h"
#include "GlobalSeams.h"

extern "C" int CSplineIec(char* pcInputName, char* pcOutputName) {
  return SysBauSplineOnce<CL_CSpline>(pcInputName, pcOutputName);
}
GLOBAL_SEAM_LINK(CL_CmpOrimIecNeighbours, m_pfnCSpline, &CSplineIec);

extern "C" int CSpline2Iec(char* pcInputName, char* pcOutputName) {
  return SysBauSplineOnce<CL_CSpline2>(pcInputName, pcOutputName);
}
GLOBAL_SEAM_LINK(CL_CmpOrimIecNeighbours, m_pfnCSpline2, &CSpline2Iec);

extern "C" int CSpline3Iec(int lType, int lN, double dStartSlope, double dEndSlope, double* pdX, double* pdY) {
  return SysBauSplineOnce<CL_CSpline3>(static_cast<int32_t>(lType), static_cast<int32_t>(lN), dStartSlope, dEndSlope,
                                       pdX, pdY);
}
GLOBAL_SEAM_LINK(CL_CmpOrimIecNeighbours, m_pfnCSpline3, &CSpline3Iec);
