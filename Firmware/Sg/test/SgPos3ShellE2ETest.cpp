// The jerk-limited generator's shell commands in talo4: the braking
// distance self test, and its debug lines only while switched on.
#include <gtest/gtest.h>

#include <string>

#include "Talo4Process.h"

namespace {

// One process serves three runs of the same self test, so the switch state carries over from step
// to step.
TEST(SgPos3Shell, SelfTestAndDebugSwitch) {
  Talo4Process t({"--shell-port", "0"});
  ASSERT_TRUE(t.started()) << t.output();
  ASSERT_TRUE(t.waitBootEnd()) << t.bootSeen();

  // The output accumulates; searching from this mark keeps the text of earlier runs from matching.
  size_t from = t.output().size();
  // The shell shows an integer, so the last case's 813.75 is cut to 813.
  EXPECT_EQ(t.shell("sgCalculateSStopPredef"), "value = 813 = 0x32d\n");
  ASSERT_TRUE(t.waitForOutput("(expected=813.75);\n", 5000, from)) << t.output().substr(from);
  // Where the deceleration limit is reached, the distance is dVa / 2 * (dVa / dDmax + dDmax /
  // dJk): 1 / 2 * (1 + 0.5) = 0.75.
  for (const char* pc : {"1-1) dVa=1.000000, dAa=0.000000, dAmax=1.000000, dDmax=1.000000, dJk=2.000000    => "
                         "dResult=0.750000 (expected=0.75);\n",
                         "    => dResult=5.025000 (expected=5.025);\n",
                         "    => dResult=22.360680 (expected=22.36067977);\n",
                         "    => dResult=813.750000 (expected=813.75);\n"}) {
    EXPECT_NE(t.output().find(pc, from), std::string::npos) << pc << " in\n" << t.output().substr(from);
  }
  // Switched off (the default): no debug lines.
  EXPECT_EQ(t.output().find("2) dVa = ", from), std::string::npos);

  EXPECT_EQ(t.shell("SgPos3DebugLowOn"), "value = 0 = 0x0\n");
  from = t.output().size();
  EXPECT_EQ(t.shell("sgCalculateSStopPredef"), "value = 813 = 0x32d\n");
  // The ramp's three parts for 10.5: 0.1 / 0.002 = 50 to build up the deceleration, 55 held, 50 to
  // release it; 10.5 / 2 * 155 = 813.75.
  EXPECT_TRUE(t.waitForOutput(
      "2) dVa = 10.500000, dAa = 0.000000, dAra = -0.100000, ddt11 = 50.000000, ddt12 = 55.000000, "
      "ddt13 = 50.000000;\n",
      5000, from))
      << t.output().substr(from);
  EXPECT_TRUE(t.waitForOutput("3) dVa = 1.000000, dAa = 0.000000, dAra = -1.000000, ddt0 = 0.500000, ", 5000, from))
      << t.output().substr(from);

  EXPECT_EQ(t.shell("SgPos3DebugOff"), "value = 0 = 0x0\n");
  // What the switch let through reaches the console before the next run.
  ASSERT_TRUE(t.waitForOutput("3) dVa = 10.500000", 5000, from)) << t.output().substr(from);
  // Marked only after that wait, or a late debug line would fail the absence checks below.
  from = t.output().size();
  EXPECT_EQ(t.shell("sgCalculateSStopPredef"), "value = 813 = 0x32d\n");
  // Waiting for the closing result first keeps those checks from passing merely because output is
  // still pending.
  ASSERT_TRUE(t.waitForOutput("(expected=813.75);\n", 5000, from));
  EXPECT_EQ(t.output().find("2) dVa = ", from), std::string::npos) << t.output().substr(from);
  EXPECT_EQ(t.output().find("3) dVa = ", from), std::string::npos) << t.output().substr(from);

  EXPECT_EQ(t.shell("PlcExit"), "value = 0 = 0x0\n");
  EXPECT_EQ(t.waitExit(20000), 0);
}

}  // namespace
