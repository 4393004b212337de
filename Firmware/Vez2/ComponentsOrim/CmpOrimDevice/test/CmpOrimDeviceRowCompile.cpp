// A row whose hook is misspelt or has the wrong type must not compile.
// The build compiles the sound row; CTest builds the file once with each
// fault and expects the compiler to name it.
#include "CmpOrimDevice.h"

static PF_CMP_ORIM_DEVICE_NEW s_pfCompileRowNew = nullptr;

#if defined(CMP_ORIM_DEVICE_ROW_MISSPELT)
CMP_ORIM_DEVICE_ROW(CompileRow, "IoDrvOrimCompileRow", s_pfCompileRowNew, 0x2060, 0x8060, 60,
                    (.pfnAfterEvents = &AfterEvent), static bool AfterEvent(EventParam*, IoDrvInfo*) { return true; })
#elif defined(CMP_ORIM_DEVICE_ROW_MISTYPED)
CMP_ORIM_DEVICE_ROW(CompileRow, "IoDrvOrimCompileRow", s_pfCompileRowNew, 0x2060, 0x8060, 60,
                    (.pfnAfterEvent = &AfterEvent), static void AfterEvent(EventParam*, IoDrvInfo*) {})
#else
CMP_ORIM_DEVICE_ROW(CompileRow, "IoDrvOrimCompileRow", s_pfCompileRowNew, 0x2060, 0x8060, 60,
                    (.pfnAfterEvent = &AfterEvent), static bool AfterEvent(EventParam*, IoDrvInfo*) { return true; })
#endif

// The template made for the row, so that its hooks are used.
template class CCmpOrimDevice<CmpOrimCompileRowRow>;
