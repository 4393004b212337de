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
  ASSERT_TRUE(t.waitBootEnd()) << t.bootSeen();
  const size_t from = t.output().size();
  const std::string s = t.shell("TracesShow");
  EXPECT_TRUE(s.find(sClosing) != std::string::npos || t.waitForOutput(sClosing, 30000, from)) << s << t.output();
  std::istringstream in(t.output());
  for (std::string sLine; std::getline(in, sLine);)
    EXPECT_FALSE(sLine.find("CmpOrimTrace") != std::string::npos && sLine.find("NOT loaded") != std::string::npos)
        << sLine;
  t.shell("exit");
  EXPECT_EQ(t.waitExit(10000), 0);
}

}  // namespace
