// The device replacement's debug switches and lines.
#include "FastDeviceReplacementCommon.h"

#include <cstdarg>
#include <cstdio>

#include "GlobalDebug.h"

int fdr::DebugSwitch(int lSubmodule, bool bOn) {
  CL_GlobalDebug::SetGlobalDebug(bOn);
  CL_GlobalDebug::SetModuleLevel(kDebugModule, static_cast<unsigned char>(lSubmodule), bOn ? 8 : 0);
  return 0;
}

void fdr::Trace(int lSubmodule, int lLevel, int lLine, const char* pcFormat, ...) {
  if (!CL_GlobalDebug::m_bGlobalDebug) return;
  char ac[256];
  va_list args;
  va_start(args, pcFormat);
  vsnprintf(ac, sizeof ac, pcFormat, args);
  va_end(args);
  CL_GlobalDebug::InsertM(kDebugModule, lSubmodule, lLevel, 0x1, lLine, "%s", ac);
}
