// The exit flag of the main loop, and component entry functions and
// plain functions found by name in the symbol table.
#include "CMMain.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "CMPriv.h"
#include "symLib.h"

volatile RTS_I32 s_bExitLoop;

int PlcExit(void) {
  s_bExitLoop = 1;
  return 0;
}

int PlcMainExit(void) { return PlcExit(); }

RTS_RESULT MainExitLoop(void) {
  s_bExitLoop = 1;
  return ERR_OK;
}

typedef RTS_RESULT (*PF_SYSMODULEUNLOAD)(RTS_HANDLE);

// A component linked into the image has no module (-1). A module loaded
// separately goes through the module component, reached by name (it
// builds on the manager), whose 1 means unloaded.
RTS_RESULT MainUnloadComponent(const char*, RTS_HANDLE hModule) {
  if (hModule == RTS_INVALID_HANDLE) return ERR_OK;
  RTS_VOID_FCTPTR pf = nullptr;
  if (MainGetFunctionPointer("SysModuleUnload", &pf) != ERR_OK) return ERR_FAILED;
  return reinterpret_cast<PF_SYSMODULEUNLOAD>(pf)(hModule) == 1 ? ERR_OK : ERR_FAILED;
}

// The operating system's symbol table: the image's symbols and those of
// modules loaded with their symbols.
static void* MainSymFind(const char* pszSymbol) {
  char* pValue = nullptr;
  if (symFindByName(sysSymTbl, pszSymbol, &pValue, nullptr) != OK) return nullptr;
  return pValue;
}

// The symbol is tried first without its leading underscore, then with it;
// a symbol of value 0 counts as missing.
static void* MainSymLookupBoth(const char* pszSymbol) {
  void* p = MainSymFind(pszSymbol + 1);
  if (p == nullptr) p = MainSymFind(pszSymbol);
  return p;
}

RTS_RESULT MainGetComponentEntry(const char* pszComponentName, PF_COMPONENT_ENTRY* ppfEntry) {
  if (pszComponentName == nullptr) return ERR_FAILED;
  size_t len = strlen(pszComponentName);
  size_t size = len + 29;
  char* pszSymbol = static_cast<char*>(malloc(size));
  if (pszSymbol == nullptr) return ERR_FAILED;
  snprintf(pszSymbol, size, "_Z%u%s__EntryP%utagINIT_STRUCT", static_cast<unsigned>(len + 7),
           pszComponentName, 14u);
  void* p = MainSymLookupBoth(pszSymbol);
  free(pszSymbol);
  if (p == nullptr) return ERR_FAILED;
  if (ppfEntry != nullptr) *ppfEntry = reinterpret_cast<PF_COMPONENT_ENTRY>(p);
  return ERR_OK;
}

RTS_RESULT MainLoadComponent(const char* pszComponentName, RTS_HANDLE*,
                             PF_COMPONENT_ENTRY* ppfEntry) {
  return MainGetComponentEntry(pszComponentName, ppfEntry) == ERR_OK ? ERR_OK : ERR_FAILED;
}

RTS_RESULT MainGetFunctionPointer(const char* pszFunctionName, RTS_VOID_FCTPTR* ppfFunction) {
  if (pszFunctionName == nullptr) return ERR_FAILED;
  size_t size = strlen(pszFunctionName) + 2;
  char* pszSymbol = static_cast<char*>(malloc(size));
  if (pszSymbol == nullptr) return ERR_FAILED;
  snprintf(pszSymbol, size, "_%s", pszFunctionName);
  void* p = MainSymLookupBoth(pszSymbol);
  free(pszSymbol);
  if (p == nullptr) return ERR_FAILED;
  if (ppfFunction != nullptr) *ppfFunction = reinterpret_cast<RTS_VOID_FCTPTR>(p);
  return ERR_OK;
}
