// The Sercos III master core of the KZTx00C and its neighbours in the board
// FPGA: registers and what the driver reads of them, the management
// interface, cycles and their interrupt through the FPGA's flags,
// telegrams out and back, the IP channel, the DMA engine.
#include "SimSercos3Core.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Board.h"
#include "SimBoardFpga.h"
#include "SimSercos3Layouts.h"
#include "intLib.h"
#include "kernelHost.h"
#include "regAccess.h"
#include "sysLib.h"
#include "tickLib.h"

namespace {

using Core = SimSercos3Core;
using Frame = std::vector<uint8_t>;

constexpr uint32_t kCore = 0x10000;  // the core in BAR1

// Sends every frame back where it came from: a line closed at its end.
class EchoPeer : public Core::Peer {
 public:
  void onFrame(int port, const Frame& f, std::vector<Core::Arrival>& back) override { back.push_back({port, f}); }
};

// A closed ring: what leaves one port arrives at the other.
class RingPeer : public Core::Peer {
 public:
  void onFrame(int port, const Frame& f, std::vector<Core::Arrival>& back) override {
    back.push_back({port == 1 ? 2 : 1, f});
  }
};

// Echoes, but spoils one byte of every AT it sees: a byte before the FCS
// under a new FCS, or (negative) the FCS itself.
class SpoilingPeer : public Core::Peer {
 public:
  explicit SpoilingPeer(int at) : m_at(at) {}
  void onFrame(int port, const Frame& f, std::vector<Core::Arrival>& back) override {
    Frame g = f;
    if (g[14] & 0x40) {
      if (m_at >= 0) {
        g.resize(g.size() - 4);
        g[m_at] ^= 0x5A;
        Core::appendFcs(g);
      } else {
        g[g.size() - 1] ^= 0x5A;
      }
    }
    back.push_back({port, g});
  }

 private:
  int m_at;
};

// Collects, does not answer.
class SinkPeer : public Core::Peer {
 public:
  void onFrame(int, const Frame& f, std::vector<Core::Arrival>&) override { frames.push_back(f); }
  std::vector<Frame> frames;
};

uint32_t txDesc(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e) {
  return a + (b << 16) + (c << 22) + (d << 27) + (e << 29);
}
uint32_t rxDesc(uint32_t a, uint32_t b, uint32_t c, uint32_t e) { return a + (b << 16) + (c << 22) + (e << 29); }
uint32_t event(uint32_t ns, uint32_t type) { return ns + (type << 26); }

struct IsrCount {
  int calls = 0;
  uint32_t lastFlags = 0;
  uintptr_t bar1 = 0;
  bool clearInt0 = true;
};
IsrCount s_isr;

// The board's routine: reads the flags once and clears the core's cycle bit.
void fpgaIsr(_Vx_usr_arg_t) {
  ++s_isr.calls;
  RegWindow fpga(s_isr.bar1);
  s_isr.lastFlags = fpga.read32(SimBoardFpga::kIntFlags);
  if (s_isr.clearInt0 && (s_isr.lastFlags & SimBoardFpga::kFlagSercosInt0)) {
    RegWindow core(s_isr.bar1 + kCore);
    core.write32(Core::kIntStatus0, core.read32(Core::kIntStatus0));
  }
}

class Sercos3Core : public ::testing::Test {
 protected:
  void SetUp() override {
    m_nvram = ::testing::TempDir() + "serc3-nvram-" + std::to_string(getpid());
    m_board = Board::create(*boardVariant(0), m_nvram.c_str());
    ASSERT_NE(m_board, nullptr);
    m_core = m_board->chip<Core>("Sercos III master core");
    m_fpga = m_board->chip<SimBoardFpga>("board FPGA");
    ASSERT_NE(m_core, nullptr);
    ASSERT_NE(m_fpga, nullptr);
    m_bar1 = m_board->windowBase(0x10EE, 0x0302, 1);
    ASSERT_NE(m_bar1, 0u);
    m_rate = sysClkRateGet();
    ASSERT_EQ(sysClkRateSet(4000), 0);
    s_isr = IsrCount{};
    s_isr.bar1 = m_bar1;
  }
  void TearDown() override {
    if (m_connected) {
      host::runInTaskFn([&] {
        sysIntDisablePIC(11);
        intDisconnect(INUM_TO_IVEC(INT_NUM_IRQ0 + 11), reinterpret_cast<VOIDFUNCPTR>(&fpgaIsr), 0);
      });
    }
    sysClkRateSet(m_rate);
    if (m_core) peers(nullptr, nullptr);
    if (m_board) {
      for (const std::string& v : m_board->takeViolations()) ADD_FAILURE() << v;
    }
    m_board.reset();
    std::remove(m_nvram.c_str());
  }
  RegWindow core() const { return RegWindow(m_bar1 + kCore); }
  RegWindow fpga() const { return RegWindow(m_bar1); }
  uint8_t* tx() const { return reinterpret_cast<uint8_t*>(m_bar1 + kCore + Core::kTxRam); }
  uint8_t* rx() const { return reinterpret_cast<uint8_t*>(m_bar1 + kCore + Core::kRxRam); }
  static uint16_t word(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
  static void putWord(uint8_t* p, uint16_t v) {
    p[0] = v & 0xFF;
    p[1] = v >> 8;
  }
  // The peers live in the test's body; the fixture takes them off.
  void peers(Core::Peer* p1, Core::Peer* p2) {
    m_core->setPeer(1, p1);
    m_core->setPeer(2, p2);
  }
  void connectIsr() {
    host::runInTaskFn([&] {
      ASSERT_EQ(intConnect(INUM_TO_IVEC(INT_NUM_IRQ0 + 11), reinterpret_cast<VOIDFUNCPTR>(&fpgaIsr), 0), OK);
      ASSERT_EQ(sysIntEnablePIC(11), OK);
    });
    m_connected = true;
  }
  // A cycle of 1 ms: 63 at 0, 62 at 999,900; the ATs at 302,660.
  void cycleOf1ms(bool ats) {
    RegWindow c = core();
    c.write32(Core::kEvents + 0, event(0, 63));
    if (ats) c.write32(Core::kEvents + 4, event(302660, 8));
    c.write32(Core::kEvents + 8, event(999900, 62));
  }
  // The communication phase 0 layout, by hand: one MDT0 of 40 bytes and
  // one AT0 of 1024 per port.
  void layoutCp0() {
    RegWindow c = core();
    serc3test::layoutCp0(c, tx(), 1024);
    std::memset(rx(), 0, 2048);
    cycleOf1ms(true);
    c.write32(Core::kPortControl, 3 | Core::kPcDescriptorUnit | Core::kPcDescriptorUnit2);
    c.write32(Core::kTimerControl, Core::kTcRun);
  }
  uint16_t counterHalf(unsigned counter, int port) {
    const uint32_t v = core().read32(Core::kCounters + 4 * counter);
    return static_cast<uint16_t>(port == 1 ? v : v >> 16);
  }

  std::string m_nvram;
  std::unique_ptr<Board> m_board;
  Core* m_core = nullptr;
  SimBoardFpga* m_fpga = nullptr;
  uintptr_t m_bar1 = 0;
  int m_rate = 60;
  bool m_connected = false;
};

// The frame check sequence: the Ethernet CRC over every length around the
// eight-byte steps, against a bit-by-bit reference, and the known check value.
TEST(Sercos3Fcs, Crc32MatchesTheBitwiseReferenceAtEveryLength) {
  auto reference = [](const uint8_t* p, size_t n) {
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
      c ^= p[i];
      for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
    }
    return ~c;
  };
  const uint8_t check[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  EXPECT_EQ(Core::crc32(check, sizeof check), 0xCBF43926u);
  Frame data(1600);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 151 + (i >> 3) + 7);
  for (size_t n : {0u, 1u, 2u, 7u, 8u, 9u, 15u, 16u, 17u, 60u, 64u, 1499u, 1500u, 1600u})
    for (size_t at : {0u, 1u, 3u}) EXPECT_EQ(Core::crc32(data.data() + at, n - (n > at ? at : n)),
                                              reference(data.data() + at, n - (n > at ? at : n)))
        << n << " bytes from " << at;
  // A sealed frame checks good; one flipped bit anywhere fails it.
  Frame f(data.begin(), data.begin() + 100);
  Core::appendFcs(f);
  EXPECT_TRUE(Core::fcsGood(f));
  for (size_t bit : {0u, 333u, 799u, 800u, 831u}) {
    Frame g = f;
    g[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
    EXPECT_FALSE(Core::fcsGood(g)) << bit;
  }
}

TEST_F(Sercos3Core, IdentificationReadsAsTheTestSideSetsIt) {
  struct Case {
    uint32_t word;
    unsigned id, version, release;
  };
  const Case cases[] = {
      {Core::kIdentificationWord, 0x88CD, 3, 3},
      {0x88CD0062, 0x88CD, 3, 2},
      {0x12340063, 0x1234, 3, 3},
  };
  for (const Case& c : cases) {
    m_core->setIdentification(c.word);
    host::runInTaskFn([&] {
      const uint32_t v = core().read32(Core::kIdentification);
      EXPECT_EQ(v >> 16, c.id);
      EXPECT_EQ((v >> 5) & 0x1F, c.version);
      EXPECT_EQ(v & 0x1F, c.release);
    });
  }
}

TEST_F(Sercos3Core, DumpReadsNothingUndefinedOtherAccessesAreRecorded) {
  host::runInTaskFn([&] {
    RegWindow c = core();
    for (uint32_t off = 0; off <= 0x7C; off += 4) c.read32(off);
    for (uint32_t off = 0x80; off <= 0x84; off += 4) c.read32(off);
    for (uint32_t off = 0x90; off <= 0xAC; off += 4) c.read32(off);
    for (uint32_t off = 0xC0; off <= 0xE4; off += 4) c.read32(off);
    for (uint32_t off = 0x100; off <= 0x17C; off += 4) c.read32(off);
    for (uint32_t off = 0x200; off <= 0x2FC; off += 4) c.read32(off);
    EXPECT_EQ(c.read32(0x044), 0u);
    // No receive range yet: nothing fits.
    EXPECT_EQ(c.read16(0x092), Core::kIpRxFull | Core::kIpTxReady | Core::kIpTxEmpty);
  });
  for (const std::string& v : m_board->takeViolations()) ADD_FAILURE() << v;
  host::runInTaskFn([&] {
    core().read32(0x0B0);
    core().write32(Core::kIdentification, 0);
    core().read8(Core::kPhase);
  });
  auto v = m_board->takeViolations();
  ASSERT_EQ(v.size(), 3u);
  EXPECT_NE(v[0].find("read of undefined register +0xb0"), std::string::npos) << v[0];
  EXPECT_NE(v[1].find("read-only identification"), std::string::npos) << v[1];
  EXPECT_NE(v[2].find("(width 1)"), std::string::npos) << v[2];
  host::runInTaskFn([&] { EXPECT_EQ(core().read32(Core::kIdentification), Core::kIdentificationWord); });
}

TEST_F(Sercos3Core, GeneralControlBitZeroResetsTheCore) {
  host::runInTaskFn([&] {
    RegWindow c = core();
    c.write32(Core::kPortControl, 2 | Core::kPcDescriptorUnit);
    c.write32(Core::kEvents + 12, event(5000, 1));
    c.write32(Core::kTxDescriptors, txDesc(39, 0, 0, 0, 2));
    c.write32(Core::kIntEnable0, 1);
    c.write32(Core::kGeneralControl, 1);
    EXPECT_EQ(c.read32(Core::kGeneralControl), 0u);
    EXPECT_EQ(c.read32(Core::kPortControl) & 0x3FF, 0u);
    EXPECT_EQ(c.read32(Core::kEvents + 12), 0u);
    EXPECT_EQ(c.read32(Core::kTxDescriptors), 0u);
    EXPECT_EQ(c.read32(Core::kIntEnable0), 0u);
    // Bits 8..11 = 5, as the second step of the initialisation writes them.
    c.write32(Core::kGeneralControl, (c.read32(Core::kGeneralControl) & ~0xF00u) | 0x500);
    EXPECT_EQ(c.read32(Core::kGeneralControl), 0x500u);
    EXPECT_EQ(c.read32(Core::kIdentification), Core::kIdentificationWord);
  });
}

TEST_F(Sercos3Core, LinksAndLineStatusFollowTheBus) {
  struct Case {
    bool p1, p2;
    uint32_t line;
  };
  const Case cases[] = {{true, true, 0}, {false, true, 1}, {true, false, 2}, {false, false, 3}};
  for (const Case& k : cases) {
    m_core->setLink(1, k.p1);
    m_core->setLink(2, k.p2);
    host::runInTaskFn([&] {
      const uint32_t pc = core().read32(Core::kPortControl);
      EXPECT_EQ((pc >> 16) & 3, k.line);
      EXPECT_EQ((pc & Core::kPcLink1) != 0, k.p1);
      EXPECT_EQ((pc & Core::kPcLink2) != 0, k.p2);
      EXPECT_EQ((core().read16(0x096) & Core::kIpLink) != 0, k.p2);
    });
  }
}

// Clause 22 frames driven bit by bit, as the driver's management functions
// do: clock low, data, clock high; read bits sampled after the clock falls.
class Mdio {
 public:
  explicit Mdio(RegWindow c) : m_c(c) {}
  void bit(bool b) {
    const uint16_t d = Core::kMdioOutput | (b ? Core::kMdioData : 0);
    m_c.write16(Core::kMdio, d);
    m_c.write16(Core::kMdio, d | Core::kMdioClock);
    m_c.write16(Core::kMdio, d);
  }
  bool sample() {
    m_c.write16(Core::kMdio, Core::kMdioClock);
    m_c.write16(Core::kMdio, 0);
    return (m_c.read16(Core::kMdio) & Core::kMdioData) != 0;
  }
  void header(unsigned op, unsigned phy, unsigned reg) {
    for (int i = 0; i < 32; ++i) bit(true);
    bit(false);
    bit(true);
    for (int i = 1; i >= 0; --i) bit((op >> i) & 1);
    for (int i = 4; i >= 0; --i) bit((phy >> i) & 1);
    for (int i = 4; i >= 0; --i) bit((reg >> i) & 1);
  }
  void write(unsigned phy, unsigned reg, uint16_t v) {
    header(1, phy, reg);
    bit(true);
    bit(false);
    for (int i = 15; i >= 0; --i) bit((v >> i) & 1);
    m_c.write16(Core::kMdio, 0);
  }
  uint16_t read(unsigned phy, unsigned reg, bool* turnaroundZero) {
    header(2, phy, reg);
    m_c.write16(Core::kMdio, 0);  // release the line
    *turnaroundZero = !sample();
    uint16_t v = 0;
    for (int i = 0; i < 16; ++i) v = static_cast<uint16_t>(v << 1 | (sample() ? 1 : 0));
    sample();
    return v;
  }

 private:
  RegWindow m_c;
};

TEST_F(Sercos3Core, ManagementFramesReachThePhys) {
  m_core->setLink(1, true);
  host::runInTaskFn([&] {
    Mdio mdio(core());
    mdio.write(1, 4, 0x0181);
    bool ta = false;
    EXPECT_EQ(mdio.read(1, 4, &ta), 0x0181);
    EXPECT_TRUE(ta);
    mdio.write(2, 0, 0x3300);  // restart negotiation: the bit clears itself
    EXPECT_EQ(mdio.read(2, 0, &ta), 0x3100);
    EXPECT_EQ(mdio.read(1, 1, &ta) & 0x0004, 0x0004);  // link of port 1
    EXPECT_EQ(mdio.read(2, 1, &ta) & 0x0004, 0x0000);
    EXPECT_EQ(mdio.read(3, 4, &ta), 0xFFFF);
    EXPECT_FALSE(ta);
  });
  EXPECT_EQ(m_core->phyReg(1, 4), 0x0181);
  EXPECT_EQ(m_core->phyReg(2, 4), 0x01E1);
}

TEST_F(Sercos3Core, CycleInterruptRunsTheFpgaRoutineOncePerCycle) {
  connectIsr();
  host::runInTaskFn([&] {
    cycleOf1ms(false);
    core().write32(Core::kIntEnable0, Core::kInt0Cycle);
    fpga().write32(SimBoardFpga::kIntEnable, SimBoardFpga::kFlagSercosInt0);
    core().write32(Core::kTimerControl, Core::kTcRun);
    std::vector<int> callTicks;
    uint32_t last = 0;
    for (int t = 0; t < 40; ++t) {
      host::vclockAdvance(1);
      const uint32_t tcnt = core().read32(Core::kTcnt);
      if (s_isr.calls != static_cast<int>(callTicks.size())) {
        callTicks.push_back(t);
        // Without telegrams the cycle ends with the MDTs' time, inside the
        // cycle's first tick: the interrupt comes in that tick's pass, and
        // the timer already reads the time it was due.
        EXPECT_EQ(t % 4, 0) << t;
        EXPECT_GE(tcnt, Core::kMdtOffsetNs) << t;
      }
      EXPECT_LT(tcnt, 1000000u);
      if (t > 0 && t % 4 != 0) {
        EXPECT_GT(tcnt, last) << t;  // counts up within a cycle
      }
      last = tcnt;
    }
    ASSERT_EQ(callTicks.size(), 10u);
    for (size_t i = 1; i < callTicks.size(); ++i) EXPECT_EQ(callTicks[i] - callTicks[i - 1], 4);
    // The routine cleared the cycle bit: flag and line are down.
    EXPECT_EQ(s_isr.lastFlags & SimBoardFpga::kFlagSercosInt0, SimBoardFpga::kFlagSercosInt0);
    EXPECT_EQ(core().read32(Core::kIntStatus0), 0u);
    EXPECT_EQ(fpga().read32(SimBoardFpga::kIntFlags), 0u);
  });
  EXPECT_GE(m_core->cycles(), 10u);
  // Without the enable bit the FPGA keeps its line down; the flag shows.
  s_isr.clearInt0 = false;
  host::runInTaskFn([&] {
    fpga().write32(SimBoardFpga::kIntEnable, 0);
    const int before = s_isr.calls;
    host::vclockAdvance(8);
    EXPECT_EQ(s_isr.calls, before);
    EXPECT_EQ(fpga().read32(SimBoardFpga::kIntFlags), SimBoardFpga::kFlagSercosInt0);
    // Enabling it now raises the line at once.
    fpga().write32(SimBoardFpga::kIntEnable, SimBoardFpga::kFlagSercosInt0);
    EXPECT_EQ(s_isr.calls, before + 1);
    core().write32(Core::kTimerControl, 0);
    core().write32(Core::kIntStatus0, Core::kInt0Cycle);
    EXPECT_EQ(fpga().read32(SimBoardFpga::kIntFlags), 0u);
    EXPECT_EQ(core().read32(Core::kTcnt), 0u);
  });
}

// The event table is read at every cycle start: a rewritten cycle end
// gives the next cycle its new length, and a table without one stops the
// cycles until it has one again.
TEST_F(Sercos3Core, ARewrittenEventTableShapesTheNextCycle) {
  connectIsr();
  host::runInTaskFn([&] {
    cycleOf1ms(false);
    core().write32(Core::kIntEnable0, Core::kInt0Cycle);
    fpga().write32(SimBoardFpga::kIntEnable, SimBoardFpga::kFlagSercosInt0);
    core().write32(Core::kTimerControl, Core::kTcRun);
    std::vector<int> callTicks;
    auto run = [&](int from, int to) {
      for (int t = from; t < to; ++t) {
        host::vclockAdvance(1);
        if (s_isr.calls != static_cast<int>(callTicks.size())) callTicks.push_back(t);
      }
    };
    run(0, 6);  // cycles at ticks 0 and 4
    core().write32(Core::kEvents + 8, event(1999900, 62));  // 2 ms from the next cycle
    run(6, 22);  // cycles at 8 and 16
    core().write32(Core::kEvents + 8, 0);  // no end: no cycle
    run(22, 34);
    core().write32(Core::kEvents + 8, event(999900, 62));
    run(34, 40);
    EXPECT_EQ(callTicks, (std::vector<int>{0, 4, 8, 16, 34, 38}));
  });
}

TEST_F(Sercos3Core, Phase0TelegramsGoOutAsFramesAndComeBackIntoReceiveRam) {
  EchoPeer echo;
  peers(&echo, &echo);
  host::runInTaskFn([&] {
    layoutCp0();
    core().write32(Core::kPhase, 0x80);  // phase 0, switching
    host::vclockAdvance(1);               // the cycle starts, the MDTs go
    EXPECT_EQ(counterHalf(Core::kFramesTxOk, 1), 1);
    EXPECT_EQ(core().read32(Core::kIntStatus0) & Core::kInt0Cycle, 0u);
    EXPECT_EQ(word(rx()), 0u);
    // 250 us: the ATs, due at 302.66 us, before the next tick.
    host::vclockAdvance(1);
    // The cycle bit comes once the returned AT0 lies in receive RAM, and
    // the timer does not read below the ATs' time.
    EXPECT_EQ(core().read32(Core::kIntStatus0) & Core::kInt0Cycle, Core::kInt0Cycle);
    EXPECT_EQ(word(rx()), 1);
    EXPECT_GE(core().read32(Core::kTcnt), 302660u);
    host::vclockAdvance(5);  // a second cycle
  });
  for (int port = 1; port <= 2; ++port) {
    SCOPED_TRACE(port);
    const auto sent = m_core->takeSent(port);
    ASSERT_EQ(sent.size(), 4u);
    const uint8_t channel = port == 2 ? 0x80 : 0x00;
    for (size_t i = 0; i < sent.size(); ++i) {
      const Frame& f = sent[i];
      const bool at = i % 2 == 1;
      ASSERT_EQ(f.size(), at ? 14u + 6 + 1024 + 4 : 14u + 6 + 40 + 4);
      EXPECT_TRUE(Core::fcsGood(f));
      EXPECT_EQ(Frame(f.begin(), f.begin() + 14),
                (Frame{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x88, 0xCD}));
      EXPECT_EQ(f[14], channel | (at ? 0x40 : 0x00));
      EXPECT_EQ(f[15] & 0x8F, 0x80);
      const uint32_t mst = Core::crc32(f.data() + 14, 2);
      EXPECT_EQ(f[16] | f[17] << 8 | f[18] << 16 | uint32_t(f[19]) << 24, mst);
      EXPECT_EQ(word(f.data() + 20), at ? (port == 1 ? 1 : 0x8001) : 1);
      if (at) {
        EXPECT_EQ(word(f.data() + 20 + 1022), 0xFFFF);
      }
    }
    // The cycle count moves on from one cycle to the next.
    EXPECT_EQ(((sent[2][15] >> 4) - (sent[0][15] >> 4)) & 7, 1);
  }
  EXPECT_EQ(word(rx() + 0), 1);
  EXPECT_EQ(word(rx() + 2), 0xFFFF);
  EXPECT_EQ(word(rx() + 1024), 0x8001);
  EXPECT_EQ(word(rx() + 1024 + 1022), 0xFFFF);
  host::runInTaskFn([&] {
    const uint32_t s1 = core().read32(Core::kTelegramStatus1);
    const uint32_t s2 = core().read32(Core::kTelegramStatus2);
    EXPECT_EQ(s1 & 0x110, 0x110u);
    EXPECT_EQ(s2 & 0x110, 0x110u);
    // Each port's telegrams came back at the port itself: a double line.
    EXPECT_EQ(s1 & Core::kTsAtP2, 0u);
    EXPECT_EQ(s2 & Core::kTsAtP2, Core::kTsAtP2);
    core().write32(Core::kTelegramStatus1, 0x1D11);
    EXPECT_EQ(core().read32(Core::kTelegramStatus1), 0u);
    EXPECT_EQ(counterHalf(Core::kFramesTxOk, 1), 4);
    EXPECT_EQ(counterHalf(Core::kFramesRxOk, 2), 4);
    EXPECT_EQ(counterHalf(Core::kSercosErrors, 1), 0);
    // A write clears the counter halves it names.
    core().write32(Core::kCounters + 4 * Core::kFramesTxOk, 0x0000FFFF);
    EXPECT_EQ(counterHalf(Core::kFramesTxOk, 1), 0);
    EXPECT_EQ(counterHalf(Core::kFramesTxOk, 2), 4);
  });
}

// The core works from the lists as they stand at each cycle: lists
// rewritten between cycles shape the next cycle's telegrams on both sides,
// and a bad list is reported at every cycle that uses it.
TEST_F(Sercos3Core, RewrittenListsTakeEffectAtTheNextCycle) {
  EchoPeer echo;
  peers(&echo, &echo);
  auto badLists = [&] {
    size_t n = 0;
    for (const std::string& v : m_board->takeViolations()) {
      if (v.find("bad boundary or kind") != std::string::npos) {
        ++n;
      } else {
        ADD_FAILURE() << v;
      }
    }
    return n;
  };
  host::runInTaskFn([&] {
    layoutCp0();
    core().write32(Core::kPhase, 0x80);
    host::vclockAdvance(3);  // the first cycle's MDTs and ATs (1 ms: four ticks)
  });
  m_core->takeSent(1);
  m_core->takeSent(2);
  struct Step {
    const char* what;
    uint32_t txAtEnd, rxAtEnd;  // last byte of AT0 in each list
    size_t atBytes;             // AT0 frames sent; 0 none
    uint16_t sercosErrors;      // per port, since the start
  };
  const Step steps[] = {
      {"both lists shortened", 511, 511, 14 + 6 + 512 + 4, 0},
      {"receive list back at 1024: the short AT is refused", 511, 1023, 14 + 6 + 512 + 4, 1},
      {"both back at 1024", 1023, 1023, 14 + 6 + 1024 + 4, 1},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    host::runInTaskFn([&] {
      core().write32(Core::kTxDescriptors + 4, serc3test::txDescriptor(s.txAtEnd, 0, 1, 0, 6));
      core().write32(Core::kRxDescriptors + 4, serc3test::rxDescriptor(s.rxAtEnd, 0, 1, 7));
      host::vclockAdvance(4);
    });
    for (int port = 1; port <= 2; ++port) {
      SCOPED_TRACE(port);
      const auto sent = m_core->takeSent(port);
      ASSERT_EQ(sent.size(), 2u);
      EXPECT_EQ(sent[0].size(), 14u + 6 + 40 + 4);
      EXPECT_EQ(sent[1].size(), s.atBytes);
      host::runInTaskFn([&] { EXPECT_EQ(counterHalf(Core::kSercosErrors, port), s.sercosErrors); });
    }
  }
  // A list the core cannot read sends nothing and is reported every cycle.
  host::runInTaskFn([&] {
    core().write32(Core::kTxDescriptors + 4, serc3test::txDescriptor(1023, 0, 1, 0, 7));
    host::vclockAdvance(4);
  });
  const size_t perCycle = badLists();
  EXPECT_GT(perCycle, 0u);
  host::runInTaskFn([&] { host::vclockAdvance(4); });
  EXPECT_EQ(badLists(), perCycle);
  EXPECT_TRUE(m_core->takeSent(1).empty());
  EXPECT_TRUE(m_core->takeSent(2).empty());
}

TEST_F(Sercos3Core, ARingBringsPortOnesTelegramsBackAtPortTwo) {
  RingPeer ring;
  peers(&ring, &ring);
  host::runInTaskFn([&] {
    layoutCp0();
    host::vclockAdvance(4);
    const uint32_t s1 = core().read32(Core::kTelegramStatus1);
    const uint32_t s2 = core().read32(Core::kTelegramStatus2);
    EXPECT_EQ(s1 & 0x310, 0x310u);  // bits 4, 8 and the ring bit
    EXPECT_EQ(s2 & 0x310, 0x110u);
    // Copied by the sender's pointers, whatever port brought them.
    EXPECT_EQ(word(rx() + 0), 1);
    EXPECT_EQ(word(rx() + 1024), 0x8001);
    EXPECT_EQ(counterHalf(Core::kFramesRxOk, 2), 2);  // P1's MDT0 and AT0
  });
}

// A ring whose telegrams take 40 us to come round: the cycle bit is set in
// the pass of the tick before the ATs are due, and from then on the timer
// reads at least the time the last AT came back, never the tick's own.
TEST_F(Sercos3Core, TheTimerReadsNoEarlierThanTheReturnOfTheAts) {
  class SlowRing : public Core::Peer {
   public:
    void onFrame(int port, const Frame& f, std::vector<Core::Arrival>& back) override {
      back.push_back({port == 1 ? 2 : 1, f, 40000});
    }
  } ring;
  peers(&ring, &ring);
  host::runInTaskFn([&] {
    layoutCp0();
    host::vclockAdvance(1);  // the cycle starts: the MDTs only
    EXPECT_EQ(core().read32(Core::kIntStatus0) & Core::kInt0Cycle, 0u);
    EXPECT_LT(core().read32(Core::kTcnt), 250000u);
    host::vclockAdvance(1);  // 250 us: the ATs leave at 302.66 us
    EXPECT_EQ(core().read32(Core::kIntStatus0) & Core::kInt0Cycle, Core::kInt0Cycle);
    EXPECT_GE(core().read32(Core::kTcnt), 302660u + 40000u);
    host::vclockAdvance(3);  // the next cycle: its timer starts from 0 again
    EXPECT_LT(core().read32(Core::kTcnt), 250000u);
  });
}

// Timer 0 (event type 1), which the driver sets to the end of the ATs,
// holds the cycle bit back until it runs out, however early the ATs are in.
TEST_F(Sercos3Core, TheCycleBitWaitsForTimerZero) {
  EchoPeer echo;
  peers(&echo, &echo);
  host::runInTaskFn([&] {
    layoutCp0();
    core().write32(Core::kEvents + 12, event(600000, 1));
    host::vclockAdvance(2);  // 250 us: the ATs (302.66 us) are back
    EXPECT_EQ(word(rx()), 1);
    EXPECT_EQ(core().read32(Core::kIntStatus0) & Core::kInt0Cycle, 0u);
    host::vclockAdvance(1);  // 500 us: timer 0 runs out before the next tick
    EXPECT_EQ(core().read32(Core::kIntStatus0) & Core::kInt0Cycle, Core::kInt0Cycle);
    EXPECT_GE(core().read32(Core::kTcnt), 600000u);
  });
}

// The status of the last complete cycle stays as the core latched it,
// whatever a reader clears or however late it reads, with that cycle's
// number; a cycle without telegrams shows none.
TEST_F(Sercos3Core, TheLastCyclesTelegramStatusIsLatchedWithItsNumber) {
  EchoPeer echo;
  peers(&echo, &echo);
  host::runInTaskFn([&] {
    layoutCp0();
    host::vclockAdvance(20);
    const uint32_t l1 = core().read32(Core::kCycleTelStatus1);
    const uint32_t l2 = core().read32(Core::kCycleTelStatus2);
    EXPECT_EQ(l1 & 0xFFFF & 0x311, 0x111u);  // MDT0, sync, AT0 back at P1
    EXPECT_EQ(l2 & 0xFFFF & 0x311, 0x311u);  // and P2's at P2
    // The number of the cycle that ended last: the one before the running one.
    EXPECT_EQ(l1 >> 16, (m_core->cycles() - 1) & 0xFFFF);
    EXPECT_EQ(l2 >> 16, l1 >> 16);
    // Clearing the running status, reading again: the latch stays.
    core().write32(Core::kTelegramStatus1, 0x1D11);
    EXPECT_EQ(core().read32(Core::kCycleTelStatus1), l1);
    EXPECT_EQ(core().read32(Core::kCycleTelStatus1), l1);
  });
  // Port 1's telegrams are lost from the next cycle on.
  m_core->setPeer(1, nullptr);
  host::runInTaskFn([&] {
    host::vclockAdvance(20);
    const uint32_t l1 = core().read32(Core::kCycleTelStatus1);
    EXPECT_EQ(l1 & 0xFFFF, 0u);
    EXPECT_EQ(l1 >> 16, (m_core->cycles() - 1) & 0xFFFF);
    EXPECT_EQ(core().read32(Core::kCycleTelStatus2) & 0x110, 0x110u);
  });
  for (const std::string& v : m_board->takeViolations()) ADD_FAILURE() << v;
  // The chip's record: read only.
  host::runInTaskFn([&] { core().write32(Core::kCycleTelStatus1, 0); });
  EXPECT_EQ(m_board->takeViolations().size(), 1u);
}

TEST_F(Sercos3Core, BadTelegramsCountAnErrorAndSetNoStatusBit) {
  struct Case {
    const char* what;
    int spoil;
    unsigned counter;
  };
  const Case cases[] = {
      {"MST check", 17, Core::kSercosErrors},
      {"frame check sequence", -1, Core::kFcsErrors},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    SpoilingPeer peer(k.spoil);
    peers(&peer, nullptr);
    host::runInTaskFn([&] {
      layoutCp0();
      core().write32(Core::kPortControl, 0 | Core::kPcDescriptorUnit);  // line on P1
      core().write32(Core::kTelegramStatus1, 0xFFFF);
      core().write32(Core::kCounters + 4 * Core::kSercosErrors, 0xFFFFFFFF);
      core().write32(Core::kCounters + 4 * Core::kFcsErrors, 0xFFFFFFFF);
      core().write32(Core::kCounters + 4 * Core::kFramesRxOk, 0xFFFFFFFF);
      m_core->takeSent(1);
      host::vclockAdvance(4);
      EXPECT_EQ(core().read32(Core::kTelegramStatus1) & 0x100, 0u);
      EXPECT_EQ(core().read32(Core::kTelegramStatus1) & 0x010, 0x010u);  // the MDT0 came back whole
      EXPECT_EQ(counterHalf(k.counter, 1), 1);
      EXPECT_EQ(counterHalf(k.counter == Core::kFcsErrors ? Core::kSercosErrors : Core::kFcsErrors, 1), 0);
      EXPECT_EQ(counterHalf(Core::kFramesRxOk, 1), 1);
      EXPECT_EQ(m_core->takeSent(1).size(), 2u);
      core().write32(Core::kTimerControl, 0);
    });
    peers(nullptr, nullptr);
  }
  // A telegram of a length the lists do not hold is refused too.
  EchoPeer echo;
  peers(&echo, nullptr);
  host::runInTaskFn([&] {
    layoutCp0();
    core().write32(Core::kPortControl, 0 | Core::kPcDescriptorUnit);
    core().write32(Core::kCounters + 4 * Core::kSercosErrors, 0xFFFFFFFF);
    m_core->takeSent(1);
    host::vclockAdvance(4);
    auto sent = m_core->takeSent(1);
    ASSERT_FALSE(sent.empty());
    Frame f = sent.back();
    f.resize(f.size() - 6);  // two bytes short, new FCS
    Core::appendFcs(f);
    core().write32(Core::kTelegramStatus1, 0xFFFF);
    m_core->inject(1, f);
    EXPECT_EQ(counterHalf(Core::kSercosErrors, 1), 1);
    EXPECT_EQ(core().read32(Core::kTelegramStatus1) & 0x100, 0u);
  });
}

// Answers as slaves do: every AT comes back with one word written at a
// data offset, per telegram number, under a new FCS.
class AnsweringPeer : public Core::Peer {
 public:
  struct Answer {
    unsigned at;
    size_t offset;
    uint16_t value;
  };
  explicit AnsweringPeer(std::vector<Answer> answers) : m_answers(std::move(answers)) {}
  void onFrame(int port, const Frame& f, std::vector<Core::Arrival>& back) override {
    Frame g(f.begin(), f.end() - 4);
    if (g[14] & 0x40) {
      for (const Answer& a : m_answers) {
        if ((g[14] & 3) != a.at) continue;
        g[Core::kHeaderBytes + a.offset] = a.value & 0xFF;
        g[Core::kHeaderBytes + a.offset + 1] = a.value >> 8;
      }
    }
    Core::appendFcs(g);
    back.push_back({port, g});
  }

 private:
  std::vector<Answer> m_answers;
};

uint32_t bothPorts(uint32_t p1, uint32_t p2) { return p1 | (p2 << 16); }

// Communication phases 1 and 2: two MDTs and two ATs of 1280 bytes, the
// 768-byte service-channel part first. The MDTs' service-channel parts lie
// together from transmit RAM 0 (a slave's field at 6 x its position), their
// device-control parts after them; the master's ATs go out as zeros.
TEST_F(Sercos3Core, Phase1LayoutKeepsServiceAndDeviceAreasApart) {
  const unsigned pos = 130;  // second telegram
  AnsweringPeer slaves({{1, 6 * pos - 768, 0x1234}, {1, 768 + 4 * pos - 512, 0xBEEF}});
  peers(&slaves, &slaves);
  host::runInTaskFn([&] {
    RegWindow c = core();
    serc3test::layoutCp1(c, 2560);
    std::memset(tx(), 0, 2560);
    std::memset(rx(), 0, 5120);
    putWord(tx() + 6 * pos, 0x0081);         // service-channel control word
    putWord(tx() + 1536 + 4 * pos, 0x4000);  // device control
    cycleOf1ms(true);
    c.write32(Core::kPortControl, 3 | Core::kPcDescriptorUnit);
    c.write32(Core::kTimerControl, Core::kTcRun);
    host::vclockAdvance(4);
    EXPECT_EQ(c.read32(Core::kTelegramStatus1) & 0x1D10, 0x510u);  // sync, AT0, AT1
    EXPECT_EQ(c.read32(Core::kTelegramStatus2) & 0x1D10, 0x510u);
  });
  const auto sent = m_core->takeSent(1);
  ASSERT_EQ(sent.size(), 4u);
  for (const Frame& f : sent) ASSERT_EQ(f.size(), Core::kHeaderBytes + 1280 + 4);
  const uint8_t* mdt1 = sent[1].data() + Core::kHeaderBytes;
  EXPECT_EQ(sent[1][14], 0x01);
  EXPECT_EQ(word(mdt1 + 6 * pos - 768), 0x0081);
  EXPECT_EQ(word(mdt1 + 768 + 4 * pos - 512), 0x4000);
  EXPECT_EQ(sent[3][14], 0x41);
  EXPECT_TRUE(std::all_of(sent[3].begin() + Core::kHeaderBytes, sent[3].end() - 4, [](uint8_t b) { return !b; }));
  // The slave's answers: its field at 6 x its position, its status word
  // at 4 x its position in the device areas, for each port.
  EXPECT_EQ(word(rx() + 6 * pos), 0x1234);
  EXPECT_EQ(word(rx() + 1536 + 4 * pos), 0xBEEF);
  EXPECT_EQ(word(rx() + 2560 + 6 * pos), 0x1234);
  EXPECT_EQ(word(rx() + 2560 + 1536 + 4 * pos), 0xBEEF);
}

// Communication phases 3 and 4: the hot-plug field (one image per port)
// opens MDT0, the service-channel part follows from its own pointer, then
// the real-time data; AT0's real-time data follow MDT0's in the stream.
TEST_F(Sercos3Core, Phase3LayoutOpensWithTheHotPlugField) {
  EchoPeer echo;
  peers(&echo, &echo);
  host::runInTaskFn([&] {
    RegWindow c = core();
    c.write32(Core::kTxDescriptors + 0, txDesc(7, 0, 0, 0, 5));
    c.write32(Core::kTxDescriptors + 4, txDesc(19, 0, 0, 0, 1));
    c.write32(Core::kTxDescriptors + 8, txDesc(39, 0, 0, 0, 2));
    c.write32(Core::kTxDescriptors + 12, txDesc(19, 0, 1, 1, 1));
    c.write32(Core::kTxDescriptors + 16, txDesc(39, 0, 1, 0, 6));
    c.write32(Core::kTxPointers + 12, bothPorts(0, 8));
    c.write32(Core::kTxPointers + 8, bothPorts(16, 100));
    c.write32(Core::kTxPointers + 0, bothPorts(28, 112));
    c.write32(Core::kRxDescriptors + 0, rxDesc(0, 0, 1, 2));
    c.write32(Core::kRxDescriptors + 4, rxDesc(39, 0, 1, 7));
    c.write32(Core::kRxPointers + 0, bothPorts(0, 40));
    for (int i = 0; i < 160; ++i) tx()[i] = static_cast<uint8_t>(i);
    std::memset(rx(), 0, 80);
    cycleOf1ms(true);
    c.write32(Core::kPortControl, 2 | Core::kPcDescriptorUnit);
    c.write32(Core::kTimerControl, Core::kTcRun);
    host::vclockAdvance(4);
  });
  const Frame expectMdt[2] = {
      [] {
        Frame d;
        for (int i = 0; i < 8; ++i) d.push_back(static_cast<uint8_t>(i));
        for (int i = 16; i < 28; ++i) d.push_back(static_cast<uint8_t>(i));
        for (int i = 28; i < 48; ++i) d.push_back(static_cast<uint8_t>(i));
        return d;
      }(),
      [] {
        Frame d;
        for (int i = 8; i < 16; ++i) d.push_back(static_cast<uint8_t>(i));
        for (int i = 100; i < 112; ++i) d.push_back(static_cast<uint8_t>(i));
        for (int i = 112; i < 132; ++i) d.push_back(static_cast<uint8_t>(i));
        return d;
      }()};
  for (int port = 1; port <= 2; ++port) {
    SCOPED_TRACE(port);
    const auto sent = m_core->takeSent(port);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(Frame(sent[0].begin() + Core::kHeaderBytes, sent[0].end() - 4), expectMdt[port - 1]);
    Frame at(sent[1].begin() + Core::kHeaderBytes, sent[1].end() - 4);
    ASSERT_EQ(at.size(), 40u);
    EXPECT_TRUE(std::all_of(at.begin(), at.begin() + 20, [](uint8_t b) { return !b; }));
    const int rt = port == 1 ? 48 : 132;
    for (int i = 0; i < 20; ++i) EXPECT_EQ(at[20 + i], rt + i) << i;
    // The whole AT comes back into receive RAM at the port's pointer.
    EXPECT_EQ(std::memcmp(rx() + (port == 1 ? 0 : 40), at.data(), 40), 0);
  }
}

Frame ipFrame(size_t bytes, uint8_t seed) {
  Frame f(bytes);
  for (size_t i = 0; i < bytes; ++i) f[i] = static_cast<uint8_t>(seed + i * 7);
  std::memset(f.data(), 0xFF, 6);  // broadcast
  f[12] = 0x08;
  f[13] = 0x00;
  return f;
}

TEST_F(Sercos3Core, IpFramesLeaveOnTheirPortAndArriveInTheReceiveRange) {
  SinkPeer p1, p2;
  peers(&p1, &p2);
  host::runInTaskFn([&] {
    RegWindow c = core();
    c.write32(Core::kIntEnable0, Core::kInt0IpRx | Core::kInt0IpTx);
    c.write32(Core::kIpControl1, 0x503);
    c.write32(Core::kIpControl2, 0x503);
    c.write32(Core::kIpRxRange1, 0x30 | (0x37u << 16));
    c.write32(Core::kIpRxRange2, 0x38 | (0x3Fu << 16));
    // Out: 60 bytes at transmit RAM 0x1800 on port 1, at once in no phase.
    const Frame out = ipFrame(60, 3);
    std::memcpy(tx() + 0x1800, out.data(), out.size());
    c.write32(Core::kIpTxStack1, (60u << 16) | 0x18);
    EXPECT_EQ(c.read32(Core::kIntStatus0) & Core::kInt0IpTx, Core::kInt0IpTx);
    EXPECT_EQ(c.read16(0x092) & Core::kIpTxReady, Core::kIpTxReady);
    c.write32(Core::kIntStatus0, Core::kInt0IpTx);
    host::vclockAdvance(2);
    ASSERT_EQ(p1.frames.size(), 1u);
    EXPECT_TRUE(p2.frames.empty());
    Frame expect = out;
    Core::appendFcs(expect);
    EXPECT_EQ(p1.frames[0], expect);
    EXPECT_EQ(counterHalf(Core::kFramesTxOk, 1), 1);

    // In: 100 bytes on port 2.
    Frame in = ipFrame(100, 9);
    Core::appendFcs(in);
    m_core->inject(2, in);
    EXPECT_EQ(c.read32(Core::kIpRxStack2), (104u << 16) | 0x38);
    EXPECT_EQ(std::memcmp(rx() + 0x3800, in.data(), in.size()), 0);
    EXPECT_EQ(c.read16(0x096) & Core::kIpRxReady, Core::kIpRxReady);
    EXPECT_EQ(c.read16(0x092) & Core::kIpRxReady, 0);
    EXPECT_EQ(c.read32(Core::kIntStatus0) & Core::kInt0IpRx, Core::kInt0IpRx);
    c.write32(Core::kIpRxStack2, 0);
    EXPECT_EQ(c.read32(Core::kIpRxStack2), 0u);
    EXPECT_EQ(c.read16(0x096) & Core::kIpRxReady, 0);

    // A frame that runs past 0x3FFF continues at 0x3800.
    Frame a = ipFrame(1400, 1);  // segments 0x39..0x3E
    Core::appendFcs(a);
    m_core->inject(2, a);
    EXPECT_EQ(c.read32(Core::kIpRxStack2), (1404u << 16) | 0x39);
    c.write32(Core::kIpRxStack2, 0);
    Frame b = ipFrame(600, 5);
    Core::appendFcs(b);
    m_core->inject(2, b);
    EXPECT_EQ(c.read32(Core::kIpRxStack2), (604u << 16) | 0x3F);
    EXPECT_EQ(std::memcmp(rx() + 0x3F00, b.data(), 256), 0);
    EXPECT_EQ(std::memcmp(rx() + 0x3800, b.data() + 256, b.size() - 256), 0);
    // Five segments are left: a frame of six is discarded and counted.
    m_core->inject(2, a);
    EXPECT_EQ(counterHalf(Core::kDiscardRxRange, 2), 1);
    EXPECT_EQ(c.read32(Core::kIpRxStack2), (604u << 16) | 0x3F);
    c.write32(Core::kIpRxStack2, 0);
    // A start while the buffer is busy, or outside transmit RAM, is a violation of the channel.
    c.write32(Core::kIpTxStack1, (100u << 16) | 0x20);
    EXPECT_EQ(counterHalf(Core::kIpViolations, 1), 1);
    EXPECT_EQ(p1.frames.size(), 1u);
  });
}

TEST_F(Sercos3Core, IpFramesWaitForTheWindowInAPhase) {
  SinkPeer p1;
  peers(&p1, nullptr);
  host::runInTaskFn([&] {
    RegWindow c = core();
    cycleOf1ms(false);
    c.write32(Core::kEvents + 16, event(652900, 16));
    c.write32(Core::kEvents + 20, event(952900, 17));
    c.write32(Core::kIpControl1, 0x503);
    c.write32(Core::kPortControl, 0 | Core::kPcDescriptorUnit);
    c.write32(Core::kTimerControl, Core::kTcRun);
    host::vclockAdvance(2);  // 250 us into the cycle
    const Frame out = ipFrame(60, 3);
    std::memcpy(tx() + 0x1800, out.data(), out.size());
    c.write32(Core::kIpTxStack1, (60u << 16) | 0x18);
    EXPECT_TRUE(p1.frames.empty());
    EXPECT_EQ(c.read16(0x092) & Core::kIpTxReady, 0);
    // The window opens at 652.9 us, before the tick after 500 us: the
    // frame goes in that tick's pass.
    host::vclockAdvance(1);
    EXPECT_EQ(p1.frames.size(), 1u);
    EXPECT_EQ(c.read16(0x092) & Core::kIpTxReady, Core::kIpTxReady);
  });
}

TEST_F(Sercos3Core, DmaCopiesReceiveRamToHostMemoryAndInterrupts) {
  std::vector<uint8_t> buffer(2048, 0);
  for (int i = 0; i < 2048; ++i) rx()[i] = static_cast<uint8_t>(i * 13 + 1);
  const uint32_t pci = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(buffer.data()));
  ASSERT_LT(pci, 0x80000000u);
  host::runInTaskFn([&] {
    RegWindow f = fpga();
    const uint32_t dma = SimBoardFpga::kDma;
    EXPECT_EQ(f.read32(dma + SimBoardFpga::kDmaVersion), 4u);
    f.write32(SimBoardFpga::kIntEnable, SimBoardFpga::kFlagSercosDma);
    f.write32(dma + SimBoardFpga::kDmaIntSelect, 1);
    f.write32(dma + SimBoardFpga::kDmaChannel1 + 0, 512);  // words
    f.write32(dma + SimBoardFpga::kDmaChannel1 + 4, Core::kRxRam);
    f.write32(dma + SimBoardFpga::kDmaChannel1 + 8, pci);
    // A transfer with an interrupt that ends before the next tick (17.4 us)
    // ends at once: no tick comes between its start and its interrupt.
    const uint64_t ullTick = tick64Get();
    f.write32(dma + SimBoardFpga::kDmaControl, 1 + 1 * 16 + 1 * 256);
    EXPECT_EQ(tick64Get(), ullTick);
    EXPECT_EQ(f.read32(dma + SimBoardFpga::kDmaControl) & SimBoardFpga::kDmaBusy, 0u);
    EXPECT_EQ(f.read32(dma + SimBoardFpga::kDmaIntStatus), 1u);
    EXPECT_EQ(f.read32(SimBoardFpga::kIntFlags), SimBoardFpga::kFlagSercosDma);
    EXPECT_EQ(std::memcmp(buffer.data(), rx(), 2048), 0);
    f.write32(dma + SimBoardFpga::kDmaIntStatus, 1);
    EXPECT_EQ(f.read32(SimBoardFpga::kIntFlags), 0u);
    // A polled one runs until the tick; a start meanwhile is refused.
    std::memset(buffer.data(), 0, buffer.size());
    f.write32(dma + SimBoardFpga::kDmaControl, 1 + 1 * 16);
    EXPECT_EQ(f.read32(dma + SimBoardFpga::kDmaChannel1 + 12), 1u);
    f.write32(dma + SimBoardFpga::kDmaControl, 1 + 16 + 256);  // refused: busy
    host::vclockAdvance(1);
    EXPECT_EQ(f.read32(dma + SimBoardFpga::kDmaControl) & SimBoardFpga::kDmaBusy, 0u);
    EXPECT_EQ(f.read32(dma + SimBoardFpga::kDmaIntStatus), 0u);
  });
  EXPECT_EQ(std::memcmp(buffer.data(), rx(), 2048), 0);
  auto v = m_board->takeViolations();
  ASSERT_EQ(v.size(), 1u);
  EXPECT_NE(v[0].find("while a transfer is running"), std::string::npos) << v[0];

  // Channel 0 into transmit RAM; a polled transfer leaves no interrupt.
  for (int i = 0; i < 64; ++i) buffer[i] = static_cast<uint8_t>(0xA0 + i);
  host::runInTaskFn([&] {
    RegWindow f = fpga();
    const uint32_t dma = SimBoardFpga::kDma;
    f.write32(dma + SimBoardFpga::kDmaChannel0 + 0, 16);
    f.write32(dma + SimBoardFpga::kDmaChannel0 + 4, Core::kTxRam + 0x100);
    f.write32(dma + SimBoardFpga::kDmaChannel0 + 8, pci);
    f.write32(dma + SimBoardFpga::kDmaControl, 0);
    host::vclockAdvance(1);
    EXPECT_EQ(f.read32(dma + SimBoardFpga::kDmaControl) & SimBoardFpga::kDmaBusy, 0u);
    EXPECT_EQ(f.read32(dma + SimBoardFpga::kDmaIntStatus), 0u);
    // Host addresses above 2 GiB and RAM outside the channel's are refused.
    f.write32(dma + SimBoardFpga::kDmaChannel1 + 8, 0x90000000u);
    f.write32(dma + SimBoardFpga::kDmaControl, 1 + 16);
    f.write32(dma + SimBoardFpga::kDmaChannel0 + 4, Core::kRxRam);
    f.write32(dma + SimBoardFpga::kDmaControl, 0);
    EXPECT_EQ(f.read32(dma + SimBoardFpga::kDmaControl) & SimBoardFpga::kDmaBusy, 0u);
  });
  EXPECT_EQ(std::memcmp(tx() + 0x100, buffer.data(), 64), 0);
  v = m_board->takeViolations();
  ASSERT_EQ(v.size(), 2u);
  EXPECT_NE(v[0].find("no host memory"), std::string::npos) << v[0];
  EXPECT_NE(v[1].find("outside its RAM"), std::string::npos) << v[1];
  m_fpga->setDmaVersion(3);
  host::runInTaskFn([&] { EXPECT_EQ(fpga().read32(SimBoardFpga::kDma), 3u); });
}

// A driver spinning on the busy bit sees a polled transfer end without a
// tick (on the virtual clock a spinning task would keep the tick away).
TEST_F(Sercos3Core, APolledDmaEndsWhileTheDriverSpinsOnBusy) {
  std::vector<uint8_t> buffer(1024, 0);
  for (int i = 0; i < 1024; ++i) rx()[i] = static_cast<uint8_t>(i * 7 + 3);
  const uint32_t pci = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(buffer.data()));
  ASSERT_LT(pci, 0x80000000u);
  host::runInTaskFn([&] {
    RegWindow f = fpga();
    const uint32_t dma = SimBoardFpga::kDma;
    f.write32(dma + SimBoardFpga::kDmaChannel1 + 0, 256);  // words: 1 us + 1024 x 8 ns
    f.write32(dma + SimBoardFpga::kDmaChannel1 + 4, Core::kRxRam);
    f.write32(dma + SimBoardFpga::kDmaChannel1 + 8, pci);
    const uint64_t ullTick = tick64Get();
    f.write32(dma + SimBoardFpga::kDmaControl, 1 + 1 * 16);
    unsigned uPolls = 1;
    while ((f.read32(dma + SimBoardFpga::kDmaControl) & SimBoardFpga::kDmaBusy) != 0 && uPolls < 1000) ++uPolls;
    EXPECT_EQ(tick64Get(), ullTick);
    // Each read is 0.5 us of the transfer's 9.2 us.
    EXPECT_EQ(uPolls, 19u);
    EXPECT_EQ(f.read32(dma + SimBoardFpga::kDmaChannel1 + 12), 0u);
    EXPECT_EQ(f.read32(dma + SimBoardFpga::kDmaIntStatus), 0u);
  });
  EXPECT_EQ(std::memcmp(buffer.data(), rx(), 1024), 0);
  EXPECT_TRUE(m_board->takeViolations().empty());
}

TEST_F(Sercos3Core, SecondSynchronisationBlockRecordsWrites) {
  host::runInTaskFn([&] {
    for (uint32_t i = 0; i < 4; ++i) fpga().write32(SimBoardFpga::kSercSyncII + 4 * i, 100 + i);
    EXPECT_EQ(fpga().read32(SimBoardFpga::kSercSyncII + 8), 102u);
  });
  const auto w = m_fpga->syncWrites();
  ASSERT_EQ(w.size(), 4u);
  EXPECT_EQ(w[3], (std::pair<uint32_t, uint32_t>{SimBoardFpga::kSercSyncII + 12, 103}));
}

}  // namespace

// The timer keeps the cycle in nanoseconds across ticks: with the cycle's
// end 1 µs early (the driver's reload of 999,000 ns) every cycle starts
// 1 µs before the tick grid, TCNT counts from that start, and 1000 cycles
// end 1 ms of layer time earlier than at the nominal length. The layer's
// ticks and the one interrupt per cycle stay as they are.
TEST_F(Sercos3Core, AReloadOneMicrosecondShortMovesEveryCycleStartByIt) {
  connectIsr();
  struct Run {
    uint32_t end62;
    uint64_t ticksFor1000;
    int interrupts;
    uint64_t layerTicks;
    uint32_t tcntAt125ms;
  };
  auto run = [&](uint32_t end62) {
    Run r{end62, 0, 0, 0, 0};
    host::runInTaskFn([&] {
      RegWindow c = core();
      c.write32(Core::kEvents + 0, event(0, 63));
      c.write32(Core::kEvents + 8, event(end62, 62));
      c.write32(Core::kIntEnable0, Core::kInt0Cycle);
      fpga().write32(SimBoardFpga::kIntEnable, SimBoardFpga::kFlagSercosInt0);
      s_isr.calls = 0;
      const uint64_t ticksBefore = tick64Get();
      c.write32(Core::kTimerControl, Core::kTcRun);
      host::vclockAdvance(1);  // the first cycle starts at this tick
      const uint64_t first = m_core->cycles();
      EXPECT_EQ(first, 1u);
      for (uint64_t t = 1; t < 4100 && r.ticksFor1000 == 0; ++t) {
        host::vclockAdvance(1);
        if (t == 500) r.tcntAt125ms = c.read32(Core::kTcnt);
        if (m_core->cycles() == first + 1000) r.ticksFor1000 = t;
      }
      r.interrupts = s_isr.calls;
      r.layerTicks = tick64Get() - ticksBefore;
      c.write32(Core::kTimerControl, 0);
    });
    return r;
  };
  const Run nominal = run(999900);
  const Run trimmed = run(998900);
  // 1000 cycles on: 4000 ticks nominal, 1 ms (4 ticks) less trimmed.
  EXPECT_EQ(nominal.ticksFor1000, 4000u);
  EXPECT_EQ(trimmed.ticksFor1000, 3996u);
  // 125 ms in, the trimmed cycle began 125 µs before the tick.
  EXPECT_LT(nominal.tcntAt125ms, 20000u);
  EXPECT_GE(trimmed.tcntAt125ms, 125000u);
  EXPECT_LT(trimmed.tcntAt125ms, 145000u);
  // One interrupt per cycle, the layer's ticks as advanced.
  EXPECT_EQ(nominal.interrupts, 1001);
  EXPECT_EQ(trimmed.interrupts, 1001);
  EXPECT_EQ(nominal.layerTicks, 4001u);
  EXPECT_EQ(trimmed.layerTicks, 3997u);
}

// A crystal 20 ppm fast: 1000 cycles of 1 ms last 999.98 ms of layer
// time, so 999.5 ms of layer time in, the core's timer reads 20 µs
// further into the 1000th cycle than at the nominal rate; a slow one lags
// as far. The layer's ticks stay as they are; the word is kept within
// +-1000 ppm.
TEST_F(Sercos3Core, ClockPpmRunsTheCoresCycleFastOrSlowAgainstTheLayer) {
  const int32_t ppms[] = {0, 20, -20};
  for (const int32_t ppm : ppms) {
    SCOPED_TRACE(ppm);
    Core::setClockPpm(ppm);
    host::runInTaskFn([&] {
      cycleOf1ms(false);
      const uint64_t ticksBefore = tick64Get();
      core().write32(Core::kTimerControl, Core::kTcRun);
      host::vclockAdvance(1);
      const uint64_t first = m_core->cycles();
      host::vclockAdvance(3998);  // 999.5 ms of layer time
      const int64_t tcnt = core().read32(Core::kTcnt);
      EXPECT_NEAR(tcnt, 500000 + 1000 * ppm, 3000);
      EXPECT_EQ(m_core->cycles() - first, 999u);
      EXPECT_EQ(tick64Get() - ticksBefore, 3999u);
      core().write32(Core::kTimerControl, 0);
    });
  }
  Core::setClockPpm(5000);
  EXPECT_EQ(Core::clockPpm(), Core::kMaxClockPpm);
  Core::setClockPpm(-5000);
  EXPECT_EQ(Core::clockPpm(), -Core::kMaxClockPpm);
  Core::setClockPpm(0);
}

// A cycle shorter than half a tick cannot be followed in nanoseconds: it
// lasts whole ticks as before, one interrupt per tick.
TEST_F(Sercos3Core, ACycleShorterThanHalfATickLastsAWholeTick) {
  connectIsr();
  host::runInTaskFn([&] {
    RegWindow c = core();
    c.write32(Core::kEvents + 0, event(0, 63));
    c.write32(Core::kEvents + 8, event(99900, 62));  // 100 µs
    c.write32(Core::kIntEnable0, Core::kInt0Cycle);
    fpga().write32(SimBoardFpga::kIntEnable, SimBoardFpga::kFlagSercosInt0);
    c.write32(Core::kTimerControl, Core::kTcRun);
    host::vclockAdvance(1);
    const int before = s_isr.calls;
    const uint64_t first = m_core->cycles();
    host::vclockAdvance(40);
    EXPECT_EQ(m_core->cycles() - first, 40u);
    EXPECT_EQ(s_isr.calls - before, 40);
    EXPECT_LT(c.read32(Core::kTcnt), 100000u);
  });
}
