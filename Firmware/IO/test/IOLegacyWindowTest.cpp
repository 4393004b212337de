// The interrupt inputs and the measuring-input group of the legacy
// register window, over a memory block that stands for the window: the
// interrupt routine releases the waiters of the flagged inputs and of any
// input and wakes the task that clears the flags; enabling needs the
// board's function; the group reads the window's word.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "IODigInIrqContr.h"
#include "IODigMessInGrp.h"
#include "IODigOutGrpBase.h"
#include "IODigOutGrpBaseContr.h"
#include "Kel7Identifizierbar.h"
#include "QuorvaneTestBoard.h"
#include "semLib.h"
#include "taskLib.h"

namespace {

using quorvanetest::QuorvaneFixture;
using quorvanetest::TakeMessages;

constexpr uint32_t kWindowBytes = 0x8000;

// A task waiting on a semaphore: the result of its take, -2 while waiting.
struct Waiter {
  SEM_ID pSem;
  volatile int lResult;
};

int Wait(Waiter* p) {
  p->lResult = semTake(p->pSem, WAIT_FOREVER) == OK ? 0 : -1;
  return 0;
}

class LegacyWindow : public QuorvaneFixture {
 protected:
  void SetUp() override {
    QuorvaneFixture::SetUp();
    m_pWindow.reset(new uint8_t[kWindowBytes]());
    g_lHwAdrBaseKel7 = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(m_pWindow.get()));
  }
  void TearDown() override {
    InTask([this] { m_pContr.reset(); });
    QuorvaneFixture::TearDown();
  }
  uint16_t& Reg(uint32_t ulOff) { return *reinterpret_cast<uint16_t*>(m_pWindow.get() + ulOff); }
  void Make() {
    InTask([this] { m_pContr = std::make_unique<CL_IODigInIrqContr>(5); });
  }
  // A waiter task above the test's priority, pending on the semaphore.
  Waiter* WaitOn(SEM_ID pSem) {
    m_vWaiters.push_back(std::make_unique<Waiter>(Waiter{pSem, -2}));
    Waiter* p = m_vWaiters.back().get();
    InTask([p] {
      taskSpawn("tWait", 50, 0, 16384, reinterpret_cast<FUNCPTR>(Wait), reinterpret_cast<_Vx_usr_arg_t>(p));
    });
    return p;
  }

  std::unique_ptr<uint8_t[]> m_pWindow;
  std::unique_ptr<CL_IODigInIrqContr> m_pContr;
  std::vector<std::unique_ptr<Waiter>> m_vWaiters;
};

}  // namespace

TEST_F(LegacyWindow, TheInterruptReleasesTheFlaggedInputsAndAnyInputAndTheTaskClearsTheFlags) {
  struct Case {
    uint16_t uwFlags;
    bool abReleased[4];
  } const aCases[] = {
      {0x0005, {true, false, true, false}},
      {0x0000, {false, false, false, false}},
      {0x000F, {true, true, true, true}},
      // Flags above the four inputs release no input of their own.
      {0x00F2, {false, true, false, false}},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.uwFlags);
    Make();
    ASSERT_NE(TASK_ID_ERROR, m_pContr->m_tidInIrq);
    std::vector<Waiter*> vIn;
    // Two waiters per semaphore: a flush releases every one.
    for (int n = 0; n < 4; n++)
      for (int k = 0; k < 2; k++) vIn.push_back(WaitOn(m_pContr->GetInputSem(n)));
    Waiter* pAny[2] = {WaitOn(m_pContr->GetAnyInputSem()), WaitOn(m_pContr->GetAnyInputSem())};
    Reg(CL_IODigInIrqContr::kRegFlags) = c.uwFlags;
    InTask([this] { CL_IODigInIrqContr::IRQHandler(m_pContr.get()); });
    for (int n = 0; n < 4; n++)
      for (int k = 0; k < 2; k++) EXPECT_EQ(c.abReleased[n] ? 0 : -2, vIn[2 * n + k]->lResult) << n;
    EXPECT_EQ(0, pAny[0]->lResult);
    EXPECT_EQ(0, pAny[1]->lResult);
    // The handler leaves the flags; the task, woken once, cleared them and
    // waits for the next give.
    EXPECT_EQ(0, Reg(CL_IODigInIrqContr::kRegFlags));
    EXPECT_EQ(ERROR, semTake(m_pContr->m_pSemTask, NO_WAIT));
    Reg(CL_IODigInIrqContr::kRegFlags) = 0x0001;
    InTask([] { Advance(2); });
    EXPECT_EQ(0x0001, Reg(CL_IODigInIrqContr::kRegFlags));
    // Deleting the controller releases the rest with an error and ends the task.
    const TASK_ID tid = m_pContr->m_tidInIrq;
    InTask([this] { m_pContr.reset(); });
    for (Waiter* p : vIn) EXPECT_NE(-2, p->lResult);
    InTask([] { Advance(1); });
    EXPECT_EQ(ERROR, taskIdVerify(tid));
    m_vWaiters.clear();
  }
}

TEST_F(LegacyWindow, EnablingNeedsTheBoardsFunction) {
  Make();
  struct Case {
    uint16_t uwConfig;
    bool bEnabled;
  } const aCases[] = {{0x0FFF, false}, {0x0000, false}, {0x1000, true}, {0x8000, true}};
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.uwConfig);
    Reg(CL_IODigInIrqContr::kRegConfig) = c.uwConfig;
    Reg(CL_IODigInIrqContr::kRegEnable) = 0;
    m_pContr->m_uwEnableMask = 0;
    Reg(CL_IODigInIrqContr::kRegFlags) = 0x0003;
    int32_t lResult = -9;
    InTask([&] { lResult = m_pContr->EnableIrqOfInput(3, true, 0x06010000); });
    const std::vector<S_DiagMessage> v = TakeMessages();
    if (c.bEnabled) {
      EXPECT_EQ(0, lResult);
      EXPECT_EQ(0x0008, Reg(CL_IODigInIrqContr::kRegEnable));
      EXPECT_EQ(0, Reg(CL_IODigInIrqContr::kRegFlags));
      EXPECT_TRUE(v.empty());
    } else {
      EXPECT_EQ(0, Reg(CL_IODigInIrqContr::kRegEnable));
      EXPECT_EQ(0x0003, Reg(CL_IODigInIrqContr::kRegFlags));
      ASSERT_EQ(1u, v.size());
      EXPECT_EQ(184, v[0].lCode);
      EXPECT_EQ(0x06010000, CL_Kel7Identifizierbar::StLogicalAddressToLogAdr(v[0].stSource));
      EXPECT_STREQ("Enable", v[0].acText);
    }
  }
  // Disabling clears the bit whatever the board; other inputs stay.
  Reg(CL_IODigInIrqContr::kRegConfig) = 0x1000;
  InTask([this] {
    EXPECT_EQ(0, m_pContr->EnableIrqOfInput(0, true, 0));
    EXPECT_EQ(0, m_pContr->EnableIrqOfInput(3, false, 0));
    EXPECT_EQ(-103, m_pContr->EnableIrqOfInput(4, true, 0));
    EXPECT_EQ(-103, m_pContr->EnableIrqOfInput(-1, false, 0));
  });
  EXPECT_EQ(0x0001, Reg(CL_IODigInIrqContr::kRegEnable));
}

TEST_F(LegacyWindow, EdgeSelectionSetsAndClearsTheInputsBit) {
  Make();
  std::vector<uint16_t> vSeen;
  InTask([&] {
    m_pContr->SetEdgeOfInputIRQ(1, false);
    vSeen.push_back(Reg(CL_IODigInIrqContr::kRegEdge));
    m_pContr->SetEdgeOfInputIRQ(3, false);
    vSeen.push_back(Reg(CL_IODigInIrqContr::kRegEdge));
    m_pContr->SetEdgeOfInputIRQ(1, true);
    vSeen.push_back(Reg(CL_IODigInIrqContr::kRegEdge));
    m_pContr->SetEdgeOfInputIRQ(4, false);
    m_pContr->SetEdgeOfInputIRQ(-1, false);
    vSeen.push_back(Reg(CL_IODigInIrqContr::kRegEdge));
    m_pContr->SetEdgeOfInputIRQ(3, true);
    vSeen.push_back(Reg(CL_IODigInIrqContr::kRegEdge));
  });
  EXPECT_EQ(vSeen, (std::vector<uint16_t>{0x0002, 0x000A, 0x0008, 0x0008, 0x0000}));
}

TEST_F(LegacyWindow, TraceLinesFollowTheTestSwitch) {
  Make();
  Reg(CL_IODigInIrqContr::kRegConfig) = 0x1000;
  std::string s;
  InTask([&] {
    testing::internal::CaptureStdout();
    m_pContr->SetEdgeOfInputIRQ(2, true);
    g_ulKel7TestSwitch = CL_IODigInIrqContr::kTestSwitchTrace;
    m_pContr->SetEdgeOfInputIRQ(2, false);
    m_pContr->EnableIrqOfInput(1, true, 0x06010000);
    m_pContr->EnableIRQ();
    m_pContr->DisableIRQ();
    g_ulKel7TestSwitch = 0;
    s = testing::internal::GetCapturedStdout();
  });
  EXPECT_EQ(
      "CL_IODigInIrqContr::SetEdgeOfInputIRQ(lNo=2 ,bPosEdge=false)\n"
      "CL_IODigInIrqContr::EnableIrqOfInput(lNo=1 ,bEnable=true, lLogAdr=0x6010000 )\n"
      "- HW_SCR_EXT_FCT_IN_IRQ == OK\n"
      "ICL_IODigInIrqContr::EnableIRQ() m_lIrq=0x5\n"
      "ICL_IODigInIrqContr::DisableIRQ() m_lIrq=0x5\n",
      s);
}

TEST_F(LegacyWindow, MeasuringGroupReadsTheWindowsWord) {
  Reg(CL_IODigMessInGrp::kRegMessIn) = 0xA55A;
  InTask([] {
    CL_IODigMessInGrp grp;
    EXPECT_EQ(&grp, g_pIODigMessInGrp);
    EXPECT_EQ(0x06010000, grp.GibLogAdr());
    uint8_t uc = 0;
    EXPECT_EQ(0, grp.LesePar(0x06000001, &uc));
    EXPECT_EQ(0x5A, uc);
    EXPECT_EQ(0, grp.LesePar(0x06000002, &uc));
    EXPECT_EQ(0xA5, uc);
    uint16_t uw = 0;
    EXPECT_EQ(0, grp.LesePar(0x06000003, &uw));
    EXPECT_EQ(0xA55A, uw);
    // Read only: a write is refused.
    EXPECT_NE(0, grp.SchreibPar(0x06000003, &uw));
    // "Name" in the input groups' class.
    ASSERT_NE(nullptr, grp.ErmittleParInstanz(19));
    EXPECT_EQ(0x46010013, grp.ErmittleParInstanz(19)->GibLogAdr());
  });
  EXPECT_EQ(nullptr, g_pIODigMessInGrp);
}

TEST_F(LegacyWindow, TheOutputGroupBaseAndItsControllerHaveNoContent) {
  InTask([] {
    CL_IODigOutGrpBase grp;
    grp.Init();
    CL_IODigOutGrpBaseContr contr(3);
    EXPECT_EQ(&contr, g_pIODigOutGrpBaseContr);
    contr.Init();
    EXPECT_EQ(-1, contr.GibLetzteObjIndex());
  });
  EXPECT_EQ(nullptr, g_pIODigOutGrpBaseContr);
}
