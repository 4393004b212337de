// The replacement's shell words in a booted talo4 on the default card:
// the test switch with its old and new value and its bits, and the debug
// switches of the error, utility, slave and exchange, and of the firmware
// database's families and files.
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
  // The firmware database's families and files, submodules 2 to 7.
  const char* apcDatabase[] = {"FastDeviceReplacementBaseDebug",     "FastDeviceReplacementBaseFileDebug",
                               "FastDeviceReplacementD1D2Debug",     "FastDeviceReplacementD1D2FileDebug",
                               "FastDeviceReplacementD3D4Debug",     "FastDeviceReplacementD3D4FileDebug"};
  for (int i = 0; i < 6; i++) {
    const std::string strLevel = "GetModuleLevel 107," + std::to_string(i + 2);
    EXPECT_EQ(t.shell(std::string(apcDatabase[i]) + "On"), "value = 0 = 0x0\n") << apcDatabase[i];
    EXPECT_EQ(t.shell(strLevel), "value = 8 = 0x8\n") << apcDatabase[i];
    EXPECT_EQ(t.shell(std::string(apcDatabase[i]) + "Off"), "value = 0 = 0x0\n") << apcDatabase[i];
    EXPECT_EQ(t.shell(strLevel), "value = 0 = 0x0\n") << apcDatabase[i];
  }
  t.shell("exit");
  EXPECT_EQ(t.waitExit(20000), 0) << t.output();
}

// The manager's words: its lists on the default card's bus (nothing
// unconnected), the dialog ended by hand, and its debug switches, alone
// and all of the replacement's together.
TEST(FastDeviceReplacementE2E, TheManagersShellWordsAnswer) {
  Talo4Process t;
  ASSERT_TRUE(t.started()) << t.output();
  ASSERT_TRUE(t.waitBootEnd()) << t.bootSeen();
  size_t at = t.output().size();
  EXPECT_EQ(t.shell("TestFDRShow"), "value = 0 = 0x0\n");
  for (const char* pc : {"Current g_pQuorvane->GetFDRConfirmationMode() = 0;\n", "Current unconnected devices:\n"})
    EXPECT_TRUE(t.waitForOutputPast(pc, &at, 10000)) << pc << t.output().substr(at);
  EXPECT_EQ(t.output().find("UnconnectedDevices (", at), std::string::npos);
  EXPECT_EQ(t.shell("TestFDRClearUnconnectedDevices"), "value = 0 = 0x0\n");
  EXPECT_EQ(t.shell("TestSetFDREnabled 0"), "value = 0 = 0x0\n");
  EXPECT_TRUE(t.waitForOutputPast(
      "TestSetFDREnabled(): g_pFastDeviceReplacementManager->StopFDR(FALSE,FALSE) returned 0;\n", &at, 10000))
      << t.output().substr(at);

  EXPECT_EQ(t.shell("FastDeviceReplacementManagerDebugOn"), "value = 0 = 0x0\n");
  EXPECT_EQ(t.shell("GetModuleLevel 107,1"), "value = 8 = 0x8\n");
  EXPECT_EQ(t.shell("FastDeviceReplacementManagerDebugOff"), "value = 0 = 0x0\n");
  EXPECT_EQ(t.shell("GetModuleLevel 107,1"), "value = 0 = 0x0\n");
  // All: the families and files (2 to 7), the error (9), the manager (1),
  // the slave (10) and the utility (8); the exchange (11) is not among them.
  EXPECT_EQ(t.shell("FastDeviceReplacementAllDebugOn"), "value = 0 = 0x0\n");
  for (int i = 1; i <= 10; i++)
    EXPECT_EQ(t.shell("GetModuleLevel 107," + std::to_string(i)), "value = 8 = 0x8\n") << i;
  EXPECT_EQ(t.shell("GetModuleLevel 107,11"), "value = 0 = 0x0\n");
  EXPECT_EQ(t.shell("FastDeviceReplacementAllDebugOff"), "value = 0 = 0x0\n");
  for (int i = 1; i <= 10; i++)
    EXPECT_EQ(t.shell("GetModuleLevel 107," + std::to_string(i)), "value = 0 = 0x0\n") << i;
  t.shell("exit");
  EXPECT_EQ(t.waitExit(20000), 0) << t.output();
}

}  // namespace
