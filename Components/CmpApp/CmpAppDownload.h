#pragma once
// Download and online change: the service that brings compiled code into
// an application (service ids 5 and 6 of group 2, also the replay of a
// boot project), the code initialisation at its end, the switch of the
// code while the IEC tasks of an online change keep running, and the
// consistency sections with which services see whether an IEC task cycle
// ran in between.

#include "CmpApp.h"
#include "CmpAppService.h"

#define APP_SRV_DOWNLOAD 5
#define APP_SRV_ONLINE_CHANGE 6

// Operations the component manager can have disabled.
#define APP_OPERATION_DOWNLOAD 2
#define APP_OPERATION_ONLINE_CHANGE 3

// Results of the download and online change.
#define ERR_APP_DOWNLOAD_REFUSED 1282
#define ERR_APP_RETAIN_MISMATCH 1288
#define ERR_APP_RETAIN_OTHER_LAYOUT 1290
#define ERR_APP_BOOTPROJECT_FAILED 1292
#define ERR_APP_NOT_FINISHED 29

// A place in the application's memory: area index and offset.
typedef struct {
  RTS_UI16 usUnused;
  RTS_UI16 usArea;
  RTS_UI32 ulOffset;
} POU_REF;

// The settings a request is handled with ("CmpApp", read at its start).
typedef struct {
  RTS_I32 bStoreOnlyOnDownload;  // an online download only records the boot project
  RTS_I32 bCreateOnDownload;     // record the download as the boot project
  RTS_I32 bRunInFlash;           // every download is refused
  RTS_I32 bLoadWithRetainMismatch;
  RTS_I32 bFirstLoadInitRetains;  // "<app>.FirstLoadInitRetains"
} APP_DOWNLOAD_SETTINGS;

// The boot-project side of a download; a null member is a step that is
// not taken (no boot project is written while pfCreate is null).
typedef struct {
  RTS_RESULT (*pfCreate)(APPLICATION* pApp, RTS_UI32 ulSessionId);  // with its create-application service
  RTS_RESULT (*pfAppend)(APPLICATION* pApp, HEADER_TAG* pHeader, PROTOCOL_DATA_UNIT* pduRequest);
  RTS_RESULT (*pfClose)(APPLICATION* pApp, int bDiscard);
  RTS_RESULT (*pfDeleteDerived)(APPLICATION* pApp);
  RTS_RESULT (*pfAddSettings)(APPLICATION* pApp);
} APP_BOOTPROJECT_WRITER;
extern APP_BOOTPROJECT_WRITER g_AppBootprojectWriter;

// The settings of a request for that application (null: before it is known).
void AppDownloadReadSettings(APP_DOWNLOAD_SETTINGS* pSettings, const char* pszAppName, int bOnlineChange);
// Whether this download records a boot project: never during a replay,
// and for a derived application only while its parent's is valid.
int AppShouldCreateBootproject(APPLICATION* pApp, int bCreate, int bBootproject);

// Starts a download record of a boot project in the writer: the service
// header (group 2, that service, session 0) and tag 0 holding the session.
RTS_RESULT AppGenerateAppIDService(BINTAGWRITER* pWriter, APPLICATION* pApp, void* pReserved, RTS_UI16 usServiceId,
                                   RTS_UI32 ulSessionId);

// The handler of service ids 5 and 6; for a replay its result is the
// download result, 0 otherwise.
RTS_RESULT AppSrvDownload(HEADER_TAG* pHeader, PROTOCOL_DATA_UNIT* pduRequest, PROTOCOL_DATA_UNIT* pduReply,
                          int bBootproject, RTS_UI32 ulChannelId);

// The finish: references in the order 0x62, 0x60, 0x61, 0x65, 0x64, 0x63,
// 0x6c, 0x6d; the link table holds the ten addresses the areas were linked
// for.
RTS_RESULT AppFinishDownload(APPLICATION* pApp, POU_REF* pCodeInit, POU_REF* pAfterInit, POU_REF* pGlobalInit,
                             POU_REF* pGlobalExit, POU_REF* pLast, POU_REF* pVersion, POU_REF* pBeforeCopy,
                             POU_REF* pRepeatable, int bOnlineChange, int bBootproject);
RTS_RESULT AppFinishDownload2(APPLICATION* pApp, POU_REF* pCodeInit, POU_REF* pAfterInit, POU_REF* pGlobalInit,
                              POU_REF* pGlobalExit, POU_REF* pLast, POU_REF* pVersion, POU_REF* pBeforeCopy,
                              POU_REF* pRepeatable, int bOnlineChange, int bBootproject,
                              const RTS_UI32* pulLinkTable);
RTS_RESULT AppRunAfterDownloadCode(APPLICATION* pApp, POU_REF* pCodeInit, POU_REF* pAfterInit, POU_REF* pGlobalInit,
                                   POU_REF* pGlobalExit, POU_REF* pLast, POU_REF* pVersion, POU_REF* pBeforeCopy,
                                   POU_REF* pRepeatable, int bOnlineChange, int bBootproject,
                                   const RTS_UI32* pulLinkTable);

// One online change's code switch.
#define APP_OC_PENDING 3
typedef struct {
  APPLICATION* pApp;
  RTS_VOID_FCTPTR pfRepeatable;  // null once it ran undisturbed
  RTS_VOID_FCTPTR pfCopy;
  POU_REF* pLast;  // cell of the function run last
  RTS_HANDLE hEvent;
  volatile RTS_UI32 ulStatus;  // 3 pending, 0 done, 1 the last function unresolved
} ONLINE_CHANGE_CODE;

void OnlineChangeCode(ONLINE_CHANGE_CODE* pRecord);
RTS_RESULT OnlineChangeRepeatableCode(ONLINE_CHANGE_CODE* pRecord, int bLock);
RTS_RESULT CopyCodeWithSemaphore(ONLINE_CHANGE_CODE* pRecord);
RTS_RESULT CopyCodeInTaskGap(ONLINE_CHANGE_CODE* pRecord, int bLock);
RTS_RESULT CopyCodeWithIntLock(ONLINE_CHANGE_CODE* pRecord);
void EventTaskGap(EventParam* pEventParam);

// The session ulSessionId of the application has ended (logout or closed
// channel): a download or online change that it began and has not
// finished is ended as a failed one.
RTS_RESULT AppDownloadSessionEnded(APPLICATION* pApp, RTS_UI32 ulSessionId);

// The download part's imports, reset at the entry and taken at the import step.
void AppDownloadReset(PF_CREATEINSTANCE pfCreateInstance);
void AppDownloadImport(void);
