// Result codes of ring opening, ring closing and hot plug before they
// touch the bus.
#include <gtest/gtest.h>

#include <memory>

#include "QSMD.h"

namespace {

struct Case {
  const char* pcWhat;
  uint16_t usTopology;
  int16_t sPhase;
  uint32_t ulHotPlug;
  uint32_t ulWant;
};

// Each call builds a fresh instance, so no test row sees state left by another. Topology positions
// and device status words are not set here; a test that depends on them fills them in itself.
std::unique_ptr<QSMD_INSTANCE> Instance(uint16_t usTopology, int16_t sPhase, uint32_t ulHotPlug) {
  auto p = std::make_unique<QSMD_INSTANCE>();
  p->usQSMD_Topology = usTopology;
  p->sQSMD_Phase = sPhase;
  p->rPriv.rHW_Init_Struct.boHotPlug = ulHotPlug;
  // A ring of four at addresses 10, 11, 12, 13.
  p->rQSMD_DeviceList.usNumConfigDevs = 4;
  for (uint16_t i = 0; i < 4; i++) {
    // Both tables are indexed by slave address, while the available list below runs from index
    // back to address. Address 12, for example, has index 2 and place 3, because places count from
    // 1.
    p->rQSMD_DeviceList.ausSlaveIndex[10 + i] = i;
    p->rQSMD_DeviceList.ausTopologyAddress[10 + i] = static_cast<uint16_t>(i + 1);
    p->rPriv.rSlaveAvailable.ausAddress[i] = static_cast<uint16_t>(10 + i);
  }
  p->rPriv.rSlaveAvailable.usAddressNmb = 4;
  return p;
}

}  // namespace

TEST(QsmdRing, OpeningAndClosingRefuseWhatTheyCannotDo) {
  const struct {
    const char* pcWhat;
    uint16_t usTopology;
    int16_t sPhase;
    // These are slave addresses, not indexes. Addresses 11 and 12 hold places 2 and 3 and pass,
    // while 10 and 12 hold places 1 and 3 and do not. A 0 is accepted only together with 10, the
    // first slave.
    uint16_t usA, usB;
    // An accepted request yields QSMD_FUNCTION_IN_PROCESS, since the function is called only once
    // and not driven to its end.
    uint32_t ulWant;
  } aOpen[] = {
      {"double line", QSMD_TOPOLOGY_DOUBLE_LINE, 4, 10, 11, QSMD_RING_RECOVERY_NOT_POSSIBLE},
      {"phase 0", QSMD_TOPOLOGY_RING, 0, 10, 11, QSMD_WRONG_PHASE},
      {"equal addresses", QSMD_TOPOLOGY_RING, 4, 11, 11, QSMD_RING_OPEN_INVALID},
      {"address 512", QSMD_TOPOLOGY_RING, 4, 512, 11, QSMD_RING_OPEN_INVALID},
      {"not neighbours", QSMD_TOPOLOGY_RING, 4, 10, 12, QSMD_RING_OPEN_NOT_NEIGHBOURS},
      {"inner slave alone", QSMD_TOPOLOGY_RING, 4, 0, 11, QSMD_RING_OPEN_NOT_NEIGHBOURS},
      {"neighbours", QSMD_TOPOLOGY_RING, 4, 11, 12, QSMD_FUNCTION_IN_PROCESS},
      {"first behind P1", QSMD_TOPOLOGY_RING, 4, 0, 10, QSMD_FUNCTION_IN_PROCESS},
  };
  for (const auto& c : aOpen) {
    SCOPED_TRACE(c.pcWhat);
    auto p = Instance(c.usTopology, c.sPhase, 0);
    QSMD_FUNC_STATE st{0, 0};
    EXPECT_EQ(QSMD_OpenRing(p.get(), &st, c.usA, c.usB), c.ulWant);
  }
  // The last row has a topology that passes the first check, so its phase alone causes the
  // refusal.
  const struct {
    uint16_t usTopology;
    int16_t sPhase;
    uint32_t ulWant;
  } aClose[] = {{QSMD_TOPOLOGY_RING, 4, QSMD_RING_RECOVERY_NOT_POSSIBLE},
                {QSMD_TOPOLOGY_DEFECT_RING, 4, QSMD_RING_RECOVERY_NOT_POSSIBLE},
                {QSMD_TOPOLOGY_DOUBLE_LINE, 0, QSMD_WRONG_PHASE}};
  for (const auto& c : aClose) {
    auto p = Instance(c.usTopology, c.sPhase, 0);
    QSMD_FUNC_STATE st{0, 0};
    EXPECT_EQ(QSMD_RecoverRingTopology(p.get(), &st, nullptr), c.ulWant) << c.usTopology;
  }
}

TEST(QsmdRing, HotPlugGuards) {
  // Each row spoils one condition and keeps the other two good, so the expected code can come from
  // that condition only.
  const Case aCases[] = {
      {"hot plug off", QSMD_TOPOLOGY_LINE_P1, 4, 0, QSMD_HP_NOT_SUPPORTED},
      {"phase 3", QSMD_TOPOLOGY_LINE_P1, 3, 1, QSMD_WRONG_PHASE},
      {"ring", QSMD_TOPOLOGY_RING, 4, 1, QSMD_HP_NOT_IN_RING},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.pcWhat);
    auto p = Instance(c.usTopology, c.sPhase, c.ulHotPlug);
    QSMD_FUNC_STATE st{0, 0};
    uint16_t aus[18] = {};
    EXPECT_EQ(QSMD_HotPlug(p.get(), &st, aus, 0), c.ulWant);
  }
  // Phase 1 shows that support is reported even in a phase where unplugging is still refused.
  auto p = Instance(QSMD_TOPOLOGY_LINE_P1, 1, 1);
  EXPECT_TRUE(QSMD_IsHotplugSupported(p.get()));
  EXPECT_EQ(QSMD_HotUnplug(p.get()), QSMD_WRONG_PHASE);
  // From CP2 on a slave that answers no more loses its place.
  p->sQSMD_Phase = 2;
  // This table is indexed by slave index, not by address.
  p->rQSMD_DeviceList.ausTopologyPosition[0] = 1;
  p->rQSMD_DeviceList.ausTopologyPosition[1] = 2;
  // Only slave 0 gets a status bit. Slave 1 stays at 0, counts as silent and has its position
  // cleared to 0.
  p->arDevStatus[0] = 0x100;
  EXPECT_EQ(QSMD_HotUnplug(p.get()), QSMD_NO_ERROR);
  EXPECT_EQ(p->rQSMD_DeviceList.ausTopologyPosition[0], 1);
  EXPECT_EQ(p->rQSMD_DeviceList.ausTopologyPosition[1], 0);
}

TEST(QsmdRing, TopologyCommandTogglesAndKeepsTheRest) {
  auto p = Instance(QSMD_TOPOLOGY_RING, 4, 0);
  // The set bits around the command must survive. The first command raises bits 13 and 14, 0x8F00
  // to 0xEF00, and the second drops both again.
  p->arDevControl[2] = 0x8F00;
  EXPECT_EQ(QSMD_SetC_DevTopology(p.get(), QSMD_CDEV_LOOP_BACK_P2, 2), QSMD_NO_ERROR);
  EXPECT_EQ(p->arDevControl[2], 0xEF00);
  EXPECT_EQ(QSMD_SetC_DevTopology(p.get(), QSMD_CDEV_FAST_FORWARD, 2), QSMD_NO_ERROR);
  EXPECT_EQ(p->arDevControl[2], 0x8F00);
  // Valid indexes end at QSMD_MAX_SLAVES - 1, so this is the first one refused.
  EXPECT_EQ(QSMD_SetC_DevTopology(p.get(), 0, QSMD_MAX_SLAVES), QSMD_SYSTEM_ERROR);
}
