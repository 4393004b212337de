#include "CmpFileTransfer.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "CMUtils.h"
#include "CmpApp.h"
#include "CmpAsyncMgr.h"
#include "CmpChannelServer.h"
#include "CmpChecksum.h"
#include "CmpEventMgr.h"
#include "CmpIecHandle.h"
#include "CmpLog.h"
#include "CmpSettings.h"
#include "CmpSrv.h"
#include "CmpUserMgr.h"
#include "SysDir.h"
#include "SysFile.h"
#include "SysSem.h"

CMP_CM_STATICS

#define CMPFILETRANSFER_IMPORTS(I) \
  I(CmpAsyncMgr)                   \
  I(CmpBinTagUtil)                 \
  I(CmpEventMgr)                   \
  I(CmpLog)                        \
  I(CmpSettings)                   \
  I(CmpSrv)                        \
  I(CmpUserMgr)
CMP_IMPORT_POINTERS(CMPFILETRANSFER_IMPORTS)

// One transfer. The records live in static memory, so the event's 32-bit
// pointers can name their name and FileInfo.
typedef struct {
  bool bUsed;
  RTS_UI32 ulChannelId;
  RTS_UI32 ulPosition;
  RTS_UI32 ulCRC;  // running CRC of what a download has written
  RTS_HANDLE hFile;
  FileInfo info;  // download: announced; upload: of the local file
  char szName[FT_NAME_BUFFER];
  RTS_UI32 ulKind;
} FileTransfer;

// One open listing of a channel.
typedef struct {
  bool bUsed;
  RTS_UI32 ulChannelId;
  RTS_HANDLE hDir;
} FtListing;

static FileTransfer s_aTransfers[FT_MAX_TRANSFERS];
static FtListing s_aListings[FT_MAX_LISTINGS];
static ISysSem* s_pLock = nullptr;
static RTS_HANDLE s_hEvent = RTS_INVALID_HANDLE;
static RTS_HANDLE s_hEvtChannelClosed = RTS_INVALID_HANDLE;
static RTS_I32 s_iAsyncServices = 0;

// Requests run as jobs at once: at most one per channel.
#define FT_MAX_ASYNC_JOBS NETSERVER_MAX_CHANNELS

// A request handed to the job manager. One record per pending request
// (each channel has at most one), so two channels never share one; the
// request and reply buffers stay the channel's until the job finishes.
// The job manager writes the job's state into the record, and reads its
// parameters, until the job has returned and is removed (the state then
// reads "removed"): an answered record is taken again only after that,
// so a late write of a finished job never lands on the next request's job.
typedef struct {
  bool bUsed;
  bool bAnswered;  // the job replied; the record waits for the manager's last word
  RTS_UI32 ulJobState;  // written by the job manager
  RTS_UI32 hJob;
  ASYNCJOB_PARAM jobParam;  // read by the job manager while the job exists
  HEADER_TAG header;  // the server's copy lives only during the call
  PROTOCOL_DATA_UNIT pduRequest;
  PROTOCOL_DATA_UNIT pduReply;
  RTS_UI32 ulChannelId;
} FtAsyncJob;

static FtAsyncJob s_aAsyncJobs[FT_MAX_ASYNC_JOBS];

// Request tags.
#define TAG_FT_NAME 1
#define TAG_FT_INFO 2
#define TAG_FT_CHUNK_SIZE 5
#define TAG_FT_CHUNK 6
#define TAG_FT_HANDLE 7
#define TAG_FT_DIR 11
#define TAG_FT_LISTING 12
// Reply tags.
#define TAG_FT_FILE_INFO 129
#define TAG_FT_STARTED 132
#define TAG_FT_LIST 141
#define TAG_FT_ITEM 144
#define TAG_FT_TRANSFER 3
#define TAG_FT_DATA_MORE 5
#define TAG_FT_DATA_LENGTH 6
#define TAG_FT_DATA_LAST 7
#define TAG_FT_RESULT 8
#define TAG_FT_ENTRY_NAME 14
#define TAG_FT_ENTRY_INFO 15
#define TAG_FT_CONTINUE 31
#define TAG_FT_ERROR 0xFF7F

#define FT_DIR_ENTRY 255
// Deeper directory trees are not mirrored into the user manager.
#define FT_MAX_DEPTH 16

/* ---- lock, records ---------------------------------------------------- */

static void Lock(void) {
  if (s_pLock != nullptr) s_pLock->ISysSemEnter();
}
static void Unlock(void) {
  if (s_pLock != nullptr) s_pLock->ISysSemLeave();
}

static bool SameChannel(RTS_UI32 ulRecord, RTS_UI32 ulChannel) {
  if ((ulChannel >> 16) == 0xFFFF || (ulRecord >> 16) == 0xFFFF) return (ulRecord & 0xFFFF) == (ulChannel & 0xFFFF);
  return ulRecord == ulChannel;
}

// A handle from the wire names a record only while it is in use and
// belongs to the asking channel: another client's transfer is not
// reachable by guessing its number.
static FileTransfer* Find(RTS_UI32 hTransfer, RTS_UI32 ulChannelId) {
  if (hTransfer == RTS_IEC_INVALID_HANDLE) return nullptr;
  for (FileTransfer& t : s_aTransfers)
    if (t.bUsed && ToIecHandle(&t) == hTransfer && SameChannel(t.ulChannelId, ulChannelId)) return &t;
  return nullptr;
}

static FileTransfer* FindByName(const char* pszName, RTS_UI32 ulKind) {
  for (FileTransfer& t : s_aTransfers)
    if (t.bUsed && t.ulKind == ulKind && CMUtlStrICmp(t.szName, pszName) == 0) return &t;
  return nullptr;
}

int FileTransferCount(void) {
  int n = 0;
  for (const FileTransfer& t : s_aTransfers) n += t.bUsed ? 1 : 0;
  return n;
}

static void Suffixed(char* pszOut, const char* pszName, const char* pszSuffix) {
  snprintf(pszOut, FT_NAME_BUFFER, "%.*s%s", FT_MAX_NAME, pszName, pszSuffix);
}

static void PostEvent(const char* pszName, const FileInfo* pInfo, RTS_UI16 usDirection, RTS_UI8 byBegin) {
  if (pICmpEventMgr == nullptr || s_hEvent == RTS_INVALID_HANDLE) return;
  EVTPARAM_AppFileTransfer p{};
  // The event's pointers are 32 bits wide: the name is copied to static
  // memory first.
  static char s_szEventName[FT_NAME_BUFFER];
  static FileInfo s_EventInfo;
  snprintf(s_szEventName, sizeof(s_szEventName), "%s", pszName);
  s_EventInfo = *pInfo;
  p.pszFileName.set(s_szEventName);
  p.pFileInfo.set(&s_EventInfo);
  p.usDirection = usDirection;
  p.byPhase = byBegin;
  pICmpEventMgr->IEventPost2(s_hEvent, EVTPARAMID_FileTransfer, EVTVERSION_FileTransfer, &p);
}

/* ---- names ------------------------------------------------------------ */

// The entry of dir whose name equals pszPart but for case, written into
// pszPart; the part stays as it is when there is none.
static void CardCase(const char* pszDir, char* pszPart) {
  char szEntry[FT_DIR_ENTRY];
  DirInfo di;
  memset(&di, 0, sizeof(di));
  RTS_RESULT r = ERR_OK;
  RTS_HANDLE h = SysDirOpen(pszDir[0] == 0 ? "" : pszDir, szEntry, sizeof(szEntry), &di, &r);
  if (h == RTS_INVALID_HANDLE) return;
  while (r == ERR_OK) {
    if (CMUtlStrICmp(szEntry, pszPart) == 0 && strlen(szEntry) == strlen(pszPart)) {
      memcpy(pszPart, szEntry, strlen(szEntry));
      break;
    }
    memset(&di, 0, sizeof(di));
    r = SysDirRead(h, szEntry, sizeof(szEntry), &di);
  }
  SysDirClose(h);
}

RTS_RESULT FileTransferCanonicalName(const char* pszName, char* pszOut, RTS_SIZE size, bool bAllowEmpty) {
  if (pszOut == nullptr || size == 0) return ERR_PARAMETER;
  pszOut[0] = 0;
  if (pszName == nullptr) return ERR_PARAMETER;
  // A drive would leave the card's own root; the name is then refused
  // rather than guessed at.
  if (strchr(pszName, ':') != nullptr) return ERR_PARAMETER;
  size_t len = 0;
  const char* p = pszName;
  while (*p != 0) {
    while (*p == '/' || *p == '\\') p++;
    const char* pSeg = p;
    while (*p != 0 && *p != '/' && *p != '\\') p++;
    size_t n = static_cast<size_t>(p - pSeg);
    if (n == 0 || (n == 1 && pSeg[0] == '.')) continue;
    // ".." is refused, not resolved: a name must not reach a directory
    // other than the one its rights are checked on.
    if (n == 2 && pSeg[0] == '.' && pSeg[1] == '.') return ERR_PARAMETER;
    if (len + (len > 0 ? 1 : 0) + n > FT_MAX_NAME || len + n + 2 > size) return ERR_PARAMETER;
    if (len > 0) pszOut[len++] = '/';
    // Directories take their case on the card: the card matches names
    // case-blind, the rights do not, and "DIR/x" must not dodge "/dir".
    char szPart[FT_DIR_ENTRY + 1];
    snprintf(szPart, sizeof(szPart), "%.*s", static_cast<int>(n), pSeg);
    pszOut[len] = 0;
    CardCase(pszOut, szPart);
    memcpy(pszOut + len, szPart, n);
    len += n;
    pszOut[len] = 0;
  }
  pszOut[len] = 0;
  if (len == 0 && !bAllowEmpty) return ERR_PARAMETER;
  return ERR_OK;
}

/* ---- the engine ------------------------------------------------------- */

// Files are read for their CRCs in blocks of this size: a read costs a
// call through the file layer, and a 20 MB file in small blocks would take
// most of a transfer's time.
#define FT_CRC_READ 65536

// Feeds the running CRC with up to ulMax bytes of an open file (0: all of
// it); the count fed to *pulSize.
static RTS_RESULT FeedCRC(RTS_HANDLE h, RTS_SIZE ulMax, RTS_UI32* pulCRC, RTS_UI32* pulSize) {
  RTS_RESULT r = ERR_OK;
  std::vector<RTS_UI8> ab(FT_CRC_READ);
  RTS_SIZE total = 0;
  while (ulMax == 0 || total < ulMax) {
    RTS_SIZE want = ulMax == 0 || ulMax - total > ab.size() ? ab.size() : ulMax - total;
    RTS_SIZE n = SysFileRead(h, ab.data(), want, &r);
    if (r != ERR_OK || n == 0) break;
    *pulCRC = CRC32Update2(*pulCRC, ab.data(), static_cast<RTS_UI32>(n));
    total += n;
  }
  *pulSize = static_cast<RTS_UI32>(total);
  return r;
}

RTS_RESULT FileTransferGetInfo(const char* pszName, FileInfo* pInfo, const FileInfo* pClientInfo) {
  if (pszName == nullptr || pInfo == nullptr) return ERR_PARAMETER;
  RTS_RESULT r = ERR_OK;
  RTS_SIZE size = SysFileGetSize(pszName, &r);
  if (r != ERR_OK) return r;
  RTS_SIZE n = pClientInfo != nullptr && pClientInfo->ulSize < size ? pClientInfo->ulSize : size;
  RTS_UI32 ulCRC = 0;
  // A maximum of 0 would mean the whole file; the CRC of nothing is 0.
  if (n > 0) {
    RTS_HANDLE h = SysFileOpen(pszName, AM_READ, &r);
    if (h == RTS_INVALID_HANDLE) return ERR_PARAMETER;
    RTS_UI32 ulCrc = CRC32Init(), ulRead = 0;
    r = FeedCRC(h, n, &ulCrc, &ulRead);
    SysFileClose(h);
    ulCRC = CRC32Finish2(ulCrc);
  }
  if (r != ERR_OK) return r;
  pInfo->ulCRC = ulCRC;
  pInfo->ulSize = static_cast<RTS_UI32>(size);
  return ERR_OK;
}

// Feeds the running CRC with what the file holds already.
static RTS_RESULT SeedCRC(const char* pszName, RTS_UI32* pulCRC, RTS_UI32* pulSize) {
  RTS_RESULT r = ERR_OK;
  RTS_HANDLE h = SysFileOpen(pszName, AM_READ, &r);
  if (h == RTS_INVALID_HANDLE) return ERR_NO_OBJECT;
  r = FeedCRC(h, 0, pulCRC, pulSize);
  SysFileClose(h);
  return r;
}

static RTS_UI32 FailStart(FileTransfer* t, RTS_RESULT r, RTS_RESULT* pResult) {
  if (t != nullptr) t->bUsed = false;
  Unlock();
  if (pResult != nullptr) *pResult = r;
  return RTS_IEC_INVALID_HANDLE;
}

static FileTransfer* TakeRecord(const char* pszName) {
  for (FileTransfer& t : s_aTransfers) {
    if (t.bUsed) continue;
    memset(&t, 0, sizeof(t));
    t.bUsed = true;
    t.hFile = RTS_INVALID_HANDLE;
    snprintf(t.szName, sizeof(t.szName), "%.*s", FT_MAX_NAME, pszName);
    return &t;
  }
  return nullptr;
}

// The common start of a transfer: announced, then a record taken under
// the lock (held on success). Null with *pResult set when refused.
static FileTransfer* BeginStart(const char* pszName, const FileInfo* pInfo, RTS_UI32 ulKind, RTS_RESULT* pResult) {
  if (pszName == nullptr || pInfo == nullptr || pszName[0] == 0) {
    if (pResult != nullptr) *pResult = ERR_PARAMETER;
    return nullptr;
  }
  PostEvent(pszName, pInfo, static_cast<RTS_UI16>(ulKind), 1);
  Lock();
  // One transfer per file and direction.
  FileTransfer* t = FindByName(pszName, ulKind) != nullptr ? nullptr : TakeRecord(pszName);
  if (t == nullptr) FailStart(nullptr, FindByName(pszName, ulKind) != nullptr ? ERR_DUPLICATE : ERR_NOMEMORY, pResult);
  return t;
}

// The old file keeps its name until the new one is complete and checked:
// everything is written to "<name>.tmp", and a resume goes on with that.
RTS_UI32 FileTransferStartDownload(const char* pszName, const FileInfo* pInfo, RTS_UI32 ulChannelId, bool bResume,
                                   RTS_RESULT* pResult) {
  FileTransfer* t = BeginStart(pszName, pInfo, FT_DOWNLOAD, pResult);
  if (t == nullptr) return RTS_IEC_INVALID_HANDLE;
  char szTmp[FT_NAME_BUFFER], szBak[FT_NAME_BUFFER];
  Suffixed(szTmp, t->szName, ".tmp");
  Suffixed(szBak, t->szName, ".bak");
  SysFileDelete(szBak);
  t->ulCRC = CRC32Init();
  RTS_RESULT r = ERR_OK;
  if (bResume) {
    RTS_RESULT rTmp = ERR_OK;
    SysFileGetSize(szTmp, &rTmp);
    // Without a partial download the existing file is where it resumes.
    if (rTmp != ERR_OK) {
      RTS_SIZE copied = 0;
      if (SysFileCopy(szTmp, t->szName, &copied) != ERR_OK) SysFileDelete(szTmp);
    }
    RTS_UI32 ulSize = 0;
    if (SysFileGetSize(szTmp, &rTmp), rTmp == ERR_OK) {
      if (SeedCRC(szTmp, &t->ulCRC, &ulSize) != ERR_OK) return FailStart(t, ERR_NO_OBJECT, pResult);
    }
    t->ulPosition = ulSize;
    t->hFile = SysFileOpen(szTmp, AM_APPEND, &r);
  } else {
    SysFileDelete(szTmp);
    t->hFile = SysFileOpen(szTmp, AM_WRITE, &r);
  }
  if (t->hFile == RTS_INVALID_HANDLE) return FailStart(t, r != ERR_OK ? r : ERR_NO_OBJECT, pResult);
  t->ulKind = FT_DOWNLOAD;
  t->ulChannelId = ulChannelId;
  t->info = *pInfo;
  Unlock();
  if (pResult != nullptr) *pResult = ERR_OK;
  return ToIecHandle(t);
}

RTS_RESULT FileTransferDownload(RTS_UI32 hTransfer, RTS_UI32 ulChannelId, const RTS_UI8* pData, RTS_UI32 ulSize) {
  FileTransfer* t = Find(hTransfer, ulChannelId);
  if (t == nullptr || t->ulKind != FT_DOWNLOAD || (pData == nullptr && ulSize > 0)) return ERR_PARAMETER;
  RTS_RESULT r = ERR_OK;
  RTS_SIZE n = SysFileWrite(t->hFile, pData, ulSize, &r);
  t->ulPosition += static_cast<RTS_UI32>(n);
  t->ulCRC = CRC32Update2(t->ulCRC, pData, static_cast<RTS_UI32>(n));
  return r;
}

static RTS_RESULT CloseRecord(FileTransfer* t);

RTS_RESULT FileTransferEndDownload(RTS_UI32 hTransfer, RTS_UI32 ulChannelId) {
  Lock();
  FileTransfer* t = Find(hTransfer, ulChannelId);
  if (t == nullptr || t->ulKind != FT_DOWNLOAD) {
    Unlock();
    return ERR_PARAMETER;
  }
  SysFileClose(t->hFile);
  t->hFile = RTS_INVALID_HANDLE;
  char szTmp[FT_NAME_BUFFER], szBak[FT_NAME_BUFFER];
  Suffixed(szTmp, t->szName, ".tmp");
  Suffixed(szBak, t->szName, ".bak");
  RTS_RESULT r = ERR_OK;
  RTS_SIZE size = SysFileGetSize(szTmp, &r);
  if (r != ERR_OK) {
    Unlock();
    return r;
  }
  // Checked where it was written: a short or damaged download stays in
  // "<name>.tmp" for a resume, and the old file is untouched.
  if (size != t->info.ulSize)
    r = ERR_FT_SIZE_MISMATCH;
  else if (CRC32Finish2(t->ulCRC) != t->info.ulCRC)
    r = ERR_FT_CRC_MISMATCH;
  if (r == ERR_OK) {
    const char* pszFinal = t->szName;
    if (FindByName(t->szName, FT_UPLOAD) != nullptr) {
      // An upload still reads the file: the new content waits as the
      // backup and replaces the file when that upload ends.
      SysFileDelete(szBak);
      r = SysFileRename(szTmp, szBak);
      pszFinal = szBak;
    } else {
      r = SysFileReplace(szTmp, t->szName);
    }
    if (r == ERR_OK) PostEvent(pszFinal, &t->info, FT_DOWNLOAD, 0);
  }
  CloseRecord(t);
  Unlock();
  return r;
}

RTS_UI32 FileTransferStartUpload(const char* pszName, const FileInfo* pInfo, RTS_UI32 ulChannelId, bool bResume,
                                 RTS_RESULT* pResult) {
  FileTransfer* t = BeginStart(pszName, pInfo, FT_UPLOAD, pResult);
  if (t == nullptr) return RTS_IEC_INVALID_HANDLE;
  RTS_RESULT r = FileTransferGetInfo(t->szName, &t->info, nullptr);
  if (r != ERR_OK) return FailStart(t, ERR_NO_OBJECT, pResult);
  // A resume past the file's end would leave a negative rest to send.
  if (bResume && pInfo->ulSize > t->info.ulSize) return FailStart(t, ERR_PARAMETER, pResult);
  t->hFile = SysFileOpen(t->szName, AM_READ, &r);
  if (t->hFile == RTS_INVALID_HANDLE) return FailStart(t, r != ERR_OK ? r : ERR_NO_OBJECT, pResult);
  t->ulKind = FT_UPLOAD;
  t->ulChannelId = ulChannelId;
  if (bResume) {
    t->ulPosition = pInfo->ulSize;
    SysFileSetPos(t->hFile, t->ulPosition);
  }
  Unlock();
  if (pResult != nullptr) *pResult = ERR_OK;
  return ToIecHandle(t);
}

static RTS_UI32 ToTransmit(const FileTransfer* t) {
  return t->info.ulSize > t->ulPosition ? t->info.ulSize - t->ulPosition : 0;
}

RTS_RESULT FileTransferUpload(RTS_UI32 hTransfer, RTS_UI32 ulChannelId, RTS_UI8* pBuffer, RTS_UI32* pulSize) {
  FileTransfer* t = Find(hTransfer, ulChannelId);
  if (t == nullptr || t->ulKind != FT_UPLOAD || pulSize == nullptr || (pBuffer == nullptr && *pulSize > 0))
    return ERR_PARAMETER;
  RTS_UI32 want = *pulSize < ToTransmit(t) ? *pulSize : ToTransmit(t);
  RTS_RESULT r = ERR_OK;
  RTS_SIZE n = want > 0 ? SysFileRead(t->hFile, pBuffer, want, &r) : 0;
  t->ulPosition += static_cast<RTS_UI32>(n);
  *pulSize = static_cast<RTS_UI32>(n);
  return r;
}

// A download that waited for this upload takes the file's name now.
static void CheckForNewFile(const char* pszName) {
  char szBak[FT_NAME_BUFFER];
  Suffixed(szBak, pszName, ".bak");
  RTS_RESULT r = ERR_OK;
  RTS_SIZE size = SysFileGetSize(szBak, &r);
  if (r != ERR_OK || size == 0 || FindByName(pszName, FT_UPLOAD) != nullptr) return;
  if (SysFileReplace(szBak, pszName) != ERR_OK) return;
  FileInfo info = {0, 0};
  FileTransferGetInfo(pszName, &info, nullptr);
  PostEvent(pszName, &info, FT_DOWNLOAD, 0);
}

static RTS_RESULT CloseRecord(FileTransfer* t) {
  RTS_RESULT r = ERR_OK;
  if (t->hFile != RTS_INVALID_HANDLE) r = SysFileClose(t->hFile);
  t->hFile = RTS_INVALID_HANDLE;
  t->bUsed = false;
  if (t->ulKind == FT_UPLOAD) CheckForNewFile(t->szName);
  return r;
}

RTS_RESULT FileTransferEndUpload(RTS_UI32 hTransfer, RTS_UI32 ulChannelId) {
  Lock();
  FileTransfer* t = Find(hTransfer, ulChannelId);
  if (t == nullptr || t->ulKind != FT_UPLOAD) {
    Unlock();
    return ERR_PARAMETER;
  }
  SysFileClose(t->hFile);
  t->hFile = RTS_INVALID_HANDLE;
  PostEvent(t->szName, &t->info, FT_UPLOAD, 0);
  RTS_RESULT r = CloseRecord(t);
  Unlock();
  return r;
}

// A cancelled download leaves its "<name>.tmp" for a resume.
RTS_RESULT FileTransferCancel(RTS_UI32 hTransfer, RTS_UI32 ulChannelId) {
  Lock();
  FileTransfer* t = Find(hTransfer, ulChannelId);
  RTS_RESULT r = t != nullptr ? CloseRecord(t) : ERR_PARAMETER;
  Unlock();
  return r;
}

RTS_RESULT FileTransferCancelAll(RTS_UI32 ulChannelId) {
  Lock();
  for (FileTransfer& t : s_aTransfers)
    if (t.bUsed && SameChannel(t.ulChannelId, ulChannelId)) CloseRecord(&t);
  for (FtListing& l : s_aListings)
    if (l.bUsed && SameChannel(l.ulChannelId, ulChannelId)) {
      SysDirClose(l.hDir);
      l.bUsed = false;
    }
  Unlock();
  return ERR_OK;
}

static void CBCloseChannel(EventParam* pEventParam) {
  if (pEventParam == nullptr || pEventParam->ulEvent != EVT_ChannelClosed ||
      pEventParam->usParamKind != EVTPARAMID_ChannelClosed)
    return;
  const auto* p = static_cast<const EVTPARAM_CmpChannelServer_ChannelClosed*>(pEventParam->pParamData.get());
  if (p != nullptr) FileTransferCancelAll(p->ulChannelHandle);
}

/* ---- directory objects ------------------------------------------------ */

static void AddDirectoryObjects(const char* pszDir, RTS_HANDLE hParent, int iDepth) {
  if (pICmpUserMgr == nullptr || iDepth > FT_MAX_DEPTH) return;
  char szEntry[FT_DIR_ENTRY];
  DirInfo di;
  memset(&di, 0, sizeof(di));
  RTS_RESULT r = ERR_OK;
  RTS_HANDLE h = SysDirOpen(pszDir, szEntry, sizeof(szEntry), &di, &r);
  if (h == RTS_INVALID_HANDLE) return;
  while (r == ERR_OK) {
    if ((di.dwFlags & DF_DIRECTORY) != 0 && szEntry[0] != 0 && szEntry[0] != '.') {
      RTS_RESULT rAdd = ERR_OK;
      RTS_HANDLE hChild = pICmpUserMgr->IUserMgrObjectAddChild(hParent, szEntry, &rAdd);
      if (hChild == RTS_INVALID_HANDLE) break;
      char szPath[SYSDIR_MAX_PATH];
      if (snprintf(szPath, sizeof(szPath), "%s%s%s", pszDir, pszDir[0] != 0 ? "/" : "", szEntry) <
          static_cast<int>(sizeof(szPath)))
        AddDirectoryObjects(szPath, hChild, iDepth + 1);
    }
    memset(&di, 0, sizeof(di));
    r = SysDirRead(h, szEntry, sizeof(szEntry), &di);
  }
  SysDirClose(h);
}

static void AddAllDirectoryObjects(void) {
  if (pICmpUserMgr == nullptr) return;
  RTS_RESULT r = ERR_OK;
  RTS_HANDLE hRoot = pICmpUserMgr->IUserMgrObjectAdd("/", &r);
  if (hRoot != RTS_INVALID_HANDLE) AddDirectoryObjects("", hRoot, 0);
}

static void DirectoryObject(const char* pszDir, bool bAdd) {
  if (pICmpUserMgr == nullptr) return;
  char szObject[FT_NAME_BUFFER + 2];
  snprintf(szObject, sizeof(szObject), "/%.253s", pszDir);
  RTS_RESULT r = ERR_OK;
  if (bAdd) {
    pICmpUserMgr->IUserMgrObjectAdd(szObject, &r);
    return;
  }
  RTS_HANDLE h = pICmpUserMgr->IUserMgrObjectOpen(szObject, &r);
  if (h != RTS_INVALID_HANDLE) pICmpUserMgr->IUserMgrObjectRemove(h);
}

/* ---- binary tags ------------------------------------------------------ */

struct Request {
  const char* apszName[2] = {nullptr, nullptr};  // tag 1, first and second
  RTS_UI32 aulNameLen[2] = {0, 0};
  int iNames = 0;
  const char* apszDir[2] = {nullptr, nullptr};  // tag 11
  RTS_UI32 aulDirLen[2] = {0, 0};
  int iDirs = 0;
  bool bInfo = false;
  FileInfo info = {0, 0};
  const RTS_UI8* pTag5 = nullptr;
  RTS_UI32 ulTag5 = 0;
  const RTS_UI8* pTag6 = nullptr;
  RTS_UI32 ulTag6 = 0;
  bool bHandle = false;  // tag 7
  RTS_UI32 ulHandle = RTS_IEC_INVALID_HANDLE;
  bool bListing = false;  // tag 12
  RTS_UI32 ulListing = RTS_IEC_INVALID_HANDLE;
};

static void ReadRequest(BINTAGREADER* pReader, Request* q) {
  RTS_UI32 ulTag = 0;
  while (BTagEnterNext(pICmpBinTagUtil, pReader, 0, &ulTag)) {
    RTS_UI8* p = nullptr;
    RTS_UI32 n = 0;
    if (pICmpBinTagUtil->IBTagReaderGetContent(pReader, &p, &n) != ERR_OK || p == nullptr) continue;
    switch (ulTag) {
      case TAG_FT_NAME: {
        int i = q->iNames < 2 ? q->iNames++ : 1;
        q->apszName[i] = reinterpret_cast<const char*>(p);
        q->aulNameLen[i] = n;
        break;
      }
      case TAG_FT_DIR: {
        int i = q->iDirs < 2 ? q->iDirs++ : 1;
        q->apszDir[i] = reinterpret_cast<const char*>(p);
        q->aulDirLen[i] = n;
        break;
      }
      case TAG_FT_INFO:
        if (n >= sizeof(FileInfo)) {
          memcpy(&q->info, p, sizeof(FileInfo));
          q->bInfo = true;
        }
        break;
      case 5:
        q->pTag5 = p;
        q->ulTag5 = n;
        break;
      case TAG_FT_CHUNK:
        q->pTag6 = p;
        q->ulTag6 = n;
        break;
      case TAG_FT_HANDLE:
        if (n >= 4) {
          memcpy(&q->ulHandle, p, 4);
          q->bHandle = true;
        }
        break;
      case TAG_FT_LISTING:
        if (n >= 4) {
          memcpy(&q->ulListing, p, 4);
          q->bListing = true;
        }
        break;
      default:
        break;
    }
  }
}

// A name tag's text, always terminated, whatever the tag holds.
static void TagText(const char* p, RTS_UI32 n, char* pszOut, RTS_SIZE size) {
  RTS_SIZE k = p != nullptr ? strnlen(p, n) : 0;
  if (k >= size) k = size - 1;
  if (k > 0) memcpy(pszOut, p, k);
  pszOut[k] = 0;
}

static void PutU16(BINTAGWRITER* w, RTS_UI32 ulTag, RTS_RESULT r) {
  RTS_UI16 v = static_cast<RTS_UI16>(r);
  pICmpBinTagUtil->IBTagWriteSingleTag(w, ulTag, BTAG_ALIGN(4, 2), 0, &v, sizeof(v));
}
static void PutU32(BINTAGWRITER* w, RTS_UI32 ulTag, RTS_UI32 v) {
  pICmpBinTagUtil->IBTagWriteSingleTag(w, ulTag, BTAG_ALIGN(4, 0), 0, &v, sizeof(v));
}
static void PutInfo(BINTAGWRITER* w, const FileInfo* pInfo) {
  pICmpBinTagUtil->IBTagWriteSingleTag(w, TAG_FT_INFO, BTAG_ALIGN(4, 0), 0, pInfo, sizeof(*pInfo));
}
static void PutText(BINTAGWRITER* w, RTS_UI32 ulTag, const char* psz) {
  ICmpBinTagUtil* bt = pICmpBinTagUtil;
  bt->IBTagWriterStartTag(w, ulTag, BTAG_ALIGN(4, 2), 0);
  bt->IBTagWriterAppendBlob(w, psz, static_cast<RTS_UI32>(strlen(psz) + 1));
  bt->IBTagWriterAppendFillBytes(w, 0, BTAG_ALIGN(4, 0));
  bt->IBTagWriterEndTag(w, ulTag);
}

// The rights of the request's session on the object; a refusal writes
// the access-error reply and nothing else.
static bool Allowed(BINTAGWRITER* w, const char* pszObject, const HEADER_TAG* pHeader, RTS_UI32 ulRights) {
  if (pICmpUserMgr == nullptr) return true;
  RTS_RESULT r = pICmpUserMgr->IUserMgrHasAccessRights(pszObject, pHeader->ulSessionId, ulRights);
  if (r == ERR_OK) return true;
  pICmpUserMgr->IUserMgrAddOnlineAccessError(w, r, pszObject, ulRights, pHeader->ulSessionId);
  return false;
}

static void ObjectOf(const char* pszCanonical, char* pszObject, RTS_SIZE size) {
  snprintf(pszObject, size, "/%.*s", FT_MAX_NAME, pszCanonical);
}

// The canonical name of the request's i-th name (or directory) tag.
static RTS_RESULT NameOf(const char* p, RTS_UI32 n, char* pszCanonical, bool bAllowEmpty) {
  if (p == nullptr) {
    pszCanonical[0] = 0;
    return bAllowEmpty ? ERR_OK : ERR_PARAMETER;
  }
  char szRaw[FT_NAME_BUFFER + 64];
  TagText(p, n, szRaw, sizeof(szRaw));
  return FileTransferCanonicalName(szRaw, pszCanonical, FT_NAME_BUFFER, bAllowEmpty);
}

/* ---- services --------------------------------------------------------- */

static void GetInfoService(BINTAGWRITER* w, const Request& q, const HEADER_TAG* pHeader) {
  char szName[FT_NAME_BUFFER], szObject[FT_NAME_BUFFER + 2];
  RTS_RESULT r = NameOf(q.apszName[0], q.aulNameLen[0], szName, false);
  FileInfo info = {0, 0};
  if (r == ERR_OK) {
    ObjectOf(szName, szObject, sizeof(szObject));
    if (!Allowed(w, szObject, pHeader, USERDB_RIGHT_VIEW)) return;
    r = FileTransferGetInfo(szName, &info, q.bInfo ? &q.info : nullptr);
    if (r != ERR_OK) {
      char szTmp[FT_NAME_BUFFER];
      Suffixed(szTmp, szName, ".tmp");
      r = FileTransferGetInfo(szTmp, &info, q.bInfo ? &q.info : nullptr);
    }
  }
  pICmpBinTagUtil->IBTagWriterStartTag(w, TAG_FT_FILE_INFO, BTAG_ALIGN(4, 0), 0);
  if (r == ERR_OK) {
    PutInfo(w, &info);
    char szSent[FT_NAME_BUFFER];
    TagText(q.apszName[0], q.aulNameLen[0], szSent, sizeof(szSent));
    PutText(w, TAG_FT_NAME, szSent);
  } else {
    PutU16(w, TAG_FT_RESULT, r);
  }
  pICmpBinTagUtil->IBTagWriterEndTag(w, TAG_FT_FILE_INFO);
}

static void StartService(BINTAGWRITER* w, const Request& q, const HEADER_TAG* pHeader, RTS_UI32 ulChannelId,
                         bool bDownload, bool bResume) {
  char szName[FT_NAME_BUFFER], szObject[FT_NAME_BUFFER + 2];
  RTS_RESULT r = NameOf(q.apszName[0], q.aulNameLen[0], szName, false);
  if (r == ERR_OK && !q.bInfo) r = ERR_PARAMETER;
  FileInfo existing = {0, 0};
  RTS_UI32 hTransfer = RTS_IEC_INVALID_HANDLE;
  if (r == ERR_OK) {
    ObjectOf(szName, szObject, sizeof(szObject));
    if (!Allowed(w, szObject, pHeader, bDownload ? USERDB_RIGHT_MODIFY : USERDB_RIGHT_VIEW)) return;
    char szTmp[FT_NAME_BUFFER];
    Suffixed(szTmp, szName, ".tmp");
    // A resumed download goes on with what the partial file holds; a
    // resumed upload reports it as the service always has. An upload's
    // start reads the file's information itself: a file is read for its
    // CRC once, not twice.
    const bool bInfoOfStart = !bDownload && !bResume;
    if (bResume) {
      if (FileTransferGetInfo(szTmp, &existing, nullptr) != ERR_OK && bDownload)
        FileTransferGetInfo(szName, &existing, nullptr);
    } else if (!bInfoOfStart) {
      FileTransferGetInfo(szName, &existing, nullptr);
    }
    hTransfer = bDownload ? FileTransferStartDownload(szName, &q.info, ulChannelId, bResume, &r)
                          : FileTransferStartUpload(szName, &q.info, ulChannelId, bResume, &r);
    if (bInfoOfStart) {
      const FileTransfer* t = hTransfer != RTS_IEC_INVALID_HANDLE ? Find(hTransfer, ulChannelId) : nullptr;
      if (t != nullptr)
        existing = t->info;
      else
        FileTransferGetInfo(szName, &existing, nullptr);
    }
  }
  pICmpBinTagUtil->IBTagWriterStartTag(w, TAG_FT_STARTED, BTAG_ALIGN(4, 0), 0);
  PutInfo(w, &existing);
  if (q.apszName[0] != nullptr) {
    char szSent[FT_NAME_BUFFER];
    TagText(q.apszName[0], q.aulNameLen[0], szSent, sizeof(szSent));
    PutText(w, TAG_FT_NAME, szSent);
  }
  PutU32(w, TAG_FT_TRANSFER, hTransfer);
  PutU16(w, TAG_FT_RESULT, r);
  pICmpBinTagUtil->IBTagWriterEndTag(w, TAG_FT_STARTED);
}

// The chunk size must fit the bytes behind the handle: a larger one
// would write memory after the request into the file.
static void DownloadChunk(BINTAGWRITER* w, const Request& q, RTS_UI32 ulChannelId) {
  RTS_RESULT r = ERR_PARAMETER;
  RTS_UI32 ulHandle = RTS_IEC_INVALID_HANDLE, ulSize = 0;
  if (q.pTag6 != nullptr && q.ulTag6 >= 4 && q.pTag5 != nullptr && q.ulTag5 >= 4) {
    memcpy(&ulHandle, q.pTag6, 4);
    memcpy(&ulSize, q.pTag5, 4);
    if (ulHandle != RTS_IEC_INVALID_HANDLE && ulSize <= q.ulTag6 - 4)
      r = FileTransferDownload(ulHandle, ulChannelId, q.pTag6 + 4, ulSize);
  }
  PutU16(w, 5, r);
}

static void UploadChunk(BINTAGWRITER* w, const Request& q, RTS_UI32 ulChannelId) {
  RTS_RESULT r = ERR_PARAMETER;
  RTS_UI32 ulHandle = RTS_IEC_INVALID_HANDLE, ulStatus = 0;
  if (q.pTag5 != nullptr && q.ulTag5 >= 8) {
    memcpy(&ulHandle, q.pTag5, 4);
    memcpy(&ulStatus, q.pTag5 + 4, 4);
  }
  FileTransfer* t = ulHandle != RTS_IEC_INVALID_HANDLE ? Find(ulHandle, ulChannelId) : nullptr;
  if (t != nullptr && t->ulKind == FT_UPLOAD) r = ulStatus;
  if (t != nullptr && t->ulKind == FT_UPLOAD && ulStatus == 0) {
    // Room for the length tag, the data tag's head and fill, and a result.
    RTS_UI32 ulFree = pICmpBinTagUtil->IBTagWriterGetAvailableBuffer(w);
    RTS_UI32 ulRoom = ulFree > 40 ? ulFree - 40 : 0;
    const RTS_UI32 ulWant = ToTransmit(t) < ulRoom ? ToTransmit(t) : ulRoom;
    // The file is read straight into the data tag, laid out for a read
    // that gives all it is asked for; after a short one the bytes read are
    // laid out anew.
    BINTAGSAVEPOINT save;
    pICmpBinTagUtil->IBTagWriterCreateSavepoint(w, &save);
    PutU32(w, TAG_FT_DATA_LENGTH, ulWant);
    RTS_UI32 ulTag = ToTransmit(t) == ulWant ? TAG_FT_DATA_LAST : TAG_FT_DATA_MORE;
    pICmpBinTagUtil->IBTagWriterStartTag(w, ulTag, BTAG_ALIGN(4, 2), 0);
    RTS_UI8 byNone = 0;
    RTS_UI8* pData = &byNone;
    RTS_UI32 n = 0;
    if (ulWant == 0 || pICmpBinTagUtil->IBTagWriterAppendRaw(w, &pData, ulWant) == ERR_OK) {
      n = ulWant;
      r = FileTransferUpload(ulHandle, ulChannelId, pData, &n);
    }
    if (n != ulWant) {
      std::vector<RTS_UI8> chunk(pData, pData + n);
      pICmpBinTagUtil->IBTagWriterRestoreSavepoint(w, &save);
      PutU32(w, TAG_FT_DATA_LENGTH, n);
      ulTag = ToTransmit(t) == 0 ? TAG_FT_DATA_LAST : TAG_FT_DATA_MORE;
      pICmpBinTagUtil->IBTagWriterStartTag(w, ulTag, BTAG_ALIGN(4, 2), 0);
      pICmpBinTagUtil->IBTagWriterAppendBlob(w, chunk.data(), n);
    }
    pICmpBinTagUtil->IBTagWriterAppendFillBytes(w, 0, BTAG_ALIGN(4, 0));
    pICmpBinTagUtil->IBTagWriterEndTag(w, ulTag);
  }
  if (r != ERR_OK) PutU16(w, TAG_FT_RESULT, r);
}

static void EndService(BINTAGWRITER* w, const Request& q, RTS_UI32 ulChannelId, bool bCancel) {
  RTS_RESULT r = ERR_PARAMETER;
  if (q.bHandle && q.ulHandle != RTS_IEC_INVALID_HANDLE) {
    FileTransfer* t = Find(q.ulHandle, ulChannelId);
    if (t == nullptr)
      r = ERR_PARAMETER;
    else if (bCancel)
      r = FileTransferCancel(q.ulHandle, ulChannelId);
    else if (t->ulKind == FT_DOWNLOAD)
      r = FileTransferEndDownload(q.ulHandle, ulChannelId);
    else
      r = FileTransferEndUpload(q.ulHandle, ulChannelId);
  }
  PutU16(w, 7, r);
}

/* ---- listings --------------------------------------------------------- */

static FtListing* FindListing(RTS_UI32 h, RTS_UI32 ulChannelId) {
  for (FtListing& l : s_aListings)
    if (l.bUsed && ToIecHandle(&l) == h && SameChannel(l.ulChannelId, ulChannelId)) return &l;
  return nullptr;
}

static void CloseListing(FtListing* l) {
  SysDirClose(l->hDir);
  l->bUsed = false;
}

static bool PutItem(BINTAGWRITER* w, const char* pszEntry, const DirInfo* pInfo) {
  ICmpBinTagUtil* bt = pICmpBinTagUtil;
  bt->IBTagWriterStartTag(w, TAG_FT_ITEM, BTAG_ALIGN(4, 0), 0);
  PutText(w, TAG_FT_ENTRY_NAME, pszEntry);
  bt->IBTagWriteSingleTag(w, TAG_FT_ENTRY_INFO, BTAG_ALIGN(4, 0), 0, pInfo, sizeof(*pInfo));
  bt->IBTagWriterEndTag(w, TAG_FT_ITEM);
  return w->bError == 0;
}

static void ReadDirectory(BINTAGWRITER* w, const Request& q, const HEADER_TAG* pHeader, RTS_UI32 ulChannelId) {
  ICmpBinTagUtil* bt = pICmpBinTagUtil;
  char szDir[FT_NAME_BUFFER], szObject[FT_NAME_BUFFER + 2];
  RTS_RESULT r = ERR_OK;
  FtListing* l = nullptr;
  char szEntry[FT_DIR_ENTRY];
  DirInfo di;
  memset(&di, 0, sizeof(di));
  bool bFirst = false;
  if (q.bListing) {
    l = FindListing(q.ulListing, ulChannelId);
    if (l == nullptr) r = ERR_PARAMETER;
  } else {
    r = NameOf(q.apszDir[0], q.aulDirLen[0], szDir, true);
    if (r == ERR_OK) {
      ObjectOf(szDir, szObject, sizeof(szObject));
      if (!Allowed(w, szDir[0] == 0 ? "/" : szObject, pHeader, USERDB_RIGHT_VIEW)) return;
      Lock();
      for (FtListing& e : s_aListings)
        if (!e.bUsed && l == nullptr) l = &e;
      if (l == nullptr) {
        r = ERR_NOMEMORY;
      } else {
        l->hDir = SysDirOpen(szDir[0] == 0 ? "." : szDir, szEntry, sizeof(szEntry), &di, &r);
        if (l->hDir == RTS_INVALID_HANDLE) {
          if (r == ERR_OK) r = ERR_NO_OBJECT;
          l = nullptr;
        } else {
          l->bUsed = true;
          l->ulChannelId = ulChannelId;
          bFirst = r == ERR_OK;
        }
      }
      Unlock();
    }
  }
  bt->IBTagWriterStartTag(w, TAG_FT_LIST, BTAG_ALIGN(4, 0), 0);
  if (l != nullptr) {
    BINTAGSAVEPOINT save;
    if (bFirst) {
      bt->IBTagWriterCreateSavepoint(w, &save);
      if (!PutItem(w, szEntry, &di)) bt->IBTagWriterRestoreSavepoint(w, &save);
    }
    for (;;) {
      if (r != ERR_OK) break;
      if (bt->IBTagWriterGetAvailableBuffer(w) <= 293) {
        r = ERR_BUFFERSIZE;
        break;
      }
      bt->IBTagWriterCreateSavepoint(w, &save);
      memset(&di, 0, sizeof(di));
      r = SysDirRead(l->hDir, szEntry, sizeof(szEntry), &di);
      if (r == ERR_OK && !PutItem(w, szEntry, &di)) {
        bt->IBTagWriterRestoreSavepoint(w, &save);
        r = ERR_BUFFERSIZE;
      }
    }
    if (r == ERR_BUFFERSIZE) {
      bt->IBTagWriterStartTag(w, TAG_FT_ITEM, BTAG_ALIGN(4, 0), 0);
      PutU32(w, TAG_FT_CONTINUE, ToIecHandle(l));
      bt->IBTagWriterEndTag(w, TAG_FT_ITEM);
      r = 27;
    } else {
      if (r == ERR_END_OF_OBJECT) r = ERR_OK;
      Lock();
      CloseListing(l);
      Unlock();
    }
  }
  bt->IBTagWriterStartTag(w, TAG_FT_ITEM, BTAG_ALIGN(4, 0), 0);
  PutU16(w, TAG_FT_RESULT, r);
  bt->IBTagWriterEndTag(w, TAG_FT_ITEM);
  bt->IBTagWriterEndTag(w, TAG_FT_LIST);
}

static void CloseListingService(BINTAGWRITER* w, const Request& q, RTS_UI32 ulChannelId) {
  RTS_RESULT r = ERR_PARAMETER;
  Lock();
  FtListing* l = q.bListing ? FindListing(q.ulListing, ulChannelId) : nullptr;
  if (l != nullptr) {
    CloseListing(l);
    r = ERR_OK;
  }
  Unlock();
  PutU16(w, TAG_FT_RESULT, r);
}

// Services 14 to 18: both names are checked for the right to write.
static void ChangeService(BINTAGWRITER* w, const Request& q, const HEADER_TAG* pHeader, RTS_UI16 usService) {
  const bool bDir = usService >= 16;
  const char* const* apsz = bDir ? q.apszDir : q.apszName;
  const RTS_UI32* aul = bDir ? q.aulDirLen : q.aulNameLen;
  const int iNeeded = usService == 15 || usService == 18 ? 2 : 1;
  char aszName[2][FT_NAME_BUFFER];
  RTS_RESULT r = ERR_OK;
  for (int i = 0; i < iNeeded && r == ERR_OK; i++) r = NameOf(apsz[i], aul[i], aszName[i], false);
  if (r == ERR_OK) {
    for (int i = 0; i < iNeeded; i++) {
      char szObject[FT_NAME_BUFFER + 2];
      ObjectOf(aszName[i], szObject, sizeof(szObject));
      if (!Allowed(w, szObject, pHeader, USERDB_RIGHT_MODIFY)) return;
    }
    switch (usService) {
      case 14:
        r = SysFileDelete(aszName[0]);
        break;
      case 15:
        r = SysFileRename(aszName[0], aszName[1]);
        break;
      case 16:
        r = SysDirCreate(aszName[0]);
        if (r == ERR_OK) DirectoryObject(aszName[0], true);
        break;
      case 17:
        r = SysDirDelete(aszName[0]);
        if (r == ERR_OK) DirectoryObject(aszName[0], false);
        break;
      default:
        r = SysDirRename(aszName[0], aszName[1]);
        if (r == ERR_OK) {
          DirectoryObject(aszName[0], false);
          DirectoryObject(aszName[1], true);
        }
        break;
    }
  }
  PutU16(w, TAG_FT_RESULT, r);
}

static RTS_RESULT FileTransferServiceHandler2(RTS_UI32 ulChannelId, HEADER_TAG* pHeader, PROTOCOL_DATA_UNIT pduData,
                                              PROTOCOL_DATA_UNIT* pduSendBuffer) {
  if (pHeader == nullptr || pHeader->ulContentSize > pduData.ulCount) return ERR_PARAMETER;
  RTS_UI16 usService = pHeader->usServiceId;
  if (usService < 1 || usService > 18) return ERR_NO_APPLICATION_SERVICE;
  if (pICmpBinTagUtil == nullptr) return ERR_NOTIMPLEMENTED;
  BINTAGREADER reader;
  BINTAGWRITER writer;
  pICmpBinTagUtil->IBTagWriterInit(&writer, pduSendBuffer->pData, pduSendBuffer->ulCount);
  pICmpBinTagUtil->IBTagReaderInit(&reader, pduData.pData, pHeader->ulContentSize);
  Request q;
  ReadRequest(&reader, &q);
  switch (usService) {
    case 1:
      GetInfoService(&writer, q, pHeader);
      break;
    case 2:
    case 3:
      StartService(&writer, q, pHeader, ulChannelId, true, usService == 3);
      break;
    case 4:
      DownloadChunk(&writer, q, ulChannelId);
      break;
    case 5:
    case 6:
      StartService(&writer, q, pHeader, ulChannelId, false, usService == 6);
      break;
    case 7:
      UploadChunk(&writer, q, ulChannelId);
      break;
    case 8:
    case 9:
      EndService(&writer, q, ulChannelId, usService == 9);
      break;
    case 10:
      // Signatures are not offered.
      PutU16(&writer, TAG_FT_RESULT, q.apszName[0] != nullptr && q.bInfo ? ERR_NOTIMPLEMENTED : ERR_FAILED);
      break;
    case 11:
      PutU16(&writer, TAG_FT_RESULT, q.apszName[0] != nullptr ? ERR_NOTIMPLEMENTED : ERR_FAILED);
      break;
    case 12:
      ReadDirectory(&writer, q, pHeader, ulChannelId);
      break;
    case 13:
      CloseListingService(&writer, q, ulChannelId);
      break;
    default:
      ChangeService(&writer, q, pHeader, usService);
      break;
  }
  RTS_UI8* p = nullptr;
  pduSendBuffer->ulCount = 0;
  pICmpBinTagUtil->IBTagWriterFinish(&writer, &p, &pduSendBuffer->ulCount);
  return ERR_OK;
}

static void FinishRequest(RTS_UI32 ulChannelId, PROTOCOL_DATA_UNIT pduReply) {
  if (pICmpSrv != nullptr) pICmpSrv->IServerFinishRequest(ulChannelId, pduReply);
}

static FtAsyncJob* TakeAsyncJob(void) {
  FtAsyncJob* pJob = nullptr;
  Lock();
  for (FtAsyncJob& j : s_aAsyncJobs)
    if (!j.bUsed || (j.bAnswered && __atomic_load_n(&j.ulJobState, __ATOMIC_SEQ_CST) == ASYNCSTATE_REMOVED)) {
      j = FtAsyncJob{};
      j.bUsed = true;
      pJob = &j;
      break;
    }
  Unlock();
  return pJob;
}

static void ReleaseAsyncJob(FtAsyncJob* pJob) {
  Lock();
  pJob->bUsed = false;
  Unlock();
}

void FileTransferServiceHandlerAsync(void* pParam) {
  FtAsyncJob* pJob = static_cast<FtAsyncJob*>(pParam);
  PROTOCOL_DATA_UNIT pduReply = pJob->pduReply;
  if (FileTransferServiceHandler2(pJob->ulChannelId, &pJob->header, pJob->pduRequest, &pduReply) == ERR_OK)
    FinishRequest(pJob->ulChannelId, pduReply);
  RTS_UI32 hJob = pJob->hJob;
  // Not released here: the manager still writes this job's state once it
  // has returned (see TakeAsyncJob). Without the manager nobody would.
  Lock();
  if (pICmpAsyncMgr != nullptr)
    pJob->bAnswered = true;
  else
    pJob->bUsed = false;
  Unlock();
  if (pICmpAsyncMgr != nullptr) pICmpAsyncMgr->IAsyncRemove(AsyncJobHandle(hJob));
}

// The job manager names no job: the request answered is the first whose
// job ended in an exception. It gets the error tag alone.
RTS_RESULT FileTransferAsnycExceptionHandler(RTS_HANDLE, RTS_UI32, RegContext) {
  if (pICmpLog != nullptr)
    pICmpLog->ILogAdd(nullptr, CMPID_CmpFileTransfer, LOG_EXCEPTION, 1, 1, "*EXCEPTION* Async filetransfer service failed");
  FtAsyncJob* pJob = nullptr;
  Lock();
  for (FtAsyncJob& j : s_aAsyncJobs)
    if (j.bUsed && j.ulJobState == ASYNCSTATE_EXCEPTION) {
      pJob = &j;
      break;
    }
  Unlock();
  if (pJob == nullptr) return ERR_OK;
  PROTOCOL_DATA_UNIT pduReply = pJob->pduReply;
  if (pICmpBinTagUtil != nullptr) {
    BINTAGWRITER w;
    pICmpBinTagUtil->IBTagWriterInit(&w, pduReply.pData, pduReply.ulCount);
    PutU16(&w, TAG_FT_ERROR, 1);
    RTS_UI8* p = nullptr;
    pduReply.ulCount = 0;
    pICmpBinTagUtil->IBTagWriterFinish(&w, &p, &pduReply.ulCount);
  } else {
    pduReply.ulCount = 0;
  }
  FinishRequest(pJob->ulChannelId, pduReply);
  ReleaseAsyncJob(pJob);
  return ERR_OK;
}

// With "AsyncServices" set, the request runs in a job of the job manager
// and the server is told it is pending; when the manager takes no job, it
// runs at once in the server's task.
static bool HandToJob(RTS_UI32 ulChannelId, HEADER_TAG* pHeaderTag, PROTOCOL_DATA_UNIT pduData,
                      PROTOCOL_DATA_UNIT pduSendBuffer) {
  if (s_iAsyncServices == 0 || pICmpAsyncMgr == nullptr) return false;
  FtAsyncJob* pJob = TakeAsyncJob();
  if (pJob == nullptr) return false;
  if (pHeaderTag == nullptr) {
    ReleaseAsyncJob(pJob);
    return false;
  }
  pJob->header = *pHeaderTag;
  pJob->pduRequest = pduData;
  pJob->pduReply = pduSendBuffer;
  pJob->ulChannelId = ulChannelId;
  pJob->hJob = 0xFFFFFFFFu;
  pJob->jobParam = ASYNCJOB_PARAM{0, 128, 0, 0xFFFFFFFFu, 0};
  ASYNCJOB_INFO2 info = {};
  bool bFits = Addr32From(reinterpret_cast<void*>(FileTransferServiceHandlerAsync), &info.pfJob) &&
               Addr32From(pJob, &info.ulParam) && info.pulState.set(&pJob->ulJobState) &&
               info.pJobParam.set(&pJob->jobParam) &&
               Addr32From(reinterpret_cast<void*>(FileTransferAsnycExceptionHandler), &info.pfException) &&
               info.phJob.set(&pJob->hJob);
  info.ulMode = ASYNCJOB_MODE_TASK;
  if (bFits && pICmpAsyncMgr->IAsyncAdd2(&info) == ERR_OK && pJob->hJob != 0xFFFFFFFFu) return true;
  ReleaseAsyncJob(pJob);
  return false;
}

RTS_RESULT FileTransferServiceHandler(RTS_UI32 ulChannelId, HEADER_TAG* pHeaderTag, PROTOCOL_DATA_UNIT pduData,
                                      PROTOCOL_DATA_UNIT pduSendBuffer) {
  if (HandToJob(ulChannelId, pHeaderTag, pduData, pduSendBuffer)) return ERR_PENDING;
  PROTOCOL_DATA_UNIT pduReply = pduSendBuffer;
  RTS_RESULT r = FileTransferServiceHandler2(ulChannelId, pHeaderTag, pduData, &pduReply);
  if (r == ERR_OK) FinishRequest(ulChannelId, pduReply);
  return r;
}

/* ---- hooks ------------------------------------------------------------ */

static void HookInit3(void) {
  if (pICmpSettings != nullptr)
    pICmpSettings->ISettgGetIntValue(FT_SETTINGS_SECTION, FT_KEY_ASYNC_SERVICES, &s_iAsyncServices, 0, 0);
  if (pICmpEventMgr != nullptr) {
    s_hEvtChannelClosed = pICmpEventMgr->IEventOpen(EVT_ChannelClosed, CMPID_CmpChannelServer, nullptr);
    if (s_hEvtChannelClosed != RTS_INVALID_HANDLE)
      pICmpEventMgr->IEventRegisterCallbackFunction(s_hEvtChannelClosed, CBCloseChannel, 0);
  }
  AddAllDirectoryObjects();
  if (pICmpSrv != nullptr) pICmpSrv->IServerRegisterServiceHandler(SRV_GROUP_FILETRANSFER, FileTransferServiceHandler);
}

static void HookExit3(void) {
  if (pICmpSrv != nullptr) pICmpSrv->IServerUnRegisterServiceHandler(SRV_GROUP_FILETRANSFER, FileTransferServiceHandler);
  DirectoryObject("", false);
  for (FileTransfer& t : s_aTransfers)
    if (t.bUsed) CloseRecord(&t);
  for (FtListing& l : s_aListings)
    if (l.bUsed) CloseListing(&l);
  if (s_hEvtChannelClosed != RTS_INVALID_HANDLE && pICmpEventMgr != nullptr) {
    pICmpEventMgr->IEventUnregisterCallbackFunction(s_hEvtChannelClosed, CBCloseChannel);
    pICmpEventMgr->IEventClose(s_hEvtChannelClosed);
  }
  s_hEvtChannelClosed = RTS_INVALID_HANDLE;
}

static RTS_RESULT HookFunction(RTS_UI32 ulHook, RTS_UINTPTR, RTS_UINTPTR) {
  switch (ulHook) {
    case CH_INIT:
      memset(s_aTransfers, 0, sizeof(s_aTransfers));
      memset(s_aListings, 0, sizeof(s_aListings));
      for (FtAsyncJob& j : s_aAsyncJobs) j = FtAsyncJob{};
      if (s_pLock == nullptr) s_pLock = SysSemCreateObject(s_pfCMCreateInstance, nullptr);
      break;
    case CH_INIT2:
      if (pICmpEventMgr != nullptr) s_hEvent = pICmpEventMgr->IEventCreate(EVT_FileTransfer, CMPID_CmpFileTransfer, nullptr);
      break;
    case CH_INIT3:
      HookInit3();
      break;
    case CH_EXIT3:
      HookExit3();
      break;
    case CH_EXIT2:
      if (s_hEvent != RTS_INVALID_HANDLE && pICmpEventMgr != nullptr) pICmpEventMgr->IEventDelete(s_hEvent);
      s_hEvent = RTS_INVALID_HANDLE;
      break;
    case CH_EXIT:
      if (s_pLock != nullptr) s_pLock->ISysSemDelete();
      s_pLock = nullptr;
      break;
    default:
      break;
  }
  return ERR_OK;
}

static RTS_RESULT ImportFunctions(void) {
  CMP_IMPORT_ALL(CMPFILETRANSFER_IMPORTS);
  return ERR_OK;
}

static void EntryInit(void) {
  CMP_IMPORT_RESET(CMPFILETRANSFER_IMPORTS);
  s_pLock = nullptr;
  s_hEvent = RTS_INVALID_HANDLE;
  s_hEvtChannelClosed = RTS_INVALID_HANDLE;
  s_iAsyncServices = 0;
}

CMP_NO_EXPORTS
CMP_WRAPPER_CLASS(CCmpFileTransfer, ICmpFileTransfer, ITFID_ICmpFileTransfer, CMPFILETRANSFER_API)
CMP_OBJECT_PER_INSTANCE(CCmpFileTransfer, ICmpFileTransfer, CLASSID_CCmpFileTransfer)
CMP_VERSION(CMP_VERSION_CmpFileTransfer)
CMP_ENTRY_WITH(CmpFileTransfer, CMPID_CmpFileTransfer, CLASSID_CCmpFileTransfer, EntryInit)
