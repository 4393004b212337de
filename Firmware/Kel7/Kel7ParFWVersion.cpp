#include "Kel7ParFWVersion.h"

#include <cstdio>

#include "Kel7ParameterNeighbours.h"

const char g_szKel7BuildDate[] = "Jul 12 2011";
const char g_szKel7BuildTime[] = "11:27:50";

CL_Kel7ParFWVersion::CL_Kel7ParFWVersion(unsigned int ulSize, int lLogAdr, const char* pcAccess, const char* pcName,
                                         CL_Kel7ObjMitPar* pOwner)
    : CL_Kel7StringPar(ulSize, lLogAdr, pcAccess, pcName, pOwner, nullptr, nullptr, nullptr, nullptr) {
  char szVersion[30] = "";
  if (CL_Kel7ParameterNeighbours::m_pfnGetStringFWVersion != nullptr)
    CL_Kel7ParameterNeighbours::m_pfnGetStringFWVersion(szVersion, sizeof szVersion - 1);
  szVersion[sizeof szVersion - 1] = '\0';
  char sz[64];
  snprintf(sz, sizeof sz, "%s %s", szVersion, g_szKel7BuildDate);
  SchreibPar(sz);
}
