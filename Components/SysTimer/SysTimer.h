#pragma once
// Timers that call a function periodically from one of the board's two
// clocks (the system clock through a watchdog, or the auxiliary clock),
// the registry of timers, and one-shot wake-ups multiplexed on one clock.
// Callbacks run in interrupt context: they must not block.

#include "Addr32.h"
#include "CmpItf.h"

#define CMPID_SysTimer 278
#define CLASSID_CSysTimer 278
#define ITFID_ISysTimer 278
#define CMP_VERSION_SysTimer 0x03040300

// Register context of an exception: three 32-bit words; all zero is the
// empty context.
#ifndef REGCONTEXT_DEFINED
#define REGCONTEXT_DEFINED
typedef struct RegContexttag {
  RTS_UI32 IP;
  RTS_UI32 BP;
  RTS_UI32 SP;
} RegContext;
static_assert(sizeof(RegContext) == 12, "register context: three 32-bit words");
#endif

// Clock sources and modes (settings "VxWorks.TimerSource" and
// "VxWorks.TimerMode" of section "SysTimer").
#define SYSTIMER_SOURCE_NONE 0
#define SYSTIMER_SOURCE_AUXILIARY 1
#define SYSTIMER_SOURCE_SYSTEM 2
#define SYSTIMER_MODE_NONE 0
#define SYSTIMER_MODE_PERIODIC 1
#define SYSTIMER_MODE_ONESHOT 2

// Timer flags.
#define SYSTIMER_FLAG_RESET_CANDIDATE 0x2
#define SYSTIMER_FLAG_RESET_LINKED 0x4
// Its IEC callback faulted: not called again until the timer is started
// again; the exception code is kept in the upper half of the flags.
#define SYSTIMER_FLAG_FAULTED 0x8
#define SYSTIMER_FLAG_FAULT_REPORTED 0x10
#define SYSTIMER_FAULT_SHIFT 16

// The number of timers the clocks can serve at once.
#define SYSTIMER_MAX_TIMERS 2

typedef void (*PFTIMERCALLBACK)(void* pParam);
// Called for an exception in the timer's context: (timer, exception code,
// register context) -> result.
typedef RTS_RESULT (*PFTIMEREXCEPTIONHANDLER)(RTS_HANDLE hTimer, RTS_UI32 ulException,
                                              RegContext Context);
// A one-shot wake-up's function.
typedef void (*PFONESHOTCALLBACK)(void* pParam);

struct tagSYS_TIMER_BINDING;

// The timer object; its address is the timer handle. Blocks of the
// registry pool are only 4-byte aligned, as on the board.
#pragma pack(push, 4)
typedef struct tagSYS_TIMER_INFO {
  PFTIMERCALLBACK pfCallback;  // with the IEC flag: the IEC function's cell
  PFTIMEREXCEPTIONHANDLER pfExceptionHandler;
  void* pParam;
  struct tagSYS_TIMER_BINDING* pBinding;  // the clock binding, also the OS handle
  RTS_HANDLE hResetFollowing;             // RTS_INVALID_HANDLE when none
  RTS_UI64 ullInterval;                   // ns
  RTS_UI64 ullTimeStamp;                  // ns; 0 = none
  RTS_UI32 ulExtra;
  RTS_UI32 ulPriority;
  RTS_UI32 aulReserved[5];
  RTS_UI32 bIecFunction;
  RTS_UI32 ulFlags;
} SYS_TIMER_INFO;

// A timer's record in the clock layer: which clock, how it is programmed.
typedef struct tagSYS_TIMER_BINDING {
  RTS_UI32 ulTicks;       // the period in ticks of its clock, at least 1
  void* pWatchdog;        // system clock: the watchdog, null until created
  RTS_UI32 ulLastRate;    // system clock: the rate this binding last set
  RTS_UI32 ulSource;      // in force when the timer was opened
  RTS_UI32 ulMode;
  void (*pfRoutine)(SYS_TIMER_INFO* pTimer);  // what the clock calls
  RTS_UI32 bRunning;      // one-shot mode, auxiliary clock: started and not stopped
  SYS_TIMER_INFO* pTimer;  // the timer bound
  RTS_UI32 ulRate;        // system clock, periodic: the rate the period asks for
  RTS_UI32 ulCountdown;   // auxiliary clock, periodic: ticks left until the next call
  struct tagSYS_TIMER_BINDING* pNextPeriodic;  // the clocks' list of periodic timers
} SYS_TIMER_BINDING;
#pragma pack(pop)

#define SYSTIMER_API(X)                                                                       \
  X(RTS_HANDLE, SysTimerCreateEvent,                                                          \
    (RTS_HANDLE hEvent, RTS_UI64 ullInterval, RTS_UI32 ulPriority,                            \
     PFTIMEREXCEPTIONHANDLER pfExceptionHandler, RTS_RESULT* pResult),                        \
    (hEvent, ullInterval, ulPriority, pfExceptionHandler, pResult))                           \
  X(RTS_HANDLE, SysTimerCreateCallback,                                                       \
    (PFTIMERCALLBACK pfCallback, void* pParam, int bIecFunction, RTS_UI64 ullInterval,        \
     RTS_UI32 ulPriority, PFTIMEREXCEPTIONHANDLER pfExceptionHandler, RTS_RESULT* pResult),   \
    (pfCallback, pParam, bIecFunction, ullInterval, ulPriority, pfExceptionHandler, pResult)) \
  X(RTS_HANDLE, SysTimerCreateCallback2,                                                      \
    (PFTIMERCALLBACK pfCallback, void* pParam, int bIecFunction, RTS_UI64 ullInterval,        \
     RTS_UI32 ulPriority, RTS_UI32 ulExtra, PFTIMEREXCEPTIONHANDLER pfExceptionHandler,        \
     RTS_RESULT* pResult),                                                                    \
    (pfCallback, pParam, bIecFunction, ullInterval, ulPriority, ulExtra, pfExceptionHandler,  \
     pResult))                                                                                \
  X(RTS_RESULT, SysTimerDelete, (RTS_HANDLE hTimer), (hTimer))                                \
  X(RTS_HANDLE, SysTimerOpen, (RTS_HANDLE hTimer, RTS_RESULT* pResult), (hTimer, pResult))    \
  X(RTS_RESULT, SysTimerClose, (RTS_HANDLE hTimer), (hTimer))                                 \
  X(RTS_RESULT, SysTimerStart, (RTS_HANDLE hTimer), (hTimer))                                 \
  X(RTS_RESULT, SysTimerStop, (RTS_HANDLE hTimer), (hTimer))                                  \
  X(RTS_RESULT, SysTimerGetInterval, (RTS_HANDLE hTimer, RTS_UI64* pullInterval),             \
    (hTimer, pullInterval))                                                                   \
  X(RTS_RESULT, SysTimerSetInterval, (RTS_HANDLE hTimer, RTS_UI64 ullInterval),               \
    (hTimer, ullInterval))                                                                    \
  X(RTS_RESULT, SysTimerGetTimeStamp, (RTS_HANDLE hTimer, RTS_UI64* pullTimeStamp),           \
    (hTimer, pullTimeStamp))                                                                  \
  X(RTS_RESULT, SysTimerMaxTimer, (RTS_UI32* pulMaxTimer), (pulMaxTimer))                     \
  X(int, SysTimerFitTimer,                                                                    \
    (RTS_HANDLE hTimer, RTS_UI32 ulPriority, RTS_UI64 ullInterval, RTS_RESULT* pResult),      \
    (hTimer, ulPriority, ullInterval, pResult))                                               \
  X(RTS_RESULT, SysTimerGetMinResolution, (RTS_HANDLE hTimer, RTS_UI64* pullResolution),      \
    (hTimer, pullResolution))                                                                 \
  X(RTS_RESULT, SysTimerGetContext, (RTS_HANDLE hTimer, RegContext* pContext),                \
    (hTimer, pContext))                                                                       \
  X(RTS_RESULT, SysTimerSetCallbackParameter, (RTS_HANDLE hTimer, void* pParam),              \
    (hTimer, pParam))                                                                         \
  X(RTS_RESULT, SysTimerSetResetFollowing, (RTS_HANDLE hTimer), (hTimer))                     \
  X(RTS_RESULT, SysTimerRegisterBasePointer, (RTS_HANDLE hTimer, RTS_UI32 ulBP),              \
    (hTimer, ulBP))                                                                           \
  X(RTS_HANDLE, SysTimerGetFirst, (RTS_RESULT* pResult), (pResult))                           \
  X(RTS_HANDLE, SysTimerGetNext, (RTS_HANDLE hTimer, RTS_RESULT* pResult), (hTimer, pResult)) \
  X(RTS_RESULT, SysTimerCallCallback, (RTS_HANDLE hTimer), (hTimer))                          \
  X(RTS_HANDLE, SysTimerGetCurrent, (RTS_RESULT* pResult), (pResult))                         \
  X(RTS_RESULT, SysTimerGenerateException,                                                    \
    (RTS_UI32 ulTimerOrOSHandle, RTS_UI32 ulException, RegContext Context),                   \
    (ulTimerOrOSHandle, ulException, Context))

CMP_DECLARE_API(SYSTIMER_API)

// The timer object: one per instance (class 278); the create operations
// and ISysTimerOpen keep the timer in the object and return the object.
struct ISysTimer : public IBase {
  virtual ISysTimer* ISysTimerCreateEvent(RTS_HANDLE hEvent, RTS_UI64 ullInterval,
                                          RTS_UI32 ulPriority,
                                          PFTIMEREXCEPTIONHANDLER pfExceptionHandler,
                                          RTS_RESULT* pResult) = 0;
  virtual ISysTimer* ISysTimerCreateCallback(PFTIMERCALLBACK pfCallback, void* pParam,
                                             int bIecFunction, RTS_UI64 ullInterval,
                                             RTS_UI32 ulPriority,
                                             PFTIMEREXCEPTIONHANDLER pfExceptionHandler,
                                             RTS_RESULT* pResult) = 0;
  virtual ISysTimer* ISysTimerCreateCallback2(PFTIMERCALLBACK pfCallback, void* pParam,
                                              int bIecFunction, RTS_UI64 ullInterval,
                                              RTS_UI32 ulPriority, RTS_UI32 ulExtra,
                                              PFTIMEREXCEPTIONHANDLER pfExceptionHandler,
                                              RTS_RESULT* pResult) = 0;
  // Deletes the timer and releases the object.
  virtual RTS_RESULT ISysTimerDelete(void) = 0;
  virtual ISysTimer* ISysTimerOpen(RTS_HANDLE hTimer, RTS_RESULT* pResult) = 0;
  virtual RTS_RESULT ISysTimerClose(void) = 0;
  virtual RTS_RESULT ISysTimerStart(void) = 0;
  virtual RTS_RESULT ISysTimerStop(void) = 0;
  virtual RTS_RESULT ISysTimerGetInterval(RTS_UI64* pullInterval) = 0;
  virtual RTS_RESULT ISysTimerSetInterval(RTS_UI64 ullInterval) = 0;
  virtual RTS_RESULT ISysTimerGetTimeStamp(RTS_UI64* pullTimeStamp) = 0;
  virtual RTS_RESULT ISysTimerMaxTimer(RTS_UI32* pulMaxTimer) = 0;
  virtual int ISysTimerFitTimer(RTS_UI32 ulPriority, RTS_UI64 ullInterval,
                                RTS_RESULT* pResult) = 0;
  virtual RTS_RESULT ISysTimerGetMinResolution(RTS_UI64* pullResolution) = 0;
  virtual RTS_RESULT ISysTimerGetContext(RegContext* pContext) = 0;
  virtual RTS_RESULT ISysTimerSetCallbackParameter(void* pParam) = 0;
  virtual RTS_RESULT ISysTimerSetResetFollowing(void) = 0;
  virtual RTS_RESULT ISysTimerRegisterBasePointer(RTS_UI32 ulBP) = 0;
  virtual RTS_HANDLE ISysTimerGetFirst(RTS_RESULT* pResult) = 0;
  virtual RTS_HANDLE ISysTimerGetNext(RTS_HANDLE hTimer, RTS_RESULT* pResult) = 0;
  virtual RTS_RESULT ISysTimerCallCallback(RTS_HANDLE hTimer) = 0;
  virtual RTS_HANDLE ISysTimerGetCurrent(RTS_RESULT* pResult) = 0;
  virtual RTS_RESULT ISysTimerGenerateException(RTS_UI32 ulTimerOrOSHandle,
                                                RTS_UI32 ulException, RegContext Context) = 0;
};

CMP_DECLARE_ENTRY(SysTimer)

// Not in the interface.
RTS_HANDLE SysTimerExistsTimer(RTS_UI32 ulPriority, RTS_UI64 ullInterval, RTS_RESULT* pResult);
RTS_RESULT SysTimerDebugEnter(void);
RTS_RESULT SysTimerDebugLeave(void);

// One-shot wake-ups: pfCallback(pParam) runs in the clock's interrupt
// context once the runtime's microsecond time has passed ullDueUs.
// 0; 12 when the timers do not run in one-shot mode; 1 before the first
// timer was opened; 17 when no entry can be had.
RTS_RESULT SysTimerOneShotRegister(PFONESHOTCALLBACK pfCallback, void* pParam, RTS_UI64 ullDueUs);
// 0 in one-shot mode, otherwise 12.
RTS_RESULT SysTimerOneShotStatus(void);
// 1 while a routine of the system clock runs, else 0.
RTS_UI32 SysTimerInSystemClockHandler(void);
// Prints the pending one-shot entries.
RTS_RESULT SysTimerDiagnostic(void);

// Clock layer (operating-system part).
RTS_RESULT SysTimerOSInit(INIT_STRUCT* pInit);
// The clock layer's work on a timer the registry vouches for (or one being
// created or deleted): the API functions check the handle first.
RTS_RESULT SysTimerOSOpen(SYS_TIMER_INFO* pTimer);
RTS_RESULT SysTimerOSClose(SYS_TIMER_INFO* pTimer);
RTS_RESULT SysTimerOSStart(SYS_TIMER_INFO* pTimer);
RTS_RESULT SysTimerOSStop(SYS_TIMER_INFO* pTimer);
// The timer of a handle while it is in the registry; null for any other
// handle (invalid, deleted, never created), which is never followed.
SYS_TIMER_INFO* SysTimerKnown(RTS_HANDLE hTimer);
// Runs a timer's callback with the current-timer table kept.
void SysTimerCall(SYS_TIMER_INFO* pTimer);
RTS_RESULT SysTimerOSHookFunction(RTS_UI32 ulHook, RTS_UINTPTR ulParam1, RTS_UINTPTR ulParam2);

// IEC-callable wrappers: 32-bit handles and pointers, 64-bit intervals at
// their natural alignment, the result last.
typedef struct {
  Ptr32<RTS_UI32> pfCallback;  // the IEC function's cell
  RTS_UI32 pParam;
  RTS_UI64 ullInterval;
  RTS_UI32 ulPriority;
  RTS_UI32 pfExceptionHandler;
  Ptr32<RTS_RESULT> pResult;
  RTS_UI32 SysTimerCreateCallback;
} systimercreatecallback_struct;

typedef struct {
  RTS_UI32 hTimer;
  RTS_UI32 ulUnused;
  RTS_RESULT SysTimerStart;
} systimerstart_struct;

typedef struct {
  Ptr32<RTS_UI32> pulMaxTimer;
  RTS_RESULT SysTimerMaxTimer;
} systimermaxtimer_struct;

typedef struct {
  RTS_UI32 hEvent;
  RTS_UI64 ullInterval;
  RTS_UI32 ulPriority;
  RTS_UI32 pfExceptionHandler;
  Ptr32<RTS_RESULT> pResult;
  RTS_UI32 SysTimerCreateEvent;
} systimercreateevent_struct;

typedef struct {
  RTS_UI32 hTimer;
  Ptr32<RTS_UI64> pullInterval;
  RTS_RESULT SysTimerGetInterval;
} systimergetinterval_struct;

typedef struct {
  RTS_UI32 hTimer;
  RTS_UI64 ullInterval;
  RTS_RESULT SysTimerSetInterval;
} systimersetinterval_struct;

typedef struct {
  RTS_UI32 hTimer;
  Ptr32<RTS_UI64> pullTimeStamp;
  RTS_RESULT SysTimerGetTimeStamp;
} systimergettimestamp_struct;

typedef struct {
  RTS_UI32 hTimer;
  RTS_RESULT SysTimerDelete;
} systimerdelete_struct;

typedef struct {
  RTS_UI32 hTimer;
  RTS_RESULT SysTimerStop;
} systimerstop_struct;

typedef struct {
  Ptr32<RTS_UI32> pfCallback;
  RTS_UI32 pParam;
  RTS_UI64 ullInterval;
  RTS_UI32 ulPriority;
  RTS_UI32 ulExtra;
  RTS_UI32 pfExceptionHandler;
  Ptr32<RTS_RESULT> pResult;
  RTS_UI32 SysTimerCreateCallback2;
} systimercreatecallback2_struct;

static_assert(sizeof(systimercreatecallback_struct) == 32, "IEC record of systimercreatecallback");
static_assert(sizeof(systimercreateevent_struct) == 32, "IEC record of systimercreateevent");
static_assert(sizeof(systimercreatecallback2_struct) == 40, "IEC record of systimercreatecallback2");
static_assert(sizeof(systimersetinterval_struct) == 24, "IEC record of systimersetinterval");

#define SYSTIMER_EXPORTS(E)                              \
  E(systimercreatecallback, 0xE5D4A503, 0x03020000)      \
  E(systimerstart, 0xE6A9B3FA, 0x03020000)               \
  E(systimermaxtimer, 0xFF05757E, 0x03020000)            \
  E(systimercreateevent, 0xA540A9F1, 0x03020000)         \
  E(systimergetinterval, 0x1B0A9C63, 0x03020000)         \
  E(systimersetinterval, 0x2AF11037, 0x03020000)         \
  E(systimergettimestamp, 0xFE525971, 0x03020000)        \
  E(systimerdelete, 0xE1762326, 0x03020000)              \
  E(systimerstop, 0x6374B953, 0x03020000)                \
  E(systimercreatecallback2, 0x337F2137, 0x03020000)
