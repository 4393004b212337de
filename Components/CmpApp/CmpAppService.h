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

// Service ids a service tells apart.
#define APP_SRV_START 16
#define APP_SRV_STOP 17
#define APP_SRV_APP_INFO 41
#define APP_SRV_PROJECT_INFO 49

// A service of the group; the download keeps its result for a replay.
typedef RTS_RESULT (*PFAPP_SERVICE)(HEADER_TAG* pHeader, PROTOCOL_DATA_UNIT* pduRequest,
                                    PROTOCOL_DATA_UNIT* pduReply, int bReplay, RTS_UI32 ulChannelId);

// A request run as a job; one per channel (its id modulo 10). hJob and
// ulJobState: the job of the channel's latest request, as last seen.
typedef struct {
  RTS_UI32 hJob;
  HEADER_TAG* pHeader;  // points at header
  HEADER_TAG header;    // the server's copy lives only during the call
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
// The job body; its parameter is the request's job description.
void AppServiceHandlerAsync(void* pJob);
RTS_RESULT AppSrvAsnycExceptionHandler(RTS_HANDLE hTask, RTS_UI32 ulException, RegContext Context);
// The group's own event of that id, RTS_INVALID_HANDLE when not created.
RTS_HANDLE AppSrvGetEvent(RTS_UI32 ulEventId);
// The entry of that channel, for the download to name its application.
APP_ASYNC_DATA* AppSrvGetAsyncData(RTS_UI32 ulChannelId);

// The services of the group. Each finishes its reply itself and returns 0.
#define APPSRV_SERVICE_ARGS                                                                        \
  HEADER_TAG *pHeader, PROTOCOL_DATA_UNIT *pduRequest, PROTOCOL_DATA_UNIT *pduReply, int bReplay, \
      RTS_UI32 ulChannelId
RTS_RESULT AppSrvLogin(APPSRV_SERVICE_ARGS);
RTS_RESULT AppSrvLogout(APPSRV_SERVICE_ARGS);
RTS_RESULT AppSrvCreateApp(APPSRV_SERVICE_ARGS);
RTS_RESULT AppSrvDeleteApp(APPSRV_SERVICE_ARGS);
RTS_RESULT AppSrvStartStop(APPSRV_SERVICE_ARGS);
RTS_RESULT AppSrvReset(APPSRV_SERVICE_ARGS);
RTS_RESULT AppSrvReadStatus(APPSRV_SERVICE_ARGS);
RTS_RESULT AppSrvGetAreaOffset(APPSRV_SERVICE_ARGS);
RTS_RESULT AppSrvReadApplicationList(APPSRV_SERVICE_ARGS);
RTS_RESULT AppSrvReinitApp(APPSRV_SERVICE_ARGS);
RTS_RESULT AppSrvReadApplicationListWithState(APPSRV_SERVICE_ARGS);
RTS_RESULT AppSrvReadInfo(APPSRV_SERVICE_ARGS);

// Logs a client in: the reply's container 0x81 with the new application
// session, the kept areas; every breakpoint of the application goes.
RTS_RESULT AppLoginApplicationHandler(RTS_UI32 ulUserSession, RTS_UI32 ulChannelId, const char* pszAppName,
                                      BINTAGWRITER* pWriter);
// 0, 0x0500 (the name exists) or 0x0501 (no record), as tag 1 too.
RTS_RESULT AppCreateApplicationHandler(const char* pszAppName, const char* pszParentName, BINTAGWRITER* pWriter,
                                       APPLICATION** ppApp);
RTS_RESULT WriteApplicationInfo(APPLICATION* pApp, BINTAGWRITER* pWriter);
RTS_RESULT WriteProjectInfo(APPLICATION* pApp, BINTAGWRITER* pWriter);
// The services' imports, reset at the entry and taken at the import step.
void AppServicesReset(PF_CREATEINSTANCE pfCreateInstance);
void AppServicesImport(void);
