#include "FileSysTransfer.h"

#include <cstring>

#include "FileSys.h"
#include "FileSysHeader.h"
#include "GlobalDebug.h"
#include "card.h"

int32_t lFileSysTransferInstanzCount = 0;

// One trace line of the transfers at level 8, only while debugging is on.
#define FILESYS_TRANSFER_TRACE(...)                                                                          \
  do {                                                                                                       \
    if (CL_GlobalDebug::m_bGlobalDebug)                                                                      \
      CL_GlobalDebug::InsertM(CL_FileSysTransfer::kDebugComponent, CL_FileSysTransfer::kDebugModule, 8,      \
                              0x80000000, __LINE__, __VA_ARGS__);                                            \
  } while (0)

namespace {

unsigned Address(const void* p) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(p)); }

}  // namespace

CL_FileSysTransfer::CL_FileSysTransfer() {
  lFileSysTransferInstanzCount++;
  FILESYS_TRANSFER_TRACE("CL_FileSysTransfer::CL_FileSysTransfer() nur init-> 0x%x/%d\n", Address(this),
                         lFileSysTransferInstanzCount);
}

CL_FileSysTransfer::CL_FileSysTransfer(char* pcPath, CL_FileSysHeader* pHeader, E_Zugriffsart eMode, bool bCrc)
    : m_pcSchreibModus("ab") {
  lFileSysTransferInstanzCount++;
  FILESYS_TRANSFER_TRACE("CL_FileSysTransfer::CL_FileSysTransfer() pcDateiname %s/%x mode %d crc %d -> %d\n",
                         pcPath != nullptr ? pcPath : "", Address(this), static_cast<int>(eMode), bCrc ? 1 : 0,
                         lFileSysTransferInstanzCount);
  if (pHeader == nullptr || pcPath == nullptr) {
    m_lStatus = eMode == Schreiben ? ERR_FILESYS_HEADER_WRITE : ERR_FILESYS_HEADER_READ;
    return;
  }
  if (eMode == Schreiben) {
    m_lStatus = pHeader->SchreibHeader(pcPath);
    SchreibDateiStart(nullptr, 0, true, pcPath);
  } else if (eMode == Lesen) {
    m_lStatus = pHeader->LeseHeader(pcPath);
    m_bLeseGesetzt = true;
    m_prwfileLesen = vx::fopen(pcPath, m_pcLeseModus);
    if (m_prwfileLesen == nullptr) return;
    int c;
    while ((c = getc(m_prwfileLesen)) != EOF && c != '\n') {
    }
  }
}

CL_FileSysTransfer::~CL_FileSysTransfer() {
  lFileSysTransferInstanzCount--;
  FILESYS_TRANSFER_TRACE("CL_FileSysTransfer::~CL_FileSysTransfer() 0x%x/%d\n", Address(this),
                         lFileSysTransferInstanzCount);
  CloseRead();
  CloseWrite();
}

void CL_FileSysTransfer::CloseRead() {
  if (m_prwfileLesen != nullptr) fclose(m_prwfileLesen);
  m_prwfileLesen = nullptr;
  m_bLeseGesetzt = false;
}

void CL_FileSysTransfer::CloseWrite() {
  if (m_prwfileSchreiben != nullptr) fclose(m_prwfileSchreiben);
  m_prwfileSchreiben = nullptr;
  m_bSchreibFehler = false;
}

// ---- read side ------------------------------------------------------------

int CL_FileSysTransfer::LeseDateiStart(char* pcBuffer, int* plLength, bool* pbWeitereDaten, char* pcPath) {
  FILESYS_TRANSFER_TRACE("CL_FileSysTransfer::LeseDateiStart() pcDateiname %s/%x\n", pcPath != nullptr ? pcPath : "",
                         Address(this));
  if (m_bLeseGesetzt) return ERR_FILESYS_TRANSFER_READ_FILE;
  m_bLeseGesetzt = true;
  m_prwfileLesen = pcPath != nullptr ? vx::fopen(pcPath, m_pcLeseModus) : nullptr;
  if (m_prwfileLesen == nullptr) return ERR_FILESYS_TRANSFER_READ_FILE;
  return Lese(pcBuffer, plLength, pbWeitereDaten);
}

int CL_FileSysTransfer::LeseDatei(char* pcBuffer, int* plLength, bool* pbWeitereDaten) {
  FILESYS_TRANSFER_TRACE("CL_FileSysTransfer::LeseDatei() %x\n", Address(this));
  if (m_prwfileLesen == nullptr) return ERR_FILESYS_TRANSFER_READ_FILE;
  return Lese(pcBuffer, plLength, pbWeitereDaten);
}

int CL_FileSysTransfer::Lese(char* pcBuffer, int* plLength, bool* pbWeitereDaten) {
  // The length says how much the caller's buffer holds: a negative one
  // would read past any buffer.
  if (plLength == nullptr || pbWeitereDaten == nullptr || *plLength < 0 || (pcBuffer == nullptr && *plLength > 0))
    return ERR_FILESYS_TRANSFER_READ;
  const size_t ulWanted = static_cast<size_t>(*plLength);
  const size_t ulRead = fread(pcBuffer, 1, ulWanted, m_prwfileLesen);
  if (ulRead == ulWanted) {
    *pbWeitereDaten = true;
    return ORIM_ERR_OK;
  }
  const bool bEnd = feof(m_prwfileLesen) != 0 && ferror(m_prwfileLesen) == 0;
  CloseRead();
  *pbWeitereDaten = false;
  if (!bEnd) {
    *plLength = 0;
    return ERR_FILESYS_TRANSFER_READ;
  }
  *plLength = static_cast<int>(ulRead);
  return ORIM_ERR_OK;
}

// ---- write side -----------------------------------------------------------

int CL_FileSysTransfer::SchreibDateiStart(char* pcData, int lLength, bool bKeep, char* pcPath) {
  FILESYS_TRANSFER_TRACE("CL_FileSysTransfer::SchreibDateiStart() pcDateiname %s/%x\n",
                         pcPath != nullptr ? pcPath : "", Address(this));
  if (m_prwfileSchreiben != nullptr) return ERR_FILESYS_TRANSFER_WRITE;
  if (pcPath == nullptr || strnlen(pcPath, kWritePathMin) < static_cast<size_t>(kWritePathMin))
    return ERR_FILESYS_TRANSFER_WRITE_FILE;
  m_prwfileSchreiben = vx::fopen(pcPath, m_pcSchreibModus);
  if (m_prwfileSchreiben == nullptr) return ERR_FILESYS_TRANSFER_WRITE_FILE;
  // Unbuffered, so a full card shows in the chunk that did not fit.
  setvbuf(m_prwfileSchreiben, nullptr, _IONBF, 0);
  return Schreib(pcData, lLength, bKeep);
}

int CL_FileSysTransfer::SchreibDatei(char* pcData, int lLength, bool bKeep) {
  FILESYS_TRANSFER_TRACE("CL_FileSysTransfer::SchreibDatei() %x\n", Address(this));
  // After a short write the file has a gap: nothing more goes after it.
  if (m_prwfileSchreiben == nullptr || m_bSchreibFehler) return ERR_FILESYS_TRANSFER_WRITE_FILE;
  return Schreib(pcData, lLength, bKeep);
}

int CL_FileSysTransfer::Schreib(const char* pcData, int lLength, bool bKeep) {
  if (lLength < 0 || (pcData == nullptr && lLength > 0)) return ERR_FILESYS_TRANSFER_WRITE;
  if (lLength > 0 && fwrite(pcData, 1, static_cast<size_t>(lLength), m_prwfileSchreiben) != static_cast<size_t>(lLength)) {
    m_bSchreibFehler = true;
    return ERR_FILESYS_TRANSFER_WRITE;
  }
  if (!bKeep) {
    FILE* pFile = m_prwfileSchreiben;
    m_prwfileSchreiben = nullptr;
    if (fclose(pFile) != 0) return ERR_FILESYS_TRANSFER_WRITE;
  }
  return ORIM_ERR_OK;
}
