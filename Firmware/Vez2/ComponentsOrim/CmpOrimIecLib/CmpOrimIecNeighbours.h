#pragma once
// The callees of the IEC library rows that other subsystems provide: the
// system functions, the fast tasks' priorities, the legacy runtime layer,
// the update tools, the file system, the board's storage and devices.
// Each seam stays null until its provider links it;
// a row over a null seam is not offered, so a program that links it is
// refused at download. Each library's source defines the seams of its
// own rows.
//
// Texts arrive as the address of the record's field, terminated within
// it; addresses arrive as the program gave them, unchecked.

#include <cstdint>

#include "Kel7LogicalAddress.h"

class CL_IECFile;
struct DirListEntrytag;

struct CL_CmpOrimIecNeighbours {
  // Tasks, locks, registers, modules (system functions).
  static int (*m_pfnSysTaskSpawn)(const char* pcName, int lPriority, int lOptions, int lStackSize, void* pEntry,
                                  int a0, int a1, int a2, int a3, int a4, int a5, int a6, int a7, int a8, int a9);
  static int (*m_pfnSysTaskDelete)(int lTaskId);
  static int (*m_pfnSysTaskNameToId)(const char* pcName);
  static int (*m_pfnSysTaskPrioritySet)(const char* pcName, uint8_t byPriority);
  static int (*m_pfnSysTaskLock)();
  static int (*m_pfnSysTaskUnlock)();
  static int (*m_pfnIntLock)();
  static int (*m_pfnIntUnlock)(int lKey);
  static int (*m_pfnSemTake)(int lSem, int lTimeout);
  static int (*m_pfnSemGive)(int lSem);
  static int (*m_pfnSemFlush)(int lSem);
  static int (*m_pfnGetCpuCr0)();
  static int (*m_pfnSetCpuCr0)(int lValue);
  static uint16_t (*m_pfnGetFpuCw)();
  static uint16_t (*m_pfnSetFpuCw)(uint16_t usControlWord);
  static uint16_t (*m_pfnGetFpuSw)();
  static int (*m_pfnByteCopy)(void* pDest, int lDestSize, const void* pSrc, int lLength);
  static int (*m_pfnSysModuleLoad)(int lSymbolMode, uint8_t byNoAbort, const char* pcFileName);
  static int (*m_pfnSysModuleUnload)(const char* pcName, int lOptions);
  static int (*m_pfnFastTaskTimeout)();
  static int (*m_pfnWaitTime)(float fMilliseconds);
  // The oldest diagnosis report; starts as the diagnosis manager's read.
  static int (*m_pfnDiagMsgRead)(int lTimeout, int32_t* plCode, int32_t* plClass, S_LogicalAddress* pstSource);
  static int (*m_pfnTestAndSet)(uint8_t* pbyFlag);
  static int (*m_pfnGetCPUID)();
  static int (*m_pfnGetTSC)();
  static double (*m_pfnGetNsPerCPUClockCycle)();
  static int (*m_pfnSysSymFindByName)(const char* pcName);
  static int (*m_pfnSysCallFuncByName)(const char* pcName, int a0, int a1, int a2, int a3, int a4, int a5, int a6,
                                       int a7, int a8, int a9, int32_t* plReturn);
  static int (*m_pfnSysStartFunc)(void* pFunction, int a0, int a1, int a2, int a3, int a4, int a5, int a6, int a7,
                                  int a8, int a9);
  static int (*m_pfnRemoteUserIdSet)(const char* pcUser, const char* pcPassword);
  static int (*m_pfnRemoteDeviceCreate)(const char* pcDevice, const char* pcHost);
  // Cycle supervision, motion load, shut-down (system functions).
  static int (*m_pfnCycleCheckSet)(uint8_t byOn);
  static int (*m_pfnCycleCheckTimeSet)(int lTime, int lSensitivity);
  static int (*m_pfnCycleCheckTimeGet)(int32_t* plTime, int32_t* plSensitivity);
  static int (*m_pfnCycleCheckTimeSetByName)(const char* pcTask, int lTime, int lSensitivity);
  static int (*m_pfnCycleCheckTimeGetByName)(const char* pcTask, int32_t* plTime, int32_t* plSensitivity);
  static int (*m_pfnGetRtpLoad)();
  static int (*m_pfnSysShutdown)();
  // The NVRAM test hooks on the active segment (system functions).
  static int (*m_pfnNvramReset)();
  static int (*m_pfnNvramRecover)();
  static int (*m_pfnNvramIsOK)();
  static int (*m_pfnNvramGetFirst)();
  static int (*m_pfnNvramGetNext)();
  static int (*m_pfnNvramDestroyFirst)();
  static int (*m_pfnNvramDestroyNext)();
  static int (*m_pfnNvramDestroyEntry)(int lEntry);
  // Parameters, names, positions, master encoders and splines by logical
  // address (system functions).
  static int32_t (*m_pfnGetParameter)(S_LogicalAddress stLogAdr, void* pBuffer, int32_t lSize);
  static int32_t (*m_pfnSetParameter)(S_LogicalAddress stLogAdr, void* pValue, int32_t lSize);
  static S_LogicalAddress (*m_pfnGetObjLogAdrByName)(const char* pcName);
  static int32_t (*m_pfnGetObjNameByLogAdr)(S_LogicalAddress stLogAdr, int32_t lSize, char* pcName);
  static int (*m_pfnSysSaveParameter)();
  static double (*m_pfnGetPosition)(S_LogicalAddress stLogAdr);
  static double* (*m_pfnGetPositionAddr)(S_LogicalAddress stLogAdr);
  static double (*m_pfnGetVelocity)(S_LogicalAddress stLogAdr);
  static int32_t (*m_pfnPosVelTimeGet)(S_LogicalAddress stLogAdr, double* pdPos, double* pdVel, uint32_t* pulTsc,
                                       double* pdAgeUs);
  static int32_t (*m_pfnPosVelTimeEnable)(S_LogicalAddress stLogAdr, uint8_t byEnable);
  static int32_t (*m_pfnSetMasterEncoder)(S_LogicalAddress stSlave, S_LogicalAddress stMaster);
  static int (*m_pfnCSpline)(char* pcInputName, char* pcOutputName);
  static int (*m_pfnCSpline2)(char* pcInputName, char* pcOutputName);
  static int (*m_pfnCSpline3)(int lType, int lN, double dStartSlope, double dEndSlope, double* pdX, double* pdY);
  // Touch probes and the user data of controller synchronisation
  // (system functions over the field-bus and synchronisation objects).
  static int32_t (*m_pfnTPEdge)(S_LogicalAddress stProbe, S_LogicalAddress stSource, int32_t lEdge,
                                uint8_t byVariant, double dLow, double dHigh);
  static int32_t (*m_pfnTPOff)(S_LogicalAddress stProbe);
  static int32_t (*m_pfnTPReset)(S_LogicalAddress stProbe);
  static int32_t (*m_pfnSyncReadSlaveUserData)(S_LogicalAddress stModule, void* pBuffer, uint16_t usLength);
  static int32_t (*m_pfnSyncReadMasterUserData)(void* pBuffer, uint16_t usLength);
  static int32_t (*m_pfnSyncReadDataInUserData)(void* pBuffer, uint16_t usLength);
  static int32_t (*m_pfnSyncWriteSlaveUserData)(void* pBuffer, uint16_t usLength);
  static int32_t (*m_pfnSyncWriteMasterUserData)(void* pBuffer, uint16_t usLength);
  static int32_t (*m_pfnSyncWriteDataOutUserData)(void* pBuffer, uint16_t usLength);
  // Task priorities (fast tasks).
  static int (*m_pfnSetTaskPriority)(uint16_t usTaskKind, int lPriority);
  // The front display and keys, and the board microcontroller's
  // temperature readings (three values each).
  static int (*m_pfnDisplayModeSet_IEC)(int lMode);
  static int (*m_pfnDisplayModeGet)();
  static int (*m_pfnDisplayClear)();
  static int (*m_pfnDisplayClearLine)(int16_t sLine);
  static int (*m_pfnDisplayLineWrite)(int16_t sLine, int16_t sColumn, const char* pcText);
  static int (*m_pfnDisplayMessageWrite)(int16_t sLine, int16_t sColumn, const char* pcText, uint8_t byOption);
  static int (*m_pfnDisplayRefreshed)(uint8_t* pbyRefreshed);
  static int (*m_pfnDisplayButtonsGet)(uint8_t* pbyButtons);
  static int (*m_pfnLM75TempGet)(int32_t* pl1, int32_t* pl2, int32_t* pl3);
  static int (*m_pfnCPUTempGet)(int32_t* pl1, int32_t* pl2, int32_t* pl3);
  static int (*m_pfnBatteryTempGet)(int32_t* pl1, int32_t* pl2, int32_t* pl3);
  // The legacy runtime layer.
  static int (*m_pfnTaskStop)(const char* pcTask, uint8_t byOption);
  static int (*m_pfnTaskStopGet)(const char* pcTask);
  static int (*m_pfnPrgResetAndStart)();
  static int (*m_pfnMemoryCmp)(const void* p1, const void* p2, uint32_t ulLength);
  static int (*m_pfnMemoryMove)(void* pDest, const void* pSrc, uint32_t ulLength);
  static int (*m_pfnMemorySet)(void* pDest, uint8_t byValue, uint32_t ulLength);
  static int (*m_pfnMemorySwap)(void* p, int lBytes);
  static void* (*m_pfnDynIECDataAlloc)(uint32_t ulSize);
  static int (*m_pfnDynIECDataFree)(uint32_t* pulBlock);
  static int (*m_pfnSysSockGetSockName)(int lSocket, void* pAddr, int32_t* plLength);
  static int (*m_pfnSysSockGetPeerName)(int lSocket, void* pAddr, int32_t* plLength);
  static int (*m_pfnSysSockFdSelect)(int lWidth, void* pRead, void* pWrite, void* pExcept, void* pTimeout);
  // The update tools: starts the update at the address.
  static int (*m_pfnStartQuorvanePCUpdate)(void* pAddress, int lMode);
  // The IEC data files: the operations of the IEC file object, called on
  // the object the row hands in (file system).
  static int (*m_pfnOpen_ReadFile)(CL_IECFile* pFile, const char* pcName);
  static int (*m_pfnOpen_WriteFile)(CL_IECFile* pFile, const char* pcName);
  static int (*m_pfnAppendToWriteFile)(CL_IECFile* pFile, const char* pcName);
  static int (*m_pfnReadFromFile)(CL_IECFile* pFile, int lHandle, void* pBuffer, int lLength);
  static int (*m_pfnReadFromFileWithLen)(CL_IECFile* pFile, int lHandle, void* pBuffer, int lLength);
  static int (*m_pfnWriteToFile)(CL_IECFile* pFile, int lHandle, void* pBuffer, int lLength);
  static int (*m_pfnFileSeek)(CL_IECFile* pFile, int lHandle, uint32_t ulOffset, int lOrigin);
  static int (*m_pfnCloseFile)(CL_IECFile* pFile, int lHandle);
  static int (*m_pfnDeleteFile)(CL_IECFile* pFile, const char* pcName);
  // Directories, disks and backups on the card (file system).
  static int (*m_pfnExistIECFile)(const char* pcName);
  static int (*m_pfnExistIECDir)(const char* pcName);
  static int (*m_pfnCopyIECFile)(const char* pcSource, const char* pcDestination);
  static int (*m_pfnRenameIECFile)(const char* pcOld, const char* pcNew);
  static int (*m_pfnCreateDir)(const char* pcPath);
  static int (*m_pfnDeleteDir)(const char* pcPath);
  static int (*m_pfnDirListCreate)(const char* pcPath);
  static int (*m_pfnDirListEntryGet)(int lIndex, DirListEntrytag* pEntry);
  static int (*m_pfnDeleteDirFileIec)(const char* pcPath);
  static int (*m_pfnGetDirSizeIec)(const char* pcPath, uint64_t* pullSize);
  static int (*m_pfnGetFreeDiskSpaceIec)(const char* pcDevice, uint64_t* pullSize);
  static int (*m_pfnGetTotalDiskSpaceIec)(const char* pcDevice, uint64_t* pullSize);
  static int (*m_pfnGetLabelIec)(const char* pcDevice, char* pcLabel);
  static int (*m_pfnBackupAllFilesIec)(const char* pcTarget);
  static int (*m_pfnRestoreFilesIec)(const char* pcSource, uint8_t byFirst, uint8_t bySecond);
  // The MAC address into the network controller's EEPROM, first byte
  // first (board storage).
  static int (*m_pfnWriteMacAddress)(uint8_t by0, uint8_t by1, uint8_t by2, uint8_t by3, uint8_t by4, uint8_t by5);
  // The type-plate EEPROM and the board's second memory window (board
  // devices).
  static int (*m_pfnQuorvaneReadEeprom)(uint32_t ulWordAddr, int16_t* psValue);
  static int (*m_pfnQuorvaneWriteEeprom)(uint32_t ulWordAddr, uint16_t usValue);
  static int (*m_pfnQuorvaneReadEepromCRC)(uint32_t ulAddr, void* pBuffer, uint32_t ulLength);
  static int (*m_pfnQuorvaneWriteEepromCRC)(uint32_t ulAddr, void* pBuffer, uint32_t ulLength);
  static uintptr_t (*m_pfnQuorvanePCOrfbusQk1SercGetBaseAddr)();
};

// A record's STRING field as a text: terminated in its last byte, where an
// IEC STRING keeps its terminator anyway, so a callee never reads past
// the field.
template <unsigned N>
const char* CmpOrimIecText(char (&ac)[N]) {
  ac[N - 1] = '\0';
  return ac;
}
