// Common part of the timer component: the timer objects and their
// registry, callback dispatch with the current-timer table, exception
// routing, the timer object class, the IEC wrappers, hooks and entry. The
// clock layer (SysTimerOS.cpp) binds timers to the clocks.
#include "SysTimer.h"

#include "CmpIecHandle.h"
#include "CmpLog.h"
#include "CmpMemPool.h"
#include "SysCpuHandling.h"
#include "SysEvent.h"
#include "SysExcept.h"
#include "SysMem.h"
#include "SysTime.h"

#define SYSTIMER_MEM_NAME "SysTimer"

CMP_CM_STATICS

static ISysExcept* pISysExcept = nullptr;
// The imported interfaces are optional: they start as null, and each use tests for that first.
static ICmpLog* pICmpLog = nullptr;
// IEC callbacks that faulted since the last report.
static RTS_UI32 s_ulFaultsPending = 0;

// The registry: timer objects are blocks of this pool, newest first.
static RTS_HANDLE s_hTimerPool = RTS_INVALID_HANDLE;
// Room for the pool's records, so creating a timer takes no heap memory for the record itself. The
// alignment suits the 64-bit numbers they hold.
alignas(8) static RTS_UI8 s_StaticTimerList[MEM_GET_STATIC_LEN(SYSTIMER_MAX_TIMERS, sizeof(SYS_TIMER_INFO))];
// Number of timers minus one.
static RTS_I32 s_iTimer = -1;

// Which timer runs its callback at each nesting level: a chain of nodes
// of two slots; the table never shrinks while the component runs.
typedef struct tagTIMER_QUEUE_NODE {
  struct tagTIMER_QUEUE_NODE* pNext;
  // Level n is slot n % 2 of node n / 2.
  RTS_HANDLE ahTimer[2];
} TIMER_QUEUE_NODE;
// The first node is static, so two nesting levels are available without any allocation, and it is
// not freed with the others.
static TIMER_QUEUE_NODE s_tqCurrentTimerQueue = {nullptr, {RTS_INVALID_HANDLE, RTS_INVALID_HANDLE}};
// The innermost occupied level; -1 while no callback runs.
static RTS_I32 s_iCurrentTimer = -1;

// Null and RTS_INVALID_HANDLE both mean no timer; functions here return either one, so both have
// to be recognised.
static bool IsInvalid(RTS_HANDLE h) { return h == RTS_INVALID_HANDLE || h == nullptr; }

// A handle is the address of the timer record itself. The cast checks nothing, so handles from
// callers go through SysTimerKnown before they are used.
static SYS_TIMER_INFO* ToTimer(RTS_HANDLE h) { return static_cast<SYS_TIMER_INFO*>(h); }

// Finds the slot of a nesting level: level 5 is two nodes on from the first, slot 1. The result is
// null for -1 and for a level beyond the end of the chain, so callers test it.
static RTS_HANDLE* TableSlot(RTS_I32 iLevel) {
  if (iLevel < 0) return nullptr;
  TIMER_QUEUE_NODE* p = &s_tqCurrentTimerQueue;
  for (RTS_I32 i = iLevel / 2; i > 0 && p != nullptr; i--) p = p->pNext;
  return p != nullptr ? &p->ahTimer[iLevel % 2] : nullptr;
}

// Registry walks, newest first; callers hold the pool lock.
static SYS_TIMER_INFO* BlockOf(RTS_BCB* pBcb) {
  // The pool keeps its header directly in front of each block, so the record starts one header
  // size further on. A null header ends a walk.
  return pBcb != nullptr ? reinterpret_cast<SYS_TIMER_INFO*>(reinterpret_cast<RTS_UI8*>(pBcb) + sizeof(RTS_BCB))
                         : nullptr;
}

// The reverse of BlockOf, valid only for a record that came from the pool.
static RTS_BCB* HeaderOf(SYS_TIMER_INFO* p) {
  return reinterpret_cast<RTS_BCB*>(reinterpret_cast<RTS_UI8*>(p) - sizeof(RTS_BCB));
}

// Also returns null while there is no pool, which makes a walk end at once instead of failing.
static SYS_TIMER_INFO* FirstTimer(void) {
  RTS_PCB* pPool = MemPoolGetPCB(s_hTimerPool, nullptr);
  return pPool != nullptr ? BlockOf(pPool->pUsed.get()) : nullptr;
}

static SYS_TIMER_INFO* NextTimer(SYS_TIMER_INFO* p) { return BlockOf(HeaderOf(p)->pNext.get()); }

// Compares addresses and reads only blocks in the list, so an outdated handle can be tested
// without touching the memory it points to.
static bool IsRegistered(SYS_TIMER_INFO* pTimer) {
  for (SYS_TIMER_INFO* p = FirstTimer(); p != nullptr; p = NextTimer(p))
    if (p == pTimer) return true;
  return false;
}

// Gate for handles from outside: null is returned for anything not in the registry. The lock
// covers the search only, so a caller must see to it that the timer is not deleted while the
// result is in use.
SYS_TIMER_INFO* SysTimerKnown(RTS_HANDLE hTimer) {
  if (IsInvalid(hTimer)) return nullptr;
  MemPoolLock(s_hTimerPool);
  bool bKnown = IsRegistered(ToTimer(hTimer));
  MemPoolUnlock(s_hTimerPool);
  return bKnown ? ToTimer(hTimer) : nullptr;
}

// Writes the error if the caller asked for one and returns the invalid handle, so a failing
// function can end in a single statement.
static RTS_HANDLE Refuse(RTS_RESULT* pResult, RTS_RESULT r) {
  if (pResult != nullptr) *pResult = r;
  return RTS_INVALID_HANDLE;
}

// The callback of an event timer: sets the event.
static void EventTimerCallback(void* pParam) { SysEventSet(static_cast<RTS_HANDLE>(pParam)); }

// Takes a block, fills it, binds it to a clock, enters it in the registry and extends the table of
// current timers if needed. A failure at any step undoes the steps before it, so a refused timer
// leaves neither a block nor a binding behind.
RTS_HANDLE SysTimerCreateCallback2(PFTIMERCALLBACK pfCallback, void* pParam, int bIecFunction,
                                   RTS_UI64 ullInterval, RTS_UI32 ulPriority, RTS_UI32 ulExtra,
                                   PFTIMEREXCEPTIONHANDLER pfExceptionHandler, RTS_RESULT* pResult) {
  if (pfCallback == nullptr) return Refuse(pResult, ERR_PARAMETER);
  RTS_RESULT r = ERR_OK;
  SYS_TIMER_INFO* pTimer =
      static_cast<SYS_TIMER_INFO*>(MemPoolGetBlock2(s_hTimerPool, 0, SYSTIMER_MEM_NAME, &r));
  // The pool's own error goes to the caller; ERR_NOMEMORY stands in when no block came but no
  // error was given.
  if (pTimer == nullptr) return Refuse(pResult, r != ERR_OK ? r : ERR_NOMEMORY);
  pTimer->pfCallback = pfCallback;
  pTimer->pfExceptionHandler = pfExceptionHandler;
  pTimer->pParam = pParam;
  pTimer->ulPriority = ulPriority;
  pTimer->ullInterval = ullInterval;
  pTimer->ullTimeStamp = 0;
  pTimer->ulExtra = ulExtra;
  pTimer->bIecFunction = bIecFunction != 0 ? 1 : 0;
  pTimer->hResetFollowing = RTS_INVALID_HANDLE;

  // Bound to its clock before it is registered, so other calls cannot find a timer without a
  // binding. The record is filled by now because the clock layer receives it here.
  r = SysTimerOSOpen(pTimer);
  if (r != ERR_OK) {
    MemPoolPutBlock(pTimer);
    return Refuse(pResult, r);
  }

  // One lock covers the list, the count and the length of the table, which have to change
  // together.
  MemPoolLock(s_hTimerPool);
  MemPoolAddUsedBlock(pTimer);
  s_iTimer++;
  r = ERR_OK;
  // s_iTimer is the deepest level reached if every timer interrupts another. The third timer makes
  // it 2 and needs a second node, which also serves the fourth. After a deletion the node is still
  // there, so a new timer allocates nothing.
  if (s_iTimer >= 2 && TableSlot(s_iTimer) == nullptr) {
    TIMER_QUEUE_NODE* pNode = static_cast<TIMER_QUEUE_NODE*>(
        SysMemAllocData(SYSTIMER_MEM_NAME, sizeof(TIMER_QUEUE_NODE), &r));
    if (pNode != nullptr) {
      pNode->pNext = nullptr;
      pNode->ahTimer[0] = pNode->ahTimer[1] = RTS_INVALID_HANDLE;
      TIMER_QUEUE_NODE* pLast = &s_tqCurrentTimerQueue;
      while (pLast->pNext != nullptr) pLast = pLast->pNext;
      // Linked last, fully set up: a callback walking the chain at
      // interrupt level sees either the old or the new end.
      __atomic_store_n(&pLast->pNext, pNode, __ATOMIC_RELEASE);
    } else if (r == ERR_OK) {
      r = ERR_NOMEMORY;
    }
  }
  // Without a table slot for its level the timer is taken out again under the same lock, before
  // another task can find it.
  if (r != ERR_OK) {
    MemPoolRemoveUsedBlock(pTimer);
    s_iTimer--;
  }
  MemPoolUnlock(s_hTimerPool);
  if (r != ERR_OK) {
    // Undone outside the pool's lock in reverse order: first the clock's binding, then the memory
    // it refers to.
    SysTimerOSClose(pTimer);
    MemPoolPutBlock(pTimer);
    return Refuse(pResult, r);
  }
  if (pResult != nullptr) *pResult = ERR_OK;
  return pTimer;
}

RTS_HANDLE SysTimerCreateCallback(PFTIMERCALLBACK pfCallback, void* pParam, int bIecFunction,
                                  RTS_UI64 ullInterval, RTS_UI32 ulPriority,
                                  PFTIMEREXCEPTIONHANDLER pfExceptionHandler, RTS_RESULT* pResult) {
  return SysTimerCreateCallback2(pfCallback, pParam, bIecFunction, ullInterval, ulPriority, 0,
                                 pfExceptionHandler, pResult);
}

// An event timer is a native callback timer whose parameter is the event handle; the callback sets
// that event at each expiry.
RTS_HANDLE SysTimerCreateEvent(RTS_HANDLE hEvent, RTS_UI64 ullInterval, RTS_UI32 ulPriority,
                               PFTIMEREXCEPTIONHANDLER pfExceptionHandler, RTS_RESULT* pResult) {
  return SysTimerCreateCallback2(EventTimerCallback, hEvent, 0, ullInterval, ulPriority, 0,
                                 pfExceptionHandler, pResult);
}

// A handle that is not in the registry (deleted before) is refused:
// returning its block twice would corrupt the pool.
RTS_RESULT SysTimerDelete(RTS_HANDLE hTimer) {
  SYS_TIMER_INFO* pTimer = SysTimerKnown(hTimer);
  if (pTimer == nullptr) return ERR_PARAMETER;
  // Stopped and closed before its block is returned, because the clocks call their timers without
  // looking in the registry and would otherwise reach freed memory.
  SysTimerOSStop(pTimer);
  SysTimerOSClose(pTimer);
  MemPoolLock(s_hTimerPool);
  // Only a successful removal lowers the count and gives the block back, so both happen once for
  // each timer.
  bool bRemoved = MemPoolRemoveUsedBlock(pTimer) == ERR_OK;
  if (bRemoved) s_iTimer--;
  MemPoolUnlock(s_hTimerPool);
  if (bRemoved) MemPoolPutBlock(pTimer);
  return ERR_OK;
}

// Opening, closing, starting and stopping act on timers of the registry
// only: a deleted timer's block is back in the pool, its binding gone.
RTS_HANDLE SysTimerOpen(RTS_HANDLE hTimer, RTS_RESULT* pResult) {
  SYS_TIMER_INFO* pTimer = SysTimerKnown(hTimer);
  if (pTimer == nullptr) return Refuse(pResult, ERR_PARAMETER);
  RTS_RESULT r = SysTimerOSOpen(pTimer);
  if (r != ERR_OK) return Refuse(pResult, r);
  if (pResult != nullptr) *pResult = ERR_OK;
  return pTimer;
}

// Gives up the clock's binding but keeps the timer in the registry, so the same handle can be
// opened again; SysTimerDelete ends it for good.
RTS_RESULT SysTimerClose(RTS_HANDLE hTimer) {
  SYS_TIMER_INFO* pTimer = SysTimerKnown(hTimer);
  return pTimer != nullptr ? SysTimerOSClose(pTimer) : ERR_PARAMETER;
}

RTS_RESULT SysTimerStart(RTS_HANDLE hTimer) {
  SYS_TIMER_INFO* pTimer = SysTimerKnown(hTimer);
  if (pTimer == nullptr) return ERR_PARAMETER;
  // The mask covers both fault flags and the 16-bit exception code above them. They are cleared
  // before the start, because SysTimerCall skips an IEC callback as long as the timer is marked as
  // faulted.
  RTS_UI32 ulFault = SYSTIMER_FLAG_FAULTED | SYSTIMER_FLAG_FAULT_REPORTED | (0xFFFFu << SYSTIMER_FAULT_SHIFT);
  // Atomic, since SysTimerCall may set bits of the same word from a clock's routine.
  __atomic_and_fetch(&pTimer->ulFlags, ~ulFault, __ATOMIC_SEQ_CST);
  return SysTimerOSStart(pTimer);
}

RTS_RESULT SysTimerStop(RTS_HANDLE hTimer) {
  SYS_TIMER_INFO* pTimer = SysTimerKnown(hTimer);
  return pTimer != nullptr ? SysTimerOSStop(pTimer) : ERR_PARAMETER;
}

RTS_RESULT SysTimerGetInterval(RTS_HANDLE hTimer, RTS_UI64* pullInterval) {
  SYS_TIMER_INFO* pTimer = SysTimerKnown(hTimer);
  if (pTimer == nullptr || pullInterval == nullptr) return ERR_PARAMETER;
  *pullInterval = pTimer->ullInterval;
  return ERR_OK;
}

// The interval is fixed when the timer is created; another one needs a new timer.
RTS_RESULT SysTimerSetInterval(RTS_HANDLE, RTS_UI64) { return ERR_NOTIMPLEMENTED; }

// Returns the time passed since the timer's stamp, not the stamp itself: a stamp of 5,000,000 ns
// read at 7,000,000 ns gives 2,000,000. Without a stamp so far the result is ERR_NOTINITIALIZED.
RTS_RESULT SysTimerGetTimeStamp(RTS_HANDLE hTimer, RTS_UI64* pullTimeStamp) {
  SYS_TIMER_INFO* pTimer = SysTimerKnown(hTimer);
  if (pTimer == nullptr || pullTimeStamp == nullptr) return ERR_PARAMETER;
  // Copied once, so the checks and the subtraction below work on the same value.
  RTS_UI64 ullStamp = pTimer->ullTimeStamp;
  if (ullStamp == 0) return ERR_NOTINITIALIZED;
  RTS_UI64 ullNow = 0;
  if (SysTimeGetNs(&ullNow) != ERR_OK) return ERR_FAILED;
  // A stamp later than the current time would make the unsigned difference wrap to a huge number,
  // so an error is returned and the output stays as it was.
  if (ullStamp > ullNow) return 14;
  *pullTimeStamp = ullNow - ullStamp;
  return ERR_OK;
}

RTS_RESULT SysTimerMaxTimer(RTS_UI32* pulMaxTimer) {
  if (pulMaxTimer == nullptr) return ERR_PARAMETER;
  *pulMaxTimer = SYSTIMER_MAX_TIMERS;
  return ERR_OK;
}

// Both values must be equal; a timer with a nearly equal interval does not fit.
static bool Fits(const SYS_TIMER_INFO* p, RTS_UI32 ulPriority, RTS_UI64 ullInterval) {
  return p->ulPriority == ulPriority && p->ullInterval == ullInterval;
}

int SysTimerFitTimer(RTS_HANDLE hTimer, RTS_UI32 ulPriority, RTS_UI64 ullInterval,
                     RTS_RESULT* pResult) {
  SYS_TIMER_INFO* pTimer = SysTimerKnown(hTimer);
  if (pTimer == nullptr) {
    if (pResult != nullptr) *pResult = ERR_PARAMETER;
    return 0;
  }
  bool bFits = Fits(pTimer, ulPriority, ullInterval);
  // ERR_NO_OBJECT tells a known timer that does not fit from an unknown handle, which gives
  // ERR_PARAMETER.
  if (pResult != nullptr) *pResult = bFits ? ERR_OK : ERR_NO_OBJECT;
  return bFits ? 1 : 0;
}

RTS_HANDLE SysTimerExistsTimer(RTS_UI32 ulPriority, RTS_UI64 ullInterval, RTS_RESULT* pResult) {
  MemPoolLock(s_hTimerPool);
  SYS_TIMER_INFO* p = FirstTimer();
  while (p != nullptr && !Fits(p, ulPriority, ullInterval)) p = NextTimer(p);
  MemPoolUnlock(s_hTimerPool);
  // The result is ERR_OK even when nothing was found, so a caller has to test the handle. With
  // several matches the newest timer is returned.
  if (pResult != nullptr) *pResult = ERR_OK;
  return p != nullptr ? static_cast<RTS_HANDLE>(p) : RTS_INVALID_HANDLE;
}

RTS_RESULT SysTimerGetContext(RTS_HANDLE, RegContext* pContext) {
  if (pContext == nullptr) return ERR_PARAMETER;
  // No registers are recorded for a timer, so the context is filled with zeros, whatever the
  // handle.
  pContext->IP = pContext->BP = pContext->SP = 0;
  return ERR_OK;
}

RTS_RESULT SysTimerSetCallbackParameter(RTS_HANDLE hTimer, void* pParam) {
  SYS_TIMER_INFO* pTimer = SysTimerKnown(hTimer);
  if (pTimer == nullptr) return ERR_PARAMETER;
  // SysTimerCall reads the parameter at each call, so the new one is used from the next expiry on.
  // For an event timer it is the event handle that is replaced.
  pTimer->pParam = pParam;
  return ERR_OK;
}

// Links the timer to the reset candidate whose priority number is the largest one still below its
// own. With candidates at 10, 20 and 40 and a timer at 30, the one at 20 is chosen.
RTS_RESULT SysTimerSetResetFollowing(RTS_HANDLE hTimer) {
  SYS_TIMER_INFO* pTimer = SysTimerKnown(hTimer);
  if (pTimer == nullptr) return ERR_PARAMETER;
  MemPoolLock(s_hTimerPool);
  SYS_TIMER_INFO* pBest = nullptr;
  for (SYS_TIMER_INFO* p = FirstTimer(); p != nullptr; p = NextTimer(p)) {
    if (!(p->ulFlags & SYSTIMER_FLAG_RESET_CANDIDATE) || p->ulPriority >= pTimer->ulPriority)
      continue;
    // On equal priorities the one further on in the registry wins.
    if (pBest == nullptr || p->ulPriority >= pBest->ulPriority) pBest = p;
  }
  // The link is kept in the candidate, not in the timer passed in. If no candidate qualifies,
  // nothing changes and ERR_FAILED is returned.
  if (pBest != nullptr) {
    pBest->hResetFollowing = pTimer;
    pBest->ulFlags |= SYSTIMER_FLAG_RESET_LINKED;
  }
  MemPoolUnlock(s_hTimerPool);
  return pBest != nullptr ? ERR_OK : ERR_FAILED;
}

RTS_RESULT SysTimerRegisterBasePointer(RTS_HANDLE, RTS_UI32) { return ERR_NOTIMPLEMENTED; }
RTS_RESULT SysTimerDebugEnter(void) { return ERR_NOTIMPLEMENTED; }
RTS_RESULT SysTimerDebugLeave(void) { return ERR_NOTIMPLEMENTED; }

RTS_HANDLE SysTimerGetFirst(RTS_RESULT* pResult) {
  MemPoolLock(s_hTimerPool);
  SYS_TIMER_INFO* p = FirstTimer();
  MemPoolUnlock(s_hTimerPool);
  // An empty registry is reported as ERR_NO_OBJECT with the invalid handle, not as null.
  if (p == nullptr) return Refuse(pResult, ERR_NO_OBJECT);
  if (pResult != nullptr) *pResult = ERR_OK;
  return p;
}

// After the last timer the result is null with ERR_OK; a handle not in the list gives the invalid
// handle with ERR_NO_OBJECT. A loop over the timers has to stop at both. The handle is searched
// for first, so its memory is not read if the timer is gone.
RTS_HANDLE SysTimerGetNext(RTS_HANDLE hTimer, RTS_RESULT* pResult) {
  MemPoolLock(s_hTimerPool);
  SYS_TIMER_INFO* p = FirstTimer();
  while (p != nullptr && p != hTimer) p = NextTimer(p);
  SYS_TIMER_INFO* pNext = p != nullptr ? NextTimer(p) : nullptr;
  MemPoolUnlock(s_hTimerPool);
  if (p == nullptr) return Refuse(pResult, ERR_NO_OBJECT);
  if (pResult != nullptr) *pResult = ERR_OK;
  return pNext;
}

// Runs the callback at once in the caller's context, by the same route as an expiry, so
// SysTimerGetCurrent and the fault guard work here too.
RTS_RESULT SysTimerCallCallback(RTS_HANDLE hTimer) {
  SYS_TIMER_INFO* pTimer = SysTimerKnown(hTimer);
  if (pTimer == nullptr) return ERR_PARAMETER;
  SysTimerCall(pTimer);
  return ERR_OK;
}

// The clocks call their timers here: a closed timer is never called, so
// the registry need not be walked at every expiry.
void SysTimerCall(SYS_TIMER_INFO* pTimer) {
  // The counter rests at -1, so the outermost callback gets level 0 and one that interrupts it
  // level 1. Each writes its own slot and leaves the interrupted one's entry intact.
  RTS_I32 iLevel = SysCpuAtomicAdd(&s_iCurrentTimer, 1, nullptr);
  RTS_HANDLE* pSlot = TableSlot(iLevel);
  if (pSlot != nullptr) *pSlot = pTimer;
  if (pTimer->bIecFunction) {
    // For IEC timers pfCallback points to a cell that leads to the code. It is resolved at each
    // call, not once at creation, and a cell without an entry is skipped.
    RTS_VOID_FCTPTR pfIec = SysCpuIecCellEntry(reinterpret_cast<const RTS_UI32*>(pTimer->pfCallback));
    // A timer that faulted may expire again before the communication cycle stops it; its code is
    // not entered again until SysTimerStart clears the flag.
    if (pfIec != nullptr && !(__atomic_load_n(&pTimer->ulFlags, __ATOMIC_SEQ_CST) & SYSTIMER_FLAG_FAULTED)) {
      RTS_UI32 aulParams[2] = {0, 0};
      // IEC code takes 32-bit values, so the parameter is narrowed; an element that is not filled
      // stays 0.
      Addr32From(pTimer->pParam, &aulParams[0]);
      // Downloaded code runs guarded: a fault ends this call only, the
      // clock's routine goes on with the other timers.
      RTS_UI32 ulException = RTSEXCPT_UNKNOWN;
      if (SysExceptCallIecGuarded(pfIec, aulParams, sizeof(aulParams), &ulException) == ERR_EXCEPTION) {
        // Flag and exception code are set in one atomic step, so whoever sees the flag also finds
        // the code. The code bits are still zero from the last start, so two codes cannot mix.
        __atomic_or_fetch(&pTimer->ulFlags, SYSTIMER_FLAG_FAULTED | ((ulException & 0xFFFFu) << SYSTIMER_FAULT_SHIFT),
                          __ATOMIC_SEQ_CST);
        // Raised after the flag is set, so ReportFaults finds the marked timer once it sees a
        // count.
        __atomic_add_fetch(&s_ulFaultsPending, 1u, __ATOMIC_SEQ_CST);
      }
    }
  } else if (pTimer->pfCallback != nullptr) {
    pTimer->pfCallback(pTimer->pParam);
  }
  // Cleared while the level is still held; after the decrement the slot may belong to the next
  // callback.
  if (pSlot != nullptr) *pSlot = RTS_INVALID_HANDLE;
  SysCpuAtomicAdd(&s_iCurrentTimer, -1, nullptr);
}

// Names the timer whose callback is innermost at the moment. Outside of callbacks the level is -1,
// there is no slot, and the answer is ERR_NO_OBJECT.
RTS_HANDLE SysTimerGetCurrent(RTS_RESULT* pResult) {
  RTS_HANDLE* pSlot = TableSlot(s_iCurrentTimer);
  if (pSlot == nullptr || *pSlot == RTS_INVALID_HANDLE) return Refuse(pResult, ERR_NO_OBJECT);
  if (pResult != nullptr) *pResult = ERR_OK;
  return *pSlot;
}

// The id may be the address of the timer record or that of its clock binding. An address that does
// not fit 32 bits cannot match.
static bool Matches(SYS_TIMER_INFO* p, RTS_UI32 ulId) {
  RTS_UI32 ulTimer = 0, ulBinding = 0;
  return (Addr32From(p, &ulTimer) && ulTimer == ulId) ||
         (p->pBinding != nullptr && Addr32From(p->pBinding, &ulBinding) && ulBinding == ulId);
}

RTS_RESULT SysTimerGenerateException(RTS_UI32 ulTimerOrOSHandle, RTS_UI32 ulException,
                                     RegContext Context) {
  RTS_RESULT r = ERR_FAILED;
  MemPoolLock(s_hTimerPool);
  for (SYS_TIMER_INFO* p = FirstTimer(); p != nullptr; p = NextTimer(p)) {
    // A match without a handler is passed over and the search goes on. The first handler found
    // decides the result, and it runs while the pool is locked; with no handler at all ERR_FAILED
    // is returned.
    if (Matches(p, ulTimerOrOSHandle) && p->pfExceptionHandler != nullptr) {
      r = p->pfExceptionHandler(p, ulException, Context);
      break;
    }
  }
  MemPoolUnlock(s_hTimerPool);
  return r;
}

// The timer object: one per instance; it carries one timer.
class CSysTimer final : public ISysTimer {
 public:
  CSysTimer() : m_hInstance(RTS_INVALID_HANDLE) {}
  CMP_IBASE_COUNTING(ISysTimer, ITFID_ISysTimer)

  ISysTimer* ISysTimerCreateEvent(RTS_HANDLE hEvent, RTS_UI64 ullInterval, RTS_UI32 ulPriority,
                                  PFTIMEREXCEPTIONHANDLER pfExc, RTS_RESULT* pResult) override {
    // The object itself is returned even if no timer could be made. The failure shows in pResult
    // and in the invalid handle, which later calls answer with an error.
    m_hInstance = SysTimerCreateEvent(hEvent, ullInterval, ulPriority, pfExc, pResult);
    return this;
  }
  ISysTimer* ISysTimerCreateCallback(PFTIMERCALLBACK pfCallback, void* pParam, int bIec,
                                     RTS_UI64 ullInterval, RTS_UI32 ulPriority,
                                     PFTIMEREXCEPTIONHANDLER pfExc, RTS_RESULT* pResult) override {
    m_hInstance =
        SysTimerCreateCallback(pfCallback, pParam, bIec, ullInterval, ulPriority, pfExc, pResult);
    return this;
  }
  ISysTimer* ISysTimerCreateCallback2(PFTIMERCALLBACK pfCallback, void* pParam, int bIec,
                                      RTS_UI64 ullInterval, RTS_UI32 ulPriority, RTS_UI32 ulExtra,
                                      PFTIMEREXCEPTIONHANDLER pfExc, RTS_RESULT* pResult) override {
    m_hInstance = SysTimerCreateCallback2(pfCallback, pParam, bIec, ullInterval, ulPriority,
                                          ulExtra, pfExc, pResult);
    return this;
  }
  // Deletes the timer and also gives up one reference to this object, so the caller must not use
  // the pointer afterwards unless it holds another. The result is kept in a local variable because
  // the object may be gone by the return.
  RTS_RESULT ISysTimerDelete(void) override {
    RTS_RESULT r = SysTimerDelete(m_hInstance);
    m_hInstance = RTS_INVALID_HANDLE;
    Release(this);
    return r;
  }
  // Attaches the object to an existing timer instead of making one; a later ISysTimerDelete then
  // deletes that timer.
  ISysTimer* ISysTimerOpen(RTS_HANDLE hTimer, RTS_RESULT* pResult) override {
    m_hInstance = SysTimerOpen(hTimer, pResult);
    return this;
  }
  RTS_RESULT ISysTimerClose(void) override { return SysTimerClose(m_hInstance); }
  RTS_RESULT ISysTimerStart(void) override { return SysTimerStart(m_hInstance); }
  RTS_RESULT ISysTimerStop(void) override { return SysTimerStop(m_hInstance); }
  RTS_RESULT ISysTimerGetInterval(RTS_UI64* p) override { return SysTimerGetInterval(m_hInstance, p); }
  RTS_RESULT ISysTimerSetInterval(RTS_UI64 ull) override { return SysTimerSetInterval(m_hInstance, ull); }
  RTS_RESULT ISysTimerGetTimeStamp(RTS_UI64* p) override { return SysTimerGetTimeStamp(m_hInstance, p); }
  RTS_RESULT ISysTimerMaxTimer(RTS_UI32* p) override { return SysTimerMaxTimer(p); }
  int ISysTimerFitTimer(RTS_UI32 ulPriority, RTS_UI64 ullInterval, RTS_RESULT* pResult) override {
    return SysTimerFitTimer(m_hInstance, ulPriority, ullInterval, pResult);
  }
  RTS_RESULT ISysTimerGetMinResolution(RTS_UI64* p) override {
    return SysTimerGetMinResolution(m_hInstance, p);
  }
  RTS_RESULT ISysTimerGetContext(RegContext* p) override { return SysTimerGetContext(m_hInstance, p); }
  RTS_RESULT ISysTimerSetCallbackParameter(void* p) override {
    return SysTimerSetCallbackParameter(m_hInstance, p);
  }
  RTS_RESULT ISysTimerSetResetFollowing(void) override { return SysTimerSetResetFollowing(m_hInstance); }
  RTS_RESULT ISysTimerRegisterBasePointer(RTS_UI32 ulBP) override {
    return SysTimerRegisterBasePointer(m_hInstance, ulBP);
  }
  // This walk covers the whole registry, not just the timer that this object carries.
  RTS_HANDLE ISysTimerGetFirst(RTS_RESULT* pResult) override { return SysTimerGetFirst(pResult); }
  RTS_HANDLE ISysTimerGetNext(RTS_HANDLE hTimer, RTS_RESULT* pResult) override {
    return SysTimerGetNext(hTimer, pResult);
  }
  RTS_RESULT ISysTimerCallCallback(RTS_HANDLE hTimer) override { return SysTimerCallCallback(hTimer); }
  RTS_HANDLE ISysTimerGetCurrent(RTS_RESULT* pResult) override { return SysTimerGetCurrent(pResult); }
  RTS_RESULT ISysTimerGenerateException(RTS_UI32 ulId, RTS_UI32 ulException,
                                        RegContext Context) override {
    return SysTimerGenerateException(ulId, ulException, Context);
  }

  // The one timer of this object, invalid until a create or open call succeeds and again after
  // deletion.
  RTS_HANDLE m_hInstance;
};

// IEC pointers and functions are 32 bits wide.
static PFTIMEREXCEPTIONHANDLER FromIecFunction(RTS_UI32 ul) {
  // Widened by way of uintptr_t, so a 0 from IEC code becomes a null pointer, which means no
  // handler.
  return reinterpret_cast<PFTIMEREXCEPTIONHANDLER>(static_cast<uintptr_t>(ul));
}

// A timer that cannot be named in the record is given back.
static RTS_UI32 IecTimer(RTS_HANDLE h, RTS_RESULT* pResult) {
  return ToIecHandleOrUndo(h, SysTimerDelete, pResult);
}

// The callback is marked as an IEC function, so SysTimerCall resolves it through its cell and runs
// it guarded. The native functions take the flag from their caller instead.
static void systimercreatecallback(systimercreatecallback_struct* p) {
  RTS_HANDLE h = SysTimerCreateCallback(
      reinterpret_cast<PFTIMERCALLBACK>(p->pfCallback.get()),
      reinterpret_cast<void*>(static_cast<uintptr_t>(p->pParam)), 1, p->ullInterval,
      p->ulPriority, FromIecFunction(p->pfExceptionHandler), p->pResult.get());
  p->SysTimerCreateCallback = IecTimer(h, p->pResult.get());
}

static void systimerstart(systimerstart_struct* p) {
  p->SysTimerStart = SysTimerStart(FromIecHandle(p->hTimer));
}

static void systimermaxtimer(systimermaxtimer_struct* p) {
  p->SysTimerMaxTimer = SysTimerMaxTimer(p->pulMaxTimer.get());
}

static void systimercreateevent(systimercreateevent_struct* p) {
  RTS_HANDLE h = SysTimerCreateEvent(FromIecHandle(p->hEvent), p->ullInterval, p->ulPriority,
                                     FromIecFunction(p->pfExceptionHandler), p->pResult.get());
  p->SysTimerCreateEvent = IecTimer(h, p->pResult.get());
}

static void systimergetinterval(systimergetinterval_struct* p) {
  p->SysTimerGetInterval = SysTimerGetInterval(FromIecHandle(p->hTimer), p->pullInterval.get());
}

static void systimersetinterval(systimersetinterval_struct* p) {
  p->SysTimerSetInterval = SysTimerSetInterval(FromIecHandle(p->hTimer), p->ullInterval);
}

static void systimergettimestamp(systimergettimestamp_struct* p) {
  p->SysTimerGetTimeStamp = SysTimerGetTimeStamp(FromIecHandle(p->hTimer), p->pullTimeStamp.get());
}

static void systimerdelete(systimerdelete_struct* p) {
  p->SysTimerDelete = SysTimerDelete(FromIecHandle(p->hTimer));
}

static void systimerstop(systimerstop_struct* p) {
  p->SysTimerStop = SysTimerStop(FromIecHandle(p->hTimer));
}

static void systimercreatecallback2(systimercreatecallback2_struct* p) {
  RTS_HANDLE h = SysTimerCreateCallback2(
      reinterpret_cast<PFTIMERCALLBACK>(p->pfCallback.get()),
      reinterpret_cast<void*>(static_cast<uintptr_t>(p->pParam)), 1, p->ullInterval,
      p->ulPriority, p->ulExtra, FromIecFunction(p->pfExceptionHandler), p->pResult.get());
  p->SysTimerCreateCallback2 = IecTimer(h, p->pResult.get());
}

static RTS_RESULT TimerInit(void) {
  RTS_RESULT r = ERR_OK;
  s_hTimerPool = MemPoolCreateStatic(sizeof(SYS_TIMER_INFO), sizeof(s_StaticTimerList),
                                     s_StaticTimerList, &r);
  // From here on exceptions reach the handler of the timer they concern through
  // SysTimerGenerateException; TimerExit takes the registration back.
  if (pISysExcept != nullptr)
    pISysExcept->ISysExceptRegisterInterface(SysTimerGenerateException);
  return r;
}

// Timers still open at the end are closed first: their clocks must never
// call into the freed registry.
static RTS_RESULT TimerExit(void) {
  // Takes the head of the list each time, since each deletion changes the list. A failing deletion
  // ends the loop, which would otherwise meet the same head for ever.
  for (;;) {
    MemPoolLock(s_hTimerPool);
    SYS_TIMER_INFO* p = FirstTimer();
    MemPoolUnlock(s_hTimerPool);
    if (p == nullptr || SysTimerDelete(p) != ERR_OK) break;
  }
  // The clock layer shuts down after the timers are deleted and before the pool that holds their
  // records is freed.
  SysTimerOSHookFunction(CH_EXIT_SYSTEM, 0, 0);
  if (s_hTimerPool != RTS_INVALID_HANDLE) MemPoolDelete(s_hTimerPool, SYSTIMER_MEM_NAME);
  s_hTimerPool = RTS_INVALID_HANDLE;
  s_iTimer = -1;
  if (pISysExcept != nullptr)
    pISysExcept->ISysExceptUnregisterInterface(SysTimerGenerateException);
  // Only the nodes behind the static first one came from the heap. They are unlinked before they
  // are freed, so the table is back to its two built-in slots.
  TIMER_QUEUE_NODE* p = s_tqCurrentTimerQueue.pNext;
  s_tqCurrentTimerQueue.pNext = nullptr;
  while (p != nullptr) {
    TIMER_QUEUE_NODE* pNext = p->pNext;
    SysMemFreeData(SYSTIMER_MEM_NAME, p);
    p = pNext;
  }
  return ERR_OK;
}

// Faults of IEC callbacks are reported from the communication cycle,
// outside the clocks' routines: the timer is stopped (its application
// starts it again when it means to) and the fault logged.
static void ReportFaults(void) {
  // The count is taken and cleared before the search. A fault that arrives during the search
  // raises it again and is picked up in the next cycle at the latest. With no faults the cycle
  // costs a single exchange.
  if (__atomic_exchange_n(&s_ulFaultsPending, 0u, __ATOMIC_SEQ_CST) == 0) return;
  // One timer is handled in each pass, so that stopping and logging happen outside the pool's
  // lock; the search then starts again from the head.
  for (;;) {
    SYS_TIMER_INFO* pFaulted = nullptr;
    MemPoolLock(s_hTimerPool);
    for (SYS_TIMER_INFO* p = FirstTimer(); p != nullptr && pFaulted == nullptr; p = NextTimer(p)) {
      RTS_UI32 ulFlags = __atomic_load_n(&p->ulFlags, __ATOMIC_SEQ_CST);
      if ((ulFlags & SYSTIMER_FLAG_FAULTED) && !(ulFlags & SYSTIMER_FLAG_FAULT_REPORTED)) {
        // Marked while the lock is held. This makes each fault appear in the log once and lets the
        // loop come to an end.
        __atomic_or_fetch(&p->ulFlags, SYSTIMER_FLAG_FAULT_REPORTED, __ATOMIC_SEQ_CST);
        pFaulted = p;
      }
    }
    MemPoolUnlock(s_hTimerPool);
    if (pFaulted == nullptr) return;
    SysTimerOSStop(pFaulted);
    RTS_UI32 ulException = __atomic_load_n(&pFaulted->ulFlags, __ATOMIC_SEQ_CST) >> SYSTIMER_FAULT_SHIFT;
    // Only 16 bits of the code are stored with the flags, so 0xFFFF is turned back into the full
    // value for an unknown exception.
    if (ulException == 0xFFFFu) ulException = RTSEXCPT_UNKNOWN;
    char szException[64] = "";
    if (pISysExcept != nullptr) pISysExcept->ISysExceptConvertToString(ulException, szException, sizeof(szException));
    RTS_UI32 ulTimer = 0;
    // Stays 0 in the log if the address does not fit 32 bits.
    Addr32From(pFaulted, &ulTimer);
    if (pICmpLog != nullptr)
      pICmpLog->ILogAdd(nullptr, CMPID_SysTimer, LOG_EXCEPTION, static_cast<RTS_RESULT>(ulException), 1,
                        "*EXCEPTION* <exception>%s</exception> in the IEC callback of timer 0x%x: timer stopped",
                        szException, ulTimer);
  }
}

static RTS_RESULT HookFunction(RTS_UI32 ulHook, RTS_UINTPTR ulParam1, RTS_UINTPTR ulParam2) {
  switch (ulHook) {
    case CH_COMM_CYCLE:
      // Faulted timers are stopped and logged before the clock layer does its own work for the
      // cycle.
      ReportFaults();
      return SysTimerOSHookFunction(ulHook, ulParam1, ulParam2);
    case CH_INIT_SYSTEM: {
      // The pool must exist before the clock layer starts; if it cannot be made, the error is
      // returned and the clocks are left alone.
      RTS_RESULT r = TimerInit();
      if (r != ERR_OK) return r;
      return SysTimerOSHookFunction(ulHook, ulParam1, ulParam2);
    }
    case CH_EXIT_SYSTEM:
      // Not passed on here, because TimerExit calls the clock layer's exit hook itself, at the
      // point where the timers are gone but their pool still exists.
      return TimerExit();
    default:
      return SysTimerOSHookFunction(ulHook, ulParam1, ulParam2);
  }
}

static RTS_RESULT ImportFunctions(void) {
  CMP_IMPORT(pISysExcept, ISysExcept, CLASSID_CSysExcept, ITFID_ISysExcept);
  CMP_IMPORT(pICmpLog, ICmpLog, CLASSID_CCmpLog, ITFID_ICmpLog);
  return ERR_OK;
}

// Every request makes a new object: each one carries its own timer.
CMP_OBJECT_PER_INSTANCE(CSysTimer, ISysTimer, CLASSID_CSysTimer)

static RTS_RESULT EntryInit(INIT_STRUCT* pInit) {
  pISysExcept = nullptr;
  pICmpLog = nullptr;
  // Counters and handles return to their start values, so a component entered again in the same
  // process does not see timers or faults from before.
  s_ulFaultsPending = 0;
  s_hTimerPool = RTS_INVALID_HANDLE;
  s_iTimer = -1;
  // Must be -1 for the first callback to get level 0 of the table.
  s_iCurrentTimer = -1;
  s_tqCurrentTimerQueue.ahTimer[0] = s_tqCurrentTimerQueue.ahTimer[1] = RTS_INVALID_HANDLE;
  return SysTimerOSInit(pInit);
}

CMP_EXPORTS(SYSTIMER_EXPORTS)
CMP_VERSION(CMP_VERSION_SysTimer)

RTS_RESULT SysTimer__Entry(INIT_STRUCT* pInitStruct)
    CMP_ENTRY_BODY(CMPID_SysTimer, CLASSID_CSysTimer, EntryInit(pInitStruct))
