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

void CL_Kel7ParameterNeighbours::ClearAll() {
  m_pfnVezIsStarted = nullptr;
  m_pfnVezIPAddrConf = nullptr;
  m_pfnVezIPAddrMaskConf = nullptr;
  m_pfnVezGatwayIPAddrConf = nullptr;
  m_pfnVezGetIECRetainSizeFree = nullptr;
  m_pfnGetDynIECDataPartId = nullptr;
  m_pfnGetDynIECDataSize = nullptr;
  m_pfnVezUserGetIECRetainSizeFree = nullptr;
  m_pfnGetStringFWVersion = nullptr;
  m_pfnGetSysClkRate = nullptr;
  m_pfnSetSysClockRate = nullptr;
  m_pfnGetAvailableLoadPeriod = nullptr;
  m_pfnRtpGibZeitInMs = nullptr;
  m_pfnIsIPAddressValid = nullptr;
  m_pfnUpdateNodeName = nullptr;
  m_pfnLcdSetPredefinedDisplayMessages = nullptr;
}
