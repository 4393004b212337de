// The controller's shell entries in a booted talo4, whose clock runs the
// controller's tick hook. The live controller object is a board class
// that this image does not create yet: its entries answer without one.
#include <gtest/gtest.h>

#include <string>

#include "Talo4Process.h"

namespace {

TEST(QuorvaneShell, VersionAndEntriesWithoutControllerObject) {
  Talo4Process t;
  ASSERT_TRUE(t.started()) << t.output();
  t.shell("ShowVersion");
  EXPECT_NE(t.output().find("Quorvane3 version: V01.34.01.04 Jul 12 2011 11:27:50\n\nMakro _VERSION_ gesetzt"),
            std::string::npos)
      << t.output();
  t.shell("ShowQuorvane");
  t.shell("TestAsyncReset 10");
  EXPECT_EQ(t.shell("QuorvaneGetDiagCodeIec"), "value = 0 = 0x0\n");
  // Still alive a while later: no reset was spawned, nothing shown.
  t.shell("taskDelay 400");
  EXPECT_EQ(t.shell("QuorvaneGetDiagCodeIec"), "value = 0 = 0x0\n");
  EXPECT_EQ(t.output().find("CL_Quorvane::Show"), std::string::npos);
  t.shell("exit");
  EXPECT_EQ(t.waitExit(10000), 0);
}

}  // namespace
