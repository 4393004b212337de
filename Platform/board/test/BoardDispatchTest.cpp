// The register layer and port I/O: accesses reach the chip mapped there
// with offset, width and value; plain memory stays memory; an access no
// chip defines is recorded on the board.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Board.h"
#include "SimBoardFpga.h"
#include "SimDevice.h"
#include "intLib.h"
#include "kernelHost.h"
#include "portIo.h"
#include "regAccess.h"
#include "tickLib.h"

namespace {

// A chip that logs every access; registers 0x00..0x0F answer with a value
// derived from the offset, a write to 0x10 rings its interrupt, one to 0x14
// makes it tick once more and then ask for no tick until the next such
// write, anything above is undefined. It raises its interrupt on every
// third tick too.
class SimProbe final : public SimDevice {
 public:
  struct Access {
    bool write;
    uint32_t off;
    unsigned width;
    uint32_t value;
    bool operator==(const Access&) const = default;
  };
  explicit SimProbe(const char* name) : SimDevice(name) {}
  uint32_t read(uint32_t off, unsigned width) override {
    if (off + width > 0x10) return undefinedRead(off, width);
    m_log.push_back({false, off, width, 0});
    return 0xA0000000u | off;
  }
  void write(uint32_t off, uint32_t val, unsigned width) override {
    if (off == 0x10 && width == 4) {
      m_log.push_back({true, off, width, val});
      raiseIrq();
      return;
    }
    if (off == 0x14 && width == 4) {
      m_log.push_back({true, off, width, val});
      m_tickOnce = true;
      tickDue(0);
      return;
    }
    if (off + width > 0x10) return undefinedWrite(off, val, width);
    m_log.push_back({true, off, width, val});
  }
  void onTick(uint64_t tick) override {
    m_ticks.push_back(tick);
    if (m_ticks.size() % 3 == 0) raiseIrq();
    if (m_tickOnce) tickDue(kTickNone);
  }
  std::vector<Access> log() {
    Guard g(*this);
    return m_log;
  }
  std::vector<uint64_t> ticks() {
    Guard g(*this);
    return m_ticks;
  }

 private:
  std::vector<Access> m_log;
  std::vector<uint64_t> m_ticks;
  bool m_tickOnce = false;
};

std::unique_ptr<SimDevice> makeProbe(const BoardVariant&) { return std::make_unique<SimProbe>("probe"); }
std::unique_ptr<SimDevice> makePortProbe(const BoardVariant&) {
  return std::make_unique<SimProbe>("port probe");
}

constexpr RegionEntry kProbeWindow[] = {
    {0x0000, 0x1000, RegionKind::Memory, "buffer", nullptr},
    {0x2000, 0x1000, RegionKind::Registers, "probe", &makeProbe},
};
constexpr PciFunctionEntry kProbePci[] = {
    {0, 3, 0, 0x1234, 0x5678, 0, 0xFF0000, 0, 0, 0, 9, 1, {{0x4000, kProbeWindow}, {}, {}, {}, {}, {}}},
};
constexpr PortEntry kProbePorts[] = {{0x300, 8, "port probe", &makePortProbe, 5}};
const BoardVariant kProbeBoard = {99, "probe board", kProbePci, kProbePorts, 0};

class BoardFixture : public ::testing::Test {
 protected:
  void make(const BoardVariant& v) {
    m_nvram = ::testing::TempDir() + "dispatch-nvram-" + std::to_string(getpid());
    m_board = Board::create(v, m_nvram.c_str());
    ASSERT_NE(m_board, nullptr);
  }
  void TearDown() override {
    if (m_board) {
      for (const std::string& v : m_board->takeViolations()) ADD_FAILURE() << v;
    }
    m_board.reset();
    std::remove(m_nvram.c_str());
    std::remove((m_nvram + ".cmos").c_str());
    std::remove((m_nvram + ".dataflash").c_str());
    std::remove((m_nvram + ".bios").c_str());
  }
  std::string m_nvram;
  std::unique_ptr<Board> m_board;
};

class BoardRegisters : public BoardFixture {
 protected:
  void SetUp() override { make(kProbeBoard); }
  uint8_t* base() const { return reinterpret_cast<uint8_t*>(m_board->windowBase(0x1234, 0x5678, 0)); }
};

TEST_F(BoardRegisters, AccessesReachTheChipWithOffsetWidthAndValue) {
  host::runInTaskFn([&] {
    uint8_t* regs = base() + 0x2000;
    EXPECT_EQ(regRead32(regs + 0x4), 0xA0000004u);
    EXPECT_EQ(regRead16(regs + 0x2), 0x0002u);  // cut to the access width
    EXPECT_EQ(regRead8(regs + 0xF), 0x0Fu);
    regWrite32(regs + 0x8, 0xDEADBEEF);
    regWrite16(regs + 0x6, 0xBEEF);
    regWrite8(regs + 0x1, 0x5A);
    RegWindow w(reinterpret_cast<uintptr_t>(regs));
    EXPECT_EQ(w.read32(0xC), 0xA000000Cu);
    w.write8(0x3, 0x77);
  });
  using A = SimProbe::Access;
  const std::vector<A> expect = {
      {false, 0x4, 4, 0}, {false, 0x2, 2, 0},          {false, 0xF, 1, 0},    {true, 0x8, 4, 0xDEADBEEF},
      {true, 0x6, 2, 0xBEEF}, {true, 0x1, 1, 0x5A}, {false, 0xC, 4, 0}, {true, 0x3, 1, 0x77},
  };
  SimProbe* probe = m_board->chip<SimProbe>("probe");
  ASSERT_NE(probe, nullptr);
  EXPECT_EQ(probe->log(), expect);
  EXPECT_EQ(probe->irq(), 9);  // the function's interrupt line
}

TEST_F(BoardRegisters, UndefinedRegistersAndUnclaimedWindowPartsAreRecorded) {
  host::runInTaskFn([&] {
    EXPECT_EQ(regRead32(base() + 0x2100), 0xFFFFFFFFu);  // the chip does not define it
    regWrite16(base() + 0x2FFE, 1);
    EXPECT_EQ(regRead8(base() + 0x1000), 0xFFu);  // a gap of the window
    regWrite32(base() + 0x3FFC, 2);
    EXPECT_EQ(regRead32(base() + 0x0FFE), 0xFFFFFFFFu);  // across a region's end
  });
  auto v = m_board->takeViolations();
  ASSERT_EQ(v.size(), 5u);
  EXPECT_NE(v[0].find("probe: read of undefined register +0x100"), std::string::npos) << v[0];
  EXPECT_NE(v[1].find("probe: write of 0x1 to undefined register +0xffe"), std::string::npos) << v[1];
  EXPECT_NE(v[2].find("1234:5678 BAR0 +0x1000: read"), std::string::npos) << v[2];
  EXPECT_NE(v[3].find("BAR0 +0x3ffc: write of 0x2"), std::string::npos) << v[3];
  EXPECT_NE(v[4].find("BAR0 +0xffe"), std::string::npos) << v[4];
}

TEST_F(BoardRegisters, MemoryRegionsAndAddressesOutsideWindowsArePlainMemory) {
  host::runInTaskFn([&] {
    uint8_t* buf = base();
    regWrite32(buf + 0x10, 0x11223344);
    EXPECT_EQ(buf[0x10], 0x44);  // reachable by pointer too
    buf[0x20] = 0x99;
    EXPECT_EQ(regRead8(buf + 0x20), 0x99);
    // A register block laid over RAM when the chip is missing.
    uint32_t ram[4] = {0, 0, 0, 0};
    regWrite32(&ram[1], 0xCAFE);
    EXPECT_EQ(ram[1], 0xCAFEu);
    EXPECT_EQ(regRead16(reinterpret_cast<uint8_t*>(&ram[1]) + 1), 0xCAu);
  });
  EXPECT_TRUE(m_board->chip<SimProbe>("probe")->log().empty());
}

struct IsrSeen {
  int calls = 0;
  bool inContext = true;
  size_t logAtFirstCall = 0;
};
IsrSeen s_isr;
SimProbe* s_isrProbe;

void probeIsr(_Vx_usr_arg_t regs) {
  ++s_isr.calls;
  s_isr.inContext = s_isr.inContext && intContext();
  // The routine may touch the chip: the access that raised it is over.
  regRead32(reinterpret_cast<uint8_t*>(regs) + 0x4);
  if (s_isr.calls == 1) s_isr.logAtFirstCall = s_isrProbe->log().size();
}

class BoardInterrupts : public BoardRegisters {
 protected:
  void SetUp() override {
    BoardRegisters::SetUp();
    m_probe = s_isrProbe = m_board->chip<SimProbe>("probe");
    s_isr = IsrSeen{};
    m_regs = base() + 0x2000;
    m_vec = INUM_TO_IVEC(INT_NUM_IRQ0 + m_probe->irq());
    host::runInTaskFn([&] {
      ASSERT_EQ(intConnect(m_vec, reinterpret_cast<VOIDFUNCPTR>(&probeIsr),
                           reinterpret_cast<_Vx_usr_arg_t>(m_regs)),
                OK);
      ASSERT_EQ(sysIntEnablePIC(m_probe->irq()), OK);
    });
  }
  void TearDown() override {
    host::runInTaskFn([&] {
      sysIntDisablePIC(m_probe->irq());
      intDisconnect(m_vec, reinterpret_cast<VOIDFUNCPTR>(&probeIsr), reinterpret_cast<_Vx_usr_arg_t>(m_regs));
    });
    BoardRegisters::TearDown();
  }
  SimProbe* m_probe = nullptr;
  uint8_t* m_regs = nullptr;
  VOIDFUNCPTR* m_vec = nullptr;
};

TEST_F(BoardInterrupts, AChipInterruptRunsOnceTheAccessThatRaisedItIsOver) {
  host::runInTaskFn([&] {
    regWrite32(m_regs + 0x10, 1);  // rings the interrupt
    EXPECT_EQ(s_isr.calls, 1);     // served before the write returned
    EXPECT_EQ(s_isr.logAtFirstCall, 2u);  // the write, then the routine's read
    EXPECT_TRUE(s_isr.inContext);
  });
}

TEST_F(BoardInterrupts, ChipsTickWithTheClock) {
  if (host::kernelClockMode() != host::ClockMode::Virtual) { GTEST_SKIP() << "steps the virtual clock"; }
  host::runInTaskFn([&] {
    const size_t before = m_probe->ticks().size();
    host::vclockAdvance(6);
    auto ticks = m_probe->ticks();
    ASSERT_EQ(ticks.size() - before, 6u);
    for (size_t i = before + 1; i < ticks.size(); ++i) EXPECT_EQ(ticks[i], ticks[i - 1] + 1);
    EXPECT_EQ(s_isr.calls, 2);  // every third tick
    EXPECT_TRUE(s_isr.inContext);
  });
}

// A chip that asks for no tick is passed by until a register access asks
// for one again; the others tick on (the board's other chips, the clock).
TEST_F(BoardInterrupts, AChipWithNoTickDueIsNotCalledUntilItAsksAgain) {
  if (host::kernelClockMode() != host::ClockMode::Virtual) { GTEST_SKIP() << "steps the virtual clock"; }
  host::runInTaskFn([&] {
    regWrite32(m_regs + 0x14, 1);
    const size_t before = m_probe->ticks().size();
    const ULONG t0 = tickGet();
    host::vclockAdvance(6);
    EXPECT_EQ(tickGet() - t0, 6u);
    EXPECT_EQ(m_probe->ticks().size() - before, 1u) << "ticked with nothing due";
    regWrite32(m_regs + 0x14, 1);
    host::vclockAdvance(3);
    auto ticks = m_probe->ticks();
    ASSERT_EQ(ticks.size() - before, 2u) << "not ticked once it asked again";
    EXPECT_EQ(ticks.back(), ticks[before] + 6);
  });
}

TEST_F(BoardRegisters, RawPointerToARegisterPageFaults) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  volatile uint32_t* reg = reinterpret_cast<volatile uint32_t*>(base() + 0x2000);
  EXPECT_DEATH((void)*reg, "");
}

class BoardPorts : public BoardFixture {
 protected:
  void SetUp() override { make(kProbeBoard); }
};

TEST_F(BoardPorts, PortAccessesReachTheChipUnclaimedPortsAreRecorded) {
  host::runInTaskFn([&] {
    EXPECT_EQ(sysInByte(0x301), 0x01);
    EXPECT_EQ(sysInWord(0x302), 0x0002);
    EXPECT_EQ(sysInLong(0x304), 0xA0000004u);
    sysOutByte(0x307, 0x42);
    sysOutWord(0x300, 0x1234);
    sysOutLong(0x304, 0x89ABCDEF);
    // Outside the chip's ports: nobody answers.
    EXPECT_EQ(sysInByte(0x70), 0xFF);
    EXPECT_EQ(sysInWord(0x2FF), 0xFFFF);
    EXPECT_EQ(sysInLong(0x306), 0xFFFFFFFFu);  // runs past the chip's last port
    sysOutByte(0x80, 0);
    EXPECT_EQ(sysInByte(0x10000), 0xFF);  // beyond the port space
  });
  using A = SimProbe::Access;
  const std::vector<A> expect = {
      {false, 1, 1, 0},  {false, 2, 2, 0},       {false, 4, 4, 0},
      {true, 7, 1, 0x42}, {true, 0, 2, 0x1234}, {true, 4, 4, 0x89ABCDEF},
  };
  SimProbe* probe = m_board->chip<SimProbe>("port probe");
  ASSERT_NE(probe, nullptr);
  EXPECT_EQ(probe->log(), expect);
  EXPECT_EQ(probe->irq(), 5);
  auto v = m_board->takeViolations();
  ASSERT_EQ(v.size(), 5u);
  EXPECT_NE(v[0].find("port 0x70: read (width 1)"), std::string::npos) << v[0];
  EXPECT_NE(v[3].find("port 0x80: write of 0x0"), std::string::npos) << v[3];
}

// The real variants: the FPGA's identification register answers through
// the register layer; everything else of it is still undefined.
class BoardFpga : public BoardFixture, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override { make(*boardVariant(GetParam())); }
  uint16_t fpgaId() const { return GetParam() == 0 ? 0x0302 : 0x0304; }
};

TEST_P(BoardFpga, FirmwareRegisterAnswersOthersAreRecorded) {
  const uintptr_t bar1 = m_board->windowBase(0x10EE, fpgaId(), 1);
  ASSERT_NE(bar1, 0u);
  host::runInTaskFn([&] {
    RegWindow fpga(bar1);
    EXPECT_EQ(fpga.read32(SimBoardFpga::kFirmware), boardVariant(GetParam())->fpgaFirmwareWord);
    EXPECT_EQ(fpga.read8(SimBoardFpga::kFirmware + 3), 0x10);  // line and pin-out
    EXPECT_EQ(fpga.read8(SimBoardFpga::kFirmware + 2), 0x10);  // revision
    fpga.write32(SimBoardFpga::kFirmware, 0);
    // A gap between the register blocks.
    EXPECT_EQ(fpga.read32(0x0F0), 0xFFFFFFFFu);
    // Only the KZTx00C carries the Sercos III master core.
    EXPECT_EQ(fpga.read32(0x10000), GetParam() == 0 ? 0x88CD0063u : 0xFFFFFFFFu);
    // The Sercos III dual-port memory is memory.
    uint8_t* dpm = reinterpret_cast<uint8_t*>(bar1 + 0x14000);
    dpm[0] = 0x5A;
    EXPECT_EQ(fpga.read8(0x14000), 0x5A);
  });
  auto v = m_board->takeViolations();
  ASSERT_EQ(v.size(), GetParam() == 0 ? 2u : 3u);
  EXPECT_NE(v[0].find("read-only firmware register"), std::string::npos) << v[0];
  EXPECT_NE(v[1].find("board FPGA: read of undefined register +0xf0"), std::string::npos) << v[1];
  if (GetParam() != 0) {
    EXPECT_NE(v[2].find("BAR1 +0x10000"), std::string::npos) << v[2];
  }
}

// Battery state: the board raises bits 0 and 1; a bit clears only when
// its mask and then 0 are written, so a write of 0 alone or of the mask
// alone changes nothing.
TEST_P(BoardFpga, BatteryStateBitClearsOnItsMaskThenZero) {
  auto* chip = m_board->chip<SimBoardFpga>("board FPGA");
  ASSERT_NE(chip, nullptr);
  const uintptr_t bar1 = m_board->windowBase(0x10EE, fpgaId(), 1);
  RegWindow fpga(bar1);
  std::vector<uint8_t> seen;
  chip->raiseBatteryState(SimBoardFpga::kBatteryLow | SimBoardFpga::kPowerFail);
  host::runInTaskFn([&] {
    seen.push_back(fpga.read8(SimBoardFpga::kBatteryState));
    fpga.write8(SimBoardFpga::kBatteryState, 0);
    seen.push_back(fpga.read8(SimBoardFpga::kBatteryState));
    fpga.write8(SimBoardFpga::kBatteryState, SimBoardFpga::kBatteryLow);
    seen.push_back(fpga.read8(SimBoardFpga::kBatteryState));
    fpga.write8(SimBoardFpga::kBatteryState, 0);
    seen.push_back(fpga.read8(SimBoardFpga::kBatteryState));
    fpga.write8(SimBoardFpga::kBatteryState, SimBoardFpga::kPowerFail);
    fpga.write8(SimBoardFpga::kBatteryState, 0);
    seen.push_back(fpga.read8(SimBoardFpga::kBatteryState));
    fpga.write8(SimBoardFpga::kBatteryState, 0x80);
    fpga.read32(SimBoardFpga::kBatteryState);
  });
  EXPECT_EQ(seen, (std::vector<uint8_t>{3, 3, 3, 2, 0}));
  EXPECT_EQ(chip->batteryWrites(), (std::vector<uint8_t>{0, 1, 0, 2, 0, 0x80}));
  auto v = m_board->takeViolations();
  ASSERT_EQ(v.size(), 2u);
  EXPECT_NE(v[0].find("battery state"), std::string::npos) << v[0];
  EXPECT_NE(v[1].find("read of undefined register +0xffc"), std::string::npos) << v[1];
}

// The shell word raises its battery bits at the next tick, once.
TEST_P(BoardFpga, ShellWordRaisesBatteryBitsAtTheNextTick) {
  if (host::kernelClockMode() != host::ClockMode::Virtual) { GTEST_SKIP() << "steps the virtual clock"; }
  auto* chip = m_board->chip<SimBoardFpga>("board FPGA");
  ASSERT_NE(chip, nullptr);
  g_ulSimBatteryRaise = 0xFF;
  EXPECT_EQ(chip->batteryState(), 0);
  host::runInTaskFn([] { host::vclockAdvance(1); });
  EXPECT_EQ(g_ulSimBatteryRaise, 0u);
  EXPECT_EQ(chip->batteryState(), SimBoardFpga::kBatteryLow | SimBoardFpga::kPowerFail);
}

// The digital-output word keeps what is written in 16 or 32 bits; the
// test side sees each change once, with its tick; a byte access is not
// the chip's.
TEST_P(BoardFpga, DigitalOutputWordKeepsWritesAndRecordsChanges) {
  auto* chip = m_board->chip<SimBoardFpga>("board FPGA");
  ASSERT_NE(chip, nullptr);
  RegWindow fpga(m_board->windowBase(0x10EE, fpgaId(), 1));
  std::vector<uint32_t> seen;
  host::runInTaskFn([&] {
    fpga.write16(SimBoardFpga::kDigOut, 0x0008);
    seen.push_back(fpga.read16(SimBoardFpga::kDigOut));
    fpga.write16(SimBoardFpga::kDigOut, 0x0008);
    fpga.write32(SimBoardFpga::kDigOut, 0x12340001);
    fpga.write16(SimBoardFpga::kDigOut, 0x0002);
    seen.push_back(fpga.read32(SimBoardFpga::kDigOut));
    seen.push_back(fpga.read16(SimBoardFpga::kDigOut));
    fpga.write8(SimBoardFpga::kDigOut, 0xFF);
  });
  EXPECT_EQ(seen, (std::vector<uint32_t>{0x0008, 0x12340002, 0x0002}));
  EXPECT_EQ(chip->digOut(), 0x12340002u);
  std::vector<uint32_t> changes;
  for (const auto& c : chip->digOutChanges()) changes.push_back(c.value);
  EXPECT_EQ(changes, (std::vector<uint32_t>{0x0008, 0x12340001, 0x12340002}));
  auto v = m_board->takeViolations();
  ASSERT_EQ(v.size(), 1u);
  EXPECT_NE(v[0].find("undefined register +0x0"), std::string::npos) << v[0];
}

TEST_P(BoardFpga, OptionSlotsAreEmptyMemory) {
  uint8_t* slots = reinterpret_cast<uint8_t*>(m_board->windowBase(0x10EE, fpgaId(), 0));
  ASSERT_NE(slots, nullptr);
  // No module fitted: neither "netX" nor a field-bus id at either slot.
  EXPECT_EQ(slots[0], 0);
  EXPECT_EQ(slots[GetParam() == 0 ? 0x8000 : 0x1FFFF], 0);
}

INSTANTIATE_TEST_SUITE_P(HardwareType, BoardFpga, ::testing::Values(0, 1));

}  // namespace
