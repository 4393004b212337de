// The bus terminals below the master of channel 0 on the simulated board
// FPGA (hardware type 0), on the virtual clock: the field bus's start-up
// as the registry runs it (slots, telegrams, firmware, enabling, the
// module check), the error analysis the board's evaluation calls, the
// acknowledgement, and the digital terminal's parameters on the FPGA's
// configuration word. The terminals come from the test's own list in
// place of the I/O configuration.
#include "TolbusVQ5.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Kel7NumPar.h"
#include "ObjVerwObjektContr.h"
#include "Quorvane.h"
#include "TimeDiff.h"
#include "QuorvanePCFpga.h"
#include "QuorvaneTestBoard.h"
#include "SimBoardFpga.h"
#include "TolbusPC.h"
#include "TolbusVQ5Enc1.h"
#include "TolbusVQ5Enc1X.h"
#include "TolbusVq5Dio.h"
#include "VirtualTicker.h"
#include "regAccess.h"

namespace {

using namespace quorvanetest;
using K = SimTolbusTerminal::Kind;

// A terminal kind of the base steps only, of any module type.
class BaseKind : public CL_TolbusVQ5 {
 public:
  explicit BaseKind(uint32_t ulType)
      : CL_TolbusVQ5(S_LogicalAddress{ulType, 0, 0}, 122, 1,
                     CL_Kel7Identifizierbar::StLogicalAddressToLogAdr(S_LogicalAddress{ulType, 0, 0})) {
    RegisterParameter(kTyp);
  }
  int32_t TolbusInit() override {
    TolbusInitBase();
    return 0;
  }
  int32_t ConfigureModul() override {
    ConfigureVQ5(static_cast<uint8_t>(m_lBusAddr), 1, 1);
    return 0;
  }
  bool AnalyzeVQ5Error() override { return AnalyzeVQ5ErrorBase(); }
  void SetDiagCodeToChildren(int lDiagCode) override { m_vCodes.push_back(lDiagCode); }
  std::vector<int> m_vCodes;
};

// The controller object's configuration error.
const UserError kControllerErrors[32] = {
    {15, 271, "configuration error", BLOCKING_ERROR, 1, GLOBAL_MSG_TYPE_DEFAULT},
    {0, 0, nullptr, END_OF_ERROR_TABLE, 0, GLOBAL_MSG_TYPE_DEFAULT},
};

std::vector<CL_TolbusVQ5*>& Terminals() {
  static std::vector<CL_TolbusVQ5*> v;
  return v;
}

class TolbusVQ5Test : public QuorvaneFixture {
 protected:
  void SetUp() override {
    QuorvaneFixture::SetUp();
    ASSERT_NE(SimBoard(), nullptr);
    m_pChip = m_pSimBoard->chip<SimBoardFpga>("board FPGA");
    ASSERT_NE(m_pChip, nullptr);
    TestBoard* pBoard = Board(false);
    RunWithClock([&] {
      pBoard->m_pError = new CL_ErrorController(kControllerErrors, 0x10000000);
      QuorvanePCFpgaCreate();
      m_pMaster = new CL_TolbusPC(S_LogicalAddress{CL_TolbusPC::kModuleType, 0, 0});
    });
    ASSERT_NE(g_pQuorvanePCFpga, nullptr);
    Terminals().clear();
    CL_TolbusVQ5ContrStatic::m_pfnCollect = [](uint32_t ulType, CL_TolbusVQ5** pp, int lMax) {
      int n = 0;
      for (CL_TolbusVQ5* p : Terminals())
        if (p->GibStLogAdr().ulModuleType == ulType && n < lMax) pp[n++] = p;
      return n;
    };
  }
  void TearDown() override {
    InTask([this] {
      for (CL_TolbusVQ5* p : Terminals()) delete p;
      delete m_pMaster;
      delete g_pQuorvanePCFpga;
    });
    Terminals().clear();
    CL_TolbusVQ5ContrStatic::m_pfnCollect = nullptr;
    g_ulSimTolbusMuteAddress = g_ulSimTolbusErrorAddress = g_ulSimTolbusErrorBits = 0;
    g_ulSimTolbusInAddress = g_ulSimTolbusIn = 0;
    SetHwType(GLOBAL_HW_TYPE_0);
    QuorvaneFixture::TearDown();
  }
  // The simulated terminals on channel 0.
  void Sim(const std::vector<SimTolbusTerminal::Settings>& v) {
    m_pChip->tolbus([&](SimTolbus& t) { t.configure(v); });
  }
  // A terminal below the master at a bus address (written as a client
  // writes it: -103 refused).
  template <class T, class... A>
  T* Add(int32_t lBusAddr, A... args) {
    T* p = nullptr;
    InTask([&] {
      p = new T(args...);
      p->SetObjParent(m_pMaster);
      p->InitAfterSetFatherObject();
      EXPECT_EQ(p->SchreibPar(CL_TolbusVQ5::par(CL_TolbusVQ5::kParBusAddr), &lBusAddr), 0);
    });
    Terminals().push_back(p);
    return p;
  }
  CL_TolbusVq5Dio* Dio(int32_t lBusAddr) { return Add<CL_TolbusVq5Dio>(lBusAddr, S_LogicalAddress{0x802B, 0, 0}); }
  // As the registry's task runs it, with a ticker above it: the service
  // channel's wait spins without sleeping.
  template <class F>
  void Ticking(F&& f) {
    InTask(
        [&] {
          VirtualTicker ticker(1);
          f();
        },
        220);
  }
  void StartUp() {
    Ticking([] { CL_TolbusPCContr::InitAfterSetParFirst(); });
  }
  void Analyze() {
    InTask([] { CL_TolbusVQ5ContrStatic::AnalyzeVQ5ErrorS(); });
  }
  std::vector<std::string> Messages() {
    std::vector<std::string> v;
    InTask([&] {
      for (const S_DiagMessage& m : TakeMessages()) v.push_back(std::to_string(m.lCode) + ":" + m.acText);
    });
    return v;
  }
  uint16_t Reg(uint32_t off) {
    return m_pChip->tolbus([&](SimTolbus& t) { return t.word(0, SimTolbus::Area::Registers, off); });
  }
  // Word w of transmit (or receive) slot i of channel 0.
  uint16_t Slot(bool bTransmit, unsigned i, unsigned w) {
    return m_pChip->tolbus([&](SimTolbus& t) {
      return t.word(0, bTransmit ? SimTolbus::Area::Transmit : SimTolbus::Area::Receive, 32 + 32 * i + 2 * w);
    });
  }
  uint64_t Sends() {
    return m_pChip->tolbus([&](SimTolbus& t) { return t.sends(0); });
  }
  template <class V>
  V Read(CL_TolbusVQ5* p, int lId) {
    V v{};
    InTask([&] { p->LesePar(CL_TolbusVQ5::par(lId), &v); });
    return v;
  }
  int32_t Write(CL_TolbusVQ5* p, int lId, uint8_t uc) {
    int32_t r = 0;
    InTask([&] { r = p->SchreibPar(CL_TolbusVQ5::par(lId), &uc); });
    return r;
  }

  SimBoardFpga* m_pChip = nullptr;
  CL_TolbusPC* m_pMaster = nullptr;
};

TEST_F(TolbusVQ5Test, ARealDigitalTerminalTakesASlotReadsItsFirmwareAndRuns) {
  Sim({{0, 1, K::Dio, 0x1A2B}});
  CL_TolbusVq5Dio* p = Dio(1);
  CL_TolbusVq5Dio* pVirtual = Dio(100);
  ASSERT_EQ(Write(p, CL_TolbusVq5Dio::kParDiagPF8_15Enable, 0), 0);
  StartUp();
  EXPECT_EQ(Messages(), std::vector<std::string>{});
  EXPECT_EQ(p->m_lModulIndex, 0);
  EXPECT_EQ(p->GetState(), VQ_STATE_OPERATIONAL);
  EXPECT_TRUE(p->IsTolbusActiv());
  using Text = std::array<char, 21>;
  EXPECT_STREQ(Read<Text>(p, CL_TolbusVQ5::kParFwVersion).data(), "1a2b");
  EXPECT_EQ(Read<int32_t>(p, CL_TolbusVQ5::kParState), 3);
  EXPECT_TRUE(m_pMaster->m_bRealBusAddrExist);
  // Enabled, power fail of points 0-7 reported, of 8-15 not.
  const uint16_t uwConfig = Reg(SimTolbus::kModuleConfig);
  EXPECT_EQ(uwConfig & 0x31, 0x11);
  // Destination 1, type 1, one data byte, frame 0; all outputs off.
  EXPECT_EQ(Slot(true, 0, 0), 0x0001);
  EXPECT_EQ(Slot(true, 0, 1), 0x0001 | 1 << 8);
  EXPECT_EQ(Slot(true, 0, 2), 0);
  // The LastModule bit of the only terminal.
  EXPECT_EQ(Read<uint8_t>(p, CL_TolbusVQ5::kParLastModule), 1);

  // The enables now switch the configuration word itself.
  ASSERT_EQ(Write(p, CL_TolbusVq5Dio::kParDiagPF8_15Enable, 1), 0);
  EXPECT_EQ(Reg(SimTolbus::kModuleConfig) & 0x20, 0x20);
  EXPECT_EQ(Read<uint8_t>(p, CL_TolbusVq5Dio::kParDiagPF8_15Enable), 1);
  // FailSave rides in the type field of the transmit telegram.
  ASSERT_EQ(Write(p, CL_TolbusVQ5::kParFailSave, 1), 0);
  EXPECT_EQ(Slot(true, 0, 1) & 0xFF, 0x41);
  EXPECT_EQ(Read<uint8_t>(p, CL_TolbusVQ5::kParFailSave), 1);
  ASSERT_EQ(Write(p, CL_TolbusVQ5::kParFailSave, 0), 0);
  EXPECT_EQ(Slot(true, 0, 1) & 0xFF, 0x01);

  // The default address is virtual: memory, never enabled, never read.
  EXPECT_EQ(pVirtual->m_lModulIndex, -1);
  EXPECT_EQ(pVirtual->GetState(), VQ_STATE_INIT);
  EXPECT_STREQ(pVirtual->GetFwVersionText(), "virtual");
  ASSERT_NE(pVirtual->GetConfigRef(), nullptr);
  EXPECT_FALSE(pVirtual->IsModuleActiv());
  EXPECT_NE(pVirtual->GetVqDioOutPutRef(), nullptr);
  EXPECT_EQ(Write(pVirtual, CL_TolbusVq5Dio::kParDiagPF0_7Enable, 0), 0);
  EXPECT_EQ(pVirtual->GetConfigRef()[0], 0);
}

// Outputs and inputs cross the bus once the terminal runs.
TEST_F(TolbusVQ5Test, TheDigitalTerminalsDataCrossTheBus) {
  Sim({{0, 1, K::Dio, 0x0105}, {0, 3, K::Dio, 0x0105}});
  CL_TolbusVq5Dio* p = Dio(1);
  StartUp();
  ASSERT_EQ(p->GetState(), VQ_STATE_OPERATIONAL);
  // Not the channel's last terminal.
  EXPECT_EQ(Read<uint8_t>(p, CL_TolbusVQ5::kParLastModule), 0);
  g_ulSimTolbusInAddress = 1;
  g_ulSimTolbusIn = 0xA55A;
  InTask([&] { regWrite16(p->GetVqDioOutPutRef(), 0x8001); });
  RunWithClock([] { taskDelay(8); });
  const volatile uint8_t* pIn = p->GetVqDioInputRef();
  ASSERT_NE(pIn, nullptr);
  uint8_t ab[2] = {};
  InTask([&] { p->m_pReceiveTelegramStruct[0]->GetDataByte(ab, 3, 2); });
  EXPECT_EQ(ab[0] | ab[1] << 8, 0xA55A);
  EXPECT_EQ(m_pChip->tolbus([](SimTolbus& t) { return t.terminal(0, 1)->dio().outputs; }), 0x8001);
}

TEST_F(TolbusVQ5Test, AFailingIdentificationLeavesUnavailableAndTheStartGoesOn) {
  Sim({{0, 1, K::Dio, 0x0105}});
  g_ulSimTolbusMuteAddress = 1;
  CL_TolbusVq5Dio* p = Dio(1);
  StartUp();
  EXPECT_STREQ(p->GetFwVersionText(), "unavailable");
  // No terminal answers: the module does not come up; the master's
  // report of the silent terminal covers the terminal's own.
  EXPECT_EQ(p->GetState(), VQ_STATE_NOT_OPERATIONAL);
  EXPECT_EQ(Messages(), std::vector<std::string>{"246:M=1 n.res SC"});
  EXPECT_TRUE(m_pMaster->m_bRealBusAddrExist);
}

TEST_F(TolbusVQ5Test, AnotherTerminalsTypeAtTheAddressIsReported) {
  Sim({{0, 1, K::Encoder, 0x0210}});
  Dio(1);
  StartUp();
  EXPECT_EQ(Messages(), std::vector<std::string>{"271:Mtype=2 wrong"});
}

// The fifth real terminal becomes virtual and says so; two terminals at
// one address are both refused, each under its own name.
TEST_F(TolbusVQ5Test, SlotsRunOutAndAddressesMustDiffer) {
  std::vector<SimTolbusTerminal::Settings> v;
  for (unsigned a = 1; a <= 5; ++a) v.push_back({0, a, K::Dio, 0x0105});
  Sim(v);
  std::vector<CL_TolbusVq5Dio*> ap;
  for (int a = 1; a <= 5; ++a) ap.push_back(Dio(a));
  StartUp();
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(ap[i]->m_lModulIndex, i);
    EXPECT_EQ(ap[i]->GetState(), VQ_STATE_OPERATIONAL);
  }
  EXPECT_EQ(ap[4]->m_lModulIndex, -1);
  EXPECT_EQ(ap[4]->GetBusAddr(), 105);
  EXPECT_EQ(ap[4]->GetState(), VQ_STATE_INIT);
  EXPECT_EQ(Messages(), std::vector<std::string>{"271:M=5 no slot"});
}

TEST_F(TolbusVQ5Test, TwoTerminalsAtOneAddressAreBothRefused) {
  Sim({{0, 1, K::Dio, 0x0105}, {0, 2, K::Dio, 0x0105}});
  CL_TolbusVq5Dio* pA = Dio(1);
  CL_TolbusVq5Dio* pB = Add<CL_TolbusVq5Dio>(1, S_LogicalAddress{0x802B, 1, 0});
  CL_TolbusVq5Dio* pOther = Dio(2);
  StartUp();
  for (CL_TolbusVq5Dio* p : {pA, pB}) {
    EXPECT_EQ(p->m_lModulIndex, -1);
    EXPECT_EQ(p->GetState(), VQ_STATE_NOT_OPERATIONAL);
    EXPECT_FALSE(p->IsTolbusActiv());
  }
  // The third takes the first slot.
  EXPECT_EQ(pOther->m_lModulIndex, 0);
  EXPECT_EQ(pOther->GetState(), VQ_STATE_OPERATIONAL);
  std::vector<S_DiagMessage> vMsg;
  InTask([&] { vMsg = TakeMessages(); });
  ASSERT_EQ(vMsg.size(), 2u);
  for (const S_DiagMessage& m : vMsg) {
    EXPECT_EQ(m.lCode, 271);
    EXPECT_STREQ(m.acText, "M=1 twice");
  }
  EXPECT_NE(vMsg[0].stSource.ulInstance, vMsg[1].stSource.ulInstance);
  // An acknowledgement does not bring them up.
  InTask([&] {
    for (CL_TolbusVQ5* p : Terminals()) p->ResetDiag();
    for (CL_TolbusVQ5* p : Terminals()) p->ResetDiagEnd();
  });
  EXPECT_EQ(pA->GetState(), VQ_STATE_NOT_OPERATIONAL);
  EXPECT_EQ(Messages(), std::vector<std::string>{});
}

TEST_F(TolbusVQ5Test, TheHighestRealAddressFollowsTheHardwareType) {
  struct Case {
    uint32_t ulType;
    int lHw;
    int32_t lMax;
  } const aCases[] = {
      {0x8072, 0, 90}, {0x802B, 0, 90}, {0x8072, 1, 0}, {0x802C, 1, 1}, {0x802B, 1, 4},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.ulType << " hw " << c.lHw);
    SetHwType(c.lHw == 0 ? GLOBAL_HW_TYPE_0 : GLOBAL_HW_TYPE_1);
    BaseKind* p = nullptr;
    InTask([&] { p = new BaseKind(c.ulType); });
    EXPECT_EQ(p->m_lMaxRealBusAddress, c.lMax);
    int32_t lAddr = c.lMax + 1;
    int32_t lResult = 0;
    InTask([&] { lResult = p->SchreibPar(CL_TolbusVQ5::par(CL_TolbusVQ5::kParBusAddr), &lAddr); });
    EXPECT_EQ(lResult, -103);
    EXPECT_EQ(p->GetBusAddr(), 100);
    InTask([&] { delete p; });
  }
}

// The cyclic analysis of the error word, on the base steps.
TEST_F(TolbusVQ5Test, TheErrorWordIsAnalysedFromStateThree) {
  struct Case {
    const char* pcWhat;
    uint32_t ulBits;
    std::vector<std::string> vMsg;
    ENUM_VQ_STATE_States eState;
    bool bActiv;
  } const aCases[] = {
      {"warning", 0x0002, {"273:M=1 n.res"}, VQ_STATE_OPERATIONAL, true},
      {"warning beside a specific bit", 0x0012, {"273:M=1 n.res"}, VQ_STATE_OPERATIONAL, true},
      {"error", 0x0003, {"246:M=1 n.res"}, VQ_STATE_NOT_OPERATIONAL, false},
      {"undefined bits", 0x0F0C, {}, VQ_STATE_OPERATIONAL, true},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.pcWhat);
    Sim({{0, 1, K::Dio, 0x0105}});
    m_pMaster->m_lTolbusModulTransmitReceiveRegisterIndex = 1;
    BaseKind* p = Add<BaseKind>(1, 0x802B);
    StartUp();
    ASSERT_EQ(p->GetState(), VQ_STATE_OPERATIONAL);
    ASSERT_EQ(Messages(), std::vector<std::string>{});
    g_ulSimTolbusErrorAddress = 1;
    g_ulSimTolbusErrorBits = c.ulBits;
    Analyze();
    Analyze();
    EXPECT_EQ(Messages(), c.vMsg);
    EXPECT_EQ(p->GetState(), c.eState);
    EXPECT_EQ(p->IsTolbusActiv(), c.bActiv);
    EXPECT_EQ(p->m_vCodes, (c.bActiv ? std::vector<int>{} : std::vector<int>{3}));
    g_ulSimTolbusErrorAddress = g_ulSimTolbusErrorBits = 0;
    InTask([&] { delete p; });
    Terminals().clear();
  }
}

// After the cyclic error the acknowledgement asks the firmware again and
// enables the module again.
TEST_F(TolbusVQ5Test, TheAcknowledgementBringsATerminalBack) {
  Sim({{0, 1, K::Dio, 0x0105}});
  CL_TolbusVq5Dio* p = Dio(1);
  StartUp();
  g_ulSimTolbusErrorAddress = 1;
  g_ulSimTolbusErrorBits = 1;
  Analyze();
  ASSERT_EQ(p->GetState(), VQ_STATE_NOT_OPERATIONAL);
  EXPECT_EQ(Messages(), std::vector<std::string>{"246:M=1 n.res"});
  g_ulSimTolbusErrorBits = 0;
  InTask([&] { regWrite16(p->GetConfigRef(), static_cast<uint16_t>(regRead16(p->GetConfigRef()) & ~1)); });
  const uint64_t ulSends = Sends();
  Ticking([&] {
    p->ResetDiag();
    p->ResetDiagEnd();
  });
  EXPECT_GT(Sends(), ulSends);
  EXPECT_TRUE(p->IsModuleActiv());
  EXPECT_EQ(p->GetState(), VQ_STATE_OPERATIONAL);
  EXPECT_TRUE(p->IsTolbusActiv());
  EXPECT_EQ(Messages(), std::vector<std::string>{});
}

TEST_F(TolbusVQ5Test, TheDigitalTerminalReportsPowerFailAndOutputState) {
  Sim({{0, 1, K::Dio, 0x0105}});
  CL_TolbusVq5Dio* p = Dio(1);
  StartUp();
  g_ulSimTolbusErrorAddress = 1;
  g_ulSimTolbusErrorBits = 0x30;
  Analyze();
  EXPECT_EQ(Messages(), (std::vector<std::string>{"271:PowerFail0-7", "271:PowerFail 8-15"}));
  g_ulSimTolbusErrorBits = 0;
  struct Case {
    uint8_t ucStatus;
    int32_t lState;
  } const aCases[] = {{0x82, 2}, {0x80, 1}, {0x02, 0}};
  for (const Case& c : aCases) {
    SCOPED_TRACE(static_cast<int>(c.ucStatus));
    m_pChip->tolbus([&](SimTolbus& t) { t.setBytes(0, SimTolbus::Area::Receive, 32 + 4, {c.ucStatus}); });
    Analyze();
    EXPECT_EQ(p->m_VqOutState, c.lState);
  }
}

// The master's 246 takes down the base kinds; the digital terminal keeps
// its state. Disable stops the encoder terminals only.
TEST_F(TolbusVQ5Test, TheMastersBusErrorAndTheResetReachTheRightKinds) {
  BaseKind* pEnc = Add<BaseKind>(100, 0x8072);
  CL_TolbusVq5Dio* pDio = Dio(100);
  for (CL_TolbusVQ5* p : Terminals()) {
    p->SetState(VQ_STATE_OPERATIONAL);
    p->m_bTolbusActiv = true;
  }
  S_DiagMessage st{};
  st.lCode = 246;
  st.stSource = S_LogicalAddress{CL_TolbusPC::kModuleType, 0, 0};
  InTask([&] {
    pEnc->SetDiag(&st);
    pDio->SetDiag(&st);
  });
  EXPECT_EQ(pEnc->GetState(), VQ_STATE_NOT_OPERATIONAL);
  EXPECT_FALSE(pEnc->IsTolbusActiv());
  EXPECT_EQ(pDio->GetState(), VQ_STATE_OPERATIONAL);
  pEnc->m_bTolbusActiv = true;
  InTask([] { CL_TolbusVQ5ContrStatic::Disable(); });
  EXPECT_FALSE(pEnc->IsTolbusActiv());
  EXPECT_TRUE(pDio->IsTolbusActiv());
}

TEST_F(TolbusVQ5Test, TheWordsAreNullSafeAndTakeOnlyTheirBits) {
  CL_TolbusVQ5Config config;
  CL_TolbusVQ5Error error;
  config.EnableVQ5Module();
  config.SetVQ5ErrorMask(0xFF);
  EXPECT_FALSE(config.IsModuleActiv());
  EXPECT_FALSE(error.GetVQ5Error());
  uint16_t uw = 0;
  config.SetConfigRef(&uw);
  config.SetVQ5ErrorMask(0x1234);
  EXPECT_EQ(uw, 0x30);
  config.SetVQ5ErrorMask(0x40);
  EXPECT_EQ(uw, 0x70);
  struct Case {
    uint16_t uw;
    bool bWarning;
  } const aCases[] = {{0x0002, true}, {0x0012, true}, {0x00F2, true}, {0x0003, false}, {0x0102, false}, {0, false}};
  for (const Case& c : aCases) EXPECT_EQ(CL_TolbusVQ5Error::GetVQ5Warning(c.uw), c.bWarning) << c.uw;
}

// A 16-bit parameter moved onto a word of the board window is read,
// written and shown through the register layer (a raw access faults).
TEST_F(TolbusVQ5Test, SixteenBitParametersWorkOnABoardWindowWord) {
  Sim({{0, 1, K::Dio, 0x0105}});
  CL_TolbusVq5Dio* p = Dio(1);
  StartUp();
  ASSERT_EQ(p->GetState(), VQ_STATE_OPERATIONAL);
  InTask([&] {
    CL_Kel7Uint16Par par(0, 0xFFFF, const_cast<uint16_t*>(p->GetConfigRef()));
    uint16_t uw = 0x0031;
    EXPECT_EQ(par.SchreibPar(&uw), 0);
    uw = 0;
    EXPECT_EQ(par.LesePar(&uw), 0);
    EXPECT_EQ(uw, 0x0031);
    EXPECT_EQ(par.GibWert(), uw);
    par.ShowProperties();
  });
}

}  // namespace

// ---------------------------------------------------------------------
// The encoder terminal at bus address 2 on the simulated channel 0. Its
// real-time wait runs on the test's time-stamp counter, one microsecond a
// count, moved on by every read of it; the counter of its telegrams is
// set into the receive telegram by hand, as the bus does not cycle while
// the virtual clock stands.

namespace {

uint32_t s_ulClock = 0;
uint32_t s_ulCycleStart = 0;

class TolbusVQ5Enc1Test : public TolbusVQ5Test {
 protected:
  static constexpr uint32_t kStatus2 = 32 + 8 + 4 + 3;  // slot 0, telegram 1, data byte 3

  void SetUp() override {
    TolbusVQ5Test::SetUp();
    s_ulClock = 1000000;
    s_ulCycleStart = s_ulClock;
    CL_TolbusVQ5Enc1::m_pfnClock = [] { return ++s_ulClock; };
    CL_TolbusVQ5Enc1::m_pfnNsPerClock = [] { return 1000.0; };
    CL_TolbusVQ5Enc1::m_pfnCycleStartClock = [] { return s_ulCycleStart; };
    CL_Quorvane::m_bSercosSyncState = true;
  }
  void TearDown() override {
    CL_TolbusVQ5Enc1::m_pfnClock = &CL_TimeDiff::GetTsc;
    CL_TolbusVQ5Enc1::m_pfnNsPerClock = &CL_TimeDiff::GetNsPerClock;
    CL_TolbusVQ5Enc1::m_pfnCycleStartClock = nullptr;
    CL_Quorvane::m_bSercosSyncState = false;
    g_ulSimTolbusEncPowerFail = 0;
    TolbusVQ5Test::TearDown();
  }
  // The terminal, created as its device component creates it.
  CL_TolbusVQ5Enc1* Enc(int32_t lBusAddr, uint32_t ulInstance = 0) {
    CL_TolbusVQ5Enc1* p = nullptr;
    InTask([&] {
      p = new CL_TolbusVQ5Enc1(S_LogicalAddress{CL_TolbusVQ5Enc1::kModuleType, ulInstance, 0});
      p->InitAfterNewObject();
      p->SetObjParent(m_pMaster);
      p->InitAfterSetFatherObject();
      EXPECT_EQ(p->SchreibPar(CL_TolbusVQ5::par(CL_TolbusVQ5::kParBusAddr), &lBusAddr), 0);
    });
    Terminals().push_back(p);
    return p;
  }
  // A running terminal at address 2 whose wait has synchronised and taken
  // the counter c as its reference.
  CL_TolbusVQ5Enc1* Synchronised(uint8_t c) {
    Sim({{0, 2, K::Encoder, 0x0210}});
    CL_TolbusVQ5Enc1* p = Enc(2);
    StartUp();
    EXPECT_EQ(p->GetState(), VQ_STATE_OPERATIONAL);
    SetCounter(c);
    EXPECT_EQ(Wait(p), 0);  // just active: re-synchronised
    EXPECT_EQ(Wait(p), 0);  // the first synchronised cycle
    EXPECT_EQ(p->m_ucLastCycleCounter, c);
    EXPECT_EQ(Messages(), std::vector<std::string>{});
    return p;
  }
  void SetCounter(uint8_t c, uint8_t ucZeroTracks = 0) {
    m_pChip->tolbus([&](SimTolbus& t) {
      t.setBytes(0, SimTolbus::Area::Receive, kStatus2, {static_cast<uint8_t>(c | ucZeroTracks)});
    });
  }
  int32_t Wait(CL_TolbusVQ5Enc1* p) {
    int32_t r = 0;
    InTask([&] { r = p->WaitOnRealtimeDataReceivied(); });
    return r;
  }
  SimTolbusTerminal::Registers Registers() {
    return m_pChip->tolbus([&](SimTolbus& t) { return t.terminal(0, 2)->registers(); });
  }
  void SetRegisters(const std::function<void(SimTolbusTerminal::Registers&)>& f) {
    m_pChip->tolbus([&](SimTolbus& t) { f(t.terminal(0, 2)->registers()); });
  }
};

TEST_F(TolbusVQ5Enc1Test, TheTerminalStartsWithItsTelegramsAndResetsItsControlRegister) {
  Sim({{0, 2, K::Encoder, 0x0210}});
  SetRegisters([](SimTolbusTerminal::Registers& r) { r.incInOut = 0x7FFF; });
  CL_TolbusVQ5Enc1* p = Enc(2);
  StartUp();
  Ticking([&] { p->InitAfterSetParFirst(); });
  EXPECT_EQ(Messages(), std::vector<std::string>{});
  EXPECT_EQ(p->GetState(), VQ_STATE_OPERATIONAL);
  EXPECT_TRUE(p->GetTolbusActiv());
  EXPECT_STREQ(p->GetFwVersionText(), "210");
  // Three telegrams of type 2, length field 0, frame numbers 1, 2, 0.
  for (unsigned j = 0; j < 3; ++j) {
    SCOPED_TRACE(j);
    EXPECT_EQ(Slot(true, 0, 4 * j), 0x0002);
    EXPECT_EQ(Slot(true, 0, 4 * j + 1), 0x0002 | ((j + 1) % 3) << 5 << 8);
  }
  // Enabled with the track, status-3 and power errors in its mask.
  EXPECT_EQ(Reg(SimTolbus::kModuleConfig) & 0xF1, 0xB1);
  // Only the power bit is kept.
  EXPECT_EQ(Registers().incInOut, 0x0100);
}

TEST_F(TolbusVQ5Enc1Test, ThePowerSwitchChangesOnlyBit8) {
  Sim({{0, 2, K::Encoder, 0x0210}});
  CL_TolbusVQ5Enc1* p = Enc(2);
  StartUp();
  SetRegisters([](SimTolbusTerminal::Registers& r) { r.incInOut = 0x0A05; });
  struct Case {
    uint8_t ucValue;
    uint16_t uwAfter;
  } const aCases[] = {{1, 0x0B05}, {2, 0x0B05}, {0, 0x0A05}, {2, 0x0A05}};
  for (const Case& c : aCases) {
    SCOPED_TRACE(static_cast<int>(c.ucValue));
    const uint64_t ullSends = Sends();
    Ticking([&] {
      EXPECT_EQ(p->SchreibPar(CL_TolbusVQ5Enc1::own(CL_TolbusVQ5Enc1::kParEncPowerSupply), const_cast<uint8_t*>(&c.ucValue)), 0);
    });
    EXPECT_EQ(Registers().incInOut, c.uwAfter);
    // Read, then written back.
    EXPECT_EQ(Sends(), ullSends + 2);
    EXPECT_EQ(p->m_iecboolPowerSup, c.ucValue);
  }
}

TEST_F(TolbusVQ5Enc1Test, TheWaitComparesTheCounterWithTheCycleTime) {
  CL_TolbusVQ5Enc1* p = Synchronised(30);
  // The first synchronised cycle waited 200 us from the cycle's start.
  EXPECT_GE(p->m_lWaitDiff, CL_TolbusVQ5Enc1::kFirstWaitUs);
  EXPECT_FALSE(p->GetRealtimeDataReceived());
  SetCounter(31);
  EXPECT_EQ(Wait(p), 0);
  EXPECT_TRUE(p->GetRealtimeDataReceived());
  EXPECT_EQ(p->m_lWaitDiff, 0);
  // A zero-track bit beside the counter is no part of it.
  SetCounter(0, 0x20);
  EXPECT_EQ(Wait(p), 0);
  EXPECT_EQ(p->m_ucStatusReg2, 0x20);
  EXPECT_EQ(Messages(), std::vector<std::string>{});
}

// With the registry at a 4-ms cycle, 30 is followed by 2.
TEST_F(TolbusVQ5Enc1Test, AFourMillisecondCycleExpectsTheCounterFourOn) {
  Ticking([] { new CL_ObjVerwObjektContr(0); });
  CL_ObjVerwObjektContr::s_lSercosCycleTime = 4;
  CL_TolbusVQ5Enc1* p = Synchronised(30);
  SetCounter(2);
  EXPECT_EQ(Wait(p), 0);
  EXPECT_EQ(p->m_ucLastCycleCounter, 2);
  // Three on is not yet four.
  SetCounter(5);
  EXPECT_EQ(Wait(p), CL_TolbusVQ5Enc1::kErrMissing);
  CL_ObjVerwObjektContr::s_lSercosCycleTime = 1;
  Ticking([] { delete g_pObjVerwObjektContr; });
}

// A pass of the motion cycle that comes late finds the terminal's counter
// on by the bus cycles it missed: only a counter short of the cycle time
// is an old telegram.
TEST_F(TolbusVQ5Enc1Test, ACounterFurtherOnIsNoMissingTelegram) {
  CL_TolbusVQ5Enc1* p = Synchronised(30);
  struct Case {
    uint8_t ucCounter;
    int32_t lResult;
  } const aCases[] = {{31, 0}, {2, 0}, {3, 0}, {20, 0}, {20, CL_TolbusVQ5Enc1::kErrMissing}};
  for (const Case& c : aCases) {
    SCOPED_TRACE(static_cast<int>(c.ucCounter));
    SetCounter(c.ucCounter);
    EXPECT_EQ(Wait(p), c.lResult);
  }
}

TEST_F(TolbusVQ5Enc1Test, AMissingTelegramIsReportedAndTheNextCycleResynchronises) {
  CL_TolbusVQ5Enc1* p = Synchronised(5);
  EXPECT_EQ(Wait(p), CL_TolbusVQ5Enc1::kErrMissing);  // still 5, 6 expected
  // It waited up to 200 us for it.
  EXPECT_GE(p->m_lWaitDiff, CL_TolbusVQ5Enc1::kMaxWaitUs);
  EXPECT_LE(p->m_lWaitDiff, CL_TolbusVQ5Enc1::kMaxWaitUs + 2);
  EXPECT_FALSE(p->m_bTolbusActiv);
  EXPECT_FALSE(p->GetRealtimeDataReceived());
  const std::vector<std::string> v = Messages();
  ASSERT_EQ(v.size(), 2u);
  EXPECT_EQ(v[0], "246:M=2 sync");
  EXPECT_EQ(v[1].rfind("246:VQ5Enc1::WaitOnRealtimeDataReceivied() T=", 0), 0u) << v[1];
  EXPECT_NE(v[1].find(" C=5 LC=6"), std::string::npos) << v[1];
  // The next cycle takes the terminal up again and the counter as it is;
  // the one after is the first synchronised one, then counting goes on.
  SetCounter(9);
  EXPECT_EQ(Wait(p), 0);
  EXPECT_TRUE(p->m_bTolbusActiv);
  EXPECT_TRUE(p->m_bFirstTolbusActiv);
  EXPECT_EQ(Wait(p), 0);
  SetCounter(10);
  EXPECT_EQ(Wait(p), 0);
  EXPECT_TRUE(p->GetRealtimeDataReceived());
  // Reported once while the bit stays set.
  SetCounter(10);
  EXPECT_EQ(Wait(p), CL_TolbusVQ5Enc1::kErrMissing);
  EXPECT_EQ(Messages(), std::vector<std::string>{});
  EXPECT_EQ(p->GetState(), VQ_STATE_OPERATIONAL);
  // A controller reset right after a loss keeps the terminal stopped.
  InTask([] { CL_TolbusVQ5ContrStatic::Disable(); });
  EXPECT_EQ(Wait(p), CL_TolbusVQ5Enc1::kErrNotActive);
  EXPECT_FALSE(p->m_bTolbusActiv);
}

TEST_F(TolbusVQ5Enc1Test, WithoutSynchronisationTheWaitComparesNothing) {
  CL_TolbusVQ5Enc1* p = Synchronised(12);
  CL_Quorvane::m_bSercosSyncState = false;
  SetCounter(20);
  EXPECT_EQ(Wait(p), 0);
  EXPECT_EQ(p->GetState(), VQ_STATE_SYNC);
  EXPECT_FALSE(p->GetRealtimeDataReceived());
  EXPECT_EQ(p->m_ucLastCycleCounter, 20);
  CL_Quorvane::m_bSercosSyncState = true;
  SetCounter(25);
  EXPECT_EQ(Wait(p), 0);  // first synchronised: 2 -> 3, no comparison
  EXPECT_EQ(p->GetState(), VQ_STATE_OPERATIONAL);
  EXPECT_EQ(p->m_ucLastCycleCounter, 25);
  EXPECT_EQ(Messages(), std::vector<std::string>{});
}

TEST_F(TolbusVQ5Enc1Test, TheWaitAnswersWhyItCannotRun) {
  {
    CL_TolbusVQ5Enc1* p = Synchronised(1);
    InTask([&] { p->DisableVQ5Module(); });
    EXPECT_EQ(Wait(p), CL_TolbusVQ5Enc1::kErrNotActive);
    InTask([&] { p->EnableVQ5Module(); });
    p->m_bTolbusActiv = false;
    EXPECT_EQ(Wait(p), CL_TolbusVQ5Enc1::kErrNotActive);
    EXPECT_FALSE(p->m_bTolbusActiv);
    InTask([] { CL_TolbusVQ5ContrStatic::Disable(); });
    EXPECT_EQ(Wait(p), CL_TolbusVQ5Enc1::kErrNotActive);
  }
  // Virtual, or on hardware type 1 even at a real address.
  CL_TolbusVQ5Enc1* pVirtual = Enc(100);
  EXPECT_EQ(Wait(pVirtual), CL_TolbusVQ5Enc1::kErrNotReal);
  SetHwType(GLOBAL_HW_TYPE_1);
  CL_TolbusVQ5Enc1* pHw1 = Enc(100);
  pHw1->m_lBusAddr = 5;
  EXPECT_FALSE(pHw1->TestIsRealBusAddr());
  EXPECT_EQ(Wait(pHw1), CL_TolbusVQ5Enc1::kErrNotReal);
  EXPECT_EQ(Messages(), std::vector<std::string>{"271:FPGA not supp."});
}

TEST_F(TolbusVQ5Enc1Test, AWarningThroughBothRereadsIsReported) {
  CL_TolbusVQ5Enc1* p = Synchronised(3);
  SetCounter(4);
  ASSERT_EQ(Wait(p), 0);
  g_ulSimTolbusErrorAddress = 2;
  g_ulSimTolbusErrorBits = 0x0002;
  const uint32_t ulBefore = s_ulClock;
  InTask([&] { p->VerifyRealtimeData(); });
  EXPECT_GE(s_ulClock - ulBefore, 2u * CL_TolbusVQ5Enc1::kWarningWaitUs);
  const std::vector<std::string> v = Messages();
  EXPECT_NE(std::find(v.begin(), v.end(), "246:M=2 sync SE"), v.end());
  // No warning: nothing waits.
  g_ulSimTolbusErrorBits = 0;
  SetCounter(5);
  ASSERT_EQ(Wait(p), 0);
  InTask([&] { p->AnalyzeVQ5Error(); });
  const uint32_t ulQuiet = s_ulClock;
  InTask([&] { p->VerifyRealtimeData(); });
  EXPECT_EQ(s_ulClock, ulQuiet);
}

TEST_F(TolbusVQ5Enc1Test, TheErrorAnalysisReadsTheStatusRegistersItsBitsName) {
  struct Case {
    const char* pcWhat;
    uint32_t ulBits;
    uint8_t ucStatus1;
    uint16_t uwStatus3;
  } const aCases[] = {
      // The copy holds track errors of all three channels (0xF5); the
      // terminal's register 0xE5.
      {"no summary bit: track errors cleared", 0x0000, 0xE0, 0x0000},
      {"track error", 0x0010, 0xE5, 0x0000},
      {"power error", 0x0080, 0xE5, 0x0000},
      {"status-3 error", 0x0020, 0xE0, 0x0003},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.pcWhat);
    Sim({{0, 2, K::Encoder, 0x0210}});
    m_pMaster->m_lTolbusModulTransmitReceiveRegisterIndex = 1;
    CL_TolbusVQ5Enc1* p = Enc(2);
    StartUp();
    SetRegisters([](SimTolbusTerminal::Registers& r) {
      r.status1 = 0xE5;
      r.status3 = 0x0003;
    });
    p->m_ucStatusReg1 = 0xF5;
    g_ulSimTolbusErrorAddress = 2;
    g_ulSimTolbusErrorBits = c.ulBits;
    Ticking([&] { EXPECT_TRUE(p->AnalyzeVQ5Error()); });
    EXPECT_EQ(p->m_ucStatusReg1, c.ucStatus1);
    EXPECT_EQ(p->m_uwStatusReg3, c.uwStatus3);
    g_ulSimTolbusErrorAddress = g_ulSimTolbusErrorBits = 0;
    Messages();
    InTask([&] { delete p; });
    Terminals().clear();
  }
}

// The master's bus error takes the terminal down into its diagnosis; the
// acknowledgement after a missed clock enables it again.
TEST_F(TolbusVQ5Enc1Test, TheMastersBusErrorAndTheAcknowledgement) {
  CL_TolbusVQ5Enc1* p = Synchronised(3);
  S_DiagMessage st{};
  st.lCode = 246;
  st.stSource = S_LogicalAddress{CL_TolbusPC::kModuleType, 0, 0};
  InTask([&] { p->SetDiag(&st); });
  EXPECT_EQ(p->GetState(), VQ_STATE_NOT_OPERATIONAL);
  EXPECT_FALSE(p->GetTolbusActiv());
  // 246 as the message log numbers it.
  EXPECT_EQ(Read<int32_t>(p, CL_TolbusVQ5::kParDiagCode), 8733);
  EXPECT_EQ(Wait(p), CL_TolbusVQ5Enc1::kErrNotActive);
  InTask([&] { m_pMaster->GetTolbusPCErrorControllerRef()->InsertMsg(CL_TolbusPC::kBitClockMiss); });
  Messages();
  SetRegisters([](SimTolbusTerminal::Registers& r) { r.status1 = 0xE4; });
  Ticking([&] {
    p->ResetDiag();
    p->ResetDiagEnd();
  });
  EXPECT_EQ(p->GetState(), VQ_STATE_OPERATIONAL);
  EXPECT_TRUE(p->GetTolbusActiv());
  // The acknowledgement read status register 1 again.
  EXPECT_EQ(p->m_ucStatusReg1, 0xE4);
  // The next cycle synchronises again.
  EXPECT_EQ(Wait(p), 0);
  EXPECT_TRUE(p->m_bFirstTolbusActiv);
}

// An input or interface outside its range reads 0 and sends nothing.
TEST_F(TolbusVQ5Enc1Test, AnInputOutsideItsRangeReadsZero) {
  Sim({{0, 2, K::Encoder, 0x0210}});
  CL_TolbusVQ5Enc1* p = Enc(2);
  StartUp();
  m_pChip->tolbus([&](SimTolbus& t) {
    // Every data byte of the three receive telegrams 0x5A.
    for (unsigned j = 0; j < 3; ++j) t.setBytes(0, SimTolbus::Area::Receive, 32 + 8 * j + 4, {0x5A, 0x5A, 0x5A, 0x5A});
  });
  for (int32_t n : {1, 2, 3}) {
    SCOPED_TRACE(n);
    EXPECT_EQ(p->GetEnc1IncCounter(n), 0x5A5A);
    EXPECT_NE(p->GetEnc1IncCounterRef(n), nullptr);
  }
  {
    uint8_t ucA = 0, ucB = 0;
    p->GetEnc1SinCosAdwReg(2, &ucA, &ucB);
    EXPECT_EQ(ucA, 0x5A);
    EXPECT_EQ(ucB, 0x5A);
  }
  const uint64_t ullSends = Sends();
  for (int32_t n : {0, -1, 3, 4}) {
    SCOPED_TRACE(n);
    uint8_t ucA = 0xFF, ucB = 0xFF, ucUart = 0xFF;
    p->GetEnc1SinCosAdwReg(n, &ucA, &ucB);
    EXPECT_EQ(ucA, 0);
    EXPECT_EQ(ucB, 0);
    if (n != 3) {
      EXPECT_EQ(p->GetEnc1IncCounter(n), 0);
      EXPECT_EQ(p->GetEnc1IncCounterRef(n), nullptr);
    }
    Ticking([&] {
      EXPECT_EQ(p->GetEnc1UartPkData(n, &ucUart, 200), -1);
      EXPECT_EQ(p->SetEnc1UartPkData(0x11, n, &ucUart, 200), -1);
      EXPECT_EQ(p->GetEnc1UartPkGetLineStatus(n, &ucUart, 200), -1);
    });
    EXPECT_EQ(ucUart, 0xFF);
  }
  EXPECT_EQ(Sends(), ullSends);
}

TEST_F(TolbusVQ5Enc1Test, TheControllerFindsRealTerminalsByMaster) {
  Sim({{0, 2, K::Encoder, 0x0210}});
  CL_TolbusVQ5Enc1* pVirtual = Enc(100);
  CL_TolbusVQ5Enc1Contr* pContr = nullptr;
  InTask([&] {
    pContr = new CL_TolbusVQ5Enc1Contr(4);
    pContr->AddObjekt(pVirtual);
  });
  const int32_t lMaster = m_pMaster->GibLogAdr();
  EXPECT_FALSE(pContr->GetRealBusAddrExist(0));
  CL_TolbusVQ5Enc1* pReal = Enc(2, 1);
  InTask([&] { pContr->AddObjekt(pReal); });
  struct Case {
    int32_t lLogAdr;
    bool b;
  } const aCases[] = {{0, true}, {lMaster, true}, {0x53020000, false}, {0x2B010000, false}, {0x72010000, false}};
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.lLogAdr);
    EXPECT_EQ(pContr->GetRealBusAddrExist(c.lLogAdr), c.b);
  }
  // On one terminal by its address, and on all with 0.
  InTask([&] {
    pContr->CallAllorLogAdrTolbusVQ5Enc1(&CL_TolbusVQ5Enc1::SetVQModuleTransmitReceiveRegister, pReal->GibLogAdr());
  });
  EXPECT_EQ(pReal->GetState(), VQ_STATE_INIT);
  EXPECT_EQ(pVirtual->GetState(), VQ_STATE_NOT_OPERATIONAL);
  InTask([&] { pContr->CallAllorLogAdrTolbusVQ5Enc1(&CL_TolbusVQ5Enc1::SetVQModuleTransmitReceiveRegister, 0); });
  EXPECT_EQ(pVirtual->GetState(), VQ_STATE_INIT);
  EXPECT_EQ(g_pTolbusVQ5Enc1Contr, pContr);
  InTask([&] { delete pContr; });
  EXPECT_EQ(g_pTolbusVQ5Enc1Contr, nullptr);
}

TEST_F(TolbusVQ5Enc1Test, AConnectorHangsBelowItsTerminalWithItsNumberAndName) {
  CL_TolbusVQ5Enc1* p = Enc(100);
  CL_TolbusVQ5Enc1X3* pX3 = nullptr;
  CL_TolbusVQ5Enc1X4* pX4 = nullptr;
  InTask([&] {
    pX3 = new CL_TolbusVQ5Enc1X3(S_LogicalAddress{0x8074, 0, 0});
    pX3->SetObjParent(p);
    pX4 = new CL_TolbusVQ5Enc1X4(S_LogicalAddress{0x8075, 0, 0});
    pX4->SchreibName("EncX4");
  });
  EXPECT_EQ(pX3->GibStLogAdr().ulModuleType, 0x8074u);
  EXPECT_EQ(pX3->m_lEnc1ConNumber, 2);
  EXPECT_EQ(pX3->GetParent(), p);
  EXPECT_EQ(pX4->m_lEnc1ConNumber, 3);
  std::array<char, 41> ac{};
  InTask([&] { EXPECT_EQ(pX4->LesePar(0x750000AD, ac.data()), 0); });
  EXPECT_STREQ(ac.data(), "EncX4");
  testing::internal::CaptureStdout();
  const int r = ShowTolbusVQ5Enc1X2();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "No g_pTolbusVQ5Enc1X2Contr!\n");
  EXPECT_EQ(r, -1);
  InTask([&] {
    delete pX3;
    delete pX4;
  });
}

}  // namespace
