#pragma once
// Host side of the RTOS stand-in: what talo4's main, the layer's own
// parts (card, board, network, serial) and the tests use. The firmware
// itself calls only the RTOS names (taskSpawn, semTake, ...).

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace host {

enum class ClockMode { Real, Virtual };

// Starts the kernel once per process: the scheduler, the interrupt
// context and, in real mode, the clock thread ticking at sysClkRateGet().
// In virtual mode time moves only through vclockAdvance().
void kernelStart(ClockMode mode);
bool kernelStarted();
ClockMode kernelClockMode();

// Ends every task and the clock thread; used at process exit.
void kernelShutdown();

// Runs fn(arg) in a new layer task (low stack) at the given priority and
// returns when that task has ended. Tests run firmware code this way,
// never on their own main thread. In virtual mode the caller's wait lets
// the tick go on only through vclockAdvance() called from another task or
// from within fn.
void runInTask(void (*fn)(void*), void* arg, int priority = 100,
               size_t stackBytes = 256 * 1024);

template <class F>
void runInTaskFn(F&& f, int priority = 100) {
  using Fn = std::remove_reference_t<F>;
  runInTask([](void* p) { (*static_cast<Fn*>(p))(); }, const_cast<void*>(static_cast<const void*>(&f)),
            priority);
}

// Every call into the layer passes here: a higher-priority task made
// ready by an interrupt takes the processor at this point.
void preemptPoint();

// Around a blocking host call (socket wait, console read, pty read): the
// task gives up the processor while the host call waits, and asks for it
// back afterwards. Never hold a host lock across the pair.
void hostWaitBegin();
void hostWaitEnd();
// Inside such a pair: blocks until fd has input (or an error or hang-up)
// and returns true; false once the kernel shuts down, so that a task
// waiting for a terminal or a socket ends at once with the others.
bool hostInputReady(int fd);

// Virtual clock, test side: advances tick by tick; on each tick the
// interrupt routines run, then the ready tasks until each has blocked or
// used up the tick. Must be called from a layer task (or the test's
// main thread while no layer task of the test runs on it).
void vclockAdvance(uint64_t ticks);

// Real clock: the monotonic time (CLOCK_MONOTONIC, ns) the last system
// clock tick was due; read under intLock() it is tick64Get()'s tick.
int64_t clockTickDueNs();

// Real clock: the host's lateness since the start, in ticks more than a
// period behind: the host woke the clock thread late, woke the thread of a
// time-critical task handed the processor late, did not run a lower
// task's thread asked to hand the processor over, or did not run a
// time-critical task's thread while it held the processor (a time-critical
// caller's own hold counts in up to the call). Lets a late cycle be told
// apart from one a task of talo4 held back.
uint64_t clockLateTicks();

// Real clock: the time (ns) since the start that the host did not run a
// task of talo4 holding the processor or handed it (a time-critical
// caller's own hold counts in up to the call), summed exactly. Lets a pass
// tell its own work from what the host took of its time.
uint64_t clockHeldNs();

// Real clock: the time (ns) since the start by which the host woke the
// clock thread after its ticks were due, summed exactly, however short.
uint64_t clockWakeLateNs();

// Real clock: the longest time (ns) a lower task of talo4 computed on
// after a time-critical one became ready, up to its next layer call where
// it handed the processor over, and that task's name.
int64_t longestOwnHold(char* pcName, size_t nName);
// The sum of all such holds (ns) since the start; pcLast (when given)
// gets the name of the last task that held the processor so for 200 µs
// or more.
uint64_t ownHoldNs(char* pcLast = nullptr, size_t nLast = 0);

// Real clock: how often task tid was handed the processor while its
// thread was awake and looking for it (the hand-over needed no wake-up of
// the host), and while it slept; false for no such task (0 is none).
bool taskHandOvers(int tid, uint64_t* pLooking, uint64_t* pAsleep);

// The time-stamp count within the current tick (at sysTimestampFreq()),
// as sysTimestamp gives it but without a preemption point: simulated
// chips read it while they hold their lock.
uint32_t timestampInTick();

// Simulated interrupts: routines connected with intConnect() to vector run
// at once in interrupt context (held off while a task holds intLock()).
void intSimRaise(int vector);

// Chips with timing are called once per tick in interrupt context, after
// the system clock routine.
using TickHook = void (*)(uint64_t tick, void* arg);
void tickHookAdd(TickHook hook, void* arg);
void tickHookRemove(TickHook hook, void* arg);

// IEC code areas: a task whose instruction pointer lies in one of these
// is preempted at once by a signal; elsewhere only at a layer call.
void iecCodeAreaRegister(const void* begin, size_t bytes);
void iecCodeAreaUnregister(const void* begin);

// A recovery point for processor faults of the calling task (a sigjmp_buf
// set with sigsetjmp(buf, 0)): while set, a fault goes to the exception
// hook as always and then resumes at the point (siglongjmp(buf, 1), the
// point cleared, the signal mask of the faulting moment restored) instead
// of suspending the task. In an interrupt routine
// the point belongs to the routine: a fault there reaches no hook (no task
// faulted), is reported on stderr and resumes at the point. Returns the
// point it replaces; outside a task or routine it returns null.
void* faultRecoverySet(void* pSigJmpBuf);
// The x86 vector of the calling task's (or routine's) last processor fault.
int faultLastVector();

// Names the calling host thread: the first 15 characters, all the host
// keeps, so that the host's tools (ps -L, top -H) tell the threads apart.
void threadNameSet(const char* pcName);

}  // namespace host
