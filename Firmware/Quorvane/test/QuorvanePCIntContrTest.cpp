// The board objects the boot makes after the board FPGA object, on the
// simulated boards: the communication window's address map (with the
// FPGA's PCI function and over zeroed memory without it) and the
// interrupt controller: its line from the PCI function, its routine over
// the FPGA's flags, the fast inputs' semaphores and the enable bits.
// The controller's board object over them: its hardware answers and its
// battery register with the warning delay.
#include "QuorvanePCIntContr.h"
#include "QuorvaneStandIn.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Board.h"
#include "GlobalException.h"
#include "PciDevice.h"
#include "QuorvaneHwType.h"
#include "Eeprom.h"
#include "EepromSpiBus.h"
#include "ErrorController.h"
#include "Kel7LogicalAddress.h"
#include "QuorvaneC.h"
#include "QuorvaneMx03.h"
#include "QuorvanePCNeighbours.h"
#include "QuorvaneStaticFunc.h"
#include "SimDataFlash.h"
#include "QuorvanePCFpga.h"
#include "QuorvanePCNvram.h"
#include "TimeMs.h"
#include "ifLib.h"
#include "Kel7Parameter.h"
#include "QuorvanePCOrfbusQk1Serc.h"
#include "QuorvaneStart.h"
#include "Sercos3Interrupt.h"
#include "SimBoardFpga.h"
#include "SimSercos3Core.h"
#include "intLib.h"
#include "kernelHost.h"
#include "regAccess.h"
#include "sysLib.h"
#include "sysOrim.h"
#include "taskLib.h"

namespace {

using Core = SimSercos3Core;
using C = CL_QuorvanePCIntContr;
constexpr int kLine = 11;  // the FPGA function's line in the board tables

// Moves the virtual clock (or waits on the real one) until *pbDone.
void AdvanceUntil(const volatile bool* pbDone) {
  while (!*pbDone) {
    if (host::kernelClockMode() == host::ClockMode::Virtual)
      host::vclockAdvance(1);
    else
      taskDelay(1);
  }
}

class QuorvanePCBoard : public ::testing::Test {
 protected:
  void SetUp() override {
    m_pfnQuorvaneC = CL_QuorvanePCIntContrNeighbours::m_pfnQuorvaneC;
    m_rate = sysClkRateGet();
    ASSERT_EQ(sysClkRateSet(4000), 0);
  }
  void TearDown() override {
    host::runInTaskFn([] {
      delete g_pQuorvanePCIntContr;
      delete g_pQuorvanePCOrfbusQk1Serc;
      delete g_pQuorvanePCFpga;
    });
    // The board object's link, as the image has it.
    CL_QuorvanePCIntContrNeighbours::m_pfnQuorvaneC = m_pfnQuorvaneC;
    if (m_board) {
      for (const std::string& v : m_board->takeViolations()) ADD_FAILURE() << v;
    }
    g_iOrimPciFindDeviceMx03 = -1;
    g_iOrimDevBaseAddr1 = 0;
    m_board.reset();
    for (const char* pc : {"", ".cmos", ".dataflash", ".bios"}) std::remove((m_nvram + pc).c_str());
    sysClkRateSet(m_rate);
  }
  // The board of that variant with the controller's hardware type: on the
  // other variant the FPGA of the type is not on PCI.
  void MakeBoard(int iBoard, int iHwType) {
    m_nvram = ::testing::TempDir() + "qpc-nvram-" + std::to_string(getpid());
    m_board = Board::create(*boardVariant(iBoard), m_nvram.c_str());
    ASSERT_NE(m_board, nullptr);
    m_chip = m_board->chip<SimBoardFpga>("board FPGA");
    m_device = iHwType == 0 ? 0x0302 : 0x0304;
    const bool bFound = m_board->windowBase(0x10EE, m_device, 1) != 0;
    g_iOrimPciFindDeviceMx03 = iHwType == 0 && bFound ? 0 : -1;
    g_iOrimDevBaseAddr1 = static_cast<int32_t>(Bar(1));
    SetHwType(iHwType == 0 ? GLOBAL_HW_TYPE_0 : GLOBAL_HW_TYPE_1);
  }
  // Runs f in a task while the clock moves (the board FPGA object's set-up
  // waits on it).
  template <class F>
  static void WithClock(F f) {
    static F* s_pf;
    static volatile bool s_bDone;
    s_pf = &f;
    s_bDone = false;
    host::runInTaskFn([] {
      taskSpawn("tBoard", 120, VX_FP_TASK, 64 * 1024, reinterpret_cast<FUNCPTR>(+[] {
                  (*s_pf)();
                  s_bDone = true;
                  return 0;
                }),
                0);
      AdvanceUntil(&s_bDone);
    });
  }
  // The boot's board-objects step and the interrupt controller the
  // controller stand-in has made, through the seams this module links.
  void Boot(int iBoard, int iHwType) {
    MakeBoard(iBoard, iHwType);
    ASSERT_NE(CL_QuorvaneStartNeighbours::m_pfnBoardObjectsCreate, nullptr);
    ASSERT_NE(CL_QuorvaneStandInNeighbours::m_pfnIntContrCreate, nullptr);
    WithClock([] {
      CL_QuorvaneStartNeighbours::m_pfnBoardObjectsCreate(0);
      CL_QuorvaneStandInNeighbours::m_pfnIntContrCreate();
    });
    ASSERT_NE(g_pQuorvanePCFpga, nullptr);
    ASSERT_NE(g_pQuorvanePCOrfbusQk1Serc, nullptr);
    ASSERT_NE(g_pQuorvanePCIntContr, nullptr);
  }
  uintptr_t Bar(int i) const { return m_board->windowBase(0x10EE, m_device, i); }
  RegWindow fpga() const { return RegWindow(Bar(1)); }
  VOIDFUNCPTR Vector() const { return intVecGet(INUM_TO_IVEC(sysVectorIRQ0 + kLine)); }

  std::string m_nvram;
  std::unique_ptr<Board> m_board;
  SimBoardFpga* m_chip = nullptr;
  uint16_t m_device = 0;
  int m_rate = 0;
  CL_QuorvanePCIntContr* (*m_pfnQuorvaneC)() = nullptr;
};

uintptr_t A(const void* p) { return reinterpret_cast<uintptr_t>(p); }

std::string ShowOf(CL_QuorvanePCOrfbusQk1Serc* p) {
  testing::internal::CaptureStdout();
  host::runInTaskFn([p] { p->Show(); });
  return testing::internal::GetCapturedStdout();
}

// ---- The communication window ----

TEST_F(QuorvanePCBoard, AddressMapOverThePciFunctionsWindows) {
  struct Row {
    int iHwType;
    uintptr_t ulFieldBus1;  // from BAR0
    bool bNetx;
  };
  for (const Row& r : {Row{0, 0x8000, true}, Row{1, 0x20000, false}}) {
    SCOPED_TRACE(r.iHwType);
    Boot(r.iHwType, r.iHwType);
    const CL_QuorvanePCOrfbusQk1Serc* p = g_pQuorvanePCOrfbusQk1Serc;
    const uintptr_t ulBar0 = Bar(0), ulBar1 = Bar(1);
    ASSERT_NE(ulBar0, 0u);
    EXPECT_EQ(CL_QuorvanePCOrfbusQk1Serc::GetBaseAddr(), ulBar0);
    EXPECT_EQ(CL_QuorvanePCOrfbusQk1Serc::GetBaseAddrSerc3(), ulBar1 + 0x10000);
    EXPECT_EQ(A(p->m_pOrimFieldBus0Reg), ulBar0);
    EXPECT_EQ(A(p->m_pOrimFieldBus1Reg), ulBar0 + r.ulFieldBus1);
    EXPECT_EQ(A(p->m_pNetxDpm0), r.bNetx ? ulBar0 : 0u);
    EXPECT_EQ(A(p->m_pNetxDpm1), r.bNetx ? ulBar0 + 0x8000 : 0u);
    EXPECT_EQ(A(p->m_pSercos3Reg), ulBar1 + 0x10000);
    EXPECT_EQ(A(p->m_pSercos3Dpm), ulBar1 + 0x14000);
    for (const uint8_t* q : {p->m_pQk1Dpm0, p->m_pQk1Dpm1, p->m_pSercosDpm, p->m_pSercosReg}) EXPECT_EQ(q, nullptr);
    ASSERT_NE(p->m_pPciDevice, nullptr);
    EXPECT_EQ(p->m_pPciDevice, g_pQuorvanePCFpga->m_pPciDevice);
    // The function is the board FPGA object's: the map's end leaves it.
    host::runInTaskFn([] { delete g_pQuorvanePCOrfbusQk1Serc; });
    EXPECT_EQ(g_pQuorvanePCOrfbusQk1Serc, nullptr);
    EXPECT_EQ(g_pQuorvanePCFpga->m_pPciDevice->GetInterrupt(), kLine);
    TearDown();
    SetUp();
  }
}

// Without the FPGA's function (the other board variant): zeroed blocks in
// place of both windows, large enough for every window of the type; on
// hardware type 1 slot 1 (the CAN controller) lies 128 KiB up.
TEST_F(QuorvanePCBoard, AddressMapOverZeroedBlocksWithoutTheFunction) {
  struct Row {
    int iBoard, iHwType;
    uint32_t ulBytes, ulFieldBus1;
    bool bNetx;
  };
  for (const Row& r : {Row{1, 0, 0x10000, 0x8000, true}, Row{0, 1, 0x28000, 0x20000, false}}) {
    SCOPED_TRACE(r.iHwType);
    Boot(r.iBoard, r.iHwType);
    CL_QuorvanePCOrfbusQk1Serc* p = g_pQuorvanePCOrfbusQk1Serc;
    EXPECT_EQ(p->m_pPciDevice, nullptr);
    const uintptr_t ulBase = CL_QuorvanePCOrfbusQk1Serc::GetBaseAddr();
    const uintptr_t ulSerc3 = CL_QuorvanePCOrfbusQk1Serc::GetBaseAddrSerc3();
    ASSERT_NE(ulBase, 0u);
    ASSERT_NE(ulSerc3, 0u);
    EXPECT_LT(ulBase + r.ulBytes, 0x80000000u);
    EXPECT_EQ(A(p->m_pOrimFieldBus0Reg), ulBase);
    EXPECT_EQ(A(p->m_pOrimFieldBus1Reg), ulBase + r.ulFieldBus1);
    EXPECT_EQ(A(p->m_pNetxDpm0), r.bNetx ? ulBase : 0u);
    EXPECT_EQ(A(p->m_pNetxDpm1), r.bNetx ? ulBase + 0x8000 : 0u);
    EXPECT_EQ(A(p->m_pSercos3Reg), ulSerc3);
    EXPECT_EQ(A(p->m_pSercos3Dpm), ulSerc3 + 16384);
    const std::string s = ShowOf(p);
    EXPECT_NE(s.find("no PCI function: zeroed blocks of " + std::to_string(r.ulBytes) + " and 131072 bytes"),
              std::string::npos)
        << s;
    EXPECT_NE(s.find("m_pSercos3Reg ulVersion       = 0x00000000\n"), std::string::npos) << s;
    // Every byte of both blocks reads zero; slot 1's 32 KiB lie inside the
    // first block.
    const auto* pucBase = reinterpret_cast<const uint8_t*>(ulBase);
    const auto* pucSerc3 = reinterpret_cast<const uint8_t*>(ulSerc3);
    size_t nNonZero = 0;
    for (uint32_t i = 0; i < r.ulBytes; ++i) nNonZero += pucBase[i] != 0;
    for (uint32_t i = 0; i < 0x20000; ++i) nNonZero += pucSerc3[i] != 0;
    EXPECT_EQ(nNonZero, 0u);
    EXPECT_LE(r.ulFieldBus1 + 0x8000, r.ulBytes);
    for (uint32_t i = 0; i < 0x8000; ++i) p->m_pOrimFieldBus1Reg[i] = 0xA5;
    TearDown();
    SetUp();
  }
}

TEST_F(QuorvanePCBoard, ShowListsTheWindowsAndTheCoresVersion) {
  Boot(0, 0);
  const std::string s = ShowOf(g_pQuorvanePCOrfbusQk1Serc);
  char ac[96];
  snprintf(ac, sizeof ac, "m_pOrimFieldBus1Reg  = 0x%08lX (+0x08000)\n", static_cast<unsigned long>(Bar(0) + 0x8000));
  EXPECT_NE(s.find(ac), std::string::npos) << s;
  snprintf(ac, sizeof ac, "m_pSercos3Dpm        = 0x%08lX (+0x04000)\n", static_cast<unsigned long>(Bar(1) + 0x14000));
  EXPECT_NE(s.find(ac), std::string::npos) << s;
  snprintf(ac, sizeof ac, "m_pSercos3Reg ulVersion       = 0x%08X\n", Core::kIdentificationWord);
  EXPECT_NE(s.find(ac), std::string::npos) << s;
  EXPECT_EQ(s.find("m_pSercosReg uwVersion"), std::string::npos) << s;
  EXPECT_EQ(s.find("no PCI function"), std::string::npos) << s;
}

// ---- The interrupt controller ----

// The counters and the flag copy, to compare runs.
struct S_Counts {
  uint32_t aul[14];
  uint32_t ulFlags;
  uint32_t ulRuns, ulS3Int0, ulS3Dma;
  static S_Counts Of(const C& c) {
    return {{c.m_ulFastDigInInt0Counter, c.m_ulFastDigInInt1Counter, c.m_ulFastDigInInt2Counter,
             c.m_ulFastDigInInt3Counter, c.m_ulFastDigInInt0_3Counter, c.m_ulSercosInt0Counter,
             c.m_ulSercosInt1Counter, c.m_ulSercosDmaCounter, c.m_ulQk1Dpm0Counter, c.m_ulQk1Dpm1Counter,
             c.m_ulOrimFBus0Counter, c.m_ulOrimFBus1Counter, c.m_ulFastAnalogCounter, c.m_ulFastTimerCounter},
            c.m_ulFlagRegister,
            g_QrvIntCount,
            g_S3Int0Count,
            g_S3IntDMACount};
  }
};
enum { kIn0, kIn1, kIn2, kIn3, kIn0_3, kSerc0, kSerc1, kDma, kQk0, kQk1, kFb0, kFb1, kAnalog, kTimer };

// One run of the routine (as the Sercos III hook runs it) per flag word,
// over the FPGA object's zeroed block (no function), where the test writes
// the flag word itself: what each source counts and calls.
TEST_F(QuorvanePCBoard, RoutineCountsAndDispatchesEachFlaggedSource) {
  struct Row {
    uint32_t ulFlags;
    std::vector<int> counted;
    bool bSercosHandlers, bDmaHandler;
  };
  const Row kRows[] = {
      {0xF00, {kIn0, kIn1, kIn2, kIn3, kIn0_3}, false, false},
      {0x100, {kIn0, kIn0_3}, false, false},
      {0x2, {}, false, false},
      {0x4, {}, false, false},
      {0x81, {kSerc0, kDma}, true, true},
      {0x30, {kFb0, kFb1}, false, false},
      {0x1000, {kAnalog}, false, false},
      {0x0, {}, false, false},
  };
  Boot(1, 0);
  ASSERT_EQ(g_pQuorvanePCFpga->m_pPciDevice, nullptr);
  host::runInTaskFn([&] {
    CL_Sercos3Interrupt interrupt;
    for (const Row& r : kRows) {
      SCOPED_TRACE(r.ulFlags);
      g_pQuorvanePCFpga->m_pInterruptReg->lFlag = r.ulFlags;
      const S_Counts before = S_Counts::Of(*g_pQuorvanePCIntContr);
      C::IntHandlerCall();
      const S_Counts after = S_Counts::Of(*g_pQuorvanePCIntContr);
      for (int i = 0; i < 14; ++i) {
        const bool bCounted = std::find(r.counted.begin(), r.counted.end(), i) != r.counted.end();
        EXPECT_EQ(after.aul[i] - before.aul[i], bCounted ? 1u : 0u) << "counter " << i;
      }
      EXPECT_EQ(after.ulFlags, r.ulFlags);
      EXPECT_EQ(after.ulRuns - before.ulRuns, 1u);
      EXPECT_EQ(after.ulS3Int0 - before.ulS3Int0, r.bSercosHandlers ? 1u : 0u);
      EXPECT_EQ(after.ulS3Dma - before.ulS3Dma, r.bDmaHandler ? 1u : 0u);
    }
  });
}

// All four inputs at once, latched in the model with their bits enabled:
// the line runs the routine, which releases the waiters of the four
// inputs' semaphores in input order, then those of the common one.
TEST_F(QuorvanePCBoard, FastInputsReleaseTheirTasksInInputOrderBeforeTheCommonOne) {
  Boot(0, 0);
  static std::vector<int> s_woken;
  s_woken.clear();
  host::runInTaskFn([&] {
    C* p = g_pQuorvanePCIntContr;
    const SEM_ID aSem[] = {p->m_pSemInIrq0_3, p->m_pSemInIrq3, p->m_pSemInIrq2, p->m_pSemInIrq1, p->m_pSemInIrq0};
    // Spawned in the reverse order: the order seen is the flushes'.
    for (int i = 0; i < 5; ++i)
      taskSpawn("tFast", 90, 0, 32 * 1024, reinterpret_cast<FUNCPTR>(+[](long lSem, long lIndex) {
                  semTake(reinterpret_cast<SEM_ID>(lSem), WAIT_FOREVER);
                  s_woken.push_back(static_cast<int>(lIndex));
                  return 0;
                }),
                reinterpret_cast<long>(aSem[i]), 4 - i);
    host::vclockAdvance(1);
    EXPECT_TRUE(s_woken.empty());
    fpga().write32(SimBoardFpga::kIntEnable, 0xF00);
    const uint32_t ulRuns = g_QrvIntCount;
    m_chip->latchIntFlags(0xF00);
    host::vclockAdvance(1);
    EXPECT_EQ(g_QrvIntCount - ulRuns, 1u);
    EXPECT_EQ(p->m_ulFastDigInInt0_3Counter, 1u);
    fpga().write32(SimBoardFpga::kIntEnable, 0);
  });
  EXPECT_EQ(s_woken, (std::vector<int>{0, 1, 2, 3, 4}));
}

// The semaphore the IEC library gives a task on "INIRQ2" (trigger 2): the
// task runs once per interrupt of input 1, not on input 0's.
TEST_F(QuorvanePCBoard, TaskOnTheSecondInputsEventRunsOncePerInterrupt) {
  Boot(0, 0);
  C* p = g_pQuorvanePCIntContr;
  const SEM_ID kExpected[] = {nullptr, p->m_pSemInIrq0, p->m_pSemInIrq1, p->m_pSemInIrq2, p->m_pSemInIrq3,
                              p->m_pSemInIrq0_3, nullptr};
  for (int l = 0; l <= 6; ++l) EXPECT_EQ(QuorvanePCIntContrFastInputSem(l), kExpected[l]) << l;
  EXPECT_EQ(QuorvanePCIntContrFastInputSem(-1), nullptr);
  static volatile int s_lRuns;
  s_lRuns = 0;
  host::runInTaskFn([&] {
    taskSpawn("tInIrq2", 90, 0, 32 * 1024, reinterpret_cast<FUNCPTR>(+[](long lSem) {
                // Ends when the semaphore goes with the controller.
                while (semTake(reinterpret_cast<SEM_ID>(lSem), WAIT_FOREVER) == OK) s_lRuns = s_lRuns + 1;
                return 0;
              }),
              reinterpret_cast<long>(QuorvanePCIntContrFastInputSem(2)));
    fpga().write32(SimBoardFpga::kIntEnable, 0x300);
    for (int i = 1; i <= 3; ++i) {
      m_chip->latchIntFlags(0x200);
      host::vclockAdvance(1);
      EXPECT_EQ(s_lRuns, i);
    }
    m_chip->latchIntFlags(0x100);
    host::vclockAdvance(1);
    EXPECT_EQ(s_lRuns, 3);
    EXPECT_EQ(p->m_ulFastDigInInt1Counter, 3u);
    EXPECT_EQ(p->m_ulFastDigInInt0Counter, 1u);
    fpga().write32(SimBoardFpga::kIntEnable, 0);
  });
}

// A latched bit whose source is not enabled raises no line: the next run
// of the routine, from another source, reads and counts it, once.
TEST_F(QuorvanePCBoard, DisabledLatchedBitIsCountedByTheNextRun) {
  Boot(0, 0);
  host::runInTaskFn([&] {
    C* p = g_pQuorvanePCIntContr;
    const uint32_t ulRuns = g_QrvIntCount;
    m_chip->latchIntFlags(0x1000);
    host::vclockAdvance(1);
    EXPECT_EQ(g_QrvIntCount, ulRuns);
    EXPECT_EQ(p->m_ulFastAnalogCounter, 0u);
    fpga().write32(SimBoardFpga::kIntEnable, 0x10);
    m_chip->latchIntFlags(0x10);
    EXPECT_EQ(g_QrvIntCount - ulRuns, 1u);
    EXPECT_EQ(p->m_ulFastAnalogCounter, 1u);
    EXPECT_EQ(p->m_ulOrimFBus0Counter, 1u);
    EXPECT_EQ(p->m_ulFlagRegister, 0x1010u);
    C::IntHandlerCall();
    EXPECT_EQ(p->m_ulFastAnalogCounter, 1u);
    EXPECT_EQ(p->m_ulFlagRegister, 0u);
    fpga().write32(SimBoardFpga::kIntEnable, 0);
  });
}

// The line comes from the FPGA's PCI function (another function's line is
// its own), is connected once however often Init runs, and one interrupt
// runs the routine once.
TEST_F(QuorvanePCBoard, LineOfTheFunctionConnectedOnce) {
  Boot(0, 0);
  C* p = g_pQuorvanePCIntContr;
  EXPECT_EQ(p->m_lStatus, 0);
  EXPECT_EQ(p->m_lActualInterrupt, kLine);
  EXPECT_EQ(p->m_pPciDevice, g_pQuorvanePCFpga->m_pPciDevice);
  EXPECT_EQ(p->m_ulInerrupt0Offset, static_cast<uint32_t>(sysVectorIRQ0));
  host::runInTaskFn([&] {
    EXPECT_EQ(p->GetIntNumber(0, 0, 0), kLine);
    EXPECT_EQ(p->GetIntNumber(0x15CF, 0x0000, 0), 7);   // the on-board netX
    EXPECT_EQ(p->GetIntNumber(0x10EE, 0x0999, 0), C::kErrNoPciFunction);
    EXPECT_NE(Vector(), nullptr);
    EXPECT_EQ(p->Init(), 0);
    EXPECT_EQ(p->Init(), 0);
    fpga().write32(SimBoardFpga::kIntEnable, 0x1000);
    const uint32_t ulRuns = g_QrvIntCount;
    m_chip->latchIntFlags(0x1000);
    EXPECT_EQ(g_QrvIntCount - ulRuns, 1u);
    EXPECT_EQ(p->m_ulFastAnalogCounter, 1u);
    fpga().write32(SimBoardFpga::kIntEnable, 0);
  });
  testing::internal::CaptureStdout();
  host::runInTaskFn([p] { p->Show(); });
  const std::string s = testing::internal::GetCapturedStdout();
  EXPECT_NE(s.find("routine connected to interrupt line 11\n"), std::string::npos) << s;
  EXPECT_NE(s.find("m_ulFastAnalogCounter        = 1\n"), std::string::npos) << s;
  EXPECT_EQ(s.find("Intvektor intVecGet()= 0x0\n"), std::string::npos) << s;
  EXPECT_NE(s.find("QUORVANEINTCONTR_FAST_ANALOG_INT     deaktiviert"), std::string::npos) << s;
  // Once gone, the object leaves the line.
  host::runInTaskFn([] { delete g_pQuorvanePCIntContr; });
  EXPECT_EQ(Vector(), nullptr);
}

// Init before the board FPGA object: -1070 and nothing connected; a later
// Init that finds no line (no function) succeeds without a connection and
// keeps the first error; a fresh controller records that one.
TEST_F(QuorvanePCBoard, InitKeepsItsFirstError) {
  MakeBoard(1, 0);
  C* p = nullptr;
  host::runInTaskFn([&] {
    p = new C(static_cast<uint32_t>(sysVectorIRQ0));
    EXPECT_EQ(g_pQuorvanePCIntContr, p);
    EXPECT_EQ(p->Init(), C::kErrFpgaNotReady);
    EXPECT_EQ(p->m_lStatus, C::kErrFpgaNotReady);
    EXPECT_EQ(p->m_lActualInterrupt, -1);
  });
  WithClock([] { QuorvanePCFpgaCreate(); });
  ASSERT_NE(g_pQuorvanePCFpga, nullptr);
  host::runInTaskFn([&] {
    EXPECT_EQ(p->GetIntNumber(0, 0, 0), C::kErrNoPciFunction);
    EXPECT_EQ(p->Init(), 0);
    EXPECT_EQ(p->m_lStatus, C::kErrFpgaNotReady);
    EXPECT_EQ(p->m_lActualInterrupt, -1);
    delete p;
    p = new C(static_cast<uint32_t>(sysVectorIRQ0));
    EXPECT_EQ(p->Init(), 0);
    EXPECT_EQ(p->m_lStatus, C::kErrNoPciFunction);
  });
  EXPECT_EQ(Vector(), nullptr);
  testing::internal::CaptureStdout();
  host::runInTaskFn([p] { p->Show(); });
  const std::string s = testing::internal::GetCapturedStdout();
  EXPECT_NE(s.find("GetIntNumber()               = -1091\n"), std::string::npos) << s;
  EXPECT_NE(s.find("no interrupt line: nothing connected\n"), std::string::npos) << s;
}

// A controller whose semaphores cannot be made (here: at interrupt level,
// where none can be created) is not made: the construction throws and the
// global stays as it was.
TEST_F(QuorvanePCBoard, ConstructionFailsWithoutItsSemaphores) {
  constexpr int kTestLine = 5;
  static volatile int s_lThrown;
  static C* s_pMade;
  s_lThrown = 0;
  s_pMade = nullptr;
  auto* pfn = +[](_Vx_usr_arg_t) {
    try {
      s_pMade = new C(static_cast<uint32_t>(sysVectorIRQ0));
    } catch (const CL_GlobalException& e) {
      s_lThrown = e.GetErrorNumber();
    }
  };
  host::runInTaskFn([&] {
    ASSERT_EQ(intConnect(INUM_TO_IVEC(sysVectorIRQ0 + kTestLine), reinterpret_cast<VOIDFUNCPTR>(pfn), 0), OK);
    sysIntEnablePIC(kTestLine);
    host::intSimRaise(sysVectorIRQ0 + kTestLine);
    host::vclockAdvance(1);
    sysIntDisablePIC(kTestLine);
    intDisconnect(INUM_TO_IVEC(sysVectorIRQ0 + kTestLine), reinterpret_cast<VOIDFUNCPTR>(pfn), 0);
  });
  EXPECT_EQ(s_lThrown, -1);
  EXPECT_EQ(s_pMade, nullptr);
  EXPECT_EQ(g_pQuorvanePCIntContr, nullptr);
}

// Hardware type 1: the line is known, nothing is connected, and a run from
// the Sercos III hook only counts itself (the board has no interrupt block).
TEST_F(QuorvanePCBoard, HardwareTypeOneConnectsNothing) {
  Boot(1, 1);
  C* p = g_pQuorvanePCIntContr;
  EXPECT_EQ(p->m_lActualInterrupt, kLine);
  EXPECT_EQ(p->m_lStatus, 0);
  EXPECT_EQ(Vector(), nullptr);
  host::runInTaskFn([&] {
    const S_Counts before = S_Counts::Of(*p);
    C::IntHandlerCall();
    const S_Counts after = S_Counts::Of(*p);
    EXPECT_EQ(after.ulRuns - before.ulRuns, 1u);
    for (int i = 0; i < 14; ++i) EXPECT_EQ(after.aul[i], 0u) << i;
    EXPECT_EQ(after.ulFlags, 0u);
    // No block: the enable bits change nothing.
    EXPECT_EQ(p->EnableFastAnalog(true), 0);
  });
}

// The enable word by source, the value byte of the fast inputs (only 1
// enables), the bit numbers and the counters by input, out of range
// included.
TEST_F(QuorvanePCBoard, EnableBitsBitNumbersAndCounters) {
  Boot(0, 0);
  C* p = g_pQuorvanePCIntContr;
  using E = CL_QuorvanePCIntContrEnable;
  struct Wrapper {
    int (E::*pfn)(bool);
    uint32_t ulMask;
  };
  const Wrapper kWrappers[] = {{&E::EnableSercosIIIInt0, 0x1}, {&E::EnableSercosIIIInt1, 0x2},
                               {&E::EnableNetxDpm, 0x4},       {&E::EnableOrimFieldBus0, 0x10},
                               {&E::EnableOrimFieldBus1, 0x20}, {&E::EnableSercosIIIDMA, 0x80},
                               {&E::EnableFastAnalog, 0x1000}};
  host::runInTaskFn([&] {
    for (const Wrapper& w : kWrappers) {
      SCOPED_TRACE(w.ulMask);
      EXPECT_EQ((p->*w.pfn)(true), 0);
      EXPECT_EQ(fpga().read32(SimBoardFpga::kIntEnable), w.ulMask);
      EXPECT_EQ((p->*w.pfn)(false), 0);
      EXPECT_EQ(fpga().read32(SimBoardFpga::kIntEnable), 0u);
    }
    const uint8_t ucOn = 1, ucTwo = 2;
    EXPECT_EQ(p->EnableFastDigInInt2(&ucOn), 0);
    EXPECT_EQ(fpga().read32(SimBoardFpga::kIntEnable), 0x400u);
    p->EnableFastDigInInt0(&ucOn);
    p->EnableFastDigInInt3(&ucOn);
    EXPECT_EQ(fpga().read32(SimBoardFpga::kIntEnable), 0xD00u);
    EXPECT_EQ(p->EnableFastDigInInt2(&ucTwo), 0);
    EXPECT_EQ(fpga().read32(SimBoardFpga::kIntEnable), 0x900u);
    p->EnableFastDigInInt0(&ucTwo);
    p->EnableFastDigInInt3(&ucTwo);
    EXPECT_EQ(fpga().read32(SimBoardFpga::kIntEnable), 0u);
  });
  const struct {
    int lInput, lBit;
    volatile uint32_t* pCounter;
  } kInputs[] = {{-1, 0, nullptr},
                 {0, 8, &p->m_ulFastDigInInt0Counter},
                 {1, 9, &p->m_ulFastDigInInt1Counter},
                 {2, 10, &p->m_ulFastDigInInt2Counter},
                 {3, 11, &p->m_ulFastDigInInt3Counter},
                 {4, 0, nullptr}};
  for (const auto& r : kInputs) {
    EXPECT_EQ(E::GetEnableFastDigInIntBitNumber(r.lInput), r.lBit) << r.lInput;
    EXPECT_EQ(p->GetFastDigInIntCounterRef(r.lInput), r.pCounter) << r.lInput;
  }
  EXPECT_EQ(E::GetEnableFastDigInInt0BitNumber(), 8);
  EXPECT_EQ(E::GetEnableFastDigInInt3BitNumber(), 11);
}

// The shell's counters come from the C board object: -1 without it; by
// index with it, 0 past the last.
TEST_F(QuorvanePCBoard, ShellCountersOfTheBoardObject) {
  Boot(0, 0);
  EXPECT_EQ(QuorvanePIntHandlerGetCount(6), -1);
  EXPECT_EQ(QuorvaneCSerc0En(), -1);
  CL_QuorvanePCIntContrNeighbours::m_pfnQuorvaneC = [] { return g_pQuorvanePCIntContr; };
  C* p = g_pQuorvanePCIntContr;
  volatile uint32_t* const kByIndex[] = {&p->m_ulSercosInt0Counter, &p->m_ulSercosInt1Counter, &p->m_ulQk1Dpm0Counter,
                                         &p->m_ulQk1Dpm1Counter,    &p->m_ulOrimFBus0Counter,  &p->m_ulOrimFBus1Counter,
                                         &p->m_ulFastAnalogCounter, &p->m_ulFastTimerCounter,  &p->m_ulSercosDmaCounter};
  for (int n = 0; n < 9; ++n) *kByIndex[n] = static_cast<uint32_t>(100 + n);
  for (int n = 0; n < 9; ++n) EXPECT_EQ(QuorvanePIntHandlerGetCount(n), 100 + n) << n;
  EXPECT_EQ(QuorvanePIntHandlerGetCount(9), 0);
  EXPECT_EQ(QuorvanePIntHandlerGetCount(-1), 0);
  host::runInTaskFn([&] {
    EXPECT_EQ(QuorvaneCSerc0En(), 0);
    EXPECT_EQ(fpga().read32(SimBoardFpga::kIntEnable), 0x1u);
    p->EnableSercosIIIInt0(false);
  });
}

// The Sercos III core's cycle interrupt through the board's line reaches
// the master's routine; the DMA engine's interrupt its DMA routine.
TEST_F(QuorvanePCBoard, CoreInterruptsReachTheMaster) {
  Boot(0, 0);
  const RegWindow core(Bar(1) + 0x10000);
  C* p = g_pQuorvanePCIntContr;
  std::vector<uint8_t> buffer(64, 0);
  host::runInTaskFn([&] {
    p->EnableSercosIIIInt0(true);
    p->EnableSercosIIIDMA(true);
    EXPECT_EQ(fpga().read32(SimBoardFpga::kIntEnable), 0x81u);

    // Without the cycle interrupt object the routine passes nothing on.
    const uint32_t ulBefore = g_S3Int0Count;
    core.write32(Core::kEvents + 0, (63u << 26));
    core.write32(Core::kEvents + 8, 999900 + (62u << 26));
    core.write32(Core::kIntEnable0, Core::kInt0Cycle);
    core.write32(Core::kTimerControl, Core::kTcRun);
    host::vclockAdvance(8);
    EXPECT_EQ(g_S3Int0Count, ulBefore);
    EXPECT_EQ(p->m_ulSercosInt0Counter, 1u);
    EXPECT_EQ(p->m_ulFlagRegister & 0x1, 0x1u);
    // Clear the core's bit: the next cycle raises the line again.
    core.write32(Core::kIntStatus0, Core::kInt0Cycle);

    CL_Sercos3Interrupt interrupt;
    host::vclockAdvance(8);
    // The master is not up: its routine counts, the core's bit stays and
    // the line is raised once.
    EXPECT_EQ(g_S3Int0Count, ulBefore + 1);
    EXPECT_EQ(p->m_ulSercosInt0Counter, 2u);
    core.write32(Core::kTimerControl, 0);
    core.write32(Core::kIntStatus0, Core::kInt0Cycle);

    // A finished DMA transfer with its interrupt reaches the DMA routine.
    const uint32_t ulDmaBefore = g_S3IntDMACount;
    const uint32_t dma = SimBoardFpga::kDma;
    fpga().write32(dma + SimBoardFpga::kDmaIntSelect, 1);
    fpga().write32(dma + SimBoardFpga::kDmaChannel1 + 0, 16);
    fpga().write32(dma + SimBoardFpga::kDmaChannel1 + 4, Core::kRxRam);
    fpga().write32(dma + SimBoardFpga::kDmaChannel1 + 8,
                   static_cast<uint32_t>(reinterpret_cast<uintptr_t>(buffer.data())));
    fpga().write32(dma + SimBoardFpga::kDmaControl, 1 + 16 + 256);
    host::vclockAdvance(1);
    EXPECT_EQ(g_S3IntDMACount, ulDmaBefore + 1);
    EXPECT_EQ(p->m_ulSercosDmaCounter, 1u);
    fpga().write32(dma + SimBoardFpga::kDmaIntStatus, 1);
    p->EnableSercosIIIInt0(false);
    p->EnableSercosIIIDMA(false);
  });
}

// On the real clock the cycles come while a task clears the core's bit:
// every cleared bit is followed by one more pass to the master.
TEST_F(QuorvanePCBoard, CycleInterruptsOnTheRealClock) {
  if (host::kernelClockMode() != host::ClockMode::Real) { GTEST_SKIP() << "real clock only"; }
  Boot(0, 0);
  const RegWindow core(Bar(1) + 0x10000);
  host::runInTaskFn([&] {
    CL_Sercos3Interrupt interrupt;
    CL_QuorvanePCIntContrEnable e;
    e.EnableSercosIIIInt0(true);
    core.write32(Core::kEvents + 0, (63u << 26));
    core.write32(Core::kEvents + 8, 999900 + (62u << 26));
    core.write32(Core::kIntEnable0, Core::kInt0Cycle);
    core.write32(Core::kTimerControl, Core::kTcRun);
    const uint32_t ulStart = g_S3Int0Count;
    for (uint32_t i = 1; i <= 20; ++i) {
      for (int w = 0; w < 4000 && g_S3Int0Count - ulStart < i; ++w) taskDelay(1);
      ASSERT_EQ(g_S3Int0Count - ulStart, i);
      core.write32(Core::kIntStatus0, Core::kInt0Cycle);
    }
    core.write32(Core::kTimerControl, 0);
    e.EnableSercosIIIInt0(false);
    core.write32(Core::kIntStatus0, Core::kInt0Cycle);
  });
}


// ---- the controller's board object ------------------------------------------------

// The board objects of the boot, the NVRAM window, and the board object
// made and started as the controller's component and registry make it.
class QuorvaneBoardObject : public QuorvanePCBoard {
 protected:
  void TearDown() override {
    host::runInTaskFn([this] {
      // The delay task must not outlive the object it writes.
      const TASK_ID tid = taskNameToId(const_cast<char*>("TskBatteryLowWarningDelay"));
      if (tid != TASK_ID_ERROR) taskDelete(tid);
      delete m_pBoard;
      delete g_pQuorvanePCNvram;
    });
    CL_TimeMs::m_pfnRtpZeitInMs = m_pfnOldTime;
    QuorvanePCBoard::TearDown();
  }
  template <class T>
  T* Make(int iHwType = 0) {
    Boot(0, iHwType);
    T* p = nullptr;
    WithClock([&p] {
      new CL_QuorvanePCNvram(0x3B010000);
      p = new T(CL_Quorvane::kLogAdr);
      p->InitAfterNewObject();
    });
    m_pBoard = p;
    return p;
  }
  // A parameter of the controller's type written as a client writes it.
  int32_t Write(int32_t lPar, float f) {
    int lSize = sizeof f;
    return m_pBoard->SchreibParCom(lPar, &f, &lSize);
  }
  float Read(int32_t lPar) {
    float f = -1;
    int lSize = sizeof f;
    EXPECT_EQ(m_pBoard->LeseParCom(lPar, &f, &lSize), 0);
    return f;
  }
  int32_t State() {
    int32_t l = -1;
    int lSize = sizeof l;
    EXPECT_EQ(m_pBoard->LeseParCom(CL_QuorvanePC::kParBatteryLowWarningDelayTaskState, &l, &lSize), 0);
    return l;
  }
  CL_QuorvanePC* m_pBoard = nullptr;
  int64_t (*m_pfnOldTime)() = CL_TimeMs::m_pfnRtpZeitInMs;
};

// The plain C board's constructor takes a name too.
class PlainC final : public CL_QuorvaneC {
 public:
  explicit PlainC(int32_t lLogAdr) : CL_QuorvaneC(lLogAdr, "C") {}
  void ResetHardware() override {}
};

TEST_F(QuorvaneBoardObject, AnswersForTheBoardFromItsParts) {
  CL_QuorvaneMx03* p = Make<CL_QuorvaneMx03>();
  EXPECT_EQ(g_pQuorvane, p);
  EXPECT_EQ(g_pQuorvanePC, p);
  EXPECT_EQ(g_pQuorvaneC, p);
  EXPECT_EQ(g_pQuorvaneMx03, p);
  EXPECT_EQ(g_pQuorvanePCIntContr, static_cast<CL_QuorvanePCIntContr*>(p));
  EXPECT_STREQ(p->GetTypeName(), "KZT 300C");
  EXPECT_EQ(p->GetSerconRegBaseAddress(), Bar(1) + 0x10000);
  EXPECT_EQ(p->GetSerconIRQ(), -1);
  EXPECT_EQ(p->GetConfigReg(), 0x1010);
  EXPECT_EQ(p->GetAxisMaxCount(1), 8);
  EXPECT_TRUE(p->GetSercosCycleTimeValid(1));
  EXPECT_NE(p->GetEepromRef(), nullptr);
  EXPECT_EQ(p->GetEepromRef(), static_cast<CL_Eeprom*>(CL_QuorvanePCFpga::m_pEeprom));
  EXPECT_EQ(p->GetNVMemSize(), static_cast<int>(g_pQuorvanePCNvram->m_ulNvramSize));
  EXPECT_EQ(reinterpret_cast<uintptr_t>(p->GetBatteryStateRef()), Bar(1) + 0xFFC);
  EXPECT_EQ(p->GetErrorControllerBaseRef(), p->m_pErrorController);
  ASSERT_NE(p->m_pErrorController, nullptr);
  // The shell's counters are the board object's.
  p->m_ulSercosInt0Counter = 5;
  EXPECT_EQ(QuorvanePIntHandlerGetCount(0), 5);
  // A SERCON chip fitted: its windows.
  uint8_t aucReg[4], aucDpm[4];
  g_pQuorvanePCOrfbusQk1Serc->m_pSercosReg = aucReg;
  g_pQuorvanePCOrfbusQk1Serc->m_pSercosDpm = aucDpm;
  EXPECT_EQ(p->GetSerconRegBaseAddress(), reinterpret_cast<uintptr_t>(aucReg));
  EXPECT_EQ(p->GetSerconDPMBaseAddress(), reinterpret_cast<uintptr_t>(aucDpm));
  g_pQuorvanePCOrfbusQk1Serc->m_pSercosReg = nullptr;
  g_pQuorvanePCOrfbusQk1Serc->m_pSercosDpm = nullptr;
  // No front display: its timings are no parameters.
  uint32_t ul = 0;
  int lSizeU = sizeof ul;
  EXPECT_NE(p->LeseParCom(CL_QuorvanePC::kParDelay3ButtonsPress, &ul, &lSizeU), 0);
  // The microcontroller is not there: the temperatures answer 0.
  int32_t l = -1;
  int lSize = sizeof l;
  EXPECT_EQ(p->LeseParCom(0x51, &l, &lSize), 0);
  EXPECT_EQ(l, 0);
}

TEST_F(QuorvaneBoardObject, APlainCBoardIsCAndHasNoBusChipWindow) {
  CL_QuorvaneC* p = Make<PlainC>();
  EXPECT_STREQ(p->GetTypeName(), "C");
  EXPECT_EQ(p->GetSerconRegBaseAddress(), 0u);
  EXPECT_EQ(p->GetSerconDPMBaseAddress(), 0u);
  EXPECT_EQ(p->GetSerconIRQ(), -1);
}

// The address text is cut to the buffer, terminator included; nothing is
// written beyond it.
TEST_F(QuorvaneBoardObject, IpAddressTextKeepsToTheBuffer) {
  CL_QuorvaneMx03* p = Make<CL_QuorvaneMx03>();
  char acFull[INET_ADDR_LEN] = {};
  host::runInTaskFn([&] {
    ASSERT_EQ(ifAddrSet(g_pcEthernetContrName, "192.168.100.200"), OK);
    ASSERT_EQ(ifAddrGet(g_pcEthernetContrName, acFull), OK);
  });
  ASSERT_STREQ(acFull, "192.168.100.200");
  const struct {
    size_t ulLength;
    const char* pcText;
  } cases[] = {{1, ""}, {5, "192."}, {16, "192.168.100.200"}, {32, "192.168.100.200"}};
  for (const auto& c : cases) {
    char ac[40];
    memset(ac, 'X', sizeof ac);
    EXPECT_EQ(p->GetIpAddrString(ac, c.ulLength), 0);
    EXPECT_STREQ(ac, c.pcText) << c.ulLength;
    for (size_t i = strlen(c.pcText) + 1; i < sizeof ac; ++i) ASSERT_EQ(ac[i], 'X') << c.ulLength << " at " << i;
  }
  char ac[4] = {'X', 'X', 'X', 'X'};
  EXPECT_EQ(p->GetIpAddrString(ac, 0), -1);
  EXPECT_EQ(ac[0], 'X');
}

// The warning delay's parameter: hours into milliseconds and the armed
// state; a value beyond the range is refused and changes nothing.
TEST_F(QuorvaneBoardObject, WarningDelayParameterArmsOrIsRefused) {
  CL_QuorvaneMx03* p = Make<CL_QuorvaneMx03>();
  const int32_t kDelay = CL_QuorvanePC::kParBatteryLowWarningDelay;
  const struct {
    float fHours;
    int32_t lResult;
    uint32_t ulMs;
    int32_t lState;
  } cases[] = {
      {0.5f, 0, 1800000, 4}, {0.0f, 0, 0, 3}, {50.0001f, -103, 0, 3}, {-1.0f, -103, 0, 3}, {50.0f, 0, 180000000, 4},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Write(kDelay, c.fHours), c.lResult) << c.fHours;
    EXPECT_EQ(p->m_ulBatteryLowWarningDelayinMS, c.ulMs) << c.fHours;
    EXPECT_EQ(State(), c.lState) << c.fHours;
  }
  EXPECT_FLOAT_EQ(Read(kDelay), 50.0f);
}

// Battery low with a delay of half an hour: reported, then acknowledged
// while still low, which starts the delay; lows during it are only
// acknowledged; once it has passed the next low is reported again. Both
// bits at once are acknowledged and reported in one read.
TEST_F(QuorvaneBoardObject, BatteryLowIsReportedAgainOnlyAfterTheWarningDelay) {
  // A slow clock: the half hour is 180000 ticks.
  ASSERT_EQ(sysClkRateSet(100), 0);
  static int64_t s_llNowMs;
  s_llNowMs = 1000;
  CL_TimeMs::m_pfnRtpZeitInMs = [] { return s_llNowMs; };
  CL_QuorvaneMx03* p = Make<CL_QuorvaneMx03>();
  CL_ErrorController* pErr = p->m_pErrorController;
  // The start-up acknowledged the battery-low bit.
  EXPECT_EQ(m_chip->batteryWrites(), (std::vector<uint8_t>{1, 0}));
  ASSERT_EQ(Write(CL_QuorvanePC::kParBatteryLowWarningDelay, 0.5f), 0);
  const auto Cycle = [p] { host::runInTaskFn([p] { p->Cycle(); }); };
  // The register's writes since the last look.
  size_t nSeen = m_chip->batteryWrites().size();
  const auto Writes = [this, &nSeen] {
    std::vector<uint8_t> v = m_chip->batteryWrites();
    v.erase(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(std::min(nSeen, v.size())));
    nSeen += v.size();
    return v;
  };

  m_chip->raiseBatteryState(SimBoardFpga::kBatteryLow);
  Cycle();
  EXPECT_EQ(Writes(), (std::vector<uint8_t>{1, 0}));
  EXPECT_TRUE(pErr->TestState(5));
  EXPECT_EQ(State(), 4);

  m_chip->raiseBatteryState(SimBoardFpga::kBatteryLow);
  host::runInTaskFn([p] { p->ResetDiag(); });
  EXPECT_EQ(State(), 1);
  EXPECT_NE(taskNameToId(const_cast<char*>("TskBatteryLowWarningDelay")), TASK_ID_ERROR);
  EXPECT_FLOAT_EQ(Read(CL_QuorvanePC::kParBatteryLowWarningTime), 0.5f);
  s_llNowMs += 900000;
  EXPECT_FLOAT_EQ(Read(CL_QuorvanePC::kParBatteryLowWarningTime), 0.25f);
  EXPECT_FALSE(pErr->TestState(5));
  // Low again while the delay runs: acknowledged, not reported.
  Cycle();
  EXPECT_EQ(Writes(), (std::vector<uint8_t>{1, 0}));
  EXPECT_FALSE(pErr->TestState(5));

  host::runInTaskFn([] {
    host::vclockAdvance(180000 - 10);
  });
  EXPECT_EQ(State(), 1);
  host::runInTaskFn([] { host::vclockAdvance(20); });
  EXPECT_EQ(State(), 2);
  EXPECT_FLOAT_EQ(Read(CL_QuorvanePC::kParBatteryLowWarningTime), 0.0f);

  m_chip->raiseBatteryState(SimBoardFpga::kBatteryLow);
  Cycle();
  EXPECT_EQ(Writes(), (std::vector<uint8_t>{1, 0}));
  EXPECT_TRUE(pErr->TestState(5));
  EXPECT_EQ(State(), 4);

  // Both bits: 1,0 then 2,0, and both errors.
  pErr->Reset();
  ASSERT_EQ(Write(CL_QuorvanePC::kParBatteryLowWarningDelay, 0.0f), 0);
  m_chip->raiseBatteryState(SimBoardFpga::kBatteryLow | SimBoardFpga::kPowerFail);
  Cycle();
  EXPECT_EQ(Writes(), (std::vector<uint8_t>{1, 0, 2, 0}));
  EXPECT_TRUE(pErr->TestState(5));
  EXPECT_TRUE(pErr->TestState(6));
}

// The type plate for IEC programs on the board's own EEPROM: a word
// beyond the plate is a bad start address, a flash that stays busy is no
// code of the table (-99), and without the board object there is none.
TEST_F(QuorvaneBoardObject, TypePlateOperationsOnTheBoardsEeprom) {
  Make<CL_QuorvaneMx03>();
  int16_t s = 0;
  int r = 1;
  host::runInTaskFn([&] { r = CL_QuorvaneStaticFunc::QuorvaneReadEeprom(200, &s); });
  EXPECT_EQ(r, -2);
  host::runInTaskFn([&] { r = CL_QuorvaneStaticFunc::QuorvaneReadEeprom(0, &s); });
  EXPECT_EQ(r, 0);
  g_ulSimDataFlashStuckBusy = 1;
  WithClock([&] { r = CL_QuorvaneStaticFunc::QuorvaneWriteEeprom(0, static_cast<uint16_t>(s)); });
  g_ulSimDataFlashStuckBusy = 0;
  EXPECT_EQ(r, -99);
  host::runInTaskFn([this] {
    delete m_pBoard;
    m_pBoard = nullptr;
  });
  host::runInTaskFn([&] { r = CL_QuorvaneStaticFunc::QuorvaneReadEeprom(0, &s); });
  EXPECT_EQ(r, -99);
}

// The front display's timings are parameters on the display's own words
// while a display is there, with their defaults and ranges (without one
// they are not registered: above).
TEST_F(QuorvaneBoardObject, DisplayTimingsAreParametersOnlyWithADisplay) {
  static uint32_t s_aul[3];
  using PN = CL_QuorvanePCNeighbours;
  PN::m_pfnLcdDelay2ButtonsPressRef = [] { return &s_aul[0]; };
  PN::m_pfnLcdDelay3ButtonsPressRef = [] { return &s_aul[1]; };
  PN::m_pfnLcdModeChangeLockRef = [] { return &s_aul[2]; };
  CL_QuorvaneMx03* p = Make<CL_QuorvaneMx03>();
  PN::m_pfnLcdDelay2ButtonsPressRef = nullptr;
  PN::m_pfnLcdDelay3ButtonsPressRef = nullptr;
  PN::m_pfnLcdModeChangeLockRef = nullptr;
  EXPECT_EQ(s_aul[0], 0u);
  EXPECT_EQ(s_aul[1], 5000u);
  EXPECT_EQ(s_aul[2], 30u);
  const struct {
    int32_t lPar;
    uint32_t ulValue;
    int32_t lResult;
    int iWord;
    uint32_t ulWord;
  } cases[] = {{0x54, 10000, 0, 0, 10000}, {0x54, 10001, -103, 0, 10000}, {0x56, 300, 0, 2, 300},
               {0x56, 301, -103, 2, 300}, {0x55, 0, 0, 1, 0}};
  for (const auto& c : cases) {
    uint32_t ul = c.ulValue;
    int lSize = sizeof ul;
    EXPECT_EQ(p->SchreibParCom(c.lPar, &ul, &lSize), c.lResult) << std::hex << c.lPar << " " << c.ulValue;
    EXPECT_EQ(s_aul[c.iWord], c.ulWord) << std::hex << c.lPar;
  }
}

}  // namespace
