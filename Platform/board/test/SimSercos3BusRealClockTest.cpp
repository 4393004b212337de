// Thirty-two drives on one line behind the master core, on the real clock
// at a 1-ms cycle: every cycle's telegrams pass all of them within the
// core's tick and come back, while a task reads the core. A smoke test
// with tolerant bounds, not a timing benchmark.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "Board.h"
#include "SimSercos3Bus.h"
#include "SimSercos3Core.h"
#include "card.h"
#include "kernelHost.h"
#include "regAccess.h"
#include "sysLib.h"
#include "taskLib.h"
#include "tickLib.h"

namespace {

// Chosen before the test main starts the kernel.
const int s_chooseReal = setenv("TALO4_CLOCK", "real", 1);

using Core = SimSercos3Core;

uint16_t word(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
void putWord(uint8_t* p, uint16_t v) {
  p[0] = v & 0xFF;
  p[1] = v >> 8;
}

TEST(Sercos3BusRealClock, ThirtyTwoDrivesOnALineKeepAOneMillisecondCycle) {
  (void)s_chooseReal;
  ASSERT_EQ(host::kernelClockMode(), host::ClockMode::Real);
  char tmpl[] = "/tmp/serc3-busrt-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string card = tmpl;
  ASSERT_EQ(mkdir((card + "/SIM").c_str(), 0755), 0);
  {
    std::ofstream f(card + "/SIM/SERCOS3.INI");
    f << "[Bus]\nTopology=LineP1\n";
    for (int a = 1; a <= 32; ++a) f << "[D" << a << "]\nAddress=" << a << "\n";
  }
  ASSERT_TRUE(host::cardSetRoot(card.c_str()));
  auto board = Board::create(*boardVariant(0), (card + "/nvram").c_str());
  ASSERT_NE(board, nullptr);
  Core* core = board->chip<Core>("Sercos III master core");
  ASSERT_EQ(board->chip<SimSercos3Bus>("Sercos III bus")->slaveCount(), 32u);
  const uintptr_t bar1 = board->windowBase(0x10EE, 0x0302, 1);
  const int rate = sysClkRateGet();
  ASSERT_EQ(sysClkRateSet(1000), 0);
  unsigned rounds = 0, whole = 0;
  uint64_t ticks = 0, cycles = 0;
  host::runInTaskFn([&] {
    RegWindow c(bar1 + 0x10000);
    uint8_t* tx = reinterpret_cast<uint8_t*>(bar1 + 0x10000 + Core::kTxRam);
    uint8_t* rx = reinterpret_cast<uint8_t*>(bar1 + 0x10000 + Core::kRxRam);
    c.write32(Core::kTxDescriptors + 0, 39 | 2u << 29);
    c.write32(Core::kTxDescriptors + 4, 1023 | 1u << 22 | 6u << 29);
    std::memset(tx, 0, 1064);
    putWord(tx + 40, 1);
    for (int i = 1; i < 512; ++i) putWord(tx + 40 + 2 * i, 0xFFFF);
    c.write32(Core::kRxDescriptors + 0, 1u << 22 | 2u << 29);
    c.write32(Core::kRxDescriptors + 4, 1023 | 1u << 22 | 7u << 29);
    c.write32(Core::kEvents + 0, 0 | 63u << 26);
    c.write32(Core::kEvents + 4, 302660 | 8u << 26);
    c.write32(Core::kEvents + 8, 999900 | 62u << 26);
    c.write32(Core::kPortControl, 0 | Core::kPcDescriptorUnit | Core::kPcDescriptorUnit2);
    c.write32(Core::kTimerControl, Core::kTcRun);
    taskDelay(5);
    const uint64_t start = tick64Get(), startCycles = core->cycles();
    for (; rounds < 200; ++rounds) {
      c.write32(Core::kTelegramStatus1, 0x1D11);
      taskDelay(2);
      if ((c.read32(Core::kTelegramStatus1) & Core::kTsAt0) && word(rx) == 65 && word(rx + 64) == 32) ++whole;
    }
    ticks = tick64Get() - start;
    cycles = core->cycles() - startCycles;
    c.write32(Core::kTimerControl, 0);
  });
  sysClkRateSet(rate);
  EXPECT_EQ(whole, rounds);
  // One cycle a tick while the host keeps up; a loaded host loses ticks
  // now and then, which is the benchmark's business, not this test's.
  EXPECT_GE(cycles * 2, ticks);
  EXPECT_LE(cycles, ticks + 2);
  for (const std::string& v : board->takeViolations()) ADD_FAILURE() << v;
  board.reset();
  std::system(("rm -rf " + card).c_str());
}

}  // namespace
