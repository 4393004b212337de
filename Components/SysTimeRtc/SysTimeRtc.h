#pragma once
// Calendar time: the operating system's clock initialised from the
// board's battery-backed CMOS clock and set together with it; seconds,
// milliseconds and broken-down dates converted into each other; the
// runtime's own time zone with a daylight-saving window applied to local
// time. Operating-system time and the CMOS clock are UTC.

#include "Addr32.h"
#include "CmpItf.h"

#define CMPID_SysTimeRtc 295
#define CLASSID_CSysTimeRtc 295
#define ITFID_ISysTimeRtc 286
#define CMP_VERSION_SysTimeRtc 0x03040300

// Milliseconds since 1970-01-01 00:00:00.
typedef RTS_UI64 RTS_SYSTIME;

// A broken-down date, shared with IEC code.
typedef struct {
  RTS_UI16 wYear;  // full year
  RTS_UI16 wMonth;  // 1 to 12
  RTS_UI16 wDay;
  RTS_UI16 wHour;
  RTS_UI16 wMinute;
  RTS_UI16 wSecond;
  RTS_UI16 wMilliseconds;
  RTS_UI16 wDayOfWeek;  // 0 = Sunday
  RTS_UI16 wYday;  // 1 to 366
} RTS_SYSTIMEDATE;
static_assert(sizeof(RTS_SYSTIMEDATE) == 18, "broken-down date");

// The runtime's time zone, shared with IEC code (packed, 80 bytes). The
// starts are positions in the year, as seconds since 1970-01-01 of a date
// in 1970; daylight-saving time runs from the daylight start to the
// standard start.
#pragma pack(push, 1)
typedef struct tagTimezoneInformation {
  RTS_UI32 ulStandardStart;
  RTS_UI32 ulDaylightStart;
  char szStandardName[33];
  char szDaylightName[33];
  RTS_I16 iBias;  // minutes added to UTC in every season
  RTS_I16 iStandardOffset;  // minutes on top of the bias outside the window
  RTS_I16 iDaylightOffset;  // minutes on top of the bias inside it
} TimezoneInformation;
#pragma pack(pop)
static_assert(sizeof(TimezoneInformation) == 80, "time-zone record");
static_assert(offsetof(TimezoneInformation, iBias) == 74, "time-zone record");

// SysTimeRtcControl commands.
#define RTC_CONTROL_BATTERY_GOOD 0  // result 1 while the CMOS clock's battery is good
#define RTC_CONTROL_SUPPORTED 1     // result 1

#define SYSTIMERTC_API(X)                                                                        \
  X(RTS_UI32, SysTimeRtcGet, (RTS_RESULT * pResult), (pResult))                                  \
  X(RTS_RESULT, SysTimeRtcSet, (RTS_UI32 ulDateAndTime), (ulDateAndTime))                        \
  X(RTS_RESULT, SysTimeRtcGetTimezone, (TimezoneInformation * ptzi), (ptzi))                     \
  X(RTS_RESULT, SysTimeRtcSetTimezone, (TimezoneInformation * ptzi), (ptzi))                     \
  X(RTS_RESULT, SysTimeRtcConvertUtcToLocal, (RTS_UI32 ulUtc, RTS_UI32 * pulLocal),              \
    (ulUtc, pulLocal))                                                                           \
  X(RTS_RESULT, SysTimeRtcConvertLocalToUtc, (RTS_UI32 ulLocal, RTS_UI32 * pulUtc),              \
    (ulLocal, pulUtc))                                                                           \
  X(RTS_RESULT, SysTimeRtcConvertUtcToDate, (RTS_UI32 ulDateAndTime, RTS_SYSTIMEDATE * pDate),   \
    (ulDateAndTime, pDate))                                                                      \
  X(RTS_RESULT, SysTimeRtcConvertDateToUtc, (RTS_SYSTIMEDATE * pDate, RTS_UI32 * pulDateAndTime),\
    (pDate, pulDateAndTime))                                                                     \
  X(RTS_RESULT, SysTimeRtcControl, (RTS_I32 iControl, RTS_I32 * piResult), (iControl, piResult)) \
  X(RTS_RESULT, SysTimeRtcHighResGet, (RTS_SYSTIME * pTime), (pTime))                            \
  X(RTS_RESULT, SysTimeRtcHighResSet, (RTS_SYSTIME * pTime), (pTime))                            \
  X(RTS_RESULT, SysTimeRtcConvertHighResToDate, (RTS_SYSTIME * pTime, RTS_SYSTIMEDATE * pDate),  \
    (pTime, pDate))                                                                              \
  X(RTS_RESULT, SysTimeRtcConvertDateToHighRes, (RTS_SYSTIMEDATE * pDate, RTS_SYSTIME * pTime),  \
    (pDate, pTime))

CMP_DECLARE_API(SYSTIMERTC_API)
CMP_DECLARE_ITF(ISysTimeRtc, SYSTIMERTC_API)
CMP_DECLARE_ENTRY(SysTimeRtc)

// Operating-system part: the CMOS clock, the operating system's realtime
// clock and its local-time conversion (no zone configured: UTC).
struct tm;
RTS_RESULT SysTimeRtcOSInit(INIT_STRUCT* pInit);
RTS_RESULT SysTimeRtcOSHookFunction(RTS_UI32 ulHook, RTS_UINTPTR ulParam1, RTS_UINTPTR ulParam2);
// Sets the operating system's clock from the CMOS clock once.
RTS_RESULT SysTimeRtcOSInitFromCmos(void);
// Operating-system time in nanoseconds since 1970.
RTS_UI64 SysTimeRtcOSGetNs(void);
// Writes the CMOS clock and sets the operating system's clock to UTC
// seconds and nanoseconds.
RTS_RESULT SysTimeRtcOSSet(RTS_UI32 ulUtc, RTS_UI32 ulNs);
// The operating system's local-time conversion.
void SysTimeRtcOSLocalTime(RTS_UI32 ulSeconds, struct tm* ptm);
// The operating system's mktime: normalises the fields and writes them
// back; 0xFFFFFFFF for a time before 1970 or after 2106-02-07 06:28:14,
// leaving the fields as they were.
RTS_UI32 SysTimeRtcOSMkTime(struct tm* ptm);
// Status D of the CMOS clock: 1 while the battery is good.
RTS_I32 SysTimeRtcOSBatteryGood(void);

// IEC-callable wrappers: 32-bit members, the arguments in order, then the
// result.
typedef struct {
  Ptr32<RTS_RESULT> pResult;
  RTS_UI32 SysTimeRtcGet;
} systimertcget_struct;

typedef struct {
  RTS_UI32 ulDateAndTime;
  RTS_RESULT SysTimeRtcSet;
} systimertcset_struct;

typedef struct {
  Ptr32<TimezoneInformation> ptzi;
  RTS_RESULT SysTimeRtcGetTimezone;
} systimertcgettimezone_struct;

typedef struct {
  Ptr32<TimezoneInformation> ptzi;
  RTS_RESULT SysTimeRtcSetTimezone;
} systimertcsettimezone_struct;

typedef struct {
  RTS_UI32 ulUtc;
  Ptr32<RTS_UI32> pulLocal;
  RTS_RESULT SysTimeRtcConvertUtcToLocal;
} systimertcconvertutctolocal_struct;

typedef struct {
  RTS_UI32 ulLocal;
  Ptr32<RTS_UI32> pulUtc;
  RTS_RESULT SysTimeRtcConvertLocalToUtc;
} systimertcconvertlocaltoutc_struct;

typedef struct {
  RTS_UI32 ulDateAndTime;
  Ptr32<RTS_SYSTIMEDATE> pDate;
  RTS_RESULT SysTimeRtcConvertUtcToDate;
} systimertcconvertutctodate_struct;

typedef struct {
  Ptr32<RTS_SYSTIMEDATE> pDate;
  Ptr32<RTS_UI32> pulDateAndTime;
  RTS_RESULT SysTimeRtcConvertDateToUtc;
} systimertcconvertdatetoutc_struct;

typedef struct {
  RTS_I32 iControl;
  Ptr32<RTS_I32> piResult;
  RTS_RESULT SysTimeRtcControl;
} systimertccontrol_struct;

typedef struct {
  Ptr32<RTS_SYSTIME> pTime;
  RTS_RESULT SysTimeRtcHighResGet;
} systimertchighresget_struct;

typedef struct {
  Ptr32<RTS_SYSTIME> pTime;
  RTS_RESULT SysTimeRtcHighResSet;
} systimertchighresset_struct;

typedef struct {
  Ptr32<RTS_SYSTIME> pTime;
  Ptr32<RTS_SYSTIMEDATE> pDate;
  RTS_RESULT SysTimeRtcConvertHighResToDate;
} systimertcconverthighrestodate_struct;

typedef struct {
  Ptr32<RTS_SYSTIMEDATE> pDate;
  Ptr32<RTS_SYSTIME> pTime;
  RTS_RESULT SysTimeRtcConvertDateToHighRes;
} systimertcconvertdatetohighres_struct;

static_assert(sizeof(systimertcget_struct) == 8, "IEC record of systimertcget");
static_assert(sizeof(systimertcconverthighrestodate_struct) == 12, "IEC record");

#define SYSTIMERTC_EXPORTS(E)                 \
  E(systimertcconvertdatetohighres, 0, 0)     \
  E(systimertcconverthighrestodate, 0, 0)     \
  E(systimertchighresset, 0, 0)               \
  E(systimertchighresget, 0, 0)               \
  E(systimertccontrol, 0, 0)                  \
  E(systimertcconvertdatetoutc, 0, 0)         \
  E(systimertcconvertutctodate, 0, 0)         \
  E(systimertcconvertlocaltoutc, 0, 0)        \
  E(systimertcconvertutctolocal, 0, 0)        \
  E(systimertcsettimezone, 0, 0)              \
  E(systimertcgettimezone, 0, 0)              \
  E(systimertcset, 0, 0)                      \
  E(systimertcget, 0, 0)
