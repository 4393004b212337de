#include "FileSysHeader.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <sstream>

#include "FileSys.h"
#include "card.h"
#include "taskLib.h"

namespace {

constexpr const char* kLineFormat = "%s %s %2x %8x %8d %s\n";
// The longest line: every number at its widest, LF included.
constexpr int kLineMax = CL_FileSysHeader::kNameChars + CL_FileSysHeader::kTypChars + CL_FileSysHeader::kTextChars +
                         8 + 8 + 11 + 5 + 2;

// Stores a string field in its fixed form: refused when too long, else
// padded with blanks to the full width.
void SetFixed(char* pcField, int lWidth, const char* pcValue) {
  if (pcValue == nullptr) return;
  size_t ulLen = strlen(pcValue);
  if (ulLen > static_cast<size_t>(lWidth)) return;
  memcpy(pcField, pcValue, ulLen);
  memset(pcField + ulLen, ' ', static_cast<size_t>(lWidth) - ulLen);
  pcField[lWidth] = '\0';
}

// A word read from the window counts its NUL padding toward its length,
// as the reader of the original files did; a longer word or one with a
// character above 127 makes the header malformed.
bool WordFits(const std::string& s, size_t ulMax) {
  if (s.size() > ulMax) return false;
  for (unsigned char c : s)
    if (c > 127) return false;
  return true;
}

// The word up to its first NUL; WordFits has bounded it by the field.
void StoreWord(char* pcField, const std::string& s) { strcpy(pcField, s.c_str()); }

struct FileCloser {
  void operator()(FILE* pFile) const {
    if (pFile != nullptr) fclose(pFile);
  }
};

}  // namespace

CL_FileSysHeader::CL_FileSysHeader() {
  memset(m_acText, ' ', kTextChars);
  m_acText[kTextChars] = '\0';
  m_acDateiTyp[0] = '\0';
  m_acDateiname[0] = '\0';
}

void CL_FileSysHeader::SetText(const char* pcText) { SetFixed(m_acText, kTextChars, pcText); }

void CL_FileSysHeader::SetDateiname(const char* pcName) { SetFixed(m_acDateiname, kNameChars, pcName); }

void CL_FileSysHeader::SetDateiTyp(const char* pcTyp) { SetFixed(m_acDateiTyp, kTypChars, pcTyp); }

void CL_FileSysHeader::SetTypVersion(int lVersion) {
  if (lVersion <= kTypVersionMax) m_lTypVersion = lVersion;
}

void CL_FileSysHeader::SetDateinameInclusiveExtension(const char* pcPath) {
  char acFile[CL_FileSys::kPathChars];
  char acExt[CL_FileSys::kPathChars];
  CL_FileSys::SeparateFullPath(pcPath, nullptr, nullptr, acFile, acExt);
  char* pcDot = strchr(acFile, '.');
  if (pcDot != nullptr) *pcDot = '\0';
  acFile[kNameChars] = '\0';
  acExt[kTypChars] = '\0';
  SetDateiname(acFile);
  SetDateiTyp(acExt);
}

int CL_FileSysHeader::SchreibHeaderToBuffer(char* pcBuffer, int lSize) const {
  if (pcBuffer == nullptr || lSize <= 0) return 0;
  int n = snprintf(pcBuffer, static_cast<size_t>(lSize), kLineFormat, m_acDateiname, m_acDateiTyp,
                   static_cast<unsigned>(m_lTypVersion), static_cast<unsigned>(m_lZeitmarke), m_lFirmwVersion,
                   m_acText);
  if (n < 0) {
    pcBuffer[0] = '\0';
    return 0;
  }
  return n < lSize ? n : lSize - 1;
}

std::string CL_FileSysHeader::GetHeaderOhneUmbruch() const {
  char ac[kLineBuffer];
  SchreibHeaderToBuffer(ac, sizeof ac);
  ac[strcspn(ac, "\r\n")] = '\0';
  return ac;
}

int CL_FileSysHeader::SchreibHeader(const char* pcPath) const {
  if (pcPath == nullptr) return ERR_FILESYS_HEADER_WRITE;
  char ac[kLineMax + 1];
  int n = SchreibHeaderToBuffer(ac, sizeof ac);
  FILE* pFile = vx::fopen(pcPath, "wb");
  if (pFile == nullptr) return ERR_FILESYS_HEADER_WRITE;
  bool bWritten = fwrite(ac, 1, static_cast<size_t>(n), pFile) == static_cast<size_t>(n);
  // The close writes the buffered line: its failure is a write failure.
  if (fclose(pFile) != 0) bWritten = false;
  return bWritten ? ORIM_ERR_OK : ERR_FILESYS_HEADER_WRITE;
}

int CL_FileSysHeader::LeseHeader(const char* pcPath) {
  if (pcPath == nullptr) return ERR_FILESYS_HEADER_READ;
  std::unique_ptr<FILE, FileCloser> pFile(vx::fopen(pcPath, "rb"));
  if (pFile == nullptr) return ERR_FILESYS_HEADER_READ;
  // The first line up to its LF, at most the window; NULs fill the rest.
  std::string sWindow(kWindowChars, '\0');
  for (int i = 0; i < kWindowChars; i++) {
    int c = getc(pFile.get());
    if (c == EOF || c == '\n') break;
    sWindow[static_cast<size_t>(i)] = static_cast<char>(c);
  }
  pFile.reset();

  std::istringstream* pStream = new (std::nothrow) std::istringstream(sWindow);
  if (pStream == nullptr) return ERR_FILESYS_HEADER_READ;
  std::istringstream& is = *pStream;
  std::string sName, sTyp, sText;
  unsigned ul = 0;
  is >> sName >> sTyp;
  if (is >> std::hex >> ul) m_lTypVersion = static_cast<int32_t>(ul);
  if (is >> std::hex >> ul) m_lZeitmarke = static_cast<int32_t>(ul);
  if (is >> std::dec >> ul) m_lFirmwVersion = static_cast<int32_t>(ul);
  is >> sText;
  // A failure at the end of the window is an empty text field.
  bool bFailed = is.fail() && !is.eof();
  // The stream goes with other tasks held off, as every release of the
  // reader's temporary memory does.
  taskLock();
  delete pStream;
  taskUnlock();

  if (bFailed || !WordFits(sName, kNameChars) || !WordFits(sTyp, kTypChars) || !WordFits(sText, kTextChars))
    return ERR_FILESYS_FORMAT;
  StoreWord(m_acDateiname, sName);
  StoreWord(m_acDateiTyp, sTyp);
  StoreWord(m_acText, sText);
  return ORIM_ERR_OK;
}
