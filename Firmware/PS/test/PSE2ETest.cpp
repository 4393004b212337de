// The power supplies' shell functions in a booted talo4 on the default
// card: no component makes a supplies' container, and ShowPS says so; the
// drive system's supply's debug switches set the debug log.
#include <gtest/gtest.h>

#include <string>

#include "Talo4Process.h"

namespace {

TEST(PSE2E, ShowPSFindsNoContainerOnTheDefaultCard) {
  Talo4Process t;
  ASSERT_TRUE(t.started()) << t.output();
  ASSERT_TRUE(t.waitBootEnd()) << t.bootSeen();
  const size_t from = t.output().size();
  t.shell("ShowPS");
  EXPECT_TRUE(t.waitForOutput("No g_pPSContr!\n", 5000, from)) << t.output().substr(from);
  t.shell("exit");
  EXPECT_EQ(t.waitExit(10000), 0);
}

TEST(PSE2E, TheDriveSystemSuppliesDebugSwitchesReachTheDebugLog) {
  Talo4Process t;
  ASSERT_TRUE(t.started()) << t.output();
  ASSERT_TRUE(t.waitBootEnd()) << t.bootSeen();
  EXPECT_EQ(t.shell("PSTvr48DebugGdmSercosReadOn"), "value = 0 = 0x0\n");
  EXPECT_EQ(t.shell("GetGlobalDebug"), "value = 1 = 0x1\n");
  EXPECT_EQ(t.shell("GetModuleLevel 18, 9"), "value = 7 = 0x7\n");
  EXPECT_EQ(t.shell("GetModuleMask 18, 9"), "value = -33 = 0xffffffdf\n");
  EXPECT_EQ(t.shell("PSTvr48TestDebugLowOn"), "value = 0 = 0x0\n");
  EXPECT_EQ(t.shell("GetModuleLevel 18, 12"), "value = 255 = 0xff\n");
  EXPECT_EQ(t.shell("PSTvr48DebugOff"), "value = 0 = 0x0\n");
  EXPECT_EQ(t.shell("GetGlobalDebug"), "value = 0 = 0x0\n");
  EXPECT_EQ(t.shell("GetModuleLevel 18, 9"), "value = 0 = 0x0\n");
  // No container: the show prints nothing but its result.
  EXPECT_EQ(t.shell("ShowPSTvr48"), "value = 0 = 0x0\n");
  t.shell("exit");
  EXPECT_EQ(t.waitExit(10000), 0);
}

}  // namespace
