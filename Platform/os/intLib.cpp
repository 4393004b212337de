// The interrupt lock, vectors and the board's interrupt controller.
#include "intLib.h"

#include <cerrno>
#include <ctime>

#include "kernelCore.h"

using namespace kern;

int sysVectorIRQ0 = INT_NUM_IRQ0;

namespace {

// The interrupt lock: held by the interrupt thread while routines run and
// by any task between intLock and intUnlock. Nesting is counted per
// thread (t_intDepth).
pthread_mutex_t s_intMutex = PTHREAD_MUTEX_INITIALIZER;

constexpr int kPerVector = 8;
struct IsrEntry {
  VOIDFUNCPTR routine;
  _Vx_usr_arg_t param;
};
// Guarded by the interrupt lock.
IsrEntry s_vec[NUM_VECTORS][kPerVector];

// Guarded by the kernel lock.
uint64_t s_pending[NUM_VECTORS / 64];
constexpr int kPicLines = 24;
uint32_t s_picEnabled = 0;  // lines start off

bool deliverable(int v) {
  if (!(s_pending[v >> 6] & (uint64_t(1) << (v & 63)))) return false;
  int line = v - sysVectorIRQ0;
  if (line >= 0 && line < kPicLines) return (s_picEnabled >> line) & 1u;
  return true;
}

int vectorOf(VOIDFUNCPTR* vector) {
  int n = IVEC_TO_INUM(vector);
  return (n >= 0 && n < NUM_VECTORS) ? n : -1;
}

}  // namespace

namespace kern {

namespace {
// A task waiting for the interrupt lock waits for the routines of a pass:
// that time is their work, not the host's.
void intMutexLockTimed() {
  if (pthread_mutex_trylock(&s_intMutex) == 0) return;
  timespec t0, t1;
  clock_gettime(CLOCK_MONOTONIC, &t0);
  pthread_mutex_lock(&s_intMutex);
  clock_gettime(CLOCK_MONOTONIC, &t1);
  if (!t_isr) runWaitAdd(t_self, int64_t(t1.tv_sec - t0.tv_sec) * 1000000000 + (t1.tv_nsec - t0.tv_nsec));
}
}  // namespace

int intLockRaw() {
  if (t_intDepth++ == 0) intMutexLockTimed();
  return t_intDepth - 1;
}

void intUnlockRaw(int key) {
  if (key < 0) key = 0;
  // An interrupt routine never drops the lock its thread holds for it.
  if (t_isr && key < 1) key = 1;
  if (t_intDepth > key) {
    t_intDepth = key;
    if (key == 0) pthread_mutex_unlock(&s_intMutex);
  }
}

int intMutexReleaseForTask() {
  int d = t_intDepth;
  if (d > 0) {
    t_intDepth = 0;
    pthread_mutex_unlock(&s_intMutex);
  }
  return d;
}

void intMutexAcquireForTask(int depth) {
  if (depth > 0) {
    intMutexLockTimed();
    t_intDepth = depth;
  }
}

void intPendingSetLocked(int v) { s_pending[v >> 6] |= uint64_t(1) << (v & 63); }

// Interrupt thread, interrupt lock held: runs the routines of every
// deliverable pending vector, also those raised by the routines.
void isrRunVectors() {
  for (;;) {
    lockK();
    int v = -1;
    // Lowest pending vector first; only set bits are looked at.
    for (int w = 0; w < NUM_VECTORS / 64 && v < 0; ++w) {
      for (uint64_t bits = s_pending[w]; bits != 0; bits &= bits - 1) {
        int i = w * 64 + __builtin_ctzll(bits);
        if (deliverable(i)) {
          v = i;
          break;
        }
      }
    }
    if (v >= 0) s_pending[v >> 6] &= ~(uint64_t(1) << (v & 63));
    unlockK();
    if (v < 0) return;
    for (int i = 0; i < kPerVector; ++i) {
      IsrEntry e = s_vec[v][i];
      if (e.routine) e.routine(e.param);
    }
  }
}

}  // namespace kern

int intLock() {
  host::preemptPoint();
  return intLockRaw();
}

void intUnlock(int lockKey) {
  bool held = t_intDepth > 0;
  intUnlockRaw(lockKey);
  if (t_intDepth == 0 && !t_isr) {
    // Interrupts raised while locked come in now, before the task goes on.
    isrSync();
    if (held && callerIsRunningTask()) {
      // Tasks readied while it held the lock get the processor now.
      lockK();
      schedule();
      unlockK();
    }
    // So does a tick held off by the lock.
    host::preemptPoint();
  }
}

int intCpuLock() { return intLock(); }
void intCpuUnlock(int lockKey) { intUnlock(lockKey); }
int intCpuMicroLock() { return intLock(); }
void intCpuMicroUnlock(int lockKey) { intUnlock(lockKey); }

BOOL intContext() { return t_isr ? TRUE : FALSE; }
int intCount() { return t_isr ? 1 : 0; }

STATUS intConnect(VOIDFUNCPTR* vector, VOIDFUNCPTR routine, _Vx_usr_arg_t parameter) {
  int v = vectorOf(vector);
  if (v < 0 || !routine) {
    errno = S_intLib_INVALID_VECTOR;
    return ERROR;
  }
  ensureStarted();
  int k = intLockRaw();
  STATUS s = ERROR;
  for (int i = 0; i < kPerVector; ++i) {
    if (!s_vec[v][i].routine) {
      s_vec[v][i] = IsrEntry{routine, parameter};
      s = OK;
      break;
    }
  }
  intUnlockRaw(k);
  return s;
}

STATUS intDisconnect(VOIDFUNCPTR* vector, VOIDFUNCPTR routine, _Vx_usr_arg_t parameter) {
  int v = vectorOf(vector);
  if (v < 0) {
    errno = S_intLib_INVALID_VECTOR;
    return ERROR;
  }
  int k = intLockRaw();
  STATUS s = ERROR;
  for (int i = 0; i < kPerVector; ++i) {
    if (s_vec[v][i].routine == routine && s_vec[v][i].param == parameter) {
      s_vec[v][i] = IsrEntry{nullptr, 0};
      s = OK;
      break;
    }
  }
  intUnlockRaw(k);
  return s;
}

VOIDFUNCPTR intVecGet(VOIDFUNCPTR* vector) {
  int v = vectorOf(vector);
  if (v < 0) return nullptr;
  int k = intLockRaw();
  VOIDFUNCPTR r = nullptr;
  for (int i = 0; i < kPerVector && !r; ++i) r = s_vec[v][i].routine;
  intUnlockRaw(k);
  return r;
}

STATUS sysIntEnablePIC(int irqNo) {
  if (irqNo < 0 || irqNo >= kPicLines) return ERROR;
  ensureStarted();
  lockK();
  s_picEnabled |= 1u << irqNo;
  bool pending = deliverable(sysVectorIRQ0 + irqNo);
  unlockK();
  // A latched interrupt comes in as soon as its line is switched on.
  if (pending) host::intSimRaise(sysVectorIRQ0 + irqNo);
  return OK;
}

STATUS sysIntDisablePIC(int irqNo) {
  if (irqNo < 0 || irqNo >= kPicLines) return ERROR;
  lockK();
  s_picEnabled &= ~(1u << irqNo);
  unlockK();
  return OK;
}

unsigned int vxCpuConfigured() { return 1; }
unsigned int vxCpuIndexGet() { return 0; }

void spinLockIsrInit(spinlockIsr_t* pLock, int flags) {
  if (!pLock) return;
  pLock->owner = 0;
  pLock->key = 0;
  pLock->flags = flags;
  pLock->pad = 0;
}

void spinLockIsrTake(spinlockIsr_t* pLock) {
  int k = intLock();
  if (pLock) {
    pLock->key = k;
    pLock->owner = 1;
  }
}

void spinLockIsrGive(spinlockIsr_t* pLock) {
  int k = 0;
  if (pLock) {
    k = pLock->key;
    pLock->owner = 0;
  }
  intUnlock(k);
}
