// The encoder channel's trace switches and test functions in a running
// talo4 on the default card with a sine/cosine encoder on the board's
// master-encoder input: each is a shell function, the switches set the
// global flag and the level of their (module, submodule), and the test
// functions give their value back.
#include <gtest/gtest.h>

#include <string>

#include "Talo4Process.h"

TEST(PhyGebShellE2E, TheChannelsTraceSwitchesAndTestFunctions) {
  Talo4Process t({}, {}, {{"SIM/MASTERENC.INI", "kind = sincos\ntype = 0x27\nposition = 2.25\n"}});
  ASSERT_TRUE(t.started()) << t.output();
  ASSERT_TRUE(t.waitBootEnd()) << t.bootSeen();
  struct Step {
    const char* pcLine;
    const char* pcAnswer;
  } const aSteps[] = {
      {"PhyGebSerialDebugLowOn", "value = 0 = 0x0\n"},
      {"GetGlobalDebug", "value = 1 = 0x1\n"},
      {"GetModuleLevel 17, 4", "value = 255 = 0xff\n"},
      {"PhyGebSerialDebugOff", "value = 0 = 0x0\n"},
      {"GetGlobalDebug", "value = 0 = 0x0\n"},
      {"GetModuleLevel 17, 4", "value = 0 = 0x0\n"},
      {"PhyGebProtocolDebugLowOn", "value = 0 = 0x0\n"},
      {"GetModuleLevel 17, 5", "value = 255 = 0xff\n"},
      {"DebugTestFuncPhyGebProtocol 65, 1", "value = 65 = 0x41\n"},
      {"DebugTestFuncPhyGebSerial 66, 1", "value = 66 = 0x42\n"},
      {"PhyGebProtocolDebugOff", "value = 0 = 0x0\n"},
      {"GetModuleLevel 17, 5", "value = 0 = 0x0\n"},
  };
  for (const Step& s : aSteps) EXPECT_EQ(s.pcAnswer, t.shell(s.pcLine)) << s.pcLine;
  t.shell("exit");
  EXPECT_EQ(t.waitExit(30000), 0);
}
