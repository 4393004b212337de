// Operating-system part of the real-time clock component: the board's
// CMOS clock on ports 0x70/0x71, the operating system's realtime clock and
// its local-time conversion, which has no time zone configured (UTC).
#include "SysTimeRtc.h"

#include <cstring>
#include <ctime>

#include "SysTime.h"
#include "intLib.h"
#include "portIo.h"
#include "timeLib.h"

#define CMOS_INDEX_PORT 0x70
#define CMOS_DATA_PORT 0x71

#define CMOS_SECONDS 0x00
#define CMOS_MINUTES 0x02
#define CMOS_HOURS 0x04
#define CMOS_DAY_OF_WEEK 0x06
#define CMOS_DAY_OF_MONTH 0x07
#define CMOS_MONTH 0x08
#define CMOS_YEAR 0x09
#define CMOS_STATUS_A 0x0A
#define CMOS_STATUS_B 0x0B
#define CMOS_STATUS_D 0x0D

#define CMOS_A_UIP 0x80
#define CMOS_B_SET 0x80
#define CMOS_B_BINARY 0x04
#define CMOS_B_24H 0x02
#define CMOS_D_VRT 0x80

// An update cycle lasts at most about 2 ms, far fewer reads than these.
#define CMOS_MAX_UIP_READS 100000

static RTS_I32 s_bRtcIsInitialized = 0;

/* ---- the operating system's realtime clock ---- */

// The layer's calendar clock: it starts at 1970 until set, and the host's
// clock is never touched.
RTS_UI64 SysTimeRtcOSGetNs(void) {
  struct timespec ts;
  if (vx::clock_gettime(CLOCK_REALTIME, &ts) != 0) return 0;
  return static_cast<RTS_UI64>(ts.tv_sec) * 1000000000ull + static_cast<RTS_UI64>(ts.tv_nsec);
}

static void OSClockSet(RTS_UI32 ulSeconds, RTS_UI32 ulNs) {
  struct timespec ts;
  ts.tv_sec = static_cast<time_t>(ulSeconds);
  ts.tv_nsec = static_cast<long>(ulNs % 1000000000u);
  vx::clock_settime(CLOCK_REALTIME, &ts);
}

/* ---- local time and mktime ---- */

void SysTimeRtcOSLocalTime(RTS_UI32 ulSeconds, struct tm* ptm) {
  time_t t = static_cast<time_t>(ulSeconds);
  vx::localtime_r(&t, ptm);
}

RTS_UI32 SysTimeRtcOSMkTime(struct tm* ptm) {
  if (ptm == nullptr) return 0xFFFFFFFFu;
  const time_t t = vx::mktime(ptm);
  if (t < 0 || t > 0xFFFFFFFE) return 0xFFFFFFFFu;
  return static_cast<RTS_UI32>(t);
}

/* ---- the CMOS clock ---- */

// One register access is always the pair: index to 0x70, then 0x71. The
// firmware's clock uses the same ports: with interrupts locked no other
// access comes between the index and its data.
static RTS_UI8 CmosRead(RTS_UI8 byIndex) {
  const int lKey = intLock();
  sysOutByte(CMOS_INDEX_PORT, byIndex);
  const RTS_UI8 by = sysInByte(CMOS_DATA_PORT);
  intUnlock(lKey);
  return by;
}

static void CmosWrite(RTS_UI8 byIndex, RTS_UI8 byValue) {
  const int lKey = intLock();
  sysOutByte(CMOS_INDEX_PORT, byIndex);
  sysOutByte(CMOS_DATA_PORT, byValue);
  intUnlock(lKey);
}

// BCD is read nibble by nibble, one register read each.
static int CmosReadValue(RTS_UI8 byIndex, bool bBinary) {
  if (bBinary) return CmosRead(byIndex);
  int iTens = CmosRead(byIndex) >> 4;
  return iTens * 10 + (CmosRead(byIndex) & 0x0F);
}

static void CmosWriteValue(RTS_UI8 byIndex, int iValue, bool bBinary) {
  if (bBinary) {
    CmosWrite(byIndex, static_cast<RTS_UI8>(iValue));
  } else {
    CmosWrite(byIndex, iValue > 99 || iValue < 0 ? 0xFF : static_cast<RTS_UI8>((iValue / 10) << 4 | iValue % 10));
  }
}

// Waits for the end of the chip's update cycle; false when no clock
// answers (all ones). A clock still busy after the bounded wait is read
// and written all the same: halting its updates makes writing safe, and a
// chip that never ends an update is not waited for without end.
static bool CmosWaitUpdateDone(void) {
  for (int i = 0; i < CMOS_MAX_UIP_READS; i++) {
    RTS_UI8 byA = CmosRead(CMOS_STATUS_A);
    if (byA == 0xFF) return false;
    if ((byA & CMOS_A_UIP) == 0) break;
  }
  return true;
}

// A date the CMOS clock holds outside 1970 to 2106 (a flat battery, a
// clock never set) leaves the operating system's clock as it is: it is
// not set to the conversion's error value.
RTS_RESULT SysTimeRtcOSInitFromCmos(void) {
  if (s_bRtcIsInitialized) return ERR_OK;
  s_bRtcIsInitialized = 1;
  if (!CmosWaitUpdateDone()) return ERR_FAILED;
  RTS_UI8 byB = CmosRead(CMOS_STATUS_B);
  bool bBinary = (byB & CMOS_B_BINARY) != 0;
  struct tm tm;
  memset(&tm, 0, sizeof(tm));
  tm.tm_sec = CmosReadValue(CMOS_SECONDS, bBinary);
  tm.tm_min = CmosReadValue(CMOS_MINUTES, bBinary);
  tm.tm_hour = CmosReadValue(CMOS_HOURS, bBinary);
  tm.tm_mday = CmosReadValue(CMOS_DAY_OF_MONTH, bBinary);
  tm.tm_mon = CmosReadValue(CMOS_MONTH, bBinary) - 1;
  tm.tm_year = CmosReadValue(CMOS_YEAR, bBinary);
  tm.tm_wday = CmosReadValue(CMOS_DAY_OF_WEEK, bBinary) - 1;
  tm.tm_yday = 0;
  tm.tm_isdst = -1;
  // The chip holds the year within its century: years 0 to 69 are 2000 to
  // 2069 when the clock runs in 24-hour mode.
  if (tm.tm_year <= 69 && (byB & CMOS_B_24H)) tm.tm_year += 100;
  RTS_UI32 u = SysTimeRtcOSMkTime(&tm);
  if (u == 0xFFFFFFFFu) return ERR_FAILED;
  OSClockSet(u, 0);
  return ERR_OK;
}

// The chip keeps two digits of the year, read back as 1970 to 2069 (the
// firmware's clock reads them so too): any other date is refused before
// anything is written, or it would come back a century off.
#define CMOS_YEAR_FIRST 70
#define CMOS_YEAR_LAST 169

RTS_RESULT SysTimeRtcOSSet(RTS_UI32 ulUtc, RTS_UI32 ulNs) {
  struct tm tmCheck;
  SysTimeRtcOSLocalTime(ulUtc, &tmCheck);
  if (tmCheck.tm_year < CMOS_YEAR_FIRST || tmCheck.tm_year > CMOS_YEAR_LAST) return ERR_PARAMETER;
  RTS_RESULT r = ERR_OK;
  if (CmosWaitUpdateDone()) {
    RTS_UI8 byB = CmosRead(CMOS_STATUS_B);
    bool bBinary = (byB & CMOS_B_BINARY) != 0;
    // Updates halted while the date is written, so none lands in between.
    CmosWrite(CMOS_STATUS_B, static_cast<RTS_UI8>(byB | CMOS_B_SET));
    struct tm tm;
    SysTimeRtcOSLocalTime(ulUtc, &tm);
    if (tm.tm_year > 99 && (byB & CMOS_B_24H)) tm.tm_year %= 100;
    CmosWriteValue(CMOS_SECONDS, tm.tm_sec, bBinary);
    CmosWriteValue(CMOS_MINUTES, tm.tm_min, bBinary);
    CmosWriteValue(CMOS_HOURS, tm.tm_hour, bBinary);
    CmosWriteValue(CMOS_DAY_OF_MONTH, tm.tm_mday, bBinary);
    CmosWriteValue(CMOS_MONTH, tm.tm_mon + 1, bBinary);
    CmosWriteValue(CMOS_YEAR, tm.tm_year, bBinary);
    CmosWriteValue(CMOS_DAY_OF_WEEK, tm.tm_wday + 1, bBinary);
    CmosWrite(CMOS_STATUS_B, static_cast<RTS_UI8>(byB & ~CMOS_B_SET));
  } else {
    // No clock chip to keep the time across a restart.
    r = ERR_FAILED;
  }
  OSClockSet(ulUtc, ulNs);
  return r;
}

RTS_I32 SysTimeRtcOSBatteryGood(void) { return (CmosRead(CMOS_STATUS_D) & CMOS_D_VRT) != 0 ? 1 : 0; }

RTS_RESULT SysTimeRtcOSInit(INIT_STRUCT*) {
  s_bRtcIsInitialized = 0;
  return ERR_OK;
}

RTS_RESULT SysTimeRtcOSHookFunction(RTS_UI32 ulHook, RTS_UINTPTR, RTS_UINTPTR) {
  if (ulHook == CH_INIT_SYSTEM) SysTimeRtcOSInitFromCmos();
  return ERR_OK;
}
