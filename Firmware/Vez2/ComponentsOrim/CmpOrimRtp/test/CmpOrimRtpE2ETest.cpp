// The real-time cycle component in a booted talo4 on the default card:
// loaded, and its motion trace post answered from the shell.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <thread>
#include <string>

#include "Talo4Process.h"

namespace {

TEST(CmpOrimRtpE2E, LoadsFromTheDefaultCardAndPostsTheMotionTrace) {
  Talo4Process t;
  ASSERT_TRUE(t.started()) << t.output();
  // The shell answers before the runtime's components are up (until the
  // events exist the post gives 2); at the boot's end they are.
  ASSERT_TRUE(t.waitBootEnd()) << t.bootSeen();
  const std::string s = t.shell("MyPostTrace");
  EXPECT_NE(s.find("value = 0 "), std::string::npos) << s;
  std::istringstream in(t.output());
  for (std::string sLine; std::getline(in, sLine);)
    EXPECT_FALSE(sLine.find("CmpOrimRtp") != std::string::npos && sLine.find("NOT loaded") != std::string::npos)
        << sLine;
  t.shell("exit");
  EXPECT_EQ(t.waitExit(10000), 0);
}

}  // namespace
