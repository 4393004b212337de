// The boot-project services: a boot project written from a running
// application, its code without the breakpoints' patches (service 35),
// and the load, registration and consistency check driven by name
// (services 38, 39 and 40).
#include "CmpAppBootprojectInt.h"

#include <cstdio>
#include <cstring>

#include "CmpAppDownload.h"
#include "CmpAppLifeCycle.h"
#include "CmpLog.h"

// The application whose create-boot-project series lost a write.
static APPLICATION* s_pCreateFailed = nullptr;

void AppBootCreateReset(void) { s_pCreateFailed = nullptr; }

// A request's reader, limited to the header's content size, and its
// reply's writer.
static void Begin(HEADER_TAG* pHeader, PROTOCOL_DATA_UNIT* pduRequest, PROTOCOL_DATA_UNIT* pduReply, BINTAGREADER* pReader,
                  BINTAGWRITER* pWriter) {
  RTS_UI32 ulSize = pHeader->ulContentSize < pduRequest->ulCount ? pHeader->ulContentSize : pduRequest->ulCount;
  AppBootBinTagUtil()->IBTagReaderInit(pReader, pduRequest->pData, ulSize);
  AppBootBinTagUtil()->IBTagWriterInit(pWriter, pduReply->pData, pduReply->ulCount);
}

/* ---- code without breakpoints --------------------------------------------- */

#ifdef APPBOOT_HAVE_BP
static RTS_UI8* BreakpointAddress(APPLICATION* pApp, Breakpoint* pBP) {
  if (pBP->usArea >= APP_NUM_OF_AREAS || pApp->apArea[pBP->usArea].get() == nullptr) return nullptr;
  return pApp->apArea[pBP->usArea].get() + pBP->ulOffset;
}

static Breakpoint* InRange(APPLICATION* pApp, Breakpoint* pBP, const RTS_UI8* pCode, RTS_UI32 ulSize) {
  for (; pBP != nullptr; pBP = AppBootAppBP()->IAppBPGetNext(pApp, pBP, nullptr)) {
    RTS_UI8* p = BreakpointAddress(pApp, pBP);
    if (p != nullptr && p >= pCode && p < pCode + ulSize) return pBP;
  }
  return nullptr;
}

Breakpoint* POUGetFirstBreakpoint(APPLICATION* pApp, const RTS_UI8* pCode, RTS_UI32 ulSize) {
  if (AppBootAppBP() == nullptr) return nullptr;
  return InRange(pApp, AppBootAppBP()->IAppBPGetFirst(pApp, nullptr), pCode, ulSize);
}

Breakpoint* POUGetNextBreakpoint(APPLICATION* pApp, Breakpoint* pBP, const RTS_UI8* pCode, RTS_UI32 ulSize) {
  if (AppBootAppBP() == nullptr || pBP == nullptr) return nullptr;
  return InRange(pApp, AppBootAppBP()->IAppBPGetNext(pApp, pBP, nullptr), pCode, ulSize);
}
#endif

RTS_RESULT WritePOUCode(APPLICATION* pApp, BINTAGWRITER* pWriter, const RTS_UI8* pCode, RTS_UI32 ulSize) {
  if (pApp == nullptr || pWriter == nullptr || (pCode == nullptr && ulSize != 0)) return ERR_PARAMETER;
  RTS_UI32 ulPos = 0;
  RTS_RESULT r = ERR_OK;
#ifdef APPBOOT_HAVE_BP
  for (Breakpoint* pBP = POUGetFirstBreakpoint(pApp, pCode, ulSize); pBP != nullptr;
       pBP = POUGetNextBreakpoint(pApp, pBP, pCode + ulPos, ulSize - ulPos)) {
    RTS_UI32 ulAt = static_cast<RTS_UI32>(BreakpointAddress(pApp, pBP) - pCode);
    if (ulAt < ulPos) continue;
    RTS_UI32 ulLen = pBP->ulCodeSize <= BP_MAX_CODE ? pBP->ulCodeSize : BP_MAX_CODE;
    if (ulLen > ulSize - ulAt) ulLen = ulSize - ulAt;
    r = AppBootBinTagUtil()->IBTagWriterAppendBlob(pWriter, pCode + ulPos, ulAt - ulPos);
    if (r == ERR_OK) r = AppBootBinTagUtil()->IBTagWriterAppendBlob(pWriter, pBP->abySavedCode, ulLen);
    ulPos = ulAt + ulLen;
  }
#endif
  if (ulPos < ulSize) r = AppBootBinTagUtil()->IBTagWriterAppendBlob(pWriter, pCode + ulPos, ulSize - ulPos);
  return r;
}

/* ---- service 35: a boot project from the running application -------------- */

namespace {

// The series of create-boot-project requests in progress, per application:
// the session that began it, so that it ends when that session does.
struct OpenSeries {
  APPLICATION* pApp;
  RTS_UI32 ulSession;
};
OpenSeries s_aSeries[16];

OpenSeries* SeriesOf(APPLICATION* pApp) {
  for (OpenSeries& e : s_aSeries)
    if (e.pApp == pApp) return &e;
  return nullptr;
}

struct Series {
  HEADER_TAG* pHeader;
  PROTOCOL_DATA_UNIT* pduReply;
  int bReplay;
  APPLICATION* pApp = nullptr;
  BINTAGREADER r;
  BINTAGWRITER w;    // the reply
  BINTAGWRITER f;    // the file's records
  bool bRecord = false;  // a record is open in f
  bool bFailed = false;  // a write of this request failed
};

RTS_UI8* Data(Series& s, RTS_UI32* pulLen) {
  RTS_UI8* p = nullptr;
  *pulLen = 0;
  if (AppBootBinTagUtil()->IBTagReaderGetContent(&s.r, &p, pulLen) != ERR_OK) *pulLen = 0;
  return *pulLen != 0 ? p : nullptr;
}

void Check(Series& s, RTS_RESULT r) {
  if (r != ERR_OK) s.bFailed = true;
}

// Starts a download record with the container: header, tag 0, container.
void StartRecord(Series& s, RTS_UI32 ulContainer) {
  Check(s, AppGenerateAppIDService(&s.f, s.pApp, nullptr, APP_SRV_DOWNLOAD, 0));
  Check(s, AppBootBinTagUtil()->IBTagWriterStartTag(&s.f, ulContainer, ALIGN_0, 4));
  s.bRecord = true;
}

void EndRecord(Series& s, RTS_UI32 ulContainer) {
  if (!s.bRecord) return;
  Check(s, AppBootBinTagUtil()->IBTagWriterEndTag(&s.f, ulContainer));
  Check(s, AppBootBinTagUtil()->IBTagWriterFinishService(&s.f, nullptr, nullptr));
  s.bRecord = false;
}

bool StartFile(Series& s) {
  if (!AppBootFileOpen(s.pApp) ||
      AppBootBinTagUtil()->IBTagWriterFileStreamInit(&s.f, AppBootFileOf(s.pApp)) != ERR_OK) {
    s.bFailed = true;
    return false;
  }
  return true;
}

void EndFile(Series& s) {
  RTS_UI8* p = nullptr;
  RTS_UI32 ul = 0;
  Check(s, AppBootBinTagUtil()->IBTagWriterFinish(&s.f, &p, &ul));
}

// The first download record: the areas the application owns.
void WriteAreas(Series& s) {
  APPLICATION* pApp = s.pApp;
  APPLICATION* pParent = AppBootParentOf(pApp);
  Check(s, AppGenerateAppIDService(&s.f, pApp, nullptr, APP_SRV_DOWNLOAD, 0));
  RTS_UI8 abyHead[44] = {};
  RTS_UI16 usCount = 0;
  RTS_UI8 abyEntries[8 * APP_NUM_OF_AREAS];
  for (int i = 0; i < APP_NUM_OF_AREAS; i++) {
    RTS_UI8* p = pApp->apArea[i].get();
    if (p == nullptr || (pParent != nullptr && p == pParent->apArea[i].get())) continue;
    RTS_UI16 usIndex = static_cast<RTS_UI16>(i), usType = pApp->ausAreaType[i];
    memcpy(abyEntries + 8 * usCount, &pApp->aulAreaSize[i], 4);
    memcpy(abyEntries + 8 * usCount + 4, &usIndex, 2);
    memcpy(abyEntries + 8 * usCount + 6, &usType, 2);
    usCount++;
  }
  memcpy(abyHead, &usCount, 2);
  memcpy(abyHead + 12, &pApp->CodeGuid, sizeof(RTS_GUID));
  memcpy(abyHead + 28, &pApp->DataGuid, sizeof(RTS_GUID));
  Check(s, AppBootBinTagUtil()->IBTagWriterStartTag(&s.f, 1, ALIGN_0, 0));
  Check(s, AppBootBinTagUtil()->IBTagWriterAppendBlob(&s.f, abyHead, sizeof abyHead));
  Check(s, AppBootBinTagUtil()->IBTagWriterAppendBlob(&s.f, abyEntries, 8u * usCount));
  Check(s, AppBootBinTagUtil()->IBTagWriterEndTag(&s.f, 1));
  Check(s, AppBootBinTagUtil()->IBTagWriterFinishService(&s.f, nullptr, nullptr));
}

// Tag 0x81: the application, and at the start of a series the new file.
bool TagApplication(Series& s) {
  Check(s, AppBootBinTagUtil()->IBTagWriterStartTag(&s.w, 0x81, ALIGN_0, 0));
  RTS_UI32 ulTag = 0;
  RTS_UI32 ulSession = 0;
  bool bSession = false;
  while (BTagEnterNext(AppBootBinTagUtil(), &s.r, 1, &ulTag)) {
    RTS_UI32 n = 0;
    RTS_UI8* p = Data(s, &n);
    if (ulTag == 0x11 && n >= 4) ulSession = AppBootU32(p), bSession = true;
  }
  if (!bSession) {
    AppBootBinTagUtil()->IBTagWriterEndTag(&s.w, 0x81);
    return true;
  }
  s.pApp = AppSrvGetApplication(s.pduReply, &s.r, &s.w, ulSession);
  if (s.pApp == nullptr) return false;
  APPLICATION* pApp = s.pApp;
  if ((pApp->ulOperatingState & PLC_STATE_STORE_BOOTPROJECT) == 0 || !AppBootFileOpen(pApp)) {
    if (!s.bReplay &&
        AppHasAccessRights(pApp->szName, nullptr, APP_RIGHT_MODIFY, s.pHeader->ulSessionId, &s.w) != ERR_OK) {
      RTS_UI8* pOut = nullptr;
      AppBootBinTagUtil()->IBTagWriterFinish(&s.w, &pOut, &s.pduReply->ulCount);
      return false;
    }
    if (s_pCreateFailed == pApp) s_pCreateFailed = nullptr;
    if (AppShouldCreateBootproject(pApp, 1, s.bReplay) && AppCreateBootproject2(pApp, 0) == ERR_OK) {
      OpenSeries* e = SeriesOf(pApp);
      if (e == nullptr) e = SeriesOf(nullptr);
      if (e != nullptr && !s.bReplay) *e = OpenSeries{pApp, ulSession};
      if (AppGenerateCreateAppService2(pApp, AppBootFileOf(pApp)) != ERR_OK) {
        AppCloseBootproject(pApp, 1);
      } else if (StartFile(s)) {
        WriteAreas(s);
        EndFile(s);
      }
    }
  }
  AppBootBinTagUtil()->IBTagWriterEndTag(&s.w, 0x81);
  return true;
}

// One piece of code in the open record's 0x82.
void WriteBlock(Series& s, RTS_UI16 usArea, RTS_UI32 ulOffset, const RTS_UI8* pCode, RTS_UI32 ulSize) {
  RTS_UI8 abyDest[6];
  memcpy(abyDest, &usArea, 2);
  memcpy(abyDest + 2, &ulOffset, 4);
  Check(s, AppBootBinTagUtil()->IBTagWriterStartTag(&s.f, 0xA0, ALIGN_0, 4));
  Check(s, AppBootBinTagUtil()->IBTagWriteSingleTag(&s.f, 0x21, ALIGN_2, 0, abyDest, sizeof abyDest));
  Check(s, AppBootBinTagUtil()->IBTagWriterStartTag(&s.f, 0x22, ALIGN_0, 4));
  Check(s, AppBootBinTagUtil()->IBTagWriterAppendBlob(&s.f, &ulSize, sizeof ulSize));
  Check(s, WritePOUCode(s.pApp, &s.f, pCode, ulSize));
  Check(s, AppBootBinTagUtil()->IBTagWriterAppendFillBytes(&s.f, 0, ALIGN_0));
  Check(s, AppBootBinTagUtil()->IBTagWriterEndTag(&s.f, 0x22));
  Check(s, AppBootBinTagUtil()->IBTagWriterEndTag(&s.f, 0xA0));
}

#define APP_CODE_OVERHEAD 44
#define APP_REFERENCE_OVERHEAD 31
#define APP_RECORD_KEEP_OPEN 100

// A block of code: in the open record when it fits, else in pieces, each
// in a record of its own.
void WriteCode(Series& s, RTS_UI16 usArea, RTS_UI32 ulOffset, const RTS_UI8* pCode, RTS_UI32 ulSize) {
  if (!s.bRecord) StartRecord(s, 0x82);
  RTS_UI32 ulFree = AppBootBinTagUtil()->IBTagWriterGetAvailableBuffer(&s.f);
  if (ulFree >= APP_CODE_OVERHEAD && ulSize <= ulFree - APP_CODE_OVERHEAD) {
    WriteBlock(s, usArea, ulOffset, pCode, ulSize);
    return;
  }
  EndRecord(s, 0x82);
  RTS_UI32 ulDone = 0;
  while (ulDone < ulSize && !s.bFailed) {
    StartRecord(s, 0x82);
    ulFree = AppBootBinTagUtil()->IBTagWriterGetAvailableBuffer(&s.f);
    if (ulFree <= APP_CODE_OVERHEAD) {
      s.bFailed = true;
      break;
    }
    RTS_UI32 ulPiece = ulSize - ulDone < ulFree - APP_CODE_OVERHEAD ? ulSize - ulDone : ulFree - APP_CODE_OVERHEAD;
    WriteBlock(s, usArea, ulOffset + ulDone, pCode + ulDone, ulPiece);
    ulDone += ulPiece;
    if (ulDone < ulSize || AppBootBinTagUtil()->IBTagWriterGetAvailableBuffer(&s.f) <= APP_RECORD_KEEP_OPEN)
      EndRecord(s, 0x82);
  }
}

// Tag 0x82: code blocks, from the request or from the application's memory.
void TagCode(Series& s) {
  RTS_UI16 aus[2] = {0, 0};
  Check(s, AppBootBinTagUtil()->IBTagWriteSingleTag(&s.w, 2, ALIGN_0, 0, aus, sizeof aus));
  if (!StartFile(s)) return;
  RTS_UI32 ulTag = 0;
  RTS_I32 iLevel = s.r.iDepth + 1;
  while (BTagEnterNext(AppBootBinTagUtil(), &s.r, iLevel, &ulTag)) {
    if (ulTag != 0xA0) continue;
    RTS_UI16 usArea = 0;
    RTS_UI32 ulOffset = 0, ulSize = 0;
    bool bDest = false;
    const RTS_UI8* pCode = nullptr;
    while (BTagEnterNext(AppBootBinTagUtil(), &s.r, iLevel + 1, &ulTag)) {
      RTS_UI32 n = 0;
      RTS_UI8* p = Data(s, &n);
      if (ulTag == 0x21 && n >= 6) {
        memcpy(&usArea, p, 2);
        ulOffset = AppBootU32(p + 2);
        if (n >= 10) ulSize = AppBootU32(p + 6);
        bDest = true;
      } else if (ulTag == 0x22 && n >= 4 && AppBootU32(p) <= n - 4) {
        ulSize = AppBootU32(p);
        pCode = p + 4;
      }
    }
    if (!bDest) continue;
    if (pCode == nullptr) {
      // From memory: the block must lie inside its area.
      RTS_UI8* pArea = nullptr;
      if (AppGetAreaPointer(s.pApp, usArea, &pArea) != ERR_OK || ulOffset > s.pApp->aulAreaSize[usArea] ||
          ulSize > s.pApp->aulAreaSize[usArea] - ulOffset) {
        s.bFailed = true;
        continue;
      }
      pCode = pArea + ulOffset;
    }
    WriteCode(s, usArea, ulOffset, pCode, ulSize);
  }
  EndRecord(s, 0x82);
  StartRecord(s, 0x87);
  Check(s, WriteApplicationInfo(s.pApp, &s.f));
  EndRecord(s, 0x87);
  EndFile(s);
}

// Tag 0x85: the references to external functions and other applications.
void TagReferences(Series& s) {
  Check(s, AppBootBinTagUtil()->IBTagWriterStartTag(&s.w, 0x85, ALIGN_0, 0));
  if (!StartFile(s)) {
    AppBootWriteU16(&s.w, 2, ERR_FAILED);
    AppBootBinTagUtil()->IBTagWriterEndTag(&s.w, 0x85);
    return;
  }
  StartRecord(s, 0x85);
  RTS_UI32 ulTag = 0;
  RTS_I32 iLevel = s.r.iDepth + 1;
  while (BTagEnterNext(AppBootBinTagUtil(), &s.r, iLevel, &ulTag)) {
    if (ulTag != 0x80) continue;
    RTS_UI8 abyBlock[64];
    RTS_UI32 ulBlock = 0;
    while (BTagEnterNext(AppBootBinTagUtil(), &s.r, iLevel + 1, &ulTag)) {
      RTS_UI32 n = 0;
      RTS_UI8* p = Data(s, &n);
      if (ulTag == 1) {
        ulBlock = n < sizeof abyBlock ? n : sizeof abyBlock;
        if (p != nullptr) memcpy(abyBlock, p, ulBlock);
        continue;
      }
      if ((ulTag != 2 && ulTag != 3) || p == nullptr) continue;
      RTS_UI32 ulName = static_cast<RTS_UI32>(strnlen(reinterpret_cast<char*>(p), n));
      if (ulName == n) continue;  // a name without its zero
      if (AppBootBinTagUtil()->IBTagWriterGetAvailableBuffer(&s.f) < ulName + 1 + ulBlock + APP_REFERENCE_OVERHEAD) {
        EndRecord(s, 0x85);
        StartRecord(s, 0x85);
      }
      Check(s, AppBootBinTagUtil()->IBTagWriterStartTag(&s.f, 0x80, ALIGN_0, 4));
      Check(s, AppBootBinTagUtil()->IBTagWriteSingleTag(&s.f, 1, ALIGN_2, 0, abyBlock, ulBlock));
      Check(s, AppBootBinTagUtil()->IBTagWriterStartTag(&s.f, ulTag, ALIGN_0, 4));
      Check(s, AppBootBinTagUtil()->IBTagWriterAppendBlob(&s.f, p, ulName + 1));
      Check(s, AppBootBinTagUtil()->IBTagWriterAppendFillBytes(&s.f, 0, ALIGN_0));
      Check(s, AppBootBinTagUtil()->IBTagWriterEndTag(&s.f, ulTag));
      Check(s, AppBootBinTagUtil()->IBTagWriterEndTag(&s.f, 0x80));
    }
    AppBootWriteU16(&s.w, 2, 0);
  }
  EndRecord(s, 0x85);
  EndFile(s);
  AppBootBinTagUtil()->IBTagWriterEndTag(&s.w, 0x85);
}

// Tag 0x86: the finish's references, the areas' addresses for the
// relocation of the replay, then the file is closed and registered.
void TagCompletion(Series& s) {
  RTS_UI8 aabyRef[6][6];
  bool abRef[6] = {};
  RTS_UI32 aulInfo[2] = {0, 0};
  RTS_UI32 ulTag = 0;
  RTS_I32 iLevel = s.r.iDepth + 1;
  while (BTagEnterNext(AppBootBinTagUtil(), &s.r, iLevel, &ulTag)) {
    RTS_UI32 n = 0;
    RTS_UI8* p = Data(s, &n);
    if (p == nullptr) continue;
    if (ulTag >= 0x60 && ulTag <= 0x65 && n >= 6) {
      memcpy(aabyRef[ulTag - 0x60], p, 6);
      abRef[ulTag - 0x60] = true;
    } else if ((ulTag == 0x66 || ulTag == 0x67) && n >= 4) {
      aulInfo[ulTag - 0x66] = AppBootU32(p);
    }
  }
  if (StartFile(s)) {
    StartRecord(s, 0x86);
    for (int i = 0; i < 6; i++) {
      if (i == 3 && !abRef[i]) continue;
      // An empty tag keeps the next one aligned only at remainder 0.
      Check(s, AppBootBinTagUtil()->IBTagWriteSingleTag(&s.f, 0x60u + i, abRef[i] ? ALIGN_2 : ALIGN_0, 0,
                                                        abRef[i] ? aabyRef[i] : nullptr, abRef[i] ? 6 : 0));
    }
    Check(s, AppBootWriteU32(&s.f, 0x66, aulInfo[0]));
    Check(s, AppBootWriteU32(&s.f, 0x67, aulInfo[1]));
    for (RTS_UI32 i = 0; i < APP_NUM_OF_AREAS; i++) {
      RTS_UI32 aul[2] = {0, i};
      if (s.pApp->apArea[i].get() == nullptr || !Addr32From(s.pApp->apArea[i].get(), &aul[0])) continue;
      Check(s, AppBootBinTagUtil()->IBTagWriteSingleTag(&s.f, 0x68, ALIGN_0, 0, aul, sizeof aul));
    }
    EndRecord(s, 0x86);
    EndFile(s);
  }
  APPLICATION* pApp = s.pApp;
  RTS_RESULT rError = s.bFailed || s_pCreateFailed == pApp ? ERR_FAILED : ERR_OK;
  s_pCreateFailed = nullptr;
  if (OpenSeries* e = SeriesOf(pApp)) *e = OpenSeries{};
  // Whether this series put a boot project in place; a failed one was
  // discarded aside and leaves the previous boot project as it was.
  bool bInPlace = s.bReplay != 0;
  if (!s.bReplay) {
    RTS_RESULT r = AppCloseBootproject(pApp, rError != ERR_OK);
    bInPlace = rError == ERR_OK && r == ERR_OK;
    if (rError == ERR_OK) rError = r;
  }
  if (!s.bReplay && rError == ERR_OK) {
    if (AppAddBootprojectSettings(pApp) == ERR_OK)
      AppBootPostSrvApp(EVT_CreateBootprojectDone, pApp);
    else
      rError = ERR_FAILED;
  }
  RTS_UI16 usResult = 0;
  if (rError != ERR_OK) {
    if (bInPlace) AppDeleteBootproject(pApp);
    AppLog(LOG_ERROR, rError, 23, "Creating bootproject for application <app>%s</app> failed.", pApp->szName);
    AppBootPostSrvApp(EVT_CreateBootprojectFailed, pApp);
    usResult = ERR_APP_CREATE_BOOTPROJECT_FAILED;
  }
  AppBootWriteU16(&s.w, 6, usResult);
}

}  // namespace

RTS_RESULT AppBootprojectSessionEnded(APPLICATION* pApp, RTS_UI32 ulSessionId) {
  OpenSeries* e = SeriesOf(pApp);
  if (pApp == nullptr || e == nullptr || e->ulSession != ulSessionId) return ERR_OK;
  *e = OpenSeries{};
  // A download that took the file over ends the file itself.
  if ((pApp->ulOperatingState & (PLC_STATE_DOWNLOAD | PLC_STATE_ONLINE_CHANGE)) != 0 || !AppBootFileOpen(pApp))
    return ERR_OK;
  AppCloseBootproject(pApp, 1);
  AppLog(LOG_WARNING, ERR_FAILED, 0x19, "Creating bootproject for application <app>%s</app> ended: its client has gone",
         pApp->szName);
  return ERR_OK;
}

RTS_RESULT AppSrvCreateBootproject(HEADER_TAG* pHeader, PROTOCOL_DATA_UNIT* pduRequest, PROTOCOL_DATA_UNIT* pduReply,
                                   int bReplay, RTS_UI32) {
  if (AppBootBinTagUtil() == nullptr) return ERR_PARAMETER;
  Series s;
  s.pHeader = pHeader;
  s.pduReply = pduReply;
  s.bReplay = bReplay;
  Begin(pHeader, pduRequest, pduReply, &s.r, &s.w);
  RTS_UI32 ulTag = 0;
  while (BTagEnterNext(AppBootBinTagUtil(), &s.r, 0, &ulTag)) {
    if (ulTag == 0x81) {
      if (!TagApplication(s)) return ERR_OK;  // the reply is finished
      continue;
    }
    if (ulTag != 0x82 && ulTag != 0x85 && ulTag != 0x86) continue;
    if (s.pApp == nullptr) {
      // No application named: an empty reply, never the unwritten buffer.
      pduReply->ulCount = 0;
      return ERR_FAILED;
    }
    if (ulTag == 0x82)
      TagCode(s);
    else if (ulTag == 0x85)
      TagReferences(s);
    else
      TagCompletion(s);
    // A lost write fails the series at its completion.
    if (s.bFailed && ulTag != 0x86) s_pCreateFailed = s.pApp;
  }
  RTS_UI8* p = nullptr;
  AppBootBinTagUtil()->IBTagWriterFinish(&s.w, &p, &pduReply->ulCount);
  return ERR_OK;
}

/* ---- services 38, 39 and 40 ---------------------------------------------- */

namespace {

// Walks the names (tags 0x10) of the request's container 0x81; f answers
// each with its result, or false when the reply is already finished.
template <class F>
void ForEachName(HEADER_TAG* pHeader, PROTOCOL_DATA_UNIT* pduRequest, PROTOCOL_DATA_UNIT* pduReply, F f) {
  BINTAGREADER r;
  BINTAGWRITER w;
  Begin(pHeader, pduRequest, pduReply, &r, &w);
  RTS_UI32 ulTag = 0;
  while (BTagEnterNext(AppBootBinTagUtil(), &r, 0, &ulTag)) {
    if (ulTag != 0x81) continue;
    while (BTagEnterNext(AppBootBinTagUtil(), &r, 1, &ulTag)) {
      if (ulTag != 0x10) continue;
      RTS_UI8* p = nullptr;
      RTS_UI32 n = 0;
      AppBootBinTagUtil()->IBTagReaderGetContent(&r, &p, &n);
      RTS_RESULT res = ERR_PARAMETER;
      if (p != nullptr && n != 0) {
        char szName[APP_NAME_LEN];
        AppBootCopyName(szName, p, n);
        if (!f(szName, &w, &res)) return;
      }
      AppBootWriteU16(&w, 1, static_cast<RTS_UI16>(res));
    }
  }
  RTS_UI8* pOut = nullptr;
  AppBootBinTagUtil()->IBTagWriterFinish(&w, &pOut, &pduReply->ulCount);
}

// Loading and registering change what the controller runs at its next
// start: the client needs the right to modify the application, as for a
// download. A refusal puts the access error in place of the reply.
bool Permitted(const char* pszName, HEADER_TAG* pHeader, BINTAGWRITER* pWriter, PROTOCOL_DATA_UNIT* pduReply,
               int bReplay) {
  if (bReplay || AppHasAccessRights(pszName, nullptr, APP_RIGHT_MODIFY, pHeader->ulSessionId, pWriter) == ERR_OK)
    return true;
  RTS_UI8* p = nullptr;
  AppBootBinTagUtil()->IBTagWriterFinish(pWriter, &p, &pduReply->ulCount);
  return false;
}

}  // namespace

RTS_RESULT AppSrvLoadBootproject(HEADER_TAG* pHeader, PROTOCOL_DATA_UNIT* pduRequest, PROTOCOL_DATA_UNIT* pduReply,
                                 int bReplay, RTS_UI32) {
  if (AppBootBinTagUtil() == nullptr) return ERR_PARAMETER;
  ForEachName(pHeader, pduRequest, pduReply, [&](const char* pszName, BINTAGWRITER* w, RTS_RESULT* pRes) {
    if (!Permitted(pszName, pHeader, w, pduReply, bReplay)) return false;
    if (AppBootGetInt("Bootproject.InvalidateBySetting", 0) != 0 ||
        AppBootGetInt("Bootproject.InvalidateNever", 1) != 0)
      AppBootSetInt(AppBootKey(pszName, ".Load").sz, 1);
    *pRes = AppLoadBootproject(pszName, nullptr);
    return true;
  });
  return ERR_OK;
}

RTS_RESULT AppSrvRegisterBootproject(HEADER_TAG* pHeader, PROTOCOL_DATA_UNIT* pduRequest,
                                     PROTOCOL_DATA_UNIT* pduReply, int bReplay, RTS_UI32) {
  if (AppBootBinTagUtil() == nullptr) return ERR_PARAMETER;
  ForEachName(pHeader, pduRequest, pduReply, [&](const char* pszName, BINTAGWRITER* w, RTS_RESULT* pRes) {
    if (!Permitted(pszName, pHeader, w, pduReply, bReplay)) return false;
    *pRes = AppRegisterBootproject(pszName);
    AppBootSetInt(AppBootKey(pszName, ".FirstLoadInitRetains").sz, 1);
    return true;
  });
  return ERR_OK;
}

RTS_RESULT AppSrvCheckFileConsistency(HEADER_TAG* pHeader, PROTOCOL_DATA_UNIT* pduRequest,
                                      PROTOCOL_DATA_UNIT* pduReply, int, RTS_UI32) {
  if (AppBootBinTagUtil() == nullptr) return ERR_PARAMETER;
  BINTAGREADER r;
  BINTAGWRITER w;
  Begin(pHeader, pduRequest, pduReply, &r, &w);
  RTS_UI32 ulTag = 0;
  while (BTagEnterNext(AppBootBinTagUtil(), &r, 0, &ulTag)) {
    RTS_UI8* p = nullptr;
    RTS_UI32 n = 0;
    if (ulTag != 0 || AppBootBinTagUtil()->IBTagReaderGetContent(&r, &p, &n) != ERR_OK || n < 4) continue;
    APPLICATION* pApp = AppFindApplicationBySessionId(AppBootU32(p), nullptr);
    if (pApp == nullptr) {
      AppBootWriteU16(&w, 1, APP_SRV_UNKNOWN_SESSION);
      continue;
    }
    RTS_UI32 ulBoot = 0, ulArchive = 0;
    AppCheckFileConsistency(pApp, &ulBoot, &ulArchive);
    RTS_UI16 aus[2] = {static_cast<RTS_UI16>(ulBoot), static_cast<RTS_UI16>(ulArchive)};
    AppBootBinTagUtil()->IBTagWriteSingleTag(&w, 2, ALIGN_0, 0, aus, sizeof aus);
  }
  RTS_UI8* pOut = nullptr;
  AppBootBinTagUtil()->IBTagWriterFinish(&w, &pOut, &pduReply->ulCount);
  return ERR_OK;
}
