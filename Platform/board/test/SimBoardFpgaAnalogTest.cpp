// The board FPGA's analog block: the configuration word and the outputs
// keep what is written (the outputs log each write), the inputs give what
// the test side set, any 32-bit value; inputs refuse writes, and partial
// accesses and the block on the board without it are not the chip's.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "Board.h"
#include "SimBoardFpga.h"
#include "kernelHost.h"
#include "regAccess.h"

namespace {

class FpgaAnalog : public ::testing::Test {
 protected:
  void make(int hwType) {
    m_nvram = ::testing::TempDir() + "analog-nvram-" + std::to_string(getpid());
    m_board = Board::create(*boardVariant(hwType), m_nvram.c_str());
    ASSERT_NE(m_board, nullptr);
    m_chip = m_board->chip<SimBoardFpga>("board FPGA");
    ASSERT_NE(m_chip, nullptr);
    m_fpga = RegWindow(m_board->windowBase(0x10EE, hwType == 0 ? 0x0302 : 0x0304, 1));
  }
  void TearDown() override {
    if (m_board) {
      for (const std::string& v : m_board->takeViolations()) ADD_FAILURE() << v;
    }
    m_board.reset();
    std::remove(m_nvram.c_str());
    std::remove((m_nvram + ".cmos").c_str());
    std::remove((m_nvram + ".dataflash").c_str());
    std::remove((m_nvram + ".bios").c_str());
  }
  std::string m_nvram;
  std::unique_ptr<Board> m_board;
  SimBoardFpga* m_chip = nullptr;
  RegWindow m_fpga;
};

using Writes = std::vector<std::pair<uint32_t, uint32_t>>;

}  // namespace

TEST_F(FpgaAnalog, InputsGiveTheTestSidesValuesOutputsKeepAndLogWrites) {
  make(0);
  m_chip->setAnalogInput(0, 0x7FFFFFFF);
  m_chip->setAnalogInput(1, -5);
  std::vector<uint32_t> seen;
  host::runInTaskFn([&] {
    seen.push_back(m_fpga.read32(0x310));
    seen.push_back(m_fpga.read32(0x314));
    m_fpga.write32(0x300, 0x12345678);
    seen.push_back(m_fpga.read32(0x300));
    m_fpga.write32(0x31C, 1000);
    m_fpga.write32(0x318, 4095);
    m_fpga.write32(0x31C, 1000);
    seen.push_back(m_fpga.read32(0x318));
    seen.push_back(m_fpga.read32(0x31C));
  });
  EXPECT_EQ(seen, (std::vector<uint32_t>{0x7FFFFFFFu, 0xFFFFFFFBu, 0x12345678u, 4095u, 1000u}));
  EXPECT_EQ(m_chip->analogConfig(), 0x12345678u);
  EXPECT_EQ(m_chip->analogOutput(0), 4095u);
  EXPECT_EQ(m_chip->analogOutput(1), 1000u);
  // A write of the value already held is a write all the same.
  EXPECT_EQ(m_chip->analogOutputWrites(), (Writes{{0x31C, 1000}, {0x318, 4095}, {0x31C, 1000}}));
}

TEST_F(FpgaAnalog, InputWritesAndPartialAccessesAreRecorded) {
  make(0);
  m_chip->setAnalogInput(0, 77);
  host::runInTaskFn([&] {
    m_fpga.write32(0x310, 1);
    (void)m_fpga.read16(0x318);
    m_fpga.write8(0x31C, 1);
    (void)m_fpga.read32(0x304);
  });
  const std::vector<std::string> v = m_board->takeViolations();
  ASSERT_EQ(v.size(), 4u);
  EXPECT_NE(v[0].find("read-only analog input 0x310"), std::string::npos) << v[0];
  EXPECT_NE(v[1].find("undefined register +0x318"), std::string::npos) << v[1];
  EXPECT_NE(v[2].find("undefined register +0x31c"), std::string::npos) << v[2];
  EXPECT_NE(v[3].find("undefined register +0x304"), std::string::npos) << v[3];
  EXPECT_EQ(m_chip->analogOutput(1), 0u);
  EXPECT_TRUE(m_chip->analogOutputWrites().empty());
  host::runInTaskFn([&] { EXPECT_EQ(m_fpga.read32(0x310), 77u); });
}

// The board of hardware type 1 has no analog block.
TEST_F(FpgaAnalog, TheBoardWithoutTheBlockAnswersNothing) {
  make(1);
  host::runInTaskFn([&] {
    (void)m_fpga.read32(0x310);
    m_fpga.write32(0x318, 5);
  });
  EXPECT_EQ(m_board->takeViolations().size(), 2u);
  EXPECT_TRUE(m_chip->analogOutputWrites().empty());
}
