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

// Logs for component 2.
void AppLog(int iClass, RTS_RESULT iError, int iInfo, const char* pszFormat, ...);
void AppRegistryLock(void);
void AppRegistryUnlock(void);
void AppPostEvent(RTS_UI32 ulEventId, RTS_UI16 usParamId, void* pRecord);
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
