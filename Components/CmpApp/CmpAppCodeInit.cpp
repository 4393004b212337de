// Code initialisation at the end of a download or online change, the
// switch of the code of an online change, and the consistency sections.
//
// The relocation and the function run before the copy run beside the IEC
// tasks of an online change; only the copy functions are held off them:
// by the task manager's exclusive section of the application, in the
// scheduler's task gap, or under an interrupt lock. The repeatable copy
// function is first tried without any lock: the consistency word tells
// whether a cycle of the application began meanwhile.
#include "CmpAppDownload.h"

#include <cstring>
#include <utility>

#include "CmpAppLifeCycle.h"
#include "CmpLog.h"
#include "CmpSettings.h"
#include "SysCpuHandling.h"
#include "SysInt.h"
#include "SysTime.h"

#if __has_include("CmpIecTask.h")
#include "CmpIecTask.h"
#include "CmpSchedule.h"
#define APPCI_IECTASK_IMPORT(I) I(CmpIecTask) I(CmpSchedule)
#define APPCI_HAVE_IECTASK 1
#else
#define APPCI_IECTASK_IMPORT(I)
#endif

static PF_CREATEINSTANCE s_pfCMCreateInstance = nullptr;
#define APPCI_IMPORTS(I) \
  I(CmpEventMgr) I(CmpSettings) I(SysCpuHandling) I(SysInt) I(SysTime) APPCI_IECTASK_IMPORT(I)
CMP_IMPORT_POINTERS(APPCI_IMPORTS)

// How an online change switches the code; nothing changes it.
#define APP_COPY_WITH_SEMAPHORE 1
#define APP_COPY_IN_TASK_GAP 2
#define APP_COPY_WITH_INT_LOCK 3
#define APP_COPY_IN_TASK_GAP_LOCKED 4
static RTS_I32 s_bCopyCodeOption = APP_COPY_WITH_SEMAPHORE;

// The task-gap event of the scheduler, and the class it has elsewhere.
#define APP_EVT_TASK_GAP 0x00010006
#define APP_TASK_GAP_PROVIDER 25
#define APP_TASK_GAP_PROVIDER_2 36

// The runtime version written for the application (3.4.3.21).
static const RTS_UI16 s_ausRtsVersion[4] = {3, 4, 3, 21};
#define APP_RELOCATION_MAGIC 0x03010000u

void AppCodeInitReset(PF_CREATEINSTANCE pfCreateInstance) {
  s_pfCMCreateInstance = pfCreateInstance;
  CMP_IMPORT_RESET(APPCI_IMPORTS);
  s_bCopyCodeOption = APP_COPY_WITH_SEMAPHORE;
}

void AppCodeInitImport(void) { CMP_IMPORT_ALL(APPCI_IMPORTS); }

/* ---- helpers ------------------------------------------------------------ */

// The address a reference names when its area is allocated and holds
// ulBytes from the offset on; null otherwise.
static RTS_UI8* Resolve(APPLICATION* pApp, const POU_REF* pRef, RTS_UI32 ulBytes) {
  RTS_UI8* pArea = nullptr;
  if (pRef == nullptr || AppGetAreaPointer(pApp, pRef->usArea, &pArea) != ERR_OK) return nullptr;
  RTS_UI32 ulSize = pApp->aulAreaSize[pRef->usArea];
  if (pRef->ulOffset > ulSize || ulSize - pRef->ulOffset < ulBytes) return nullptr;
  return pArea + pRef->ulOffset;
}

// A reference into an allocated area that runs past its end: nothing is
// run or written for such a finish.
static bool OutsideItsArea(APPLICATION* pApp, const POU_REF* pRef, RTS_UI32 ulBytes) {
  RTS_UI8* pArea = nullptr;
  if (pRef == nullptr || AppGetAreaPointer(pApp, pRef->usArea, &pArea) != ERR_OK) return false;
  return Resolve(pApp, pRef, ulBytes) == nullptr;
}

static RTS_VOID_FCTPTR CellContent(const RTS_UI8* pCell) {
  RTS_UI32 ul = 0;
  memcpy(&ul, pCell, sizeof ul);
  return ul != 0 ? reinterpret_cast<RTS_VOID_FCTPTR>(static_cast<uintptr_t>(ul)) : nullptr;
}

// False when the code faulted: the application is in exception then.
static bool CallIec(APPLICATION* pApp, RTS_VOID_FCTPTR pf, void* pParam = nullptr, int iSize = 0) {
  if (pf == nullptr || pISysCpuHandling == nullptr) return true;
  return AppCallIecGuarded(pApp, pf, pParam, iSize) != ERR_EXCEPTION;
}

static void FlushArea(RTS_UI8* pArea, RTS_UI32 ulSize) {
  if (pISysCpuHandling == nullptr || pArea == nullptr) return;
  RTS_UINTPTR ulProcess = 0;
  pISysCpuHandling->ISysCpuGetCurrentProcess(&ulProcess);
  pISysCpuHandling->ISysCpuFlushInstructionCache(ulProcess, pArea, ulSize);
}

static void PostApp(RTS_UI32 ulEventId, APPLICATION* pApp) {
  EVTPARAM_CmpApp p;
  p.pApp.set(pApp);
  AppPostEvent(ulEventId, EVTPARAMID_CmpApp, &p);
}

static RTS_RESULT Failed(APPLICATION* pApp) {
  AppResetOperatingState(pApp, PLC_STATE_RUN_AFTER_DOWNLOAD);
  return ERR_FAILED;
}

static RTS_RESULT EnterExclusive(APPLICATION* pApp) {
#ifdef APPCI_HAVE_IECTASK
  if (pICmpIecTask != nullptr)
    return pApp != nullptr ? pICmpIecTask->IIecTaskEnterExclusiveSection2(pApp)
                           : pICmpIecTask->IIecTaskEnterExclusiveSection();
#endif
  (void)pApp;
  return ERR_OK;  // no IEC task runs without the task manager
}

static RTS_RESULT LeaveExclusive(APPLICATION* pApp) {
#ifdef APPCI_HAVE_IECTASK
  if (pICmpIecTask != nullptr)
    return pApp != nullptr ? pICmpIecTask->IIecTaskLeaveExclusiveSection2(pApp)
                           : pICmpIecTask->IIecTaskLeaveExclusiveSection();
#endif
  (void)pApp;
  return ERR_OK;
}

static void SleepUs(RTS_UI64 ullUs) {
#ifdef APPCI_HAVE_IECTASK
  if (pICmpSchedule != nullptr) {
    pICmpSchedule->ISchedWaitSleep(&ullUs);
    return;
  }
#endif
  (void)ullUs;
}

static RTS_UI32 NowMs(void) { return pISysTime != nullptr ? pISysTime->ISysTimeGetMs() : 0; }

static bool TimedOut(RTS_UI32 ulStart) {
  return static_cast<RTS_I32>(NowMs() - ulStart) >= AppGetWaitForTaskGapTimeout();
}

/* ---- consistency sections ------------------------------------------------ */

// Bit 1: a section is open; bit 0: an IEC task cycle of the application
// began. Changed only by atomic bit operations: the IEC tasks set bit 0.
static bool BitSet(RTS_UI32* pul, int iBit) {
  return pISysCpuHandling != nullptr ? pISysCpuHandling->ISysCpuTestAndSet(pul, iBit) == ERR_OK : false;
}
static bool BitReset(RTS_UI32* pul, int iBit) {
  return pISysCpuHandling != nullptr ? pISysCpuHandling->ISysCpuTestAndReset(pul, iBit) == ERR_OK : false;
}

RTS_HANDLE AppConsistencyCheckBegin(APPLICATION* pApp, RTS_RESULT* pResult) {
  RTS_RESULT r = ERR_OK;
  RTS_HANDLE h = RTS_INVALID_HANDLE;
  if (pApp == nullptr)
    r = ERR_PARAMETER;
  else if (!BitSet(&pApp->ulConsistency, 1))
    r = ERR_DUPLICATE;
  else {
    BitReset(&pApp->ulConsistency, 0);
    h = &pApp->ulConsistency;
  }
  if (pResult != nullptr) *pResult = r;
  return h;
}

RTS_RESULT AppConsistencyCheckEnd(RTS_HANDLE hConsistency) {
  if (hConsistency == RTS_INVALID_HANDLE || hConsistency == nullptr) return ERR_PARAMETER;
  RTS_UI32* pul = static_cast<RTS_UI32*>(hConsistency);
  if (!BitReset(pul, 1)) return ERR_NOTINITIALIZED;
  return BitReset(pul, 0) ? ERR_FAILED : ERR_OK;
}

RTS_RESULT AppConsistencyCheckAll(void) {
  AppRegistryLock();
  for (APPLICATION* p = AppGetFirstApp(nullptr); p != nullptr; p = AppGetNextApp(p, nullptr)) {
    if (BitReset(&p->ulConsistency, 1) && BitReset(&p->ulConsistency, 0)) {
      AppRegistryUnlock();
      return 1;
    }
  }
  AppRegistryUnlock();
  return 0;
}

/* ---- the code switch of an online change --------------------------------- */

void OnlineChangeCode(ONLINE_CHANGE_CODE* pRecord) {
  if (pRecord == nullptr) return;
  if (!CallIec(pRecord->pApp, pRecord->pfRepeatable) || !CallIec(pRecord->pApp, pRecord->pfCopy)) {
    AppResetOperatingState(pRecord->pApp, PLC_STATE_RUN_AFTER_DOWNLOAD);
    pRecord->ulStatus = ERR_FAILED;
    return;
  }
  if (pRecord->pLast != nullptr) {
    RTS_UI8* pCell = Resolve(pRecord->pApp, pRecord->pLast, sizeof(RTS_UI32));
    if (pCell == nullptr) {
      AppResetOperatingState(pRecord->pApp, PLC_STATE_RUN_AFTER_DOWNLOAD);
      pRecord->ulStatus = ERR_FAILED;
      return;
    }
    if (!CallIec(pRecord->pApp, CellContent(pCell))) {
      AppResetOperatingState(pRecord->pApp, PLC_STATE_RUN_AFTER_DOWNLOAD);
      pRecord->ulStatus = ERR_FAILED;
      return;
    }
  }
  pRecord->ulStatus = ERR_OK;
}

RTS_RESULT OnlineChangeRepeatableCode(ONLINE_CHANGE_CODE* pRecord, int bLock) {
  if (pRecord == nullptr || pRecord->pfRepeatable == nullptr) return ERR_PARAMETER;
  RTS_UI32 ulStart = NowMs();
  for (;;) {
    RTS_HANDLE h = AppConsistencyCheckBegin(pRecord->pApp, nullptr);
    if (h == RTS_INVALID_HANDLE) {
      if (TimedOut(ulStart)) return ERR_TIMEOUT;
      SleepUs(100);
      continue;
    }
    if (!CallIec(pRecord->pApp, pRecord->pfRepeatable)) {
      AppConsistencyCheckEnd(h);
      return ERR_FAILED;
    }
    if (bLock) {
      RTS_RESULT r = EnterExclusive(pRecord->pApp);
      if (r != ERR_OK) {
        // A section left open would refuse every later one.
        AppConsistencyCheckEnd(h);
        return r;
      }
    }
    if (AppConsistencyCheckEnd(h) == ERR_OK) {
      pRecord->pfRepeatable = nullptr;
      return ERR_OK;
    }
    if (bLock) LeaveExclusive(pRecord->pApp);
    if (TimedOut(ulStart)) return ERR_TIMEOUT;
  }
}

RTS_RESULT CopyCodeWithSemaphore(ONLINE_CHANGE_CODE* pRecord) {
  if (OnlineChangeRepeatableCode(pRecord, 1) != ERR_OK) {
    RTS_RESULT r = EnterExclusive(pRecord->pApp);
    if (r != ERR_OK) return r;
  }
  OnlineChangeCode(pRecord);
  RTS_RESULT r = LeaveExclusive(pRecord->pApp);
  return r != ERR_OK ? r : static_cast<RTS_RESULT>(pRecord->ulStatus);
}

void EventTaskGap(EventParam* pEventParam) {
  if (pEventParam == nullptr) return;
  auto* pRecord = static_cast<ONLINE_CHANGE_CODE*>(pEventParam->pUserData.get());
  if (pRecord == nullptr || pRecord->ulStatus != APP_OC_PENDING) return;
  OnlineChangeCode(pRecord);
  if (pICmpEventMgr != nullptr) pICmpEventMgr->IEventUnregisterCallbackFunction(pRecord->hEvent, EventTaskGap);
}

RTS_RESULT CopyCodeInTaskGap(ONLINE_CHANGE_CODE* pRecord, int bLock) {
  RTS_HANDLE hEvent = RTS_INVALID_HANDLE;
  if (pICmpEventMgr != nullptr) {
    hEvent = pICmpEventMgr->IEventOpen(APP_EVT_TASK_GAP, APP_TASK_GAP_PROVIDER, nullptr);
    if (hEvent == RTS_INVALID_HANDLE)
      hEvent = pICmpEventMgr->IEventOpen(APP_EVT_TASK_GAP, APP_TASK_GAP_PROVIDER_2, nullptr);
  }
  if (hEvent == RTS_INVALID_HANDLE) return CopyCodeWithSemaphore(pRecord);
  bool bHeld = false;
  if (OnlineChangeRepeatableCode(pRecord, bLock) == ERR_OK) {
    bHeld = bLock != 0;
  } else if (bLock) {
    RTS_RESULT r = EnterExclusive(pRecord->pApp);
    if (r != ERR_OK) {
      pICmpEventMgr->IEventClose(hEvent);
      return r;
    }
    bHeld = true;
  }
  pRecord->hEvent = hEvent;
  pICmpEventMgr->IEventRegisterCallbackFunction2(hEvent, EventTaskGap, 0, pRecord);
  RTS_UI32 ulStart = NowMs();
  while (pRecord->ulStatus == APP_OC_PENDING && !TimedOut(ulStart)) SleepUs(10000);
  if (pRecord->ulStatus == APP_OC_PENDING) pICmpEventMgr->IEventUnregisterCallbackFunction(hEvent, EventTaskGap);
  if (bHeld) LeaveExclusive(pRecord->pApp);
  pICmpEventMgr->IEventClose(hEvent);
  if (pRecord->ulStatus == ERR_OK) return ERR_OK;
  AppResetOperatingState(pRecord->pApp, PLC_STATE_RUN_AFTER_DOWNLOAD);
  return static_cast<RTS_RESULT>(pRecord->ulStatus);
}

RTS_RESULT CopyCodeWithIntLock(ONLINE_CHANGE_CODE* pRecord) {
  RTS_UI32 ulState = 0;
  if (pISysInt != nullptr) pISysInt->ISysIntDisableAll(&ulState);
  OnlineChangeCode(pRecord);
  if (pISysInt != nullptr) pISysInt->ISysIntEnableAll(&ulState);
  return static_cast<RTS_RESULT>(pRecord->ulStatus);
}

static RTS_RESULT SwitchCode(ONLINE_CHANGE_CODE* pRecord) {
  switch (s_bCopyCodeOption) {
    case APP_COPY_WITH_SEMAPHORE:
      return CopyCodeWithSemaphore(pRecord);
    case APP_COPY_IN_TASK_GAP:
      return CopyCodeInTaskGap(pRecord, 0);
    case APP_COPY_WITH_INT_LOCK:
      return CopyCodeWithIntLock(pRecord);
    case APP_COPY_IN_TASK_GAP_LOCKED:
      return CopyCodeInTaskGap(pRecord, 1);
    default:
      return ERR_OK;
  }
}

/* ---- the application's initialisation code ------------------------------- */

RTS_RESULT AppRunAfterDownloadCode(APPLICATION* pApp, POU_REF* pCodeInit, POU_REF* pAfterInit, POU_REF* pGlobalInit,
                                   POU_REF* pGlobalExit, POU_REF* pLast, POU_REF* pVersion, POU_REF* pBeforeCopy,
                                   POU_REF* pRepeatable, int bOnlineChange, int bBootproject,
                                   const RTS_UI32* pulLinkTable) {
  if (pApp == nullptr) return ERR_FAILED;
  RTS_UI32 ulRetainInit = !bBootproject || pApp->bRetainMismatchAccepted ? 1 : 0;
  // Every reference is checked against its area's size before anything runs.
  const struct {
    POU_REF* pRef;
    RTS_UI32 ulBytes;
  } aRefs[] = {{pCodeInit, 1}, {pAfterInit, 1}, {pGlobalInit, 4}, {pGlobalExit, 4},
               {pLast, 4},     {pVersion, 8},   {pBeforeCopy, 1}, {pRepeatable, 1}};
  for (const auto& a : aRefs)
    if (OutsideItsArea(pApp, a.pRef, a.ulBytes)) return ERR_FAILED;
  RTS_UI8* pfCodeInit = Resolve(pApp, pCodeInit, 1);
  Ptr32<RTS_UI8>* papArea = nullptr;
  if (pfCodeInit == nullptr || AppGetAreaArray(pApp->szName, &papArea) != ERR_OK) return ERR_FAILED;

  AppSetOperatingState(pApp, PLC_STATE_RUN_AFTER_DOWNLOAD);
  FlushArea(pApp->apArea[pCodeInit->usArea].get(), pApp->aulAreaSize[pCodeInit->usArea]);
  // The relocation array: the area pointers, or each area's distance from
  // where it was linked.
  RTS_I32 alDiff[APP_NUM_OF_AREAS];
  if (pulLinkTable != nullptr)
    for (int i = 0; i < APP_NUM_OF_AREAS; i++)
      alDiff[i] = static_cast<RTS_I32>(papArea[i].raw() - pulLinkTable[i]);
  RTS_UI32 aulBlock[4] = {0, APP_RELOCATION_MAGIC, 0, 0};
  if (!Addr32From(papArea, &aulBlock[0]) ||
      !Addr32From(pulLinkTable != nullptr ? static_cast<void*>(alDiff) : static_cast<void*>(papArea), &aulBlock[2]))
    return Failed(pApp);
  if (!CallIec(pApp, reinterpret_cast<RTS_VOID_FCTPTR>(pfCodeInit), aulBlock, sizeof aulBlock)) return Failed(pApp);
  for (int i = 0; i < APP_NUM_OF_AREAS; i++)
    if ((pApp->ausAreaType[i] & DA_CODE) != 0) FlushArea(pApp->apArea[i].get(), pApp->aulAreaSize[i]);

  RTS_UI8* pfAfterInit = nullptr;
  if (pAfterInit != nullptr && (pfAfterInit = Resolve(pApp, pAfterInit, 1)) == nullptr) return Failed(pApp);
  if (!bOnlineChange) {
    if (!CallIec(pApp, reinterpret_cast<RTS_VOID_FCTPTR>(pfAfterInit))) return Failed(pApp);
  } else {
    if (pBeforeCopy != nullptr) {
      RTS_UI8* pf = Resolve(pApp, pBeforeCopy, 1);
      if (pf == nullptr) return Failed(pApp);
      if (!CallIec(pApp, reinterpret_cast<RTS_VOID_FCTPTR>(pf))) return Failed(pApp);
    }
    RTS_UI8* pfRepeatable = nullptr;
    if (pRepeatable != nullptr && (pfRepeatable = Resolve(pApp, pRepeatable, 1)) == nullptr) return Failed(pApp);
    ONLINE_CHANGE_CODE oc;
    oc.pApp = pApp;
    oc.pfRepeatable = reinterpret_cast<RTS_VOID_FCTPTR>(pfRepeatable);
    oc.pfCopy = reinterpret_cast<RTS_VOID_FCTPTR>(pfAfterInit);
    oc.pLast = pLast;
    oc.hEvent = RTS_INVALID_HANDLE;
    oc.ulStatus = APP_OC_PENDING;
    RTS_RESULT r = SwitchCode(&oc);
    if (r != ERR_OK) {
      AppResetOperatingState(pApp, PLC_STATE_RUN_AFTER_DOWNLOAD);
      return r;
    }
  }

  RTS_VOID_FCTPTR pfLast = nullptr;
  if (pLast != nullptr) {
    RTS_UI8* pCell = Resolve(pApp, pLast, 4);
    if (pCell == nullptr) return Failed(pApp);
    pfLast = CellContent(pCell);
  }
  if (bOnlineChange) PostApp(EVT_CodeInitDone, pApp);
  // A download without them leaves none of the old code's behind.
  if (!bOnlineChange) {
    pApp->pfGlobalInit = 0;
    pApp->pfGlobalExit = 0;
  }
  typedef RTS_RESULT (*PFSET)(APPLICATION*, RTS_VOID_FCTPTR);
  const std::pair<POU_REF*, PFSET> aCells[] = {{pGlobalInit, AppSetGlobalInit}, {pGlobalExit, AppSetGlobalExit}};
  for (const auto& [pRef, pfSet] : aCells) {
    if (pRef == nullptr) continue;
    RTS_UI8* pCell = Resolve(pApp, pRef, 4);
    if (pCell == nullptr) return Failed(pApp);
    if (CellContent(pCell) != nullptr) pfSet(pApp, CellContent(pCell));
  }
  if (!bOnlineChange) {
    AppCallGlobalInit(pApp, ulRetainInit);
    if (pApp->bRetainMismatchAccepted)
      AppLog(LOG_INFO, 0, 0x31, "Retain data are initialized now of <app>%s</app>", pApp->szName);
    if ((pApp->ulOperatingState & PLC_STATE_EXCEPTION) != 0) return Failed(pApp);
    RTS_UI8* pVersionAt = Resolve(pApp, pVersion, sizeof s_ausRtsVersion);
    if (pVersionAt != nullptr) memcpy(pVersionAt, s_ausRtsVersion, sizeof s_ausRtsVersion);
    if (!CallIec(pApp, pfLast)) return Failed(pApp);
  }
  AppResetOperatingState(pApp, PLC_STATE_RUN_AFTER_DOWNLOAD);
  return ERR_OK;
}

static RTS_I32 GetSetting(const char* pszKey, RTS_I32 iDefault) {
  RTS_I32 i = iDefault;
  if (pICmpSettings != nullptr) pICmpSettings->ISettgGetIntValue(APP_SETTINGS_SECTION, pszKey, &i, iDefault, 0);
  return i;
}

RTS_RESULT AppFinishDownload2(APPLICATION* pApp, POU_REF* pCodeInit, POU_REF* pAfterInit, POU_REF* pGlobalInit,
                              POU_REF* pGlobalExit, POU_REF* pLast, POU_REF* pVersion, POU_REF* pBeforeCopy,
                              POU_REF* pRepeatable, int bOnlineChange, int bBootproject,
                              const RTS_UI32* pulLinkTable) {
  if (pApp == nullptr) return ERR_FAILED;
  bool bStoreOnly = GetSetting("Bootproject.StoreOnlyOnDownload", 0) != 0 && !bBootproject;
  if (!bStoreOnly) {
    RTS_RESULT r = AppRunAfterDownloadCode(pApp, pCodeInit, pAfterInit, pGlobalInit, pGlobalExit, pLast, pVersion,
                                           pBeforeCopy, pRepeatable, bOnlineChange, bBootproject, pulLinkTable);
    if (r != ERR_OK) return static_cast<RTS_I16>(r);
    if ((pApp->ulOperatingState & PLC_STATE_RETAIN_MISMATCH) != 0) {
      AppSetOperatingState(pApp, PLC_STATE_EXCEPTION);
      AppLog(LOG_EXCEPTION, 0, 35,
             "Application <app>%s</app> loaded with retain mismatch! Reset cold necessary to restart application!",
             pApp->szName);
    }
    if (!bBootproject || pApp->bRetainMismatchAccepted) {
      char szCode[40] = "", szData[40] = "";
      CMUtlGUIDToString(&pApp->CodeGuid, szCode, sizeof szCode);
      CMUtlGUIDToString(&pApp->DataGuid, szData, sizeof szData);
      AppLog(LOG_INFO, 0, 2, "Application <app>%s</app> loaded", pApp->szName);
      AppLog(LOG_INFO, 0, 3, "application=<app>%s</app>, codeid=<codeid>%s</codeid>", pApp->szName, szCode);
      AppLog(LOG_INFO, 0, 4, "application=<app>%s</app>, dataid<dataid>%s</dataid>", pApp->szName, szData);
      AppSetDataGuidInRetainAreas(pApp);
    }
    AppSetProgramLoaded(pApp, 1);
  }
  AppResetOperatingState(pApp, bOnlineChange ? PLC_STATE_ONLINE_CHANGE : PLC_STATE_DOWNLOAD);
  PostApp(bOnlineChange ? EVT_OnlineChangeDone : EVT_DownloadDone, pApp);
  return ERR_OK;
}

RTS_RESULT AppFinishDownload(APPLICATION* pApp, POU_REF* pCodeInit, POU_REF* pAfterInit, POU_REF* pGlobalInit,
                             POU_REF* pGlobalExit, POU_REF* pLast, POU_REF* pVersion, POU_REF* pBeforeCopy,
                             POU_REF* pRepeatable, int bOnlineChange, int bBootproject) {
  return AppFinishDownload2(pApp, pCodeInit, pAfterInit, pGlobalInit, pGlobalExit, pLast, pVersion, pBeforeCopy,
                            pRepeatable, bOnlineChange, bBootproject, nullptr);
}
