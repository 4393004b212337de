// Jobs on the virtual clock at 1000 ticks/s, the motion cycle's
// millisecond time advanced by a tick hook as a 1 ms cycle would: the
// life cycle, the time-out, finishing, the controller's slots and ids.
#include "AsyncJob.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "Rtp.h"
#include "kernelHost.h"
#include "sysLib.h"
#include "taskLib.h"

namespace {

// At 1000 ticks/s this is 10 ticks between two passes of a job's loop, so an advance of kDelayMs +
// 1 always takes in one more pass.
constexpr uint32_t kDelayMs = 10;
constexpr uint16_t kPriority = 150;
constexpr int32_t kStack = 64 * 1024;

struct Counts {
  int lStart = 0, lInit = 0, lRun = 0, lFinish = 0, lIdle = 0, lReady = 0, lError = 0, lTimeout = 0,
      lDeleted = 0;
};

// OnRun hands out the scripted results, then -3 for ever.
class TestJob : public CL_AsyncJob {
 public:
  // The job keeps the pointer, and its destructor still writes through it, so the Counts must
  // outlive the job, not just the test body.
  TestJob(Counts* p, std::vector<int32_t> results, int32_t lStartError = 0)
      : m_p(p), m_results(std::move(results)), m_lStartError(lStartError) {}
  // OnInit reports this error; OnRun throws at its first call.
  int32_t m_lInitError = 0;
  bool m_bThrowOnce = false;
  ~TestJob() override { m_p->lDeleted++; }

 protected:
  void OnStart(int32_t* plError, void*) override {
    m_p->lStart++;
    *plError = m_lStartError;
  }
  void OnInit(int32_t* plError) override {
    m_p->lInit++;
    *plError = m_lInitError;
  }
  // The call is counted before it can throw, so a throwing first call uses up the first scripted
  // result: with {-3, 5} the second call returns 5. Past the end of the list *plResult stays
  // untouched, which leaves the job running on the value its caller preset.
  void OnRun(int32_t*, int32_t* plResult, uint16_t*) override {
    const size_t i = static_cast<size_t>(m_p->lRun++);
    if (i == 0 && m_bThrowOnce) throw 1;
    if (i < m_results.size()) *plResult = m_results[i];
  }
  void OnFinish() override { m_p->lFinish++; }
  void OnIdle() override { m_p->lIdle++; }
  void OnReady() override { m_p->lReady++; }
  void OnError() override { m_p->lError++; }
  void OnTimeout() override { m_p->lTimeout++; }

 private:
  Counts* m_p;
  std::vector<int32_t> m_results;
  int32_t m_lStartError;
};

// One tick is one millisecond only at 1000 ticks/s. The null check lets a test take the motion
// cycle away; its time then stands still while the ticks go on.
void Tick(uint64_t, void*) {
  if (g_pRtp != nullptr) g_pRtp->SetZeitInMs(g_pRtp->GibZeitInMs() + 1);
}

// The static's initializer runs once per process. The hook is not removed again, so adding it for
// each test would make the time run two, three and more milliseconds per tick.
CL_Rtp* TheRtp() {
  static CL_Rtp* s_pRtp = [] {
    CL_Rtp* p = nullptr;
    host::runInTaskFn([&] {
      sysClkRateSet(1000);
      p = new CL_Rtp();
      host::tickHookAdd(Tick, nullptr);
    });
    return p;
  }();
  return s_pRtp;
}

char g_acName[] = "AJob";

int32_t StartJob(TestJob* pJob, uint32_t ulTimeOutMs = 0) {
  return pJob->Start(ulTimeOutMs, g_acName, kPriority, kDelayMs, kStack, nullptr);
}

class AsyncJobTest : public ::testing::Test {
 protected:
  // One controller serves all tests. Asking for 0 slots gives the default 100, the number the
  // full-table test counts on. g_pRtp is set again each time because one test clears it.
  void SetUp() override {
    g_pRtp = TheRtp();
    if (g_pAsyncJobContr == nullptr) {
      host::runInTaskFn([] { CL_AsyncJobContr::CreateJobController(0); });
    }
  }
  // A job's counts outlive the test body: TearDown deletes the jobs a
  // test left running, and their last calls still count.
  Counts& NewCounts() { return m_counts.emplace_back(); }
  // Finishes what the test left running and lets CleanUp delete it.
  void TearDown() override {
    host::runInTaskFn([] {
      // Ids without a job just return -2. The loop ends at 199, so a job left running under a
      // higher id would not be finished here.
      for (int32_t id = 0; id < 200; id++) CL_AsyncJob::Finish(id);
      // A finish request is acted on at the job's next pass, and CleanUp deletes only idle jobs,
      // so this time must pass before it is called.
      host::vclockAdvance(3 * kDelayMs);
      g_pAsyncJobContr->CleanUp();
    });
    g_pRtp = TheRtp();
  }

 private:
  // A deque keeps references to its elements valid when emplace_back adds more; a vector could
  // move the Counts that running jobs point to.
  std::deque<Counts> m_counts;
};

TEST_F(AsyncJobTest, ReadyAfterTheThirdRunWithItsResult) {
  Counts& c = NewCounts();
  host::runInTaskFn([&] {
    const int32_t id = StartJob(new TestJob(&c, {-3, -3, 5}));
    ASSERT_GE(id, 0);
    EXPECT_EQ(CL_AsyncJob::GetResult(id, nullptr), -3);
    EXPECT_EQ(CL_AsyncJob::GetState(id, nullptr), 0);
    // Passes at ticks 1, 11, 21, 31: OnInit, then three OnRun.
    host::vclockAdvance(22);
    EXPECT_EQ(c.lRun, 2);
    EXPECT_EQ(CL_AsyncJob::GetState(id, nullptr), 0);
    EXPECT_EQ(CL_AsyncJob::GetResult(id, nullptr), -3);
    // 22 + 10 = 32 ticks, just past the pass at tick 31 in which the third OnRun returns 5.
    host::vclockAdvance(10);
    EXPECT_EQ(c.lInit, 1);
    EXPECT_EQ(c.lRun, 3);
    EXPECT_EQ(c.lReady, 1);
    EXPECT_EQ(CL_AsyncJob::GetState(id, nullptr), 1);
    EXPECT_EQ(CL_AsyncJob::GetResult(id, nullptr), 5);
    EXPECT_EQ(CL_AsyncJob::Finish(id), 0);
    // Finish only leaves a request; the pass at tick 41 carries it out. From then on the id
    // answers -2, the same as an id that was never given out.
    host::vclockAdvance(kDelayMs + 1);
    EXPECT_EQ(c.lIdle, 1);
    EXPECT_EQ(CL_AsyncJob::GetState(id, nullptr), -2);
    EXPECT_EQ(CL_AsyncJob::GetResult(id, nullptr), -2);
  });
}

TEST_F(AsyncJobTest, AStoredErrorMakesTheResultMinusOne) {
  Counts& c = NewCounts();
  host::runInTaskFn([&] {
    TestJob* pJob = new TestJob(&c, {5});
    const int32_t id = StartJob(pJob);
    // OnInit runs at tick 1 and OnRun at tick 11, so at tick 15 the job is ready with 5.
    host::vclockAdvance(15);
    ASSERT_EQ(CL_AsyncJob::GetResult(id, nullptr), 5);
    // The lock keeps CleanUp from deleting the job while p is in use. It needs the matching unlock
    // below, or TearDown could not free the slot.
    CL_AsyncJob* p = g_pAsyncJobContr->LockInstance(id);
    ASSERT_EQ(p, pJob);
    p->SetError(9);
    // The queries report the error at once, before the job's own task has had a pass; OnError
    // follows only in that next pass.
    EXPECT_EQ(CL_AsyncJob::GetResult(id, nullptr), -1);
    EXPECT_EQ(CL_AsyncJob::GetState(id, nullptr), -1);
    host::vclockAdvance(kDelayMs + 1);
    EXPECT_EQ(c.lError, 1);
    EXPECT_EQ(CL_AsyncJob::GetResult(id, nullptr), -1);
    g_pAsyncJobContr->UnlockInstance(id);
  });
}

TEST_F(AsyncJobTest, InitErrorEndsInError) {
  Counts& c = NewCounts();
  host::runInTaskFn([&] {
    TestJob* pJob = new TestJob(&c, {5});
    // This has to be set before the start, because OnInit runs in the job's task at its first
    // tick.
    pJob->m_lInitError = 4;
    const int32_t id = StartJob(pJob);
    // Passes at ticks 1, 11 and 21: the two after the failed OnInit would show up in lRun if the
    // job still went on to run.
    host::vclockAdvance(25);
    EXPECT_EQ(c.lError, 1);
    EXPECT_EQ(c.lRun, 0);
    EXPECT_EQ(CL_AsyncJob::GetState(id, nullptr), -1);
    EXPECT_EQ(CL_AsyncJob::GetResult(id, nullptr), -1);
  });
}

// A throwing step stores error -1 and the loop goes on at once; the
// result that follows is then a failed job's, and the late check turns
// it into Error.
TEST_F(AsyncJobTest, ExceptionInAStepStoresErrorAndGoesOnWithoutDelay) {
  Counts& c = NewCounts();
  host::runInTaskFn([&] {
    TestJob* pJob = new TestJob(&c, {-3, 5});
    pJob->m_bThrowOnce = true;
    const int32_t id = StartJob(pJob);
    host::vclockAdvance(12);  // OnInit at tick 1, the throw and the next OnRun at tick 11
    EXPECT_EQ(c.lRun, 2);
    host::vclockAdvance(30);
    // Both hooks run once: the result 5 makes the job ready first, then the stored -1 moves it to
    // the error state.
    EXPECT_EQ(c.lReady, 1);
    EXPECT_EQ(c.lError, 1);
    EXPECT_EQ(CL_AsyncJob::GetResult(id, nullptr), -1);
    EXPECT_EQ(CL_AsyncJob::GetState(id, nullptr), -1);
  });
}

TEST_F(AsyncJobTest, ReadyJobTimesOutOnlyWhenNoLongerPolled) {
  Counts& c = NewCounts();
  host::runInTaskFn([&] {
    const int32_t id = StartJob(new TestJob(&c, {5}), 1000);
    host::vclockAdvance(15);
    ASSERT_EQ(CL_AsyncJob::GetState(id, nullptr), 1);
    // Twenty polls 500 ms apart cover 10000 ms, ten times the time-out. No gap reaches 1000 ms,
    // and each GetState moves the deadline on.
    for (int i = 0; i < 20; i++) {
      host::vclockAdvance(500);
      ASSERT_EQ(CL_AsyncJob::GetState(id, nullptr), 1) << i;
    }
    const int64_t dlLastPoll = g_pRtp->GibZeitInMs();
    EXPECT_EQ(c.lTimeout, 0);
    int64_t dlIdleAt = -1;
    // Steps of 1 ms find the idle moment exactly. The bound of 1200 lies above the latest one
    // accepted, 1000 + 10 + 1 = 1011 ms after the last poll.
    for (int i = 0; i < 1200 && dlIdleAt < 0; i++) {
      host::vclockAdvance(1);
      if (c.lIdle != 0) dlIdleAt = g_pRtp->GibZeitInMs();
    }
    ASSERT_GE(dlIdleAt, 0);
    EXPECT_GE(dlIdleAt - dlLastPoll, 1000);
    EXPECT_LE(dlIdleAt - dlLastPoll, 1000 + kDelayMs + 1);
    // More time after the idle state shows that neither hook is called a second time.
    host::vclockAdvance(100);
    EXPECT_EQ(c.lTimeout, 1);
    EXPECT_EQ(c.lIdle, 1);
    EXPECT_EQ(CL_AsyncJob::GetState(id, nullptr), -2);
  });
}

// A failed job that nobody asks about times out like a ready one: its
// task ends and its slot can be cleaned up.
TEST_F(AsyncJobTest, ErrorJobTimesOutWhenNeverPolled) {
  Counts& c = NewCounts();
  host::runInTaskFn([&] {
    TestJob* pJob = new TestJob(&c, {5});
    pJob->m_lInitError = 4;
    const int32_t id = StartJob(pJob, 300);
    const std::string sTask = "AJob" + std::to_string(id);
    host::vclockAdvance(15);
    EXPECT_EQ(c.lError, 1);
    // The failed job's task is still there at tick 15, waiting to be asked; only the time-out of
    // 300 ms ends it.
    EXPECT_NE(taskNameToId(sTask.c_str()), static_cast<TASK_ID>(ERROR));
    host::vclockAdvance(1000);
    EXPECT_EQ(c.lTimeout, 1);
    EXPECT_EQ(c.lIdle, 1);
    EXPECT_EQ(CL_AsyncJob::GetState(id, nullptr), -2);
    EXPECT_EQ(taskNameToId(sTask.c_str()), static_cast<TASK_ID>(ERROR));
    g_pAsyncJobContr->CleanUp();
    EXPECT_EQ(c.lDeleted, 1);
  });
}

TEST_F(AsyncJobTest, WithoutTheMotionCycleNoTimeOut) {
  Counts& c = NewCounts();
  host::runInTaskFn([&] {
    // Cleared before the start, so the job has no millisecond time to take a deadline from. 2000
    // ticks, twenty times the limit, then leave it ready.
    g_pRtp = nullptr;
    const int32_t id = StartJob(new TestJob(&c, {5}), 100);
    host::vclockAdvance(15);
    ASSERT_EQ(CL_AsyncJob::GetState(id, nullptr), 1);
    host::vclockAdvance(2000);
    EXPECT_EQ(c.lTimeout, 0);
    EXPECT_EQ(CL_AsyncJob::GetState(id, nullptr), 1);
  });
}

TEST_F(AsyncJobTest, FinishInRunAndQueriesByUnknownIdOrWithoutController) {
  Counts& c = NewCounts();
  host::runInTaskFn([&] {
    // An empty script yields no result, so the job stays in kRun until it is told to finish.
    TestJob* pJob = new TestJob(&c, {});
    const int32_t id = StartJob(pJob);
    host::vclockAdvance(25);
    ASSERT_EQ(pJob->GetStateValue(), CL_AsyncJob::kRun);
    EXPECT_EQ(pJob->Finish(), 0);
    host::vclockAdvance(kDelayMs + 1);
    EXPECT_EQ(c.lFinish, 1);
    EXPECT_EQ(c.lIdle, 1);
    EXPECT_EQ(c.lReady, 0);
    EXPECT_EQ(CL_AsyncJob::GetState(id, nullptr), -2);

    EXPECT_EQ(CL_AsyncJob::Finish(123456), -2);
    EXPECT_EQ(CL_AsyncJob::GetState(123456, nullptr), -2);
    EXPECT_EQ(CL_AsyncJob::GetResult(123456, nullptr), -2);
    CL_AsyncJobContr* pContr = g_pAsyncJobContr;
    // Without a controller the static calls return -1, as opposed to -2 for an unknown id. The
    // pointer must be put back, since TearDown calls CleanUp through it; the checks in between are
    // EXPECTs, which do not leave the function early.
    g_pAsyncJobContr = nullptr;
    EXPECT_EQ(CL_AsyncJob::Finish(id), -1);
    EXPECT_EQ(CL_AsyncJob::GetState(id, nullptr), -1);
    EXPECT_EQ(CL_AsyncJob::GetResult(id, nullptr), -1);
    g_pAsyncJobContr = pContr;
  });
}

TEST_F(AsyncJobTest, StartErrorIsReturnedAndTheJobDeleted) {
  Counts& c = NewCounts();
  // On an OnStart error the start has already deleted the job, so the caller must not touch the
  // pointer again.
  host::runInTaskFn([&] { EXPECT_EQ(StartJob(new TestJob(&c, {}, 7)), 7); });
  EXPECT_EQ(c.lStart, 1);
  EXPECT_EQ(c.lDeleted, 1);
  EXPECT_EQ(c.lInit, 0);
}

TEST_F(AsyncJobTest, AJobTaskIsNamedAfterItsIdAndIdsWrap) {
  Counts& c = NewCounts();
  host::runInTaskFn([&] {
    g_pAsyncJobContr->SetNextJobId(7);
    EXPECT_EQ(StartJob(new TestJob(&c, {})), 7);
    host::vclockAdvance(1);
    EXPECT_NE(taskNameToId("AJob7"), TASK_ID_ERROR);
    CL_AsyncJob::Finish(7);

    // 2147483646 is the last id before the count returns to 0. Ids thus stay non-negative and
    // cannot be mistaken for the negative error returns.
    g_pAsyncJobContr->SetNextJobId(2147483646);
    EXPECT_EQ(g_pAsyncJobContr->GetJobId(), 2147483646);
    EXPECT_EQ(g_pAsyncJobContr->GetJobId(), 0);
    EXPECT_EQ(g_pAsyncJobContr->GetJobId(), 1);
    g_pAsyncJobContr->SetNextJobId(0);
  });
}

TEST_F(AsyncJobTest, ControllerSlotCountsAndOnlyOne) {
  host::runInTaskFn([] {
    CL_AsyncJobContr* pSaved = g_pAsyncJobContr;
    EXPECT_EQ(CL_AsyncJobContr::CreateJobController(10), nullptr);
    g_pAsyncJobContr = nullptr;
    // 0 asks for the default and anything above 1000 is cut to 1000. The two values near the top
    // of the range check that the request is taken as a large unsigned number, not as a small
    // negative one.
    const struct {
      uint32_t ulAsk, ulGot;
    } cases[] = {{5000, 1000}, {0, 100}, {1000, 1000}, {1, 1}, {1001, 1000}, {0xFFFFFFF0u, 1000}, {0xFFFFFFFFu, 1000}};
    for (const auto& t : cases) {
      CL_AsyncJobContr* p = CL_AsyncJobContr::CreateJobController(t.ulAsk);
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(g_pAsyncJobContr, p);
      EXPECT_EQ(p->GetSlotCount(), t.ulGot) << t.ulAsk;
      EXPECT_EQ(CL_AsyncJobContr::CreateJobController(t.ulAsk), nullptr);
      // Deleting the controller clears the global pointer; otherwise the next round's
      // CreateJobController would return null.
      delete p;
      EXPECT_EQ(g_pAsyncJobContr, nullptr);
    }
    g_pAsyncJobContr = pSaved;
  });
}

TEST_F(AsyncJobTest, FullTableLeavesTheJobToItsCaller) {
  Counts& c = NewCounts();
  host::runInTaskFn([&] {
    // This fills every slot of the default table and so needs the earlier tests' jobs to be gone,
    // which their TearDown sees to.
    for (int i = 0; i < 100; i++) ASSERT_GE(StartJob(new TestJob(&c, {})), 0) << i;
    TestJob* pExtra = new TestJob(&c, {});
    // Unlike after an OnStart error, the job still belongs to the caller here and is deleted
    // below.
    EXPECT_EQ(StartJob(pExtra), -1);
    EXPECT_EQ(c.lDeleted, 0);
    delete pExtra;
    host::vclockAdvance(1);
  });
}

TEST_F(AsyncJobTest, CleanUpDeletesIdleJobsOnlyWhenUnlocked) {
  Counts& a = NewCounts();
  Counts& b = NewCounts();
  Counts& d = NewCounts();
  host::runInTaskFn([&] {
    const int32_t idA = StartJob(new TestJob(&a, {}));
    const int32_t idB = StartJob(new TestJob(&b, {}));
    host::vclockAdvance(1);
    // The lock must be taken while the job still runs, as an idle job can no longer be locked.
    ASSERT_NE(g_pAsyncJobContr->LockInstance(idB), nullptr);
    CL_AsyncJob::Finish(idA);
    CL_AsyncJob::Finish(idB);
    host::vclockAdvance(kDelayMs + 1);
    ASSERT_EQ(a.lIdle, 1);
    ASSERT_EQ(b.lIdle, 1);
    EXPECT_EQ(g_pAsyncJobContr->LockInstance(idA), nullptr);  // idle
    // Starting a job cleans up first: idle A is deleted, while B, just as idle, is kept by its
    // lock.
    StartJob(new TestJob(&d, {}));
    EXPECT_EQ(a.lDeleted, 1);
    EXPECT_EQ(b.lDeleted, 0);
    g_pAsyncJobContr->UnlockInstance(idB);
    g_pAsyncJobContr->CleanUp();
    EXPECT_EQ(b.lDeleted, 1);
    EXPECT_EQ(g_pAsyncJobContr->FindJobIndex(idB), -1);
  });
}

// A task that cannot be created frees the job's slot: the caller that
// deletes the job leaves no slot pointing at it.
TEST_F(AsyncJobTest, FailedTaskCreationFreesTheSlot) {
  Counts& c = NewCounts();
  host::runInTaskFn([&] {
    TestJob* pJob = new TestJob(&c, {});
    // The failing start returns -1 instead of the id, so the id is fixed beforehand to have
    // something to look up.
    g_pAsyncJobContr->SetNextJobId(40);
    // The stack size is what makes the task creation fail.
    EXPECT_EQ(pJob->Start(0, g_acName, kPriority, kDelayMs, 0x7FFFFFFF, nullptr), -1);
    EXPECT_EQ(g_pAsyncJobContr->FindJobIndex(40), -1);
    delete pJob;
    // If the slot still held the job, CleanUp would reach into the object deleted just above.
    g_pAsyncJobContr->CleanUp();
    EXPECT_EQ(CL_AsyncJob::GetState(40, nullptr), -2);
    EXPECT_EQ(c.lDeleted, 1);
  });
}

}  // namespace
