// The test cycle on the simulated core: one wake-up per core cycle, the
// driver's cyclic calls in order and their results by cycle number.
#include "CyclePump.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "QSMDPhaseFixture.h"
#include "taskLib.h"

namespace {

// Echoes every telegram back at its port, with the slaves' status words.
class EchoSlaves : public SimSercos3Core::Peer {
 public:
  void onFrame(int port, const std::vector<uint8_t>& f, std::vector<SimSercos3Core::Arrival>& back) override {
    if ((f[14] & 0x40) && lose) return;
    std::vector<uint8_t> g(f.begin(), f.end() - 4);
    if (f[14] & 0x40) g[SimSercos3Core::kHeaderBytes + 20] = 0x77;  // S-DEV of slave 0
    SimSercos3Core::appendFcs(g);
    back.push_back({port, g});
  }
  bool lose = false;
};

class CyclePumpTest : public QsmdPhase {
 protected:
  void TearDown() override {
    m_core->setPeer(1, nullptr);
    m_core->setPeer(2, nullptr);
    QsmdPhase::TearDown();
  }
  EchoSlaves m_slaves;
};

struct HookLog {
  std::vector<uint64_t> cycles;
  int taskPriority = -1;
};

void Hook(void* pv, uint64_t ullCycle) {
  auto* l = static_cast<HookLog*>(pv);
  l->cycles.push_back(ullCycle);
  taskPriorityGet(taskIdSelf(), &l->taskPriority);
}

TEST_F(CyclePumpTest, RunsOncePerCoreCycleAndRecordsEachResult) {
  m_core->setPeer(1, &m_slaves);
  m_core->setPeer(2, &m_slaves);
  m_core->setLink(2, false);  // a line on P1: the topology check reads the links
  HookLog log;
  log.cycles.reserve(64);
  InTask([&] {
    Bring();
    Cp3Config();
    m_inst->rConfiguration.usAllowedLosses = 2;
    m_inst->usQSMD_Topology = QSMD_TOPOLOGY_LINE_P1;
    std::fill(std::begin(m_inst->rPriv.aucRxOnP1), std::end(m_inst->rPriv.aucRxOnP1), 1);  // all read on P1
    Cp3Layout(4, true);
    m_inst->rPriv.boPhaseReached = true;
    CyclePump pump(m_inst.get(), 64);
    pump.setHook(&Hook, &log);
    ASSERT_TRUE(pump.start());
    host::vclockAdvance(6);
    m_slaves.lose = true;
    host::vclockAdvance(4);
    pump.stop();
    const std::vector<CyclePump::Record> r = pump.records();
    // The core ends a cycle in the pass of the tick it starts with: ten cycles.
    ASSERT_EQ(r.size(), 10u);
    for (size_t i = 0; i < r.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(r[i].ullCycle, i);
      EXPECT_EQ(r[i].ulTxRxSoftCont, 0u);
      EXPECT_EQ(r[i].ulWriteMDT, 0u);
    }
    // Losses from cycle 6 count up to the allowed two; the third is reported.
    const uint32_t want[] = {0, 0, 0, 0, 0, 0, 0, 0, QSMD_TOO_MANY_TELEGRAM_LOSSES, QSMD_TOO_MANY_TELEGRAM_LOSSES};
    for (size_t i = 0; i < r.size(); ++i) EXPECT_EQ(r[i].ulReadAT, want[i]) << i;
    EXPECT_EQ(m_inst->arDevStatus[0], 0x77);
  });
  EXPECT_EQ(log.cycles, (std::vector<uint64_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(log.taskPriority, CyclePump::kPriority);
}

// The task held off over several cycles (as when the real clock catches up
// ticks the host lost) runs once for all of them: a second run would find
// no new telegram and the driver would count it as lost.
TEST_F(CyclePumpTest, CyclesThatEndedWhileTheTaskWasHeldOffRunItOnce) {
  m_core->setPeer(1, &m_slaves);
  m_core->setPeer(2, &m_slaves);
  m_core->setLink(2, false);
  InTask([&] {
    Bring();
    Cp3Config();
    m_inst->rConfiguration.usAllowedLosses = 0;
    m_inst->usQSMD_Topology = QSMD_TOPOLOGY_LINE_P1;
    std::fill(std::begin(m_inst->rPriv.aucRxOnP1), std::end(m_inst->rPriv.aucRxOnP1), 1);
    Cp3Layout(4, true);
    m_inst->rPriv.boPhaseReached = true;
    CyclePump pump(m_inst.get(), 64);
    ASSERT_TRUE(pump.start());
    host::vclockAdvance(3);
    const size_t nBefore = pump.records().size();
    const TASK_ID tid = taskNameToId("tS3CyclePump");
    ASSERT_NE(tid, TASK_ID_ERROR);
    ASSERT_EQ(taskSuspend(tid), OK);
    host::vclockAdvance(4);
    ASSERT_EQ(taskResume(tid), OK);
    host::vclockAdvance(1);
    pump.stop();
    const std::vector<CyclePump::Record> r = pump.records();
    ASSERT_GE(nBefore, 1u);
    // One run for the held-off cycles, one for the last tick's.
    EXPECT_EQ(r.size(), nBefore + 2);
    for (size_t i = 0; i < r.size(); ++i) EXPECT_EQ(r[i].ulReadAT, 0u) << i;
  });
}

TEST_F(CyclePumpTest, NoCycleNoWakeUp) {
  InTask([&] {
    Bring();
    CyclePump pump(m_inst.get(), 8);
    ASSERT_TRUE(pump.start());
    host::vclockAdvance(5);  // the core's timer is off
    pump.stop();
    EXPECT_TRUE(pump.records().empty());
  });
}

}  // namespace

namespace {

// On the real clock the tick hook, the core and the pump task meet with
// the timing the virtual clock hides: every cycle is still seen once, in
// order, and no telegram goes missing.
TEST_F(CyclePumpTest, RealClockCyclesFollowTheCore) {
  if (host::kernelClockMode() != host::ClockMode::Real) { GTEST_SKIP() << "needs the real clock"; }
  m_core->setPeer(1, &m_slaves);
  m_core->setPeer(2, &m_slaves);
  InTask([&] {
    Bring();
    Cp3Config();
    m_inst->rConfiguration.usAllowedLosses = 0;
    m_inst->usQSMD_Topology = QSMD_TOPOLOGY_LINE_P1;
    Cp3Layout(4, true);
    CyclePump pump(m_inst.get(), 256);
    ASSERT_TRUE(pump.start());
    taskDelay(3);
    m_inst->rPriv.boPhaseReached = true;
    const uint64_t ullFrom = pump.cycles();
    taskDelay(20);
    pump.stop();
    const std::vector<CyclePump::Record> r = pump.records();
    ASSERT_GE(r.size(), 10u);
    for (size_t i = 0; i < r.size(); ++i) {
      ASSERT_EQ(r[i].ullCycle, i);
      if (r[i].ullCycle > ullFrom) {
        EXPECT_EQ(r[i].ulReadAT, 0u) << i;
      }
    }
    EXPECT_LE(r.size(), m_core->cycles());
  });
}

}  // namespace
