#include "CfgFile.h"

#include <cctype>
#include <cstring>
#include <memory>
#include <new>

#include "FileSys.h"
#include "GlobalDebug.h"
#include "card.h"

namespace {

constexpr int kErrorRead = -1;

void Trace(int lLevel, int lLine, const char* pcFormat, const char* pcText, int lValue = 0) {
  if (CL_GlobalDebug::m_bGlobalDebug)
    CL_GlobalDebug::InsertM(CL_CfgFile::kDebugComponent, CL_CfgFile::kDebugModule, lLevel, 0x80000000, lLine,
                            pcFormat, pcText, lValue);
}

// At most lSize - 1 characters and the terminator; nothing without room.
void CopyBounded(char* pcTo, int lSize, const char* pcFrom) {
  if (pcTo == nullptr || lSize <= 0) return;
  if (pcFrom == nullptr) pcFrom = "";
  size_t ul = strnlen(pcFrom, static_cast<size_t>(lSize - 1));
  memmove(pcTo, pcFrom, ul);
  pcTo[ul] = '\0';
}

// pcFrom[begin, end) into the work buffer, white space trimmed.
const char* Part(char* pcWork, const char* pcFrom, size_t ulBegin, size_t ulEnd) {
  memcpy(pcWork, pcFrom + ulBegin, ulEnd - ulBegin);
  pcWork[ulEnd - ulBegin] = '\0';
  CL_CfgFile::TrimSpace(pcWork);
  return pcWork;
}

size_t SkipSpace(const char* pc) {
  size_t ul = 0;
  while (pc[ul] != '\0' && isspace(static_cast<unsigned char>(pc[ul]))) ul++;
  return ul;
}

struct FileCloser {
  void operator()(FILE* pFile) const {
    if (pFile != nullptr) fclose(pFile);
  }
};

}  // namespace

bool CL_CfgFile::GetPrivateProfileString(const char* pcSection, const char* pcKey, const char* pcDefault,
                                         char* pcValue, int lSize, const char* pcFileName, char* pcRawValue) {
  Trace(5, __LINE__, "ENTRY %s\n", __PRETTY_FUNCTION__);
  struct Exit {
    const char* pcFunction;
    ~Exit() { Trace(5, __LINE__, "EXIT  %s\n", pcFunction); }
  } exit{__PRETTY_FUNCTION__};
  std::unique_ptr<char[]> pLine(new (std::nothrow) char[kLineBuffer]);
  std::unique_ptr<char[]> pWork(new (std::nothrow) char[kLineBuffer]);
  std::unique_ptr<char[]> pRawLine(new (std::nothrow) char[kLineBuffer]);
  std::unique_ptr<char[]> pRawWork(new (std::nothrow) char[kLineBuffer]);
  if (pLine == nullptr || pWork == nullptr || pRawLine == nullptr || pRawWork == nullptr) return false;
  CopyBounded(pcValue, lSize, pcDefault);
  CopyBounded(pcRawValue, lSize, pcDefault);
  if (pcSection == nullptr || pcKey == nullptr || pcFileName == nullptr) return false;
  std::unique_ptr<FILE, FileCloser> pFile(vx::fopen(pcFileName, "r"));
  if (pFile == nullptr) return false;

  bool bResult = true;
  bool bInSection = false;
  while (ReadLine(pFile.get(), pLine.get(), pRawLine.get())) {
    // Lower-casing keeps every position: offsets into the line hold for
    // the raw line too.
    const size_t ulStart = SkipSpace(pLine.get());
    const char* pcLine = pLine.get() + ulStart;
    const char* pcRaw = pRawLine.get() + ulStart;
    if (pcLine[0] == '\0' || pcLine[0] == ';') continue;
    if (!bInSection) {
      if (pcLine[0] != '[') continue;
      const char* pcClose = strchr(pcLine, ']');
      size_t ulEnd = pcClose != nullptr ? static_cast<size_t>(pcClose - pcLine) : strlen(pcLine);
      const char* pcName = Part(pWork.get(), pcLine, 1, ulEnd);
      if (pcName[0] != '\0' && strcmp(pcName, pcSection) == 0) bInSection = true;
      continue;
    }
    // The next section: the key is not in the one asked for.
    if (pcLine[0] == '[') {
      bResult = false;
      break;
    }
    const char* pcEquals = strchr(pcLine, '=');
    if (pcEquals == nullptr || pcEquals == pcLine) continue;
    const size_t ulEquals = static_cast<size_t>(pcEquals - pcLine);
    if (strcmp(Part(pWork.get(), pcLine, 0, ulEquals), pcKey) != 0) continue;
    const char* pcSemicolon = strchr(pcEquals + 1, ';');
    const size_t ulEnd = pcSemicolon != nullptr ? static_cast<size_t>(pcSemicolon - pcLine) : strlen(pcLine);
    const char* pcFound = Part(pWork.get(), pcLine, ulEquals + 1, ulEnd);
    if (pcFound[0] != '\0') CopyBounded(pcValue, lSize, pcFound);
    if (pcRawValue != nullptr) {
      const char* pcRawFound = Part(pRawWork.get(), pcRaw, ulEquals + 1, ulEnd);
      if (pcRawFound[0] != '\0') CopyBounded(pcRawValue, lSize, pcRawFound);
    }
    break;
  }
  if (ferror(pFile.get())) {
    Trace(2, __LINE__, "%s Error lResult=%d\n", __PRETTY_FUNCTION__, kErrorRead);
    bResult = false;
  }
  return bResult;
}

bool CL_CfgFile::MyGetPrivateProfileString(const char* pcSection, const char* pcKey, const char* pcDefault,
                                           char* pcValue, int lSize, const char* pcFileName) {
  return GetPrivateProfileString(pcSection, pcKey, pcDefault, pcValue, lSize, pcFileName, nullptr);
}

bool CL_CfgFile::MyGetPrivateProfileStringRaw(const char* pcSection, const char* pcKey, const char* pcDefault,
                                              char* pcValue, int lSize, const char* pcFileName) {
  return GetPrivateProfileString(pcSection, pcKey, pcDefault, pcValue, lSize, pcFileName, pcValue);
}

bool CL_CfgFile::TestCfgFileExist(const char* pcFileName) {
  if (pcFileName == nullptr) return false;
  FILE* pFile = vx::fopen(pcFileName, "r");
  if (pFile == nullptr) return false;
  fclose(pFile);
  return true;
}

int CL_CfgFile::RenameCfgFile(const char* pcOldName, const char* pcNewName) {
  if (g_pFileSys == nullptr) return ERR_FILESYS_PARAMETER;
  return g_pFileSys->Rename(pcOldName, pcNewName);
}

int CL_CfgFile::EraseCfgFile(const char* pcFileName, int lLogAdr) {
  if (!TestCfgFileExist(pcFileName)) return -1;
  if (g_pFileSys == nullptr) return ERR_FILESYS_PARAMETER;
  return g_pFileSys->Remove(pcFileName, lLogAdr);
}

bool CL_CfgFile::TrimSpace(char* pcText) {
  if (pcText == nullptr) return true;
  size_t ulStart = SkipSpace(pcText);
  size_t ulLen = strlen(pcText + ulStart);
  memmove(pcText, pcText + ulStart, ulLen + 1);
  while (ulLen > 0 && isspace(static_cast<unsigned char>(pcText[ulLen - 1]))) pcText[--ulLen] = '\0';
  return true;
}

bool CL_CfgFile::ReadLine(FILE* pFile, char* pcLine, char* pcRawLine) {
  if (pFile == nullptr || pcLine == nullptr) return false;
  int n = 0;
  int c = 0;
  while (n < kLineBuffer - 1 && (c = getc(pFile)) != EOF && c != '\n') {
    if (pcRawLine != nullptr) pcRawLine[n] = static_cast<char>(c);
    pcLine[n] = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    n++;
  }
  pcLine[n] = '\0';
  if (pcRawLine != nullptr) pcRawLine[n] = '\0';
  return n > 0 || c != EOF;
}

extern "C" int CfgFileGet(const char* pcFileName, const char* pcSection, const char* pcKey) {
  if (pcFileName == nullptr || pcSection == nullptr || pcKey == nullptr) {
    printf("CfgFileGet \"file\", \"section\", \"key\": the key's value (section and key in lower case)\n");
    fflush(stdout);
    return -1;
  }
  char acValue[CL_CfgFile::kLineBuffer];
  char acRaw[CL_CfgFile::kLineBuffer];
  bool bResult =
      CL_CfgFile::GetPrivateProfileString(pcSection, pcKey, "", acValue, sizeof acValue, pcFileName, acRaw);
  printf("CfgFileGet %s [%s] %s: value \"%s\" raw \"%s\" result %s\n", pcFileName, pcSection, pcKey, acValue,
         acRaw, bResult ? "true" : "false");
  fflush(stdout);
  return bResult ? 0 : -1;
}
