#include "CmpOrimSystemInterfaceIec.h"

#include <cstring>

#include "CmpOrimIecNeighbours.h"
#include "ComIec.h"
#include "Diag.h"
#include "GlobalSeams.h"
#include "IECFile.h"
#include "IoDrvOrim.h"
#include "Kel7Identifizierbar.h"
#include "LogGebContr.h"
#include "Logger.h"
#include "NvramController.h"
#include "ObjVerwBootStatus.h"
#include "ObjVerwObjektContr.h"
#include "PhyGeb.h"
#include "ProfilContr.h"
#include "Quorvane.h"
#include "RTC.h"
#include "Sercos3DeviceIecLib.h"
#include "Setpos.h"
#include "SumEncInContr.h"
#include "SumMEncInContr.h"
#include "Vez2.h"
#include "intLib.h"

namespace {

using N = CL_CmpOrimIecNeighbours;
constexpr int kSystemFunctions = 15;
constexpr int kLegacyLayer = 28;
constexpr int kBoardDevices = 19;
constexpr int kFileSystem = 20;

}  // namespace

#define CMPORIMSYSTEMINTERFACEIEC_SEAM(Member, Provider, Subsystem) \
  GLOBAL_SEAM_DEFINE(CL_CmpOrimIecNeighbours, Member, Provider, Subsystem, E_SeamNeed::WhenProviderBuilt)
CMPORIMSYSTEMINTERFACEIEC_SEAM(m_pfnFastTaskTimeout, "system functions", kSystemFunctions);
CMPORIMSYSTEMINTERFACEIEC_SEAM(m_pfnWaitTime, "system functions", kSystemFunctions);
CMPORIMSYSTEMINTERFACEIEC_SEAM(m_pfnTestAndSet, "system functions", kSystemFunctions);
CMPORIMSYSTEMINTERFACEIEC_SEAM(m_pfnGetCPUID, "system functions", kSystemFunctions);
CMPORIMSYSTEMINTERFACEIEC_SEAM(m_pfnGetTSC, "system functions", kSystemFunctions);
CMPORIMSYSTEMINTERFACEIEC_SEAM(m_pfnGetNsPerCPUClockCycle, "system functions", kSystemFunctions);
CMPORIMSYSTEMINTERFACEIEC_SEAM(m_pfnSysSymFindByName, "system functions", kSystemFunctions);
CMPORIMSYSTEMINTERFACEIEC_SEAM(m_pfnSysCallFuncByName, "system functions", kSystemFunctions);
CMPORIMSYSTEMINTERFACEIEC_SEAM(m_pfnSysStartFunc, "system functions", kSystemFunctions);
CMPORIMSYSTEMINTERFACEIEC_SEAM(m_pfnRemoteUserIdSet, "system functions", kSystemFunctions);
CMPORIMSYSTEMINTERFACEIEC_SEAM(m_pfnRemoteDeviceCreate, "system functions", kSystemFunctions);
CMPORIMSYSTEMINTERFACEIEC_SEAM(m_pfnCycleCheckSet, "system functions", kSystemFunctions);
CMPORIMSYSTEMINTERFACEIEC_SEAM(m_pfnCycleCheckTimeSet, "system functions", kSystemFunctions);
CMPORIMSYSTEMINTERFACEIEC_SEAM(m_pfnCycleCheckTimeGet, "system functions", kSystemFunctions);
CMPORIMSYSTEMINTERFACEIEC_SEAM(m_pfnCycleCheckTimeSetByName, "system functions", kSystemFunctions);
CMPORIMSYSTEMINTERFACEIEC_SEAM(m_pfnCycleCheckTimeGetByName, "system functions", kSystemFunctions);
CMPORIMSYSTEMINTERFACEIEC_SEAM(m_pfnSysShutdown, "system functions", kSystemFunctions);
CMPORIMSYSTEMINTERFACEIEC_SEAM(m_pfnGetParameter, "system functions", kSystemFunctions);
CMPORIMSYSTEMINTERFACEIEC_SEAM(m_pfnSetParameter, "system functions", kSystemFunctions);
CMPORIMSYSTEMINTERFACEIEC_SEAM(m_pfnGetObjLogAdrByName, "system functions", kSystemFunctions);
CMPORIMSYSTEMINTERFACEIEC_SEAM(m_pfnGetObjNameByLogAdr, "system functions", kSystemFunctions);
CMPORIMSYSTEMINTERFACEIEC_SEAM(m_pfnSysSaveParameter, "system functions", kSystemFunctions);
CMPORIMSYSTEMINTERFACEIEC_SEAM(m_pfnGetPosition, "system functions", kSystemFunctions);
CMPORIMSYSTEMINTERFACEIEC_SEAM(m_pfnGetPositionAddr, "system functions", kSystemFunctions);
CMPORIMSYSTEMINTERFACEIEC_SEAM(m_pfnGetVelocity, "system functions", kSystemFunctions);
CMPORIMSYSTEMINTERFACEIEC_SEAM(m_pfnPosVelTimeGet, "system functions", kSystemFunctions);
CMPORIMSYSTEMINTERFACEIEC_SEAM(m_pfnPosVelTimeEnable, "system functions", kSystemFunctions);
CMPORIMSYSTEMINTERFACEIEC_SEAM(m_pfnSetMasterEncoder, "system functions", kSystemFunctions);
CMPORIMSYSTEMINTERFACEIEC_SEAM(m_pfnCSpline, "system functions", kSystemFunctions);
CMPORIMSYSTEMINTERFACEIEC_SEAM(m_pfnCSpline2, "system functions", kSystemFunctions);
CMPORIMSYSTEMINTERFACEIEC_SEAM(m_pfnCSpline3, "system functions", kSystemFunctions);
CMPORIMSYSTEMINTERFACEIEC_SEAM(m_pfnSetTaskPriority, "fast tasks", kSystemFunctions);
CMPORIMSYSTEMINTERFACEIEC_SEAM(m_pfnTPEdge, "system functions", kSystemFunctions);
CMPORIMSYSTEMINTERFACEIEC_SEAM(m_pfnTPOff, "system functions", kSystemFunctions);
CMPORIMSYSTEMINTERFACEIEC_SEAM(m_pfnTPReset, "system functions", kSystemFunctions);
CMPORIMSYSTEMINTERFACEIEC_SEAM(m_pfnSyncReadSlaveUserData, "system functions", kSystemFunctions);
CMPORIMSYSTEMINTERFACEIEC_SEAM(m_pfnSyncReadMasterUserData, "system functions", kSystemFunctions);
CMPORIMSYSTEMINTERFACEIEC_SEAM(m_pfnSyncReadDataInUserData, "system functions", kSystemFunctions);
CMPORIMSYSTEMINTERFACEIEC_SEAM(m_pfnSyncWriteSlaveUserData, "system functions", kSystemFunctions);
CMPORIMSYSTEMINTERFACEIEC_SEAM(m_pfnSyncWriteMasterUserData, "system functions", kSystemFunctions);
CMPORIMSYSTEMINTERFACEIEC_SEAM(m_pfnSyncWriteDataOutUserData, "system functions", kSystemFunctions);
CMPORIMSYSTEMINTERFACEIEC_SEAM(m_pfnTaskStop, "legacy runtime layer", kLegacyLayer);
CMPORIMSYSTEMINTERFACEIEC_SEAM(m_pfnTaskStopGet, "legacy runtime layer", kLegacyLayer);
CMPORIMSYSTEMINTERFACEIEC_SEAM(m_pfnPrgResetAndStart, "legacy runtime layer", kLegacyLayer);
CMPORIMSYSTEMINTERFACEIEC_SEAM(m_pfnMemoryCmp, "legacy runtime layer", kLegacyLayer);
CMPORIMSYSTEMINTERFACEIEC_SEAM(m_pfnMemoryMove, "legacy runtime layer", kLegacyLayer);
CMPORIMSYSTEMINTERFACEIEC_SEAM(m_pfnMemorySet, "legacy runtime layer", kLegacyLayer);
CMPORIMSYSTEMINTERFACEIEC_SEAM(m_pfnMemorySwap, "legacy runtime layer", kLegacyLayer);
CMPORIMSYSTEMINTERFACEIEC_SEAM(m_pfnDynIECDataAlloc, "legacy runtime layer", kLegacyLayer);
CMPORIMSYSTEMINTERFACEIEC_SEAM(m_pfnDynIECDataFree, "legacy runtime layer", kLegacyLayer);
CMPORIMSYSTEMINTERFACEIEC_SEAM(m_pfnDisplayModeSet_IEC, "front display", kBoardDevices);
CMPORIMSYSTEMINTERFACEIEC_SEAM(m_pfnDisplayModeGet, "front display", kBoardDevices);
CMPORIMSYSTEMINTERFACEIEC_SEAM(m_pfnDisplayClear, "front display", kBoardDevices);
CMPORIMSYSTEMINTERFACEIEC_SEAM(m_pfnDisplayClearLine, "front display", kBoardDevices);
CMPORIMSYSTEMINTERFACEIEC_SEAM(m_pfnDisplayLineWrite, "front display", kBoardDevices);
CMPORIMSYSTEMINTERFACEIEC_SEAM(m_pfnDisplayMessageWrite, "front display", kBoardDevices);
CMPORIMSYSTEMINTERFACEIEC_SEAM(m_pfnDisplayRefreshed, "front display", kBoardDevices);
CMPORIMSYSTEMINTERFACEIEC_SEAM(m_pfnDisplayButtonsGet, "front display", kBoardDevices);
CMPORIMSYSTEMINTERFACEIEC_SEAM(m_pfnOpen_ReadFile, "IEC file object", kFileSystem);
CMPORIMSYSTEMINTERFACEIEC_SEAM(m_pfnOpen_WriteFile, "IEC file object", kFileSystem);
CMPORIMSYSTEMINTERFACEIEC_SEAM(m_pfnAppendToWriteFile, "IEC file object", kFileSystem);
CMPORIMSYSTEMINTERFACEIEC_SEAM(m_pfnReadFromFile, "IEC file object", kFileSystem);
CMPORIMSYSTEMINTERFACEIEC_SEAM(m_pfnReadFromFileWithLen, "IEC file object", kFileSystem);
CMPORIMSYSTEMINTERFACEIEC_SEAM(m_pfnWriteToFile, "IEC file object", kFileSystem);
CMPORIMSYSTEMINTERFACEIEC_SEAM(m_pfnFileSeek, "IEC file object", kFileSystem);
CMPORIMSYSTEMINTERFACEIEC_SEAM(m_pfnCloseFile, "IEC file object", kFileSystem);
CMPORIMSYSTEMINTERFACEIEC_SEAM(m_pfnDeleteFile, "IEC file object", kFileSystem);
CMPORIMSYSTEMINTERFACEIEC_SEAM(m_pfnExistIECFile, "file system directories", kFileSystem);
CMPORIMSYSTEMINTERFACEIEC_SEAM(m_pfnExistIECDir, "file system directories", kFileSystem);
CMPORIMSYSTEMINTERFACEIEC_SEAM(m_pfnCopyIECFile, "file system directories", kFileSystem);
CMPORIMSYSTEMINTERFACEIEC_SEAM(m_pfnRenameIECFile, "file system directories", kFileSystem);
CMPORIMSYSTEMINTERFACEIEC_SEAM(m_pfnCreateDir, "file system directories", kFileSystem);
CMPORIMSYSTEMINTERFACEIEC_SEAM(m_pfnDeleteDir, "file system directories", kFileSystem);
CMPORIMSYSTEMINTERFACEIEC_SEAM(m_pfnDirListCreate, "file system directories", kFileSystem);
CMPORIMSYSTEMINTERFACEIEC_SEAM(m_pfnDirListEntryGet, "file system directories", kFileSystem);
CMPORIMSYSTEMINTERFACEIEC_SEAM(m_pfnDeleteDirFileIec, "file system", kFileSystem);
CMPORIMSYSTEMINTERFACEIEC_SEAM(m_pfnGetDirSizeIec, "file system", kFileSystem);
CMPORIMSYSTEMINTERFACEIEC_SEAM(m_pfnGetFreeDiskSpaceIec, "file system", kFileSystem);
CMPORIMSYSTEMINTERFACEIEC_SEAM(m_pfnGetTotalDiskSpaceIec, "file system", kFileSystem);
CMPORIMSYSTEMINTERFACEIEC_SEAM(m_pfnGetLabelIec, "file system", kFileSystem);
CMPORIMSYSTEMINTERFACEIEC_SEAM(m_pfnBackupAllFilesIec, "file system", kFileSystem);
CMPORIMSYSTEMINTERFACEIEC_SEAM(m_pfnRestoreFilesIec, "file system", kFileSystem);
#undef CMPORIMSYSTEMINTERFACEIEC_SEAM

RTS_UI8 UpdateIoExtendedConfiguration(UpdateIoExtendedConfiguration_struct* p) {
  p->bResult = static_cast<RTS_UI8>(CL_IoDrvOrim::UpdateIoExtendedConfigurationIec(p->pList.get(), p->diCount));
  return p->bResult;
}

RTS_I32 ProfilLoad(ProfilLoad_struct* p) {
  // The program's text need not end inside its field.
  char acName[sizeof p->sName + 1];
  memcpy(acName, p->sName, sizeof p->sName);
  acName[sizeof p->sName] = '\0';
  p->diResult = CL_ProfilContr::IecProfilLoad(acName);
  return p->diResult;
}

RTS_I32 ProfilDelete(ProfilDelete_struct* p) {
  p->diResult = CL_ProfilContr::IecProfilDelete(p->diProfileID);
  return p->diResult;
}

RTS_I32 ProfilCompute(ProfilCompute_struct* p) {
  p->diResult =
      CL_ProfilContr::IecProfilCompute(p->diProfileID, p->lrX, p->lrX0, p->lrY0, p->lrXScale, p->lrYScale, p->plrY.get());
  return p->diResult;
}

RTS_I32 ProfilSetKoeff(ProfilSetKoeff_struct* p) {
  p->diResult = CL_ProfilContr::IecProfilSetKoeff(p->diProfileID, p->lrKoeff[0], p->lrKoeff[1], p->lrKoeff[2],
                                                  p->lrKoeff[3], p->lrKoeff[4]);
  return p->diResult;
}

RTS_I32 ProfilSetC(ProfilSetC_struct* p) {
  p->diResult = CL_ProfilContr::IecProfilSetC(p->diProfileID, p->lrC);
  return p->diResult;
}

RTS_I32 ProfilSetLambda(ProfilSetLambda_struct* p) {
  p->diResult = CL_ProfilContr::IecProfilSetLambda(p->diProfileID, p->lrLambda);
  return p->diResult;
}

RTS_I32 ProfilSetParam(ProfilSetParam_struct* p) {
  Ptr32<double>* v = p->plrValue;
  p->diResult = CL_ProfilContr::IecProfilSetParam(p->diProfileID, p->diMirror, p->diParamCode, v[0].get(),
                                                  v[1].get(), v[2].get(), v[3].get(), v[4].get(), v[5].get(),
                                                  v[6].get());
  return p->diResult;
}

RTS_UI8 GetNVRamStatus(GetNVRamStatus_struct* p) {
  // The controller records the call itself while recording is on.
  p->bResult = CL_NvramController::GetNVRamStatus() ? 1 : 0;
  return p->bResult;
}

/* ---- diagnosis messages ------------------------------------------------------------ */

namespace {

// The diagnosis manager's operation; -1 before the boot made it.
template <class F>
RTS_I32 WithDiag(RTS_I32& rResult, F call) {
  return CmpOrimIecManagerCall(g_pDiag, rResult, RTS_I32{-1}, call);
}

}  // namespace

static RTS_I32 DiagMsgWrite(DiagMsgWrite_struct* p) {
  const char* pcText = CmpOrimIecText(p->sText);
  return WithDiag(p->Result, [&](CL_Diag& d) { return d.DiagMsgWrite(p->diClass, pcText); });
}

static RTS_I32 DiagUserMsgWrite(DiagUserMsgWrite_struct* p) {
  const char* pcText = CmpOrimIecText(p->sText);
  return WithDiag(p->Result, [&](CL_Diag& d) { return d.DiagUserMsgWrite(p->diClass, p->diNumber, pcText); });
}

static RTS_I32 DiagMsgRead(DiagMsgRead_struct* p) {
  p->Result = DiagMsgReadIec(p->diIndex, p->pdiCode.get(), p->pdiClass.get(), p->pstSource.get());
  return p->Result;
}

static RTS_I32 DiagQuit(DiagQuit_struct* p) {
  return WithDiag(p->Result, [](CL_Diag& d) { return d.DiagQuit(); });
}

static RTS_I32 DiagFlush(DiagFlush_struct* p) {
  return WithDiag(p->Result, [](CL_Diag& d) { return d.DiagFlush(); });
}

static RTS_I32 DiagNoQuitSet(DiagNoQuitSet_struct* p) {
  return WithDiag(p->Result, [p](CL_Diag& d) { return d.DiagNoQuitSet(p->diCode); });
}

static RTS_I32 DiagNoQuitReset(DiagNoQuitReset_struct* p) {
  return WithDiag(p->Result, [p](CL_Diag& d) { return d.DiagNoQuitReset(p->diCode); });
}

static RTS_I32 DiagNoQuitRead(DiagNoQuitRead_struct* p) {
  return WithDiag(p->Result, [p](CL_Diag& d) { return d.DiagNoQuitRead(p->diCode); });
}

static RTS_I32 DiagConfigSet(DiagConfigSet_struct* p) {
  return WithDiag(p->Result, [p](CL_Diag& d) { return d.DiagConfigSet(p->diCode, p->diClass); });
}

static RTS_I32 DiagConfigRead(DiagConfigRead_struct* p) {
  return WithDiag(p->Result, [p](CL_Diag& d) { return d.DiagConfigRead(p->diCode); });
}

static RTS_I32 DiagConfigSet2(DiagConfigSet2_struct* p) {
  p->Result = DiagConfigSet2Iec(p->diCode, p->diClass, p->stObject, p->diAdditional);
  return p->Result;
}

static RTS_I32 DiagConfigRead2(DiagConfigRead2_struct* p) {
  p->Result = DiagConfigRead2Iec(p->diCode, p->stObject, p->pdiClass.get(), p->pdiAdditional.get());
  return p->Result;
}

static RTS_UI8 SysUserCallStack(SysUserCallStack_struct* p) {
  CL_IoDrvOrim::SysUserCallStackIec(p->diValue);
  p->bResult = 0;
  return p->bResult;
}

/* ---- message log ------------------------------------------------------------------- */

static RTS_I32 MsgLogInsert(MsgLogInsert_struct* p) {
  CmpOrimIecText(p->sText);
  p->Result = MsgLogInsert(p->sText);
  return p->Result;
}

static RTS_I32 MsgLogSave(MsgLogSave_struct* p) {
  CmpOrimIecText(p->sName);
  p->Result = MsgLogSave(p->sName, p->bOption);
  return p->Result;
}

static RTS_I32 MsgLogDelete(MsgLogDelete_struct* p) {
  CmpOrimIecText(p->sText);
  p->Result = MsgLogDelete(p->sText);
  return p->Result;
}

static RTS_I32 MsgLogReset(MsgLogReset_struct* p) {
  MsgLogReset();
  p->Result = 0;
  return p->Result;
}

/* ---- front display and keys -------------------------------------------------------- */

static RTS_I32 DisplayModeSet(DisplayModeSet_struct* p) {
  p->Result = N::m_pfnDisplayModeSet_IEC(p->diMode);
  return p->Result;
}

static RTS_I32 DisplayModeGet(DisplayModeGet_struct* p) {
  p->Result = N::m_pfnDisplayModeGet();
  return p->Result;
}

static RTS_I32 DisplayClear(DisplayClear_struct* p) {
  p->Result = N::m_pfnDisplayClear();
  return p->Result;
}

static RTS_I32 DisplayClearLine(DisplayClearLine_struct* p) {
  p->Result = N::m_pfnDisplayClearLine(p->iLine);
  return p->Result;
}

static RTS_I32 DisplayLineWrite(DisplayLineWrite_struct* p) {
  p->Result = N::m_pfnDisplayLineWrite(p->iLine, p->iColumn, CmpOrimIecText(p->sText));
  return p->Result;
}

static RTS_I32 DisplayMessageWrite(DisplayMessageWrite_struct* p) {
  p->Result = N::m_pfnDisplayMessageWrite(p->iLine, p->iColumn, CmpOrimIecText(p->sText), p->byOption);
  return p->Result;
}

static RTS_I32 DisplayRefreshed(DisplayRefreshed_struct* p) {
  p->Result = N::m_pfnDisplayRefreshed(p->pbyValue.get());
  return p->Result;
}

static RTS_I32 DisplayButtonsGet(DisplayButtonsGet_struct* p) {
  p->Result = N::m_pfnDisplayButtonsGet(p->pbyValue.get());
  return p->Result;
}

/* ---- tasks and cycle supervision --------------------------------------------------- */

static RTS_I32 SetTaskPriority(SetTaskPriority_struct* p) {
  p->Result = N::m_pfnSetTaskPriority(p->wTaskKind, p->diPriority);
  return p->Result;
}

static RTS_I32 TaskStop(TaskStop_struct* p) {
  p->Result = N::m_pfnTaskStop(CmpOrimIecText(p->sTask), p->byOption);
  return p->Result;
}

static RTS_I32 TaskStopGet(TaskStopGet_struct* p) {
  p->Result = N::m_pfnTaskStopGet(CmpOrimIecText(p->sName));
  return p->Result;
}

static RTS_I32 VezTaskGetPriority(VezTaskGetPriority_struct* p) {
  p->Result = CL_Vez2::VezTaskGetPriorityIec();
  return p->Result;
}

static RTS_I32 VezTaskGetInterval(VezTaskGetInterval_struct* p) {
  p->Result = CL_Vez2::VezTaskGetIntervalIec();
  return p->Result;
}

static RTS_I32 VezTaskGetCurrentInterval(VezTaskGetCurrentInterval_struct* p) {
  p->Result = CL_Vez2::VezTaskGetCurrentIntervalIec();
  return p->Result;
}

static RTS_I32 VezTaskGetCycleCount(VezTaskGetCycleCount_struct* p) {
  p->Result = CL_Vez2::VezTaskGetCycleCountIec();
  return p->Result;
}

static RTS_I32 CycleCheckSet(CycleCheckSet_struct* p) {
  p->Result = N::m_pfnCycleCheckSet(p->byOn);
  return p->Result;
}

static RTS_I32 CycleCheckTimeSet(CycleCheckTimeSet_struct* p) {
  p->Result = N::m_pfnCycleCheckTimeSet(p->diTime, p->diSensitivity);
  return p->Result;
}

static RTS_I32 CycleCheckTimeGet(CycleCheckTimeGet_struct* p) {
  p->Result = N::m_pfnCycleCheckTimeGet(p->pdiTime.get(), p->pdiSensitivity.get());
  return p->Result;
}

static RTS_I32 CycleCheckTimeSetByName(CycleCheckTimeSetByName_struct* p) {
  p->Result = N::m_pfnCycleCheckTimeSetByName(CmpOrimIecText(p->sTask), p->diTime, p->diSensitivity);
  return p->Result;
}

static RTS_I32 CycleCheckTimeGetByName(CycleCheckTimeGetByName_struct* p) {
  p->Result = N::m_pfnCycleCheckTimeGetByName(CmpOrimIecText(p->sTask), p->pdiTime.get(), p->pdiSensitivity.get());
  return p->Result;
}

static RTS_I32 FastTaskTimeout(FastTaskTimeout_struct* p) {
  p->Result = N::m_pfnFastTaskTimeout();
  return p->Result;
}

static RTS_I32 WaitTime(WaitTime_struct* p) {
  p->Result = N::m_pfnWaitTime(p->rMilliseconds);
  return p->Result;
}

static RTS_I32 PrgResetAndStart(PrgResetAndStart_struct* p) {
  p->Result = N::m_pfnPrgResetAndStart();
  return p->Result;
}

/* ---- locks ------------------------------------------------------------------------- */

static RTS_I32 SysIntLock(SysIntLock_struct* p) {
  p->Result = intLock();
  return p->Result;
}

static RTS_I32 SysIntUnLock(SysIntUnLock_struct* p) {
  intUnlock(static_cast<int>(p->udiKey));
  p->Result = 0;
  return p->Result;
}

static RTS_UI8 TestAndSet(TestAndSet_struct* p) {
  p->bResult = static_cast<RTS_UI8>(N::m_pfnTestAndSet(p->pbyFlag.get()));
  return p->bResult;
}

/* ---- processor, clocks and time ---------------------------------------------------- */

static RTS_I32 GetCPUID(GetCPUID_struct* p) {
  p->Result = N::m_pfnGetCPUID();
  return p->Result;
}

static RTS_I32 GetTSC(GetTSC_struct* p) {
  p->Result = N::m_pfnGetTSC();
  return p->Result;
}

static double GetNsPerCPUClockCycle(GetNsPerCPUClockCycle_struct* p) {
  p->lrResult = N::m_pfnGetNsPerCPUClockCycle();
  return p->lrResult;
}

static RTS_I32 GetTimeOfDay(GetTimeOfDay_struct* p) {
  p->Result = CL_RTCController::GetTimeOfDay();
  return p->Result;
}

/* ---- memory and the marker area ---------------------------------------------------- */

static RTS_I32 MemoryCmp(MemoryCmp_struct* p) {
  p->Result = N::m_pfnMemoryCmp(p->p1.get(), p->p2.get(), p->udiLength);
  return p->Result;
}

static RTS_I32 MemoryMove(MemoryMove_struct* p) {
  p->Result = N::m_pfnMemoryMove(p->pDest.get(), p->pSrc.get(), p->udiLength);
  return p->Result;
}

static RTS_I32 MemorySet(MemorySet_struct* p) {
  p->Result = N::m_pfnMemorySet(p->pDest.get(), p->byValue, p->udiLength);
  return p->Result;
}

static RTS_UI8 MemorySwap(MemorySwap_struct* p) {
  p->bResult = static_cast<RTS_UI8>(N::m_pfnMemorySwap(p->p.get(), p->diBytes));
  return p->bResult;
}

static RTS_I32 DynIECDataAlloc(DynIECDataAlloc_struct* p) {
  // A block the record cannot address is no block for the program.
  uint32_t ulAddr = 0;
  Addr32From(N::m_pfnDynIECDataAlloc(p->udiSize), &ulAddr);
  p->Result = static_cast<RTS_I32>(ulAddr);
  return p->Result;
}

static RTS_UI8 DynIECDataFree(DynIECDataFree_struct* p) {
  p->bResult = static_cast<RTS_UI8>(N::m_pfnDynIECDataFree(p->pudiBlock.get()));
  return p->bResult;
}

static RTS_I32 MAreaRead(MAreaRead_struct* p) {
  p->Result = CL_Vez2::MAreaRead(p->udiOffset, p->wLength, p->pData.get());
  return p->Result;
}

static RTS_I32 MAreaWrite(MAreaWrite_struct* p) {
  p->Result = CL_Vez2::MAreaWrite(p->udiOffset, p->wLength, p->pData.get());
  return p->Result;
}

static RTS_I32 MAreaWriteAccessGet(MAreaWriteAccessGet_struct* p) {
  p->Result = CL_Vez2::IecMAreaWriteAccessGet(p->pudiStart.get(), p->pudiLength.get());
  return p->Result;
}

static RTS_I32 MAreaWriteAccessSet(MAreaWriteAccessSet_struct* p) {
  p->Result = CL_Vez2::MAreaWriteAccessSet(p->udiStart, p->udiLength);
  return p->Result;
}

/* ---- calling by name, system control ----------------------------------------------- */

static RTS_I32 SysSymFindByName(SysSymFindByName_struct* p) {
  p->Result = N::m_pfnSysSymFindByName(CmpOrimIecText(p->sName));
  return p->Result;
}

static RTS_I32 SysCallFuncByName(SysCallFuncByName_struct* p) {
  const RTS_I32* a = p->adiArgs;
  p->Result = N::m_pfnSysCallFuncByName(CmpOrimIecText(p->sName), a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7],
                                        a[8], a[9], p->pdiReturn.get());
  return p->Result;
}

static RTS_I32 SysStartFunc(SysStartFunc_struct* p) {
  const RTS_I32* a = p->adiArgs;
  p->Result = N::m_pfnSysStartFunc(p->pFunction.get(), a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9]);
  return p->Result;
}

static RTS_I32 SysReset(SysReset_struct* p) {
  return CmpOrimIecManagerCall(g_pQuorvane, p->Result, RTS_I32{-1}, [](CL_Quorvane& q) {
    q.SysReset();
    return 0;
  });
}

static RTS_I32 SysShutdown(SysShutdown_struct* p) {
  p->Result = N::m_pfnSysShutdown();
  return p->Result;
}

static RTS_I32 GetQuorvaneBootState(GetQuorvaneBootState_struct* p) {
  p->Result = CL_ObjVerwBootStatus::GetQuorvaneBootState() ? 1 : 0;
  return p->Result;
}

static RTS_I32 RemoteUserIdSet(RemoteUserIdSet_struct* p) {
  p->Result = N::m_pfnRemoteUserIdSet(CmpOrimIecText(p->sFirst), CmpOrimIecText(p->sSecond));
  return p->Result;
}

static RTS_I32 RemoteDeviceCreate(RemoteDeviceCreate_struct* p) {
  p->Result = N::m_pfnRemoteDeviceCreate(CmpOrimIecText(p->sFirst), CmpOrimIecText(p->sSecond));
  return p->Result;
}

/* ---- serial ports ------------------------------------------------------------------ */

namespace {

// The IEC side of the port at the record's address, or null; the result
// is preset to "none".
template <class R>
CL_ComIec* Port(R* p, const char* pcSignature) {
  const S_LogicalAddress stLogAdr = p->stLogAdr;
  p->Result = CL_ComIec::kNoneBound;
  return CmpOrimIecFindObject<CL_ComIec>(pcSignature, static_cast<RTS_UI16>(CL_ComIec::kModuleType), stLogAdr);
}

}  // namespace

RTS_I32 ComIecOpen(ComIecOpen_struct* p) {
  if (CL_ComIec* pCom = Port(p, __PRETTY_FUNCTION__)) p->Result = pCom->ComIecOpen();
  return p->Result;
}

RTS_I32 ComIecClose(ComIecClose_struct* p) {
  if (CL_ComIec* pCom = Port(p, __PRETTY_FUNCTION__)) p->Result = pCom->ComIecClose();
  return p->Result;
}

RTS_I32 ComIecGetReadCount(ComIecGetReadCount_struct* p) {
  if (CL_ComIec* pCom = Port(p, __PRETTY_FUNCTION__)) p->Result = pCom->ComIecGetReadCount();
  return p->Result;
}

RTS_I32 ComIecRead(ComIecRead_struct* p) {
  if (CL_ComIec* pCom = Port(p, __PRETTY_FUNCTION__)) p->Result = pCom->ComIecRead(p->pbyBuffer.get(), p->lLength);
  return p->Result;
}

RTS_I32 ComIecWrite(ComIecWrite_struct* p) {
  if (CL_ComIec* pCom = Port(p, __PRETTY_FUNCTION__)) p->Result = pCom->ComIecWrite(p->pbyBuffer.get(), p->lLength);
  return p->Result;
}

RTS_I32 ComIecIoctl(ComIecIoctl_struct* p) {
  if (CL_ComIec* pCom = Port(p, __PRETTY_FUNCTION__)) p->Result = pCom->ComIecIoctl(p->lRequest, p->lArgument);
  return p->Result;
}

RTS_I32 ComIecFlush(ComIecFlush_struct* p) {
  if (CL_ComIec* pCom = Port(p, __PRETTY_FUNCTION__)) p->Result = pCom->ComIecFlush(p->byFirst, p->bySecond);
  return p->Result;
}

/* ---- logical addresses ------------------------------------------------------------- */

static RTS_I32 StLogicalAddressToLogAdr(StLogicalAddressToLogAdr_struct* p) {
  p->Result = StLogicalAddressToLogAdrIec(p->stLogAdr);
  return p->Result;
}

static RTS_I32 LogAdrToStLogicalAddress(LogAdrToStLogicalAddress_struct* p) {
  p->Result = LogAdrToStLogicalAddressIec(p->diLogAdr);
  return 0;
}

static RTS_UI8 IsStLogicalAddressValid(IsStLogicalAddressValid_struct* p) {
  p->bResult = IsStLogicalAddressValidIec(p->stLogAdr) != 0 ? 1 : 0;
  return p->bResult;
}

static RTS_UI8 CompareStLogicalAddress(CompareStLogicalAddress_struct* p) {
  p->bResult = CompareStLogicalAddressIec(p->stA, p->stB) != 0 ? 1 : 0;
  return p->bResult;
}

/* ---- objects and parameters by name and address ------------------------------------ */

static RTS_I32 GetObjLogAdrByName(GetObjLogAdrByName_struct* p) {
  p->Result = N::m_pfnGetObjLogAdrByName(CmpOrimIecText(p->sName));
  return 0;
}

static RTS_I32 GetObjInstanceLogAdrByName(GetObjInstanceLogAdrByName_struct* p) {
  p->Result = GetObjInstanceLogAdrByNameIec(CmpOrimIecText(p->sName));
  return 0;
}

static RTS_I32 GetParLogAdrByName(GetParLogAdrByName_struct* p) {
  p->Result = GetParLogAdrByNameIec(CmpOrimIecText(p->sName));
  return 0;
}

static RTS_I32 GetObjNameByLogAdr(GetObjNameByLogAdr_struct* p) {
  p->Result = N::m_pfnGetObjNameByLogAdr(p->stLogAdr, p->diSize, p->pcBuffer.get());
  return p->Result;
}

static RTS_I32 GetParentLogAdr(GetParentLogAdr_struct* p) {
  p->Result = GetParentLogAdrIec(p->stLogAdr);
  return 0;
}

static RTS_I32 GetChildrenLogAdr(GetChildrenLogAdr_struct* p) {
  p->Result = p->pstChildren ? GetChildrenLogAdrIec(p->stLogAdr, p->pstChildren.get()) : -1;
  return p->Result;
}

static RTS_I32 GetActualCountByLogAddr(GetActualCountByLogAddr_struct* p) {
  p->Result = GetActualCountByLogAddrIec(p->stLogAdr);
  return p->Result;
}

static RTS_I32 GetParNameByLogAdr(GetParNameByLogAdr_struct* p) {
  p->Result = p->pcBuffer ? GetParNameByLogAdrIec(p->stLogAdr, p->pcBuffer.get()) : -1;
  return p->Result;
}

static RTS_I32 GetParameter(GetParameter_struct* p) {
  p->Result = N::m_pfnGetParameter(p->stLogAdr, p->pBuffer.get(), p->diSize);
  return p->Result;
}

static RTS_I32 SetParameter(SetParameter_struct* p) {
  p->Result = N::m_pfnSetParameter(p->stLogAdr, p->pBuffer.get(), p->diSize);
  return p->Result;
}

static RTS_I32 SysSaveParByLogAddr(SysSaveParByLogAddr_struct* p) {
  p->Result = SysSaveParByLogAddrIec(&p->stLogAdr);
  return p->Result;
}

static RTS_I32 SysSaveParameter(SysSaveParameter_struct* p) {
  p->Result = N::m_pfnSysSaveParameter();
  return p->Result;
}

static RTS_I32 GetParameterDataAddr(GetParameterDataAddr_struct* p) {
  // The program's cells are 32 bits wide: the address goes in as such.
  void* pData = nullptr;
  int32_t lBit = 0;
  p->Result = CL_IoDrvOrim::GetParameterDataAddrIec(p->stLogAdr, &pData, &lBit);
  uint32_t ulData = 0;
  Addr32From(pData, &ulData);
  if (p->pudiFirst) *p->pudiFirst.get() = ulData;
  if (p->pudiSecond) *p->pudiSecond.get() = static_cast<RTS_UI32>(lBit);
  return p->Result;
}

static RTS_I32 GetParameterReadMethAddr(GetParameterReadMethAddr_struct* p) {
  p->Result = CL_IoDrvOrim::GetParameterReadMethAddrIec(p->stLogAdr, p->pudiFirst.get(), p->pudiSecond.get());
  return p->Result;
}

static RTS_I32 GetParameterWriteMethAddr(GetParameterWriteMethAddr_struct* p) {
  p->Result = CL_IoDrvOrim::GetParameterWriteMethAddrIec(p->stLogAdr, p->pudiFirst.get(), p->pudiSecond.get());
  return p->Result;
}

static RTS_I32 GetSetParameterWithAddr(GetSetParameterWithAddr_struct* p) {
  p->Result = CL_IoDrvOrim::GetSetParameterWithAddrIec(p->udiMethod, p->udiInstance, p->pArgument.get());
  return p->Result;
}

static RTS_I32 SetParameterReferenzPointerMeth(SetParameterReferenzPointerMeth_struct* p) {
  // The record begins with the method: the callee reads it there. No
  // method is nothing to call, now or later.
  p->Result = p->udiMethod == 0 ? -1 : CL_IoDrvOrim::SetParameterReferenzPointerMethIec(p, p->udiInstance);
  return p->Result;
}

/* ---- positions, velocities and encoders -------------------------------------------- */

static double GetPosition(GetPosition_struct* p) {
  p->lrResult = N::m_pfnGetPosition(p->stLogAdr);
  return p->lrResult;
}

static RTS_I32 GetPositionAddr(GetPositionAddr_struct* p) {
  uint32_t ulAddr = 0;
  Addr32From(N::m_pfnGetPositionAddr(p->stLogAdr), &ulAddr);
  p->Result = static_cast<RTS_I32>(ulAddr);
  return p->Result;
}

static double GetVelocity(GetVelocity_struct* p) {
  p->lrResult = N::m_pfnGetVelocity(p->stLogAdr);
  return p->lrResult;
}

static RTS_I32 PosVelTimeEnable(PosVelTimeEnable_struct* p) {
  p->Result = N::m_pfnPosVelTimeEnable(p->stLogAdr, p->byEnable);
  return p->Result;
}

static RTS_I32 PosVelTimeGet(PosVelTimeGet_struct* p) {
  p->Result = N::m_pfnPosVelTimeGet(p->stLogAdr, p->plrPosition.get(), p->plrVelocity.get(), p->pudiTsc.get(),
                                    p->plrAge.get());
  return p->Result;
}

static RTS_I32 Setpos1(Setpos1_struct* p) {
  p->Result = Setpos1Iec(p->stLogAdr, p->wMode, p->lrValue);
  return p->Result;
}

static RTS_I32 Setpos2(Setpos2_struct* p) {
  p->Result = Setpos2Iec(p->stLogAdr1, p->wMode1, p->lrValue1, p->stLogAdr2, p->wMode2, p->lrValue2);
  return p->Result;
}

static RTS_I32 SetposGroup(SetposGroup_struct* p) {
  p->Result = SetposGroupIec(p->stList, p->diCount);
  return p->Result;
}

static RTS_I32 SetMasterEncoder(SetMasterEncoder_struct* p) {
  p->Result = N::m_pfnSetMasterEncoder(p->stSlave, p->stMaster);
  return p->Result;
}

static RTS_I32 SetSEncIn(SetSEncIn_struct* p) {
  return CmpOrimIecManagerCall(g_pSumEncInContr, p->Result, RTS_I32{-1}, [p](CL_SumEncInContr& c) {
    return c.SetSEncIn(CmpOrimIecPackLogAdr(p->stSlave), CmpOrimIecPackLogAdr(p->stMaster));
  });
}

static RTS_I32 SetSMEncIn(SetSMEncIn_struct* p) {
  return CmpOrimIecManagerCall(g_pSumMEncInContr, p->Result, RTS_I32{-1}, [p](CL_SumMEncInContr& c) {
    return c.SetSMEncIn(CmpOrimIecPackLogAdr(p->stSlave), CmpOrimIecPackLogAdr(p->stMaster));
  });
}

static RTS_I32 LEncPhaseStart(LEncPhaseStart_struct* p) {
  p->Result = LEncPhaseStartIec(p->stLogAdr, p->lrDistance, p->rVelocity, p->rAcceleration, p->rDeceleration,
                                p->wMode);
  return p->Result;
}

static RTS_I32 LEncPhaseStop(LEncPhaseStop_struct* p) {
  p->Result = LEncPhaseStopIec(p->stLogAdr, p->rDeceleration);
  return p->Result;
}

/* ---- touch probes ------------------------------------------------------------------ */

static RTS_I32 TPEdge(TPEdge_struct* p) {
  p->Result = N::m_pfnTPEdge(p->stProbe, p->stSource, p->diEdge, p->byVariant, p->lrLow, p->lrHigh);
  return p->Result;
}

static RTS_I32 TPOff(TPOff_struct* p) {
  p->Result = N::m_pfnTPOff(p->stLogAdr);
  return p->Result;
}

static RTS_I32 TPReset(TPReset_struct* p) {
  p->Result = N::m_pfnTPReset(p->stLogAdr);
  return p->Result;
}

/* ---- the physical encoder ---------------------------------------------------------- */

namespace {

// The physical encoder at the record's address, or null; the result is
// preset to "none".
template <class R>
CL_PhyGeb* PhyEnc(R* p, const char* pcSignature) {
  const S_LogicalAddress stLogAdr = p->stLogAdr;
  p->bResult = 0xFF;
  return CmpOrimIecFindObject<CL_PhyGeb>(pcSignature, static_cast<RTS_UI16>(CL_PhyGeb::kModuleType), stLogAdr);
}

}  // namespace

RTS_UI8 PhyEncGetType(PhyEncGetType_struct* p) {
  if (CL_PhyGeb* pEnc = PhyEnc(p, __PRETTY_FUNCTION__)) p->bResult = pEnc->PhyEncGetType() ? 1 : 0;
  return p->bResult;
}

RTS_UI8 PhyEncGetPosition2(PhyEncGetPosition2_struct* p) {
  if (CL_PhyGeb* pEnc = PhyEnc(p, __PRETTY_FUNCTION__)) p->bResult = pEnc->PhyEncGetPosition2() ? 1 : 0;
  return p->bResult;
}

RTS_UI8 PhyEncSetPosition2(PhyEncSetPosition2_struct* p) {
  if (CL_PhyGeb* pEnc = PhyEnc(p, __PRETTY_FUNCTION__)) p->bResult = pEnc->PhyEncSetPosition2(p->lrPosition) ? 1 : 0;
  return p->bResult;
}

RTS_UI8 PhyEncResetEncoder2(PhyEncResetEncoder2_struct* p) {
  if (CL_PhyGeb* pEnc = PhyEnc(p, __PRETTY_FUNCTION__)) p->bResult = pEnc->PhyEncResetEncoder2() ? 1 : 0;
  return p->bResult;
}

RTS_UI8 PhyEncGetErrorMessage(PhyEncGetErrorMessage_struct* p) {
  // The answer is written later, by the job: a null cell is refused.
  CL_PhyGeb* pEnc = PhyEnc(p, __PRETTY_FUNCTION__);
  if (pEnc != nullptr && p->pbyMessage) p->bResult = pEnc->PhyEncGetErrorMessage(p->pbyMessage.get()) ? 1 : 0;
  return p->bResult;
}

RTS_UI8 PhyEncGetCmdState2(PhyEncGetCmdState2_struct* p) {
  if (CL_PhyGeb* pEnc = PhyEnc(p, __PRETTY_FUNCTION__)) p->bResult = pEnc->PhyEncGetCmdState2();
  return p->bResult;
}

/* ---- segmented profiles and splines ------------------------------------------------ */

static RTS_I32 ProfilSegSetData(ProfilSegSetData_struct* p) {
  p->Result = !p->pdiProfileID || !p->pdiCount || !p->paPar
                  ? -1
                  : CL_ProfilContr::IecProfilSegSetData(p->pdiProfileID.get(), p->pdiCount.get(), p->paPar.get());
  return p->Result;
}

static RTS_I32 ProfilSegLoadById(ProfilSegLoadById_struct* p) {
  p->Result = !p->pdiCount || !p->palIds || !p->paPar
                  ? -1
                  : CL_ProfilContr::IecProfilSegLoadById(p->pdiCount.get(), p->palIds.get(), p->paPar.get());
  return p->Result;
}

static RTS_I32 CSpline2(CSpline2_struct* p) {
  CmpOrimIecText(p->sInput);
  CmpOrimIecText(p->sOutput);
  p->Result = N::m_pfnCSpline2(p->sInput, p->sOutput);
  return p->Result;
}

static RTS_I32 CSpline3(CSpline3_struct* p) {
  p->Result = N::m_pfnCSpline3(p->diType, p->diN, p->lrStartSlope, p->lrEndSlope, p->plrX.get(), p->plrY.get());
  return p->Result;
}

/* ---- user data of controller synchronisation --------------------------------------- */

static RTS_I32 SyncReadSlaveUserData(SyncReadSlaveUserData_struct* p) {
  p->Result = N::m_pfnSyncReadSlaveUserData(p->stModule, p->pBuffer.get(), p->wLength);
  return p->Result;
}

static RTS_I32 SyncReadMasterUserData(SyncReadMasterUserData_struct* p) {
  p->Result = N::m_pfnSyncReadMasterUserData(p->pBuffer.get(), p->wLength);
  return p->Result;
}

static RTS_I32 SyncReadDataInUserData(SyncReadDataInUserData_struct* p) {
  p->Result = N::m_pfnSyncReadDataInUserData(p->pBuffer.get(), p->wLength);
  return p->Result;
}

static RTS_I32 SyncWriteSlaveUserData(SyncWriteSlaveUserData_struct* p) {
  p->Result = N::m_pfnSyncWriteSlaveUserData(p->pBuffer.get(), p->wLength);
  return p->Result;
}

static RTS_I32 SyncWriteMasterUserData(SyncWriteMasterUserData_struct* p) {
  p->Result = N::m_pfnSyncWriteMasterUserData(p->pBuffer.get(), p->wLength);
  return p->Result;
}

static RTS_I32 SyncWriteDataOutUserData(SyncWriteDataOutUserData_struct* p) {
  p->Result = N::m_pfnSyncWriteDataOutUserData(p->pBuffer.get(), p->wLength);
  return p->Result;
}

/* ---- IEC data files ---------------------------------------------------------------- */

namespace {

// The file object's operation; -1 while the object registry has not made
// the object.
template <class F>
RTS_I32 WithIECFile(RTS_I32& rResult, F call) {
  return CmpOrimIecManagerCall(g_pIECFile, rResult, RTS_I32{-1}, [&](CL_IECFile& f) { return call(&f); });
}

}  // namespace

static RTS_I32 Open_ReadFile(Open_ReadFile_struct* p) {
  const char* pcName = CmpOrimIecText(p->sName);
  return WithIECFile(p->Result, [&](CL_IECFile* f) { return N::m_pfnOpen_ReadFile(f, pcName); });
}

static RTS_I32 Open_WriteFile(Open_WriteFile_struct* p) {
  const char* pcName = CmpOrimIecText(p->sName);
  return WithIECFile(p->Result, [&](CL_IECFile* f) { return N::m_pfnOpen_WriteFile(f, pcName); });
}

static RTS_I32 AppendToWriteFile(AppendToWriteFile_struct* p) {
  const char* pcName = CmpOrimIecText(p->sName);
  return WithIECFile(p->Result, [&](CL_IECFile* f) { return N::m_pfnAppendToWriteFile(f, pcName); });
}

static RTS_I32 ReadFromFile(ReadFromFile_struct* p) {
  return WithIECFile(p->Result,
                     [p](CL_IECFile* f) { return N::m_pfnReadFromFile(f, p->diHandle, p->pBuffer.get(), p->diLength); });
}

static RTS_I32 ReadFromFileWithLen(ReadFromFileWithLen_struct* p) {
  return WithIECFile(p->Result, [p](CL_IECFile* f) {
    return N::m_pfnReadFromFileWithLen(f, p->diHandle, p->pBuffer.get(), p->diLength);
  });
}

static RTS_I32 WriteToFile(WriteToFile_struct* p) {
  return WithIECFile(p->Result,
                     [p](CL_IECFile* f) { return N::m_pfnWriteToFile(f, p->diHandle, p->pBuffer.get(), p->diLength); });
}

static RTS_I32 FileSeek(FileSeek_struct* p) {
  return WithIECFile(p->Result,
                     [p](CL_IECFile* f) { return N::m_pfnFileSeek(f, p->diHandle, p->udiOffset, p->diOrigin); });
}

static RTS_I32 CloseFile(CloseFile_struct* p) {
  return WithIECFile(p->Result, [p](CL_IECFile* f) { return N::m_pfnCloseFile(f, p->diHandle); });
}

static RTS_I32 DeleteFile(DeleteFile_struct* p) {
  const char* pcName = CmpOrimIecText(p->sName);
  return WithIECFile(p->Result, [&](CL_IECFile* f) { return N::m_pfnDeleteFile(f, pcName); });
}

/* ---- directories, disks and backups ------------------------------------------------ */

#define CMPORIMSYSTEMINTERFACEIEC_NAME_ROW(Fn, Member)  \
  static RTS_I32 Fn(Fn##_struct* p) {                   \
    p->Result = N::Member(CmpOrimIecText(p->sName));    \
    return p->Result;                                   \
  }
CMPORIMSYSTEMINTERFACEIEC_NAME_ROW(ExistsFile, m_pfnExistIECFile)
CMPORIMSYSTEMINTERFACEIEC_NAME_ROW(ExistsDir, m_pfnExistIECDir)
CMPORIMSYSTEMINTERFACEIEC_NAME_ROW(CreateDir, m_pfnCreateDir)
CMPORIMSYSTEMINTERFACEIEC_NAME_ROW(DeleteDir, m_pfnDeleteDir)
CMPORIMSYSTEMINTERFACEIEC_NAME_ROW(DirListCreate, m_pfnDirListCreate)
#undef CMPORIMSYSTEMINTERFACEIEC_NAME_ROW

static RTS_I32 CopyFile(CopyFile_struct* p) {
  CmpOrimIecText(p->sFirst);
  CmpOrimIecText(p->sSecond);
  p->Result = N::m_pfnCopyIECFile(p->sFirst, p->sSecond);
  return p->Result;
}

static RTS_I32 RenameFile(RenameFile_struct* p) {
  CmpOrimIecText(p->sFirst);
  CmpOrimIecText(p->sSecond);
  p->Result = N::m_pfnRenameIECFile(p->sFirst, p->sSecond);
  return p->Result;
}

static RTS_I32 DeleteDirFile(DeleteDirFile_struct* p) {
  p->Result = N::m_pfnDeleteDirFileIec(CmpOrimIecText(p->sPath));
  return p->Result;
}

static RTS_I32 DirListEntryGet(DirListEntryGet_struct* p) {
  p->Result = N::m_pfnDirListEntryGet(p->diIndex, p->pEntry.get());
  return p->Result;
}

static RTS_I32 GetDirSize(GetDirSize_struct* p) {
  p->Result = N::m_pfnGetDirSizeIec(CmpOrimIecText(p->sPath), p->pullSize.get());
  return p->Result;
}

static RTS_I32 GetFreeDiskSpace(GetFreeDiskSpace_struct* p) {
  p->Result = N::m_pfnGetFreeDiskSpaceIec(CmpOrimIecText(p->sDevice), p->pullSize.get());
  return p->Result;
}

static RTS_I32 GetTotalDiskSpace(GetTotalDiskSpace_struct* p) {
  p->Result = N::m_pfnGetTotalDiskSpaceIec(CmpOrimIecText(p->sDevice), p->pullSize.get());
  return p->Result;
}

static RTS_I32 GetLabel(GetLabel_struct* p) {
  p->Result = N::m_pfnGetLabelIec(CmpOrimIecText(p->sDevice), p->pcLabel.get());
  return p->Result;
}

static RTS_I32 BackupAllFiles(BackupAllFiles_struct* p) {
  p->Result = N::m_pfnBackupAllFilesIec(CmpOrimIecText(p->sPath));
  return p->Result;
}

static RTS_I32 RestoreFiles(RestoreFiles_struct* p) {
  p->Result = N::m_pfnRestoreFilesIec(CmpOrimIecText(p->sPath), p->byFirst, p->bySecond);
  return p->Result;
}

/* ---- retain images ----------------------------------------------------------------- */

static RTS_I32 RetainImageSave(RetainImageSave_struct* p) {
  CmpOrimIecText(p->sName);
  CmpOrimIecText(p->sUserInfo);
  p->Result = CL_NvramController::IecRetainImageSave(p->sName, p->sUserInfo);
  return p->Result;
}

static RTS_I32 RetainImageLoad(RetainImageLoad_struct* p) {
  CmpOrimIecText(p->sName);
  p->Result = CL_NvramController::IecRetainImageLoad(p->sName, p->bCheck);
  return p->Result;
}

static RTS_I32 GetRetainImageInfo(GetRetainImageInfo_struct* p) {
  CmpOrimIecText(p->sName);
  p->Result = CL_NvramController::IecGetRetainImageInfo(p->sName, p->pInfo.get());
  return p->Result;
}

static RTS_I32 CheckProgramIdent(CheckProgramIdent_struct* p) {
  CmpOrimIecText(p->sName);
  p->Result = CL_NvramController::IecCheckProgramIdent(p->sName);
  return p->Result;
}

/* ---- component ------------------------------------------------------------------- */

#define CMPORIMSYSTEMINTERFACEIEC_SERCOS3_ROW(Name, Access, Selection, Combine) \
  CMP_ORIM_IEC_ROW(Name, Result, Forwarder),
static const S_CmpOrimIecRow s_aCmpOrimSystemInterfaceIecRows[] = {
    CMP_ORIM_IEC_ROW(UpdateIoExtendedConfiguration, bResult, Forwarder),
    CMP_ORIM_IEC_ROW(ProfilLoad, diResult, Forwarder),
    CMP_ORIM_IEC_ROW(ProfilDelete, diResult, Forwarder),
    CMP_ORIM_IEC_ROW(ProfilCompute, diResult, Forwarder),
    CMP_ORIM_IEC_ROW(ProfilSetKoeff, diResult, Forwarder),
    CMP_ORIM_IEC_ROW(ProfilSetC, diResult, Forwarder),
    CMP_ORIM_IEC_ROW(ProfilSetLambda, diResult, Forwarder),
    CMP_ORIM_IEC_ROW(ProfilSetParam, diResult, Forwarder),
    CMP_ORIM_IEC_ROW(GetNVRamStatus, bResult, RecordedReader),
    CMP_ORIM_IEC_ROW(DiagMsgWrite, Result, ManagerForwarder),
    CMP_ORIM_IEC_ROW(DiagUserMsgWrite, Result, ManagerForwarder),
    CMP_ORIM_IEC_ROW(DiagMsgRead, Result, Forwarder),
    CMP_ORIM_IEC_ROW(DiagQuit, Result, ManagerForwarder),
    CMP_ORIM_IEC_ROW(DiagFlush, Result, ManagerForwarder),
    CMP_ORIM_IEC_ROW(DiagNoQuitSet, Result, ManagerForwarder),
    CMP_ORIM_IEC_ROW(DiagNoQuitReset, Result, ManagerForwarder),
    CMP_ORIM_IEC_ROW(DiagNoQuitRead, Result, ManagerForwarder),
    CMP_ORIM_IEC_ROW(DiagConfigSet, Result, ManagerForwarder),
    CMP_ORIM_IEC_ROW(DiagConfigRead, Result, ManagerForwarder),
    CMP_ORIM_IEC_ROW(DiagConfigSet2, Result, Forwarder),
    CMP_ORIM_IEC_ROW(DiagConfigRead2, Result, Forwarder),
    CMP_ORIM_IEC_ROW(SysUserCallStack, bResult, Forwarder),
    CMP_ORIM_IEC_ROW(MsgLogInsert, Result, Forwarder),
    CMP_ORIM_IEC_ROW(MsgLogSave, Result, Forwarder),
    CMP_ORIM_IEC_ROW(MsgLogDelete, Result, Forwarder),
    CMP_ORIM_IEC_ROW(MsgLogReset, Result, Forwarder),
    CMP_ORIM_IEC_ROW_SEAM(DisplayModeSet, Result, Forwarder, CL_CmpOrimIecNeighbours, m_pfnDisplayModeSet_IEC),
    CMP_ORIM_IEC_ROW_SEAM(DisplayModeGet, Result, Forwarder, CL_CmpOrimIecNeighbours, m_pfnDisplayModeGet),
    CMP_ORIM_IEC_ROW_SEAM(DisplayClear, Result, Forwarder, CL_CmpOrimIecNeighbours, m_pfnDisplayClear),
    CMP_ORIM_IEC_ROW_SEAM(DisplayClearLine, Result, Forwarder, CL_CmpOrimIecNeighbours, m_pfnDisplayClearLine),
    CMP_ORIM_IEC_ROW_SEAM(DisplayLineWrite, Result, Forwarder, CL_CmpOrimIecNeighbours, m_pfnDisplayLineWrite),
    CMP_ORIM_IEC_ROW_SEAM(DisplayMessageWrite, Result, Forwarder, CL_CmpOrimIecNeighbours, m_pfnDisplayMessageWrite),
    CMP_ORIM_IEC_ROW_SEAM(DisplayRefreshed, Result, Forwarder, CL_CmpOrimIecNeighbours, m_pfnDisplayRefreshed),
    CMP_ORIM_IEC_ROW_SEAM(DisplayButtonsGet, Result, Forwarder, CL_CmpOrimIecNeighbours, m_pfnDisplayButtonsGet),
    CMP_ORIM_IEC_ROW_SEAM(SetTaskPriority, Result, Forwarder, CL_CmpOrimIecNeighbours, m_pfnSetTaskPriority),
    CMP_ORIM_IEC_ROW_SEAM(TaskStop, Result, Forwarder, CL_CmpOrimIecNeighbours, m_pfnTaskStop),
    CMP_ORIM_IEC_ROW_SEAM(TaskStopGet, Result, Forwarder, CL_CmpOrimIecNeighbours, m_pfnTaskStopGet),
    CMP_ORIM_IEC_ROW(VezTaskGetPriority, Result, Forwarder),
    CMP_ORIM_IEC_ROW(VezTaskGetInterval, Result, Forwarder),
    CMP_ORIM_IEC_ROW(VezTaskGetCurrentInterval, Result, Forwarder),
    CMP_ORIM_IEC_ROW(VezTaskGetCycleCount, Result, Forwarder),
    CMP_ORIM_IEC_ROW_SEAM(CycleCheckSet, Result, Forwarder, CL_CmpOrimIecNeighbours, m_pfnCycleCheckSet),
    CMP_ORIM_IEC_ROW_SEAM(CycleCheckTimeSet, Result, Forwarder, CL_CmpOrimIecNeighbours, m_pfnCycleCheckTimeSet),
    CMP_ORIM_IEC_ROW_SEAM(CycleCheckTimeGet, Result, Forwarder, CL_CmpOrimIecNeighbours, m_pfnCycleCheckTimeGet),
    CMP_ORIM_IEC_ROW_SEAM(CycleCheckTimeSetByName, Result, Forwarder, CL_CmpOrimIecNeighbours, m_pfnCycleCheckTimeSetByName),
    CMP_ORIM_IEC_ROW_SEAM(CycleCheckTimeGetByName, Result, Forwarder, CL_CmpOrimIecNeighbours, m_pfnCycleCheckTimeGetByName),
    CMP_ORIM_IEC_ROW_SEAM(FastTaskTimeout, Result, Forwarder, CL_CmpOrimIecNeighbours, m_pfnFastTaskTimeout),
    CMP_ORIM_IEC_ROW_SEAM(WaitTime, Result, Forwarder, CL_CmpOrimIecNeighbours, m_pfnWaitTime),
    CMP_ORIM_IEC_ROW_SEAM(PrgResetAndStart, Result, Forwarder, CL_CmpOrimIecNeighbours, m_pfnPrgResetAndStart),
    CMP_ORIM_IEC_ROW(SysIntLock, Result, Forwarder),
    CMP_ORIM_IEC_ROW(SysIntUnLock, Result, Forwarder),
    CMP_ORIM_IEC_ROW_SEAM(TestAndSet, bResult, Forwarder, CL_CmpOrimIecNeighbours, m_pfnTestAndSet),
    CMP_ORIM_IEC_ROW_SEAM(GetCPUID, Result, Forwarder, CL_CmpOrimIecNeighbours, m_pfnGetCPUID),
    CMP_ORIM_IEC_ROW_SEAM(GetTSC, Result, Forwarder, CL_CmpOrimIecNeighbours, m_pfnGetTSC),
    CMP_ORIM_IEC_ROW_SEAM(GetNsPerCPUClockCycle, lrResult, Forwarder, CL_CmpOrimIecNeighbours, m_pfnGetNsPerCPUClockCycle),
    CMP_ORIM_IEC_ROW(GetTimeOfDay, Result, Forwarder),
    CMP_ORIM_IEC_ROW_SEAM(MemoryCmp, Result, Forwarder, CL_CmpOrimIecNeighbours, m_pfnMemoryCmp),
    CMP_ORIM_IEC_ROW_SEAM(MemoryMove, Result, Forwarder, CL_CmpOrimIecNeighbours, m_pfnMemoryMove),
    CMP_ORIM_IEC_ROW_SEAM(MemorySet, Result, Forwarder, CL_CmpOrimIecNeighbours, m_pfnMemorySet),
    CMP_ORIM_IEC_ROW_SEAM(MemorySwap, bResult, Forwarder, CL_CmpOrimIecNeighbours, m_pfnMemorySwap),
    CMP_ORIM_IEC_ROW_SEAM(DynIECDataAlloc, Result, Forwarder, CL_CmpOrimIecNeighbours, m_pfnDynIECDataAlloc),
    CMP_ORIM_IEC_ROW_SEAM(DynIECDataFree, bResult, Forwarder, CL_CmpOrimIecNeighbours, m_pfnDynIECDataFree),
    CMP_ORIM_IEC_ROW(MAreaRead, Result, Forwarder),
    CMP_ORIM_IEC_ROW(MAreaWrite, Result, Forwarder),
    CMP_ORIM_IEC_ROW(MAreaWriteAccessGet, Result, Forwarder),
    CMP_ORIM_IEC_ROW(MAreaWriteAccessSet, Result, Forwarder),
    CMP_ORIM_IEC_ROW_SEAM(SysSymFindByName, Result, Forwarder, CL_CmpOrimIecNeighbours, m_pfnSysSymFindByName),
    CMP_ORIM_IEC_ROW_SEAM(SysCallFuncByName, Result, Forwarder, CL_CmpOrimIecNeighbours, m_pfnSysCallFuncByName),
    CMP_ORIM_IEC_ROW_SEAM(SysStartFunc, Result, Forwarder, CL_CmpOrimIecNeighbours, m_pfnSysStartFunc),
    CMP_ORIM_IEC_ROW(SysReset, Result, ManagerForwarder),
    CMP_ORIM_IEC_ROW_SEAM(SysShutdown, Result, Forwarder, CL_CmpOrimIecNeighbours, m_pfnSysShutdown),
    CMP_ORIM_IEC_ROW(GetQuorvaneBootState, Result, Forwarder),
    CMP_ORIM_IEC_ROW_SEAM(RemoteUserIdSet, Result, Forwarder, CL_CmpOrimIecNeighbours, m_pfnRemoteUserIdSet),
    CMP_ORIM_IEC_ROW_SEAM(RemoteDeviceCreate, Result, Forwarder, CL_CmpOrimIecNeighbours, m_pfnRemoteDeviceCreate),
    CMP_ORIM_IEC_ROW(ComIecOpen, Result, ConnectorSearch),
    CMP_ORIM_IEC_ROW(ComIecClose, Result, ConnectorSearch),
    CMP_ORIM_IEC_ROW(ComIecGetReadCount, Result, ConnectorSearch),
    CMP_ORIM_IEC_ROW(ComIecRead, Result, ConnectorSearch),
    CMP_ORIM_IEC_ROW(ComIecWrite, Result, ConnectorSearch),
    CMP_ORIM_IEC_ROW(ComIecIoctl, Result, ConnectorSearch),
    CMP_ORIM_IEC_ROW(ComIecFlush, Result, ConnectorSearch),
    CMP_ORIM_IEC_ROW(StLogicalAddressToLogAdr, Result, Forwarder),
    CMP_ORIM_IEC_ROW(LogAdrToStLogicalAddress, Result, Forwarder),
    CMP_ORIM_IEC_ROW(IsStLogicalAddressValid, bResult, Forwarder),
    CMP_ORIM_IEC_ROW(CompareStLogicalAddress, bResult, Forwarder),
    CMP_ORIM_IEC_ROW_SEAM(GetObjLogAdrByName, Result, Forwarder, CL_CmpOrimIecNeighbours, m_pfnGetObjLogAdrByName),
    CMP_ORIM_IEC_ROW(GetObjInstanceLogAdrByName, Result, Forwarder),
    CMP_ORIM_IEC_ROW_SEAM(GetObjNameByLogAdr, Result, Forwarder, CL_CmpOrimIecNeighbours, m_pfnGetObjNameByLogAdr),
    CMP_ORIM_IEC_ROW(GetParentLogAdr, Result, Forwarder),
    CMP_ORIM_IEC_ROW(GetChildrenLogAdr, Result, Forwarder),
    CMP_ORIM_IEC_ROW(GetActualCountByLogAddr, Result, Forwarder),
    CMP_ORIM_IEC_ROW(GetParLogAdrByName, Result, Forwarder),
    CMP_ORIM_IEC_ROW(GetParNameByLogAdr, Result, Forwarder),
    CMP_ORIM_IEC_ROW_SEAM(GetParameter, Result, Forwarder, CL_CmpOrimIecNeighbours, m_pfnGetParameter),
    CMP_ORIM_IEC_ROW_SEAM(SetParameter, Result, Forwarder, CL_CmpOrimIecNeighbours, m_pfnSetParameter),
    CMP_ORIM_IEC_ROW(SysSaveParByLogAddr, Result, Forwarder),
    CMP_ORIM_IEC_ROW_SEAM(SysSaveParameter, Result, Forwarder, CL_CmpOrimIecNeighbours, m_pfnSysSaveParameter),
    CMP_ORIM_IEC_ROW(GetParameterDataAddr, Result, Forwarder),
    CMP_ORIM_IEC_ROW(GetParameterReadMethAddr, Result, Forwarder),
    CMP_ORIM_IEC_ROW(GetParameterWriteMethAddr, Result, Forwarder),
    CMP_ORIM_IEC_ROW(GetSetParameterWithAddr, Result, Forwarder),
    CMP_ORIM_IEC_ROW(SetParameterReferenzPointerMeth, Result, Forwarder),
    CMP_ORIM_IEC_ROW_SEAM(GetPosition, lrResult, Forwarder, CL_CmpOrimIecNeighbours, m_pfnGetPosition),
    CMP_ORIM_IEC_ROW_SEAM(GetPositionAddr, Result, Forwarder, CL_CmpOrimIecNeighbours, m_pfnGetPositionAddr),
    CMP_ORIM_IEC_ROW_SEAM(GetVelocity, lrResult, Forwarder, CL_CmpOrimIecNeighbours, m_pfnGetVelocity),
    CMP_ORIM_IEC_ROW_SEAM(PosVelTimeEnable, Result, Forwarder, CL_CmpOrimIecNeighbours, m_pfnPosVelTimeEnable),
    CMP_ORIM_IEC_ROW_SEAM(PosVelTimeGet, Result, Forwarder, CL_CmpOrimIecNeighbours, m_pfnPosVelTimeGet),
    CMP_ORIM_IEC_ROW(Setpos1, Result, Forwarder),
    CMP_ORIM_IEC_ROW(Setpos2, Result, Forwarder),
    CMP_ORIM_IEC_ROW(SetposGroup, Result, Forwarder),
    CMP_ORIM_IEC_ROW_SEAM(SetMasterEncoder, Result, Forwarder, CL_CmpOrimIecNeighbours, m_pfnSetMasterEncoder),
    CMP_ORIM_IEC_ROW(SetSEncIn, Result, AddressPacking),
    CMP_ORIM_IEC_ROW(SetSMEncIn, Result, AddressPacking),
    CMP_ORIM_IEC_ROW(LEncPhaseStart, Result, Forwarder),
    CMP_ORIM_IEC_ROW(LEncPhaseStop, Result, Forwarder),
    CMP_ORIM_IEC_ROW_SEAM(TPEdge, Result, Forwarder, CL_CmpOrimIecNeighbours, m_pfnTPEdge),
    CMP_ORIM_IEC_ROW_SEAM(TPOff, Result, Forwarder, CL_CmpOrimIecNeighbours, m_pfnTPOff),
    CMP_ORIM_IEC_ROW_SEAM(TPReset, Result, Forwarder, CL_CmpOrimIecNeighbours, m_pfnTPReset),
    CMP_ORIM_IEC_ROW(PhyEncGetType, bResult, ConnectorSearch),
    CMP_ORIM_IEC_ROW(PhyEncGetPosition2, bResult, ConnectorSearch),
    CMP_ORIM_IEC_ROW(PhyEncSetPosition2, bResult, ConnectorSearch),
    CMP_ORIM_IEC_ROW(PhyEncResetEncoder2, bResult, ConnectorSearch),
    CMP_ORIM_IEC_ROW(PhyEncGetErrorMessage, bResult, ConnectorSearch),
    CMP_ORIM_IEC_ROW(PhyEncGetCmdState2, bResult, ConnectorSearch),
    CMP_ORIM_IEC_ROW(ProfilSegSetData, Result, Forwarder),
    CMP_ORIM_IEC_ROW(ProfilSegLoadById, Result, Forwarder),
    CMP_ORIM_IEC_ROW_SEAM(CSpline2, Result, Forwarder, CL_CmpOrimIecNeighbours, m_pfnCSpline2),
    CMP_ORIM_IEC_ROW_SEAM(CSpline3, Result, Forwarder, CL_CmpOrimIecNeighbours, m_pfnCSpline3),
    CMP_ORIM_IEC_ROW_SEAM(SyncReadSlaveUserData, Result, Forwarder, CL_CmpOrimIecNeighbours, m_pfnSyncReadSlaveUserData),
    CMP_ORIM_IEC_ROW_SEAM(SyncReadMasterUserData, Result, Forwarder, CL_CmpOrimIecNeighbours, m_pfnSyncReadMasterUserData),
    CMP_ORIM_IEC_ROW_SEAM(SyncReadDataInUserData, Result, Forwarder, CL_CmpOrimIecNeighbours, m_pfnSyncReadDataInUserData),
    CMP_ORIM_IEC_ROW_SEAM(SyncWriteSlaveUserData, Result, Forwarder, CL_CmpOrimIecNeighbours, m_pfnSyncWriteSlaveUserData),
    CMP_ORIM_IEC_ROW_SEAM(SyncWriteMasterUserData, Result, Forwarder, CL_CmpOrimIecNeighbours, m_pfnSyncWriteMasterUserData),
    CMP_ORIM_IEC_ROW_SEAM(SyncWriteDataOutUserData, Result, Forwarder, CL_CmpOrimIecNeighbours, m_pfnSyncWriteDataOutUserData),
    CMP_ORIM_IEC_ROW_SEAM(Open_ReadFile, Result, ManagerForwarder, CL_CmpOrimIecNeighbours, m_pfnOpen_ReadFile),
    CMP_ORIM_IEC_ROW_SEAM(Open_WriteFile, Result, ManagerForwarder, CL_CmpOrimIecNeighbours, m_pfnOpen_WriteFile),
    CMP_ORIM_IEC_ROW_SEAM(AppendToWriteFile, Result, ManagerForwarder, CL_CmpOrimIecNeighbours, m_pfnAppendToWriteFile),
    CMP_ORIM_IEC_ROW_SEAM(ReadFromFile, Result, ManagerForwarder, CL_CmpOrimIecNeighbours, m_pfnReadFromFile),
    CMP_ORIM_IEC_ROW_SEAM(ReadFromFileWithLen, Result, ManagerForwarder, CL_CmpOrimIecNeighbours, m_pfnReadFromFileWithLen),
    CMP_ORIM_IEC_ROW_SEAM(WriteToFile, Result, ManagerForwarder, CL_CmpOrimIecNeighbours, m_pfnWriteToFile),
    CMP_ORIM_IEC_ROW_SEAM(FileSeek, Result, ManagerForwarder, CL_CmpOrimIecNeighbours, m_pfnFileSeek),
    CMP_ORIM_IEC_ROW_SEAM(CloseFile, Result, ManagerForwarder, CL_CmpOrimIecNeighbours, m_pfnCloseFile),
    CMP_ORIM_IEC_ROW_SEAM(DeleteFile, Result, ManagerForwarder, CL_CmpOrimIecNeighbours, m_pfnDeleteFile),
    CMP_ORIM_IEC_ROW_SEAM(ExistsFile, Result, Forwarder, CL_CmpOrimIecNeighbours, m_pfnExistIECFile),
    CMP_ORIM_IEC_ROW_SEAM(ExistsDir, Result, Forwarder, CL_CmpOrimIecNeighbours, m_pfnExistIECDir),
    CMP_ORIM_IEC_ROW_SEAM(CopyFile, Result, Forwarder, CL_CmpOrimIecNeighbours, m_pfnCopyIECFile),
    CMP_ORIM_IEC_ROW_SEAM(RenameFile, Result, Forwarder, CL_CmpOrimIecNeighbours, m_pfnRenameIECFile),
    CMP_ORIM_IEC_ROW_SEAM(CreateDir, Result, Forwarder, CL_CmpOrimIecNeighbours, m_pfnCreateDir),
    CMP_ORIM_IEC_ROW_SEAM(DeleteDir, Result, Forwarder, CL_CmpOrimIecNeighbours, m_pfnDeleteDir),
    CMP_ORIM_IEC_ROW_SEAM(DeleteDirFile, Result, Forwarder, CL_CmpOrimIecNeighbours, m_pfnDeleteDirFileIec),
    CMP_ORIM_IEC_ROW_SEAM(DirListCreate, Result, Forwarder, CL_CmpOrimIecNeighbours, m_pfnDirListCreate),
    CMP_ORIM_IEC_ROW_SEAM(DirListEntryGet, Result, Forwarder, CL_CmpOrimIecNeighbours, m_pfnDirListEntryGet),
    CMP_ORIM_IEC_ROW_SEAM(GetDirSize, Result, Forwarder, CL_CmpOrimIecNeighbours, m_pfnGetDirSizeIec),
    CMP_ORIM_IEC_ROW_SEAM(GetFreeDiskSpace, Result, Forwarder, CL_CmpOrimIecNeighbours, m_pfnGetFreeDiskSpaceIec),
    CMP_ORIM_IEC_ROW_SEAM(GetTotalDiskSpace, Result, Forwarder, CL_CmpOrimIecNeighbours, m_pfnGetTotalDiskSpaceIec),
    CMP_ORIM_IEC_ROW_SEAM(GetLabel, Result, Forwarder, CL_CmpOrimIecNeighbours, m_pfnGetLabelIec),
    CMP_ORIM_IEC_ROW_SEAM(BackupAllFiles, Result, Forwarder, CL_CmpOrimIecNeighbours, m_pfnBackupAllFilesIec),
    CMP_ORIM_IEC_ROW_SEAM(RestoreFiles, Result, Forwarder, CL_CmpOrimIecNeighbours, m_pfnRestoreFilesIec),
    CMP_ORIM_IEC_ROW(RetainImageSave, Result, Forwarder),
    CMP_ORIM_IEC_ROW(RetainImageLoad, Result, Forwarder),
    CMP_ORIM_IEC_ROW(GetRetainImageInfo, Result, Forwarder),
    CMP_ORIM_IEC_ROW(CheckProgramIdent, Result, Forwarder),
    SERCOS3_DEVICE_IEC_FUNCTIONS(CMPORIMSYSTEMINTERFACEIEC_SERCOS3_ROW)};
#undef CMPORIMSYSTEMINTERFACEIEC_SERCOS3_ROW

CmpOrimIecRows CmpOrimSystemInterfaceIecRows() { return s_aCmpOrimSystemInterfaceIecRows; }

CMP_ORIM_IEC_LIBRARY(CmpOrimSystemInterfaceIec, CCmpOrimSystemInterfaceIec, ICmpOrimSystemInterfaceIec,
                     CmpOrimSystemInterfaceIecRows())
