// The diagnosis manager in a booted talo4, from its shell.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "Talo4Process.h"

namespace {

TEST(DiagShell, TheBootMakesTheManagerAndTheRegister) {
  Talo4Process t;
  ASSERT_TRUE(t.started()) << t.output();
  // The register comes with the main component's start.
  ASSERT_TRUE(t.waitForOutput("Kavanel Control ready")) << t.output();
  // TskDiag takes the four messages; a missing manager answers -1.
  EXPECT_EQ(t.shell("ExecTestInsertMsg"), "value = 0 = 0x0\n");
  EXPECT_EQ(t.shell("ShowDiagProperties"), "value = 0 = 0x0\n");
  EXPECT_TRUE(t.waitForOutput("CheckMethod : ")) << t.output();
  EXPECT_NE(t.output().find("Number of SetDiagObjects : correct "), std::string::npos) << t.output();
  EXPECT_EQ(t.output().find("failure"), std::string::npos);
  t.shell("exit");
  EXPECT_EQ(t.waitExit(10000), 0);
}

// The shell's acknowledgement goes into the message log as code 1 from
// the shell's task.
TEST(DiagShell, DiagQuitAcknowledges) {
  Talo4Process t;
  ASSERT_TRUE(t.started()) << t.output();
  ASSERT_TRUE(t.waitForOutput("Kavanel Control ready")) << t.output();
  EXPECT_EQ(t.shell("DiagQuit"), "value = 0 = 0x0\n");
  const std::string sWant = ";IECPRG;tShellRem0;8001;Error Quit;";
  std::string sLog;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (sLog.find(sWant) == std::string::npos && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (t.shell("MsgLogSave \"QUIT\", 0") != "value = 0 = 0x0\n") continue;
    std::ifstream in(t.cardDir() + "/QUIT.MEL", std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    sLog = ss.str();
  }
  EXPECT_NE(sLog.find(sWant), std::string::npos) << sLog;
  t.shell("exit");
  EXPECT_EQ(t.waitExit(10000), 0);
}

}  // namespace
