#include "DiagNeighbours.h"

void (*CL_DiagNeighbours::m_pfnDiagResetControllerEnable)(S_LogicalAddress) = nullptr;
void (*CL_DiagNeighbours::m_pfnDiagSetControllerEnable)(S_LogicalAddress) = nullptr;
void (*CL_DiagNeighbours::m_pfnDiagResetControllerStop)(int) = nullptr;
int32_t (*CL_DiagNeighbours::m_pfnGetSercosStatusWord)(S_LogicalAddress) = nullptr;
int (*CL_DiagNeighbours::m_pfnDiagConfigSubClassSet)(S_LogicalAddress, int, int) = nullptr;
int (*CL_DiagNeighbours::m_pfnDiagConfigSubClassRead)(S_LogicalAddress, int, int*) = nullptr;
void (*CL_DiagNeighbours::m_pfnSercos3AppResetDiag)() = nullptr;
void (*CL_DiagNeighbours::m_pfnRtpResetDiag)() = nullptr;
void (*CL_DiagNeighbours::m_pfnGlobalMemoryResetDiag)() = nullptr;
void (*CL_DiagNeighbours::m_pfnCamSwitchGroupResetDiag)() = nullptr;
void (*CL_DiagNeighbours::m_pfnVezTaskResetDiag)() = nullptr;
void (*CL_DiagNeighbours::m_pfnLedErrorOn)() = nullptr;
void (*CL_DiagNeighbours::m_pfnLedErrorOff)() = nullptr;
void (*CL_DiagNeighbours::m_pfnSetResetDeviceDiagState)(S_LogicalAddress, uint32_t, bool) = nullptr;
void (*CL_DiagNeighbours::m_pfnLoggerDiagInsert)(S_LogicalAddress, const char*, int, uint64_t) = nullptr;
void (*CL_DiagNeighbours::m_pfnRuntimeLogAdd)(int, int, int, const char*, ...) = nullptr;
int (*CL_DiagNeighbours::m_pfnDiagQuitCallback)(S_LogicalAddress) = nullptr;
int (*CL_DiagNeighbours::m_pfnLcdIsLanguageAvailable)(int) = nullptr;
int (*CL_DiagNeighbours::m_pfnLcdSetLanguage)(int) = nullptr;

namespace {

constexpr S_GlobalSeam kSeams[] = {
    GLOBAL_SEAM(CL_DiagNeighbours, m_pfnDiagResetControllerEnable, "Sercos device registry", 9),
    GLOBAL_SEAM(CL_DiagNeighbours, m_pfnDiagSetControllerEnable, "Sercos device registry", 9),
    GLOBAL_SEAM(CL_DiagNeighbours, m_pfnDiagResetControllerStop, "Sercos device registry", 9),
    GLOBAL_SEAM(CL_DiagNeighbours, m_pfnGetSercosStatusWord, "Sercos device registry", 9),
    GLOBAL_SEAM(CL_DiagNeighbours, m_pfnDiagConfigSubClassSet, "Sercos device registry", 9),
    GLOBAL_SEAM(CL_DiagNeighbours, m_pfnDiagConfigSubClassRead, "Sercos device registry", 9),
    GLOBAL_SEAM(CL_DiagNeighbours, m_pfnSercos3AppResetDiag, "Sercos III application", 10),
    GLOBAL_SEAM(CL_DiagNeighbours, m_pfnRtpResetDiag, "real-time cycle", 8),
    GLOBAL_SEAM(CL_DiagNeighbours, m_pfnGlobalMemoryResetDiag, "memory supervision", 7),
    GLOBAL_SEAM(CL_DiagNeighbours, m_pfnCamSwitchGroupResetDiag, "cam switch groups", 13),
    GLOBAL_SEAM(CL_DiagNeighbours, m_pfnVezTaskResetDiag, "legacy IEC task table", 28),
    GLOBAL_SEAM(CL_DiagNeighbours, m_pfnLedErrorOn, "status LEDs", 19),
    GLOBAL_SEAM(CL_DiagNeighbours, m_pfnLedErrorOff, "status LEDs", 19),
    GLOBAL_SEAM(CL_DiagNeighbours, m_pfnSetResetDeviceDiagState, "device component base", 8),
    GLOBAL_SEAM(CL_DiagNeighbours, m_pfnLoggerDiagInsert, "message logger", 7),
    GLOBAL_SEAM(CL_DiagNeighbours, m_pfnRuntimeLogAdd, "runtime adapter", 8),
    GLOBAL_SEAM(CL_DiagNeighbours, m_pfnDiagQuitCallback, "diagnosis device component", 15),
    GLOBAL_SEAM(CL_DiagNeighbours, m_pfnLcdIsLanguageAvailable, "front display", 19),
    GLOBAL_SEAM(CL_DiagNeighbours, m_pfnLcdSetLanguage, "front display", 19),
};

}  // namespace

GlobalSeamList CL_DiagNeighbours::Seams() { return kSeams; }

void CL_DiagNeighbours::ClearAll() { GlobalSeamsClear(kSeams); }
