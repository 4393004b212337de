// Sercos III slaves behind the board's master core: the core's port peer
// passes each frame through a line of slaves in the core's tick, and the
// returned AT0 lands in receive RAM with the slaves' addresses.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Board.h"
#include "SimSercos3Core.h"
#include "SimSercos3Line.h"
#include "SimSercos3Slave.h"
#include "kernelHost.h"
#include "regAccess.h"
#include "sysLib.h"

namespace {

using Core = SimSercos3Core;
using Slave = SimSercos3Slave;
using Frame = std::vector<uint8_t>;

// Offset of the core in BAR 1; the register window and both telegram RAMs are reached from there.
constexpr uint32_t kCore = 0x10000;
constexpr uint8_t kMac[6] = {0x00, 0x10, 0x20, 0x30, 0x40, 0x50};

// A line of slaves on one core port.
class LinePeer : public Core::Peer {
 public:
  // Holds plain pointers in cabling order, so the slaves must outlive the peer.
  explicit LinePeer(std::vector<Slave*> line) : m_line(std::move(line)) {}
  // Runs the whole line within the call; what comes back arrives on the port it was sent from, as
  // a line has only one end at the master.
  void onFrame(int port, const Frame& f, std::vector<Core::Arrival>& back) override {
    for (Frame& r : throughLine(m_line, f)) back.push_back({port, std::move(r)});
  }

 private:
  std::vector<Slave*> m_line;
};

// Telegram words are little-endian: bytes 07 00 read as 7.
uint16_t word(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
void putWord(uint8_t* p, uint16_t v) {
  p[0] = v & 0xFF;
  p[1] = v >> 8;
}

TEST(SimSercos3SlaveOnCore, Cp0AddressesReachReceiveRamOnTheVirtualClock) {
  // The process id keeps test processes running side by side off each other's file.
  const std::string nvram = ::testing::TempDir() + "serc3-slave-nvram-" + std::to_string(getpid());
  auto board = Board::create(*boardVariant(0), nvram.c_str());
  ASSERT_NE(board, nullptr);
  Core* core = board->chip<Core>("Sercos III master core");
  ASSERT_NE(core, nullptr);
  const uintptr_t bar1 = board->windowBase(0x10EE, 0x0302, 1);
  const int rate = sysClkRateGet();
  // At 4000 ticks per second a tick is 250 us, so four ticks make one 1-ms cycle.
  ASSERT_EQ(sysClkRateSet(4000), 0);

  std::vector<std::unique_ptr<Slave>> slaves;
  std::vector<Slave*> line;
  // Out of numerical order, so that the slots checked below can only match by position in the
  // line.
  for (uint16_t a : {3, 1, 2}) {
    slaves.push_back(std::make_unique<Slave>(Slave::Kind::Drive, a, kMac));
    line.push_back(slaves.back().get());
  }
  // Only the last slave has no link on port 2; that makes it the line end, which sends telegrams
  // back.
  for (size_t i = 0; i < line.size(); ++i) line[i]->setLink(2, i + 1 < line.size());
  LinePeer peer(line);
  core->setPeer(1, &peer);

  host::runInTaskFn([&] {
    RegWindow c(bar1 + kCore);
    uint8_t* tx = reinterpret_cast<uint8_t*>(bar1 + kCore + Core::kTxRam);
    uint8_t* rx = reinterpret_cast<uint8_t*>(bar1 + kCore + Core::kRxRam);
    // CP0 on port 1: MDT0 of 40 bytes, AT0 of 1024; a 1-ms cycle.
    c.write32(Core::kTxDescriptors + 0, 39 | 2u << 29);
    c.write32(Core::kTxDescriptors + 4, 1023 | 1u << 22 | 6u << 29);
    std::memset(tx, 0, 1064);
    putWord(tx, 1);
    // The AT0 image follows the 40 bytes of MDT0. Its word 0 is the counter, starting at 1; the
    // other 511 are address slots, 0xFFFF while unclaimed.
    putWord(tx + 40, 1);
    for (int i = 1; i < 512; ++i) putWord(tx + 40 + 2 * i, 0xFFFF);
    c.write32(Core::kTxPointers, 0);
    c.write32(Core::kRxDescriptors + 0, 1u << 22 | 2u << 29);
    c.write32(Core::kRxDescriptors + 4, 1023 | 1u << 22 | 7u << 29);
    c.write32(Core::kRxPointers, 0);
    c.write32(Core::kEvents + 0, 0 | 63u << 26);
    c.write32(Core::kEvents + 4, 302660 | 8u << 26);
    c.write32(Core::kEvents + 8, 999900 | 62u << 26);
    c.write32(Core::kPortControl, 0 | Core::kPcDescriptorUnit | Core::kPcDescriptorUnit2);
    c.write32(Core::kPhase, 0);
    // Started last, once descriptors, images, events and phase are in place.
    c.write32(Core::kTimerControl, Core::kTcRun);
    host::vclockAdvance(12);  // three cycles
    // The counter rises by two per slave: 1 + 2 * 3 = 7.
    EXPECT_EQ(word(rx), 7);
    EXPECT_EQ(word(rx + 2), 3);
    EXPECT_EQ(word(rx + 4), 1);
    EXPECT_EQ(word(rx + 6), 2);
    // The slot after the third slave keeps its fill value.
    EXPECT_EQ(word(rx + 8), 0xFFFF);
    EXPECT_EQ(c.read32(Core::kTelegramStatus1) & 0x110, 0x110u);
    c.write32(Core::kTimerControl, 0);
  });
  EXPECT_EQ(line[0]->phase(), 0);
  EXPECT_GE(line[2]->cycles(), 2u);
  EXPECT_EQ(line[2]->topologyPosition(), 3u);

  // Detached while the peer and its slaves still exist, before the board is torn down.
  core->setPeer(1, nullptr);
  sysClkRateSet(rate);
  // Has to come before the reset, which destroys the board holding the violations.
  for (const std::string& v : board->takeViolations()) ADD_FAILURE() << v;
  board.reset();
  std::remove(nvram.c_str());
}

}  // namespace
