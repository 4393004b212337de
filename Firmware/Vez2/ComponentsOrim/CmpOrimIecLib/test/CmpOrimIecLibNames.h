/*
 * Supplies the reference name lists against which the export tables of three libraries are tested.
 * Each function builds and returns a fresh vector, so a caller may keep or change its copy. The
 * table test searches the list of the library it has loaded for every name that library offers,
 * comparing whole strings with their letter case. The check runs one way: a listed name that is
 * not offered yet passes, while an offered name that is not listed fails. A new export therefore
 * needs its name here, in the list of its own library.
 */
#pragma once
// Every name each IEC library exports once all its functions are in the
// firmware: what an exported row's name must be one of.

#include <string>
#include <vector>

namespace iecnames {

// The entries are not in sorted order: CSpline2 follows CreateDir, and a second alphabetical run
// starts at AxisBufClear. The linear search in the table test does not mind, but a binary search
// over this list would miss names. Digits at the end belong to the name: ControllerStopSet2 is
// listed and ControllerStopSet is not, so a row offered under the shorter name fails. Where both
// forms exist, as with DiagConfigRead and DiagConfigRead2, each needs its own entry.
inline std::vector<std::string> SystemInterfaceIec() {
  return {
      "AppendToWriteFile", "BackupAllFiles", "CheckProgramIdent", "CloseFile", "ComIecClose", "ComIecFlush",
      "ComIecGetReadCount", "ComIecIoctl", "ComIecOpen", "ComIecRead", "ComIecWrite", "CompareStLogicalAddress",
      "CopyFile", "CreateDir", "CSpline2", "CSpline3", "CycleCheckSet", "CycleCheckTimeGet",
      "CycleCheckTimeGetByName", "CycleCheckTimeSet", "CycleCheckTimeSetByName", "DeleteDir", "DeleteDirFile",
      "DeleteFile", "DiagConfigRead", "DiagConfigRead2", "DiagConfigSet", "DiagConfigSet2", "DiagFlush",
      "DiagMsgRead", "DiagMsgWrite", "DiagNoQuitRead", "DiagNoQuitReset", "DiagNoQuitSet", "DiagQuit",
      "DiagUserMsgWrite", "DirListCreate", "DirListEntryGet", "DisplayButtonsGet", "DisplayClear",
      "DisplayClearLine", "DisplayLineWrite", "DisplayMessageWrite", "DisplayModeGet", "DisplayModeSet",
      "DisplayRefreshed", "DynIECDataAlloc", "DynIECDataFree", "ExistsDir", "ExistsFile", "FastTaskTimeout",
      "FileSeek", "GetActualCountByLogAddr", "GetChildrenLogAdr", "GetCPUID", "GetDirSize", "GetFreeDiskSpace",
      "GetLabel", "GetNsPerCPUClockCycle", "GetNVRamStatus", "GetObjInstanceLogAdrByName", "GetObjLogAdrByName",
      "GetObjNameByLogAdr", "GetQuorvaneBootState", "GetParameter", "GetParameterDataAddr",
      "GetParameterReadMethAddr", "GetParameterWriteMethAddr", "GetParentLogAdr", "GetParLogAdrByName",
      "GetParNameByLogAdr", "GetPosition", "GetPositionAddr", "GetRetainImageInfo", "GetSetParameterWithAddr",
      "GetTimeOfDay", "GetTotalDiskSpace", "GetTSC", "GetVelocity", "IsStLogicalAddressValid", "LEncPhaseStart",
      "LEncPhaseStop", "LogAdrToStLogicalAddress", "VezTaskGetCurrentInterval", "VezTaskGetCycleCount",
      "VezTaskGetInterval", "VezTaskGetPriority", "MAreaRead", "MAreaWrite", "MAreaWriteAccessGet",
      "MAreaWriteAccessSet", "MemoryCmp", "MemoryMove", "MemorySet", "MemorySwap", "MsgLogDelete", "MsgLogInsert",
      "MsgLogReset", "MsgLogSave", "Open_ReadFile", "Open_WriteFile", "PhyEncGetCmdState2", "PhyEncGetErrorMessage",
      "PhyEncGetPosition2", "PhyEncGetType", "PhyEncResetEncoder2", "PhyEncSetPosition2", "PosVelTimeEnable",
      "PosVelTimeGet", "PrgResetAndStart", "ProfilCompute", "ProfilDelete", "ProfilLoad", "ProfilSegLoadById",
      "ProfilSegSetData", "ProfilSetC", "ProfilSetKoeff", "ProfilSetLambda", "ProfilSetParam", "ReadFromFile",
      "ReadFromFileWithLen", "RemoteDeviceCreate", "RemoteUserIdSet", "RenameFile", "RestoreFiles",
      "RetainImageLoad", "RetainImageSave", "SetMasterEncoder", "SetParameter", "SetParameterReferenzPointerMeth",
      "Setpos1", "Setpos2", "SetposGroup", "SetSEncIn", "SetSMEncIn", "SetTaskPriority", "StLogicalAddressToLogAdr",
      "SyncReadDataInUserData", "SyncReadMasterUserData", "SyncReadSlaveUserData", "SyncWriteDataOutUserData",
      "SyncWriteMasterUserData", "SyncWriteSlaveUserData", "SysCallFuncByName", "SysIntLock", "SysIntUnLock",
      "SysReset", "SysSaveParameter", "SysSaveParByLogAddr", "SysShutdown", "SysStartFunc", "SysSymFindByName",
      "SysUserCallStack", "TaskStop", "TaskStopGet", "TestAndSet", "TPEdge", "TPOff", "TPReset",
      "UpdateIoExtendedConfiguration", "WaitTime", "WriteToFile", "AxisBufClear", "AxisBufGetEmpty",
      "AxisBufGetFull", "AxisBufGetMaxEntries", "AxisBufGetNumberOfEntries", "AxisBufSetMaxEntries",
      "AxisYOffsetStart", "AxisYOffsetStop", "BrakeReleaseSet", "CamMasterRSetXLim2", "CamMasterRStartGroup",
      "ControllerEnableReset", "ControllerEnableSet", "ControllerStopReset", "ControllerStopSet2",
      "DiagConfigFatalErrorRead", "DiagConfigFatalErrorSet", "DiagConfigSubClassRead", "DiagConfigSubClassSet",
      "DrvEncPositionGetState", "DrvEncSetPosition", "FanTempGet", "FanTempSet", "FC_DcBusDischarge",
      "FC_DcBusDischargeState", "FC_SercosReadServiceData", "FC_SercosWriteServiceData", "FC_UserRefGeneratorStart",
      "GetAxisState", "GetRefPosition", "GetRefPositionLastCycle", "JobClear", "OverloadErrorQuit", "OverloadLimit",
      "OverloadOff", "OverloadOn", "OverloadState", "OverloadWithTime", "PosStart3", "PosStart4", "PosTerminate2",
      "PowerStageFrequencySet", "SetRefPosFromPos", "TestMasterBuffer", "TorqueCamGet", "TorqueCamSet",
      "TorqueProfile", "TorqueProfileLimit", "TorqueProfileOff", "TorqueProfileOn", "TorqueProfileState"};
}

// Spelling differs between the libraries and must be kept as it stands: this list has IntUnlock,
// the one above SysIntUnLock. A wrong letter case in an export could go unnoticed by an
// application, because external names resolve in any case, but it fails against this list. The
// lists are also kept apart by library, so GlobalDebugSetGlobalDebug offered from the system
// interface table fails although it is listed here. The five recorder functions, such as
// CheckLastIecPouCall, are required as rows by the table test, so their entries must stay.
inline std::vector<std::string> OrimOnlyIec() {
  return {
      "BatteryTempGet", "ByteCopy", "CheckLastIecPouCall", "ClearIecPouList", "CPUTempGet", "EnableTestIecPouCall",
      "GetCpuCr0", "GetEnableTestIecPouCall", "GetFpuCw", "GetFpuSw", "GetLastIecPouName",
      "GetQuorvaneOrfbusQk1SercAddr", "GetQuorvaneNvramAddr", "GetQuorvanePCFpgaAddr", "GetRtpLoad",
      "GlobalDebugFileClose", "GlobalDebugFileOpen", "GlobalDebugGetGlobalDebug", "GlobalDebugGetModuleLevel",
      "GlobalDebugGetModuleMask", "GlobalDebugSetComponentLevel", "GlobalDebugSetComponentMask",
      "GlobalDebugSetGlobalDebug", "GlobalDebugSetLevel", "GlobalDebugSetMask", "GlobalDebugSetModuleLevel",
      "GlobalDebugSetModuleMask", "IntLock", "IntUnlock", "LM75TempGet", "NvramDestroyEntry", "NvramDestroyFirst",
      "NvramDestroyNext", "NvramGetFirst", "NvramGetNext", "NvramIsOK", "NvramRecover", "NvramReset",
      "QuorvaneReadEeprom", "QuorvaneReadEepromCRC", "QuorvaneWriteEeprom", "QuorvaneWriteEepromCRC", "SemFlush",
      "SemGive", "SemTake", "SercosDisableDbg", "SercosEnableDbg", "SetCpuCr0", "SetFpuCw", "SetSysClockRate",
      "SysModuleLoad", "SysModuleUnload", "SysTaskDelete", "SysTaskLock", "SysTaskNameToId", "SysTaskPrioritySet",
      "SysTaskSpawn", "SysTaskUnlock", "VxWorksClose", "VxWorksIoctl", "VxWorksOpen", "VxWorksRead", "VxWorksWrite",
      "WriteMacAddress", "wvBuffCreate", "wvBuffDestroy", "wvDoc", "wvEvent", "wvEvtClassGet", "wvEvtLogStart",
      "wvEvtLogStop", "wvOff1", "wvOn1"};
}

// With each name offered at most once, this library can offer no more than three functions. The
// test that refuses the third offer skips a library with fewer than three linked rows, so it
// covers this one only when all three are present and linked.
inline std::vector<std::string> SystemInterfaceObsIec() {
  return {
      "SysSockFdSelect", "SysSockGetPeerName", "SysSockGetSockName"};
}

}  // namespace iecnames
