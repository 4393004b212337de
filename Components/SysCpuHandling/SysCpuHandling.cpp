// Common part of CPU handling: the component object, IEC wrappers, hooks
// and entry.
#include "SysCpuHandling.h"

CMP_CM_STATICS

static void syscpuatomicadd(syscpuatomicadd_struct* p) {
  p->SysCpuAtomicAdd = SysCpuAtomicAdd(p->piValue.get(), p->nSum, p->pResult.get());
}

static void syscputestandsetbit(syscputestandsetbit_struct* p) {
  p->SysCpuTestAndSetBit = SysCpuTestAndSetBit(p->pAddress.get(), p->nLen, p->iBit, p->bSet);
}

static void syscputestandreset(syscputestandreset_struct* p) {
  p->SysCpuTestAndReset = SysCpuTestAndReset(p->pul.get(), p->iBit);
}

static void syscputestandset(syscputestandset_struct* p) {
  p->SysCpuTestAndSet = SysCpuTestAndSet(p->pul.get(), p->iBit);
}

static void syscpucalliecfuncwithparams(syscpucalliecfuncwithparams_struct* p) {
  RTS_VOID_FCTPTR pf = SysCpuIecCellEntry(p->pfIecFunc.get());
  p->SysCpuCallIecFuncWithParams =
      pf != nullptr ? SysCpuCallIecFuncWithParams(pf, p->pParam.get(), p->iSize) : ERR_PARAMETER;
}

static RTS_RESULT HookFunction(RTS_UI32 ulHook, RTS_UINTPTR ulParam1, RTS_UINTPTR ulParam2) {
  return SysCpuHandlingOSHookFunction(ulHook, ulParam1, ulParam2);
}

static RTS_RESULT ImportFunctions(void) { return ERR_OK; }

CMP_EXPORTS(SYSCPUHANDLING_EXPORTS)
CMP_WRAPPER_CLASS(CSysCpuHandling, ISysCpuHandling, ITFID_ISysCpuHandling, SYSCPUHANDLING_API)
CMP_SINGLETON(CSysCpuHandling, ISysCpuHandling, CLASSID_CSysCpuHandling)
CMP_VERSION(CMP_VERSION_SysCpuHandling)

RTS_RESULT SysCpuHandling__Entry(INIT_STRUCT* pInitStruct)
    CMP_ENTRY_BODY(CMPID_SysCpuHandling, CLASSID_CSysCpuHandling, SysCpuHandlingOSInit(pInitStruct))
