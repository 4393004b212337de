// The application service group. A request runs in the receiving task, or
// as a job in a worker of the job manager when "AsyncServices" is set;
// the job then answers with ServerFinishRequest itself.
#include "CmpAppService.h"

#include "CmpAppBootproject.h"
#include "CmpAppDownload.h"
#include "CmpAppLifeCycle.h"

#include <cstdarg>
#include <cstring>

#include "CmpAsyncMgr.h"
#include "CmpLog.h"
#include "CmpSrv.h"

#if __has_include("CmpAppBP.h")
#include "CmpAppBP.h"
#define APPSRV_BP_IMPORT(I) I(CmpAppBP)
#define APPSRV_HAVE_BP 1
#else
#define APPSRV_BP_IMPORT(I)
#endif
#if __has_include("CmpAppForce.h")
#include "CmpAppForce.h"
#define APPSRV_FORCE_IMPORT(I) I(CmpAppForce)
#define APPSRV_HAVE_FORCE 1
#else
#define APPSRV_FORCE_IMPORT(I)
#endif

static PF_CREATEINSTANCE s_pfCMCreateInstance = nullptr;
#define APPSRV_IMPORTS(I) \
  I(CmpAsyncMgr)          \
  I(CmpBinTagUtil)        \
  I(CmpEventMgr)          \
  I(CmpSrv)               \
  APPSRV_BP_IMPORT(I)     \
  APPSRV_FORCE_IMPORT(I)
CMP_IMPORT_POINTERS(APPSRV_IMPORTS)

static APP_ASYNC_DATA s_asyncData[APP_SRV_ASYNC_ENTRIES];

// The job description of one request: the job manager reads its parameter
// record and writes its state word until it has released the job, which
// may be after the reply let the channel's next request in. Each entry
// has two, so that request never shares them with the one before it.
typedef struct {
  ASYNCJOB_PARAM param;
  RTS_UI32 ulJobState;
  RTS_UI32 hJob;
  RTS_UI32 bReported;  // a crash of its job was answered
  APP_ASYNC_DATA* pEntry;
} APP_ASYNC_JOB;
#define APP_SRV_JOBS_PER_ENTRY 2
static APP_ASYNC_JOB s_asyncJobs[APP_SRV_ASYNC_ENTRIES][APP_SRV_JOBS_PER_ENTRY];
static RTS_I32 s_bAsyncServices = 0;

static const RTS_UI32 s_aulSrvEventIds[] = {EVT_CreateBootprojectDone, EVT_CreateBootprojectFailed,
                                            EVT_OEMDownloadServiceTag, EVT_OEMRegisteredIecFunction};
#define APPSRV_NUM_OF_EVENTS (sizeof(s_aulSrvEventIds) / sizeof(s_aulSrvEventIds[0]))
static RTS_HANDLE s_ahSrvEvents[APPSRV_NUM_OF_EVENTS];

#define APP_SRV_DOWNLOAD 5
#define APP_SRV_ONLINE_CHANGE 6

// The service of an id below APP_SRV_MAX_ID; null: forwarded.
static PFAPP_SERVICE ServiceOf(RTS_UI16 usService) {
  switch (usService) {
    case 1:
      return AppSrvLogin;
    case 2:
      return AppSrvLogout;
    case 3:
      return AppSrvCreateApp;
    case 4:
      return AppSrvDeleteApp;
    case APP_SRV_DOWNLOAD:
    case APP_SRV_ONLINE_CHANGE:
      return AppSrvDownload;
    case APP_SRV_START:
    case APP_SRV_STOP:
      return AppSrvStartStop;
    case 18:
      return AppSrvReset;
    case 20:
      return AppSrvReadStatus;
    case 23:
      return AppSrvGetAreaOffset;
    case 24:
      return AppSrvReadApplicationList;
    case APP_SRV_CREATE_BOOTPROJECT:
      return AppSrvCreateBootproject;
    case 36:
      return AppSrvReinitApp;
    case 37:
      return AppSrvReadApplicationListWithState;
    case APP_SRV_LOAD_BOOTPROJECT:
      return AppSrvLoadBootproject;
    case APP_SRV_REGISTER_BOOTPROJECT:
      return AppSrvRegisterBootproject;
    case APP_SRV_CHECK_FILE_CONSISTENCY:
      return AppSrvCheckFileConsistency;
    case APP_SRV_APP_INFO:
    case APP_SRV_PROJECT_INFO:
      return AppSrvReadInfo;
    default:
      return nullptr;
  }
}

static void ResetAsyncJobs(void) {
  memset(s_asyncJobs, 0, sizeof s_asyncJobs);
  for (auto& a : s_asyncJobs)
    for (APP_ASYNC_JOB& j : a) j.ulJobState = ASYNCSTATE_REMOVED;
}

// A description of the entry's that the job manager no longer uses: it
// has released the job, or the job's worker crashed (released then).
static APP_ASYNC_JOB* FreeAsyncJob(RTS_UI32 ulChannelId) {
  for (APP_ASYNC_JOB& j : s_asyncJobs[ulChannelId % APP_SRV_ASYNC_ENTRIES]) {
    RTS_UI32 ul = __atomic_load_n(&j.ulJobState, __ATOMIC_SEQ_CST);
    if (ul == ASYNCSTATE_REMOVED || ul == ASYNCSTATE_EXCEPTION) return &j;
  }
  return nullptr;
}

void AppSrvReset(PF_CREATEINSTANCE pfCreateInstance) {
  s_pfCMCreateInstance = pfCreateInstance;
  CMP_IMPORT_RESET(APPSRV_IMPORTS);
  AppServicesReset(pfCreateInstance);
  memset(s_asyncData, 0, sizeof s_asyncData);
  ResetAsyncJobs();
  s_bAsyncServices = 0;
  for (RTS_HANDLE& h : s_ahSrvEvents) h = RTS_INVALID_HANDLE;
}

void AppSrvImport(void) {
  CMP_IMPORT_ALL(APPSRV_IMPORTS);
  AppServicesImport();
}

RTS_HANDLE AppSrvGetEvent(RTS_UI32 ulEventId) {
  for (size_t i = 0; i < APPSRV_NUM_OF_EVENTS; i++)
    if (s_aulSrvEventIds[i] == ulEventId) return s_ahSrvEvents[i];
  return RTS_INVALID_HANDLE;
}

APP_ASYNC_DATA* AppSrvGetAsyncData(RTS_UI32 ulChannelId) { return &s_asyncData[ulChannelId % APP_SRV_ASYNC_ENTRIES]; }

RTS_RESULT AppSrvInit(void) {
  memset(s_asyncData, 0, sizeof s_asyncData);
  ResetAsyncJobs();
  if (pICmpEventMgr != nullptr)
    for (size_t i = 0; i < APPSRV_NUM_OF_EVENTS; i++)
      s_ahSrvEvents[i] = pICmpEventMgr->IEventCreate(s_aulSrvEventIds[i], CMPID_CmpApp, nullptr);
  s_bAsyncServices = AppGetAsyncServices();
  if (pICmpSrv != nullptr) pICmpSrv->IServerRegisterServiceHandler3(APP_SRV_GROUP, AppServiceHandler);
  return ERR_OK;
}

RTS_RESULT AppSrvExit(void) {
  // The server matches the extended handler by its address.
  if (pICmpSrv != nullptr)
    pICmpSrv->IServerUnRegisterServiceHandler(
        APP_SRV_GROUP, reinterpret_cast<PFServiceHandler>(reinterpret_cast<RTS_VOID_FCTPTR>(AppServiceHandler)));
  for (RTS_HANDLE& h : s_ahSrvEvents) {
    if (pICmpEventMgr != nullptr && h != RTS_INVALID_HANDLE) pICmpEventMgr->IEventDelete(h);
    h = RTS_INVALID_HANDLE;
  }
  return ERR_OK;
}

static void FinishReply(RTS_UI32 ulChannelId, PROTOCOL_DATA_UNIT pduReply) {
  if (pICmpSrv != nullptr) pICmpSrv->IServerFinishRequest(ulChannelId, pduReply);
}

// The reply buffer holding only the general error tag with that code.
static void WriteErrorReply(PROTOCOL_DATA_UNIT* pduReply, RTS_UI32 ulRoom, RTS_UI16 usCode) {
  if (pICmpBinTagUtil == nullptr) {
    pduReply->ulCount = 0;
    return;
  }
  BINTAGWRITER w;
  pICmpBinTagUtil->IBTagWriterInit(&w, pduReply->pData, ulRoom);
  pICmpBinTagUtil->IBTagWriteSingleTag(&w, TAG_APP_ERROR, BTAG_ALIGN(4, 2), 0, &usCode, sizeof usCode);
  RTS_UI8* p = nullptr;
  pICmpBinTagUtil->IBTagWriterFinish(&w, &p, &pduReply->ulCount);
}

RTS_RESULT AppServiceHandler(RTS_HANDLE hContext, RTS_UI32 ulChannelId, HEADER_TAG* pHeader,
                             PROTOCOL_DATA_UNIT pduRequest, PROTOCOL_DATA_UNIT pduReply) {
  APP_ASYNC_JOB* pJob = s_bAsyncServices != 0 && pICmpAsyncMgr != nullptr ? FreeAsyncJob(ulChannelId) : nullptr;
  if (pJob != nullptr) {
    APP_ASYNC_DATA* e = AppSrvGetAsyncData(ulChannelId);
    if (pHeader != nullptr) e->header = *pHeader;
    e->pHeader = pHeader != nullptr ? &e->header : nullptr;
    e->pduRequest = pduRequest;
    e->pduReply = pduReply;
    e->ulReplyRoom = pduReply.ulCount;
    e->ulChannelId = ulChannelId;
    e->bReplay = 0;
    e->hJob = 0xFFFFFFFFu;
    e->ulJobState = ASYNCSTATE_WAITING;
    pJob->pEntry = e;
    pJob->hJob = 0xFFFFFFFFu;
    pJob->bReported = 0;
    pJob->param.ulKey = 0;
    pJob->param.ulCmpId = 0;
    pJob->param.ulPriority = APP_SRV_ASYNC_PRIORITY;
    pJob->param.hHandle = 0xFFFFFFFFu;
    pJob->param.bEnd = 0;
    ASYNCJOB_INFO2 info = {};
    bool bFits = Addr32From(reinterpret_cast<void*>(AppServiceHandlerAsync), &info.pfJob) &&
                 Addr32From(pJob, &info.ulParam) && info.pulState.set(&pJob->ulJobState) &&
                 info.pJobParam.set(&pJob->param) &&
                 Addr32From(reinterpret_cast<void*>(AppSrvAsnycExceptionHandler), &info.pfException) &&
                 info.phJob.set(&pJob->hJob);
    info.ulMode = ASYNCJOB_MODE_TASK;
    if (bFits && pICmpAsyncMgr->IAsyncAdd2(&info) == ERR_OK && pJob->hJob != 0xFFFFFFFFu) {
      e->hJob = pJob->hJob;
      return ERR_PENDING;
    }
    // Not added: the description is free again.
    pJob->ulJobState = ASYNCSTATE_REMOVED;
  }
  PROTOCOL_DATA_UNIT pduLocal = pduReply;
  RTS_RESULT r = AppServiceHandlerEx(hContext, pHeader, pduRequest, &pduLocal, 0, ulChannelId);
  if (r == ERR_OK) FinishReply(ulChannelId, pduLocal);
  return r;
}

void AppServiceHandlerAsync(void* pParam) {
  APP_ASYNC_JOB* pJob = static_cast<APP_ASYNC_JOB*>(pParam);
  APP_ASYNC_DATA* e = pJob->pEntry;
  RTS_RESULT r = AppServiceHandlerEx(nullptr, e->pHeader, e->pduRequest, &e->pduReply, e->bReplay, e->ulChannelId);
  // The pending request gets what the server gives a synchronous one.
  if (r != ERR_OK) WriteErrorReply(&e->pduReply, e->ulReplyRoom, static_cast<RTS_UI16>(r));
  // The job is done and let go before the reply: the reply lets the
  // client's next request into this entry at once.
  RTS_UI32 ulChannelId = e->ulChannelId;
  PROTOCOL_DATA_UNIT pduReply = e->pduReply;
  e->ulJobState = ASYNCSTATE_DONE;
  __atomic_store_n(&pJob->ulJobState, ASYNCSTATE_DONE, __ATOMIC_SEQ_CST);
  if (pICmpAsyncMgr != nullptr) pICmpAsyncMgr->IAsyncRemove(AsyncJobHandle(pJob->hJob));
  FinishReply(ulChannelId, pduReply);
}

RTS_RESULT AppServiceHandlerEx(RTS_HANDLE hContext, HEADER_TAG* pHeader, PROTOCOL_DATA_UNIT pduRequest,
                               PROTOCOL_DATA_UNIT* pduReply, int bReplay, RTS_UI32 ulChannelId) {
  if (pduReply == nullptr || pHeader == nullptr || pduRequest.ulCount < pHeader->ulContentSize)
    return ERR_PARAMETER;
  RTS_UI16 usService = pHeader->usServiceId;
  RTS_RESULT rDownload = ERR_OK;
  PFAPP_SERVICE pf = usService < APP_SRV_MAX_ID ? ServiceOf(usService) : nullptr;
  if (pf != nullptr) {
    RTS_RESULT r = pf(pHeader, &pduRequest, pduReply, bReplay, ulChannelId);
    if (usService == APP_SRV_DOWNLOAD || usService == APP_SRV_ONLINE_CHANGE) rDownload = r;
  } else {
    // 24 is these components' answer for an id that is not theirs. They
    // write the length of their reply back into the reply buffer.
    RTS_RESULT r = ERR_NOT_SUPPORTED;
#ifdef APPSRV_HAVE_BP
    if (pICmpAppBP != nullptr)
      r = pICmpAppBP->IAppBPServiceHandler2(hContext, ulChannelId, pHeader, pduRequest, pduReply);
#endif
#ifdef APPSRV_HAVE_FORCE
    if (r == ERR_NOT_SUPPORTED && pICmpAppForce != nullptr)
      r = pICmpAppForce->IAppForceServiceHandler2(hContext, ulChannelId, pHeader, pduRequest, pduReply);
#endif
    (void)hContext;
    if (r == ERR_NOT_SUPPORTED) return ERR_NO_APPLICATION_SERVICE;
  }
  return bReplay != 0 ? rDownload : ERR_OK;
}

RTS_RESULT AppSrvAsnycExceptionHandler(RTS_HANDLE, RTS_UI32, RegContext Context) {
  APP_ASYNC_DATA* e = nullptr;
  for (auto& a : s_asyncJobs)
    for (APP_ASYNC_JOB& j : a)
      if (e == nullptr && j.ulJobState == ASYNCSTATE_EXCEPTION && j.bReported == 0 && j.pEntry != nullptr) {
        j.bReported = 1;
        e = j.pEntry;
        e->ulJobState = ASYNCSTATE_EXCEPTION;
      }
  RTS_UI16 usArea = 0;
  RTS_UI32 ulOffset = 0;
  void* pIP = reinterpret_cast<void*>(static_cast<uintptr_t>(Context.IP));
  if (e != nullptr && e->pApp != nullptr && AppGetAreaOffsetByAddress(e->pApp, pIP, &usArea, &ulOffset) == ERR_OK)
    AppLog(LOG_EXCEPTION, 1, 36,
        "*EXCEPTION* Async application service: application=<app>%s</app>, area=<area>%d</area>, "
        "offset=<offset>0x%x</offset>, IP=<address>0x%x</address>",
        e->pApp->szName, static_cast<int>(usArea), ulOffset, Context.IP);
  else
    AppLog(LOG_EXCEPTION, 1, 36,
        "*EXCEPTION* Async application service: application=<app>UNKNOWN</app>, area=<area>undefined</area>, "
        "offset=<offset>undefined</offset>, IP=<address>0x%x</address>",
        Context.IP);
  if (e == nullptr) return ERR_OK;
  WriteErrorReply(&e->pduReply, e->ulReplyRoom, 1);
  FinishReply(e->ulChannelId, e->pduReply);
  return ERR_OK;
}

APPLICATION* AppSrvGetApplication(PROTOCOL_DATA_UNIT* pduSendBuffer, BINTAGREADER*, BINTAGWRITER* pWriter,
                                  RTS_UI32 ulSessionId) {
  APPLICATION* pApp = AppFindApplicationBySessionId(ulSessionId, nullptr);
  RTS_UI16 usCode = ERR_APP_NO_SESSION;
  if (pApp != nullptr) {
    int bLoaded = 0;
    AppIsProgramLoaded(pApp, &bLoaded);
    if (bLoaded) return pApp;
    usCode = ERR_APP_NO_PROGRAM;
  }
  // Whatever was written before is dropped: the reply is the error alone.
  if (pWriter != nullptr && pduSendBuffer != nullptr && pICmpBinTagUtil != nullptr) {
    pICmpBinTagUtil->IBTagWriterInit(pWriter, pduSendBuffer->pData, pduSendBuffer->ulCount);
    pICmpBinTagUtil->IBTagWriteSingleTag(pWriter, TAG_APP_SESSION_ERROR, BTAG_ALIGN(4, 2), 0, &usCode,
                                         sizeof usCode);
    RTS_UI8* p = nullptr;
    pICmpBinTagUtil->IBTagWriterFinish(pWriter, &p, &pduSendBuffer->ulCount);
  }
  return nullptr;
}
