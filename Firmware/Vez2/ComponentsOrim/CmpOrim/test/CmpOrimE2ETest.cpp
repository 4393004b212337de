// The main component in a booted talo4: the controller's address settings
// reach the firmware's interface, route and host tables, while the host
// sockets stay on the address talo4 was started with.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "OnlineController.h"
#include "Talo4Process.h"

namespace {

long ShellValue(const std::string& s) {
  const size_t n = s.find("value = ");
  return n == std::string::npos ? -1 : std::strtol(s.c_str() + n + 8, nullptr, 10);
}

TEST(CmpOrimE2E, ControllerAddressReachesTheTablesAndHostSocketsStay) {
  const int lPort = FreeTcpPort();
  Talo4Process t({}, {{"CmpOrim", "IpAddress", "10.1.2.3"},
                      {"CmpOrim", "SubnetMask", "255.0.0.0"},
                      {"CmpOrim", "GatewayAddress", "10.0.0.1"},
                      {"CmpMXBlkDrvTcp", "ListenPort", std::to_string(lPort)}});
  ASSERT_TRUE(t.started()) << t.output();
  const std::string sReady = "Server successfully created on port " + std::to_string(lPort);
  ASSERT_TRUE(t.waitForOutput(sReady, 120000)) << t.output();
  const long lBuf = ShellValue(t.shell("malloc 32"));
  ASSERT_GT(lBuf, 0);
  EXPECT_EQ(ShellValue(t.shell("ifAddrGet \"fei0\", " + std::to_string(lBuf))), 0);
  const std::string sPuts = t.shell("puts " + std::to_string(lBuf));
  EXPECT_NE((sPuts + t.output()).find("10.1.2.3\n"), std::string::npos) << sPuts;
  // 10.1.2.3 in network order.
  EXPECT_NE(t.shell("hostGetByName \"vxTarget\"").find("0x302010a"), std::string::npos);
  std::string out;
  EXPECT_EQ(0, RunTool("--port " + std::to_string(lPort) + " identify", &out)) << out;
  EXPECT_NE(out.find("identity:"), std::string::npos) << out;
  t.shell("exit");
  EXPECT_EQ(t.waitExit(10000), 0);
}

}  // namespace

// Without a boot application the controller boots on its minimal
// configuration, whose first entry names the node with the address of
// the board's Ethernet port: fei0 on hardware type 0, gei0 on type 1.
TEST(CmpOrimE2E, WithoutBootApplicationTheNodeIsTheMinimalController) {
  struct Case {
    const char* pcHwType;
    const char* pcPort;
  } cases[] = {{"0", "fei0"}, {"1", "gei0"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pcHwType);
    const int lPort = FreeTcpPort();
    Talo4Process t({"--hwtype", c.pcHwType}, {{"CmpMXBlkDrvTcp", "ListenPort", std::to_string(lPort)}});
    ASSERT_TRUE(t.started()) << t.output();
    const std::string sReady = "Server successfully created on port " + std::to_string(lPort);
    ASSERT_TRUE(t.waitForOutput(sReady, 120000)) << t.output();
    std::string out;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
      out.clear();
      EXPECT_EQ(0, RunTool("--port " + std::to_string(lPort) + " identify", &out)) << out;
      if (out.find("Quorvane3 (") != std::string::npos || std::chrono::steady_clock::now() > until) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_NE(out.find("Quorvane3 (127.0.0.1)"), std::string::npos) << out;
    const long lBuf = ShellValue(t.shell("malloc 32"));
    ASSERT_GT(lBuf, 0);
    EXPECT_EQ(ShellValue(t.shell(std::string("ifAddrGet \"") + c.pcPort + "\", " + std::to_string(lBuf))), 0);
    t.shell("exit");
    EXPECT_EQ(t.waitExit(10000), 0);
  }
}
