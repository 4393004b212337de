// The drives' shell switch in a booted talo4 on the default card: the
// switch that keeps the drives' measuring tact starts at 0 and is set and
// cleared by name.
#include <gtest/gtest.h>

#include <string>

#include "Talo4Process.h"

namespace {

TEST(DriveE2E, MeasuringTactSwitchIsSetByNameInTheShell) {
  Talo4Process t;
  ASSERT_TRUE(t.started()) << t.output();
  ASSERT_TRUE(t.waitBootEnd()) << t.bootSeen();
  const std::string sStart = t.shell("g_lSetMeasureTime");
  EXPECT_EQ(sStart.rfind("g_lSetMeasureTime = 0x", 0), 0u) << sStart;
  EXPECT_NE(sStart.find(": value = 0 = 0x0\n"), std::string::npos) << sStart;
  const std::string sSet = t.shell("g_lSetMeasureTime = 1");
  EXPECT_NE(sSet.find(": value = 1 = 0x1\n"), std::string::npos) << sSet;
  EXPECT_EQ(t.shell("g_lSetMeasureTime"), sSet);
  EXPECT_NE(t.shell("g_lSetMeasureTime = 0").find(": value = 0 = 0x0\n"), std::string::npos);
  t.shell("exit");
  EXPECT_EQ(t.waitExit(10000), 0);
}

}  // namespace
