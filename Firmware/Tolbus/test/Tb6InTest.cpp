// The digital terminals' inputs and input groups on channel 0 of the
// simulated board FPGA, on the virtual clock: the controllers' numbering
// of their objects, the binding at the field bus's start-up to the
// terminals' receive telegrams, what a broken parent chain leaves, and
// the controller base's own answers.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Kel7Bit16Par.h"
#include "Kel7NumPar.h"
#include "Tb6Fixture.h"
#include "Tb6In.h"
#include "Tb6InContr.h"
#include "Tb6InG.h"

namespace {

using namespace tb6test;

class Tb6InTest : public Tb6Fixture {};

constexpr int32_t kIn = CL_Tb6InContr::kLogAdr;
constexpr int32_t kInG = CL_Tb6InGContr::kLogAdrVQING;

int32_t ValueOf(int32_t lNr) { return Tb6ObjLogAdr(0x32, lNr) | CL_Tb6In::kParValue; }
int32_t Bit0_15Of(int32_t lNr) { return Tb6ObjLogAdr(0x2D, lNr) | CL_Tb6InG::kParBit0_15; }

TEST_F(Tb6InTest, TheControllersNumberTheirObjectsIntoModules) {
  CL_Tb6InContr* pIn = Contr<CL_Tb6InContr>(20, kIn, 25);
  EXPECT_EQ(g_pTb6InContr, pIn);
  ASSERT_EQ(pIn->GetObjCount(), 20);
  for (int32_t k : {1, 17, 20}) {
    CL_Kel7ObjMitPar* p = pIn->Objekt(k - 1);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GibLogAdr(), Tb6ObjLogAdr(0x32, k));
  }
  InTask([&] { pIn->Init(); });
  struct Case {
    int32_t lModule, lStart, lStop;
  };
  for (const Case& c : {Case{0, 0, 15}, Case{1, 16, 19}, Case{2, CL_Tb6IOBasisContr::kNoStart, 0},
                        Case{3, CL_Tb6IOBasisContr::kNoStart, 0}}) {
    EXPECT_EQ(pIn->GetOutputStartValue(c.lModule), c.lStart) << c.lModule;
    EXPECT_EQ(pIn->GetOutputStopValue(c.lModule), c.lStop) << c.lModule;
  }
  // Inputs 17 to 20 are bits 0 to 3 of their terminal's word.
  EXPECT_EQ(static_cast<CL_Tb6In*>(pIn->Objekt(16))->m_pValue->GibBitnummer(), 0);
  EXPECT_EQ(static_cast<CL_Tb6In*>(pIn->Objekt(19))->m_pValue->GibBitnummer(), 3);

  EXPECT_EQ(pIn->CalcLogAdr(3), 0x32030001);
  CL_Tb6InGContr* pG = Contr<CL_Tb6InGContr>(2, kInG, 19);
  EXPECT_EQ(pG->CalcLogAdr(3), 0);
  EXPECT_EQ(pG->Objekt(1)->GibLogAdr(), 0x2D020000);
  EXPECT_EQ(pIn->SetAbsIOAddr(nullptr, 0), CL_Tb6IOBasisContr::kErrNotSupported);
  // Numbers outside the table, and an input without a group.
  EXPECT_EQ(pIn->GetBusAddr(0), 0);
  EXPECT_EQ(pIn->GetBusAddr(21), 0);
  EXPECT_EQ(pIn->GetBusAddr(1), -1);
  EXPECT_EQ(pG->GetBusAddr(1), -1);
}

TEST_F(Tb6InTest, CountsOutsideTheTableMakeNoneOrTheMost) {
  struct Case {
    int32_t lAnzahl, lObjects;
  };
  for (const Case& c : {Case{0, 0}, Case{-3, 0}, Case{64, 64}, Case{200, 64}}) {
    auto* p = Contr<CL_Tb6InContr>(c.lAnzahl, kIn, 25);
    EXPECT_EQ(p->GetObjCount(), c.lObjects) << c.lAnzahl;
    InTask([&] {
      EXPECT_EQ(p->Init(), 0);
      m_vContr.clear();
    });
    // Each input made says that it has no group.
    EXPECT_EQ(Messages().size(), static_cast<size_t>(c.lObjects)) << c.lAnzahl;
  }
  auto* pG = Contr<CL_Tb6InGContr>(0, kInG, 19);
  InTask([&] { EXPECT_EQ(pG->Init(), 0); });
  for (int32_t m = 0; m < 4; ++m) EXPECT_EQ(pG->GetOutputStartValue(m), CL_Tb6IOBasisContr::kNoStart);
  EXPECT_TRUE(Messages().empty());
}

TEST_F(Tb6InTest, SetParAddrPutsConsecutiveObjectsOnConsecutiveBits) {
  CL_Tb6InContr* pIn = Contr<CL_Tb6InContr>(16, kIn, 25);
  uint8_t auc[4] = {};
  const CL_Tb6IOBasisContr::S_Tb6ParAddr astRows[] = {
      {auc, 2, 3, 1},
      // From bit 6 on the run crosses into the next byte.
      {auc + 2, 6, 4, 5},
  };
  InTask([&] { EXPECT_EQ(pIn->SetParAddr(astRows, 2), 0); });
  struct Case {
    int32_t lNr;
    uint8_t* puc;
    int32_t lBit;
  };
  for (const Case& c : {Case{1, auc, 2}, Case{2, auc, 3}, Case{3, auc, 4}, Case{5, auc + 2, 6}, Case{6, auc + 2, 7},
                        Case{7, auc + 3, 0}, Case{8, auc + 3, 1}}) {
    CL_Kel7Par* p = pIn->Objekt(c.lNr - 1)->ErmittleParInstanz(ValueOf(c.lNr));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GibParAdr(), c.puc) << c.lNr;
    EXPECT_EQ(p->GibBitnummer(), c.lBit) << c.lNr;
  }
  auc[3] = 0x02;
  EXPECT_EQ(Read<uint8_t>(pIn, ValueOf(8)), 1);
  EXPECT_EQ(Read<uint8_t>(pIn, ValueOf(7)), 0);
  // Untouched: object 4 keeps its own storage.
  EXPECT_NE(pIn->Objekt(3)->ErmittleParInstanz(ValueOf(4))->GibParAdr(), static_cast<void*>(auc));
}

TEST_F(Tb6InTest, TheShowsPrintTheModulesAndTheObjects) {
  CL_Tb6InContr* pIn = Contr<CL_Tb6InContr>(17, kIn, 25);
  InTask([&] { pIn->SetBusAddr2Obj(); });
  testing::internal::CaptureStdout();
  InTask([&] { pIn->CL_Tb6IOBasisContr::Show(); });
  const std::string s = testing::internal::GetCapturedStdout();
  EXPECT_EQ(s.rfind("CL_Tb6IOBasisContr::Show\n---", 0), 0u) << s;
  for (const char* pc : {"GetOutputStartValue(0) = 0x0\n", "GetOutputStartValue(1) = 0x10\n",
                         "GetOutputStartValue(3) = 0x5f5e0ff\n", "GetOutputStopValue(1) = 0x10\n"})
    EXPECT_NE(s.find(pc), std::string::npos) << pc << s;
  EXPECT_LT(s.find("GetOutputStartValue(3)"), s.find("GetOutputStopValue(0)")) << s;

  InTask([&] { m_vContr.clear(); });
  testing::internal::CaptureStdout();
  Tb6InShow();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "g_pTb6InContr = 0\n");
}

// Inputs 1 to 16 below the group of the terminal at bus address 1, 17 to
// 20 below the group of the terminal at 3, and a group on a virtual
// terminal.
TEST_F(Tb6InTest, TheInputsReadTheirTerminalsLinesAfterTheStartUp) {
  std::vector<CL_TolbusVq5Dio*> vT = Terminals({1, 3, 100});
  CL_Tb6InContr* pIn = Contr<CL_Tb6InContr>(20, kIn, 25);
  CL_Tb6InGContr* pG = Contr<CL_Tb6InGContr>(3, kInG, 19);
  for (int32_t g = 0; g < 3; ++g) Parent(pG->Objekt(g), vT[g]);
  for (int32_t k = 1; k <= 20; ++k) Parent(pIn->Objekt(k - 1), pG->Objekt(k <= 16 ? 0 : 1));

  // Before the start-up both read their own storage.
  g_ulSimTolbusInAddress = 1;
  g_ulSimTolbusIn = 0x0020;
  Cycles();
  EXPECT_EQ(Read<uint8_t>(pIn, ValueOf(6)), 0);
  EXPECT_EQ(Read<uint16_t>(pG, Bit0_15Of(1)), 0);

  StartUp();
  ASSERT_EQ(vT[0]->GetState(), VQ_STATE_OPERATIONAL);
  Cycles();
  EXPECT_EQ(Read<uint8_t>(pIn, ValueOf(6)), 1);
  EXPECT_EQ(Read<uint8_t>(pIn, ValueOf(5)), 0);
  EXPECT_EQ(Read<uint8_t>(pIn, ValueOf(7)), 0);
  EXPECT_EQ(Read<uint16_t>(pG, Bit0_15Of(1)), 0x0020);
  // The other terminal's first line is input 17's.
  EXPECT_EQ(Read<uint8_t>(pIn, ValueOf(17)), 0);
  g_ulSimTolbusInAddress = 3;
  g_ulSimTolbusIn = 0x0001;
  Cycles();
  EXPECT_EQ(Read<uint8_t>(pIn, ValueOf(17)), 1);
  EXPECT_EQ(Read<uint8_t>(pIn, ValueOf(1)), 0);
  EXPECT_EQ(Read<uint16_t>(pG, Bit0_15Of(2)), 0x0001);
  // The simulator drives one terminal's lines: the first one's are off
  // now, and the next bus cycles say so.
  EXPECT_EQ(Read<uint8_t>(pIn, ValueOf(6)), 0);
  EXPECT_EQ(Read<uint16_t>(pG, Bit0_15Of(1)), 0);
  // The virtual terminal's group lies in its memory buffer.
  EXPECT_TRUE(static_cast<CL_Tb6InG*>(pG->Objekt(2))->IsBound());
  EXPECT_EQ(Read<uint16_t>(pG, Bit0_15Of(3)), 0);

  struct Case {
    int32_t lNr, lBusAddr;
  };
  for (const Case& c : {Case{1, 1}, Case{16, 1}, Case{17, 3}, Case{20, 3}})
    EXPECT_EQ(pIn->GetBusAddr(c.lNr), c.lBusAddr) << c.lNr;
  EXPECT_EQ(pG->GetBusAddr(3), 100);
  EXPECT_TRUE(Messages().empty());
}

// A broken chain leaves the object on its own storage and says once
// which link is missing.
TEST_F(Tb6InTest, ABrokenChainIsReportedOnceAndLeavesTheObjectUnbound) {
  std::vector<CL_TolbusVq5Dio*> vT = Terminals({1});
  CL_Tb6InContr* pIn = Contr<CL_Tb6InContr>(16, kIn, 25);
  CL_Tb6InGContr* pG = Contr<CL_Tb6InGContr>(2, kInG, 19);
  Parent(pG->Objekt(0), vT[0]);
  // Group 2 hangs below no terminal; input 1 below no group; input 2
  // below the group without terminal; input 3 below the sound group.
  Parent(pIn->Objekt(1), pG->Objekt(1));
  Parent(pIn->Objekt(2), pG->Objekt(0));
  g_ulSimTolbusInAddress = 1;
  g_ulSimTolbusIn = 0xFFFF;
  StartUp();
  Cycles();
  EXPECT_EQ(Read<uint8_t>(pIn, ValueOf(3)), 1);
  for (int32_t k : {1, 2}) {
    EXPECT_EQ(Read<uint8_t>(pIn, ValueOf(k)), 0) << k;
    EXPECT_FALSE(static_cast<CL_Tb6In*>(pIn->Objekt(k - 1))->IsBound()) << k;
  }
  EXPECT_EQ(Read<uint16_t>(pG, Bit0_15Of(2)), 0);
  const std::vector<std::string> v = Messages();
  for (const std::string& s : {"307:" + std::to_string(Tb6ObjLogAdr(0x32, 1)) + ":VQIN 1: no group",
                               "307:" + std::to_string(Tb6ObjLogAdr(0x32, 2)) + ":VQIN 2: no terminal",
                               "307:" + std::to_string(Tb6ObjLogAdr(0x2D, 2)) + ":VQING 2: no terminal"}) {
    int n = 0;
    for (const std::string& m : v) n += m == s;
    EXPECT_EQ(n, 1) << s;
  }
  // Inputs 4 to 16 have no group either: one message each, and no more
  // at a second start-up.
  EXPECT_EQ(v.size(), 16u);
  InTask([&] {
    pIn->Init();
    pG->Init();
  });
  EXPECT_TRUE(Messages().empty());
}

}  // namespace
