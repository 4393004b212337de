// Common part of the file component: the path mapping and its tables,
// the mapped operations, file CRCs, the component object (also the
// log-file back end), the IEC wrappers, hooks and entry.
#include "SysFile.h"

#include <cstdio>
#include <cstring>

#include "CM.h"
#include "CmpChecksum.h"
#include "CmpIecHandle.h"
#include "CmpLog.h"
#include "CmpSettings.h"
#include "SysMem.h"

// Bare file names are turned into full paths by their extension, using tables filled from the
// settings at CH_INIT, and the result goes to the functions ending in an underscore, which take a
// name as it stands. Names from IEC code pass through a second table first; a configured directory
// ends in a separator, so the result carries a directory and the standard mapping then leaves it
// unchanged. The component object holds one file handle and forwards to the same free functions,
// or to an installable set of log hooks. Tables, hooks and interface pointers are statics without
// a lock of their own, and before CH_INIT the mapping finds no entries.
CMP_CM_STATICS

static ICM* pICM = nullptr;
// Null until Import has run; ReadKey then reports failure, which leaves both path tables empty.
static ICmpSettings* pICmpSettings = nullptr;
static ISysMem* pISysMem = nullptr;

#define SYSFILE_SECTION "SysFile"
#define SYSFILE_MEM_NAME "SysFile"

// Filled from the front in settings order; slots from s_iFilePaths on are not looked at. The order
// matters, because the first entry that matches an extension wins.
static FILEPATH s_szFilePaths[SYSFILE_MAX_FILEPATHS];
static int s_iFilePaths = 0;
// One allocated block of exactly s_iIecFilePaths entries, owned here and replaced by a larger one
// for each value read. A count of 0 goes with a null pointer and means that IEC names use the
// standard table alone.
static FILEPATH* s_pIecFilePaths = nullptr;
static int s_iIecFilePaths = 0;

// A null member means that hook is absent; as a static it starts with none installed.
static SYSFILE_LOGBACKEND s_LogBackend;
static IBase* s_pFileObject = nullptr;  // instance 0 of the class, CH_INIT to CH_EXIT

/* ---- paths ------------------------------------------------------------ */

static bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// Drive (up to and including the first ":"), directory (after the drive,
// up to and including the last "\", "/" or ":"), name, extension (from
// the last "." of the name). Lengths only; 0 when a drive or directory
// was found, 1 when not, 2 for no path.
static RTS_RESULT SysSplitPath(const char* pszPath, size_t* pDriveLen, size_t* pDirEnd,
                               const char** ppszExt) {
  // The outputs stay untouched on this path, whereas ERR_FAILED below still delivers them, with a
  // directory end of 0.
  if (pszPath == nullptr || *pszPath == 0) return ERR_PARAMETER;
  const char* pColon = strchr(pszPath, ':');
  size_t driveLen = pColon != nullptr ? static_cast<size_t>(pColon - pszPath) + 1 : 0;
  size_t dirEnd = driveLen;
  // The last separator wins: "C:/plc/a.txt" has a drive length of 2 and a directory end of 7,
  // which leaves "a.txt" as the name.
  for (size_t i = driveLen; pszPath[i] != 0; i++)
    if (IsSeparator(pszPath[i]) || pszPath[i] == ':') dirEnd = i + 1;
  // Searching from the name onwards keeps a dot in a directory, as in "/v1.2/data", from being
  // taken for an extension.
  const char* pDot = strrchr(pszPath + dirEnd, '.');
  if (pDriveLen != nullptr) *pDriveLen = driveLen;
  if (pDirEnd != nullptr) *pDirEnd = dirEnd;
  if (ppszExt != nullptr) *ppszExt = pDot;
  return dirEnd > 0 ? ERR_OK : ERR_FAILED;
}

// dir followed by name; 2 when it does not fit: a name cut short would
// name another file.
static RTS_RESULT Join(char* pszDest, RTS_SIZE size, const char* pszDir, const char* pszName) {
  size_t a = strlen(pszDir), b = strlen(pszName);
  // The 1 is for the terminator: "/data/" and "a.txt" need 6 + 5 + 1 = 12 bytes. Nothing has been
  // written yet when this refuses.
  if (a + b + 1 > size) return ERR_PARAMETER;
  // The name moves to its final place before the directory is written in front of it, so the name
  // may already lie in the destination buffer. With the two copies swapped, the directory would
  // overwrite such a name.
  memmove(pszDest + a, pszName, b + 1);
  memcpy(pszDest, pszDir, a);
  return ERR_OK;
}

// The relative part of an IEC name, with "." and ".." resolved: IEC code
// must not climb out of its directory, so going above it is refused.
static RTS_RESULT NormaliseBelow(const char* pszRel, char* pszOut, size_t size) {
  // The output never starts or ends with a separator, and len is its length so far. "a/b/../c"
  // grows to "a/b", falls back to "a" and ends as "a/c".
  size_t len = 0;
  const char* p = pszRel;
  while (*p != 0) {
    while (IsSeparator(*p)) p++;
    const char* pSeg = p;
    while (*p != 0 && !IsSeparator(*p)) p++;
    size_t segLen = static_cast<size_t>(p - pSeg);
    // Doubled or trailing separators give an empty segment, which is dropped like ".". A name made
    // only of these yields an empty result, which stands for the directory itself.
    if (segLen == 0 || (segLen == 1 && pSeg[0] == '.')) continue;
    if (segLen == 2 && pSeg[0] == '.' && pSeg[1] == '.') {
      // Nothing is left to step out of: "a/../../b" is refused at its second "..", even though a
      // later segment goes down again.
      if (len == 0) return ERR_PARAMETER;
      while (len > 0 && pszOut[len - 1] != '/') len--;
      if (len > 0) len--;  // the separator before the dropped segment
      continue;
    }
    // Counts the separator, if one is due, the segment and the terminator before anything is
    // written, so the final terminator has its place too.
    if (len + (len > 0 ? 1 : 0) + segLen + 1 > size) return ERR_PARAMETER;
    if (len > 0) pszOut[len++] = '/';
    memcpy(pszOut + len, pSeg, segLen);
    len += segLen;
  }
  pszOut[len] = 0;
  return ERR_OK;
}

// An entry without extensions is the default, and the first such entry counts. Null when the table
// is empty or each entry lists extensions.
static const FILEPATH* DefaultEntry(const FILEPATH* pTable, int iCount) {
  for (int i = 0; i < iCount; i++)
    if (pTable[i].szExtensions[0] == 0) return &pTable[i];
  return nullptr;
}

// Maps a name through a table: 0 mapped or taken unchanged, 1 no entry
// applied (the destination holds the name), 2 bad arguments.
static RTS_RESULT FileGetPath(const char* pszName, char* pszDest, RTS_SIZE size,
                              const FILEPATH* pTable, int iCount, bool bIec) {
  if (pszName == nullptr || pszDest == nullptr || size == 0) return ERR_PARAMETER;
  // An empty name asks for the default directory itself; without a default entry there is nothing
  // to answer with.
  if (*pszName == 0) {
    const FILEPATH* pDef = DefaultEntry(pTable, iCount);
    if (pDef == nullptr) return ERR_PARAMETER;
    snprintf(pszDest, size, "%s", pDef->szDirectory);
    return ERR_OK;
  }
  // Success here means the name already carries a drive or directory, so the extension lookup
  // further down sees bare names only.
  if (SysSplitPath(pszName, nullptr, nullptr, nullptr) == ERR_OK) {
    if (bIec && iCount > 0 && pTable[0].szExtensions[0] == 0) {
      // IEC names stay below the first IEC directory.
      const char* pszRel = pszName;
      while (*pszRel == '/') pszRel++;
      while (*pszRel == '\\') pszRel++;
      char szRel[SYSFILE_MAPPED_NAME];
      // With "/iec/" as the first directory, "/sub/a.txt" becomes "/iec/sub/a.txt", while
      // "/../a.txt" is refused. An absolute IEC name is thus read as relative to that directory.
      if (NormaliseBelow(pszRel, szRel, sizeof(szRel)) != ERR_OK) return ERR_PARAMETER;
      return Join(pszDest, size, pTable[0].szDirectory, szRel);
    }
    // Joining with an empty directory copies the name unchanged, but still refuses one that does
    // not fit.
    return Join(pszDest, size, "", pszName);
  }
  // A bare ".." has no separator and so misses the check in NormaliseBelow; joined to a directory
  // it would name the parent.
  if (bIec && strcmp(pszName, "..") == 0) return ERR_PARAMETER;
  const char* pszExt = strrchr(pszName, '.');
  const FILEPATH* pEntry = nullptr;
  if (pszExt != nullptr) {
    // Entries are tried in settings order and the comparison is case-sensitive. With "/log/" for
    // ".log" and "/data/" as the default, "run.log" becomes "/log/run.log" and "a.txt" becomes
    // "/data/a.txt".
    for (int i = 0; i < iCount && pEntry == nullptr; i++)
      if (pTable[i].szExtensions[0] != 0 && strstr(pTable[i].szExtensions, pszExt) != nullptr)
        pEntry = &pTable[i];
  }
  // Reached both by names without an extension and by those whose extension is not listed.
  if (pEntry == nullptr) pEntry = DefaultEntry(pTable, iCount);
  if (pEntry != nullptr) return Join(pszDest, size, pEntry->szDirectory, pszName);
  // ERR_FAILED still leaves a usable name in the destination, which is why callers that go on to
  // open or delete a file give up on ERR_PARAMETER alone.
  return Join(pszDest, size, "", pszName) == ERR_OK ? ERR_FAILED : ERR_PARAMETER;
}

// One settings value: the directory, optionally "," and the extensions.
static void SeparateWildcards(const char* pszValue, FILEPATH* pEntry) {
  // Clearing the entry supplies the terminator of the directory, which is copied without one, and
  // leaves the extensions empty, which marks a default entry.
  memset(pEntry, 0, sizeof(*pEntry));
  const char* pComma = strchr(pszValue, ',');
  size_t dirLen = pComma != nullptr ? static_cast<size_t>(pComma - pszValue) : strlen(pszValue);
  // Holding back two characters leaves room for the added separator and the terminator.
  if (dirLen > SYSFILE_MAX_PATH - 2) dirLen = SYSFILE_MAX_PATH - 2;
  memcpy(pEntry->szDirectory, pszValue, dirLen);
  // Join puts no separator between directory and name, so the entry has to end in one.
  // "/plc/data,.txt" is stored as "/plc/data/" with ".txt"; an empty directory part becomes "/".
  if (dirLen == 0 || !IsSeparator(pszValue[dirLen - 1])) pEntry->szDirectory[dirLen] = '/';
  if (pComma != nullptr) {
    const char* pszExt = pComma + 1;
    while (*pszExt == ' ') pszExt++;
    snprintf(pEntry->szExtensions, sizeof(pEntry->szExtensions), "%s", pszExt);
  }
}

// The value of a key, 0 when it exists.
static RTS_RESULT ReadKey(const char* pszKey, char* pszValue, int size) {
  if (pICmpSettings == nullptr) return ERR_FAILED;
  int len = size;
  // Both this and the terminator set after the call make sure the caller gets a valid string,
  // whatever the settings call leaves in the buffer.
  pszValue[0] = 0;
  RTS_RESULT r = pICmpSettings->ISettgGetStringValue(SYSFILE_SECTION, pszKey, pszValue, &len, "", 0);
  pszValue[size - 1] = 0;
  return r;
}

// "<Key>", then "<Key>.1", "<Key>.2" ... until the first missing one.
template <class F>
static void ForEachListed(const char* pszKey, F onValue) {
  char szValue[SYSFILE_MAPPED_NAME];
  char szKey[64];
  // A missing plain key does not end the list; the numbered keys are read either way.
  if (ReadKey(pszKey, szValue, sizeof(szValue)) == ERR_OK && szValue[0] != 0) onValue(szValue);
  for (int n = 1;; n++) {
    snprintf(szKey, sizeof(szKey), "%s.%d", pszKey, n);
    if (ReadKey(szKey, szValue, sizeof(szValue)) != ERR_OK) break;
    // An empty value is skipped without ending the numbering, so "<Key>.3" is still found when
    // "<Key>.2" exists but is empty.
    if (szValue[0] != 0) onValue(szValue);
  }
}

// Resetting pointer and count together makes a second call harmless and switches IecName back to
// passing names through.
static void FreeIecTable(void) {
  if (s_pIecFilePaths != nullptr && pISysMem != nullptr)
    pISysMem->ISysMemFreeData(SYSFILE_MEM_NAME, s_pIecFilePaths);
  s_pIecFilePaths = nullptr;
  s_iIecFilePaths = 0;
}

static void ReadTables(void) {
  // Starting from zero lets the tables be read again without adding to the old entries.
  s_iFilePaths = 0;
  // The table holds five entries; further ones are not used.
  ForEachListed("FilePath", [](const char* pszValue) {
    if (s_iFilePaths < SYSFILE_MAX_FILEPATHS) SeparateWildcards(pszValue, &s_szFilePaths[s_iFilePaths++]);
  });
  FreeIecTable();
  ForEachListed("IecFilePath", [](const char* pszValue) {
    if (pISysMem == nullptr) return;
    RTS_SIZE size = sizeof(FILEPATH) * static_cast<RTS_SIZE>(s_iIecFilePaths + 1);
    auto* pNew = static_cast<FILEPATH*>(pISysMem->ISysMemAllocData(SYSFILE_MEM_NAME, size, nullptr));
    // When memory runs out, this value is skipped and the entries gathered so far remain in use.
    if (pNew == nullptr) return;
    // The old block is released only after its entries have been copied and the new one added; the
    // count goes up last, so it matches the block that is installed.
    if (s_iIecFilePaths > 0) memcpy(pNew, s_pIecFilePaths, sizeof(FILEPATH) * s_iIecFilePaths);
    SeparateWildcards(pszValue, &pNew[s_iIecFilePaths]);
    if (s_pIecFilePaths != nullptr) pISysMem->ISysMemFreeData(SYSFILE_MEM_NAME, s_pIecFilePaths);
    s_pIecFilePaths = pNew;
    s_iIecFilePaths++;
  });
}

// The buffer must hold SYSFILE_MAPPED_NAME characters. ERR_FAILED means no entry applied and the
// name was copied as it is, so only ERR_PARAMETER stops a caller.
static RTS_RESULT MapName(const char* pszName, char* szMapped) {
  return FileGetPath(pszName, szMapped, SYSFILE_MAPPED_NAME, s_szFilePaths, s_iFilePaths, false);
}

/* ---- mapped operations -------------------------------------------------- */

RTS_HANDLE SysFileOpen(const char* pszFile, RTS_ACCESS_MODE am, RTS_RESULT* pResult) {
  char szMapped[SYSFILE_MAPPED_NAME];
  if (MapName(pszFile, szMapped) == ERR_PARAMETER) {
    if (pResult != nullptr) *pResult = ERR_PARAMETER;
    return RTS_INVALID_HANDLE;
  }
  return SysFileOpen_(szMapped, am, pResult);
}

RTS_RESULT SysFileDelete(const char* pszFile) {
  // A null name gets its own code here; without this check the mapping would report ERR_PARAMETER.
  if (pszFile == nullptr) return ERR_NO_OBJECT;
  char szMapped[SYSFILE_MAPPED_NAME];
  if (MapName(pszFile, szMapped) == ERR_PARAMETER) return ERR_PARAMETER;
  return SysFileDelete_(szMapped);
}

// Both names are mapped on their own, so a new extension can also move the file to another
// directory. Nothing is renamed unless both mappings succeed.
RTS_RESULT SysFileRename(const char* pszOldFile, const char* pszNewFile) {
  char szOld[SYSFILE_MAPPED_NAME], szNew[SYSFILE_MAPPED_NAME];
  if (MapName(pszOldFile, szOld) == ERR_PARAMETER || MapName(pszNewFile, szNew) == ERR_PARAMETER)
    return ERR_PARAMETER;
  return SysFileRename_(szOld, szNew);
}

RTS_RESULT SysFileReplace(const char* pszNewContent, const char* pszFile) {
  char szNewContent[SYSFILE_MAPPED_NAME], szFile[SYSFILE_MAPPED_NAME];
  if (MapName(pszNewContent, szNewContent) == ERR_PARAMETER || MapName(pszFile, szFile) == ERR_PARAMETER)
    return ERR_PARAMETER;
  return SysFileReplace_(szNewContent, szFile);
}

RTS_SIZE SysFileGetSize(const char* pszFile, RTS_RESULT* pResult) {
  char szMapped[SYSFILE_MAPPED_NAME];
  if (MapName(pszFile, szMapped) == ERR_PARAMETER) {
    if (pResult != nullptr) *pResult = ERR_PARAMETER;
    return 0;
  }
  return SysFileGetSize_(szMapped, pResult);
}

RTS_RESULT SysFileGetTime(const char* pszFile, SYS_FILETIME* ptFileTime) {
  char szMapped[SYSFILE_MAPPED_NAME];
  if (MapName(pszFile, szMapped) == ERR_PARAMETER) return ERR_PARAMETER;
  return SysFileGetTime_(szMapped, ptFileTime);
}

RTS_RESULT SysFileCopy(const char* pszDestFile, const char* pszSourceFile, RTS_SIZE* pulCopySize) {
  char szDest[SYSFILE_MAPPED_NAME], szSource[SYSFILE_MAPPED_NAME];
  // Cleared before the mapping, so a refused name also reports 0 bytes copied.
  if (pulCopySize != nullptr) *pulCopySize = 0;
  if (MapName(pszDestFile, szDest) == ERR_PARAMETER ||
      MapName(pszSourceFile, szSource) == ERR_PARAMETER)
    return ERR_PARAMETER;
  return SysFileCopy_(szDest, szSource, pulCopySize);
}

// The drive and directory of the mapped name.
static RTS_RESULT GetPathWith(const char* pszFileName, char* pszPath, RTS_SIZE ulPathLen,
                              const FILEPATH* pTable, int iCount, bool bIec) {
  RTS_RESULT r = FileGetPath(pszFileName, pszPath, ulPathLen, pTable, iCount, bIec);
  // This also returns when no table entry applied; the buffer then holds the bare name and not a
  // directory.
  if (r != ERR_OK) return r;
  size_t dirEnd = 0;
  r = SysSplitPath(pszPath, nullptr, &dirEnd, nullptr);
  // Cutting at the directory end keeps the trailing separator: "/plc/a.txt" becomes "/plc/".
  if (r == ERR_OK) pszPath[dirEnd] = 0;
  return r;
}

RTS_RESULT SysFileGetPath(const char* pszFileName, char* pszPath, RTS_SIZE ulPathLen) {
  return GetPathWith(pszFileName, pszPath, ulPathLen, s_szFilePaths, s_iFilePaths, false);
}

// Without IEC entries the standard table answers, in line with how IecName treats such names.
RTS_RESULT SysFileGetIecPath(const char* pszFileName, char* pszPath, RTS_SIZE ulPathLen) {
  if (s_iIecFilePaths > 0)
    return GetPathWith(pszFileName, pszPath, ulPathLen, s_pIecFilePaths, s_iIecFilePaths, true);
  return SysFileGetPath(pszFileName, pszPath, ulPathLen);
}

/* ---- file CRCs ---------------------------------------------------------- */

typedef RTS_UI32 (*PF_CRC32_UPDATE)(RTS_UI32, const RTS_UI8*, RTS_UI32);

// Reads in blocks of 256 bytes, then one last read of the rest (also of
// none): with the inverting CRC form the value depends on that cut. Any
// failed read fails the whole CRC.
static RTS_RESULT FileCrc(const char* pszFile, RTS_SIZE ulMaxSize, RTS_UI32* pulCRC,
                          PF_CRC32_UPDATE pfUpdate, bool bInvertAtEnd) {
  if (pszFile == nullptr || pulCRC == nullptr) return ERR_PARAMETER;
  RTS_RESULT r = ERR_OK;
  RTS_HANDLE h = SysFileOpen(pszFile, AM_READ, &r);
  // Whatever the open reported, the caller sees ERR_PARAMETER; there is no handle to close yet.
  if (r != ERR_OK) return ERR_PARAMETER;
  RTS_SIZE len = SysFileGetSizeByHandle(h, &r);
  RTS_UI32 ulCrc = CRC32Init();
  if (r == ERR_OK) {
    // A maximum of 0 means the whole file, and a maximum beyond the file's size changes nothing.
    if (ulMaxSize != 0 && ulMaxSize < len) len = ulMaxSize;
    unsigned char abyBuffer[256];
    RTS_SIZE nBlocks = len / sizeof(abyBuffer);
    // The bound is inclusive to get the closing read: 600 bytes are read as 256, 256 and 88, and
    // 512 bytes as 256, 256 and 0.
    for (RTS_SIZE i = 0; i <= nBlocks && r == ERR_OK; i++) {
      RTS_SIZE want = i < nBlocks ? sizeof(abyBuffer) : len % sizeof(abyBuffer);
      RTS_SIZE got = SysFileRead(h, abyBuffer, want, &r);
      // Only the bytes delivered enter the CRC. A failed read ends the loop through r, and the
      // value computed so far is then discarded.
      ulCrc = pfUpdate(ulCrc, abyBuffer, static_cast<RTS_UI32>(got));
    }
  }
  SysFileClose(h);
  // The caller's value is written on success only. The finishing step has to match the update
  // function passed in, so the two arguments belong together.
  if (r == ERR_OK) *pulCRC = bInvertAtEnd ? CRC32Finish2(ulCrc) : CRC32Finish(ulCrc);
  return r;
}

RTS_RESULT SysFileGenerateCRC(const char* pszFile, RTS_SIZE ulMaxSize, RTS_UI32* pulCRC) {
  return FileCrc(pszFile, ulMaxSize, pulCRC, CRC32Update, false);
}

// The standard CRC-32 of the file's bytes.
RTS_RESULT SysFileGenerateCRC2(const char* pszFile, RTS_SIZE ulMaxSize, RTS_UI32* pulCRC) {
  if (pszFile == nullptr || pulCRC == nullptr) return ERR_PARAMETER;
  RTS_RESULT r = SysFileGenerateCRC2_(pszFile, ulMaxSize, pulCRC);
  // Any other result of the platform function is final, a failure included; only
  // ERR_NOTIMPLEMENTED leads to the block-wise calculation.
  if (r != ERR_NOTIMPLEMENTED) return r;
  return FileCrc(pszFile, ulMaxSize, pulCRC, CRC32Update2, true);
}

/* ---- the component object ------------------------------------------------ */

void SysFileSetLogBackend(const SYSFILE_LOGBACKEND* pBackend) {
  // The hooks are copied, so the caller's structure need not outlive the call. Null removes them
  // all.
  if (pBackend != nullptr)
    s_LogBackend = *pBackend;
  else
    memset(&s_LogBackend, 0, sizeof(s_LogBackend));
}

// Each object wraps a single handle, shared by the file methods and the log methods, so one object
// serves one open file. Methods that take a file name leave that handle alone.
class CSysFile final : public ISysFile, public ICmpLogBackend {
 public:
  CSysFile() : m_hFile(RTS_INVALID_HANDLE) {}

  CMP_IBASE_COUNTING2(ISysFile, ITFID_ISysFile, ICmpLogBackend, ITFID_ICmpLogBackend)

  ISysFile* ISysFileOpen(const char* pszFile, RTS_ACCESS_MODE am, RTS_RESULT* pResult) override {
    // The object is returned even when the open fails; the caller learns of that through pResult.
    m_hFile = SysFileOpen(pszFile, am, pResult);
    return this;
  }
  ISysFile* ISysFileOpen_(const char* pszFile, RTS_ACCESS_MODE am, RTS_RESULT* pResult) override {
    m_hFile = SysFileOpen_(pszFile, am, pResult);
    return this;
  }
  RTS_RESULT ISysFileClose(void) override {
    RTS_RESULT r = SysFileClose(m_hFile);
    m_hFile = RTS_INVALID_HANDLE;
    // Gives up a reference on the object, which may be destroyed by it. The result is therefore
    // kept in a local and no member is touched afterwards.
    Release(nullptr);
    return r;
  }
  RTS_I32 ISysFileGetStatus(RTS_RESULT* pResult) override { return SysFileGetStatus(m_hFile, pResult); }
  char* ISysFileGetName(RTS_RESULT* pResult) override { return SysFileGetName(m_hFile, pResult); }
  RTS_SIZE ISysFileRead(unsigned char* pbyBuffer, RTS_SIZE ulSize, RTS_RESULT* pResult) override {
    return SysFileRead(m_hFile, pbyBuffer, ulSize, pResult);
  }
  RTS_SIZE ISysFileWrite(const unsigned char* pbyBuffer, RTS_SIZE ulSize, RTS_RESULT* pResult) override {
    return SysFileWrite(m_hFile, pbyBuffer, ulSize, pResult);
  }
  RTS_RESULT ISysFileDelete(const char* pszFile) override { return SysFileDelete(pszFile); }
  RTS_RESULT ISysFileDelete_(const char* pszFile) override { return SysFileDelete_(pszFile); }
  RTS_RESULT ISysFileDeleteByHandle(void) override {
    RTS_RESULT r = SysFileDeleteByHandle(m_hFile);
    // After a failed delete the handle is kept, so the file can still be closed. Unlike
    // ISysFileClose, this gives up no reference.
    if (r == ERR_OK) m_hFile = RTS_INVALID_HANDLE;
    return r;
  }
  RTS_RESULT ISysFileRename(const char* pszOld, const char* pszNew) override {
    return SysFileRename(pszOld, pszNew);
  }
  RTS_RESULT ISysFileRename_(const char* pszOld, const char* pszNew) override {
    return SysFileRename_(pszOld, pszNew);
  }
  RTS_RESULT ISysFileSetPos(RTS_SIZE ulOffset) override { return SysFileSetPos(m_hFile, ulOffset); }
  RTS_RESULT ISysFileGetPos(RTS_SIZE* pulPos) override { return SysFileGetPos(m_hFile, pulPos); }
  RTS_SIZE ISysFileGetSize(const char* pszFile, RTS_RESULT* pResult) override {
    return SysFileGetSize(pszFile, pResult);
  }
  RTS_SIZE ISysFileGetSize_(const char* pszFile, RTS_RESULT* pResult) override {
    return SysFileGetSize_(pszFile, pResult);
  }
  RTS_SIZE ISysFileGetSizeByHandle(RTS_RESULT* pResult) override {
    return SysFileGetSizeByHandle(m_hFile, pResult);
  }
  RTS_RESULT ISysFileGetTime(const char* pszFile, SYS_FILETIME* pt) override {
    return SysFileGetTime(pszFile, pt);
  }
  RTS_RESULT ISysFileGetTime_(const char* pszFile, SYS_FILETIME* pt) override {
    return SysFileGetTime_(pszFile, pt);
  }
  RTS_RESULT ISysFileEOF(void) override { return SysFileEOF(m_hFile); }
  RTS_RESULT ISysFileCopy(const char* pszDest, const char* pszSource, RTS_SIZE* pul) override {
    return SysFileCopy(pszDest, pszSource, pul);
  }
  RTS_RESULT ISysFileCopy_(const char* pszDest, const char* pszSource, RTS_SIZE* pul) override {
    return SysFileCopy_(pszDest, pszSource, pul);
  }
  RTS_RESULT ISysFileGetPath(const char* pszName, char* pszPath, RTS_SIZE ulLen) override {
    return SysFileGetPath(pszName, pszPath, ulLen);
  }
  RTS_RESULT ISysFileGetIecPath(const char* pszName, char* pszPath, RTS_SIZE ulLen) override {
    return SysFileGetIecPath(pszName, pszPath, ulLen);
  }
  RTS_RESULT ISysFileGenerateCRC(const char* pszFile, RTS_SIZE ulMax, RTS_UI32* pul) override {
    return SysFileGenerateCRC(pszFile, ulMax, pul);
  }
  RTS_RESULT ISysFileGenerateCRC2(const char* pszFile, RTS_SIZE ulMax, RTS_UI32* pul) override {
    return SysFileGenerateCRC2(pszFile, ulMax, pul);
  }
  RTS_RESULT ISysFileGenerateCRC2_(const char* pszFile, RTS_SIZE ulMax, RTS_UI32* pul) override {
    return SysFileGenerateCRC2_(pszFile, ulMax, pul);
  }
  RTS_RESULT ISysFileFlush(void) override { return SysFileFlush(m_hFile); }

  RTS_HANDLE ILogBackendCreate(IBase*, CLASSID, tagLogOptions* pOptions) override {
    // The hook gets the current handle and returns the one to keep, so it decides whether a file
    // is already open after this call.
    if (s_LogBackend.pfCreate != nullptr) m_hFile = s_LogBackend.pfCreate(m_hFile, pOptions);
    // The object itself serves as the log's handle. With two base interfaces their addresses can
    // differ, so the cast fixes which one is handed out.
    return static_cast<ISysFile*>(this);
  }
  RTS_RESULT ILogBackendDelete(void) override {
    // The hook must see the handle before it is reset, and the reference goes last, as in
    // ISysFileClose.
    if (s_LogBackend.pfDelete != nullptr) s_LogBackend.pfDelete(m_hFile);
    m_hFile = RTS_INVALID_HANDLE;
    Release(nullptr);
    return ERR_OK;
  }
  RTS_HANDLE ILogBackendAdd(tagLogOptions* pOptions, tagLogEntry* pEntry,
                            RTS_RESULT* pResult) override {
    if (s_LogBackend.pfAdd != nullptr) {
      // The returned handle replaces the stored one, which lets the hook switch to another file
      // while adding an entry. Without a hook the handle stays as it is.
      m_hFile = s_LogBackend.pfAdd(m_hFile, pOptions, pEntry, pResult);
    } else if (pResult != nullptr) {
      *pResult = ERR_FAILED;
    }
    return m_hFile;
  }

  RTS_HANDLE m_hFile;
};

// Every request makes a new object.
CMP_OBJECT_PER_INSTANCE(CSysFile, ISysFile, CLASSID_CSysFile)

/* ---- IEC wrappers ----------------------------------------------------------- */

// A name from IEC code, mapped through the IEC table when it has entries;
// null when that mapping fails.
static const char* IecName(const char* pszName, char* szBuffer) {
  // Here even a null name is passed on, for the called function to judge. The caller must keep
  // szBuffer alive as long as it uses the result, which may point into it.
  if (s_iIecFilePaths == 0) return pszName;
  if (FileGetPath(pszName, szBuffer, SYSFILE_MAPPED_NAME, s_pIecFilePaths, s_iIecFilePaths,
                  true) == ERR_PARAMETER)
    return nullptr;
  // When no IEC entry applied, this is still the bare name, and the SysFile function called next
  // tries the standard table on it.
  return szBuffer;
}

static void sysfilegetpath(sysfilegetpath_struct* p) {
  char sz[SYSFILE_MAPPED_NAME];
  const char* pszName = IecName(p->pszFileName.get(), sz);
  p->SysFileGetPath = pszName != nullptr ? SysFileGetPath(pszName, p->pszPath.get(), p->ulPathLen)
                                         : ERR_PARAMETER;
}

static void sysfilecopy(sysfilecopy_struct* p) {
  char szDest[SYSFILE_MAPPED_NAME], szSource[SYSFILE_MAPPED_NAME];
  const char* pszDest = IecName(p->pszDestFileName.get(), szDest);
  const char* pszSource = IecName(p->pszSourceFileName.get(), szSource);
  // The count is taken in a local of the file layer's type and then converted, since the IEC side
  // has a 32-bit field.
  RTS_SIZE ulCopied = 0;
  if (pszDest == nullptr || pszSource == nullptr)
    p->SysFileCopy = ERR_PARAMETER;
  else
    p->SysFileCopy = SysFileCopy(pszDest, pszSource, &ulCopied);
  // Written on failure too: a name that could not be mapped reports 0.
  if (p->pulCopySize.get() != nullptr) *p->pulCopySize.get() = static_cast<RTS_UI32>(ulCopied);
}

static void sysfileeof(sysfileeof_struct* p) { p->SysFileEOF = SysFileEOF(FromIecHandle(p->hFile)); }

static void sysfilegettime(sysfilegettime_struct* p) {
  char sz[SYSFILE_MAPPED_NAME];
  const char* pszName = IecName(p->pszFileName.get(), sz);
  p->SysFileGetTime =
      pszName != nullptr ? SysFileGetTime(pszName, p->ptFileTime.get()) : ERR_PARAMETER;
}

static void sysfilegetsizebyhandle(sysfilegetsizebyhandle_struct* p) {
  p->SysFileGetSizeByHandle =
      static_cast<RTS_UI32>(SysFileGetSizeByHandle(FromIecHandle(p->hFile), p->pResult.get()));
}

static void sysfilegetsize(sysfilegetsize_struct* p) {
  char sz[SYSFILE_MAPPED_NAME];
  const char* pszName = IecName(p->pszFileName.get(), sz);
  if (pszName == nullptr) {
    if (p->pResult.get() != nullptr) *p->pResult.get() = ERR_PARAMETER;
    p->SysFileGetSize = 0;
    return;
  }
  p->SysFileGetSize = static_cast<RTS_UI32>(SysFileGetSize(pszName, p->pResult.get()));
}

static void sysfilegetpos(sysfilegetpos_struct* p) {
  RTS_SIZE ulPos = 0;
  // The local takes the position in the file layer's own type; a missing IEC pointer is passed on
  // as null, for the called function to judge.
  p->SysFileGetPos = SysFileGetPos(FromIecHandle(p->hFile), p->pulPos.get() != nullptr ? &ulPos : nullptr);
  if (p->SysFileGetPos == ERR_OK) *p->pulPos.get() = static_cast<RTS_UI32>(ulPos);
}

static void sysfilesetpos(sysfilesetpos_struct* p) {
  p->SysFileSetPos = SysFileSetPos(FromIecHandle(p->hFile), p->ulOffset);
}

static void sysfilerename(sysfilerename_struct* p) {
  char szOld[SYSFILE_MAPPED_NAME], szNew[SYSFILE_MAPPED_NAME];
  const char* pszOld = IecName(p->pszOldFileName.get(), szOld);
  const char* pszNew = IecName(p->pszNewFileName.get(), szNew);
  p->SysFileRename = pszOld != nullptr && pszNew != nullptr ? SysFileRename(pszOld, pszNew)
                                                            : ERR_PARAMETER;
}

static void sysfiledeletebyhandle(sysfiledeletebyhandle_struct* p) {
  p->SysFileDeleteByHandle = SysFileDeleteByHandle(FromIecHandle(p->hFile));
}

static void sysfiledelete(sysfiledelete_struct* p) {
  char sz[SYSFILE_MAPPED_NAME];
  const char* pszName = IecName(p->pszFileName.get(), sz);
  p->SysFileDelete = pszName != nullptr ? SysFileDelete(pszName) : ERR_PARAMETER;
}

static void sysfilewrite(sysfilewrite_struct* p) {
  p->SysFileWrite = static_cast<RTS_UI32>(
      SysFileWrite(FromIecHandle(p->hFile), p->pbyBuffer.get(), p->ulSize, p->pResult.get()));
}

static void sysfileread(sysfileread_struct* p) {
  p->SysFileRead = static_cast<RTS_UI32>(
      SysFileRead(FromIecHandle(p->hFile), p->pbyBuffer.get(), p->ulSize, p->pResult.get()));
}

static void sysfilegetname2(sysfilegetname2_struct* p) {
  p->SysFileGetName2.set(SysFileGetName(FromIecHandle(p->hFile), p->pResult.get()));
}

// This form has no result parameter, so null is passed and an error code is not reported;
// sysfilegetname2 passes the caller's pointer instead.
static void sysfilegetname(sysfilegetname_struct* p) {
  p->SysFileGetName.set(SysFileGetName(FromIecHandle(p->hFile), nullptr));
}

static void sysfilegetstatus2(sysfilegetstatus2_struct* p) {
  p->SysFileGetStatus2 = SysFileGetStatus(FromIecHandle(p->hFile), p->pResult.get());
}

static void sysfilegetstatus(sysfilegetstatus_struct* p) {
  p->SysFileGetStatus = SysFileGetStatus(FromIecHandle(p->hFile), nullptr);
}

static void sysfileclose(sysfileclose_struct* p) {
  p->SysFileClose = SysFileClose(FromIecHandle(p->hFile));
}

static void sysfileopen(sysfileopen_struct* p) {
  char sz[SYSFILE_MAPPED_NAME];
  RTS_RESULT* pResult = p->pResult.get();
  const char* pszName = IecName(p->pszFileName.get(), sz);
  if (pszName == nullptr) {
    if (pResult != nullptr) *pResult = ERR_PARAMETER;
    // The IEC side has its own invalid value, distinct from the RTS_INVALID_HANDLE used by the
    // file functions.
    p->SysFileOpen = RTS_IEC_INVALID_HANDLE;
    return;
  }
  RTS_HANDLE h = SysFileOpen(pszName, static_cast<RTS_ACCESS_MODE>(p->am), pResult);
  // The native handle is not stored directly but converted; the other wrappers turn it back with
  // FromIecHandle before using it.
  p->SysFileOpen = ToIecHandleOrUndo(h, SysFileClose, pResult, ERR_NOMEMORY);
}

/* ---- hooks, import, entry ------------------------------------------------------ */

static void Import(void) {
  CMP_IMPORT(pICM, ICM, CLASSID_CCM, ITFID_ICM);
  CMP_IMPORT(pICmpSettings, ICmpSettings, CLASSID_CCmpSettings, ITFID_ICmpSettings);
  CMP_IMPORT(pISysMem, ISysMem, CLASSID_CSysMem, ITFID_ISysMem);
}

static RTS_RESULT HookFunction(RTS_UI32 ulHook, RTS_UINTPTR ulParam1, RTS_UINTPTR ulParam2) {
  switch (ulHook) {
    case CH_INIT:
      // Import has to come before ReadTables: the settings interface supplies the values and the
      // memory interface the IEC table.
      Import();
      ReadTables();
      // A repeated CH_INIT reads the tables again but keeps the one registered object.
      if (s_pFileObject == nullptr) {
        s_pFileObject = CreateInstance(CLASSID_CSysFile, nullptr);
        if (s_pFileObject != nullptr && pICM != nullptr)
          pICM->ICMRegisterInstance(CLASSID_CSysFile, 0, s_pFileObject);
      }
      break;
    case CH_EXIT:
      if (s_pFileObject != nullptr) {
        // The object is taken out of the component manager before its reference is given up, so
        // the manager does not list an object that may be gone.
        if (pICM != nullptr) pICM->ICMUnregisterInstance(s_pFileObject);
        s_pFileObject->Release(s_pFileObject);
        s_pFileObject = nullptr;
      }
      FreeIecTable();
      break;
    default:
      break;
  }
  // Each hook, handled above or not, continues to the platform part, after the common work is
  // done. Its result is the one returned, so a failure to create the object is not reported.
  return SysFileOSHookFunction(ulHook, ulParam1, ulParam2);
}

static RTS_RESULT ImportFunctions(void) {
  Import();
  return ERR_OK;
}

// Sets the statics to a known empty state without freeing anything, so it belongs before CH_INIT.
// s_LogBackend is not reset, so hooks installed earlier stay in place.
static void EntryInit(INIT_STRUCT* pInitStruct) {
  SysFileOSInit(pInitStruct);
  memset(s_szFilePaths, 0, sizeof(s_szFilePaths));
  s_iFilePaths = 0;
  s_pIecFilePaths = nullptr;
  s_iIecFilePaths = 0;
  s_pFileObject = nullptr;
  pICM = nullptr;
  pICmpSettings = nullptr;
  pISysMem = nullptr;
}

CMP_EXPORTS(SYSFILE_EXPORTS)
CMP_VERSION(CMP_VERSION_SysFile)

RTS_RESULT SysFile__Entry(INIT_STRUCT* pInitStruct)
    CMP_ENTRY_BODY(CMPID_SysFile, CLASSID_CSysFile, EntryInit(pInitStruct))
