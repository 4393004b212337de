#pragma once
// What the life cycle of applications takes from the registry: its lock
// and the component's events.

#include "CmpApp.h"

// Stop reasons.
#define APP_STOP_REASON_SHUTDOWN 1
#define APP_STOP_REASON_RESET 2
#define APP_STOP_REASON_EXCEPTION 3
#define APP_STOP_REASON_REQUEST 4
#define APP_STOP_REASON_IEC 5
#define APP_STOP_REASON_DELETE 6
#define APP_STOP_REASON_SINGLE_CYCLE 7

// Operations the component manager can have disabled, and the id that
// stands for IEC code among the refusing components.
#define APP_OPERATION_STOP 1
#define APP_OPERATION_RESET 7
#define APP_REFUSED_BY_IEC 0x1000

// The segment a reset clears, and the exception of a library built for
// another target.
#define APP_SEGMENT_OUTPUTS 8
#define APP_EXCEPTION_LIBRARY_MISMATCH 38
#define APP_EXCEPTION_UNRESOLVED_EXTERNALS 24

// The component that disabled the operation of this component (0: none),
// and the log entry shown to the client for it: "<what> denied on ...".
int AppOperationDisabled(RTS_UI32 ulOperation);
void AppLogDenied(const char* pszWhat, int iInfo, APPLICATION* pApp, int iRefusing);
// Logs for component 2.
void AppLog(int iClass, RTS_RESULT iError, int iInfo, const char* pszFormat, ...);
void AppRegistryLock(void);
void AppRegistryUnlock(void);
void AppPostEvent(RTS_UI32 ulEventId, RTS_UI16 usParamId, void* pRecord, RTS_UI16 usVersion = EVTVERSION_CmpApp);
// The component's debug lock: taken by a stop at the end of a single cycle.
void AppDebugLock(bool bTake);
// Calls the global init function, when there is one, with its 4-byte
// block: 0 warm, 1 cold.
void AppCallGlobalInit(APPLICATION* pApp, RTS_UI32 ulFlag);
// Application code that a request runs in the task serving it (relocation,
// initialisation, copy and property functions) runs guarded as a task
// cycle: a processor fault puts the application in exception, with its
// log line, and the task runs on. The call's result; ERR_EXCEPTION after
// a fault.
RTS_RESULT AppCallIecGuarded(APPLICATION* pApp, RTS_VOID_FCTPTR pf, void* pParam, int iSize);
// Test hook: when set, the guarded call runs it in place of the processor
// call, so that a boot-project fuzz target exercises the loader without
// running the bytes of its input as code. Null in the firmware.
typedef RTS_RESULT (*PF_APP_CALL_IEC)(RTS_VOID_FCTPTR pf, void* pParam, int iSize);
void AppSetCallIecHook(PF_APP_CALL_IEC pf);
// Code at pCode, called guarded by another component (an event callback,
// a driver written in IEC), faulted: the same log line, naming who ran it
// ("by the event manager"), and the application that holds the code goes
// to exception. Found by its name, so that those components need not link
// the application manager.
void AppIecCodeFaulted(void* pCode, RTS_UI32 ulException, const char* pszRunBy);
void AppLifeCycleReset(PF_CREATEINSTANCE pfCreateInstance);
void AppLifeCycleImport(void);
RTS_RESULT AppStartDerivedApplications(APPLICATION* pParent);
RTS_RESULT AppStopDerivedApplications(APPLICATION* pParent, RTS_I32 iTimeoutMs, RTS_UI32 ulStopReason);
RTS_RESULT AppExitDerivedApplications(APPLICATION* pParent, int bKeepData);
RTS_RESULT AppDeleteDerivedApplications(APPLICATION* pParent, int bKeepData);
RTS_RESULT AppExitApplications(int bKeepData);
// The IEC stop: as a job in "StopTask"; false while the previous one is
// still waiting or running (the caller's record stays untouched).
bool AppStopApplicationByIec(APPLICATION* pApp, RTS_RESULT rIncoming, RTS_RESULT* pResult);
RTS_RESULT AppResetDerivedApplications(APPLICATION* pParent, RTS_UI16 usResetOption, RTS_UI32 ulSessionId);
// The IEC reset: as a job in "ResetTask"; 0 once the job is added.
RTS_RESULT AppResetApplicationByIec(APPLICATION* pApp, RTS_UI16 usResetOption, RTS_RESULT rIncoming);
// Deletes an application's boot project (AppDeleteBootproject);
// exchangeable so that tests can see the call.
struct AppNeighbours {
  static RTS_RESULT (*m_pfnDeleteBootproject)(APPLICATION* pApp);
};
