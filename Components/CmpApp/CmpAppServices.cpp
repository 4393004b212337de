// The services of group 2 that attach a client to an application and
// change it as a whole: log in and out, create, delete, start, stop,
// reset, re-initialise; and those that watch it: state, area and offset
// of addresses, the lists and the information. Each reads its request
// with a tag reader limited to the header's content size and writes its
// reply over the reply buffer; finishing the writer sets the reply's
// length. A service that ends with an error reply still returns 0.
#include "CmpAppService.h"

#include <cstring>
#include <string>

#include "CmpAppBootproject.h"
#include "CmpAppDownload.h"
#include "CmpAppLifeCycle.h"
#include "CmpSettings.h"
#include "CmpSrv.h"

#if __has_include("CmpIecTask.h")
#include "CmpIecTask.h"
#define APPSRVS_IECTASK_IMPORT(I) I(CmpIecTask)
#define APPSRVS_HAVE_IECTASK 1
#else
#define APPSRVS_IECTASK_IMPORT(I)
#endif
#if __has_include("CmpAppBP.h")
#include "CmpAppBP.h"
#define APPSRVS_BP_IMPORT(I) I(CmpAppBP)
#define APPSRVS_HAVE_BP 1
#else
#define APPSRVS_BP_IMPORT(I)
#endif

static PF_CREATEINSTANCE s_pfCMCreateInstance = nullptr;
#define APPSRVS_IMPORTS(I) \
  I(CmpBinTagUtil)         \
  I(CmpSettings)           \
  I(CmpSrv)                \
  APPSRVS_IECTASK_IMPORT(I) APPSRVS_BP_IMPORT(I)
CMP_IMPORT_POINTERS(APPSRVS_IMPORTS)

void AppServicesReset(PF_CREATEINSTANCE pfCreateInstance) {
  s_pfCMCreateInstance = pfCreateInstance;
  CMP_IMPORT_RESET(APPSRVS_IMPORTS);
}

void AppServicesImport(void) { CMP_IMPORT_ALL(APPSRVS_IMPORTS); }

// Request tags.
#define TAG_REQ_CONTAINER 0x81
#define TAG_REQ_NAME 0x10
#define TAG_REQ_PARENT 0x12
#define TAG_REQ_SESSION 0x11
#define TAG_REQ_RESET_KIND 0x10
#define TAG_REQ_CALLSTACK 0x18
#define TAG_REQ_NOTIFICATION 0x19
#define TAG_REQ_LOGIN_NAME 1
#define TAG_REQ_LOGOUT_SESSION 0
#define TAG_REQ_LIST_RANGE 1
#define TAG_REQ_LIST_INFO 6
// Reply tags.
#define TAG_REP_LOGIN 0x81
#define TAG_REP_LOGIN_RESULT 0x10
#define TAG_REP_KEPT_AREA 0x12
#define TAG_REP_RESULT_OK 0
#define TAG_REP_RESULT 1
#define TAG_REP_STATUS 0x82
#define TAG_REP_STATE 0x13
#define TAG_REP_HALT_POSITION 0x14
#define TAG_REP_HIT_COUNT 0x15
#define TAG_REP_HALT_INSTANCE 0x16
#define TAG_REP_HALT_TASK 0x17
#define TAG_REP_AREA_OFFSET 0x82
#define TAG_REP_LIST 0x81
#define TAG_REP_LIST_FIRST 2
#define TAG_REP_LIST_NAME 3
#define TAG_REP_LIST_STATE 4
#define TAG_REP_APP_INFO 0x87
#define TAG_REP_PROJECT_INFO 0x88

// Login: no application of that name; create: one of that name exists.
#define ERR_APP_BY_NAME 0x0500
#define ERR_APP_NOT_CREATED 0x0501
#define ERR_APP_LIST_FULL 0x0303

#define APP_LIST_DEFAULT_BOUND 8
#define APP_SETTING_STORE_ONLY "Bootproject.StoreOnlyOnDownload"
#define APP_SETTING_CREATE_ON_DOWNLOAD "Bootproject.CreateOnDownload"

/* ---- reading requests, writing replies ------------------------------------ */

namespace {

// A request's reader and its reply's writer, started together.
struct SrvIo {
  BINTAGREADER r;
  BINTAGWRITER w;
  PROTOCOL_DATA_UNIT* pduReply;
};

// False, with an empty reply, when no reply can be written.
bool Begin(SrvIo* io, HEADER_TAG* pHeader, PROTOCOL_DATA_UNIT* pduRequest, PROTOCOL_DATA_UNIT* pduReply) {
  io->pduReply = pduReply;
  if (pICmpBinTagUtil == nullptr ||
      pICmpBinTagUtil->IBTagWriterInit(&io->w, pduReply->pData, pduReply->ulCount) != ERR_OK) {
    pduReply->ulCount = 0;
    return false;
  }
  RTS_UI32 ulSize = pHeader->ulContentSize < pduRequest->ulCount ? pHeader->ulContentSize : pduRequest->ulCount;
  // An empty request reads as one without tags.
  if (pICmpBinTagUtil->IBTagReaderInit(&io->r, pduRequest->pData, ulSize) != ERR_OK) io->r.iKind = 0;
  return true;
}

RTS_RESULT Finish(SrvIo* io) {
  RTS_UI8* p = nullptr;
  return pICmpBinTagUtil->IBTagWriterFinish(&io->w, &p, &io->pduReply->ulCount);
}

// One data tag of a request.
struct ReqTag {
  RTS_UI32 ulTag;
  const RTS_UI8* p;
  RTS_UI32 ulLen;
  bool U16(RTS_UI16* pus) const {
    if (ulLen < 2) return false;
    memcpy(pus, p, 2);
    return true;
  }
  bool U32(RTS_UI32* pul, RTS_UI32 ulOffset = 0) const {
    if (ulLen < ulOffset + 4) return false;
    memcpy(pul, p + ulOffset, 4);
    return true;
  }
  // The text up to its zero or the tag's end.
  std::string Text() const {
    if (ulLen == 0) return "";
    const RTS_UI8* pEnd = static_cast<const RTS_UI8*>(memchr(p, 0, ulLen));
    return std::string(reinterpret_cast<const char*>(p), pEnd != nullptr ? static_cast<size_t>(pEnd - p) : ulLen);
  }
};

bool TakeData(BINTAGREADER* r, RTS_UI32 ulTag, ReqTag* t) {
  RTS_UI8* p = nullptr;
  RTS_UI32 n = 0;
  if (pICmpBinTagUtil->IBTagReaderGetContent(r, &p, &n) != ERR_OK) return false;
  *t = {ulTag, p, n};
  return true;
}

// Calls f on every data tag of the request at any level, in order; f
// returns false to stop.
template <class F>
void ForEachTag(SrvIo* io, F f) {
  BINTAGREADER* r = &io->r;
  if (r->iKind == 0) return;
  RTS_I32 moved = 0;
  while (pICmpBinTagUtil->IBTagReaderMoveNext(r, &moved) == ERR_OK && moved != BTAG_MOVE_END) {
    if (moved != BTAG_MOVE_ENTERED) continue;
    RTS_UI32 ulTag = 0;
    ReqTag t;
    if (pICmpBinTagUtil->IBTagReaderGetTagId(r, &ulTag) != ERR_OK) return;
    if (!BTagIsDataTag(ulTag)) continue;  // its first tag is next
    if (TakeData(r, ulTag, &t) && !f(t)) return;
    pICmpBinTagUtil->IBTagReaderSkipContent(r);
  }
}

// Calls f on the data tags directly inside the request's first container
// 0x81, in order; the walk ends with that container.
template <class F>
void ForEachTagIn81(SrvIo* io, F f) {
  BINTAGREADER* r = &io->r;
  if (r->iKind == 0) return;
  RTS_I32 iDepth81 = -1;
  RTS_I32 moved = 0;
  while (pICmpBinTagUtil->IBTagReaderMoveNext(r, &moved) == ERR_OK && moved != BTAG_MOVE_END) {
    if (moved != BTAG_MOVE_ENTERED) {
      if (iDepth81 >= 0 && r->iDepth < iDepth81) return;
      continue;
    }
    RTS_UI32 ulTag = 0;
    if (pICmpBinTagUtil->IBTagReaderGetTagId(r, &ulTag) != ERR_OK) return;
    bool bData = BTagIsDataTag(ulTag);
    if (iDepth81 < 0) {
      if (!bData && ulTag == TAG_REQ_CONTAINER)
        iDepth81 = r->iDepth;
      else if (bData)
        pICmpBinTagUtil->IBTagReaderSkipContent(r);
      continue;
    }
    ReqTag t;
    if (bData && r->iDepth == iDepth81 + 1 && TakeData(r, ulTag, &t) && !f(t)) return;
    pICmpBinTagUtil->IBTagReaderSkipContent(r);
  }
}

RTS_RESULT WriteU16Tag(BINTAGWRITER* w, RTS_UI32 ulTag, RTS_UI16 us) {
  return pICmpBinTagUtil->IBTagWriteSingleTag(w, ulTag, BTAG_ALIGN(4, 2), 0, &us, sizeof us);
}

// A place in the application: 16-bit area, 32-bit offset.
RTS_RESULT WriteAreaOffset(BINTAGWRITER* w, RTS_UI32 ulTag, RTS_UI16 usArea, RTS_UI32 ulOffset) {
  RTS_UI8 ab[6];
  memcpy(ab, &usArea, 2);
  memcpy(ab + 2, &ulOffset, 4);
  return pICmpBinTagUtil->IBTagWriteSingleTag(w, ulTag, BTAG_ALIGN(4, 2), 0, ab, sizeof ab);
}

RTS_RESULT WriteResult(BINTAGWRITER* w, RTS_RESULT r) {
  return WriteU16Tag(w, r == ERR_OK ? TAG_REP_RESULT_OK : TAG_REP_RESULT, static_cast<RTS_UI16>(r));
}

// A text tag: the text with its zero, then fill to the next multiple of 4.
RTS_RESULT WriteText(BINTAGWRITER* w, RTS_UI32 ulTag, const char* psz, RTS_UI8* pbyPrefix = nullptr) {
  RTS_RESULT r = pICmpBinTagUtil->IBTagWriterStartTag(w, ulTag, BTAG_ALIGN(4, 2), 0);
  if (r == ERR_OK && pbyPrefix != nullptr) r = pICmpBinTagUtil->IBTagWriterAppendBlob(w, pbyPrefix, 1);
  if (r == ERR_OK) r = pICmpBinTagUtil->IBTagWriterAppendBlob(w, psz, static_cast<RTS_UI32>(strlen(psz) + 1));
  if (r == ERR_OK) r = pICmpBinTagUtil->IBTagWriterAppendFillBytes(w, 0, BTAG_ALIGN(4, 0));
  if (r == ERR_OK) r = pICmpBinTagUtil->IBTagWriterEndTag(w, ulTag);
  return r;
}

RTS_RESULT StartContainer(BINTAGWRITER* w, RTS_UI32 ulTag) {
  return pICmpBinTagUtil->IBTagWriterStartTag(w, ulTag, BTAG_ALIGN(4, 0), 0);
}
RTS_RESULT EndContainer(BINTAGWRITER* w, RTS_UI32 ulTag) { return pICmpBinTagUtil->IBTagWriterEndTag(w, ulTag); }

RTS_I32 Setting(const char* pszKey, RTS_I32 iDefault) {
  RTS_I32 i = iDefault;
  if (pICmpSettings != nullptr) pICmpSettings->ISettgGetIntValue(APP_SETTINGS_SECTION, pszKey, &i, iDefault, 0);
  return i;
}

// A refused right: the check has put the user management's access error
// in place of the reply; it only has to be finished.
bool Refused(SrvIo* io, const char* pszApp, RTS_UI32 ulRights, HEADER_TAG* pHeader) {
  if (AppHasAccessRights(pszApp, nullptr, ulRights, pHeader->ulSessionId, &io->w) == ERR_OK) return false;
  Finish(io);
  return true;
}

// A vetoed operation: its log entry, and the entry as the client's
// notification in place of the reply.
bool Vetoed(SrvIo* io, RTS_UI32 ulOperation, const char* pszWhat, int iInfo, APPLICATION* pApp) {
  int iRefusing = AppOperationDisabled(ulOperation);
  if (iRefusing == 0) return false;
  AppLogDenied(pszWhat, iInfo, pApp, iRefusing);
  if (pICmpSrv != nullptr) pICmpSrv->ISrvGetUserNotificationService(&io->w, io->pduReply);
  Finish(io);
  return true;
}

void DeleteBreakpoints(APPLICATION* pApp, RTS_UI32 ulSessionId, RTS_RESULT* pResult) {
#ifdef APPSRVS_HAVE_BP
  if (pICmpAppBP == nullptr) return;
  RTS_RESULT r = pICmpAppBP->IAppBPDeleteAll(pApp, ulSessionId);
  if (r != ERR_OK && pResult != nullptr) *pResult = r;
#else
  (void)pApp;
  (void)ulSessionId;
  (void)pResult;
#endif
}

}  // namespace

/* ---- log in and out --------------------------------------------------------- */

RTS_RESULT AppLoginApplicationHandler(RTS_UI32 ulUserSession, RTS_UI32 ulChannelId, const char* pszAppName,
                                      BINTAGWRITER* pWriter) {
  if (pWriter == nullptr || pICmpBinTagUtil == nullptr) return ERR_PARAMETER;
  APPLICATION* pApp = AppFindApplicationByName(pszAppName, nullptr);
  if (pApp == nullptr) {
    StartContainer(pWriter, TAG_REP_LOGIN);
    WriteU16Tag(pWriter, TAG_REP_LOGIN_RESULT, ERR_APP_BY_NAME);
    EndContainer(pWriter, TAG_REP_LOGIN);
    return ERR_OK;
  }
  RTS_RESULT r = AppHasAccessRights(pApp->szName, nullptr, APP_RIGHT_LOGIN, ulUserSession, pWriter);
  if (r != ERR_OK) return r;
  RTS_UI32 ulSessionId = 0;
  r = pICmpSrv != nullptr ? pICmpSrv->IServerGenerateSessionId(&ulSessionId) : ERR_NOTINITIALIZED;
  if (r == ERR_OK) {
    r = AppAddSessionId(pApp, ulSessionId, ulChannelId);
    // A session the application cannot keep gives its place back.
    if (r != ERR_OK) pICmpSrv->IServerReleaseSessionId(ulChannelId, ulSessionId);
  }
  StartContainer(pWriter, TAG_REP_LOGIN);
  if (r != ERR_OK) {
    WriteU16Tag(pWriter, TAG_APP_ERROR, static_cast<RTS_UI16>(r));
    EndContainer(pWriter, TAG_REP_LOGIN);
    return r;
  }
  int bLoaded = 0;
  AppIsProgramLoaded(pApp, &bLoaded);
  if (!bLoaded) {
    pApp->CodeGuid = RTS_GUID{};
    pApp->DataGuid = RTS_GUID{};
  }
  // Result, session and the two GUIDs, packed.
  RTS_UI8 abyRep[2 + 4 + 2 * sizeof(RTS_GUID)] = {};
  memcpy(abyRep + 2, &ulSessionId, 4);
  memcpy(abyRep + 6, &pApp->CodeGuid, sizeof(RTS_GUID));
  memcpy(abyRep + 6 + sizeof(RTS_GUID), &pApp->DataGuid, sizeof(RTS_GUID));
  pICmpBinTagUtil->IBTagWriteSingleTag(pWriter, TAG_REP_LOGIN_RESULT, BTAG_ALIGN(4, 2), 0, abyRep, sizeof abyRep);
  // Kept areas carry two words at 32 that the client needs to reuse them;
  // an area too small to hold them has none to give.
  for (int i = 0; i < APP_NUM_OF_AREAS; i++) {
    RTS_UI8* pArea = pApp->apArea[i].get();
    if ((pApp->ausAreaType[i] & DA_KEEP) == 0 || pArea == nullptr || pApp->aulAreaSize[i] < 40) continue;
    pICmpBinTagUtil->IBTagWriteSingleTag(pWriter, TAG_REP_KEPT_AREA, BTAG_ALIGN(4, 0), 0, pArea + 32, 8);
  }
  DeleteBreakpoints(pApp, 0, nullptr);
  EndContainer(pWriter, TAG_REP_LOGIN);
  EVTPARAM_CmpApp_Session ev;
  ev.pApp.set(pApp);
  ev.ulSessionId = ulUserSession;
  AppPostEvent(EVT_Login, EVTPARAMID_CmpApp_Session, &ev);
  return ERR_OK;
}

RTS_RESULT AppSrvLogin(HEADER_TAG* pHeader, PROTOCOL_DATA_UNIT* pduRequest, PROTOCOL_DATA_UNIT* pduReply, int,
                       RTS_UI32 ulChannelId) {
  SrvIo io;
  if (!Begin(&io, pHeader, pduRequest, pduReply)) return ERR_OK;
  std::string name;
  bool bName = false;
  ForEachTag(&io, [&](const ReqTag& t) {
    if (t.ulTag != TAG_REQ_LOGIN_NAME) return true;
    name = t.Text();
    bName = true;
    return false;
  });
  if (bName) AppLoginApplicationHandler(pHeader->ulSessionId, ulChannelId, name.c_str(), &io.w);
  Finish(&io);
  return ERR_OK;
}

RTS_RESULT AppLogoutApplicationHandler(RTS_UI32 ulSessionId, BINTAGWRITER* pWriter) {
  APPLICATION* pApp = AppFindApplicationBySessionId(ulSessionId, nullptr);
  RTS_RESULT r = APP_SRV_UNKNOWN_SESSION;
  if (pApp != nullptr) {
    EVTPARAM_CmpApp_Session p;
    p.pApp.set(pApp);
    p.ulSessionId = ulSessionId;
    AppPostEvent(EVT_Logout, EVTPARAMID_CmpApp_Session, &p);
    // The session's place on its channel comes back with the logout.
    RTS_UI32 ulChannelId = 0;
    if (pICmpSrv != nullptr && AppGetSessionChannel(pApp, ulSessionId, &ulChannelId) == ERR_OK)
      pICmpSrv->IServerReleaseSessionId(ulChannelId, ulSessionId);
    r = AppRemoveSessionId(pApp, ulSessionId);
    DeleteBreakpoints(pApp, ulSessionId, &r);
    AppBootprojectSessionEnded(pApp, ulSessionId);
    // Last: it may delete the application.
    AppDownloadSessionEnded(pApp, ulSessionId);
  }
  if (pWriter != nullptr && pICmpBinTagUtil != nullptr) WriteResult(pWriter, r);
  return r;
}

RTS_RESULT AppSrvLogout(HEADER_TAG* pHeader, PROTOCOL_DATA_UNIT* pduRequest, PROTOCOL_DATA_UNIT* pduReply, int,
                        RTS_UI32 ulChannelId) {
  SrvIo io;
  if (!Begin(&io, pHeader, pduRequest, pduReply)) return ERR_OK;
  ForEachTag(&io, [&](const ReqTag& t) {
    RTS_UI32 ulSessionId = 0, ulOwner = 0;
    if (t.ulTag != TAG_REQ_LOGOUT_SESSION || !t.U32(&ulSessionId)) return true;
    // Only the channel that logged a session in logs it out: another
    // client must not end it by naming its number.
    APPLICATION* pApp = AppFindApplicationBySessionId(ulSessionId, nullptr);
    if (pApp != nullptr && AppGetSessionChannel(pApp, ulSessionId, &ulOwner) == ERR_OK && ulOwner != ulChannelId)
      WriteU16Tag(&io.w, TAG_REP_RESULT, APP_SRV_UNKNOWN_SESSION);
    else
      AppLogoutApplicationHandler(ulSessionId, &io.w);
    return true;
  });
  Finish(&io);
  return ERR_OK;
}

/* ---- create and delete -------------------------------------------------------- */

RTS_RESULT AppCreateApplicationHandler(const char* pszAppName, const char* pszParentName, BINTAGWRITER* pWriter,
                                       APPLICATION** ppApp) {
  RTS_RESULT r = ERR_APP_BY_NAME;
  if (AppFindApplicationByName(pszAppName, nullptr) == nullptr) {
    APPLICATION* pApp = AppCreateApplication(pszAppName, pszParentName, nullptr);
    if (ppApp != nullptr) *ppApp = pApp;
    r = pApp != nullptr ? ERR_OK : ERR_APP_NOT_CREATED;
  }
  if (pWriter != nullptr) WriteU16Tag(pWriter, TAG_REP_RESULT, static_cast<RTS_UI16>(r));
  return r;
}

RTS_RESULT AppSrvCreateApp(HEADER_TAG* pHeader, PROTOCOL_DATA_UNIT* pduRequest, PROTOCOL_DATA_UNIT* pduReply,
                           int bReplay, RTS_UI32) {
  RTS_I32 bStoreOnly = Setting(APP_SETTING_STORE_ONLY, 0);
  RTS_I32 bCreateOnDownload = Setting(APP_SETTING_CREATE_ON_DOWNLOAD, 1);
  SrvIo io;
  if (!Begin(&io, pHeader, pduRequest, pduReply)) return ERR_OK;
  std::string name, parent;
  bool bName = false, bParent = false;
  ForEachTagIn81(&io, [&](const ReqTag& t) {
    if (t.ulTag == TAG_REQ_NAME) name = t.Text(), bName = true;
    if (t.ulTag == TAG_REQ_PARENT) parent = t.Text(), bParent = true;
    return true;
  });
  // Without a name the rights would be asked on the whole PLC logic; a
  // name cut to fit the record would name another application than the
  // one whose rights are asked.
  if (!bName || name.empty() || name.size() >= APP_NAME_LEN || parent.size() >= APP_NAME_LEN) {
    WriteU16Tag(&io.w, TAG_REP_RESULT, ERR_PARAMETER);
    Finish(&io);
    return ERR_OK;
  }
  if (bReplay == 0) {
    if (bParent && Refused(&io, parent.c_str(), APP_RIGHT_CREATE, pHeader)) return ERR_OK;
    if (Refused(&io, name.c_str(), APP_RIGHT_MODIFY, pHeader)) return ERR_OK;
  }
  APPLICATION* pOld = AppFindApplicationByName(name.c_str(), nullptr);
  // The old application's boot project stays in place until the new
  // download's own is complete and takes its place.
  if (pOld != nullptr && (bStoreOnly == 0 || bReplay != 0)) {
    AppExitApplication(pOld, 0);
    if (bCreateOnDownload != 0) AppDeleteRetainFile(pOld);
    AppDeleteApplication(pOld, 0);
  }
  APPLICATION* pApp = nullptr;
  if (AppCreateApplicationHandler(name.c_str(), bParent ? parent.c_str() : nullptr, &io.w, &pApp) == ERR_OK &&
      bStoreOnly != 0)
    AppSetOperatingState(pApp, PLC_STATE_STORE_BOOTPROJECT_ONLY);
  Finish(&io);
  return ERR_OK;
}

RTS_RESULT AppSrvDeleteApp(HEADER_TAG* pHeader, PROTOCOL_DATA_UNIT* pduRequest, PROTOCOL_DATA_UNIT* pduReply,
                           int bReplay, RTS_UI32) {
  SrvIo io;
  if (!Begin(&io, pHeader, pduRequest, pduReply)) return ERR_OK;
  std::string name;
  bool bName = false;
  ForEachTagIn81(&io, [&](const ReqTag& t) {
    if (t.ulTag != TAG_REQ_NAME) return true;
    name = t.Text();
    bName = true;
    return false;
  });
  StartContainer(&io.w, TAG_REP_LIST);
  if (bName) {
    APPLICATION* pApp = AppFindApplicationByName(name.c_str(), nullptr);
    if (pApp == nullptr) {
      WriteU16Tag(&io.w, TAG_REP_RESULT, ERR_PARAMETER);
    } else {
      if (bReplay == 0 && Refused(&io, pApp->szName, APP_RIGHT_MODIFY, pHeader)) return ERR_OK;
      AppRemoveAllSessionIds(pApp);
      AppExitApplication(pApp, 0);
      AppNeighbours::m_pfnDeleteBootproject(pApp);
      WriteU16Tag(&io.w, TAG_REP_RESULT, static_cast<RTS_UI16>(AppDeleteApplication(pApp, 0)));
    }
  }
  EndContainer(&io.w, TAG_REP_LIST);
  Finish(&io);
  return ERR_OK;
}

/* ---- start, stop, reset, re-initialise -------------------------------------- */

RTS_RESULT AppSrvStartStop(HEADER_TAG* pHeader, PROTOCOL_DATA_UNIT* pduRequest, PROTOCOL_DATA_UNIT* pduReply,
                           int, RTS_UI32) {
  SrvIo io;
  if (!Begin(&io, pHeader, pduRequest, pduReply)) return ERR_OK;
  RTS_UI32 ulSessionId = 0;
  bool bSession = false;
  ForEachTagIn81(&io, [&](const ReqTag& t) {
    if (t.ulTag != TAG_REQ_SESSION) return true;
    bSession = t.U32(&ulSessionId);
    return false;
  });
  if (!bSession) {
    Finish(&io);
    return ERR_OK;
  }
  APPLICATION* pApp = AppSrvGetApplication(pduReply, &io.r, &io.w, ulSessionId);
  if (pApp == nullptr) return ERR_OK;
  if (Refused(&io, pApp->szName, APP_RIGHT_EXECUTE, pHeader)) return ERR_OK;
  RTS_RESULT r;
  if (pHeader->usServiceId == APP_SRV_STOP) {
    if (Vetoed(&io, APP_OPERATION_STOP, "Stop", 34, pApp)) return ERR_OK;
    r = AppStopApplication(pApp, -2, APP_STOP_REASON_REQUEST);
  } else {
    r = AppStartApplication(pApp);
  }
  WriteU16Tag(&io.w, TAG_REP_RESULT_OK, static_cast<RTS_UI16>(r));
  Finish(&io);
  return ERR_OK;
}

RTS_RESULT AppSrvReset(HEADER_TAG* pHeader, PROTOCOL_DATA_UNIT* pduRequest, PROTOCOL_DATA_UNIT* pduReply,
                       int, RTS_UI32) {
  SrvIo io;
  if (!Begin(&io, pHeader, pduRequest, pduReply)) return ERR_OK;
  RTS_UI16 usKind = 0;
  bool bDone = false;  // the reply is finished already
  ForEachTagIn81(&io, [&](const ReqTag& t) {
    RTS_UI32 ulSessionId = 0;
    if (t.ulTag == TAG_REQ_RESET_KIND) {
      WriteU16Tag(&io.w, TAG_REP_RESULT_OK, 0);
      if (!t.U16(&usKind)) usKind = 0;
      return true;
    }
    if (t.ulTag != TAG_REQ_SESSION || !t.U32(&ulSessionId)) return true;
    APPLICATION* pApp = AppSrvGetApplication(pduReply, &io.r, &io.w, ulSessionId);
    bDone = pApp == nullptr || Refused(&io, pApp->szName, APP_RIGHT_MODIFY, pHeader) ||
            (usKind != 2 && Vetoed(&io, APP_OPERATION_RESET, "Reset", 52, pApp));
    if (bDone) return false;
    RTS_RESULT r = AppReset(pApp, usKind, ulSessionId);
    if (r == ERR_OK) return WriteU16Tag(&io.w, TAG_REP_RESULT_OK, 0), true;
    // The failure alone is the answer; earlier resets of the request stay done.
    pICmpBinTagUtil->IBTagWriterInit(&io.w, pduReply->pData, pduReply->ulCount);
    WriteU16Tag(&io.w, TAG_REP_RESULT, static_cast<RTS_UI16>(r));
    return false;
  });
  if (!bDone) Finish(&io);
  return ERR_OK;
}

RTS_RESULT AppSrvReinitApp(HEADER_TAG* pHeader, PROTOCOL_DATA_UNIT* pduRequest, PROTOCOL_DATA_UNIT* pduReply,
                           int, RTS_UI32) {
  SrvIo io;
  if (!Begin(&io, pHeader, pduRequest, pduReply)) return ERR_OK;
  StartContainer(&io.w, TAG_REP_LIST);
  bool bDone = false;
  ForEachTagIn81(&io, [&](const ReqTag& t) {
    if (t.ulTag != TAG_REQ_NAME) return true;
    APPLICATION* pApp = AppFindApplicationByName(t.Text().c_str(), nullptr);
    if (pApp == nullptr) return WriteU16Tag(&io.w, TAG_REP_RESULT, ERR_APP_NOT_CREATED), false;
    bDone = Refused(&io, pApp->szName, APP_RIGHT_MODIFY, pHeader) ||
            Vetoed(&io, APP_OPERATION_DOWNLOAD, "Download", 50, pApp);
    if (bDone) return false;
    RTS_RESULT r;
    if (Setting(APP_SETTING_STORE_ONLY, 0) != 0) {
      r = AppSetOperatingState(pApp, PLC_STATE_STORE_BOOTPROJECT_ONLY);
    } else {
      AppRemoveAllSessionIds(pApp);
      // Exception, download and every other mark go before the exit; the
      // record stays for the next download.
      if ((pApp->ulOperatingState & PLC_STATE_EXIT) == 0) pApp->ulOperatingState = PLC_STATE_PROGRAM_LOADED;
      r = AppExitApplication(pApp, 0);
    }
    WriteU16Tag(&io.w, TAG_REP_RESULT, static_cast<RTS_UI16>(r));
    return true;
  });
  if (bDone) return ERR_OK;
  EndContainer(&io.w, TAG_REP_LIST);
  Finish(&io);
  return ERR_OK;
}

/* ---- state and addresses ------------------------------------------------------ */

#ifdef APPSRVS_HAVE_BP
// The halted task's position and instance, when the application is halted.
static bool WriteHaltPosition(BINTAGWRITER* w, APPLICATION* pApp, CallstackEntry* pEntry) {
  if (pICmpAppBP == nullptr) return false;
  RTS_UI32 ulFrame = 0;
  bool bHalted = pICmpAppBP->IAppBPGetFirstCallstackEntry(pApp, &ulFrame, pEntry) == ERR_OK;
  if (bHalted) WriteAreaOffset(w, TAG_REP_HALT_POSITION, pEntry->usCodeArea, pEntry->ulCodeOffset);
  RTS_UI32 ulHits = 0;
  if (pICmpAppBP->IAppBPGetHitCount(pApp, &ulHits) == ERR_OK)
    pICmpBinTagUtil->IBTagWriteSingleTag(w, TAG_REP_HIT_COUNT, BTAG_ALIGN(4, 0), 0, &ulHits, 4);
  return bHalted;
}

static void WriteHaltInstance(BINTAGWRITER* w, APPLICATION* pApp, const CallstackEntry* pEntry) {
  WriteAreaOffset(w, TAG_REP_HALT_INSTANCE, pEntry->usInstanceArea, pEntry->ulInstanceOffset);
#ifdef APPSRVS_HAVE_IECTASK
  if (pApp->hDebugTask == RTS_IEC_INVALID_HANDLE || pICmpIecTask == nullptr) return;
  RTS_I32 n = pICmpIecTask->IIecTaskGetNumOfTasks(pApp, nullptr);
  for (RTS_I32 i = 0; i < n; i++) {
    if (FromIecHandle(pApp->hDebugTask) != pICmpIecTask->IIecTaskGetHandleByIndex(pApp, i, nullptr)) continue;
    WriteU16Tag(w, TAG_REP_HALT_TASK, static_cast<RTS_UI16>(i));
    break;
  }
#endif
}
#endif

RTS_RESULT AppSrvReadStatus(HEADER_TAG* pHeader, PROTOCOL_DATA_UNIT* pduRequest, PROTOCOL_DATA_UNIT* pduReply, int,
                            RTS_UI32) {
  SrvIo io;
  if (!Begin(&io, pHeader, pduRequest, pduReply)) return ERR_OK;
  StartContainer(&io.w, TAG_REP_STATUS);
  APPLICATION* pApp = nullptr;
  bool bFailed = false;
#ifdef APPSRVS_HAVE_BP
  bool bHalted = false;
  CallstackEntry entry = {};
#endif
  ForEachTagIn81(&io, [&](const ReqTag& t) {
    RTS_UI32 ulSessionId = 0;
    if (t.ulTag == TAG_REQ_SESSION && t.U32(&ulSessionId)) {
      pApp = AppSrvGetApplication(pduReply, &io.r, &io.w, ulSessionId);
      if (pApp == nullptr) return bFailed = true, false;
      RTS_UI8 abyState[10] = {};
      memcpy(abyState + 2, &pApp->ulState, 4);
      memcpy(abyState + 6, &pApp->ulOperatingState, 4);
      pICmpBinTagUtil->IBTagWriteSingleTag(&io.w, TAG_REP_STATE, BTAG_ALIGN(4, 2), 0, abyState, sizeof abyState);
#ifdef APPSRVS_HAVE_BP
      bHalted = WriteHaltPosition(&io.w, pApp, &entry);
#endif
    } else if (t.ulTag == TAG_REQ_CALLSTACK) {
      // Asked before any application: the reply closes as it stands.
      if (pApp == nullptr) return false;
#ifdef APPSRVS_HAVE_BP
      if (bHalted) WriteHaltInstance(&io.w, pApp, &entry);
#endif
    } else if (t.ulTag == TAG_REQ_NOTIFICATION && pICmpSrv != nullptr) {
      pICmpSrv->ISrvGetUserNotificationService2(&io.w, pduReply, TAG_REQ_NOTIFICATION);
    }
    return true;
  });
  if (bFailed) return ERR_OK;
  EndContainer(&io.w, TAG_REP_STATUS);
  Finish(&io);
  return ERR_OK;
}

RTS_RESULT AppSrvGetAreaOffset(HEADER_TAG* pHeader, PROTOCOL_DATA_UNIT* pduRequest, PROTOCOL_DATA_UNIT* pduReply, int,
                               RTS_UI32) {
  SrvIo io;
  if (!Begin(&io, pHeader, pduRequest, pduReply)) return ERR_OK;
  bool bFailed = false;
  ForEachTagIn81(&io, [&](const ReqTag& t) {
    RTS_UI32 ulSessionId = 0, ulAddress = 0;
    if (t.ulTag != TAG_REQ_SESSION || !t.U32(&ulSessionId) || !t.U32(&ulAddress, 4)) return true;
    APPLICATION* pApp = AppSrvGetApplication(pduReply, &io.r, &io.w, ulSessionId);
    if (pApp == nullptr) return bFailed = true, false;
    StartContainer(&io.w, TAG_REP_AREA_OFFSET);
    RTS_UI16 usArea = 0;
    RTS_UI32 ulOffset = 0;
    if (AppGetAreaOffsetByAddress(pApp, reinterpret_cast<void*>(static_cast<uintptr_t>(ulAddress)), &usArea,
                                  &ulOffset) == ERR_OK)
      WriteAreaOffset(&io.w, TAG_REP_HALT_POSITION, usArea, ulOffset);
    EndContainer(&io.w, TAG_REP_AREA_OFFSET);
    return true;
  });
  if (!bFailed) Finish(&io);
  return ERR_OK;
}

/* ---- lists and information ------------------------------------------------------ */

RTS_RESULT WriteApplicationInfo(APPLICATION* pApp, BINTAGWRITER* pWriter) {
  if (pApp == nullptr) {
    WriteU16Tag(pWriter, TAG_APP_ERROR, ERR_APP_NOT_CREATED);
    return ERR_PARAMETER;
  }
  const APPLICATION_INFO& i = pApp->Info;
  const char* apsz[] = {i.pInfo1.get(), i.pInfo2.get(), nullptr, i.pInfo4.get(), i.pInfo5.get(), i.pInfo6.get()};
  RTS_RESULT r = ERR_OK;
  for (RTS_UI32 ulTag = 1; ulTag <= 6 && r == ERR_OK; ulTag++) {
    if (ulTag == 3 && i.ulInfo3 != 0)
      r = pICmpBinTagUtil->IBTagWriteSingleTag(pWriter, 3, BTAG_ALIGN(4, 0), 0, &i.ulInfo3, 4);
    else if (apsz[ulTag - 1] != nullptr)
      r = WriteText(pWriter, ulTag, apsz[ulTag - 1]);
  }
  return r;
}

RTS_RESULT WriteProjectInfo(APPLICATION* pApp, BINTAGWRITER* pWriter) {
  PROJECT_INFO info;
  RTS_RESULT r = AppGetProjectInformation(pApp, &info);
  if (r != ERR_OK) {
    WriteU16Tag(pWriter, TAG_APP_ERROR, static_cast<RTS_UI16>(r));
    return r;
  }
  const struct {
    RTS_UI32 ulTag;
    const char* psz;
  } items[] = {{1, info.szProject}, {7, info.szTitle}, {4, info.szAuthor}, {5, info.szDescription}, {2, info.szVersion}};
  for (const auto& it : items) WriteText(pWriter, it.ulTag, it.psz);
  return ERR_OK;
}

// The room the end of a list needs: its result tag and the container's end.
#define APP_LIST_TAIL 16

// Services 24 and 37: the applications with indexes from the first index
// up to the bound, as many as fit.
static RTS_RESULT ReadApplicationList(HEADER_TAG* pHeader, PROTOCOL_DATA_UNIT* pduRequest,
                                      PROTOCOL_DATA_UNIT* pduReply, bool bWithState) {
  SrvIo io;
  if (!Begin(&io, pHeader, pduRequest, pduReply)) return ERR_OK;
  RTS_UI32 ulFirst = 0, ulBound = APP_LIST_DEFAULT_BOUND;
  bool bInfo = false;
  ForEachTag(&io, [&](const ReqTag& t) {
    if (t.ulTag == TAG_REQ_LIST_RANGE) {
      RTS_UI32 ulF = 0, ulB = 0;
      if (t.U32(&ulF) && t.U32(&ulB, 4)) ulFirst = ulF, ulBound = ulB;
      return !bWithState;
    }
    if (t.ulTag == TAG_REQ_LIST_INFO && !bWithState) bInfo = true;
    return true;
  });
  BINTAGWRITER* w = &io.w;
  StartContainer(w, TAG_REP_LIST);
  if (!bWithState) pICmpBinTagUtil->IBTagWriteSingleTag(w, TAG_REP_LIST_FIRST, BTAG_ALIGN(4, 0), 0, &ulFirst, 4);
  RTS_UI16 usResult = 0;
  RTS_UI32 ulIndex = 0;
  AppRegistryLock();
  for (APPLICATION* pApp = AppGetFirstApp(nullptr); pApp != nullptr && ulIndex < ulBound;
       pApp = AppGetNextApp(pApp, nullptr), ulIndex++) {
    if (ulIndex < ulFirst) continue;
    BINTAGSAVEPOINT save;
    pICmpBinTagUtil->IBTagWriterCreateSavepoint(w, &save);
    RTS_RESULT r;
    if (bWithState) {
      RTS_UI8 byState = (pApp->ulLinkFlags & 1) != 0 ? 0xFF : static_cast<RTS_UI8>(pApp->ulState);
      r = WriteText(w, TAG_REP_LIST_STATE, pApp->szName, &byState);
    } else {
      r = WriteText(w, TAG_REP_LIST_NAME, pApp->szName);
      if (r == ERR_OK && bInfo) {
        r = StartContainer(w, TAG_REP_APP_INFO);
        if (r == ERR_OK) r = WriteApplicationInfo(pApp, w);
        if (r == ERR_OK) r = EndContainer(w, TAG_REP_APP_INFO);
      }
    }
    // The list's end must still fit behind the entry.
    if (r != ERR_OK || pICmpBinTagUtil->IBTagWriterGetAvailableBuffer(w) < APP_LIST_TAIL) {
      pICmpBinTagUtil->IBTagWriterRestoreSavepoint(w, &save);
      usResult = ERR_APP_LIST_FULL;
      break;
    }
  }
  AppRegistryUnlock();
  WriteU16Tag(w, TAG_REP_RESULT, usResult);
  EndContainer(w, TAG_REP_LIST);
  Finish(&io);
  return ERR_OK;
}

RTS_RESULT AppSrvReadApplicationList(HEADER_TAG* pHeader, PROTOCOL_DATA_UNIT* pduRequest,
                                     PROTOCOL_DATA_UNIT* pduReply, int, RTS_UI32) {
  return ReadApplicationList(pHeader, pduRequest, pduReply, false);
}

RTS_RESULT AppSrvReadApplicationListWithState(HEADER_TAG* pHeader, PROTOCOL_DATA_UNIT* pduRequest,
                                              PROTOCOL_DATA_UNIT* pduReply, int, RTS_UI32) {
  return ReadApplicationList(pHeader, pduRequest, pduReply, true);
}

RTS_RESULT AppSrvReadInfo(HEADER_TAG* pHeader, PROTOCOL_DATA_UNIT* pduRequest, PROTOCOL_DATA_UNIT* pduReply, int,
                          RTS_UI32) {
  SrvIo io;
  if (!Begin(&io, pHeader, pduRequest, pduReply)) return ERR_OK;
  bool bProject = pHeader->usServiceId == APP_SRV_PROJECT_INFO;
  std::string name;
  bool bName = false;
  ForEachTagIn81(&io, [&](const ReqTag& t) {
    if (t.ulTag == TAG_REQ_NAME) name = t.Text(), bName = true;
    return true;
  });
  RTS_UI32 ulContainer = bProject ? TAG_REP_PROJECT_INFO : TAG_REP_APP_INFO;
  StartContainer(&io.w, ulContainer);
  APPLICATION* pApp = bName ? AppFindApplicationByName(name.c_str(), nullptr) : nullptr;
  if (pApp == nullptr && bProject && !bName) {
    AppRegistryLock();
    for (pApp = AppGetFirstApp(nullptr); pApp != nullptr; pApp = AppGetNextApp(pApp, nullptr))
      if ((pApp->ulOperatingState & PLC_STATE_PROGRAM_LOADED) != 0) break;
    AppRegistryUnlock();
  }
  if (pApp == nullptr)
    WriteU16Tag(&io.w, TAG_APP_ERROR, ERR_APP_NOT_CREATED);
  else if ((pApp->ulOperatingState & PLC_STATE_PROGRAM_LOADED) == 0)
    WriteU16Tag(&io.w, TAG_APP_ERROR, ERR_APP_NO_PROGRAM);
  else if (bProject)
    WriteProjectInfo(pApp, &io.w);
  else
    WriteApplicationInfo(pApp, &io.w);
  EndContainer(&io.w, ulContainer);
  Finish(&io);
  return ERR_OK;
}
