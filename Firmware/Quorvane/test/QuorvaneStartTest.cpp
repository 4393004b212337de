// The boot task's runtime start: the device identity by hardware type,
// and no runtime without its settings file.
#include "QuorvaneStart.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "CMMain.h"
#include "QuorvaneHwType.h"
#include "SysTarget.h"
#include "card.h"
#include "kernelHost.h"
#include "sysOrim.h"
#include "taskLib.h"

namespace fs = std::filesystem;

namespace {

class QuorvaneStartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!host::kernelStarted()) host::kernelStart(host::ClockMode::Virtual);
    char tmpl[] = "/tmp/talo4-quorvane-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    m_dir = tmpl;
    fs::create_directories(m_dir + "/QSYSTEM");
    ASSERT_TRUE(host::cardSetRoot(m_dir.c_str()));
    static char s_szEmpty[] = "";
    g_pcVez2CmpOrimDeviceName = g_pcVez2CmpOrimVendorName = s_szEmpty;
    g_lVez2CmpOrimDeviceId = g_lVez2CmpOrimDeviceVersion = g_lVez2CmpOrimVendorId = 0;
  }
  void TearDown() override { fs::remove_all(m_dir); }
  std::string m_dir;
};

TEST_F(QuorvaneStartTest, MissingSettingsFileStartsNothing) {
  int r = -1;
  host::runInTaskFn([&] { r = QuorvaneStartVez2(); });
  EXPECT_EQ(0, r);
  EXPECT_EQ(0, g_lVez2CmpOrimDeviceId);
  EXPECT_STREQ("", g_pcVez2CmpOrimDeviceName);
  EXPECT_EQ(TASK_ID_ERROR, taskNameToId("MainLoop"));
}

// A save interrupted between writing its copy and putting it in place
// leaves the copy alone: the settings store takes it up, so the boot
// starts the runtime. An empty copy is no settings file.
TEST_F(QuorvaneStartTest, CompleteCopyOfASaveStartsTheRuntime) {
  std::ofstream(m_dir + "/QSYSTEM/talo4.cf_");
  int r = -1;
  host::runInTaskFn([&] { r = QuorvaneStartVez2(); });
  EXPECT_EQ(0, r);
  std::ofstream(m_dir + "/QSYSTEM/talo4.cf_") << "[ComponentManager]\r\n";
  host::runInTaskFn([&] { r = QuorvaneStartVez2(); });
  EXPECT_EQ(1, r);
  EXPECT_NE(TASK_ID_ERROR, taskNameToId("MainLoop"));
  host::runInTaskFn([] { PlcExit(); });
  host::vclockAdvance(50);
  EXPECT_EQ(TASK_ID_ERROR, taskNameToId("MainLoop"));
}

TEST_F(QuorvaneStartTest, IdentityIsSetBeforeTheRuntimeStarts) {
  std::ofstream(m_dir + "/QSYSTEM/talo4.cfg") << "[ComponentManager]\r\n";
  g_iOrimPciFindDeviceMx03 = -1;
  g_iOrimPciFindDeviceKirsa = 0;
  ErmittleHwType();
  int r = -1;
  host::runInTaskFn([&] { r = QuorvaneStartVez2(); });
  EXPECT_EQ(1, r);
  EXPECT_STREQ("KZT x01C", g_pcVez2CmpOrimDeviceName);
  EXPECT_TRUE(Addr32Fits(g_pcVez2CmpOrimDeviceName));
  EXPECT_EQ(130, g_lVez2CmpOrimDeviceId);
  EXPECT_EQ(0x1003, g_lVez2CmpOrimVendorId);
  EXPECT_EQ(0x01220104, g_lVez2CmpOrimDeviceVersion);
  EXPECT_STREQ("Marbleton Vizurudi", g_pcVez2CmpOrimVendorName);
  RTS_UI32 id = 0;
  host::runInTaskFn([&] { SysTargetGetId(&id); });
  EXPECT_EQ(0x10030082u, id);
  EXPECT_NE(TASK_ID_ERROR, taskNameToId("MainLoop"));

  // Let the runtime's tasks end.
  host::runInTaskFn([] { PlcExit(); });
  host::vclockAdvance(50);
  EXPECT_EQ(TASK_ID_ERROR, taskNameToId("MainLoop"));
}

}  // namespace
