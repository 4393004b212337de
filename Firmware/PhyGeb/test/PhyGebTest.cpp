// The physical encoder itself: its resolution by encoder type, its
// positions and velocity in user units, and its real-time cycle on a
// scripted terminal channel whose sine/cosine encoder the test turns, one
// telegram a cycle.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "EncFilter.h"
#include "PhyGebQuorvanePCMemory.h"
#include "PhyGebTestBench.h"
#include "UtilityORIM.h"

namespace {

using phygebtest::Bench;
using phygebtest::Messages;
using phygebtest::Msg;
using Memory = CL_PhyGebQuorvanePCMemory;

// One revolution is 2^19 = 524288 increments, the value the type test also expects in
// mc_ulInkrProUmdr19Bit, so the tests write expected counts as revolutions times this.
constexpr double kRev = 524288.0;

int Count(const std::vector<Msg>& v, int32_t lCode, const char* pcText = "") {
  int n = 0;
  for (const Msg& m : v) n += m.lCode == lCode && m.text.find(pcText) != std::string::npos;
  return n;
}

class PhyGebCycle : public Bench {
 protected:
  // An encoder of type 0x27 on terminal channel 1, ready, with its
  // register access; the channel's encoder at rest at the position.
  CL_PhyGeb& Ready(double dRevolutions = 0.25) {
    // OnTerminal comes first because it builds the owner whose members are filled next. The type
    // must be set before CalcEncPara, which derives the resolution from it. State 10 is written
    // directly, so no start-up runs.
    OnTerminal(1);
    InTask([&] {
      m_pOwner->m_pPhyGebMemory = new Memory(m_pOwner.get());
      m_pOwner->m_lEncoderType = 0x27;
      m_pOwner->CalcEncPara(false);
      m_pOwner->m_lState = 10;
    });
    Line().setPosition(dRevolutions);
    return *m_pOwner;
  }
  SimSinCosEncoder& Line() { return m_pTerminal->m_aEncoder[0]; }
  // n telegrams of 1 ms: the encoder moves, the channel samples, the
  // object cycles.
  void Cycles(int n) {
    InTask([&] {
      for (int i = 0; i < n; i++) {
        // The order matters: the sample has to see the position after this millisecond's motion,
        // and the cycle has to see this sample. Swapping them would delay every expectation by one
        // telegram.
        Line().advance(0.001);
        m_pTerminal->SampleEncoder(1);
        m_pOwner->Cycle();
      }
    });
  }
  // The call's result is kept in m_lResult until the next SetFloat overwrites it, so check it
  // straight after each call.
  void SetFloat(int lPar, float f) {
    InTask([&] { m_lResult = m_pOwner->SchreibPar(lPar, &f); });
  }
  int32_t m_lResult = 0;
};

}  // namespace

TEST(PhyGebUtility, LowestSetBitCountedFromOne) {
  // 0 stands for no bit set, which is why counting starts at one. 0x6 has bits 1 and 2 set; the
  // lowest is bit 1, counted as 2.
  const struct {
    uint32_t ul;
    int32_t l;
  } aCases[] = {{0, 0}, {1, 1}, {0x8000, 16}, {1u << 20, 21}, {0x80000000u, 32}, {0x6, 2}};
  for (const auto& c : aCases) EXPECT_EQ(c.l, CL_UtilityORIM::GetBitNumFirstRightBit(c.ul)) << c.ul;
}

TEST_F(PhyGebCycle, TheTypeGivesShiftsRangeAndMask) {
  OnTerminal(1);
  // The mask is revolutions times 2^19, less one: 4096 turns give 2^31 - 1 = 0x7FFFFFFF, one turn
  // gives 0x7FFFF, and 8192 turns fill all 32 bits. In each row the serial shift is 5 below the
  // position shift.
  const struct {
    int32_t lType;
    int32_t lShift, lSerialShift;
    uint32_t ulRevolutions, ulMask;
  } aCases[] = {
      {0x27, 1, -4, 4096, 0x7FFFFFFF}, {0x42, -5, -10, 1, 0x7FFFF},    {0x82, 0, -5, 8192, 0xFFFFFFFF},
      {0x02, 0, -5, 1, 0x7FFFF},      {0x37, -2, -7, 4096, 0x7FFFFFFF}, {0x99, 1, -4, 1, 0x7FFFF},
  };
  for (const auto& c : aCases) {
    InTask([&] {
      m_pOwner->m_lEncoderType = c.lType;
      m_pOwner->CalcEncPara(false);
    });
    EXPECT_EQ(c.lShift, m_pOwner->m_lPositionRightShiftTo19Bit) << c.lType;
    EXPECT_EQ(c.lSerialShift, m_pOwner->m_lSerialPositionRightShiftTo19Bit) << c.lType;
    EXPECT_EQ(c.ulRevolutions, m_pOwner->m_ulRevolutionEnc) << c.lType;
    EXPECT_EQ(c.ulMask, m_pOwner->mc_ulRevolutionMask19Bit) << c.lType;
    EXPECT_EQ(1u << 19, m_pOwner->mc_ulInkrProUmdr19Bit) << c.lType;
  }
  EXPECT_TRUE(Messages().empty());
  // An unknown type: 1024 periods, one turn, 32768 steps, said when asked.
  InTask([&] { m_pOwner->CalcEncPara(true); });
  // The type is still 0x99 from the last row of the table. Its 32768 steps are 2^15, four bits
  // short of 19, which agrees with the serial shift of -4 expected there.
  EXPECT_EQ(1024u, m_pOwner->mc_ulSinCosPeriodPerRevoEnc);
  EXPECT_EQ(32768u, m_pOwner->mc_ulInkrPerRevoEnc);
  EXPECT_EQ(1, Count(Messages(), 272, "type not supp."));
}

TEST_F(PhyGebCycle, AFreshObjectHasTheOtherTypesResolution) {
  CL_PhyGeb& o = OnTerminal(1);
  EXPECT_EQ(1u, o.m_ulRevolutionEnc);
  EXPECT_EQ(1, o.m_lPositionRightShiftTo19Bit);
  EXPECT_EQ(0x7FFFFu, o.mc_ulRevolutionMask19Bit);
  // One revolution a cycle is 1000 revolutions a second.
  EXPECT_DOUBLE_EQ(360000.0, o.TransformVelocityToUnits(1 << 27));
  // Starts at -1 so that a read which leaves the variable untouched fails the check for 0.
  int32_t lFirst = -1;
  InTask([&] { o.LesePar(0x23, &lFirst); });
  EXPECT_EQ(0, lFirst);
}

TEST_F(PhyGebCycle, TurningOneRevolutionASecondGives360UnitsASecond) {
  CL_PhyGeb& o = Ready(0.25);
  Line().setSpeed(1.0);
  Cycles(1000);
  // The first sample only sets the reference, so about 999 steps of 524.288 increments are
  // counted, roughly 523764. The tolerance of 1200 is a little over two cycles of motion.
  EXPECT_NEAR(kRev, o.m_lEncoderPositionInkr19Bit, 1200.0);
  EXPECT_NEAR(360.0, o.GetVelocity(), 2.0);
  double dVelocity = 0;
  InTask([&] { o.LesePar(0x05, &dVelocity); });
  EXPECT_NEAR(360.0, dVelocity, 2.0);
  EXPECT_TRUE(Messages().empty());
}

TEST_F(PhyGebCycle, TheFirstValidSampleAddsNothing) {
  CL_PhyGeb& o = Ready(0.75);
  Cycles(1);
  EXPECT_EQ(0, o.m_lEncoderPositionInkr19Bit);
  EXPECT_EQ(1, o.m_bFirstCycle);
  // After coasting (bus not synchronous) the first sample re-arms only.
  CL_Quorvane::m_bSercosSyncState = false;
  Cycles(1);
  EXPECT_EQ(0, o.m_bFirstCycle);
  EXPECT_EQ(2, o.m_lState);
  // The move from 0.75 to 0.80 would be about 26214 increments. The count must stay 0 because the
  // next valid sample becomes the new reference.
  Line().setPosition(0.80);
  CL_Quorvane::m_bSercosSyncState = true;
  Cycles(1);
  EXPECT_EQ(0, o.m_lEncoderPositionInkr19Bit);
  EXPECT_EQ(10, o.m_lState);
  // And after enabling again.
  InTask([&] {
    uint8_t b = 0;
    o.SchreibPar(0x01, &b);
    // A cycle runs while the object is disabled, before the second write enables it again;
    // m_bFirstCycle must then be 0, so that the jump to 0.9 is not counted.
    o.Cycle();
    b = 1;
    o.SchreibPar(0x01, &b);
  });
  EXPECT_EQ(0, o.m_bFirstCycle);
  Line().setPosition(0.9);
  Cycles(1);
  EXPECT_EQ(0, o.m_lEncoderPositionInkr19Bit);
}

TEST_F(PhyGebCycle, AMissingSampleIsSkippedAndTheNextCarriesTheMotion) {
  CL_PhyGeb& o = Ready(0.0);
  Cycles(1);
  m_pTerminal->m_bTelegram = false;
  Line().setPosition(0.01);
  Cycles(1);
  EXPECT_EQ(0, o.m_lEncoderPositionInkr19Bit);
  // The flag staying set shows that a missing telegram keeps the last valid sample as reference,
  // unlike loss of synchronism, which clears it.
  EXPECT_EQ(1, o.m_bFirstCycle);
  m_pTerminal->m_bTelegram = true;
  Line().setPosition(0.02);
  Cycles(1);
  // 0.02 revolutions are 10486 increments. Had the gap moved the reference to 0.01, only about
  // 5243 would be counted.
  EXPECT_NEAR(0.02 * kRev, o.m_lEncoderPositionInkr19Bit, 300.0);
}

TEST_F(PhyGebCycle, ALostSignalAtStateTenIsReportedOnceAndCoastsUntilAcknowledged) {
  CL_PhyGeb& o = Ready(0.0);
  Line().setSpeed(1.0);
  Cycles(50);
  ASSERT_GT(o.m_lVelocity24p8, 0);
  Line().setAmplitude(1);
  Cycles(3);
  // ErrorDeceleration 0: stopped at once.
  EXPECT_EQ(0, o.m_lVelocity24p8);
  EXPECT_EQ(0, o.m_lState);
  EXPECT_EQ(1, o.m_bWaitForResetDiag);
  Line().setAmplitude(100);
  // The line still turns at one revolution a second, so five cycles would add about 2621
  // increments if the returned signal were used without an acknowledgement.
  const int32_t lCount = o.m_lEncoderPositionInkr19Bit;
  Cycles(5);
  EXPECT_EQ(lCount, o.m_lEncoderPositionInkr19Bit);
  // Eight cycles have run since the signal was lost, three of them without it, and they leave a
  // single message.
  EXPECT_EQ(1, Count(Messages(), 224));
}

TEST_F(PhyGebCycle, ALostSignalDuringAResetIsSilent) {
  CL_PhyGeb& o = Ready(0.0);
  // Replaces the state 10 that Ready set; the same loss of signal in state 10 is reported by the
  // test above.
  o.m_lState = 1;
  Line().setAmplitude(1);
  Cycles(3);
  EXPECT_EQ(0, o.m_bWaitForResetDiag);
  EXPECT_TRUE(Messages().empty());
}

TEST_F(PhyGebCycle, TheDecelerationRunsTheWordDown) {
  CL_PhyGeb& o = Ready(0.0);
  // 36000 units/s² at 360 units a revolution: 13421 a cycle.
  SetFloat(0x1A, 36000.0f);
  EXPECT_EQ(0, m_lResult);
  Line().setSpeed(1.0);
  Cycles(50);
  // The word holds increments per cycle times 256: 524.288 * 256 is about 134218. The deceleration
  // is 100 revolutions/s², or 52.4288 increments per cycle each cycle, times 256 = 13421.77, cut
  // to 13421.
  const int32_t lStart = o.m_lVelocity24p8;
  Line().setAmplitude(1);
  Cycles(1);
  EXPECT_EQ(lStart - 13421, o.m_lVelocity24p8);
  // About eleven steps of 13421 use up the starting word, so twenty more cycles also show that it
  // stops at 0 and does not run on to negative values.
  Cycles(20);
  EXPECT_EQ(0, o.m_lVelocity24p8);
  // Too small to change the word: stored as 0.0. Out of range: refused.
  SetFloat(0x1A, 0.0001f);
  EXPECT_EQ(0, m_lResult);
  EXPECT_EQ(0.0f, o.m_rErrorDeceleration);
  SetFloat(0x1A, -1.0f);
  EXPECT_EQ(-103, m_lResult);
  EXPECT_EQ(0.0f, o.m_rErrorDeceleration);
}

TEST_F(PhyGebCycle, BackwardsMirrorsWithinTheRange) {
  CL_PhyGeb& o = Ready(0.0);
  const double dEnd = 4096.0 * 360.0;
  const double dStep = 360.0 / kRev;
  InTask([&] { o.SetDirection(false); });
  o.GetSerial()->m_lInitPositionIncr = 0;
  // Mirroring 0 must give 0 and not the end of the range, 1474560 units; position 1 then lies one
  // step, about 0.0007 units, below that end.
  EXPECT_DOUBLE_EQ(0.0, o.GetEncoderPosition());
  o.GetSerial()->m_lInitPositionIncr = 1;
  EXPECT_NEAR(dEnd - dStep, o.GetEncoderPosition(), 1e-6);
  EXPECT_NEAR(dEnd - dStep, o.GetInitialPosition(), 1e-6);
  // Switching negates the count.
  o.m_lEncoderPositionInkr19Bit = 1000;
  InTask([&] { o.SetDirection(true); });
  EXPECT_EQ(-1000, o.m_lEncoderPositionInkr19Bit);
  // Setting the direction already in force must not negate the count a second time.
  InTask([&] { o.SetDirection(true); });
  EXPECT_EQ(-1000, o.m_lEncoderPositionInkr19Bit);
}

TEST_F(PhyGebCycle, AZeroTrackAtLowSpeedRebasesWithoutTheCountSince) {
  CL_PhyGeb& o = Ready(0.0);
  Cycles(2);
  o.GetSerial()->m_lInitPositionIncr = 1000;
  o.m_lEncoderPositionInkr19Bit = 100;
  o.m_lVelocity24p8 = 5 * 256;
  m_pTerminal->m_ucStatusReg2 = 0x20;  // zero track of channel 1
  m_pTerminal->m_uwContr = 0x8;
  // Calls Cycle directly and not through Cycles, so that no encoder motion or new sample comes
  // between the status bits set above and their evaluation.
  InTask([&] { o.Cycle(); });
  EXPECT_EQ(0, o.m_lEncoderPositionInkr19Bit);
  // 1105 is the old base 1000, the count 100 and 5 increments for one cycle at the set velocity.
  // The count is 0 afterwards, so the same motion is not added twice.
  EXPECT_EQ(1105u, o.GetSerial()->InitialPosition());
  // The detection is switched off again.
  EXPECT_EQ(0, m_pTerminal->m_uwContr & 0x8);
  EXPECT_EQ(5 * 256, o.m_lVelocity24p8);
}
