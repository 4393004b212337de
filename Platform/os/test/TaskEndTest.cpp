// The end of a task deleted from outside the processor (a host thread, as
// a board's teardown or the shutdown does) while it holds the processor,
// caught after its last preemption point and just before it starts a
// wait. Under load that interleaving comes now and then; here the kernel
// lock holds the task at that point while the deleter acts.
#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>

#include "eventLib.h"
#include "kernelCore.h"
#include "kernelHost.h"
#include "msgQLib.h"
#include "semLib.h"
#include "taskLib.h"
#include "tickLib.h"

namespace {

struct Objects {
  SEM_ID sem = nullptr;
  SEM_ID mutex = nullptr;
  MSG_Q_ID q = nullptr;
};

// What the task's control block still held once its thread had ended.
struct Leftover {
  std::mutex m;
  std::condition_variable cv;
  bool ended = false;
  bool timerLinked = false;
  bool queued = false;
  bool ready = false;
  bool holdsMutex = false;
};

struct Victim {
  std::function<void(Objects&)> wait;
  Objects* pObj = nullptr;
  std::atomic<pid_t> hostTid{0};
  std::atomic<bool> go{false};
  std::atomic<bool> waitReturned{false};
};

int victimMain(_Vx_usr_arg_t a) {
  auto* v = reinterpret_cast<Victim*>(a);
  v->hostTid = static_cast<pid_t>(syscall(SYS_gettid));
  // No layer call until told: the task keeps the processor meanwhile.
  while (!v->go.load()) {
  }
  v->wait(*v->pObj);
  v->waitReturned = true;
  return 0;
}

// Runs in the task's own thread once it has ended, before its control
// block goes. A link found is taken out, so that a failure does not take
// the rest of the run down with it.
void recordEnd(void* p, bool) {
  auto* l = static_cast<Leftover*>(p);
  kern::Tcb* t = kern::t_self;
  kern::lockK();
  const bool timer = t->tnode.active;
  const bool queued = t->pendQ != nullptr;
  const bool ready = t->inReady;
  const bool holds = t->held != nullptr;
  kern::timerStop(&t->tnode);
  kern::pendQRemove(t);
  kern::readyRemove(t);
  kern::mutexOwnerDied(t);
  kern::unlockK();
  std::lock_guard<std::mutex> g(l->m);
  l->timerLinked = timer;
  l->queued = queued;
  l->ready = ready;
  l->holdsMutex = holds;
  l->ended = true;
  l->cv.notify_all();
}

// The host's state of one of its threads ('R' running, 'S' asleep).
char hostThreadState(pid_t tid) {
  std::ifstream f("/proc/self/task/" + std::to_string(tid) + "/stat");
  std::string s((std::istreambuf_iterator<char>(f)), {});
  const size_t at = s.rfind(") ");
  return at != std::string::npos && at + 2 < s.size() ? s[at + 2] : '?';
}

int64_t monoMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

struct WaitCase {
  const char* name;
  std::function<void(Objects&)> wait;
};

const WaitCase kCases[] = {
    {"delay", [](Objects&) { taskDelay(5); }},
    {"semaphore with a time-out", [](Objects& o) { semTake(o.sem, 5); }},
    {"semaphore for ever", [](Objects& o) { semTake(o.sem, WAIT_FOREVER); }},
    {"message with a time-out",
     [](Objects& o) {
       char ac[8];
       msgQReceive(o.q, ac, sizeof ac, 5);
     }},
    // Taken at once, past the deletion: handed on when the task ends at
    // its wait.
    {"mutex, then a delay",
     [](Objects& o) {
       semTake(o.mutex, WAIT_FOREVER);
       taskDelay(5);
     }},
    {"events with a time-out",
     [](Objects&) {
       UINT32 got = 0;
       eventReceive(0x1, EVENTS_WAIT_ANY, 5, &got);
     }},
};

TEST(TaskEnd, ADeletedTaskAboutToWaitLeavesNoTimerQueueOrMutexBehind) {
  ASSERT_EQ(host::kernelClockMode(), host::ClockMode::Virtual);
  for (const WaitCase& c : kCases) {
    SCOPED_TRACE(c.name);
    Objects o;
    o.sem = semBCreate(SEM_Q_PRIORITY, SEM_EMPTY);
    o.mutex = semMCreate(SEM_Q_PRIORITY | SEM_INVERSION_SAFE);
    o.q = msgQCreate(4, 8, MSG_Q_FIFO);
    ASSERT_NE(o.sem, nullptr);
    ASSERT_NE(o.mutex, nullptr);
    ASSERT_NE(o.q, nullptr);
    Victim v;
    v.wait = c.wait;
    v.pObj = &o;
    Leftover left;

    TASK_ID tid = taskCreate("tVictim", 100, VX_FP_TASK, 64 * 1024, reinterpret_cast<FUNCPTR>(victimMain),
                             reinterpret_cast<_Vx_usr_arg_t>(&v));
    ASSERT_NE(tid, TASK_ID_ERROR);
    kern::lockK();
    kern::Tcb* t = kern::tcbFromId(tid);
    t->onEnd = recordEnd;
    t->onEndArg = &left;
    kern::unlockK();
    ASSERT_EQ(taskActivate(tid), OK);
    const int64_t deadline = monoMs() + 10000;
    while (v.hostTid.load() == 0 && monoMs() < deadline) {
    }
    ASSERT_NE(v.hostTid.load(), 0) << "the task never ran";

    // Past its preemption point the task asks for the kernel lock to start
    // its wait; the deleter has it and ends the task meanwhile.
    kern::lockK();
    v.go = true;
    while (hostThreadState(v.hostTid) != 'S' && monoMs() < deadline) {
    }
    const bool held = hostThreadState(v.hostTid) == 'S';
    kern::killOther(t);
    kern::unlockK();
    ASSERT_TRUE(held) << "the task never came to the kernel lock";

    {
      std::unique_lock<std::mutex> g(left.m);
      ASSERT_TRUE(left.cv.wait_for(g, std::chrono::seconds(10), [&] { return left.ended; }));
    }
    EXPECT_FALSE(v.waitReturned.load());
    EXPECT_FALSE(left.timerLinked) << "its time-out stays in the tick list";
    EXPECT_FALSE(left.queued) << "it stays in the object's queue";
    EXPECT_FALSE(left.ready);
    EXPECT_FALSE(left.holdsMutex) << "it still owns a mutex";
    EXPECT_EQ(taskIdVerify(tid), ERROR);

    // The clock steps past the time-out it would have had, and a delay
    // started now still ends on its tick.
    std::atomic<ULONG> wokeAt{0};
    const ULONG start = tickGet();
    TASK_ID sleeper = taskSpawn("tSleeper", 100, VX_FP_TASK, 64 * 1024,
                                reinterpret_cast<FUNCPTR>(+[](_Vx_usr_arg_t a) {
                                  taskDelay(3);
                                  reinterpret_cast<std::atomic<ULONG>*>(a)->store(tickGet());
                                  return 0;
                                }),
                                reinterpret_cast<_Vx_usr_arg_t>(&wokeAt));
    ASSERT_NE(sleeper, TASK_ID_ERROR);
    host::vclockAdvance(10);
    EXPECT_EQ(wokeAt.load(), start + 3);
    for (int i = 0; i < 100 && taskIdVerify(sleeper) == OK; ++i) host::vclockAdvance(1);
    semDelete(o.sem);
    semDelete(o.mutex);
    msgQDelete(o.q);
  }
}

}  // namespace
