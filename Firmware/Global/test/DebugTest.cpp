// Indented trace: line heads, slots per task, the 21st task.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Debug.h"
#include "kernelHost.h"
#include "semLib.h"
#include "taskLib.h"

namespace {

uint64_t FixedMs() { return 0x100000007ull; }

SEM_ID s_semLine = nullptr;

// Writes one line, then stays, so its task id stays taken.
int TraceAndStay(_Vx_usr_arg_t arg) {
  auto* pDebug = reinterpret_cast<CL_Debug*>(arg);
  pDebug->OutBegin();
  printf("x\n");
  pDebug->OutEnd();
  semGive(s_semLine);
  SEM_ID semNever = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
  semTake(semNever, WAIT_FOREVER);
  return 0;
}

// One trace line written by a new task; its console output.
std::string LineOfNewTask(CL_Debug& debug, std::vector<TASK_ID>& tasks) {
  testing::internal::CaptureStdout();
  host::runInTaskFn([&] {
    tasks.push_back(taskSpawn("tTrace", 150, 0, 32 * 1024, reinterpret_cast<FUNCPTR>(TraceAndStay),
                              reinterpret_cast<_Vx_usr_arg_t>(&debug)));
    semTake(s_semLine, WAIT_FOREVER);
  });
  return testing::internal::GetCapturedStdout();
}

TEST(CL_Debug, EachNewTaskTakesTheFirstFreeSlotAndThe21stShowsMinusOne) {
  CL_Debug debug;
  debug.Init();
  auto* pfnOld = CL_Debug::m_pfnTimeMs;
  CL_Debug::m_pfnTimeMs = FixedMs;
  s_semLine = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
  std::vector<TASK_ID> tasks;
  for (int i = 0; i < CL_Debug::kSlots; ++i)
    EXPECT_EQ(LineOfNewTask(debug, tasks), "7:" + std::to_string(i + 1) + "-" + std::to_string(i) + ":x\n");
  EXPECT_EQ(LineOfNewTask(debug, tasks), "7:21--1:x\n");
  host::runInTaskFn([&] {
    for (TASK_ID t : tasks) taskDelete(t);
  });
  // A task that has a slot keeps it; nobody raises its level.
  host::runInTaskFn([&] {
    const int iFirst = debug.ID();
    EXPECT_EQ(debug.ID(), iFirst);
    EXPECT_EQ(debug.Shift(), 0);
  });
  CL_Debug::m_pfnTimeMs = pfnOld;
  testing::internal::CaptureStdout();
  debug.Done();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "+++ CL_Debug destruction +++\n");
}

TEST(CL_Debug, AKnownTaskIsFoundInItsSlotAndIndentedByItsLevel) {
  CL_Debug debug;
  debug.Init();
  auto* pfnOld = CL_Debug::m_pfnTimeMs;
  CL_Debug::m_pfnTimeMs = FixedMs;
  testing::internal::CaptureStdout();
  host::runInTaskFn([&] {
    const int iSlot = debug.ID();
    ASSERT_EQ(iSlot, 0);
    debug.m_astSlot[iSlot].lShift = 2;
    debug.OutBegin();
    printf("y\n");
    debug.OutEnd();
  });
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "7:1-0:      y\n");
  CL_Debug::m_pfnTimeMs = pfnOld;
  debug.Done();
}

}  // namespace
