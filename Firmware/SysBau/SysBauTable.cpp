// The system function name table: one fixed row per name, in lookup
// order, each the function that implements it or the seam its provider
// links.
#include "SysBauTable.h"

#include <cstdio>
#include <cstring>

#include "Diag.h"
#include "FileSysDir.h"
#include "GlobalDebug.h"
#include "IoDrvOrim.h"
#include "Logger.h"
#include "NvramController.h"
#include "ObjVerwBootStatus.h"
#include "ObjVerwObjektContr.h"
#include "ProfilContr.h"
#include "Quorvane.h"
#include "QuorvanePCFpga.h"
#include "QuorvanePCNvram.h"
#include "RTC.h"
#include "Setpos.h"
#include "SumEncInContr.h"
#include "SumMEncInContr.h"
#include "SysBau.h"
#include "SysBauCtrl.h"
#include "SysBauObj.h"
#include "SysBauTstIo.h"
#include "SysBauWv.h"
#include "TestIecPouCallContr.h"
#include "Vez2.h"
#include "GlobalSeams.h"
#include "wvLib.h"

GLOBAL_SEAM_DEFINE(CL_SysBauTableNeighbours, m_pfnGetIQMAddress, "legacy runtime", 28, E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_SysBauTableNeighbours, m_pfnSercosMonitor, "Sercos II monitor", 22, E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_SysBauTableNeighbours, m_pfnSercosMonitorDestroy, "Sercos II monitor", 22, E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_SysBauTableNeighbours, m_pfnSercosMonitorStart, "Sercos II monitor", 22, E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_SysBauTableNeighbours, m_pfnSercosMonitorStop, "Sercos II monitor", 22, E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_SysBauTableNeighbours, m_pfnSercosMonitorClear, "Sercos II monitor", 22, E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_SysBauTableNeighbours, m_pfnSercosMonitorDisplay, "Sercos II monitor", 22, E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_SysBauTableNeighbours, m_pfnSercosMonitorGetNumberOfElements, "Sercos II monitor", 22, E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_SysBauTableNeighbours, m_pfnSercosMonitorGetMaxNumberOfElements, "Sercos II monitor", 22, E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_SysBauTableNeighbours, m_pfnSercosMonitorGetP3MDTOffsetsOk, "Sercos II monitor", 22, E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_SysBauTableNeighbours, m_pfnSercosMonitorGet, "Sercos II monitor", 22, E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_SysBauTableNeighbours, m_pfnSercosMonitorGetStart, "Sercos II monitor", 22, E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_SysBauTableNeighbours, m_pfnSercosMonitorShow, "Sercos II monitor", 22, E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_SysBauTableNeighbours, m_pfnSercosMonitorSave, "Sercos II monitor", 22, E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_SysBauTableNeighbours, m_pfnSercosMonitorLoad, "Sercos II monitor", 22, E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_SysBauTableNeighbours, m_pfnGetQuorvaneOrfbusQk1SercAddr, "board windows", 17, E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_SysBauTableNeighbours, m_pfnQuorvaneWriteEeprom, "board EEPROM", 17, E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_SysBauTableNeighbours, m_pfnQuorvaneWriteEepromCRC, "board EEPROM", 17, E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_SysBauTableNeighbours, m_pfnQuorvaneReadEeprom, "board EEPROM", 17, E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_SysBauTableNeighbours, m_pfnQuorvaneReadEepromCRC, "board EEPROM", 17, E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_SysBauTableNeighbours, m_pfnLM75TempGet, "board microcontroller", 19, E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_SysBauTableNeighbours, m_pfnBatteryTempGet, "board microcontroller", 19, E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_SysBauTableNeighbours, m_pfnCPUTempGet, "board microcontroller", 19, E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_SysBauTableNeighbours, m_pfnDisplayModeSet, "display", 19, E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_SysBauTableNeighbours, m_pfnDisplayModeGet, "display", 19, E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_SysBauTableNeighbours, m_pfnDisplayMessageGet, "display", 19, E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_SysBauTableNeighbours, m_pfnDisplayMessageWrite, "display", 19, E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_SysBauTableNeighbours, m_pfnDisplayLineWrite, "display", 19, E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_SysBauTableNeighbours, m_pfnDisplayCharWrite, "display", 19, E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_SysBauTableNeighbours, m_pfnDisplayClear, "display", 19, E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_SysBauTableNeighbours, m_pfnDisplayClearLine, "display", 19, E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_SysBauTableNeighbours, m_pfnDisplayButtonsGet, "display", 19, E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_SysBauTableNeighbours, m_pfnGetButtonUp, "display", 19, E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_SysBauTableNeighbours, m_pfnGetButtonDown, "display", 19, E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_SysBauTableNeighbours, m_pfnGetButtonEnter, "display", 19, E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_SysBauTableNeighbours, m_pfnDisplayLineShift, "display", 19, E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_SysBauTableNeighbours, m_pfnDisplayRefreshed, "display", 19, E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_SysBauTableNeighbours, m_pfnAppendToWriteFile, "IEC files", 20, E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_SysBauTableNeighbours, m_pfnCloseFile, "IEC files", 20, E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_SysBauTableNeighbours, m_pfnOpen_ReadFile, "IEC files", 20, E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_SysBauTableNeighbours, m_pfnOpen_WriteFile, "IEC files", 20, E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_SysBauTableNeighbours, m_pfnReadFromFile, "IEC files", 20, E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_SysBauTableNeighbours, m_pfnWriteToFile, "IEC files", 20, E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_SysBauTableNeighbours, m_pfnDeleteFile, "IEC files", 20, E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_SysBauTableNeighbours, m_pfnFileSeek, "IEC files", 20, E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_SysBauTableNeighbours, m_pfnReadFromFileWithLen, "IEC files", 20, E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_SysBauTableNeighbours, m_pfnDirListCreate, "IEC directories", 20, E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_SysBauTableNeighbours, m_pfnDirListEntryGet, "IEC directories", 20, E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_SysBauTableNeighbours, m_pfnsDirListEntryinit, "IEC directories", 20, E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_SysBauTableNeighbours, m_pfnCopyFile, "IEC directories", 20, E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_SysBauTableNeighbours, m_pfnRenameFile, "IEC directories", 20, E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_SysBauTableNeighbours, m_pfnExistsFile, "IEC directories", 20, E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_SysBauTableNeighbours, m_pfnCreateDir, "IEC directories", 20, E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_SysBauTableNeighbours, m_pfnDeleteDir, "IEC directories", 20, E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_SysBauTableNeighbours, m_pfnWriteMacAddress, "MAC address EEPROM", 18, E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_SysBauTableNeighbours, m_pfnDynIECDataAlloc, "legacy runtime", 28, E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_SysBauTableNeighbours, m_pfnDynIECDataFree, "legacy runtime", 28, E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_SysBauTableNeighbours, m_pfnMAreaReadLegacy, "legacy runtime", 28, E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_SysBauTableNeighbours, m_pfnMAreaWriteLegacy, "legacy runtime", 28, E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_SysBauTableNeighbours, m_pfnMAreaWriteAccessSetLegacy, "legacy runtime", 28, E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_SysBauTableNeighbours, m_pfnMAreaWriteAccessGetLegacy, "legacy runtime", 28, E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_SysBauTableNeighbours, m_pfnMemoryCmp, "legacy runtime", 28, E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_SysBauTableNeighbours, m_pfnMemoryMove, "legacy runtime", 28, E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_SysBauTableNeighbours, m_pfnMemorySet, "legacy runtime", 28, E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_SysBauTableNeighbours, m_pfnMemorySwap, "legacy runtime", 28, E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_SysBauTableNeighbours, m_pfnSercosFWDownloadStart, "Sercos II application", 22, E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_SysBauTableNeighbours, m_pfnSercosFWDownloadState, "Sercos II application", 22, E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_SysBauTableNeighbours, m_pfnControlMaskSet, "legacy runtime", 28, E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_SysBauTableNeighbours, m_pfnControlMaskGet, "legacy runtime", 28, E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_SysBauTableNeighbours, m_pfnControlEventSet, "legacy runtime", 28, E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_SysBauTableNeighbours, m_pfnControlInfoGet, "legacy runtime", 28, E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_SysBauTableNeighbours, m_pfnCONTROL_INFOinit, "legacy runtime", 28, E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_SysBauTableNeighbours, m_pfnControlTaskTimeoutSet, "legacy runtime", 28, E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_SysBauTableNeighbours, m_pfnTaskStop, "legacy runtime", 28, E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_SysBauTableNeighbours, m_pfnTaskContinue, "legacy runtime", 28, E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_SysBauTableNeighbours, m_pfnTaskStopGet, "legacy runtime", 28, E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_SysBauTableNeighbours, m_pfnPrgResetAndStart, "legacy runtime", 28, E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_SysBauTableNeighbours, m_pfnSercosEnableDbg, "Sercos II master", 22, E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_SysBauTableNeighbours, m_pfnSercosDisableDbg, "Sercos II master", 22, E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_SysBauTableNeighbours, m_pfnSysCallFunctionBlockByIndex, "legacy runtime", 28, E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_SysBauTableNeighbours, m_pfnSysCallFunctionByIndex, "legacy runtime", 28, E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_SysBauTableNeighbours, m_pfnINADDRinit, "legacy runtime", 28, E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_SysBauTableNeighbours, m_pfnSOCKADDRESSinit, "legacy runtime", 28, E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_SysBauTableNeighbours, m_pfnSOCKET_LINGERinit, "legacy runtime", 28, E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_SysBauTableNeighbours, m_pfnSOCKET_TIMEVALinit, "legacy runtime", 28, E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_SysBauTableNeighbours, m_pfnSysSockRecv, "legacy runtime", 28, E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_SysBauTableNeighbours, m_pfnSysSockSend, "legacy runtime", 28, E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_SysBauTableNeighbours, m_pfnSysSockRecvFrom, "legacy runtime", 28, E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_SysBauTableNeighbours, m_pfnSysSockSendTo, "legacy runtime", 28, E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_SysBauTableNeighbours, m_pfnSysSockAccept, "legacy runtime", 28, E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_SysBauTableNeighbours, m_pfnSysSockBind, "legacy runtime", 28, E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_SysBauTableNeighbours, m_pfnSysSockClose, "legacy runtime", 28, E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_SysBauTableNeighbours, m_pfnSysSockConnect, "legacy runtime", 28, E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_SysBauTableNeighbours, m_pfnSysSockCreate, "legacy runtime", 28, E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_SysBauTableNeighbours, m_pfnSysSockGetHostByName, "legacy runtime", 28, E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_SysBauTableNeighbours, m_pfnSysSockGetHostName, "legacy runtime", 28, E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_SysBauTableNeighbours, m_pfnSysSockGetOption, "legacy runtime", 28, E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_SysBauTableNeighbours, m_pfnSysSockHtonl, "legacy runtime", 28, E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_SysBauTableNeighbours, m_pfnSysSockHtons, "legacy runtime", 28, E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_SysBauTableNeighbours, m_pfnSysSockInetAddr, "legacy runtime", 28, E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_SysBauTableNeighbours, m_pfnSysSockInetNtoa, "legacy runtime", 28, E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_SysBauTableNeighbours, m_pfnSysSockIoctl, "legacy runtime", 28, E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_SysBauTableNeighbours, m_pfnSysSockListen, "legacy runtime", 28, E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_SysBauTableNeighbours, m_pfnSysSockNtohl, "legacy runtime", 28, E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_SysBauTableNeighbours, m_pfnSysSockNtohs, "legacy runtime", 28, E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_SysBauTableNeighbours, m_pfnSysSockSetIPAddress, "legacy runtime", 28, E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_SysBauTableNeighbours, m_pfnSysSockSetOption, "legacy runtime", 28, E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_SysBauTableNeighbours, m_pfnSysSockShutdown, "legacy runtime", 28, E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_SysBauTableNeighbours, m_pfnSysCallbackRegister, "legacy runtime", 28, E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_SysBauTableNeighbours, m_pfnSysCallbackUnregister, "legacy runtime", 28, E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_SysBauTableNeighbours, m_pfnSysSockConnectWithTimeout, "legacy runtime", 28, E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_SysBauTableNeighbours, m_pfnSOCKET_LINGER_8init, "legacy runtime", 28, E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_SysBauTableNeighbours, m_pfnSOCKET_IP_MREQinit, "legacy runtime", 28, E_SeamNeed::WhenProviderBuilt);

namespace {

using N = CL_SysBauTableNeighbours;

struct S_SysBauRow {
  const char* pcName;
  T_SysBauFn pfnFunction;  // fixed; with a seam too, the runtime adapter's
  T_SysBauFn* ppfnSeam;    // linked by the provider; null for a fixed row
};

#define SYSBAU_ROW(name, fn) {name, reinterpret_cast<T_SysBauFn>(fn), nullptr}
#define SYSBAU_SEAM_ROW(name, seam) {name, nullptr, &N::seam}
#define SYSBAU_STATE_ROW(name, fn, seam) {name, reinterpret_cast<T_SysBauFn>(fn), &N::seam}

const S_SysBauRow s_astRows[] = {
    SYSBAU_SEAM_ROW("GetIQMAddress", m_pfnGetIQMAddress),
    SYSBAU_ROW("ProfilLoad", &CL_ProfilContr::IecProfilLoad),
    SYSBAU_ROW("ProfilDelete", &CL_ProfilContr::IecProfilDelete),
    SYSBAU_ROW("ProfilSetLambda", &CL_ProfilContr::IecProfilSetLambda),
    SYSBAU_ROW("ProfilSetC", &CL_ProfilContr::IecProfilSetC),
    SYSBAU_ROW("ProfilSetParam", &CL_ProfilContr::IecProfilSetParam),
    SYSBAU_ROW("ProfilCompute", &CL_ProfilContr::IecProfilCompute),
    SYSBAU_ROW("ProfilSetKoeff", &CL_ProfilContr::IecProfilSetKoeff),
    SYSBAU_ROW("ProfilSegLoadById", &CL_ProfilContr::IecProfilSegLoadById),
    SYSBAU_ROW("ProfilSegLoadByName", &CL_ProfilContr::IecProfilSegLoadByName),
    SYSBAU_ROW("ProfilSegSetData", &CL_ProfilContr::IecProfilSegSetData),
    SYSBAU_ROW("PROFIL_SEG_PARinit", &CL_ProfilContr::IecProfilSegParInit),
    SYSBAU_ROW("CSpline", &CSplineIec),
    SYSBAU_ROW("CSpline2", &CSpline2Iec),
    SYSBAU_ROW("CSpline3", &CSpline3Iec),
    SYSBAU_ROW("SetposGroup", &CL_Setpos::SetposGroup),
    SYSBAU_ROW("SetEncoderinit", &CL_Setpos::SetEncoderInit),
    SYSBAU_ROW("DiagQuit", &CL_Diag::IecDiagQuit),
    SYSBAU_ROW("DiagMsgRead", &SysBauDiagMsgRead),
    SYSBAU_ROW("DiagMsgWrite", &CL_Diag::IecDiagMsgWrite),
    SYSBAU_ROW("DiagUserMsgWrite", &CL_Diag::IecDiagUserMsgWrite),
    SYSBAU_ROW("DiagConfigSet", &CL_Diag::IecDiagConfigSet),
    SYSBAU_ROW("DiagConfigRead", &CL_Diag::IecDiagConfigRead),
    SYSBAU_ROW("DiagFlush", &CL_Diag::IecDiagFlush),
    SYSBAU_ROW("DiagNoQuitSet", &CL_Diag::IecDiagNoQuitSet),
    SYSBAU_ROW("DiagNoQuitReset", &CL_Diag::IecDiagNoQuitReset),
    SYSBAU_ROW("DiagNoQuitRead", &CL_Diag::IecDiagNoQuitRead),
    SYSBAU_ROW("MsgLogDelete", &MsgLogDelete),
    SYSBAU_ROW("MsgLogSave", &MsgLogSave),
    SYSBAU_ROW("MsgLogReset", &MsgLogReset),
    SYSBAU_ROW("MsgLogInsert", &MsgLogInsert),
    SYSBAU_ROW("GetCPUID", &GetCPUIDIec),
    SYSBAU_ROW("SetSysClockRate", &CL_Quorvane::IecSetSysClockRate),
    SYSBAU_ROW("SysReset", &CL_Quorvane::IecSysReset),
    SYSBAU_ROW("Kel7GetTimer1", &QuorvaneGetTimer1Iec),
    SYSBAU_ROW("Kel7GetTimer10", &QuorvaneGetTimer10Iec),
    SYSBAU_ROW("Kel7GetDiagCode", &QuorvaneGetDiagCodeIec),
    SYSBAU_ROW("QuorvaneGetTimer1", &QuorvaneGetTimer1Iec),
    SYSBAU_ROW("QuorvaneGetTimer10", &QuorvaneGetTimer10Iec),
    SYSBAU_ROW("QuorvaneGetDiagCode", &QuorvaneGetDiagCodeIec),
    SYSBAU_ROW("GetQuorvaneBootState", &CL_ObjVerwBootStatus::GetQuorvaneBootState),
    SYSBAU_ROW("WaitTime", &WaitTimeIec),
    SYSBAU_ROW("TestAndSet", &TestAndSetIec),
    SYSBAU_ROW("GetNVRamStatus", &CL_NvramController::GetNVRamStatus),
    SYSBAU_ROW("RetainImageSave", &CL_NvramController::IecRetainImageSave),
    SYSBAU_ROW("RetainImageLoad", &CL_NvramController::IecRetainImageLoad),
    SYSBAU_ROW("GetRetainImageInfo", &CL_NvramController::IecGetRetainImageInfo),
    SYSBAU_ROW("CheckProgramIdent", &CL_NvramController::IecCheckProgramIdent),
    SYSBAU_ROW("ST_RETAIN_IMAGE_INFOinit", &CL_NvramController::ST_RETAIN_IMAGE_INFOinit),
    SYSBAU_ROW("TstOutString", &SysBauTstIoOutString),
    SYSBAU_ROW("TstOutLREAL", &SysBauTstIoOutDFloat),
    SYSBAU_ROW("TstOutREAL", &SysBauTstIoOutFloat),
    SYSBAU_ROW("TstOutUSINT", &SysBauTstIoOutUInt8),
    SYSBAU_ROW("TstOutSINT", &SysBauTstIoOutInt8),
    SYSBAU_ROW("TstOutUINT", &SysBauTstIoOutUInt16),
    SYSBAU_ROW("TstOutINT", &SysBauTstIoOutInt16),
    SYSBAU_ROW("TstOutUDINT", &SysBauTstIoOutUInt32),
    SYSBAU_ROW("TstOutDINT", &SysBauTstIoOutInt32),
    SYSBAU_ROW("TstOutNewLine", &SysBauTstIoNewLine),
    SYSBAU_ROW("TstOutDFloat", &SysBauTstIoNewLine),
    SYSBAU_ROW("TstOutNewFloat", &SysBauTstIoNewLine),
    SYSBAU_SEAM_ROW("SercosMonitor", m_pfnSercosMonitor),
    SYSBAU_SEAM_ROW("SercosMonitorDestroy", m_pfnSercosMonitorDestroy),
    SYSBAU_SEAM_ROW("SercosMonitorStart", m_pfnSercosMonitorStart),
    SYSBAU_SEAM_ROW("SercosMonitorStop", m_pfnSercosMonitorStop),
    SYSBAU_SEAM_ROW("SercosMonitorClear", m_pfnSercosMonitorClear),
    SYSBAU_SEAM_ROW("SercosMonitorDisplay", m_pfnSercosMonitorDisplay),
    SYSBAU_SEAM_ROW("SercosMonitorGetNumberOfElements", m_pfnSercosMonitorGetNumberOfElements),
    SYSBAU_SEAM_ROW("SercosMonitorGetMaxNumberOfElements", m_pfnSercosMonitorGetMaxNumberOfElements),
    SYSBAU_SEAM_ROW("SercosMonitorGetP3MDTOffsetsOk", m_pfnSercosMonitorGetP3MDTOffsetsOk),
    SYSBAU_SEAM_ROW("SercosMonitorGet", m_pfnSercosMonitorGet),
    SYSBAU_SEAM_ROW("SercosMonitorGetStart", m_pfnSercosMonitorGetStart),
    SYSBAU_SEAM_ROW("SercosMonitorShow", m_pfnSercosMonitorShow),
    SYSBAU_SEAM_ROW("SercosMonitorSave", m_pfnSercosMonitorSave),
    SYSBAU_SEAM_ROW("SercosMonitorLoad", m_pfnSercosMonitorLoad),
    SYSBAU_ROW("SetMasterEncoder2", &SetMasterEncoder2),
    SYSBAU_ROW("NvramIsOK", &NvramIsOK),
    SYSBAU_ROW("NvramReset", &NvramReset),
    SYSBAU_ROW("NvramRecover", &NvramRecover),
    SYSBAU_ROW("NvramDestroyEntry", &NvramDestroyEntry),
    SYSBAU_ROW("NvramGetFirst", &NvramGetFirst),
    SYSBAU_ROW("NvramGetNext", &NvramGetNext),
    SYSBAU_ROW("NvramDestroyNext", &NvramDestroyNext),
    SYSBAU_ROW("NvramDestroyFirst", &NvramDestroyFirst),
    SYSBAU_ROW("GetQuorvanePCFpgaAddr", &CL_QuorvanePCFpga::GetBaseAddr),
    SYSBAU_ROW("GetQuorvaneNvramAddr", &CL_QuorvanePCNvram::GetBaseAddr),
    SYSBAU_SEAM_ROW("GetQuorvaneOrfbusQk1SercAddr", m_pfnGetQuorvaneOrfbusQk1SercAddr),
    SYSBAU_SEAM_ROW("QuorvaneWriteEeprom", m_pfnQuorvaneWriteEeprom),
    SYSBAU_SEAM_ROW("QuorvaneWriteEepromCRC", m_pfnQuorvaneWriteEepromCRC),
    SYSBAU_SEAM_ROW("QuorvaneReadEeprom", m_pfnQuorvaneReadEeprom),
    SYSBAU_SEAM_ROW("QuorvaneReadEepromCRC", m_pfnQuorvaneReadEepromCRC),
    SYSBAU_SEAM_ROW("LM75TempGet", m_pfnLM75TempGet),
    SYSBAU_SEAM_ROW("BatteryTempGet", m_pfnBatteryTempGet),
    SYSBAU_SEAM_ROW("CPUTempGet", m_pfnCPUTempGet),
    SYSBAU_ROW("CheckLastIecPouCall", &CL_TestIecPouCallContr::CheckLastIecPou),
    SYSBAU_ROW("GetLastIecPouName", &CL_TestIecPouCallContr::GetLastIecPouName),
    SYSBAU_ROW("EnableTestIecPouCall", &CL_TestIecPouCallContr::SetTestIecPouCallEnable),
    SYSBAU_ROW("GetEnableTestIecPouCall", &CL_TestIecPouCallContr::GetTestIecPouCallEnable),
    SYSBAU_ROW("ClearIecPouList", &CL_TestIecPouCallContr::ClearIecPouList),
    SYSBAU_SEAM_ROW("DisplayModeSet", m_pfnDisplayModeSet),
    SYSBAU_SEAM_ROW("DisplayModeGet", m_pfnDisplayModeGet),
    SYSBAU_SEAM_ROW("DisplayMessageGet", m_pfnDisplayMessageGet),
    SYSBAU_SEAM_ROW("DisplayMessageWrite", m_pfnDisplayMessageWrite),
    SYSBAU_SEAM_ROW("DisplayLineWrite", m_pfnDisplayLineWrite),
    SYSBAU_SEAM_ROW("DisplayCharWrite", m_pfnDisplayCharWrite),
    SYSBAU_SEAM_ROW("DisplayClear", m_pfnDisplayClear),
    SYSBAU_SEAM_ROW("DisplayClearLine", m_pfnDisplayClearLine),
    SYSBAU_SEAM_ROW("DisplayButtonsGet", m_pfnDisplayButtonsGet),
    SYSBAU_SEAM_ROW("GetButtonUp", m_pfnGetButtonUp),
    SYSBAU_SEAM_ROW("GetButtonDown", m_pfnGetButtonDown),
    SYSBAU_SEAM_ROW("GetButtonEnter", m_pfnGetButtonEnter),
    SYSBAU_SEAM_ROW("DisplayLineShift", m_pfnDisplayLineShift),
    SYSBAU_SEAM_ROW("DisplayRefreshed", m_pfnDisplayRefreshed),
    SYSBAU_SEAM_ROW("AppendToWriteFile", m_pfnAppendToWriteFile),
    SYSBAU_SEAM_ROW("CloseFile", m_pfnCloseFile),
    SYSBAU_SEAM_ROW("Open_ReadFile", m_pfnOpen_ReadFile),
    SYSBAU_SEAM_ROW("Open_WriteFile", m_pfnOpen_WriteFile),
    SYSBAU_SEAM_ROW("ReadFromFile", m_pfnReadFromFile),
    SYSBAU_SEAM_ROW("WriteToFile", m_pfnWriteToFile),
    SYSBAU_SEAM_ROW("DeleteFile", m_pfnDeleteFile),
    SYSBAU_SEAM_ROW("FileSeek", m_pfnFileSeek),
    SYSBAU_SEAM_ROW("ReadFromFileWithLen", m_pfnReadFromFileWithLen),
    SYSBAU_SEAM_ROW("DirListCreate", m_pfnDirListCreate),
    SYSBAU_SEAM_ROW("DirListEntryGet", m_pfnDirListEntryGet),
    SYSBAU_SEAM_ROW("sDirListEntryinit", m_pfnsDirListEntryinit),
    SYSBAU_SEAM_ROW("CopyFile", m_pfnCopyFile),
    SYSBAU_SEAM_ROW("RenameFile", m_pfnRenameFile),
    SYSBAU_SEAM_ROW("ExistsFile", m_pfnExistsFile),
    SYSBAU_ROW("ExistsDir", &CL_FileSysDir::ExistIECDir),
    SYSBAU_SEAM_ROW("CreateDir", m_pfnCreateDir),
    SYSBAU_SEAM_ROW("DeleteDir", m_pfnDeleteDir),
    SYSBAU_ROW("SemTake", &SemTake),
    SYSBAU_ROW("SemGive", &SemGive),
    SYSBAU_ROW("SemFlush", &SemFlush),
    SYSBAU_ROW("IntLock", &IntLock),
    SYSBAU_ROW("IntUnlock", &IntUnlock),
    SYSBAU_ROW("SysTaskLock", &SysTaskLock),
    SYSBAU_ROW("SysTaskUnlock", &SysTaskUnlock),
    SYSBAU_ROW("GetFpuSw", &GetFpuSw),
    SYSBAU_ROW("GetFpuCw", &GetFpuCw),
    SYSBAU_ROW("SetFpuCw", &SetFpuCw),
    SYSBAU_ROW("SetCpuCr0", &SetCpuCr0),
    SYSBAU_ROW("GetCpuCr0", &GetCpuCr0),
    SYSBAU_ROW("SetSEncIn", &CL_SumEncInContr::IecSetSEncIn),
    SYSBAU_ROW("SetSMEncIn", &CL_SumMEncInContr::IecSetSMEncIn),
    SYSBAU_SEAM_ROW("WriteMacAddress", m_pfnWriteMacAddress),
    SYSBAU_SEAM_ROW("DynIECDataAlloc", m_pfnDynIECDataAlloc),
    SYSBAU_SEAM_ROW("DynIECDataFree", m_pfnDynIECDataFree),
    SYSBAU_ROW("GetObjInstanceNameByLogAdr", &CL_ObjVerwObjektContr::SysBauGetObjInstanceNameByLogAdr),
    SYSBAU_ROW("GetRtpLoad", &GetRtpLoad),
    SYSBAU_ROW("GlobalDebugGetModuleLevel", &CL_GlobalDebug::GetModuleLevel),
    SYSBAU_ROW("GlobalDebugGetModuleMask", &CL_GlobalDebug::GetModuleMask),
    SYSBAU_ROW("GlobalDebugSetGlobalDebug", &CL_GlobalDebug::SetGlobalDebug),
    SYSBAU_ROW("GlobalDebugGetGlobalDebug", &CL_GlobalDebug::GetGlobalDebug),
    SYSBAU_ROW("GetTimeOfDay", &CL_RTCController::GetTimeOfDay),
    SYSBAU_ROW("VezTaskGetCurrentInterval", &CL_Vez2::VezTaskGetCurrentIntervalIec),
    SYSBAU_ROW("VezTaskGetPriority", &CL_Vez2::VezTaskGetPriorityIec),
    SYSBAU_ROW("VezTaskGetInterval", &CL_Vez2::VezTaskGetIntervalIec),
    SYSBAU_ROW("VezTaskGetCycleCount", &CL_Vez2::VezTaskGetCycleCountIec),
    SYSBAU_STATE_ROW("MAreaRead", &CL_Vez2::MAreaRead, m_pfnMAreaReadLegacy),
    SYSBAU_STATE_ROW("MAreaWrite", &CL_Vez2::MAreaWrite, m_pfnMAreaWriteLegacy),
    SYSBAU_STATE_ROW("MAreaWriteAccessSet", &CL_Vez2::MAreaWriteAccessSet, m_pfnMAreaWriteAccessSetLegacy),
    SYSBAU_STATE_ROW("MAreaWriteAccessGet", &CL_Vez2::IecMAreaWriteAccessGet, m_pfnMAreaWriteAccessGetLegacy),
    SYSBAU_SEAM_ROW("MemoryCmp", m_pfnMemoryCmp),
    SYSBAU_SEAM_ROW("MemoryMove", m_pfnMemoryMove),
    SYSBAU_SEAM_ROW("MemorySet", m_pfnMemorySet),
    SYSBAU_SEAM_ROW("MemorySwap", m_pfnMemorySwap),
    SYSBAU_ROW("NetSocket", &NetSocket),
    SYSBAU_ROW("NetConnectWithTimeout", &NetConnectWithTimeout),
    SYSBAU_ROW("NetSend", &NetSend),
    SYSBAU_ROW("NetRecv", &NetRecv),
    SYSBAU_ROW("NetSetSockOpt", &NetSetsockopt),
    SYSBAU_ROW("NetGetSockOpt", &NetGetsockopt),
    SYSBAU_ROW("NetClose", &NetClose),
    SYSBAU_ROW("NetShutdown", &NetShutdown),
    SYSBAU_ROW("RemoteDeviceCreate", &RemoteDeviceCreateIec),
    SYSBAU_ROW("RemoteUserIdSet", &RemoteUserIdSetIec),
    SYSBAU_SEAM_ROW("SercosFWDownloadStart", m_pfnSercosFWDownloadStart),
    SYSBAU_SEAM_ROW("SercosFWDownloadState", m_pfnSercosFWDownloadState),
    SYSBAU_ROW("SysSaveParameter", &SysSaveParameterIec),
    SYSBAU_ROW("SysTaskPrioritySet", &SysTaskPrioritySet),
    SYSBAU_ROW("SysModuleLoad", &SysBau::SysModuleLoad),
    SYSBAU_ROW("SysModuleUnload", &SysBau::SysModuleUnload),
    SYSBAU_ROW("SysSymFindByName", &SysSymFindByNameIec),
    SYSBAU_ROW("SysStartFunc", &SysStartFuncIEC),
    SYSBAU_ROW("SysCallFuncByName", &SysCallFuncByNameIec),
    SYSBAU_ROW("SysShutdown", &SysShutdownIec),
    SYSBAU_ROW("SysTaskDelete", &SysTaskDelete),
    SYSBAU_ROW("SysTaskResume", &SysTaskResumeIec),
    SYSBAU_ROW("SysTaskSuspend", &SysTaskSuspendIec),
    SYSBAU_ROW("SysTaskSpawn", &SysTaskSpawn),
    SYSBAU_ROW("SysTaskNameToId", &SysTaskNameToId),
    SYSBAU_ROW("SysUserCallStack", &CL_IoDrvOrim::SysUserCallStackIec),
    SYSBAU_ROW("FastTaskTimeout", &FastTaskTimeoutIec),
    SYSBAU_SEAM_ROW("ControlMaskSet", m_pfnControlMaskSet),
    SYSBAU_SEAM_ROW("ControlMaskGet", m_pfnControlMaskGet),
    SYSBAU_SEAM_ROW("ControlEventSet", m_pfnControlEventSet),
    SYSBAU_SEAM_ROW("ControlInfoGet", m_pfnControlInfoGet),
    SYSBAU_SEAM_ROW("CONTROL_INFOinit", m_pfnCONTROL_INFOinit),
    SYSBAU_SEAM_ROW("ControlTaskTimeoutSet", m_pfnControlTaskTimeoutSet),
    SYSBAU_SEAM_ROW("TaskStop", m_pfnTaskStop),
    SYSBAU_SEAM_ROW("TaskContinue", m_pfnTaskContinue),
    SYSBAU_SEAM_ROW("TaskStopGet", m_pfnTaskStopGet),
    SYSBAU_SEAM_ROW("PrgResetAndStart", m_pfnPrgResetAndStart),
    SYSBAU_SEAM_ROW("SercosEnableDbg", m_pfnSercosEnableDbg),
    SYSBAU_SEAM_ROW("SercosDisableDbg", m_pfnSercosDisableDbg),
    SYSBAU_SEAM_ROW("SysCallFunctionBlockByIndex", m_pfnSysCallFunctionBlockByIndex),
    SYSBAU_SEAM_ROW("SysCallFunctionByIndex", m_pfnSysCallFunctionByIndex),
    SYSBAU_SEAM_ROW("INADDRinit", m_pfnINADDRinit),
    SYSBAU_SEAM_ROW("SOCKADDRESSinit", m_pfnSOCKADDRESSinit),
    SYSBAU_SEAM_ROW("SOCKET_LINGERinit", m_pfnSOCKET_LINGERinit),
    SYSBAU_SEAM_ROW("SOCKET_TIMEVALinit", m_pfnSOCKET_TIMEVALinit),
    SYSBAU_SEAM_ROW("SysSockRecv", m_pfnSysSockRecv),
    SYSBAU_SEAM_ROW("SysSockSend", m_pfnSysSockSend),
    SYSBAU_SEAM_ROW("SysSockRecvFrom", m_pfnSysSockRecvFrom),
    SYSBAU_SEAM_ROW("SysSockSendTo", m_pfnSysSockSendTo),
    SYSBAU_SEAM_ROW("SysSockAccept", m_pfnSysSockAccept),
    SYSBAU_SEAM_ROW("SysSockBind", m_pfnSysSockBind),
    SYSBAU_SEAM_ROW("SysSockClose", m_pfnSysSockClose),
    SYSBAU_SEAM_ROW("SysSockConnect", m_pfnSysSockConnect),
    SYSBAU_SEAM_ROW("SysSockCreate", m_pfnSysSockCreate),
    SYSBAU_SEAM_ROW("SysSockGetHostByName", m_pfnSysSockGetHostByName),
    SYSBAU_SEAM_ROW("SysSockGetHostName", m_pfnSysSockGetHostName),
    SYSBAU_SEAM_ROW("SysSockGetOption", m_pfnSysSockGetOption),
    SYSBAU_SEAM_ROW("SysSockHtonl", m_pfnSysSockHtonl),
    SYSBAU_SEAM_ROW("SysSockHtons", m_pfnSysSockHtons),
    SYSBAU_SEAM_ROW("SysSockInetAddr", m_pfnSysSockInetAddr),
    SYSBAU_SEAM_ROW("SysSockInetNtoa", m_pfnSysSockInetNtoa),
    SYSBAU_SEAM_ROW("SysSockIoctl", m_pfnSysSockIoctl),
    SYSBAU_SEAM_ROW("SysSockListen", m_pfnSysSockListen),
    SYSBAU_SEAM_ROW("SysSockNtohl", m_pfnSysSockNtohl),
    SYSBAU_SEAM_ROW("SysSockNtohs", m_pfnSysSockNtohs),
    SYSBAU_SEAM_ROW("SysSockSetIPAddress", m_pfnSysSockSetIPAddress),
    SYSBAU_SEAM_ROW("SysSockSetOption", m_pfnSysSockSetOption),
    SYSBAU_SEAM_ROW("SysSockShutdown", m_pfnSysSockShutdown),
    SYSBAU_SEAM_ROW("SysCallbackRegister", m_pfnSysCallbackRegister),
    SYSBAU_SEAM_ROW("SysCallbackUnregister", m_pfnSysCallbackUnregister),
    SYSBAU_SEAM_ROW("SysSockConnectWithTimeout", m_pfnSysSockConnectWithTimeout),
    SYSBAU_SEAM_ROW("SOCKET_LINGER_8init", m_pfnSOCKET_LINGER_8init),
    SYSBAU_SEAM_ROW("SOCKET_IP_MREQinit", m_pfnSOCKET_IP_MREQinit),
    SYSBAU_ROW("VxWorksOpen", &VxWorksOpen),
    SYSBAU_ROW("VxWorksClose", &VxWorksClose),
    SYSBAU_ROW("VxWorksIoctl", &VxWorksIoctl),
    SYSBAU_ROW("VxWorksRead", &VxWorksRead),
    SYSBAU_ROW("VxWorksWrite", &VxWorksWrite),
    SYSBAU_ROW("wvEvtLogStart", &::wvEvtLogStart),
    SYSBAU_ROW("wvEvtLogStop", &wvSysBauEvtLogStop),
    SYSBAU_ROW("wvEvtClassGet", &::wvEvtClassGet),
    SYSBAU_ROW("wvObjInstModeSet", &::wvObjInstModeSet),
    SYSBAU_ROW("wvObjInst", &::wvObjInst),
    SYSBAU_ROW("wvSigInst", &::wvSigInst),
    SYSBAU_ROW("wvEvent", static_cast<STATUS (*)(event_t, char*, size_t)>(&::wvEvent)),
    SYSBAU_ROW("wvUploadStart", &::wvUploadStart),
    SYSBAU_ROW("wvUploadStop", &::wvUploadStop),
    SYSBAU_ROW("wvBuffCreate", &wvBuffCreate),
    SYSBAU_ROW("wvBuffDestroy", &wvBuffDestroy),
    SYSBAU_ROW("wvDoc", &wvDoc),
    SYSBAU_ROW("wvOn1", &wvOn1Iec),
    SYSBAU_ROW("wvOff1", &wvOff1Iec),
};

constexpr int kRowCount = static_cast<int>(sizeof s_astRows / sizeof s_astRows[0]);
static_assert(kRowCount == 259);

// The function a row gives now. A marker-area row gives the runtime
// adapter's function once the component runtime is started, the legacy
// layer's before: a program resolved before the start keeps the legacy
// one.
T_SysBauFn RowFunction(const S_SysBauRow& rRow) {
  if (rRow.ppfnSeam == nullptr) return rRow.pfnFunction;
  if (rRow.pfnFunction != nullptr && CL_Vez2::m_bIsStarted) return rRow.pfnFunction;
  return *rRow.ppfnSeam;
}

}  // namespace

CL_SysBau::CL_SysBau() = default;

extern "C" {

uint32_t SysBauGetPtr(const char* pcName) {
  if (pcName == nullptr) return 0;
  for (const S_SysBauRow& rRow : s_astRows) {
    if (strcmp(rRow.pcName, pcName) != 0) continue;
    const uintptr_t ulAddr = reinterpret_cast<uintptr_t>(RowFunction(rRow));
    // A program patches 32 bits: an address above them would be called
    // cut, so such a row answers as unknown.
    if (ulAddr != 0 && ulAddr <= UINT32_MAX) return static_cast<uint32_t>(ulAddr);
    break;
  }
  printf("Systembaustein:\"%s\" nicht definiert!\n", pcName);
  fflush(stdout);
  return 0;
}

uint32_t SysBauGetPtrTest(const char* pcName) { return SysBauGetPtr(pcName); }

}  // extern "C"

namespace SysBauTable {

int RowCount() { return kRowCount; }

const char* RowName(int lRow) { return lRow >= 0 && lRow < kRowCount ? s_astRows[lRow].pcName : nullptr; }

T_SysBauFn* RowSeam(int lRow) { return lRow >= 0 && lRow < kRowCount ? s_astRows[lRow].ppfnSeam : nullptr; }

}  // namespace SysBauTable
