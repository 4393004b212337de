#pragma once
// A small board class over the controller object, as the board variants
// derive theirs, and a fixture with a fresh diagnosis manager (its task
// not started, so messages stay queued for the test), a temporary card
// and recording neighbours.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Board.h"
#include "Diag.h"
#include "Global.h"
#include "DiagPropertiesContr.h"
#include "ErrorController.h"
#include "Kel7Par.h"
#include "Quorvane.h"
#include "card.h"
#include "kernelHost.h"
#include "msgQLib.h"
#include "sysLib.h"
#include "taskLib.h"
#include "tickLib.h"

namespace quorvanetest {

inline std::vector<std::string>& calls() {
  static std::vector<std::string> v;
  return v;
}

inline const UserError kBoardErrors[32] = {
    {9, CL_Diag::kCodeSoftwareError, nullptr, NON_BLOCKING_ERROR, 1, GLOBAL_MSG_TYPE_DEFAULT},
    {11, CL_Diag::kCodeSoftwareError, nullptr, NON_BLOCKING_ERROR, 1, GLOBAL_MSG_TYPE_DEFAULT},
    {12, 0, nullptr, END_OF_ERROR_TABLE, 0, GLOBAL_MSG_TYPE_DEFAULT},
};

class TestBoard : public CL_Quorvane {
 public:
  explicit TestBoard(bool bErrorController = true) : CL_Quorvane(kLogAdr, "QUORVANE") {
    if (bErrorController) m_pError = new CL_ErrorController(kBoardErrors, kLogAdr);
  }
  ~TestBoard() override { delete m_pError; }
  const char* GetTypeName() override { return "TESTBOARD"; }
  uintptr_t GetSerconRegBaseAddress() override { return 0; }
  uintptr_t GetSerconDPMBaseAddress() override { return 0; }
  int GetSerconIRQ() override { return 0; }
  void ResetHardware() override {
    m_ulResetTick = tickGet();
    calls().push_back("ResetHardware");
  }
  CL_ErrorController* GetErrorControllerBaseRef() override { return m_pError; }

  CL_ErrorController* m_pError = nullptr;
  ULONG m_ulResetTick = 0;
};

// Registered parameters of an object.
inline int CountPar(const CL_Kel7ObjMitPar& o) {
  int n = 0;
  for (int i = 0; i < o.m_lMaxParAnzahl; ++i)
    if (o.m_pInstanzTab[i] != nullptr) ++n;
  return n;
}

inline std::vector<S_DiagMessage> TakeMessages() {
  std::vector<S_DiagMessage> v;
  S_DiagMessage st;
  while (g_pDiag != nullptr && msgQReceive(g_pDiag->GetMsgQueue(), reinterpret_cast<char*>(&st), sizeof st,
                                           NO_WAIT) == static_cast<ssize_t>(sizeof st))
    v.push_back(st);
  return v;
}

class QuorvaneFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!host::kernelStarted()) host::kernelStart(host::ClockMode::Virtual);
    calls().clear();
    CL_QuorvaneNeighbours::ClearAll();
    g_ulKel7TestSwitch = 0;
    CL_Quorvane::m_ulInt0StartTsc = 0;
    CL_Quorvane::m_bSercosSyncState = false;
    SetHwType(GLOBAL_HW_TYPE_0);
    SetHwSubType(GLOBAL_HW_SUBTYPE_NONE);
    char tmpl[] = "/tmp/talo4-quorvane-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    m_dir = tmpl;
    ASSERT_TRUE(host::cardSetRoot(m_dir.c_str()));
    host::runInTaskFn([this] {
      sysClkRateSet(4000);
      if (g_pDiagPropertiesContr == nullptr) m_pContr = new CL_DiagPropertiesContr();
      CL_Diag::Create();
    });
  }
  void TearDown() override {
    host::runInTaskFn([this] {
      delete m_pBoard;
      m_pBoard = nullptr;
      delete g_pDiag;
      delete m_pContr;
    });
    CL_QuorvaneNeighbours::ClearAll();
    CL_Kel7Identifizierbar::m_pObjVerwRegistry = nullptr;
    if (m_pSimBoard != nullptr) { EXPECT_TRUE(m_pSimBoard->takeViolations().empty()); }
    m_pSimBoard.reset();
    g_lHwAdrBaseKel7 = 0;
    g_ulKel7TestSwitch = 0;
    std::filesystem::remove_all(m_dir);
  }
  template <class F>
  void InTask(F&& f, int lPriority = 100) {
    host::runInTaskFn(std::forward<F>(f), lPriority);
  }
  TestBoard* Board(bool bErrorController = true) {
    InTask([&] { m_pBoard = new TestBoard(bErrorController); });
    return m_pBoard;
  }
  // Moves the clock: virtual ticks, or a sleep on the real clock.
  static void Advance(ULONG ulTicks) {
    if (host::kernelClockMode() == host::ClockMode::Virtual)
      host::vclockAdvance(ulTicks);
    else
      taskDelay(static_cast<_Vx_ticks_t>(ulTicks));
  }
  // Runs f in a task of the priority while the test's task moves the
  // virtual clock, calling onTick after each tick; the ticks it took.
  template <class F, class T = void (*)()>
  ULONG RunWithClock(F&& f, int lPriority = 120, T onTick = [] {}) {
    struct Job {
      F* pf;
      volatile bool bDone;
    } job{&f, false};
    ULONG ulTicks = 0;
    InTask([&] {
      const ULONG ulStart = tickGet();
      taskSpawn("tJob", lPriority, VX_FP_TASK, 64 * 1024, reinterpret_cast<FUNCPTR>(+[](Job* p) {
                  (*p->pf)();
                  p->bDone = true;
                  return 0;
                }),
                reinterpret_cast<_Vx_usr_arg_t>(&job));
      while (!job.bDone) {
        Advance(1);
        onTick();
      }
      ulTicks = tickGet() - ulStart;
    });
    return ulTicks;
  }
  // The simulated board of hardware type 0, its NVRAM file on the card;
  // the register window's global points into it.
  ::Board* SimBoard() {
    m_pSimBoard = ::Board::create(*boardVariant(0), CardFile("nvram.bin").c_str());
    if (m_pSimBoard != nullptr) g_lHwAdrBaseKel7 = static_cast<uint32_t>(m_pSimBoard->isaWindowBase());
    return m_pSimBoard.get();
  }
  std::string CardFile(const char* pcName) const { return m_dir + "/" + pcName; }

  std::string m_dir;
  TestBoard* m_pBoard = nullptr;
  std::unique_ptr<::Board> m_pSimBoard;
  CL_DiagPropertiesContr* m_pContr = nullptr;
};

}  // namespace quorvanetest
