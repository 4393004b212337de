// The board's digital inputs and outputs on the simulated board: the
// inputs' lines and filters by word and bit, the group's bytes, the
// acknowledgement through the container; the outputs' overload and
// open-load status with one message per fault, the rule that ties the
// FPGA's status enables to the diagnosis switches, and the outputs
// without their group; the fast inputs on the interrupt controller and
// the touch probes with their capture in the real-time cycle.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Board.h"
#include "ErrorController.h"
#include "GlobalDebug.h"
#include "ObjVerwObjDescSruct.h"
#include "Kel7NumPar.h"
#include "ObjVerwObjektContr.h"
#include "QuorvaneFIn.h"
#include "QuorvaneFInContr.h"
#include "QuorvaneIn.h"
#include "QuorvaneInContr.h"
#include "QuorvaneInGrp.h"
#include "QuorvaneMIn.h"
#include "QuorvaneMInContr.h"
#include "QuorvaneMInGrp.h"
#include "QuorvaneOut.h"
#include "QuorvaneOutContr.h"
#include "QuorvaneOutGrp.h"
#include "QuorvanePCErrorContrEnable.h"
#include "QuorvanePCErrors.h"
#include "QuorvanePCEventContr.h"
#include "QuorvanePCFpga.h"
#include "QuorvanePCIntContr.h"
#include "QuorvaneStandIn.h"
#include "QuorvaneStart.h"
#include "QuorvaneStaticFunc.h"
#include "QuorvaneTestBoard.h"
#include "SimBoardFpga.h"
#include "SimDataFlash.h"
#include "Eeprom.h"
#include "regAccess.h"
#include "semLib.h"
#include "tickLib.h"

namespace {

using namespace quorvanetest;

struct Msg {
  int lCode;
  std::string sText;
  int32_t lLogAdr;
  bool operator==(const Msg&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Msg& m) {
  return o << m.lCode << " \"" << m.sText << "\" 0x" << std::hex << m.lLogAdr << std::dec;
}
// A software error's text as the diagnosis keeps it: its first 54
// characters.
Msg Text308(const char* pcText, int32_t lLogAdr) { return {308, std::string(pcText).substr(0, 54), lLogAdr}; }

class BoardIo : public QuorvaneFixture {
 protected:
  void SetUp() override {
    QuorvaneFixture::SetUp();
    g_ulSimDigIn = g_ulSimDigOutOverload = g_ulSimDigOutOpenload = 0;
  }
  void TearDown() override {
    InTask([this] {
      for (CL_QuorvaneOut* p : m_vOut) delete p;
      delete m_pGrp;
      delete m_pInContr;
      delete m_pInGrp;
      delete g_pQuorvanePCFpga;
    });
    g_ulSimDigIn = g_ulSimDigOutOverload = g_ulSimDigOutOpenload = 0;
    QuorvaneFixture::TearDown();
  }
  // The board of that type with its FPGA object, made as the boot makes it.
  void MakeFpga(int lType = 0) {
    m_pSimBoard = ::Board::create(*boardVariant(lType), CardFile("nvram.bin").c_str());
    ASSERT_NE(m_pSimBoard, nullptr);
    m_pChip = m_pSimBoard->chip<SimBoardFpga>("board FPGA");
    SetHwType(lType == 1 ? GLOBAL_HW_TYPE_1 : GLOBAL_HW_TYPE_0);
    RunWithClock([] { QuorvanePCFpgaCreate(); });
    ASSERT_NE(g_pQuorvanePCFpga, nullptr);
  }
  // Inputs 1 to n made by the registry's factory, started.
  void MakeInputs(uint32_t n) {
    S_OBJVERW_CONFIGABLE_OBJECT stRow{};
    stRow.ulActualCount = n;
    InTask([&] {
      m_pInContr = static_cast<CL_QuorvaneInContr*>(CL_QuorvaneInContr::Neu(stRow));
      ASSERT_NE(m_pInContr, nullptr);
      EXPECT_EQ(0, m_pInContr->InitAfterNewObject());
      m_pInGrp = static_cast<CL_QuorvaneInGrp*>(CL_QuorvaneInGrp::Neu(stRow));
      ASSERT_NE(m_pInGrp, nullptr);
      EXPECT_EQ(0, m_pInGrp->InitAfterNewObject());
    });
  }
  // The group (when asked) and outputs 0 to n - 1, as their components
  // make and start them.
  void MakeOutputs(int n, bool bGroup = true) {
    InTask([&] {
      if (bGroup) {
        m_pGrp = new CL_QuorvaneOutGrp();
        EXPECT_EQ(0, m_pGrp->InitAfterNewObject());
      }
      for (int k = 0; k < n; k++) {
        m_vOut.push_back(new CL_QuorvaneOut(S_LogicalAddress{0x8040, static_cast<uint32_t>(k), 0}, nullptr));
        EXPECT_EQ(0, m_vOut.back()->InitAfterNewObject());
      }
    });
  }
  uint8_t ReadBit(CL_Kel7ParZugriffe& o, int32_t lLogAdr) {
    uint8_t uc = 0xEE;
    InTask([&] { EXPECT_EQ(0, o.LesePar(lLogAdr, &uc)); });
    return uc;
  }
  template <class T>
  T ReadPar(CL_Kel7ObjMitPar& o, int32_t lLogAdr) {
    T v{};
    InTask([&] { EXPECT_EQ(0, o.LesePar(lLogAdr, &v)); });
    return v;
  }
  template <class T>
  int32_t WritePar(CL_Kel7ObjMitPar& o, int32_t lLogAdr, T v) {
    int32_t r = -1;
    InTask([&] { r = o.SchreibPar(lLogAdr, &v); });
    return r;
  }
  S_QuorvanePCFpgaDigOut* DigOut() const { return g_pQuorvanePCFpga->m_pDigOutReg; }
  uint16_t Enables(bool bOverload) {
    uint16_t uw = 0;
    InTask([&] { uw = regRead16(bOverload ? &DigOut()->uwEnableOverloadStatus : &DigOut()->uwEnableOpenloadStatus); });
    return uw;
  }
  std::vector<Msg> Messages() {
    std::vector<Msg> v;
    InTask([&] {
      for (const S_DiagMessage& m : TakeMessages())
        v.push_back({m.lCode, m.acText, CL_Kel7Identifizierbar::StLogicalAddressToLogAdr(m.stSource)});
    });
    return v;
  }
  void UseBoardErrorTable() {
    InTask([this] {
      delete m_pBoard->m_pError;
      m_pBoard->m_pError = new CL_ErrorController(ERROR_QUORVANE_PC, CL_Quorvane::kLogAdr);
    });
  }

  SimBoardFpga* m_pChip = nullptr;
  CL_QuorvaneInContr* m_pInContr = nullptr;
  CL_QuorvaneInGrp* m_pInGrp = nullptr;
  CL_QuorvaneOutGrp* m_pGrp = nullptr;
  std::vector<CL_QuorvaneOut*> m_vOut;
};

int32_t InputValue(int n) { return 0x44000001 | (n << 16); }

TEST_F(BoardIo, EachInputReadsItsOwnLine) {
  MakeFpga();
  MakeInputs(20);
  // Input n is line n: bit (n - 1) mod 16 of word (n - 1) / 16.
  for (int n : {1, 2, 16, 17, 20}) {
    SCOPED_TRACE(n);
    g_ulSimDigIn = 1u << (n - 1);
    for (int m = 1; m <= 20; m++) EXPECT_EQ(m == n ? 1 : 0, ReadBit(*m_pInContr, InputValue(m))) << m;
  }
  // Input 17 is bit 0 of the word at 0x012, input 16 bit 15 of 0x010.
  g_ulSimDigIn = 0x18000;
  InTask([] {
    EXPECT_EQ(0x0001, regRead16(reinterpret_cast<uint16_t*>(&g_pQuorvanePCFpga->m_pDigInReg->lValue) + 1));
    EXPECT_EQ(0x8000, regRead16(&g_pQuorvanePCFpga->m_pDigInReg->lValue));
  });
  EXPECT_EQ(1, ReadBit(*m_pInContr, InputValue(16)));
  EXPECT_EQ(1, ReadBit(*m_pInContr, InputValue(17)));
  EXPECT_EQ(0, ReadBit(*m_pInContr, InputValue(18)));
}

TEST_F(BoardIo, StartUpSwitchesOnTheFiltersOfTheConfiguredInputsOnly) {
  MakeFpga();
  InTask([] { regWrite32(&g_pQuorvanePCFpga->m_pDigInReg->lFilter, 0x80010); });
  MakeInputs(3);
  EXPECT_EQ(0x80017u, m_pChip->digIo([](SimBoardDigIo& d) { return d.filter(); }));
  // "Filter" is the register bit itself: a 0 clears only its own bit.
  EXPECT_EQ(0, WritePar(*m_pInContr->Objekt(1), 0x4402000B, uint8_t{0}));
  EXPECT_EQ(0x80015u, m_pChip->digIo([](SimBoardDigIo& d) { return d.filter(); }));
  EXPECT_EQ(0, ReadBit(*m_pInContr, 0x4402000B));
  EXPECT_EQ(1, ReadBit(*m_pInContr, 0x4403000B));
}

TEST_F(BoardIo, TheGroupReadsTheBytesWithTheFastInputs) {
  MakeFpga();
  MakeInputs(20);
  g_ulSimDigIn = 0xA5F0;
  m_pChip->setFastInLines(0xF);
  EXPECT_EQ(0xF0, ReadPar<uint8_t>(*m_pInGrp, 0x42010001));
  EXPECT_EQ(0xA5, ReadPar<uint8_t>(*m_pInGrp, 0x42010002));
  EXPECT_EQ(0xF0, ReadPar<uint8_t>(*m_pInGrp, 0x42010011));
  EXPECT_EQ(0x00F0A5F0u, ReadPar<uint32_t>(*m_pInGrp, 0x42010004));
  // Inputs 17 to 20 share bits 16 to 19 with the fast inputs' word,
  // whose lines lie above.
  g_ulSimDigIn = 0x3A5F0;
  m_pChip->setFastInLines(0x8);
  EXPECT_EQ(0x83, ReadPar<uint8_t>(*m_pInGrp, 0x42010011));
  EXPECT_EQ(0x0083A5F0u, ReadPar<uint32_t>(*m_pInGrp, 0x42010004));
  uint8_t uc = 0;
  InTask([&] { EXPECT_NE(0, m_pInGrp->LesePar(0x42010003, &uc)) << "no parameter 3"; });
}

TEST_F(BoardIo, WithoutTheBlocksNothingIsMadeAndTheShellSaysSo) {
  S_OBJVERW_CONFIGABLE_OBJECT stRow{};
  stRow.ulActualCount = 4;
  // No board FPGA object, then a board whose FPGA has no blocks.
  for (int lType : {-1, 1}) {
    if (lType == 1) MakeFpga(1);
    testing::internal::CaptureStdout();
    InTask([&] {
      EXPECT_EQ(nullptr, CL_QuorvaneInContr::Neu(stRow));
      EXPECT_EQ(nullptr, CL_QuorvaneInGrp::Neu(stRow));
    });
    const std::string s = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, s.find("no digital-input block")) << s;
    EXPECT_NE(std::string::npos, s.find("D_ING1 not created")) << s;
  }
  testing::internal::CaptureStdout();
  InTask([] {
    ShowQuorvaneIn();
    ShowQuorvaneInGrp();
  });
  const std::string s = testing::internal::GetCapturedStdout();
  EXPECT_EQ("No g_pQuorvaneInContr!\nNo g_pQuorvaneInGrp!\n", s);
}

TEST_F(BoardIo, AcknowledgingResetsTheControllersErrorController) {
  MakeFpga();
  Board();
  MakeInputs(2);
  InTask([this] {
    m_pBoard->m_pError->InsertMsg(9);
    ASSERT_TRUE(m_pBoard->m_pError->TestState(9));
    m_pInContr->ResetDiag();
    EXPECT_FALSE(m_pBoard->m_pError->TestState(9));
  });
  Messages();
  InTask([this] {
    delete m_pBoard->m_pError;
    m_pBoard->m_pError = nullptr;
    m_pInContr->ResetDiag();
  });
  EXPECT_EQ((std::vector<Msg>{Text308("CL_QuorvaneInContr::ResetDiag(void) pErrorController=0", 0x44000000)}),
            Messages());
}

int32_t OutPar(int k, int lId) { return 0x40000000 | ((k + 1) << 16) | lId; }

TEST_F(BoardIo, OverloadAndOpenLoadBecomeStatusAndOneMessageEach) {
  MakeFpga();
  Board();
  MakeOutputs(3);
  const Msg over0{272, "Overload", 0x40010000}, over2{272, "Overload", 0x40030000}, open0{272, "Openload", 0x40010000};
  InTask([] { SetOutputGroup(0x7); });
  g_ulSimDigOutOverload = 0x5;
  InTask([] { CL_QuorvaneOutContr::ProcessOutputStatus(); });
  EXPECT_EQ((std::vector<int32_t>{2, 0, 2}),
            (std::vector<int32_t>{ReadPar<int32_t>(*m_vOut[0], OutPar(0, 2)), ReadPar<int32_t>(*m_vOut[1], OutPar(1, 2)),
                                  ReadPar<int32_t>(*m_vOut[2], OutPar(2, 2))}));
  EXPECT_EQ((std::vector<Msg>{over0, over2}), Messages());
  // A fault that persists is not reported again.
  InTask([] { CL_QuorvaneOutContr::ProcessOutputStatus(); });
  EXPECT_TRUE(Messages().empty());
  EXPECT_EQ(2, ReadPar<int32_t>(*m_vOut[0], OutPar(0, 2)));
  g_ulSimDigOutOpenload = 0x1;
  InTask([] { CL_QuorvaneOutContr::ProcessOutputStatus(); });
  EXPECT_EQ(3, ReadPar<int32_t>(*m_vOut[0], OutPar(0, 2)));
  EXPECT_EQ((std::vector<Msg>{open0}), Messages());
  // The acknowledgement clears the status and re-arms the reports.
  InTask([this] { m_vOut[0]->ResetDiag(); });
  EXPECT_EQ(0, ReadPar<int32_t>(*m_vOut[0], OutPar(0, 2)));
  InTask([] { CL_QuorvaneOutContr::ProcessOutputStatus(); });
  EXPECT_EQ((std::vector<Msg>{over0, open0}), Messages());
  // An output switched off reports no overload; a bit without an output
  // object is ignored.
  g_ulSimDigOutOverload = 0x8;
  g_ulSimDigOutOpenload = 0x8;
  InTask([] { CL_QuorvaneOutContr::ProcessOutputStatus(); });
  EXPECT_TRUE(Messages().empty());
}

// An instance from the configuration beyond 15 (up to the top of the
// range) takes bit instance mod 16 of the words.
TEST_F(BoardIo, AnyInstanceOfTheConfigurationMapsToABit) {
  MakeFpga();
  Board();
  MakeOutputs(0);
  // The framework reports the odd address while registering, and waits.
  RunWithClock([this] {
    m_vOut.push_back(new CL_QuorvaneOut(S_LogicalAddress{0x8040, 0xFFFFFFF1u, 0}, nullptr));
    EXPECT_EQ(0, m_vOut.back()->InitAfterNewObject());
    EXPECT_EQ(1, m_vOut.back()->Bit());
    SetOutputGroup(0x2);
  });
  Messages();
  g_ulSimDigOutOverload = 0x2;
  InTask([this] {
    CL_QuorvaneOutContr::ProcessOutputStatus();
    EXPECT_EQ(2, m_vOut.back()->m_lOpenOverloadStatus);
  });
  EXPECT_EQ(1u, Messages().size());
}

TEST_F(BoardIo, TheStatusEnablesFollowBothSwitches) {
  MakeFpga();
  MakeOutputs(2);
  // At creation the outputs are off and their switches 1; the FPGA's
  // enables are untouched.
  EXPECT_EQ(0xFFFF, m_pGrp->m_uwDiagmask);
  EXPECT_EQ(0, Enables(true));
  struct Step {
    int lId;  // 3 EnableDiagMsg, 4 OpenloadDiagMsg, 5 OverloadDiagMsg
    uint8_t ucValue;
    uint16_t uwOverloadEnable, uwOpenloadEnable, uwOverloadMask;
  } steps[] = {
      {3, 0, 0x0000, 0x0000, 0xFFFF},
      // Its own switch alone does not enable the FPGA's bit.
      {5, 0, 0x0000, 0x0000, 0xFFFE},
      {5, 1, 0x0000, 0x0000, 0xFFFF},
      {3, 1, 0x0001, 0x0001, 0xFFFF},
      {4, 0, 0x0001, 0x0000, 0xFFFF},
      // A byte of 2 acts as 0.
      {3, 2, 0x0000, 0x0000, 0xFFFF},
      {3, 1, 0x0001, 0x0000, 0xFFFF},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(std::to_string(s.lId) + " := " + std::to_string(s.ucValue));
    EXPECT_EQ(0, WritePar(*m_vOut[0], OutPar(0, s.lId), s.ucValue));
    EXPECT_EQ(s.uwOverloadEnable, Enables(true));
    EXPECT_EQ(s.uwOpenloadEnable, Enables(false));
    EXPECT_EQ(s.uwOverloadMask, m_pGrp->m_uwOverloadDiagmask);
    EXPECT_EQ(s.ucValue == 1 ? 1 : 0, ReadBit(*m_vOut[0], OutPar(0, s.lId)));
  }
  // Output 1's switch changes only its own bit.
  EXPECT_EQ(0, WritePar(*m_vOut[1], OutPar(1, 3), uint8_t{1}));
  EXPECT_EQ(0x0003, Enables(true));
  EXPECT_EQ(0x0002, Enables(false));
}

TEST_F(BoardIo, TheGroupsDiagnosisMaskSetsTheEnablesAndTheSupplyError) {
  MakeFpga();
  MakeOutputs(1);
  CL_QuorvanePCErrorContrEnable e;
  EXPECT_EQ(0, WritePar(*m_pGrp, 0x3E010004, uint16_t{0}));
  EXPECT_EQ(0, Enables(true));
  EXPECT_EQ(0, Enables(false));
  InTask([&] { EXPECT_FALSE(e.GetEnable(0x200)); });
  EXPECT_EQ(0, WritePar(*m_pGrp, 0x3E010005, uint16_t{0x00F0}));
  EXPECT_EQ(0, Enables(false)) << "the diagnosis mask is 0";
  EXPECT_EQ(0, WritePar(*m_pGrp, 0x3E010004, uint16_t{0x0011}));
  EXPECT_EQ(0x0011, Enables(true));
  EXPECT_EQ(0x0010, Enables(false));
  InTask([&] { EXPECT_TRUE(e.GetEnable(0x200)); });
  EXPECT_EQ(0x0011, ReadPar<uint16_t>(*m_pGrp, 0x3E010004));
  EXPECT_EQ(0, WritePar(*m_pGrp, 0x3E010006, uint16_t{0x0001}));
  EXPECT_EQ(0x0001, Enables(true));
  // "Bit0_15" is the output word; the output's "Value" one bit of it.
  EXPECT_EQ(0, WritePar(*m_pGrp, 0x3E010003, uint16_t{0x8001}));
  EXPECT_EQ(0x8001u, m_pChip->digOut());
  EXPECT_EQ(1, ReadBit(*m_vOut[0], OutPar(0, 1)));
  EXPECT_EQ(0, WritePar(*m_vOut[0], OutPar(0, 1), uint8_t{0}));
  EXPECT_EQ(0x8000, ReadPar<uint16_t>(*m_pGrp, 0x3E010003));
  InTask([] { CL_QuorvaneOutGrp::ResetDigOut(); });
  EXPECT_EQ(0u, m_pChip->digOut());
}

TEST_F(BoardIo, WithoutTheBoardFpgaTheGroupHasNoParametersAndResetsNothing) {
  MakeOutputs(1);
  InTask([this] {
    CL_QuorvaneOutGrp::ResetDigOut();
    EXPECT_EQ(0, SetOutputGroup(1));
    EXPECT_EQ(nullptr, m_pGrp->ErmittleParInstanz(0x3E010004));
    EXPECT_EQ(nullptr, m_vOut[0]->ErmittleParInstanz(OutPar(0, 1)));
    EXPECT_NE(nullptr, m_vOut[0]->ErmittleParInstanz(OutPar(0, 3)));
  });
}

TEST_F(BoardIo, OutputsWithoutTheirGroupHaveNoSwitchesAndTheSupplyErrorIsTheGroups) {
  MakeFpga();
  Board();
  UseBoardErrorTable();
  MakeOutputs(1, false);
  InTask([this] {
    EXPECT_EQ(nullptr, m_vOut[0]->ErmittleParInstanz(OutPar(0, 3)));
    EXPECT_EQ(nullptr, m_vOut[0]->ErmittleParInstanz(OutPar(0, 5)));
    EXPECT_NE(nullptr, m_vOut[0]->ErmittleParInstanz(OutPar(0, 1)));
  });
  EXPECT_EQ((std::vector<Msg>{Text308("CL_QuorvaneOut::InitAfterNewObject(void) g_pQuorvaneOutGrp=0", 0x40010000)}),
            Messages());
  InTask([] { CL_QuorvaneOutContr::ProcessPowerFail(); });
  EXPECT_EQ((std::vector<Msg>{{272, "PowerFail", 0x3E010000}}), Messages());
}

TEST_F(BoardIo, ReportsWithoutAnErrorControllerAre308) {
  MakeFpga();
  Board(false);
  MakeOutputs(1);
  InTask([this] {
    delete m_vOut[0]->m_pErrorController;
    m_vOut[0]->m_pErrorController = nullptr;
    m_vOut[0]->ProcessOverloadStatus();
    m_vOut[0]->ProcessOpenloadStatus();
    CL_QuorvaneOutContr::ProcessPowerFail();
  });
  EXPECT_EQ((std::vector<Msg>{Text308("CL_QuorvaneOut::ProcessOverloadStatus(void) m_pErrorController=0", 0x40010000),
                              Text308("CL_QuorvaneOut::ProcessOpenloadStatus(void) m_pErrorController=0", 0x40010000),
                              Text308("CL_QuorvaneOutContr::ProcessPowerFail(void) pErrorController=0", 0x3E010000)}),
            Messages());
  EXPECT_EQ(3, ReadPar<int32_t>(*m_vOut[0], OutPar(0, 2)));
  // Without the controller's error controller the status is not read.
  g_ulSimDigOutOpenload = 0x1;
  InTask([] { CL_QuorvaneOutContr::ProcessOutputStatus(); });
  EXPECT_TRUE(Messages().empty());
}

}  // namespace

namespace {

TEST_F(BoardIo, ShellWordsOfTheOutputs) {
  testing::internal::CaptureStdout();
  InTask([] { ShowQuorvaneOutGrp(); });
  EXPECT_EQ("No g_pQuorvaneOutGrp!\n", testing::internal::GetCapturedStdout());
  struct Case {
    int (*pfn)();
    int lModule, lLevel;
    bool bGlobal;
  } cases[] = {
      {&QuorvaneOutDebugOn, 2, 255, true},
      {&QuorvaneOutGrpDebugOn, 1, 255, true},
      {&QuorvaneOutDebugOff, 2, 0, false},
      {&QuorvaneOutGrpDebugOff, 1, 0, false},
  };
  for (const Case& c : cases) {
    InTask([&] { EXPECT_EQ(0, c.pfn()); });
    EXPECT_EQ(c.lLevel, CL_GlobalDebug::GetModuleLevel(9, c.lModule));
    EXPECT_EQ(c.bGlobal, CL_GlobalDebug::m_bGlobalDebug);
  }
}

}  // namespace

namespace {

// A source of touch-probe positions as the registry finds it: a sum
// encoder (type byte 0x21) whose position (parameter 1) and velocity (2)
// the test sets.
class ProbeSource final : public CL_Kel7ObjMitPar {
 public:
  explicit ProbeSource(CL_ObjVerwIdContr* pContr)
      : CL_Kel7ObjMitPar(0x21010000, 4, pContr),
        m_position(-1e300, 1e300, 0.0, 0x21000001, "AD", "Pos", this, &m_dPosition, nullptr, nullptr, nullptr,
                   nullptr),
        m_velocity(-1e300, 1e300, 0.0, 0x21000002, "AD", "Vel", this, &m_dVelocity, nullptr, nullptr, nullptr,
                   nullptr) {}
  double m_dPosition = 0.0;
  double m_dVelocity = 0.0;
  CL_Kel7DFloatPar m_position;
  CL_Kel7DFloatPar m_velocity;
};

// The board with its interrupt controller, the fast inputs and the touch
// probes as the registry makes them; for arming, a registry that makes no
// type of its own and holds one position source.
class BoardFastIo : public BoardIo {
 protected:
  void SetUp() override {
    BoardIo::SetUp();
    g_ulSimFastIn = g_ulSimTouchProbeIn = 0;
  }
  void TearDown() override {
    InTask([this] {
      delete m_pMInGrp;
      delete m_pMInContr;
      delete m_pFInContr;
      delete g_pQuorvanePCIntContr;
      if (m_pSource != nullptr) {
        delete m_pSource;
        delete m_pSourceContr;
        delete g_pObjVerwObjektContr;
      }
    });
    CL_ObjVerwObjektContr::s_lSercosCycleTime = m_lCycle;
    g_ulSimFastIn = g_ulSimTouchProbeIn = 0;
    BoardIo::TearDown();
  }
  void MakeIntContr() {
    InTask([] { QuorvanePCIntContrCreate(); });
    ASSERT_NE(g_pQuorvanePCIntContr, nullptr);
  }
  static S_OBJVERW_CONFIGABLE_OBJECT Row(uint32_t ulCount, uint32_t ulTypeCode) {
    S_OBJVERW_CONFIGABLE_OBJECT stRow{};
    stRow.ulActualCount = ulCount;
    stRow.ulTypeCode = ulTypeCode;
    return stRow;
  }
  void MakeFastInputs() {
    InTask([&] {
      m_pFInContr = static_cast<CL_QuorvaneFInContr*>(CL_QuorvaneFInContr::Neu(Row(4, 0x45000000)));
      ASSERT_NE(m_pFInContr, nullptr);
      EXPECT_EQ(0, m_pFInContr->InitAfterNewObject());
    });
  }
  void MakeProbes(uint32_t n) {
    InTask([&] {
      m_pMInContr = static_cast<CL_QuorvaneMInContr*>(CL_QuorvaneMInContr::Neu(Row(n, 0x48000000)));
      ASSERT_NE(m_pMInContr, nullptr);
      EXPECT_EQ(0, m_pMInContr->InitAfterNewObject());
      m_pMInGrp = static_cast<CL_QuorvaneMInGrp*>(CL_QuorvaneMInGrp::Neu(Row(1, 0x06000000)));
      ASSERT_NE(m_pMInGrp, nullptr);
    });
  }
  void MakeRegistry() {
    const auto pfnTypes = CL_ObjVerwObjektContr::m_pfnErzeugeTyp;
    CL_ObjVerwObjektContr::m_pfnErzeugeTyp = [](const S_OBJVERW_CONFIGABLE_OBJECT&) -> CL_Kel7ParZugriffe* {
      return nullptr;
    };
    RunWithClock([] { new CL_ObjVerwObjektContr(0); });
    CL_ObjVerwObjektContr::m_pfnErzeugeTyp = pfnTypes;
    ASSERT_NE(g_pObjVerwObjektContr, nullptr);
    InTask([this] {
      m_pSourceContr = new CL_ObjVerwIdContr(0x21000000, 4);
      g_pObjVerwObjektContr->AddObjekt(m_pSourceContr, 0x21000000u);
      m_pSource = new ProbeSource(m_pSourceContr);
      ASSERT_EQ(0x21010000, m_pSourceContr->AddObjekt(m_pSource));
    });
  }
  S_QuorvanePCFpgaDigMessIn* Probe() const { return g_pQuorvanePCFpga->m_pDigMessInReg; }
  uint32_t IntEnable() {
    uint32_t ul = 0;
    InTask([&] { ul = regRead32(&g_pQuorvanePCFpga->m_pInterruptReg->lEnable); });
    return ul;
  }
  int32_t Edge(int32_t lProbe, bool bPositive, double dLow = -1e9, double dHigh = 1e9) {
    int32_t r = 0;
    InTask([&] { r = m_pMInContr->TPEdge(lProbe, 0x21010000, 0, bPositive, dLow, dHigh); });
    return r;
  }
  // The real-time cycle's two reads of the event register.
  void EventCycle() {
    InTask([] {
      CL_QuorvanePCEventContr ev;
      ev.Init();
      ev.ReadEventRegister();
      ev.ReadTpEvent();
    });
  }
  template <class F>
  auto Unit(F&& f) {
    return m_pChip->fastIn(std::forward<F>(f));
  }

  CL_QuorvaneFInContr* m_pFInContr = nullptr;
  CL_QuorvaneMInContr* m_pMInContr = nullptr;
  CL_QuorvaneMInGrp* m_pMInGrp = nullptr;
  CL_ObjVerwIdContr* m_pSourceContr = nullptr;
  ProbeSource* m_pSource = nullptr;
  int32_t m_lCycle = CL_ObjVerwObjektContr::s_lSercosCycleTime;
};

int32_t FastPar(int n, int32_t lPar) { return lPar | (n << 16); }

// Input 4 (k = 3) is bit 7 of the fast-input words and interrupt bit 11.
// "Enable" and "Edge" answer what was last written, not the registers,
// and start as false and true whatever the registers hold; each write
// changes its own bit only. The counter and the filter start at 0 and on.
TEST_F(BoardFastIo, FastInputsTakeTheirBitsAndKeepEnableAndEdge) {
  MakeFpga();
  MakeIntContr();
  InTask([] {
    regWrite32(&g_pQuorvanePCFpga->m_pInterruptReg->lEnable, 0x0801);
    regWrite32(&g_pQuorvanePCFpga->m_pFastDigInReg->lEdgeConfig, 0x0);
    g_pQuorvanePCIntContr->m_ulFastDigInInt3Counter = 7;
  });
  MakeFastInputs();
  CL_QuorvaneFIn& in4 = *m_pFInContr->Objekt(3);
  EXPECT_EQ(0, ReadBit(in4, FastPar(4, CL_QuorvaneFIn::kParEnable)));
  EXPECT_EQ(1, ReadBit(in4, FastPar(4, CL_QuorvaneFIn::kParEdge)));
  EXPECT_EQ(0u, ReadPar<uint32_t>(in4, FastPar(4, CL_QuorvaneFIn::kParCounter)));
  EXPECT_EQ(0xF0u, Unit([](SimBoardFastIn& f) { return f.fastFilter(); }));
  EXPECT_EQ(0x0801u, IntEnable());

  m_pChip->setFastInLines(0x8);
  for (int n = 1; n <= 4; n++) EXPECT_EQ(n == 4 ? 1 : 0, ReadBit(*m_pFInContr->Objekt(n - 1), FastPar(n, 1))) << n;
  EXPECT_EQ(0, WritePar(in4, FastPar(4, CL_QuorvaneFIn::kParEdge), uint8_t{1}));
  EXPECT_EQ(0x80u, Unit([](SimBoardFastIn& f) { return f.fastEdge(); }));
  EXPECT_EQ(0, WritePar(in4, FastPar(4, CL_QuorvaneFIn::kParFastFilter), uint8_t{0}));
  EXPECT_EQ(0x70u, Unit([](SimBoardFastIn& f) { return f.fastFilter(); }));
  EXPECT_EQ(0, WritePar(in4, FastPar(4, CL_QuorvaneFIn::kParEnable), uint8_t{0}));
  EXPECT_EQ(0x0001u, IntEnable());
  EXPECT_EQ(0, WritePar(in4, FastPar(4, CL_QuorvaneFIn::kParEnable), uint8_t{1}));
  EXPECT_EQ(0x0801u, IntEnable());
  // Any value but 1 disables; the parameter keeps the byte as written.
  EXPECT_EQ(0, WritePar(in4, FastPar(4, CL_QuorvaneFIn::kParEnable), uint8_t{2}));
  EXPECT_EQ(0x0001u, IntEnable());
  EXPECT_EQ(2, ReadBit(in4, FastPar(4, CL_QuorvaneFIn::kParEnable)));
}

// An enabled input's edge counts once in its own counter and releases a
// task waiting on its semaphore once; "Counter" written 0 restarts that
// count, the common one goes on.
TEST_F(BoardFastIo, AnEdgeCountsOnceAndReleasesTheInputsTaskOnce) {
  MakeFpga();
  MakeIntContr();
  MakeFastInputs();
  CL_QuorvaneFIn& in1 = *m_pFInContr->Objekt(0);
  EXPECT_EQ(0, WritePar(in1, FastPar(1, CL_QuorvaneFIn::kParEdge), uint8_t{1}));
  EXPECT_EQ(0, WritePar(in1, FastPar(1, CL_QuorvaneFIn::kParEnable), uint8_t{1}));
  static volatile int s_lRuns;
  s_lRuns = 0;
  InTask([] {
    taskSpawn("tInIrq1", 90, 0, 32 * 1024, reinterpret_cast<FUNCPTR>(+[](long lSem) {
                // Ends when the semaphore goes with the controller.
                while (semTake(reinterpret_cast<SEM_ID>(lSem), WAIT_FOREVER) == OK) s_lRuns = s_lRuns + 1;
                return 0;
              }),
              reinterpret_cast<long>(QuorvanePCIntContrFastInputSem(1)));
  });
  // Rising edges only: 0 -> 1 -> 0 -> 1 is two.
  for (uint32_t ul : {1u, 0u, 1u}) {
    g_ulSimFastIn = ul;
    InTask([] { host::vclockAdvance(1); });
  }
  EXPECT_EQ(2, s_lRuns);
  EXPECT_EQ(2u, ReadPar<uint32_t>(in1, FastPar(1, CL_QuorvaneFIn::kParCounter)));
  EXPECT_EQ(0, WritePar(in1, FastPar(1, CL_QuorvaneFIn::kParCounter), uint32_t{0}));
  EXPECT_EQ(0u, ReadPar<uint32_t>(in1, FastPar(1, CL_QuorvaneFIn::kParCounter)));
  EXPECT_EQ(2u, g_pQuorvanePCIntContr->m_ulFastDigInInt0_3Counter);
  // Input 2 is not enabled: its edge counts nothing.
  g_ulSimFastIn = 0x3;
  InTask([] { host::vclockAdvance(1); });
  EXPECT_EQ(0u, ReadPar<uint32_t>(*m_pFInContr->Objekt(1), FastPar(2, CL_QuorvaneFIn::kParCounter)));
  EXPECT_EQ(2, s_lRuns);
}

// "Enable" changes one bit of the interrupt-enable word, which the
// interrupt controller changes too: a task of higher priority switching
// another source on and off at every tick must never find its bit lost
// to an "Enable" write that the tick interrupted.
TEST_F(BoardFastIo, EnableWritesKeepTheBitsOfOtherSources) {
  MakeFpga();
  MakeIntContr();
  MakeFastInputs();
  static volatile bool s_bStop;
  static volatile int s_lLost, s_lChecks;
  s_bStop = false;
  s_lLost = 0;
  s_lChecks = 0;
  InTask([] {
    taskSpawn("tOther", 110, 0, 32 * 1024, reinterpret_cast<FUNCPTR>(+[] {
                CL_QuorvanePCIntContrEnable e;
                const auto* pEnable = &g_pQuorvanePCFpga->m_pInterruptReg->lEnable;
                for (bool bOn = true; !s_bStop; bOn = !bOn) {
                  e.EnableFastAnalog(bOn);
                  taskDelay(1);
                  if (((regRead32(pEnable) & CL_QuorvanePCIntContrEnable::QUORVANEINTCONTR_FAST_ANALOG_INT) != 0) != bOn)
                    s_lLost = s_lLost + 1;
                  s_lChecks = s_lChecks + 1;
                }
                return 0;
              }),
              0);
  });
  CL_QuorvaneFIn& in1 = *m_pFInContr->Objekt(0);
  RunWithClock([&] {
    for (int i = 0; i < 20000; i++) {
      uint8_t uc = static_cast<uint8_t>(i & 1);
      in1.SchreibPar(FastPar(1, CL_QuorvaneFIn::kParEnable), &uc);
    }
  });
  s_bStop = true;
  InTask([] { host::vclockAdvance(2); });
  EXPECT_GT(s_lChecks, 20);
  EXPECT_EQ(0, s_lLost);
}

// The type plate for IEC programs on the board's DataFlash, through the
// controller as the boot makes it without its board object: a word
// beyond the plate's pages, a block whose check word no longer fits, and
// a flash that stays busy (its own failure, not one of the mapped ones).
TEST_F(BoardIo, TypePlateForIecProgramsOnTheBoardsFlash) {
  MakeFpga();
  CL_Quorvane* pController = nullptr;
  InTask([&] { pController = NewQuorvaneStandIn(); });
  ASSERT_NE(nullptr, pController);
  char ac[CL_Eeprom::kTypePlateBytes] = {};
  int16_t s = 0;
  int r = 0;
  InTask([&] { r = CL_QuorvaneStaticFunc::QuorvaneReadEepromCRC(0, ac, sizeof ac); });
  EXPECT_EQ(0, r) << "the plate and its check word";
  InTask([&] { r = CL_QuorvaneStaticFunc::QuorvaneReadEeprom(200, &s); });
  EXPECT_EQ(-2, r);
  RunWithClock([&] { r = CL_QuorvaneStaticFunc::QuorvaneWriteEeprom(1, static_cast<uint16_t>(ac[2] ^ 0x55)); });
  EXPECT_EQ(0, r);
  InTask([&] { r = CL_QuorvaneStaticFunc::QuorvaneReadEepromCRC(0, ac, sizeof ac); });
  EXPECT_EQ(-4, r);
  g_ulSimDataFlashStuckBusy = 1;
  RunWithClock([&] { r = CL_QuorvaneStaticFunc::QuorvaneWriteEeprom(1, 0); });
  g_ulSimDataFlashStuckBusy = 0;
  EXPECT_EQ(-99, r);
  InTask([&] { delete pController; });
}

// Without the blocks no container and no group is made and the console
// says why; the system functions then find no board probe (-1).
TEST_F(BoardFastIo, WithoutTheBlocksNoFastInputsOrProbesAreMade) {
  for (int lType : {-1, 1}) {
    if (lType == 1) MakeFpga(1);
    testing::internal::CaptureStdout();
    InTask([&] {
      EXPECT_EQ(nullptr, CL_QuorvaneFInContr::Neu(Row(4, 0x45000000)));
      EXPECT_EQ(nullptr, CL_QuorvaneMInContr::Neu(Row(2, 0x48000000)));
      EXPECT_EQ(nullptr, CL_QuorvaneMInGrp::Neu(Row(1, 0x06000000)));
    });
    const std::string s = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, s.find("no fast-input or interrupt block: none created")) << s;
    EXPECT_NE(std::string::npos, s.find("no touch-probe unit: none created")) << s;
    EXPECT_NE(std::string::npos, s.find("M_ING not created")) << s;
  }
  EXPECT_EQ(nullptr, g_pQuorvaneMInContr);
  testing::internal::CaptureStdout();
  InTask([] {
    ShowQuorvaneFIn();
    ShowQuorvaneMIn();
    ShowQuorvaneMInGrp();
  });
  EXPECT_EQ("No g_pQuorvaneFInContr!\nNo g_pQuorvaneMInContr!\nNo g_pQuorvaneMInGrp!\n",
            testing::internal::GetCapturedStdout());
}

// Arming: an address of another type touches nothing (-1); a negative
// edge sets the channel's edge bit, a positive one clears it, and both
// arm it with its mask alone. After the change to phase 0 arming answers
// -5 with no register touched and re-arming leaves the state at 5.
TEST_F(BoardFastIo, ArmingSetsTheEdgeAndArmsTheChannelOnly) {
  MakeFpga();
  MakeRegistry();
  MakeProbes(3);
  EXPECT_EQ(-1, Edge(0x3A010000, false));
  EXPECT_EQ(-1, Edge(0x48040000, false)) << "no fourth input";
  EXPECT_EQ(0u, Unit([](SimBoardFastIn& f) { return f.edgeWrites() + f.startWrites(); }));
  InTask([this] { regWrite16(&Probe()->lEdge, 0x0003); });
  EXPECT_EQ(0, Edge(0x48030000, false));
  EXPECT_EQ(0x0007u, Unit([](SimBoardFastIn& f) { return f.probeEdge(); }));
  EXPECT_EQ(0x0004u, Unit([](SimBoardFastIn& f) { return f.armed(); }));
  EXPECT_EQ(0, Edge(0x48030000, true));
  EXPECT_EQ(0x0003u, Unit([](SimBoardFastIn& f) { return f.probeEdge(); }));
  EXPECT_EQ(0x0004u, Unit([](SimBoardFastIn& f) { return f.armed(); }));
  CL_QuorvaneMIn& in3 = *m_pMInContr->Objekt(2);
  EXPECT_EQ(1, ReadPar<int32_t>(in3, 0x3C030005));
  EXPECT_DOUBLE_EQ(0.00011, ReadPar<double>(in3, 0x48030007)) << "total delay: the board's own";

  InTask([this] { m_pMInContr->ChangeToPhase0Callback(); });
  EXPECT_EQ(0u, Unit([](SimBoardFastIn& f) { return f.armed(); }));
  const uint32_t ulWrites = Unit([](SimBoardFastIn& f) { return f.edgeWrites() + f.startWrites(); });
  EXPECT_EQ(-5, Edge(0x48030000, false));
  EXPECT_EQ(ulWrites, Unit([](SimBoardFastIn& f) { return f.edgeWrites() + f.startWrites(); }));
  InTask([this] {
    EXPECT_EQ(0, m_pMInContr->TPReset(0x48030000));
    EXPECT_EQ(-1, m_pMInContr->TPReset(0x3A010000));
    EXPECT_EQ(-1, m_pMInContr->TPOff(0x48050000));
  });
  EXPECT_EQ(5, ReadPar<int32_t>(in3, 0x3C030005));
  InTask([this] { m_pMInContr->ChangeToPhase4Callback(); });
  EXPECT_EQ(0, ReadPar<int32_t>(in3, 0x3C030005));
  EXPECT_EQ(0, Edge(0x48030000, false));
  InTask([this] { EXPECT_EQ(0, m_pMInContr->TPOff(0x48030000)); });
  EXPECT_EQ(0u, Unit([](SimBoardFastIn& f) { return f.armed(); }));
  EXPECT_EQ(0, ReadPar<int32_t>(in3, 0x3C030005));
}

// The counter is the edge's distance from the start of its cycle, in
// 10 us ticks: the cycle in ticks less the raw count, 0 when negative;
// 1 ms without the registry.
TEST_F(BoardFastIo, CounterIsAlignedToTheCycle) {
  MakeFpga();
  MakeProbes(1);
  CL_QuorvaneMIn& in1 = *m_pMInContr->Objekt(0);
  EXPECT_EQ(70, in1.GetAlignedCounter(30)) << "no registry: 1 ms";
  MakeRegistry();
  const struct {
    int32_t lCycleMs;
    uint16_t uwRaw;
    int lAligned;
  } cases[] = {{2, 0, 200}, {2, 200, 0}, {2, 201, 0}, {1, 30, 70}, {1, 101, 0}};
  for (const auto& c : cases) {
    CL_ObjVerwObjektContr::s_lSercosCycleTime = c.lCycleMs;
    EXPECT_EQ(c.lAligned, in1.GetAlignedCounter(c.uwRaw)) << c.lCycleMs << " ms, raw " << c.uwRaw;
    EXPECT_EQ(c.uwRaw, in1.m_uwCounterHWRegister);
  }
}

// In the real-time cycle the event register's touch-probe bit evaluates
// the flagged channels only, in channel order: with the model's edge
// 300 us after a cycle start of a 1 ms cycle the raw count is 70, the
// aligned 30, so the capture lies 0.3 ms plus the board's delay back
// along the velocity. A value outside the window re-arms the channel.
TEST_F(BoardFastIo, FlaggedChannelsAreEvaluatedAgainstTheirWindow) {
  MakeFpga();
  MakeRegistry();
  MakeProbes(3);
  CL_ObjVerwObjektContr::s_lSercosCycleTime = 1;
  m_pSource->m_dPosition = 100.0;
  m_pSource->m_dVelocity = 1000.0;  // units per second
  InTask([] { sysClkRateSet(10000); });  // 100 us a tick
  EXPECT_EQ(0, Edge(0x48010000, true, 99.0, 100.0));
  EXPECT_EQ(0, Edge(0x48020000, true, 99.0, 100.0));
  // Input 3's window lies beside the capture: it is armed again.
  EXPECT_EQ(0, Edge(0x48030000, true, 0.0, 10.0));
  InTask([this] {
    m_pChip->sercosCycleStarted(tick64Get(), -1);
    host::vclockAdvance(3);
    m_pChip->setTouchProbeLines(0x5);
    host::vclockAdvance(7);
    m_pChip->sercosCycleStarted(tick64Get(), -1);
  });
  EventCycle();
  CL_QuorvaneMIn& in1 = *m_pMInContr->Objekt(0);
  EXPECT_EQ(70u, ReadPar<uint16_t>(in1, 0x3C01000F));
  EXPECT_EQ(30, ReadPar<int16_t>(in1, 0x48010006));
  EXPECT_EQ(2, ReadPar<int32_t>(in1, 0x3C010005));
  EXPECT_EQ(1, ReadBit(in1, 0x48010002));
  EXPECT_NEAR(100.0 - (0.0003 + 0.00011) * 1000.0, ReadPar<double>(in1, 0x48010003), 1e-9);
  // Input 2 saw no edge; input 3 was evaluated and re-armed.
  EXPECT_EQ(1, ReadPar<int32_t>(*m_pMInContr->Objekt(1), 0x3C020005));
  EXPECT_EQ(0, ReadPar<int16_t>(*m_pMInContr->Objekt(1), 0x48020006));
  EXPECT_EQ(1, ReadPar<int32_t>(*m_pMInContr->Objekt(2), 0x3C030005));
  EXPECT_EQ(30, ReadPar<int16_t>(*m_pMInContr->Objekt(2), 0x48030006));
  EXPECT_EQ(0x0006u, Unit([](SimBoardFastIn& f) { return f.armed(); }));
  // The flags were handed over: the next cycle evaluates nothing again.
  m_pSource->m_dPosition = 500.0;
  EventCycle();
  EXPECT_NEAR(99.59, ReadPar<double>(in1, 0x48010003), 1e-9);
}

// The group's bytes and word follow the probe lines; the dumps name the
// board's constants.
TEST_F(BoardFastIo, GroupFollowsTheProbeLinesAndTheDumpsShowTheCounter) {
  MakeFpga();
  MakeProbes(2);
  EXPECT_EQ(0x06010000, m_pMInGrp->GibLogAdr());
  m_pChip->setTouchProbeLines(0xA51C);
  EXPECT_EQ(0x1C, ReadPar<uint8_t>(*m_pMInGrp, 0x06010001));
  EXPECT_EQ(0xA5, ReadPar<uint8_t>(*m_pMInGrp, 0x06010002));
  EXPECT_EQ(0xA51C, ReadPar<uint16_t>(*m_pMInGrp, 0x06010003));
  EXPECT_EQ(0, ReadBit(*m_pMInContr->Objekt(0), 0x48010001));
  EXPECT_EQ(0, ReadBit(*m_pMInContr->Objekt(1), 0x48020001));
  m_pChip->setTouchProbeLines(0x0003);
  EXPECT_EQ(1, ReadBit(*m_pMInContr->Objekt(1), 0x48020001));
  testing::internal::CaptureStdout();
  InTask([] {
    ShowQuorvaneMIn();
    ShowQuorvaneMInGrp();
  });
  const std::string s = testing::internal::GetCapturedStdout();
  for (const char* pc : {"CL_QuorvaneMIn::Show", "m_uwCounterResolutionUs = 10", "*m_pwCounter = 0", "CounterHW",
                         "CL_QuorvaneMInGrp::Show", "Bit0_15"})
    EXPECT_NE(std::string::npos, s.find(pc)) << pc << "\n" << s;
}

}  // namespace
