// talo4 on a copy of the default card with the two XSVF files of the
// simulated JTAG device: the board FPGA's device programmed from the
// shell and checked; a board without a JTAG port refuses the play.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "Talo4Process.h"
#include "XsvfWriter.h"

namespace {

std::string Shell(Talo4Process& t, const std::string& sCommand) {
  const size_t nFrom = t.output().size();
  const std::string sValue = t.shell(sCommand);
  return t.output().substr(nFrom) + sValue;
}

std::string Text(const XsvfWriter& w) { return std::string(w.Bytes().begin(), w.Bytes().end()); }

TEST(JtagE2E, TheBoardDeviceIsProgrammedAndCheckedFromTheShell) {
  Talo4Process t({}, {}, {{"P.XSVF", Text(XsvfWriter::Program(2, 64))}, {"V.XSVF", Text(XsvfWriter::Verify(2))}});
  ASSERT_TRUE(t.started()) << t.output();
  ASSERT_TRUE(t.waitBootEnd()) << t.bootSeen();
  std::string s = Shell(t, "startQuorvanePCUpdate \"ide0:\\V.XSVF\", 0");
  EXPECT_NE(std::string::npos, s.find("value = 2 = 0x2")) << s;
  s = Shell(t, "startQuorvanePCUpdate \"ide0:\\P.XSVF\", 0");
  EXPECT_NE(std::string::npos, s.find("value = 0 = 0x0")) << s;
  EXPECT_NE(std::string::npos, s.find("Execution Time = ")) << s;
  EXPECT_NE(std::string::npos, s.find("Clocks: ")) << s;
  s = Shell(t, "startQuorvanePCUpdate \"ide0:\\V.XSVF\", 0");
  EXPECT_NE(std::string::npos, s.find("value = 0 = 0x0")) << s;
  s = Shell(t, "SimJtagShow");
  EXPECT_NE(std::string::npos, s.find("stored version 0x0002")) << s;
  // A name that leaves the card is refused.
  s = Shell(t, "startQuorvanePCUpdate \"ide0:\\..\\..\\P.XSVF\", 0");
  EXPECT_NE(std::string::npos, s.find("value = 9 = 0x9")) << s;
  EXPECT_EQ("value = 0 = 0x0\n", t.shell("boardViolationsShow")) << t.output();
  t.shell("exit");
  EXPECT_EQ(t.waitExit(10000), 0);
}

TEST(JtagE2E, ABoardWithoutAJtagPortRefusesThePlay) {
  Talo4Process t({"--hwtype", "1"}, {}, {{"V.XSVF", Text(XsvfWriter::Verify(2))}});
  ASSERT_TRUE(t.started()) << t.output();
  ASSERT_TRUE(t.waitBootEnd()) << t.bootSeen();
  const std::string s = Shell(t, "startQuorvanePCUpdate \"ide0:\\V.XSVF\", 0");
  EXPECT_NE(std::string::npos, s.find("startQuorvanePCUpdate: no JTAG port on this board")) << s;
  EXPECT_NE(std::string::npos, s.find("value = 1 = 0x1")) << s;
  EXPECT_EQ(std::string::npos, s.find("Clocks: ")) << s;
  t.shell("exit");
  EXPECT_EQ(t.waitExit(10000), 0);
}

}  // namespace
