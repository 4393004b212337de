// Operating-system part of the exception component for x86: vector
// mapping, the first-level exception hook, and the calling task through
// the task and timer components (found by their functions' names, since
// they may be loaded later or not at all).
#include "SysExcept.h"

#include <setjmp.h>

#include "CmpSettings.h"
#include "SysCpuHandling.h"
#include "SysTask.h"
#include "SysTimer.h"
#include "excLib.h"
#include "intLib.h"
#include "kernelHost.h"
#include "symLib.h"
#include "taskLib.h"

static PF_CREATEINSTANCE s_pfCMCreateInstance = nullptr;
static ICmpSettings* pICmpSettings = nullptr;
static RTS_I32 s_bFirstLevelHandling = 1;

typedef decltype(&SysTaskGetCurrent) PF_TASK_GET_CURRENT;
typedef decltype(&SysTaskGetOSHandle) PF_TASK_GET_OS_HANDLE;
typedef decltype(&SysTaskGetByOSHandle) PF_TASK_GET_BY_OS_HANDLE;
typedef decltype(&SysTaskSuspend) PF_TASK_SUSPEND;
typedef decltype(&SysTimerGetCurrent) PF_TIMER_GET_CURRENT;
typedef decltype(&SysTimerGetFirst) PF_TIMER_GET_FIRST;
typedef decltype(&SysTimerGetNext) PF_TIMER_GET_NEXT;
typedef decltype(&SysTimerStop) PF_TIMER_STOP;

static PF_TASK_GET_CURRENT s_pfSysTaskGetCurrent = nullptr;
static PF_TASK_GET_OS_HANDLE s_pfSysTaskGetOSHandle = nullptr;
static PF_TASK_GET_BY_OS_HANDLE s_pfSysTaskGetByOSHandle = nullptr;
static PF_TASK_SUSPEND s_pfSysTaskSuspend = nullptr;
static PF_TIMER_GET_CURRENT s_pfSysTimerGetCurrent = nullptr;
static PF_TIMER_GET_FIRST s_pfSysTimerGetFirst = nullptr;
static PF_TIMER_GET_NEXT s_pfSysTimerGetNext = nullptr;
static PF_TIMER_STOP s_pfSysTimerStop = nullptr;

// The application manager's report of a fault in its applications' code.
typedef void (*PF_APP_IEC_CODE_FAULTED)(void* pCode, RTS_UI32 ulException, const char* pszRunBy);
static PF_APP_IEC_CODE_FAULTED s_pfAppIecCodeFaulted = nullptr;

template <class F>
static void Find(F* ppf, const char* pszName) {
  char* pValue = nullptr;
  if (*ppf == nullptr && symFindByName(sysSymTbl, pszName, &pValue, nullptr) == OK)
    *ppf = reinterpret_cast<F>(pValue);
}

static void FindTaskFunctions(void) {
  Find(&s_pfSysTaskGetCurrent, "SysTaskGetCurrent");
  Find(&s_pfSysTaskGetOSHandle, "SysTaskGetOSHandle");
  Find(&s_pfSysTaskGetByOSHandle, "SysTaskGetByOSHandle");
  Find(&s_pfSysTaskSuspend, "SysTaskSuspend");
  Find(&s_pfSysTimerGetCurrent, "SysTimerGetCurrent");
  Find(&s_pfSysTimerGetFirst, "SysTimerGetFirst");
  Find(&s_pfSysTimerGetNext, "SysTimerGetNext");
  Find(&s_pfSysTimerStop, "SysTimerStop");
}

RTS_RESULT SysExceptOSInit(INIT_STRUCT* pInit) {
  if (pInit != nullptr) s_pfCMCreateInstance = pInit->pfCMCreateInstance;
  pICmpSettings = nullptr;
  s_pfSysTaskGetCurrent = nullptr;
  s_pfSysTaskGetOSHandle = nullptr;
  s_pfSysTaskGetByOSHandle = nullptr;
  s_pfSysTaskSuspend = nullptr;
  s_pfSysTimerGetCurrent = nullptr;
  s_pfSysTimerGetFirst = nullptr;
  s_pfSysTimerGetNext = nullptr;
  s_pfSysTimerStop = nullptr;
  s_pfAppIecCodeFaulted = nullptr;
  return ERR_OK;
}

RTS_RESULT SysExceptOSHookFunction(RTS_UI32 ulHook, RTS_UINTPTR, RTS_UINTPTR) {
  switch (ulHook) {
    case CH_INIT_SYSTEM:
      CMP_IMPORT(pICmpSettings, ICmpSettings, CLASSID_CCmpSettings, ITFID_ICmpSettings);
      FindTaskFunctions();
      break;
    case CH_INIT:
      FindTaskFunctions();
      s_bFirstLevelHandling = 1;
      if (pICmpSettings != nullptr)
        pICmpSettings->ISettgGetIntValue("SysExcept", "EnableFirstLevelHandling", &s_bFirstLevelHandling, 1, 0);
      // Never removed: the hook stays for the life of the process.
      if (s_bFirstLevelHandling) excHookAdd(reinterpret_cast<FUNCPTR>(SysExceptionHandler));
      break;
    default:
      break;
  }
  return ERR_OK;
}

RTS_UI32 SysExceptMapException(RTS_UI32 ulOSException) {
  switch (ulOSException) {
    case 0: return RTSEXCPT_DIVIDEBYZERO;
    case 4: return RTSEXCPT_OVERFLOW;
    case 5: return RTSEXCPT_ARRAYBOUNDS;
    case 6: return RTSEXCPT_INVALID_OPCODE;
    case 8: return RTSEXCPT_DOUBLE_FAULT;
    case 9: return RTSEXCPT_FPU_OVERFLOW;
    case 12: return RTSEXCPT_FPU_STACK_CHECK;
    case 13: return RTSEXCPT_PRIV_INSTRUCTION;
    case 14: return RTSEXCPT_ACCESS_VIOLATION;
    case 16: return RTSEXCPT_FPU_ERROR;
    case 17: return RTSEXCPT_MISALIGNMENT;
    case 19: return RTSEXCPT_FPU_ERROR;
    default: return RTSEXCPT_UNKNOWN;
  }
}

// A floating-point fault (x87 or SSE) by the exception the unit raised, as
// the operating system recorded it for the task; any other by its vector.
static RTS_UI32 FaultCode(RTS_UI32 ulVector, RTS_UI32 ulFpFlags) {
  if (ulVector != 16 && ulVector != 19) return SysExceptMapException(ulVector);
  if (ulFpFlags & EXC_FP_STACK_FAULT) return RTSEXCPT_FPU_STACK_CHECK;
  if (ulFpFlags & EXC_FP_INVALID) return RTSEXCPT_FPU_INVALID_OPERATION;
  if (ulFpFlags & EXC_FP_ZERO_DIVIDE) return RTSEXCPT_FPU_DIVIDEBYZERO;
  if (ulFpFlags & EXC_FP_OVERFLOW) return RTSEXCPT_FPU_OVERFLOW;
  if (ulFpFlags & EXC_FP_UNDERFLOW) return RTSEXCPT_FPU_UNDERFLOW;
  if (ulFpFlags & EXC_FP_DENORMAL) return RTSEXCPT_FPU_DENORMAL_OPERAND;
  if (ulFpFlags & EXC_FP_PRECISION) return RTSEXCPT_FPU_INEXACT_RESULT;
  return RTSEXCPT_FPU_ERROR;
}

// Runs in the faulting task; the operating system suspends that task
// when this returns.
int SysExceptionHandler(int tid, int iVector, void*) {
  WIND_TCB* pTcb = taskTcb(tid);
  if (pTcb == nullptr) return 0;
  const REG_SET& regs = pTcb->pExcRegSet != nullptr ? *pTcb->pExcRegSet : pTcb->regs;
  RegContext ctx{};
  // A register outside the 32-bit space (C library code) is left 0.
  Addr32From(regs.pc, &ctx.IP);
  Addr32From(reinterpret_cast<void*>(REG_SET_FP(regs)), &ctx.BP);
  Addr32From(reinterpret_cast<void*>(REG_SET_SP(regs)), &ctx.SP);
  // A floating-point fault goes as its runtime code: the vector alone does
  // not say which exception the unit raised.
  const RTS_UI32 ulVector = static_cast<RTS_UI32>(iVector);
  ExceptionCode code = {ulVector, 1};
  if (ulVector == 16 || ulVector == 19) code = {FaultCode(ulVector, pTcb->excInfo.fpFlags), 0};
  return static_cast<int>(SysExceptGenerateException(static_cast<RTS_UI32>(tid), code, ctx));
}

// Without a runtime task or timer, the OS task stands for itself: its id
// tells the tasks apart for their exception contexts.
RTS_UINTPTR SysExceptOSCurrentTask(void) {
  RTS_HANDLE h = RTS_INVALID_HANDLE;
  if (s_pfSysTaskGetCurrent != nullptr && s_pfSysTaskGetCurrent(&h) == ERR_OK && h != RTS_INVALID_HANDLE)
    return reinterpret_cast<RTS_UINTPTR>(h);
  if (s_pfSysTimerGetCurrent != nullptr) {
    RTS_RESULT r = ERR_FAILED;
    h = s_pfSysTimerGetCurrent(&r);
    if (r == ERR_OK && h != RTS_INVALID_HANDLE) return reinterpret_cast<RTS_UINTPTR>(h);
  }
  return static_cast<RTS_UINTPTR>(static_cast<RTS_UI32>(taskIdSelf()));
}

RTS_UI32 SysExceptOSCurrentOSHandle(void) {
  RTS_HANDLE h = RTS_INVALID_HANDLE;
  if (s_pfSysTaskGetCurrent != nullptr && s_pfSysTaskGetOSHandle != nullptr &&
      s_pfSysTaskGetCurrent(&h) == ERR_OK && h != RTS_INVALID_HANDLE)
    return s_pfSysTaskGetOSHandle(h);
  if (s_pfSysTimerGetCurrent != nullptr) {
    RTS_RESULT r = ERR_FAILED;
    h = s_pfSysTimerGetCurrent(&r);
    if (r == ERR_OK && h != RTS_INVALID_HANDLE) return static_cast<RTS_UI32>(reinterpret_cast<uintptr_t>(h));
  }
  return static_cast<RTS_UI32>(taskIdSelf());
}

// The OS handle of a timer is its clock binding; the timer's own handle,
// which stands for the calling task in a timer, is taken as well.
static bool TimerHasOSHandle(RTS_HANDLE hTimer, RTS_UI32 ulOSHandle) {
  SYS_TIMER_INFO* p = static_cast<SYS_TIMER_INFO*>(hTimer);
  RTS_UI32 ulTimer = 0, ulBinding = 0;
  return (Addr32From(p, &ulTimer) && ulTimer == ulOSHandle) ||
         (p->pBinding != nullptr && Addr32From(p->pBinding, &ulBinding) && ulBinding == ulOSHandle);
}

static RTS_RESULT SuspendTimer(RTS_UI32 ulOSHandle) {
  if (s_pfSysTimerGetFirst == nullptr || s_pfSysTimerGetNext == nullptr || s_pfSysTimerStop == nullptr)
    return ERR_OK;
  RTS_RESULT r = ERR_FAILED;
  for (RTS_HANDLE h = s_pfSysTimerGetFirst(&r); r == ERR_OK && h != nullptr && h != RTS_INVALID_HANDLE;
       h = s_pfSysTimerGetNext(h, &r)) {
    if (TimerHasOSHandle(h, ulOSHandle)) {
      s_pfSysTimerStop(h);
      return ERR_EXCEPTION;
    }
  }
  return ERR_OK;
}

// A runtime task not yet suspended through the task component is
// suspended; failing that, the timer with that OS handle is stopped.
RTS_RESULT SysExceptOSSuspend(RTS_UI32 ulTaskOSHandle) {
  SYS_TASK_INFO* pTask = nullptr;
  if (s_pfSysTaskGetByOSHandle != nullptr) {
    RTS_HANDLE h = s_pfSysTaskGetByOSHandle(ulTaskOSHandle);
    if (h != RTS_INVALID_HANDLE) pTask = static_cast<SYS_TASK_INFO*>(h);
  }
  if (pTask == nullptr) return SuspendTimer(ulTaskOSHandle);
  if (__atomic_load_n(&pTask->ulFlags, __ATOMIC_SEQ_CST) & SYSTASK_FLAG_SUSPENDED) return ERR_OK;
  if (s_pfSysTaskSuspend != nullptr) s_pfSysTaskSuspend(pTask);
  return ERR_EXCEPTION;
}

// The recovery point lives in this frame; the body runs in a function of
// its own so that nothing of this frame is kept in registers across it.
RTS_RESULT SysExceptCallGuarded(void (*pfBody)(void*), void* pArg, RTS_UI32* pulException) {
  if (pfBody == nullptr) return ERR_PARAMETER;
  sigjmp_buf jb;
  void* volatile pPrev = nullptr;
  // The fault path restores the signal mask itself: no mask is saved here.
  if (sigsetjmp(jb, 0) == 0) {
    pPrev = host::faultRecoverySet(&jb);
    pfBody(pArg);
    host::faultRecoverySet(pPrev);
    return ERR_OK;
  }
  host::faultRecoverySet(pPrev);
  int iVector = host::faultLastVector();
  const WIND_TCB* pTcb = intContext() ? nullptr : taskTcb(taskIdSelf());
  if (pulException != nullptr)
    *pulException = iVector >= 0 ? FaultCode(static_cast<RTS_UI32>(iVector), pTcb != nullptr ? pTcb->excInfo.fpFlags : 0)
                                 : RTSEXCPT_UNKNOWN;
  return ERR_EXCEPTION;
}

namespace {
struct IecCall {
  PF_SYSEXCEPT_IEC_CALL pfCall;
  RTS_VOID_FCTPTR pf;
  void* pParam;
  int iSize;
  RTS_RESULT result;
};
void RunIecCall(void* pArg) {
  auto* c = static_cast<IecCall*>(pArg);
  c->result = c->pfCall(c->pf, c->pParam, c->iSize);
}
}  // namespace

RTS_RESULT SysExceptCallIecGuarded(RTS_VOID_FCTPTR pf, void* pParam, int iSize, RTS_UI32* pulException,
                                   PF_SYSEXCEPT_IEC_CALL pfCall) {
  IecCall c = {pfCall != nullptr ? pfCall : SysCpuCallIecFuncWithParams, pf, pParam, iSize, ERR_OK};
  RTS_RESULT r = SysExceptCallGuarded(RunIecCall, &c, pulException);
  return r == ERR_OK ? c.result : r;
}

RTS_RESULT SysExceptCallIecFor(const char* pszRunBy, RTS_VOID_FCTPTR pf, void* pParam, int iSize,
                               PF_SYSEXCEPT_IEC_CALL pfCall) {
  RTS_UI32 ulException = RTSEXCPT_UNKNOWN;
  RTS_RESULT r = SysExceptCallIecGuarded(pf, pParam, iSize, &ulException, pfCall);
  if (r != ERR_EXCEPTION || intContext()) return r;
  Find(&s_pfAppIecCodeFaulted, "AppIecCodeFaulted");
  if (s_pfAppIecCodeFaulted != nullptr)
    s_pfAppIecCodeFaulted(reinterpret_cast<void*>(pf), ulException, pszRunBy);
  return r;
}
