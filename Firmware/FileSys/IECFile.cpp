#include "IECFile.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <string>

#include "FileSys.h"
#include "FileSysDir.h"
#include "GlobalException.h"
#include "card.h"
#include "sysLib.h"

CL_IECFile* g_pIECFile = nullptr;

namespace {

constexpr const char kDefaultExt[] = ".DAT";

// A bare name goes to the card root with the default extension, also
// when it has one already; every other name stays as given.
std::string Completed(const char* pcName, const char* pcExt) {
  char ac[CL_FileSys::kPathChars];
  CL_FileSys::PrepareFileName(pcName, pcExt, ac, sizeof ac);
  return ac;
}

}  // namespace

CL_IECFile::CL_IECFile() {
  m_semLock = semBCreate(SEM_Q_FIFO, SEM_FULL);
  if (m_semLock == nullptr)
    throw CL_GlobalException(errno, "semBCreate failed", __PRETTY_FUNCTION__, __LINE__, "IEC file lock");
  HandleFileDesc(nullptr, kOpEmptyAll, 0);
  g_pIECFile = this;
}

CL_IECFile::~CL_IECFile() {
  HandleFileDesc(nullptr, kOpCloseAll, 0);
  if (g_pIECFile == this) g_pIECFile = nullptr;
  semDelete(m_semLock);
}

int CL_IECFile::Slot(int lHandle) {
  return lHandle >= kHandleFirst && lHandle < kHandleFirst + kSlots ? lHandle - kHandleFirst : -1;
}

// One second in the controller's ticks: the boot sets the system clock
// to the controller's rate.
bool CL_IECFile::TakeLock() { return semTake(m_semLock, sysClkRateGet()) == OK; }

int CL_IECFile::HandleFileDesc(FILE* pFile, int lOperation, int lArgument) {
  switch (lOperation) {
    case kOpEmptyAll:
      for (FILE*& p : m_apFile) p = nullptr;
      return 0;
    case kOpStore: {
      const int lLimit = lArgument < 0 ? 0 : lArgument > kSlots ? kSlots : lArgument;
      for (int i = 0; i < lLimit; i++) {
        if (m_apFile[i] == nullptr) {
          m_apFile[i] = pFile;
          return kHandleFirst + i;
        }
      }
      return 0;
    }
    case kOpEmptySlot:
      if (lArgument >= 0 && lArgument < kSlots) m_apFile[lArgument] = nullptr;
      return 0;
    default:
      for (FILE*& p : m_apFile) {
        if (p != nullptr) fclose(p);
        p = nullptr;
      }
      return 0;
  }
}

int CL_IECFile::Open(const char* pcName, const char* pcMode, bool bWrite) {
  if (pcName == nullptr) return kErrOpen;
  const std::string sName = Completed(pcName, kDefaultExt);
  if (!TakeLock()) return kErrLock;
  std::string sProbe = sName;
  if (bWrite && CL_FileSysDir::IsFileSystemFile(sProbe.data(), 0)) {
    semGive(m_semLock);
    return kErrFile;
  }
  FILE* pFile = vx::fopen(sName.c_str(), pcMode);
  if (pFile == nullptr) {
    semGive(m_semLock);
    return kErrOpen;
  }
  const int lHandle = HandleFileDesc(pFile, kOpStore, kSlots);
  if (lHandle == 0) fclose(pFile);
  semGive(m_semLock);
  return lHandle == 0 ? kErrNoSlot : lHandle;
}

int CL_IECFile::Open_ReadFile(const char* pcName) { return Open(pcName, "rb", false); }
int CL_IECFile::Open_WriteFile(const char* pcName) { return Open(pcName, "wb", true); }
int CL_IECFile::AppendToWriteFile(const char* pcName) { return Open(pcName, "ab", true); }

int CL_IECFile::Stream(int lHandle, FILE** ppFile) const {
  const int i = Slot(lHandle);
  if (i < 0) return kErrHandle;
  *ppFile = m_apFile[i];
  return *ppFile != nullptr ? 0 : kErrFile;
}

int CL_IECFile::ReadFromFileWithLen(int lHandle, void* pBuffer, int lLength) {
  FILE* pFile = nullptr;
  if (const int r = Stream(lHandle, &pFile)) return r;
  // A negative count is no count: nothing is read into the caller's buffer.
  if (lLength < 0 || (lLength > 0 && pBuffer == nullptr)) return kErrFile;
  if (lLength == 0) return 0;
  return static_cast<int>(fread(pBuffer, 1, static_cast<size_t>(lLength), pFile));
}

int CL_IECFile::ReadFromFile(int lHandle, void* pBuffer, int lLength) {
  const int r = ReadFromFileWithLen(lHandle, pBuffer, lLength);
  if (r < 0) return r;
  return r == lLength ? 0 : kErrFile;
}

int CL_IECFile::WriteToFile(int lHandle, const void* pData, int lLength) {
  FILE* pFile = nullptr;
  if (const int r = Stream(lHandle, &pFile)) return r;
  if (lLength < 0 || (lLength > 0 && pData == nullptr)) return kErrFile;
  if (lLength == 0) return 0;
  const size_t n = fwrite(pData, 1, static_cast<size_t>(lLength), pFile);
  // Out at once: a full volume is the program's short write now, not a
  // silent loss at the close.
  if (fflush(pFile) != 0) return kErrFile;
  return n == static_cast<size_t>(lLength) ? 0 : kErrFile;
}

int CL_IECFile::FileSeek(int lHandle, uint32_t ulOffset, int lOrigin) {
  FILE* pFile = nullptr;
  if (const int r = Stream(lHandle, &pFile)) return r;
  const int64_t llOffset = static_cast<int32_t>(ulOffset);
  const long lCurrent = ftell(pFile);
  if (lCurrent < 0 || fseek(pFile, 0, SEEK_END) != 0) return kErrSeek;
  const long lEnd = ftell(pFile);
  if (lEnd < 0) return kErrSeek;
  int64_t llTarget;
  switch (lOrigin) {
    case 0: llTarget = llOffset; break;
    case 1: llTarget = lCurrent + llOffset; break;
    case 2: llTarget = lEnd + llOffset; break;
    default: return kErrSeek;
  }
  if (llTarget < 0 || llTarget > lEnd || llTarget > INT_MAX) return kErrSeek;
  if (fseek(pFile, static_cast<long>(llTarget), SEEK_SET) != 0) return kErrSeek;
  const long lPos = ftell(pFile);
  return lPos < 0 || lPos > INT_MAX ? kErrSeek : static_cast<int>(lPos);
}

int CL_IECFile::CloseFile(int lHandle) {
  const int i = Slot(lHandle);
  if (i < 0) return kErrHandle;
  if (!TakeLock()) return kErrLock;
  FILE* pFile = m_apFile[i];
  HandleFileDesc(nullptr, kOpEmptySlot, i);
  const int r = pFile != nullptr && fclose(pFile) != 0 ? kErrClose : 0;
  semGive(m_semLock);
  return r;
}

int CL_IECFile::DeleteFile(const char* pcName) {
  if (g_pFileSys == nullptr || pcName == nullptr) return kErrDelete;
  std::string sProbe = Completed(pcName, "");
  if (CL_FileSysDir::IsFileSystemFile(sProbe.data(), 1)) return kErrFile;
  // The remove takes an empty directory too: never one of the system's.
  sProbe = Completed(pcName, "");
  if (CL_FileSysDir::IsFileSystemDir(sProbe.data())) return kErrFile;
  return vx::remove(Completed(pcName, kDefaultExt).c_str()) == 0 ? 0 : kErrDelete;
}

void CL_IECFile::CloseIECFiles() {
  HandleFileDesc(nullptr, kOpCloseAll, 0);
  semGive(m_semLock);
}

int CL_IECFile::GetNumOfOpenFiles() const {
  int n = 0;
  for (FILE* p : m_apFile) n += p != nullptr;
  return n;
}

int CL_IECFile::GiveSemaphore() { return semGive(m_semLock) == OK ? 0 : -1; }

extern "C" {

int IecOpen_ReadFile(const char* pcName) { return g_pIECFile ? g_pIECFile->Open_ReadFile(pcName) : -1; }
int IecOpen_WriteFile(const char* pcName) { return g_pIECFile ? g_pIECFile->Open_WriteFile(pcName) : -1; }
int IecAppendToWriteFile(const char* pcName) { return g_pIECFile ? g_pIECFile->AppendToWriteFile(pcName) : -1; }
int IecReadFromFile(int lHandle, uint8_t* pBuffer, int lLength) {
  return g_pIECFile ? g_pIECFile->ReadFromFile(lHandle, pBuffer, lLength) : -1;
}
int IecReadFromFileWithLen(int lHandle, uint8_t* pBuffer, int lLength) {
  return g_pIECFile ? g_pIECFile->ReadFromFileWithLen(lHandle, pBuffer, lLength) : -1;
}
int IecWriteToFile(int lHandle, const uint8_t* pData, int lLength) {
  return g_pIECFile ? g_pIECFile->WriteToFile(lHandle, pData, lLength) : -1;
}
int IecFileSeek(int lHandle, uint32_t ulOffset, int lOrigin) {
  return g_pIECFile ? g_pIECFile->FileSeek(lHandle, ulOffset, lOrigin) : -1;
}
int IecCloseFile(int lHandle) { return g_pIECFile ? g_pIECFile->CloseFile(lHandle) : -1; }
int IecDeleteFile(const char* pcName) { return g_pIECFile ? g_pIECFile->DeleteFile(pcName) : -1; }

int GiveSema(void) {
  if (g_pIECFile == nullptr) {
    printf("no IEC file object\n");
    return -1;
  }
  return g_pIECFile->GiveSemaphore();
}

}  // extern "C"
