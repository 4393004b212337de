#include "Kel7ParameterNeighbours.h"

#include "GlobalSeams.h"

GLOBAL_SEAM_DEFINE(CL_Kel7ParameterNeighbours, m_pfnVezIsStarted, "runtime adapter", 8, E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_Kel7ParameterNeighbours, m_pfnVezIPAddrConf, "runtime adapter", 8, E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_Kel7ParameterNeighbours, m_pfnVezIPAddrMaskConf, "runtime adapter", 8, E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_Kel7ParameterNeighbours, m_pfnVezGatwayIPAddrConf, "runtime adapter", 8, E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_Kel7ParameterNeighbours, m_pfnVezGetIECRetainSizeFree, "runtime adapter", 8,
                   E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_Kel7ParameterNeighbours, m_pfnGetDynIECDataPartId, "legacy runtime layer", 28,
                   E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_Kel7ParameterNeighbours, m_pfnGetDynIECDataSize, "legacy runtime layer", 28,
                   E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_Kel7ParameterNeighbours, m_pfnVezUserGetIECRetainSizeFree, "legacy runtime layer", 28,
                   E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_Kel7ParameterNeighbours, m_pfnGetStringFWVersion, "controller object", 8, E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_Kel7ParameterNeighbours, m_pfnGetSysClkRate, "controller object", 8, E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_Kel7ParameterNeighbours, m_pfnSetSysClockRate, "controller object", 8, E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_Kel7ParameterNeighbours, m_pfnGetAvailableLoadPeriod, "controller object", 8,
                   E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_Kel7ParameterNeighbours, m_pfnRtpGibZeitInMs, "real-time cycle", 8, E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_Kel7ParameterNeighbours, m_pfnIsIPAddressValid, "network management", 25,
                   E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_Kel7ParameterNeighbours, m_pfnUpdateNodeName, "main component I/O driver", 8,
                   E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_Kel7ParameterNeighbours, m_pfnLcdSetPredefinedDisplayMessages, "front display", 19,
                   E_SeamNeed::AtBootEnd);

void CL_Kel7ParameterNeighbours::ClearAll() { GlobalSeamsClearOwner("CL_Kel7ParameterNeighbours"); }
