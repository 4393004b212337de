// The board FPGA's digital I/O words and the error bits they latch: the
// lines from the shell words, overload only of a switched-on output, the
// status bit 0x10000 on a rising enabled status bit, the raised bits
// latched only while enabled and again after each read while raised, the
// event bit while the error word holds one, and read-only words refusing
// writes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Board.h"
#include "SimBoardFpga.h"
#include "kernelHost.h"
#include "regAccess.h"

namespace {

class FpgaDigIo : public ::testing::Test {
 protected:
  void SetUp() override {
    g_ulSimDigIn = g_ulSimDigOutOverload = g_ulSimDigOutOpenload = g_ulSimFpgaErrorRaise = 0;
    m_nvram = ::testing::TempDir() + "digio-nvram-" + std::to_string(getpid());
    m_board = Board::create(*boardVariant(0), m_nvram.c_str());
    ASSERT_NE(m_board, nullptr);
    m_chip = m_board->chip<SimBoardFpga>("board FPGA");
    ASSERT_NE(m_chip, nullptr);
    m_fpga = RegWindow(m_board->windowBase(0x10EE, 0x0302, 1));
  }
  void TearDown() override {
    g_ulSimDigIn = g_ulSimDigOutOverload = g_ulSimDigOutOpenload = g_ulSimFpgaErrorRaise = 0;
    if (m_board) {
      for (const std::string& v : m_board->takeViolations()) ADD_FAILURE() << v;
    }
    m_board.reset();
    for (const char* pc : {"", ".cmos", ".dataflash", ".bios"}) std::remove((m_nvram + pc).c_str());
  }
  template <class F>
  void InTask(F&& f) {
    host::runInTaskFn(std::forward<F>(f));
  }
  std::string m_nvram;
  std::unique_ptr<Board> m_board;
  SimBoardFpga* m_chip = nullptr;
  RegWindow m_fpga;
};

}  // namespace

TEST_F(FpgaDigIo, LinesAndStatusWordsComeFromTheBoard) {
  g_ulSimDigIn = 0xFFF1A5F0;
  g_ulSimDigOutOverload = 0x3;
  g_ulSimDigOutOpenload = 0x6;
  InTask([&] {
    // Twenty lines: the bits above are no inputs.
    EXPECT_EQ(0x1A5F0u, m_fpga.read32(0x010));
    EXPECT_EQ(0x1u, m_fpga.read16(0x012));
    EXPECT_EQ(0xA5u, m_fpga.read8(0x011));
    // Overload of a switched-on output only, open load of any.
    EXPECT_EQ(0u, m_fpga.read16(0x006));
    m_fpga.write16(0x000, 0x1);
    EXPECT_EQ(0x1u, m_fpga.read16(0x006));
    EXPECT_EQ(0x6u, m_fpga.read16(0x004));
    EXPECT_EQ(0x00010006u, m_fpga.read32(0x004));
    // The enables and the filters keep what is written.
    m_fpga.write32(0x008, 0x00030005);
    EXPECT_EQ(0x5u, m_fpga.read16(0x008));
    EXPECT_EQ(0x3u, m_fpga.read16(0x00A));
    m_fpga.write16(0x016, 0xF);
    m_fpga.write8(0x014, 0x81);
    EXPECT_EQ(0x000F0081u, m_fpga.read32(0x014));
  });
}

TEST_F(FpgaDigIo, AnEnabledStatusBitThatRisesLatchesTheStatusError) {
  g_ulSimDigOutOpenload = 0x1;
  InTask([&] {
    // Not enabled: nothing.
    EXPECT_EQ(0u, m_fpga.read32(0xE04));
    m_fpga.write16(0x008, 0x1);
    EXPECT_EQ(0x8u, m_fpga.read32(0xE08) & 0x8);
    EXPECT_EQ(0x10000u, m_fpga.read32(0xE04));
    // Still set, but no new rise: read once.
    EXPECT_EQ(0u, m_fpga.read32(0xE04));
    EXPECT_EQ(0u, m_fpga.read32(0xE08) & 0x8);
    // Another output's bit rises.
    g_ulSimDigOutOpenload = 0x3;
    m_fpga.write16(0x008, 0x3);
    EXPECT_EQ(0x10000u, m_fpga.read32(0xE04));
  });
}

TEST_F(FpgaDigIo, RaisedBitsLatchWhileEnabledAndAgainAtEachRead) {
  g_ulSimFpgaErrorRaise = 0x10303;
  InTask([&] {
    EXPECT_EQ(0u, m_fpga.read32(0xE04));
    m_fpga.write32(0xE00, 0x101);
    EXPECT_EQ(0x101u, m_fpga.read32(0xE04));
    EXPECT_EQ(0x101u, m_fpga.read32(0xE04));
    EXPECT_EQ(0x8u, m_fpga.read32(0xE08) & 0x8);
    g_ulSimFpgaErrorRaise = 0;
    // Latched at the last read, then clear.
    EXPECT_EQ(0x101u, m_fpga.read32(0xE04));
    EXPECT_EQ(0u, m_fpga.read32(0xE04));
    EXPECT_EQ(0u, m_fpga.read32(0xE08) & 0x8);
  });
}

TEST_F(FpgaDigIo, ReadOnlyWordsRefuseWrites) {
  InTask([&] {
    m_fpga.write16(0x004, 1);
    m_fpga.write16(0x006, 1);
    m_fpga.write32(0x010, 1);
    m_fpga.write8(0x020, 1);
  });
  const std::vector<std::string> v = m_board->takeViolations();
  ASSERT_EQ(4u, v.size());
  for (size_t i = 0; i < 3; i++) EXPECT_NE(std::string::npos, v[i].find("read-only digital I/O word")) << v[i];
  // The fast inputs' line word is their block's.
  EXPECT_NE(std::string::npos, v[3].find("fast-input or touch-probe register 0x20")) << v[3];
}
