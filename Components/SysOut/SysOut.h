#pragma once
// Console output: formatted text on the operating system's standard
// output, in the calling task; also the console log back-end, which
// prints each entry a logger passes to it as one line.

#include <cstdarg>

#include "CmpItf.h"
#include "CmpLog.h"

#define CMPID_SysOut 267
#define CLASSID_CSysOut 267
#define ITFID_ISysOut 267
#define CMP_VERSION_SysOut 0x03040300

#define SYSOUT_API(X)                                                                   \
  X(RTS_RESULT, SysOutPrintf, (const char* pszFormat, ...), (pszFormat), SysOutVPrintf, \
    pszFormat)                                                                          \
  X(RTS_RESULT, SysOutVPrintf, (const char* pszFormat, va_list pargList),               \
    (pszFormat, pargList))                                                              \
  X(RTS_RESULT, SysOutDebug, (const char* pszFormat, ...), (pszFormat), SysOutDebugArg, \
    pszFormat)                                                                          \
  X(RTS_RESULT, SysOutDebugArg, (const char* pszFormat, va_list pargList),              \
    (pszFormat, pargList))

CMP_DECLARE_API(SYSOUT_API)
CMP_DECLARE_ITF(ISysOut, SYSOUT_API)
CMP_DECLARE_ENTRY(SysOut)

// The console line of one log entry (without printing it); the options
// are the logger's. Returns the line's length; the line is cut to fit.
int SysOutFormatLogEntry(const LogOptions* pOptions, const LogEntry* pEntry, char* pszLine,
                         RTS_SIZE nSize);

// Operating-system part.
void SysOutOSInit(INIT_STRUCT* pInit);
RTS_RESULT SysOutOSHookFunction(RTS_UI32 ulHook, RTS_UINTPTR ulParam1, RTS_UINTPTR ulParam2);
