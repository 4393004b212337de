// Common part of the exception component: the handler list, the
// exception contexts, code names, raising, the IEC externals, hooks and
// entry.
#include "SysExcept.h"

#include <cstring>

#include "CMUtils.h"
#include "CmpEventMgr.h"
#include "CmpMemPool.h"
#include "SysMem.h"

CMP_CM_STATICS

#define SYSEXCEPT_IMPORTS(I) I(CmpMemPool) I(SysMem) I(SysCpuHandling) I(CmpEventMgr)
CMP_IMPORT_POINTERS(SYSEXCEPT_IMPORTS)

static PF_EXCPT_HANDLER s_ExcptItfList[5];
static PF_EXCPT_HANDLER* s_pExcptItfList = nullptr;
static RTS_I32 s_iExcptItf = 0;
static RTS_BOOL s_bAllocated = 0;

static RTS_UI8 s_StaticContextList[MEM_GET_STATIC_LEN(10, sizeof(SEH_CONTEXT)) + 8];
static RTS_HANDLE s_hContextPool = RTS_INVALID_HANDLE;
static RTS_HANDLE s_hEventGenerateException = RTS_INVALID_HANDLE;

/* ----- names ----- */

static const struct {
  RTS_UI32 ulCode;
  const char* pszName;
} s_Names[] = {
    {0, "NoException"}, {16, "Watchdog"}, {17, "HardwareWatchdog"}, {18, "IoConfigError"},
    {19, "ProgramChecksum"}, {20, "FieldbusError"}, {21, "IoUpdateError"}, {22, "CycleTimeExceed"},
    {23, "OnlineChangeProgramExceed"}, {24, "UnresolvedExternalReferences"}, {25, "DownloadRejected"},
    {26, "BootprojectRejectedRetainError"}, {27, "LoadBootprojectFailed"}, {28, "OutOfMemory"},
    {29, "RetainMemoryError"}, {30, "BootprojectCrash"}, {33, "BootprojectTargetMismatch"},
    {34, "ScheduleError"}, {35, "FileChecksumError"}, {36, "RetainIdentityMismatch"},
    {37, "IecTaskConfigError"}, {80, "IllegalInstruction"}, {81, "AccessViolation"},
    {82, "PriviledgedInstruction"}, {83, "InPageError"}, {84, "StackOverflow"},
    {85, "InvalidDisposition"}, {86, "InvalidHandle"}, {87, "GuardPage"}, {88, "DoubleFault"},
    {89, "InvalidOpCode"}, {256, "Misalignment"}, {257, "ArrayBounds"}, {258, "DivisionByZero"},
    {259, "Overflow"}, {260, "NonContinuable"}, {261, "ProcessorLoadWatchdog"}, {336, "FPU Error"},
    {337, "FPU DenormalOperand"}, {338, "FPU DivisionByZero"}, {339, "FPU InexactResult"},
    {340, "FPU InvalidOperation"}, {341, "FPU Overflow"}, {342, "FPU StackCheck"},
    {343, "FPU Underflow"}, {8192, "VendorException"},
};
static_assert(sizeof(s_Names) / sizeof(s_Names[0]) == 46, "46 named codes");

RTS_RESULT SysExceptConvertToString(RTS_UI32 ulException, char* pszException, RTS_I32 iMaxLen) {
  for (const auto& n : s_Names) {
    if (n.ulCode != ulException) continue;
    if (pszException == nullptr || iMaxLen <= 0) return ERR_PARAMETER;
    CMUtlSafeStrCpy(pszException, static_cast<RTS_SIZE>(iMaxLen), n.pszName);
    return ERR_OK;
  }
  return ERR_PARAMETER;
}

/* ----- handler list ----- */

RTS_RESULT SysExceptRegisterInterface(PF_EXCPT_HANDLER pfHandler) {
  if (s_pExcptItfList == nullptr) return ERR_NOTINITIALIZED;
  for (RTS_I32 i = 0; i < s_iExcptItf; i++) {
    if (s_pExcptItfList[i] == nullptr) {
      s_pExcptItfList[i] = pfHandler;
      return ERR_OK;
    }
  }
  if (pISysMem == nullptr) return ERR_NOMEMORY;
  RTS_I32 iNew = s_iExcptItf + 5;
  PF_EXCPT_HANDLER* pNew = static_cast<PF_EXCPT_HANDLER*>(
      pISysMem->ISysMemAllocData("SysExcept", sizeof(PF_EXCPT_HANDLER) * static_cast<RTS_SIZE>(iNew), nullptr));
  if (pNew == nullptr) return ERR_NOMEMORY;
  for (RTS_I32 i = 0; i < iNew; i++) pNew[i] = i < s_iExcptItf ? s_pExcptItfList[i] : nullptr;
  if (s_bAllocated) pISysMem->ISysMemFreeData("SysExcept", s_pExcptItfList);
  pNew[s_iExcptItf] = pfHandler;
  s_pExcptItfList = pNew;
  s_iExcptItf = iNew;
  s_bAllocated = 1;
  return ERR_OK;
}

RTS_RESULT SysExceptUnregisterInterface(PF_EXCPT_HANDLER pfHandler) {
  if (s_pExcptItfList == nullptr) return ERR_NOTINITIALIZED;
  for (RTS_I32 i = 0; i < s_iExcptItf; i++) {
    if (s_pExcptItfList[i] == pfHandler) {
      s_pExcptItfList[i] = nullptr;
      return ERR_OK;
    }
  }
  return ERR_FAILED;
}

/* ----- contexts ----- */

static SEH_CONTEXT* FindContext(void* pJmpBuf, RTS_UINTPTR hTask, bool bByJmpBuf) {
  if (s_hContextPool == RTS_INVALID_HANDLE) return nullptr;
  for (RTS_BCB* b = static_cast<RTS_PCB*>(s_hContextPool)->pUsed.get(); b != nullptr; b = b->pNext.get()) {
    SEH_CONTEXT* c = reinterpret_cast<SEH_CONTEXT*>(reinterpret_cast<RTS_UI8*>(b) + sizeof(RTS_BCB));
    if (bByJmpBuf ? c->pJmpBuf == pJmpBuf : c->hTask == hTask) return c;
  }
  return nullptr;
}

static SEH_CONTEXT* CurrentContext(void) { return FindContext(nullptr, SysExceptOSCurrentTask(), false); }

RTS_RESULT SysExceptRegisterJmpBuf(void* pJmpBuf, RTS_I32 bEnable) {
  if (pJmpBuf == nullptr) return ERR_PARAMETER;
  if (s_hContextPool == RTS_INVALID_HANDLE || pICmpMemPool == nullptr) return ERR_NOMEMORY;
  RTS_RESULT r = ERR_OK;
  SEH_CONTEXT* c = static_cast<SEH_CONTEXT*>(pICmpMemPool->IMemPoolGetBlock(s_hContextPool, &r));
  if (c == nullptr) {
    r = pICmpMemPool->IMemPoolExtendDynamic(s_hContextPool, "SysExcept", 1);
    if (r != ERR_OK) return r;
    c = static_cast<SEH_CONTEXT*>(pICmpMemPool->IMemPoolGetBlock(s_hContextPool, &r));
    if (c == nullptr) return ERR_NOMEMORY;
  }
  memset(c, 0, sizeof(*c));
  c->pJmpBuf = pJmpBuf;
  c->hTask = SysExceptOSCurrentTask();
  c->bEnabled = c->iEnableCount = bEnable;
  pICmpMemPool->IMemPoolAddUsedBlock(c);
  return ERR_OK;
}

RTS_RESULT SysExceptUnregisterJmpBuf(void* pJmpBuf) {
  SEH_CONTEXT* c = FindContext(pJmpBuf, 0, true);
  if (c != nullptr && pICmpMemPool != nullptr) {
    pICmpMemPool->IMemPoolRemoveUsedBlock(c);
    pICmpMemPool->IMemPoolPutBlock(c);
  }
  return ERR_OK;
}

void* SysExceptGetCurrentJmpBuf(void) {
  SEH_CONTEXT* c = CurrentContext();
  return c != nullptr && c->bEnabled ? c->pJmpBuf : nullptr;
}

RTS_RESULT SysExceptCatch(void* pJmpBuf, RTS_UI32* pulException, RegContext* pContext) {
  SEH_CONTEXT* c = FindContext(pJmpBuf, 0, true);
  if (c == nullptr) return ERR_OK;
  if (pContext != nullptr) *pContext = c->Context;
  if (c->iHandlers <= 0) return ERR_OK;
  const SEH_HANDLER& h = c->Handlers[c->iHandlers - 1];
  if (!h.bIec) {
    RTS_RESULT r = h.pHandler != nullptr
                       ? reinterpret_cast<PF_EXCPT_HANDLER>(h.pHandler)(c->ulTaskOSHandle, c->ulException, c->Context)
                       : ERR_OK;
    if (pulException != nullptr) *pulException = r;
    return ERR_OK;
  }
  if (pISysCpuHandling == nullptr) return ERR_OK;
  RTS_VOID_FCTPTR pf = SysCpuIecCellEntry(static_cast<const RTS_UI32*>(h.pHandler));
  if (pf == nullptr) return ERR_OK;
  RTS_UI32 block[6] = {static_cast<RTS_UI32>(c->hTask), c->ulException, c->Context.IP, c->Context.BP,
                       c->Context.SP, 0};
  pISysCpuHandling->ISysCpuCallIecFuncWithParams(pf, block, sizeof(block));
  if (pulException != nullptr) *pulException = block[5];
  return ERR_OK;
}

RTS_RESULT SysExceptEnableSEH(void) { return ERR_NOT_SUPPORTED; }

RTS_RESULT SysExceptDisableSEH(void) {
  SEH_CONTEXT* c = CurrentContext();
  if (c == nullptr) return ERR_FAILED;
  if (--c->iEnableCount <= 0) {
    c->iEnableCount = 0;
    c->bEnabled = 0;
  }
  return ERR_OK;
}

RTS_RESULT SysExceptEnableSEH2(void*, RTS_I32) { return ERR_NOT_SUPPORTED; }

RTS_RESULT SysExceptDisableSEH2(void*, RTS_I32) {
  SEH_CONTEXT* c = CurrentContext();
  if (c == nullptr) return ERR_OK;
  if (c->iHandlers > SYSEXCEPT_MAX_HANDLERS) return ERR_END_OF_OBJECT;
  if (c->iHandlers > 0) {
    c->iHandlers--;
    c->Handlers[c->iHandlers].pHandler = nullptr;
    c->Handlers[c->iHandlers].bIec = 0;
  }
  if (--c->iEnableCount <= 0) {
    c->iEnableCount = 0;
    c->bEnabled = 0;
  }
  return ERR_OK;
}

/* ----- raising ----- */

RTS_RESULT SysExceptGenerateException(RTS_UI32 ulTaskOSHandle, ExceptionCode Exception, RegContext Context) {
  if (s_pExcptItfList == nullptr) return ERR_NOTINITIALIZED;
  if (ulTaskOSHandle == SYSEXCEPT_CURRENT_TASK) {
    ulTaskOSHandle = SysExceptOSCurrentOSHandle();
    if (Context.IP == 0 && Context.BP == 0 && Context.SP == 0 && pISysCpuHandling != nullptr) {
      RegContext ctx{};
      if (pISysCpuHandling->ISysCpuGetContext(&ctx) == ERR_OK) {
        // One step further: the caller of this function.
        RTS_UINTPTR bp = ctx.BP;
        void* pRet = nullptr;
        if (pISysCpuHandling->ISysCpuGetCallstackEntry2(RTS_INVALID_HANDLE, &bp, &pRet) == ERR_OK) {
          Addr32From(pRet, &ctx.IP);
          Addr32From(reinterpret_cast<void*>(bp), &ctx.BP);
          Context = ctx;
        }
      }
    }
  }
  RTS_UI32 ulCode = Exception.bOSCode ? SysExceptMapException(Exception.ulCode) : Exception.ulCode;
  if (pICmpEventMgr != nullptr && s_hEventGenerateException != RTS_INVALID_HANDLE) {
    EVTPARAM_SysExcept rec = {ulTaskOSHandle, ulCode, Context};
    pICmpEventMgr->IEventPost2(s_hEventGenerateException, 1, 2, &rec);
  }
  SEH_CONTEXT* c = CurrentContext();
  if (c != nullptr && c->bEnabled) {
    c->ulTaskOSHandle = ulTaskOSHandle;
    c->ulException = ulCode;
    c->Context = Context;
    return ERR_EXCEPTION;
  }
  RTS_RESULT r = ERR_OK;
  for (RTS_I32 i = 0; i < s_iExcptItf; i++) {
    PF_EXCPT_HANDLER pf = s_pExcptItfList[i];
    if (pf != nullptr && pf(ulTaskOSHandle, ulCode, Context) == ERR_EXCEPTION) r = ERR_EXCEPTION;
  }
  return r;
}

RTS_RESULT SysExceptGenerateException2(RTS_UI32 ulTaskOSHandle, ExceptionCode Exception, RegContext Context,
                                       RTS_I32 bSuspend) {
  if (ulTaskOSHandle == SYSEXCEPT_CURRENT_TASK) ulTaskOSHandle = SysExceptOSCurrentOSHandle();
  RTS_RESULT r = SysExceptGenerateException(ulTaskOSHandle, Exception, Context);
  if (r == ERR_EXCEPTION && !bSuspend) return r;
  return SysExceptOSSuspend(ulTaskOSHandle);
}

/* ----- IEC externals ----- */

static void sysexceptdisableseh(sysexceptdisableseh_struct* p) { p->Result = SysExceptDisableSEH(); }
static void sysexceptenableseh(sysexceptenableseh_struct* p) { p->Result = SysExceptEnableSEH(); }
static void sysexceptdisableseh2(sysexceptdisableseh2_struct* p) {
  p->Result = SysExceptDisableSEH2(p->pHandler.get(), 1);
}
static void sysexceptenableseh2(sysexceptenableseh2_struct* p) { p->Result = SysExceptEnableSEH2(p->pHandler.get(), 1); }

/* ----- component ----- */

static RTS_RESULT HookFunction(RTS_UI32 ulHook, RTS_UINTPTR ulParam1, RTS_UINTPTR ulParam2) {
  RTS_RESULT r = ERR_OK;
  switch (ulHook) {
    case CH_INIT:
      if (s_hContextPool == RTS_INVALID_HANDLE && pICmpMemPool != nullptr)
        s_hContextPool = pICmpMemPool->IMemPoolCreateStatic(sizeof(SEH_CONTEXT), sizeof(s_StaticContextList),
                                                            s_StaticContextList, &r);
      if (r != ERR_OK) return r;
      break;
    case CH_INIT2:
      if (pICmpEventMgr != nullptr && s_hEventGenerateException == RTS_INVALID_HANDLE)
        s_hEventGenerateException = pICmpEventMgr->IEventCreate(EVT_GenerateException, CMPID_SysExcept, nullptr);
      break;
    case CH_EXIT2:
      if (pICmpEventMgr != nullptr && s_hEventGenerateException != RTS_INVALID_HANDLE)
        pICmpEventMgr->IEventDelete(s_hEventGenerateException);
      s_hEventGenerateException = RTS_INVALID_HANDLE;
      if (s_hContextPool != RTS_INVALID_HANDLE && pICmpMemPool != nullptr)
        pICmpMemPool->IMemPoolDelete(s_hContextPool, "SysExcept");
      s_hContextPool = RTS_INVALID_HANDLE;
      break;
    case CH_EXIT_SYSTEM:
      if (s_bAllocated && pISysMem != nullptr) {
        pISysMem->ISysMemFreeData("SysExcept", s_pExcptItfList);
        memset(s_ExcptItfList, 0, sizeof(s_ExcptItfList));
        s_pExcptItfList = s_ExcptItfList;
        s_iExcptItf = 5;
        s_bAllocated = 0;
      }
      break;
    default:
      break;
  }
  return SysExceptOSHookFunction(ulHook, ulParam1, ulParam2);
}

static RTS_RESULT ImportFunctions(void) {
  CMP_IMPORT_ALL(SYSEXCEPT_IMPORTS);
  return ERR_OK;
}

static void EntryInit(void) {
  memset(s_ExcptItfList, 0, sizeof(s_ExcptItfList));
  s_pExcptItfList = s_ExcptItfList;
  s_iExcptItf = 5;
  s_bAllocated = 0;
  s_hContextPool = RTS_INVALID_HANDLE;
  s_hEventGenerateException = RTS_INVALID_HANDLE;
  CMP_IMPORT_RESET(SYSEXCEPT_IMPORTS);
  SysExceptOSInit(nullptr);
}

CMP_EXPORTS(SYSEXCEPT_EXPORTS)
CMP_WRAPPER_CLASS(CSysExcept, ISysExcept, ITFID_ISysExcept, SYSEXCEPT_API)
CMP_SINGLETON(CSysExcept, ISysExcept, CLASSID_CSysExcept)
CMP_VERSION(CMP_VERSION_SysExcept)

RTS_RESULT SysExcept__Entry(INIT_STRUCT* pInitStruct)
    CMP_ENTRY_BODY(CMPID_SysExcept, CLASSID_CSysExcept, (EntryInit(), SysExceptOSInit(pInitStruct)))
