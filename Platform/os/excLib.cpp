// Signals of the kernel: the preemption signal that stops a task inside
// IEC code, and processor faults of tasks, which go to the exception hook
// and suspend the faulting task instead of ending the process.
#include "excLib.h"

#include <ucontext.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "kernelCore.h"

using namespace kern;

namespace {

std::atomic<FUNCPTR> s_excHook{nullptr};
std::atomic<bool> s_faultsHandled{false};
struct sigaction s_prev[4];
const int kFaultSignals[4] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE};

void fillRegs(REG_SET* r, const ucontext_t* uc) {
  const greg_t* g = uc->uc_mcontext.gregs;
  r->rax = static_cast<ULONG>(g[REG_RAX]);
  r->rbx = static_cast<ULONG>(g[REG_RBX]);
  r->rcx = static_cast<ULONG>(g[REG_RCX]);
  r->rdx = static_cast<ULONG>(g[REG_RDX]);
  r->rsi = static_cast<ULONG>(g[REG_RSI]);
  r->rdi = static_cast<ULONG>(g[REG_RDI]);
  r->rbp = static_cast<ULONG>(g[REG_RBP]);
  r->rsp = static_cast<ULONG>(g[REG_RSP]);
  r->r8 = static_cast<ULONG>(g[REG_R8]);
  r->r9 = static_cast<ULONG>(g[REG_R9]);
  r->r10 = static_cast<ULONG>(g[REG_R10]);
  r->r11 = static_cast<ULONG>(g[REG_R11]);
  r->r12 = static_cast<ULONG>(g[REG_R12]);
  r->r13 = static_cast<ULONG>(g[REG_R13]);
  r->r14 = static_cast<ULONG>(g[REG_R14]);
  r->r15 = static_cast<ULONG>(g[REG_R15]);
  r->rflags = static_cast<ULONG>(g[REG_EFL]);
  r->pc = reinterpret_cast<INSTR*>(g[REG_RIP]);
}

// The floating-point exceptions that raised vector 16 (x87) or 19 (SSE):
// the status flags the control word leaves unmasked, from the task's
// registers as the fault left them; the host's signal code when those
// are not at hand.
UINT32 fpFlagsOf(int vec, const siginfo_t* si, const ucontext_t* uc) {
  UINT32 flags = 0;
  if (const auto* fp = uc->uc_mcontext.fpregs) {
    if (vec == 16) {
      flags = static_cast<UINT32>(fp->swd & ~fp->cwd & 0x3F);
      if (fp->swd & EXC_FP_STACK_FAULT) flags |= EXC_FP_STACK_FAULT;
    } else {
      flags = fp->mxcsr & ~(fp->mxcsr >> 7) & 0x3F;
    }
  }
  if (flags != 0 || si == nullptr) return flags;
  switch (si->si_code) {
    case FPE_FLTINV: return EXC_FP_INVALID;
    case FPE_FLTDIV: return EXC_FP_ZERO_DIVIDE;
    case FPE_FLTOVF: return EXC_FP_OVERFLOW;
    case FPE_FLTUND: return EXC_FP_UNDERFLOW;
    case FPE_FLTRES: return EXC_FP_PRECISION;
    case FPE_FLTSUB: return EXC_FP_STACK_FAULT;
    default: return 0;
  }
}

// Async-signal-safe text output.
struct Line {
  char buf[256];
  size_t n = 0;
  void str(const char* s) {
    while (s && *s && n < sizeof buf - 1) buf[n++] = *s++;
  }
  void hex(uintptr_t v) {
    char tmp[19];
    int i = 0;
    do {
      tmp[i++] = "0123456789abcdef"[v & 15];
      v >>= 4;
    } while (v && i < 16);
    str("0x");
    while (i > 0 && n < sizeof buf - 1) buf[n++] = tmp[--i];
  }
  void dec(unsigned v) {
    char tmp[12];
    int i = 0;
    do {
      tmp[i++] = static_cast<char>('0' + v % 10);
      v /= 10;
    } while (v);
    while (i > 0 && n < sizeof buf - 1) buf[n++] = tmp[--i];
  }
  void out() {
    ssize_t r = write(2, buf, n);
    (void)r;
  }
};

// A task an exception suspends keeps nothing of the layer: every mutex it
// holds goes to its next waiter, its task lock and interrupt lock are
// undone, each with a line of its own; otherwise whoever waits for one of
// them would wait as long as the task stands still.
void releaseHeld(Tcb* self, int iIntDepth) {
  constexpr int kMaxNamed = 16;
  SEM_ID aHeld[kMaxNamed];
  lockK();
  const int nHeld = mutexesHandOn(self, aHeld, kMaxNamed, true);
  const int iTaskLocks = self->pub.lockCnt;
  self->pub.lockCnt = 0;
  unlockK();
  auto say = [self](const char* pcWhat, uintptr_t id) {
    Line l;
    l.str("talo4: task \"");
    l.str(self->pub.name);
    l.str("\" suspended holding ");
    l.str(pcWhat);
    if (id != 0) l.hex(id);
    l.str(": released\n");
    l.out();
  };
  for (int i = 0; i < nHeld && i < kMaxNamed; ++i) say("mutex ", reinterpret_cast<uintptr_t>(aHeld[i]));
  if (nHeld > kMaxNamed) {
    Line l;
    l.str("talo4: and ");
    l.dec(static_cast<unsigned>(nHeld - kMaxNamed));
    l.str(" mutexes more: released\n");
    l.out();
  }
  if (iTaskLocks > 0) say("the task lock", 0);
  if (iIntDepth > 0) say("the interrupt lock", 0);
}

void chain(int sig, siginfo_t* si, void* uc) {
  for (int i = 0; i < 4; ++i) {
    if (kFaultSignals[i] != sig) continue;
    const struct sigaction& p = s_prev[i];
    if ((p.sa_flags & SA_SIGINFO) && p.sa_sigaction) {
      p.sa_sigaction(sig, si, uc);
      return;
    }
    if (p.sa_handler != SIG_DFL && p.sa_handler != SIG_IGN && p.sa_handler) {
      p.sa_handler(sig);
      return;
    }
  }
  // Not a task: the fault takes the process down as it would without us.
  signal(sig, SIG_DFL);
}

// A guarded call in an interrupt routine: no task faulted, so no hook is
// called; the line tells what happened and the routine's call ends.
void onRoutineFault(int sig, siginfo_t* si, void* ucv) {
  auto* uc = static_cast<ucontext_t*>(ucv);
  const greg_t* g = uc->uc_mcontext.gregs;
  int vec = static_cast<int>(g[REG_TRAPNO]);
  if (sig == SIGFPE && vec != 0 && vec != 16 && vec != 19) vec = 0;
  if (sig == SIGILL && vec != 6) vec = 6;
  t_isrFaultVector = vec;
  Line l;
  l.str("talo4: exception ");
  l.dec(static_cast<unsigned>(vec));
  l.str(" in an interrupt routine at pc ");
  l.hex(static_cast<uintptr_t>(g[REG_RIP]));
  l.str(", address ");
  l.hex(reinterpret_cast<uintptr_t>(si ? si->si_addr : nullptr));
  l.str(": guarded call ended\n");
  l.out();
  sigjmp_buf* pJmp = t_isrFaultJmp;
  t_isrFaultJmp = nullptr;
  // The mask of the faulting moment comes back here, so the point need
  // not save it (sigsetjmp(buf, 0): no system call per guarded call).
  pthread_sigmask(SIG_SETMASK, &uc->uc_sigmask, nullptr);
  siglongjmp(*pJmp, 1);
}

void onFault(int sig, siginfo_t* si, void* ucv) {
  // A checked copy of a caller's bytes: the copy ends with false, in any
  // thread and whatever lock the layer holds around it.
  if (sigjmp_buf* pCopy = t_copyJmp) {
    t_copyJmp = nullptr;
    pthread_sigmask(SIG_SETMASK, &static_cast<ucontext_t*>(ucv)->uc_sigmask, nullptr);
    siglongjmp(*pCopy, 1);
  }
  Tcb* self = t_self;
  if (t_isr && t_isrFaultJmp != nullptr && !t_holdsK) {
    onRoutineFault(sig, si, ucv);
    return;
  }
  // A fault inside the kernel itself cannot be served by the kernel.
  if (!self || t_isr || self->inFault || t_holdsK) {
    chain(sig, si, ucv);
    return;
  }
  int savedErrno = errno;
  self->inFault = true;
  // The task's floating-point registers come back from the signal frame.
  lockK();
  void* prevCtx = self->sigCtx;
  self->sigCtx = ucv;
  unlockK();
  auto* uc = static_cast<ucontext_t*>(ucv);
  const greg_t* g = uc->uc_mcontext.gregs;
  fillRegs(&self->excRegs, uc);
  int vec = static_cast<int>(g[REG_TRAPNO]);
  if (sig == SIGFPE && vec != 0 && vec != 16 && vec != 19) vec = 0;
  if (sig == SIGILL && vec != 6) vec = 6;
  EXC_INFO& x = self->pub.excInfo;
  x.valid = 1;
  x.vecNum = static_cast<UINT32>(vec);
  x.errCode = static_cast<ULONG>(g[REG_ERR]);
  x.pc = self->excRegs.pc;
  x.statusReg = self->excRegs.rflags;
  x.csReg = static_cast<ULONG>(g[REG_CSGSFS] & 0xffff);
  x.faultAddr = si ? si->si_addr : nullptr;
  x.fpFlags = sig == SIGFPE && (vec == 16 || vec == 19) ? fpFlagsOf(vec, si, uc) : 0;
  self->pub.regs = self->excRegs;
  self->pub.pExcRegSet = &self->excRegs;

  Line l;
  l.str("talo4: exception ");
  l.dec(static_cast<unsigned>(vec));
  l.str(" in task \"");
  l.str(self->pub.name);
  l.str("\" (");
  l.hex(reinterpret_cast<uintptr_t>(self));
  l.str(") at pc ");
  l.hex(reinterpret_cast<uintptr_t>(x.pc));
  l.str(", address ");
  l.hex(reinterpret_cast<uintptr_t>(x.faultAddr));
  l.str(self->faultJmp != nullptr ? ": guarded call ended\n" : ": task suspended\n");
  l.out();

  // Interrupts stay open for the others while this task stands still.
  const int iIntDepth = intMutexReleaseForTask();
  ESF esf{x.pc, x.csReg, x.statusReg, x.errCode, self->excRegs.rsp};
  if (FUNCPTR hook = s_excHook.load()) hook(idOf(self), vec, &esf);
  if (sigjmp_buf* pJmp = self->faultJmp) {
    // A guarded call: the fault ends the call, and the task runs on.
    self->faultJmp = nullptr;
    self->inFault = false;
    lockK();
    // The host handed the handler fresh floating-point registers: the
    // task goes on with its own masks, not with those.
    fpContextFromFrame(self, ucv);
    self->sigCtx = prevCtx;
    unlockK();
    errno = savedErrno;
    pthread_sigmask(SIG_SETMASK, &uc->uc_sigmask, nullptr);
    siglongjmp(*pJmp, 1);
  }

  releaseHeld(self, iIntDepth);
  lockK();
  if (self->onEnd) {
    auto f = self->onEnd;
    void* a = self->onEndArg;
    self->onEnd = nullptr;
    unlockK();
    f(a, true);
    lockK();
  }
  if (self->hostWaitDepth > 0) {
    self->hostWaitDepth = 0;
    self->pub.status &= ~WIND_HOSTWAIT;
  }
  setStatus(self, WIND_SUSPEND);
  self->keepRegs = true;
  dispatch();
  waitCpu(self);
  // Resumed: the instruction runs again.
  self->inFault = false;
  self->sigCtx = prevCtx;
  unlockK();
  errno = savedErrno;
}

// The running task stands in IEC code: stop it here when a higher-priority
// task waits, when it was deleted, or when its tick of virtual time is
// used up. Anywhere else it goes on to its next layer call.
void onPreempt(int, siginfo_t*, void* ucv) {
  Tcb* self = t_self;
  if (!self || t_isr || t_intDepth > 0 || self->hostWaitDepth > 0) return;
  auto* uc = static_cast<ucontext_t*>(ucv);
  uintptr_t pc = static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]);
  if (!inIecArea(pc)) return;
  bool busy = g_mode == host::ClockMode::Virtual && g_vBusyCheck.load();
  if (!self->dying && !busy && !g_reschedReq.load()) return;
  int savedErrno = errno;
  fillRegs(&self->pub.regs, uc);
  lockK();
  self->keepRegs = true;
  void* prevCtx = self->sigCtx;
  self->sigCtx = ucv;
  if (g_running == self || self->dying) {
    if (busy && g_driving.load() && g_running == self) {
      g_vSub.store(kVirtualCallsPerTick);
      g_vHalt = true;
      g_vBusyCheck.store(false);
    }
    if (g_running == self) dispatch();
    waitCpu(self);
  }
  self->sigCtx = prevCtx;
  unlockK();
  errno = savedErrno;
}

}  // namespace

namespace kern {

int sigPreempt() { return SIGRTMIN + 3; }

void signalsInstall() {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_sigaction = onPreempt;
  sa.sa_flags = SA_SIGINFO | SA_RESTART;
  sigemptyset(&sa.sa_mask);
  sigaction(sigPreempt(), &sa, nullptr);

  std::memset(&sa, 0, sizeof sa);
  sa.sa_sigaction = onFault;
  // On the task's own signal stack: a stack overflow is reported too.
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&sa.sa_mask);
  sigaddset(&sa.sa_mask, sigPreempt());
  for (int i = 0; i < 4; ++i) sigaction(kFaultSignals[i], &sa, &s_prev[i]);
  s_faultsHandled.store(true, std::memory_order_release);
}

bool faultsHandled() { return s_faultsHandled.load(std::memory_order_acquire); }

void threadSignalsSetup(Tcb* t) {
  stack_t ss;
  ss.ss_sp = t->altStack.low;
  ss.ss_size = static_cast<size_t>(static_cast<char*>(t->altStack.top) -
                                   static_cast<char*>(t->altStack.low));
  ss.ss_flags = 0;
  sigaltstack(&ss, nullptr);
  // Tasks take only the kernel's signals; process signals (SIGTERM, SIGINT)
  // stay with the host's main thread.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sigPreempt());
  for (int s : kFaultSignals) sigaddset(&set, s);
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

}  // namespace kern

void excHookAdd(FUNCPTR excepHook) { s_excHook.store(excepHook); }
