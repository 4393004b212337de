// Hot plug on the simulated bus: a line of two drives run up to CP4 with
// hot plug on, a newcomer plugged at the line's open end.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "DriverRunUp.h"
#include "QSMD_HAL.h"
#include "RunUpFixture.h"
#include "SimSercos3Bus.h"

namespace {

using Bus = SimSercos3Bus;

class QsmdHotPlug : public RunUpBoard {
 protected:
  void SetUp() override {
    RunUpBoard::SetUp();
    if (HasFatalFailure()) return;
    m_bus->configure(DriverRunUp::Drives(2));
    InTask([&] {
      m_runUp = std::make_unique<DriverRunUp>(m_inst.get());
      ASSERT_EQ(m_runUp->run(DriverRunUp::kHardware), 0u);
      // Hot plug chosen in the driver's communication parameters.
      QSMD_HW_INIT rParam = m_inst->rPriv.rHW_Init_Struct;
      rParam.boHotPlug = HotPlugOn() ? 1 : 0;
      ASSERT_EQ(QSMD_SetCommParam(m_inst.get(), &rParam), 0u);
      ASSERT_EQ(m_runUp->run(), 0u) << DriverRunUp::stepName(m_runUp->failedStep());
    });
    ASSERT_EQ(m_inst->usQSMD_Topology, QSMD_TOPOLOGY_LINE_P1);
  }
  virtual bool HotPlugOn() const { return true; }
  void TearDown() override {
    InTask([&] { m_runUp.reset(); });
    RunUpBoard::TearDown();
  }
  // The procedure called until it is done, sleeping the waits it asks for.
  uint32_t HotPlug(std::vector<uint16_t>* pvFound = nullptr) {
    uint32_t r = 1;
    uint16_t aus[2 + QSMD_HP_MAX_FOUND] = {};
    InTask([&] {
      QSMD_FUNC_STATE st{};
      for (int i = 0; i < 5000 && r == 1; i++) {
        r = QSMD_HotPlug(m_inst.get(), &st, aus, 0);
        m_runUp->sleepMs(st.ulWaitTime != 0 ? st.ulWaitTime : 1);
      }
    });
    if (pvFound != nullptr) pvFound->assign(aus + 2, aus + 2 + aus[0] / 2);
    return r;
  }
  uint32_t TransHP2Para() {
    uint32_t r = 1;
    InTask([&] {
      QSMD_FUNC_STATE st{};
      for (int i = 0; i < 20000 && r == 1; i++) {
        r = QSMD_TransHP2Para(m_inst.get(), &st, m_macros, 0);
        m_runUp->sleepMs(st.ulWaitTime != 0 ? st.ulWaitTime : 1);
      }
    });
    return r;
  }
  void Cycles(uint32_t n) {
    InTask([&] { m_runUp->sleepMs(n); });
  }
  // The hot-plug field as P1 sends it: address and control.
  std::pair<uint16_t, uint16_t> SentField() {
    std::pair<uint16_t, uint16_t> f;
    InTask([&] {
      const uint8_t* pc = tx();
      std::memcpy(&f.first, pc, 2);
      std::memcpy(&f.second, pc + 2, 2);
    });
    return f;
  }

  std::unique_ptr<DriverRunUp> m_runUp;
  QSMD_SVCH_MACRO_STRUCT m_macros[QSMD_MAX_SLAVES] = {};
};

TEST_F(QsmdHotPlug, AnUnprojectedNewcomerIsRefusedAndTheFieldSwitchedOff) {
  Bus::SlaveSpec spec;
  spec.address = 9;
  ASSERT_NE(m_bus->hotPlug(1, spec), nullptr);
  Cycles(5);
  EXPECT_EQ(HotPlug(), static_cast<uint32_t>(QSMD_HP_SLAVE_NOT_PROJECTED));
  // It was found: the line's end forwards to it.
  EXPECT_EQ(m_inst->rPriv.rHotPlug.usFound, 1u);
  EXPECT_EQ(m_inst->rPriv.rHotPlug.ausFound[0], 9u);
  EXPECT_EQ(SentField(), std::make_pair(uint16_t{0}, uint16_t{0x8000}));
  EXPECT_EQ(m_inst->rPriv.usHotPlugStep, 0xFFFFu);
}

TEST_F(QsmdHotPlug, AVanishedSlavePluggedAgainJoinsTheLine) {
  // The second drive's cable is pulled: the line ends at the first.
  ASSERT_TRUE(m_bus->setCable(1, false));
  Cycles(20);
  EXPECT_EQ(m_inst->arDevStatus[1], 0u);
  EXPECT_EQ(QSMD_HotUnplug(m_inst.get()), 0u);
  EXPECT_EQ(m_inst->rQSMD_DeviceList.ausTopologyPosition[1], 0u);
  EXPECT_EQ(m_inst->rPriv.rSlaveAvailable.usAddressNmb, 1u);
  EXPECT_EQ(m_inst->usSercAddrLastSlaveP1, 1u);
  // A drive with its address in its place.
  Bus::SlaveSpec spec;
  spec.address = 2;
  ASSERT_NE(m_bus->hotPlug(1, spec), nullptr);
  Cycles(5);
  std::vector<uint16_t> v;
  EXPECT_EQ(HotPlug(&v), 0u);
  EXPECT_EQ(v, std::vector<uint16_t>{2});
  EXPECT_NE(m_inst->rQSMD_DeviceList.ausTopologyPosition[1], 0u);
  EXPECT_EQ(m_inst->rPriv.rSlaveAvailable.usAddressNmb, 2u);
  EXPECT_EQ(m_inst->usSercAddrLastSlaveP1, 2u);
  EXPECT_EQ(m_inst->rPriv.usHotPlugStep, 2u);
  EXPECT_EQ(SentField(), std::make_pair(uint16_t{0}, uint16_t{0x8000}));
  EXPECT_EQ(m_inst->usQSMD_Topology, QSMD_TOPOLOGY_LINE_P1);

  // Its parameters and transitions: it answers in CP4 with the others.
  SimSercos3Slave* pNew = m_bus->slave(1);
  pNew->clearWritten();
  m_bus->slave(0)->clearWritten();
  EXPECT_EQ(TransHP2Para(), 0u);
  Cycles(10);
  EXPECT_NE(m_inst->arDevStatus[1], 0u);
  EXPECT_NE(m_inst->arDevStatus[0], 0u);
  bool bTiming = false, bCp4 = false;
  for (const auto& w : pNew->written()) {
    bTiming |= w.idn == SimSercos3Slave::S(1002);
    bCp4 |= w.idn == SimSercos3Slave::S(128);
  }
  EXPECT_TRUE(bTiming);
  EXPECT_TRUE(bCp4);
  // The slaves of the running line are left alone.
  EXPECT_TRUE(m_bus->slave(0)->written().empty());
  // It stays in the line.
  EXPECT_EQ(QSMD_HotUnplug(m_inst.get()), 0u);
  EXPECT_NE(m_inst->rQSMD_DeviceList.ausTopologyPosition[1], 0u);
  EXPECT_EQ(m_inst->rPriv.rSlaveAvailable.usAddressNmb, 2u);
}

TEST_F(QsmdHotPlug, WithoutNewcomerThereIsNoLineEndToTake) {
  EXPECT_EQ(HotPlug(), static_cast<uint32_t>(QSMD_HP_NO_LINE_END));
  EXPECT_EQ(TransHP2Para(), static_cast<uint32_t>(QSMD_HP_NOT_FINISHED));
  // Cancelled on the way: the field is switched off as well.
  Bus::SlaveSpec spec;
  spec.address = 9;
  ASSERT_NE(m_bus->hotPlug(1, spec), nullptr);
  Cycles(5);
  uint32_t r = 1;
  InTask([&] {
    QSMD_FUNC_STATE st{};
    r = QSMD_HotPlug(m_inst.get(), &st, nullptr, 0);
    for (int i = 0; i < 10 && r == 1; i++) r = QSMD_HotPlug(m_inst.get(), &st, nullptr, i == 3 ? 1 : 0);
  });
  EXPECT_EQ(r, static_cast<uint32_t>(QSMD_HP_CANCELLED));
  EXPECT_EQ(SentField(), std::make_pair(uint16_t{0}, uint16_t{0x8000}));
}

TEST_F(QsmdHotPlug, ANewcomerAtThePortWithoutSlavesMakesADoubleLine) {
  // The line's far drive leaves it and comes back at P2, where the line
  // of one has no slave.
  const QSMD_SLAVE_ADD_LIST& l1 = m_inst->rPriv.rSlaveAvailable;
  const QSMD_SLAVE_ADD_LIST& l2 = m_inst->rPriv.rSlaveAvailable2;
  ASSERT_TRUE(m_bus->setCable(1, false));
  Cycles(20);
  ASSERT_EQ(QSMD_HotUnplug(m_inst.get()), 0u);
  ASSERT_EQ(l1.usAddressNmb, 1u);
  ASSERT_FALSE(m_inst->rPriv.aboPortActive[1]);
  Bus::SlaveSpec spec;
  spec.address = 2;
  ASSERT_NE(m_bus->hotPlug(2, spec), nullptr);
  Cycles(5);
  // P2's telegrams come back, the newcomer shows itself in the field:
  // the line stays, P2 takes part again.
  EXPECT_EQ(m_inst->usQSMD_Topology, QSMD_TOPOLOGY_LINE_P1);
  EXPECT_TRUE(m_inst->rPriv.aboPortActive[1]);
  EXPECT_EQ(g_qsmd_NotCheckTopo, 0u);
  std::vector<uint16_t> v;
  EXPECT_EQ(HotPlug(&v), 0u);
  EXPECT_EQ(v, std::vector<uint16_t>{2});
  EXPECT_EQ(m_inst->usQSMD_Topology, QSMD_TOPOLOGY_DOUBLE_LINE);
  EXPECT_EQ(l1.usAddressNmb, 1u);
  ASSERT_EQ(l2.usAddressNmb, 1u);
  EXPECT_EQ(l2.ausAddress[0], 2u);
  EXPECT_EQ(m_inst->usSercAddrLastSlaveP2, 2u);
  EXPECT_TRUE(m_inst->rPriv.aboPortActive[0]);
  EXPECT_TRUE(m_inst->rPriv.aboPortActive[1]);
  // The double line holds, both drives answer after the transfer.
  EXPECT_EQ(TransHP2Para(), 0u);
  Cycles(10);
  EXPECT_NE(m_inst->arDevStatus[0], 0u);
  EXPECT_NE(m_inst->arDevStatus[1], 0u);
  EXPECT_EQ(m_inst->usQSMD_Topology, QSMD_TOPOLOGY_DOUBLE_LINE);
}

// The same bus with a master that takes no slaves in.
class QsmdNoHotPlug : public QsmdHotPlug {
 protected:
  bool HotPlugOn() const override { return false; }
};

TEST_F(QsmdNoHotPlug, ANewcomerAtThePortWithoutSlavesIsASecondLine) {
  // The newcomer does not show itself: P2's telegrams coming back make a
  // double line, reported as a topology change.
  ASSERT_TRUE(m_bus->setCable(1, false));
  Cycles(20);
  ASSERT_EQ(QSMD_HotUnplug(m_inst.get()), 0u);
  Bus::SlaveSpec spec;
  spec.address = 2;
  ASSERT_NE(m_bus->hotPlug(2, spec), nullptr);
  Cycles(5);
  EXPECT_EQ(m_inst->usQSMD_Topology, QSMD_TOPOLOGY_DOUBLE_LINE);
  EXPECT_EQ(m_inst->usQSMD_TopologyPrev, QSMD_TOPOLOGY_LINE_P1);
  EXPECT_EQ(m_inst->rPriv.rSlaveAvailable.usAddressNmb, 1u);
  EXPECT_EQ(m_inst->rPriv.rSlaveAvailable2.usAddressNmb, 0u);
}

}  // namespace
