#include "Kel7ParameterNeighbours.h"

bool (*CL_Kel7ParameterNeighbours::m_pfnVezIsStarted)() = nullptr;
const char* (*CL_Kel7ParameterNeighbours::m_pfnVezIPAddrConf)() = nullptr;
const char* (*CL_Kel7ParameterNeighbours::m_pfnVezIPAddrMaskConf)() = nullptr;
const char* (*CL_Kel7ParameterNeighbours::m_pfnVezGatwayIPAddrConf)() = nullptr;
uint32_t (*CL_Kel7ParameterNeighbours::m_pfnVezGetIECRetainSizeFree)() = nullptr;
PART_ID (*CL_Kel7ParameterNeighbours::m_pfnGetDynIECDataPartId)() = nullptr;
uint32_t (*CL_Kel7ParameterNeighbours::m_pfnGetDynIECDataSize)() = nullptr;
uint32_t (*CL_Kel7ParameterNeighbours::m_pfnVezUserGetIECRetainSizeFree)() = nullptr;
void (*CL_Kel7ParameterNeighbours::m_pfnGetStringFWVersion)(char*, int) = nullptr;
int (*CL_Kel7ParameterNeighbours::m_pfnGetSysClkRate)() = nullptr;
int (*CL_Kel7ParameterNeighbours::m_pfnSetSysClockRate)(int) = nullptr;
int (*CL_Kel7ParameterNeighbours::m_pfnGetAvailableLoadPeriod)() = nullptr;
int64_t (*CL_Kel7ParameterNeighbours::m_pfnRtpGibZeitInMs)() = nullptr;
int (*CL_Kel7ParameterNeighbours::m_pfnIsIPAddressValid)(const char*, int*) = nullptr;
void (*CL_Kel7ParameterNeighbours::m_pfnUpdateNodeName)() = nullptr;
void (*CL_Kel7ParameterNeighbours::m_pfnLcdSetPredefinedDisplayMessages)(int, int, const char*) = nullptr;

GlobalSeamList CL_Kel7ParameterNeighbours::Seams() {
  static constexpr S_GlobalSeam kSeams[] = {
      GLOBAL_SEAM(CL_Kel7ParameterNeighbours, m_pfnVezIsStarted, "runtime adapter", 8),
      GLOBAL_SEAM(CL_Kel7ParameterNeighbours, m_pfnVezIPAddrConf, "runtime adapter", 8),
      GLOBAL_SEAM(CL_Kel7ParameterNeighbours, m_pfnVezIPAddrMaskConf, "runtime adapter", 8),
      GLOBAL_SEAM(CL_Kel7ParameterNeighbours, m_pfnVezGatwayIPAddrConf, "runtime adapter", 8),
      GLOBAL_SEAM(CL_Kel7ParameterNeighbours, m_pfnVezGetIECRetainSizeFree, "runtime adapter", 8),
      GLOBAL_SEAM(CL_Kel7ParameterNeighbours, m_pfnGetDynIECDataPartId, "legacy runtime layer", 28),
      GLOBAL_SEAM(CL_Kel7ParameterNeighbours, m_pfnGetDynIECDataSize, "legacy runtime layer", 28),
      GLOBAL_SEAM(CL_Kel7ParameterNeighbours, m_pfnVezUserGetIECRetainSizeFree, "legacy runtime layer", 28),
      GLOBAL_SEAM(CL_Kel7ParameterNeighbours, m_pfnGetStringFWVersion, "controller object", 8),
      GLOBAL_SEAM(CL_Kel7ParameterNeighbours, m_pfnGetSysClkRate, "controller object", 8),
      GLOBAL_SEAM(CL_Kel7ParameterNeighbours, m_pfnSetSysClockRate, "controller object", 8),
      GLOBAL_SEAM(CL_Kel7ParameterNeighbours, m_pfnGetAvailableLoadPeriod, "controller object", 8),
      GLOBAL_SEAM(CL_Kel7ParameterNeighbours, m_pfnRtpGibZeitInMs, "real-time cycle", 8),
      GLOBAL_SEAM(CL_Kel7ParameterNeighbours, m_pfnIsIPAddressValid, "network management", 25),
      GLOBAL_SEAM(CL_Kel7ParameterNeighbours, m_pfnUpdateNodeName, "main component I/O driver", 8),
      GLOBAL_SEAM(CL_Kel7ParameterNeighbours, m_pfnLcdSetPredefinedDisplayMessages, "front display", 19),
  };
  return kSeams;
}

void CL_Kel7ParameterNeighbours::ClearAll() { GlobalSeamsClear(Seams()); }
