// The boot task's hardware type from the FPGA search.
#include "QuorvaneStart.h"

#include <gtest/gtest.h>

#include "sysOrim.h"

namespace {

TEST(QuorvaneStart, HardwareTypeFollowsTheFpgaSearch) {
  struct Case {
    int mx03, kirsa, type;
  } cases[] = {{0, -1, 0}, {-1, 0, 1}, {0, 0, 0}, {-1, -1, 0}};
  for (const Case& c : cases) {
    g_iOrimPciFindDeviceMx03 = c.mx03;
    g_iOrimPciFindDeviceKirsa = c.kirsa;
    EXPECT_EQ(c.type, QuorvaneHwType()) << c.mx03 << " " << c.kirsa;
  }
}

}  // namespace
