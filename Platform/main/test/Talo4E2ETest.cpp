// talo4 as a user meets it: started on a card, driven through its shell.

#include <gtest/gtest.h>
#include <signal.h>

#include "Talo4Process.h"

TEST(Talo4Shell, CallsFunctionsByNameWithNumbersAndStrings) {
  Talo4Process t;
  ASSERT_TRUE(t.started()) << t.output();
  EXPECT_EQ(t.shell("strlen \"abc\""), "value = 3 = 0x3\n");
  // An unknown name is reported and the shell goes on.
  EXPECT_EQ(t.shell("noSuchFunction 3, \"abc\""), "undefined symbol: noSuchFunction\n");
  EXPECT_EQ(t.shell("strlen(\"abcdef\")"), "value = 6 = 0x6\n");
  EXPECT_EQ(t.shell("  "), "");
  EXPECT_NE(t.shell("strlen \"unterminated").find("syntax error"), std::string::npos);
  t.shell("exit");
  EXPECT_EQ(t.waitExit(10000), 0);
}

TEST(Talo4Start, RuntimeComesUpAndStopsOnSigterm) {
  Talo4Process t;
  ASSERT_TRUE(t.started()) << t.output();
  // The firmware's start hook brings the runtime up on the card's settings.
  for (int i = 0; i < 200 && t.output().find("MainLoop entered") == std::string::npos; ++i) t.shell("");
  EXPECT_NE(t.output().find("MainLoop entered"), std::string::npos) << t.output();
  t.kill(SIGTERM);
  EXPECT_EQ(t.waitExit(10000), 0);
  EXPECT_NE(t.output().find("talo4 stopping"), std::string::npos);
}

TEST(Talo4Start, NoStartFlagLeavesOnlyTheOperatingSystem) {
  Talo4Process t({"--bootline", "fei(0,0)host:talo4 e=127.0.0.1 o=fei0;noStart"});
  ASSERT_TRUE(t.started()) << t.output();
  EXPECT_EQ(t.shell("strlen \"x\""), "value = 1 = 0x1\n");
  EXPECT_EQ(t.output().find("MainLoop entered"), std::string::npos);
  t.shell("exit");
  EXPECT_EQ(t.waitExit(10000), 0);
}

TEST(Talo4Memory, FirmwareMemoryLiesBelowTwoGiB) {
  Talo4Process t;
  ASSERT_TRUE(t.started()) << t.output();
  std::string r = t.shell("lowmemShow");
  EXPECT_NE(r.find("value = 0 = 0x0"), std::string::npos) << r << t.output();
  EXPECT_EQ(t.output().find("ABOVE 2 GiB"), std::string::npos) << t.output();
}
