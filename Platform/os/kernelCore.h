#pragma once
// Inside of the RTOS stand-in: control blocks and the scheduler's
// primitives shared by the libraries of this folder. Only the kernel's
// own sources include it.
//
// One kernel lock guards every queue and control block. It is held only
// inside the layer, never across firmware code. The processor is a token:
// g_running is the one task whose thread may run firmware code; every
// other task thread sleeps on its own word until it is handed the token.
// The thread handing it over wakes the sleeper once it has let go of the
// kernel lock, so the woken thread does not at once wait for that lock.
// Interrupt routines run on the clock thread, excluded from the running
// task only by intLock.

#include <pthread.h>
#include <setjmp.h>
#include <atomic>
#include "kernelHost.h"
#include "lowmem.h"
#include "regsX86.h"
#include "taskLib.h"
#include "vxWorks.h"

namespace kern {

constexpr int kPriorities = 256;
// Virtual clock: layer calls one tick of processor time holds.
constexpr uint32_t kVirtualCallsPerTick = 1000;
// The time-stamp counter's frequency.
constexpr uint32_t kTimestampFreq = 100000000;

enum : uint32_t {
  kMagicTask = 0x5441534b,
  kMagicSem = 0x53454d31,
  kMagicMsgQ = 0x4d534751,
  kMagicWd = 0x57444f47,
};

// Internal status bits beside the public WIND_* ones.
enum : int {
  kStatusDrive = 0x100,  // stepping the virtual clock
};

// Fault: the waiter's own buffer could not be written (a message stays
// queued for the next receiver).
enum class Wake : uint8_t { None, Ok, Timeout, Deleted, Fault };

enum class PendKind : uint8_t { None, Sem, MsgRecv, MsgSend, Event, Safe };

// A word threads sleep on with the kernel lock let go (see the wait and
// signal below).
struct KEvent {
  std::atomic<uint32_t> word;
  std::atomic<int> sleepers;
};

struct Tcb;

// Tasks waiting on one object, FIFO or by priority (FIFO among equals).
struct PendQ {
  Tcb* head = nullptr;
  Tcb* tail = nullptr;
  bool byPriority = false;
};

// A tick-ordered time-out: a task's delay or time-out, or a watchdog.
struct TimerNode {
  uint64_t due;
  TimerNode* prev;
  TimerNode* next;
  void* owner;  // the Tcb or the Wd
  bool active;
  bool isTask;
};

struct Tcb;

enum class SemType : uint8_t { Binary, Counting, Mutex };

struct Sem {
  uint32_t magic;
  SemType type;
  int options;
  int count;      // binary: 0 or 1; counting: the count
  Tcb* owner;     // mutex
  int recurse;    // mutex: takes by the owner not yet given
  Sem* heldNext;  // mutex: the owner's list of mutexes held
  PendQ q;
};

struct Wd {
  uint32_t magic;
  TimerNode node;
  FUNCPTR routine;
  _Vx_usr_arg_t arg;
};

struct Tcb {
  WIND_TCB pub;  // first: the task id is the address of both
  uint32_t magic;
  char nameBuf[32];
  // ready queue
  Tcb* readyPrev;
  Tcb* readyNext;
  bool inReady;
  // pending on an object
  Tcb* pendPrev;
  Tcb* pendNext;
  PendQ* pendQ;
  void* pendObj;
  PendKind pendKind;
  Wake wake;
  TimerNode tnode;
  // message transfer while pended
  char* msgBuf;
  size_t msgLen;
  int msgPri;
  // events
  UINT32 evWanted;
  UINT8 evOptions;
  UINT32 evGot;
  // mutexes held (inversion handling and deletion safety)
  Sem* held;
  PendQ safeWaiters;  // deleters waiting for taskUnsafe
  bool deleteSafeHeld;
  int sliceUsed;
  uint64_t layerCalls;
  // the thread
  pthread_t thread;
  // Signalled whenever the task is handed the processor or told to end:
  // its thread sleeps on it.
  KEvent cpuEv;
  lowmem::Stack stack;
  lowmem::Stack altStack;
  sigjmp_buf base;
  bool threadStarted;
  int rtPriority;  // the thread's real-time priority, 0: an ordinary thread
  // Real-time priority lent to the thread while it holds the processor a
  // time-critical task was readied for (0: none), so that the host runs it
  // to its preemption point at once.
  int rtLent;
  // Readied from outside the processor while another task held it, and
  // woken at once: it looks for the processor while that task comes to
  // its preemption point (kernel lock).
  bool handOverNear;
  // Handed the processor, and its thread has not taken it yet: it has run
  // nothing since, so a higher task readied meanwhile may take it over.
  bool cpuPending;
  // Wakes by the clock's pass from a wait on an object: the tick of the
  // last, the ticks between the last two, and how many wakes in a row
  // came that far apart (a periodic task's rhythm).
  uint64_t clockWakeTick;
  uint32_t clockWakeStride;
  uint32_t clockWakeRepeats;
  // How late the host wakes the thread from a timed wait (ns, a running
  // mean): it wakes that much earlier for a tick it must meet.
  int64_t hostWakeLateNs;
  // Real clock: the times the task was handed the processor while its
  // thread was awake and looking for it, and while it slept, so that the
  // host had to wake it first (kernel lock).
  uint64_t handedLooking;
  uint64_t handedAsleep;
  // Real clock, a time-critical task holding the processor: since when
  // (monotonic ns, 0: not measured) and its thread's processor time then.
  // Of that time, what it waited in the layer for interrupt routines it
  // raised: their work is talo4's own.
  int64_t runSinceNs;
  int64_t runSinceCpuNs;
  int64_t runWaitNs;
  bool dying;
  bool inFault;
  sigjmp_buf* faultJmp;  // a guarded call's recovery point, or null
  bool keepRegs;  // registers already saved (by a signal handler)
  bool deleteHooksDone;
  int hostWaitDepth;
  int savedIntDepth;
  _Vx_usr_arg_t args[10];
  void (*onEnd)(void*, bool faulted);
  void* onEndArg;
  REG_SET excRegs;
  // Floating-point context (fppLib): the x87 control word kept while the
  // task does not run, a set by another task waiting for this one to take
  // the processor, and the signal context the host restores the task's
  // registers from when it goes on inside a signal handler.
  uint16_t fpCw;
  bool fpCwPending;
  void* sigCtx;
  Tcb* allPrev;
  Tcb* allNext;
  Tcb* reapNext;
};

// The kernel lock and the processor.
extern pthread_mutex_t g_k;
extern std::atomic<Tcb*> g_running;
extern std::atomic<bool> g_reschedReq;
extern host::ClockMode g_mode;
extern std::atomic<bool> g_started;
extern Tcb* g_allTasks;

// Virtual clock state (kernel lock).
extern std::atomic<uint32_t> g_vSub;  // layer calls used in this tick
extern bool g_vHalt;                  // the tick's processor time is used up
extern std::atomic<bool> g_driving;     // a vclockAdvance is stepping
extern std::atomic<bool> g_vBusyCheck;  // asked the running task where it stands

extern thread_local Tcb* t_self;
extern thread_local bool t_isr;
// An interrupt routine's recovery point for a guarded call, and the
// vector of its last fault (see host::faultRecoverySet).
extern thread_local sigjmp_buf* t_isrFaultJmp;
extern thread_local int t_isrFaultVector;
extern thread_local int t_intDepth;
extern thread_local bool t_holdsK;
// A checked copy's recovery point (checkedCopy.cpp): a fault inside it
// goes back there before anything else, also under the kernel lock.
extern thread_local sigjmp_buf* t_copyJmp;

// Sleepers to wake once the caller lets go of the kernel lock.
constexpr int kWakesDeferred = 4;
extern thread_local KEvent* t_wakes[kWakesDeferred];
extern thread_local int t_wakeCount;
void wakesFlush();

inline void lockK() {
  pthread_mutex_lock(&g_k);
  t_holdsK = true;
}
inline void unlockK() {
  t_holdsK = false;
  pthread_mutex_unlock(&g_k);
  if (t_wakeCount) wakesFlush();
}
// Kernel lock held: the event's sleepers look again, woken after the
// caller's unlockK (or before its next wait on a condition).
void keventSignal(KEvent* e);
// Kernel lock held: the caller is about to sleep on e; returns the word
// to sleep on. keventSleep (kernel lock not held) sleeps while the word
// is unchanged, until `until` (CLOCK_MONOTONIC) when given; false when
// the time is up. keventWait does both and takes the lock again.
uint32_t keventArm(KEvent* e);
bool keventSleep(KEvent* e, uint32_t seen, const timespec* until);
bool keventWait(KEvent* e, const timespec* until = nullptr);
// Kernel lock held: t has been handed the processor, or is to end.
void cpuWake(Tcb* t);
// Waits on cv with the kernel lock, until `until` (CLOCK_MONOTONIC) when
// given. Wakes still owed to task threads go out first, with the lock let
// go: the call then returns at once, as a spurious wake-up.
int condWaitK(pthread_cond_t* cv, const timespec* until = nullptr);

// Starts the kernel in real mode when nobody chose a mode yet.
void ensureStarted();

// The caller is a task holding the processor (not an interrupt routine).
inline bool callerIsRunningTask() { return t_self != nullptr && !t_isr && t_self == g_running; }

// Validates a task id (0 stands for the caller); null with errno set.
Tcb* tcbFromId(TASK_ID tid);
inline TASK_ID idOf(const Tcb* t) { return static_cast<TASK_ID>(reinterpret_cast<uintptr_t>(t)); }

// Kernel lock held for all of these.
void readyInsert(Tcb* t);
void readyRemove(Tcb* t);
void readyMoveToTail(Tcb* t);
Tcb* highestReady();
bool otherReadyAtPriority(const Tcb* t);
void setStatus(Tcb* t, int bits);
void clearStatus(Tcb* t, int bits);
// Hands the processor to the highest eligible task, or asks the running
// task to give it up at its next layer call. Does nothing in an interrupt
// routine: the interrupt thread dispatches once its routines are done.
void dispatch();
// Waits until the caller holds the processor again; ends the task here if
// it was deleted meanwhile.
void waitCpu(Tcb* self);
// Real clock: a task of the time-critical band runs on a thread of the
// host's real-time policy, below the clock thread; others on an ordinary
// one. Where the host refuses the policy the thread stays ordinary.
void threadPolicyApply(Tcb* t);
// Splits pend: queue the caller, then give up the processor and wait.
void pendBegin(Tcb* self, PendQ* q, void* obj, PendKind kind, _Vx_ticks_t timeout);
Wake pendWait(Tcb* self);
// Pends the running caller on q (or on nothing for events and delays) with
// a time-out; returns how it was woken.
Wake pend(Tcb* self, PendQ* q, void* obj, PendKind kind, _Vx_ticks_t timeout);
// Takes a pended or delayed task out of its queue and time-out and readies
// it (unless suspended) with the given reason.
void wakeTask(Tcb* t, Wake why);
// After readying or changing tasks: dispatch, and when the caller held
// the processor and lost it, wait until it gets it back.
void schedule();
void pendQInsert(PendQ* q, Tcb* t);
void pendQRemove(Tcb* t);
Tcb* pendQHead(PendQ* q);
// Wakes every task of q with the reason.
void pendQWakeAll(PendQ* q, Wake why);
// Effective priority after a change of the base or of inherited ones.
void recomputePriority(Tcb* t, int depth = 0);
void setEffectivePriority(Tcb* t, int prio, int depth = 0);

// Tick-ordered time-outs.
uint64_t absTick();
void timerStart(TimerNode* n, uint64_t due);
void timerStop(TimerNode* n);

// Ends the calling task; kernel lock held on entry; never returns.
[[noreturn]] void exitSelfLocked(Tcb* self);
// Marks another task dead and makes its thread end (kernel lock held).
void killOther(Tcb* t);

// Deletion safety for the owner of a SEM_DELETE_SAFE mutex.
void safeUp(Tcb* t);
void safeDown(Tcb* t);

// Mutex bookkeeping when a task dies or a mutex changes hands.
void mutexOwnerDied(Tcb* t);
// Hands every mutex t holds on to its next waiter (or frees it), whatever
// t's takes not yet given; the ids of the first maxIds into pIds; the
// number handed on. bOwnerLives: t goes on (suspended), its deletion
// safety and lent priority go with the mutexes.
int mutexesHandOn(Tcb* t, SEM_ID* pIds, int maxIds, bool bOwnerLives);

// Notifies a stepping vclockAdvance that the processor went idle.
void notifyIdle();
// Asks the running task to come to its next preemption point (signal it
// when it may be inside IEC code).
void poke(Tcb* t);
bool iecAreasRegistered();
bool inIecArea(uintptr_t pc);

void tickAnnounceLocked();
int timeSliceGet();
void timeSliceSet(int ticks);

// Saves the caller's frame as its saved registers (when it blocks).
void saveCallerRegs(Tcb* t, void* frame, void* pc, void* sp);

// Interrupt lock for the layer's own tables.
int intLockRaw();
void intUnlockRaw(int key);
void intMutexAcquireForTask(int depth);
int intMutexReleaseForTask();

// Real clock, on the task's own thread: a task holding the processor
// waited ns in the layer for interrupt routines to run.
void runWaitAdd(Tcb* self, int64_t ns);
// On the caller's own thread: a time-critical task holding the processor
// counts the time the host has not run it so far, and measures on.
void runLateFlush();

// Interrupt thread (clockLib).
void clockStart();
void clockShutdown();
// Kernel lock held: up to max virtual ticks' interrupts, run on the clock
// thread; stops early at a tick that leaves a task ready. Returns how many
// ticks ran.
uint64_t clockRequestVirtualTicks(uint64_t max);
// Waits until interrupts raised meanwhile have run (the caller holds the
// processor and no intLock).
void isrSync();
int sigPreempt();
// Marks a vector's interrupt pending (kernel lock held).
void intPendingSetLocked(int vector);
// Wakes the interrupt thread (kernel lock held).
void isrWakeLocked();
uint64_t clockIntCount();
// Time-stamp counts of the ticks the real clock dropped after the host
// held it back: the counter on the board runs on without the interrupts.
uint64_t clockLostCounts();
// Real clock: the host held talo4's tasks back that long (ns); counted
// with the clock thread's late wakes in host::clockLateTicks(), and alone,
// exactly, in host::clockHeldNs().
void clockHostLateNs(int64_t ns);
// Real clock: the host woke the clock thread ns after its tick was due;
// counted in host::clockLateTicks() and, exactly, in host::clockWakeLateNs().
void clockWokeLateNs(int64_t ns);
// Kernel lock held: the monotonic time (ns) absolute tick `tick` is due
// on the real clock; 0 when not known (virtual clock, clock stopped).
int64_t clockTickDueNsLocked(uint64_t tick);
void clockRateChanged();
void isrRunVectors();

// Slab for control blocks: low, never returned to the host, so a stale
// id read after deletion finds a cleared magic instead of a fault.
void* kobjAlloc(size_t bytes);
void kobjFree(void* p, size_t bytes);
// True when p lies in the slab (a possible control block).
bool kobjContains(const void* p);

// Floating-point context (fppLib); kernel lock held, in the task's own
// thread. Save keeps the live control word as the task gives up the
// processor; take applies a set made meanwhile as it gets it back.
void fpContextSave(Tcb* self);
void fpContextTake(Tcb* self);
// A signal handler leaving by a jump, not by returning: the live
// registers take the task's context from the signal frame.
void fpContextFromFrame(Tcb* self, void* pCtx);

// Signals (excLib).
void signalsInstall();
void threadSignalsSetup(Tcb* t);
// True once the fault handler is installed (a checked copy relies on it).
bool faultsHandled();

// Task hooks (taskHookLib). Kernel lock held: runs the switch hooks when
// entering differs from the task they last saw enter; true when a hook
// ran (and may have readied a task by a give).
bool switchHooksRun(Tcb* entering);
// Kernel lock held: t ended; the next switch has no leaving task.
void switchHooksForget(Tcb* t);
// Kernel lock not held: the create hooks on a new task; the delete hooks
// once per task.
void createHooksRun(Tcb* t);
void deleteHooksRun(Tcb* t);

void reaperStart();
void threadCounted();
void reapLater(Tcb* t);

}  // namespace kern
