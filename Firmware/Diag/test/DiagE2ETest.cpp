// The diagnosis manager in a booted talo4, from its shell.
#include <gtest/gtest.h>

#include <string>

#include "Talo4Process.h"

namespace {

TEST(DiagShell, TheBootMakesTheManagerAndTheRegister) {
  Talo4Process t;
  ASSERT_TRUE(t.started()) << t.output();
  // The register comes with the main component's start.
  ASSERT_TRUE(t.waitForOutput("Kavanel Control ready")) << t.output();
  // TskDiag takes the four messages; a missing manager answers -1.
  EXPECT_EQ(t.shell("ExecTestInsertMsg"), "value = 0 = 0x0\n");
  EXPECT_EQ(t.shell("ShowDiagProperties"), "value = 0 = 0x0\n");
  EXPECT_TRUE(t.waitForOutput("CheckMethod : ")) << t.output();
  EXPECT_NE(t.output().find("Number of SetDiagObjects : correct "), std::string::npos) << t.output();
  EXPECT_EQ(t.output().find("failure"), std::string::npos);
  t.shell("exit");
  EXPECT_EQ(t.waitExit(10000), 0);
}

}  // namespace
