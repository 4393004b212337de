// The simulated 16550 at COM2 through port I/O on the virtual clock: the
// character time by the line settings, the interrupt sources by priority
// and their clearing, OUT2 gating the line, overrun, and the line side on
// the port's pseudo-terminal.
#include "SimUart.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "Board.h"
#include "intLib.h"
#include "kernelHost.h"
#include "portIo.h"
#include "sysLib.h"
#include "taskLib.h"
#include "ttyDrv.h"

namespace {

constexpr uint32_t kBase = 0x2F8;

class Uart : public ::testing::Test {
 protected:
  void SetUp() override {
    if (host::kernelClockMode() != host::ClockMode::Virtual) { GTEST_SKIP() << "steps the virtual clock"; }
    m_nvram = ::testing::TempDir() + "simuart-nvram-" + std::to_string(getpid());
    m_board = Board::create(*boardVariant(0), m_nvram.c_str());
    ASSERT_NE(m_board, nullptr);
    m_uart = m_board->chip<SimUart>("COM2");
    ASSERT_NE(m_uart, nullptr);
    m_rate = sysClkRateGet();
    host::runInTaskFn([] { sysClkRateSet(4000); });
  }
  void TearDown() override {
    if (!m_board) return;
    host::runInTaskFn([this] { sysClkRateSet(m_rate); });
    for (const std::string& v : m_board->takeViolations()) ADD_FAILURE() << v;
    m_board.reset();
    std::remove(m_nvram.c_str());
    std::remove((m_nvram + ".cmos").c_str());
  }
  static void Out(uint32_t off, uint8_t v) { sysOutByte(kBase + off, v); }
  static uint8_t In(uint32_t off) { return sysInByte(kBase + off); }
  static void Divisor(uint16_t d) {
    const uint8_t lcr = In(SimUart::kLcr);
    Out(SimUart::kLcr, lcr | 0x80);
    Out(SimUart::kData, d & 0xFF);
    Out(SimUart::kIer, d >> 8);
    Out(SimUart::kLcr, lcr);
  }
  void Receive(const std::string& s) {
    m_uart->receive(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(s.data()), s.size()));
  }

  std::string m_nvram;
  std::unique_ptr<Board> m_board;
  SimUart* m_uart = nullptr;
  int m_rate = 0;
};

// A byte leaves one character time after it entered the shift register:
// start bit, data bits, parity, stop bits at 1.8432 MHz / 16 / divisor
// (1200 baud: 833.3 us a bit, ticks of 250 us).
TEST_F(Uart, AByteTakesItsCharacterTime) {
  struct Case {
    uint8_t lcr;
    uint16_t divisor;
    int ticksNotYet, ticksSent;
  } const cases[] = {
      {0x03, 96, 33, 34},  // 8N1: 10 bits, 8333 us
      {0x1B, 96, 36, 37},  // 8E1: 11 bits, 9167 us
      {0x07, 96, 36, 37},  // 8N2: 11 bits
      {0x1F, 96, 39, 40},  // 8E2: 12 bits, 10000 us
      {0x02, 96, 29, 30},  // 7N1: 9 bits, 7500 us
      {0x03, 12, 4, 5},    // 9600 8N1: 1042 us
  };
  for (const Case& c : cases) {
    host::runInTaskFn([&] {
      const size_t before = m_uart->sent().size();
      Out(SimUart::kLcr, c.lcr);
      Divisor(c.divisor);
      Out(SimUart::kData, 'x');
      EXPECT_EQ(In(SimUart::kLsr) & (SimUart::kLsrThre | SimUart::kLsrTemt), SimUart::kLsrThre);
      host::vclockAdvance(c.ticksNotYet);
      EXPECT_EQ(m_uart->sent().size(), before) << std::hex << int(c.lcr);
      host::vclockAdvance(c.ticksSent - c.ticksNotYet);
      EXPECT_EQ(m_uart->sent().size(), before + 1) << std::hex << int(c.lcr);
      EXPECT_NE(In(SimUart::kLsr) & SimUart::kLsrTemt, 0);
    });
  }
}

// The sources come out of IIR by priority, each cleared as the chip
// clears it: line status by LSR, data by reading it, THR empty by the IIR
// read that shows it, modem status by MSR.
TEST_F(Uart, InterruptSourcesComeByPriority) {
  host::runInTaskFn([this] {
    Out(SimUart::kIir, 0x01);  // FIFOs on, trigger 1
    m_uart->framingErrorNext();
    Receive("a");
    host::vclockAdvance(5);
    m_uart->setModemInputs(true, false, false, false);
    Out(SimUart::kIer, 0x0F);
    EXPECT_EQ(In(SimUart::kIir), 0xC6);
    EXPECT_EQ(In(SimUart::kLsr) & (SimUart::kLsrFraming | SimUart::kLsrDataReady),
              SimUart::kLsrFraming | SimUart::kLsrDataReady);
    EXPECT_EQ(In(SimUart::kLsr) & SimUart::kLsrFraming, 0) << "read clears it";
    EXPECT_EQ(In(SimUart::kIir), 0xC4);
    EXPECT_EQ(In(SimUart::kData), 'a');
    EXPECT_EQ(In(SimUart::kIir), 0xC2);
    EXPECT_EQ(In(SimUart::kIir), 0xC0) << "THR empty cleared by the read that showed it";
    EXPECT_EQ(In(SimUart::kMsr), 0x11);
    EXPECT_EQ(In(SimUart::kIir), 0xC1);
    EXPECT_EQ(In(SimUart::kMsr), 0x10);

    // Below the trigger a byte waits for the character time-out.
    Out(SimUart::kIir, 0x81);  // trigger 8
    Receive("bc");
    host::vclockAdvance(10);
    EXPECT_EQ(In(SimUart::kIir), 0xC1);
    host::vclockAdvance(20);
    EXPECT_EQ(In(SimUart::kIir), 0xCC);
    In(SimUart::kData);
    In(SimUart::kData);
    EXPECT_EQ(In(SimUart::kIir), 0xC1);
  });
}

// OUT2 gates the interrupt onto the controller line; a byte arriving at a
// full receiver is lost with the overrun bit.
int s_iInterrupts = 0;
void CountInterrupt(int) {
  ++s_iInterrupts;
  for (int i = 0; i < 8 && !(sysInByte(kBase + SimUart::kIir) & 0x01); ++i) sysInByte(kBase + SimUart::kData);
}

TEST_F(Uart, Out2GatesTheLineAndAFullReceiverOverruns) {
  host::runInTaskFn([this] {
    intConnect(INUM_TO_IVEC(3 + sysVectorIRQ0), reinterpret_cast<VOIDFUNCPTR>(&CountInterrupt), 0);
    sysIntEnablePIC(3);
    Out(SimUart::kMcr, 0x03);
    host::vclockAdvance(1);  // what an earlier chip on the line left pending
    s_iInterrupts = 0;
    Out(SimUart::kIer, 0x01);
    Receive("a");
    host::vclockAdvance(6);
    EXPECT_EQ(s_iInterrupts, 0);
    In(SimUart::kData);
    Out(SimUart::kMcr, 0x0B);
    Receive("b");
    host::vclockAdvance(6);
    EXPECT_EQ(s_iInterrupts, 1);

    Out(SimUart::kIer, 0x00);
    Receive("cd");
    host::vclockAdvance(12);
    EXPECT_EQ(In(SimUart::kLsr) & (SimUart::kLsrOverrun | SimUart::kLsrDataReady),
              SimUart::kLsrOverrun | SimUart::kLsrDataReady);
    EXPECT_EQ(In(SimUart::kData), 'c');
    intDisconnect(INUM_TO_IVEC(3 + sysVectorIRQ0), reinterpret_cast<VOIDFUNCPTR>(&CountInterrupt), 0);
  });
}

// Wired two-wire, the receiver hears the own byte only while RTS is clear
// (the transceiver drives the bus).
TEST_F(Uart, TwoWireHearsItsOwnBytesWhileDriving) {
  m_uart->setTwoWire(true);
  host::runInTaskFn([this] {
    Out(SimUart::kMcr, 0x0B);  // RTS set: receiving
    Out(SimUart::kData, 'r');
    host::vclockAdvance(6);
    EXPECT_EQ(In(SimUart::kLsr) & SimUart::kLsrDataReady, 0);
    Out(SimUart::kMcr, 0x09);
    Out(SimUart::kData, 'd');
    host::vclockAdvance(6);
    EXPECT_EQ(In(SimUart::kLsr) & SimUart::kLsrDataReady, SimUart::kLsrDataReady);
    EXPECT_EQ(In(SimUart::kData), 'd');
  });
}

// The line side on the port's pseudo-terminal: what the other end sends
// arrives in the receiver, what leaves the shift register reaches it, the
// modem inputs are the line's.
TEST_F(Uart, TheLineIsThePortsPseudoTerminal) {
  ASSERT_TRUE(host::ttyStart(2, 1));
  ASSERT_EQ(host::boardAttachSerialLines(*m_board), 1);  // COM1's port has its own device
  const int fd = ::open(host::ttySlavePath(1), O_RDWR | O_NOCTTY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, "hi", 2), 2);
  host::ttySetCts(1, true);
  host::runInTaskFn([this] {
    Out(SimUart::kIir, 0x01);
    // Host time for the bytes to cross the pseudo-terminal, then the line.
    for (int i = 0; i < 5000 && !(In(SimUart::kLsr) & SimUart::kLsrDataReady); ++i) {
      usleep(1000);
      host::vclockAdvance(1);
    }
    host::vclockAdvance(10);
    EXPECT_EQ(In(SimUart::kData), 'h');
    EXPECT_EQ(In(SimUart::kData), 'i');
    EXPECT_EQ(In(SimUart::kMsr) & 0x10, 0x10);
    Out(SimUart::kData, 'o');
    host::vclockAdvance(6);
  });
  pollfd p{fd, POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 5000), 1);
  char c = 0;
  EXPECT_EQ(::read(fd, &c, 1), 1);
  EXPECT_EQ(c, 'o');
  ::close(fd);
  host::ttyStop();
}

}  // namespace
