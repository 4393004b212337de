// Operating-system part of the event component: one binary semaphore of
// the operating system per event; named events are entries of the
// named-object table and live as long as the runtime.
#include "SysEvent.h"

#include <climits>

#include "SysObjTab.h"
#include "semLib.h"
#include "sysLib.h"

RTS_RESULT SysEventOSInit(INIT_STRUCT*) { return ERR_OK; }

// Named events need the named-object table: this component is one of its
// users for as long as the system runs.
RTS_RESULT SysEventOSHookFunction(RTS_UI32 ulHook, RTS_UINTPTR, RTS_UINTPTR) {
  switch (ulHook) {
    case CH_INIT_SYSTEM:
      objTabInit();
      break;
    case CH_EXIT_SYSTEM:
      objTabExit();
      break;
    default:
      break;
  }
  return ERR_OK;
}

// Milliseconds to ticks: 0 no waiting, all bits set without limit; a wait
// too long for the tick counter is cut to the longest one it can express.
static _Vx_ticks_t EventTicks(RTS_UI32 ulMs) {
  if (ulMs == 0) return NO_WAIT;
  if (ulMs == 0xFFFFFFFFu) return WAIT_FOREVER;
  RTS_UI64 ullTicks = static_cast<RTS_UI64>(ulMs) * static_cast<RTS_UI64>(sysClkRateGet()) / 1000;
  if (ullTicks > static_cast<RTS_UI64>(INT_MAX)) return INT_MAX;
  return static_cast<_Vx_ticks_t>(ullTicks);
}

static SEM_ID ToSem(RTS_HANDLE h) { return reinterpret_cast<SEM_ID>(h); }

static bool IsInvalid(RTS_HANDLE h) { return h == RTS_INVALID_HANDLE || h == nullptr; }

RTS_HANDLE SysEventCreate(const char* pszName, RTS_RESULT* pResult) {
  PLC_OBJ_TAB_ENTRY entry;
  if (pszName != nullptr && objTabFind(pszName, OBJTAB_TYPE_EVENT, &entry) == ERR_OK) {
    if (pResult != nullptr) *pResult = ERR_OK;
    return reinterpret_cast<RTS_HANDLE>(static_cast<uintptr_t>(entry.ulValue1));
  }
  SEM_ID sem = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
  RTS_UI32 ulSem = 0;
  if (sem == nullptr || !Addr32From(sem, &ulSem)) {
    if (sem != nullptr) semDelete(sem);
    if (pResult != nullptr) *pResult = ERR_FAILED;
    return RTS_INVALID_HANDLE;
  }
  if (pszName != nullptr) {
    char* pszCopy = objTabNameCopy(pszName);
    if (pszCopy != nullptr) {
      entry.ulType = OBJTAB_TYPE_EVENT;
      Addr32From(pszCopy, &entry.pszName);
      entry.ulValue1 = ulSem;
      entry.ulValue2 = 0;
      objTabAdd(&entry);
    }
  }
  if (pResult != nullptr) *pResult = ERR_OK;
  return reinterpret_cast<RTS_HANDLE>(sem);
}

RTS_RESULT SysEventDelete(RTS_HANDLE hEvent) {
  if (IsInvalid(hEvent)) return ERR_PARAMETER;
  PLC_OBJ_TAB_ENTRY entry = {OBJTAB_TYPE_EVENT, 0, 0, 0};
  // A named event belongs to every user of its name: it stays.
  if (Addr32From(hEvent, &entry.ulValue1) && objTabEntryExists(&entry)) return ERR_OK;
  return semDelete(ToSem(hEvent)) == OK ? ERR_OK : ERR_FAILED;
}

RTS_RESULT SysEventSet(RTS_HANDLE hEvent) {
  if (IsInvalid(hEvent)) return ERR_PARAMETER;
  return semGive(ToSem(hEvent)) == OK ? ERR_OK : ERR_FAILED;
}

RTS_RESULT SysEventWait(RTS_HANDLE hEvent, RTS_I32 iTimeoutMs) {
  if (IsInvalid(hEvent)) return ERR_PARAMETER;
  _Vx_ticks_t ticks = EventTicks(static_cast<RTS_UI32>(iTimeoutMs));
  return semTake(ToSem(hEvent), ticks) == OK ? ERR_OK : ERR_TIMEOUT;
}
