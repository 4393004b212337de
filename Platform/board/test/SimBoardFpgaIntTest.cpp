// The board FPGA's interrupt flags: the field-bus, fast-input and fast
// analog sources latch their bits until the next read of the flag word,
// the line rises when an enabled bit is new, and the shell word latches
// its bits at the next tick. The Sercos III bits follow their sources
// (SimSercos3CoreTest). The fast inputs latch theirs on their selected
// edges; the touch probes beside them capture an edge with its distance
// to the next Sercos cycle start.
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
#include "sysLib.h"
#include "tickLib.h"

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
    g_ulSimFastIn = 0;
    g_ulSimTouchProbeIn = 0;
    if (m_rate != 0) sysClkRateSet(m_rate);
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
  int m_rate = 0;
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

// The shell's fast-input lines: each change is an edge at the next tick;
// the selected edge (0x024 bit k + 4: 1 rising, 0 falling) of an enabled
// input latches 0x100 << k, a disabled input's latches nothing.
TEST_F(FpgaInt, FastInputEdgesLatchTheirEnabledFlag) {
  make(0);
  host::runInTaskFn([&] {
    // Inputs 0 and 2 rising, 1 and 3 falling; input 3 not enabled.
    fpga().write16(SimBoardFastIn::kFastEdge, 0x50);
    fpga().write32(SimBoardFpga::kIntEnable, 0x700);
    const struct {
      uint32_t lines;
      uint32_t flags;  // the routine's read, 0: no run
      uint32_t word;   // 0x020 afterwards
    } steps[] = {
        {0x1, 0x100, 0x10}, {0x0, 0, 0x00}, {0x2, 0, 0x20},  {0x0, 0x200, 0x00},
        {0x5, 0x500, 0x50}, {0x8, 0, 0x80}, {0x0, 0, 0x00},
    };
    for (const auto& st : steps) {
      SCOPED_TRACE(st.lines);
      s_isr.flags.clear();
      g_ulSimFastIn = st.lines;
      host::vclockAdvance(1);
      EXPECT_EQ(s_isr.flags, st.flags ? std::vector<uint32_t>{st.flags} : std::vector<uint32_t>{});
      EXPECT_EQ(fpga().read8(SimBoardFastIn::kFastValue), st.word);
    }
    EXPECT_EQ(m_chip->intFlags(), 0u);
    // The edge and filter words keep what is written; the lines are the
    // board's.
    fpga().write16(SimBoardFastIn::kFastFilter, 0xF0);
    EXPECT_EQ(fpga().read32(SimBoardFastIn::kFastFilter), 0xF0u);
    EXPECT_EQ(fpga().read32(SimBoardFastIn::kFastEdge), 0x50u);
    fpga().write16(SimBoardFastIn::kFastValue, 0xF0);
    fpga().write32(SimBoardFpga::kIntEnable, 0);
  });
  EXPECT_EQ(m_board->takeViolations().size(), 1u);
}

// An armed channel's selected edge sets its flag and the event bit and
// counts 10 us ticks until the next cycle start: an edge 300 us after a
// start in a 1 ms cycle reads 70. The flags' read hands them over; an
// unarmed channel and the other edge capture nothing; reset disarms.
TEST_F(FpgaInt, TouchProbeCountsFromTheEdgeToTheNextCycleStart) {
  make(0);
  m_rate = sysClkRateGet();
  host::runInTaskFn([&] {
    ASSERT_EQ(sysClkRateSet(10000), 0);  // 100 us a tick
    host::vclockAdvance(1);
    // Channel 2 on its rising edge, channel 3 on its falling one.
    fpga().write16(SimBoardFastIn::kProbeEdge, 0x8);
    fpga().write16(SimBoardFastIn::kProbeStart, 0xC);
    m_chip->sercosCycleStarted(tick64Get(), -1);
    host::vclockAdvance(3);
    m_chip->setTouchProbeLines(0x6);  // channel 1 is not armed
    EXPECT_EQ(fpga().read16(SimBoardFastIn::kProbeValue), 0x6u);
    EXPECT_EQ(fpga().read32(SimMasterEncoder::kEvent), SimBoardFastIn::kEventTouchProbe);
    host::vclockAdvance(7);
    m_chip->sercosCycleStarted(tick64Get(), -1);
    host::vclockAdvance(4);
    EXPECT_EQ(fpga().read16(SimBoardFastIn::kCaptureCounter + 4 * 2), 70u);
    EXPECT_EQ(fpga().read32(SimBoardFastIn::kCaptureCounter + 4 * 1), 0u);
    EXPECT_EQ(fpga().read16(SimBoardFastIn::kProbeStart), 0x8u) << "channel 2 disarmed by its capture";
    EXPECT_EQ(fpga().read16(SimBoardFastIn::kProbeFlag), 0x4u);
    EXPECT_EQ(fpga().read16(SimBoardFastIn::kProbeFlag), 0u);
    EXPECT_EQ(fpga().read32(SimMasterEncoder::kEvent), 0u);
    // Channel 3 rises (not its edge), then falls; reset clears its flag.
    m_chip->setTouchProbeLines(0xE);
    EXPECT_EQ(m_chip->fastIn([](SimBoardFastIn& f) { return f.flags(); }), 0u);
    m_chip->setTouchProbeLines(0x6);
    EXPECT_EQ(m_chip->fastIn([](SimBoardFastIn& f) { return f.flags(); }), 0x8u);
    fpga().write16(SimBoardFastIn::kProbeReset, 0x8);
    EXPECT_EQ(fpga().read32(SimMasterEncoder::kEvent), 0u);
    // Re-armed, the shell's line makes the edge at the next tick.
    fpga().write16(SimBoardFastIn::kProbeStart, 0x4);
    g_ulSimTouchProbeIn = 0x2;  // channel 2 falls
    host::vclockAdvance(1);
    EXPECT_EQ(m_chip->fastIn([](SimBoardFastIn& f) { return f.flags(); }), 0u);
    g_ulSimTouchProbeIn = 0x6;
    EXPECT_EQ(m_chip->fastIn([](SimBoardFastIn& f) { return f.flags(); }), 0u);
    host::vclockAdvance(1);
    EXPECT_EQ(fpga().read16(SimBoardFastIn::kProbeFlag), 0x4u);
  });
}
