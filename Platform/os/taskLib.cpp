// Tasks: creation on low stacks, the task's thread, and the task calls.
#include "taskLib.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/prctl.h>
#include <vector>

#include "checkedCopy.h"
#include "kernelCore.h"

using namespace kern;

namespace {

// Room beyond the requested stack: x86-64 frames are larger than the
// board's 32-bit ones, and the C library wants some for itself.
constexpr size_t kStackExtra = 64 * 1024;
constexpr size_t kAltStackBytes = 64 * 1024;
constexpr size_t kMinStack = 16 * 1024;
std::atomic<unsigned> s_autoName{0};

void* taskMain(void* arg) {
  auto* t = static_cast<Tcb*>(arg);
  t_self = t;
  // The host thread carries the task's name (as much as the host keeps),
  // so the host's tools tell one task from another.
  host::threadNameSet(t->pub.name);
  // Delays end at their tick's due time, not up to 50 us later.
  prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
  threadSignalsSetup(t);
  if (sigsetjmp(t->base, 1) == 0) {
    lockK();
    t->threadStarted = true;
    threadPolicyApply(t);
    waitCpu(t);
    unlockK();
    _Vx_usr_arg_t* a = t->args;
    int rc = t->pub.entry(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9]);
    vx::exit(rc);
  }
  // Ended: by returning, vx::exit, or deletion by another task.
  if (t->onEnd) t->onEnd(t->onEndArg, false);
  reapLater(t);
  return nullptr;
}

TASK_ID create(const char* name, int priority, int options, size_t stackSize, FUNCPTR entry,
               const _Vx_usr_arg_t* args) {
  ensureStarted();
  if (t_isr) {
    errno = S_intLib_NOT_ISR_CALLABLE;
    return TASK_ID_ERROR;
  }
  host::preemptPoint();
  if (priority < 0 || priority >= kPriorities) {
    errno = S_taskLib_ILLEGAL_PRIORITY;
    return TASK_ID_ERROR;
  }
  if (!entry) {
    errno = S_taskLib_ILLEGAL_OPERATION;
    return TASK_ID_ERROR;
  }
  auto* t = static_cast<Tcb*>(kobjAlloc(sizeof(Tcb)));
  if (!t) {
    errno = S_taskLib_NO_MEMORY;
    return TASK_ID_ERROR;
  }
  t->tnode.owner = t;
  t->tnode.isTask = true;
  t->faultJmp = nullptr;
  t->safeWaiters.byPriority = true;
  // Every task starts with all exceptions masked, whatever its creator's
  // thread has loaded: the first take of the processor applies it.
  t->fpCw = 0x037F;
  t->fpCwPending = true;

  char autoName[24];
  if (!name) {
    std::snprintf(autoName, sizeof autoName, "t%u", ++s_autoName);
    name = autoName;
  }
  size_t nlen = std::strlen(name);
  if (nlen < sizeof t->nameBuf) {
    std::memcpy(t->nameBuf, name, nlen + 1);
    t->pub.name = t->nameBuf;
  } else {
    t->pub.name = static_cast<char*>(kobjAlloc(nlen + 1));
    if (t->pub.name) std::memcpy(t->pub.name, name, nlen + 1);
  }
  if (stackSize < kMinStack) stackSize = kMinStack;
  t->stack = lowmem::allocStack(2 * stackSize + kStackExtra);
  t->altStack = lowmem::allocStack(kAltStackBytes);
  if (!t->pub.name || !t->stack.low || !t->altStack.low) {
    if (t->stack.low) lowmem::freeStack(t->stack);
    if (t->altStack.low) lowmem::freeStack(t->altStack);
    if (t->pub.name && t->pub.name != t->nameBuf) kobjFree(t->pub.name, nlen + 1);
    kobjFree(t, sizeof(Tcb));
    errno = S_taskLib_NO_MEMORY;
    return TASK_ID_ERROR;
  }
  t->pub.priority = t->pub.priNormal = priority;
  t->pub.options = options;
  t->pub.entry = entry;
  t->pub.stackSize = stackSize;
  t->pub.pStackBase = static_cast<char*>(t->stack.top);
  t->pub.pStackLimit = static_cast<char*>(t->stack.low);
  t->pub.affinity = 0;
  t->pub.status = WIND_SUSPEND;  // until activated
  for (int i = 0; i < 10; ++i) t->args[i] = args[i];
  t->magic = kMagicTask;

  lockK();
  t->allNext = g_allTasks;
  if (g_allTasks) g_allTasks->allPrev = t;
  g_allTasks = t;
  unlockK();

  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstack(&attr, t->stack.low,
                        static_cast<char*>(t->stack.top) - static_cast<char*>(t->stack.low));
  // An ordinary thread, whatever its creator runs at; the task's own policy
  // follows once it runs.
  sched_param sp{};
  pthread_attr_setinheritsched(&attr, PTHREAD_EXPLICIT_SCHED);
  pthread_attr_setschedpolicy(&attr, SCHED_OTHER);
  pthread_attr_setschedparam(&attr, &sp);
  // The thread starts with the preemption signal blocked until it has its
  // own signal stack and state.
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &old);
  int rc = pthread_create(&t->thread, &attr, taskMain, t);
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    lockK();
    t->magic = 0;
    t->pub.status = WIND_DEAD;
    if (t->allPrev)
      t->allPrev->allNext = t->allNext;
    else
      g_allTasks = t->allNext;
    if (t->allNext) t->allNext->allPrev = t->allPrev;
    unlockK();
    lowmem::freeStack(t->stack);
    lowmem::freeStack(t->altStack);
    if (t->pub.name != t->nameBuf) kobjFree(t->pub.name, nlen + 1);
    kobjFree(t, sizeof(Tcb));
    errno = S_taskLib_NO_MEMORY;
    return TASK_ID_ERROR;
  }
  threadCounted();
  createHooksRun(t);
  return idOf(t);
}

// Kernel lock held; takes a task that was ready-or-blocked to the state
// the call asks for and lets the scheduler act.
STATUS finish(STATUS s) {
  schedule();
  unlockK();
  return s;
}

// The task of that id with the kernel lock held; null (and the lock
// released) when there is none.
Tcb* lockTcb(TASK_ID tid) {
  lockK();
  Tcb* t = tcbFromId(tid);
  if (!t) unlockK();
  return t;
}

// Copies one field of a task's control block under the kernel lock; the
// caller's cell is written after it.
template <class T>
STATUS tcbFieldGet(TASK_ID tid, T WIND_TCB::*field, T* pOut) {
  Tcb* t = lockTcb(tid);
  if (!t) return ERROR;
  const T value = t->pub.*field;
  unlockK();
  if (pOut) *pOut = value;
  return pOut ? OK : ERROR;
}

}  // namespace

int errnoGet() { return errno; }
STATUS errnoSet(int v) {
  errno = v;
  return OK;
}

TASK_ID taskSpawn(const char* name, int priority, int options, size_t stackSize, FUNCPTR entry,
                  _Vx_usr_arg_t a1, _Vx_usr_arg_t a2, _Vx_usr_arg_t a3, _Vx_usr_arg_t a4,
                  _Vx_usr_arg_t a5, _Vx_usr_arg_t a6, _Vx_usr_arg_t a7, _Vx_usr_arg_t a8,
                  _Vx_usr_arg_t a9, _Vx_usr_arg_t a10) {
  const _Vx_usr_arg_t args[10] = {a1, a2, a3, a4, a5, a6, a7, a8, a9, a10};
  TASK_ID tid = create(name, priority, options, stackSize, entry, args);
  if (tid == TASK_ID_ERROR) return tid;
  if (!(options & VX_TASK_NOACTIVATE)) taskActivate(tid);
  return tid;
}

TASK_ID taskCreate(const char* name, int priority, int options, size_t stackSize, FUNCPTR entry,
                   _Vx_usr_arg_t a1, _Vx_usr_arg_t a2, _Vx_usr_arg_t a3, _Vx_usr_arg_t a4,
                   _Vx_usr_arg_t a5, _Vx_usr_arg_t a6, _Vx_usr_arg_t a7, _Vx_usr_arg_t a8,
                   _Vx_usr_arg_t a9, _Vx_usr_arg_t a10) {
  const _Vx_usr_arg_t args[10] = {a1, a2, a3, a4, a5, a6, a7, a8, a9, a10};
  return create(name, priority, options, stackSize, entry, args);
}

STATUS taskActivate(TASK_ID tid) { return taskResume(tid); }

STATUS taskResume(TASK_ID tid) {
  host::preemptPoint();
  Tcb* t = lockTcb(tid);
  if (!t) return ERROR;
  clearStatus(t, WIND_SUSPEND);
  return finish(OK);
}

STATUS taskSuspend(TASK_ID tid) {
  host::preemptPoint();
  Tcb* t = lockTcb(tid);
  if (!t) return ERROR;
  setStatus(t, WIND_SUSPEND);
  return finish(OK);
}

namespace {

STATUS deleteTask(TASK_ID tid, bool force) {
  if (t_isr) {
    errno = S_intLib_NOT_ISR_CALLABLE;
    return ERROR;
  }
  host::preemptPoint();
  lockK();
  for (;;) {
    Tcb* t = tcbFromId(tid);
    if (!t) {
      unlockK();
      return ERROR;
    }
    if (t == t_self) {
      unlockK();
      deleteHooksRun(t);
      lockK();
      exitSelfLocked(t);
    }
    if (force || t->pub.safeCnt == 0) {
      if (!t->deleteHooksDone) {
        // The delete hooks run in the deleter, which holds the processor,
        // so the task cannot go on meanwhile; then it is looked up afresh.
        unlockK();
        deleteHooksRun(t);
        lockK();
        continue;
      }
      killOther(t);
      return finish(OK);
    }
    // Deletion-safe: wait until the task drops its safety, then try again.
    if (!callerIsRunningTask()) {
      errno = S_objLib_OBJ_UNAVAILABLE;
      unlockK();
      return ERROR;
    }
    Wake w = pend(t_self, &t->safeWaiters, t, PendKind::Safe, WAIT_FOREVER);
    if (w == Wake::Deleted) {
      unlockK();
      return ERROR;
    }
  }
}

}  // namespace

STATUS taskDelete(TASK_ID tid) { return deleteTask(tid, false); }
STATUS taskDeleteForce(TASK_ID tid) { return deleteTask(tid, true); }

namespace vx {

void exit(int code) {
  Tcb* self = t_self;
  if (!self || t_isr) {
    // Not a task: nothing smaller than the process can end here.
    std::exit(code);
  }
  deleteHooksRun(self);
  lockK();
  self->pub.exitCode = code;
  exitSelfLocked(self);
}

}  // namespace vx

STATUS taskDelay(_Vx_ticks_t ticks) {
  if (t_isr) {
    errno = S_intLib_NOT_ISR_CALLABLE;
    return ERROR;
  }
  host::preemptPoint();
  Tcb* self = t_self;
  lockK();
  if (!self || !callerIsRunningTask()) {
    unlockK();
    errno = S_objLib_OBJ_UNAVAILABLE;
    return ERROR;
  }
  if (ticks <= 0) {
    // Yield to the other ready tasks of the same priority.
    readyMoveToTail(self);
    return finish(OK);
  }
  pend(self, nullptr, nullptr, PendKind::None, ticks);
  unlockK();
  return OK;
}

STATUS taskPrioritySet(TASK_ID tid, int newPriority) {
  host::preemptPoint();
  if (newPriority < 0 || newPriority >= kPriorities) {
    errno = S_taskLib_ILLEGAL_PRIORITY;
    return ERROR;
  }
  Tcb* t = lockTcb(tid);
  if (!t) return ERROR;
  t->pub.priNormal = newPriority;
  recomputePriority(t);
  threadPolicyApply(t);
  return finish(OK);
}

STATUS taskPriorityGet(TASK_ID tid, int* pPriority) {
  host::preemptPoint();
  return tcbFieldGet(tid, &WIND_TCB::priority, pPriority);
}

STATUS taskCpuAffinitySet(TASK_ID tid, cpuset_t newAffinity) {
  host::preemptPoint();
  Tcb* t = lockTcb(tid);
  if (!t) return ERROR;
  t->pub.affinity = newAffinity;
  unlockK();
  return OK;
}

STATUS taskCpuAffinityGet(TASK_ID tid, cpuset_t* pAffinity) {
  host::preemptPoint();
  return tcbFieldGet(tid, &WIND_TCB::affinity, pAffinity);
}

STATUS taskLock() {
  Tcb* self = t_self;
  if (!self || t_isr) return ERROR;
  host::preemptPoint();
  lockK();
  ++self->pub.lockCnt;
  unlockK();
  return OK;
}

STATUS taskUnlock() {
  Tcb* self = t_self;
  if (!self || t_isr) return ERROR;
  lockK();
  if (self->pub.lockCnt > 0 && --self->pub.lockCnt == 0) {
    // Whatever became ready meanwhile may run now.
    return finish(OK);
  }
  unlockK();
  return OK;
}

STATUS taskCpuLock() { return taskLock(); }
STATUS taskCpuUnlock() { return taskUnlock(); }

STATUS taskSafe() {
  Tcb* self = t_self;
  if (!self || t_isr) return ERROR;
  host::preemptPoint();
  lockK();
  safeUp(self);
  unlockK();
  return OK;
}

STATUS taskUnsafe() {
  Tcb* self = t_self;
  if (!self || t_isr) return ERROR;
  lockK();
  safeDown(self);
  return finish(OK);
}

TASK_ID taskIdSelf() {
  if (t_isr) {
    Tcb* r = g_running;
    return r ? idOf(r) : 0;
  }
  return t_self ? idOf(t_self) : 0;
}

STATUS taskIdVerify(TASK_ID tid) {
  if (tid == 0) {
    errno = S_objLib_OBJ_ID_ERROR;
    return ERROR;
  }
  lockK();
  Tcb* t = tcbFromId(tid);
  unlockK();
  return t ? OK : ERROR;
}

TASK_ID taskNameToId(const char* name) {
  host::preemptPoint();
  // The caller's name, read before the kernel lock: a name longer than
  // any task's is no task's.
  char acName[256];
  if (!name || host::textChecked(acName, sizeof acName, name) < 0) {
    errno = S_taskLib_NAME_NOT_FOUND;
    return TASK_ID_ERROR;
  }
  lockK();
  // The oldest task of that name: the list holds the newest first.
  Tcb* found = nullptr;
  for (Tcb* t = g_allTasks; t; t = t->allNext) {
    if (t->pub.name && std::strcmp(t->pub.name, acName) == 0) found = t;
  }
  unlockK();
  if (!found) {
    errno = S_taskLib_NAME_NOT_FOUND;
    return TASK_ID_ERROR;
  }
  return idOf(found);
}

char* taskName(TASK_ID tid) {
  lockK();
  Tcb* t = tcbFromId(tid);
  char* n = t ? t->pub.name : nullptr;
  unlockK();
  return n;
}

WIND_TCB* taskTcb(TASK_ID tid) {
  lockK();
  Tcb* t = tcbFromId(tid);
  unlockK();
  return t ? &t->pub : nullptr;
}

namespace {
BOOL statusIs(TASK_ID tid, int bits, bool ready) {
  lockK();
  Tcb* t = tcbFromId(tid);
  BOOL r = FALSE;
  if (t) r = ready ? (t->pub.status == 0) : ((t->pub.status & bits) != 0);
  unlockK();
  return r;
}
}  // namespace

BOOL taskIsReady(TASK_ID tid) { return statusIs(tid, 0, true); }
BOOL taskIsSuspended(TASK_ID tid) { return statusIs(tid, WIND_SUSPEND, false); }
BOOL taskIsPended(TASK_ID tid) { return statusIs(tid, WIND_PEND, false); }
BOOL taskIsDelayed(TASK_ID tid) { return statusIs(tid, WIND_DELAY, false); }

int taskIdListGet(TASK_ID idList[], int maxTasks) {
  if (!idList || maxTasks <= 0) return 0;
  // Gathered under the lock, written to the caller's list after it.
  std::vector<TASK_ID> ids;
  lockK();
  for (Tcb* t = g_allTasks; t && static_cast<int>(ids.size()) < maxTasks; t = t->allNext) ids.push_back(idOf(t));
  unlockK();
  for (size_t i = 0; i < ids.size(); ++i) idList[i] = ids[i];
  return static_cast<int>(ids.size());
}

STATUS taskOptionsGet(TASK_ID tid, int* pOptions) { return tcbFieldGet(tid, &WIND_TCB::options, pOptions); }

STATUS taskRegsGet(TASK_ID tid, REG_SET* pRegs) { return tcbFieldGet(tid, &WIND_TCB::regs, pRegs); }
