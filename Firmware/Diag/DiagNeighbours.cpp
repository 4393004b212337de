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
void (*CL_DiagNeighbours::m_pfnLoggerDiagInsert)(S_LogicalAddress, const char*, int) = nullptr;
void (*CL_DiagNeighbours::m_pfnRuntimeLogAdd)(int, int, int, const char*, ...) = nullptr;
int (*CL_DiagNeighbours::m_pfnDiagQuitCallback)(S_LogicalAddress) = nullptr;
int (*CL_DiagNeighbours::m_pfnLcdIsLanguageAvailable)(int) = nullptr;
int (*CL_DiagNeighbours::m_pfnLcdSetLanguage)(int) = nullptr;

void CL_DiagNeighbours::ClearAll() {
  m_pfnDiagResetControllerEnable = nullptr;
  m_pfnDiagSetControllerEnable = nullptr;
  m_pfnDiagResetControllerStop = nullptr;
  m_pfnGetSercosStatusWord = nullptr;
  m_pfnDiagConfigSubClassSet = nullptr;
  m_pfnDiagConfigSubClassRead = nullptr;
  m_pfnSercos3AppResetDiag = nullptr;
  m_pfnRtpResetDiag = nullptr;
  m_pfnGlobalMemoryResetDiag = nullptr;
  m_pfnCamSwitchGroupResetDiag = nullptr;
  m_pfnVezTaskResetDiag = nullptr;
  m_pfnLedErrorOn = nullptr;
  m_pfnLedErrorOff = nullptr;
  m_pfnSetResetDeviceDiagState = nullptr;
  m_pfnLoggerDiagInsert = nullptr;
  m_pfnRuntimeLogAdd = nullptr;
  m_pfnDiagQuitCallback = nullptr;
  m_pfnLcdIsLanguageAvailable = nullptr;
  m_pfnLcdSetLanguage = nullptr;
}
