// The UART driver over the board's simulated 16550 at COM2, on the
// virtual clock: the port's set-up, the requests and their registers, the
// bytes both ways through the tty device, the RS485 two-wire echo and
// direction, the transmit burst in interrupt and auto-poll mode, line
// errors, a board without the UART, the server priority and the counters.
#include "I8250.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Board.h"
#include "Diag.h"
#include "Kel7Identifizierbar.h"
#include "SimUart.h"
#include "UartBench.h"
#include "iosLib.h"
#include "kernelHost.h"
#include "msgQLib.h"
#include "portIo.h"
#include "sysLib.h"
#include "taskLib.h"
#include "ttyDrv.h"

namespace {

using I8250 = UartBench;

// The port as the boot makes it: COM2's defaults, its device and server
// task; ports outside 1 to 4 are refused, and a device of the same name
// made before is taken over.
TEST_F(I8250, InitTakesThePortsDefaultsAndTakesOverItsDevice) {
  host::runInTaskFn([this] {
    static SIO_DRV_FUNCS s_funcs = {
        [](SIO_CHAN*, int, void*) { return 99; }, [](SIO_CHAN*) { return 0; },
        [](SIO_CHAN*, int, void*, void*) { return 0; }, [](SIO_CHAN*, char*) { return static_cast<int>(SIO_EAGAIN); },
        [](SIO_CHAN*, char) { return 0; }};
    static SIO_CHAN s_before = {&s_funcs};
    ASSERT_EQ(ttyDrv(), 0);
    ASSERT_EQ(ttyDevCreate("/tyCo/1", &s_before, 64, 64), 0);

    EXPECT_EQ(I8250Init(5, 0, 0, 0), -1);
    EXPECT_EQ(I8250Init(0, 0, 0, 0), -1);
    EXPECT_EQ(I8250Init(2, 0, 0, 0), 0);
    const I8250_CHAN* c = Com2();
    EXPECT_EQ(c->sio.pDrvFuncs, &I8250SioDrvFuncs);
    EXPECT_EQ(c->uwData, kCom2);
    EXPECT_EQ(c->uwLcr, kCom2 + 3);
    EXPECT_EQ(c->uwIid, kCom2 + 2);
    EXPECT_EQ(c->byIntLevel, 3);
    EXPECT_EQ(c->byChannelMode, SIO_MODE_INT);
    EXPECT_EQ(c->byRxTrigger, 8);
    EXPECT_EQ(c->cTxBurst, 1);
    EXPECT_EQ(taskNameToId("TskComSrv2"), c->tidServer);
    int iPrio = 0;
    EXPECT_EQ(taskPriorityGet(c->tidServer, &iPrio), OK);
    EXPECT_EQ(iPrio, 235);
    // The tty driver's mode request switched the receive interrupts on.
    EXPECT_EQ(m_uart->ier(), 0x0D);

    const int fd = vx::open("/tyCo/1", O_RDWR);
    ASSERT_GE(fd, 0);
    int iModes = 0;
    EXPECT_EQ(vx::ioctl(fd, SIO_AVAIL_MODES_GET, reinterpret_cast<intptr_t>(&iModes)), 0);
    EXPECT_EQ(iModes, 7);  // this driver's, not the device's before
    // The tty driver takes what this driver does not know.
    EXPECT_EQ(Ioctl(0x3000), SIO_ENOSYS);
    EXPECT_EQ(vx::ioctl(fd, 0x3000), -1);
    EXPECT_EQ(vx::ioctl(fd, FIOISATTY), 1);
    vx::close(fd);
  });
}

// Each request's result and what it leaves in the UART's registers and
// the channel; a refused request changes nothing.
TEST_F(I8250, RequestsSetTheRegistersTheyName) {
  struct Case {
    const char* name;
    std::function<void()> before;
    int request;
    intptr_t arg;
    int result;
    std::function<void()> check;
  };
  SimUart* u = m_uart;
  static int s_iOut = 0;
  const intptr_t out = reinterpret_cast<intptr_t>(&s_iOut);
  auto setDivisor = [](uint16_t d) {
    const uint8_t lcr = sysInByte(kCom2 + 3);
    sysOutByte(kCom2 + 3, lcr | 0x80);
    sysOutByte(kCom2 + 0, d & 0xFF);
    sysOutByte(kCom2 + 1, d >> 8);
    sysOutByte(kCom2 + 3, lcr);
  };
  const Case cases[] = {
      {"baud 9600", [&] { setDivisor(1); }, SIO_BAUD_SET, 9600, 0,
       [&] {
         EXPECT_EQ(u->divisor(), 12);
         EXPECT_EQ(sysInByte(kCom2 + 3) & 0x80, 0);
       }},
      {"baud 9601", [&] { setDivisor(6); }, SIO_BAUD_SET, 9601, SIO_EIO, [&] { EXPECT_EQ(u->divisor(), 6); }},
      {"baud 115200", nullptr, SIO_BAUD_SET, 115200, 0, [&] { EXPECT_EQ(u->divisor(), 1); }},
      {"baud get 12", [&] { setDivisor(12); }, SIO_BAUD_GET, out, 0, [&] { EXPECT_EQ(s_iOut, 9600); }},
      {"baud get 13", [&] { setDivisor(13); }, SIO_BAUD_GET, out, SIO_EIO, nullptr},
      {"options 7O2", nullptr, SIO_HW_OPTS_SET, CS7 | PARENB | PARODD | STOPB, 0,
       [&] {
         EXPECT_EQ(sysInByte(kCom2 + 3), 0x0E);
         EXPECT_EQ(Get(SIO_HW_OPTS_GET), CS7 | PARENB | PARODD | STOPB);
       }},
      {"options 8E1", nullptr, SIO_HW_OPTS_SET, CS8 | PARENB, 0, [&] { EXPECT_EQ(sysInByte(kCom2 + 3), 0x1B); }},
      {"options 5N1", nullptr, SIO_HW_OPTS_SET, CS5 | CLOCAL | CREAD, 0, [&] { EXPECT_EQ(sysInByte(kCom2 + 3), 0x00); }},
      {"mode poll", nullptr, SIO_MODE_SET, SIO_MODE_POLL, 0,
       [&] {
         EXPECT_EQ(u->ier(), 0);
         EXPECT_EQ(Get(SIO_MODE_GET), SIO_MODE_POLL);
       }},
      {"mode 3", nullptr, SIO_MODE_SET, 3, SIO_EIO, [&] { EXPECT_EQ(Get(SIO_MODE_GET), SIO_MODE_INT); }},
      {"interrupt mode without a line", [] { Com2()->byIntLevel = 0; }, SIO_MODE_SET, SIO_MODE_INT, SIO_EIO,
       [&] { Com2()->byIntLevel = 3; }},
      {"open without HUPCL", [] { sysOutByte(kCom2 + 4, 0); }, SIO_OPEN, 0, SIO_EIO,
       [&] { EXPECT_EQ(u->mcr(), 0); }},
      {"open", [] { Ioctl(SIO_HW_OPTS_SET, CS8 | HUPCL), sysOutByte(kCom2 + 4, 0x01); }, SIO_OPEN, 0, 0,
       [&] { EXPECT_EQ(u->mcr(), 0x0B); }},
      {"hang-up", [] { Ioctl(SIO_HW_OPTS_SET, CS8 | HUPCL); }, SIO_HUP, 0, 0, [&] { EXPECT_EQ(u->mcr(), 0x08); }},
      {"receive trigger 2", nullptr, SIO_RX_FIFO_SET, 2, 0,
       [&] {
         EXPECT_EQ(u->fcr(), 0x01);
         EXPECT_EQ(Get(SIO_RX_FIFO_GET), 2);
       }},
      {"receive trigger 14", nullptr, SIO_RX_FIFO_SET, 14, 0, [&] { EXPECT_EQ(u->fcr(), 0xC1); }},
      {"receive purge", [] { Ioctl(SIO_RX_FIFO_SET, 4); }, SIO_RX_FIFO_PURGE, 0, 0, [&] { EXPECT_EQ(u->fcr(), 0x43); }},
      {"transmit purge", nullptr, SIO_TX_FIFO_PURGE, 0, 0, [&] { EXPECT_EQ(u->fcr(), 0x85); }},
      {"both purged", [] { Com2()->ulEchoCount = 2; }, SIO_FIFO_PURGE, 0, 0,
       [&] {
         EXPECT_EQ(u->fcr(), 0x85);
         EXPECT_EQ(Com2()->ulEchoCount, 0u);
       }},
      {"two-wire, flush ticks 0", nullptr, SIO_TYPE_SET, 3, 0,
       [&] {
         EXPECT_EQ(Get(SIO_FLUSH_TICKS_GET), 4);
         EXPECT_EQ(Get(SIO_TYPE_GET), 3);
         EXPECT_EQ(u->fcr(), 0x87);
         EXPECT_NE(u->mcr() & 0x02, 0);
       }},
      {"two-wire, flush ticks 10", [] { Ioctl(SIO_FLUSH_TICKS_SET, 10); }, SIO_TYPE_SET, 3, 0,
       [&] { EXPECT_EQ(Get(SIO_FLUSH_TICKS_GET), 10); }},
      {"four-wire drives the line", [] { Ioctl(SIO_RTS_SET); }, SIO_TYPE_SET, 2, 0,
       [&] { EXPECT_EQ(u->mcr() & 0x02, 0); }},
      {"line type 4", nullptr, SIO_TYPE_SET, 4, SIO_EIO, [&] { EXPECT_EQ(Get(SIO_TYPE_GET), 0); }},
      {"RTS/CTS on RS485", [] { Ioctl(SIO_TYPE_SET, 2), sysOutByte(kCom2 + 4, 0x08); }, SIO_PROTOCOLTYPE_SET, 2,
       SIO_EPROTONOSUPPORT,
       [&] {
         EXPECT_EQ(u->mcr(), 0x08);
         EXPECT_EQ(Get(SIO_PROTOCOLTYPE_GET), 0);
       }},
      {"RTS/CTS on RS232", [] { sysOutByte(kCom2 + 4, 0x08); }, SIO_PROTOCOLTYPE_SET, 2, 0,
       [&] {
         EXPECT_EQ(u->mcr(), 0x0B);
         EXPECT_EQ(Get(SIO_PROTOCOLTYPE_GET), 2);
       }},
      {"XON/XOFF", nullptr, SIO_PROTOCOLTYPE_SET, 1, SIO_ENOPROTOOPT, [&] { EXPECT_EQ(Get(SIO_PROTOCOLTYPE_GET), 0); }},
      {"protocol 9", nullptr, SIO_PROTOCOLTYPE_SET, 9, SIO_ENOPROTOOPT, nullptr},
      {"no protocol", [] { Ioctl(SIO_PROTOCOLTYPE_SET, 2); }, SIO_PROTOCOLTYPE_SET, 0, 0,
       [&] {
         EXPECT_EQ(u->mcr() & 0x03, 0);
         EXPECT_EQ(Get(SIO_PROTOCOLTYPE_GET), 0);
       }},
      {"RTS clear", nullptr, SIO_RTS_CLEAR, 0, 0, [&] { EXPECT_EQ(u->mcr() & 0x02, 0); }},
      {"DTR clear", nullptr, SIO_DTR_CLEAR, 0, 0, [&] { EXPECT_EQ(u->mcr() & 0x01, 0); }},
      {"DTR set", [] { sysOutByte(kCom2 + 4, 0x08); }, SIO_DTR_SET, 0, 0, [&] { EXPECT_EQ(u->mcr(), 0x09); }},
      {"RTS set", [] { sysOutByte(kCom2 + 4, 0x08); }, SIO_RTS_SET, 0, 0, [&] { EXPECT_EQ(u->mcr(), 0x0A); }},
      {"modem inputs", [&] { u->setModemInputs(true, false, true, false); }, SIO_CTS_GET, out, 0,
       [&] {
         EXPECT_EQ(Get(SIO_CTS_GET), 1);
         EXPECT_EQ(Get(SIO_DSR_GET), 0);
         EXPECT_EQ(Get(SIO_RI_GET), 1);
         EXPECT_EQ(Get(SIO_DCD_GET), 0);
       }},
      {"a result without a place", nullptr, SIO_DCD_GET, 0, SIO_EIO, nullptr},
      {"modes", nullptr, SIO_AVAIL_MODES_GET, out, 0, [&] { EXPECT_EQ(s_iOut, 7); }},
      {"burst 2 with the FIFOs off", nullptr, SIO_TX_FIFO_SET, 2, SIO_EIO, [&] { EXPECT_EQ(Get(SIO_TX_FIFO_GET), 1); }},
      {"burst 16", [] { Ioctl(SIO_RX_FIFO_SET, 8); }, SIO_TX_FIFO_SET, 16, 0,
       [&] { EXPECT_EQ(Get(SIO_TX_FIFO_GET), 16); }},
      {"burst 17", [] { Ioctl(SIO_RX_FIFO_SET, 8); }, SIO_TX_FIFO_SET, 17, SIO_EIO,
       [&] { EXPECT_EQ(Get(SIO_TX_FIFO_GET), 1); }},
      {"burst -1", [] { Ioctl(SIO_RX_FIFO_SET, 8); }, SIO_TX_FIFO_SET, -1, SIO_EIO, nullptr},
      {"burst 0", nullptr, SIO_TX_FIFO_SET, 0, 0, [&] { EXPECT_EQ(Get(SIO_TX_FIFO_GET), 0); }},
      {"unknown request", nullptr, 0x3000, 0, SIO_ENOSYS, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host::runInTaskFn([&] {
      ASSERT_EQ(I8250Init(2, 0, 0, 0), 0);
      if (c.before) c.before();
      EXPECT_EQ(Ioctl(c.request, c.arg), c.result) << c.name;
      if (c.check) c.check();
    });
  }
}

// Bytes through the tty device: a byte leaves the line ten bit times
// after it entered the shift register (9600 8N1: 1.04 ms, 4.2 ticks at
// 4000 Hz); received bytes reach the device's read buffer.
TEST_F(I8250, BytesCrossTheLineAtItsRate) {
  host::runInTaskFn([this] {
    const int fd = OpenCom2();
    ASSERT_EQ(Ioctl(SIO_BAUD_SET, 9600), 0);
    ASSERT_EQ(Ioctl(SIO_HW_OPTS_SET, CS8), 0);
    ASSERT_EQ(vx::write(fd, "hello", 5), 5);
    host::vclockAdvance(4);
    EXPECT_EQ(Sent(), "");
    host::vclockAdvance(1);
    EXPECT_EQ(Sent(), "h");
    host::vclockAdvance(17);
    EXPECT_EQ(Sent(), "hello");
    EXPECT_EQ(TransmitByteCounter, 5u);
    // The transmitter idle, its interrupt still enabled: the next start
    // raises it again.
    EXPECT_EQ(m_uart->ier(), 0x0F);
    ASSERT_EQ(vx::write(fd, "!", 1), 1);
    host::vclockAdvance(5);
    EXPECT_EQ(Sent(), "hello!");

    Receive("abc");
    host::vclockAdvance(40);  // three bytes and the FIFO's time-out
    EXPECT_EQ(ReadAll(fd), "abc");
    EXPECT_EQ(ReceivedByteCounter, 3u);
    EXPECT_GT(ReceiveInterruptCounter, 0u);
    EXPECT_GT(TransmitInterruptCounter, 0u);
    vx::close(fd);
  });
}

// On a two-wire RS485 line the own bytes come back and are dropped; a
// byte from the other end is delivered, and the line returns to receive
// (RTS set) within the flush period after the last byte has left.
TEST_F(I8250, TwoWireDropsTheEchoAndTurnsTheLineAround) {
  m_uart->setTwoWire(true);
  host::runInTaskFn([this] {
    const int fd = OpenCom2();
    ASSERT_EQ(vx::ioctl(fd, SIO_TYPE_SET, 3), 0);
    host::vclockAdvance(2);
    EXPECT_NE(m_uart->mcr() & 0x02, 0) << "receiving";
    ASSERT_EQ(vx::write(fd, "abc", 3), 3);
    host::vclockAdvance(1);
    EXPECT_EQ(m_uart->mcr() & 0x02, 0) << "driving the bus";
    host::vclockAdvance(60);
    EXPECT_EQ(Sent(), "abc");
    EXPECT_EQ(ReadAll(fd), "") << "the echo is dropped";
    EXPECT_EQ(Com2()->ulEchoCount, 0u);
    const std::vector<SimUart::LineChange> rts = m_uart->rtsChanges();
    ASSERT_FALSE(rts.empty());
    EXPECT_TRUE(rts.back().on);
    EXPECT_LE(rts.back().tick - m_uart->lastSentTick(), 4u);

    Receive("Z");
    host::vclockAdvance(40);
    EXPECT_EQ(ReadAll(fd), "Z");
    vx::close(fd);
  });
}

// A burst of 0 sends nothing per transmit interrupt; in auto-poll mode
// the server task still sends one byte per pass.
TEST_F(I8250, BurstZeroStopsInterruptsButNotTheAutoPoll) {
  host::runInTaskFn([this] {
    const int fd = OpenCom2();
    ASSERT_EQ(Ioctl(SIO_TX_FIFO_SET, 0), 0);
    ASSERT_EQ(vx::write(fd, "abc", 3), 3);
    host::vclockAdvance(40);
    EXPECT_EQ(Sent(), "");
    EXPECT_EQ(TransmitByteCounter, 0u);

    ASSERT_EQ(Ioctl(SIO_MODE_SET, SIO_MODE_AUTOPOLL), 0);
    EXPECT_EQ(m_uart->ier(), 0);
    // The pass the mode change wakes, then one per tick.
    host::vclockAdvance(1);
    uint32_t ulBefore = TransmitByteCounter;
    EXPECT_GE(ulBefore, 1u);
    for (int i = 0; i < 2; ++i) {
      host::vclockAdvance(1);
      EXPECT_LE(TransmitByteCounter - ulBefore, 1u) << "one byte per pass";
      ulBefore = TransmitByteCounter;
    }
    host::vclockAdvance(20);
    EXPECT_EQ(Sent(), "abc");
    // Received bytes are fetched by the passes too.
    Receive("xy");
    host::vclockAdvance(12);
    EXPECT_EQ(ReadAll(fd), "xy");
    vx::close(fd);
  });
}

// A burst of 16 fills the transmit FIFO in one interrupt without losing a
// byte (the chip records a byte written to a full FIFO).
TEST_F(I8250, ABurstFillsTheFifoWithoutOverrun) {
  host::runInTaskFn([this] {
    const int fd = OpenCom2();
    ASSERT_EQ(Ioctl(SIO_RX_FIFO_SET, 8), 0);
    ASSERT_EQ(Ioctl(SIO_BAUD_SET, 115200), 0);
    ASSERT_EQ(Ioctl(SIO_TX_FIFO_SET, 16), 0);
    const std::string s = "0123456789abcdefghijklmnopqrstuvwxyz";
    ASSERT_EQ(vx::write(fd, s.data(), s.size()), static_cast<ssize_t>(s.size()));
    host::vclockAdvance(40);
    EXPECT_EQ(Sent(), s);
    EXPECT_LT(TransmitInterruptCounter, s.size() / 4) << "bytes go many per interrupt";
    vx::close(fd);
  });
}

// A framing error is a line-status interrupt: counted, and the port goes
// on receiving, the byte included.
TEST_F(I8250, ALineErrorIsCountedAndReceivingGoesOn) {
  host::runInTaskFn([this] {
    const int fd = OpenCom2();
    const uint32_t ulErrors = ErrorInterruptCounter;
    g_ulSimUartLineError = 2;
    Receive("a");
    host::vclockAdvance(30);
    EXPECT_EQ(g_ulSimUartLineError, 0u);
    EXPECT_EQ(ErrorInterruptCounter, ulErrors + 1);
    Receive("b");
    host::vclockAdvance(30);
    EXPECT_EQ(ReadAll(fd), "ab");
    EXPECT_EQ(ErrorInterruptCounter, ulErrors + 1);
    vx::close(fd);
  });
}

// Without the UART (MCR reads 0xFF): diagnosis 269 "COMPort2" on the
// controller's address, no task, no device.
TEST_F(I8250, APortWithoutUartGetsNoDevice) {
  m_board.reset();
  static const BoardVariant kBare = {97, "no UART", {}, {}, 0, {}, nullptr, nullptr, {}};
  Make(kBare);
  host::runInTaskFn([] {
    EXPECT_EQ(I8250Init(2, 0, 0, 0), -1);
    std::vector<S_DiagMessage> v;
    S_DiagMessage st;
    while (msgQReceive(g_pDiag->GetMsgQueue(), reinterpret_cast<char*>(&st), sizeof st, NO_WAIT) ==
           static_cast<ssize_t>(sizeof st))
      v.push_back(st);
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].lCode, 269);
    EXPECT_EQ(CL_Kel7Identifizierbar::StLogicalAddressToLogAdr(v[0].stSource), static_cast<int32_t>(0x82010000u));
    EXPECT_STREQ(v[0].acText, "COMPort2");
    EXPECT_EQ(taskNameToId("TskComSrv2"), TASK_ID_ERROR);
    EXPECT_EQ(vx::open("/tyCo/1", O_RDWR), -1);
  });
  const std::vector<std::string> v = m_board->takeViolations();
  ASSERT_FALSE(v.empty());  // the read of a port nobody answers
}

// The server priority by kind: stored for tasks made later and set on the
// task there is.
TEST_F(I8250, ServerPriorityReachesTheTask) {
  host::runInTaskFn([] {
    ASSERT_EQ(I8250Init(2, 0, 0, 0), 0);
    I8250SetComServerPrio(200);
    int iPrio = 0;
    EXPECT_EQ(taskPriorityGet(Com2()->tidServer, &iPrio), OK);
    EXPECT_EQ(iPrio, 200);
    EXPECT_EQ(s_lComServerPrio, 200);
    I8250SetComServerPrio(235);
  });
}

TEST_F(I8250, ShowPrintsTheCounters) {
  host::runInTaskFn([] {
    ErrorInterruptCounter = 1, ReceiveInterruptCounter = 2, TransmitInterruptCounter = 3;
    StatusInterruptCounter = 4, InterruptCounter = 10, ReceivedByteCounter = 20, TransmitByteCounter = 30;
    testing::internal::CaptureStdout();
    I8250Show();
    fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Error interrupts   :        1\nReceive interrupts :        2\nTransmit interrupts:        3\n"
              "Status interrupts  :        4\nTotal interrupts   :       10\n\nReceived bytes     :       20\n"
              "Transmited bytes   :       30\n");
  });
}

}  // namespace
