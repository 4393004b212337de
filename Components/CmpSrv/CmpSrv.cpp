#include "CmpSrv.h"

#include <sys/random.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "CmpChannelServer.h"
#include "CmpEventMgr.h"
#include "CmpLog.h"
#include "CmpSettings.h"
#include "CmpUserMgr.h"
#include "SysSem.h"
#include "SysTime.h"

#if __has_include("CM.h")
#include "CM.h"
#define SRV_HAVE_CMGETCMPNAME 1
#endif
#if __has_include("taskLib.h") && __has_include("sysLib.h")
#include "sysLib.h"
#include "taskLib.h"
#define SRV_HAVE_TASKDELAY 1
#endif

CMP_CM_STATICS

#define CMPSRV_IMPORTS(I) I(CmpChannelServer) I(CmpEventMgr) I(CmpLog) I(CmpSettings) I(CmpUserMgr) I(SysTime)
CMP_IMPORT_POINTERS(CMPSRV_IMPORTS)

static const char s_szSection[] = "CmpSrv";

// One registered service group.
typedef struct tagSrvGroup {
  RTS_UI32 ulServiceGroup;
  PFServiceHandler pfHandler;
  PFServiceHandler2 pfHandler2;   // preferred when set
  RTS_HANDLE hEvent;              // event-served group, else invalid
  struct tagSrvGroup* pNext;
  RTS_I32 bHeap;
} SrvGroup;

// Static room for the usual groups; more come from the heap, one at a time.
static SrvGroup s_StaticGroups[SRV_STATIC_GROUPS];
static SrvGroup* s_pGroups;      // in registration order
static SrvGroup* s_pFreeGroups;
static RTS_I32 s_bGroupsReady;
static ISysSem* s_pGroupLock;  // guards the groups; a request's handler runs under it

typedef struct {
  RTS_UI16 usProtocolId;
  PFServiceHandler pfHandler;
} SrvProtocolHandler;
static SrvProtocolHandler s_ProtocolHandler[SRV_MAX_PROTOCOL_HANDLERS];
static int s_nProtocolHandlers;

typedef struct {
  RTS_UI32 ulServiceGroup;
  RTS_UI32 ulServiceId;
} SrvSyncService;
static volatile RTS_I32 s_bRedundancyMode;
static volatile RTS_I32 s_bExecuteService = 1;
static SrvSyncService s_SyncServices[SRV_MAX_SYNC_SERVICES];
static RTS_UI16 s_usNumOfSyncServices;
static RTS_UI32 s_WaitTime = 1000;
static RTS_HANDLE s_hEventExecuteOnlineService = RTS_INVALID_HANDLE;
static RTS_HANDLE s_hEventOpenEvent = RTS_INVALID_HANDLE;
static RTS_HANDLE s_hEventChannelClosed = RTS_INVALID_HANDLE;
// The channel server's event for a closed channel (its class is its
// component id); the parameter starts with the channel handle.
#define SRV_CMPID_CHANNEL_SERVER 10
#define SRV_EVT_CHANNEL_CLOSED 0x10001

// Session ids and the channel each was drawn on. An id is honoured only
// on its own channel, so a client cannot take over another's session by
// naming its id; the binding ends with the channel.
typedef struct {
  RTS_UI32 ulSessionId;
  RTS_UI32 ulChannelId;
} SrvSession;
static SrvSession s_Sessions[SRV_MAX_SESSIONS];
static int s_nSessions;
static ISysSem* s_pSessionLock;
// The channel of the request being served; ids drawn outside a request
// belong to no channel.
static RTS_I32 s_bInRequest;
static RTS_UI32 s_ulRequestChannel;

/* ---- helpers ---------------------------------------------------------- */

static void GroupLock(void) {
  if (s_pGroupLock != nullptr) s_pGroupLock->ISysSemEnter();
}
static void GroupUnlock(void) {
  if (s_pGroupLock != nullptr) s_pGroupLock->ISysSemLeave();
}

static SrvGroup* FindGroup(RTS_UI32 ulServiceGroup) {
  for (SrvGroup* g = s_pGroups; g != nullptr; g = g->pNext)
    if (g->ulServiceGroup == ulServiceGroup) return g;
  return nullptr;
}

static SrvGroup* TakeGroupRecord(void) {
  SrvGroup* g = s_pFreeGroups;
  if (g != nullptr) {
    s_pFreeGroups = g->pNext;
  } else {
    g = static_cast<SrvGroup*>(calloc(1, sizeof(SrvGroup)));
    if (g == nullptr) return nullptr;
    g->bHeap = 1;
  }
  RTS_I32 bHeap = g->bHeap;
  memset(g, 0, sizeof(*g));
  g->bHeap = bHeap;
  g->hEvent = RTS_INVALID_HANDLE;
  return g;
}

static void AppendGroup(SrvGroup* g) {
  SrvGroup** pp = &s_pGroups;
  while (*pp != nullptr) pp = &(*pp)->pNext;
  g->pNext = nullptr;
  *pp = g;
}

static void PutGroupRecord(SrvGroup* g) {
  g->pNext = s_pFreeGroups;
  s_pFreeGroups = g;
}

static RTS_RESULT RegisterGroup(RTS_UI32 ulServiceGroup, PFServiceHandler pf, PFServiceHandler2 pf2) {
  if (!s_bGroupsReady) return ERR_NOTINITIALIZED;
  // A group without a handler would be found and then called through null.
  if (pf == nullptr && pf2 == nullptr) return ERR_PARAMETER;
  GroupLock();
  RTS_RESULT r = ERR_OK;
  if (FindGroup(ulServiceGroup) != nullptr) {
    r = ERR_DUPLICATE;
  } else {
    SrvGroup* g = TakeGroupRecord();
    if (g == nullptr) {
      r = ERR_NOMEMORY;
    } else {
      g->ulServiceGroup = ulServiceGroup;
      g->pfHandler = pf;
      g->pfHandler2 = pf2;
      AppendGroup(g);
    }
  }
  GroupUnlock();
  return r;
}

static void LogError(RTS_UI32 ulInfoId, const char* pszText, RTS_UI32 ulValue) {
  if (pICmpLog != nullptr) pICmpLog->ILogAdd(nullptr, CMPID_CmpSrv, 4, 2, static_cast<int>(ulInfoId), pszText, ulValue);
}

static RTS_UI32 TimeMs(void) { return pISysTime != nullptr ? pISysTime->ISysTimeGetMs() : 0; }

static void SleepMs(RTS_UI32 ulMs) {
#ifdef SRV_HAVE_TASKDELAY
  int ticks = static_cast<int>((static_cast<RTS_UI64>(sysClkRateGet()) * ulMs + 999) / 1000);
  taskDelay(ticks > 0 ? ticks : 1);
#else
  (void)ulMs;
#endif
}

// The request's header, as far as the received bytes hold it.
static void ReadRequestHeader(const PROTOCOL_DATA_UNIT& pduRequest, HEADER_TAG* pHeader) {
  memset(pHeader, 0, sizeof(*pHeader));
  RTS_UI32 n = pduRequest.pData == nullptr ? 0 : pduRequest.ulCount;
  memcpy(pHeader, pduRequest.pData, n < 16 ? n : 16);
  if (pHeader->usHeaderSize >= 16 && n >= 20) memcpy(&pHeader->usServiceGroupHigh, pduRequest.pData + 16, 4);
  else {
    pHeader->usServiceGroupHigh = 0;
    pHeader->usReserved = 0;
  }
}

// The error tag with the result's low 16 bits; an empty reply when even
// that does not fit.
static PROTOCOL_DATA_UNIT WriteErrorTag(PROTOCOL_DATA_UNIT pduReply, RTS_RESULT result) {
  BINTAGWRITER w;
  PROTOCOL_DATA_UNIT out = {pduReply.pData, 0};
  RTS_UI16 code = static_cast<RTS_UI16>(result & 0xFFFF);
  if (BTagWriterInit(&w, pduReply.pData, pduReply.ulCount) != ERR_OK) return out;
  if (BTagWriteSingleTag(&w, SRV_ERROR_TAG, BTAG_ALIGN(4, 2), 0, &code, sizeof(code)) != ERR_OK) return out;
  RTS_UI8* p = nullptr;
  RTS_UI32 n = 0;
  if (BTagWriterFinish(&w, &p, &n) == ERR_OK) out.ulCount = n;
  return out;
}

static EventParam MakeEventParam(RTS_UI32 ulEventId, void* pParam) {
  EventParam ep;
  ep.ulEvent = ulEventId;
  ep.ulProvider = CMPID_CmpSrv;
  ep.usParamKind = 1;
  ep.usParamVersion = 1;
  ep.pParamData.set(pParam);
  return ep;
}

static void WaitForExecuteTrigger(PROTOCOL_DATA_UNIT* pduRequest, const HEADER_TAG& hdr) {
  if (!s_bRedundancyMode || pICmpEventMgr == nullptr) return;
  for (RTS_UI16 i = 0; i < s_usNumOfSyncServices && i < SRV_MAX_SYNC_SERVICES; i++) {
    if (s_SyncServices[i].ulServiceGroup != hdr.usServiceGroup || s_SyncServices[i].ulServiceId != hdr.usServiceId)
      continue;
    if (s_hEventExecuteOnlineService != RTS_INVALID_HANDLE) {
      EventParam ep = MakeEventParam(EVT_CmpSrv_ExecuteOnlineService, pduRequest);
      pICmpEventMgr->IEventPost(s_hEventExecuteOnlineService, &ep);
    }
    RTS_UI32 start = TimeMs();
    RTS_UI32 slept = 0;
    while (!s_bExecuteService) {
      RTS_UI32 elapsed = pISysTime != nullptr ? TimeMs() - start : slept;
      if (elapsed > s_WaitTime) {
        LogError(0, "Service execution time too short=<time>%d</time>", elapsed);
        break;
      }
      SleepMs(5);
      slept += 5;
    }
    s_bExecuteService = 0;
    return;
  }
}

/* ---- sessions ---------------------------------------------------------- */

static void SessionLock(void) {
  if (s_pSessionLock != nullptr) s_pSessionLock->ISysSemEnter();
}
static void SessionUnlock(void) {
  if (s_pSessionLock != nullptr) s_pSessionLock->ISysSemLeave();
}

// Channel ids are compared in their low 16 bits, as the channel-closed
// event carries them.
static bool SameChannel(RTS_UI32 a, RTS_UI32 b) { return (a & 0xFFFF) == (b & 0xFFFF); }

static int FindSession(RTS_UI32 ulSessionId) {
  for (int i = 0; i < s_nSessions; i++)
    if (s_Sessions[i].ulSessionId == ulSessionId) return i;
  return -1;
}

static bool SessionOnChannel(RTS_UI32 ulSessionId, RTS_UI32 ulChannelId) {
  SessionLock();
  int i = FindSession(ulSessionId);
  bool bOk = i >= 0 && SameChannel(s_Sessions[i].ulChannelId, ulChannelId);
  SessionUnlock();
  return bOk;
}

static void SessionDrop(int i) { s_Sessions[i] = s_Sessions[--s_nSessions]; }

// Room for one more binding of the channel: none when the channel holds
// as many as it may or the table is full. A new session never pushes out
// another one, which would end a working client's login.
static bool SessionHasRoom(RTS_UI32 ulChannelId) {
  if (s_nSessions >= SRV_MAX_SESSIONS) return false;
  int nOfChannel = 0;
  for (int i = 0; i < s_nSessions; i++)
    if (SameChannel(s_Sessions[i].ulChannelId, ulChannelId)) nOfChannel++;
  return nOfChannel < SRV_MAX_SESSIONS_PER_CHANNEL;
}

static void SessionEndUser(RTS_UI32 ulSessionId) {
  if (ulSessionId != 0 && pICmpUserMgr != nullptr) pICmpUserMgr->IUserMgrLogoutBySessionId(ulSessionId);
}

static void SessionRequestBegin(RTS_UI32 ulChannelId) {
  SessionLock();
  s_bInRequest = 1;
  s_ulRequestChannel = ulChannelId;
  SessionUnlock();
}

static void SessionRequestEnd(void) {
  SessionLock();
  s_bInRequest = 0;
  SessionUnlock();
}

// The channel is gone: so are its sessions, and the users bound to them.
static void OnChannelClosed(EventParam* pEventParam) {
  if (pEventParam == nullptr || pEventParam->pParamData.get() == nullptr) return;
  RTS_UI32 ulHandle = 0;
  memcpy(&ulHandle, pEventParam->pParamData.get(), sizeof(ulHandle));
  RTS_UI32 ulGone[SRV_MAX_SESSIONS];
  int nGone = 0;
  SessionLock();
  for (int i = 0; i < s_nSessions;) {
    if (SameChannel(s_Sessions[i].ulChannelId, ulHandle)) {
      ulGone[nGone++] = s_Sessions[i].ulSessionId;
      SessionDrop(i);
    } else {
      i++;
    }
  }
  SessionUnlock();
  // The user manager is called without our lock held.
  for (int i = 0; i < nGone; i++) SessionEndUser(ulGone[i]);
}

/* ---- API -------------------------------------------------------------- */

RTS_RESULT ServerAppHandleRequest2(RTS_HANDLE hRouter, RTS_UI32 ulChannelId, PROTOCOL_DATA_UNIT pduRequest,
                                   PROTOCOL_DATA_UNIT pduReply) {
  // Without room for the reply header nothing can be answered.
  if (pduReply.pData == nullptr || pduReply.ulCount < BTAG_HEADER_SIZE) return ERR_OK;

  HEADER_TAG hdr;
  ReadRequestHeader(pduRequest, &hdr);
  RTS_UI32 ulGroup = hdr.usServiceGroup;
  if (hdr.usHeaderSize >= 16) ulGroup |= static_cast<RTS_UI32>(hdr.usServiceGroupHigh) << 16;

  HEADER_TAG reply;
  reply.usProtocolId = hdr.usProtocolId;
  reply.usHeaderSize = 16;
  reply.usServiceGroup = static_cast<RTS_UI16>(hdr.usServiceGroup | 0x80);
  reply.usServiceId = hdr.usServiceId;
  reply.ulSessionId = hdr.ulSessionId;
  reply.ulContentSize = 0;
  reply.usServiceGroupHigh = static_cast<RTS_UI16>(ulGroup >> 16);
  reply.usReserved = 0;
  memcpy(pduReply.pData, &reply, sizeof(reply));
  PROTOCOL_DATA_UNIT pduReplyContent = {pduReply.pData + BTAG_HEADER_SIZE, pduReply.ulCount - BTAG_HEADER_SIZE};

  // Header and content must lie within the bytes received: a request that
  // claims more never reaches a handler.
  RTS_UI64 ulEnd = static_cast<RTS_UI64>(hdr.usHeaderSize) + 4 + hdr.ulContentSize;
  bool bComplete = pduRequest.pData != nullptr && pduRequest.ulCount >= 16 && hdr.usHeaderSize >= 12 &&
                   ulEnd <= pduRequest.ulCount;
  RTS_RESULT result = ERR_PARAMETER;
  if (bComplete) {
    // Handlers get the header as read, with the session id cleared when
    // it was drawn on another channel or never drawn: such a request is
    // served as one without a session. The received bytes stay as they are.
    HEADER_TAG hdrHandler = hdr;
    if (hdr.ulSessionId != 0 && !SessionOnChannel(hdr.ulSessionId, ulChannelId)) hdrHandler.ulSessionId = 0;
    HEADER_TAG* pHeader = &hdrHandler;
    PROTOCOL_DATA_UNIT pduContent = {pduRequest.pData + hdr.usHeaderSize + 4, hdr.ulContentSize};
    WaitForExecuteTrigger(&pduRequest, hdr);
    SessionRequestBegin(ulChannelId);

    result = ERR_FAILED;
    PFServiceHandler pfProtocol = nullptr;
    for (int i = 0; i < s_nProtocolHandlers; i++) {
      if (s_ProtocolHandler[i].pfHandler != nullptr && s_ProtocolHandler[i].usProtocolId == hdr.usProtocolId) {
        pfProtocol = s_ProtocolHandler[i].pfHandler;
        break;
      }
    }
    if (pfProtocol != nullptr) {
      GroupLock();
      result = pfProtocol(ulChannelId, pHeader, pduContent, pduReplyContent);
      GroupUnlock();
    } else {
      result = ERR_SERVICE_GROUP_NOT_REGISTERED;
      GroupLock();
      SrvGroup* g = s_bGroupsReady ? FindGroup(ulGroup) : nullptr;
      if (g != nullptr && g->hEvent != RTS_INVALID_HANDLE) {
        if (pICmpEventMgr != nullptr) {
          EVTPARAM_CmpSrv p;
          p.ulChannelId = ulChannelId;
          p.pHeaderTag.set(pHeader);
          p.pRequest.set(pduContent.pData);
          p.ulRequestLen = pduContent.ulCount;
          p.pReply.set(pduReplyContent.pData);
          p.ulReplyLen = pduReplyContent.ulCount;
          p.Result = ERR_NO_APPLICATION_SERVICE;
          EventParam ep = MakeEventParam(ulGroup, &p);
          pICmpEventMgr->IEventPost(g->hEvent, &ep);
          result = p.Result;
          PROTOCOL_DATA_UNIT pduOut = {p.pReply.get(), p.ulReplyLen};
          if (result != ERR_OK) {
            pduOut = hdr.usProtocolId == BTAG_PROTOCOL_SERVICE ? WriteErrorTag(pduReplyContent, result)
                                                                 : PROTOCOL_DATA_UNIT{pduReplyContent.pData, 0};
          }
          ServerFinishRequest(ulChannelId, pduOut);
          GroupUnlock();
          SessionRequestEnd();
          return ERR_OK;
        }
      } else if (g != nullptr && g->pfHandler2 != nullptr) {
        result = g->pfHandler2(hRouter, ulChannelId, pHeader, pduContent, pduReplyContent);
      } else if (g != nullptr && g->pfHandler != nullptr) {
        result = g->pfHandler(ulChannelId, pHeader, pduContent, pduReplyContent);
      }
      GroupUnlock();
    }
    SessionRequestEnd();
  }

  if (result != ERR_OK && result != ERR_PENDING) {
    PROTOCOL_DATA_UNIT pduOut = hdr.usProtocolId == BTAG_PROTOCOL_SERVICE
                                    ? WriteErrorTag(pduReplyContent, result)
                                    : PROTOCOL_DATA_UNIT{pduReplyContent.pData, 0};
    ServerFinishRequest(ulChannelId, pduOut);
  }
  return ERR_OK;
}

RTS_RESULT ServerAppHandleRequest(RTS_UI32 ulChannelId, PROTOCOL_DATA_UNIT pduRequest, PROTOCOL_DATA_UNIT pduReply) {
  return ServerAppHandleRequest2(RTS_INVALID_HANDLE, ulChannelId, pduRequest, pduReply);
}

RTS_RESULT ServerHandleRequest(RTS_HANDLE hRouter, RTS_UI32 ulChannelId, PROTOCOL_DATA_UNIT pduRequest,
                               PROTOCOL_DATA_UNIT pduReply) {
  HEADER_TAG hdr;
  ReadRequestHeader(pduRequest, &hdr);
  RTS_UI64 ulEnd = static_cast<RTS_UI64>(hdr.usHeaderSize) + 4 + hdr.ulContentSize;
  if (pduRequest.pData == nullptr || pduRequest.ulCount < 16 || hdr.usHeaderSize < 12 || ulEnd > pduRequest.ulCount)
    return ERR_PARAMETER;
  RTS_UI32 ulGroup = hdr.usServiceGroup;
  if (hdr.usHeaderSize >= 16) ulGroup |= static_cast<RTS_UI32>(hdr.usServiceGroupHigh) << 16;
  HEADER_TAG* pHeader = reinterpret_cast<HEADER_TAG*>(pduRequest.pData);
  PROTOCOL_DATA_UNIT pduContent = {pduRequest.pData + hdr.usHeaderSize + 4, hdr.ulContentSize};
  RTS_RESULT result = ERR_FAILED;
  SessionRequestBegin(ulChannelId);
  GroupLock();
  SrvGroup* g = s_bGroupsReady ? FindGroup(ulGroup) : nullptr;
  if (g != nullptr && g->pfHandler2 != nullptr)
    result = g->pfHandler2(hRouter, ulChannelId, pHeader, pduContent, pduReply);
  else if (g != nullptr && g->pfHandler != nullptr)
    result = g->pfHandler(ulChannelId, pHeader, pduContent, pduReply);
  GroupUnlock();
  SessionRequestEnd();
  return result;
}

RTS_RESULT ServerRegisterServiceHandler2(RTS_UI32 ulServiceGroup, PFServiceHandler pfHandler, const char*) {
  return RegisterGroup(ulServiceGroup, pfHandler, nullptr);
}

RTS_RESULT ServerRegisterServiceHandler(RTS_UI32 ulServiceGroup, PFServiceHandler pfHandler) {
  return RegisterGroup(ulServiceGroup, pfHandler, nullptr);
}

RTS_RESULT ServerRegisterServiceHandler3(RTS_UI32 ulServiceGroup, PFServiceHandler2 pfHandler) {
  return RegisterGroup(ulServiceGroup, nullptr, pfHandler);
}

RTS_RESULT ServerUnRegisterServiceHandler(RTS_UI32 ulServiceGroup, PFServiceHandler pfHandler) {
  if (!s_bGroupsReady) return ERR_NOTINITIALIZED;
  RTS_RESULT r = ERR_PARAMETER;
  GroupLock();
  for (SrvGroup** pp = &s_pGroups; *pp != nullptr; pp = &(*pp)->pNext) {
    SrvGroup* g = *pp;
    if (g->ulServiceGroup != ulServiceGroup) continue;
    if (pfHandler != nullptr && (g->pfHandler == pfHandler ||
                                 reinterpret_cast<void*>(g->pfHandler2) == reinterpret_cast<void*>(pfHandler))) {
      *pp = g->pNext;
      PutGroupRecord(g);
      r = ERR_OK;
    }
    break;
  }
  GroupUnlock();
  return r;
}

RTS_RESULT ServerRegisterProtocolHandler2(RTS_UI16 usProtocolId, PFServiceHandler pfHandler, const char*) {
  if (pfHandler == nullptr) return ERR_PARAMETER;
  for (int i = 0; i < s_nProtocolHandlers; i++)
    if (s_ProtocolHandler[i].pfHandler == pfHandler) return ERR_DUPLICATE;
  int slot = -1;
  for (int i = 0; i < s_nProtocolHandlers && slot < 0; i++)
    if (s_ProtocolHandler[i].pfHandler == nullptr) slot = i;
  if (slot < 0) {
    if (s_nProtocolHandlers >= SRV_MAX_PROTOCOL_HANDLERS) return ERR_NOBUFFER;
    slot = s_nProtocolHandlers++;
  }
  s_ProtocolHandler[slot].usProtocolId = usProtocolId;
  s_ProtocolHandler[slot].pfHandler = pfHandler;
  return ERR_OK;
}

RTS_RESULT ServerRegisterProtocolHandler(RTS_UI16 usProtocolId, PFServiceHandler pfHandler) {
  return ServerRegisterProtocolHandler2(usProtocolId, pfHandler, nullptr);
}

RTS_RESULT ServerUnRegisterProtocolHandler(RTS_UI16 usProtocolId, PFServiceHandler pfHandler) {
  for (int i = 0; i < s_nProtocolHandlers; i++) {
    if (s_ProtocolHandler[i].pfHandler != nullptr && s_ProtocolHandler[i].pfHandler == pfHandler &&
        s_ProtocolHandler[i].usProtocolId == usProtocolId) {
      // A cleared entry matches no request, protocol id 0 included.
      s_ProtocolHandler[i].usProtocolId = 0;
      s_ProtocolHandler[i].pfHandler = nullptr;
      return ERR_OK;
    }
  }
  return ERR_PARAMETER;
}

RTS_RESULT ServerFinishRequest(RTS_UI32 ulChannelId, PROTOCOL_DATA_UNIT pduData) {
  if (pICmpChannelServer == nullptr) return ERR_FAILED;
  PROTOCOL_DATA_UNIT pduRequest = {nullptr, 0};
  PROTOCOL_DATA_UNIT pduReply = {nullptr, 0};
  RTS_RESULT r = pICmpChannelServer->INetServerGetRequest(ulChannelId, &pduRequest, &pduReply);
  if (r != ERR_OK) return r;
  if (pduReply.pData == nullptr || pduReply.ulCount < BTAG_HEADER_SIZE) return ERR_FAILED;
  HEADER_TAG* pReply = reinterpret_cast<HEADER_TAG*>(pduReply.pData);
  RTS_UI32 ulHeaderLen = static_cast<RTS_UI32>(pReply->usHeaderSize) + 4;
  if (pduData.pData != pduReply.pData + ulHeaderLen) {
    LogError(1, "Invalid content pointer in call to ServerFinishRequest", 0);
    return ERR_PARAMETER;
  }
  // Never send past the end of the channel's reply buffer.
  if (ulHeaderLen > pduReply.ulCount || pduData.ulCount > pduReply.ulCount - ulHeaderLen) return ERR_PARAMETER;
  pReply->ulContentSize = pduData.ulCount;
  PROTOCOL_DATA_UNIT pduSend = {pduReply.pData, ulHeaderLen + pduData.ulCount};
  return pICmpChannelServer->INetServerFinishRequest(ulChannelId, pduSend);
}

RTS_RESULT ServerGenerateSessionId(RTS_UI32* pulSessionId) {
  if (pulSessionId == nullptr) return ERR_PARAMETER;
  SessionLock();
  if (s_bInRequest && !SessionHasRoom(s_ulRequestChannel)) {
    RTS_UI32 ulChannelId = s_ulRequestChannel;
    SessionUnlock();
    LogError(3, "No session left on channel 0x%x: logins are refused until one logs out", ulChannelId);
    return ERR_NOMEMORY;
  }
  // A session id stands for a logged-in user: it must not be guessable
  // from the time of the login, so it comes from the host's random source,
  // and it is never one that is still bound to a channel.
  for (;;) {
    RTS_UI32 v = 0;
    if (getrandom(&v, sizeof(v), 0) != static_cast<ssize_t>(sizeof(v))) continue;
    v &= 0x7FFF;
    if (v == 0 || v == 17 || FindSession(v) >= 0) continue;
    *pulSessionId = v;
    break;
  }
  if (s_bInRequest) {
    SrvSession& e = s_Sessions[s_nSessions++];
    e.ulSessionId = *pulSessionId;
    e.ulChannelId = s_ulRequestChannel;
  }
  SessionUnlock();
  return ERR_OK;
}

// Only the channel's own binding goes: an id that was dropped with its
// channel may since have been drawn again by another one.
RTS_RESULT ServerReleaseSessionId(RTS_UI32 ulChannelId, RTS_UI32 ulSessionId) {
  SessionLock();
  int i = FindSession(ulSessionId);
  bool bOwn = i >= 0 && SameChannel(s_Sessions[i].ulChannelId, ulChannelId);
  if (bOwn) SessionDrop(i);
  SessionUnlock();
  return bOwn ? ERR_OK : ERR_PARAMETER;
}

RTS_RESULT ServerSetRedundancyMode(RTS_I32 bRedundancyMode) {
  s_bRedundancyMode = bRedundancyMode;
  s_bExecuteService = bRedundancyMode ? 0 : 1;
  return ERR_OK;
}

RTS_RESULT ServerExecuteOnlineService(void) {
  s_bExecuteService = 1;
  return ERR_OK;
}

RTS_RESULT SrvGetUserNotificationService2(BINTAGWRITER* pWriter, PROTOCOL_DATA_UNIT* pduReply, RTS_UI32 ulTagId) {
  if (pICmpLog == nullptr) return ERR_NOT_SUPPORTED;
  if (pWriter == nullptr) return ERR_PARAMETER;
  LogEntry e;
  memset(&e, 0, sizeof(e));
  RTS_RESULT r = pICmpLog->ILogGetUserNotify(&e);
  if (r != ERR_OK) return r;
  if (ulTagId == SRV_USER_NOTIFY_TAG) {
    if (pduReply == nullptr) return ERR_PARAMETER;
    r = BTagWriterInit(pWriter, pduReply->pData, pduReply->ulCount);
    if (r != ERR_OK) return r;
  }
  char szName[33] = {0};
#ifdef SRV_HAVE_CMGETCMPNAME
  if (CMGetCmpName(e.CmpId, szName, sizeof(szName)) != ERR_OK) szName[0] = 0;
#endif
  szName[32] = 0;
  RTS_UI32 ids[4] = {e.CmpId, static_cast<RTS_UI32>(e.iClassId), e.iErrorId, static_cast<RTS_UI32>(e.iInfoId)};
  e.szInfo[sizeof(e.szInfo) - 1] = 0;
  r = BTagWriterStartTag(pWriter, ulTagId, BTAG_ALIGN(4, 0), 0);
  if (r == ERR_OK) r = BTagWriterAppendBlob(pWriter, ids, sizeof(ids));
  if (r == ERR_OK) r = BTagWriterAppendBlob(pWriter, szName, static_cast<RTS_UI32>(strlen(szName)));
  if (r == ERR_OK) r = BTagWriterAppendBlob(pWriter, "|", 1);
  if (r == ERR_OK) r = BTagWriterAppendBlob(pWriter, e.szInfo, static_cast<RTS_UI32>(strlen(e.szInfo)));
  if (r == ERR_OK) r = BTagWriterAppendFillBytes(pWriter, 0, BTAG_ALIGN(4, 0));
  if (r == ERR_OK) r = BTagWriterEndTag(pWriter, ulTagId);
  return r;
}

RTS_RESULT SrvGetUserNotificationService(BINTAGWRITER* pWriter, PROTOCOL_DATA_UNIT* pduReply) {
  return SrvGetUserNotificationService2(pWriter, pduReply, SRV_USER_NOTIFY_TAG);
}

/* ---- hooks ------------------------------------------------------------ */

// Another component opens an event of class 28: the group of that id is
// then served through a new event of ours.
static void OnEventOpened(EventParam* pEventParam) {
  if (pEventParam == nullptr || pEventParam->pParamData.get() == nullptr || pICmpEventMgr == nullptr) return;
  RTS_UI32 ids[2];
  memcpy(ids, pEventParam->pParamData.get(), sizeof(ids));
  RTS_UI32 ulEventId = ids[0];
  if (ids[1] != CMPID_CmpSrv || ulEventId == EVT_CmpSrv_ExecuteOnlineService || !s_bGroupsReady) return;
  GroupLock();
  if (FindGroup(ulEventId) == nullptr) {
    SrvGroup* g = TakeGroupRecord();
    if (g != nullptr) {
      RTS_RESULT r = ERR_OK;
      g->hEvent = pICmpEventMgr->IEventCreate(ulEventId, CMPID_CmpSrv, &r);
      g->ulServiceGroup = ulEventId;
      if (g->hEvent == RTS_INVALID_HANDLE || g->hEvent == nullptr)
        PutGroupRecord(g);
      else
        AppendGroup(g);
    }
  }
  GroupUnlock();
}

static void ReadSettings(void) {
  s_WaitTime = 1000;
  s_usNumOfSyncServices = 0;
  if (pICmpSettings == nullptr) return;
  RTS_I32 v = 1000;
  pICmpSettings->ISettgGetIntValue(s_szSection, "Service.WaitTime", &v, 1000, 0);
  s_WaitTime = static_cast<RTS_UI32>(v);
  for (int n = 0; n < SRV_MAX_SYNC_SERVICES; n++) {
    char szGroup[40], szService[40];
    snprintf(szGroup, sizeof(szGroup), "Service.%d.ServiceGroup", n);
    snprintf(szService, sizeof(szService), "Service.%d.Service", n);
    RTS_I32 group = 0, service = 0;
    if (pICmpSettings->ISettgGetIntValue(s_szSection, szGroup, &group, 0, 0) != ERR_OK ||
        pICmpSettings->ISettgGetIntValue(s_szSection, szService, &service, 0, 0) != ERR_OK)
      break;
    s_SyncServices[n].ulServiceGroup = static_cast<RTS_UI32>(group);
    s_SyncServices[n].ulServiceId = static_cast<RTS_UI32>(service);
    s_usNumOfSyncServices = static_cast<RTS_UI16>(n + 1);
  }
}

static void InitGroups(void) {
  s_pGroups = nullptr;
  s_pFreeGroups = nullptr;
  for (int i = SRV_STATIC_GROUPS - 1; i >= 0; i--) {
    s_StaticGroups[i] = SrvGroup{};
    PutGroupRecord(&s_StaticGroups[i]);
  }
  if (s_pGroupLock == nullptr) s_pGroupLock = SysSemCreateObject(s_pfCMCreateInstance, nullptr);
  if (s_pSessionLock == nullptr) s_pSessionLock = SysSemCreateObject(s_pfCMCreateInstance, nullptr);
  s_nSessions = 0;
  s_bGroupsReady = 1;
}

static void ExitGroups(void) {
  s_bGroupsReady = 0;
  SrvGroup* lists[2] = {s_pGroups, s_pFreeGroups};
  for (SrvGroup* g : lists) {
    while (g != nullptr) {
      SrvGroup* next = g->pNext;
      if (g->bHeap) free(g);
      g = next;
    }
  }
  s_pGroups = nullptr;
  s_pFreeGroups = nullptr;
  if (s_pGroupLock != nullptr) s_pGroupLock->ISysSemDelete();
  s_pGroupLock = nullptr;
  if (s_pSessionLock != nullptr) s_pSessionLock->ISysSemDelete();
  s_pSessionLock = nullptr;
  s_nSessions = 0;
}

static void InitEvents(void) {
  if (pICmpEventMgr == nullptr) return;
  RTS_RESULT r = ERR_OK;
  s_hEventOpenEvent = pICmpEventMgr->IEventOpen(EVT_CmpEventMgr_OpenEvent, CMPID_CmpEventMgr, &r);
  if (s_hEventOpenEvent != RTS_INVALID_HANDLE && s_hEventOpenEvent != nullptr)
    pICmpEventMgr->IEventRegisterCallbackFunction(s_hEventOpenEvent, OnEventOpened, 0);
  s_hEventChannelClosed = pICmpEventMgr->IEventOpen(SRV_EVT_CHANNEL_CLOSED, SRV_CMPID_CHANNEL_SERVER, &r);
  if (s_hEventChannelClosed != RTS_INVALID_HANDLE && s_hEventChannelClosed != nullptr)
    pICmpEventMgr->IEventRegisterCallbackFunction(s_hEventChannelClosed, OnChannelClosed, 0);
  s_hEventExecuteOnlineService = pICmpEventMgr->IEventCreate(EVT_CmpSrv_ExecuteOnlineService, CMPID_CmpSrv, &r);
  if (s_hEventExecuteOnlineService == nullptr) s_hEventExecuteOnlineService = RTS_INVALID_HANDLE;
}

static void ExitEvents(void) {
  if (pICmpEventMgr == nullptr) return;
  if (s_hEventOpenEvent != RTS_INVALID_HANDLE && s_hEventOpenEvent != nullptr) {
    pICmpEventMgr->IEventUnregisterCallbackFunction(s_hEventOpenEvent, OnEventOpened);
    pICmpEventMgr->IEventClose(s_hEventOpenEvent);
  }
  s_hEventOpenEvent = RTS_INVALID_HANDLE;
  if (s_hEventChannelClosed != RTS_INVALID_HANDLE && s_hEventChannelClosed != nullptr) {
    pICmpEventMgr->IEventUnregisterCallbackFunction(s_hEventChannelClosed, OnChannelClosed);
    pICmpEventMgr->IEventClose(s_hEventChannelClosed);
  }
  s_hEventChannelClosed = RTS_INVALID_HANDLE;
  if (s_hEventExecuteOnlineService != RTS_INVALID_HANDLE) pICmpEventMgr->IEventDelete(s_hEventExecuteOnlineService);
  s_hEventExecuteOnlineService = RTS_INVALID_HANDLE;
  GroupLock();
  for (SrvGroup** pp = &s_pGroups; *pp != nullptr;) {
    SrvGroup* g = *pp;
    if (g->hEvent != RTS_INVALID_HANDLE) {
      pICmpEventMgr->IEventDelete(g->hEvent);
      *pp = g->pNext;
      PutGroupRecord(g);
    } else {
      pp = &g->pNext;
    }
  }
  GroupUnlock();
}

static RTS_RESULT HookFunction(RTS_UI32 ulHook, RTS_UINTPTR, RTS_UINTPTR) {
  switch (ulHook) {
    case CH_INIT:
      InitGroups();
      break;
    case CH_INIT3:
      InitEvents();
      ReadSettings();
      break;
    case CH_EXIT2:
      ExitEvents();
      break;
    case CH_EXIT:
      ExitGroups();
      break;
    default:
      break;
  }
  return ERR_OK;
}

static RTS_RESULT ImportFunctions(void) {
  CMP_IMPORT_ALL(CMPSRV_IMPORTS);
  return ERR_OK;
}

static void EntryInit(void) {
  CMP_IMPORT_RESET(CMPSRV_IMPORTS);
  s_hEventChannelClosed = RTS_INVALID_HANDLE;
  s_nSessions = 0;
  s_bInRequest = 0;
  s_bGroupsReady = 0;
  s_pGroups = nullptr;
  s_pFreeGroups = nullptr;
  s_pGroupLock = nullptr;
  s_pSessionLock = nullptr;
  memset(s_ProtocolHandler, 0, sizeof(s_ProtocolHandler));
  s_nProtocolHandlers = 0;
  s_bRedundancyMode = 0;
  s_bExecuteService = 1;
  s_usNumOfSyncServices = 0;
  s_WaitTime = 1000;
  s_hEventExecuteOnlineService = RTS_INVALID_HANDLE;
  s_hEventOpenEvent = RTS_INVALID_HANDLE;
}

CMP_NO_EXPORTS
CMP_VERSION(CMP_VERSION_CmpSrv)

// One object answers both class ids of the server.
CMP_WRAPPER_CLASS(CCmpSrv, ICmpSrv, ITFID_ICmpSrv, CMPSRV_API)
static CCmpSrv* s_pCmpObject = nullptr;
static IBase* CreateInstance(CLASSID cid, RTS_RESULT* pResult) {
  if (cid != CLASSID_CCmpSrv && cid != CLASSID_CCmpSrv2) return nullptr;
  if (s_pCmpObject == nullptr) s_pCmpObject = new CCmpSrv();
  IBase* pBase = static_cast<ICmpSrv*>(s_pCmpObject);
  return static_cast<IBase*>(static_cast<ICmpSrv*>(pBase->QueryInterface(pBase, ITFID_IBase, pResult)));
}
static RTS_RESULT DeleteInstance(IBase* pIBase) {
  if (pIBase != nullptr && pIBase->Release(pIBase) == 0) s_pCmpObject = nullptr;
  return ERR_OK;
}

static void EntryInitAndSecondClass(void) {
  EntryInit();
  if (s_pfCMRegisterClass != nullptr) s_pfCMRegisterClass(CMPID_CmpSrv, CLASSID_CCmpSrv2);
}
CMP_ENTRY_WITH(CmpSrv, CMPID_CmpSrv, CLASSID_CCmpSrv, EntryInitAndSecondClass)
