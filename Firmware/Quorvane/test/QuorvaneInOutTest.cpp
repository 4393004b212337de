// The board's digital inputs and outputs on the simulated board: the
// inputs' lines and filters by word and bit, the group's bytes, the
// acknowledgement through the container; the outputs' overload and
// open-load status with one message per fault, the rule that ties the
// FPGA's status enables to the diagnosis switches, and the outputs
// without their group.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Board.h"
#include "ErrorController.h"
#include "GlobalDebug.h"
#include "ObjVerwObjDescSruct.h"
#include "QuorvaneIn.h"
#include "QuorvaneInContr.h"
#include "QuorvaneInGrp.h"
#include "QuorvaneOut.h"
#include "QuorvaneOutContr.h"
#include "QuorvaneOutGrp.h"
#include "QuorvanePCErrorContrEnable.h"
#include "QuorvanePCErrors.h"
#include "QuorvanePCFpga.h"
#include "QuorvaneStart.h"
#include "QuorvaneTestBoard.h"
#include "SimBoardFpga.h"
#include "regAccess.h"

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
