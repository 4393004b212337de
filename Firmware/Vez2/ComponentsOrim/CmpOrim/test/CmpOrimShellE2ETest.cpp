// The main component's shell functions in a booted talo4: they answer and
// talo4 runs on.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "Talo4Process.h"

namespace {

// The printed lines arrive on talo4's output, possibly after the answer.
bool Printed(Talo4Process& t, const std::string& s) { return t.waitForOutput(s, 120000); }

TEST(CmpOrimShellE2E, DumpsAndSwitchesAnswerAndTalo4RunsOn) {
  Talo4Process t;
  ASSERT_TRUE(t.started()) << t.output();
  // The runtime's tasks exist once it is up.
  ASSERT_TRUE(Printed(t, "Kavanel Control ready")) << t.output();
  EXPECT_EQ(t.shell("VezShowConfigConnectors"), "value = 0 = 0x0\n");
  EXPECT_TRUE(Printed(t, "g_pCIoDrvOrim->GetConnectorCount ")) << t.output();
  EXPECT_EQ(t.shell("ShowVez2Tasks"), "value = 0 = 0x0\n");
  ASSERT_TRUE(Printed(t, "NumTasks=")) << t.output();
  EXPECT_TRUE(Printed(t, "SYS_TASK_INFO\npsysTaskInfo 0x")) << t.output();
  // A task whose parameter is no task description ends its block there.
  const std::string sOut = t.output();
  for (const char* pc : {"szName       SchedExceptionTask\n", "szName       ProcessorLoad\n"}) {
    const size_t n = sOut.find(pc);
    if (n == std::string::npos) continue;
    const std::string sEnd = "ptaskdec = psysTaskInfo->TP.pParam\n";
    const size_t e = sOut.find(sEnd, n);
    ASSERT_NE(e, std::string::npos);
    EXPECT_NE(sOut.compare(e + sEnd.size(), 22, "bIgnoreWatchdogInCycle"), 0) << pc;
  }
  EXPECT_EQ(t.shell("Vez2DebugOn"), "value = 0 = 0x0\n");
  EXPECT_EQ(t.shell("GetModuleLevel 73, 1"), "value = 255 = 0xff\n");
  EXPECT_EQ(t.shell("Vez2DebugWriteParOff"), "value = 0 = 0x0\n");
  EXPECT_EQ(t.shell("ShowConnector 0"), "value = 0 = 0x0\n");
  EXPECT_TRUE(Printed(t, "pConnector 0x0 \n"));
  // Still running.
  EXPECT_EQ(t.shell("GetModuleLevel 73, 1"), "value = 0 = 0x0\n");
  t.shell("exit");
  EXPECT_EQ(t.waitExit(10000), 0);
}

}  // namespace
