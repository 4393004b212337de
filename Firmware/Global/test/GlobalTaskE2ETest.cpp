// Run-time records from talo4's shell: the boot installs the task hooks,
// so tasks the runtime starts carry a record and tasks from before them
// get one from TcbTest.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "Talo4Process.h"

namespace {

// The id TaskIdByName prints for the task, or "" while there is none.
std::string taskId(Talo4Process& t, const std::string& name) {
  size_t from = t.output().size();
  t.shell("TaskIdByName \"" + name + "\"");
  std::string out = t.output().substr(from);
  size_t at = out.find("lTaskId 0x");
  if (at == std::string::npos) return "";
  std::string id = out.substr(at + 8, out.find('\n', at) - at - 8);
  return id == "0xffffffff" ? "" : id;
}

TEST(GlobalTaskShell, TasksOfTheRuntimeCarryARecordOlderOnesGetOne) {
  Talo4Process t;
  ASSERT_TRUE(t.started()) << t.output();
  std::string mainLoop;
  ASSERT_TRUE(t.waitForOutput("MainLoop entered")) << t.output();
  mainLoop = taskId(t, "MainLoop");
  ASSERT_FALSE(mainLoop.empty()) << t.output();
  size_t from = t.output().size();
  EXPECT_EQ(t.shell("TcbTest " + mainLoop), "value = 0 = 0x0\n");
  t.waitForOutput("pTcbOrim->bAktiv", 20000, from);
  std::string out = t.output().substr(from);
  EXPECT_NE(out.find("pTcbTest->spare1 0x"), std::string::npos) << out;
  EXPECT_NE(out.find(" pTcbOrim->bAktiv false"), std::string::npos) << out;

  // The debug log's print task is started just before the hooks.
  std::string printer = taskId(t, "TskDebugServer");
  ASSERT_FALSE(printer.empty()) << t.output();
  from = t.output().size();
  EXPECT_EQ(t.shell("TcbTest " + printer), "value = 0 = 0x0\n");
  t.waitForOutput("pTcbOrim->bAktiv", 20000, from);
  EXPECT_NE(t.output().find("pTcbTest->spare1 NULL - OK lets hook our TCB", from), std::string::npos)
      << t.output().substr(from);
  from = t.output().size();
  EXPECT_EQ(t.shell("TcbTest 0x40"), "value = -1 = 0xffffffff\n");
  t.waitForOutput("pTcbTest NULL", 20000, from);
  EXPECT_NE(t.output().find("pTcbTest NULL", from), std::string::npos);
  t.shell("exit");
  EXPECT_EQ(t.waitExit(10000), 0);
}

}  // namespace
