#pragma once
// Files on the controller's card, by handle and by name. A bare file name
// is placed into a directory chosen by its extension (the "FilePath"
// settings); IEC applications may be kept in directories of their own
// ("IecFilePath"). Every operation by name exists mapped (plain name) and
// unmapped (trailing underscore: the name is used unchanged). The
// component object is also the log-file back end of the loggers.

#include "Addr32.h"
#include "CmpItf.h"

#define CMPID_SysFile 260
#define CLASSID_CSysFile 260
#define ITFID_ISysFile 260
#define CMP_VERSION_SysFile 0x03040300

typedef enum {
  AM_READ = 0,        // "rb"
  AM_WRITE = 1,       // "wb": create or empty
  AM_APPEND = 2,      // "ab": create if missing
  AM_READ_PLUS = 3,   // "rb+"
  AM_WRITE_PLUS = 4,  // "wb+": create or empty
  AM_APPEND_PLUS = 5  // "ab+"
} RTS_ACCESS_MODE;
typedef RTS_ACCESS_MODE ACCESS_MODE;

// Times in seconds.
typedef struct {
  RTS_UI32 tCreation;  // the file system's status-change time
  RTS_UI32 tLastAccess;
  RTS_UI32 tLastModification;
} SYS_FILETIME;
static_assert(sizeof(SYS_FILETIME) == 12, "file times");

// SysFileGetStatus.
#define FS_OK 0
#define FS_NO_FILE 1

// One path-mapping entry: the directory (ending in "/" or "\") and the
// extensions, each with its dot, that select it; none for a default entry.
#define SYSFILE_MAX_PATH 256
typedef struct {
  char szDirectory[SYSFILE_MAX_PATH];
  char szExtensions[SYSFILE_MAX_PATH];
} FILEPATH;
#define SYSFILE_MAX_FILEPATHS 5
// Room for a mapped name: 254 characters and the terminator.
#define SYSFILE_MAPPED_NAME 255

#define SYSFILE_API(X)                                                                        \
  X(RTS_HANDLE, SysFileOpen, (const char* pszFile, RTS_ACCESS_MODE am, RTS_RESULT* pResult),  \
    (pszFile, am, pResult))                                                                   \
  X(RTS_HANDLE, SysFileOpen_, (const char* pszFile, RTS_ACCESS_MODE am, RTS_RESULT* pResult), \
    (pszFile, am, pResult))                                                                   \
  X(RTS_RESULT, SysFileClose, (RTS_HANDLE hFile), (hFile))                                    \
  X(RTS_I32, SysFileGetStatus, (RTS_HANDLE hFile, RTS_RESULT* pResult), (hFile, pResult))     \
  X(char*, SysFileGetName, (RTS_HANDLE hFile, RTS_RESULT* pResult), (hFile, pResult))         \
  X(RTS_SIZE, SysFileRead, (RTS_HANDLE hFile, unsigned char* pbyBuffer, RTS_SIZE ulSize,      \
                            RTS_RESULT* pResult),                                             \
    (hFile, pbyBuffer, ulSize, pResult))                                                      \
  X(RTS_SIZE, SysFileWrite, (RTS_HANDLE hFile, const unsigned char* pbyBuffer,                \
                             RTS_SIZE ulSize, RTS_RESULT* pResult),                           \
    (hFile, pbyBuffer, ulSize, pResult))                                                      \
  X(RTS_RESULT, SysFileDelete, (const char* pszFile), (pszFile))                              \
  X(RTS_RESULT, SysFileDelete_, (const char* pszFile), (pszFile))                             \
  X(RTS_RESULT, SysFileDeleteByHandle, (RTS_HANDLE hFile), (hFile))                           \
  X(RTS_RESULT, SysFileRename, (const char* pszOldFile, const char* pszNewFile),              \
    (pszOldFile, pszNewFile))                                                                 \
  X(RTS_RESULT, SysFileRename_, (const char* pszOldFile, const char* pszNewFile),             \
    (pszOldFile, pszNewFile))                                                                 \
  X(RTS_RESULT, SysFileSetPos, (RTS_HANDLE hFile, RTS_SIZE ulOffset), (hFile, ulOffset))      \
  X(RTS_RESULT, SysFileGetPos, (RTS_HANDLE hFile, RTS_SIZE* pulPos), (hFile, pulPos))         \
  X(RTS_SIZE, SysFileGetSize, (const char* pszFile, RTS_RESULT* pResult), (pszFile, pResult)) \
  X(RTS_SIZE, SysFileGetSize_, (const char* pszFile, RTS_RESULT* pResult),                    \
    (pszFile, pResult))                                                                       \
  X(RTS_SIZE, SysFileGetSizeByHandle, (RTS_HANDLE hFile, RTS_RESULT* pResult),                \
    (hFile, pResult))                                                                         \
  X(RTS_RESULT, SysFileGetTime, (const char* pszFile, SYS_FILETIME* ptFileTime),              \
    (pszFile, ptFileTime))                                                                    \
  X(RTS_RESULT, SysFileGetTime_, (const char* pszFile, SYS_FILETIME* ptFileTime),             \
    (pszFile, ptFileTime))                                                                    \
  X(RTS_RESULT, SysFileEOF, (RTS_HANDLE hFile), (hFile))                                      \
  X(RTS_RESULT, SysFileCopy, (const char* pszDestFile, const char* pszSourceFile,             \
                              RTS_SIZE* pulCopySize),                                         \
    (pszDestFile, pszSourceFile, pulCopySize))                                                \
  X(RTS_RESULT, SysFileCopy_, (const char* pszDestFile, const char* pszSourceFile,            \
                               RTS_SIZE* pulCopySize),                                        \
    (pszDestFile, pszSourceFile, pulCopySize))                                                \
  X(RTS_RESULT, SysFileGetPath, (const char* pszFileName, char* pszPath, RTS_SIZE ulPathLen), \
    (pszFileName, pszPath, ulPathLen))                                                        \
  X(RTS_RESULT, SysFileGetIecPath,                                                            \
    (const char* pszFileName, char* pszPath, RTS_SIZE ulPathLen),                             \
    (pszFileName, pszPath, ulPathLen))                                                        \
  X(RTS_RESULT, SysFileGenerateCRC, (const char* pszFile, RTS_SIZE ulMaxSize,                 \
                                     RTS_UI32* pulCRC),                                       \
    (pszFile, ulMaxSize, pulCRC))                                                             \
  X(RTS_RESULT, SysFileGenerateCRC2, (const char* pszFile, RTS_SIZE ulMaxSize,                \
                                      RTS_UI32* pulCRC),                                      \
    (pszFile, ulMaxSize, pulCRC))                                                             \
  X(RTS_RESULT, SysFileGenerateCRC2_, (const char* pszFile, RTS_SIZE ulMaxSize,               \
                                       RTS_UI32* pulCRC),                                     \
    (pszFile, ulMaxSize, pulCRC))                                                             \
  X(RTS_RESULT, SysFileFlush, (RTS_HANDLE hFile), (hFile))

CMP_DECLARE_API(SYSFILE_API)
CMP_DECLARE_ENTRY(SysFile)

struct tagLogOptions;
struct tagLogEntry;

// The component object's file interface. The object keeps one file
// handle: the open operations keep the file they opened in it (and
// return the object itself, also when the open failed: see the result);
// the operations by handle work on it; the operations by name ignore it.
struct ISysFile : public IBase {
  virtual ISysFile* ISysFileOpen(const char* pszFile, RTS_ACCESS_MODE am, RTS_RESULT* pResult) = 0;
  virtual ISysFile* ISysFileOpen_(const char* pszFile, RTS_ACCESS_MODE am, RTS_RESULT* pResult) = 0;
  // Closes the object's file, then releases the object.
  virtual RTS_RESULT ISysFileClose(void) = 0;
  virtual RTS_I32 ISysFileGetStatus(RTS_RESULT* pResult) = 0;
  virtual char* ISysFileGetName(RTS_RESULT* pResult) = 0;
  virtual RTS_SIZE ISysFileRead(unsigned char* pbyBuffer, RTS_SIZE ulSize, RTS_RESULT* pResult) = 0;
  virtual RTS_SIZE ISysFileWrite(const unsigned char* pbyBuffer, RTS_SIZE ulSize,
                                 RTS_RESULT* pResult) = 0;
  virtual RTS_RESULT ISysFileDelete(const char* pszFile) = 0;
  virtual RTS_RESULT ISysFileDelete_(const char* pszFile) = 0;
  virtual RTS_RESULT ISysFileDeleteByHandle(void) = 0;
  virtual RTS_RESULT ISysFileRename(const char* pszOldFile, const char* pszNewFile) = 0;
  virtual RTS_RESULT ISysFileRename_(const char* pszOldFile, const char* pszNewFile) = 0;
  virtual RTS_RESULT ISysFileSetPos(RTS_SIZE ulOffset) = 0;
  virtual RTS_RESULT ISysFileGetPos(RTS_SIZE* pulPos) = 0;
  virtual RTS_SIZE ISysFileGetSize(const char* pszFile, RTS_RESULT* pResult) = 0;
  virtual RTS_SIZE ISysFileGetSize_(const char* pszFile, RTS_RESULT* pResult) = 0;
  virtual RTS_SIZE ISysFileGetSizeByHandle(RTS_RESULT* pResult) = 0;
  virtual RTS_RESULT ISysFileGetTime(const char* pszFile, SYS_FILETIME* ptFileTime) = 0;
  virtual RTS_RESULT ISysFileGetTime_(const char* pszFile, SYS_FILETIME* ptFileTime) = 0;
  virtual RTS_RESULT ISysFileEOF(void) = 0;
  virtual RTS_RESULT ISysFileCopy(const char* pszDestFile, const char* pszSourceFile,
                                  RTS_SIZE* pulCopySize) = 0;
  virtual RTS_RESULT ISysFileCopy_(const char* pszDestFile, const char* pszSourceFile,
                                   RTS_SIZE* pulCopySize) = 0;
  virtual RTS_RESULT ISysFileGetPath(const char* pszFileName, char* pszPath, RTS_SIZE ulPathLen) = 0;
  virtual RTS_RESULT ISysFileGetIecPath(const char* pszFileName, char* pszPath,
                                        RTS_SIZE ulPathLen) = 0;
  virtual RTS_RESULT ISysFileGenerateCRC(const char* pszFile, RTS_SIZE ulMaxSize,
                                         RTS_UI32* pulCRC) = 0;
  virtual RTS_RESULT ISysFileGenerateCRC2(const char* pszFile, RTS_SIZE ulMaxSize,
                                          RTS_UI32* pulCRC) = 0;
  virtual RTS_RESULT ISysFileGenerateCRC2_(const char* pszFile, RTS_SIZE ulMaxSize,
                                           RTS_UI32* pulCRC) = 0;
  virtual RTS_RESULT ISysFileFlush(void) = 0;
  // The log-file back end (the same operations as in ICmpLogBackend).
  virtual RTS_HANDLE ILogBackendCreate(IBase* pIBase, CLASSID ClassId,
                                       tagLogOptions* pOptions) = 0;
  virtual RTS_RESULT ILogBackendDelete(void) = 0;
  virtual RTS_HANDLE ILogBackendAdd(tagLogOptions* pOptions, tagLogEntry* pEntry,
                                    RTS_RESULT* pResult) = 0;
};

// A new file object made through the component manager's create function;
// the caller holds its one reference. Null when it cannot be made.
inline ISysFile* SysFileCreateObject(PF_CREATEINSTANCE pfCMCreateInstance) {
  IBase* pBase = pfCMCreateInstance != nullptr ? pfCMCreateInstance(CLASSID_CSysFile, nullptr) : nullptr;
  if (pBase == nullptr) return nullptr;
  ISysFile* pFile = static_cast<ISysFile*>(pBase->QueryInterface(pBase, ITFID_ISysFile, nullptr));
  pBase->Release(pBase);
  return pFile;
}

// A new file object with that file open; null when it does not open
// (ISysFileClose closes the file and releases the object).
inline ISysFile* SysFileOpenObject(PF_CREATEINSTANCE pfCMCreateInstance, const char* pszName, RTS_ACCESS_MODE am) {
  ISysFile* pFile = SysFileCreateObject(pfCMCreateInstance);
  if (pFile == nullptr) return nullptr;
  RTS_RESULT r = ERR_FAILED;
  pFile->ISysFileOpen(pszName, am, &r);
  if (r != ERR_OK) {
    pFile->Release(pFile);
    return nullptr;
  }
  return pFile;
}

// The log-file back end is written with the loggers and plugs in here
// (from its component's entry). Each operation gets the object's file
// handle and returns the one the object keeps from then on; until a back
// end is set, the object attaches to loggers without writing anything.
typedef struct {
  RTS_HANDLE (*pfCreate)(RTS_HANDLE hFile, tagLogOptions* pOptions);
  RTS_HANDLE (*pfAdd)(RTS_HANDLE hFile, tagLogOptions* pOptions, tagLogEntry* pEntry,
                      RTS_RESULT* pResult);
  RTS_RESULT (*pfDelete)(RTS_HANDLE hFile);
} SYSFILE_LOGBACKEND;
void SysFileSetLogBackend(const SYSFILE_LOGBACKEND* pBackend);

// Not in the interface: replaces the file pszFile by pszNewContent in one
// step, so a kill at any moment leaves the one or the other whole (the
// settings store saves this way). Mapped and unmapped; 0, 1 failed, 2
// mapping failed or a null name.
RTS_RESULT SysFileReplace(const char* pszNewContent, const char* pszFile);
RTS_RESULT SysFileReplace_(const char* pszNewContent, const char* pszFile);

// Operating-system part.
RTS_RESULT SysFileOSInit(INIT_STRUCT* pInit);
RTS_RESULT SysFileOSHookFunction(RTS_UI32 ulHook, RTS_UINTPTR ulParam1, RTS_UINTPTR ulParam2);

// IEC-callable wrappers: the arguments as 32-bit fields in order, then
// the result. A file handle is 32 bits; all bits set is invalid.
typedef struct {
  Ptr32<const char> pszFileName;
  Ptr32<char> pszPath;
  RTS_UI32 ulPathLen;
  RTS_RESULT SysFileGetPath;
} sysfilegetpath_struct;

typedef struct {
  Ptr32<const char> pszDestFileName;
  Ptr32<const char> pszSourceFileName;
  Ptr32<RTS_UI32> pulCopySize;
  RTS_RESULT SysFileCopy;
} sysfilecopy_struct;

typedef struct {
  RTS_UI32 hFile;
  RTS_RESULT SysFileEOF;
} sysfileeof_struct;

typedef struct {
  Ptr32<const char> pszFileName;
  Ptr32<SYS_FILETIME> ptFileTime;
  RTS_RESULT SysFileGetTime;
} sysfilegettime_struct;

typedef struct {
  RTS_UI32 hFile;
  Ptr32<RTS_RESULT> pResult;
  RTS_UI32 SysFileGetSizeByHandle;
} sysfilegetsizebyhandle_struct;

typedef struct {
  Ptr32<const char> pszFileName;
  Ptr32<RTS_RESULT> pResult;
  RTS_UI32 SysFileGetSize;
} sysfilegetsize_struct;

typedef struct {
  RTS_UI32 hFile;
  Ptr32<RTS_UI32> pulPos;
  RTS_RESULT SysFileGetPos;
} sysfilegetpos_struct;

typedef struct {
  RTS_UI32 hFile;
  RTS_UI32 ulOffset;
  RTS_RESULT SysFileSetPos;
} sysfilesetpos_struct;

typedef struct {
  Ptr32<const char> pszOldFileName;
  Ptr32<const char> pszNewFileName;
  RTS_RESULT SysFileRename;
} sysfilerename_struct;

typedef struct {
  RTS_UI32 hFile;
  RTS_RESULT SysFileDeleteByHandle;
} sysfiledeletebyhandle_struct;

typedef struct {
  Ptr32<const char> pszFileName;
  RTS_RESULT SysFileDelete;
} sysfiledelete_struct;

typedef struct {
  RTS_UI32 hFile;
  Ptr32<const unsigned char> pbyBuffer;
  RTS_UI32 ulSize;
  Ptr32<RTS_RESULT> pResult;
  RTS_UI32 SysFileWrite;
} sysfilewrite_struct;

typedef struct {
  RTS_UI32 hFile;
  Ptr32<unsigned char> pbyBuffer;
  RTS_UI32 ulSize;
  Ptr32<RTS_RESULT> pResult;
  RTS_UI32 SysFileRead;
} sysfileread_struct;

typedef struct {
  RTS_UI32 hFile;
  Ptr32<RTS_RESULT> pResult;
  Ptr32<char> SysFileGetName2;
} sysfilegetname2_struct;

typedef struct {
  RTS_UI32 hFile;
  Ptr32<char> SysFileGetName;
} sysfilegetname_struct;

typedef struct {
  RTS_UI32 hFile;
  Ptr32<RTS_RESULT> pResult;
  RTS_I32 SysFileGetStatus2;
} sysfilegetstatus2_struct;

typedef struct {
  RTS_UI32 hFile;
  RTS_I32 SysFileGetStatus;
} sysfilegetstatus_struct;

typedef struct {
  RTS_UI32 hFile;
  RTS_RESULT SysFileClose;
} sysfileclose_struct;

typedef struct {
  Ptr32<const char> pszFileName;
  RTS_UI32 am;
  Ptr32<RTS_RESULT> pResult;
  RTS_UI32 SysFileOpen;
} sysfileopen_struct;

static_assert(sizeof(sysfileopen_struct) == 16, "IEC record of sysfileopen");
static_assert(sizeof(sysfileread_struct) == 20, "IEC record of sysfileread");
static_assert(sizeof(sysfilegetpath_struct) == 16, "IEC record of sysfilegetpath");

// Registered in this order.
#define SYSFILE_EXPORTS(E)          \
  E(sysfilegetpath, 0, 0)           \
  E(sysfilecopy, 0, 0)              \
  E(sysfileeof, 0, 0)               \
  E(sysfilegettime, 0, 0)           \
  E(sysfilegetsizebyhandle, 0, 0)   \
  E(sysfilegetsize, 0, 0)           \
  E(sysfilegetpos, 0, 0)            \
  E(sysfilesetpos, 0, 0)            \
  E(sysfilerename, 0, 0)            \
  E(sysfiledeletebyhandle, 0, 0)    \
  E(sysfiledelete, 0, 0)            \
  E(sysfilewrite, 0, 0)             \
  E(sysfileread, 0, 0)              \
  E(sysfilegetname2, 0, 0)          \
  E(sysfilegetname, 0, 0)           \
  E(sysfilegetstatus2, 0, 0)        \
  E(sysfilegetstatus, 0, 0)         \
  E(sysfileclose, 0, 0)             \
  E(sysfileopen, 0, 0)
