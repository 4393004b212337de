#include "FileSysOrimIni.h"

#include <sys/stat.h>

#include <cstdio>
#include <new>
#include <string>

#include "GlobalException.h"
#include "SysMem.h"
#include "card.h"

namespace {

constexpr const char* kTextRead = "Aus ORIM-Ini-Datei konnte nicht gelesen werden";
constexpr const char* kTextWrite = "Datei konnte nicht erzeugt werden";
constexpr int kShellParameterCapacity = 10;

struct FileCloser {
  void operator()(FILE* pFile) const {
    if (pFile != nullptr) fclose(pFile);
  }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// The file the new contents go to first: the name with its last
// character replaced, never the name itself.
std::string AsideName(const std::string& sName) {
  std::string s = sName;
  s.back() = s.back() == '_' ? '~' : '_';
  return s;
}

}  // namespace

CL_FileSysOrimIni::CL_FileSysOrimIni(int lParameterCapacity) : m_lParameterCapacity(lParameterCapacity) {}

CL_FileSysOrimIni::CL_FileSysOrimIni(const char* pcFileName, int lParameterCapacity)
    : m_lParameterCapacity(lParameterCapacity) {
  Read(pcFileName);
}

CL_FileSysOrimIni::~CL_FileSysOrimIni() {
  while (!m_vEntries.empty()) m_vEntries.pop_back();
}

void CL_FileSysOrimIni::Read(const char* pcFileName) {
  auto Fail = [&](int lLine) {
    m_vEntries.clear();
    throw CL_GlobalException(ERR_FILESYS_INI_READ, kTextRead, __PRETTY_FUNCTION__, lLine, pcFileName);
  };
  struct stat st;
  if (pcFileName == nullptr || vx::stat(pcFileName, &st) != 0 || st.st_size < 0) Fail(__LINE__);
  // The line buffer holds the whole file, so no line is cut; its size
  // comes from the card and must not reach the allocation that halts.
  const size_t ulBuffer = static_cast<size_t>(st.st_size) + 1;
  if (!SysMemOutsideSizeFits(ulBuffer)) Fail(__LINE__);
  FilePtr pFile(vx::fopen(pcFileName, "r"));
  if (pFile == nullptr) return;
  std::string sLine;
  sLine.reserve(ulBuffer);
  for (;;) {
    sLine.clear();
    int c = EOF;
    // A file grown since its size was read splits a line at the buffer's
    // end instead of growing it.
    while (sLine.size() + 1 < ulBuffer && (c = getc(pFile.get())) != EOF && c != '\n')
      sLine.push_back(static_cast<char>(c));
    if (ferror(pFile.get())) Fail(__LINE__);
    if (c == EOF && sLine.empty()) break;
    if (!sLine.empty() && sLine.back() == '\r') sLine.pop_back();
    // Each line becomes an object of its own: a file of many short lines
    // must not exhaust the heap either.
    if (!SysMemOutsideSizeFits(sizeof(CL_FileSysOrimIniFileEntry) + 2 * sLine.size() + 64)) Fail(__LINE__);
    AddEntry(sLine.c_str());
    if (c == EOF) break;
  }
}

CL_FileSysOrimIniFileEntry* CL_FileSysOrimIni::GetEntry(int lIndex) const {
  if (lIndex < 0 || lIndex >= GetCountEntries()) return nullptr;
  return m_vEntries[static_cast<size_t>(lIndex)].get();
}

void CL_FileSysOrimIni::AddEntry(const char* pcLine) {
  m_vEntries.push_back(std::make_unique<CL_FileSysOrimIniFileEntry>(pcLine, m_lParameterCapacity));
}

void CL_FileSysOrimIni::RemoveEntry(int lIndex) {
  if (lIndex < 0 || lIndex >= GetCountEntries()) return;
  m_vEntries.erase(m_vEntries.begin() + lIndex);
}

void CL_FileSysOrimIni::WriteToFile(const char* pcFileName) const {
  auto Fail = [&](int lLine) {
    throw CL_GlobalException(ERR_FILESYS_INI_WRITE, kTextWrite, __PRETTY_FUNCTION__, lLine, pcFileName);
  };
  if (pcFileName == nullptr || pcFileName[0] == '\0') Fail(__LINE__);
  const std::string sAside = AsideName(pcFileName);
  FILE* pFile = vx::fopen(sAside.c_str(), "wb");
  if (pFile == nullptr) Fail(__LINE__);
  for (const auto& pEntry : m_vEntries) {
    if (pEntry->GetEntryType() == CL_FileSysOrimIniFileEntry::kTypeCommand) {
      fputs(pEntry->GetCommand(), pFile);
      for (int i = 0; i < pEntry->CountParameters(); i++) {
        fputs(pEntry->GetParameter(i), pFile);
        fputc(';', pFile);
      }
    } else {
      fputs(pEntry->GetFullEntry(), pFile);
    }
    fputs("\r\n", pFile);
  }
  bool bWritten = !ferror(pFile);
  // The close writes what is still buffered: its failure is a write failure.
  if (fclose(pFile) != 0) bWritten = false;
  if (!bWritten || host::cardReplace(sAside.c_str(), pcFileName) != 0) {
    vx::remove(sAside.c_str());
    Fail(__LINE__);
  }
}

extern "C" int OrimIniCheck(const char* pcFileName) {
  if (pcFileName == nullptr) {
    printf("OrimIniCheck \"file\": reads the typed ini file and writes it to \"file.out\"\n");
    return -1;
  }
  int lResult = 0;
  try {
    CL_FileSysOrimIni ini(pcFileName, kShellParameterCapacity);
    const std::string sOut = std::string(pcFileName) + ".out";
    ini.WriteToFile(sOut.c_str());
    printf("OrimIniCheck: %d entries written to %s\n", ini.GetCountEntries(), sOut.c_str());
  } catch (const CL_GlobalException& e) {
    printf("OrimIniCheck: error %d %s\n", e.GetErrorNumber(), e.GetDescription());
    lResult = -1;
  } catch (const std::bad_alloc&) {
    printf("OrimIniCheck: out of memory\n");
    lResult = -1;
  }
  fflush(stdout);
  return lResult;
}
