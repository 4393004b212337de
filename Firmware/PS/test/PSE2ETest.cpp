// The power supplies' shell function in a booted talo4 on the default
// card: no component makes a supplies' container, and ShowPS says so.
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

}  // namespace
