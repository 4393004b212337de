// The object types' records and the controller of the types whose objects
// are all made at start-up.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ObjVerwBasisContr.h"
#include "ObjVerwDescTable.h"
#include "ObjVerwNContr.h"
#include "ObjVerwObjDescSruct.h"
#include "ObjVerwObjektContr.h"
#include "ObjVerwTestObj.h"
#include "ObjVerwTyp.h"

namespace {

// The I/O-module types have controllers but no row of today's table: the
// registry makes them only for a table that lists them.
const std::set<uint32_t> kOhneZeile = {0x41000000, 0x7C000000, 0x7D000000, 0x7E000000, 0x7F000000};

// The registry's own factory, as the image starts (tests may replace it).
const CL_ObjVerwObjektContr::PFN_ERZEUGE_TYP s_pfnErzeugeTyp = CL_ObjVerwObjektContr::m_pfnErzeugeTyp;

class ObjVerwTypTest : public testing::Test {
 protected:
  const S_OBJVERW_CONFIGABLE_OBJECT* Zeile(uint32_t ulCode) const {
    return CL_ObjVerwObjDescSruct::GetConfigableObjectRefFromLogAddr(&m_table.m_all, 0, ulCode);
  }

  S_ObjVerwDescTable m_table;
};

std::vector<const S_ObjVerwTyp*> Typen() {
  std::vector<const S_ObjVerwTyp*> v;
  for (const S_ObjVerwTyp* p : ObjVerwTypen())
    if (p != nullptr) v.push_back(p);
  return v;
}

TEST_F(ObjVerwTypTest, EveryCodeIsARowOfTheTableAndNoCodeIsTwice) {
  const std::vector<const S_ObjVerwTyp*> v = Typen();
  // Every type controller of the image has its record.
  std::multiset<std::string> names;
  for (const S_ObjVerwTyp* p : v) names.insert(p->pcContr);
  for (const char* pc : {"CL_VirtGebContr", "CL_LogGebContr", "CL_SumEncInContr", "CL_SumEncContr", "CL_SumMEncContr",
                         "CL_SumMEncInContr", "CL_CamSwitchGroupContr", "CL_CamTrackContr", "CL_CamSwitchContr",
                         "CL_IOModuleInContr", "CL_IOModuleOutContr", "CL_IOModuleOutGContr", "CL_ObjVerwTestObjContr",
                         "CL_IOAnalogInContr", "CL_IOAnalogOutPCContr"})
    EXPECT_EQ(1u, names.count(pc)) << pc;
  EXPECT_EQ(2u, names.count("CL_IOModuleInGContr"));
  std::set<uint32_t> seen;
  for (const S_ObjVerwTyp* p : v) {
    SCOPED_TRACE(p->pcContr);
    EXPECT_EQ(p->ulTypeCode & 0x00FFFFFFu, 0u) << std::hex << p->ulTypeCode;
    EXPECT_TRUE(seen.insert(p->ulTypeCode).second) << "code 0x" << std::hex << p->ulTypeCode << " twice";
    if (kOhneZeile.count(p->ulTypeCode) == 0)
      EXPECT_NE(nullptr, Zeile(p->ulTypeCode)) << "no row for 0x" << std::hex << p->ulTypeCode;
    else
      EXPECT_EQ(nullptr, Zeile(p->ulTypeCode)) << "0x" << std::hex << p->ulTypeCode << " has a row now";
  }
}

// Made from its row with the row's usual count, a controller answers at
// its code with that many entries; the registry's factory finds it.
TEST_F(ObjVerwTypTest, EachFactoryMakesAControllerAnsweringItsCodeWithItsRowsCount) {
  for (const S_ObjVerwTyp* p : Typen()) {
    SCOPED_TRACE(p->pcContr);
    S_OBJVERW_CONFIGABLE_OBJECT stRow{};
    if (const S_OBJVERW_CONFIGABLE_OBJECT* pZeile = Zeile(p->ulTypeCode)) stRow = *pZeile;
    stRow.ulTypeCode = p->ulTypeCode;
    stRow.ulActualCount = stRow.ulCountMax != 0 ? stRow.ulCountMax : 3;
    std::unique_ptr<CL_Kel7ParZugriffe> pContr(s_pfnErzeugeTyp(stRow));
    ASSERT_NE(nullptr, pContr);
    ASSERT_TRUE(CL_ObjVerwBasisContr::IstContr(pContr.get()));
    EXPECT_EQ(static_cast<int32_t>(p->ulTypeCode), pContr->GibLogAdr());
    EXPECT_EQ(static_cast<int32_t>(stRow.ulActualCount),
              static_cast<CL_ObjVerwBasisContr*>(pContr.get())->GibMaxAnzahl());
  }
}

TEST_F(ObjVerwTypTest, ATypeWithoutRecordGetsNoController) {
  // The Sercos III master's row and the IEC task registry's have none.
  for (uint32_t ulCode : {0x86000000u, 0x20000000u}) {
    SCOPED_TRACE(ulCode);
    ASSERT_NE(nullptr, Zeile(ulCode));
    S_OBJVERW_CONFIGABLE_OBJECT stRow = *Zeile(ulCode);
    stRow.ulActualCount = 1;
    EXPECT_EQ(nullptr, ObjVerwTypVonCode(ulCode));
    EXPECT_EQ(nullptr, s_pfnErzeugeTyp(stRow));
  }
}

// The steps run in this order: the encoders' factors before the parameter
// file writes through them; the sum-encoder inputs take their slots
// before the sums; the switches' enables reach the tracks before the
// tracks apply theirs; the groups last.
TEST_F(ObjVerwTypTest, StartUpStepsRunInTheirOrder) {
  struct Fall {
    E_ObjVerwTypStart eStart;
    std::vector<std::string> vsContr;
  };
  const Fall kFaelle[] = {
      {E_ObjVerwTypStart::NachNeuObjekt, {"CL_LogGebContr", "CL_VirtGebContr"}},
      {E_ObjVerwTypStart::NachSetPar,
       {"CL_SumEncInContr", "CL_SumEncContr", "CL_CamSwitchContr", "CL_CamTrackContr", "CL_CamSwitchGroupContr"}},
  };
  for (const Fall& f : kFaelle) {
    std::vector<const S_ObjVerwTyp*> v;
    for (const S_ObjVerwTyp* p : Typen())
      if (p->eStart == f.eStart) v.push_back(p);
    std::stable_sort(v.begin(), v.end(), [](auto* a, auto* b) { return a->lRang < b->lRang; });
    std::vector<std::string> vs;
    for (const S_ObjVerwTyp* p : v) {
      EXPECT_NE(nullptr, p->pfnStart) << p->pcContr;
      vs.push_back(p->pcContr);
    }
    EXPECT_EQ(f.vsContr, vs);
    for (size_t i = 1; i < v.size(); i++) EXPECT_LT(v[i - 1]->lRang, v[i]->lRang) << v[i]->pcContr;
  }
}

// ---- the controller of the types made at start-up ----

CL_ObjVerwTestObj* g_apTab[4];

class TestNContr : public TC_ObjVerwNContr<CL_ObjVerwTestObj> {
 public:
  static constexpr int32_t kTyp = 0x0E000000;
  // Instances in lOhne cannot run and are left out.
  TestNContr(int32_t lAnzahl, std::set<int32_t> lOhne = {}) : TC_ObjVerwNContr(kTyp, lAnzahl, 4, g_apTab, 4) {
    Anlegen(
        "no memory\n", [this](int32_t lLogAdr, int32_t) { return new CL_ObjVerwTestObj(lLogAdr, this); },
        [&](CL_ObjVerwTestObj*, int32_t l) { return lOhne.count(l + 1) == 0; });
  }
};

TEST(ObjVerwNContr, MakesTheConfiguredCountWithinItsMaximumElseNone) {
  struct Fall {
    int32_t lAnzahl;
    int32_t lGemacht;
  };
  for (const Fall& f : {Fall{0, 0}, Fall{1, 1}, Fall{4, 4}, Fall{5, 0}, Fall{-1, 0}}) {
    SCOPED_TRACE(f.lAnzahl);
    {
      TestNContr c(f.lAnzahl);
      EXPECT_EQ(f.lGemacht, c.GibMaxAnzahl());
      EXPECT_EQ(f.lGemacht - 1, c.GibLetzteObjIndex());
      for (int32_t l = 0; l < 4; l++) {
        CL_Kel7ParZugriffe* p = c.ErmittleInstanzVonLogAdr(TestNContr::kTyp | ((l + 1) << 16));
        EXPECT_EQ(l < f.lGemacht, p != nullptr) << l;
        EXPECT_EQ(l < f.lGemacht ? p : nullptr, g_apTab[l]) << l;
      }
    }
    for (CL_ObjVerwTestObj* p : g_apTab) EXPECT_EQ(nullptr, p);
  }
}

TEST(ObjVerwNContr, AnObjectThatCannotRunIsLeftOutAndTheStepsSkipIt) {
  {
    TestNContr c(4, {2});
    EXPECT_EQ(2, c.GibLetzteObjIndex());
    EXPECT_EQ(nullptr, g_apTab[1]);
    ASSERT_NE(nullptr, g_apTab[0]);
    ASSERT_NE(nullptr, g_apTab[2]);
    std::vector<int32_t> vl;
    c.ForEach([&](CL_ObjVerwTestObj* p) { vl.push_back(p->GibLogAdr()); });
    EXPECT_EQ((std::vector<int32_t>{0x0E010000, 0x0E030000, 0x0E040000}), vl);
    EXPECT_EQ(nullptr, c.Objekt(3));
    EXPECT_EQ(nullptr, c.Objekt(-1));
  }
  for (CL_ObjVerwTestObj* p : g_apTab) EXPECT_EQ(nullptr, p);
}

}  // namespace
