// Clock layer of the timer component: binds each timer to the system
// clock (through a watchdog) or to the auxiliary clock and programs it;
// in one-shot mode one clock, the carrier's, is programmed for each next
// due time of an ordered list that carries the periodic timers and the
// wake-ups of sleeping tasks.
#include "SysTimer.h"

#include <cstdio>
#include <cstring>

#include "CmpMemPool.h"
#include "CmpSettings.h"
#include "SysInt.h"
#include "SysMem.h"
#include "SysTime.h"
#include "intLib.h"
#include "sysLib.h"
#include "wdLib.h"

#define SYSTIMER_MEM_NAME "SysTimer"
#define SYSTIMER_SETTINGS "SysTimer"
#define SYSTIMER_SETTING_LEN 100

static PF_CREATEINSTANCE s_pfCMCreateInstance = nullptr;
static ICmpSettings* pICmpSettings = nullptr;
static ISysTime* pISysTime = nullptr;

// Source and mode, fixed from CH_INIT2 on.
static RTS_UI32 s_timerSource = SYSTIMER_SOURCE_NONE;
static RTS_UI32 s_timerMode = SYSTIMER_MODE_NONE;

// Clock bindings of opened timers.
static RTS_HANDLE s_hBindingPool = RTS_INVALID_HANDLE;
alignas(8) static RTS_UI8 s_StaticBindingList[MEM_GET_STATIC_LEN(2, sizeof(SYS_TIMER_BINDING))];

// The carrier: its clock is the one behind the one-shot list. When its
// timer closes, the clock passes to the standby carrier of this layer, so
// that pending wake-ups never lose their clock.
static SYS_TIMER_INFO* s_pTimerInfo = nullptr;
static SYS_TIMER_INFO s_OneShotStandby;

// Rate limits in Hz.
static RTS_UI32 s_SystemClockRateLimit_lower = 1;
static RTS_UI32 s_SystemClockRateLimit_upper = 20000;
static RTS_UI32 s_AuxiliaryClockRateLimit_lower = 1;
static RTS_UI32 s_AuxiliaryClockRateLimit_upper = 1000;
static RTS_UI32 s_AuxiliaryClockRateBase = 1;
static bool s_bSystemClockCalibrated = false;
static bool s_bAuxiliaryClockCalibrated = false;
// The rate the auxiliary clock was last programmed for; 0 before.
static RTS_UI32 s_ulAuxRate = 0;
// The system clock rate when the timers started: one-shot programming
// never sets the clock slower, so tick time-outs keep their length.
static RTS_UI32 s_ulSystemClockRateStart = 0;

// Periodic timers connected to a clock (interrupt lock): the auxiliary
// clock serves all of its timers at one rate, and a faster system clock
// re-computes the ticks of every watchdog.
static SYS_TIMER_BINDING* s_pPeriodic = nullptr;

static volatile RTS_UI32 s_bInSystemClockHandler = 0;

// One-shot entries, in ascending due time; equal due times keep the order
// of registration. Entries come from a free list under the interrupt lock,
// so interrupt routines take and return them without ever blocking; only
// tasks grow the storage.
typedef struct tagONESHOT_ENTRY {
  RTS_UI64 ullDue;  // µs of the runtime's time base
  PFONESHOTCALLBACK pfCallback;
  void* pParam;  // plain entry: the callback's; periodic entry: the timer
  SYS_TIMER_INFO* pCarrier;
  RTS_UI32 bPeriodic;
  struct tagONESHOT_ENTRY* pNext;
} ONESHOT_ENTRY;

typedef struct tagONESHOT_EXTENSION {
  struct tagONESHOT_EXTENSION* pNext;
  ONESHOT_ENTRY entry;
} ONESHOT_EXTENSION;

#define ONESHOT_STATIC_ENTRIES 16
static ONESHOT_ENTRY s_StaticTimeoutList[ONESHOT_STATIC_ENTRIES];
static bool s_bOneShotPool = false;
static ONESHOT_ENTRY* s_pOneShotFree = nullptr;
static ONESHOT_ENTRY* s_pOneShotList = nullptr;
static ONESHOT_EXTENSION* s_pOneShotExtensions = nullptr;

// ---------------------------------------------------------------------
// The global interrupt lock. Before the interrupt component has set up its
// lock, SysIntDisableAll locks nothing (it leaves the word untouched): the
// list is then guarded by the operating system's lock directly.

typedef struct {
  RTS_UI32 ulWord;
  int iKey;
  bool bOwn;
} TIMER_LOCK;

static void LockAll(TIMER_LOCK* p) {
  p->ulWord = 0;
  SysIntDisableAll(&p->ulWord);
  p->bOwn = p->ulWord != SYSINT_LOCK_MARKER;
  if (p->bOwn) p->iKey = intLock();
}

static void UnlockAll(TIMER_LOCK* p) {
  if (p->bOwn)
    intUnlock(p->iKey);
  else
    SysIntEnableAll(&p->ulWord);
}

static RTS_UI64 NowUs(void) {
  RTS_UI64 ull = 0;
  if (pISysTime != nullptr)
    pISysTime->ISysTimeGetUs(&ull);
  else
    SysTimeGetUs(&ull);
  return ull;
}

// ---------------------------------------------------------------------
// Rate limits

// Finds the lowest and highest rate in [lower, upper] the clock accepts,
// then puts the running rate back.
static void Calibrate(STATUS (*pfSet)(int), RTS_UI32 ulRunning, RTS_UI32* pLower, RTS_UI32* pUpper) {
  RTS_UI32 lo = *pLower, hi = *pUpper;
  for (RTS_UI32 r = lo; r <= hi; r++) {
    if (pfSet(static_cast<int>(r)) == OK) {
      *pLower = r;
      break;
    }
  }
  for (RTS_UI32 r = hi; r >= *pLower && r > 0; r--) {
    if (pfSet(static_cast<int>(r)) == OK) {
      *pUpper = r;
      break;
    }
  }
  pfSet(static_cast<int>(ulRunning));
}

static void SystemClockCalibrate(void) {
  if (s_bSystemClockCalibrated || s_timerMode != SYSTIMER_MODE_ONESHOT) return;
  Calibrate(sysClkRateSet, static_cast<RTS_UI32>(sysClkRateGet()), &s_SystemClockRateLimit_lower,
            &s_SystemClockRateLimit_upper);
  s_bSystemClockCalibrated = true;
}

static void AuxiliaryClockCalibrate(void) {
  if (s_bAuxiliaryClockCalibrated || s_timerMode != SYSTIMER_MODE_ONESHOT) return;
  RTS_UI32 ulRunning = static_cast<RTS_UI32>(sysAuxClkRateGet());
  Calibrate(sysAuxClkRateSet, ulRunning, &s_AuxiliaryClockRateLimit_lower,
            &s_AuxiliaryClockRateLimit_upper);
  // A clock that refuses the rate next to its lowest one may accept only
  // powers of two; the rounding base stays 1 all the same.
  if (sysAuxClkRateSet(static_cast<int>(s_AuxiliaryClockRateLimit_lower + 1)) != OK) {
    RTS_UI32 v = s_AuxiliaryClockRateLimit_lower;
    while (v < s_AuxiliaryClockRateLimit_upper) {
      RTS_UI32 p = 1;
      while (p <= v) p <<= 1;
      v = p;
      if (v < s_AuxiliaryClockRateLimit_upper) sysAuxClkRateSet(static_cast<int>(v));
    }
  }
  s_AuxiliaryClockRateBase = 1;
  sysAuxClkRateSet(static_cast<int>(ulRunning));
  s_bAuxiliaryClockCalibrated = true;
}

static RTS_UI32 Clamp(RTS_UI32 ulRate, RTS_UI32 ulLower, RTS_UI32 ulUpper) {
  if (ulRate < ulLower) return ulLower;
  if (ulRate > ulUpper) return ulUpper;
  return ulRate;
}

static RTS_UI32 SystemClockAdjust(RTS_UI32 ulRate) {
  SystemClockCalibrate();
  return Clamp(ulRate, s_SystemClockRateLimit_lower, s_SystemClockRateLimit_upper);
}

static RTS_UI32 AuxiliaryClockAdjust(RTS_UI32 ulRate) {
  AuxiliaryClockCalibrate();
  ulRate = Clamp(ulRate, s_AuxiliaryClockRateLimit_lower, s_AuxiliaryClockRateLimit_upper);
  if (s_AuxiliaryClockRateBase > 1) {
    RTS_UI32 p = 1;
    while (p <= ulRate / s_AuxiliaryClockRateBase) p *= s_AuxiliaryClockRateBase;
    ulRate = p;
  }
  return ulRate;
}

// Rate for an interval in ns: 10^9 / interval, 1000000 for 0.
static RTS_UI32 RateOf(RTS_UI64 ullIntervalNs) {
  if (ullIntervalNs == 0) return 1000000;
  RTS_UI64 ull = 1000000000ull / ullIntervalNs;
  return ull > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<RTS_UI32>(ull);
}

// The lowest rate whose period is no longer than the interval: a one-shot
// clock never fires after the due time.
static RTS_UI32 RateAtLeast(RTS_UI64 ullIntervalNs) {
  if (ullIntervalNs == 0) return 1000000;
  RTS_UI64 ull = (1000000000ull + ullIntervalNs - 1) / ullIntervalNs;
  return ull > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<RTS_UI32>(ull);
}

// Whole ticks of a clock at that rate in the interval, rounded down.
static RTS_UI64 TicksIn(RTS_UI64 ullIntervalNs, RTS_UI32 ulRate) {
  return static_cast<RTS_UI64>(static_cast<unsigned __int128>(ullIntervalNs) * ulRate / 1000000000u);
}

// ---------------------------------------------------------------------
// System clock: a watchdog of a whole number of ticks.

static void SystemClockHandler(SYS_TIMER_INFO* pTimer);

static int SystemClockIsr(_Vx_usr_arg_t arg) {
  SystemClockHandler(reinterpret_cast<SYS_TIMER_INFO*>(arg));
  return 0;
}

static RTS_RESULT SystemClockRateSet(SYS_TIMER_BINDING* pB, RTS_UI32 ulRate) {
  if (sysClkRateSet(static_cast<int>(ulRate)) != OK) return ERR_FAILED;
  pB->ulLastRate = ulRate;
  SysTimeUpdateTickRate();
  return ERR_OK;
}

// Interrupt lock held: the periodic watchdogs keep their periods on a
// clock that became faster.
static void SystemClockRetick(RTS_UI32 ulRunning) {
  for (SYS_TIMER_BINDING* p = s_pPeriodic; p != nullptr; p = p->pNextPeriodic) {
    if (p->ulSource != SYSTIMER_SOURCE_SYSTEM || p->ulRate == 0) continue;
    RTS_UI32 ulTicks = ulRunning / p->ulRate;
    p->ulTicks = ulTicks > 0 ? ulTicks : 1;
  }
}

static void PeriodicLink(SYS_TIMER_BINDING* pB) {
  for (SYS_TIMER_BINDING* p = s_pPeriodic; p != nullptr; p = p->pNextPeriodic)
    if (p == pB) return;
  pB->pNextPeriodic = s_pPeriodic;
  s_pPeriodic = pB;
}

static void PeriodicUnlink(SYS_TIMER_BINDING* pB) {
  for (SYS_TIMER_BINDING** pp = &s_pPeriodic; *pp != nullptr; pp = &(*pp)->pNextPeriodic) {
    if (*pp == pB) {
      *pp = pB->pNextPeriodic;
      break;
    }
  }
  pB->pNextPeriodic = nullptr;
}

// Periodic mode: the clock is only ever made faster, and the period is a
// whole number of its ticks. One-shot mode: the clock runs at the rate the
// delay asks for, never slower than at the start, and the watchdog expires
// no later than the due time (the handler re-arms for what remains).
static RTS_RESULT SystemClockConnect(SYS_TIMER_INFO* pTimer, void (*pfRoutine)(SYS_TIMER_INFO*),
                                     RTS_UI64 ullIntervalNs) {
  SYS_TIMER_BINDING* pB = pTimer->pBinding;
  if (pB->pWatchdog == nullptr) {
    pB->pWatchdog = wdCreate();
    if (pB->pWatchdog == nullptr) return ERR_FAILED;
  }
  pB->pfRoutine = pfRoutine;
  RTS_UI32 ulRate = SystemClockAdjust(RateOf(ullIntervalNs));
  RTS_UI32 ulRunning = static_cast<RTS_UI32>(sysClkRateGet());
  if (pB->ulMode == SYSTIMER_MODE_ONESHOT) {
    if (ulRate < s_ulSystemClockRateStart) ulRate = SystemClockAdjust(s_ulSystemClockRateStart);
    if (ulRate != ulRunning) {
      if (SystemClockRateSet(pB, ulRate) != ERR_OK) return ERR_FAILED;
      ulRunning = static_cast<RTS_UI32>(sysClkRateGet());
    }
    RTS_UI64 ullTicks = TicksIn(ullIntervalNs, ulRunning);
    pB->ulTicks = ullTicks == 0 ? 1 : ullTicks > 0x7FFFFFFFu ? 0x7FFFFFFFu : static_cast<RTS_UI32>(ullTicks);
    return ERR_OK;
  }
  pB->ulRate = ulRate;
  if (ulRunning < ulRate) {
    if (SystemClockRateSet(pB, ulRate) != ERR_OK) return ERR_FAILED;
    ulRunning = static_cast<RTS_UI32>(sysClkRateGet());
    SystemClockRetick(ulRunning);
  }
  RTS_UI32 ulTicks = ulRunning / ulRate;
  pB->ulTicks = ulTicks > 0 ? ulTicks : 1;
  PeriodicLink(pB);
  return ERR_OK;
}

static void SystemClockStart(SYS_TIMER_INFO* pTimer) {
  SYS_TIMER_BINDING* pB = pTimer->pBinding;
  if (pB->pWatchdog != nullptr)
    wdStart(static_cast<WDOG_ID>(pB->pWatchdog), static_cast<int>(pB->ulTicks),
            reinterpret_cast<FUNCPTR>(SystemClockIsr), reinterpret_cast<_Vx_usr_arg_t>(pTimer));
}

static void SystemClockStop(SYS_TIMER_INFO* pTimer) {
  SYS_TIMER_BINDING* pB = pTimer->pBinding;
  if (pB->pWatchdog != nullptr) wdCancel(static_cast<WDOG_ID>(pB->pWatchdog));
}

static void SystemClockHandler(SYS_TIMER_INFO* pTimer) {
  SYS_TIMER_BINDING* pB = pTimer->pBinding;
  if (pB == nullptr) return;
  if (pB->ulMode == SYSTIMER_MODE_PERIODIC) SystemClockStart(pTimer);
  s_bInSystemClockHandler = 1;
  if (pB->pfRoutine != nullptr) pB->pfRoutine(pTimer);
  s_bInSystemClockHandler = 0;
}

static RTS_RESULT SystemClockDisconnect(SYS_TIMER_INFO* pTimer) {
  SYS_TIMER_BINDING* pB = pTimer->pBinding;
  PeriodicUnlink(pB);
  if (pB->pWatchdog == nullptr) return ERR_OK;
  STATUS s = wdDelete(static_cast<WDOG_ID>(pB->pWatchdog));
  pB->pWatchdog = nullptr;
  return s == OK ? ERR_OK : ERR_FAILED;
}

// ---------------------------------------------------------------------
// Auxiliary clock. Periodic mode: one rate serves every timer bound to it,
// each called every whole number of its ticks. One-shot mode: the carrier
// alone owns it.

static bool IsAuxPeriodic(const SYS_TIMER_BINDING* p) {
  return p->ulSource == SYSTIMER_SOURCE_AUXILIARY && p->ulMode == SYSTIMER_MODE_PERIODIC;
}

// The nearest whole number of ticks, at least 1.
static RTS_UI64 AuxTicks(RTS_UI64 ullIntervalNs, RTS_UI32 ulRate) {
  RTS_UI64 ull = TicksIn(ullIntervalNs + 500000000u / ulRate, ulRate);
  return ull > 0 ? ull : 1;
}

// The interval is served within 1 % by whole ticks at that rate.
static bool AuxServes(RTS_UI64 ullIntervalNs, RTS_UI32 ulRate) {
  unsigned __int128 served = static_cast<unsigned __int128>(AuxTicks(ullIntervalNs, ulRate)) * 1000000000u;
  unsigned __int128 wanted = static_cast<unsigned __int128>(ullIntervalNs) * ulRate;
  unsigned __int128 diff = served > wanted ? served - wanted : wanted - served;
  return diff * 100 <= wanted;
}

static bool AuxServesAll(RTS_UI32 ulRate) {
  for (SYS_TIMER_BINDING* p = s_pPeriodic; p != nullptr; p = p->pNextPeriodic)
    if (IsAuxPeriodic(p) && !AuxServes(p->pTimer->ullInterval, ulRate)) return false;
  return true;
}

// Interrupt lock held: the rate the fastest timer needs, or the lowest
// multiple of it that serves every timer within 1 %; else the running rate
// when it still serves them all; 0 when none does.
static RTS_UI32 AuxRateChoose(void) {
  RTS_UI64 ullFastest = 0;
  bool bAny = false;
  for (SYS_TIMER_BINDING* p = s_pPeriodic; p != nullptr; p = p->pNextPeriodic) {
    if (!IsAuxPeriodic(p)) continue;
    if (!bAny || p->pTimer->ullInterval < ullFastest) ullFastest = p->pTimer->ullInterval;
    bAny = true;
  }
  if (!bAny || ullFastest == 0) return 0;
  RTS_UI32 ulBase = SystemClockAdjust(RateOf(ullFastest));
  for (RTS_UI32 r = ulBase; r <= s_SystemClockRateLimit_upper; r += ulBase)
    if (AuxServesAll(r)) return r;
  return s_ulAuxRate != 0 && AuxServesAll(s_ulAuxRate) ? s_ulAuxRate : 0;
}

// Interrupt lock held: each timer's period in ticks of the running rate.
static void AuxRetick(void) {
  for (SYS_TIMER_BINDING* p = s_pPeriodic; p != nullptr; p = p->pNextPeriodic) {
    if (!IsAuxPeriodic(p)) continue;
    RTS_UI64 ull = AuxTicks(p->pTimer->ullInterval, s_ulAuxRate);
    p->ulTicks = ull > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<RTS_UI32>(ull);
    p->ulCountdown = p->ulTicks;
  }
}

static RTS_RESULT AuxRateSet(RTS_UI32 ulRate) {
  if (ulRate == s_ulAuxRate) return ERR_OK;
  if (sysAuxClkRateSet(static_cast<int>(ulRate)) != OK) return ERR_FAILED;
  s_ulAuxRate = ulRate;
  return ERR_OK;
}

// The interrupt of the auxiliary clock in periodic mode: every running
// timer whose ticks have passed.
static int AuxiliaryClockIsr(_Vx_usr_arg_t) {
  for (SYS_TIMER_BINDING* p = s_pPeriodic; p != nullptr; p = p->pNextPeriodic) {
    if (!IsAuxPeriodic(p) || !p->bRunning) continue;
    if (p->ulCountdown > 1) {
      p->ulCountdown--;
      continue;
    }
    p->ulCountdown = p->ulTicks;
    if (p->pfRoutine != nullptr) p->pfRoutine(p->pTimer);
  }
  return 0;
}

static int AuxiliaryOneShotIsr(_Vx_usr_arg_t arg) {
  SYS_TIMER_INFO* pTimer = reinterpret_cast<SYS_TIMER_INFO*>(arg);
  SYS_TIMER_BINDING* pB = pTimer != nullptr ? pTimer->pBinding : nullptr;
  if (pB != nullptr && pB->pfRoutine != nullptr) pB->pfRoutine(pTimer);
  return 0;
}

// A timer the clock cannot serve within 1 % of its period is refused.
static RTS_RESULT AuxiliaryClockConnect(SYS_TIMER_INFO* pTimer, void (*pfRoutine)(SYS_TIMER_INFO*),
                                        RTS_UI64 ullIntervalNs) {
  SYS_TIMER_BINDING* pB = pTimer->pBinding;
  pB->pfRoutine = pfRoutine;
  if (pB->ulMode != SYSTIMER_MODE_PERIODIC) {
    RTS_UI32 ulRate = SystemClockAdjust(RateAtLeast(ullIntervalNs));
    if (AuxRateSet(ulRate) != ERR_OK) return ERR_FAILED;
    return sysAuxClkConnect(reinterpret_cast<FUNCPTR>(AuxiliaryOneShotIsr),
                            reinterpret_cast<_Vx_usr_arg_t>(pTimer)) == OK
               ? ERR_OK
               : ERR_FAILED;
  }
  PeriodicLink(pB);
  RTS_UI32 ulRate = AuxRateChoose();
  if (ulRate == 0 || AuxRateSet(ulRate) != ERR_OK ||
      sysAuxClkConnect(reinterpret_cast<FUNCPTR>(AuxiliaryClockIsr), 0) != OK) {
    PeriodicUnlink(pB);
    return ERR_FAILED;
  }
  AuxRetick();
  return ERR_OK;
}

static bool AuxAnyRunning(void) {
  for (SYS_TIMER_BINDING* p = s_pPeriodic; p != nullptr; p = p->pNextPeriodic)
    if (IsAuxPeriodic(p) && p->bRunning) return true;
  return false;
}

static void AuxiliaryClockStart(SYS_TIMER_INFO* pTimer) {
  SYS_TIMER_BINDING* pB = pTimer->pBinding;
  if (pB->ulMode == SYSTIMER_MODE_PERIODIC) {
    pB->ulCountdown = pB->ulTicks;
    pB->bRunning = 1;
  }
  sysAuxClkEnable();
}

static void AuxiliaryClockStop(SYS_TIMER_INFO* pTimer) {
  SYS_TIMER_BINDING* pB = pTimer->pBinding;
  if (pB->ulMode == SYSTIMER_MODE_PERIODIC) {
    pB->bRunning = 0;
    if (AuxAnyRunning()) return;
  }
  sysAuxClkDisable();
}

// The timers that stay may let the clock run slower again.
static RTS_RESULT AuxiliaryClockDisconnect(SYS_TIMER_INFO* pTimer) {
  SYS_TIMER_BINDING* pB = pTimer->pBinding;
  if (pB->ulMode == SYSTIMER_MODE_PERIODIC) {
    PeriodicUnlink(pB);
    RTS_UI32 ulRate = AuxRateChoose();
    if (ulRate != 0) {
      if (ulRate != s_ulAuxRate && AuxRateSet(ulRate) == ERR_OK) AuxRetick();
      return ERR_OK;
    }
  }
  return sysAuxClkConnect(nullptr, 0) == OK ? ERR_OK : ERR_FAILED;
}

// ---------------------------------------------------------------------
// A timer's clock by the source recorded in its binding.

static RTS_RESULT ClockConnect(SYS_TIMER_INFO* pTimer, void (*pfRoutine)(SYS_TIMER_INFO*),
                               RTS_UI64 ullIntervalNs) {
  switch (pTimer->pBinding->ulSource) {
    case SYSTIMER_SOURCE_AUXILIARY:
      return AuxiliaryClockConnect(pTimer, pfRoutine, ullIntervalNs);
    case SYSTIMER_SOURCE_SYSTEM:
      return SystemClockConnect(pTimer, pfRoutine, ullIntervalNs);
    default:
      return ERR_FAILED;
  }
}

static void ClockStart(SYS_TIMER_INFO* pTimer) {
  if (pTimer->pBinding->ulSource == SYSTIMER_SOURCE_AUXILIARY)
    AuxiliaryClockStart(pTimer);
  else if (pTimer->pBinding->ulSource == SYSTIMER_SOURCE_SYSTEM)
    SystemClockStart(pTimer);
}

static void ClockStop(SYS_TIMER_INFO* pTimer) {
  if (pTimer->pBinding->ulSource == SYSTIMER_SOURCE_AUXILIARY)
    AuxiliaryClockStop(pTimer);
  else if (pTimer->pBinding->ulSource == SYSTIMER_SOURCE_SYSTEM)
    SystemClockStop(pTimer);
}

static RTS_RESULT ClockDisconnect(SYS_TIMER_INFO* pTimer) {
  if (pTimer->pBinding->ulSource == SYSTIMER_SOURCE_AUXILIARY) return AuxiliaryClockDisconnect(pTimer);
  if (pTimer->pBinding->ulSource == SYSTIMER_SOURCE_SYSTEM) return SystemClockDisconnect(pTimer);
  return ERR_OK;
}

// The routine a clock calls for a periodic timer.
static void TimerRoutine(SYS_TIMER_INFO* pTimer) { SysTimerCall(pTimer); }

// ---------------------------------------------------------------------
// One-shot entries

static void EntriesInit(void) {
  if (s_bOneShotPool) return;
  s_pOneShotFree = nullptr;
  for (int i = ONESHOT_STATIC_ENTRIES - 1; i >= 0; i--) {
    s_StaticTimeoutList[i].pNext = s_pOneShotFree;
    s_pOneShotFree = &s_StaticTimeoutList[i];
  }
  s_bOneShotPool = true;
}

// Interrupt lock held.
static void EntryPut(ONESHOT_ENTRY* e) {
  e->pfCallback = nullptr;
  e->pNext = s_pOneShotFree;
  s_pOneShotFree = e;
}

// An entry from the free list; a task grows the storage by one when it is
// empty, an interrupt routine never allocates.
static ONESHOT_ENTRY* EntryTake(void) {
  TIMER_LOCK lock;
  LockAll(&lock);
  EntriesInit();
  ONESHOT_ENTRY* e = s_pOneShotFree;
  if (e != nullptr) s_pOneShotFree = e->pNext;
  UnlockAll(&lock);
  if (e != nullptr || intContext()) return e;
  ONESHOT_EXTENSION* pExt = static_cast<ONESHOT_EXTENSION*>(
      SysMemAllocData(SYSTIMER_MEM_NAME, sizeof(ONESHOT_EXTENSION), nullptr));
  if (pExt == nullptr) return nullptr;
  LockAll(&lock);
  pExt->pNext = s_pOneShotExtensions;
  s_pOneShotExtensions = pExt;
  UnlockAll(&lock);
  return &pExt->entry;
}

static void OneShotHandler(SYS_TIMER_INFO* pCarrier);

// Interrupt lock held: programs the carrier's clock for the list's head.
static void OneShotProgram(SYS_TIMER_INFO* pCarrier, RTS_UI64 ullNow) {
  ONESHOT_ENTRY* pHead = s_pOneShotList;
  if (pHead == nullptr || pCarrier == nullptr || pCarrier->pBinding == nullptr) return;
  RTS_UI64 ullDelay = pHead->ullDue > ullNow ? pHead->ullDue - ullNow : 1;
  if (ClockConnect(pCarrier, OneShotHandler, ullDelay * 1000) == ERR_OK) ClockStart(pCarrier);
}

// Interrupt lock held: inserts behind every entry due no later; a new
// head re-programs the clock.
static void OneShotInsert(ONESHOT_ENTRY* e) {
  ONESHOT_ENTRY** pp = &s_pOneShotList;
  while (*pp != nullptr && (*pp)->ullDue <= e->ullDue) pp = &(*pp)->pNext;
  e->pNext = *pp;
  *pp = e;
  if (s_pOneShotList == e && s_pTimerInfo != nullptr) {
    ClockStop(s_pTimerInfo);
    OneShotProgram(s_pTimerInfo, NowUs());
  }
}

static RTS_RESULT OneShotRegister(PFONESHOTCALLBACK pfCallback, void* pParam, RTS_UI64 ullDue,
                                  RTS_UI32 bPeriodic) {
  if (s_timerMode != SYSTIMER_MODE_ONESHOT) return ERR_NOTIMPLEMENTED;
  if (s_pTimerInfo == nullptr) return ERR_FAILED;
  ONESHOT_ENTRY* e = EntryTake();
  if (e == nullptr) return ERR_NOMEMORY;
  e->ullDue = ullDue;
  e->pfCallback = pfCallback;
  e->pParam = pParam;
  e->bPeriodic = bPeriodic;
  TIMER_LOCK lock;
  LockAll(&lock);
  e->pCarrier = s_pTimerInfo;
  OneShotInsert(e);
  UnlockAll(&lock);
  return ERR_OK;
}

RTS_RESULT SysTimerOneShotRegister(PFONESHOTCALLBACK pfCallback, void* pParam, RTS_UI64 ullDueUs) {
  return OneShotRegister(pfCallback, pParam, ullDueUs, 0);
}

RTS_RESULT SysTimerOneShotStatus(void) {
  return s_timerMode == SYSTIMER_MODE_ONESHOT ? ERR_OK : ERR_NOTIMPLEMENTED;
}

// The clock's interrupt: fires the head when it is due (at most one entry
// per expiry) and programs the clock for the next. The fired entry goes
// back to the free list before its callback runs, so a periodic timer
// always finds an entry for its next expiry.
static void OneShotHandler(SYS_TIMER_INFO* pCarrier) {
  if (pCarrier == nullptr || pCarrier->pBinding == nullptr) return;
  ClockStop(pCarrier);
  RTS_UI64 ullNow = NowUs();
  TIMER_LOCK lock;
  LockAll(&lock);
  ONESHOT_ENTRY* pHead = s_pOneShotList;
  if (pHead != nullptr && pHead->ullDue < ullNow) {
    s_pOneShotList = pHead->pNext;
    ONESHOT_ENTRY fired = *pHead;
    fired.pNext = nullptr;
    EntryPut(pHead);
    if (fired.pfCallback != nullptr)
      fired.pfCallback(fired.bPeriodic ? static_cast<void*>(&fired) : fired.pParam);
  }
  if (s_pOneShotList != nullptr) OneShotProgram(pCarrier, ullNow);
  UnlockAll(&lock);
}

// A timer's entry in one-shot mode: calls the timer while it runs and
// registers its next expiry one interval after the last due time, so the
// period does not drift with the handler's latency.
static void OneShotPeriodicHandler(void* pEntry) {
  ONESHOT_ENTRY* e = static_cast<ONESHOT_ENTRY*>(pEntry);
  SYS_TIMER_INFO* pTimer = static_cast<SYS_TIMER_INFO*>(e->pParam);
  SYS_TIMER_BINDING* pB = pTimer->pBinding;
  if (pB == nullptr || !pB->bRunning) return;
  SysTimerCall(pTimer);
  if (__atomic_load_n(&pTimer->ulFlags, __ATOMIC_SEQ_CST) & SYSTIMER_FLAG_FAULTED) return;
  OneShotRegister(OneShotPeriodicHandler, pTimer, e->ullDue + pTimer->ullInterval / 1000, 1);
}

// Interrupt lock held: removes the timer's periodic entries.
static bool OneShotRemoveTimer(SYS_TIMER_INFO* pTimer) {
  bool bFound = false;
  ONESHOT_ENTRY** pp = &s_pOneShotList;
  while (*pp != nullptr) {
    ONESHOT_ENTRY* e = *pp;
    if (e->bPeriodic && e->pParam == pTimer) {
      *pp = e->pNext;
      EntryPut(e);
      bFound = true;
    } else {
      pp = &e->pNext;
    }
  }
  return bFound;
}

static bool OneShotHasTimer(SYS_TIMER_INFO* pTimer) {
  for (ONESHOT_ENTRY* e = s_pOneShotList; e != nullptr; e = e->pNext)
    if (e->bPeriodic && e->pParam == pTimer) return true;
  return false;
}

// ---------------------------------------------------------------------
// Bindings

static SYS_TIMER_BINDING* BindingTake(RTS_RESULT* pResult) {
  SYS_TIMER_BINDING* pB = static_cast<SYS_TIMER_BINDING*>(
      MemPoolGetBlock2(s_hBindingPool, 0, SYSTIMER_MEM_NAME, pResult));
  if (pB != nullptr) {
    pB->ulSource = s_timerSource;
    pB->ulMode = s_timerMode;
  }
  return pB;
}

static RTS_RESULT BindingPoolInit(void) {
  if (s_hBindingPool != RTS_INVALID_HANDLE) return ERR_OK;
  RTS_RESULT r = ERR_OK;
  s_hBindingPool = MemPoolCreateStatic(sizeof(SYS_TIMER_BINDING), sizeof(s_StaticBindingList),
                                       s_StaticBindingList, &r);
  return r;
}

// ---------------------------------------------------------------------
// Opening, closing, starting and stopping

// A timer already open stays as it is: a second binding would leave the
// first one's clock calling the timer after it is gone.
RTS_RESULT SysTimerOSOpen(SYS_TIMER_INFO* pTimer) {
  if (pTimer == nullptr) return ERR_PARAMETER;
  if (pTimer->pBinding != nullptr) return ERR_OK;
  RTS_RESULT r = BindingPoolInit();
  SYS_TIMER_BINDING* pB = r == ERR_OK ? BindingTake(&r) : nullptr;
  if (pB == nullptr) return r != ERR_OK ? r : ERR_NOMEMORY;
  pB->pTimer = pTimer;
  bool bCarrier = false;
  if (s_pTimerInfo == nullptr && s_timerSource != SYSTIMER_SOURCE_NONE) {
    s_pTimerInfo = pTimer;
    bCarrier = true;
  }
  pTimer->pBinding = pB;
  if (s_timerSource == SYSTIMER_SOURCE_NONE) {
    r = ERR_FAILED;
  } else if (s_timerMode == SYSTIMER_MODE_PERIODIC) {
    TIMER_LOCK lock;
    LockAll(&lock);
    r = ClockConnect(pTimer, TimerRoutine, pTimer->ullInterval);
    UnlockAll(&lock);
  } else {
    r = OneShotRegister(OneShotPeriodicHandler, pTimer, NowUs() + pTimer->ullInterval / 1000, 1);
  }
  if (r != ERR_OK) {
    TIMER_LOCK lock;
    LockAll(&lock);
    OneShotRemoveTimer(pTimer);
    if (bCarrier) s_pTimerInfo = nullptr;
    if (pB->ulSource == SYSTIMER_SOURCE_SYSTEM) SystemClockDisconnect(pTimer);
    pTimer->pBinding = nullptr;
    UnlockAll(&lock);
    MemPoolPutBlock(pB);
    return r;
  }
  MemPoolAddUsedBlock(pB);
  return ERR_OK;
}

static SYS_TIMER_BINDING* BindingOf(SYS_TIMER_INFO* pTimer) {
  SYS_TIMER_BINDING* pB = pTimer->pBinding;
  if (pB == nullptr || pB->ulSource == SYSTIMER_SOURCE_NONE) return nullptr;
  return pB;
}

// In one-shot mode a timer's own clock is the carrier's, shared by every
// wake-up: start and stop act on the timer's entry only.
RTS_RESULT SysTimerOSStart(SYS_TIMER_INFO* pTimer) {
  SYS_TIMER_BINDING* pB = BindingOf(pTimer);
  if (pB == nullptr) return ERR_PARAMETER;
  if (pB->ulMode == SYSTIMER_MODE_PERIODIC) {
    TIMER_LOCK lock;
    LockAll(&lock);
    ClockStart(pTimer);
    UnlockAll(&lock);
    return ERR_OK;
  }
  ONESHOT_ENTRY* e = EntryTake();
  if (e == nullptr) return ERR_NOMEMORY;
  TIMER_LOCK lock;
  LockAll(&lock);
  pB->bRunning = 1;
  if (OneShotHasTimer(pTimer)) {
    EntryPut(e);
  } else {
    e->ullDue = NowUs() + pTimer->ullInterval / 1000;
    e->pfCallback = OneShotPeriodicHandler;
    e->pParam = pTimer;
    e->bPeriodic = 1;
    e->pCarrier = s_pTimerInfo;
    OneShotInsert(e);
  }
  UnlockAll(&lock);
  return ERR_OK;
}

RTS_RESULT SysTimerOSStop(SYS_TIMER_INFO* pTimer) {
  SYS_TIMER_BINDING* pB = BindingOf(pTimer);
  if (pB == nullptr) return ERR_PARAMETER;
  TIMER_LOCK lock;
  LockAll(&lock);
  if (pB->ulMode == SYSTIMER_MODE_PERIODIC) {
    ClockStop(pTimer);
  } else {
    pB->bRunning = 0;
    OneShotRemoveTimer(pTimer);
  }
  UnlockAll(&lock);
  return ERR_OK;
}

// Interrupt lock held: the standby carrier takes over the clock of the
// carrier that closes, with every pending entry.
static void OneShotHandOver(SYS_TIMER_INFO* pOld, SYS_TIMER_BINDING* pNewBinding) {
  ClockStop(pOld);
  ClockDisconnect(pOld);
  SYS_TIMER_INFO* pNew = &s_OneShotStandby;
  pNewBinding->ulSource = pOld->pBinding->ulSource;
  pNewBinding->ulMode = pOld->pBinding->ulMode;
  pNewBinding->ulLastRate = pOld->pBinding->ulLastRate;
  pNewBinding->pTimer = pNew;
  pNew->pBinding = pNewBinding;
  s_pTimerInfo = pNew;
  for (ONESHOT_ENTRY* e = s_pOneShotList; e != nullptr; e = e->pNext) e->pCarrier = pNew;
  if (s_pOneShotList != nullptr) OneShotProgram(pNew, NowUs());
}

// Closed under the interrupt lock: when this returns, no clock routine
// runs for the timer and none will; no entry refers to it.
RTS_RESULT SysTimerOSClose(SYS_TIMER_INFO* pTimer) {
  SYS_TIMER_BINDING* pB = pTimer->pBinding;
  if (pB == nullptr) return ERR_PARAMETER;
  RTS_RESULT r = ERR_OK;
  SYS_TIMER_BINDING* pStandby = nullptr;
  if (pTimer == s_pTimerInfo && pB->ulMode != SYSTIMER_MODE_PERIODIC) {
    pStandby = BindingTake(&r);
    if (pStandby == nullptr) return r != ERR_OK ? r : ERR_NOMEMORY;
  }
  MemPoolRemoveUsedBlock(pB);
  TIMER_LOCK lock;
  LockAll(&lock);
  if (pB->ulMode == SYSTIMER_MODE_PERIODIC) {
    ClockStop(pTimer);
    r = ClockDisconnect(pTimer);
    if (s_pTimerInfo == pTimer) s_pTimerInfo = nullptr;
  } else {
    pB->bRunning = 0;
    OneShotRemoveTimer(pTimer);
    if (pStandby != nullptr) OneShotHandOver(pTimer, pStandby);
  }
  pTimer->pBinding = nullptr;
  UnlockAll(&lock);
  if (pStandby != nullptr) MemPoolAddUsedBlock(pStandby);
  MemPoolPutBlock(pB);
  return r == ERR_OK ? ERR_OK : ERR_FAILED;
}

RTS_RESULT SysTimerGetMinResolution(RTS_HANDLE, RTS_UI64* pullResolution) {
  if (pullResolution == nullptr) return ERR_PARAMETER;
  switch (s_timerSource) {
    case SYSTIMER_SOURCE_SYSTEM:
      *pullResolution = static_cast<RTS_UI64>(SystemClockAdjust(1)) * 1000;
      return ERR_OK;
    case SYSTIMER_SOURCE_AUXILIARY:
      *pullResolution = static_cast<RTS_UI64>(AuxiliaryClockAdjust(1)) * 1000;
      return ERR_OK;
    default:
      return ERR_NOTIMPLEMENTED;
  }
}

RTS_UI32 SysTimerInSystemClockHandler(void) { return s_bInSystemClockHandler; }

RTS_RESULT SysTimerDiagnostic(void) {
  // Copied under the lock, printed without it.
  enum { kMax = 64 };
  RTS_UI64 aDue[kMax];
  PFONESHOTCALLBACK apf[kMax];
  int n = 0;
  TIMER_LOCK lock;
  LockAll(&lock);
  for (ONESHOT_ENTRY* e = s_pOneShotList; e != nullptr && n < kMax; e = e->pNext, n++) {
    aDue[n] = e->ullDue;
    apf[n] = e->pfCallback;
  }
  UnlockAll(&lock);
  printf("CURRENT TIME: %u\n", static_cast<unsigned>(NowUs()));
  for (int i = 0; i < n; i++) {
    printf("---\n");
    printf("timeout:  %u\n", static_cast<unsigned>(aDue[i]));
    printf("callback: 0x%08x\n", static_cast<unsigned>(reinterpret_cast<uintptr_t>(apf[i])));
  }
  return ERR_OK;
}

// ---------------------------------------------------------------------
// Settings, hooks

static RTS_UI32 ReadSetting(const char* pszKey, const char* pszDefault, const char* pszOne,
                            const char* pszTwo) {
  char sz[SYSTIMER_SETTING_LEN];
  int iLen = sizeof(sz);
  snprintf(sz, sizeof(sz), "%s", pszDefault);
  if (pICmpSettings != nullptr)
    pICmpSettings->ISettgGetStringValue(SYSTIMER_SETTINGS, pszKey, sz, &iLen, pszDefault, 0);
  sz[sizeof(sz) - 1] = 0;
  if (strcmp(sz, pszOne) == 0) return 1;
  if (strcmp(sz, pszTwo) == 0) return 2;
  return 0;
}

static void ReadSettings(void) {
  if (s_timerSource == SYSTIMER_SOURCE_NONE)
    s_timerSource = ReadSetting("VxWorks.TimerSource", "Auxiliary", "Auxiliary", "System");
  if (s_timerMode == SYSTIMER_MODE_NONE)
    s_timerMode = ReadSetting("VxWorks.TimerMode", "Periodic", "Periodic", "OneShot");
}

// At the end the clock stops; wake-ups still pending fire at once, so no
// sleeping task is left without its wake-up.
static void OneShotExit(void) {
  TIMER_LOCK lock;
  LockAll(&lock);
  if (s_pTimerInfo != nullptr && s_pTimerInfo->pBinding != nullptr) {
    ClockStop(s_pTimerInfo);
    ClockDisconnect(s_pTimerInfo);
  }
  ONESHOT_ENTRY* pList = s_pOneShotList;
  s_pOneShotList = nullptr;
  SYS_TIMER_BINDING* pStandby = s_OneShotStandby.pBinding;
  s_OneShotStandby.pBinding = nullptr;
  s_pTimerInfo = nullptr;
  UnlockAll(&lock);
  while (pList != nullptr) {
    ONESHOT_ENTRY* e = pList;
    pList = e->pNext;
    if (!e->bPeriodic && e->pfCallback != nullptr) e->pfCallback(e->pParam);
  }
  if (pStandby != nullptr) {
    MemPoolRemoveUsedBlock(pStandby);
    MemPoolPutBlock(pStandby);
  }
  LockAll(&lock);
  ONESHOT_EXTENSION* pExt = s_pOneShotExtensions;
  s_pOneShotExtensions = nullptr;
  s_pOneShotFree = nullptr;
  s_bOneShotPool = false;
  UnlockAll(&lock);
  while (pExt != nullptr) {
    ONESHOT_EXTENSION* pNext = pExt->pNext;
    SysMemFreeData(SYSTIMER_MEM_NAME, pExt);
    pExt = pNext;
  }
  if (s_hBindingPool != RTS_INVALID_HANDLE) MemPoolDelete(s_hBindingPool, SYSTIMER_MEM_NAME);
  s_hBindingPool = RTS_INVALID_HANDLE;
}

RTS_RESULT SysTimerOSInit(INIT_STRUCT* pInit) {
  if (pInit == nullptr) return ERR_PARAMETER;
  s_pfCMCreateInstance = pInit->pfCMCreateInstance;
  pICmpSettings = nullptr;
  pISysTime = nullptr;
  s_timerSource = SYSTIMER_SOURCE_NONE;
  s_timerMode = SYSTIMER_MODE_NONE;
  s_pTimerInfo = nullptr;
  s_OneShotStandby = SYS_TIMER_INFO();
  s_hBindingPool = RTS_INVALID_HANDLE;
  s_SystemClockRateLimit_lower = 1;
  s_SystemClockRateLimit_upper = 20000;
  s_AuxiliaryClockRateLimit_lower = 1;
  s_AuxiliaryClockRateLimit_upper = 1000;
  s_AuxiliaryClockRateBase = 1;
  s_bSystemClockCalibrated = s_bAuxiliaryClockCalibrated = false;
  s_ulAuxRate = 0;
  s_ulSystemClockRateStart = 0;
  s_pPeriodic = nullptr;
  s_bInSystemClockHandler = 0;
  s_pOneShotList = nullptr;
  s_pOneShotFree = nullptr;
  s_pOneShotExtensions = nullptr;
  s_bOneShotPool = false;
  return ERR_OK;
}

RTS_RESULT SysTimerOSHookFunction(RTS_UI32 ulHook, RTS_UINTPTR, RTS_UINTPTR) {
  switch (ulHook) {
    case CH_INIT_SYSTEM:
      CMP_IMPORT(pICmpSettings, ICmpSettings, CLASSID_CCmpSettings, ITFID_ICmpSettings);
      CMP_IMPORT(pISysTime, ISysTime, CLASSID_CSysTime, ITFID_ISysTime);
      return BindingPoolInit();
    case CH_INIT2:
      CMP_IMPORT(pICmpSettings, ICmpSettings, CLASSID_CCmpSettings, ITFID_ICmpSettings);
      ReadSettings();
      if (s_ulSystemClockRateStart == 0) s_ulSystemClockRateStart = static_cast<RTS_UI32>(sysClkRateGet());
      break;
    case CH_EXIT_SYSTEM:
      OneShotExit();
      break;
    default:
      break;
  }
  return ERR_OK;
}
