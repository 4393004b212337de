// Operating-system part of the file component: the unmapped operations
// on the card through the stream and file functions of the operating
// system, and the list of open files.
#include "SysFile.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <new>

#include "card.h"
#include "semLib.h"
#include "symLib.h"

static PF_CREATEINSTANCE s_pfCMCreateInstance = nullptr;

// One open file. The handle is the record's address.
typedef struct tagSYSFILE_RECORD {
  char szName[512];  // as opened, after mapping
  FILE* pStream;
  tagSYSFILE_RECORD* pNext;
  int iLastOp;  // stdio needs a seek or flush between reading and writing
} SYSFILE_RECORD;

#define SYSFILE_OP_NONE 0
#define SYSFILE_OP_READ 1
#define SYSFILE_OP_WRITE 2

// Open files, newest first, and the lock of the list: opens and closes in
// different tasks both change it.
static SYSFILE_RECORD* fh = nullptr;
static SEM_ID s_semFiles = nullptr;

static const char* const s_apszModes[] = {"rb", "wb", "ab", "rb+", "wb+", "ab+"};

static void LockFiles(void) {
  if (s_semFiles == nullptr) s_semFiles = semMCreate(SEM_Q_PRIORITY | SEM_INVERSION_SAFE);
  if (s_semFiles != nullptr) semTake(s_semFiles, WAIT_FOREVER);
}

static void UnlockFiles(void) {
  if (s_semFiles != nullptr) semGive(s_semFiles);
}

RTS_RESULT SysFileOSInit(INIT_STRUCT* pInit) {
  if (pInit == nullptr) return ERR_PARAMETER;
  s_pfCMCreateInstance = pInit->pfCMCreateInstance;
  if (s_semFiles == nullptr) s_semFiles = semMCreate(SEM_Q_PRIORITY | SEM_INVERSION_SAFE);
  return ERR_OK;
}

// A handle names an open file only while its record is in the list: a
// closed or made-up handle is refused instead of followed.
static SYSFILE_RECORD* Record(RTS_HANDLE hFile) {
  if (hFile == nullptr || hFile == RTS_INVALID_HANDLE) return nullptr;
  LockFiles();
  SYSFILE_RECORD* p = fh;
  while (p != nullptr && p != hFile) p = p->pNext;
  UnlockFiles();
  return p;
}

static void Unlink(SYSFILE_RECORD* pRec) {
  LockFiles();
  SYSFILE_RECORD** pp = &fh;
  while (*pp != nullptr && *pp != pRec) pp = &(*pp)->pNext;
  if (*pp != nullptr) *pp = pRec->pNext;
  UnlockFiles();
}

// Closes every file still open: their buffered bytes reach the card.
static void CloseAll(void) {
  LockFiles();
  SYSFILE_RECORD* p = fh;
  fh = nullptr;
  UnlockFiles();
  while (p != nullptr) {
    SYSFILE_RECORD* pNext = p->pNext;
    if (p->pStream != nullptr) fclose(p->pStream);
    delete p;
    p = pNext;
  }
}

RTS_RESULT SysFileOSHookFunction(RTS_UI32 ulHook, RTS_UINTPTR, RTS_UINTPTR) {
  switch (ulHook) {
    case CH_INIT_SYSTEM:
      CloseAll();
      break;
    case CH_EXIT_SYSTEM:
      CloseAll();
      break;
    default:
      break;
  }
  return ERR_OK;
}

RTS_HANDLE SysFileOpen_(const char* pszFile, RTS_ACCESS_MODE am, RTS_RESULT* pResult) {
  if (pszFile == nullptr || static_cast<unsigned>(am) > AM_APPEND_PLUS) {
    if (pResult != nullptr) *pResult = ERR_NO_OBJECT;
    return RTS_INVALID_HANDLE;
  }
  FILE* pStream = vx::fopen(pszFile, s_apszModes[am]);
  if (pStream == nullptr) {
    if (pResult != nullptr) *pResult = ERR_NO_OBJECT;
    return RTS_INVALID_HANDLE;
  }
  SYSFILE_RECORD* pRec = new (std::nothrow) SYSFILE_RECORD;
  if (pRec == nullptr) {
    fclose(pStream);
    if (pResult != nullptr) *pResult = ERR_NOMEMORY;
    return RTS_INVALID_HANDLE;
  }
  memset(pRec->szName, 0, sizeof(pRec->szName));
  strncpy(pRec->szName, pszFile, sizeof(pRec->szName) - 1);
  pRec->pStream = pStream;
  pRec->iLastOp = SYSFILE_OP_NONE;
  LockFiles();
  pRec->pNext = fh;
  fh = pRec;
  UnlockFiles();
  if (pResult != nullptr) *pResult = ERR_OK;
  return pRec;
}

RTS_RESULT SysFileClose(RTS_HANDLE hFile) {
  SYSFILE_RECORD* pRec = Record(hFile);
  if (pRec == nullptr) return ERR_PARAMETER;
  if (fclose(pRec->pStream) != 0) {
    // The stream is gone all the same (the C library frees it whatever
    // the flush gave): the record goes too, so it is never used again.
    pRec->pStream = nullptr;
    Unlink(pRec);
    delete pRec;
    return ERR_FAILED;
  }
  Unlink(pRec);
  delete pRec;
  return ERR_OK;
}

RTS_SIZE SysFileRead(RTS_HANDLE hFile, unsigned char* pbyBuffer, RTS_SIZE ulSize,
                     RTS_RESULT* pResult) {
  SYSFILE_RECORD* pRec = Record(hFile);
  if (pRec == nullptr || (pbyBuffer == nullptr && ulSize > 0)) {
    if (pResult != nullptr) *pResult = ERR_PARAMETER;
    return 0;
  }
  if (pRec->iLastOp == SYSFILE_OP_WRITE) fflush(pRec->pStream);
  pRec->iLastOp = SYSFILE_OP_READ;
  RTS_SIZE n = ulSize > 0 ? fread(pbyBuffer, 1, ulSize, pRec->pStream) : 0;
  if (pResult != nullptr) *pResult = (n < ulSize && ferror(pRec->pStream)) ? ERR_FAILED : ERR_OK;
  return n;
}

// All bytes or, with result 1, none reported: a short write counts as
// failed even when some bytes reached the file.
RTS_SIZE SysFileWrite(RTS_HANDLE hFile, const unsigned char* pbyBuffer, RTS_SIZE ulSize,
                      RTS_RESULT* pResult) {
  SYSFILE_RECORD* pRec = Record(hFile);
  if (pRec == nullptr || (pbyBuffer == nullptr && ulSize > 0)) {
    if (pResult != nullptr) *pResult = ERR_PARAMETER;
    return 0;
  }
  if (pRec->iLastOp == SYSFILE_OP_READ) fseeko(pRec->pStream, 0, SEEK_CUR);
  pRec->iLastOp = SYSFILE_OP_WRITE;
  RTS_SIZE n = ulSize > 0 ? fwrite(pbyBuffer, 1, ulSize, pRec->pStream) : 0;
  // The bytes go to the medium at once: a full card shows now, not
  // hidden in the stream's buffer until the close.
  if (n != ulSize || (ulSize > 0 && fflush(pRec->pStream) != 0)) {
    if (pResult != nullptr) *pResult = ERR_FAILED;
    return 0;
  }
  if (pResult != nullptr) *pResult = ERR_OK;
  return n;
}

RTS_RESULT SysFileSetPos(RTS_HANDLE hFile, RTS_SIZE ulOffset) {
  SYSFILE_RECORD* pRec = Record(hFile);
  if (pRec == nullptr) return ERR_PARAMETER;
  pRec->iLastOp = SYSFILE_OP_NONE;
  if (ulOffset > static_cast<RTS_SIZE>(INT64_MAX)) return ERR_FAILED;
  return fseeko(pRec->pStream, static_cast<off_t>(ulOffset), SEEK_SET) == 0 ? ERR_OK : ERR_FAILED;
}

RTS_RESULT SysFileGetPos(RTS_HANDLE hFile, RTS_SIZE* pulPos) {
  SYSFILE_RECORD* pRec = Record(hFile);
  if (pRec == nullptr || pulPos == nullptr) return ERR_PARAMETER;
  off_t pos = ftello(pRec->pStream);
  if (pos < 0) return ERR_FAILED;
  *pulPos = static_cast<RTS_SIZE>(pos);
  return ERR_OK;
}

// Bytes still in the stream's buffer count: they are flushed first.
RTS_SIZE SysFileGetSizeByHandle(RTS_HANDLE hFile, RTS_RESULT* pResult) {
  SYSFILE_RECORD* pRec = Record(hFile);
  if (pRec == nullptr) {
    if (pResult != nullptr) *pResult = ERR_PARAMETER;
    return 0;
  }
  fflush(pRec->pStream);
  struct ::stat st;
  if (vx::fstat(fileno(pRec->pStream), &st) != 0) {
    if (pResult != nullptr) *pResult = ERR_NO_OBJECT;
    return 0;
  }
  if (pResult != nullptr) *pResult = ERR_OK;
  return static_cast<RTS_SIZE>(st.st_size);
}

RTS_RESULT SysFileEOF(RTS_HANDLE hFile) {
  SYSFILE_RECORD* pRec = Record(hFile);
  if (pRec == nullptr) return ERR_PARAMETER;
  return feof(pRec->pStream) ? ERR_OK : ERR_FAILED;
}

typedef int (*PF_FSYNC)(int);

RTS_RESULT SysFileFlush(RTS_HANDLE hFile) {
  SYSFILE_RECORD* pRec = Record(hFile);
  if (pRec == nullptr) return ERR_PARAMETER;
  if (fflush(pRec->pStream) != 0) return ERR_FAILED;
  char* pValue = nullptr;
  if (symFindByName(sysSymTbl, "fsync", &pValue, nullptr) != OK || pValue == nullptr) return ERR_OK;
  int fd = fileno(pRec->pStream);
  if (fd < 0) return ERR_FAILED;
  return reinterpret_cast<PF_FSYNC>(pValue)(fd) == 0 ? ERR_OK : ERR_FAILED;
}

char* SysFileGetName(RTS_HANDLE hFile, RTS_RESULT* pResult) {
  SYSFILE_RECORD* pRec = Record(hFile);
  if (pRec == nullptr) {
    if (pResult != nullptr) *pResult = ERR_PARAMETER;
    return nullptr;
  }
  char* pSlash = strrchr(pRec->szName, '/');
  if (pResult != nullptr) *pResult = ERR_OK;
  return pSlash != nullptr ? pSlash + 1 : pRec->szName;
}

RTS_I32 SysFileGetStatus(RTS_HANDLE hFile, RTS_RESULT* pResult) {
  if (Record(hFile) == nullptr) {
    if (pResult != nullptr) *pResult = ERR_PARAMETER;
    return FS_NO_FILE;
  }
  if (pResult != nullptr) *pResult = ERR_OK;
  return FS_OK;
}

RTS_RESULT SysFileDeleteByHandle(RTS_HANDLE hFile) {
  SYSFILE_RECORD* pRec = Record(hFile);
  if (pRec == nullptr) return ERR_PARAMETER;
  char szName[sizeof(pRec->szName)];
  memcpy(szName, pRec->szName, sizeof(szName));
  SysFileClose(hFile);
  SysFileDelete_(szName);
  return ERR_OK;
}

RTS_RESULT SysFileDelete_(const char* pszFile) {
  if (pszFile == nullptr) return ERR_NO_OBJECT;
  return vx::remove(pszFile) == 0 ? ERR_OK : ERR_FAILED;
}

RTS_SIZE SysFileGetSize_(const char* pszFile, RTS_RESULT* pResult) {
  struct ::stat st;
  if (pszFile == nullptr) {
    if (pResult != nullptr) *pResult = ERR_PARAMETER;
    return 0;
  }
  if (vx::stat(pszFile, &st) != 0) {
    if (pResult != nullptr) *pResult = ERR_NO_OBJECT;
    return 0;
  }
  if (pResult != nullptr) *pResult = ERR_OK;
  return static_cast<RTS_SIZE>(st.st_size);
}

RTS_RESULT SysFileGetTime_(const char* pszFile, SYS_FILETIME* ptFileTime) {
  if (pszFile == nullptr || ptFileTime == nullptr) return ERR_PARAMETER;
  struct ::stat st;
  if (vx::stat(pszFile, &st) != 0) return ERR_FAILED;
  ptFileTime->tCreation = static_cast<RTS_UI32>(st.st_ctime);
  ptFileTime->tLastAccess = static_cast<RTS_UI32>(st.st_atime);
  ptFileTime->tLastModification = static_cast<RTS_UI32>(st.st_mtime);
  return ERR_OK;
}

// Copies in blocks of 1024 bytes. A short write or a failed read ends the
// copy with 1: the copied size then tells how far it got.
RTS_RESULT SysFileCopy_(const char* pszDestFile, const char* pszSourceFile,
                        RTS_SIZE* pulCopySize) {
  if (pulCopySize != nullptr) *pulCopySize = 0;
  RTS_RESULT r = ERR_OK;
  RTS_HANDLE hSrc = SysFileOpen_(pszSourceFile, AM_READ, &r);
  if (r != ERR_OK) return ERR_NO_OBJECT;
  // Copying a file onto itself would empty it before the first read.
  struct ::stat stSrc, stDest;
  SYSFILE_RECORD* pSrc = Record(hSrc);
  if (pszDestFile != nullptr && vx::stat(pszDestFile, &stDest) == 0 &&
      vx::fstat(fileno(pSrc->pStream), &stSrc) == 0 && stSrc.st_dev == stDest.st_dev &&
      stSrc.st_ino == stDest.st_ino) {
    SysFileClose(hSrc);
    return ERR_PARAMETER;
  }
  RTS_HANDLE hDest = SysFileOpen_(pszDestFile, AM_WRITE, &r);
  if (r != ERR_OK) {
    SysFileClose(hSrc);
    return ERR_NO_OBJECT;
  }
  unsigned char abyBuffer[1024];
  RTS_SIZE ulCopied = 0;
  RTS_RESULT rCopy = ERR_OK;
  for (;;) {
    RTS_RESULT rRead = ERR_OK;
    RTS_SIZE n = SysFileRead(hSrc, abyBuffer, sizeof(abyBuffer), &rRead);
    if (rRead != ERR_OK) rCopy = ERR_FAILED;
    if (n == 0) break;
    RTS_RESULT rWrite = ERR_OK;
    ulCopied += SysFileWrite(hDest, abyBuffer, n, &rWrite);
    if (rWrite != ERR_OK) {
      rCopy = ERR_FAILED;
      break;
    }
  }
  SysFileClose(hSrc);
  if (SysFileClose(hDest) != ERR_OK) rCopy = ERR_FAILED;
  if (pulCopySize != nullptr) *pulCopySize = ulCopied;
  return rCopy;
}

// When the file system refuses the rename (on dosFs: the new name exists),
// the file is copied and the old one removed, but only after a complete
// copy: a partial one would lose the rest of the file.
RTS_RESULT SysFileRename_(const char* pszOldFile, const char* pszNewFile) {
  if (pszOldFile == nullptr || pszNewFile == nullptr) return ERR_PARAMETER;
  if (vx::rename(pszOldFile, pszNewFile) == 0) return ERR_OK;
  RTS_SIZE ulCopied = 0;
  RTS_RESULT r = SysFileCopy_(pszNewFile, pszOldFile, &ulCopied);
  if (r != ERR_OK || ulCopied == 0) return ERR_FAILED;
  // The old name is used as given: mapping it again could name another file.
  return SysFileDelete_(pszOldFile);
}

RTS_RESULT SysFileReplace_(const char* pszNewContent, const char* pszFile) {
  if (pszNewContent == nullptr || pszFile == nullptr) return ERR_PARAMETER;
  return host::cardReplace(pszNewContent, pszFile) == 0 ? ERR_OK : ERR_FAILED;
}

// No checksum service of the operating system on this target.
RTS_RESULT SysFileGenerateCRC2_(const char*, RTS_SIZE, RTS_UI32*) { return ERR_NOTIMPLEMENTED; }
