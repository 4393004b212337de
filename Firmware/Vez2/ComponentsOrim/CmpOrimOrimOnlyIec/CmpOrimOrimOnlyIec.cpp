#include "CmpOrimOrimOnlyIec.h"

#include <cstring>

#include "CmpIecHandle.h"
#include "CmpOrimIecNeighbours.h"
#include "GlobalDebug.h"
#include "GlobalSeams.h"
#include "Quorvane.h"
#include "QuorvanePCFpga.h"
#include "QuorvanePCNvram.h"
#include "Sercos.h"
#include "SysBau.h"
#include "SysBauWv.h"
#include "SysTask.h"
#include "TestIecPouCallContr.h"
#include "wvLib.h"

namespace {

using N = CL_CmpOrimIecNeighbours;

}  // namespace


static RTS_I32 EnableTestIecPouCall(EnableTestIecPouCall_struct* p) {
  p->Result = CL_TestIecPouCallContr::SetTestIecPouCallEnable(p->bEnable != 0);
  return p->Result;
}

static RTS_UI8 GetEnableTestIecPouCall(GetEnableTestIecPouCall_struct* p) {
  p->bResult = CL_TestIecPouCallContr::GetTestIecPouCallEnable() ? 1 : 0;
  return p->bResult;
}

static RTS_I32 CheckLastIecPouCall(CheckLastIecPouCall_struct* p) {
  // The size cell and the value buffer of the size it holds, where the
  // program gives them, are its own memory, or nothing is copied.
  int32_t* plSize = p->plSize.get();
  if (plSize != nullptr && (!CmpOrimIecCallerOwns(plSize, sizeof *plSize) ||
                            (p->pValue.get() != nullptr && *plSize > 0 &&
                             !CmpOrimIecCallerOwns(p->pValue.get(), static_cast<size_t>(*plSize)))))
    return p->Result = -1;
  // The program's string need not be terminated within its field.
  char acName[sizeof p->acName + 1];
  memcpy(acName, p->acName, sizeof p->acName);
  acName[sizeof p->acName] = '\0';
  p->Result = CL_TestIecPouCallContr::CheckLastIecPou(p->lLogAdr, acName, p->lNameSize, p->pValue.get(),
                                                      p->plSize.get());
  return p->Result;
}

static RTS_UI8 GlobalDebugGetGlobalDebug(GlobalDebugGetGlobalDebug_struct* p) {
  p->bResult = CL_GlobalDebug::m_bGlobalDebug ? 1 : 0;
  return p->bResult;
}

static RTS_I32 GlobalDebugSetGlobalDebug(GlobalDebugSetGlobalDebug_struct* p) {
  CL_GlobalDebug::m_bGlobalDebug = p->bSwitch != 0;
  p->Result = CL_GlobalDebug::m_bGlobalDebug ? 1 : 0;
  return p->Result;
}

/* ---- temperatures, debug log, event-log markers, Sercos II debug transfer ---------- */

// The library's wvEvent: the operating system has one of the same name,
// between which a forwarder row cannot choose.
static RTS_I32 wvEvent(wvEvent_struct* p) {
  // The buffer (an address as a number) is the program's own memory.
  const auto* pBuffer = reinterpret_cast<const void*>(static_cast<uintptr_t>(static_cast<uint32_t>(p->diBuffer)));
  if (p->diLength > 0 && !CmpOrimIecCallerOwns(pBuffer, static_cast<size_t>(p->diLength))) return p->Result = -1;
  p->Result = wvEvent(p->diEventId, p->diBuffer, p->diLength);
  return p->Result;
}

static RTS_I32 wvBuffCreate(wvBuffCreate_struct* p) {
  // A buffer the program cannot address is no buffer for it.
  uint32_t ulId = 0;
  Addr32From(wvBuffCreate(), &ulId);
  p->Result = static_cast<RTS_I32>(ulId);
  return p->Result;
}

static RTS_I32 wvBuffDestroy(wvBuffDestroy_struct* p) {
  // An id that names no live buffer is refused by the ring buffer layer.
  p->Result = wvBuffDestroy(
      reinterpret_cast<RBUFF_ID>(static_cast<uintptr_t>(static_cast<uint32_t>(p->diBufferId))));
  return p->Result;
}

static RTS_I32 SercosEnableDbg(SercosEnableDbg_struct* p) {
  return CmpOrimIecManagerCall(g_pSercos, p->Result, RTS_I32{-1},
                               [](CL_Sercos&) { return CL_Sercos::SercosEnableDbg(); });
}

static RTS_I32 SercosDisableDbg(SercosDisableDbg_struct* p) {
  return CmpOrimIecManagerCall(g_pSercos, p->Result, RTS_I32{-1},
                               [](CL_Sercos&) { return CL_Sercos::SercosDisableDbg(); });
}

/* ---- tasks, locks, registers, modules --------------------------------------------- */

static RTS_I32 SysTaskSpawn(SysTaskSpawn_struct* p) {
  const RTS_I32* a = p->adiArgs;
  p->Result = N::m_pfnSysTaskSpawn(CmpOrimIecText(p->sName), p->diPriority, p->diOptions, p->diStackSize,
                                   p->pEntry.get(), a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9]);
  return p->Result;
}

/* ---- EEPROMs and memory windows ---------------------------------------------------- */

static RTS_I32 WriteMacAddress(WriteMacAddress_struct* p) {
  const RTS_UI8* a = p->abyMac;
  p->Result = N::m_pfnWriteMacAddress(a[0], a[1], a[2], a[3], a[4], a[5]);
  return p->Result;
}

namespace {

// A window's base as IEC code holds it: 32 bits, 0 for none. The board's
// windows lie below 4 GiB; one above would be another address when cut.
RTS_I32 WindowBase(const void* pBase) {
  uint32_t ul = 0;
  Addr32From(pBase, &ul);
  return static_cast<RTS_I32>(ul);
}

const void* AsPointer(uintptr_t ul) { return reinterpret_cast<const void*>(ul); }

}  // namespace

static RTS_I32 GetQuorvanePCFpgaAddr(GetQuorvanePCFpgaAddr_struct* p) {
  p->Result = WindowBase(AsPointer(CL_QuorvanePCFpga::GetBaseAddr()));
  return p->Result;
}

static RTS_I32 GetQuorvaneNvramAddr(GetQuorvaneNvramAddr_struct* p) {
  p->Result = WindowBase(CL_QuorvanePCNvram::GetBaseAddr());
  return p->Result;
}

static RTS_I32 GetQuorvaneOrfbusQk1SercAddr(GetQuorvaneOrfbusQk1SercAddr_struct* p) {
  p->Result = WindowBase(AsPointer(N::m_pfnQuorvanePCOrfbusQk1SercGetBaseAddr()));
  return p->Result;
}

static RTS_I32 SetSysClockRate(SetSysClockRate_struct* p) {
  return CmpOrimIecManagerCall(g_pQuorvane, p->Result, RTS_I32{-1},
                               [p](CL_Quorvane& q) { return q.SetSysClockRate(p->diRate); });
}

/* ---- the symbol table's entries ---------------------------------------------------- */

extern "C" int SysTaskSuspendOrimIec(int lTaskId) {
  return SysTaskSuspend(FromIecHandle(static_cast<RTS_UI32>(lTaskId)));
}

extern "C" int SysTaskResumeOrimIec(int lTaskId) {
  return SysTaskResume(FromIecHandle(static_cast<RTS_UI32>(lTaskId)));
}

extern "C" int startQuorvanePCUpdateIec(int lAddress) {
  if (N::m_pfnStartQuorvanePCUpdate == nullptr) return -1;
  return N::m_pfnStartQuorvanePCUpdate(reinterpret_cast<void*>(static_cast<uintptr_t>(static_cast<uint32_t>(lAddress))),
                                       0);
}

/* ---- component ------------------------------------------------------------------- */

static const S_CmpOrimIecRow s_aCmpOrimOrimOnlyIecRows[] = {
    CMP_ORIM_IEC_ROW(EnableTestIecPouCall, Result, Forwarder),
    CMP_ORIM_IEC_ROW(GetEnableTestIecPouCall, bResult, FlagAccess),
    CMP_ORIM_IEC_FORWARD_RANGED(GetLastIecPouName, Result, -1, pcBuffer, lBufferSize,
                                CL_TestIecPouCallContr::GetLastIecPouName, lLogAdr, pcBuffer, lBufferSize),
    CMP_ORIM_IEC_FORWARD(ClearIecPouList, Result, CL_TestIecPouCallContr::ClearIecPouList, lLogAdr),
    CMP_ORIM_IEC_ROW(CheckLastIecPouCall, Result, Forwarder),
    CMP_ORIM_IEC_ROW(GlobalDebugGetGlobalDebug, bResult, FlagAccess),
    CMP_ORIM_IEC_ROW(GlobalDebugSetGlobalDebug, Result, FlagAccess),
    CMP_ORIM_IEC_FORWARD_SEAM(LM75TempGet, Result, N::m_pfnLM75TempGet, pdiValue1, pdiValue2, pdiValue3),
    CMP_ORIM_IEC_FORWARD_SEAM(CPUTempGet, Result, N::m_pfnCPUTempGet, pdiValue1, pdiValue2, pdiValue3),
    CMP_ORIM_IEC_FORWARD_SEAM(BatteryTempGet, Result, N::m_pfnBatteryTempGet, pdiValue1, pdiValue2, pdiValue3),
    CMP_ORIM_IEC_FORWARD(GlobalDebugSetLevel, Result, SetLevelIec, byLevel),
    CMP_ORIM_IEC_FORWARD(GlobalDebugSetMask, Result, SetMaskIec, diMask),
    CMP_ORIM_IEC_FORWARD(GlobalDebugSetComponentLevel, Result, SetComponentLevelIec, byComponent, byLevel),
    CMP_ORIM_IEC_FORWARD(GlobalDebugSetComponentMask, Result, SetComponentMaskIec, byComponent, diMask),
    CMP_ORIM_IEC_FORWARD(GlobalDebugSetModuleLevel, Result, SetModuleLevelIec, byComponent, byModule, byLevel),
    CMP_ORIM_IEC_FORWARD(GlobalDebugSetModuleMask, Result, SetModuleMaskIec, byComponent, byModule, diMask),
    CMP_ORIM_IEC_FORWARD(GlobalDebugGetModuleLevel, byResult, CL_GlobalDebug::GetModuleLevel, byComponent, byModule),
    CMP_ORIM_IEC_FORWARD(GlobalDebugGetModuleMask, Result, CL_GlobalDebug::GetModuleMask, byComponent, byModule),
    CMP_ORIM_IEC_FORWARD(GlobalDebugFileOpen, Result, GlobalDebugFileOpenExC, sFileName),
    CMP_ORIM_IEC_FORWARD(GlobalDebugFileClose, byResult, GlobalDebugFileCloseExC),
    CMP_ORIM_IEC_FORWARD(wvOn1, Result, wvOn1Iec, diEvtClass, diBufferSize, diMgrPriority, diUploadPriority),
    CMP_ORIM_IEC_FORWARD(wvOff1, Result, wvOff1Iec, sFileName),
    CMP_ORIM_IEC_FORWARD(wvEvtLogStart, Result, wvEvtLogStart),
    CMP_ORIM_IEC_FORWARD(wvEvtLogStop, Result, wvSysBauEvtLogStop),
    CMP_ORIM_IEC_FORWARD(wvEvtClassGet, Result, wvEvtClassGet),
    CMP_ORIM_IEC_ROW(wvEvent, Result, Forwarder),
    CMP_ORIM_IEC_FORWARD(wvDoc, Result, wvDoc),
    CMP_ORIM_IEC_ROW(wvBuffCreate, Result, Forwarder),
    CMP_ORIM_IEC_ROW(wvBuffDestroy, Result, Forwarder),
    CMP_ORIM_IEC_ROW(SercosEnableDbg, Result, ManagerForwarder),
    CMP_ORIM_IEC_ROW(SercosDisableDbg, Result, ManagerForwarder),
    CMP_ORIM_IEC_ROW_SEAM(SysTaskSpawn, Result, Forwarder, CL_CmpOrimIecNeighbours, m_pfnSysTaskSpawn),
    CMP_ORIM_IEC_FORWARD_SEAM(SysTaskDelete, Result, N::m_pfnSysTaskDelete, diValue),
    CMP_ORIM_IEC_FORWARD_SEAM(SysTaskNameToId, Result, N::m_pfnSysTaskNameToId, sName),
    CMP_ORIM_IEC_FORWARD_SEAM(SysTaskPrioritySet, Result, N::m_pfnSysTaskPrioritySet, sName, byPriority),
    CMP_ORIM_IEC_FORWARD_SEAM(SysTaskLock, Result, N::m_pfnSysTaskLock),
    CMP_ORIM_IEC_FORWARD_SEAM(SysTaskUnlock, Result, N::m_pfnSysTaskUnlock),
    CMP_ORIM_IEC_FORWARD_SEAM(GetRtpLoad, Result, N::m_pfnGetRtpLoad),
    CMP_ORIM_IEC_FORWARD_SEAM(IntLock, Result, N::m_pfnIntLock),
    CMP_ORIM_IEC_FORWARD_SEAM(IntUnlock, Result, N::m_pfnIntUnlock, diValue),
    CMP_ORIM_IEC_FORWARD_SEAM(SemTake, Result, N::m_pfnSemTake, diSemaphore, diTimeout),
    CMP_ORIM_IEC_FORWARD_SEAM(SemGive, Result, N::m_pfnSemGive, diValue),
    CMP_ORIM_IEC_FORWARD_SEAM(SemFlush, Result, N::m_pfnSemFlush, diValue),
    CMP_ORIM_IEC_FORWARD_SEAM(GetCpuCr0, Result, N::m_pfnGetCpuCr0),
    CMP_ORIM_IEC_FORWARD_SEAM(SetCpuCr0, Result, N::m_pfnSetCpuCr0, diValue),
    CMP_ORIM_IEC_FORWARD_SEAM(GetFpuCw, wResult, N::m_pfnGetFpuCw),
    CMP_ORIM_IEC_FORWARD_SEAM(SetFpuCw, wResult, N::m_pfnSetFpuCw, wControlWord),
    CMP_ORIM_IEC_FORWARD_SEAM(GetFpuSw, wResult, N::m_pfnGetFpuSw),
    CMP_ORIM_IEC_ROW(SetSysClockRate, Result, ManagerForwarder),
    CMP_ORIM_IEC_FORWARD_SEAM(ByteCopy, Result, N::m_pfnByteCopy, pDest, diDestSize, pSrc, diLength),
    CMP_ORIM_IEC_FORWARD_SEAM(SysModuleLoad, Result, N::m_pfnSysModuleLoad, diSymbolMode, byNoAbort, sFileName),
    CMP_ORIM_IEC_FORWARD_SEAM(SysModuleUnload, Result, N::m_pfnSysModuleUnload, sName, diOptions),
    CMP_ORIM_IEC_FORWARD_SEAM(NvramReset, Result, N::m_pfnNvramReset),
    CMP_ORIM_IEC_FORWARD_SEAM(NvramRecover, Result, N::m_pfnNvramRecover),
    CMP_ORIM_IEC_FORWARD_SEAM(NvramIsOK, Result, N::m_pfnNvramIsOK),
    CMP_ORIM_IEC_FORWARD_SEAM(NvramGetFirst, Result, N::m_pfnNvramGetFirst),
    CMP_ORIM_IEC_FORWARD_SEAM(NvramGetNext, Result, N::m_pfnNvramGetNext),
    CMP_ORIM_IEC_FORWARD_SEAM(NvramDestroyFirst, Result, N::m_pfnNvramDestroyFirst),
    CMP_ORIM_IEC_FORWARD_SEAM(NvramDestroyNext, Result, N::m_pfnNvramDestroyNext),
    CMP_ORIM_IEC_FORWARD_SEAM(NvramDestroyEntry, Result, N::m_pfnNvramDestroyEntry, diValue),
    CMP_ORIM_IEC_FORWARD(VxWorksOpen, Result, VxWorksOpen, pcName, diFlags, diMode),
    CMP_ORIM_IEC_FORWARD(VxWorksRead, Result, VxWorksRead, diFd, pBuffer, diLength),
    CMP_ORIM_IEC_FORWARD(VxWorksWrite, Result, VxWorksWrite, diFd, pBuffer, diLength),
    CMP_ORIM_IEC_FORWARD(VxWorksIoctl, Result, VxWorksIoctl, diFd, diRequest, diArgument),
    CMP_ORIM_IEC_FORWARD(VxWorksClose, Result, VxWorksClose, diValue),
    CMP_ORIM_IEC_FORWARD_SEAM(QuorvaneReadEeprom, Result, N::m_pfnQuorvaneReadEeprom, udiWordAddr, piValue),
    CMP_ORIM_IEC_FORWARD_SEAM(QuorvaneWriteEeprom, Result, N::m_pfnQuorvaneWriteEeprom, udiWordAddr, wValue),
    CMP_ORIM_IEC_FORWARD_RANGED_SEAM(QuorvaneReadEepromCRC, Result, -99, pBuffer, udiLength,
                                     N::m_pfnQuorvaneReadEepromCRC, udiAddr, pBuffer, udiLength),
    CMP_ORIM_IEC_FORWARD_RANGED_SEAM(QuorvaneWriteEepromCRC, Result, -99, pBuffer, udiLength,
                                     N::m_pfnQuorvaneWriteEepromCRC, udiAddr, pBuffer, udiLength),
    CMP_ORIM_IEC_ROW_SEAM(WriteMacAddress, Result, Forwarder, CL_CmpOrimIecNeighbours, m_pfnWriteMacAddress),
    CMP_ORIM_IEC_ROW(GetQuorvanePCFpgaAddr, Result, Forwarder),
    CMP_ORIM_IEC_ROW(GetQuorvaneNvramAddr, Result, Forwarder),
    CMP_ORIM_IEC_ROW_SEAM(GetQuorvaneOrfbusQk1SercAddr, Result, Forwarder, CL_CmpOrimIecNeighbours,
                          m_pfnQuorvanePCOrfbusQk1SercGetBaseAddr),
};

CmpOrimIecRows CmpOrimOrimOnlyIecRows() { return s_aCmpOrimOrimOnlyIecRows; }

CMP_ORIM_IEC_LIBRARY(CmpOrimOrimOnlyIec, CCmpOrimOrimOnlyIec, ICmpOrimOrimOnlyIec, CmpOrimOrimOnlyIecRows())
