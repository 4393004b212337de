// The replacement's shell words in a booted talo4 on the default card:
// the test switch with its old and new value and its bits, and the debug
// switches of the error, utility, slave and exchange.
#include <gtest/gtest.h>

#include <string>

#include "Talo4Process.h"

namespace {

TEST(FastDeviceReplacementE2E, TheTestSwitchAndTheDebugSwitchesAnswerFromTheShell) {
  Talo4Process t;
  ASSERT_TRUE(t.started()) << t.output();
  ASSERT_TRUE(t.waitBootEnd()) << t.bootSeen();

  size_t at = t.output().size();
  EXPECT_EQ(t.shell("ExecFastDeviceReplacementSetTestSwitch 3"), "value = 0 = 0x0\n");
  for (const char* pc : {"g_ulFastDeviceReplacementTestSwitch old value: 0x0\n",
                         "g_ulFastDeviceReplacementTestSwitch new value: 0x3\n",
                         "g_ulFastDeviceReplacementTestSwitch possible bits to set:\n",
                         "\t off               = 0x00000000\n", "\t tftp_off          = 0x00000001\n",
                         "\t show_udp_buffer   = 0x00000002\n"})
    EXPECT_TRUE(t.waitForOutputPast(pc, &at, 10000)) << pc << t.output().substr(at);
  at = t.output().size();
  EXPECT_EQ(t.shell("ExecFastDeviceReplacementSetTestSwitch 0"), "value = 0 = 0x0\n");
  EXPECT_TRUE(t.waitForOutputPast("g_ulFastDeviceReplacementTestSwitch old value: 0x3\n", &at, 10000));

  for (const char* pc : {"FastDeviceReplacementExceptionDebug", "FastDeviceReplacementUtilityDebug",
                         "FastDeviceReplacementSlaveDebug", "FastDeviceReplacementExchangeDebug"}) {
    EXPECT_EQ(t.shell(std::string(pc) + "On"), "value = 0 = 0x0\n") << pc;
    EXPECT_EQ(t.shell(std::string(pc) + "Off"), "value = 0 = 0x0\n") << pc;
  }
  t.shell("exit");
  EXPECT_EQ(t.waitExit(20000), 0) << t.output();
}

}  // namespace
