#pragma once
// What depends on the processor: calling compiled IEC code with a
// parameter block, the breakpoint call and the handler it enters, walking
// frames, the current register context, lock-free bit and add operations.
//
// IEC code is x86-64 code with frame pointers: at a frame pointer BP the
// 8-byte slot at BP holds the caller's frame pointer and the slot at BP+8
// the return address. An IEC function takes one pointer to its parameter
// block; function cells and parameter records hold 32-bit addresses.

#include "Addr32.h"
#include "CmpItf.h"

#define CMPID_SysCpuHandling 257
#define CLASSID_CSysCpuHandling 257
#define ITFID_ISysCpuHandling 257
#define CMP_VERSION_SysCpuHandling 0x03040300

// Register context of an exception or a call-stack position: three 32-bit
// words; all zero is the empty context.
#ifndef REGCONTEXT_DEFINED
#define REGCONTEXT_DEFINED
typedef struct RegContexttag {
  RTS_UI32 IP;
  RTS_UI32 BP;
  RTS_UI32 SP;
} RegContext;
static_assert(sizeof(RegContext) == 12, "register context: three 32-bit words");
#endif

// The entry of a compiled IEC function: one pointer to its parameter block.
typedef void (*PF_IEC_FUNC)(void* pParams);

// Size of the breakpoint code (a relative near call).
#define SYSCPU_BREAKPOINT_SIZE 5

#define SYSCPUHANDLING_API(X)                                                                 \
  X(RTS_RESULT, SysCpuFlushInstructionCache,                                                  \
    (RTS_UINTPTR ulProcessId, void* pStart, RTS_SIZE ulLen), (ulProcessId, pStart, ulLen))    \
  X(RTS_RESULT, SysCpuGetCurrentProcess, (RTS_UINTPTR * pulProcessId), (pulProcessId))        \
  X(RTS_RESULT, SysCpuCallIecFuncWithParams,                                                  \
    (RTS_VOID_FCTPTR pfIecFunc, void* pParam, int iSize), (pfIecFunc, pParam, iSize))         \
  X(RTS_RESULT, SysCpuGetBreakpointCode,                                                      \
    (void* pDummy, void* pAddress, RTS_UI8* pbyCode, RTS_I32* piSize),                        \
    (pDummy, pAddress, pbyCode, piSize))                                                      \
  X(RTS_RESULT, SysCpuGetCallstackEntry, (RTS_UINTPTR * pBP, void** ppAddress),               \
    (pBP, ppAddress))                                                                         \
  X(RTS_RESULT, SysCpuGetCallstackEntry2,                                                     \
    (RTS_HANDLE hTask, RTS_UINTPTR * pBP, void** ppAddress), (hTask, pBP, ppAddress))         \
  X(RTS_RESULT, SysCpuGetInstancePointer, (RTS_UINTPTR * pBP, void** ppInstance),             \
    (pBP, ppInstance))                                                                        \
  X(RTS_RESULT, SysCpuGetMonitoringBase, (RTS_UINTPTR * pulBase), (pulBase))                  \
  X(RTS_RESULT, SysCpuTestAndSet, (RTS_UI32 * pul, int iBit), (pul, iBit))                    \
  X(RTS_RESULT, SysCpuTestAndReset, (RTS_UI32 * pul, int iBit), (pul, iBit))                  \
  X(RTS_RESULT, SysCpuTestAndSetBit, (void* pAddress, int nLen, int iBit, int bSet),          \
    (pAddress, nLen, iBit, bSet))                                                             \
  X(RTS_RESULT, SysCpuGetContext, (RegContext * pContext), (pContext))                        \
  X(RTS_I32, SysCpuAtomicAdd, (RTS_I32 * piValue, RTS_I32 nSum, RTS_RESULT * pResult),        \
    (piValue, nSum, pResult))

CMP_DECLARE_API(SYSCPUHANDLING_API)
CMP_DECLARE_ITF(ISysCpuHandling, SYSCPUHANDLING_API)
CMP_DECLARE_ENTRY(SysCpuHandling)

// The handler that breakpoint code calls; a processor routine, never
// called like a function.
extern "C" void syscpudebughandler(void);

// The breakpoint component's handler, entered from syscpudebughandler:
// (breakpoint address, stack pointer and frame pointer of the interrupted
// code) -> the address at which that code goes on.
typedef RTS_UI32 (*PF_APP_DEBUG_HANDLER)(RTS_UI32 ulBpAddress, RTS_UI32 ulSP, RTS_UI32 ulBP);

// Operating-system part.
RTS_RESULT SysCpuHandlingOSInit(INIT_STRUCT* pInit);
RTS_RESULT SysCpuHandlingOSHookFunction(RTS_UI32 ulHook, RTS_UINTPTR ulParam1,
                                        RTS_UINTPTR ulParam2);

// IEC-callable wrappers: arguments as fields (pointers 32 bits), then the
// result.
typedef struct {
  Ptr32<RTS_I32> piValue;
  RTS_I32 nSum;
  Ptr32<RTS_RESULT> pResult;
  RTS_I32 SysCpuAtomicAdd;
} syscpuatomicadd_struct;

typedef struct {
  Ptr32<void> pAddress;
  RTS_I32 nLen;
  RTS_I32 iBit;
  RTS_I32 bSet;
  RTS_RESULT SysCpuTestAndSetBit;
} syscputestandsetbit_struct;

typedef struct {
  Ptr32<RTS_UI32> pul;
  RTS_I32 iBit;
  RTS_RESULT SysCpuTestAndReset;
} syscputestandreset_struct;

typedef struct {
  Ptr32<RTS_UI32> pul;
  RTS_I32 iBit;
  RTS_RESULT SysCpuTestAndSet;
} syscputestandset_struct;

// The first field points to the cell holding the function's entry address.
typedef struct {
  Ptr32<RTS_UI32> pfIecFunc;
  Ptr32<void> pParam;
  RTS_I32 iSize;
  RTS_RESULT SysCpuCallIecFuncWithParams;
} syscpucalliecfuncwithparams_struct;

static_assert(sizeof(syscpuatomicadd_struct) == 16, "IEC record of syscpuatomicadd");
static_assert(sizeof(syscputestandsetbit_struct) == 20, "IEC record of syscputestandsetbit");
static_assert(sizeof(syscputestandset_struct) == 12, "IEC record of syscputestandset");
static_assert(sizeof(syscpucalliecfuncwithparams_struct) == 16,
              "IEC record of syscpucalliecfuncwithparams");

#define SYSCPUHANDLING_EXPORTS(E)                \
  E(syscpudebughandler, 0, 0)                    \
  E(syscpuatomicadd, 0x414E4706, 0x03040300)     \
  E(syscputestandsetbit, 0x6A76133F, 0x03040300) \
  E(syscputestandreset, 0, 0)                    \
  E(syscputestandset, 0, 0)                      \
  E(syscpucalliecfuncwithparams, 0, 0)

// The entry address held in a 32-bit function cell, or null.
inline RTS_VOID_FCTPTR SysCpuIecCellEntry(const RTS_UI32* pCell) {
  if (pCell == nullptr || *pCell == 0) return nullptr;
  return reinterpret_cast<RTS_VOID_FCTPTR>(static_cast<uintptr_t>(*pCell));
}
