// The service channel over the emulation: the driver's macros against
// simulated slaves on the bus, brought into phase 2 as the run-up does.

#include <cstring>
#include <vector>

#include "QSMDPhaseFixture.h"
#include "SimSercos3Bus.h"

namespace {

using Slave = SimSercos3Slave;
using Bus = SimSercos3Bus;

class QsmdSvc : public QsmdPhase {
 protected:
  void SetUp() override {
    QsmdPhase::SetUp();
    m_bus = m_board->chip<Bus>("Sercos III bus");
    ASSERT_NE(m_bus, nullptr);
    Bus::Description d;
    d.topology = Bus::Topology::LineP1;
    for (uint16_t a : {1, 2}) {
      Bus::SlaveSpec s;
      s.section = "S" + std::to_string(a);
      s.address = a;
      d.slaves.push_back(s);
    }
    m_bus->configure(d);
  }
  void TearDown() override {
    InTask([&] { core().write32(Core::kTimerControl, 0); });
    QsmdPhase::TearDown();
  }
  void Cycles(unsigned n) { host::vclockAdvance(n); }  // one core cycle per tick
  void Phase(uint32_t ulPhase) {
    core().write32(Core::kPhase, 0x80 | ulPhase);
    Cycles(2);
    core().write32(Core::kPhase, ulPhase);
    Cycles(2);
  }
  void Run() {
    core().write32(Core::kPortControl, 3 | Core::kPcDescriptorUnit | Core::kPcDescriptorUnit2);
    core().write32(Core::kTimerControl, Core::kTcRun);
  }
  // Core and slaves into phase 2, as the phase switch will do.
  void IntoCp2() {
    Bring();
    TwoSlaves();
    m_inst->rQSMD_DeviceList.ausTopologyPosition[0] = 1;
    m_inst->rQSMD_DeviceList.ausTopologyPosition[1] = 2;
    m_inst->rPriv.aboPortActive[0] = true;
    ASSERT_EQ(QSMD_Set_Register_P0(m_inst.get()), 0u);
    ASSERT_EQ(QSMD_Config_TX_Tel_P0(m_inst.get()), 0u);
    ASSERT_EQ(QSMD_Config_RX_Tel_P0(m_inst.get()), 0u);
    core().write32(Core::kPhase, 0);
    Run();
    Cycles(3);
    ASSERT_EQ(QSMD_Set_Register_P1(m_inst.get()), 0u);
    ASSERT_EQ(QSMD_Config_TX_Tel_P1(m_inst.get()), 0u);
    ASSERT_EQ(QSMD_Config_RX_Tel_P1(m_inst.get()), 0u);
    Run();
    Phase(1);
    m_inst->sQSMD_Phase = 2;
    ASSERT_EQ(QSMD_Config_TX_Tel_P2(m_inst.get()), 0u);
    ASSERT_EQ(QSMD_Config_RX_Tel_P2(m_inst.get()), 0u);
    Phase(2);
    ASSERT_EQ(QSMD_Init_Soft_SVC(m_inst.get()), 0u);
  }
  // Calls the macro once per cycle until it finishes; the states seen.
  template <typename F>
  std::vector<uint16_t> Drive(QSMD_SVCH_MACRO_STRUCT& m, F macro, uint32_t* pulResult, unsigned uMax = 400) {
    std::vector<uint16_t> seen{m.usState};
    uint32_t r = 0;
    m_calls = 0;
    for (unsigned i = 0; i < uMax; ++i) {
      ++m_calls;
      r = macro(m_inst.get(), &m, nullptr);
      if (seen.back() != m.usState) seen.push_back(m.usState);
      if (r != 0 && r != QSMD_SVC_BUSY) break;
      if (m.usState == 4 || m.usState == 6 || m.usState == 8 || m.usState == 12 || m.usState == 13) break;
      Cycles(1);
      QSMD_TxRxSoftCont(m_inst.get());
    }
    *pulResult = r;
    return seen;
  }
  static QSMD_SVCH_MACRO_STRUCT Req(uint16_t usSlave, uint32_t ulIdn, uint16_t usElement, uint16_t* pusData,
                                    uint16_t usLength, uint16_t usListMode = 0) {
    QSMD_SVCH_MACRO_STRUCT m{};
    m.usSlaveIndex = usSlave;
    m.ulIdn = ulIdn;
    m.usElement = usElement;
    m.pusData = pusData;
    m.usDataLength = usLength;
    m.usListMode = usListMode;
    return m;
  }
  Slave& slave(size_t i) { return *m_bus->slave(i); }
  // A list of 2-byte elements on slave i.
  void DefineList(size_t i, uint32_t ulIdn, std::vector<uint8_t> data, uint16_t usMax) {
    Slave::Idn def;
    def.attribute = Slave::kAttrList2;
    def.data = std::move(data);
    def.listMax = usMax;
    slave(i).defineIdn(ulIdn, def);
  }
  Bus* m_bus = nullptr;
  unsigned m_calls = 0;  // macro calls of the last Drive
};

TEST_F(QsmdSvc, ReadOfAFourByteParameterStepsThroughTheStates) {
  InTask([&] {
    IntoCp2();
    slave(0).setIdnValue(Slave::S(1002), 2000000);
    uint16_t aus[2] = {};
    auto m = Req(0, Slave::S(1002), 7, aus, 4);
    uint32_t r = 1;
    const auto seen = Drive(m, QSMD_ReadSVCH, &r);
    EXPECT_EQ(r, 0u);
    EXPECT_EQ(seen, (std::vector<uint16_t>{0, 1, 2, 3, 4}));
    const uint32_t v = aus[0] | uint32_t{aus[1]} << 16;
    EXPECT_EQ(v, 2000000u);
    uint32_t fin[8];
    QSMD_CheckSvchInt(m_inst.get(), fin);
    EXPECT_EQ(fin[0] & 1u, 1u);
    const unsigned uFirst = m_calls;
    // The IDN stays open: a second read goes straight on, without the open's steps.
    aus[0] = aus[1] = 0;
    m = Req(0, Slave::S(1002), 7, aus, 4);
    r = 1;
    EXPECT_EQ(Drive(m, QSMD_ReadSVCH, &r), (std::vector<uint16_t>{0, 1, 2, 3, 4}));
    EXPECT_LT(m_calls, uFirst);
    EXPECT_EQ(aus[0] | uint32_t{aus[1]} << 16, v);
  });
}

// A list longer than one segment arrives in order behind its lengths;
// list mode 2 gives only the two length words.
TEST_F(QsmdSvc, LongListIsAssembledInOrderAndListModeTwoGivesItsLengths) {
  InTask([&] {
    IntoCp2();
    std::vector<uint8_t> data;
    for (int i = 0; i < 100; ++i) data.push_back(static_cast<uint8_t>(i + 1));
    DefineList(1, Slave::P(100), data, 200);
    std::vector<uint16_t> buf(60, 0xEEEE);
    auto m = Req(1, Slave::P(100), 7, buf.data(), 104, 1);
    uint32_t r = 1;
    Drive(m, QSMD_ReadSVCH, &r);
    ASSERT_EQ(r, 0u);
    EXPECT_EQ(m.usState, 4);
    EXPECT_EQ(buf[0], 100);
    EXPECT_EQ(buf[1], 200);
    const uint8_t* b = reinterpret_cast<const uint8_t*>(buf.data() + 2);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(b[i], i + 1) << i;
    EXPECT_EQ(buf[52], 0xEEEE);
    std::vector<uint16_t> len(4, 0xEEEE);
    m = Req(1, Slave::P(100), 7, len.data(), 104, 2);
    Drive(m, QSMD_ReadSVCH, &r);
    ASSERT_EQ(r, 0u);
    EXPECT_EQ(len, (std::vector<uint16_t>{100, 200, 0xEEEE, 0xEEEE}));
  });
}

// A slave's list longer than the caller's buffer never runs past it; the
// length words still tell the real size.
TEST_F(QsmdSvc, ListLongerThanTheBufferFillsOnlyTheBuffer) {
  InTask([&] {
    IntoCp2();
    DefineList(0, Slave::P(101), std::vector<uint8_t>(200, 0x5A), 200);
    std::vector<uint8_t> buf(80, 0xEE);
    auto m = Req(0, Slave::P(101), 7, reinterpret_cast<uint16_t*>(buf.data()), 54, 1);
    uint32_t r = 1;
    Drive(m, QSMD_ReadSVCH, &r);
    ASSERT_EQ(r, 0u);
    EXPECT_EQ(buf[0] | buf[1] << 8, 200);
    for (int i = 4; i < 54; ++i) ASSERT_EQ(buf[i], 0x5A) << i;
    for (size_t i = 54; i < buf.size(); ++i) ASSERT_EQ(buf[i], 0xEE) << i;
  });
}

// The minimum of a list of 4-byte elements is one element: the attribute
// is read first.
TEST_F(QsmdSvc, MinimumOfAListTakesTheElementSize) {
  InTask([&] {
    IntoCp2();
    Slave::Idn def;
    def.attribute = Slave::kAttrList4;
    def.min = {1, 2, 3, 4};
    def.max = {5, 6, 7, 8};
    def.listMax = 16;
    slave(0).defineIdn(Slave::P(102), def);
    uint16_t aus[4] = {0xEEEE, 0xEEEE, 0xEEEE, 0xEEEE};
    uint32_t attr = 0;
    auto m = Req(0, Slave::P(102), 5, aus, 8);
    m.pulAttr = &attr;
    uint32_t r = 1;
    Drive(m, QSMD_ReadSVCH, &r);
    ASSERT_EQ(r, 0u);
    EXPECT_EQ(attr & 0x70000u, Slave::kAttrList4);
    EXPECT_EQ(aus[0], 0x0201);
    EXPECT_EQ(aus[1], 0x0403);
    EXPECT_EQ(aus[2], 0xEEEE);
  });
}

TEST_F(QsmdSvc, WriteReachesTheSlave) {
  InTask([&] {
    IntoCp2();
    uint16_t aus[2] = {0x4240, 0x000F};  // 1,000,000
    auto m = Req(1, Slave::S(1002), 7, aus, 4);
    uint32_t r = 1;
    EXPECT_EQ(Drive(m, QSMD_WriteSVCH, &r), (std::vector<uint16_t>{0, 1, 2, 3, 4}));
    EXPECT_EQ(r, 0u);
    EXPECT_EQ(slave(1).idnValue(Slave::S(1002)), 1000000);
  });
}

// Refused requests: each ends in its state with its code, the channel free.
TEST_F(QsmdSvc, RefusedRequestsEndWithTheirCode) {
  InTask([&] {
    IntoCp2();
    struct Case {
      const char* what;
      bool write;
      uint16_t slave;
      uint32_t idn;
      uint16_t element;
      uint16_t length;
      uint32_t result;
      uint16_t state;
      uint16_t svchError;
    } cases[] = {
        {"unknown IDN", false, 0, Slave::S(3999), 7, 4, QSMD_SVC_ERROR_MESSAGE, 13, 0x1001},
        {"write of the attribute", true, 0, Slave::S(1002), 3, 4, QSMD_SVC_NOT_WRITABLE, 13, 0},
        {"write of nothing", true, 0, Slave::S(1002), 7, 0, QSMD_SVC_WRITE_LENGTH_0, 13, 0},
        {"slave not configured", false, 7, Slave::S(1002), 7, 4, QSMD_SLAVE_NOT_CONFIGURED, 20, 0},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      uint16_t aus[2] = {1, 0};
      auto m = Req(c.slave, c.idn, c.element, aus, c.length);
      uint32_t r = 0;
      Drive(m, c.write ? QSMD_WriteSVCH : QSMD_ReadSVCH, &r);
      EXPECT_EQ(r, c.result);
      EXPECT_EQ(m.usState, c.state);
      EXPECT_EQ(m.usSvchError, c.svchError);
      // A finished request does no more work.
      EXPECT_EQ(QSMD_ReadSVCH(m_inst.get(), &m, nullptr), 0u);
      if (c.slave < 2) {
        EXPECT_FALSE(m_inst->rPriv.rSvchIntern[c.slave].boInUse);
      }
    }
    // The channel serves the next request.
    uint16_t aus[2] = {};
    auto m = Req(0, Slave::S(1002), 7, aus, 4);
    uint32_t r = 1;
    Drive(m, QSMD_ReadSVCH, &r);
    EXPECT_EQ(r, 0u);
    EXPECT_EQ(m.usState, 4);
  });
}

TEST_F(QsmdSvc, AnUnknownStateFreesTheChannel) {
  InTask([&] {
    IntoCp2();
    uint16_t aus[2] = {};
    auto m = Req(0, Slave::S(1002), 7, aus, 4);
    EXPECT_EQ(QSMD_ReadSVCH(m_inst.get(), &m, nullptr), 0u);
    EXPECT_TRUE(m_inst->rPriv.rSvchIntern[0].boInUse);
    m.usState = 9;
    EXPECT_EQ(QSMD_ReadSVCH(m_inst.get(), &m, nullptr), QSMD_SYSTEM_ERROR);
    EXPECT_FALSE(m_inst->rPriv.rSvchIntern[0].boInUse);
  });
}

TEST_F(QsmdSvc, CommandsWaitForANonZeroDataStatus) {
  InTask([&] {
    IntoCp2();
    uint16_t aus[2] = {};
    auto m = Req(0, Slave::S(99), 7, aus, 2);
    uint32_t r = 1;
    Drive(m, QSMD_SetCommand, &r);
    EXPECT_EQ(r, 0u);
    EXPECT_EQ(m.usState, 6);
    EXPECT_NE(aus[0], 0);
    m = Req(0, Slave::S(99), 7, aus, 2);
    Drive(m, QSMD_ClearCommand, &r);
    EXPECT_EQ(r, 0u);
    EXPECT_EQ(m.usState, 8);
    EXPECT_EQ(aus[0], 0x100);
    m = Req(0, Slave::S(99), 7, aus, 2);
    Drive(m, QSMD_ReadCmdStatus, &r);
    EXPECT_EQ(m.usState, 12);
    EXPECT_EQ(aus[0], 0x100);
    // A slave whose status stays 0 keeps the macro waiting.
    slave(1).setCommandFault(Slave::S(99), Slave::CommandFault::ZeroStatus);
    m = Req(1, Slave::S(99), 7, aus, 2);
    Drive(m, QSMD_SetCommand, &r, 100);
    EXPECT_EQ(r, 0u);
    EXPECT_EQ(m.usState, 11);
  });
}

// A slave busy past the limit, or silent past the handshake limit.
TEST_F(QsmdSvc, BusyAndSilentSlavesTimeOut) {
  InTask([&] {
    IntoCp2();
    ASSERT_EQ(m_inst->rPriv.usSVCMaxBusyCycles, 1000);
    struct Case {
      const char* what;
      Slave::Faults f;
      uint32_t result;
      uint16_t bit;
      uint16_t state;
    } cases[] = {{"busy at the limit", {}, 0, 0, 4},
                 {"busy past it", {}, QSMD_SVC_BUSY_TIMEOUT, 0x800, 13},
                 {"no handshake", {}, QSMD_SVC_HANDSHAKE_TIMEOUT, 0x400, 13}};
    cases[0].f.busyCycles = 1000;
    cases[1].f.busyCycles = 1001;
    cases[2].f.noHandshake = true;
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      slave(1).setFaults(c.f);
      uint16_t aus[2] = {};
      auto m = Req(1, Slave::S(1002), 7, aus, 4);
      uint32_t r = 0;
      Drive(m, QSMD_ReadSVCH, &r, 5000);
      EXPECT_EQ(r, c.result);
      EXPECT_EQ(m.usState, c.state);
      EXPECT_EQ(m_inst->rPriv.arSvcEmu[1].ausWord[6] & c.bit, c.bit);
      slave(1).setFaults({});
      // Let the slave's transfer settle before the next case.
      Cycles(3);
      m_inst->rPriv.rSvchIntern[1].boIdnOpen = false;
    }
    QSMD_Record_SVC_Error(m_inst.get(), nullptr, 1, QSMD_SVC_HANDSHAKE_TIMEOUT);
    const QSMD_PHASE_ERROR_LIST& l = m_inst->rPriv.rPhaseErrors;
    ASSERT_EQ(l.usCount, 1);
    EXPECT_EQ(l.ausSlaveIndex[0], 1);
    EXPECT_EQ(l.aulCode[0], QSMD_SVC_HANDSHAKE_TIMEOUT);
    uint32_t fin[8];
    QSMD_CheckSvchInt(m_inst.get(), fin);
    EXPECT_EQ(fin[0] & 2u, 0u);
  });
}

TEST_F(QsmdSvc, LimitsFollowTheBusyTimeOutAndTheCycleTime) {
  InTask([&] {
    Bring();
    struct Case {
      uint32_t t, T;
      int16_t phase;
      uint16_t slaves, tels;
      uint16_t busy;
      uint32_t mode;
    } cases[] = {
        {1000, 1000000, 2, 2, 2, 1000, 1}, {1000, 250000, 2, 2, 1, 4000, 3}, {3000, 1000000, 3, 2, 2, 3000, 0},
        {0, 1000000, 3, 2, 2, 1, 0},       {65000, 250000, 3, 248, 2, 65000, 1},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.t);
      m_inst->rPriv.rHW_Init_Struct.ulSVC_BusyTimeout = c.t;
      m_inst->rQSMD_DeviceList.usNumConfigDevs = c.slaves;
      m_inst->rPriv.usNumTelCP12 = c.tels;
      QSMD_SVCSetLimits(m_inst.get(), c.T, c.phase);
      EXPECT_EQ(m_inst->rPriv.usSVCMaxBusyCycles, c.busy);
      EXPECT_EQ(m_inst->rPriv.usSVCMaxHandshakeCycles, 10);
      const uint32_t v = core().read32(QSMD_REG_SVC_CTRL);
      EXPECT_EQ((v >> 2) & 3, c.mode);
      EXPECT_EQ((v >> 16) & 0xFF, 10u);
      EXPECT_EQ(v >> 24, static_cast<uint32_t>((c.busy - 2) / 256 + 2));
    }
    m_inst->rPriv.rHW_Init_Struct.ulSVC_BusyTimeout = 1000;
    QSMD_SVCSetLimits(m_inst.get(), 1000000, 2);
    EXPECT_EQ(core().read32(QSMD_REG_SVC_CTRL) >> 24, 5u);
  });
}

// A priority request takes the channel from a list transfer; others are
// turned away or wait for it.
TEST_F(QsmdSvc, PriorityRequestTakesTheChannelFromAListTransfer) {
  InTask([&] {
    IntoCp2();
    DefineList(0, Slave::P(103), std::vector<uint8_t>(100, 1), 100);
    std::vector<uint16_t> list(60);
    auto low = Req(0, Slave::P(103), 7, list.data(), 104, 1);
    for (int i = 0; i < 30 && low.usState != 3; ++i) {
      ASSERT_EQ(QSMD_ReadSVCH(m_inst.get(), &low, nullptr), 0u);
      Cycles(1);
      QSMD_TxRxSoftCont(m_inst.get());
    }
    ASSERT_EQ(low.usState, 3);
    uint16_t aus[2] = {};
    auto high = Req(0, Slave::S(1002), 7, aus, 4);
    high.usPrio = 1;
    EXPECT_EQ(QSMD_ReadSVCH(m_inst.get(), &high, nullptr), 0u);
    EXPECT_EQ(low.usInterrupted, 1);
    EXPECT_EQ(QSMD_ReadSVCH(m_inst.get(), &low, nullptr), QSMD_SVC_CANCELLED);
    EXPECT_EQ(low.usState, 13);
    uint16_t other[2] = {};
    auto plain = Req(0, Slave::S(1002), 7, other, 4);
    EXPECT_EQ(QSMD_ReadSVCH(m_inst.get(), &plain, nullptr), QSMD_SVC_IN_USE);
    plain.usWaitIfBusy = 1;
    EXPECT_EQ(QSMD_ReadSVCH(m_inst.get(), &plain, nullptr), QSMD_SVC_BUSY);
    EXPECT_TRUE(m_inst->rPriv.rSvchIntern[0].boRequestWaiting);
    uint32_t r = 1;
    Drive(high, QSMD_ReadSVCH, &r);
    EXPECT_EQ(r, 0u);
    EXPECT_EQ(high.usState, 4);
    // The reserved request now gets the channel, a newcomer does not.
    auto late = Req(0, Slave::S(1002), 7, other, 4);
    EXPECT_EQ(QSMD_ReadSVCH(m_inst.get(), &late, nullptr), QSMD_SVC_IN_USE);
    Drive(plain, QSMD_ReadSVCH, &r);
    EXPECT_EQ(r, 0u);
    EXPECT_EQ(plain.usState, 4);
    EXPECT_EQ(other[0] | uint32_t{other[1]} << 16, aus[0] | uint32_t{aus[1]} << 16);
  });
}

TEST_F(QsmdSvc, ARecordedErrorCancelsTheRequestAndClearsTheFinishedBit) {
  InTask([&] {
    IntoCp2();
    uint16_t aus[2] = {};
    auto m = Req(1, Slave::S(1002), 7, aus, 4);
    uint32_t r = 1;
    Drive(m, QSMD_ReadSVCH, &r);
    uint32_t fin[8];
    QSMD_CheckSvchInt(m_inst.get(), fin);
    ASSERT_EQ(fin[0] & 2u, 2u);
    m = Req(1, Slave::S(1002), 7, aus, 4);
    QSMD_ReadSVCH(m_inst.get(), &m, nullptr);
    QSMD_Record_SVC_Error(m_inst.get(), &m, 1, QSMD_SVC_BUSY_TIMEOUT);
    EXPECT_EQ(m.usState, 13);
    EXPECT_FALSE(m_inst->rPriv.rSvchIntern[1].boInUse);
    QSMD_CheckSvchInt(m_inst.get(), fin);
    EXPECT_EQ(fin[0] & 2u, 0u);
    const QSMD_PHASE_ERROR_LIST& l = m_inst->rPriv.rPhaseErrors;
    ASSERT_EQ(l.usCount, 1);
    EXPECT_EQ(l.ulIdn, Slave::S(1002));
    // The list holds at most one entry per slave index.
    for (int i = 0; i < 300; ++i) QSMD_Record_SVC_Error(m_inst.get(), nullptr, 0, 1);
    EXPECT_EQ(l.usCount, QSMD_MAX_SLAVES);
    const uint32_t all[8] = {~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u};
    m_inst->rPriv.aulSVCFinished[3] = 5;
    QSMD_ClearSvchInt(m_inst.get(), all);
    QSMD_CheckSvchInt(m_inst.get(), fin);
    EXPECT_EQ(fin[3], 0u);
    // A slave without a place in the telegrams has no field.
    EXPECT_EQ(QSMD_GetMdtServiceChannel(m_inst.get(), 0), m_inst->rPriv.parSVC_Mdt[0]);
    EXPECT_EQ(QSMD_GetMdtServiceChannel(m_inst.get(), 5), nullptr);
    EXPECT_STREQ(m_inst->rPriv.rQSMD_RuntimeWarning.acInfo,
                 "QSMD_GetMdtServiceChannel: called with invalid slave index");
    EXPECT_EQ(reinterpret_cast<uint8_t*>(QSMD_GetAtServiceChannel(m_inst.get(), 0, 2)),
              reinterpret_cast<uint8_t*>(m_inst->rPriv.parSVC_At[1]));
  });
}

// A slave that says "too long" to the list-length read has no list there:
// the element is read once more as a plain one.
TEST_F(QsmdSvc, NoListAtTheListLengthReadGivesOnePlainReRead) {
  InTask([&] {
    IntoCp2();
    DefineList(0, Slave::P(103), {1, 0, 2, 0}, 8);
    slave(0).setIdnReadErrorOnce(Slave::P(103), 0x7003);
    uint16_t aus[2] = {0xEEEE, 0xEEEE};
    auto m = Req(0, Slave::P(103), 7, aus, 4, 1);
    uint32_t r = 1;
    EXPECT_EQ(Drive(m, QSMD_ReadSVCH, &r), (std::vector<uint16_t>{0, 1, 2, 3, 4}));
    EXPECT_EQ(r, 0u);
    EXPECT_EQ(m.usSvchError, 0);
    // The plain read's four bytes: what the element starts with.
    EXPECT_EQ(aus[0], 4);
    EXPECT_EQ(aus[1], 8);
    // Another code at the same read is the slave's error: no second try.
    slave(0).setIdnReadErrorOnce(Slave::P(103), 0x7002);
    m = Req(0, Slave::P(103), 7, aus, 4, 1);
    Drive(m, QSMD_ReadSVCH, &r);
    EXPECT_EQ(r, QSMD_SVC_ERROR_MESSAGE);
    EXPECT_EQ(m.usSvchError, 0x7002);
  });
}

// Every step of a read is one handshake: the master toggles its bit, the
// slave answers with the same value before the next step goes out.
TEST_F(QsmdSvc, SlaveHandshakeTogglesAtEveryStepOfARead) {
  InTask([&] {
    IntoCp2();
    slave(0).setIdnValue(Slave::S(1002), 2000000);
    uint16_t aus[2] = {};
    auto m = Req(0, Slave::S(1002), 7, aus, 4);
    const uint16_t* mdt = m_inst->rPriv.parSVC_Mdt[0];
    const uint16_t* at = m_inst->rPriv.parSVC_At[0];
    std::vector<int> mdtHs{mdt[0] & 1}, atHs{at[0] & 1};
    for (int i = 0; i < 100 && m.usState != 4; ++i) {
      ASSERT_EQ(QSMD_ReadSVCH(m_inst.get(), &m, nullptr), 0u);
      if ((mdt[0] & 1) != mdtHs.back()) {
        // A new step goes out only once the slave has answered the last.
        EXPECT_EQ(atHs.back(), mdtHs.back()) << i;
        mdtHs.push_back(mdt[0] & 1);
      }
      Cycles(1);
      QSMD_TxRxSoftCont(m_inst.get());
      if ((at[0] & 1) != atHs.back()) atHs.push_back(at[0] & 1);
    }
    ASSERT_EQ(m.usState, 4);
    // The open (one step) and the four bytes (one step).
    EXPECT_EQ(mdtHs.size(), 3u);
    EXPECT_EQ(atHs, mdtHs);
    EXPECT_EQ(aus[0] | uint32_t{aus[1]} << 16, 2000000u);
  });
}

// Bit 15 of the slave index: the core's own container, stepped by the unit
// (here: its words set by hand), never the telegram fields.
class QsmdSvcUnit : public QsmdSvc {
 protected:
  uint16_t* Unit(uint16_t usIdx) {
    return reinterpret_cast<uint16_t*>(m_bar1 + kCore + Core::kSvcRam + 128u * usIdx);
  }
  // The unit finishes the container's transfer.
  static void Finish(uint16_t* c) { c[2] = static_cast<uint16_t>(c[2] | 0x80); }
  // Calls until the container is started (bit 7 clear) or the macro ends.
  uint32_t UntilStarted(QSMD_SVCH_MACRO_STRUCT& m, uint16_t* c, uint32_t (*macro)(QSMD_INSTANCE*, QSMD_SVCH_MACRO_STRUCT*, QSMD_SVCH_CALLBACK)) {
    for (int i = 0; i < 10; ++i) {
      const uint32_t r = macro(m_inst.get(), &m, nullptr);
      if (r != 0 || !(c[2] & 0x80) || m.usState == 4 || m.usState == 13) return r;
    }
    return 0xFFFFFFFFu;
  }
};

TEST_F(QsmdSvcUnit, ReadAndWriteRunOnTheCoreContainer) {
  InTask([&] {
    IntoCp2();
    uint16_t* c = Unit(1);
    std::memset(c, 0, 128);
    c[2] = 0x80;  // bound: free
    c[3] = 0x1;   // the slave's handshake stands at 1
    const uint16_t usMdtBefore = m_inst->rPriv.parSVC_Mdt[1][0];
    uint16_t aus[2] = {0xEEEE, 0xEEEE};
    auto m = Req(0x8001, Slave::S(1002), 7, aus, 4);
    // The open: element 1 written, the IDN in the send words, one pair.
    ASSERT_EQ(UntilStarted(m, c, QSMD_ReadSVCH), 0u);
    EXPECT_EQ(m.usState, 1);
    EXPECT_EQ(c[2] & 0x80, 0);
    EXPECT_EQ(c[2] & 0x1, 0);  // toggled against the slave's 1
    EXPECT_EQ(c[2] & 0x7E, 0x08 | 0x02 | 0x40 | 0x04);
    EXPECT_EQ(c[7], static_cast<uint16_t>(Slave::S(1002)));
    EXPECT_EQ(c[4], 0);
    EXPECT_EQ(c[5], 0x1818);
    EXPECT_EQ(c[6], 0);
    EXPECT_EQ(m_inst->rPriv.usSvcEmuActive, 0);
    c[3] = 0;  // the slave answered
    Finish(c);
    // The read of four bytes.
    ASSERT_EQ(UntilStarted(m, c, QSMD_ReadSVCH), 0u);
    EXPECT_EQ(m.usState, 3);
    EXPECT_EQ(c[2] & 0x7E, 0x38 | 0x40 | 0x04);
    EXPECT_EQ(c[2] & 0x1, 1);
    EXPECT_EQ(c[5], 0x1818);
    c[31] = 0x8480;
    c[32] = 0x001E;
    Finish(c);
    ASSERT_EQ(UntilStarted(m, c, QSMD_ReadSVCH), 0u);
    EXPECT_EQ(m.usState, 4);
    EXPECT_EQ(aus[0], 0x8480);
    EXPECT_EQ(aus[1], 0x001E);
    EXPECT_EQ(m_inst->rPriv.parSVC_Mdt[1][0], usMdtBefore);  // the telegram field untouched

    // A write of 8 bytes of the same IDN: no new open, two pairs.
    uint16_t ausOut[4] = {1, 2, 3, 4};
    m = Req(0x8001, Slave::S(1002), 7, ausOut, 8);
    ASSERT_EQ(UntilStarted(m, c, QSMD_WriteSVCH), 0u);
    EXPECT_EQ(m.usState, 3);
    EXPECT_EQ(c[2] & 0x7E, 0x38 | 0x02 | 0x40);
    EXPECT_EQ(c[4], 512);
    EXPECT_EQ(std::vector<uint16_t>(c + 7, c + 11), (std::vector<uint16_t>{1, 2, 3, 4}));
    Finish(c);
    ASSERT_EQ(UntilStarted(m, c, QSMD_WriteSVCH), 0u);
    EXPECT_EQ(m.usState, 4);
  });
}

TEST_F(QsmdSvcUnit, ErrorsTheUnitReports) {
  struct Case {
    uint16_t usWord;
    uint16_t usBits;
    uint32_t ulResult;
    uint16_t usSvchError;
  };
  const Case cases[] = {
      {2, 0x1000, QSMD_SVC_ERROR_MESSAGE, 0x7002},  // the slave's error, code in word 31
      {6, 0x0200, QSMD_SVC_PROTOCOL_ERROR, 0},
      {6, 0x0400, QSMD_SVC_HANDSHAKE_TIMEOUT, 0},
      {6, 0x0800, QSMD_SVC_BUSY_TIMEOUT, 0},
  };
  InTask([&] {
    IntoCp2();
    uint16_t* c = Unit(0);
    for (const Case& k : cases) {
      std::memset(c, 0, 128);
      c[2] = 0x80;
      uint16_t aus[2] = {};
      auto m = Req(0x8000, Slave::S(1002) + k.usBits, 7, aus, 4);  // a new IDN each time: the open runs
      ASSERT_EQ(UntilStarted(m, c, QSMD_ReadSVCH), 0u);
      c[k.usWord] = static_cast<uint16_t>(c[k.usWord] | k.usBits);
      c[31] = 0x7002;
      Finish(c);
      uint32_t r = 0;
      for (int i = 0; i < 5 && r == 0 && m.usState != 13; ++i) r = QSMD_ReadSVCH(m_inst.get(), &m, nullptr);
      EXPECT_EQ(r, k.ulResult) << k.usBits;
      EXPECT_EQ(m.usState, 13) << k.usBits;
      EXPECT_EQ(m.usSvchError, k.usSvchError) << k.usBits;
      EXPECT_FALSE(m_inst->rPriv.rSvchIntern[0].boInUse);
    }
    // Not configured, or past the service-channel RAM: not served.
    uint16_t aus[2] = {};
    auto m = Req(0x8000 | 5, Slave::S(1002), 7, aus, 4);
    uint32_t r = 0;
    for (int i = 0; i < 3 && r == 0; ++i) r = QSMD_ReadSVCH(m_inst.get(), &m, nullptr);
    EXPECT_EQ(r, QSMD_SLAVE_NOT_CONFIGURED);
    EXPECT_EQ(m.usState, 20);
  });
}

}  // namespace
