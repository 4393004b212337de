#include "Kel7ParIPGateway.h"

#include <cstring>

#include "Kel7ParIPAddressSettings.h"
#include "Kel7ParameterNeighbours.h"
#include "NetUtility.h"
#include "ifLib.h"

using S = CL_Kel7ParIPAddressSettings;

namespace {

constexpr int kRouteFlags = RTF_GATEWAY;

}  // namespace

CL_Kel7ParIPGateway::CL_Kel7ParIPGateway(unsigned int ulSize, int lLogAdr, const char* pcAccess, const char* pcName,
                                         CL_Kel7ObjMitPar* pOwner)
    : CL_Kel7StringIPPar(
          ulSize, lLogAdr, pcAccess, pcName, pOwner, Kel7Methode(&CL_Kel7StringPar::LesePar),
          CL_Kel7ParIPAddressSettings::WriteSide(pcAccess, Kel7Methode(&CL_Kel7ParIPGateway::SchreibIPGateway)),
          nullptr, nullptr) {
  const auto pfn = CL_Kel7ParameterNeighbours::m_pfnVezGatwayIPAddrConf;
  if (pfn != nullptr) SchreibPar(const_cast<char*>(pfn()));
  m_bDirektWrite = true;
}

int32_t CL_Kel7ParIPGateway::LeseIPGateway(void*) { return 0; }

int32_t CL_Kel7ParIPGateway::SchreibIPGateway(void* pText) {
  return S::StagedWrite(this, m_bDirektWrite, pText, &CL_Kel7ParIPGateway::SchreibIPGatewayDirekt);
}

int32_t CL_Kel7ParIPGateway::SchreibIPGatewayDirekt(void* pText) {
  char szText[64];
  int32_t r = S::CopyText(pText, szText, sizeof szText);
  if (r == 0) r = CheckIPString(szText);
  if (r != 0) return r;
  uint32_t ulNew, ulStored = 0;
  if (!ipParseOctets(szText, &ulNew)) return -113;
  const char* pcStored = static_cast<const char*>(GibParAdr());
  if (pcStored[0] != '\0' && !ipParseOctets(pcStored, &ulStored)) ulStored = 0;

  if (ulNew == 0) {
    m_bDirektWrite = false;
    if (ulStored != 0) routeDelete("0.0.0.0", pcStored);
    return SchreibPar(szText);
  }
  if (ulNew == ulStored) return 0;
  if (ulStored != 0) routeDelete("0.0.0.0", pcStored);
  if (mRouteAdd("0.0.0.0", szText, 0, 0, kRouteFlags) != OK) {
    m_bDirektWrite = false;
    // The stored gateway stays: so does its route, or a later write of the
    // same text would find nothing to do and leave no default route.
    if (ulStored != 0) mRouteAdd("0.0.0.0", pcStored, 0, 0, kRouteFlags);
    return -107;
  }
  r = SchreibPar(szText);
  S::AfterChange(false);
  return r;
}
