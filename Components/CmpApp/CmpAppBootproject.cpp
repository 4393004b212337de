// Boot projects: writing the file of an application, the list of
// registered boot projects, the guard around a load and the load by
// replay; the services of the group that drive them are
// CmpAppBootprojectService.cpp.
//
// Nothing read from the card is trusted: a record whose content runs past
// the end of its file ends the replay, and names taken from a file or a
// request are cut to the buffers they go into.
#include "CmpAppBootprojectInt.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "CmpAppDownload.h"
#include "CmpAppLifeCycle.h"
#include "CmpLog.h"
#include "CmpRetain.h"
#include "CmpSettings.h"
#include "SysFile.h"
#include "SysMem.h"
#include "SysTarget.h"

// Writes an application's boot project as a tagged header followed by the recorded download
// requests, and rebuilds the application by feeding those records back through the service
// dispatch. A new boot project grows in a file with the extension .ap_ and becomes the .app when
// AppCloseBootproject commits it together with its checksum. A load goes through checksum, target
// and parent before the first record is dispatched, and a failure removes the applications the
// records made. Numbered settings keys hold the list of names that start-up walks.
// AppBootprojectReset clears the interface pointers, so AppBootprojectImport has to follow it
// before boot projects are written or loaded.
static PF_CREATEINSTANCE s_pfCMCreateInstance = nullptr;
// The pointers, their reset and their import all expand from this one list, so an interface
// entered here gets all three at once.
#define APPBOOT_IMPORTS(I) \
  I(CmpBinTagUtil)         \
  I(CmpEventMgr)           \
  I(CmpRetain)             \
  I(CmpSettings)           \
  I(SysMem)                \
  I(SysTarget)             \
  APPBOOT_BP_IMPORT(I)     \
  APPBOOT_FORCE_IMPORT(I)
CMP_IMPORT_POINTERS(APPBOOT_IMPORTS)

#define APP_REPLAY_BUFFER 1000
#define APP_RECORD_BUFFER 175000
#define APP_FILE_NAME_LEN 315

// The CRC file's content during the check, then the reply buffer of every
// replayed request; loads do not run at the same time.
alignas(8) static RTS_UI8 s_abyBuffer[APP_REPLAY_BUFFER];
// The GUIDs of the header being replayed.
static RTS_GUID s_SavedCodeGuid;
// LoadService fills both from the file header before the records run, and AppLoadBootproject
// clears them after its replay. SetSafedGuids takes zeros in either one as nothing saved.
static RTS_GUID s_SavedDataGuid;

static void WriterSetup(void);

// Drops every imported pointer, so a call after AppBootprojectImport makes a new import necessary.
// The writer table takes function addresses alone and can therefore be filled before any interface
// is there.
void AppBootprojectReset(PF_CREATEINSTANCE pfCreateInstance) {
  s_pfCMCreateInstance = pfCreateInstance;
  CMP_IMPORT_RESET(APPBOOT_IMPORTS);
  memset(&s_SavedCodeGuid, 0, sizeof s_SavedCodeGuid);
  memset(&s_SavedDataGuid, 0, sizeof s_SavedDataGuid);
  AppBootCreateReset();
  WriterSetup();
}

void AppBootprojectImport(void) { CMP_IMPORT_ALL(APPBOOT_IMPORTS); }

/* ---- helpers ------------------------------------------------------------- */

namespace {

// The list walks depend on two different answers: true with an empty text is a freed slot to step
// over, false is the end of the list. The buffer is emptied first, so without the settings
// interface the caller still finds a terminated string.
bool GetString(const char* pszKey, char* pszValue, int iLen) {
  pszValue[0] = '\0';
  if (pICmpSettings == nullptr ||
      pICmpSettings->ISettgGetStringValue(APP_SETTINGS_SECTION, pszKey, pszValue, &iLen, nullptr, 0) != ERR_OK)
    return false;
  return true;
}

// The length handed over counts the closing zero: "App1" goes in with 5.
RTS_RESULT SetString(const char* pszKey, const char* pszValue) {
  if (pICmpSettings == nullptr) return ERR_NOTINITIALIZED;
  return pICmpSettings->ISettgSetStringValue(APP_SETTINGS_SECTION, pszKey, pszValue,
                                             static_cast<int>(strlen(pszValue)) + 1);
}

void RemoveKey(const char* pszKey) {
  if (pICmpSettings != nullptr) pICmpSettings->ISettgRemoveKey(APP_SETTINGS_SECTION, pszKey);
}

// A file of the boot project: the first 95 characters of the base and the
// extension.
struct BootFile {
  // Room for the cut base, the extension and the zero. With a base of 95 characters and ".app"
  // that is 95 + 4 + 1 = 100 bytes of the 103 there are.
  char sz[APP_BOOTPROJECT_BASE_LEN + 8];
  // The precision cuts the base and not the extension, so even with an overlong base the .ap_,
  // .app, .cr_ and .crc files of one boot project keep different names.
  BootFile(const char* pszBase, const char* pszExt) {
    snprintf(sz, sizeof sz, "%.*s%s", APP_BOOTPROJECT_BASE_LEN, pszBase, pszExt);
  }
};

// "<dir>/<name><ext>", the separator only where the directory has none;
// false when it does not fit.
bool PathOf(char* pszOut, size_t size, const char* pszPath, const char* pszName, const char* pszExt) {
  // "/boot" and "/boot/" both give "/boot/A.app". A null or empty directory gives "A.app" without
  // a separator, because a leading slash would turn the relative name into an absolute one.
  const char* pszSep = "";
  if (pszPath == nullptr) pszPath = "";
  size_t n = strlen(pszPath);
  if (n > 0 && pszPath[n - 1] != '/' && pszPath[n - 1] != '\\') pszSep = "/";
  // snprintf returns the length the whole text needs, without its zero. A result equal to size
  // therefore already means that the last character was lost, and a cut path could name another
  // file.
  int m = snprintf(pszOut, size, "%s%s%s%s", pszPath, pszSep, pszName, pszExt);
  return m >= 0 && static_cast<size_t>(m) < size;
}

// Keeps handle and result in step: an invalid handle comes back with a result other than ERR_OK.
// The result is read here as well as written, so pResult must not be null and should start as
// ERR_OK.
RTS_HANDLE Open(const char* pszFile, int iMode, RTS_RESULT* pResult) {
  RTS_HANDLE h = SysFileOpen(pszFile, static_cast<RTS_ACCESS_MODE>(iMode), pResult);
  // The application keeps its file as an IEC handle. A file whose handle maps to the invalid one
  // would look closed to AppBootFileOpen while it is still open, so it is closed at once and
  // reported as a failure.
  if (h != RTS_INVALID_HANDLE && ToIecHandle(h) == RTS_IEC_INVALID_HANDLE) {
    SysFileClose(h);
    h = RTS_INVALID_HANDLE;
    *pResult = ERR_FAILED;
  }
  if (h == RTS_INVALID_HANDLE && *pResult == ERR_OK) *pResult = ERR_FAILED;
  return h;
}

// A short write counts as a failure, because a record cut in the middle would shift everything
// read behind it.
bool Write(RTS_HANDLE h, const void* p, RTS_UI32 n) {
  RTS_RESULT r = ERR_OK;
  return SysFileWrite(h, static_cast<const unsigned char*>(p), n, &r) == n;
}

// Zero bytes succeed without touching the file, which is what a record without content needs.
bool Read(RTS_HANDLE h, void* p, RTS_UI32 n) {
  RTS_RESULT r = ERR_OK;
  return n == 0 || SysFileRead(h, static_cast<unsigned char*>(p), n, &r) == n;
}

void Delete(const char* pszFile) {
  SysFileDelete(pszFile);
}

bool GuidZero(const RTS_GUID& g) {
  static const RTS_GUID s_zero = {};
  return memcmp(&g, &s_zero, sizeof g) == 0;
}

// Without the interface the id is 0, both when a header is written and when it is compared on
// loading.
RTS_UI32 TargetId(void) {
  RTS_UI32 ul = 0;
  if (pISysTarget != nullptr) pISysTarget->ISysTargetGetId(&ul);
  return ul;
}

void PostApp(RTS_UI32 ulEvent, APPLICATION* pApp) {
  EVTPARAM_CmpApp p;
  p.pApp.set(pApp);
  AppPostEvent(ulEvent, EVTPARAMID_CmpApp, &p);
}

// Calls f on every application under the registry lock.
template <class F>
void ForEachApp(F f) {
  // The next application is fetched from p after f has returned, so f must not take p out of the
  // registry. The lock is held during f, and AppDeleteBootproject walks the registry again from
  // inside such a call, so the lock has to be one that its own thread can take a second time.
  AppRegistryLock();
  for (APPLICATION* p = AppGetFirstApp(nullptr); p != nullptr; p = AppGetNextApp(p, nullptr)) f(p);
  AppRegistryUnlock();
}

// A string tag: the text with its zero, then fill.
RTS_RESULT WriteString(BINTAGWRITER* w, RTS_UI32 ulTag, BTAG_ALIGNMENT align, const char* psz) {
  // Each step runs only while the earlier ones succeeded, so the first error is the one returned.
  RTS_RESULT r = pICmpBinTagUtil->IBTagWriterStartTag(w, ulTag, align, 0);
  if (r == ERR_OK) r = pICmpBinTagUtil->IBTagWriterAppendBlob(w, psz, static_cast<RTS_UI32>(strlen(psz) + 1));
  if (r == ERR_OK) r = pICmpBinTagUtil->IBTagWriterAppendFillBytes(w, 0, ALIGN_0);
  if (r == ERR_OK) r = pICmpBinTagUtil->IBTagWriterEndTag(w, ulTag);
  return r;
}

// The order is fixed: ReadHeader splits the pair in the middle, and UpdateGuidsInBootproject
// writes the data GUID at sizeof(RTS_GUID) behind the code GUID.
RTS_RESULT WriteGuids(BINTAGWRITER* w, RTS_UI32 ulTag, const RTS_GUID& code, const RTS_GUID& data) {
  RTS_UI8 ab[2 * sizeof(RTS_GUID)];
  memcpy(ab, &code, sizeof code);
  memcpy(ab + sizeof code, &data, sizeof data);
  return pICmpBinTagUtil->IBTagWriteSingleTag(w, ulTag, ALIGN_0, 0, ab, sizeof ab);
}

// The header of an open file: where the content of tag 0x71 starts (0:
// none), read through a buffer reader over its first bytes.
struct HeaderInfo {
  // 0 stands for a file whose first tag could not be read; LoadService reports it like an unknown
  // format.
  RTS_UI32 ulFirstTag = 0;
  RTS_UI32 ulEnd = 0;  // file position after the first tag
  // 0 means that the header holds no complete GUID pair. A real position cannot be 0, since the
  // headers of two nested tags lie before it.
  RTS_UI32 ulGuidsPos = 0;
  // Presence is kept apart from the value, because an empty name or a target id of 0 can be stored
  // too.
  bool bName = false, bParent = false, bParentGuids = false, bTarget = false;
  char szName[APP_NAME_LEN] = {};
  char szParent[APP_NAME_LEN] = {};
  RTS_GUID codeGuid = {}, dataGuid = {}, parentCode = {}, parentData = {};
  RTS_UI32 ulSession = 0, ulTarget = 0;
  RTS_UI8 abyOld[256] = {};  // the older form's content
  RTS_UI32 ulOldLen = 0;
};

// Reads the first tag of the file from position 0; false when it cannot.
bool ReadHeader(RTS_HANDLE h, HeaderInfo* pInfo) {
  alignas(8) RTS_UI8 ab[512];
  RTS_RESULT r = ERR_OK;
  // Reading from position 0 makes offsets in the buffer equal to positions in the file. ulEnd and
  // ulGuidsPos are taken from the reader's offsets and used for seeking later, so the buffer must
  // not begin anywhere else.
  if (SysFileSetPos(h, 0) != ERR_OK) return false;
  RTS_SIZE n = SysFileRead(h, ab, sizeof ab, &r);
  if (n == 0) return false;
  BINTAGREADER rd;
  if (pICmpBinTagUtil->IBTagReaderInit(&rd, ab, static_cast<RTS_UI32>(n)) != ERR_OK) return false;
  RTS_UI32 ulTag = 0;
  if (!BTagEnterNext(pICmpBinTagUtil, &rd, 0, &ulTag)) return false;
  pInfo->ulFirstTag = ulTag;
  RTS_UI32 ulLen = rd.tagStack[0].ulContentLen;
  // Content starting at offset 8 with a length of 120 gives 128, the position of the first record.
  // The length is what the file claims, so it can point past the end; ReadChecked then refuses the
  // first read.
  pInfo->ulEnd = rd.tagStack[0].ulContentOffset + ulLen;
  if (ulTag == TAG_BP_OLD_HEADER) {
    RTS_UI8* p = nullptr;
    if (pICmpBinTagUtil->IBTagReaderGetContent(&rd, &p, &pInfo->ulOldLen) != ERR_OK) return false;
    // The older header is copied as a whole and interpreted later, so a content longer than the
    // 256 bytes of the copy is cut to them.
    if (pInfo->ulOldLen > sizeof pInfo->abyOld) pInfo->ulOldLen = sizeof pInfo->abyOld;
    memcpy(pInfo->abyOld, p, pInfo->ulOldLen);
    return true;
  }
  // An unknown first tag still counts as a successful read. The caller decides by ulFirstTag what
  // to do with it.
  if (ulTag != TAG_BP_HEADER) return true;
  while (BTagEnterNext(pICmpBinTagUtil, &rd, 1, &ulTag)) {
    RTS_UI8* p = nullptr;
    RTS_UI32 ulSize = 0;
    if (pICmpBinTagUtil->IBTagReaderGetContent(&rd, &p, &ulSize) != ERR_OK) continue;
    switch (ulTag) {
      case TAG_BP_NAME:
        AppBootCopyName(pInfo->szName, p, ulSize);
        pInfo->bName = true;
        break;
      case TAG_BP_GUIDS:
        // A pair that is too short is passed over and leaves ulGuidsPos at 0, so nobody reads or
        // overwrites bytes that belong to the next tag.
        if (ulSize < 2 * sizeof(RTS_GUID)) break;
        pInfo->ulGuidsPos = rd.tagStack[1].ulContentOffset;
        memcpy(&pInfo->codeGuid, p, sizeof(RTS_GUID));
        memcpy(&pInfo->dataGuid, p + sizeof(RTS_GUID), sizeof(RTS_GUID));
        break;
      case TAG_BP_PARENT:
        AppBootCopyName(pInfo->szParent, p, ulSize);
        pInfo->bParent = true;
        break;
      case TAG_BP_PARENT_GUIDS:
        if (ulSize < 2 * sizeof(RTS_GUID)) break;
        memcpy(&pInfo->parentCode, p, sizeof(RTS_GUID));
        memcpy(&pInfo->parentData, p + sizeof(RTS_GUID), sizeof(RTS_GUID));
        pInfo->bParentGuids = true;
        break;
      case TAG_BP_SESSION:
        if (ulSize >= 4) pInfo->ulSession = AppBootU32(p);
        break;
      case TAG_BP_TARGET:
        if (ulSize >= 4) pInfo->ulTarget = AppBootU32(p), pInfo->bTarget = true;
        break;
      default:
        break;
    }
  }
  return true;
}

}  // namespace

// pbExists lets a caller tell a stored value from the default and may be null. When the read fails
// the default is returned, whatever the settings call left in the variable.
RTS_I32 AppBootGetInt(const char* pszKey, RTS_I32 iDefault, bool* pbExists) {
  RTS_I32 i = iDefault;
  RTS_RESULT r = pICmpSettings != nullptr
                     ? pICmpSettings->ISettgGetIntValue(APP_SETTINGS_SECTION, pszKey, &i, iDefault, 0)
                     : ERR_FAILED;
  if (pbExists != nullptr) *pbExists = r == ERR_OK;
  return r == ERR_OK ? i : iDefault;
}

void AppBootSetInt(const char* pszKey, RTS_I32 i) {
  if (pICmpSettings != nullptr) pICmpSettings->ISettgSetIntValue(APP_SETTINGS_SECTION, pszKey, i, 10);
}

RTS_HANDLE AppBootFileOf(APPLICATION* pApp) { return FromIecHandle(pApp->hBootproject); }
bool AppBootFileOpen(APPLICATION* pApp) { return pApp->hBootproject != RTS_IEC_INVALID_HANDLE; }

// Copied bytewise because the content of a tag need not lie on a four-byte boundary. The caller
// has to make sure that four bytes are there.
RTS_UI32 AppBootU32(const RTS_UI8* p) {
  RTS_UI32 v;
  memcpy(&v, p, sizeof v);
  return v;
}

// Events of the service group (the boot-project creation's).
void AppBootPostSrvApp(RTS_UI32 ulEvent, APPLICATION* pApp) {
  // Without the event manager, or before the event has been created, the post is dropped silently.
  RTS_HANDLE h = AppSrvGetEvent(ulEvent);
  if (pICmpEventMgr == nullptr || h == RTS_INVALID_HANDLE) return;
  EVTPARAM_CmpApp p;
  p.pApp.set(pApp);
  pICmpEventMgr->IEventPost2(h, EVTPARAMID_CmpApp, EVTVERSION_CmpApp, &p);
}

RTS_RESULT AppBootWriteU32(BINTAGWRITER* w, RTS_UI32 ulTag, RTS_UI32 ul) {
  return pICmpBinTagUtil->IBTagWriteSingleTag(w, ulTag, ALIGN_0, 0, &ul, sizeof ul);
}

RTS_RESULT AppBootWriteU16(BINTAGWRITER* w, RTS_UI32 ulTag, RTS_UI16 us) {
  return pICmpBinTagUtil->IBTagWriteSingleTag(w, ulTag, ALIGN_2, 0, &us, sizeof us);
}

// An application entered as its own parent counts as having none. Otherwise its header would name
// itself as parent and its load would wait for the very application it is about to build.
APPLICATION* AppBootParentOf(APPLICATION* pApp) {
  APPLICATION* p = pApp->pParent.get();
  return p != pApp ? p : nullptr;
}

// The source need not end with a zero: three bytes "ABC" with n = 3 become "ABC" and a zero.
// Longer names are cut to APP_NAME_LEN - 1 characters, so the target must have APP_NAME_LEN bytes.
void AppBootCopyName(char* pszDest, const RTS_UI8* p, RTS_UI32 n) {
  size_t len = strnlen(reinterpret_cast<const char*>(p), n);
  if (len >= APP_NAME_LEN) len = APP_NAME_LEN - 1;
  memcpy(pszDest, p, len);
  pszDest[len] = '\0';
}

ICmpBinTagUtil* AppBootBinTagUtil(void) { return pICmpBinTagUtil; }
#ifdef APPBOOT_HAVE_BP
ICmpAppBP* AppBootAppBP(void) { return pICmpAppBP; }
#endif

/* ---- the file ------------------------------------------------------------ */

RTS_RESULT WriteBootprojectHeader(APPLICATION* pApp, RTS_UI32 ulSessionId) {
  // The writer streams straight into the application's file, which must be open already. The
  // header has to be the first thing in it, because ReadHeader starts at position 0 and the replay
  // takes what follows the header tag as records.
  if (pApp == nullptr || pICmpBinTagUtil == nullptr) return ERR_PARAMETER;
  BINTAGWRITER w;
  RTS_RESULT r = pICmpBinTagUtil->IBTagWriterFileStreamInit(&w, AppBootFileOf(pApp));
  if (r != ERR_OK) return r;
  pICmpBinTagUtil->IBTagWriterStartTag(&w, TAG_BP_HEADER, ALIGN_0, 0);
  WriteString(&w, TAG_BP_NAME, ALIGN_0, pApp->szName);
  WriteGuids(&w, TAG_BP_GUIDS, pApp->CodeGuid, pApp->DataGuid);
  AppBootWriteU32(&w, TAG_BP_SESSION, ulSessionId);
  AppBootWriteU32(&w, TAG_BP_TARGET, TargetId());
  APPLICATION* pParent = AppBootParentOf(pApp);
  // The parent's GUIDs at the time of writing go in with its name. LoadService accepts the child
  // only while the loaded parent still carries both, so a parent that was downloaded anew makes
  // the child's boot project unusable.
  if (pParent != nullptr) {
    WriteString(&w, TAG_BP_PARENT, ALIGN_0, pParent->szName);
    WriteGuids(&w, TAG_BP_PARENT_GUIDS, pParent->CodeGuid, pParent->DataGuid);
  }
  pICmpBinTagUtil->IBTagWriterEndTag(&w, TAG_BP_HEADER);
  RTS_UI8* p = nullptr;
  RTS_UI32 ul = 0;
  pICmpBinTagUtil->IBTagWriterFinish(&w, &p, &ul);
  return ERR_OK;
}

// Creates the file (closing one still open) and leaves it open. It is
// always written aside: the boot project in place stays whole and loadable
// until the new one is complete.
static RTS_RESULT CreateFile(APPLICATION* pApp, int iMode) {
  AppSetOperatingState(pApp, PLC_STATE_STORE_BOOTPROJECT);
  BootFile file(pApp->szBootproject, ".ap_");
  // A file left open is closed here without the commit that AppCloseBootproject would do, and the
  // handle is cleared before the open, so a failed open does not leave a dead handle in the
  // application.
  if (AppBootFileOpen(pApp)) SysFileClose(AppBootFileOf(pApp));
  pApp->hBootproject = RTS_IEC_INVALID_HANDLE;
  RTS_RESULT r = ERR_OK;
  RTS_HANDLE h = Open(file.sz, iMode, &r);
  if (h == RTS_INVALID_HANDLE) {
    AppLog(LOG_ERROR, r, 5, "Cannot open bootproject for application <app>%s</app>", pApp->szName);
    PostApp(EVT_CreateBootprojectFileFailed, pApp);
    return ERR_FAILED;
  }
  pApp->hBootproject = ToIecHandle(h);
  return ERR_OK;
}

namespace {

// The checksum record of a boot project into a file of that name.
RTS_RESULT WriteCrcFile(const char* pszFile, const char* pszAppName, RTS_UI32 ulCRC) {
  RTS_RESULT r = ERR_OK;
  RTS_HANDLE h = Open(pszFile, AM_WRITE, &r);
  if (h == RTS_INVALID_HANDLE) return r;
  // The record is built in memory first and reaches the file in one write. Its content is the CRC
  // in four bytes, then the name with its zero: "App1" makes 4 + 5 = 9 bytes before the fill.
  // CheckCRC reads the name from offset 4.
  alignas(8) RTS_UI8 ab[400];
  BINTAGWRITER w;
  pICmpBinTagUtil->IBTagWriterInit(&w, ab, sizeof ab);
  pICmpBinTagUtil->IBTagWriterStartTag(&w, TAG_BP_CRC, ALIGN_0, 0);
  pICmpBinTagUtil->IBTagWriterAppendBlob(&w, &ulCRC, sizeof ulCRC);
  pICmpBinTagUtil->IBTagWriterAppendBlob(&w, pszAppName, static_cast<RTS_UI32>(strlen(pszAppName) + 1));
  pICmpBinTagUtil->IBTagWriterAppendFillBytes(&w, 0, ALIGN_0);
  pICmpBinTagUtil->IBTagWriterEndTag(&w, TAG_BP_CRC);
  RTS_UI8* p = nullptr;
  RTS_UI32 ul = 0;
  pICmpBinTagUtil->IBTagWriterFinish(&w, &p, &ul);
  bool bWritten = Write(h, p, ul);
  // The result of the close counts as well, since buffered data may fail to reach the medium only
  // then.
  RTS_RESULT rClose = SysFileClose(h);
  return bWritten && rClose == ERR_OK ? ERR_OK : ERR_FAILED;
}

// The CRC that a checksum file holds in its tag 0xD31; false without one.
bool StoredCrc(const char* pszFile, RTS_UI32* pulCRC) {
  RTS_RESULT r = ERR_OK;
  RTS_HANDLE h = Open(pszFile, AM_READ, &r);
  if (h == RTS_INVALID_HANDLE) return false;
  alignas(8) RTS_UI8 ab[400];
  // An empty file gives n = 0; the loop then finds no tag and the function returns false, as for a
  // missing file.
  RTS_SIZE n = SysFileRead(h, ab, sizeof ab, &r);
  SysFileClose(h);
  BINTAGREADER rd;
  pICmpBinTagUtil->IBTagReaderInit(&rd, ab, static_cast<RTS_UI32>(n));
  RTS_UI32 ulTag = 0;
  while (BTagEnterNext(pICmpBinTagUtil, &rd, 0, &ulTag)) {
    RTS_UI8* pc = nullptr;
    RTS_UI32 ulLen = 0;
    if (ulTag != TAG_BP_CRC || pICmpBinTagUtil->IBTagReaderGetContent(&rd, &pc, &ulLen) != ERR_OK || ulLen < 4)
      continue;
    *pulCRC = AppBootU32(pc);
    return true;
  }
  return false;
}

}  // namespace

// Puts the finished boot project written aside in place with its checksum.
// The checksum goes aside first; replacing "<base>.app" by "<base>.ap_" is
// the one step that decides, and the checksum follows it. A kill at any
// moment leaves the previous boot project with its checksum, or the new one
// with its checksum waiting aside, which the next load puts in place.
static RTS_RESULT CommitBootproject(APPLICATION* pApp) {
  // The file must be closed before this runs, because the checksum is computed from the file by
  // its name and the file is then moved.
  BootFile temp(pApp->szBootproject, ".ap_"), file(pApp->szBootproject, ".app");
  BootFile crcTemp(pApp->szBootproject, ".cr_"), crc(pApp->szBootproject, ".crc");
  RTS_UI32 ulCRC = 0;
  // The steps are chained so that the first failure stops the rest. Until the replace succeeds,
  // the old .app and .crc are untouched, and deleting the two temporary files is all the clean-up
  // needed.
  if (SysFileGenerateCRC2(temp.sz, 0, &ulCRC) != ERR_OK || WriteCrcFile(crcTemp.sz, pApp->szName, ulCRC) != ERR_OK ||
      SysFileReplace(temp.sz, file.sz) != ERR_OK) {
    Delete(temp.sz);
    Delete(crcTemp.sz);
    return ERR_FAILED;
  }
  // The new .app is already in place here, so a failure is reported but nothing is taken back. The
  // .cr_ is not deleted, which lets RecoverBootproject match it with the .app before the next
  // load.
  return SysFileReplace(crcTemp.sz, crc.sz);
}

// Ends what a kill left of a commit: a boot project still aside was never
// put in place and goes; a checksum left aside belongs to the boot project
// in place when it matches it, and takes its place.
static void RecoverBootproject(const char* pszBase, const char* pszPath) {
  // If one of the four paths does not fit, nothing is touched at all; working on some of the files
  // could separate a boot project from its checksum.
  char szTemp[APP_FILE_NAME_LEN], szFile[APP_FILE_NAME_LEN], szCrcTemp[APP_FILE_NAME_LEN], szCrc[APP_FILE_NAME_LEN];
  if (!PathOf(szTemp, sizeof szTemp, pszPath, pszBase, ".ap_") ||
      !PathOf(szFile, sizeof szFile, pszPath, pszBase, ".app") ||
      !PathOf(szCrcTemp, sizeof szCrcTemp, pszPath, pszBase, ".cr_") ||
      !PathOf(szCrc, sizeof szCrc, pszPath, pszBase, ".crc"))
    return;
  Delete(szTemp);
  RTS_UI32 ulStored = 0, ulComputed = 0;
  if (!StoredCrc(szCrcTemp, &ulStored)) {
    Delete(szCrcTemp);
    return;
  }
  // If the kill came after the .app was replaced, both values agree, say 0x1234 and 0x1234, and
  // the .cr_ becomes the .crc. If it came before, the .app is still the previous one, the values
  // differ, and the .crc already there stays the right one.
  if (SysFileGenerateCRC2(szFile, 0, &ulComputed) == ERR_OK && ulComputed == ulStored)
    SysFileReplace(szCrcTemp, szCrc);
  else
    Delete(szCrcTemp);
}

// The mode allows reading besides writing, because UpdateGuidsInBootproject reads the header back
// through the same handle while the file is still being filled.
RTS_RESULT AppCreateBootproject2(APPLICATION* pApp, RTS_UI32 ulSessionId) {
  if (pApp == nullptr) return ERR_PARAMETER;
  RTS_RESULT r = CreateFile(pApp, AM_WRITE_PLUS);
  if (r == ERR_OK) WriteBootprojectHeader(pApp, ulSessionId);
  return r;
}

// Writes the older header form, which carries neither GUIDs nor target nor parent. A load of such
// a file therefore skips those checks and goes through ReplayOldRecords.
RTS_RESULT AppCreateBootproject(APPLICATION* pApp) {
  if (pApp == nullptr) return ERR_PARAMETER;
  RTS_RESULT r = CreateFile(pApp, AM_WRITE);
  if (r != ERR_OK) return r;
  alignas(8) RTS_UI8 ab[256];
  BINTAGWRITER w;
  pICmpBinTagUtil->IBTagWriterInit(&w, ab, sizeof ab);
  // These eight bytes stand ahead of the name; ReplayOldRecords steps over them and reads the name
  // from offset 8.
  RTS_UI32 aulZero[2] = {0, 0};
  pICmpBinTagUtil->IBTagWriterStartTag(&w, TAG_BP_OLD_HEADER, ALIGN_0, 0);
  pICmpBinTagUtil->IBTagWriterAppendBlob(&w, aulZero, sizeof aulZero);
  pICmpBinTagUtil->IBTagWriterAppendBlob(&w, pApp->szName, static_cast<RTS_UI32>(strlen(pApp->szName) + 1));
  pICmpBinTagUtil->IBTagWriterAppendFillBytes(&w, 0, ALIGN_0);
  pICmpBinTagUtil->IBTagWriterEndTag(&w, TAG_BP_OLD_HEADER);
  RTS_UI8* p = nullptr;
  RTS_UI32 ul = 0;
  pICmpBinTagUtil->IBTagWriterFinish(&w, &p, &ul);
  return Write(AppBootFileOf(pApp), p, ul) ? ERR_OK : ERR_FAILED;
}

// A file that is already open is kept with the mode it was opened in; iMode then has no effect and
// ERR_OK is returned.
RTS_RESULT AppOpenBootproject(APPLICATION* pApp, int iMode) {
  if (pApp == nullptr) return ERR_PARAMETER;
  if (AppBootFileOpen(pApp)) return ERR_OK;
  // Appending works on the .app in place. Reading takes the .app too, unless bInvalidateByRename
  // is set, and every other mode goes to the .ap_.
  bool bTemp = iMode != AM_APPEND && (iMode != AM_READ || pApp->bInvalidateByRename);
  BootFile file(pApp->szBootproject, bTemp ? ".ap_" : ".app");
  if (iMode != AM_READ) AppSetOperatingState(pApp, PLC_STATE_STORE_BOOTPROJECT);
  RTS_RESULT r = ERR_OK;
  RTS_HANDLE h = Open(file.sz, iMode, &r);
  pApp->hBootproject = ToIecHandle(h);
  return r;
}

RTS_RESULT AppAppendToBootproject(APPLICATION* pApp, const void* pData, RTS_UI32 ulSize) {
  if (pApp == nullptr || !AppBootFileOpen(pApp)) return ERR_FAILED;
  return Write(AppBootFileOf(pApp), pData, ulSize) ? ERR_OK : ERR_FAILED;
}

// Ends the writing either way: the finished file is committed, or with bError the .ap_ is thrown
// away and the boot project in place stays. With no file open it just clears the storing state and
// returns ERR_OK, so a second call does no harm.
RTS_RESULT AppCloseBootproject(APPLICATION* pApp, int bError) {
  if (pApp == nullptr) return ERR_PARAMETER;
  BootFile temp(pApp->szBootproject, ".ap_"), file(pApp->szBootproject, ".app");
  RTS_RESULT r = ERR_OK;
  if (AppBootFileOpen(pApp)) {
    // A failed close may mean that data never arrived, so it is treated like an error of the
    // caller and the file is not committed.
    if (SysFileClose(AppBootFileOf(pApp)) != ERR_OK) bError = 1;
    pApp->hBootproject = RTS_IEC_INVALID_HANDLE;
    if (bError) {
      Delete(temp.sz);
      r = ERR_FAILED;
    } else {
      r = CommitBootproject(pApp);
      if (r == ERR_OK) {
        // A boot project set aside by an earlier failed load must not take
        // the place of the one just written.
        if (pApp->bInvalidateByRename) Delete(BootFile(pApp->szBootproject, ".err").sz);
        // Lifts the mark that an earlier load attempt may have left; with invalidation by setting,
        // the new boot project would otherwise be denied at the next start.
        AppValidateBootproject(pApp->szName, pApp->szBootproject, nullptr);
        AppSetOperatingState(pApp, PLC_STATE_BOOTPROJECT_VALID);
      }
    }
  }
  pApp->hBootproject = RTS_IEC_INVALID_HANDLE;
  AppResetOperatingState(pApp, PLC_STATE_STORE_BOOTPROJECT);
  return r;
}

// Puts a complete service request into the file that the replay dispatches like a received one.
// Records run in file order, so it has to come directly after the header and before the first
// appended request.
RTS_RESULT AppGenerateCreateAppService2(APPLICATION* pApp, RTS_HANDLE hFile) {
  if (pApp == nullptr || pICmpBinTagUtil == nullptr) return ERR_PARAMETER;
  BINTAGWRITER w;
  RTS_RESULT r = pICmpBinTagUtil->IBTagWriterFileStreamInit(&w, hFile);
  if (r != ERR_OK) return r;
  pICmpBinTagUtil->IBTagWriterStartService(&w, 0, BTAG_PROTOCOL_SERVICE, APP_SRV_GROUP, 3);
  pICmpBinTagUtil->IBTagWriterStartTag(&w, 0x81, ALIGN_0, 0);
  WriteString(&w, 0x10, ALIGN_2, pApp->szName);
  APPLICATION* pParent = AppBootParentOf(pApp);
  if (pParent != nullptr) WriteString(&w, 0x12, ALIGN_2, pParent->szName);
  pICmpBinTagUtil->IBTagWriterEndTag(&w, 0x81);
  pICmpBinTagUtil->IBTagWriteSingleTag(&w, 0x11, ALIGN_0, 0, nullptr, 0);
  r = pICmpBinTagUtil->IBTagWriterFinishService(&w, nullptr, nullptr);
  RTS_UI8* p = nullptr;
  RTS_UI32 ul = 0;
  // The writer is finished even when the service failed, and the earlier error is the one
  // returned.
  RTS_RESULT rFinish = pICmpBinTagUtil->IBTagWriterFinish(&w, &p, &ul);
  return r != ERR_OK ? r : rFinish;
}

RTS_RESULT AppWriteCRC(APPLICATION* pApp, RTS_UI32 ulCRC) {
  if (pApp == nullptr || pICmpBinTagUtil == nullptr) return ERR_PARAMETER;
  // Written aside and put in place whole: a kill while it is written must
  // not leave the boot project without its checksum.
  BootFile temp(pApp->szBootproject, ".cr_"), file(pApp->szBootproject, ".crc");
  RTS_RESULT r = WriteCrcFile(temp.sz, pApp->szName, ulCRC);
  if (r == ERR_OK) r = SysFileReplace(temp.sz, file.sz);
  if (r != ERR_OK) Delete(temp.sz);
  return r;
}

// Overwrites the GUIDs in place; they keep their size, so nothing behind them moves. A null
// pointer leaves that GUID as it is, and a header without GUIDs is left alone with ERR_OK. While a
// new file is being written, the checksum is not affected, because the commit computes it later.
RTS_RESULT UpdateGuidsInBootproject(APPLICATION* pApp, const RTS_GUID* pCodeGuid, const RTS_GUID* pDataGuid) {
  if (pApp == nullptr || !AppBootFileOpen(pApp) || pICmpBinTagUtil == nullptr) return ERR_FAILED;
  RTS_HANDLE h = AppBootFileOf(pApp);
  RTS_SIZE pos = 0;
  // Reading the header and writing the GUIDs both move the file position. It is put back at the
  // end, because AppAppendToBootproject writes at the current position and would otherwise
  // overwrite the first records.
  SysFileGetPos(h, &pos);
  HeaderInfo info;
  if (ReadHeader(h, &info) && info.ulFirstTag == TAG_BP_HEADER && info.ulGuidsPos != 0) {
    if (pCodeGuid != nullptr && SysFileSetPos(h, info.ulGuidsPos) == ERR_OK)
      Write(h, pCodeGuid, sizeof(RTS_GUID));
    if (pDataGuid != nullptr && SysFileSetPos(h, info.ulGuidsPos + sizeof(RTS_GUID)) == ERR_OK)
      Write(h, pDataGuid, sizeof(RTS_GUID));
  }
  SysFileSetPos(h, pos);
  return ERR_OK;
}

// Works on the open file if there is one and puts its position back, else opens the .app and
// closes it again. A header without a GUID pair also gives ERR_OK but leaves the targets
// untouched, so the caller has to preset them.
RTS_RESULT AppGetBootprojectGuids(APPLICATION* pApp, RTS_GUID* pCodeGuid, RTS_GUID* pDataGuid) {
  if (pApp == nullptr) return ERR_PARAMETER;
  if (pICmpBinTagUtil == nullptr) return ERR_FAILED;
  bool bOpened = !AppBootFileOpen(pApp);
  RTS_HANDLE h = AppBootFileOf(pApp);
  if (bOpened) {
    BootFile file(pApp->szBootproject, ".app");
    RTS_RESULT r = ERR_OK;
    h = Open(file.sz, AM_READ, &r);
    if (h == RTS_INVALID_HANDLE) return ERR_FAILED;
  }
  RTS_SIZE pos = 0;
  SysFileGetPos(h, &pos);
  HeaderInfo info;
  RTS_RESULT r = ReadHeader(h, &info) && info.ulFirstTag == TAG_BP_HEADER ? ERR_OK : ERR_FAILED;
  if (r == ERR_OK && info.ulGuidsPos != 0) {
    if (pCodeGuid != nullptr) *pCodeGuid = info.codeGuid;
    if (pDataGuid != nullptr) *pDataGuid = info.dataGuid;
  }
  if (bOpened) {
    RTS_RESULT rClose = SysFileClose(h);
    return r == ERR_OK ? rClose : r;
  }
  RTS_RESULT rPos = SysFileSetPos(h, pos);
  return r == ERR_OK ? rPos : r;
}

// Gives the application the GUIDs of the header last replayed. It works only in the download state
// and with both GUIDs set; otherwise the application keeps what it has.
RTS_RESULT SetSafedGuids(APPLICATION* pApp) {
  if (pApp == nullptr || (pApp->ulOperatingState & PLC_STATE_DOWNLOAD) == 0 || GuidZero(s_SavedCodeGuid) ||
      GuidZero(s_SavedDataGuid))
    return ERR_FAILED;
  pApp->SavedCodeGuid = s_SavedCodeGuid;
  pApp->SavedDataGuid = s_SavedDataGuid;
  return ERR_OK;
}

/* ---- the download's writer ------------------------------------------------ */

static RTS_RESULT WriterCreate(APPLICATION* pApp, RTS_UI32 ulSessionId) {
  RTS_RESULT r = AppCreateBootproject2(pApp, ulSessionId);
  if (r != ERR_OK) return r;
  r = AppGenerateCreateAppService2(pApp, AppBootFileOf(pApp));
  // Closing with the error flag deletes the .ap_ and ends the storing state, so a failed start of
  // the recording leaves the previous boot project as it was.
  if (r != ERR_OK) AppCloseBootproject(pApp, 1);
  return r;
}

// A download request as received: its header, then its content.
static RTS_RESULT WriterAppend(APPLICATION* pApp, HEADER_TAG* pHeader, PROTOCOL_DATA_UNIT* pduRequest) {
  if (pHeader == nullptr || pduRequest == nullptr || pduRequest->ulCount < pHeader->ulContentSize)
    return ERR_PARAMETER;
  // usHeaderSize does not count the first four bytes of the header: a value of 16 stands for 20
  // bytes. ReplayRecords does the same sum when it reads the record back.
  RTS_UI32 ulHeader = pHeader->usHeaderSize + 4u;
  if (ulHeader > sizeof(HEADER_TAG)) ulHeader = sizeof(HEADER_TAG);
  RTS_RESULT r = AppAppendToBootproject(pApp, pHeader, ulHeader);
  if (r == ERR_OK) r = AppAppendToBootproject(pApp, pduRequest->pData, pHeader->ulContentSize);
  return r;
}

// The download code reaches these functions through the table, so a change of a signature here has
// to be made in the table's type as well.
static void WriterSetup(void) {
  g_AppBootprojectWriter.pfCreate = WriterCreate;
  g_AppBootprojectWriter.pfAppend = WriterAppend;
  g_AppBootprojectWriter.pfClose = AppCloseBootproject;
  g_AppBootprojectWriter.pfDeleteDerived = AppDeleteDerivedBootprojects;
  g_AppBootprojectWriter.pfAddSettings = AppAddBootprojectSettings;
}

/* ---- registration --------------------------------------------------------- */

RTS_RESULT AppRegisterBootproject(const char* pszAppName) {
  if (pszAppName == nullptr || pszAppName[0] == '\0') return ERR_PARAMETER;
  APPLICATION* pApp = AppFindApplicationByName(pszAppName, nullptr);
  // An application that exists must have a valid boot project to be registered, unless
  // StoreOnlyOnDownload is set. A name without an application is accepted.
  if (pApp != nullptr && AppBootGetInt("Bootproject.StoreOnlyOnDownload", 0) == 0 &&
      (pApp->ulOperatingState & PLC_STATE_BOOTPROJECT_VALID) == 0)
    return ERR_FAILED;
  char sz[APP_NAME_LEN];
  bool bFree = false, bFound = false;
  int n = 1;
  // The walk goes on after a free slot, because the name may still come later and a second entry
  // would load it twice. With 1 = "A", 2 = "", 3 = "B", registering "B" finds slot 3 and changes
  // nothing, while "C" goes into slot 2. With no free slot, n ends one past the last entry and
  // becomes the new number.
  for (; GetString(AppBootKey(n).sz, sz, sizeof sz); n++) {
    if (strcmp(sz, pszAppName) == 0) {
      bFound = true;
      break;
    }
    if (sz[0] == '\0') bFree = true;
  }
  RTS_RESULT r = ERR_OK;
  if (!bFound && !bFree) {
    r = SetString(AppBootKey(n).sz, pszAppName) == ERR_OK ? ERR_OK : ERR_NO_OBJECT;
  } else if (!bFound) {
    r = ERR_NO_OBJECT;
    for (int i = 1; GetString(AppBootKey(i).sz, sz, sizeof sz); i++)
      if (sz[0] == '\0') {
        r = SetString(AppBootKey(i).sz, pszAppName) == ERR_OK ? ERR_OK : ERR_NO_OBJECT;
        break;
      }
  }
  // The event is also posted when the name was in the list already.
  if (r == ERR_OK) {
    EVTPARAM_CmpApp_Bootproject p;
    p.pszBootproject.set(const_cast<char*>(pszAppName));
    AppPostEvent(EVT_RegisterBootproject, EVTPARAMID_CmpApp_RegisterBootproject, &p);
  }
  return r;
}

RTS_RESULT AppAddBootprojectSettings(APPLICATION* pApp) {
  return pApp != nullptr ? AppRegisterBootproject(pApp->szName) : ERR_PARAMETER;
}

RTS_RESULT AppUnregisterBootproject(const char* pszAppName) {
  if (pszAppName == nullptr) return ERR_PARAMETER;
  RemoveKey(AppBootKey(pszAppName, ".FirstLoadInitRetains").sz);
  char sz[APP_NAME_LEN];
  int n = 1;
  // Ends at the latest where the list ends, since reading the key after the last entry fails. The
  // FirstLoadInitRetains key is gone by then even if the name was not registered.
  for (;; n++) {
    if (!GetString(AppBootKey(n).sz, sz, sizeof sz)) return ERR_NO_OBJECT;
    if (strcmp(sz, pszAppName) == 0) break;
  }
  // The list stays without gaps: the rest moves down by one.
  for (; GetString(AppBootKey(n + 1).sz, sz, sizeof sz); n++) SetString(AppBootKey(n).sz, sz);
  // With 1 = A, 2 = B, 3 = C, removing A leaves B, C, C after the move, so the last number is
  // dropped. A gap instead would end later walks too early and hide the entries behind it.
  RemoveKey(AppBootKey(n).sz);
  return ERR_OK;
}

RTS_RESULT AppRemoveBootprojectSettings(APPLICATION* pApp) {
  return pApp != nullptr ? AppUnregisterBootproject(pApp->szName) : ERR_PARAMETER;
}

RTS_RESULT AppRemoveBootprojectSettingsByIndex(RTS_I32 iIndex) {
  char sz[APP_NAME_LEN];
  if (!GetString(AppBootKey(iIndex).sz, sz, sizeof sz)) return ERR_NO_OBJECT;
  // The slot is emptied and not closed up, so the other indexes keep their meaning while a caller
  // works through them. The walks skip empty slots and AppRegisterBootproject fills them again.
  SetString(AppBootKey(iIndex).sz, "");
  return ERR_OK;
}

RTS_RESULT AppDisableBootprojects(void) {
  ForEachApp([](APPLICATION* p) {
    // An application without a name is left out, because an empty name would match a freed slot
    // and remove that instead. Entries whose application is not in the registry stay in the list.
    if (p->szName[0] != '\0') AppUnregisterBootproject(p->szName);
  });
  return ERR_OK;
}

/* ---- the guard around a load ---------------------------------------------- */

namespace {

struct Invalidation {
  bool bSetting, bRename;
  Invalidation() {
    bSetting = AppBootGetInt("Bootproject.InvalidateBySetting", 0) != 0;
    bRename = AppBootGetInt("Bootproject.InvalidateByRename", 0) != 0;
    // InvalidateNever counts as 1 when it is not stored. InvalidateBySetting and
    // InvalidateByRename thus take effect only where InvalidateNever is explicitly 0.
    if (AppBootGetInt("Bootproject.InvalidateNever", 1) != 0) bSetting = bRename = false;
  }
};

}  // namespace

// The counterpart of AppInvalidateBootproject: it allows the load again and renames the .err back
// to .app. The result of the rename is not passed on, since after a fresh write there is normally
// no .err to bring back.
RTS_RESULT AppValidateBootproject(const char* pszAppName, const char* pszBootproject, const char* pszPath) {
  if (pszAppName == nullptr || pszBootproject == nullptr) return ERR_PARAMETER;
  Invalidation inv;
  if (inv.bSetting) AppBootSetInt(AppBootKey(pszAppName, ".Load").sz, 1);
  if (inv.bRename) {
    char szApp[APP_FILE_NAME_LEN], szErr[APP_FILE_NAME_LEN];
    if (PathOf(szApp, sizeof szApp, pszPath, pszBootproject, ".app") &&
        PathOf(szErr, sizeof szErr, pszPath, pszBootproject, ".err"))
      SysFileRename(szErr, szApp);
  }
  return ERR_OK;
}

// Marks the boot project as bad before the load is tried, and only a load that came to its end
// lifts the mark. If the load brings the system down, the next start finds the load denied or the
// .app gone and does not run into the same failure again. pszFile receives the name to load from:
// the .err after a rename, else the .app.
RTS_RESULT AppInvalidateBootproject(const char* pszAppName, const char* pszBootproject, const char* pszPath,
                                    char* pszFile, RTS_SIZE ulFileLen) {
  if (pszAppName == nullptr || pszBootproject == nullptr) return ERR_PARAMETER;
  char szOwn[APP_FILE_NAME_LEN];
  // A caller without interest in the file name may pass null or a length of 0; the path is then
  // built in a local buffer, since the rename still needs it.
  if (pszFile == nullptr || ulFileLen == 0) {
    pszFile = szOwn;
    ulFileLen = sizeof szOwn;
  }
  Invalidation inv;
  if (inv.bSetting) {
    char szKey[96];
    snprintf(szKey, sizeof szKey, "%.74s.Load", pszAppName);
    AppBootSetInt(szKey, 0);
  }
  pszFile[0] = '\0';
  if (!inv.bRename) return PathOf(pszFile, ulFileLen, pszPath, pszBootproject, ".app") ? ERR_OK : ERR_BUFFERSIZE;
  char szApp[APP_FILE_NAME_LEN];
  if (!PathOf(szApp, sizeof szApp, pszPath, pszBootproject, ".app") ||
      !PathOf(pszFile, ulFileLen, pszPath, pszBootproject, ".err"))
    return ERR_BUFFERSIZE;
  // An .err from an earlier failed load goes first, as a rename onto an existing file fails on
  // some platforms.
  SysFileDelete(pszFile);
  return SysFileRename(szApp, pszFile);
}

/* ---- deletion ------------------------------------------------------------- */

RTS_RESULT AppDeleteBootproject(APPLICATION* pApp) {
  if (pApp == nullptr) return ERR_PARAMETER;
  EVTPARAM_CmpApp_Deny deny;
  deny.pApp.set(pApp);
  deny.bDeny = 0;
  // The handlers answer in the structure itself and bDeny is read directly after the post, so the
  // event has to be handled before the call returns. A handler refuses by setting bDeny to
  // anything but 0.
  AppPostEvent(EVT_DenyDeleteBootproject, EVTPARAMID_CmpApp_DenyDeleteBootproject, &deny);
  if (deny.bDeny != 0) {
    AppLog(LOG_WARNING, 1, 42, "Bootproject of application <app>%s</app> denied to delete <source>event</source>",
           pApp->szName);
    return ERR_NOT_SUPPORTED;
  }
  // Children go first, since their boot projects cannot be loaded without this parent. Each child
  // does the same for its own children, so the whole branch below is covered.
  AppDeleteDerivedBootprojects(pApp);
  // Noted before the handle is cleared, because the .ap_ is deleted only when this application had
  // a file open.
  bool bWasOpen = AppBootFileOpen(pApp);
  if (bWasOpen) SysFileClose(AppBootFileOf(pApp));
  pApp->hBootproject = RTS_IEC_INVALID_HANDLE;
  // The files carry the boot-project name; the transferred description
  // and the load key belong to the application.
  if (bWasOpen) Delete(BootFile(pApp->szBootproject, ".ap_").sz);
  Delete(BootFile(pApp->szBootproject, ".app").sz);
  Delete(BootFile(pApp->szBootproject, ".crc").sz);
  char szXml[APP_NAME_LEN + 16];
  snprintf(szXml, sizeof szXml, "%s.boot.xml", pApp->szName);
  Delete(szXml);
  // Without the key the load falls back to its default of 1, so a boot project stored later under
  // this name is not denied by an old mark.
  RemoveKey(AppBootKey(pApp->szName, ".Load").sz);
  AppDeleteRetainFile(pApp);
#ifdef APPBOOT_HAVE_FORCE
  if (pICmpAppForce != nullptr) pICmpAppForce->IAppDeletePersistentForce(pApp);
#endif
  AppRemoveBootprojectSettings(pApp);
  AppResetOperatingState(pApp, PLC_STATE_BOOTPROJECT_VALID);
  return ERR_OK;
}

// A child can be reached twice, through its parent and by this walk, so AppDeleteBootproject has
// to cope with files and keys that are already gone.
RTS_RESULT AppDeleteBootprojects(void) {
  ForEachApp([](APPLICATION* p) { AppDeleteBootproject(p); });
  return ERR_OK;
}

// The results of the children are not passed on: a child kept by its deny event does not keep the
// parent's boot project from being deleted.
RTS_RESULT AppDeleteDerivedBootprojects(APPLICATION* pParent) {
  if (pParent == nullptr) return ERR_PARAMETER;
  ForEachApp([pParent](APPLICATION* p) {
    if (p != pParent && p->pParent.get() == pParent) AppDeleteBootproject(p);
  });
  return ERR_OK;
}

/* ---- file consistency ----------------------------------------------------- */

RTS_RESULT AppCheckFileConsistency(APPLICATION* pApp, RTS_UI32* pulBootprojectState, RTS_UI32* pulArchiveState) {
  // The boot project state is 0 when both GUIDs in the file equal those of the loaded application,
  // and 1 in every other case, also for a missing, empty or unreadable file. Either output pointer
  // may be null and is then skipped.
  if (pApp == nullptr) return ERR_PARAMETER;
  if ((pApp->ulOperatingState & PLC_STATE_PROGRAM_LOADED) == 0) return ERR_FAILED;
  RTS_RESULT r = ERR_OK;
  if (pulBootprojectState != nullptr) {
    char szBase[APP_BOOTPROJECT_LEN];
    // The same rule as in AppLoadBootproject: a name stored in the settings wins, else the
    // application's own name is the base.
    if (!GetString(AppBootKey(pApp->szName, ".Bootproject").sz, szBase, sizeof szBase))
      CMUtlSafeStrCpy(szBase, sizeof szBase, pApp->szName);
    char szFile[APP_BOOTPROJECT_LEN + 8];
    snprintf(szFile, sizeof szFile, "%s.app", szBase);
    *pulBootprojectState = 1;
    RTS_SIZE size = SysFileGetSize(szFile, &r);
    if (r == ERR_OK && size != 0) {
      RTS_HANDLE h = Open(szFile, AM_READ, &r);
      if (h != RTS_INVALID_HANDLE) {
        HeaderInfo info;
        if (ReadHeader(h, &info) && info.ulGuidsPos != 0 &&
            memcmp(&info.codeGuid, &pApp->CodeGuid, sizeof(RTS_GUID)) == 0 &&
            memcmp(&info.dataGuid, &pApp->DataGuid, sizeof(RTS_GUID)) == 0)
          *pulBootprojectState = 0;
        if (SysFileClose(h) != ERR_OK) r = ERR_FAILED;
      }
    }
  }
  if (pulArchiveState != nullptr) *pulArchiveState = ERR_NOTIMPLEMENTED;
  return r;
}

/* ---- loading -------------------------------------------------------------- */

namespace {

// The heap buffer of the records, kept for the whole replay.
struct RecordBuffer {
  RTS_UI8* p = nullptr;
  RTS_UI32 ulSize = 0;
  ~RecordBuffer() {
    if (p != nullptr && pISysMem != nullptr) pISysMem->ISysMemFreeData(APP_COMPONENT_NAME, p);
  }
  bool Reserve(RTS_UI32 ulNeeded) {
    // A record without content asks for 0 bytes; the test of p makes even that request allocate,
    // so the caller gets a real pointer.
    if (ulNeeded <= ulSize && p != nullptr) return true;
    // The minimum size lets ordinary records share one block: a first request of 300 bytes takes
    // 175000, and only one of 200000 would allocate again. Old content is not carried over, which
    // is fine because each record is read in full after Reserve.
    RTS_UI32 ulNew = ulNeeded > APP_RECORD_BUFFER ? ulNeeded : APP_RECORD_BUFFER;
    if (pISysMem == nullptr) return false;
    RTS_UI8* pNew = static_cast<RTS_UI8*>(pISysMem->ISysMemAllocData(APP_COMPONENT_NAME, ulNew, nullptr));
    if (pNew == nullptr) return false;
    if (p != nullptr) pISysMem->ISysMemFreeData(APP_COMPONENT_NAME, p);
    p = pNew;
    ulSize = ulNew;
    return true;
  }
};

// Hands one record to the service dispatch as a replay.
RTS_RESULT Dispatch(HEADER_TAG* pHeader, RTS_UI8* pContent) {
  // The reply lands in the shared static buffer and nobody reads it; the returned result alone
  // decides whether the replay goes on. CheckCRC has finished with that buffer before the first
  // record is dispatched.
  PROTOCOL_DATA_UNIT req = {pContent, pHeader->ulContentSize};
  PROTOCOL_DATA_UNIT rep = {s_abyBuffer, sizeof s_abyBuffer};
  return AppServiceHandlerEx(RTS_INVALID_HANDLE, pHeader, req, &rep, 1, 0);
}

// The application being rebuilt takes the recorded session, once.
void AddSession(APPLICATION* pApp, RTS_UI32 ulSession, RTS_UI8 byFlags) {
  if (pApp == nullptr) return;
  // Bit 0 of the load flags records that a mismatch of the retained data was accepted. It must be
  // on the application before the records that deal with that data run.
  if ((byFlags & 1) != 0) pApp->bRetainMismatchAccepted = 1;
  // This is called before every record, so the lookup keeps the same session from being added
  // again and again.
  if (AppFindApplicationBySessionId(ulSession, nullptr) != pApp) AppAddSessionId(pApp, ulSession, 0);
}

// Reads n bytes at the file position, which must lie before its end.
bool ReadChecked(RTS_HANDLE h, void* p, RTS_UI32 n, RTS_SIZE* pPos, RTS_SIZE size) {
  // Written with a subtraction because *pPos + n could wrap for a huge n. With size 100, position
  // 90 and n = 20, 90 > 80 refuses the read; an n above the size is refused first, which keeps the
  // subtraction from going below zero. *pPos must equal the real file position.
  if (n > size || *pPos > size - n) return false;
  if (!Read(h, p, n)) return false;
  *pPos += n;
  return true;
}

// The records of the current form from the file position on.
RTS_RESULT ReplayRecords(RTS_HANDLE h, RTS_SIZE pos, RTS_SIZE size, const char* pszBootproject, RTS_UI32 ulSession,
                         RTS_UI8 byFlags) {
  RecordBuffer buf;
  for (;;) {
    HEADER_TAG hdr = {};
    // Fewer than 16 bytes left is the regular end of the records and therefore no error, and so is
    // a record of another protocol. A content that is cut short does fail further down.
    if (!ReadChecked(h, &hdr, 16, &pos, size)) return ERR_OK;
    if (hdr.usProtocolId != BTAG_PROTOCOL_SERVICE) return ERR_OK;
    // 16 bytes are read already. usHeaderSize 12 makes 16 in all and leaves nothing, 16 makes 20
    // and leaves 4, and 24 makes 28 and leaves 12, of which 4 are read and 8 skipped.
    RTS_UI32 ulRest = hdr.usHeaderSize + 4u > 16 ? hdr.usHeaderSize + 4u - 16 : 0;
    if (ulRest > 0 && !ReadChecked(h, reinterpret_cast<RTS_UI8*>(&hdr) + 16, 4, &pos, size)) return ERR_OK;
    // A longer header than this system knows: its extra words are skipped.
    if (ulRest > 4) {
      pos += ulRest - 4;
      if (pos > size || SysFileSetPos(h, pos) != ERR_OK) return ERR_FAILED;
    }
    // Before the first record the application usually does not exist yet and the lookup gives
    // null, which AddSession ignores. Asking again before each record catches it as soon as a
    // record has made it.
    AddSession(AppFindApplicationByBootproject(pszBootproject, nullptr), ulSession, byFlags);
    // The size a record claims is checked against the file before any
    // memory is taken for it.
    if (hdr.ulContentSize > size - pos) return ERR_FAILED;
    if (!buf.Reserve(hdr.ulContentSize)) return ERR_NOMEMORY;
    if (!ReadChecked(h, buf.p, hdr.ulContentSize, &pos, size)) return ERR_FAILED;
    RTS_RESULT r = Dispatch(&hdr, buf.p);
    if (r != ERR_OK) {
      // Looked up anew for the message, because the failed request may have made or removed the
      // application. Without one, the boot project's name stands in.
      APPLICATION* pApp = AppFindApplicationByBootproject(pszBootproject, nullptr);
      AppLog(LOG_ERROR, r, 49,
             "Bootproject of application <app>%s</app> not loaded: a recorded request (group %u, service %u) "
             "failed with %u",
             pApp != nullptr ? pApp->szName : pszBootproject, static_cast<unsigned>(hdr.usServiceGroup),
             static_cast<unsigned>(hdr.usServiceId), static_cast<unsigned>(r));
      return r;
    }
  }
}

// The older form: {session, size, record} after its header tag.
void ReplayOldRecords(RTS_HANDLE h, RTS_SIZE pos, RTS_SIZE size, const HeaderInfo& info) {
  // The name starts at byte 8 of the header content and must end with a zero inside it; otherwise
  // nothing is replayed.
  if (info.ulOldLen <= 11 || memchr(info.abyOld + 8, 0, info.ulOldLen - 8) == nullptr) return;
  char szName[APP_NAME_LEN];
  AppBootCopyName(szName, info.abyOld + 8, info.ulOldLen - 8);
  RecordBuffer buf;
  for (;;) {
    RTS_UI32 aul[2];
    if (!ReadChecked(h, aul, sizeof aul, &pos, size)) return;
    // aul[0] is the session and aul[1] the size of the record that follows. Below 16 bytes the
    // copy of the header start would read past the record, and the size is compared with the rest
    // of the file before memory is taken for it.
    if (aul[1] < 16 || aul[1] > size - pos || !buf.Reserve(aul[1]) || !ReadChecked(h, buf.p, aul[1], &pos, size))
      return;
    HEADER_TAG hdr = {};
    memcpy(&hdr, buf.p, 16);
    RTS_UI32 ulStart = 4u + hdr.usHeaderSize;
    // The whole header is copied only when the record has one of that length. For a shorter one
    // the fields at the end stay zero and do not pick up bytes of the content.
    if (ulStart >= sizeof hdr && ulStart <= aul[1]) memcpy(&hdr, buf.p, sizeof hdr);
    // With a record of 50 bytes and usHeaderSize 16 the content starts at 20 and may have 30 bytes
    // at most. The first test has to come first, since it keeps the subtraction from wrapping.
    if (ulStart > aul[1] || hdr.ulContentSize > aul[1] - ulStart) return;
    APPLICATION* pApp = AppFindApplicationByName(szName, nullptr);
    if (pApp != nullptr && aul[0] != 0 && AppFindApplicationBySessionId(aul[0], nullptr) != pApp)
      AppAddSessionId(pApp, aul[0], 0);
    // A failed request ends the replay without a result. AppLoadBootproject notices it when the
    // application is missing or was never brought to the loaded state.
    if (Dispatch(&hdr, buf.p + ulStart) != ERR_OK) return;
  }
}

}  // namespace

namespace {

// The applications there before a replay: what a failed replay made
// besides goes again, whatever name its records gave it, so that a broken
// boot project leaves nothing half-made behind.
std::vector<APPLICATION*> AppsNow() {
  // The pointers serve for comparison with the registry and are not followed from an older list,
  // since an application in it may have been deleted meanwhile.
  std::vector<APPLICATION*> v;
  for (APPLICATION* p = AppGetFirstApp(nullptr); p != nullptr; p = AppGetNextApp(p, nullptr)) v.push_back(p);
  return v;
}

void DeleteAppsNotIn(const std::vector<APPLICATION*>& before) {
  // The search starts again at the first application after each deletion, because p is gone then
  // and cannot lead to its successor.
  for (;;) {
    APPLICATION* p = AppGetFirstApp(nullptr);
    while (p != nullptr && std::find(before.begin(), before.end(), p) != before.end()) p = AppGetNextApp(p, nullptr);
    // A deletion that fails ends the loop; the same application would otherwise be found again
    // without end.
    if (p == nullptr || AppDeleteApplication(p, 0) != ERR_OK) return;
  }
}

// The applications there now that were not there before.
std::vector<APPLICATION*> AppsMadeSince(const std::vector<APPLICATION*>& before) {
  std::vector<APPLICATION*> v;
  for (APPLICATION* p : AppsNow())
    if (std::find(before.begin(), before.end(), p) == before.end()) v.push_back(p);
  return v;
}

// The replay; *pMade (when given) receives the applications its records
// made, under whatever name. A parent loaded for it is not among them.
RTS_RESULT LoadService(const char* pszFile, const char* pszBootproject, RTS_UI8 byLoadFlags,
                       std::vector<APPLICATION*>* pMade);

}  // namespace

// Runs the bare replay, without the checksum, the deny checks and the invalidation that
// AppLoadBootproject puts around it.
RTS_RESULT AppLoadBootprojectService(const char* pszFile, const char* pszBootproject, RTS_UI8 byLoadFlags) {
  return LoadService(pszFile, pszBootproject, byLoadFlags, nullptr);
}

namespace {

RTS_RESULT LoadService(const char* pszFile, const char* pszBootproject, RTS_UI8 byLoadFlags,
                       std::vector<APPLICATION*>* pMade) {
  if (pszFile == nullptr || pszBootproject == nullptr || pICmpBinTagUtil == nullptr)
    return ERR_PARAMETER;
  RTS_RESULT r = ERR_OK;
  RTS_SIZE size = SysFileGetSize(pszFile, &r);
  if (r != ERR_OK || size == 0) return ERR_FAILED;
  RTS_HANDLE h = Open(pszFile, AM_READ, &r);
  if (h == RTS_INVALID_HANDLE) return ERR_FAILED;
  HeaderInfo info;
  r = ERR_OK;
  if (!ReadHeader(h, &info)) {
    // A header that could not be read is handled like an unknown format and ends in the same
    // message.
    info.ulFirstTag = 0;
  }
  if (info.ulFirstTag == TAG_BP_HEADER) {
    if (info.ulGuidsPos != 0) {
      s_SavedCodeGuid = info.codeGuid;
      s_SavedDataGuid = info.dataGuid;
    }
    RTS_UI32 ulTarget = TargetId();
    // A header without a target tag is not compared, so such a boot project loads on any target.
    if (info.bTarget && info.ulTarget != ulTarget) {
      AppLog(LOG_ERROR, APP_TARGET_ID_MISMATCH, 37,
             "TargetID mismatch: targetid=<targetid>%d</targetid>, bootid=<bootid>%d</bootid>",
             static_cast<int>(ulTarget), static_cast<int>(info.ulTarget));
      r = APP_TARGET_ID_MISMATCH;
    } else if (info.bName && info.bParent) {
      APPLICATION* pParent = AppFindApplicationByName(info.szParent, nullptr);
      if (pParent == nullptr) {
        // The parent goes through its own complete load, and its parent in turn if it has one. The
        // result is not used, because a load denied by setting or event returns ERR_OK without
        // making an application; the lookup behind it decides.
        AppLoadBootproject(info.szParent, nullptr);
        pParent = AppFindApplicationByName(info.szParent, nullptr);
      }
      if (pParent == nullptr) {
        AppLog(LOG_ERROR, 1, 46,
               "Parent bootproject failed to load: parent=<parentapp>%s</parentapp>, child=<childapp>%s</childapp>",
               info.szParent, info.szName);
        r = ERR_FAILED;
      } else if (!info.bParentGuids || memcmp(&info.parentCode, &pParent->CodeGuid, sizeof(RTS_GUID)) != 0 ||
                 memcmp(&info.parentData, &pParent->DataGuid, sizeof(RTS_GUID)) != 0) {
        AppLog(LOG_ERROR, 1, 47,
               "Parent bootproject does not match to child: parent=<parentapp>%s</parentapp>, "
               "child=<childapp>%s</childapp>",
               info.szParent, info.szName);
        r = ERR_FAILED;
      }
    }
    // A header without a name replays nothing, even if records follow it.
    if (r == ERR_OK && info.bName && SysFileSetPos(h, info.ulEnd) == ERR_OK) {
      // Taken after the parent has been loaded, so a failed child does not take the parent down
      // with it.
      std::vector<APPLICATION*> before = AppsNow();
      r = ReplayRecords(h, info.ulEnd, size, pszBootproject, info.ulSession, byLoadFlags);
      if (r != ERR_OK) DeleteAppsNotIn(before);
      // After a failed replay this is just what DeleteAppsNotIn could not delete.
      if (pMade != nullptr) *pMade = AppsMadeSince(before);
    }
  } else if (info.ulFirstTag == TAG_BP_OLD_HEADER) {
    std::vector<APPLICATION*> before = AppsNow();
    if (SysFileSetPos(h, info.ulEnd) == ERR_OK) ReplayOldRecords(h, info.ulEnd, size, info);
    if (pMade != nullptr) *pMade = AppsMadeSince(before);
  } else {
    AppLog(LOG_ERROR, 1, 48, "Bootproject format of <boot>%s</boot> not supported", pszBootproject);
  }
  SysFileClose(h);
  return r;
}

// The CRC file's check: the stored CRC, the load flags and the name it
// names (which then replaces the one given).
RTS_RESULT CheckCRC(const char* pszFile, const char* pszBase, const char* pszPath, char* pszName, RTS_UI32* pulStored,
                    RTS_UI8* pbyFlags) {
  char szCrc[255];
  char szBase[255];
  size_t nPath = pszPath != nullptr ? strlen(pszPath) + 1 : 0;
  // Cuts the base so that directory, separator, base, ".crc" and zero fit into 255 bytes. For
  // "/data/boot" nPath is 11 and the base keeps 238 characters: 11 + 238 + 4 + 1 = 254.
  snprintf(szBase, sizeof szBase, "%.*s", nPath < 249 ? static_cast<int>(249 - nPath) : 0, pszBase);
  RTS_RESULT r = ERR_OK;
  RTS_HANDLE h = PathOf(szCrc, sizeof szCrc, pszPath, szBase, ".crc") ? Open(szCrc, AM_READ, &r) : RTS_INVALID_HANDLE;
  RTS_SIZE n = 0;
  if (h != RTS_INVALID_HANDLE) {
    n = SysFileRead(h, s_abyBuffer, sizeof s_abyBuffer, &r);
    SysFileClose(h);
  }
  if (h == RTS_INVALID_HANDLE || n == 0) {
    AppLog(LOG_ERROR, r != ERR_OK ? r : ERR_FAILED, 14, "Bootproject <boot>%s</boot> corrupt. CRC File is not valid",
           pszBase);
    return ERR_FAILED;
  }
  BINTAGREADER rd;
  pICmpBinTagUtil->IBTagReaderInit(&rd, s_abyBuffer, static_cast<RTS_UI32>(n));
  RTS_UI32 ulTag = 0, ulComputed = 0;
  *pulStored = 0;
  // A file without a checksum proves nothing about the boot project: it is
  // refused as a mismatch, not passed on two zeros.
  bool bChecksum = false;
  while (BTagEnterNext(pICmpBinTagUtil, &rd, 0, &ulTag)) {
    RTS_UI8* p = nullptr;
    RTS_UI32 ulLen = 0;
    if (pICmpBinTagUtil->IBTagReaderGetContent(&rd, &p, &ulLen) != ERR_OK) continue;
    // The flags come in a tag of their own beside the checksum, and without that tag the caller's
    // value stays.
    if (ulTag == TAG_BP_LOAD_FLAGS && ulLen >= 1) *pbyFlags = p[0];
    if ((ulTag != TAG_BP_CRC && ulTag != TAG_BP_OLD_HEADER) || ulLen < 4) continue;
    *pulStored = AppBootU32(p);
    bChecksum = true;
    // The name behind the checksum replaces the caller's, so pszName must have room for
    // APP_NAME_LEN bytes. The load then goes on with the name that was stored with the file.
    if (ulLen > 4) AppBootCopyName(pszName, p + 4, ulLen - 4);
    // Each kind of checksum tag has its own CRC routine, so the tag decides which one is run over
    // the file. If there are several, the last one read is the one compared.
    r = ulTag == TAG_BP_CRC ? SysFileGenerateCRC2(pszFile, 0, &ulComputed)
                            : SysFileGenerateCRC(pszFile, 0, &ulComputed);
    if (r != ERR_OK) {
      AppLog(LOG_ERROR, r, 15, "Create CRC failed of bootproject <boot>%s</boot>", pszBase);
      return ERR_FAILED;
    }
  }
  if (!bChecksum || *pulStored != ulComputed) {
    AppLog(LOG_ERROR, ERR_FAILED, 14, "Bootproject <boot>%s</boot> corrupt. CRC mismatch", pszBase);
    return ERR_FAILED;
  }
  return ERR_OK;
}

// A failed load leaves nothing its records made, also an application of
// another name than the boot project's.
RTS_RESULT LoadFailed(APPLICATION* pApp, const std::vector<APPLICATION*>& made, const char* pszBase, RTS_RESULT r) {
  // This application may also be in made. The loop behind it takes its candidates from the
  // registry as it is now, so the deleted pointer does not come up a second time.
  if (pApp != nullptr) AppDeleteApplication(pApp, 0);
  for (APPLICATION* p : AppsNow())
    if (std::find(made.begin(), made.end(), p) != made.end()) AppDeleteApplication(p, 0);
  // The replay can end with ERR_OK and still have made no application, for example with an unknown
  // first tag. A failed load must not be returned as a success.
  if (r == ERR_OK) r = ERR_FAILED;
  AppLog(LOG_ERROR, r, 9, "Loading bootproject <boot>%s</boot> failed", pszBase);
  return r;
}

}  // namespace

RTS_RESULT AppLoadBootproject(const char* pszAppName, const char* pszPath) {
  if (pszAppName == nullptr || pszAppName[0] == '\0' || pICmpBinTagUtil == nullptr)
    return ERR_PARAMETER;
  // A copy of its own, because CheckCRC may overwrite it with the name from the checksum file.
  char szName[APP_NAME_LEN];
  CMUtlSafeStrCpy(szName, sizeof szName, pszAppName);
  bool bExists = false;
  // Only a 0 that is really stored denies the load. Such a denial, like the one by event below, is
  // no error and returns ERR_OK.
  if (AppBootGetInt(AppBootKey(szName, ".Load").sz, 1, &bExists) == 0 && bExists) {
    AppLog(LOG_INFO, 1, 25, "Loading bootproject denied of <app>%s</app> <source>setting</source>", szName);
    return ERR_OK;
  }
  EVTPARAM_CmpApp_DenyLoadBootproject deny;
  deny.pszBootproject.set(szName);
  deny.bDeny = 0;
  AppPostEvent(EVT_DenyLoadBootproject, EVTPARAMID_CmpApp_DenyLoadBootproject, &deny);
  if (deny.bDeny != 0) {
    AppLog(LOG_INFO, 1, 25, "Bootproject of <app>%s</app> denied to load <source>event</source>", szName);
    return ERR_OK;
  }
  char szBase[APP_BOOTPROJECT_LEN];
  if (!GetString(AppBootKey(szName, ".Bootproject").sz, szBase, sizeof szBase))
    CMUtlSafeStrCpy(szBase, sizeof szBase, szName);
  // Stands before RecoverBootproject, which deletes the .ap_: an application that exists may have
  // that file open for writing.
  if (AppFindApplicationByName(szName, nullptr) != nullptr) return ERR_DUPLICATE;
  RecoverBootproject(szBase, pszPath);
  char szFile[APP_FILE_NAME_LEN];
  // From here to AppValidateBootproject every early return leaves the mark in place, so with
  // invalidation switched on a broken boot project is not tried again at the next start.
  RTS_RESULT r = AppInvalidateBootproject(szName, szBase, pszPath, szFile, sizeof szFile);
  if (r != ERR_OK) return r;
  RTS_UI32 ulStored = 0;
  RTS_UI8 byFlags = 0;
  if (CheckCRC(szFile, szBase, pszPath, szName, &ulStored, &byFlags) != ERR_OK) return ERR_FAILED;

  // szName may have changed in CheckCRC, so the earlier duplicate check does not cover it. An
  // application of that name gives way to the one in the boot project.
  APPLICATION* pApp = AppFindApplicationByName(szName, nullptr);
  if (pApp != nullptr) AppDeleteApplication(pApp, 0);
  EVTPARAM_CmpApp_Bootproject prep;
  prep.pszBootproject.set(szName);
  AppPostEvent(EVT_PrepareLoadBootproject, EVTPARAMID_CmpApp_PrepareLoadBootproject, &prep);
  std::vector<APPLICATION*> made;
  r = LoadService(szFile, szBase, byFlags, &made);
  memset(&s_SavedCodeGuid, 0, sizeof s_SavedCodeGuid);
  memset(&s_SavedDataGuid, 0, sizeof s_SavedDataGuid);
  pApp = AppFindApplicationByName(szName, nullptr);
  if (r != ERR_OK || pApp == nullptr) return LoadFailed(pApp, made, szBase, r);
  // Only an application whose code initialisation ran counts as loaded.
  if ((pApp->ulOperatingState & PLC_STATE_PROGRAM_LOADED) == 0) {
    AppLog(LOG_ERROR, ERR_FAILED, 50,
           "Bootproject of application <app>%s</app> not loaded: it holds no complete download", pApp->szName);
    return LoadFailed(pApp, made, szBase, ERR_FAILED);
  }

  // The replay needed the recorded sessions to run its requests; left behind, they would stay
  // valid for an application that nobody has logged in to.
  AppRemoveAllSessionIds(pApp);
  // Writes the checksum file again with the same CRC but without the tag of the load flags. An
  // accepted mismatch thus holds for this one load.
  if ((byFlags & 1) != 0) AppWriteCRC(pApp, ulStored);
#ifdef APPBOOT_HAVE_FORCE
  if (pApp->bPersistentForce && pICmpAppForce != nullptr) pICmpAppForce->IAppLoadPersistentForce(pApp);
#endif
  // Comes before the boot project is validated, because a failure here still discards the
  // application and must leave the mark standing.
  r = AppCheckBootprojectRetains(pApp);
  if (r != ERR_OK) return LoadFailed(pApp, made, szBase, r);

  AppValidateBootproject(pApp->szName, szBase, pszPath);
  RemoveKey(AppBootKey(szName, ".FirstLoadInitRetains").sz);
  PostApp(EVT_LoadBootprojectDone, pApp);
  AppLog(LOG_INFO, 0, 6, "Bootproject of application <app>%s</app> loaded", pApp->szName);
  char szGuid[40];
  CMUtlGUIDToString(&pApp->CodeGuid, szGuid, sizeof szGuid);
  AppLog(LOG_INFO, 0, 3, "application=<app>%s</app>, codeid=<codeid>%s</codeid>", pApp->szName, szGuid);
  CMUtlGUIDToString(&pApp->DataGuid, szGuid, sizeof szGuid);
  AppLog(LOG_INFO, 0, 4, "application=<app>%s</app>, dataid=<dataid>%s</dataid>", pApp->szName, szGuid);
  char szXml[APP_NAME_LEN + 16], szBootXml[APP_NAME_LEN + 16];
  snprintf(szXml, sizeof szXml, "%s.xml", pApp->szName);
  snprintf(szBootXml, sizeof szBootXml, "%s.boot.xml", pApp->szName);
  SysFileCopy(szXml, szBootXml, nullptr);
  // AppRegisterBootproject asks for this state before it enters an existing application in the
  // list.
  AppSetOperatingState(pApp, PLC_STATE_BOOTPROJECT_VALID);
  return ERR_OK;
}

// One walk over the list; counts and remembers as the start-up wants.
static void LoadPass(RTS_UI32* pulTried, RTS_UI32* pulLoaded, RTS_RESULT* prLast, bool* pbAgain) {
  char sz[APP_NAME_LEN];
  for (int n = 1; GetString(AppBootKey(n).sz, sz, sizeof sz); n++) {
    if (sz[0] == '\0') continue;
    (*pulTried)++;
    RTS_RESULT r = AppLoadBootproject(sz, nullptr);
    // Denied loads arrive here too, since they return ERR_OK, and are counted with the loaded
    // ones.
    if (r == ERR_OK) {
      (*pulLoaded)++;
      continue;
    }
    *prLast = r;
    // These two results may change once memory or the retained data have been dealt with, so they
    // alone ask for a second walk.
    if (r == ERR_NOMEMORY || r == ERR_APP_RETAIN_MISMATCH) *pbAgain = true;
  }
}

RTS_RESULT AppLoadBootprojects(void) {
  EVTPARAM_CmpApp_AllBootprojectsLoaded counts = {0, 0};
  RTS_RESULT rLast = ERR_OK;
  bool bAgain = false;
  LoadPass(&counts.ulBootprojectsTried, &counts.ulBootprojectsLoaded, &rLast, &bAgain);
  // The second walk covers the whole list; an application already loaded is answered with
  // ERR_DUPLICATE before its files are touched. Its own wish for a repeat goes into bIgnored, so
  // there is no third walk.
  if (bAgain) {
    if (pICmpRetain != nullptr) pICmpRetain->IRetainUpdate();
    bool bIgnored = false;
    LoadPass(&counts.ulBootprojectsTried, &counts.ulBootprojectsLoaded, &rLast, &bIgnored);
  }
  AppPostEvent(EVT_AllBootprojectsLoaded, EVTPARAMID_CmpApp_AllBootprojectsLoaded, &counts);
  return rLast;
}

RTS_RESULT AppStartBootprojects(void) {
  char sz[APP_NAME_LEN];
  for (int n = 1; GetString(AppBootKey(n).sz, sz, sizeof sz); n++) {
    if (sz[0] == '\0') continue;
    // Without a stored Start key the value is 0 and the application stays stopped: a loaded boot
    // project has to be allowed to run explicitly.
    RTS_I32 iStart = AppBootGetInt(AppBootKey(sz, ".Start").sz, 0);
    APPLICATION* pApp = AppFindApplicationByName(sz, nullptr);
    if (pApp == nullptr) {
      AppLog(LOG_ERROR, 1, 1, "Application <app>%s</app> not found to start", sz);
      continue;
    }
    if (iStart == 0) {
      AppLog(LOG_INFO, 1, 32, "Application <app>%s</app> denied to start <source>setting</source>", sz);
      continue;
    }
    EVTPARAM_CmpApp_Deny deny;
    deny.pApp.set(pApp);
    deny.bDeny = 0;
    AppPostEvent(EVT_DenyStartBootproject, EVTPARAMID_CmpApp_Deny, &deny);
    if (deny.bDeny != 0) {
      AppLog(LOG_INFO, 1, 32, "Application <app>%s</app> denied to start <source>event</source>", sz);
      continue;
    }
    // Posted once nothing denies the start any more. The matching done event follows whether or
    // not the start succeeded, so a handler can undo its preparation there.
    PostApp(EVT_PrepareStartBootproject, pApp);
    RTS_RESULT r = AppStartApplication(pApp);
    if (r == ERR_OK)
      AppLog(LOG_INFO, 0, 10, "Application <app>%s</app> started", pApp->szName);
    else if (r == ERR_NOT_SUPPORTED)
      AppLog(LOG_INFO, r, 39, "Application <app>%s</app> not started", pApp->szName);
    else if (r == 29)
      AppLog(LOG_ERROR, r, 38, "Application <app>%s</app> not started, because it is in exception state",
             pApp->szName);
    else
      AppLog(LOG_ERROR, r, 11, "Application <app>%s</app> failed to start", pApp->szName);
    PostApp(EVT_StartBootprojectDone, pApp);
  }
  // A single application that fails to start is logged and does not stop the others, nor does it
  // show in the result.
  return ERR_OK;
}
