// Operating-system part of the semaphore component: one mutual-exclusion
// semaphore of the operating system per handle.
#include "SysSem.h"

#include "intLib.h"
#include "semLib.h"

static PF_CREATEINSTANCE s_pfCMCreateInstance = nullptr;

RTS_RESULT SysSemOSInit(INIT_STRUCT* pInit) {
  if (pInit == nullptr) return ERR_PARAMETER;
  s_pfCMCreateInstance = pInit->pfCMCreateInstance;
  return ERR_OK;
}

RTS_RESULT SysSemOSHookFunction(RTS_UI32, RTS_UINTPTR, RTS_UINTPTR) { return ERR_OK; }

// Priority-ordered waiting, the owner safe from deletion, and priority
// inheritance; the owner may take it again and must give it back as often.
#define SYSSEM_OPTIONS (SEM_Q_PRIORITY | SEM_DELETE_SAFE | SEM_INVERSION_SAFE)
static_assert(SYSSEM_OPTIONS == 13, "mutex options");

static SEM_ID ToSem(RTS_HANDLE hSem) { return reinterpret_cast<SEM_ID>(hSem); }

RTS_HANDLE SysSemCreate(RTS_RESULT* pResult) {
  SEM_ID id = semMCreate(SYSSEM_OPTIONS);
  if (id == nullptr) {
    if (pResult != nullptr) *pResult = ERR_FAILED;
    return RTS_INVALID_HANDLE;
  }
  if (pResult != nullptr) *pResult = ERR_OK;
  return reinterpret_cast<RTS_HANDLE>(id);
}

RTS_RESULT SysSemDelete(RTS_HANDLE hSem) {
  if (hSem == RTS_INVALID_HANDLE || hSem == nullptr) return ERR_PARAMETER;
  return semDelete(ToSem(hSem)) == OK ? ERR_OK : ERR_FAILED;
}

// Nothing here may wait in interrupt context: enter, leave and try refuse.
RTS_RESULT SysSemEnter(RTS_HANDLE hSem) {
  if (hSem == RTS_INVALID_HANDLE || hSem == nullptr) return ERR_PARAMETER;
  if (intContext()) return ERR_FAILED;
  return semTake(ToSem(hSem), WAIT_FOREVER) == OK ? ERR_OK : ERR_FAILED;
}

RTS_RESULT SysSemLeave(RTS_HANDLE hSem) {
  if (hSem == RTS_INVALID_HANDLE || hSem == nullptr) return ERR_PARAMETER;
  if (intContext()) return ERR_FAILED;
  return semGive(ToSem(hSem)) == OK ? ERR_OK : ERR_FAILED;
}

RTS_RESULT SysSemTry(RTS_HANDLE hSem) {
  if (hSem == RTS_INVALID_HANDLE || hSem == nullptr) return ERR_PARAMETER;
  if (intContext()) return ERR_FAILED;
  return semTake(ToSem(hSem), NO_WAIT) == OK ? ERR_OK : ERR_FAILED;
}
