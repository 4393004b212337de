#include "SysOut.h"

#include <cstdio>

// Flushed at once: the console carries the log, and a line still in the
// buffer when the controller stops would be lost.
RTS_RESULT SysOutVPrintf(const char* pszFormat, va_list pargList) {
  if (pszFormat != nullptr) {
    vprintf(pszFormat, pargList);
    fflush(stdout);
  }
  return ERR_FAILED;
}

RTS_RESULT SysOutDebugArg(const char* pszFormat, va_list pargList) {
  return SysOutVPrintf(pszFormat, pargList);
}

RTS_RESULT SysOutPrintf(const char* pszFormat, ...) {
  va_list ap;
  va_start(ap, pszFormat);
  SysOutVPrintf(pszFormat, ap);
  va_end(ap);
  return ERR_OK;
}

RTS_RESULT SysOutDebug(const char* pszFormat, ...) {
  va_list ap;
  va_start(ap, pszFormat);
  SysOutDebugArg(pszFormat, ap);
  va_end(ap);
  return ERR_OK;
}

void SysOutOSInit(INIT_STRUCT*) {}

RTS_RESULT SysOutOSHookFunction(RTS_UI32, RTS_UINTPTR, RTS_UINTPTR) { return ERR_OK; }
