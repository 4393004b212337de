// The slaves' service-data shell commands in talo4.
#include <gtest/gtest.h>

#include <string>

#include "Talo4Process.h"

namespace {

// No slave answers at an address the master does not know: the commands
// print their lines with a null slave and a result of 0.
TEST(Sercos3SlaveShell, CommandsAnswerWithoutASlave) {
  Talo4Process t;
  ASSERT_TRUE(t.started()) << t.output();
  EXPECT_EQ(t.shell("s3ReadIDN 9,'S',1300,0,3,5,2"), "value = 0 = 0x0\n");
  EXPECT_TRUE(t.waitForOutput("Read IDN S-0-1300.0.3\n")) << t.output();
  EXPECT_NE(t.output().find("pSlave       = 0x00000000\n"), std::string::npos) << t.output();
  EXPECT_NE(t.output().find("lResult      = 0 / 00000000\n"), std::string::npos) << t.output();
  EXPECT_EQ(t.shell("s3CmdIDN 9,'s',127,0,0"), "value = 0 = 0x0\n");
  EXPECT_TRUE(t.waitForOutput("Cmd IDN S-0-127.0.0\n")) << t.output();
  EXPECT_EQ(t.shell("s3SlaveResetDefault 9"), "value = 0 = 0x0\n");
  EXPECT_TRUE(t.waitForOutput("Write IDN P-0-262.0.0\n")) << t.output();
  t.shell("exit");
  EXPECT_EQ(t.waitExit(10000), 0);
}

}  // namespace
