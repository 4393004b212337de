// The digital terminals' outputs and output groups on channel 0 of the
// simulated board FPGA, on the virtual clock: the binding to the
// terminals' transmit telegrams, the output diagnosis the board's error
// evaluation runs, the I/O reset and the slots' direct access, and the
// groups as cam-track destinations.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "CamTrack.h"
#include "Kel7Bit16Par.h"
#include "Tb6Fixture.h"
#include "Tb6Out.h"
#include "Tb6OutContr.h"
#include "Tb6OutG.h"

namespace {

using namespace tb6test;

constexpr int32_t kOut = CL_Tb6OutContr::kLogAdr;
constexpr int32_t kOutG = CL_Tb6OutGContr::kLogAdr;

int32_t OutPar(int32_t lNr, int32_t lPar) { return Tb6ObjLogAdr(0x31, lNr) | lPar; }
int32_t GroupPar(int32_t lNr, int32_t lPar) { return Tb6ObjLogAdr(0x2E, lNr) | lPar; }

class Tb6OutTest : public Tb6Fixture {
 protected:
  // Outputs 1 to 16 below the group of the terminal at bus address 1, 17
  // to 20 below the group of the terminal at 3.
  void Build(int32_t lOutputs = 20) {
    m_vT = Terminals({1, 3});
    m_pOut = Contr<CL_Tb6OutContr>(lOutputs, kOut, 7);
    m_pG = Contr<CL_Tb6OutGContr>(2, kOutG, 8);
    for (int32_t g = 0; g < 2; ++g) Parent(m_pG->Objekt(g), m_vT[g]);
    for (int32_t k = 1; k <= lOutputs; ++k) Parent(m_pOut->Objekt(k - 1), m_pG->Objekt(k <= 16 ? 0 : 1));
  }
  CL_Tb6OutG* Group(int32_t lNr) { return static_cast<CL_Tb6OutG*>(m_pG->Objekt(lNr - 1)); }
  // Channel 0's configuration word of slot i.
  uint16_t Config(unsigned i) {
    return m_pChip->tolbus([&](SimTolbus& t) { return t.word(0, SimTolbus::Area::Registers, 8 + 4 * i); });
  }
  uint16_t SimOutputs(unsigned a) {
    return m_pChip->tolbus([&](SimTolbus& t) { return t.terminal(0, a)->dio().outputs; });
  }
  // One pass of the board's error evaluation with or without the
  // terminal error bit.
  void Evaluate(bool bTerminalError) {
    InTask([&] {
      if (bTerminalError) CL_TolbusVQ5ContrStatic::AnalyzeVQ5ErrorS();
      g_pTb6OutContr->AnalyzeTolbusOutputState(bTerminalError);
    });
  }
  int32_t Status(int32_t lNr) { return Read<int32_t>(m_pOut, OutPar(lNr, CL_Tb6Out::kParStatus)); }

  std::vector<CL_TolbusVq5Dio*> m_vT;
  CL_Tb6OutContr* m_pOut = nullptr;
  CL_Tb6OutGContr* m_pG = nullptr;
};

TEST_F(Tb6OutTest, AnOutputsValueIsItsBitOfTheTerminalsOutputWord) {
  Build();
  EXPECT_EQ(m_pOut->CalcLogAdr(3), 0x31030001);
  // A DiagMask written before the start reaches the terminal with it.
  ASSERT_EQ(Write<uint16_t>(m_pG, GroupPar(2, CL_Tb6OutG::kParDiagMask), 0x000F), 0);
  StartUp();
  ASSERT_EQ(m_vT[1]->GetState(), VQ_STATE_OPERATIONAL);
  EXPECT_EQ(Write<uint8_t>(m_pOut, OutPar(18, CL_Tb6Out::kParValue), 1), 0);
  EXPECT_EQ(Read<uint16_t>(m_pG, GroupPar(2, CL_Tb6OutG::kParBit0_15)), 0x0002);
  EXPECT_EQ(Read<uint16_t>(m_pG, GroupPar(1, CL_Tb6OutG::kParBit0_15)), 0);
  Cycles();
  EXPECT_EQ(SimOutputs(3), 0x0002);
  EXPECT_EQ(SimOutputs(1), 0);
  // Any byte but 1 writes 0.
  EXPECT_EQ(Write<uint8_t>(m_pOut, OutPar(18, CL_Tb6Out::kParValue), 2), 0);
  EXPECT_EQ(Read<uint16_t>(m_pG, GroupPar(2, CL_Tb6OutG::kParBit0_15)), 0);
  // The group word written whole reaches the outputs' values.
  EXPECT_EQ(Write<uint16_t>(m_pG, GroupPar(1, CL_Tb6OutG::kParBit0_15), 0x8001), 0);
  EXPECT_EQ(Read<uint8_t>(m_pOut, OutPar(16, CL_Tb6Out::kParValue)), 1);
  EXPECT_EQ(Read<uint8_t>(m_pOut, OutPar(1, CL_Tb6Out::kParValue)), 1);
  EXPECT_EQ(Read<uint8_t>(m_pOut, OutPar(2, CL_Tb6Out::kParValue)), 0);

  CL_Tb6OutG* p = Group(2);
  EXPECT_EQ(p->GetLow2HighDelay(0), 65u);
  EXPECT_EQ(p->GetHigh2LowDelay(0), 90u);
  EXPECT_EQ(static_cast<volatile void*>(p->m_puwGroupData), static_cast<volatile void*>(m_vT[1]->GetVqDioOutPutRef()));
  EXPECT_EQ(Read<uint16_t>(m_pG, GroupPar(2, CL_Tb6OutG::kParDiagMask)), 0x000F);
  // Slot 1 (the second terminal): the terminal reports its output faults.
  EXPECT_NE(Config(1) & CL_Tb6OutG::kConfigOutputFaults, 0);
  // EnableDiagMsg is the output's bit of the mask.
  EXPECT_EQ(Read<uint8_t>(m_pOut, OutPar(20, CL_Tb6Out::kParEnableDiagMsg)), 1);
  ASSERT_EQ(Write<uint8_t>(m_pOut, OutPar(18, CL_Tb6Out::kParEnableDiagMsg), 0), 0);
  EXPECT_EQ(Read<uint16_t>(m_pG, GroupPar(2, CL_Tb6OutG::kParDiagMask)), 0x000D);
}

TEST_F(Tb6OutTest, AFlaggedOutputIsReportedAndItsStatusAgesOut) {
  Build();
  StartUp();
  ASSERT_EQ(Write<uint8_t>(m_pOut, OutPar(2, CL_Tb6Out::kParValue), 1), 0);
  g_ulSimTolbusOutAddress = 1;
  struct Case {
    uint32_t* pulFlag;
    const char* pcText;
    int32_t lStatus;
  };
  for (const Case& c : {Case{&g_ulSimTolbusOverload, "Overload", 2}, Case{&g_ulSimTolbusOpenload, "Openload", 1}}) {
    SCOPED_TRACE(c.pcText);
    *c.pulFlag = 0x0002;
    Cycles();
    Evaluate(true);
    EXPECT_EQ(Status(2), c.lStatus);
    EXPECT_EQ(Status(1), 0);
    const std::vector<std::string> v = Messages();
    EXPECT_NE(std::find(v.begin(), v.end(), "272:" + std::to_string(Tb6ObjLogAdr(0x31, 2)) + ":" + c.pcText), v.end())
        << testing::PrintToString(v);
    *c.pulFlag = 0;
    Cycles();
    // Three fault-free evaluations keep it, the fourth clears it.
    for (int i = 0; i < 3; ++i) {
      Evaluate(false);
      EXPECT_EQ(Status(2), c.lStatus) << i;
    }
    Evaluate(false);
    EXPECT_EQ(Status(2), 0);
    InTask([] { TakeMessages(); });
  }
  // An overload of an output switched off is none.
  g_ulSimTolbusOverload = 0x0004;
  Cycles();
  Evaluate(true);
  EXPECT_EQ(Status(3), 0);
}

// While the terminal's power fail of points 0 to 7 is pending, the
// outputs of that group of eight say nothing; those of 8 to 15 do.
TEST_F(Tb6OutTest, AnOutputsMessageRanksBelowItsGroupsPowerFail) {
  Build();
  StartUp();
  ASSERT_EQ(Write<uint16_t>(m_pG, GroupPar(1, CL_Tb6OutG::kParBit0_15), 0x0202), 0);
  g_ulSimTolbusErrorAddress = 1;
  g_ulSimTolbusErrorBits = 0x10;
  g_ulSimTolbusOutAddress = 1;
  g_ulSimTolbusOverload = 0x0202;
  Cycles();
  Evaluate(true);
  const std::vector<std::string> v = Messages();
  auto has = [&](const std::string& s) { return std::find(v.begin(), v.end(), s) != v.end(); };
  EXPECT_TRUE(has("271:" + std::to_string(m_vT[0]->GibLogAdr()) + ":PowerFail0-7")) << testing::PrintToString(v);
  EXPECT_TRUE(has("272:" + std::to_string(Tb6ObjLogAdr(0x31, 10)) + ":Overload")) << testing::PrintToString(v);
  EXPECT_FALSE(has("272:" + std::to_string(Tb6ObjLogAdr(0x31, 2)) + ":Overload")) << testing::PrintToString(v);
  EXPECT_EQ(Status(2), 2);
  EXPECT_EQ(Status(10), 2);
  g_ulSimTolbusErrorAddress = g_ulSimTolbusErrorBits = 0;
}

TEST_F(Tb6OutTest, AFlaggedOutputOfAFaultFreeTerminalAndADisabledOneAreNotReported) {
  Build();
  StartUp();
  ASSERT_EQ(Write<uint8_t>(m_pOut, OutPar(2, CL_Tb6Out::kParValue), 1), 0);
  g_ulSimTolbusOutAddress = 1;
  g_ulSimTolbusOverload = 0x0002;
  Cycles();
  Evaluate(true);
  ASSERT_EQ(Status(2), 2);
  InTask([] { TakeMessages(); });
  // Flagged, but the terminal's own fault state says none: nothing new,
  // the earlier state ages.
  InTask([&] {
    m_vT[0]->m_VqOutState = CL_TolbusVq5Dio::kOutNone;
    for (int i = 0; i < 4; ++i) g_pTb6OutContr->AnalyzeTolbusOutputState(true);
  });
  EXPECT_EQ(Status(2), 0);
  EXPECT_TRUE(Messages().empty());
  // Diagnosis off for the output: Status 0 at once, nothing reported.
  Evaluate(true);
  ASSERT_EQ(Status(2), 2);
  InTask([] { TakeMessages(); });
  ASSERT_EQ(Write<uint8_t>(m_pOut, OutPar(2, CL_Tb6Out::kParEnableDiagMsg), 0), 0);
  Evaluate(true);
  EXPECT_EQ(Status(2), 0);
  EXPECT_TRUE(Messages().empty());
}

TEST_F(Tb6OutTest, DiagMaskZeroDiagnosesNoOutputOfTheGroup) {
  Build();
  ASSERT_EQ(Write<uint16_t>(m_pG, GroupPar(1, CL_Tb6OutG::kParDiagMask), 0), 0);
  StartUp();
  EXPECT_EQ(Config(0) & CL_Tb6OutG::kConfigOutputFaults, 0);
  for (int32_t k : {1, 2, 16}) EXPECT_EQ(Read<uint8_t>(m_pOut, OutPar(k, CL_Tb6Out::kParEnableDiagMsg)), 0) << k;
  ASSERT_EQ(Write<uint8_t>(m_pOut, OutPar(2, CL_Tb6Out::kParValue), 1), 0);
  g_ulSimTolbusOutAddress = 1;
  g_ulSimTolbusOverload = 0xFFFF;
  Cycles();
  Evaluate(true);
  EXPECT_EQ(Status(2), 0);
  EXPECT_TRUE(Messages().empty());
  // Once set, a mask of 0 leaves the terminal's bit alone.
  ASSERT_EQ(Write<uint16_t>(m_pG, GroupPar(1, CL_Tb6OutG::kParDiagMask), 1), 0);
  EXPECT_NE(Config(0) & CL_Tb6OutG::kConfigOutputFaults, 0);
  ASSERT_EQ(Write<uint16_t>(m_pG, GroupPar(1, CL_Tb6OutG::kParDiagMask), 0), 0);
  EXPECT_NE(Config(0) & CL_Tb6OutG::kConfigOutputFaults, 0);
}

// A broken chain is reported on every evaluation with the missing link.
TEST_F(Tb6OutTest, AnOutputWithoutGroupOrTerminalIsReportedEachTime) {
  Terminals({1});
  CL_Tb6OutContr* pOut = Contr<CL_Tb6OutContr>(16, kOut, 7);
  CL_Tb6OutGContr* pG = Contr<CL_Tb6OutGContr>(1, kOutG, 8);
  Parent(pOut->Objekt(1), pG->Objekt(0));
  StartUp();
  InTask([] { TakeMessages(); });
  for (int i = 0; i < 2; ++i) {
    InTask([&] {
      pOut->Out(0)->AnalyzeTolbusOutputState(false);
      pOut->Out(1)->AnalyzeTolbusOutputState(true);
    });
    const std::vector<std::string> v = Messages();
    EXPECT_EQ(v, (std::vector<std::string>{"307:" + std::to_string(Tb6ObjLogAdr(0x31, 1)) + ":GetTb6OutG() = 0",
                                           "307:" + std::to_string(Tb6ObjLogAdr(0x31, 2)) + ":pTolbusVq5DioTemp = 0"}))
        << i;
  }
  EXPECT_EQ(pOut->GetBusAddr(1), -1);
  EXPECT_EQ(pOut->GetBusAddr(2), -1);
  EXPECT_EQ(pOut->GetBusAddr(17), 0);
}

// An output's message shows at the terminal of its group only.
TEST_F(Tb6OutTest, AnOutputsMessageReachesItsOwnTerminal) {
  Build();
  StartUp();
  S_DiagMessage st{};
  st.lCode = 272;
  std::snprintf(st.acText, sizeof st.acText, "Overload");
  struct Case {
    uint32_t ulInstance;
    int32_t lShownAt;
  };
  for (const Case& c : {Case{1, 0}, Case{17, 1}, Case{30, -1}}) {
    SCOPED_TRACE(c.ulInstance);
    st.stSource = S_LogicalAddress{0x8031, c.ulInstance, 0};
    InTask([&] {
      for (CL_TolbusVq5Dio* p : m_vT) {
        p->ResetDiag();
        p->SetDiag(&st);
      }
    });
    for (int32_t t = 0; t < 2; ++t)
      EXPECT_EQ(m_vT[t]->GetDiagCode() != 0, t == c.lShownAt) << t << " " << m_vT[t]->GetDiagCode();
  }
}

TEST_F(Tb6OutTest, TheResetClearsTheDigitalTerminalsSlotsOnly) {
  Build();
  StartUp();
  ASSERT_EQ(Write<uint16_t>(m_pG, GroupPar(1, CL_Tb6OutG::kParBit0_15), 0xFFFF), 0);
  ASSERT_EQ(Write<uint16_t>(m_pG, GroupPar(2, CL_Tb6OutG::kParBit0_15), 0x1234), 0);
  // The second terminal with its fail-safe bit set; a telegram of type 2
  // (an encoder terminal's) in the free slot 3.
  InTask([&] {
    uint8_t uc = 1;
    EXPECT_EQ(m_vT[1]->SchreibPar(CL_TolbusVQ5::par(CL_TolbusVQ5::kParFailSave), &uc), 0);
  });
  m_pChip->tolbus([](SimTolbus& t) {
    std::vector<uint8_t> v(32, 0);
    v[0] = 2;     // destination
    v[2] = 2;     // type
    v[4] = 0xEF;  // data word 0
    v[5] = 0xBE;
    t.setBytes(0, SimTolbus::Area::Transmit, 32 + 32 * 3, v);
  });
  InTask([] { g_pTolbusPC->ResetIO(); });
  EXPECT_EQ(Read<uint16_t>(m_pG, GroupPar(1, CL_Tb6OutG::kParBit0_15)), 0);
  EXPECT_EQ(Read<uint16_t>(m_pG, GroupPar(2, CL_Tb6OutG::kParBit0_15)), 0);
  InTask([] { EXPECT_EQ(g_pTb6OutContr->GetTolbusOutPut(3), 0xBEEF); });
  EXPECT_TRUE(Messages().empty());
}

TEST_F(Tb6OutTest, TheSlotAccessRefusesASlotOutsideTheFour) {
  Build();
  StartUp();
  ASSERT_EQ(Write<uint16_t>(m_pG, GroupPar(2, CL_Tb6OutG::kParBit0_15), 0x0F00), 0);
  InTask([] {
    EXPECT_EQ(g_pTb6OutContr->SetTolbusOutPut(1, 0x0081), 0);
    EXPECT_EQ(g_pTb6OutContr->GetTolbusOutPut(1), 0x0081);
    EXPECT_EQ(g_pTb6OutContr->SetTolbusOutPut(4, 0xFFFF), -1);
    EXPECT_EQ(g_pTb6OutContr->GetTolbusOutPut(4), 0);
    EXPECT_EQ(g_pTb6OutContr->GetTolbusOutPutState(-1), 0);
  });
  const std::string sAdr = std::to_string(kOut);
  EXPECT_EQ(Messages(), (std::vector<std::string>{"307:" + sAdr + ":Wrong lModulIndex 4 SetTolbusOutPut",
                                                  "307:" + sAdr + ":Wrong lModulIndex 4 GetTolbusOutPut",
                                                  "307:" + sAdr + ":Wrong lModulIndex -1 GetTolbusOutPutState"}));
  // Without the master's areas nothing is written.
  CL_TolbusPC* pMaster = g_pTolbusPC;
  InTask([&] {
    g_pTolbusPC = nullptr;
    EXPECT_EQ(g_pTb6OutContr->SetTolbusOutPut(1, 0), -1);
    EXPECT_EQ(g_pTb6OutContr->GetTolbusOutPut(1), 0);
    g_pTolbusPC = pMaster;
  });
  EXPECT_EQ(Read<uint16_t>(m_pG, GroupPar(2, CL_Tb6OutG::kParBit0_15)), 0x0081);
}

// The cam tracks' destination by name: the group's address and word.
TEST_F(Tb6OutTest, ACamTrackFindsTheGroupByName) {
  ASSERT_NE(CL_CamTrack::m_pfnTerminalOutGrp, nullptr);
  CL_IOGrpBase* pGrp = nullptr;
  EXPECT_EQ(CL_CamTrack::m_pfnTerminalOutGrp("Outs", &pGrp), 0);
  Build();
  InTask([&] { EXPECT_EQ(Group(2)->SchreibName("Outs"), 0); });
  EXPECT_EQ(CL_CamTrack::m_pfnTerminalOutGrp("Other", &pGrp), -1);
  EXPECT_EQ(CL_CamTrack::m_pfnTerminalOutGrp("Outs", &pGrp), Tb6ObjLogAdr(0x2E, 2));
  ASSERT_EQ(pGrp, static_cast<CL_IOGrpBase*>(Group(2)));
  StartUp();
  InTask([&] { pGrp->Set16Bits(0x0005, 0); });
  EXPECT_EQ(Read<uint8_t>(m_pOut, OutPar(17, CL_Tb6Out::kParValue)), 1);
  EXPECT_EQ(Read<uint8_t>(m_pOut, OutPar(19, CL_Tb6Out::kParValue)), 1);
  InTask([&] { pGrp->Reset16Bits(0x0001, 0); });
  EXPECT_EQ(Read<uint16_t>(m_pG, GroupPar(2, CL_Tb6OutG::kParBit0_15)), 0x0004);
  // A track naming the group takes it and its delays; an unknown name
  // stays refused.
  InTask([&] {
    CL_CamTrack track(0x34010000, 0, nullptr);
    std::snprintf(track.m_acDestination, sizeof track.m_acDestination, "Outs");
    EXPECT_EQ(track.InitDestination(), 0);
    EXPECT_EQ(track.m_pIOGrpBase, static_cast<CL_IOGrpBase*>(Group(2)));
    EXPECT_EQ(track.m_lIOIndex, 2);
    EXPECT_EQ(track.InitBitno(), 0);
    EXPECT_EQ(track.m_ulLow2HighDelay, 65u);
    std::snprintf(track.m_acDestination, sizeof track.m_acDestination, "Other");
    EXPECT_EQ(track.InitDestination(), 3);
  });
}

TEST_F(Tb6OutTest, WithoutControllersTheShowsSaySo) {
  testing::internal::CaptureStdout();
  ShowTb6OutContr();
  pTb6OutGShow();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "g_pTb6OutContr = 0\ng_pTb6OutGContr = 0\n");
}

}  // namespace
