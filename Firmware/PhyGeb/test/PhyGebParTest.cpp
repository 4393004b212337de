// The physical encoder's parameter table as tools see it: number, name,
// access, type, limits and value after construction; and the parameters
// whose writes and reads go through the encoder.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "Kel7BoolPar.h"
#include "Kel7NumPar.h"
#include "Kel7StringPar.h"
#include "PhyGebPar.h"
#include "PhyGebTestBench.h"

namespace {

using phygebtest::Bench;

// Selects the parameter class and the value type with which a row is checked.
enum class T { Bool, I32, U32, F32, F64, Str };

// The limits and the value are doubles for all types, which hold each 32-bit integer exactly; they
// are cast to the parameter's own type before the comparison. For Str rows dMin is the size in
// bytes and the other two are unused, for Bool rows both limits are unused.
struct Row {
  int lNo;
  const char* pcName;
  const char* pcAccess;
  T eType;
  double dMin, dMax, dValue;  // the value read after construction
};

constexpr double kDMin = 2.2e-308, kDMax = 1.7e+308;
constexpr double kI32Min = INT32_MIN, kI32Max = INT32_MAX;

// Everything but the register access's samples, which its own start-up
// registers.
const Row kTable[] = {
    {0x01, "Enable", "EF", T::Bool, 0, 0, 1},
    {0x02, "FeedConstant", "EF", T::F32, 0.01, 1000000.0, 360.0},
    {0x03, "Filter", "EF", T::I32, 0, 1024, 2},
    {0x04, "CheckOff", "EF", T::Bool, 0, 0, 0},
    {0x05, "Velocity", "AF", T::F64, kDMin, kDMax, 0.0},
    {0x06, "InitPosition", "AF", T::F64, kDMin, kDMax, 0.0},
    {0x07, "Direction", "EF", T::Bool, 0, 0, 1},
    {0x08, "EncoderType", "AK", T::I32, kI32Min, kI32Max, 0},
    {0x09, "Position", "AF", T::F64, kDMin, kDMax, 0.0},
    {0x0A, "EncoderPositionInkr", "AD", T::I32, kI32Min, kI32Max, 0},
    {0x0B, "Velocity24p8", "AD", T::I32, kI32Min, kI32Max, 0},
    {0x0C, "PositionHw24p8", "AD", T::I32, kI32Min, kI32Max, 0},
    {0x0D, "InitPositionIncr", "AD", T::I32, kI32Min, kI32Max, 0},
    {0x1A, "ErrorDeceleration", "EF", T::F32, 0.0, 100000000.0, 0.0},
    {0x1C, "SinCosSquareLimit", "AD", T::U32, 0, 4294967295.0, 0},
    {0x1D, "InitPositionIncrDiff", "AD", T::I32, kI32Min, kI32Max, 0},
    {0x1E, "FilterPosCorrEnable", "ED", T::Bool, 0, 0, 1},
    {0x1F, "FilterUsedScanCycle", "EF", T::I32, 1, 1024, 1},
    {0x21, "SignalQualityLimit", "EF", T::I32, 0, 100, 50},
    {0x22, "PositionHw24p8Last", "AD", T::I32, kI32Min, kI32Max, 0},
    {0x23, "FirstCycle", "AD", T::I32, kI32Min, kI32Max, 0},
    {0x24, "State", "AD", T::I32, 0, 13, 0},
    {0x25, "DiagCode", "AD", T::I32, 0, 0x7FFFFFFF, 0},
    {0x27, "DiagMsg", "AD", T::Str, 40, 0, 0},
    {0x28, "Name", "ED", T::Str, 41, 0, 0},
    {0x77, "DiagClass", "AD", T::I32, 0, 0x7FFFFFFF, 0},
    {0x78, "DiagExtMsg", "AD", T::Str, 15, 0, 0},
    {0x7A, "AdjustVelocity24p8", "AD", T::I32, kI32Min, kI32Max, 0},
    {0x7B, "LastMeanVelocity24p8", "AD", T::I32, kI32Min, kI32Max, 0},
    {0x7C, "UsedScanCycleRest", "AD", T::I32, kI32Min, kI32Max, 0},
};

// P is the parameter class expected and V its value type. The two have to match, because LesePar()
// writes through an untyped pointer; the class is therefore asserted before the value is read. A
// failed ASSERT leaves this helper only, so the loop over the table goes on with the next row.
template <class P, class V>
void ExpectNum(CL_PhyGeb& o, CL_Kel7Par* p, const Row& r) {
  auto* pNum = dynamic_cast<P*>(p);
  ASSERT_NE(pNum, nullptr) << "type";
  EXPECT_EQ(pNum->GibMin(), static_cast<V>(r.dMin)) << "min";
  EXPECT_EQ(pNum->GibMax(), static_cast<V>(r.dMax)) << "max";
  V v{};
  ASSERT_EQ(o.LesePar(r.lNo, &v), 0);
  EXPECT_EQ(v, static_cast<V>(r.dValue)) << "value";
}

class PhyGebPars : public Bench {};

TEST_F(PhyGebPars, EveryRowAsTheToolsExpectIt) {
  CL_PhyGeb& o = OnBoard();
  InTask([&] {
    for (const Row& r : kTable) {
      SCOPED_TRACE(std::to_string(r.lNo) + " " + r.pcName);
      CL_Kel7Par* p = o.ErmittleParInstanz(r.lNo);
      ASSERT_NE(p, nullptr);
      // The mask drops bits 16 to 23, which belong to the instance and not to the parameter:
      // 0x0C010008 becomes 0x0C000008, the encoder type of any instance.
      EXPECT_EQ(static_cast<uint32_t>(p->GibLogAdr()) & 0xFF00FFFFu, 0x0C000000u + static_cast<uint32_t>(r.lNo));
      // The name is looked up by a full address, so the object's own address is taken and only its
      // parameter number replaced.
      S_LogicalAddress st = o.GibStLogAdr();
      st.ulParameterId = static_cast<uint32_t>(r.lNo);
      const char* pcName = o.LeseName(st);
      EXPECT_STREQ(pcName != nullptr ? pcName : "", r.pcName);
      EXPECT_STREQ(p->GetAccessType(), r.pcAccess);
      switch (r.eType) {
        case T::Bool: {
          ASSERT_NE(dynamic_cast<CL_Kel7BoolPar*>(p), nullptr);
          // Neither 0 nor 1, so a read that returns 0 without writing the byte is noticed.
          uint8_t uc = 0xAA;
          ASSERT_EQ(o.LesePar(r.lNo, &uc), 0);
          EXPECT_EQ(uc, static_cast<uint8_t>(r.dValue));
          break;
        }
        case T::I32: ExpectNum<CL_Kel7Int32Par, int32_t>(o, p, r); break;
        case T::U32: ExpectNum<CL_Kel7Uint32Par, uint32_t>(o, p, r); break;
        case T::F32: ExpectNum<CL_Kel7FloatPar, float>(o, p, r); break;
        case T::F64: ExpectNum<CL_Kel7DFloatPar, double>(o, p, r); break;
        case T::Str:
          ASSERT_NE(dynamic_cast<CL_Kel7StringPar*>(p), nullptr);
          // Only the size is compared here, as the strings' contents are not part of the table;
          // the name is read separately after the loop.
          EXPECT_EQ(p->GibGroesse(), static_cast<int32_t>(r.dMin));
          break;
      }
    }
    // Larger than the 41 bytes of parameter 0x28, which LesePar() copies without being told the
    // size of the buffer.
    char ac[64] = {};
    ASSERT_EQ(o.LesePar(0x28, ac), 0);
    EXPECT_STREQ(ac, "P_ENC");
  });
}

TEST_F(PhyGebPars, EnableAndDirectionWriteThroughTheEncoder) {
  CL_PhyGeb& o = OnBoard();
  InTask([&] {
    // The effects tested below hang on these two classes being the ones registered under 0x01 and
    // 0x07.
    EXPECT_NE(dynamic_cast<CL_PhyGebParEnable*>(o.ErmittleParInstanz(0x01)), nullptr);
    EXPECT_NE(dynamic_cast<CL_PhyGebParDirection*>(o.ErmittleParInstanz(0x07)), nullptr);
    // Any byte but 0 is on; switching on from off resets the sampling.
    uint8_t b = 0;
    EXPECT_EQ(0, o.SchreibPar(0x01, &b));
    EXPECT_EQ(0, o.m_bEnable);
    // Set while the encoder is off, so that the zeros expected after switching on can only come
    // from the reset.
    o.m_ulPosition = 77;
    o.m_lVelocity24p8 = 5;
    b = 0x80;
    EXPECT_EQ(0, o.SchreibPar(0x01, &b));
    EXPECT_EQ(1, o.m_bEnable);
    EXPECT_EQ(0u, o.m_ulPosition);
    EXPECT_EQ(0, o.m_lVelocity24p8);
    // Direction negates the count on a change only; the flag is stored
    // as 0 or 1 whatever byte came.
    o.m_lEncoderPositionInkr19Bit = 1000;
    b = 0;
    EXPECT_EQ(0, o.SchreibPar(0x07, &b));
    EXPECT_EQ(0, o.m_bDirection);
    EXPECT_EQ(-1000, o.m_lEncoderPositionInkr19Bit);
    // The same 0 once more: if the sign were turned on each write, -1000 would become 1000 again.
    EXPECT_EQ(0, o.SchreibPar(0x07, &b));
    EXPECT_EQ(-1000, o.m_lEncoderPositionInkr19Bit);
    b = 2;
    EXPECT_EQ(0, o.SchreibPar(0x07, &b));
    EXPECT_EQ(1, o.m_bDirection);
    EXPECT_EQ(1000, o.m_lEncoderPositionInkr19Bit);
  });
}

TEST_F(PhyGebPars, ComputedValuesAreReadFromTheEncoderAndCannotBeWritten) {
  CL_PhyGeb& o = OnBoard();
  InTask([&] {
    // The conversions to user units need the scaling of a type, so it is calculated before the raw
    // values are set.
    o.m_lEncoderType = 0x27;
    o.CalcEncPara(false);
    // The velocity has eight fractional bits: 2^19 increments times 2^8 is 2^27. One revolution of
    // 360 units in each 1 ms cycle makes 360000 units a second. The count of 2^17 below is a
    // quarter of 2^19 and gives 90 units. No initial position has been read, so 0x06 stays at 0.
    o.m_lVelocity24p8 = 1 << 27;  // a revolution a cycle
    o.m_lEncoderPositionInkr19Bit = 1 << 17;
    const struct {
      int lNo;
      bool bReader;
      double dExpected;
    } aCase[] = {{0x05, dynamic_cast<CL_PhyGebParVelocity*>(o.ErmittleLeseMethInstanz(0x05)) != nullptr, 360000.0},
                 {0x06, dynamic_cast<CL_PhyGebParInitialPosition*>(o.ErmittleLeseMethInstanz(0x06)) != nullptr, 0.0},
                 {0x09, dynamic_cast<CL_PhyGebParEncoderPosition*>(o.ErmittleLeseMethInstanz(0x09)) != nullptr, 90.0}};
    for (const auto& c : aCase) {
      SCOPED_TRACE(c.lNo);
      EXPECT_TRUE(c.bReader);
      double d = -1.0;
      ASSERT_EQ(0, o.LesePar(c.lNo, &d));
      EXPECT_DOUBLE_EQ(c.dExpected, d);
      // Differs from all three expected values, so a write that got through would show in the
      // second read.
      d = 5.0;
      EXPECT_NE(0, o.SchreibPar(c.lNo, &d));
      double dAgain = -1.0;
      ASSERT_EQ(0, o.LesePar(c.lNo, &dAgain));
      EXPECT_DOUBLE_EQ(c.dExpected, dAgain);
    }
  });
}

TEST_F(PhyGebPars, WritesOutsideTheLimitsAreRefusedAndChangeNothing) {
  CL_PhyGeb& o = OnBoard();
  InTask([&] {
    // The integer rows lie one step outside their limits, such as 101 for 0 to 100 and 0 for 1 to
    // 1024. NAN needs rows of its own: each ordered comparison with it is false, so a check that
    // only asks for "below the minimum" or "above the maximum" would let it pass.
    const struct {
      int lNo;
      T eType;
      double dValue;
    } aCase[] = {{0x02, T::F32, 0.001},   {0x02, T::F32, 1000001.0}, {0x02, T::F32, NAN},
                 {0x1A, T::F32, -1.0},    {0x1A, T::F32, 2.0e8},     {0x1A, T::F32, NAN},
                 {0x21, T::I32, -1},      {0x21, T::I32, 101},       {0x1F, T::I32, 0},
                 {0x03, T::I32, 1025}};
    for (const auto& c : aCase) {
      SCOPED_TRACE(std::to_string(c.lNo) + " " + std::to_string(c.dValue));
      // SchreibPar() and LesePar() take only a pointer, so the variable behind it must have the
      // parameter's type; a double passed for a float parameter would be misread.
      if (c.eType == T::F32) {
        float fBefore = 0, f = static_cast<float>(c.dValue), fAfter = 0;
        ASSERT_EQ(0, o.LesePar(c.lNo, &fBefore));
        EXPECT_EQ(-103, o.SchreibPar(c.lNo, &f));
        ASSERT_EQ(0, o.LesePar(c.lNo, &fAfter));
        // Exact equality is right even for floats, because a refused write must leave the stored
        // value bit for bit as it was.
        EXPECT_EQ(fBefore, fAfter);
      } else {
        int32_t lBefore = 0, l = static_cast<int32_t>(c.dValue), lAfter = 0;
        ASSERT_EQ(0, o.LesePar(c.lNo, &lBefore));
        EXPECT_EQ(-103, o.SchreibPar(c.lNo, &l));
        ASSERT_EQ(0, o.LesePar(c.lNo, &lAfter));
        EXPECT_EQ(lBefore, lAfter);
      }
    }
  });
}

}  // namespace
