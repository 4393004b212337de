#pragma once
// The handler of service group 2: its registration with the service
// server, the choice between answering at once and answering from a job,
// the dispatch by service id, the forwarding of other ids to the
// breakpoint and force components, and the report of a crashed job.

#include "CmpApp.h"
#include "SysCpuHandling.h"

#define APP_SRV_GROUP 2
#define APP_SRV_MAX_ID 50  // ids below are dispatched by the table
#define APP_SRV_ASYNC_ENTRIES 10
#define APP_SRV_ASYNC_PRIORITY 128
#define APP_SRV_REPLAY_REPLY_SIZE 1000

// Tags shared by the services of the group.
#define TAG_APP_SESSION_ERROR 0x75
#define TAG_APP_ERROR 0xFF7F
#define ERR_APP_NO_SESSION 0x0502
#define ERR_APP_NO_PROGRAM 0x0504

// A service of the group; the download keeps its result for a replay.
typedef RTS_RESULT (*PFAPP_SERVICE)(HEADER_TAG* pHeader, PROTOCOL_DATA_UNIT* pduRequest,
                                    PROTOCOL_DATA_UNIT* pduReply, int bReplay, RTS_UI32 ulChannelId);

// A request run as a job; one per channel (its id modulo 10).
typedef struct {
  RTS_UI32 hJob;
  HEADER_TAG* pHeader;
  PROTOCOL_DATA_UNIT pduRequest;
  PROTOCOL_DATA_UNIT pduReply;
  RTS_UI32 ulJobState;
  RTS_UI32 ulChannelId;
  APPLICATION* pApp;  // named in a crash report; set by the download
  RTS_I32 bReplay;
  RTS_UI32 ulReplyRoom;  // the reply buffer's size: a crash report is written after a reply
} APP_ASYNC_DATA;

RTS_RESULT AppSrvInit(void);
RTS_RESULT AppSrvExit(void);
void AppSrvReset(PF_CREATEINSTANCE pfCreateInstance);
void AppSrvImport(void);
RTS_RESULT AppServiceHandler(RTS_HANDLE hContext, RTS_UI32 ulChannelId, HEADER_TAG* pHeader,
                             PROTOCOL_DATA_UNIT pduRequest, PROTOCOL_DATA_UNIT pduReply);
RTS_RESULT AppServiceHandlerEx(RTS_HANDLE hContext, HEADER_TAG* pHeader, PROTOCOL_DATA_UNIT pduRequest,
                               PROTOCOL_DATA_UNIT* pduReply, int bReplay, RTS_UI32 ulChannelId);
void AppServiceHandlerAsync(APP_ASYNC_DATA* pEntry);
RTS_RESULT AppSrvAsnycExceptionHandler(RTS_HANDLE hTask, RTS_UI32 ulException, RegContext Context);
// The group's own event of that id, RTS_INVALID_HANDLE when not created.
RTS_HANDLE AppSrvGetEvent(RTS_UI32 ulEventId);
// The entry of that channel, for the download to name its application.
APP_ASYNC_DATA* AppSrvGetAsyncData(RTS_UI32 ulChannelId);
