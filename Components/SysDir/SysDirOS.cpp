// Operating-system part of the directory component: directory streams of
// the card, file status, and make- and remove-directory found by name.
#include "SysDir.h"

#include <fcntl.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "CMMain.h"
#include "card.h"

typedef struct tagSYS_DIR {
  char szPath[SYSDIR_MAX_PATH];
  DIR* pStream;
  struct tagSYS_DIR* pNext;
} SYS_DIR;

// Open directories, newest first.
static SYS_DIR* dh = nullptr;

typedef int (*PF_DIR_FUNCTION)(const char* pszPath, int iMode);

static void CloseAll(void) {
  while (dh != nullptr) {
    SYS_DIR* p = dh;
    dh = p->pNext;
    vx::closedir(p->pStream);
    free(p);
  }
}

RTS_RESULT SysDirOSInit(INIT_STRUCT*) { return ERR_OK; }

RTS_RESULT SysDirOSHookFunction(RTS_UI32 ulHook, RTS_UINTPTR, RTS_UINTPTR) {
  // Nothing stays open across a restart of the runtime.
  if (ulHook == CH_INIT_SYSTEM || ulHook == CH_EXIT_SYSTEM) CloseAll();
  return ERR_OK;
}

// Only a handle in the list is used: a stale or made-up one from IEC code
// must not reach a stream.
static SYS_DIR* Valid(RTS_HANDLE hDir) {
  if (hDir == nullptr || hDir == RTS_INVALID_HANDLE) return nullptr;
  for (SYS_DIR* p = dh; p != nullptr; p = p->pNext)
    if (p == hDir) return p;
  return nullptr;
}

RTS_HANDLE SysDirOpen(const char* pszDir, char* pszDirEntry, int iMaxDirEntry, DirInfo* pDirInfo,
                      RTS_RESULT* pResult) {
  const bool bCurrent = pszDir == nullptr || pszDir[0] == 0 || strcmp(pszDir, ".") == 0;
  // A longer path is refused rather than cut to another directory's name.
  if (!bCurrent && strlen(pszDir) >= SYSDIR_MAX_PATH) {
    if (pResult != nullptr) *pResult = ERR_PARAMETER;
    return RTS_INVALID_HANDLE;
  }
  SYS_DIR* p = static_cast<SYS_DIR*>(malloc(sizeof(SYS_DIR)));
  if (p == nullptr) {
    if (pResult != nullptr) *pResult = ERR_NOMEMORY;
    return RTS_INVALID_HANDLE;
  }
  memset(p, 0, sizeof(*p));
  if (bCurrent) {
    // Entries are looked up where the directory was when it was opened.
    if (vx::getcwd(p->szPath, sizeof(p->szPath)) == nullptr) strcpy(p->szPath, ".");
  } else {
    strcpy(p->szPath, pszDir);
  }
  p->pStream = vx::opendir(bCurrent ? nullptr : pszDir);
  if (p->pStream == nullptr) {
    free(p);
    if (pResult != nullptr) *pResult = ERR_FAILED;
    return RTS_INVALID_HANDLE;
  }
  p->pNext = dh;
  dh = p;
  RTS_RESULT r = SysDirRead(p, pszDirEntry, iMaxDirEntry, pDirInfo);
  if (pResult != nullptr) *pResult = r;
  return p;
}

RTS_RESULT SysDirRead(RTS_HANDLE hDir, char* pszDirEntry, int iMaxDirEntry, DirInfo* pDirInfo) {
  SYS_DIR* p = Valid(hDir);
  if (p == nullptr) return ERR_PARAMETER;
  char szPath[SYSDIR_MAX_PATH + 1 + 256];
  size_t len = strnlen(p->szPath, SYSDIR_MAX_PATH - 1);
  memcpy(szPath, p->szPath, len);
  if (len == 0 || (szPath[len - 1] != '/' && szPath[len - 1] != '\\' && szPath[len - 1] != ':')) szPath[len++] = '/';
  struct dirent* pEntry = vx::readdir(p->pStream);
  if (pEntry == nullptr) return ERR_END_OF_OBJECT;
  // Without a DirInfo the entry is consumed and not reported.
  if (pDirInfo == nullptr) return ERR_FAILED;
  size_t nameLen = strnlen(pEntry->d_name, 255);
  memcpy(szPath + len, pEntry->d_name, nameLen);
  szPath[len + nameLen] = 0;
  struct ::stat st;
  if (vx::stat(szPath, &st) != 0) {
    memset(pDirInfo, 0, sizeof(*pDirInfo));
  } else if (S_ISDIR(st.st_mode)) {
    // A directory sets its flags only; the caller's other words stay.
    pDirInfo->dwFlags = DF_DIRECTORY;
  } else {
    pDirInfo->tChange = static_cast<RTS_UI32>(st.st_ctime);
    pDirInfo->tAccess = static_cast<RTS_UI32>(st.st_atime);
    pDirInfo->tModification = static_cast<RTS_UI32>(st.st_mtime);
    pDirInfo->ulSize = static_cast<RTS_UI32>(st.st_size);
    pDirInfo->dwFlags = 0;
  }
  if (pszDirEntry != nullptr && iMaxDirEntry >= 1) {
    size_t n = strnlen(pEntry->d_name, static_cast<size_t>(iMaxDirEntry) - 1);
    memcpy(pszDirEntry, pEntry->d_name, n);
    pszDirEntry[n] = 0;
  }
  return ERR_OK;
}

RTS_RESULT SysDirClose(RTS_HANDLE hDir) {
  SYS_DIR* p = Valid(hDir);
  if (p == nullptr) return ERR_PARAMETER;
  SYS_DIR** pp = &dh;
  while (*pp != p) pp = &(*pp)->pNext;
  *pp = p->pNext;
  vx::closedir(p->pStream);
  free(p);
  return ERR_OK;
}

// The operating system's make- or remove-directory function, found by
// name at each call: 12 when the system has none.
static RTS_RESULT CallByName(const char* pszFunction, const char* pszDir) {
  if (pszDir == nullptr) return ERR_PARAMETER;
  RTS_VOID_FCTPTR pf = nullptr;
  if (MainGetFunctionPointer(pszFunction, &pf) != ERR_OK || pf == nullptr) return ERR_NOTIMPLEMENTED;
  return reinterpret_cast<PF_DIR_FUNCTION>(pf)(pszDir, 0) == 0 ? ERR_OK : ERR_FAILED;
}

RTS_RESULT SysDirCreate(const char* pszDir) { return CallByName("mkdir", pszDir); }

RTS_RESULT SysDirDelete(const char* pszDir) { return CallByName("rmdir", pszDir); }

RTS_RESULT SysDirRename(const char* pszOldDir, const char* pszNewDir) {
  if (pszOldDir == nullptr || pszNewDir == nullptr) return ERR_PARAMETER;
  return vx::rename(pszOldDir, pszNewDir) == 0 ? ERR_OK : ERR_FAILED;
}

RTS_RESULT SysDirGetCurrent(char* pszDir, int iMaxDirLen) {
  if (pszDir == nullptr || iMaxDirLen <= 0) return ERR_PARAMETER;
  return vx::getcwd(pszDir, static_cast<size_t>(iMaxDirLen)) != nullptr ? ERR_OK : ERR_FAILED;
}

RTS_RESULT SysDirSetCurrent(const char* pszDir) {
  if (pszDir == nullptr) return ERR_PARAMETER;
  return vx::cd(pszDir) == 0 ? ERR_OK : ERR_FAILED;
}
