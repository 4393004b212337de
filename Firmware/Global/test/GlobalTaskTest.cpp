// Task run-time records, the switch hook's measurement through
// CL_GlobalLoadEff, the shell diagnostics and the priority mapping. The
// hooks stay installed for the rest of the process, so the tests run in
// the order written.
#include "GlobalTask.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "GlobalLoadEff.h"
#include "kernelHost.h"
#include "semLib.h"
#include "sysLib.h"
#include "taskLib.h"
#include "tickLib.h"
#include "tscLib.h"

namespace {

int pendForever(_Vx_usr_arg_t) {
  SEM_ID s = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
  semTake(s, WAIT_FOREVER);
  return 0;
}

TASK_ID spawnPending(const char* name) {
  return taskSpawn(name, 150, 0, 32 * 1024, reinterpret_cast<FUNCPTR>(pendForever), 0);
}

// Standard output of fn.
template <class F>
std::string stdoutOf(F fn) {
  fflush(stdout);
  testing::internal::CaptureStdout();
  fn();
  fflush(stdout);
  return testing::internal::GetCapturedStdout();
}

TEST(GlobalTask, RecordsOnTasksCreatedAfterTheHooksAndTcbTestAttachesOne) {
  host::runInTaskFn([] {
    TASK_ID before = spawnPending("tBefore");
    ASSERT_TRUE(TcbCDHookAktivate());
    ASSERT_TRUE(TcbCDHookAktivate());  // once only: one record per task
    ASSERT_NE(g_semidTaskSwitchHookActivFlag, nullptr);
    ASSERT_NE(g_semidGlobalTaskIdle, nullptr);
    TASK_ID after = spawnPending("tAfter");
    EXPECT_EQ(TcbOrimOf(taskTcb(before)), nullptr);
    S_TcbOrim* rec = TcbOrimOf(taskTcb(after));
    ASSERT_NE(rec, nullptr);
    EXPECT_FALSE(rec->bAktiv);
    EXPECT_EQ(rec->pudlResult, &rec->udlResult);

    std::string text = stdoutOf([&] { EXPECT_EQ(TcbTest(before), 0); });
    EXPECT_NE(text.find(" TcbTest from Task with TaskId 0x"), std::string::npos) << text;
    EXPECT_NE(text.find("pTcbTest->spare1 NULL - OK lets hook our TCB\n"), std::string::npos) << text;
    EXPECT_NE(text.find(" pTcbOrim->bAktiv false\n"), std::string::npos) << text;
    ASSERT_NE(TcbOrimOf(taskTcb(before)), nullptr);
    text = stdoutOf([&] { EXPECT_EQ(TcbTest(after), 0); });
    EXPECT_NE(text.find("pTcbTest->spare1 0x"), std::string::npos) << text;
    EXPECT_EQ(TcbOrimOf(taskTcb(after)), rec);

    text = stdoutOf([] { EXPECT_EQ(TcbTest(0x7FFFFFC0), -1); });
    EXPECT_NE(text.find("pTcbTest NULL\n"), std::string::npos) << text;
    text = stdoutOf([] { TaskIdByName("tAfter"); });
    char want[32];
    snprintf(want, sizeof want, "lTaskId 0x%x\n", static_cast<unsigned>(taskNameToId("tAfter")));
    EXPECT_EQ(text, want);

    taskDelete(after);
    taskDelete(before);
  });
}

// A cyclic task: the same layer calls every cycle, then the end of its
// cycle; what it saw published at each cycle start is kept.
struct Cyclic {
  CL_GlobalLoadEff load;
  uint64_t seen[64] = {};
  uint64_t seenMax[64] = {};
  int cycles = 0;
};

int cyclicTask(_Vx_usr_arg_t a) {
  auto* c = reinterpret_cast<Cyclic*>(a);
  c->load.Init();
  c->load.Enable(true);
  for (;;) {
    if (c->cycles < 64) {
      c->seen[c->cycles] = c->load.m_udlLoadEff;
      c->seenMax[c->cycles] = c->load.m_udlLoadMaxEff;
    }
    ++c->cycles;
    for (int i = 0; i < 40; ++i) tickGet();
    c->load.StartNextCycle();
    taskDelay(1);
  }
  return 0;
}

// Lowest priority, as the idle-time task: it runs whenever nothing else
// does, so each cycle of the measured task ends in a switch.
int idleTask(_Vx_usr_arg_t) {
  for (;;) semTake(g_semidGlobalTaskIdle, WAIT_FOREVER);
  return 0;
}

bool Virtual() { return host::kernelClockMode() == host::ClockMode::Virtual; }

// Lets ticks pass on either clock.
void Ticks(int n) {
  if (Virtual())
    host::vclockAdvance(n);
  else
    taskDelay(n);
}

int s_firstStarts = 0;
void firstStart() { ++s_firstStarts; }

TEST(GlobalTask, SwitchHookPublishesTheRunTimeOfEachClosedCycle) {
  host::runInTaskFn(
      [] {
        ASSERT_TRUE(TcbCDHookAktivate());
        ASSERT_EQ(GlobalTaskFirstStartClientAdd(firstStart), 0);
        ASSERT_TRUE(TcbSwitchHookAktivate());
        EXPECT_EQ(s_firstStarts, 1);  // the clients' first cycles are left out
        ASSERT_TRUE(TcbSwitchHookAktivate());  // installed once
        EXPECT_EQ(s_firstStarts, 2);
        EXPECT_TRUE(g_bTaskSwitchHookActiv);
        TASK_ID idle = taskSpawn("tIdleTest", 255, 0, 32 * 1024, reinterpret_cast<FUNCPTR>(idleTask), 0);
        static Cyclic c;
        TASK_ID t = taskSpawn("tCyclic", 100, 0, 32 * 1024, reinterpret_cast<FUNCPTR>(cyclicTask),
                              reinterpret_cast<_Vx_usr_arg_t>(&c));
        Ticks(8);
        for (int i = 0; i < 100 && c.cycles < 8; ++i) Ticks(1);
        ASSERT_GE(c.cycles, 8);
        // The first closed cycle publishes nothing, the later ones the same
        // run time each (on the real clock: some), and the maximum follows
        // one cycle behind.
        EXPECT_EQ(c.seen[1], 0u);
        uint64_t run = c.seen[2];
        EXPECT_GT(run, 0u);
        for (int i = 3; i < 8; ++i) {
          EXPECT_GT(c.seen[i], 0u) << i;
          EXPECT_GE(c.seenMax[i], c.seen[i - 1]) << i;
          if (Virtual()) {
            EXPECT_EQ(c.seen[i], run) << i;
            EXPECT_EQ(c.seenMax[i], run) << i;
          }
        }
        EXPECT_EQ(c.seenMax[2], 0u);

        ASSERT_TRUE(TcbSwitchHookDeaktivate());
        EXPECT_FALSE(g_bTaskSwitchHookActiv);
        Ticks(2);
        uint64_t last = c.load.m_udlLoadEff, max = c.load.m_udlLoadMaxEff;
        Ticks(4);
        EXPECT_EQ(c.load.m_udlLoadEff, last);
        EXPECT_EQ(c.load.m_udlLoadMaxEff, max);
        if (Virtual()) {
          EXPECT_EQ(last, run);
        }

        // Back on between two cycles: the cycle then open publishes nothing.
        c.load.m_udlLoadEff = 1;
        ASSERT_TRUE(TcbSwitchHookAktivate());
        c.load.Enable(true);
        int from = c.cycles;
        Ticks(4);
        for (int i = 0; i < 100 && c.cycles < from + 3; ++i) Ticks(1);
        ASSERT_GE(c.cycles, from + 3);
        ASSERT_LT(from + 1, 64);
        EXPECT_EQ(c.seen[from], 0u);
        EXPECT_GT(c.seen[from + 1], 0u);
        if (Virtual()) {
          EXPECT_EQ(c.seen[from + 1], run);
        }

        ASSERT_EQ(taskDelete(t), OK);
        EXPECT_EQ(c.load.m_udlLoadEff, 0u);
        ASSERT_TRUE(TcbSwitchHookDeaktivate());
        taskDelete(idle);
      },
      200);
}

// The counter the switch hook reads: never back while ticks come (on the
// real clock from the clock thread), about one period per tick.
TEST(GlobalTask, CounterNeverRunsBackWhileTicksPass) {
  host::runInTaskFn([] {
    long long first = 0, prev = 0, now = 0;
    const uint64_t late0 = host::clockLateTicks();
    ULONG start = tickGet();
    pentiumTscGet64(&first);
    prev = first;
    for (int i = 0; i < 2000000 && tickGet() - start < 3; ++i) {
      pentiumTscGet64(&now);
      ASSERT_GE(now, prev);
      prev = now;
      if (Virtual() && i % 500 == 499) host::vclockAdvance(1);
    }
    long long ticks = static_cast<long long>(tickGet() - start);
    ASSERT_GE(ticks, 3);
    const long long period = sysTimestampPeriod();
    // Ticks the host delivered late come in a burst, ahead of the counter.
    // A tick less than a period late is not counted late: the first one
    // after the start may take up to a period of the window with it.
    const long long late = static_cast<long long>(host::clockLateTicks() - late0);
    EXPECT_GE(now - first, (ticks - 2 - late) * period) << ticks << " ticks, " << late << " late";
    EXPECT_LE(now - first, (ticks + 1) * period);
  });
}

TEST(GlobalTask, InitInATaskWithoutRecordAttachesOne) {
  host::runInTaskFn([] {
    // The test task of runInTask exists before any hook: give it none.
    WIND_TCB* self = taskTcb(0);
    if (S_TcbOrim* r = TcbOrimOf(self)) {
      self->spare1 = 0;
      free(r);
    }
    CL_GlobalLoadEff load;
    load.Init();
    ASSERT_NE(load.m_pTcbOrim, nullptr);
    EXPECT_EQ(load.m_pTcbOrim, TcbOrimOf(self));
    EXPECT_FALSE(load.m_pTcbOrim->bAktiv);
    EXPECT_EQ(load.m_pTcbOrim->pudlResult, &load.m_udlLoadEff);
    load.Enable(true);
    EXPECT_TRUE(load.m_pTcbOrim->bAktiv);
    EXPECT_EQ(load.m_bFirstStart, 1);
    load.m_udlLoadEff = 9;
    EXPECT_EQ(load.StartNextCycle(), 9u);
    EXPECT_EQ(load.m_udlLoadMaxEff, 9u);
    EXPECT_EQ(load.m_bRestart, 1);
    load.Enable(false);
    EXPECT_FALSE(load.m_pTcbOrim->bAktiv);
  });
}

TEST(GlobalTask, IecPrioritiesMapOntoTheOperatingSystemsRange) {
  struct {
    int iec, os;
  } cases[] = {{0, 220}, {1, 221}, {31, 251}, {32, 251}, {-1, 251}, {1000, 251}};
  for (auto c : cases) EXPECT_EQ(GlobalTaskIecPrioToVxWorks(c.iec), c.os) << c.iec;
}

}  // namespace
