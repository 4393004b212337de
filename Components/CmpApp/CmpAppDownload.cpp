// The download and online change service. A download spans one or more
// requests; each begins with the application tag, the first one starts
// the download (operating-state bit 0x2, or 0x4 for an online change),
// the one with the finish tag ends it. The state of a running download
// lives in the application's bits only; the download result lives for
// one request, and a failure that must outlast it puts the application
// into exception state, which makes the later tags skip and the finish
// fail.
//
// Nothing of the request is trusted: a code block or reference that does
// not lie inside its area refuses the request before anything is written
// through it.
#include "CmpAppDownload.h"

#include <cstdio>
#include <cstring>

#include "CmpAppLifeCycle.h"
#include "CmpLog.h"
#include "CmpSettings.h"
#include "CmpSrv.h"
#include "SysMem.h"

static PF_CREATEINSTANCE s_pfCMCreateInstance = nullptr;
#define APPDL_IMPORTS(I) I(CmpBinTagUtil) I(CmpEventMgr) I(CmpSettings) I(CmpSrv) I(SysMem)
CMP_IMPORT_POINTERS(APPDL_IMPORTS)

// Unresolved externals count as resolved when set; nothing sets it.
static RTS_I32 bIgnoreUnresolvedExtRefs = 0;

APP_BOOTPROJECT_WRITER g_AppBootprojectWriter = {};

void AppCodeInitReset(PF_CREATEINSTANCE pfCreateInstance);
void AppCodeInitImport(void);

void AppDownloadReset(PF_CREATEINSTANCE pfCreateInstance) {
  s_pfCMCreateInstance = pfCreateInstance;
  CMP_IMPORT_RESET(APPDL_IMPORTS);
  AppCodeInitReset(pfCreateInstance);
}

void AppDownloadImport(void) {
  CMP_IMPORT_ALL(APPDL_IMPORTS);
  AppCodeInitImport();
}

// Top-level tags of a request, sub-tags of the finish and reply tags.
#define TAG_DL_APPLICATION 0
#define TAG_DL_AREAS 1
#define TAG_DL_UNUSED 4
#define TAG_DL_CODE 0x82
#define TAG_DL_EXTERNALS 0x85
#define TAG_DL_FINISH 0x86
#define TAG_DL_INFO 0x87
#define TAG_DL_PROPERTIES 0x88
#define TAG_DL_CODE_BLOCK 0xA0
#define TAG_DL_CODE_DEST 0x21
#define TAG_DL_CODE_DATA 0x22
#define TAG_DL_REFERENCE 0x80
#define TAG_RP_RESULT 1
#define TAG_RP_CODE 2
#define TAG_RP_FINISH 6
#define ALIGN_0 BTAG_ALIGN(4, 0)
#define ALIGN_2 BTAG_ALIGN(4, 2)

/* ---- operations offered to others ----------------------------------------- */

RTS_RESULT AppPrepareDownload(APPLICATION* pApp, int bOnlineChange, int) {
  if (pApp == nullptr) return ERR_PARAMETER;
  EVTPARAM_CmpApp p;
  p.pApp.set(pApp);
  AppPostEvent(bOnlineChange ? EVT_PrepareOnlineChange : EVT_PrepareDownload, EVTPARAMID_CmpApp, &p);
  // The boot project no longer matches the code.
  if (bOnlineChange) AppResetOperatingState(pApp, PLC_STATE_BOOTPROJECT_VALID);
  return ERR_OK;
}

RTS_RESULT AppGenerateAppIDService(BINTAGWRITER* pWriter, APPLICATION*, void*, RTS_UI16 usServiceId,
                                   RTS_UI32 ulSessionId) {
  if (pWriter == nullptr || pICmpBinTagUtil == nullptr) return ERR_PARAMETER;
  RTS_RESULT r = pICmpBinTagUtil->IBTagWriterStartService(pWriter, 0, BTAG_PROTOCOL_SERVICE, APP_SRV_GROUP, usServiceId);
  if (r == ERR_OK) r = pICmpBinTagUtil->IBTagWriterStartTag(pWriter, TAG_DL_APPLICATION, ALIGN_0, 0);
  if (r == ERR_OK) r = pICmpBinTagUtil->IBTagWriterAppendBlob(pWriter, &ulSessionId, sizeof ulSessionId);
  if (r == ERR_OK) r = pICmpBinTagUtil->IBTagWriterEndTag(pWriter, TAG_DL_APPLICATION);
  return r;
}

RTS_RESULT AppAppendCode(APPLICATION*, void*, RTS_UI32) { return ERR_NOTIMPLEMENTED; }
RTS_RESULT AppCompleteDownload(APPLICATION*) { return ERR_NOTIMPLEMENTED; }

static RTS_I32 GetInt(const char* pszKey, RTS_I32 iDefault, RTS_RESULT* pResult = nullptr) {
  RTS_I32 i = iDefault;
  RTS_RESULT r = pICmpSettings != nullptr
                     ? pICmpSettings->ISettgGetIntValue(APP_SETTINGS_SECTION, pszKey, &i, iDefault, 0)
                     : ERR_FAILED;
  if (pResult != nullptr) *pResult = r;
  return i;
}

static RTS_I32 FirstLoadInitRetains(const char* pszAppName) {
  char szKey[APP_NAME_LEN + 32];
  snprintf(szKey, sizeof szKey, "%s.FirstLoadInitRetains", pszAppName);
  return GetInt(szKey, 0);
}

void AppDownloadReadSettings(APP_DOWNLOAD_SETTINGS* s, const char* pszAppName, int bOnlineChange) {
  s->bStoreOnlyOnDownload = GetInt("Bootproject.StoreOnlyOnDownload", 0);
  s->bCreateOnDownload = bOnlineChange ? 0 : GetInt("Bootproject.CreateOnDownload", 1);
  s->bRunInFlash = GetInt("Bootproject.RunInFlash", 0);
  RTS_RESULT r = ERR_OK;
  s->bLoadWithRetainMismatch = GetInt("Bootproject.LoadWithRetainMismatch", 0, &r);
  if (r != ERR_OK) s->bLoadWithRetainMismatch = GetInt("Bootproject.RetainMismatch.Init", 0);
  s->bFirstLoadInitRetains = pszAppName != nullptr ? FirstLoadInitRetains(pszAppName) : 0;
}

int AppShouldCreateBootproject(APPLICATION* pApp, int bCreate, int bBootproject) {
  if (pApp == nullptr || bBootproject || !bCreate) return 0;
  APPLICATION* pParent = pApp->pParent.get();
  if (pParent != nullptr && pParent != pApp) return (pParent->ulOperatingState & PLC_STATE_BOOTPROJECT_VALID) != 0;
  return 1;
}

/* ---- one request ------------------------------------------------------------ */

namespace {

struct Download {
  HEADER_TAG* pHeader;
  PROTOCOL_DATA_UNIT* pduRequest;
  PROTOCOL_DATA_UNIT* pduReply;
  RTS_UI32 ulSession;  // the application session of tag 0
  int bReplay;
  int bOnlineChange;
  RTS_UI32 ulChannelId;
  APP_DOWNLOAD_SETTINGS settings;
  bool bStoreOnly;  // an online request that only records the boot project
  APPLICATION* pApp;
  RTS_RESULT rDownload;
  RTS_RESULT rBootproject;
  RTS_RESULT rReturn;  // the service's result when it ends early
  bool bEnd;           // the reply is complete: no further tag
  BINTAGREADER r;
  BINTAGWRITER w;
};

// The download or online change that runs over several requests, per
// application: the session that began it, whether it has changed the
// application yet, and whether its client left while one of its requests
// was being handled.
struct RunningDownload {
  APPLICATION* pApp;
  RTS_UI32 ulSession;
  bool bTouched;
  bool bAbandoned;
};
const int kMaxRunning = 16;
RunningDownload s_aRunning[kMaxRunning];
APPLICATION* s_pInRequest = nullptr;  // the application whose request is being handled

RunningDownload* RunningOf(APPLICATION* pApp) {
  for (RunningDownload& e : s_aRunning)
    if (pApp != nullptr && e.pApp == pApp) return &e;
  return nullptr;
}

void BeginRunning(APPLICATION* pApp, RTS_UI32 ulSession) {
  RunningDownload* e = RunningOf(pApp);
  for (RunningDownload& f : s_aRunning)
    if (e == nullptr && f.pApp == nullptr) e = &f;
  // Without a free entry the download still runs; it is only not ended
  // when its client leaves.
  if (e != nullptr) *e = RunningDownload{pApp, ulSession, false, false};
}

void EndRunning(APPLICATION* pApp) {
  RunningDownload* e = RunningOf(pApp);
  if (e != nullptr) *e = RunningDownload{};
}

// Ends a download or online change whose client has gone as a failed one
// ends: what it wrote of a boot project is discarded, and the application
// it changed is deleted unless it is in exception state. An online change
// that has not changed anything yet leaves the application as it was.
void AbandonDownload(APPLICATION* pApp) {
  RunningDownload* e = RunningOf(pApp);
  bool bTouched = e == nullptr || e->bTouched;
  bool bOnlineChange = (pApp->ulOperatingState & PLC_STATE_ONLINE_CHANGE) != 0;
  EndRunning(pApp);
  if ((pApp->ulOperatingState & PLC_STATE_STORE_BOOTPROJECT) != 0 && g_AppBootprojectWriter.pfClose != nullptr)
    g_AppBootprojectWriter.pfClose(pApp, 1);
  AppLog(LOG_WARNING, ERR_FAILED, 0x19, "%s of application <app>%s</app> ended: its client has gone",
         bOnlineChange ? "Online change" : "Download", pApp->szName);
  if ((bOnlineChange && !bTouched) || (pApp->ulOperatingState & PLC_STATE_EXCEPTION) != 0) {
    AppResetOperatingState(pApp, PLC_STATE_DOWNLOAD | PLC_STATE_ONLINE_CHANGE | PLC_STATE_STORE_BOOTPROJECT_ONLY);
    return;
  }
  AppDeleteApplication(pApp, 0);
}

// Enters the next tag inside the one entered at depth iDepth (-1: the
// request itself), leaving whatever is still entered below it; false when
// that tag has no more.
bool Next(Download& d, RTS_I32 iDepth, RTS_UI32* pulId) {
  RTS_I32 m = 0;
  while (d.r.iDepth > iDepth) {
    pICmpBinTagUtil->IBTagReaderSkipContent(&d.r);
    if (pICmpBinTagUtil->IBTagReaderMoveNext(&d.r, &m) != ERR_OK) return false;
  }
  if (d.r.iDepth < iDepth) return false;
  if (pICmpBinTagUtil->IBTagReaderMoveNext(&d.r, &m) != ERR_OK || m != BTAG_MOVE_ENTERED) return false;
  return pICmpBinTagUtil->IBTagReaderGetTagId(&d.r, pulId) == ERR_OK;
}

// The content of the entered data tag (null and 0 for a container).
RTS_UI8* Content(Download& d, RTS_UI32* pulLen) {
  RTS_UI8* p = nullptr;
  *pulLen = 0;
  if (pICmpBinTagUtil->IBTagReaderGetContent(&d.r, &p, pulLen) != ERR_OK) {
    *pulLen = 0;
    return nullptr;
  }
  return p;
}

RTS_UI16 U16(const RTS_UI8* p) {
  RTS_UI16 v;
  memcpy(&v, p, sizeof v);
  return v;
}
RTS_UI32 U32(const RTS_UI8* p) {
  RTS_UI32 v;
  memcpy(&v, p, sizeof v);
  return v;
}

// A reference's content {u16 area, u32 offset}; false when too short.
bool ReadRef(const RTS_UI8* p, RTS_UI32 ulLen, POU_REF* pRef) {
  if (p == nullptr || ulLen < 6) return false;
  pRef->usUnused = 0;
  pRef->usArea = U16(p);
  pRef->ulOffset = U32(p + 2);
  return true;
}

// The memory a reference names when its area is allocated and holds
// ulBytes from there on: null with the area's result, or 1 past its end.
RTS_UI8* Place(APPLICATION* pApp, const POU_REF& ref, RTS_UI32 ulBytes, RTS_RESULT* pResult) {
  RTS_UI8* pArea = nullptr;
  *pResult = AppGetAreaPointer(pApp, ref.usArea, &pArea);
  if (*pResult != ERR_OK) return nullptr;
  RTS_UI32 ulSize = pApp->aulAreaSize[ref.usArea];
  if (ref.ulOffset > ulSize || ulSize - ref.ulOffset < ulBytes) {
    *pResult = ERR_FAILED;
    return nullptr;
  }
  return pArea + ref.ulOffset;
}

// Posts an event of the service group; false when it has none.
bool PostSrvEvent(RTS_UI32 ulEventId, void* pRecord, RTS_UI16 usParamId) {
  RTS_HANDLE h = AppSrvGetEvent(ulEventId);
  if (pICmpEventMgr == nullptr || h == RTS_INVALID_HANDLE) return false;
  pICmpEventMgr->IEventPost2(h, usParamId, EVTVERSION_CmpApp, pRecord);
  return true;
}
void PostSrvEvent(RTS_UI32 ulEventId, APPLICATION* pApp) {
  EVTPARAM_CmpApp p;
  p.pApp.set(pApp);
  PostSrvEvent(ulEventId, &p, EVTPARAMID_CmpApp);
}

void Result16(Download& d, RTS_UI32 ulTag, BTAG_ALIGNMENT align, RTS_UI16 usResult) {
  pICmpBinTagUtil->IBTagWriteSingleTag(&d.w, ulTag, align, 0, &usResult, sizeof usResult);
}

bool InException(const APPLICATION* pApp) {
  return pApp != nullptr && (pApp->ulOperatingState & PLC_STATE_EXCEPTION) != 0;
}

// Tags that write into the application are handled only while the download
// goes well.
bool Writing(const Download& d) { return d.pApp != nullptr && d.rDownload == ERR_OK && !InException(d.pApp); }

void Fail(Download& d, RTS_RESULT r) {
  AppSetOperatingState(d.pApp, PLC_STATE_EXCEPTION);
  d.rDownload = r;
}

// Discards what this download wrote of its boot project. The boot project
// in place, written aside by an earlier download, stays: a failed download
// must not cost the application that the next start would run.
void DropBootproject(Download& d) {
  if (d.bReplay) return;
  if (g_AppBootprojectWriter.pfClose != nullptr) g_AppBootprojectWriter.pfClose(d.pApp, 1);
}

void AppendToBootproject(Download& d) {
  if (d.bReplay || !d.settings.bCreateOnDownload || g_AppBootprojectWriter.pfAppend == nullptr) return;
  RTS_RESULT r = g_AppBootprojectWriter.pfAppend(d.pApp, d.pHeader, d.pduRequest);
  if (r != ERR_OK) d.rBootproject = r;
}

/* ---- tag 0: the application ------------------------------------------------ */

void StartDownload(Download& d, const RTS_GUID* pCodeGuid, const RTS_GUID* pDataGuid) {
  APPLICATION* pApp = d.pApp;
  if (InException(pApp)) {
    if (d.bReplay || d.bOnlineChange) {
      d.rDownload = ERR_FAILED;
      return;
    }
    AppExitApplication(pApp, 0);
    AppDeleteRetainFile(pApp);
  }
  // The boot project in place stays until this download's own is complete
  // and takes its place; the saved retain data belonged to the old code.
  if (!d.bOnlineChange && (pApp->ulOperatingState & PLC_STATE_PROGRAM_LOADED) != 0) {
    if (!d.bStoreOnly) AppExitApplication(pApp, 0);
    if (d.settings.bCreateOnDownload) AppDeleteRetainFile(pApp);
  }
  if ((pApp->ulOperatingState & PLC_STATE_EXIT) != 0) AppResetOperatingState(pApp, PLC_STATE_EXIT);
  AppPrepareDownload(pApp, d.bOnlineChange, d.settings.bCreateOnDownload);
  if (!d.bStoreOnly) {
    AppExitDerivedApplications(pApp, 0);
    if (!d.bOnlineChange && g_AppBootprojectWriter.pfDeleteDerived != nullptr)
      g_AppBootprojectWriter.pfDeleteDerived(pApp);
    AppDeleteDerivedApplications(pApp, 0);
  }
  if (!d.bReplay) BeginRunning(pApp, d.ulSession);
  if (d.bOnlineChange) {
    AppSetOperatingState(pApp, PLC_STATE_ONLINE_CHANGE);
    return;
  }
  if (d.settings.bStoreOnlyOnDownload) AppSetOperatingState(pApp, PLC_STATE_STORE_BOOTPROJECT_ONLY);
  if (!d.bReplay && d.settings.bCreateOnDownload && g_AppBootprojectWriter.pfCreate != nullptr) {
    if (pCodeGuid != nullptr) AppSetCodeGuid(pApp, pCodeGuid);
    if (pDataGuid != nullptr) AppSetDataGuid(pApp, pDataGuid);
    RTS_RESULT r = g_AppBootprojectWriter.pfCreate(pApp, d.ulSession);
    if (r != ERR_OK)
      d.rBootproject = r;
    else
      AppendToBootproject(d);
  }
  AppSetOperatingState(pApp, PLC_STATE_DOWNLOAD);
}

void TagApplication(Download& d) {
  RTS_UI32 n = 0;
  RTS_UI8* p = Content(d, &n);
  RTS_UI32 ulSession = n >= 4 ? U32(p) : 0;
  d.ulSession = ulSession;
  if (n >= 6) {
    RTS_UI16 usFlags = U16(p + 4);
    if ((usFlags & 0x2) != 0) d.settings.bCreateOnDownload = (usFlags & 0x4) != 0;
  }
  RTS_GUID codeGuid, dataGuid;
  bool bGuids = n >= 8 + 2 * sizeof(RTS_GUID);
  if (bGuids) {
    memcpy(&codeGuid, p + 8, sizeof codeGuid);
    memcpy(&dataGuid, p + 8 + sizeof codeGuid, sizeof dataGuid);
  }
  APPLICATION* pApp = n >= 4 ? AppFindApplicationBySessionId(ulSession, nullptr) : nullptr;
  if (pApp == nullptr) {
    Result16(d, TAG_APP_SESSION_ERROR, ALIGN_2, ERR_APP_DOWNLOAD_REFUSED);
    // A recorded request that finds no application cannot be run: the
    // replay must not go on as if it had.
    if (d.bReplay) d.rReturn = ERR_APP_DOWNLOAD_REFUSED;
    d.bEnd = true;
    return;
  }
  int iRefusing = AppOperationDisabled(d.bOnlineChange ? APP_OPERATION_ONLINE_CHANGE : APP_OPERATION_DOWNLOAD);
  if (iRefusing != 0) {
    AppLogDenied(d.bOnlineChange ? "OnlineChange" : "Download", d.bOnlineChange ? 0x33 : 0x32, pApp, iRefusing);
    if (pICmpSrv != nullptr) pICmpSrv->ISrvGetUserNotificationService(&d.w, d.pduReply);
    d.bEnd = true;
    return;
  }
  d.settings.bCreateOnDownload = AppShouldCreateBootproject(pApp, d.settings.bCreateOnDownload, d.bReplay);
  AppSrvGetAsyncData(d.ulChannelId)->pApp = pApp;
  d.settings.bFirstLoadInitRetains = FirstLoadInitRetains(pApp->szName);
  if (!d.bReplay &&
      AppHasAccessRights(pApp->szName, nullptr, APP_RIGHT_MODIFY, d.pHeader->ulSessionId, &d.w) != ERR_OK) {
    d.bEnd = true;
    return;
  }
  d.pApp = pApp;
  if ((pApp->ulOperatingState & (PLC_STATE_DOWNLOAD | PLC_STATE_ONLINE_CHANGE)) != 0)
    AppendToBootproject(d);
  else
    StartDownload(d, bGuids ? &codeGuid : nullptr, bGuids ? &dataGuid : nullptr);
}

/* ---- tag 1: the areas ---------------------------------------------------- */

// Whether the heap could give the areas a list asks for (retain areas
// come from the retain memory, which checks its own): their sizes added
// up, less what the application holds now.
bool AreasFit(const APPLICATION* pApp, const RTS_UI8* pEntries, RTS_UI16 usCount) {
  uint64_t ullNeed = 0;
  for (RTS_UI16 i = 0; i < usCount; i++) {
    const RTS_UI8* e = pEntries + 8 * i;
    if ((U16(e + 6) & DA_RETAIN) == 0) ullNeed += U32(e);
  }
  uint64_t ullHeld = 0;
  for (int i = 0; i < APP_NUM_OF_AREAS; i++)
    if (pApp->apArea[i].get() != nullptr && (pApp->ausAreaType[i] & DA_RETAIN) == 0) ullHeld += pApp->aulAreaSize[i];
  return ullNeed <= ullHeld || SysMemOutsideSizeFits(static_cast<RTS_SIZE>(ullNeed - ullHeld));
}

void TagAreas(Download& d) {
  RTS_UI32 n = 0;
  RTS_UI8* p = Content(d, &n);
  RTS_UI16 usCount = n >= 44 ? U16(p) : 0;
  // A list shorter than its count is no list.
  if (n < 44 || n - 44 < 8u * usCount) {
    d.rReturn = ERR_PARAMETER;
    d.bEnd = true;
    return;
  }
  // The list as a whole before any area: one that asks for more than the
  // heap can give beside its reserve (what the application holds now may
  // be given back for it) is refused at once, with one log line, instead
  // of allocating and zeroing area after area.
  // Each area then answers ERR_NOMEMORY in the list's result.
  const bool bFit = d.bStoreOnly || AreasFit(d.pApp, p + 44, usCount);
  if (!bFit)
    AppLog(LOG_ERROR, ERR_NOMEMORY, 0x10,
           "Download refused: the %u areas of <app>%s</app> need more memory than the controller has free",
           static_cast<unsigned>(usCount), d.pApp->szName);
  RTS_GUID codeGuid, dataGuid;
  memcpy(&codeGuid, p + 12, sizeof codeGuid);
  memcpy(&dataGuid, p + 28, sizeof dataGuid);
  pICmpBinTagUtil->IBTagWriterStartTag(&d.w, TAG_RP_RESULT, ALIGN_0, 0);
  pICmpBinTagUtil->IBTagWriterAppendBlob(&d.w, &usCount, sizeof usCount);
  for (RTS_UI16 i = 0; i < usCount; i++) {
    const RTS_UI8* e = p + 44 + 8 * i;
    RTS_RESULT r = bFit ? ERR_OK : ERR_NOMEMORY;
    if (!d.bStoreOnly && bFit)
      r = AppAllocateArea(d.pApp->szName, U16(e + 4), U32(e), U16(e + 6), d.pApp->DataGuid, &dataGuid, d.bReplay);
    if (r == ERR_APP_RETAIN_MISMATCH || r == ERR_APP_RETAIN_OTHER_LAYOUT) {
      if (d.pApp->bRetainMismatchAccepted || d.settings.bLoadWithRetainMismatch || d.settings.bFirstLoadInitRetains)
        d.pApp->bRetainMismatchAccepted = 1;
      else
        Fail(d, ERR_APP_RETAIN_MISMATCH);
    } else if (r != ERR_OK) {
      Fail(d, r);
    }
    if (r != ERR_OK) DropBootproject(d);
    RTS_UI16 us = static_cast<RTS_UI16>(r);
    pICmpBinTagUtil->IBTagWriterAppendBlob(&d.w, &us, sizeof us);
  }
  if (d.rDownload == ERR_OK && !InException(d.pApp) && !d.bStoreOnly) {
    AppSetCodeGuid(d.pApp, &codeGuid);
    AppSetDataGuid(d.pApp, &dataGuid);
  }
  if (usCount % 2 == 0) {
    RTS_UI16 usFill = 0;
    pICmpBinTagUtil->IBTagWriterAppendBlob(&d.w, &usFill, sizeof usFill);
  }
  pICmpBinTagUtil->IBTagWriterEndTag(&d.w, TAG_RP_RESULT);
}

/* ---- tag 0x82: code and initial data --------------------------------------- */

// Walks the blocks of the entered code tag: f(destination, data, count)
// for each 0x22 after a 0x21 of the same 0xA0; false from f stops the walk.
template <class F>
bool ForEachBlock(Download& d, F f) {
  RTS_I32 iDepth = d.r.iDepth;
  RTS_UI32 ulId = 0;
  while (Next(d, iDepth, &ulId)) {
    if (ulId != TAG_DL_CODE_BLOCK) continue;
    bool bDest = false;
    POU_REF dest = {};
    RTS_UI32 ulSub = 0;
    while (Next(d, iDepth + 1, &ulSub)) {
      RTS_UI32 n = 0;
      RTS_UI8* p = Content(d, &n);
      if (ulSub == TAG_DL_CODE_DEST) {
        bDest = ReadRef(p, n, &dest);
        if (!bDest && !f(nullptr, nullptr, 0)) return false;
      } else if (ulSub == TAG_DL_CODE_DATA && bDest) {
        // A count beyond the data carried is a block that does not fit.
        RTS_UI32 ulCount = n >= 4 ? U32(p) : 0xFFFFFFFFu;
        if (!f(&dest, p + 4, n >= 4 && ulCount <= n - 4 ? ulCount : 0xFFFFFFFFu)) return false;
      }
    }
  }
  return true;
}

void TagCode(Download& d) {
  BINTAGREADERSAVEPOINT save;
  pICmpBinTagUtil->IBTagReaderCreateSavepoint(&d.r, &save);
  // Every block must lie inside its area before any is copied.
  bool bInside = d.bStoreOnly || ForEachBlock(d, [&](const POU_REF* pDest, const RTS_UI8*, RTS_UI32 ulCount) {
                   if (pDest == nullptr || ulCount == 0xFFFFFFFFu) return false;
                   RTS_RESULT r = ERR_OK;
                   RTS_UI8* pArea = nullptr;
                   return AppGetAreaPointer(d.pApp, pDest->usArea, &pArea) != ERR_OK ||
                          Place(d.pApp, *pDest, ulCount, &r) != nullptr;
                 });
  pICmpBinTagUtil->IBTagReaderRestoreSavepoint(&d.r, &save);
  RTS_RESULT rLast = ERR_FAILED;
  if (!bInside) {
    AppLog(LOG_ERROR, ERR_PARAMETER, 0, "Download refused: code block outside its area in <app>%s</app>",
           d.pApp->szName);
    Fail(d, ERR_PARAMETER);
    rLast = ERR_PARAMETER;
  } else {
    ForEachBlock(d, [&](const POU_REF* pDest, const RTS_UI8* pData, RTS_UI32 ulCount) {
      rLast = ERR_OK;
      if (d.bStoreOnly) return true;
      RTS_UI8* pTo = Place(d.pApp, *pDest, ulCount, &rLast);
      if (pTo != nullptr) memcpy(pTo, pData, ulCount);
      return true;
    });
  }
  RTS_UI16 aus[2] = {static_cast<RTS_UI16>(rLast), 0};
  pICmpBinTagUtil->IBTagWriteSingleTag(&d.w, TAG_RP_CODE, ALIGN_0, 0, aus, sizeof aus);
}

/* ---- tag 0x85: externals and links to other applications ------------------ */

struct Location {
  POU_REF ref;
  RTS_UI32 ulSignature;
  RTS_UI32 ulRefId;
  RTS_UI32 ulVersion;
};

bool ReadLocation(const RTS_UI8* p, RTS_UI32 n, Location* pLoc) {
  if (n < 18 || !ReadRef(p, n, &pLoc->ref)) return false;
  pLoc->ulSignature = U32(p + 6);
  pLoc->ulRefId = U32(p + 10);
  pLoc->ulVersion = U32(p + 14);
  return true;
}

void WriteFailure(Download& d, RTS_UI32 ulTag, const RTS_UI32* pulValues, RTS_UI32 ulCount) {
  pICmpBinTagUtil->IBTagWriteSingleTag(&d.w, ulTag, ALIGN_0, 0, pulValues, ulCount * sizeof(RTS_UI32));
}

// Links one external function; true when it failed.
bool LinkFunction(Download& d, const Location& loc, const char* pszName) {
  if (d.bStoreOnly) return false;
  RTS_VOID_FCTPTR pf = nullptr;
  RTS_UI32 ulSignature = loc.ulSignature, ulVersion = loc.ulVersion;
  RTS_RESULT r = AppGetAPI(pszName, &pf, &ulSignature, &ulVersion);
  bool bFailed = false;
  if (r != ERR_OK || pf == nullptr) {
    AppLog(LOG_ERROR, r, 12, "Could not link external function <extref>%s</extref>", pszName);
    if (r == ERR_APP_LINK_SIGNATURE_MISMATCH)
      AppLog(LOG_ERROR, r, 21, "Signature mismatch: <sign_req>0x%x</sign_req> != <sign_impl>0x%x</sign_impl>",
             loc.ulSignature, ulSignature);
    if (r == ERR_APP_LINK_VERSION_MISMATCH)
      AppLog(LOG_ERROR, r, 20, "Version mismatch: <version_req>0x%x</version_req> != <version_impl>0x%x</version_impl>",
             loc.ulVersion, ulVersion);
    RTS_UI32 ulSig0 = 0, ulVer0 = 0;
    pf = nullptr;
    AppGetAPI("empty_fun", &pf, &ulSig0, &ulVer0);
    bFailed = true;
  }
  RTS_RESULT rArea = ERR_FAILED;
  RTS_UI8* pCell = Place(d.pApp, loc.ref, sizeof(RTS_UI32), &rArea);
  RTS_UI32 ulAddr = 0;
  if (pCell != nullptr && pf != nullptr && Addr32From(reinterpret_cast<const void*>(pf), &ulAddr)) {
    memcpy(pCell, &ulAddr, sizeof ulAddr);
  } else if (pCell == nullptr) {
    AppLog(LOG_ERROR, 0, 13, "Invalid function area of function <extref>%s</extref>", pszName);
    bFailed = true;
    r = rArea;
  }
  if (r != ERR_OK && bIgnoreUnresolvedExtRefs) return false;
  if (r != ERR_OK) {
    RTS_UI32 aul[4] = {loc.ulRefId, static_cast<RTS_UI32>(r), 0, 0};
    RTS_UI32 ulCount = 2;
    if (r == ERR_APP_LINK_SIGNATURE_MISMATCH) {
      aul[2] = loc.ulSignature;
      aul[3] = ulSignature;
      ulCount = 4;
    } else if (r == ERR_APP_LINK_VERSION_MISMATCH) {
      aul[2] = loc.ulVersion;
      aul[3] = ulVersion;
      ulCount = 4;
    }
    WriteFailure(d, 1, aul, ulCount);
  }
  return bFailed;
}

// Links to another application's link target; true when it failed.
bool LinkApplication(Download& d, const Location& loc, const char* pszName) {
  RTS_RESULT r = ERR_OK;
  APPLICATION* pOther = AppFindApplicationByName(pszName, &r);
  if (pOther == nullptr && d.bReplay) {
    AppLoadBootproject(pszName, nullptr);
    pOther = AppFindApplicationByName(pszName, &r);
  }
  bool bFailed = false;
  if (pOther != nullptr) {
    RTS_UI8* pTarget = nullptr;
    r = AppGetAreaPointer(pOther, 0, &pTarget);
    RTS_UI8* pCell = r == ERR_OK ? Place(d.pApp, loc.ref, sizeof(RTS_UI32), &r) : nullptr;
    if (pCell != nullptr) {
      RTS_UI32 ulAddr = static_cast<RTS_UI32>(reinterpret_cast<uintptr_t>(pTarget)) + pOther->ulLinkOffset;
      memcpy(pCell, &ulAddr, sizeof ulAddr);
    } else {
      AppLog(LOG_ERROR, 0, 13, "Invalid system application link <extref>%s</extref>", pszName);
      bFailed = true;
    }
  }
  if (r != ERR_OK) {
    RTS_UI32 aul[2] = {loc.ulRefId, static_cast<RTS_UI32>(r)};
    WriteFailure(d, 3, aul, 2);
  }
  return bFailed;
}

void TagExternals(Download& d) {
  pICmpBinTagUtil->IBTagWriterStartTag(&d.w, TAG_DL_EXTERNALS, ALIGN_0, 0);
  RTS_I32 iDepth = d.r.iDepth;
  RTS_UI32 ulId = 0;
  while (Next(d, iDepth, &ulId)) {
    if (ulId != TAG_DL_REFERENCE) continue;
    Location loc = {};
    bool bLocation = false, bFailed = false;
    RTS_UI32 ulSub = 0;
    while (Next(d, iDepth + 1, &ulSub)) {
      RTS_UI32 n = 0;
      RTS_UI8* p = Content(d, &n);
      if (ulSub == 1) {
        bLocation = ReadLocation(p, n, &loc);
        continue;
      }
      if (ulSub != 2 && ulSub != 3) continue;
      char* pszName = nullptr;
      if (!bLocation || pICmpBinTagUtil->IBTagReaderGetString(&d.r, &pszName, nullptr, 1) != ERR_OK) {
        // A name without a whole location names no place to write.
        RTS_UI32 aul[2] = {loc.ulRefId, ERR_PARAMETER};
        WriteFailure(d, ulSub == 2 ? 1 : 3, aul, 2);
        bFailed = true;
        continue;
      }
      bFailed |= ulSub == 2 ? LinkFunction(d, loc, pszName) : LinkApplication(d, loc, pszName);
    }
    if (bFailed) {
      AppExceptionHandler(d.pApp, APP_EXCEPTION_UNRESOLVED_EXTERNALS, nullptr);
      if (d.bReplay) d.rDownload = ERR_FAILED;
    }
    if (!d.bReplay) Result16(d, 2, ALIGN_2, bFailed ? 1 : 0);
    if (d.bReplay && d.rDownload != ERR_OK) {
      d.rReturn = d.rDownload;
      d.bEnd = true;
      break;
    }
  }
  pICmpBinTagUtil->IBTagWriterAppendFillBytes(&d.w, 0, ALIGN_0);
  pICmpBinTagUtil->IBTagWriterEndTag(&d.w, TAG_DL_EXTERNALS);
}

/* ---- tags 0x87 and 0x88: information and property functions -------------- */

void TagInfo(Download& d) {
  DeleteApplicationInfo(d.pApp);
  Ptr32<char>* apInfo[] = {nullptr,
                           &d.pApp->Info.pInfo1,
                           &d.pApp->Info.pInfo2,
                           nullptr,
                           &d.pApp->Info.pInfo4,
                           &d.pApp->Info.pInfo5,
                           &d.pApp->Info.pInfo6};
  RTS_UI16 usStatus = ERR_OK;
  RTS_I32 iDepth = d.r.iDepth;
  RTS_UI32 ulId = 0;
  while (Next(d, iDepth, &ulId)) {
    RTS_UI32 n = 0;
    RTS_UI8* p = Content(d, &n);
    if (ulId == 3 && n >= 4) d.pApp->Info.ulInfo3 = U32(p);
    if (ulId > 6 || apInfo[ulId] == nullptr || p == nullptr) continue;
    char* pBuf = pISysMem != nullptr ? static_cast<char*>(pISysMem->ISysMemAllocData(APP_COMPONENT_NAME, n + 1, nullptr))
                                     : nullptr;
    if (pBuf == nullptr || !apInfo[ulId]->set(pBuf)) {
      if (pBuf != nullptr) pISysMem->ISysMemFreeData(APP_COMPONENT_NAME, pBuf);
      usStatus = ERR_NOMEMORY;
      continue;
    }
    // The copy is whole; the terminator is ours, for readers of the text.
    memcpy(pBuf, p, n);
    pBuf[n] = '\0';
  }
  pICmpBinTagUtil->IBTagWriterStartTag(&d.w, TAG_DL_INFO, ALIGN_0, 0);
  Result16(d, 1, ALIGN_2, usStatus);
  pICmpBinTagUtil->IBTagWriterEndTag(&d.w, TAG_DL_INFO);
}

void TagProperties(Download& d) {
  static const char* const s_apszNames[] = {"GetBooleanProperty", "GetTextProperty", "GetNumberProperty",
                                            "GetVersionProperty"};
  RTS_UI32* apf[4] = {};
  RTS_UI32* pfLast = nullptr;
  POU_REF last = {};
  RTS_I32 iDepth = d.r.iDepth;
  RTS_UI32 ulId = 0;
  while (Next(d, iDepth, &ulId)) {
    RTS_UI32 n = 0;
    RTS_UI8* p = Content(d, &n);
    if (ulId == 1) {
      RTS_RESULT r = ERR_OK;
      pfLast = ReadRef(p, n, &last) ? reinterpret_cast<RTS_UI32*>(Place(d.pApp, last, sizeof(RTS_UI32), &r)) : nullptr;
      continue;
    }
    char* pszName = nullptr;
    if (ulId != 2 || pICmpBinTagUtil->IBTagReaderGetString(&d.r, &pszName, nullptr, 1) != ERR_OK) continue;
    int i = 0;
    while (i < 4 && CMUtlStrICmp(pszName, s_apszNames[i]) != 0) i++;
    if (i < 4) {
      apf[i] = pfLast;
      continue;
    }
    struct {
      Ptr32<APPLICATION> pApp;
      Ptr32<POU_REF> pLocation;
      Ptr32<char> pszName;
    } evt;
    evt.pApp.set(d.pApp);
    evt.pLocation.set(&last);
    evt.pszName.set(pszName);
    PostSrvEvent(EVT_OEMRegisteredIecFunction, &evt, EVTPARAMID_CmpApp_OEMRegisteredIecFunction);
  }
  RTS_RESULT r = AppRegisterPropAccessFunctions(d.pApp, apf[0], apf[1], apf[2], apf[3]);
  pICmpBinTagUtil->IBTagWriterStartTag(&d.w, TAG_DL_PROPERTIES, ALIGN_0, 0);
  Result16(d, 1, ALIGN_2, static_cast<RTS_UI16>(r));
  pICmpBinTagUtil->IBTagWriterEndTag(&d.w, TAG_DL_PROPERTIES);
}

/* ---- tag 0x86: the finish ----------------------------------------------------- */

void ParentException(APPLICATION* pApp) {
  APPLICATION* pParent = pApp->pParent.get();
  if (pParent != nullptr && pParent != pApp && InException(pParent) &&
      (pParent->ulOperatingState & PLC_STATE_PROGRAM_LOADED) == 0)
    AppExceptionHandler(pApp, pParent->ulException, nullptr);
}

void TagFinish(Download& d) {
  APPLICATION* pApp = d.pApp;
  if (pApp == nullptr) {
    d.rReturn = ERR_FAILED;
    d.bEnd = true;
    return;
  }
  EndRunning(pApp);
  ParentException(pApp);
  RTS_RESULT rFinish = ERR_OK;
  if (d.rDownload != ERR_OK || InException(pApp)) {
    if (!d.bReplay) DropBootproject(d);
    if (d.bOnlineChange && InException(pApp))
      AppLog(LOG_ERROR, 1, 0x18, "Online change denied. Application <app>%s</app> is in exception state!",
             pApp->szName);
    if (!InException(pApp)) {
      AppDeleteApplication(pApp, 0);
      d.pApp = nullptr;
    } else {
      AppResetOperatingState(pApp, PLC_STATE_DOWNLOAD | PLC_STATE_ONLINE_CHANGE);
    }
    Result16(d, TAG_RP_FINISH, ALIGN_2, ERR_APP_NOT_FINISHED);
    return;
  }

  POU_REF aRefs[8] = {};  // 0x62, 0x60, 0x61, 0x65, 0x64, 0x63, 0x6c, 0x6d
  bool abGiven[8] = {};
  static const RTS_UI32 s_aulRefTags[8] = {0x62, 0x60, 0x61, 0x65, 0x64, 0x63, 0x6c, 0x6d};
  RTS_UI32 aulLink[APP_NUM_OF_AREAS] = {};
  bool bLinkTable = false, bLinkTarget = false, bBadLinkTable = false;
  RTS_UI32 ulLinkIndex = 0, ulLinkTarget = 0xFFFFFFFFu;
  RTS_UI32 ulInfo1 = pApp->ulFinishInfo1, ulInfo2 = pApp->ulFinishInfo2;
  RTS_I32 iDepth = d.r.iDepth;
  RTS_UI32 ulId = 0;
  while (Next(d, iDepth, &ulId)) {
    RTS_UI32 n = 0;
    RTS_UI8* p = Content(d, &n);
    if (p == nullptr || n == 0) continue;
    POU_REF ref = {};
    for (int i = 0; i < 8; i++)
      if (ulId == s_aulRefTags[i] && ReadRef(p, n, &ref)) {
        aRefs[i] = ref;
        abGiven[i] = true;
      }
    if (ulId == 0x66 && n >= 4) ulInfo1 = U32(p);
    if (ulId == 0x67 && n >= 4) ulInfo2 = U32(p);
    if (ulId == 0x68 && n >= 4) {
      if (n >= 8) ulLinkIndex = U32(p + 4);
      if (ulLinkIndex >= APP_NUM_OF_AREAS) {
        bBadLinkTable = true;
      } else {
        aulLink[ulLinkIndex++] = U32(p);
        bLinkTable = true;
      }
    }
    if (ulId == 0x69 && ReadRef(p, n, &ref)) {
      bLinkTarget = true;
      ulLinkTarget = ref.ulOffset;
    }
    if (ulId == 0x6b && ReadRef(p, n, &ref)) {
      pApp->usSegmentTable = 1;
      pApp->usSegmentTableArea = ref.usArea;
      pApp->ulSegmentTableOffset = ref.ulOffset;
    }
  }
  POU_REF* ap[8];
  for (int i = 0; i < 8; i++) ap[i] = abGiven[i] ? &aRefs[i] : nullptr;
  if (bBadLinkTable)
    rFinish = ERR_PARAMETER;
  else
    rFinish = AppFinishDownload2(pApp, ap[0], ap[1], ap[2], ap[3], ap[4], ap[5], ap[6], ap[7], d.bOnlineChange,
                                 d.bReplay, bLinkTable ? aulLink : nullptr);
  // A failed finish ends the download: the next request starts a new one.
  if (rFinish != ERR_OK)
    AppResetOperatingState(pApp, PLC_STATE_DOWNLOAD | PLC_STATE_ONLINE_CHANGE | PLC_STATE_RUN_AFTER_DOWNLOAD);
  // Only a download that finished puts its boot project in place; a failed
  // one leaves the previous boot project to the next start.
  bool bInPlace = false;
  if (!d.bReplay && d.settings.bCreateOnDownload && g_AppBootprojectWriter.pfClose != nullptr) {
    bool bDiscard = d.rBootproject != ERR_OK || rFinish != ERR_OK;
    RTS_RESULT r = g_AppBootprojectWriter.pfClose(pApp, bDiscard);
    if (r != ERR_OK && !bDiscard) d.rBootproject = r;
    bInPlace = r == ERR_OK && !bDiscard;
  }
  pApp->ulFinishInfo1 = ulInfo1;
  pApp->ulFinishInfo2 = ulInfo2;
  pApp->ulLinkOffset = ulLinkTarget;
  pApp->ulLinkFlags = bLinkTarget ? (pApp->ulLinkFlags | 1u) : (pApp->ulLinkFlags & ~1u);
  if ((pApp->ulOperatingState & PLC_STATE_STORE_BOOTPROJECT_ONLY) != 0)
    AppResetOperatingState(pApp, PLC_STATE_STORE_BOOTPROJECT_ONLY);
  bool bCreated = !d.bReplay && d.settings.bCreateOnDownload && g_AppBootprojectWriter.pfCreate != nullptr;
  if (bCreated && d.rBootproject == ERR_OK && rFinish == ERR_OK) {
    if (g_AppBootprojectWriter.pfAddSettings != nullptr && g_AppBootprojectWriter.pfAddSettings(pApp) != ERR_OK)
      d.rBootproject = ERR_FAILED;
    else
      PostSrvEvent(EVT_CreateBootprojectDone, pApp);
  }
  if (bCreated && d.rBootproject != ERR_OK && rFinish == ERR_OK) {
    if (bInPlace) AppNeighbours::m_pfnDeleteBootproject(pApp);
    AppLog(LOG_ERROR, d.rBootproject, 0x17, "Creating bootproject for application <app>%s</app> failed.",
           pApp->szName);
    PostSrvEvent(EVT_CreateBootprojectFailed, pApp);
    rFinish = ERR_APP_BOOTPROJECT_FAILED;
  }
  ParentException(pApp);
  Result16(d, TAG_RP_FINISH, ALIGN_2, static_cast<RTS_UI16>(rFinish));
}

/* ---- other tags: handed to whoever listens ------------------------------------ */

typedef struct {
  Ptr32<APPLICATION> pApp;
  RTS_UI32 ulChannelId;
  RTS_UI32 ulTagId;
  Ptr32<HEADER_TAG> pHeader;
  Ptr32<BINTAGREADER> pReader;
  Ptr32<BINTAGWRITER> pWriter;
  RTS_RESULT Result;
} EVTPARAM_CmpApp_OEMDownloadServiceTag;

void TagOther(Download& d, RTS_UI32 ulId) {
  EVTPARAM_CmpApp_OEMDownloadServiceTag p = {};
  p.pApp.set(d.pApp);
  p.ulChannelId = d.ulChannelId;
  p.ulTagId = ulId;
  p.pHeader.set(d.pHeader);
  p.pReader.set(&d.r);
  p.pWriter.set(&d.w);
  p.Result = ERR_OK;
  if (PostSrvEvent(EVT_OEMDownloadServiceTag, &p, EVTPARAMID_CmpApp_OEMDownloadServiceTag)) d.rDownload = p.Result;
}

}  // namespace

RTS_RESULT AppSrvDownload(HEADER_TAG* pHeader, PROTOCOL_DATA_UNIT* pduRequest, PROTOCOL_DATA_UNIT* pduReply,
                          int bBootproject, RTS_UI32 ulChannelId) {
  if (pHeader == nullptr || pduRequest == nullptr || pduReply == nullptr || pICmpBinTagUtil == nullptr)
    return ERR_PARAMETER;
  Download d = {};
  d.pHeader = pHeader;
  d.pduRequest = pduRequest;
  d.pduReply = pduReply;
  d.bReplay = bBootproject;
  d.bOnlineChange = pHeader->usServiceId == APP_SRV_ONLINE_CHANGE;
  d.ulChannelId = ulChannelId;
  AppDownloadReadSettings(&d.settings, nullptr, d.bOnlineChange);
  d.bStoreOnly = d.settings.bStoreOnlyOnDownload != 0 && !d.bReplay;
  pICmpBinTagUtil->IBTagWriterInit(&d.w, pduReply->pData, pduReply->ulCount);
  pICmpBinTagUtil->IBTagReaderInit(&d.r, pduRequest->pData, pHeader->ulContentSize);
  RTS_UI32 ulId = 0, ulCount = 0;
  APPLICATION* pOuter = s_pInRequest;
  while (!d.bEnd && Next(d, -1, &ulId)) {
    if (++ulCount == 1 && ulId != TAG_DL_APPLICATION) {
      Result16(d, TAG_RP_RESULT, ALIGN_2, ERR_APP_DOWNLOAD_REFUSED);
      break;
    }
    if (d.settings.bRunInFlash) {
      Result16(d, TAG_RP_RESULT, ALIGN_2, ERR_APP_DOWNLOAD_REFUSED);
      break;
    }
    bool bChanges = ulId == TAG_DL_AREAS || ulId == TAG_DL_CODE || ulId == TAG_DL_EXTERNALS ||
                    ulId == TAG_DL_INFO || ulId == TAG_DL_PROPERTIES;
    RunningDownload* e = RunningOf(d.pApp);
    if (bChanges && e != nullptr && Writing(d) && !d.bStoreOnly) e->bTouched = true;
    switch (ulId) {
      case TAG_DL_APPLICATION:
        TagApplication(d);
        if (!d.bReplay) s_pInRequest = d.pApp;
        break;
      case TAG_DL_AREAS:
        if (Writing(d)) TagAreas(d);
        break;
      case TAG_DL_UNUSED:
        break;
      case TAG_DL_CODE:
        if (Writing(d)) TagCode(d);
        break;
      case TAG_DL_EXTERNALS:
        if (Writing(d)) TagExternals(d);
        break;
      case TAG_DL_FINISH:
        TagFinish(d);
        break;
      case TAG_DL_INFO:
        if (Writing(d)) TagInfo(d);
        break;
      case TAG_DL_PROPERTIES:
        if (Writing(d)) TagProperties(d);
        break;
      default:
        TagOther(d, ulId);
        break;
    }
  }
  RTS_UI8* p = nullptr;
  pICmpBinTagUtil->IBTagWriterFinish(&d.w, &p, &pduReply->ulCount);
  s_pInRequest = pOuter;
  // The client left while this request was handled: it is ended now.
  RunningDownload* e = RunningOf(d.pApp);
  if (e != nullptr && e->bAbandoned) AbandonDownload(d.pApp);
  if (d.rReturn != ERR_OK) return d.rReturn;
  return bBootproject ? d.rDownload : ERR_OK;
}

RTS_RESULT AppDownloadSessionEnded(APPLICATION* pApp, RTS_UI32 ulSessionId) {
  RunningDownload* e = RunningOf(pApp);
  if (e == nullptr || e->ulSession != ulSessionId) return ERR_OK;
  if ((pApp->ulOperatingState & (PLC_STATE_DOWNLOAD | PLC_STATE_ONLINE_CHANGE)) == 0) {
    EndRunning(pApp);
    return ERR_OK;
  }
  if (pApp == s_pInRequest) {
    e->bAbandoned = true;
    return ERR_OK;
  }
  AbandonDownload(pApp);
  return ERR_OK;
}
