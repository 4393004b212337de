#include "CmpOrimOrimOnlyIec.h"

#include <cstring>

#include "CmpIecHandle.h"
#include "CmpOrimIecNeighbours.h"
#include "GlobalDebug.h"
#include "GlobalSeams.h"
#include "Quorvane.h"
#include "Sercos.h"
#include "SysBauWv.h"
#include "SysTask.h"
#include "TestIecPouCallContr.h"
#include "wvLib.h"

namespace {

using N = CL_CmpOrimIecNeighbours;
constexpr int kSystemFunctions = 15;
constexpr int kUpdateTools = 20;
constexpr int kBoardDevices = 19;

}  // namespace

GLOBAL_SEAM_DEFINE(CL_CmpOrimIecNeighbours, m_pfnSysTaskSpawn, "system functions", kSystemFunctions,
                   E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_CmpOrimIecNeighbours, m_pfnSysTaskDelete, "system functions", kSystemFunctions,
                   E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_CmpOrimIecNeighbours, m_pfnSysTaskNameToId, "system functions", kSystemFunctions,
                   E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_CmpOrimIecNeighbours, m_pfnSysTaskPrioritySet, "system functions", kSystemFunctions,
                   E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_CmpOrimIecNeighbours, m_pfnSysTaskLock, "system functions", kSystemFunctions,
                   E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_CmpOrimIecNeighbours, m_pfnSysTaskUnlock, "system functions", kSystemFunctions,
                   E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_CmpOrimIecNeighbours, m_pfnIntLock, "system functions", kSystemFunctions,
                   E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_CmpOrimIecNeighbours, m_pfnIntUnlock, "system functions", kSystemFunctions,
                   E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_CmpOrimIecNeighbours, m_pfnSemTake, "system functions", kSystemFunctions,
                   E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_CmpOrimIecNeighbours, m_pfnSemGive, "system functions", kSystemFunctions,
                   E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_CmpOrimIecNeighbours, m_pfnSemFlush, "system functions", kSystemFunctions,
                   E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_CmpOrimIecNeighbours, m_pfnGetCpuCr0, "system functions", kSystemFunctions,
                   E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_CmpOrimIecNeighbours, m_pfnSetCpuCr0, "system functions", kSystemFunctions,
                   E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_CmpOrimIecNeighbours, m_pfnGetFpuCw, "system functions", kSystemFunctions,
                   E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_CmpOrimIecNeighbours, m_pfnSetFpuCw, "system functions", kSystemFunctions,
                   E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_CmpOrimIecNeighbours, m_pfnGetFpuSw, "system functions", kSystemFunctions,
                   E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_CmpOrimIecNeighbours, m_pfnByteCopy, "system functions", kSystemFunctions,
                   E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_CmpOrimIecNeighbours, m_pfnSysModuleLoad, "system functions", kSystemFunctions,
                   E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_CmpOrimIecNeighbours, m_pfnSysModuleUnload, "system functions", kSystemFunctions,
                   E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_CmpOrimIecNeighbours, m_pfnGetRtpLoad, "system functions", kSystemFunctions,
                   E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_CmpOrimIecNeighbours, m_pfnNvramReset, "system functions", kSystemFunctions,
                   E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_CmpOrimIecNeighbours, m_pfnNvramRecover, "system functions", kSystemFunctions,
                   E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_CmpOrimIecNeighbours, m_pfnNvramIsOK, "system functions", kSystemFunctions,
                   E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_CmpOrimIecNeighbours, m_pfnNvramGetFirst, "system functions", kSystemFunctions,
                   E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_CmpOrimIecNeighbours, m_pfnNvramGetNext, "system functions", kSystemFunctions,
                   E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_CmpOrimIecNeighbours, m_pfnNvramDestroyFirst, "system functions", kSystemFunctions,
                   E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_CmpOrimIecNeighbours, m_pfnNvramDestroyNext, "system functions", kSystemFunctions,
                   E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_CmpOrimIecNeighbours, m_pfnNvramDestroyEntry, "system functions", kSystemFunctions,
                   E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_CmpOrimIecNeighbours, m_pfnStartQuorvanePCUpdate, "update tools", kUpdateTools,
                   E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_CmpOrimIecNeighbours, m_pfnLM75TempGet, "board microcontroller", kBoardDevices,
                   E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_CmpOrimIecNeighbours, m_pfnCPUTempGet, "board microcontroller", kBoardDevices,
                   E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_CmpOrimIecNeighbours, m_pfnBatteryTempGet, "board microcontroller", kBoardDevices,
                   E_SeamNeed::WhenProviderBuilt);

static RTS_I32 EnableTestIecPouCall(EnableTestIecPouCall_struct* p) {
  p->Result = CL_TestIecPouCallContr::SetTestIecPouCallEnable(p->bEnable != 0);
  return p->Result;
}

static RTS_UI8 GetEnableTestIecPouCall(GetEnableTestIecPouCall_struct* p) {
  p->bResult = CL_TestIecPouCallContr::GetTestIecPouCallEnable() ? 1 : 0;
  return p->bResult;
}

static RTS_I32 GetLastIecPouName(GetLastIecPouName_struct* p) {
  p->Result = CL_TestIecPouCallContr::GetLastIecPouName(p->lLogAdr, p->pcBuffer.get(), p->lBufferSize);
  return p->Result;
}

static RTS_I32 ClearIecPouList(ClearIecPouList_struct* p) {
  p->Result = CL_TestIecPouCallContr::ClearIecPouList(p->lLogAdr);
  return p->Result;
}

static RTS_I32 CheckLastIecPouCall(CheckLastIecPouCall_struct* p) {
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

static RTS_I32 LM75TempGet(LM75TempGet_struct* p) {
  p->Result = N::m_pfnLM75TempGet(p->pdiValue1.get(), p->pdiValue2.get(), p->pdiValue3.get());
  return p->Result;
}

static RTS_I32 CPUTempGet(CPUTempGet_struct* p) {
  p->Result = N::m_pfnCPUTempGet(p->pdiValue1.get(), p->pdiValue2.get(), p->pdiValue3.get());
  return p->Result;
}

static RTS_I32 BatteryTempGet(BatteryTempGet_struct* p) {
  p->Result = N::m_pfnBatteryTempGet(p->pdiValue1.get(), p->pdiValue2.get(), p->pdiValue3.get());
  return p->Result;
}

static RTS_I32 GlobalDebugSetLevel(GlobalDebugSetLevel_struct* p) {
  p->Result = SetLevelIec(p->byLevel);
  return p->Result;
}

static RTS_I32 GlobalDebugSetMask(GlobalDebugSetMask_struct* p) {
  p->Result = SetMaskIec(p->diMask);
  return p->Result;
}

static RTS_I32 GlobalDebugSetComponentLevel(GlobalDebugSetComponentLevel_struct* p) {
  p->Result = SetComponentLevelIec(p->byComponent, p->byLevel);
  return p->Result;
}

static RTS_I32 GlobalDebugSetComponentMask(GlobalDebugSetComponentMask_struct* p) {
  p->Result = SetComponentMaskIec(p->byComponent, p->diMask);
  return p->Result;
}

static RTS_I32 GlobalDebugSetModuleLevel(GlobalDebugSetModuleLevel_struct* p) {
  p->Result = SetModuleLevelIec(p->byComponent, p->byModule, p->byLevel);
  return p->Result;
}

static RTS_I32 GlobalDebugSetModuleMask(GlobalDebugSetModuleMask_struct* p) {
  p->Result = SetModuleMaskIec(p->byComponent, p->byModule, p->diMask);
  return p->Result;
}

static RTS_UI8 GlobalDebugGetModuleLevel(GlobalDebugGetModuleLevel_struct* p) {
  p->byResult = CL_GlobalDebug::GetModuleLevel(p->byComponent, p->byModule);
  return p->byResult;
}

static RTS_I32 GlobalDebugGetModuleMask(GlobalDebugGetModuleMask_struct* p) {
  p->Result = static_cast<RTS_I32>(CL_GlobalDebug::GetModuleMask(p->byComponent, p->byModule));
  return p->Result;
}

static RTS_I32 GlobalDebugFileOpen(GlobalDebugFileOpen_struct* p) {
  p->Result = GlobalDebugFileOpenExC(CmpOrimIecText(p->sFileName));
  return p->Result;
}

static RTS_UI8 GlobalDebugFileClose(GlobalDebugFileClose_struct* p) {
  p->byResult = static_cast<RTS_UI8>(GlobalDebugFileCloseExC());
  return p->byResult;
}

static RTS_I32 wvOn1(wvOn1_struct* p) {
  p->Result = wvOn1Iec(p->diEvtClass, p->diBufferSize, p->diMgrPriority, p->diUploadPriority);
  return p->Result;
}

static RTS_I32 wvOff1(wvOff1_struct* p) {
  p->Result = wvOff1Iec(CmpOrimIecText(p->sFileName));
  return p->Result;
}

static RTS_I32 wvEvtLogStart(wvEvtLogStart_struct* p) {
  p->Result = wvEvtLogStart();
  return p->Result;
}

static RTS_I32 wvEvtLogStop(wvEvtLogStop_struct* p) {
  p->Result = wvSysBauEvtLogStop();
  return p->Result;
}

static RTS_I32 wvEvtClassGet(wvEvtClassGet_struct* p) {
  p->Result = static_cast<RTS_I32>(wvEvtClassGet());
  return p->Result;
}

static RTS_I32 wvEvent(wvEvent_struct* p) {
  p->Result = wvEvent(p->diEventId, p->diBuffer, p->diLength);
  return p->Result;
}

static RTS_I32 wvDoc(wvDoc_struct* p) {
  p->Result = wvDoc();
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
                               [](CL_Sercos& s) { return s.StartDebugServiceTransfer(); });
}

static RTS_I32 SercosDisableDbg(SercosDisableDbg_struct* p) {
  return CmpOrimIecManagerCall(g_pSercos, p->Result, RTS_I32{-1},
                               [](CL_Sercos& s) { return s.StopDebugServiceTransfer(); });
}

/* ---- tasks, locks, registers, modules --------------------------------------------- */

static RTS_I32 SysTaskSpawn(SysTaskSpawn_struct* p) {
  const RTS_I32* a = p->adiArgs;
  p->Result = N::m_pfnSysTaskSpawn(CmpOrimIecText(p->sName), p->diPriority, p->diOptions, p->diStackSize,
                                   p->pEntry.get(), a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9]);
  return p->Result;
}

static RTS_I32 SysTaskDelete(SysTaskDelete_struct* p) {
  p->Result = N::m_pfnSysTaskDelete(p->diValue);
  return p->Result;
}

static RTS_I32 SysTaskNameToId(SysTaskNameToId_struct* p) {
  p->Result = N::m_pfnSysTaskNameToId(CmpOrimIecText(p->sName));
  return p->Result;
}

static RTS_I32 SysTaskPrioritySet(SysTaskPrioritySet_struct* p) {
  p->Result = N::m_pfnSysTaskPrioritySet(CmpOrimIecText(p->sName), p->byPriority);
  return p->Result;
}

static RTS_I32 SysTaskLock(SysTaskLock_struct* p) {
  p->Result = N::m_pfnSysTaskLock();
  return p->Result;
}

static RTS_I32 SysTaskUnlock(SysTaskUnlock_struct* p) {
  p->Result = N::m_pfnSysTaskUnlock();
  return p->Result;
}

static RTS_I32 IntLock(IntLock_struct* p) {
  p->Result = N::m_pfnIntLock();
  return p->Result;
}

static RTS_I32 IntUnlock(IntUnlock_struct* p) {
  p->Result = N::m_pfnIntUnlock(p->diValue);
  return p->Result;
}

static RTS_I32 SemTake(SemTake_struct* p) {
  p->Result = N::m_pfnSemTake(p->diSemaphore, p->diTimeout);
  return p->Result;
}

static RTS_I32 SemGive(SemGive_struct* p) {
  p->Result = N::m_pfnSemGive(p->diValue);
  return p->Result;
}

static RTS_I32 SemFlush(SemFlush_struct* p) {
  p->Result = N::m_pfnSemFlush(p->diValue);
  return p->Result;
}

static RTS_I32 GetCpuCr0(GetCpuCr0_struct* p) {
  p->Result = N::m_pfnGetCpuCr0();
  return p->Result;
}

static RTS_I32 SetCpuCr0(SetCpuCr0_struct* p) {
  p->Result = N::m_pfnSetCpuCr0(p->diValue);
  return p->Result;
}

static RTS_UI16 GetFpuCw(GetFpuCw_struct* p) {
  p->wResult = N::m_pfnGetFpuCw();
  return p->wResult;
}

static RTS_UI16 SetFpuCw(SetFpuCw_struct* p) {
  p->wResult = N::m_pfnSetFpuCw(p->wControlWord);
  return p->wResult;
}

static RTS_UI16 GetFpuSw(GetFpuSw_struct* p) {
  p->wResult = N::m_pfnGetFpuSw();
  return p->wResult;
}

static RTS_I32 ByteCopy(ByteCopy_struct* p) {
  p->Result = N::m_pfnByteCopy(p->pDest.get(), p->diDestSize, p->pSrc.get(), p->diLength);
  return p->Result;
}

static RTS_I32 SysModuleLoad(SysModuleLoad_struct* p) {
  p->Result = N::m_pfnSysModuleLoad(p->diSymbolMode, p->byNoAbort, CmpOrimIecText(p->sFileName));
  return p->Result;
}

static RTS_I32 SysModuleUnload(SysModuleUnload_struct* p) {
  p->Result = N::m_pfnSysModuleUnload(CmpOrimIecText(p->sName), p->diOptions);
  return p->Result;
}

static RTS_I32 GetRtpLoad(GetRtpLoad_struct* p) {
  p->Result = N::m_pfnGetRtpLoad();
  return p->Result;
}

/* ---- the NVRAM test hooks ---- */

#define CMP_ORIM_NVRAM_HOOK(Fn)            \
  static RTS_I32 Fn(Fn##_struct* p) {      \
    p->Result = N::m_pfn##Fn();            \
    return p->Result;                      \
  }
CMP_ORIM_NVRAM_HOOK(NvramReset)
CMP_ORIM_NVRAM_HOOK(NvramRecover)
CMP_ORIM_NVRAM_HOOK(NvramIsOK)
CMP_ORIM_NVRAM_HOOK(NvramGetFirst)
CMP_ORIM_NVRAM_HOOK(NvramGetNext)
CMP_ORIM_NVRAM_HOOK(NvramDestroyFirst)
CMP_ORIM_NVRAM_HOOK(NvramDestroyNext)
#undef CMP_ORIM_NVRAM_HOOK

static RTS_I32 NvramDestroyEntry(NvramDestroyEntry_struct* p) {
  p->Result = N::m_pfnNvramDestroyEntry(p->diValue);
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
    CMP_ORIM_IEC_ROW(GetLastIecPouName, Result, Forwarder),
    CMP_ORIM_IEC_ROW(ClearIecPouList, Result, Forwarder),
    CMP_ORIM_IEC_ROW(CheckLastIecPouCall, Result, Forwarder),
    CMP_ORIM_IEC_ROW(GlobalDebugGetGlobalDebug, bResult, FlagAccess),
    CMP_ORIM_IEC_ROW(GlobalDebugSetGlobalDebug, Result, FlagAccess),
    CMP_ORIM_IEC_ROW_SEAM(LM75TempGet, Result, Forwarder, CL_CmpOrimIecNeighbours, m_pfnLM75TempGet),
    CMP_ORIM_IEC_ROW_SEAM(CPUTempGet, Result, Forwarder, CL_CmpOrimIecNeighbours, m_pfnCPUTempGet),
    CMP_ORIM_IEC_ROW_SEAM(BatteryTempGet, Result, Forwarder, CL_CmpOrimIecNeighbours, m_pfnBatteryTempGet),
    CMP_ORIM_IEC_ROW(GlobalDebugSetLevel, Result, Forwarder),
    CMP_ORIM_IEC_ROW(GlobalDebugSetMask, Result, Forwarder),
    CMP_ORIM_IEC_ROW(GlobalDebugSetComponentLevel, Result, Forwarder),
    CMP_ORIM_IEC_ROW(GlobalDebugSetComponentMask, Result, Forwarder),
    CMP_ORIM_IEC_ROW(GlobalDebugSetModuleLevel, Result, Forwarder),
    CMP_ORIM_IEC_ROW(GlobalDebugSetModuleMask, Result, Forwarder),
    CMP_ORIM_IEC_ROW(GlobalDebugGetModuleLevel, byResult, Forwarder),
    CMP_ORIM_IEC_ROW(GlobalDebugGetModuleMask, Result, Forwarder),
    CMP_ORIM_IEC_ROW(GlobalDebugFileOpen, Result, Forwarder),
    CMP_ORIM_IEC_ROW(GlobalDebugFileClose, byResult, Forwarder),
    CMP_ORIM_IEC_ROW(wvOn1, Result, Forwarder),
    CMP_ORIM_IEC_ROW(wvOff1, Result, Forwarder),
    CMP_ORIM_IEC_ROW(wvEvtLogStart, Result, Forwarder),
    CMP_ORIM_IEC_ROW(wvEvtLogStop, Result, Forwarder),
    CMP_ORIM_IEC_ROW(wvEvtClassGet, Result, Forwarder),
    CMP_ORIM_IEC_ROW(wvEvent, Result, Forwarder),
    CMP_ORIM_IEC_ROW(wvDoc, Result, Forwarder),
    CMP_ORIM_IEC_ROW(wvBuffCreate, Result, Forwarder),
    CMP_ORIM_IEC_ROW(wvBuffDestroy, Result, Forwarder),
    CMP_ORIM_IEC_ROW(SercosEnableDbg, Result, ManagerForwarder),
    CMP_ORIM_IEC_ROW(SercosDisableDbg, Result, ManagerForwarder),
    CMP_ORIM_IEC_ROW_SEAM(SysTaskSpawn, Result, Forwarder, CL_CmpOrimIecNeighbours, m_pfnSysTaskSpawn),
    CMP_ORIM_IEC_ROW_SEAM(SysTaskDelete, Result, Forwarder, CL_CmpOrimIecNeighbours, m_pfnSysTaskDelete),
    CMP_ORIM_IEC_ROW_SEAM(SysTaskNameToId, Result, Forwarder, CL_CmpOrimIecNeighbours, m_pfnSysTaskNameToId),
    CMP_ORIM_IEC_ROW_SEAM(SysTaskPrioritySet, Result, Forwarder, CL_CmpOrimIecNeighbours, m_pfnSysTaskPrioritySet),
    CMP_ORIM_IEC_ROW_SEAM(SysTaskLock, Result, Forwarder, CL_CmpOrimIecNeighbours, m_pfnSysTaskLock),
    CMP_ORIM_IEC_ROW_SEAM(SysTaskUnlock, Result, Forwarder, CL_CmpOrimIecNeighbours, m_pfnSysTaskUnlock),
    CMP_ORIM_IEC_ROW_SEAM(GetRtpLoad, Result, Forwarder, CL_CmpOrimIecNeighbours, m_pfnGetRtpLoad),
    CMP_ORIM_IEC_ROW_SEAM(IntLock, Result, Forwarder, CL_CmpOrimIecNeighbours, m_pfnIntLock),
    CMP_ORIM_IEC_ROW_SEAM(IntUnlock, Result, Forwarder, CL_CmpOrimIecNeighbours, m_pfnIntUnlock),
    CMP_ORIM_IEC_ROW_SEAM(SemTake, Result, Forwarder, CL_CmpOrimIecNeighbours, m_pfnSemTake),
    CMP_ORIM_IEC_ROW_SEAM(SemGive, Result, Forwarder, CL_CmpOrimIecNeighbours, m_pfnSemGive),
    CMP_ORIM_IEC_ROW_SEAM(SemFlush, Result, Forwarder, CL_CmpOrimIecNeighbours, m_pfnSemFlush),
    CMP_ORIM_IEC_ROW_SEAM(GetCpuCr0, Result, Forwarder, CL_CmpOrimIecNeighbours, m_pfnGetCpuCr0),
    CMP_ORIM_IEC_ROW_SEAM(SetCpuCr0, Result, Forwarder, CL_CmpOrimIecNeighbours, m_pfnSetCpuCr0),
    CMP_ORIM_IEC_ROW_SEAM(GetFpuCw, wResult, Forwarder, CL_CmpOrimIecNeighbours, m_pfnGetFpuCw),
    CMP_ORIM_IEC_ROW_SEAM(SetFpuCw, wResult, Forwarder, CL_CmpOrimIecNeighbours, m_pfnSetFpuCw),
    CMP_ORIM_IEC_ROW_SEAM(GetFpuSw, wResult, Forwarder, CL_CmpOrimIecNeighbours, m_pfnGetFpuSw),
    CMP_ORIM_IEC_ROW(SetSysClockRate, Result, ManagerForwarder),
    CMP_ORIM_IEC_ROW_SEAM(ByteCopy, Result, Forwarder, CL_CmpOrimIecNeighbours, m_pfnByteCopy),
    CMP_ORIM_IEC_ROW_SEAM(SysModuleLoad, Result, Forwarder, CL_CmpOrimIecNeighbours, m_pfnSysModuleLoad),
    CMP_ORIM_IEC_ROW_SEAM(SysModuleUnload, Result, Forwarder, CL_CmpOrimIecNeighbours, m_pfnSysModuleUnload),
    CMP_ORIM_IEC_ROW_SEAM(NvramReset, Result, Forwarder, CL_CmpOrimIecNeighbours, m_pfnNvramReset),
    CMP_ORIM_IEC_ROW_SEAM(NvramRecover, Result, Forwarder, CL_CmpOrimIecNeighbours, m_pfnNvramRecover),
    CMP_ORIM_IEC_ROW_SEAM(NvramIsOK, Result, Forwarder, CL_CmpOrimIecNeighbours, m_pfnNvramIsOK),
    CMP_ORIM_IEC_ROW_SEAM(NvramGetFirst, Result, Forwarder, CL_CmpOrimIecNeighbours, m_pfnNvramGetFirst),
    CMP_ORIM_IEC_ROW_SEAM(NvramGetNext, Result, Forwarder, CL_CmpOrimIecNeighbours, m_pfnNvramGetNext),
    CMP_ORIM_IEC_ROW_SEAM(NvramDestroyFirst, Result, Forwarder, CL_CmpOrimIecNeighbours, m_pfnNvramDestroyFirst),
    CMP_ORIM_IEC_ROW_SEAM(NvramDestroyNext, Result, Forwarder, CL_CmpOrimIecNeighbours, m_pfnNvramDestroyNext),
    CMP_ORIM_IEC_ROW_SEAM(NvramDestroyEntry, Result, Forwarder, CL_CmpOrimIecNeighbours, m_pfnNvramDestroyEntry),
};

CmpOrimIecRows CmpOrimOrimOnlyIecRows() { return s_aCmpOrimOrimOnlyIecRows; }

CMP_ORIM_IEC_LIBRARY(CmpOrimOrimOnlyIec, CCmpOrimOrimOnlyIec, ICmpOrimOrimOnlyIec, CmpOrimOrimOnlyIecRows())
