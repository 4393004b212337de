#pragma once
// Directories on the operating system's file systems (the card): listed
// entry by entry with their status, created, deleted and renamed; the
// current directory read and set. The IEC functions place names in the
// directory configured for IEC files and cannot leave it.

#include "Addr32.h"
#include "CmpItf.h"

#define CMPID_SysDir 283
#define CLASSID_CSysDir 283
#define ITFID_ISysDir 283
#define CMP_VERSION_SysDir 0x03040300

#define SYSDIR_MAX_PATH 512
// The directory SysFileGetIecPath gives, with its terminating zero.
#define SYSDIR_MAX_IECDIR 256

// What a read tells of an entry, shared with IEC code.
typedef struct tagDirInfo {
  RTS_UI32 tChange;  // the status's change time, seconds since 1970
  RTS_UI32 tAccess;
  RTS_UI32 tModification;
  RTS_UI32 ulSize;  // bytes, low 32 bits
  RTS_UI32 dwFlags;  // DF_DIRECTORY or 0
} DirInfo;
static_assert(sizeof(DirInfo) == 20, "DirInfo: five 32-bit words");

#define DF_DIRECTORY 0x00000002

#define SYSDIR_API(X)                                                                          \
  X(RTS_HANDLE, SysDirOpen,                                                                    \
    (const char* pszDir, char* pszDirEntry, int iMaxDirEntry, DirInfo* pDirInfo,               \
     RTS_RESULT* pResult),                                                                     \
    (pszDir, pszDirEntry, iMaxDirEntry, pDirInfo, pResult))                                    \
  X(RTS_RESULT, SysDirClose, (RTS_HANDLE hDir), (hDir))                                        \
  X(RTS_RESULT, SysDirRead,                                                                    \
    (RTS_HANDLE hDir, char* pszDirEntry, int iMaxDirEntry, DirInfo* pDirInfo),                 \
    (hDir, pszDirEntry, iMaxDirEntry, pDirInfo))                                               \
  X(RTS_RESULT, SysDirCreate, (const char* pszDir), (pszDir))                                  \
  X(RTS_RESULT, SysDirDelete, (const char* pszDir), (pszDir))                                  \
  X(RTS_RESULT, SysDirRename, (const char* pszOldDir, const char* pszNewDir),                  \
    (pszOldDir, pszNewDir))                                                                    \
  X(RTS_RESULT, SysDirGetCurrent, (char* pszDir, int iMaxDirLen), (pszDir, iMaxDirLen))        \
  X(RTS_RESULT, SysDirSetCurrent, (const char* pszDir), (pszDir))

CMP_DECLARE_API(SYSDIR_API)

// The directory object: one per create-instance request (class 283). Open
// stores the handle and returns the object itself; close closes it and
// releases the object; read reads from it; the others forward.
struct ISysDir : public IBase {
  virtual ISysDir* ISysDirOpen(const char* pszDir, char* pszDirEntry, int iMaxDirEntry, DirInfo* pDirInfo,
                               RTS_RESULT* pResult) = 0;
  virtual RTS_RESULT ISysDirClose(void) = 0;
  virtual RTS_RESULT ISysDirRead(char* pszDirEntry, int iMaxDirEntry, DirInfo* pDirInfo) = 0;
  virtual RTS_RESULT ISysDirCreate(const char* pszDir) = 0;
  virtual RTS_RESULT ISysDirDelete(const char* pszDir) = 0;
  virtual RTS_RESULT ISysDirRename(const char* pszOldDir, const char* pszNewDir) = 0;
  virtual RTS_RESULT ISysDirGetCurrent(char* pszDir, int iMaxDirLen) = 0;
  virtual RTS_RESULT ISysDirSetCurrent(const char* pszDir) = 0;
};

CMP_DECLARE_ENTRY(SysDir)

// Operating-system part.
RTS_RESULT SysDirOSInit(INIT_STRUCT* pInit);
RTS_RESULT SysDirOSHookFunction(RTS_UI32 ulHook, RTS_UINTPTR ulParam1, RTS_UINTPTR ulParam2);

// IEC-callable wrappers: the arguments as 32-bit fields in order, then the
// result; a handle is a 32-bit field, all bits set the invalid one.
typedef struct {
  Ptr32<const char> pszDir;
  Ptr32<char> pszDirEntry;
  RTS_I32 iMaxDirEntry;
  Ptr32<DirInfo> pDirInfo;
  Ptr32<RTS_RESULT> pResult;
  RTS_UI32 SysDirOpen;
} sysdiropen_struct;

typedef struct {
  RTS_UI32 hDir;
  Ptr32<char> pszDirEntry;
  RTS_I32 iMaxDirEntry;
  Ptr32<DirInfo> pDirInfo;
  RTS_RESULT SysDirRead;
} sysdirread_struct;

typedef struct {
  RTS_UI32 hDir;
  RTS_RESULT SysDirClose;
} sysdirclose_struct;

// sysdircreate, sysdirdelete, sysdirsetcurrent.
typedef struct {
  Ptr32<const char> pszDir;
  RTS_RESULT Result;
} sysdirname_struct;

typedef struct {
  Ptr32<const char> pszOldDir;
  Ptr32<const char> pszNewDir;
  RTS_RESULT SysDirRename;
} sysdirrename_struct;

typedef struct {
  Ptr32<char> pszDir;
  RTS_I32 iMaxDirLen;
  RTS_RESULT SysDirGetCurrent;
} sysdirgetcurrent_struct;

static_assert(sizeof(sysdiropen_struct) == 24, "IEC record of sysdiropen");
static_assert(sizeof(sysdirread_struct) == 20, "IEC record of sysdirread");

#define SYSDIR_EXPORTS(E)     \
  E(sysdirsetcurrent, 0, 0)   \
  E(sysdirgetcurrent, 0, 0)   \
  E(sysdirrename, 0, 0)       \
  E(sysdirdelete, 0, 0)       \
  E(sysdircreate, 0, 0)       \
  E(sysdirread, 0, 0)         \
  E(sysdirclose, 0, 0)        \
  E(sysdiropen, 0, 0)
