// talo4's life cycle as a user meets it: the runtime comes up on the
// card, tells who it is, and goes down in order when PlcExit is called
// from the shell, after which the process ends.

#include <gtest/gtest.h>

#include <string>

#include "Talo4Process.h"

namespace {

// Waits up to 20 s for a text in talo4's output; false at once when the
// process ended.
bool waitFor(Talo4Process& t, const std::string& text) {
  for (int i = 0; i < 400 && t.output().find(text) == std::string::npos; ++i)
    if (t.waitExit(50) != -1) return false;
  return t.output().find(text) != std::string::npos;
}

size_t at(const std::string& out, const std::string& text) { return out.find(text); }

TEST(Talo4LifeCycle, PlcExitTakesTheRuntimeDownAndEndsTheProcess) {
  Talo4Process t({"--bootline", "fei(0,0)host:talo4 e=127.0.0.1 o=fei0;WDDisabled"});
  ASSERT_TRUE(t.started()) << t.output();
  ASSERT_TRUE(waitFor(t, "Kavanel Control ready")) << t.output();
  EXPECT_EQ(t.shell("PlcExit"), "value = 0 = 0x0\n");
  EXPECT_EQ(t.waitExit(20000), 0) << t.output();
  std::string out = t.output();
  const char* order[] = {"Kavanel Control shutdown...", "CH_EXIT_COMM...", "CH_EXIT_COMM done",
                         "CH_EXIT_TASKS...", "CH_EXIT3...", "CH_EXIT2...", "CH_EXIT...", "CH_EXIT done",
                         "Kavanel Control shutdown done", "talo4 stopping"};
  for (size_t i = 1; i < sizeof(order) / sizeof(order[0]); ++i) {
    ASSERT_NE(at(out, order[i]), std::string::npos) << order[i] << "\n" << out;
    EXPECT_LT(at(out, order[i - 1]), at(out, order[i])) << order[i];
  }
}

TEST(Talo4LifeCycle, ControllerIdentityAndBoardOfHardwareTypeOne) {
  Talo4Process t({"--hwtype", "1"});
  ASSERT_TRUE(t.started()) << t.output();
  ASSERT_TRUE(waitFor(t, "Kavanel Control ready")) << t.output();
  EXPECT_NE(t.shell("g_lVez2CmpOrimDeviceId").find("value = 130 = 0x82"), std::string::npos);
  EXPECT_NE(t.shell("g_lVez2CmpOrimVendorId").find("value = 4099 = 0x1003"), std::string::npos);
  EXPECT_NE(t.shell("g_lVez2CmpOrimDeviceVersion").find("= 0x1220104"), std::string::npos);
  // The target identity component of the running image reads them: its
  // result goes into a spare word of the board (the hook's last argument,
  // unused while no hook is installed).
  EXPECT_EQ(t.shell("SysTargetGetId g_lMallocArg5"), "value = 0 = 0x0\n");
  EXPECT_NE(t.shell("g_lMallocArg5").find("= 0x10030082"), std::string::npos);

  // The second FPGA alone was found on this board.
  EXPECT_NE(t.shell("g_iOrimPciFindDeviceMx03").find("value = -1 "), std::string::npos);
  EXPECT_NE(t.shell("g_iOrimPciFindDeviceKirsa").find("value = 0 "), std::string::npos);
  t.shell("ShowOrimPci");
  std::string out = t.output();
  EXPECT_NE(out.find("g_iOrimPciFindDeviceMx03 -1\ng_iOrimPciFindDeviceKirsa 0\ng_iOrimDevBaseAddr0(BAR[0]) 0x"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("g_iOrimDevBaseAddr2(BAR[2]) 0x"), std::string::npos);
  // Allocations are counted from the start.
  std::string count = t.shell("g_lMallocCount");
  EXPECT_EQ(count.find("value = 0 "), std::string::npos) << count;
  t.shell("exit");
  EXPECT_EQ(t.waitExit(10000), 0);
}

}  // namespace
