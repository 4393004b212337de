// Common part of the time base: the component object, IEC wrappers, hooks
// and entry.
#include "SysTime.h"

CMP_CM_STATICS

static void systimegetns(systimegetns_struct* p) { p->SysTimeGetNs = SysTimeGetNs(p->pTime.get()); }

static void systimegetus(systimegetus_struct* p) { p->SysTimeGetUs = SysTimeGetUs(p->pTime.get()); }

static void systimegetms(systimegetms_struct* p) { p->SysTimeGetMs = SysTimeGetMs(); }

static RTS_RESULT HookFunction(RTS_UI32 ulHook, RTS_UINTPTR ulParam1, RTS_UINTPTR ulParam2) {
  SysTimeOSHookFunction(ulHook, ulParam1, ulParam2);
  return ERR_OK;
}

static RTS_RESULT ImportFunctions(void) { return ERR_OK; }

CMP_EXPORTS(SYSTIME_EXPORTS)
CMP_WRAPPER_CLASS(CSysTime, ISysTime, ITFID_ISysTime, SYSTIME_API)
CMP_SINGLETON(CSysTime, ISysTime, CLASSID_CSysTime)
CMP_VERSION(CMP_VERSION_SysTime)

RTS_RESULT SysTime__Entry(INIT_STRUCT* pInitStruct)
    CMP_ENTRY_BODY(CMPID_SysTime, CLASSID_CSysTime, SysTimeOSInit(pInitStruct))
