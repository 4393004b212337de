// The board's Sercos III seams: the core's window and the FPGA's base from
// the board start's search, the FPGA's enable bits, and the interrupt
// routine the boot's board-objects step connects on hardware type 0.
#include "QuorvanePCIntContr.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Board.h"
#include "QuorvaneHwType.h"
#include "QuorvanePCFpga.h"
#include "QuorvanePCOrfbusQk1Serc.h"
#include "QuorvaneStart.h"
#include "Sercos3Interrupt.h"
#include "SimBoardFpga.h"
#include "SimSercos3Core.h"
#include "kernelHost.h"
#include "regAccess.h"
#include "sysLib.h"
#include "sysOrim.h"
#include "taskLib.h"

namespace {

using Core = SimSercos3Core;

class QuorvanePCSeams : public ::testing::Test {
 protected:
  void SetUp() override {
    m_rate = sysClkRateGet();
    ASSERT_EQ(sysClkRateSet(4000), 0);
  }
  void TearDown() override {
    if (m_board) {
      for (const std::string& v : m_board->takeViolations()) ADD_FAILURE() << v;
    }
    g_iOrimPciFindDeviceMx03 = -1;
    g_iOrimDevBaseAddr1 = 0;
    host::runInTaskFn([] { delete g_pQuorvanePCFpga; });
    m_board.reset();
    std::remove(m_nvram.c_str());
    sysClkRateSet(m_rate);
  }
  // The board of that type as the board start found it.
  void Boot(int iHwType) {
    m_nvram = ::testing::TempDir() + "qpc-nvram-" + std::to_string(getpid());
    m_board = Board::create(*boardVariant(iHwType), m_nvram.c_str());
    ASSERT_NE(m_board, nullptr);
    g_iOrimPciFindDeviceMx03 = iHwType == 0 ? 0 : -1;
    m_bar1 = m_board->windowBase(0x10EE, iHwType == 0 ? 0x0302 : 0x0304, 1);
    g_iOrimDevBaseAddr1 = static_cast<int32_t>(m_bar1);
    SetHwType(iHwType == 0 ? GLOBAL_HW_TYPE_0 : GLOBAL_HW_TYPE_1);
    // The boot's board-objects step, through the seam this module set: the
    // board FPGA object (its set-up waits on the clock), then the routine.
    ASSERT_NE(CL_QuorvaneStartNeighbours::m_pfnBoardObjectsCreate, nullptr);
    host::runInTaskFn([] {
      static volatile bool s_bDone;
      s_bDone = false;
      taskSpawn("tBoard", 120, VX_FP_TASK, 64 * 1024, reinterpret_cast<FUNCPTR>(+[] {
                  CL_QuorvaneStartNeighbours::m_pfnBoardObjectsCreate(0);
                  s_bDone = true;
                  return 0;
                }),
                0);
      while (!s_bDone) {
        if (host::kernelClockMode() == host::ClockMode::Virtual)
          host::vclockAdvance(1);
        else
          taskDelay(1);
      }
    });
    ASSERT_NE(g_pQuorvanePCFpga, nullptr);
  }
  RegWindow fpga() const { return RegWindow(m_bar1); }
  RegWindow core() const { return RegWindow(m_bar1 + 0x10000); }

  std::string m_nvram;
  std::unique_ptr<Board> m_board;
  uintptr_t m_bar1 = 0;
  int m_rate = 0;
};

// Runs first: once connected, the routine stays for the process.
TEST_F(QuorvanePCSeams, HardwareTypeOneHasNoWindowAndNothingConnected) {
  Boot(1);
  // The board FPGA of this type has its window, but no Sercos III core.
  EXPECT_EQ(CL_QuorvanePCFpga::GetBaseAddr(), m_bar1);
  EXPECT_EQ(CL_QuorvanePCOrfbusQk1Serc::GetBaseAddrSerc3(), 0u);
  EXPECT_EQ(g_pQuorvanePCIntContr, nullptr);
  host::runInTaskFn([] { EXPECT_EQ(CL_QuorvanePCIntContrEnable().EnableSercosIIIInt0(true), 0); });
}

TEST_F(QuorvanePCSeams, HardwareTypeZeroCoreInterruptReachesTheMaster) {
  Boot(0);
  ASSERT_NE(m_bar1, 0u);
  EXPECT_EQ(CL_QuorvanePCFpga::GetBaseAddr(), m_bar1);
  EXPECT_EQ(CL_QuorvanePCOrfbusQk1Serc::GetBaseAddrSerc3(), m_bar1 + 0x10000);
  ASSERT_NE(g_pQuorvanePCIntContr, nullptr);
  std::vector<uint8_t> buffer(64, 0);
  host::runInTaskFn([&] {
    CL_QuorvanePCIntContrEnable e;
    e.EnableSercosIIIInt0(true);
    e.EnableSercosIIIDMA(true);
    EXPECT_EQ(fpga().read32(SimBoardFpga::kIntEnable), 0x81u);
    e.EnableSercosIIIInt0(false);
    EXPECT_EQ(fpga().read32(SimBoardFpga::kIntEnable), 0x80u);
    e.EnableSercosIIIDMA(false);
    EXPECT_EQ(fpga().read32(SimBoardFpga::kIntEnable), 0u);

    // Without the cycle interrupt object the routine passes nothing on.
    const uint32_t ulBefore = g_S3Int0Count;
    e.EnableSercosIIIInt0(true);
    core().write32(Core::kEvents + 0, (63u << 26));
    core().write32(Core::kEvents + 8, 999900 + (62u << 26));
    core().write32(Core::kIntEnable0, Core::kInt0Cycle);
    core().write32(Core::kTimerControl, Core::kTcRun);
    host::vclockAdvance(8);
    EXPECT_EQ(g_S3Int0Count, ulBefore);
    EXPECT_EQ(g_pQuorvanePCIntContr->m_ulSercosInt0Counter, 1u);
    EXPECT_EQ(g_pQuorvanePCIntContr->m_ulFlagRegister & 0x1, 0x1u);
    // Clear the core's bit: the next cycle raises the line again.
    core().write32(Core::kIntStatus0, Core::kInt0Cycle);

    CL_Sercos3Interrupt interrupt;
    host::vclockAdvance(8);
    // The stand-in routine does not clear the core's bit: the level stays
    // and the line is raised once.
    EXPECT_EQ(g_S3Int0Count, ulBefore + 1);
    EXPECT_EQ(g_pQuorvanePCIntContr->m_ulSercosInt0Counter, 2u);
    core().write32(Core::kTimerControl, 0);
    core().write32(Core::kIntStatus0, Core::kInt0Cycle);

    // A finished DMA transfer with its interrupt reaches the DMA routine.
    const uint32_t ulDmaBefore = g_S3IntDMACount;
    e.EnableSercosIIIDMA(true);
    const uint32_t dma = SimBoardFpga::kDma;
    fpga().write32(dma + SimBoardFpga::kDmaIntSelect, 1);
    fpga().write32(dma + SimBoardFpga::kDmaChannel1 + 0, 16);
    fpga().write32(dma + SimBoardFpga::kDmaChannel1 + 4, Core::kRxRam);
    fpga().write32(dma + SimBoardFpga::kDmaChannel1 + 8,
                   static_cast<uint32_t>(reinterpret_cast<uintptr_t>(buffer.data())));
    fpga().write32(dma + SimBoardFpga::kDmaControl, 1 + 16 + 256);
    host::vclockAdvance(1);
    EXPECT_EQ(g_S3IntDMACount, ulDmaBefore + 1);
    EXPECT_EQ(g_pQuorvanePCIntContr->m_ulSercosDmaCounter, 1u);
    fpga().write32(dma + SimBoardFpga::kDmaIntStatus, 1);
    e.EnableSercosIIIInt0(false);
    e.EnableSercosIIIDMA(false);
  });
}

// On the real clock the cycles come while a task clears the core's bit:
// every cleared bit is followed by one more pass to the master.
TEST_F(QuorvanePCSeams, CycleInterruptsOnTheRealClock) {
  if (host::kernelClockMode() != host::ClockMode::Real) GTEST_SKIP() << "real clock only";
  Boot(0);
  ASSERT_NE(g_pQuorvanePCIntContr, nullptr);
  host::runInTaskFn([&] {
    CL_Sercos3Interrupt interrupt;
    CL_QuorvanePCIntContrEnable e;
    e.EnableSercosIIIInt0(true);
    core().write32(Core::kEvents + 0, (63u << 26));
    core().write32(Core::kEvents + 8, 999900 + (62u << 26));
    core().write32(Core::kIntEnable0, Core::kInt0Cycle);
    core().write32(Core::kTimerControl, Core::kTcRun);
    const uint32_t ulStart = g_S3Int0Count;
    for (uint32_t i = 1; i <= 20; ++i) {
      for (int w = 0; w < 4000 && g_S3Int0Count - ulStart < i; ++w) taskDelay(1);
      ASSERT_EQ(g_S3Int0Count - ulStart, i);
      core().write32(Core::kIntStatus0, Core::kInt0Cycle);
    }
    core().write32(Core::kTimerControl, 0);
    e.EnableSercosIIIInt0(false);
    core().write32(Core::kIntStatus0, Core::kInt0Cycle);
  });
}

}  // namespace
