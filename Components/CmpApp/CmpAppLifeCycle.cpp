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
#include <vector>

#include "CM.h"
#include "CmpAsyncMgr.h"
#include "CmpEventMgr.h"
#include "CmpLog.h"
#include "CmpMemPool.h"
#include "CmpUserMgr.h"
#include "SysFile.h"

// The IEC task manager, when the image has it: stop waits for the tasks
// to leave their cycle, exit frees them.
#if __has_include("CmpIecTask.h")
#include "CmpIecTask.h"
#define APPLC_IECTASK_IMPORT(I) I(CmpIecTask)
#define APPLC_HAVE_IECTASK 1
#else
#define APPLC_IECTASK_IMPORT(I)
#endif

static PF_CREATEINSTANCE s_pfCMCreateInstance = nullptr;
#define APPLC_IMPORTS(I) I(CM) I(CmpLog) I(CmpMemPool) I(CmpUserMgr) I(SysFile) I(CmpAsyncMgr) APPLC_IECTASK_IMPORT(I)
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

// The refusing component's id, or 0 when the operation is allowed.
static int OperationDisabled(RTS_UI32 ulOperation) {
  int iDisabled = 0;
  if (pICM != nullptr && pICM->ICMIsOperationDisabled(ulOperation, CMPID_CmpApp, &iDisabled) != ERR_OK) return 0;
  return iDisabled;
}

static void LogDenied(const char* pszWhat, int iInfo, APPLICATION* pApp, int iRefusing) {
  char szFormat[96];
  snprintf(szFormat, sizeof szFormat, "%s denied on <app>%%s</app> from <cmpid>%s0x%%08x</cmpid>", pszWhat,
           iRefusing == APP_REFUSED_BY_IEC ? "IEC=" : "");
  AppLog(LOG_ERROR | LOG_USER_NOTIFY, 1, iInfo, szFormat, pApp->szName, static_cast<unsigned>(iRefusing));
}

RTS_RESULT AppStopApplication(APPLICATION* pApp, RTS_I32 iTimeoutMs, RTS_UI32 ulStopReason) {
  if (pApp == nullptr) return ERR_PARAMETER;
  if (pApp->ulState == AS_STOP) return ERR_OK;
  if (ulStopReason == APP_STOP_REASON_REQUEST) {
    int iRefusing = OperationDisabled(APP_OPERATION_STOP);
    if (iRefusing != 0) {
      LogDenied("Stop", 34, pApp, iRefusing);
      return ERR_FAILED;
    }
  }
  EVTPARAM_CmpApp_DenyStop deny = {};
  deny.pApp.set(pApp);
  deny.ulStopReason = ulStopReason;
  AppPostEvent(EVT_DenyStop, EVTPARAMID_CmpApp_DenyStop, &deny);
  if (deny.bDeny != 0) {
    AppLog(LOG_INFO, 1, 34, "Application <app>%s</app> denied to stop <source>event</source>", pApp->szName);
    return ERR_FAILED;
  }
  EVTPARAM_CmpApp_Stop p = {};
  p.pApp.set(pApp);
  p.ulStopReason = ulStopReason;
  AppPostEvent(EVT_PrepareStop, EVTPARAMID_CmpApp_Stop, &p);
  pApp->ulState = AS_STOP;
#ifdef APPLC_HAVE_IECTASK
  if (pICmpIecTask != nullptr) {
    pICmpIecTask->IIecTasksWaitForStop(pApp, static_cast<RTS_UI32>(iTimeoutMs), static_cast<int>(ulStopReason));
    pICmpIecTask->IIecTaskInitOutputs(pApp);
  }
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
  if (bLoaded) {
    AppExitDerivedApplications(pApp, bKeepData);
    AppStopApplication(pApp, -2, APP_STOP_REASON_DELETE);
    AppPostEvent(EVT_PrepareExit, EVTPARAMID_CmpApp, &p);
  }
  RTS_UI32 ulClear = PLC_STATE_STORE_BOOTPROJECT | PLC_STATE_FORCE_ACTIVE | PLC_STATE_RUN_AFTER_DOWNLOAD |
                     PLC_STATE_DOWNLOAD | PLC_STATE_ONLINE_CHANGE | PLC_STATE_PROGRAM_LOADED;
  // The exception stays for whoever reloads the application.
  if (bKeepData == 0) ulClear |= PLC_STATE_EXCEPTION;
  pApp->ulOperatingState = (pApp->ulOperatingState & ~ulClear) | PLC_STATE_EXIT;
  RTS_RESULT rFree = ERR_OK;
  if (bLoaded) {
#ifdef APPLC_HAVE_IECTASK
    if (pICmpIecTask != nullptr) rFree = pICmpIecTask->IIecFreeTasks(pApp);
#endif
    RTS_VOID_FCTPTR pfExit = nullptr;
    if (AppGetGlobalExit(pApp, &pfExit) == ERR_OK && pfExit != nullptr) pfExit();
  }
  pApp->hDebugTask = RTS_IEC_INVALID_HANDLE;
  DeleteApplicationInfo(pApp);
  if (bKeepData == 0) {
    pApp->CodeGuid = RTS_GUID{};
    pApp->DataGuid = RTS_GUID{};
  }
  if (bLoaded) {
    EVTPARAM_CmpApp_ConfigAppInfo c = {};
    c.pApp.set(pApp);
    c.pszConfigApplication.set(const_cast<char*>(""));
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
    if (bKeepData == 0) {
      r = AppDeleteBootproject(p);
      // Nothing to delete where boot projects are not kept yet.
      if (r == ERR_NOTIMPLEMENTED) r = ERR_OK;
    }
    if (r == ERR_OK) r = AppDeleteApplication(p, bKeepData);
    if (r != ERR_OK) rLast = r;
  });
  return rLast;
}

/* ---- stop from IEC code ------------------------------------------------------ */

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
  s_StopJobParam = ASYNCJOB_PARAM{};
  s_StopJobParam.ulPriority = 64;
  s_StopJobParam.ulCmpId = 10;
  s_StopJobParam.bEnd = 1;
  ASYNCJOB_INFO2 info = {};
  // The handle is written before the worker starts: the job removes itself.
  bool bFits = Addr32From(s_szStopTask, &s_StopJobParam.ulKey) &&
               Addr32From(reinterpret_cast<void*>(StopApplicationJob), &info.pfJob) &&
               Addr32From(&s_StopJob, &info.ulParam) && info.pulState.set(&s_StopJob.ulJobState) &&
               info.pJobParam.set(&s_StopJobParam) && info.phJob.set(&s_StopJob.hJob);
  info.ulMode = ASYNCJOB_MODE_TASK;
  *pResult = bFits && pICmpAsyncMgr->IAsyncAdd2(&info) == ERR_OK ? ERR_PENDING : ERR_FAILED;
  return true;
}
