// Operating-system part of the interrupt component: lines of the board's
// interrupt controller through the RTOS vector table, and the global lock.
#include "SysInt.h"

#include <cstring>

#include "CmpMemPool.h"
#include "SysCpuHandling.h"
#include "SysMem.h"
#include "intLib.h"
#include "spinLockLib.h"

static PF_CREATEINSTANCE s_pfCMCreateInstance = nullptr;
#define SYSINT_OS_IMPORTS(I) I(CmpMemPool) I(SysMem) I(SysCpuHandling)
CMP_IMPORT_POINTERS(SYSINT_OS_IMPORTS)

// Two handles need no heap; more grow the pool one block at a time.
static RTS_UI8 s_StaticIntList[MEM_GET_STATIC_LEN(2, sizeof(SYS_INT)) + 8];
static RTS_HANDLE s_pIntPool = RTS_INVALID_HANDLE;

static int _init_done = 0;
static spinlockIsr_t _GlobalLock;
static spinlockIsr_t* _pGlobalLock = nullptr;
// Nesting of the global lock. The lock is part of a task's context: the
// processor may pass to another task at a layer call while it is held
// (the layer lets interrupts in then), so each task counts its own pairs;
// the interrupt thread is a context of its own.
static thread_local RTS_UI32 t_CoreLockCounter = 0;

static void ImportAll(void) {
  CMP_IMPORT_ALL(SYSINT_OS_IMPORTS);
}

RTS_RESULT SysIntOSInit(INIT_STRUCT* pInit) {
  if (pInit == nullptr) return ERR_PARAMETER;
  s_pfCMCreateInstance = pInit->pfCMCreateInstance;
  CMP_IMPORT_RESET(SYSINT_OS_IMPORTS);
  return ERR_OK;
}

RTS_RESULT SysIntOSHookFunction(RTS_UI32 ulHook, RTS_UINTPTR, RTS_UINTPTR) {
  if (ulHook == CH_INIT_SYSTEM) {
    ImportAll();
    if (!_init_done) {
      spinLockIsrInit(&_GlobalLock, 0);
      _pGlobalLock = &_GlobalLock;
      _init_done = 1;
    }
  }
  return ERR_OK;
}

static SYS_INT* IntOf(RTS_HANDLE hInterrupt) {
  if (hInterrupt == RTS_INVALID_HANDLE || hInterrupt == nullptr) return nullptr;
  SYS_INT* p = static_cast<SYS_INT*>(hInterrupt);
  return p->iInterrupt < 0 || p->pRoutine == nullptr ? nullptr : p;
}

static VOIDFUNCPTR* VectorOf(const SYS_INT* p) {
  return INUM_TO_IVEC(p->iInterrupt + SYSINT_VECTOR_BASE);
}

// Disconnects whatever this handle has connected; 0, or 16 when the
// operating system refuses.
static RTS_RESULT Disconnect(SYS_INT* p) {
  SYS_INT_ROUTINE* pR = p->pRoutine;
  if (pR->pConnected == nullptr) return ERR_OK;
  STATUS s = intDisconnect(VectorOf(p), reinterpret_cast<VOIDFUNCPTR>(pR->pConnected),
                           static_cast<_Vx_usr_arg_t>(pR->ulConnectedArg));
  pR->pConnected = nullptr;
  pR->ulConnectedArg = 0;
  return s == OK ? ERR_OK : ERR_NO_OBJECT;
}

static RTS_HANDLE OpenFailed(RTS_RESULT* pResult, RTS_RESULT r) {
  if (pResult != nullptr) *pResult = r;
  return RTS_INVALID_HANDLE;
}

RTS_HANDLE SysIntOpen(RTS_UI32 ulInterrupt, SYS_INT_DESCRIPTION*, RTS_RESULT* pResult) {
  if (pICmpMemPool == nullptr || pISysMem == nullptr) ImportAll();
  if (pICmpMemPool == nullptr || pISysMem == nullptr) return OpenFailed(pResult, ERR_NOTINITIALIZED);
  // The vector table ends at 255.
  if (ulInterrupt > 255 - SYSINT_VECTOR_BASE) return OpenFailed(pResult, ERR_PARAMETER);
  RTS_RESULT r = ERR_OK;
  if (s_pIntPool == RTS_INVALID_HANDLE) {
    s_pIntPool = pICmpMemPool->IMemPoolCreateStatic(sizeof(SYS_INT), sizeof(s_StaticIntList),
                                                    s_StaticIntList, &r);
    if (s_pIntPool == RTS_INVALID_HANDLE) return OpenFailed(pResult, r);
  }
  SYS_INT* p = static_cast<SYS_INT*>(pICmpMemPool->IMemPoolGetBlock(s_pIntPool, &r));
  if (p == nullptr) {
    r = pICmpMemPool->IMemPoolExtendDynamic(s_pIntPool, "SysInt", 1);
    if (r != ERR_OK) return OpenFailed(pResult, r);
    p = static_cast<SYS_INT*>(pICmpMemPool->IMemPoolGetBlock(s_pIntPool, &r));
    if (p == nullptr) return OpenFailed(pResult, r != ERR_OK ? r : ERR_NOMEMORY);
  }
  SYS_INT_ROUTINE* pR =
      static_cast<SYS_INT_ROUTINE*>(pISysMem->ISysMemAllocData("SysInt", sizeof(SYS_INT_ROUTINE), nullptr));
  if (pR == nullptr) {
    pICmpMemPool->IMemPoolPutBlock(p);
    return OpenFailed(pResult, ERR_NOMEMORY);
  }
  memset(pR, 0, sizeof(*pR));
  p->iInterrupt = static_cast<RTS_I32>(ulInterrupt);
  p->pRoutine = pR;
  if (pICmpMemPool->IMemPoolAddUsedBlock(p) != ERR_OK) {
    pISysMem->ISysMemFreeData("SysInt", pR);
    pICmpMemPool->IMemPoolPutBlock(p);
    return OpenFailed(pResult, ERR_NOTINITIALIZED);
  }
  if (pResult != nullptr) *pResult = ERR_OK;
  return p;
}

RTS_HANDLE SysIntOpenByName(const char*, RTS_RESULT* pResult) {
  return OpenFailed(pResult, ERR_NOTIMPLEMENTED);
}

// A routine still connected is disconnected first: the line must never
// call into a freed record.
RTS_RESULT SysIntClose(RTS_HANDLE hInterrupt) {
  SYS_INT* p = IntOf(hInterrupt);
  if (p == nullptr || pICmpMemPool == nullptr) return ERR_PARAMETER;
  if (pICmpMemPool->IMemPoolRemoveUsedBlock(p) != ERR_OK) return ERR_PARAMETER;
  Disconnect(p);
  SYS_INT_ROUTINE* pR = p->pRoutine;
  p->iInterrupt = -1;
  p->pRoutine = nullptr;
  if (pISysMem != nullptr) pISysMem->ISysMemFreeData("SysInt", pR);
  pICmpMemPool->IMemPoolPutBlock(p);
  return ERR_OK;
}

RTS_RESULT SysIntEnable(RTS_HANDLE hInterrupt) {
  SYS_INT* p = IntOf(hInterrupt);
  if (p == nullptr) return ERR_PARAMETER;
  return sysIntEnablePIC(p->iInterrupt) == OK ? ERR_OK : ERR_NO_OBJECT;
}

RTS_RESULT SysIntDisable(RTS_HANDLE hInterrupt) {
  SYS_INT* p = IntOf(hInterrupt);
  if (p == nullptr) return ERR_PARAMETER;
  return sysIntDisablePIC(p->iInterrupt) == OK ? ERR_OK : ERR_NO_OBJECT;
}

void IntIecIsr(RTS_UINTPTR hInterrupt) {
  SYS_INT* p = IntOf(reinterpret_cast<RTS_HANDLE>(hInterrupt));
  if (p == nullptr || pISysCpuHandling == nullptr) return;
  SYS_INT_ROUTINE* pR = p->pRoutine;
  if (pR->ulKind != SYSINT_ROUTINE_IEC) return;
  RTS_VOID_FCTPTR pf = SysCpuIecCellEntry(static_cast<const RTS_UI32*>(pR->pRoutine));
  if (pf == nullptr) return;
  RTS_UI32 block[2] = {0, static_cast<RTS_UI32>(pR->ulParam)};
  pISysCpuHandling->ISysCpuCallIecFuncWithParams(pf, block, sizeof(block));
}

RTS_RESULT SysIntRegister(RTS_HANDLE hInterrupt, RTS_UI32 ulKind, void* pRoutine, RTS_UINTPTR ulParam) {
  SYS_INT* p = IntOf(hInterrupt);
  if (p == nullptr || pRoutine == nullptr) return ERR_PARAMETER;
  if (ulKind == SYSINT_ROUTINE_IEC && pISysCpuHandling == nullptr) return ERR_NOTIMPLEMENTED;
  SYS_INT_ROUTINE* pR = p->pRoutine;
  // A second registration replaces the first: never leave the old
  // routine connected behind the record's back.
  Disconnect(p);
  pR->pRoutine = pRoutine;
  pR->ulKind = ulKind;
  pR->ulParam = ulParam;
  void* pConnect = nullptr;
  RTS_UINTPTR ulArg = 0;
  if (ulKind == SYSINT_ROUTINE_C) {
    pConnect = pRoutine;
    ulArg = ulParam;
  } else if (ulKind == SYSINT_ROUTINE_IEC) {
    pConnect = reinterpret_cast<void*>(&IntIecIsr);
    ulArg = reinterpret_cast<RTS_UINTPTR>(p);
  } else {
    return ERR_OK;
  }
  if (intConnect(VectorOf(p), reinterpret_cast<VOIDFUNCPTR>(pConnect), static_cast<_Vx_usr_arg_t>(ulArg)) != OK)
    return ERR_FAILED;
  pR->pConnected = pConnect;
  pR->ulConnectedArg = ulArg;
  return ERR_OK;
}

// Disconnects exactly what the registration connected, then clears the
// record.
RTS_RESULT SysIntUnregister(RTS_HANDLE hInterrupt, void* pRoutine) {
  SYS_INT* p = IntOf(hInterrupt);
  if (p == nullptr || pRoutine == nullptr) return ERR_PARAMETER;
  SYS_INT_ROUTINE* pR = p->pRoutine;
  if (pR->pRoutine != pRoutine) return ERR_NO_OBJECT;
  RTS_RESULT r = Disconnect(p);
  pR->pRoutine = nullptr;
  pR->ulKind = 0;
  pR->ulParam = 0;
  return r;
}

RTS_RESULT SysIntDisableAll(RTS_UI32* pulParam) {
  if (pulParam == nullptr) return ERR_PARAMETER;
  if (!_init_done) return ERR_OK;
  *pulParam = SYSINT_LOCK_MARKER;
  if (t_CoreLockCounter == 0) spinLockIsrTake(_pGlobalLock);
  t_CoreLockCounter++;
  return ERR_OK;
}

RTS_RESULT SysIntEnableAll(RTS_UI32* pulParam) {
  if (pulParam == nullptr) return ERR_PARAMETER;
  if (!_init_done) return ERR_OK;
  // An unpaired release must not give away a lock this task never took.
  if (t_CoreLockCounter == 0) return ERR_OK;
  if (--t_CoreLockCounter == 0) spinLockIsrGive(_pGlobalLock);
  return ERR_OK;
}

RTS_RESULT SysIntLevel(void) { return intContext() ? 0 : 1; }
