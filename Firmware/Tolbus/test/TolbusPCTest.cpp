// The bus master on the channels of the simulated board FPGA (hardware
// type 0), made by the board FPGA object as the boot makes it, on the
// virtual clock at 4000 ticks/s: start and stop, bus errors, the
// acknowledgement, the mirrored diagnosis, its parameters, the board's
// evaluations of two channels and the shell words.
#include "TolbusPC.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Jtag.h"
#include "JtagBusTerminals.h"
#include "QuorvanePCErrorContr.h"
#include "QuorvanePCEventContr.h"
#include "QuorvanePCFpga.h"
#include "QuorvaneTestBoard.h"
#include "SimBoardFpga.h"
#include "VirtualTicker.h"
#include "XsvfWriter.h"
#include "regAccess.h"
#include "semLib.h"
#include "tickLib.h"

namespace {

using namespace quorvanetest;

// Firmware word given to each simulated encoder terminal here; the firmware read of the service
// words must print it back as lFirmwareNumber=0x210, so the two change together.
constexpr uint16_t kEncFirmware = 0x0210;

// One recorded call of the master's device diagnosis hook. The defaulted comparison lets a whole
// list of calls be checked with a single EXPECT_EQ.
struct DeviceDiagCall {
  uint32_t ulInstance, ulState;
  bool bSet;
  bool operator==(const DeviceDiagCall&) const = default;
};
// The hook is set to a lambda without captures, which cannot reach the fixture, so the calls are
// collected in a function-local static. It outlives a test, hence the clear in SetUp.
std::vector<DeviceDiagCall>& DeviceDiagCalls() {
  static std::vector<DeviceDiagCall> v;
  return v;
}

// A terminal below the master: the codes it is handed.
class Child : public CL_Kel7ObjMitPar {
 public:
  Child() : CL_Kel7ObjMitPar(S_LogicalAddress{0x8072, 0, 0}, 1) {}
  // Records the code instead of acting on it, so a test can see both which codes the master passes
  // down and how many times it does so.
  void SetDiagCodeToChildren(int lDiagCode) override { m_vCodes.push_back(lDiagCode); }
  std::vector<int> m_vCodes;
};

class TolbusPCTest : public QuorvaneFixture {
 protected:
  void SetUp() override {
    QuorvaneFixture::SetUp();
    // The simulation's switches are globals that outlive a test. They are cleared here and again
    // in TearDown, so a test that stops at a failed ASSERT with a broken bus does not break the
    // starts of the next one.
    g_ulSimTolbusBusError = 0;
    g_ulSimTolbusMuteAddress = 0;
    DeviceDiagCalls().clear();
    CL_TolbusPC::m_pfnResetDeviceDiagState = [](uint32_t ulInstance, uint32_t ulState, bool bSet) {
      DeviceDiagCalls().push_back({ulInstance, ulState, bSet});
    };
    ASSERT_NE(SimBoard(), nullptr);
    m_pChip = m_pSimBoard->chip<SimBoardFpga>("board FPGA");
    ASSERT_NE(m_pChip, nullptr);
    RunWithClock([] { QuorvanePCFpgaCreate(); });
    ASSERT_NE(g_pQuorvanePCFpga, nullptr);
  }
  void TearDown() override {
    InTask([this] {
      // Every master a test makes or obtains must be in m_vMasters: they are deleted here, before
      // the board FPGA object, and the check below expects that no master is left in g_pTolbusPC.
      for (CL_TolbusPC* p : m_vMasters) delete p;
      delete g_pQuorvanePCFpga;
    });
    EXPECT_EQ(g_pTolbusPC, nullptr);
    CL_TolbusPC::m_pfnResetDeviceDiagState = nullptr;
    CL_TolbusPC::m_pfnMasterOf = nullptr;
    g_ulSimTolbusBusError = 0;
    g_ulSimTolbusMuteAddress = 0;
    QuorvaneFixture::TearDown();
  }
  // The master of instance ulInstance (instance byte ulInstance + 1).
  CL_TolbusPC* Make(uint32_t ulInstance) {
    CL_TolbusPC* p = nullptr;
    // ulInstance counts from 0 while the parameter addresses carry the instance byte, which counts
    // from 1: Make(0) gives the master whose parameters are 0x5301xxxx.
    InTask([&] { p = new CL_TolbusPC(S_LogicalAddress{CL_TolbusPC::kModuleType, ulInstance, 0}); });
    m_vMasters.push_back(p);
    return p;
  }
  // Reads the register word from the simulated chip and not through the master, so a test sees
  // what reached the board, whatever the master believes.
  uint16_t Reg(unsigned ch, uint32_t off) {
    return m_pChip->tolbus([&](SimTolbus& t) { return t.word(ch, SimTolbus::Area::Registers, off); });
  }
  uint64_t Starts(unsigned ch) {
    return m_pChip->tolbus([&](SimTolbus& t) { return t.starts(ch); });
  }
  uint64_t Sends(unsigned ch) {
    return m_pChip->tolbus([&](SimTolbus& t) { return t.sends(ch); });
  }
  std::vector<std::string> Messages() {
    std::vector<std::string> v;
    InTask([&] {
      // Each message becomes code, colon, text, such as "246:clock miss", so that a test compares
      // number, wording and order in one go.
      for (const S_DiagMessage& m : TakeMessages()) v.push_back(std::to_string(m.lCode) + ":" + m.acText);
    });
    return v;
  }
  // The start with the clock moving; the ticks it took.
  ULONG Start(CL_TolbusPC* p) {
    return RunWithClock([p] { p->StartTolbusBus(); });
  }
  // Runs fn in a task while the clock moves, as a shell word runs; its
  // console output.
  template <class F>
  std::string Shell(F&& fn) {
    ::testing::internal::CaptureStdout();
    InTask(
        [&] {
          // The ticker lives inside the task and as long as fn runs: a word that waits for ticks
          // would otherwise stand still on the virtual clock.
          VirtualTicker ticker(1);
          fn();
        },
        220);
    return ::testing::internal::GetCapturedStdout();
  }

  SimBoardFpga* m_pChip = nullptr;
  std::vector<CL_TolbusPC*> m_vMasters;
};

TEST_F(TolbusPCTest, FourModuleSlotsAreHandedOutThenNone) {
  CL_TolbusPC* p = Make(0);
  std::vector<int32_t> v;
  for (int i = 0; i < 5; ++i) v.push_back(p->GetNextFreeModulRegisterIndexandIncrease());
  // The slot number starts at 1 and is given out before it is raised, so four calls yield 1 to 4
  // and the fifth finds no slot and gets -1.
  EXPECT_EQ(v, (std::vector<int32_t>{1, 2, 3, 4, -1}));
  EXPECT_EQ(p->IncreaseModulRegisterIndex(), 5);
  CL_TolbusPC* q = Make(1);
  // The count belongs to the master: q starts afresh although p is used up. This call returns the
  // raised number, so the first result is 2, and it stays at 4 once it is there.
  EXPECT_EQ(q->IncreaseModulRegisterIndex(), 2);
  EXPECT_EQ(q->IncreaseModulRegisterIndex(), 3);
  EXPECT_EQ(q->IncreaseModulRegisterIndex(), 4);
  EXPECT_EQ(q->IncreaseModulRegisterIndex(), 4);
}

// The instance byte picks the channel; any other gets no areas.
TEST_F(TolbusPCTest, TheStartWritesItsChannelsControlWordUntilTheBusRuns) {
  struct Case {
    const char* pcWhat;
    uint32_t ulInstance;
    // One bit a channel: 1 breaks channel 0 and 2 breaks channel 1, which is why channel 0 still
    // starts with the value 2.
    uint32_t ulBroken;  // g_ulSimTolbusBusError
    int32_t lState;
    uint64_t aStarts[2];
    // Lower bound for the duration. At 4000 ticks/s a millisecond is 4 ticks, so one write takes
    // at least 4 ticks and the three tries on a broken bus at least 12.
    ULONG ulMinTicks;
  } const aCases[] = {
      {"channel 0 runs", 0, 0, 2, {1, 0}, 4},
      {"channel 1 runs", 1, 0, 2, {0, 1}, 4},
      {"channel 0 broken", 0, 1, 0, {3, 0}, 12},
      {"channel 1 broken", 1, 2, 0, {0, 3}, 12},
      {"channel 0 runs beside a broken 1", 0, 2, 2, {1, 0}, 4},
      {"instance byte 3", 2, 0, 0, {0, 0}, 0},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.pcWhat);
    CL_TolbusPC* p = Make(c.ulInstance);
    g_ulSimTolbusBusError = c.ulBroken;
    // The chip counts its starts across all cases, so each case compares differences. Channel 0
    // stands at 1 after the first case; the three tries of the broken case take it to 4, a
    // difference of 3.
    const uint64_t aBefore[2] = {Starts(0), Starts(1)};
    const ULONG ulTicks = Start(p);
    EXPECT_EQ(p->m_lState, c.lState);
    EXPECT_EQ(Starts(0) - aBefore[0], c.aStarts[0]);
    EXPECT_EQ(Starts(1) - aBefore[1], c.aStarts[1]);
    // One millisecond of the clock after each write.
    EXPECT_GE(ulTicks, c.ulMinTicks);
    // A failed start is not reported by the start.
    EXPECT_EQ(Messages(), std::vector<std::string>{});
    g_ulSimTolbusBusError = 0;
    // Sets the control word back to 0, so that the next case on this channel starts from a stopped
    // bus.
    InTask([&] { p->StopTolbusBus(); });
  }
}

// The field bus's start-up works on the master made last.
TEST_F(TolbusPCTest, TheStartUpStartsTheBusOfTheLastMaster) {
  // Preset to a value that is not the expected one, so the 0 below must come from the call. With
  // no master made yet the start-up succeeds and starts neither channel.
  int32_t lResult = -1;
  RunWithClock([&] { lResult = CL_TolbusPCContr::InitAfterSetParFirst(); });
  EXPECT_EQ(lResult, 0);
  EXPECT_EQ(Starts(0) + Starts(1), 0u);
  CL_TolbusPC* p0 = Make(0);
  CL_TolbusPC* p1 = Make(1);
  // Set by hand so that the false at the end of the test can only come from the start-up, which
  // works the flag out again from the terminal objects.
  p1->m_bRealBusAddrExist = true;
  RunWithClock([&] { lResult = CL_TolbusPCContr::InitAfterSetParFirst(); });
  EXPECT_EQ(lResult, 0);
  EXPECT_EQ(p1->m_lState, 2);
  EXPECT_EQ(p0->m_lState, 0);
  EXPECT_EQ(Starts(0), 0u);
  EXPECT_EQ(Starts(1), 1u);
  // No terminal object has a real bus address.
  EXPECT_FALSE(p1->m_bRealBusAddrExist);
}

// State 2 tells that the last start succeeded, not that the bus is running now: the stop clears
// the control word and leaves the State alone. To learn whether the bus is switched on, read the
// control register.
TEST_F(TolbusPCTest, TheStopWritesZeroAndLeavesTheState) {
  CL_TolbusPC* p = Make(0);
  Start(p);
  ASSERT_EQ(p->m_lState, 2);
  EXPECT_EQ(Reg(0, SimTolbus::kControl), 1);
  InTask([&] { p->StopTolbusBus(); });
  EXPECT_EQ(Reg(0, SimTolbus::kControl), 0);
  EXPECT_EQ(p->m_lState, 2);
}

TEST_F(TolbusPCTest, ABusErrorWithoutRealTerminalsOnlyCopiesTheErrorWord) {
  CL_TolbusPC* p = Make(0);
  Child child;
  p->SetObjChildren(&child);
  Start(p);
  // The bus breaks after the start, not before: a start on a broken bus would itself end in State
  // 0 and hide what the analysis does.
  g_ulSimTolbusBusError = 1;
  InTask([&] { p->AnalyzeTolbusRegister(); });
  EXPECT_EQ(p->m_wTolbusStateRegister & 1, 1);
  EXPECT_FALSE(p->GetTolbusPCErrorControllerRef()->TestState(0));
  EXPECT_EQ(p->m_lState, 2);
  EXPECT_TRUE(child.m_vCodes.empty());
  EXPECT_EQ(Messages(), std::vector<std::string>{});
}

TEST_F(TolbusPCTest, TwoBusErrorsInARowReportBothButHandTheChildrenTheCodeOnce) {
  CL_TolbusPC* p = Make(0);
  Child child;
  p->SetObjChildren(&child);
  p->m_bRealBusAddrExist = true;
  Start(p);
  g_ulSimTolbusBusError = 1;
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    // The first round takes the State to 0. It is put back to 2 so that the second round has to
    // show the drop again by itself.
    p->m_lState = 2;
    InTask([&] { p->AnalyzeTolbusRegister(); });
    EXPECT_TRUE(p->GetTolbusPCErrorControllerRef()->TestState(0));
    EXPECT_EQ(p->m_lState, 0);
  }
  // Both rounds set the error bit and State 0, yet with no acknowledgement between them the child
  // is handed one code and the log gets one message.
  EXPECT_EQ(child.m_vCodes, std::vector<int>{0});
  EXPECT_EQ(Messages(), std::vector<std::string>{"246:clock miss"});
}

// Goes through all four combinations of the two flags. Bit 1 of the error controller stands for
// "asynchronous" and bit 0 for the bus error, which must stay clear throughout.
TEST_F(TolbusPCTest, AsynchronousIsReportedOnlyWhenSynchronisedWithARealTerminal) {
  CL_TolbusPC* p = Make(0);
  for (const bool bSync : {false, true}) {
    for (const bool bReal : {false, true}) {
      SCOPED_TRACE(std::string(bSync ? "sync" : "no sync") + (bReal ? ", real" : ", virtual"));
      CL_Quorvane::m_bSercosSyncState = bSync;
      p->m_bRealBusAddrExist = bReal;
      InTask([&] { p->AnalyzeTolbusSyncToSercos(); });
      EXPECT_EQ(p->GetTolbusPCErrorControllerRef()->TestState(1), bSync && bReal);
      EXPECT_FALSE(p->GetTolbusPCErrorControllerRef()->TestState(0));
      // Clears the error bit after each combination, so that a bit set in one round cannot be
      // taken for the result of the next.
      InTask([&] { p->ResetDiagEnd(); });
    }
  }
  // The synchronisation flag is static and shared by the whole program; left at true it would
  // reach the tests that follow.
  CL_Quorvane::m_bSercosSyncState = false;
  EXPECT_EQ(Messages(), std::vector<std::string>{"246:asynchronous"});
}

TEST_F(TolbusPCTest, TheAcknowledgementRestartsTheBusAfterABusError) {
  CL_TolbusPC* p = Make(0);
  p->m_bRealBusAddrExist = true;
  Start(p);
  g_ulSimTolbusBusError = 1;
  InTask([&] { p->AnalyzeTolbusRegister(); });
  Messages();
  ASSERT_TRUE(p->GetTolbusPCErrorControllerRef()->TestState(0));
  // The message is handed over directly, with the master's own address as its source, so that a
  // stored diagnosis code exists for the acknowledgement to clear.
  InTask([&] {
    S_DiagMessage st{};
    st.lCode = 246;
    st.stSource = p->GibStLogAdr();
    p->SetDiag(&st);
  });
  ASSERT_NE(p->GetDiagCode(), 0);
  // The bus must be whole before the acknowledgement: on a broken one the restart would use up
  // three starts and end in State 0, instead of the single start expected below.
  g_ulSimTolbusBusError = 0;
  const uint64_t ulStarts = Starts(0);
  RunWithClock([p] { p->ResetDiag(); });
  EXPECT_EQ(DeviceDiagCalls(), (std::vector<DeviceDiagCall>{{0, 512, false}}));
  EXPECT_EQ(p->GetDiagCode(), 0);
  EXPECT_EQ(Starts(0), ulStarts + 1);
  EXPECT_EQ(p->m_lState, 2);
  // Until the acknowledgement's end the bit stays.
  EXPECT_TRUE(p->GetTolbusPCErrorControllerRef()->TestState(0));
  // The acknowledgement has two steps. ResetDiag clears the code and restarts the bus because bit
  // 0 is still set; ResetDiagEnd then clears the bit. With it gone, the next ResetDiag leaves the
  // start count as it was.
  InTask([&] { p->ResetDiagEnd(); });
  EXPECT_FALSE(p->GetTolbusPCErrorControllerRef()->TestState(0));
  // Without a bus error the acknowledgement starts nothing.
  RunWithClock([p] { p->ResetDiag(); });
  EXPECT_EQ(Starts(0), ulStarts + 1);
}

TEST_F(TolbusPCTest, OnlyItsOwnTerminalsMessagesAreMirrored) {
  CL_TolbusPC* p = Make(0);
  // Whatever the terminals' module would say: none of these objects
  // exists, so none is this master's.
  CL_TolbusPC::m_pfnMasterOf = [](uint8_t, CL_Kel7ParZugriffe*) { return g_pTolbusPC; };
  struct Case {
    const char* pcWhat;
    S_LogicalAddress stSource;
    bool bStored;
  } const aCases[] = {
      {"the master itself", {0x8053, 0, 0}, true},
      {"an incremental input nowhere", {0x8027, 0, 0}, false},
      {"an encoder terminal nowhere", {0x8072, 3, 0}, false},
      {"a terminal output nowhere", {0x8031, 0, 0}, false},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.pcWhat);
    InTask([&] {
      S_DiagMessage st{};
      st.lCode = 246;
      st.stSource = c.stSource;
      p->SetDiag(&st);
    });
    EXPECT_EQ(p->GetDiagCode() != 0, c.bStored);
    // The qualified name calls the base class version directly and passes by the master's own
    // acknowledgement, so just the stored code is cleared between the cases.
    InTask([&] { p->CL_DiagProperties::ResetDiag(); });
  }
}

TEST_F(TolbusPCTest, ParametersRefuseValuesOutsideTheirRange) {
  CL_TolbusPC* p = Make(0);
  int32_t l = 0;
  InTask([&] {
    ASSERT_EQ(p->LesePar(0x53010005, &l), 0);
    EXPECT_EQ(l, 2);
    int32_t lNew = 4;
    // 4 lies outside the range: the write returns -103 and the mode keeps its preset 2. The 3 that
    // follows is accepted, which shows that the refusal depends on the value and not on the
    // parameter.
    EXPECT_EQ(p->SchreibPar(0x53010005, &lNew), -103);
    EXPECT_EQ(p->GetIOResetMode(), 2);
    lNew = 3;
    EXPECT_EQ(p->SchreibPar(0x53010005, &lNew), 0);
    EXPECT_EQ(p->GetIOResetMode(), 3);
    // Parameter 6 reads the State directly, so setting the field is enough here and no bus has to
    // be started.
    p->m_lState = 2;
    ASSERT_EQ(p->LesePar(0x53010006, &l), 0);
    EXPECT_EQ(l, 2);
  });
}

// The board's error register hands each channel's bit to that channel's
// master, though the master of channel 1 was constructed last.
TEST_F(TolbusPCTest, EachChannelsBusErrorReachesItsOwnMaster) {
  CL_TolbusPC* p0 = Make(0);
  CL_TolbusPC* p1 = Make(1);
  // Makes sure the test can tell the difference: g_pTolbusPC points to the master of channel 1, so
  // an evaluation that went through this pointer would report channel 0's error at the wrong
  // master.
  ASSERT_EQ(g_pTolbusPC, p1);
  for (CL_TolbusPC* p : {p0, p1}) {
    p->m_bRealBusAddrExist = true;
    Start(p);
    ASSERT_EQ(p->m_lState, 2);
  }
  InTask([] {
    auto* pErr = new CL_QuorvanePCErrorContr();
    pErr->Init();
    g_ulSimTolbusBusError = 1;
    pErr->ReadErrorRegister();
    delete pErr;
  });
  EXPECT_TRUE(p0->GetTolbusPCErrorControllerRef()->TestState(0));
  EXPECT_EQ(p0->m_lState, 0);
  EXPECT_FALSE(p1->GetTolbusPCErrorControllerRef()->TestState(0));
  EXPECT_EQ(p1->m_lState, 2);
  EXPECT_EQ(Messages(), std::vector<std::string>{"246:clock miss"});
}

// A reply whose request asked for the event reaches the master through
// the board's event register, once.
TEST_F(TolbusPCTest, TheServiceReplyEventWakesTheMasterThroughTheEventRegister) {
  m_pChip->tolbus([](SimTolbus& t) { t.configure({{0, 2, SimTolbusTerminal::Kind::Encoder, kEncFirmware}}); });
  CL_TolbusPC* p = Make(0);
  auto* pEvent = new CL_QuorvanePCEventContr();
  pEvent->Init();
  // Control word 1 sends the request; 3 sends it and also asks for the event. The first round
  // shows that a reply alone does not give the semaphore.
  for (const uint16_t uwControl : {uint16_t{1}, uint16_t{3}}) {
    SCOPED_TRACE(uwControl);
    InTask([&] {
      // Status register 1 of the terminal at 2, written as the protocol
      // builds it.
      auto* pSlot = &p->m_pTolbusModulTransmit->ServiceDataModulDataTransmit[0];
      regWrite16(&pSlot->uwDestAddSourceAdd, 0x0002);
      regWrite16(&pSlot->uwTypeFieldLengthField, 0x0012);
      regWrite16(&pSlot->uwDataWord[0], 0x6400);
      // Written last, since the control word is what sends the telegram: the address, type and
      // data words must already stand in the slot.
      regWrite16(&p->m_pTolbusRegister->uwServiceControl, uwControl);
    });
    Advance(2);
    InTask([&] {
      pEvent->ReadEventRegister();
      // Taken without waiting, so a missing event shows as a failure and not as a hang. The take
      // also empties the semaphore, so the second read of the event register shows that the event
      // was used up by the first.
      const bool bGiven = semTake(p->m_pSemReceiveTel, NO_WAIT) == OK;
      EXPECT_EQ(bGiven, uwControl == 3);
      pEvent->ReadEventRegister();
      EXPECT_NE(semTake(p->m_pSemReceiveTel, NO_WAIT), OK);
    });
  }
  InTask([&] { delete pEvent; });
}

TEST_F(TolbusPCTest, ShellWordsWithoutAMasterSaySo) {
  for (int (*pfn)() : {&ShowTolbusPC, &StartTolbusBus, &StopTolbusBus, &TestTolbus}) {
    int l = 0;
    const std::string s = Shell([&] { l = pfn(); });
    EXPECT_EQ(l, -1);
    EXPECT_EQ(s, "No g_pTolbusPC!\n");
  }
  // Checked apart from the list above because this word takes arguments and does not fit its
  // function pointer type.
  EXPECT_EQ(Shell([] { SetTolbusSCEnc1Test(0, 2, 0, 0); }), "No g_pTolbusPC!\n");
}

TEST_F(TolbusPCTest, TheServiceTestWordsRunOnlyTheirTable) {
  m_pChip->tolbus([](SimTolbus& t) { t.configure({{0, 2, SimTolbusTerminal::Kind::Encoder, kEncFirmware}}); });
  Make(0);
  struct Case {
    const char* pcWhat;
    int lFn, lModule, lArg2;
    // Expected transactions on the service channel of channel 0. The help and an unknown number
    // send nothing, nor does address 120, a virtual terminal, which still answers with result 0
    // and an empty status.
    uint64_t ulSends;
    std::vector<std::string> vHas;
    std::vector<std::string> vHasNot;
  } const aCases[] = {
      {"status register 1", 0, 2, 0, 1, {"GetEnc1StatusReg1\nucStatusReg1=0xe0  lResult=0\n"}, {"SetTolbusSCEnc1Test("}},
      {"the firmware", 12, 2, 2, 1, {"lFirmwareNumber=0x210  lResult=0\n"}, {}},
      {"no such function", 16, 2, 0, 0, {}, {"lResult", "SetTolbusSCEnc1Test("}},
      {"the help", -1, 2, 0, 0, {"SetTolbusSCEnc1Test(INT32 lFunctionNumber, INT32 lModuleAddress,INT32 lArg2, INT32 lArg3)\n"},
       {"lResult"}},
      {"a virtual terminal", 0, 120, 0, 0, {"ucStatusReg1=0x0  lResult=0\n"}, {}},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.pcWhat);
    const uint64_t ulSends = Sends(0);
    const std::string s = Shell([&] { SetTolbusSCEnc1Test(c.lFn, c.lModule, c.lArg2, 0); });
    EXPECT_EQ(Sends(0) - ulSends, c.ulSends);
    for (const std::string& sHas : c.vHas) EXPECT_NE(s.find(sHas), std::string::npos) << s;
    for (const std::string& sNot : c.vHasNot) EXPECT_EQ(s.find(sNot), std::string::npos) << s;
    // Both memory displays, after the help where there is one.
    const size_t nSend = s.find("ServiceCh0 SendData\n");
    ASSERT_NE(nSend, std::string::npos) << s;
    EXPECT_NE(s.find("ServiceCh0 ReceiveData\n", nSend), std::string::npos) << s;
    if (c.lFn == -1) { EXPECT_LT(s.find("SetTolbusSCEnc1Test("), nSend); }
  }
}

// Requests are only prepared, writes run; the master is shown after
// each, also after a number outside the list.
TEST_F(TolbusPCTest, TheSetWordPreparesRequestsAndRunsWrites) {
  m_pChip->tolbus([](SimTolbus& t) { t.configure({{0, 2, SimTolbusTerminal::Kind::Encoder, kEncFirmware}}); });
  Make(0);
  struct Case {
    int lFn, lArg2;
    // Expected transactions: 0 for the functions that only prepare a request, 1 for a plain write,
    // and 2 where the register is read before it is written.
    uint64_t ulSends;
    const char* pcHas;
  } const aCases[] = {
      {0, 0, 0, "SetEnc1StatusReg1Request lResult=0\n"},
      {3, 1, 0, "SetEnc1TrackErrRegIncTrackARequest lResult=0\n"},
      {5, 1000, 1, "SetEnc1IncOutIncPerRev\nlResult=0\n"},
      // A read of the register, then its write.
      {12, 0x40, 2, "SetEnc1ContrRegZeroTrackContr\nlResult=0\n"},
      {13, 0, 0, "CL_TolbusPC::Show\n"},
      {-1, 0, 0, "SetTolbusSCEnc1Test(INT32 lFunctionNumber, INT32 lModuleAddress,INT32 lArg2, INT32 lArg3)\n"},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.lFn);
    const uint64_t ulSends = Sends(0);
    const std::string s = Shell([&] { SetTolbusSetSCEnc1Test(c.lFn, 2, c.lArg2, 0xFF); });
    EXPECT_EQ(Sends(0) - ulSends, c.ulSends);
    EXPECT_NE(s.find(c.pcHas), std::string::npos) << s;
    EXPECT_NE(s.find("CL_TolbusPC::Show\n"), std::string::npos) << s;
  }
}

TEST_F(TolbusPCTest, GetAllWithModuleZeroReadsTerminalTwo) {
  m_pChip->tolbus([](SimTolbus& t) { t.configure({{0, 2, SimTolbusTerminal::Kind::Encoder, kEncFirmware}}); });
  Make(0);
  // Only address 2 is configured, so the terminal's status and firmware in the output prove that
  // module 0 was replaced by 2.
  const std::string s = Shell([] { SetTolbusSCEnc1TestGetAll(0); });
  EXPECT_NE(s.find("ucStatusReg1=0xe0  lResult=0\n"), std::string::npos) << s;
  EXPECT_NE(s.find("lFirmwareNumber=0x210  lResult=0\n"), std::string::npos) << s;
  // Fourteen transactions, each with its displays.
  size_t n = 0;
  // Each transaction prints this heading once, so counting the headings counts the transactions.
  for (size_t i = s.find("ServiceCh0 SendData"); i != std::string::npos; i = s.find("ServiceCh0 SendData", i + 1)) ++n;
  EXPECT_EQ(n, 14u);
}

// The JTAG player's way to the terminals: without a master one for
// channel 0 is made; the firmware word and the pin bytes go over its
// service channel to the terminal's TAP, which an XSVF file programs.
TEST_F(TolbusPCTest, TheJtagPlayerProgramsATerminalThroughTheMaster) {
  m_pChip->tolbus([](SimTolbus& t) { t.configure({{0, 5, SimTolbusTerminal::Kind::Dio, 0x0311}}); });
  ASSERT_NE(CL_JtagNeighbours::m_pfnJtagBusTerminals, nullptr);
  IJtagBusTerminals* pT = CL_JtagNeighbours::m_pfnJtagBusTerminals();
  CL_TolbusPC* pMaster = nullptr;
  InTask([&] { pMaster = pT->BusMaster(); });
  ASSERT_NE(pMaster, nullptr);
  // The player's interface made this master, not Make, so it is entered in the list by hand for
  // TearDown to delete.
  m_vMasters.push_back(pMaster);
  EXPECT_EQ(0, pMaster->GetChannel());
  EXPECT_EQ(1, pT->BusInterface());
  uint16_t uw = 0;
  int32_t l = -1;
  RunWithClock([&] { l = pT->GetModulFirmware(5, &uw, 1, 4000); }, 220);
  EXPECT_EQ(0, l);
  EXPECT_EQ(0x0311, uw);
  struct Case {
    XsvfWriter w;
    int result;
  };
  // The order carries the proof: verifying version 3 first fails with 2, programming it gives 0,
  // and the same verification then gives 0. Without the failing first case the last one would not
  // show that the programming had any effect.
  const Case aCases[] = {{XsvfWriter::Verify(3), 2}, {XsvfWriter::Program(3, 4), 0}, {XsvfWriter::Verify(3), 0}};
  for (const Case& c : aCases) {
    c.w.Save(CardFile("T.XSVF"));
    // A value none of the cases expects, so a player that did not run cannot pass for one that
    // returned 0.
    int r = -100;
    RunWithClock(
        [&] {
          // The player takes its way to the terminal from globals, so the interface, the address 5
          // and the target kind must be set before startJtag is called.
          m_pTolbusPC = pT;
          ucDestAddr = 5;
          lVq5TargetTypeCode = 1;
          ttTarget = kJtagTolbus;
          r = startJtag(const_cast<char*>("ide0:\\T.XSVF"), 5, 0);
        },
        220);
    EXPECT_EQ(c.result, r);
  }
  EXPECT_EQ(3u, m_pChip->tolbus([](SimTolbus& t) { return t.terminal(0, 5)->jtag().storedVersion(); }));
  // This global outlives the test; it is cleared so that no later test finds the interface still
  // set.
  m_pTolbusPC = nullptr;
}

}  // namespace
