// The driver's DMA poll limit from talo4's shell.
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

}  // namespace
