// The 16 x 2 character module of hardware type 1 in a booted talo4:
// attached from the shell, it shows a system message.
#include <gtest/gtest.h>

#include <string>

#include "Talo4Process.h"

namespace {

// Hardware type 1 has no display of its own: the 16 x 2 module attached
// from the shell takes a system message on its first line.
TEST(LcdE2E, TheCharacterModuleAttachedOnHardwareTypeOneShowsAMessage) {
  Talo4Process t({"--hwtype", "1"});
  ASSERT_TRUE(t.started()) << t.output();
  ASSERT_TRUE(t.waitBootEnd()) << t.bootSeen();
  EXPECT_EQ(t.shell("LcdM210Attach"), "value = 0 = 0x0\n") << t.output();
  EXPECT_EQ(t.shell("SDM \"Hello\", 15, 1, 1"), "value = 0 = 0x0\n") << t.output();
  size_t at = t.output().size();
  EXPECT_EQ(t.shell("SimLcdShow"), "value = 0 = 0x0\n");
  EXPECT_TRUE(t.waitForOutputPast("+----------------+\n|Hello           |\n|                |\n+", &at, 5000))
      << t.output();
  // A second display is refused.
  EXPECT_EQ(t.shell("LcdM210Attach"), "value = -1 = 0xffffffff\n");
}

}  // namespace
