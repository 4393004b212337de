// Operating-system and processor part of CPU handling for x86-64: calling
// IEC code, the breakpoint handler, frames, context and atomics.
#include "SysCpuHandling.h"

#include <alloca.h>

#include <cstring>

#include "SysMem.h"
#include "symLib.h"
#include "taskLib.h"

static PF_CREATEINSTANCE s_pfCMCreateInstance = nullptr;
static ISysMem* pISysMem = nullptr;
static PF_APP_DEBUG_HANDLER s_pfAppDebugHandler = nullptr;

// The breakpoint component is found by its handler's name; it may come
// later than this component.
static void FindAppDebugHandler(void) {
  char* pValue = nullptr;
  if (s_pfAppDebugHandler == nullptr &&
      symFindByName(sysSymTbl, "AppDebugHandler", &pValue, nullptr) == OK && pValue != nullptr)
    s_pfAppDebugHandler = reinterpret_cast<PF_APP_DEBUG_HANDLER>(pValue);
}

RTS_RESULT SysCpuHandlingOSInit(INIT_STRUCT* pInit) {
  if (pInit == nullptr) return ERR_PARAMETER;
  s_pfCMCreateInstance = pInit->pfCMCreateInstance;
  pISysMem = nullptr;
  s_pfAppDebugHandler = nullptr;
  return ERR_OK;
}

RTS_RESULT SysCpuHandlingOSHookFunction(RTS_UI32 ulHook, RTS_UINTPTR, RTS_UINTPTR) {
  if (ulHook == CH_INIT_SYSTEM) {
    CMP_IMPORT(pISysMem, ISysMem, CLASSID_CSysMem, ITFID_ISysMem);
    FindAppDebugHandler();
  }
  return ERR_OK;
}

static bool Readable(const void* p, RTS_SIZE n) {
  if (pISysMem != nullptr) return pISysMem->ISysMemIsValidPointer(const_cast<void*>(p), n, 0) == ERR_OK;
  return SysMemIsValidPointer(const_cast<void*>(p), n, 0) == ERR_OK;
}

RTS_RESULT SysCpuFlushInstructionCache(RTS_UINTPTR, void*, RTS_SIZE) {
  // x86 keeps instruction fetch coherent with stores of the same thread;
  // the serialising fence covers code patched for other tasks.
  __atomic_thread_fence(__ATOMIC_SEQ_CST);
  return ERR_OK;
}

RTS_RESULT SysCpuGetCurrentProcess(RTS_UINTPTR* pulProcessId) {
  if (pulProcessId == nullptr) return ERR_PARAMETER;
  *pulProcessId = static_cast<RTS_UINTPTR>(static_cast<RTS_UI32>(taskIdSelf()));
  return ERR_OK;
}

// The copy lies 16-byte aligned on this task's stack; the function gets
// one pointer to it, and what it writes there goes back to the caller.
RTS_RESULT SysCpuCallIecFuncWithParams(RTS_VOID_FCTPTR pfIecFunc, void* pParam, int iSize) {
  if (pfIecFunc == nullptr) return ERR_PARAMETER;
  size_t n = iSize > 0 ? (static_cast<size_t>(iSize) + 3) & ~static_cast<size_t>(3) : 0;
  if (n > 0 && pParam == nullptr) return ERR_PARAMETER;
  void* pRaw = alloca(n + 16);
  void* pCopy = reinterpret_cast<void*>((reinterpret_cast<uintptr_t>(pRaw) + 15) & ~uintptr_t(15));
  // The copy is whole words; only the caller's own bytes are read and
  // written back, the padding is zero.
  if (n > 0) {
    memcpy(pCopy, pParam, static_cast<size_t>(iSize));
    memset(static_cast<char*>(pCopy) + iSize, 0, n - static_cast<size_t>(iSize));
  }
  reinterpret_cast<PF_IEC_FUNC>(pfIecFunc)(pCopy);
  if (n > 0) memcpy(pParam, pCopy, static_cast<size_t>(iSize));
  return ERR_OK;
}

RTS_RESULT SysCpuGetBreakpointCode(void*, void* pAddress, RTS_UI8* pbyCode, RTS_I32* piSize) {
  if (pbyCode == nullptr) return ERR_PARAMETER;
  int64_t disp = static_cast<int64_t>(reinterpret_cast<uintptr_t>(&syscpudebughandler)) -
                 static_cast<int64_t>(reinterpret_cast<uintptr_t>(pAddress)) - SYSCPU_BREAKPOINT_SIZE;
  // A call that cannot reach the handler would jump elsewhere: refuse it.
  if (disp < INT32_MIN || disp > INT32_MAX) return ERR_PARAMETER;
  RTS_UI32 ul = static_cast<RTS_UI32>(static_cast<int32_t>(disp));
  pbyCode[0] = 0xE8;
  for (int i = 0; i < 4; i++) pbyCode[1 + i] = static_cast<RTS_UI8>(ul >> (8 * i));
  if (piSize != nullptr) *piSize = SYSCPU_BREAKPOINT_SIZE;
  return ERR_OK;
}

RTS_RESULT SysCpuGetCallstackEntry(RTS_UINTPTR* pBP, void** ppAddress) {
  if (pBP == nullptr || ppAddress == nullptr || *pBP == 0) {
    if (ppAddress != nullptr) *ppAddress = nullptr;
    return ERR_PARAMETER;
  }
  const RTS_UINTPTR* pFrame = reinterpret_cast<const RTS_UINTPTR*>(*pBP);
  if (!Readable(pFrame, 2 * sizeof(RTS_UINTPTR))) {
    *pBP = 0;
    return ERR_FAILED;
  }
  void* pRet = reinterpret_cast<void*>(pFrame[1]);
  if (pRet == nullptr || !Readable(pRet, 1)) {
    *pBP = 0;
    return ERR_FAILED;
  }
  *ppAddress = pRet;
  *pBP = pFrame[0];
  return ERR_OK;
}

RTS_RESULT SysCpuGetCallstackEntry2(RTS_HANDLE, RTS_UINTPTR* pBP, void** ppAddress) {
  return SysCpuGetCallstackEntry(pBP, ppAddress);
}

// The first stack slot above the return address.
RTS_RESULT SysCpuGetInstancePointer(RTS_UINTPTR* pBP, void** ppInstance) {
  if (pBP == nullptr || ppInstance == nullptr) return ERR_PARAMETER;
  if ((*pBP & 3) != 0) return ERR_FAILED;
  const RTS_UINTPTR* pSlot = reinterpret_cast<const RTS_UINTPTR*>(*pBP + 2 * sizeof(RTS_UINTPTR));
  if (*pBP == 0 || !Readable(pSlot, sizeof(RTS_UINTPTR))) return ERR_FAILED;
  *ppInstance = reinterpret_cast<void*>(*pSlot);
  return ERR_OK;
}

RTS_RESULT SysCpuGetMonitoringBase(RTS_UINTPTR*) { return ERR_OK; }

RTS_RESULT SysCpuTestAndSetBit(void* pAddress, int nLen, int iBit, int bSet) {
  uintptr_t addr = reinterpret_cast<uintptr_t>(pAddress);
  if (pAddress == nullptr || (nLen != 1 && nLen != 2 && nLen != 4)) return ERR_PARAMETER;
  if (iBit < 0 || iBit >= 8 * nLen) return ERR_PARAMETER;
  if (nLen == 4 && (addr & 3) != 0) return ERR_PARAMETER;
  int iPos = static_cast<int>(8 * (addr & 3)) + iBit;
  if (iPos >= 32) return ERR_PARAMETER;
  RTS_UI32* pWord = reinterpret_cast<RTS_UI32*>(addr & ~uintptr_t(3));
  RTS_UI32 ulMask = 1u << iPos;
  RTS_UI32 ulOld = __atomic_load_n(pWord, __ATOMIC_RELAXED);
  for (;;) {
    bool bHas = (ulOld & ulMask) != 0;
    if (bHas == (bSet != 0)) return ERR_FAILED;
    RTS_UI32 ulNew = bSet ? (ulOld | ulMask) : (ulOld & ~ulMask);
    if (__atomic_compare_exchange_n(pWord, &ulOld, ulNew, false, __ATOMIC_SEQ_CST, __ATOMIC_RELAXED))
      return ERR_OK;
  }
}

RTS_RESULT SysCpuTestAndSet(RTS_UI32* pul, int iBit) { return SysCpuTestAndSetBit(pul, 4, iBit, 1); }

RTS_RESULT SysCpuTestAndReset(RTS_UI32* pul, int iBit) { return SysCpuTestAndSetBit(pul, 4, iBit, 0); }

RTS_I32 SysCpuAtomicAdd(RTS_I32* piValue, RTS_I32 nSum, RTS_RESULT* pResult) {
  if (piValue == nullptr) {
    if (pResult != nullptr) *pResult = ERR_PARAMETER;
    return 0;
  }
  // Wrapping two's-complement sum, as the processor adds.
  RTS_UI32 ul = __atomic_add_fetch(reinterpret_cast<RTS_UI32*>(piValue), static_cast<RTS_UI32>(nSum),
                                   __ATOMIC_SEQ_CST);
  if (pResult != nullptr) *pResult = ERR_OK;
  return static_cast<RTS_I32>(ul);
}

// Kept out of line: its own frame is the step's starting point.
__attribute__((noinline)) RTS_RESULT SysCpuGetContext(RegContext* pContext) {
  if (pContext == nullptr) return ERR_PARAMETER;
  RTS_UINTPTR bp = reinterpret_cast<RTS_UINTPTR>(__builtin_frame_address(0));
  RTS_UINTPTR sp;
  asm volatile("movq %%rsp, %0" : "=r"(sp));
  void* pRet = nullptr;
  RTS_RESULT r = SysCpuGetCallstackEntry(&bp, &pRet);
  RTS_UI32 ul = 0;
  Addr32From(pRet, &ul);
  pContext->IP = ul;
  Addr32From(reinterpret_cast<void*>(bp), &ul);
  pContext->BP = ul;
  Addr32From(reinterpret_cast<void*>(sp), &ul);
  pContext->SP = ul;
  return r;
}

// Called from syscpudebughandler with the interrupted code's registers
// saved: returns where that code goes on. Without a breakpoint component
// the code goes on behind the call.
extern "C" RTS_UINTPTR SysCpuDebugDispatch(RTS_UINTPTR ulBpAddress, RTS_UINTPTR ulSP, RTS_UINTPTR ulBP) {
  FindAppDebugHandler();
  if (s_pfAppDebugHandler == nullptr) return ulBpAddress + SYSCPU_BREAKPOINT_SIZE;
  RTS_UI32 ulNext = s_pfAppDebugHandler(static_cast<RTS_UI32>(ulBpAddress), static_cast<RTS_UI32>(ulSP),
                                        static_cast<RTS_UI32>(ulBP));
  return static_cast<RTS_UINTPTR>(ulNext);
}

// The breakpoint handler. Entered by "call rel32" patched into IEC code:
// every register, the flags and the vector state are kept, the stack is
// aligned for the C call, and the return goes where the breakpoint
// component says.
asm(R"(
  .text
  .globl syscpudebughandler
  .type syscpudebughandler, @function
syscpudebughandler:
  pushq %rbp
  movq %rsp, %rbp
  pushfq
  pushq %rax
  pushq %rcx
  pushq %rdx
  pushq %rsi
  pushq %rdi
  pushq %r8
  pushq %r9
  pushq %r10
  pushq %r11
  pushq %rbx
  movq %rsp, %rbx
  subq $512, %rsp
  andq $-64, %rsp
  fxsave64 (%rsp)
  cld
  movq 8(%rbp), %rdi
  subq $5, %rdi
  leaq 16(%rbp), %rsi
  movq (%rbp), %rdx
  call SysCpuDebugDispatch
  movq %rax, 8(%rbp)
  fxrstor64 (%rsp)
  movq %rbx, %rsp
  popq %rbx
  popq %r11
  popq %r10
  popq %r9
  popq %r8
  popq %rdi
  popq %rsi
  popq %rdx
  popq %rcx
  popq %rax
  popfq
  popq %rbp
  ret
  .size syscpudebughandler, .-syscpudebughandler
)");
