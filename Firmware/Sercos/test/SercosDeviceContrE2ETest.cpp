// The registry of the Sercos device containers in a booted talo4 on the
// default card: made at boot, holding the generic drives' container that
// the drive component makes, and its shell functions.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "Talo4Process.h"

namespace {

TEST(SercosDeviceContrE2E, TheRegistryShowsTheContainersOfTheBoot) {
  Talo4Process t;
  ASSERT_TRUE(t.started()) << t.output();
  ASSERT_TRUE(t.waitBootEnd()) << t.bootSeen();
  // The boot made the registry.
  EXPECT_NE(t.shell("g_pSercosDeviceStaticContr"), "value = 0 = 0x0\n");
  size_t from = t.output().size();
  t.shell("SercosDeviceContrShow");
  ASSERT_TRUE(t.waitForOutput("CL_DriveSercDrvContr 0x66000000: 0 devices\n", 5000, from)) << t.output();
  const std::string show = t.output().substr(from);
  EXPECT_NE(show.find("CL_SercosDeviceStaticContr::Show\n"
                      "SERCOSDEVICE_CONTR_MAXNUMOF_SERCOSDEVICECONTR 6\n"
                      "CL_SercosDeviceStaticContr::m_spSercosDeviceContr[0] 0x"),
            std::string::npos)
      << show;
  EXPECT_NE(show.find("CL_SercosDeviceStaticContr::m_spSercosDeviceContr[0]->GibLogAdr() 0x66000000\n"),
            std::string::npos)
      << show;
  EXPECT_EQ(show.find("m_spSercosDeviceContr[1]"), std::string::npos) << show;

  // The debug switch of the device base's IP-address messages.
  t.shell("SercosDeviceDebugNRTIPAddrOn");
  EXPECT_EQ(t.shell("GetModuleLevel 76, 1"), "value = 8 = 0x8\n");
  EXPECT_EQ(t.shell("GetModuleMask 76, 1"), "value = -1073741825 = 0xbfffffff\n");
  t.shell("SercosDeviceDebugOff");
  EXPECT_EQ(t.shell("GetModuleLevel 76, 1"), "value = 0 = 0x0\n");
  t.shell("exit");
  EXPECT_EQ(t.waitExit(10000), 0);
}

}  // namespace
