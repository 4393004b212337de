#include "CmpOrimSystemInterfaceObsIec.h"

#include "CmpOrimIecNeighbours.h"
#include "GlobalSeams.h"

namespace {

using N = CL_CmpOrimIecNeighbours;
constexpr int kLegacyLayer = 28;

}  // namespace

GLOBAL_SEAM_DEFINE(CL_CmpOrimIecNeighbours, m_pfnSysSockGetSockName, "legacy runtime layer", kLegacyLayer,
                   E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_CmpOrimIecNeighbours, m_pfnSysSockGetPeerName, "legacy runtime layer", kLegacyLayer,
                   E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_CmpOrimIecNeighbours, m_pfnSysSockFdSelect, "legacy runtime layer", kLegacyLayer,
                   E_SeamNeed::WhenProviderBuilt);

static RTS_UI8 SysSockGetSockName(SysSockGetSockName_struct* p) {
  p->bResult = static_cast<RTS_UI8>(N::m_pfnSysSockGetSockName(p->diSocket, p->pAddr.get(), p->pdiLength.get()));
  return p->bResult;
}

static RTS_UI8 SysSockGetPeerName(SysSockGetPeerName_struct* p) {
  p->bResult = static_cast<RTS_UI8>(N::m_pfnSysSockGetPeerName(p->diSocket, p->pAddr.get(), p->pdiLength.get()));
  return p->bResult;
}

static RTS_I32 SysSockFdSelect(SysSockFdSelect_struct* p) {
  p->Result = N::m_pfnSysSockFdSelect(p->diWidth, p->pRead.get(), p->pWrite.get(), p->pExcept.get(),
                                      p->pTimeout.get());
  return p->Result;
}

static const S_CmpOrimIecRow s_aCmpOrimSystemInterfaceObsIecRows[] = {
    CMP_ORIM_IEC_ROW_SEAM(SysSockGetSockName, bResult, Forwarder, CL_CmpOrimIecNeighbours, m_pfnSysSockGetSockName),
    CMP_ORIM_IEC_ROW_SEAM(SysSockGetPeerName, bResult, Forwarder, CL_CmpOrimIecNeighbours, m_pfnSysSockGetPeerName),
    CMP_ORIM_IEC_ROW_SEAM(SysSockFdSelect, Result, Forwarder, CL_CmpOrimIecNeighbours, m_pfnSysSockFdSelect),
};

CmpOrimIecRows CmpOrimSystemInterfaceObsIecRows() { return s_aCmpOrimSystemInterfaceObsIecRows; }

CMP_ORIM_IEC_LIBRARY(CmpOrimSystemInterfaceObsIec, CCmpOrimSystemInterfaceObsIec, ICmpOrimSystemInterfaceObsIec,
                     CmpOrimSystemInterfaceObsIecRows())
