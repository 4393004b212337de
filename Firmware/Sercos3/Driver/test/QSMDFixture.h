/*
 * Gives each test its own simulated board and driver instance, and fails the test if the board has
 * recorded violations that the test did not take itself. SetUp finds the address of BAR1, and the
 * driver's addresses, the register windows and the RAM pointers are all derived from it. Tests
 * therefore see the same registers and RAM as the driver and can check its writes directly.
 */
#pragma once
// A hardware-type-0 board with its Sercos III master core and a driver
// instance initialised on it (on the heap: the instance is megabytes).

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "Board.h"
#include "QSMD.h"
#include "SimBoardFpga.h"
#include "SimSercos3Core.h"
#include "kernelHost.h"
#include "regAccess.h"

class QsmdBoard : public ::testing::Test {
 protected:
  static constexpr uint32_t kCore = 0x10000;  // the core in BAR1

  void SetUp() override {
    // The process id keeps test processes that run side by side from sharing one file.
    m_nvram = ::testing::TempDir() + "qsmd-nvram-" + std::to_string(getpid());
    m_board = Board::create(*boardVariant(0), m_nvram.c_str());
    ASSERT_NE(m_board, nullptr);
    m_core = m_board->chip<SimSercos3Core>("Sercos III master core");
    m_fpga = m_board->chip<SimBoardFpga>("board FPGA");
    ASSERT_NE(m_core, nullptr);
    ASSERT_NE(m_fpga, nullptr);
    m_bar1 = m_board->windowBase(0x10EE, 0x0302, 1);
    ASSERT_NE(m_bar1, 0u);
    m_inst = std::make_unique<QSMD_INSTANCE>();
    QSMD_HAL_ADDR a;
    QSMD_HAL_FillAddresses(&a, m_bar1 + kCore, m_bar1);
    ASSERT_EQ(QSMD_Initialize(m_inst.get(), &a, &a), 0u);
  }
  // Runs even after a failed ASSERT in SetUp, so m_board may be null. The instance goes before the
  // board because it holds addresses inside it.
  void TearDown() override {
    if (m_board) {
      for (const std::string& v : m_board->takeViolations()) ADD_FAILURE() << v;
    }
    m_inst.reset();
    m_board.reset();
    std::remove(m_nvram.c_str());
  }
  QSMD_HAL_STRUCT* hal() { return &m_inst->rQSMD_HAL; }
  RegWindow core() const { return RegWindow(m_bar1 + kCore); }
  RegWindow fpga() const { return RegWindow(m_bar1); }
  uint8_t* tx() const { return reinterpret_cast<uint8_t*>(m_bar1 + kCore + SimSercos3Core::kTxRam); }
  uint8_t* rx() const { return reinterpret_cast<uint8_t*>(m_bar1 + kCore + SimSercos3Core::kRxRam); }
  // Register accesses are layer calls: they run in a task.
  template <typename F>
  void InTask(F&& f) {
    host::runInTaskFn(std::forward<F>(f));
  }

  std::string m_nvram;
  std::unique_ptr<Board> m_board;
  // Owned by m_board and valid only until it is reset.
  SimSercos3Core* m_core = nullptr;
  SimBoardFpga* m_fpga = nullptr;
  uintptr_t m_bar1 = 0;
  std::unique_ptr<QSMD_INSTANCE> m_inst;
};
