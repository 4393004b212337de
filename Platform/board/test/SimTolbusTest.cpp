// The board FPGA's Tolbus blocks as storage: what the driver writes in
// the block's own width stays and shows on the test side, what the test
// side sets is read in any width, and every other write, and every access
// outside the defined words, is recorded.
#include "SimTolbus.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "Board.h"
#include "SimBoardFpga.h"
#include "regAccess.h"

namespace {

using A = SimTolbus::Area;

class TolbusBlocks : public ::testing::Test {
 protected:
  void Build(int hwType) {
    char tmpl[] = "/tmp/simtolbus-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    m_dir = tmpl;
    m_board = Board::create(*boardVariant(hwType), (m_dir + "/nvram").c_str());
    ASSERT_NE(m_board, nullptr);
    m_pFpga = m_board->chip<SimBoardFpga>("board FPGA");
    ASSERT_NE(m_pFpga, nullptr);
    m_fpga = RegWindow(m_board->chipAddress(*m_pFpga));
  }
  void TearDown() override {
    if (m_board) {
      for (const std::string& v : m_board->takeViolations()) ADD_FAILURE() << v;
    }
    m_board.reset();
    if (!m_dir.empty()) std::system(("rm -rf " + m_dir).c_str());
  }
  size_t Violations() { return m_board->takeViolations().size(); }

  std::string m_dir;
  std::unique_ptr<Board> m_board;
  SimBoardFpga* m_pFpga = nullptr;
  RegWindow m_fpga;
};

TEST_F(TolbusBlocks, WordWritesStayAndReadsOfAnyWidthAreAnswered) {
  Build(0);
  struct Case {
    const char* pcName;
    uint32_t ulOff;  // in the window
    unsigned uCh;
    A area;
    uint32_t ulLocal;
  } const aCases[] = {
      {"channel 0 transmit, service slot", 0x400, 0, A::Transmit, 0},
      {"channel 0 transmit, last word", 0x4FE, 0, A::Transmit, 0xFE},
      {"channel 0 receive", 0x522, 0, A::Receive, 0x22},
      {"channel 0 control", 0x600, 0, A::Registers, SimTolbus::kControl},
      {"channel 0 configuration word of slot 3", 0x614, 0, A::Registers, SimTolbus::kModuleConfig + 12},
      {"channel 1 transmit", 0x940, 1, A::Transmit, 0x40},
      {"channel 1 receive, last word", 0xAFE, 1, A::Receive, 0xFE},
      {"channel 1 service status", 0xB06, 1, A::Registers, SimTolbus::kServiceStatus},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.pcName);
    m_fpga.write16(c.ulOff, 0xA55A);
    EXPECT_EQ(0xA55A, m_pFpga->tolbus([&](SimTolbus& t) { return t.word(c.uCh, c.area, c.ulLocal); }));
    EXPECT_EQ(0xA55A, m_fpga.read16(c.ulOff));
    EXPECT_EQ(0x5A, m_fpga.read8(c.ulOff));
    EXPECT_EQ(0xA5, m_fpga.read8(c.ulOff + 1));
    // The other channel's same word is not this one.
    EXPECT_EQ(0, m_pFpga->tolbus([&](SimTolbus& t) { return t.word(1 - c.uCh, c.area, c.ulLocal); }));
  }
  // The test side sets, the driver reads, also 32 bits and odd offsets.
  m_pFpga->tolbus([](SimTolbus& t) { t.setBytes(0, A::Receive, 4, {0x11, 0x22, 0x33, 0x44}); });
  EXPECT_EQ(0x44332211u, m_fpga.read32(0x504));
  EXPECT_EQ(0x3322, m_fpga.read16(0x505));
  m_pFpga->tolbus([](SimTolbus& t) { t.setWord(1, A::Registers, SimTolbus::kError, 0x0081); });
  EXPECT_EQ(0x0081, m_fpga.read16(0xB02));
}

TEST_F(TolbusBlocks, WritesOfAnotherWidthAreRefused) {
  Build(0);
  struct Case {
    const char* pcName;
    uint32_t ulOff;
    unsigned uWidth;
  } const aCases[] = {
      {"a byte into a telegram", 0x404, 1},     {"32 bits into a telegram", 0x404, 4},
      {"a word at an odd offset", 0x405, 2},    {"a byte into a register word", 0x600, 1},
      {"32 bits into the registers", 0xB00, 4}, {"16 bits into a touch-probe word", 0x770, 2},
      {"a byte into a capture counter", 0xC80, 1},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.pcName);
    if (c.uWidth == 1) m_fpga.write8(c.ulOff, 0x7E);
    if (c.uWidth == 2) m_fpga.write16(c.ulOff, 0x7E7E);
    if (c.uWidth == 4) m_fpga.write32(c.ulOff, 0x7E7E7E7E);
    EXPECT_EQ(1u, Violations());
    EXPECT_EQ(0u, m_fpga.read32(c.ulOff & ~3u)) << "nothing stored";
  }
}

TEST_F(TolbusBlocks, TouchProbeModulesTakeTheirWords) {
  Build(0);
  // Module m of channel c at 0x700 / 0xC00 + 128 m: counters, then the
  // edge, start, flag and reset words.
  m_fpga.write32(0x700 + 128 * 3 + 0x3C, 0x12345678);
  m_fpga.write32(0xC00 + 128 * 1 + 0x7C, 0x0000000F);
  EXPECT_EQ(0x12345678u, m_fpga.read32(0x8BC));
  EXPECT_EQ(0x5678, m_fpga.read16(0x8BC));
  EXPECT_EQ(0x0000000Fu, m_fpga.read32(0xCFC));
  const std::vector<uint8_t> v =
      m_pFpga->tolbus([](SimTolbus& t) { return t.bytes(1, A::MessIn, 128 + 0x7C, 4); });
  EXPECT_EQ((std::vector<uint8_t>{0x0F, 0, 0, 0}), v);
}

TEST_F(TolbusBlocks, WhatTheBlocksDoNotDefineIsRecorded) {
  Build(0);
  // Past the register words, between the counters and the control words
  // of a touch-probe module (0 and 2 of channel 0, 2 of channel 1).
  for (uint32_t ulOff : {0x618u, 0xB80u, 0x740u, 0x76Cu, 0x840u, 0xD50u}) {
    SCOPED_TRACE(ulOff);
    m_fpga.read16(ulOff);
    EXPECT_EQ(1u, Violations());
    m_fpga.write16(ulOff, 1);
    EXPECT_EQ(1u, Violations());
  }
  // A read across the end of an area is none of its words either.
  m_fpga.read32(0x4FE);
  EXPECT_EQ(1u, Violations());
}

TEST_F(TolbusBlocks, TheOtherBoardHasNoTolbus) {
  Build(1);
  m_fpga.read16(0x400);
  m_fpga.write16(0xB00, 3);
  EXPECT_EQ(2u, Violations());
}

}  // namespace

// A broken bus shows in the board FPGA's error word with its event bit.
TEST_F(TolbusBlocks, ABrokenBusRaisesTheFpgaErrorBitOfItsChannel) {
  Build(0);
  EXPECT_EQ(m_fpga.read32(SimMasterEncoder::kErrorValue) & 0x60000u, 0u);
  g_ulSimTolbusBusError = 2;
  EXPECT_EQ(m_fpga.read32(SimMasterEncoder::kErrorValue) & 0x60000u, 0x40000u);
  EXPECT_EQ(m_fpga.read32(SimMasterEncoder::kEvent) & 0x8u, 0x8u);
  g_ulSimTolbusBusError = 0;
}

// A slot's words are the terminal's: the enable reads back only while a
// terminal answers at the slot's destination, the error word carries
// what it reports in the bits the mask lets through, and the channel's
// FPGA error bit stands while it does.
TEST_F(TolbusBlocks, TheSlotWordsAreWhatTheTerminalAtTheDestinationMakesThem) {
  Build(0);
  m_pFpga->tolbus([](SimTolbus& t) { t.configure({{0, 2, SimTolbusTerminal::Kind::Dio, 0x0105}}); });
  const uint32_t ulConfig1 = 0x600 + SimTolbus::kModuleConfig + 4, ulError1 = 0x600 + SimTolbus::kModuleError + 4;
  struct Case {
    const char* pcWhat;
    uint8_t ucDestination;
    uint16_t uwConfig;
    uint32_t ulErrorAddress, ulErrorBits;
    uint16_t uwConfigRead, uwErrorRead;
    uint32_t ulFpga;
  } const aCases[] = {
      {"nobody at 3", 3, 0x0031, 2, 0x33, 0x0030, 0, 0},
      {"terminal at 2, no error", 2, 0x0031, 0, 0x33, 0x0031, 0, 0},
      {"terminal at 2 reports", 2, 0x0011, 2, 0x33, 0x0011, 0x13, 0x80000},
      {"another address reports", 2, 0x0031, 5, 0x33, 0x0031, 0, 0},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.pcWhat);
    m_fpga.write16(0x400 + 64, c.ucDestination);
    g_ulSimTolbusErrorAddress = c.ulErrorAddress;
    g_ulSimTolbusErrorBits = c.ulErrorBits;
    m_fpga.write16(ulConfig1, c.uwConfig);
    EXPECT_EQ(m_fpga.read16(ulConfig1), c.uwConfigRead);
    EXPECT_EQ(m_fpga.read16(ulError1), c.uwErrorRead);
    EXPECT_EQ(m_pFpga->tolbus([](SimTolbus& t) { return t.busErrors(); }), c.ulFpga);
  }
  g_ulSimTolbusErrorAddress = g_ulSimTolbusErrorBits = 0;
}

namespace {

// A digital terminal's flagged outputs: in its output status word and
// module status, and in its error word while its configuration lets
// output faults through.
TEST_F(TolbusBlocks, ADigitalTerminalFlagsItsOutputFaults) {
  Build(0);
  m_pFpga->tolbus([](SimTolbus& t) { t.configure({{0, 2, SimTolbusTerminal::Kind::Dio, 0x0105}}); });
  const uint32_t ulConfig1 = 0x600 + SimTolbus::kModuleConfig + 4, ulError1 = 0x600 + SimTolbus::kModuleError + 4;
  struct Case {
    const char* pcWhat;
    uint32_t ulAddress, ulOverload, ulOpenload;
    uint16_t uwConfig;
    uint8_t ucModuleStatus;
    uint16_t uwOutputStatus, uwError;
    uint32_t ulFpga;
  } const aCases[] = {
      {"none", 2, 0, 0, 0x0081, 0x01, 0, 0, 0},
      {"overload on outputs on only", 2, 0x0006, 0, 0x0081, 0x83, 0x0002, 0x80, 0x80000},
      {"overload on outputs off", 2, 0x0004, 0, 0x0081, 0x01, 0, 0, 0},
      {"open load, not let through", 2, 0, 0x0100, 0x0001, 0x81, 0x0100, 0, 0},
      {"another terminal", 5, 0x0003, 0x0100, 0x0081, 0x01, 0, 0, 0},
  };
  m_fpga.write16(0x400 + 64, 2);
  m_fpga.write16(0x400 + 64 + 4, 0x0003);
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.pcWhat);
    g_ulSimTolbusOutAddress = c.ulAddress;
    g_ulSimTolbusOverload = c.ulOverload;
    g_ulSimTolbusOpenload = c.ulOpenload;
    // The enabling write exchanges the slot's telegrams.
    m_fpga.write16(ulConfig1, c.uwConfig);
    EXPECT_EQ(m_fpga.read8(0x500 + 64 + 4), c.ucModuleStatus);
    EXPECT_EQ(m_fpga.read8(0x500 + 64 + 5) | m_fpga.read8(0x500 + 64 + 6) << 8, c.uwOutputStatus);
    EXPECT_EQ(m_fpga.read16(ulError1), c.uwError);
    EXPECT_EQ(m_pFpga->tolbus([](SimTolbus& t) { return t.busErrors(); }), c.ulFpga);
  }
  g_ulSimTolbusOutAddress = g_ulSimTolbusOverload = g_ulSimTolbusOpenload = 0;
  EXPECT_NE(m_pFpga->tolbus([](SimTolbus& t) { return t.describe(); }).find("    outputs 0x0003\n"), std::string::npos);
}

}  // namespace

namespace {

uint32_t Read32(const SimTolbus& t, uint32_t ulOff) {
  uint32_t ul = 0;
  EXPECT_TRUE(t.read(ulOff, 4, &ul)) << ulOff;
  return ul;
}

void Write32(SimTolbus& t, uint32_t ulOff, uint32_t ul) {
  bool bad = false;
  EXPECT_TRUE(t.write(ulOff, ul, 4, &bad)) << ulOff;
  EXPECT_FALSE(bad) << ulOff;
}

// Slot 1 of channel 0 talks to the touch-probe terminal at address 3,
// slot 0 to a plain digital terminal at 1: the module of slot 1 latches
// the armed inputs' selected edges, counts to the next cycle start and
// flags them until the flags are read or reset; the plain terminal's
// module latches nothing.
TEST(TolbusProbeLatch, ArmedInputsLatchTheirEdgeAndCountToTheNextCycleStart) {
  SimTolbus t;
  t.configure({{0, 3, SimTolbusTerminal::Kind::DioTP, 0x0107}, {0, 1, SimTolbusTerminal::Kind::Dio, 0x0105}});
  bool bad = false;
  ASSERT_TRUE(t.write(0x400 + 32 + 32, 3, 2, &bad));
  ASSERT_TRUE(t.write(0x400 + 32, 1, 2, &bad));
  constexpr uint32_t kBlock1 = 0x700 + 128, kBlock0 = 0x700;
  // Input 0 on its rising edge, input 1 on its falling one.
  Write32(t, kBlock1 + 0x70, 0x0002);
  Write32(t, kBlock1 + 0x74, 0x0003);
  Write32(t, kBlock0 + 0x74, 0x0001);
  g_ulSimTolbusInAddress = 3;
  t.advanceTo(1000000);
  t.cycleStarted(1000000);
  g_ulSimTolbusIn = 0x0003;
  t.advanceTo(1300000);
  EXPECT_EQ(t.probeEvents(), 0x200u);
  t.advanceTo(1500000);
  EXPECT_EQ(Read32(t, kBlock1 + 0x00) & 0xFFFF, 20u) << "counting";
  t.cycleStarted(2000000);
  t.advanceTo(2500000);
  EXPECT_EQ(Read32(t, kBlock1 + 0x00) & 0xFFFF, 70u) << "held at the cycle start";
  EXPECT_EQ(Read32(t, kBlock1 + 0x78), 0x0001u);
  EXPECT_EQ(Read32(t, kBlock1 + 0x78), 0u) << "handed over";
  EXPECT_EQ(t.probeEvents(), 0u);
  // Input 1's falling edge, then its reset: no flag left.
  g_ulSimTolbusIn = 0x0001;
  t.advanceTo(2600000);
  EXPECT_EQ(t.probeEvents(), 0x200u);
  Write32(t, kBlock1 + 0x7C, 0x0002);
  EXPECT_EQ(t.probeEvents(), 0u);
  // Input 0 was disarmed by its edge: a second one latches nothing.
  g_ulSimTolbusIn = 0;
  t.advanceTo(2700000);
  g_ulSimTolbusIn = 0x0001;
  t.advanceTo(2800000);
  EXPECT_EQ(t.probeEvents(), 0u);
  // The plain terminal's lines.
  g_ulSimTolbusInAddress = 1;
  t.advanceTo(2900000);
  EXPECT_EQ(t.probeEvents(), 0u);
  EXPECT_EQ(Read32(t, kBlock0 + 0x78), 0u);
  g_ulSimTolbusInAddress = g_ulSimTolbusIn = 0;
}

}  // namespace
