// The phase-2 timing steps on simulated slaves: the communication
// profiles, the connection set-up, the slaves' timing needs and the
// writing of the results, each slave's transfers side by side.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "RunUpFixture.h"

namespace {

using Slave = SimSercos3Slave;

std::vector<uint8_t> Le16(const std::vector<uint16_t>& words) {
  std::vector<uint8_t> v;
  for (uint16_t w : words) {
    v.push_back(static_cast<uint8_t>(w));
    v.push_back(static_cast<uint8_t>(w >> 8));
  }
  return v;
}
std::vector<uint8_t> Le32(std::initializer_list<uint32_t> longs) {
  std::vector<uint8_t> v;
  for (uint32_t l : longs)
    for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(l >> (8 * i)));
  return v;
}

class TimingOnBus : public RunUpBoard {
 protected:
  using Errors = std::vector<std::pair<uint16_t, uint32_t>>;
  Errors PhaseErrors() {
    Errors e;
    const QSMD_PHASE_ERROR_LIST& l = m_inst->rPriv.rPhaseErrors;
    for (uint16_t i = 0; i < l.usCount; ++i) e.emplace_back(l.ausSlaveIndex[i], l.aulCode[i]);
    return e;
  }
  uint32_t CheckVersion(DriverRunUp& r) {
    return r.untilDone([&](QSMD_FUNC_STATE* s) { return QSMD_CheckVersion(m_inst.get(), s, r.macros()); });
  }
  uint32_t GetTimingData(DriverRunUp& r) {
    return r.untilDone([&](QSMD_FUNC_STATE* s) { return QSMD_GetTimingData(m_inst.get(), s, r.macros()); });
  }
  uint32_t& Bits(uint16_t s) { return m_inst->rPriv.aulSCPBits[s]; }
  QSMD_SLAVE_CONFIG& Config(uint16_t s) { return m_inst->rConfiguration.arSlaveConfig[s]; }
  static std::vector<uint32_t> Idns(Slave& s) {
    std::vector<uint32_t> v;
    for (const Slave::Written& w : s.written()) v.push_back(w.idn);
    return v;
  }
  // The slave's S-0-1000 lists the profiles scp, set on its test side; a
  // list a case removed is put back first, as the slave is delivered.
  void Profiles(uint16_t s, const std::vector<uint16_t>& scp) {
    if (!slave(s).hasIdn(Slave::S(1000))) slave(s).restoreIdn(Slave::S(1000));
    slave(s).setIdnListMax(Slave::S(1000), 32);
    slave(s).setIdnData(Slave::S(1000), Le16(scp));
  }
  static DriverRunUp::Options NoConnections() {
    DriverRunUp::Options o;
    o.boConnections = false;
    return o;
  }
  // The bus of the description runs up to the step; then, in the same
  // task, the test's part with the run-up.
  template <class F>
  void RunUpTo(const SimSercos3Bus::Description& d, int iStep, const DriverRunUp::Options& o, F body) {
    m_bus->configure(d);
    InTask([&] {
      DriverRunUp r(m_inst.get(), o);
      ASSERT_EQ(r.run(iStep), 0u) << DriverRunUp::stepName(r.failedStep());
      body(r);
    });
  }
};

// The IP channel's profile bit, which the master needs to hand a slave its
// IP settings.
constexpr uint32_t kScpNrt = 1u << 7;
constexpr uint32_t kDriveBits = QSMD_SCP_VARCFG | QSMD_SCP_SYNC | kScpNrt;

// Each kind of simulated slave as delivered: the master reads the profile
// list of its description and derives the bits of a slave of that kind
// with the IP channel, which the IP settings and the MTU need; no profile
// is one the master does not use.
TEST_F(TimingOnBus, TheSimulatedSlavesAnnounceTheProfilesTheMasterUses) {
  SimSercos3Bus::Description d = DriverRunUp::Drives(2);
  d.slaves[1].kind = Slave::Kind::Io;
  RunUpTo(d, DriverRunUp::kCheckVersion, NoConnections(), [&](DriverRunUp&) {
    EXPECT_STREQ(m_inst->rPriv.rQSMD_RuntimeWarning.acInfo, "");
    const struct {
      Slave::Kind kind;
      uint32_t bits;
    } cases[] = {{Slave::Kind::Drive, QSMD_SCP_VARCFG | QSMD_SCP_SYNC | kScpNrt},
                 {Slave::Kind::Io, QSMD_SCP_FIXCFG | kScpNrt}};
    for (uint16_t s = 0; s < 2; ++s) {
      SCOPED_TRACE(s);
      ASSERT_EQ(slave(s).kind(), cases[s].kind);
      std::vector<uint8_t> described;
      for (const Slave::IdnEntry& e : Slave::description(cases[s].kind))
        if (e.idn == Slave::S(1000)) described = Slave::entryData(e);
      ASSERT_FALSE(described.empty());
      // What the master read is the description's list.
      const QSMD_SLAVE_CONFIG& c = Config(s);
      EXPECT_EQ(Le16(std::vector<uint16_t>(c.ausS1000, c.ausS1000 + c.usS1000Count)), described);
      EXPECT_EQ(Bits(s), cases[s].bits);
    }
  });
}

TEST_F(TimingOnBus, ProfilesGiveEachSlaveItsBitsOrItsFailure) {
  RunUpTo(DriverRunUp::Drives(3), DriverRunUp::kCheckVersion, {}, [&](DriverRunUp& r) {
    for (uint16_t s = 0; s < 3; ++s) EXPECT_EQ(Bits(s), kDriveBits) << s;
    struct Case {
      const char* what;
      std::vector<uint16_t> scp[3];  // empty: none
      bool missing[3];
      uint32_t bits[3];
      uint32_t result;
      Errors errors;
      bool warning;
    } cases[] = {
        {"the classes and the synchronisation",
         {{0x0101}, {0x0201}, {0x0301, 0x0A01}},
         {},
         {QSMD_SCP_FIXCFG, QSMD_SCP_VARCFG, QSMD_SCP_SYNC | 1u << 7},
         0,
         {},
         false},
        {"a version other than 1",
         {{0x0201}, {0x0302, 0x0201}, {0x0201}},
         {},
         {QSMD_SCP_VARCFG, QSMD_SCP_VARCFG, QSMD_SCP_VARCFG},
         QSMD_UNSUPPORTED_COM_VERSION,
         {{1, QSMD_UNSUPPORTED_COM_VERSION}},
         false},
        {"both classes",
         {{0x0201}, {0x0201}, {0x0101, 0x0201}},
         {},
         {QSMD_SCP_VARCFG, QSMD_SCP_VARCFG, QSMD_SCP_CLASSES},
         QSMD_BOTH_CONFIG_CLASSES,
         {{2, QSMD_BOTH_CONFIG_CLASSES}},
         false},
        {"a type the master does not use",
         {{0x0201, 0x0801}, {0x0201}, {0x0201}},
         {},
         {QSMD_SCP_VARCFG | 1u << 5, QSMD_SCP_VARCFG, QSMD_SCP_VARCFG},
         0,
         {},
         true},
        {"no profile list",
         {{0x0201}, {}, {0x0201}},
         {false, true, false},
         {QSMD_SCP_VARCFG, 0, QSMD_SCP_VARCFG},
         QSMD_MISSING_MANDATORY_IDN,
         {{1, QSMD_MISSING_MANDATORY_IDN}},
         false},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      for (uint16_t s = 0; s < 3; ++s) {
        if (c.missing[s]) {
          slave(s).removeIdn(Slave::S(1000));
        } else {
          Profiles(s, c.scp[s]);
        }
      }
      QSMD_RuntimeWarning(m_inst.get(), 0, "");
      EXPECT_EQ(CheckVersion(r), c.result);
      EXPECT_EQ(PhaseErrors(), c.errors);
      for (uint16_t s = 0; s < 3; ++s) EXPECT_EQ(Bits(s), c.bits[s]) << s;
      EXPECT_EQ(std::string(m_inst->rPriv.rQSMD_RuntimeWarning.acInfo),
                c.warning ? "QSMD_GetTimingData: SCP type not used" : "");
    }
    // An unknown step gives the procedure up: the transfers it runs are
    // cancelled and the channels free.
    QSMD_FUNC_STATE st{0, 0};
    ASSERT_EQ(QSMD_CheckVersion(m_inst.get(), &st, r.macros()), QSMD_FUNCTION_IN_PROCESS);
    ASSERT_TRUE(m_inst->rPriv.rSvchIntern[0].boInUse);
    st.usStep = 7;
    EXPECT_EQ(QSMD_CheckVersion(m_inst.get(), &st, r.macros()), QSMD_ILLEGAL_CASE);
    for (uint16_t s = 0; s < 3; ++s) {
      EXPECT_FALSE(m_inst->rPriv.rSvchIntern[s].boInUse) << s;
      EXPECT_EQ(r.macros()[s].usState, QSMD_SVCH_ERROR) << s;
    }
    // The next run starts afresh.
    for (uint16_t s = 0; s < 3; ++s) Profiles(s, {0x0201});
    EXPECT_EQ(CheckVersion(r), 0u);
    EXPECT_EQ(Bits(1), QSMD_SCP_VARCFG);
  });
}

// Connections of the set-up cases: x from the master then one to it, as
// many as asked.
void Connections(QSMD_SLAVE_CONFIG& sc, uint16_t n, uint16_t usFirstNumber) {
  sc.usNumConnections = n;
  for (uint16_t k = 0; k < n; ++k) {
    QSMD_CONNECTION& c = sc.arConnection[k];
    c = {};
    c.usTelegramType = k % 2 == 0 ? 1 : 2;
    c.usConnSetup = k % 2 == 0 ? 0x8000 : 0xC000;
    c.usConnNumber = static_cast<uint16_t>(usFirstNumber + k);
    c.usMaxLength = c.usLength = 6;
    c.usConfigListActLength = c.usConfigListMaxLength = 4;
    c.aulConfigList[0] = k % 2 == 0 ? 47 : 51;
    c.ulProdCycleTime = 1000000;
  }
}

TEST_F(TimingOnBus, SetUpChecksTheConnectionsOfEachClass) {
  RunUpTo(DriverRunUp::Drives(3), DriverRunUp::kCheckVersion, NoConnections(), [&](DriverRunUp& r) {
    struct Case {
      const char* what;
      uint16_t slave;
      uint16_t connections;
      uint16_t setup;       // of its first connection, 0: as usual
      bool fixed;           // the slave announces the fixed configuration
      int s1051;            // bytes of S-0-1051; -1 none
      uint32_t result;
    } cases[] = {
        {"fixed configuration with 3 connections", 0, 3, 0, true, 8, QSMD_TOO_MANY_CONN_FIXED},
        {"variable configuration above its limit of 4", 1, 5, 0, false, 8, QSMD_TOO_MANY_CONN_VARIABLE},
        {"producer/consumer code 3", 2, 2, 0x8030, false, 8, QSMD_INVALID_PROD_CONS_CODE},
        {"no S-0-1051", 1, 2, 0, false, -1, QSMD_MISSING_MANDATORY_IDN},
        {"S-0-1051 beyond 512 bytes", 1, 2, 0, false, 600, QSMD_SYSTEM_ERROR},
        {"a limit of 2 from S-0-1051", 1, 3, 0, false, 4, QSMD_TOO_MANY_CONN_VARIABLE},
        {"within the limit", 1, 2, 0, false, 4, 0},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      // Each slave announces its class and the master reads it anew.
      for (uint16_t s = 0; s < 3; ++s)
        Profiles(s, s == c.slave && c.fixed ? std::vector<uint16_t>{0x0101}
                                            : std::vector<uint16_t>{0x0201, 0x0301, 0x0A01});
      ASSERT_EQ(CheckVersion(r), 0u);
      ASSERT_EQ(Bits(c.slave), c.fixed ? QSMD_SCP_FIXCFG : kDriveBits);
      for (uint16_t s = 0; s < 3; ++s)
        Connections(Config(s), s == c.slave ? c.connections : 2, static_cast<uint16_t>(10 * s));
      if (c.setup) Config(c.slave).arConnection[0].usConnSetup = c.setup;
      if (c.s1051 < 0) {
        slave(c.slave).removeIdn(Slave::S(1051));
      } else {
        // A list a case removed is put back as the slave is delivered.
        if (!slave(c.slave).hasIdn(Slave::S(1051))) slave(c.slave).restoreIdn(Slave::S(1051));
        slave(c.slave).setIdnListMax(Slave::S(1051), static_cast<uint16_t>(c.s1051));
        slave(c.slave).setIdnData(Slave::S(1051), std::vector<uint8_t>(static_cast<size_t>(c.s1051), 1));
      }
      EXPECT_EQ(GetTimingData(r), c.result);
      if (c.result != 0) {
        EXPECT_EQ(PhaseErrors(), (Errors{{c.slave, c.result}}));
      } else {
        EXPECT_EQ(Config(c.slave).usMaxConnections, c.s1051 / 2);
      }
    }
    // What the set-up writes: each connection's set-up word and list.
    EXPECT_EQ(slave(2).idnValue(Slave::S(1050, 1, 1)), 0x8000);
    EXPECT_EQ(slave(2).idnValue(Slave::S(1050, 2, 1)), 0xC000);
    EXPECT_EQ(slave(2).idnData(Slave::S(1050, 1, 6)), Le32({47}));
    EXPECT_EQ(slave(2).idnData(Slave::S(1050, 2, 6)), Le32({51}));
  });
}

TEST_F(TimingOnBus, TheSlavesTimingNeedsAreRead) {
  RunUpTo(DriverRunUp::Drives(3), DriverRunUp::kCheckVersion, {}, [&](DriverRunUp& r) {
    r.configureConnections();
    slave(0).setIdnLimits(Slave::S(1006), 30000, 65000000);
    // A read takes the slaves' largest minimum anew, not the larger of it
    // and the last read's.
    slave(1).setIdnLimits(Slave::S(1006), 100000, 65000000);
    ASSERT_EQ(GetTimingData(r), 0u);
    ASSERT_EQ(m_inst->rConfiguration.rComTiming.ulMinATStartTime, 100000u);
    slave(1).setIdnLimits(Slave::S(1006), 70000, 65000000);
    slave(2).setIdnMinimum(Slave::S(1006), std::nullopt);  // answers 0x5001 for it
    slave(1).setIdnError(Slave::S(1005), 0x1001);
    slave(2).setIdnValue(Slave::S(1005), 45000);
    EXPECT_EQ(GetTimingData(r), 0u);
    EXPECT_EQ(PhaseErrors(), Errors{});
    EXPECT_EQ(m_inst->rConfiguration.rComTiming.ulMinATStartTime, 70000u);
    EXPECT_EQ(Config(0).ulT5, 20000u);
    EXPECT_EQ(Config(1).ulT5, 0u);
    EXPECT_EQ(Config(2).ulT5, 45000u);
    // A minimum the slave cannot give for another reason fails the slave.
    slave(0).setIdnError(Slave::S(1006), 0x7005);
    EXPECT_EQ(GetTimingData(r), QSMD_SVC_ERROR_MESSAGE);
    EXPECT_EQ(PhaseErrors(), (Errors{{0, QSMD_SVC_ERROR_MESSAGE}}));
  });
}

// The IDNs every slave receives, in order.
std::vector<uint32_t> DriveTable() {
  return {Slave::S(1002),        Slave::S(1009),        Slave::S(1010),         Slave::S(1011),
          Slave::S(1012),        Slave::S(1013),        Slave::S(1014),         Slave::S(1003),
          Slave::S(1050, 1, 3),  Slave::S(1050, 2, 3),  Slave::S(1050, 1, 2),   Slave::S(1050, 2, 2),
          Slave::S(1006),        Slave::S(1007),        Slave::S(1008),         Slave::S(1015),
          Slave::S(1023),        Slave::S(1050, 1, 10), Slave::S(1050, 1, 11),  Slave::S(1050, 2, 10),
          Slave::S(1050, 2, 11), Slave::S(1017)};
}

TEST_F(TimingOnBus, EveryDriveReceivesTheResultsInOrder) {
  RunUpTo(DriverRunUp::Drives(3), DriverRunUp::kCalculateTiming, {}, [&](DriverRunUp& r) {
    for (uint16_t s = 0; s < 3; ++s) slave(s).clearWritten();
    ASSERT_EQ(r.run(DriverRunUp::kTransmitTiming), 0u);
    const QSMD_COM_TIMING& tm = m_inst->rConfiguration.rComTiming;
    const auto& nrt = m_inst->rConfiguration.rNRT_Channel;
    for (uint16_t s = 0; s < 3; ++s) {
      SCOPED_TRACE(s);
      Slave& d = slave(s);
      EXPECT_EQ(Idns(d), DriveTable());
      const std::vector<Slave::Written> w = d.written();
      ASSERT_EQ(w.size(), DriveTable().size());
      EXPECT_EQ(w[0].data, Le32({1000000}));
      EXPECT_EQ(w[2].data, Le16({8, 8, tm.usMDT_Length_S01010[0], 0, 0, 0}));
      EXPECT_EQ(w[4].data, Le16({8, 8, tm.usAT_Length_S01012[0], 0, 0, 0}));
      EXPECT_EQ(w[7].data, Le32({10}));
      EXPECT_EQ(w[12].data, Le32({tm.ulATTxStartTimeT1_S01006}));
      EXPECT_EQ(w[21].data, Le32({8 | 8u << 16, nrt.ulBegin_T6_S01017, nrt.ulEnd_T7_S01017}));
      EXPECT_EQ(d.idnValue(Slave::S(1013)), Config(s).usOffsetSVC_MDT);
      EXPECT_EQ(d.idnValue(Slave::S(1014)), Config(s).usOffsetSVC_AT);
      EXPECT_EQ(d.idnValue(Slave::S(1009)), Config(s).usOffsetC_DEV);
      EXPECT_EQ(d.idnValue(Slave::S(1011)), Config(s).usOffsetS_DEV);
      EXPECT_EQ(d.idnValue(Slave::S(1050, 1, 3)), Config(s).arConnection[0].usTelAssignment);
      EXPECT_EQ(d.idnValue(Slave::S(1050, 2, 2)), 2 * s + 1);
    }
  });
}

// The timing steps work in phase 2 only: before it and after it they
// refuse at once. The profiles can be read again above phase 2.
TEST_F(TimingOnBus, TheTimingStepsRunInPhaseTwoOnly) {
  RunUpTo(DriverRunUp::Drives(2), DriverRunUp::kPhase1, {}, [&](DriverRunUp& r) {
    for (int iStep : {DriverRunUp::kPhase1, DriverRunUp::kPhase3}) {
      SCOPED_TRACE(DriverRunUp::stepName(iStep));
      ASSERT_EQ(r.run(iStep), 0u) << DriverRunUp::stepName(r.failedStep());
      ASSERT_NE(m_inst->sQSMD_Phase, 2);
      QSMD_FUNC_STATE st{0, 0};
      EXPECT_EQ(QSMD_GetTimingData(m_inst.get(), &st, r.macros()), QSMD_WRONG_PHASE);
      st = {0, 0};
      EXPECT_EQ(QSMD_TransmitTiming(m_inst.get(), &st, r.macros()), QSMD_WRONG_PHASE);
      if (iStep == DriverRunUp::kPhase1) {
        st = {0, 0};
        EXPECT_EQ(QSMD_CheckVersion(m_inst.get(), &st, r.macros()), QSMD_WRONG_PHASE);
      }
    }
  });
}

// A fixed-configuration I/O device beside a drive: no variable set-up, no
// synchronisation, its set-up read back from it.
TEST_F(TimingOnBus, AFixedConfigurationDeviceGetsTheBasicAndIpTimes) {
  SimSercos3Bus::Description d = DriverRunUp::Drives(2);
  d.slaves[1].kind = Slave::Kind::Io;
  RunUpTo(d, DriverRunUp::kCheckVersion, NoConnections(), [&](DriverRunUp& r) {
    EXPECT_EQ(Bits(1), QSMD_SCP_FIXCFG | kScpNrt);
    r.configureConnections();
    // The device's connections carry 2 bytes of data behind the control word.
    QSMD_CONFIGURATION& c = m_inst->rConfiguration;
    for (QSMD_CONNECTION* p : {&c.arMasterConnection[2], &c.arMasterConnection[3], &Config(1).arConnection[0],
                               &Config(1).arConnection[1]})
      p->usLength = p->usMaxLength = 4;
    for (uint16_t s = 0; s < 2; ++s) slave(s).clearWritten();
    ASSERT_EQ(r.run(DriverRunUp::kTransmitTiming), 0u) << DriverRunUp::stepName(r.failedStep());
    EXPECT_EQ(Idns(slave(1)),
              (std::vector<uint32_t>{Slave::S(1002), Slave::S(1009), Slave::S(1010), Slave::S(1011), Slave::S(1012),
                                     Slave::S(1013), Slave::S(1014), Slave::S(1003), Slave::S(1050, 1, 3),
                                     Slave::S(1050, 2, 3), Slave::S(1017)}));
    // Its lengths came from the device: the maximum it reports.
    EXPECT_EQ(Config(1).arConnection[0].usLength, 4);
    EXPECT_EQ(Config(1).arConnection[0].usMaxLength, 2 + 21 * 8);
    // The drive's set-up came first.
    std::vector<uint32_t> drive = {Slave::S(1050, 1, 1), Slave::S(1050, 1, 6), Slave::S(1050, 2, 1),
                                   Slave::S(1050, 2, 6)};
    for (uint32_t idn : DriveTable()) drive.push_back(idn);
    EXPECT_EQ(Idns(slave(0)), drive);
  });
}

}  // namespace
