// The life cycle of applications: start, stop, exit and delete, of one
// application, of all and of the derived applications of a parent, each
// with its events in a fixed order and its vetoes.
//
// Walks over several applications hold the registry lock throughout,
// including the events they post.
#include "CmpAppLifeCycle.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "CM.h"
#include "CmpAppBP.h"
#include "CmpAppForce.h"
#include "CmpAsyncMgr.h"
#include "CmpEventMgr.h"
#include "CmpLog.h"
#include "CmpMemPool.h"
#include "CmpUserMgr.h"
#include "SysFile.h"
#include "seams.h"

// The IEC task manager, when the image has it: stop waits for the tasks
// to leave their cycle, exit frees them.
#if __has_include("CmpIecTask.h")
#include "CmpIecTask.h"
#define APPLC_IECTASK_IMPORT(I) I(CmpIecTask)
#define APPLC_HAVE_IECTASK 1
#else
#define APPLC_IECTASK_IMPORT(I)
#endif

// The I/O manager, when the image has it: it learns of exceptions and
// names the application that owns the I/O configuration.
#if __has_include("CmpIoMgr.h")
#include "CmpIoMgr.h"
#define APPLC_IOMGR_IMPORT(I) I(CmpIoMgr)
#define APPLC_HAVE_IOMGR 1
#else
#define APPLC_IOMGR_IMPORT(I)
#endif

static PF_CREATEINSTANCE s_pfCMCreateInstance = nullptr;
#define APPLC_IMPORTS(I) \
  I(CM) I(CmpLog) I(CmpMemPool) I(CmpUserMgr) I(SysFile) I(CmpAsyncMgr) I(CmpAppBP) I(CmpAppForce)    \
  APPLC_IECTASK_IMPORT(I) APPLC_IOMGR_IMPORT(I)
CMP_IMPORT_POINTERS(APPLC_IMPORTS)

void AppLifeCycleReset(PF_CREATEINSTANCE pfCreateInstance) {
  s_pfCMCreateInstance = pfCreateInstance;
  CMP_IMPORT_RESET(APPLC_IMPORTS);
}

void AppLifeCycleImport(void) { CMP_IMPORT_ALL(APPLC_IMPORTS); }

void AppLog(int iClass, RTS_RESULT iError, int iInfo, const char* pszFormat, ...) {
  if (pICmpLog == nullptr) return;
  va_list ap;
  va_start(ap, pszFormat);
  pICmpLog->ILogAddArg(nullptr, CMPID_CmpApp, iClass, iError, iInfo, pszFormat, ap);
  va_end(ap);
}

// Calls f on every application that f's filter takes, in registry order,
// under the registry lock; the walk survives f deleting the one it got.
template <class P, class F>
static void ForEach(P pick, F f) {
  AppRegistryLock();
  APPLICATION* pApp = AppGetFirstApp(nullptr);
  while (pApp != nullptr) {
    APPLICATION* pNext = AppGetNextApp(pApp, nullptr);
    if (pick(pApp)) f(pApp);
    pApp = pNext;
  }
  AppRegistryUnlock();
}

// The same, starting again from the first application after each call:
// for walks whose f deletes applications, derived ones among them. An
// application is offered once.
template <class F>
static void ForEachAgain(F f) {
  std::vector<APPLICATION*> tried;
  AppRegistryLock();
  for (;;) {
    APPLICATION* pApp = AppGetFirstApp(nullptr);
    while (pApp != nullptr && std::find(tried.begin(), tried.end(), pApp) != tried.end())
      pApp = AppGetNextApp(pApp, nullptr);
    if (pApp == nullptr) break;
    tried.push_back(pApp);
    f(pApp);
  }
  AppRegistryUnlock();
}

GLOBAL_SEAM_DEFINE_DEFAULT(AppNeighbours, m_pfnDeleteBootproject, AppDeleteBootproject, "application manager", 8);

// The name of the application that owns the I/O configuration; empty
// when it cannot be told.
struct ConfigOwner {
  char sz[APP_NAME_LEN + 1] = "";
  ConfigOwner() {
#ifdef APPLC_HAVE_IOMGR
    int iLen = static_cast<int>(sizeof sz);
    if (pICmpIoMgr == nullptr || pICmpIoMgr->IIoMgrGetConfigApplication(sz, &iLen) != ERR_OK) sz[0] = '\0';
    sz[sizeof sz - 1] = '\0';
#endif
  }
};

static bool IsChildOf(APPLICATION* pApp, APPLICATION* pParent) {
  return pApp != pParent && pApp->pParent.get() == pParent;
}

/* ---- start ----------------------------------------------------------------- */

RTS_RESULT AppStartApplication(APPLICATION* pApp) {
  if (pApp == nullptr) return ERR_PARAMETER;
  if ((pApp->ulOperatingState & PLC_STATE_EXCEPTION) != 0) return 29;
  if (pApp->ulState == AS_RUN) return ERR_OK;
  EVTPARAM_CmpApp_Deny deny = {};
  deny.pApp.set(pApp);
  AppPostEvent(EVT_DenyStart, EVTPARAMID_CmpApp_Deny, &deny);
  if (deny.bDeny != 0) {
    AppLog(LOG_INFO, 1, 33, "Application <app>%s</app> denied to start <source>event</source>", pApp->szName);
    return ERR_NOT_SUPPORTED;
  }
  EVTPARAM_CmpApp p = {};
  p.pApp.set(pApp);
  AppPostEvent(EVT_PrepareStart, EVTPARAMID_CmpApp, &p);
  pApp->ulState = AS_RUN;
  AppPostEvent(EVT_StartDone, EVTPARAMID_CmpApp, &p);
  return ERR_OK;
}

RTS_RESULT AppStartApplications(void) {
  ForEach([](APPLICATION*) { return true; }, [](APPLICATION* p) { AppStartApplication(p); });
  return ERR_OK;
}

RTS_RESULT AppStartDerivedApplications(APPLICATION* pParent) {
  ForEach([pParent](APPLICATION* p) { return IsChildOf(p, pParent); },
          [](APPLICATION* p) { AppStartApplication(p); });
  return ERR_OK;
}

/* ---- stop ------------------------------------------------------------------ */

int AppOperationDisabled(RTS_UI32 ulOperation) {
  int iDisabled = 0;
  if (pICM != nullptr && pICM->ICMIsOperationDisabled(ulOperation, CMPID_CmpApp, &iDisabled) != ERR_OK) return 0;
  return iDisabled;
}

void AppLogDenied(const char* pszWhat, int iInfo, APPLICATION* pApp, int iRefusing) {
  char szFormat[96];
  snprintf(szFormat, sizeof szFormat, "%s denied on <app>%%s</app> from <cmpid>%s0x%%08x</cmpid>", pszWhat,
           iRefusing == APP_REFUSED_BY_IEC ? "IEC=" : "");
  AppLog(LOG_ERROR | LOG_USER_NOTIFY, 1, iInfo, szFormat, pApp->szName, static_cast<unsigned>(iRefusing));
}

RTS_RESULT AppStopApplication(APPLICATION* pApp, RTS_I32 iTimeoutMs, RTS_UI32 ulStopReason) {
  if (pApp == nullptr) return ERR_PARAMETER;
  // Two tasks ending a single cycle at once set the state one after the other.
  bool bLocked = ulStopReason == APP_STOP_REASON_SINGLE_CYCLE;
  if (bLocked) AppDebugLock(true);
  if (pApp->ulState == AS_STOP) {
    if (bLocked) AppDebugLock(false);
    return ERR_OK;
  }
  if (ulStopReason == APP_STOP_REASON_REQUEST) {
    int iRefusing = AppOperationDisabled(APP_OPERATION_STOP);
    if (iRefusing != 0) {
      AppLogDenied("Stop", 34, pApp, iRefusing);
      return ERR_FAILED;
    }
  }
  EVTPARAM_CmpApp_DenyStop deny = {};
  deny.pApp.set(pApp);
  deny.ulStopReason = ulStopReason;
  AppPostEvent(EVT_DenyStop, EVTPARAMID_CmpApp_DenyStop, &deny);
  if (deny.bDeny != 0) {
    if (bLocked) AppDebugLock(false);
    AppLog(LOG_INFO, 1, 34, "Application <app>%s</app> denied to stop <source>event</source>", pApp->szName);
    return ERR_FAILED;
  }
  EVTPARAM_CmpApp_Stop p = {};
  p.pApp.set(pApp);
  p.ulStopReason = ulStopReason;
  AppPostEvent(EVT_PrepareStop, EVTPARAMID_CmpApp_Stop, &p);
  pApp->ulState = AS_STOP;
  if (bLocked) AppDebugLock(false);
#ifdef APPLC_HAVE_IECTASK
  if (pICmpIecTask != nullptr)
    pICmpIecTask->IIecTasksWaitForStop(pApp, static_cast<RTS_UI32>(iTimeoutMs), static_cast<int>(ulStopReason));
#endif
#ifdef APPLC_HAVE_IOMGR
  if (ulStopReason == APP_STOP_REASON_EXCEPTION && pICmpIoMgr != nullptr)
    pICmpIoMgr->IIoMgrExceptionHandler(pApp->szName, pApp->ulException);
#endif
  if (ulStopReason == APP_STOP_REASON_RESET) {
    // The segment of the outputs starts the next run from zero.
    RTS_UI32 ulSize = AppGetSegmentSize(pApp, APP_SEGMENT_OUTPUTS, nullptr);
    RTS_UI8* pSegment = AppGetSegmentAddress(pApp, APP_SEGMENT_OUTPUTS, nullptr);
    if (ulSize != 0 && pSegment != nullptr) memset(pSegment, 0, ulSize);
  }
#ifdef APPLC_HAVE_IECTASK
  if (pICmpIecTask != nullptr) pICmpIecTask->IIecTaskInitOutputs(pApp);
#endif
  AppPostEvent(EVT_StopDone, EVTPARAMID_CmpApp_Stop, &p);
  return ERR_OK;
}

RTS_RESULT AppStopDerivedApplications(APPLICATION* pParent, RTS_I32 iTimeoutMs, RTS_UI32 ulStopReason) {
  ForEach([pParent](APPLICATION* p) { return IsChildOf(p, pParent); },
          [&](APPLICATION* p) { AppStopApplication(p, iTimeoutMs, ulStopReason); });
  return ERR_OK;
}

RTS_RESULT AppStopApplications(RTS_I32 iTimeoutMs, RTS_UI32 ulStopReason) {
  ForEach([](APPLICATION*) { return true; },
          [&](APPLICATION* p) {
            if (p->pParent.get() == nullptr) AppStopDerivedApplications(p, iTimeoutMs, ulStopReason);
            AppStopApplication(p, iTimeoutMs, ulStopReason);
          });
  return ERR_OK;
}

/* ---- exit ------------------------------------------------------------------ */

RTS_RESULT AppExitApplication(APPLICATION* pApp, int bKeepData) {
  if (pApp == nullptr) return ERR_PARAMETER;
  if ((pApp->ulOperatingState & PLC_STATE_EXIT) != 0) return ERR_OK;
  bool bLoaded = (pApp->ulOperatingState & PLC_STATE_PROGRAM_LOADED) != 0;
  EVTPARAM_CmpApp p = {};
  p.pApp.set(pApp);
  ConfigOwner owner;
  if (bLoaded) {
    AppExitDerivedApplications(pApp, bKeepData);
    if (pICmpAppBP != nullptr) pICmpAppBP->IAppBPDeleteAll(pApp, 0);
    AppStopApplication(pApp, -2, APP_STOP_REASON_DELETE);
    AppPostEvent(EVT_PrepareExit, EVTPARAMID_CmpApp, &p);
  }
  if (pICmpAppForce != nullptr) pICmpAppForce->IAppReleaseAllForceValues(pApp, bKeepData);
  // The program stays loaded until its global exit has run: that exit
  // hands back its I/O configuration, and the I/O manager knows the
  // exiting application by the loaded and exited bits together.
  RTS_UI32 ulClear = PLC_STATE_STORE_BOOTPROJECT | PLC_STATE_FORCE_ACTIVE | PLC_STATE_RUN_AFTER_DOWNLOAD |
                     PLC_STATE_DOWNLOAD | PLC_STATE_ONLINE_CHANGE;
  // The exception stays for whoever reloads the application.
  if (bKeepData == 0) {
    ulClear |= PLC_STATE_EXCEPTION;
    pApp->ulException = 0;
  }
  pApp->ulOperatingState = (pApp->ulOperatingState & ~ulClear) | PLC_STATE_EXIT;
  RTS_RESULT rFree = ERR_OK;
  if (bLoaded) {
#ifdef APPLC_HAVE_IECTASK
    if (pICmpIecTask != nullptr) rFree = pICmpIecTask->IIecFreeTasks(pApp);
#endif
    RTS_VOID_FCTPTR pfExit = nullptr;
    if (AppGetGlobalExit(pApp, &pfExit) == ERR_OK && pfExit != nullptr) AppCallIecGuarded(pApp, pfExit, nullptr, 0);
  }
  pApp->hDebugTask = RTS_IEC_INVALID_HANDLE;
  pApp->ulOperatingState &= ~PLC_STATE_PROGRAM_LOADED;
  DeleteApplicationInfo(pApp);
  if (bKeepData == 0) {
    pApp->CodeGuid = RTS_GUID{};
    pApp->DataGuid = RTS_GUID{};
  }
  if (bLoaded) {
    EVTPARAM_CmpApp_ConfigAppInfo c = {};
    c.pApp.set(pApp);
    c.pszConfigApplication.set(owner.sz);
    AppPostEvent(EVT_ExitDoneWithConfigAppInfo, EVTPARAMID_CmpApp, &c);
    AppPostEvent(EVT_ExitDone, EVTPARAMID_CmpApp, &p);
  }
  return rFree;
}

RTS_RESULT AppExitDerivedApplications(APPLICATION* pParent, int bKeepData) {
  RTS_RESULT rLast = ERR_OK;
  ForEach([pParent](APPLICATION* p) { return IsChildOf(p, pParent); },
          [&](APPLICATION* p) {
            RTS_RESULT r = AppExitApplication(p, bKeepData);
            if (r != ERR_OK) rLast = r;
          });
  return rLast;
}

RTS_RESULT AppExitApplications(int bKeepData) {
  ForEach([](APPLICATION*) { return true; }, [&](APPLICATION* p) { AppExitApplication(p, bKeepData); });
  return ERR_OK;
}

/* ---- delete ---------------------------------------------------------------- */

RTS_RESULT AppDeleteApplication(APPLICATION* pApp, int bKeepData) {
  if (pApp == nullptr) return ERR_PARAMETER;
  EVTPARAM_CmpApp_DenyDelete deny = {};
  deny.pApp.set(pApp);
  deny.bKeepData = bKeepData;
  AppPostEvent(EVT_DenyDelete, EVTPARAMID_CmpApp_DenyDelete, &deny);
  if (deny.bDeny != 0) {
    AppLog(LOG_WARNING, 1, 42, "Application <app>%s</app> denied to delete <source>event</source>", pApp->szName);
    return ERR_NOT_SUPPORTED;
  }
#ifdef APPLC_HAVE_IOMGR
  if (pICmpIoMgr != nullptr) pICmpIoMgr->IIoMgrUnregisterConfigApplication(pApp->szName);
#endif
  pApp->ulOperatingState |= PLC_STATE_DELETE;
  AppStopApplication(pApp, -2, APP_STOP_REASON_DELETE);
  EVTPARAM_CmpApp p = {};
  p.pApp.set(pApp);
  AppPostEvent(EVT_PrepareDelete, EVTPARAMID_CmpApp, &p);
  if (pICmpUserMgr != nullptr) {
    char szObject[sizeof(APP_OBJECT_PLCLOGIC) + APP_NAME_LEN + 1];
    snprintf(szObject, sizeof szObject, "%s.%s", APP_OBJECT_PLCLOGIC, pApp->szName);
    RTS_HANDLE h = pICmpUserMgr->IUserMgrObjectOpen(szObject, nullptr);
    if (h != RTS_INVALID_HANDLE && h != nullptr) pICmpUserMgr->IUserMgrObjectRemove(h);
  }
  AppDeleteDerivedApplications(pApp, bKeepData);
  if ((pApp->ulOperatingState & PLC_STATE_PROGRAM_LOADED) != 0) AppExitApplication(pApp, bKeepData);
  if (pICmpAppForce != nullptr) pICmpAppForce->IAppForceExit(pApp, bKeepData);
  if (pICmpAppBP != nullptr) pICmpAppBP->IAppBPExit(pApp);
  bool bKeepRetain = bKeepData != 0 && (pApp->ulOperatingState & PLC_STATE_EXCEPTION) == 0;
  AppFreeAreas(pApp, bKeepRetain, 1);
  if (bKeepData == 0 && pISysFile != nullptr) {
    char szFile[APP_NAME_LEN + 8];
    snprintf(szFile, sizeof szFile, "%s.xml", pApp->szName);
    pISysFile->ISysFileDelete(szFile);
  }
  AppPostEvent(EVT_DeleteDone, EVTPARAMID_CmpApp, &p);
  // Out of the registry, its sessions gone, its block back in the pool.
  return AppRemoveApplication(pApp);
}

RTS_RESULT AppDeleteDerivedApplications(APPLICATION* pParent, int bKeepData) {
  ForEachAgain([&](APPLICATION* p) {
    if (IsChildOf(p, pParent)) AppDeleteApplication(p, bKeepData);
  });
  return ERR_OK;
}

RTS_RESULT AppDeleteApplications(int bKeepData) {
  RTS_RESULT rLast = ERR_OK;
  ForEachAgain([&](APPLICATION* p) {
    RTS_RESULT r = ERR_OK;
    if (bKeepData == 0) r = AppNeighbours::m_pfnDeleteBootproject(p);
    if (r == ERR_OK) r = AppDeleteApplication(p, bKeepData);
    if (r != ERR_OK) rLast = r;
  });
  return rLast;
}

/* ---- stop from IEC code ------------------------------------------------------ */

// Adds a job that runs in its own task of priority 64, which ends after
// the job; no time-out, a C job. The handle is written before the worker
// starts: the job removes itself.
static RTS_RESULT AddJobInTask(const char* pszTask, void (*pfJob)(void*), void* pRecord, RTS_UI32* pulState,
                               RTS_UI32* phJob, ASYNCJOB_PARAM* pParam) {
  *pParam = ASYNCJOB_PARAM{};
  pParam->ulPriority = 64;
  pParam->ulCmpId = 10;
  pParam->bEnd = 1;
  ASYNCJOB_INFO2 info = {};
  bool bFits = Addr32From(pszTask, &pParam->ulKey) && Addr32From(reinterpret_cast<void*>(pfJob), &info.pfJob) &&
               Addr32From(pRecord, &info.ulParam) && info.pulState.set(pulState) && info.pJobParam.set(pParam) &&
               info.phJob.set(phJob);
  info.ulMode = ASYNCJOB_MODE_TASK;
  return bFits && pICmpAsyncMgr->IAsyncAdd2(&info) == ERR_OK ? ERR_OK : ERR_FAILED;
}

// An IEC task cannot wait for its own application to stop: the stop runs
// as a job in a dedicated task that ends after it.
typedef struct {
  APPLICATION* pApp;
  RTS_RESULT Result;
  RTS_UI32 hJob;
  RTS_UI32 ulJobState;
} APP_STOP_JOB;
static APP_STOP_JOB s_StopJob = {nullptr, ERR_OK, 0xFFFFFFFFu, ASYNCSTATE_REMOVED};
static ASYNCJOB_PARAM s_StopJobParam;
static const char s_szStopTask[] = "StopTask";

static void StopApplicationJob(void* pParam) {
  APP_STOP_JOB* pJob = static_cast<APP_STOP_JOB*>(pParam);
  pJob->Result = AppStopApplication(pJob->pApp, 0, APP_STOP_REASON_IEC);
  pJob->ulJobState = ASYNCSTATE_REMOVED;
  if (pICmpAsyncMgr != nullptr) pICmpAsyncMgr->IAsyncRemove(AsyncJobHandle(pJob->hJob));
}

bool AppStopApplicationByIec(APPLICATION* pApp, RTS_RESULT rIncoming, RTS_RESULT* pResult) {
  if (pICmpAsyncMgr == nullptr) return *pResult = ERR_NOT_SUPPORTED, true;
  if (pApp == nullptr) return *pResult = ERR_PARAMETER, true;
  // The previous stop is still on its way: the caller's record stays as it is.
  if (s_StopJob.ulJobState == ASYNCSTATE_WAITING || s_StopJob.ulJobState == ASYNCSTATE_RUNNING) return false;
  s_StopJob.pApp = pApp;
  s_StopJob.Result = rIncoming;
  *pResult = AddJobInTask(s_szStopTask, StopApplicationJob, &s_StopJob, &s_StopJob.ulJobState, &s_StopJob.hJob,
                          &s_StopJobParam) == ERR_OK
                 ? ERR_PENDING
                 : ERR_FAILED;
  return true;
}

/* ---- reset ----------------------------------------------------------------- */

RTS_RESULT AppReset(APPLICATION* pApp, RTS_UI16 usResetOption, RTS_UI32 ulSessionId) {
  if (pApp == nullptr || usResetOption > 2) return ERR_PARAMETER;
  bool bOrigin = usResetOption == 2;
  if ((pApp->ulOperatingState & PLC_STATE_EXCEPTION) != 0 && pApp->ulException == APP_EXCEPTION_UNRESOLVED_EXTERNALS)
    return ERR_FAILED;
  if ((pApp->ulOperatingState & PLC_STATE_RETAIN_MISMATCH) != 0 && usResetOption == 0) return ERR_NOT_SUPPORTED;
  if (!bOrigin) {
    int iRefusing = AppOperationDisabled(APP_OPERATION_RESET);
    if (iRefusing != 0) {
      AppLogDenied("Reset", 52, pApp, iRefusing);
      return ERR_FAILED;
    }
  }
  if (pApp->pfGlobalInit == 0) return ERR_APP_RESET_NO_INIT;
#ifdef APPLC_HAVE_IECTASK
  RTS_RESULT r = pICmpIecTask != nullptr ? pICmpIecTask->IIecTasksResetAllowed(pApp) : ERR_OK;
  if (r != ERR_OK) return r;
#endif
  pApp->ulOperatingState |= PLC_STATE_RESET;
  // Ends the task manager's preparation of a reset that did not happen.
  auto fail = [pApp](RTS_RESULT rFailed) {
    pApp->ulOperatingState &= ~PLC_STATE_RESET;
#ifdef APPLC_HAVE_IECTASK
    if (pICmpIecTask != nullptr) pICmpIecTask->IIecTasksResetDone(pApp, 0);
#endif
    return rFailed;
  };
#ifdef APPLC_HAVE_IECTASK
  r = pICmpIecTask != nullptr ? pICmpIecTask->IIecTasksPrepareReset(pApp, bOrigin ? 1 : 0) : ERR_OK;
  if (r != ERR_OK) return fail(r);
#endif
  RTS_RESULT rStop = AppStopApplication(pApp, -2, APP_STOP_REASON_RESET);
  if (rStop != ERR_OK) return fail(rStop);
  EVTPARAM_CmpApp_Reset ev = {};
  ev.pApp.set(pApp);
  ev.usResetOption = usResetOption;
  AppPostEvent(EVT_PrepareReset, EVTPARAMID_CmpApp, &ev, EVTVERSION_CmpApp_Reset);
  if (pICmpAppForce != nullptr) {
    pICmpAppForce->IAppReleaseAllForceValues(pApp, 0);
    pICmpAppForce->IAppDeletePersistentForce(pApp);
  }
  if (pICmpAppBP != nullptr) pICmpAppBP->IAppBPDeleteAll(pApp, ulSessionId);
  pApp->ulOperatingState &= ~(PLC_STATE_EXCEPTION | PLC_STATE_RETAIN_MISMATCH);
  pApp->ulException = 0;
  ConfigOwner owner;
  AppResetDerivedApplications(pApp, usResetOption, ulSessionId);
#ifdef APPLC_HAVE_IECTASK
  if (pICmpIecTask != nullptr) pICmpIecTask->IIecTaskInitOutputs(pApp);
#endif
  if (!bOrigin) {
    RTS_VOID_FCTPTR pfExit = nullptr;
    if (AppGetGlobalExit(pApp, &pfExit) == ERR_OK && pfExit != nullptr) AppCallIecGuarded(pApp, pfExit, nullptr, 0);
    EVTPARAM_CmpApp_ConfigAppInfo c = {};
    c.pApp.set(pApp);
    c.pszConfigApplication.set(owner.sz);
    AppPostEvent(EVT_GlobalExitOnResetDone, EVTPARAMID_CmpApp, &c);
    AppCallGlobalInit(pApp, usResetOption == 0 ? 0 : 1);
  }
#ifdef APPLC_HAVE_IECTASK
  if (pICmpIecTask != nullptr) {
    pICmpIecTask->IIecTasksResetDone(pApp, bOrigin ? 1 : 0);
    if (!bOrigin) pICmpIecTask->IIecTaskEnableSchedulingAll(pApp);
  }
#endif
  if (usResetOption == 1) AppSetDataGuidInRetainAreas(pApp);
  pApp->ulOperatingState &= ~PLC_STATE_RESET;
  AppPostEvent(EVT_ResetDone, EVTPARAMID_CmpApp, &ev, EVTVERSION_CmpApp_Reset);
  if (bOrigin) {
    AppExitApplication(pApp, 0);
    AppNeighbours::m_pfnDeleteBootproject(pApp);
    AppDeleteApplication(pApp, 0);
  }
  return ERR_OK;
}

RTS_RESULT AppResetDerivedApplications(APPLICATION* pParent, RTS_UI16 usResetOption, RTS_UI32 ulSessionId) {
  if (usResetOption == 2) {
    ForEachAgain([&](APPLICATION* p) {
      if (IsChildOf(p, pParent)) AppReset(p, usResetOption, ulSessionId);
    });
  } else {
    ForEach([pParent](APPLICATION* p) { return IsChildOf(p, pParent); },
            [&](APPLICATION* p) { AppReset(p, usResetOption, ulSessionId); });
  }
  return ERR_OK;
}

RTS_RESULT AppResetAllApplications(RTS_UI16 usResetOption) {
  RTS_RESULT rLast = ERR_OK;
  // An origin reset removes the application: the walk starts again, and
  // one whose reset failed is not tried again.
  ForEachAgain([&](APPLICATION* p) {
    if (p->pParent.get() != nullptr) return;
    RTS_RESULT r = AppReset(p, usResetOption, 0);
    if (r != ERR_OK) rLast = r;
  });
  return rLast;
}

/* ---- exceptions ------------------------------------------------------------ */

// The handle of the first task of the application that is in exception
// state, -1 when none.
static RTS_UI32 TaskInException(APPLICATION* pApp) {
#ifdef APPLC_HAVE_IECTASK
  if (pICmpIecTask == nullptr) return 0xFFFFFFFFu;
  RTS_I32 n = pICmpIecTask->IIecTaskGetNumOfTasks(pApp, nullptr);
  for (RTS_I32 i = 0; i < n; i++) {
    RTS_HANDLE h = pICmpIecTask->IIecTaskGetHandleByIndex(pApp, i, nullptr);
    Task_Desc* pDesc = pICmpIecTask->IIecTaskGetDesc(h);
    if (pDesc != nullptr && pDesc->pInfo != nullptr && IecTaskStateIs(pDesc, TS_EXCEPTION)) {
      RTS_UI32 ul = 0xFFFFFFFFu;
      Addr32From(h, &ul);
      return ul;
    }
  }
#else
  (void)pApp;
#endif
  return 0xFFFFFFFFu;
}

static void PostException(APPLICATION* pApp, RTS_UI32 hTask, RTS_UI32 ulException) {
  EVTPARAM_CmpApp_Exception e = {};
  e.pApp.set(pApp);
  e.hIecTask = hTask;
  e.ulException = ulException;
  AppPostEvent(EVT_Exception, EVTPARAMID_CmpApp_Exception, &e);
}

RTS_RESULT AppExceptionHandler(APPLICATION* pApp, RTS_UI32 ulException, RegContexttag*) {
  if (pApp == nullptr) return ERR_PARAMETER;
  pApp->ulException = ulException;
  AppStopApplication(pApp, -2, APP_STOP_REASON_EXCEPTION);
  AppStopDerivedApplications(pApp, -2, APP_STOP_REASON_EXCEPTION);
  AppSetOperatingState(pApp, PLC_STATE_EXCEPTION);
  PostException(pApp, TaskInException(pApp), ulException);
  return ERR_OK;
}

RTS_RESULT AppGenerateException(APPLICATION* pApp, RTS_UI32 ulException) {
  RTS_HANDLE hTask = RTS_INVALID_HANDLE;
#ifdef APPLC_HAVE_IECTASK
  RTS_RESULT rTask = ERR_FAILED;
  if (pICmpIecTask != nullptr) hTask = pICmpIecTask->IIecTaskGetCurrent(&rTask);
  if (rTask != ERR_OK) hTask = RTS_INVALID_HANDLE;
#endif
  if (pApp == nullptr) {
    RTS_RESULT r = ERR_FAILED;
    pApp = AppGetCurrent(&r);
    if (pApp == nullptr || r != ERR_OK) return ERR_FAILED;
  }
#ifdef APPLC_HAVE_IECTASK
  // The task's own handler marks the task and ends in AppExceptionHandler.
  if (hTask != RTS_INVALID_HANDLE && hTask != nullptr) return pICmpIecTask->IIecTaskExceptionHandler(hTask, ulException, RegContext{});
#endif
  pApp->ulOperatingState |= PLC_STATE_EXCEPTION;
  pApp->ulException = ulException;
#ifdef APPLC_HAVE_IECTASK
  if (pICmpIecTask != nullptr) pICmpIecTask->IIecTaskDisableSchedulingAll(pApp, RTS_INVALID_HANDLE);
#endif
  // Code that does not fit this target must not come back at the next start.
  AppNeighbours::m_pfnDeleteBootproject(pApp);
  AppLog(LOG_EXCEPTION, static_cast<RTS_RESULT>(ulException), 19,
         ulException == APP_EXCEPTION_LIBRARY_MISMATCH
             ? "*EXCEPTION* <exception>Library target mismatch</exception> in application <app>%s</app>"
             : "*EXCEPTION* <exception>Unknown</exception> in application <app>%s</app>",
         pApp->szName);
  PostException(pApp, 0xFFFFFFFFu, ulException);
  return ERR_OK;
}

/* ---- reset from IEC code ------------------------------------------------------ */

typedef struct {
  APPLICATION* pApp;
  RTS_UI16 usResetOption;
  RTS_RESULT Result;
  RTS_UI32 hJob;
  RTS_UI32 ulJobState;
} APP_RESET_JOB;
static APP_RESET_JOB s_ResetJob = {nullptr, 0, ERR_OK, 0xFFFFFFFFu, ASYNCSTATE_REMOVED};
static ASYNCJOB_PARAM s_ResetJobParam;
static const char s_szResetTask[] = "ResetTask";

static void ResetApplicationJob(void* pParam) {
  APP_RESET_JOB* pJob = static_cast<APP_RESET_JOB*>(pParam);
  pJob->Result = AppReset(pJob->pApp, pJob->usResetOption, 0);
  pJob->ulJobState = ASYNCSTATE_REMOVED;
  if (pICmpAsyncMgr != nullptr) pICmpAsyncMgr->IAsyncRemove(AsyncJobHandle(pJob->hJob));
}

RTS_RESULT AppResetApplicationByIec(APPLICATION* pApp, RTS_UI16 usResetOption, RTS_RESULT rIncoming) {
  if (pICmpAsyncMgr == nullptr) return ERR_NOT_SUPPORTED;
  if (pApp == nullptr || usResetOption > 2) return ERR_PARAMETER;
  // A reset still on its way keeps its record.
  if (s_ResetJob.ulJobState == ASYNCSTATE_WAITING || s_ResetJob.ulJobState == ASYNCSTATE_RUNNING) return ERR_FAILED;
  s_ResetJob.pApp = pApp;
  s_ResetJob.usResetOption = usResetOption;
  s_ResetJob.Result = rIncoming;
  return AddJobInTask(s_szResetTask, ResetApplicationJob, &s_ResetJob, &s_ResetJob.ulJobState, &s_ResetJob.hJob,
                      &s_ResetJobParam);
}
