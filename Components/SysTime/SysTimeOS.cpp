// Operating-system part of the time base: the tick count and clock rate
// of the RTOS and the board's time-stamp driver, found by name.
#include "SysTime.h"

#include <cstring>

#include "CmpSettings.h"
#include "SysInt.h"
#include "intLib.h"
#include "symLib.h"
#include "sysLib.h"
#include "tickLib.h"

static PF_CREATEINSTANCE s_pfCMCreateInstance = nullptr;
static ICmpSettings* pICmpSettings = nullptr;

typedef STATUS (*PF_TS_ENABLE)(void);
typedef UINT32 (*PF_TS_VALUE)(void);

static RTS_I32 s_iTimestampMode = SYSTIME_MODE_TICKS;
static RTS_UI32 s_ulTickRate = 0;
static RTS_UI32 s_ulTSFreq = 0;
static RTS_UI32 s_ulTSPeriod = 0;
static RTS_UI64 s_Offset = 0;      // microseconds
static RTS_UI64 s_ContOffset = 0;  // microseconds, free-running counter wraps
static RTS_UI64 s_LastBaseTime = 0;
static RTS_UI64 s_LastNs = 0;
static RTS_UI64 s_ulLastTickUs = 0;  // the tick count SysTimeGetUs saw last
static PF_TS_ENABLE s_pfSysTimestampEnable = nullptr;
static PF_TS_VALUE s_pfSysTimestampFreq = nullptr;
static PF_TS_VALUE s_pfSysTimestampLock = nullptr;
static PF_TS_VALUE s_pfSysTimestampPeriod = nullptr;
static PF_SYSTIME_CUSTOM s_pfCustomSysTimeGetUs = nullptr;
static PF_SYSTIME_CUSTOM s_pfCustomSysTimeGetNs = nullptr;

#define SYSTIME_MAX_CUSTOM 8
#define SYSTIME_NAME_LEN 100
struct CustomEntry {
  char szName[SYSTIME_NAME_LEN];
  PF_SYSTIME_CUSTOM pf;
};
static CustomEntry s_Custom[SYSTIME_MAX_CUSTOM];

RTS_RESULT SysTimeRegisterCustomFunction(const char* pszName, PF_SYSTIME_CUSTOM pfFunction) {
  if (pszName == nullptr || pszName[0] == 0 || pfFunction == nullptr ||
      strlen(pszName) >= SYSTIME_NAME_LEN)
    return ERR_PARAMETER;
  CustomEntry* pFree = nullptr;
  for (CustomEntry& e : s_Custom) {
    if (e.pf != nullptr && strcmp(e.szName, pszName) == 0) return ERR_DUPLICATE;
    if (e.pf == nullptr && pFree == nullptr) pFree = &e;
  }
  if (pFree == nullptr) return ERR_OVERFLOW;
  strcpy(pFree->szName, pszName);
  pFree->pf = pfFunction;
  return ERR_OK;
}

RTS_RESULT SysTimeUnregisterCustomFunction(const char* pszName) {
  if (pszName == nullptr) return ERR_PARAMETER;
  for (CustomEntry& e : s_Custom) {
    if (e.pf != nullptr && strcmp(e.szName, pszName) == 0) {
      if (s_pfCustomSysTimeGetUs == e.pf) s_pfCustomSysTimeGetUs = nullptr;
      if (s_pfCustomSysTimeGetNs == e.pf) s_pfCustomSysTimeGetNs = nullptr;
      e.pf = nullptr;
      e.szName[0] = 0;
      return ERR_OK;
    }
  }
  return ERR_NO_OBJECT;
}

static PF_SYSTIME_CUSTOM FindCustom(const char* pszName) {
  for (const CustomEntry& e : s_Custom)
    if (e.pf != nullptr && strcmp(e.szName, pszName) == 0) return e.pf;
  return nullptr;
}

template <class F>
static F FindDriver(const char* pszName) {
  char* pValue = nullptr;
  if (symFindByName(sysSymTbl, pszName, &pValue, nullptr) != OK) return nullptr;
  return reinterpret_cast<F>(pValue);
}

static void TimeInit(void) {
  s_iTimestampMode = SYSTIME_MODE_TICKS;
  s_ulTSPeriod = 0;
  s_ulTSFreq = 0;
  s_ulTickRate = static_cast<RTS_UI32>(sysClkRateGet());
  s_Offset = s_ContOffset = s_LastBaseTime = s_LastNs = 0;
  s_ulLastTickUs = 0;
  s_pfSysTimestampEnable = FindDriver<PF_TS_ENABLE>("sysTimestampEnable");
  s_pfSysTimestampFreq = FindDriver<PF_TS_VALUE>("sysTimestampFreq");
  s_pfSysTimestampLock = FindDriver<PF_TS_VALUE>("sysTimestampLock");
  s_pfSysTimestampPeriod = FindDriver<PF_TS_VALUE>("sysTimestampPeriod");
  if (s_pfSysTimestampPeriod == nullptr || s_pfSysTimestampFreq == nullptr ||
      s_pfSysTimestampLock == nullptr)
    return;
  s_ulTSPeriod = s_pfSysTimestampPeriod();
  s_ulTSFreq = s_pfSysTimestampFreq();
  if (s_ulTSFreq < 1000000u || s_ulTickRate == 0) return;
  if (s_pfSysTimestampEnable != nullptr) s_pfSysTimestampEnable();
  if (s_ulTSPeriod == 0xFFFFFFFFu)
    s_iTimestampMode = SYSTIME_MODE_FREERUN;
  else if (s_ulTSFreq / s_ulTickRate == s_ulTSPeriod)
    s_iTimestampMode = SYSTIME_MODE_RESTART;
}

static void ReadSettings(void) {
  if (pICmpSettings == nullptr || intContext()) return;
  char sz[SYSTIME_NAME_LEN];
  int iLen = sizeof(sz);
  sz[0] = 0;
  if (pICmpSettings->ISettgGetStringValue("SysTime", "VxWorks.CustomSysTimeGetUs", sz, &iLen, "", 0) ==
          ERR_OK && sz[0] != 0)
    s_pfCustomSysTimeGetUs = FindCustom(sz);
  iLen = sizeof(sz);
  sz[0] = 0;
  if (pICmpSettings->ISettgGetStringValue("SysTime", "VxWorks.CustomSysTimeGetNs", sz, &iLen, "", 0) ==
          ERR_OK && sz[0] != 0)
    s_pfCustomSysTimeGetNs = FindCustom(sz);
}

RTS_RESULT SysTimeOSInit(INIT_STRUCT* pInit) {
  if (pInit == nullptr) return ERR_PARAMETER;
  s_pfCMCreateInstance = pInit->pfCMCreateInstance;
  pICmpSettings = nullptr;
  s_pfCustomSysTimeGetUs = s_pfCustomSysTimeGetNs = nullptr;
  return ERR_OK;
}

RTS_RESULT SysTimeOSHookFunction(RTS_UI32 ulHook, RTS_UINTPTR, RTS_UINTPTR) {
  switch (ulHook) {
    case CH_INIT_SYSTEM:
      CMP_IMPORT(pICmpSettings, ICmpSettings, CLASSID_CCmpSettings, ITFID_ICmpSettings);
      TimeInit();
      break;
    case CH_INIT2:
      CMP_IMPORT(pICmpSettings, ICmpSettings, CLASSID_CCmpSettings, ITFID_ICmpSettings);
      ReadSettings();
      break;
    default:
      break;
  }
  return ERR_OK;
}

RTS_I32 SysTimeOSGetTimestampMode(void) { return s_iTimestampMode; }

// Used before CH_INIT_SYSTEM too: never divide by a rate of 0.
static RTS_UI64 TickRate(void) {
  if (s_ulTickRate == 0) s_ulTickRate = static_cast<RTS_UI32>(sysClkRateGet());
  return s_ulTickRate != 0 ? s_ulTickRate : 1;
}

// 64 bits of ticks: 32 bits would wrap after about 12.4 days at 4000 Hz.
static RTS_UI64 Ticks(void) { return static_cast<RTS_UI64>(tick64Get()); }

RTS_UI32 SysTimeGetMs(void) {
  // Exact for every rate (not only multiples or divisors of 1000); the
  // sum wraps at 2^32, so 32-bit differences stay right across the wrap.
  return static_cast<RTS_UI32>(s_Offset / 1000 + Ticks() * 1000 / TickRate());
}

// Tick count and counter as one consistent pair: a tick that comes in
// between restarts the counter, so the pair is read again.
static void ReadTickAndCounter(RTS_UI64* pTick, RTS_UI64* pCount) {
  RTS_UI64 tick = Ticks();
  RTS_UI64 count = 0;
  if (s_iTimestampMode != SYSTIME_MODE_TICKS && s_pfSysTimestampLock != nullptr) {
    for (int i = 0; i < 3; i++) {
      count = s_pfSysTimestampLock();
      RTS_UI64 again = Ticks();
      if (again == tick) break;
      tick = again;
    }
    // Inside an interrupt routine the restarted counter may not have been
    // reset yet for this tick.
    if (s_iTimestampMode == SYSTIME_MODE_RESTART) {
      if (intContext()) count = 0;
      if (s_ulTSPeriod > 0 && count >= s_ulTSPeriod) count = s_ulTSPeriod - 1;
    }
  }
  *pTick = tick;
  *pCount = count;
}

static RTS_UI64 CounterScaled(RTS_UI64 count, RTS_UI64 unitsPerSecond) {
  if (s_ulTSFreq == unitsPerSecond) return count;
  return s_ulTSFreq != 0 ? count * unitsPerSecond / s_ulTSFreq : 0;
}

RTS_RESULT SysTimeGetUs(RTS_UI64* pTime) {
  if (s_pfCustomSysTimeGetUs != nullptr) return s_pfCustomSysTimeGetUs(pTime);
  if (pTime == nullptr) return ERR_PARAMETER;
  RTS_UI32 ulLock = 0;
  SysIntDisableAll(&ulLock);
  RTS_UI64 tick, count;
  ReadTickAndCounter(&tick, &count);
  RTS_UI64 base;
  switch (s_iTimestampMode) {
    case SYSTIME_MODE_FREERUN:
      base = CounterScaled(count, 1000000);
      if (base + s_Offset + s_ContOffset < s_LastBaseTime && s_ulTSFreq != 0)
        s_ContOffset += static_cast<RTS_UI64>(s_ulTSPeriod) * 1000000 / s_ulTSFreq;
      base += s_ContOffset;
      break;
    case SYSTIME_MODE_RESTART:
      base = CounterScaled(count, 1000000) + tick * 1000000 / TickRate();
      // The counter restarted for a tick that was never counted: that
      // tick's period is missing from the tick count from now on.
      if (base + s_Offset < s_LastBaseTime && s_ulTSFreq >= 1000000)
        s_Offset += s_ulTSPeriod / (s_ulTSFreq / 1000000);
      break;
    default:
      base = tick * 1000000 / TickRate();
      break;
  }
  RTS_UI64 result = base + s_Offset;
  // Still behind the last result while the ticks did not go back: one
  // tick ahead, for this result only.
  if (result < s_LastBaseTime && s_ulLastTickUs <= tick) result += 1000000 / TickRate();
  s_ulLastTickUs = tick;
  s_LastBaseTime = result;
  SysIntEnableAll(&ulLock);
  *pTime = result;
  return ERR_OK;
}

RTS_RESULT SysTimeGetNs(RTS_UI64* pTime) {
  if (s_pfCustomSysTimeGetNs != nullptr) return s_pfCustomSysTimeGetNs(pTime);
  if (pTime == nullptr) return ERR_PARAMETER;
  if (s_iTimestampMode != SYSTIME_MODE_FREERUN && s_iTimestampMode != SYSTIME_MODE_RESTART) {
    RTS_UI64 us = 0;
    SysTimeGetUs(&us);
    *pTime = us * 1000;
    return ERR_OK;
  }
  RTS_UI32 ulLock = 0;
  SysIntDisableAll(&ulLock);
  RTS_UI64 tick, count;
  ReadTickAndCounter(&tick, &count);
  RTS_UI64 result;
  if (s_iTimestampMode == SYSTIME_MODE_FREERUN) {
    result = CounterScaled(count, 1000000000);
    if (s_LastBaseTime * 1000 > result + (s_Offset + s_ContOffset) * 1000 && s_ulTSFreq != 0)
      s_ContOffset += static_cast<RTS_UI64>(s_ulTSPeriod) * 1000000 / s_ulTSFreq;
    result += s_ContOffset * 1000;
  } else {
    result = CounterScaled(count, 1000000000) + tick * 1000000000 / TickRate();
  }
  result += s_Offset * 1000;
  RTS_UI64 floor = s_LastNs > s_LastBaseTime * 1000 ? s_LastNs : s_LastBaseTime * 1000;
  if (result < floor) result = floor;
  s_LastNs = result;
  s_LastBaseTime = result / 1000;
  SysIntEnableAll(&ulLock);
  *pTime = result;
  return ERR_OK;
}

RTS_RESULT SysTimeUpdateTickRate(void) {
  RTS_UI32 ulLock = 0;
  SysIntDisableAll(&ulLock);
  RTS_UI64 now = 0;
  SysTimeGetUs(&now);
  // A free-running counter does not depend on ticks: its time goes on by
  // itself, and an offset would count the past twice.
  if (s_iTimestampMode != SYSTIME_MODE_FREERUN) {
    s_Offset = now;
    tickSet(0);
  }
  s_ulTickRate = static_cast<RTS_UI32>(sysClkRateGet());
  SysIntEnableAll(&ulLock);
  return ERR_OK;
}
