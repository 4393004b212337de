// The generic Sercos drive's component in a booted talo4 on the default
// card: loaded, and, as the card's configuration has no drive connector,
// without any drive object.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>

#include "Talo4Process.h"

namespace {

bool NotLoadedReported(const std::string& sOutput) {
  std::istringstream in(sOutput);
  for (std::string sLine; std::getline(in, sLine);)
    if (sLine.find("CmpOrimDriveSercDrv") != std::string::npos && sLine.find("NOT loaded") != std::string::npos)
      return true;
  return false;
}

TEST(CmpOrimDriveSercDrvE2E, LoadedOnTheDefaultCardWithoutADrive) {
  Talo4Process t;
  ASSERT_TRUE(t.started()) << t.output();
  ASSERT_TRUE(t.waitBootEnd()) << t.bootSeen();
  EXPECT_FALSE(NotLoadedReported(t.output())) << t.output();
  // The component's entry is in the image and the shell reaches its
  // functions; no connector of the type, no drive.
  EXPECT_EQ(t.shell("DriveSercDrvShow 0"), "value = -1 = 0xffffffff\n");
  EXPECT_EQ(t.shell("DriveSercDrvSetCommand 0, 5"), "value = -1 = 0xffffffff\n");
}

}  // namespace
