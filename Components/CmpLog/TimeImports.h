#pragma once
// What the logger and the log files call of the time base and the real-
// time clock: only these slots are used; the others are placeholders so
// that a real object of each interface is called at the right slot.

#include "CmpStd.h"

#define TIMEIMP_PAD(n) virtual void timePad##n() = 0;

namespace timeimp {

enum : RTS_UI32 {
  CLASSID_CSysTimeRtc = 295, ITFID_ISysTimeRtc = 286,
};

// A broken-down date, shared with IEC code.
typedef struct {
  RTS_UI16 wYear;
  RTS_UI16 wMonth;
  RTS_UI16 wDay;
  RTS_UI16 wHour;
  RTS_UI16 wMinute;
  RTS_UI16 wSecond;
  RTS_UI16 wMilliseconds;
  RTS_UI16 wDayOfWeek;
  RTS_UI16 wYday;
} RTS_SYSTIMEDATE;
static_assert(sizeof(RTS_SYSTIMEDATE) == 18, "broken-down date");

// Real-time clock: slots 5..22.
struct ISysTimeRtc : public IBase {
  virtual RTS_UI32 ISysTimeRtcGet(RTS_RESULT* pResult) = 0;
  TIMEIMP_PAD(6) TIMEIMP_PAD(7) TIMEIMP_PAD(8) TIMEIMP_PAD(9) TIMEIMP_PAD(10)
  TIMEIMP_PAD(11) TIMEIMP_PAD(12) TIMEIMP_PAD(13)
  virtual RTS_RESULT ISysTimeRtcHighResGet(RTS_UI64* pTime) = 0;
  TIMEIMP_PAD(15)
  virtual RTS_RESULT ISysTimeRtcConvertHighResToDate(RTS_UI64* pTime,
                                                     RTS_SYSTIMEDATE* pDate) = 0;
};

}  // namespace timeimp
