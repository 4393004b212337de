#include "SysFile.h"
#include "SysFileDoubleCtl.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "card.h"

static int s_iFailRenames = 0;
static std::string s_failWriteSuffix;

void SysFileDoubleFailRenames(int n) { s_iFailRenames = n; }
void SysFileDoubleFailWriteOpen(const char* pszSuffix) {
  s_failWriteSuffix = pszSuffix != nullptr ? pszSuffix : "";
}

static bool endsWith(const char* s, const std::string& t) {
  size_t n = strlen(s);
  return !t.empty() && n >= t.size() && strcmp(s + n - t.size(), t.c_str()) == 0;
}

RTS_HANDLE SysFileOpen(const char* pszFile, RTS_ACCESS_MODE am, RTS_RESULT* pResult) {
  static const char* modes[] = {"rb", "wb", "ab", "rb+", "wb+", "ab+"};
  FILE* f = nullptr;
  bool bWrite = am != AM_READ && am != AM_READ_PLUS;
  if (pszFile != nullptr && am >= 0 && am <= 5 && !(bWrite && endsWith(pszFile, s_failWriteSuffix)))
    f = vx::fopen(pszFile, modes[am]);
  if (pResult != nullptr) *pResult = f != nullptr ? ERR_OK : ERR_NO_OBJECT;
  return f != nullptr ? static_cast<RTS_HANDLE>(f) : RTS_INVALID_HANDLE;
}

RTS_RESULT SysFileClose(RTS_HANDLE hFile) {
  if (hFile == RTS_INVALID_HANDLE || hFile == nullptr) return ERR_PARAMETER;
  return fclose(static_cast<FILE*>(hFile)) == 0 ? ERR_OK : ERR_FAILED;
}

RTS_SIZE SysFileRead(RTS_HANDLE hFile, unsigned char* pbyBuffer, RTS_SIZE ulSize,
                     RTS_RESULT* pResult) {
  if (hFile == RTS_INVALID_HANDLE || hFile == nullptr) {
    if (pResult != nullptr) *pResult = ERR_PARAMETER;
    return 0;
  }
  if (pResult != nullptr) *pResult = ERR_OK;
  return fread(pbyBuffer, 1, ulSize, static_cast<FILE*>(hFile));
}

RTS_SIZE SysFileWrite(RTS_HANDLE hFile, const unsigned char* pbyBuffer, RTS_SIZE ulSize,
                      RTS_RESULT* pResult) {
  if (hFile == RTS_INVALID_HANDLE || hFile == nullptr) {
    if (pResult != nullptr) *pResult = ERR_PARAMETER;
    return 0;
  }
  RTS_SIZE n = fwrite(pbyBuffer, 1, ulSize, static_cast<FILE*>(hFile));
  if (pResult != nullptr) *pResult = n == ulSize ? ERR_OK : ERR_FAILED;
  return n == ulSize ? n : 0;
}

RTS_RESULT SysFileFlush(RTS_HANDLE hFile) {
  if (hFile == RTS_INVALID_HANDLE || hFile == nullptr) return ERR_PARAMETER;
  return fflush(static_cast<FILE*>(hFile)) == 0 ? ERR_OK : ERR_FAILED;
}

RTS_RESULT SysFileDelete(const char* pszFile) {
  if (pszFile == nullptr) return ERR_NO_OBJECT;
  return vx::remove(pszFile) == 0 ? ERR_OK : ERR_FAILED;
}

RTS_RESULT SysFileRename(const char* pszOldFile, const char* pszNewFile) {
  if (s_iFailRenames > 0) {
    s_iFailRenames--;
    return ERR_FAILED;
  }
  if (vx::rename(pszOldFile, pszNewFile) == 0) return ERR_OK;
  RTS_SIZE n = 0;
  SysFileCopy(pszNewFile, pszOldFile, &n);
  if (n == 0) return ERR_FAILED;
  return SysFileDelete(pszOldFile);
}

RTS_SIZE SysFileGetSize(const char* pszFile, RTS_RESULT* pResult) {
  struct ::stat st;
  if (pszFile == nullptr || vx::stat(pszFile, &st) != 0) {
    if (pResult != nullptr) *pResult = ERR_NO_OBJECT;
    return 0;
  }
  if (pResult != nullptr) *pResult = ERR_OK;
  return static_cast<RTS_SIZE>(st.st_size);
}

RTS_SIZE SysFileGetSizeByHandle(RTS_HANDLE hFile, RTS_RESULT* pResult) {
  struct ::stat st;
  if (hFile == RTS_INVALID_HANDLE || hFile == nullptr ||
      fstat(fileno(static_cast<FILE*>(hFile)), &st) != 0) {
    if (pResult != nullptr) *pResult = ERR_PARAMETER;
    return 0;
  }
  if (pResult != nullptr) *pResult = ERR_OK;
  return static_cast<RTS_SIZE>(st.st_size);
}

RTS_RESULT SysFileCopy(const char* pszDestFile, const char* pszSourceFile, RTS_SIZE* pulCopySize) {
  if (pulCopySize != nullptr) *pulCopySize = 0;
  FILE* src = vx::fopen(pszSourceFile, "rb");
  if (src == nullptr) return ERR_NO_OBJECT;
  FILE* dst = vx::fopen(pszDestFile, "wb");
  if (dst == nullptr) {
    fclose(src);
    return ERR_NO_OBJECT;
  }
  char buf[1024];
  size_t n;
  RTS_SIZE total = 0;
  while ((n = fread(buf, 1, sizeof(buf), src)) > 0) total += fwrite(buf, 1, n, dst);
  fclose(src);
  fclose(dst);
  if (pulCopySize != nullptr) *pulCopySize = total;
  return ERR_OK;
}

void SysFileSetLogBackend(const SYSFILE_LOGBACKEND*) {}
