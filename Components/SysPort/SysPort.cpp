// Common part of the port component: the IEC wrappers, the component's
// one object and its entry.
#include "SysPort.h"

// Each exported wrapper below takes one record, reads its arguments from it and writes the result
// back into it.
CMP_CM_STATICS

static void sysportin(sysportin_struct* p) { p->SysPortIn = SysPortIn(p->ulPort, p->pResult.get()); }

// get() turns the record's 32-bit pointer field into a native pointer.
static void sysportinw(sysportinw_struct* p) {
  p->SysPortInW = SysPortInW(p->ulPort, p->pResult.get());
}

static void sysportind(sysportind_struct* p) {
  p->SysPortInD = SysPortInD(p->ulPort, p->pResult.get());
}

static void sysportout(sysportout_struct* p) { p->SysPortOut = SysPortOut(p->ulPort, p->byValue); }

static void sysportoutw(sysportoutw_struct* p) {
  p->SysPortOutW = SysPortOutW(p->ulPort, p->usValue);
}

static void sysportoutd(sysportoutd_struct* p) {
  p->SysPortOutD = SysPortOutD(p->ulPort, p->ulValue);
}

// The port functions hold no state, so no hook has work to do.
static RTS_RESULT HookFunction(RTS_UI32, RTS_UINTPTR, RTS_UINTPTR) { return ERR_OK; }

// Nothing is imported: the port functions call the board's port routines directly.
static RTS_RESULT ImportFunctions(void) { return ERR_OK; }

CMP_EXPORTS(SYSPORT_EXPORTS)
CMP_WRAPPER_CLASS(CSysPort, ISysPort, ITFID_ISysPort, SYSPORT_API)
CMP_SINGLETON(CSysPort, ISysPort, CLASSID_CSysPort)
CMP_VERSION(CMP_VERSION_SysPort)
CMP_ENTRY(SysPort, CMPID_SysPort, CLASSID_CSysPort)
