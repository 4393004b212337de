// The board FPGA's master-encoder input on the virtual clock: the
// settings file on the card, counting from the ticks, the index event,
// the latched track error, and the accesses the block refuses.
#include "SimMasterEncoder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "Board.h"
#include "SimBoardFpga.h"
#include "card.h"
#include "kernelHost.h"
#include "regAccess.h"
#include "sysLib.h"

namespace {

using Enc = SimMasterEncoder;

TEST(SimMasterEncoderFile, ParserTable) {
  struct Case {
    const char* pcText;
    bool bSinCos;
    uint32_t ulLines;
    double dSpeed;
    bool bIndex;
    const char* pcError;  // a part of the report, "" for none
  } const aCases[] = {
      {"kind = incremental\nlines = 1000\nspeed = 1\nindex = 1\n", false, 1000, 1.0, true, ""},
      {"KIND=SinCos\r\n# a comment\n\nlines=250000 # trailing\n", true, 250000, 0.0, true, ""},
      {"speed = -2.5\nindex = 0\n", false, 0, -2.5, false, ""},
      {"lines = 0\n", false, 0, 0.0, true, "line 1: lines is 1 to 250000"},
      {"lines = 12x\n", false, 0, 0.0, true, "lines is 1 to 250000"},
      {"lines = 500\nlines = 250001\n", false, 500, 0.0, true, "line 2: lines is 1 to 250000"},
      {"speed = 1001\n", false, 0, 0.0, true, "speed is -1000 to 1000"},
      {"speed = nan\n", false, 0, 0.0, true, "speed is -1000 to 1000"},
      {"kind = resolver\n", false, 0, 0.0, true, "kind is incremental or sincos"},
      {"index = yes\n", false, 0, 0.0, true, "index is 0 or 1"},
      {"colour = red\n", false, 0, 0.0, true, "unknown key"},
      {"lines 1000\n", false, 0, 0.0, true, "no '='"},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.pcText);
    std::string errors;
    const Enc::Settings s = Enc::parse(c.pcText, &errors);
    EXPECT_EQ(c.bSinCos, s.sinCos);
    EXPECT_EQ(c.ulLines, s.lines);
    EXPECT_EQ(c.dSpeed, s.speed);
    EXPECT_EQ(c.bIndex, s.index);
    if (*c.pcError == '\0')
      EXPECT_EQ("", errors);
    else
      EXPECT_NE(std::string::npos, errors.find(c.pcError)) << errors;
  }
}

class MasterEncoder : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/masterenc-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    m_card = tmpl;
    ASSERT_EQ(mkdir((m_card + "/SIM").c_str(), 0755), 0);
    ASSERT_TRUE(host::cardSetRoot(m_card.c_str()));
    m_rate = sysClkRateGet();
    ASSERT_EQ(sysClkRateSet(4000), 0);
  }
  void TearDown() override {
    if (m_board) {
      for (const std::string& v : m_board->takeViolations()) ADD_FAILURE() << v;
    }
    m_board.reset();
    sysClkRateSet(m_rate);
    std::system(("rm -rf " + m_card).c_str());
  }
  // Builds the board on the card, with the settings file when given.
  void Build(const std::string& sIni) {
    if (!sIni.empty()) std::ofstream(m_card + "/SIM/MASTERENC.INI") << sIni;
    m_board = Board::create(*boardVariant(0), (m_card + "/nvram").c_str());
    ASSERT_NE(m_board, nullptr);
    m_pFpga = m_board->chip<SimBoardFpga>("board FPGA");
    ASSERT_NE(m_pFpga, nullptr);
    m_fpga = RegWindow(m_board->chipAddress(*m_pFpga));
  }
  uint32_t Count() const { return m_fpga.read32(Enc::kInc); }
  static void Ms(int n) { host::vclockAdvance(4 * static_cast<uint64_t>(n)); }

  std::string m_card;
  int m_rate = 0;
  std::unique_ptr<Board> m_board;
  SimBoardFpga* m_pFpga = nullptr;
  RegWindow m_fpga;
};

}  // namespace

TEST_F(MasterEncoder, TheCardsFileTurnsTheEncoderOnceTheInputIsSelected) {
  ASSERT_NO_FATAL_FAILURE(Build("lines = 1000\nspeed = 1\n"));
  EXPECT_EQ(0u, m_fpga.read32(Enc::kStatus)) << "an incremental encoder";
  Ms(10);
  EXPECT_EQ(0u, Count()) << "nothing counts before lConfig selects the input";
  m_fpga.write32(Enc::kConfig, Enc::kConfigIncremental);
  // 4000 edges a revolution, one revolution a second.
  Ms(1);
  EXPECT_EQ(4u, Count());
  Ms(249);
  EXPECT_EQ(1000u, Count());
  EXPECT_EQ(1000u, regRead16(reinterpret_cast<volatile uint16_t*>(m_board->chipAddress(*m_pFpga) + Enc::kInc)));
  // The counter runs over its 16 bits; a 32-bit 0 clears it.
  Ms(16 * 1000);
  EXPECT_EQ((1000u + 64000u) & 0xFFFF, Count());
  m_fpga.write32(Enc::kInc, 0);
  EXPECT_EQ(0u, Count());
}

TEST_F(MasterEncoder, WithoutFileNothingTurns) {
  ASSERT_NO_FATAL_FAILURE(Build(""));
  m_fpga.write32(Enc::kConfig, Enc::kConfigIncremental);
  Ms(100);
  EXPECT_EQ(0u, Count());
}

TEST_F(MasterEncoder, ASineCosineEncoderShowsInItsStatusAndGivesNoCounts) {
  ASSERT_NO_FATAL_FAILURE(Build("kind = sincos\nlines = 1000\nspeed = 1\n"));
  EXPECT_EQ(1u, m_fpga.read32(Enc::kStatus) & 1u);
  m_fpga.write32(Enc::kConfig, Enc::kConfigIncremental);
  Ms(100);
  EXPECT_EQ(0u, Count());
}

TEST_F(MasterEncoder, TheIndexIsCapturedOnlyWhileArmedAndClearedWithTheArm) {
  ASSERT_NO_FATAL_FAILURE(Build("lines = 1000\nspeed = 1\n"));
  m_fpga.write32(Enc::kConfig, Enc::kConfigIncremental);
  Ms(1100);
  EXPECT_EQ(0u, m_fpga.read32(Enc::kEvent) & Enc::kEventZeroTrack) << "passed, but not armed";
  m_fpga.write32(Enc::kConfig, Enc::kConfigIncremental | Enc::kConfigArm);
  Ms(800);
  EXPECT_EQ(0u, m_fpga.read32(Enc::kEvent) & Enc::kEventZeroTrack) << "not passed since";
  Ms(200);
  EXPECT_EQ(Enc::kEventZeroTrack, m_fpga.read32(Enc::kEvent) & Enc::kEventZeroTrack);
  EXPECT_EQ(Enc::kEventZeroTrack, m_fpga.read32(Enc::kEvent) & Enc::kEventZeroTrack) << "kept until disarmed";
  m_fpga.write32(Enc::kConfig, Enc::kConfigIncremental);
  EXPECT_EQ(0u, m_fpga.read32(Enc::kEvent) & Enc::kEventZeroTrack);
  // Without index track nothing is captured.
  m_pFpga->masterEncoder([](Enc& e) { e.setIndex(false); });
  m_fpga.write32(Enc::kConfig, Enc::kConfigIncremental | Enc::kConfigArm);
  Ms(2000);
  EXPECT_EQ(0u, m_fpga.read32(Enc::kEvent) & Enc::kEventZeroTrack);
}

TEST_F(MasterEncoder, ATrackErrorLatchesWhileEnabledAndClearsWhenRead) {
  ASSERT_NO_FATAL_FAILURE(Build("lines = 1000\nspeed = 1\n"));
  m_pFpga->masterEncoder([](Enc& e) { e.injectTrackError(); });
  EXPECT_EQ(0u, m_fpga.read32(Enc::kErrorValue)) << "not enabled";
  m_fpga.write32(Enc::kErrorEnable, Enc::kErrorTrack);
  EXPECT_EQ(Enc::kErrorTrack, m_fpga.read32(Enc::kErrorEnable));
  m_pFpga->masterEncoder([](Enc& e) { e.injectTrackError(); });
  EXPECT_EQ(Enc::kErrorTrack, m_fpga.read32(Enc::kErrorValue));
  EXPECT_EQ(0u, m_fpga.read32(Enc::kErrorValue)) << "read to clear";
}

TEST_F(MasterEncoder, WritesTheBlockRefusesAreViolations) {
  ASSERT_NO_FATAL_FAILURE(Build("lines = 1000\nspeed = 1\n"));
  struct Case {
    uint32_t ulOff, ulVal;
  } const aCases[] = {{Enc::kInc, 5}, {Enc::kStatus, 1}, {Enc::kErrorValue, 0}, {Enc::kEvent, 0}};
  for (const Case& c : aCases) {
    m_fpga.write32(c.ulOff, c.ulVal);
    EXPECT_EQ(1u, m_board->takeViolations().size()) << std::hex << c.ulOff;
  }
  m_fpga.write16(Enc::kConfig, 2);
  EXPECT_EQ(1u, m_board->takeViolations().size()) << "a 16-bit write";
}
