// Sum encoders in a booted talo4: the ring example's boot project
// (controller and Sercos master, so the motion cycle runs) with two
// logical encoders and one sum encoder with two inputs, all named in the
// program's extended configuration. The second input's "Enable" 0 comes
// from the parameter file, before the inputs take their slots.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "RingBootProject.h"

namespace {

// The boot project's files for the card, the encoders as the ring
// example's last connectors; empty on a build failure.
std::vector<CardFile> BootFiles(std::string* pName, std::string* pErr) {
  const RingExtras x{"connector LogEnc1 0x800D\n"
                     "parameter LogEnc1 0x10000003 28 96 var=lenc1_address\n"
                     "connector LogEnc2 0x800D\n"
                     "parameter LogEnc2 0x10000003 28 96 var=lenc2_address\n"
                     "connector SumEnc1 0x8021\n"
                     "parameter SumEnc1 0x10000003 28 96 var=senc1_address\n"
                     "connector SumIn1 0x8022 parent=SumEnc1\n"
                     "parameter SumIn1 0x10000003 28 96 var=sin1_address\n"
                     "connector SumIn2 0x8022 parent=SumEnc1\n"
                     "parameter SumIn2 0x10000003 28 96 var=sin2_address\n"
                     "parameter SumIn2 1 0 8 var=sin2_enable\n",
                     {"LogEnc1", "LogEnc2", "SumEnc1", "SumIn1", "SumIn2"},
                     "uint32_t lenc1_address[3] = {0x800D, 0, 0};\n"
                     "uint32_t lenc2_address[3] = {0x800D, 1, 0};\n"
                     "uint32_t senc1_address[3] = {0x8021, 0, 0};\n"
                     "uint32_t sin1_address[3] = {0x8022, 0, 0};\n"
                     "uint32_t sin2_address[3] = {0x8022, 1, 0};\n"
                     "uint8_t sin2_enable = 0;\n"};
  return RingCardFiles(x, {}, pName, pErr);
}

}  // namespace

TEST(SumEncE2E, ConfiguredInputsTakeTheirSlotsWithTheirEnableAndTheShellListsThem) {
  std::string name, err;
  const std::vector<CardFile> files = BootFiles(&name, &err);
  ASSERT_FALSE(files.empty()) << err;
  Talo4Process t({}, {{"CmpApp", "Application.1", name}}, files);
  ASSERT_TRUE(t.started()) << t.output();

  // The inputs have their slots once the registry's start-up is through;
  // until then the shell may find no controller yet.
  size_t nAt = 0;
  const bool bSlots = ShellUntilShown(t, "SumEncInShow",
                                      "Log Addr      =0x22020000\n"
                                      "Name      =SumIn2\n"
                                      "m_lIndex      =1\n",
                                      &nAt, std::chrono::seconds(60));
  ASSERT_TRUE(bSlots) << t.output();
  const std::string out = t.output();
  EXPECT_NE(std::string::npos, out.find("Log Addr      =0x22010000\n"
                                        "Name      =SumIn1\n"
                                        "m_lIndex      =0\n"))
      << out;
  EXPECT_NE(std::string::npos, out.find("Parent Log Addr      =0x21010000\nParent Name      =SumEnc1\n")) << out;

  // The configured 0 stays in force, and the slot's position exists.
  t.shell("ShowPar 0x22020001");
  EXPECT_TRUE(WaitFor(t, "Name: Enable\n", &nAt, std::chrono::seconds(20))) << t.output();
  EXPECT_TRUE(WaitFor(t, "Par content 0\n", &nAt, std::chrono::seconds(20))) << t.output();
  t.shell("ShowPar 0x22020003");
  EXPECT_TRUE(WaitFor(t, "Name: InPosition\n", &nAt, std::chrono::seconds(20))) << t.output();
  EXPECT_TRUE(WaitFor(t, "Par content 0\n", &nAt, std::chrono::seconds(20))) << t.output();

  t.shell("EncShow");
  const size_t iList = nAt;
  EXPECT_TRUE(WaitFor(t, "T 1 ms\n", &nAt, std::chrono::seconds(20))) << t.output();
  const std::string list = t.output().substr(iList, nAt - iList);
  // At T = 1 a logical encoder lags 1.40025 ms; the sum encoder's first
  // slot has no encoder yet, so it reports 0.
  const std::pair<const char*, const char*> aShown[] = {{"0x0d010000 LogEnc1", "PosDelay 1.40025 ms"},
                                                        {"0x0d020000 LogEnc2", "PosDelay 1.40025 ms"},
                                                        {"0x21010000 SumEnc1", "PosDelay 0 ms"}};
  for (const auto& [pcObj, pcDelay] : aShown) {
    const size_t i = list.find(pcObj);
    ASSERT_NE(std::string::npos, i) << pcObj << "\n" << list;
    const std::string line = list.substr(i, list.find('\n', i) - i);
    EXPECT_NE(std::string::npos, line.find(pcDelay)) << line;
  }
  EXPECT_NE(std::string::npos, list.find("Sercos III dead time ")) << list;
  t.closeConsole();
  EXPECT_EQ(0, t.waitExit(20000)) << t.output();
}
