// Semaphores: binary, counting and mutual exclusion with inheritance.
#include "semLib.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <string_view>

#include "kernelCore.h"

using namespace kern;

namespace {

Sem* semFromId(SEM_ID id) {
  auto* s = reinterpret_cast<Sem*>(id);
  // Only the slab can hold a semaphore; anything else is refused unread.
  if (!s || (reinterpret_cast<uintptr_t>(s) & 63) != 0 || !kobjContains(s) || s->magic != kMagicSem) {
    errno = S_objLib_OBJ_ID_ERROR;
    return nullptr;
  }
  return s;
}

SEM_ID make(SemType type, int options, int count) {
  if (t_isr) {
    errno = S_intLib_NOT_ISR_CALLABLE;
    return nullptr;
  }
  host::preemptPoint();
  int q = options & SEM_Q_MASK;
  if (q != SEM_Q_FIFO && q != SEM_Q_PRIORITY) {
    errno = S_semLib_INVALID_QUEUE_TYPE;
    return nullptr;
  }
  // Inheritance needs waiters ordered by priority; the other two options
  // only mean something for a mutex.
  if (((options & SEM_INVERSION_SAFE) && (type != SemType::Mutex || q != SEM_Q_PRIORITY)) ||
      ((options & SEM_DELETE_SAFE) && type != SemType::Mutex)) {
    errno = S_semLib_INVALID_OPTION;
    return nullptr;
  }
  auto* s = static_cast<Sem*>(kobjAlloc(sizeof(Sem)));
  if (!s) {
    errno = ENOMEM;
    return nullptr;
  }
  s->type = type;
  s->options = options;
  s->count = count;
  s->q.byPriority = q == SEM_Q_PRIORITY;
  s->magic = kMagicSem;
  return reinterpret_cast<SEM_ID>(s);
}

void mutexAcquire(Sem* s, Tcb* t) {
  s->owner = t;
  s->recurse = 1;
  s->heldNext = t->held;
  t->held = s;
  if (s->options & SEM_DELETE_SAFE) safeUp(t);
}

void mutexUnlink(Sem* s, Tcb* t) {
  for (Sem** p = &t->held; *p; p = &(*p)->heldNext) {
    if (*p == s) {
      *p = s->heldNext;
      break;
    }
  }
  s->heldNext = nullptr;
}

STATUS fail(int err) {
  unlockK();
  errno = err;
  return ERROR;
}

}  // namespace

SEM_ID semBCreate(int options, SEM_B_STATE initialState) {
  if (initialState != SEM_EMPTY && initialState != SEM_FULL) {
    errno = S_semLib_INVALID_STATE;
    return nullptr;
  }
  return make(SemType::Binary, options, initialState == SEM_FULL ? 1 : 0);
}

SEM_ID semCCreate(int options, int initialCount) {
  if (initialCount < 0) {
    errno = S_semLib_INVALID_INITIAL_COUNT;
    return nullptr;
  }
  return make(SemType::Counting, options, initialCount);
}

SEM_ID semMCreate(int options) { return make(SemType::Mutex, options, 0); }

STATUS semTake(SEM_ID semId, _Vx_ticks_t timeout) {
  if (t_isr) {
    errno = S_intLib_NOT_ISR_CALLABLE;
    return ERROR;
  }
  host::preemptPoint();
  lockK();
  Sem* s = semFromId(semId);
  if (!s) return fail(S_objLib_OBJ_ID_ERROR);
  Tcb* self = t_self;
  switch (s->type) {
    case SemType::Binary:
      if (s->count) {
        s->count = 0;
        unlockK();
        return OK;
      }
      break;
    case SemType::Counting:
      if (s->count > 0) {
        --s->count;
        unlockK();
        return OK;
      }
      break;
    case SemType::Mutex:
      if (!self) return fail(S_objLib_OBJ_UNAVAILABLE);
      if (!s->owner) {
        mutexAcquire(s, self);
        unlockK();
        return OK;
      }
      if (s->owner == self) {
        ++s->recurse;
        unlockK();
        return OK;
      }
      break;
  }
  if (timeout == NO_WAIT) return fail(S_objLib_OBJ_UNAVAILABLE);
  // Only a task holding the processor can wait.
  if (!callerIsRunningTask()) return fail(S_objLib_OBJ_UNAVAILABLE);
  pendBegin(self, &s->q, s, PendKind::Sem, timeout);
  if (s->type == SemType::Mutex && (s->options & SEM_INVERSION_SAFE)) recomputePriority(s->owner);
  Wake w = pendWait(self);
  unlockK();
  switch (w) {
    case Wake::Ok:
      return OK;
    case Wake::Timeout:
      errno = S_objLib_OBJ_TIMEOUT;
      return ERROR;
    default:
      errno = S_objLib_OBJ_DELETED;
      return ERROR;
  }
}

namespace {
// A give from a task switch hook, inside the scheduler that holds the
// kernel lock: it readies the first waiter, and the switch in progress
// then picks who runs.
STATUS giveInSwitch(SEM_ID semId) {
  Sem* s = semFromId(semId);
  if (!s || s->type == SemType::Mutex) {
    if (s) errno = S_semLib_INVALID_OPERATION;
    return ERROR;
  }
  if (Tcb* w = pendQHead(&s->q)) {
    wakeTask(w, Wake::Ok);
  } else if (s->type == SemType::Binary) {
    s->count = 1;
  } else {
    if (s->count == INT_MAX) {
      errno = S_semLib_COUNT_OVERFLOW;
      return ERROR;
    }
    ++s->count;
  }
  return OK;
}
}  // namespace

STATUS semGive(SEM_ID semId) {
  if (t_holdsK) return giveInSwitch(semId);
  host::preemptPoint();
  lockK();
  Sem* s = semFromId(semId);
  if (!s) return fail(S_objLib_OBJ_ID_ERROR);
  switch (s->type) {
    case SemType::Binary:
      if (Tcb* w = pendQHead(&s->q))
        wakeTask(w, Wake::Ok);
      else
        s->count = 1;
      break;
    case SemType::Counting:
      if (Tcb* w = pendQHead(&s->q)) {
        wakeTask(w, Wake::Ok);
      } else {
        if (s->count == INT_MAX) return fail(S_semLib_COUNT_OVERFLOW);
        ++s->count;
      }
      break;
    case SemType::Mutex: {
      if (t_isr) return fail(S_intLib_NOT_ISR_CALLABLE);
      Tcb* self = t_self;
      if (!self || s->owner != self) return fail(S_semLib_INVALID_OPERATION);
      if (--s->recurse > 0) {
        unlockK();
        return OK;
      }
      mutexUnlink(s, self);
      s->owner = nullptr;
      if (s->options & SEM_DELETE_SAFE) safeDown(self);
      if (Tcb* w = pendQHead(&s->q)) {
        mutexAcquire(s, w);
        wakeTask(w, Wake::Ok);
        recomputePriority(w);
      }
      // Whatever this mutex's waiters lent the giver goes back.
      recomputePriority(self);
      break;
    }
  }
  schedule();
  unlockK();
  return OK;
}

STATUS semFlush(SEM_ID semId) {
  host::preemptPoint();
  lockK();
  Sem* s = semFromId(semId);
  if (!s) return fail(S_objLib_OBJ_ID_ERROR);
  if (s->type == SemType::Mutex) return fail(S_semLib_INVALID_OPERATION);
  pendQWakeAll(&s->q, Wake::Ok);
  schedule();
  unlockK();
  return OK;
}

STATUS semDelete(SEM_ID semId) {
  if (t_isr) {
    errno = S_intLib_NOT_ISR_CALLABLE;
    return ERROR;
  }
  host::preemptPoint();
  lockK();
  Sem* s = semFromId(semId);
  if (!s) return fail(S_objLib_OBJ_ID_ERROR);
  s->magic = 0;
  Tcb* owner = s->owner;
  if (owner) {
    mutexUnlink(s, owner);
    s->owner = nullptr;
    if (s->options & SEM_DELETE_SAFE) safeDown(owner);
  }
  pendQWakeAll(&s->q, Wake::Deleted);
  if (owner && owner->magic == kMagicTask) recomputePriority(owner);
  kobjFree(s, sizeof(Sem));
  schedule();
  unlockK();
  return OK;
}

STATUS semShow(SEM_ID semId, int level) {
  host::preemptPoint();
  struct Pended {
    char name[32];
    TASK_ID tid;
    int priority;
  };
  Pended aPended[16];
  int nPended = 0, nAll = 0;
  const char* pcType = nullptr;
  int options = 0, count = 0;
  char acOwner[32] = "";
  TASK_ID owner = 0;
  lockK();
  Sem* s = semFromId(semId);
  if (s != nullptr) {
    pcType = s->type == SemType::Binary ? "BINARY" : s->type == SemType::Counting ? "COUNTING" : "MUTEX";
    options = s->options;
    count = s->count;
    if (s->owner != nullptr) {
      owner = idOf(s->owner);
      snprintf(acOwner, sizeof acOwner, "%s", s->owner->pub.name != nullptr ? s->owner->pub.name : "");
    }
    // Copied under the lock, printed after: printing may block.
    for (Tcb* t = s->q.head; t != nullptr; t = t->pendNext, nAll++) {
      if (nPended >= 16) continue;
      snprintf(aPended[nPended].name, sizeof aPended[nPended].name, "%s", t->pub.name != nullptr ? t->pub.name : "");
      aPended[nPended].tid = idOf(t);
      aPended[nPended].priority = t->pub.priority;
      nPended++;
    }
  }
  unlockK();
  if (pcType == nullptr) return ERROR;
  printf("\nSemaphore Id        : 0x%lx\n", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(semId)));
  printf("Semaphore Type      : %s\n", pcType);
  printf("Task Queuing        : %s\n", (options & SEM_Q_MASK) == SEM_Q_PRIORITY ? "PRIORITY" : "FIFO");
  printf("Pended Tasks        : %d\n", nAll);
  if (std::string_view(pcType) == "MUTEX") {
    if (owner != 0)
      printf("Owner               : 0x%x (%s)\n", static_cast<unsigned>(owner), acOwner);
    else
      printf("Owner               : NONE\n");
  } else if (std::string_view(pcType) == "BINARY") {
    printf("State               : %s\n", count != 0 ? "FULL" : "EMPTY");
  } else {
    printf("Count               : %d\n", count);
  }
  printf("Options             : 0x%x\n", static_cast<unsigned>(options));
  if (level >= 1 && nPended > 0) {
    printf("\n   NAME      TID       PRI\n---------- ---------- ---\n");
    for (int i = 0; i < nPended; i++)
      printf("%-10s 0x%-8x %3d\n", aPended[i].name, static_cast<unsigned>(aPended[i].tid), aPended[i].priority);
  }
  fflush(stdout);
  return OK;
}
