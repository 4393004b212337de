// The debug file from talo4's shell, as a user redirects it.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "Talo4Process.h"

namespace {

std::string readFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

TEST(GlobalDebugShell, DebugFileTakesPrintedLinesAndGivesTheConsoleBack) {
  Talo4Process t;
  ASSERT_TRUE(t.started()) << t.output();
  EXPECT_EQ(t.shell("GlobalDebugFileOpenExC \"dbg.txt\""), "value = 0 = 0x0\n");
  EXPECT_EQ(t.shell("GlobalDebugShow"), "value = 0 = 0x0\n");
  EXPECT_EQ(t.shell("GlobalDebugFileCloseExC"), "value = 0 = 0x0\n");
  EXPECT_EQ(t.shell("GlobalDebugFileCloseExC"), "value = 1 = 0x1\n");
  std::string file = readFile(t.cardDir() + "/dbg.txt");
  EXPECT_NE(file.find("g_ucMAX_COMPONENT_ID 129\n"), std::string::npos) << file.substr(0, 200);
  EXPECT_EQ(t.output().find("g_ucMAX_COMPONENT_ID"), std::string::npos);
  // Back on the console.
  t.shell("GlobalDebugShow");
  EXPECT_TRUE(t.waitForOutput("g_ucMAX_MODULE_ID 49")) << t.output();
  // A name that cannot be opened leaves the console in place.
  EXPECT_EQ(t.shell("GlobalDebugFileOpenExC \"nodir/dbg.txt\""), "value = -1 = 0xffffffff\n");
  EXPECT_EQ(t.shell("GlobalDebugFileCloseExC"), "value = 1 = 0x1\n");
  t.shell("exit");
  EXPECT_EQ(t.waitExit(10000), 0);
}

TEST(GlobalDebugShell, TracesReachTheDebugFileThroughThePrintTask) {
  Talo4Process t;
  ASSERT_TRUE(t.started()) << t.output();
  // Traces switched on during the boot can fill the print queue, which
  // drops what does not fit: switch them on once the boot is done.
  ASSERT_TRUE(t.waitForOutput("Kavanel Control ready")) << t.output();
  EXPECT_EQ(t.shell("SetGlobalDebug 1"), "value = 0 = 0x0\n");
  EXPECT_EQ(t.shell("GlobalDebugFileOpenExC \"trace.txt\""), "value = 0 = 0x0\n");
  // The print task runs at 254; give it time to write.
  std::string file;
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (file.find("EXIT int GlobalDebugFileOpenExt") == std::string::npos && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    file = readFile(t.cardDir() + "/trace.txt");
  }
  EXPECT_NE(file.find(": EXIT int GlobalDebugFileOpenExt(const char*, int)\n"), std::string::npos) << file;
  EXPECT_EQ(t.shell("GlobalDebugFileCloseExC"), "value = 0 = 0x0\n");
  t.shell("exit");
  EXPECT_EQ(t.waitExit(10000), 0);
}

}  // namespace
