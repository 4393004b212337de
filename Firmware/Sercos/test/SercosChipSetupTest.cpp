// The master's set-up of the Sercos II chip on the simulated SERCON of
// the board (hardware type 0 with a card file naming it): the reset
// sequence, the baud rate and its refusals, the timing registers, the
// transmitter and the ring checks; and the timing of phases 3 and 4 over
// a list of two drives.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Board.h"
#include "DiagTestDoubles.h"
#include "ObjVerwObjektContr.h"
#include "Sercos.h"
#include "SercosDPM.h"
#include "SercosErrorTexts.h"
#include "SercosHAL.h"
#include "SercosInterrupt.h"
#include "SercosMaster.h"
#include "SercosTelegram.h"
#include "SimSercon.h"
#include "card.h"
#include "kernelHost.h"
#include "sysLib.h"
#include "taskLib.h"
#include "tickLib.h"
#include "tscLib.h"

using namespace diagtest;
using sercostest::Texts;

namespace {

// A board whose card file names a SERCON, and a master over its windows
// (as the master's initialisation makes them: the chip access, the end
// marker and, with the chip, the interrupt object).
class SercosChip : public DiagFixture {
 protected:
  // Prepares only the card directory and the clock; a test calls Build itself, because the text of
  // the card file decides whether the board has a chip.
  void SetUp() override {
    DiagFixture::SetUp();
    // mkdtemp replaces the six X in place, so this has to be a writable array and not a pointer to
    // a literal.
    char tmpl[] = "/tmp/sercos2chipXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    m_sCard = tmpl;
    ASSERT_EQ(mkdir((m_sCard + "/SIM").c_str(), 0755), 0);
    ASSERT_TRUE(host::cardSetRoot(m_sCard.c_str()));
    m_lRate = sysClkRateGet();
    // At 4000 Hz a tick is 0.25 ms, so a cycle of 4 ms takes 16 ticks; the tick counts in the
    // tests below rest on this rate.
    ASSERT_EQ(sysClkRateSet(4000), 0);
  }
  void TearDown() override {
    // Master and board have to be gone before the directory is removed, since the board was
    // created with a path inside it.
    Release();
    sysClkRateSet(m_lRate);
    std::system(("rm -rf " + m_sCard).c_str());
    DiagFixture::TearDown();
  }
  // The master and its parts, then the board.
  void Release() {
    // May be called more than once: the tests that loop over several boards call it before each
    // Build, and TearDown calls it again. Members that are already empty are passed over.
    InTask([this] {
      if (m_pSercos) {
        // The master only borrows these parts from the fixture's unique_ptrs. The pointers are
        // cleared first so that its destructor does not reach them.
        m_pSercos->m_pInterrupt = nullptr;
        m_pSercos->m_pHAL = nullptr;
        m_pSercos->m_pEM = nullptr;
        m_pSercos->m_pMaster = nullptr;
      }
      m_pSercos.reset();
      m_pMaster.reset();
      m_pInterrupt.reset();
      m_pEM.reset();
      m_pHAL.reset();
    });
    if (m_board) {
      // Violations noted by the simulated board become test failures here, the last moment at
      // which the board can still be asked.
      for (const std::string& v : m_board->takeViolations()) ADD_FAILURE() << v;
    }
    // The board goes last, because the chip access works on pointers into its windows.
    m_board.reset();
  }
  // Builds the board with the chip (an empty text: no chip) and the master over it.
  void Build(const std::string& sIni) {
    // With an empty text no file is written, the board has no SERCON, and m_pChip and both window
    // pointers stay null; HasChip is then false and no interrupt object is made.
    if (!sIni.empty()) {
      std::ofstream f(m_sCard + "/SIM/SERCOS2.INI");
      f << sIni;
    }
    ::testing::internal::CaptureStdout();
    m_board = Board::create(*boardVariant(0), (m_sCard + "/nvram").c_str());
    ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(m_board);
    m_pChip = m_board->chip<SimSercon>("SERCON");
    uint16_t* puwRegs = nullptr;
    uint16_t* puwDPM = nullptr;
    if (m_pChip != nullptr) {
      // Registers and dual-port RAM lie in the same window at different offsets; both are
      // addressed as 16-bit words.
      const uintptr_t ulBase = m_board->windowBase(0x10EE, 0x0302, 0);
      puwRegs = reinterpret_cast<uint16_t*>(ulBase + SimSercon::kRegisterOffset);
      puwDPM = reinterpret_cast<uint16_t*>(ulBase + SimSercon::kDpmOffset);
    }
    // Kept for the tests that call Init on a master of their own and have to pass the windows
    // themselves.
    m_puwRegs = puwRegs;
    m_puwDPM = puwDPM;
    InTask([&] {
      // The master comes first because the other parts take its error controller.
      m_pSercos = std::make_unique<CL_Sercos>();
      m_pHAL = std::make_unique<CL_SercosHAL>(puwRegs, puwDPM, m_pSercos->m_pErrorController);
      m_pSercos->m_pHAL = m_pHAL.get();
      m_pEM = std::make_unique<CL_SercosEM>();
      ASSERT_EQ(m_pEM->Init(m_pHAL.get(), m_pSercos->m_pErrorController), 0);
      m_pSercos->m_pEM = m_pEM.get();
      m_pMaster = std::make_unique<CL_SercosMaster>();
      ASSERT_EQ(m_pMaster->Init(m_pHAL.get(), m_pSercos->m_pErrorController, m_pSercos.get()), 0);
      m_pSercos->m_pMaster = m_pMaster.get();
      if (m_pSercos->HasChip()) {
        m_pInterrupt =
            std::make_unique<CL_SercosInterrupt>(m_pHAL.get(), CL_SercosInterrupt::kNoLine, m_pEM.get(), 4000);
        m_pSercos->m_pInterrupt = m_pInterrupt.get();
      }
    });
    // Writes and messages of the construction are dropped, so a test sees only what it causes
    // itself.
    if (m_pChip != nullptr) m_pChip->clearWrites();
    Texts();
  }
  // Reads the simulated chip directly and not through the chip access under test; needs a board
  // with a chip.
  uint16_t Reg(uint16_t uwIndex) { return m_pChip->reg(uwIndex); }
  // Returns the writes in their order and empties the log, so the next call shows only what came
  // after this one. A call whose result is ignored serves to discard earlier writes.
  std::vector<SimSercon::Write> Writes() {
    std::vector<SimSercon::Write> v = m_pChip->writes();
    m_pChip->clearWrites();
    return v;
  }

  std::string m_sCard;
  int m_lRate = 0;
  uint16_t* m_puwRegs = nullptr;
  uint16_t* m_puwDPM = nullptr;
  std::unique_ptr<Board> m_board;
  SimSercon* m_pChip = nullptr;
  std::unique_ptr<CL_Sercos> m_pSercos;
  std::unique_ptr<CL_SercosHAL> m_pHAL;
  std::unique_ptr<CL_SercosEM> m_pEM;
  std::unique_ptr<CL_SercosMaster> m_pMaster;
  std::unique_ptr<CL_SercosInterrupt> m_pInterrupt;
};

// The ring delay of 12 enters the timing calculation further down; the tests expect this chip to
// refuse 8 and 16 MBd.
constexpr const char* k410B = "[Ring]\nChip=SERCON410B\nRingDelay=12\n";

// The initialisation on the chip: the reset's sequence, then the
// interrupt sources, the cycle started, the end of AT, the cycle time and
// both windows again, and the power written before it.
TEST_F(SercosChip, InitStartsTheChip) {
  Build(k410B);
  InTask([&] {
    Ticker tick;
    // Init makes its own chip access, end marker and interrupt object, so this test works on a
    // fresh local master and not on the fixture's.
    m_pSercos.reset();
    CL_Sercos m;
    int32_t l = 2;
    ASSERT_EQ(m.SchreibPar(0x02010002, &l), 0);  // Intensity 2 waits for Init
    EXPECT_EQ(m.m_lIntensityInit, 2);
    m_pChip->clearWrites();
    EXPECT_EQ(m.Init(m_puwRegs, m_puwDPM, -1), 0);
    EXPECT_EQ(m.m_lInitError, 0);
    EXPECT_TRUE(m.m_bInitialized);
    ASSERT_NE(m.m_pInterrupt, nullptr);
    EXPECT_EQ(g_pSercosInterrupt, m.m_pInterrupt);
    std::vector<SimSercon::Write> v = Writes();
    // The last write of the reset sequence, as ResetWritesTheChipsSequence lists it, is 0xFFFF to
    // register 5. The comparison starts behind it and so covers only what Init adds.
    const auto at = std::find(v.begin(), v.end(), SimSercon::Write{5, 0xFFFF});
    ASSERT_NE(at, v.end());
    using W = SimSercon::Write;
    // Order and values both count. Registers 3 and 12 are written twice, the second time with one
    // more bit (0x0006 to 0x0106, 0xF023 to 0xF423). Register 2 ends at 0x0393: the 0x0380 from
    // the reset together with 0x13, the pattern of the intensity 2 that was stored before Init.
    EXPECT_EQ(std::vector<W>(at + 1, v.end()),
              (std::vector<W>{{6, 0x0834}, {7, 0x1300}, {3, 0x0006}, {3, 0x0106}, {12, 0xF023}, {12, 0xF423},
                              {26, 500}, {15, 4000}, {21, 0xFFF6}, {22, 0x000A}, {24, 0xFFAC}, {25, 0x01D5},
                              {2, 0x0393}}));
    EXPECT_EQ(CL_Sercos::m_lActiveCycleTimeMs, 4);
    EXPECT_EQ(m.m_pEM->GetTime(), 3300);
    EXPECT_TRUE(Texts().empty());
  });
  // The local master was destroyed at the end of the lambda, which has to clear the global pointer
  // to its interrupt object.
  EXPECT_EQ(g_pSercosInterrupt, nullptr);
}

TEST_F(SercosChip, InitFailuresAreReportedAndKept) {
  struct Case {
    bool bResetFault;
    uint16_t uwCP0;
    int32_t lError;
  } aCases[] = {{true, 4000, -401}, {false, 400, -433}};
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.lError);
    // The previous case's master and board have to be gone before a new board is made, since the
    // fault and the log belong to the old chip.
    Release();
    Build(k410B);
    m_pChip->setResetFault(c.bResetFault);
    InTask([&] {
      Ticker tick;
      m_pSercos.reset();
      CL_Sercos m;
      // A cycle time of 400 for phase 0 makes the second case fail after a reset that worked; the
      // first case keeps 4000, so only the reset fault can cause its error.
      m.m_uwCycleTimes[0] = c.uwCP0;
      testing::internal::CaptureStdout();
      // Init returns 0 even when the set-up of the chip fails; the cause is found in m_lInitError
      // and in the two messages.
      EXPECT_EQ(m.Init(m_puwRegs, m_puwDPM, -1), 0);
      testing::internal::GetCapturedStdout();
      EXPECT_EQ(m.m_lInitError, c.lError);
      EXPECT_EQ(Texts(), (std::vector<std::string>{"213:Err " + std::to_string(c.lError), "213:SERC con"}));
      if (c.bResetFault) {
        const std::vector<SimSercon::Write> v = Writes();
        ASSERT_FALSE(v.empty());
        EXPECT_EQ(v.front(), (SimSercon::Write{1, 2}));
        // Nothing more reaches a chip that did not reset, the power neither.
        EXPECT_EQ(v.size(), 1u);
      }
    });
  }
}

TEST_F(SercosChip, InitWithoutAChipSimulatesTheCycle) {
  Build("");
  InTask([&] {
    m_pSercos.reset();
    CL_Sercos m;
    // Null windows select the simulation. Its result differs from 0, yet m_lInitError stays 0
    // because nothing failed.
    EXPECT_EQ(m.Init(nullptr, nullptr, -1), CL_Sercos::kErrSimulation);
    EXPECT_EQ(m.m_lInitError, 0);
    EXPECT_EQ(m.m_pInterrupt, nullptr);
    const TASK_ID tid = taskNameToId(const_cast<char*>("TskSerSim"));
    ASSERT_NE(tid, TASK_ID_ERROR);
    // Starts at a value that is no valid priority, so a query that failed would show in the
    // comparison with 0, the highest VxWorks priority.
    int lPriority = -1;
    taskPriorityGet(tid, &lPriority);
    EXPECT_EQ(lPriority, 0);
    // The master's cycle task beside it.
    const TASK_ID tidCycle = taskNameToId(const_cast<char*>("TskSercosCycle"));
    ASSERT_NE(tidCycle, TASK_ID_ERROR);
    EXPECT_EQ(tidCycle, m.m_tidCycle);
    taskPriorityGet(tidCycle, &lPriority);
    EXPECT_EQ(lPriority, CL_Sercos::kCycleTaskPriority);
    // A second Init changes nothing.
    EXPECT_EQ(m.Init(nullptr, nullptr, -1), CL_Sercos::kErrSimulation);
    // The cycle functions only count before their phase work; the end of a
    // cycle flushes its semaphore.
    EXPECT_EQ(m.CycleEnd(false), 0);
    EXPECT_EQ(m.m_ulEndCount, 1u);
  });
  // Checked after the lambda, when the local master is gone: its destructor has to end both tasks.
  EXPECT_EQ(taskNameToId(const_cast<char*>("TskSerSim")), TASK_ID_ERROR);
  EXPECT_EQ(taskNameToId(const_cast<char*>("TskSercosCycle")), TASK_ID_ERROR);
}

TEST_F(SercosChip, ResetWritesTheChipsSequence) {
  Build(k410B);
  InTask([&] {
    Ticker tick;
    EXPECT_EQ(m_pSercos->Reset(), 0);
  });
  using W = SimSercon::Write;
  // The whole log is compared, so an added, dropped or exchanged write fails the test. Baud rate,
  // cycle time and AT window are part of the sequence, and the 0xFFFF to registers 4 and 5 comes
  // last.
  const std::vector<W> aExpected = {
      // The reset, then bit 0 cleared by a read-modify-write (the command bit still reads 1).
      {1, 2},       {1, 2},           {1, 0x2000},      {6, 0},      {7, 0},      {8, 0},      {9, 0},
      {40, 0},      {1, 0xA400},      {1, 0xA420},      {2, 0x0380}, {3, 4},      {14, 0x111F}, {19, 2},
      {15, 4000},   {10, 0},          {12, 0x23},       {13, 0xFF0A}, {20, 0x0A}, {21, 0xFFF6}, {22, 0x000A},
      {24, 0xFFAC}, {25, 0x01D5},     {26, 0},          {27, 0},     {28, 0},     {29, 0},     {30, 0},
      {31, 0},      {32, 0},          {23, 0xFFFF},     {37, 0},     {4, 0xFFFF}, {5, 0xFFFF},
  };
  EXPECT_EQ(Writes(), aExpected);
  // The reset also brings the software side into step: the end marker's time, the baud rate in
  // bit/s and the interrupt object's cycle time in ms are set without a further call.
  EXPECT_EQ(m_pEM->GetTime(), 3300);
  EXPECT_EQ(m_pSercos->m_ulBaudRateBps, 4000000u);
  EXPECT_EQ(m_pInterrupt->m_uwCycleTimeMs, 4);
  // The dual-port RAM's header words were cleared.
  for (uint16_t i = 0; i < 11; ++i) EXPECT_EQ(m_pHAL->m_pDPM->ReadDirect(i), 0) << i;
}

// The same first write as in the good case, then an error result in place of the remaining
// sequence.
TEST_F(SercosChip, ResetOfAChipThatNeverAnswersWritesNothingMore) {
  Build(k410B);
  m_pChip->setResetFault(true);
  testing::internal::CaptureStdout();
  InTask([&] {
    Ticker tick;
    EXPECT_EQ(m_pSercos->Reset(), CL_Sercos::kErrReset);
  });
  EXPECT_NE(testing::internal::GetCapturedStdout().find("SERCON chip not found/reset fail"), std::string::npos);
  EXPECT_EQ(Writes(), (std::vector<SimSercon::Write>{{1, 2}}));
}

TEST_F(SercosChip, TimingRegistersAndTheATWindowPerPhase) {
  Build(k410B);
  InTask([&] {
    // The baud rate is set before the timing registers, in the same order as in TwoDrives below.
    ASSERT_EQ(m_pSercos->SetBaudrate(4000000), 0);
    m_pSercos->SetSercosTimingRegisters();
    EXPECT_EQ(Reg(0x13), 2);
    EXPECT_EQ(Reg(0x0E), 0x111F);
    EXPECT_EQ(m_pSercos->m_ulFmclk, 32u);
    struct Case {
      int iPhase;
      uint16_t uw24, uw25;
    } aCases[] = {{0, 0xFFAC, 0x01D5}, {2, 0xFFAC, 0x01D5}, {3, 10, 25}};
    // Phases 0 and 2 share one window, phase 3 has its own. Phase 3 comes last, so its values
    // cannot be left over from an earlier pass.
    for (const Case& c : aCases) {
      m_pSercos->InitATWindow(c.iPhase);
      EXPECT_EQ(Reg(24), c.uw24) << c.iPhase;
      EXPECT_EQ(Reg(25), c.uw25) << c.iPhase;
    }
    double dJ1 = 0, dJ2 = 0;
    m_pSercos->CalculateJitterTime(3, dJ1, dJ2);
    EXPECT_DOUBLE_EQ(dJ1, 6.0);  // min(0.005 x 2000, 5) + 4 x 0.25
    // A phase outside 0 to 6 is refused and writes nothing.
    Writes();
    // The two values next to the valid range, one on each side.
    for (int iPhase : {7, -1}) {
      m_pSercos->InitATWindow(iPhase);
      EXPECT_EQ(Texts(), (std::vector<std::string>{"213:Err -461", "213:IniAT P" + std::to_string(iPhase)}));
    }
    EXPECT_TRUE(Writes().empty());
    // An invalid phase gives a cycle time of 0 along with the messages, so a caller has to expect
    // 0 before dividing by the result.
    EXPECT_EQ(m_pSercos->GetCycleTime(7), 0);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"213:Err -460", "213:GetCycTime P7"}));
    EXPECT_EQ(m_pSercos->GetCycleTime(3), 2000);
  });
}

// The same code can be valid or refused depending on the chip and its clock: code 2 runs on the
// SERCON816, but not on one with SlowClock=1 and not on the 410B.
TEST_F(SercosChip, BaudRatesTheChipCannotRunAreRefused) {
  struct Case {
    const char* pcIni;
    int32_t lCode;
    int32_t lResult;
    const char* pcMessage;
  } aCases[] = {
      {"[Ring]\nChip=SERCON816\nSlowClock=1\n", 2, -103, "152:BaudRate=8M"},
      {"[Ring]\nChip=SERCON816\nSlowClock=1\n", 0, 0, nullptr},
      {"[Ring]\nChip=SERCON816\nSlowClock=1\n", 1, 0, nullptr},
      {"[Ring]\nChip=SERCON410B\n", 3, -103, "152:BaudRate=16M"},
      {"[Ring]\nChip=SERCON410B\n", 2, -103, "152:BaudRate=8M"},
      {"[Ring]\nChip=SERCON816\n", 3, 0, nullptr},
      {"[Ring]\nChip=SERCON816\n", 2, 0, nullptr},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(std::string(c.pcIni) + " code " + std::to_string(c.lCode));
    Release();
    Build(c.pcIni);
    InTask([&] {
      // Before the initialisation the code only waits for it.
      int32_t l = c.lCode;
      // Before the initialisation even a code that the chip will refuse is accepted and stored in
      // m_lBaudRateInit; m_lBaudRate keeps its 1.
      EXPECT_EQ(m_pSercos->WriteBaudRate(&l), 0);
      EXPECT_EQ(m_pSercos->m_lBaudRateInit, c.lCode);
      EXPECT_EQ(m_pSercos->m_lBaudRate, 1);
      m_pSercos->m_bInitialized = true;
      // Puts back the start value, so a refused code can be seen to leave it alone: code 3 on the
      // 410B gives -103 and the value stays 1, code 0 on the SERCON816 gives 0 and the value
      // becomes 0.
      m_pSercos->m_lBaudRate = 1;
      EXPECT_EQ(m_pSercos->WriteBaudRate(&l), c.lResult);
      EXPECT_EQ(m_pSercos->m_lBaudRate, c.lResult == 0 ? c.lCode : 1);
      const std::vector<std::string> v = Texts();
      if (c.pcMessage != nullptr)
        EXPECT_EQ(v, (std::vector<std::string>{c.pcMessage}));
      else
        EXPECT_TRUE(v.empty());
    });
  }
}

TEST_F(SercosChip, SetBaudrateKeepsWhatTheChipCannotRun) {
  Build(k410B);
  InTask([&] {
    ASSERT_EQ(m_pSercos->SetBaudrate(4000000), 0);
    Writes();
    // A known rate that this chip cannot run is passed over with result 0 and without a write,
    // whereas WriteBaudRate refuses it with -103. The result alone therefore does not tell whether
    // the rate changed.
    EXPECT_EQ(m_pSercos->SetBaudrate(16000000), 0);
    EXPECT_EQ(m_pSercos->m_ulBaudRateBps, 4000000u);
    EXPECT_TRUE(Writes().empty());
    // A rate that is none of the known ones is an error; here too the old rate stays in force.
    EXPECT_EQ(m_pSercos->SetBaudrate(3000000), CL_Sercos::kErrBaud);
    EXPECT_EQ(m_pSercos->m_ulBaudRateBps, 4000000u);
    // 2 MBd: bits 15, 10 and 6, sampling asymmetric.
    EXPECT_EQ(m_pSercos->SetBaudrate(2000000), 0);
    // The mask 0x8460 covers bit 5 as well as the three bits named above.
    EXPECT_EQ(Reg(1) & 0x8460, 0x8460);
    // SetBaudrate changes the rate in use but not the code in m_lBaudRate, and this difference is
    // what the call reports.
    EXPECT_TRUE(m_pSercos->NeuSercosBaudrate());  // BaudRate still says 4 MBd
  });
}

TEST_F(SercosChip, DividedClockAndSynchronisationTime) {
  Build(k410B);
  InTask([&] {
    m_pSercos->SetPhase(3);
    struct Case {
      uint16_t uwATEnd;
      uint16_t uwStart;
    } aCases[] = {{196, 16}, {202, 12}};
    // Only the start in register 0x1E depends on the end of the AT; the other two registers have
    // the same values in both cases.
    for (const Case& c : aCases) {
      m_pSercos->m_uwT_ATEnd = c.uwATEnd;
      m_pSercos->ActivateDivClk();
      EXPECT_EQ(Reg(0x1E), c.uwStart);
      EXPECT_EQ(Reg(0x1F), 20);
      EXPECT_EQ(Reg(0x20), 100);
    }
    m_pSercos->m_lMaxPhysicalSlaves = 2;
    EXPECT_EQ(m_pSercos->GetMaximalSercosSynchronizationTime(false), 680u);
    EXPECT_EQ(m_pSercos->GetMaximalSercosSynchronizationTime(true), 35960u);
    // A slave count of 0 gives the same time as the flag true, so an unknown ring is given the
    // long time and not a time of zero.
    m_pSercos->m_lMaxPhysicalSlaves = 0;
    EXPECT_EQ(m_pSercos->GetMaximalSercosSynchronizationTime(false), 35960u);
  });
}

TEST_F(SercosChip, TransmitterPowerAndModes) {
  Build(k410B);
  InTask([&] {
    // Before the initialisation a valid power only waits for it.
    for (int i = 0; i <= 3; ++i) EXPECT_EQ(m_pSercos->SetLEDPower(i), 0);
    EXPECT_TRUE(Writes().empty());
    // Set by hand because the fixture builds the master without Init; from here on the power goes
    // straight to the chip.
    m_pSercos->m_bInitialized = true;
    m_pChip->clearWrites();
    struct Case {
      int iPower;
      int32_t lResult;
      uint16_t uwLow;
    } aCases[] = {{0, 0, 0x01}, {1, 0, 0x13}, {2, 0, 0x37}, {3, 0, 0x3F}, {4, -458, 0x3F}, {-1, -458, 0x3F}};
    for (const Case& c : aCases) {
      EXPECT_EQ(m_pSercos->SetLEDPower(c.iPower), c.lResult) << c.iPower;
      EXPECT_EQ(Reg(2) & 0x3F, c.uwLow) << c.iPower;
    }
    int32_t l = 5;
    // A refused intensity is still stored in the parameter, so m_lIntensity can differ from what
    // the transmitter is doing.
    EXPECT_EQ(m_pSercos->WriteIntensity(&l), CL_Sercos::kErrLEDPower);
    EXPECT_EQ(m_pSercos->m_lIntensity, 5);
    l = 2;
    EXPECT_EQ(m_pSercos->WriteIntensity(&l), 0);
    // The parameter counts from one and SetLEDPower from zero: intensity 2 gives 0x13, the pattern
    // of power 1 in the table above.
    EXPECT_EQ(Reg(2) & 0x3F, 0x13);
    EXPECT_EQ(m_pSercos->SetMode(1), 0);
    EXPECT_EQ(Reg(2) & 0x380, 0x200);
    EXPECT_EQ(m_pSercos->SetMode(2), 0);
    EXPECT_EQ(Reg(2) & 0x380, 0x280);
    testing::internal::CaptureStdout();
    EXPECT_EQ(m_pSercos->SetMode(3), CL_Sercos::kErrMode);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Wrong Sercos mode 3 - ignored"), std::string::npos);
    EXPECT_EQ(Reg(2) & 0x380, 0x280);
    EXPECT_EQ(m_pSercos->SetMode(0), 0);
    // The mask takes in the mode bits (0x380) and the power bits (0x3F). Mode 0 gives 0x380 and
    // the earlier intensity has kept its 0x13, together 0x393; a change of mode must not disturb
    // the power.
    EXPECT_EQ(Reg(2) & 0x3BF, 0x393);
  });
}

TEST_F(SercosChip, FibreOpticRingWithAndWithoutLight) {
  Build(k410B);
  InTask([&] {
    Ticker tick;
    m_pChip->setNoLight(true);
    m_pChip->clearWrites();
    EXPECT_FALSE(m_pSercos->CheckFiberOpticRing(0));
    // The message for an open ring has a code but no text, so nothing follows the colon.
    EXPECT_EQ(Texts(), (std::vector<std::string>{"207:"}));
    m_pChip->setNoLight(false);
    const uint64_t ullStart = tickGet();
    EXPECT_TRUE(m_pSercos->CheckFiberOpticRing(0));
    // Ten reads, each followed by a wait of two cycles of 4 ms (32 ticks at 4000 Hz).
    EXPECT_EQ(tickGet() - ullStart, 10u * 32u);
    EXPECT_TRUE(Texts().empty());
  });
}

TEST_F(SercosChip, RingCheckWithoutAChipSeesLight) {
  Build("");
  InTask([&] {
    ASSERT_FALSE(m_pSercos->HasChip());
    EXPECT_TRUE(m_pSercos->CheckFiberOpticRing(0));
    // Without the chip only the master's own values change.
    EXPECT_EQ(m_pSercos->SetBaudrate(2000000), 0);
    EXPECT_EQ(m_pSercos->m_ulBaudRateBps, 2000000u);
    // Mode 3 is refused on a chip (see TransmitterPowerAndModes), but without one the call returns
    // 0.
    EXPECT_EQ(m_pSercos->SetMode(3), 0);
  });
}

TEST_F(SercosChip, PhaseZeroCheckWaitsForTheCountDown) {
  Build(k410B);
  InTask([&] {
    Ticker tick;
    const uint64_t ullStart = tickGet();
    // The count-down has not run out and the allowed time is 0, so the check gives up after a
    // single wait of one cycle.
    EXPECT_EQ(m_pSercos->CheckPhase0Set(0), CL_Sercos::kErrRingCheck);
    EXPECT_EQ(tickGet() - ullStart, 16u);  // one wait of 4 ms
    EXPECT_STREQ(m_pSercos->m_szRingStatus, "Ring check: end");
    EXPECT_EQ(m_pSercos->m_wRingStatusCode, -3);
    // Stands in for the interrupt routine, which would count down to 0 over many closed cycles.
    // With 0 reached, the check succeeds without waiting and sets the count up for its next use.
    m_pSercos->m_ulTimerCheckPhase0 = 0;
    const uint64_t ullNow = tickGet();
    EXPECT_EQ(m_pSercos->CheckPhase0Set(0), 0);
    EXPECT_EQ(tickGet(), ullNow);
    EXPECT_NE(m_pSercos->m_ulTimerCheckPhase0, 0u);  // set up again
  });
}

TEST_F(SercosChip, PhaseZeroCountDownFollowsTheClockHookDivider) {
  Build(k410B);
  // Cycle code and test switch are globals shared with other tests, so they are saved here and put
  // back at the end.
  const int32_t lCode = CL_ObjVerwObjektContr::s_lSercosCycleTime;
  const uint32_t ulSwitch = g_ulKel7TestSwitch;
  InTask([&] {
    struct Case {
      int32_t lCycleCode;
      uint32_t ulTestSwitch;
      bool bClockHook;
      // Without the switch the count is 400 divided by the cycle code: 400, 200, 100. Switch 0x10
      // lowers the count for code 1 to 100, unless the interrupt object is in clock hook mode.
      uint32_t ulCount;
    } aCases[] = {{1, 0, false, 400}, {2, 0, false, 200}, {4, 0, false, 100}, {1, 0x10, false, 100},
                  {1, 0x10, true, 400}};
    for (const Case& c : aCases) {
      CL_ObjVerwObjektContr::s_lSercosCycleTime = c.lCycleCode;
      g_ulKel7TestSwitch = c.ulTestSwitch;
      m_pInterrupt->m_bClockHookMode = c.bClockHook;
      m_pSercos->TimerCheckPhase0SetMax();
      EXPECT_EQ(m_pSercos->m_ulTimerCheckPhase0, c.ulCount) << c.lCycleCode << " " << c.ulTestSwitch;
    }
    // Code 1 and switch 0x10 are still set from the last case. Without an interrupt object there
    // is no clock hook mode, so the count is 100 as in the fourth case and not 400.
    m_pSercos->m_pInterrupt = nullptr;
    m_pSercos->TimerCheckPhase0SetMax();
    EXPECT_EQ(m_pSercos->m_ulTimerCheckPhase0, 100u);
  });
  CL_ObjVerwObjektContr::s_lSercosCycleTime = lCode;
  g_ulKel7TestSwitch = ulSwitch;
}

TEST_F(SercosChip, PhaseChangesSwitchTheChipToTheEndMarker) {
  Build(k410B);
  InTask([&] {
    Ticker tick;
    CL_Sercos& m = *m_pSercos;
    // Both flags are set beforehand, so that the change of phase has something to clear.
    m_pInterrupt->m_bDPMProcessingAT = true;
    m_pInterrupt->m_bDPMProcessingMDT = true;
    ASSERT_EQ(m.ChangePhase(1, 3900), 0);
    EXPECT_EQ(m_pEM->GetTime(), 3900);
    // Header word 0 names the telegram at which the chip starts its list. It has to match the
    // interrupt object's own record, which the next line checks.
    EXPECT_EQ(m_pHAL->m_pDPM->ReadDirect(0), m_pEM->GetIndex());
    EXPECT_EQ(m_pInterrupt->m_uwDPMProcessing, m_pEM->GetIndex());
    EXPECT_FALSE(m_pInterrupt->ProcessingActive());
    EXPECT_EQ(m_pInterrupt->m_uwNextDPMProcessing, 0);
    EXPECT_FALSE(m_pInterrupt->m_bNextDPMProcessingAT || m_pInterrupt->m_bNextDPMProcessingMDT);
    EXPECT_EQ(Reg(10), 1);
    EXPECT_EQ(m.GetPhase(), 1);
    // Phase 0 waits two cycles of phase 4 (2000 µs: 17 ticks at 4000 Hz).
    const uint64_t ullStart = tickGet();
    ASSERT_EQ(m.ChangePhase(0, 3300), 0);
    EXPECT_EQ(tickGet() - ullStart, 17u);
    EXPECT_EQ(m_pEM->GetTime(), 3300);
    EXPECT_TRUE(m_pInterrupt->m_bPhase0);
    EXPECT_EQ(m.GetPhase(), 0);
    // Phase 4 writes only the phase register.
    m_pChip->clearWrites();
    ASSERT_EQ(m.ChangePhase(4, 0), 0);
    EXPECT_EQ(Writes(), (std::vector<SimSercon::Write>{{10, 4}}));
    EXPECT_EQ(m.GetPhase(), 4);
    // An unknown phase changes nothing.
    EXPECT_EQ(m.ChangePhase(7, 0), CL_SercosMaster::kErrPhase);
    EXPECT_EQ(m.GetPhase(), 4);
    EXPECT_TRUE(Writes().empty());
    const std::vector<std::string> v = Texts();
    // Earlier steps may have raised messages too, so only the last two are compared.
    ASSERT_GE(v.size(), 2u);
    EXPECT_EQ(v[v.size() - 2], "213:Err -467");
    EXPECT_EQ(v.back(), "213:MCP P7");
  });
}

TEST_F(SercosChip, CycleOverrunsAreReportedOnceUntilTheDiagnosisReset) {
  Build(k410B);
  InTask([&] {
    CL_Sercos& m = *m_pSercos;
    EXPECT_EQ(m.CycleReadCheck(0), 0) << "outside phase 4 no check";
    m.m_bCycleCheck = true;
    m.SetPhase(4);
    // A start a whole second back: both steps are late.
    const uint32_t ulStart = pentiumTscGet32() - sysTimestampFreq();
    const uint32_t ulCount = g_ulSercosCountWOverflow;
    for (int i = 0; i < 2; ++i) {
      EXPECT_LT(m.CycleReadCheck(ulStart), 0);
      EXPECT_LT(m.CycleWriteCheck(ulStart), 0);
    }
    // The overflow count rises by one per round although both steps are late, so two rounds add 2
    // and not 4. It goes on counting while the messages are held back.
    EXPECT_EQ(g_ulSercosCountWOverflow, ulCount + 2);
    std::vector<std::string> v = Texts();
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[0].rfind("209:R:-", 0), 0u) << v[0];
    EXPECT_EQ(v[1].rfind("212:W:-", 0), 0u) << v[1];
    // The reset of the diagnosis lets the next late step report again.
    m.ResetDiag();
    EXPECT_LT(m.CycleReadCheck(ulStart), 0);
    v = Texts();
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].rfind("209:R:-", 0), 0u);
    // In time: the slack is left.
    EXPECT_GT(m.CycleReadCheck(pentiumTscGet32()), 1900);
  });
}

TEST_F(SercosChip, ShowNamesThePhaseAndTheDumpsNeedTheirParts) {
  Build("");
  InTask([&] {
    CL_Sercos& m = *m_pSercos;
    // Values on both sides of the valid phases, where a lookup without a range check would read
    // outside its table.
    for (auto [iPhase, pcText] : std::vector<std::pair<int, const char*>>{
             {7, "Phase   : unknown\n"}, {-1, "Phase   : unknown\n"}, {3, "Phase   : PHASE3\n"}}) {
      m.SetPhase(iPhase);
      testing::internal::CaptureStdout();
      m.Show();
      EXPECT_NE(testing::internal::GetCapturedStdout().find(pcText), std::string::npos) << iPhase;
    }
    EXPECT_EQ(m.InterruptShow(), -2);  // no chip, no interrupt object
    EXPECT_EQ(m.ConfigInfoSave("ide0:/x.xml"), -2);
    EXPECT_EQ(m.UploadFile(), -1);
    m.BugfixSet();
    EXPECT_EQ(m.ulAllowedCommand128Retries, 10u);
    m.BugfixReset();
    EXPECT_EQ(m.ulAllowedPhase2SlaveDetectRetries, 0u);
  });
}

TEST_F(SercosChip, StatusTextsKeepFortyCharacters) {
  Build("");
  InTask([&] {
    const std::string s50(50, 'x');
    m_pSercos->SetRingStatus(s50.c_str(), 7);
    // The conversion to std::string reads up to the terminator, so equality also proves that the
    // cut text is closed.
    EXPECT_EQ(std::string(m_pSercos->m_szRingStatus), std::string(40, 'x'));
    EXPECT_EQ(m_pSercos->m_wRingStatusCode, 7);
    m_pSercos->SetScanStatus(s50.c_str());
    EXPECT_EQ(std::string(m_pSercos->m_szScanStatus), std::string(40, 'x'));
  });
}

// The timing of phases 3 and 4 over two drives, each with 2 real-time
// words in its AT and its MDT; t_1min 100, t_atat 0, t_atmt 2, t_mtsy 7,
// t_mtsg 0, t_5 0; at 4 MBd (TBIT 0.25 µs), CP3 = CP4 = 2000 µs, and the
// chip's ring delay 12 µs with register 19 at 2 (cycle delay 10 µs).
//   J     = min(0.005 x 2000, 5) + 4 x 0.25                  = 6
//   DAT   = (9.6 x (2 x (2 + 1) + 5) + 16) x 0.25            = 30.4
//   t1[0] = 100; t1[1] = ceil(100 + 30.4 + 0 + 12)           = 143
//   W     = 2 + 4 = 6; DMDT = (9.6 x (12 + 4 + 3) + 16) x 0.25 = 49.6
//   DMST  = 54.4 x 0.25                                      = 13.6
//   t2min = ceil(143 + 30.4 + max(2, 10) + 12)               = 196
//   t2max = floor(2000 - 49.6 - 13.6 - 7 - 12)               = 1917
//   load  = 100 - (100 x (1917 - 196)) / 2000 = 100 - 86     = 14
//   t3    = ceil(196 + 49.6 + 0)                             = 246
//   EM    = floor(2000 - 13.6 - 6)                           = 1980
//   t4    = 2000 - 0 - ceil(12)                              = 1988
//   MDT end = ceil(196 + 49.6)                               = 246
// With CP3 250: t2max = floor(250 - 49.6 - 13.6 - 7 - 12) = 167 < 196,
// and the bus time is ceil(167 - 196) = -29.
struct Drives {
  // Input of the calculation: what the timings hook hands out, in list order.
  std::vector<S_SercosDriveTiming> v;
  // One record per call of the set hook, that is, the output of the calculation for one drive.
  struct Set {
    uint16_t t1, t2, t3, t4;
  };
  std::vector<Set> given;
};
// Capture-free lambdas cannot reach the fixture, so they go through this pointer; it is valid only
// between SetUp and TearDown of SercosTiming.
Drives* g_pDrives = nullptr;

// Replaces the slave list by two hooks, so the calculation can be tested with plain numbers and
// without slave objects.
class SercosTiming : public SercosChip {
 protected:
  void SetUp() override {
    SercosChip::SetUp();
    CL_SercosListNeighbours::m_pfnDriveTimings = [](CL_SercosAddSlaveList*, S_SercosDriveTiming* pOut, int lMax) {
      // Copies no more than the caller has room for and returns the number copied, which may be 0.
      const int n = std::min<int>(lMax, static_cast<int>(g_pDrives->v.size()));
      std::copy_n(g_pDrives->v.begin(), n, pOut);
      return n;
    };
    // The slave is ignored, so the records can be told apart only by the order of the calls.
    CL_SercosListNeighbours::m_pfnSetDriveTiming = [](CL_SercosSlave*, uint16_t t1, uint16_t t2, uint16_t t3,
                                                      uint16_t t4) { g_pDrives->given.push_back({t1, t2, t3, t4}); };
    g_pDrives = &m_drives;
  }
  void TearDown() override {
    // The hooks are static and lead to g_pDrives, so they are removed before that pointer becomes
    // null.
    CL_SercosListNeighbours::m_pfnDriveTimings = nullptr;
    CL_SercosListNeighbours::m_pfnSetDriveTiming = nullptr;
    g_pDrives = nullptr;
    SercosChip::TearDown();
  }
  void TwoDrives() {
    const S_SercosDriveTiming d{nullptr, 2, 2, 100, 2, 0, 7, 0, 0};
    m_drives.v = {d, d};
    // Only a non-null value is needed here: the hooks ignore the list argument, and the object
    // behind the pointer is not a real list.
    m_pSercos->m_pAddSlaveList = reinterpret_cast<CL_SercosAddSlaveList*>(&m_drives);
    ASSERT_EQ(m_pSercos->SetBaudrate(4000000), 0);
    m_pSercos->SetSercosTimingRegisters();
  }
  Drives m_drives;
};

TEST_F(SercosTiming, TwoDrivesAtFourMegabaud) {
  Build(k410B);
  InTask([&] {
    TwoDrives();
    // Checks the precondition of the worked numbers above: 12 less 2 is the cycle delay of 10.
    ASSERT_EQ(Reg(17) - Reg(19), 10);
    ASSERT_EQ(m_pSercos->CalculateTimingParameters(), 0);
    EXPECT_EQ(m_pSercos->m_uwT_2, 196);
    EXPECT_EQ(m_pSercos->m_uwT_3, 246);
    EXPECT_EQ(m_pSercos->m_uwT_ATEnd, 196);
    EXPECT_EQ(m_pSercos->m_uwT_MDTEnd, 246);
    EXPECT_EQ(m_pSercos->m_uwT_EM, 1980);
    EXPECT_EQ(m_pSercos->m_uwLoad, 14);
    EXPECT_DOUBLE_EQ(m_pSercos->m_dSercosCycleDelay, 10.0);
    // The calculation also hands t2 on to the CL_SercosMaster object, which keeps its own copy.
    EXPECT_EQ(m_pMaster->GetT_2(), 196);
    ASSERT_EQ(m_drives.given.size(), 2u);
    // t1 differs per drive because the ATs follow one another: the second begins after the first
    // one's 30.4 µs and the ring delay of 12, rounded up to 143. The other three times are the
    // same for both drives.
    EXPECT_EQ(m_drives.given[0].t1, 100);
    EXPECT_EQ(m_drives.given[1].t1, 143);
    for (const auto& g : m_drives.given) {
      EXPECT_EQ(g.t2, 196);
      EXPECT_EQ(g.t3, 246);
      EXPECT_EQ(g.t4, 1988);
    }
    EXPECT_TRUE(Texts().empty());
  });
}

TEST_F(SercosTiming, ACycleTooShortForTheDrivesChangesNothing) {
  Build(k410B);
  InTask([&] {
    TwoDrives();
    // A calculation that succeeds comes first, so there are real values that the failing one has
    // to leave untouched.
    ASSERT_EQ(m_pSercos->CalculateTimingParameters(), 0);
    m_drives.given.clear();
    // Index 3 is phase 3; phase 4 keeps its 2000, so one phase that is too short is enough to
    // refuse the whole timing.
    m_pSercos->m_uwCycleTimes[3] = 250;
    EXPECT_EQ(m_pSercos->CalculateTimingParameters(), CL_Sercos::kErrTiming);
    // A message keeps the first 14 characters of its text.
    EXPECT_EQ(Texts(), (std::vector<std::string>{"222:BUS t=-29us", "222:t2min=196 > t2"}));
    EXPECT_EQ(m_pSercos->m_uwT_2, 196);
    EXPECT_EQ(m_pSercos->m_uwT_3, 246);
    EXPECT_EQ(m_pMaster->GetT_2(), 196);
    // The check comes before the values are handed out, so no drive receives part of a timing that
    // was refused.
    EXPECT_TRUE(m_drives.given.empty());
  });
}

TEST_F(SercosTiming, WithoutActiveDrivesTheWholeCycleIsFree) {
  Build(k410B);
  InTask([&] {
    TwoDrives();
    // The list pointer stays set, so the calculation runs and finds zero drives; this differs from
    // having no list at all.
    m_drives.v.clear();
    m_pSercos->m_uwCycleTimes[3] = 2000;
    EXPECT_EQ(m_pSercos->CalculateTimingParameters(), 0);
    // End of AT and end marker fall on the same 1900 µs of the 2000 µs cycle, and the load is 0.
    EXPECT_EQ(m_pSercos->m_uwT_ATEnd, 1900);
    EXPECT_EQ(m_pSercos->m_uwT_EM, 1900);
    EXPECT_EQ(m_pSercos->m_uwLoad, 0);
  });
}

}  // namespace

// ------------------------------------------------ the interrupt routine

namespace {

// The master over the chip with its interrupt object on the chip's line
// (11, the board FPGA's) and the end marker alone in the list: 4000 µs
// cycles, 16 ticks each at 4000 Hz.
class SercosChipLine : public SercosChip {
 protected:
  static constexpr int kLine = 11;
  void BuildOnLine() {
    Build(k410B);
    ASSERT_NE(m_pChip, nullptr);
    InTask([&] {
      // The object from Build has no interrupt line and is replaced. The master's pointer is
      // cleared first, since the assignment destroys the old object.
      m_pSercos->m_pInterrupt = nullptr;
      m_pInterrupt = std::make_unique<CL_SercosInterrupt>(m_pHAL.get(), kLine, m_pEM.get(), 4000);
      m_pInterrupt->m_pSercos = m_pSercos.get();
      m_pSercos->m_pInterrupt = m_pInterrupt.get();
      uint16_t uwIndex = 0;
      m_pEM->SetTime(3900);
      // Lets the end marker write itself into the RAM and give its index. With that index in
      // header word 0 the chip has a valid list before its cycle starts.
      ASSERT_EQ(m_pEM->PrepareTelegramProcessing(nullptr, &uwIndex), 0);
      m_pHAL->m_pDPM->WriteHeader(0, uwIndex);
      // The interrupt object's record has to agree with the header word just written, because
      // later changes of list are made relative to it.
      m_pInterrupt->m_uwDPMProcessing = uwIndex;
      m_pHAL->WriteRegister(SERCON_REG_TSCYC0, 4000);
      // Enabled before the cycle starts, so the first cycle is already counted; the tests expect
      // exactly as many counts as cycles.
      m_pInterrupt->Enable();
      m_pInterrupt->StartCycle();
    });
  }
};

TEST_F(SercosChipLine, EveryCycleCountsAndGivesTheCycleEnd) {
  BuildOnLine();
  host::vclockAdvance(16 * 10);
  // A reference, so the checks further down see the counts as they stand then.
  const CL_SercosInterrupt::Counters& c = m_pInterrupt->m_Counters;
  EXPECT_EQ(m_pChip->cycles(), 10u);
  EXPECT_EQ(c.ulCOMBLK0, 10u);
  EXPECT_EQ(c.ulCOMEND, 10u);
  EXPECT_EQ(c.ulTEND, 0u);
  EXPECT_EQ(c.ulRMISS, 0u);
  EXPECT_EQ(m_pInterrupt->m_ulCycleCounter, 10u);
  // A lower bound, since the events of one cycle may arrive in more than one interrupt.
  EXPECT_GE(c.ulInterrupts, 10u);
  EXPECT_EQ(m_pInterrupt->m_ulErrorFlags, 0u);
  // What it read it cleared.
  EXPECT_EQ(Reg(4), 0);
  EXPECT_EQ(Reg(5), 0);
  InTask([&] {
    // With NO_WAIT a semaphore is obtained only if the routine has already given it.
    EXPECT_EQ(semTake(m_pInterrupt->m_pEndOfCycleSemaphore, NO_WAIT), OK);
    EXPECT_EQ(semTake(m_pInterrupt->m_pEndOfAtTransmitSemaphore, NO_WAIT), OK);
    EXPECT_EQ(semTake(m_pInterrupt->m_pEndOfDPMProcessingSemaphore, NO_WAIT), OK);
    // No MDT in the list: its end never comes.
    EXPECT_NE(semTake(m_pInterrupt->m_pEndOfMdtTransmitSemaphore, NO_WAIT), OK);
    Ticker tick;
    EXPECT_TRUE(m_pInterrupt->WaitEndOfCycle(32));
  });
  // An open ring: FIBBR counted and flagged, the open-ring count-down runs.
  m_pInterrupt->m_uwFibreBreakCount1 = 100;
  m_pInterrupt->m_uwFibreBreakCount2 = 10;
  m_pChip->setNoLight(true);
  host::vclockAdvance(16 * 3);
  EXPECT_EQ(c.ulFIBBR, 3u);
  EXPECT_EQ(m_pInterrupt->m_ulErrorFlags, CL_SercosInterrupt::kFIBBR);
  EXPECT_EQ(m_pInterrupt->m_uwFibreBreakCount1, 97);
  EXPECT_EQ(m_pInterrupt->m_uwFibreBreakCount2, 10);
  m_pChip->setNoLight(false);
  host::vclockAdvance(16 * 12);
  EXPECT_EQ(m_pInterrupt->m_uwFibreBreakCount1, 97);
  EXPECT_EQ(m_pInterrupt->m_uwFibreBreakCount2, 0);
}

TEST_F(SercosChipLine, TheNextListIsTakenOverAtTheCycleStart) {
  BuildOnLine();
  const uint16_t uwEm = m_pEM->GetIndex();
  // One tick into a cycle, so the new list is requested between two cycle starts and the old
  // header word can still be seen below.
  host::vclockAdvance(1);
  // A list of its own in the RAM: an AT to drive 9 (no one answers), then
  // back to the end marker.
  constexpr uint16_t kAt = 0x180;
  // The telegram's first word holds the drive address and its fourth the index of the next
  // telegram. Leading back to the end marker closes the list; the indices count 16-bit words.
  m_puwDPM[kAt] = 9;
  m_puwDPM[kAt + 2] = 2;
  m_puwDPM[kAt + 3] = uwEm;
  // Only notes the next list. The header word changes in the interrupt routine at the next cycle
  // start, so the chip does not lose its list in the middle of a cycle.
  InTask([&] { m_pSercos->StartTelegramProcessing(kAt, true, true, false, 0); });
  EXPECT_EQ(m_pHAL->m_pDPM->ReadDirect(0), uwEm);
  host::vclockAdvance(16);
  EXPECT_EQ(m_pHAL->m_pDPM->ReadDirect(0), kAt);
  EXPECT_EQ(m_pInterrupt->m_uwDPMProcessing, kAt);
  EXPECT_TRUE(m_pInterrupt->m_bDPMProcessingAT && m_pInterrupt->m_bDPMProcessingMDT);
  ::testing::internal::CaptureStdout();
  m_pInterrupt->Show();
  EXPECT_NE(::testing::internal::GetCapturedStdout().find("DPM processing     : 0x180, (AT+MDT)"), std::string::npos);
  host::vclockAdvance(16 * 2);
  // Drive 9 does not exist, so its AT is missed once in each of the two cycles.
  EXPECT_EQ(m_pInterrupt->m_Counters.ulRMISS, 2u);
  EXPECT_EQ(m_pInterrupt->m_ulErrorFlags, CL_SercosInterrupt::kRMISS);
  // A cleared current set sends the chip back to the end marker.
  InTask([&] { m_pSercos->StopTelegramProcessing(); });
  host::vclockAdvance(16);
  EXPECT_EQ(m_pHAL->m_pDPM->ReadDirect(0), uwEm);
  // A next set without telegrams does the same.
  InTask([&] { m_pSercos->StartTelegramProcessing(kAt, true, false, false, 0); });
  host::vclockAdvance(16);
  EXPECT_EQ(m_pHAL->m_pDPM->ReadDirect(0), kAt);
  // Both telegram flags are false, so the index kAt is not used and the end marker takes its
  // place.
  InTask([&] { m_pSercos->StartTelegramProcessing(kAt, false, false, false, 0); });
  host::vclockAdvance(16);
  EXPECT_EQ(m_pHAL->m_pDPM->ReadDirect(0), uwEm);
}

TEST_F(SercosChipLine, ThePhaseZeroCountDownRunsOnClosedCycles) {
  BuildOnLine();
  const int32_t lCode = CL_ObjVerwObjektContr::s_lSercosCycleTime;
  // Cycle code 1 gives the count of 400 that the numbers below start from.
  CL_ObjVerwObjektContr::s_lSercosCycleTime = 1;
  InTask([&] {
    m_pSercos->SetPhase(0);
    m_pSercos->TimerCheckPhase0SetMax();
  });
  ASSERT_EQ(m_pSercos->m_ulTimerCheckPhase0, 400u);
  host::vclockAdvance(16 * 399);
  // 399 closed cycles take 400 down to 1, one step short of the end, which shows that a cycle
  // takes off exactly one.
  EXPECT_EQ(m_pSercos->m_ulTimerCheckPhase0, 1u);
  // A break sets it back to its maximum.
  m_pChip->setNoLight(true);
  host::vclockAdvance(16);
  EXPECT_EQ(m_pSercos->m_ulTimerCheckPhase0, 400u);
  m_pChip->setNoLight(false);
  host::vclockAdvance(16 * 400);
  EXPECT_EQ(m_pSercos->m_ulTimerCheckPhase0, 0u);
  // Outside phase 0 it stays.
  InTask([&] {
    m_pSercos->TimerCheckPhase0SetMax();
    m_pSercos->SetPhase(2);
  });
  host::vclockAdvance(16 * 4);
  EXPECT_EQ(m_pSercos->m_ulTimerCheckPhase0, 400u);
  // The ring check ends once the count is down.
  InTask([&] {
    m_pSercos->SetPhase(0);
    Ticker tick;
    // The count starts at 400 again, so success here comes from the interrupt routine counting
    // while the check waits, not from a value set by hand.
    EXPECT_EQ(m_pSercos->CheckPhase0Set(5000), 0);
    EXPECT_STREQ(m_pSercos->m_szRingStatus, "Ring check: end");
  });
  CL_ObjVerwObjektContr::s_lSercosCycleTime = lCode;
}

// A station that only has an address.
struct AddressOnly final : SimSercos2Station {
  explicit AddressOnly(uint8_t a) : m_address(a) {}
  uint8_t address() const override { return m_address; }
  void masterSync(uint8_t) override {}
  void mdt(uint8_t, const uint16_t*, unsigned) override {}
  // No AT is delivered: the tests using this station need its address and no data from it.
  bool at(uint16_t*, unsigned) override { return false; }
  uint8_t m_address;
};

TEST_F(SercosChipLine, AFibreBreakFoundKeepsItsAddress) {
  BuildOnLine();
  AddressOnly s1(1), s2(2);
  struct Case {
    uint32_t ulBreakBefore;
    std::vector<SimSercos2Station*> stations;
    // The break lies before station 2. With both stations it is found at address 2; with station 1
    // alone there is no such station, and with 0 there is no break, so in both cases the position
    // stays 0.
    bool bFound;
  } const aCases[] = {{2, {&s1, &s2}, true}, {2, {&s1}, false}, {0, {&s1, &s2}, false}};
  for (const Case& c : aCases) {
    m_pChip->setStations(c.stations);
    // Clears the result of the previous case, because a find is kept in these members.
    m_pInterrupt->m_bFibreBreakFound = false;
    m_pInterrupt->m_wFibreBreakPosition = 0;
    g_ulSimSercos2BreakBefore = c.ulBreakBefore;
    InTask([&] {
      // The normal cycle is stopped before the register is written, so that no regular cycle falls
      // between the write and the result.
      m_pInterrupt->StopCycle();
      m_pHAL->WriteRegister(SERCON_REG_CYCLE, 0x21);
    });
    host::vclockAdvance(2);
    EXPECT_EQ(m_pInterrupt->m_bFibreBreakFound, c.bFound) << c.stations.size();
    EXPECT_EQ(m_pInterrupt->m_wFibreBreakPosition, c.bFound ? 2 : 0);
    EXPECT_EQ(Reg(5), 0);
  }
  g_ulSimSercos2BreakBefore = 0;
  // The stations are locals of this test while the chip lives until TearDown, so the chip must not
  // keep pointers to them.
  m_pChip->setStations({});
}

TEST_F(SercosChipLine, TheCycleTaskFollowsTheChipsCycle) {
  BuildOnLine();
  // Set by hand because the master was built without Init, which would also have started this
  // task.
  m_pSercos->m_bInitialized = true;
  TASK_ID tid = TASK_ID_NULL;
  InTask([&] {
    tid = taskSpawn("TskSercosCycle", CL_Sercos::kCycleTaskPriority, 0, 64 * 1024,
                    reinterpret_cast<FUNCPTR>(reinterpret_cast<void (*)()>(&CL_Sercos::CycleTask)),
                    static_cast<_Vx_usr_arg_t>(reinterpret_cast<uintptr_t>(m_pSercos.get())));
  });
  ASSERT_NE(tid, TASK_ID_NULL);
  // Half a cycle of 16 ticks, so the counters are read well away from a cycle start, where begin
  // and end may differ.
  host::vclockAdvance(8);
  const uint32_t ulBegin = m_pSercos->m_ulBeginCount;
  for (int i = 1; i <= 5; ++i) {
    host::vclockAdvance(16);
    EXPECT_EQ(m_pSercos->m_ulBeginCount, ulBegin + i);
    // Equal counts show that the task has finished a cycle before the next one is due.
    EXPECT_EQ(m_pSercos->m_ulEndCount, ulBegin + i);
  }
  // The task goes before the test calls CycleEnd itself; otherwise both would take the same
  // semaphores and change the same counters.
  InTask([&] { taskDelete(tid); });
  // An MDT in the list: CycleEnd takes that cycle's end of the MDT without waiting.
  InTask([&] {
    // The list holds no MDT, so the flag and the semaphore are set by hand; CycleEnd finds the
    // semaphore given and returns within the same tick.
    m_pInterrupt->m_bDPMProcessingMDT = true;
    semGive(m_pInterrupt->m_pEndOfMdtTransmitSemaphore);
    const uint64_t ullStart = tickGet();
    m_pSercos->CycleEnd(false);
    EXPECT_EQ(tickGet(), ullStart);
    // The chip's cycle stopped: 50 ms, then it goes on and says so.
    m_pInterrupt->StopCycle();
    Ticker tick;
    // With the cycle stopped nobody gives the semaphore again, so CycleEnd runs into its limit: 50
    // ms at 4000 Hz are 200 ticks, counted from the same start because the first call took none.
    m_pSercos->CycleEnd(false);
    EXPECT_EQ(tickGet() - ullStart, 200u);
    m_pInterrupt->m_bDPMProcessingMDT = false;
  });
  const std::vector<std::string> v = Texts();
  // Earlier messages may precede them, so only the last two are checked: the error number and the
  // text of the timeout.
  ASSERT_GE(v.size(), 2u);
  EXPECT_EQ(v[v.size() - 2], "213:Err -469");
  EXPECT_EQ(v.back(), "213:CycEnd tout");
}

}  // namespace
