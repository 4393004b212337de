// The multi-input sum encoders and their inputs on their own: the geared
// sum with its carried remainders, the enable flags, the gears, the units
// per second by source type, the binding by address, start-up with its
// slots and the shell dumps. Virtual encoders are the real ones; the
// device side's sources are doubles behind their hooks.
#include "SumMEnc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Diag.h"
#include "Global.h"
#include "GlobalDebug.h"
#include "Kel7Identifizierbar.h"
#include "Kel7StringPar.h"
#include "LogGeb.h"
#include "LogGebContr.h"
#include "SumMEncContr.h"
#include "SumMEncIn.h"
#include "SumMEncInContr.h"
#include "VirtGeb.h"
#include "VirtGebContr.h"
#include "msgQLib.h"

namespace {

enum : int { kVelocity = 1, kEnable = 1, kInObject = 2, kGearIn = 3, kGearOut = 4, kInVelocity = 5 };

double ReadD(CL_Kel7ObjMitPar& o, int lPar) {
  double d = -1.0;
  EXPECT_EQ(0, o.LesePar(lPar, &d)) << lPar;
  return d;
}
int32_t ReadL(CL_Kel7ObjMitPar& o, int lPar) {
  int32_t l = -12345;
  EXPECT_EQ(0, o.LesePar(lPar, &l)) << lPar;
  return l;
}
std::string ReadS(CL_Kel7ObjMitPar& o, int lPar) {
  char ac[64] = {};
  EXPECT_EQ(0, o.LesePar(lPar, ac)) << lPar;
  return ac;
}
int32_t WriteB(CL_Kel7ObjMitPar& o, int lPar, uint8_t uc) { return o.SchreibPar(lPar, &uc); }
int32_t WriteL(CL_Kel7ObjMitPar& o, int lPar, int32_t l) { return o.SchreibPar(lPar, &l); }

int32_t SumAdr(int i) { return 0x54000000 | ((i + 1) << 16); }
int32_t InAdr(int i) { return 0x55000000 | ((i + 1) << 16); }
int32_t VEncAdr(int i) { return 0x0B000000 | ((i + 1) << 16); }

// nVirt virtual encoders, nSum multi-input sum encoders and one input per
// entry of aParent (the sum encoder's index, -1 for none). StartUp runs
// phases 0 and 2 as the registry does.
struct Bench {
  Bench(int nVirt, int nSum, std::vector<int> aParent)
      : vg(nVirt), sm(nSum), si(static_cast<int32_t>(aParent.size())) {
    vg.Init();
    for (size_t i = 0; i < aParent.size(); i++)
      if (aParent[i] >= 0) si.At(static_cast<int32_t>(i))->SetObjParent(sm.At(aParent[i]));
  }
  void StartUp() {
    EXPECT_EQ(0, sm.InitAfterNewObject());
    EXPECT_EQ(0, si.InitAfterSetFatherObject());
  }
  CL_SumMEnc& Sum(int i = 0) { return *sm.At(i); }
  CL_SumMEncIn& In(int i) { return *si.At(i); }
  int32_t& Word(int iVirt) { return g_pVirtGeb[iVirt]->m_lVelocity24p8; }
  int32_t Bind(int iIn, int32_t lAdr) { return si.SetSMEncIn(InAdr(iIn), lAdr); }

  CL_VirtGebContr vg;
  CL_SumMEncContr sm;
  CL_SumMEncInContr si;
};

// What a refused binding must leave as it was.
struct SlotState {
  int32_t* plWord;
  CL_SumMEncIn* pIn;
  uint32_t ulType;
  void* pvMaster;
  uint8_t ucEnable;
  int32_t lGearIn, lGearOut, lRemainder;
  std::string sInObject;
  bool operator==(const SlotState&) const = default;
};
SlotState StateOf(Bench& b, int iIn) {
  CL_SumMEnc& s = b.Sum();
  const int i = b.In(iIn).m_lIndex;
  return {s.m_AplMEncVelocitySource[i], s.m_pCLSumMEncInInstance[i], s.m_ulSumMEncInMasterType[i],
          s.m_pvSumMEncInMaster[i],     s.m_AbEnable[i],             s.m_AlGearIn[i],
          s.m_AlGearOut[i],             s.m_AlRemainder[i],          ReadS(b.In(iIn), kInObject)};
}

// Doubles of the device side's sources: one object per kind, found at
// instance 1 of its type, converting by a factor of its own.
struct DeviceSource {
  int32_t lWord = 0;
  double dFactor = 1.0;
};
DeviceSource g_phy, g_inc, g_axis;
bool g_bAxisHasDrive = true;

struct DeviceSources {
  DeviceSources() {
    CL_SumMEnc::m_pfnFindPhyGeb = +[](int32_t l, S_SumMEncSource* p) { return Find(l, 0x0C, &g_phy, p); };
    CL_SumMEnc::m_pfnFindIncIn = +[](int32_t l, S_SumMEncSource* p) { return Find(l, 0x27, &g_inc, p); };
    CL_SumMEnc::m_pfnFindAxis = +[](int32_t l, S_SumMEncSource* p) {
      const uint32_t ulTyp = static_cast<uint32_t>(l) >> 24;
      if (!Find(l, ulTyp == 0x84 || ulTyp == 0x97 || ulTyp == 0x66 ? ulTyp : 0, &g_axis, p)) return false;
      if (!g_bAxisHasDrive) p->plWord = nullptr;
      return true;
    };
    CL_SumMEnc::m_pfnPhyGebToUnits = &ToUnits;
    CL_SumMEnc::m_pfnIncInToUnits = &ToUnits;
    CL_SumMEnc::m_pfnAxisToUnits = +[](void* pv, int32_t l) { return g_bAxisHasDrive ? ToUnits(pv, l) : 0.0; };
  }
  ~DeviceSources() {
    CL_SumMEnc::m_pfnFindPhyGeb = nullptr;
    CL_SumMEnc::m_pfnFindIncIn = nullptr;
    CL_SumMEnc::m_pfnFindAxis = nullptr;
    CL_SumMEnc::m_pfnPhyGebToUnits = nullptr;
    CL_SumMEnc::m_pfnIncInToUnits = nullptr;
    CL_SumMEnc::m_pfnAxisToUnits = nullptr;
    g_bAxisHasDrive = true;
  }
  static bool Find(int32_t lLogAdr, uint32_t ulTyp, DeviceSource* pSrc, S_SumMEncSource* p) {
    if ((static_cast<uint32_t>(lLogAdr) & 0xFFFF0000u) != ((ulTyp << 24) | 0x00010000u)) return false;
    *p = {&pSrc->lWord, pSrc};
    return true;
  }
  static double ToUnits(void* pv, int32_t l) { return l * static_cast<DeviceSource*>(pv)->dFactor; }
};

}  // namespace

// Source word per cycle and gear, and what the slot gives in each cycle.
TEST(SumMEnc, TheGearedSumCarriesItsRemainderExactly) {
  struct Case {
    int32_t lWord, lGearIn, lGearOut;
    std::vector<int32_t> aOutput, aRemainder;
  };
  const Case aCase[] = {
      {1000, 1, 1, {1000, 1000, 1000}, {0, 0, 0}},
      {100, 2, 3, {66, 67, 67, 66, 67, 67}, {2, 1, 0, 2, 1, 0}},
      {256, 1, 3, {85, 85, 86, 85, 85, 86}, {1, 2, 0, 1, 2, 0}},
      {-256, 1, 3, {-85, -85, -86, -85}, {-1, -2, 0, -1}},
      {-100, 2, 3, {-66, -67, -67}, {-2, -1, 0}},
      {7, -1, 2, {-3, -4, -3}, {-1, 0, -1}},
  };
  for (const Case& c : aCase) {
    SCOPED_TRACE(::testing::Message() << c.lWord << " at " << c.lGearIn << "/" << c.lGearOut);
    Bench b(1, 1, {0});
    b.StartUp();
    ASSERT_EQ(0, b.Bind(0, VEncAdr(0)));
    ASSERT_EQ(0, WriteL(b.In(0), kGearIn, c.lGearIn));
    ASSERT_EQ(0, WriteL(b.In(0), kGearOut, c.lGearOut));
    b.Word(0) = c.lWord;
    for (size_t i = 0; i < c.aOutput.size(); i++) {
      b.sm.Cycle();
      EXPECT_EQ(c.aOutput[i], b.Sum().m_lVelocityOutput) << "cycle " << i;
      EXPECT_EQ(c.aRemainder[i], b.Sum().m_AlRemainder[0]) << "cycle " << i;
      EXPECT_EQ(c.lWord, b.Sum().m_AlMEncVelocitySource[0]);
    }
  }
}

TEST(SumMEnc, TheSumSaturatesAtTwoBillionEvenPastSixtyFourBits) {
  struct Slot {
    int32_t lWord, lGearIn;
  };
  struct Case {
    const char* pcName;
    std::vector<Slot> aSlot;
    int32_t lExpected;
  };
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  const Case aCase[] = {
      {"two slots above", {{1500000000, 1}, {1500000000, 1}}, 2000000000},
      {"two slots below", {{-1500000000, 1}, {-1500000000, 1}}, -2000000000},
      {"exactly the limit", {{1000000000, 1}, {1000000000, 1}}, 2000000000},
      {"one below the limit", {{1000000000, 1}, {999999999, 1}}, 1999999999},
      // Three products near 2^62 pass the 64-bit range: the sum must not
      // wrap to the other sign.
      {"three huge products", {{kMax, kMax}, {kMax, kMax}, {kMax, kMax}}, 2000000000},
      {"three huge negative products", {{-kMax, kMax}, {-kMax, kMax}, {-kMax, kMax}}, -2000000000},
      {"huge products cancelling", {{kMax, kMax}, {kMax, kMax}, {-kMax, kMax}, {-kMax, kMax}, {5, 1}}, 5},
  };
  for (const Case& c : aCase) {
    SCOPED_TRACE(c.pcName);
    const int n = static_cast<int>(c.aSlot.size());
    Bench b(n, 1, std::vector<int>(n, 0));
    b.StartUp();
    for (int i = 0; i < n; i++) {
      ASSERT_EQ(0, b.Bind(i, VEncAdr(i)));
      ASSERT_EQ(0, WriteL(b.In(i), kGearIn, c.aSlot[i].lGearIn));
      b.Word(i) = c.aSlot[i].lWord;
    }
    b.sm.Cycle();
    EXPECT_EQ(c.lExpected, b.Sum().m_lVelocityOutput);
  }
}

TEST(SumMEnc, OnlyAFlagOfExactlyOneCountsAndADisabledSlotKeepsItsRemainder) {
  Bench b(2, 1, {0, 0});
  b.StartUp();
  ASSERT_EQ(0, b.Bind(0, VEncAdr(0)));
  ASSERT_EQ(0, b.Bind(1, VEncAdr(1)));
  ASSERT_EQ(0, WriteL(b.In(0), kGearOut, 3));
  b.Word(0) = 256;
  b.Word(1) = 134217;
  b.sm.Cycle();
  ASSERT_EQ(85 + 134217, b.Sum().m_lVelocityOutput);
  ASSERT_EQ(1, b.Sum().m_AlRemainder[0]);
  ASSERT_GT(ReadD(b.In(0), kInVelocity), 0.0);
  for (uint8_t uc : {uint8_t{2}, uint8_t{0}}) {
    SCOPED_TRACE(static_cast<int>(uc));
    ASSERT_EQ(0, WriteB(b.In(0), kEnable, uc));
    EXPECT_EQ(uc, b.Sum().m_AbEnable[0]);
    b.Word(0) = 999;
    b.sm.Cycle();
    EXPECT_EQ(134217, b.Sum().m_lVelocityOutput);
    EXPECT_EQ(0.0, ReadD(b.In(0), kInVelocity));
    EXPECT_EQ(1, b.Sum().m_AlRemainder[0]);
    EXPECT_EQ(256, b.Sum().m_AlMEncVelocitySource[0]) << "a disabled slot is not read";
  }
  // On again, the carried remainder goes on: 1 + 0 (999 / 3 is exact).
  ASSERT_EQ(0, WriteB(b.In(0), kEnable, 1));
  b.sm.Cycle();
  EXPECT_EQ(333 + 134217, b.Sum().m_lVelocityOutput);
  EXPECT_EQ(1, b.Sum().m_AlRemainder[0]);
}

TEST(SumMEnc, GearOutClearsTheRemainderGearInKeepsItAndOnlyGearOutIsRangeChecked) {
  Bench b(1, 1, {0});
  b.StartUp();
  ASSERT_EQ(0, b.Bind(0, VEncAdr(0)));
  ASSERT_EQ(0, WriteL(b.In(0), kGearOut, 3));
  b.Word(0) = 256;
  b.sm.Cycle();
  b.sm.Cycle();
  ASSERT_EQ(2, b.Sum().m_AlRemainder[0]);
  // Beyond the limits a programming system shows: stored as written.
  ASSERT_EQ(0, WriteL(b.In(0), kGearIn, 2000000000));
  EXPECT_EQ(2000000000, b.Sum().m_AlGearIn[0]);
  EXPECT_EQ(2000000000, ReadL(b.In(0), kGearIn));
  EXPECT_EQ(2, b.Sum().m_AlRemainder[0]);
  ASSERT_EQ(0, WriteL(b.In(0), kGearIn, 1));
  EXPECT_EQ(2, b.Sum().m_AlRemainder[0]);
  for (int32_t l : {0, -1, 1000000000, std::numeric_limits<int32_t>::min()}) {
    SCOPED_TRACE(l);
    EXPECT_EQ(-103, WriteL(b.In(0), kGearOut, l));
    EXPECT_EQ(3, b.In(0).m_lGearOut);
    EXPECT_EQ(3, b.Sum().m_AlGearOut[0]);
    EXPECT_EQ(2, b.Sum().m_AlRemainder[0]);
  }
  ASSERT_EQ(0, WriteL(b.In(0), kGearOut, 999999999));
  EXPECT_EQ(999999999, b.Sum().m_AlGearOut[0]);
  EXPECT_EQ(0, b.Sum().m_AlRemainder[0]);
  EXPECT_EQ(999999999, ReadL(b.In(0), kGearOut));
  // The slot itself takes no denominator the cycle cannot divide by.
  b.Sum().Set_GearOut(0, 0);
  b.Sum().Set_GearOut(-5, 0);
  EXPECT_EQ(999999999, b.Sum().m_AlGearOut[0]);
  // Slots outside the table are left alone.
  b.Sum().Set_GearIn(9, -1);
  b.Sum().Set_GearOut(9, SMENCIN_SLOT_ANZ);
  b.Sum().Set_Enable(1, SMENCIN_SLOT_ANZ);
  EXPECT_EQ(-1, b.Sum().SetMasterRef(VEncAdr(0), &b.In(0), SMENCIN_SLOT_MAX)) << "the slot no cycle reads";
  EXPECT_EQ(&b.Sum().m_lDummyMaster, b.Sum().m_AplMEncVelocitySource[SMENCIN_SLOT_MAX]);
}

TEST(SumMEnc, UnitsPerSecondByTheSourcesType) {
  DeviceSources dev;
  Bench b(1, 2, {0, 0, 0, 0, 1});
  b.StartUp();
  // Virtual encoder: 134217 of 134217.728 per revolution, 360 per turn.
  ASSERT_EQ(0, b.Bind(0, VEncAdr(0)));
  ASSERT_EQ(0, WriteL(b.In(0), kGearOut, 2));
  b.Word(0) = 134217;
  // The device side, each through its own conversion.
  g_phy = {100, 0.5};
  g_inc = {200, 0.25};
  g_axis = {300, 2.0};
  ASSERT_EQ(0, b.Bind(1, 0x0C010000));
  ASSERT_EQ(0, b.Bind(2, 0x27010000));
  ASSERT_EQ(0, b.Bind(3, 0x84010000));
  // The second sum encoder follows the first: its unit velocity, not a
  // conversion of the word.
  ASSERT_EQ(0, b.Bind(4, SumAdr(0)));
  ASSERT_EQ(0, WriteL(b.In(4), kGearIn, 3));
  b.sm.Cycle();
  EXPECT_NEAR(359.998, ReadD(b.In(0), kInVelocity), 0.0005) << "not geared";
  EXPECT_EQ(50.0, ReadD(b.In(1), kInVelocity));
  EXPECT_EQ(50.0, ReadD(b.In(2), kInVelocity));
  EXPECT_EQ(600.0, ReadD(b.In(3), kInVelocity));
  const double dFirst = ReadD(b.Sum(0), kVelocity);
  EXPECT_NEAR(179.999 + 50.0 + 50.0 + 600.0, dFirst, 0.0005);
  EXPECT_EQ(dFirst, ReadD(b.In(4), kInVelocity));
  EXPECT_EQ(3.0 * dFirst, ReadD(b.Sum(1), kVelocity));
  EXPECT_EQ(3 * b.Sum(0).m_lVelocityOutput, b.Sum(1).m_lVelocityOutput);

  // An axis without drive: bound, word 0, 0.0.
  g_bAxisHasDrive = false;
  ASSERT_EQ(0, b.Bind(3, 0x97010000));
  b.sm.Cycle();
  EXPECT_EQ(0.0, ReadD(b.In(3), kInVelocity));
  EXPECT_EQ(0x97000000u, b.Sum().m_ulSumMEncInMasterType[3]);
  EXPECT_EQ(&b.Sum().m_lDummyMaster, b.Sum().m_AplMEncVelocitySource[3]);
  EXPECT_EQ(0.0, b.Sum().ConvertVelocity_24p8_to_UnitsSec(300, 3));
  // Slots beyond the table and slots without source convert to 0.0.
  EXPECT_EQ(0.0, b.Sum().ConvertVelocity_24p8_to_UnitsSec(300, 40));
  EXPECT_EQ(0.0, b.Sum().ConvertVelocity_24p8_to_UnitsSec(300, 20));
  // A virtual encoder whose factors are not set yet has no unit: 0.0,
  // not a division by zero.
  g_pVirtGeb[0]->m_fVelocityFactor = 0.0f;
  b.sm.Cycle();
  EXPECT_EQ(0.0, ReadD(b.In(0), kInVelocity));
}

TEST(SumMEnc, BindingByAddressAndWhatARefusalLeaves) {
  DeviceSources dev;
  Bench b(2, 1, {0, 0});
  b.StartUp();
  ASSERT_EQ(0, b.Bind(0, VEncAdr(1)));
  ASSERT_EQ(0, WriteL(b.In(0), kGearOut, 3));
  ASSERT_EQ(0, WriteL(b.In(0), kGearIn, 2));
  b.Word(1) = 100;
  b.sm.Cycle();
  ASSERT_EQ(2, b.Sum().m_AlRemainder[0]);
  ASSERT_EQ(0, WriteB(b.In(0), kEnable, 7));
  EXPECT_EQ(&b.Word(1), b.Sum().m_AplMEncVelocitySource[0]);
  EXPECT_EQ(g_pVirtGeb[1], b.Sum().m_pvSumMEncInMaster[0]);
  EXPECT_EQ(&b.In(0), b.Sum().m_pCLSumMEncInInstance[0]);
  EXPECT_EQ(0x0B000000u, b.Sum().m_ulSumMEncInMasterType[0]);
  // As a bound source would have named it.
  b.In(0).m_pInObject->SchreibPar(const_cast<char*>("VEnc2"));

  const SlotState before = StateOf(b, 0);
  // Types that are no source, sources not found, the input's own kind.
  for (uint32_t ulSrc : {0x0D010000u, 0x21010000u, 0x55010000u, 0x0B030000u, 0x0B000000u, 0x0C020000u, 0x27020000u,
                         0x84020000u, 0x66020000u, 0x54020000u, 0x54000000u, 0x7F010000u}) {
    const int32_t lSrc = static_cast<int32_t>(ulSrc);
    SCOPED_TRACE(::testing::Message() << std::hex << lSrc);
    EXPECT_EQ(-2, b.Bind(0, lSrc));
    EXPECT_EQ(before, StateOf(b, 0));
  }
  // No such input, or an address of another type.
  for (int32_t lIn : {0x55030000, 0x55000000, 0x22010000, 0x54010000, 0}) {
    SCOPED_TRACE(::testing::Message() << std::hex << lIn);
    EXPECT_EQ(-1, b.si.SetSMEncIn(lIn, VEncAdr(0)));
    EXPECT_EQ(before, StateOf(b, 0));
  }

  // A new source keeps gear, remainder and flag.
  ASSERT_EQ(0, b.Bind(0, 0x66010000));
  EXPECT_EQ(&g_axis.lWord, b.Sum().m_AplMEncVelocitySource[0]);
  EXPECT_EQ(0x66000000u, b.Sum().m_ulSumMEncInMasterType[0]);
  EXPECT_EQ(7, b.Sum().m_AbEnable[0]);
  EXPECT_EQ(2, b.Sum().m_AlGearIn[0]);
  EXPECT_EQ(3, b.Sum().m_AlGearOut[0]);
  EXPECT_EQ(2, b.Sum().m_AlRemainder[0]);
  EXPECT_EQ("", ReadS(b.In(0), kInObject)) << "no registry names nothing";

  // Address 0 unbinds: the slot reads the dummy word and converts to 0.0.
  ASSERT_EQ(0, WriteB(b.In(0), kEnable, 1));
  ASSERT_EQ(0, b.Bind(0, 0));
  EXPECT_EQ(&b.Sum().m_lDummyMaster, b.Sum().m_AplMEncVelocitySource[0]);
  EXPECT_EQ(nullptr, b.Sum().m_pvSumMEncInMaster[0]);
  EXPECT_EQ(0u, b.Sum().m_ulSumMEncInMasterType[0]);
  EXPECT_EQ(&b.In(0), b.Sum().m_pCLSumMEncInInstance[0]);
  b.sm.Cycle();
  EXPECT_EQ(0, b.Sum().m_AlMEncVelocitySource[0]);
  EXPECT_EQ(0.0, ReadD(b.In(0), kInVelocity));
  EXPECT_EQ(0.0, ReadD(b.Sum(), kVelocity));
  EXPECT_EQ(0, b.Sum().m_lDummyMaster);
}

TEST(SumMEnc, TheIecEntryNeedsTheInputController) {
  const S_LogicalAddress stIn = CL_Kel7Identifizierbar::LogAdrToStLogicalAddress(InAdr(0));
  const S_LogicalAddress stSrc = CL_Kel7Identifizierbar::LogAdrToStLogicalAddress(VEncAdr(0));
  EXPECT_EQ(-1, CL_SumMEncInContr::IecSetSMEncIn(stIn, stSrc));
  Bench b(1, 1, {0});
  b.StartUp();
  EXPECT_EQ(0, CL_SumMEncInContr::IecSetSMEncIn(stIn, stSrc));
  EXPECT_EQ(&b.Word(0), b.Sum().m_AplMEncVelocitySource[0]);
  EXPECT_EQ(-2, CL_SumMEncInContr::IecSetSMEncIn(stIn, CL_Kel7Identifizierbar::LogAdrToStLogicalAddress(0x0D010000)));
}

// The registry admits 32 inputs below one sum encoder; only 31 slots are
// summed. The 32nd must not answer 0 for a binding that never counts.
TEST(SumMEnc, TheThirtySecondInputGetsNoSlotAndItsBindingIsRefused) {
  Bench b(1, 1, std::vector<int>(32, 0));
  b.StartUp();
  for (int i = 0; i < 31; i++) EXPECT_EQ(i, b.In(i).m_lIndex);
  EXPECT_EQ(31, b.Sum().m_lActInputs);
  CL_SumMEncIn& last = b.In(31);
  EXPECT_EQ(-1, last.m_lIndex);
  EXPECT_EQ(-1, b.Sum().GetNextFreeIndex());
  EXPECT_EQ(31, b.Sum().m_lActInputs);
  EXPECT_EQ(-1, b.Bind(31, VEncAdr(0)));
  EXPECT_EQ(&b.Sum().m_lDummyMaster, b.Sum().m_AplMEncVelocitySource[31]);
  EXPECT_EQ(nullptr, b.Sum().m_pCLSumMEncInInstance[30]);
  // Its writes are only stored.
  ASSERT_EQ(0, WriteB(last, kEnable, 1));
  ASSERT_EQ(0, WriteL(last, kGearIn, 5));
  ASSERT_EQ(0, WriteL(last, kGearOut, 7));
  EXPECT_EQ(5, last.m_lGearIn);
  EXPECT_EQ(7, last.m_lGearOut);
  EXPECT_EQ(0, b.Sum().m_AbEnable[31]);
  EXPECT_EQ(1, b.Sum().m_AlGearIn[31]);
  EXPECT_EQ(1, b.Sum().m_AlGearOut[31]);
  for (int i = 0; i < 31; i++) {
    EXPECT_EQ(1, b.Sum().m_AlGearIn[i]) << i;
    EXPECT_EQ(1, b.Sum().m_AbEnable[i]) << i;
  }
  // Slot 30, the last that is summed, does count.
  ASSERT_EQ(0, b.Bind(30, VEncAdr(0)));
  b.Word(0) = 42;
  b.sm.Cycle();
  EXPECT_EQ(42, b.Sum().m_lVelocityOutput);
}

TEST(SumMEnc, AnInputWithoutSumEncoderTakesNoSlotAndChangesNone) {
  Bench b(1, 1, {-1, 0});
  // A father that is no multi-input sum encoder counts as none.
  b.In(0).SetObjParent(g_pVirtGeb[0]);
  b.StartUp();
  EXPECT_EQ(-1, b.In(0).m_lIndex);
  EXPECT_EQ(0, b.In(1).m_lIndex);
  EXPECT_EQ(nullptr, b.In(0).GetSumMEnc());
  EXPECT_EQ(-1, b.Bind(0, VEncAdr(0)));
  EXPECT_EQ(-1, b.Bind(0, 0));
  ASSERT_EQ(0, WriteB(b.In(0), kEnable, 0));
  ASSERT_EQ(0, WriteL(b.In(0), kGearIn, 9));
  ASSERT_EQ(0, WriteL(b.In(0), kGearOut, 9));
  EXPECT_EQ(0, b.In(0).m_bEnable);
  EXPECT_EQ(1, b.Sum().m_AbEnable[0]);
  EXPECT_EQ(1, b.Sum().m_AlGearIn[0]);
  EXPECT_EQ(1, b.Sum().m_AlGearOut[0]);
  EXPECT_EQ(nullptr, b.Sum().m_pCLSumMEncInInstance[0]);
}

TEST(SumMEnc, StartUpGivesSlotsInInstanceOrderWithTheValuesAlreadyWritten) {
  Bench b(1, 2, {1, 0, 1, 0});
  // Written before the slots are taken: in force once they are.
  ASSERT_EQ(0, WriteB(b.In(2), kEnable, 0));
  ASSERT_EQ(0, WriteL(b.In(2), kGearIn, -1));
  EXPECT_EQ(0, b.Sum(0).m_lActInputs);
  b.sm.Cycle();
  EXPECT_EQ(0, b.Sum(0).m_lVelocityOutput);
  b.StartUp();
  EXPECT_EQ(0, b.In(0).m_lIndex);
  EXPECT_EQ(0, b.In(1).m_lIndex);
  EXPECT_EQ(1, b.In(2).m_lIndex);
  EXPECT_EQ(1, b.In(3).m_lIndex);
  EXPECT_EQ(2, b.Sum(0).m_lActInputs);
  EXPECT_EQ(2, b.Sum(1).m_lActInputs);
  EXPECT_EQ(1, b.Sum(1).m_AbEnable[0]);
  EXPECT_EQ(0, b.Sum(1).m_AbEnable[1]);
  EXPECT_EQ(-1, b.Sum(1).m_AlGearIn[1]);
  // A second phase 2 takes nothing more.
  EXPECT_EQ(0, b.si.InitAfterSetFatherObject());
  EXPECT_EQ(2, b.Sum(1).m_lActInputs);
  EXPECT_EQ(0, b.In(1).m_lIndex);
}

TEST(SumMEnc, ALogicalEncoderCouplesToTheSumEncodersWord) {
  Bench b(1, 1, {0});
  b.StartUp();
  CL_LogGebContr lg(1);
  lg.Init();
  CL_LogGeb& g = *g_pLogGeb[0];
  ASSERT_EQ(0, g.SetMasterEncoder(SumAdr(0)));
  EXPECT_EQ(&b.Sum().m_lVelocityOutput, g.m_plMasterVelocity);
  EXPECT_EQ(&g.m_sNoMasterEncSource, g.m_pMasterEncSource);
  EXPECT_EQ(nullptr, g.m_pMasterDrive);
  EXPECT_EQ(-2, g.SetMasterEncoder(SumAdr(1)));
  EXPECT_EQ(&b.Sum().m_lVelocityOutput, g.m_plMasterVelocity) << "a refused master leaves the old one";
  ASSERT_EQ(0, g.SetMasterEncoder(0));
  EXPECT_EQ(&g.m_lNoMasterVelocity, g.m_plMasterVelocity);
}

TEST(SumMEnc, ShellDumps) {
  testing::internal::CaptureStdout();
  EXPECT_EQ(-1, ShowSumMEnc());
  EXPECT_EQ(-1, ShowSumMEncIn());
  EXPECT_EQ("No g_pSumMEncContr!\nNo g_pSumMEncInContr!\n", testing::internal::GetCapturedStdout());

  Bench b(1, 1, {0, 0});
  b.StartUp();
  ASSERT_EQ(0, WriteL(b.In(1), kGearIn, -1));
  ASSERT_EQ(0, b.Bind(0, VEncAdr(0)));
  b.Word(0) = 10;
  b.sm.Cycle();
  testing::internal::CaptureStdout();
  EXPECT_EQ(0, ShowSumMEnc());
  const std::string sSum = testing::internal::GetCapturedStdout();
  for (const char* pc : {"CL_SumMEnc::Show\n", "m_lVelocityOutput = 10\n", "m_lActInputs = 2\n",
                         "m_lDummyMaster = 0\n", "m_AbEnable[1] = 1\n", "m_AlMEncVelocitySource[0] = 10\n",
                         "m_AlGearIn[1] = -1\n", "m_AlGearOut[0] = 1\n", "m_AlRemainder[1] = 0\n",
                         "m_ulSumMEncInMasterType[0] = 0xb000000\n", "m_ulSumMEncInMasterType[1] = 0x0\n",
                         "m_AplMEncVelocitySource[1] = ", "m_pCLSumMEncInInstance[0] = ", "m_pvSumMEncInMaster[0] = "})
    EXPECT_NE(std::string::npos, sSum.find(pc)) << pc << "\n" << sSum;
  EXPECT_EQ(std::string::npos, sSum.find("[2]")) << "only the slots taken";

  testing::internal::CaptureStdout();
  EXPECT_EQ(0, ShowSumMEncIn());
  const std::string sIn = testing::internal::GetCapturedStdout();
  for (const char* pc : {"CL_SumMEncIn::Show\n", "Log Addr = 0x55010000\n", "Log Addr = 0x55020000\n",
                         "Parent Log Addr = 0x54010000\n", "m_lIndex = 0\n", "m_lIndex = 1\n", "m_bEnable = 1\n",
                         "m_pInObject = \n", "m_lGearIn = -1\n", "m_lGearOut = 1\n", "m_dInVelocityUnitsSec = "})
    EXPECT_NE(std::string::npos, sIn.find(pc)) << pc << "\n" << sIn;
}

// Bit 7 of the test switch: console traces of binding and slot writes;
// the debug log has each input's entry to its slot, module 38.
TEST(SumMEnc, TracesOnTheTestSwitchAndTheDebugLog) {
  Bench b(1, 1, {0});
  const MSG_Q_ID pSaved = CL_GlobalDebug::m_pMsgQueue;
  MSG_Q_ID pQueue = msgQCreate(16, sizeof(S_GlobalDebugMsg), MSG_Q_FIFO);
  ASSERT_NE(nullptr, pQueue);
  CL_GlobalDebug::m_pMsgQueue = pQueue;
  CL_GlobalDebug::SetModuleLevel(38, 5, 5);
  CL_GlobalDebug::m_bGlobalDebug = true;
  b.StartUp();
  CL_GlobalDebug::m_bGlobalDebug = false;
  CL_GlobalDebug::SetModuleLevel(38, 5, 0);
  CL_GlobalDebug::m_pMsgQueue = pSaved;
  std::vector<std::string> aLine;
  S_GlobalDebugMsg msg;
  while (msgQReceive(pQueue, reinterpret_cast<char*>(&msg), sizeof msg, NO_WAIT) == static_cast<int>(sizeof msg))
    aLine.push_back(msg.acText);
  msgQDelete(pQueue);
  ASSERT_EQ(1u, aLine.size());
  EXPECT_EQ(0u, aLine[0].find("ENTRY ")) << aLine[0];
  EXPECT_NE(std::string::npos, aLine[0].find("CL_SumMEncIn::InitAfterSetFatherObject")) << aLine[0];

  const uint32_t ulSaved = g_ulKel7TestSwitch;
  testing::internal::CaptureStdout();
  b.Bind(0, 0);
  const std::string sOff = testing::internal::GetCapturedStdout();
  g_ulKel7TestSwitch |= 0x80;
  testing::internal::CaptureStdout();
  b.Bind(0, 0);
  WriteL(b.In(0), kGearOut, 2);
  const std::string sOn = testing::internal::GetCapturedStdout();
  g_ulKel7TestSwitch = ulSaved;
  EXPECT_EQ("", sOff);
  for (const char* pc : {"CL_SumMEnc::SetMasterRef(lMasterId = 0x0", "Dummy als Quelle", "m_AlGearOut[0] = 2\n"})
    EXPECT_NE(std::string::npos, sOn.find(pc)) << pc << "\n" << sOn;
}
