// The timing calculation of phases 3 and 4 on records filled by hand, as
// the run-up leaves them in phase 2 (no bus).

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "QSMD.h"

namespace {

class QsmdTiming : public ::testing::Test {
 protected:
  void SetUp() override {
    m_inst = std::make_unique<QSMD_INSTANCE>();
    m_inst->sQSMD_Phase = 2;
    m_inst->rConfiguration.ulMasterJitter = 1000;
    m_inst->rConfiguration.ulTelegramGap = 80;
    m_inst->rPriv.rHW_Init_Struct.usQSMD_IP_MTU_P34 = 1500;
    Slaves(1);
    Cycle(1000000);
  }
  // n slaves (addresses 1..n), each with a jitter of 80 ns; the ring
  // delay as computed in phase 1 from three delays of 700 ns.
  void Slaves(uint16_t n) {
    QSMD_DEVICE_LIST& d = m_inst->rQSMD_DeviceList;
    d.usNumConfigDevs = n;
    for (uint16_t i = 0; i < n && i < QSMD_MAX_SLAVES; ++i) {
      d.rConfigSlaveList.ausData[i] = static_cast<uint16_t>(i + 1);
      m_inst->rConfiguration.arSlaveConfig[i].ulSlaveJitter = 80;
    }
    m_inst->rConfiguration.rComTiming.ulCalcRingDelay = (2u * n + 1) * 700 + 1400;
  }
  void Cycle(uint32_t t) { m_inst->rConfiguration.rComTiming.ulCommCycleTime_S01002 = t; }
  static QSMD_CONNECTION Conn(uint16_t usSetup, uint16_t usNumber, uint16_t usLength) {
    QSMD_CONNECTION c{};
    c.usTelegramType = (usSetup & QSMD_CONN_ROLE_MASK) == QSMD_CONN_PRODUCER ? 1 : 2;
    c.usConnSetup = usSetup;
    c.usConnNumber = usNumber;
    c.usMaxLength = c.usLength = usLength;
    c.ulProdCycleTime = 1000000;
    return c;
  }
  // Per slave one connection from the master and one to it, as the
  // run-up configures them (lengths in bytes with the control word).
  void Connections(uint16_t n, uint16_t usMdtLength, uint16_t usAtLength) {
    QSMD_CONFIGURATION& c = m_inst->rConfiguration;
    c.usNumMasterConnections = static_cast<uint16_t>(2 * n);
    for (uint16_t s = 0; s < n; ++s) {
      const uint16_t k = static_cast<uint16_t>(2 * s);
      QSMD_CONNECTION mdt = Conn(QSMD_CONN_CONSUMER, k, usMdtLength);
      mdt.usTelegramType = 1;
      QSMD_CONNECTION at = Conn(QSMD_CONN_CONSUMER, static_cast<uint16_t>(k + 1), usAtLength);
      mdt.ulProdCycleTime = at.ulProdCycleTime = c.rComTiming.ulCommCycleTime_S01002;
      c.arMasterConnection[k] = mdt;
      c.arMasterConnection[k].usConnSetup = QSMD_CONN_PRODUCER;
      c.arMasterConnection[k + 1] = at;
      QSMD_SLAVE_CONFIG& sc = c.arSlaveConfig[s];
      sc.usNumConnections = 2;
      sc.arConnection[0] = mdt;
      sc.arConnection[1] = at;
      sc.arConnection[1].usConnSetup = QSMD_CONN_PRODUCER;
    }
  }
  uint32_t Calc(uint16_t usMethod = 1, uint32_t ulNrtUs = 0) {
    return QSMD_CalculateTiming(m_inst.get(), usMethod, ulNrtUs);
  }
  QSMD_COM_TIMING& tm() { return m_inst->rConfiguration.rComTiming; }
  QSMD_SLAVE_CONFIG& sc(uint16_t s) { return m_inst->rConfiguration.arSlaveConfig[s]; }
  decltype(QSMD_CONFIGURATION::rNRT_Channel)& nrt() { return m_inst->rConfiguration.rNRT_Channel; }

  std::unique_ptr<QSMD_INSTANCE> m_inst;
};

// With one slave at 1 ms (overhead 37 bytes): MDT0 and AT0 of 40 bytes,
// each (40 + 37) x 80 + 2560 = 8720 ns; ring delay d = 3 x 700 + 1400 =
// 3500; jitter 1000 + 2 x 80 = 1160; earliest AT start e = 8720 + 80.
// Method 1: A = e + d + tAT + gap = 21,100, B = 10^6 - (d + jitter +
// 2900) - 2240 = 990,200.
constexpr uint32_t kA = 21100, kB = 990200, kE = 8800;

TEST_F(QsmdTiming, OneSlaveGivesTheMinimalTelegramsAndTheTimesOfTheCycle) {
  ASSERT_EQ(Calc(), 0u);
  EXPECT_EQ(tm().usMDT_Length_S01010[0], 40);
  EXPECT_EQ(tm().usAT_Length_S01012[0], 40);
  for (int t = 1; t < 4; ++t) {
    EXPECT_EQ(tm().usMDT_Length_S01010[t], 0);
    EXPECT_EQ(tm().usAT_Length_S01012[t], 0);
  }
  // Service channel at 8, the device word behind it; the real-time part
  // is what follows the service channel.
  EXPECT_EQ(sc(0).usOffsetSVC_MDT, 8);
  EXPECT_EQ(sc(0).usOffsetC_DEV, 14);
  EXPECT_EQ(sc(0).usOffsetSVC_AT, 8);
  EXPECT_EQ(sc(0).usOffsetS_DEV, 14);
  EXPECT_EQ(tm().usMDT_RTLength[0], 26);
  EXPECT_EQ(tm().usAT_RTLength[0], 26);
  EXPECT_EQ(tm().usTelOverhead, 37);
  EXPECT_EQ(tm().ulSyncJitter_S01023, 1160u);
  EXPECT_EQ(tm().ulTCNT_Offset, 2900u);
  EXPECT_EQ(tm().ulATTxStartTimeT1_S01006, kE);
  EXPECT_EQ(tm().ulCmdValidTimeT3_S01008, 8720u + 3500 - 2240);
  EXPECT_EQ(tm().ulQSMD_FeedbackT4_S01007, kE);  // no t5
  EXPECT_EQ(tm().ulEndofAT, kE + 3500 + 8720);
  EXPECT_EQ(tm().ulATCmdValidTimeT9_S01041, tm().ulEndofAT);
  // No IP channel: T6 = 0, T7 in the middle of the window.
  EXPECT_EQ(nrt().ulBegin_T6_S01017, 0u);
  EXPECT_EQ(nrt().ulEnd_T7_S01017, kA + (kB - kA) / 2);
}

TEST_F(QsmdTiming, AllSlavesFillTheServiceChannelPartsOverTwoTelegrams) {
  Slaves(255);
  Cycle(2000000);
  ASSERT_EQ(Calc(), 0u);
  for (uint16_t i = 0; i < 247; ++i) {
    ASSERT_EQ(sc(i).usOffsetSVC_MDT, 8 + 6 * i) << i;
    ASSERT_EQ(sc(i).usOffsetSVC_AT, 8 + 6 * i) << i;
  }
  EXPECT_EQ(sc(246).usOffsetSVC_MDT, 1484);
  for (uint16_t i = 247; i < 255; ++i) {
    ASSERT_EQ(sc(i).usOffsetSVC_MDT, 4096 + 8 + 6 * (i - 247)) << i;
    ASSERT_EQ(sc(i).usOffsetSVC_AT, 4096 + 8 + 6 * (i - 247)) << i;
  }
  // MDT0 is closed at its offset rounded up to 4; MDT1 holds the rest of
  // the service channels and the 255 device words.
  EXPECT_EQ(tm().usMDT_Length_S01010[0], 1492);
  EXPECT_EQ(tm().usMDT_RTLength[0], 2);
  EXPECT_EQ(sc(0).usOffsetC_DEV, 4096 + 56);
  EXPECT_EQ(sc(254).usOffsetC_DEV, 4096 + 56 + 2 * 254);
  EXPECT_EQ(tm().usMDT_Length_S01010[1], 568);
  EXPECT_EQ(tm().usMDT_RTLength[1], 512);
  EXPECT_EQ(tm().usAT_Length_S01012[1], 568);
  EXPECT_EQ(tm().usMDT_Length_S01010[2], 0);
  // The same slaves do not fit a cycle of 250 µs.
  Cycle(250000);
  EXPECT_EQ(Calc(), QSMD_TELEGRAMS_LONGER_THAN_CYCLE);
}

TEST_F(QsmdTiming, ChecksOfTheArguments) {
  struct Case {
    const char* what;
    uint32_t cycle;
    uint32_t jitter;
    uint16_t slaves;
    uint16_t method;
    uint32_t result;
  } cases[] = {
      {"62.5 µs", 62500, 1000, 1, 1, 0},
      {"31.25 µs", 31250, 1000, 1, 1, 0},
      {"250 µs", 250000, 1000, 1, 1, 0},
      {"65 ms", 65000000, 1000, 1, 1, 0},
      {"300 µs", 300000, 1000, 1, 1, QSMD_INVALID_CYCLE_TIME},
      {"100 µs", 100000, 1000, 1, 1, QSMD_INVALID_CYCLE_TIME},
      {"65.25 ms", 65250000, 1000, 1, 1, QSMD_INVALID_CYCLE_TIME},
      {"no master jitter", 1000000, 0, 1, 1, QSMD_INVALID_MASTER_JITTER},
      {"jitter an eighth of the cycle", 1000000, 125000, 1, 1, 0},
      {"jitter above an eighth", 1000000, 125001, 1, 1, QSMD_INVALID_MASTER_JITTER},
      {"method 2", 1000000, 1000, 1, 2, 0},
      {"method 3", 1000000, 1000, 1, 3, 0},
      {"method 4", 1000000, 1000, 1, 4, QSMD_UNKNOWN_TIMING_METHOD},
      {"method 0", 1000000, 1000, 1, 0, QSMD_UNKNOWN_TIMING_METHOD},
      {"256 slaves", 1000000, 1000, 256, 1, QSMD_TOO_MANY_SLAVES},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Slaves(c.slaves);
    Cycle(c.cycle);
    m_inst->rConfiguration.ulMasterJitter = c.jitter;
    EXPECT_EQ(Calc(c.method), c.result);
  }
  Slaves(1);
  Cycle(1000000);
  m_inst->rConfiguration.ulMasterJitter = 1000;
  for (int16_t sPhase : {-1, 0, 1, 3, 4}) {
    m_inst->sQSMD_Phase = sPhase;
    EXPECT_EQ(Calc(), QSMD_WRONG_PHASE) << sPhase;
  }
}

TEST_F(QsmdTiming, TheIpChannelTakesTheWindowOrIsCentredInIt) {
  struct Case {
    uint32_t us;
    uint32_t t6, t7;
  } cases[] = {
      {100, kA, kB},  // below 125 µs the whole window
      {200, kA + (kB - kA) / 2 - 100000, kA + (kB - kA) / 2 + 100000},
      {0, 0, kA + (kB - kA) / 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.us);
    ASSERT_EQ(Calc(1, c.us), 0u);
    EXPECT_EQ(nrt().ulBegin_T6_S01017, c.t6);
    EXPECT_EQ(nrt().ulEnd_T7_S01017, c.t7);
  }
  ASSERT_EQ(Calc(1, 200), 0u);
  EXPECT_EQ(nrt().ulLatestTransmissionNRT, nrt().ulEnd_T7_S01017 - 123040);
}

// The window is narrowed by the slaves' minimum AT start time: e = B -
// window - d - tAT - gap.
TEST_F(QsmdTiming, AnIpChannelShorterThanOneFrameIsRefused) {
  tm().ulMinATStartTime = kB - 120000 - 3500 - 8720 - 80;
  EXPECT_EQ(Calc(1, 100), QSMD_INVALID_IP_MTU);  // 120,000 < 1500 x 80 + 3040
  tm().ulMinATStartTime = kB - 200000 - 3500 - 8720 - 80;
  ASSERT_EQ(Calc(1, 100), 0u);
  EXPECT_EQ(nrt().ulEnd_T7_S01017 - nrt().ulBegin_T6_S01017, 200000u);
  EXPECT_EQ(nrt().ulLatestTransmissionNRT, kB - 123040);
  EXPECT_EQ(tm().ulATTxStartTimeT1_S01006, tm().ulMinATStartTime);
  // A window shorter than the channel asked for.
  EXPECT_EQ(Calc(1, 250), QSMD_IP_CHANNEL_DOES_NOT_FIT);
  tm().ulMinATStartTime = 0;
  for (uint16_t usMtu : {40, 45, 1501}) {
    m_inst->rPriv.rHW_Init_Struct.usQSMD_IP_MTU_P34 = usMtu;
    EXPECT_EQ(Calc(1, 100), QSMD_INVALID_IP_MTU) << usMtu;
  }
  m_inst->rPriv.rHW_Init_Struct.usQSMD_IP_MTU_P34 = 46;
  EXPECT_EQ(Calc(1, 100), 0u);
}

// The longest IP channel a cycle can carry is what the calculation itself
// takes with the least traffic: one slave without jitter or ring delay,
// no minimum AT start. At 4 ms: A = 2 x (8720 + 80) = 17,600 and B = 4 x
// 10^6 - (1000 + 2900) - 2240 = 3,993,860, so 3976 us fit and 3977 do not.
TEST_F(QsmdTiming, TheLongestIpChannelIsTheWindowOfTheLeastTraffic) {
  EXPECT_EQ(QSMD_MaxNrtTimeUs(4000000, 1000), 3976u);
  for (uint32_t ulCycle : {1000000u, 2000000u, 4000000u}) {
    SCOPED_TRACE(ulCycle);
    Cycle(ulCycle);
    sc(0).ulSlaveJitter = 0;
    tm().ulCalcRingDelay = 0;
    tm().ulRingDelay_S01015 = 0;
    tm().ulMinATStartTime = 0;
    const uint32_t ulMax = QSMD_MaxNrtTimeUs(ulCycle, 1000);
    EXPECT_EQ(Calc(1, ulMax), 0u);
    EXPECT_EQ(Calc(1, ulMax + 1), QSMD_IP_CHANNEL_DOES_NOT_FIT);
  }
}

TEST_F(QsmdTiming, TheOverheadFollowsTheCycleTime) {
  Cycle(500000);
  ASSERT_EQ(Calc(), 0u);
  EXPECT_EQ(tm().usTelOverhead, 24);
  // (40 + 24) x 80 + 2560 = 7680 per telegram.
  EXPECT_EQ(tm().ulCmdValidTimeT3_S01008, 7680u + 3500 - 2240);
  EXPECT_EQ(tm().ulEndofAT, 7680u + 80 + 3500 + 7680);
  // The measured ring delay counts where it is the larger.
  tm().ulRingDelay_S01015 = 10000;
  ASSERT_EQ(Calc(), 0u);
  EXPECT_EQ(tm().ulCmdValidTimeT3_S01008, 7680u + 10000 - 2240);
}

TEST_F(QsmdTiming, FeedbackCaptureWrapsIntoThePreviousCycle) {
  sc(0).ulT5 = 5000;
  ASSERT_EQ(Calc(), 0u);
  EXPECT_EQ(tm().ulQSMD_FeedbackT4_S01007, kE - 5000);
  Slaves(2);
  sc(1).ulT5 = 20000;  // the largest counts
  ASSERT_EQ(Calc(), 0u);
  const uint32_t ulE2 = kE;  // still one telegram of 40 bytes each way
  EXPECT_EQ(tm().ulATTxStartTimeT1_S01006, ulE2);
  EXPECT_EQ(tm().ulQSMD_FeedbackT4_S01007, ulE2 + 1000000 - 20000);
  sc(1).ulT5 = 2500000;  // more than two cycles
  ASSERT_EQ(Calc(), 0u);
  EXPECT_EQ(tm().ulQSMD_FeedbackT4_S01007, ulE2 + 3000000 - 2500000);
}

TEST_F(QsmdTiming, TheAtsPlacedLateOrBehindTheIpChannel) {
  // Method 3: t1 = L = 10^6 - (2900 + tAT + jitter + gap + d).
  ASSERT_EQ(Calc(3), 0u);
  const uint32_t L = 1000000 - (2900 + 8720 + 1160 + 80 + 3500);
  EXPECT_EQ(tm().ulATTxStartTimeT1_S01006, L);
  EXPECT_EQ(tm().ulATCmdValidTimeT9_S01041, L + 3500 + 8720);
  // Method 2 with a channel of 200 µs: from A = tMDT + d - 2240, the ATs
  // behind it.
  ASSERT_EQ(Calc(2, 200), 0u);
  const uint32_t A2 = 8720 + 3500 - 2240;
  EXPECT_EQ(nrt().ulBegin_T6_S01017, A2);
  EXPECT_EQ(nrt().ulEnd_T7_S01017, A2 + 200000);
  EXPECT_EQ(tm().ulATTxStartTimeT1_S01006, A2 + 200000 + 2240 + 80 + 3500);
  // Method 2 without channel and ATs that would end beyond the latest
  // end (10^6 - 3000): no t9, no end of the ATs.
  tm().ulMinATStartTime = 990000;
  ASSERT_EQ(Calc(2, 0), 0u);
  EXPECT_EQ(tm().ulATTxStartTimeT1_S01006, 990000u);
  EXPECT_EQ(tm().ulEndofAT, 0u);
  EXPECT_EQ(tm().ulATCmdValidTimeT9_S01041, 0u);
}

TEST_F(QsmdTiming, CycClkMovesTheCycleStart) {
  ASSERT_EQ(QSMD_PrepareCYCCLK(m_inst.get(), 1, 0, 0, 0), 0u);
  ASSERT_EQ(Calc(3), 0u);
  EXPECT_EQ(tm().ulTCNT_Offset, 3900u);
  EXPECT_EQ(tm().ulLatestEnd, 1000000u - 2000 - 3000);
  EXPECT_EQ(tm().ulATTxStartTimeT1_S01006, 1000000u - (3900 + 8720 + 1160 + 80 + 3500));
}

// The run-up's connections: each slave's device word before its first
// connection; every consumer takes its producer's place.
TEST_F(QsmdTiming, ConnectionsArePlacedBehindTheirDeviceWords) {
  Slaves(2);
  Connections(2, 6, 6);
  ASSERT_EQ(Calc(), 0u);
  const QSMD_CONFIGURATION& c = m_inst->rConfiguration;
  // MDT0: service channels 8 and 14, C-DEV 0 at 20, its data 22..27,
  // C-DEV 1 at 28, its data 30..35.
  EXPECT_EQ(sc(0).usOffsetC_DEV, 20);
  EXPECT_EQ(sc(1).usOffsetC_DEV, 28);
  EXPECT_EQ(c.arMasterConnection[0].usTelAssignment, 2048 + 22);
  EXPECT_EQ(c.arMasterConnection[2].usTelAssignment, 2048 + 30);
  EXPECT_EQ(sc(0).arConnection[0].usTelAssignment, 2048 + 22);
  EXPECT_EQ(sc(1).arConnection[0].usTelAssignment, 2048 + 30);
  EXPECT_EQ(sc(0).usOffsetS_DEV, 20);
  EXPECT_EQ(sc(1).usOffsetS_DEV, 28);
  EXPECT_EQ(sc(0).arConnection[1].usTelAssignment, 22);
  EXPECT_EQ(sc(1).arConnection[1].usTelAssignment, 30);
  EXPECT_EQ(c.arMasterConnection[1].usTelAssignment, 22);
  EXPECT_EQ(c.arMasterConnection[3].usTelAssignment, 30);
  EXPECT_EQ(tm().usMDT_Length_S01010[0], 40);
  EXPECT_EQ(tm().usMDT_RTLength[0], 20);
  // The lists give the places to the cyclic copies.
  const QSMD_CONN_LISTS& l = m_inst->rConnLists;
  ASSERT_EQ(l.ulNumMDTConn, 2u);
  EXPECT_EQ(l.arMDTConn[1].usOffset, 30);
  EXPECT_EQ(l.arMDTConn[1].usTelegram, 0);
  ASSERT_EQ(l.ulNumATConn, 2u);
  EXPECT_EQ(l.arATConn[1].usOffset, 30);
}

TEST_F(QsmdTiming, DataThatDoNotFitStartTheNextTelegram) {
  Slaves(2);
  Cycle(4000000);
  Connections(2, 1000, 6);
  ASSERT_EQ(Calc(), 0u);
  // Slave 1's device word still fits MDT0 behind slave 0's data; its
  // data go to MDT1.
  EXPECT_EQ(sc(1).usOffsetC_DEV, 1022);
  EXPECT_EQ(m_inst->rConfiguration.arMasterConnection[2].usTelAssignment, 4096 + 2048 + 8);
  EXPECT_EQ(tm().usMDT_Length_S01010[0], 1024);
  EXPECT_EQ(tm().usMDT_Length_S01010[1], 1008);
  EXPECT_EQ(tm().usMDT_RTLength[1], 1008);
  // Five such slaves need a fifth MDT.
  Slaves(5);
  Cycle(8000000);
  Connections(5, 1400, 6);
  EXPECT_EQ(Calc(), QSMD_MDT_DATA_TOO_LONG);
  Connections(5, 6, 1400);
  EXPECT_EQ(Calc(), QSMD_AT_DATA_TOO_LONG);
}

TEST_F(QsmdTiming, AFailedConfigurationCheckIsReturned) {
  Slaves(1);
  Connections(1, 6, 6);
  m_inst->rConfiguration.arSlaveConfig[0].arConnection[0].usLength = 4;  // consumer differs from its producer
  EXPECT_EQ(Calc(), QSMD_CONN_CONS_LENGTH);
}

TEST_F(QsmdTiming, EveryProfileTypeGivesItsBit) {
  const uint32_t want[] = {0, 1u << 28, 1u << 29, 1u << 0, 1u << 1, 1u << 2, 1u << 3,
                           1u << 4, 1u << 5, 1u << 6, 1u << 7, 1u << 8, 0};
  for (uint16_t t = 1; t <= 12; ++t) {
    SCOPED_TRACE(t);
    QSMD_RuntimeWarning(m_inst.get(), 0, "");
    sc(0).usS1000Count = 1;
    sc(0).ausS1000[0] = static_cast<uint16_t>(t << 8 | 1);
    EXPECT_EQ(QSMD_Build_SCP_BitList(m_inst.get()), 0u);
    EXPECT_EQ(m_inst->rPriv.aulSCPBits[0], want[t]);
    const bool boWarn = t == 8 || t == 11 || t == 12;
    EXPECT_EQ(std::string(m_inst->rPriv.rQSMD_RuntimeWarning.acInfo),
              boWarn ? "QSMD_GetTimingData: SCP type not used" : "");
  }
  // A list longer than the record holds is taken as far as it goes.
  sc(0).usS1000Count = 40;
  for (uint16_t k = 0; k < 16; ++k) sc(0).ausS1000[k] = 0x0301;
  EXPECT_EQ(QSMD_Build_SCP_BitList(m_inst.get()), 0u);
  EXPECT_EQ(m_inst->rPriv.aulSCPBits[0], 1u);
}

TEST_F(QsmdTiming, MoreFailuresThanTheErrorListHolds) {
  Slaves(255);
  for (uint16_t s = 0; s < 255; ++s) {
    sc(s).usS1000Count = 1;
    sc(s).ausS1000[0] = 0x0102;
  }
  EXPECT_EQ(QSMD_Build_SCP_BitList(m_inst.get()), QSMD_SYSTEM_ERROR);
  EXPECT_EQ(m_inst->rPriv.rPhaseErrors.usCount, 255);
}

}  // namespace
