// talo4 on a copy of the default card: the Tolbus blocks of the board
// FPGA answer the dump of every channel and touch-probe module, and the
// board records no access that no chip answers.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "Talo4Process.h"

namespace {

std::string Shell(Talo4Process& t, const std::string& sCommand) {
  const size_t nFrom = t.output().size();
  t.shell(sCommand);
  return t.output().substr(nFrom);
}

TEST(TolbusE2E, TheDumpOfEveryBlockIsAnsweredByTheBoard) {
  Talo4Process t;
  ASSERT_TRUE(t.started()) << t.output();
  ASSERT_TRUE(t.waitBootEnd()) << t.bootSeen();
  EXPECT_EQ("value = 0 = 0x0\n", t.shell("boardViolationsShow")) << t.output();
  const std::string s = Shell(t, "TolbusShow 0");
  for (const char* pc : {"Tolbus0DataTransmit", "Tolbus0DataReceive", "Tolbus0", "Tolbus1DataTransmit",
                         "Tolbus1DataReceive", "Tolbus1"})
    EXPECT_NE(std::string::npos, s.find(std::string("\n  ") + pc + "\n")) << pc << s;
  for (int c = 0; c < 2; ++c) {
    for (int m = 0; m < 4; ++m) {
      const std::string sModule = "TolbusMessIn channel " + std::to_string(c) + " module " + std::to_string(m) + "\n";
      EXPECT_NE(std::string::npos, s.find(sModule)) << sModule << s;
    }
  }
  // The bus is stopped and nothing was sent: every word reads 0, none
  // the all-ones of an access nobody answers.
  EXPECT_EQ(std::string::npos, s.find("= 0xFFFF")) << s;
  EXPECT_EQ("value = 0 = 0x0\n", t.shell("boardViolationsShow")) << t.output();
  // The dump of the whole object reads the same blocks: whatever else it
  // reads that no chip answers yet, none of it lies in them.
  Shell(t, "ShowQuorvanePCFpga");
  const std::string sRecorded = Shell(t, "boardViolationsShow");
  const std::regex re("board FPGA: [^\n]*\\+0x([0-9a-f]+)");
  for (auto it = std::sregex_iterator(sRecorded.begin(), sRecorded.end(), re); it != std::sregex_iterator(); ++it) {
    const unsigned long ulOff = std::stoul((*it)[1].str(), nullptr, 16);
    EXPECT_FALSE(ulOff >= 0x400 && ulOff < 0xE00) << (*it)[0].str();
  }
  t.shell("exit");
  EXPECT_EQ(t.waitExit(10000), 0);
}

}  // namespace
