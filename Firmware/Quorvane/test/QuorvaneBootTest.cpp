// The boot sequence in process on the virtual clock, on a card without
// runtime settings: its boot states, its diagnosis messages, the card
// check, the last boot's report and the board-dependent steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "BootLine.h"
#include "Kel7Parameter.h"
#include "Kel7StringPar.h"
#include "Logger.h"
#include "ObjVerwObjektContr.h"
#include "ObjVerwBootStatus.h"
#include "NvramController.h"
#include "ObjVerwObjektContr.h"
#include "QuorvanePCFpga.h"
#include "QuorvaneStart.h"
#include "QuorvaneTestBoard.h"
#include "bootLine.h"
#include "card.h"
#include "ipcomSysvar.h"
#include "sysLib.h"
#include "sysOrim.h"

namespace {

using namespace quorvanetest;

int s_lWatchdog = 0;
std::vector<std::string> s_vLcd;

class QuorvaneBoot : public QuorvaneFixture {
 protected:
  void SetUp() override {
    QuorvaneFixture::SetUp();
    CL_QuorvaneStartNeighbours::ClearAll();
    // The board objects step makes the board FPGA object. The diagnosis
    // task stays off, so the test reads the boot's messages.
    CL_QuorvaneStartNeighbours::m_pfnBoardObjectsCreate = [](int32_t) { QuorvanePCFpgaCreate(); };
    CL_QuorvaneStartNeighbours::m_pfnFpgaExists = [] { return true; };
    m_pfnRegistryFpgaExists = CL_ObjVerwObjektContr::m_pfnFpgaExists;
    CL_ObjVerwObjektContr::m_pfnFpgaExists = nullptr;
    CL_QuorvaneStartNeighbours::m_pfnWatchdogEnable = [] { s_lWatchdog++; };
    s_lWatchdog = 0;
    s_vLcd.clear();
    host::chkdskResultSet(0, 0);
    host::ipcomSysvarClear();
    host::bootLineSet("fei(0,0)host:talo4 e=127.0.0.1 o=fei0");
  }
  void TearDown() override {
    InTask([] { delete g_pQuorvanePCFpga; });
    CL_ObjVerwObjektContr::m_pfnFpgaExists = m_pfnRegistryFpgaExists;
    delete g_pNvramController;
    g_iOrimDevBaseAddr2 = 0;
    g_iOrimPciFindDeviceMx03 = 0;
    CL_QuorvaneStartNeighbours::ClearAll();
    host::chkdskResultSet(0, 0);
    g_ObjVerwBootStatusPrintFState = 0;
    host::bootLineSet("fei(0,0)host:talo4 e=127.0.0.1 o=fei0");
    QuorvaneFixture::TearDown();
  }

  // The NVRAM of the board of that type with a stored boot state (0: none).
  void Board(int iHwType, uint16_t uwStored) {
    m_pSimBoard.reset();
    std::filesystem::remove(CardFile("nvram.bin"));
    // The board start's PCI search: the first FPGA on type 0, only the
    // second on type 1.
    g_iOrimPciFindDeviceMx03 = iHwType == 0 ? 0 : -1;
    g_iOrimPciFindDeviceKirsa = iHwType == 0 ? -1 : 0;
    for (int i = 0; i < (uwStored != 0 ? 2 : 1); i++) {
      m_pSimBoard.reset();
      m_pSimBoard = ::Board::create(*boardVariant(iHwType), CardFile("nvram.bin").c_str());
      ASSERT_NE(m_pSimBoard, nullptr);
      g_iOrimDevBaseAddr2 = static_cast<int32_t>(reinterpret_cast<uintptr_t>(m_pSimBoard->nvram()));
      // A board whose NVRAM file held nothing starts as after a finished
      // boot; the state is stored in the words at the end of the board's
      // segment, then the board starts on it again.
      if (i == 0 && uwStored != 0) {
        const uint16_t auw[2] = {uwStored, CL_ObjVerwBootStatus::Crc(uwStored)};
        memcpy(m_pSimBoard->nvram() + 0x7FFFC, auw, sizeof auw);
      }
    }
  }

  // Runs the boot at its task's priority; the console and the messages.
  std::string Boot() {
    g_ObjVerwBootStatusPrintFState = 1;
    testing::internal::CaptureStdout();
    RunWithClock([] { QuorvaneStart(); }, 220);
    m_vMsgs.clear();
    InTask([&] { m_vMsgs = TakeMessages(); });
    return testing::internal::GetCapturedStdout();
  }

  static std::vector<int> States(const std::string& sOut) {
    std::vector<int> v;
    std::istringstream in(sOut);
    std::string line;
    const std::string kHead = "CL_ObjVerwBootStatus::Set = ";
    while (std::getline(in, line))
      if (line.rfind(kHead, 0) == 0) v.push_back(std::stoi(line.substr(kHead.size())));
    return v;
  }

  std::vector<std::string> Texts(int lCode) const {
    std::vector<std::string> v;
    for (const S_DiagMessage& m : m_vMsgs)
      if (m.lCode == lCode) v.emplace_back(m.acText);
    return v;
  }

  std::vector<S_DiagMessage> m_vMsgs;
  bool (*m_pfnRegistryFpgaExists)() = nullptr;
};

// The boot's own states, without the registry's.
std::vector<int> WithoutRegistry(const std::vector<int>& v) {
  std::vector<int> out;
  for (int s : v)
    if (s <= 6 || s == 31 || (s >= 133 && s <= 136) || s == 0xF000) out.push_back(s);
  return out;
}

TEST_F(QuorvaneBoot, FreshBoardRunsItsStatesAndMessagesInOrder) {
  Board(0, 0);
  const std::string sOut = Boot();
  EXPECT_NE(sOut.find("QuorvaneIII ORIM GmbH Version: V01.34.01.04 Jul 12 2011 11:27:50\n"), std::string::npos);
  EXPECT_NE(sOut.find("HwType: "), std::string::npos);
  const std::vector<int> vStates = States(sOut);
  EXPECT_EQ(WithoutRegistry(vStates), (std::vector<int>{1, 31, 2, 3, 4, 5, 6, 61440}));
  // The registry's eighteen states come between 4 and 5.
  EXPECT_EQ(vStates.size(), 8u + 18u);
  ASSERT_FALSE(m_vMsgs.empty());
  EXPECT_EQ(m_vMsgs.front().lCode, 2);
  EXPECT_STREQ(m_vMsgs.front().acText, "V01.34.01.04");
  EXPECT_EQ(m_vMsgs.back().lCode, 3);
  EXPECT_STREQ(m_vMsgs.back().acText, "V01.00.00 Mx00");
  EXPECT_EQ(sysClkRateGet(), 4000);
  EXPECT_EQ(ipcom_sysvar_get_as_int0("iptcp.KeepIdle", 0), 20);
  EXPECT_EQ(ipcom_sysvar_get_as_int0("iptcp.KeepIntvl", 0), 1);
  EXPECT_EQ(ipcom_sysvar_get_as_int0("iptcp.KeepCnt", 0), 3);
  EXPECT_STREQ(g_pcEthernetContrName, "fei0");
  EXPECT_EQ(host::chkdskChecks(), 1);
  EXPECT_EQ(s_lWatchdog, 1);
  EXPECT_TRUE(Texts(155).empty());
  EXPECT_EQ(g_pObjVerwBootStatus->Get(), 0xF000);
  // Without runtime no block driver is loaded, and the console says so.
  EXPECT_NE(sOut.find("Runtime not ready: block drivers not loaded"), std::string::npos);
  // Every access by address starts at the registry the boot made; the
  // message logger is its entry of type 0x11.
  ASSERT_NE(g_pObjVerwObjektContr, nullptr);
  EXPECT_EQ(CL_Kel7Identifizierbar::m_pObjVerwRegistry, static_cast<CL_Kel7ParZugriffe*>(g_pObjVerwObjektContr));
  ASSERT_NE(g_pLogger, nullptr);
  EXPECT_EQ(g_pObjVerwObjektContr->ErmittleInstanzVonIndexOT(0x10), static_cast<CL_Kel7ParZugriffe*>(g_pLogger));
  EXPECT_STREQ(g_pObjVerwObjektContr->LeseObjTypName(S_LogicalAddress{0x8011, 0, 0}), "MSGLOG");
}

TEST_F(QuorvaneBoot, CardCheckFollowsTheStoredStateTheBootLineAndItsResults) {
  struct Case {
    uint16_t uwStored;
    const char* pcOther;
    int iCheck, iRepair;
    int iChecks, iRepairs;
    std::vector<std::string> vCardMsgs;
    int iStates31;
  } cases[] = {
      {31, "", 0, 0, 0, 0, {}, 0},
      {0, ";noSD", -1, -1, 0, 0, {}, 1},
      // The extended text of a message keeps 14 characters.
      {0, "", -1, 0, 1, 1, {"Failure CF-Car"}, 1},
      {0, "", -1, -1, 1, 1, {"Failure CF-Car", "Could not repa"}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.uwStored) + c.pcOther + std::to_string(c.iCheck) + std::to_string(c.iRepair));
    Board(0, c.uwStored);
    host::bootLineSet((std::string("fei(0,0)host:talo4 e=127.0.0.1 o=fei0") + c.pcOther).c_str());
    host::chkdskResultSet(c.iCheck, c.iRepair);
    const std::vector<int> vStates = States(Boot());
    EXPECT_EQ(std::count(vStates.begin(), vStates.end(), 31), c.iStates31);
    EXPECT_EQ(host::chkdskChecks(), c.iChecks);
    EXPECT_EQ(host::chkdskRepairs(), c.iRepairs);
    EXPECT_EQ(Texts(203), c.vCardMsgs);
    EXPECT_EQ(g_pObjVerwBootStatus->Get(), 0xF000);
  }
}

TEST_F(QuorvaneBoot, ReportsHowTheLastBootEnded) {
  Board(0, 0xF0F0);
  Boot();
  EXPECT_EQ(Texts(155), (std::vector<std::string>{"out of memory"}));
  EXPECT_TRUE(Texts(156).empty());
  Board(0, 0x0013);
  Boot();
  EXPECT_EQ(Texts(155), (std::vector<std::string>{"19"}));
  EXPECT_TRUE(Texts(156).empty());
  // Less than 32 MB of memory: a minimal boot for that reason.
  Board(0, 0);
  host::sysMemTopSet(reinterpret_cast<char*>(uintptr_t{16} << 20));
  Boot();
  host::sysMemTopSet(nullptr);
  EXPECT_EQ(Texts(156), (std::vector<std::string>{"RAM < 32MB"}));
  EXPECT_TRUE(Texts(155).empty());
}

TEST_F(QuorvaneBoot, NoWatchdogFlagAndTheSecondBoardType) {
  Board(1, 0);
  host::bootLineSet("fei(0,0)host:talo4 e=127.0.0.1 o=fei0;noWD");
  const std::string sOut = Boot();
  EXPECT_EQ(s_lWatchdog, 0);
  EXPECT_STREQ(g_pcEthernetContrName, "gei0");
  EXPECT_EQ(WithoutRegistry(States(sOut)), (std::vector<int>{1, 31, 2, 3, 4, 5, 6, 61440}));
}

}  // namespace

namespace {

// The controller type's message keeps 52 characters and marks a longer
// text with "..." (of which a diagnosis text, 54 characters, keeps two).
TEST_F(QuorvaneBoot, ControllerTypeMessageIsCutAfter52Characters) {
  const std::string s52(52, 'T');
  struct Case {
    std::string sType, sMsg;
  } cases[] = {{s52, s52}, {s52 + "U", s52 + ".."}, {s52 + std::string(100, 'V'), s52 + ".."}};
  Board(0, 0);
  InTask([&] {
    m_pBoard = new TestBoard();
    m_pBoard->InitAfterNewObject();
  });
  ASSERT_NE(m_pBoard->m_pQuorvaneParControllerType, nullptr);
  for (const Case& c : cases) {
    InTask([&] {
      std::string s = c.sType;
      m_pBoard->m_pQuorvaneParControllerType->SchreibPar(s.data());
    });
    ASSERT_STREQ(m_pBoard->GetControllerType(), c.sType.c_str());
    Boot();
    EXPECT_EQ(Texts(50), std::vector<std::string>{c.sMsg});
  }
}

// Without the board FPGA object the boot starts the diagnosis task, which
// takes the boot's messages.
TEST_F(QuorvaneBoot, DiagnosisTaskTakesTheBootsMessagesWithoutBoardFpga) {
  CL_QuorvaneStartNeighbours::m_pfnFpgaExists = nullptr;
  Board(0, 0);
  g_ObjVerwBootStatusPrintFState = 1;
  testing::internal::CaptureStdout();
  RunWithClock([] { QuorvaneStart(); }, 220);
  InTask([] { host::vclockAdvance(100); }, 255);
  testing::internal::GetCapturedStdout();
  InTask([&] { m_vMsgs = TakeMessages(); });
  EXPECT_TRUE(m_vMsgs.empty());
  EXPECT_EQ(g_pObjVerwBootStatus->Get(), 0xF000);
}

}  // namespace

namespace {

// With the board FPGA object the registry's start-up starts the
// diagnosis task, once, after its state 0x12, and the boot's messages
// reach it; the boot task itself leaves it alone.
TEST_F(QuorvaneBoot, WithTheBoardFpgaTheRegistryStartsTheDiagnosisTaskOnce) {
  static int s_lStateAtStart;
  static bool s_bTaskBefore;
  static int s_lCalls;
  s_lStateAtStart = -1;
  s_bTaskBefore = true;
  s_lCalls = 0;
  CL_QuorvaneStartNeighbours::m_pfnFpgaExists = [] { return g_pQuorvanePCFpga != nullptr; };
  CL_ObjVerwObjektContr::m_pfnFpgaExists = [] {
    ++s_lCalls;
    s_lStateAtStart = g_pObjVerwBootStatus->Get();
    s_bTaskBefore = g_pDiag->GetTaskId() != TASK_ID_NULL;
    return g_pQuorvanePCFpga != nullptr;
  };
  Board(0, 0);
  const std::string sOut = Boot();
  InTask([] { host::vclockAdvance(100); }, 255);
  InTask([&] { m_vMsgs = TakeMessages(); });
  ASSERT_NE(g_pQuorvanePCFpga, nullptr);
  EXPECT_EQ(s_lCalls, 1);
  EXPECT_EQ(s_lStateAtStart, 0x12);
  EXPECT_FALSE(s_bTaskBefore);
  EXPECT_NE(g_pDiag->GetTaskId(), TASK_ID_NULL);
  EXPECT_EQ(taskNameToId("TskDiag"), g_pDiag->GetTaskId());
  // The task took the boot's messages from the queue.
  EXPECT_TRUE(m_vMsgs.empty());
  const std::vector<int> vStates = States(sOut);
  EXPECT_EQ(WithoutRegistry(vStates), (std::vector<int>{1, 31, 2, 3, 4, 5, 6, 61440}));
}

}  // namespace

namespace {

int s_lFpgaSteps = 0;
uint16_t s_uwStateAtFpgaStep = 0;
int s_lColdResets = 0;

TEST_F(QuorvaneBoot, TheFpgaUpdateStepFollowsTheMicrocontrollerOrIsSkipped) {
  using N = CL_QuorvaneStartNeighbours;
  struct Case {
    const char* what;
    int hwType;
    bool pic;
    bool picUpdated;
    std::vector<int> picStates;
    int fpgaSteps;
    int coldResets;
  } cases[] = {
      {"no microcontroller", 0, false, false, {}, 1, 1},
      {"a microcontroller", 0, true, false, {133, 134, 135, 136}, 1, 1},
      {"a microcontroller updated in this start", 0, true, true, {133, 134, 135, 136}, 0, 0},
      {"hardware type 1", 1, true, false, {}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Board(c.hwType, 0);
    s_lFpgaSteps = 0;
    s_uwStateAtFpgaStep = 0;
    s_lColdResets = 0;
    N::m_pfnPicCreate = c.pic ? +[] { return true; } : nullptr;
    N::m_pfnPicUpdated = c.picUpdated ? +[] { return true; } : nullptr;
    // The update programs and asks for the reset at the start's end.
    N::m_pfnFpgaSearchAndUpdate = [] {
      ++s_lFpgaSteps;
      s_uwStateAtFpgaStep = g_pObjVerwBootStatus->Get();
      return 0;
    };
    N::m_pfnFpgaResetNeeded = [] { return s_lFpgaSteps > 0; };
    N::m_pfnColdReset = [] { ++s_lColdResets; };
    const std::vector<int> vStates = States(Boot());
    std::vector<int> vPic;
    for (int s : vStates)
      if (s >= 133 && s <= 136) vPic.push_back(s);
    EXPECT_EQ(vPic, c.picStates);
    EXPECT_EQ(s_lFpgaSteps, c.fpgaSteps);
    if (c.fpgaSteps > 0 && c.pic) { EXPECT_EQ(s_uwStateAtFpgaStep, 136); }
    EXPECT_EQ(s_lColdResets, c.coldResets);
    InTask([] { delete g_pQuorvanePCFpga; });
  }
}

}  // namespace
