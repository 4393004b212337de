// An incremental output in a booted talo4: the ring example's boot project
// with an INC_OUT connector below the controller, 1000 lines, named in the
// program's extended configuration. The component makes the output and
// the configuration reaches it; the controller is not the encoder
// terminal's X4 it needs, so it has no output hardware and stays stopped.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "RingBootProject.h"

namespace {

// The ring example with the output as its last connector.
std::vector<CardFile> CardFiles(std::string* pName, std::string* pErr) {
  const RingExtras x{"connector IncOut1 0x8028 parent=ControllerBus\n"
                     "parameter IncOut1 0x10000003 28 96 var=incout_address\n"
                     "parameter IncOut1 6 4 32 var=incout_resolution\n"
                     "connector IncOut1Own 0xC028 parent=IncOut1\n",
                     {"IncOut1"},
                     "uint32_t incout_address[3] = {0x8028, 0, 0};\n"
                     "int32_t incout_resolution = 1000;\n"};
  return RingCardFiles(x, {}, pName, pErr);
}

}  // namespace

TEST(IncOutE2E, TheComponentMakesTheOutputAndItsConfigurationReachesIt) {
  std::string name, err;
  const std::vector<CardFile> files = CardFiles(&name, &err);
  ASSERT_FALSE(files.empty()) << err;
  Talo4Process t({}, {{"CmpApp", "Application.1", name}}, files);
  ASSERT_TRUE(t.started()) << t.output();
  ASSERT_TRUE(t.waitBootEnd()) << t.bootSeen();
  EXPECT_TRUE(AskUntil(t, "ShowPar 0x28010006", "Par Content: 1000\n", std::chrono::seconds(30))) << t.output();
  EXPECT_TRUE(AskUntil(t, "ShowPar 0x28010014", "Par Content: 0\n", std::chrono::seconds(10))) << t.output();
  EXPECT_TRUE(AskUntil(t, "IncOutShow", "m_pTolbusVQ5Enc1 (nil)", std::chrono::seconds(10))) << t.output();
  t.closeConsole();
  EXPECT_EQ(0, t.waitExit(20000)) << t.output();
}
