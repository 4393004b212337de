// The application manager's memory areas and retain areas: allocation for
// a download (kept in place, taken from the retain manager, restored at a
// boot-project load), release, the data-GUID stamps, the check of a loaded
// boot project, saving at exit and the named retain files.
//
// A retain area's block belongs to the retain manager under the
// application's boot-project name; every call into it is made only when
// the retain component is there.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "CmpApp.h"
#include "CmpAppBootproject.h"
#include "CmpLog.h"
#include "CmpRetain.h"
#include "CmpSettings.h"
#include "SysFile.h"
#include "SysMem.h"

static PF_CREATEINSTANCE s_pfCMCreateInstance = nullptr;
#define APPAREA_IMPORTS(I) I(CmpLog) I(CmpRetain) I(CmpSettings) I(SysFile) I(SysMem)
CMP_IMPORT_POINTERS(APPAREA_IMPORTS)

#define ERR_APP_RETAIN_RESTORE 1288
#define ERR_APP_RETAIN_MISMATCH 1290
#define APP_EXCEPTION_RETAIN 0x24

void AppAreaReset(PF_CREATEINSTANCE pfCreateInstance) {
  s_pfCMCreateInstance = pfCreateInstance;
  CMP_IMPORT_RESET(APPAREA_IMPORTS);
}

void AppAreaImport(void) { CMP_IMPORT_ALL(APPAREA_IMPORTS); }

static void Log(int iClass, RTS_RESULT iError, int iInfo, const char* pszFormat, ...) {
  if (pICmpLog == nullptr) return;
  va_list ap;
  va_start(ap, pszFormat);
  pICmpLog->ILogAddArg(nullptr, CMPID_CmpApp, iClass, iError, iInfo, pszFormat, ap);
  va_end(ap);
}

static RTS_I32 MismatchException(void) {
  RTS_I32 i = 0;
  if (pICmpSettings != nullptr)
    pICmpSettings->ISettgGetIntValue(APP_SETTINGS_SECTION, "Bootproject.RetainMismatch.Exception", &i, 0, 0);
  return i;
}

static bool IsRetain(RTS_UI16 usType) { return (usType & DA_RETAIN) != 0; }

// An area of a derived application that is its parent's memory.
static bool SharedWithParent(APPLICATION* pApp, int i) {
  APPLICATION* pParent = pApp->pParent.get();
  return pParent != nullptr && pParent != pApp && pParent->apArea[i].get() == pApp->apArea[i].get();
}

static void LogArea(int iClass, RTS_RESULT iError, int iInfo, const char* pszFormat, APPLICATION* pApp, int i) {
  Log(iClass, iError, iInfo, pszFormat, pApp->szName, i, static_cast<long>(pApp->aulAreaSize[i]),
      static_cast<unsigned>(pApp->ausAreaType[i]));
}

/* ---- areas ---------------------------------------------------------------- */

// Plain memory of an area: code areas run and are preempted, so they are
// pages of IEC code; data comes from the heap.
static RTS_UI8* AllocPlain(RTS_UI16 usType, RTS_UI32 ulSize) {
  if (pISysMem == nullptr) return nullptr;
  RTS_UI8* p = static_cast<RTS_UI8*>(pISysMem->ISysMemAllocArea(APP_COMPONENT_NAME, usType, ulSize, nullptr));
  if (p != nullptr) return p;
  if ((usType & DA_CODE) != 0) return static_cast<RTS_UI8*>(SysMemAllocCodeArea(APP_COMPONENT_NAME, ulSize, nullptr));
  // The size is the download's: refused while the heap could not give it
  // and keep its reserve, never left to the allocation that halts. The
  // free bytes may add up to the size without one free block as large,
  // so the heap is asked for the block itself (zero-filled).
  return static_cast<RTS_UI8*>(SysMemTryAllocData(APP_COMPONENT_NAME, ulSize, nullptr));
}

static void FreePlain(RTS_UI16 usType, RTS_UI8* p) {
  if (pISysMem == nullptr || pISysMem->ISysMemFreeArea(APP_COMPONENT_NAME, p) == ERR_OK) return;
  if ((usType & DA_CODE) != 0 && SysMemFreeCodeArea(APP_COMPONENT_NAME, p) == ERR_OK) return;
  pISysMem->ISysMemFreeData(APP_COMPONENT_NAME, p);
}

static void ClearArea(APPLICATION* pApp, int i) {
  pApp->apArea[i].setRaw(0);
  pApp->ausAreaType[i] = 0;
  pApp->aulAreaSize[i] = 0;
}

RTS_RESULT FreeArea(APPLICATION* pApp, RTS_I32 iArea, int bKeepRetain, int bRelease) {
  if (pApp == nullptr || iArea < 0 || iArea >= APP_NUM_OF_AREAS || pApp->apArea[iArea].get() == nullptr)
    return ERR_PARAMETER;
  RTS_UI8* p = pApp->apArea[iArea].get();
  RTS_UI16 usType = pApp->ausAreaType[iArea];
  bool bRetain = IsRetain(usType);
  if (bRetain && !bKeepRetain) memset(p, 0, pApp->aulAreaSize[iArea]);
  if ((usType & DA_KEEP) != 0) {
    if (!bRelease && (!bKeepRetain || !bRetain)) return ERR_OK;
    if (bRetain && bRelease && bKeepRetain) {
      if (pICmpRetain != nullptr) pICmpRetain->IRetainFree(pApp->szBootproject, p, 0);
      return ERR_OK;
    }
  }
  if (!bRetain)
    FreePlain(usType, p);
  else if (pICmpRetain != nullptr)
    pICmpRetain->IRetainFree(pApp->szBootproject, p, (usType & DA_KEEP) != 0 || !bKeepRetain ? 1 : 0);
  ClearArea(pApp, iArea);
  return ERR_OK;
}

RTS_RESULT AppFreeAreas(APPLICATION* pApp, int bKeepRetain, int bRelease) {
  if (pApp == nullptr) return ERR_PARAMETER;
  AppFreeDerivedAreas(pApp, bKeepRetain, bRelease);
  for (int i = 0; i < APP_NUM_OF_AREAS; i++) {
    if (pApp->apArea[i].get() == nullptr || SharedWithParent(pApp, i)) continue;
    FreeArea(pApp, i, bKeepRetain, bRelease);
  }
  return ERR_OK;
}

// The retain branch of the allocation: the block from the retain manager,
// restored and checked at a boot-project load.
static RTS_RESULT AllocRetain(APPLICATION* pApp, int i, const RTS_GUID* pNewGuid, int bBootproject) {
  RTS_I32 bException = MismatchException();
  if (pApp->ulRetainType == RETAIN_TYPE_NONE) bBootproject = 0;
  if (pICmpRetain == nullptr || pApp->aulAreaSize[i] > 0x7FFFFFF0u) return ERR_NOMEMORY;
  RTS_UI16 usType = pApp->ausAreaType[i];
  RTS_I32 iSize = static_cast<RTS_I32>(pApp->aulAreaSize[i]);
  RTS_UI8* p = nullptr;
  RTS_RESULT r = pICmpRetain->IRetainAlloc(pApp->szBootproject, pNewGuid, pApp->ulRetainType, usType, iSize,
                                           bBootproject, &p);
  if (r == 3) {
    if (bException) {
      LogArea(LOG_EXCEPTION, 0x11, 8,
              "Retain mismatch detected: application=<app>%s</app>, area=<area>%d</area>, size=<size>%ld</size>, "
              "type=<type>0x%04x</type>",
              pApp, i);
      AppSetOperatingState(pApp, PLC_STATE_RETAIN_MISMATCH);
    }
    r = ERR_OK;
  }
  if (r != ERR_OK) return r == ERR_FAILED ? ERR_NOMEMORY : r;
  if (p == nullptr || !pApp->apArea[i].set(p)) return ERR_NOMEMORY;
  if (!bBootproject) return ERR_OK;
  if (pICmpRetain->IRetainRestore(pApp->szBootproject, p, iSize, pNewGuid, usType, 0) != ERR_OK) {
    if (!bException) return ERR_APP_RETAIN_RESTORE;
    RTS_RESULT rAgain = pICmpRetain->IRetainRestore(pApp->szBootproject, p, iSize, nullptr, usType, 0);
    if (rAgain == ERR_NO_OBJECT)
      LogArea(LOG_EXCEPTION, ERR_NO_OBJECT, 0x28,
              "Retain restore from file failed: application=<app>%s</app>, area=<area>%d</area>, "
              "size=<size>%ld</size>, type=<type>0x%04x</type>",
              pApp, i);
    else if (rAgain != ERR_OK)
      LogArea(LOG_EXCEPTION, ERR_FAILED, 0x29,
              "Retain restore failed: application<app>%s</app>, area=<area>%d</area>, size=<size>%ld</size>, "
              "type=<type>0x%04x</type>",
              pApp, i);
    AppSetOperatingState(pApp, PLC_STATE_RETAIN_MISMATCH);
  }
  if (!bException && pICmpRetain->IRetainCheckGuid(pApp->szBootproject, p, pNewGuid, usType) != ERR_OK)
    return ERR_APP_RETAIN_MISMATCH;
  return ERR_OK;
}

RTS_RESULT AppAllocateArea(const char* pszAppName, RTS_I32 iArea, RTS_UI32 ulSize, RTS_UI16 usType,
                           RTS_GUID OldDataGuid, RTS_GUID* pNewDataGuid, int bBootproject) {
  if (iArea < 0 || iArea >= APP_NUM_OF_AREAS) return ERR_PARAMETER;
  APPLICATION* pApp = pszAppName != nullptr ? AppFindApplicationByName(pszAppName, nullptr) : nullptr;
  if (pApp == nullptr) return ERR_FAILED;
  SetSafedGuids(pApp);
  if (ulSize == 0) return ERR_PARAMETER;
  int i = iArea;
  bool bRetain = IsRetain(usType);
  if ((usType & DA_KEEP) != 0 && pApp->apArea[i].get() != nullptr && pApp->ausAreaType[i] == usType &&
      pApp->aulAreaSize[i] >= ulSize) {
    if (bRetain && pICmpRetain != nullptr)
      pICmpRetain->IRetainUpdateGuid(pApp->szBootproject, pApp->apArea[i].get(), &OldDataGuid, pNewDataGuid);
    return ERR_OK;
  }
  if (pApp->apArea[i].get() != nullptr && (pApp->aulAreaSize[i] < ulSize || pApp->ausAreaType[i] != usType))
    FreeArea(pApp, i, 0, 1);
  pApp->ausAreaType[i] = usType;
  pApp->aulAreaSize[i] = ulSize;
  bool bFresh = false;
  if (pApp->apArea[i].get() == nullptr && !bRetain && pISysMem != nullptr) {
    RTS_UI8* p = static_cast<RTS_UI8*>(pISysMem->ISysMemAllocArea(APP_COMPONENT_NAME, usType, ulSize, nullptr));
    if (p != nullptr) pApp->apArea[i].set(p);
  }
  if (pApp->apArea[i].get() == nullptr) {
    bFresh = true;
    if (!bRetain) {
      RTS_UI8* p = AllocPlain(usType, ulSize);
      if (p != nullptr && !pApp->apArea[i].set(p)) FreePlain(usType, p);
    } else {
      RTS_RESULT r = AllocRetain(pApp, i, pNewDataGuid, bBootproject);
      if (r != ERR_OK) return r;
    }
  }
  if (!bFresh) {
    if (bRetain && pICmpRetain != nullptr)
      pICmpRetain->IRetainUpdateGuid(pApp->szBootproject, pApp->apArea[i].get(), &OldDataGuid, pNewDataGuid);
    else if (!bRetain)
      memset(pApp->apArea[i].get(), 0, ulSize);
  }
  if (pApp->apArea[i].get() == nullptr) {
    LogArea(LOG_EXCEPTION, 0x11, 0x10,
            "Allocate area failed, no memory: application=<app>%s</app>, area=<area>%d</area>, size=<size>%ld</size>, "
            "type=<type>0x%04x</type>",
            pApp, i);
    return ERR_NOMEMORY;
  }
  Log(LOG_DEBUG, ERR_OK, 0, "Allocate area: app=%s, area=%d, size=%ld, type=0x%04x, addr=0x%p", pApp->szName, i,
      static_cast<long>(ulSize), static_cast<unsigned>(usType), static_cast<void*>(pApp->apArea[i].get()));
  return ERR_OK;
}

/* ---- retain areas --------------------------------------------------------- */

RTS_RESULT AppSetDataGuidInRetainArea(APPLICATION* pApp, RTS_UI8* pArea, RTS_UI16 usType) {
  if (pApp == nullptr) return ERR_PARAMETER;
  if (pArea == nullptr || !IsRetain(usType) || (pApp->ulOperatingState & PLC_STATE_EXCEPTION) != 0 ||
      pICmpRetain == nullptr)
    return ERR_FAILED;
  return pICmpRetain->IRetainUpdateGuid(pApp->szBootproject, pArea, nullptr, &pApp->DataGuid);
}

RTS_RESULT AppSetDataGuidInRetainAreas(APPLICATION* pApp) {
  if (pApp == nullptr) return ERR_PARAMETER;
  for (int i = 0; i < APP_NUM_OF_AREAS; i++) AppSetDataGuidInRetainArea(pApp, pApp->apArea[i].get(), pApp->ausAreaType[i]);
  return ERR_OK;
}

RTS_RESULT AppCheckRetains(APPLICATION* pApp) {
  if (pApp == nullptr) return ERR_PARAMETER;
  if (pApp->ulRetainType == RETAIN_TYPE_NONE || MismatchException() != 0) return ERR_OK;
  RTS_RESULT r = ERR_NO_OBJECT;
  for (int i = 0; i < APP_NUM_OF_AREAS; i++) {
    RTS_UI8* p = pApp->apArea[i].get();
    if (p == nullptr || !IsRetain(pApp->ausAreaType[i]) || SharedWithParent(pApp, i)) continue;
    if (r == ERR_NO_OBJECT) r = ERR_OK;
    if (pICmpRetain != nullptr &&
        pICmpRetain->IRetainCheckGuid(pApp->szBootproject, p, &pApp->DataGuid, pApp->ausAreaType[i]) != ERR_OK)
      r = ERR_APP_RETAIN_MISMATCH;
  }
  return r;
}

RTS_RESULT AppCheckBootprojectRetains(APPLICATION* pApp) {
  if (pApp == nullptr) return ERR_PARAMETER;
  if (pApp->ulRetainType == RETAIN_TYPE_NONE) {
    Log(LOG_INFO, ERR_OK, 18, "Retains deactivated of bootproject of application <app>%s</app>, RetainType=None",
        pApp->szName);
    return ERR_OK;
  }
  RTS_RESULT r = AppCheckRetains(pApp);
  if (r == ERR_NO_OBJECT) {
    Log(LOG_INFO, ERR_OK, 22, "No retain area in bootproject of application <app>%s</app>", pApp->szName);
    return ERR_OK;
  }
  if (r == ERR_OK) {
    if ((pApp->ulOperatingState & PLC_STATE_EXCEPTION) == 0)
      Log(LOG_INFO, ERR_OK, 7, "Retains matched to bootproject of application <app>%s</app>", pApp->szName);
    return ERR_OK;
  }
  AppSetDataGuidInRetainAreas(pApp);
  Log(LOG_ERROR, r, 8, "Retains mismatch to bootproject of application <app>%s</app>", pApp->szName);
  return r;
}

// Calls f(index, area) for each allocated retain area in index order and
// returns the last non-zero result.
template <class F>
static RTS_RESULT EachRetainArea(APPLICATION* pApp, F f) {
  RTS_RESULT rLast = ERR_OK;
  for (int i = 0; i < APP_NUM_OF_AREAS; i++) {
    RTS_UI8* p = pApp->apArea[i].get();
    if (p == nullptr || !IsRetain(pApp->ausAreaType[i])) continue;
    RTS_RESULT r = f(i, p);
    if (r != ERR_OK) rLast = r;
  }
  return rLast;
}

RTS_RESULT AppSaveRetainAreas(APPLICATION* pApp) {
  if (pApp == nullptr) return ERR_PARAMETER;
  if (pICmpRetain == nullptr) return ERR_NOT_SUPPORTED;
  pICmpRetain->IRetainPrepareStore(pApp->szBootproject);
  return EachRetainArea(pApp, [pApp](int i, RTS_UI8* p) {
    AppSetDataGuidInRetainArea(pApp, p, pApp->ausAreaType[i]);
    return pICmpRetain->IRetainStore(pApp->szBootproject, p, static_cast<RTS_I32>(pApp->aulAreaSize[i]),
                                     &pApp->DataGuid, 0);
  });
}

RTS_RESULT AppStoreRetainsInFile(APPLICATION* pApp, const char* pszFile) {
  if (pApp == nullptr || pszFile == nullptr) return ERR_PARAMETER;
  if (pICmpRetain == nullptr) return ERR_NOT_SUPPORTED;
  pICmpRetain->IRetainPrepareStore(pszFile);
  return EachRetainArea(pApp, [pApp, pszFile](int i, RTS_UI8* p) {
    AppSetDataGuidInRetainArea(pApp, p, pApp->ausAreaType[i]);
    return pICmpRetain->IRetainStoreInFile(pszFile, pApp->szBootproject, p, static_cast<RTS_I32>(pApp->aulAreaSize[i]),
                                           &pApp->DataGuid);
  });
}

RTS_RESULT AppRestoreRetainsFromFile2(APPLICATION* pApp, const char* pszFile, int bException) {
  if (pApp == nullptr || pszFile == nullptr) return ERR_PARAMETER;
  if (pICmpRetain == nullptr) return ERR_OK;
  return EachRetainArea(pApp, [pApp, pszFile, bException](int i, RTS_UI8* p) -> RTS_RESULT {
    RTS_UI16 usType = pApp->ausAreaType[i];
    RTS_RESULT r = pICmpRetain->IRetainRestoreFromFile(pszFile, pApp->szBootproject, p,
                                                       static_cast<RTS_I32>(pApp->aulAreaSize[i]), &pApp->DataGuid, usType);
    if (r != ERR_OK) return r;
    RTS_RESULT rCheck = pICmpRetain->IRetainCheckGuid(pApp->szBootproject, p, &pApp->DataGuid, usType);
    if (!bException || rCheck == ERR_OK || pApp->ulException != 0) return ERR_OK;
    AppGenerateException(pApp, APP_EXCEPTION_RETAIN);
    return rCheck;
  });
}

RTS_RESULT AppRestoreRetainsFromFile(APPLICATION* pApp, const char* pszFile) {
  return AppRestoreRetainsFromFile2(pApp, pszFile, 1);
}

RTS_RESULT AppDeleteRetainFile(APPLICATION* pApp) {
  if (pApp == nullptr || pISysFile == nullptr) return ERR_OK;
  char szFile[APP_NAME_LEN + 8];
  snprintf(szFile, sizeof(szFile), "%.95s.ret", pApp->szName);
  pISysFile->ISysFileDelete(szFile);
  return ERR_OK;
}
