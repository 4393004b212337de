// The record of the last IEC call in a booted talo4: the registry makes
// the default record (address -1), which the shell dump lists in the
// debug log with recording off after the start.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "Talo4Process.h"

TEST(TestIecPouCallE2E, TheBootMakesTheDefaultRecord) {
  Talo4Process t;
  ASSERT_TRUE(t.started()) << t.output();
  t.shell("SetGlobalDebug 1");
  t.shell("SetModuleLevel 60,3,8");
  t.shell("SetModuleLevel 60,4,8");
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  std::string out;
  while (std::chrono::steady_clock::now() < until) {
    t.shell("ShowAllTestIecPouCalls 0");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    out = t.output();
    if (out.find("LogAdr: 0xFFFFFFFF") != std::string::npos) break;
  }
  EXPECT_NE(std::string::npos, out.find("ShowTestIecPouContr with LogAdr 0x0")) << out;
  EXPECT_NE(std::string::npos, out.find("TestIecPouContr enabled : false")) << out;
  EXPECT_NE(std::string::npos, out.find("Show for all TestIecPous")) << out;
  EXPECT_NE(std::string::npos, out.find("ShowTestIecPouCall Object: ")) << out;
  EXPECT_NE(std::string::npos, out.find("LogAdr: 0xFFFFFFFF")) << out;
  EXPECT_NE(std::string::npos, out.find("Last called IEC POU: No IEC POU")) << out;
  EXPECT_NE(std::string::npos, out.find("---------------------------------------------------- ")) << out;
  t.closeConsole();
  EXPECT_EQ(0, t.waitExit(20000)) << t.output();
}
