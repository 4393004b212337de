// The master object on a simulated type-0 board: its parameters, the
// bring-up of the master core and the bookkeeping without slaves.
#include "Sercos3.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "Diag.h"
#include "ErrorController.h"
#include "ObjVerwObjektContr.h"
#include "QSMDFixture.h"
#include "Quorvane.h"
#include "QuorvanePCIntContrEnable.h"
#include "Sercos3App.h"
#include "Sercos3BringUp.h"
#include "Sercos3IntRoutines.h"
#include "Sercos3Interrupt.h"
#include "Sercos3SlaveList.h"
#include "sysOrim.h"
#include "intLib.h"
#include "msgQLib.h"
#include "taskLib.h"

namespace {

// The size of the next allocation of the calling task to fail; 0 while
// none is to fail.
thread_local std::size_t t_ulFailSize = 0;

}  // namespace

// Makes an allocation fail where a test asks. Weak: a build that brings
// its own operator new keeps it, and the test that needs this one skips.
__attribute__((weak)) void* operator new(std::size_t n) {
  if (t_ulFailSize != 0 && n == t_ulFailSize) {
    t_ulFailSize = 0;
    throw std::bad_alloc();
  }
  void* p = std::malloc(n == 0 ? 1 : n);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

namespace {

using Controller = Sercos3TestController;

// Stands for the object registry where only its existence counts.
alignas(8) char s_acRegistry[64];

class Sercos3Master : public QsmdBoard {
 protected:
  void SetUp() override {
    QsmdBoard::SetUp();
    // The board's PCI scan found the FPGA at this window.
    m_lSavedBase = g_iOrimDevBaseAddr1;
    m_lSavedFind = g_iOrimPciFindDeviceMx03;
    g_iOrimDevBaseAddr1 = static_cast<int32_t>(m_bar1);
    g_iOrimPciFindDeviceMx03 = 0;
    InTask([&] { m_pMaster = std::make_unique<CL_Sercos3>(S_LogicalAddress{0x8086, 0, 0}); });
  }
  void TearDown() override {
    InTask([&] {
      m_pMaster.reset();
      m_pController.reset();
      delete g_pDiag;
    });
    g_pObjVerwObjektContr = nullptr;
    CL_ObjVerwObjektContr::s_lSercosCycleTimeNs = 1000000;
    g_ulKel7TestSwitch1 = 0;
    g_iOrimDevBaseAddr1 = m_lSavedBase;
    g_iOrimPciFindDeviceMx03 = m_lSavedFind;
    QsmdBoard::TearDown();
  }
  int32_t ReadInt(int lId) {
    int32_t l = 0;
    EXPECT_EQ(m_pMaster->LesePar(Par(lId), &l), 0);
    return l;
  }
  std::string ReadText(int lId) {
    char ac[64] = {};
    EXPECT_EQ(m_pMaster->LesePar(Par(lId), ac), 0);
    return ac;
  }
  int Par(int lId) const { return static_cast<int>((static_cast<uint32_t>(m_pMaster->GibLogAdr()) & 0xFF000000u) | static_cast<uint32_t>(lId)); }
  int32_t BringUp() { return Sercos3BringUpOnVirtualClock(m_pMaster.get()); }

  // The diagnosis messages queued so far (no diagnosis task takes them).
  std::vector<S_DiagMessage> Messages() {
    std::vector<S_DiagMessage> v;
    if (g_pDiag == nullptr) return v;
    S_DiagMessage m{};
    while (msgQReceive(g_pDiag->GetMsgQueue(), reinterpret_cast<char*>(&m), sizeof m, NO_WAIT) == sizeof m)
      v.push_back(m);
    return v;
  }

  std::unique_ptr<CL_Sercos3> m_pMaster;
  std::unique_ptr<Controller> m_pController;
  int32_t m_lSavedBase = 0;
  int32_t m_lSavedFind = 0;
};

}  // namespace

TEST_F(Sercos3Master, ConstructionSetsTheParametersDefaults) {
  EXPECT_EQ(g_pSercos3, m_pMaster.get());
  EXPECT_EQ(static_cast<uint32_t>(m_pMaster->GibLogAdr()) & 0xFFFF0000u, 0x86010000u);
  EXPECT_EQ(ReadInt(0x01), 1000000);
  EXPECT_EQ(ReadInt(0x03), 0);
  EXPECT_EQ(ReadInt(0x0D), 4);
  EXPECT_EQ(ReadInt(0x0E), 0);
  EXPECT_EQ(ReadText(0x8E), "SERC3");
  uint8_t uc = 0;
  EXPECT_EQ(m_pMaster->LesePar(Par(0x8F), &uc), 0);
  EXPECT_EQ(uc, 1);
  uint16_t uw = 0;
  EXPECT_EQ(m_pMaster->LesePar(Par(0x90), &uw), 0);
  EXPECT_EQ(uw, 1);
  EXPECT_EQ(m_pMaster->LesePar(Par(0xD7), &uw), 0);
  EXPECT_EQ(uw, 0);
  EXPECT_EQ(m_pMaster->LesePar(Par(0xDD), &uw), 0);
  EXPECT_EQ(uw, 576);
  EXPECT_EQ(ReadText(0xD8), "172.20.0.0");
  EXPECT_EQ(ReadText(0xD9), "172.20.0.1");
  EXPECT_EQ(ReadText(0xDA), "255.255.252.0");
  EXPECT_EQ(ReadText(0xDB), "no static adresses");
  EXPECT_EQ(ReadText(0xDC), "172.20.0.2-172.20.3.240");
  EXPECT_NE(g_pSercos3App, nullptr);
  // The applications wait for the first run-up from the start.
  EXPECT_TRUE(g_pSercos3App->m_bFirstStartupInProgress);
}

TEST_F(Sercos3Master, RangesRefuseValuesOutside) {
  struct Case {
    int lId;
    int32_t lValue;
    int iSize;
    bool bAccepted;
  };
  const Case aCases[] = {
      {0x01, 999999, 4, false}, {0x01, 4000001, 4, false}, {0x01, 4000000, 4, true},
      // The IP channel: what the longest cycle can carry, no more.
      {0x90, 4000, 2, false},   {0x90, 3977, 2, false},    {0x90, 3976, 2, true},
      // The MTU: what the timing takes.
      {0xDD, 1501, 2, false},   {0xDD, 1500, 2, true},     {0xDD, 45, 2, false},
      {0xDD, 0, 2, false},      {0xD7, 1008, 2, false},    {0xD7, 1007, 2, true},
      {0x0D, 0, 4, true},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.lId);
    SCOPED_TRACE(c.lValue);
    uint8_t ab[4] = {};
    std::memcpy(ab, &c.lValue, c.iSize);
    const int32_t l = m_pMaster->SchreibPar(Par(c.lId), ab);
    if (c.bAccepted)
      EXPECT_EQ(l, 0);
    else
      EXPECT_NE(l, 0);
  }
  EXPECT_EQ(m_pMaster->m_lCycleTimeNs, 4000000);
  // A refused write keeps the value before it.
  EXPECT_EQ(m_pMaster->m_uwNRTChannelMTU, 1500);
  EXPECT_EQ(m_pMaster->m_uwPChannelBandwidth, 3976);
  const uint16_t uw46 = 46;
  EXPECT_EQ(m_pMaster->SchreibPar(Par(0xDD), const_cast<uint16_t*>(&uw46)), 0);
  EXPECT_EQ(m_pMaster->m_uwNRTChannelMTU, 46);
  // PhaseSet goes through the application, which takes a target above
  // 4 as 0 (shut the bus down).
  const uint32_t ulFour = 4, ulSeven = 7;
  EXPECT_EQ(m_pMaster->SchreibPar(Par(0x0D), const_cast<uint32_t*>(&ulFour)), 0);
  EXPECT_EQ(g_pSercos3App->m_ulPhaseSet, 4u);
  EXPECT_EQ(m_pMaster->SchreibPar(Par(0x0D), const_cast<uint32_t*>(&ulSeven)), 0);
  EXPECT_EQ(g_pSercos3App->m_ulPhaseSet, 0u);
}

TEST_F(Sercos3Master, BringsTheCoreUp) {
  InTask([&] {
    m_pController = std::make_unique<Controller>();
    m_pMaster->InitAfterNewObject();
  });
  ASSERT_EQ(BringUp(), 0);
  EXPECT_TRUE(m_pMaster->IsSerconInitialised());
  EXPECT_EQ(g_pQSMD_InstanceForNrtDriver, &m_pMaster->m_QSMD_Instance);
  EXPECT_EQ(m_pMaster->m_ulTimer0Ns, 650000u);
  EXPECT_EQ(m_pMaster->m_ulTimer0Us, 650u);
  EXPECT_EQ(m_pMaster->m_rHwInit.ulQSMD_CycleTimeP0_P2, 1000000u);
  EXPECT_EQ(m_pMaster->m_rHwInit.ulQSMD_IPChannelTime, 300u);
  EXPECT_EQ(m_pMaster->m_rHwInit.usQSMD_IP_MTU_P34, 576);
  EXPECT_EQ(m_pMaster->m_rHwInit.boHotPlug, 0u);
  EXPECT_EQ(m_pMaster->m_rHwInit.boPciMode, 1u);
  InTask([&] {
    EXPECT_EQ(core().read32(SimSercos3Core::kIntEnable0) & 0xFFFFu, 0x0301u);
    // CON_CLK on (bit 8) with option A (bit 10), not option B (bit 9).
    const uint32_t ulTimer = core().read32(SimSercos3Core::kTimerControl);
    EXPECT_EQ(ulTimer & 0x700u, 0x500u);
    // The board passes the core's INT0 and its DMA engine's interrupt on.
    EXPECT_EQ(fpga().read32(SimBoardFpga::kIntEnable) & 0x81u, 0x81u);
  });
  // Both PHYs advertise 100 Mbit/s and negotiate (0x3300; the restart
  // bit clears itself).
  for (int lPhy : {1, 2}) {
    EXPECT_EQ(m_core->phyReg(lPhy, 4), 0x0181) << lPhy;
    EXPECT_EQ(m_core->phyReg(lPhy, 0) & 0xFDFF, 0x3100) << lPhy;
  }
}

TEST_F(Sercos3Master, TestSwitchesChooseCycleAndDma) {
  g_ulKel7TestSwitch1 = (1u << 20) | (1u << 18);
  InTask([&] { m_pMaster->InitAfterNewObject(); });
  ASSERT_EQ(BringUp(), 0);
  EXPECT_EQ(m_pMaster->m_rHwInit.ulQSMD_CycleTimeP0_P2, 2000000u);
  EXPECT_EQ(m_pMaster->m_rHwInit.boPciMode, 0u);
  EXPECT_NE(m_pMaster->GetErrorController()->m_ulErrorState & (1u << 9), 0u);
}

TEST_F(Sercos3Master, BookkeepingWithoutSlaves) {
  EXPECT_EQ(m_pMaster->AddSlave(nullptr), -462);
  EXPECT_EQ(m_pMaster->RemoveSlave(nullptr), -462);
  m_pMaster->SetFixSercosAddress(511);
  EXPECT_EQ(m_pMaster->GetFixSercosAddress(511), 1);
  m_pMaster->SetFixSercosAddress(512);
  EXPECT_EQ(m_pMaster->GetFixSercosAddress(512), 0);
  m_pMaster->ResetFixSercosAddresses();
  EXPECT_EQ(m_pMaster->GetFixSercosAddress(511), 0);
  EXPECT_EQ(m_pMaster->SetDeviceControlBits(0x800), -473);
  m_pMaster->m_lRecognizedDevices = 3;
  EXPECT_EQ(m_pMaster->SetDeviceControlBits(0x800), 0);
  for (int i = 0; i < 4; i++) EXPECT_EQ(m_pMaster->m_QSMD_Instance.arDevControl[i], i < 3 ? 0x800 : 0) << i;
  EXPECT_EQ(m_pMaster->ClearDeviceControlBits(0x800), 0);
  EXPECT_EQ(m_pMaster->m_QSMD_Instance.arDevControl[0], 0);
  EXPECT_EQ(m_pMaster->ServiceChannelDisable(), 0);
  EXPECT_EQ(m_pMaster->GetSlaveFromTAdr(1), nullptr);
  // The master's configuration information takes the save; a name in no
  // folder of the card cannot be opened.
  ASSERT_NE(m_pMaster->m_pConfigInfo, nullptr);
  EXPECT_EQ(m_pMaster->ConfigInfoSave("NODIR/x"), -485);
}

// Before the core is up the master's cycle interrupt entry only counts;
// afterwards it runs the cycle routine on the master's driver instance,
// which finds nothing pending here and says so.
TEST_F(Sercos3Master, CycleInterruptEntryRunsOnTheInstanceOnceTheCoreIsUp) {
  InTask([&] { m_pMaster->InitAfterNewObject(); });
  ASSERT_NE(g_pSercos3Interrupt, nullptr);
  auto interrupt = [&] {
    InTask([&] {
      const int lKey = intLock();
      Sercos3_InterruptHandler(g_pSercos3Interrupt);
      intUnlock(lKey);
    });
  };
  uint32_t ulCount = g_S3Int0Count;
  uint32_t ulNotSupported = g_S3IntNotSupportedCount;
  interrupt();
  EXPECT_EQ(g_S3Int0Count, ulCount + 1);
  EXPECT_EQ(g_S3IntNotSupportedCount, ulNotSupported);
  ASSERT_EQ(BringUp(), 0);
  InTask([&] { core().write32(SimSercos3Core::kIntEnable0, 0); });
  ulCount = g_S3Int0Count;
  ulNotSupported = g_S3IntNotSupportedCount;
  interrupt();
  EXPECT_EQ(g_S3IntNotSupportedCount, ulNotSupported + 1);
}

// Without the board's Sercos window (another hardware type) nothing of a
// core is touched: the bring-up reports and fails.
TEST_F(Sercos3Master, NoSercosWindowFailsWithoutTouchingACore) {
  InTask([&] { m_pMaster->InitAfterNewObject(); });
  g_iOrimPciFindDeviceMx03 = -1;
  EXPECT_EQ(BringUp(), -1);
  EXPECT_FALSE(m_pMaster->IsSerconInitialised());
  EXPECT_NE(m_pMaster->GetErrorController()->m_ulErrorState & 1u, 0u);
  EXPECT_EQ(g_pQSMD_InstanceForNrtDriver, nullptr);
}

// Failures of the bring-up, with the texts the diagnosis shows: a DMA
// engine of another version runs without DMA and says so on bit 4; a core
// of another identification, or a registry cycle the core cannot run,
// stops it with the driver's code on bit 0.
TEST_F(Sercos3Master, BringUpFailureTable) {
  InTask([&] { m_pMaster->InitAfterNewObject(); });
  m_fpga->setDmaVersion(3);
  ASSERT_EQ(BringUp(), 0);
  EXPECT_EQ(m_pMaster->m_rHwInit.boPciMode, 0u);
  EXPECT_NE(m_pMaster->GetErrorController()->m_ulErrorState & (1u << 4), 0u);
  EXPECT_EQ(m_pMaster->GetErrorController()->m_ulErrorState & (1u << 9), 0u);
  m_fpga->setDmaVersion(2);

  struct Case {
    const char* pcWhat;
    uint32_t ulIdentification;
    int32_t lRegistryCycleNs;  // 0: no registry
    const char* pcText;
  } aCases[] = {
      {"identification", 0x1234, 0, "InitHW=10004"},
      {"registry cycle", SimSercos3Core::kIdentificationWord, 1100000, "InitHW=20018"},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.pcWhat);
    InTask([&] {
      m_pMaster.reset();
      delete g_pDiag;
      CL_Diag::Create();
      m_pMaster = std::make_unique<CL_Sercos3>(S_LogicalAddress{0x8086, 0, 0});
      m_pMaster->InitAfterNewObject();
    });
    m_core->setIdentification(c.ulIdentification);
    g_pObjVerwObjektContr = c.lRegistryCycleNs != 0 ? reinterpret_cast<CL_ObjVerwObjektContr*>(s_acRegistry) : nullptr;
    CL_ObjVerwObjektContr::s_lSercosCycleTimeNs = c.lRegistryCycleNs != 0 ? c.lRegistryCycleNs : 1000000;
    Messages();
    EXPECT_EQ(BringUp(), -1);
    EXPECT_FALSE(m_pMaster->IsSerconInitialised());
    EXPECT_EQ(g_pQSMD_InstanceForNrtDriver, nullptr);
    EXPECT_NE(m_pMaster->GetErrorController()->m_ulErrorState & 1u, 0u);
    int nText = 0;
    for (const S_DiagMessage& m : Messages()) {
      if (m.lCode != 213) continue;
      EXPECT_STREQ(m.acText, c.pcText);
      EXPECT_EQ(m.stSource.ulModuleType, 0x8086u);
      nText++;
    }
    EXPECT_EQ(nText, 1);
    g_pObjVerwObjektContr = nullptr;
  }
}

// The object registry's start-up steps: the first makes the error
// controller and drops the bus synchronisation, the last starts the
// application.
TEST_F(Sercos3Master, LifeCycleSteps) {
  EXPECT_EQ(m_pMaster->GetErrorController(), nullptr);
  CL_Quorvane::m_bSercosSyncState = true;
  InTask([&] { EXPECT_EQ(m_pMaster->InitAfterNewObject(), 0); });
  CL_ErrorController* pErrors = m_pMaster->GetErrorController();
  ASSERT_NE(pErrors, nullptr);
  EXPECT_FALSE(CL_Quorvane::m_bSercosSyncState);
  // A second call keeps the controller the first made.
  InTask([&] { EXPECT_EQ(m_pMaster->InitAfterNewObject(), 0); });
  EXPECT_EQ(m_pMaster->GetErrorController(), pErrors);
  // The table holds bits 0 to 17; those past it are unused.
  EXPECT_NE(pErrors->GetError(0), nullptr);
  EXPECT_NE(pErrors->GetError(17), nullptr);
  EXPECT_EQ(pErrors->GetError(18), nullptr);
  InTask([&] { EXPECT_EQ(m_pMaster->InitAfterIecProgLoaded(), 0); });
  // The application task exists, in its first state.
  EXPECT_EQ(g_pSercos3App->m_eState, 10u);
  InTask([] { EXPECT_NE(taskNameToId("TskSercos3App"), static_cast<TASK_ID>(ERROR)); });
  // Reset of the diagnosis clears the reported bits.
  pErrors->SetState(1u << 4);
  m_pMaster->m_bWriteCheckErrorReported = true;
  EXPECT_EQ(m_pMaster->ResetDiag(), 0);
  EXPECT_EQ(pErrors->m_ulErrorState, 0u);
  EXPECT_FALSE(m_pMaster->m_bWriteCheckErrorReported);
}

// A construction that throws part-way (an allocation fails, or the slave
// list refuses) leaves no global naming the object or what it made: every
// caller only tests g_pSercos3 for null.
TEST_F(Sercos3Master, ConstructionThatThrowsLeavesNoGlobals) {
  InTask([&] { m_pMaster.reset(); });
  bool bHooked = false;
  InTask([&] {
    t_ulFailSize = 24;
    try {
      // A call, not a new-expression: the compiler may leave those out.
      ::operator delete(::operator new(24));
    } catch (const std::bad_alloc&) {
      bHooked = true;
    }
    t_ulFailSize = 0;
  });
  if (!bHooked) { GTEST_SKIP() << "this build brings its own operator new"; }
  // The object's storage first: the failures are to hit its construction.
  void* pStorage = std::aligned_alloc(alignof(CL_Sercos3), (sizeof(CL_Sercos3) + 63) / 64 * 64);
  ASSERT_NE(pStorage, nullptr);
  struct Case {
    const char* pcWhat;
    std::size_t ulSize;
  } aCases[] = {
      {"interrupt object", sizeof(CL_Sercos3Interrupt)},
      {"application object", sizeof(CL_Sercos3App)},
      {"slave list", sizeof(CL_Sercos3SlaveList)},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.pcWhat);
    bool bThrown = false;
    InTask([&] {
      t_ulFailSize = c.ulSize;
      try {
        new (pStorage) CL_Sercos3(S_LogicalAddress{0x8086, 0, 0});
      } catch (const std::bad_alloc&) {
        bThrown = true;
      }
      t_ulFailSize = 0;
    });
    if (!bThrown) {
      ADD_FAILURE() << "no allocation of " << c.ulSize << " bytes failed";
      InTask([&] { static_cast<CL_Sercos3*>(pStorage)->~CL_Sercos3(); });
      continue;
    }
    EXPECT_EQ(g_pSercos3, nullptr);
    EXPECT_EQ(g_pSercos3Interrupt, nullptr);
    EXPECT_EQ(g_pSercos3App, nullptr);
  }
  std::free(pStorage);
}
