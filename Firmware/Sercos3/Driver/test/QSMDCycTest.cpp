// The cyclic exchange on the simulated core: received ATs and their
// losses, the MDTs written every cycle, DMA, and IP-only operation.
#include <algorithm>
#include <iterator>
#include <vector>

#include "QSMDPhaseFixture.h"
#include "sysLib.h"

namespace {

using Frame = std::vector<uint8_t>;

// Slaves on the bus as a test sees them: every telegram comes back (at the
// same port, or at the other in a ring); into ATs the slaves write the
// given words; ATs of a port can be lost.
class SlavesPeer : public SimSercos3Core::Peer {
 public:
  // A 16-bit word that the peer writes into an AT. off counts bytes from the end of the frame
  // header; onFrame writes straight at it, so a test must keep off + 1 inside the telegram.
  struct Put {
    uint32_t off;
    uint16_t val;
  };
  // port is the port the core sent on. The copy leaves out the last four bytes, the old checksum,
  // because the words written into an AT change the frame; appendFcs then adds a matching one. In
  // a ring a frame sent on port 1 arrives on 3 - 1 = 2, on a line it arrives on 1 again.
  void onFrame(int port, const Frame& f, std::vector<SimSercos3Core::Arrival>& back) override {
    using Core = SimSercos3Core;
    // Only ATs can be lost: a telegram without this bit comes back even while drop is set. drop
    // goes by the sending port, so in a ring drop[0] takes away the AT that would have arrived at
    // port 2.
    const bool at = f[14] & 0x40;
    if (at && drop[port - 1]) return;
    Frame g(f.begin(), f.end() - 4);
    if (at)
      for (const Put& p : puts) {
        // Telegram words go low byte first: 0xBEEF at off 24 puts 0xEF at byte 24 and 0xBE at byte
        // 25 after the header.
        g[Core::kHeaderBytes + p.off] = p.val & 0xFF;
        g[Core::kHeaderBytes + p.off + 1] = p.val >> 8;
      }
    Core::appendFcs(g);
    back.push_back({ring ? 3 - port : port, g});
  }
  std::vector<Put> puts;
  bool drop[2] = {};
  bool ring = false;
};

class QsmdCyc : public QsmdPhase {
 protected:
  // The core is given plain pointers to the peers, so they are detached before the base class
  // destroys the board. m_core is still null here if SetUp stopped before it found the chip.
  void TearDown() override {
    if (m_core) {
      m_core->setPeer(1, nullptr);
      m_core->setPeer(2, nullptr);
    }
    QsmdPhase::TearDown();
  }
  // One cycle of the core (one tick), then the driver's cyclic calls.
  uint32_t Cycle(uint16_t* const* targets) {
    // The tick has to come first: it moves the telegrams, ReadAT then judges what arrived, and
    // WriteMDT fills the image for the tick after. Only ReadAT's result goes back to the test.
    host::vclockAdvance(1);
    const uint32_t r = QSMD_ReadAT(m_inst.get(), targets);
    QSMD_WriteMDT(m_inst.get(), nullptr);
    return r;
  }
  // The core's links as the peer's cabling has them: a line on P1 has no
  // link at P2. The topology check of every cycle reads them.
  void Links(const SlavesPeer& peer) {
    m_core->setLink(1, true);
    m_core->setLink(2, peer.ring);
  }
  SlavesPeer m_peer;
};

// With 10 allowed losses, ten cycles in a row without an AT still return 0 and the eleventh
// returns the error. One complete cycle sets usLossCount back to 0, so the limit applies to
// consecutive losses and not to the sum.
TEST_F(QsmdCyc, LostTelegramsAreCountedUntilTheLimit) {
  m_core->setPeer(1, &m_peer);
  m_core->setPeer(2, &m_peer);
  Links(m_peer);
  InTask([&] {
    Bring();
    Cp3Config();
    m_inst->rConfiguration.usAllowedLosses = 10;
    m_inst->usQSMD_Topology = QSMD_TOPOLOGY_LINE_P1;
    Cp3Layout(4, true);
    Cycle(nullptr);  // the first cycle's telegrams complete at the next tick
    // Set only after the first cycle, whose result is not checked because no telegram has
    // completed yet. The cycle below then has to be free of losses before the AT is taken away.
    m_inst->rPriv.boPhaseReached = true;
    EXPECT_EQ(Cycle(nullptr), 0u);
    // On a line at P1 this is the only port with a link, so dropping its ATs makes the whole cycle
    // a loss.
    m_peer.drop[0] = true;
    for (int i = 1; i <= 10; ++i) EXPECT_EQ(Cycle(nullptr), 0u) << i;
    EXPECT_EQ(Cycle(nullptr), QSMD_TOO_MANY_TELEGRAM_LOSSES);
    EXPECT_EQ(m_inst->usTelErrorCount, 11);
    m_peer.drop[0] = false;
    EXPECT_EQ(Cycle(nullptr), 0u);
    EXPECT_EQ(m_inst->rPriv.usLossCount, 0);
    m_peer.drop[0] = true;
    EXPECT_EQ(Cycle(nullptr), 0u);  // a complete cycle started the count again
    EXPECT_EQ(m_inst->rPriv.usLossCount, 1);
  });
}

// The peer's words lie at fixed AT offsets: 20 is the status of device 0, 22 and 24 are the
// connection's control and data word, 26 is the status of device 1. The control word reaches the
// target in every case; the data word follows only if bit 0 of the control word is set, otherwise
// the target keeps its 0x5555. In the ring case one AT is lost, yet no loss is counted, as the
// other direction still delivers.
TEST_F(QsmdCyc, ConnectionDataAndDeviceStatusArriveFromThePortInUse) {
  struct Case {
    const char* name;
    bool ring;
    bool dropP1;
    uint16_t usCtrl;  // the connection's control word
    uint16_t usWantData;
  };
  const Case cases[] = {{"line, valid data", false, false, 0x0001, 0xBEEF},
                        {"line, data not valid", false, false, 0x0000, 0x5555},
                        {"ring, P1 side lost", true, true, 0x0001, 0xBEEF}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SlavesPeer peer;
    peer.ring = c.ring;
    peer.drop[0] = c.dropP1;
    peer.puts = {{20, 0x1111}, {22, c.usCtrl}, {24, 0xBEEF}, {26, 0x2222}};
    m_core->setPeer(1, &peer);
    m_core->setPeer(2, &peer);
    Links(peer);
    // The fill differs from the data sent, so a target that was left alone can be told from one
    // that was written.
    uint16_t target[2] = {0x5555, 0x5555};
    uint16_t* targets[1] = {target};
    InTask([&] {
      Bring();
      Cp3Config();
      m_inst->rConfiguration.usAllowedLosses = 10;
      m_inst->usQSMD_Topology = c.ring ? QSMD_TOPOLOGY_RING : QSMD_TOPOLOGY_LINE_P1;
      // Both read from P1, as the slave detection leaves them.
      std::fill(std::begin(m_inst->rPriv.aucRxOnP1), std::end(m_inst->rPriv.aucRxOnP1), 1);
      // The instance is shared by the three cases, and the case before left this flag true. It has
      // to be false again for the first cycle, in which no telegram has completed yet.
      m_inst->rPriv.boPhaseReached = false;
      Cp3Layout(4, true);
      Cycle(targets);
      m_inst->rPriv.boPhaseReached = true;
      for (int i = 0; i < 3; ++i) EXPECT_EQ(Cycle(targets), 0u);
    });
    // peer lives only as long as this pass of the loop, so the core must let go of it here.
    m_core->setPeer(1, nullptr);
    m_core->setPeer(2, nullptr);
    EXPECT_EQ(target[0], c.usCtrl);
    EXPECT_EQ(target[1], c.usWantData);
    EXPECT_EQ(m_inst->arDevStatus[0], 0x1111);
    EXPECT_EQ(m_inst->arDevStatus[1], 0x2222);
    EXPECT_EQ(m_inst->rPriv.usLossCount, 0);
    EXPECT_EQ(m_inst->usTelErrorCount, 0);
    // With the P1 side dropped, the AT sent at P2 is the one that comes back, and the driver is
    // expected to have switched to it although aucRxOnP1 was set to 1 for the slaves.
    EXPECT_EQ(m_inst->rPriv.boRingFromP2, c.dropP1);
  }
}

// Phase 0: the AT0 of the previous cycle decides about a loss; with a
// host mirror the received AT0 of each active port is copied there.
TEST_F(QsmdCyc, Phase0CountsCyclesWithoutAt0AndMirrorsTheReceivedAt) {
  std::vector<uint8_t> mirror(QSMD_TEL_BUFFER_BYTES, 0);
  m_peer.puts = {{2, 0x00AB}};
  m_core->setPeer(1, &m_peer);
  m_core->setPeer(2, &m_peer);
  Links(m_peer);
  InTask([&] {
    Bring();
    m_inst->prTelBuffer = mirror.data();
    m_inst->sQSMD_Phase = 0;
    m_inst->usQSMD_Topology = QSMD_TOPOLOGY_LINE_P1;
    // Bring and the phase 0 calls stand in for a full start here: the test sets the topology and
    // the active port by hand, and starts the ports and the timer itself once registers and
    // telegrams are configured.
    m_inst->rPriv.aboPortActive[0] = true;
    ASSERT_EQ(QSMD_Set_Register_P0(m_inst.get()), 0u);
    ASSERT_EQ(QSMD_Config_TX_Tel_P0(m_inst.get()), 0u);
    ASSERT_EQ(QSMD_Config_RX_Tel_P0(m_inst.get()), 0u);
    core().write32(Core::kPortControl, 3 | Core::kPcDescriptorUnit);
    core().write32(Core::kTimerControl, Core::kTcRun);
    Cycle(nullptr);
    m_inst->rPriv.boPhaseReached = true;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Cycle(nullptr), 0u);
    EXPECT_EQ(m_inst->rPriv.usLossCountCP0, 0);
    // The verdict runs one cycle late. Of these three cycles the first still sees the last good
    // AT0, so only the second and third count, which gives 2.
    m_peer.drop[0] = true;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Cycle(nullptr), 0u);
    // The status kept from the cycle before decides: two cycles seen lost.
    EXPECT_EQ(m_inst->rPriv.usLossCountCP0, 2);
    m_peer.drop[0] = false;
    // Two cycles are needed for the same delay: the first still judges a lost AT0, the second sees
    // the good one and clears the count.
    Cycle(nullptr);
    Cycle(nullptr);
    EXPECT_EQ(m_inst->rPriv.usLossCountCP0, 0);
  });
  // The peer changes only the word at offset 2, to 0x00AB. The 0x0001 before it and the 0xFFFF
  // after it come back as the master sent them, which shows that the copy starts at the telegram's
  // first word.
  EXPECT_EQ(Word(mirror.data() + QSMD_TEL_BUFFER_RX_OFFSET), 0x0001);
  EXPECT_EQ(Word(mirror.data() + QSMD_TEL_BUFFER_RX_OFFSET + 2), 0x00AB);
  EXPECT_EQ(Word(mirror.data() + QSMD_TEL_BUFFER_RX_OFFSET + 4), 0xFFFF);
}

// No tick passes and no peer is attached: only the transmit image is looked at after each
// WriteMDT. Each port has 8 bytes at its start: a word 0x0FFF, a code word and a 32-bit value.
// Calls 0 to 15 carry code 2 with 500000, calls 16 to 31 code 3 with 700000, and from call 32 on
// the 8 bytes are zero.
TEST_F(QsmdCyc, Phase3AnnouncesTheIpChannelAndWritesEveryCycle) {
  const uint16_t data[2] = {0x0001, 0xCAFE};
  const uint16_t* sources[1] = {data};
  InTask([&] {
    Bring();
    Cp3Config();
    Cp3Layout(3, false);
    m_inst->arDevControl[0] = 0x8000;
    m_inst->arDevControl[1] = 0x4000;
    for (uint32_t cycle = 0; cycle < 40; ++cycle) {
      SCOPED_TRACE(cycle);
      EXPECT_EQ(QSMD_WriteMDT(m_inst.get(), sources), 0u);
      const uint16_t usCode = cycle < 16 ? 2 : cycle < 32 ? 3 : 0;
      const uint32_t ulInfo = cycle < 16 ? 500000 : cycle < 32 ? 700000 : 0;
      for (int port = 0; port < 2; ++port) {
        // An ASSERT that fails leaves only the lambda, which also ends the loop, so a wrong image
        // is reported once and not for all 40 cycles.
        ASSERT_EQ(Word(tx() + 8 * port), usCode ? 0x0FFF : 0);
        ASSERT_EQ(Word(tx() + 8 * port + 2), usCode);
        ASSERT_EQ(Long(tx() + 8 * port + 4), ulInfo);
      }
      // Slave 0's control word is at 28, followed by the connection's two words from sources at 30
      // and 32; slave 1's control word is at 34.
      ASSERT_EQ(Word(tx() + 28), 0x8000);
      ASSERT_EQ(Word(tx() + 30), 0x0001);
      ASSERT_EQ(Word(tx() + 32), 0xCAFE);
      ASSERT_EQ(Word(tx() + 34), 0x4000);
      m_inst->arDevControl[0] = static_cast<uint16_t>(0x8000 + cycle + 1);
      m_inst->arDevControl[1] = static_cast<uint16_t>(0x4000 + cycle + 1);
      m_inst->arDevControl[0] = 0x8000;
      m_inst->arDevControl[1] = 0x4000;
    }
  });
}

TEST_F(QsmdCyc, WithTheDmaMirrorTheTransmitImageGoesOutByChannelZero) {
  std::vector<uint8_t> mirror(QSMD_TEL_BUFFER_BYTES, 0);
  // The mirror must lie below 2 GiB for the transfer; if the allocator places it higher, the test
  // stops here, before a DMA is started.
  ASSERT_LT(reinterpret_cast<uintptr_t>(mirror.data()), 0x80000000u);
  InTask([&] {
    Bring();
    Cp3Config();
    m_inst->rPriv.boUseDMA = 1;
    m_inst->prTelBuffer = mirror.data();
    Cp3Layout(3, false);
    m_inst->arDevControl[1] = 0x4321;
    EXPECT_EQ(QSMD_WriteMDT(m_inst.get(), nullptr), 0u);
    // WriteMDT fills the mirror at once, but the core's RAM gets the word only when the transfer
    // has ended. That takes one tick, hence the busy check on both sides of it and the look at
    // tx() at the end.
    EXPECT_EQ(Word(mirror.data() + 34), 0x4321);
    EXPECT_TRUE(QSMD_IsBusy_DMA_Transfer(m_inst.get()));
    host::vclockAdvance(1);
    EXPECT_FALSE(QSMD_IsBusy_DMA_Transfer(m_inst.get()));
  });
  EXPECT_EQ(Word(tx() + 34), 0x4321);
}

// Filled through the driver's user argument: a test passes the address of a Recorded to
// InitDriverCB, and the callbacks get it back as pv. Events keep their order, allocation calls are
// only counted.
struct Recorded {
  std::vector<uint32_t> events;
  int allocs = 0;
};
int32_t RecordEvent(void* pv, QSMD_SIII_EVENT* e) {
  static_cast<Recorded*>(pv)->events.push_back(e->eEventId);
  return 0;
}
int32_t RecordAlloc(void* pv, uint32_t, uint32_t, uint32_t, uint32_t) {
  ++static_cast<Recorded*>(pv)->allocs;
  return 0;
}

// A phase of 1 is refused and the port mode stays 3. In the accepted cases an IP time of 0 turns
// mode 3 into 4; with 300, mode 0 becomes 5 while modes 3 and 4 stay as they are.
TEST_F(QsmdCyc, IpOnlyOperationStopsTheTelegrams) {
  struct Case {
    int16_t sPhase;
    uint32_t ulIpTime;
    uint32_t ulModeBefore;
    uint32_t ulWant;
    uint32_t ulWantMode;
  };
  const Case cases[] = {{1, 0, 3, QSMD_WRONG_PHASE, 3}, {0, 0, 3, 0, 4}, {0, 300, 0, 0, 5},
                        {0, 300, 3, 0, 3},                 {-1, 300, 4, 0, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.sPhase << " " << c.ulIpTime << " " << c.ulModeBefore);
    Recorded rec;
    InTask([&] {
      Bring();
      const QSMD_DRIVER_CB cb{&RecordAlloc, &RecordEvent, nullptr};
      // Recording starts here, so an event or allocation call from the phase 0 setup below would
      // also land in rec and break the exact comparisons at the end.
      QSMD_HAL_InitDriverCB(hal(), &rec, &cb);
      QSMD_Set_Register_P0(m_inst.get());
      QSMD_Config_TX_Tel_P0(m_inst.get());
      QSMD_Config_RX_Tel_P0(m_inst.get());
      // Bit 0 is enabled along with bits 8 and 9 so that the switch has something to take away:
      // 0x301 must become 0x300.
      QSMD_IntControl(m_inst.get(), 0x301, 0);
      core().write32(Core::kPortControl, c.ulModeBefore | Core::kPcDescriptorUnit);
      m_inst->sQSMD_Phase = c.sPhase;
      QSMD_HW_INIT p{1000000, c.ulIpTime, 1500, 0, 0, 1000};
      EXPECT_EQ(QSMD_Set_NRT_Mode(m_inst.get(), &p), c.ulWant);
      EXPECT_EQ(core().read32(Core::kPortControl) & 7, c.ulWantMode);
      // This return leaves only the lambda; the refused case goes on with the check below that no
      // event was sent.
      if (c.ulWant != 0) return;
      EXPECT_EQ(core().read32(Core::kIntEnable0), 0x300u);
      EXPECT_EQ(core().read32(Core::kPortControl) & Core::kPcDescriptorUnit, 0u);
      for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(core().read32(Core::kTxDescriptors + 4 * i), 0u);
        EXPECT_EQ(core().read32(Core::kRxDescriptors + 4 * i), 0u);
      }
      for (int i = 0; i < 32; ++i) EXPECT_EQ(core().read32(Core::kEvents + 4 * i), 0u);
    });
    if (c.ulWant != 0) {
      EXPECT_TRUE(rec.events.empty());
      continue;
    }
    EXPECT_EQ(rec.events, (std::vector<uint32_t>{QSMD_SIII_CHANGE_TO_NRT_MODE, QSMD_SIII_NRT_MODE_REACHED}));
    EXPECT_EQ(rec.allocs, 1);
    EXPECT_EQ(m_inst->sQSMD_Phase, -1);
    EXPECT_EQ(hal()->ulTxRamInUse, 0u);
  }
}

TEST_F(QsmdCyc, TimersAndClocksReachTheCore) {
  InTask([&] {
    Bring();
    EXPECT_EQ(QSMD_Set_Register_P0(m_inst.get()), 0u);
    core().write32(Core::kTimerControl, Core::kTcRun);
    host::vclockAdvance(2);
    uint32_t ulTcnt = 0;
    EXPECT_EQ(QSMD_Get_TCNT(m_inst.get(), &ulTcnt), 0u);
    // The count runs from 0 to 999999 within a cycle. The relative count is the same less an
    // offset of 2900, which gives the two bounds below.
    EXPECT_LT(ulTcnt, 1000000u);
    int32_t lRel = 0;
    QSMD_Get_TCNT_Relative(m_inst.get(), &lRel);
    EXPECT_GE(lRel, -2900);
    EXPECT_LT(lRel, 1000000 - 2900);
    EXPECT_TRUE(QSMD_IsRunning_System_Timer(m_inst.get()));
    EXPECT_EQ(QSMD_ConfigDIVCLK(m_inst.get(), 1, 0, 0, 1, 256, 1000, 0), QSMD_DIVCLK_TOO_MANY_PULSES);
    EXPECT_EQ(QSMD_PrepareCYCCLK(m_inst.get(), 1, 0, 1, 1234), 0u);
    EXPECT_EQ(QSMD_SetCYCCLK(m_inst.get()), 0u);
    EXPECT_EQ(core().read32(Core::kCycClkValue), 1234u);
    // The arguments 1, 0, 1 land in bits 4, 5 and 6: 0x10 + 0x40 = 0x50.
    EXPECT_EQ(core().read32(Core::kTimerControl) & 0x70, 0x50u);
    // CYC_CLK moves the cycle start by 50 µs in phases 0 to 2.
    EXPECT_EQ(QSMD_Set_Register_P0(m_inst.get()), 0u);
    // The former offset of 2900 plus 50000 ns.
    EXPECT_EQ(m_inst->rConfiguration.rComTiming.ulTCNT_Offset, 52900u);
    uint32_t ulInt = 0;
    EXPECT_EQ(QSMD_CheckInt(m_inst.get(), &ulInt), 0u);
    EXPECT_EQ(ulInt & 1, 1u);
    // Bit 0 was seen set just before, so its absence in the next check is the work of this call.
    QSMD_ClearInt(m_inst.get(), 1);
    QSMD_CheckInt(m_inst.get(), &ulInt);
    EXPECT_EQ(ulInt & 1, 0u);
  });
  QSMD_RuntimeError(m_inst.get(), 3, "no AT");
  EXPECT_EQ(m_inst->rPriv.rQSMD_RuntimeError.usSlaveIndex, 3);
  EXPECT_STREQ(m_inst->rPriv.rQSMD_RuntimeError.acInfo, "no AT");
}

// Polling on the engine needs time to pass while the caller spins: real clock.
TEST_F(QsmdCyc, RealClockSynchronousDmaReadCopiesTheReceiveRam) {
  if (host::kernelClockMode() != host::ClockMode::Real) { GTEST_SKIP() << "needs the real clock"; }
  std::vector<uint8_t> buffer(2048, 0);
  // Neighbouring bytes differ, and the pattern repeats only after 256 bytes, so a copy shifted by
  // a few bytes would fail the comparison.
  for (int i = 0; i < 2048; ++i) rx()[i] = static_cast<uint8_t>(i * 7 + 1);
  InTask([&] {
    // The length is in 32-bit words: 512 * 4 = 2048 bytes. The call has to return only after the
    // transfer has ended, which the busy check after it confirms.
    EXPECT_EQ(QSMD_DMA_Read_Rx_Ram_CP02(m_inst.get(), static_cast<uint32_t>(reinterpret_cast<uintptr_t>(buffer.data())),
                                        Core::kRxRam, 512),
              0u);
    EXPECT_FALSE(QSMD_IsBusy_DMA_Transfer(m_inst.get()));
  });
  EXPECT_EQ(std::memcmp(buffer.data(), rx(), 2048), 0);
}

}  // namespace
