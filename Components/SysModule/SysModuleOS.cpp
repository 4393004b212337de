// Operating-system part of the module component: the loader, unld and
// the symbol table.
#include "SysModule.h"

#include <fcntl.h>

#include <cstdio>
#include <cstring>

#include "CMMain.h"
#include "iosLib.h"
#include "loadLib.h"

// ALL_SYMBOLS: the module's symbols enter the system table.
#define SYSMODULE_LOAD_OPTION 1

static int OpenModuleFile(const char* pszModuleName, char* pszOpened, size_t openedSize) {
  if (strchr(pszModuleName, '.') != nullptr) {
    // A name that does not fit is not cut to another file's name.
    if (strlen(pszModuleName) >= openedSize) return -1;
    snprintf(pszOpened, openedSize, "%s", pszModuleName);
    return vx::open(pszOpened, O_RDONLY, 0);
  }
  static const char* const s_extensions[] = {".out", ".o"};
  for (const char* pszExt : s_extensions) {
    snprintf(pszOpened, openedSize, "%.*s%s", SYSMODULE_MAX_BASENAME, pszModuleName, pszExt);
    int fd = vx::open(pszOpened, O_RDONLY, 0);
    if (fd >= 0) return fd;
  }
  return -1;
}

// A load that fails is reported (result 1) with module id 0, so neither
// a caller that checks the id nor one that checks the result takes it
// for a loaded module.
RTS_HANDLE SysModuleLoad(const char* pszModuleName, RTS_RESULT* pResult) {
  if (pszModuleName == nullptr) {
    if (pResult != nullptr) *pResult = ERR_PARAMETER;
    return RTS_INVALID_HANDLE;
  }
  char szFile[SYSMODULE_MAX_BASENAME + 8];
  char szLong[512];
  char* pszOpened = strchr(pszModuleName, '.') != nullptr ? szLong : szFile;
  size_t openedSize = pszOpened == szLong ? sizeof(szLong) : sizeof(szFile);
  int fd = OpenModuleFile(pszModuleName, pszOpened, openedSize);
  if (fd < 0) {
    if (pResult != nullptr) *pResult = ERR_FAILED;
    return RTS_INVALID_HANDLE;
  }
  MODULE_ID id = loadModule(fd, SYSMODULE_LOAD_OPTION);
  if (id == nullptr) {
    // Whatever part of it was loaded goes again, found by its file name.
    const char* pszBase = pszOpened;
    for (const char* p = pszOpened; *p != 0; p++)
      if (*p == '/' || *p == '\\' || *p == ':') pszBase = p + 1;
    unld(const_cast<char*>(pszBase), 0);
  }
  vx::close(fd);
  if (pResult != nullptr) *pResult = id != nullptr ? ERR_OK : ERR_FAILED;
  return static_cast<RTS_HANDLE>(id);
}

// 1, not 0, means unloaded here.
RTS_RESULT SysModuleUnload(RTS_HANDLE hModule) {
  if (hModule == RTS_INVALID_HANDLE) return ERR_PARAMETER;
  return unld(hModule, 0) == OK ? 1 : 0;
}

RTS_RESULT SysModuleGetFunctionPointer(RTS_HANDLE, const char* pszFunctionName, RTS_VOID_FCTPTR* ppfFunction) {
  if (ppfFunction == nullptr) return ERR_PARAMETER;
  return MainGetFunctionPointer(pszFunctionName, ppfFunction) == ERR_OK ? ERR_OK : ERR_FAILED;
}
