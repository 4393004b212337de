// The board's master-encoder input in a booted talo4: the ring example's
// boot project (controller and Sercos master, so the motion cycle runs)
// with an INC_IN connector below the controller, enabled with 1000 lines,
// named in the program's extended configuration. The simulated encoder
// on the card turns one revolution a second: the input runs and its
// increment word carries 4 counts a 1-ms cycle. A card whose encoder is a
// sine/cosine one leaves the input without module, said in the log.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "RingBootProject.h"

namespace {

// The ring example with the input as its last connector: "Enable" 1 and
// "Resolution" 1000; the simulated encoder's settings on the card.
std::vector<CardFile> CardFiles(const std::string& sEncoder, std::string* pName, std::string* pErr) {
  const RingExtras x{"connector IncIn1 0x8027 parent=ControllerBus\n"
                     "parameter IncIn1 0x10000003 28 96 var=incin_address\n"
                     "parameter IncIn1 1 0 8 var=incin_enable\n"
                     "parameter IncIn1 6 4 32 var=incin_resolution\n"
                     "connector IncIn1Own 0xC027 parent=IncIn1\n",
                     {"IncIn1"},
                     "uint32_t incin_address[3] = {0x8027, 0, 0};\n"
                     "uint8_t incin_enable = 1;\n"
                     "int32_t incin_resolution = 1000;\n"};
  return RingCardFiles(x, {{"SIM/MASTERENC.INI", sEncoder}}, pName, pErr);
}

}  // namespace

TEST(IncInE2E, TheBoardInputCountsTheSimulatedEncoderInTheMotionCycle) {
  std::string name, err;
  const std::vector<CardFile> files = CardFiles(
      "# one revolution a second\nkind = incremental\nlines = 1000\nspeed = 1\nindex = 1\n", &name, &err);
  ASSERT_FALSE(files.empty()) << err;
  Talo4Process t({}, {{"CmpApp", "Application.1", name}}, files);
  ASSERT_TRUE(t.started()) << t.output();
  ASSERT_TRUE(t.waitBootEnd()) << t.bootSeen();

  size_t nAt = 0;
  // The state is 3 once the start-up bound the counter.
  EXPECT_EQ("Par Content: 3\n", AskUntil(t, "ShowPar 0x2701000E", {"Par Content: 3\n"}, std::chrono::seconds(30), &nAt))
      << t.output();
  // 4 counts a 1-ms cycle: 524.288 increments of 2^19 a revolution, in
  // 24.8 as the remainder carries them (524 or 525).
  EXPECT_NE("", AskUntil(t, "ShowPar 0x2701007F", {"Par Content: 134144\n", "Par Content: 134400\n"},
                         std::chrono::seconds(60), &nAt))
      << t.output();
  t.closeConsole();
  EXPECT_EQ(0, t.waitExit(20000)) << t.output();
}

TEST(IncInE2E, ASineCosineEncoderLeavesTheInputWithoutModule) {
  std::string name, err;
  const std::vector<CardFile> files = CardFiles("kind = sincos\nlines = 1000\nspeed = 1\n", &name, &err);
  ASSERT_FALSE(files.empty()) << err;
  Talo4Process t({}, {{"CmpApp", "Application.1", name}}, files);
  ASSERT_TRUE(t.started()) << t.output();
  ASSERT_TRUE(t.waitBootEnd()) << t.bootSeen();

  size_t nAt = 0;
  EXPECT_EQ("Par Content: 0\n", AskUntil(t, "ShowPar 0x2701000E", {"Par Content: 0\n"}, std::chrono::seconds(30), &nAt))
      << t.output();
  // Message 236, "no module found", for the input: the log shows its
  // number 8720 and the connector's name.
  const std::string kNoModule = ";IncIn1;8720;;kein Modul gefunden";
  const std::string log = SavedLogUntil(t, "INCIN", kNoModule, std::chrono::seconds(20));
  EXPECT_NE(std::string::npos, log.find(kNoModule)) << log << t.output();
  t.closeConsole();
  EXPECT_EQ(0, t.waitExit(20000)) << t.output();
}
