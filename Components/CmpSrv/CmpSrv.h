#pragma once
// The service server: hands every complete request to the handler of its
// service group, with the reply header already written in front of the
// handler's reply buffer, and answers failures with the error tag.

#include "CmpBinTagUtil.h"
#include "CmpItf.h"

#define CMPID_CmpSrv 28
#define CLASSID_CCmpSrv 30
#define CLASSID_CCmpSrv2 43
#define ITFID_ICmpSrv 13
#define CMP_VERSION_CmpSrv 0x03040300

#define SRV_ERROR_TAG 0xFF7F           // the error tag of a failed request
#define SRV_USER_NOTIFY_TAG 0xFF7D     // the user notification's default tag
#define SRV_MAX_PROTOCOL_HANDLERS 5
#define SRV_MAX_SYNC_SERVICES 10
#define SRV_STATIC_GROUPS 24
// Session ids bound to channels: at most this many, and per channel. A
// login finding no room is refused; a binding ends at its logout
// (ServerReleaseSessionId) or with its channel.
#define SRV_MAX_SESSIONS 256
#define SRV_MAX_SESSIONS_PER_CHANNEL 16

// Events of the service server (class 28) and the one it listens to.
#define EVT_CmpSrv_ExecuteOnlineService 0x10001
#define EVT_CmpEventMgr_OpenEvent 0x10003
#define CMPID_CmpEventMgr 91

typedef RTS_RESULT (*PFServiceHandler)(RTS_UI32 ulChannelId, HEADER_TAG* pHeaderTag,
                                       PROTOCOL_DATA_UNIT pduData, PROTOCOL_DATA_UNIT pduSendBuffer);
typedef RTS_RESULT (*PFServiceHandler2)(RTS_HANDLE hRouter, RTS_UI32 ulChannelId, HEADER_TAG* pHeaderTag,
                                        PROTOCOL_DATA_UNIT pduData, PROTOCOL_DATA_UNIT pduSendBuffer);

// The parameter of a request posted to an event-served group: seven
// 32-bit fields, as the board lays them out.
typedef struct {
  RTS_UI32 ulChannelId;
  Ptr32<HEADER_TAG> pHeaderTag;
  Ptr32<RTS_UI8> pRequest;
  RTS_UI32 ulRequestLen;
  Ptr32<RTS_UI8> pReply;
  RTS_UI32 ulReplyLen;
  RTS_UI32 Result;      // preset to 770; the callback that serves sets it
} EVTPARAM_CmpSrv;
static_assert(sizeof(EVTPARAM_CmpSrv) == 28, "event-served request record");

#define CMPSRV_API(X)                                                                          \
  X(RTS_RESULT, ServerAppHandleRequest,                                                        \
    (RTS_UI32 ulChannelId, PROTOCOL_DATA_UNIT pduRequest, PROTOCOL_DATA_UNIT pduReply),         \
    (ulChannelId, pduRequest, pduReply))                                                       \
  X(RTS_RESULT, ServerAppHandleRequest2,                                                       \
    (RTS_HANDLE hRouter, RTS_UI32 ulChannelId, PROTOCOL_DATA_UNIT pduRequest,                  \
     PROTOCOL_DATA_UNIT pduReply),                                                             \
    (hRouter, ulChannelId, pduRequest, pduReply))                                              \
  X(RTS_RESULT, ServerRegisterServiceHandler, (RTS_UI32 ulServiceGroup, PFServiceHandler pfHandler), \
    (ulServiceGroup, pfHandler))                                                               \
  X(RTS_RESULT, ServerRegisterServiceHandler2,                                                 \
    (RTS_UI32 ulServiceGroup, PFServiceHandler pfHandler, const char* pszName),                \
    (ulServiceGroup, pfHandler, pszName))                                                      \
  X(RTS_RESULT, ServerRegisterServiceHandler3, (RTS_UI32 ulServiceGroup, PFServiceHandler2 pfHandler), \
    (ulServiceGroup, pfHandler))                                                               \
  X(RTS_RESULT, ServerUnRegisterServiceHandler, (RTS_UI32 ulServiceGroup, PFServiceHandler pfHandler), \
    (ulServiceGroup, pfHandler))                                                               \
  X(RTS_RESULT, ServerRegisterProtocolHandler, (RTS_UI16 usProtocolId, PFServiceHandler pfHandler), \
    (usProtocolId, pfHandler))                                                                 \
  X(RTS_RESULT, ServerRegisterProtocolHandler2,                                                \
    (RTS_UI16 usProtocolId, PFServiceHandler pfHandler, const char* pszName),                  \
    (usProtocolId, pfHandler, pszName))                                                        \
  X(RTS_RESULT, ServerUnRegisterProtocolHandler, (RTS_UI16 usProtocolId, PFServiceHandler pfHandler), \
    (usProtocolId, pfHandler))                                                                 \
  X(RTS_RESULT, ServerFinishRequest, (RTS_UI32 ulChannelId, PROTOCOL_DATA_UNIT pduData),       \
    (ulChannelId, pduData))                                                                    \
  X(RTS_RESULT, ServerGenerateSessionId, (RTS_UI32* pulSessionId), (pulSessionId))             \
  X(RTS_RESULT, ServerSetRedundancyMode, (RTS_I32 bRedundancyMode), (bRedundancyMode))         \
  X(RTS_RESULT, ServerExecuteOnlineService, (void), ())                                        \
  X(RTS_RESULT, ServerHandleRequest,                                                           \
    (RTS_HANDLE hRouter, RTS_UI32 ulChannelId, PROTOCOL_DATA_UNIT pduRequest,                  \
     PROTOCOL_DATA_UNIT pduReply),                                                             \
    (hRouter, ulChannelId, pduRequest, pduReply))                                              \
  X(RTS_RESULT, SrvGetUserNotificationService, (BINTAGWRITER* pWriter, PROTOCOL_DATA_UNIT* pduReply), \
    (pWriter, pduReply))                                                                       \
  X(RTS_RESULT, SrvGetUserNotificationService2,                                                \
    (BINTAGWRITER* pWriter, PROTOCOL_DATA_UNIT* pduReply, RTS_UI32 ulTagId),                   \
    (pWriter, pduReply, ulTagId))                                                              \
  X(RTS_RESULT, ServerReleaseSessionId, (RTS_UI32 ulChannelId, RTS_UI32 ulSessionId), (ulChannelId, ulSessionId))

CMP_DECLARE_API(CMPSRV_API)
CMP_DECLARE_ITF(ICmpSrv, CMPSRV_API)
CMP_DECLARE_ENTRY(CmpSrv)
