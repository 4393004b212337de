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
  const size_t nFrom = t.output().size();
  EXPECT_EQ(t.shell("NeighboursShow"), "value = 0 = 0x0\n");
  const std::string s = t.output().substr(nFrom);
  for (const char* pc :
       {"CL_Sercos3Neighbours::m_pfnSetNotUsedSlaveIPSettings", "CL_Sercos3::m_pfnWriteCycleTimePar"}) {
    const std::string sName(pc);
    const size_t n = s.find(sName + " ");
    ASSERT_NE(n, std::string::npos) << pc << ": " << s;
    EXPECT_EQ(s.compare(s.find_first_not_of(' ', n + sName.size()), 4, "set "), 0) << pc << ": " << s;
  }
  t.shell("exit");
  EXPECT_EQ(t.waitExit(10000), 0);
}

}  // namespace
