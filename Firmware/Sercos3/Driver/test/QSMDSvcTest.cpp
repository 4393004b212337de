// The service channel over the emulation: the driver's macros against
// simulated slaves on the bus, brought into phase 2 as the run-up does.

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
  void Cycles(unsigned n) { host::vclockAdvance(4 * n); }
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
    for (unsigned i = 0; i < uMax; ++i) {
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
  Bus* m_bus = nullptr;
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
    // The IDN stays open: a second read goes straight on.
    aus[0] = aus[1] = 0;
    m = Req(0, Slave::S(1002), 7, aus, 4);
    r = 1;
    EXPECT_EQ(Drive(m, QSMD_ReadSVCH, &r), (std::vector<uint16_t>{0, 1, 2, 3, 4}));
    EXPECT_EQ(aus[0] | uint32_t{aus[1]} << 16, v);
  });
}

}  // namespace
