// The touch-probe base on a test input with a scripted latch counter and
// a record of the masks it is given, and on small source objects in the
// registry whose parameters read as their own numbers: the choice of the
// source, the window, the evaluation, the masks, the phases and the
// parameter addresses.
#include "IOMInBase.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <deque>
#include <limits>
#include <memory>
#include <vector>

#include "DiagTestDoubles.h"
#include "Kel7NumPar.h"
#include "ObjVerwIdContr.h"
#include "ObjVerwObjektContr.h"

using namespace diagtest;

namespace {

constexpr int32_t kParAnzahl = 25;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A touch-probe input as a bus subclass makes it: its parameters under
// its class byte, its latch a scripted counter and two recorded registers.
class TestMIn final : public CL_IOMInBase {
 public:
  // The address form, which takes the name table's controller from s_pContr; that pointer must be
  // set before the first input is built.
  TestMIn(int32_t lLogAdr, int32_t lClass, int32_t lBit = 3, uint16_t* puwWord = nullptr)
      : CL_IOMInBase(lLogAdr, kParAnzahl, lBit, StandardDescs(lClass), puwWord, s_pContr) {}
  // The configuration form, with a module type in place of a finished address and neither an input
  // word nor a controller. Only the test of the parameter addresses uses it.
  TestMIn(S_LogicalAddress st, int32_t lClass, int32_t lBit = 3)
      : CL_IOMInBase(st, kParAnzahl, lBit, StandardDescs(lClass), nullptr) {}
  // Each call uses up one scripted value. Once the script is empty the last value repeats, which
  // is 0 if nothing was ever scripted.
  uint16_t GetCounter() override {
    if (!m_counter.empty()) {
      m_uwLast = m_counter.front();
      m_counter.pop_front();
    }
    return m_uwLast;
  }
  // Both hooks only record, in call order, so a test can compare the exact sequence of masks and
  // also see that none was written.
  void SetTPStartReg(uint16_t uw) override { m_vStart.push_back(uw); }
  void SetResetTPReg(uint16_t uw) override { m_vReset.push_back(uw); }

  // The controller whose first input lends the others its name table.
  static inline CL_ObjVerwIdContr* s_pContr = nullptr;
  std::deque<uint16_t> m_counter;
  uint16_t m_uwLast = 0;
  std::vector<uint16_t> m_vStart;
  std::vector<uint16_t> m_vReset;
};

// A source object whose parameters at the given numbers read their own
// number (position and velocity alike) unless a test sets them.
class Source final : public CL_Kel7ObjMitPar {
 public:
  // The numbers index the arrays below and must not exceed 0xA0. The type is the top byte of the
  // address, so number 0x09 of 0x0D010000 gets the parameter address 0x0D000009.
  Source(int32_t lLogAdr, const std::vector<int>& numbers, CL_ObjVerwIdContr* pContr)
      : CL_Kel7ObjMitPar(lLogAdr, 0xA0, pContr) {
    const int32_t lType = static_cast<int32_t>(static_cast<uint32_t>(lLogAdr) & 0xFF000000u);
    for (int n : numbers) {
      // Four characters are just enough for a name such as "PA0" with its terminator.
      snprintf(m_acName[n], sizeof m_acName[n], "P%02X", static_cast<unsigned>(n));
      m_v.emplace_back(std::make_unique<CL_Kel7DFloatPar>(-1e300, 1e300, static_cast<double>(n), lType | n, "AD",
                                                          m_acName[n], this, &m_ad[n], nullptr, nullptr, nullptr,
                                                          nullptr));
    }
  }
  // The parameters point into this array, so a test changes what a source reports by writing
  // m_ad[n]. It stands before m_v because members are destroyed in reverse order and the
  // parameters must go first.
  double m_ad[0xA1] = {};
  char m_acName[0xA1][4] = {};
  std::vector<std::unique_ptr<CL_Kel7DFloatPar>> m_v;
};

// Exactly the position and velocity numbers that the position types 0 to 5 select between them in
// the first test.
constexpr int kAxisPars[] = {0x11, 0x12, 0x15, 0x16, 0x61, 0x62, 0x65, 0x66, 0x9F, 0xA0};

class IOMInBaseTest : public DiagFixture {
 protected:
  // A registration refused by the framework would show as a diagnosis
  // message (and waits on the clock).
  void SetUp() override {
    DiagFixture::SetUp();
    m_pTicker = std::make_unique<Ticker>();
    InTask([this] {
      // Not kept in a member: the object publishes itself as g_pObjVerwObjektContr, which
      // AddSource uses and TearDown deletes.
      new CL_ObjVerwObjektContr(0);
      m_pInContr = std::make_unique<CL_ObjVerwIdContr>(0x06000000, 8);
      TestMIn::s_pContr = m_pInContr.get();
      // This one input is registered. The tests build their own on the stack without adding them,
      // so they can reuse its address.
      m_pFirstIn = std::make_unique<TestMIn>(0x06010000, CL_IOMInBase::kClassBoard);
      ASSERT_EQ(0x06010000, m_pInContr->AddObjekt(m_pFirstIn.get()));
      for (uint32_t ulType : {0x84000000u, 0x97000000u, 0x66000000u})
        AddSource(static_cast<int32_t>(ulType), {std::begin(kAxisPars), std::end(kAxisPars)});
      // The order matters: this first object of its type becomes 0x0D010000 and the one without
      // velocity 0x0D020000, which is what kLogEnc and kLogEncNoVel rely on.
      AddSource(0x0D000000, {0x07, 0x09, 0x23});
      AddSource(0x21000000, {0x01, 0x02});
      // A logical encoder without its velocity parameter.
      AddSource(0x0D000000, {0x09});
    });
  }
  void TearDown() override {
    InTask([this] {
      // Taken down from the inside out: the sources before their controllers, the first input
      // before its own controller, and the registry last.
      m_vSources.clear();
      m_vContr.clear();
      m_pFirstIn.reset();
      m_pInContr.reset();
      TestMIn::s_pContr = nullptr;
      delete g_pObjVerwObjektContr;
    });
    m_pTicker.reset();
    // No test here expects a message, so any that remains is a failure.
    for (const S_DiagMessage& st : TakeMessages()) ADD_FAILURE() << st.lCode << " " << st.acText;
    DiagFixture::TearDown();
  }
  void AddSource(int32_t lType, std::vector<int> numbers) {
    CL_ObjVerwIdContr* pContr = nullptr;
    // There is one controller for each type. It is created and registered at the first source of
    // that type, and later sources join it.
    for (auto& p : m_vContr)
      if (p->GibLogAdr() == lType) pContr = p.get();
    if (pContr == nullptr) {
      m_vContr.emplace_back(std::make_unique<CL_ObjVerwIdContr>(lType, 4));
      pContr = m_vContr.back().get();
      g_pObjVerwObjektContr->AddObjekt(pContr, static_cast<unsigned>(lType));
    }
    // The last index is -1 in an empty controller, so adding 2 gives instance 1 for the first
    // source: 0x21000000 becomes 0x21010000. The next one gets instance 2.
    const int32_t lAdr = lType | ((pContr->GibLetzteObjIndex() + 2) << 16);
    auto p = std::make_unique<Source>(lAdr, numbers, pContr);
    ASSERT_EQ(lAdr, pContr->AddObjekt(p.get()));
    m_vSources.push_back(std::move(p));
  }
  Source& Src(int32_t lAdr) {
    for (auto& p : m_vSources)
      if (p->GibLogAdr() == lAdr) return *p;
    ADD_FAILURE() << std::hex << lAdr;
    // The first source is returned after a failed lookup only so that the reference stays valid;
    // the failure is already recorded.
    return *m_vSources[0];
  }
  // One edge reported with the latch counter.
  static void Edge(TestMIn& in, uint16_t uwCounter) {
    // The counter must be queued before Cycle fetches it. Cycle returns 0 whether or not the
    // position is accepted, so callers judge the outcome by State and Ok.
    in.m_counter.push_back(uwCounter);
    EXPECT_EQ(0, in.Cycle(0));
  }
  static double Read(CL_Kel7ObjMitPar& o, int lPar) {
    double d = -1;
    EXPECT_EQ(0, o.LesePar(lPar, &d));
    return d;
  }
  static int32_t State(CL_Kel7ObjMitPar& o) {
    int32_t l = -1;
    EXPECT_EQ(0, o.LesePar(CL_IOMInBase::kParCaptureState, &l));
    return l;
  }
  static uint8_t Ok(CL_Kel7ObjMitPar& o) {
    // 0xEE is neither 0 nor 1, so a flag that was never stored cannot pass for a real one.
    uint8_t uc = 0xEE;
    EXPECT_EQ(0, o.LesePar(2, &uc));
    return uc;
  }
  std::unique_ptr<Ticker> m_pTicker;
  std::unique_ptr<CL_ObjVerwIdContr> m_pInContr;
  std::unique_ptr<TestMIn> m_pFirstIn;
  std::vector<std::unique_ptr<CL_ObjVerwIdContr>> m_vContr;
  std::vector<std::unique_ptr<Source>> m_vSources;
};

constexpr int32_t kLogEnc = 0x0D010000, kLogEncNoVel = 0x0D020000, kSumEnc = 0x21010000;

TEST_F(IOMInBaseTest, TheEncoderAndThePositionTypeChooseTheSourceParameters) {
  // lA and lB are the parameter numbers expected for position and velocity. Since a source
  // parameter reads as its own number, the captured values name the parameters that were chosen.
  struct Case {
    uint32_t ulEnc;
    int32_t lPosType, lResult;
    int lA, lB;
  };
  // For the axis types, position type 4 takes 0xA0 with velocity 0x66. The sum encoder ignores the
  // position type, so even 77 works. An unknown position type gives -3, an unknown kind of encoder
  // -2.
  const Case cases[] = {
      {0x84010000u, 0, 0, 0x12, 0x16}, {0x84010000u, 1, 0, 0x11, 0x15}, {0x84010000u, 2, 0, 0x62, 0x66},
      {0x84010000u, 3, 0, 0x61, 0x65}, {0x84010000u, 4, 0, 0xA0, 0x66}, {0x84010000u, 5, 0, 0x9F, 0x65},
      {0x97010000u, 0, 0, 0x12, 0x16}, {0x66010000u, 5, 0, 0x9F, 0x65}, {0x97010000u, 3, 0, 0x61, 0x65},
      {0x84010000u, 6, -3, 0, 0},      {0x84010000u, -1, -3, 0, 0},     {kLogEnc, 0, 0, 0x09, 0x07},
      {kLogEnc, 6, 0, 0x23, 0x07},     {kLogEnc, 2, -3, 0, 0},          {kLogEnc, 1, -3, 0, 0},
      {kSumEnc, 0, 0, 0x01, 0x02},     {kSumEnc, 77, 0, 0x01, 0x02},    {0x0B010000u, 0, -2, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.ulEnc << " type " << std::dec << c.lPosType);
    InTask([&] {
      TestMIn in(0x06010000, CL_IOMInBase::kClassBoard);
      // The window is wide enough for every parameter number, so only the choice of source decides
      // the result.
      EXPECT_EQ(c.lResult, in.TPEdge(0, static_cast<int32_t>(c.ulEnc), c.lPosType, 1, -1e9, 1e9));
      if (c.lResult == 0) {
        EXPECT_EQ(CL_IOMInBase::kStateArmed, State(in));
        Edge(in, 0);
        EXPECT_EQ(static_cast<double>(c.lA), Read(in, 9)) << "TPPosition";
        EXPECT_EQ(static_cast<double>(c.lB), Read(in, 8)) << "TPVelocity";
        EXPECT_EQ(CL_IOMInBase::kStateCaptured, State(in));
      } else {
        EXPECT_EQ(nullptr, in.m_pInstanzPosition);
        EXPECT_EQ(nullptr, in.m_pInstanzVelocity);
        EXPECT_EQ(CL_IOMInBase::kStateReady, State(in));
      }
    });
  }
}

// A refused arming changes neither the state nor "CaptureOk" nor the
// source of the last good arming; another kind of encoder also clears
// the total delay.
TEST_F(IOMInBaseTest, ARefusedArmingKeepsStateFlagAndSource) {
  struct Case {
    const char* pcWhat;
    uint32_t ulEnc;
    int32_t lPosType, lResult;
    bool bNoRegistry;
    // The total delay in seconds that remains after the refusal: the 2.0 written below reads back
    // as 0.002, or as 0 where the encoder kind is unknown.
    double dKel7Del;
  };
  const Case cases[] = {
      {"position type", kLogEnc, 2, -3, false, 0.002},
      {"kind of encoder", 0x0B010000u, 0, -2, false, 0.0},
      {"no velocity parameter", kLogEncNoVel, 0, -2, false, 0.002},
      {"no such object", 0x0D050000u, 0, -2, false, 0.002},
      {"no registry", kLogEnc, 0, -2, true, 0.002},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pcWhat);
    InTask([&] {
      TestMIn in(0x06010000, CL_IOMInBase::kClassBoard);
      double dDelay = 2.0;
      ASSERT_EQ(0, in.SchreibPar(4, &dDelay));
      ASSERT_EQ(0, in.TPEdge(0, kSumEnc, 0, 1, -1e9, 1e9));
      Edge(in, 0);
      ASSERT_EQ(CL_IOMInBase::kStateCaptured, State(in));
      CL_ObjVerwObjektContr* pReg = g_pObjVerwObjektContr;
      // The registry is hidden only for this one call. It must be put back, because TearDown
      // deletes it through the same pointer.
      if (c.bNoRegistry) g_pObjVerwObjektContr = nullptr;
      EXPECT_EQ(c.lResult, in.TPEdge(0, static_cast<int32_t>(c.ulEnc), c.lPosType, 1, -1e9, 1e9));
      g_pObjVerwObjektContr = pReg;
      EXPECT_EQ(CL_IOMInBase::kStateCaptured, State(in));
      EXPECT_EQ(1, Ok(in));
      EXPECT_DOUBLE_EQ(c.dKel7Del, Read(in, 7));
      // The sum encoder (500, 2 units/s) is still the source.
      Src(kSumEnc).m_ad[1] = 500.0;
      // A further edge shows which source is still in use. With the delay kept, the capture is 500
      // - 0.002 * 2 = 499.996; with the delay cleared it is 500.
      Edge(in, 0);
      EXPECT_EQ(500.0, Read(in, 9));
      EXPECT_DOUBLE_EQ(500.0 - c.dKel7Del * 2.0, Read(in, 3));
      // The sources outlive the case, so the changed value goes back to its own number for the
      // next one.
      Src(kSumEnc).m_ad[1] = 1.0;
    });
  }
}

TEST_F(IOMInBaseTest, BlockedArmingIsRefusedAndChangesNothing) {
  InTask([&] {
    TestMIn in(0x06030000, CL_IOMInBase::kClassBoard);
    // A successful arming would clear this delay, so finding 3.0 afterwards proves that the
    // refusal came before any change.
    in.m_dShaftDelay = 3.0;
    in.ChangeToPhase0Callback();
    EXPECT_EQ(CL_IOMInBase::kStateBlocked, State(in));
    EXPECT_EQ(-5, in.TPEdge(0, kLogEnc, 0, 1, 0, 10));
    EXPECT_EQ(3.0, Read(in, CL_IOMInBase::kParShaftDelay));
    EXPECT_EQ(nullptr, in.m_pInstanzPosition);
    EXPECT_EQ(CL_IOMInBase::kStateBlocked, State(in));
  });
}

// Window given at arming, position read with counter and delays 0.
TEST_F(IOMInBaseTest, OnlyAPositionInsideTheWindowIsCaptured) {
  struct Case {
    double dLow, dHigh, dP;
    bool bAccepted;
  };
  // Both limits are exclusive. A low limit above the high one wraps round: 350 to 10 accepts 355
  // and 5 but not 180. Equal limits accept nothing, and a NaN as limit or position is refused.
  const Case cases[] = {
      {100, 200, 150, true},   {100, 200, 100, false},  {100, 200, 200, false}, {100, 200, 99, false},
      {350, 10, 355, true},    {350, 10, 5, true},      {350, 10, 180, false},  {350, 10, 350, false},
      {350, 10, 10, false},    {0, 0, 0, false},        {0, 0, 5, false},       {0, 0, -5, false},
      {100, 200, kNaN, false}, {kNaN, 200, 150, false}, {100, kNaN, 150, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dLow << " to " << c.dHigh << " at " << c.dP);
    InTask([&] {
      TestMIn in(0x06010000, CL_IOMInBase::kClassBoard, 4);
      ASSERT_EQ(0, in.TPEdge(4, kSumEnc, 0, 1, c.dLow, c.dHigh));
      Src(kSumEnc).m_ad[1] = c.dP;
      // With velocity 0 no delay can shift the capture, so it equals the position exactly.
      Src(kSumEnc).m_ad[2] = 0.0;
      Edge(in, 0);
      if (c.bAccepted) {
        EXPECT_EQ(c.dP, Read(in, 3));
        EXPECT_EQ(CL_IOMInBase::kStateCaptured, State(in));
        EXPECT_EQ(1, Ok(in));
        // Neither the arming nor an accepted edge writes the start register; only a refused edge
        // does, to arm the latch again.
        EXPECT_TRUE(in.m_vStart.empty());
      } else {
        EXPECT_EQ(0.0, Read(in, 3));
        EXPECT_EQ(CL_IOMInBase::kStateArmed, State(in));
        EXPECT_EQ(0, Ok(in));
        // Index 4 gives the mask 1 << 4, which is 0x10.
        EXPECT_EQ(std::vector<uint16_t>{0x10}, in.m_vStart) << "re-armed with the input's mask";
      }
      Src(kSumEnc).m_ad[1] = 1.0;
      Src(kSumEnc).m_ad[2] = 2.0;
    });
  }
}

TEST_F(IOMInBaseTest, TheCaptureGoesBackAlongTheVelocityByCounterAndDelays) {
  struct Case {
    uint16_t uwCounter;
    double dP;
  };
  // 1000 - (50 * 0.00001 + 0.001 + 0.00011) * 100; a counter word above
  // 0x7FFF counts backwards and moves the capture forward.
  for (const Case& c : {Case{50, 999.839}, Case{0xFFCE, 999.939}, Case{0, 999.889}}) {
    // For counter 50 the time is 0.0005 + 0.00111 = 0.00161 s, which at 100 units/s is 0.161 back
    // from 1000. 0xFFCE counts as -50, so the time is 0.00061 s and the step 0.061.
    SCOPED_TRACE(c.uwCounter);
    InTask([&] {
      TestMIn in(0x06010000, CL_IOMInBase::kClassBoard);
      in.m_dIODelay = 0.00011;
      double dSensor = 1.0;
      ASSERT_EQ(0, in.SchreibPar(4, &dSensor));
      ASSERT_EQ(0, in.TPEdge(0, kSumEnc, 0, 1, 999.0, 1001.0));
      // The sensor delay of 1.0 counts as 0.001 s and the I/O delay is already in seconds, so the
      // total is 0.001 + 0.00011.
      EXPECT_NEAR(0.00111, Read(in, 7), 1e-15);
      Src(kSumEnc).m_ad[1] = 1000.0;
      Src(kSumEnc).m_ad[2] = 100.0;
      Edge(in, c.uwCounter);
      EXPECT_EQ(1000.0, Read(in, 9));
      EXPECT_EQ(100.0, Read(in, 8));
      int16_t w = 0;
      EXPECT_EQ(0, in.LesePar(6, &w));
      // The parameter shows the counter word as signed, so 0xFFCE reads as -50.
      EXPECT_EQ(static_cast<int16_t>(c.uwCounter), w);
      EXPECT_NEAR(c.dP, Read(in, 3), 1e-9);
      EXPECT_EQ(CL_IOMInBase::kStateCaptured, State(in));
      Src(kSumEnc).m_ad[1] = 1.0;
      Src(kSumEnc).m_ad[2] = 2.0;
    });
  }
}

TEST_F(IOMInBaseTest, ArmingClearsTheShaftDelayAndTheLastCapture) {
  InTask([&] {
    TestMIn in(0x06010000, CL_IOMInBase::kClassBoard);
    ASSERT_EQ(0, in.TPEdge(0, kSumEnc, 0, 1, -1e9, 1e9));
    Edge(in, 0);
    // The first capture must leave nonzero values behind, or the zeros after the second arming
    // would prove nothing.
    ASSERT_EQ(1.0, Read(in, 3));
    in.m_dShaftDelay = 4.0;
    ASSERT_EQ(0, in.TPEdge(0, kSumEnc, 0, 1, -1e9, 1e9));
    EXPECT_EQ(0.0, Read(in, CL_IOMInBase::kParShaftDelay));
    EXPECT_EQ(0.0, Read(in, 3));
    EXPECT_EQ(0.0, Read(in, 8));
    EXPECT_EQ(0.0, Read(in, 9));
    EXPECT_EQ(0, Ok(in));
    EXPECT_EQ(CL_IOMInBase::kStateArmed, State(in));
  });
}

TEST_F(IOMInBaseTest, WithoutASourceOnlyTheCounterIsRead) {
  InTask([&] {
    TestMIn in(0x06010000, CL_IOMInBase::kClassBoard);
    // The input was never armed, so position, velocity and window are set by hand. Velocity 0
    // keeps the counter of 123 from moving the result away from 7.
    in.m_dTPPosition = 7.0;
    in.m_dTPVelocity = 0.0;
    in.m_dLowLimit = 6.0;
    in.m_dHighLimit = 8.0;
    Edge(in, 123);
    EXPECT_EQ(7.0, Read(in, 9));
    int16_t w = 0;
    EXPECT_EQ(0, in.LesePar(6, &w));
    EXPECT_EQ(123, w);
    // Cycle does not look at the state: the position is taken.
    EXPECT_EQ(7.0, Read(in, 3));
  });
}

// The mask follows from the first arming or switch-off and stays; a
// shift outside the 16 bits gives no bit.
TEST_F(IOMInBaseTest, TheFirstArmingOrSwitchOffFixesTheMask) {
  struct Step {
    char cOp;  // 'E' arm, 'O' off, 'R' reset, then an edge outside the window for 'E'
    int32_t lIndex;
  };
  struct Case {
    std::vector<Step> steps;
    uint16_t uwMaske;
    std::vector<uint16_t> vReset;
  };
  // Once a nonzero mask is set, later indices are ignored: after arming with 3, the switch-off
  // with 7 still writes 0x0008. A zero mask counts as not set, so arming with 4 after a switch-off
  // with -1 gives 0x0010. A reset can fix the mask as well, as 17 does with 0x0002.
  const Case cases[] = {
      {{{'R', 17}, {'E', 5}}, 0x0002, {0x0002}},
      {{{'E', 3}, {'O', 7}, {'R', 1}}, 0x0008, {0x0008, 0x0008}},
      {{{'O', 15}}, 0x8000, {0x8000}},
      {{{'O', -1}}, 0x0000, {0x0000}},
      {{{'O', -1}, {'E', 4}}, 0x0010, {0x0000}},
      {{{'O', 33}}, 0x0002, {0x0002}},
      {{{'R', -17}}, 0x0000, {0x0000}},
      {{{'E', 16}}, 0x0000, {}},
      {{{'E', 31}}, 0x0000, {}},
      {{{'E', 32}}, 0x0000, {}},
      {{{'E', -1}}, 0x0000, {}},
      {{{'E', 40}, {'E', 2}}, 0x0004, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.steps[0].cOp << c.steps[0].lIndex);
    InTask([&] {
      TestMIn in(0x06010000, CL_IOMInBase::kClassBoard);
      for (const Step& s : c.steps) {
        int32_t r = 0;
        // The sum encoder reads 1, outside 100 to 200, so the edge below is refused and writes the
        // mask to the start register.
        if (s.cOp == 'E') r = in.TPEdge(s.lIndex, kSumEnc, 0, 1, 100, 200);
        if (s.cOp == 'O') r = in.TPOff(s.lIndex);
        if (s.cOp == 'R') r = in.TPReset(s.lIndex);
        EXPECT_EQ(0, r);
      }
      EXPECT_EQ(c.uwMaske, in.m_uwMaske);
      // The complement is computed as int, and the cast brings it back to 16 bits for the
      // comparison.
      EXPECT_EQ(static_cast<uint16_t>(~c.uwMaske), in.m_uwNegMaske);
      EXPECT_EQ(c.vReset, in.m_vReset);
      if (c.steps.back().cOp == 'E') {
        Edge(in, 0);
        EXPECT_EQ(std::vector<uint16_t>{c.uwMaske}, in.m_vStart);
      }
    });
  }
}

TEST_F(IOMInBaseTest, SwitchOffAndResetReturnToReadyUnlessBlocked) {
  InTask([&] {
    TestMIn in(0x06010000, CL_IOMInBase::kClassBoard);
    // The capture comes first because the flag and the value must be set before the test can show
    // which call clears them: the switch-off clears neither, the reset only the flag.
    ASSERT_EQ(0, in.TPEdge(0, kSumEnc, 0, 1, -1e9, 1e9));
    Edge(in, 0);
    ASSERT_EQ(1, Ok(in));
    EXPECT_EQ(0, in.TPOff(0));
    EXPECT_EQ(CL_IOMInBase::kStateReady, State(in));
    EXPECT_EQ(1, Ok(in)) << "a switch-off keeps the flag";
    EXPECT_EQ(0, in.TPReset(0));
    EXPECT_EQ(0, Ok(in));
    EXPECT_EQ(1.0, Read(in, 3)) << "and the value";
  });
}

TEST_F(IOMInBaseTest, TheBusPhasesBlockAndReleaseTheInput) {
  InTask([&] {
    // Instance byte 3: the switch-off uses bit 2.
    TestMIn in(0x06030000, CL_IOMInBase::kClassBoard);
    // Arming with index 0 fixes the mask at 0x0001, so the switch-off in phase 0 no longer uses
    // the bit of instance 3.
    ASSERT_EQ(0, in.TPEdge(0, kSumEnc, 0, 1, 100, 200));
    in.ChangeToPhase0Callback();
    EXPECT_EQ(std::vector<uint16_t>{0x0001}, in.m_vReset) << "the mask was fixed by the arming";
    EXPECT_EQ(CL_IOMInBase::kStateBlocked, State(in));
    EXPECT_EQ(-5, in.TPEdge(0, kSumEnc, 0, 1, 100, 200));
    // Switch-off and reset still report success on a blocked input but do not release it; only
    // phase 4 does.
    EXPECT_EQ(0, in.TPOff(0));
    EXPECT_EQ(0, in.TPReset(0));
    EXPECT_EQ(CL_IOMInBase::kStateBlocked, State(in));
    in.ChangeToPhase4Callback();
    EXPECT_EQ(CL_IOMInBase::kStateReady, State(in));
    EXPECT_EQ(0, in.TPEdge(0, kSumEnc, 0, 1, 100, 200));
    EXPECT_EQ(CL_IOMInBase::kStateArmed, State(in));

    TestMIn fresh(0x06030000, CL_IOMInBase::kClassBoard);
    // With no earlier arming the bit comes from the instance: 3 - 1 = 2, hence the mask 0x0004.
    fresh.ChangeToPhase0Callback();
    EXPECT_EQ(std::vector<uint16_t>{0x0004}, fresh.m_vReset);
    EXPECT_EQ(CL_IOMInBase::kStateBlocked, State(fresh));
  });
}

// A missing parameter gives 0, which matches none of the expected addresses, so the comparison
// fails without a null pointer being followed.
int32_t ParAdr(const CL_Kel7ObjMitPar& o, int lPar) {
  const CL_Kel7Par* p = o.ErmittleParInstanz(lPar);
  return p == nullptr ? 0 : p->GibLogAdr();
}

TEST_F(IOMInBaseTest, ParametersCarryTheSubclassClassAndTheObjectsInstance) {
  struct Case {
    int32_t lClass;
    bool bController;
    uint32_t ulModule;  // of the configuration form
  };
  // A drive's input from the configuration has a module type of its own:
  // the digital-input class is admitted by its base type.
  for (const Case& c : {Case{0x48000000, true, 0}, Case{0x30000000, true, 0}, Case{0x3C000000, true, 0},
                        Case{0x48000000, false, 0x8048}, Case{0x30000000, false, 0x8030},
                        Case{0x3C000000, false, 0x8093}}) {
    SCOPED_TRACE(testing::Message() << std::hex << c.lClass << (c.bController ? " controller" : " configuration"));
    InTask([&] {
      std::unique_ptr<TestMIn> p = c.bController
                                       ? std::make_unique<TestMIn>(0x06030000, c.lClass)
                                       : std::make_unique<TestMIn>(S_LogicalAddress{c.ulModule, 0, 0}, c.lClass);
      // The address form takes instance 3 from 0x06030000. The configuration form, with zeros
      // beside its module type, gets instance 1.
      const int32_t lInst = c.bController ? 0x00030000 : 0x00010000;
      // These eight parameters carry the class handed in by the subclass, while 5, 22 and 24 below
      // stay in 0x3C000000 whatever that class is.
      for (int n : {1, 2, 3, 4, 6, 7, 8, 9}) {
        EXPECT_EQ(c.lClass | lInst | n, ParAdr(*p, n)) << n;
      }
      EXPECT_EQ(0x3C000000 | lInst | 5, ParAdr(*p, 5));
      EXPECT_EQ(0x3C000000 | lInst | 22, ParAdr(*p, 22));
      EXPECT_EQ(0x3C000000 | lInst | 24, ParAdr(*p, 24));
      if (c.bController) {
        EXPECT_EQ(0x06030000, p->GibLogAdr()) << "the own address is restored";
      }
    });
  }
}

TEST_F(IOMInBaseTest, ValueIsTheInputsBitOfItsWordAndSensorDelayIsChecked) {
  InTask([&] {
    uint16_t uwWord = 0;
    // The input keeps the address of uwWord and looks at it on every read, so the test only has to
    // change the word. Bit 5 corresponds to 0x0020.
    TestMIn in(0x06010000, CL_IOMInBase::kClassBoard, 5, &uwWord);
    uint8_t uc = 0xEE;
    EXPECT_EQ(0, in.LesePar(1, &uc));
    EXPECT_EQ(0, uc);
    uwWord = 0x0020;
    EXPECT_EQ(0, in.LesePar(1, &uc));
    EXPECT_EQ(1, uc);
    // All bits but bit 5 are set, so a read that tested the whole word or a neighbouring bit would
    // give 1.
    uwWord = 0xFFDF;
    EXPECT_EQ(0, in.LesePar(1, &uc));
    EXPECT_EQ(0, uc);
    // 100.5 is refused while the negative value -100.0 is accepted and stored unchanged.
    double d = 100.5;
    EXPECT_EQ(-103, in.SchreibPar(4, &d));
    d = -100.0;
    EXPECT_EQ(0, in.SchreibPar(4, &d));
    EXPECT_EQ(-100.0, in.m_dSensorDelay);
    EXPECT_EQ(0.00001, in.m_dCounterResolution);
    EXPECT_EQ(CL_IOMInBase::kStateReady, in.m_lCaptureState);
  });
}

}  // namespace
