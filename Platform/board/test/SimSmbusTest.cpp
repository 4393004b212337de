// The board's SMBus host controller at its ports, with the temperature
// sensor and the board microcontroller on its bus: each protocol's bytes
// on the bus, the status bits and how they clear, the 0.2 ms a transfer
// takes on the virtual clock, the shell's fault controls, what the
// chips refuse and what the microcontroller's power commands do.
#include "SimSmbus.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Board.h"
#include "SimBoardMicro.h"
#include "SimLm75.h"
#include "kernelHost.h"
#include "portIo.h"
#include "sysLib.h"

namespace {

// Base port of the controller on this board; the tests name registers as offsets from it, and in()
// and out() add the two.
constexpr uint32_t kBase = 0x400;
using Bytes = std::vector<uint8_t>;
using T = SimSmbus::Transfer;

// Fixture that builds a whole board for a test, so register accesses go through the real port path
// to the simulated chips. The tests drive it from runInTaskFn(), mostly through run(), then ask
// the chips what they saw. The fault controls are globals that outlive the board, so TearDown()
// puts them back.
class Smbus : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip here leaves m_board null, and gtest still calls TearDown(), which is why that starts
    // with a null check.
    if (host::kernelClockMode() != host::ClockMode::Virtual) { GTEST_SKIP() << "steps the virtual clock"; }
    // The process id keeps test processes running side by side from sharing one NVRAM file.
    m_nvram = ::testing::TempDir() + "smbus-nvram-" + std::to_string(getpid());
    m_board = Board::create(*boardVariant(0), m_nvram.c_str());
    ASSERT_NE(m_board, nullptr);
    m_smbus = m_board->chip<SimSmbus>("SMBus host controller");
    m_lm75 = m_board->chip<SimLm75>("temperature sensor");
    m_micro = m_board->chip<SimBoardMicro>("board microcontroller");
    ASSERT_TRUE(m_smbus && m_lm75 && m_micro);
    // The board's own action would end the test: record it instead.
    s_power.clear();
    // The lambda captures nothing, so it can only reach a static: hence s_power, which outlives a
    // test and is cleared just above.
    m_micro->setPowerAction([](SimBoardMicro::Power p) { s_power.push_back(p); });
    m_rate = sysClkRateGet();
    // At 4000 ticks a second a tick is 0.25 ms, longer than the 0.2 ms of a transfer, so one step
    // of the clock ends it.
    host::runInTaskFn([] { sysClkRateSet(4000); });
  }
  void TearDown() override {
    if (!m_board) return;
    host::runInTaskFn([this] { sysClkRateSet(m_rate); });
    g_ulSimSmbusStuckBusy = 0;
    g_ulSimSmbusCollision = 0;
    g_ulSimPicIgnoreCommands = 0;
    // A violation nobody took fails the test. A test that provokes them on purpose has to take
    // them itself before it ends.
    for (const std::string& v : m_board->takeViolations()) ADD_FAILURE() << v;
    // The board goes before its files are removed, so a file it still writes while being destroyed
    // is removed too.
    m_board.reset();
    std::remove(m_nvram.c_str());
    std::remove((m_nvram + ".cmos").c_str());
    std::remove((m_nvram + ".dataflash").c_str());
    std::remove((m_nvram + ".bios").c_str());
  }

  static uint8_t in(uint32_t off) { return sysInByte(kBase + off); }
  static void out(uint32_t off, uint8_t v) { sysOutByte(kBase + off, v); }
  // Starts one transfer and steps the clock until it ends (at most 10
  // ticks); the status it left, which is then cleared.
  static uint8_t run(uint8_t addressByte, uint8_t command, uint8_t protocol, uint8_t d0 = 0, uint8_t d1 = 0) {
    out(SimSmbus::kHostAddress, addressByte);
    out(SimSmbus::kHostCommand, command);
    out(SimSmbus::kHostData0, d0);
    out(SimSmbus::kHostData1, d1);
    // Written last: the start bit sets off the transfer with whatever address, command and data
    // the registers hold by then.
    out(SimSmbus::kHostControl, protocol | SimSmbus::kStart);
    uint8_t st = in(SimSmbus::kHostStatus);
    // The limit keeps a stuck busy bit from looping forever; the caller then gets a status with
    // kBusy still set.
    for (int i = 0; i < 10 && (st & SimSmbus::kBusy); ++i) {
      host::vclockAdvance(1);
      st = in(SimSmbus::kHostStatus);
    }
    // Writing back the bits just read clears exactly those. The data registers are left alone, so
    // a test can read them after run().
    out(SimSmbus::kHostStatus, st);
    return st;
  }

  std::string m_nvram;
  std::unique_ptr<Board> m_board;
  // Borrowed from m_board, as are the next two: they are valid only until it is reset.
  SimSmbus* m_smbus = nullptr;
  SimLm75* m_lm75 = nullptr;
  SimBoardMicro* m_micro = nullptr;
  // The default matters only when SetUp() stops before reading the real rate, since TearDown()
  // sets this one whenever a board exists.
  int m_rate = 60;
  static inline std::vector<SimBoardMicro::Power> s_power;
};

}  // namespace

TEST_F(Smbus, EachProtocolPutsItsBytesOnTheBus) {
  struct Row {
    const char* what;
    uint8_t addressByte, command, protocol, d0, d1;
    uint8_t status;
    // What the bus should have seen: 7-bit address, read flag, protocol bits without the start
    // bit, the bytes in order, and whether a chip answered.
    T transfer;
  };
  // The address byte is the 7-bit address shifted left with the read bit lowest: 0x95 is 0x4A,
  // read. Temperatures count half degrees, so 35.0 is 70, or 0x46, and the 0xA0 written to T_OS is
  // 80 degrees. In the last row the 0x77 preset in data 0 must not show up among the bytes.
  const Row rows[] = {
      {"quick write to the sensor", 0x94, 0, SimSmbus::kQuick, 0, 0, SimSmbus::kDone, {0x4A, false, 0x00, {}, true}},
      {"quick write to nobody", 0x20, 0, SimSmbus::kQuick, 0, 0, SimSmbus::kDeviceError, {0x10, false, 0x00, {}, false}},
      {"word read of the temperature: 35.0 degrees, first byte low", 0x95, 0, SimSmbus::kWordData, 0, 0,
       SimSmbus::kDone, {0x4A, true, 0x0C, {0x00, 0x46, 0x00}, true}},
      {"word write of T_OS, low byte first", 0x94, 3, SimSmbus::kWordData, 0xA0, 0x00, SimSmbus::kDone,
       {0x4A, false, 0x0C, {0x03, 0xA0, 0x00}, true}},
      {"byte-data read of the configuration", 0x95, 1, SimSmbus::kByteData, 0, 0, SimSmbus::kDone,
       {0x4A, true, 0x08, {0x01, 0x00}, true}},
      {"byte-data write to the microcontroller", 0xB8, 0x35, SimSmbus::kByteData, 0xA5, 0, SimSmbus::kDone,
       {0x5C, false, 0x08, {0x35, 0xA5}, true}},
      {"byte write: the command is the byte", 0xB8, 0x50, SimSmbus::kByte, 0, 0, SimSmbus::kDone,
       {0x5C, false, 0x04, {0x50}, true}},
      {"byte read from the microcontroller", 0xB9, 0, SimSmbus::kByte, 0x77, 0, SimSmbus::kDone,
       {0x5C, true, 0x04, {0x00}, true}},
  };
  host::runInTaskFn([&] {
    for (const Row& r : rows) {
      EXPECT_EQ(run(r.addressByte, r.command, r.protocol, r.d0, r.d1), r.status) << r.what;
      // Taking also empties the record, so a row is compared with its own transfer alone.
      EXPECT_EQ(m_smbus->takeTransfers(), std::vector<T>{r.transfer}) << r.what;
      EXPECT_EQ(in(SimSmbus::kHostStatus), 0) << r.what << ": written ones clear";
    }
    // The word read left its bytes in data 0 and 1 for the driver.
    run(0x95, 0, SimSmbus::kWordData);
    EXPECT_EQ(in(SimSmbus::kHostData0), 0x46);
    EXPECT_EQ(in(SimSmbus::kHostData1), 0x00);
  });
  EXPECT_EQ(m_lm75->reg(SimLm75::kOverTemperature), 0x00A0);
  const auto commands = m_micro->takeCommands();
  // Only the two writes count: the byte read sends no command byte, so it leaves no command
  // behind.
  ASSERT_EQ(commands.size(), 2u);
  EXPECT_EQ(commands[0], (SimBoardMicro::Command{0x35, {0xA5}, false}));
  EXPECT_EQ(commands[1], (SimBoardMicro::Command{0x50, {}, false}));
}

TEST_F(Smbus, BlockTransfersUseTheIndexThatAControlReadResets) {
  host::runInTaskFn([&] {
    (void)in(SimSmbus::kHostControl);
    // Each write moves the index on by one, so the values land in the first three places of the
    // block.
    for (uint8_t i = 1; i <= 3; ++i) out(SimSmbus::kBlockData, i);
    EXPECT_EQ(run(0xB8, 0x40, SimSmbus::kBlockDataProtocol, 3), SimSmbus::kDone);
    // On the bus the count from data 0 goes between the command and the block's bytes.
    EXPECT_EQ(m_smbus->takeTransfers(), (std::vector<T>{{0x5C, false, 0x14, {0x40, 3, 1, 2, 3}, true}}));
    // A block read from the microcontroller: a count of 0.
    EXPECT_EQ(run(0xB9, 0x41, SimSmbus::kBlockDataProtocol), SimSmbus::kDone);
    EXPECT_EQ(in(SimSmbus::kHostData0), 0);
    // The block keeps what was written; the index restarts at a control read.
    (void)in(SimSmbus::kHostControl);
    EXPECT_EQ(in(SimSmbus::kBlockData), 1);
    EXPECT_EQ(in(SimSmbus::kBlockData), 2);
  });
}

TEST_F(Smbus, ATransferIsBusyForTwoTenthsOfAMillisecond) {
  host::runInTaskFn([&] {
    // The fixture's tick would step over the whole transfer; here it takes two ticks, so the
    // middle can be looked at.
    sysClkRateSet(10000);  // 0.1 ms a tick
    out(SimSmbus::kHostAddress, 0x94);
    out(SimSmbus::kHostControl, SimSmbus::kQuick | SimSmbus::kStart);
    EXPECT_EQ(in(SimSmbus::kHostStatus), SimSmbus::kBusy);
    EXPECT_EQ(in(SimSmbus::kHostControl) & SimSmbus::kStart, 0) << "the start bit reads 0";
    host::vclockAdvance(1);
    EXPECT_EQ(in(SimSmbus::kHostStatus), SimSmbus::kBusy);
    EXPECT_TRUE(m_smbus->takeTransfers().empty()) << "nothing on the bus before the end";
    host::vclockAdvance(1);
    EXPECT_EQ(in(SimSmbus::kHostStatus), SimSmbus::kDone);
    out(SimSmbus::kHostStatus, SimSmbus::kBusy);
    EXPECT_EQ(in(SimSmbus::kHostStatus), SimSmbus::kDone) << "only a 1 written clears";
    out(SimSmbus::kHostStatus, SimSmbus::kDone);
    // Both writes are recorded, including the one that cleared nothing. The test avoids run(),
    // whose own status write would be listed as well.
    EXPECT_EQ(m_smbus->takeStatusWrites(), (Bytes{SimSmbus::kBusy, SimSmbus::kDone}));
  });
}

TEST_F(Smbus, TheShellsControlsHangTheBusyBitAndLoseTheBus) {
  host::runInTaskFn([&] {
    g_ulSimSmbusStuckBusy = 1;
    out(SimSmbus::kHostAddress, 0x94);
    // Started by hand, because run() would give up after 10 ticks and write the busy status back.
    // The 100 ticks below are 25 ms, far beyond a normal transfer.
    out(SimSmbus::kHostControl, SimSmbus::kQuick | SimSmbus::kStart);
    host::vclockAdvance(100);
    EXPECT_EQ(in(SimSmbus::kHostStatus), SimSmbus::kBusy);
    g_ulSimSmbusStuckBusy = 0;
    host::vclockAdvance(1);
    EXPECT_EQ(in(SimSmbus::kHostStatus), 0) << "dropped, without a status";
    EXPECT_TRUE(m_smbus->takeTransfers().empty());

    // The control counts down: two transfers collide, taking it from 2 to 0, and the third goes
    // through.
    g_ulSimSmbusCollision = 2;
    EXPECT_EQ(run(0x94, 0, SimSmbus::kQuick), SimSmbus::kCollision);
    EXPECT_EQ(run(0x94, 0, SimSmbus::kQuick), SimSmbus::kCollision);
    EXPECT_EQ(g_ulSimSmbusCollision, 0u);
    EXPECT_TRUE(m_smbus->takeTransfers().empty()) << "a lost bus reaches no slave";
    EXPECT_EQ(run(0x94, 0, SimSmbus::kQuick), SimSmbus::kDone);

    // Sets the exact status for the next transfer, so kDone is absent although the sensor would
    // answer this address.
    m_smbus->endNextWith(SimSmbus::kDeviceError | SimSmbus::kFailed);
    EXPECT_EQ(run(0x94, 0, SimSmbus::kQuick), SimSmbus::kDeviceError | SimSmbus::kFailed);
  });
}

TEST_F(Smbus, TheSensorTakesTheShellsTemperatureAndHoldsItInShutDown) {
  // Saved and restored by this test itself, as TearDown() does not reset the temperature.
  const int32_t was = g_iSimSmbusTemperature;
  host::runInTaskFn([&] {
    // Half degrees again: -51 is -25.5 degrees. In nine-bit two's complement that is 512 - 51 =
    // 461, or 0x1CD, read as 0xCD in data 0 and 0x01 in data 1.
    g_iSimSmbusTemperature = -51;
    run(0x95, 0, SimSmbus::kWordData);
    EXPECT_EQ(in(SimSmbus::kHostData0) | in(SimSmbus::kHostData1) << 8, 0x01CD);
    // 300 degrees is more than the register can hold, so it stops at 255, which is 127.5 degrees.
    g_iSimSmbusTemperature = 600;
    run(0x95, 0, SimSmbus::kWordData);
    EXPECT_EQ(in(SimSmbus::kHostData0) | in(SimSmbus::kHostData1) << 8, 0x00FF) << "its limit";
    // Shut down: the reading stays while the temperature moves on.
    run(0x94, 1, SimSmbus::kByteData, 0xFF);
    // Of the 0xFF written only the low five bits are kept; bit 0 is the LM75's shut-down bit.
    EXPECT_EQ(m_lm75->reg(SimLm75::kConfiguration), 0x1F);
    m_lm75->setTemperature(20);
    EXPECT_EQ(m_lm75->reg(SimLm75::kTemperature), 0x00FF);
    // Clearing the bit wakes the sensor, and the temperature set meanwhile appears.
    run(0x94, 1, SimSmbus::kByteData, 0);
    EXPECT_EQ(m_lm75->reg(SimLm75::kTemperature), 20);
  });
  g_iSimSmbusTemperature = was;
  EXPECT_EQ(m_lm75->reg(SimLm75::kHysteresis), 150) << "75 degrees";
}

TEST_F(Smbus, AccessesTheChipsDoNotDefineAreRecorded) {
  host::runInTaskFn([&] {
    (void)in(1);
    out(8, 0);
    (void)sysInWord(kBase);
    // Kill alone, without a start, is enough to be recorded.
    out(SimSmbus::kHostControl, SimSmbus::kKill);
    EXPECT_EQ(run(0x94, 0, 0x10), SimSmbus::kFailed) << "process call";
    // A valid transfer straight after a refused one still works and adds no violation to the list
    // below.
    EXPECT_EQ(run(0x95, 0, SimSmbus::kWordData), SimSmbus::kDone);
    EXPECT_EQ(run(0x94, 4, SimSmbus::kByteData, 1), SimSmbus::kDeviceError) << "pointer 4";
    EXPECT_EQ(run(0x94, 0, SimSmbus::kByteData, 1), SimSmbus::kDeviceError) << "the temperature is read-only";
    EXPECT_EQ(run(0xB8, 0, SimSmbus::kBlockDataProtocol, 33), SimSmbus::kFailed);
    (void)in(SimSmbus::kHostControl);
    // The first 32 bytes fit and only the last is reported. That count holds because the control
    // read above put the index back to the start.
    for (int i = 0; i < 33; ++i) out(SimSmbus::kBlockData, 0);
  });
  // Taken here so that TearDown() finds none left to fail on.
  const auto v = m_board->takeViolations();
  const char* expect[] = {"+0x1", "+0x8", "width 2", "kill", "protocol 0x10", "pointer 0x04", "read-only",
                          "block write of 33", "past its 32"};
  // Fatal on a mismatch, because the loop indexes both lists together. The order is that of the
  // accesses above, and the valid ones have no entry.
  ASSERT_EQ(v.size(), std::size(expect));
  for (size_t i = 0; i < v.size(); ++i) EXPECT_NE(v[i].find(expect[i]), std::string::npos) << v[i];
}

// Only a confirmed byte-data write of a power command acts, once its
// transfer ended, and not while the shell's control ignores commands.
TEST_F(Smbus, TheMicrocontrollerActsOnItsConfirmedPowerCommands) {
  using P = SimBoardMicro::Power;
  struct Row {
    const char* what;
    uint8_t addressByte, command, protocol, d0;
    // Value given to the shell's control for this row; the rows use 1 and 7 to show that it need
    // not be exactly 1.
    uint32_t ignore;
    std::vector<P> power;
  };
  // The first three rows act; the others each miss one condition. The read with command 0x35 sends
  // its command byte and so is recorded, unlike the row for address 0x20, which never reaches the
  // chip: 9 commands from 10 rows.
  const Row rows[] = {
      {"switch-off", 0xB8, 0x34, SimSmbus::kByteData, 0xA5, 0, {P::SwitchOff}},
      {"cold reset", 0xB8, 0x35, SimSmbus::kByteData, 0xA5, 0, {P::Restart}},
      {"warm start", 0xB8, 0x50, SimSmbus::kByteData, 0xA5, 0, {P::Restart}},
      {"warm start ignored", 0xB8, 0x50, SimSmbus::kByteData, 0xA5, 1, {}},
      {"switch-off ignored", 0xB8, 0x34, SimSmbus::kByteData, 0xA5, 7, {}},
      {"another confirmation byte", 0xB8, 0x50, SimSmbus::kByteData, 0x5A, 0, {}},
      {"the command without its byte", 0xB8, 0x34, SimSmbus::kByte, 0, 0, {}},
      {"a read of the command", 0xB9, 0x35, SimSmbus::kByteData, 0xA5, 0, {}},
      {"no power command", 0xB8, 0x33, SimSmbus::kByteData, 0xA5, 0, {}},
      {"another address", 0x20, 0x34, SimSmbus::kByteData, 0xA5, 0, {}},
  };
  host::runInTaskFn([&] {
    for (const Row& r : rows) {
      s_power.clear();
      g_ulSimPicIgnoreCommands = r.ignore;
      // run() returns only after the transfer has ended, so an action it causes is already in
      // s_power when compared.
      run(r.addressByte, r.command, r.protocol, r.d0);
      EXPECT_EQ(s_power, r.power) << r.what;
    }
  });
  // Ignored or not, every command is recorded.
  EXPECT_EQ(m_micro->takeCommands().size(), 9u);
}
