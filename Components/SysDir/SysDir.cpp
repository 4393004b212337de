// Common part of the directory component: the object per open directory,
// the IEC wrappers with their path mapping, hooks and entry.
#include "SysDir.h"

#include <cstring>

#include "CmpIecHandle.h"
#include "CmpLog.h"
#include "SysFile.h"

CMP_CM_STATICS

#define SYSDIR_IMPORTS(I) I(CmpLog) I(SysFile)
CMP_IMPORT_POINTERS(SYSDIR_IMPORTS)

static RTS_RESULT DeleteInstance(IBase* pIBase);

// One object per instance; it carries at most one open directory.
class CSysDir final : public ISysDir {
 public:
  CSysDir() : m_hInstance(RTS_INVALID_HANDLE), m_hDir(RTS_INVALID_HANDLE) {}
  CMP_IBASE_COUNTING(ISysDir, ITFID_ISysDir)

  ISysDir* ISysDirOpen(const char* pszDir, char* pszDirEntry, int iMaxDirEntry, DirInfo* pDirInfo,
                       RTS_RESULT* pResult) override {
    m_hDir = SysDirOpen(pszDir, pszDirEntry, iMaxDirEntry, pDirInfo, pResult);
    return this;
  }
  RTS_RESULT ISysDirClose(void) override {
    RTS_RESULT r = SysDirClose(m_hDir);
    m_hDir = RTS_INVALID_HANDLE;
    DeleteInstance(this);
    return r;
  }
  RTS_RESULT ISysDirRead(char* pszDirEntry, int iMaxDirEntry, DirInfo* pDirInfo) override {
    return SysDirRead(m_hDir, pszDirEntry, iMaxDirEntry, pDirInfo);
  }
  RTS_RESULT ISysDirCreate(const char* pszDir) override { return SysDirCreate(pszDir); }
  RTS_RESULT ISysDirDelete(const char* pszDir) override { return SysDirDelete(pszDir); }
  RTS_RESULT ISysDirRename(const char* pszOldDir, const char* pszNewDir) override {
    return SysDirRename(pszOldDir, pszNewDir);
  }
  RTS_RESULT ISysDirGetCurrent(char* pszDir, int iMaxDirLen) override {
    return SysDirGetCurrent(pszDir, iMaxDirLen);
  }
  RTS_RESULT ISysDirSetCurrent(const char* pszDir) override { return SysDirSetCurrent(pszDir); }

  RTS_HANDLE m_hInstance;
  RTS_HANDLE m_hDir;
};

/* ---- IEC wrappers ---- */

// The part after the last "/", else after the last "\", else the whole.
static const char* LastComponent(const char* pszName) {
  const char* p = strrchr(pszName, '/');
  if (p == nullptr) p = strrchr(pszName, '\\');
  return p != nullptr ? p + 1 : pszName;
}

// The part after the last separator of either kind.
static const char* FinalComponent(const char* pszName) {
  const char* pszFinal = pszName;
  for (const char* p = pszName; *p != 0; p++)
    if (*p == '/' || *p == '\\') pszFinal = p + 1;
  return pszFinal;
}

// True when a piece of the text between backslashes is "..".
static bool ClimbsUp(const char* pszPart) {
  for (const char* p = pszPart;; p++) {
    const char* pEnd = strchr(p, '\\');
    size_t n = pEnd != nullptr ? static_cast<size_t>(pEnd - p) : strlen(p);
    if (n == 2 && p[0] == '.' && p[1] == '.') return true;
    if (pEnd == nullptr) return false;
    p = pEnd;
  }
}

// The name an IEC function uses: the directory configured for IEC files
// followed by the name's last component. IEC code must not leave that
// directory, nor create, remove or rename the directory itself: ".." in
// the last component is refused, and for bModify an empty or "." final
// component. *ppszUse is the name to use (null for a null name);
// ERR_PARAMETER when refused.
static RTS_RESULT IecName(const char* pszName, char* pszOut, size_t outSize, bool bModify, const char** ppszUse) {
  *ppszUse = pszName;
  if (pszName == nullptr || pISysFile == nullptr) return ERR_OK;
  const char* pszLast = LastComponent(pszName);
  const char* pszFinal = FinalComponent(pszName);
  if (ClimbsUp(pszLast)) return ERR_PARAMETER;
  const bool bItself = pszFinal[0] == 0 || strcmp(pszFinal, ".") == 0;
  if (bModify && bItself) return ERR_PARAMETER;
  if (strcmp(pszLast, ".") == 0) pszLast = "";
  char szDir[SYSDIR_MAX_IECDIR];
  szDir[0] = 0;
  RTS_RESULT r = pISysFile->ISysFileGetIecPath(bItself ? "" : pszFinal, szDir, sizeof(szDir));
  // A name the file component refuses is refused here too; without any
  // directory for it the name is used unchanged.
  if (r == ERR_PARAMETER) return ERR_PARAMETER;
  if (r != ERR_OK) return ERR_OK;
  szDir[sizeof(szDir) - 1] = 0;
  size_t dirLen = strlen(szDir);
  size_t lastLen = strlen(pszLast);
  // A combined name that does not fit is refused, never cut.
  if (dirLen + lastLen + 1 > outSize) return ERR_PARAMETER;
  memcpy(pszOut, szDir, dirLen);
  memcpy(pszOut + dirLen, pszLast, lastLen + 1);
  *ppszUse = pszOut;
  return ERR_OK;
}

static void sysdiropen(sysdiropen_struct* p) {
  char szName[SYSDIR_MAX_PATH];
  const char* pszUse = nullptr;
  RTS_HANDLE h = RTS_INVALID_HANDLE;
  if (IecName(p->pszDir.get(), szName, sizeof(szName), false, &pszUse) != ERR_OK) {
    if (p->pResult.get() != nullptr) *p->pResult.get() = ERR_PARAMETER;
  } else {
    h = SysDirOpen(pszUse, p->pszDirEntry.get(), p->iMaxDirEntry, p->pDirInfo.get(), p->pResult.get());
  }
  p->SysDirOpen = ToIecHandleOrUndo(h, SysDirClose, p->pResult.get());
}

static void sysdirread(sysdirread_struct* p) {
  p->SysDirRead = SysDirRead(FromIecHandle(p->hDir), p->pszDirEntry.get(), p->iMaxDirEntry, p->pDirInfo.get());
}

static void sysdirclose(sysdirclose_struct* p) { p->SysDirClose = SysDirClose(FromIecHandle(p->hDir)); }

static void sysdircreate(sysdirname_struct* p) {
  char szName[SYSDIR_MAX_PATH];
  const char* pszUse = nullptr;
  p->Result = IecName(p->pszDir.get(), szName, sizeof(szName), true, &pszUse);
  if (p->Result == ERR_OK) p->Result = SysDirCreate(pszUse);
}

static void sysdirdelete(sysdirname_struct* p) {
  char szName[SYSDIR_MAX_PATH];
  const char* pszUse = nullptr;
  p->Result = IecName(p->pszDir.get(), szName, sizeof(szName), true, &pszUse);
  if (p->Result == ERR_OK) p->Result = SysDirDelete(pszUse);
}

static void sysdirsetcurrent(sysdirname_struct* p) {
  char szName[SYSDIR_MAX_PATH];
  const char* pszUse = nullptr;
  p->Result = IecName(p->pszDir.get(), szName, sizeof(szName), false, &pszUse);
  if (p->Result == ERR_OK) p->Result = SysDirSetCurrent(pszUse);
}

static void sysdirrename(sysdirrename_struct* p) {
  char szOld[SYSDIR_MAX_PATH], szNew[SYSDIR_MAX_PATH];
  const char *pszOld = nullptr, *pszNew = nullptr;
  p->SysDirRename = IecName(p->pszOldDir.get(), szOld, sizeof(szOld), true, &pszOld);
  if (p->SysDirRename == ERR_OK) p->SysDirRename = IecName(p->pszNewDir.get(), szNew, sizeof(szNew), true, &pszNew);
  if (p->SysDirRename == ERR_OK) p->SysDirRename = SysDirRename(pszOld, pszNew);
}

// IEC code sees the IEC directory as its current one.
static void sysdirgetcurrent(sysdirgetcurrent_struct* p) {
  char* pszDir = p->pszDir.get();
  if (pszDir == nullptr || p->iMaxDirLen <= 0) {
    p->SysDirGetCurrent = ERR_PARAMETER;
    return;
  }
  char szIec[SYSDIR_MAX_IECDIR];
  if (pISysFile != nullptr && pISysFile->ISysFileGetIecPath("", szIec, sizeof(szIec)) == ERR_OK) {
    szIec[sizeof(szIec) - 1] = 0;
    memset(pszDir, 0, static_cast<size_t>(p->iMaxDirLen));
    size_t n = strnlen(szIec, static_cast<size_t>(p->iMaxDirLen) - 1);
    memcpy(pszDir, szIec, n);
    p->SysDirGetCurrent = ERR_OK;
    return;
  }
  p->SysDirGetCurrent = SysDirGetCurrent(pszDir, p->iMaxDirLen);
}

/* ---- component ---- */

static RTS_RESULT ImportFunctions(void) {
  CMP_IMPORT_ALL(SYSDIR_IMPORTS);
  return ERR_OK;
}

static RTS_RESULT HookFunction(RTS_UI32 ulHook, RTS_UINTPTR ulParam1, RTS_UINTPTR ulParam2) {
  if (ulHook == CH_INIT_SYSTEM) ImportFunctions();
  SysDirOSHookFunction(ulHook, ulParam1, ulParam2);
  return ERR_OK;
}

// Every request makes a new object.
CMP_OBJECT_PER_INSTANCE(CSysDir, ISysDir, CLASSID_CSysDir)

static void EntryInit(INIT_STRUCT* pInitStruct) {
  CMP_IMPORT_RESET(SYSDIR_IMPORTS);
  SysDirOSInit(pInitStruct);
}

CMP_EXPORTS(SYSDIR_EXPORTS)
CMP_VERSION(CMP_VERSION_SysDir)

RTS_RESULT SysDir__Entry(INIT_STRUCT* pInitStruct)
    CMP_ENTRY_BODY(CMPID_SysDir, CLASSID_CSysDir, EntryInit(pInitStruct))
