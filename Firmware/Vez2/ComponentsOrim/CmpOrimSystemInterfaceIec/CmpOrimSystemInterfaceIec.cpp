#include "CmpOrimSystemInterfaceIec.h"

#include <cstring>

#include "CmpOrimIecNeighbours.h"
#include "Com.h"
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
#include "Sercos3Slave.h"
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
// Seams of a provider every image holds.
#define CMPORIMSYSTEMINTERFACEIEC_SEAM_AT_BOOT_END(Member, Provider, Subsystem) \
  GLOBAL_SEAM_DEFINE(CL_CmpOrimIecNeighbours, Member, Provider, Subsystem, E_SeamNeed::AtBootEnd)
CMPORIMSYSTEMINTERFACEIEC_SEAM(m_pfnFastTaskTimeout, "system functions", kSystemFunctions);
CMPORIMSYSTEMINTERFACEIEC_SEAM(m_pfnWaitTime, "system functions", kSystemFunctions);
GLOBAL_SEAM_DEFINE_DEFAULT(CL_CmpOrimIecNeighbours, m_pfnDiagMsgRead, DiagMsgReadIec, "system functions",
                           kSystemFunctions);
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
CMPORIMSYSTEMINTERFACEIEC_SEAM_AT_BOOT_END(m_pfnDisplayModeSet_IEC, "front display", kBoardDevices);
CMPORIMSYSTEMINTERFACEIEC_SEAM_AT_BOOT_END(m_pfnDisplayModeGet, "front display", kBoardDevices);
CMPORIMSYSTEMINTERFACEIEC_SEAM_AT_BOOT_END(m_pfnDisplayClear, "front display", kBoardDevices);
CMPORIMSYSTEMINTERFACEIEC_SEAM_AT_BOOT_END(m_pfnDisplayClearLine, "front display", kBoardDevices);
CMPORIMSYSTEMINTERFACEIEC_SEAM_AT_BOOT_END(m_pfnDisplayLineWrite, "front display", kBoardDevices);
CMPORIMSYSTEMINTERFACEIEC_SEAM_AT_BOOT_END(m_pfnDisplayMessageWrite, "front display", kBoardDevices);
CMPORIMSYSTEMINTERFACEIEC_SEAM_AT_BOOT_END(m_pfnDisplayRefreshed, "front display", kBoardDevices);
CMPORIMSYSTEMINTERFACEIEC_SEAM_AT_BOOT_END(m_pfnDisplayButtonsGet, "front display", kBoardDevices);
CMPORIMSYSTEMINTERFACEIEC_SEAM_AT_BOOT_END(m_pfnOpen_ReadFile, "IEC file object", kFileSystem);
CMPORIMSYSTEMINTERFACEIEC_SEAM_AT_BOOT_END(m_pfnOpen_WriteFile, "IEC file object", kFileSystem);
CMPORIMSYSTEMINTERFACEIEC_SEAM_AT_BOOT_END(m_pfnAppendToWriteFile, "IEC file object", kFileSystem);
CMPORIMSYSTEMINTERFACEIEC_SEAM_AT_BOOT_END(m_pfnReadFromFile, "IEC file object", kFileSystem);
CMPORIMSYSTEMINTERFACEIEC_SEAM_AT_BOOT_END(m_pfnReadFromFileWithLen, "IEC file object", kFileSystem);
CMPORIMSYSTEMINTERFACEIEC_SEAM_AT_BOOT_END(m_pfnWriteToFile, "IEC file object", kFileSystem);
CMPORIMSYSTEMINTERFACEIEC_SEAM_AT_BOOT_END(m_pfnFileSeek, "IEC file object", kFileSystem);
CMPORIMSYSTEMINTERFACEIEC_SEAM_AT_BOOT_END(m_pfnCloseFile, "IEC file object", kFileSystem);
CMPORIMSYSTEMINTERFACEIEC_SEAM_AT_BOOT_END(m_pfnDeleteFile, "IEC file object", kFileSystem);
CMPORIMSYSTEMINTERFACEIEC_SEAM_AT_BOOT_END(m_pfnExistIECFile, "file system directories", kFileSystem);
CMPORIMSYSTEMINTERFACEIEC_SEAM(m_pfnExistIECDir, "file system directories", kFileSystem);
CMPORIMSYSTEMINTERFACEIEC_SEAM_AT_BOOT_END(m_pfnCopyIECFile, "file system directories", kFileSystem);
CMPORIMSYSTEMINTERFACEIEC_SEAM_AT_BOOT_END(m_pfnRenameIECFile, "file system directories", kFileSystem);
CMPORIMSYSTEMINTERFACEIEC_SEAM_AT_BOOT_END(m_pfnCreateDir, "file system directories", kFileSystem);
CMPORIMSYSTEMINTERFACEIEC_SEAM_AT_BOOT_END(m_pfnDeleteDir, "file system directories", kFileSystem);
CMPORIMSYSTEMINTERFACEIEC_SEAM_AT_BOOT_END(m_pfnDirListCreate, "file system directories", kFileSystem);
CMPORIMSYSTEMINTERFACEIEC_SEAM_AT_BOOT_END(m_pfnDirListEntryGet, "file system directories", kFileSystem);
CMPORIMSYSTEMINTERFACEIEC_SEAM_AT_BOOT_END(m_pfnDeleteDirFileIec, "file system", kFileSystem);
CMPORIMSYSTEMINTERFACEIEC_SEAM_AT_BOOT_END(m_pfnGetDirSizeIec, "file system", kFileSystem);
CMPORIMSYSTEMINTERFACEIEC_SEAM_AT_BOOT_END(m_pfnGetFreeDiskSpaceIec, "file system", kFileSystem);
CMPORIMSYSTEMINTERFACEIEC_SEAM_AT_BOOT_END(m_pfnGetTotalDiskSpaceIec, "file system", kFileSystem);
CMPORIMSYSTEMINTERFACEIEC_SEAM_AT_BOOT_END(m_pfnGetLabelIec, "file system", kFileSystem);
CMPORIMSYSTEMINTERFACEIEC_SEAM_AT_BOOT_END(m_pfnBackupAllFilesIec, "file system", kFileSystem);
CMPORIMSYSTEMINTERFACEIEC_SEAM_AT_BOOT_END(m_pfnRestoreFilesIec, "file system", kFileSystem);
#undef CMPORIMSYSTEMINTERFACEIEC_SEAM

RTS_I32 ProfilLoad(ProfilLoad_struct* p) {
  // The program's text need not end inside its field.
  char acName[sizeof p->sName + 1];
  memcpy(acName, p->sName, sizeof p->sName);
  acName[sizeof p->sName] = '\0';
  p->diResult = CL_ProfilContr::IecProfilLoad(acName);
  return p->diResult;
}

RTS_I32 ProfilSetKoeff(ProfilSetKoeff_struct* p) {
  p->diResult = CL_ProfilContr::IecProfilSetKoeff(p->diProfileID, p->lrKoeff[0], p->lrKoeff[1], p->lrKoeff[2],
                                                  p->lrKoeff[3], p->lrKoeff[4]);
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

static RTS_UI8 SysUserCallStack(SysUserCallStack_struct* p) {
  CL_IoDrvOrim::SysUserCallStackIec(p->diValue);
  p->bResult = 0;
  return p->bResult;
}

/* ---- message log ------------------------------------------------------------------- */

static RTS_I32 MsgLogReset(MsgLogReset_struct* p) {
  MsgLogReset();
  p->Result = 0;
  return p->Result;
}

/* ---- locks ------------------------------------------------------------------------- */

static RTS_I32 SysIntUnLock(SysIntUnLock_struct* p) {
  intUnlock(static_cast<int>(p->udiKey));
  p->Result = 0;
  return p->Result;
}

/* ---- memory and the marker area ---------------------------------------------------- */

static RTS_I32 DynIECDataAlloc(DynIECDataAlloc_struct* p) {
  // A block the record cannot address is no block for the program.
  uint32_t ulAddr = 0;
  Addr32From(N::m_pfnDynIECDataAlloc(p->udiSize), &ulAddr);
  p->Result = static_cast<RTS_I32>(ulAddr);
  return p->Result;
}

/* ---- calling by name, system control ----------------------------------------------- */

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

static RTS_I32 GetQuorvaneBootState(GetQuorvaneBootState_struct* p) {
  p->Result = CL_ObjVerwBootStatus::GetQuorvaneBootState() ? 1 : 0;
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

// A buffer outside the program's own memory is refused as a port not
// open: no byte of it is read or written.
RTS_I32 ComIecRead(ComIecRead_struct* p) {
  if (CL_ComIec* pCom = Port(p, __PRETTY_FUNCTION__))
    p->Result = p->lLength > 0 && !CmpOrimIecCallerOwns(p->pbyBuffer.get(), static_cast<size_t>(p->lLength))
                    ? CL_Com::kNotOpen
                    : pCom->ComIecRead(p->pbyBuffer.get(), p->lLength);
  return p->Result;
}

RTS_I32 ComIecWrite(ComIecWrite_struct* p) {
  if (CL_ComIec* pCom = Port(p, __PRETTY_FUNCTION__))
    p->Result = p->lLength > 0 && !CmpOrimIecCallerOwns(p->pbyBuffer.get(), static_cast<size_t>(p->lLength))
                    ? CL_Com::kNotOpen
                    : pCom->ComIecWrite(p->pbyBuffer.get(), p->lLength);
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

static RTS_I32 GetParentLogAdr(GetParentLogAdr_struct* p) {
  p->Result = GetParentLogAdrIec(p->stLogAdr);
  return 0;
}

static RTS_I32 GetChildrenLogAdr(GetChildrenLogAdr_struct* p) {
  p->Result = p->pstChildren ? GetChildrenLogAdrIec(p->stLogAdr, p->pstChildren.get()) : -1;
  return p->Result;
}

static RTS_I32 GetParNameByLogAdr(GetParNameByLogAdr_struct* p) {
  p->Result = p->pcBuffer ? GetParNameByLogAdrIec(p->stLogAdr, p->pcBuffer.get()) : -1;
  return p->Result;
}

static RTS_I32 SysSaveParByLogAddr(SysSaveParByLogAddr_struct* p) {
  p->Result = SysSaveParByLogAddrIec(&p->stLogAdr);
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

static RTS_I32 SetParameterReferenzPointerMeth(SetParameterReferenzPointerMeth_struct* p) {
  // The record begins with the method: the callee reads it there. No
  // method is nothing to call, now or later.
  p->Result = p->udiMethod == 0 ? -1 : CL_IoDrvOrim::SetParameterReferenzPointerMethIec(p, p->udiInstance);
  return p->Result;
}

/* ---- positions, velocities and encoders -------------------------------------------- */

static RTS_I32 GetPositionAddr(GetPositionAddr_struct* p) {
  uint32_t ulAddr = 0;
  Addr32From(N::m_pfnGetPositionAddr(p->stLogAdr), &ulAddr);
  p->Result = static_cast<RTS_I32>(ulAddr);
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

namespace {

// Whether the program's cell (an id, a count, a table) is its own memory,
// the whole of it: the profile table reads and writes it under its own
// semaphore, where a bad address must never fault.
template <class T>
bool ProfilCellOwned(const Ptr32<T>& p) {
  return p && CmpOrimIecCallerOwns(p.get(), sizeof(T));
}

}  // namespace

static RTS_I32 ProfilSegSetData(ProfilSegSetData_struct* p) {
  p->Result = !ProfilCellOwned(p->pdiProfileID) || !ProfilCellOwned(p->pdiCount) || !ProfilCellOwned(p->paPar)
                  ? -1
                  : CL_ProfilContr::IecProfilSegSetData(p->pdiProfileID.get(), p->pdiCount.get(), p->paPar.get());
  return p->Result;
}

static RTS_I32 ProfilSegLoadById(ProfilSegLoadById_struct* p) {
  p->Result = !ProfilCellOwned(p->pdiCount) || !ProfilCellOwned(p->palIds) || !ProfilCellOwned(p->paPar)
                  ? -1
                  : CL_ProfilContr::IecProfilSegLoadById(p->pdiCount.get(), p->palIds.get(), p->paPar.get());
  return p->Result;
}

// A spline through the program's point lists: with a count the
// calculator takes (3 to 10000), each list it gives is its own memory,
// the whole count of values, or the spline answers "no value list" (-11)
// and reads none.
static RTS_I32 CSpline3(CSpline3_struct* p) {
  constexpr int32_t kNoValueList = -11;
  const bool bCounted = p->diN >= 3 && p->diN <= 10000;
  const size_t ulBytes = bCounted ? static_cast<size_t>(p->diN) * sizeof(double) : 0;
  if (bCounted && ((p->plrX && !CmpOrimIecCallerOwns(p->plrX.get(), ulBytes)) ||
                   (p->plrY && !CmpOrimIecCallerOwns(p->plrY.get(), ulBytes))))
    return p->Result = kNoValueList;
  p->Result = N::m_pfnCSpline3(p->diType, p->diN, p->lrStartSlope, p->lrEndSlope, p->plrX.get(), p->plrY.get());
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

// The same for a read or write of the program's buffer: -1 for one
// outside its own memory.
template <class S, class F>
RTS_I32 WithIECFileBuffer(S* p, F call) {
  if (p->diLength > 0 && !CmpOrimIecCallerOwns(p->pBuffer.get(), static_cast<size_t>(p->diLength)))
    return p->Result = -1;
  return WithIECFile(p->Result, call);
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
  return WithIECFileBuffer(
      p, [p](CL_IECFile* f) { return N::m_pfnReadFromFile(f, p->diHandle, p->pBuffer.get(), p->diLength); });
}

static RTS_I32 ReadFromFileWithLen(ReadFromFileWithLen_struct* p) {
  return WithIECFileBuffer(p, [p](CL_IECFile* f) {
    return N::m_pfnReadFromFileWithLen(f, p->diHandle, p->pBuffer.get(), p->diLength);
  });
}

static RTS_I32 WriteToFile(WriteToFile_struct* p) {
  return WithIECFileBuffer(
      p, [p](CL_IECFile* f) { return N::m_pfnWriteToFile(f, p->diHandle, p->pBuffer.get(), p->diLength); });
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

/* ---- component ------------------------------------------------------------------- */

namespace {

// The program's cells of a drive's function: those of a service read or
// write it gives (the data of its length, the read's two length words)
// and the answer cell of a diagnosis configuration read lie in the
// program's own memory (the drive's function itself answers for a missing
// one), or the call answers the null-address code and reaches no drive.
// Every other function takes none (kSercos3HasCells).
template <class S>
constexpr bool kSercos3HasCells = false;
template <>
constexpr bool kSercos3HasCells<FC_SercosReadServiceData_struct> = true;
template <>
constexpr bool kSercos3HasCells<FC_SercosWriteServiceData_struct> = true;
template <>
constexpr bool kSercos3HasCells<DiagConfigFatalErrorRead_struct> = true;
template <>
constexpr bool kSercos3HasCells<DiagConfigSubClassRead_struct> = true;
bool Sercos3CellOwned(const void* p, size_t ulSize) { return p == nullptr || CmpOrimIecCallerOwns(p, ulSize); }
bool Sercos3CellsOwned(const FC_SercosReadServiceData_struct* p) {
  return Sercos3CellOwned(p->puwData.get(), p->uwLength) &&
         Sercos3CellOwned(p->puwActLength.get(), sizeof(uint16_t)) &&
         Sercos3CellOwned(p->puwMaxLength.get(), sizeof(uint16_t));
}
bool Sercos3CellsOwned(const FC_SercosWriteServiceData_struct* p) {
  return Sercos3CellOwned(p->puwData.get(), p->uwLength);
}
bool Sercos3CellsOwned(const DiagConfigFatalErrorRead_struct* p) {
  return Sercos3CellOwned(p->plValue.get(), sizeof(int32_t));
}
bool Sercos3CellsOwned(const DiagConfigSubClassRead_struct* p) {
  return Sercos3CellOwned(p->plSubClass.get(), sizeof(int32_t));
}

template <class S, void (*pfn)(S*)>
void Sercos3Checked(S* p) {
  if constexpr (kSercos3HasCells<S>) {
    if (!Sercos3CellsOwned(p)) {
      p->Result = CL_Sercos3Slave::kErrNull;
      return;
    }
  }
  pfn(p);
}

}  // namespace

#define CMPORIMSYSTEMINTERFACEIEC_SERCOS3_ROW(Name, Access, Selection, Combine)                                  \
  S_CmpOrimIecRow{#Name, CmpOrimIecFunction<Name##_struct>(&Sercos3Checked<Name##_struct, &Name>),             \
                  static_cast<uint32_t>(sizeof(Name##_struct)),                                              \
                  static_cast<uint32_t>(offsetof(Name##_struct, Result)), E_CmpOrimIecShape::Forwarder, nullptr},
static const S_CmpOrimIecRow s_aCmpOrimSystemInterfaceIecRows[] = {
    CMP_ORIM_IEC_FORWARD_RANGED_ITEMS(UpdateIoExtendedConfiguration, bResult, 0, pList, diCount,
                                      sizeof(IoExtendedConfiguration),
                                      CL_IoDrvOrim::UpdateIoExtendedConfigurationIec, pList, diCount),
    CMP_ORIM_IEC_ROW(ProfilLoad, diResult, Forwarder),
    CMP_ORIM_IEC_FORWARD(ProfilDelete, diResult, CL_ProfilContr::IecProfilDelete, diProfileID),
    CMP_ORIM_IEC_FORWARD(ProfilCompute, diResult, CL_ProfilContr::IecProfilCompute, diProfileID, lrX, lrX0, lrY0,
                         lrXScale, lrYScale, plrY),
    CMP_ORIM_IEC_ROW(ProfilSetKoeff, diResult, Forwarder),
    CMP_ORIM_IEC_FORWARD(ProfilSetC, diResult, CL_ProfilContr::IecProfilSetC, diProfileID, lrC),
    CMP_ORIM_IEC_FORWARD(ProfilSetLambda, diResult, CL_ProfilContr::IecProfilSetLambda, diProfileID, lrLambda),
    CMP_ORIM_IEC_ROW(ProfilSetParam, diResult, Forwarder),
    CMP_ORIM_IEC_ROW(GetNVRamStatus, bResult, RecordedReader),
    CMP_ORIM_IEC_ROW(DiagMsgWrite, Result, ManagerForwarder),
    CMP_ORIM_IEC_ROW(DiagUserMsgWrite, Result, ManagerForwarder),
    CMP_ORIM_IEC_FORWARD(DiagMsgRead, Result, N::m_pfnDiagMsgRead, diIndex, pdiCode, pdiClass, pstSource),
    CMP_ORIM_IEC_ROW(DiagQuit, Result, ManagerForwarder),
    CMP_ORIM_IEC_ROW(DiagFlush, Result, ManagerForwarder),
    CMP_ORIM_IEC_ROW(DiagNoQuitSet, Result, ManagerForwarder),
    CMP_ORIM_IEC_ROW(DiagNoQuitReset, Result, ManagerForwarder),
    CMP_ORIM_IEC_ROW(DiagNoQuitRead, Result, ManagerForwarder),
    CMP_ORIM_IEC_ROW(DiagConfigSet, Result, ManagerForwarder),
    CMP_ORIM_IEC_ROW(DiagConfigRead, Result, ManagerForwarder),
    CMP_ORIM_IEC_FORWARD(DiagConfigSet2, Result, DiagConfigSet2Iec, diCode, diClass, stObject, diAdditional),
    CMP_ORIM_IEC_FORWARD(DiagConfigRead2, Result, DiagConfigRead2Iec, diCode, stObject, pdiClass, pdiAdditional),
    CMP_ORIM_IEC_ROW(SysUserCallStack, bResult, Forwarder),
    CMP_ORIM_IEC_FORWARD(MsgLogInsert, Result, MsgLogInsert, sText),
    CMP_ORIM_IEC_FORWARD(MsgLogSave, Result, MsgLogSave, sName, bOption),
    CMP_ORIM_IEC_FORWARD(MsgLogDelete, Result, MsgLogDelete, sText),
    CMP_ORIM_IEC_ROW(MsgLogReset, Result, Forwarder),
    CMP_ORIM_IEC_FORWARD_SEAM(DisplayModeSet, Result, N::m_pfnDisplayModeSet_IEC, diMode),
    CMP_ORIM_IEC_FORWARD_SEAM(DisplayModeGet, Result, N::m_pfnDisplayModeGet),
    CMP_ORIM_IEC_FORWARD_SEAM(DisplayClear, Result, N::m_pfnDisplayClear),
    CMP_ORIM_IEC_FORWARD_SEAM(DisplayClearLine, Result, N::m_pfnDisplayClearLine, iLine),
    CMP_ORIM_IEC_FORWARD_SEAM(DisplayLineWrite, Result, N::m_pfnDisplayLineWrite, iLine, iColumn, sText),
    CMP_ORIM_IEC_FORWARD_SEAM(DisplayMessageWrite, Result, N::m_pfnDisplayMessageWrite, iLine, iColumn, sText,
                              byOption),
    CMP_ORIM_IEC_FORWARD_SEAM(DisplayRefreshed, Result, N::m_pfnDisplayRefreshed, pbyValue),
    CMP_ORIM_IEC_FORWARD_SEAM(DisplayButtonsGet, Result, N::m_pfnDisplayButtonsGet, pbyValue),
    CMP_ORIM_IEC_FORWARD_SEAM(SetTaskPriority, Result, N::m_pfnSetTaskPriority, wTaskKind, diPriority),
    CMP_ORIM_IEC_FORWARD_SEAM(TaskStop, Result, N::m_pfnTaskStop, sTask, byOption),
    CMP_ORIM_IEC_FORWARD_SEAM(TaskStopGet, Result, N::m_pfnTaskStopGet, sName),
    CMP_ORIM_IEC_FORWARD(VezTaskGetPriority, Result, CL_Vez2::VezTaskGetPriorityIec),
    CMP_ORIM_IEC_FORWARD(VezTaskGetInterval, Result, CL_Vez2::VezTaskGetIntervalIec),
    CMP_ORIM_IEC_FORWARD(VezTaskGetCurrentInterval, Result, CL_Vez2::VezTaskGetCurrentIntervalIec),
    CMP_ORIM_IEC_FORWARD(VezTaskGetCycleCount, Result, CL_Vez2::VezTaskGetCycleCountIec),
    CMP_ORIM_IEC_FORWARD_SEAM(CycleCheckSet, Result, N::m_pfnCycleCheckSet, byOn),
    CMP_ORIM_IEC_FORWARD_SEAM(CycleCheckTimeSet, Result, N::m_pfnCycleCheckTimeSet, diTime, diSensitivity),
    CMP_ORIM_IEC_FORWARD_SEAM(CycleCheckTimeGet, Result, N::m_pfnCycleCheckTimeGet, pdiTime, pdiSensitivity),
    CMP_ORIM_IEC_FORWARD_SEAM(CycleCheckTimeSetByName, Result, N::m_pfnCycleCheckTimeSetByName, sTask, diTime,
                              diSensitivity),
    CMP_ORIM_IEC_FORWARD_SEAM(CycleCheckTimeGetByName, Result, N::m_pfnCycleCheckTimeGetByName, sTask, pdiTime,
                              pdiSensitivity),
    CMP_ORIM_IEC_FORWARD_SEAM(FastTaskTimeout, Result, N::m_pfnFastTaskTimeout),
    CMP_ORIM_IEC_FORWARD_SEAM(WaitTime, Result, N::m_pfnWaitTime, rMilliseconds),
    CMP_ORIM_IEC_FORWARD_SEAM(PrgResetAndStart, Result, N::m_pfnPrgResetAndStart),
    CMP_ORIM_IEC_FORWARD(SysIntLock, Result, intLock),
    CMP_ORIM_IEC_ROW(SysIntUnLock, Result, Forwarder),
    CMP_ORIM_IEC_FORWARD_SEAM(TestAndSet, bResult, N::m_pfnTestAndSet, pbyFlag),
    CMP_ORIM_IEC_FORWARD_SEAM(GetCPUID, Result, N::m_pfnGetCPUID),
    CMP_ORIM_IEC_FORWARD_SEAM(GetTSC, Result, N::m_pfnGetTSC),
    CMP_ORIM_IEC_FORWARD_SEAM(GetNsPerCPUClockCycle, lrResult, N::m_pfnGetNsPerCPUClockCycle),
    CMP_ORIM_IEC_FORWARD(GetTimeOfDay, Result, CL_RTCController::GetTimeOfDay),
    CMP_ORIM_IEC_FORWARD_SEAM(MemoryCmp, Result, N::m_pfnMemoryCmp, p1, p2, udiLength),
    CMP_ORIM_IEC_FORWARD_SEAM(MemoryMove, Result, N::m_pfnMemoryMove, pDest, pSrc, udiLength),
    CMP_ORIM_IEC_FORWARD_SEAM(MemorySet, Result, N::m_pfnMemorySet, pDest, byValue, udiLength),
    CMP_ORIM_IEC_FORWARD_SEAM(MemorySwap, bResult, N::m_pfnMemorySwap, p, diBytes),
    CMP_ORIM_IEC_ROW_SEAM(DynIECDataAlloc, Result, Forwarder, CL_CmpOrimIecNeighbours, m_pfnDynIECDataAlloc),
    CMP_ORIM_IEC_FORWARD_SEAM(DynIECDataFree, bResult, N::m_pfnDynIECDataFree, pudiBlock),
    CMP_ORIM_IEC_FORWARD_RANGED(MAreaRead, Result, -1, pData, wLength, CL_Vez2::MAreaRead, udiOffset, wLength, pData),
    CMP_ORIM_IEC_FORWARD_RANGED(MAreaWrite, Result, -1, pData, wLength, CL_Vez2::MAreaWrite, udiOffset, wLength, pData),
    CMP_ORIM_IEC_FORWARD(MAreaWriteAccessGet, Result, CL_Vez2::IecMAreaWriteAccessGet, pudiStart, pudiLength),
    CMP_ORIM_IEC_FORWARD(MAreaWriteAccessSet, Result, CL_Vez2::MAreaWriteAccessSet, udiStart, udiLength),
    CMP_ORIM_IEC_FORWARD_SEAM(SysSymFindByName, Result, N::m_pfnSysSymFindByName, sName),
    CMP_ORIM_IEC_ROW_SEAM(SysCallFuncByName, Result, Forwarder, CL_CmpOrimIecNeighbours, m_pfnSysCallFuncByName),
    CMP_ORIM_IEC_ROW_SEAM(SysStartFunc, Result, Forwarder, CL_CmpOrimIecNeighbours, m_pfnSysStartFunc),
    CMP_ORIM_IEC_ROW(SysReset, Result, ManagerForwarder),
    CMP_ORIM_IEC_FORWARD_SEAM(SysShutdown, Result, N::m_pfnSysShutdown),
    CMP_ORIM_IEC_ROW(GetQuorvaneBootState, Result, Forwarder),
    CMP_ORIM_IEC_FORWARD_SEAM(RemoteUserIdSet, Result, N::m_pfnRemoteUserIdSet, sFirst, sSecond),
    CMP_ORIM_IEC_FORWARD_SEAM(RemoteDeviceCreate, Result, N::m_pfnRemoteDeviceCreate, sFirst, sSecond),
    CMP_ORIM_IEC_ROW(ComIecOpen, Result, ConnectorSearch),
    CMP_ORIM_IEC_ROW(ComIecClose, Result, ConnectorSearch),
    CMP_ORIM_IEC_ROW(ComIecGetReadCount, Result, ConnectorSearch),
    CMP_ORIM_IEC_ROW(ComIecRead, Result, ConnectorSearch),
    CMP_ORIM_IEC_ROW(ComIecWrite, Result, ConnectorSearch),
    CMP_ORIM_IEC_ROW(ComIecIoctl, Result, ConnectorSearch),
    CMP_ORIM_IEC_ROW(ComIecFlush, Result, ConnectorSearch),
    CMP_ORIM_IEC_FORWARD(StLogicalAddressToLogAdr, Result, StLogicalAddressToLogAdrIec, stLogAdr),
    CMP_ORIM_IEC_ROW(LogAdrToStLogicalAddress, Result, Forwarder),
    CMP_ORIM_IEC_ROW(IsStLogicalAddressValid, bResult, Forwarder),
    CMP_ORIM_IEC_ROW(CompareStLogicalAddress, bResult, Forwarder),
    CMP_ORIM_IEC_ROW_SEAM(GetObjLogAdrByName, Result, Forwarder, CL_CmpOrimIecNeighbours, m_pfnGetObjLogAdrByName),
    CMP_ORIM_IEC_ROW(GetObjInstanceLogAdrByName, Result, Forwarder),
    CMP_ORIM_IEC_FORWARD_RANGED_SEAM(GetObjNameByLogAdr, Result, -99, pcBuffer, diSize, N::m_pfnGetObjNameByLogAdr,
                                     stLogAdr, diSize, pcBuffer),
    CMP_ORIM_IEC_ROW(GetParentLogAdr, Result, Forwarder),
    CMP_ORIM_IEC_ROW(GetChildrenLogAdr, Result, Forwarder),
    CMP_ORIM_IEC_FORWARD(GetActualCountByLogAddr, Result, GetActualCountByLogAddrIec, stLogAdr),
    CMP_ORIM_IEC_ROW(GetParLogAdrByName, Result, Forwarder),
    CMP_ORIM_IEC_ROW(GetParNameByLogAdr, Result, Forwarder),
    CMP_ORIM_IEC_FORWARD_RANGED_SEAM(GetParameter, Result, -99, pBuffer, diSize, N::m_pfnGetParameter, stLogAdr,
                                     pBuffer, diSize),
    CMP_ORIM_IEC_FORWARD_RANGED_SEAM(SetParameter, Result, -99, pBuffer, diSize, N::m_pfnSetParameter, stLogAdr,
                                     pBuffer, diSize),
    CMP_ORIM_IEC_ROW(SysSaveParByLogAddr, Result, Forwarder),
    CMP_ORIM_IEC_FORWARD_SEAM(SysSaveParameter, Result, N::m_pfnSysSaveParameter),
    CMP_ORIM_IEC_ROW(GetParameterDataAddr, Result, Forwarder),
    CMP_ORIM_IEC_FORWARD(GetParameterReadMethAddr, Result, CL_IoDrvOrim::GetParameterReadMethAddrIec, stLogAdr,
                         pudiFirst, pudiSecond),
    CMP_ORIM_IEC_FORWARD(GetParameterWriteMethAddr, Result, CL_IoDrvOrim::GetParameterWriteMethAddrIec, stLogAdr,
                         pudiFirst, pudiSecond),
    CMP_ORIM_IEC_FORWARD(GetSetParameterWithAddr, Result, CL_IoDrvOrim::GetSetParameterWithAddrIec, udiMethod,
                         udiInstance, pArgument),
    CMP_ORIM_IEC_ROW(SetParameterReferenzPointerMeth, Result, Forwarder),
    CMP_ORIM_IEC_FORWARD_SEAM(GetPosition, lrResult, N::m_pfnGetPosition, stLogAdr),
    CMP_ORIM_IEC_ROW_SEAM(GetPositionAddr, Result, Forwarder, CL_CmpOrimIecNeighbours, m_pfnGetPositionAddr),
    CMP_ORIM_IEC_FORWARD_SEAM(GetVelocity, lrResult, N::m_pfnGetVelocity, stLogAdr),
    CMP_ORIM_IEC_FORWARD_SEAM(PosVelTimeEnable, Result, N::m_pfnPosVelTimeEnable, stLogAdr, byEnable),
    CMP_ORIM_IEC_FORWARD_SEAM(PosVelTimeGet, Result, N::m_pfnPosVelTimeGet, stLogAdr, plrPosition, plrVelocity,
                              pudiTsc, plrAge),
    CMP_ORIM_IEC_FORWARD(Setpos1, Result, Setpos1Iec, stLogAdr, wMode, lrValue),
    CMP_ORIM_IEC_FORWARD(Setpos2, Result, Setpos2Iec, stLogAdr1, wMode1, lrValue1, stLogAdr2, wMode2, lrValue2),
    CMP_ORIM_IEC_FORWARD(SetposGroup, Result, SetposGroupIec, stList, diCount),
    CMP_ORIM_IEC_FORWARD_SEAM(SetMasterEncoder, Result, N::m_pfnSetMasterEncoder, stSlave, stMaster),
    CMP_ORIM_IEC_ROW(SetSEncIn, Result, AddressPacking),
    CMP_ORIM_IEC_ROW(SetSMEncIn, Result, AddressPacking),
    CMP_ORIM_IEC_FORWARD(LEncPhaseStart, Result, LEncPhaseStartIec, stLogAdr, lrDistance, rVelocity, rAcceleration,
                         rDeceleration, wMode),
    CMP_ORIM_IEC_FORWARD(LEncPhaseStop, Result, LEncPhaseStopIec, stLogAdr, rDeceleration),
    CMP_ORIM_IEC_FORWARD_SEAM(TPEdge, Result, N::m_pfnTPEdge, stProbe, stSource, diEdge, byVariant, lrLow, lrHigh),
    CMP_ORIM_IEC_FORWARD_SEAM(TPOff, Result, N::m_pfnTPOff, stLogAdr),
    CMP_ORIM_IEC_FORWARD_SEAM(TPReset, Result, N::m_pfnTPReset, stLogAdr),
    CMP_ORIM_IEC_ROW(PhyEncGetType, bResult, ConnectorSearch),
    CMP_ORIM_IEC_ROW(PhyEncGetPosition2, bResult, ConnectorSearch),
    CMP_ORIM_IEC_ROW(PhyEncSetPosition2, bResult, ConnectorSearch),
    CMP_ORIM_IEC_ROW(PhyEncResetEncoder2, bResult, ConnectorSearch),
    CMP_ORIM_IEC_ROW(PhyEncGetErrorMessage, bResult, ConnectorSearch),
    CMP_ORIM_IEC_ROW(PhyEncGetCmdState2, bResult, ConnectorSearch),
    CMP_ORIM_IEC_ROW(ProfilSegSetData, Result, Forwarder),
    CMP_ORIM_IEC_ROW(ProfilSegLoadById, Result, Forwarder),
    CMP_ORIM_IEC_FORWARD_SEAM(CSpline2, Result, N::m_pfnCSpline2, sInput, sOutput),
    CMP_ORIM_IEC_ROW_SEAM(CSpline3, Result, Forwarder, CL_CmpOrimIecNeighbours, m_pfnCSpline3),
    CMP_ORIM_IEC_FORWARD_RANGED_SEAM(SyncReadSlaveUserData, Result, -1, pBuffer, wLength,
                                     N::m_pfnSyncReadSlaveUserData, stModule, pBuffer, wLength),
    CMP_ORIM_IEC_FORWARD_RANGED_SEAM(SyncReadMasterUserData, Result, -1, pBuffer, wLength,
                                     N::m_pfnSyncReadMasterUserData, pBuffer, wLength),
    CMP_ORIM_IEC_FORWARD_RANGED_SEAM(SyncReadDataInUserData, Result, -1, pBuffer, wLength,
                                     N::m_pfnSyncReadDataInUserData, pBuffer, wLength),
    CMP_ORIM_IEC_FORWARD_RANGED_SEAM(SyncWriteSlaveUserData, Result, -1, pBuffer, wLength,
                                     N::m_pfnSyncWriteSlaveUserData, pBuffer, wLength),
    CMP_ORIM_IEC_FORWARD_RANGED_SEAM(SyncWriteMasterUserData, Result, -1, pBuffer, wLength,
                                     N::m_pfnSyncWriteMasterUserData, pBuffer, wLength),
    CMP_ORIM_IEC_FORWARD_RANGED_SEAM(SyncWriteDataOutUserData, Result, -1, pBuffer, wLength,
                                     N::m_pfnSyncWriteDataOutUserData, pBuffer, wLength),
    CMP_ORIM_IEC_ROW_SEAM(Open_ReadFile, Result, ManagerForwarder, CL_CmpOrimIecNeighbours, m_pfnOpen_ReadFile),
    CMP_ORIM_IEC_ROW_SEAM(Open_WriteFile, Result, ManagerForwarder, CL_CmpOrimIecNeighbours, m_pfnOpen_WriteFile),
    CMP_ORIM_IEC_ROW_SEAM(AppendToWriteFile, Result, ManagerForwarder, CL_CmpOrimIecNeighbours, m_pfnAppendToWriteFile),
    CMP_ORIM_IEC_ROW_SEAM(ReadFromFile, Result, ManagerForwarder, CL_CmpOrimIecNeighbours, m_pfnReadFromFile),
    CMP_ORIM_IEC_ROW_SEAM(ReadFromFileWithLen, Result, ManagerForwarder, CL_CmpOrimIecNeighbours, m_pfnReadFromFileWithLen),
    CMP_ORIM_IEC_ROW_SEAM(WriteToFile, Result, ManagerForwarder, CL_CmpOrimIecNeighbours, m_pfnWriteToFile),
    CMP_ORIM_IEC_ROW_SEAM(FileSeek, Result, ManagerForwarder, CL_CmpOrimIecNeighbours, m_pfnFileSeek),
    CMP_ORIM_IEC_ROW_SEAM(CloseFile, Result, ManagerForwarder, CL_CmpOrimIecNeighbours, m_pfnCloseFile),
    CMP_ORIM_IEC_ROW_SEAM(DeleteFile, Result, ManagerForwarder, CL_CmpOrimIecNeighbours, m_pfnDeleteFile),
    CMP_ORIM_IEC_FORWARD_SEAM(ExistsFile, Result, N::m_pfnExistIECFile, sName),
    CMP_ORIM_IEC_FORWARD_SEAM(ExistsDir, Result, N::m_pfnExistIECDir, sName),
    CMP_ORIM_IEC_FORWARD_SEAM(CopyFile, Result, N::m_pfnCopyIECFile, sFirst, sSecond),
    CMP_ORIM_IEC_FORWARD_SEAM(RenameFile, Result, N::m_pfnRenameIECFile, sFirst, sSecond),
    CMP_ORIM_IEC_FORWARD_SEAM(CreateDir, Result, N::m_pfnCreateDir, sName),
    CMP_ORIM_IEC_FORWARD_SEAM(DeleteDir, Result, N::m_pfnDeleteDir, sName),
    CMP_ORIM_IEC_FORWARD_SEAM(DeleteDirFile, Result, N::m_pfnDeleteDirFileIec, sPath),
    CMP_ORIM_IEC_FORWARD_SEAM(DirListCreate, Result, N::m_pfnDirListCreate, sName),
    CMP_ORIM_IEC_FORWARD_SEAM(DirListEntryGet, Result, N::m_pfnDirListEntryGet, diIndex, pEntry),
    CMP_ORIM_IEC_FORWARD_SEAM(GetDirSize, Result, N::m_pfnGetDirSizeIec, sPath, pullSize),
    CMP_ORIM_IEC_FORWARD_SEAM(GetFreeDiskSpace, Result, N::m_pfnGetFreeDiskSpaceIec, sDevice, pullSize),
    CMP_ORIM_IEC_FORWARD_SEAM(GetTotalDiskSpace, Result, N::m_pfnGetTotalDiskSpaceIec, sDevice, pullSize),
    CMP_ORIM_IEC_FORWARD_SEAM(GetLabel, Result, N::m_pfnGetLabelIec, sDevice, pcLabel),
    CMP_ORIM_IEC_FORWARD_SEAM(BackupAllFiles, Result, N::m_pfnBackupAllFilesIec, sPath),
    CMP_ORIM_IEC_FORWARD_SEAM(RestoreFiles, Result, N::m_pfnRestoreFilesIec, sPath, byFirst, bySecond),
    CMP_ORIM_IEC_FORWARD(RetainImageSave, Result, CL_NvramController::IecRetainImageSave, sName, sUserInfo),
    CMP_ORIM_IEC_FORWARD(RetainImageLoad, Result, CL_NvramController::IecRetainImageLoad, sName, bCheck),
    CMP_ORIM_IEC_FORWARD(GetRetainImageInfo, Result, CL_NvramController::IecGetRetainImageInfo, sName, pInfo),
    CMP_ORIM_IEC_FORWARD(CheckProgramIdent, Result, CL_NvramController::IecCheckProgramIdent, sName),
    SERCOS3_DEVICE_IEC_FUNCTIONS(CMPORIMSYSTEMINTERFACEIEC_SERCOS3_ROW)};
#undef CMPORIMSYSTEMINTERFACEIEC_SERCOS3_ROW

CmpOrimIecRows CmpOrimSystemInterfaceIecRows() { return s_aCmpOrimSystemInterfaceIecRows; }

CMP_ORIM_IEC_LIBRARY(CmpOrimSystemInterfaceIec, CCmpOrimSystemInterfaceIec, ICmpOrimSystemInterfaceIec,
                     CmpOrimSystemInterfaceIecRows())
