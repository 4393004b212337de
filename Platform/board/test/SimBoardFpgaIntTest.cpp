// The board FPGA's interrupt flags: the field-bus, fast-input and fast
// analog sources latch their bits until the next read of the flag word,
// the line rises when an enabled bit is new, and the shell word latches
// its bits at the next tick. The Sercos III bits follow their sources
// (SimSercos3CoreTest).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Board.h"
#include "SimBoardFpga.h"
#include "intLib.h"
#include "kernelHost.h"
#include "regAccess.h"

namespace {

constexpr int kLine = 11;

struct S_Isr {
  uintptr_t bar1 = 0;
  std::vector<uint32_t> flags;  // the word each run read
};
S_Isr s_isr;

// The routine reads the flags once, as the firmware's does.
void Isr(_Vx_usr_arg_t) { s_isr.flags.push_back(RegWindow(s_isr.bar1).read32(SimBoardFpga::kIntFlags)); }

class FpgaInt : public ::testing::Test {
 protected:
  void make(int hwType) {
    m_nvram = ::testing::TempDir() + "fpgaint-nvram-" + std::to_string(getpid());
    m_board = Board::create(*boardVariant(hwType), m_nvram.c_str());
    ASSERT_NE(m_board, nullptr);
    m_chip = m_board->chip<SimBoardFpga>("board FPGA");
    ASSERT_NE(m_chip, nullptr);
    s_isr = S_Isr{};
    s_isr.bar1 = m_board->windowBase(0x10EE, hwType == 0 ? 0x0302 : 0x0304, 1);
    host::runInTaskFn([&] {
      ASSERT_EQ(intConnect(INUM_TO_IVEC(INT_NUM_IRQ0 + kLine), reinterpret_cast<VOIDFUNCPTR>(&Isr), 0), OK);
      ASSERT_EQ(sysIntEnablePIC(kLine), OK);
    });
    m_connected = true;
  }
  void TearDown() override {
    if (m_connected) {
      host::runInTaskFn([&] {
        sysIntDisablePIC(kLine);
        intDisconnect(INUM_TO_IVEC(INT_NUM_IRQ0 + kLine), reinterpret_cast<VOIDFUNCPTR>(&Isr), 0);
      });
    }
    g_ulSimFpgaIntRaise = 0;
    if (m_board) {
      for (const std::string& v : m_board->takeViolations()) ADD_FAILURE() << v;
    }
    m_board.reset();
    for (const char* pc : {"", ".cmos", ".dataflash", ".bios"}) std::remove((m_nvram + pc).c_str());
  }
  RegWindow fpga() const { return RegWindow(s_isr.bar1); }

  std::string m_nvram;
  std::unique_ptr<Board> m_board;
  SimBoardFpga* m_chip = nullptr;
  bool m_connected = false;
};

}  // namespace

// Each latched source, enabled or not: a disabled bit waits in the word
// without raising the line, an enabled one raises it once; the read that
// sees a bit clears it.
TEST_F(FpgaInt, LatchedBitsLastUntilTheFlagsAreRead) {
  make(0);
  for (const uint32_t bit : {0x10u, 0x20u, 0x100u, 0x200u, 0x400u, 0x800u, 0x1000u}) {
    SCOPED_TRACE(bit);
    host::runInTaskFn([&] {
      fpga().write32(SimBoardFpga::kIntEnable, 0);
      s_isr.flags.clear();
      m_chip->latchIntFlags(bit);
      EXPECT_TRUE(s_isr.flags.empty());
      EXPECT_EQ(m_chip->intFlags(), bit);
      EXPECT_EQ(fpga().read32(SimBoardFpga::kIntFlags), bit);
      EXPECT_EQ(fpga().read32(SimBoardFpga::kIntFlags), 0u);

      fpga().write32(SimBoardFpga::kIntEnable, bit);
      m_chip->latchIntFlags(bit);
      ASSERT_EQ(s_isr.flags.size(), 1u);
      EXPECT_EQ(s_isr.flags[0], bit);
      // The routine's read took the bit: the next latch raises the line anew.
      EXPECT_EQ(m_chip->intFlags(), 0u);
      m_chip->latchIntFlags(bit);
      EXPECT_EQ(s_isr.flags.size(), 2u);
    });
  }
}

// An enable written while a latched bit waits raises the line at once;
// the bits that are not latched (the Sercos III ones) are not taken.
TEST_F(FpgaInt, EnableOfAWaitingBitRaisesTheLine) {
  make(0);
  host::runInTaskFn([&] {
    m_chip->latchIntFlags(0x1000 | SimBoardFpga::kFlagSercosInt0 | SimBoardFpga::kFlagSercosDma | 0x2);
    EXPECT_EQ(m_chip->intFlags(), 0x1000u);
    EXPECT_TRUE(s_isr.flags.empty());
    fpga().write32(SimBoardFpga::kIntEnable, 0x1000);
    ASSERT_EQ(s_isr.flags.size(), 1u);
    EXPECT_EQ(s_isr.flags[0], 0x1000u);
    fpga().write32(SimBoardFpga::kIntEnable, 0);
  });
}

// The shell word: its latchable bits at the next tick, the word cleared.
TEST_F(FpgaInt, ShellWordLatchesAtTheNextTick) {
  make(0);
  host::runInTaskFn([&] {
    fpga().write32(SimBoardFpga::kIntEnable, 0x200);
    g_ulSimFpgaIntRaise = 0x1F3F;
    EXPECT_EQ(m_chip->intFlags(), 0u);
    host::vclockAdvance(1);
    EXPECT_EQ(g_ulSimFpgaIntRaise, 0u);
    // The enabled input 1 raised the line; its routine read every bit.
    ASSERT_EQ(s_isr.flags.size(), 1u);
    EXPECT_EQ(s_isr.flags[0], 0x1F30u);
    EXPECT_EQ(m_chip->intFlags(), 0u);
    fpga().write32(SimBoardFpga::kIntEnable, 0);
  });
}

// The board without the Sercos III core has no interrupt block: nothing
// latches and the line stays down.
TEST_F(FpgaInt, BoardWithoutTheBlockLatchesNothing) {
  make(1);
  host::runInTaskFn([&] {
    m_chip->latchIntFlags(0x1F30);
    EXPECT_EQ(m_chip->intFlags(), 0u);
    host::vclockAdvance(1);
    EXPECT_TRUE(s_isr.flags.empty());
  });
}
