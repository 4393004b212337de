// talo4's boot fills the links the master reaches its neighbours through:
// the device layer's writing of IP settings for slaves no device claims,
// and the cycle's write method of the CycleTime parameter.
#include <gtest/gtest.h>

#include <string>

#include "Talo4Process.h"

namespace {

TEST(Sercos3Seams, TheBootFillsTheMastersLinks) {
  Talo4Process t;
  ASSERT_TRUE(t.started()) << t.output();
  for (const char* pc : {"g_pfnSercos3SetNotUsedSlaveIPSettings", "_ZN10CL_Sercos322m_pfnWriteCycleTimeParE"}) {
    const std::string s = t.shell(pc);
    EXPECT_NE(s.find(": value = "), std::string::npos) << pc << ": " << s;
    EXPECT_EQ(s.find(": value = 0 = 0x0"), std::string::npos) << pc << ": " << s;
  }
  t.shell("exit");
  EXPECT_EQ(t.waitExit(10000), 0);
}

}  // namespace
