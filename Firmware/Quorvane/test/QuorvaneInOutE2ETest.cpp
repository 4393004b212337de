// The board's digital inputs and outputs and its error register in a
// booted talo4: the ring example's boot project (input group, output
// group with 16 outputs, the motion cycle that reads the error register)
// with 20 digital inputs below the input group. The shell's board words
// drive the lines and the drivers' faults as the board would.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "RingBootProject.h"

namespace {

constexpr std::chrono::seconds kSlow{60};

// The example with inputs 1 to 20 and the diagnosis of output 1 (the
// second, bound to its connector by one of its own) switched on by the
// configuration: the FPGA's status enables follow that write. The
// registry never writes the first output's switches from the
// configuration.
std::vector<CardFile> CardFiles(std::string* pName, std::string* pErr) {
  RingExtras x;
  for (int i = 0; i < 20; i++) {
    const std::string n = "DigIn" + std::to_string(i + 1);
    x.desc += "connector " + n + " 0x8044 parent=DigInGroup\n"
              "parameter " + n + " 0x10000003 28 96 var=din" + std::to_string(i + 1) + "_address\n";
    x.names.push_back(n);
    x.vars += "uint32_t din" + std::to_string(i + 1) + "_address[3] = {0x8044, " + std::to_string(i) + ", 0};\n";
  }
  x.desc += "connector DigOut2Own 0xC040 parent=DigOut2\nparameter DigOut2 3 0 8 value=1\n";
  return RingCardFiles(x, {}, pName, pErr);
}

size_t Count(const std::string& s, const std::string& sPart) {
  size_t n = 0;
  for (size_t i = s.find(sPart); i != std::string::npos; i = s.find(sPart, i + 1)) n++;
  return n;
}

}  // namespace

TEST(QuorvaneInOutE2E, InputsOutputsAndTheErrorRegisterFollowTheBoard) {
  std::string sName, sErr;
  const std::vector<CardFile> files = CardFiles(&sName, &sErr);
  ASSERT_FALSE(files.empty()) << sErr;
  Talo4Process t({}, {{"CmpApp", "Application.1", sName}}, files);
  ASSERT_TRUE(t.started()) << t.output();
  ASSERT_TRUE(t.waitBootEnd()) << t.bootSeen();
  size_t nAt = 0;

  // Lines 1 and 17: bit 0 of each of the two words.
  t.shell("g_ulSimDigIn = 0x10001");
  EXPECT_EQ("Par content 1\n", AskUntil(t, "ShowPar 0x44010001", {"Par content 1\n"}, kSlow, &nAt)) << t.output();
  EXPECT_EQ("Par content 1\n", AskUntil(t, "ShowPar 0x44110001", {"Par content 1\n"}, kSlow, &nAt)) << t.output();

  // Output 0 on from the shell.
  EXPECT_EQ("value = 0 = 0x0\n", t.shell("SetOutputGroup 1"));
  EXPECT_EQ("lValue 0x0001\n", AskUntil(t, "ShowQuorvaneOutGrp", {"lValue 0x0001\n"}, kSlow, &nAt)) << t.output();
  // Output 1 on, then overloaded: its status and one message.
  EXPECT_EQ("value = 0 = 0x0\n", t.shell("SetOutputGroup 2"));
  t.shell("g_ulSimDigOutOverload = 2");
  const std::string sOverload = SavedLogUntil(t, "DOUT", ";Overload;", kSlow);
  EXPECT_EQ(1u, Count(sOverload, ";Overload;")) << sOverload;
  EXPECT_EQ("Par Content: 2\n", AskUntil(t, "ShowPar 0x40020002", {"Par Content: 2\n"}, kSlow, &nAt)) << t.output();
  t.shell("g_ulSimDigOutOverload = 0");
  EXPECT_EQ("value = 0 = 0x0\n", t.shell("DiagQuit"));
  EXPECT_EQ("Par Content: 0\n", AskUntil(t, "ShowPar 0x40020002", {"Par Content: 0\n"}, kSlow, &nAt)) << t.output();
  EXPECT_EQ(std::string::npos, sOverload.find("Not save")) << sOverload;

  // The inputs' SPI error held for a second: reported once.
  t.shell("g_ulSimFpgaErrorRaise = 1");
  const std::string sSpi = SavedLogUntil(t, "DINSPI", ";Spi;", kSlow);
  EXPECT_NE(std::string::npos, sSpi.find(";Spi;")) << sSpi;
  std::this_thread::sleep_for(std::chrono::seconds(1));
  t.shell("g_ulSimFpgaErrorRaise = 0");
  const std::string sAfter = SavedLogUntil(t, "DINSPI2", ";Spi;", kSlow);
  EXPECT_EQ(1u, Count(sAfter, ";Spi;")) << sAfter;

  t.shell("exit");
  EXPECT_EQ(t.waitExit(20000), 0);
}
