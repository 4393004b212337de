// The sum encoders and their inputs on their own: the sum and its
// velocity, position setting passed down to real logical encoders, the
// connection by address, start-up and the shell lists. The cycle time is
// the registry's (absent means 1 ms).
#include "SumEnc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Diag.h"
#include "EncShow.h"
#include "EncTestCycleTime.h"
#include "Kel7Identifizierbar.h"
#include "LogGeb.h"
#include "LogGebContr.h"
#include "LogGebEngage.h"
#include "PhaseSg.h"
#include "SumEncContr.h"
#include "SumEncIn.h"
#include "SumEncInContr.h"

namespace {

// The first two number the sum encoder's parameters, the others the input's. Both sets start at 1,
// so a number only has meaning together with the object it is read from.
enum : int { kPosition = 1, kVelocity = 2, kEnable = 1, kInObject = 2, kInPosition = 3, kInName = 4 };

double ReadD(CL_Kel7ObjMitPar& o, int lPar) {
  // Preset to a value the tests do not expect, so that a read that leaves the buffer untouched
  // cannot pass for a position of 0.0.
  double d = -1.0;
  EXPECT_EQ(0, o.LesePar(lPar, &d)) << lPar;
  return d;
}
uint8_t ReadB(CL_Kel7ObjMitPar& o, int lPar) {
  uint8_t uc = 0xFF;
  EXPECT_EQ(0, o.LesePar(lPar, &uc)) << lPar;
  return uc;
}
std::string ReadS(CL_Kel7ObjMitPar& o, int lPar) {
  // Zero-filled, so the result is an empty string when the parameter writes nothing.
  char ac[64] = {};
  EXPECT_EQ(0, o.LesePar(lPar, ac)) << lPar;
  return ac;
}
int32_t WriteB(CL_Kel7ObjMitPar& o, int lPar, uint8_t uc) { return o.SchreibPar(lPar, &uc); }

constexpr int32_t kSum = 0x21010000;
// The address carries the instance plus one in bits 16 to 23: input 0 is 0x22010000, input 5 is
// 0x22060000. A zero there is the bare type address, which names no input.
int32_t InAdr(int i) { return 0x22000000 | ((i + 1) << 16); }
int32_t EncAdr(int i) { return 0x0D000000 | ((i + 1) << 16); }

// nEnc logical encoders, nSum sum encoders and one input per entry of
// aParent (the sum encoder's index, -1 for none). StartUp gives the slots
// as the registry's start-up does.
struct Bench {
  // Builds the objects and their parent links but hands out no slots, so a test can still write
  // parameters before StartUp. The links go through the global object tables, which the three
  // controllers must have filled by then.
  Bench(int nEnc, int nSum, std::vector<int> aParent)
      : lg(nEnc), se(nSum), si(static_cast<int32_t>(aParent.size())) {
    lg.Init();
    for (size_t i = 0; i < aParent.size(); i++)
      if (aParent[i] >= 0) g_pSumEncIn[i]->SetObjParent(g_pSumEnc[aParent[i]]);
  }
  void StartUp() {
    si.Init();
    se.Init();
  }
  // The encoder's own position variable, the one a connected slot reads. Writing it moves the
  // encoder without running the encoder's cycle.
  double& Pos(int i) { return *g_pLogGebPosition[i]; }
  CL_SumEnc& Sum(int i = 0) { return *g_pSumEnc[i]; }
  CL_SumEncIn& In(int i) { return *g_pSumEncIn[i]; }
  int32_t Connect(int iIn, int iEnc) { return si.SetSEncIn(InAdr(iIn), EncAdr(iEnc)); }

  // Declaration order matters: members are destroyed in reverse, so the inputs go first, then the
  // sum encoders they refer to, and last the logical encoders the slots point into.
  CL_LogGebContr lg;
  CL_SumEncContr se;
  CL_SumEncInContr si;
};

// What -1 and -2 must leave as they were.
struct SlotState {
  std::vector<CL_LogGeb*> apLogGeb;
  std::vector<double*> apdIn;
  std::vector<uint8_t> aEnable;
  CL_EncSource* pDelay;
  std::string sInObject;
  // Vectors compare element by element and pointers by address, so a slot redirected to another
  // variable of equal value still counts as a change.
  bool operator==(const SlotState&) const = default;
};
// Copies the slot tables of sum encoder 0 in full, not just the slot of iIn, so a binding that
// lands in the wrong slot shows up as well. Only the source name is taken from iIn itself.
SlotState StateOf(Bench& b, int iIn) {
  CL_SumEnc& s = b.Sum();
  return {{s.m_apLogGeb, s.m_apLogGeb + SENCIN_OBJ_ANZMAX},
          {s.m_apdInPosition, s.m_apdInPosition + SENCIN_OBJ_ANZMAX},
          {s.m_AbInEnable, s.m_AbInEnable + SENCIN_OBJ_ANZMAX},
          s.m_pPosDelaySource,
          ReadS(b.In(iIn), kInObject)};
}

}  // namespace

TEST(SumEnc, SumsItsConnectedSlotsAndDerivesTheVelocity) {
  Bench b(3, 1, {0, 0, 0, 0});
  b.StartUp();
  ASSERT_EQ(0, b.Connect(0, 0));
  ASSERT_EQ(0, b.Connect(1, 1));
  // Slot 2 taken but never connected, slot 3 connected then freed.
  ASSERT_EQ(0, b.Connect(3, 2));
  // Encoder 2 is at 99.0 in the cycles below. If freeing the slot left its position pointer in
  // place, the sum would be 114.0 instead of 15.0.
  ASSERT_EQ(0, b.si.SetSEncIn(InAdr(3), 0));
  b.Pos(0) = 10.0;
  b.Pos(1) = 5.0;
  b.Pos(2) = 99.0;
  EncTestCycleTime t(2);
  b.se.Cycle();
  EXPECT_EQ(15.0, ReadD(b.Sum(), kPosition));
  EXPECT_EQ(10.0, ReadD(b.In(0), kInPosition));
  EXPECT_EQ(5.0, ReadD(b.In(1), kInPosition));
  EXPECT_EQ(0.0, ReadD(b.In(2), kInPosition));
  EXPECT_EQ(0.0, ReadD(b.In(3), kInPosition));
  b.Pos(1) = 5.5;
  b.se.Cycle();
  EXPECT_EQ(15.5, ReadD(b.Sum(), kPosition));
  // The sum moved from 15.0 to 15.5 in one 2 ms cycle: 0.5 / 0.002 s = 250 units per second.
  EXPECT_EQ(250.0, ReadD(b.Sum(), kVelocity));
  // With no movement since the last cycle the difference is zero, so the velocity falls back to
  // 0.0 and does not hold 250.
  b.se.Cycle();
  EXPECT_EQ(0.0, ReadD(b.Sum(), kVelocity));
}

TEST(SumEnc, ADisabledSlotZeroFreezesTheSumWhileCycle2StillResums) {
  Bench b(2, 1, {0, 0});
  b.StartUp();
  ASSERT_EQ(0, b.Connect(0, 0));
  ASSERT_EQ(0, b.Connect(1, 1));
  b.Pos(0) = 1.0;
  b.Pos(1) = 2.0;
  b.se.Cycle();
  b.Pos(1) = 2.5;
  b.se.Cycle();
  // Slot 1 moved by 0.5 in the default 1 ms cycle, which gives 500. This value has to survive the
  // frozen cycles below.
  ASSERT_EQ(500.0, ReadD(b.Sum(), kVelocity));
  ASSERT_EQ(0, WriteB(b.In(0), kEnable, 0));
  b.Pos(0) = 7.0;
  b.Pos(1) = 9.0;
  for (int i = 0; i < 3; i++) b.se.Cycle();
  // Still 1.0 + 2.5, although the encoders now stand at 7.0 and 9.0. The velocity also stays at
  // its last value; a cycle that went on calculating with a constant sum would have brought it to
  // 0.0.
  EXPECT_EQ(3.5, ReadD(b.Sum(), kPosition));
  EXPECT_EQ(500.0, ReadD(b.Sum(), kVelocity));
  EXPECT_EQ(3.5, b.Sum().m_dPositionOld);
  EXPECT_EQ(2.5, ReadD(b.In(1), kInPosition)) << "no slot is read";
  // The re-sum takes the enabled slot 1 only, velocity untouched.
  b.se.Cycle2();
  EXPECT_EQ(9.0, ReadD(b.Sum(), kPosition));
  EXPECT_EQ(9.0, b.Sum().m_dPositionOld);
  EXPECT_EQ(500.0, ReadD(b.Sum(), kVelocity));
  // Slot 1 off, slot 0 on again: only slot 0 counts.
  ASSERT_EQ(0, WriteB(b.In(1), kEnable, 0));
  ASSERT_EQ(0, WriteB(b.In(0), kEnable, 1));
  b.se.Cycle();
  EXPECT_EQ(7.0, ReadD(b.Sum(), kPosition));
  // The difference is taken from the 9.0 that Cycle2 left as previous position, not from the
  // frozen 3.5: (7.0 - 9.0) / 0.001 s = -2000.
  EXPECT_EQ(-2000.0, ReadD(b.Sum(), kVelocity));
}

// Each operation with what the three encoders show of it, read where the
// operation puts it, and whether the sum shows it at once.
TEST(SumEnc, PositionSettingIsPassedDownByTheTable) {
  // One row per operation. The three values before and after belong to the encoders in slots 0 to
  // 2, and bResum tells whether the sum must follow at once or keep its old value until a cycle.
  struct Case {
    const char* pcName;
    void (CL_SetposBasis::*pfn)(double);
    double dValue;
    double (*pfnShown)(CL_LogGeb&);
    double adBefore[3];
    double adAfter[3];
    bool bResum;
  };
  using Shown = double (*)(CL_LogGeb&);
  const Shown pos = [](CL_LogGeb& g) { return *g.GetPositionRef(); };
  // The offset is held as an integer count, so it is scaled back to units here. Rounding in that
  // conversion is why the results are compared with a tolerance.
  const Shown virt = [](CL_LogGeb& g) { return static_cast<double>(g.m_llOffsetPosition) * g.m_dPosFactorInv; };
  const Shown phase = [](CL_LogGeb& g) { return g.m_pPhaseSg->m_dPosition; };
  const Shown coupling = [](CL_LogGeb& g) { return g.m_pEngage->m_dEngagePosition; };
  // An absolute operation gives slot 0 the whole value and the other connected slots zero, so
  // 100.0 turns 1, 2, 3 into 100, 0, 0. A relative one moves slot 0 alone: 2.0 turns them into 3,
  // 2, 3.
  const Case aCase[] = {
      {"SetPosAbs", &CL_SetposBasis::SetPosAbs, 100.0, pos, {1.0, 2.0, 3.0}, {100.0, 0.0, 0.0}, true},
      {"SetPosRel", &CL_SetposBasis::SetPosRel, 2.0, pos, {1.0, 2.0, 3.0}, {3.0, 2.0, 3.0}, true},
      {"SetPosAbsVirtuell", &CL_SetposBasis::SetPosAbsVirtuell, 5.0, virt, {1.0, 2.0, 3.0}, {5.0, 0.0, 0.0}, true},
      {"SetPosAbsPhase", &CL_SetposBasis::SetPosAbsPhase, 4.0, phase, {1.0, 2.0, 3.0}, {4.0, 0.0, 0.0}, false},
      {"SetPosRelPhase", &CL_SetposBasis::SetPosRelPhase, 4.0, phase, {1.0, 2.0, 3.0}, {5.0, 2.0, 3.0}, false},
      {"SetPosAbsCoupling", &CL_SetposBasis::SetPosAbsCoupling, 6.0, coupling, {1.0, 2.0, 3.0}, {6.0, 0.0, 0.0},
       false},
      {"SetPosRelCoupling", &CL_SetposBasis::SetPosRelCoupling, 6.0, coupling, {1.0, 2.0, 3.0}, {7.0, 2.0, 3.0},
       false},
  };
  for (const Case& c : aCase) {
    SCOPED_TRACE(c.pcName);
    // A fourth input with a slot but no encoder is skipped.
    Bench b(3, 1, {0, 0, 0, 0});
    b.StartUp();
    for (int i = 0; i < 3; i++) ASSERT_EQ(0, b.Connect(i, i));
    for (int i = 0; i < 3; i++) {
      CL_LogGeb& g = *g_pLogGeb[i];
      // Each encoder's value where the operation acts: set through the
      // encoder's own operation of that kind.
      if (c.pfnShown == virt) g.SetPosAbsVirtuell(c.adBefore[i]);
      else if (c.pfnShown == phase) g.SetPosAbsPhase(c.adBefore[i]);
      else if (c.pfnShown == coupling) g.SetPosAbsCoupling(c.adBefore[i]);
      // Written after the encoder's own operation, so that the positions are 1, 2 and 3 in each
      // row whatever that operation did to them, and the sum starts at 6.0.
      b.Pos(i) = c.adBefore[i];
    }
    b.se.Cycle();
    const double dBefore = ReadD(b.Sum(), kPosition);
    ASSERT_EQ(6.0, dBefore);
    // Through the set-position interface, as the set-position group does.
    CL_SetposBasis* pBasis = &b.Sum();
    (pBasis->*c.pfn)(c.dValue);
    for (int i = 0; i < 3; i++) EXPECT_NEAR(c.adAfter[i], c.pfnShown(*g_pLogGeb[i]), 1e-9) << i;
    // Taken from the encoders after the operation. Phase and coupling settings must leave the sum
    // at the earlier 6.0, even where an encoder's position may follow later.
    const double dResum = b.Pos(0) + b.Pos(1) + b.Pos(2);
    EXPECT_EQ(c.bResum ? dResum : dBefore, ReadD(b.Sum(), kPosition));
    if (c.bResum) {
      // The previous position moved along: no velocity step.
      b.se.Cycle();
      EXPECT_EQ(0.0, ReadD(b.Sum(), kVelocity));
    }
  }
}

TEST(SumEnc, AbsoluteAndRelativeSettingShowAtOnce) {
  Bench b(3, 1, {0, 0, 0});
  b.StartUp();
  for (int i = 0; i < 3; i++) ASSERT_EQ(0, b.Connect(i, i));
  b.Pos(0) = 10.0;
  b.Pos(1) = 20.0;
  b.Pos(2) = 30.0;
  b.se.Cycle();
  // The sum jumps from 60.0 to 100.0 here. Had the previous position stayed at 60.0, the next 1 ms
  // cycle would report 40000 units per second instead of 0.0.
  b.Sum().SetPosAbs(100.0);
  EXPECT_EQ(100.0, ReadD(b.Sum(), kPosition));
  b.se.Cycle();
  EXPECT_EQ(100.0, ReadD(b.Sum(), kPosition));
  EXPECT_EQ(0.0, ReadD(b.Sum(), kVelocity));
  b.Sum().SetPosRel(2.0);
  EXPECT_EQ(102.0, ReadD(b.Sum(), kPosition));
  // The relative step goes to slot 0 only, on top of the 100.0 it received before. The encoder in
  // slot 1 keeps the zero from the absolute setting.
  EXPECT_EQ(102.0, b.Pos(0));
  EXPECT_EQ(0.0, b.Pos(1));
}

TEST(SumEnc, ConnectionAnswersAndChangesNothingOnRefusal) {
  Bench b(2, 1, {0, 0});
  b.StartUp();
  ASSERT_EQ(0, b.Connect(0, 0));
  struct Case {
    int32_t lIn, lEnc, lWant;
  };
  // Each row has one bad address: -1 answers for the input side, -2 for the source side. The last
  // row aims at an input that is already connected, whose existing binding must survive the
  // refusal.
  const Case aCase[] = {
      {0x21010000, EncAdr(1), -1},  // a sum encoder is no input
      {InAdr(5), EncAdr(1), -1},     // no such input
      {0x22000000, EncAdr(1), -1},   // the type address
      {InAdr(1), 0x0B010000, -2},    // a virtual encoder
      {InAdr(1), EncAdr(7), -2},     // no such logical encoder
      {InAdr(1), 0x0D000000, -2},
      {InAdr(0), 0x21010000, -2},
  };
  for (const Case& c : aCase) {
    SCOPED_TRACE(std::to_string(c.lIn) + " " + std::to_string(c.lEnc));
    // Retaken for each row, so a refusal that changes something is reported under the row that
    // caused it.
    const SlotState before = StateOf(b, 0);
    EXPECT_EQ(c.lWant, b.si.SetSEncIn(c.lIn, c.lEnc));
    EXPECT_EQ(before, StateOf(b, 0));
  }
  // Encoder 0 disconnects: the slot reads 0.0 and has no delay source.
  b.Pos(0) = 4.0;
  ASSERT_EQ(0, b.si.SetSEncIn(InAdr(0), 0));
  EXPECT_EQ(nullptr, b.Sum().m_apLogGeb[0]);
  // A slot without source points at the sum encoder's own dummy variable and not at null, so its
  // position pointer stays readable.
  EXPECT_EQ(&b.Sum().m_dDummyPosition, b.Sum().m_apdInPosition[0]);
  // Slot 0 supplies the delay, so releasing it must also switch the delay source back to the sum
  // encoder's own.
  EXPECT_EQ(&b.Sum().m_EncSource, b.Sum().m_pPosDelaySource);
  EXPECT_EQ("", ReadS(b.In(0), kInObject)) << "no registry names nothing";
  b.se.Cycle();
  // The encoder still stands at 4.0, which shows that the slot no longer reads it.
  EXPECT_EQ(0.0, ReadD(b.Sum(), kPosition));
}

TEST(SumEnc, WithoutControllersTheConnectionIsRefused) {
  S_LogicalAddress stIn = CL_Kel7Identifizierbar::LogAdrToStLogicalAddress(InAdr(0));
  S_LogicalAddress stEnc = CL_Kel7Identifizierbar::LogAdrToStLogicalAddress(EncAdr(0));
  EXPECT_EQ(-1, CL_SumEncInContr::IecSetSEncIn(stIn, stEnc));
  CL_SumEncContr se(1);
  CL_SumEncInContr si(1);
  g_pSumEncIn[0]->SetObjParent(g_pSumEnc[0]);
  // Only the inputs need their start-up here, since it is they who fetch a slot. Without it the
  // next call would answer -1 for the missing slot and never get to the source.
  si.Init();
  CL_SumEnc& s = *g_pSumEnc[0];
  EXPECT_EQ(-2, CL_SumEncInContr::IecSetSEncIn(stIn, stEnc)) << "no logical encoders";
  EXPECT_EQ(nullptr, s.m_apLogGeb[0]);
  EXPECT_EQ(&s.m_dDummyPosition, s.m_apdInPosition[0]);
  {
    CL_LogGebContr lg(1);
    EXPECT_EQ(0, CL_SumEncInContr::IecSetSEncIn(stIn, stEnc));
    EXPECT_EQ(g_pLogGeb[0], s.m_apLogGeb[0]);
    // Unbinds before lg leaves the scope, because the slot would otherwise keep pointers to an
    // encoder that has been destroyed.
    EXPECT_EQ(0, CL_SumEncInContr::IecSetSEncIn(stIn, CL_Kel7Identifizierbar::LogAdrToStLogicalAddress(0)));
  }
}

TEST(SumEnc, TheDelayIsSlotZerosEncoders) {
  Bench b(2, 1, {0, 0});
  b.StartUp();
  EXPECT_EQ(0.0, b.se.GetPosDelayMS(kSum));
  ASSERT_EQ(0, b.Connect(1, 1));
  EXPECT_EQ(0.0, b.se.GetPosDelayMS(kSum)) << "slot 1 gives no delay";
  ASSERT_EQ(0, b.Connect(0, 0));
  EXPECT_EQ(1.40025, b.se.GetPosDelayMS(kSum));
  {
    EncTestCycleTime t(2);
    // The same binding now gives 3.14025 instead of 1.40025, so the delay is worked out from the
    // current cycle time when asked and not stored at connection.
    EXPECT_EQ(3.14025, b.se.GetPosDelayMS(kSum));
  }
  EXPECT_EQ(0.0, b.se.GetPosDelayMS(0x21020000));
  EXPECT_EQ(nullptr, b.se.GetPositionRef(0x21020000));
  EXPECT_EQ(nullptr, b.se.GetPositionRef(0x0D010000));
  // The low part of the address, here parameter 1, does not take part in finding the sum encoder.
  EXPECT_EQ(&b.Sum().m_dPosition, b.se.GetPositionRef(kSum | 0x1));
}

TEST(SumEnc, AConnectionBetweenCyclesMakesAVelocityJump) {
  Bench b(1, 1, {0});
  b.StartUp();
  b.se.Cycle();
  b.Pos(0) = 3.0;
  ASSERT_EQ(0, b.Connect(0, 0));
  EXPECT_EQ(0.0, ReadD(b.Sum(), kPosition)) << "no re-sum follows a connection";
  EncTestCycleTime t(2);
  b.se.Cycle();
  // The cycle before the connection left 0.0 as previous position. The full 3.0 of the new encoder
  // therefore counts as movement within one cycle: 3.0 / 0.002 s = 1500.
  EXPECT_EQ(1500.0, ReadD(b.Sum(), kVelocity));
}

TEST(SumEncIn, StartUpGivesSlotsInInstanceOrderWithTheirStoredEnable) {
  // Inputs 0 and 2 belong to sum encoder 1, input 1 to sum encoder 0,
  // input 3 to none.
  Bench b(1, 2, {1, 0, 1, -1});
  // Written before start-up, as the parameter file does.
  ASSERT_EQ(0, WriteB(b.In(2), kEnable, 0));
  ASSERT_EQ(0, WriteB(b.In(3), kEnable, 0));
  for (int i = 0; i < 2; i++)
    EXPECT_EQ(std::vector<uint8_t>(SENCIN_OBJ_ANZMAX, 0),
              std::vector<uint8_t>(b.Sum(i).m_AbInEnable, b.Sum(i).m_AbInEnable + SENCIN_OBJ_ANZMAX))
        << "no slot before start-up";
  b.StartUp();
  // The index counts within the parent, not over all inputs: inputs 0 and 2 take slots 0 and 1 of
  // sum encoder 1, while input 1 takes slot 0 of sum encoder 0.
  EXPECT_EQ(0, b.In(0).m_lIndex);
  EXPECT_EQ(0, b.In(1).m_lIndex);
  EXPECT_EQ(1, b.In(2).m_lIndex);
  EXPECT_EQ(-1, b.In(3).m_lIndex);
  EXPECT_EQ(1, b.Sum(1).m_AbInEnable[0]);
  EXPECT_EQ(0, b.Sum(1).m_AbInEnable[1]);
  EXPECT_EQ(1, b.Sum(0).m_AbInEnable[0]);
  EXPECT_EQ(2, b.Sum(1).m_lActInputs);
  EXPECT_EQ(1, b.Sum(0).m_lActInputs);
  EXPECT_EQ(1, ReadB(b.In(0), kEnable));
  EXPECT_EQ(0, ReadB(b.In(2), kEnable));
  EXPECT_EQ(0, ReadB(b.In(3), kEnable));
  // Without sum encoder: no "InPosition", its enable only stored, its
  // connection refused.
  double d = 0.0;
  EXPECT_NE(0, b.In(3).LesePar(kInPosition, &d));
  // Input 2 is disabled and has no source, yet the parameter can be read. Having a slot is what
  // makes it exist.
  EXPECT_EQ(0.0, ReadD(b.In(2), kInPosition));
  ASSERT_EQ(0, WriteB(b.In(3), kEnable, 1));
  EXPECT_EQ(1, ReadB(b.In(3), kEnable));
  EXPECT_EQ(-1, b.Connect(3, 0));
  // Slot 1 is the next free one of sum encoder 0. The 1 just written to the input without parent
  // must not turn up there.
  EXPECT_EQ(0, b.Sum(0).m_AbInEnable[1]);
  EXPECT_EQ(1, b.Sum(0).m_lActInputs);
  // A second start-up takes no more slots.
  b.StartUp();
  EXPECT_EQ(2, b.Sum(1).m_lActInputs);
}

TEST(SumEncIn, ANinthInputGetsNoSlotAndLeavesTheSumEncoderAlone) {
  // Nine inputs, all with parent 0. The parentheses matter: braces would make a list of the two
  // numbers 9 and 0.
  Bench b(1, 1, std::vector<int>(9, 0));
  testing::internal::CaptureStdout();
  b.StartUp();
  const std::string s = testing::internal::GetCapturedStdout();
  EXPECT_NE(std::string::npos, s.find("no free slot")) << s;
  for (int i = 0; i < 8; i++) EXPECT_EQ(i, b.In(i).m_lIndex);
  EXPECT_EQ(-1, b.In(8).m_lIndex);
  EXPECT_EQ(8, b.Sum().m_lActInputs);
  const SlotState before = StateOf(b, 8);
  // The write succeeds although there is no slot; the value is kept in the input, and the
  // comparison below shows that it reached no slot of the sum encoder.
  ASSERT_EQ(0, WriteB(b.In(8), kEnable, 0));
  EXPECT_EQ(-1, b.Connect(8, 0));
  SlotState after = StateOf(b, 8);
  EXPECT_EQ(before, after);
  EXPECT_EQ(0, ReadB(b.In(8), kEnable));
  // The slot tables are never read past: the cycle still works.
  b.se.Cycle();
  EXPECT_EQ(0.0, ReadD(b.Sum(), kPosition));
}

TEST(SumEncContr, TooManyMakeNone) {
  struct Case {
    int32_t lSum, lIn;
    bool bMade;
  };
  // The largest permitted counts and one more of each. Beyond the limit even the objects that
  // would have fitted are missing, which is why index 15 is null for 17 sum encoders.
  for (const Case& c : {Case{16, 128, true}, Case{17, 129, false}}) {
    testing::internal::CaptureStdout();
    {
      CL_SumEncContr se(c.lSum);
      CL_SumEncInContr si(c.lIn);
      EXPECT_EQ(c.bMade, g_pSumEnc[15] != nullptr);
      EXPECT_EQ(c.bMade, g_pSumEncIn[127] != nullptr);
      if (c.bMade) {
        // Index 15 is numbered 16, or 0x10, in the address, and index 127 becomes 128, or 0x80.
        // The second address has to come out right although its instance byte has the top bit set.
        EXPECT_EQ(0x21100000, g_pSumEnc[15]->GibLogAdr());
        EXPECT_EQ(0x22800000, g_pSumEncIn[127]->GibLogAdr());
      }
    }
    const std::string s = testing::internal::GetCapturedStdout();
    EXPECT_EQ(!c.bMade, s.find("17 sum encoders configured") != std::string::npos) << s;
    EXPECT_EQ(!c.bMade, s.find("129 sum-encoder inputs configured") != std::string::npos) << s;
    // The controllers went out of scope above, so these checks cover their destructors, which must
    // clear the global pointers and the object table.
    EXPECT_EQ(nullptr, g_pSumEncContr);
    EXPECT_EQ(nullptr, g_pSumEncInContr);
    EXPECT_EQ(nullptr, g_pSumEnc[0]);
  }
}

TEST(SumEncShell, InputListAndEncoderList) {
  testing::internal::CaptureStdout();
  // Has to run before the bench exists, as it checks the answer without an input controller.
  EXPECT_EQ(-1, SumEncInShow());
  EXPECT_EQ("g_pSumEncInContr = 0\n", testing::internal::GetCapturedStdout());

  Bench b(2, 1, {0, -1});
  ASSERT_EQ(0, b.Sum().SchreibName("Summe"));
  ASSERT_EQ(0, b.In(0).SchreibName("In1"));
  b.StartUp();
  ASSERT_EQ(0, b.Connect(0, 0));
  testing::internal::CaptureStdout();
  b.In(0).Show();
  char acPtr[32];
  // The list prints the parent's address as plain hexadecimal without a prefix. It differs from
  // run to run, so the expected text is put together from the real object.
  snprintf(acPtr, sizeof acPtr, "%lx", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(&b.Sum())));
  EXPECT_EQ(std::string("CL_SumEncIn:: Show\n"
                        "--------------------------------------------------\n"
                        "Log Addr      =0x22010000\n"
                        "Name      =In1\n"
                        "m_lIndex      =0\n"
                        "GetSumEnc()      =") +
                acPtr +
                "\n"
                "Parent Log Addr      =0x21010000\n"
                "Parent Name      =Summe\n",
            testing::internal::GetCapturedStdout());
  testing::internal::CaptureStdout();
  EXPECT_EQ(0, SumEncInShow());
  const std::string sIn = testing::internal::GetCapturedStdout();
  EXPECT_NE(std::string::npos, sIn.find("Log Addr      =0x22020000\n")) << sIn;
  EXPECT_NE(std::string::npos, sIn.find("m_lIndex      =-1\nGetSumEnc()      =0\n")) << sIn;

  testing::internal::CaptureStdout();
  EXPECT_EQ(0, EncShow());
  const std::string s = testing::internal::GetCapturedStdout();
  std::vector<std::string> aLine;
  // Collects only lines that end in a newline, so an unterminated last line would be missing from
  // the count below.
  for (size_t i = 0, j; (j = s.find('\n', i)) != std::string::npos; i = j + 1) aLine.push_back(s.substr(i, j - i));
  // Two logical encoders, one sum encoder, the dead time and the cycle time make five lines.
  ASSERT_EQ(5u, aLine.size()) << s;
  EXPECT_EQ(0u, aLine[0].find("L_ENC ")) << aLine[0];
  EXPECT_NE(std::string::npos, aLine[0].find("0x0d010000")) << aLine[0];
  EXPECT_NE(std::string::npos, aLine[1].find("0x0d020000")) << aLine[1];
  EXPECT_EQ(0u, aLine[2].find("SENC ")) << aLine[2];
  EXPECT_NE(std::string::npos, aLine[2].find("0x21010000 Summe")) << aLine[2];
  for (int i = 0; i < 3; i++) EXPECT_NE(std::string::npos, aLine[i].find("PosDelay 1.40025 ms")) << aLine[i];
  EXPECT_EQ("Sercos III dead time 0 us", aLine[3]);
  EXPECT_EQ("T 1 ms", aLine[4]);
}

TEST(SumEncIn, TracesUnderBit7) {
  // One input with a parent and one without, so that a single start-up passes through both traces.
  Bench b(1, 1, {0, -1});
  const uint32_t ulOld = g_ulKel7TestSwitch;
  g_ulKel7TestSwitch = 0x80;
  testing::internal::CaptureStdout();
  b.StartUp();
  const std::string s = testing::internal::GetCapturedStdout();
  // The switch is global, so it is put back before the checks and later tests run without traces.
  g_ulKel7TestSwitch = ulOld;
  EXPECT_NE(std::string::npos, s.find("CL_SumEnc::GetIndex   m_lActInputs = 1")) << s;
  EXPECT_NE(std::string::npos, s.find("   *** GetSumEnc()==0")) << s;
}
