// Common part of the process component: the start-up settings, the IEC
// wrappers, the object per instance and the entry.
#include "SysProcess.h"

#include <cstring>

#include "CmpIecHandle.h"
#include "CmpLog.h"
#include "CmpSettings.h"
#include "SysMem.h"

CMP_CM_STATICS

#define SYSPROCESS_IMPORTS(I) I(CmpLog) I(CmpSettings) I(SysMem)
CMP_IMPORT_POINTERS(SYSPROCESS_IMPORTS)

// The names are exact: "normal" names no priority.
RTS_RESULT SysProcessBasePriority(const char* pszValue, RTS_UI32* pulPriority) {
  // strcmp decides the match, so case and trailing blanks count: "Low" gives 192, "Low " gives no
  // priority.
  static const struct {
    const char* pszName;
    RTS_UI32 ulPriority;
  } s_names[] = {
      {"Realtime", SYSPROCESS_PRIORITY_REALTIME},
      {"High", SYSPROCESS_PRIORITY_HIGH},
      {"Normal", SYSPROCESS_PRIORITY_NORMAL},
      {"Low", SYSPROCESS_PRIORITY_LOW},
  };
  // Checked before the value, so even a valid name with no place for the result is ERR_PARAMETER.
  if (pulPriority == nullptr) return ERR_PARAMETER;
  // A null value stands for an absent key and gets the default, 64. An empty string is not null:
  // it runs through the table and fails.
  if (pszValue == nullptr) {
    *pulPriority = SYSPROCESS_PRIORITY_HIGH;
    return ERR_OK;
  }
  for (const auto& n : s_names) {
    if (strcmp(pszValue, n.pszName) == 0) {
      *pulPriority = n.ulPriority;
      return ERR_OK;
    }
  }
  // *pulPriority is left as it was; the caller must look at the result before using it.
  return ERR_FAILED;
}

// The runtime process's priority and processor from the settings. On
// this platform every process call refuses, so nothing changes.
static void ApplySettings(void) {
  // The platform part returns RTS_INVALID_HANDLE here, and the calls below accept it because they
  // refuse without looking at the handle.
  RTS_HANDLE hProcess = SysProcessGetCurrentHandle(nullptr);
  char szValue[20];
  const char* pszValue = nullptr;
  if (pICmpSettings != nullptr) {
    // Passed by address with the buffer, it tells the settings call how much room there is.
    int iLen = sizeof(szValue);
    szValue[0] = 0;
    if (pICmpSettings->ISettgGetStringValue(SYSPROCESS_SECTION, SYSPROCESS_KEY_BASEPRIORITY, szValue, &iLen, "",
                                            0) == ERR_OK) {
      // Guarantees termination even if the value fills all 20 bytes. A value cut to 19 characters
      // cannot turn into a valid name, since the longest, "Realtime", has 8.
      szValue[sizeof(szValue) - 1] = 0;
      // Set only on success; otherwise pszValue stays null and the default priority applies.
      pszValue = szValue;
    }
  }
  RTS_UI32 ulPriority = 0;
  // An unknown name skips the call, so a misspelt setting leaves the priority alone instead of
  // choosing the default.
  if (SysProcessBasePriority(pszValue, &ulPriority) == ERR_OK) SysProcessSetPriority(hProcess, ulPriority);
  // Processor 1 is also the default handed to the settings call. Without the settings component no
  // processor is set at all.
  RTS_I32 iProcessorId = 1;
  if (pICmpSettings != nullptr &&
      pICmpSettings->ISettgGetIntValue(SYSPROCESS_SECTION, SYSPROCESS_KEY_PROCESSORID, &iProcessorId, 1, 0) ==
          ERR_OK)
    SysProcessSetProcessorId(hProcess, static_cast<RTS_UI32>(iProcessorId));
  SysProcessFreeHandle(hProcess);
}

/* ---- IEC wrappers ---- */

static void sysprocesssetpriority(sysprocesssetpriority_struct* p) {
  // IEC records hold handles as 32-bit fields; FromIecHandle and ToIecHandle convert them on the
  // way in and out.
  p->SysProcessSetPriority = SysProcessSetPriority(FromIecHandle(p->hProcess), p->ulPriority);
}

static void sysprocessexecutecommand(sysprocessexecutecommand_struct* p) {
  p->SysProcessExecuteCommand = SysProcessExecuteCommand(p->pszCommand.get(), p->pResult.get());
}

static void sysprocesscreate(sysprocesscreate_struct* p) {
  // The field is a truth value here, so any non-zero number becomes the one flag: 5 is passed on
  // as 1. sysprocesscreate2 shares the record but passes 5 unchanged.
  RTS_UI32 ulFlags = p->ulFlags != 0 ? SYSPROCESS_CREATEFLAG_HIDDEN : 0;
  p->SysProcessCreate =
      ToIecHandle(SysProcessCreate(p->pszApplication.get(), p->pszCommandLine.get(), ulFlags, p->pResult.get()));
}

static void sysprocesscreate2(sysprocesscreate2_struct* p) {
  p->SysProcessCreate =
      ToIecHandle(SysProcessCreate(p->pszApplication.get(), p->pszCommandLine.get(), p->ulFlags, p->pResult.get()));
}

static void sysprocessfreehandle(sysprocesshandle_struct* p) {
  p->Result = SysProcessFreeHandle(FromIecHandle(p->hProcess));
}

static void sysprocessgetcurrenthandle(sysprocessgetcurrenthandle_struct* p) {
  p->SysProcessGetCurrentHandle = ToIecHandle(SysProcessGetCurrentHandle(p->pResult.get()));
}

static void sysprocessgetosid(sysprocessgetosid_struct* p) {
  // The native id is pointer-sized; only its low 32 bits fit the record.
  p->SysProcessGetOSId = static_cast<RTS_UI32>(SysProcessGetOSId(FromIecHandle(p->hProcess), p->pResult.get()));
}

static void sysprocessterminate(sysprocesshandle_struct* p) {
  p->Result = SysProcessTerminate(FromIecHandle(p->hProcess));
}

static void sysprocessresume(sysprocesshandle_struct* p) { p->Result = SysProcessResume(FromIecHandle(p->hProcess)); }

static void sysprocessgetstate(sysprocessgetstate_struct* p) {
  p->SysProcessGetState = SysProcessGetState(FromIecHandle(p->hProcess), p->piState.get());
}

static void sysprocessgetpriority(sysprocessgetpriority_struct* p) {
  p->SysProcessGetPriority = SysProcessGetPriority(FromIecHandle(p->hProcess), p->pulPriority.get());
}

/* ---- component ---- */

static RTS_RESULT ImportFunctions(void) {
  CMP_IMPORT_ALL(SYSPROCESS_IMPORTS);
  return ERR_OK;
}

static RTS_RESULT HookFunction(RTS_UI32 ulHook, RTS_UINTPTR ulParam1, RTS_UINTPTR ulParam2) {
  // The settings are read at CH_INIT, so the settings interface must have been imported by then;
  // ApplySettings copes with a null pointer.
  if (ulHook == CH_INIT) ApplySettings();
  // The platform part sees every hook, whatever its number; its result is not passed on.
  SysProcessOSHookFunction(ulHook, ulParam1, ulParam2);
  return ERR_OK;
}

CMP_WRAPPER_CLASS(CSysProcess, ISysProcess, ITFID_ISysProcess, SYSPROCESS_API)

// Every request makes a new object.
CMP_OBJECT_PER_INSTANCE(CSysProcess, ISysProcess, CLASSID_CSysProcess)

static void EntryInit(INIT_STRUCT* pInitStruct) {
  // Clears the import pointers at entry, so none is left over from an earlier load;
  // ImportFunctions fills them later.
  CMP_IMPORT_RESET(SYSPROCESS_IMPORTS);
  SysProcessOSInit(pInitStruct);
}

CMP_EXPORTS(SYSPROCESS_EXPORTS)
CMP_VERSION(CMP_VERSION_SysProcess)

RTS_RESULT SysProcess__Entry(INIT_STRUCT* pInitStruct)
    CMP_ENTRY_BODY(CMPID_SysProcess, CLASSID_CSysProcess, EntryInit(pInitStruct))
