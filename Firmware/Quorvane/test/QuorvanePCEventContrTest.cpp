// The board's event register: what one read of the event word hands on
// early in the cycle, what the touch-probe step dispatches later from the
// same latched bits, and nothing at all before Init or after the
// controller's reset switched it off.
#include "QuorvanePCEventContr.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Quorvane.h"
#include "QuorvanePCErrorContr.h"
#include "QuorvanePCFpga.h"
#include "QuorvaneStart.h"
#include "QuorvaneTestBoard.h"
#include "SimBoardFpga.h"
#include "Board.h"
#include "regAccess.h"

namespace {

using namespace quorvanetest;
using N = CL_QuorvanePCEventContrNeighbours;

std::vector<std::string>& Seen() {
  static std::vector<std::string> v;
  return v;
}

// The FPGA on the simulated board, its event word replaced by a word of
// the test's so that any bit can be raised.
class EventRegister : public QuorvaneFixture {
 protected:
  void SetUp() override {
    QuorvaneFixture::SetUp();
    Seen().clear();
    m_pSimBoard = ::Board::create(*boardVariant(0), CardFile("nvram.bin").c_str());
    ASSERT_NE(m_pSimBoard, nullptr);
    RunWithClock([] { QuorvanePCFpgaCreate(); });
    ASSERT_NE(g_pQuorvanePCFpga, nullptr);
    m_pBoardEvent = g_pQuorvanePCFpga->m_pEventReg;
    ASSERT_NE(m_pBoardEvent, nullptr);
    g_pQuorvanePCFpga->m_pEventReg = &m_event;
    InTask([this] { m_pContr = new CL_QuorvanePCEventContr(); });
    N::m_pfnTelegrammReceived = [] { Seen().push_back("Telegramm"); };
    N::m_pfnTb6MInReadTpEvent = [](int32_t lChannel, int32_t lSlot) {
      Seen().push_back("Tb6 " + std::to_string(lChannel) + " " + std::to_string(lSlot));
    };
    N::m_pfnMInContrCycle = [] { Seen().push_back("Board"); };
  }
  void TearDown() override {
    N::m_pfnTelegrammReceived = nullptr;
    N::m_pfnTb6MInReadTpEvent = nullptr;
    N::m_pfnMInContrCycle = nullptr;
    g_ulSimFpgaErrorRaise = 0;
    InTask([this] {
      delete m_pContr;
      if (g_pQuorvanePCFpga != nullptr) g_pQuorvanePCFpga->m_pEventReg = m_pBoardEvent;
      delete g_pQuorvanePCFpga;
    });
    QuorvaneFixture::TearDown();
  }
  // One cycle: the event word as the FPGA holds it, the early read, the
  // touch-probe step.
  std::vector<std::string> Cycle(uint32_t ulEvent) {
    Seen().clear();
    InTask([ulEvent] {
      regWrite32(&g_pQuorvanePCFpga->m_pEventReg->lValue, ulEvent);
      QuorvanePCEventStep();
      Seen().push_back("--");
      QuorvanePCEventTpStep();
    });
    return Seen();
  }
  S_QuorvanePCFpgaEvent m_event{};
  S_QuorvanePCFpgaEvent* m_pBoardEvent = nullptr;
  CL_QuorvanePCEventContr* m_pContr = nullptr;
};

TEST_F(EventRegister, BitsAreDispatchedInTheirOrderAndPlace) {
  m_pContr->Init();
  struct Case {
    uint32_t ulEvent;
    std::vector<std::string> seen;
  };
  const Case cases[] = {
      {0x0000, {"--"}},
      // The board's probes first, then Tolbus channel 0, module 0.
      {0x0101, {"--", "Board", "Tb6 0 0"}},
      // The service channel's telegram, once, in the early read.
      {0x0020, {"Telegramm", "--"}},
      // Modules 0..3 of channel 0, then of channel 1.
      {0xFF00, {"--", "Tb6 0 0", "Tb6 0 1", "Tb6 0 2", "Tb6 0 3", "Tb6 1 0", "Tb6 1 1", "Tb6 1 2", "Tb6 1 3"}},
      {0x1200, {"--", "Tb6 0 1", "Tb6 1 0"}},
      // Only the low 16 bits are event bits.
      {0x10000, {"--"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.seen, Cycle(c.ulEvent)) << std::hex << c.ulEvent;
    EXPECT_EQ(static_cast<uint16_t>(c.ulEvent), m_pContr->m_uwEventFlags);
  }
}

TEST_F(EventRegister, NothingBeforeInitNorAfterTheResetSwitchedItOff) {
  EXPECT_EQ((std::vector<std::string>{"--"}), Cycle(0x0121));
  EXPECT_EQ(0u, m_pContr->m_uwEventFlags);
  EXPECT_EQ(0, m_pContr->Init());
  EXPECT_EQ((std::vector<std::string>{"Telegramm", "--", "Board", "Tb6 0 0"}), Cycle(0x0121));
  QuorvanePCEventDisable();
  EXPECT_FALSE(m_pContr->m_bActivateEventProcessing);
  EXPECT_EQ((std::vector<std::string>{"--"}), Cycle(0x0121));
}

TEST_F(EventRegister, MissingNeighboursAreSkipped) {
  m_pContr->Init();
  N::m_pfnTelegrammReceived = nullptr;
  N::m_pfnTb6MInReadTpEvent = nullptr;
  EXPECT_EQ((std::vector<std::string>{"--", "Board"}), Cycle(0xFF21));
  N::m_pfnMInContrCycle = nullptr;
  EXPECT_EQ((std::vector<std::string>{"--"}), Cycle(0xFF21));
}

// The error bit goes to the error register in the same early read.
TEST_F(EventRegister, ErrorBitReadsTheErrorRegister) {
  m_pContr->Init();
  CL_QuorvanePCErrorContr* pError = nullptr;
  InTask([&] {
    pError = new CL_QuorvanePCErrorContr();
    pError->Init();
    pError->SetEnableDigInSpi(true);
  });
  g_ulSimFpgaErrorRaise = 0x1;
  Cycle(0x0000);
  EXPECT_EQ(0u, pError->m_ulErrorFlags);
  Cycle(0x0008);
  EXPECT_EQ(0x1u, pError->m_ulErrorFlags);
  InTask([&] { delete pError; });
}

TEST_F(EventRegister, ShellWithAndWithoutTheObject) {
  EXPECT_EQ(0, ShowQuorvanePCEventContr());
  EXPECT_EQ('x', DebugTestFuncQuorvanePCEventContr('x', 1));
  InTask([this] {
    delete m_pContr;
    m_pContr = nullptr;
  });
  EXPECT_EQ(nullptr, g_pQuorvanePCEventContr);
  EXPECT_EQ(-1, ShowQuorvanePCEventContr());
  // Without the event register the error register is still read on its
  // event bit.
  EXPECT_EQ((std::vector<std::string>{"--"}), Cycle(0x0101));
}

}  // namespace
