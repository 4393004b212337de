#include "SercosSlaveSymbolFile.h"

#include <cstring>

#include "GlobalDebug.h"
#include "card.h"
#include "iosLib.h"
#include "sysLib.h"
#include "taskLib.h"

namespace {

// Debug log: the Sercos slave code, the symbol file.
constexpr int kDbgComponent = 5;
constexpr int kDbgModule = 14;
constexpr int kDbgLevel = 5;
constexpr int kDbgMask = static_cast<int>(0x80000000u);

#define SYMFILE_DEBUG(...)                                                                            \
  do {                                                                                                \
    if (CL_GlobalDebug::m_bGlobalDebug)                                                               \
      CL_GlobalDebug::InsertM(kDbgComponent, kDbgModule, kDbgLevel, kDbgMask, __LINE__, __VA_ARGS__); \
  } while (0)

constexpr char kSection[] = "GLOBAL SYMBOLS";
constexpr size_t kSectionChars = sizeof kSection - 1;
constexpr const char* kVolumes[] = {"ide0:\\", "ram0:\\"};
constexpr int kEsc = 0x1B;
// Address and separator: the columns shown before the name.
constexpr int kAddressChars = 8;
constexpr int kNameFilterColumn = 8;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

int32_t SercosConsoleCharsWaiting() {
  int n = 0;
  if (vx::ioctl(STD_IN, FIONREAD, reinterpret_cast<intptr_t>(&n)) != 0) return -1;
  return n;
}

int SercosConsoleWaitKey() {
  const int lPoll = sysClkRateGet() / 100 > 0 ? sysClkRateGet() / 100 : 1;
  for (;;) {
    const int32_t n = SercosConsoleCharsWaiting();
    if (n < 0) return kEsc;
    if (n > 0) {
      unsigned char c = 0;
      return vx::read(STD_IN, &c, 1) == 1 ? c : kEsc;
    }
    taskDelay(lPoll);
  }
}

CL_SercosSlaveSymbolFile::CL_SercosSlaveSymbolFile() : m_acPath(), m_bOpen(false), m_pFile(nullptr) {}

CL_SercosSlaveSymbolFile::~CL_SercosSlaveSymbolFile() { CloseFile(); }

bool CL_SercosSlaveSymbolFile::OpenFile(const char* pcFileName) {
  if (m_bOpen) return true;
  if (pcFileName != nullptr) {
    for (const char* pcVolume : kVolumes) {
      const int n = snprintf(m_acPath, sizeof m_acPath, "%s%s", pcVolume, pcFileName);
      // A name that does not fit is not cut to another file's name.
      if (n < 0 || n >= static_cast<int>(sizeof m_acPath)) break;
      m_pFile = vx::fopen(m_acPath, "r");
      if (m_pFile != nullptr) {
        m_bOpen = true;
        return true;
      }
    }
  }
  SYMFILE_DEBUG("EXIT  %s  -  file not available\n", "OpenFile");
  return false;
}

void CL_SercosSlaveSymbolFile::CloseFile() {
  if (m_pFile != nullptr) fclose(m_pFile);
  m_pFile = nullptr;
  m_bOpen = false;
}

bool CL_SercosSlaveSymbolFile::ReadLine(char* pcLine) {
  int n = 0;
  int c;
  while ((c = fgetc(m_pFile)) != EOF && c != '\n')
    if (n < kLineChars) pcLine[n++] = static_cast<char>(c);
  if (c == EOF && n == 0) return false;
  if (n > 0 && pcLine[n - 1] == '\r') --n;
  pcLine[n] = '\0';
  return true;
}

bool CL_SercosSlaveSymbolFile::SeekGlobalSymbols() {
  clearerr(m_pFile);
  if (fseek(m_pFile, 0, SEEK_SET) != 0) return false;
  char acLine[kLineChars + 1];
  while (ReadLine(acLine))
    if (strncmp(acLine, kSection, kSectionChars) == 0) return true;
  return false;
}

bool CL_SercosSlaveSymbolFile::SectionEnds(const char* pcLine) {
  return pcLine[0] == '[' || strncmp(pcLine, kSection, kSectionChars) == 0;
}

const char* CL_SercosSlaveSymbolFile::SymbolName(const char* pcLine, int* plLength) {
  const size_t ulLength = strlen(pcLine);
  if (ulLength >= 10 && pcLine[9] == '_' && pcLine[10] != '_') {
    int n = 0;
    while (pcLine[9 + n] != '\0' && pcLine[9 + n] != ' ') ++n;
    *plLength = n;
    return pcLine + 9;
  }
  if (ulLength >= 12 && pcLine[9] == ' ' && pcLine[10] == ' ' && pcLine[11] == '_' && pcLine[12] != '_') {
    *plLength = static_cast<int>(ulLength - 11);
    return pcLine + 11;
  }
  return nullptr;
}

bool CL_SercosSlaveSymbolFile::StringFind(const char* pcLine, const char* pcText, int lFirstColumn) {
  if (pcLine == nullptr || pcText == nullptr || lFirstColumn < 0) return false;
  const int lLine = static_cast<int>(strlen(pcLine));
  const int lText = static_cast<int>(strlen(pcText));
  for (int c = lFirstColumn; c + lText <= kFindColumns && c + lText <= lLine; ++c)
    if (strncmp(pcLine + c, pcText, static_cast<size_t>(lText)) == 0) return true;
  return false;
}

bool CL_SercosSlaveSymbolFile::ShowSymbol(const char* pcCommandLine) {
  if (!m_bOpen) {
    SYMFILE_DEBUG("EXIT  %s  -  file not opened\n", "ShowSymbol");
    return false;
  }
  if (pcCommandLine == nullptr || strncmp(pcCommandLine, "sd", 2) != 0) {
    SYMFILE_DEBUG("EXIT  %s  -  wrong command\n", "ShowSymbol");
    return false;
  }
  // The name from the fourth character up to a blank or the line end;
  // nothing but blanks may follow it.
  char acName[kLineChars + 1] = {};
  const char* p = strlen(pcCommandLine) > 3 ? pcCommandLine + 3 : "";
  int n = 0;
  while (*p != '\0' && !IsBlank(*p)) {
    if (n < kLineChars) acName[n++] = *p;
    ++p;
  }
  while (*p != '\0' && IsBlank(*p)) ++p;
  if (*p != '\0') {
    SYMFILE_DEBUG("EXIT  %s  -  too many parameters\n", "ShowSymbol");
    return false;
  }
  const char* pcName = acName[0] == '/' ? acName + 1 : acName;

  SeekGlobalSymbols();
  printf("Known Symbols:\n");
  char acLine[kLineChars + 1];
  int lShown = 0;
  bool bEnd = false;
  while (!bEnd && ReadLine(acLine)) {
    bEnd = SectionEnds(acLine);
    if (pcName[0] != '\0' && !StringFind(acLine, pcName, kNameFilterColumn)) continue;
    int lNameLength = 0;
    const char* pcSymbol = SymbolName(acLine, &lNameLength);
    if (pcSymbol == nullptr) continue;
    printf("%.*s/%.*s\n", kAddressChars + 1, acLine, lNameLength, pcSymbol);
    ++lShown;
    if (lShown == kFirstPage || (lShown > kFirstPage && (lShown - kFirstPage) % kPage == 0)) {
      printf("        Hit any key to continue ...");
      fflush(stdout);
      const int lKey = SercosConsoleWaitKey();
      printf("\n");
      if (lKey == kEsc) break;
    }
  }
  fflush(stdout);
  return true;
}

void CL_SercosSlaveSymbolFile::GetSymbolAddress(char* pcCommandLine) {
  if (!m_bOpen || pcCommandLine == nullptr || pcCommandLine[0] == '\0') return;
  char acResult[kResultChars + 1] = {};
  int n = 0;
  const char* p = pcCommandLine;
  // Room is kept for the closing newline.
  while (*p != '\0' && *p != '\n' && n < kResultChars - 1) {
    if (*p != '/') {
      acResult[n++] = *p++;
      continue;
    }
    ++p;
    char acName[kResultChars + 1] = {};
    int k = 0;
    while (*p != '\0' && *p != ' ' && *p != '\n') {
      if (k < kResultChars) acName[k++] = *p;
      ++p;
    }
    char acAddress[kAddressChars + 1] = {};
    if (k > 0 && FindAddress(acName, acAddress)) {
      for (int i = 0; i < kAddressChars && n < kResultChars - 1; ++i) acResult[n++] = acAddress[i];
    }
  }
  acResult[n++] = '\n';
  acResult[n] = '\0';
  memcpy(pcCommandLine, acResult, static_cast<size_t>(n) + 1);
}

bool CL_SercosSlaveSymbolFile::FindAddress(const char* pcName, char* pcAddress) {
  if (!SeekGlobalSymbols()) return false;
  char acLine[kLineChars + 1];
  bool bEnd = false;
  while (!bEnd && ReadLine(acLine)) {
    bEnd = SectionEnds(acLine);
    int lNameLength = 0;
    if (!StringFind(acLine, pcName, kNameFilterColumn) || SymbolName(acLine, &lNameLength) == nullptr) continue;
    memcpy(pcAddress, acLine, kAddressChars);
    pcAddress[kAddressChars] = '\0';
    return true;
  }
  return false;
}
