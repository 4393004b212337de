// The board's BIOS flash through the register layer: the software ID, the
// protected page write and its busy time on the virtual clock, the
// chipset's write enable, the legacy ROM area, the failing page of the
// shell's control and the file the flash lives in.
#include "SimBiosFlash.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "Board.h"
#include "kernelHost.h"
#include "pciConfigLib.h"
#include "regAccess.h"

namespace {

class BiosFlash : public ::testing::Test {
 protected:
  void SetUp() override {
    if (host::kernelClockMode() != host::ClockMode::Virtual) { GTEST_SKIP() << "steps the virtual clock"; }
    m_nvram = ::testing::TempDir() + "biosflash-nvram-" + std::to_string(getpid());
    removeFiles();
    build();
  }
  void TearDown() override {
    g_ulSimBiosFailPage = 0;
    if (m_board)
      for (const std::string& v : m_board->takeViolations()) ADD_FAILURE() << v;
    m_board.reset();
    removeFiles();
  }
  void removeFiles() {
    for (const char* s : {"", ".cmos", ".dataflash", ".bios"}) std::remove((m_nvram + s).c_str());
  }
  void build() {
    m_board.reset();
    m_board = Board::create(*boardVariant(0), m_nvram.c_str());
    ASSERT_NE(m_board, nullptr);
    m_chip = m_board->chip<SimBiosFlash>("BIOS flash");
    ASSERT_NE(m_chip, nullptr);
    m_flash = RegWindow(m_board->biosFlashBase());
  }
  static void writeEnable(bool on) {
    uint8_t v = 0;
    pciConfigInByte(0, 31, 0, 0xDC, &v);
    pciConfigOutByte(0, 31, 0, 0xDC, on ? (v | 1) : (v & ~1));
  }
  void cmd(uint8_t b) {
    m_flash.write8(0x5555, 0xAA);
    m_flash.write8(0x2AAA, 0x55);
    m_flash.write8(0x5555, b);
  }
  // A whole page loaded after the command, then the clock stepped until
  // the chip is ready again.
  void writePage(uint32_t off, uint8_t fill) {
    cmd(0xA0);
    for (uint32_t i = 0; i < SimBiosFlash::kPageBytes; ++i) m_flash.write8(off + i, static_cast<uint8_t>(fill + i));
    for (int i = 0; i < 10 && m_chip->busy(); ++i) host::vclockAdvance(1);
  }

  std::string m_nvram;
  std::unique_ptr<Board> m_board;
  SimBiosFlash* m_chip = nullptr;
  RegWindow m_flash;
};

TEST_F(BiosFlash, SoftwareIdNeedsTheWriteEnableAndEndsWithExit) {
  cmd(0x90);  // dropped by the chipset
  EXPECT_EQ(m_flash.read8(0), 0xFF);
  writeEnable(true);
  cmd(0x90);
  EXPECT_EQ(m_flash.read8(0), 0xBF);
  EXPECT_EQ(m_flash.read8(1), 0x10);
  cmd(0xF0);
  EXPECT_EQ(m_flash.read8(0), 0xFF);
  EXPECT_EQ(m_flash.read8(SimBiosFlash::kVersionOffset), 'V');
}

TEST_F(BiosFlash, PageWriteIsBusyUntilTheClockMovesThenReadsBack) {
  writeEnable(true);
  cmd(0xA0);
  for (uint32_t i = 0; i < SimBiosFlash::kPageBytes; ++i) m_flash.write8(0x100 + i, static_cast<uint8_t>(i));
  ASSERT_TRUE(m_chip->busy());
  // The toggle bit: bit 6 changes from read to read, bit 7 is the
  // complement of the last byte loaded (0x7F).
  const uint8_t a = m_flash.read8(0x100), b = m_flash.read8(0x100);
  EXPECT_EQ((a ^ b) & 0x40, 0x40);
  EXPECT_EQ(a & 0x80, 0x80);
  host::vclockAdvance(1);
  EXPECT_FALSE(m_chip->busy());
  for (uint32_t i = 0; i < SimBiosFlash::kPageBytes; ++i) ASSERT_EQ(m_flash.read8(0x100 + i), i);
  EXPECT_EQ(m_chip->pagesProgrammed(), 1u);
}

TEST_F(BiosFlash, WritesWithoutTheCommandOrTheEnableChangeNothing) {
  const std::vector<uint8_t> before = m_chip->contents();
  writePage(0x200, 0x11);  // enable clear
  writeEnable(true);
  m_flash.write8(0x300, 0x00);  // enabled, but no command: protected
  host::vclockAdvance(2);
  EXPECT_EQ(m_chip->contents(), before);
  EXPECT_EQ(m_chip->pagesProgrammed(), 0u);
}

TEST_F(BiosFlash, PartialLoadEndsAtTheTickAndLeavesTheRestErased) {
  writeEnable(true);
  cmd(0xA0);
  m_flash.write8(0x405, 0x42);
  host::vclockAdvance(1);  // the load times out
  host::vclockAdvance(1);  // the programming ends
  EXPECT_EQ(m_flash.read8(0x405), 0x42);
  EXPECT_EQ(m_flash.read8(0x400), 0xFF);
  EXPECT_EQ(m_chip->pagesProgrammed(), 1u);
}

TEST_F(BiosFlash, FailPageControlDropsThatManyProgrammings) {
  writeEnable(true);
  g_ulSimBiosFailPage = 2;
  const uint8_t old = m_flash.read8(0x1000);
  writePage(0x1000, 0x20);
  EXPECT_EQ(m_flash.read8(0x1000), old);
  writePage(0x1000, 0x20);
  EXPECT_EQ(m_flash.read8(0x1000), old);
  EXPECT_EQ(g_ulSimBiosFailPage, 0u);
  writePage(0x1000, 0x20);
  EXPECT_EQ(m_flash.read8(0x1000), 0x20);
}

TEST_F(BiosFlash, LegacyRomAreaShowsTheTopAndTakesNoWrite) {
  RegWindow rom(m_board->legacyRomBase());
  char text[13] = {};
  for (int i = 0; i < 12; ++i) text[i] = static_cast<char>(rom.read8(0xE0D0 + i));
  EXPECT_STREQ(text, SimBiosFlash::kVersionText);
  writeEnable(true);
  writePage(SimBiosFlash::kRomFlashOffset, 0x30);
  EXPECT_EQ(rom.read8(0), 0x30);
  rom.write8(0, 0);
  EXPECT_EQ(m_board->takeViolations().size(), 1u);
}

TEST_F(BiosFlash, ContentLivesInTheFileBesideTheNvram) {
  {
    std::ifstream f(m_nvram + ".bios", std::ios::binary | std::ios::ate);
    EXPECT_EQ(static_cast<long>(f.tellg()), static_cast<long>(SimBiosFlash::kBytes));
  }
  writeEnable(true);
  writePage(0x3FF80, 0x55);
  build();
  EXPECT_EQ(m_flash.read8(0x3FF80), 0x55);
  // A file of another size is replaced by the built-in image.
  m_board.reset();
  { std::ofstream(m_nvram + ".bios", std::ios::binary | std::ios::trunc) << "short"; }
  build();
  EXPECT_EQ(m_chip->contents(), SimBiosFlash::biosImage());
}

}  // namespace
