#pragma once
// Object modules loaded into the running system from the card, unloaded
// again, and functions found by name in the operating system's symbol
// table. A module id is the operating system's; -1 is the invalid handle
// and 0 what a failed load gives.

#include "CmpItf.h"

#define CMPID_SysModule 265
#define CLASSID_CSysModule 265
#define ITFID_ISysModule 265
#define CMP_VERSION_SysModule 0x03040300

// A name without an extension is cut to this many characters before
// ".out", then ".o", is tried.
#define SYSMODULE_MAX_BASENAME 95

#define SYSMODULE_API(X)                                                                        \
  X(RTS_HANDLE, SysModuleLoad, (const char* pszModuleName, RTS_RESULT* pResult),                \
    (pszModuleName, pResult))                                                                   \
  X(RTS_RESULT, SysModuleUnload, (RTS_HANDLE hModule), (hModule))                               \
  X(RTS_RESULT, SysModuleGetFunctionPointer,                                                    \
    (RTS_HANDLE hModule, const char* pszFunctionName, RTS_VOID_FCTPTR* ppfFunction),            \
    (hModule, pszFunctionName, ppfFunction))

CMP_DECLARE_API(SYSMODULE_API)

// The module object: one per create-instance request (class 265). Load
// stores the module id and returns the object itself; unload unloads it
// and releases the object.
struct ISysModule : public IBase {
  virtual ISysModule* ISysModuleLoad(const char* pszModuleName, RTS_RESULT* pResult) = 0;
  virtual RTS_RESULT ISysModuleUnload(void) = 0;
  virtual RTS_RESULT ISysModuleGetFunctionPointer(const char* pszFunctionName, RTS_VOID_FCTPTR* ppfFunction) = 0;
};

CMP_DECLARE_ENTRY(SysModule)
