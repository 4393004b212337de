/*
 * SetUp skips the test unless the kernel clock is virtual and otherwise hands the default variant
 * to Make, which creates the board, finds its COM2 chip and zeroes the driver's global counters. A
 * test then runs its body in a task, gets a descriptor from OpenCom2 and works on both ends:
 * Ioctl, Get and ReadAll on the driver's side, Sent and Receive on the chip's. TearDown turns
 * violations that the test did not fetch itself into failures.
 */
#pragma once
// A bench for the UART driver and what sits on it: the default board with
// its simulated 16550 at COM2, the clock at 4000 Hz, a diagnosis manager
// whose queue the test reads, and the driver's records, tasks and device
// gone again after each test.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "Board.h"
#include "Diag.h"
#include "I8250.h"
#include "SimUart.h"
#include "iosLib.h"
#include "kernelHost.h"
#include "sysLib.h"
#include "taskLib.h"

inline constexpr uint16_t kCom2 = 0x2F8;

class UartBench : public ::testing::Test {
 protected:
  void SetUp() override {
    if (host::kernelClockMode() != host::ClockMode::Virtual) { GTEST_SKIP() << "steps the virtual clock"; }
    Make(*boardVariant(0));
  }
  void Make(const BoardVariant& v) {
    // The process id keeps test processes running side by side off each other's file.
    m_nvram = ::testing::TempDir() + "uart-nvram-" + std::to_string(getpid());
    m_board = Board::create(v, m_nvram.c_str());
    ASSERT_NE(m_board, nullptr);
    m_uart = m_board->chip<SimUart>("COM2");
    m_rate = sysClkRateGet();
    ErrorInterruptCounter = ReceiveInterruptCounter = TransmitInterruptCounter = StatusInterruptCounter = 0;
    InterruptCounter = ReceivedByteCounter = TransmitByteCounter = 0;
    host::runInTaskFn([] {
      sysClkRateSet(4000);
      CL_Diag::Create();
    });
  }
  void TearDown() override {
    // Still null after a skip in SetUp: there is nothing to undo.
    if (!m_board) return;
    host::runInTaskFn([this] {
      for (I8250_CHAN& c : I8250Channel) {
        if (c.tidServer != 0 && c.tidServer != TASK_ID_ERROR) taskDelete(c.tidServer);
        std::memset(&c, 0, sizeof c);
      }
      const char* pcTail = nullptr;
      // An empty tail means the whole name matched, not just the beginning of a longer one.
      if (DEV_HDR* p = iosDevFind("/tyCo/1", &pcTail); p != nullptr && *pcTail == '\0') iosDevDelete(p);
      delete g_pDiag;
      sysClkRateSet(m_rate);
    });
    g_ulSimUartLineError = 0;
    for (const std::string& s : m_board->takeViolations()) ADD_FAILURE() << s;
    m_board.reset();
    std::remove(m_nvram.c_str());
    std::remove((m_nvram + ".cmos").c_str());
  }
  // In a task: the port made as the boot makes it, opened.
  int OpenCom2() {
    EXPECT_EQ(I8250Init(2, 0, 0, 0), 0);
    const int fd = vx::open("/tyCo/1", O_RDWR);
    EXPECT_GE(fd, 0);
    return fd;
  }
  // Ports count from 1, records from 0: port 2 is record 1.
  static I8250_CHAN* Com2() { return &I8250Channel[1]; }
  static int Ioctl(int iRequest, intptr_t lArg = 0) {
    return I8250Ioctl(&Com2()->sio, iRequest, reinterpret_cast<void*>(lArg));
  }
  static int Get(int iRequest) {
    int v = -1;
    EXPECT_EQ(Ioctl(iRequest, reinterpret_cast<intptr_t>(&v)), 0) << std::hex << iRequest;
    return v;
  }
  std::string Sent() {
    const std::vector<uint8_t> v = m_uart->sent();
    return std::string(v.begin(), v.end());
  }
  void Receive(const std::string& s) {
    m_uart->receive(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(s.data()), s.size()));
  }
  static std::string ReadAll(int fd) {
    int n = 0;
    // The byte count is asked first, so an empty buffer gives "" instead of a read that waits.
    EXPECT_EQ(vx::ioctl(fd, FIONREAD, reinterpret_cast<intptr_t>(&n)), 0);
    std::string s(static_cast<size_t>(n), '\0');
    if (n > 0) { EXPECT_EQ(vx::read(fd, s.data(), s.size()), n); }
    return s;
  }

  std::string m_nvram;
  std::unique_ptr<Board> m_board;
  SimUart* m_uart = nullptr;
  int m_rate = 0;
};
