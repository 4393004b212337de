// The floating-point context of tasks: the x87 control word per task,
// with the SSE unit's masks of the same exceptions following it.
#include "fppLib.h"

#include <ucontext.h>

#include <cerrno>

#include "kernelCore.h"

using namespace kern;

namespace {

// x87 status word: the exception flags, the error summary and busy.
constexpr uint16_t kSwExceptions = 0x80BF;
// SSE control register masks of invalid operation, division by zero and
// overflow, and the x87 control-word bits they follow.
constexpr uint32_t kMxcsrIm = 1u << 7, kMxcsrZm = 1u << 9, kMxcsrOm = 1u << 10;
constexpr uint16_t kCwIm = 1u << 0, kCwZm = 1u << 2, kCwOm = 1u << 3;

uint32_t mxcsrFollowing(uint32_t ulMxcsr, uint16_t usCw) {
  ulMxcsr &= ~(kMxcsrIm | kMxcsrZm | kMxcsrOm);
  if (usCw & kCwIm) ulMxcsr |= kMxcsrIm;
  if (usCw & kCwZm) ulMxcsr |= kMxcsrZm;
  if (usCw & kCwOm) ulMxcsr |= kMxcsrOm;
  return ulMxcsr;
}

uint16_t liveCw() {
  uint16_t usCw = 0;
  __asm__ volatile("fnstcw %0" : "=m"(usCw));
  return usCw;
}

// A flag that an exception left while it was masked must not fault at
// the next x87 instruction once it is unmasked: the flags go first.
void liveApply(uint16_t usCw) {
  __asm__ volatile("fnclex\n\tfldcw %0" : : "m"(usCw));
  uint32_t ulMxcsr = 0;
  __asm__ volatile("stmxcsr %0" : "=m"(ulMxcsr));
  ulMxcsr = mxcsrFollowing(ulMxcsr, usCw);
  __asm__ volatile("ldmxcsr %0" : : "m"(ulMxcsr));
}

// Inside a signal handler the host reloads the task's registers from the
// signal frame on return: that is where its context lives then.
uint16_t frameCw(void* pCtx) {
  const auto* uc = static_cast<const ucontext_t*>(pCtx);
  return uc->uc_mcontext.fpregs ? uc->uc_mcontext.fpregs->cwd : 0x037F;
}

void frameApply(void* pCtx, uint16_t usCw) {
  auto* uc = static_cast<ucontext_t*>(pCtx);
  if (!uc->uc_mcontext.fpregs) return;
  uc->uc_mcontext.fpregs->swd &= static_cast<uint16_t>(~kSwExceptions);
  uc->uc_mcontext.fpregs->cwd = usCw;
  uc->uc_mcontext.fpregs->mxcsr = mxcsrFollowing(uc->uc_mcontext.fpregs->mxcsr, usCw);
}

void applyOwn(Tcb* self, uint16_t usCw) {
  if (self->sigCtx)
    frameApply(self->sigCtx, usCw);
  else
    liveApply(usCw);
  self->fpCw = usCw;
  self->fpCwPending = false;
}

bool isOwnThread(const Tcb* t) { return t == t_self && !t_isr; }

}  // namespace

namespace kern {

void fpContextSave(Tcb* self) {
  if (self->fpCwPending || self->sigCtx) return;
  self->fpCw = liveCw();
}

void fpContextTake(Tcb* self) {
  if (self->fpCwPending) applyOwn(self, self->fpCw);
}

void fpContextFromFrame(Tcb* self, void* pCtx) {
  const auto* uc = static_cast<const ucontext_t*>(pCtx);
  if (uc->uc_mcontext.fpregs) {
    uint32_t ulMxcsr = uc->uc_mcontext.fpregs->mxcsr;
    __asm__ volatile("ldmxcsr %0" : : "m"(ulMxcsr));
  }
  const uint16_t usCw = self->fpCwPending ? self->fpCw : frameCw(pCtx);
  liveApply(usCw);
  self->fpCw = usCw;
  self->fpCwPending = false;
}

}  // namespace kern

STATUS fppTaskRegsGet(TASK_ID tid, FPREG_SET* pFpRegSet) {
  host::preemptPoint();
  if (!pFpRegSet) {
    errno = S_objLib_OBJ_ID_ERROR;
    return ERROR;
  }
  lockK();
  Tcb* t = tcbFromId(tid);
  if (!t) {
    unlockK();
    return ERROR;
  }
  uint16_t usCw = t->fpCw;
  if (t->sigCtx && !t->fpCwPending)
    usCw = frameCw(t->sigCtx);
  else if (isOwnThread(t) && !t->fpCwPending)
    usCw = liveCw();
  unlockK();
  pFpRegSet->fpcr = usCw;
  return OK;
}

STATUS fppTaskRegsSet(TASK_ID tid, FPREG_SET* pFpRegSet) {
  host::preemptPoint();
  if (!pFpRegSet) {
    errno = S_objLib_OBJ_ID_ERROR;
    return ERROR;
  }
  const auto usCw = static_cast<uint16_t>(pFpRegSet->fpcr);
  lockK();
  Tcb* t = tcbFromId(tid);
  if (!t) {
    unlockK();
    return ERROR;
  }
  if (isOwnThread(t)) {
    applyOwn(t, usCw);
  } else {
    t->fpCw = usCw;
    t->fpCwPending = true;
  }
  unlockK();
  return OK;
}
