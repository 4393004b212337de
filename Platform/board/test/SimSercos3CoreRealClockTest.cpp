// The Sercos III master core on the real clock: its cycles interrupt
// through the board FPGA while a task reads the core's registers and
// frames arrive from the bus side, so the core's lock, the FPGA's and the
// interrupt routine meet as they do in talo4. Bounds are tolerant: a
// smoke test, not a timing benchmark.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Board.h"
#include "SimBoardFpga.h"
#include "SimSercos3Core.h"
#include "intLib.h"
#include "kernelHost.h"
#include "regAccess.h"
#include "sysLib.h"
#include "taskLib.h"
#include "tickLib.h"

namespace {

// Chosen before the test main starts the kernel.
const int s_chooseReal = setenv("TALO4_CLOCK", "real", 1);

using Core = SimSercos3Core;

std::atomic<int> s_calls{0};
uintptr_t s_bar1 = 0;

void fpgaIsr(_Vx_usr_arg_t) {
  RegWindow fpga(s_bar1);
  if (fpga.read32(SimBoardFpga::kIntFlags) & SimBoardFpga::kFlagSercosInt0) {
    RegWindow core(s_bar1 + 0x10000);
    const uint32_t pending = core.read32(Core::kIntStatus0);
    if (pending & Core::kInt0Cycle) ++s_calls;
    core.write32(Core::kIntStatus0, pending);
  }
}

TEST(Sercos3CoreRealClock, CyclesInterruptWhileTasksAndTheBusUseTheCore) {
  (void)s_chooseReal;
  ASSERT_EQ(host::kernelClockMode(), host::ClockMode::Real);
  const std::string nvram = ::testing::TempDir() + "serc3-real-nvram-" + std::to_string(getpid());
  auto board = Board::create(*boardVariant(0), nvram.c_str());
  ASSERT_NE(board, nullptr);
  Core* core = board->chip<Core>("Sercos III master core");
  ASSERT_NE(core, nullptr);
  s_bar1 = board->windowBase(0x10EE, 0x0302, 1);
  const int rate = sysClkRateGet();
  ASSERT_EQ(sysClkRateSet(1000), 0);
  std::vector<uint8_t> frame(100, 0xFF);
  frame[12] = 0x08;
  Core::appendFcs(frame);
  uint32_t worstTcnt = 0;
  int released = 0;
  uint64_t ticks = 0;
  uint64_t late = 0;
  host::runInTaskFn([&] {
    RegWindow c(s_bar1 + 0x10000);
    RegWindow fpga(s_bar1);
    ASSERT_EQ(intConnect(INUM_TO_IVEC(INT_NUM_IRQ0 + 11), reinterpret_cast<VOIDFUNCPTR>(&fpgaIsr), 0), OK);
    ASSERT_EQ(sysIntEnablePIC(11), OK);
    c.write32(Core::kEvents + 0, (63u << 26) | 0);
    c.write32(Core::kEvents + 4, (62u << 26) | 1999900);  // 2 ms
    c.write32(Core::kIntEnable0, Core::kInt0Cycle | Core::kInt0IpRx);
    c.write32(Core::kIpControl2, 0x503);
    c.write32(Core::kIpRxRange2, 0x38 | (0x3Fu << 16));
    fpga.write32(SimBoardFpga::kIntEnable, SimBoardFpga::kFlagSercosInt0);
    core->setLink(2, true);
    c.write32(Core::kTimerControl, Core::kTcRun);
    const uint64_t start = tick64Get();
    const uint64_t late0 = host::clockLateTicks();
    for (int round = 0; round < 300; ++round) {
      for (int i = 0; i < 20; ++i) worstTcnt = std::max(worstTcnt, c.read32(Core::kTcnt));
      core->inject(2, frame);
      if (c.read32(Core::kIpRxStack2)) {
        c.write32(Core::kIpRxStack2, 0);
        ++released;
      }
      taskDelay(1);
    }
    c.write32(Core::kTimerControl, 0);
    ticks = tick64Get() - start;
    late = host::clockLateTicks() - late0;
    sysIntDisablePIC(11);
    intDisconnect(INUM_TO_IVEC(INT_NUM_IRQ0 + 11), reinterpret_cast<VOIDFUNCPTR>(&fpgaIsr), 0);
  });
  sysClkRateSet(rate);
  EXPECT_LT(worstTcnt, 2000000u);
  EXPECT_GT(worstTcnt, 0u);
  // One interrupt per cycle of two ticks. Ticks the host delivered late
  // come in a burst, and cycles ending within one burst share one
  // interrupt as they would behind a held-off line: the lower bound leaves
  // out what the host held back.
  const int calls = s_calls.load();
  const int lost = static_cast<int>(std::min<uint64_t>(late, ticks) / 2);
  EXPECT_GE(calls, static_cast<int>(ticks / 2) - 2 - lost) << ticks << " ticks, " << late << " late";
  EXPECT_LE(calls, static_cast<int>(ticks / 2) + 1) << ticks << " ticks, " << late << " late";
  EXPECT_EQ(released, 300);
  for (const std::string& v : board->takeViolations()) ADD_FAILURE() << v;
  board.reset();
  std::remove(nvram.c_str());
}

}  // namespace
