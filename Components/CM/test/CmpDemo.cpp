/*
 * Supplies a small component: an adder, a bounded formatter in variadic and va_list form, and a
 * counter per hook number. The macros at the end wrap these functions in one object, offer demoadd
 * by name and build the entry function. HookFunction raises the counters, DemoHookCount reads
 * them, and EntryInit sets them back to zero.
 */
#include "CmpDemo.h"

#include <cstdio>

CMP_CM_STATICS

static RTS_UI32 s_ulHookCount[32];

RTS_I32 DemoAdd(RTS_I32 a, RTS_I32 b, RTS_RESULT* pResult) {
  if (pResult != nullptr) *pResult = ERR_OK;
  return a + b;
}

RTS_RESULT DemoFormatArg(char* pszBuffer, RTS_SIZE size, const char* pszFormat, va_list args) {
  if (pszBuffer == nullptr || size == 0 || pszFormat == nullptr) return ERR_PARAMETER;
  int n = vsnprintf(pszBuffer, size, pszFormat, args);
  // vsnprintf returns the length of the uncut text: "long" with size 3 gives 4, hence
  // ERR_BUFFERSIZE, and the buffer holds "lo" with its terminator.
  return n >= 0 && static_cast<RTS_SIZE>(n) < size ? ERR_OK : ERR_BUFFERSIZE;
}

RTS_RESULT DemoFormat(char* pszBuffer, RTS_SIZE size, const char* pszFormat, ...) {
  va_list args;
  va_start(args, pszFormat);
  RTS_RESULT r = DemoFormatArg(pszBuffer, size, pszFormat, args);
  va_end(args);
  return r;
}

RTS_UI32 DemoHookCount(RTS_UI32 ulHook) { return ulHook < 32 ? s_ulHookCount[ulHook] : 0; }

static void demoadd(demoadd_struct* p) { p->DemoAdd = DemoAdd(p->a, p->b, nullptr); }

static RTS_RESULT HookFunction(RTS_UI32 ulHook, RTS_UINTPTR, RTS_UINTPTR) {
  if (ulHook < 32) s_ulHookCount[ulHook]++;
  return ERR_OK;
}

static RTS_RESULT ImportFunctions(void) { return ERR_OK; }

static void EntryInit() {
  for (auto& c : s_ulHookCount) c = 0;
}

CMP_EXPORTS(CMPDEMO_EXPORTS)
CMP_WRAPPER_CLASS(CCmpDemo, ICmpDemo, ITFID_ICmpDemo, CMPDEMO_API)
CMP_SINGLETON(CCmpDemo, ICmpDemo, CLASSID_CCmpDemo)
CMP_VERSION(CMP_VERSION_CmpDemo)
CMP_ENTRY_WITH(CmpDemo, CMPID_CmpDemo, CLASSID_CCmpDemo, EntryInit)
