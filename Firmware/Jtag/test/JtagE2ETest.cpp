// talo4 on a copy of the default card with the two XSVF files of the
// simulated JTAG device: the board FPGA's device programmed from the
// shell and checked; a board without a JTAG port refuses the play.
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <string>

#include <filesystem>

#include "RingBootProject.h"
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

namespace {

// The boot finds an update file for the card's digital terminals
// (firmware 0x0105 and 0x0107, FPGA type 1): it plays it into both over
// the bus, reports each in the message log and deletes the file; the
// terminals' devices hold the new image. The encoder terminal has no
// file of its kind.
TEST(JtagE2E, TheBootUpdatesTheOutdatedBusTerminals) {
  Talo4Process t({}, {}, {{"VD1_0106.QSV", XsvfWriter::Program(0x0106, 8).WithHeader("VD1_0106", "QSV")}});
  ASSERT_TRUE(t.started()) << t.output();
  ASSERT_TRUE(t.waitBootEnd()) << t.bootSeen();
  const std::string log = SavedLogUntil(t, "JTAGUPD", "C:0 Adr:3", std::chrono::seconds(20));
  EXPECT_NE(std::string::npos, log.find("C:0 Adr:1")) << log;
  EXPECT_NE(std::string::npos, log.find("C:0 Adr:3")) << log;
  EXPECT_EQ(std::string::npos, log.find("C:0 Adr:2")) << log;
  EXPECT_EQ(std::string::npos, log.find("Err:")) << log;
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(t.cardDir()) / "VD1_0106.QSV"));
  const std::string s = Shell(t, "SimTolbusShow");
  size_t n = 0;
  for (size_t i = s.find("stored version 0x0106"); i != std::string::npos; i = s.find("stored version 0x0106", i + 1))
    ++n;
  EXPECT_EQ(2u, n) << s;
  t.shell("exit");
  EXPECT_EQ(t.waitExit(10000), 0);
}

}  // namespace

namespace {

void Put(const std::string& sDir, const std::string& sName, const XsvfWriter& w) {
  std::ofstream(sDir + "/" + sName, std::ios::binary) << Text(w);
}

// The device's store outlives a restart; a play killed mid-way leaves the
// image stored before it.
TEST(JtagE2E, TheStoredImageOutlivesARestartAndACutPlay) {
  TempCard card;
  const std::vector<std::string> args = {"--card", card.cardDir(), "--nvram", card.workDir() + "/nvram.bin"};
  Put(card.cardDir(), "P.XSVF", XsvfWriter::Program(2, 64));
  Put(card.cardDir(), "V.XSVF", XsvfWriter::Verify(2));
  Put(card.cardDir(), "P3.XSVF", XsvfWriter::Program(3, 60000));
  {
    Talo4Process t(args);
    ASSERT_TRUE(t.started()) << t.output();
    ASSERT_TRUE(t.waitBootEnd()) << t.bootSeen();
    EXPECT_NE(std::string::npos, Shell(t, "startQuorvanePCUpdate \"ide0:\\P.XSVF\", 0").find("value = 0 = 0x0"));
    t.shell("exit");
    EXPECT_EQ(t.waitExit(10000), 0);
  }
  {
    Talo4Process t(args);
    ASSERT_TRUE(t.started()) << t.output();
    ASSERT_TRUE(t.waitBootEnd()) << t.bootSeen();
    EXPECT_NE(std::string::npos, Shell(t, "startQuorvanePCUpdate \"ide0:\\V.XSVF\", 0").find("value = 0 = 0x0"));
    EXPECT_NE(std::string::npos, Shell(t, "SimJtagShow").find("stored version 0x0002"));
    // The long play on the console; killed once words are going in.
    ASSERT_TRUE(t.console("startQuorvanePCUpdate \"ide0:\\P3.XSVF\", 0\n"));
    bool bUnderway = false;
    for (int i = 0; i < 200 && !bUnderway; ++i) {
      const std::string s = Shell(t, "SimJtagShow");
      bUnderway = s.find("programmed 0 words") == std::string::npos && s.find("programmed ") != std::string::npos;
    }
    ASSERT_TRUE(bUnderway) << t.output();
    EXPECT_EQ(std::string::npos, t.output().find("Clocks: ", t.output().rfind("P3.XSVF"))) << "still playing";
    t.kill(SIGKILL);
    t.waitExit(10000);
  }
  Talo4Process t(args);
  ASSERT_TRUE(t.started()) << t.output();
  ASSERT_TRUE(t.waitBootEnd()) << t.bootSeen();
  EXPECT_NE(std::string::npos, Shell(t, "startQuorvanePCUpdate \"ide0:\\V.XSVF\", 0").find("value = 0 = 0x0"));
  EXPECT_NE(std::string::npos, Shell(t, "SimJtagShow").find("stored version 0x0002"));
  t.shell("exit");
  EXPECT_EQ(t.waitExit(10000), 0);
}

}  // namespace
