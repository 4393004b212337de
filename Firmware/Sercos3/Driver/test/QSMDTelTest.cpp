// The telegram set-up of the phases on the simulated core: layouts,
// descriptors and pointers, the event table and the connection checks.
#include <string>
#include <vector>

#include "QSMDPhaseFixture.h"

namespace {

// The helpers read back what the driver wrote to the simulated core, so the tests compare register
// contents rather than the driver's own bookkeeping. Entries lie 4 bytes apart.
class QsmdTel : public QsmdPhase {
 protected:
  uint32_t TxDescAt(int i) { return core().read32(Core::kTxDescriptors + 4 * i); }
  uint32_t RxDescAt(int i) { return core().read32(Core::kRxDescriptors + 4 * i); }
  // Returns all 32 entries, so a comparison also catches stale entries behind the end of the
  // table.
  std::vector<uint32_t> Events() {
    std::vector<uint32_t> v;
    for (int i = 0; i < 32; ++i) v.push_back(core().read32(Core::kEvents + 4 * i));
    return v;
  }
  // The time fills the low 26 bits and the type the 6 bits above them, so type 63 is the largest
  // that fits. Ev(100, 7) gives 0x1C000064.
  static uint32_t Ev(uint32_t ns, uint32_t type) { return ns + (type << 26); }
};

TEST_F(QsmdTel, Phase0LaysOutOneMdtAndOneAtPerPort) {
  InTask([&] {
    Bring();
    EXPECT_EQ(QSMD_Set_Register_P0(m_inst.get()), 0u);
    EXPECT_EQ(QSMD_Config_TX_Tel_P0(m_inst.get()), 0u);
    EXPECT_EQ(QSMD_Config_RX_Tel_P0(m_inst.get()), 0u);
    // The low bits hold the offset of the last byte: 0x27 is 39 for a part of 40 bytes, 0x3FF is
    // 1023 for one of 1024. The zero entry after them ends the list.
    EXPECT_EQ(TxDescAt(0), 0x40000027u);
    EXPECT_EQ(TxDescAt(1), 0xC04003FFu);
    EXPECT_EQ(TxDescAt(2), 0u);
    EXPECT_EQ(RxDescAt(0), RxDesc(0, 0, 1, 2));
    EXPECT_EQ(RxDescAt(1), RxDesc(1023, 0, 1, 7));
    // Each port has its own image of 40 + 1024 = 1064 bytes, so P2 starts where P1 ends. On the
    // receive side there is only the AT, hence 1024.
    EXPECT_EQ(core().read32(Core::kTxPointers), 1064u << 16);  // P1 0, P2 1064
    EXPECT_EQ(core().read32(Core::kRxPointers), 1024u << 16);
    EXPECT_EQ(core().read32(QSMD_REG_TX_OVERHEAD), 24u);
  });
  EXPECT_EQ(Word(tx()), 1);  // communication version
  EXPECT_EQ(Word(tx() + 40), 1);
  // P2's AT lies at 1064 + 40 = 1104. Its first word differs from P1's only in the top bit, which
  // is why the two ports cannot share one image here.
  EXPECT_EQ(Word(tx() + 1104), 0x8001);
  // Starts at 1 because word 0 is checked above. The other 511 words of each AT must go out as
  // 0xFFFF.
  for (int i = 1; i < 512; ++i) {
    ASSERT_EQ(Word(tx() + 40 + 2 * i), 0xFFFF) << i;
    ASSERT_EQ(Word(tx() + 1104 + 2 * i), 0xFFFF) << i;
  }
  // Two images of 1064 bytes are 2128, rounded up to the next multiple of 256, which is 2304. The
  // receive side needs 2 * 1024 = 2048 and is already a multiple.
  EXPECT_EQ(hal()->ulTxRamInUse, 2304u);
  EXPECT_EQ(hal()->ulRxRamInUse, 2048u);
  EXPECT_EQ(m_inst->rPriv.ulExpTelStatus, 0x100u);
}

TEST_F(QsmdTel, Phase1PlacesEachSlaveByItsTopologyPosition) {
  InTask([&] {
    Bring();
    TwoSlaves();
    // A telegram has room for 128 slaves, so position 130 falls into the second one and forces two
    // MDTs and two ATs. Device index 1 stays the same; only its place in the telegrams moves.
    m_inst->rQSMD_DeviceList.ausTopologyPosition[1] = 130;  // in the second telegram
    EXPECT_EQ(QSMD_Set_Register_P1(m_inst.get()), 0u);
    EXPECT_EQ(QSMD_Config_TX_Tel_P1(m_inst.get()), 0u);
    EXPECT_EQ(QSMD_Config_RX_Tel_P1(m_inst.get()), 0u);
    // Four telegrams of two parts each give eight entries and a closing zero. Per telegram the
    // service channels take 128 * 6 = 768 bytes and the device words 128 * 4 = 512, so the parts
    // end at 767 and 1279.
    const uint32_t txWant[] = {TxDesc(767, 0, 0, 0, 1), TxDesc(1279, 0, 0, 0, 2), TxDesc(767, 1, 0, 0, 1),
                               TxDesc(1279, 1, 0, 0, 2), TxDesc(767, 0, 1, 1, 1), TxDesc(1279, 0, 1, 1, 2),
                               TxDesc(767, 1, 1, 1, 1), TxDesc(1279, 1, 1, 1, 6), 0};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(TxDescAt(i), txWant[i]) << i;
    const uint32_t rxWant[] = {RxDesc(0, 0, 1, 0), RxDesc(767, 0, 1, 1), RxDesc(768, 0, 1, 2),
                               RxDesc(1279, 0, 1, 3), RxDesc(0, 1, 1, 0),   RxDesc(767, 1, 1, 1),
                               RxDesc(768, 1, 1, 2), RxDesc(1279, 1, 1, 7), 0};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(RxDescAt(i), rxWant[i]) << i;
    EXPECT_EQ(core().read32(QSMD_REG_TX_OVERHEAD), 37u);
  });
  const QSMD_PRIV& p = m_inst->rPriv;
  EXPECT_EQ(hal()->ulTxRamInUse, 2560u);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(p.parSVC_Mdt[0]), tx());
  // In RAM the service channels of both telegrams lie together, 256 * 6 = 1536 bytes, followed by
  // the device words. The position can therefore be used as a plain index across the telegram
  // border: 6 * 130 here, 1536 + 4 * 130 below.
  EXPECT_EQ(reinterpret_cast<uint8_t*>(p.parSVC_Mdt[1]), tx() + 6 * 130);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(p.parC_DEV[1]), tx() + 1536 + 4 * 130);
  EXPECT_EQ(Word(tx() + 6 * 130), 1);  // the service-channel control word starts at 1
  EXPECT_EQ(reinterpret_cast<uint8_t*>(p.parS_DEV[0][1]), rx() + 1536 + 4 * 130);
  // P2's receive copy follows P1's after two telegrams of 1280 bytes, so the same field is found
  // 2560 bytes further on.
  EXPECT_EQ(reinterpret_cast<uint8_t*>(p.parS_DEV[1][1]), rx() + 2560 + 1536 + 4 * 130);
  EXPECT_EQ(p.ulExpTelStatus, 0x500u);
  // Phase 2 is set up on top of the Phase 1 layout, without a new Bring. The field offset checked
  // below is still the slave's place of 6 * 130 = 780.
  InTask([&] {
    QSMD_Config_TX_Tel_P2(m_inst.get());
    QSMD_Config_RX_Tel_P2(m_inst.get());
  });
  EXPECT_EQ(p.arSVC[1].usControl, 0x81);
  EXPECT_EQ(p.arSVC[1].usStatus, 1);
  EXPECT_EQ(p.arSVC[1].usFieldOffset, 6 * 130);
}

TEST_F(QsmdTel, Phase3OpensWithTheHotPlugFieldAndAlignsTheImages) {
  // Both values of the flag must give the same layout; only the hot-plug control word and the
  // hot-plug cycle counts are looked at separately.
  for (uint32_t boHp : {0u, 1u}) {
    SCOPED_TRACE(boHp);
    InTask([&] {
      Bring(0, boHp);
      Cp3Config();
      Cp3Layout(3, false);
      // The MDT is 40 bytes in three parts: 8 for the hot-plug field, 2 * 6 for the service
      // channels and 20 of real-time data. They end at bytes 7, 19 and 39.
      EXPECT_EQ(TxDescAt(0), TxDesc(7, 0, 0, 0, 5));
      EXPECT_EQ(TxDescAt(1), TxDesc(19, 0, 0, 0, 1));
      EXPECT_EQ(TxDescAt(2), TxDesc(39, 0, 0, 0, 2));
      EXPECT_EQ(TxDescAt(3), TxDesc(19, 0, 1, 1, 1));
      EXPECT_EQ(TxDescAt(4), TxDesc(39, 0, 1, 0, 6));
      EXPECT_EQ(RxDescAt(0), RxDesc(0, 0, 1, 2));
      EXPECT_EQ(RxDescAt(1), RxDesc(39, 0, 1, 7));
      // Only the hot-plug field exists once per port, at 0 and 8. Both ports send the service part
      // from 16 and the real-time part from 28, so from there on a RAM offset is the telegram
      // offset plus 8.
      EXPECT_EQ(core().read32(Core::kTxPointers + 12), 8u << 16);         // hot-plug field per port
      EXPECT_EQ(core().read32(Core::kTxPointers + 8), 16u | 16u << 16);  // service part
      EXPECT_EQ(core().read32(Core::kTxPointers + 0), 28u | 28u << 16);  // real-time parts
      EXPECT_EQ(core().read32(Core::kRxPointers + 0), 40u << 16);
    });
    for (int port = 0; port < 2; ++port) {
      EXPECT_EQ(Word(tx() + 8 * port), 0x0FFF);
      EXPECT_EQ(Word(tx() + 8 * port + 2), boHp ? 0x8002 : 0x0002);
      EXPECT_EQ(Long(tx() + 8 * port + 4), 500000u);  // T6
    }
    const QSMD_PRIV& p = m_inst->rPriv;
    EXPECT_EQ(reinterpret_cast<uint8_t*>(p.parSVC_Mdt[1]), tx() + 16 + 6);
    // Slave 0's control word is at 28, its 4 bytes of connection at 30 and slave 1's control word
    // at 34. In the telegram these are offsets 20, 22 and 26.
    EXPECT_EQ(reinterpret_cast<uint8_t*>(p.parC_DEV[0]), tx() + 28);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(p.arMDTInternalStruct[0].pusConnTxRamBuff0), tx() + 30);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(p.parC_DEV[1]), tx() + 34);
    // No second hot-plug field shifts the receive image, so RAM and telegram offsets agree: the
    // connection is at 22 in P1's copy and at 40 + 22 in P2's.
    EXPECT_EQ(reinterpret_cast<uint8_t*>(p.arATInternalStruct[0].pusConnRxRamP2), rx() + 40 + 22);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(p.parS_DEV[0][1]), rx() + 26);
    EXPECT_EQ(p.arSVC[1].usFieldOffset, 22);
    EXPECT_EQ(hal()->ulTxRamInUse, 256u);
    EXPECT_EQ(hal()->ulRxRamInUse, 256u);
    if (boHp) {
      EXPECT_EQ(p.usHPCycles, 2);
      // 100 ms counted in cycles, which comes to 100 at a cycle of 1 ms.
      EXPECT_EQ(p.usHPCycles100ms, 100);
    }
  }
}

// A connection that would run past its telegram gets no place: the cycle
// never copies beyond a telegram.
TEST_F(QsmdTel, Phase3GivesNoPlaceToAConnectionPastItsTelegram) {
  InTask([&] {
    Bring();
    Cp3Config();
    QSMD_CONFIGURATION& c = m_inst->rConfiguration;
    // The connections start at telegram offset 22, so 20 bytes would end at 42 in a telegram of
    // 40. Both ends of each connection are changed alike, because the configuration check refuses
    // a consumer whose length differs from its producer's.
    c.arMasterConnection[0].usLength = c.arMasterConnection[0].usMaxLength = 20;
    c.arSlaveConfig[0].arConnection[0].usLength = c.arSlaveConfig[0].arConnection[0].usMaxLength = 20;
    c.arSlaveConfig[0].arConnection[1].usLength = c.arSlaveConfig[0].arConnection[1].usMaxLength = 20;
    c.arMasterConnection[1].usLength = c.arMasterConnection[1].usMaxLength = 20;
    ASSERT_EQ(QSMD_CheckConfiguration(m_inst.get()), 0u);
    ASSERT_EQ(QSMD_BuildConnectionList(m_inst.get()), 0u);
    Cp3Layout(3, false);
  });
  const QSMD_PRIV& p = m_inst->rPriv;
  EXPECT_EQ(p.arMDTInternalStruct[0].pusConnTxRamBuff0, nullptr);
  EXPECT_EQ(p.arATInternalStruct[0].pusConnRxRamP1, nullptr);
  EXPECT_EQ(p.arATInternalStruct[0].pusConnRxRamP2, nullptr);
  EXPECT_EQ(p.arATInternalStruct[0].pusConnTxRam, nullptr);
  // Only the connections lose their place. The control word of the next slave still fits and must
  // keep its pointer.
  EXPECT_NE(p.parC_DEV[1], nullptr);
}

TEST_F(QsmdTel, Phase3RefusesBadLengthsAndImagesBeyondTheRam) {
  struct Case {
    uint16_t usMdt, usAt, usRt;
    uint32_t ulRxSize;
    uint32_t ulWant;
  };
  // The parts need 8 + 12 + 20 = 40 bytes, so 40 just fits and 30 does not. An MDT length of 0 is
  // accepted, and 1494 passes the length check where 1495 fails. In the last case one port's two
  // ATs, 2988 bytes, would fit into 4096, but both ports' copies, 5976, do not.
  const Case cases[] = {
      {30, 40, 20, 16384, QSMD_INVALID_MDT_LENGTH}, {40, 30, 20, 16384, QSMD_INVALID_AT_LENGTH},
      {1495, 40, 20, 16384, QSMD_INVALID_MDT_LENGTH}, {0, 40, 0, 16384, 0},
      {1494, 1494, 1400, 16384, QSMD_TX_RAM_EXHAUSTED},
      // The receive image holds both ports' copies of every AT.
      {40, 1494, 20, 4096, QSMD_RX_RAM_EXHAUSTED},
  };
  InTask([&] {
    Bring();
    Cp3Config();
    // Set by hand because the two set-up functions are called directly here, not through
    // Cp3Layout.
    m_inst->sQSMD_Phase = 3;
    QSMD_COM_TIMING& tm = m_inst->rConfiguration.rComTiming;
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.usMdt << "/" << c.usAt);
      for (int t = 0; t < 4; ++t) {
        tm.usMDT_Length_S01010[t] = c.usMdt;
        // Only the first two ATs are in use, whereas all four MDTs get the length of the case.
        tm.usAT_Length_S01012[t] = t < 2 ? c.usAt : 0;
        tm.usMDT_RTLength[t] = tm.usAT_RTLength[t] = c.usRt;
      }
      hal()->ulRxRamSize = c.ulRxSize;
      uint32_t r = QSMD_Config_TX_Tel_P3(m_inst.get());
      // The receive side is set up only after the transmit side succeeded, so r holds the first
      // refusal.
      if (r == 0) r = QSMD_Config_RX_Tel_P3(m_inst.get());
      EXPECT_EQ(r, c.ulWant);
    }
  });
}

TEST_F(QsmdTel, EventTableOfPhase0) {
  struct Case {
    uint32_t ulIpTime;
    int iTimer;  // -1 none
    uint32_t ulTimer;
    uint32_t ulWant;
    std::vector<uint32_t> want;
  };
  // Entries are in order of time. Types 62 and 63 close the table, the first 100 ns before the end
  // of the 1 ms cycle.
  const std::vector<uint32_t> base = {Ev(100, 7),     Ev(2900, 9),    Ev(2900, 11),  Ev(302660, 8),
                                      Ev(992900, 10), Ev(992900, 12), Ev(999900, 62), Ev(0, 63)};
  // The IP time is given in microseconds: 300 makes a window from 652900 to 952900 ns, opened by
  // types 16 and 18 and closed by 17 and 19. Types 20 and 21 come 125000 ns before its end.
  const std::vector<uint32_t> ip = {Ev(100, 7),     Ev(2900, 9),     Ev(2900, 11),  Ev(302660, 8),
                                    Ev(652900, 16), Ev(652900, 18),  Ev(827900, 20), Ev(827900, 21),
                                    Ev(952900, 17), Ev(952900, 19),  Ev(992900, 10), Ev(992900, 12),
                                    Ev(999900, 62), Ev(0, 63)};
  // A timer's time is shifted by the TCNT offset of 2900 ns, so 650000 appears as 652900.
  const std::vector<uint32_t> timer = {Ev(100, 7),     Ev(2900, 9),    Ev(2900, 11),   Ev(302660, 8),
                                       Ev(652900, 1),  Ev(992900, 10), Ev(992900, 12), Ev(999900, 62),
                                       Ev(0, 63)};
  // The last timer lands at 998000 + 2900 = 1000900 ns, past the 1000000 ns cycle.
  // QSMD_EventControl still accepts it; the error comes when the registers are set, and the table
  // then holds the base events alone.
  const Case cases[] = {{0, -1, 0, 0, base},
                        {300, -1, 0, 0, ip},
                        {0, 0, 650000, 0, timer},
                        {0, 3, 998000, QSMD_EVENT_BEYOND_CYCLE, base}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.ulIpTime << " " << c.iTimer);
    InTask([&] {
      // A new Bring drops the timer of the case before; otherwise timer 0 would show up in the
      // last table.
      Bring(c.ulIpTime);
      if (c.iTimer >= 0) {
        EXPECT_EQ(QSMD_EventControl(m_inst.get(), static_cast<uint16_t>(c.iTimer), 1, c.ulTimer), 0u);
      }
      EXPECT_EQ(QSMD_Set_Register_P0(m_inst.get()), c.ulWant);
      std::vector<uint32_t> got = Events();
      std::vector<uint32_t> want = c.want;
      // Unused entries must read zero.
      want.resize(32, 0);
      EXPECT_EQ(got, want);
    });
  }
  EXPECT_EQ(m_inst->rConfiguration.rComTiming.ulTCNT_Offset, 2900u);
  // Events are numbered 0 to 5. Switching one off stores 0xFFFFFFFF as its time and ignores the
  // time passed in.
  EXPECT_EQ(QSMD_EventControl(m_inst.get(), 6, 1, 1000), QSMD_EVENT_NUMBER_ABOVE_5);
  EXPECT_EQ(QSMD_EventControl(m_inst.get(), 2, 0, 1000), 0u);
  EXPECT_EQ(m_inst->rPriv.aulEventTime[2], 0xFFFFFFFFu);
}

TEST_F(QsmdTel, ConfigurationCheckNamesTheFailingConnection) {
  struct Case {
    const char* name;
    void (*set)(QSMD_CONFIGURATION&);
    uint32_t ulWant;
    // Device 255 stands for the master and 0xFFFF for no device, as in the valid case and for too
    // many master connections.
    uint16_t usDevice, usConn;
  };
  using C = QSMD_CONFIGURATION;
  // Each change breaks one rule of an otherwise valid configuration. The two count cases raise
  // only the number and fill no further entries. For 203 connections of one slave, the reported
  // connection index is the count itself.
  const Case cases[] = {
      {"valid", [](C&) {}, 0, 0xFFFF, 0},
      {"two producers", [](C& c) { c.arSlaveConfig[1].arConnection[0] = Conn(2, QSMD_CONN_PRODUCER, 8, 4); },
       QSMD_CONN_DOUBLE_PRODUCER, 1, 0},
      {"no producer", [](C& c) { c.arSlaveConfig[1].arConnection[0] = Conn(1, QSMD_CONN_CONSUMER, 99, 4); },
       QSMD_CONN_NO_PRODUCER, 1, 0},
      {"length", [](C& c) { c.arMasterConnection[1].usLength = 6; }, QSMD_CONN_CONS_LENGTH, 255, 1},
      {"cycle 1.5", [](C& c) { c.arMasterConnection[0].ulProdCycleTime = 1500000; }, QSMD_CONN_PROD_CYCLE_TIME,
       255, 0},
      {"master type 2", [](C& c) { c.arMasterConnection[0].usTelegramType = 2; }, QSMD_CONN_MASTER_PROD_TYPE, 255,
       0},
      {"slave type 1", [](C& c) { c.arSlaveConfig[0].arConnection[1].usTelegramType = 1; },
       QSMD_CONN_SLAVE_PROD_TYPE, 0, 1},
      {"203 of one slave", [](C& c) { c.arSlaveConfig[1].usNumConnections = 203; }, QSMD_CONN_TOO_MANY_SLAVE, 1,
       203},
      {"1001 master", [](C& c) { c.usNumMasterConnections = 1001; }, QSMD_CONN_TOO_MANY_MASTER, 0xFFFF, 0},
  };
  InTask([&] { Bring(); });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InTask([&] { Cp3Config(); });
    QSMD_CONFIGURATION& cfg = m_inst->rConfiguration;
    // Slave 1 consumes connection 7, which already has a producer, so the starting point is valid
    // and gives the cases an entry to spoil.
    cfg.arSlaveConfig[1].usNumConnections = 1;
    cfg.arSlaveConfig[1].arConnection[0] = Conn(1, QSMD_CONN_CONSUMER, 7, 4);
    c.set(cfg);
    EXPECT_EQ(QSMD_CheckConfiguration(m_inst.get()), c.ulWant);
    EXPECT_EQ(m_inst->rConfig_Error.usDeviceIndex, c.usDevice);
    EXPECT_EQ(m_inst->rConfig_Error.usConnectionIndex, c.usConn);
    // Takes back the spoiled entry and the raised counts before the next case configures anew.
    cfg.arSlaveConfig[1] = QSMD_SLAVE_CONFIG{};
    cfg.usNumMasterConnections = 0;
  }
}

TEST_F(QsmdTel, CrossCopyOnlyBetweenTheLinesOfADoubleLine) {
  InTask([&] {
    Bring();
    Cp3Config();
    // Slave 1 consumes slave 0's connection as well.
    QSMD_SLAVE_CONFIG& s1 = m_inst->rConfiguration.arSlaveConfig[1];
    s1.usNumConnections = 1;
    s1.arConnection[0] = Conn(2, QSMD_CONN_CONSUMER, 8, 4);
    // The order matters: the connection list is built from the checked configuration, the
    // cross-copy table from that list, and the layout supplies the RAM places that
    // QSMD_CrossCopyConfig turns into pointers.
    ASSERT_EQ(QSMD_CheckConfiguration(m_inst.get()), 0u);
    ASSERT_EQ(QSMD_BuildConnectionList(m_inst.get()), 0u);
    ASSERT_EQ(QSMD_BuildCrossCopyTable(m_inst.get()), 0u);
    ASSERT_EQ(m_inst->rConnLists.ulNumCrossCopy, 1u);
    Cp3Layout(3, false);
  });
  struct Case {
    uint16_t usTopo, usLastP1;
    uint32_t ulWant, ulActive;
  };
  // With one slave on P1 the two slaves sit on different lines and the entry becomes active. With
  // both on P1 nothing has to be copied, which is no error. A ring refuses cross copy.
  const Case cases[] = {{QSMD_TOPOLOGY_DOUBLE_LINE, 1, 0, 1},
                        {QSMD_TOPOLOGY_DOUBLE_LINE, 2, 0, 0},
                        {QSMD_TOPOLOGY_RING, 1, QSMD_CROSS_COPY_NOT_POSSIBLE, 0}};
  for (const Case& c : cases) {
    m_inst->usQSMD_Topology = c.usTopo;
    m_inst->usSercAddrLastSlaveP1 = c.usLastP1;
    EXPECT_EQ(QSMD_CrossCopyConfig(m_inst.get()), c.ulWant);
    EXPECT_EQ(m_inst->rConnLists.ulNumActiveCrossCopy, c.ulActive);
  }
  // Producer (slave 0) on P1, consumer on P2: the data go from P1's copy
  // into the AT that leaves by P2, the control word marked as forwarded.
  m_inst->usQSMD_Topology = QSMD_TOPOLOGY_DOUBLE_LINE;
  m_inst->usSercAddrLastSlaveP1 = 1;
  ASSERT_EQ(QSMD_CrossCopyConfig(m_inst.get()), 0u);
  const QSMD_ACTIVE_CROSS_COPY& e = m_inst->rConnLists.arActiveCrossCopy[0];
  // Counts data words only: the connection has 4 bytes, of which the control word takes 2.
  EXPECT_EQ(e.usWords, 1);
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(e.pusSource), rx() + 22);
  // The transmit AT's real-time part starts at 48, behind the MDT's at 28 + 20. The 2 bytes of the
  // slave's device word come before the connection.
  EXPECT_EQ(reinterpret_cast<uint8_t*>(e.pusDestination), tx() + 48 + 2);
  // Written low byte first, this is control word 0x8001 and data 0x1234. The copy sets bit 2 in
  // the control word, giving 0x8005, and leaves the data unchanged.
  rx()[22] = 0x01, rx()[23] = 0x80, rx()[24] = 0x34, rx()[25] = 0x12;
  QSMD_CrossCopyRTData(m_inst.get());
  EXPECT_EQ(Word(tx() + 50), 0x8005);
  EXPECT_EQ(Word(tx() + 52), 0x1234);
}

}  // namespace
