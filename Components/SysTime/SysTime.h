#pragma once
// The runtime's monotonic time base: 32-bit milliseconds (wrapping),
// 64-bit microseconds and nanoseconds since the operating system's tick
// count started. The tick count is read 64 bits wide, so no counter steps
// back when 32 bits of ticks wrap; the finer counters add the board's
// time-stamp counter and never run backwards.

#include "Addr32.h"
#include "CmpItf.h"

#define CMPID_SysTime 277
#define CLASSID_CSysTime 277
#define ITFID_ISysTime 277
#define CMP_VERSION_SysTime 0x03040300

// Time-stamp modes.
#define SYSTIME_MODE_TICKS 0    // ticks only
#define SYSTIME_MODE_FREERUN 1  // free-running counter
#define SYSTIME_MODE_RESTART 2  // counter restarts at every tick

#define SYSTIME_API(X)                                          \
  X(RTS_UI32, SysTimeGetMs, (void), ())                         \
  X(RTS_RESULT, SysTimeGetUs, (RTS_UI64 * pTime), (pTime))      \
  X(RTS_RESULT, SysTimeGetNs, (RTS_UI64 * pTime), (pTime))

CMP_DECLARE_API(SYSTIME_API)
CMP_DECLARE_ITF(ISysTime, SYSTIME_API)
CMP_DECLARE_ENTRY(SysTime)

// Called by the timer component after it changed the system clock rate.
RTS_RESULT SysTimeUpdateTickRate(void);

// A replacement counter: receives the caller's result pointer.
typedef RTS_RESULT (*PF_SYSTIME_CUSTOM)(RTS_UI64* pTime);

// The settings "VxWorks.CustomSysTimeGetUs" and "VxWorks.CustomSysTimeGetNs"
// (section "SysTime", remotely writable) may only name functions offered
// here for that purpose, never an arbitrary symbol. Call before CH_INIT2.
// 0; 2 for a missing name or function; 18 when the name is taken; 26 when
// the table is full.
RTS_RESULT SysTimeRegisterCustomFunction(const char* pszName, PF_SYSTIME_CUSTOM pfFunction);
RTS_RESULT SysTimeUnregisterCustomFunction(const char* pszName);

// Operating-system part.
RTS_RESULT SysTimeOSInit(INIT_STRUCT* pInit);
RTS_RESULT SysTimeOSHookFunction(RTS_UI32 ulHook, RTS_UINTPTR ulParam1, RTS_UINTPTR ulParam2);
// The time-stamp mode chosen at CH_INIT_SYSTEM (SYSTIME_MODE_*).
RTS_I32 SysTimeOSGetTimestampMode(void);

// IEC-callable wrappers.
typedef struct {
  Ptr32<RTS_UI64> pTime;
  RTS_RESULT SysTimeGetNs;
} systimegetns_struct;

typedef struct {
  Ptr32<RTS_UI64> pTime;
  RTS_RESULT SysTimeGetUs;
} systimegetus_struct;

typedef struct {
  RTS_UI32 SysTimeGetMs;
} systimegetms_struct;

static_assert(sizeof(systimegetns_struct) == 8, "IEC record of systimegetns");

#define SYSTIME_EXPORTS(E) \
  E(systimegetns, 0, 0)    \
  E(systimegetus, 0, 0)    \
  E(systimegetms, 0, 0)
