#pragma once
// The asynchronous job manager: runs a C or IEC function (a job) outside
// the caller's task, in a worker task chosen by name and priority, in the
// task that posts a given event, or in the component manager's task at a
// given hook. Jobs can time out while they wait, be removed, and be killed
// with their dedicated worker; a worker that faults loses its job and gets
// a new task.

#include "Addr32.h"
#include "CmpItf.h"
#include "SysTask.h"

#define CMPID_CmpAsyncMgr 95
#define CLASSID_CCmpAsyncMgr 50
#define ITFID_ICmpAsyncMgr 49
#define CMP_VERSION_CmpAsyncMgr 0x03040300

// Where a job runs.
#define ASYNCJOB_MODE_TASK 0
#define ASYNCJOB_MODE_EVENT 1
#define ASYNCJOB_MODE_HOOK 2

// The job's state word, written through the caller's pointer.
#define ASYNCSTATE_WAITING 0
#define ASYNCSTATE_RUNNING 1
#define ASYNCSTATE_DONE 2
#define ASYNCSTATE_EXCEPTION 3
#define ASYNCSTATE_TIMEOUT 4
#define ASYNCSTATE_REMOVED 0xFFFFFFFFu

#define ASYNC_TASK_NAME "AsyncTask"
#define ASYNC_NAME_CHARS 32
#define ASYNC_STATIC_RECORDS 5
// Time the end of a worker is waited for before it is destroyed.
#define ASYNC_WORKER_EXIT_MS 2000

typedef void (*PFASYNCJOB)(void* pParam);
// Called when a task job's worker raises an exception.
typedef RTS_RESULT (*PFASYNCJOB_EXCEPTION)(RTS_HANDLE hTask, RTS_UI32 ulException, RegContext Context);

// The mode's parameters; owned by the caller and read while the job
// exists. IEC code fills it too: five 32-bit words.
typedef struct tagASYNCJOB_PARAM {
  RTS_UI32 ulKey;       // task: name (a string's address, may be 0); event: number; hook: number
  RTS_UI32 ulPriority;  // task: runtime priority of the worker; event: class
  RTS_UI32 ulCmpId;     // event: the provider's component id
  RTS_UI32 hHandle;     // out: the worker task (task) or the event (event)
  RTS_UI32 bEnd;        // task: the worker ends after the job
} ASYNCJOB_PARAM;
static_assert(sizeof(ASYNCJOB_PARAM) == 20, "job parameter: five 32-bit words");

// A job as the caller describes it; the manager keeps a copy. Twelve
// 32-bit words, IEC code builds it as well.
typedef struct tagASYNCJOB_INFO2 {
  RTS_UI32 pfJob;              // C function, or the address of the word holding an IEC entry
  RTS_UI32 ulParam;
  RTS_UI32 ulParam2;           // IEC jobs: second input when not 0
  Ptr32<RTS_UI32> pulState;    // the caller's state word (required)
  RTS_UI32 bIec;
  RTS_UI32 ulMode;
  RTS_UI32 ulTimeoutMs;        // 0: waits as long as it takes
  Ptr32<ASYNCJOB_PARAM> pJobParam;  // required
  RTS_UI32 ulReturnValue;      // an IEC job's result
  RTS_UI32 ulStartMs;          // when added, with a time-out only
  RTS_UI32 pfException;        // PFASYNCJOB_EXCEPTION or 0
  Ptr32<RTS_UI32> phJob;       // receives the job handle (required)
} ASYNCJOB_INFO2;
static_assert(sizeof(ASYNCJOB_INFO2) == 48, "job description: twelve 32-bit words");
static_assert(offsetof(ASYNCJOB_INFO2, pJobParam) == 28, "job description: job parameter");
static_assert(offsetof(ASYNCJOB_INFO2, phJob) == 44, "job description: handle pointer");

#define CMPASYNCMGR_API(X)                                                                        \
  X(RTS_HANDLE, AsyncAdd,                                                                         \
    (PFASYNCJOB pfJob, RTS_UI32 ulParam, RTS_UI32 ulParam2, RTS_UI32 * pulState, RTS_I32 bIec,     \
     RTS_UI32 ulMode, RTS_UI32 ulTimeoutMs, ASYNCJOB_PARAM * pJobParam, RTS_RESULT * pResult),     \
    (pfJob, ulParam, ulParam2, pulState, bIec, ulMode, ulTimeoutMs, pJobParam, pResult))          \
  X(RTS_RESULT, AsyncAdd2, (ASYNCJOB_INFO2 * pJob), (pJob))                                       \
  X(RTS_RESULT, AsyncRemove, (RTS_HANDLE hJob), (hJob))                                           \
  X(RTS_RESULT, AsyncRemoveAll, (void), ())                                                       \
  X(RTS_RESULT, AsyncGetJobReturnValue, (RTS_HANDLE hJob, RTS_UI32 * pulValue), (hJob, pulValue)) \
  X(RTS_RESULT, AsyncKill, (RTS_HANDLE hJob), (hJob))

CMP_DECLARE_API(CMPASYNCMGR_API)
CMP_DECLARE_ITF(ICmpAsyncMgr, CMPASYNCMGR_API)
CMP_DECLARE_ENTRY(CmpAsyncMgr)

// A job handle as it travels in a 32-bit word.
inline RTS_HANDLE AsyncJobHandle(RTS_UI32 ul) {
  return ul == 0xFFFFFFFFu ? RTS_INVALID_HANDLE : reinterpret_cast<RTS_HANDLE>(static_cast<uintptr_t>(ul));
}

// IEC records: 32-bit fields, the result last.
typedef struct {
  RTS_UI32 pfJob;
  RTS_UI32 ulParam;
  RTS_UI32 ulParam2;
  RTS_UI32 pulState;
  RTS_UI32 bIec;
  RTS_UI32 ulMode;
  RTS_UI32 ulTimeoutMs;
  RTS_UI32 pJobParam;
  RTS_UI32 pResult;
  RTS_UI32 AsyncAdd;
} asyncadd_struct;
typedef struct {
  RTS_UI32 hJob;
  RTS_UI32 AsyncRemove;
} asyncremove_struct;
typedef struct {
  RTS_UI32 hJob;
  RTS_UI32 AsyncKill;
} asynckill_struct;
typedef struct {
  RTS_UI32 AsyncRemoveAll;
} asyncremoveall_struct;
typedef struct {
  RTS_UI32 hJob;
  RTS_UI32 pulValue;
  RTS_UI32 AsyncGetJobReturnValue;
} asyncgetjobreturnvalue_struct;

#define CMPASYNCMGR_EXPORTS(E)                        \
  E(asynckill, 0, 0)                                  \
  E(asyncgetjobreturnvalue, 0, 0)                     \
  E(asyncremoveall, 0, 0)                             \
  E(asyncremove, 0, 0)                                \
  E(asyncadd, 0, 0)
