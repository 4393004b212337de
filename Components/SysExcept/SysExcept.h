#pragma once
// Exceptions: runtime exception codes with their names, the list of
// exception handlers other components register, processor exceptions of
// the operating system turned into runtime exceptions, and per-task
// exception contexts (jump buffers) that record an exception for the
// guarded caller.

#include "Addr32.h"
#include "CmpItf.h"
#include "SysCpuHandling.h"

#define CMPID_SysExcept 259
#define CLASSID_CSysExcept 259
#define ITFID_ISysExcept 259
#define CMP_VERSION_SysExcept 0x03040300

// The exception event: posted with parameter kind 1, version 2 and the
// record EVTPARAM_SysExcept.
#define EVT_GenerateException 0x00080001

// The calling task, wherever a task's OS handle is asked for.
#define SYSEXCEPT_CURRENT_TASK 0xFFFFFFFFu
// An operating-system exception without a runtime code.
#define RTSEXCPT_UNKNOWN 0xFFFFFFFFu

#define RTSEXCPT_NOEXCEPTION 0x0000
#define RTSEXCPT_WATCHDOG 0x0010
#define RTSEXCPT_HARDWAREWATCHDOG 0x0011
#define RTSEXCPT_IO_CONFIG_ERROR 0x0012
#define RTSEXCPT_PROGRAMCHECKSUM 0x0013
#define RTSEXCPT_FIELDBUS_ERROR 0x0014
#define RTSEXCPT_IOUPDATE_ERROR 0x0015
#define RTSEXCPT_CYCLE_TIME_EXCEED 0x0016
#define RTSEXCPT_ONLCHANGE_PROGRAM_EXCEEDED 0x0017
#define RTSEXCPT_UNRESOLVED_EXTREFS 0x0018
#define RTSEXCPT_DOWNLOAD_REJECTED 0x0019
#define RTSEXCPT_BOOTPROJECT_REJECTED_DUE_RETAIN_ERROR 0x001A
#define RTSEXCPT_LOADBOOTPROJECT_FAILED 0x001B
#define RTSEXCPT_OUT_OF_MEMORY 0x001C
#define RTSEXCPT_RETAIN_MEMORY_ERROR 0x001D
#define RTSEXCPT_BOOTPROJECT_CRASH 0x001E
#define RTSEXCPT_BOOTPROJECTTARGETMISMATCH 0x0021
#define RTSEXCPT_SCHEDULEERROR 0x0022
#define RTSEXCPT_FILE_CHECKSUM_ERR 0x0023
#define RTSEXCPT_RETAIN_IDENTITY_MISMATCH 0x0024
#define RTSEXCPT_IEC_TASK_CONFIG_ERROR 0x0025
#define RTSEXCPT_ILLEGAL_INSTRUCTION 0x0050
#define RTSEXCPT_ACCESS_VIOLATION 0x0051
#define RTSEXCPT_PRIV_INSTRUCTION 0x0052
#define RTSEXCPT_IN_PAGE_ERROR 0x0053
#define RTSEXCPT_STACK_OVERFLOW 0x0054
#define RTSEXCPT_INVALID_DISPOSITION 0x0055
#define RTSEXCPT_INVALID_HANDLE 0x0056
#define RTSEXCPT_GUARD_PAGE 0x0057
#define RTSEXCPT_DOUBLE_FAULT 0x0058
#define RTSEXCPT_INVALID_OPCODE 0x0059
#define RTSEXCPT_MISALIGNMENT 0x0100
#define RTSEXCPT_ARRAYBOUNDS 0x0101
#define RTSEXCPT_DIVIDEBYZERO 0x0102
#define RTSEXCPT_OVERFLOW 0x0103
#define RTSEXCPT_NONCONTINUABLE 0x0104
#define RTSEXCPT_PROCESSORLOAD_WATCHDOG 0x0105
#define RTSEXCPT_FPU_ERROR 0x0150
#define RTSEXCPT_FPU_DENORMAL_OPERAND 0x0151
#define RTSEXCPT_FPU_DIVIDEBYZERO 0x0152
#define RTSEXCPT_FPU_INEXACT_RESULT 0x0153
#define RTSEXCPT_FPU_INVALID_OPERATION 0x0154
#define RTSEXCPT_FPU_OVERFLOW 0x0155
#define RTSEXCPT_FPU_STACK_CHECK 0x0156
#define RTSEXCPT_FPU_UNDERFLOW 0x0157
#define RTSEXCPT_VENDOR_EXCEPTION_BASE 0x2000

typedef struct tagExceptionCode {
  RTS_UI32 ulCode;
  RTS_I32 bOSCode;  // non-zero: ulCode is an x86 vector, mapped first
} ExceptionCode;

// A handler: (OS handle of the task, code, context); 36 = taken.
typedef RTS_RESULT (*PF_EXCPT_HANDLER)(RTS_UI32 ulTaskOSHandle, RTS_UI32 ulException, RegContext Context);

typedef struct {
  RTS_UI32 ulTaskOSHandle;
  RTS_UI32 ulException;
  RegContext Context;
} EVTPARAM_SysExcept;
static_assert(sizeof(EVTPARAM_SysExcept) == 20, "exception event record: five words");

#define SYSEXCEPT_API(X)                                                                        \
  X(RTS_UI32, SysExceptMapException, (RTS_UI32 ulOSException), (ulOSException))                 \
  X(RTS_RESULT, SysExceptGenerateException,                                                     \
    (RTS_UI32 ulTaskOSHandle, ExceptionCode Exception, RegContext Context),                     \
    (ulTaskOSHandle, Exception, Context))                                                       \
  X(RTS_RESULT, SysExceptGenerateException2,                                                    \
    (RTS_UI32 ulTaskOSHandle, ExceptionCode Exception, RegContext Context, RTS_I32 bSuspend),   \
    (ulTaskOSHandle, Exception, Context, bSuspend))                                             \
  X(RTS_RESULT, SysExceptRegisterInterface, (PF_EXCPT_HANDLER pfHandler), (pfHandler))          \
  X(RTS_RESULT, SysExceptUnregisterInterface, (PF_EXCPT_HANDLER pfHandler), (pfHandler))        \
  X(RTS_RESULT, SysExceptConvertToString, (RTS_UI32 ulException, char* pszException, RTS_I32 iMaxLen), \
    (ulException, pszException, iMaxLen))                                                       \
  X(RTS_RESULT, SysExceptRegisterJmpBuf, (void* pJmpBuf, RTS_I32 bEnable), (pJmpBuf, bEnable))  \
  X(RTS_RESULT, SysExceptUnregisterJmpBuf, (void* pJmpBuf), (pJmpBuf))                          \
  X(void*, SysExceptGetCurrentJmpBuf, (void), ())                                               \
  X(RTS_RESULT, SysExceptCatch, (void* pJmpBuf, RTS_UI32* pulException, RegContext* pContext),  \
    (pJmpBuf, pulException, pContext))                                                          \
  X(RTS_RESULT, SysExceptEnableSEH, (void), ())                                                 \
  X(RTS_RESULT, SysExceptDisableSEH, (void), ())                                                \
  X(RTS_RESULT, SysExceptEnableSEH2, (void* pHandler, RTS_I32 bIec), (pHandler, bIec))          \
  X(RTS_RESULT, SysExceptDisableSEH2, (void* pHandler, RTS_I32 bIec), (pHandler, bIec))

CMP_DECLARE_API(SYSEXCEPT_API)
CMP_DECLARE_ITF(ISysExcept, SYSEXCEPT_API)
CMP_DECLARE_ENTRY(SysExcept)

// Operating-system part.
RTS_RESULT SysExceptOSInit(INIT_STRUCT* pInit);
RTS_RESULT SysExceptOSHookFunction(RTS_UI32 ulHook, RTS_UINTPTR ulParam1, RTS_UINTPTR ulParam2);
// The RTOS exception hook: (faulting task, x86 vector, exception frame).
int SysExceptionHandler(int tid, int iVector, void* pEsf);
// The calling task: its runtime task handle and its OS handle.
RTS_UINTPTR SysExceptOSCurrentTask(void);
RTS_UI32 SysExceptOSCurrentOSHandle(void);
// Suspends the runtime task of that OS handle; 36 when suspended here.
RTS_RESULT SysExceptOSSuspend(RTS_UI32 ulTaskOSHandle);

// Runs pfBody(pArg) guarded as a task cycle is, not in the interface: a
// processor fault in it goes to the exception handlers as any fault, then
// ends the call with ERR_EXCEPTION and its runtime exception code in
// *pulException, and the calling task runs on. ERR_OK otherwise.
RTS_RESULT SysExceptCallGuarded(void (*pfBody)(void*), void* pArg, RTS_UI32* pulException);
// An IEC function called so, through pfCall (null:
// SysCpuCallIecFuncWithParams): its result, or ERR_EXCEPTION after a fault.
typedef RTS_RESULT (*PF_SYSEXCEPT_IEC_CALL)(RTS_VOID_FCTPTR pf, void* pParam, int iSize);
RTS_RESULT SysExceptCallIecGuarded(RTS_VOID_FCTPTR pf, void* pParam, int iSize, RTS_UI32* pulException,
                                   PF_SYSEXCEPT_IEC_CALL pfCall = nullptr);
// The same for code of an application that another component calls from
// its own task (an event callback, a driver written in IEC): after a fault
// the application manager, when loaded, logs it naming pszRunBy ("by the
// event manager") and puts the application holding the code in exception.
RTS_RESULT SysExceptCallIecFor(const char* pszRunBy, RTS_VOID_FCTPTR pf, void* pParam, int iSize,
                               PF_SYSEXCEPT_IEC_CALL pfCall = nullptr);

// One exception context per registered jump buffer.
#define SYSEXCEPT_MAX_HANDLERS 5
typedef struct tagSEH_HANDLER {
  void* pHandler;  // C handler, or the cell of an IEC handler
  RTS_I32 bIec;
} SEH_HANDLER;
typedef struct tagSEH_CONTEXT {
  void* pJmpBuf;
  RTS_UINTPTR hTask;
  RTS_UI32 ulTaskOSHandle;
  RTS_UI32 ulException;
  RegContext Context;
  SEH_HANDLER Handlers[SYSEXCEPT_MAX_HANDLERS];
  RTS_I32 iHandlers;
  RTS_I32 bEnabled;
  RTS_I32 iEnableCount;
} SEH_CONTEXT;

// IEC-callable wrappers.
typedef struct {
  RTS_RESULT Result;
} sysexceptseh_struct;
typedef sysexceptseh_struct sysexceptenableseh_struct;
typedef sysexceptseh_struct sysexceptdisableseh_struct;

typedef struct {
  Ptr32<RTS_UI32> pHandler;
  RTS_RESULT Result;
} sysexceptseh2_struct;
typedef sysexceptseh2_struct sysexceptenableseh2_struct;
typedef sysexceptseh2_struct sysexceptdisableseh2_struct;

#define SYSEXCEPT_EXPORTS(E)                       \
  E(sysexceptdisableseh, 0x8C7B1A37, 0x03030100)   \
  E(sysexceptenableseh, 0x41742724, 0x03030100)    \
  E(sysexceptdisableseh2, 0xD0CC2AF2, 0x03030100)  \
  E(sysexceptenableseh2, 0x01339605, 0x03030100)
