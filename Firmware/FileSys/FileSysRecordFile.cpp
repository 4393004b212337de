#include "FileSysRecordFile.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <sstream>

#include "FileSys.h"
#include "card.h"

namespace {

// Copies what fits of s into lSize bytes; false when s was cut.
bool CopyBounded(char* pcTo, int lSize, const std::string& s) {
  if (pcTo == nullptr || lSize <= 0) return true;
  size_t ul = s.size() < static_cast<size_t>(lSize) ? s.size() : static_cast<size_t>(lSize - 1);
  memcpy(pcTo, s.data(), ul);
  pcTo[ul] = '\0';
  return ul == s.size();
}

}  // namespace

// ---- loading -------------------------------------------------------------

CL_FileSysRecordFile::CL_FileSysRecordFile(const char* pcPath) {
  // A file shorter than the header area holds no record part to read
  // (and a negative part length must never reach the allocation).
  int lSize = CL_FileSys::GibFileGroesse(pcPath);
  if (lSize < kRecordStart) {
    m_lStatus = ERR_FILESYS_RECORD_FILE;
    return;
  }
  FILE* pFile = vx::fopen(pcPath, "rb");
  if (pFile == nullptr) {
    m_lStatus = ERR_FILESYS_RECORD_FILE;
    return;
  }
  std::string sRecords;
  try {
    sRecords.resize(static_cast<size_t>(lSize - kRecordStart));
  } catch (const std::bad_alloc&) {
    fclose(pFile);
    m_lStatus = ERR_FILESYS_RECORD_FILE;
    return;
  }
  size_t ulRead = 0;
  if (fseek(pFile, kRecordStart, SEEK_SET) == 0) ulRead = fread(sRecords.data(), 1, sRecords.size(), pFile);
  fclose(pFile);
  // A short read keeps what was read and no filler.
  sRecords.resize(ulRead);
  m_pStream = new (std::nothrow) std::istringstream(std::move(sRecords));
  if (m_pStream == nullptr) {
    m_lStatus = ERR_FILESYS_RECORD_FILE;
    return;
  }
  m_lStatus = LeseHeader(pcPath);
}

CL_FileSysRecordFile::~CL_FileSysRecordFile() { delete m_pStream; }

int CL_FileSysRecordFile::SetzeAufAnfang() {
  if (m_pStream != nullptr && !m_pStream->fail()) m_pStream->seekg(0);
  return ORIM_ERR_OK;
}

// ---- configuration records -----------------------------------------------

CL_FileSysKonfigFile::CL_FileSysKonfigFile(const char* pcPath) : CL_FileSysRecordFile(pcPath) {}

int CL_FileSysKonfigFile::LeseKonfig(uint32_t* pulLogAdr, std::string* psName, uint32_t* pulValue) {
  *pulLogAdr = 0;
  psName->clear();
  *pulValue = 0;
  if (m_pStream == nullptr) return ERR_FILESYS_FORMAT;
  std::istream& is = *m_pStream;
  unsigned ul = 0;
  if (is >> std::hex >> ul) {
    *pulLogAdr = ul;
    if (is >> *psName && is >> std::hex >> ul) {
      *pulValue = ul;
      return ORIM_ERR_OK;
    }
  }
  is.clear();
  return ERR_FILESYS_FORMAT;
}

int CL_FileSysKonfigFile::LeseStDatensatz(int* plLogAdr, char* pcName, int* plValue, int lNameSize) {
  uint32_t ulLogAdr = 0;
  uint32_t ulValue = 0;
  std::string sName;
  int lResult = LeseKonfig(&ulLogAdr, &sName, &ulValue);
  if (plLogAdr != nullptr) *plLogAdr = static_cast<int>(ulLogAdr);
  if (plValue != nullptr) *plValue = static_cast<int>(ulValue);
  if (!CopyBounded(pcName, lNameSize, sName)) lResult = ERR_FILESYS_FORMAT;
  return lResult;
}

int CL_FileSysKonfigFile::Suche(int lLogAdr, bool bFromStart) {
  if (m_pStream == nullptr) return 0;
  // Noted on the buffer itself, so also a stream at its end comes back.
  std::streampos pos = m_pStream->rdbuf()->pubseekoff(0, std::ios::cur, std::ios::in);
  if (bFromStart) {
    m_pStream->clear();
    m_pStream->seekg(0);
  }
  int lFound = 0;
  uint32_t ulLogAdr = 0;
  uint32_t ulValue = 0;
  std::string sName;
  while (LeseKonfig(&ulLogAdr, &sName, &ulValue) == ORIM_ERR_OK) {
    if (((ulLogAdr ^ static_cast<uint32_t>(lLogAdr)) & 0xFFFF0000u) == 0) {
      lFound = 1;
      break;
    }
  }
  m_pStream->clear();
  m_pStream->seekg(pos);
  return lFound;
}

int CL_FileSysKonfigFile::LogAdrVorhandenVonAktuellPos(int lLogAdr) { return Suche(lLogAdr, false); }

int CL_FileSysKonfigFile::LogAdrVorhanden(int lLogAdr) { return Suche(lLogAdr, true); }

// ---- parameter records ---------------------------------------------------

CL_FileSysParFile::CL_FileSysParFile(const char* pcPath) : CL_FileSysRecordFile(pcPath) {}

int CL_FileSysParFile::LeseStDatensatz(int* plLogAdr, int* plValue, char* pcText, int lTextSize) {
  if (plLogAdr != nullptr) *plLogAdr = 0;
  if (plValue != nullptr) *plValue = 0;
  if (pcText != nullptr && lTextSize > 0) pcText[0] = '\0';
  if (m_pStream == nullptr) return ERR_FILESYS_FORMAT;
  std::istream& is = *m_pStream;
  unsigned ul = 0;
  if (is >> std::hex >> ul) {
    if (plLogAdr != nullptr) *plLogAdr = static_cast<int>(ul);
    if (is >> std::dec >> ul) {
      if (plValue != nullptr) *plValue = static_cast<int>(ul);
      // Nothing skipped: the text keeps its leading blank and a CR.
      char ac[kTextBuffer];
      is.getline(ac, sizeof ac);
      bool bFits = CopyBounded(pcText, lTextSize, ac);
      if (!is.fail()) return bFits ? ORIM_ERR_OK : ERR_FILESYS_FORMAT;
    }
  }
  is.clear();
  return ERR_FILESYS_FORMAT;
}
