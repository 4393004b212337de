// The phase switches against simulated slaves on the board's bus: the test
// task calls each switch until it is done, sleeping the wait it asks for
// on the virtual clock, while the test cycle reads the ATs, steps the
// service channel and writes the MDTs every core cycle.

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "CyclePump.h"
#include "QSMDPhaseFixture.h"
#include "SimSercos3Bus.h"
#include "sysLib.h"

namespace {

using Slave = SimSercos3Slave;
using Bus = SimSercos3Bus;

std::vector<uint32_t> g_events;
int32_t OnEvent(void*, QSMD_SIII_EVENT* e) {
  g_events.push_back(e->eEventId);
  return 0;
}
int g_ramAllocs = 0;
int32_t OnRamAlloc(void*, uint32_t, uint32_t, uint32_t, uint32_t) {
  ++g_ramAllocs;
  return 0;
}

class QsmdRunUp : public QsmdPhase {
 protected:
  struct Call {
    uint16_t usStep;  // the step called
    uint32_t ulWait;  // the wait it asked for
    uint32_t ulResult;
  };
  using Tick = std::function<void(uint64_t)>;

  void SetUp() override {
    QsmdPhase::SetUp();
    m_bus = m_board->chip<Bus>("Sercos III bus");
    ASSERT_NE(m_bus, nullptr);
    g_events.clear();
    g_ramAllocs = 0;
    // A tick per millisecond: the 1 ms cycle of the run-up is one tick.
    m_lRate = sysClkRateGet();
    sysClkRateSet(1000);
    m_tel.assign(QSMD_TEL_BUFFER_BYTES, 0);
    m_macros.assign(QSMD_MAX_SLAVES, QSMD_SVCH_MACRO_STRUCT{});
  }
  void TearDown() override {
    InTask([&] {
      if (m_pump) m_pump->stop();
      m_pump.reset();
      core().write32(Core::kTimerControl, 0);
    });
    sysClkRateSet(m_lRate);
    QsmdPhase::TearDown();
  }
  void Configure(Bus::Topology t, const std::vector<uint16_t>& addresses, size_t p2First = 0) {
    Bus::Description d;
    d.topology = t;
    d.p2First = p2First;
    for (size_t i = 0; i < addresses.size(); ++i) {
      Bus::SlaveSpec s;
      s.section = "S" + std::to_string(i);
      s.address = addresses[i];
      d.slaves.push_back(s);
    }
    m_bus->configure(d);
  }
  // In a task: hardware up, telegram buffer, callbacks, the cycle running.
  void Start(uint32_t ulIpTime = 0) {
    Bring(ulIpTime);
    m_inst->prTelBuffer = m_tel.data();
    QSMD_DRIVER_CB cb{&OnRamAlloc, &OnEvent, nullptr};
    QSMD_HAL_InitDriverCB(hal(), nullptr, &cb);
    m_pump = std::make_unique<CyclePump>(m_inst.get(), 64);
    ASSERT_TRUE(m_pump->start());
  }
  // The call-until-done rule on the virtual clock: the wait asked for
  // passes tick by tick (onTick sees each); a result other than 1 ends.
  uint32_t UntilDone(const std::function<uint32_t(QSMD_FUNC_STATE*)>& step, std::vector<Call>* calls = nullptr,
                     const Tick& onTick = nullptr) {
    QSMD_FUNC_STATE st{0, 0};
    const uint64_t ullRate = static_cast<uint64_t>(sysClkRateGet());
    for (int i = 0; i < 100000; ++i) {
      const uint16_t usStep = st.usStep;
      const uint32_t r = step(&st);
      if (calls != nullptr) calls->push_back({usStep, st.ulWaitTime, r});
      if (r != QSMD_FUNCTION_IN_PROCESS) return r;
      const uint64_t ullTicks = st.ulWaitTime * ullRate / 1000;
      for (uint64_t t = 0; t < ullTicks; ++t) {
        if (onTick) onTick(m_ullTick);
        ++m_ullTick;
        host::vclockAdvance(1);
      }
    }
    ADD_FAILURE() << "no end";
    return 0xFFFFFFFFu;
  }
  uint32_t Phase0(std::vector<Call>* calls = nullptr, const Tick& onTick = nullptr) {
    return UntilDone([&](QSMD_FUNC_STATE* s) { return QSMD_SetPhase0(m_inst.get(), s, &m_recog); }, calls, onTick);
  }
  uint32_t Phase1(const uint16_t* pusList) {
    return UntilDone([&](QSMD_FUNC_STATE* s) { return QSMD_SetPhase1(m_inst.get(), s, pusList); });
  }
  uint32_t Phase2() {
    return UntilDone([&](QSMD_FUNC_STATE* s) { return QSMD_SetPhase2(m_inst.get(), s); });
  }
  // Phase 0 up to its scan of the slaves.
  uint32_t Phase0UpToTheScan() {
    return UntilDone([&](QSMD_FUNC_STATE* s) {
      if (s->usStep == 7) return uint32_t{QSMD_NO_ERROR};
      return QSMD_SetPhase0(m_inst.get(), s, &m_recog);
    });
  }
  // The scan by itself; beforeRead runs before each of its steps.
  uint32_t Scan(const std::function<void()>& beforeRead, const Tick& onTick = nullptr) {
    return UntilDone(
        [&](QSMD_FUNC_STATE* s) {
          if (beforeRead) beforeRead();
          const uint32_t r = QSMD_Detect_Available_Slaves(m_inst.get());
          s->ulWaitTime = m_inst->rPriv.rPhase.ulDetectWait;
          return r;
        },
        nullptr, onTick);
  }
  // CP0 to CP2 with the recognised list as the projected one.
  void IntoCp2() {
    ASSERT_EQ(Phase0(), 0u);
    ASSERT_EQ(Phase1(m_recog), 0u);
    ASSERT_EQ(Phase2(), 0u);
  }
  std::vector<uint16_t> Recognised() const {
    if (m_recog == nullptr) return {};
    return std::vector<uint16_t>(m_recog + 2, m_recog + 2 + m_recog[0] / 2);
  }
  std::vector<uint16_t> Positions(uint16_t n) const {
    const uint16_t* p = m_inst->rQSMD_DeviceList.ausTopologyPosition;
    return std::vector<uint16_t>(p, p + n);
  }
  std::vector<uint16_t> PhaseErrors() const {
    const QSMD_PHASE_ERROR_LIST& l = m_inst->rPriv.rPhaseErrors;
    return std::vector<uint16_t>(l.ausSlaveIndex, l.ausSlaveIndex + l.usCount);
  }
  std::string RuntimeError() const { return m_inst->rPriv.rQSMD_RuntimeError.acInfo; }
  Slave& slave(size_t i) { return *m_bus->slave(i); }

  Bus* m_bus = nullptr;
  int m_lRate = 60;
  std::vector<uint8_t> m_tel;
  std::unique_ptr<CyclePump> m_pump;
  uint16_t* m_recog = nullptr;
  uint64_t m_ullTick = 0;
  std::vector<QSMD_SVCH_MACRO_STRUCT> m_macros;
};

TEST_F(QsmdRunUp, LineOfThreeRunsUpToPhaseTwo) {
  Configure(Bus::Topology::LineP1, {3, 1, 2});
  InTask([&] {
    Start();
    std::vector<Call> calls;
    ASSERT_EQ(Phase0(&calls), 0u);
    // The steps up to the scan, with their waits.
    const std::vector<std::pair<uint16_t, uint32_t>> want = {{0, 200}, {1, 10}, {54, 1}, {3, 1}, {4, 110}, {5, 200}};
    ASSERT_GE(calls.size(), want.size() + 3);
    for (size_t i = 0; i < want.size(); ++i) {
      EXPECT_EQ(calls[i].usStep, want[i].first) << i;
      EXPECT_EQ(calls[i].ulWait, want[i].second) << i;
    }
    std::vector<uint16_t> steps;
    for (const Call& c : calls)
      if (steps.empty() || steps.back() != c.usStep) steps.push_back(c.usStep);
    EXPECT_EQ(steps, (std::vector<uint16_t>{0, 1, 54, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(calls[calls.size() - 2].ulWait, 10u);  // the scan's end
    EXPECT_EQ(Recognised(), (std::vector<uint16_t>{3, 1, 2}));
    EXPECT_EQ(m_recog[1], 510);
    EXPECT_EQ(m_inst->usQSMD_Topology, QSMD_TOPOLOGY_LINE_P1);
    EXPECT_EQ(m_inst->usSercAddrLastSlaveP1, 2);
    EXPECT_EQ(m_inst->rQSMD_DeviceList.ausTopologyAddress[1], 2);
    EXPECT_TRUE(m_inst->rPriv.boPhaseReached);
    uint16_t usPhase = 99;
    EXPECT_EQ(QSMD_GetPhase(m_inst.get(), &usPhase), 0u);
    EXPECT_EQ(usPhase, 0);
    QSMD_SERC_LIST<QSMD_MAX_SLAVES> l1{}, l2{};
    EXPECT_EQ(QSMD_GetTopology(m_inst.get(), &l1, &l2), 0u);
    EXPECT_EQ(l1.usActLength, 6);
    EXPECT_EQ(l1.ausData[0], 3);
    EXPECT_EQ(l2.usActLength, 0);

    ASSERT_EQ(Phase1(m_recog), 0u);
    EXPECT_EQ(Positions(3), (std::vector<uint16_t>{1, 2, 3}));
    EXPECT_EQ(m_inst->rQSMD_DeviceList.usNumConfigDevs, 3);
    EXPECT_EQ(m_inst->rQSMD_DeviceList.ausSlaveIndex[2], 2);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(slave(i).phase(), 1) << i;

    ASSERT_EQ(Phase2(), 0u);
    for (uint16_t s = 0; s < 3; ++s) {
      EXPECT_NE(m_inst->arDevStatus[s], 0) << s;
      EXPECT_EQ(m_inst->rPriv.arSvcEmu[s].ausWord[2] & 0x80, 0x80) << s;
      EXPECT_EQ(slave(s).phase(), 2) << s;
    }
    EXPECT_EQ(QSMD_GetPhase(m_inst.get(), &usPhase), 0u);
    EXPECT_EQ(usPhase, 2);
    EXPECT_EQ(m_inst->rConfiguration.rComTiming.ulMinATStartTime, 100000u);
    EXPECT_GE(g_ramAllocs, 2);

    // Identification: C-DEV bit 15 goes out and the slave blinks.
    EXPECT_EQ(QSMD_IdentifySlave(m_inst.get(), 2, 1), 0u);
    EXPECT_EQ(QSMD_Read_C_Dev(m_inst.get(), 2) & 0x8000, 0x8000);
    host::vclockAdvance(3);
    EXPECT_TRUE(slave(2).identifying());
    EXPECT_FALSE(slave(1).identifying());
    EXPECT_EQ(QSMD_IdentifySlave(m_inst.get(), 2, 0), 0u);
    host::vclockAdvance(3);
    EXPECT_FALSE(slave(2).identifying());
  });
  EXPECT_EQ(g_events, (std::vector<uint32_t>{QSMD_SIII_CHANGE_TO_PHASE_0, QSMD_SIII_CHANGE_TO_PHASE_1,
                                             QSMD_SIII_PHASE_1_REACHED, QSMD_SIII_CHANGE_TO_PHASE_2,
                                             QSMD_SIII_PHASE_2_REACHED}));
}

// Back to phase 0 from a running phase 2: the old phase must be left by
// every slave first; the scan then finds the same line again.
TEST_F(QsmdRunUp, PhaseZeroAgainFromPhaseTwo) {
  Configure(Bus::Topology::LineP1, {3, 1, 2});
  InTask([&] {
    Start();
    IntoCp2();
    m_recog = nullptr;
    ASSERT_EQ(Phase0(), 0u);
    EXPECT_EQ(Recognised(), (std::vector<uint16_t>{3, 1, 2}));
    EXPECT_EQ(m_inst->sQSMD_Phase, 0);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(slave(i).phase(), 0) << i;
    EXPECT_EQ(core().read32(0x050) & 1, 0u);  // the service-channel unit is off again
    ASSERT_EQ(Phase1(m_recog), 0u);
  });
}

// With the IP channel in use phase 0 announces its end and leaves the
// ports in the mode of the topology found, or in IP-only mode without
// slaves.
TEST_F(QsmdRunUp, IpChannelGetsThePortModeOfTheTopology) {
  Configure(Bus::Topology::LineP1, {3, 1, 2});
  InTask([&] {
    Start(100000);
    ASSERT_EQ(Phase0(), 0u);
    EXPECT_EQ(core().read32(Core::kPortControl) & 7, 0u);
    EXPECT_EQ(g_events.back(), QSMD_SIII_PHASE_0_REACHED);
  });
}

// Every topology: the recognised order, the positions CP1 gives the
// slaves (as the slaves count themselves) and the IP channel's port mode.
TEST_F(QsmdRunUp, EachTopologyGivesItsOrderPositionsAndPortMode) {
  struct Case {
    Bus::Topology topology;
    size_t p2First;
    uint16_t usTopology;
    std::vector<uint16_t> recognised;
    uint32_t ulPortMode;
  };
  const std::vector<Case> cases = {
      {Bus::Topology::LineP1, 0, QSMD_TOPOLOGY_LINE_P1, {21, 22, 23}, 0},
      // On P2 the slave nearest the port comes first: the last in ring order.
      {Bus::Topology::LineP2, 0, QSMD_TOPOLOGY_LINE_P2, {23, 22, 21}, 1},
      {Bus::Topology::DoubleLine, 1, QSMD_TOPOLOGY_DOUBLE_LINE, {21, 22, 23}, 2},
      {Bus::Topology::Ring, 0, QSMD_TOPOLOGY_RING, {21, 22, 23}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.usTopology);
    Configure(c.topology, {21, 22, 23}, c.p2First);
    InTask([&] {
      if (!m_pump) Start(100000);
      m_recog = nullptr;
      m_inst->sQSMD_Phase = -1;
      ASSERT_EQ(Phase0(), 0u);
      EXPECT_EQ(m_inst->usQSMD_Topology, c.usTopology);
      EXPECT_EQ(Recognised(), c.recognised);
      EXPECT_EQ(core().read32(Core::kPortControl) & 7, c.ulPortMode);
      ASSERT_EQ(Phase1(m_recog), 0u);
      for (uint16_t i = 0; i < 3; ++i) {
        const uint16_t a = m_inst->rQSMD_DeviceList.rConfigSlaveList.ausData[i];
        EXPECT_EQ(slave(a - 21).topologyPosition(), m_inst->rQSMD_DeviceList.ausTopologyPosition[i]) << a;
      }
    });
  }
}

TEST_F(QsmdRunUp, NoSlaveEndsPhaseZeroWithTopologyNotSettled) {
  InTask([&] {
    Start(100000);
    EXPECT_EQ(Phase0(), QSMD_TOPOLOGY_NOT_SETTLED);
    EXPECT_FALSE(m_inst->rPriv.aboPortActive[0]);
    EXPECT_EQ(core().read32(Core::kPortControl) & 7, 4u);  // no Sercos, IP only
    EXPECT_EQ(g_events.back(), QSMD_SIII_PHASE_0_REACHED);
  });
}

TEST_F(QsmdRunUp, RingListsBothWaysAndTheirChecks) {
  Configure(Bus::Topology::Ring, {3, 1, 2});
  InTask([&] {
    Start();
    ASSERT_EQ(Phase0(), 0u);
    EXPECT_EQ(m_inst->usQSMD_Topology, QSMD_TOPOLOGY_RING);
    EXPECT_EQ(Recognised(), (std::vector<uint16_t>{3, 1, 2}));
    const QSMD_SLAVE_ADD_LIST& l2 = m_inst->rPriv.rSlaveAvailable2;
    EXPECT_EQ(std::vector<uint16_t>(l2.ausAddress, l2.ausAddress + l2.usAddressNmb), (std::vector<uint16_t>{2, 1, 3}));
    EXPECT_EQ(m_inst->usSercAddrLastSlaveP1, 0);

    // One slave answers another address on the other way round.
    Slave::Faults f;
    f.address[1] = 9;
    slave(1).setFaults(f);
    EXPECT_EQ(Phase0(), QSMD_INCONSISTENT_RING_LISTS);
    EXPECT_EQ(RuntimeError(), "QSMD_CheckSlaveAdresses: inconsistent ring addresses!");
    // ... or none at all there.
    f.address[1] = -2;
    slave(1).setFaults(f);
    EXPECT_EQ(Phase0(), QSMD_INCONSISTENT_RING_LISTS);
    EXPECT_EQ(RuntimeError(), "QSMD_CheckSlaveAdresses: inconsistent number of ring addresses!");
  });
}

// Two slaves on each port: P2's side counts on after P1's, in the AT0
// the master sends on P2 as in the slaves' positions.
TEST_F(QsmdRunUp, DoubleLineCountsP2AfterP1) {
  Configure(Bus::Topology::DoubleLine, {11, 12, 13, 14}, 2);
  InTask([&] {
    Start();
    ASSERT_EQ(Phase0(), 0u);
    EXPECT_EQ(m_inst->usQSMD_Topology, QSMD_TOPOLOGY_DOUBLE_LINE);
    EXPECT_EQ(Recognised(), (std::vector<uint16_t>{11, 12, 13, 14}));
    const uint8_t* at0P2 = tx() + 1064 + 40;  // P1's MDT0 and AT0, then P2's MDT0
    EXPECT_EQ(Word(at0P2), (5 / 2 + 1) | 0x8000);
    EXPECT_EQ(m_inst->usSercAddrLastSlaveP1, 12);
    EXPECT_EQ(m_inst->usSercAddrLastSlaveP2, 13);
    const uint16_t* topo = m_inst->rQSMD_DeviceList.ausTopologyAddress;
    EXPECT_EQ(topo[14], 3);
    EXPECT_EQ(topo[13], 4);
    ASSERT_EQ(Phase1(m_recog), 0u);
    EXPECT_EQ(Positions(4), (std::vector<uint16_t>{1, 2, 4, 3}));
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(slave(i).topologyPosition(), Positions(4)[i]) << i;
    // P2's side answers on P2.
    ASSERT_EQ(Phase2(), 0u) << ::testing::PrintToString(PhaseErrors());
    for (uint16_t s = 0; s < 4; ++s) EXPECT_NE(m_inst->arDevStatus[s], 0) << s;
  });
}

TEST_F(QsmdRunUp, DuplicateAddressesRunAsFoundButRefusePhaseThree) {
  Configure(Bus::Topology::LineP1, {5, 5, 7});
  InTask([&] {
    Start();
    ASSERT_EQ(Phase0(), QSMD_DUPLICATE_ADDRESSES);
    EXPECT_EQ(RuntimeError(), "QSMD_Check_Slave_Addresses: Multiple SERCOS slave address.");
    // The application's list is not looked at beyond its range.
    const uint16_t ausProj[] = {4, 4, 7, 7};
    ASSERT_EQ(Phase1(ausProj), 0u);
    EXPECT_EQ(Positions(3), (std::vector<uint16_t>{1, 2, 3}));
    EXPECT_EQ(m_inst->rQSMD_DeviceList.usNumConfigDevs, 3);
    ASSERT_EQ(Phase2(), 0u);
    EXPECT_EQ(UntilDone([&](QSMD_FUNC_STATE* s) { return QSMD_SetPhase3(m_inst.get(), s, m_macros.data()); }),
              QSMD_NO_UNIQUE_RECOGNIZED_ADDRESSES);
  });
}

TEST_F(QsmdRunUp, AddressAboveTheRangeIsRefused) {
  Configure(Bus::Topology::LineP1, {3, 600});
  InTask([&] {
    Start();
    EXPECT_EQ(Phase0(), QSMD_ADDRESS_OUT_OF_RANGE);
    EXPECT_EQ(RuntimeError(), "QSMD_Check_Slave_Addresses: SERCOS slave address > QSMD_MAX_DEVICE_ADD.");
  });
}

// Every slave that answers in the AT0 is counted, also beyond the 255 the
// lists hold: more of them end the scan before phase 1, a line of 255
// is taken whole.
TEST_F(QsmdRunUp, MoreSlavesThanTheListHoldsAreRefusedInPhaseZero) {
  struct Case {
    Bus::Topology topology;
    uint16_t usSlaves;
    size_t p2First;
    uint32_t ulResult;
  };
  const Case acases[] = {
      {Bus::Topology::LineP1, 300, 0, QSMD_TOO_MANY_SLAVES},
      {Bus::Topology::Ring, 256, 0, QSMD_TOO_MANY_SLAVES},
      {Bus::Topology::DoubleLine, 256, 128, QSMD_TOO_MANY_SLAVES},
      {Bus::Topology::LineP1, 255, 0, QSMD_NO_ERROR},
      {Bus::Topology::Ring, 255, 0, QSMD_NO_ERROR},
  };
  for (const Case& c : acases) {
    SCOPED_TRACE(std::to_string(c.usSlaves) + " slaves, topology " + std::to_string(static_cast<int>(c.topology)));
    std::vector<uint16_t> addresses;
    for (uint16_t a = 1; a <= c.usSlaves; ++a) addresses.push_back(a);
    Configure(c.topology, addresses, c.p2First);
    InTask([&] {
      if (!m_pump) Start(100000);
      m_recog = nullptr;
      m_inst->sQSMD_Phase = -1;
      QSMD_RuntimeError(m_inst.get(), 0, "");
      EXPECT_EQ(Phase0(), c.ulResult);
      EXPECT_EQ(m_inst->rQSMD_DeviceList.usNumAnsweringDevs, c.usSlaves);
      if (c.ulResult == QSMD_NO_ERROR) {
        EXPECT_EQ(Recognised(), addresses);
      } else {
        EXPECT_EQ(RuntimeError(), "QSMD_Detect_Available_Slaves: more SERCOS slaves than QSMD_MAX_SLAVES.");
        EXPECT_EQ(m_recog, nullptr);
      }
    });
  }
}

// A link that keeps coming and going never gives a settled topology: 1000
// attempts, then the scan gives up.
TEST_F(QsmdRunUp, TopologyThatKeepsChangingEndsTheScan) {
  Configure(Bus::Topology::LineP1, {3, 1});
  InTask([&] {
    Start();
    const uint64_t ullFrom = m_ullTick;
    EXPECT_EQ(Phase0(nullptr, [&](uint64_t t) {
                if (t % 5 == 0) m_bus->setCable(0, !m_bus->cable(0));
              }),
              QSMD_TOPOLOGY_NOT_SETTLED);
    EXPECT_GE(m_ullTick - ullFrom, 2000u);  // 1000 attempts of 2 ms
    EXPECT_FALSE(m_inst->rPriv.aboPortActive[0]);
  });
}

// A cycle task run late reads the status of two cycles; run on time next,
// it reads none: the scan still sees the telegrams of the cycle before.
// Here every read of the scan comes right after such a second read.
TEST_F(QsmdRunUp, ScanSettlesWhenTheCycleTaskReadsTwiceWithoutACycleBetween) {
  Configure(Bus::Topology::LineP1, {3, 1});
  InTask([&] {
    Start();
    EXPECT_EQ(Phase0UpToTheScan(), 0u);
    uint64_t ullReadAt = m_ullTick;
    EXPECT_EQ(Scan([&] {
                // Once for each cycle the cycle task has read.
                if (m_ullTick != ullReadAt) QSMD_ReadAT(m_inst.get(), nullptr);
                ullReadAt = m_ullTick;
              }),
              0u);
    EXPECT_EQ(m_inst->usQSMD_Topology, QSMD_TOPOLOGY_LINE_P1);
    EXPECT_EQ(m_inst->rPriv.rSlaveAvailable.usAddressNmb, 2u);
  });
}

// However the host runs the scan and the cycle task, late, in bursts or
// several times in a row, the scan goes by the core's own record of its
// cycles and settles on the line with its two slaves.
TEST_F(QsmdRunUp, TheScanSettlesHoweverIrregularlyTheHostRunsItAndTheCycleTask) {
  Configure(Bus::Topology::LineP1, {3, 1});
  const struct {
    const char* what;
    std::vector<uint32_t> waits;  // ms after each read of the scan, in turn
    unsigned readsBefore;         // reads of the cycle task right before each
    unsigned readEvery;           // ticks between the cycle task's own reads; 0 none
  } cases[] = {
      {"on time", {2}, 0, 1},
      {"the cycle task, run late, reads three times before each read", {2}, 3, 0},
      {"reads in bursts with long gaps", {0, 0, 0, 9}, 0, 1},
      {"irregular reads, the cycle task twice in a row now and then", {1, 5, 0, 3}, 2, 3},
      {"reads more often than the cycles", {0, 1}, 1, 2},
  };
  InTask([&] {
    Start();
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      ASSERT_EQ(Phase0UpToTheScan(), 0u);
      size_t k = 0;
      const uint32_t r = UntilDone(
          [&](QSMD_FUNC_STATE* st) {
            for (unsigned i = 0; i < c.readsBefore; ++i) QSMD_ReadAT(m_inst.get(), nullptr);
            const uint32_t ul = QSMD_Detect_Available_Slaves(m_inst.get());
            st->ulWaitTime = c.waits[k++ % c.waits.size()];
            return ul;
          },
          nullptr,
          [&](uint64_t t) {
            if (c.readEvery != 0 && t % c.readEvery == 0) QSMD_ReadAT(m_inst.get(), nullptr);
          });
      EXPECT_EQ(r, 0u);
      EXPECT_EQ(m_inst->usQSMD_Topology, QSMD_TOPOLOGY_LINE_P1);
      const QSMD_SLAVE_ADD_LIST& l = m_inst->rPriv.rSlaveAvailable;
      EXPECT_EQ(std::vector<uint16_t>(l.ausAddress, l.ausAddress + l.usAddressNmb), (std::vector<uint16_t>{3, 1}));
    }
  });
}

// Addresses that keep moving never settle: the scan gives up (the phase
// switch then reports the ports as unusable, as for the topology).
TEST_F(QsmdRunUp, AddressesThatKeepChangingEndTheScan) {
  Configure(Bus::Topology::LineP1, {3, 1});
  InTask([&] {
    Start();
    // Phase 0 up to the scan, then the scan by itself.
    EXPECT_EQ(Phase0UpToTheScan(), 0u);
    const uint64_t ullFrom = m_ullTick;
    EXPECT_EQ(Scan(nullptr,
                   [&](uint64_t t) {
                     if (t % 7 == 0) slave(1).setAddress(slave(1).address() == 1 ? 8 : 1);
                   }),
              QSMD_ADDRESSES_NOT_SETTLED);
    EXPECT_GE(m_ullTick - ullFrom, 200u + 2000u);  // settled topology, then 1000 address reads
    EXPECT_FALSE(m_inst->rPriv.aboPortActive[0]);
  });
}

TEST_F(QsmdRunUp, SlaveKeepingTheOldSignFailsTheSwitch) {
  Configure(Bus::Topology::LineP1, {3, 1, 2});
  InTask([&] {
    Start();
    ASSERT_EQ(Phase0(), 0u);
    Slave::Faults f;
    f.phase = Slave::PhaseFault::KeepOldSign;
    slave(1).setFaults(f);
    EXPECT_EQ(Phase1(m_recog), QSMD_SLAVES_IN_OLD_PHASE);
    EXPECT_EQ(PhaseErrors(), (std::vector<uint16_t>{1}));
  });
}

TEST_F(QsmdRunUp, SlaveNeverShowingTheNewSignFailsTheSwitch) {
  Configure(Bus::Topology::LineP1, {3, 1, 2});
  InTask([&] {
    Start();
    ASSERT_EQ(Phase0(), 0u);
    ASSERT_EQ(Phase1(m_recog), 0u);
    Slave::Faults f;
    f.phase = Slave::PhaseFault::NeverNewSign;
    slave(2).setFaults(f);
    EXPECT_EQ(Phase2(), QSMD_SLAVES_NOT_IN_NEW_PHASE);
    EXPECT_EQ(PhaseErrors(), (std::vector<uint16_t>{2}));
  });
}

// ---- Procedure commands ---------------------------------------------------------------

class QsmdProcedure : public QsmdRunUp {
 protected:
  void SetUp() override {
    QsmdRunUp::SetUp();
    Configure(Bus::Topology::LineP1, {3, 1, 2});
  }
  void LayoutWritten() {
    for (size_t i = 0; i < 3; ++i)
      for (uint32_t n : {1002u, 1009u, 1010u, 1011u, 1012u, 1013u, 1014u}) slave(i).setIdnValue(Slave::S(n), 8);
  }
  // Each slave announces the synchronisation profile or not (its
  // S-0-1000, set on its test side) and the driver reads the profiles.
  void Profiles(std::initializer_list<bool> sync) {
    size_t i = 0;
    for (bool b : sync) {
      slave(i++).setIdnData(Slave::S(1000), b ? std::vector<uint8_t>{0x01, 0x02, 0x01, 0x03, 0x01, 0x0A}
                                              : std::vector<uint8_t>{0x01, 0x02, 0x01, 0x0A});
    }
    ASSERT_EQ(UntilDone([&](QSMD_FUNC_STATE* s) { return QSMD_CheckVersion(m_inst.get(), s, m_macros.data()); }),
              0u);
  }
  // The procedure until done; the data statuses each slave showed.
  uint32_t Run(uint32_t ulIdn, std::vector<std::vector<uint16_t>>* seen = nullptr) {
    if (seen != nullptr) seen->assign(3, {});
    const auto watch = [&](uint64_t) {
      if (seen == nullptr) return;
      for (size_t i = 0; i < 3; ++i) {
        const uint16_t v = slave(i).dataStatus(Slave::S(ulIdn));
        if ((*seen)[i].empty() || (*seen)[i].back() != v) (*seen)[i].push_back(v);
      }
    };
    return UntilDone(
        [&](QSMD_FUNC_STATE* s) {
          return ulIdn == 1024 ? QSMD_Proceed_Cmd_S_0_1024(m_inst.get(), s, m_macros.data())
                               : QSMD_CP_TransitionCheck(m_inst.get(), s, m_macros.data(), ulIdn);
        },
        nullptr, watch);
  }
};

TEST_F(QsmdProcedure, TransitionCheckRunsOnAllSlavesInParallel) {
  InTask([&] {
    Start();
    IntoCp2();
    LayoutWritten();
    for (size_t i = 0; i < 3; ++i) slave(i).clearWritten();
    std::vector<std::vector<uint16_t>> seen;
    EXPECT_EQ(Run(127, &seen), 0u);
    EXPECT_TRUE(PhaseErrors().empty());
    // Cleared, set (in progress, then executed: the status read until it
    // is no longer 7), cleared again.
    const std::vector<std::vector<uint8_t>> want = {{0, 0}, {3, 0}, {0, 0}};
    for (size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(seen[i], (std::vector<uint16_t>{0, Slave::kCmdCleared, 7, 3, Slave::kCmdCleared})) << i;
      std::vector<std::vector<uint8_t>> got;
      for (const Slave::Written& w : slave(i).written())
        if (w.idn == Slave::S(127) && w.data.size() >= 2) got.push_back({w.data[0], w.data[1]});  // the 2-byte value
      EXPECT_EQ(got, want) << i;
    }
  });
}

// Phase 3 starts with the procedures: S-0-1024 where the profile asks
// for it, then the CP3 transition check, before it announces phase 3.
TEST_F(QsmdProcedure, PhaseThreeRunsItsProceduresBeforeTheAnnouncement) {
  InTask([&] {
    Start();
    IntoCp2();
    LayoutWritten();
    Profiles({false, true, false});
    std::vector<uint16_t> steps;
    EXPECT_EQ(UntilDone([&](QSMD_FUNC_STATE* s) {
                if (steps.empty() || steps.back() != s->usStep) steps.push_back(s->usStep);
                if (s->usStep == 53) return uint32_t{QSMD_NO_ERROR};
                return QSMD_SetPhase3(m_inst.get(), s, m_macros.data());
              }),
              0u);
    EXPECT_EQ(steps, (std::vector<uint16_t>{0, 2, 48, 53}));
    EXPECT_TRUE(PhaseErrors().empty());
    EXPECT_EQ(slave(1).dataStatus(Slave::S(1024)), Slave::kCmdCleared);
    EXPECT_EQ(slave(0).dataStatus(Slave::S(1024)), 0);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(slave(i).dataStatus(Slave::S(127)), Slave::kCmdCleared) << i;
    EXPECT_EQ(g_events.back(), QSMD_SIII_CHANGE_TO_PHASE_3);
    uint16_t usPhase = 0;
    QSMD_GetPhase(m_inst.get(), &usPhase);
    EXPECT_EQ(usPhase, 2);  // not yet announced
  });
}

TEST_F(QsmdProcedure, FailingSlaveIsListedWithTheCheckCode) {
  InTask([&] {
    Start();
    IntoCp2();
    LayoutWritten();
    slave(1).setCommandFault(Slave::S(127), Slave::CommandFault::Fail);
    EXPECT_EQ(Run(127), QSMD_CP3_TRANSITION_CHECK);
    EXPECT_EQ(PhaseErrors(), (std::vector<uint16_t>{1}));
    EXPECT_EQ(m_inst->rPriv.rPhaseErrors.aulCode[0], QSMD_CP3_TRANSITION_CHECK);
    EXPECT_EQ(m_inst->rPriv.rPhaseErrors.ulIdn, 127u);
  });
}

TEST_F(QsmdProcedure, SyncDelayRunsOnlyWhereTheProfileAsksForIt) {
  InTask([&] {
    Start();
    IntoCp2();
    Profiles({true, false, true});
    std::vector<std::vector<uint16_t>> seen;
    EXPECT_EQ(Run(1024, &seen), 0u);
    EXPECT_EQ(seen[0].back(), Slave::kCmdCleared);
    EXPECT_EQ(seen[1], (std::vector<uint16_t>{0}));  // never touched
    slave(2).setCommandFault(Slave::S(1024), Slave::CommandFault::Fail);
    EXPECT_EQ(Run(1024), QSMD_S_0_1024_FAILED);
    EXPECT_EQ(PhaseErrors(), (std::vector<uint16_t>{2}));
  });
}

TEST_F(QsmdProcedure, EdgeCasesOfTheProcedures) {
  InTask([&] {
    Start();
    QSMD_FUNC_STATE s{0, 0};
    // Without configured slaves there is nothing to do.
    EXPECT_EQ(QSMD_CP_TransitionCheck(m_inst.get(), &s, m_macros.data(), 127), 0u);
    EXPECT_EQ(s.usStep, QSMD_STEP_DONE);
    s = {0, 0};
    EXPECT_EQ(QSMD_CP_TransitionCheck(m_inst.get(), &s, m_macros.data(), 99), QSMD_SYSTEM_ERROR);
  });
}

// ---- Guards ---------------------------------------------------------------------------

TEST_F(QsmdRunUp, GuardsOfTheSwitches) {
  InTask([&] {
    Bring();
    QSMD_FUNC_STATE s{0, 0};
    uint16_t* pusList = nullptr;
    // No telegram buffer.
    EXPECT_EQ(QSMD_SetPhase0(m_inst.get(), &s, &pusList), QSMD_NO_TELEGRAM_BUFFER);
    m_inst->prTelBuffer = m_tel.data();
    // Before any phase there is no topology.
    QSMD_SERC_LIST<QSMD_MAX_SLAVES> l1{}, l2{};
    EXPECT_EQ(QSMD_GetTopology(m_inst.get(), &l1, &l2), QSMD_WRONG_PHASE);
    // The phase asked for is active already: 4, step 1, wait 2; a phase
    // out of order: refused.
    m_inst->sQSMD_Phase = 2;
    s = {0, 0};
    EXPECT_EQ(QSMD_SetPhase2(m_inst.get(), &s), QSMD_PHASE_ALREADY_ACTIVE);
    EXPECT_EQ(s.usStep, 1);
    EXPECT_EQ(s.ulWaitTime, 2u);
    m_inst->sQSMD_Phase = 0;
    s = {0, 0};
    EXPECT_EQ(QSMD_SetPhase2(m_inst.get(), &s), QSMD_WRONG_PHASE);
    s = {77, 0};
    EXPECT_EQ(QSMD_SetPhase2(m_inst.get(), &s), QSMD_ILLEGAL_CASE);
    s = {77, 0};
    EXPECT_EQ(QSMD_SetPhase0(m_inst.get(), &s, &pusList), QSMD_ILLEGAL_CASE);
    // A CP1 cycle time off the 250 µs grid.
    const uint16_t ausGood[] = {2, 2, 1};
    QSMD_HW_INIT rParam = m_inst->rPriv.rHW_Init_Struct;
    rParam.ulQSMD_CycleTimeP0_P2 = 1100000;
    EXPECT_EQ(QSMD_SetCommParam(m_inst.get(), &rParam), QSMD_INVALID_CYCLE_TIME);
    s = {0, 0};
    EXPECT_EQ(QSMD_SetPhase1(m_inst.get(), &s, ausGood), QSMD_INVALID_CYCLE_TIME);
    s = {0, 0};
    EXPECT_EQ(QSMD_SetPhase0(m_inst.get(), &s, &pusList), QSMD_INVALID_CYCLE_TIME);
    // The phase register beyond phase 4.
    core().write32(Core::kPhase, 5);
    uint16_t usPhase = 0;
    EXPECT_EQ(QSMD_GetPhase(m_inst.get(), &usPhase), QSMD_PHASE_ABOVE_4);
    core().write32(Core::kPhase, 0x83);
    EXPECT_EQ(QSMD_GetPhase(m_inst.get(), &usPhase), 0u);
    EXPECT_EQ(usPhase, 19);
    // C-DEV of an index beyond the slaves.
    EXPECT_EQ(QSMD_Read_C_Dev(m_inst.get(), 255), 0);
    EXPECT_STREQ(m_inst->rPriv.rQSMD_RuntimeWarning.acInfo,
                 "QSMD_Read_C_Dev: invalid slave index or no SCP V1.1 device!");
    EXPECT_NE(QSMD_IdentifySlave(m_inst.get(), 300, 1), 0u);
    EXPECT_STREQ(m_inst->rPriv.rQSMD_RuntimeWarning.acInfo,
                 "QSMD_IdentifySlave: invalid slave index or no SCP V1.1 device!");
  });
}

TEST_F(QsmdRunUp, ProjectedListsThatAreRefused) {
  InTask([&] {
    Bring();
    struct Case {
      std::vector<uint16_t> list;
      uint32_t ulResult;
      const char* pcText;
    };
    const char* kInvalid = "QSMD_ScanOperDrives: Pass invalid projected slave list";
    const char* kRange = "QSMD_Check_Slave_Addresses: Projected SERCOS slave address <min or >max address.";
    const std::vector<Case> cases = {
        {{3, 4, 1, 2}, QSMD_INVALID_PROJECTED_LIST, kInvalid},    // odd length
        {{4, 2, 1, 2}, QSMD_INVALID_PROJECTED_LIST, kInvalid},    // current above maximum
        {{512, 512}, QSMD_INVALID_PROJECTED_LIST, kInvalid},      // longer than 510 bytes
        {{4, 4, 1, 512}, QSMD_ADDRESS_OUT_OF_RANGE, kRange},      // address 512
        {{6, 6, 1, 2, 1}, QSMD_DOUBLE_PROJECTED_ADDRESS,
         "QSMD_Check_Slave_Addresses: Multiple projected SERCOS slave address."},
        {{4, 4, 2, 1}, 0, ""},
    };
    for (const Case& c : cases) {
      std::vector<uint16_t> l = c.list;
      l.resize(2 + 256, 0);
      QSMD_RuntimeError(m_inst.get(), 0, "");
      EXPECT_EQ(QSMD_ScanOperDrives(m_inst.get(), l.data()), c.ulResult) << c.list[0];
      EXPECT_EQ(RuntimeError(), c.pcText) << c.list[0];
    }
    EXPECT_EQ(m_inst->rQSMD_DeviceList.ausSlaveIndex[1], 1);
    EXPECT_EQ(m_inst->rQSMD_DeviceList.ausSlaveIndex[2], 0);
  });
}

// ---- Ring delay -----------------------------------------------------------------------

TEST_F(QsmdRunUp, RingDelayOfALineIsMeasuredInPhaseOne) {
  Configure(Bus::Topology::LineP1, {3, 1, 2});
  InTask([&] {
    Start();
    IntoCp2();
    const QSMD_RING_DELAY& d = m_inst->rPriv.rPhase.arRingDelay[0];
    EXPECT_GT(d.usSamples, 0);
    EXPECT_LE(d.usSamples, 64);
    EXPECT_EQ(d.ulMin, 5 * 700u);  // five passes through a slave
    const QSMD_COM_TIMING& tm = m_inst->rConfiguration.rComTiming;
    EXPECT_EQ(tm.ulRingDelay_S01015, d.ulMin + 3 * 160);
    EXPECT_EQ(tm.ulCalcRingDelay, 7 * 700u + 1400);
  });
}

TEST_F(QsmdRunUp, RingDelayTable) {
  struct Case {
    uint16_t usTopology;
    uint16_t N, R, n1, n2;
    uint32_t ulMin1, ulMin2;
    uint32_t ulWant;
  };
  const std::vector<Case> cases = {
      // line on P1: its minimum, 160 ns per slave, two passes per missing slave
      {QSMD_TOPOLOGY_LINE_P1, 3, 3, 3, 0, 5000, 0, 5000 + 480},
      {QSMD_TOPOLOGY_LINE_P1, 4, 3, 3, 0, 5000, 0, 5000 + 640 + 1400},
      {QSMD_TOPOLOGY_LINE_P2, 2, 2, 0, 2, 0, 4000, 4000 + 320},
      {QSMD_TOPOLOGY_DOUBLE_LINE, 5, 4, 2, 2, 3000, 3500, 6500 + 800 + 1400},
      // ring: twice the larger minimum less one slave delay
      {QSMD_TOPOLOGY_RING, 3, 3, 3, 3, 4000, 4200, 2 * (4200 - 700) + 480},
      {QSMD_TOPOLOGY_RING, 4, 3, 3, 3, 4000, 4200, 2 * (4200 - 700) + 640 + 1400},
      // more slaves found than projected: no compensation
      {QSMD_TOPOLOGY_LINE_P1, 2, 3, 3, 0, 5000, 0, 5000 + 320},
      {QSMD_NO_LINK, 2, 2, 0, 0, 0, 0, 2900 + 320 + 2800},
  };
  InTask([&] {
    Bring();
    for (const Case& c : cases) {
      m_inst->usQSMD_Topology = c.usTopology;
      m_inst->rQSMD_DeviceList.usNumProjDevs = c.N;
      m_inst->rQSMD_DeviceList.usNumRecogDevs = c.R;
      m_inst->rPriv.rSlaveAvailable.usAddressNmb = c.n1;
      m_inst->rPriv.rSlaveAvailable2.usAddressNmb = c.n2;
      QSMD_RING_DELAY* d = m_inst->rPriv.rPhase.arRingDelay;
      d[0] = {64, 64 * c.ulMin1, c.ulMin1, c.ulMin1, 0};
      d[1] = {64, 64 * c.ulMin2, c.ulMin2, c.ulMin2, 0};
      EXPECT_EQ(QSMD_Determination_Ringdelay(m_inst.get()), c.ulWant) << c.usTopology << " N=" << c.N;
      EXPECT_EQ(m_inst->rPriv.aulRingDelay[0], c.ulMin1);
      EXPECT_EQ(QSMD_Calculate_RingDelay(m_inst.get()), (2u * c.N + 1) * 700 + 1400);
    }
  });
}

}  // namespace
