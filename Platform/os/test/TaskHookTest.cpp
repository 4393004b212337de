// Task create, delete and switch hooks, and the 64-bit time-stamp counter,
// on the virtual clock.
#include "taskHookLib.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "kernelHost.h"
#include "semLib.h"
#include "sysLib.h"
#include "taskLib.h"
#include "tscLib.h"

namespace {

SEM_ID g_switchGive = nullptr;

// Tasks of these tests take one argument and no captures.
TASK_ID spawn(const char* name, int prio, int (*fn)(_Vx_usr_arg_t), void* arg = nullptr) {
  return taskSpawn(name, prio, VX_FP_TASK, 64 * 1024, reinterpret_cast<FUNCPTR>(fn),
                   reinterpret_cast<_Vx_usr_arg_t>(arg));
}

int pendOn(_Vx_usr_arg_t sem) {
  semTake(reinterpret_cast<SEM_ID>(sem), WAIT_FOREVER);
  return 0;
}

int pendThenDelay(_Vx_usr_arg_t sem) {
  semTake(reinterpret_cast<SEM_ID>(sem), WAIT_FOREVER);
  taskDelay(1);
  return 0;
}

int nothing(_Vx_usr_arg_t) { return 0; }

int countGives(_Vx_usr_arg_t count) {
  for (;;) {
    semTake(g_switchGive, WAIT_FOREVER);
    ++*reinterpret_cast<int*>(count);
  }
  return 0;
}

int delayForever(_Vx_usr_arg_t) {
  for (;;) taskDelay(1);
  return 0;
}

// What a hook saw: the task (or both tasks) and the task it ran in.
struct Seen {
  WIND_TCB* a;
  WIND_TCB* b;
  TASK_ID ctx;
};
// Filled by the hooks without allocating: a switch hook runs inside the
// scheduler.
Seen g_seen[64];
int g_nSeen = 0;
void record(WIND_TCB* a, WIND_TCB* b) {
  if (g_nSeen < 64) g_seen[g_nSeen++] = Seen{a, b, taskIdSelf()};
}

int createHook(WIND_TCB* t) {
  record(t, nullptr);
  t->spare1 = 0x1234;
  return 0;
}
int deleteHook(WIND_TCB* t) {
  record(t, nullptr);
  return 0;
}
int switchHook(WIND_TCB* o, WIND_TCB* n) {
  record(o, n);
  return 0;
}

long long g_switchTsc[2] = {0, 0};
int giveHook(WIND_TCB*, WIND_TCB*) {
  pentiumTscGet64(&g_switchTsc[1]);
  if (g_switchTsc[1] < g_switchTsc[0]) g_switchTsc[1] = -1;
  g_switchTsc[0] = g_switchTsc[1];
  semGive(g_switchGive);
  return 0;
}

WIND_TCB* tcb(TASK_ID t) { return reinterpret_cast<WIND_TCB*>(static_cast<uintptr_t>(t)); }

TEST(TaskHook, CreateAndDeleteHooksRunOncePerTaskInTheRightContext) {
  host::runInTaskFn([] {
    g_nSeen = 0;
    ASSERT_EQ(taskCreateHookAdd(reinterpret_cast<FUNCPTR>(createHook)), OK);
    ASSERT_EQ(taskDeleteHookAdd(reinterpret_cast<FUNCPTR>(deleteHook)), OK);
    SEM_ID never = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
    TASK_ID self = taskIdSelf();
    // Lower priority: created and hooked, but not yet run.
    TASK_ID waiter = spawn("tWaiter", 150, pendOn, never);
    ASSERT_EQ(g_nSeen, 1);
    EXPECT_EQ(g_seen[0].a, tcb(waiter));
    EXPECT_EQ(g_seen[0].ctx, self);
    EXPECT_EQ(taskTcb(waiter)->spare1, 0x1234);
    // Higher priority: runs and ends by returning; its delete hook runs in
    // its own context.
    TASK_ID quick = spawn("tQuick", 50, nothing);
    ASSERT_EQ(g_nSeen, 3);
    EXPECT_EQ(g_seen[1].a, tcb(quick));
    EXPECT_EQ(g_seen[2].a, tcb(quick));
    EXPECT_EQ(g_seen[2].ctx, quick);
    // Deleted by another: the hook runs in the deleter before the delete
    // returns, and once.
    ASSERT_EQ(taskDelete(waiter), OK);
    ASSERT_EQ(g_nSeen, 4);
    EXPECT_EQ(g_seen[3].a, tcb(waiter));
    EXPECT_EQ(g_seen[3].ctx, self);
    host::vclockAdvance(2);
    EXPECT_EQ(g_nSeen, 4);

    ASSERT_EQ(taskCreateHookDelete(reinterpret_cast<FUNCPTR>(createHook)), OK);
    ASSERT_EQ(taskDeleteHookDelete(reinterpret_cast<FUNCPTR>(deleteHook)), OK);
    TASK_ID later = spawn("tLater", 150, pendOn, never);
    EXPECT_EQ(taskTcb(later)->spare1, 0);
    taskDelete(later);
    EXPECT_EQ(g_nSeen, 4);
    semDelete(never);
  });
}

TEST(TaskHook, SwitchHooksSeeEveryChangeAndTheLastTaskStaysCurrentWhileIdle) {
  host::runInTaskFn([] {
    SEM_ID go = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
    TASK_ID self = taskIdSelf();
    TASK_ID hi = spawn("tHi", 50, pendThenDelay, go);
    g_nSeen = 0;
    ASSERT_EQ(taskSwitchHookAdd(reinterpret_cast<FUNCPTR>(switchHook)), OK);
    semGive(go);        // to tHi, which delays: back here
    host::vclockAdvance(3);  // nobody ready, then tHi wakes, ends; back here
    ASSERT_EQ(taskSwitchHookDelete(reinterpret_cast<FUNCPTR>(switchHook)), OK);
    struct {
      WIND_TCB* o;
      WIND_TCB* n;
    } want[] = {{tcb(self), tcb(hi)}, {tcb(hi), tcb(self)}, {tcb(self), tcb(hi)}, {nullptr, tcb(self)}};
    ASSERT_EQ(g_nSeen, 4);
    for (int i = 0; i < 4; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(g_seen[i].a, want[i].o);
      EXPECT_EQ(g_seen[i].b, want[i].n);
    }
    semDelete(go);
  });
}

TEST(TaskHook, SwitchHookReadsTheCounterAndGivesASemaphore) {
  host::runInTaskFn([] {
    g_switchGive = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
    g_switchTsc[0] = g_switchTsc[1] = 0;
    static int wakes = 0;
    TASK_ID idle = spawn("tIdleLike", 250, countGives, &wakes);
    ASSERT_EQ(taskSwitchHookAdd(reinterpret_cast<FUNCPTR>(giveHook)), OK);
    TASK_ID busy = spawn("tBusy", 120, delayForever);
    host::vclockAdvance(5);
    EXPECT_GT(wakes, 0);
    EXPECT_GT(g_switchTsc[0], 0);
    ASSERT_EQ(taskSwitchHookDelete(reinterpret_cast<FUNCPTR>(giveHook)), OK);
    taskDelete(busy);
    taskDelete(idle);
    semDelete(g_switchGive);
  });
}

TEST(TaskHook, TablesRefuseAFullTableAndAnUnknownHook) {
  host::runInTaskFn([] {
    for (int i = 0; i < VX_MAX_TASK_SWITCH_RTNS; ++i)
      ASSERT_EQ(taskSwitchHookAdd(reinterpret_cast<FUNCPTR>(switchHook)), OK);
    errno = 0;
    EXPECT_EQ(taskSwitchHookAdd(reinterpret_cast<FUNCPTR>(switchHook)), ERROR);
    EXPECT_EQ(errno, S_taskLib_TASK_HOOK_TABLE_FULL);
    for (int i = 0; i < VX_MAX_TASK_SWITCH_RTNS; ++i)
      ASSERT_EQ(taskSwitchHookDelete(reinterpret_cast<FUNCPTR>(switchHook)), OK);
    errno = 0;
    EXPECT_EQ(taskSwitchHookDelete(reinterpret_cast<FUNCPTR>(switchHook)), ERROR);
    EXPECT_EQ(errno, S_taskLib_TASK_HOOK_NOT_FOUND);
    EXPECT_EQ(taskCreateHookDelete(reinterpret_cast<FUNCPTR>(createHook)), ERROR);
    EXPECT_EQ(taskDeleteHookAdd(nullptr), ERROR);
  });
}

TEST(Tsc, CountsTicksAndTheLayerCallsWithinThem) {
  host::runInTaskFn([] {
    sysClkRateSet(4000);
    const long long period = sysTimestampPeriod();
    ASSERT_EQ(period, 25000);
    host::vclockAdvance(1);
    long long a = 0, b = 0, c = 0;
    pentiumTscGet64(&a);
    pentiumTscGet64(&b);
    // One layer call is a thousandth of a tick.
    EXPECT_EQ(b - a, period / 1000);
    host::vclockAdvance(4);
    pentiumTscGet64(&c);
    EXPECT_EQ(c - a, 4 * period);
    EXPECT_EQ(pentiumTscGet32(), static_cast<UINT32>(c + period / 1000));
    // Never back, however many calls fill the tick.
    long long prev = c, now = 0;
    for (int i = 0; i < 3000; ++i) {
      pentiumTscGet64(&now);
      ASSERT_GE(now, prev);
      prev = now;
    }
    host::vclockAdvance(1);
    pentiumTscGet64(&now);
    EXPECT_GE(now, prev);
    EXPECT_LE(now - c, 2 * period);
    sysClkRateSet(60);
  });
}

}  // namespace
