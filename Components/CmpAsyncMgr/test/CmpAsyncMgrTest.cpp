// Job manager on the virtual clock: task jobs sharing a worker by
// priority and name, dedicated workers that end, time-outs while waiting,
// removal of running jobs (never freed under them), self-removal, IEC
// jobs with both parameter blocks, event and hook jobs, kills, and a
// worker that faults and gets a new task.
#include "CmpAsyncMgr.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "CmpEventMgr.h"
#include "CmpIecHandle.h"
#include "CmpMemPool.h"
#include "SysCpuHandling.h"
#include "SysDoubles.h"
#include "SysEvent.h"
#include "SysInt.h"
#include "SysMem.h"
#include "SysSem.h"
#include "SysTimer.h"
#include "TestCM.h"
#include "kernelHost.h"
#include "sysLib.h"
#include "taskLib.h"

namespace {

// In VxWorks a larger number is less urgent, so 250 puts the scenario near the bottom of the 0 to
// 255 range.
const int kTestPriority = 250;

// Returns void because gtest's fatal assertions need that. The doubles and the virtual clock are
// chosen before the components load, and the init hooks then run in rising order.
void Load() {
  testcm::Reset();
  sysdbl::Time().bUse = true;
  sysdbl::Events().bUse = false;
  sysdbl::AddDoubles();
  // At 1000 ticks per second one tick is one millisecond, so taskDelay(1) in a job waits 1 ms.
  sysClkRateSet(1000);
  ASSERT_EQ(ERR_OK, testcm::Load({SysMem__Entry, SysSem__Entry, CmpMemPool__Entry, SysInt__Entry,
                                  SysCpuHandling__Entry, SysEvent__Entry, SysTimer__Entry, SysTask__Entry,
                                  CmpEventMgr__Entry, CmpAsyncMgr__Entry}));
  testcm::CallHook(CH_INIT_SYSTEM);
  testcm::CallHook(CH_INIT);
  testcm::CallHook(CH_INIT2);
}

// The exit hooks mirror Load in reverse: what CH_INIT2 set up ends first, what CH_INIT_SYSTEM set
// up ends last.
void Unload() {
  testcm::CallHook(CH_EXIT2, 0, 0, true);
  testcm::CallHook(CH_EXIT, 0, 0, true);
  testcm::CallHook(CH_EXIT_SYSTEM, 0, 0, true);
}

// Loads the components, runs the scenario and unloads, all within one kernel task. A failing
// ASSERT in the scenario returns from f alone, so Unload still follows. f is captured by
// reference, so the lambda has to finish before InTask returns.
template <class F>
void InTask(F f) {
  testcm::EnsureKernel();
  host::runInTaskFn(
      [&] {
        Load();
        f();
        Unload();
      },
      kTestPriority);
}

// Steps the virtual clock while the scenario waits.
void Sleep(int ms) {
  // Going one step at a time lets jobs and time-outs due at different moments take effect in their
  // order; one jump of 300 would make them all due together. taskDelay(0) yields the processor
  // after each step.
  for (int i = 0; i < ms; i++) {
    host::vclockAdvance(1);
    taskDelay(0);
  }
}

// Narrows a pointer to the 32-bit form the job descriptions carry. The upper half is dropped
// without a check, so the address has to lie below 4 GiB.
RTS_UI32 W(const void* p) { return static_cast<RTS_UI32>(reinterpret_cast<uintptr_t>(p)); }

// The handle starts out invalid, so a failed query yields an empty name instead of a read through
// a stray pointer.
std::string TaskName() {
  RTS_HANDLE h = RTS_INVALID_HANDLE;
  SysTaskGetCurrent(&h);
  return h != RTS_INVALID_HANDLE && h != nullptr ? static_cast<SYS_TASK_INFO*>(h)->szName : "";
}

// What a job saw.
struct RunLog {
  std::vector<std::string> tasks;  // the task of each run
  int busyMs = 0;                  // how long the job keeps running
  volatile bool release = false;   // a held job runs on until set
  bool hold = false;
};
// Shared between the scenario and the jobs, which run in other tasks; the fixture resets it before
// each test.
RunLog g_run;

// Logs "task:parameter" before it waits, so a job that is still held already shows in the log.
// Parameter 1 on the worker AsyncTask128 gives "AsyncTask128:1".
void Job(void* p) {
  g_run.tasks.push_back(TaskName() + ":" + std::to_string(reinterpret_cast<uintptr_t>(p)));
  if (g_run.busyMs > 0) SysTaskWaitSleep(nullptr, g_run.busyMs);
  while (g_run.hold && !g_run.release) taskDelay(1);
}

// Everything the manager writes back for one job: state word, job handle and parameter block,
// whose hHandle names the worker. The state changes long after the add has returned, so a slot
// must outlive its job; the tests therefore keep slots in static storage.
struct Slot {
  RTS_UI32 state = 0xAAAA;
  RTS_UI32 hJob = 0;
  ASYNCJOB_PARAM param = {};
  RTS_HANDLE h() const { return AsyncJobHandle(hJob); }
};

// Describes a task job and adds it. Without a name ulKey is 0 and the job goes to the worker of
// its priority; with a name it goes to a worker of that name. A non-zero bEnd asks for a worker
// that ends after the job.
RTS_RESULT AddTask(Slot& s, RTS_UI32 ulParam, RTS_UI32 ulPrio, const char* pszName = nullptr, RTS_UI32 bEnd = 0,
                   RTS_UI32 ulTimeout = 0, PFASYNCJOB pf = Job) {
  s.param = {};
  s.param.ulKey = W(pszName);
  s.param.ulPriority = ulPrio;
  s.param.bEnd = bEnd;
  ASYNCJOB_INFO2 info = {};
  info.pfJob = W(reinterpret_cast<void*>(pf));
  info.ulParam = ulParam;
  info.pulState.set(&s.state);
  info.ulMode = ASYNCJOB_MODE_TASK;
  info.ulTimeoutMs = ulTimeout;
  info.pJobParam.set(&s.param);
  info.phJob.set(&s.hJob);
  return AsyncAdd2(&info);
}

class AsyncMgr : public ::testing::Test {
 protected:
  void SetUp() override { g_run.tasks.clear(); g_run.busyMs = 0; g_run.release = false; g_run.hold = false; }
};

// Jobs a and b differ in parameter alone, so both land on AsyncTask128 and report the same worker
// handle. Job c has the same priority but a name, which is enough to give it a worker of its own.
TEST_F(AsyncMgr, SamePriorityJobsShareOneWorkerOneAfterTheOther) {
  InTask([] {
    static Slot a, b, c;
    ASSERT_EQ(ERR_OK, AddTask(a, 1, 128));
    ASSERT_EQ(ERR_OK, AddTask(b, 2, 128));
    ASSERT_EQ(ERR_OK, AddTask(c, 3, 128, "Own"));
    Sleep(5);
    EXPECT_EQ((std::vector<std::string>{"AsyncTask128:1", "AsyncTask128:2", "Own:3"}), g_run.tasks);
    EXPECT_EQ(a.param.hHandle, b.param.hHandle);
    EXPECT_NE(a.param.hHandle, c.param.hHandle);
    EXPECT_EQ(ASYNCSTATE_DONE, a.state);
    EXPECT_EQ(ASYNCSTATE_DONE, b.state);
    for (Slot* s : {&a, &b, &c}) {
      EXPECT_EQ(ERR_OK, AsyncRemove(s->h()));
      EXPECT_EQ(ASYNCSTATE_REMOVED, s->state);
    }
  });
}

// The first job occupies the worker for 200 ms, so the second, allowed 100 ms, expires in the
// queue. Sleeping 300 ms goes past the moment the worker is free again, which shows that the
// expired job is not picked up late.
TEST_F(AsyncMgr, JobTimedOutWhileWaitingNeverRuns) {
  InTask([] {
    static Slot busy, late;
    g_run.busyMs = 200;
    ASSERT_EQ(ERR_OK, AddTask(busy, 1, 128));
    ASSERT_EQ(ERR_OK, AddTask(late, 2, 128, nullptr, 0, 100));
    Sleep(300);
    EXPECT_EQ(ASYNCSTATE_DONE, busy.state);
    EXPECT_EQ(ASYNCSTATE_TIMEOUT, late.state);
    EXPECT_EQ(std::vector<std::string>{"AsyncTask128:1"}, g_run.tasks);
    EXPECT_EQ(ERR_OK, AsyncRemove(late.h()));
    AsyncRemove(busy.h());
  });
}

// A removal while the job runs answers 10 as often as it is asked; the
// record goes only with a removal after the job has returned.
TEST_F(AsyncMgr, RunningJobIsNeverReleasedUnderIt) {
  InTask([] {
    static Slot s;
    g_run.hold = true;
    ASSERT_EQ(ERR_OK, AddTask(s, 7, 128));
    Sleep(2);
    ASSERT_EQ(ASYNCSTATE_RUNNING, s.state);
    EXPECT_EQ(ERR_PENDING, AsyncRemove(s.h()));
    EXPECT_EQ(ERR_PENDING, AsyncRemove(s.h()));
    RTS_UI32 ul = 0;
    EXPECT_EQ(ERR_OK, AsyncGetJobReturnValue(s.h(), &ul)) << "record still there";
    // The job polls this flag once per tick, so three steps are enough for it to notice and
    // return.
    g_run.release = true;
    Sleep(3);
    EXPECT_EQ(ASYNCSTATE_RUNNING, s.state) << "a removed job's end is not reported";
    EXPECT_EQ(ERR_OK, AsyncRemove(s.h()));
    EXPECT_EQ(ASYNCSTATE_REMOVED, s.state);
    EXPECT_EQ(ERR_PARAMETER, AsyncGetJobReturnValue(s.h(), &ul)) << "released";
  });
}

// At namespace scope because the job, a plain function, needs its own handle to remove itself.
Slot g_self;
// Writes DONE into its own state word before asking for removal. The answer is then ERR_OK, where
// the job still at RUNNING in the test above gets ERR_PENDING.
void SelfRemovingJob(void*) {
  g_self.state = ASYNCSTATE_DONE;
  EXPECT_EQ(ERR_OK, AsyncRemove(g_self.h()));
  RTS_UI32 ul = 0;
  EXPECT_EQ(ERR_OK, AsyncGetJobReturnValue(g_self.h(), &ul)) << "kept while it still runs";
}

TEST_F(AsyncMgr, JobRemovingItselfIsReleasedWhenItReturns) {
  InTask([] {
    ASSERT_EQ(ERR_OK, AddTask(g_self, 0, 64, "StopTask", 1, 0, SelfRemovingJob));
    Sleep(5);
    RTS_UI32 ul = 0;
    EXPECT_EQ(ERR_PARAMETER, AsyncGetJobReturnValue(g_self.h(), &ul));
    EXPECT_EQ(ASYNCSTATE_REMOVED, g_self.state);
  });
}

// IEC functions: one pointer to their block.
void Iec8(void* p) {
  RTS_UI32* b = static_cast<RTS_UI32*>(p);
  b[1] = b[0] * 2;
}
void Iec12(void* p) {
  RTS_UI32* b = static_cast<RTS_UI32*>(p);
  b[2] = b[0] + b[1];
}
// These hold the function addresses. An IEC job is added by the address of such a variable, one
// indirection more than a native job.
RTS_UI32 g_iec8, g_iec12;

TEST_F(AsyncMgr, IecJobsGetTheirBlockAndReturnValue) {
  InTask([] {
    g_iec8 = W(reinterpret_cast<void*>(Iec8));
    g_iec12 = W(reinterpret_cast<void*>(Iec12));
    // The first two rows trace to 21 * 2 = 42 through the one-parameter block and 40 + 2 = 42
    // through the two-parameter block.
    struct Case {
      RTS_UI32* entry;
      RTS_UI32 p1, p2, expected;
    } cases[] = {{&g_iec8, 21, 0, 42}, {&g_iec12, 40, 2, 42}, {&g_iec12, 5, 0, 0}};
    for (const Case& c : cases) {
      // One static slot serves every row, so its parameter block is cleared by hand and the job is
      // removed before the next turn.
      static Slot s;
      s.param = {};
      s.param.ulPriority = 128;
      RTS_RESULT r = 99;
      RTS_HANDLE h = AsyncAdd(reinterpret_cast<PFASYNCJOB>(c.entry), c.p1, c.p2, &s.state, 1, ASYNCJOB_MODE_TASK,
                              0, &s.param, &r);
      ASSERT_EQ(ERR_OK, r);
      Sleep(2);
      RTS_UI32 ul = 99;
      EXPECT_EQ(ERR_OK, AsyncGetJobReturnValue(h, &ul));
      // Iec12 called with the 8-byte block writes past the return word.
      if (c.p2 != 0 || c.entry == &g_iec8) { EXPECT_EQ(c.expected, ul) << c.p1; }
      EXPECT_EQ(ERR_OK, AsyncRemove(h));
    }
  });
}

// Covers a null function, an unknown mode and a null state pointer on adding, then handles that
// are invalid, null or the address of something that is no job.
TEST_F(AsyncMgr, BadDescriptionsAndHandles) {
  InTask([] {
    static Slot s;
    RTS_RESULT r = 99;
    EXPECT_EQ(RTS_INVALID_HANDLE, AsyncAdd(nullptr, 0, 0, &s.state, 0, 0, 0, &s.param, &r));
    EXPECT_EQ(ERR_PARAMETER, r);
    EXPECT_EQ(RTS_INVALID_HANDLE, AsyncAdd(Job, 0, 0, &s.state, 0, 3, 0, &s.param, &r));
    EXPECT_EQ(ERR_PARAMETER, r);
    EXPECT_EQ(RTS_INVALID_HANDLE, AsyncAdd(Job, 0, 0, nullptr, 0, 0, 0, &s.param, &r));
    EXPECT_EQ(ERR_PARAMETER, r);
    RTS_UI32 ul;
    for (RTS_HANDLE h : {RTS_INVALID_HANDLE, static_cast<RTS_HANDLE>(nullptr)}) {
      EXPECT_EQ(ERR_PARAMETER, AsyncRemove(h));
      EXPECT_EQ(ERR_PARAMETER, AsyncKill(h));
      EXPECT_EQ(ERR_PARAMETER, AsyncGetJobReturnValue(h, &ul));
    }
    EXPECT_EQ(ERR_PARAMETER, AsyncKill(&ul)) << "not a job";
  });
}

TEST_F(AsyncMgr, EventJobsRunInThePostingTask) {
  InTask([] {
    RTS_RESULT r;
    // The event id combines the two values the jobs name separately: 7 in the upper half is their
    // ulPriority, 3 in the lower half their ulKey.
    RTS_HANDLE hEvent = EventCreate(0x00070003, 1234, &r);
    ASSERT_EQ(ERR_OK, r);
    static Slot a, b;
    for (Slot* s : {&a, &b}) {
      s->param = {};
      s->param.ulKey = 3;
      s->param.ulPriority = 7;
      s->param.ulCmpId = 1234;
      s->hJob = ToIecHandle(AsyncAdd(Job, s == &a ? 1 : 2, 0, &s->state, 0, ASYNCJOB_MODE_EVENT, 0, &s->param, &r));
      ASSERT_EQ(ERR_OK, r) << "a second job on the same event shares its subscription";
    }
    std::string self = TaskName();
    // The callbacks run inside the post, so the log is complete on return without a Sleep, and the
    // task name in it is the poster's.
    EventPost2(hEvent, 1, 1, nullptr);
    EXPECT_EQ((std::vector<std::string>{self + ":1", self + ":2"}), g_run.tasks);
    EXPECT_EQ(ASYNCSTATE_DONE, a.state);
    EXPECT_EQ(ERR_OK, AsyncRemove(a.h()));
    EXPECT_EQ(ERR_OK, AsyncRemove(b.h()));
    EXPECT_EQ(0, EventRegisteredCallbacks(hEvent, nullptr)) << "unsubscribed with the last job";
    EventDelete(hEvent);
    // No event with this key and component id exists, so there is nothing to subscribe to.
    static Slot bad;
    bad.param = {};
    bad.param.ulKey = 9;
    bad.param.ulCmpId = 4321;
    EXPECT_EQ(RTS_INVALID_HANDLE, AsyncAdd(Job, 0, 0, &bad.state, 0, ASYNCJOB_MODE_EVENT, 0, &bad.param, &r));
    EXPECT_EQ(ERR_NOTIMPLEMENTED, r);
  });
}

// For a hook job ulKey is the hook number. CH_INIT3 must leave it alone; CH_COMM_CYCLE runs it
// before the call returns.
TEST_F(AsyncMgr, HookJobRunsAtItsHook) {
  InTask([] {
    static Slot s;
    s.param = {};
    s.param.ulKey = CH_COMM_CYCLE;
    RTS_RESULT r;
    RTS_HANDLE h = AsyncAdd(Job, 5, 0, &s.state, 0, ASYNCJOB_MODE_HOOK, 0, &s.param, &r);
    ASSERT_EQ(ERR_OK, r);
    testcm::CallHook(CH_INIT3);
    EXPECT_TRUE(g_run.tasks.empty());
    testcm::CallHook(CH_COMM_CYCLE);
    ASSERT_EQ(1u, g_run.tasks.size());
    EXPECT_EQ(ASYNCSTATE_DONE, s.state);
    AsyncRemove(h);
  });
}

// Both ResetTask jobs ask for a worker that ends, and the pause between them lets the first one
// finish. The second part kills a job in the middle of its run.
TEST_F(AsyncMgr, DedicatedWorkerEndsAfterItsJobAndKillEndsItAtOnce) {
  InTask([] {
    static Slot a, b, k;
    ASSERT_EQ(ERR_OK, AddTask(a, 1, 64, "ResetTask", 1));
    Sleep(5);
    ASSERT_EQ(ERR_OK, AddTask(b, 2, 64, "ResetTask", 1));
    Sleep(5);
    EXPECT_EQ((std::vector<std::string>{"ResetTask:1", "ResetTask:2"}), g_run.tasks);
    EXPECT_NE(a.param.hHandle, RTS_IEC_INVALID_HANDLE);
    AsyncRemove(a.h());
    AsyncRemove(b.h());

    g_run.hold = true;
    ASSERT_EQ(ERR_OK, AddTask(k, 3, 64, "StopTask", 1));
    Sleep(2);
    ASSERT_EQ(ASYNCSTATE_RUNNING, k.state);
    // The kernel task id has to be fetched before the kill, which sets hHandle to invalid and
    // takes the task away.
    TASK_ID tid = static_cast<TASK_ID>(static_cast<SYS_TASK_INFO*>(AsyncJobHandle(k.param.hHandle))->ulOSHandle);
    EXPECT_EQ(ERR_OK, AsyncKill(k.h()));
    EXPECT_EQ(RTS_IEC_INVALID_HANDLE, k.param.hHandle);
    EXPECT_NE(OK, taskIdVerify(tid));
    EXPECT_EQ(ASYNCSTATE_RUNNING, k.state) << "a kill leaves the state word";
    // The record went with the first kill, so the same handle is refused now.
    EXPECT_EQ(ERR_PARAMETER, AsyncKill(k.h()));
  });
}

RTS_UI32 g_cbException;
RTS_RESULT OnException(RTS_HANDLE, RTS_UI32 ulException, RegContext) {
  g_cbException = ulException;
  return ERR_OK;
}
void FaultingJob(void*) {
  g_run.tasks.push_back("fault");
  RegContext ctx = {};
  SysTaskGenerateException(0xFFFFFFFFu, RTSEXCPT_ACCESS_VIOLATION, ctx);
  // A faulted task never comes back.
  taskSuspend(0);
}

// The description is filled by hand because AddTask has no exception callback. The follow-up job
// has the same priority and finds a worker of the same name, yet with another handle.
TEST_F(AsyncMgr, FaultingWorkerLosesItsJobAndGetsANewTask) {
  InTask([] {
    static Slot f, n;
    f.param = {};
    f.param.ulPriority = 128;
    ASYNCJOB_INFO2 info = {};
    info.pfJob = W(reinterpret_cast<void*>(FaultingJob));
    info.pulState.set(&f.state);
    info.pJobParam.set(&f.param);
    info.pfException = W(reinterpret_cast<void*>(OnException));
    info.phJob.set(&f.hJob);
    g_cbException = 0;
    ASSERT_EQ(ERR_OK, AsyncAdd2(&info));
    Sleep(5);
    EXPECT_EQ(ASYNCSTATE_EXCEPTION, f.state);
    EXPECT_EQ(RTSEXCPT_ACCESS_VIOLATION, g_cbException);
    RTS_UI32 ul;
    EXPECT_EQ(ERR_PARAMETER, AsyncGetJobReturnValue(f.h(), &ul)) << "killed";
    ASSERT_EQ(ERR_OK, AddTask(n, 2, 128));
    Sleep(5);
    EXPECT_EQ((std::vector<std::string>{"fault", "AsyncTask128:2"}), g_run.tasks);
    EXPECT_NE(f.param.hHandle, n.param.hHandle) << "a new task";
    AsyncRemove(n.h());
  });
}

TEST_F(AsyncMgr, IecFunctionsAreOfferedInOrderAndCallTheApi) {
  InTask([] {
    RTS_RESULT r = 99;
    std::vector<testcm::Offer> offers = testcm::Exports(CMPID_CmpAsyncMgr, &r);
    ASSERT_EQ(ERR_OK, r);
    std::vector<std::string> names;
    for (const auto& o : offers) names.push_back(o.name);
    EXPECT_EQ((std::vector<std::string>{"asynckill", "asyncgetjobreturnvalue", "asyncremoveall", "asyncremove",
                                        "asyncadd"}),
              names);
    static Slot s;
    s.param = {};
    s.param.ulKey = CH_COMM_CYCLE;
    static RTS_RESULT rAdd = 99;
    // The export takes one block of 32-bit words: pointers go in narrowed by W, the result code
    // comes back through rAdd and the job handle in the last field.
    asyncadd_struct add = {W(reinterpret_cast<void*>(Job)), 1, 0, W(&s.state), 0, ASYNCJOB_MODE_HOOK, 0,
                           W(&s.param), W(&rAdd), 0};
    ASSERT_TRUE(testcm::CallExport(CMPID_CmpAsyncMgr, "asyncadd", &add));
    EXPECT_EQ(ERR_OK, rAdd);
    asyncremoveall_struct all = {99};
    ASSERT_TRUE(testcm::CallExport(CMPID_CmpAsyncMgr, "asyncremoveall", &all));
    EXPECT_EQ(ERR_OK, all.AsyncRemoveAll);
    EXPECT_EQ(ASYNCSTATE_REMOVED, s.state);
    // asyncremoveall has already removed this job, and removing its handle once more still answers
    // ERR_OK.
    asyncremove_struct rem = {add.AsyncAdd, 99};
    ASSERT_TRUE(testcm::CallExport(CMPID_CmpAsyncMgr, "asyncremove", &rem));
    EXPECT_EQ(ERR_OK, rem.AsyncRemove);
  });
}

}  // namespace
