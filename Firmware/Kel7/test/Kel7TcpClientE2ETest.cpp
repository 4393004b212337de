// The link to the PC-side service in a booted talo4.
#include <gtest/gtest.h>

#include <string>

#include "Talo4Process.h"

namespace {

TEST(TcpClientShell, GetWinWithoutHostAddressConnectsNowhere) {
  // The default boot line names no host address (h=).
  Talo4Process t;
  ASSERT_TRUE(t.started()) << t.output();
  EXPECT_EQ(t.shell("GetWin"), "value = -117 = 0xffffff8b\n");
  EXPECT_NE(t.output().find("GetWin: login to \"\" failed: -117"), std::string::npos) << t.output();
  t.shell("exit");
  EXPECT_EQ(t.waitExit(10000), 0);
}

}  // namespace
