// The memory supervision with pinned partition statistics, and the
// allocation-failure hook with doubles for the LEDs and the halt.
#include "GlobalMemory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Diag.h"
#include "DiagNeighbours.h"
#include "ObjVerwBootStatus.h"
#include "NvramController.h"
#include "intLib.h"
#include "kernelHost.h"
#include "memPartLib.h"
#include "msgQLib.h"
#include "sysLib.h"
#include "sysOrim.h"

namespace {

std::vector<std::string>& Calls() {
  static std::vector<std::string> v;
  return v;
}

MEM_PART_STATS Stats(unsigned long ulFree) { return MEM_PART_STATS{ulFree, 2, 3, 4, 5, 6}; }

class GlobalMemoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!host::kernelStarted()) host::kernelStart(host::ClockMode::Virtual);
    Calls().clear();
    g_ulKel7TestSwitch = 0;
    CL_DiagNeighbours::ClearAll();
    new CL_NvramController();
    host::runInTaskFn([] {
      CL_Diag::Create();
      new CL_GlobalMemory();
    });
  }
  void TearDown() override {
    host::runInTaskFn([] {
      delete g_pGlobalMemory;
      delete g_pObjVerwBootStatus;
      delete g_pDiag;
    });
    host::memPartStatsPin(nullptr);
    host::memPartStatsFail(false);
    g_ulKel7TestSwitch = 0;
    CL_GlobalMemory::m_pfnLedMemoryOut = nullptr;
    CL_GlobalMemory::m_pfnHalt = sysCpuHalt;
    delete g_pNvramController;
    CL_DiagNeighbours::ClearAll();
  }
  // One check, then a pass at the lowest priority: it runs once every
  // other task (the controller's own checking loop among them) waits, so
  // a check that loop began is through before the queue is read.
  void Step() {
    host::runInTaskFn([] { g_pGlobalMemory->TestMemoryRes(); });
    host::runInTaskFn([] {}, 255);
  }
  // The queued diagnoses as "code {source} text".
  std::vector<std::string> Messages() {
    std::vector<std::string> v;
    S_DiagMessage st;
    while (msgQReceive(g_pDiag->GetMsgQueue(), reinterpret_cast<char*>(&st), sizeof st, NO_WAIT) ==
           static_cast<ssize_t>(sizeof st)) {
      char ac[128];
      snprintf(ac, sizeof ac, "%d {%x,%x,%x} %s", st.lCode, st.stSource.ulModuleType, st.stSource.ulInstance,
               st.stSource.ulParameterId, st.acText);
      v.push_back(ac);
    }
    return v;
  }
};

TEST_F(GlobalMemoryTest, BelowTheLimitRaisesOneDiagnosisUntilAcknowledged) {
  const MEM_PART_STATS st = Stats(1023999);
  host::memPartStatsPin(&st);
  Step();
  EXPECT_EQ(Messages(), (std::vector<std::string>{"275 {82000000,1,0} free<1024000"}));
  EXPECT_TRUE(g_pGlobalMemory->GetOutOfMemoryIsSet());
  EXPECT_EQ(g_pGlobalMemory->GetPartStatsByError().numBytesFree, 1023999u);
  EXPECT_EQ(g_pGlobalMemory->GetPartStatsByError().maxBytesAlloc, 6u);
  Step();
  Step();
  EXPECT_EQ(Messages(), std::vector<std::string>{});
  // The diagnosis' acknowledgement reaches the supervision.
  ASSERT_NE(CL_DiagNeighbours::m_pfnGlobalMemoryResetDiag, nullptr);
  CL_DiagNeighbours::m_pfnGlobalMemoryResetDiag();
  EXPECT_FALSE(g_pGlobalMemory->GetOutOfMemoryIsSet());
  EXPECT_EQ(g_pGlobalMemory->GetPartStatsByError().numBytesFree, 0u);
  Step();
  EXPECT_EQ(Messages().size(), 1u);
}

TEST_F(GlobalMemoryTest, AtTheLimitOrWithLimitZeroNothingIsRaised) {
  MEM_PART_STATS st = Stats(1024000);
  host::memPartStatsPin(&st);
  Step();
  EXPECT_TRUE(Messages().empty());
  gMemSetWaLim(0);
  EXPECT_EQ(g_pGlobalMemory->GetWarningLimit(), 0u);
  st = Stats(0);
  host::memPartStatsPin(&st);
  Step();
  EXPECT_TRUE(Messages().empty());
}

TEST_F(GlobalMemoryTest, FailingStatisticsAreReportedOnlyUnderTheTestSwitch) {
  host::memPartStatsFail(true);
  Step();
  EXPECT_TRUE(Messages().empty());
  EXPECT_FALSE(g_pGlobalMemory->GetOutOfMemoryIsSet());
  g_ulKel7TestSwitch = CL_GlobalMemory::kTestSwitchOutOfMemory;
  Step();
  Step();
  EXPECT_EQ(Messages(), (std::vector<std::string>{"275 {82000000,1,0} memPartInfoGet"}));
  testing::internal::CaptureStdout();
  EXPECT_EQ(GlobalMemoryShow(), 0);
  std::string sOut = testing::internal::GetCapturedStdout();
  EXPECT_NE(sOut.find("KEL7_TEST_SWITCH_OUT_OF_MEMORY = true\n"), std::string::npos) << sOut;
  EXPECT_NE(sOut.find("m_bOutOfMemoryIsSet            = true\n"), std::string::npos) << sOut;
  EXPECT_NE(sOut.find("m_ulWarningLimit               = 1024000\n"), std::string::npos) << sOut;
}

TEST_F(GlobalMemoryTest, WithoutDiagnosisManagerNothingIsRaised) {
  host::runInTaskFn([] {
    delete g_pDiag;
    g_pDiag = nullptr;
  });
  const MEM_PART_STATS st = Stats(10);
  host::memPartStatsPin(&st);
  Step();
  EXPECT_FALSE(g_pGlobalMemory->GetOutOfMemoryIsSet());
}

TEST_F(GlobalMemoryTest, TheTaskStepsTenTimesASecond) {
  EXPECT_NE(g_pGlobalMemory->GetTaskId(), TASK_ID_NULL);
  const MEM_PART_STATS st = Stats(100);
  host::memPartStatsPin(&st);
  // Its first step ran at its spawn; the next comes a tenth of a second on.
  host::runInTaskFn([] { host::vclockAdvance(sysClkRateGet() / 10 + 1); }, 10);
  EXPECT_TRUE(g_pGlobalMemory->GetOutOfMemoryIsSet());
  EXPECT_EQ(Messages().size(), 1u);
}

TEST_F(GlobalMemoryTest, TheRealStatisticsCountTheHeap) {
  MEM_PART_STATS st{};
  EXPECT_EQ(memPartInfoGet(memSysPartId, &st), OK);
  EXPECT_GT(st.numBytesFree, 1024000u);
  EXPECT_GT(st.numBlocksAlloc, 0u);
  EXPECT_GE(st.maxBytesAlloc, st.numBytesAlloc);
  EXPECT_GE(st.numBytesFree, st.maxBlockSizeFree);
  EXPECT_EQ(memPartInfoGet(memSysPartId, nullptr), ERROR);
  // A block given back leaves its mark in the peak.
  void* p = malloc(8u << 20);
  ASSERT_NE(p, nullptr);
  MEM_PART_STATS stHeld{};
  EXPECT_EQ(memPartInfoGet(memSysPartId, &stHeld), OK);
  // Other threads of the test process allocate and free meanwhile: allow
  // them a little.
  EXPECT_GE(stHeld.numBytesAlloc + (64u << 10), st.numBytesAlloc + (8u << 20));
  free(p);
  MEM_PART_STATS stAfter{};
  EXPECT_EQ(memPartInfoGet(memSysPartId, &stAfter), OK);
  EXPECT_LT(stAfter.numBytesAlloc, stHeld.numBytesAlloc);
  EXPECT_GE(stAfter.maxBytesAlloc, stHeld.numBytesAlloc);
}

TEST_F(GlobalMemoryTest, TheHookShowsTheLedsThenMarksTheBootStateThenHalts) {
  EXPECT_EQ(g_pMallocFunc, GlobalMemorySetOutCode);
  host::runInTaskFn([] { new CL_ObjVerwBootStatus(); });
  CL_GlobalMemory::m_pfnLedMemoryOut = [] {
    Calls().push_back("MemoryOut state " + std::to_string(*g_pNvramController->m_pwNvramBootState));
  };
  CL_GlobalMemory::m_pfnHalt = [] {
    char ac[64];
    snprintf(ac, sizeof ac, "Halt state %x crc %x", *g_pNvramController->m_pwNvramBootState,
             *g_pNvramController->m_pwNvramBootStateCRC);
    Calls().push_back(ac);
    intCpuUnlock(0);  // the halted task must not keep the lock in a test
  };
  // A failed allocation from the system partition reaches the hook.
  host::runInTaskFn([] {
    host::memPartAllocFailNext();
    EXPECT_EQ(memPartAlloc(memSysPartId, 100), nullptr);
  });
  char acHalt[64];
  snprintf(acHalt, sizeof acHalt, "Halt state f0f0 crc %x", CL_ObjVerwBootStatus::Crc(0xF0F0));
  EXPECT_EQ(Calls(), (std::vector<std::string>{"MemoryOut state 61166", acHalt}));
  // Only the next one failed.
  host::runInTaskFn([] {
    void* p = memPartAlloc(memSysPartId, 100);
    EXPECT_NE(p, nullptr);
    memPartFree(memSysPartId, static_cast<char*>(p));
  });
}

TEST_F(GlobalMemoryTest, DestroyedItLeavesNoHookNorNeighbour) {
  host::runInTaskFn([] { delete g_pGlobalMemory; });
  EXPECT_EQ(g_pGlobalMemory, nullptr);
  EXPECT_EQ(g_pMallocFunc, nullptr);
  EXPECT_EQ(CL_DiagNeighbours::m_pfnGlobalMemoryResetDiag, nullptr);
  gMemSetWaLim(5);
  EXPECT_EQ(GlobalMemoryShow(), 0);
}

}  // namespace
