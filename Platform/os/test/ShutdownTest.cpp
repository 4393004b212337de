// The kernel's shutdown ends every task at once, also one waiting in the
// host for input that never comes (a terminal, a socket).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <string>

#include "kernelHost.h"
#include "semLib.h"
#include "taskLib.h"

namespace {

std::atomic<pid_t> s_readerTid{0};

int reader(_Vx_usr_arg_t fd, _Vx_usr_arg_t, _Vx_usr_arg_t, _Vx_usr_arg_t, _Vx_usr_arg_t, _Vx_usr_arg_t,
           _Vx_usr_arg_t, _Vx_usr_arg_t, _Vx_usr_arg_t, _Vx_usr_arg_t) {
  s_readerTid = static_cast<pid_t>(syscall(SYS_gettid));
  char c;
  host::hostWaitBegin();
  if (host::hostInputReady(static_cast<int>(fd))) {
    ssize_t n = read(static_cast<int>(fd), &c, 1);
    (void)n;
  }
  host::hostWaitEnd();
  return 0;
}

bool threadAlive(pid_t tid) {
  struct stat st;
  return stat(("/proc/self/task/" + std::to_string(tid)).c_str(), &st) == 0;
}

TEST(ShutdownDeathTest, TaskWaitingForInputEndsWithTheKernel) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        int p[2];
        if (pipe(p) != 0) _exit(2);
        taskSpawn(const_cast<char*>("tReader"), 100, 0, 64 * 1024, reinterpret_cast<FUNCPTR>(reader), p[0], 0, 0,
                  0, 0, 0, 0, 0, 0, 0);
        while (!s_readerTid.load()) usleep(1000);
        usleep(50000);  // inside its wait
        host::kernelShutdown();
        // The writing end stays open: only the shutdown can end the wait.
        _exit(threadAlive(s_readerTid.load()) ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "");
}

constexpr int kWaiters = 12;
std::atomic<pid_t> s_waiterTid[kWaiters];
std::atomic<int> s_waitersIn{0};

int waiter(_Vx_usr_arg_t sem, _Vx_usr_arg_t i, _Vx_usr_arg_t, _Vx_usr_arg_t, _Vx_usr_arg_t, _Vx_usr_arg_t,
           _Vx_usr_arg_t, _Vx_usr_arg_t, _Vx_usr_arg_t, _Vx_usr_arg_t) {
  s_waiterTid[i] = static_cast<pid_t>(syscall(SYS_gettid));
  s_waitersIn.fetch_add(1);
  semTake(reinterpret_cast<SEM_ID>(sem), WAIT_FOREVER);
  return 0;
}

// Many task threads asleep in the layer are all told to end in one pass of
// the shutdown: each of them wakes and ends, not only the first few.
TEST(ShutdownDeathTest, EveryTaskAsleepInTheLayerEndsWithTheKernel) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        SEM_ID never = semBCreate(SEM_Q_PRIORITY, SEM_EMPTY);
        for (int i = 0; i < kWaiters; ++i)
          taskSpawn(const_cast<char*>("tWaiter"), 100, 0, 64 * 1024, reinterpret_cast<FUNCPTR>(waiter),
                    reinterpret_cast<_Vx_usr_arg_t>(never), i, 0, 0, 0, 0, 0, 0, 0, 0);
        while (s_waitersIn.load() < kWaiters) usleep(1000);
        usleep(50000);  // all asleep in their take
        host::kernelShutdown();
        int alive = 0;
        for (int i = 0; i < kWaiters; ++i) alive += threadAlive(s_waiterTid[i].load()) ? 1 : 0;
        _exit(alive);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
