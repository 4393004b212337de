#pragma once
// The router's view of the settings, the logger and the time base: only
// the slot positions and the operations it calls matter; the other slots
// are placeholders, so a real object of each interface is called at the
// right slot.

#include <cstdarg>

#include "CmpStd.h"

#define ROUTER_SLOT_PAD(n) virtual void routerPad##n() {}

namespace routerimp {

enum : RTS_UI32 {
  CLASSID_CCmpLog = 21, ITFID_ICmpLog = 10,
  CLASSID_CCmpSettings = 28, ITFID_ICmpSettings = 8,
  CLASSID_CSysTime = 277, ITFID_ISysTime = 277,
};

// Classes of a log entry.
enum : int { LOG_INFO = 1, LOG_WARNING = 2, LOG_ERROR = 4, LOG_EXCEPTION = 8, LOG_DEBUG = 16 };

// Settings: slots 5..10.
struct ICmpSettings : public IBase {
  ROUTER_SLOT_PAD(5) ROUTER_SLOT_PAD(6) ROUTER_SLOT_PAD(7)
  virtual RTS_RESULT ISettgGetIntValue(const char* pszSection, const char* pszKey,
                                       RTS_I32* piValue, int iDefault, int bCached) = 0;
  ROUTER_SLOT_PAD(9)
  virtual RTS_RESULT ISettgGetStringValue(const char* pszSection, const char* pszKey,
                                          char* pszValue, int* piLen, const char* pszDefault,
                                          int bCached) = 0;
};

// Logger: slots 5..15, LogAdd at 14 and its va_list twin at 15.
struct ICmpLog : public IBase {
  ROUTER_SLOT_PAD(5) ROUTER_SLOT_PAD(6) ROUTER_SLOT_PAD(7) ROUTER_SLOT_PAD(8)
  ROUTER_SLOT_PAD(9) ROUTER_SLOT_PAD(10) ROUTER_SLOT_PAD(11) ROUTER_SLOT_PAD(12)
  ROUTER_SLOT_PAD(13)
  virtual RTS_RESULT ILogAdd(RTS_HANDLE hLogger, CMPID CmpId, int iClassID, RTS_RESULT iErrorID,
                             int iInfoID, const char* pszInfo, ...) = 0;
  virtual RTS_RESULT ILogAddArg(RTS_HANDLE hLogger, CMPID CmpId, int iClassID,
                                RTS_RESULT iErrorID, int iInfoID, const char* pszInfo,
                                va_list argList) = 0;
};

// Time base: slot 5.
struct ISysTime : public IBase {
  virtual RTS_UI32 ISysTimeGetMs(void) = 0;
};

}  // namespace routerimp
