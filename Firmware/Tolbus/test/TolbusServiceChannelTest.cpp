// The service channel on channel 0 of the simulated board FPGA, whose
// Tolbus block runs the service transfer to its terminals (a digital
// terminal at 1, the encoder terminal at 2), on the virtual clock at 1000
// ticks/s. The bus master is a double: its error word copy, its error
// controller (bit 0 "no reply", 246) and a count of its bus evaluations.
#include "TolbusServiceChannel.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "DiagTestDoubles.h"
#include "ErrorController.h"
#include "SimBoardFpga.h"
#include "TolbusSlotFixture.h"
#include "card.h"
#include "sysLib.h"
#include "tscLib.h"

using namespace diagtest;

namespace {

constexpr int kMaster = 0x53010000;
constexpr uint16_t kDioFirmware = 0x0105;
constexpr uint16_t kEncFirmware = 0x0210;

const UserError kMasterTable[32] = {
    {0, 246, "clock miss", BLOCKING_ERROR, 1, GLOBAL_MSG_TYPE_DEFAULT},
    {0, 0, nullptr, END_OF_ERROR_TABLE, 0, GLOBAL_MSG_TYPE_DEFAULT},
};
const UserError kControllerTable[32] = {
    {14, 307, nullptr, NON_BLOCKING_ERROR, 1, GLOBAL_MSG_TYPE_DEFAULT},
    {0, 0, nullptr, END_OF_ERROR_TABLE, 0, GLOBAL_MSG_TYPE_DEFAULT},
};

CL_ErrorController* g_pController = nullptr;
bool g_bCheckTolbus = true;

class MasterDouble : public CL_TolbusServiceMaster {
 public:
  explicit MasterDouble(uintptr_t ulRegs)
      : m_puwRegs(reinterpret_cast<volatile uint16_t*>(ulRegs)), m_err(kMasterTable, kMaster) {}
  uint16_t& GetTolbusStateRegisterRef() override { return m_wTolbusStateRegister; }
  volatile uint16_t* GetTolbusControlRef() override { return m_puwRegs; }
  volatile uint16_t* GetTolbusErrorRef() override { return m_puwRegs + 1; }
  CL_ErrorController* GetTolbusPCErrorControllerRef() override { return &m_err; }
  void AnalyzeTolbusRegisterNoRealModulTest() override { ++m_lAnalyzed; }

  volatile uint16_t* m_puwRegs;
  uint16_t m_wTolbusStateRegister = 0;
  CL_ErrorController m_err;
  int m_lAnalyzed = 0;
};

uint64_t NowUs() {
  long long ll = 0;
  pentiumTscGet64(&ll);
  return static_cast<uint64_t>(ll) / (sysTimestampFreq() / 1000000);
}

std::vector<std::string> Texts(const std::vector<S_DiagMessage>& v) {
  std::vector<std::string> vs;
  for (const S_DiagMessage& m : v) vs.push_back(std::to_string(m.lCode) + ":" + m.acText);
  return vs;
}

class TolbusServiceChannelTest : public DiagFixture {
 protected:
  void SetUp() override {
    DiagFixture::SetUp();
    ASSERT_TRUE(m_slots.ready());
    Terminals({{0, 1, SimTolbusTerminal::Kind::Dio, kDioFirmware}, {0, 2, SimTolbusTerminal::Kind::Encoder, kEncFirmware}});
    g_bCheckTolbus = true;
    CL_TolbusServiceChannel::m_pfnCheckTolbus = [](uintptr_t, uintptr_t, uintptr_t, uintptr_t) {
      return g_bCheckTolbus;
    };
    CL_TolbusServiceChannel::m_pfnControllerErrorController = [] { return g_pController; };
    g_ulSimTolbusMuteAddress = 0;
    g_ulSimTolbusHang = 0;
    InTask([this] {
      m_lSavedRate = sysClkRateGet();
      sysClkRateSet(1000);
      g_pController = new CL_ErrorController(kControllerTable, 0x5A000000);
      m_pMaster = new MasterDouble(Regs());
      m_pSc = new CL_TolbusServiceChannel(&m_lState);
    });
  }
  void TearDown() override {
    InTask([this] {
      delete m_pSc;
      delete m_pMaster;
      delete g_pController;
      g_pController = nullptr;
      sysClkRateSet(m_lSavedRate);
    });
    g_ulSimTolbusMuteAddress = 0;
    g_ulSimTolbusHang = 0;
    CL_TolbusServiceChannel::m_pfnCheckTolbus = nullptr;
    CL_TolbusServiceChannel::m_pfnControllerErrorController = nullptr;
    DiagFixture::TearDown();
  }
  void Terminals(const std::vector<SimTolbusTerminal::Settings>& v) {
    m_slots.fpga()->tolbus([&](SimTolbus& t) { t.configure(v); });
  }
  uintptr_t Base() { return reinterpret_cast<uintptr_t>(m_slots.slot(true, 0)) - 0x400; }
  uintptr_t Regs() { return Base() + 0x600; }
  volatile uint16_t* Reg(uint32_t off) { return reinterpret_cast<volatile uint16_t*>(Regs() + off); }
  // Binds the channel as the master does (in a task).
  void Bind() {
    m_pSc->SetServiceChannelTransmitReceiveRef(Reg(4), Reg(6), m_slots.slot(true, 0), m_slots.slot(false, 0),
                                               m_pMaster);
  }
  uint64_t Sends() {
    return m_slots.fpga()->tolbus([](SimTolbus& t) { return t.sends(0); });
  }
  SimTolbusTerminal::Registers& Enc() {
    return *m_slots.fpga()->tolbus([](SimTolbus& t) { return &t.terminal(0, 2)->registers(); });
  }
  uint16_t Word(uint32_t off) {
    return m_slots.fpga()->tolbus([&](SimTolbus& t) { return t.word(0, SimTolbus::Area::Registers, off); });
  }
  void SetWord(uint32_t off, uint16_t v) {
    m_slots.fpga()->tolbus([&](SimTolbus& t) { t.setWord(0, SimTolbus::Area::Registers, off, v); });
  }
  // fn in a task of that priority while the clock runs.
  template <class F>
  void Caller(int lPriority, F&& fn) {
    InTask(
        [&] {
          // Above every caller: a transfer spins on the time-stamp counter.
          VirtualTicker ticker(1);
          fn();
        },
        lPriority);
  }
  // A task of its own running fn; Join waits for its end.
  struct Job {
    std::function<void()> fn;
    SEM_ID semDone = nullptr;
  };
  static int RunJob(Job* p) {
    p->fn();
    semGive(p->semDone);
    return 0;
  }
  static void Spawn(Job& j, const char* pcName, int lPriority) {
    j.semDone = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
    taskSpawn(pcName, lPriority, 0, 64 * 1024, reinterpret_cast<FUNCPTR>(&RunJob), reinterpret_cast<_Vx_usr_arg_t>(&j));
  }
  static bool Join(Job& j) {
    const bool b = semTake(j.semDone, 20 * sysClkRateGet()) == OK;
    semDelete(j.semDone);
    return b;
  }

  TolbusSlots m_slots{true};
  MasterDouble* m_pMaster = nullptr;
  CL_TolbusServiceChannel* m_pSc = nullptr;
  int32_t m_lState = 0;
  int m_lSavedRate = 60;
};

enum class Bus { Answers, Muted, Hangs, Unbound };

struct TransferCase {
  const char* pcName;
  int lPriority;
  double dTimeOutUs;
  Bus eBus;
  int32_t lResult;
  uint64_t udlSends;
  // The caller's time in the call. The FPGA's time-outs run on the
  // board's clock, which a change of the clock rate within a tick sets
  // apart from the time-stamp counter: only the caller's own time-outs
  // have a lower bound.
  uint64_t udlMinUs, udlMaxUs;
};

class TransferTable : public TolbusServiceChannelTest, public ::testing::WithParamInterface<TransferCase> {};

TEST_P(TransferTable, ResultSendsAndTime) {
  const TransferCase& c = GetParam();
  g_bCheckTolbus = c.eBus != Bus::Unbound;
  if (c.eBus == Bus::Muted) g_ulSimTolbusMuteAddress = 2;
  if (c.eBus == Bus::Hangs) g_ulSimTolbusHang = 1;
  // The bus runs (the control word reads 1): a failed transfer also
  // evaluates the bus error register.
  SetWord(0, 1);
  int32_t lResult = 0;
  uint8_t ucStatus = 0;
  uint64_t udlUs = 0;
  Caller(c.lPriority, [&] {
    Bind();
    const uint64_t udlStart = NowUs();
    lResult = m_pSc->GetEnc1StatusReg1(2, &ucStatus, c.dTimeOutUs);
    udlUs = NowUs() - udlStart;
  });
  EXPECT_EQ(lResult, c.lResult);
  EXPECT_EQ(Sends(), c.udlSends);
  EXPECT_GE(udlUs, c.udlMinUs);
  EXPECT_LE(udlUs, c.udlMaxUs);
  EXPECT_FALSE(m_pSc->m_bPrioAccess);
  const std::vector<std::string> vs = Texts(TakeMessages());
  if (c.lResult == 0) {
    EXPECT_EQ(ucStatus, 0xE0);
    EXPECT_TRUE(vs.empty()) << vs[0];
    EXPECT_EQ(m_pMaster->m_lAnalyzed, 0);
  } else if (c.eBus == Bus::Unbound) {
    // The master is not bound either: only the binding's own report.
    EXPECT_EQ(vs, (std::vector<std::string>{"307:SC not bound"}));
    EXPECT_EQ(m_pMaster->m_lAnalyzed, 0);
  } else {
    EXPECT_EQ(vs, (std::vector<std::string>{"246:M=2 n.res SC"}));
    EXPECT_TRUE(m_pMaster->m_err.TestState(0));
    EXPECT_EQ(m_pMaster->m_lAnalyzed, 1);
  }
}

// A caller of priority 220 gets the channel task's transfer with its 200
// us, whatever its own time-out; one of priority 40 runs it itself.
INSTANTIATE_TEST_SUITE_P(
    Transfers, TransferTable,
    ::testing::Values(TransferCase{"NormalAnswers", 220, 8000, Bus::Answers, 0, 1, 0, 200},
                      TransferCase{"NormalMuted", 220, 8000, Bus::Muted, -1157, 5, 0, 1000},
                      TransferCase{"NormalHangs", 220, 8000, Bus::Hangs, -1151, 1, 200, 400},
                      TransferCase{"PrioHangs", 40, 8000, Bus::Hangs, -1151, 1, 8000, 8300},
                      TransferCase{"PrioShortMuted", 40, 200, Bus::Muted, -1157, 5, 0, 1000},
                      TransferCase{"PrioAnswers", 40, 8000, Bus::Answers, 0, 1, 0, 200},
                      TransferCase{"NormalUnbound", 220, 8000, Bus::Unbound, -1151, 0, 200, 400},
                      TransferCase{"PrioUnbound", 40, 2000, Bus::Unbound, -1151, 0, 2000, 2300}),
    [](const ::testing::TestParamInfo<TransferCase>& i) { return std::string(i.param.pcName); });

TEST_F(TolbusServiceChannelTest, TheBusEvaluationRunsOnlyWhileTheControlWordReadsOne) {
  g_ulSimTolbusMuteAddress = 2;
  SetWord(0, 3);
  int32_t lResult = 0;
  Caller(40, [&] {
    Bind();
    uint8_t uc = 0;
    lResult = m_pSc->GetEnc1StatusReg1(2, &uc, 200);
  });
  EXPECT_EQ(lResult, -1157);
  EXPECT_EQ(m_pMaster->m_lAnalyzed, 0);
  EXPECT_TRUE(m_pMaster->m_err.TestState(0));
}

TEST_F(TolbusServiceChannelTest, AVirtualTerminalAnswersAtOnceWithoutTouchingTheBus) {
  const std::vector<uint8_t> vBefore = m_slots.bytes(true, 0);
  for (int lPriority : {220, 40}) {
    Caller(lPriority, [&] {
      Bind();
      uint8_t uc = 0x5A;
      uint16_t uw = 0x1234;
      const uint64_t udlStart = NowUs();
      EXPECT_EQ(m_pSc->GetEnc1StatusReg1(120, &uc, 8000), 0);
      EXPECT_EQ(m_pSc->ResetEnc1ContrRegIncInIncOut(120, 0, 0xFEFF, 8000), 0);
      EXPECT_EQ(m_pSc->SetEnc1ContrRegPosGathering(120, 0, 8000), 0);
      EXPECT_EQ(m_pSc->SendJtagSignal(120, 0x01, 2, &uc), 0);
      EXPECT_EQ(m_pSc->GetEnc1ContrRegIncInIncOutSave(120, &uw, 8000), 0);
      EXPECT_LT(NowUs() - udlStart, 100u);
      EXPECT_EQ(uc, 0x5A);
      EXPECT_EQ(uw, 0x1234);
    });
  }
  EXPECT_EQ(Sends(), 0u);
  EXPECT_EQ(m_slots.bytes(true, 0), vBefore);
}

// Read-modify-write of the encoder terminal's registers.
struct RegisterCase {
  const char* pcName;
  enum { IncInOut, ZeroTrack, Gathering } eReg;
  uint16_t uwValue, uwMask;
  uint16_t uwBefore, uwAfter;
};

class RegisterTable : public TolbusServiceChannelTest, public ::testing::WithParamInterface<RegisterCase> {};

TEST_P(RegisterTable, WritesTheChangedCopy) {
  const RegisterCase& c = GetParam();
  SimTolbusTerminal::Registers& r = Enc();
  int32_t lResult = -99;
  for (int lPriority : {220, 40}) {
    if (c.eReg == RegisterCase::IncInOut) {
      r.incInOut = c.uwBefore;
    } else {
      r.gathering = static_cast<uint8_t>(c.uwBefore);
    }
    const uint64_t udlSends = Sends();
    Caller(lPriority, [&] {
      Bind();
      if (c.eReg == RegisterCase::IncInOut)
        lResult = m_pSc->ResetEnc1ContrRegIncInIncOut(2, c.uwValue, c.uwMask, 8000);
      else if (c.eReg == RegisterCase::ZeroTrack)
        lResult = m_pSc->SetEnc1ContrRegZeroTrackContr(2, static_cast<uint8_t>(c.uwValue),
                                                       static_cast<uint8_t>(c.uwMask), 8000);
      else
        lResult = m_pSc->SetEnc1ContrRegPosGathering(2, static_cast<uint8_t>(c.uwValue), 8000);
    });
    EXPECT_EQ(lResult, 0) << lPriority;
    EXPECT_EQ(c.eReg == RegisterCase::IncInOut ? r.incInOut : r.gathering, c.uwAfter) << lPriority;
    // Setting gathering bits is written without a read.
    if (c.eReg == RegisterCase::Gathering && c.uwValue == 0x03) {
      EXPECT_EQ(Sends() - udlSends, 1u);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Registers, RegisterTable,
    ::testing::Values(RegisterCase{"IncInOutKeepsOnlyBit8", RegisterCase::IncInOut, 0, 0xFEFF, 0x1FFF, 0x0100},
                      RegisterCase{"IncInOutSetsPower", RegisterCase::IncInOut, 0x100, 0x100, 0x0007, 0x0107},
                      RegisterCase{"ZeroTrackChannel2", RegisterCase::ZeroTrack, 0, 0x40, 0xE3, 0xA0},
                      RegisterCase{"GatheringSetAtOnce", RegisterCase::Gathering, 0x03, 0, 0x00, 0x03},
                      RegisterCase{"GatheringClearWaitsForTheTerminal", RegisterCase::Gathering, 0, 0, 0x03, 0x00},
                      // Zero-track bits that stay set do not hold the wait.
                      RegisterCase{"GatheringClearBesideZeroTrack", RegisterCase::Gathering, 0, 0, 0xE3, 0x00}),
    [](const ::testing::TestParamInfo<RegisterCase>& i) { return std::string(i.param.pcName); });

TEST_F(TolbusServiceChannelTest, GatheringBitsHeldGiveMinusOneAfterTheirPollsAndWriteNothing) {
  m_slots.fpga()->tolbus([](SimTolbus& t) { t.terminal(0, 2)->holdGathering(true); });
  Enc().gathering = 0x03;
  int32_t lResult = 0;
  uint64_t udlUs = 0;
  Caller(220, [&] {
    Bind();
    const uint64_t udlStart = NowUs();
    lResult = m_pSc->SetEnc1ContrRegPosGathering(2, 0, 8000);
    udlUs = NowUs() - udlStart;
  });
  EXPECT_EQ(lResult, -1);
  // Eight reads, each followed by a tick's wait (the first ends at the
  // next tick); no write.
  EXPECT_EQ(Sends(), 8u);
  EXPECT_GE(udlUs, 7000u);
  EXPECT_LT(udlUs, 10000u);
  EXPECT_EQ(Enc().gathering, 0x03);
}

// A failed read writes nothing: the old value is not known.
TEST_F(TolbusServiceChannelTest, AFailedReadOfAReadModifyWriteIsTheAnswerAndNothingIsWritten) {
  Enc().incInOut = 0x1FFF;
  Enc().gathering = 0xE3;
  // The terminal would clear its gathering bits by itself after a while:
  // held, so that only a write could change them.
  m_slots.fpga()->tolbus([](SimTolbus& t) { t.terminal(0, 2)->holdGathering(true); });
  g_ulSimTolbusMuteAddress = 2;
  int32_t lInc = 0, lZero = 0;
  Caller(220, [&] {
    Bind();
    lInc = m_pSc->ResetEnc1ContrRegIncInIncOut(2, 0, 0x0008, 8000);
    lZero = m_pSc->SetEnc1ContrRegZeroTrackContr(2, 0, 0x40, 8000);
  });
  EXPECT_EQ(lInc, -1157);
  EXPECT_EQ(lZero, -1157);
  // Five sends of each read, no write.
  EXPECT_EQ(Sends(), 10u);
  EXPECT_EQ(Enc().incInOut, 0x1FFF);
  EXPECT_EQ(Enc().gathering, 0xE3);
}

TEST_F(TolbusServiceChannelTest, TheWritesAnswerTheirOwnResult) {
  // A digital terminal answers no register request: writes that need no
  // read first end with the FPGA's time-out.
  Terminals({{0, 1, SimTolbusTerminal::Kind::Dio, kDioFirmware}});
  int32_t lGather = 0, lInc = 0;
  Caller(40, [&] {
    Bind();
    lGather = m_pSc->SetEnc1ContrRegPosGathering(1, 0x03, 200);
    lInc = m_pSc->SetEnc1ContrRegIncInIncOut(1, 0x0100, 200);
  });
  EXPECT_EQ(lGather, -1157);
  EXPECT_EQ(lInc, -1157);
}

TEST_F(TolbusServiceChannelTest, FirmwareIdentificationWantsTheTerminalsTypeCode) {
  uint16_t uwDio = 0, uwWrong = 0xFFFF, uwEnc = 0;
  int32_t lDio = 0, lWrong = 0, lEnc = 0;
  Caller(220, [&] {
    Bind();
    lDio = m_pSc->GetModulFirmware(1, &uwDio, 1, 4000);
    lWrong = m_pSc->GetModulFirmware(1, &uwWrong, 2, 4000);
    lEnc = m_pSc->GetModulFirmware(2, &uwEnc, 2, 4000);
  });
  EXPECT_EQ(lDio, 0);
  EXPECT_EQ(uwDio, kDioFirmware);
  EXPECT_EQ(lWrong, -1154);
  EXPECT_EQ(uwWrong, 0);
  EXPECT_EQ(lEnc, 0);
  EXPECT_EQ(uwEnc, kEncFirmware);
}

TEST_F(TolbusServiceChannelTest, AReplyOfAnotherLengthIsRefusedAndNothingCopied) {
  // Status register 3 answers two bytes; status register 1 is read as one.
  Enc().status3 = 0x0102;
  uint8_t uc = 0x5A;
  uint16_t uw = 0;
  int32_t lOne = 0, lTwo = 0;
  Caller(220, [&] {
    Bind();
    lTwo = m_pSc->GetEnc1StatusReg3(2, &uw, 200);
    // The reply of register 3 is still in the shadow: read it as register 1.
    lOne = m_pSc->GetEnc1StatusReg1FromTel(&uc);
  });
  EXPECT_EQ(lTwo, 0);
  EXPECT_EQ(uw, 0x0102);
  EXPECT_EQ(lOne, -1150);
  EXPECT_EQ(uc, 0x5A);
}

TEST_F(TolbusServiceChannelTest, JtagIsBuiltInTheFpgaSlotWithTwoHundredMicroseconds) {
  // The terminals give no JTAG reply: the transfer ends after its own
  // 200 us, whatever else was asked.
  g_ulSimTolbusHang = 1;
  int32_t lResult = 0;
  uint64_t udlUs = 0;
  Caller(220, [&] {
    Bind();
    uint8_t uc = 0;
    const uint64_t udlStart = NowUs();
    lResult = m_pSc->SendJtagSignal(2, 0x05, 2, &uc);
    udlUs = NowUs() - udlStart;
  });
  EXPECT_EQ(lResult, -1151);
  EXPECT_GE(udlUs, 200u);
  EXPECT_LT(udlUs, 400u);
  // Type 2 | 0x20, one data byte: the pins and the time-out byte.
  EXPECT_EQ(m_slots.word(true, 0, 1), 0x0022);
  EXPECT_EQ(m_slots.word(true, 0, 2), 0x6405);
}

TEST_F(TolbusServiceChannelTest, TwoHandedOffReadsGetTheirOwnReplies) {
  uint16_t uwDio = 0;
  uint8_t ucStatus = 0;
  Enc().status1 = 0xE5;
  Caller(220, [&] {
    Bind();
    EXPECT_EQ(m_pSc->GetModulFirmware(1, &uwDio, 1, 8000), 0);
    EXPECT_EQ(m_pSc->GetEnc1StatusReg1(2, &ucStatus, 8000), 0);
  });
  EXPECT_EQ(uwDio, kDioFirmware);
  EXPECT_EQ(ucStatus, 0xE5);
}

// Two callers of the normal path and one of the priority path at once:
// each gets its own terminal's answer.
TEST_F(TolbusServiceChannelTest, ConcurrentCallersAreSerialised) {
  int32_t alResult[3] = {-99, -99, -99};
  uint16_t auwIdent[3] = {};
  const int32_t alModule[3] = {1, 2, 2};
  Caller(200, [&] {
    Bind();
    Job aJobs[3];
    const int alPriority[3] = {220, 221, 40};
    for (int i = 0; i < 3; ++i) {
      aJobs[i].fn = [&, i] {
        alResult[i] = m_pSc->GetModulFirmware(alModule[i], &auwIdent[i], alModule[i] == 1 ? 1 : 2, 8000);
      };
    }
    // The two normal callers first; the priority caller comes while they
    // wait for their transfers.
    Spawn(aJobs[0], "tScA", alPriority[0]);
    Spawn(aJobs[1], "tScB", alPriority[1]);
    taskDelay(0);
    Spawn(aJobs[2], "tScC", alPriority[2]);
    for (Job& j : aJobs) EXPECT_TRUE(Join(j));
  });
  EXPECT_EQ(alResult[0], 0);
  EXPECT_EQ(auwIdent[0], kDioFirmware);
  EXPECT_EQ(alResult[1], 0);
  EXPECT_EQ(auwIdent[1], kEncFirmware);
  EXPECT_EQ(alResult[2], 0);
  EXPECT_EQ(auwIdent[2], kEncFirmware);
  EXPECT_EQ(Sends(), 3u);
}

// A lock held elsewhere for four seconds: 307, nothing sent, -1151.
TEST_F(TolbusServiceChannelTest, ALockNotObtainedSendsNothing) {
  int32_t lNormal = 0, lPrio = 0, lGather = 0;
  Caller(220, [&] {
    Bind();
    ASSERT_EQ(semTake(m_pSc->m_pSemNormalCall, NO_WAIT), OK);
    ASSERT_EQ(semTake(m_pSc->m_pSemGatheringRegAccess, NO_WAIT), OK);
    uint8_t uc = 0;
    // The controller reports a bit once until reset.
    lNormal = m_pSc->GetEnc1StatusReg1(2, &uc, 8000);
    g_pController->Reset();
    lGather = m_pSc->SetEnc1ContrRegPosGathering(2, 0x03, 8000);
    g_pController->Reset();
    semGive(m_pSc->m_pSemGatheringRegAccess);
    semGive(m_pSc->m_pSemNormalCall);
    // The priority path's lock held by another task.
    SEM_ID semRelease = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
    Job holder, prio;
    holder.fn = [&] {
      semTake(m_pSc->m_pSemSequenceCall, WAIT_FOREVER);
      semTake(semRelease, WAIT_FOREVER);
      semGive(m_pSc->m_pSemSequenceCall);
    };
    prio.fn = [&] {
      uint8_t ucPrio = 0;
      lPrio = m_pSc->GetEnc1StatusReg1(2, &ucPrio, 200);
      EXPECT_FALSE(m_pSc->m_bPrioAccess);
    };
    Spawn(holder, "tScHold", 150);
    taskDelay(1);
    Spawn(prio, "tScPrio", 40);
    EXPECT_TRUE(Join(prio));
    semGive(semRelease);
    EXPECT_TRUE(Join(holder));
    semDelete(semRelease);
  });
  EXPECT_EQ(lNormal, -1151);
  EXPECT_EQ(lGather, -1151);
  EXPECT_EQ(lPrio, -1151);
  EXPECT_EQ(Sends(), 0u);
  EXPECT_EQ(Texts(TakeMessages()),
            (std::vector<std::string>{"307:2 sem SC 2", "307:13 sem SC 2", "307:2 sem SC 2"}));
}

TEST_F(TolbusServiceChannelTest, TheReplyEventGivesTheSemaphoreOnlyWithAReply) {
  InTask([&] {
    Bind();
    m_pSc->TelegrammReceived();
    EXPECT_NE(semTake(m_pSc->m_pSemReceiveTel, NO_WAIT), OK);
    SetWord(6, 1);
    m_pSc->TelegrammReceived();
    EXPECT_EQ(semTake(m_pSc->m_pSemReceiveTel, NO_WAIT), OK);
  });
}

TEST_F(TolbusServiceChannelTest, TheFpgaRaisesTheReplyEventOnlyWhenEnabled) {
  Caller(40, [&] {
    Bind();
    uint8_t uc = 0;
    EXPECT_EQ(m_pSc->GetEnc1StatusReg1(2, &uc, 200), 0);
  });
  // Every transfer disables the event first.
  EXPECT_FALSE(m_slots.fpga()->tolbus([](SimTolbus& t) { return t.takeServiceEvent(0); }));
  // A send of its own with the event enabled.
  Caller(200, [&] {
    m_pSc->SetServiceCanalEventEnable();
    m_pSc->StartSendServiceCanal();
    taskDelay(2);
    // A register read lets the block see its time.
    EXPECT_TRUE(m_pSc->GetReceiveServiceCanal());
  });
  EXPECT_TRUE(m_slots.fpga()->tolbus([](SimTolbus& t) { return t.takeServiceEvent(0); }));
  EXPECT_EQ(Word(6) & 1, 1);
}

// The default card's terminals, read at board build.
TEST(TolbusServiceChannelCard, ReadsStatusRegister1OfTheDefaultCardsEncoderTerminal) {
  namespace fs = std::filesystem;
  char tmpl[] = "/tmp/tolbus-card-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const fs::path dir = tmpl;
  fs::create_directories(dir / "SIM");
  fs::copy_file(fs::path(TALO4_CARD_TEMPLATE) / "SIM" / "TOLBUS.INI", dir / "SIM" / "TOLBUS.INI");
  ASSERT_TRUE(host::cardSetRoot(dir.c_str()));
  {
    TolbusSlots slots(true);
    ASSERT_TRUE(slots.ready());
    int lTerminals = 0;
    slots.fpga()->tolbus([&](SimTolbus& t) {
      for (unsigned a = 1; a < 100; ++a) lTerminals += t.terminal(0, a) != nullptr;
    });
    EXPECT_EQ(lTerminals, 3);
    CL_TolbusServiceChannel::m_pfnCheckTolbus = [](uintptr_t, uintptr_t, uintptr_t, uintptr_t) { return true; };
    const uintptr_t ulBase = reinterpret_cast<uintptr_t>(slots.slot(true, 0)) - 0x400;
    int32_t lResult = -99;
    uint8_t uc = 0;
    host::runInTaskFn(
        [&] {
          VirtualTicker ticker(1);
          MasterDouble master(ulBase + 0x600);
          int32_t lState = 0;
          CL_TolbusServiceChannel sc(&lState);
          sc.SetServiceChannelTransmitReceiveRef(reinterpret_cast<volatile uint16_t*>(ulBase + 0x604),
                                                 reinterpret_cast<volatile uint16_t*>(ulBase + 0x606),
                                                 slots.slot(true, 0), slots.slot(false, 0), &master);
          lResult = sc.GetEnc1StatusReg1(2, &uc, 8000);
        },
        220);
    CL_TolbusServiceChannel::m_pfnCheckTolbus = nullptr;
    EXPECT_EQ(lResult, 0);
    EXPECT_EQ(uc, 0xE0);
  }
  fs::remove_all(dir);
}

}  // namespace
