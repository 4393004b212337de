#include "DiagNeighbours.h"

#include "GlobalSeams.h"

GLOBAL_SEAM_DEFINE(CL_DiagNeighbours, m_pfnDiagResetControllerEnable, "Sercos device registry", 9,
                   E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_DiagNeighbours, m_pfnDiagSetControllerEnable, "Sercos device registry", 9, E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_DiagNeighbours, m_pfnDiagResetControllerStop, "Sercos device registry", 9, E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_DiagNeighbours, m_pfnGetSercosStatusWord, "Sercos device registry", 9, E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_DiagNeighbours, m_pfnDiagConfigSubClassSet, "Sercos device registry", 9, E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_DiagNeighbours, m_pfnDiagConfigSubClassRead, "Sercos device registry", 9, E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_DiagNeighbours, m_pfnSercos3AppResetDiag, "Sercos III application", 10, E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_DiagNeighbours, m_pfnRtpResetDiag, "real-time cycle", 8, E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_DiagNeighbours, m_pfnGlobalMemoryResetDiag, "memory supervision", 7, E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_DiagNeighbours, m_pfnCamSwitchGroupResetDiag, "cam switch groups", 13,
                   E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_DiagNeighbours, m_pfnVezTaskResetDiag, "legacy IEC task table", 28,
                   E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_DiagNeighbours, m_pfnLedErrorOn, "status LEDs", 19, E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_DiagNeighbours, m_pfnLedErrorOff, "status LEDs", 19, E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_DiagNeighbours, m_pfnSetResetDeviceDiagState, "device component base", 8, E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_DiagNeighbours, m_pfnLoggerDiagInsert, "message logger", 7, E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_DiagNeighbours, m_pfnRuntimeLogAdd, "runtime adapter", 8, E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_DiagNeighbours, m_pfnDiagQuitCallback, "diagnosis device component", 15,
                   E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_DiagNeighbours, m_pfnLcdIsLanguageAvailable, "front display", 19, E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_DiagNeighbours, m_pfnLcdSetLanguage, "front display", 19, E_SeamNeed::AtBootEnd);

void CL_DiagNeighbours::ClearAll() { GlobalSeamsClearOwner("CL_DiagNeighbours"); }
