// A booted talo4 on the controller's own address settings: its default
// route, the shell's route functions and the IP channel's hardware
// address all go through the stack's routing socket and drivers, and the
// calculator's worked example prints on the console.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "Talo4Process.h"

namespace {

long ShellValue(const std::string& s) {
  const size_t n = s.find("value = ");
  return n == std::string::npos ? -999 : std::strtol(s.c_str() + n + 8, nullptr, 10);
}

TEST(NetE2E, RoutesHardwareAddressesAndTheCalculatorInABootedController) {
  Talo4Process t({}, {{"CmpOrim", "IpAddress", "192.168.0.10"},
                      {"CmpOrim", "SubnetMask", "255.255.255.0"},
                      {"CmpOrim", "GatewayAddress", "192.168.0.1"}});
  ASSERT_TRUE(t.started()) << t.output();
  // The IP channel takes fei0's hardware address, its last byte one up,
  // once the bus has configured it: serc0 is attached then.
  const long lBuf = ShellValue(t.shell("malloc 32"));
  ASSERT_GT(lBuf, 0);
  const std::string sBuf = std::to_string(lBuf);
  bool bAttached = false;
  for (int i = 0; i < 300 && !bAttached; ++i) {
    bAttached = ShellValue(t.shell("ifGetMacAddress \"serc0\", " + sBuf)) == 0;
    if (!bAttached) usleep(100000);
  }
  ASSERT_TRUE(bAttached) << t.output();
  // The dump goes to the console.
  auto dumped = [&](const std::string& sBytes) {
    const size_t at = t.output().size();
    t.shell("d " + sBuf + ", 6, 1");
    return t.waitForOutput("  " + sBytes + " ", 5000, at);
  };
  EXPECT_TRUE(dumped("02 54 34 00 00 02")) << t.output();
  EXPECT_EQ(0, ShellValue(t.shell("ifGetMacAddress \"fei0\", " + sBuf)));
  EXPECT_TRUE(dumped("02 54 34 00 00 01")) << t.output();

  // The boot's default route is in the table the socket keeps.
  EXPECT_EQ(-1, ShellValue(t.shell("mRouteAdd \"0.0.0.0\", \"192.168.0.1\", 0, 0, 2")));
  EXPECT_EQ(17, ShellValue(t.shell("errnoGet")));
  EXPECT_EQ(0, ShellValue(t.shell("mRouteAdd \"10.1.0.0\", \"192.168.0.254\", 0xFFFF0000, 0, 0")));
  EXPECT_EQ(-1, ShellValue(t.shell("mRouteAdd \"10.1.0.0\", \"192.168.0.254\", 0xFFFF0000, 0, 0")));
  EXPECT_EQ(17, ShellValue(t.shell("errnoGet")));
  EXPECT_EQ(0, ShellValue(t.shell("mRouteDelete \"10.1.0.0\", 0xFFFF0000, 0, 0")));
  EXPECT_EQ(-1, ShellValue(t.shell("mRouteDelete \"10.1.0.0\", 0xFFFF0000, 0, 0")));
  EXPECT_EQ(3, ShellValue(t.shell("errnoGet")));

  const size_t from = t.output().size();
  EXPECT_EQ(0, ShellValue(t.shell("NetCalculatorShow")));
  EXPECT_TRUE(t.waitForOutput("BroadcastIndex=1009, Broadcast=\"192.168.3.255\";\n", 5000, from)) << t.output();
  EXPECT_NE(t.output().find("GatewayIndex=0, GatewayIP=\"192.168.0.1\";\n", from), std::string::npos);
  t.shell("exit");
  EXPECT_EQ(t.waitExit(10000), 0);
}

}  // namespace
