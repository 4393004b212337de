// The driver's DMA poll limit and the cycle interrupt's switches from
// talo4's shell.
#include <gtest/gtest.h>

#include <string>

#include "Talo4Process.h"

namespace {

TEST(QsmdShell, DmaCollisionPollLimitIsShownAndSet) {
  Talo4Process t;
  ASSERT_TRUE(t.started()) << t.output();
  EXPECT_EQ(t.shell("s3DmaCollisionMax 0"), "value = 100 = 0x64\n");
  EXPECT_EQ(t.shell("s3DmaCollisionMax 7"), "value = 7 = 0x7\n");
  EXPECT_EQ(t.shell("s3DmaCollisionMax -3"), "value = 7 = 0x7\n");
  EXPECT_EQ(t.shell("s3DmaCollisionMax 99999999"), "value = 1000000 = 0xf4240\n");
  EXPECT_NE(t.shell("g_iQSMD_DMA_collision_max").find("value = 1000000"), std::string::npos);
  EXPECT_NE(t.shell("g_iQSMD_DMA_collision").find("value = 0 = 0x0"), std::string::npos);
  t.shell("exit");
  EXPECT_EQ(t.waitExit(10000), 0);
}

// Once the boot has made the master, its cycle interrupt object answers
// the switches and shows itself; the debug level is set.
TEST(QsmdShell, CycleInterruptSwitches) {
  Talo4Process t;
  ASSERT_TRUE(t.started()) << t.output();
  ASSERT_TRUE(t.waitForOutput("Kavanel Control ready")) << t.output();
  t.shell("s3IntEnable");
  EXPECT_NE(t.output().find("Sercos3Interrupt ENABLED\n"), std::string::npos) << t.output();
  t.shell("s3IntDisable");
  EXPECT_NE(t.output().find("Sercos3Interrupt DISABLED\n"), std::string::npos) << t.output();
  const size_t nFrom = t.output().size();
  const std::string show = t.shell("s3IntShow");
  EXPECT_NE((show + t.output().substr(nFrom)).find("CL_Sercos3Interrupt::Show"), std::string::npos) << show;
  EXPECT_EQ(t.shell("s3IntDebugOn 8"), "value = 0 = 0x0\n");
  EXPECT_EQ(t.shell("s3IntDebugOff"), "value = 0 = 0x0\n");
  t.shell("exit");
  EXPECT_EQ(t.waitExit(10000), 0);
}

}  // namespace
