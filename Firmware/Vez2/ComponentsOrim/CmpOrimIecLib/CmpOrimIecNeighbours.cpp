// The IEC libraries' neighbours that the system functions, the board's
// devices and the update tools link. They live with what the libraries
// share, below the system functions, which build on them.
#include "CmpOrimIecNeighbours.h"

#include "GlobalSeams.h"

namespace {

constexpr int kSystemFunctions = 15;
constexpr int kUpdateTools = 20;
constexpr int kBoardDevices = 19;
constexpr int kControllerBoard = 17;
constexpr int kBoardStorage = 18;

}  // namespace

#define CMP_ORIM_IEC_NEIGHBOUR(Member, Provider, Subsystem) \
  GLOBAL_SEAM_DEFINE(CL_CmpOrimIecNeighbours, Member, Provider, Subsystem, E_SeamNeed::WhenProviderBuilt)
CMP_ORIM_IEC_NEIGHBOUR(m_pfnSysTaskSpawn, "system functions", kSystemFunctions);
CMP_ORIM_IEC_NEIGHBOUR(m_pfnSysTaskDelete, "system functions", kSystemFunctions);
CMP_ORIM_IEC_NEIGHBOUR(m_pfnSysTaskNameToId, "system functions", kSystemFunctions);
CMP_ORIM_IEC_NEIGHBOUR(m_pfnSysTaskPrioritySet, "system functions", kSystemFunctions);
CMP_ORIM_IEC_NEIGHBOUR(m_pfnSysTaskLock, "system functions", kSystemFunctions);
CMP_ORIM_IEC_NEIGHBOUR(m_pfnSysTaskUnlock, "system functions", kSystemFunctions);
CMP_ORIM_IEC_NEIGHBOUR(m_pfnIntLock, "system functions", kSystemFunctions);
CMP_ORIM_IEC_NEIGHBOUR(m_pfnIntUnlock, "system functions", kSystemFunctions);
CMP_ORIM_IEC_NEIGHBOUR(m_pfnSemTake, "system functions", kSystemFunctions);
CMP_ORIM_IEC_NEIGHBOUR(m_pfnSemGive, "system functions", kSystemFunctions);
CMP_ORIM_IEC_NEIGHBOUR(m_pfnSemFlush, "system functions", kSystemFunctions);
CMP_ORIM_IEC_NEIGHBOUR(m_pfnGetCpuCr0, "system functions", kSystemFunctions);
CMP_ORIM_IEC_NEIGHBOUR(m_pfnSetCpuCr0, "system functions", kSystemFunctions);
CMP_ORIM_IEC_NEIGHBOUR(m_pfnGetFpuCw, "system functions", kSystemFunctions);
CMP_ORIM_IEC_NEIGHBOUR(m_pfnSetFpuCw, "system functions", kSystemFunctions);
CMP_ORIM_IEC_NEIGHBOUR(m_pfnGetFpuSw, "system functions", kSystemFunctions);
CMP_ORIM_IEC_NEIGHBOUR(m_pfnByteCopy, "system functions", kSystemFunctions);
CMP_ORIM_IEC_NEIGHBOUR(m_pfnSysModuleLoad, "system functions", kSystemFunctions);
CMP_ORIM_IEC_NEIGHBOUR(m_pfnSysModuleUnload, "system functions", kSystemFunctions);
CMP_ORIM_IEC_NEIGHBOUR(m_pfnGetRtpLoad, "system functions", kSystemFunctions);
CMP_ORIM_IEC_NEIGHBOUR(m_pfnNvramReset, "system functions", kSystemFunctions);
CMP_ORIM_IEC_NEIGHBOUR(m_pfnNvramRecover, "system functions", kSystemFunctions);
CMP_ORIM_IEC_NEIGHBOUR(m_pfnNvramIsOK, "system functions", kSystemFunctions);
CMP_ORIM_IEC_NEIGHBOUR(m_pfnNvramGetFirst, "system functions", kSystemFunctions);
CMP_ORIM_IEC_NEIGHBOUR(m_pfnNvramGetNext, "system functions", kSystemFunctions);
CMP_ORIM_IEC_NEIGHBOUR(m_pfnNvramDestroyFirst, "system functions", kSystemFunctions);
CMP_ORIM_IEC_NEIGHBOUR(m_pfnNvramDestroyNext, "system functions", kSystemFunctions);
CMP_ORIM_IEC_NEIGHBOUR(m_pfnNvramDestroyEntry, "system functions", kSystemFunctions);
GLOBAL_SEAM_DEFINE(CL_CmpOrimIecNeighbours, m_pfnStartQuorvanePCUpdate, "update tools", kUpdateTools,
                   E_SeamNeed::AtBootEnd);
// The microcontroller's driver is always in the image.
GLOBAL_SEAM_DEFINE(CL_CmpOrimIecNeighbours, m_pfnLM75TempGet, "board microcontroller", kBoardDevices, E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_CmpOrimIecNeighbours, m_pfnCPUTempGet, "board microcontroller", kBoardDevices, E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_CmpOrimIecNeighbours, m_pfnBatteryTempGet, "board microcontroller", kBoardDevices,
                   E_SeamNeed::AtBootEnd);
CMP_ORIM_IEC_NEIGHBOUR(m_pfnWriteMacAddress, "network controller EEPROM", kBoardStorage);
CMP_ORIM_IEC_NEIGHBOUR(m_pfnQuorvaneReadEeprom, "type-plate EEPROM", kControllerBoard);
CMP_ORIM_IEC_NEIGHBOUR(m_pfnQuorvaneWriteEeprom, "type-plate EEPROM", kControllerBoard);
CMP_ORIM_IEC_NEIGHBOUR(m_pfnQuorvaneReadEepromCRC, "type-plate EEPROM", kControllerBoard);
CMP_ORIM_IEC_NEIGHBOUR(m_pfnQuorvaneWriteEepromCRC, "type-plate EEPROM", kControllerBoard);
CMP_ORIM_IEC_NEIGHBOUR(m_pfnQuorvanePCOrfbusQk1SercGetBaseAddr, "board memory windows", kControllerBoard);
