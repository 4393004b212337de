// The motion trace component in a booted talo4 on the default card:
// loaded, and its dump answered from the shell.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>

#include "Talo4Process.h"

namespace {

TEST(CmpOrimTraceE2E, LoadsFromTheDefaultCardAndDumpsNoPackets) {
  Talo4Process t;
  ASSERT_TRUE(t.started()) << t.output();
  const std::string sClosing(59, '=');
  std::string s = t.shell("TracesShow");
  for (int i = 0; i < 500 && s.find(sClosing) == std::string::npos; i++) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    s = t.shell("TracesShow") + t.output();
  }
  EXPECT_NE((s + t.output()).find(sClosing), std::string::npos) << s;
  std::istringstream in(t.output());
  for (std::string sLine; std::getline(in, sLine);)
    EXPECT_FALSE(sLine.find("CmpOrimTrace") != std::string::npos && sLine.find("NOT loaded") != std::string::npos)
        << sLine;
  t.shell("exit");
  EXPECT_EQ(t.waitExit(10000), 0);
}

}  // namespace
