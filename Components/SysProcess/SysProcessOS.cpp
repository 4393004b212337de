// Operating-system part of the process component. The controller runs in
// one address space with no processes to create, so every operation
// refuses with ERR_NOTIMPLEMENTED.
#include "SysProcess.h"

#include "CmpLog.h"
#include "CmpSettings.h"
#include "SysMem.h"

// These statics are private to this source; the common part keeps import pointers of its own under
// similar names, and filling one set does not fill the other.
static PF_CREATEINSTANCE s_pfCMCreateInstance = nullptr;
static ICmpLog* pICmpLog = nullptr;
static ICmpSettings* pICmpSettings = nullptr;
static ISysMem* pISysMem = nullptr;

// Runs from the component's entry. It clears the pointers, so it must come before CH_INIT_SYSTEM,
// or it would wipe out what that hook imported.
RTS_RESULT SysProcessOSInit(INIT_STRUCT* pInit) {
  // A null pInit is accepted and leaves no creation function.
  s_pfCMCreateInstance = pInit != nullptr ? pInit->pfCMCreateInstance : nullptr;
  pICmpLog = nullptr;
  pICmpSettings = nullptr;
  pISysMem = nullptr;
  return ERR_OK;
}

RTS_RESULT SysProcessOSHookFunction(RTS_UI32 ulHook, RTS_UINTPTR, RTS_UINTPTR) {
  // Imports are made at this hook only; the others pass through with ERR_OK.
  if (ulHook == CH_INIT_SYSTEM) {
    CMP_IMPORT(pICmpLog, ICmpLog, CLASSID_CCmpLog, ITFID_ICmpLog);
    CMP_IMPORT(pICmpSettings, ICmpSettings, CLASSID_CCmpSettings, ITFID_ICmpSettings);
    CMP_IMPORT(pISysMem, ISysMem, CLASSID_CSysMem, ITFID_ISysMem);
  }
  return ERR_OK;
}

// Shared refusal for the operations that return a handle: the reason goes to pResult if given, and
// the caller gets RTS_INVALID_HANDLE, not null.
static RTS_HANDLE Refused(RTS_RESULT* pResult) {
  if (pResult != nullptr) *pResult = ERR_NOTIMPLEMENTED;
  return RTS_INVALID_HANDLE;
}

RTS_HANDLE SysProcessCreate(const char*, const char*, RTS_UI32, RTS_RESULT* pResult) { return Refused(pResult); }

// The 0 returned is no success code; only pResult carries the refusal.
RTS_I32 SysProcessExecuteCommand(const char*, RTS_RESULT* pResult) {
  if (pResult != nullptr) *pResult = ERR_NOTIMPLEMENTED;
  return 0;
}

RTS_HANDLE SysProcessGetCurrentHandle(RTS_RESULT* pResult) { return Refused(pResult); }

RTS_UINTPTR SysProcessGetOSId(RTS_HANDLE, RTS_RESULT* pResult) {
  if (pResult != nullptr) *pResult = ERR_NOTIMPLEMENTED;
  return 0;
}

RTS_RESULT SysProcessResume(RTS_HANDLE) { return ERR_NOTIMPLEMENTED; }
RTS_RESULT SysProcessTerminate(RTS_HANDLE) { return ERR_NOTIMPLEMENTED; }
RTS_RESULT SysProcessFreeHandle(RTS_HANDLE) { return ERR_NOTIMPLEMENTED; }
// piState is not written, so the caller's variable keeps its old value; SysProcessGetPriority
// treats pulPriority the same way.
RTS_RESULT SysProcessGetState(RTS_HANDLE, RTS_I32*) { return ERR_NOTIMPLEMENTED; }
RTS_RESULT SysProcessSetPriority(RTS_HANDLE, RTS_UI32) { return ERR_NOTIMPLEMENTED; }
RTS_RESULT SysProcessGetPriority(RTS_HANDLE, RTS_UI32*) { return ERR_NOTIMPLEMENTED; }
RTS_RESULT SysProcessSetProcessorId(RTS_HANDLE, RTS_UI32) { return ERR_NOTIMPLEMENTED; }

RTS_HANDLE SysProcessMutexOpen(const char*, RTS_RESULT* pResult) { return Refused(pResult); }
RTS_RESULT SysProcessMutexClose(RTS_HANDLE) { return ERR_NOTIMPLEMENTED; }
// Returns at once whatever the timeout, and no lock is held afterwards.
RTS_RESULT SysProcessMutexEnter(RTS_HANDLE, RTS_UI32) { return ERR_NOTIMPLEMENTED; }
RTS_RESULT SysProcessMutexLeave(RTS_HANDLE) { return ERR_NOTIMPLEMENTED; }
