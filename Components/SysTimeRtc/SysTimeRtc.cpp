// Common part of the real-time clock component: the runtime's time zone
// and its offset, local time, the conversions, the IEC wrappers, the
// component's one object and its entry.
#include "SysTimeRtc.h"

#include <cstring>
#include <ctime>

CMP_CM_STATICS

// The current time zone. With both starts 0 the daylight-saving window is
// empty, so the initial daylight offset shows only when the zone is read.
static RTS_UI32 _standardStart = 0;
static RTS_UI32 _daylightStart = 0;
static char s_szStandardName[256];
static char s_szDaylightName[256];
static RTS_I32 _fixOffset = 0;
static RTS_I32 _standardOffset = 0;
static RTS_I32 _daylightOffset = 3600;

#define SYSTIMERTC_MAX_NAME 32

// The offset of the runtime's zone, in seconds, at time t (UTC or local).
// Only t's position in its year counts: it is moved into 1970 and
// compared with the window's starts.
static RTS_I32 ZoneOffset(RTS_UI32 t, bool bLocal) {
  struct tm tm;
  SysTimeRtcOSLocalTime(t, &tm);
  tm.tm_year = 70;
  RTS_UI32 p = SysTimeRtcOSMkTime(&tm);
  if (bLocal) p -= static_cast<RTS_UI32>(_fixOffset * 60);
  if (_daylightStart <= p && _standardStart > p) return (_daylightOffset + _fixOffset) * 60;
  return (_standardOffset + _fixOffset) * 60;
}

RTS_UI32 SysTimeRtcGet(RTS_RESULT* pResult) {
  SysTimeRtcOSInitFromCmos();
  RTS_UI64 ullSeconds = SysTimeRtcOSGetNs() / 1000000000ull;
  if (ullSeconds >= 0xFFFFFFFFull) {
    // The operating system has no time that fits.
    if (pResult != nullptr) *pResult = ERR_FAILED;
    return 0;
  }
  RTS_UI32 t = static_cast<RTS_UI32>(ullSeconds);
  if (pResult != nullptr) *pResult = ERR_OK;
  return t + static_cast<RTS_UI32>(ZoneOffset(t, false));
}

RTS_RESULT SysTimeRtcSet(RTS_UI32 ulDateAndTime) {
  RTS_UI32 u = ulDateAndTime - static_cast<RTS_UI32>(ZoneOffset(ulDateAndTime, true));
  return SysTimeRtcOSSet(u, 0);
}

RTS_RESULT SysTimeRtcHighResGet(RTS_SYSTIME* pTime) {
  if (pTime == nullptr) return ERR_PARAMETER;
  SysTimeRtcOSInitFromCmos();
  *pTime = SysTimeRtcOSGetNs() / 1000000ull;
  return ERR_OK;
}

// Takes UTC, as its getter gives: reading the time and writing it back
// must leave the clock where it was, whatever the zone.
RTS_RESULT SysTimeRtcHighResSet(RTS_SYSTIME* pTime) {
  if (pTime == nullptr) return ERR_PARAMETER;
  RTS_UI64 ullSeconds = *pTime / 1000ull;
  if (ullSeconds >= 0xFFFFFFFFull) return ERR_PARAMETER;
  return SysTimeRtcOSSet(static_cast<RTS_UI32>(ullSeconds), static_cast<RTS_UI32>(*pTime % 1000ull) * 1000000u);
}

static void CopyName(char* pszDest, const char* pszSrc) {
  size_t n = strnlen(pszSrc, SYSTIMERTC_MAX_NAME);
  memcpy(pszDest, pszSrc, n);
  pszDest[n] = 0;
}

RTS_RESULT SysTimeRtcGetTimezone(TimezoneInformation* ptzi) {
  if (ptzi == nullptr) return ERR_PARAMETER;
  ptzi->ulStandardStart = _standardStart;
  ptzi->ulDaylightStart = _daylightStart;
  CopyName(ptzi->szStandardName, s_szStandardName);
  CopyName(ptzi->szDaylightName, s_szDaylightName);
  ptzi->iBias = static_cast<RTS_I16>(_fixOffset);
  ptzi->iStandardOffset = static_cast<RTS_I16>(_standardOffset);
  ptzi->iDaylightOffset = static_cast<RTS_I16>(_daylightOffset);
  return ERR_OK;
}

RTS_RESULT SysTimeRtcSetTimezone(TimezoneInformation* ptzi) {
  if (ptzi == nullptr) return ERR_PARAMETER;
  _standardStart = ptzi->ulStandardStart;
  _daylightStart = ptzi->ulDaylightStart;
  // The names are bounded here: the record's need not be terminated.
  CopyName(s_szStandardName, ptzi->szStandardName);
  CopyName(s_szDaylightName, ptzi->szDaylightName);
  _fixOffset = ptzi->iBias;
  _standardOffset = ptzi->iStandardOffset;
  _daylightOffset = ptzi->iDaylightOffset;
  return ERR_OK;
}

RTS_RESULT SysTimeRtcConvertUtcToLocal(RTS_UI32 ulUtc, RTS_UI32* pulLocal) {
  if (pulLocal == nullptr) return ERR_PARAMETER;
  *pulLocal = ulUtc + static_cast<RTS_UI32>(ZoneOffset(ulUtc, false));
  return ERR_OK;
}

RTS_RESULT SysTimeRtcConvertLocalToUtc(RTS_UI32 ulLocal, RTS_UI32* pulUtc) {
  if (pulUtc == nullptr) return ERR_PARAMETER;
  *pulUtc = ulLocal - static_cast<RTS_UI32>(ZoneOffset(ulLocal, true));
  return ERR_OK;
}

RTS_RESULT SysTimeRtcConvertUtcToDate(RTS_UI32 ulDateAndTime, RTS_SYSTIMEDATE* pDate) {
  if (pDate == nullptr) return ERR_PARAMETER;
  struct tm tm;
  SysTimeRtcOSLocalTime(ulDateAndTime, &tm);
  pDate->wYear = static_cast<RTS_UI16>(tm.tm_year + 1900);
  pDate->wMonth = static_cast<RTS_UI16>(tm.tm_mon + 1);
  pDate->wDay = static_cast<RTS_UI16>(tm.tm_mday);
  pDate->wHour = static_cast<RTS_UI16>(tm.tm_hour);
  pDate->wMinute = static_cast<RTS_UI16>(tm.tm_min);
  pDate->wSecond = static_cast<RTS_UI16>(tm.tm_sec);
  pDate->wMilliseconds = 0;
  pDate->wDayOfWeek = static_cast<RTS_UI16>(tm.tm_wday);
  pDate->wYday = static_cast<RTS_UI16>(tm.tm_yday + 1);
  return ERR_OK;
}

// The date is taken in the operating system's zone, not the runtime's.
// A date the conversion cannot give in 32-bit seconds since 1970 is
// refused: its result would read as a valid time in 2106.
RTS_RESULT SysTimeRtcConvertDateToUtc(RTS_SYSTIMEDATE* pDate, RTS_UI32* pulDateAndTime) {
  if (pDate == nullptr || pulDateAndTime == nullptr) return ERR_PARAMETER;
  struct tm tm;
  memset(&tm, 0, sizeof(tm));
  tm.tm_year = pDate->wYear - 1900;
  tm.tm_mon = pDate->wMonth - 1;
  tm.tm_mday = pDate->wDay;
  tm.tm_hour = pDate->wHour;
  tm.tm_min = pDate->wMinute;
  tm.tm_sec = pDate->wSecond;
  tm.tm_wday = pDate->wDayOfWeek;
  tm.tm_yday = pDate->wYday - 1;
  tm.tm_isdst = -1;
  RTS_UI32 u = SysTimeRtcOSMkTime(&tm);
  *pulDateAndTime = u;
  return u == 0xFFFFFFFFu ? ERR_PARAMETER : ERR_OK;
}

RTS_RESULT SysTimeRtcConvertDateToHighRes(RTS_SYSTIMEDATE* pDate, RTS_SYSTIME* pTime) {
  if (pDate == nullptr || pTime == nullptr) return ERR_PARAMETER;
  RTS_UI32 u = 0;
  RTS_RESULT r = SysTimeRtcConvertDateToUtc(pDate, &u);
  if (r == ERR_OK) *pTime = static_cast<RTS_SYSTIME>(u) * 1000ull;
  return r;
}

RTS_RESULT SysTimeRtcConvertHighResToDate(RTS_SYSTIME* pTime, RTS_SYSTIMEDATE* pDate) {
  if (pTime == nullptr || pDate == nullptr) return ERR_PARAMETER;
  RTS_UI64 ullSeconds = *pTime / 1000ull;
  if (ullSeconds > 0xFFFFFFFFull) return ERR_PARAMETER;
  RTS_RESULT r = SysTimeRtcConvertUtcToDate(static_cast<RTS_UI32>(ullSeconds), pDate);
  if (r == ERR_OK) pDate->wMilliseconds = static_cast<RTS_UI16>(*pTime % 1000ull);
  return r;
}

RTS_RESULT SysTimeRtcControl(RTS_I32 iControl, RTS_I32* piResult) {
  if (piResult == nullptr) return ERR_PARAMETER;
  switch (iControl) {
    case RTC_CONTROL_BATTERY_GOOD:
      *piResult = SysTimeRtcOSBatteryGood();
      return ERR_OK;
    case RTC_CONTROL_SUPPORTED:
      *piResult = 1;
      return ERR_OK;
    default:
      return ERR_NOTIMPLEMENTED;
  }
}

/* ---- IEC wrappers ---- */

static void systimertcget(systimertcget_struct* p) { p->SysTimeRtcGet = SysTimeRtcGet(p->pResult.get()); }

static void systimertcset(systimertcset_struct* p) { p->SysTimeRtcSet = SysTimeRtcSet(p->ulDateAndTime); }

static void systimertcgettimezone(systimertcgettimezone_struct* p) {
  p->SysTimeRtcGetTimezone = SysTimeRtcGetTimezone(p->ptzi.get());
}

static void systimertcsettimezone(systimertcsettimezone_struct* p) {
  p->SysTimeRtcSetTimezone = SysTimeRtcSetTimezone(p->ptzi.get());
}

static void systimertcconvertutctolocal(systimertcconvertutctolocal_struct* p) {
  p->SysTimeRtcConvertUtcToLocal = SysTimeRtcConvertUtcToLocal(p->ulUtc, p->pulLocal.get());
}

static void systimertcconvertlocaltoutc(systimertcconvertlocaltoutc_struct* p) {
  p->SysTimeRtcConvertLocalToUtc = SysTimeRtcConvertLocalToUtc(p->ulLocal, p->pulUtc.get());
}

static void systimertcconvertutctodate(systimertcconvertutctodate_struct* p) {
  p->SysTimeRtcConvertUtcToDate = SysTimeRtcConvertUtcToDate(p->ulDateAndTime, p->pDate.get());
}

static void systimertcconvertdatetoutc(systimertcconvertdatetoutc_struct* p) {
  p->SysTimeRtcConvertDateToUtc = SysTimeRtcConvertDateToUtc(p->pDate.get(), p->pulDateAndTime.get());
}

static void systimertccontrol(systimertccontrol_struct* p) {
  p->SysTimeRtcControl = SysTimeRtcControl(p->iControl, p->piResult.get());
}

static void systimertchighresget(systimertchighresget_struct* p) {
  p->SysTimeRtcHighResGet = SysTimeRtcHighResGet(p->pTime.get());
}

static void systimertchighresset(systimertchighresset_struct* p) {
  p->SysTimeRtcHighResSet = SysTimeRtcHighResSet(p->pTime.get());
}

static void systimertcconverthighrestodate(systimertcconverthighrestodate_struct* p) {
  p->SysTimeRtcConvertHighResToDate = SysTimeRtcConvertHighResToDate(p->pTime.get(), p->pDate.get());
}

static void systimertcconvertdatetohighres(systimertcconvertdatetohighres_struct* p) {
  p->SysTimeRtcConvertDateToHighRes = SysTimeRtcConvertDateToHighRes(p->pDate.get(), p->pTime.get());
}

/* ---- component ---- */

static RTS_RESULT HookFunction(RTS_UI32 ulHook, RTS_UINTPTR ulParam1, RTS_UINTPTR ulParam2) {
  SysTimeRtcOSHookFunction(ulHook, ulParam1, ulParam2);
  return ERR_OK;
}

static RTS_RESULT ImportFunctions(void) { return ERR_OK; }

// Nothing of the zone is kept across a restart.
static void EntryInit(INIT_STRUCT* pInitStruct) {
  s_szStandardName[0] = 0;
  s_szDaylightName[0] = 0;
  _standardStart = 0;
  _daylightStart = 0;
  _fixOffset = 0;
  _standardOffset = 0;
  _daylightOffset = 3600;
  SysTimeRtcOSInit(pInitStruct);
}

CMP_EXPORTS(SYSTIMERTC_EXPORTS)
CMP_WRAPPER_CLASS(CSysTimeRtc, ISysTimeRtc, ITFID_ISysTimeRtc, SYSTIMERTC_API)
CMP_SINGLETON(CSysTimeRtc, ISysTimeRtc, CLASSID_CSysTimeRtc)
CMP_VERSION(CMP_VERSION_SysTimeRtc)

RTS_RESULT SysTimeRtc__Entry(INIT_STRUCT* pInitStruct)
    CMP_ENTRY_BODY(CMPID_SysTimeRtc, CLASSID_CSysTimeRtc, EntryInit(pInitStruct))
