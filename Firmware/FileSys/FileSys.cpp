#include "FileSys.h"

#include <fcntl.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "Diag.h"
#include "GlobalDebug.h"
#include "card.h"
#include "iosLib.h"

CL_FileSys* g_pFileSys = nullptr;

namespace {

constexpr const char* kRoot = "ide0:";
constexpr const char* kControllerImage = "ide0:\\kel7.out";

// ENTRY and EXIT lines of an operation at level 5.
class Trace {
 public:
  explicit Trace(const char* pcFunction) : m_pcFunction(pcFunction) {
    if (CL_GlobalDebug::m_bGlobalDebug)
      CL_GlobalDebug::InsertM(CL_FileSys::kDebugComponent, CL_FileSys::kDebugModule, 5, 0x80000000, __LINE__,
                              "ENTRY %s\n", m_pcFunction);
  }
  ~Trace() {
    if (CL_GlobalDebug::m_bGlobalDebug)
      CL_GlobalDebug::InsertM(CL_FileSys::kDebugComponent, CL_FileSys::kDebugModule, 5, 0x80000000, __LINE__,
                              "EXIT  %s\n", m_pcFunction);
  }
  Trace(const Trace&) = delete;
  Trace& operator=(const Trace&) = delete;

 private:
  const char* m_pcFunction;
};

void Detail(int lLine, const char* pcFormat, const char* pcText) {
  if (CL_GlobalDebug::m_bGlobalDebug)
    CL_GlobalDebug::InsertM(CL_FileSys::kDebugComponent, CL_FileSys::kDebugModule, 8, 0x80000000, lLine, pcFormat,
                            pcText);
}

// Copies at most lSize - 1 characters of pcFrom[0, lLen) and ends them.
void CopyPart(char* pcTo, const char* pcFrom, size_t ulLen, int lSize = CL_FileSys::kPathChars) {
  if (pcTo == nullptr || lSize <= 0) return;
  size_t ul = ulLen < static_cast<size_t>(lSize - 1) ? ulLen : static_cast<size_t>(lSize - 1);
  memcpy(pcTo, pcFrom, ul);
  pcTo[ul] = '\0';
}

void Prepare(bool bStd, const char* pcName, const char* pcExt, char* pcOut, int lSize) {
  if (pcOut == nullptr || lSize <= 0) return;
  if (pcName == nullptr) {
    pcOut[0] = '\0';
  } else if (bStd) {
    snprintf(pcOut, static_cast<size_t>(lSize), "%s\\%s%s", kRoot, pcName, pcExt != nullptr ? pcExt : "");
  } else {
    CopyPart(pcOut, pcName, strlen(pcName), lSize);
  }
}

// The name from its first '\' on, the whole name without one: the text a
// diagnosis message shows of a card file.
const char* FromFirstBackslash(const char* pcName) {
  const char* pc = strchr(pcName, '\\');
  return pc != nullptr ? pc : pcName;
}

void DiagFile(int lCode, int lLogAdr, const char* pcName) {
  if (g_pDiag != nullptr) g_pDiag->InsertMsg(lCode, lLogAdr, GLOBAL_MSG_TYPE_0X1000, FromFirstBackslash(pcName));
}

struct FileCloser {
  void operator()(FILE* pFile) const {
    if (pFile != nullptr) fclose(pFile);
  }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

}  // namespace

CL_FileSys::CL_FileSys() : m_pcRoot(new char[strlen(kRoot) + 1]) {
  strcpy(m_pcRoot, kRoot);
  g_pFileSys = this;
}

CL_FileSys::~CL_FileSys() {
  // Nobody may reach a deleted service through the global pointer.
  if (g_pFileSys == this) g_pFileSys = nullptr;
  delete[] m_pcRoot;
}

// ---- name handling --------------------------------------------------------

bool CL_FileSys::IsStdFileName(const char* pcName) {
  if (pcName == nullptr) return false;
  size_t ulLen = strnlen(pcName, kStdNameCharsMax + 1);
  return ulLen >= 1 && ulLen <= kStdNameCharsMax && IsStdFileNameWithoutLenTest(pcName);
}

bool CL_FileSys::IsStdFileNameWithoutLenTest(const char* pcName) {
  return pcName != nullptr && strpbrk(pcName, ":\\/") == nullptr;
}

void CL_FileSys::PrepareFileName(const char* pcName, const char* pcExt, char* pcOut, int lSize) {
  Prepare(IsStdFileName(pcName), pcName, pcExt, pcOut, lSize);
}

void CL_FileSys::PrepareFileNameWithoutLenTest(const char* pcName, const char* pcExt, char* pcOut, int lSize) {
  Prepare(IsStdFileNameWithoutLenTest(pcName), pcName, pcExt, pcOut, lSize);
}

void CL_FileSys::SeparateFullPath(const char* pcFull, char* pcDevice, char* pcDir, char* pcFile, char* pcExt) {
  for (char* pc : {pcDevice, pcDir, pcFile, pcExt})
    if (pc != nullptr) pc[0] = '\0';
  if (pcFull == nullptr) return;
  const char* pcColon = strchr(pcFull, ':');
  const char* pcBackslash = strrchr(pcFull, '\\');
  const char* pcDot = strrchr(pcFull, '.');
  if (pcColon != nullptr) {
    CopyPart(pcDevice, pcFull, static_cast<size_t>(pcColon + 1 - pcFull));
    if (pcBackslash != nullptr)
      CopyPart(pcDir, pcFull, static_cast<size_t>(pcBackslash - pcFull));
    else
      CopyPart(pcDir, pcFull, static_cast<size_t>(pcColon + 1 - pcFull));
  } else {
    CopyPart(pcFile, pcFull, strlen(pcFull));
  }
  if (pcBackslash != nullptr) CopyPart(pcFile, pcBackslash + 1, strlen(pcBackslash + 1));
  if (pcDot != nullptr) CopyPart(pcExt, pcDot + 1, strlen(pcDot + 1));
}

int CL_FileSys::AppendSlashIfNessacary(const char* pcPath, char* pcOut) {
  if (pcPath == nullptr || pcOut == nullptr) return ERR_FILESYS_PARAMETER;
  size_t ulLen = strlen(pcPath);
  bool bSlash = ulLen > 0 && (pcPath[ulLen - 1] == '/' || pcPath[ulLen - 1] == '\\');
  snprintf(pcOut, kPathChars, bSlash ? "%s" : "%s/", pcPath);
  return ORIM_ERR_OK;
}

// ---- file operations ------------------------------------------------------

bool CL_FileSys::Exists(const char* pcName) {
  Trace trace(__PRETTY_FUNCTION__);
  if (pcName == nullptr) return false;
  int fd = vx::open(pcName, O_RDONLY, 0);
  if (fd < 0) return false;
  vx::close(fd);
  return true;
}

bool CL_FileSys::deviceExists(const char* pcDevice) {
  if (pcDevice == nullptr || pcDevice[0] == '\0') return false;
  const char* pcTail = nullptr;
  // A longer name that merely starts with a device is a path, not a device.
  return iosDevFind(pcDevice, &pcTail) != nullptr && pcTail != nullptr && *pcTail == '\0';
}

int CL_FileSys::Rename(const char* pcOld, const char* pcNew) {
  Trace trace(__PRETTY_FUNCTION__);
  if (pcOld == nullptr || pcNew == nullptr) return ERR_FILESYS_RENAME;
  return vx::rename(pcOld, pcNew) == 0 ? ORIM_ERR_OK : ERR_FILESYS_RENAME;
}

int CL_FileSys::Remove(const char* pcName, int lLogAdr) {
  Trace trace(__PRETTY_FUNCTION__);
  if (pcName == nullptr) return ERR_FILESYS_REMOVE;
  if (lLogAdr != 0) DiagFile(kDiagFileRemoved, lLogAdr, pcName);
  return vx::remove(pcName) == 0 ? ORIM_ERR_OK : ERR_FILESYS_REMOVE;
}

int CL_FileSys::Copy(const char* pcDest, const char* pcSource, int lLogAdr) {
  Trace trace(__PRETTY_FUNCTION__);
  if (pcDest == nullptr) return ERR_FILESYS_DEST;
  if (pcSource == nullptr) return ERR_FILESYS_SOURCE;
  Detail(__LINE__, "pszDestinationFileName %s\n", pcDest);
  Detail(__LINE__, "pszSourceFileName %s\n", pcSource);
  // The source first: a missing source must not empty an existing dest.
  FilePtr pSource(vx::fopen(pcSource, "rb"));
  if (pSource == nullptr) return ERR_FILESYS_SOURCE;
  FilePtr pDest(vx::fopen(pcDest, "wb"));
  if (pDest == nullptr) return ERR_FILESYS_DEST;
  // Unbuffered, so a full card shows in the block that did not fit and
  // not only when the stream is closed.
  setvbuf(pDest.get(), nullptr, _IONBF, 0);
  std::unique_ptr<char[]> pBlock(new (std::nothrow) char[kCopyBlock]);
  if (pBlock == nullptr) return ERR_FILESYS_SOURCE;
  size_t ulRead;
  while ((ulRead = fread(pBlock.get(), 1, kCopyBlock, pSource.get())) > 0) {
    if (fwrite(pBlock.get(), 1, ulRead, pDest.get()) != ulRead) return ERR_FILESYS_WRITE;
  }
  // A source that fails mid-way (or a directory) must not pass as copied.
  if (ferror(pSource.get())) return ERR_FILESYS_SOURCE;
  if (fclose(pDest.release()) != 0) return ERR_FILESYS_WRITE;
  if (lLogAdr != 0) DiagFile(kDiagFileCopied, lLogAdr, pcDest);
  return ORIM_ERR_OK;
}

int CL_FileSys::GibFileGroesse(const char* pcName) {
  Trace trace(__PRETTY_FUNCTION__);
  if (pcName == nullptr) return 0;
  FilePtr pFile(vx::fopen(pcName, "rb"));
  if (pFile == nullptr) return 0;
  // A directory opens on the host, but its "end" is no byte count.
  struct stat st;
  if (vx::fstat(fileno(pFile.get()), &st) != 0) return -1;
  if (S_ISDIR(st.st_mode)) return 0;
  if (fseek(pFile.get(), 0, SEEK_END) != 0) return -1;
  long l = ftell(pFile.get());
  return l < 0 ? -1 : static_cast<int>(static_cast<uint32_t>(l));
}

void CL_FileSys::WriteMsgFileWriteError(const char* pcName) {
  if (g_pDiag != nullptr) g_pDiag->InsertMsg(kDiagFileWriteError, 0, pcName != nullptr ? pcName : "");
}

int CL_FileSys::SetFileAttribute() {
  Trace trace(__PRETTY_FUNCTION__);
  struct stat st;
  return vx::stat(kControllerImage, &st) == 0 ? ORIM_ERR_OK : -1;
}
